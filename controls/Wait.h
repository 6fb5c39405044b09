// A count-down bar: the caption holds the count, a timer takes one off per interval, and the bar shrinks
// with it. Execute waits modally, ignoring the user's keys and clicks, until the count runs out or Stop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Controls.h"
#include "platform/Graphics.h"

using TWaitEvent = std::function<void(TObject* Sender, int Count)>;

class TCustomWait : public TCustomControl {
public:
  explicit TCustomWait(TWinControl* parent = nullptr);
  ~TCustomWait() override;

  // 1 after Stop, 2 after a time-out, 0 while Execute waits.
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int v) { FModalResult = v; }
  uint16_t Interval() const { return static_cast<uint16_t>(FTimer.Interval()); }
  void SetInterval(uint16_t ms) { FTimer.SetInterval(ms); }
  bool Running() const { return FTimer.Enabled(); }
  // The count the caption shows: leading blanks skipped, then the decimal digits up to the first other
  // character; 0 when there are none.
  int Count() const;
  // The count Start took from the caption.
  int InitialCount() const { return FInitialCount; }

  virtual void Start();
  virtual void Stop();
  virtual void Execute();
  virtual void ResetCaption();
  // One timer tick (public so a caller may drive the count without waiting for the timer).
  void Tick();

  TWaitEvent OnWait;
  TNotifyEvent OnWaiting;
  TNotifyEvent OnWaitStart;
  TNotifyEvent OnWaitStop;
  TNotifyEvent OnTimeout;

protected:
  void Paint() override;

private:
  int FInitialCount = 60;
  int FModalResult = 0;
  TFont FFont;
  TTimer FTimer;
};

class TWait : public TCustomWait {
public:
  explicit TWait(TWinControl* parent = nullptr) : TCustomWait(parent) {}
};

// The leading count of a text as TWait reads its caption.
int WaitCountOf(const std::string& text);
