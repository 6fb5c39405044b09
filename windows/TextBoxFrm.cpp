#include "windows/TextBoxFrm.h"

#include "chat/ChatMain.h"

TfrmTextBox::TfrmTextBox(TfrmChat& main) : TfrmDlg(main) {
  txt.SetMaxLength(kMaxText);
  txt.Font() = Main.txt.Font();
  txt.Font().SetColor(Main.InputTextColor);
  txt.SetColor(Main.txt.Color());

  DressPrompt(txtPrompt);

  for (TGamePanel2* p : {&panTxt, &panPrompt}) {
    p->AssignBorders(Main.GamePanel1);
    p->Redraw();
  }
  panTxt.SetColor(txt.Color());
  panPrompt.SetColor(txtPrompt.Color());
  btnOk.SetEnabled(true);
  lblSB.SetVisible(false);

  // The field is as high as the system makes it for the font; the frame around it needs that.
  txt.HandleNeeded();
  ArrangeControls();
}

TfrmTextBox::~TfrmTextBox() { DoDestroy(); }

void TfrmTextBox::ArrangeControls() { PlaceFieldAndPrompt(panTxt, txt, panPrompt, txtPrompt); }
