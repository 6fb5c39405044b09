/*
 * Shades a 16 x 16 ball pixel by pixel, taking edge coverage from the distance to the centre and
 * colour from the distance to a highlight at (5, 5).
 */
#include "editor/EditorPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace editorpictures {

pictures::TPicture SampleTrayIcon(int n) {
  constexpr int kSize = 16;
  pictures::TPicture p;
  p.Width = p.Height = kSize;
  p.Pixels.resize(kSize * kSize);
  // A ball lit from the top left, with an anti-aliased rim.
  const double centre = (kSize - 1) / 2.0, radius = 7.0;
  const uint32_t light = n == 0 ? 0xFFE060 : 0xD0D0D0, dark = n == 0 ? 0xC04000 : 0x606060;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double d = std::hypot(x - centre, y - centre);
      // At d = 7 this is 0.5, giving alpha 128; from 7.5 outwards it is 0.
      const double coverage = std::clamp(radius + 0.5 - d, 0.0, 1.0);
      const double shade = std::clamp(std::hypot(x - 5.0, y - 5.0) / 10.0, 0.0, 1.0);
      // Colour is multiplied by coverage as well, since the pixels are premultiplied: no channel
      // may exceed alpha.
      auto channel = [&](int shift) {
        const double c = ((light >> shift) & 0xFF) * (1 - shade) + ((dark >> shift) & 0xFF) * shade;
        return static_cast<uint32_t>(c * coverage + 0.5) << shift;
      };
      const uint32_t alpha = static_cast<uint32_t>(coverage * 255 + 0.5);
      p.Pixels[static_cast<size_t>(y) * kSize + x] = alpha << 24 | channel(16) | channel(8) | channel(0);
    }
  return p;
}

}  // namespace editorpictures
