// Pictures, canvases, colours and image lists, checked pixel by pixel in memory bitmaps.
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testgdi {

// GDI objects this process holds. GetGuiResources is a stub answering 0 under Wine, but Wine keeps the
// GDI handle table the PEB points to, as Windows does, so its used entries are counted there instead.
// -1 when neither source is available.
int LiveGdiObjects() {
  // GdiObjectCount's zero is read as "no answer", never as "no objects", so the walk over the
  // handle table below runs only when the system gives no figure.
  if (unsigned n = GdiObjectCount()) return static_cast<int>(n);
  struct TEntry {  // Wine's layout: the same 24 bytes on 32- and 64-bit
    uint64_t Object;
    uint32_t Owner;
    uint16_t Unique;
    uint8_t Type;
    uint8_t Flags;
    uint64_t UserPointer;
  };
  // The loop below steps through the table with plain array indexing, so a struct of any other
  // size would misread every entry after the first. Stopping the build is better than a silently
  // wrong count.
  static_assert(sizeof(TEntry) == 24, "GDI handle entry layout");
  using TQuery = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
  // ntdll is mapped into every process, so GetModuleHandleW is enough and no module reference has
  // to be released. The detour through void* avoids the compiler warning about casting between
  // unrelated function types.
  auto query = reinterpret_cast<TQuery>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION info{};
  // A non-zero status means the query failed. The answer is then -1 rather than 0, because
  // NoGdiObjectOutlivesItsOwner skips itself on a negative count but would take 0 as a real one.
  if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) != 0) return -1;
  const auto* peb = reinterpret_cast<const uint8_t*>(info.PebBaseAddress);
  // The position of the table pointer depends on the pointer size, as the fields in front of it in
  // the PEB include pointers.
  const size_t tableOffset = sizeof(void*) == 8 ? 0xF8 : 0x94;
  const TEntry* table = *reinterpret_cast<const TEntry* const*>(peb + tableOffset);
  if (!table) return -1;
  int used = 0;
  // A GDI handle carries its table index in the low 16 bits, hence 0x10000 slots. A slot whose
  // Type is zero counts as free.
  for (int i = 0; i < 0x10000; ++i)
    if (table[i].Type) ++used;
  return used;
}

}  // namespace testgdi

namespace {

using Bytes = std::vector<uint8_t>;
using testgdi::LiveGdiObjects;

// bmp::PixelRGB speaks 0x00RRGGBB, the class library 0x00BBGGRR.
TColor FromRGB(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// The tolerance holds for each channel separately: 0x7F7FFF and 0x8080FF are near at tolerance 1,
// although the numbers as a whole are 0x010100 apart. Bits above the lower 24 are ignored.
bool Near(TColor a, TColor b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

// Colours are compared as these strings so that a failed expectation prints readable hex instead
// of decimal. Six digits is the minimum width; a value with bits above 24 prints up to eight and
// still fits the buffer.
std::string Hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%06X", v);
  return s;
}

// Writes one pixel of any pf32bit/pf24bit picture through its rows.
void PutColor(TBitmap& b, int x, int y, TColor c) {
  // DIB rows store blue, green, red, while TColor keeps red in its lowest byte, so the bytes go in
  // from the top down: clRed, 0x0000FF, becomes 00 00 FF. With 32 bits the fourth byte is left as
  // it was. Depths below 24 must not come here, since three whole bytes are written for every
  // pixel.
  uint8_t* p = b.ScanLine(y) + static_cast<size_t>(x) * (b.BitCount() / 8);
  p[0] = static_cast<uint8_t>(c >> 16);
  p[1] = static_cast<uint8_t>(c >> 8);
  p[2] = static_cast<uint8_t>(c);
}

// Calls color once for each pixel, with (0, 0) at the top left. The format must be pf24bit or
// pf32bit because PutColor does the writing; a test that needs another depth builds the picture in
// 24 bits and converts it.
TBitmap Picture(int w, int h, TPixelFormat f, const std::function<TColor(int, int)>& color) {
  TBitmap b(w, h, f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) PutColor(b, x, y, color(x, y));
  return b;
}

TBitmap Solid(int w, int h, TColor c, TPixelFormat f = TPixelFormat::pf32bit) {
  return Picture(w, h, f, [c](int, int) { return c; });
}

// ---------------------------------------------------------------------------------------------------------
// Every common BMP layout, with a pixel pattern that uses distinct colours and non-zero row padding.

struct TFormatCase {
  const char* Name;
  uint16_t BitCount;
  int Width, Height;
  size_t PaletteSize;  // <= 8 bpp
  uint32_t RedMask, GreenMask, BlueMask;  // all zero: no bit fields
  // The format a load has to choose by itself. Depth alone doesn't settle it: 16 bits without
  // masks must give pf15bit, and 16 bits with the 5-6-5 masks pf16bit.
  TPixelFormat Expected;
};

// googletest finds this by argument-dependent lookup and prints the case's name in its messages,
// in place of a dump of the struct's bytes.
void PrintTo(const TFormatCase& c, std::ostream* os) { *os << c.Name; }

// Pixel values chosen so that every depth maps them to exact 8-bit channels.
uint32_t PixelValue(const TFormatCase& c, int x, int y) {
  // Neighbours in a row always get different values, so a picture read one column off shows up.
  const int k = x + 2 * y;
  switch (c.BitCount) {
    case 1: case 4: case 8: return static_cast<uint32_t>(k % c.PaletteSize);
    case 16: {
      static const uint32_t v555[] = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x0000, 0x7C1F, 0x03FF};
      static const uint32_t v565[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF81F, 0x07FF};
      // The masks decide between the two tables. Each channel in them is either zero or full, so
      // widening it to 8 bits gives 0 or 255 whichever way the rounding goes.
      return (c.GreenMask ? v565 : v555)[k % 7];
    }
    // The multiplication is unsigned and may wrap, and the mask keeps the top byte of a 32-bit
    // pixel zero. The first pixel, k = 0, is 0x102030 and the next one 0x4B3F87.
    default: return static_cast<uint32_t>((k * 0x3B1F57u + 0x102030u) & 0xFFFFFFu);
  }
}

// Builds the reference picture by hand, bit by bit, without going through TBitmap, so that the
// tests have something independent to compare a loaded bitmap with.
bmp::TDib SampleDib(const TFormatCase& c) {
  bmp::TDib d = bmp::MakeDib(c.Width, c.Height, c.BitCount);
  d.XPelsPerMeter = 2835;
  d.YPelsPerMeter = 3780;
  // One set mask is enough to mark the picture as having bit fields; the cases with all three at
  // zero keep what MakeDib set up.
  if (c.RedMask | c.GreenMask | c.BlueMask) {
    d.BitFields = true;
    d.RedMask = c.RedMask;
    d.GreenMask = c.GreenMask;
    d.BlueMask = c.BlueMask;
  }
  if (c.BitCount <= 8) {
    d.Palette.assign(c.PaletteSize, 0);  // entry 0 stays black: new area after SetSize
    // Each byte comes from its own odd multiplier, so no two entries share a colour and a wrong
    // index always shows. Entry 1, for example, is 0x45B13B: 0x3B, then 0x71 + 0x40 = 0xB1, then
    // 0xC5 + 0x80 cut to 0x45.
    for (size_t i = 1; i < c.PaletteSize; ++i)
      d.Palette[i] = static_cast<uint32_t>(((i * 0x3B) & 0xFF) | ((i * 0x71 + 0x40) & 0xFF) << 8 |
                                           ((i * 0xC5 + 0x80) & 0xFF) << 16);
  }
  const size_t stride = d.Stride();
  std::fill(d.Bits.begin(), d.Bits.end(), 0xA5);  // the padding keeps this
  for (int y = 0; y < c.Height; ++y) {
    // Rows are stored bottom-up: in a picture three rows high, the top row y = 0 starts at 2 *
    // stride and the last row at 0.
    uint8_t* row = d.Bits.data() + static_cast<size_t>(c.Height - 1 - y) * stride;
    const size_t used = (static_cast<size_t>(c.Width) * c.BitCount + 7) / 8;
    // Only the bytes that hold pixels are cleared, which the 1 and 4 bit cases need because they
    // OR their values in. A row of 13 pixels at 1 bit uses (13 + 7) / 8 = 2 bytes, and whatever
    // follows up to the stride stays 0xA5.
    std::fill(row, row + used, 0);
    for (int x = 0; x < c.Width; ++x) {
      const uint32_t v = PixelValue(c, x, y);
      const size_t ux = static_cast<size_t>(x);
      switch (c.BitCount) {
        // The leftmost pixel sits in the highest bit: x = 0 is shifted by 7, and x = 9 lands in
        // the second byte, shifted by 6.
        case 1: row[ux / 8] |= static_cast<uint8_t>(v << (7 - ux % 8)); break;
        // Two pixels share a byte, the even column in the high half and the odd one in the low
        // half. Values stay below 16 because PixelValue takes them modulo the palette size.
        case 4: row[ux / 2] |= static_cast<uint8_t>((ux & 1) ? v : v << 4); break;
        case 8: row[ux] = static_cast<uint8_t>(v); break;
        default:
          // Whole-byte pixels are stored lowest byte first, so the 16-bit value 0x7C00 becomes 00
          // 7C.
          for (int i = 0; i < c.BitCount / 8; ++i) row[ux * (c.BitCount / 8) + i] = static_cast<uint8_t>(v >> (8 * i));
      }
    }
  }
  return d;
}

// The short palettes have fewer entries than their depth could address, so the entry count has to
// survive a load and a save. In the last case the masks put red in the lowest byte, the reverse of
// the plain 32-bit layout, so code that ignores them swaps red and blue.
const TFormatCase kFormats[] = {
    {"bpp1", 1, 13, 3, 2, 0, 0, 0, TPixelFormat::pf1bit},
    {"bpp4", 4, 7, 3, 16, 0, 0, 0, TPixelFormat::pf4bit},
    {"bpp4_ShortPalette", 4, 5, 2, 6, 0, 0, 0, TPixelFormat::pf4bit},
    {"bpp8", 8, 5, 4, 256, 0, 0, 0, TPixelFormat::pf8bit},
    {"bpp8_ShortPalette", 8, 3, 3, 20, 0, 0, 0, TPixelFormat::pf8bit},
    {"bpp16_555", 16, 3, 2, 0, 0, 0, 0, TPixelFormat::pf15bit},
    {"bpp16_565", 16, 3, 2, 0, 0xF800, 0x07E0, 0x001F, TPixelFormat::pf16bit},
    {"bpp24", 24, 5, 3, 0, 0, 0, 0, TPixelFormat::pf24bit},
    {"bpp32", 32, 3, 2, 0, 0, 0, 0, TPixelFormat::pf32bit},
    {"bpp32_BitFields", 32, 3, 2, 0, 0x000000FF, 0x0000FF00, 0x00FF0000, TPixelFormat::pf32bit},
};

// Runs each test below once for every entry of kFormats. SetUp makes the reference Dib and its
// encoded Stream; the tests feed Stream to a TBitmap and compare the outcome with Dib, or with
// Stream itself when it is saved again. Neither member may be changed by a test, since both serve
// as the expected side.
class BitmapFormats : public ::testing::TestWithParam<TFormatCase> {
protected:
  void SetUp() override {
    Dib = SampleDib(GetParam());
    Stream = bmp::WriteBmp(Dib);
  }
  TBitmap Loaded() const {
    TBitmap b;
    b.LoadFromStream(Stream.data(), Stream.size());
    return b;
  }
  // Takes its colour from Dib, never from the bitmap under test, so it still gives the original
  // colours after that bitmap has been resized or converted. Coordinates count from the top left,
  // as for TBitmap::Pixel.
  TColor Expected(int x, int y) const { return FromRGB(bmp::PixelRGB(Dib, x, y)); }

