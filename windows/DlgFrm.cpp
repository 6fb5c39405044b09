#include "windows/DlgFrm.h"

#include <windows.h>

#include <algorithm>
#include <functional>

#include "chat/ChatMain.h"
#include "chat/ChatPictures.h"
#include "platform/PixelArt.h"

namespace {

constexpr int kClientWidth = 400;
constexpr int kClientHeight = 300;
constexpr int kTitleHeight = 26;
constexpr int kStripTop = 277;
constexpr int kGripLeft = 10, kGripTop = 10, kGripSize = 14;

// Posted to itself when the dialog loses the focus.
constexpr UINT CM_DLGTOFRONT = WM_APP + 0x301;

// The dark steel of the program's own look.
constexpr uint32_t kEdgeLight = 0x7D8FA3, kEdgeDark = 0x0A0E12, kTitleTop = 0x3C4856, kTitleBottom = 0x1A2128;
constexpr uint32_t kStrip = 0x161C22, kGripColour = 0xFFC8D2DC;

// Lit top edge, a gradient down to a dark bottom edge, and an engraved groove from the drag handle to
// the right end.
TBitmap TitleBand(int w, int h) {
  const int groove = h / 2, grooveFrom = kGripLeft + kGripSize + 8, grooveTo = w - 16;
  return PaintPixels(w, h, [=](int x, int y) {
    if (y == 0) return kEdgeLight;
    if (y == h - 1) return kEdgeDark;
    const uint32_t base = Blend(kTitleTop, kTitleBottom, static_cast<double>(y) / (h - 1));
    if (x >= grooveFrom && x < grooveTo) {
      if (y == groove) return Blend(base, kEdgeDark, 0.7);
      if (y == groove + 1) return Blend(base, kEdgeLight, 0.35);
    }
    return base;
  });
}

// A dark line and a lit one along the top, then one flat colour, on which the status line sits.
TBitmap BottomStrip(int w, int h) {
  return PaintPixels(w, h, [](int, int y) {
    if (y == 0) return kEdgeDark;
    return y == 1 ? Blend(kStrip, kEdgeLight, 0.45) : kStrip;
  });
}

// The drag handle's mark: a cross of four arrows.
pictures::TPicture MoveMark() {
  using namespace pictures;
  const double s = kGripSize, c = s / 2;
  pictures::TCanvas canvas(kGripSize, kGripSize);
  canvas.Fill(ThickLine({2.5, c}, {s - 2.5, c}, 1.5), kGripColour);
  canvas.Fill(ThickLine({c, 2.5}, {c, s - 2.5}, 1.5), kGripColour);
  canvas.Fill(Polygon({{c, 0.3}, {c + 3, 3.6}, {c - 3, 3.6}}), kGripColour);
  canvas.Fill(Polygon({{c, s - 0.3}, {c - 3, s - 3.6}, {c + 3, s - 3.6}}), kGripColour);
  canvas.Fill(Polygon({{0.3, c}, {3.6, c - 3}, {3.6, c + 3}}), kGripColour);
  canvas.Fill(Polygon({{s - 0.3, c}, {s - 3.6, c + 3}, {s - 3.6, c - 3}}), kGripColour);
  return canvas.Picture();
}

// A picture laid over the part of another one it will cover at (left, top), so that it shows no box.
TBitmap Over(const pictures::TPicture& p, const TBitmap& under, int left, int top) {
  return PaintPixels(p.Width, p.Height, [&](int x, int y) {
    const uint32_t bg = ColorToRGB(under.Pixel(left + x, top + y));  // 0x00BBGGRR
    const uint32_t px = p.Pixels[static_cast<size_t>(y) * p.Width + x];  // premultiplied 0xAARRGGBB
    const uint32_t inv = 255 - (px >> 24);
    auto channel = [&](int pictureShift, int backgroundShift) {
      const uint32_t v = ((px >> pictureShift) & 0xFF) + (((bg >> backgroundShift) & 0xFF) * inv + 127) / 255;
      return std::min<uint32_t>(v, 255) << pictureShift;
    };
    return channel(16, 0) | channel(8, 8) | channel(0, 16);
  });
}

}  // namespace

void PressButton(TGameButton& button) { CallEvent(button.OnClick, &button); }

