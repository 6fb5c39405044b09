/*
 * Paints pictures in memory and encodes them as DIBs or as an icon file. TRaster keeps colour and
 * alpha in two arrays of equal size, row by row from the top. The shape fills turn a distance
 * function or a point test into a coverage per pixel and pass it to Blend, which does the
 * compositing and the clipping at the borders. The encoders read the pixels back and write the
 * rows bottom-up, as these formats expect. Block text and noise don't touch a raster: they hand
 * rectangles and values to the caller.
 */
#include "tools/mkskins_raster.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

namespace art {

namespace {

// Clamping comes before the conversion, so results out of range saturate instead of wrapping: 260
// gives 255, -3 gives 0 and 127.5 rounds to 128.
uint8_t Clip(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Undoes the sRGB curve, giving linear light in 0..1. Very dark values lie on its straight part:
// 10 / 255 is still below the threshold, 11 / 255 is above it.
double Linear(uint8_t v) {
  const double s = v / 255.0;
  return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// Low byte first, as the icon format needs: 0x0120 becomes 20 01. Bits above the low 16 are
// dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// Glyphs of the block font, rows top-down, '#' lit. Widths vary so that narrow letters stay narrow.
const std::map<char, std::vector<std::string>>& Glyphs() {
  // Built on the first call and kept for the whole run, so the references that Glyph returns stay
  // valid. The rows of a glyph must be equally long, because the layout measures the first row
  // alone.
  static const std::map<char, std::vector<std::string>> glyphs = {
      {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
      {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
      {'L', {"#...", "#...", "#...", "#...", "#...", "#...", "####"}},
      {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'?', {".###.", "#...#", "....#", "..##.", "..#..", ".....", "..#.."}},
      {'!', {"#", "#", "#", "#", "#", ".", "#"}},
      {' ', {"..", "..", "..", "..", "..", "..", ".."}},
  };
  return glyphs;
}

// A character without a glyph, such as a small letter, throws instead of being skipped.
const std::vector<std::string>& Glyph(char c) {
  const auto it = Glyphs().find(c);
  if (it == Glyphs().end()) throw std::invalid_argument(std::string("no block glyph for '") + c + "'");
  return it->second;
}

}  // namespace

TRgb Rgb(int r, int g, int b) { return TRgb{Clip(r), Clip(g), Clip(b)}; }

// The bytes are promoted to int before subtracting, so a falling channel works: 200 to 100 at t =
// 0.25 gives 175.
TRgb Mix(TRgb a, TRgb b, double t) {
  return TRgb{Clip(a.R + (b.R - a.R) * t), Clip(a.G + (b.G - a.G) * t), Clip(a.B + (b.B - a.B) * t)};
}

TRgb Scale(TRgb c, double f) { return TRgb{Clip(c.R * f), Clip(c.G * f), Clip(c.B * f)}; }

TRgb Grey(TRgb c) {
  const uint8_t v = Clip(0.3 * c.R + 0.59 * c.G + 0.11 * c.B);
  return TRgb{v, v, v};
}

TColor ToColor(TRgb c) { return TColor{c.R} | TColor{c.G} << 8 | TColor{c.B} << 16; }

double Luminance(TRgb c) { return 0.2126 * Linear(c.R) + 0.7152 * Linear(c.G) + 0.0722 * Linear(c.B); }

// The order of the arguments doesn't matter. The result runs from 1 for equal luminance to 1.05 /
// 0.05 = 21 for black on white, and the added 0.05 keeps the divisor above zero.
double Contrast(TRgb a, TRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TDistance RoundRect(double left, double top, double right, double bottom, double radius) {
  return [=](double x, double y) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    // Half the size of the inner rectangle that is left when the radius is taken off each side;
    // the rounded shape is everything within `radius` of it.
    const double hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    const double dx = std::abs(x - cx) - hx, dy = std::abs(y - cy) - hy;
    const double outside = std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
    // For a 20 x 10 shape at the origin with radius 3, hx is 7 and hy is 2. The edge point (20, 5)
    // gives 3 + 0 - 3 = 0, and the centre gives 0 - 2 - 3 = -5.
    return outside + std::min(std::max(dx, dy), 0.0) - radius;
  };
}

TDistance Disc(double cx, double cy, double radius) {
  return [=](double x, double y) { return std::hypot(x - cx, y - cy) - radius; };
}

// ---------------------------------------------------------------------------------------------------------
// TRaster

TRaster::TRaster(int width, int height, TRgb fill, uint8_t alpha)
    : FWidth(width), FHeight(height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("empty raster");
  // The cast makes the product size_t, so a large raster doesn't overflow int.
  FPixels.assign(static_cast<size_t>(width) * height, fill);
  FAlpha.assign(static_cast<size_t>(width) * height, alpha);
}

// Reading outside is an error, unlike drawing outside, which is ignored so that shapes may overlap
// the border.
TRgb TRaster::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) throw std::out_of_range("pixel outside the raster");
  return FPixels[static_cast<size_t>(y) * FWidth + x];
}

uint8_t TRaster::Alpha(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) throw std::out_of_range("pixel outside the raster");
  return FAlpha[static_cast<size_t>(y) * FWidth + x];
}

void TRaster::Set(int x, int y, TRgb c, uint8_t alpha) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  FPixels[static_cast<size_t>(y) * FWidth + x] = c;
  FAlpha[static_cast<size_t>(y) * FWidth + x] = alpha;
}

// Composites c over the stored pixel. On an opaque pixel the colour moves by a and alpha stays
// 255. On a fully transparent one, a = 0.5 gives the pure colour c with alpha 128, untouched by
// the colour hidden there.
void TRaster::Blend(int x, int y, TRgb c, double a) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight || a <= 0) return;
  a = std::min(a, 1.0);
  const size_t i = static_cast<size_t>(y) * FWidth + x;
  const double below = FAlpha[i] / 255.0;
  const double out = a + below * (1 - a);
  // Colour weighted by how much each layer covers, so edges over transparency keep their colour.
  const double t = out > 0 ? a / out : 1;
  FPixels[i] = Mix(FPixels[i], c, t);
  FAlpha[i] = Clip(out * 255);
}

