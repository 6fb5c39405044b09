// Skin files: the byte layout field by field, reads of damaged files that stop at the damaged field
// and keep what came before, the JPEG decoder on bad pictures, and the generated skins and masks.
#include "skins/SkinFile.h"
#include "skins/SkinGraphics.h"
#include "skins/SkinIO.h"
#include "skins/SkinJpeg.h"
#include "skins/SkinMedia.h"
#include "skins/SkinStream.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Text.h"
#include "tests/WaveImages.h"

#ifndef QUILLO_SKINS_DIR
#error "QUILLO_SKINS_DIR must name the folder of the generated skins"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------------------
// Building blocks made here, independently of the code under test.

void Put16(Bytes& b, uint32_t v) {
  // Low byte first, the order used for the 16-bit fields of the skin, WAV, icon and BMP images
  // built here. Bits above the sixteenth are dropped: 0x12345 is stored as 45 23.
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Little-endian as well. The magic number 12345 is 0x3039 and so comes out as 39 30 00 00, the
// bytes that the header tests spell out by hand.
void Put32(Bytes& b, uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Overwrites four bytes in place and leaves the size alone, so fields after `at` keep their
// offsets. The checked at() turns a wrong offset in a test into std::out_of_range instead of a
// stray write.
void Patch32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Reverses Put32. It needs four bytes from `at` on even when a caller wants a 16-bit field and
// masks the result with 0xFFFF, as Samples does.
uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 |
         uint32_t{b.at(at + 3)} << 24;
}

// Joins the parts in argument order. Tests use it to put a length field in front of its data, or
// an intact field in front of a damaged one.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A negative value goes out in two's complement, -5 as FB FF FF FF. That is how the tests below
// make negative lengths and counts.
Bytes Int32Bytes(int32_t v) {
  Bytes b;
  Put32(b, static_cast<uint32_t>(v));
  return b;
}

// A 24-bit picture whose every pixel is `shade`, so that pictures put in the wrong field differ.
TSkinBitmap Picture(int w, int h, uint8_t shade) {
  bmp::TDib dib = bmp::MakeDib(w, h, 24);
  // The fill covers the padding at the end of the rows too, so two pictures of the same size and
  // shade are equal byte for byte. With the three channels equal, a pixel of shade 0x42 reads as
  // 0x424242 in either channel order.
  std::fill(dib.Bits.begin(), dib.Bits.end(), shade);
  return TSkinBitmap::FromDib(dib);
}

// Mono 8-bit PCM: RIFF, fmt, data.
Bytes Wave(size_t samples, uint8_t level) {
  Bytes w;
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // A RIFF size leaves out the tag and the size field itself: 4 for WAVE, 8 + 16 for the format
  // chunk, 8 for the data header, then the samples. Wave(100, 9) declares 136 and is 144 bytes
  // long.
  Put32(w, static_cast<uint32_t>(4 + 8 + 16 + 8 + samples));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(w, 16);
  // Tests patch this image by offset, so the order here must stay: format tag at 20, channels 22,
  // rate 24, bytes per second 28, block size 32, bits per sample 34, the data tag at 36, its size
  // at 40 and the samples from 44.
  Put16(w, 1);
  Put16(w, 1);
  Put32(w, 8000);
  Put32(w, 8000);
  Put16(w, 1);
  Put16(w, 8);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  Put32(w, static_cast<uint32_t>(samples));
  // No pad byte follows an odd number of samples and no size counts one: Wave(3, 1) is 47 bytes
  // with a RIFF size of 39, and CheckWaveImage is expected to accept it.
  w.insert(w.end(), samples, level);
  return w;
}

using quillotest::WaveOfFormat;

// One 32-bit image with its AND mask.
Bytes Icon(int size, uint8_t shade) {
  // The mask has one bit per pixel with rows rounded up to 32 bits. For size 16 a row is (16 + 31)
  // / 32 = 1 group of 4 bytes, so 16 rows take 64 bytes.
  const uint32_t mask = (static_cast<uint32_t>(size) + 31) / 32 * 4 * size;
  // Bitmap header, 32-bit pixels and mask. Size 16 gives 40 + 1024 + 64 = 1128 bytes, and the
  // whole icon is 22 + 1128 = 1150.
  const uint32_t image = 40 + 4u * size * size + mask;
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 1);
  // Width and height are single bytes in the directory entry, so `size` has to stay below 256.
  b.insert(b.end(), {static_cast<uint8_t>(size), static_cast<uint8_t>(size), 0, 0});
  Put16(b, 1);
  Put16(b, 32);
  // The entry's image length sits at offset 14 and the image's offset at 18. The tests that make
  // an icon lie patch exactly these two, so the fields before them must keep their sizes.
  Put32(b, image);
  // The image starts right after the 6-byte header and the single 16-byte directory entry.
  Put32(b, 22);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(size));
  // The bitmap header inside an icon counts the colour rows and the mask rows together, so a
  // 16-pixel icon declares a height of 32.
  Put32(b, static_cast<uint32_t>(size) * 2);
  Put16(b, 1);
  Put16(b, 32);
  // Fills the rest of the 40-byte header. The first of the zeros is the compression field, which
  // says that the pixels are stored plainly.
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  // Blue, green, red and alpha. Alpha 255 makes the pixel opaque, and the mask of zeros below
  // agrees with it.
  for (int i = 0; i < size * size; ++i) b.insert(b.end(), {shade, shade, shade, 255});
  b.insert(b.end(), mask, 0);
  return b;
}

// Colours are given as 0xRRGGBB. The split is at w / 2 in integers, so for a width of 16 columns 0
// to 7 are the left colour and 8 to 15 the right one. The rows are alike, which makes the picture
// the same whichever way up it is stored.
bmp::TDib Halves(int w, int h, uint32_t leftRgb, uint32_t rightRgb) {
  bmp::TDib dib = bmp::MakeDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t rgb = x < w / 2 ? leftRgb : rightRgb;
      // Rows are found through Stride() and not 3 * w, because DIB rows are padded to a multiple
      // of four bytes.
      uint8_t* p = dib.Bits.data() + static_cast<size_t>(y) * dib.Stride() + 3 * x;
      // A 24-bit DIB stores blue first, so the low byte of 0xRRGGBB goes first.
      p[0] = static_cast<uint8_t>(rgb);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb >> 16);
    }
  return dib;
}

// A valid 16 x 8 picture made with the encoder's default options. Tests that search it for the FF
// C0 frame header depend on those options producing that kind of frame.
Bytes SmallJpeg() { return EncodeJpeg(Halves(16, 8, 0xFF0000, 0x0000FF)); }

