/*
 * Checks the BMP reader and writer against files laid out here byte by byte, so that a mistake
 * shared by both cannot hide itself. A Layout describes a file, Assemble turns it into bytes, and
 * Read passes those to bmp::ReadBmp, whose TDib is compared with known rows or pixels. Further
 * tests start from a valid file and damage it by Patch, by cutting it or by random edits, and
 * expect EBmpError. TDib keeps its rows bottom-up and padded to four bytes, and the expected bytes
 * here are written in that order.
 */
#include "platform/Bmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using bmp::EBmpError;
using bmp::TDib;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low `width` bytes of v, lowest first, as BMP stores its numbers: 62 in four bytes
// becomes 62, 0, 0, 0. A width of 3 drops the top byte, which is how a palette entry becomes an
// RGBTRIPLE. The width must not exceed 4, or the shift would leave the 32-bit range.
void Put(Bytes& b, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites a number in place, in the same byte order as Put. The checked access makes a wrong
// offset in a test throw std::out_of_range, which is not the EBmpError the tests look for.
void Patch(Bytes& b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// The inverse of Put. Each byte is widened to 32 bits before its shift, so that a high byte cannot
// land in the sign bit of an int.
uint32_t Get(const Bytes& b, size_t at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= uint32_t{b.at(at + i)} << (8 * i);
  return v;
}

// What a hand-made file holds; Assemble lays it out field by field as a writer of that header
// version would.
struct Layout {
  uint32_t HeaderSize = 40;
  // A negative height stands for a file whose rows are stored top first.
  int32_t Width = 1, Height = 1;
  uint16_t BitCount = 24;
  uint32_t Compression = 0;
  std::vector<uint32_t> Masks;    // inside a 52+ byte header, else right after a 40-byte one
  std::vector<uint32_t> Palette;  // RGBQUAD, or RGBTRIPLE (low three bytes) for a 12-byte header
  // Kept apart from the length of Palette, so that a file can claim a different number of colours
  // than it holds.
  uint32_t ClrUsed = 0;
  Bytes Pixels;                   // as stored: plain rows or an RLE stream
  // Written as it stands and not worked out from Pixels; zero leaves the size unstated.
  uint32_t SizeImage = 0;
  size_t Trailing = 0;            // bytes inside bfSize after the pixels
};

// Builds the info header and what follows it first, because the file header needs their sizes for
// its offset to the pixels. Nothing is checked for consistency, so a test can describe a faulty
// file as easily as a valid one.
Bytes Assemble(const Layout& s) {
  Bytes info;
  if (s.HeaderSize == 12) {
    Put(info, 12, 4);
    // This header has 16-bit sizes and ends after the bit count: compression, resolution and
    // colour count have no place in it.
    Put(info, static_cast<uint32_t>(s.Width), 2);
    Put(info, static_cast<uint32_t>(s.Height), 2);
    Put(info, 1, 2);
    Put(info, s.BitCount, 2);
  } else {
    Put(info, s.HeaderSize, 4);
    Put(info, static_cast<uint32_t>(s.Width), 4);
    Put(info, static_cast<uint32_t>(s.Height), 4);
    Put(info, 1, 2);
    Put(info, s.BitCount, 2);
    Put(info, s.Compression, 4);
    Put(info, s.SizeImage, 4);
    Put(info, 2835, 4);  // 72 dpi
    Put(info, 2835, 4);
    Put(info, s.ClrUsed, 4);
    Put(info, 0, 4);
    // Longer headers hold the masks themselves, starting at byte 40 of the header; after a 40-byte
    // header they go into the tail, ahead of the palette.
    if (s.HeaderSize > 40)
      for (uint32_t m : s.Masks) Put(info, m, 4);
    // Zeroes whatever the masks left over: in a 124-byte header four masks end at byte 56 and the
    // other 68 bytes are filled. A 52-byte header is exactly full with three masks.
    info.resize(s.HeaderSize, 0);
  }
  Bytes tail;
  if (s.HeaderSize == 40)
    for (uint32_t m : s.Masks) Put(tail, m, 4);
  for (uint32_t c : s.Palette) Put(tail, c, s.HeaderSize == 12 ? 3 : 4);

  // The file header takes 14 bytes. For Indexed8 this gives 14 + 40 + 8 = 62.
  const size_t off = 14 + info.size() + tail.size();
  Bytes out = {'B', 'M'};
  // The size field counts the trailing bytes as well, so a reader that goes by it steps over them
  // to the next image.
  Put(out, static_cast<uint32_t>(off + s.Pixels.size() + s.Trailing), 4);
  Put(out, 0, 4);
  Put(out, static_cast<uint32_t>(off), 4);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), tail.begin(), tail.end());
  out.insert(out.end(), s.Pixels.begin(), s.Pixels.end());
  out.resize(out.size() + s.Trailing, 0xEE);
  return out;
}

TDib Read(const Bytes& b, size_t* extent = nullptr) { return bmp::ReadBmp(b.data(), b.size(), extent); }

// Small fixtures reused by several groups.
Layout Indexed8() {  // 3x2, 2 colours: offsets 54 palette, 62 pixels, 70 end
  // The damage tests patch this file by fixed offsets, so a change to its header, palette or size
  // moves them all. Three one-byte pixels are padded to four, which makes two rows of 4 bytes: the
  // bottom one 0 1 0 and the top one 1 0 1.
  Layout s;
  s.Width = 3;
  s.Height = 2;
  s.BitCount = 8;
  s.Palette = {0x00102030, 0x00405060};
  s.ClrUsed = 2;
  s.Pixels = {0, 1, 0, 0, 1, 0, 1, 0};
  return s;
}

Layout Rle8(int32_t width, int32_t height, Bytes stream) {
  Layout s;
  s.Width = width;
  s.Height = height;
  s.BitCount = 8;
  s.Compression = 1;
  s.Palette = {0, 0xFFFFFF};
  s.ClrUsed = 2;
  // Taken before the stream is moved from on the next line; afterwards its size could no longer be
  // relied on.
  s.SizeImage = static_cast<uint32_t>(stream.size());
  s.Pixels = std::move(stream);
  return s;
}

Layout Rle4(int32_t width, int32_t height, Bytes stream) {
  // Shares the palette and the sizes with the 8-bit form; just the depth and the compression
  // number differ.
  Layout s = Rle8(width, height, std::move(stream));
  s.BitCount = 4;
  s.Compression = 2;
  return s;
}

