// Skin files (.skn): what one file holds, read and written field by field on a byte buffer.
//
// Pure C++ (no Win32), shared by the chat and the skin editor and fuzzed natively. A read that fails
// keeps everything read before the failing field, because the chat applies a skin up to that point.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Bmp.h"
#include "platform/Types.h"

constexpr int32_t kSkinMagic = 12345;
constexpr int32_t kSkinVersion = 0;

// Every field of a skin file, in file order.
enum class TSkinField {
  sfMagic,
  sfVersion,
  sfBorder1Left, sfBorder1LeftTop, sfBorder1Top, sfBorder1RightTop,
  sfBorder1Right, sfBorder1RightBottom, sfBorder1Bottom, sfBorder1LeftBottom,
  sfBorder2Left, sfBorder2LeftTop, sfBorder2Top, sfBorder2RightTop,
  sfBorder2Right, sfBorder2RightBottom, sfBorder2Bottom, sfBorder2LeftBottom,
  sfBorder2Tile,
  sfUpperJunction,
  sfLowerJunction,
  sfButtonEnd,
  sfButtonTile,
  sfButtonFont,
  sfButtonHotColor,
  sfButtonShadowColor,
  sfButtonCancelHotColor,
  sfRowEnd,
  sfRowTile,
  sfRowSelectedEnd,
  sfRowSelectedTile,
  sfRowFont,
  sfRowPrivateColor,
  sfEntryFont,
  sfEntryColor,
  sfComboFont,
  sfComboColor,
  sfSoundCount,
  sfSounds,
  sfFireRed,
  sfFireGreen,
  sfFireBlue,
  sfFireMaskFlag,
  sfFireMask,
  sfBackgroundKind,
  sfBackgroundPicture,
  sfBackgroundStyle,
  sfBackgroundColor,
  sfNormalFont,
  sfInfoFont,
  sfInfoRuleColor,
  sfPrivateFont,
  sfPrivateRuleColor,
  sfUrlFont,
  sfUrlHoverColor,
  sfIcqFont,
  sfIcqHoverColor,
  sfNameFont,
  sfTrayCount,
  sfTrayIcons,
  sfNoFace,
  sfMenuHot,
  sfMenuInactive,
  sfPopListHot,
  sfPopListInactive,
  sfEnd  // past the last field
};

// Lower-case English name of a field for messages ("button font", "sound").
const char* SkinFieldName(TSkinField field);

enum class TSkinErrorKind {
  sekNotASkin,     // the magic number is wrong (or the file is too short to hold it)
  sekBadVersion,   // a version other than kSkinVersion; Version() holds it
  sekDamaged,      // truncated or invalid content at Field()
  sekTooLarge,     // the pictures would take more memory than a skin may (Field() is where the sum went over):
                   // nothing of such a file is applied
  sekUnwritable,   // the writer was given a skin it cannot store (an empty picture, a too long name)
  sekFile          // the file could not be opened, read or written
};

class ESkinError : public std::runtime_error {
public:
  ESkinError(TSkinErrorKind kind, const std::string& message, TSkinField field = TSkinField::sfEnd,
             int index = 0, size_t offset = 0, int32_t version = 0)
      : std::runtime_error(message), FKind(kind), FField(field), FIndex(index), FOffset(offset),
        FVersion(version) {}

  TSkinErrorKind Kind() const { return FKind; }
  TSkinField Field() const { return FField; }
  // 1-based number of the sound or tray icon concerned, 0 for other fields.
  int Index() const { return FIndex; }
  // Byte offset of the start of the field in the file.
  size_t Offset() const { return FOffset; }
  int32_t Version() const { return FVersion; }

private:
  TSkinErrorKind FKind;
  TSkinField FField;
  int FIndex;
  size_t FOffset;
  int32_t FVersion;
};

using TSkinBytes = std::vector<uint8_t>;

