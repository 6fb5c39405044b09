/*
 * Converts between BMP bytes and a TDib, whose pixel rows are held bottom-up and padded to four
 * bytes however the source stored them. The read functions all lead to ReadImage, which validates
 * the headers, palette and offsets in file order, then allocates the pixels and copies, flips or
 * RLE-decodes them. WriteBmp checks a TDib and serialises it without compression, and PixelRGB
 * looks up one pixel with y counted from the top. Input that breaks a rule ends in EBmpError, so a
 * caller gets either a complete result or an exception.
 */
#include "platform/Bmp.h"

#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>

#include "platform/SizeCheck.h"

namespace bmp {

namespace {

// The on-disk layouts are packed little-endian structures; they are read and written field by field
// at these offsets, never through a cast pointer (the fields sit unaligned after the 14-byte header).
constexpr size_t kFileHeaderSize = 14;   // BITMAPFILEHEADER
namespace file {
constexpr size_t Type = 0, Size = 2, Reserved1 = 6, Reserved2 = 8, OffBits = 10;
}
constexpr size_t kCoreHeaderSize = 12;   // BITMAPCOREHEADER (OS/2 1.x)
namespace core {
constexpr size_t Size = 0, Width = 4, Height = 6, Planes = 8, BitCount = 10;
}
constexpr size_t kInfoHeaderSize = 40;   // BITMAPINFOHEADER; the later versions extend it
namespace info {
// Size sits at offset 0 in both header layouts, so it can be read before the version is known; it
// then decides which set of offsets applies.
constexpr size_t Size = 0, Width = 4, Height = 8, Planes = 12, BitCount = 14, Compression = 16,
                 SizeImage = 20, XPelsPerMeter = 24, YPelsPerMeter = 28, ClrUsed = 32,
                 ClrImportant = 36, RedMask = 40, GreenMask = 44, BlueMask = 48;
}

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitFields = 3;
// This cap keeps later arithmetic small: 32767 by 32767 pixels at 32 bits take 4,294,705,156
// bytes, just under 2^32.
constexpr int32_t kMaxDimension = 32767;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
  // 24 would reach the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t GetI32(const uint8_t* p) {
  // For 0xFFFFFFFF, ~u is 0 and the result is -1; for 0x80000000, ~u is 0x7FFFFFFF and the result
  // is the lowest int32_t, reached without overflow.
  const uint32_t u = Get32(p);
  // Two's complement without relying on implementation-defined narrowing.
  return u <= 0x7FFFFFFFu ? static_cast<int32_t>(u)
                          : -static_cast<int32_t>(~u) - 1;
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // Low byte first, the mirror of Get32: 0x12345678 goes out as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// With just these two overloads a 32-bit argument would be ambiguous, which is why callers widen
// theirs with uint64_t{} or int64_t{}.
std::string Str(uint64_t v) { return std::to_string(v); }
std::string Str(int64_t v) { return std::to_string(v); }

std::string Hex(uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) s += digits[(v >> shift) & 15];
  return s;
}

bool SupportedBitCount(uint32_t bitCount) {
  switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
  }
}

// Sizes must match exactly. ParseInfo relies on this: 12 selects the core layout, and any other
// accepted size is at least 40, enough for the basic info fields.
bool KnownInfoSize(uint32_t size) {
  switch (size) {
    case 12: case 40: case 52: case 56: case 108: case 124: return true;
    default: return false;
  }
}

// Returns 32 for a zero mask, and shifting a 32-bit value by that much is undefined, so callers
// deal with zero before using the result.
unsigned LowestBit(uint32_t mask) {
  unsigned shift = 0;
  while (shift < 32 && !(mask & (1u << shift))) ++shift;
  return shift;
}

