#include "platform/InputQuery.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"

namespace {

TInputQueryHook* gCurrentHook = nullptr;

// A push button of the system BUTTON class. OnClick follows the button's own click notification, so the
// mouse and the space bar both press it.
class TPushButton : public TWinControl {
public:
  explicit TPushButton(TWinControl* parent) : TWinControl(parent) {
    FWidth = 75;
    FHeight = 25;
  }

protected:
  void CreateParams(TCreateParams& params) override {
    TWinControl::CreateParams(params);
    params.StandardClass = L"BUTTON";
    params.Style |= WS_TABSTOP | BS_PUSHBUTTON;
  }
  void CreateWndDone() override {
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  }
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override {
    // The button decides on the release whether it was clicked, and only while it holds the mouse: it
    // gets the release first, before the control's own mouse handling lets the capture go.
    if (msg == WM_LBUTTONUP) return DefaultHandler(msg, w, l);
    return TWinControl::WndProc(msg, w, l);
  }
  void FontChanged() override {
    if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
  }
  bool HandleReflected(UINT msg, WPARAM w, LPARAM, LRESULT& result) override {
    if (msg != WM_COMMAND || HIWORD(w) != BN_CLICKED) return false;
    Click();
    result = 0;
    return true;
  }
};

// The dialog's edit box has the sunken frame of dialogs; the chat's boxes sit in skinned frames instead.
class TFramedEdit : public TEdit {
public:
  using TEdit::TEdit;

protected:
  void CreateParams(TCreateParams& params) override {
    TEdit::CreateParams(params);
    params.ExStyle |= WS_EX_CLIENTEDGE;
  }
};

class TInputQueryForm : public TForm {
public:
  TInputQueryForm(const std::string& caption, const std::string& prompt, const std::string& value) {
    SetBorderStyle(TBorderStyle::bsDialog);
    SetPosition(TPosition::poScreenCenter);
    SetKeyPreview(true);
    SetCaption(caption);
    FPrompt.SetCaption(prompt);
    FEdit.SetMaxLength(kInputQueryMaxLength);
    FEdit.SetText(value);
    FOk.SetCaption("OK");
    FCancel.SetCaption("Отмена");
    FOk.OnClick = [this](TObject*) { SetModalResult(mrOk); };
    FCancel.OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    Arrange();
  }
  ~TInputQueryForm() override { DoDestroy(); }

  // Shows the dialog until OK, Cancel or closing; the edited text on OK.
  bool Execute(std::string& value) {
    HandleNeeded();
    FEdit.SelectAll();
    if (ShowModal() != mrOk) return false;
    value = FEdit.Text();
    return true;
  }

protected:
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_ACTIVATE:
        // Remembered for the next activation, as a dialog does.
        if (LOWORD(w) == WA_INACTIVE)
          if (TWinControl* c = Own(GetFocus())) FActive = c;
        break;
      case WM_SETFOCUS:
        // The system gives the focus to the activated window itself; a dialog passes it on.
        if (FActive->HandleAllocated()) {
          ::SetFocus(FActive->Handle());
          return 0;
        }
        break;
    }
    return TForm::WndProc(msg, w, l);
  }

  void KeyDown(uint16_t& key, TShiftState shift) override {
    switch (key) {
      case VK_RETURN:
        // A focused Cancel button is the one Enter presses; anywhere else Enter means OK.
        SetModalResult(Own(GetFocus()) == &FCancel ? mrCancel : mrOk);
        key = 0;
        return;
      case VK_ESCAPE:
        SetModalResult(mrCancel);
        key = 0;
        return;
      case VK_TAB:
        MoveFocus((shift & ssShift) != 0);
        key = 0;
        return;
    }
    TForm::KeyDown(key, shift);
  }

