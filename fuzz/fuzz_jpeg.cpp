// The JPEG decoder behind skin backgrounds, through libjpeg-turbo: whatever the bytes, a picture or a
// JPEG error, never a crash or a jump into nowhere. A picture is 24-bit within the budget it was given,
// and a smaller budget gives the same picture or refuses it for its size.
#include "fuzz/FuzzCheck.h"
#include "skins/SkinJpeg.h"

namespace {

// Budgets well below the program's keep each run fast; they are checked by the same code.
TJpegLimits Budget(uint32_t side) {
  TJpegLimits limits;
  limits.MaxSide = side;
  limits.MaxPixels = uint64_t{side} * side / 2;
  return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TJpegLimits limits = Budget(1024);
  bmp::TDib picture;
  try {
    picture = DecodeJpeg(data, size, limits);
  } catch (const EJpegError&) {
    return 0;
  }
  FUZZ_CHECK(picture.BitCount == 24);
  FUZZ_CHECK(picture.Width > 0 && picture.Height > 0);
  FUZZ_CHECK(static_cast<uint32_t>(picture.Width) <= limits.MaxSide &&
             static_cast<uint32_t>(picture.Height) <= limits.MaxSide);
  FUZZ_CHECK(uint64_t(picture.Width) * uint64_t(picture.Height) <= limits.MaxPixels);
  FUZZ_CHECK(picture.Bits.size() == picture.Stride() * static_cast<size_t>(picture.Height));

  const TJpegLimits smaller = Budget(64);
  const bool fits = static_cast<uint32_t>(picture.Width) <= smaller.MaxSide &&
                    static_cast<uint32_t>(picture.Height) <= smaller.MaxSide &&
                    uint64_t(picture.Width) * uint64_t(picture.Height) <= smaller.MaxPixels;
  try {
    const bmp::TDib again = DecodeJpeg(data, size, smaller);
    FUZZ_CHECK(fits && again.Width == picture.Width && again.Height == picture.Height && again.Bits == picture.Bits);
  } catch (const EJpegError&) {
    FUZZ_CHECK(!fits);
  }
  return 0;
}