// GDI wants each mask to be one run of bits, the three disjoint, and all within the pixel.
void CheckMasks(uint32_t red, uint32_t green, uint32_t blue, uint16_t bitCount) {
  // One or two zero masks are accepted, and Channel reads such a colour as 0; only a pixel with no
  // colour bits at all is refused.
  if (!red && !green && !blue) throw EBmpError("BMP colour masks are all zero");
  if ((red & green) || (red & blue) || (green & blue))
    throw EBmpError("BMP colour masks overlap");
  for (uint32_t mask : {red, green, blue}) {
    if (bitCount == 16 && (mask >> 16))
      throw EBmpError("BMP colour mask " + Hex(mask) + " does not fit a 16-bit pixel");
    if (!mask) continue;
    // Shifted down, a contiguous mask is all ones: 0x07E0 gives 0x3F, and 0x3F & 0x40 is 0. A mask
    // with a gap fails: 0x0500 gives 5, and 5 & 6 is 4.
    const uint32_t run = mask >> LowestBit(mask);
    if (run & (run + 1))  // run + 1 wraps to 0 for a full 32-bit mask, which is contiguous
      throw EBmpError("BMP colour mask " + Hex(mask) + " is not one contiguous run of bits");
  }
}

// The height must already be known to be positive, since a negative one would turn into a huge
// unsigned factor. The product is taken in 64 bits so that it can be tested before it is narrowed
// to size_t.
size_t CheckedBytes(size_t stride, int32_t height) {
  const uint64_t total = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
  if (!FitsInMemory(total)) throw EBmpError("BMP image of " + Str(total) + " bytes does not fit in memory");
  return static_cast<size_t>(total);
}

// Callers have already bounded `bytes` (by the input size, or by the dimension cap); a refusal from
// the allocator is still reported as a bad image rather than escaping as std::bad_alloc.
std::vector<uint8_t> ZeroedBits(size_t bytes) {
  try {
    return std::vector<uint8_t>(bytes, 0);
  } catch (const std::bad_alloc&) {
    throw EBmpError("not enough memory for a BMP image of " + Str(uint64_t{bytes}) + " bytes");
  }
}

// A negative height is legal here and means top-down rows. Once this passes, both values fit an
// int32_t and the height can be negated without overflow.
void CheckDimensions(int64_t width, int64_t height) {
  if (width <= 0) throw EBmpError("BMP width " + Str(width) + " is not positive");
  if (width > kMaxDimension)
    throw EBmpError("BMP width " + Str(width) + " exceeds " + Str(int64_t{kMaxDimension}));
  if (height == 0) throw EBmpError("BMP height is zero");
  if (height > kMaxDimension || height < -kMaxDimension)
    throw EBmpError("BMP height " + Str(height) + " exceeds " + Str(int64_t{kMaxDimension}));
}

// The info header of any version, reduced to what the reader uses.
struct TInfo {
  uint32_t HeaderSize = 0;
  // 64 bits hold both the unsigned 16-bit sizes of the core header and the negation of the lowest
  // int32_t, which ReadBmpWithin may compute before any range check.
  int64_t Width = 0, Height = 0;
  uint16_t BitCount = 0;
  uint32_t Compression = kBiRgb;
  uint32_t SizeImage = 0;
  int32_t XPelsPerMeter = 0, YPelsPerMeter = 0;
  // Zero stands for a full palette; a core header has no such field, so it keeps the zero and gets
  // the full count.
  uint32_t ClrUsed = 0;
  // When false, bit-field masks are looked for right after the header instead.
  bool MasksInHeader = false;
  uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
};

// The caller must have checked that headerSize is a known size and that this many bytes are
// present. The values come back unjudged; CheckCompression and CheckDimensions do that afterwards.
TInfo ParseInfo(const uint8_t* p, uint32_t headerSize) {
  TInfo h;
  h.HeaderSize = headerSize;
  if (headerSize == kCoreHeaderSize) {
    // OS/2 1.x: unsigned 16-bit dimensions, so never top-down, and no compression field.
    h.Width = Get16(p + core::Width);
    h.Height = Get16(p + core::Height);
    h.BitCount = Get16(p + core::BitCount);
    return h;
  }
  h.Width = GetI32(p + info::Width);
  h.Height = GetI32(p + info::Height);
  h.BitCount = Get16(p + info::BitCount);
  h.Compression = Get32(p + info::Compression);
  h.SizeImage = Get32(p + info::SizeImage);
  h.XPelsPerMeter = GetI32(p + info::XPelsPerMeter);
  h.YPelsPerMeter = GetI32(p + info::YPelsPerMeter);
  h.ClrUsed = Get32(p + info::ClrUsed);
  // The limit works out at 52 bytes, so of the known sizes 52, 56, 108 and 124 carry masks and 40
  // does not. They are read whatever the compression is, but ReadImage uses them only for bit
  // fields.
  if (headerSize >= info::BlueMask + 4) {
    h.MasksInHeader = true;
    h.RedMask = Get32(p + info::RedMask);
    h.GreenMask = Get32(p + info::GreenMask);
    h.BlueMask = Get32(p + info::BlueMask);
  }
  return h;
}

