// Forms (top-level windows) and the application object: message loop, modal loops, error report.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Controls.h"

class TComApartment;
class TMainMenu;

// Keys for the window as a whole, as a dialog box has them (Ctrl+Tab): before a key-down reaches the
// focused control, that control and then its parents up to the form are offered it with this message
// (wParam: the virtual key, lParam: the TShiftState). A window that uses the key answers nonzero, and the
// key goes no further.
UINT DialogKeyMessage();

enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow };
enum class TPosition { poDesigned, poScreenCenter };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TForm : public TWinControl {
public:
  TForm();
  ~TForm() override;

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool v) { FKeyPreview = v; }
  bool StayOnTop() const { return FStayOnTop; }
  void SetStayOnTop(bool v);

  // The client area lies below the menu bar.
  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetClientWidth(int v) override;
  void SetClientHeight(int v) override;

  // Not owned; a menu shows on one form at a time, and either may go first. Attaching or taking it away
  // keeps the client size (the window grows or shrinks by the bar). The form runs an item's OnClick when
  // the user picks it from the bar or presses its shortcut.
  void SetMenu(TMainMenu* menu);
  TMainMenu* Menu() const { return FMenu; }

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Modal() const { return FModal; }
  // Shows the form and runs messages until it gets a modal result; other windows are disabled meanwhile.
  // When OnClose answers caFree the form is released after the call (its controls can still be read
  // right after it). A form freed inside its own loop ends it with mrCancel.
  TModalResult ShowModal();
  // Asks OnCloseQuery, then OnClose decides: hide, free (Release; ends the application for the main
  // form), minimise, or nothing. A retired form does nothing.
  void Close();
  // Frees the form once the current message is done (FreeForm then), so a handler of the form may call
  // it. Only for forms the application owns (TApplication::CreateForm): std::logic_error otherwise.
  void Release();
  // Freed (FreeForm, Release) but not yet destroyed: hidden, disabled, no longer shown.
  bool Retired() const { return FRetired; }
  void SetVisible(bool v) override;
  bool Active() const;
  // Centres the window on the screen.
  void CenterOnScreen();
  // Raises the form above the others once the current message is done: raising it while the system is
  // still switching the active window would fight the switch (forms that stay in front when they lose
  // the focus call it from OnDeactivate).
  void BringToFrontLater();

  // Key preview: the application's message loop gives the form a key before the focused control sees
  // it; a key the form changes reaches the control changed. Returns true when the form swallowed it.
  bool PreviewKey(MSG& msg);

  // The buttons Enter and Esc press when no control takes the key itself (a focused button takes Enter,
  // an edit that wants every key or an open drop-down takes both). Not owned: controls of the form.
  TWinControl* DefaultButton() const { return FDefaultButton; }
  void SetDefaultButton(TWinControl* v) { FDefaultButton = v; }
  TWinControl* CancelButton() const { return FCancelButton; }
  void SetCancelButton(TWinControl* v) { FCancelButton = v; }

  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnDestroy;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;
  void PaintWindow(HDC dc) override;
  virtual bool CloseQuery();
  // The control that takes the keyboard focus whenever the form gets it, as a dialog passes it on (the
  // system gives it to the activated window itself); none: the form keeps it.
  virtual TWinControl* FocusControl() { return nullptr; }
  // Called by the destructors of derived forms before their controls go (OnDestroy).
  void DoDestroy();
  // Called once when the application retires the form, before it is hidden: a form that others reach
  // through a reference or a list clears it here, so nobody finds the form while it waits to be destroyed.
  virtual void FormRetired() {}

private:
  friend class TMainMenu;
  friend class TApplication;
  // What a dialog box does with a key-down nobody else took: Tab and Shift+Tab to the next or previous
  // control in reading order, Enter and Esc to the default and cancel buttons. True when the key did
  // something (then the form may be gone).
  bool DialogKey(const MSG& msg, TShiftState shift);
  // Borders, caption and (estimated as one row) menu bar around the client area.
  TSize FrameSize() const;
  // The window lets go of the bar, so that destroying the window does not destroy the menu's handle.
  void DetachMenuBar();
  // The form or its menu is going: the window lets go of the bar and the form forgets the menu.
  void DropMenu();
  TBorderStyle FBorderStyle = TBorderStyle::bsSizeable;
  TPosition FPosition = TPosition::poDesigned;
  bool FKeyPreview = false;
  bool FStayOnTop = false;
  bool FModal = false;
  bool FDestroyed = false;
  bool FRetired = false;
  TModalResult FModalResult = mrNone;
  TMainMenu* FMenu = nullptr;
  TWinControl* FDefaultButton = nullptr;
  TWinControl* FCancelButton = nullptr;
  HWND FLastFocus = nullptr;  // the control that had the focus when the form was last deactivated
};

