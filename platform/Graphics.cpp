#include "platform/Graphics.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/SizeCheck.h"
#include "platform/Text.h"

// A system colour carries its GetSysColor index in the low byte, so it is looked up at the moment
// of the call. The mask leaves 0x00BBGGRR, the form GDI expects.
TColor ColorToRGB(TColor color) {
  if (IsSystemColor(color)) return GetSysColor(static_cast<int>(color & 0xFF)) & 0x00FFFFFF;
  return color & 0x00FFFFFF;
}

// ---------------------------------------------------------------------------------------------------------
// Handles

TMemoryDC::TMemoryDC(HDC compatibleWith) : FDC(CreateCompatibleDC(compatibleWith)) {
  if (!FDC) throw EInvalidGraphic("Out of system resources: cannot create a memory device context");
}

// The context held so far is deleted before the new one is taken over, so anything selected into
// it should be deselected first. The source ends up empty and its destructor does nothing.
TMemoryDC& TMemoryDC::operator=(TMemoryDC&& o) noexcept {
  if (this != &o) {
    if (FDC) DeleteDC(FDC);
    FDC = o.FDC;
    o.FDC = nullptr;
  }
  return *this;
}

TMemoryDC::~TMemoryDC() {
  if (FDC) DeleteDC(FDC);
}

// The brush stays owned here: callers must not delete it, and a handle returned earlier dies as
// soon as another colour is asked for. The test for a missing brush matters on the first call,
// when the requested colour may equal the initial clNone.
HBRUSH TSolidBrush::Get(TColor color) {
  if (!FBrush || color != FColor) {
    FBrush.Reset(CreateSolidBrush(ColorToRGB(color)));
    FColor = color;
  }
  return FBrush.Get();
}

unsigned GdiObjectCount() {
  if (unsigned n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return n;
  // Wine answers 0 here; its GDI handles are small table indices, so count the live ones directly.
  unsigned n = 0;
  // GetObjectType gives 0 for a value that is not a live GDI object, so probing the values 1 to
  // 0xFFFF counts those in use. This makes 65535 calls, too slow for a paint path.
  for (uintptr_t i = 1; i < 0x10000; ++i)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(i)) != 0) ++n;
  return n;
}

// ---------------------------------------------------------------------------------------------------------
// Font, brush, pen

void TGraphicsObject::Changed() {
  // Stamps only need to differ between descriptions alive at the same time; the UI thread is the only
  // user of graphics objects, so a plain counter is enough.
  static uint64_t counter = 0;
  // Incrementing first makes 1 the lowest stamp handed out. A canvas relies on this: it uses 0 to
  // mean that nothing has been built yet.
  FStamp = ++counter;
  if (OnChange) OnChange();
}

// Takes over the source's stamp along with its fields, since equal stamps stand for equal
// descriptions. The OnChange handler is not copied: this object keeps its own and calls it, even
// when the fields were already equal.
TFont& TFont::operator=(const TFont& o) {
  if (this == &o) return *this;
  FName = o.FName;
  FSize = o.FSize;
  FStyle = o.FStyle;
  FColor = o.FColor;
  FCharset = o.FCharset;
  TGraphicsObject::operator=(o);
  if (OnChange) OnChange();
  return *this;
}

// As in the other setters, an equal value is ignored: no new stamp, no OnChange, and so no
// needless rebuild of a GDI object.
void TFont::SetName(const std::string& v) {
  if (v != FName) { FName = v; Changed(); }
}
void TFont::SetSize(int v) {
  if (v != FSize) { FSize = v; Changed(); }
}
void TFont::SetStyle(TFontStyles v) {
  if (v != FStyle) { FStyle = v; Changed(); }
}
void TFont::SetColor(TColor v) {
  if (v != FColor) { FColor = v; Changed(); }
}
void TFont::SetCharset(uint8_t v) {
  if (v != FCharset) { FCharset = v; Changed(); }
}

// Leaves out the colour, which is not part of a GDI font but is set on the context. Fonts that
// differ just in colour can therefore share one handle.
bool TFont::SameFace(const TFont& o) const {
  return FName == o.FName && FSize == o.FSize && FStyle == o.FStyle && FCharset == o.FCharset;
}