void CheckCompression(const TInfo& h) {
  const std::string bits = Str(uint64_t{h.BitCount});
  switch (h.Compression) {
    // Uncompressed pixels go with any supported bit count, which ReadImage has tested before this
    // call.
    case kBiRgb: return;
    case kBiRle8:
      if (h.BitCount != 8) throw EBmpError("BMP RLE8 compression needs 8 bits per pixel, not " + bits);
      return;
    case kBiRle4:
      if (h.BitCount != 4) throw EBmpError("BMP RLE4 compression needs 4 bits per pixel, not " + bits);
      return;
    case kBiBitFields:
      if (h.BitCount != 16 && h.BitCount != 32)
        throw EBmpError("BMP bit-field compression needs 16 or 32 bits per pixel, not " + bits);
      return;
    default:
      throw EBmpError("unsupported BMP compression " + Str(uint64_t{h.Compression}));
  }
}

// An even x is the high nibble and an odd x the low one, and the neighbour's nibble is kept: index
// 3 at x = 5 turns byte 2 from 0xA0 into 0xA3.
void SetPixelIndex(uint8_t* row, int32_t x, uint8_t index, bool fourBit) {
  if (!fourBit) {
    row[x] = index;
    return;
  }
  uint8_t& b = row[x / 2];
  b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (index & 0x0F))
              : static_cast<uint8_t>((b & 0x0F) | (index << 4));
}

// Decodes RLE8/RLE4 into the zeroed bottom-up rows of `dib`. Rows are filled in stream order, which
// for a compressed DIB is always bottom-up. Pixels the stream skips (delta, early end of line) stay 0.
void DecodeRle(const uint8_t* src, size_t size, TDib& dib, bool fourBit) {
  const size_t stride = dib.Stride();
  const int32_t width = dib.Width, height = dib.Height;
  // Throughout the loop x stays within 0..width and y within 0..height. Both upper ends are legal
  // resting places, reached after a full row or the last end of line, but no pixel may be written
  // there.
  int32_t x = 0, y = 0;
  size_t pos = 0;
  auto need = [&](size_t n, const char* inside) {
    // pos never passes size, so the subtraction cannot wrap.
    if (size - pos < n) throw EBmpError(std::string("BMP RLE data ends inside ") + inside);
  };
  auto fits = [&](int32_t count, const char* what) {
    // This must pass before a row pointer is formed, because y may equal height, one row past the
    // buffer.
    if (y >= height) throw EBmpError(std::string("BMP RLE ") + what + " lies above the last row");
    if (count > width - x)
      throw EBmpError(std::string("BMP RLE ") + what + " of length " + Str(int64_t{count}) +
                      " at column " + Str(int64_t{x}) + " runs past the end of a " +
                      Str(int64_t{width}) + "-pixel row");
  };
  // The loop is left only at the end-of-bitmap marker or by an exception, so a stream without the
  // marker is refused. Bytes after the marker are ignored.
  for (;;) {
    need(2, "a code, before the end-of-bitmap marker");
    const uint8_t count = src[pos], value = src[pos + 1];
    pos += 2;
    // A nonzero first byte is a run length: 03 07 in RLE8 is three pixels of index 7, and 05 12 in
    // RLE4 is 1 2 1 2 1. A zero makes the second byte an escape code.
    if (count) {
      fits(count, "run");
      uint8_t* row = dib.Bits.data() + static_cast<size_t>(y) * stride;
      for (int32_t i = 0; i < count; ++i) {
        // RLE4 runs alternate the two nibbles of the value, high one first.
        const uint8_t index = fourBit ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value;
        SetPixelIndex(row, x + i, index, fourBit);
      }
      // Filling a row does not start the next one; until an end of line or a delta moves the
      // position, further pixels are refused.
      x += count;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        // Tested before the increment, so the last row may have its own end of line and leave y
        // equal to height; one more is an error.
        if (y >= height) throw EBmpError("BMP RLE end of line lies above the last row");
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2: {  // delta: right and up
        need(2, "a delta");
        const int32_t dx = src[pos], dy = src[pos + 1];
        pos += 2;
        // Landing exactly on width or height is allowed, since a later code that draws there is
        // caught by fits.
        if (dx > width - x || dy > height - y)
          throw EBmpError("BMP RLE delta (" + Str(int64_t{dx}) + ", " + Str(int64_t{dy}) +
                          ") moves outside the image");
        x += dx;
        y += dy;
        break;
      }
      default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
        // Five pixels take 3 bytes in RLE4, padded to 4, and 5 bytes in RLE8, padded to 6. The
        // padding byte must be present too, even at the very end of the data.
        const size_t bytes = fourBit ? (value + 1u) / 2 : value;
        need(bytes + (bytes & 1), "an absolute run");
        fits(value, "absolute run");
        uint8_t* row = dib.Bits.data() + static_cast<size_t>(y) * stride;
        for (int32_t i = 0; i < value; ++i) {
          const uint8_t b = src[pos + (fourBit ? i / 2 : i)];
          const uint8_t index = fourBit ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b;
          SetPixelIndex(row, x + i, index, fourBit);
        }
        x += value;
        pos += bytes + (bytes & 1);
        break;
      }
    }
  }
}