TfrmDlg::TfrmDlg(TfrmChat& main) : Main(main) {
  SetBorderStyle(TBorderStyle::bsNone);
  SetPosition(TPosition::poScreenCenter);
  SetKeyPreview(true);
  SetColor(clBlack);
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);

  const TBitmap title = TitleBand(kClientWidth, kTitleHeight);
  Image1.SetAutoSize(true);
  Image1.SetPicture(title);
  Image2.SetAutoSize(true);
  Image2.SetPicture(BottomStrip(kClientWidth, kClientHeight - kStripTop));
  imgMove.SetAutoSize(true);
  imgMove.SetPicture(Over(MoveMark(), title, kGripLeft, kGripTop));

  lblSB.SetAutoSize(false);
  lblSB.SetBounds(0, 0, kClientWidth - 60, 14);
  lblSB.Font().SetName("Tahoma");
  lblSB.Font().SetSize(7);
  lblSB.Font().SetStyle(fsItalic);
  lblSB.Font().SetColor(clGray);
  lblSB.SetColor(Rgb(kStrip));

  panBack.SetColor(clBlack);
  panButtons.SetColor(clBlack);
  btnOk.SetCaption("OK");
  btnOk.SetEnabled(false);
  btnCancel.SetCaption("Закрыть");
  if (Main.HasLocalisation()) btnCancel.SetCaption(Main.GetText("btn_close"));
  btnCancel.OnClick = [this](TObject*) { btnCancelClick(); };

  OnClose = [this](TObject*, TCloseAction& action) { FormClose(action); };
  OnDeactivate = [this](TObject*) { FormDeactivate(); };
  OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); };

  ArrangeControls();
  CoolForm1.LoadMask(Main.ProgramDir() + "Mask2.msk");
}

TfrmDlg::~TfrmDlg() { DoDestroy(); }

void TfrmDlg::ArrangeControls() {
  Image1.SetLeft(0);
  Image1.SetTop(0);
  Image2.SetLeft(0);
  Image2.SetTop(kStripTop);
  imgMove.SetLeft(kGripLeft);
  imgMove.SetTop(kGripTop);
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
  btnCancel.SetHotTextColor(Main.gbtn.Color());

  panBack.SetBounds(0, Image1.Height(), kClientWidth, Image2.Top() - Image1.Height());

  panButtons.SetWidth(panBack.Width() - panBack.FrameLeft() - panBack.FrameRight());
  const int half = (panButtons.Width() - panButtons.FrameLeft() - panButtons.FrameRight()) / 2;
  btnOk.SetBounds(panButtons.FrameLeft(), panButtons.FrameTop(), half, btnOk.Height());
  btnCancel.SetBounds(btnOk.Left() + btnOk.Width(), btnOk.Top(), half, btnCancel.Height());
  panButtons.SetHeight(panButtons.FrameTop() + btnOk.Height() + panButtons.FrameBottom());
  panButtons.SetLeft(panBack.FrameLeft());
  panButtons.SetTop(panBack.Height() - panBack.FrameBottom() - panButtons.Height());
}

void TfrmDlg::CreateWndDone() {
  TForm::CreateWndDone();
  CoolForm1.Apply();
}

LRESULT TfrmDlg::WndProc(UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case CM_DLGTOFRONT:
      if (Visible() && !IsIconic(FHandle)) BringToFront();
      return 0;
    case WM_SETFOCUS:
      // The system gives the focus to the activated window itself; pass it on as a dialog does.
      if (TWinControl* c = FocusControl(); c && c->Visible() && c->Enabled()) {
        c->SetFocus();
        return 0;
      }
      break;
  }
  return TForm::WndProc(msg, w, l);
}

void TfrmDlg::btnCancelClick() { Close(); }

void TfrmDlg::FormClose(TCloseAction& Action) { Action = TCloseAction::caFree; }

void TfrmDlg::FormDeactivate() {
  // Not now: raising the window while the system is still switching the active one fights the switch.
  if (HandleAllocated()) PostMessageW(Handle(), CM_DLGTOFRONT, 0, 0);
}

void TfrmDlg::FormKeyDown(uint16_t& Key, TShiftState) {
  if (Key == VK_RETURN && btnOk.Visible() && btnOk.Enabled()) {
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
