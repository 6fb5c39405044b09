/*
 * Fills the chat's image lists from the built-in pictures, sets up the log style, and separately
 * flattens a single picture onto a solid colour. The constructor adds pictures in index order, so
 * a picture's number in its source is also its index in the list.
 */
#include "chat/ChatDM.h"

#include <algorithm>

#include "chat/ChatPictures.h"

namespace {
void Add(TImageList& list, const pictures::TPicture& p) { list.AddPixels(p.Pixels.data(), p.Width, p.Height); }
}  // namespace

TdmChat::TdmChat() {
  for (int i = 0; i < pictures::PortraitCount; ++i) Add(il, pictures::Portrait(i));
  for (int i = 0; i < 6; ++i) Add(ilCol, pictures::ColourSample(i));
  Add(ilOverlay, pictures::IgnoredOverlay());
  Add(ilUnknown, pictures::UnknownPortrait());
  for (int i = 0; i < pictures::AddInfoMarkCount; ++i) Add(ilAddInfo, pictures::AddInfoMark(i));
  for (int i = 0; i < pictures::MenuPictureCount; ++i) Add(ilButtons, pictures::MenuPicture(i));
  Add(ilSigns, pictures::BeepSign());
  SetupChatStyle(VLStyle1);
}

TBitmap PictureOn(const pictures::TPicture& picture, TColor background) {
  TBitmap b(picture.Width, picture.Height, TPixelFormat::pf32bit);
  uint32_t bg = ColorToRGB(background);
  // A TColor keeps red in its low byte, while the pixels keep blue there, so the channels are
  // taken apart here and reassembled in the other order.
  uint32_t br = bg & 0xFF, bgG = (bg >> 8) & 0xFF, bb = (bg >> 16) & 0xFF;
  for (int y = 0; y < picture.Height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(b.ScanLine(y));
    for (int x = 0; x < picture.Width; ++x) {
      // Premultiplied source over an opaque background.
      uint32_t p = picture.Pixels[static_cast<size_t>(y) * picture.Width + x];
      // Colour is already scaled by alpha, so just the background is weighted. With alpha 128, red
      // 128 and background red 255: 128 + (255 * 127 + 127) / 255 = 255.
      uint32_t a = p >> 24, inv = 255 - a;
      uint32_t r = ((p >> 16) & 0xFF) + (br * inv + 127) / 255;
      uint32_t g = ((p >> 8) & 0xFF) + (bgG * inv + 127) / 255;
      uint32_t bl = (p & 0xFF) + (bb * inv + 127) / 255;
      row[x] = (std::min<uint32_t>(r, 255) << 16) | (std::min<uint32_t>(g, 255) << 8) | std::min<uint32_t>(bl, 255);
    }
  }
  return b;
}
