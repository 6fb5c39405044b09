/*
 * Reads a skin file from a byte buffer into TSkinFile, writes it back, and adds up the memory its
 * pictures take once applied. One template, WalkLayout, fixes the order of the fields after the
 * header, and a visitor decides what happens at each: TLayoutReader fills the skin, TLayoutWriter
 * emits bytes, TLayoutMeasure sums picture costs. The magic number and version stand outside the
 * walk and must be handled before it. While reading, the skin's ReadTo moves along with the
 * fields, so after an exception it tells the caller how far the data can be used. Pictures are
 * kept as their original file bytes beside their dimensions, which lets a skin be saved again
 * unchanged.
 */
#include "skins/SkinFile.h"

#include <array>
#include <utility>

#include "skins/SkinJpeg.h"
#include "skins/SkinStream.h"

namespace {

// An RLE-compressed picture may decode to far more memory than it occupies in the file (an
// end-of-bitmap code leaves the whole picture blank): its decoded size is bounded before decoding.
constexpr uint64_t kMaxRleDecodedBytes = 64u * 1024 * 1024;

// More sounds or icons than any skin needs only means that the count field is damaged.
constexpr int32_t kMaxSounds = 1024;
constexpr int32_t kMaxTrayIcons = 1024;

// Builds the value byte by byte, so neither the alignment of p nor the byte order of the machine
// matters: 28 00 00 00 in hex gives 40. It reads four bytes without a check, so the caller must
// have tested the size.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Refuses an RLE picture whose declared size decodes past the limit. Only the fields that matter are
// peeked at; the BMP reader checks everything else afterwards.
void CheckRleSize(const uint8_t* data, size_t size) {
  constexpr size_t kInfo = 14;  // after the file header
  // The last field peeked at ends at byte 34, so anything shorter is left to the BMP reader. The
  // size test has to come first, because Le32 would otherwise read past a short buffer. An info
  // header of less than 40 bytes has no compression field at this place.
  if (size < kInfo + 20 || Le32(data + kInfo) < 40) return;
  const uint32_t compression = Le32(data + kInfo + 16);
  if (compression != 1 && compression != 2) return;  // BI_RLE8, BI_RLE4
  // Width and height are signed in the file. They are widened to 64 bits so that negating a height
  // of -2147483648 does not overflow; a negative height marks a picture stored from the top row
  // down.
  const int64_t width = static_cast<int32_t>(Le32(data + kInfo + 4));
  int64_t height = static_cast<int32_t>(Le32(data + kInfo + 8));
  if (height < 0) height = -height;
  const uint64_t bits = static_cast<uint64_t>(data[kInfo + 14] | data[kInfo + 15] << 8);
  if (width <= 0 || bits == 0) return;
  // Rows are padded to whole groups of 32 bits: a width of 5 at 8 bits gives (40 + 31) / 32 = 2
  // groups, that is 8 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  // The limit itself still passes: 8192 x 8192 at 8 bits is exactly 64 MiB and is accepted, one
  // row more is refused.
  if (stride * static_cast<uint64_t>(height) > kMaxRleDecodedBytes)
    throw bmp::EBmpError("compressed picture of " + std::to_string(width) + "x" + std::to_string(height) +
                         " pixels is too large (more than " + std::to_string(kMaxRleDecodedBytes) +
                         " bytes decoded)");
}

}  // namespace

