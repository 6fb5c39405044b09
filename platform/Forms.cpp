#include "platform/Forms.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Accessible.h"
#include "platform/Menus.h"
#include "platform/TabOrder.h"
#include "platform/Text.h"

TApplication* Application = nullptr;

namespace {

// The application window's private messages.
constexpr UINT CM_RELEASE = 0xB010;     // wParam: the id of the owned form to free
constexpr UINT CM_SHOWERRORS = 0xB011;  // errors kept while painting are waiting to be shown
constexpr UINT CM_WAKE = 0xB012;        // a form was retired: the loop destroys it once nothing runs

const char* const kUnknownError = "Unknown error";

BOOL CALLBACK CollectEnabledWindow(HWND h, LPARAM l) {
  if (IsWindowVisible(h) && IsWindowEnabled(h)) reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
  return TRUE;
}

// What the window a key is for asks of the dialog keys. Asked without the key's message: given one, the
// system's edit control takes itself to be in a dialog box for good, and then a memo no longer makes new
// lines at Enter.
LRESULT DialogCode(const MSG& msg) { return SendMessageW(msg.hwnd, WM_GETDLGCODE, 0, 0); }

// A combo box with its list open (the key's window, or the combo box around that edit) keeps Enter and
// Esc: they close the list.
bool InOpenDropDown(HWND h) {
  for (HWND w : {h, GetParent(h)}) {
    wchar_t name[16] = L"";
    if (w && GetClassNameW(w, name, 16) > 0 && lstrcmpiW(name, L"ComboBox") == 0)
      return SendMessageW(w, CB_GETDROPPEDSTATE, 0, 0) != 0;
  }
  return false;
}

// Presses a button of the form as a click would, when it can be pressed now.
bool PressButton(TWinControl* button) {
  if (!button || !button->HandleAllocated() || !IsWindowVisible(button->Handle()) ||
      !IsWindowEnabled(button->Handle()))
    return false;
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);  // may free the form
  return true;
}

void ReportException(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (...) {
    ReportCurrentException();
  }
}

}  // namespace

void ReportException(const std::exception& e) {
  if (Application) {
    Application->ShowException(e);
  } else {
    MessageBoxW(nullptr, Cp1251ToWide(e.what()).c_str(), L"", MB_OK | MB_ICONERROR);
  }
}

void ReportUnknownException() {
  if (Application) {
    Application->ShowUnknownException();
  } else {
    MessageBoxW(nullptr, Cp1251ToWide(kUnknownError).c_str(), L"", MB_OK | MB_ICONERROR);
  }
}

void ReportCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      ReportException(e);
    } catch (...) {
      ReportUnknownException();
    }
  } catch (...) {
    // The report itself failed (no memory for its text): the bare system box needs nothing of ours.
    MessageBoxW(nullptr, L"Unknown error", L"", MB_OK | MB_ICONERROR);
  }
}

void ReportExceptionLater(std::exception_ptr e) {
  if (Application) {
    Application->ShowExceptionLater(std::move(e));
  } else {
    ReportException(e);  // no message loop to come back to: now is the only time
  }
}

UINT DialogKeyMessage() {
  static const UINT message = RegisterWindowMessageW(L"QuilloDialogKey");
  return message;
}

// ---------------------------------------------------------------------------------------------------------
// TForm

TForm::TForm() : TWinControl(nullptr) {
  SetVisible(false);
  FWidth = 320;
  FHeight = 240;
  SetControlStyle(csOpaque);
}

TForm::~TForm() {
  DoDestroy();
  if (FMenu) {
    FMenu->FForm = nullptr;
    DropMenu();
  }
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TForm::DoDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  // Secondary windows read the main form's state and clear their references in it: they go first.
  if (Application && Application->MainForm() == this) Application->FreeSecondaryForms();
  CallEvent(OnDestroy, this);
}

void TForm::SetBorderStyle(TBorderStyle v) { FBorderStyle = v; }

