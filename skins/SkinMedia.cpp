#include "skins/SkinMedia.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened to uint32_t before its shift; as an int, a top byte of 0x80 or more would
// be shifted into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::string Num(uint64_t v) { return std::to_string(v); }

// ICONDIR and ICONDIRENTRY.
constexpr size_t kIconDirSize = 6;
constexpr size_t kIconEntrySize = 16;
// Offsets inside one directory entry: the image's length in bytes, and its position counted from
// the start of the icon data.
constexpr size_t kEntryBytesInRes = 8, kEntryImageOffset = 12;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// One icon image in DIB form: info header, optional colour masks, palette, colour rows, then the
// 1-bit AND rows; its height field counts both halves.
void CheckIconDib(const uint8_t* p, uint64_t size, unsigned number) {
  const std::string which = "image " + Num(number);
  // 40 bytes cover every header field read below, so this test has to come before those reads.
  if (size < 40) throw EMediaError(which + " is too short for a bitmap header");
  const uint32_t headerSize = Le32(p);
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    throw EMediaError(which + " has an unknown header size " + Num(headerSize));
  if (size < headerSize) throw EMediaError(which + " ends inside its header");
  // Read as signed and then widened, so a negative width or height stays negative and is refused
  // by the range test.
  const int64_t width = static_cast<int32_t>(Le32(p + 4));
  const int64_t height = static_cast<int32_t>(Le32(p + 8));
  const uint32_t bits = Le16(p + 14);
  const uint32_t compression = Le32(p + 16);
  const uint32_t clrUsed = Le32(p + 32);
  // A height of 512 is 256 colour rows plus 256 mask rows; an odd height could not be split into
  // two equal halves.
  if (width <= 0 || width > 256 || height <= 0 || height > 512 || height % 2)
    throw EMediaError(which + " has an invalid size " + std::to_string(width) + "x" + std::to_string(height));
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw EMediaError(which + " has an unsupported bit count " + Num(bits));
  const bool bitFields = compression == 3 && (bits == 16 || bits == 32);
  if (compression != 0 && !bitFields)
    throw EMediaError(which + " has an unsupported compression " + Num(compression));

  uint64_t palette = 0;
  if (bits <= 8) {
    if (clrUsed > (1u << bits)) throw EMediaError(which + " has a palette too large for its bit count");
    // Zero colours used means a full palette: 256 entries at 8 bits, 2 at 1 bit.
    palette = clrUsed ? clrUsed : (1u << bits);
  }
  const uint64_t rows = static_cast<uint64_t>(height / 2);
  // Rows are padded to a multiple of 4 bytes: 17 pixels of 24 bits are 408 bits, which take 13
  // words or 52 bytes. The mask row of the same width takes 4 bytes.
  const uint64_t colourStride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t maskStride = (static_cast<uint64_t>(width) + 31) / 32 * 4;
  // The 12 bytes are three 32-bit colour masks, which follow only the 40-byte header; the longer
  // headers contain them. A 32x32 image of 32 bits needs 40 + (128 + 4) * 32 = 4264 bytes.
  const uint64_t needed = headerSize + ((bitFields && headerSize == 40) ? 12 : 0) + palette * 4 +
                          (colourStride + maskStride) * rows;
  if (needed > size)
    throw EMediaError(which + " needs " + Num(needed) + " bytes but has " + Num(size));
}

}  // namespace

void CheckIconImage(const uint8_t* data, size_t size) {
  if (!data || size < kIconDirSize) throw EMediaError("too short for an icon header");
  if (Le16(data) != 0 || Le16(data + 2) != 1) throw EMediaError("not an icon file");
  const unsigned count = Le16(data + 4);
  if (count == 0) throw EMediaError("the icon holds no image");
  // The whole directory must be present before the loop reads its entries; two images make it 6 +
  // 2 * 16 = 38 bytes long.
  const uint64_t directoryEnd = kIconDirSize + uint64_t{count} * kIconEntrySize;
  if (directoryEnd > size)
    throw EMediaError("the directory of " + Num(count) + " images runs past the " + Num(size) + " bytes");
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t* entry = data + kIconDirSize + size_t{i} * kIconEntrySize;
    const uint64_t bytes = Le32(entry + kEntryBytesInRes);
    const uint64_t offset = Le32(entry + kEntryImageOffset);
    // An image may not start inside the directory: with one image the lowest accepted offset is
    // 22.
    if (offset < directoryEnd || offset + bytes > size)
      throw EMediaError("image " + Num(i + 1) + " (" + Num(bytes) + " bytes at " + Num(offset) +
                        ") lies outside the " + Num(size) + "-byte icon");
    const uint8_t* image = data + offset;
    // The length is tested first so that memcmp stays inside the image. Anything shorter than the
    // signature goes to the DIB check, which refuses it as too short.
    const bool png = bytes >= sizeof kPngSignature && std::memcmp(image, kPngSignature, sizeof kPngSignature) == 0;
    if (!png) CheckIconDib(image, bytes, i + 1);
  }
}