// The result is a factor in PictureCost, so it weighs on both the reader's budget and
// SkinPictureMemory. When a control starts or stops keeping its own copy of a picture, the number
// here has to follow, or the budget no longer matches the memory used. A new picture field that is
// not listed falls to the default and is charged as a single copy.
int CopiesWhenApplied(TSkinField field) {
  switch (field) {
    // The template, the log and users-list panels of the main window.
    case TSkinField::sfBorder1Left: case TSkinField::sfBorder1LeftTop: case TSkinField::sfBorder1Top:
    case TSkinField::sfBorder1RightTop: case TSkinField::sfBorder1Right: case TSkinField::sfBorder1RightBottom:
    case TSkinField::sfBorder1Bottom: case TSkinField::sfBorder1LeftBottom:
      return 4;
    // The template, the window frame, the entry and the logo panels.
    case TSkinField::sfBorder2Left: case TSkinField::sfBorder2LeftTop: case TSkinField::sfBorder2Top:
    case TSkinField::sfBorder2RightTop: case TSkinField::sfBorder2Right: case TSkinField::sfBorder2RightBottom:
    case TSkinField::sfBorder2Bottom: case TSkinField::sfBorder2LeftBottom:
      return 5;
    case TSkinField::sfBorder2Tile: return 4;  // template, frame, menu button backdrop
    case TSkinField::sfUpperJunction: case TSkinField::sfLowerJunction: return 3;
    case TSkinField::sfButtonEnd: case TSkinField::sfButtonTile: return 3;  // template, menu button
    case TSkinField::sfRowEnd: case TSkinField::sfRowTile: case TSkinField::sfRowSelectedEnd:
    case TSkinField::sfRowSelectedTile:
      return 2;
    case TSkinField::sfFireMask: return 3;  // the fire keeps a working copy
    case TSkinField::sfBackgroundPicture: return 3;  // decoded, the view's, the printout's sheet
    case TSkinField::sfNoFace: return 3;  // with the list of portraits at 32 bits
    case TSkinField::sfMenuHot: case TSkinField::sfMenuInactive: case TSkinField::sfPopListHot:
    case TSkinField::sfPopListInactive:
      return 3;  // with the fading button's work picture
    default: return 1;
  }
}

// Returns string literals, so the caller frees nothing and may keep the pointer. The switch has no
// default on purpose of coverage: compilers can then warn when a new enumerator has no name here.
const char* SkinFieldName(TSkinField field) {
  switch (field) {
    case TSkinField::sfMagic: return "magic number";
    case TSkinField::sfVersion: return "version";
    case TSkinField::sfBorder1Left: return "border 1 left";
    case TSkinField::sfBorder1LeftTop: return "border 1 left-top";
    case TSkinField::sfBorder1Top: return "border 1 top";
    case TSkinField::sfBorder1RightTop: return "border 1 right-top";
    case TSkinField::sfBorder1Right: return "border 1 right";
    case TSkinField::sfBorder1RightBottom: return "border 1 right-bottom";
    case TSkinField::sfBorder1Bottom: return "border 1 bottom";
    case TSkinField::sfBorder1LeftBottom: return "border 1 left-bottom";
    case TSkinField::sfBorder2Left: return "border 2 left";
    case TSkinField::sfBorder2LeftTop: return "border 2 left-top";
    case TSkinField::sfBorder2Top: return "border 2 top";
    case TSkinField::sfBorder2RightTop: return "border 2 right-top";
    case TSkinField::sfBorder2Right: return "border 2 right";
    case TSkinField::sfBorder2RightBottom: return "border 2 right-bottom";
    case TSkinField::sfBorder2Bottom: return "border 2 bottom";
    case TSkinField::sfBorder2LeftBottom: return "border 2 left-bottom";
    case TSkinField::sfBorder2Tile: return "border 2 tile";
    case TSkinField::sfUpperJunction: return "upper junction";
    case TSkinField::sfLowerJunction: return "lower junction";
    case TSkinField::sfButtonEnd: return "button end piece";
    case TSkinField::sfButtonTile: return "button tile";
    case TSkinField::sfButtonFont: return "button font";
    case TSkinField::sfButtonHotColor: return "button hot colour";
    case TSkinField::sfButtonShadowColor: return "button shadow colour";
    case TSkinField::sfButtonCancelHotColor: return "cancel button hot colour";
    case TSkinField::sfRowEnd: return "list row end piece";
    case TSkinField::sfRowTile: return "list row tile";
    case TSkinField::sfRowSelectedEnd: return "selected list row end piece";
    case TSkinField::sfRowSelectedTile: return "selected list row tile";
    case TSkinField::sfRowFont: return "list font";
    case TSkinField::sfRowPrivateColor: return "private recipient colour";
    case TSkinField::sfEntryFont: return "entry font";
    case TSkinField::sfEntryColor: return "entry colour";
    case TSkinField::sfComboFont: return "drop-down list font";
    case TSkinField::sfComboColor: return "drop-down list colour";
    case TSkinField::sfSoundCount: return "sound count";
    case TSkinField::sfSounds: return "sound";
    case TSkinField::sfFireRed: return "fire palette red";
    case TSkinField::sfFireGreen: return "fire palette green";
    case TSkinField::sfFireBlue: return "fire palette blue";
    case TSkinField::sfFireMaskFlag: return "fire mask flag";
    case TSkinField::sfFireMask: return "fire mask";
    case TSkinField::sfBackgroundKind: return "log background kind";
    case TSkinField::sfBackgroundPicture: return "log background picture";
    case TSkinField::sfBackgroundStyle: return "log background style";
    case TSkinField::sfBackgroundColor: return "log background colour";
    case TSkinField::sfNormalFont: return "normal text font";
    case TSkinField::sfInfoFont: return "information font";
    case TSkinField::sfInfoRuleColor: return "information rule colour";
    case TSkinField::sfPrivateFont: return "private text font";
    case TSkinField::sfPrivateRuleColor: return "private rule colour";
    case TSkinField::sfUrlFont: return "link font";
    case TSkinField::sfUrlHoverColor: return "link hover colour";
    case TSkinField::sfIcqFont: return "ICQ link font";
    case TSkinField::sfIcqHoverColor: return "ICQ link hover colour";
    case TSkinField::sfNameFont: return "nickname font";
    case TSkinField::sfTrayCount: return "tray icon count";
    case TSkinField::sfTrayIcons: return "tray icon";
    case TSkinField::sfNoFace: return "no-face picture";
    case TSkinField::sfMenuHot: return "menu button hot picture";
    case TSkinField::sfMenuInactive: return "menu button inactive picture";
    case TSkinField::sfPopListHot: return "list popup button hot picture";
    case TSkinField::sfPopListInactive: return "list popup button inactive picture";
    case TSkinField::sfEnd: return "end of file";
  }
  // Reached by a value that is no enumerator, which a cast such as the one in Next can produce.
  return "unknown field";
}

