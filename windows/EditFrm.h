// The new-voting editor: the question on the first line, one option on each further line; OK starts the
// voting on the server.
#pragma once

#include <cstdint>

#include "platform/ComCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TfrmChat;

class TfrmEdit : public TForm {
public:
  // Registers itself as the main window's new-voting editor until it is destroyed.
  explicit TfrmEdit(TfrmChat& Main);
  ~TfrmEdit() override;

protected:
  // Nobody finds the window through the main window once it is freed.
  void FormRetired() override;

public:
  TfrmChat& Main;

  TPanel Panel1{this};
  TButton btnOk{this};
  TButton Button2{this};
  TMemo txt{this};
  TStatusBar StatusBar1{this};

  // While connected, sends the lines as a new voting; closes in any case.
  void btnOkClick();
  void Button2Click();
  // The status bar counts the lines.
  void txtChange();
  void FormShow();
  void FormResize();
  void FormClose(TCloseAction& Action);
  void FormDeactivate();

protected:
  // Typing starts in the memo.
  TWinControl* FocusControl() override { return &txt; }
};
