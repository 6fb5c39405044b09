// BMP streams on bytes: one image in, one image out, in the pixel format it was stored in.
// Pure C++ so that skin files can be read, written and fuzzed without GDI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace bmp {

class EBmpError : public std::runtime_error {
public:
  explicit EBmpError(const std::string& message) : std::runtime_error(message) {}
};

// A device-independent bitmap as GDI takes it: bottom-up rows of Stride() bytes each, padding kept
// as read so that a picture saved again comes out byte for byte the same.
struct TDib {
  int32_t Width = 0, Height = 0;        // Height > 0; rows kept bottom-up as in a DIB
  uint16_t BitCount = 0;                // 1, 4, 8, 16, 24 or 32
  bool BitFields = false;               // 16/32 bpp with explicit masks (BI_BITFIELDS)
  uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;  // meaningful only with BitFields
  std::vector<uint32_t> Palette;        // RGBQUAD entries, little-endian: B | G<<8 | R<<16 | reserved<<24
  int32_t XPelsPerMeter = 0, YPelsPerMeter = 0;
  std::vector<uint8_t> Bits;            // Height rows of Stride() bytes, bottom row first
  size_t Stride() const;                // row size padded to 4 bytes
  bool Empty() const;                   // Width == 0 || Height == 0
};

// The largest picture any reader takes, counted at 32 bits per pixel (4096 x 4096): enough for every
// picture of a skin or a portrait, and affordable in the 2 GiB of a 32-bit process several times over.
constexpr uint64_t kMaxPictureBytes = 64u * 1024 * 1024;

// Bytes in one row of `width` pixels, padded to a 4-byte boundary.
size_t StrideFor(int32_t width, uint16_t bitCount);     // throws EBmpError on overflow

// Reads exactly one image from the start of `data`. Its extent (bfSize) goes to *extent, so that
// images stored back to back can be walked. Anything malformed raises EBmpError.
TDib ReadBmp(const uint8_t* data, size_t size, size_t* extent = nullptr);

// Reads the bytes of a whole .bmp file as one picture, as the picture class loads a file: its length,
// not the file header's size field (which writers often leave 0), is the image's extent, and bytes after
// the pixels are not looked at. Every other check of ReadBmp, the caps on the header included, applies.
TDib ReadBmpFile(const uint8_t* data, size_t size);

// File header, 40-byte info header, masks, palette and rows with no gaps between them.
std::vector<uint8_t> WriteBmp(const TDib& dib);

// 0x00RRGGBB of pixel (x, y), y counted from the TOP. Indices past the palette read as black.
uint32_t PixelRGB(const TDib& dib, int32_t x, int32_t y);

// Zeroed bits; a greyscale palette of 2^bitCount entries for <= 8 bpp.
TDib MakeDib(int32_t width, int32_t height, uint16_t bitCount);

// ReadBmp for pictures from outside, within a size of at most maxWidth x maxHeight pixels: the header's
// dimensions are checked before anything is decoded, so no allocation is ever sized by a header that
// claims more (an RLE stream of a few bytes may claim 32767 x 32767). Larger pictures raise EBmpError.
TDib ReadBmpWithin(const uint8_t* data, size_t size, int32_t maxWidth, int32_t maxHeight);

}  // namespace bmp