bool TFont::SameLook(const TFont& o) const {
  return FName == o.FName && FSize == o.FSize && FStyle == o.FStyle && FColor == o.FColor &&
         FCharset == o.FCharset;
}

namespace {

struct TScreenResolution {
  int X = 96, Y = 96;
  TScreenResolution() {
    if (HDC screen = GetDC(nullptr)) {
      if (int x = GetDeviceCaps(screen, LOGPIXELSX); x > 0) X = x;
      if (int y = GetDeviceCaps(screen, LOGPIXELSY); y > 0) Y = y;
      ReleaseDC(nullptr, screen);
    }
  }
};

const TScreenResolution& ScreenResolution() {
  static const TScreenResolution resolution;
  return resolution;
}

}  // namespace

int ScreenPixelsPerInchX() { return ScreenResolution().X; }
int ScreenPixelsPerInchY() { return ScreenResolution().Y; }

TGdiHandle<HFONT> TFont::CreateHandle(int pixelsPerInchY) const {
  LOGFONTW lf{};
  const int dpi = pixelsPerInchY > 0 ? pixelsPerInchY : ScreenPixelsPerInchY();
  lf.lfHeight = -MulDiv(FSize, dpi, 72);
  lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (FStyle & fsItalic) ? TRUE : FALSE;
  lf.lfUnderline = (FStyle & fsUnderline) ? TRUE : FALSE;
  lf.lfStrikeOut = (FStyle & fsStrikeOut) ? TRUE : FALSE;
  lf.lfCharSet = FCharset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  std::wstring face = Cp1251ToWide(FName);
  face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT h = CreateFontIndirectW(&lf);
  if (!h) throw EInvalidGraphic("Cannot create the font \"" + FName + "\"");
  return TGdiHandle<HFONT>(h);
}

// The search ignores colour, so the caller sets the text colour itself. The cache owns the
// returned handle; growth of the vector moves the owners but leaves the handle values unchanged,
// so fonts given out earlier stay valid as long as the cache lives.
HFONT TFontCache::Get(const TFont& font, int pixelsPerInchY) {
  for (TEntry& e : FEntries)
    if (e.Ppi == pixelsPerInchY && e.Look.SameFace(font)) return e.Handle.Get();
  FEntries.push_back(TEntry{font, pixelsPerInchY, font.CreateHandle(pixelsPerInchY)});
  return FEntries.back().Handle.Get();
}

void TBrush::SetColor(TColor v) {
  if (v != FColor) { FColor = v; Changed(); }
}
void TBrush::SetStyle(TBrushStyle v) {
  if (v != FStyle) { FStyle = v; Changed(); }
}
void TPen::SetColor(TColor v) {
  if (v != FColor) { FColor = v; Changed(); }
}
void TPen::SetWidth(int v) {
  if (v != FWidth) { FWidth = v; Changed(); }
}

// ---------------------------------------------------------------------------------------------------------
// Canvas

TCanvas::~TCanvas() { Deselect(); }

// The old context must still exist here, because its original objects are selected back into it.
// Passing the same context again changes nothing.
void TCanvas::SetHandle(HDC dc) {
  if (dc == FDC) return;
  Deselect();
  FDC = dc;
}

// The built objects are not deleted here, just taken out of the context; they go when replaced or
// when the canvas is destroyed. Clearing the stamps and FFontValid forces a rebuild and a fresh
// selection on the next context.
void TCanvas::Deselect() {
  if (FDC) {
    if (FOldFont) SelectObject(FDC, FOldFont);
    if (FOldBrush) SelectObject(FDC, FOldBrush);
    if (FOldPen) SelectObject(FDC, FOldPen);
  }
  FOldFont = FOldBrush = FOldPen = nullptr;
  FBrushStamp = FPenStamp = 0;
  FFontValid = false;
}