Layout CoreHeader4() {  // OS/2 header: 16-bit sizes, 16 RGBTRIPLEs
  Layout s;
  s.HeaderSize = 12;
  s.Width = 3;
  s.Height = 2;
  s.BitCount = 4;
  // Each entry has three different channel values, so a reader that swapped the channels or
  // stepped four bytes at a time would be noticed: entry 1 is 0x010203 and entry 2 is 0x020406.
  for (uint32_t i = 0; i < 16; ++i) s.Palette.push_back(i * 0x00010203);
  s.Palette[15] = 0xABCDEF;
  s.Pixels = {0xF1, 0x20, 0, 0, 0x0F, 0x00, 0, 0};  // bottom 15 1 2, top 0 15 0
  return s;
}

Layout V5Masks565() {
  Layout s;
  s.HeaderSize = 124;
  s.Width = 2;
  s.Height = 1;
  s.BitCount = 16;
  s.Compression = 3;
  // Red, green, blue and an alpha mask of zero. The two pixels are 0xF800 and 0x001F, full red and
  // full blue, and fill the four-byte row without padding.
  s.Masks = {0xF800, 0x07E0, 0x001F, 0};
  s.Pixels = {0x00, 0xF8, 0x1F, 0x00};
  return s;
}

// The RLE8 stream below uses every escape once: run, odd absolute run (padded), end of line,
// delta, even absolute run, end of bitmap.
const Bytes kRle8Stream = {
    3, 0x11, 0, 3, 0x0A, 0x0B, 0x0C, 0x00, 1, 0x99, 0, 0,  // row 0
    0, 2, 2, 1,                                              // skip row 1, land at (2, 2)
    0, 4, 1, 2, 3, 4, 0, 0,                                  // row 2
    7, 0x55, 0, 1};                                          // row 3, end
// The rows as they should be decoded, bottom row first, each of 7 pixels padded to 8 bytes. Pixels
// the stream jumps over stay 0: the whole of row 1 and the first two and the last of row 2.
const Bytes kRle8Rows = {
    0x11, 0x11, 0x11, 0x0A, 0x0B, 0x0C, 0x99, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 1, 2, 3, 4, 0, 0,
    0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0};

// RLE4: runs alternate nibbles; absolute runs of 5 nibbles (3 bytes + pad) and 3 (2 bytes, no pad).
const Bytes kRle4Stream = {
    2, 0x12, 0, 5, 0x34, 0x56, 0x70, 0x00, 0, 0,  // row 0: 1 2 3 4 5 6 7
    0, 3, 0xCD, 0xE0, 0, 2, 0, 1,                 // row 1: C D E, then up to (3, 2)
    4, 0xAB, 0, 1};                               // row 2: _ _ _ A B A B
// Seven 4-bit pixels take 28 bits, so a row is 4 bytes with an unused last nibble. Row 2 starts at
// pixel 3, in the low half of its second byte, so the run A B A B is stored as 0A BA B0.
const Bytes kRle4Rows = {
    0x12, 0x34, 0x56, 0x70,
    0xCD, 0xE0, 0x00, 0x00,
    0x00, 0x0A, 0xBA, 0xB0};

// The generator's sequence is fixed by the C++ standard, so one seed gives the same bytes on every
// run and a failure can be repeated.
void FillPattern(Bytes& bits, uint32_t seed) {
  std::mt19937 rng(seed);
  for (auto& b : bits) b = static_cast<uint8_t>(rng());
}

// ---------------------------------------------------------------------------------------------

TEST(BmpStride, PadsRowsToFourBytes) {
  // A row's bits are rounded up to a multiple of 32. So 33 pixels at 1 bit need 64 bits or 8
  // bytes, and 5 pixels at 24 bits go from 120 to 128 bits, which is 16 bytes.
  const std::tuple<int32_t, uint16_t, size_t> cases[] = {
      {0, 8, 0},  {1, 1, 4},  {32, 1, 4},  {33, 1, 8},  {7, 4, 4},   {9, 4, 8},
      {3, 8, 4},  {5, 8, 8},  {3, 16, 8},  {2, 16, 4},  {1, 24, 4},  {3, 24, 12},
      {4, 24, 12}, {5, 24, 16}, {3, 32, 12}, {32767, 32, 131068}};
  for (const auto& [width, bits, stride] : cases)
    EXPECT_EQ(bmp::StrideFor(width, bits), stride) << width << " px at " << bits << " bits";
}

TEST(BmpStride, RejectsNegativeAndOverflowingWidths) {
  EXPECT_THROW(bmp::StrideFor(-1, 8), EBmpError);
  // 2^31 pixels at 65535 bits: about 2^44 bytes, beyond a 32-bit size_t but not a 64-bit one.
  const uint64_t exact = (uint64_t{0x7FFFFFFF} * 65535 + 31) / 32 * 4;
  // The outcome depends on the width of size_t in the build, so the exact size, worked out in 64
  // bits, decides whether an exception or a value is expected.
  if (exact > std::numeric_limits<size_t>::max())
    EXPECT_THROW(bmp::StrideFor(0x7FFFFFFF, 65535), EBmpError);
  else
    EXPECT_EQ(bmp::StrideFor(0x7FFFFFFF, 65535), exact);
}

TEST(BmpMakeDib, ZeroedBitsAndGreyscalePalette) {
  // The greys are spread evenly from black to white: 16 entries are 0x11 apart and 256 entries are
  // 1 apart. Above 8 bits there is no palette.
  const std::tuple<uint16_t, size_t, uint32_t, uint32_t> cases[] = {
      // bits, palette size, entry 1, last entry
      {1, 2, 0xFFFFFF, 0xFFFFFF},
      {4, 16, 0x111111, 0xFFFFFF},
      {8, 256, 0x010101, 0xFFFFFF},
      {16, 0, 0, 0}, {24, 0, 0, 0}, {32, 0, 0, 0}};
  for (const auto& [bits, colours, second, last] : cases) {
    SCOPED_TRACE(bits);
    const TDib d = bmp::MakeDib(5, 3, bits);
    EXPECT_EQ(d.Width, 5);
    EXPECT_EQ(d.Height, 3);
    EXPECT_FALSE(d.BitFields);
    ASSERT_EQ(d.Bits.size(), d.Stride() * 3);
    EXPECT_EQ(d.Bits, Bytes(d.Bits.size(), 0));
    ASSERT_EQ(d.Palette.size(), colours);
    if (colours) {
      EXPECT_EQ(d.Palette[0], 0u);
      EXPECT_EQ(d.Palette[1], second);
      EXPECT_EQ(d.Palette.back(), last);
    }
  }
  EXPECT_TRUE(TDib().Empty());
  EXPECT_FALSE(bmp::MakeDib(1, 1, 1).Empty());
}

