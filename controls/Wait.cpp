/*
 * Counts down in whole numbers kept in the control's caption, which is both the display and the
 * counter. Start records the caption's number and turns the timer on; each Tick reads the caption
 * back and writes it one lower, until a time-out or Stop puts the starting number back. Execute
 * runs this modally by pumping messages until the timer is off, with a thread hook discarding
 * input meanwhile.
 */
#include "controls/Wait.h"

#include <windows.h>

#include <limits>

#include "platform/Forms.h"

namespace {

constexpr int kDefaultCount = 60;
constexpr int kStartWhenEmpty = 15;
constexpr int kMrStopped = 1;
constexpr int kMrTimedOut = 2;

bool IsUserInput(UINT msg) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

// While installed, every key press and mouse button press this thread takes from its queue becomes
// WM_NULL with a beep: whatever loop pumps the messages, no window sees them.
LRESULT CALLBACK SwallowInput(int code, WPARAM w, LPARAM l) {
  // A message merely peeked at stays queued, so it is altered only on removal; otherwise one press
  // could beep more than once.
  if (code == HC_ACTION && w == PM_REMOVE) {
    auto* msg = reinterpret_cast<MSG*>(l);
    if (IsUserInput(msg->message)) {
      MessageBeep(0);
      msg->message = WM_NULL;
    }
  }
  return CallNextHookEx(nullptr, code, w, l);
}

class TInputBlock {
public:
  TInputBlock() : FHook(SetWindowsHookExW(WH_GETMESSAGE, SwallowInput, nullptr, GetCurrentThreadId())) {}
  TInputBlock(const TInputBlock&) = delete;
  TInputBlock& operator=(const TInputBlock&) = delete;
  ~TInputBlock() {
    if (FHook) UnhookWindowsHookEx(FHook);
  }

private:
  HHOOK FHook;
};

}  // namespace

int WaitCountOf(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // 64 bits leave room for one more digit on the largest int before the check: "2147483648"
    // yields 2147483647.
    value = value * 10 + (text[i] - '0');
    // A caption is anybody's text: a count beyond int stays at the largest one.
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  }
  return static_cast<int>(value);
}

TCustomWait::TCustomWait(TWinControl* parent) : TCustomControl(parent) {
  SetBounds(Left(), Top(), 192, 32);
  SetCaption(std::to_string(kDefaultCount));
  FFont.SetName("Courier");
  FFont.SetSize(8);
  FFont.SetColor(clBlack);
  FTimer.SetEnabled(false);
  FTimer.OnTimer = [this](TObject*) { Tick(); };
}

TCustomWait::~TCustomWait() { FTimer.SetEnabled(false); }

int TCustomWait::Count() const { return WaitCountOf(Caption()); }

void TCustomWait::Start() {
  FInitialCount = Count();
  if (FInitialCount == 0) {
    FInitialCount = kStartWhenEmpty;
    // Tick reads the caption, not FInitialCount, so the fallback must be written there too.
    SetCaption(std::to_string(kStartWhenEmpty));
  }
  FTimer.SetEnabled(true);
  CallEvent(OnWaitStart, this);
}

void TCustomWait::Tick() {
  const int c = Count();
  // Handlers get the count before the caption shows it: at caption 1 they receive 0, then the
  // time-out follows.
  CallEvent(OnWait, this, c - 1);
  if (c >= 2) {
    SetCaption(std::to_string(c - 1));
  } else {
    FTimer.SetEnabled(false);
    FModalResult = kMrTimedOut;
    // Timer, result and caption are settled before OnTimeout, so a handler sees the final state
    // and may call Start again.
    ResetCaption();
    CallEvent(OnTimeout, this);
  }
  Invalidate();
}

void TCustomWait::Stop() {
  FModalResult = kMrStopped;
  FTimer.SetEnabled(false);
  ResetCaption();
  CallEvent(OnWaitStop, this);
}

void TCustomWait::Execute() {
  TApplication::TNestedLoop waiting;
  TInputBlock block;
  // Cleared before Start, because an OnWaitStart handler may already call Stop and set the result.
  FModalResult = 0;
  Start();
  TAliveGuard alive(this);
  while (FTimer.Enabled()) {
    CallEvent(OnWaiting, this);
    // Handlers may destroy the control, so Alive is tested before the member FTimer is touched.
    if (!alive.Alive() || !FTimer.Enabled()) return;
    Application->HandleMessage();
    if (!alive.Alive() || Application->Terminated()) return;
  }
}

void TCustomWait::ResetCaption() { SetCaption(std::to_string(FInitialCount)); }

void TCustomWait::Paint() {
  TCanvas& c = Canvas();
  // With width 192 and start 60, count 30 gives 30 * 185 / 60 = 92 pixels; the 64-bit product
  // keeps huge counts from overflowing.
  const int w = FInitialCount > 0 ? static_cast<int>(int64_t{Count()} * (Width() - 7) / FInitialCount) : 0;
  c.Pen().SetColor(clBlack);
  c.Brush().SetColor(clWhite);
  c.Rectangle(Rect(0, 0, Width() - 1, Height() - 1));
  c.Brush().SetColor(clHighlight);
  c.Rectangle(Rect(3, 3, w + 3, Height() - 4));
  c.Font() = FFont;
  c.Brush().SetStyle(TBrushStyle::bsClear);
  c.TextOut(4, Height() / 2 - 8, Caption());
  c.Brush().SetStyle(TBrushStyle::bsSolid);
}