void TCanvas::RequireFont() {
  if (!FDC) throw EInvalidGraphic("Canvas does not allow drawing");
  // Compares faces instead of stamps, so a change of colour alone does not rebuild the font. It
  // also keeps a font from SetFontHandle in use until the face changes.
  if (!FFontValid || !FFont.SameFace(FFontBuiltFor)) {
    TGdiHandle<HFONT> h = FFont.CreateHandle();
    HGDIOBJ old = SelectObject(FDC, h.Get());
    // Just the first object replaced belongs to the context; later ones are the canvas's own.
    // RequireBrush and RequirePen follow the same rule.
    if (!FOldFont) FOldFont = old;
    FFontHandle = std::move(h);  // the previous font is deselected by now, so deleting it is safe
    FFontBuiltFor = FFont;
    FFontValid = true;
  }
  // Set on every call, because a new colour alone does not pass through the rebuild above.
  SetTextColor(FDC, ColorToRGB(FFont.Color()));
}

// The caller keeps ownership: the canvas stores no handle to the font, so it will not delete it.
void TCanvas::SetFontHandle(HFONT font) {
  if (!FDC) throw EInvalidGraphic("Canvas does not allow drawing");
  HGDIOBJ old = SelectObject(FDC, font);
  if (!FOldFont) FOldFont = old;
  FFontHandle.Reset();  // our own font, if any, is deselected by now
  // Recording the current face as the one built for makes RequireFont accept this font, although
  // it may look quite different from Font().
  FFontBuiltFor = FFont;
  FFontValid = true;
}

void TCanvas::RequireBrush() {
  if (!FDC) throw EInvalidGraphic("Canvas does not allow drawing");
  if (FBrushStamp != FBrush.Stamp()) {
    HBRUSH b = FBrush.Style() == TBrushStyle::bsClear
                   ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))
                   : CreateSolidBrush(ColorToRGB(FBrush.Color()));
    HGDIOBJ old = SelectObject(FDC, b);
    if (!FOldBrush) FOldBrush = old;
    // Stock objects must not be deleted: the owner only keeps brushes we created.
    FBrushHandle.Reset(FBrush.Style() == TBrushStyle::bsClear ? nullptr : b);
    // Stored after the new brush is selected and the old one released, so the next call skips the
    // rebuild while the description is unchanged.
    FBrushStamp = FBrush.Stamp();
  }
  // Text and other drawing share this background state, which must be set again each time because
  // TextWrapped or code using the raw context may change it.
  if (FBrush.Style() == TBrushStyle::bsClear) {
    SetBkMode(FDC, TRANSPARENT);
  } else {
    SetBkMode(FDC, OPAQUE);
    SetBkColor(FDC, ColorToRGB(FBrush.Color()));
  }
}

void TCanvas::RequirePen() {
  if (!FDC) throw EInvalidGraphic("Canvas does not allow drawing");
  if (FPenStamp != FPen.Stamp()) {
    TGdiHandle<HPEN> h(CreatePen(PS_SOLID, FPen.Width(), ColorToRGB(FPen.Color())));
    HGDIOBJ old = SelectObject(FDC, h.Get());
    if (!FOldPen) FOldPen = old;
    // Must follow SelectObject: the move deletes the previous pen, and GDI does not delete a pen
    // properly while it is selected.
    FPenHandle = std::move(h);
    FPenStamp = FPen.Stamp();
  }
}

void TCanvas::FillRect(const TRect& r) {
  RequireBrush();
  // A clear brush has no handle in FBrushHandle, so there is nothing to fill with.
  if (FBrush.Style() == TBrushStyle::bsClear) return;
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  ::FillRect(FDC, &rc, FBrushHandle.Get());
}

// The border is one pixel wide and drawn with the brush, so the pen's colour and width have no
// effect.
void TCanvas::FrameRect(const TRect& r) {
  RequireBrush();
  if (FBrush.Style() == TBrushStyle::bsClear) return;
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  ::FrameRect(FDC, &rc, FBrushHandle.Get());
}

// The pen draws the outline and the brush fills the inside; with a clear brush the null brush
// leaves the inside untouched. GDI excludes the right and bottom coordinates: 0 to 10 covers
// pixels 0 to 9.
void TCanvas::Rectangle(const TRect& r) {
  RequireBrush();
  RequirePen();
  ::Rectangle(FDC, r.Left, r.Top, r.Right, r.Bottom);
}

