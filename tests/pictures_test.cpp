/*
 * Checks a small software rasteriser, the chat pictures and two cursor files. The helpers at the
 * top take 32-bit ARGB pixels apart, measure how far two pictures differ, and parse cursor bytes
 * without calling the code that produced them. The tests start with coverage, blending, clipping
 * and gradients, go on to properties of whole picture sets, and end by loading the cursors into
 * Windows. No state is shared between tests: they build the pictures they need from plain
 * functions. The last test pastes the pictures onto one bitmap for viewing, and is skipped unless
 * an environment variable names a folder.
 */
#include "chat/ChatPictures.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pictures;

namespace {

// Pixels are 0xAARRGGBB: 0x80FF0000 gives alpha 128, red 255, green 0 and blue 0. The four readers
// return int so that callers can subtract and multiply without unsigned wrap-around.
int Alpha(uint32_t c) { return int(c >> 24); }
int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return int(c & 0xFF); }

// Row-major lookup. at() throws for an index past the buffer, but an x beyond the row is not
// caught: with Width 40, (40, 0) reads the pixel at (0, 1). Callers keep x below Width themselves.
uint32_t At(const TPicture& p, int x, int y) { return p.Pixels.at(size_t(y) * size_t(p.Width) + size_t(x)); }

// Mean absolute difference over all four channels, 0..255.
double MeanDifference(const TPicture& a, const TPicture& b) {
  // Differing sizes fail the test but do not stop it, because the fatal ASSERT macros cannot be
  // used in a function that returns a value. The loop below therefore stops at the shorter buffer.
  EXPECT_EQ(a.Pixels.size(), b.Pixels.size());
  double sum = 0;
  for (size_t i = 0; i < a.Pixels.size() && i < b.Pixels.size(); ++i)
    for (int shift : {0, 8, 16, 24})
      sum += std::abs(int((a.Pixels[i] >> shift) & 0xFF) - int((b.Pixels[i] >> shift) & 0xFF));
  // Two empty pictures give 0 instead of 0/0. Alpha counts as much as a colour: opaque black
  // against opaque white differs by 255 in three channels of four, so the result is 191.25 and not
  // 255.
  return sum / (4.0 * double(std::max<size_t>(1, a.Pixels.size())));
}

size_t CountIf(const TPicture& p, const std::function<bool(uint32_t)>& pred) {
  return size_t(std::count_if(p.Pixels.begin(), p.Pixels.end(), pred));
}

// Width and Height are the size the picture is expected to have, kept apart from the size it
// reports. The list below fills this aggregate by position, so the order of the fields matters.
struct TNamedPicture {
  std::string Name;
  TPicture Picture;
  int Width, Height;
};

// The names are more than labels: EveryPictureWithARoleShowsSomething skips two pictures by
// comparing these exact strings, so a changed wording here has to be carried over there.
std::vector<TNamedPicture> AllPictures() {
  std::vector<TNamedPicture> all;
  for (int i = 0; i < PortraitCount; ++i) all.push_back({"Portrait " + std::to_string(i), Portrait(i), 40, 40});
  for (int i = 0; i < 6; ++i) all.push_back({"ColourSample " + std::to_string(i), ColourSample(i), 40, 40});
  all.push_back({"IgnoredOverlay", IgnoredOverlay(), 40, 40});
  all.push_back({"UnknownPortrait", UnknownPortrait(), 40, 40});
  for (int i = 0; i < AddInfoMarkCount; ++i)
    all.push_back({"AddInfoMark " + std::to_string(i), AddInfoMark(i), 8, 8});
  for (int i = 0; i < MenuPictureCount; ++i)
    all.push_back({"MenuPicture " + std::to_string(i), MenuPicture(i), 16, 16});
  all.push_back({"BeepSign", BeepSign(), 32, 32});
  return all;
}

// Pairs of pictures whose mean difference is at most `limit`, for a readable failure message.
std::string TooSimilar(const std::vector<TPicture>& pics, const std::vector<int>& ids, double limit) {
  // Each unordered pair is compared once, so four pictures give six comparisons. ids runs parallel
  // to pics and must be at least as long. Callers compare the result with an empty string, which
  // makes a failure print the offending pairs and their distances.
  std::string out;
  for (size_t i = 0; i < pics.size(); ++i)
    for (size_t j = i + 1; j < pics.size(); ++j) {
      const double d = MeanDifference(pics[i], pics[j]);
      if (d <= limit)
        out += " (" + std::to_string(ids[i]) + "," + std::to_string(ids[j]) + ": " + std::to_string(d) + ")";
    }
  return out;
}

// ---- .cur parsing, independent of the writer ----

unsigned U16(const std::vector<uint8_t>& b, size_t at) { return unsigned(b.at(at)) | unsigned(b.at(at + 1)) << 8; }
// Little-endian, low half first: the bytes 30 01 00 00 (hex) give 0x130, which is 304. Reads past
// the end throw from at(), so a short file ends the test instead of yielding garbage.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | uint32_t(U16(b, at + 2)) << 16; }