// The largest side allowed is 32767, so 32768 fails in either direction. A depth of 15 is refused
// too, although 5-5-5 pixels use just 15 of their 16 bits.
TEST(BmpMakeDib, RejectsBadArguments) {
  const std::tuple<int32_t, int32_t, uint16_t> cases[] = {
      {0, 1, 8}, {1, 0, 8}, {-1, 1, 24}, {1, -5, 24}, {32768, 1, 8}, {1, 32768, 8},
      {1, 1, 0}, {1, 1, 2}, {1, 1, 15}, {1, 1, 64}};
  for (const auto& [w, h, bits] : cases)
    EXPECT_THROW(bmp::MakeDib(w, h, bits), EBmpError) << w << "x" << h << "x" << bits;
}

// ---------------------------------------------------------------------------------------------

struct RoundTripCase {
  uint16_t BitCount;
  bool BitFields;
  // Zero in the cases without bit fields, where the masks read back are expected to be zero as
  // well.
  uint32_t Masks[3];
  int32_t Width;
  size_t Colours;
};

// Writes an image, checks the header at fixed offsets, reads it back and compares every part of
// it. Writing the result once more must give the same bytes, so reading and writing lose nothing
// between them.
TEST(BmpWrite, RoundTripIsByteExactForEveryDepth) {
  // Widths chosen so that every row carries padding (except 32 bpp, which never does).
  const RoundTripCase cases[] = {
      {1, false, {}, 13, 2},
      {4, false, {}, 5, 3},  // partial palette
      {8, false, {}, 3, 256},
      {16, false, {}, 3, 0},
      {16, true, {0xF800, 0x07E0, 0x001F}, 3, 0},
      {24, false, {}, 3, 0},
      {32, false, {}, 3, 0},
      {32, true, {0x000000FF, 0x0000FF00, 0x00FF0000}, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.BitCount) + (c.BitFields ? " bpp with masks" : " bpp"));
    TDib d = bmp::MakeDib(c.Width, 3, c.BitCount);
    d.BitFields = c.BitFields;
    d.RedMask = c.Masks[0];
    d.GreenMask = c.Masks[1];
    d.BlueMask = c.Masks[2];
    d.Palette.resize(c.Colours);
    // The fourth byte of each entry is not zero, so a palette whose reserved byte was cleared on
    // the way would fail the comparison.
    for (size_t i = 0; i < d.Palette.size(); ++i) d.Palette[i] = 0x5A000000u | uint32_t(i * 0x10305);
    d.XPelsPerMeter = 3780;
    // A negative value shows that the resolution is kept as a signed number.
    d.YPelsPerMeter = -1;
    FillPattern(d.Bits, c.BitCount);  // padding bytes included: they must survive too

    const Bytes file = bmp::WriteBmp(d);
    const size_t masks = c.BitFields ? 12 : 0;
    // With masks and no palette the rows start at 14 + 40 + 12 = 66; three colours without masks
    // give 66 too.
    const size_t off = 14 + 40 + masks + 4 * c.Colours;
    ASSERT_EQ(file.size(), off + d.Bits.size());
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Get(file, 2, 4), file.size());            // bfSize
    EXPECT_EQ(Get(file, 6, 4), 0u);                     // reserved
    EXPECT_EQ(Get(file, 10, 4), off);                   // bfOffBits
    EXPECT_EQ(Get(file, 14, 4), 40u);                   // biSize
    EXPECT_EQ(Get(file, 18, 4), uint32_t(c.Width));
    EXPECT_EQ(Get(file, 22, 4), 3u);
    EXPECT_EQ(Get(file, 26, 2), 1u);                    // planes
    EXPECT_EQ(Get(file, 28, 2), c.BitCount);
    EXPECT_EQ(Get(file, 30, 4), c.BitFields ? 3u : 0u);
    EXPECT_EQ(Get(file, 34, 4), d.Stride() * 3);        // biSizeImage
    EXPECT_EQ(Get(file, 38, 4), 3780u);
    EXPECT_EQ(Get(file, 46, 4), c.Colours);             // biClrUsed
    if (c.BitFields) {
      EXPECT_EQ(Get(file, 54, 4), c.Masks[0]);
    }

    size_t extent = 0;
    const TDib back = Read(file, &extent);
    EXPECT_EQ(extent, file.size());
    EXPECT_EQ(back.Width, d.Width);
    EXPECT_EQ(back.Height, d.Height);
    EXPECT_EQ(back.BitCount, d.BitCount);
    EXPECT_EQ(back.BitFields, d.BitFields);
    EXPECT_EQ(back.RedMask, d.RedMask);
    EXPECT_EQ(back.GreenMask, d.GreenMask);
    EXPECT_EQ(back.BlueMask, d.BlueMask);
    EXPECT_EQ(back.Palette, d.Palette);
    EXPECT_EQ(back.XPelsPerMeter, 3780);
    EXPECT_EQ(back.YPelsPerMeter, -1);
    EXPECT_EQ(back.Bits, d.Bits);
    EXPECT_EQ(bmp::WriteBmp(back), file);
  }
}

// Each case damages a fresh image that could be written before, so the exception comes from that
// damage.
TEST(BmpWrite, RejectsInconsistentDibs) {
  // Where the height becomes zero the bits are emptied as well; their length then agrees with the
  // height, and the height itself has to be refused.
  const std::pair<const char*, std::function<void(TDib&)>> cases[] = {
      {"zero width", [](TDib& d) { d.Width = 0; }},
      {"zero height", [](TDib& d) { d.Height = 0; d.Bits.clear(); }},
      {"negative height", [](TDib& d) { d.Height = -2; }},
      {"bit count 2", [](TDib& d) { d.BitCount = 2; }},
      {"bits too short", [](TDib& d) { d.Bits.pop_back(); }},
      {"bits too long", [](TDib& d) { d.Bits.push_back(0); }},
      {"no palette", [](TDib& d) { d.Palette.clear(); }},
      {"palette too large", [](TDib& d) { d.Palette.resize(257); }},
      {"masks on 8 bpp", [](TDib& d) { d.BitFields = true; d.RedMask = 0xFF; }},
  };
  for (const auto& [what, damage] : cases) {
    TDib d = bmp::MakeDib(3, 2, 8);
    damage(d);
    EXPECT_THROW(bmp::WriteBmp(d), EBmpError) << what;
  }
  // These faults depend on the depth, so each case names its own. In the overlapping pair, 0xFF00
  // and 0x0FF0 share the bits 0x0F00; 0x1F0000 is one run of bits but lies outside a 16-bit pixel.
  const std::tuple<const char*, uint16_t, std::function<void(TDib&)>> direct[] = {
      {"palette on 32 bpp", 32, [](TDib& d) { d.Palette = {0}; }},
      {"masks on 24 bpp", 24, [](TDib& d) { d.BitFields = true; d.RedMask = 0xFF0000; }},
      {"masks all zero", 32, [](TDib& d) { d.BitFields = true; }},
      {"masks overlap", 32, [](TDib& d) { d.BitFields = true; d.RedMask = 0xFF00; d.GreenMask = 0x0FF0; }},
      {"mask not one run", 32, [](TDib& d) { d.BitFields = true; d.RedMask = 0xF0F0; }},
      {"mask beyond 16 bits", 16, [](TDib& d) { d.BitFields = true; d.RedMask = 0x1F0000; d.BlueMask = 0x1F; }},
  };
  for (const auto& [what, bits, damage] : direct) {
    TDib d = bmp::MakeDib(3, 2, bits);
    damage(d);
    EXPECT_THROW(bmp::WriteBmp(d), EBmpError) << what;
  }
}