void TCanvas::MoveTo(int x, int y) {
  if (!FDC) throw EInvalidGraphic("Canvas does not allow drawing");
  MoveToEx(FDC, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  RequirePen();
  ::LineTo(FDC, x, y);
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  RequireFont();
  RequireBrush();
  std::wstring w = Cp1251ToWide(text);
  ExtTextOutW(FDC, x, y, 0, nullptr, w.c_str(), static_cast<UINT>(w.size()), nullptr);
}

void TCanvas::TextRect(const TRect& r, int x, int y, std::string_view text) {
  RequireFont();
  RequireBrush();
  std::wstring w = Cp1251ToWide(text);
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  // With a solid brush the whole rectangle is filled with the brush colour, not just the area
  // behind the letters. A clear brush leaves the background showing.
  UINT opts = ETO_CLIPPED | (FBrush.Style() == TBrushStyle::bsClear ? 0 : ETO_OPAQUE);
  ExtTextOutW(FDC, x, y, opts, &rc, w.c_str(), static_cast<UINT>(w.size()), nullptr);
}

void TCanvas::TextWrapped(const TRect& r, std::string_view text) {
  RequireFont();
  RequireBrush();
  std::wstring w = Cp1251ToWide(text);
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  SetBkMode(FDC, FBrush.Style() == TBrushStyle::bsClear ? TRANSPARENT : OPAQUE);
  // DT_NOPREFIX prints an ampersand as itself instead of underlining the next letter.
  // DT_EDITCONTROL leaves out a last line that would be only partly visible.
  DrawTextW(FDC, w.c_str(), static_cast<int>(w.size()), &rc, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
}

// Measures with the current font, so a context is needed even though nothing is drawn. Line breaks
// are not taken into account.
TSize TCanvas::TextExtent(std::string_view text) {
  RequireFont();
  std::wstring w = Cp1251ToWide(text);
  SIZE sz{0, 0};
  GetTextExtentPoint32W(FDC, w.c_str(), static_cast<int>(w.size()), &sz);
  return TSize{sz.cx, sz.cy};
}

namespace {

// The pixels a rectangle covers, and whether it was given reversed (right left of left, bottom above top).
struct TNormalRect {
  int X, Y, W, H;
  bool FlipX, FlipY;
};

// Left 10 and Right 4 give X = 4, W = 6 and FlipX set: the same pixels, 4 to 9, as the rectangle
// from 4 to 10.
TNormalRect Normalise(const TRect& r) {
  TNormalRect n{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, false, false};
  if (n.W < 0) { n.X = r.Right; n.W = -n.W; n.FlipX = true; }
  if (n.H < 0) { n.Y = r.Bottom; n.H = -n.H; n.FlipY = true; }
  return n;
}

// Copies (and stretches) a source area onto exactly the pixels of a destination rectangle, mirrored along
// each reversed axis. GDI's own negative extents shift a mirrored copy by one pixel (and implementations
// differ in how), so mirroring is done here on a 32-bit copy of the source.
void Blit(HDC dest, const TRect& destRect, HDC src, int sx, int sy, int sw, int sh) {
  TNormalRect d = Normalise(destRect);
  if (d.W == 0 || d.H == 0 || sw <= 0 || sh <= 0) return;
  // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their colours.
  // The caller's mode is put back at the end.
  int oldMode = SetStretchBltMode(dest, COLORONCOLOR);
  if (!d.FlipX && !d.FlipY) {
    if (d.W == sw && d.H == sh)
      BitBlt(dest, d.X, d.Y, d.W, d.H, src, sx, sy, SRCCOPY);
    else
      StretchBlt(dest, d.X, d.Y, d.W, d.H, src, sx, sy, sw, sh, SRCCOPY);
  } else {
    // At 32 bits a pixel is exactly one uint32_t, so reversing a row's values mirrors it whatever
    // the source format. The source itself is not altered.
    TBitmap copy(sw, sh, TPixelFormat::pf32bit);
    BitBlt(copy.Canvas().Handle(), 0, 0, sw, sh, src, sx, sy, SRCCOPY);
    GdiFlush();
    for (int y = 0; y < sh; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(copy.ScanLine(y));
      if (d.FlipX) std::reverse(row, row + sw);
    }
    // Swaps rows from the outside inwards. With sh = 5, rows 0 and 4, then 1 and 3, change places
    // and the middle row stays.
    if (d.FlipY)
      for (int y = 0; y < sh / 2; ++y)
        std::swap_ranges(copy.ScanLine(y), copy.ScanLine(y) + 4 * static_cast<size_t>(sw), copy.ScanLine(sh - 1 - y));
    if (d.W == sw && d.H == sh)
      BitBlt(dest, d.X, d.Y, d.W, d.H, copy.Canvas().Handle(), 0, 0, SRCCOPY);
    else
      StretchBlt(dest, d.X, d.Y, d.W, d.H, copy.Canvas().Handle(), 0, 0, sw, sh, SRCCOPY);
  }
  SetStretchBltMode(dest, oldMode);
}

// Draws a whole bitmap into a rectangle (reversed rectangles mirror).
void BlitBitmap(HDC dest, const TRect& r, const TBitmap& bmp) {
  if (bmp.Empty()) return;
  HDC srcDC = bmp.CanvasHandle();
  // Declared before the guard, so it is destroyed after it: the bitmap is deselected before its
  // temporary context is deleted.
  TMemoryDC temp;
  std::unique_ptr<TSelectGuard> sel;
  // Without a canvas the bitmap is in no context of its own, so it is selected into a temporary
  // one for the copy.
  if (!srcDC) {
    temp = TMemoryDC(dest);
    sel = std::make_unique<TSelectGuard>(temp.Get(), bmp.Handle());
    srcDC = temp.Get();
  }
  Blit(dest, r, srcDC, 0, 0, bmp.Width(), bmp.Height());
}

}  // namespace

void TCanvas::Draw(int x, int y, const TBitmap& bmp) {
  if (!FDC) throw EInvalidGraphic("Canvas does not allow drawing");
  BlitBitmap(FDC, Bounds(x, y, bmp.Width(), bmp.Height()), bmp);
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap& bmp) {
  if (!FDC) throw EInvalidGraphic("Canvas does not allow drawing");
  BlitBitmap(FDC, r, bmp);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  if (!FDC || !source.FDC) throw EInvalidGraphic("Canvas does not allow drawing");
  // A reversed source rectangle mirrors as a reversed destination does; both together cancel out.
  TNormalRect s = Normalise(sourceRect);
  TRect d = dest;
  // Swapping the destination's edges passes the source's mirroring on to Blit. If the destination
  // was reversed too, the swap straightens it and the picture comes out unmirrored.
  if (s.FlipX) std::swap(d.Left, d.Right);
  if (s.FlipY) std::swap(d.Top, d.Bottom);
  Blit(FDC, d, source.FDC, s.X, s.Y, s.W, s.H);
}

TColor TCanvas::Pixel(int x, int y) {
  if (!FDC) throw EInvalidGraphic("Canvas does not allow drawing");
  GdiFlush();
  return GetPixel(FDC, x, y);
}

void TCanvas::SetPixel(int x, int y, TColor c) {
  if (!FDC) throw EInvalidGraphic("Canvas does not allow drawing");
  ::SetPixel(FDC, x, y, ColorToRGB(c));
}

// ---------------------------------------------------------------------------------------------------------
// Bitmap

namespace {

uint16_t BitCountOf(TPixelFormat f) {
  switch (f) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfDevice: return 32;
  }
  return 32;
}

TPixelFormat FormatOf(const bmp::TDib& d) {
  switch (d.BitCount) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16:
      // Both layouts use 16 bits; six green bits (mask 0x07E0) mark 5-6-5. Other 16-bit layouts
      // are reported as pf15bit, while their real masks stay in the description.
      return (d.BitFields && d.GreenMask == 0x07E0) ? TPixelFormat::pf16bit : TPixelFormat::pf15bit;
    case 24: return TPixelFormat::pf24bit;
    default: return TPixelFormat::pf32bit;
  }
}

// Format description for a pixel format with a standard palette.
bmp::TDib DescribeFormat(TPixelFormat f, int w, int h) {
  bmp::TDib d;
  d.Width = w;
  d.Height = h;
  d.BitCount = BitCountOf(f);
  if (f == TPixelFormat::pf16bit) {
    d.BitFields = true;
    d.RedMask = 0xF800;
    d.GreenMask = 0x07E0;
    d.BlueMask = 0x001F;
  }
  if (d.BitCount <= 8) {
    if (d.BitCount == 1) {
      d.Palette = {0x000000, 0xFFFFFF};
    } else if (d.BitCount == 4) {
      // The sixteen classic VGA colours.
      d.Palette = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    } else {
      // 6x6x6 colour cube followed by a grey ramp.
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b)
            d.Palette.push_back(static_cast<uint32_t>((r * 51) << 16 | (g * 51) << 8 | (b * 51)));
      // The cube gives 6 * 6 * 6 = 216 entries, leaving 40 greys. So i runs from 0 to 39, and i *
      // 255 / 39 spans 0 to 255.
      for (int i = 0; d.Palette.size() < 256; ++i) {
        uint32_t v = static_cast<uint32_t>(i * 255 / 39);
        d.Palette.push_back(v << 16 | v << 8 | v);
      }
    }
  }
  return d;
}

}  // namespace