// ---------------------------------------------------------------------------------------------------------
// Pictures

TSkinBitmap TSkinBitmap::Parse(const uint8_t* data, size_t size, size_t* extent) {
  // A null pointer counts as an empty buffer whatever size came with it, so CheckRleSize returns
  // before it touches data.
  if (!data) size = 0;
  // Has to run before ReadBmp, which does the decoding that this check bounds.
  CheckRleSize(data, size);
  size_t length = 0;
  const bmp::TDib dib = bmp::ReadBmp(data, size, &length);
  TSkinBitmap bitmap;
  // Copies just the image's own bytes, since data may go on with further fields. The decoded
  // pixels in dib are dropped on return and only the dimensions stay; Decode produces the pixels
  // again when they are needed. When ReadBmp throws, *extent is left untouched.
  bitmap.FBytes.assign(data, data + length);
  bitmap.FWidth = dib.Width;
  bitmap.FHeight = dib.Height;
  if (extent) *extent = length;
  return bitmap;
}

// Parse tolerates trailing bytes and reports where the image ended; this turns any remainder into
// an error. A 1000-byte buffer whose image takes 900 bytes is refused with "900 bytes is followed
// by 100 more".
TSkinBitmap TSkinBitmap::FromBytes(TSkinBytes bytes) {
  size_t extent = 0;
  TSkinBitmap bitmap = Parse(bytes.data(), bytes.size(), &extent);
  // Bytes past the image would be read as the next field of the file.
  if (extent != bytes.size())
    throw bmp::EBmpError("BMP image of " + std::to_string(extent) + " bytes is followed by " +
                         std::to_string(bytes.size() - extent) + " more");
  return bitmap;
}

// The freshly written image goes through FromBytes as well, so it meets the same checks as one
// that came from a file.
TSkinBitmap TSkinBitmap::FromDib(const bmp::TDib& dib) { return FromBytes(bmp::WriteBmp(dib)); }