// The application object: message loop, the forms it owns, the error report.
class TApplication {
public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }
  TForm* MainForm() const { return FMainForm; }
  void SetMainForm(TForm* f) { FMainForm = f; }
  HWND Handle() const { return FWindow.Handle(); }

  // A form the application owns. It lives until FreeForm, Release, or the end: then the remaining owned
  // forms are freed newest first, before the main form goes.
  template <class T, class... A>
  T* CreateForm(A&&... args) {
    static_assert(std::is_base_of_v<TForm, T>, "CreateForm makes forms");
    THandlerScope constructing;  // a form freed by the constructor's code waits for it to finish
    auto form = std::make_unique<T>(std::forward<A>(args)...);
    T* result = form.get();
    FForms.push_back(TOwnedForm{FNextFormId++, std::move(form)});
    return result;
  }
  // Frees an owned form. It is retired at once (FormRetired, hidden, disabled, no longer owned in the
  // sense of OwnsForm) and destroyed when no handler of ours and no nested loop is running: at once when
  // called from outside every handler, else by the application's loop. So a handler of the form, or one
  // that waits in a message box while the form is freed, may go on touching it.
  // nullptr and a form already retired do nothing; a form the application does not own is a
  // std::logic_error.
  void FreeForm(TForm* form);
  // A form the application owns and has not retired.
  bool OwnsForm(const TForm* form) const;

  // A wait that handles messages itself while a handler is on the stack or before the main loop runs
  // (modal form, message box, common dialog, menu, connection or HTTP wait): nothing is destroyed while
  // one runs.
  class TNestedLoop {
  public:
    TNestedLoop();
    ~TNestedLoop();
    TNestedLoop(const TNestedLoop&) = delete;
    TNestedLoop& operator=(const TNestedLoop&) = delete;

  private:
    TApplication* FApplication;
  };
  // A modal wait: a nested loop during which every other top-level window of the thread is disabled
  // (except the one that owns the wait, which the system disables itself) and the tray's commands sleep,
  // as under a modal dialog. The windows are enabled again however the wait ends.
  class TModalWait {
  public:
    explicit TModalWait(HWND except = nullptr);
    ~TModalWait();
    TModalWait(const TModalWait&) = delete;
    TModalWait& operator=(const TModalWait&) = delete;

  private:
    TNestedLoop FLoop;
    TApplication* FApplication;
    std::vector<HWND> FDisabled;
  };
  // True while a nested loop runs (counted at any depth).
  bool InNestedLoop() const { return FLoopDepth > 0; }
  // True while a modal wait runs: commands from outside the windows (the tray) are not taken.
  bool InModalWait() const { return !FModalWindows.empty(); }
  // The top-level window of the newest modal wait, if any (to bring to the front instead).
  HWND ModalWindow() const;

  // Runs the message loop until Terminate.
  void Run();
  // Waits for one message and handles it.
  void HandleMessage();
  // Handles every message that is waiting, then returns (keeps the program alive during long work).
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Test hook: forgets a Terminate and its quit message, so that a test program goes on after a test of
  // how start-up ends.
  void ResetTerminated();

  // The error report: a message box with the exception's text.
  void ShowException(const std::exception& e);
  // The same for what was thrown that is no std::exception.
  void ShowUnknownException();
  // Reports the exception once the current message is done (failures while painting).
  void ShowExceptionLater(std::exception_ptr e);
  // Message box with 1251 texts; returns the button id (IDOK, IDYES, ...).
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

  bool Active() const { return FActive; }
  // Called by forms when the application as a whole gains or loses the foreground.
  void SetActive(bool active);
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

  // Test hook: when set, message boxes are answered by this function instead of being shown.
  std::function<int(const std::string& text, const std::string& caption, unsigned flags)> MessageBoxHook;
  // Test hook: when set, ShowModal first offers the form to this function; when it returns true the
  // form is not shown and ShowModal returns the form's ModalResult as the hook left it.
  std::function<bool(TForm& form)> ShowModalHook;

private:
  friend class TForm;
  friend class THandlerScope;
  struct TOwnedForm {
    unsigned Id;
    std::unique_ptr<TForm> Form;
    bool Retired = false;
  };
  // Retires the form (see FreeForm), once.
  void RetireForm(TOwnedForm& entry);
  // Destroys the retired forms, newest first, when no handler and no nested loop runs.
  void DestroyRetiredForms();
  bool Idle() const { return FHandlerDepth == 0 && FLoopDepth == 0; }
  void EnterHandler();
  void LeaveHandler();
  // Nothing runs any more and forms wait to be destroyed: a message makes the loop come round to them.
  void WakeForRetired();
  std::vector<TOwnedForm>::iterator FindOwned(const TForm* form);
  bool ProcessMessage(MSG& msg);
  // Key preview, the menu bar's shortcuts and dialog keys; true when the key was used up.
  bool ProcessKey(MSG& msg);
  bool HandleOwnMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result);
  void PostRelease(const TForm* form);
  // Destroys the owned forms other than the main form now, newest first (the main form is going).
  void FreeSecondaryForms();
  void ShowPendingErrors();

  std::vector<TOwnedForm> FForms;
  unsigned FNextFormId = 1;
  std::vector<std::exception_ptr> FPendingErrors;
  std::string FTitle;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FActive = true;
  unsigned FHandlerDepth = 0;
  unsigned FLoopDepth = 0;
  bool FRetiredWaiting = false;  // retired forms wait to be destroyed
  std::vector<HWND> FModalWindows;  // one per running modal wait, newest last: its window, or none
  // Accessibility objects are handed out through the thread's COM apartment; it outlives every window
  // (the destructor's body frees the forms).
  std::unique_ptr<TComApartment> FComApartment;
  TMessageWindow FWindow;
  std::unique_ptr<TScreen> FScreen;
};

// The one application object of the program; exists from start to exit.
extern TApplication* Application;
