/*
 * Converts between skin fields and a flat byte buffer, numbers low byte first. The reader moves
 * one cursor, FPos, forward through memory it does not own, and the writer appends to FBytes. The
 * stored bytes carry no field names, so fields must be read in exactly the order they were
 * written. Reading methods check the bytes left before touching them and report damage as
 * ESkinError with the field's starting offset. The writer applies matching limits, so a font or
 * icon the reader would refuse is refused on saving too.
 */
#include "skins/SkinStream.h"

#include <limits>

#include "skins/SkinJpeg.h"
#include "skins/SkinMedia.h"

namespace {

// Everything in a font record after the name. With the 2-byte length in front, a 5-letter name
// makes a record of 2 + 5 + 16 = 23 bytes.
constexpr size_t kFontFixedBytes = 4 + 4 + 4 + 4;  // four style bytes, size, charset, colour
// Points either way (a negative size is a height in pixels); far beyond anything a window shows.
constexpr int32_t kMaxFontSize = 200;

// Low byte first, the order Int32At puts back together: 0x01020304 is appended as 04 03 02 01.
void Put32(TSkinBytes& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Put16(TSkinBytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// For 0xFFFFFFFE, ~u is 1 and the result is -1 - 1 = -2. Subtracting the 1 last lets 0x80000000
// reach the lowest int32 without overflow.
int32_t ToInt32(uint32_t u) {
  // Two's complement without relying on implementation-defined narrowing.
  return u <= 0x7FFFFFFFu ? static_cast<int32_t>(u) : -static_cast<int32_t>(~u) - 1;
}

}  // namespace

std::string SkinFieldText(TSkinField field, int index) {
  std::string text = SkinFieldName(field);
  if (index > 0) text += " " + std::to_string(index);
  return text;
}

// ---------------------------------------------------------------------------------------------------------
// TSkinReader

void TSkinReader::Fail(TSkinField field, int index, size_t start, const std::string& what) const {
  throw ESkinError(TSkinErrorKind::sekDamaged, what, field, index, start);
}

// Compares with the bytes left instead of adding to FPos, so a huge request cannot wrap around and
// pass.
void TSkinReader::Need(size_t bytes, TSkinField field, int index, size_t start) const {
  if (Remaining() < bytes)
    Fail(field, index, start, "Unexpected end of file reading " + SkinFieldText(field, index));
}

// Does no bounds check: the caller must have made sure that four bytes exist at `at`. The bytes
// are widened to unsigned first, so a top byte of 0x80 or more is not shifted into an int's sign
// bit.
int32_t TSkinReader::Int32At(size_t at) const {
  const uint8_t* p = FData + at;
  return ToInt32(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

int32_t TSkinReader::ReadInt32(TSkinField field, int index) {
  Need(4, field, index, FPos);
  const int32_t v = Int32At(FPos);
  FPos += 4;
  return v;
}

TColor TSkinReader::ReadColor(TSkinField field, int index) {
  return static_cast<TColor>(static_cast<uint32_t>(ReadInt32(field, index)));
}

int32_t TSkinReader::ReadCount(TSkinField field, int32_t max) {
  // Taken before ReadInt32 moves FPos, so an error points at the count itself and not at what
  // follows it.
  const size_t start = FPos;
  const int32_t count = ReadInt32(field);
  if (count < 0 || count > max)
    Fail(field, 0, start, "Invalid " + SkinFieldText(field, 0) + " " + std::to_string(count));
  return count;
}

bool TSkinReader::BitmapCutOff() const {
  // The "BM" signature (or what is left of it) followed by a size field that is cut off or declares
  // more bytes than are left: the file ends inside the image. Anything else is left to the BMP reader.
  const size_t left = Remaining();
  const uint8_t* p = FData + FPos;
  if (left == 0) return true;
  if (p[0] != 'B' || (left >= 2 && p[1] != 'M')) return false;
  // A lone "B" gets here too and counts as cut off, since fewer than 6 bytes cannot hold the size
  // field. With 100 bytes left, a declared 120 is cut off, while 80 passes and leaves the rest for
  // later fields.
  return left < 6 || static_cast<uint32_t>(Int32At(FPos + 2)) > left;
}

TSkinBitmap TSkinReader::ReadBitmap(TSkinField field, int index) {
  const size_t start = FPos;
  if (BitmapCutOff())
    Fail(field, index, start, "Unexpected end of file reading " + SkinFieldText(field, index));
  size_t extent = 0;
  TSkinBitmap bitmap;
  try {
    // A bitmap has no length in front, so Parse is offered all the remaining bytes and tells
    // through `extent` how many belong to the image.
    bitmap = TSkinBitmap::Parse(FData + FPos, Remaining(), &extent);
  } catch (const bmp::EBmpError& e) {
    Fail(field, index, start, "Invalid bitmap in " + SkinFieldText(field, index) + ": " + e.what());
  }
  FPos += extent;
  return bitmap;
}

TSkinFont TSkinReader::ReadFont(TSkinField field, int index) {
  const size_t start = FPos;
  Need(2, field, index, start);
  const int nameBits = FData[FPos] | FData[FPos + 1] << 8;
  // 0xFFFF becomes 65535 - 65536 = -1 and is refused below.
  const int nameLength = nameBits < 0x8000 ? nameBits : nameBits - 0x10000;  // int16
  if (nameLength < 0)
    Fail(field, index, start,
         "Invalid font name length " + std::to_string(nameLength) + " in " + SkinFieldText(field, index));
  // One check covers the whole record, so the reads below need none of their own. The 2 is counted
  // again because FPos still stands on the length.
  Need(2 + static_cast<size_t>(nameLength) + kFontFixedBytes, field, index, start);
  FPos += 2;
  TSkinFont font;
  font.Name.assign(reinterpret_cast<const char*>(FData + FPos), static_cast<size_t>(nameLength));
  FPos += static_cast<size_t>(nameLength);
  font.Bold = FData[FPos] != 0;
  font.Italic = FData[FPos + 1] != 0;
  font.Underline = FData[FPos + 2] != 0;
  font.StrikeOut = FData[FPos + 3] != 0;
  FPos += 4;
  // From here size is at +0, charset at +4 and colour at +8, which makes the 12 bytes skipped at
  // the end.
  font.Size = Int32At(FPos);
  // GDI builds a font of any size it is asked for, with glyph caches to match.
  if (font.Size < -kMaxFontSize || font.Size > kMaxFontSize)
    Fail(field, index, start,
         "Invalid font size " + std::to_string(font.Size) + " in " + SkinFieldText(field, index));
  font.Charset = FData[FPos + 4];  // low byte of the int32
  font.Color = static_cast<TColor>(static_cast<uint32_t>(Int32At(FPos + 8)));
  FPos += 12;
  return font;
}

// Leaves FPos on the first data byte, with the returned number of bytes known to be there. Callers
// advance past the data themselves.
size_t TSkinReader::BlobLength(TSkinField field, int index, size_t start) {
  const int32_t length = ReadInt32(field, index);
  if (length < 0)
    Fail(field, index, start,
         "Invalid length " + std::to_string(length) + " of " + SkinFieldText(field, index));
  if (static_cast<uint64_t>(length) > Remaining())
    Fail(field, index, start,
         "Unexpected end of file reading " + SkinFieldText(field, index) + " (" + std::to_string(length) +
             " bytes declared, " + std::to_string(Remaining()) + " left)");
  return static_cast<size_t>(length);
}

TSkinBytes TSkinReader::ReadBlob(TSkinField field, int index) {
  const size_t length = BlobLength(field, index, FPos);
  TSkinBytes blob(FData + FPos, FData + FPos + length);
  FPos += length;
  return blob;
}

TSkinBytes TSkinReader::ReadCheckedBlob(TSkinField field, int index, const char* what, TBlobCheck check) {
  const size_t start = FPos;
  const size_t length = BlobLength(field, index, start);
  try {
    // Runs on the buffer in place, so refused content is never copied. Only EMediaError is turned
    // into a damage report; other exceptions pass through.
    check(FData + FPos, length);
  } catch (const EMediaError& e) {
    Fail(field, index, start, std::string("Invalid ") + what + " in " + SkinFieldText(field, index) + ": " + e.what());
  }
  TSkinBytes blob(FData + FPos, FData + FPos + length);
  FPos += length;
  return blob;
}

TSkinBytes TSkinReader::ReadSound(TSkinField field, int index) {
  // Kept as stored whatever it holds: the player checks a sound before it plays it, and one it cannot
  // play stays silent without costing the rest of the skin.
  return ReadBlob(field, index);
}

TSkinBytes TSkinReader::ReadIcon(TSkinField field, int index) {
  return ReadCheckedBlob(field, index, "icon", CheckIconImage);
}

TSkinJpeg TSkinReader::ReadJpeg(TSkinField field, int index, const TJpegSizeCheck& beforeDecode) {
  const size_t start = FPos;
  const size_t length = BlobLength(field, index, start);
  TSkinJpeg jpeg;
  try {
    // What beforeDecode throws reaches the caller unchanged unless it is an EJpegError, which is
    // reported as an invalid picture.
    if (beforeDecode) beforeDecode(ReadJpegSize(FData + FPos, length));
    jpeg = TSkinJpeg::FromBytes(TSkinBytes(FData + FPos, FData + FPos + length));
  } catch (const EJpegError& e) {
    Fail(field, index, start, "Invalid JPEG picture in " + SkinFieldText(field, index) + ": " + e.what());
  }
  FPos += length;
  return jpeg;
}

// ---------------------------------------------------------------------------------------------------------
// TSkinWriter

namespace {

// Gives no offset, unlike the reader's Fail: the error concerns a value in memory, not a place in
// a file.
[[noreturn]] void Unwritable(TSkinField field, int index, const std::string& what) {
  throw ESkinError(TSkinErrorKind::sekUnwritable, "Cannot save the skin: " + what, field, index);
}

}  // namespace

void TSkinWriter::WriteInt32(int32_t value) { Put32(FBytes, static_cast<uint32_t>(value)); }

void TSkinWriter::WriteColor(TColor value) { Put32(FBytes, value); }

void TSkinWriter::WriteBitmap(const TSkinBitmap& bitmap, TSkinField field, int index) {
  // An empty picture would take no bytes at all, and the next field would be read in its place.
  if (bitmap.Empty()) Unwritable(field, index, "the " + SkinFieldText(field, index) + " has no picture");
  FBytes.insert(FBytes.end(), bitmap.Bytes().begin(), bitmap.Bytes().end());
}

void TSkinWriter::WriteFont(const TSkinFont& font, TSkinField field, int index) {
  // The reader takes the length as an int16, so 32767 is the longest name that does not come back
  // negative.
  if (font.Name.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
    Unwritable(field, index, "the face name of the " + SkinFieldText(field, index) + " is too long");
  // What the reader would refuse is not written either.
  if (font.Size < -kMaxFontSize || font.Size > kMaxFontSize)
    Unwritable(field, index, "the size " + std::to_string(font.Size) + " of the " + SkinFieldText(field, index) +
                                 " is out of range");
  // The order and widths from here on must stay in step with ReadFont and kFontFixedBytes.
  Put16(FBytes, static_cast<uint16_t>(font.Name.size()));
  FBytes.insert(FBytes.end(), font.Name.begin(), font.Name.end());
  for (bool style : {font.Bold, font.Italic, font.Underline, font.StrikeOut})
    FBytes.push_back(style ? 0xFF : 0x00);
  WriteInt32(font.Size);
  WriteInt32(font.Charset);
  WriteColor(font.Color);
}

void TSkinWriter::WriteBlob(const TSkinBytes& blob, TSkinField field, int index) {
  // Must come before the narrowing cast below, and before anything is appended, so a refused blob
  // leaves FBytes as it was.
  if (blob.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    Unwritable(field, index, "the " + SkinFieldText(field, index) + " is too large");
  WriteInt32(static_cast<int32_t>(blob.size()));
  FBytes.insert(FBytes.end(), blob.begin(), blob.end());
}

void TSkinWriter::WriteIcon(const TSkinBytes& icon, TSkinField field, int index) {
  try {
    CheckIconImage(icon.data(), icon.size());
  } catch (const EMediaError& e) {
    Unwritable(field, index, "the " + SkinFieldText(field, index) + " is not a valid icon: " + e.what());
  }
  WriteBlob(icon, field, index);
}

void TSkinWriter::WriteSound(const TSkinBytes& sound, TSkinField field, int index) {
  // Byte for byte as it was read, like every blob.
  WriteBlob(sound, field, index);
}