// 8-bit channel from a masked field, scaled so the field's maximum becomes 255.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // Handled first because a zero mask would give a shift of 32 and then a division by zero.
  if (!mask) return 0;
  const unsigned shift = LowestBit(mask);
  // 64 bits are needed because a wide mask can leave a value that overflows 32 bits once
  // multiplied by 255.
  const uint64_t max = mask >> shift;
  const uint64_t v = (pixel & mask) >> shift;
  // Adding half of max rounds to nearest: a 5-bit 16 gives (4080 + 15) / 31 = 132, and 31 gives
  // exactly 255.
  return static_cast<uint32_t>((v * 255 + max / 2) / max);
}

// Establishes what WriteBmp relies on. The height must be positive because the rows of a TDib are
// bottom-up, so there is no top-down form to write.
void CheckWritable(const TDib& dib) {
  if (dib.Width <= 0 || dib.Height <= 0 || dib.Width > kMaxDimension || dib.Height > kMaxDimension)
    throw EBmpError("cannot write a BMP of " + Str(int64_t{dib.Width}) + "x" +
                    Str(int64_t{dib.Height}) + " pixels");
  if (!SupportedBitCount(dib.BitCount))
    throw EBmpError("cannot write a BMP with " + Str(uint64_t{dib.BitCount}) + " bits per pixel");
  if (dib.BitFields) {
    if (dib.BitCount != 16 && dib.BitCount != 32)
      throw EBmpError("BMP colour masks need 16 or 32 bits per pixel, not " +
                      Str(uint64_t{dib.BitCount}));
    CheckMasks(dib.RedMask, dib.GreenMask, dib.BlueMask, dib.BitCount);
  }
  if (dib.BitCount <= 8) {
    const size_t max = size_t{1} << dib.BitCount;
    // An empty palette would be written as biClrUsed = 0, which readers take to mean a full one.
    if (dib.Palette.empty() || dib.Palette.size() > max)
      throw EBmpError("a " + Str(uint64_t{dib.BitCount}) + "-bit BMP needs 1 to " +
                      Str(uint64_t{max}) + " palette entries, not " +
                      Str(uint64_t{dib.Palette.size()}));
  } else if (!dib.Palette.empty()) {
    throw EBmpError("a " + Str(uint64_t{dib.BitCount}) + "-bit BMP has no palette to write");
  }
  // The size must match exactly, since WriteBmp copies Bits whole and a surplus would end up in
  // the file. PixelRGB is looser and accepts a longer buffer.
  const size_t bytes = CheckedBytes(dib.Stride(), dib.Height);
  if (dib.Bits.size() != bytes)
    throw EBmpError("BMP bits hold " + Str(uint64_t{dib.Bits.size()}) + " bytes, not the " +
                    Str(uint64_t{bytes}) + " its size needs");
}

}  // namespace

