// The notification-area ("tray") icon of the program, with an enabled, a disabled and a blinking state.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Options of the tray icon, as a bit set.
using TTrayOptions = unsigned;
// Minimising the application's main form while the icon is shown puts the application in the tray
// instead: the form is not minimised but hidden, and OnAppMinimize is raised.
constexpr TTrayOptions toMinimizeToTray = 1;
// The main form's taskbar button goes at once: the form is hidden before OnAppMinimize runs, not after.
// (Hidden, the form has no button at all.)
constexpr TTrayOptions toHideTaskbarButton = 2;

class TMinimizeWatch;

class TPGTrayIcon95 : public TObject, public TGuarded {
public:
  TPGTrayIcon95();
  ~TPGTrayIcon95() override;

  // The tray's own window: the shell's notifications and Explorer's restart broadcast come to it.
  HWND Handle() const { return FWindow.Handle(); }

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

  TTrayOptions Options() const { return FOptions; }
  void SetOptions(TTrayOptions v);
  // Brings the application back from the tray: shows the main form, restores it when it is minimised and
  // brings it to the foreground. Also cancels a move to the tray that has not happened yet.
  void Restore();

  // The application goes to the tray (toMinimizeToTray). The main form is hidden after the handler (and
  // before it with toHideTaskbarButton), so the handler may still read the form as it was.
  TNotifyEvent OnAppMinimize;
  TNotifyEvent OnDblClick;
  // The pointer is over the icon: raised on every move the shell reports, since it reports no leaving.
  TNotifyEvent OnMouseEnter;
  // A right click, at the pointer's screen position.
  std::function<void(TObject* Sender, int X, int Y)> OnRightClick;

  // Test hook: when set, what the tray asks of the notification area goes to this function instead of
  // the shell; it answers whether the shell would have done it.
  std::function<bool(DWORD message, const NOTIFYICONDATAW& data)> ShellNotifyHook;

private:
  bool HandleMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result);
  // Adds, changes or removes the icon to match the state.
  void Sync(bool added);
  bool Notify(DWORD action);
  // A window of this thread is about to be minimised: true when it is the main form and it goes to the
  // tray instead (which happens once the current message is done).
  bool MainFormMinimizing(HWND window);
  void GoToTray();

  TMessageWindow FWindow;
  TTimer FTimer;
  UINT FTaskbarCreated = 0;
  TTrayOptions FOptions = 0;
  std::unique_ptr<TMinimizeWatch> FMinimizeWatch;  // while toMinimizeToTray is set
  bool FMinimizePending = false;                   // the move to the tray is posted and not yet done
  bool FActive = false;
  bool FShown = false;  // the shell has our icon
  TTrayState FState = TTrayState::tsDisabled;
  std::string FHint;
  TIcon FIcon, FDisabledIcon;
  std::vector<TIcon> FFrames;
  size_t FFrame = 0;
};