// Even an empty picture gets its header bytes, so Info() has a valid header to point to.
TBitmap::TBitmap() { FInfo = DescribeFormat(FFormat, 0, 0); BuildInfoBytes(); }

// Negative sizes count as 0 and give an empty picture with no DIB section. Otherwise the pixels
// start zeroed, as the description carries none.
TBitmap::TBitmap(int width, int height, TPixelFormat format) : FFormat(format) {
  bmp::TDib d = DescribeFormat(format, std::max(width, 0), std::max(height, 0));
  CreateFrom(d);
}

TBitmap::TBitmap(const TBitmap& o) : FFormat(o.FFormat) { CreateFrom(o.ToDib()); }

TBitmap& TBitmap::operator=(const TBitmap& o) {
  if (this != &o) {
    // The source is copied out before CreateFrom releases this picture's pixels. An existing
    // canvas here is kept and gets the new pixels.
    bmp::TDib d = o.ToDib();
    FFormat = o.FFormat;
    CreateFrom(d);
  }
  return *this;
}

TBitmap::TBitmap(TBitmap&& o) noexcept { *this = std::move(o); }

// Unlike copying, this destroys the target's own canvas, so references to it become invalid, while
// references to the source's canvas now draw into this picture. The source is left as a valid 0 x
// 0 picture in its format.
TBitmap& TBitmap::operator=(TBitmap&& o) noexcept {
  if (this == &o) return *this;
  FCanvas.reset();
  Release();
  FDC.reset();
  FFormat = o.FFormat;
  FInfo = std::move(o.FInfo);
  FInfoBytes = std::move(o.FInfoBytes);
  // The canvas and its context belong to the bitmap they were made for; they move with it.
  FHandle = std::move(o.FHandle);
  FBits = o.FBits;
  FDC = std::move(o.FDC);
  FCanvas = std::move(o.FCanvas);
  FOldBitmap = o.FOldBitmap;
  o.FBits = nullptr;
  o.FOldBitmap = nullptr;
  o.FInfo = DescribeFormat(o.FFormat, 0, 0);
  o.BuildInfoBytes();
  return *this;
}

