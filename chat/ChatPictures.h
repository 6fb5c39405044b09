#pragma once
// The program's own small pictures and its two cursors, drawn by code on a 32-bit buffer.
// Pure C++: the build-time cursor tool compiles this natively, so no Win32 headers here.

#include <cstdint>
#include <functional>
#include <vector>

namespace pictures {

// Height rows top-down, each pixel 0xAARRGGBB with premultiplied alpha (ready for AlphaBlend).
struct TPicture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
};

// The six colours a user may pick for the name, as 0x00RRGGBB.
constexpr uint32_t NameColours[6] = {0x00FFFF, 0xFFFFFF, 0xFF00FF, 0xFFFF00, 0x00FF00, 0xFF0000};

TPicture Portrait(int n);         // n = 0..5, 40 x 40, opaque
TPicture ColourSample(int n);     // n = 0..5, 40 x 40, a tile in NameColours[n]
TPicture IgnoredOverlay();        // 40 x 40, drawn over a portrait of an ignored person
TPicture UnknownPortrait();       // 40 x 40, opaque placeholder
TPicture AddInfoMark(int n);      // n = 0..11, 8 x 8: 0..7 status of another user, 8..11 client version
TPicture MenuPicture(int n);      // n = 0..8, 16 x 16
TPicture BeepSign();              // 32 x 32

constexpr int PortraitCount = 6, AddInfoMarkCount = 12, MenuPictureCount = 9;

// Complete .cur files (32 x 32, monochrome).
std::vector<uint8_t> JumpCursorFile();  // a hand pointing up, hot spot at the fingertip (6, 0)
std::vector<uint8_t> IcqCursorFile();   // an arrow with a daisy, hot spot at the arrow's tip (0, 0)

// ---- The rasteriser the pictures are drawn with ----

struct TPoint {
  double X = 0, Y = 0;
};

// A region of the plane in pixel units (pixel (i, j) covers [i, i+1) x [j, j+1)): a containment test
// plus a bounding box that limits the pixels visited.
struct TShape {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::function<bool(double x, double y)> Contains;
};

TShape Ellipse(double cx, double cy, double rx, double ry);
TShape Circle(double cx, double cy, double r);
TShape RoundRect(double left, double top, double right, double bottom, double radius);
TShape Polygon(std::vector<TPoint> points);                           // nonzero winding
TShape ThickLine(TPoint a, TPoint b, double width);                    // round caps
TShape Polyline(std::vector<TPoint> points, double width, bool closed);  // round joins and caps
// A band of the given width along a circle, between two angles in degrees measured clockwise on
// screen from the positive x axis; from > to is allowed and wraps.
TShape Arc(double cx, double cy, double r, double width, double fromDeg, double toDeg);
TShape Union(TShape a, TShape b);
TShape Intersect(TShape a, TShape b);
TShape Subtract(TShape a, TShape b);

// A colour (straight alpha 0xAARRGGBB) at a point.
using TPaint = std::function<uint32_t(double x, double y)>;
TPaint LinearGradient(TPoint p0, uint32_t c0, TPoint p1, uint32_t c1);
// Stops are positions 0..1 along p0 -> p1, in increasing order; clamped beyond the ends.
TPaint LinearGradient(TPoint p0, TPoint p1, std::vector<std::pair<double, uint32_t>> stops);
TPaint RadialGradient(TPoint centre, double radius, uint32_t inner, uint32_t outer);

// Straight alpha helpers: Mix(a, b, 0) = a, Mix(a, b, 1) = b.
uint32_t Mix(uint32_t a, uint32_t b, double t);
uint32_t WithAlpha(uint32_t rgb, int alpha);

// Coverage-based anti-aliasing: every pixel is sampled on a Samples x Samples grid and the paint is
// composited ("over") with the covered fraction.
class TCanvas {
public:
  static constexpr int Samples = 8;
  static constexpr int MaxSide = 1024;

  TCanvas(int width, int height);  // throws std::invalid_argument outside 1..MaxSide

  int Width() const { return Width_; }
  int Height() const { return Height_; }

  void Fill(const TShape& shape, uint32_t argb);
  void Fill(const TShape& shape, const TPaint& paint);
  // Later fills only touch the part of the plane inside the clip.
  void SetClip(TShape clip);
  void ClearClip();

  TPicture Picture() const;

private:
  int Width_, Height_;
  std::vector<float> Buf_;  // premultiplied r, g, b, a per pixel, 0..1
  TShape Clip_;
  bool HasClip_ = false;
};

}  // namespace pictures
