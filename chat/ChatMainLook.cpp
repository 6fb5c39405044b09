// The main window's look as designed: bevelled steel frames and arrow buttons drawn by code. A skin
// replaces all of it when one is loaded.
#include <functional>

#include "chat/ChatMain.h"
#include "chat/ChatPictures.h"
#include "platform/PixelArt.h"

namespace {

struct TBevel {
  int Thickness;
  uint32_t Light, Face, Dark, Inner;  // outer highlight, metal, outer shadow, the line next to the content
};

// Brightness of the frame across its thickness: 0 at the outer edge, Thickness-1 next to the content.
uint32_t Across(const TBevel& b, int d, bool lit) {
  if (d == 0) return lit ? b.Light : b.Dark;
  if (d == b.Thickness - 1) return b.Inner;
  double t = static_cast<double>(d) / (b.Thickness - 1);
  return Blend(b.Face, lit ? Blend(b.Face, b.Light, 0.35) : Blend(b.Face, b.Dark, 0.35), 1 - t);
}

void Dress(TGamePanel2& p, const TBevel& b, TColor colour) {
  const int t = b.Thickness, run = 8;
  p.SetBitmapTop(PaintPixels(run, t, [&](int, int y) { return Across(b, y, true); }));
  p.SetBitmapBottom(PaintPixels(run, t, [&](int, int y) { return Across(b, t - 1 - y, false); }));
  p.SetBitmapLeft(PaintPixels(t, run, [&](int x, int) { return Across(b, x, true); }));
  p.SetBitmapRight(PaintPixels(t, run, [&](int x, int) { return Across(b, t - 1 - x, false); }));
  // Corners: the nearer edge decides; on the diagonal the lit edge wins at top-left.
  p.SetBitmapLeftTop(PaintPixels(t, t, [&](int x, int y) { return Across(b, std::min(x, y), true); }));
  p.SetBitmapRightBottom(
      PaintPixels(t, t, [&](int x, int y) { return Across(b, std::min(t - 1 - x, t - 1 - y), false); }));
  p.SetBitmapRightTop(PaintPixels(t, t, [&](int x, int y) {
    int dx = t - 1 - x;
    return y <= dx ? Across(b, y, true) : Across(b, dx, false);
  }));
  p.SetBitmapLeftBottom(PaintPixels(t, t, [&](int x, int y) {
    int dy = t - 1 - y;
    return x < dy ? Across(b, x, true) : Across(b, dy, false);
  }));
  p.SetColor(colour);
}

// Arrow picture for the picture buttons: a rounded plate with a triangle pointing up or down.
TBitmap Arrow(bool up, bool hot) {
  using namespace pictures;
  pictures::TCanvas c(20, 20);
  c.Fill(RoundRect(0.5, 0.5, 19.5, 19.5, 4),
         LinearGradient({0, 0}, hot ? 0xFF5A7FA8u : 0xFF3A4A5Cu, {0, 20}, hot ? 0xFF2C4A70u : 0xFF1E2630u));
  std::vector<pictures::TPoint> tri = up ? std::vector<pictures::TPoint>{{10, 5}, {15.5, 13}, {4.5, 13}}
                                         : std::vector<pictures::TPoint>{{4.5, 7}, {15.5, 7}, {10, 15}};
  c.Fill(Polygon(tri), hot ? 0xFFFFF2B0u : 0xFFC8D2DCu);
  return PictureOn(c.Picture(), clBlack);
}

}  // namespace

void TfrmChat::ApplyDesignLook() {
  const TBevel outer{8, 0x9FB3C8, 0x4A5868, 0x10161C, 0x0A0E12};
  const TBevel inner{5, 0x8096AC, 0x38444F, 0x0C1014, 0x05080A};
  Dress(GamePanel1, outer, Rgb(0x1A2128));
  GamePanel1.SetBitmapTile(PaintPixels(16, 16, [](int x, int y) {
    // Brushed metal: faint diagonal grain.
    return ((x + 2 * y) % 7 == 0) ? 0x1F2730u : 0x1A2128u;
  }));
  for (TGamePanel2* p : {&panChat, &panText, &panLogo, &panUsers}) Dress(*p, inner, clBlack);
  gp1.AssignBorders(panChat);
  gp2.AssignBorders(GamePanel1);

  btnPopList.SetBitmapInactive(Arrow(true, false));
  btnPopList.SetBitmapHot(Arrow(true, true));
  btnPopList.SetColor(clBlack);
  btnDropDown.SetBitmapInactive(Arrow(false, false));
  btnDropDown.SetBitmapHot(Arrow(false, true));
  btnDropDown.SetColor(Rgb(0x1A2128));
}