// The enumerators also serve as indexes into a four-element count array in the outline test, so
// their values must stay 0 to 3.
enum class TCurPixel { Transparent, Black, White, Inverted };

// The defaults mark an image that was not parsed: hot spot -1 and empty rows. Pixel() on such an
// image throws from at(), so tests that look at pixels first assert that the rows hold 128 bytes.
struct TCursorImage {
  int HotX = -1, HotY = -1;
  size_t ImageOffset = 0, ImageSize = 0;
  std::vector<uint8_t> AndRows, XorRows;  // 32 rows of 4 bytes each, top-down
  TCurPixel Pixel(int x, int y) const {
    // The leftmost pixel is the top bit of its byte. For x = 10, y = 3 the byte is 3 * 4 + 1 = 13
    // and the bit is 0x80 >> 2 = 0x20.
    const uint8_t bit = uint8_t(0x80 >> (x % 8));
    const bool a = AndRows.at(size_t(y) * 4 + size_t(x / 8)) & bit;
    const bool x_ = XorRows.at(size_t(y) * 4 + size_t(x / 8)) & bit;
    // Windows ANDs the screen with the first mask and then XORs the second. AND 1 keeps the
    // screen, which XOR 1 then inverts; AND 0 clears it to black, which XOR 1 turns white.
    return a ? (x_ ? TCurPixel::Inverted : TCurPixel::Transparent) : (x_ ? TCurPixel::White : TCurPixel::Black);
  }
};

// Checks every header field of a one-image 32 x 32 monochrome cursor file and returns its masks.
TCursorImage ParseCursor(const std::vector<uint8_t>& f) {
  // Wrong fields are recorded and parsing goes on, so one run shows all the mismatches. Only a
  // file too short for the layout returns early, with the image still in its unparsed state.
  TCursorImage c;
  // 22 bytes are the 6-byte directory and one 16-byte entry, 40 the bitmap header, 8 two palette
  // entries, and 256 two masks of 32 rows by 4 bytes: 326 in all.
  EXPECT_GE(f.size(), 22u + 40u + 8u + 256u);
  if (f.size() < 22 + 40 + 8 + 256) return c;
  EXPECT_EQ(U16(f, 0), 0u) << "reserved";
  EXPECT_EQ(U16(f, 2), 2u) << "type must be cursor";
  EXPECT_EQ(U16(f, 4), 1u) << "image count";
  EXPECT_EQ(f[6], 32) << "width";
  EXPECT_EQ(f[7], 32) << "height";
  // In a cursor's directory entry the two words at offsets 10 and 12 hold the hot spot, where an
  // icon's entry has planes and bit count.
  c.HotX = int(U16(f, 10));
  c.HotY = int(U16(f, 12));
  c.ImageSize = U32(f, 14);
  c.ImageOffset = U32(f, 18);
  EXPECT_EQ(c.ImageOffset, 22u);
  EXPECT_EQ(c.ImageOffset + c.ImageSize, f.size()) << "bytes in resource must reach the file's end";
  // The offset is taken from the file even if the check above failed, so that the later fields are
  // read where the file says they are. An offset far out ends in an exception from at().
  const size_t h = c.ImageOffset;
  EXPECT_EQ(U32(f, h + 0), 40u) << "biSize";
  EXPECT_EQ(U32(f, h + 4), 32u) << "biWidth";
  EXPECT_EQ(U32(f, h + 8), 64u) << "biHeight counts XOR and AND masks";
  EXPECT_EQ(U16(f, h + 12), 1u) << "biPlanes";
  EXPECT_EQ(U16(f, h + 14), 1u) << "biBitCount";
  EXPECT_EQ(U32(f, h + 16), 0u) << "biCompression";
  // The mask drops the fourth byte of the palette entry, which is reserved and carries no colour.
  EXPECT_EQ(U32(f, h + 40) & 0xFFFFFF, 0x000000u) << "palette entry 0 is black";
  EXPECT_EQ(U32(f, h + 44) & 0xFFFFFF, 0xFFFFFFu) << "palette entry 1 is white";
  EXPECT_EQ(c.ImageSize, 40u + 8u + 2u * 128u);
  // The XOR mask comes first, straight after header and palette (40 + 8 = 48), and the AND mask
  // follows 128 bytes later. Swapping them would turn transparent pixels white and white ones
  // transparent.
  const size_t xorAt = h + 48, andAt = xorAt + 128;
  if (andAt + 128 > f.size()) return c;
  for (int y = 0; y < 32; ++y) {  // stored bottom-up
    // Picture row 0 is the last one stored: y = 0 reads at 31 * 4 = 124, y = 31 reads at 0.
    // Pixel() and the comparison with the system's bitmap both count on the top-down order made
    // here.
    const size_t row = size_t(31 - y) * 4;
    c.XorRows.insert(c.XorRows.end(), f.begin() + long(xorAt + row), f.begin() + long(xorAt + row + 4));
    c.AndRows.insert(c.AndRows.end(), f.begin() + long(andAt + row), f.begin() + long(andAt + row + 4));
  }
  return c;
}

