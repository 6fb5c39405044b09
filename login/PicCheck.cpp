// What the picture service sends, checked before it is used: the names of a group, names before they
// become paths or entries, pictures under a hard cap. Pure C++, no Win32.
#include "login/PicUpdate.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Text.h"

namespace picupdate {

namespace {

bool IsDeviceName(std::string_view name) {
  // The device names are reserved with any extension: "nul.bmp" is the null device too.
  const std::string base = AnsiUpperCase(name.substr(0, name.find('.')));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 32) return false;
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return false;
      default: break;
    }
  }
  if (name.back() == ' ' || name.back() == '.') return false;
  return !IsDeviceName(name);
}

bool IsPlainFolderName(std::string_view group) {
  // Blanks before the name would be lost on the way through images.ini.
  return IsPlainFileName(group) && group.front() != ' ' &&
         TIniDocument::Unstorable(group, "Image0", "") == nullptr;
}

std::vector<uint32_t> PortraitPixels(const bmp::TDib& picture, int side) {
  std::vector<uint32_t> pixels(static_cast<size_t>(side) * side);
  const int64_t w = picture.Width, h = picture.Height;
  for (int y = 0; y < side; ++y) {
    const int32_t y0 = static_cast<int32_t>(y * h / side);
    const int32_t y1 = std::max<int32_t>(y0 + 1, static_cast<int32_t>((y + 1) * h / side));
    for (int x = 0; x < side; ++x) {
      const int32_t x0 = static_cast<int32_t>(x * w / side);
      const int32_t x1 = std::max<int32_t>(x0 + 1, static_cast<int32_t>((x + 1) * w / side));
      uint32_t r = 0, g = 0, b = 0;
      for (int32_t sy = y0; sy < y1; ++sy)
        for (int32_t sx = x0; sx < x1; ++sx) {
          const uint32_t rgb = bmp::PixelRGB(picture, sx, sy);
          r += (rgb >> 16) & 0xFF;
          g += (rgb >> 8) & 0xFF;
          b += rgb & 0xFF;
        }
      const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
      pixels[static_cast<size_t>(y) * side + x] = 0xFF000000u | ((r / n) << 16) | ((g / n) << 8) | (b / n);
    }
  }
  return pixels;
}

std::vector<std::string> ReadPictureNames(std::string_view text, const std::string& group) {
  std::vector<std::string> names;
  // By position: a reply of a megabyte is read once, never shifted name by name.
  for (size_t pos = 0; pos < text.size();) {
    const size_t cr = std::min(text.find('\r', pos), text.size());
    const std::string_view name = text.substr(pos, cr - pos);
    if (name.empty()) break;
    if (names.size() >= static_cast<size_t>(TPicUpdate::kMaxPicturesPerGroup))
      throw std::length_error("the server lists more than " + std::to_string(TPicUpdate::kMaxPicturesPerGroup) +
                              " pictures in group " + group);
    names.emplace_back(name);
    pos = cr + 1;
  }
  return names;
}

bmp::TDib DecodePicture(std::string_view bytes) {
  if (bytes.size() > TPicUpdate::kMaxPictureBytes)
    throw bmp::EBmpError("a picture of " + std::to_string(bytes.size()) + " bytes is larger than any portrait");
  return bmp::ReadBmpWithin(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                            TPicUpdate::kMaxPictureSide, TPicUpdate::kMaxPictureSide);
}

}  // namespace picupdate
