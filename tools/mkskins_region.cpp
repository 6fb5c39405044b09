/*
 * Describes a rounded rectangle as a list of pixel bands and encodes it for Windows. The inset of
 * each row is computed first, equal neighbouring rows are merged, and the bytes are written last,
 * because the sizes in front depend on the number of bands.
 */
#include "tools/mkskins_region.h"

#include <cmath>
#include <stdexcept>

namespace art {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// Right and Bottom are exclusive.
struct TBand {
  int Left, Top, Right, Bottom;
};

constexpr uint32_t kHeaderSize = 32;  // RGNDATAHEADER
constexpr uint32_t kRectangles = 1;   // RDH_RECTANGLES
constexpr uint32_t kRectSize = 16;

}  // namespace

std::vector<uint8_t> RoundRectRegion(int width, int height, int radius) {
  if (width <= 0 || height <= 0 || radius < 0 || 2 * radius > width || 2 * radius > height)
    throw std::invalid_argument("invalid rounded rectangle for a region");
  // How far row y is inset at both ends: a pixel belongs to the shape when its centre is inside.
  auto inset = [&](int y) {
    const double fromEdge = std::min(y + 0.5, height - y - 0.5);
    if (fromEdge >= radius) return 0;
    const double dy = radius - fromEdge;
    // With radius 4, row 0 has dy = 3.5, the root is about 1.94, and 4 - 1.94 - 0.5 = 1.56 rounds
    // up to an inset of 2.
    return static_cast<int>(std::ceil(radius - std::sqrt(radius * radius - dy * dy) - 0.5));
  };
  std::vector<TBand> bands;
  for (int y = 0; y < height; ++y) {
    const int left = inset(y), right = width - inset(y);
    if (!bands.empty() && bands.back().Left == left && bands.back().Right == right && bands.back().Bottom == y)
      bands.back().Bottom = y + 1;
    else
      bands.push_back(TBand{left, y, right, y + 1});
  }

  const uint32_t count = static_cast<uint32_t>(bands.size());
  std::vector<uint8_t> out;
  // This length leaves out its own 4 bytes.
  Put32(out, kHeaderSize + count * kRectSize);
  Put32(out, kHeaderSize);
  Put32(out, kRectangles);
  Put32(out, count);
  Put32(out, count * kRectSize);
  for (int v : {0, 0, width, height}) Put32(out, static_cast<uint32_t>(v));  // rcBound
  for (const TBand& b : bands)
    for (int v : {b.Left, b.Top, b.Right, b.Bottom}) Put32(out, static_cast<uint32_t>(v));
  return out;
}

}  // namespace art
