// The skin reader on whole files: it refuses anything else with a skin error that names the field it
// stopped at, keeps what came before that field, and a skin it read is saved (as the editor saves it)
// into bytes that read back into the same skin. A skin whose pictures need more memory than the budget
// is refused as a whole, at a picture, and nothing of it is applied.
#include <string>

#include "fuzz/FuzzCheck.h"
#include "skins/SkinFile.h"

namespace {

bool IsPictureField(TSkinField f) {
  return (f >= TSkinField::sfBorder1Left && f <= TSkinField::sfButtonTile) ||
         (f >= TSkinField::sfRowEnd && f <= TSkinField::sfRowSelectedTile) || f == TSkinField::sfFireMask ||
         f == TSkinField::sfBackgroundPicture || f >= TSkinField::sfNoFace;
}

void CheckTooLarge(const ESkinError& e, const TSkinFile& skin) {
  FUZZ_CHECK(IsPictureField(e.Field()) && e.Field() != TSkinField::sfEnd);
  FUZZ_CHECK(std::string(e.what()).find(SkinFieldName(e.Field())) != std::string::npos);
  FUZZ_CHECK(!ReadBeforeErrorApplies(e));
  // A BMP is kept before it is counted (a JPEG is counted before it is decoded): the pictures held
  // then do go over the budget.
  if (e.Field() != TSkinField::sfBackgroundPicture || skin.BackgroundKind == kBackgroundBitmap)
    FUZZ_CHECK(SkinPictureMemory(skin) > kMaxSkinPictureMemory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSkinFile skin;
  try {
    ReadSkin(data, size, skin);
  } catch (const ESkinError& e) {
    const TSkinErrorKind kind = e.Kind();
    FUZZ_CHECK(kind == TSkinErrorKind::sekNotASkin || kind == TSkinErrorKind::sekBadVersion ||
               kind == TSkinErrorKind::sekDamaged || kind == TSkinErrorKind::sekTooLarge);
    FUZZ_CHECK(skin.ReadTo == e.Field());
    FUZZ_CHECK(e.Offset() <= size);
    if (kind == TSkinErrorKind::sekTooLarge) CheckTooLarge(e, skin);
    else FUZZ_CHECK(ReadBeforeErrorApplies(e));
    const bool headerOk = fuzz::Accepts<ESkinError>(CheckSkinHeader, data, size);
    const bool pastHeader = kind == TSkinErrorKind::sekTooLarge ||
                            (kind == TSkinErrorKind::sekDamaged && e.Field() != TSkinField::sfVersion);
    FUZZ_CHECK(headerOk == pastHeader);
    return 0;
  }
  FUZZ_CHECK(skin.ReadTo == TSkinField::sfEnd);
  FUZZ_CHECK(fuzz::Accepts<ESkinError>(CheckSkinHeader, data, size));

  const TSkinBytes saved = WriteSkin(skin);
  TSkinFile again;
  ReadSkin(saved.data(), saved.size(), again);
  FUZZ_CHECK(WriteSkin(again) == saved);
  return 0;
}