private:
  // One of the dialog's controls by its window, or nullptr.
  TWinControl* Own(HWND h) {
    for (TWinControl* c : {static_cast<TWinControl*>(&FEdit), static_cast<TWinControl*>(&FOk),
                           static_cast<TWinControl*>(&FCancel)})
      if (c->HandleAllocated() && c->Handle() == h) return c;
    return nullptr;
  }

  // Tab order: the edit box, OK, Cancel. Entering the edit box selects its text, as in dialogs.
  void MoveFocus(bool backwards) {
    TWinControl* const order[] = {&FEdit, &FOk, &FCancel};
    const TWinControl* now = Own(GetFocus());
    size_t i = 0;
    while (i < 3 && order[i] != now) ++i;
    const size_t next = i == 3 ? 0 : (backwards ? i + 2 : i + 1) % 3;
    FActive = order[next];
    FActive->SetFocus();
    if (FActive == &FEdit) FEdit.SelectAll();
  }

  // Sizes in dialog units of the dialog's font, so the layout grows with the font.
  void Arrange() {
    TBitmap probe(1, 1);
    probe.Canvas().Font() = Font();
    const TSize letters = probe.Canvas().TextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int averageWidth = std::max((letters.cx / 26 + 1) / 2, 1);
    const int lineHeight = std::max(letters.cy, 1);
    const auto dx = [&](int n) { return MulDiv(n, averageWidth, 4); };
    const auto dy = [&](int n) { return MulDiv(n, lineHeight, 8); };

    // Wide enough for the prompt, but never wider than the screen.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int clientWidth = std::min(std::max(dx(180), FPrompt.Width() + 2 * dx(8)), std::max(screenWidth - 40, dx(180)));
    FPrompt.SetLeft(dx(8));
    FPrompt.SetTop(dy(8));
    const int editTop = FPrompt.Top() + FPrompt.Height() + dy(3);
    FEdit.SetBounds(dx(8), editTop, clientWidth - 2 * dx(8), std::max(dy(12), lineHeight + 8));
    const int buttonTop = FEdit.Top() + FEdit.Height() + dy(9);
    const int buttonWidth = dx(50), buttonHeight = dy(14);
    FOk.SetBounds(clientWidth / 2 - dx(2) - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    FCancel.SetBounds(clientWidth / 2 + dx(2), buttonTop, buttonWidth, buttonHeight);
    SetClientWidth(clientWidth);
    SetClientHeight(buttonTop + buttonHeight + dy(8));
  }

  TLabel FPrompt{this};
  TFramedEdit FEdit{this};
  TPushButton FOk{this};
  TPushButton FCancel{this};
  TWinControl* FActive = &FEdit;  // gets the focus when the dialog does
};

}  // namespace

TInputQueryHook::TInputQueryHook(TAnswer answer) : FAnswer(std::move(answer)), FPrevious(gCurrentHook) {
  gCurrentHook = this;
}

TInputQueryHook::~TInputQueryHook() {
  if (gCurrentHook == this) {
    gCurrentHook = FPrevious;
    return;
  }
  // Gone out of turn: take it out of the chain so no newer hook falls back to it.
  for (TInputQueryHook* h = gCurrentHook; h; h = h->FPrevious)
    if (h->FPrevious == this) {
      h->FPrevious = FPrevious;
      return;
    }
}

TInputQueryHook* TInputQueryHook::Current() { return gCurrentHook; }

bool TInputQueryHook::Answer(const std::string& caption, const std::string& prompt, std::string& value) const {
  return FAnswer && FAnswer(caption, prompt, value);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  std::string edited = value;
  bool ok;
  if (const TInputQueryHook* hook = TInputQueryHook::Current()) {
    TApplication::TModalWait wait;  // as the dialog would: the windows wait behind it
    ok = hook->Answer(caption, prompt, edited);
  } else {
    if (!Application) throw std::logic_error("InputQuery: the dialog needs the application's message loop");
    TInputQueryForm dialog(caption, prompt, value);
    ok = dialog.Execute(edited);
  }
  if (!ok) return false;
  if (edited.size() > static_cast<size_t>(kInputQueryMaxLength)) edited.resize(kInputQueryMaxLength);
  value = std::move(edited);
  return true;
}