void TForm::SetStayOnTop(bool v) {
  FStayOnTop = v;
  if (FHandle)
    SetWindowPos(FHandle, v ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::CreateParams(TCreateParams& params) {
  params.WinClassName = L"QuilloForm";
  params.ExStyle = FStayOnTop ? WS_EX_TOPMOST : 0;
  switch (FBorderStyle) {
    case TBorderStyle::bsNone: params.Style = WS_POPUP; break;
    case TBorderStyle::bsSingle:
      params.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
      break;
    case TBorderStyle::bsSizeable: params.Style = WS_OVERLAPPEDWINDOW; break;
    case TBorderStyle::bsDialog:
      params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
      params.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
    case TBorderStyle::bsToolWindow:
      params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
      params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  params.Style |= WS_CLIPCHILDREN;
  if (Application && Application->MainForm() && Application->MainForm() != this)
    params.ParentWindow = Application->MainForm()->HandleAllocated() ? Application->MainForm()->Handle() : nullptr;
}

void TForm::CreateWndDone() {
  if (FMenu) {
    // The window is made without the bar; it takes it now and keeps the client height it was given.
    const int clientHeight = FHeight - FrameSize().cy;
    FMenu->Rebuild();
    SetClientHeight(clientHeight);
  }
  if (FPosition == TPosition::poScreenCenter) CenterOnScreen();
}

TSize TForm::FrameSize() const {
  TCreateParams p;
  const_cast<TForm*>(this)->CreateParams(p);
  RECT r{0, 0, 100, 100};
  AdjustWindowRectEx(&r, p.Style, FMenu != nullptr, p.ExStyle);
  return TSize{(r.right - r.left) - 100, (r.bottom - r.top) - 100};
}

int TForm::ClientWidth() const {
  if (FHandle) return TWinControl::ClientWidth();
  return FWidth - FrameSize().cx;
}

int TForm::ClientHeight() const {
  if (FHandle) return TWinControl::ClientHeight();
  return FHeight - FrameSize().cy;
}

void TForm::SetClientWidth(int v) { SetWidth(v + FrameSize().cx); }
void TForm::SetClientHeight(int v) {
  // A bar too long for the window takes more than one row: only the window knows how many.
  if (FHandle && FMenu) TWinControl::SetClientHeight(v);
  else SetHeight(v + FrameSize().cy);
}

void TForm::SetMenu(TMainMenu* menu) {
  if (menu == FMenu) return;
  const int clientHeight = ClientHeight();
  if (menu && menu->FForm) menu->FForm->SetMenu(nullptr);
  if (FMenu) {
    FMenu->FForm = nullptr;
    DetachMenuBar();
  }
  FMenu = menu;
  if (FMenu) {
    FMenu->FForm = this;
    FMenu->Rebuild();
  }
  SetClientHeight(clientHeight);
}

void TForm::DetachMenuBar() {
  if (FHandle) ::SetMenu(FHandle, nullptr);
}

void TForm::DropMenu() {
  DetachMenuBar();
  FMenu = nullptr;
}

void TForm::CenterOnScreen() {
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  SetBounds((sw - Width()) / 2, (sh - Height()) / 2, Width(), Height());
}

void TForm::SetVisible(bool v) {
  if (v && FRetired) return;  // freed: it waits hidden to be destroyed
  if (v && !FHandle) HandleNeeded();
  if (v == Visible()) {
    if (v && FHandle) SetForegroundWindow(FHandle);
    return;
  }
  TAliveGuard alive(this);  // OnShow and OnHide may free the form
  TWinControl::SetVisible(v);
  if (!alive.Alive()) return;
  if (v && FHandle) {
    ShowWindow(FHandle, SW_SHOW);
    SetForegroundWindow(FHandle);
  }
}

bool TForm::Active() const { return FHandle && GetActiveWindow() == FHandle; }

bool TForm::CloseQuery() {
  bool canClose = true;
  CallEvent(OnCloseQuery, this, canClose);
  return canClose;
}

void TForm::Close() {
  if (FRetired) return;
  if (FModal) {
    // The modal loop asks OnCloseQuery and OnClose once it sees the result.
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return;
  }
  TAliveGuard alive(this);  // either handler may free the form
  bool canClose = CloseQuery();
  if (!alive.Alive() || FRetired || !canClose) return;
  bool isMain = Application && Application->MainForm() == this;
  TCloseAction action = isMain ? TCloseAction::caFree : TCloseAction::caHide;
  CallEvent(OnClose, this, action);
  if (!alive.Alive() || FRetired) return;
  switch (action) {
    case TCloseAction::caNone:
      return;
    case TCloseAction::caFree:
      if (isMain) Application->Terminate();
      else Release();
      return;
    case TCloseAction::caMinimize:
      if (FHandle) ShowWindow(FHandle, SW_MINIMIZE);
      return;
    case TCloseAction::caHide:
      Hide();
      return;
  }
}

void TForm::Release() {
  if (!Application) throw std::logic_error("Release: there is no application object to free the form");
  Application->PostRelease(this);
}

TModalResult TForm::ShowModal() {
  if (FModal) throw std::runtime_error("Cannot make a visible window modal");
  if (Application && Application->ShowModalHook) {
    FModalResult = mrNone;
    TAliveGuard alive(this);
    bool answered = false;
    {
      // As the form's own loop would: the other windows wait, and nothing is destroyed meanwhile.
      TApplication::TModalWait others;
      auto hook = Application->ShowModalHook;
      answered = hook(*this);
    }
    if (answered) return !alive.Alive() || FRetired || FModalResult == mrNone ? mrCancel : FModalResult;
  }
  HandleNeeded();
  // Any handler run by the loop may free the form; then the loop ends with mrCancel and touches nothing.
  TAliveGuard alive(this);
  TModalResult result = mrCancel;
  TCloseAction action = TCloseAction::caHide;
  {
    // Left in reverse order: the other windows are enabled again before this one hides, so the
    // activation returns to them.
    struct TModalEnd {
      TForm& Form;
      const TAliveGuard& Alive;
      ~TModalEnd() {
        if (!Alive.Alive()) return;
        Form.FModal = false;
        Form.Hide();
      }
    } end{*this, alive};
    TApplication::TModalWait others(FHandle);
    FModal = true;
    FModalResult = mrNone;
    Show();
    for (;;) {
      if (!alive.Alive() || FRetired) return mrCancel;
      Application->HandleMessage();
      if (!alive.Alive() || FRetired) return mrCancel;
      if (Application->Terminated()) {
        if (FModalResult == mrNone) FModalResult = mrCancel;
        break;
      }
      if (FModalResult == mrNone) continue;
      // A result ends the loop only when OnCloseQuery agrees and OnClose does not say caNone.
      bool canClose = CloseQuery();
      if (!alive.Alive()) return mrCancel;
      if (!canClose) {
        FModalResult = mrNone;
        continue;
      }
      action = TCloseAction::caHide;
      CallEvent(OnClose, this, action);
      if (!alive.Alive()) return mrCancel;
      if (action == TCloseAction::caNone) {
        FModalResult = mrNone;
        continue;
      }
      break;
    }
    result = FModalResult;
  }
  // Released, not freed: the caller still reads the form's controls after ShowModal.
  if (action == TCloseAction::caFree && alive.Alive()) Release();
  return result;
}

bool TForm::PreviewKey(MSG& msg) {
  if (!FKeyPreview) return false;
  switch (msg.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_KEYUP: case WM_SYSKEYUP: {
      uint16_t key = static_cast<uint16_t>(msg.wParam);
      if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
        KeyDown(key, KeyboardShiftState());
      else
        KeyUp(key, KeyboardShiftState());
      msg.wParam = key;  // the control gets the key as the form left it
      return key == 0;
    }
    case WM_CHAR: {
      std::string s = WideToCp1251(std::wstring(1, static_cast<wchar_t>(msg.wParam)));
      char c = s.empty() ? '?' : s[0];
      char before = c;
      KeyPress(c);
      if (c != before && c != 0) msg.wParam = Cp1251ToWide(std::string(1, c))[0];
      return c == 0;
    }
  }
  return false;
}

bool TForm::DialogKey(const MSG& msg, TShiftState shift) {
  const auto key = static_cast<uint16_t>(msg.wParam);
  if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
  if (shift & (ssCtrl | ssAlt)) return false;
  const LRESULT code = msg.hwnd == FHandle ? 0 : DialogCode(msg);
  if (key == VK_TAB) {
    if (code & DLGC_WANTTAB) return false;
    HWND next = NextTabStop(FHandle, msg.hwnd == FHandle ? nullptr : msg.hwnd, !(shift & ssShift));
    if (!next) return false;
    ::SetFocus(next);
    return true;
  }
  if (InOpenDropDown(msg.hwnd)) return false;
  if (key == VK_ESCAPE) return PressButton(FCancelButton);
  // A memo takes Enter for its new lines.
  return !(code & DLGC_WANTMESSAGE) && PressButton(FDefaultButton);
}

void TForm::PaintWindow(HDC dc) {
  RECT r;
  GetClientRect(FHandle, &r);
  TGdiHandle<HBRUSH> b(CreateSolidBrush(ColorToRGB(Color())));
  FillRect(dc, &r, b.Get());
}

namespace {

// Posted to a form by BringToFrontLater; registered, so that no form's own messages can collide with it.
UINT BringToFrontMessage() {
  static const UINT message = RegisterWindowMessageW(L"QuilloBringToFront");
  return message;
}

}  // namespace

void TForm::BringToFrontLater() {
  if (HandleAllocated()) PostMessageW(Handle(), BringToFrontMessage(), 0, 0);
}

LRESULT TForm::WndProc(UINT msg, WPARAM w, LPARAM l) {
  if (msg == BringToFrontMessage() && msg != 0) {
    if (Visible() && !IsIconic(FHandle)) BringToFront();
    return 0;
  }
  if (msg == WM_ACTIVATE && LOWORD(w) == WA_INACTIVE) {
    const HWND focus = GetFocus();
    FLastFocus = focus && IsChild(FHandle, focus) ? focus : nullptr;
  }
  if (msg == WM_SETFOCUS) {
    if (TWinControl* c = FocusControl(); c && c->Visible() && c->Enabled() && c->HandleAllocated()) {
      c->SetFocus();
      return 0;
    }
    // Activated again (after a message box, another window): the focus goes back where the keyboard
    // left it, as in dialog boxes.
    const HWND last = FLastFocus;
    FLastFocus = nullptr;
    if (last && IsChild(FHandle, last) && IsWindowVisible(last) && IsWindowEnabled(last)) {
      ::SetFocus(last);
      return 0;
    }
  }
  TAliveGuard alive(this);  // every event below may free the form
  switch (msg) {
    case WM_ACTIVATE:
      CallEvent(LOWORD(w) == WA_INACTIVE ? OnDeactivate : OnActivate, this);
      break;
    case WM_ACTIVATEAPP:
      if (Application) Application->SetActive(w != 0);
      break;
    case WM_SHOWWINDOW:
      CallEvent(w ? OnShow : OnHide, this);
      break;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_COMMAND:
      // A pick from the menu bar: no control, notification code 0. The item may free the form.
      if (l == 0 && HIWORD(w) == 0 && FMenu) {
        if (TMenuItem* item = FMenu->FindCommand(LOWORD(w))) {
          item->Click();
          return 0;
        }
      }
      break;
    case WM_DESTROY:
      // The system destroys a window's menu with it; the bar belongs to the TMainMenu.
      if (FMenu) DetachMenuBar();
      break;
  }
  if (!alive.Alive()) return 0;
  return TWinControl::WndProc(msg, w, l);
}

// ---------------------------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication()
    : FComApartment(std::make_unique<TComApartment>()),
      FWindow([this](UINT msg, WPARAM w, LPARAM l, LRESULT& result) { return HandleOwnMessage(msg, w, l, result); }),
      FScreen(std::make_unique<TScreen>()) {
  Application = this;
}

TApplication::~TApplication() {
  FreeSecondaryForms();
  if (FMainForm && OwnsForm(FMainForm)) FreeForm(FMainForm);
  // What is left was retired inside a handler that never came back to the loop.
  while (!FForms.empty()) {
    std::unique_ptr<TForm> doomed = std::move(FForms.back().Form);
    FForms.pop_back();
    doomed.reset();
  }
  // Errors kept from the last paints are still owed to the user.
  ShowPendingErrors();
  if (Application == this) Application = nullptr;
}

std::vector<TApplication::TOwnedForm>::iterator TApplication::FindOwned(const TForm* form) {
  return std::find_if(FForms.begin(), FForms.end(), [form](const TOwnedForm& f) { return f.Form.get() == form; });
}

bool TApplication::OwnsForm(const TForm* form) const {
  return form && std::any_of(FForms.begin(), FForms.end(),
                             [form](const TOwnedForm& f) { return f.Form.get() == form && !f.Retired; });
}

void TApplication::RetireForm(TOwnedForm& entry) {
  if (entry.Retired) return;
  entry.Retired = true;
  FRetiredWaiting = true;
  TForm* form = entry.Form.get();
  form->FRetired = true;
  // A modal loop of the form sees the flag and ends with mrCancel; nobody else finds the form now.
  form->FormRetired();
  if (form->HandleAllocated()) {
    ShowWindow(form->Handle(), SW_HIDE);
    EnableWindow(form->Handle(), FALSE);
  }
}

void TApplication::FreeForm(TForm* form) {
  if (!form) return;
  auto it = FindOwned(form);
  if (it == FForms.end())
    throw std::logic_error("FreeForm: the application does not own this form (create it with CreateForm)");
  RetireForm(*it);  // may create or free other forms: the iterator is not used after it
  // Inside a handler or a nested loop the loop destroys it once they are done (see LeaveHandler).
  if (Idle()) DestroyRetiredForms();
}

void TApplication::DestroyRetiredForms() {
  while (Idle()) {
    auto it = std::find_if(FForms.rbegin(), FForms.rend(), [](const TOwnedForm& f) { return f.Retired; });
    if (it == FForms.rend()) {
      FRetiredWaiting = false;
      return;
    }
    // Out of the list before it goes: its destructor may create or free other forms.
    std::unique_ptr<TForm> doomed = std::move(it->Form);
    FForms.erase(std::next(it).base());
    THandlerScope destroying;  // forms its destructor frees wait for it
    doomed.reset();
  }
}

void TApplication::FreeSecondaryForms() {
  for (;;) {
    auto it = std::find_if(FForms.rbegin(), FForms.rend(),
                           [this](const TOwnedForm& f) { return f.Form.get() != FMainForm; });
    if (it == FForms.rend()) return;
    TForm* form = it->Form.get();
    RetireForm(*it);  // may create or free other forms: the iterator is not used after it
    // The main form is going: they go now, whatever runs, since they read its state.
    auto same = FindOwned(form);
    if (same == FForms.end()) continue;
    std::unique_ptr<TForm> doomed = std::move(same->Form);
    FForms.erase(same);
    doomed.reset();
  }
}

void TApplication::PostRelease(const TForm* form) {
  auto it = FindOwned(form);
  if (it == FForms.end())
    throw std::logic_error("Release: only a form the application owns can be released (create it with CreateForm)");
  if (!PostMessageW(FWindow.Handle(), CM_RELEASE, it->Id, 0))
    throw std::runtime_error("Release: the message queue takes no more messages");
}

void TApplication::EnterHandler() { ++FHandlerDepth; }

void TApplication::LeaveHandler() {
  // The last handler is done: the forms it retired go with the next message of whatever loop runs (the
  // handler may have been called from outside every loop, by a SendMessage).
  if (--FHandlerDepth == 0) WakeForRetired();
}

void TApplication::WakeForRetired() {
  if (Idle() && FRetiredWaiting) PostMessageW(FWindow.Handle(), CM_WAKE, 0, 0);
}

TApplication::TNestedLoop::TNestedLoop() : FApplication(Application) {
  if (FApplication) ++FApplication->FLoopDepth;
}

TApplication::TNestedLoop::~TNestedLoop() {
  if (!FApplication || FApplication != Application) return;
  // A wait run from outside every handler: what was freed inside it goes with the next message, not
  // now, since the code that ran the wait may still be using it.
  if (--FApplication->FLoopDepth == 0) FApplication->WakeForRetired();
}

TApplication::TModalWait::TModalWait(HWND except) : FApplication(Application) {
  // The visible ones: the application's own message windows (sockets, timers, the tray) are none a user
  // works in.
  EnumThreadWindows(GetCurrentThreadId(), &CollectEnabledWindow, reinterpret_cast<LPARAM>(&FDisabled));
  FDisabled.erase(std::remove(FDisabled.begin(), FDisabled.end(), except), FDisabled.end());
  if (FApplication) FApplication->FModalWindows.push_back(except);
  for (HWND h : FDisabled) EnableWindow(h, FALSE);
}

TApplication::TModalWait::~TModalWait() {
  for (HWND h : FDisabled) {
    // A form freed meanwhile stays disabled until it goes.
    const auto* form = dynamic_cast<const TForm*>(TWinControl::FromHandle(h));
    if (IsWindow(h) && !(form && form->Retired())) EnableWindow(h, TRUE);
  }
  if (FApplication && FApplication == Application && !FApplication->FModalWindows.empty())
    FApplication->FModalWindows.pop_back();
}

HWND TApplication::ModalWindow() const {
  for (auto it = FModalWindows.rbegin(); it != FModalWindows.rend(); ++it)
    if (*it && IsWindow(*it) && IsWindowVisible(*it)) return *it;
  // A message box or a common dialog: the system's own window, active in our thread.
  return InModalWait() ? GetActiveWindow() : nullptr;
}

THandlerScope::THandlerScope() : FApplication(Application) {
  if (FApplication) FApplication->EnterHandler();
}

THandlerScope::~THandlerScope() {
  if (FApplication && FApplication == Application) FApplication->LeaveHandler();
}

bool TApplication::HandleOwnMessage(UINT msg, WPARAM w, LPARAM, LRESULT& result) {
  switch (msg) {
    case CM_RELEASE: {
      // A form freed meanwhile (FreeForm, an earlier release) is no longer in the list: nothing to do.
      // Otherwise it is retired now and destroyed by the loop once nothing runs (FreeForm).
      auto it = std::find_if(FForms.begin(), FForms.end(), [w](const TOwnedForm& f) { return f.Id == w; });
      if (it != FForms.end()) FreeForm(it->Form.get());
      result = 0;
      return true;
    }
    case CM_WAKE:
      result = 0;
      return true;
    case CM_SHOWERRORS:
      ShowPendingErrors();
      result = 0;
      return true;
  }
  return false;
}

bool TApplication::ProcessMessage(MSG& msg) {
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return false;
  }
  if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYUP ||
       msg.message == WM_SYSKEYUP || msg.message == WM_CHAR) &&
      ProcessKey(msg))
    return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

bool TApplication::ProcessKey(MSG& msg) {
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  auto* form = dynamic_cast<TForm*>(TWinControl::FromHandle(root));
  if (!form) return false;
  // A focused button has Enter and Space before the form: Enter presses a push button as a click does;
  // Space is the button's own (it goes down with the key and is clicked when the key comes up).
  if (root != msg.hwnd && (msg.wParam == VK_RETURN || msg.wParam == VK_SPACE) &&
      (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR)) {
    const LRESULT code = DialogCode(msg);
    if (msg.wParam == VK_SPACE && (code & DLGC_BUTTON)) return false;
    if (msg.wParam == VK_RETURN && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
      if (msg.message != WM_KEYDOWN) return false;
      SendMessageW(msg.hwnd, BM_CLICK, 0, 0);  // may free the form
      return true;
    }
  }
  TAliveGuard alive(form);
  // A key sent to the form itself reaches its handlers the ordinary way; only keys for its controls are
  // previewed.
  if (root != msg.hwnd && form->PreviewKey(msg)) return true;
  if (!alive.Alive()) return true;  // the form and the key's window are gone
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  const auto key = static_cast<uint16_t>(msg.wParam);
  const TShiftState shift = KeyboardShiftState();
  if (form->Menu() && form->Menu()->IsShortCut(key, shift)) return true;
  if (msg.message != WM_KEYDOWN) return false;
  for (HWND h = msg.hwnd; h; h = GetParent(h)) {
    if (TWinControl::FromHandle(h) && SendMessageW(h, DialogKeyMessage(), key, static_cast<LPARAM>(shift)) != 0)
      return true;
    if (h == root) break;
  }
  return alive.Alive() && form->DialogKey(msg, shift);
}

void TApplication::HandleMessage() {
  MSG msg;
  BOOL r = GetMessageW(&msg, nullptr, 0, 0);
  if (r == 0) {
    FTerminated = true;
    return;
  }
  if (r > 0) ProcessMessage(msg);
  DestroyRetiredForms();
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!ProcessMessage(msg)) break;
    DestroyRetiredForms();
  }
}