size_t TDib::Stride() const { return StrideFor(Width, BitCount); }

bool TDib::Empty() const { return Width == 0 || Height == 0; }

// Rounds a row up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 is 4
// units, so 16 bytes.
size_t StrideFor(int32_t width, uint16_t bitCount) {
  if (width < 0) throw EBmpError("BMP width " + Str(int64_t{width}) + " is negative");
  // At most 2^31 * 65535 bits: exact in 64 bits, but may not fit a 32-bit size_t.
  const uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
  if (!FitsInMemory(stride))
    throw EBmpError("BMP row of " + Str(int64_t{width}) + " pixels at " + Str(uint64_t{bitCount}) +
                    " bits does not fit in memory");
  return static_cast<size_t>(stride);
}

namespace {

// Where an image ends: at the size its file header declares (images stored back to back), or at the
// end of the bytes, which are one whole file.
enum class TExtent { DeclaredSize, WholeFile };

TDib ReadImage(const uint8_t* data, size_t size, size_t* extent, TExtent rule) {
  // A null pointer is treated as empty input and so is reported as a missing signature.
  if (!data) size = 0;
  if (size < 2 || data[file::Type] != 'B' || data[file::Type + 1] != 'M')
    throw EBmpError("not a BMP image: the \"BM\" signature is missing");
  // The extra 4 bytes are the info header's own size field, which is read next to learn how long
  // the rest is.
  if (size < kFileHeaderSize + 4)
    throw EBmpError("BMP data ends inside the file header (" + Str(uint64_t{size}) + " bytes)");
  // Writers of .bmp files often leave the size field 0 or wrong; the picture class reading a file takes
  // the file's length instead, as the system's does.
  const uint64_t fileSize = rule == TExtent::WholeFile ? uint64_t{size} : uint64_t{Get32(data + file::Size)};
  const uint32_t offBits = Get32(data + file::OffBits);
  const uint32_t headerSize = Get32(data + kFileHeaderSize + info::Size);
  if (!KnownInfoSize(headerSize))
    throw EBmpError("unknown BMP info header size " + Str(uint64_t{headerSize}));
  // Subtracting from size, already known to be at least 18, avoids a sum that a large value from
  // the file could wrap.
  if (size - kFileHeaderSize < headerSize)
    throw EBmpError("BMP data ends inside the " + Str(uint64_t{headerSize}) + "-byte info header");

  const TInfo h = ParseInfo(data + kFileHeaderSize, headerSize);
  if (!SupportedBitCount(h.BitCount))
    throw EBmpError("unsupported BMP bit count " + Str(uint64_t{h.BitCount}));
  CheckCompression(h);
  CheckDimensions(h.Width, h.Height);
  const bool rle = h.Compression == kBiRle8 || h.Compression == kBiRle4;
  const bool topDown = h.Height < 0;
  if (topDown && rle) throw EBmpError("a top-down BMP cannot be RLE-compressed");

  // Everything between the info header and the pixels: masks after a 40-byte header, then the
  // palette. All sums in 64 bits, since every term comes from the file.
  uint64_t headersEnd = kFileHeaderSize + uint64_t{headerSize};
  TDib dib;
  // CheckDimensions has bounded both values, so narrowing them and negating a top-down height are
  // exact. From here on the height is positive.
  dib.Width = static_cast<int32_t>(h.Width);
  dib.Height = static_cast<int32_t>(topDown ? -h.Height : h.Height);
  dib.BitCount = h.BitCount;
  dib.XPelsPerMeter = h.XPelsPerMeter;
  dib.YPelsPerMeter = h.YPelsPerMeter;

  if (h.Compression == kBiBitFields) {
    uint32_t masks[3] = {h.RedMask, h.GreenMask, h.BlueMask};
    if (!h.MasksInHeader) {
      // headersEnd is within size at this point, as the header length was checked above, so the
      // difference cannot wrap.
      if (size - headersEnd < 12) throw EBmpError("BMP data ends inside the colour masks");
      for (int i = 0; i < 3; ++i) masks[i] = Get32(data + headersEnd + 4 * i);
      headersEnd += 12;
    }
    CheckMasks(masks[0], masks[1], masks[2], h.BitCount);
    dib.BitFields = true;
    dib.RedMask = masks[0];
    dib.GreenMask = masks[1];
    dib.BlueMask = masks[2];
  }

  if (h.BitCount <= 8) {
    const uint32_t max = 1u << h.BitCount;
    if (h.ClrUsed > max)
      throw EBmpError("BMP palette of " + Str(uint64_t{h.ClrUsed}) + " colours is too large for " +
                      Str(uint64_t{h.BitCount}) + " bits per pixel");
    // An absent count means a full palette: 2, 16 or 256 colours for 1, 4 or 8 bits.
    const uint32_t colours = h.ClrUsed ? h.ClrUsed : max;
    const size_t entrySize = headerSize == kCoreHeaderSize ? 3 : 4;  // RGBTRIPLE or RGBQUAD
    // Dividing the bytes left by the entry size tests for whole entries without forming a product
    // from file values.
    if ((size - headersEnd) / entrySize < colours)
      throw EBmpError("BMP data ends inside the palette of " + Str(uint64_t{colours}) + " colours");
    dib.Palette.resize(colours);
    const uint8_t* p = data + headersEnd;
    // Blue comes first in the file and so lands in the low byte, giving 0x00RRGGBB. A four-byte
    // entry keeps its last byte on top, which PixelRGB masks off.
    for (uint32_t i = 0; i < colours; ++i, p += entrySize)
      dib.Palette[i] = entrySize == 4 ? Get32(p) : (p[0] | p[1] << 8 | uint32_t{p[2]} << 16);
    headersEnd += uint64_t{colours} * entrySize;
  }

  // A gap before the pixels is allowed, so extra data there, such as a colour table in a 24-bit
  // image, is skipped. With a 40-byte header and 256 colours the offset must be at least 14 + 40 +
  // 1024 = 1078.
  if (offBits < headersEnd)
    throw EBmpError("BMP pixel offset " + Str(uint64_t{offBits}) +
                    " points inside the headers, which end at " + Str(headersEnd));
  const size_t stride = dib.Stride();
  // The length of an RLE stream cannot be derived from the dimensions, so the header's figure is
  // used. It may be 0, and then this check only requires the offset to lie within the file.
  const uint64_t pixelBytes =
      rle ? uint64_t{h.SizeImage} : uint64_t{stride} * static_cast<uint64_t>(dib.Height);
  if (fileSize < uint64_t{offBits} + pixelBytes)
    throw EBmpError("BMP file size " + Str(fileSize) + " is smaller than the " +
                    Str(uint64_t{offBits} + pixelBytes) + " bytes its headers describe");
  if (fileSize > size)
    throw EBmpError("BMP file size " + Str(fileSize) + " exceeds the " + Str(uint64_t{size}) + " bytes given");

  // However it is stored, the picture is held and drawn at 32 bits per pixel somewhere; an RLE stream
  // of a few bytes may claim any size, so the pixels are bounded before anything is allocated.
  if (static_cast<uint64_t>(dib.Width) * static_cast<uint64_t>(dib.Height) * 4 > kMaxPictureBytes)
    throw EBmpError("a picture of " + Str(int64_t{dib.Width}) + "x" + Str(int64_t{dib.Height}) +
                    " pixels is too large (more than " + Str(kMaxPictureBytes / (1024 * 1024)) + " MiB)");

  // From here every offset lies within fileSize <= size. Plain rows are bounded by the input;
  // RLE output by the dimension cap.
  dib.Bits = ZeroedBits(CheckedBytes(stride, dib.Height));
  const uint8_t* pixels = data + offBits;
  if (rle) {
    const size_t available = static_cast<size_t>(fileSize - offBits);
    // With no stream length given, the decoder may read up to the end of the image and stops at
    // its own marker.
    DecodeRle(pixels, h.SizeImage ? h.SizeImage : available, dib, h.Compression == kBiRle4);
  } else if (topDown) {
    // Stored row 0 is the top one and belongs last in the bottom-up buffer: with a height of 3 it
    // goes to row 2.
    for (int32_t row = 0; row < dib.Height; ++row)
      std::memcpy(dib.Bits.data() + static_cast<size_t>(dib.Height - 1 - row) * stride,
                  pixels + static_cast<size_t>(row) * stride, stride);
  } else if (!dib.Bits.empty()) {
    std::memcpy(dib.Bits.data(), pixels, dib.Bits.size());
  }
  // Written only on success; a caller with images stored back to back can find the next one this
  // many bytes further on.
  if (extent) *extent = static_cast<size_t>(fileSize);
  return dib;
}

}  // namespace