// Pads a JPEG to exactly `size` bytes with a comment segment right after the SOI marker.
Bytes PadJpeg(const Bytes& jpeg, size_t size) {
  // Needs `size` to be at least 4 more than the JPEG, since the subtraction is unsigned, and at
  // most 65537 more, since the segment length has 16 bits. A 700-byte JPEG padded to 1000 has
  // extra = 300, a length field of 298 (01 2A) and 296 bytes of filler.
  const size_t extra = size - jpeg.size();  // marker (2) + length field and comment (extra - 2)
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  // JPEG lengths are stored high byte first, unlike what Put16 writes, and count their own two
  // bytes but not the marker.
  out.insert(out.end(), {0xFF, 0xFE, static_cast<uint8_t>((extra - 2) >> 8), static_cast<uint8_t>(extra - 2)});
  out.insert(out.end(), extra - 4, 'x');
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Underline and StrikeOut keep the defaults of TSkinFont; a test that wants them sets them on the
// result.
TSkinFont MakeFont(const std::string& name, bool bold, bool italic, int size, uint8_t charset, TColor colour) {
  TSkinFont f;
  f.Name = name;
  f.Bold = bold;
  f.Italic = italic;
  f.Size = size;
  f.Charset = charset;
  f.Color = colour;
  return f;
}

// Every field filled with a value of its own: a field read from the wrong place cannot pass.
TSkinFile SampleSkin() {
  TSkinFile s;
  // The shade tells the pictures apart, not the size. Steps of 3 give 10 to 55 to the sixteen
  // border pieces and 58 to 97 to the fourteen pictures after them, while the background has 99
  // and the fire mask 250, so no two are equal.
  uint8_t shade = 10;
  TSkinBorder* borders[] = {&s.Border1, &s.Border2};
  // The comma in the statement below ties the step of the shade to the assignment, so that both
  // belong to the loop body, which has no braces.
  for (TSkinBorder* b : borders)
    for (TSkinBitmap* p : {&b->Left, &b->LeftTop, &b->Top, &b->RightTop, &b->Right, &b->RightBottom, &b->Bottom,
                           &b->LeftBottom})
      *p = Picture(2 + shade % 3, 1 + shade % 2, shade), shade += 3;
  for (TSkinBitmap* p : {&s.Border2Tile, &s.UpperJunction, &s.LowerJunction, &s.ButtonEnd, &s.ButtonTile, &s.RowEnd,
                         &s.RowTile, &s.RowSelectedEnd, &s.RowSelectedTile, &s.NoFace, &s.MenuHot, &s.MenuInactive,
                         &s.PopListHot, &s.PopListInactive})
    *p = Picture(3, 2, shade), shade += 3;
  // Across the fonts each of the four styles is set somewhere: bold here, italic in the entry
  // font, underline in the link font and strikeout in the ICQ font. A reader that mixed up the
  // style bytes would show it.
  s.ButtonFont = MakeFont("Tahoma", true, false, 8, 204, 0x00112233);
  s.ButtonHotColor = 0x000000FF;
  s.ButtonShadowColor = clNone;
  s.ButtonCancelHotColor = 0x0000FF00;
  s.RowFont = MakeFont("Arial", false, false, 9, 204, 0x00445566);
  s.RowPrivateColor = 0x00FF0000;
  s.EntryFont = MakeFont("Courier New", false, true, 10, 0, 0x00778899);
  s.EntryColor = clWindow;
  s.ComboFont = MakeFont("Verdana", false, false, 7, 1, 0x00AABBCC);
  s.ComboColor = 0x00010203;
  // The sounds differ in length as well as in content, so a lost or swapped entry also moves the
  // fields behind it.
  s.Sounds = {Wave(10, 1), Wave(20, 2), Wave(30, 3), Wave(40, 4)};
  // Layout tests look for these numbers in the raw bytes; the 300, for instance, is expected right
  // before the mask flag.
  s.FireRed = 700;
  s.FireGreen = 500;
  s.FireBlue = 300;
  s.FireMask = Picture(4, 3, 250);
  // The kind decides which of the two background members is written. BackgroundJpeg stays empty
  // here, and a test that wants a JPEG must set both the kind and the picture.
  s.BackgroundKind = kBackgroundBitmap;
  s.BackgroundBitmap = Picture(5, 5, 99);
  s.BackgroundStyle = 3;
  s.BackgroundColor = 0x00202020;
  s.NormalFont = MakeFont("Arial", false, false, 10, 204, 0x00E0E0E0);
  s.InfoFont = MakeFont("Tahoma", false, true, 8, 204, 0x00C0C0C0);
  s.InfoRuleColor = 0x00808080;
  s.PrivateFont = MakeFont("Arial", true, false, 10, 204, 0x0080C0FF);
  s.PrivateRuleColor = clNone;
  s.UrlFont = MakeFont("Arial", false, false, 10, 204, 0x00FFC080);
  s.UrlFont.Underline = true;
  s.UrlHoverColor = 0x0000FFFF;
  s.IcqFont = MakeFont("Arial", false, false, 10, 204, 0x0080FF80);
  s.IcqFont.StrikeOut = true;
  s.IcqHoverColor = clNone;
  s.NameFont = MakeFont("Times New Roman", true, true, 12, 204, clWhite);
  s.TrayIcons = {Icon(16, 1), Icon(16, 2), Icon(16, 3)};
  return s;
}

// The path is in code page 1251 and is widened before opening, so that the Cyrillic names used by
// SkinFiles work whatever the system's code page is.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(Cp1251ToWide(path).c_str(), std::ios::binary);
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. A
  // file that cannot be opened therefore records one failure and yields an empty vector.
  EXPECT_TRUE(f.good()) << "cannot open " << path;
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string Generated(const char* name) { return std::string(QUILLO_SKINS_DIR) + "/" + name; }

// Reads and returns the error; fails the test when the read succeeds or throws anything else.
ESkinError ReadFailure(const Bytes& file, TSkinFile& skin, size_t length = SIZE_MAX) {
  try {
    // With the default SIZE_MAX the minimum is the file's own size, so the whole file is read. The
    // skin is the caller's object, because the tests go on to look at what a failed read left in
    // it.
    ReadSkin(file.data(), std::min(length, file.size()), skin);
  } catch (const ESkinError& e) {
    return e;
  }
  ADD_FAILURE() << "the read succeeded";
  return ESkinError(TSkinErrorKind::sekFile, "no error");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------------------------------------------------
// Field types

TEST(SkinFieldTypes, FontRecordIsByteExact) {
  // A font is a 16-bit name length, the name, four style bytes, then size, charset and colour as
  // 32-bit values: 2 + 5 + 4 + 4 + 4 + 4 = 23 bytes for "Arial". The styles go in the order bold,
  // italic, underline, strikeout, and a set one is written as FF.
  TSkinWriter w;
  w.WriteFont(MakeFont("Arial", true, true, 10, 204, clWhite), TSkinField::sfNormalFont);
  const Bytes expected = {0x05, 0x00, 0x41, 0x72, 0x69, 0x61, 0x6C, 0xFF, 0xFF, 0x00, 0x00, 0x0A,
                          0x00, 0x00, 0x00, 0xCC, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};
  EXPECT_EQ(w.Bytes(), expected);

  // The same bytes are read back, and Remaining() must be 0, so the reader takes precisely what
  // the writer put out.
  TSkinReader r(w.Bytes().data(), w.Bytes().size());
  EXPECT_EQ(r.ReadFont(TSkinField::sfNormalFont), MakeFont("Arial", true, true, 10, 204, clWhite));
  EXPECT_EQ(r.Remaining(), 0u);
}

// The style bytes 01 00 80 7F have to give on, off, on, on. The charset CC 01 00 00 is 460, whose
// low byte is 204, and the colour 10 20 30 00 is 0x302010.
TEST(SkinFieldTypes, FontReaderTakesAnyNonZeroStyleByteAndTheCharsetsLowByte) {
  // 1251 face name, style bytes other writers may use, a charset with high bits set.
  const Bytes record = {0x05, 0x00, 0xD2, 0xE0, 0xF5, 0xEE, 0xEC, 0x01, 0x00, 0x80, 0x7F,
                        0x09, 0x00, 0x00, 0x00, 0xCC, 0x01, 0x00, 0x00, 0x10, 0x20, 0x30, 0x00};
  TSkinReader r(record.data(), record.size());
  const TSkinFont f = r.ReadFont(TSkinField::sfInfoFont);
  EXPECT_EQ(f.Name, "\xD2\xE0\xF5\xEE\xEC");
  EXPECT_TRUE(f.Bold);
  EXPECT_FALSE(f.Italic);
  EXPECT_TRUE(f.Underline);
  EXPECT_TRUE(f.StrikeOut);
  EXPECT_EQ(f.Size, 9);
  EXPECT_EQ(f.Charset, 204);
  EXPECT_EQ(f.Color, 0x302010u);
}

// Whatever part of a record is at fault, the reported offset is the start of the field. The font
// without its colour fails 15 bytes into its record, after name, styles, size and charset, and
// still has to report offset 4, where the font begins.
TEST(SkinFieldTypes, DamagedRecordsNameTheirField) {
  struct TCase {
    const char* Name;
    Bytes Data;
    std::function<void(TSkinReader&)> Read;
    const char* Message;
  };
  // The TSkinField passed to the reader supplies the name in the message, and the number given to
  // ReadBlob or ReadSound tells which entry of the list it was. The second argument of ReadCount
  // is the largest count it accepts, so a count can be refused before it is used for anything.
  const TCase cases[] = {
      {"font name length negative", {0xFF, 0xFF, 0, 0}, [](TSkinReader& r) { r.ReadFont(TSkinField::sfUrlFont); },
       "Invalid font name length -1 in link font"},
      {"font name longer than the data", {0x20, 0x00, 'A', 'B'},
       [](TSkinReader& r) { r.ReadFont(TSkinField::sfUrlFont); }, "Unexpected end of file reading link font"},
      {"font without its colour", {0x01, 0x00, 'A', 0, 0, 0, 0, 9, 0, 0, 0, 204, 0, 0, 0, 0xFF},
       [](TSkinReader& r) { r.ReadFont(TSkinField::sfIcqFont); }, "Unexpected end of file reading ICQ link font"},
      {"blob length negative", Int32Bytes(-5), [](TSkinReader& r) { r.ReadBlob(TSkinField::sfSounds, 3); },
       "Invalid length -5 of sound 3"},
      {"blob longer than the data", Concat({Int32Bytes(100), Bytes(10, 0)}),
       [](TSkinReader& r) { r.ReadSound(TSkinField::sfSounds, 2); },
       "Unexpected end of file reading sound 2 (100 bytes declared, 10 left)"},
      {"count negative", Int32Bytes(-1), [](TSkinReader& r) { r.ReadCount(TSkinField::sfTrayCount, 100); },
       "Invalid tray icon count -1"},
      {"count absurd", Int32Bytes(0x7FFFFFFF), [](TSkinReader& r) { r.ReadCount(TSkinField::sfSoundCount, 1024); },
       "Invalid sound count 2147483647"},
      {"int32 cut off", {1, 2, 3}, [](TSkinReader& r) { r.ReadInt32(TSkinField::sfFireGreen); },
       "Unexpected end of file reading fire palette green"},
      {"bitmap missing entirely", {}, [](TSkinReader& r) { r.ReadBitmap(TSkinField::sfNoFace); },
       "Unexpected end of file reading no-face picture"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A field before it, so that the error has to report where its own field starts.
    const Bytes data = Concat({Int32Bytes(42), c.Data});
    TSkinReader r(data.data(), data.size());
    // Takes the 42 and leaves the reader at offset 4, where the damaged record starts. If this
    // went wrong the offset checked below would mean nothing, hence ASSERT.
    ASSERT_EQ(r.ReadInt32(TSkinField::sfFireRed), 42);
    try {
      c.Read(r);
      ADD_FAILURE() << "no error";
    } catch (const ESkinError& e) {
      // The whole text is compared, so changing the wording of an error or the name of a field
      // means changing this table too.
      EXPECT_EQ(e.what(), std::string(c.Message));
      EXPECT_EQ(e.Kind(), TSkinErrorKind::sekDamaged);
      EXPECT_EQ(e.Offset(), 4u);
    }
  }
}

// Two rules are tested side by side. ReadIcon checks the icon while reading and refuses the field,
// whereas ReadSound hands over whatever the blob holds and leaves the judgement to CheckWaveImage.
// The Icon flag of a case chooses which rule applies.
TEST(SkinFieldTypes, IconsAndSoundsWhoseInnerSizesLieAreRefused) {
  struct TCase {
    const char* Name;
    std::function<Bytes()> Make;
    bool Icon;
    const char* Part;  // of the message
  };
  // In Icon(), offset 2 is the type, 4 the image count, 14 the image length, 18 its offset, and
  // the bitmap's width and height are at 26 and 30. In Wave(), 4 is the RIFF size, 12 and 36 the
  // chunk tags and 40 the data size. Icon(16, 1) ends exactly with its image, 22 + 1128 = 1150
  // bytes, so one byte more is already outside; 200 directory entries would need 6 + 200 * 16 =
  // 3206 bytes.
  const TCase cases[] = {
      {"icon image longer than the blob",
       [] { Bytes b = Icon(16, 1); Patch32(b, 14, Get32(b, 14) + 1); return b; }, true, "lies outside"},
      {"icon image offset past the end", [] { Bytes b = Icon(16, 1); Patch32(b, 18, 5000); return b; }, true,
       "lies outside"},
      {"icon directory longer than the blob", [] { Bytes b = Icon(16, 1); b[4] = 200; return b; }, true,
       "directory"},
      {"icon of no images", [] { Bytes b = Icon(16, 1); b[4] = 0; return b; }, true, "no image"},
      {"cursor instead of icon", [] { Bytes b = Icon(16, 1); b[2] = 2; return b; }, true, "not an icon"},
      {"icon bitmap larger than its image",
       [] { Bytes b = Icon(16, 1); Patch32(b, 22 + 4, 64); Patch32(b, 22 + 8, 128); return b; }, true, "needs"},
      {"icon cut short", [] { Bytes b = Icon(16, 1); b.resize(b.size() - 1); return b; }, true, "lies outside"},
      {"RIFF size beyond the blob", [] { Bytes b = Wave(100, 9); Patch32(b, 4, Get32(b, 4) + 2); return b; },
       false, "RIFF size"},
      {"data chunk beyond the RIFF data", [] { Bytes b = Wave(100, 9); Patch32(b, 40, 1000); return b; }, false,
       "runs past"},
      {"no format chunk", [] { Bytes b = Wave(100, 9); std::memcpy(&b[12], "junk", 4); return b; }, false,
       "no format chunk"},
      {"no data chunk", [] { Bytes b = Wave(100, 9); std::memcpy(&b[36], "junk", 4); return b; }, false,
       "no data chunk"},
      {"not a WAV", [] { return Bytes(64, 'x'); }, false, "not a RIFF WAVE"},
      // What the player reads of the format chunk, whatever the format, must be in it.
      {"format chunk shorter than its fixed fields", [] { return WaveOfFormat(1, 14, 0, 1); }, false,
       "too short"},
      {"compressed format without the size of its extra bytes", [] { return WaveOfFormat(0x11, 16, 0, 256); },
       false, "no size of its extra bytes"},
      {"extra bytes past the format chunk", [] { return WaveOfFormat(0xFFFE, 24, 22, 4); }, false,
       "22 extra bytes of format 65534 run past its 24-byte chunk"},
      {"a block of no bytes, by which the player divides", [] { return WaveOfFormat(0x31, 20, 2, 0); }, false,
       "block size of 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes item = c.Make();
    // The blob's own length is truthful, so the reader gets past it and what is wrong lies inside
    // the item.
    const Bytes blob = Concat({Int32Bytes(static_cast<int32_t>(item.size())), item});
    TSkinReader r(blob.data(), blob.size());
    if (c.Icon) {
      try {
        r.ReadIcon(TSkinField::sfTrayIcons, 2);
        ADD_FAILURE() << "no error";
      } catch (const ESkinError& e) {
        // rfind with position 0 tests for a prefix: it finds the text at 0 or not at all. The
        // number 2 passed to ReadIcon has to turn up in the message.
        EXPECT_EQ(std::string(e.what()).rfind("Invalid icon in tray icon 2: ", 0), 0u) << e.what();
        EXPECT_TRUE(Contains(e.what(), c.Part)) << e.what();
      }
      // Icon cases end here; what follows in the loop concerns sounds.
      continue;
    }
    // A sound the player would refuse is still the skin's: kept byte for byte, never damage of the file.
    EXPECT_EQ(r.ReadSound(TSkinField::sfSounds, 1), item);
    EXPECT_EQ(r.Remaining(), 0u);
    try {
      CheckWaveImage(item.data(), item.size());
      ADD_FAILURE() << "no error";
    } catch (const EMediaError& e) {
      EXPECT_TRUE(Contains(e.what(), c.Part)) << e.what();
    }
  }
  // The unchanged ones pass, and a sound may be absent.
  EXPECT_NO_THROW(CheckIconImage(Icon(16, 1).data(), Icon(16, 1).size()));
  EXPECT_NO_THROW(CheckWaveImage(Wave(3, 1).data(), Wave(3, 1).size()));
  // A length of 0 with nothing behind it is how a skin says that an event has no sound. It reads
  // as an empty vector and is not an error.
  const Bytes silent = Int32Bytes(0);
  TSkinReader r(silent.data(), silent.size());
  EXPECT_TRUE(r.ReadSound(TSkinField::sfSounds, 4).empty());
}

// CheckWaveImage looks at structure: chunks that fit, a long enough format chunk, a block size
// that is not zero. The format tag itself is not a reason to refuse.
TEST(SkinFieldTypes, WavesOfEveryFormatWhoseStructureHoldsArePlayable) {
  struct TCase {
    const char* Name;
    Bytes Wav;
  };
  // WaveOfFormat takes the format tag, the length of the format chunk, the number of extra bytes
  // and the block size. The chunk has to hold 18 bytes plus the extra ones: 18 + 2 = 20, 18 + 32 =
  // 50 and 18 + 22 = 40 fit here, while the 24-byte chunk with 22 extra bytes in the test above
  // does not. Wave() makes the plain 16-byte PCM chunk, which has no extra size field.
  const TCase cases[] = {
      {"8-bit PCM", Wave(100, 9)},
      {"PCM with the extra size field", WaveOfFormat(1, 18, 0, 2)},
      {"IMA ADPCM", WaveOfFormat(0x11, 20, 2, 256)},
      {"Microsoft ADPCM with its coefficients", WaveOfFormat(0x02, 50, 32, 256)},
      {"GSM 6.10", WaveOfFormat(0x31, 20, 2, 65)},
      {"extensible", WaveOfFormat(0xFFFE, 40, 22, 4)},
      {"floating-point samples", WaveOfFormat(3, 18, 0, 4)},
      // What the fields say about the samples is the codec's to judge, not a reason to keep a sound silent.
      {"12-bit samples", [] { Bytes b = Wave(100, 9); b[34] = 12; return b; }()},
      {"bytes per second not rate times block", [] { Bytes b = Wave(100, 9); Patch32(b, 28, 44100); return b; }()},
      {"a LIST chunk of odd size before the format", [] {
         Bytes b = Wave(100, 9);
         // The chunk declares 3 bytes and carries a fourth as padding, 12 bytes in all with its
         // header. A parser that forgot to step over the pad byte would look for the format tag
         // one byte early.
         const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
         // Offset 12 is right behind the WAVE tag, where the first chunk starts. The RIFF size has
         // to grow by the same 12 bytes, from 136 to 148, or the last samples would lie outside
         // it.
         b.insert(b.begin() + 12, list.begin(), list.end());
         Patch32(b, 4, Get32(b, 4) + static_cast<uint32_t>(list.size()));
         return b;
       }()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_NO_THROW(CheckWaveImage(c.Wav.data(), c.Wav.size()));
  }
}

TEST(SkinFieldTypes, FontSizesBeyondAnyWindowAreDamageAndAreNotWritten) {
  // The values just beyond the range on both sides, a plainly absurd one, and INT32_MIN, whose
  // magnitude does not fit an int32, so a check that first negates the size would go wrong on it.
  for (int32_t size : {201, -201, 100000, INT32_MIN}) {
    SCOPED_TRACE(size);
    TSkinFont f = MakeFont("Arial", false, false, 10, 204, 0);
    TSkinWriter w;
    // A valid font is written first and its size patched afterwards, since the writer itself
    // refuses such sizes, as the end of the loop shows.
    w.WriteFont(f, TSkinField::sfNormalFont);
    Bytes bytes = w.Bytes();
    Patch32(bytes, 2 + 5 + 4, static_cast<uint32_t>(size));  // after the name's length, the name and the styles
    TSkinReader r(bytes.data(), bytes.size());
    try {
      r.ReadFont(TSkinField::sfNormalFont);
      ADD_FAILURE() << "read";
    } catch (const ESkinError& e) {
      EXPECT_EQ(e.Kind(), TSkinErrorKind::sekDamaged);
      EXPECT_TRUE(Contains(e.what(), "Invalid font size " + std::to_string(size))) << e.what();
    }
    f.Size = size;
    // The writer keeps to the same range as the reader. Otherwise it could save a skin that could
    // not be loaded again.
    EXPECT_THROW(TSkinWriter().WriteFont(f, TSkinField::sfNormalFont), ESkinError);
  }
  // Pixel heights (negative sizes) within the range are fonts like any other.
  for (int32_t size : {200, -200, -12, 0}) {
    // Both ends of the range count as valid, and so does 0. The sign has to survive the trip
    // through the unsigned 32-bit field.
    TSkinWriter w;
    w.WriteFont(MakeFont("Arial", false, false, size, 204, 0), TSkinField::sfNormalFont);
    TSkinReader r(w.Bytes().data(), w.Bytes().size());
    EXPECT_EQ(r.ReadFont(TSkinField::sfNormalFont).Size, size);
  }
}

// A picture has no length field in a skin. The file size inside the BMP header is what tells the
// reader where the next field begins, which is why that header is checked so closely.
TEST(SkinFieldTypes, BitmapFieldsTakeExactlyOneImageEachAndCheckItsHeader) {
  const TSkinBitmap a = Picture(3, 2, 1), b = Picture(5, 1, 2);
  const Bytes two = Concat({a.Bytes(), b.Bytes()});
  TSkinReader r(two.data(), two.size());
  EXPECT_EQ(r.ReadBitmap(TSkinField::sfRowEnd), a);
  // The reader must stand on the first byte of the second image now, having taken the first one's
  // bytes and no more.
  EXPECT_EQ(r.Position(), a.Bytes().size());
  const TSkinBitmap second = r.ReadBitmap(TSkinField::sfRowTile);
  EXPECT_EQ(second, b);
  EXPECT_EQ(second.Width(), 5);
  EXPECT_EQ(second.Height(), 1);

  struct TCase {
    const char* Name;
    std::function<void(Bytes&)> Damage;
    const char* Message;
  };
  // BMP offsets used below: 2 file size, 14 header size, 18 width, 22 height, 28 bits per pixel,
  // 30 compression. A row of 5 pixels takes 16 bytes, so 400 rows would need 6400, far more than
  // the declared size. For a plain picture that comparison also stops huge dimensions, but a
  // compressed one has no fixed length to compare with and needs a limit on its pixels.
  const TCase cases[] = {
      {"no BM signature", [](Bytes& d) { d[0] = 'X'; }, "Invalid bitmap in list row tile: not a BMP image"},
      {"file size beyond the file", [](Bytes& d) { Patch32(d, 2, 0x7FFFFFF0); },
       "Unexpected end of file reading list row tile"},
      {"rows beyond the file size", [](Bytes& d) { Patch32(d, 22, 400); },
       "Invalid bitmap in list row tile: BMP file size"},
      {"huge plain picture in a small entry", [](Bytes& d) { Patch32(d, 18, 30000); Patch32(d, 22, 30000); },
       "Invalid bitmap in list row tile: BMP file size"},
      {"huge compressed picture", [](Bytes& d) {
         // 8-bit RLE of 30000 x 30000 that ends at once: 2 bytes could demand 900 MB.
         Patch32(d, 18, 30000); Patch32(d, 22, 30000); d[28] = 8; Patch32(d, 30, 1);
       }, "Invalid bitmap in list row tile: compressed picture of 30000x30000 pixels is too large"},
      {"unknown header size", [](Bytes& d) { Patch32(d, 14, 41); }, "Invalid bitmap in list row tile: unknown"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh copy for each case, so that damage does not add up from one to the next.
    Bytes damaged = b.Bytes();
    c.Damage(damaged);
    const Bytes data = Concat({a.Bytes(), damaged});
    TSkinReader reader(data.data(), data.size());
    reader.ReadBitmap(TSkinField::sfRowEnd);
    try {
      reader.ReadBitmap(TSkinField::sfRowTile);
      ADD_FAILURE() << "no error";
    } catch (const ESkinError& e) {
      // Compared as a prefix, because several messages go on with details that the table leaves
      // out.
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
      EXPECT_EQ(e.Field(), TSkinField::sfRowTile);
      // The offset is that of the second picture, not of the byte inside it that is wrong.
      EXPECT_EQ(e.Offset(), a.Bytes().size());
    }
  }
}

// FromBytes insists on one image and nothing behind it. In a skin an extra byte would be taken for
// the start of the next field and shift the rest of the file.
TEST(SkinFieldTypes, SkinBitmapsRefuseTrailingBytes) {
  Bytes bytes = Picture(2, 2, 7).Bytes();
  bytes.push_back(0);
  EXPECT_THROW(TSkinBitmap::FromBytes(bytes), bmp::EBmpError);
}

TEST(SkinFieldTypes, PickedBitmapFilesAreReadAsWholeFilesAndStoredAsOneImage) {
  const TSkinBitmap proper = Picture(5, 3, 77);
  // A proper file is kept as it is.
  EXPECT_EQ(TSkinBitmap::FromFile(proper.Bytes()).Bytes(), proper.Bytes());
  struct TCase {
    const char* Name;
    std::function<void(Bytes&)> Make;
  };
  const TCase cases[] = {
      {"size field 0", [](Bytes& b) { Patch32(b, 2, 0); }},
      {"bytes after the picture", [](Bytes& b) { b.insert(b.end(), 7, 0xEE); }},
      {"size field 0 and bytes after the picture", [](Bytes& b) { Patch32(b, 2, 0); b.insert(b.end(), 3, 1); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes file = proper.Bytes();
    c.Make(file);
    // Proves that the case needs the tolerant path: FromBytes refuses the same bytes that FromFile
    // accepts on the next line.
    EXPECT_THROW(TSkinBitmap::FromBytes(file), bmp::EBmpError);
    const TSkinBitmap picked = TSkinBitmap::FromFile(file);
    EXPECT_EQ(picked.Width(), 5);
    EXPECT_EQ(picked.Height(), 3);
    // Tolerance must not cost content: the decoded pixels are those of the proper file, not just a
    // picture of the same size.
    EXPECT_EQ(picked.Decode().Bits, proper.Decode().Bits);
    // What a skin stores of it is exactly one image again, which the reader walks past.
    EXPECT_NO_THROW(TSkinBitmap::FromBytes(picked.Bytes()));
  }
  // The caps stay: a few bytes that claim a picture beyond them are refused before decoding.
  bmp::TDib dib = bmp::MakeDib(8, 8, 8);
  // A valid 8 x 8 image is written and then made to claim 30000 x 30000 compressed pixels. The
  // size field is set to 0 so that the tolerant handling of picked files is the path that has to
  // apply the limit.
  Bytes rle = bmp::WriteBmp(dib);
  Patch32(rle, 2, 0);
  Patch32(rle, 14 + 4, 30000);
  Patch32(rle, 14 + 8, 30000);
  Patch32(rle, 14 + 16, 1);  // RLE8
  EXPECT_THROW(TSkinBitmap::FromFile(rle), bmp::EBmpError);
  // Sixty bytes without a BMP signature: FromFile forgives a wrong length, not a file that is no
  // bitmap.
  EXPECT_THROW(TSkinBitmap::FromFile(Bytes(60, 'x')), bmp::EBmpError);
}

// ---------------------------------------------------------------------------------------------------------
// Header

TEST(SkinHeader, AnythingButTheMagicNumberIsNotASkinBeforeAnythingIsRead) {
  // The tail of a good file goes into two of the cases, so nothing but the first four bytes can be
  // the reason for refusing them.
  const Bytes good = WriteSkin(SampleSkin());
  struct TCase {
    const char* Name;
    Bytes Data;
  };
  // The valid magic is 39 30 00 00. One case has the same number in the opposite byte order,
  // another has 12346, and two are too short or empty, which counts as not a skin and not as a
  // damaged one.
  const TCase cases[] = {
      {"empty", {}},
      {"three bytes", {0x39, 0x30, 0x00}},
      {"big-endian magic", Concat({Bytes{0x00, 0x00, 0x30, 0x39}, Bytes(good.begin() + 4, good.end())})},
      {"one byte off", Concat({Bytes{0x3A, 0x30, 0x00, 0x00}, Bytes(good.begin() + 4, good.end())})},
      {"a bitmap", Picture(4, 4, 1).Bytes()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSkinFile skin;
    const ESkinError e = ReadFailure(c.Data, skin);
    EXPECT_EQ(e.Kind(), TSkinErrorKind::sekNotASkin);
    // ReadTo names the field at which the read stopped, and Has() is false for that field itself.
    // This pair means that nothing at all was read.
    EXPECT_EQ(skin.ReadTo, TSkinField::sfMagic);
    EXPECT_FALSE(skin.Has(TSkinField::sfMagic));
  }
}

TEST(SkinHeader, OtherVersionsAreRefusedNamingTheVersionReadAndTheSupportedOne) {
  // The negative version shows that the field is handled as signed: the message has to say -1, not
  // 4294967295.
  for (int32_t version : {1, 2, -1}) {
    SCOPED_TRACE(version);
    Bytes file = WriteSkin(SampleSkin());
    Patch32(file, 4, static_cast<uint32_t>(version));
    TSkinFile skin;
    const ESkinError e = ReadFailure(file, skin);
    EXPECT_EQ(e.Kind(), TSkinErrorKind::sekBadVersion);
    EXPECT_EQ(e.Version(), version);
    // Pins the constant, because the expected message below has the 0 written out.
    EXPECT_EQ(kSkinVersion, 0);
    EXPECT_EQ(e.what(), "Bad skin version " + std::to_string(version) + ". Supported version: 0");
    EXPECT_EQ(skin.ReadTo, TSkinField::sfVersion);
    // The header check alone has to reach the same verdict as the full read.
    EXPECT_THROW(CheckSkinHeader(file.data(), file.size()), ESkinError);
  }
  // The magic is complete and one byte of the version follows. From here on a short file is a
  // damaged skin, no longer something that is not a skin.
  const Bytes magicOnly = {0x39, 0x30, 0x00, 0x00, 0x00};
  TSkinFile skin;
  const ESkinError e = ReadFailure(magicOnly, skin);
  EXPECT_EQ(e.Kind(), TSkinErrorKind::sekDamaged);
  EXPECT_EQ(e.Field(), TSkinField::sfVersion);
}

// ---------------------------------------------------------------------------------------------------------
// Layout: whole files from the writer, compared with what the format says.

// Offset of the first byte where two files differ.
size_t FirstDifference(const Bytes& a, const Bytes& b) {
  // Compares up to the shorter length, and gives that length when one file is a prefix of the
  // other. The tests below write two skins that differ in one choice and so find that field's
  // offset without computing the lengths before it. Numbers are stored low byte first, so 2
  // against 0 differ in their very first byte.
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

TEST(SkinLayout, EveryFieldReadsBackAsWritten) {
  const TSkinFile sample = SampleSkin();
  const Bytes file = WriteSkin(sample);
  EXPECT_EQ(Get32(file, 0), 12345u);
  EXPECT_EQ(Get32(file, 4), 0u);
  TSkinFile skin;
  ReadSkin(file.data(), file.size(), skin);
  EXPECT_EQ(skin.ReadTo, TSkinField::sfEnd);
  // Writing the skin again and getting the same bytes covers the whole file at once. The
  // comparisons after it are there to name the member when something is wrong.
  EXPECT_EQ(WriteSkin(skin), file);
  EXPECT_EQ(skin.Border1.RightBottom, sample.Border1.RightBottom);
  EXPECT_EQ(skin.Border2.Left, sample.Border2.Left);
  EXPECT_EQ(skin.LowerJunction, sample.LowerJunction);
  EXPECT_EQ(skin.EntryFont, sample.EntryFont);
  EXPECT_EQ(skin.IcqFont, sample.IcqFont);
  EXPECT_EQ(skin.Sounds, sample.Sounds);
  EXPECT_EQ(skin.FireBlue, 300);
  EXPECT_EQ(skin.FireMask, sample.FireMask);
  EXPECT_EQ(skin.BackgroundBitmap, sample.BackgroundBitmap);
  EXPECT_EQ(skin.BackgroundStyle, 3);
  EXPECT_EQ(skin.PrivateRuleColor, clNone);
  EXPECT_EQ(skin.TrayIcons, sample.TrayIcons);
  EXPECT_EQ(skin.PopListInactive, sample.PopListInactive);
}

// The file assembled here byte by byte in the documented order, with neither the writer nor the layout
// the reader walks: every field has a value of its own, so two fields read in each other's place fail.
TEST(SkinLayout, AHandAssembledFileReadsFieldByField) {
  Bytes file;
  Put32(file, 12345);
  Put32(file, 0);
  int next = 1;
  // A picture whose width is its number in the file: a field that got another's picture shows it.
  const auto picture = [&] {
    // The width doubles as the picture's serial number, starting at 1, so the check at the end can
    // compare the width of the i-th picture with i + 1.
    const int width = next++;
    const TSkinBitmap p = Picture(width, 1, static_cast<uint8_t>(width));
    file.insert(file.end(), p.Bytes().begin(), p.Bytes().end());
  };
  const auto font = [&](const std::string& name, uint8_t styles, int32_t size, int32_t charset, uint32_t colour) {
    Put16(file, static_cast<uint32_t>(name.size()));
    file.insert(file.end(), name.begin(), name.end());
    // Bits 0 to 3 of `styles` are bold, italic, underline and strikeout. The value 3 gives FF FF
    // 00 00, bold and italic.
    for (int bit = 0; bit < 4; ++bit) file.push_back((styles >> bit & 1) ? 0xFF : 0x00);
    Put32(file, static_cast<uint32_t>(size));
    Put32(file, static_cast<uint32_t>(charset));
    Put32(file, colour);
  };
  const auto blob = [&](const Bytes& bytes) {
    Put32(file, static_cast<uint32_t>(bytes.size()));
    file.insert(file.end(), bytes.begin(), bytes.end());
  };
  for (int i = 0; i < 16 + 3; ++i) picture();           // borders 1 and 2, tile, junctions: 1..19
  picture(), picture();                                  // button end 20, tile 21
  // Colours are numbered 1 to 0x15 in file order, those inside the fonts included, so a colour
  // found in the wrong member also tells where it came from.
  font("Button", 1, 8, 204, 0x000001);
  Put32(file, 0x000002), Put32(file, 0x000003), Put32(file, 0x000004);
  for (int i = 0; i < 4; ++i) picture();                // rows: 22..25
  font("Rows", 2, 9, 0, 0x000005);
  Put32(file, 0x000006);
  font("Entry", 4, 10, 1, 0x000007);
  Put32(file, 0x000008);
  font("Combo", 8, 11, 2, 0x000009);
  Put32(file, 0x00000A);
  // The count says 2 and two blobs follow. The second has length 0, so an absent sound still takes
  // up its four bytes.
  Put32(file, 2);
  blob(Wave(11, 1)), blob({});
  Put32(file, 701), Put32(file, 502), Put32(file, 303);
  // The mask flag is set, so a picture has to follow; with 0 the background kind would come next.
  Put32(file, 1);
  picture();                                             // fire mask 26
  Put32(file, kBackgroundBitmap);
  picture();                                             // background 27
  Put32(file, 4);
  Put32(file, 0x00000B);
  font("Normal", 0, 12, 204, 0x00000C);
  font("Info", 1, 13, 204, 0x00000D);
  Put32(file, 0x00000E);
  font("Private", 2, 14, 204, 0x00000F);
  Put32(file, 0x000010);
  font("Url", 4, 15, 204, 0x000011);
  Put32(file, 0x000012);
  font("Icq", 8, 16, 204, 0x000013);
  Put32(file, 0x000014);
  font("Name", 3, 17, 204, 0x000015);
  Put32(file, 3);
  // The third icon is 32 pixels wide and its blob longer than the others, so icons of mixed sizes
  // are read by their own lengths.
  blob(Icon(16, 1)), blob(Icon(16, 2)), blob(Icon(32, 3));
  for (int i = 0; i < 5; ++i) picture();                // no face 28, menu 29/30, pop list 31/32

  TSkinFile s;
  ReadSkin(file.data(), file.size(), s);
  ASSERT_EQ(s.ReadTo, TSkinField::sfEnd);
  // Listed in file order, not in the order of the declarations. The position in this array is the
  // expected serial number, so a new picture field has to be put in at its place in the file.
  const TSkinBitmap* pictures[] = {
      &s.Border1.Left, &s.Border1.LeftTop, &s.Border1.Top, &s.Border1.RightTop, &s.Border1.Right,
      &s.Border1.RightBottom, &s.Border1.Bottom, &s.Border1.LeftBottom, &s.Border2.Left, &s.Border2.LeftTop,
      &s.Border2.Top, &s.Border2.RightTop, &s.Border2.Right, &s.Border2.RightBottom, &s.Border2.Bottom,
      &s.Border2.LeftBottom, &s.Border2Tile, &s.UpperJunction, &s.LowerJunction, &s.ButtonEnd, &s.ButtonTile,
      &s.RowEnd, &s.RowTile, &s.RowSelectedEnd, &s.RowSelectedTile, &s.FireMask, &s.BackgroundBitmap, &s.NoFace,
      &s.MenuHot, &s.MenuInactive, &s.PopListHot, &s.PopListInactive};
  for (size_t i = 0; i < std::size(pictures); ++i) EXPECT_EQ(pictures[i]->Width(), static_cast<int>(i + 1)) << i;
  const struct {
    const TSkinFont* font;
    const char* name;
    bool bold, italic, underline, strikeOut;
    int32_t size;
    uint8_t charset;
    TColor colour;
  } fonts[] = {
      {&s.ButtonFont, "Button", true, false, false, false, 8, 204, 0x000001},
      {&s.RowFont, "Rows", false, true, false, false, 9, 0, 0x000005},
      {&s.EntryFont, "Entry", false, false, true, false, 10, 1, 0x000007},
      {&s.ComboFont, "Combo", false, false, false, true, 11, 2, 0x000009},
      {&s.NormalFont, "Normal", false, false, false, false, 12, 204, 0x00000C},
      {&s.InfoFont, "Info", true, false, false, false, 13, 204, 0x00000D},
      {&s.PrivateFont, "Private", false, true, false, false, 14, 204, 0x00000F},
      {&s.UrlFont, "Url", false, false, true, false, 15, 204, 0x000011},
      {&s.IcqFont, "Icq", false, false, false, true, 16, 204, 0x000013},
      {&s.NameFont, "Name", true, true, false, false, 17, 204, 0x000015},
  };
  for (const auto& f : fonts) {
    EXPECT_EQ(f.font->Name, f.name);
    EXPECT_EQ(std::make_tuple(f.font->Bold, f.font->Italic, f.font->Underline, f.font->StrikeOut, f.font->Size,
                              f.font->Charset, f.font->Color),
              std::make_tuple(f.bold, f.italic, f.underline, f.strikeOut, f.size, f.charset, f.colour))
        << f.name;
  }
  const std::pair<TColor, TColor> colours[] = {
      {s.ButtonHotColor, 0x02},   {s.ButtonShadowColor, 0x03}, {s.ButtonCancelHotColor, 0x04},
      {s.RowPrivateColor, 0x06},  {s.EntryColor, 0x08},        {s.ComboColor, 0x0A},
      {s.BackgroundColor, 0x0B},  {s.InfoRuleColor, 0x0E},     {s.PrivateRuleColor, 0x10},
      {s.UrlHoverColor, 0x12},    {s.IcqHoverColor, 0x14},
  };
  for (size_t i = 0; i < std::size(colours); ++i) EXPECT_EQ(colours[i].first, colours[i].second) << i;
  // The silent second sound keeps its place as an empty entry; dropping it would shift the numbers
  // of the sounds behind it.
  EXPECT_EQ(s.Sounds, (std::vector<TSkinBytes>{Wave(11, 1), {}}));
  EXPECT_EQ(std::make_tuple(s.FireRed, s.FireGreen, s.FireBlue), std::make_tuple(701, 502, 303));
  EXPECT_EQ(s.BackgroundKind, kBackgroundBitmap);
  EXPECT_EQ(s.BackgroundStyle, 4);
  EXPECT_EQ(s.TrayIcons, (std::vector<TSkinBytes>{Icon(16, 1), Icon(16, 2), Icon(32, 3)}));
}

TEST(SkinLayout, NoBackgroundIsKindZeroFollowedDirectlyByTheStyle) {
  TSkinFile withPicture = SampleSkin(), without = SampleSkin();
  without.BackgroundKind = kBackgroundNone;
  const Bytes a = WriteSkin(withPicture), b = WriteSkin(without);
  // The two files are equal until the kind, so the first difference is the low byte of that field.
  const size_t kind = FirstDifference(a, b);
  ASSERT_EQ(Get32(a, kind), 2u);
  ASSERT_EQ(Get32(b, kind), 0u);
  const Bytes& picture = withPicture.BackgroundBitmap.Bytes();
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), a.begin() + kind + 4));
  EXPECT_EQ(Get32(b, kind + 4), 3u);  // the style
  // From the end of the picture on, the longer file equals the shorter one from just behind its
  // kind. So kind 0 leaves no empty picture or zero length in the file.
  EXPECT_TRUE(std::equal(a.begin() + kind + 4 + picture.size(), a.end(), b.begin() + kind + 4, b.end()));

  TSkinFile read;
  ReadSkin(b.data(), b.size(), read);
  EXPECT_EQ(read.BackgroundKind, kBackgroundNone);
  EXPECT_TRUE(read.BackgroundBitmap.Empty());
  EXPECT_TRUE(read.BackgroundJpeg.Empty());
  EXPECT_EQ(read.BackgroundStyle, 3);
}

TEST(SkinLayout, UnknownBackgroundKindsCarryNoPicture) {
  TSkinFile skin = SampleSkin();
  Bytes file = WriteSkin(skin);
  skin.BackgroundKind = kBackgroundNone;
  const Bytes none = WriteSkin(skin);
  const size_t kind = FirstDifference(file, none);
  Bytes odd = none;
  // The 7 goes into the file that has no picture. If the reader took an unknown kind to be
  // followed by one, it would read the style and colour as picture data.
  Patch32(odd, kind, 7);
  TSkinFile read;
  ReadSkin(odd.data(), odd.size(), read);
  EXPECT_EQ(read.BackgroundKind, 7);
  // The colour comes after the kind and the style, and the icons much later, so both are right
  // only if no bytes were consumed for a picture.
  EXPECT_EQ(read.BackgroundColor, 0x00202020u);
  EXPECT_EQ(read.TrayIcons.size(), 3u);
  // An unknown kind is kept as it was read and written back unchanged, not turned into 0.
  EXPECT_EQ(WriteSkin(read), odd);
}

TEST(SkinLayout, JpegBackgroundIsKindOneWithTheLengthAndTheBytes) {
  // Padded to a round size, so the length field and the difference between the two files can be
  // stated as plain numbers.
  const Bytes jpeg = PadJpeg(SmallJpeg(), 1000);
  ASSERT_EQ(jpeg.size(), 1000u);
  TSkinFile skin = SampleSkin(), none = SampleSkin();
  skin.BackgroundKind = kBackgroundJpeg;
  skin.BackgroundJpeg = TSkinJpeg::FromBytes(jpeg);
  none.BackgroundKind = kBackgroundNone;
  const Bytes a = WriteSkin(skin), b = WriteSkin(none);
  const size_t kind = FirstDifference(a, b);
  EXPECT_EQ(Get32(a, kind), 1u);
  EXPECT_EQ(Get32(a, kind + 4), 1000u);
  EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), a.begin() + kind + 8));
  // Both files have the kind; the JPEG one adds a 4-byte length and 1000 bytes of picture, hence
  // 1004.
  EXPECT_EQ(a.size(), b.size() + 1004);

  TSkinFile read;
  ReadSkin(a.data(), a.size(), read);
  EXPECT_EQ(read.BackgroundJpeg.Bytes(), jpeg);
  // The reader has decoded the picture as well as kept its bytes. The comment segment added by the
  // padding changes neither width nor height.
  EXPECT_EQ(read.BackgroundJpeg.Picture().Width, 16);
  EXPECT_EQ(read.BackgroundJpeg.Picture().Height, 8);
}

TEST(SkinLayout, MaskFlagZeroIsFollowedDirectlyByTheLogSection) {
  TSkinFile masked = SampleSkin(), bare = SampleSkin();
  bare.FireMask = TSkinBitmap();
  const Bytes a = WriteSkin(masked), b = WriteSkin(bare);
  const size_t flag = FirstDifference(a, b);
  EXPECT_EQ(Get32(a, flag), 1u);
  EXPECT_EQ(Get32(b, flag), 0u);
  EXPECT_EQ(Get32(b, flag - 4), 300u);  // blue just before the flag
  EXPECT_EQ(Get32(b, flag + 4), 2u);    // then the background kind
  EXPECT_TRUE(std::equal(a.begin() + flag + 4 + masked.FireMask.Bytes().size(), a.end(), b.begin() + flag + 4,
                         b.end()));

  TSkinFile read;
  ReadSkin(b.data(), b.size(), read);
  EXPECT_TRUE(read.FireMask.Empty());
  // Has() says that the read got past the field, not that there was something in it. A skin
  // without a mask still has this field.
  EXPECT_TRUE(read.Has(TSkinField::sfFireMask));
  EXPECT_EQ(read.BackgroundBitmap, bare.BackgroundBitmap);

  // Readers take any non-zero flag for 1; the writer writes 1 again.
  Bytes five = a;
  Patch32(five, flag, 5);
  // The same object is read into again. It holds the empty mask of the first read, which has to be
  // replaced.
  ReadSkin(five.data(), five.size(), read);
  EXPECT_EQ(read.FireMask, masked.FireMask);
  EXPECT_EQ(WriteSkin(read), a);
}

TEST(SkinLayout, AnyNumberOfSoundsIsReadInOrderAndFieldsAfterThemStayInPlace) {
  for (size_t count : {0u, 2u, 4u, 6u}) {
    SCOPED_TRACE(count);
    TSkinFile skin = SampleSkin();
    skin.Sounds.clear();
    // Entry 1 is the silent one, and the lengths grow by one from entry to entry, so a change of
    // order cannot go unnoticed.
    for (size_t i = 0; i < count; ++i) skin.Sounds.push_back(i == 1 ? Bytes() : Wave(5 + i, static_cast<uint8_t>(i)));
    const Bytes file = WriteSkin(skin);
    TSkinFile read;
    ReadSkin(file.data(), file.size(), read);
    ASSERT_EQ(read.Sounds.size(), count);
    EXPECT_EQ(read.Sounds, skin.Sounds);
    // With a count of 0 there is no such entry to look at.
    if (count > 1) {
      EXPECT_TRUE(read.Sounds[kSoundLeave].empty());  // absent: silent
    }
    EXPECT_EQ(read.FireRed, 700);
    EXPECT_EQ(read.FireMask, skin.FireMask);
    // Nearly the last field of the file. It is right only if the sounds were stepped over at
    // exactly their stored lengths.
    EXPECT_EQ(read.PopListHot, skin.PopListHot);
  }
}

TEST(SkinLayout, SoundsAreWrittenAndReadBackByteForByteWhateverTheyHold) {
  TSkinFile skin = SampleSkin();
  Bytes lying = Wave(50, 7);
  Patch32(lying, 4, 100000);  // a RIFF size far past the image
  // Bytes that are no WAV, one with a false RIFF size, a compressed one and an absent one. The
  // reader has to go by the blob's length; following the false RIFF size would take it into the
  // fields behind the sound.
  skin.Sounds = {Bytes(40, 1), lying, WaveOfFormat(0x31, 20, 2, 65), {}};
  const Bytes file = WriteSkin(skin);
  TSkinFile read;
  ReadSkin(file.data(), file.size(), read);
  EXPECT_EQ(read.ReadTo, TSkinField::sfEnd);
  EXPECT_EQ(read.Sounds, skin.Sounds);
  EXPECT_EQ(read.PopListInactive, skin.PopListInactive);
  EXPECT_EQ(WriteSkin(read), file);
}

// An unwritable skin has to be reported with the field that is at fault. The fire mask is not
// among these cases, because an empty one is allowed and is written as flag 0.
TEST(SkinLayout, WriterRefusesWhatTheFormatCannotHoldNamingTheField) {
  using TAccess = std::function<TSkinBitmap&(TSkinFile&)>;
  // The accessors return references, so the loop can empty one picture of an otherwise complete
  // skin.
  const std::pair<TSkinField, TAccess> pictures[] = {
      {TSkinField::sfBorder1Left, [](TSkinFile& s) -> TSkinBitmap& { return s.Border1.Left; }},
      {TSkinField::sfBorder1LeftBottom, [](TSkinFile& s) -> TSkinBitmap& { return s.Border1.LeftBottom; }},
      {TSkinField::sfBorder2RightTop, [](TSkinFile& s) -> TSkinBitmap& { return s.Border2.RightTop; }},
      {TSkinField::sfBorder2Tile, [](TSkinFile& s) -> TSkinBitmap& { return s.Border2Tile; }},
      {TSkinField::sfUpperJunction, [](TSkinFile& s) -> TSkinBitmap& { return s.UpperJunction; }},
      {TSkinField::sfButtonTile, [](TSkinFile& s) -> TSkinBitmap& { return s.ButtonTile; }},
      {TSkinField::sfRowSelectedEnd, [](TSkinFile& s) -> TSkinBitmap& { return s.RowSelectedEnd; }},
      {TSkinField::sfBackgroundPicture, [](TSkinFile& s) -> TSkinBitmap& { return s.BackgroundBitmap; }},
      {TSkinField::sfNoFace, [](TSkinFile& s) -> TSkinBitmap& { return s.NoFace; }},
      {TSkinField::sfPopListInactive, [](TSkinFile& s) -> TSkinBitmap& { return s.PopListInactive; }},
  };
  for (const auto& [field, access] : pictures) {
    SCOPED_TRACE(SkinFieldName(field));
    TSkinFile skin = SampleSkin();
    access(skin) = TSkinBitmap();
    try {
      WriteSkin(skin);
      ADD_FAILURE() << "written";
    } catch (const ESkinError& e) {
      EXPECT_EQ(e.Kind(), TSkinErrorKind::sekUnwritable);
      EXPECT_EQ(e.Field(), field);
      EXPECT_TRUE(Contains(e.what(), SkinFieldName(field))) << e.what();
    }
  }
  struct TCase {
    const char* Name;
    std::function<void(TSkinFile&)> Spoil;
    TSkinField Field;
  };
  // SampleSkin has a background bitmap but no JPEG, so changing the kind alone is enough for the
  // first case. The name length is a signed 16-bit field: 40000 would read back as 40000 - 65536 =
  // -25536.
  const TCase cases[] = {
      {"JPEG kind without a picture", [](TSkinFile& s) { s.BackgroundKind = kBackgroundJpeg; },
       TSkinField::sfBackgroundPicture},
      {"icon that is not one", [](TSkinFile& s) { s.TrayIcons[1] = Bytes(40, 1); }, TSkinField::sfTrayIcons},
      {"empty icon", [](TSkinFile& s) { s.TrayIcons[0].clear(); }, TSkinField::sfTrayIcons},
      {"face name over 32767 bytes", [](TSkinFile& s) { s.ComboFont.Name.assign(40000, 'a'); },
       TSkinField::sfComboFont},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSkinFile skin = SampleSkin();
    c.Spoil(skin);
    try {
      WriteSkin(skin);
      ADD_FAILURE() << "written";
    } catch (const ESkinError& e) {
      EXPECT_EQ(e.Kind(), TSkinErrorKind::sekUnwritable);
      EXPECT_EQ(e.Field(), c.Field);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Damaged copies of the generated default skin

// What a partial read must hold: each field the read got past equals the intact file's, each other
// one still has its default.
void ExpectPrefixOf(const TSkinFile& partial, const TSkinFile& full) {
  // Holds the defaults of a skin that nothing was read into, the expected value for fields the
  // read did not get past.
  const TSkinFile blank;
  // `member` picks one value out of whichever skin it is given. Has() is false for the field where
  // the read stopped, so a value read halfway and left in the skin fails here too.
  auto same = [&](TSkinField f, const auto& member) {
    const auto& expected = partial.Has(f) ? member(full) : member(blank);
    EXPECT_TRUE(member(partial) == expected) << "field " << SkinFieldName(f) << " with ReadTo "
                                             << SkinFieldName(partial.ReadTo);
  };
  same(TSkinField::sfBorder1Top, [](const TSkinFile& s) { return s.Border1.Top; });
  same(TSkinField::sfBorder1LeftBottom, [](const TSkinFile& s) { return s.Border1.LeftBottom; });
  same(TSkinField::sfBorder2Right, [](const TSkinFile& s) { return s.Border2.Right; });
  same(TSkinField::sfBorder2Tile, [](const TSkinFile& s) { return s.Border2Tile; });
  same(TSkinField::sfLowerJunction, [](const TSkinFile& s) { return s.LowerJunction; });
  same(TSkinField::sfButtonFont, [](const TSkinFile& s) { return s.ButtonFont; });
  same(TSkinField::sfButtonCancelHotColor, [](const TSkinFile& s) { return s.ButtonCancelHotColor; });
  same(TSkinField::sfRowSelectedTile, [](const TSkinFile& s) { return s.RowSelectedTile; });
  same(TSkinField::sfRowPrivateColor, [](const TSkinFile& s) { return s.RowPrivateColor; });
  same(TSkinField::sfComboColor, [](const TSkinFile& s) { return s.ComboColor; });
  same(TSkinField::sfFireGreen, [](const TSkinFile& s) { return s.FireGreen; });
  same(TSkinField::sfFireMask, [](const TSkinFile& s) { return s.FireMask; });
  same(TSkinField::sfBackgroundKind, [](const TSkinFile& s) { return s.BackgroundKind; });
  // Compares the JPEG and not the bitmap, so it says something about skins with a JPEG background,
  // as Default.skn has.
  same(TSkinField::sfBackgroundPicture, [](const TSkinFile& s) { return s.BackgroundJpeg.Bytes(); });
  same(TSkinField::sfBackgroundColor, [](const TSkinFile& s) { return s.BackgroundColor; });
  same(TSkinField::sfPrivateFont, [](const TSkinFile& s) { return s.PrivateFont; });
  same(TSkinField::sfIcqHoverColor, [](const TSkinFile& s) { return s.IcqHoverColor; });
  same(TSkinField::sfNameFont, [](const TSkinFile& s) { return s.NameFont; });
  same(TSkinField::sfNoFace, [](const TSkinFile& s) { return s.NoFace; });
  same(TSkinField::sfPopListHot, [](const TSkinFile& s) { return s.PopListHot; });
  // Sounds and icons: the ones read so far, in order, also when the read stopped among them.
  for (auto list : {&TSkinFile::Sounds, &TSkinFile::TrayIcons}) {
    const auto& got = partial.*list;
    const auto& all = full.*list;
    // ASSERT, since the three-iterator std::equal below walks through `all` for as many entries as
    // `got` has.
    ASSERT_LE(got.size(), all.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
  }
  // Once the read is past the list a correct beginning is not enough; it has to be complete.
  if (partial.Has(TSkinField::sfSounds)) {
    EXPECT_EQ(partial.Sounds.size(), full.Sounds.size());
  }
  if (partial.Has(TSkinField::sfTrayIcons)) {
    EXPECT_EQ(partial.TrayIcons.size(), full.TrayIcons.size());
  }
}

struct TFieldStart {
  // Offset counts from the start of the file. Index separates the entries of the sound and icon
  // lists, which share one TSkinField; the tests look up the other fields with 0.
  size_t Offset;
  TSkinField Field;
  int Index;
};

// Every field's start, found by cutting the file just before the start of the field found last: the
// read then fails inside the field before it and reports where that one starts.
std::vector<TFieldStart> FieldStarts(const Bytes& file) {
  std::vector<TFieldStart> starts;
  // The search runs backwards. With the third field at 8, reading 7 bytes fails in the version and
  // gives 4, reading 3 bytes fails in the magic and gives 0, and the loop ends.
  size_t cut = file.size();
  while (cut > 0) {
    TSkinFile skin;
    try {
      ReadSkin(file.data(), cut - 1, skin);
      ADD_FAILURE() << "a read of " << cut - 1 << " bytes succeeded";
      break;
    } catch (const ESkinError& e) {
      // Each step has to move towards the start. An error offset that did not would make the loop
      // run forever, so it is reported and the search ends.
      if (e.Offset() >= cut) {
        ADD_FAILURE() << "field start " << e.Offset() << " is not before " << cut;
        break;
      }
      starts.push_back(TFieldStart{e.Offset(), e.Field(), e.Index()});
      cut = e.Offset();
    }
  }
  // Found from last to first. The tests use binary search and neighbouring entries, so they need
  // ascending order.
  std::reverse(starts.begin(), starts.end());
  return starts;
}

class SkinDamage : public ::testing::Test {
protected:
  // Done once for the whole suite, because finding the starts reads the skin once per field. The
  // three objects are shared by the tests, which must not change them: damage goes into a copy of
  // *File.
  static void SetUpTestSuite() {
    File = new Bytes(ReadFileBytes(Generated("Default.skn")));
    Intact = new TSkinFile;
    ReadSkin(File->data(), File->size(), *Intact);
    Starts = new std::vector<TFieldStart>(FieldStarts(*File));
  }
  static void TearDownTestSuite() {
    delete File;
    delete Intact;
    delete Starts;
  }

  // Reads a damaged copy: it must either succeed or stop with ESkinError at or after `firstDamaged`.
  static bool TryDamaged(const Bytes& data, size_t length, size_t firstDamaged) {
    TSkinFile skin;
    try {
      ReadSkin(data.data(), length, skin);
      return true;
    } catch (const ESkinError& e) {
      // Bytes before `firstDamaged` are those of the intact file, so an error reported earlier
      // would mean that the reader misjudged a good field or gave a wrong offset.
      EXPECT_GE(e.Offset(), firstDamaged) << e.what();
      // The error and the partly filled skin have to agree on where the read stopped.
      EXPECT_EQ(skin.ReadTo, e.Field());
      return false;
    } catch (const std::exception& e) {
      // Anything else, such as a failed huge allocation or a library's own exception, means that
      // damage got through the reader without being turned into a skin error.
      ADD_FAILURE() << "not a skin error: " << e.what();
      return false;
    }
  }

  static Bytes* File;
  static TSkinFile* Intact;
  static std::vector<TFieldStart>* Starts;
};

Bytes* SkinDamage::File = nullptr;
TSkinFile* SkinDamage::Intact = nullptr;
std::vector<TFieldStart>* SkinDamage::Starts = nullptr;

// The layout has 65 fields when each list counts as one. Taking those two out and adding the
// entries gives, for four sounds and three icons, 65 - 2 + 4 + 3 = 70 starts.
TEST_F(SkinDamage, FieldStartsCoverTheWholeLayout) {
  ASSERT_EQ(Intact->ReadTo, TSkinField::sfEnd);
  // 65 fields, the sounds and the icons counted one by one (the flag-guarded mask is present).
  const size_t expected = 65 - 2 + Intact->Sounds.size() + Intact->TrayIcons.size();
  EXPECT_EQ(Starts->size(), expected);
  EXPECT_EQ(Starts->front().Offset, 0u);
  EXPECT_EQ(Starts->at(1).Offset, 4u);
  EXPECT_EQ(Starts->at(2).Offset, 8u);
  EXPECT_EQ(Starts->back().Field, TSkinField::sfPopListInactive);
  // Strictly increasing: no field is empty and none was found twice.
  for (size_t i = 1; i < Starts->size(); ++i) EXPECT_LT(Starts->at(i - 1).Offset, Starts->at(i).Offset);
}

TEST_F(SkinDamage, TruncatedAtEveryFieldBoundaryStopsAtThatFieldKeepingEverythingBefore) {
  int tried = 0;
  for (const TFieldStart& start : *Starts) {
    SCOPED_TRACE(SkinFieldText(start.Field, start.Index));
    TSkinFile skin;
    // The copy ends right where the field starts, so all fields before it are complete and nothing
    // of this one is there.
    const ESkinError e = ReadFailure(*File, skin, start.Offset);
    ++tried;
    // True for the first start, offset 0. A file too short for the magic is not a skin at all, so
    // none of the checks for damage below apply.
    if (start.Offset < 4) {
      EXPECT_EQ(e.Kind(), TSkinErrorKind::sekNotASkin);
      continue;
    }
    EXPECT_EQ(e.Kind(), TSkinErrorKind::sekDamaged);
    EXPECT_EQ(e.Offset(), start.Offset);
    EXPECT_EQ(e.Field(), start.Field);
    EXPECT_EQ(e.Index(), start.Index);
    EXPECT_EQ(std::string(e.what()).rfind("Unexpected end of file reading " + SkinFieldText(start.Field, start.Index), 0),
              0u)
        << e.what();
    EXPECT_EQ(skin.ReadTo, start.Field);
    ExpectPrefixOf(skin, *Intact);
  }
  std::printf("[ damaged  ] %d copies truncated at field boundaries\n", tried);
}

TEST_F(SkinDamage, TruncatedAnywhereStopsInsideTheFieldThatWasCut) {
  // The seed is fixed, so a failing cut comes up again in the next run.
  std::mt19937 random(20240601);
  // At most size - 1, so at least one byte is missing and the read has to fail.
  std::uniform_int_distribution<size_t> point(0, File->size() - 1);
  int tried = 0;
  for (int i = 0; i < 300; ++i) {
    const size_t cut = point(random);
    TSkinFile skin;
    const ESkinError e = ReadFailure(*File, skin, cut);
    ++tried;
    // The field that was cut is the last one starting at or before the cut.
    const auto field = std::upper_bound(Starts->begin(), Starts->end(), cut,
                                        [](size_t at, const TFieldStart& s) { return at < s.Offset; }) - 1;
    if (cut < 4) {
      EXPECT_EQ(e.Kind(), TSkinErrorKind::sekNotASkin);
      continue;
    }
    // A cut that falls exactly on a start belongs to the field starting there: cutting at 8 leaves
    // magic and version whole and stops at the third field with offset 8.
    EXPECT_EQ(e.Offset(), field->Offset) << "cut at " << cut;
    EXPECT_EQ(e.Field(), field->Field);
    ExpectPrefixOf(skin, *Intact);
  }
  std::printf("[ damaged  ] %d copies truncated at random points\n", tried);
}

TEST_F(SkinDamage, FlippedHeaderBytesStopTheReadNoEarlierThanTheDamagedField) {
  int tried = 0, refused = 0;
  for (size_t i = 0; i < Starts->size(); ++i) {
    const size_t begin = Starts->at(i).Offset;
    // The last field has no successor and runs to the end of the file.
    const size_t end = i + 1 < Starts->size() ? Starts->at(i + 1).Offset : File->size();
    // The first bytes of a field hold its lengths, counts, flags and picture headers.
    for (size_t at = begin; at < std::min(end, begin + 54); ++at) {
      Bytes damaged = *File;
      // Flips the eight bits, so the byte is certain to change. The 54 bytes tried per field are
      // enough for a 14-byte BMP file header and the 40-byte header behind it.
      damaged[at] ^= 0xFF;
      ++tried;
      // A successful read is no failure: a flipped byte in a colour or in the bytes of a sound
      // gives a different but well-formed skin.
      if (!TryDamaged(damaged, damaged.size(), begin)) ++refused;
    }
  }
  std::printf("[ damaged  ] %d copies with one header byte flipped, %d refused\n", tried, refused);
  // Guards the test itself. If the reader stopped checking, the copies would be accepted without
  // an error, and this is what would notice.
  EXPECT_GT(refused, tried / 4);
}

TEST_F(SkinDamage, SoundsThatCannotBePlayedAreKeptAndTheReadGoesOn) {
  std::vector<size_t> soundStarts;
  for (const TFieldStart& f : *Starts)
    if (f.Field == TSkinField::sfSounds) soundStarts.push_back(f.Offset);
  ASSERT_EQ(soundStarts.size(), kSoundSlots);
  Bytes damaged = *File;
  // Sound 4's RIFF size runs past its image; sound 1 becomes a compressed format without the size of
  // its extra bytes.
  const size_t riffSize = soundStarts[3] + 4 + 4;
  // Skips the blob's length and then the RIFF tag. The blob's length stays true, so only the sound
  // itself is inconsistent.
  Patch32(damaged, riffSize, Get32(damaged, riffSize) + 1000);
  // The format tag is at offset 20 of the image. Its low byte changes from 1 to 0x11, and the
  // 16-byte chunk that was enough for PCM now lacks the size of the extra bytes.
  damaged.at(soundStarts[0] + 4 + 20) = 0x11;
  TSkinFile skin;
  ASSERT_NO_THROW(ReadSkin(damaged.data(), damaged.size(), skin));
  EXPECT_EQ(skin.ReadTo, TSkinField::sfEnd);
  for (size_t i : {size_t{0}, size_t{3}}) {
    SCOPED_TRACE(i);
    const Bytes& sound = skin.Sounds.at(i);
    // Compared with the damaged file, not the intact one: the reader must not repair or blank the
    // sound.
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), damaged.begin() + static_cast<ptrdiff_t>(soundStarts[i] + 4)));
    EXPECT_EQ(sound.size(), Intact->Sounds.at(i).size());
    // Makes sure the damage is real. Without this the test would also pass if the patches had hit
    // harmless bytes.
    EXPECT_THROW(CheckWaveImage(sound.data(), sound.size()), EMediaError);
  }
  EXPECT_EQ(skin.Sounds.at(1), Intact->Sounds.at(1));
  // Everything after the sounds is there: fire, log look, tray icons, the misc pictures.
  EXPECT_EQ(skin.FireMask, Intact->FireMask);
  EXPECT_TRUE(skin.NormalFont == Intact->NormalFont);
  EXPECT_EQ(skin.TrayIcons, Intact->TrayIcons);
  EXPECT_EQ(skin.NoFace, Intact->NoFace);
  EXPECT_EQ(skin.PopListInactive, Intact->PopListInactive);
}

TEST_F(SkinDamage, SpecificDamageStopsAtTheDamagedField) {
  // Gives the offset found by FieldStarts. After a failed search it returns 0, which is the start
  // of the magic, so the case fails on its own checks as well.
  auto startOf = [&](TSkinField f, int index = 0) {
    for (const TFieldStart& s : *Starts)
      if (s.Field == f && s.Index == index) return s.Offset;
    ADD_FAILURE() << "no start for " << SkinFieldName(f);
    return size_t{0};
  };
  struct TCase {
    const char* Name;
    TSkinField Field;
    int Index;
    std::function<void(Bytes&, size_t)> Damage;
    const char* Message;
  };
  // Each Damage gets the start of its field. For icons, sounds and the JPEG the content begins at
  // at + 4, behind the length. For a picture, at + 2 is the BMP file size; the size of the whole
  // skin put there must run past the end, because the picture does not start at 0. The bytes FE FF
  // are -2 as a signed 16-bit length.
  const TCase cases[] = {
      {"bitmap without BM", TSkinField::sfButtonEnd, 0, [](Bytes& d, size_t at) { d[at + 1] = 'X'; },
       "Invalid bitmap in button end piece: not a BMP image"},
      {"bitmap size beyond the file", TSkinField::sfNoFace, 0,
       [](Bytes& d, size_t at) { Patch32(d, at + 2, static_cast<uint32_t>(d.size())); },
       "Unexpected end of file reading no-face picture"},
      {"icon length beyond the file", TSkinField::sfTrayIcons, 3,
       [](Bytes& d, size_t at) { Patch32(d, at, 0x40000000); }, "Unexpected end of file reading tray icon 3"},
      {"icon image beyond its blob", TSkinField::sfTrayIcons, 2,
       [](Bytes& d, size_t at) { Patch32(d, at + 4 + 14, Get32(d, at + 4 + 14) + 100); },
       "Invalid icon in tray icon 2"},
      {"sound length beyond the file", TSkinField::sfSounds, 2,
       [](Bytes& d, size_t at) { Patch32(d, at, 0x7FFFFFFF); }, "Unexpected end of file reading sound 2"},
      {"sound count absurd", TSkinField::sfSoundCount, 0, [](Bytes& d, size_t at) { Patch32(d, at, 0x10000000); },
       "Invalid sound count"},
      {"corrupt JPEG", TSkinField::sfBackgroundPicture, 0,
       [](Bytes& d, size_t at) {
         // The start-of-frame segment: its precision byte.
         for (size_t p = at + 4; p + 1 < d.size(); ++p)
           if (d[p] == 0xFF && d[p + 1] == 0xC0) {
             // After the two marker bytes come two bytes of segment length, then the precision.
             d[p + 4] = 7;
             return;
           }
       },
       "Invalid JPEG picture in log background picture"},
      {"JPEG that is not one", TSkinField::sfBackgroundPicture, 0, [](Bytes& d, size_t at) { d[at + 4] = 0; },
       "Invalid JPEG picture in log background picture"},
      {"font name length negative", TSkinField::sfInfoFont, 0,
       [](Bytes& d, size_t at) { d[at] = 0xFE; d[at + 1] = 0xFF; }, "Invalid font name length -2 in information font"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const size_t at = startOf(c.Field, c.Index);
    Bytes damaged = *File;
    c.Damage(damaged, at);
    TSkinFile skin;
    const ESkinError e = ReadFailure(damaged, skin);
    EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    EXPECT_EQ(e.Field(), c.Field);
    EXPECT_EQ(e.Offset(), at);
    EXPECT_EQ(skin.ReadTo, c.Field);
    // Damage in the middle of a file must not reach back: the fields before it equal the intact
    // ones, and those from it on still have their defaults.
    ExpectPrefixOf(skin, *Intact);
  }
}

// ---------------------------------------------------------------------------------------------------------
// JPEG decoding

TEST(SkinJpeg, DecodesPixelsBottomUpInto24Bits) {
  // Progressive files take another path through the decoder and have to give the same picture.
  for (bool progressive : {false, true}) {
    TJpegEncodeOptions options;
    options.Quality = 95;
    options.Progressive = progressive;
    const Bytes jpeg = EncodeJpeg(Halves(32, 16, 0xFF0000, 0x0000FF), options);
    const bmp::TDib dib = DecodeJpeg(jpeg.data(), jpeg.size());
    EXPECT_EQ(dib.Width, 32);
    EXPECT_EQ(dib.Height, 16);
    EXPECT_EQ(dib.BitCount, 24);
    // Both points lie well inside their halves, columns 0 to 15 and 16 to 31, since JPEG blurs the
    // border between them. The limits of 230 and 30 in place of 255 and 0 leave room for the loss.
    const uint32_t left = bmp::PixelRGB(dib, 4, 2), right = bmp::PixelRGB(dib, 28, 13);
    EXPECT_GT(left >> 16 & 0xFF, 230u);
    EXPECT_LT(left & 0xFF, 30u);
    EXPECT_GT(right & 0xFF, 230u);
    EXPECT_LT(right >> 16 & 0xFF, 30u);
  }
}

TEST(SkinJpeg, DeclaredSizesBeyondTheLimitsAreRefusedBeforeDecoding) {
  const Bytes jpeg = SmallJpeg();
  // The frame header: FF C0, length, precision, height, width.
  size_t sof = 0;
  for (size_t p = 0; p + 1 < jpeg.size(); ++p)
    if (jpeg[p] == 0xFF && jpeg[p + 1] == 0xC0) sof = p;
  // A position of 0 means that no frame header was found; offset 0 itself holds the start marker.
  ASSERT_GT(sof, 0u);
  Bytes huge = jpeg;
  // 60000 is 0xEA60, high byte first. Height comes before width, behind marker, length and
  // precision, which take 2 + 2 + 1 = 5 bytes.
  huge[sof + 5] = 0xEA;  // height 60000
  huge[sof + 6] = 0x60;
  huge[sof + 7] = 0xEA;  // width 60000
  huge[sof + 8] = 0x60;
  try {
    DecodeJpeg(huge.data(), huge.size());
    ADD_FAILURE() << "decoded";
  } catch (const EJpegError& e) {
    EXPECT_TRUE(Contains(e.what(), "60000x60000 pixels is too large")) << e.what();
  }
  TJpegLimits small;
  // The picture is 16 x 8 = 128 pixels, so it is over this limit although both sides are small.
  small.MaxPixels = 100;
  EXPECT_THROW(DecodeJpeg(jpeg.data(), jpeg.size(), small), EJpegError);
  // Back to the defaults first, so that the next refusal can come only from the side limit: 16 is
  // more than 15.
  small = TJpegLimits();
  small.MaxSide = 15;
  EXPECT_THROW(DecodeJpeg(jpeg.data(), jpeg.size(), small), EJpegError);
  EXPECT_NO_THROW(DecodeJpeg(jpeg.data(), jpeg.size()));
}

// An 8-bit RLE picture of w x h pixels that is one end-of-bitmap code: a few bytes that claim the size.
Bytes BlankRle(int32_t w, int32_t h) {
  Bytes b{'B', 'M'};
  // File header, info header and 256 palette entries of four bytes: 14 + 40 + 1024 = 1078. With
  // the two bytes of picture data the file is 1080 bytes long whatever size it claims.
  const uint32_t offBits = 14 + 40 + 256 * 4;
  Put32(b, offBits + 2);
  Put32(b, 0);
  Put32(b, offBits);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 1);  // BI_RLE8
  Put32(b, 2);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  // A grey palette: entry 0x80 is 0x808080.
  for (int i = 0; i < 256; ++i) Put32(b, static_cast<uint32_t>(i * 0x010101));
  // In RLE8 a 0 followed by 1 ends the bitmap, so the data is complete without setting a pixel.
  b.insert(b.end(), {0x00, 0x01});
  return b;
}

// The pictures of a whole skin are counted with the copies the chat keeps of them, each before it is
// decoded; past the budget the file is refused as a whole.
TEST(SkinBudget, PicturesThatWouldNotFitAreRefusedBeforeTheyAreDecoded) {
  // The shipped skins need a small part of it.
  for (const char* name : {"Default.skn", "DefaultBmp.skn", "Ocean.skn"}) {
    TSkinFile shipped;
    ReadSkinFile(std::string(QUILLO_SKINS_DIR) + "/" + name, shipped);
    // An eighth of the 256 MiB budget is 32 MiB, which leaves room for skins with much larger
    // pictures than these.
    EXPECT_LT(SkinPictureMemory(shipped), kMaxSkinPictureMemory / 8) << name;
  }
  // 4000 x 4000 passes for one picture (64 MB at 32 bits), and for two list row pieces (kept twice each),
  // but a third goes over.
  const TSkinBitmap blank = TSkinBitmap::FromBytes(BlankRle(4000, 4000));
  TSkinFile s = SampleSkin();
  // One piece takes 4000 * 4000 * 4 = 64,000,000 bytes and is kept twice. Two of them make
  // 256,000,000, just under the 268,435,456 of 256 MiB; the third would make 384,000,000. The
  // first two must pass and the third be refused.
  s.RowEnd = s.RowTile = s.RowSelectedEnd = blank;
  const Bytes file = WriteSkin(s);
  TSkinFile read;
  try {
    ReadSkin(file.data(), file.size(), read);
    ADD_FAILURE() << "read";
  } catch (const ESkinError& e) {
    EXPECT_EQ(e.Kind(), TSkinErrorKind::sekTooLarge);
    EXPECT_EQ(e.Field(), TSkinField::sfRowSelectedEnd);
    EXPECT_TRUE(Contains(e.what(), "256 MiB")) << e.what();
    // A skin over the budget is dropped as a whole. What was read before the error may be used
    // after damage, but not here.
    EXPECT_FALSE(ReadBeforeErrorApplies(e));
  }
  EXPECT_FALSE(ReadBeforeErrorApplies(ESkinError(TSkinErrorKind::sekTooLarge, "")));
  EXPECT_TRUE(ReadBeforeErrorApplies(ESkinError(TSkinErrorKind::sekDamaged, "")));
  // Exceptions other than ESkinError are treated like damage: what was read before them still
  // applies.
  EXPECT_TRUE(ReadBeforeErrorApplies(std::runtime_error("")));
  // Puts the small piece back, so two large ones remain. The JPEG part below builds on this nearly
  // full skin.
  s.RowSelectedEnd = SampleSkin().RowSelectedEnd;
  EXPECT_GT(SkinPictureMemory(s), uint64_t{4000} * 4000 * 4 * 2 * 2);
  const Bytes fits = WriteSkin(s);
  EXPECT_NO_THROW(ReadSkin(fits.data(), fits.size(), read));

  // A JPEG background is measured from its header, before the library decodes anything.
  const Bytes jpeg = SmallJpeg();
  size_t sof = 0;
  for (size_t p = 0; p + 1 < jpeg.size(); ++p)
    if (jpeg[p] == 0xFF && jpeg[p + 1] == 0xC0) sof = p;
  ASSERT_GT(sof, 0u);
  // Only the header is changed. The picture data still belongs to 16 x 8, so a reader that decoded
  // first would meet a different problem than the budget.
  Bytes wide = jpeg;
  wide[sof + 5] = 0x10, wide[sof + 6] = 0x00;  // 4096 x 4096: within the decoder's limits ...
  wide[sof + 7] = 0x10, wide[sof + 8] = 0x00;
  s.BackgroundKind = kBackgroundJpeg;
  // The skin is written with the intact JPEG, since FromBytes and the writer have to accept it,
  // and the header is changed afterwards in the finished file.
  s.BackgroundJpeg = TSkinJpeg::FromBytes(jpeg);
  Bytes withJpeg = WriteSkin(s);
  // ... but kept three times beside the two large row pieces: over. The blob's bytes are swapped for the
  // wide header.
  const auto at = std::search(withJpeg.begin(), withJpeg.end(), jpeg.begin(), jpeg.end());
  ASSERT_NE(at, withJpeg.end());
  // `wide` is as long as the JPEG it replaces, so the blob's length and the offsets behind it stay
  // right. At 4096 * 4096 * 4 = 67,108,864 bytes, three copies take about 201 million on top of
  // the 256 million of the row pieces.
  std::copy(wide.begin(), wide.end(), at);
  try {
    ReadSkin(withJpeg.data(), withJpeg.size(), read);
    ADD_FAILURE() << "read";
  } catch (const ESkinError& e) {
    EXPECT_EQ(e.Kind(), TSkinErrorKind::sekTooLarge);
    EXPECT_EQ(e.Field(), TSkinField::sfBackgroundPicture);
  }
}

TEST(SkinBudget, NoPictureReaderTakesMoreThanItsCapWhateverTheHeaderSays) {
  // Every reader of BMP images: a header that claims 5000 x 5000 (100 MB at 32 bits) in a few bytes.
  const Bytes huge = BlankRle(5000, 5000);
  // The same header goes to three entry points, each with its own error type or wrapper, since a
  // limit kept in only one of them would leave the others open.
  EXPECT_THROW(bmp::ReadBmp(huge.data(), huge.size()), bmp::EBmpError);
  EXPECT_THROW(TSkinBitmap::FromBytes(huge), bmp::EBmpError);
  TBitmap b;
  EXPECT_THROW(b.LoadFromStream(huge.data(), huge.size()), EInvalidGraphic);
  // The largest square that must pass, 16,777,216 pixels. The refused one has 25,000,000, so the
  // limit lies between them and a legitimate picture is not caught by it.
  const Bytes largest = BlankRle(4096, 4096);
  EXPECT_NO_THROW(bmp::ReadBmp(largest.data(), largest.size()));
  try {
    bmp::ReadBmp(huge.data(), huge.size());
  } catch (const bmp::EBmpError& e) {
    EXPECT_TRUE(Contains(e.what(), "5000x5000 pixels is too large")) << e.what();
  }
}

TEST(SkinJpeg, ProgressivePicturesWithTooManyScansAreRefused) {
  TJpegEncodeOptions options;
  options.Progressive = true;
  const Bytes jpeg = EncodeJpeg(Halves(32, 32, 0x123456, 0x654321), options);
  TJpegLimits limits;
  // A progressive picture is refined scan by scan, and each scan can cost a pass over the whole
  // picture. The limit is set below what the encoder's progressive output needs; the same file
  // decodes under the default limits at the end.
  limits.MaxScans = 3;
  try {
    DecodeJpeg(jpeg.data(), jpeg.size(), limits);
    ADD_FAILURE() << "decoded";
  } catch (const EJpegError& e) {
    EXPECT_TRUE(Contains(e.what(), "too many scans")) << e.what();
  }
  EXPECT_NO_THROW(DecodeJpeg(jpeg.data(), jpeg.size()));
}

TEST(SkinJpeg, DamagedPicturesEitherDecodeToTheirSizeOrFailCleanly) {
  // Noise, so that the picture data outweighs the headers.
  bmp::TDib noise = bmp::MakeDib(96, 80, 24);
  std::mt19937 fill(5);
  // The low byte of each random number. Noise compresses badly, and the fixed seed gives the same
  // picture in each run.
  for (uint8_t& b : noise.Bits) b = static_cast<uint8_t>(fill());
  const Bytes jpeg = EncodeJpeg(noise);
  struct TCase {
    const char* Name;
    Bytes Data;
    bool Decodes;
  };
  const TCase cases[] = {
      {"empty", {}, false},
      {"not a JPEG", Bytes(200, 0x55), false},
      {"cut inside the headers", Bytes(jpeg.begin(), jpeg.begin() + 100), false},
      // The library fills in what is missing after the headers and says so only in a warning.
      {"cut inside the picture data", Bytes(jpeg.begin(), jpeg.end() - jpeg.size() / 3), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Decodes) {
      const bmp::TDib dib = DecodeJpeg(c.Data.data(), c.Data.size());
      EXPECT_EQ(dib.Width, 96);
      EXPECT_EQ(dib.Height, 80);
    } else {
      EXPECT_THROW(DecodeJpeg(c.Data.data(), c.Data.size()), EJpegError);
    }
  }
  std::mt19937 random(77);
  std::uniform_int_distribution<size_t> at(0, jpeg.size() - 1);
  std::uniform_int_distribution<int> value(0, 255);
  int decoded = 0, refused = 0;
  for (int i = 0; i < 600; ++i) {
    Bytes damaged = jpeg;
    // Changes one to four bytes, depending on i. Positions can repeat and a new value can equal
    // the old one, so a copy may come out nearly or wholly intact; the test therefore accepts
    // either result.
    for (int k = 0; k < 1 + i % 4; ++k) damaged[at(random)] = static_cast<uint8_t>(value(random));
    try {
      const bmp::TDib dib = DecodeJpeg(damaged.data(), damaged.size());
      // The damage may have changed the declared size, so the picture need not be 96 x 80. Its
      // buffer must still match whatever size it reports.
      EXPECT_EQ(dib.Bits.size(), dib.Stride() * static_cast<size_t>(dib.Height));
      ++decoded;
    } catch (const EJpegError&) {
      ++refused;
    }
  }
  std::printf("[ damaged  ] 600 damaged JPEG pictures: %d decoded, %d refused\n", decoded, refused);
  // At least one copy has to be refused, or the loop would not have reached the error path at all.
  EXPECT_GT(refused, 0);
}

// ---------------------------------------------------------------------------------------------------------
// The generated skins

struct TGeneratedSkin {
  const char* File;
  int32_t BackgroundKind;
};

// The expected kind stands beside each name, so the tests check which background a skin has
// instead of trusting the file for it.
const TGeneratedSkin kGenerated[] = {
    {"Default.skn", kBackgroundJpeg}, {"DefaultBmp.skn", kBackgroundBitmap}, {"Ocean.skn", kBackgroundBitmap}};

// A damaged skin throws out of here and fails the calling test. If the file cannot be opened,
// ReadFileBytes gives no bytes and the read then fails as not a skin.
TSkinFile ReadGenerated(const char* name) {
  TSkinFile skin;
  const Bytes file = ReadFileBytes(Generated(name));
  ReadSkin(file.data(), file.size(), skin);
  return skin;
}

TEST(GeneratedSkins, ReadAndWrittenAgainAreByteIdentical) {
  for (const TGeneratedSkin& g : kGenerated) {
    SCOPED_TRACE(g.File);
    const Bytes file = ReadFileBytes(Generated(g.File));
    TSkinFile skin;
    ReadSkin(file.data(), file.size(), skin);
    EXPECT_EQ(skin.ReadTo, TSkinField::sfEnd);
    // Goes further than comparing members: lengths, flags and stored colours must also come out as
    // they stood in the file, which shows that the reader drops nothing the writer would need.
    EXPECT_EQ(WriteSkin(skin), file);
  }
}

TEST(GeneratedSkins, HoldEveryPieceAndThePiecesFitTogether) {
  for (const TGeneratedSkin& g : kGenerated) {
    SCOPED_TRACE(g.File);
    const TSkinFile s = ReadGenerated(g.File);
    // Both borders have to keep the same rule, since a corner that is thicker than its edge would
    // leave a step in the frame.
    for (const TSkinBorder* b : {&s.Border1, &s.Border2}) {
      // Edge thicknesses match the corners they meet.
      EXPECT_EQ(b->Top.Height(), b->LeftTop.Height());
      EXPECT_EQ(b->Top.Height(), b->RightTop.Height());
      EXPECT_EQ(b->Bottom.Height(), b->LeftBottom.Height());
      EXPECT_EQ(b->Bottom.Height(), b->RightBottom.Height());
      EXPECT_EQ(b->Left.Width(), b->LeftTop.Width());
      EXPECT_EQ(b->Left.Width(), b->LeftBottom.Width());
      EXPECT_EQ(b->Right.Width(), b->RightTop.Width());
      EXPECT_EQ(b->Right.Width(), b->RightBottom.Width());
    }
    EXPECT_FALSE(s.Border2Tile.Empty());
    EXPECT_EQ(s.UpperJunction.Width(), s.Border1.Right.Width());
    EXPECT_EQ(s.UpperJunction.Height(), s.Border1.Top.Height());
    EXPECT_EQ(s.LowerJunction.Height(), s.Border1.Bottom.Height());
    EXPECT_EQ(s.ButtonEnd.Height(), s.ButtonTile.Height());
    EXPECT_EQ(s.RowEnd.Height(), s.RowTile.Height());
    EXPECT_EQ(s.RowSelectedEnd.Height(), s.RowTile.Height());
    EXPECT_GE(s.RowEnd.Height(), 40);  // portraits are 40 pixels high
    EXPECT_EQ(s.Sounds.size(), kSoundSlots);
    for (const Bytes& sound : s.Sounds) EXPECT_FALSE(sound.empty());
    EXPECT_GE(s.TrayIcons.size(), 3u);
    EXPECT_FALSE(s.FireMask.Empty());
    EXPECT_EQ(s.FireMask.Width(), 94);
    EXPECT_EQ(s.FireMask.Height(), 60);
    EXPECT_EQ(s.BackgroundKind, g.BackgroundKind);
    EXPECT_EQ(s.NoFace.Width(), 40);
    EXPECT_EQ(s.NoFace.Height(), 40);
    // The two states of a menu picture, and of the pop-up list picture below, must have the same
    // size but not the same content, so changing state does not move anything.
    EXPECT_EQ(s.MenuHot.Width(), s.MenuInactive.Width());
    EXPECT_EQ(s.MenuHot.Height(), s.MenuInactive.Height());
    EXPECT_LE(s.MenuHot.Height(), s.ButtonEnd.Height());
    EXPECT_EQ(s.PopListHot.Width(), s.PopListInactive.Width());
    EXPECT_EQ(s.PopListHot.Height(), s.PopListInactive.Height());
    EXPECT_NE(s.MenuHot, s.MenuInactive);
    for (const TSkinFont* f : {&s.ButtonFont, &s.RowFont, &s.EntryFont, &s.ComboFont, &s.NormalFont, &s.InfoFont,
                               &s.PrivateFont, &s.UrlFont, &s.IcqFont, &s.NameFont}) {
      EXPECT_EQ(f->Charset, 204) << f->Name;
      EXPECT_GE(f->Size, 8) << f->Name;
    }
  }
}

// Relative luminance and contrast ratio of 0x00BBGGRR colours.
double Luminance(TColor c) {
  // Takes an sRGB channel from 0 to 255 to linear light. The curve has a straight part near black
  // and a power above it: 0 gives 0 and 255 gives 1.
  auto channel = [](uint32_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  // Red is the low byte in this colour order. The weights add up to 1, so white has luminance 1
  // and black 0.
  return 0.2126 * channel(c & 0xFF) + 0.7152 * channel(c >> 8 & 0xFF) + 0.0722 * channel(c >> 16 & 0xFF);
}

// Symmetric in its arguments. Equal colours give 1, and black on white gives (1 + 0.05) / (0 +
// 0.05) = 21, the largest possible value.
double Contrast(TColor a, TColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(GeneratedSkins, LogTextIsLegibleOnEveryPixelOfTheBackground) {
  const TColor kNameColours[] = {clAqua, clWhite, clFuchsia, clYellow, clLime, clRed};
  for (const TGeneratedSkin& g : kGenerated) {
    SCOPED_TRACE(g.File);
    const TSkinFile s = ReadGenerated(g.File);
    // Takes the picture of whichever kind the skin uses, so one loop handles both.
    const bmp::TDib picture =
        s.BackgroundKind == kBackgroundJpeg ? s.BackgroundJpeg.Picture() : s.BackgroundBitmap.Decode();
    // A contrast is at most 21, so the first pixel already replaces these starting values.
    double worstText = 99, worstName = 99, worstLink = 99;
    for (int y = 0; y < picture.Height; ++y)
      for (int x = 0; x < picture.Width; ++x) {
        const uint32_t rgb = bmp::PixelRGB(picture, x, y);
        // PixelRGB has red in the high byte while TColor has it in the low one, so the outer
        // channels are swapped: 0x123456 becomes 0x563412. Without the swap the luminance would
        // weight red as blue.
        const TColor bg = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
        worstText = std::min({worstText, Contrast(s.NormalFont.Color, bg), Contrast(s.PrivateFont.Color, bg),
                              Contrast(s.InfoFont.Color, bg)});
        worstLink = std::min({worstLink, Contrast(s.UrlFont.Color, bg), Contrast(s.IcqFont.Color, bg)});
        for (TColor name : kNameColours) worstName = std::min(worstName, Contrast(name, bg));
      }
    // The minimum over the pixels counts, not the average, because a text can come to stand on the
    // worst spot of the picture.
    EXPECT_GE(worstText, 7.0);
    EXPECT_GE(worstLink, 4.5);
    // Names are bold: 3 is the least for bold text anywhere, and they get 4.5 on the log's colour.
    EXPECT_GE(worstName, 3.0);
    for (TColor name : kNameColours) EXPECT_GE(Contrast(name, s.BackgroundColor), 4.5) << std::hex << name;
    EXPECT_GE(Contrast(s.NormalFont.Color, s.BackgroundColor), 7.0);
    EXPECT_GE(Contrast(s.EntryFont.Color, s.EntryColor), 7.0);
    EXPECT_GE(Contrast(s.ComboFont.Color, s.ComboColor), 7.0);
  }
}

TEST(GeneratedSkins, TheSecondSkinLooksClearlyDifferent) {
  const TSkinFile warm = ReadGenerated("Default.skn"), blue = ReadGenerated("Ocean.skn");
  // In spite of its name this returns sums over the pixels, not averages. Red and blue of one tile
  // have the same number of pixels, so comparing the sums gives the same answer.
  auto average = [](const TSkinBitmap& b) {
    const bmp::TDib d = b.Decode();
    double r = 0, bl = 0;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        r += bmp::PixelRGB(d, x, y) >> 16 & 0xFF;
        bl += bmp::PixelRGB(d, x, y) & 0xFF;
      }
    return std::make_pair(r, bl);
  };
  const auto [warmRed, warmBlue] = average(warm.Border2Tile);
  const auto [blueRed, blueBlue] = average(blue.Border2Tile);
  // The tile has to lean clearly to one side, at least 30% more red than blue in one skin and the
  // reverse in the other.
  EXPECT_GT(warmRed, 1.3 * warmBlue);
  EXPECT_GT(blueBlue, 1.3 * blueRed);
  EXPECT_GT(warm.FireRed, warm.FireBlue);
  EXPECT_GT(blue.FireBlue, blue.FireRed);
  EXPECT_NE(warm.NormalFont.Name, blue.NormalFont.Name);
}

// Mono 16-bit PCM samples of a WAV image, and its rate.
std::vector<int16_t> Samples(const Bytes& wave, uint32_t& rate) {
  // Relies on the simplest WAV layout, a 16-byte format chunk directly followed by the data chunk
  // at 36, and checks the tags instead of searching for them.
  EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
  // Get32 reads two neighbouring 16-bit fields at once; the mask keeps the lower one, which is the
  // field at the given offset.
  EXPECT_EQ(Get32(wave, 20) & 0xFFFF, 1u);          // PCM
  EXPECT_EQ(Get32(wave, 22) & 0xFFFF, 1u);          // mono
  EXPECT_EQ(Get32(wave, 34) & 0xFFFF, 16u);         // bits
  rate = Get32(wave, 24);
  EXPECT_EQ(std::string(wave.begin() + 36, wave.begin() + 40), "data");
  const uint32_t bytes = Get32(wave, 40);
  // Two bytes per sample. The copy below needs 44 + bytes bytes in the image and yields correct
  // values on a little-endian machine such as Windows runs on.
  std::vector<int16_t> samples(bytes / 2);
  std::memcpy(samples.data(), wave.data() + 44, samples.size() * 2);
  return samples;
}

// Rising edges per second through zero over [from, to) of the samples: the pitch of what sounds there.
double Pitch(const std::vector<int16_t>& s, size_t from, size_t to, uint32_t rate) {
  // One cycle of a tone crosses zero upwards once. At 22050 samples a second, 2205 samples of a
  // 440 Hz tone have 44 crossings, and 44 * 22050 / 2205 = 440. `to` must be greater than `from`,
  // because their difference is the divisor.
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
  return crossings * double(rate) / double(to - from);
}

// Separate bursts of sound: runs of loud samples at least 20 ms apart.
int Bursts(const std::vector<int16_t>& s, uint32_t rate) {
  // At 22050 samples a second a window has 110 samples. The rate has to be at least 200, or the
  // window would be 0 and the loop would not advance.
  const size_t window = rate / 200;  // 5 ms
  int bursts = 0;
  // Starts high, so that a sound which is loud from its first window counts as a burst.
  size_t quietWindows = 99;
  for (size_t at = 0; at + window <= s.size(); at += window) {
    int peak = 0;
    for (size_t i = at; i < at + window; ++i) peak = std::max(peak, std::abs(int(s[i])));
    if (peak > 1500) {
      // Four quiet windows are 20 ms. A shorter dip inside a tone does not split it in two, and a
      // loud window sets the count back.
      if (quietWindows >= 4) ++bursts;
      quietWindows = 0;
    } else {
      ++quietWindows;
    }
  }
  return bursts;
}

TEST(GeneratedSkins, SoundsAreShortChimesThatRiseFallAndBeep) {
  for (const TGeneratedSkin& g : kGenerated) {
    SCOPED_TRACE(g.File);
    const TSkinFile s = ReadGenerated(g.File);
    // Samples() sets this from the header of the sound it has just read.
    uint32_t rate = 0;
    for (const Bytes& wave : s.Sounds) {
      const std::vector<int16_t> samples = Samples(wave, rate);
      const double seconds = double(samples.size()) / rate;
      EXPECT_GE(seconds, 0.1);
      EXPECT_LE(seconds, 0.8);
    }
    const std::vector<int16_t> arrive = Samples(s.Sounds[kSoundArrive], rate);
    const std::vector<int16_t> leave = Samples(s.Sounds[kSoundLeave], rate);
    const size_t a = arrive.size(), l = leave.size();
    // Compares the first 30% with the stretch from 60% to 90%. The middle, where the tone changes,
    // and the fading end are left out, as crossings there would blur the result. The later part
    // has to be more than a fifth higher.
    EXPECT_GT(Pitch(arrive, a * 6 / 10, a * 9 / 10, rate), 1.2 * Pitch(arrive, 0, a * 3 / 10, rate));
    // The mirror image of the check above: the pitch has to fall by the same factor.
    EXPECT_LT(Pitch(leave, l * 6 / 10, l * 9 / 10, rate), Pitch(leave, 0, l * 3 / 10, rate) / 1.2);
    EXPECT_EQ(Bursts(Samples(s.Sounds[kSoundPrivate], rate), rate), 2);
    EXPECT_EQ(Bursts(Samples(s.Sounds[kSoundBeep], rate), rate), 1);
  }
}

TEST(GeneratedSkins, TrayIconsAreSixteenPixelIconsAndTheDisabledOneIsGrey) {
  for (const TGeneratedSkin& g : kGenerated) {
    SCOPED_TRACE(g.File);
    const TSkinFile s = ReadGenerated(g.File);
    for (size_t i = 0; i < s.TrayIcons.size(); ++i) {
      const Bytes& ico = s.TrayIcons[i];
      // Length and offset of the first image, from the first directory entry; what stands at that
      // offset is what Windows takes as an icon resource.
      const uint32_t size = Get32(ico, 14), offset = Get32(ico, 18);
      // Has Windows itself build the icon, which tests more than the project's own check. The cast
      // is needed because the function takes a non-const pointer. With zero for both sizes and no
      // LR_DEFAULTSIZE the icon keeps its real size, which gives the check of the width its
      // meaning.
      HICON icon = CreateIconFromResourceEx(const_cast<PBYTE>(ico.data() + offset), size, TRUE, 0x00030000, 0, 0,
                                            LR_DEFAULTCOLOR);
      ASSERT_NE(icon, nullptr) << "icon " << i + 1;
      ICONINFO info{};
      // GetIconInfo makes new bitmaps that belong to the caller, so both are deleted below in
      // addition to the icon.
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP bm{};
      // An icon without a colour bitmap has just the mask, which then serves to measure the width.
      GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
      EXPECT_EQ(bm.bmWidth, 16);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
      DestroyIcon(icon);
    }
    // The disabled icon's visible pixels have no colour; the normal one's do.
    auto colourful = [](const Bytes& ico) {
      int count = 0;
      // Starts behind the 22 bytes of directory and the 40 of bitmap header and covers 16 * 16 * 4
      // = 1024 bytes. The bytes at p are blue, green, red and alpha. A pixel counts when it is
      // more than half opaque and blue or green is more than 12 away from red; a grey has all
      // three alike.
      for (size_t p = 22 + 40; p + 4 <= 22 + 40 + 16 * 16 * 4; p += 4)
        if (ico[p + 3] > 128 && (std::abs(ico[p] - ico[p + 2]) > 12 || std::abs(ico[p + 1] - ico[p + 2]) > 12))
          ++count;
      return count;
    };
    EXPECT_GT(colourful(s.TrayIcons[0]), 20);
    EXPECT_EQ(colourful(s.TrayIcons[1]), 0);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Region masks

TEST(GeneratedMasks, AreRoundedRectanglesOfTheWindowSizes) {
  // The width and height are those the region must fill exactly, measured from 0,0.
  struct TCase {
    const char* File;
    int Width, Height;
  };
  for (const TCase& c : {TCase{"Mask.msk", 252, 279}, TCase{"Mask2.msk", 400, 300}}) {
    SCOPED_TRACE(c.File);
    const Bytes file = ReadFileBytes(Generated(c.File));
    // ASSERT, because the fixed offsets read below lie within these 36 bytes: a 4-byte length and
    // the 32-byte region header.
    ASSERT_GE(file.size(), 4u + 32u);
    const uint32_t bytes = Get32(file, 0);
    ASSERT_EQ(bytes, file.size() - 4);
    EXPECT_EQ(Get32(file, 4), 32u);  // dwSize
    EXPECT_EQ(Get32(file, 8), 1u);   // RDH_RECTANGLES
    const uint32_t count = Get32(file, 12);
    EXPECT_EQ(Get32(file, 16), count * 16);
    // The header plus 16 bytes per rectangle and nothing more. Ten rectangles make 32 + 160 = 192,
    // in a file of 196 bytes.
    EXPECT_EQ(bytes, 32 + count * 16);
    HRGN region = ExtCreateRegion(nullptr, bytes, reinterpret_cast<const RGNDATA*>(file.data() + 4));
    ASSERT_NE(region, nullptr);
    RECT box{};
    GetRgnBox(region, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    // The right and bottom edges of a region lie outside it. A width of 252 covers columns 0 to
    // 251, which is why the points below use Width - 1.
    EXPECT_EQ(box.right, c.Width);
    EXPECT_EQ(box.bottom, c.Height);
    // Rounded corners: the outermost pixel in each of the four is cut off.
    for (POINT p : {POINT{0, 0}, POINT{c.Width - 1, 0}, POINT{0, c.Height - 1}, POINT{c.Width - 1, c.Height - 1}})
      EXPECT_FALSE(PtInRegion(region, p.x, p.y)) << p.x << "," << p.y;
    // The middle of each side and the centre belong to the region, so the rounding does not eat
    // into the edges.
    for (POINT p : {POINT{c.Width / 2, 0}, POINT{0, c.Height / 2}, POINT{c.Width - 1, c.Height / 2},
                    POINT{c.Width / 2, c.Height - 1}, POINT{c.Width / 2, c.Height / 2}})
      EXPECT_TRUE(PtInRegion(region, p.x, p.y)) << p.x << "," << p.y;
    // Bands run top to bottom without gaps or overlaps.
    int32_t nextTop = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = 4 + 32 + i * 16;
      // A rectangle is stored as left, top, right, bottom, so top is at + 4 and bottom at + 12.
      // Each top has to equal the bottom before it, which also means that a band is a single
      // rectangle.
      EXPECT_EQ(static_cast<int32_t>(Get32(file, at + 4)), nextTop);
      nextTop = static_cast<int32_t>(Get32(file, at + 12));
    }
    // Together with the start at 0 this shows that the bands cover the full height.
    EXPECT_EQ(nextTop, c.Height);
    DeleteObject(region);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Files on disk and the class library's objects

class SkinFiles : public ::testing::Test {
protected:
  // An ASSERT that fails here also keeps the test body from running, so no test works in a folder
  // that was not made.
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, base), 0u);
    // GetTempPathW gives a path that ends in a backslash, so the name can be appended directly.
    // The process id keeps test runs at the same time out of each other's folder, and the Cyrillic
    // letters put the folder name through the path conversion too.
    FFolder = WideToCp1251(base) + "\xD1\xEA\xE8\xED\xFB_" + std::to_string(GetCurrentProcessId());  // "Скины_"
    ASSERT_TRUE(CreateDirectoryW(Cp1251ToWide(FFolder).c_str(), nullptr));
  }
  // RemoveDirectoryW removes an empty folder only, so the two files a test may leave go first.
  // Deleting one that does not exist merely fails, and that is ignored.
  void TearDown() override {
    for (const char* name : {"\\\xD2\xE5\xEF\xEB\xFB\xE9.skn", "\\\xD2\xE5\xEF\xEB\xFB\xE9.skn.new"})
      DeleteFileW(Cp1251ToWide(FFolder + name).c_str());
    RemoveDirectoryW(Cp1251ToWide(FFolder).c_str());
  }
  std::string Path() const { return FFolder + "\\\xD2\xE5\xEF\xEB\xFB\xE9.skn"; }  // "Теплый.skn"

  std::string FFolder;
};

TEST_F(SkinFiles, WrittenAndReadBackUnderACyrillicName) {
  const TSkinFile sample = SampleSkin();
  WriteSkinFile(Path(), sample);
  TSkinFile read;
  ReadSkinFile(Path(), read);
  EXPECT_EQ(read.ReadTo, TSkinField::sfEnd);
  EXPECT_EQ(WriteSkin(read), WriteSkin(sample));
  // No ".new" file may remain beside the skin after a successful save.
  EXPECT_EQ(GetFileAttributesW(Cp1251ToWide(Path() + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(SkinFiles, ARefusedSaveLeavesTheOldFileAsItWas) {
  WriteSkinFile(Path(), SampleSkin());
  const Bytes before = ReadFileBytes(Path());
  TSkinFile broken = SampleSkin();
  // The no-face picture comes near the end of the file. A writer that went straight into the
  // target would already have replaced most of the old skin when it reached this error.
  broken.NoFace = TSkinBitmap();
  EXPECT_THROW(WriteSkinFile(Path(), broken), ESkinError);
  EXPECT_EQ(ReadFileBytes(Path()), before);
}

TEST_F(SkinFiles, AMissingFileIsAFileErrorNamingIt) {
  TSkinFile skin;
  try {
    // Nothing creates this file; the folder itself exists, so the file is the one thing missing.
    ReadSkinFile(FFolder + "\\none.skn", skin);
    ADD_FAILURE() << "read";
  } catch (const ESkinError& e) {
    EXPECT_EQ(e.Kind(), TSkinErrorKind::sekFile);
    EXPECT_TRUE(Contains(e.what(), "none.skn")) << e.what();
  }
  // The read did not begin, so the skin still stands at its first field.
  EXPECT_EQ(skin.ReadTo, TSkinField::sfMagic);
}

TEST_F(SkinFiles, OversizedFilesAreRefusedWithoutBeingLoadedButNamedForWhatTheyAre) {
  // A sparse file just over the limit, starting with a skin header or with something else.
  for (bool skinHeader : {true, false}) {
    SCOPED_TRACE(skinHeader);
    {
      HANDLE h = CreateFileW(Cp1251ToWide(Path()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      // A valid magic and version in one pass and other bytes in the next. The beginning has to be
      // looked at before the size is complained about, or both would get the same error.
      const Bytes header = skinHeader ? Bytes{0x39, 0x30, 0, 0, 0, 0, 0, 0} : Bytes{'M', 'Z', 0, 0, 0, 0, 0, 0};
      DWORD written = 0;
      WriteFile(h, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
      LARGE_INTEGER end;
      // One byte over the limit, the smallest size that has to be refused.
      end.QuadPart = static_cast<LONGLONG>(kMaxSkinFileBytes) + 1;
      SetFilePointerEx(h, end, nullptr, FILE_BEGIN);
      // Extends the file to the pointer's position without writing the bytes between, so the test
      // makes a large file cheaply.
      SetEndOfFile(h);
      // The handle was opened without sharing, so it has to be closed before ReadSkinFile can open
      // the file.
      CloseHandle(h);
    }
    TSkinFile skin;
    try {
      ReadSkinFile(Path(), skin);
      ADD_FAILURE() << "read";
    } catch (const ESkinError& e) {
      // Something that is no skin is called that even when it is too large; a real skin header
      // gets the complaint about the size.
      EXPECT_EQ(e.Kind(), skinHeader ? TSkinErrorKind::sekFile : TSkinErrorKind::sekNotASkin) << e.what();
      if (skinHeader) {
        EXPECT_TRUE(Contains(e.what(), "too large")) << e.what();
      }
    }
  }
}

TEST(SkinGraphics, PicturesAndFontsConvertBothWaysUnchanged) {
  const TSkinBitmap picture = Picture(7, 3, 0x42);
  const TBitmap bitmap = ToBitmap(picture);
  EXPECT_EQ(bitmap.Width(), 7);
  EXPECT_EQ(bitmap.Height(), 3);
  // The last column of the last row, which comes out wrong if the padding of the rows is
  // miscounted: 7 pixels take 21 bytes, stored as 24.
  EXPECT_EQ(bitmap.Pixel(6, 2), 0x424242u);
  // Back in skin form the picture must be equal, so passing through a TBitmap does not change what
  // is saved.
  EXPECT_EQ(ToSkinBitmap(bitmap), picture);
  EXPECT_TRUE(ToBitmap(TSkinBitmap()).Empty());

  const bmp::TDib halves = Halves(8, 2, 0xFF0000, 0x00FF00);
  const TBitmap fromDib = ToBitmap(halves);
  // The two halves have different colours, so this catches swapped channels, which the grey
  // picture above cannot show.
  EXPECT_EQ(fromDib.Pixel(0, 0), 0x0000FFu);  // red as 0x00BBGGRR
  EXPECT_EQ(fromDib.Pixel(7, 1), 0x00FF00u);

  TSkinFont f = MakeFont("\xD2\xE0\xF5\xEE\xEC\xE0", true, false, 11, 204, 0x123456);
  f.StrikeOut = true;
  const TFont font = ToFont(f);
  // The separate flags of the skin font become one combined style value here, and ToSkinFont has
  // to take it apart again.
  EXPECT_EQ(font.Style(), fsBold | fsStrikeOut);
  EXPECT_EQ(font.Charset(), 204);
  EXPECT_EQ(ToSkinFont(font), f);
}

}  // namespace
