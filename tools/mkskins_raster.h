// Drawing surface of the skin generator: 8-bit RGB with alpha, anti-aliased shapes from distance
// functions, and the few file images the skins need (BMP through the codec's DIB, ICO).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bmp.h"
#include "platform/Types.h"

namespace art {

struct TRgb {
  uint8_t R = 0, G = 0, B = 0;
};

TRgb Rgb(int r, int g, int b);
// a + (b - a) * t, t in 0..1.
TRgb Mix(TRgb a, TRgb b, double t);
// Brightness scaled by f (f > 1 lightens, clipped).
TRgb Scale(TRgb c, double f);
TRgb Grey(TRgb c);
// 0x00BBGGRR, as the program stores colours.
TColor ToColor(TRgb c);
// Relative luminance (sRGB), for legibility checks.
double Luminance(TRgb c);
double Contrast(TRgb a, TRgb b);

// Signed distance to a shape's edge in pixels, negative inside.
using TDistance = std::function<double(double x, double y)>;
TDistance RoundRect(double left, double top, double right, double bottom, double radius);
TDistance Disc(double cx, double cy, double radius);

class TRaster {
public:
  TRaster(int width, int height, TRgb fill = TRgb(), uint8_t alpha = 255);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TRgb Get(int x, int y) const;
  uint8_t Alpha(int x, int y) const;
  // Outside the raster these do nothing.
  void Set(int x, int y, TRgb c, uint8_t alpha = 255);
  // Paints c over the pixel with coverage a (0..1); on a transparent pixel the coverage becomes alpha.
  void Blend(int x, int y, TRgb c, double a);
  void Fill(int x, int y, int w, int h, TRgb c);
  void FillAll(std::function<TRgb(int x, int y)> colour);
  // Anti-aliased fill of a shape: coverage from the distance at the pixel centre.
  void FillShape(const TDistance& shape, TRgb c, double opacity = 1.0);
  void FillShape(const TDistance& shape, const std::function<TRgb(int x, int y)>& colour, double opacity = 1.0);
  // Anti-aliased outline band of the given width centred on the shape's edge.
  void StrokeShape(const TDistance& shape, double width, TRgb c, double opacity = 1.0);
  // Fill of any region given by a point test, anti-aliased by 4 x 4 samples per pixel.
  void FillRegion(const std::function<bool(double x, double y)>& inside, TRgb c, double opacity = 1.0);
  void Draw(const TRaster& other, int x, int y);
  TRaster Crop(int x, int y, int w, int h) const;

  bmp::TDib ToDib24() const;
  // 1-bit picture: white where `on` holds for the pixel's colour, black elsewhere.
  bmp::TDib ToDib1(std::function<bool(TRgb)> on) const;
  // One 32-bit image with its alpha and a derived AND mask.
  std::vector<uint8_t> ToIco() const;

private:
  int FWidth, FHeight;
  std::vector<TRgb> FPixels;
  std::vector<uint8_t> FAlpha;
};

// Lays out text in a small built-in block font (capitals and a few signs): each glyph cell is
// `cellW` x `cellH` pixels. Calls plot for every lit cell's rectangle.
int BlockTextWidth(const std::string& text, int cellW, int gap);
void BlockText(const std::string& text, int x, int y, int cellW, int cellH, int gap,
               const std::function<void(int x, int y, int w, int h)>& plot);

// Tileable smooth noise in 0..1 with the given period in pixels (the period divides the tile size).
class TNoise {
public:
  TNoise(unsigned seed, int period, int cells);
  double At(double x, double y) const;

private:
  int FPeriod, FCells;
  std::vector<double> FLattice;
};

}  // namespace art
