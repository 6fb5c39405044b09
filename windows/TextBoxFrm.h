// The skinned one-line input dialog: a prompt above an edit field, over the dialog's OK and Cancel.
#pragma once

#include "platform/StdCtrls.h"
#include "windows/DlgFrm.h"

class TfrmTextBox : public TfrmDlg {
public:
  explicit TfrmTextBox(TfrmChat& Main);
  ~TfrmTextBox() override;

  TGamePanel2 panPrompt{&panBack};
  TMemo txtPrompt{&panPrompt};
  TGamePanel2 panTxt{&panBack};
  TEdit txt{&panTxt};

  static constexpr int kMaxText = 300;

protected:
  TWinControl* FocusControl() override { return &txt; }

private:
  void ArrangeControls();
};
