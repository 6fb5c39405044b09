// The WAV check a skin's sounds pass before PlaySound gets them from memory: an accepted image is a RIFF
// WAVE whose declared size lies inside the data, so bytes after it change nothing, and it is refused
// once cut short of that size.
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "skins/SkinMedia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::Accepts<EMediaError>(CheckWaveImage, data, size)) return 0;
  FUZZ_CHECK(size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0);
  const uint64_t declared = 8 + (uint64_t{data[4]} | uint64_t{data[5]} << 8 | uint64_t{data[6]} << 16 |
                                 uint64_t{data[7]} << 24);
  FUZZ_CHECK(declared <= size);
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize(size + 1 + size % 5, 0);
  FUZZ_CHECK(fuzz::Accepts<EMediaError>(CheckWaveImage, bytes.data(), bytes.size()));
  FUZZ_CHECK(!fuzz::Accepts<EMediaError>(CheckWaveImage, data, static_cast<size_t>(declared - 1)));
  return 0;
}
