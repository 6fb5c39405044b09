// The new-voting editor: the question on the first line, one option on each further line; OK starts the
// voting on the server.
#pragma once

#include <cstdint>

#include "platform/ComCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TfrmChat;

// A bar whose caption stands at its left, centred in its height, and ends before TextRight, where the
// controls on the bar begin: a long caption is cut there instead of running on beneath them.
class THintBar : public TPanel {
public:
  explicit THintBar(TWinControl* parent = nullptr) : TPanel(parent) {}
  int TextRight() const { return FTextRight; }
  void SetTextRight(int v);

  static constexpr int kMargin = 6;

protected:
  void Paint() override;

private:
  int FTextRight = 0;
};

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

  // The hint, with OK and Cancel at its right end.
  THintBar Panel1{this};
  TButton btnOk{&Panel1};
  TButton Button2{&Panel1};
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
