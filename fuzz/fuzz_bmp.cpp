// The BMP decoder on any bytes: a picture it reads has the rows its size needs, is written back without
// a complaint and reads back the same; read under a size cap it is the same picture or refused for its
// size alone; every pixel can be looked at. Read as a whole file (its size field not trusted) it is a
// picture of the same kind, and the same one when the size field is the file's length.
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/Bmp.h"

namespace {

constexpr int32_t kCap = 64;

bool Same(const bmp::TDib& a, const bmp::TDib& b) {
  return a.Width == b.Width && a.Height == b.Height && a.BitCount == b.BitCount && a.BitFields == b.BitFields &&
         a.RedMask == b.RedMask && a.GreenMask == b.GreenMask && a.BlueMask == b.BlueMask &&
         a.Palette == b.Palette && a.XPelsPerMeter == b.XPelsPerMeter && a.YPelsPerMeter == b.YPelsPerMeter &&
         a.Bits == b.Bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool wholeRead = false;
  bmp::TDib whole;
  try {
    whole = bmp::ReadBmpFile(data, size);
    wholeRead = true;
    FUZZ_CHECK(whole.Width > 0 && whole.Height > 0);
    FUZZ_CHECK(whole.Bits.size() == whole.Stride() * static_cast<size_t>(whole.Height));
  } catch (const bmp::EBmpError&) {
  }

  bmp::TDib dib;
  size_t extent = 0;
  try {
    dib = bmp::ReadBmp(data, size, &extent);
  } catch (const bmp::EBmpError&) {
    return 0;
  }
  if (extent == size) FUZZ_CHECK(wholeRead && Same(whole, dib));
  FUZZ_CHECK(extent <= size);
  FUZZ_CHECK(dib.Width > 0 && dib.Height > 0);
  FUZZ_CHECK(dib.Bits.size() == dib.Stride() * static_cast<size_t>(dib.Height));
  if (dib.BitCount <= 8) FUZZ_CHECK(!dib.Palette.empty() && dib.Palette.size() <= (1u << dib.BitCount));

  const std::vector<uint8_t> written = bmp::WriteBmp(dib);
  size_t writtenExtent = 0;
  FUZZ_CHECK(Same(bmp::ReadBmp(written.data(), written.size(), &writtenExtent), dib));
  FUZZ_CHECK(writtenExtent == written.size());

  const bool fits = dib.Width <= kCap && dib.Height <= kCap;
  try {
    FUZZ_CHECK(Same(bmp::ReadBmpWithin(data, size, kCap, kCap), dib) && fits);
  } catch (const bmp::EBmpError&) {
    FUZZ_CHECK(!fits);
  }

  for (int32_t y : {0, dib.Height / 2, dib.Height - 1})
    for (int32_t x : {0, dib.Width / 2, dib.Width - 1}) FUZZ_CHECK(bmp::PixelRGB(dib, x, y) <= 0xFFFFFF);
  return 0;
}