// Replaces the pixels and makes them opaque, because Set is called with its default alpha. A width
// or height of zero or less paints nothing.
void TRaster::Fill(int x, int y, int w, int h, TRgb c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Set(i, j, c);
}

// The present alpha is passed back to Set, so recolouring leaves the transparency as it was.
void TRaster::FillAll(std::function<TRgb(int x, int y)> colour) {
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) Set(x, y, colour(x, y), Alpha(x, y));
}

void TRaster::FillShape(const TDistance& shape, TRgb c, double opacity) {
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) {
      // An edge that runs through the pixel centre gives 0.5, a centre 0.2 inside gives 0.7, and
      // from half a pixel inside the coverage is full.
      const double coverage = std::clamp(0.5 - shape(x + 0.5, y + 0.5), 0.0, 1.0);
      Blend(x, y, c, coverage * opacity);
    }
}

void TRaster::FillShape(const TDistance& shape, const std::function<TRgb(int x, int y)>& colour,
                        double opacity) {
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) {
      const double coverage = std::clamp(0.5 - shape(x + 0.5, y + 0.5), 0.0, 1.0);
      // The colour function is called just for pixels the shape touches, so it needn't handle
      // those outside.
      if (coverage > 0) Blend(x, y, colour(x, y), coverage * opacity);
    }
}

void TRaster::FillRegion(const std::function<bool(double x, double y)>& inside, TRgb c, double opacity) {
  constexpr int kSamples = 4;
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) {
      int hits = 0;
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i)
          hits += inside(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples);
      // The samples lie at 0.125, 0.375, 0.625 and 0.875 in both directions; 4 hits of 16 give a
      // coverage of 0.25. Multiplying by opacity first keeps the division in floating point.
      Blend(x, y, c, opacity * hits / (kSamples * kSamples));
    }
}

void TRaster::StrokeShape(const TDistance& shape, double width, TRgb c, double opacity) {
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) {
      const double d = std::abs(shape(x + 0.5, y + 0.5));
      // With a width of 2 the coverage is full up to 0.5 from the edge and fades to nothing at
      // 1.5.
      const double coverage = std::clamp(width / 2 + 0.5 - d, 0.0, 1.0);
      Blend(x, y, c, coverage * opacity);
    }
}

void TRaster::Draw(const TRaster& other, int x, int y) {
  for (int j = 0; j < other.FHeight; ++j)
    for (int i = 0; i < other.FWidth; ++i) Blend(x + i, y + j, other.Get(i, j), other.Alpha(i, j) / 255.0);
}