// The declared size must cover the headers and pixels and stay within the input, so a size field
// of 0 fails here although ReadBmpFile accepts it.
TDib ReadBmp(const uint8_t* data, size_t size, size_t* extent) {
  return ReadImage(data, size, extent, TExtent::DeclaredSize);
}

TDib ReadBmpFile(const uint8_t* data, size_t size) { return ReadImage(data, size, nullptr, TExtent::WholeFile); }

// The result has a 40-byte info header and plain bottom-up rows, even if the picture was read from
// RLE or a longer header. Any masks follow the header, where ReadImage looks for them.
std::vector<uint8_t> WriteBmp(const TDib& dib) {
  CheckWritable(dib);
  const size_t maskBytes = dib.BitFields ? 12 : 0;
  const uint64_t offBits = kFileHeaderSize + kInfoHeaderSize + maskBytes + dib.Palette.size() * 4;
  const uint64_t total = offBits + dib.Bits.size();
  // The total must fit the 32-bit size field of the file header as well as size_t for the buffer;
  // offBits is smaller, so its cast below is covered too.
  if (!FitsInMemory<uint32_t>(total) || !FitsInMemory(total))
    throw EBmpError("BMP of " + Str(total) + " bytes is too large to write");

  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(total));
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<uint32_t>(total));
  Put16(out, 0);  // reserved
  Put16(out, 0);
  Put32(out, static_cast<uint32_t>(offBits));

  Put32(out, kInfoHeaderSize);
  Put32(out, static_cast<uint32_t>(dib.Width));
  Put32(out, static_cast<uint32_t>(dib.Height));
  Put16(out, 1);  // planes
  Put16(out, dib.BitCount);
  Put32(out, dib.BitFields ? kBiBitFields : kBiRgb);
  Put32(out, static_cast<uint32_t>(dib.Bits.size()));
  Put32(out, static_cast<uint32_t>(dib.XPelsPerMeter));
  Put32(out, static_cast<uint32_t>(dib.YPelsPerMeter));
  Put32(out, static_cast<uint32_t>(dib.Palette.size()));
  Put32(out, 0);  // all colours important

  if (dib.BitFields) {
    Put32(out, dib.RedMask);
    Put32(out, dib.GreenMask);
    Put32(out, dib.BlueMask);
  }
  // Put32 sends the low byte first, so 0x00RRGGBB comes out in the file's order of blue, green,
  // red and a fourth byte.
  for (uint32_t entry : dib.Palette) Put32(out, entry);
  out.insert(out.end(), dib.Bits.begin(), dib.Bits.end());
  return out;
}