  bmp::TDib Dib;
  Bytes Stream;
};

TEST_P(BitmapFormats, LoadsInItsOwnFormatAndSavesByteForByte) {
  TBitmap b;
  size_t extent = 0;
  b.LoadFromStream(Stream.data(), Stream.size(), &extent);
  // The stream holds a single picture, so the reported extent must be its whole length.
  EXPECT_EQ(extent, Stream.size());
  EXPECT_EQ(b.PixelFormat(), GetParam().Expected);
  EXPECT_EQ(b.BitCount(), GetParam().BitCount);
  EXPECT_EQ(b.Width(), GetParam().Width);
  EXPECT_EQ(b.Height(), GetParam().Height);
  // Comparing the complete stream covers the headers, palette, masks and row padding at once, none
  // of which the checks above look at.
  EXPECT_EQ(b.SaveToBytes(), Stream);
}

TEST_P(BitmapFormats, ScanLineAndPixelCountRowsFromTheTop) {
  TBitmap b = Loaded();
  const size_t stride = Dib.Stride();
  // This must stop the test when it fails, because the memcmp below reads a full stride from both
  // sides.
  ASSERT_EQ(b.Stride(), stride);
  for (int y = 0; y < Dib.Height; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    // Dib keeps its rows bottom-up while ScanLine counts from the top, so the row index is turned
    // round here. The comparison spans the whole stride and so includes the 0xA5 padding.
    const uint8_t* expectedRow = Dib.Bits.data() + static_cast<size_t>(Dib.Height - 1 - y) * stride;
    EXPECT_EQ(0, std::memcmp(b.ScanLine(y), expectedRow, stride));
    for (int x = 0; x < Dib.Width; ++x) EXPECT_EQ(Hex(b.Pixel(x, y)), Hex(Expected(x, y))) << "x " << x;
  }
}

TEST_P(BitmapFormats, CopyIsDeepAndKeepsTheFormat) {
  TBitmap original = Loaded();
  TBitmap copy(original);
  // Starts with another size and format, so the assignment has to replace both and not just copy
  // pixels into what is already there.
  TBitmap assigned(2, 2, TPixelFormat::pf24bit);
  assigned = original;
  for (TBitmap* b : {&copy, &assigned}) {
    EXPECT_EQ(b->PixelFormat(), GetParam().Expected);
    EXPECT_EQ(b->SaveToBytes(), Stream);
  }
  // Writing into the copy's rows leaves the original alone.
  std::memset(copy.ScanLine(0), 0x5A, copy.Stride());
  EXPECT_EQ(original.SaveToBytes(), Stream);
  EXPECT_NE(copy.SaveToBytes(), Stream);
}

TEST_P(BitmapFormats, ConversionTo32BitKeepsTheColours) {
  TBitmap b = Loaded();
  b.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(b.BitCount(), 32);
  // The size checks are fatal because the loops run over Dib's size, and Pixel throws for a
  // position outside the bitmap.
  ASSERT_EQ(b.Width(), Dib.Width);
  ASSERT_EQ(b.Height(), Dib.Height);
  for (int y = 0; y < Dib.Height; ++y)
    for (int x = 0; x < Dib.Width; ++x)
      EXPECT_EQ(Hex(b.Pixel(x, y)), Hex(Expected(x, y))) << "pixel " << x << "," << y;
}

TEST_P(BitmapFormats, SetSizeKeepsTheTopLeftAndBlackensNewArea) {
  const int w = Dib.Width, h = Dib.Height;
  struct TStep { int W, H; };
  // Growing, shrinking, and growing back after a shrink: what was cut away must not come back.
  const TStep steps[] = {{w + 9, h + 2}, {w, h}, {w - 1, h - 1}, {1, h}, {w + 3, h + 1}};
  TBitmap b = Loaded();
  int keptW = w, keptH = h;  // the part of the original that survived every step so far
  for (const TStep& s : steps) {
    SCOPED_TRACE("SetSize(" + std::to_string(s.W) + ", " + std::to_string(s.H) + ")");
    b.SetSize(s.W, s.H);
    // What is left of the original can only shrink. For the 5x3 case the widths 14, 5, 4, 1, 8
    // leave keptW at 5, 5, 4, 1, 1 and the heights 5, 3, 2, 3, 4 leave keptH at 3, 3, 2, 2, 2.
    // After the last step just the 1x2 corner may still show original colours.
    keptW = std::min(keptW, s.W);
    keptH = std::min(keptH, s.H);
    ASSERT_EQ(b.Width(), s.W);
    ASSERT_EQ(b.Height(), s.H);
    EXPECT_EQ(b.PixelFormat(), GetParam().Expected);
    for (int y = 0; y < s.H; ++y)
      for (int x = 0; x < s.W; ++x) {
        // In the palette formats black comes out for new area because zeroed pixels point at entry
        // 0, which SampleDib keeps black.
        const TColor want = (x < keptW && y < keptH) ? Expected(x, y) : clBlack;
        EXPECT_EQ(Hex(b.Pixel(x, y)), Hex(want)) << "pixel " << x << "," << y;
      }
  }
}

// googletest accepts only letters, digits and underscores in these names and wants each to be
// unique, which binds the Name column of kFormats.
INSTANTIATE_TEST_SUITE_P(Depths, BitmapFormats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<TFormatCase>& i) { return std::string(i.param.Name); });