void TApplication::Run() {
  if (FMainForm && !FTerminated) FMainForm->Show();
  while (!FTerminated) HandleMessage();
}

void TApplication::Terminate() {
  if (!FTerminated) PostQuitMessage(0);
  FTerminated = true;
}

void TApplication::ResetTerminated() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  FTerminated = false;
}

void TApplication::SetActive(bool active) {
  if (active == FActive) return;
  FActive = active;
  CallEvent(active ? OnActivate : OnDeactivate, nullptr);
}

void TApplication::ShowException(const std::exception& e) {
  MessageBox(e.what(), FTitle, MB_OK | MB_ICONERROR);
}

void TApplication::ShowUnknownException() { MessageBox(kUnknownError, FTitle, MB_OK | MB_ICONERROR); }

void TApplication::ShowExceptionLater(std::exception_ptr e) {
  FPendingErrors.push_back(std::move(e));
  if (FPendingErrors.size() == 1) PostMessageW(FWindow.Handle(), CM_SHOWERRORS, 0, 0);
}

void TApplication::ShowPendingErrors() {
  // Taken out first: showing one runs a message loop, in which new ones may come.
  std::vector<std::exception_ptr> errors;
  errors.swap(FPendingErrors);
  for (const std::exception_ptr& e : errors) ReportException(e);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  if (MessageBoxHook) {
    // As the box would: every window waits (its owner too), and nothing is destroyed meanwhile.
    TModalWait wait;
    auto hook = MessageBoxHook;
    return hook(text, caption, flags);
  }
  // The owner is disabled by the box itself, which gives it the activation back when it closes.
  HWND owner = GetActiveWindow();
  if (!owner && FMainForm && FMainForm->HandleAllocated() && FMainForm->Visible()) owner = FMainForm->Handle();
  TModalWait wait(owner);
  return ::MessageBoxW(owner, Cp1251ToWide(text).c_str(), Cp1251ToWide(caption).c_str(), flags);
}
