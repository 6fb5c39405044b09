// Forms (top-level windows) and the application object: message loop, modal loops, error report.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"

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

  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetClientWidth(int v) override;
  void SetClientHeight(int v) override;

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Modal() const { return FModal; }
  // Shows the form and runs messages until it gets a modal result; other windows are disabled meanwhile.
  TModalResult ShowModal();
  // Asks OnCloseQuery, then OnClose decides: hide, free (ends the application for the main form), or not.
  void Close();
  void SetVisible(bool v) override;
  bool Active() const;
  // Centres the window on the screen.
  void CenterOnScreen();

  // Key preview: the application's message loop gives the form a key before the focused control sees
  // it; a key the form changes reaches the control changed. Returns true when the form swallowed it.
  bool PreviewKey(MSG& msg);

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
  // Called by the destructors of derived forms before their controls go (OnDestroy).
  void DoDestroy();

private:
  TSize FrameSize() const;
  TBorderStyle FBorderStyle = TBorderStyle::bsSizeable;
  TPosition FPosition = TPosition::poDesigned;
  bool FKeyPreview = false;
  bool FStayOnTop = false;
  bool FModal = false;
  bool FDestroyed = false;
  TModalResult FModalResult = mrNone;
};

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

  // Runs the message loop until Terminate.
  void Run();
  // Waits for one message and handles it.
  void HandleMessage();
  // Handles every message that is waiting, then returns (keeps the program alive during long work).
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // The error report: a message box with the exception's text.
  void ShowException(const std::exception& e);
  // Message box with 1251 texts; returns the button id (IDOK, IDYES, ...).
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

  bool Active() const { return FActive; }
  // Called by forms when the application as a whole gains or loses the foreground.
  void SetActive(bool active);
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

  // Test hook: when set, message boxes are answered by this function instead of being shown.
  std::function<int(const std::string& text, const std::string& caption, unsigned flags)> MessageBoxHook;

private:
  bool ProcessMessage(MSG& msg);

  std::string FTitle;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FActive = true;
  TMessageWindow FWindow;
  std::unique_ptr<TScreen> FScreen;
};

// The one application object of the program; exists from start to exit.
extern TApplication* Application;