// ---------------------------------------------------------------------------------------------------------
// Bitmaps: streams and files

Bytes Sample24() { return bmp::WriteBmp(SampleDib({"24", 24, 4, 2, 0, 0, 0, 0, TPixelFormat::pf24bit})); }
// A small palette picture with 16 entries. It serves as the picture that failed loads must
// preserve, and as the base for the damaged palette case.
Bytes Sample8() { return bmp::WriteBmp(SampleDib({"8", 8, 4, 2, 16, 0, 0, 0, TPixelFormat::pf8bit})); }

// Overwrites four bytes lowest first, the byte order of BMP header fields. Thanks to at(), an
// offset beyond the end throws instead of writing outside the vector.
void Patch32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

TEST(Bitmap, CorruptStreamRaisesInvalidGraphicAndKeepsThePicture) {
  struct TCase {
    const char* Name;
    std::function<Bytes()> Make;
  };
  // Wraps one damaged header field into a TCase::Make function. The inner lambda captures by value
  // since it runs long after patched has returned, when references to its parameters would dangle.
  auto patched = [](Bytes (*base)(), size_t at, uint32_t v) {
    return [=] {
      Bytes b = base();
      Patch32(b, at, v);
      return b;
    };
  };
  // The offsets are those of the BMP headers: 2 is the file size, 10 the pixel offset, 14 the info
  // header's size, 18 the width, 22 the height and 46 the number of palette entries.
  const TCase cases[] = {
      {"empty", [] { return Bytes{}; }},
      {"signature only", [] { return Bytes{'B', 'M'}; }},
      {"no BM signature", [] { Bytes b = Sample24(); b[0] = 'P'; b[1] = 'K'; return b; }},
      {"cut inside the info header", [] { Bytes b = Sample24(); b.resize(30); return b; }},
      {"cut inside the pixels", [] { Bytes b = Sample24(); b.resize(b.size() - 5); return b; }},
      {"file size smaller than its pixels", patched(Sample24, 2, 60)},
      {"pixel offset past the end", patched(Sample24, 10, 100000)},
      {"pixel offset inside the headers", patched(Sample24, 10, 20)},
      {"width larger than the data", patched(Sample24, 18, 1000)},
      {"negative width", patched(Sample24, 18, static_cast<uint32_t>(-4))},
      {"zero height", patched(Sample24, 22, 0)},
      {"huge width and height", [] {
         // With both sides at 0x7FFFFFFF the picture's size in bytes doesn't fit 32 bits, so a
         // size check done in 32-bit arithmetic could wrap round to a small number and let the
         // stream pass.
         Bytes b = Sample24();
         Patch32(b, 18, 0x7FFFFFFF);
         Patch32(b, 22, 0x7FFFFFFF);
         return b;
       }},
      {"unknown header size", patched(Sample24, 14, 41)},
      {"palette larger than the bit depth allows", patched(Sample8, 46, 300)},
  };
  // Most of the damaged streams are 24-bit, so a load that fails after taking over the new format
  // or size would show against this 8-bit picture.
  const Bytes good = Sample8();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap b;
    b.LoadFromStream(good.data(), good.size());
    const Bytes bad = c.Make();
    try {
      // The empty case hands over a real null pointer, since data() of an empty vector may be null
      // or not.
      b.LoadFromStream(bad.empty() ? nullptr : bad.data(), bad.size());
      // A non-fatal failure, so the remaining cases still run. An exception of any other type
      // isn't caught here and ends the test.
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // "starts with" test. The next check asks for more than ten further characters, so the
      // message has to give a reason after the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Bitmap image is not valid: ", 0), 0u) << e.what();
      EXPECT_GT(std::strlen(e.what()), std::strlen("Bitmap image is not valid: ") + 10) << e.what();
    }
    EXPECT_EQ(b.SaveToBytes(), good) << "a failed load must leave the picture as it was";
  }
}

