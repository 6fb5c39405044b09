/*
 * Adds a question with a drawn question mark and a drop-down list to the skinned dialog. The base
 * constructor has already placed the buttons when this one dresses the controls, and the layout
 * builds upwards from those buttons. The answer goes back as the modal result and the list's
 * selection.
 */
#include "windows/ComboFrm.h"

#include "chat/ChatMain.h"
#include "chat/ChatPictures.h"

namespace {

// A light question mark on a round steel plate, 32 x 32.
pictures::TPicture QuestionMark() {
  using namespace pictures;
  constexpr uint32_t kMark = 0xFFFFF2B0;
  pictures::TCanvas c(32, 32);
  c.Fill(Circle(16, 16, 15.5), 0xFF0A0E12u);
  c.Fill(Circle(16, 16, 14.5), RadialGradient({12, 10}, 20, 0xFF5A7FA8u, 0xFF1E3350u));
  c.Fill(Arc(16, 12.5, 5.2, 3.2, 160, 90), kMark);
  c.Fill(ThickLine({16, 17}, {16, 20.3}, 3.2), kMark);
  c.Fill(Circle(16, 25.3, 2.1), kMark);
  return c.Picture();
}

}  // namespace

TfrmCombo::TfrmCombo(TfrmChat& main) : TfrmDlg(main) {
  cmb.SetEnabled(false);
  cmb.Font() = Main.btnDropDown.Font();
  cmb.SetColor(Main.btnDropDown.Color());

  DressPrompt(txtQ);

  if (Main.HasLocalisation()) btnOk.SetCaption(Main.GetText("btn_ok"));
  btnOk.OnClick = [this](TObject*) { btnOkClick(); };
  lblSB.SetVisible(false);

  panLst.AssignBorders(Main.GamePanel1);
  panLst.SetColor(cmb.Color());
  panLst.Redraw();
  panQ.AssignBorders(Main.GamePanel1);
  panQ.SetColor(txtQ.Color());
  panQ.Redraw();
  imgQ.SetAutoSize(true);
  // The mark is blended onto the memo's colour, so DressPrompt must have set that colour before.
  imgQ.SetPicture(PictureOn(QuestionMark(), txtQ.Color()));

  // The list's field is as high as the system makes it for the font; the frame around it needs that.
  cmb.HandleNeeded();
  ArrangeControls();
}

TfrmCombo::~TfrmCombo() { DoDestroy(); }

// PlaceFieldAndPrompt fits the memo to its whole frame first; only then is its left side cut back
// for the mark, 32 + 5 = 37 pixels. Shifting before that call would be undone by it.
void TfrmCombo::ArrangeControls() {
  PlaceFieldAndPrompt(panLst, cmb, panQ, txtQ);
  const int shift = imgQ.Width() + 5;
  txtQ.SetBounds(txtQ.Left() + shift, txtQ.Top(), txtQ.Width() - shift, txtQ.Height());
  imgQ.SetBounds(panQ.FrameLeft() + 2, (panQ.Height() - imgQ.Height()) / 2, imgQ.Width(), imgQ.Height());
}

void TfrmCombo::btnOkClick() {
  // The result ends a modal run by itself; a window shown without one has to be closed explicitly.
  SetModalResult(mrOk);
  if (!Modal()) Close();
}

void TfrmCombo::FormKeyDown(uint16_t& Key, TShiftState Shift) {
  // Key stays as it is, so the open list can still act on it; the base would zero it and press a
  // button or close the dialog.
  if (cmb.DroppedDown() && (Key == VK_RETURN || Key == VK_ESCAPE)) return;
  TfrmDlg::FormKeyDown(Key, Shift);
}
