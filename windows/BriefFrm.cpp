#include "windows/BriefFrm.h"

#include <algorithm>

#include "chat/ChatMain.h"

namespace {
constexpr int kClientWidth = 260;
constexpr int kClientHeight = 60;
}  // namespace

TfrmBrief::TfrmBrief(TfrmChat& main) : Main(main) {
  SetBorderStyle(TBorderStyle::bsToolWindow);
  SetStayOnTop(true);
  SetColor(clBlack);
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
  Image1.SetCenter(true);
  Image1.SetColor(clBlack);
  for (TLabel* l : {&Label1, &Label2}) {
    l->SetAutoSize(false);
    l->SetColor(clBlack);
  }
  Label2.SetWordWrap(true);
  Image1.OnClick = [this](TObject*) { Image1Click(); };
  // Esc hides it as a click on the picture does.
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    Image1Click();
  };
  OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
  ArrangeControls();
  Main.KeyholeWindow = this;
}

void TfrmBrief::FormRetired() {
  if (Main.KeyholeWindow == this) Main.KeyholeWindow = nullptr;
}

TfrmBrief::~TfrmBrief() {
  DoDestroy();
}

void TfrmBrief::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // The user makes room for long lines and names; the controls follow the size (Resize).
  params.Style |= WS_THICKFRAME;
}

void TfrmBrief::Resize() {
  TForm::Resize();
  ArrangeControls();
}

void TfrmBrief::ArrangeControls() {
  const int w = ClientWidth(), h = ClientHeight();
  Image1.SetBounds(0, 0, kPictureWidth, h);
  TBitmap probe(1, 1);
  probe.Canvas().Font() = Label1.Font();
  const int line = probe.Canvas().TextExtent("Ay").cy;
  Label1.SetBounds(kPictureWidth + 4, 0, std::max(0, w - kPictureWidth - 4), line);
  Label2.SetBounds(kPictureWidth + 4, line, std::max(0, w - kPictureWidth - 4), std::max(0, h - line));
  // The system repaints only what a larger window uncovers, but the text wraps anew at another width and
  // the centred picture moves: all of them are drawn again.
  Image1.Invalidate();
  Label1.Invalidate();
  Label2.Invalidate();
}

void TfrmBrief::SetPortrait(int portrait) {
  FPortrait = portrait;
  const TImageList& il = Main.dm.il;
  TBitmap picture(il.Width(), il.Height());
  // Black matches the window, so the picture's transparent parts do not stand out.
  picture.Canvas().Brush().SetColor(clBlack);
  picture.Canvas().FillRect(TRect{0, 0, il.Width(), il.Height()});
  il.Draw(picture.Canvas(), 0, 0, portrait);
  Image1.SetPicture(picture);
  Image1.Repaint();
}

void TfrmBrief::Image1Click() { Hide(); }

void TfrmBrief::Announce(const std::string& text) {
  if (HandleAllocated()) FAnnouncement.Announce(Handle(), text);
}

LRESULT TfrmBrief::WndProc(UINT msg, WPARAM w, LPARAM l) {
  LRESULT answer;
  if (FAnnouncement.WindowMessage(FHandle, msg, w, l, answer)) return answer;
  return TForm::WndProc(msg, w, l);
}