struct TCursorCase {
  const char* Name;
  // A function rather than ready bytes, so each test asks for its own copy of the file while the
  // table itself stays plain data.
  std::vector<uint8_t> (*File)();
  int HotX, HotY;
};

const TCursorCase CursorCases[] = {
    {"VL_JUMP_CURSOR", JumpCursorFile, 6, 0},
    {"ICQ_CURSOR", IcqCursorFile, 0, 0},
};

// ---- contact sheet ----

struct TSheet {
  int Width, Height;
  // Opaque pixels as 0x00RRGGBB, top row first. The top byte is unused, because the background is
  // solid and Put() blends everything down onto it.
  std::vector<uint32_t> Rgb;
  TSheet(int w, int h, uint32_t bg) : Width(w), Height(h), Rgb(size_t(w) * size_t(h), bg) {}
  void Put(const TPicture& p, int ox, int oy, int zoom) {
    for (int y = 0; y < p.Height * zoom; ++y)
      for (int x = 0; x < p.Width * zoom; ++x) {
        // Pixels beyond the right or bottom edge are dropped, so a picture may hang over there.
        // Nothing guards the left and top, so ox and oy must not be negative.
        if (ox + x >= Width || oy + y >= Height) continue;
        const uint32_t s = At(p, x / zoom, y / zoom);
        uint32_t& d = Rgb[size_t(oy + y) * size_t(Width) + size_t(ox + x)];
        // The source is premultiplied, so only the destination is scaled. Red 128 at alpha 128
        // over red 30 gives 128 + 30 * 127 / 255 = 142 with integer division. Multiplying the
        // source by its alpha as well would darken soft edges.
        const int keep = 255 - Alpha(s);
        d = uint32_t(std::min(255, Red(s) + Red(d) * keep / 255)) << 16 |
            uint32_t(std::min(255, Green(s) + Green(d) * keep / 255)) << 8 |
            uint32_t(std::min(255, Blue(s) + Blue(d) * keep / 255));
      }
  }
  bool Save(const std::string& path) const {
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes
    // 16, while a width of 4 takes exactly 12. Viewers derive the row length this way, so missing
    // padding would shear the image.
    const uint32_t rowBytes = (uint32_t(Width) * 3 + 3) & ~3u;
    std::vector<uint8_t> f;
    auto put16 = [&](unsigned v) { f.push_back(uint8_t(v)); f.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    f.push_back('B');
    f.push_back('M');
    // Total file size: the 14-byte file header and the 40-byte info header make 54, also written
    // below as the offset of the pixels, and the padded rows follow.
    put32(54 + rowBytes * uint32_t(Height));
    put32(0);
    put32(54);
    put32(40);
    put32(uint32_t(Width));
    // A positive height means that rows are stored bottom-up, which is why the loop below starts
    // at the last row. Turning only one of the two round would save the sheet upside down.
    put32(uint32_t(Height));
    put16(1);
    put16(24);
    // The remaining header fields: compression, image size, two resolutions and two colour counts.
    // Zero is valid for all of them in an uncompressed 24-bit bitmap.
    for (int i = 0; i < 6; ++i) put32(0);
    for (int y = Height - 1; y >= 0; --y) {
      for (int x = 0; x < Width; ++x) {
        const uint32_t c = Rgb[size_t(y) * size_t(Width) + size_t(x)];
        // Bytes go out in the order blue, green, red, as the format wants them; the low byte of
        // the pixel is blue.
        f.push_back(uint8_t(c));
        f.push_back(uint8_t(c >> 8));
        f.push_back(uint8_t(c >> 16));
      }
      for (uint32_t pad = uint32_t(Width) * 3; pad < rowBytes; ++pad) f.push_back(0);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    // False when the file could not be opened, for example because the folder does not exist, or
    // when the write left the stream in a failed state.
    return bool(out);
  }
};

// Turns the masks into a picture that TSheet can paste. Pixels are appended in row order, so y has
// to be the outer loop for At() to find them. Inverted pixels become magenta, which makes them
// stand out on the sheet; transparent ones let its background through.
TPicture CursorPicture(const TCursorImage& c) {
  TPicture p;
  p.Width = p.Height = 32;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      switch (c.Pixel(x, y)) {
        case TCurPixel::Transparent: p.Pixels.push_back(0); break;
        case TCurPixel::Black: p.Pixels.push_back(0xFF000000); break;
        case TCurPixel::White: p.Pixels.push_back(0xFFFFFFFF); break;
        case TCurPixel::Inverted: p.Pixels.push_back(0xFFFF00FF); break;
      }
    }
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The rasteriser

TEST(Canvas, RejectsSizesOutsideTheLimits) {
  // The first element spells out std::pair so that the list's type can be deduced; the rest may
  // then be bare braces. The last case has an area that does not fit an int, so it would also
  // catch a size check made on an overflowed product.
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-1, 5}, {TCanvas::MaxSide + 1, 1},
                      {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}})
    EXPECT_THROW((TCanvas{w, h}), std::invalid_argument) << w << " x " << h;
  EXPECT_NO_THROW((TCanvas{TCanvas::MaxSide, 1}));
}

