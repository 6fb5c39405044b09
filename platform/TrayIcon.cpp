#include "platform/TrayIcon.h"

#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Text.h"

namespace {

constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT kTrayId = 1;
// Posted to the tray's window: the main form goes to the tray now.
constexpr UINT kGoToTray = WM_APP + 2;

bool IsMinimizeCommand(UINT show) {
  return show == SW_MINIMIZE || show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE || show == SW_FORCEMINIMIZE;
}

// The watchers of one thread and the hook they share.
struct TMinimizeWatches {
  TMinimizeWatch* First = nullptr;
  HHOOK Hook = nullptr;
};
thread_local TMinimizeWatches tMinimizeWatches;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

// Offers every window of this thread that is about to be minimised to a handler, which may keep it from
// happening. A computer-based-training hook, because it is the one place where a minimise can still be
// refused (by the time WM_SIZE or WM_SYSCOMMAND are seen it has happened or cannot be stopped); and a
// hook rather than a replaced window procedure, since our controls know their windows by the procedure.
// Hook procedures get no context, so the watchers of a thread are kept in a per-thread list, and the
// hook is there while the list is not empty.
class TMinimizeWatch {
public:
  // handler(window): true keeps the window from being minimised.
  explicit TMinimizeWatch(std::function<bool(HWND)> handler) : FHandler(std::move(handler)) {
    TMinimizeWatches& watches = tMinimizeWatches;
    if (!watches.Hook) {
      watches.Hook = SetWindowsHookExW(WH_CBT, &TMinimizeWatch::HookProc, nullptr, GetCurrentThreadId());
      if (!watches.Hook) throw std::runtime_error("Cannot watch the main window for minimising to the tray");
    }
    FNext = watches.First;
    watches.First = this;
  }
  TMinimizeWatch(const TMinimizeWatch&) = delete;
  TMinimizeWatch& operator=(const TMinimizeWatch&) = delete;
  ~TMinimizeWatch() {
    TMinimizeWatches& watches = tMinimizeWatches;
    for (TMinimizeWatch** p = &watches.First; *p; p = &(*p)->FNext)
      if (*p == this) {
        *p = FNext;
        break;
      }
    if (!watches.First && watches.Hook) {
      UnhookWindowsHookEx(watches.Hook);
      watches.Hook = nullptr;
    }
  }

private:
  static LRESULT CALLBACK HookProc(int code, WPARAM w, LPARAM l) {
    if (code == HCBT_MINMAX && IsMinimizeCommand(LOWORD(l))) {
      // Nothing may be thrown through the system's frames.
      try {
        for (TMinimizeWatch* watch = tMinimizeWatches.First; watch; watch = watch->FNext)
          if (watch->FHandler(reinterpret_cast<HWND>(w))) return 1;
      } catch (...) {
        ReportExceptionLater(std::current_exception());
      }
    }
    return CallNextHookEx(nullptr, code, w, l);
  }

  std::function<bool(HWND)> FHandler;
  TMinimizeWatch* FNext = nullptr;
};

TIcon& TIcon::operator=(TIcon&& o) noexcept {
  if (this != &o) {
    if (FHandle) DestroyIcon(FHandle);
    FHandle = o.FHandle;
    o.FHandle = nullptr;
  }
  return *this;
}

TIcon::~TIcon() {
  if (FHandle) DestroyIcon(FHandle);
}

TIcon TIcon::FromIcoBytes(const uint8_t* data, size_t size, int cx, int cy) {
  // ICONDIR: reserved 0, type 1, count; then 16-byte entries: width, height (0 = 256), colours, reserved,
  // planes, bit count, bytes in the image, offset of the image.
  if (size < 6 || U16(data) != 0 || U16(data + 2) != 1) throw EInvalidGraphic("Not an icon file");
  const size_t count = U16(data + 4);
  if (count == 0 || size < 6 + 16 * count) throw EInvalidGraphic("Icon directory is damaged");
  size_t best = count;
  long long bestScore = LLONG_MAX;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = data + 6 + 16 * i;
    const uint32_t bytes = U32(e + 8), offset = U32(e + 12);
    if (offset > size || bytes > size - offset || bytes == 0) continue;
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    // Nearest size first, then the most colours.
    const long long score = (std::llabs(w - cx) + std::llabs(h - cy)) * 1000LL - U16(e + 6);
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  if (best == count) throw EInvalidGraphic("Icon file holds no complete image");
  const uint8_t* e = data + 6 + 16 * best;
  // The call wants a writable pointer but does not write: a copy keeps the caller's data const.
  std::vector<uint8_t> image(data + U32(e + 12), data + U32(e + 12) + U32(e + 8));
  HICON h = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, 0x00030000, cx, cy,
                                     LR_DEFAULTCOLOR);
  if (!h) throw EInvalidGraphic("Icon image cannot be used");
  return TIcon(h);
}