// ---------------------------------------------------------------------------------------------

struct PixelCase {
  const char* Name;
  Layout File;
  // Here y counts from the top, while the pixel bytes of a layout with positive height start with
  // the bottom row.
  std::vector<std::tuple<int32_t, int32_t, uint32_t>> Expect;  // x, y from top, 0xRRGGBB
};

std::vector<PixelCase> PixelCases() {
  std::vector<PixelCase> v;
  {
    // The highest bit is the leftmost pixel: 0xBF starts with 1 0 1 and 0x5F with 0 1 0. The ones
    // after them are padding and must not affect the result.
    Layout s;  // padding bits set in both rows; reserved palette byte set
    s.Width = 3, s.Height = 2, s.BitCount = 1, s.ClrUsed = 2;
    s.Palette = {0xFF112233, 0x00AABBCC};
    s.Pixels = {0xBF, 0xFF, 0xFF, 0xFF, 0x5F, 0, 0, 0};  // bottom 1 0 1, top 0 1 0
    v.push_back({"1 bpp", s, {{0, 0, 0x112233}, {1, 0, 0xAABBCC}, {2, 0, 0x112233},
                              {0, 1, 0xAABBCC}, {1, 1, 0x112233}, {2, 1, 0xAABBCC}}});
  }
  {
    Layout s;
    s.Width = 3, s.Height = 2, s.BitCount = 4, s.ClrUsed = 4;
    s.Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    s.Pixels = {0x12, 0x30, 0, 0, 0x30, 0x1F, 0, 0};  // bottom 1 2 3, top 3 0 1 (+ padding nibble)
    v.push_back({"4 bpp", s, {{0, 0, 0x0000FF}, {1, 0, 0x000000}, {2, 0, 0xFF0000},
                              {0, 1, 0xFF0000}, {1, 1, 0x00FF00}, {2, 1, 0x0000FF}}});
  }
  {
    Layout s;  // index 7 lies past the 3-entry palette: black, as GDI shows it
    s.Width = 3, s.Height = 1, s.BitCount = 8, s.ClrUsed = 3;
    s.Palette = {0x102030, 0x405060, 0x708090};
    s.Pixels = {2, 0, 7, 0};
    v.push_back({"8 bpp", s, {{0, 0, 0x708090}, {1, 0, 0x102030}, {2, 0, 0x000000}}});
  }
  {
    Layout s;  // top bit of a 5-5-5 pixel is unused
    s.Width = 3, s.Height = 1, s.BitCount = 16;
    // The third pixel, 0x4210, has 16 in each 5-bit channel, and 16 of 31 scaled to 255 is 132, or
    // 0x84. The first, 0xFC00, is full red with the unused top bit set.
    s.Pixels = {0x00, 0xFC, 0xE0, 0x03, 0x10, 0x42, 0, 0};
    v.push_back({"16 bpp 5-5-5", s, {{0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {2, 0, 0x848484}}});
  }
  {
    Layout s;
    s.Width = 3, s.Height = 1, s.BitCount = 16, s.Compression = 3;
    s.Masks = {0xF800, 0x07E0, 0x001F};
    // The third pixel, 0x0841, holds red 1, green 2 and blue 1. Green has six bits, so 2 of 63 and
    // 1 of 31 both come to 8 of 255, and the pixel is an even grey.
    s.Pixels = {0x00, 0xF8, 0xE0, 0x07, 0x41, 0x08, 0, 0};
    v.push_back({"16 bpp 5-6-5 masks", s, {{0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {2, 0, 0x080808}}});
  }
  {
    Layout s;
    s.Width = 2, s.Height = 2, s.BitCount = 24;
    // The bytes of a pixel are blue, green, red, so 1, 2, 3 reads as 0x030201. Two pixels take 6
    // bytes and two more pad the row to 8.
    s.Pixels = {1, 2, 3, 4, 5, 6, 0, 0, 0xAA, 0xBB, 0xCC, 0x10, 0x20, 0x30, 0, 0};
    v.push_back({"24 bpp", s, {{0, 0, 0xCCBBAA}, {1, 0, 0x302010},
                               {0, 1, 0x030201}, {1, 1, 0x060504}}});
  }
  {
    Layout s;  // rows stored top first
    s.Width = 1, s.Height = -2, s.BitCount = 24;
    s.Pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    v.push_back({"24 bpp top-down", s, {{0, 0, 0x030201}, {0, 1, 0x060504}}});
  }
  {
    Layout s;  // the fourth byte is not alpha for BI_RGB
    s.Width = 1, s.Height = 2, s.BitCount = 32;
    s.Pixels = {0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0x80};
    v.push_back({"32 bpp", s, {{0, 0, 0x665544}, {0, 1, 0x332211}}});
  }
  {
    Layout s;
    s.Width = 2, s.Height = 1, s.BitCount = 32, s.Compression = 3;
    // Red sits in the lowest byte, the reverse of the usual order. The pixels' fourth byte is
    // covered by no mask, so its 0x44 and 0x3F must not show.
    s.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    s.Pixels = {0x11, 0x22, 0x33, 0x44, 0, 0, 0xF0, 0x3F};
    v.push_back({"32 bpp swapped masks", s, {{0, 0, 0x112233}, {1, 0, 0x0000F0}}});
  }
  {
    Layout s;  // 10-10-10: 0x3FF -> 255, 0x200 -> 128
    s.Width = 1, s.Height = 1, s.BitCount = 32, s.Compression = 3;
    s.Masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
    s.Pixels = {0x00, 0x00, 0xF8, 0x3F};
    v.push_back({"32 bpp 10-bit masks", s, {{0, 0, 0xFF8000}}});
  }
  v.push_back({"12-byte core header", CoreHeader4(),
               {{0, 0, 0x000000}, {1, 0, 0xABCDEF}, {2, 0, 0x000000},
                {0, 1, 0xABCDEF}, {1, 1, 0x010203}, {2, 1, 0x020406}}});
  v.push_back({"V5 header with masks", V5Masks565(), {{0, 0, 0xFF0000}, {1, 0, 0x0000FF}}});
  {
    Layout s;  // masks in a V4 header count only with BI_BITFIELDS; 16-bit BI_RGB stays 5-5-5
    s.HeaderSize = 108, s.Width = 1, s.Height = 1, s.BitCount = 16;
    s.Masks = {0xF800, 0x07E0, 0x001F, 0};
    // 0x7C00 is full red as 5-5-5. Read through the masks beside it, it would be red 15 and green
    // 32, so using them by mistake shows in the colour.
    s.Pixels = {0x00, 0x7C, 0, 0};
    v.push_back({"V4 header, BI_RGB", s, {{0, 0, 0xFF0000}}});
  }
  {
    Layout s;  // 52-byte header carries the three masks itself
    s.HeaderSize = 52, s.Width = 1, s.Height = 1, s.BitCount = 16, s.Compression = 3;
    s.Masks = {0x7C00, 0x03E0, 0x001F};
    s.Pixels = {0x1F, 0x00, 0, 0};
    v.push_back({"52-byte header", s, {{0, 0, 0x0000FF}}});
  }
  return v;
}

TEST(BmpRead, KnownPixelsOfEveryFormat) {
  for (const auto& c : PixelCases()) {
    SCOPED_TRACE(c.Name);
    const Bytes file = Assemble(c.File);
    size_t extent = 0;
    const TDib d = Read(file, &extent);
    EXPECT_EQ(extent, file.size());
    EXPECT_EQ(d.Width, c.File.Width);
    // A top-down file is read into the same bottom-up form as the others, so the height comes back
    // positive.
    EXPECT_EQ(d.Height, c.File.Height < 0 ? -c.File.Height : c.File.Height);
    EXPECT_EQ(d.BitCount, c.File.BitCount);
    EXPECT_EQ(d.BitFields, c.File.Compression == 3);
    ASSERT_EQ(d.Bits.size(), d.Stride() * size_t(d.Height));
    for (const auto& [x, y, rgb] : c.Expect)
      EXPECT_EQ(bmp::PixelRGB(d, x, y), rgb) << "pixel (" << x << ", " << y << ")";
  }
}

// Each row moves as a whole, its padding byte with it. The pixel values 1 to 3 lie past the
// one-colour palette, which does not stop the file from being read.
TEST(BmpRead, TopDownRowsAreStoredBottomUp) {
  Layout s;
  s.Width = 3, s.Height = -3, s.BitCount = 8, s.ClrUsed = 1, s.Palette = {0};
  s.Pixels = {1, 1, 1, 0xA1, 2, 2, 2, 0xA2, 3, 3, 3, 0xA3};
  const TDib d = Read(Assemble(s));
  EXPECT_EQ(d.Height, 3);
  EXPECT_EQ(d.Bits, (Bytes{3, 3, 3, 0xA3, 2, 2, 2, 0xA2, 1, 1, 1, 0xA1}));
}

TEST(BmpRead, CoreHeaderPaletteOfTriples) {
  const TDib d = Read(Assemble(CoreHeader4()));
  ASSERT_EQ(d.Palette.size(), 16u);
  EXPECT_EQ(d.Palette[1], 0x010203u);
  EXPECT_EQ(d.Palette[15], 0xABCDEFu);
  // This header has no resolution fields, so there is nothing to read and the value stays 0.
  EXPECT_EQ(d.XPelsPerMeter, 0);
  // Written again as a 40-byte header with RGBQUADs: 14 + 40 + 64 bytes before the rows.
  const Bytes out = bmp::WriteBmp(d);
  EXPECT_EQ(Get(out, 10, 4), 118u);
  EXPECT_EQ(Get(out, 46, 4), 16u);
}

TEST(BmpRead, V5MasksComeFromTheHeader) {
  const TDib d = Read(Assemble(V5Masks565()));
  EXPECT_TRUE(d.BitFields);
  EXPECT_EQ(d.RedMask, 0xF800u);
  EXPECT_EQ(d.GreenMask, 0x07E0u);
  EXPECT_EQ(d.BlueMask, 0x001Fu);
  // Written back with the masks after a 40-byte header.
  const Bytes out = bmp::WriteBmp(d);
  EXPECT_EQ(Get(out, 30, 4), 3u);
  EXPECT_EQ(Get(out, 54, 4), 0xF800u);
  // 14 + 40 + three masks of 4 bytes = 66; the fourth mask and the rest of the long header are not
  // written.
  EXPECT_EQ(Get(out, 10, 4), 66u);
}

TEST(BmpRead, RleDecodesEveryEscape) {
  const std::tuple<const char*, Layout, Bytes> cases[] = {
      {"RLE8", Rle8(7, 4, kRle8Stream), kRle8Rows},
      {"RLE4", Rle4(7, 3, kRle4Stream), kRle4Rows},
  };
  for (const auto& [name, layout, rows] : cases) {
    SCOPED_TRACE(name);
    const Bytes file = Assemble(layout);
    size_t extent = 0;
    const TDib d = Read(file, &extent);
    EXPECT_EQ(extent, file.size());
    EXPECT_EQ(d.Bits, rows);
    // Decoded for good: written back as plain rows.
    const Bytes out = bmp::WriteBmp(d);
    EXPECT_EQ(Get(out, 30, 4), 0u);
    // The size field now counts whole padded rows, 32 bytes for the 8-bit image and 12 for the
    // 4-bit one, and no longer the compressed stream.
    EXPECT_EQ(Get(out, 34, 4), rows.size());
    EXPECT_EQ(Read(out).Bits, rows);
  }
}

TEST(BmpRead, RleWithoutSizeImageRunsToFileSize) {
  Layout s = Rle8(7, 4, kRle8Stream);
  // With no stream length in the header, the stream is taken to run up to the end that the file's
  // size field gives.
  s.SizeImage = 0;
  EXPECT_EQ(Read(Assemble(s)).Bits, kRle8Rows);
}

// Joins four images of different kinds and reads them in turn, each time from where the last one's
// extent ended. Trailing bytes belong to the image before them, or the next read would not start
// on its signature.
TEST(BmpRead, BackToBackImagesByExtent) {
  TDib plain = bmp::MakeDib(3, 2, 24);
  FillPattern(plain.Bits, 7);
  Layout withTail = V5Masks565();
  withTail.Trailing = 9;  // e.g. an embedded colour profile after the rows
  const Bytes parts[] = {bmp::WriteBmp(plain), Assemble(withTail), Assemble(Rle8(7, 4, kRle8Stream)),
                         Assemble(CoreHeader4())};
  Bytes stream;
  for (const auto& p : parts) stream.insert(stream.end(), p.begin(), p.end());

  size_t at = 0;
  for (const auto& p : parts) {
    size_t extent = 0;
    // The reader is given everything that is left, so it has to find the image's end from the
    // image itself.
    const TDib d = bmp::ReadBmp(stream.data() + at, stream.size() - at, &extent);
    EXPECT_EQ(extent, p.size());
    EXPECT_EQ(d.Bits, Read(p).Bits);
    at += extent;
  }
  EXPECT_EQ(at, stream.size());
}

TEST(BmpReadFile, AWholeFileEndsAtItsLengthWhateverItsSizeFieldSays) {
  struct TCase {
    const char* What;
    Layout Picture;
    int64_t SizeFieldChange;  // from the file's length; INT64_MIN: the writer left the field 0
  };
  // This file has neither a stream length nor, once patched, a size field, so the end of the
  // buffer is the one limit left for the stream.
  Layout rleToTheEnd = Rle8(7, 4, kRle8Stream);
  rleToTheEnd.SizeImage = 0;
  Layout plain;
  plain.Width = 3;
  plain.Height = 2;
  plain.Pixels.assign(24, 0x44);  // two rows of 9 bytes padded to 12
  const TCase cases[] = {
      {"24-bit, size field 0", plain, INT64_MIN},
      {"8-bit, size field one byte short", Indexed8(), -1},
      {"RLE8 running to the end of the file, size field 0", rleToTheEnd, INT64_MIN},
      {"OS/2 header, size field past the file", CoreHeader4(), 100},
      {"bit fields, size field 0", V5Masks565(), INT64_MIN},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const Bytes intact = Assemble(c.Picture);
    Bytes file = intact;
    // Turns the change into the value to store: the 70-byte Indexed8 with -1 gets 69, and
    // INT64_MIN stands for a plain 0, whatever the length.
    const int64_t field = c.SizeFieldChange == INT64_MIN ? 0 : static_cast<int64_t>(intact.size()) + c.SizeFieldChange;
    Patch(file, 2, static_cast<uint32_t>(field), 4);
    // Images stored back to back cannot do without the size field; a file can.
    EXPECT_THROW(Read(file), EBmpError);
    const TDib d = bmp::ReadBmpFile(file.data(), file.size());
    // The untouched file read by its size field serves as the reference, so both ways of reading
    // have to agree on the image.
    const TDib expected = Read(intact);
    EXPECT_EQ(d.Width, expected.Width);
    EXPECT_EQ(d.Height, expected.Height);
    EXPECT_EQ(d.BitCount, expected.BitCount);
    EXPECT_EQ(d.Bits, expected.Bits);
    EXPECT_EQ(d.Palette, expected.Palette);
  }
}

TEST(BmpReadFile, KeepsEveryOtherCheckAndTheCapsOnTheHeader) {
  // The stream is a lone end-of-bitmap marker and therefore valid, which leaves the size claimed
  // in the header as the reason for refusal. The rows would need about 1 GiB.
  Bytes huge = Assemble(Rle8(32767, 32767, {0, 1}));  // a few bytes claiming a billion pixels
  Patch(huge, 2, 0, 4);
  EXPECT_THROW(bmp::ReadBmpFile(huge.data(), huge.size()), EBmpError);
  Bytes cut = Assemble(Indexed8());
  cut.pop_back();  // the last row ends inside the file
  // The size field is cleared so that the missing byte, and not a mismatch with that field, is
  // what has to be noticed.
  Patch(cut, 2, 0, 4);
  EXPECT_THROW(bmp::ReadBmpFile(cut.data(), cut.size()), EBmpError);
  Bytes wrongHeader = Assemble(Indexed8());
  Patch(wrongHeader, 14, 41, 4);
  EXPECT_THROW(bmp::ReadBmpFile(wrongHeader.data(), wrongHeader.size()), EBmpError);
  EXPECT_THROW(bmp::ReadBmpFile(nullptr, 0), EBmpError);
}

// ---------------------------------------------------------------------------------------------

struct Damage {
  const char* What;
  // A case may need several patches, such as width, height and depth together, to bring out one
  // fault.
  std::vector<std::tuple<size_t, uint32_t, int>> Patches;  // offset, value, width
};

TEST(BmpRead, RejectsDamagedHeaders) {
  // Offsets into Indexed8(): 2 bfSize, 10 bfOffBits, 14 biSize, 18 width, 22 height, 28 bit count,
  // 30 compression, 46 biClrUsed, 54 palette, 62 pixels, 70 end.
  const Damage cases[] = {
      {"no BM", {{0, 'X', 1}}},
      {"BA signature", {{1, 'A', 1}}},
      {"header size 41", {{14, 41, 4}}},
      {"header size 64", {{14, 64, 4}}},
      {"header size 0", {{14, 0, 4}}},
      {"V5 header longer than the data", {{14, 124, 4}}},
      {"header size near 4 GiB", {{14, 0xFFFFFFF4, 4}}},
      {"bfOffBits zero", {{10, 0, 4}}},
      {"bfOffBits inside the info header", {{10, 40, 4}}},
      {"bfOffBits inside the palette", {{10, 58, 4}}},
      {"bfOffBits on the last palette byte", {{10, 61, 4}}},
      {"bfOffBits wrapping 32 bits", {{10, 0xFFFFFFFC, 4}}},
      {"bfSize one past the data", {{2, 71, 4}}},
      {"bfSize one short of the rows", {{2, 69, 4}}},
      {"bfSize zero", {{2, 0, 4}}},
      {"bfSize 4 GiB", {{2, 0xFFFFFFFF, 4}}},
      {"palette of 257 colours", {{46, 257, 4}}},
      {"palette past the data", {{46, 200, 4}}},
      {"palette count near 4 GiB", {{46, 0xFFFFFFFF, 4}}},
      {"width 0", {{18, 0, 4}}},
      {"width -3", {{18, uint32_t(-3), 4}}},
      {"width 40000", {{18, 40000, 4}}},
      {"height 0", {{22, 0, 4}}},
      {"height 70000", {{22, 70000, 4}}},
      {"height -70000", {{22, uint32_t(-70000), 4}}},
      {"height INT32_MIN", {{22, 0x80000000, 4}}},
      {"bit count 0", {{28, 0, 2}}},
      {"bit count 2", {{28, 2, 2}}},
      {"bit count 64", {{28, 64, 2}}},
      {"JPEG compression", {{30, 4, 4}}},
      {"PNG compression", {{30, 5, 4}}},
      {"RLE4 on 8 bpp", {{30, 2, 4}}},
      {"bit fields on 8 bpp", {{30, 3, 4}}},
      {"compression 0xFFFFFFFF", {{30, 0xFFFFFFFF, 4}}},
      {"32767 x 32767 at 32 bpp: 4 GiB of rows", {{18, 32767, 4}, {22, 32767, 4}, {28, 32, 2}}},
      {"top-down RLE", {{22, uint32_t(-2), 4}, {30, 1, 4}}},
  };
  const Bytes good = Assemble(Indexed8());
  // The offsets used above hold for exactly this file, and the file must be readable before any
  // patch, or the exceptions below would prove nothing.
  ASSERT_EQ(good.size(), 70u);
  ASSERT_NO_THROW(Read(good));
  for (const auto& c : cases) {
    Bytes b = good;
    for (const auto& [at, value, width] : c.Patches) Patch(b, at, value, width);
    EXPECT_THROW(Read(b), EBmpError) << c.What;
  }
}

TEST(BmpRead, RejectsDamagedMasksAndCoreSizes) {
  // Each set breaks one rule for masks: 0xF800 and 0x0FE0 share the bit 0x0800, 0xF00F has a gap
  // in its run, and 0x1F0000 does not fit a 16-bit pixel.
  const std::pair<const char*, std::vector<uint32_t>> masks[] = {
      {"all zero", {0, 0, 0}},
      {"overlapping", {0xF800, 0x0FE0, 0x001F}},
      {"split run", {0xF00F, 0x07E0, 0x0000}},
      {"beyond 16 bits", {0x1F0000, 0x07E0, 0x001F}},
  };
  for (const auto& [what, m] : masks) {
    Layout s = V5Masks565();
    s.HeaderSize = 40;
    s.Masks = m;
    EXPECT_THROW(Read(Assemble(s)), EBmpError) << what;
    // The same masks again, now inside the long header, so both places they can be read from are
    // held to the same rules.
    s.HeaderSize = 124;
    EXPECT_THROW(Read(Assemble(s)), EBmpError) << what << " in V5";
  }
  // The masks after a 40-byte header count as headers: the rows cannot start on them.
  Layout after = V5Masks565();
  after.HeaderSize = 40;
  after.Masks = {0xF800, 0x07E0, 0x001F};
  Bytes overlap = Assemble(after);
  ASSERT_NO_THROW(Read(overlap));
  // 54 is where the masks begin; the rows may start at 66 at the earliest.
  Patch(overlap, 10, 54, 4);
  EXPECT_THROW(Read(overlap), EBmpError);

  // Masks after a 40-byte header that the data cuts short.
  Layout cut = V5Masks565();
  cut.HeaderSize = 40;
  cut.Masks = {};
  cut.Pixels = {};
  // The file ends at byte 54, right after a header that promises masks.
  EXPECT_THROW(Read(Assemble(cut)), EBmpError);

  // 16-bit sizes whose product overflows 16 and 32-bit arithmetic; 0xFFFF is past the cap.
  for (uint32_t side : {0x7FFFu, 0xFFFFu, 0u}) {
    Bytes b = Assemble(CoreHeader4());
    // Both sides are patched at their places in the 12-byte header: it starts at 14, with the
    // width at 18, the height at 20 and the depth at 24.
    Patch(b, 18, side, 2);
    Patch(b, 20, side, 2);
    Patch(b, 24, 24, 2);  // 24 bpp: the palette is gone, the rows larger still
    EXPECT_THROW(Read(b), EBmpError) << side;
  }
}

TEST(BmpRead, RejectsPalettesLargerThanTheBitDepth) {
  // The whole palette is present in the data, so only its count is at fault.
  const std::pair<uint16_t, uint32_t> cases[] = {{1, 3}, {4, 17}, {8, 257}};
  for (const auto& [bits, colours] : cases) {
    Layout s;
    s.Width = 1, s.Height = 1, s.BitCount = bits, s.ClrUsed = colours;
    s.Palette.assign(colours, 0x808080);
    // One pixel takes a four-byte row at each of the three depths, so the same bytes serve them
    // all.
    s.Pixels = {0, 0, 0, 0};
    EXPECT_THROW(Read(Assemble(s)), EBmpError) << colours << " colours at " << bits << " bpp";
    // One colour fewer is exactly a full palette of 2, 16 or 256 entries and must be accepted,
    // which fixes the limit from both sides.
    s.ClrUsed = colours - 1;
    s.Palette.pop_back();
    EXPECT_EQ(Read(Assemble(s)).Palette.size(), colours - 1) << bits << " bpp, full palette";
  }
}

TEST(BmpRead, RejectsRleOutsideTheImage) {
  // 4 x 2 images; each stream would be valid but for the one fault named.
  const std::tuple<const char*, bool, Bytes> cases[] = {
      {"run past the row end", false, {5, 1, 0, 1}},
      {"run after a full row", false, {4, 1, 1, 1, 0, 1}},
      {"absolute run past the row end", false, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}},
      {"delta past the right edge", false, {0, 2, 5, 0, 0, 1}},
      {"delta past the top", false, {0, 2, 0, 3, 0, 1}},
      {"end of line above the last row", false, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"run above the last row", false, {0, 0, 0, 0, 1, 5, 0, 1}},
      {"delta to the top, then a run", false, {0, 2, 0, 2, 1, 1, 0, 1}},
      {"no end of bitmap", false, {2, 1}},
      {"empty stream", false, {}},
      {"absolute run cut short", false, {0, 4, 1, 2}},
      {"absolute run missing its pad", false, {0, 3, 1, 2, 3}},
      {"delta cut short", false, {0, 2, 1}},
      {"escape cut short", false, {0}},
      {"RLE4 run past the row end", true, {5, 0x12, 0, 1}},
      {"RLE4 absolute run past the row end", true, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}},
      {"RLE4 absolute run missing its pad", true, {0, 5, 0x12, 0x34, 0x50}},
      {"RLE4 end of line above the last row", true, {0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const auto& [what, four, stream] : cases) {
    // The flag picks the 4-bit form, where a run's length counts pixels and not bytes: an absolute
    // run of 5 has three bytes of data and one of padding.
    const Layout s = four ? Rle4(4, 2, stream) : Rle8(4, 2, stream);
    EXPECT_THROW(Read(Assemble(s)), EBmpError) << what;
  }
  // biSizeImage claims more RLE bytes than bfSize holds.
  Layout s = Rle8(7, 4, kRle8Stream);
  // The stream has 28 bytes and the header now claims 29, one more than the file has after its
  // pixel offset.
  s.SizeImage += 1;
  EXPECT_THROW(Read(Assemble(s)), EBmpError);
  // biSizeImage cuts the stream before its end-of-bitmap marker.
  s.SizeImage -= 3;
  EXPECT_THROW(Read(Assemble(s)), EBmpError);
}

TEST(BmpRead, EveryTruncationThrows) {
  const Layout layouts[] = {Indexed8(), Rle8(7, 4, kRle8Stream), Rle4(7, 3, kRle4Stream),
                        CoreHeader4(), V5Masks565()};
  for (const auto& s : layouts) {
    const Bytes file = Assemble(s);
    ASSERT_NO_THROW(Read(file));
    // Goes through each length from nothing to one byte short, so a cut falls in every header,
    // palette, mask and pixel byte in turn.
    for (size_t n = 0; n < file.size(); ++n) {
      const Bytes cut(file.begin(), file.begin() + n);  // exact size: no slack to read past
      EXPECT_THROW(bmp::ReadBmp(cut.empty() ? nullptr : cut.data(), n), EBmpError)
          << "cut to " << n << " of " << file.size();
    }
  }
}

TEST(BmpPixel, RejectsCoordinatesOutsideAndShortBits) {
  TDib d = bmp::MakeDib(3, 2, 24);
  const std::pair<int32_t, int32_t> outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT32_MIN, 0}};
  for (const auto& [x, y] : outside) EXPECT_THROW(bmp::PixelRGB(d, x, y), EBmpError) << x << "," << y;
  // The last column and the last row, so that the refusals above are not due to a limit set one
  // too low.
  EXPECT_NO_THROW(bmp::PixelRGB(d, 2, 1));
  d.Bits.resize(d.Stride());  // one row for a two-row image
  // The top row is stored last, from byte 12 on, and the bits now end at 12, so y = 0 has nothing
  // to read.
  EXPECT_THROW(bmp::PixelRGB(d, 0, 0), EBmpError);
}