namespace {

// What the system's player reads of a format chunk without looking at the chunk's own size: the
// fixed fields, the size of the extra bytes a compressed format carries, and the block size, by which
// it divides to size its buffers. Every format the system has a codec for fits these; what the fields
// say about the samples is the codec's business.
void CheckFormatChunk(const uint8_t* fmt, uint64_t length) {
  constexpr uint64_t kFixedFields = 16;     // WAVEFORMAT and the bits per sample
  constexpr uint64_t kWithExtraSize = 18;   // WAVEFORMATEX
  constexpr uint16_t kPcm = 1;
  if (length < kFixedFields) throw EMediaError("the format chunk is too short");
  const uint16_t tag = Le16(fmt), blockAlign = Le16(fmt + 12);
  if (blockAlign == 0) throw EMediaError("the format has a block size of 0 bytes");
  if (tag == kPcm) return;  // the extra size field is not read for plain PCM
  if (length < kWithExtraSize)
    throw EMediaError("the format chunk of format " + Num(tag) + " has no size of its extra bytes");
  const uint16_t extra = Le16(fmt + 16);
  if (kWithExtraSize + extra > length)
    throw EMediaError("the " + Num(extra) + " extra bytes of format " + Num(tag) + " run past its " +
                      Num(length) + "-byte chunk");
}

}  // namespace

void CheckWaveImage(const uint8_t* data, size_t size) {
  if (!data || size < 12) throw EMediaError("too short for a WAV header");
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    throw EMediaError("not a RIFF WAVE image");
  const uint64_t riffEnd = 8 + uint64_t{Le32(data + 4)};
  if (riffEnd > size)
    throw EMediaError("the RIFF size " + Num(riffEnd - 8) + " runs past the " + Num(size) + " bytes");
  bool format = false, samples = false;
  uint64_t pos = 12;
  while (pos + 8 <= riffEnd) {
    const uint8_t* chunk = data + pos;
    const uint64_t length = Le32(chunk + 4);
    if (pos + 8 + length > riffEnd)
      throw EMediaError("chunk \"" + std::string(reinterpret_cast<const char*>(chunk), 4) + "\" of " +
                        Num(length) + " bytes runs past the end of the RIFF data");
    // The player takes the first chunk of each kind.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !format) {
      CheckFormatChunk(chunk + 8, length);
      format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      samples = true;
    }
    pos += 8 + length + (length & 1);  // chunks are padded to even sizes
  }
  if (!format) throw EMediaError("no format chunk");
  if (!samples) throw EMediaError("no data chunk");
}

// The caller must supply width * height pixels. The result is a 22-byte header and directory
// entry, the 40-byte bitmap header, the colour rows and the mask rows.
std::vector<uint8_t> EncodeIconImage(const uint32_t* pixels, int width, int height) {
  if (width < 1 || height < 1 || width > 256 || height > 256) throw EMediaError("icon size out of range");
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t maskStride = (w + 31) / 32 * 4;
  // For 32x32 this is 40 + 4096 + 128 = 4264 bytes, the same sum the icon check arrives at.
  const size_t imageBytes = 40 + w * h * 4 + maskStride * h;
  std::vector<uint8_t> out;
  out.reserve(6 + 16 + imageBytes);
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(0), put16(1), put16(1);  // icon file, one image
  // The directory has one byte for each dimension, and 0 stands for 256.
  out.push_back(static_cast<uint8_t>(width == 256 ? 0 : width));
  out.push_back(static_cast<uint8_t>(height == 256 ? 0 : height));
  out.push_back(0), out.push_back(0);
  put16(1), put16(32);
  put32(static_cast<uint32_t>(imageBytes));
  // The image begins right after the 6-byte header and the single 16-byte entry.
  put32(6 + 16);
  // The image header counts the colour rows and the mask rows together.
  put32(40), put32(static_cast<uint32_t>(width)), put32(static_cast<uint32_t>(height * 2));
  put16(1), put16(32);
  put32(0), put32(static_cast<uint32_t>(w * h * 4 + maskStride * h)), put32(0), put32(0), put32(0), put32(0);
  // Counts an unsigned y from h - 1 down to 0; testing y >= 0 instead would never end.
  for (size_t y = h; y-- > 0;) {
    for (size_t x = 0; x < w; ++x) {
      const uint32_t p = pixels[y * w + x], a = p >> 24;
      // Undoes the premultiplication with rounding: a colour of 64 at alpha 128 becomes (64 * 255
      // + 64) / 128 = 128. Alpha 0 gives 0 instead of dividing by zero, and a colour larger than
      // its alpha is held at 255.
      auto straight = [&](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
      out.push_back(static_cast<uint8_t>(straight(p & 0xFF)));
      out.push_back(static_cast<uint8_t>(straight(p >> 8 & 0xFF)));
      out.push_back(static_cast<uint8_t>(straight(p >> 16 & 0xFF)));
      out.push_back(static_cast<uint8_t>(a));
    }
  }
  // The mask marks fully transparent pixels, for systems that ignore the alpha channel.
  for (size_t y = h; y-- > 0;) {
    // The row starts as all opaque, padding included. The leftmost pixel is the highest bit, so
    // pixel 10 sets 0x20 in byte 1.
    std::vector<uint8_t> row(maskStride, 0);
    for (size_t x = 0; x < w; ++x)
      if ((pixels[y * w + x] >> 24) == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}
