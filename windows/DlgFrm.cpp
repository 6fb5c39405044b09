/*
 * Builds the shared frame of the skinned dialogs: a borderless 400 x 300 window with a drawn title
 * band, a status strip, and a back panel holding the OK and close buttons. The constructor sets
 * pictures and handlers first and then lays everything out, because the layout reads sizes back
 * from the pictures and from the main window's skin. Derived dialogs add their own controls and
 * place them with the prompt helpers, which measure from the finished button row. Enter and Esc go
 * through the same button handlers as clicks, and closing frees the form.
 */
#include "windows/DlgFrm.h"

#include <windows.h>

#include <algorithm>
#include <functional>

#include "chat/ChatMain.h"
#include "platform/PixelArt.h"
#include "windows/DlgArt.h"

namespace {

constexpr int kClientWidth = 400;
constexpr int kClientHeight = 300;
constexpr int kTitleHeight = 26;
// The strip fills the rest of the client area: 300 - 277 = 23 pixels.
constexpr int kStripTop = 277;

}  // namespace

void PressButton(TGameButton& button) {
  THandlerScope pressing;  // as a click would be: a window freed meanwhile goes when it is done
  CallEvent(button.OnClick, &button);
}

TfrmDlg::TfrmDlg(TfrmChat& main) : Main(main) {
  SetBorderStyle(TBorderStyle::bsNone);
  SetPosition(TPosition::poScreenCenter);
  SetKeyPreview(true);
  SetColor(clBlack);
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);

  const TBitmap title = dlgart::TitleBand(kClientWidth, kTitleHeight);
  Image1.SetAutoSize(true);
  Image1.SetPicture(title);
  Image2.SetAutoSize(true);
  Image2.SetPicture(dlgart::BottomStrip(kClientWidth, kClientHeight - kStripTop));
  imgMove.SetAutoSize(true);
  imgMove.SetPicture(dlgart::DragHandleOver(title));

  lblSB.SetAutoSize(false);
  lblSB.SetBounds(0, 0, kClientWidth - 60, 14);
  lblSB.Font().SetName("Tahoma");
  lblSB.Font().SetSize(7);
  lblSB.Font().SetStyle(fsItalic);
  lblSB.Font().SetColor(clGray);
  lblSB.SetColor(Rgb(dlgart::kStrip));

  panBack.SetColor(clBlack);
  panButtons.SetColor(clBlack);
  btnOk.SetCaption("OK");
  // While OK is disabled, FormKeyDown ignores Enter too, so a dialog must enable it before either
  // way of confirming works.
  btnOk.SetEnabled(false);
  btnCancel.SetCaption("Закрыть");
  if (Main.HasLocalisation()) btnCancel.SetCaption(Main.GetText("btn_close"));
  btnCancel.OnClick = [this](TObject*) { btnCancelClick(); };

  OnClose = [this](TObject*, TCloseAction& action) { FormClose(action); };
  OnDeactivate = [this](TObject*) { FormDeactivate(); };
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); };

  ArrangeControls();
  // Only loaded here; CreateWndDone applies it once there is a window to shape.
  CoolForm1.LoadMask(Main.ProgramDir() + "Mask2.msk");
}

TfrmDlg::~TfrmDlg() { DoDestroy(); }

void TfrmDlg::ArrangeControls() {
  Image1.SetLeft(0);
  Image1.SetTop(0);
  Image2.SetLeft(0);
  Image2.SetTop(kStripTop);
  imgMove.SetLeft(dlgart::kHandleLeft);
  imgMove.SetTop(dlgart::kHandleTop);
  lblSB.SetLeft(30);
  lblSB.SetTop(Image2.Top() + 4);

  panBack.AssignBorders(Main.GamePanel1);
  panBack.SetBitmapTile(Main.GamePanel1.BitmapTile());
  panButtons.AssignBorders(Main.GamePanel1);
  panButtons.Redraw();
  btnOk.AssignBitmaps(Main.gbtn);
  CopyButtonStyle(btnOk, Main.gbtn);
  btnCancel.AssignBitmaps(btnOk);
  CopyButtonStyle(btnCancel, btnOk);
  // Must follow CopyButtonStyle, so that the copied style does not replace this colour.
  btnCancel.SetHotTextColor(Main.gbtn.Color());

  panBack.SetBounds(0, Image1.Height(), kClientWidth, Image2.Top() - Image1.Height());

  panButtons.SetWidth(panBack.Width() - panBack.FrameLeft() - panBack.FrameRight());
  // Integer division: an inner width of 387 gives two buttons of 193 and leaves one pixel free at
  // the right.
  const int half = (panButtons.Width() - panButtons.FrameLeft() - panButtons.FrameRight()) / 2;
  btnOk.SetBounds(panButtons.FrameLeft(), panButtons.FrameTop(), half, btnOk.Height());
  btnCancel.SetBounds(btnOk.Left() + btnOk.Width(), btnOk.Top(), half, btnCancel.Height());
  // The panel's height comes from the button, so it is set before the top, which is counted up
  // from the back panel's lower frame.
  panButtons.SetHeight(panButtons.FrameTop() + btnOk.Height() + panButtons.FrameBottom());
  panButtons.SetLeft(panBack.FrameLeft());
  panButtons.SetTop(panBack.Height() - panBack.FrameBottom() - panButtons.Height());
}

void TfrmDlg::DressPrompt(TMemo& prompt) {
  const TVLStyle& sheet = Main.dm.VLStyle1;
  prompt.SetReadOnly(true);
  prompt.SetAlignment(TAlignment::taCenter);
  prompt.SetBorder(false);
  sheet.TextStyles()[0].AssignTo(prompt.Font());
  prompt.SetColor(sheet.Color());
}

// Works from the bottom up: the field panel sits directly on the button row, and the prompt takes
// what remains below the top frame. ArrangeControls must have run before.
void TfrmDlg::PlaceFieldAndPrompt(TGamePanel2& fieldPanel, TWinControl& field, TGamePanel2& promptPanel,
                                  TMemo& prompt) {
  field.SetWidth(btnOk.Width() + btnCancel.Width());
  fieldPanel.WrapControl(field);
  fieldPanel.SetBounds(panButtons.Left(), panButtons.Top() - fieldPanel.Height(), fieldPanel.Width(),
                       fieldPanel.Height());
  const int top = panBack.FrameTop() + 5;
  promptPanel.SetBounds(panButtons.Left(), top, panButtons.Width(), fieldPanel.Top() - top);
  promptPanel.FitControl(prompt);
}

void TfrmDlg::CreateWndDone() {
  TForm::CreateWndDone();
  CoolForm1.Apply();
}


void TfrmDlg::btnCancelClick() { Close(); }

void TfrmDlg::FormClose(TCloseAction& Action) { Action = TCloseAction::caFree; }

void TfrmDlg::FormDeactivate() { BringToFrontLater(); }

void TfrmDlg::FormKeyDown(uint16_t& Key, TShiftState) {
  if (Key == VK_RETURN && btnOk.Visible() && btnOk.Enabled()) {
    // Zeroing the key marks it as handled, so the focused control does not act on it as well.
    Key = 0;
    PressButton(btnOk);
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    if (btnCancel.Visible())
      PressButton(btnCancel);
    else
      Close();
  }
}