TSkinBitmap TSkinBitmap::FromFile(TSkinBytes bytes) {
  constexpr size_t kSizeField = 2;
  // A BMP file header holds the file's size at byte 2, after the two-byte signature, so six bytes
  // must be there before it is read. A 1000-byte file whose field says 1000 is kept as it is; with
  // 0 in the field it is decoded and written anew below. Once the field matches, an error from
  // FromBytes goes to the caller and the second way is not tried.
  if (bytes.size() >= kSizeField + 4 && Le32(bytes.data() + kSizeField) == bytes.size())
    return FromBytes(std::move(bytes));
  // Stored as it is, its size field would not say where the next field of a skin starts.
  CheckRleSize(bytes.data(), bytes.size());  // the bound on decoding that a skin's pictures have
  return FromDib(bmp::ReadBmpFile(bytes.data(), bytes.size()));
}

// Decodes anew on each call and caches nothing, so a caller that needs the pixels repeatedly
// should hold on to the result. An empty bitmap gives a default TDib instead of an error.
bmp::TDib TSkinBitmap::Decode() const {
  if (Empty()) return bmp::TDib();
  return bmp::ReadBmp(FBytes.data(), FBytes.size());
}

TSkinJpeg TSkinJpeg::FromBytes(TSkinBytes bytes) {
  TSkinJpeg jpeg;
  // Decoding comes before the move, which would leave nothing in bytes to decode. If it throws, no
  // half-filled TSkinJpeg gets out.
  jpeg.FPicture = DecodeJpeg(bytes.data(), bytes.size());
  jpeg.FBytes = std::move(bytes);
  return jpeg;
}

// ---------------------------------------------------------------------------------------------------------
// The layout, walked once by the reader and once by the writer, so that both follow the same order.