TEST(Canvas, VerticalEdgeCoverageIsProportional) {
  // A rectangle ending part way into pixel column 2: full columns before, nothing after.
  for (double frac : {0.25, 0.5, 0.75}) {
    // For frac 0.25 the rectangle ends at x = 2.25, so pixel 2 is a quarter covered and its alpha
    // should be about 64. The tolerance of 2 leaves room for sampling and rounding.
    TCanvas c(4, 2);
    c.Fill(RoundRect(0, 0, 2 + frac, 2, 0), 0xFFFFFFFF);
    const TPicture p = c.Picture();
    EXPECT_EQ(Alpha(At(p, 1, 0)), 255) << frac;
    EXPECT_NEAR(Alpha(At(p, 2, 1)), frac * 255, 2) << frac;
    EXPECT_EQ(Alpha(At(p, 3, 0)), 0) << frac;
  }
}

TEST(Canvas, CircleCoverageAddsUpToItsArea) {
  // The centre is off the pixel grid, so the edge cuts pixels at many different fractions, and
  // even the largest circle fits the canvas, or part of its area would be missing. For r = 3.3 the
  // alphas should add up to 34.2, give or take 1.7.
  for (double r : {3.3, 7.5, 15.2}) {
    TCanvas c(40, 40);
    c.Fill(Circle(20.3, 19.6, r), 0xFF00FF00);
    const TPicture p = c.Picture();
    double area = 0;
    for (uint32_t px : p.Pixels) area += Alpha(px) / 255.0;
    const double expected = 3.14159265358979 * r * r;
    EXPECT_NEAR(area, expected, expected * 0.02 + 1) << "r = " << r;
    // Edge pixels are blended, not thresholded.
    EXPECT_GT(CountIf(p, [](uint32_t px) { return Alpha(px) > 20 && Alpha(px) < 235; }), size_t(4 * r))
        << "r = " << r;
  }
}

TEST(Canvas, SourceOverCompositingInPremultipliedAlpha) {
  TCanvas c(1, 1);
  c.Fill(RoundRect(0, 0, 1, 1, 0), 0xFF0000FF);
  c.Fill(RoundRect(0, 0, 1, 1, 0), 0x80FF0000);  // half-transparent red over blue
  const uint32_t px = c.Picture().Pixels[0];
  EXPECT_EQ(Alpha(px), 255);
  // Alpha 0x80 is 128 of 255: red contributes 255 * 128 / 255 = 128, and the blue underneath keeps
  // 255 * 127 / 255 = 127. The two parts add up to full opacity.
  EXPECT_NEAR(Red(px), 128, 1);
  EXPECT_EQ(Green(px), 0);
  EXPECT_NEAR(Blue(px), 127, 1);

  TCanvas t(1, 1);
  t.Fill(RoundRect(0, 0, 1, 1, 0), 0x80FFFFFF);  // on nothing the colour is stored premultiplied
  const uint32_t q = t.Picture().Pixels[0];
  EXPECT_NEAR(Alpha(q), 128, 1);
  EXPECT_NEAR(Red(q), 128, 1);
  EXPECT_LE(Red(q), Alpha(q));
}

TEST(Canvas, ClipLimitsLaterFillsUntilCleared) {
  TCanvas c(8, 4);
  c.SetClip(RoundRect(0, 0, 4, 4, 0));
  // The rectangle is larger than the canvas on all sides, so whatever stays empty was cut off by
  // the clip. Pixel 3 is the last column inside it and pixel 4 the first outside.
  c.Fill(RoundRect(-5, -5, 20, 20, 0), 0xFFFF0000);
  TPicture p = c.Picture();
  EXPECT_EQ(At(p, 3, 2), 0xFFFF0000u);
  EXPECT_EQ(At(p, 4, 2), 0u);
  c.ClearClip();
  c.Fill(RoundRect(-5, -5, 20, 20, 0), 0xFF00FF00);
  p = c.Picture();
  EXPECT_EQ(At(p, 7, 3), 0xFF00FF00u);
}

TEST(Canvas, PolygonsFillByNonzeroWinding) {
  // A pentagram drawn in one stroke: its middle winds twice and must be filled; even-odd would
  // leave a hole there.
  std::vector<TPoint> star;
  // Steps of 144 degrees join every second corner of a pentagon, which makes the stroke cross
  // itself. The start at -90 is the top, because y grows downwards.
  for (int i = 0; i < 5; ++i) {
    const double a = (-90 + i * 144) * 3.14159265358979 / 180;
    star.push_back({10 + 9 * std::cos(a), 10 + 9 * std::sin(a)});
  }
  TCanvas c(20, 20);
  c.Fill(Polygon(star), 0xFFFFFFFF);
  const TPicture p = c.Picture();
  EXPECT_EQ(Alpha(At(p, 10, 10)), 255);
  EXPECT_EQ(Alpha(At(p, 10, 5)), 255);  // the top point
  EXPECT_EQ(Alpha(At(p, 1, 18)), 0);    // between the lower points
}