// ---------------------------------------------------------------------------------------------------------

TPGTrayIcon95::TPGTrayIcon95()
    : FWindow([this](UINT msg, WPARAM w, LPARAM l, LRESULT& r) { return HandleMessage(msg, w, l, r); }, true) {
  FTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  FTimer.SetEnabled(false);
  FTimer.SetInterval(300);
  FTimer.OnTimer = [this](TObject*) {
    if (FFrames.empty()) return;
    FFrame = (FFrame + 1) % FFrames.size();
    Sync(FShown);
  };
}

TPGTrayIcon95::~TPGTrayIcon95() {
  FMinimizeWatch.reset();
  if (FShown) Notify(NIM_DELETE);
}

HICON TPGTrayIcon95::CurrentIcon() const {
  if (!FActive) return nullptr;
  switch (FState) {
    case TTrayState::tsEnabled: return FIcon.Handle();
    case TTrayState::tsDisabled: return FDisabledIcon.Handle() ? FDisabledIcon.Handle() : FIcon.Handle();
    case TTrayState::tsAnimated:
      return FFrames.empty() ? FIcon.Handle() : FFrames[FFrame % FFrames.size()].Handle();
  }
  return nullptr;
}

bool TPGTrayIcon95::Notify(DWORD action) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = NOTIFYICONDATAW_V2_SIZE;  // understood from the oldest shells on
  nid.hWnd = FWindow.Handle();
  nid.uID = kTrayId;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = kTrayMessage;
  nid.hIcon = CurrentIcon();
  const std::wstring tip = Cp1251ToWide(FHint);
  lstrcpynW(nid.szTip, tip.c_str(), static_cast<int>(std::size(nid.szTip)));
  if (ShellNotifyHook) return ShellNotifyHook(action, nid);
  return Shell_NotifyIconW(action, &nid) != FALSE;
}

void TPGTrayIcon95::Sync(bool added) {
  if (!FActive) {
    if (FShown) Notify(NIM_DELETE);
    FShown = false;
    return;
  }
  FShown = Notify(added ? NIM_MODIFY : NIM_ADD) || (added && Notify(NIM_ADD));
}

void TPGTrayIcon95::SetActive(bool v) {
  if (v == FActive) return;
  FActive = v;
  Sync(FShown);
}

void TPGTrayIcon95::SetState(TTrayState v) {
  // Lines arriving while the window is hidden set the blinking state again and again: that must not
  // hold the animation on its first frame.
  if (v == FState) return;
  FState = v;
  FFrame = 0;
  FTimer.SetEnabled(v == TTrayState::tsAnimated);
  Sync(FShown);
}

void TPGTrayIcon95::SetHint(const std::string& v) {
  // Set again on every move of the pointer over the icon: the shell hears only of a new text.
  if (v == FHint) return;
  FHint = v;
  if (FShown) Sync(true);
}

void TPGTrayIcon95::SetIcon(TIcon icon) {
  FIcon = std::move(icon);
  if (FShown) Sync(true);
}

void TPGTrayIcon95::SetDisabledIcon(TIcon icon) {
  FDisabledIcon = std::move(icon);
  if (FShown) Sync(true);
}