// One complete BMP file image, kept byte for byte so that a skin saved again is identical.
class TSkinBitmap {
public:
  TSkinBitmap() = default;
  // Exactly one valid image and nothing after it; throws bmp::EBmpError otherwise.
  static TSkinBitmap FromBytes(TSkinBytes bytes);
  static TSkinBitmap FromDib(const bmp::TDib& dib);
  // A .bmp file from outside, read as the picture class reads a file (bmp::ReadBmpFile: its length, not
  // its size field, ends the image): kept byte for byte when it is exactly one image, otherwise stored
  // as the same picture written again. Throws bmp::EBmpError.
  static TSkinBitmap FromFile(TSkinBytes bytes);
  // The image at the start of data (which may go on past it); its extent goes to *extent.
  static TSkinBitmap Parse(const uint8_t* data, size_t size, size_t* extent);

  const TSkinBytes& Bytes() const { return FBytes; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Empty() const { return FBytes.empty(); }
  bmp::TDib Decode() const;

  friend bool operator==(const TSkinBitmap& a, const TSkinBitmap& b) { return a.FBytes == b.FBytes; }
  friend bool operator!=(const TSkinBitmap& a, const TSkinBitmap& b) { return !(a == b); }

private:
  TSkinBytes FBytes;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
};

// A JPEG (JFIF) file image and the picture it decodes to.
class TSkinJpeg {
public:
  TSkinJpeg() = default;
  // Decodes the image; throws EJpegError (skins/SkinJpeg.h) when it cannot be read.
  static TSkinJpeg FromBytes(TSkinBytes bytes);

  const TSkinBytes& Bytes() const { return FBytes; }
  // 24-bit picture, empty when there is no image.
  const bmp::TDib& Picture() const { return FPicture; }
  bool Empty() const { return FBytes.empty(); }

private:
  TSkinBytes FBytes;
  bmp::TDib FPicture;
};

// The writer stores each style as 0xFF (set) or 0x00; a reader takes any non-zero byte as set.
struct TSkinFont {
  std::string Name = "MS Sans Serif";  // face name, 1251, no terminator
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  int32_t Size = 8;                    // points
  uint8_t Charset = 1;                 // stored as int32; readers keep the low byte
  TColor Color = clWindowText;

  friend bool operator==(const TSkinFont& a, const TSkinFont& b) {
    return a.Name == b.Name && a.Bold == b.Bold && a.Italic == b.Italic && a.Underline == b.Underline &&
           a.StrikeOut == b.StrikeOut && a.Size == b.Size && a.Charset == b.Charset && a.Color == b.Color;
  }
};

// The eight frame pieces of one border set, named as they lie (unmirrored).
struct TSkinBorder {
  TSkinBitmap Left, LeftTop, Top, RightTop, Right, RightBottom, Bottom, LeftBottom;

  // The pieces by their place in the file (the members' order); std::out_of_range past the eighth.
  static constexpr int kPieceCount = 8;
  TSkinBitmap& Piece(int i) { return this->*kPieces.at(static_cast<size_t>(i)); }
  const TSkinBitmap& Piece(int i) const { return this->*kPieces.at(static_cast<size_t>(i)); }

private:
  static constexpr std::array<TSkinBitmap TSkinBorder::*, kPieceCount> kPieces = {
      &TSkinBorder::Left,  &TSkinBorder::LeftTop,     &TSkinBorder::Top,    &TSkinBorder::RightTop,
      &TSkinBorder::Right, &TSkinBorder::RightBottom, &TSkinBorder::Bottom, &TSkinBorder::LeftBottom};
};

// Log background kinds as stored; any other value means no picture.
constexpr int32_t kBackgroundNone = 0;
constexpr int32_t kBackgroundJpeg = 1;
constexpr int32_t kBackgroundBitmap = 2;

// Sound slots by position in TSkinFile::Sounds.
constexpr size_t kSoundArrive = 0, kSoundLeave = 1, kSoundPrivate = 2, kSoundBeep = 3;
constexpr size_t kSoundSlots = 4;  // what the editor writes

struct TSkinFile {
  TSkinBorder Border1;              // log and users-list panels
  TSkinBorder Border2;              // whole windows, the entry and logo panels
  TSkinBitmap Border2Tile;
  TSkinBitmap UpperJunction;        // top-left and bottom-left corners of the users-list panel
  TSkinBitmap LowerJunction;

