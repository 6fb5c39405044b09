#include "controls/RAHint.h"

#include <algorithm>

#include "platform/Text.h"

namespace {

constexpr int kPaddingX = 4;  // between the frame and the text
constexpr int kPaddingY = 2;
constexpr int kMaxTextWidth = 400;  // longer texts wrap
constexpr UINT kTextFormat = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;  // '&' in a nickname is a plain '&'

// The font the system gives tooltips.
TFont SystemHintFont() {
  TFont font;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return font;
  const LOGFONTW& lf = metrics.lfStatusFont;
  font.SetName(WideToCp1251(lf.lfFaceName));
  if (lf.lfHeight != 0) {
    font.SetSize(MulDiv(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 72, ScreenPixelsPerInchY()));
  }
  font.SetColor(clInfoText);
  return font;
}

// Puts a device context's state back when the painting is done.
class TSavedDC {
public:
  explicit TSavedDC(HDC dc) : FDC(dc), FId(SaveDC(dc)) {}
  TSavedDC(const TSavedDC&) = delete;
  TSavedDC& operator=(const TSavedDC&) = delete;
  ~TSavedDC() {
    if (FId) RestoreDC(FDC, FId);
  }

private:
  HDC FDC;
  int FId;
};

// The work area of the monitor that shows most of a rectangle.
RECT WorkAreaFor(const TRect& r) {
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

// The popup itself: draws the text in a frame and never takes the activation or the mouse.
class TRAHintWindow : public TCustomControl {
public:
  TRAHintWindow() {
    SetVisible(false);
    SetControlStyle(csOpaque);
  }

  // The popup's size for a text: the text wrapped at kMaxTextWidth, padded and framed.
  TSize Measure(const std::string& text) {
    TMemoryDC dc(nullptr);
    TGdiHandle<HFONT> font = Font().CreateHandle();
    TSelectGuard guard(dc.Get(), font.Get());
    std::wstring w = Cp1251ToWide(text);
    RECT r{0, 0, kMaxTextWidth, 0};
    DrawTextW(dc.Get(), w.c_str(), static_cast<int>(w.size()), &r, kTextFormat | DT_CALCRECT);
    return TSize{r.right + 2 * (kPaddingX + 1), r.bottom + 2 * (kPaddingY + 1)};
  }

  // Shows at Bounds on top of every other window without activating anything.
  void ShowAt(const TRect& bounds) {
    HandleNeeded();
    SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    Show();
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
  }

protected:
  void CreateParams(TCreateParams& params) override {
    TCustomControl::CreateParams(params);
    params.WinClassName = L"QuilloHint";
    params.ClassStyle = CS_SAVEBITS;
    params.Style = WS_POPUP;
    // No taskbar button, above ordinary windows, and clicking it activates nothing.
    params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  }

  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    // The mouse goes to the window underneath, as it does for the system's tooltips.
    if (msg == WM_NCHITTEST) return HTTRANSPARENT;
    return TCustomControl::WndProc(msg, w, l);
  }

  void Paint() override {
    TCanvas& c = Canvas();
    TRect all = ClientRect();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(all);
    c.Brush().SetColor(clInfoText);
    c.FrameRect(all);

    HDC dc = c.Handle();
    TGdiHandle<HFONT> font = Font().CreateHandle();
    TSavedDC saved(dc);  // gone before the font: a font still selected could not be deleted
    SelectObject(dc, font.Get());
    SetTextColor(dc, ColorToRGB(Font().Color()));
    SetBkMode(dc, TRANSPARENT);
    std::wstring w = Cp1251ToWide(Caption());
    RECT r{1 + kPaddingX, 1 + kPaddingY, all.Right - 1 - kPaddingX, all.Bottom - 1 - kPaddingY};
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, kTextFormat);
  }
};

// ---------------------------------------------------------------------------------------------------------
// TRAHint

TRAHint::TRAHint() : FFont(SystemHintFont()) {}

TRAHint::~TRAHint() = default;

HWND TRAHint::Handle() const { return FWindow && FWindow->HandleAllocated() ? FWindow->Handle() : nullptr; }

TRect TRAHint::HintBounds() const { return FWindow ? FWindow->BoundsRect() : TRect{}; }

void TRAHint::SetHintPause(unsigned ms) { FHintPause = ms; }

TRAHintWindow& TRAHint::Window() {
  if (!FWindow) FWindow = std::make_unique<TRAHintWindow>();
  return *FWindow;
}

void TRAHint::StartTimer(unsigned ms) {
  if (!FTimer) {
    FTimer = std::make_unique<TTimer>();
    FTimer->OnTimer = [this](TObject*) { Tick(); };
  }
  // Switching off first restarts the count even when the interval stays the same.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(std::max(ms, 1u));
  FTimer->SetEnabled(true);
}

bool TRAHint::PointerInside() const {
  POINT p;
  return GetCursorPos(&p) && FRect.Contains(TPoint{p.x, p.y});
}

void TRAHint::ActivateHint(const TRect& screenRect, const std::string& text) {
  if (text.empty() || screenRect.Width() <= 0 || screenRect.Height() <= 0) {
    Hide();
    return;
  }
  const bool sameRect = screenRect == FRect;
  if (sameRect && text == FText && FState != TState::hsIdle) return;
  FRect = screenRect;
  FText = text;
  if (FState == TState::hsShowing) {
    // Moving from one hinted rectangle to the next: the delay has been waited once already.
    if (PointerInside()) {
      ShowNow();
      return;
    }
    Hide();
    return;
  }
  FState = TState::hsWaiting;
  StartTimer(FHintPause);
}

void TRAHint::Hide() {
  FState = TState::hsIdle;
  if (FTimer) FTimer->SetEnabled(false);
  if (FWindow) FWindow->Hide();
}

void TRAHint::ReleaseHandle() {
  Hide();
  FWindow.reset();
}

void TRAHint::Tick() {
  if (FState == TState::hsIdle) return;
  if (!PointerInside()) {
    Hide();
    return;
  }
  if (FState == TState::hsWaiting) ShowNow();
}

void TRAHint::ShowNow() {
  TRAHintWindow& w = Window();
  w.Font() = FFont;
  w.SetColor(FColor);
  w.SetCaption(FText);
  TSize size = w.Measure(FText);

  // Below the rectangle at the pointer, or above it when the screen ends first; never off the screen.
  const RECT work = WorkAreaFor(FRect);
  POINT p{FRect.Left, FRect.Top};
  GetCursorPos(&p);
  size.cx = std::min<int>(size.cx, work.right - work.left);
  size.cy = std::min<int>(size.cy, work.bottom - work.top);
  int x = std::clamp<int>(p.x, work.left, work.right - size.cx);
  int y = FRect.Bottom;
  if (y + size.cy > work.bottom) y = FRect.Top - size.cy;
  y = std::clamp<int>(y, work.top, work.bottom - size.cy);

  w.ShowAt(Bounds(x, y, size.cx, size.cy));
  FState = TState::hsShowing;
  StartTimer(kPollInterval);
}