void TPGTrayIcon95::ClearAnimation() {
  FFrames.clear();
  FFrame = 0;
  if (FShown) Sync(true);
}

void TPGTrayIcon95::AddAnimationIcon(TIcon icon) { FFrames.push_back(std::move(icon)); }

void TPGTrayIcon95::SetOptions(TTrayOptions v) {
  FOptions = v;
  if (!(v & toMinimizeToTray)) {
    FMinimizeWatch.reset();
    FMinimizePending = false;
  } else if (!FMinimizeWatch) {
    FMinimizeWatch = std::make_unique<TMinimizeWatch>([this](HWND h) { return MainFormMinimizing(h); });
  }
}

bool TPGTrayIcon95::MainFormMinimizing(HWND window) {
  // Without the icon there would be no way back: then the form is minimised as usual. That includes a
  // shell that has no notification area or refused the icon.
  if (!(FOptions & toMinimizeToTray) || !FActive || !FShown || !Application) return false;
  TForm* form = Application->MainForm();
  if (!form || !form->HandleAllocated() || form->Handle() != window) return false;
  // Not from inside the minimise: the handlers hide windows and create new ones.
  if (!FMinimizePending) FMinimizePending = PostMessageW(FWindow.Handle(), kGoToTray, 0, 0) != FALSE;
  return FMinimizePending;
}

void TPGTrayIcon95::GoToTray() {
  if (!FMinimizePending) return;  // restored meanwhile
  FMinimizePending = false;
  TForm* form = Application ? Application->MainForm() : nullptr;
  if (!form || !form->Visible()) return;
  TAliveGuard self(this), formAlive(form);
  if (FOptions & toHideTaskbarButton) {
    form->Hide();
    if (!self.Alive() || !formAlive.Alive()) return;
  }
  CallEvent(OnAppMinimize, this);
  if (self.Alive() && formAlive.Alive()) form->Hide();
}

void TPGTrayIcon95::Restore() {
  FMinimizePending = false;
  TForm* form = Application ? Application->MainForm() : nullptr;
  if (!form) return;
  TAliveGuard alive(form);  // showing raises the form's OnShow
  form->Show();
  if (!alive.Alive()) return;
  const HWND h = form->Handle();
  if (IsIconic(h)) ShowWindow(h, SW_RESTORE);
  // Windows the form owns were hidden with it when it was minimised.
  ShowOwnedPopups(h, TRUE);
  SetForegroundWindow(h);
}

bool TPGTrayIcon95::HandleMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  if (msg == FTaskbarCreated && FTaskbarCreated) {
    // Explorer started again: its new notification area knows nothing of us.
    if (FActive) FShown = Notify(NIM_ADD);
    result = 0;
    return true;
  }
  if (msg == kGoToTray) {
    result = 0;
    GoToTray();
    return true;
  }
  if (msg != kTrayMessage || w != kTrayId) return false;
  // Every handler may free the tray: the state changes first, and nothing touches it after the event.
  result = 0;
  const UINT event = static_cast<UINT>(l);
  if (Application && Application->InModalWait() && (event == WM_LBUTTONDBLCLK || event == WM_RBUTTONUP)) {
    // A question or a dialog is open: the commands wait for its answer, as the windows behind it do.
    if (HWND modal = Application->ModalWindow()) SetForegroundWindow(modal);
    return true;
  }
  switch (event) {
    case WM_MOUSEMOVE:
      // The shell says nothing when the pointer leaves, so any move may be the start of a new visit:
      // each one counts, and a hint set from the event is current whenever the shell shows it.
      CallEvent(OnMouseEnter, this);
      break;
    case WM_LBUTTONDBLCLK:
      CallEvent(OnDblClick, this);
      break;
    case WM_RBUTTONUP: {
      POINT p{};
      GetCursorPos(&p);
      CallEvent(OnRightClick, this, static_cast<int>(p.x), static_cast<int>(p.y));
      break;
    }
  }
  return true;
}