TBitmap::~TBitmap() {
  FCanvas.reset();  // deselects its font, brush and pen
  Release();
  FDC.reset();
}

// Lets go of the pixels; the canvas (if any) stays, so references to it remain valid across resizes.
void TBitmap::Release() {
  // A bitmap cannot be deleted while it is selected into a context, so the original one goes back
  // in first.
  if (FDC && FOldBitmap) SelectObject(FDC->Get(), FOldBitmap);
  FOldBitmap = nullptr;
  FHandle.Reset();
  FBits = nullptr;
}

// The order is fixed by the BITMAPINFO layout: header, then three masks for BI_BITFIELDS, then the
// palette. A 5-6-5 picture takes 40 + 3 * 4 = 52 bytes, an 8-bit one with 256 colours 40 + 256 * 4
// = 1064. It must run again whenever FInfo changes.
void TBitmap::BuildInfoBytes() {
  size_t masks = FInfo.BitFields ? 3 : 0;
  FInfoBytes.assign(sizeof(BITMAPINFOHEADER) + (masks + FInfo.Palette.size()) * 4, 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(FInfoBytes.data());
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = FInfo.Width;
  // A positive height means rows are stored bottom-up, which ScanLine and SetSize depend on.
  h->biHeight = FInfo.Height;
  h->biPlanes = 1;
  h->biBitCount = FInfo.BitCount;
  h->biCompression = FInfo.BitFields ? BI_BITFIELDS : BI_RGB;
  h->biXPelsPerMeter = FInfo.XPelsPerMeter;
  h->biYPelsPerMeter = FInfo.YPelsPerMeter;
  h->biClrUsed = static_cast<DWORD>(FInfo.Palette.size());
  auto* p = reinterpret_cast<uint32_t*>(FInfoBytes.data() + sizeof(BITMAPINFOHEADER));
  if (FInfo.BitFields) {
    *p++ = FInfo.RedMask;
    *p++ = FInfo.GreenMask;
    *p++ = FInfo.BlueMask;
  }
  for (uint32_t c : FInfo.Palette) *p++ = c;
}

namespace {

// The bytes of a picture's rows, computed in 64 bits: a size a 32-bit process cannot hold is refused
// before anything is created.
size_t PixelBytes(const bmp::TDib& dib) {
  const uint64_t bytes = uint64_t{dib.Stride()} * static_cast<uint64_t>(dib.Height);
  if (!FitsInMemory(bytes))
    throw EInvalidGraphic("A " + std::to_string(dib.Width) + " x " + std::to_string(dib.Height) +
                          " picture does not fit in memory");
  return static_cast<size_t>(bytes);
}

}  // namespace

void TBitmap::CreateFrom(const bmp::TDib& dib) {
  Release();
  FInfo = dib;
  FInfo.Bits.clear();
  FInfo.Bits.shrink_to_fit();
  BuildInfoBytes();
  if (FInfo.Empty()) return;
  const size_t bytes = PixelBytes(FInfo);
  void* bits = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!h || !bits) {
    throw EInvalidGraphic("Out of system resources: cannot create a " + std::to_string(FInfo.Width) + " x " +
                          std::to_string(FInfo.Height) + " picture");
  }
  FHandle.Reset(h);
  FBits = static_cast<uint8_t*>(bits);
  // Pixels are copied only when the description holds all of them; a missing or short buffer gives
  // a zeroed picture.
  if (dib.Bits.size() >= bytes)
    std::memcpy(FBits, dib.Bits.data(), bytes);
  else
    std::memset(FBits, 0, bytes);
  // The canvas's context survived Release, so the new bitmap is selected into it and existing
  // canvas references go on working.
  if (FDC) FOldBitmap = SelectObject(FDC->Get(), FHandle.Get());
}