// Returns 0x00RRGGBB. The TDib is checked again on each call, because its fields may have been
// filled in by other code than the reader.
uint32_t PixelRGB(const TDib& dib, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= dib.Width || y >= dib.Height)
    throw EBmpError("pixel (" + Str(int64_t{x}) + ", " + Str(int64_t{y}) + ") lies outside the " +
                    Str(int64_t{dib.Width}) + "x" + Str(int64_t{dib.Height}) + " image");
  if (!SupportedBitCount(dib.BitCount))
    throw EBmpError("unsupported BMP bit count " + Str(uint64_t{dib.BitCount}));
  const size_t stride = dib.Stride();
  if (dib.Bits.size() < CheckedBytes(stride, dib.Height))
    throw EBmpError("BMP bits are shorter than the image size");

  // Turns y from the top into a bottom-up row: with a height of 3, y = 0 reads row 2.
  const uint8_t* row = dib.Bits.data() + static_cast<size_t>(dib.Height - 1 - y) * stride;
  const size_t ux = static_cast<size_t>(x);
  auto fromPalette = [&](uint32_t index) -> uint32_t {
    // A palette may be shorter than the bit count allows, so an index beyond it is possible and
    // reads as black.
    return index < dib.Palette.size() ? dib.Palette[index] & 0x00FFFFFFu : 0;
  };
  switch (dib.BitCount) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 7 - 2 = 5.
    case 1: return fromPalette((row[ux / 8] >> (7 - ux % 8)) & 1);
    case 4: return fromPalette((ux & 1) ? row[ux / 2] & 0x0F : row[ux / 2] >> 4);
    case 8: return fromPalette(row[ux]);
    case 16: {
      const uint32_t v = Get16(row + 2 * ux);
      // Without masks a 16-bit pixel has five bits per colour and its top bit is ignored.
      if (!dib.BitFields)  // 5-5-5
        return Channel(v, 0x7C00) << 16 | Channel(v, 0x03E0) << 8 | Channel(v, 0x001F);
      return Channel(v, dib.RedMask) << 16 | Channel(v, dib.GreenMask) << 8 |
             Channel(v, dib.BlueMask);
    }
    case 24: {
      const uint8_t* p = row + 3 * ux;
      return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    default: {  // 32
      const uint32_t v = Get32(row + 4 * ux);
      // The top byte is not part of the colour and is dropped.
      if (!dib.BitFields) return v & 0x00FFFFFFu;
      return Channel(v, dib.RedMask) << 16 | Channel(v, dib.GreenMask) << 8 |
             Channel(v, dib.BlueMask);
    }
  }
}