TEST(Canvas, ArcsCoverTheirAngleRangeIncludingWrapAround) {
  // The range 300 to 60 has its start above its end and must run through 0, and 0 to 360 must be
  // the whole ring and not an empty arc. The points tested lie at the radius, 10; the centre must
  // stay outside, since an arc is a band and not a pie slice.
  struct {
    double From, To;
    bool Right, Down, Left, Up;  // points at 0, 90, 180 and 270 degrees (clockwise on screen)
  } cases[] = {
      {-30, 30, true, false, false, false}, {300, 60, true, false, false, false},
      {60, 120, false, true, false, false}, {0, 360, true, true, true, true},
      {150, 300, false, false, true, true},
  };
  for (const auto& k : cases) {
    const TShape arc = Arc(0, 0, 10, 2, k.From, k.To);
    const std::string label = std::to_string(k.From) + ".." + std::to_string(k.To);
    EXPECT_EQ(arc.Contains(10, 0), k.Right) << label;
    EXPECT_EQ(arc.Contains(0, 10), k.Down) << label;
    EXPECT_EQ(arc.Contains(-10, 0), k.Left) << label;
    EXPECT_EQ(arc.Contains(0, -10), k.Up) << label;
    EXPECT_FALSE(arc.Contains(0, 0)) << label;
  }
}

TEST(Canvas, ShapesOutsideOrUnboundedLeaveTheBufferAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = 1e300;
  TCanvas c(6, 6);
  c.Fill(Circle(-50, -50, 10), 0xFFFFFFFF);
  c.Fill(RoundRect(100, 100, 200, 200, 3), 0xFFFFFFFF);
  // The containment function says yes everywhere, so only the handling of the NaN box keeps the
  // canvas empty. Comparisons with NaN are false, which makes such a box slip past tests written
  // as simple "outside" checks.
  c.Fill(TShape{nan, nan, nan, nan, [](double, double) { return true; }}, 0xFFFFFFFF);
  c.Fill(Ellipse(3, 3, 0, 5), 0xFFFFFFFF);    // degenerate
  c.Fill(ThickLine({0, 0}, {5, 5}, -1), 0xFFFFFFFF);
  const TPicture p = c.Picture();
  EXPECT_EQ(CountIf(p, [](uint32_t px) { return px != 0; }), 0u);

  // A huge bounding box is clamped to the canvas rather than walked.
  c.Fill(TShape{-huge, -huge, huge, huge, [](double, double) { return true; }}, 0xFF102030);
  EXPECT_EQ(CountIf(c.Picture(), [](uint32_t px) { return px == 0xFF102030; }), 36u);
  // A default-made shape is refused with an exception, unlike the degenerate shapes above, which
  // draw nothing without complaint.
  EXPECT_THROW(c.Fill(TShape{}, 0xFFFFFFFF), std::invalid_argument);
}

