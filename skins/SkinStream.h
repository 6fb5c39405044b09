// The field types of skin files on a byte buffer: int32, colour, bitmap, font record, blob, icon,
// sound and JPEG. The reader compares every declared length with the bytes left before it allocates
// anything, and each error names the field being read and where it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "skins/SkinFile.h"
#include "skins/SkinJpeg.h"

class TSkinReader {
public:
  TSkinReader(const uint8_t* data, size_t size) : FData(data), FSize(data ? size : 0) {}

  size_t Position() const { return FPos; }
  size_t Remaining() const { return FSize - FPos; }

  // `index` numbers repeated items (sounds, tray icons) from 1 in messages; 0 for single fields.
  int32_t ReadInt32(TSkinField field, int index = 0);
  TColor ReadColor(TSkinField field, int index = 0);
  // A non-negative int32 of at most `max` (the number of sounds or icons that follow).
  int32_t ReadCount(TSkinField field, int32_t max);
  TSkinBitmap ReadBitmap(TSkinField field, int index = 0);
  TSkinFont ReadFont(TSkinField field, int index = 0);
  // int32 length, then that many bytes; length 0 gives an empty blob.
  TSkinBytes ReadBlob(TSkinField field, int index = 0);
  // A blob holding a WAV image, or empty for no sound; its content is not the file's structure.
  TSkinBytes ReadSound(TSkinField field, int index = 0);
  // A blob holding an icon file image.
  TSkinBytes ReadIcon(TSkinField field, int index = 0);
  // A blob holding a JPEG image, decoded. Before anything is decoded, beforeDecode (when set) is told the
  // size the header declares, and may refuse it by throwing.
  using TJpegSizeCheck = std::function<void(const TJpegSize& size)>;
  TSkinJpeg ReadJpeg(TSkinField field, int index = 0, const TJpegSizeCheck& beforeDecode = {});

private:
  // Throws ESkinError (sekDamaged) for the field that starts at `start`.
  [[noreturn]] void Fail(TSkinField field, int index, size_t start, const std::string& what) const;
  void Need(size_t bytes, TSkinField field, int index, size_t start) const;
  int32_t Int32At(size_t at) const;
  bool BitmapCutOff() const;
  // Reads the length of a blob and checks it against the bytes left.
  size_t BlobLength(TSkinField field, int index, size_t start);
  // A blob whose content `check` vouches for (it throws EMediaError otherwise).
  using TBlobCheck = void (*)(const uint8_t* data, size_t size);
  TSkinBytes ReadCheckedBlob(TSkinField field, int index, const char* what, TBlobCheck check);

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

class TSkinWriter {
public:
  void WriteInt32(int32_t value);
  void WriteColor(TColor value);
  // Throws ESkinError (sekUnwritable) for an empty picture, naming the field.
  void WriteBitmap(const TSkinBitmap& bitmap, TSkinField field, int index = 0);
  void WriteFont(const TSkinFont& font, TSkinField field, int index = 0);
  // Length from the data, then the data.
  void WriteBlob(const TSkinBytes& blob, TSkinField field, int index = 0);
  // A blob that must hold an icon image: the reader would refuse anything else.
  void WriteIcon(const TSkinBytes& icon, TSkinField field, int index = 0);
  // A sound blob, written as it is held (empty: no sound).
  void WriteSound(const TSkinBytes& sound, TSkinField field, int index = 0);

  const TSkinBytes& Bytes() const { return FBytes; }
  TSkinBytes Take() { return std::move(FBytes); }

private:
  TSkinBytes FBytes;
};

// "button font", "sound 2": the field's name with the item number of repeated fields.
std::string SkinFieldText(TSkinField field, int index);