namespace {

// The order must match the sfBorder1 and sfBorder2 enumerators, because WalkLayout derives the
// field from the index: index 3 pairs RightTop with sfBorder1RightTop. Swapping two entries would
// change the file format and put wrong names in error messages.
constexpr std::array<TSkinBitmap TSkinBorder::*, 8> kBorderPieces = {
    &TSkinBorder::Left,  &TSkinBorder::LeftTop,     &TSkinBorder::Top,    &TSkinBorder::RightTop,
    &TSkinBorder::Right, &TSkinBorder::RightBottom, &TSkinBorder::Bottom, &TSkinBorder::LeftBottom};

// Relies on the enumerators being consecutive and checks no bound: seven steps from sfBorder2Left
// give sfBorder2LeftBottom.
TSkinField Next(TSkinField field, size_t steps) {
  return static_cast<TSkinField>(static_cast<size_t>(field) + steps);
}

// Skin is TSkinFile or const TSkinFile. The visitor gets the plain fields by type and the sections
// whose shape depends on a count, a flag or a kind as a whole.
template <class Skin, class Visitor>
void WalkLayout(Skin& s, Visitor& v) {
  // The order of these calls is the file format. It must also agree with the order of TSkinField,
  // since TSkinFile::Has compares a field with ReadTo by position. A call added, dropped or moved
  // here affects reading and writing alike, and makes existing files unreadable unless the version
  // handling changes too.
  for (size_t i = 0; i < kBorderPieces.size(); ++i)
    v.Bitmap(Next(TSkinField::sfBorder1Left, i), s.Border1.*kBorderPieces[i]);
  for (size_t i = 0; i < kBorderPieces.size(); ++i)
    v.Bitmap(Next(TSkinField::sfBorder2Left, i), s.Border2.*kBorderPieces[i]);
  v.Bitmap(TSkinField::sfBorder2Tile, s.Border2Tile);
  v.Bitmap(TSkinField::sfUpperJunction, s.UpperJunction);
  v.Bitmap(TSkinField::sfLowerJunction, s.LowerJunction);

  v.Bitmap(TSkinField::sfButtonEnd, s.ButtonEnd);
  v.Bitmap(TSkinField::sfButtonTile, s.ButtonTile);
  v.Font(TSkinField::sfButtonFont, s.ButtonFont);
  v.Color(TSkinField::sfButtonHotColor, s.ButtonHotColor);
  v.Color(TSkinField::sfButtonShadowColor, s.ButtonShadowColor);
  v.Color(TSkinField::sfButtonCancelHotColor, s.ButtonCancelHotColor);

  v.Bitmap(TSkinField::sfRowEnd, s.RowEnd);
  v.Bitmap(TSkinField::sfRowTile, s.RowTile);
  v.Bitmap(TSkinField::sfRowSelectedEnd, s.RowSelectedEnd);
  v.Bitmap(TSkinField::sfRowSelectedTile, s.RowSelectedTile);
  v.Font(TSkinField::sfRowFont, s.RowFont);
  v.Color(TSkinField::sfRowPrivateColor, s.RowPrivateColor);

  v.Font(TSkinField::sfEntryFont, s.EntryFont);
  v.Color(TSkinField::sfEntryColor, s.EntryColor);
  v.Font(TSkinField::sfComboFont, s.ComboFont);
  v.Color(TSkinField::sfComboColor, s.ComboColor);

  v.Sounds(s.Sounds);

  v.Int(TSkinField::sfFireRed, s.FireRed);
  v.Int(TSkinField::sfFireGreen, s.FireGreen);
  v.Int(TSkinField::sfFireBlue, s.FireBlue);
  v.FireMask(s.FireMask);

  // The kind and both possible pictures go in one call, because the reader must know the kind
  // before it can tell which picture, if any, follows.
  v.Background(s.BackgroundKind, s.BackgroundJpeg, s.BackgroundBitmap);
  v.Int(TSkinField::sfBackgroundStyle, s.BackgroundStyle);
  v.Color(TSkinField::sfBackgroundColor, s.BackgroundColor);
  v.Font(TSkinField::sfNormalFont, s.NormalFont);
  v.Font(TSkinField::sfInfoFont, s.InfoFont);
  v.Color(TSkinField::sfInfoRuleColor, s.InfoRuleColor);
  v.Font(TSkinField::sfPrivateFont, s.PrivateFont);
  v.Color(TSkinField::sfPrivateRuleColor, s.PrivateRuleColor);
  v.Font(TSkinField::sfUrlFont, s.UrlFont);
  v.Color(TSkinField::sfUrlHoverColor, s.UrlHoverColor);
  v.Font(TSkinField::sfIcqFont, s.IcqFont);
  v.Color(TSkinField::sfIcqHoverColor, s.IcqHoverColor);
  v.Font(TSkinField::sfNameFont, s.NameFont);

  v.TrayIcons(s.TrayIcons);

  v.Bitmap(TSkinField::sfNoFace, s.NoFace);
  v.Bitmap(TSkinField::sfMenuHot, s.MenuHot);
  v.Bitmap(TSkinField::sfMenuInactive, s.MenuInactive);
  v.Bitmap(TSkinField::sfPopListHot, s.PopListHot);
  v.Bitmap(TSkinField::sfPopListInactive, s.PopListInactive);
}

// Four bytes a pixel whatever the depth in the file, times the copies: a 100 x 50 piece of border
// 1 costs 100 * 50 * 4 * 4 = 80000 bytes.
uint64_t PictureCost(TSkinField f, uint64_t width, uint64_t height) {
  return width * height * 4 * static_cast<uint64_t>(CopiesWhenApplied(f));
}

// Sums what the pictures of a skin take once applied.
class TLayoutMeasure {
public:
  uint64_t Total = 0;

