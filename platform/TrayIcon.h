// The notification-area ("tray") icon of the program, with an enabled, a disabled and a blinking state.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"

// One icon handle, owned.
class TIcon {
public:
  TIcon() = default;
  explicit TIcon(HICON h) : FHandle(h) {}
  TIcon(TIcon&& o) noexcept : FHandle(o.FHandle) { o.FHandle = nullptr; }
  TIcon& operator=(TIcon&& o) noexcept;
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;
  ~TIcon();

  // The image of a .ico file nearest to cx x cy. EInvalidGraphic when the data holds no usable icon.
  static TIcon FromIcoBytes(const uint8_t* data, size_t size, int cx, int cy);

  HICON Handle() const { return FHandle; }
  bool Empty() const { return FHandle == nullptr; }

private:
  HICON FHandle = nullptr;
};

enum class TTrayState { tsEnabled, tsDisabled, tsAnimated };

class TPGTrayIcon95 : public TObject {
public:
  TPGTrayIcon95();
  ~TPGTrayIcon95() override;

  // Shown in the notification area.
  bool Active() const { return FActive; }
  void SetActive(bool v);
  TTrayState State() const { return FState; }
  void SetState(TTrayState v);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& v);

  void SetIcon(TIcon icon);
  void SetDisabledIcon(TIcon icon);
  // The frames of the blinking state, shown in turn every AnimationInterval milliseconds.
  void ClearAnimation();
  void AddAnimationIcon(TIcon icon);
  size_t AnimationCount() const { return FFrames.size(); }
  unsigned AnimationInterval() const { return FTimer.Interval(); }
  void SetAnimationInterval(unsigned ms) { FTimer.SetInterval(ms); }

  // What the notification area shows now (nullptr when nothing).
  HICON CurrentIcon() const;

  TNotifyEvent OnDblClick;
  TNotifyEvent OnMouseEnter;
  // A right click, at the pointer's screen position.
  std::function<void(TObject* Sender, int X, int Y)> OnRightClick;

private:
  bool HandleMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result);
  // Adds, changes or removes the icon to match the state.
  void Sync(bool added);
  bool Notify(DWORD action);

  TMessageWindow FWindow;
  TTimer FTimer;
  UINT FTaskbarCreated = 0;
  bool FActive = false;
  bool FShown = false;  // the shell has our icon
  TTrayState FState = TTrayState::tsDisabled;
  std::string FHint;
  TIcon FIcon, FDisabledIcon;
  std::vector<TIcon> FFrames;
  size_t FFrame = 0;
  bool FPointerOver = false;
};
