#include "windows/DlgArt.h"

#include <algorithm>

#include "chat/ChatPictures.h"
#include "platform/PixelArt.h"

namespace dlgart {
namespace {

// The dark steel of the program's own look.
constexpr uint32_t kEdgeLight = 0x7D8FA3, kEdgeDark = 0x0A0E12, kTitleTop = 0x3C4856, kTitleBottom = 0x1A2128;
constexpr uint32_t kGripColour = 0xFFC8D2DC;
constexpr int kGripLeft = kHandleLeft, kGripTop = kHandleTop, kGripSize = kHandleSize;

}  // namespace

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

namespace {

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

TBitmap DragHandleOver(const TBitmap& title) { return Over(MoveMark(), title, kGripLeft, kGripTop); }

}  // namespace dlgart