  void Bitmap(TSkinField f, const TSkinBitmap& b) { Add(f, b.Width(), b.Height()); }
  // WalkLayout calls every handler, so the visitor needs these empty ones for fields that add
  // nothing to the sum.
  void Font(TSkinField, const TSkinFont&) {}
  void Color(TSkinField, TColor) {}
  void Int(TSkinField, int32_t) {}
  void Sounds(const std::vector<TSkinBytes>&) {}
  void FireMask(const TSkinBitmap& mask) { Bitmap(TSkinField::sfFireMask, mask); }
  void Background(int32_t kind, const TSkinJpeg& jpeg, const TSkinBitmap& bitmap) {
    // Counts the picture that the kind selects, as the writer stores just that one; a picture left
    // over in the other member adds nothing.
    if (kind == kBackgroundJpeg)
      Add(TSkinField::sfBackgroundPicture, jpeg.Picture().Width, jpeg.Picture().Height);
    else if (kind == kBackgroundBitmap)
      Bitmap(TSkinField::sfBackgroundPicture, bitmap);
  }
  // Icons add nothing here, and TLayoutReader does not charge for them either, so the two sums
  // follow the same rule.
  void TrayIcons(const std::vector<TSkinBytes>&) {}

private:
  void Add(TSkinField f, int64_t width, int64_t height) {
    // An empty picture has zero dimensions and costs nothing. The test also keeps a negative value
    // from turning into a huge unsigned one in the casts.
    if (width > 0 && height > 0) Total += PictureCost(f, static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  }
};

// Reads each field into the skin, first moving ReadTo onto it: a failure leaves ReadTo at the field
// that failed and everything before it in place. The pictures' memory is counted as they come, each
// before it is decoded, and refused as a whole once it goes over the budget.
class TLayoutReader {
public:
  // Keeps references, so the TSkinReader and the skin must outlive this object.
  TLayoutReader(TSkinReader& reader, TSkinFile& skin) : r(reader), s(skin) {}

  void Bitmap(TSkinField f, TSkinBitmap& b) {
    Enter(f);
    b = r.ReadBitmap(f);
    // When this throws, b already holds the picture, but ReadTo still rests on f, so Has(f) is
    // false; the error's kind makes ReadBeforeErrorApplies reject the whole skin anyway.
    Charge(f, static_cast<uint64_t>(b.Width()), static_cast<uint64_t>(b.Height()));
  }
  void Font(TSkinField f, TSkinFont& font) { Enter(f); font = r.ReadFont(f); }
  void Color(TSkinField f, TColor& c) { Enter(f); c = r.ReadColor(f); }
  void Int(TSkinField f, int32_t& i) { Enter(f); i = r.ReadInt32(f); }

  void Sounds(std::vector<TSkinBytes>& sounds) {
    // The count and the items are entered as separate fields, so a failure shows which of them was
    // bad. If the third of four sounds cannot be read, Sounds holds two and ReadTo is sfSounds, so
    // Has(sfSounds) is false although the vector is not empty. The items are numbered from 1, as
    // ESkinError::Index expects.
    Enter(TSkinField::sfSoundCount);
    const int32_t count = r.ReadCount(TSkinField::sfSoundCount, kMaxSounds);
    Enter(TSkinField::sfSounds);
    for (int32_t i = 1; i <= count; ++i) sounds.push_back(r.ReadSound(TSkinField::sfSounds, i));
  }

  void FireMask(TSkinBitmap& mask) {
    Enter(TSkinField::sfFireMaskFlag);
    // Any non-zero flag means that a mask follows. With 0 no picture bytes are consumed and the
    // mask stays empty, as ReadSkin's reset left it.
    const bool present = r.ReadInt32(TSkinField::sfFireMaskFlag) != 0;
    if (present) Bitmap(TSkinField::sfFireMask, mask);
  }

  void Background(int32_t& kind, TSkinJpeg& jpeg, TSkinBitmap& bitmap) {
    Int(TSkinField::sfBackgroundKind, kind);
    // Entered whatever the kind is. A kind that is neither JPEG nor bitmap consumes no further
    // bytes and is kept as read, not turned into an error.
    Enter(TSkinField::sfBackgroundPicture);
    if (kind == kBackgroundJpeg)
      jpeg = r.ReadJpeg(TSkinField::sfBackgroundPicture, 0, [this](const TJpegSize& size) {
        // The JPEG is charged from the size passed to this callback, not from a finished picture.
        // Going over the budget therefore throws from within ReadJpeg, and jpeg is not assigned.
        Charge(TSkinField::sfBackgroundPicture, size.Width, size.Height);
      });
    else if (kind == kBackgroundBitmap)
      Bitmap(TSkinField::sfBackgroundPicture, bitmap);
  }