TEST(Bitmap, StreamsStoredBackToBackAreWalkedByExtent) {
  Bytes both = Sample24();
  const size_t first = both.size();
  const Bytes second = Sample8();
  both.insert(both.end(), second.begin(), second.end());
  TBitmap a, b;
  size_t extent = 0;
  a.LoadFromStream(both.data(), both.size(), &extent);
  // Fatal, because the second load starts at this offset and would otherwise read from the middle
  // of a picture.
  ASSERT_EQ(extent, first);
  // extent is both input and output here. The pointer and remaining length are worked out before
  // the call, so overwriting it inside does no harm. Afterwards it holds the second picture's
  // length alone, not a position in the combined buffer.
  b.LoadFromStream(both.data() + extent, both.size() - extent, &extent);
  EXPECT_EQ(extent, second.size());
  EXPECT_EQ(a.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(b.SaveToBytes(), second);
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TTempDir {
public:
  TTempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The process id keeps parallel runs apart and the counter handles repeats within one process.
    // Only "already exists" leads to another try; any other error would come back for every name
    // and keep the loop going forever, so it throws.
    for (unsigned n = GetTickCount();; ++n) {
      FPath = std::wstring(base) + L"qgraphics-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n);
      if (CreateDirectoryW(FPath.c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create a temporary folder");
    }
  }
  // Clears files one level deep, which is all the tests create. The search also returns "." and
  // "..", on which DeleteFileW merely fails. The folder must be empty and the search closed before
  // RemoveDirectoryW can take it away.
  ~TTempDir() {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((FPath + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do DeleteFileW((FPath + L"\\" + fd.cFileName).c_str());
      while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryW(FPath.c_str());
  }
  const std::wstring& Wide() const { return FPath; }
  // Takes and gives 1251 text, as the bitmap's file methods are called with it; Wide is for checks
  // made directly through the Unicode API.
  std::string File(const std::string& name1251) const { return WideToCp1251(FPath) + "\\" + name1251; }

private:
  std::wstring FPath;
};

TEST(Bitmap, FileRoundTripUnderACyrillicName) {
  TTempDir dir;
  const std::string name = "\xCA\xE0\xF0\xF2\xE8\xED\xEA\xE0.bmp";  // "Картинка.bmp" in 1251
  const Bytes stream = Sample8();
  TBitmap b;
  b.LoadFromStream(stream.data(), stream.size());
  b.SaveToFile(dir.File(name));
  // The file carries the Unicode name, not the 1251 bytes read in some other code page.
  EXPECT_NE(GetFileAttributesW((dir.Wide() + L"\\\x041A\x0430\x0440\x0442\x0438\x043D\x043A\x0430.bmp").c_str()),
            INVALID_FILE_ATTRIBUTES);
  TBitmap again;
  again.LoadFromFile(dir.File(name));
  EXPECT_EQ(again.SaveToBytes(), stream);
  try {
    // The message must name the file, and the load that failed here must leave the earlier picture
    // in place, which the last line of the test checks.
    again.LoadFromFile(dir.File("missing.bmp"));
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("missing.bmp"), std::string::npos) << e.what();
  }
  EXPECT_EQ(again.SaveToBytes(), stream);
}

TEST(Bitmap, OutOfRangeRowsAndPixelsRaise) {
  // Rows 0 to 1 and columns 0 to 2 exist, so the calls below use the nearest values outside them.
  TBitmap b(3, 2, TPixelFormat::pf24bit);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
  EXPECT_THROW(b.ScanLine(2), EInvalidGraphic);
  EXPECT_THROW(b.Pixel(-1, 0), EInvalidGraphic);
  EXPECT_THROW(b.Pixel(3, 0), EInvalidGraphic);
  EXPECT_THROW(b.Pixel(0, 2), EInvalidGraphic);
  // A default-constructed bitmap has no rows at all, so even row 0 is out of range.
  TBitmap empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_THROW(empty.ScanLine(0), EInvalidGraphic);
}

TEST(Bitmap, DrawingIntoACopyLeavesTheOriginal) {
  TBitmap a = Solid(3, 3, clRed);
  a.Canvas();  // both pictures own canvases while they are copied
  TBitmap b(a);
  b.Canvas().Brush().SetColor(clBlue);
  b.Canvas().FillRect(Rect(0, 0, 3, 3));
  EXPECT_EQ(Hex(a.Pixel(1, 1)), Hex(clRed));
  EXPECT_EQ(Hex(b.Pixel(1, 1)), Hex(clBlue));

  // Begins at 1x1, so reading Pixel(2, 2) further down also proves that the assignment took over
  // the size.
  TBitmap c(1, 1);
  c = a;
  // Now the source is painted after the copies were taken; neither c nor b may change with it.
  a.Canvas().Brush().SetColor(clLime);
  a.Canvas().FillRect(Rect(0, 0, 3, 3));
  EXPECT_EQ(Hex(c.Pixel(2, 2)), Hex(clRed));
  EXPECT_EQ(Hex(b.Pixel(2, 2)), Hex(clBlue));

  // The pixels must survive the move, and the new owner must be able to paint on them through its
  // own canvas.
  TBitmap moved(std::move(c));
  EXPECT_EQ(Hex(moved.Pixel(0, 0)), Hex(clRed));
  moved.Canvas().Brush().SetColor(clYellow);
  moved.Canvas().FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(Hex(moved.Pixel(0, 0)), Hex(clYellow));
}

TEST(Bitmap, CanvasStaysUsableAcrossResizeAndReformat) {
  TBitmap b(2, 2, TPixelFormat::pf24bit);
  // The reference is taken before SetSize and used after it, so the canvas object has to stay at
  // its address and paint on the resized bitmap. The rectangle filled below lies wholly in the
  // added area, and (3, 3), just left of it, must be the black of new pixels.
  TCanvas& canvas = b.Canvas();
  b.SetSize(6, 4);
  canvas.Brush().SetColor(clAqua);
  canvas.FillRect(Rect(4, 2, 6, 4));
  EXPECT_EQ(Hex(b.Pixel(5, 3)), Hex(clAqua));
  EXPECT_EQ(Hex(b.Pixel(3, 3)), Hex(clBlack));
  b.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(Hex(b.Pixel(5, 3)), Hex(clAqua));
  b.Canvas().Brush().SetColor(clMaroon);
  b.Canvas().FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(Hex(b.Pixel(0, 0)), Hex(clMaroon));
}

// A picture is typically painted through its own canvas first and drawn somewhere else afterwards.
TEST(Bitmap, PicturePaintedThroughItsCanvasCanBeDrawnAndConverted) {
  // GDI allows a bitmap to be selected into one device context at a time. The picture's own canvas
  // has just been painting on it when it is drawn elsewhere, so Draw and SetPixelFormat must cope
  // with that state and see the finished pixels.
  TBitmap painted(4, 2, TPixelFormat::pf24bit);
  painted.Canvas().Brush().SetColor(clRed);
  painted.Canvas().FillRect(Rect(0, 0, 2, 2));
  painted.Canvas().Brush().SetColor(clBlue);
  painted.Canvas().FillRect(Rect(2, 0, 4, 2));

  TBitmap target = Solid(6, 2, clWhite);
  // Placed at x = 1, the 4 pixel wide picture covers columns 1 to 4: red in 1 and 2, blue in 3 and
  // 4. Columns 0 and 5 must stay white.
  target.Canvas().Draw(1, 0, painted);
  EXPECT_EQ(Hex(target.Pixel(0, 0)), Hex(clWhite));
  EXPECT_EQ(Hex(target.Pixel(1, 0)), Hex(clRed));
  EXPECT_EQ(Hex(target.Pixel(4, 1)), Hex(clBlue));
  EXPECT_EQ(Hex(target.Pixel(5, 1)), Hex(clWhite));

  painted.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(Hex(painted.Pixel(0, 0)), Hex(clRed));
  EXPECT_EQ(Hex(painted.Pixel(3, 1)), Hex(clBlue));
}

// ---------------------------------------------------------------------------------------------------------
// Colours

TEST(Colors, ColorToRGB) {
  struct TCase { TColor In; TColor Want; };
  // System colours must follow the current Windows settings, and ordinary ones pass through
  // unchanged. The two special values have fixed results: clNone gives white and clDefault black.
  // GetSysColor already answers in TColor's byte order, so nothing is converted.
  const TCase cases[] = {
      {clBtnFace, GetSysColor(COLOR_BTNFACE)},
      {clWindow, GetSysColor(COLOR_WINDOW)},
      {clWindowText, GetSysColor(COLOR_WINDOWTEXT)},
      {clHighlight, GetSysColor(COLOR_HIGHLIGHT)},
      {clInfoBk, GetSysColor(COLOR_INFOBK)},
      {clScrollBar, GetSysColor(COLOR_SCROLLBAR)},
      {clRed, 0x0000FF},
      {0x123456, 0x123456},
      {clBlack, 0},
      {clWhite, 0xFFFFFF},
      {clNone, 0xFFFFFF},
      {clDefault, 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(Hex(ColorToRGB(c.In)), Hex(c.Want)) << "colour " << Hex(c.In);
  // The system colours really differ from one another here, so a wrong index would show.
  EXPECT_NE(ColorToRGB(clWindow), ColorToRGB(clWindowText));
}

// ---------------------------------------------------------------------------------------------------------
// Canvas

TEST(Canvas, FillRectCoversExactlyTheRectangle) {
  struct TCase { TColor Brush; TRect R; };
  // The right and bottom edges don't belong to a rectangle: Rect(1, 1, 3, 3) colours four pixels,
  // columns and rows 1 to 2. The last case reaches the picture's right and bottom edges, and
  // clBtnFace shows that brush colours go through ColorToRGB.
  const TCase cases[] = {
      {clRed, Rect(1, 1, 3, 3)},
      {clBtnFace, Rect(0, 0, 5, 1)},
      {clNavy, Rect(2, 0, 5, 4)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Hex(c.Brush));
    TBitmap b = Solid(5, 4, clBlack);
    b.Canvas().Brush().SetColor(c.Brush);
    b.Canvas().FillRect(c.R);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(Hex(b.Pixel(x, y)), Hex(c.R.Contains({x, y}) ? ColorToRGB(c.Brush) : clBlack)) << x << "," << y;
  }
}

TEST(Canvas, DrawCopiesEveryPixelAtTheOffset) {
  // The factor runs from 1 to 6 over the six pixels, giving each its own colour up to 0x60C120, so
  // a shifted or flipped copy can't pass.
  TBitmap pic = Picture(3, 2, TPixelFormat::pf24bit, [](int x, int y) { return TColor(0x102030 * (1 + x + 3 * y)); });
  TBitmap target = Solid(6, 5, clWhite);
  target.Canvas().Draw(2, 1, pic);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(Hex(target.Pixel(x, y)), Hex(inside ? pic.Pixel(x - 2, y - 1) : clWhite)) << x << "," << y;
    }
}

// Four different colours, none of them the white or black used as background, so each target pixel
// tells which source pixel it came from.
const TColor kFour[4] = {0x0000C0, 0x00C000, 0xC00000, 0x40C0C0};

TEST(Canvas, StretchDrawScalesAndMirrors) {
  constexpr int CW = 10, CH = 6;
  struct TCase {
    const char* Name;
    bool Horizontal;  // the 4x1 picture, or its 1x4 transpose
    TRect Dest;
    std::function<int(int x, int y)> SourceAt;  // index into kFour shown at (x, y), -1 for background
  };
  // A destination whose right lies left of its left, or bottom above its top, asks for a mirrored
  // picture over the same pixels as the ordered rectangle. Rect(7, 3, 3, 4) covers columns 3 to 6,
  // with source pixel 3 in column 3 and pixel 0 in column 6. Mirrored and doubled from 10 to 2,
  // column 9 shows pixel 0 and column 2 shows 7 / 2 = 3.
  const TCase cases[] = {
      {"upright", true, Rect(3, 2, 7, 3), [](int x, int y) { return y == 2 && x >= 3 && x < 7 ? x - 3 : -1; }},
      {"doubled", true, Rect(0, 0, 8, 2), [](int x, int y) { return y < 2 && x < 8 ? x / 2 : -1; }},
      {"mirrored at the right edge", true, Rect(CW, 0, CW - 4, 1),
       [](int x, int y) { return y == 0 && x >= CW - 4 ? CW - 1 - x : -1; }},
      {"mirrored inside", true, Rect(7, 3, 3, 4), [](int x, int y) { return y == 3 && x >= 3 && x < 7 ? 6 - x : -1; }},
      {"mirrored and doubled", true, Rect(CW, 4, CW - 8, 6),
       [](int x, int y) { return y >= 4 && x >= CW - 8 ? (CW - 1 - x) / 2 : -1; }},
      {"flipped at the bottom edge", false, Rect(2, CH, 3, CH - 4),
       [](int x, int y) { return x == 2 && y >= CH - 4 ? CH - 1 - y : -1; }},
      {"flipped inside", false, Rect(5, 5, 6, 1), [](int x, int y) { return x == 5 && y >= 1 && y < 5 ? 4 - y : -1; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap pic = c.Horizontal ? Picture(4, 1, TPixelFormat::pf24bit, [](int x, int) { return kFour[x]; })
                               : Picture(1, 4, TPixelFormat::pf24bit, [](int, int y) { return kFour[y]; });
    TBitmap target = Solid(CW, CH, clWhite);
    target.Canvas().StretchDraw(c.Dest, pic);
    for (int y = 0; y < CH; ++y)
      for (int x = 0; x < CW; ++x) {
        const int k = c.SourceAt(x, y);
        EXPECT_EQ(Hex(target.Pixel(x, y)), Hex(k < 0 ? clWhite : kFour[k])) << x << "," << y;
      }
  }
}

TEST(Canvas, CopyRectCopiesAndMirrorsPartsOfAnotherCanvas) {
  // The black columns at both ends are guards: a copy that starts or ends one column off brings
  // black into the target, where only white and the four colours are expected.
  TBitmap source = Picture(6, 1, TPixelFormat::pf32bit, [](int x, int) { return x >= 1 && x < 5 ? kFour[x - 1] : clBlack; });
  struct TCase { const char* Name; TRect Dest, Source; std::function<int(int)> SourceAt; };
  // Mirroring either side reverses the order and mirroring both cancels out, so "both mirrored"
  // expects the same picture as "straight". In the last case source columns 2 and 3 hold kFour[1]
  // and kFour[2], hence x + 1.
  const TCase cases[] = {
      {"straight", Rect(2, 0, 6, 1), Rect(1, 0, 5, 1), [](int x) { return x >= 2 ? x - 2 : -1; }},
      {"mirrored destination", Rect(4, 0, 0, 1), Rect(1, 0, 5, 1), [](int x) { return x < 4 ? 3 - x : -1; }},
      {"mirrored source", Rect(1, 0, 5, 1), Rect(5, 0, 1, 1), [](int x) { return x >= 1 && x < 5 ? 4 - x : -1; }},
      {"both mirrored", Rect(6, 0, 2, 1), Rect(5, 0, 1, 1), [](int x) { return x >= 2 ? x - 2 : -1; }},
      {"part of the source", Rect(0, 0, 2, 1), Rect(2, 0, 4, 1), [](int x) { return x < 2 ? x + 1 : -1; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap target = Solid(6, 1, clWhite);
    target.Canvas().CopyRect(c.Dest, source.Canvas(), c.Source);
    for (int x = 0; x < 6; ++x) {
      const int k = c.SourceAt(x);
      EXPECT_EQ(Hex(target.Pixel(x, 0)), Hex(k < 0 ? clWhite : kFour[k])) << "column " << x;
    }
  }
}

TEST(Canvas, TextBackgroundFollowsTheBrushStyle) {
  struct TCase { TBrushStyle Style; TColor Background; };
  // The picture is yellow and the brush white, so the cell behind the text shows which rule
  // applied: a clear brush leaves the yellow, a solid one fills the cell with white.
  const TCase cases[] = {{TBrushStyle::bsClear, clYellow}, {TBrushStyle::bsSolid, clWhite}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Style == TBrushStyle::bsClear ? "bsClear" : "bsSolid");
    TBitmap b = Solid(60, 40, clYellow);
    TCanvas& canvas = b.Canvas();
    canvas.Font().SetName("Arial");
    canvas.Font().SetSize(16);
    canvas.Font().SetColor(clBlack);
    canvas.Brush().SetColor(clWhite);
    canvas.Brush().SetStyle(c.Style);
    const TSize cell = canvas.TextExtent(".");
    // An extent of zero would let the column loop below pass without checking a single pixel, so
    // the test stops here instead.
    ASSERT_GT(cell.cx, 0);
    ASSERT_GT(cell.cy, 4);
    canvas.TextOut(2, 2, ".");
    // The dot sits on the baseline, so the cell's top row is background only.
    for (int x = 2; x < 2 + cell.cx; ++x) EXPECT_EQ(Hex(b.Pixel(x, 2)), Hex(c.Background)) << "column " << x;
    // One fully black pixel is enough. Without this, text that was never drawn would pass the
    // bsClear case, as the background is then untouched too.
    bool inked = false;
    for (int y = 2; y < 2 + cell.cy; ++y)
      for (int x = 2; x < 2 + cell.cx; ++x) inked = inked || b.Pixel(x, y) == clBlack;
    EXPECT_TRUE(inked) << "the dot itself was not drawn";
    EXPECT_EQ(Hex(b.Pixel(2 + cell.cx + 3, 2)), Hex(clYellow)) << "outside the text cell";
  }
}

TEST(Canvas, LettingGoRestoresTheContextsObjectsAndFreesItsOwn) {
  for (bool byDestructor : {false, true}) {
    SCOPED_TRACE(byDestructor ? "destroyed" : "SetHandle(nullptr)");
    TBitmap pixels(20, 20, TPixelFormat::pf32bit);
    // The context belongs to the test and outlives the canvas, so what the canvas leaves selected
    // in it can be inspected afterwards. A fresh memory context holds only a one-pixel bitmap,
    // hence the real one selected next.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, pixels.Handle());
    // The objects the context came with; the canvas has to put back exactly these handles when it
    // lets go.
    const HGDIOBJ font0 = GetCurrentObject(dc, OBJ_FONT), brush0 = GetCurrentObject(dc, OBJ_BRUSH),
                  pen0 = GetCurrentObject(dc, OBJ_PEN);
    std::vector<HGDIOBJ> made;
    {
      // Held by pointer so that the canvas can be destroyed at a chosen moment while the context
      // is still open.
      auto canvas = std::make_unique<TCanvas>(dc);
      canvas->Font().SetName("Arial");
      canvas->TextOut(0, 0, "a");
      // Handles are read after a drawing call, by which time the canvas must have selected its
      // object into the context.
      made.push_back(GetCurrentObject(dc, OBJ_FONT));
      canvas->Font().SetStyle(fsBold);  // a second font replaces the first
      canvas->TextOut(0, 0, "b");
      made.push_back(GetCurrentObject(dc, OBJ_FONT));
      canvas->Brush().SetColor(clRed);
      canvas->FillRect(Rect(0, 0, 2, 2));
      made.push_back(GetCurrentObject(dc, OBJ_BRUSH));
      canvas->Pen().SetWidth(2);
      canvas->Rectangle(Rect(2, 2, 8, 8));
      canvas->MoveTo(0, 19);
      canvas->LineTo(19, 0);
      made.push_back(GetCurrentObject(dc, OBJ_PEN));
      // If the canvas had drawn with the original objects, the restoring checks below would hold
      // without anything having been restored.
      for (HGDIOBJ h : made) {
        EXPECT_NE(h, font0);
        EXPECT_NE(h, brush0);
        EXPECT_NE(h, pen0);
      }
      if (!byDestructor) canvas->SetHandle(nullptr);
      else canvas.reset();
      EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font0);
      EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush0);
      EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen0);
    }
    // GetObjectType answers 0 for a handle that no longer exists. The list includes the first
    // font, so an object replaced during drawing must be freed as well as the last ones in use.
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(GetObjectType(made[i]), 0u) << "object " << i << " was not freed";
    // The bitmap has to leave the context before pixels is destroyed at the end of the round,
    // since GDI objects should not be deleted while selected.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
  }
}

TEST(Canvas, DrawingWithoutAContextRaises) {
  TCanvas canvas;
  // A picture with real pixels, so that Draw can't be refused for being given an empty one.
  TBitmap pic(2, 2);
  EXPECT_THROW(canvas.FillRect(Rect(0, 0, 1, 1)), EInvalidGraphic);
  EXPECT_THROW(canvas.TextOut(0, 0, "x"), EInvalidGraphic);
  EXPECT_THROW(canvas.Draw(0, 0, pic), EInvalidGraphic);
  EXPECT_THROW(canvas.LineTo(1, 1), EInvalidGraphic);
}

TEST(Canvas, BitmapFreesEveryObjectItsCanvasMade) {
  std::vector<HGDIOBJ> made;
  {
    TBitmap b(10, 10);
    TCanvas& c = b.Canvas();
    c.Font().SetName("Arial");
    c.TextOut(0, 0, "x");
    c.Brush().SetColor(clGreen);
    c.FillRect(Rect(0, 0, 3, 3));
    c.LineTo(5, 5);
    // Besides the font, brush and pen, the list holds the bitmap and the device context, so the
    // bitmap's destructor has to release those too.
    made = {b.Handle(), c.Handle(), GetCurrentObject(c.Handle(), OBJ_FONT), GetCurrentObject(c.Handle(), OBJ_BRUSH),
            GetCurrentObject(c.Handle(), OBJ_PEN)};
    // Shows that the handles are live now; a handle that was never valid would pass the check for
    // freed objects below.
    for (HGDIOBJ h : made) EXPECT_NE(GetObjectType(h), 0u);
  }
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(GetObjectType(made[i]), 0u) << "object " << i << " was not freed";
}

// Everything the layer offers, done once: bitmaps of every kind, canvases with changing fonts, copies,
// conversions, streams and image lists.
void GraphicsWorkout() {
  const Bytes stream = Sample8();
  for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf15bit,
                         TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pfDevice}) {
    TBitmap b(12, 9, f);
    TCanvas& c = b.Canvas();
    c.Brush().SetColor(clTeal);
    c.FillRect(Rect(0, 0, 6, 6));
    c.Font().SetName("Arial");
    // A different size for each format, so every round asks for a new font.
    c.Font().SetSize(9 + static_cast<int>(f));
    c.TextOut(1, 1, "\xC0\xE1");
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.TextOut(1, 1, "x");
    c.Pen().SetColor(clRed);
    c.Rectangle(Rect(1, 1, 5, 5));
    TBitmap copy(b);
    // Stretches the picture mirrored, and from a bitmap whose own canvas has just been used.
    copy.Canvas().StretchDraw(Rect(9, 0, 0, 9), b);
    TBitmap assigned;
    assigned = copy;
    assigned.SetSize(20, 3);
    assigned.SetPixelFormat(TPixelFormat::pf24bit);
    b.Canvas().CopyRect(Rect(0, 0, 4, 4), copy.Canvas(), Rect(4, 4, 0, 0));
    TBitmap moved(std::move(assigned));
    moved.LoadFromStream(stream.data(), stream.size());
    (void)moved.SaveToBytes();
    TImageList list(4, 3);
    list.Add(b);
    list.AddMasked(copy, clDefault);
    // Draws a picture made from b back onto b, then SetSize throws away a list that has pictures
    // in it.
    list.Draw(b.Canvas(), 1, 1, 0);
    list.SetSize(2, 2);
  }
  TFont f;
  f.SetStyle(fsItalic | fsUnderline);
  TGdiHandle<HFONT> h = f.CreateHandle();
}

TEST(Canvas, NoGdiObjectOutlivesItsOwner) {
  GraphicsWorkout();  // first use may create lasting system objects (stock objects, font caches)
  const int before = LiveGdiObjects();
  if (before < 0) GTEST_SKIP() << "no way to count GDI objects on this system";
  {
    TBitmap probe(2, 2);
    // Proves the counter before it is relied on. A bitmap whose canvas was never asked for must
    // count as exactly one object; a counter that always gave the same number would make the final
    // comparison meaningless.
    ASSERT_EQ(LiveGdiObjects(), before + 1) << "the counter does not see a new bitmap";
  }
  ASSERT_EQ(LiveGdiObjects(), before);
  // Twenty rounds, then an exact comparison: even one object left behind by a single round changes
  // the count.
  for (int i = 0; i < 20; ++i) GraphicsWorkout();
  EXPECT_EQ(LiveGdiObjects(), before);
}

// ---------------------------------------------------------------------------------------------------------
// Image lists

std::vector<uint32_t> Filled(int n, uint32_t argb) { return std::vector<uint32_t>(static_cast<size_t>(n), argb); }

// Turns a TColor into the opaque ARGB value image lists store, exchanging red and blue on the way:
// clRed, 0x0000FF, becomes 0xFFFF0000.
uint32_t Opaque(TColor c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

TEST(ImageList, AddDeleteReplaceAndCount) {
  TImageList list(2, 2);
  EXPECT_EQ(list.Count(), 0);
  std::vector<std::vector<uint32_t>> pics;
  for (int i = 0; i < 9; ++i) {  // past two growths of the strip
    // The first and last pixel depend on i, so no two pictures are equal, and the two in between
    // have partial and zero alpha. Pixels must return all of them unchanged.
    pics.push_back({0xFF000000u + static_cast<uint32_t>(i), 0x80000000u, 0, 0xFFFFFFFFu - static_cast<uint32_t>(i)});
    EXPECT_EQ(list.AddPixels(pics.back().data(), 2, 2), i);
  }
  ASSERT_EQ(list.Count(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(list.Pixels(i), pics[static_cast<size_t>(i)]) << "picture " << i;

  // Removes a picture from the middle, then the first, then the last. pics goes through the same
  // steps: from 0 to 8, the pictures 1, 2, 3, 5, 6, 7 remain in that order, so later ones must
  // move down without gaps.
  list.Delete(4);
  pics.erase(pics.begin() + 4);
  list.Delete(0);
  pics.erase(pics.begin());
  list.Delete(6);
  pics.pop_back();
  ASSERT_EQ(list.Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list.Pixels(i), pics[static_cast<size_t>(i)]) << "picture " << i;

  list.Replace(2, Solid(2, 2, clRed));
  EXPECT_EQ(list.Pixels(2), Filled(4, Opaque(clRed)));
  // The neighbour is checked as well, because a replacement written too wide would spill into the
  // next picture.
  EXPECT_EQ(list.Pixels(3), pics[3]);
  EXPECT_EQ(list.Count(), 6);

  // Holds all 3 * 2 values the call announces, so the size mismatch with the 2x2 list is the only
  // thing wrong with it.
  const uint32_t wrongSize[6] = {};
  EXPECT_THROW(list.AddPixels(wrongSize, 3, 2), EInvalidGraphic);
  // Just below the range, just past its end (the count is 6) and far beyond. The refused calls
  // must leave the count as it was.
  for (int bad : {-1, 6, 100}) {
    EXPECT_THROW(list.Delete(bad), EInvalidGraphic) << bad;
    EXPECT_THROW(list.Pixels(bad), EInvalidGraphic) << bad;
    EXPECT_THROW(list.Replace(bad, Solid(2, 2, clRed)), EInvalidGraphic) << bad;
  }
  EXPECT_EQ(list.Count(), 6);

  // A new picture size empties the list, so numbering starts again at 0.
  list.SetSize(3, 1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Width(), 3);
  EXPECT_EQ(list.Height(), 1);
  // The temporary vector lives until the whole statement is done, so its data pointer stays valid
  // during the call.
  EXPECT_EQ(list.AddPixels(Filled(3, 0xFF112233u).data(), 3, 1), 0);
  EXPECT_EQ(list.Pixels(0), Filled(3, 0xFF112233u));
}

TEST(ImageList, AddImagesAppendsIndependentCopies) {
  TImageList a(1, 2), b(1, 2);
  a.AddPixels(Filled(2, 0xFF0000FFu).data(), 1, 2);
  b.AddPixels(Filled(2, 0xFF00FF00u).data(), 1, 2);
  b.AddPixels(Filled(2, 0x40400000u).data(), 1, 2);
  a.AddImages(b);
  ASSERT_EQ(a.Count(), 3);
  // After this the second picture of b has index 0, and it is then overwritten. Both changes come
  // after the copying, so a must still show the original pictures.
  b.Delete(0);
  b.Replace(0, Solid(1, 2, clWhite));
  EXPECT_EQ(a.Pixels(0), Filled(2, 0xFF0000FFu));
  EXPECT_EQ(a.Pixels(1), Filled(2, 0xFF00FF00u));
  EXPECT_EQ(a.Pixels(2), Filled(2, 0x40400000u));
  TImageList other(2, 2);
  EXPECT_THROW(a.AddImages(other), EInvalidGraphic);
  EXPECT_EQ(a.Count(), 3);
}

TEST(ImageList, AddImagesOfItselfDoublesTheList) {
  TImageList a(1, 2);
  // Three pictures fill the first storage block, so appending three more must grow (and move) it.
  for (uint32_t c : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}) a.AddPixels(Filled(2, c).data(), 1, 2);
  // Source and target are the same list: the number of pictures must be fixed before appending
  // starts, and a pointer into the old storage must not be used once it has moved.
  a.AddImages(a);
  ASSERT_EQ(a.Count(), 6);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.Pixels(i + 3), a.Pixels(i)) << "picture " << i;
}

TEST(ImageList, WideBitmapIsCutIntoSeveralPictures) {
  const TColor colours[3] = {clRed, clLime, clBlue};
  for (TPixelFormat f : {TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pf8bit}) {
    SCOPED_TRACE(static_cast<int>(f));
    // Built in 24 bits and converted afterwards, as Picture can't write 8-bit pixels. The three
    // colours must come through the palette format exactly.
    TBitmap strip = Picture(12, 2, TPixelFormat::pf24bit, [&](int x, int) { return colours[x / 4]; });
    strip.SetPixelFormat(f);
    TImageList list(4, 2);
    // One picture is already there, so the pieces get the indexes 1 to 3, and Add must return the
    // index of the first of them.
    list.AddPixels(Filled(8, 0).data(), 4, 2);
    EXPECT_EQ(list.Add(strip), 1);
    ASSERT_EQ(list.Count(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Pixels(i + 1), Filled(8, Opaque(colours[i]))) << "piece " << i;
  }
}

TEST(ImageList, MaskAndMaskColourMakePixelsTransparent) {
  // Top-left and bottom-left differ, so taking the wrong corner shows.
  const TColor grid[2][3] = {{clRed, clLime, clFuchsia}, {clFuchsia, clBlue, clYellow}};
  TBitmap image = Picture(3, 2, TPixelFormat::pf24bit, [&](int x, int y) { return grid[y][x]; });
  // Makes the expected pixels row by row from the top. A transparent pixel is plain 0, with no
  // colour left under its zero alpha.
  auto expect = [&](const std::function<bool(int, int)>& transparent) {
    std::vector<uint32_t> px;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) px.push_back(transparent(x, y) ? 0u : Opaque(grid[y][x]));
    return px;
  };
  TImageList list(3, 2);
  // clDefault takes the mask colour from the bottom-left pixel, here fuchsia, and then every pixel
  // of that colour becomes transparent, including the one at the top right.
  list.AddMasked(image, clDefault);
  EXPECT_EQ(list.Pixels(0), expect([&](int x, int y) { return grid[y][x] == clFuchsia; })) << "clDefault";
  list.AddMasked(image, clBlue);
  EXPECT_EQ(list.Pixels(1), expect([&](int x, int y) { return grid[y][x] == clBlue; })) << "explicit colour";
  // White in the mask means transparent and black means keep, so the pixels (0, 0) and (1, 1)
  // disappear.
  TBitmap mask = Picture(3, 2, TPixelFormat::pf24bit, [](int x, int y) { return x == y ? clWhite : clBlack; });
  list.Add(image, &mask);
  EXPECT_EQ(list.Pixels(2), expect([](int x, int y) { return x == y; })) << "mask";
  list.Add(image);
  EXPECT_EQ(list.Pixels(3), expect([](int, int) { return false; })) << "no mask";
}

TEST(ImageList, DrawBlendsPremultipliedAlpha) {
  // Transparent, opaque red, half-covered red (premultiplied), opaque blue.
  const uint32_t pixels[4] = {0x00000000u, 0xFFFF0000u, 0x80800000u, 0xFF0000FFu};
  TImageList list(4, 1);
  list.AddPixels(pixels, 4, 1);
  for (TPixelFormat f : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    SCOPED_TRACE(static_cast<int>(f));
    TBitmap target = Solid(6, 1, clWhite, f);
    // Drawn at x = 1, so list pixel 0 lands in column 1, and the target's first and last columns
    // must stay white.
    list.Draw(target.Canvas(), 1, 0, 0);
    EXPECT_EQ(Hex(target.Pixel(0, 0)), Hex(clWhite));
    EXPECT_EQ(Hex(target.Pixel(1, 0)), Hex(clWhite)) << "a transparent pixel keeps the target";
    EXPECT_EQ(Hex(target.Pixel(2, 0)), Hex(clRed)) << "an opaque pixel replaces it";
    // Half-covered red over white: red is 0x80 + 255 * (255 - 128) / 255 = 255, while green and
    // blue keep only the 127 from the background, giving 0x7F7FFF. A tolerance of 1 allows for
    // rounding. If the colour were multiplied by alpha a second time, red would drop to about
    // 0xBF.
    EXPECT_TRUE(Near(target.Pixel(3, 0), 0x7F7FFF, 1)) << Hex(target.Pixel(3, 0));
    EXPECT_EQ(Hex(target.Pixel(4, 0)), Hex(clBlue));
    EXPECT_EQ(Hex(target.Pixel(5, 0)), Hex(clWhite));
  }
}

TEST(ImageList, IndexOutsideTheListDrawsNothing) {
  TImageList list(2, 2);
  list.AddPixels(Filled(4, 0xFF000000u).data(), 2, 2);
  list.AddPixels(Filled(4, 0xFF0000FFu).data(), 2, 2);
  list.Delete(1);  // its pixels may linger in the strip; it must not be drawn
  TBitmap target = Solid(2, 2, clWhite);
  const Bytes before = target.SaveToBytes();
  // Below the range, the deleted picture, and two indexes that were never used. Each must leave
  // the target untouched and must not throw.
  for (int index : {-1, 1, 2, 7}) {
    list.Draw(target.Canvas(), 0, 0, index);
    EXPECT_EQ(target.SaveToBytes(), before) << "index " << index;
  }
  // The remaining picture can still be drawn. At (1, 1) only its top-left pixel falls inside the
  // 2x2 target, and the rest is clipped.
  list.Draw(target.Canvas(), 1, 1, 0);
  EXPECT_EQ(Hex(target.Pixel(1, 1)), Hex(clBlack));
  EXPECT_EQ(Hex(target.Pixel(0, 0)), Hex(clWhite));
}

}  // namespace
