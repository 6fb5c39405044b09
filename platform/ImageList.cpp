/*
 * Keeps pictures of one fixed size stacked in a single 32-bit bitmap strip and draws them with
 * per-pixel alpha. Bitmaps, masks and icons are first turned into premultiplied pixels, which are
 * then copied into the strip through FBits; drawing blends from the memory DC that holds the strip
 * selected. Growing the strip replaces it, so row pointers do not survive Reserve. GDI may batch
 * its calls, hence the GdiFlush before the strip's memory is touched directly.
 */
#include "platform/ImageList.h"

#include <algorithm>
#include <cstring>
#include <string>

// A size below 1 becomes 1, which also keeps the division by FWidth in AddFromBitmap defined.
TImageList::TImageList(int width, int height) : FWidth(std::max(width, 1)), FHeight(std::max(height, 1)) {}

TImageList::~TImageList() {
  // GDI does not delete a bitmap that is still selected into a DC, so the original one goes back
  // first.
  if (FDC.Get() && FOldBitmap) SelectObject(FDC.Get(), FOldBitmap);
}

// Drops every picture, since the strip's layout depends on the size. The DC stays; clearing
// FOldBitmap lets the next Reserve record the DC's original bitmap again.
void TImageList::SetSize(int width, int height) {
  Clear();
  if (FDC.Get() && FOldBitmap) SelectObject(FDC.Get(), FOldBitmap);
  FOldBitmap = nullptr;
  FStrip.Reset();
  FBits = nullptr;
  FCapacity = 0;
  FWidth = std::max(width, 1);
  FHeight = std::max(height, 1);
}

uint32_t* TImageList::Row(int index, int y) const {
  // Rows of 32-bit pixels need no padding, so the strip is one plain array: in a 16 x 16 list, row
  // 3 of picture 2 starts at pixel (2 * 16 + 3) * 16 = 560. Nothing is checked here; the caller
  // must keep within the capacity.
  return FBits + (static_cast<size_t>(index) * FHeight + y) * FWidth;
}

void TImageList::CheckIndex(int index) const {
  if (index < 0 || index >= FCount)
    throw EInvalidGraphic("Image list index " + std::to_string(index) + " out of bounds (count " +
                          std::to_string(FCount) + ")");
}

void TImageList::Reserve(int count) {
  if (count <= FCapacity) return;
  // At least doubling keeps repeated adds from copying the strip each time: the first picture
  // makes room for 4, the fifth for 8.
  int capacity = std::max({count, FCapacity * 2, 4});
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = FWidth;
  bi.bmiHeader.biHeight = -FHeight * capacity;  // top-down: picture i starts at row i * Height
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP strip = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // No member has changed yet, so a failed creation leaves the list with its old strip and
  // pictures.
  if (!strip || !bits) throw EInvalidGraphic("Out of system resources: cannot grow an image list");
  GdiFlush();
  size_t bytes = static_cast<size_t>(FWidth) * FHeight * 4;
  std::memset(bits, 0, bytes * capacity);
  if (FBits) std::memcpy(bits, FBits, bytes * FCount);
  if (!FDC.Get()) FDC = TMemoryDC(nullptr);
  // Selecting the new strip releases the old one from the DC, so this must precede FStrip.Reset.
  // Only the first selection returns the DC's original bitmap; later ones return the previous
  // strip, which must not be remembered.
  HGDIOBJ old = SelectObject(FDC.Get(), strip);
  if (!FOldBitmap) FOldBitmap = old;
  FStrip.Reset(strip);
  FBits = static_cast<uint32_t*>(bits);
  FCapacity = capacity;
}

// Expects premultiplied pixels, top row first. They must not point into this list's own strip,
// because Reserve may replace it before the copy.
int TImageList::AddPixels(const uint32_t* pixels, int width, int height) {
  if (width != FWidth || height != FHeight)
    throw EInvalidGraphic("Picture of " + std::to_string(width) + " x " + std::to_string(height) +
                          " does not fit an image list of " + std::to_string(FWidth) + " x " +
                          std::to_string(FHeight));
  Reserve(FCount + 1);
  GdiFlush();
  std::memcpy(Row(FCount, 0), pixels, static_cast<size_t>(FWidth) * FHeight * 4);
  return FCount++;
}

