// The skin reader on whole files: it refuses anything else with a skin error that names the field it
// stopped at, keeps what came before that field, and a skin it read is saved (as the editor saves it)
// into bytes that read back into the same skin.
#include "fuzz/FuzzCheck.h"
#include "skins/SkinFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSkinFile skin;
  try {
    ReadSkin(data, size, skin);
  } catch (const ESkinError& e) {
    FUZZ_CHECK(e.Kind() == TSkinErrorKind::sekNotASkin || e.Kind() == TSkinErrorKind::sekBadVersion ||
               e.Kind() == TSkinErrorKind::sekDamaged);
    FUZZ_CHECK(skin.ReadTo == e.Field());
    FUZZ_CHECK(e.Offset() <= size);
    const bool headerOk = fuzz::Accepts<ESkinError>(CheckSkinHeader, data, size);
    FUZZ_CHECK(headerOk == (e.Kind() == TSkinErrorKind::sekDamaged && e.Field() != TSkinField::sfVersion));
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