bmp::TDib TBitmap::ToDib() const {
  bmp::TDib d = FInfo;
  if (!Empty() && FBits) {
    // GDI may still have drawing queued; without the flush the copy could miss the latest output.
    GdiFlush();
    d.Bits.assign(FBits, FBits + PixelBytes(FInfo));
  }
  return d;
}

void TBitmap::SetSize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w == Width() && h == Height()) return;
  // The old pixels are saved first, because CreateFrom frees them. The description copied from
  // them keeps the palette and masks in the new size.
  bmp::TDib old = ToDib();
  bmp::TDib d = old;
  d.Width = w;
  d.Height = h;
  d.Bits.clear();
  CreateFrom(d);
  if (Empty() || old.Empty()) return;
  // Keep the top-left part. Rows are stored bottom-up, so row y from the top is row (Height-1-y).
  size_t oldStride = old.Stride();
  // Counted in bits for formats below 8 bits. Keeping 13 pixels at 1 bit gives 13 bits: one full
  // byte, then 5 bits with mask 0xFF00 >> 5, whose low byte is 0xF8.
  size_t keptBits = static_cast<size_t>(std::min(w, old.Width)) * FInfo.BitCount;
  size_t fullBytes = keptBits / 8;
  // Pixels narrower than a byte: of the last byte keep only the kept pixels' bits (they are the high ones).
  uint8_t partialMask = static_cast<uint8_t>(0xFF00u >> (keptBits % 8));
  int rows = std::min(h, old.Height);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = old.Bits.data() + static_cast<size_t>(old.Height - 1 - y) * oldStride;
    uint8_t* dst = ScanLine(y);
    std::memcpy(dst, src, fullBytes);
    if (keptBits % 8) dst[fullBytes] = src[fullBytes] & partialMask;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
  if (f == FFormat) return;
  // Equal bit counts usually mean that just the label changes. pf16bit is excluded on either side
  // because its 5-6-5 masks differ from those of pf15bit, so its pixels need converting.
  if (BitCountOf(f) == FInfo.BitCount && f != TPixelFormat::pf16bit && FFormat != TPixelFormat::pf16bit) {
    FFormat = f;  // same layout (pfDevice and pf32bit, pf15bit and pf16bit alike)
    return;
  }
  TBitmap converted(Width(), Height(), f);
  if (!Empty()) converted.Canvas().Draw(0, 0, *this);
  // The result is brought in through CreateFrom, not by moving the converted picture, because a
  // move would destroy this picture's canvas and break references to it.
  bmp::TDib d = converted.ToDib();
  FFormat = f;
  CreateFrom(d);
}

