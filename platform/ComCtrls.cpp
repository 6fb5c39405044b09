/*
 * Keeps range, position, step and text in the objects and sends them to the system controls as
 * messages once a window exists. CreateParams registers the common control class and names it;
 * CreateWndDone then replays the stored values into the new window. Setters change the field first
 * and send only when FHandle is set.
 */
#include "platform/ComCtrls.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/Text.h"

TProgressBar::TProgressBar(TWinControl* parent) : TWinControl(parent) {
  FWidth = 150;
  FHeight = 16;
}

void TProgressBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // The class exists only once the common controls are initialised; doing it again is harmless.
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  params.StandardClass = PROGRESS_CLASSW;
  if (FSmooth) params.Style |= PBS_SMOOTH;
}

void TProgressBar::CreateWndDone() {
  SendMessageW(FHandle, PBM_SETRANGE32, static_cast<WPARAM>(FMin), static_cast<LPARAM>(FMax));
  SendMessageW(FHandle, PBM_SETSTEP, static_cast<WPARAM>(FStep), 0);
  // The position must follow the range: a new control starts with 0 to 100 and would cut a larger
  // value down to that.
  SendPosition();
}

void TProgressBar::SendPosition() {
  if (FHandle) SendMessageW(FHandle, PBM_SETPOS, static_cast<WPARAM>(FPosition), 0);
}

void TProgressBar::SetRange(int min, int max) {
  FMin = min;
  FMax = std::max(min, max);
  // With the position at 80, SetRange(0, 50) pulls it back to 50.
  FPosition = std::clamp(FPosition, FMin, FMax);
  if (FHandle) {
    SendMessageW(FHandle, PBM_SETRANGE32, static_cast<WPARAM>(FMin), static_cast<LPARAM>(FMax));
    SendPosition();
  }
}

void TProgressBar::SetPosition(int v) {
  FPosition = std::clamp(v, FMin, FMax);
  SendPosition();
}

void TProgressBar::SetStep(int v) {
  FStep = v;
  if (FHandle) SendMessageW(FHandle, PBM_SETSTEP, static_cast<WPARAM>(FStep), 0);
}

void TProgressBar::StepIt() {
  // In 64 bits: a step near the int range must not overflow.
  const long long next = static_cast<long long>(FPosition) + FStep;
  // Passing an end lands on the opposite end and drops the excess: in 0 to 100 with step 30, 90
  // goes to 0, not 20. Landing exactly on 100 stays there.
  FPosition = next > FMax ? FMin : next < FMin ? FMax : static_cast<int>(next);
  SendPosition();
}

void TProgressBar::StepBy(int delta) {
  const long long next = static_cast<long long>(FPosition) + delta;
  FPosition = static_cast<int>(std::clamp<long long>(next, FMin, FMax));
  SendPosition();
}

// ---------------------------------------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(TWinControl* parent) : TWinControl(parent) {
  FWidth = 200;
  FHeight = 19;
}

void TStatusBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  params.StandardClass = STATUSCLASSNAMEW;
  // Without these the control moves and sizes itself to the parent's bottom on every WM_SIZE.
  params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
}

void TStatusBar::CreateWndDone() {
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  // Simple mode has a text of its own, addressed by SB_SIMPLEID in SendText.
  SendMessageW(FHandle, SB_SIMPLE, TRUE, 0);
  SendText();
}

void TStatusBar::FontChanged() {
  if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
}

void TStatusBar::SetSimpleText(const std::string& v) {
  FSimpleText = v;
  SendText();
}

void TStatusBar::SendText() {
  if (!FHandle) return;
  const std::wstring text = Cp1251ToWide(FSimpleText);
  SendMessageW(FHandle, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
}