// ---------------------------------------------------------------------------------------------

// Random damage to valid images: every outcome is a consistent TDib that survives another write
// and read unchanged, or an EBmpError. Anything else (another exception, a crash) fails.
TEST(BmpFuzz, MutatedImagesReadConsistentlyOrThrow) {
  std::vector<Bytes> seeds;
  for (const auto& c : PixelCases()) seeds.push_back(Assemble(c.File));
  seeds.push_back(Assemble(Indexed8()));
  seeds.push_back(Assemble(Rle8(7, 4, kRle8Stream)));
  seeds.push_back(Assemble(Rle4(7, 3, kRle4Stream)));
  {
    TDib d = bmp::MakeDib(5, 3, 4);
    FillPattern(d.Bits, 3);
    seeds.push_back(bmp::WriteBmp(d));
  }

  // Values at which size checks tend to go wrong: known header sizes, the largest side and its
  // neighbour, and numbers that overflow or turn negative in 32 bits.
  const uint32_t interesting[] = {0, 1, 2, 3, 4, 12, 40, 124, 0x7FFF, 0x8000, 0xFFFF, 32767,
                                  0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0};
  // A fixed seed makes the run repeatable, so the iteration number in a failure leads back to the
  // same bytes.
  std::mt19937 rng(20240611);
  // The count must not be zero, since it is the divisor. That is why the edits stop once a cut has
  // left the image empty.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  int accepted = 0, rejected = 0;
  for (int iteration = 0; iteration < 4000; ++iteration) {
    Bytes b = seeds[pick(seeds.size())];
    const int edits = 1 + int(pick(3));
    for (int e = 0; e < edits && !b.empty(); ++e) {
      switch (pick(5)) {
        case 0:  // any byte
          b[pick(b.size())] = static_cast<uint8_t>(rng());
          break;
        case 1:  // a header byte
          b[pick(std::min<size_t>(b.size(), 70))] = static_cast<uint8_t>(rng());
          break;
        case 2: {  // a header field set to a boundary value
          // Clearing the lowest bit gives an even offset, as the header's fields start at even
          // ones. The value may cover one 4-byte field or two 2-byte ones.
          const size_t at = pick(std::min<size_t>(b.size(), 66)) & ~size_t{1};
          const uint32_t v = interesting[pick(std::size(interesting))];
          // Stops at the end of the data, since an earlier edit may have cut the image in the
          // middle of a field.
          for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = uint8_t(v >> (8 * i));
          break;
        }
        case 3:  // cut short
          // The + 1 lets the new length be anything from 0 to the full size, so the cut may also
          // change nothing.
          b.resize(pick(b.size() + 1));
          break;
        default:  // flip one bit
          b[pick(b.size())] ^= uint8_t(1u << pick(8));
          break;
      }
    }
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    size_t extent = 0;
    TDib d;
    try {
      d = bmp::ReadBmp(b.empty() ? nullptr : b.data(), b.size(), &extent);
    } catch (const EBmpError&) {
      ++rejected;
      continue;
    }
    ++accepted;
    ASSERT_GT(d.Width, 0);
    ASSERT_GT(d.Height, 0);
    ASSERT_EQ(d.Bits.size(), d.Stride() * size_t(d.Height));
    // An extent past the data would send a caller reading images back to back beyond its buffer.
    ASSERT_LE(extent, b.size());
    if (d.BitCount <= 8) {
      // At most 2 to the power of the depth, so 16 entries at 4 bits; a smaller palette is
      // allowed.
      ASSERT_LE(d.Palette.size(), size_t{1} << d.BitCount);
    }
    const std::pair<int32_t, int32_t> corners[] = {
        {0, 0}, {d.Width - 1, 0}, {0, d.Height - 1}, {d.Width - 1, d.Height - 1}};
    // The four corners touch the first and last rows and columns, where a wrong stride or row
    // order would reach outside the bits.
    for (const auto& [x, y] : corners) ASSERT_LE(bmp::PixelRGB(d, x, y), 0xFFFFFFu);
    const Bytes once = bmp::WriteBmp(d);
    // Compared with the first writing and not with the damaged input, which may hold a longer
    // header, compressed rows or trailing bytes that are not written back.
    ASSERT_EQ(bmp::WriteBmp(Read(once)), once);
  }
  // Both outcomes must actually have been exercised.
  EXPECT_GT(accepted, 200);
  EXPECT_GT(rejected, 200);
}

}  // namespace