  void TrayIcons(std::vector<TSkinBytes>& icons) {
    // Works as Sounds does: the count and the icons are separate fields, and icons read before a
    // failure stay in the vector.
    Enter(TSkinField::sfTrayCount);
    const int32_t count = r.ReadCount(TSkinField::sfTrayCount, kMaxTrayIcons);
    Enter(TSkinField::sfTrayIcons);
    for (int32_t i = 1; i <= count; ++i) icons.push_back(r.ReadIcon(TSkinField::sfTrayIcons, i));
  }

private:
  // A field counts as read only when the next one is entered, because Has needs field < ReadTo.
  // The last field has no successor in the walk, so ReadSkin sets sfEnd for it.
  void Enter(TSkinField f) { s.ReadTo = f; }
  void Charge(TSkinField f, uint64_t width, uint64_t height) {
    // Added first and compared after, and a sum equal to the limit passes. A background takes 4
    // bytes times 3 copies for each pixel: 4096 x 4096 needs 201326592 of the 268435456 bytes and
    // fits if the other pictures leave room, while 5000 x 5000 needs 300000000 and is refused by
    // itself.
    FPictureMemory += PictureCost(f, width, height);
    if (FPictureMemory > kMaxSkinPictureMemory)
      throw ESkinError(TSkinErrorKind::sekTooLarge,
                       "The pictures of the skin need more than " +
                           std::to_string(kMaxSkinPictureMemory / (1024 * 1024)) +
                           " MiB of memory (counted up to the " + SkinFieldName(f) + ")",
                       f);
  }

  TSkinReader& r;
  TSkinFile& s;
  // One sum over all pictures of the file and never reset, so each skin needs a TLayoutReader of
  // its own.
  uint64_t FPictureMemory = 0;
};

// The counterpart of TLayoutReader: whatever a handler writes here, the handler of the same name
// there must consume in the same order. Counts and the mask flag are derived from the data and not
// stored in the skin, so they cannot disagree with what follows them.
class TLayoutWriter {
public:
  explicit TLayoutWriter(TSkinWriter& writer) : w(writer) {}

  void Bitmap(TSkinField f, const TSkinBitmap& b) { w.WriteBitmap(b, f); }
  void Font(TSkinField f, const TSkinFont& font) { w.WriteFont(font, f); }
  void Color(TSkinField, TColor c) { w.WriteColor(c); }
  void Int(TSkinField, int32_t i) { w.WriteInt32(i); }

  void Sounds(const std::vector<TSkinBytes>& sounds) {
    // An empty list is valid: it writes a count of 0, and the reader's loop then does not run.
    WriteCount(TSkinField::sfSoundCount, sounds.size(), kMaxSounds);
    for (size_t i = 0; i < sounds.size(); ++i)
      w.WriteSound(sounds[i], TSkinField::sfSounds, static_cast<int>(i + 1));
  }

  void FireMask(const TSkinBitmap& mask) {
    // A mask that is not empty is written as flag 1, even if the file it came from had another
    // non-zero value there.
    w.WriteInt32(mask.Empty() ? 0 : 1);
    if (!mask.Empty()) w.WriteBitmap(mask, TSkinField::sfFireMask);
  }

  void Background(int32_t kind, const TSkinJpeg& jpeg, const TSkinBitmap& bitmap) {
    // Written unchecked, so an unknown kind taken from a file survives saving, with no picture
    // after it just as the reader expects.
    w.WriteInt32(kind);
    if (kind == kBackgroundJpeg) {
      // Possible when BackgroundKind was set without a picture. The kind is already in the buffer
      // by now, but WriteSkin owns that buffer and discards it when the exception passes through.
      if (jpeg.Empty())
        throw ESkinError(TSkinErrorKind::sekUnwritable,
                         "Cannot save the skin: the log background is a JPEG picture, but there is none",
                         TSkinField::sfBackgroundPicture);
      w.WriteBlob(jpeg.Bytes(), TSkinField::sfBackgroundPicture);
    } else if (kind == kBackgroundBitmap) {
      w.WriteBitmap(bitmap, TSkinField::sfBackgroundPicture);
    }
  }