  TSkinBitmap ButtonEnd;            // the right end is its mirror image
  TSkinBitmap ButtonTile;
  TSkinFont ButtonFont;
  TColor ButtonHotColor = clNone;
  TColor ButtonShadowColor = clNone;  // clNone: no shadow
  TColor ButtonCancelHotColor = clNone;

  TSkinBitmap RowEnd;
  TSkinBitmap RowTile;
  TSkinBitmap RowSelectedEnd;
  TSkinBitmap RowSelectedTile;
  TSkinFont RowFont;                // its colour is also the selected row's text colour
  TColor RowPrivateColor = clNone;

  TSkinFont EntryFont;
  TColor EntryColor = clWindow;
  TSkinFont ComboFont;
  TColor ComboColor = clWindow;

  // WAV file images in file order (arrive, leave, private message, beep, then any further ones), as
  // stored whatever they hold; an empty one is silent, and so is one the player cannot walk. Holds the sounds read so far when a read stopped among them.
  std::vector<TSkinBytes> Sounds;

  int32_t FireRed = 767;
  int32_t FireGreen = 511;
  int32_t FireBlue = 255;
  TSkinBitmap FireMask;             // empty: the file has mask flag 0

  int32_t BackgroundKind = kBackgroundNone;
  TSkinJpeg BackgroundJpeg;         // with kBackgroundJpeg
  TSkinBitmap BackgroundBitmap;     // with kBackgroundBitmap
  int32_t BackgroundStyle = 0;      // readers use the low byte
  TColor BackgroundColor = clWindow;
  TSkinFont NormalFont;
  TSkinFont InfoFont;
  TColor InfoRuleColor = clNone;
  TSkinFont PrivateFont;
  TColor PrivateRuleColor = clNone;
  TSkinFont UrlFont;
  TColor UrlHoverColor = clNone;
  TSkinFont IcqFont;
  TColor IcqHoverColor = clNone;
  TSkinFont NameFont;               // its colour is not used

  // .ico file images: normal, disabled, then the blink frames. Holds the icons read so far when a read
  // stopped among them.
  std::vector<TSkinBytes> TrayIcons;

  TSkinBitmap NoFace;               // 40 x 40
  TSkinBitmap MenuHot;
  TSkinBitmap MenuInactive;
  TSkinBitmap PopListHot;
  TSkinBitmap PopListInactive;

  // The first field not read: every field before it holds what the file says, it and those after it
  // keep their defaults. sfEnd once the whole file was read.
  TSkinField ReadTo = TSkinField::sfMagic;
  bool Has(TSkinField field) const { return field < ReadTo; }
};

// What the pictures of one skin may take once it is applied: every picture at 32 bits per pixel, times
// the copies the chat keeps of it (CopiesWhenApplied). A 32-bit process affords this beside everything
// else; a file whose pictures need more is refused as a whole (sekTooLarge).
constexpr uint64_t kMaxSkinPictureMemory = 256u * 1024 * 1024;
// The decoded copies of a field's picture that exist once a skin is applied: the picture itself and each
// control that keeps one of its own.
int CopiesWhenApplied(TSkinField field);
// The memory that the skin's pictures take once applied, by the rule above.
uint64_t SkinPictureMemory(const TSkinFile& skin);

// Whether what a read had taken before it failed with this error may be applied: not when the file was
// refused as a whole for the memory its pictures need.
bool ReadBeforeErrorApplies(const std::exception& error);

// Reads a whole skin into `skin` (reset first). Throws ESkinError; `skin` then keeps what was read
// before the failing field, and ReadTo names that field.
void ReadSkin(const uint8_t* data, size_t size, TSkinFile& skin);
// Checks only the magic number and version at the start of data (kinds sekNotASkin, sekBadVersion,
// or sekDamaged when the version is cut off).
void CheckSkinHeader(const uint8_t* data, size_t size);
// The file image of a skin. Throws ESkinError (sekUnwritable) when a picture the format cannot leave
// out is empty, or the skin holds something the format cannot store.
TSkinBytes WriteSkin(const TSkinFile& skin);
