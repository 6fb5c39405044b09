// The base of the skinned dialogs: a borderless window shaped by a region mask, with a title picture and
// its drag handle, a bottom strip with a status line, and a skinned backdrop with an OK and a Cancel
// button. It dresses itself from the main window's templates when created and frees itself when closed.
#pragma once

#include <cstdint>

#include "controls/TSGame.h"
#include "platform/CoolForm.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TfrmChat;

class TfrmDlg : public TForm {
public:
  explicit TfrmDlg(TfrmChat& Main);
  ~TfrmDlg() override;

  // Where the dialog reads the skin, the texts and the program folder.
  TfrmChat& Main;

  TCoolForm CoolForm1{*this};
  TImage Image1{this};
  TImage Image2{this};
  TDragImage imgMove{this};
  TLabel lblSB{this};
  TGamePanel2 panBack{this};
  TGamePanel2 panButtons{&panBack};
  TGameButton btnOk{&panButtons};
  TGameButton btnCancel{&panButtons};

  void btnCancelClick();
  void FormClose(TCloseAction& Action);
  void FormDeactivate();
  // Enter presses btnOk while it is visible and enabled; Esc presses btnCancel, or closes the dialog
  // while btnCancel is hidden.
  virtual void FormKeyDown(uint16_t& Key, TShiftState Shift);

protected:
  void CreateWndDone() override;
  // A question or prompt: read-only, centred, borderless, in the look of the log's plain text.
  void DressPrompt(TMemo& prompt);
  // The input field as wide as both buttons in its frame directly above them, and the prompt's frame from
  // the backdrop's top down to the field, the prompt filling it.
  void PlaceFieldAndPrompt(TGamePanel2& fieldPanel, TWinControl& field, TGamePanel2& promptPanel, TMemo& prompt);

private:
  void ArrangeControls();
};

// Raises a button's click as if the user had pressed it.
void PressButton(TGameButton& button);
