#include "platform/Forms.h"

#include <algorithm>

#include "platform/Text.h"

TApplication* Application = nullptr;

namespace {
BOOL CALLBACK CollectEnabledWindow(HWND h, LPARAM l) {
  if (IsWindowVisible(h) && IsWindowEnabled(h)) reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
  return TRUE;
}
}  // namespace

void ReportException(const std::exception& e) {
  if (Application) {
    Application->ShowException(e);
  } else {
    MessageBoxW(nullptr, Cp1251ToWide(e.what()).c_str(), L"", MB_OK | MB_ICONERROR);
  }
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
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TForm::DoDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  if (OnDestroy) OnDestroy(this);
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
  if (FPosition == TPosition::poScreenCenter) CenterOnScreen();
}

TSize TForm::FrameSize() const {
  TCreateParams p;
  const_cast<TForm*>(this)->CreateParams(p);
  RECT r{0, 0, 100, 100};
  AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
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
void TForm::SetClientHeight(int v) { SetHeight(v + FrameSize().cy); }

void TForm::CenterOnScreen() {
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  SetBounds((sw - Width()) / 2, (sh - Height()) / 2, Width(), Height());
}

void TForm::SetVisible(bool v) {
  if (v && !FHandle) HandleNeeded();
  if (v == Visible()) {
    if (v && FHandle) SetForegroundWindow(FHandle);
    return;
  }
  TWinControl::SetVisible(v);
  if (v && FHandle) {
    ShowWindow(FHandle, SW_SHOW);
    SetForegroundWindow(FHandle);
  }
}

bool TForm::Active() const { return FHandle && GetActiveWindow() == FHandle; }

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Close() {
  if (FModal) {
    // The modal loop asks OnCloseQuery and OnClose once it sees the result.
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  bool isMain = Application && Application->MainForm() == this;
  TCloseAction action = isMain ? TCloseAction::caFree : TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  if (isMain && action == TCloseAction::caFree) {
    Application->Terminate();
    return;
  }
  if (action == TCloseAction::caMinimize) {
    if (FHandle) ShowWindow(FHandle, SW_MINIMIZE);
    return;
  }
  Hide();
}

TModalResult TForm::ShowModal() {
  if (FModal) throw std::runtime_error("Cannot make a visible window modal");
  // Disable the other windows of this thread, as a modal dialog does, and enable them again afterwards.
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), &CollectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
  HandleNeeded();
  disabled.erase(std::remove(disabled.begin(), disabled.end(), FHandle), disabled.end());
  for (HWND h : disabled) EnableWindow(h, FALSE);
  FModal = true;
  FModalResult = mrNone;
  struct TRestore {
    TForm* Form;
    std::vector<HWND>& Windows;
    ~TRestore() {
      for (HWND h : Windows)
        if (IsWindow(h)) EnableWindow(h, TRUE);
      Form->FModal = false;
      Form->Hide();
    }
  } restore{this, disabled};
  Show();
  for (;;) {
    Application->HandleMessage();
    if (Application->Terminated()) {
      if (FModalResult == mrNone) FModalResult = mrCancel;
      break;
    }
    if (FModalResult == mrNone) continue;
    // A result ends the loop only when OnCloseQuery agrees and OnClose does not say caNone.
    if (!CloseQuery()) {
      FModalResult = mrNone;
      continue;
    }
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) {
      FModalResult = mrNone;
      continue;
    }
    break;
  }
  return FModalResult;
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

void TForm::PaintWindow(HDC dc) {
  RECT r;
  GetClientRect(FHandle, &r);
  TGdiHandle<HBRUSH> b(CreateSolidBrush(ColorToRGB(Color())));
  FillRect(dc, &r, b.Get());
}

LRESULT TForm::WndProc(UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        if (OnDeactivate) OnDeactivate(this);
      } else {
        if (OnActivate) OnActivate(this);
      }
      break;
    case WM_ACTIVATEAPP:
      if (Application) Application->SetActive(w != 0);
      break;
    case WM_SHOWWINDOW:
      if (w) {
        if (OnShow) OnShow(this);
      } else {
        if (OnHide) OnHide(this);
      }
      break;
    case WM_CLOSE:
      Close();
      return 0;
  }
  return TWinControl::WndProc(msg, w, l);
}

// ---------------------------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication()
    : FWindow([](UINT, WPARAM, LPARAM, LRESULT&) { return false; }), FScreen(std::make_unique<TScreen>()) {
  Application = this;
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
}

bool TApplication::ProcessMessage(MSG& msg) {
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return false;
  }
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYUP ||
      msg.message == WM_SYSKEYUP || msg.message == WM_CHAR) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    // A key sent to the form itself reaches its handlers the ordinary way; only keys for its controls
    // are previewed.
    if (root && root != msg.hwnd) {
      if (auto* form = dynamic_cast<TForm*>(TWinControl::FromHandle(root)); form && form->PreviewKey(msg))
        return true;
    }
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void TApplication::HandleMessage() {
  MSG msg;
  BOOL r = GetMessageW(&msg, nullptr, 0, 0);
  if (r == 0) {
    FTerminated = true;
    return;
  }
  if (r > 0) ProcessMessage(msg);
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!ProcessMessage(msg)) break;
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

void TApplication::SetActive(bool active) {
  if (active == FActive) return;
  FActive = active;
  if (active && OnActivate) OnActivate(nullptr);
  if (!active && OnDeactivate) OnDeactivate(nullptr);
}

void TApplication::ShowException(const std::exception& e) {
  MessageBox(e.what(), FTitle, MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  if (MessageBoxHook) return MessageBoxHook(text, caption, flags);
  HWND owner = GetActiveWindow();
  return ::MessageBoxW(owner, Cp1251ToWide(text).c_str(), Cp1251ToWide(caption).c_str(), flags);
}