// The source rectangle must lie inside the raster, as Get throws otherwise; an empty size is
// refused by the constructor.
TRaster TRaster::Crop(int x, int y, int w, int h) const {
  TRaster out(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.Set(i, j, Get(x + i, y + j), Alpha(x + i, y + j));
  return out;
}

bmp::TDib TRaster::ToDib24() const {
  bmp::TDib dib = bmp::MakeDib(FWidth, FHeight, 24);
  const size_t stride = dib.Stride();
  for (int y = 0; y < FHeight; ++y) {
    // DIB rows are stored from the bottom up, so the top row goes last. The stride includes the
    // padding of the row. Alpha is dropped.
    uint8_t* row = dib.Bits.data() + static_cast<size_t>(FHeight - 1 - y) * stride;
    for (int x = 0; x < FWidth; ++x) {
      const TRgb c = Get(x, y);
      row[3 * x] = c.B;
      row[3 * x + 1] = c.G;
      row[3 * x + 2] = c.R;
    }
  }
  return dib;
}

bmp::TDib TRaster::ToDib1(std::function<bool(TRgb)> on) const {
  bmp::TDib dib = bmp::MakeDib(FWidth, FHeight, 1);  // palette: black, white
  const size_t stride = dib.Stride();
  for (int y = 0; y < FHeight; ++y) {
    uint8_t* row = dib.Bits.data() + static_cast<size_t>(FHeight - 1 - y) * stride;
    // The leftmost pixel is the highest bit: pixel 9 sets 0x40 in byte 1. Bits are only ever
    // switched on, so the DIB has to start out all zero.
    for (int x = 0; x < FWidth; ++x)
      if (on(Get(x, y))) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  return dib;
}

std::vector<uint8_t> TRaster::ToIco() const {
  // The directory entry has one byte for each dimension, with 0 standing for 256, so a larger size
  // can't be stored.
  if (FWidth > 256 || FHeight > 256) throw std::invalid_argument("icon larger than 256 pixels");
  // Mask rows are padded to a multiple of 4 bytes: a width of 16 takes 4 bytes, 48 takes 8. A 16 x
  // 16 icon then has 40 + 1024 + 64 = 1128 image bytes.
  const uint32_t maskStride = (static_cast<uint32_t>(FWidth) + 31) / 32 * 4;
  const uint32_t imageBytes = 40 + 4u * FWidth * FHeight + maskStride * FHeight;
  std::vector<uint8_t> out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // icon
  Put16(out, 1);  // one image
  out.push_back(static_cast<uint8_t>(FWidth & 0xFF));  // 256 is stored as 0
  out.push_back(static_cast<uint8_t>(FHeight & 0xFF));
  out.push_back(0);  // no palette
  out.push_back(0);
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits
  Put32(out, imageBytes);
  // The image starts right after the file header and the single entry, at byte 22.
  Put32(out, 6 + 16);
  // BITMAPINFOHEADER: the height counts the colour and the mask halves.
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(FWidth));
  Put32(out, static_cast<uint32_t>(FHeight * 2));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // BI_RGB
  Put32(out, 4u * FWidth * FHeight + maskStride * FHeight);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = FHeight - 1; y >= 0; --y)
    for (int x = 0; x < FWidth; ++x) {
      const TRgb c = Get(x, y);
      out.push_back(c.B);
      out.push_back(c.G);
      out.push_back(c.R);
      out.push_back(Alpha(x, y));
    }
  // AND mask for systems that ignore alpha: set bits are transparent.
  for (int y = FHeight - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < FWidth; ++x)
      if (Alpha(x, y) < 128) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Block text

int BlockTextWidth(const std::string& text, int cellW, int gap) {
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    width += static_cast<int>(Glyph(text[i])[0].size()) * cellW;
    if (i + 1 < text.size()) width += gap;
  }
  return width;
}

void BlockText(const std::string& text, int x, int y, int cellW, int cellH, int gap,
               const std::function<void(int x, int y, int w, int h)>& plot) {
  for (char c : text) {
    const std::vector<std::string>& rows = Glyph(c);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t col = 0; col < rows[r].size(); ++col)
        if (rows[r][col] == '#')
          plot(x + static_cast<int>(col) * cellW, y + static_cast<int>(r) * cellH, cellW, cellH);
    // Advances past the glyph and the gap with the same measure as BlockTextWidth, so the two must
    // change together.
    x += static_cast<int>(rows[0].size()) * cellW + gap;
  }
}

// ---------------------------------------------------------------------------------------------------------
// TNoise

TNoise::TNoise(unsigned seed, int period, int cells) : FPeriod(period), FCells(cells) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  FLattice.resize(static_cast<size_t>(cells) * cells);
  for (double& v : FLattice) v = value(random);
}

double TNoise::At(double x, double y) const {
  // Lattice coordinates wrap every `cells`, which spans one period: the noise tiles.
  const double fx = x * FCells / FPeriod, fy = y * FCells / FPeriod;
  // Rounds down for negative coordinates too: -0.3 gives cell -1 and a fraction of 0.7, so
  // fractions stay within 0..1.
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const double tx = fx - x0, ty = fy - y0;
  auto at = [&](int i, int j) {
    // The remainder keeps the sign of i in C++, so the count is added before the second one: with
    // 4 cells, -1 becomes 3.
    i = ((i % FCells) + FCells) % FCells;
    j = ((j % FCells) + FCells) % FCells;
    return FLattice[static_cast<size_t>(j) * FCells + i];
  };
  // Eases the fraction so that the slope is zero at both ends, which hides the lattice lines; 0.25
  // becomes about 0.16.
  auto smooth = [](double t) { return t * t * (3 - 2 * t); };
  const double sx = smooth(tx), sy = smooth(ty);
  const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

}  // namespace art
