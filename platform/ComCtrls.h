// Common controls of the system's comctl32 library, wrapped like the standard controls: the values live
// in the object as well, so they can be set before the window exists and survive its re-creation.
#pragma once

#include "platform/Controls.h"

// Progress bar (msctls_progress32).
class TProgressBar : public TWinControl {
public:
  explicit TProgressBar(TWinControl* parent = nullptr);

  int Min() const { return FMin; }
  int Max() const { return FMax; }
  // A range whose maximum lies below its minimum is taken as empty (the maximum becomes the minimum);
  // the position is kept inside the range.
  void SetMin(int v) { SetRange(v, FMax); }
  void SetMax(int v) { SetRange(FMin, v); }
  void SetRange(int min, int max);
  int Position() const { return FPosition; }
  // Clamped to Min..Max.
  void SetPosition(int v);
  int Step() const { return FStep; }
  void SetStep(int v);
  // Moves the position by Step; past Max it starts over from Min (and below Min from Max), as the
  // system control does.
  void StepIt();
  // Moves the position by delta, clamped to the range.
  void StepBy(int delta);
  // A continuous bar instead of blocks; takes effect when the window is created.
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool v) { FSmooth = v; }

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;

private:
  void SendPosition();
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FStep = 10;
  bool FSmooth = false;
};

// Status bar (msctls_statusbar32) in simple mode: one text over its whole width. It takes the size and
// place it is given (alBottom places it), not the system's own.
class TStatusBar : public TWinControl {
public:
  explicit TStatusBar(TWinControl* parent = nullptr);

  const std::string& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::string& v);

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;
  void FontChanged() override;

private:
  void SendText();
  std::string FSimpleText;
};
