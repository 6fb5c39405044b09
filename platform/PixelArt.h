// Drawing the program's own pictures by code: colours written as 0xRRGGBB and pictures computed pixel
// by pixel (the looks a skin later replaces).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Graphics.h"

// A colour written as 0xRRGGBB, as the program's colour value 0x00BBGGRR.
constexpr TColor Rgb(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// The colour t of the way from a to b (both 0xRRGGBB), rounded per channel.
inline uint32_t Blend(uint32_t a, uint32_t b, double t) {
  auto channel = [&](int shift) {
    const double v = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
    return static_cast<uint32_t>(v + 0.5) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// A w x h picture whose pixel (x, y) is rgb(x, y) as 0xRRGGBB (a 32-bit DIB keeps exactly that).
inline TBitmap PaintPixels(int w, int h, const std::function<uint32_t(int, int)>& rgb) {
  TBitmap b(w, h, TPixelFormat::pf32bit);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(b.ScanLine(y));
    for (int x = 0; x < w; ++x) row[x] = rgb(x, y);
  }
  return b;
}
