// The replies of the picture service as the update window reads them: the names of a group ("Gg"), one
// name ("Gn") and one picture ("Gb"). Names are checked before they become paths: a plain name is one
// path component that Windows keeps as it is. A picture is decoded under the portrait caps, shrunk to a
// portrait, and saved as the decoder understood it, which reads back the same.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "chat/Wire.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/WireChecks.h"
#include "login/PicUpdate.h"
#include "platform/Bmp.h"

namespace {

constexpr size_t kPositionField = 3;
constexpr int kPortraitSide = 40;

void CheckName(std::string_view name) {
  if (!picupdate::IsPlainFileName(name)) {
    FUZZ_CHECK(!picupdate::IsPlainFolderName(name));
    return;
  }
  FUZZ_CHECK(!name.empty() && name != "." && name != "..");
  FUZZ_CHECK(name.find_first_of("\\/:*?\"<>|") == std::string_view::npos);
  for (char c : name) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
  FUZZ_CHECK(name.back() != ' ' && name.back() != '.');
}

void CheckNames(std::string_view text) {
  std::vector<std::string> names;
  try {
    names = picupdate::ReadPictureNames(text, "group");
  } catch (const std::length_error&) {
    FUZZ_CHECK(std::count(text.begin(), text.end(), '\r') >= TPicUpdate::kMaxPicturesPerGroup);
    return;
  }
  FUZZ_CHECK(names.size() <= static_cast<size_t>(TPicUpdate::kMaxPicturesPerGroup));
  std::string again;
  for (const std::string& name : names) {
    FUZZ_CHECK(!name.empty() && name.find('\r') == std::string::npos);
    CheckName(name);
    again += name + '\r';
  }
  FUZZ_CHECK(picupdate::ReadPictureNames(again, "group") == names);
}

void CheckPicture(std::string_view bytes) {
  bmp::TDib picture;
  try {
    picture = picupdate::DecodePicture(bytes);
  } catch (const bmp::EBmpError&) {
    return;
  }
  FUZZ_CHECK(picture.Width > 0 && picture.Width <= TPicUpdate::kMaxPictureSide);
  FUZZ_CHECK(picture.Height > 0 && picture.Height <= TPicUpdate::kMaxPictureSide);
  const std::vector<uint32_t> portrait = picupdate::PortraitPixels(picture, kPortraitSide);
  FUZZ_CHECK(portrait.size() == size_t{kPortraitSide} * kPortraitSide);
  for (uint32_t pixel : portrait) FUZZ_CHECK(pixel >> 24 == 0xFF);

  const std::vector<uint8_t> saved = bmp::WriteBmp(picture);
  const bmp::TDib again = picupdate::DecodePicture(
      std::string_view(reinterpret_cast<const char*>(saved.data()), saved.size()));
  FUZZ_CHECK(again.Width == picture.Width && again.Height == picture.Height && again.BitCount == picture.BitCount);
  FUZZ_CHECK(again.Palette == picture.Palette && again.Bits == picture.Bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload = fuzz::Bytes(data, size);
  if (payload.size() < 2 || payload[0] != 'G') return 0;
  switch (payload[1]) {
    case 'g':
      CheckNames(payload.substr(2));
      break;
    case 'n':
    case 'b': {
      const wire::TTail tail = fuzz::ReadCheckedTail(payload, kPositionField);
      if (!tail.Valid) break;
      if (payload[1] == 'n')
        CheckName(tail.Text);
      else
        CheckPicture(tail.Text);
      break;
    }
    default: break;
  }
  return 0;
}