TEST(Canvas, GradientStopsMustBeOrdered) {
  EXPECT_THROW(LinearGradient({0, 0}, {1, 0}, {}), std::invalid_argument);
  EXPECT_THROW(LinearGradient({0, 0}, {1, 0}, {{0.6, 0xFF000000}, {0.2, 0xFFFFFFFF}}), std::invalid_argument);
  // Positions before the first stop and after the last take the end colours. At x = 7.5 the
  // gradient is halfway from red at 0.5 to white at 1.0, so green and blue are 127.5, rounded up
  // to 0x80. The axis is horizontal, so y = 3 changes nothing.
  const TPaint g = LinearGradient({0, 0}, {10, 0}, {{0.0, 0xFF000000}, {0.5, 0xFFFF0000}, {1.0, 0xFFFFFFFF}});
  EXPECT_EQ(g(-5, 0), 0xFF000000u);
  EXPECT_EQ(g(5, 3), 0xFFFF0000u);
  EXPECT_EQ(g(7.5, 0), 0xFFFF8080u);
  EXPECT_EQ(g(99, 0), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// The pictures

TEST(Pictures, SizesOfEveryPicture) {
  const auto all = AllPictures();
  // Guards the list itself: a set dropped from AllPictures() would otherwise escape the tests that
  // loop over it without any failure.
  EXPECT_EQ(all.size(), size_t(PortraitCount + 6 + 2 + AddInfoMarkCount + MenuPictureCount + 1));
  for (const auto& p : all) {
    EXPECT_EQ(p.Picture.Width, p.Width) << p.Name;
    EXPECT_EQ(p.Picture.Height, p.Height) << p.Name;
    EXPECT_EQ(p.Picture.Pixels.size(), size_t(p.Width) * size_t(p.Height)) << p.Name;
  }
}

TEST(Pictures, IndexesOutsideTheSetThrow) {
  const std::pair<const char*, std::function<TPicture(int)>> sets[] = {
      {"Portrait", Portrait}, {"ColourSample", ColourSample}, {"AddInfoMark", AddInfoMark},
      {"MenuPicture", MenuPicture}};
  // Runs parallel to the table above. The count is the first index past the set, so it is the
  // value that shows an off-by-one in the range check.
  const int counts[] = {PortraitCount, 6, AddInfoMarkCount, MenuPictureCount};
  for (size_t i = 0; i < 4; ++i)
    for (int bad : {-1, counts[i], std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
      EXPECT_THROW(sets[i].second(bad), std::out_of_range) << sets[i].first << " " << bad;
}

TEST(Pictures, EveryPixelIsValidPremultiplied) {
  for (const auto& p : AllPictures()) {
    // Bad pixels are counted and reported once per picture, which keeps a broken picture from
    // printing hundreds of failures. In premultiplied form no colour can exceed its alpha;
    // blending code adds colours without scaling them and would overflow otherwise.
    size_t bad = 0;
    for (uint32_t px : p.Picture.Pixels)
      if (Red(px) > Alpha(px) || Green(px) > Alpha(px) || Blue(px) > Alpha(px)) ++bad;
    EXPECT_EQ(bad, 0u) << p.Name;
  }
}

TEST(Pictures, EveryPictureWithARoleShowsSomething) {
  for (const auto& p : AllPictures()) {
    // These two marks are blank, and a test further down requires it, so they cannot meet the
    // share of solid pixels asked for here.
    if (p.Name == "AddInfoMark 5" || p.Name == "AddInfoMark 7") continue;
    const size_t solid = CountIf(p.Picture, [](uint32_t px) { return Alpha(px) >= 200; });
    // An eighth of the area is 8 pixels for an 8 x 8 mark and 200 for a 40 x 40 picture.
    EXPECT_GE(solid, p.Picture.Pixels.size() / 8) << p.Name;
  }
}

TEST(Portraits, AreOpaqueAndClearlyDifferent) {
  std::vector<TPicture> pics;
  std::vector<int> ids;
  for (int i = 0; i < PortraitCount; ++i) {
    pics.push_back(Portrait(i));
    ids.push_back(i);
  }
  pics.push_back(UnknownPortrait());
  // The fallback portrait joins the comparison under the label -1, which cannot clash with a real
  // index in the failure text.
  ids.push_back(-1);
  for (size_t i = 0; i < pics.size(); ++i) {
    EXPECT_EQ(CountIf(pics[i], [](uint32_t px) { return Alpha(px) != 255; }), 0u) << "portrait " << ids[i];
    // A face, not a flat tile: the centre has detail.
    std::vector<uint32_t> centre;
    for (int y = 10; y < 30; ++y)
      for (int x = 12; x < 28; ++x) centre.push_back(At(pics[i], x, y));
    std::sort(centre.begin(), centre.end());
    // unique() removes only neighbouring duplicates, hence the sort before it. More than 40
    // different colours are wanted among the 16 x 20 = 320 pixels of the centre.
    EXPECT_GT(std::unique(centre.begin(), centre.end()) - centre.begin(), 40) << "portrait " << ids[i];
  }
  // All of these pictures are opaque, so alpha adds nothing to the mean over four channels. A
  // limit of 20 therefore asks for an average of more than 26 per colour channel.
  EXPECT_EQ(TooSimilar(pics, ids, 20), "");
}

TEST(Portraits, IgnoredOverlayIsMostlyTransparentButVisible) {
  const TPicture o = IgnoredOverlay();
  const size_t clear = CountIf(o, [](uint32_t px) { return Alpha(px) == 0; });
  const size_t strong = CountIf(o, [](uint32_t px) { return Alpha(px) >= 200; });
  EXPECT_GT(clear, o.Pixels.size() / 2);
  EXPECT_GT(strong, o.Pixels.size() / 10);
  // Over a portrait the mark changes it visibly and keeps it opaque.
  const TPicture face = Portrait(0);
  TPicture marked = face;
  for (size_t i = 0; i < face.Pixels.size(); ++i) {
    const uint32_t s = o.Pixels[i], d = face.Pixels[i];
    const int keep = 255 - Alpha(s);
    // No clamp is needed while the overlay is premultiplied: its colour is at most its alpha, and
    // the face adds at most 255 minus that alpha. The result's alpha is set outright, because the
    // face below is opaque.
    marked.Pixels[i] = 0xFF000000u | uint32_t(Red(s) + Red(d) * keep / 255) << 16 |
                       uint32_t(Green(s) + Green(d) * keep / 255) << 8 | uint32_t(Blue(s) + Blue(d) * keep / 255);
  }
  EXPECT_GT(MeanDifference(face, marked), 10);
}

TEST(ColourSamples, CentreIsTheNameColourAndTilesDiffer) {
  std::vector<TPicture> pics;
  std::vector<int> ids;
  for (int n = 0; n < 6; ++n) {
    const TPicture p = ColourSample(n);
    // A picture 40 pixels wide has its middle between pixels 19 and 20, so these four surround it.
    // They must match exactly, which also means no soft edge or highlight reaches the centre.
    for (auto [x, y] : {std::pair{19, 19}, {20, 20}, {19, 20}, {20, 19}})
      EXPECT_EQ(At(p, x, y), 0xFF000000u | NameColours[n]) << "sample " << n << " at " << x << "," << y;
    pics.push_back(p);
    ids.push_back(n);
  }
  EXPECT_EQ(TooSimilar(pics, ids, 30), "");
}

TEST(AddInfoMarks, StatusMarksWithRolesAreDistinctAndUnusedOnesEmpty) {
  std::vector<TPicture> pics;
  std::vector<int> ids;
  // 5 and 7 are left out because both are blank: their distance would be 0 and count as too
  // similar.
  for (int n : {0, 1, 2, 3, 4, 6}) {
    pics.push_back(AddInfoMark(n));
    ids.push_back(n);
  }
  EXPECT_EQ(TooSimilar(pics, ids, 15), "");
  for (int n : {5, 7})
    EXPECT_EQ(CountIf(AddInfoMark(n), [](uint32_t px) { return px != 0; }), 0u) << n;
}

TEST(AddInfoMarks, VersionBadgesAreDistinct) {
  std::vector<TPicture> pics;
  std::vector<int> ids;
  for (int n = 8; n < 12; ++n) {
    pics.push_back(AddInfoMark(n));
    ids.push_back(n);
  }
  EXPECT_EQ(TooSimilar(pics, ids, 15), "");
}

TEST(MenuPictures, AreDistinct) {
  std::vector<TPicture> pics;
  std::vector<int> ids;
  for (int n = 0; n < MenuPictureCount; ++n) {
    pics.push_back(MenuPicture(n));
    ids.push_back(n);
  }
  EXPECT_EQ(TooSimilar(pics, ids, 15), "");
}

TEST(BeepSign, StandsFreeOnTheLogBackground) {
  const TPicture b = BeepSign();
  // Clear corners let the log's own background show round the sign, where an opaque tile would
  // appear as a square.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
    EXPECT_EQ(Alpha(At(b, x, y)), 0) << x << "," << y;
  EXPECT_EQ(Alpha(At(b, 16, 16)), 255);  // the bell's body
}

// ---------------------------------------------------------------------------------------------
// Cursors

TEST(Cursors, FilesHaveCursorHeadersAndHotSpots) {
  for (const auto& k : CursorCases) {
    const TCursorImage c = ParseCursor(k.File());
    EXPECT_EQ(c.HotX, k.HotX) << k.Name;
    EXPECT_EQ(c.HotY, k.HotY) << k.Name;
  }
}

TEST(Cursors, BlackOutlineWhiteFillTransparentElsewhere) {
  for (const auto& k : CursorCases) {
    const TCursorImage c = ParseCursor(k.File());
    // Fatal on purpose: with empty rows the calls to Pixel() below would throw, and the real cause
    // would be harder to see.
    ASSERT_EQ(c.AndRows.size(), 128u) << k.Name;
    EXPECT_EQ(c.Pixel(k.HotX, k.HotY), TCurPixel::Black) << k.Name << ": the hot spot is on the outline";
    int counts[4] = {};
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const TCurPixel p = c.Pixel(x, y);
        ++counts[int(p)];
        if (p != TCurPixel::White) continue;
        // White never touches the transparent area or the border: the outline is closed.
        for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
          const int nx = x + dx, ny = y + dy;
          // The bounds come first so that Pixel() is not asked for coordinates such as -1. Leaving
          // the image counts as open, so a white pixel on the border fails just like one beside a
          // transparent pixel.
          const bool open = nx < 0 || ny < 0 || nx > 31 || ny > 31 || c.Pixel(nx, ny) == TCurPixel::Transparent;
          EXPECT_FALSE(open) << k.Name << ": white at " << x << "," << y << " is not enclosed";
        }
      }
    EXPECT_EQ(counts[int(TCurPixel::Inverted)], 0) << k.Name;
    EXPECT_GT(counts[int(TCurPixel::White)], 60) << k.Name;
    EXPECT_GT(counts[int(TCurPixel::Black)], 40) << k.Name;
    EXPECT_GT(counts[int(TCurPixel::Transparent)], 32 * 32 / 2) << k.Name;
  }
}

TEST(Cursors, LoadAsResourceCursorsWithTheirMasksAndHotSpots) {
  for (const auto& k : CursorCases) {
    const std::vector<uint8_t> file = k.File();
    const TCursorImage c = ParseCursor(file);
    ASSERT_EQ(c.AndRows.size(), 128u) << k.Name;
    // A cursor resource is the image with the hot spot as two WORDs in front of it.
    std::vector<uint8_t> res{uint8_t(c.HotX), uint8_t(c.HotX >> 8), uint8_t(c.HotY), uint8_t(c.HotY >> 8)};
    // Leaves out the 22 bytes of directory, which belong to the file format alone. What remains is
    // 4 bytes of hot spot and 304 of image.
    res.insert(res.end(), file.begin() + long(c.ImageOffset), file.end());
    HCURSOR cur = reinterpret_cast<HCURSOR>(
        CreateIconFromResourceEx(res.data(), DWORD(res.size()), FALSE, 0x00030000, 32, 32, LR_DEFAULTCOLOR));
    ASSERT_NE(cur, nullptr) << k.Name << ": error " << GetLastError();

    ICONINFO info{};
    // GetIconInfo makes new bitmaps that belong to the caller, which is why they are deleted at
    // the end apart from the cursor.
    ASSERT_TRUE(GetIconInfo(cur, &info)) << k.Name;
    EXPECT_FALSE(info.fIcon) << k.Name;
    EXPECT_EQ(int(info.xHotspot), k.HotX) << k.Name;
    EXPECT_EQ(int(info.yHotspot), k.HotY) << k.Name;
    EXPECT_EQ(info.hbmColor, nullptr) << k.Name << ": a monochrome cursor has only the mask bitmap";

    // The mask bitmap holds AND over XOR, 32 x 64; read it back top-down.
    struct {
      BITMAPINFOHEADER h;
      // A 1-bit bitmap has two palette entries and GetDIBits writes both, but BITMAPINFO declares
      // room for one. Without the second entry the call would write past the structure.
      RGBQUAD colours[2];
    } bi{};
    bi.h.biSize = sizeof bi.h;
    bi.h.biWidth = 32;
    // Negative height asks for top-down rows, the order ParseCursor() produces, so the masks can
    // be compared byte for byte.
    bi.h.biHeight = -64;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 1;
    std::vector<uint8_t> bits(64 * 4);
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, info.hbmMask, 0, 64, bits.data(), reinterpret_cast<BITMAPINFO*>(&bi),
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(rows, 64) << k.Name;
    EXPECT_TRUE(std::equal(c.AndRows.begin(), c.AndRows.end(), bits.begin())) << k.Name << ": AND mask";
    // The AND mask fills the first 32 rows of 4 bytes, so the XOR mask starts at byte 128 of the
    // 256.
    EXPECT_TRUE(std::equal(c.XorRows.begin(), c.XorRows.end(), bits.begin() + 128)) << k.Name << ": XOR mask";

    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    EXPECT_TRUE(DestroyCursor(cur)) << k.Name;
  }
}

// ---------------------------------------------------------------------------------------------
// Evidence for a person: every picture enlarged 4x on the log's dark background.

TEST(ContactSheet, WrittenWhenAScreensFolderIsGiven) {
  const char* dir = std::getenv("QUILLO_SCREENS");
  if (!dir || !*dir) GTEST_SKIP() << "QUILLO_SCREENS is not set";
  constexpr int Z = 4, Gap = 12;
  // Six columns of 40-pixel pictures set the width, 6 * 172 + 12 = 1044. The height is three such
  // rows, one of 8-pixel marks and one of 16-pixel menu pictures: 516 + 44 + 76 + 12 = 648.
  TSheet s(6 * (40 * Z + Gap) + Gap, 3 * (40 * Z + Gap) + (8 * Z + Gap) + (16 * Z + Gap) + Gap, 0x1E222A);
  int x = Gap, y = Gap;
  // The loop header moves x along. Put() cuts off what passes the right edge, so a set that grows
  // too long loses its tail and does not spill into the next row.
  for (int i = 0; i < PortraitCount; ++i, x += 40 * Z + Gap) s.Put(Portrait(i), x, y, Z);
  x = Gap;
  y += 40 * Z + Gap;
  s.Put(UnknownPortrait(), x, y, Z);
  x += 40 * Z + Gap;
  s.Put(Portrait(3), x, y, Z);
  // Pasted at the same place as the portrait before it, to show the mark in use; the next cell
  // shows the overlay alone.
  s.Put(IgnoredOverlay(), x, y, Z);
  x += 40 * Z + Gap;
  s.Put(IgnoredOverlay(), x, y, Z);
  x += 40 * Z + Gap;
  // 16 centres a 32-pixel picture in the 40-pixel row: (40 - 32) * 4 / 2.
  s.Put(BeepSign(), x, y + 16, Z);
  x += 32 * Z + Gap;
  for (const auto& k : CursorCases) {
    s.Put(CursorPicture(ParseCursor(k.File())), x, y + 16, Z);
    x += 32 * Z + Gap;
  }
  x = Gap;
  y += 40 * Z + Gap;
  for (int i = 0; i < 6; ++i, x += 40 * Z + Gap) s.Put(ColourSample(i), x, y, Z);
  x = Gap;
  y += 40 * Z + Gap;
  for (int i = 0; i < AddInfoMarkCount; ++i, x += 8 * Z + Gap) s.Put(AddInfoMark(i), x, y, Z);
  x = Gap;
  y += 8 * Z + Gap;
  for (int i = 0; i < MenuPictureCount; ++i, x += 16 * Z + Gap) s.Put(MenuPicture(i), x, y, Z);

  const std::string path = std::string(dir) + "/pictures.bmp";
  ASSERT_TRUE(s.Save(path)) << path;
  std::ifstream back(path, std::ios::binary | std::ios::ate);
  // Opened at its end, the file reports its length as the position. For 1044 x 648 that is 54 +
  // 3132 * 648 = 2029590 bytes, so a write cut short is noticed.
  EXPECT_EQ(size_t(back.tellg()), 54 + size_t((s.Width * 3 + 3) & ~3) * size_t(s.Height));
  std::printf("contact sheet: %s\n", path.c_str());
}