// Cuts the image into list-sized pieces from left to right and returns the index of the first, or
// -1 for an empty image. A replaceAt of 0 or more overwrites that picture instead of appending.
int TImageList::AddFromBitmap(const TBitmap& image, const TBitmap* mask, bool byColour, TColor colour,
                              int replaceAt) {
  if (image.Empty()) return -1;
  // Bring both pictures to 32-bit rows we can read directly.
  TBitmap img(image);
  img.SetPixelFormat(TPixelFormat::pf32bit);
  TBitmap msk;
  if (mask && !mask->Empty()) {
    msk = *mask;
    msk.SetPixelFormat(TPixelFormat::pf32bit);
  }
  if (byColour && colour == clDefault) colour = img.Pixel(0, img.Height() - 1);
  uint32_t key = ColorToRGB(colour);
  // ColorToRGB has red in the low byte, bitmap rows have blue there: pure red 0x0000FF becomes
  // 0xFF0000.
  uint32_t keyRGB = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
  // An image 70 wide in a list 16 wide gives 4 pieces and its last 6 columns are dropped; a
  // narrower image still gives one, padded with transparent pixels.
  int pieces = std::max(1, img.Width() / FWidth);
  if (replaceAt >= 0) pieces = 1;
  int first = -1;
  std::vector<uint32_t> px(static_cast<size_t>(FWidth) * FHeight);
  for (int p = 0; p < pieces; ++p) {
    std::fill(px.begin(), px.end(), 0u);
    for (int y = 0; y < std::min(FHeight, img.Height()); ++y) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(img.ScanLine(y));
      const uint32_t* m = (!msk.Empty() && y < msk.Height()) ? reinterpret_cast<const uint32_t*>(msk.ScanLine(y))
                                                             : nullptr;
      for (int x = 0; x < FWidth; ++x) {
        int sx = p * FWidth + x;
        if (sx >= img.Width()) break;
        uint32_t rgb = src[sx] & 0x00FFFFFF;
        // A mask pixel that is not black means transparent; image pixels beyond the mask's edges
        // stay opaque.
        bool transparent = byColour ? rgb == keyRGB : (m && sx < msk.Width() && (m[sx] & 0x00FFFFFF) != 0);
        // The source's own alpha byte is ignored. With alpha only 0 or 255, the result is
        // premultiplied without any multiplication.
        px[static_cast<size_t>(y) * FWidth + x] = transparent ? 0u : (0xFF000000u | rgb);
      }
    }
    if (replaceAt >= 0) {
      GdiFlush();
      std::memcpy(Row(replaceAt, 0), px.data(), px.size() * 4);
      return replaceAt;
    }
    int idx = AddPixels(px.data(), FWidth, FHeight);
    if (first < 0) first = idx;
  }
  return first;
}

int TImageList::Add(const TBitmap& image, const TBitmap* mask) {
  return AddFromBitmap(image, mask, false, clNone, -1);
}

int TImageList::AddMasked(const TBitmap& image, TColor maskColor) {
  return AddFromBitmap(image, nullptr, true, maskColor, -1);
}

void TImageList::Replace(int index, const TBitmap& image, const TBitmap* mask) {
  // Needed before the call: a negative index would make AddFromBitmap append.
  CheckIndex(index);
  AddFromBitmap(image, mask, false, clNone, index);
}

void TImageList::AddImages(const TImageList& other) {
  if (other.FWidth != FWidth || other.FHeight != FHeight)
    throw EInvalidGraphic("Image lists of different picture sizes cannot be joined");
  // Copy first: appending may move the strip (and other may be this list).
  int count = other.FCount;
  std::vector<uint32_t> pixels;
  GdiFlush();
  if (count > 0) pixels.assign(other.Row(0, 0), other.Row(0, 0) + static_cast<size_t>(FWidth) * FHeight * count);
  // Growing once for the whole batch means the AddPixels calls below find room already.
  Reserve(FCount + count);
  for (int i = 0; i < count; ++i) AddPixels(pixels.data() + static_cast<size_t>(i) * FWidth * FHeight, FWidth, FHeight);
}

void TImageList::Delete(int index) {
  CheckIndex(index);
  GdiFlush();
  size_t picture = static_cast<size_t>(FWidth) * FHeight;
  // Later pictures shift down by one index. Deleting picture 1 of 5 moves 5 - 1 - 1 = 3 pictures;
  // deleting the last moves none.
  std::memmove(Row(index, 0), Row(index + 1, 0), picture * 4 * (FCount - index - 1));
  --FCount;
}

// The picture ends up at index `to`: moving 1 to 3 in A B C D gives A C D B.
void TImageList::Move(int from, int to) {
  CheckIndex(from);
  CheckIndex(to);
  if (from == to) return;
  const std::vector<uint32_t> moving = Pixels(from);
  GdiFlush();
  const size_t picture = static_cast<size_t>(FWidth) * FHeight;
  if (from < to)
    std::memmove(Row(from, 0), Row(from + 1, 0), picture * 4 * (to - from));
  else
    std::memmove(Row(to + 1, 0), Row(to, 0), picture * 4 * (from - to));
  std::memcpy(Row(to, 0), moving.data(), picture * 4);
}

// The strip keeps its capacity for the pictures added next.
void TImageList::Clear() { FCount = 0; }