TCanvas& TBitmap::Canvas() {
  if (!FCanvas) {
    HDC screen = GetDC(nullptr);
    FDC = std::make_unique<TMemoryDC>(screen);
    ReleaseDC(nullptr, screen);
    // The context's original bitmap is remembered so that Release can restore it. An empty picture
    // has nothing to select yet; CreateFrom does it once there are pixels.
    if (FHandle) FOldBitmap = SelectObject(FDC->Get(), FHandle.Get());
    FCanvas = std::make_unique<TCanvas>(FDC->Get());
  }
  return *FCanvas;
}

void TBitmap::LoadFromStream(const uint8_t* data, size_t size, size_t* extent) {
  bmp::TDib d;
  try {
    // Parsed into a local description, so data that ReadBmp rejects with EBmpError leaves the
    // current picture unchanged.
    d = bmp::ReadBmp(data, size, extent);
  } catch (const bmp::EBmpError& e) {
    throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + e.what());
  }
  FFormat = FormatOf(d);
  CreateFrom(d);
}

void TBitmap::LoadFromFile(const std::string& fileName) {
  std::ifstream f(Cp1251ToWide(fileName).c_str(), std::ios::binary);
  if (!f) throw EInvalidGraphic("Cannot open file \"" + fileName + "\"");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  LoadFromStream(bytes.data(), bytes.size());
}

std::vector<uint8_t> TBitmap::SaveToBytes() const {
  if (Empty()) throw EInvalidGraphic("An empty picture cannot be saved as a bitmap");
  return bmp::WriteBmp(ToDib());
}

void TBitmap::SaveToFile(const std::string& fileName) const {
  // Done before the file is opened, so trying to save an empty picture throws without truncating
  // an existing file.
  std::vector<uint8_t> bytes = SaveToBytes();
  std::ofstream f(Cp1251ToWide(fileName).c_str(), std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in its error state, so this one test covers both opening
  // and writing.
  if (!f) throw EInvalidGraphic("Cannot create file \"" + fileName + "\"");
}

uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= Height() || !FBits) throw EInvalidGraphic("Scan line index out of range");
  GdiFlush();
  // Rows lie bottom-up: in a picture 10 rows high, y = 0 is stored row 9. The flush above finishes
  // queued drawing before the caller touches the memory.
  return FBits + static_cast<size_t>(Height() - 1 - y) * Stride();
}

const uint8_t* TBitmap::ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || x >= Width()) throw EInvalidGraphic("Pixel index out of range");
  // Builds a one-row picture with the same masks and palette, so PixelRGB decodes any format
  // without copying all the pixels. ScanLine checks y.
  bmp::TDib view = FInfo;
  view.Width = Width();
  view.Height = 1;
  const uint8_t* row = ScanLine(y);
  view.Bits.assign(row, row + Stride());
  uint32_t rgb = bmp::PixelRGB(view, x, 0);
  // Swaps red and blue to get from 0x00RRGGBB to TColor's order: 0x112233 becomes 0x332211.
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}