  void TrayIcons(const std::vector<TSkinBytes>& icons) {
    WriteCount(TSkinField::sfTrayCount, icons.size(), kMaxTrayIcons);
    for (size_t i = 0; i < icons.size(); ++i)
      w.WriteIcon(icons[i], TSkinField::sfTrayIcons, static_cast<int>(i + 1));
  }

private:
  // The reader refuses larger counts as damage, so they are not written either.
  void WriteCount(TSkinField f, size_t count, int32_t max) {
    // Compared as size_t, before the narrowing cast below, so a huge count cannot wrap into an
    // acceptable one. With a limit of 1024, a list of 1024 passes and 1025 throws.
    if (count > static_cast<size_t>(max))
      throw ESkinError(TSkinErrorKind::sekUnwritable,
                       "Cannot save the skin: " + std::to_string(count) + " items for the " +
                           SkinFieldName(f) + " (at most " + std::to_string(max) + ")",
                       f);
    w.WriteInt32(static_cast<int32_t>(count));
  }

  TSkinWriter& w;
};

// Consumes the first four bytes, which places the reader on the version; ReadVersion must be
// called next.
void ReadMagic(TSkinReader& r) {
  // Too short to hold the magic number is as much "not a skin" as a wrong one.
  if (r.Remaining() < 4 || r.ReadInt32(TSkinField::sfMagic) != kSkinMagic)
    throw ESkinError(TSkinErrorKind::sekNotASkin, "Not a skin file", TSkinField::sfMagic);
}

void ReadVersion(TSkinReader& r) {
  // Taken before the read moves the position, because the error reports where the field starts: 4,
  // right after the magic number.
  const size_t at = r.Position();
  const int32_t version = r.ReadInt32(TSkinField::sfVersion);
  if (version != kSkinVersion)
    throw ESkinError(TSkinErrorKind::sekBadVersion,
                     "Bad skin version " + std::to_string(version) + ". Supported version: " +
                         std::to_string(kSkinVersion),
                     TSkinField::sfVersion, 0, at, version);
}

}  // namespace

// Returns quietly when the header is good and throws otherwise. It shares its two steps with
// ReadSkin, so both refuse a header with the same errors; the fields after the version are not
// looked at.
void CheckSkinHeader(const uint8_t* data, size_t size) {
  TSkinReader r(data, size);
  ReadMagic(r);
  ReadVersion(r);
}

// The pointer form of dynamic_cast gives null for other exception types, and those return true. So
// does a wrong magic number, but then ReadTo is still sfMagic and Has is false for every field,
// which leaves nothing to apply.
bool ReadBeforeErrorApplies(const std::exception& error) {
  const auto* skinError = dynamic_cast<const ESkinError*>(&error);
  return !skinError || skinError->Kind() != TSkinErrorKind::sekTooLarge;
}

// Applies the same PictureCost as the reader's budget without enforcing the limit; a default skin
// gives 0.
uint64_t SkinPictureMemory(const TSkinFile& skin) {
  TLayoutMeasure measure;
  WalkLayout(skin, measure);
  return measure.Total;
}

void ReadSkin(const uint8_t* data, size_t size, TSkinFile& skin) {
  // The caller may pass a skin that was used before; without the reset, old content would remain
  // after a failed read and sounds and icons would be appended to the old lists.
  skin = TSkinFile();
  TSkinReader r(data, size);
  ReadMagic(r);
  // The header is not part of WalkLayout, so ReadTo is moved by hand here; a bad version then
  // leaves it on sfVersion and not on sfMagic.
  skin.ReadTo = TSkinField::sfVersion;
  ReadVersion(r);
  TLayoutReader reader(r, skin);
  WalkLayout(skin, reader);
  // Readers do not look past the last field.
  skin.ReadTo = TSkinField::sfEnd;
}

// Builds the whole image in memory, so an exception leaves the caller with no partial output.
// ReadTo is not consulted: fields that an incomplete read did not reach are handed to the writer
// with their defaults.
TSkinBytes WriteSkin(const TSkinFile& skin) {
  TSkinWriter w;
  w.WriteInt32(kSkinMagic);
  w.WriteInt32(kSkinVersion);
  TLayoutWriter writer(w);
  WalkLayout(skin, writer);
  return w.Take();
}