namespace {

// The icon drawn once on black and once on white: where the two differ the icon lets the background
// through, which gives the alpha of every pixel whatever kind of icon it is (mask, 32-bit or PNG).
std::vector<uint32_t> IconPixels(HICON icon, int width, int height) {
  if (!icon) throw EInvalidGraphic("No icon to add");
  auto drawOn = [&](uint32_t background) {
    TBitmap b(width, height, TPixelFormat::pf32bit);
    TCanvas& c = b.Canvas();
    c.Brush().SetColor(static_cast<TColor>(background));
    c.FillRect(Rect(0, 0, width, height));
    if (!DrawIconEx(c.Handle(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL))
      throw EInvalidGraphic("The icon cannot be drawn");
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(pixels.data() + static_cast<size_t>(y) * width, b.ScanLine(y), width * 4u);
    return pixels;
  };
  const std::vector<uint32_t> onBlack = drawOn(0x000000), onWhite = drawOn(0xFFFFFF);
  std::vector<uint32_t> result(onBlack.size());
  for (size_t i = 0; i < result.size(); ++i) {
    // Per channel: black = a * c, white = a * c + (1 - a) * 255, so 255 - (white - black) = 255 * a,
    // and the black drawing is already the premultiplied colour.
    const int white = static_cast<int>(onWhite[i] >> 8 & 0xFF), black = static_cast<int>(onBlack[i] >> 8 & 0xFF);
    // Green alone is measured. A half-covered green of 200 gives about 100 on black and 227 on
    // white, so alpha is 255 - 127 = 128. Pixels that invert the background come out above 255 and
    // are clamped to opaque.
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(255 - (white - black), 0, 255));
    uint32_t r = onBlack[i] >> 16 & 0xFF, g = onBlack[i] >> 8 & 0xFF, b = onBlack[i] & 0xFF;
    // A premultiplied channel may not exceed its alpha, or blending could overflow.
    r = std::min(r, alpha), g = std::min(g, alpha), b = std::min(b, alpha);
    result[i] = alpha << 24 | r << 16 | g << 8 | b;
  }
  return result;
}

}  // namespace

int TImageList::AddIcon(HICON icon) {
  const std::vector<uint32_t> pixels = IconPixels(icon, FWidth, FHeight);
  return AddPixels(pixels.data(), FWidth, FHeight);
}

void TImageList::ReplaceIcon(int index, HICON icon) {
  CheckIndex(index);
  // Built before the strip is touched, so an icon that cannot be drawn leaves the old picture in
  // place.
  const std::vector<uint32_t> pixels = IconPixels(icon, FWidth, FHeight);
  GdiFlush();
  for (int y = 0; y < FHeight; ++y) std::memcpy(Row(index, y), pixels.data() + static_cast<size_t>(y) * FWidth, FWidth * 4u);
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
  // Unlike the editing methods, drawing ignores a bad index silently. Passing this test also
  // implies that the strip and its DC exist.
  if (index < 0 || index >= FCount || !canvas.Handle()) return;
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(canvas.Handle(), x, y, FWidth, FHeight, FDC.Get(), 0, index * FHeight, FWidth, FHeight, bf);
}

std::vector<uint32_t> TImageList::Pixels(int index) const {
  CheckIndex(index);
  GdiFlush();
  const uint32_t* p = Row(index, 0);
  return std::vector<uint32_t>(p, p + static_cast<size_t>(FWidth) * FHeight);
}

void TImageList::DrawBlended(TCanvas& canvas, int x, int y, int index, TColor colour) const {
  if (index < 0 || index >= FCount || !canvas.Handle()) return;
  uint32_t c = ColorToRGB(colour);
  uint32_t cr = c & 0xFF, cg = (c >> 8) & 0xFF, cb = (c >> 16) & 0xFF;
  TBitmap blended(FWidth, FHeight, TPixelFormat::pf32bit);
  GdiFlush();
  for (int row = 0; row < FHeight; ++row) {
    const uint32_t* src = Row(index, row);
    auto* dst = reinterpret_cast<uint32_t*>(blended.ScanLine(row));
    for (int col = 0; col < FWidth; ++col) {
      // Premultiplied: the colour enters in proportion to the pixel's own coverage.
      uint32_t p = src[col], a = p >> 24;
      // Averages the pixel with the colour scaled by alpha: channel 100 at alpha 128 with colour
      // 200 gives (100 + 200 * 128 / 255) / 2 = 100. Alpha is kept, so the picture's shape does
      // not change.
      auto mix = [&](int shift, uint32_t ch) { return ((((p >> shift) & 0xFF) + ch * a / 255) / 2) << shift; };
      dst[col] = (a << 24) | mix(16, cr) | mix(8, cg) | mix(0, cb);
    }
  }
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(canvas.Handle(), x, y, FWidth, FHeight, blended.Canvas().Handle(), 0, 0, FWidth, FHeight, bf);
}
