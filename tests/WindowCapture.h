// Reading back what a window shows, for the window tests.
#pragma once

#include <windows.h>

#include "platform/Controls.h"
#include "platform/Graphics.h"

namespace quillotest {

// What the window shows now, read from its own surface.
inline TBitmap Capture(TWinControl& c) {
  TBitmap shot(c.ClientWidth(), c.ClientHeight(), TPixelFormat::pf32bit);
  HDC dc = GetDC(c.Handle());
  BitBlt(shot.Canvas().Handle(), 0, 0, shot.Width(), shot.Height(), dc, 0, 0, SRCCOPY);
  ReleaseDC(c.Handle(), dc);
  GdiFlush();
  return shot;
}

inline int Differences(const TBitmap& a, const TBitmap& b) {
  int n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) ++n;
  return n;
}

// Whether (x, y) lies on the outline of a rectangle `inset` pixels inside a w x h area.
inline bool OnInsetOutline(int x, int y, int w, int h, int inset) {
  const bool column = (x == inset || x == w - 1 - inset) && y >= inset && y <= h - 1 - inset;
  const bool row = (y == inset || y == h - 1 - inset) && x >= inset && x <= w - 1 - inset;
  return column || row;
}

// Same size and the same colour at every pixel.
inline bool SameBitmap(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (ColorToRGB(a.Pixel(x, y)) != ColorToRGB(b.Pixel(x, y))) return false;
  return true;
}

}  // namespace quillotest
