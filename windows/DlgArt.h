// The program's own pictures of its borderless windows: the title band with the drag handle's groove,
// the bottom strip under a status line, and the drag handle's mark.
#pragma once

#include <cstdint>

#include "platform/Graphics.h"

namespace dlgart {

// Where the drag handle sits on the title band, and its size.
constexpr int kHandleLeft = 10, kHandleTop = 10, kHandleSize = 14;
// The bottom strip's colour (0x00RRGGBB), for what is laid on it.
constexpr uint32_t kStrip = 0x161C22;

TBitmap TitleBand(int width, int height);
TBitmap BottomStrip(int width, int height);
// The drag handle's mark composed over the part of the title band it covers.
TBitmap DragHandleOver(const TBitmap& title);

}  // namespace dlgart