// Makes a zero-filled image. Up to 8 bits it gets a full grey palette whose entry 0 is black, so
// it starts out black at every depth.
TDib MakeDib(int32_t width, int32_t height, uint16_t bitCount) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
    throw EBmpError("cannot make a BMP of " + Str(int64_t{width}) + "x" + Str(int64_t{height}) +
                    " pixels");
  if (!SupportedBitCount(bitCount))
    throw EBmpError("unsupported BMP bit count " + Str(uint64_t{bitCount}));
  TDib dib;
  dib.Width = width;
  dib.Height = height;
  dib.BitCount = bitCount;
  dib.Bits = ZeroedBits(CheckedBytes(dib.Stride(), height));
  if (bitCount <= 8) {
    const uint32_t colours = 1u << bitCount;
    dib.Palette.resize(colours);
    for (uint32_t i = 0; i < colours; ++i) {
      // Spreads the greys evenly from 0 to 255: steps of 17 for 16 colours, 0 and 255 for two.
      // There are at least two colours, so the divisor is never 0.
      const uint32_t grey = i * 255 / (colours - 1);
      dib.Palette[i] = grey | grey << 8 | grey << 16;
    }
  }
  return dib;
}

// Applies the caller's limits before ReadBmp allocates any pixels. Headers too damaged to give
// dimensions fall through to ReadBmp, which throws for them.
TDib ReadBmpWithin(const uint8_t* data, size_t size, int32_t maxWidth, int32_t maxHeight) {
  // Only the dimensions are looked at here; ReadBmp reports everything else that is wrong.
  if (data && size >= kFileHeaderSize + 4 && data[file::Type] == 'B' && data[file::Type + 1] == 'M') {
    const uint32_t headerSize = Get32(data + kFileHeaderSize + info::Size);
    if (KnownInfoSize(headerSize) && size - kFileHeaderSize >= headerSize) {
      const TInfo h = ParseInfo(data + kFileHeaderSize, headerSize);
      const int64_t height = h.Height < 0 ? -h.Height : h.Height;
      // Only upper limits are tested; a zero or negative width passes here and is refused by
      // CheckDimensions.
      if (h.Width > maxWidth || height > maxHeight)
        throw EBmpError("BMP of " + Str(h.Width) + "x" + Str(height) + " pixels exceeds the " +
                        Str(int64_t{maxWidth}) + "x" + Str(int64_t{maxHeight}) + " allowed");
    }
  }
  return ReadBmp(data, size);
}

}  // namespace bmp
