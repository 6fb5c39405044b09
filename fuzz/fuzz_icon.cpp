// The icon check a skin's tray icons pass before Windows gets them: every image it accepts lies inside
// the data, so bytes after an accepted icon change nothing; and an icon the skin editor makes is always
// accepted.
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "skins/SkinMedia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzz::Accepts<EMediaError>(CheckIconImage, data, size)) {
    FUZZ_CHECK(size >= 6 + 16);
    std::vector<uint8_t> longer(data, data + size);
    longer.resize(size + 1 + size % 7, 0xCD);
    FUZZ_CHECK(fuzz::Accepts<EMediaError>(CheckIconImage, longer.data(), longer.size()));
  }
  if (size >= 2) {
    const int width = 1 + data[0] % 48, height = 1 + data[1] % 48;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x01000193u * static_cast<uint32_t>(data[i % size] + i);
    const std::vector<uint8_t> icon = EncodeIconImage(pixels.data(), width, height);
    FUZZ_CHECK(fuzz::Accepts<EMediaError>(CheckIconImage, icon.data(), icon.size()));
  }
  return 0;
}
