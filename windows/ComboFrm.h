// The skinned dialog that asks the user to pick one entry of a drop-down list under a question.
#pragma once

#include "platform/StdCtrls.h"
#include "windows/DlgFrm.h"

// A caller sets the question into txtQ, fills cmb, enables what it needs (btnOk and cmb start disabled),
// shows the dialog and reads the selection of cmb.
class TfrmCombo : public TfrmDlg {
public:
  explicit TfrmCombo(TfrmChat& Main);
  ~TfrmCombo() override;

  TGamePanel2 panQ{&panBack};
  TImage imgQ{&panQ};
  TMemo txtQ{&panQ};
  TGamePanel2 panLst{&panBack};
  TComboBox cmb{&panLst};

  void btnOkClick();
  // The dropped list keeps Enter and Esc for itself.
  void FormKeyDown(uint16_t& Key, TShiftState Shift) override;

protected:
  TWinControl* FocusControl() override { return &cmb; }

private:
  void ArrangeControls();
};
