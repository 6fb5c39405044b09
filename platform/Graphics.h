// Canvas, fonts, brushes, pens and bitmaps over GDI.
//
// Every GDI handle has one move-only owner; whatever a canvas selects into a device context is put back
// when the canvas lets the context go. Fonts, brushes and pens are descriptions: the canvas builds (and
// owns) the GDI objects for the descriptions it draws with.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bmp.h"
#include "platform/Types.h"

class EInvalidGraphic : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Plain RGB value of a colour: system colours are looked up, clNone and clDefault lose their flag bits.
TColor ColorToRGB(TColor color);

// Move-only owner of a handle that Free releases.
template <class H, class Free>
class TOwnedHandle {
public:
  TOwnedHandle() = default;
  explicit TOwnedHandle(H h) : FHandle(h) {}
  TOwnedHandle(const TOwnedHandle&) = delete;
  TOwnedHandle& operator=(const TOwnedHandle&) = delete;
  TOwnedHandle(TOwnedHandle&& o) noexcept : FHandle(o.Release()) {}
  TOwnedHandle& operator=(TOwnedHandle&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  ~TOwnedHandle() { Reset(); }
  H Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }
  H Release() {
    H h = FHandle;
    FHandle = nullptr;
    return h;
  }
  void Reset(H h = nullptr) {
    if (FHandle) Free{}(FHandle);
    FHandle = h;
  }

private:
  H FHandle = nullptr;
};

struct TDeleteGdiObject {
  void operator()(HGDIOBJ h) const { DeleteObject(h); }
};
struct TDeleteDC {
  void operator()(HDC dc) const { DeleteDC(dc); }
};

// Move-only owner of a GDI object (font, brush, pen, bitmap, region).
template <class H>
using TGdiHandle = TOwnedHandle<H, TDeleteGdiObject>;
// Move-only owner of a device context made with CreateDC/CreateIC/CreateCompatibleDC.
using TDeviceContext = TOwnedHandle<HDC, TDeleteDC>;

// Move-only owner of a memory device context.
class TMemoryDC {
public:
  TMemoryDC() = default;
  explicit TMemoryDC(HDC compatibleWith);
  TMemoryDC(const TMemoryDC&) = delete;
  TMemoryDC& operator=(const TMemoryDC&) = delete;
  TMemoryDC(TMemoryDC&& o) noexcept : FDC(o.FDC) { o.FDC = nullptr; }
  TMemoryDC& operator=(TMemoryDC&& o) noexcept;
  ~TMemoryDC();
  HDC Get() const { return FDC; }

private:
  HDC FDC = nullptr;
};

// A window's device context (GetDC), released when the owner goes.
class TWindowDC {
public:
  explicit TWindowDC(HWND window) : FWindow(window), FDC(GetDC(window)) {}
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  ~TWindowDC() {
    if (FDC) ReleaseDC(FWindow, FDC);
  }
  HDC Get() const { return FDC; }

private:
  HWND FWindow;
  HDC FDC;
};

// Selects an object into a DC for the lifetime of the guard and restores the previous one.
class TSelectGuard {
public:
  TSelectGuard(HDC dc, HGDIOBJ obj) : FDC(dc), FOld(SelectObject(dc, obj)) {}
  TSelectGuard(const TSelectGuard&) = delete;
  TSelectGuard& operator=(const TSelectGuard&) = delete;
  ~TSelectGuard() {
    if (FOld) SelectObject(FDC, FOld);
  }

private:
  HDC FDC;
  HGDIOBJ FOld;
};

// A solid brush for one colour, kept until a different colour is asked for (WM_CTLCOLOR* answers).
class TSolidBrush {
public:
  HBRUSH Get(TColor color);

private:
  TGdiHandle<HBRUSH> FBrush;
  TColor FColor = clNone;
};

using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

constexpr uint8_t DEFAULT_FONT_CHARSET = 1;
constexpr uint8_t RUSSIAN_FONT_CHARSET = 204;

// Shared by the descriptions below: every change takes a new stamp, so a canvas knows when the GDI object
// it built is out of date without comparing fields.
class TGraphicsObject {
public:
  uint64_t Stamp() const { return FStamp; }
  std::function<void()> OnChange;

protected:
  TGraphicsObject() { Changed(); }
  TGraphicsObject(const TGraphicsObject& o) : FStamp(o.FStamp) {}
  TGraphicsObject& operator=(const TGraphicsObject& o) {
    FStamp = o.FStamp;
    return *this;
  }
  void Changed();

private:
  uint64_t FStamp = 0;
};

// The screen's resolution. A program that does not declare itself aware of resolution changes sees
// the system's for its whole life, so it is asked for once (each question costs a trip to the system).
int ScreenPixelsPerInchX();
int ScreenPixelsPerInchY();

class TFont : public TGraphicsObject {
public:
  TFont() = default;
  TFont(const TFont& o) = default;
  TFont& operator=(const TFont& o);
  void Assign(const TFont& o) { *this = o; }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& v);
  int Size() const { return FSize; }  // points
  void SetSize(int v);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles v);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  uint8_t Charset() const { return FCharset; }
  void SetCharset(uint8_t v);

  // A new GDI font for this description, at a device's resolution (0: the screen's).
  TGdiHandle<HFONT> CreateHandle(int pixelsPerInchY = 0) const;
  bool SameLook(const TFont& o) const;
  // Same face, size, style and charset: the same GDI font whatever the colour.
  bool SameFace(const TFont& o) const;

private:
  std::string FName = "MS Sans Serif";
  int FSize = 8;
  TFontStyles FStyle = 0;
  TColor FColor = clWindowText;
  uint8_t FCharset = DEFAULT_FONT_CHARSET;
};

enum class TBrushStyle { bsSolid, bsClear };

class TBrush : public TGraphicsObject {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle v);

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = TBrushStyle::bsSolid;
};

class TPen : public TGraphicsObject {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  int Width() const { return FWidth; }
  void SetWidth(int v);

private:
  TColor FColor = clBlack;
  int FWidth = 1;
};

// GDI fonts by description and resolution, kept until the cache goes: views that switch between a few
// text styles many times per paint build each font once.
class TFontCache {
public:
  HFONT Get(const TFont& font, int pixelsPerInchY);

private:
  struct TEntry {
    TFont Look;
    int Ppi;
    TGdiHandle<HFONT> Handle;
  };
  std::vector<TEntry> FEntries;
};

class TBitmap;

// Drawing surface over a device context it does not own. The font, brush and pen it selects are its own
// and are deselected (the context's originals restored) by SetHandle(nullptr) and the destructor.
class TCanvas {
public:
  TCanvas() = default;
  explicit TCanvas(HDC dc) { SetHandle(dc); }
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  ~TCanvas();

  HDC Handle() const { return FDC; }
  void SetHandle(HDC dc);

  TFont& Font() { return FFont; }
  // Draws with a font the caller keeps alive (from a TFontCache) until Font() gets another face, size,
  // style or charset; Font()'s colour still applies.
  void SetFontHandle(HFONT font);
  TBrush& Brush() { return FBrush; }
  TPen& Pen() { return FPen; }

  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void Rectangle(const TRect& r);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void TextOut(int x, int y, std::string_view text);
  void TextRect(const TRect& r, int x, int y, std::string_view text);
  // Text broken at word boundaries into lines within r, from its top-left corner (clipped to r).
  void TextWrapped(const TRect& r, std::string_view text);
  TSize TextExtent(std::string_view text);
  int TextWidth(std::string_view text) { return TextExtent(text).cx; }
  int TextHeight(std::string_view text) { return TextExtent(text).cy; }

  // Opaque copy of a whole bitmap at (x, y).
  void Draw(int x, int y, const TBitmap& bmp);
  // Copy of a whole bitmap into r; a rectangle whose right is left of its left (or bottom above its
  // top) mirrors the picture along that axis onto exactly the pixels of the normal rectangle.
  void StretchDraw(const TRect& r, const TBitmap& bmp);
  // Copy of a part of another canvas, with the same mirroring rule for both rectangles.
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

  TColor Pixel(int x, int y);
  void SetPixel(int x, int y, TColor c);

private:
  void RequireFont();
  void RequireBrush();
  void RequirePen();
  void Deselect();

  HDC FDC = nullptr;
  TFont FFont;
  TBrush FBrush;
  TPen FPen;
  // GDI objects built for the current descriptions, and the stamps they were built for.
  TGdiHandle<HFONT> FFontHandle;
  TGdiHandle<HBRUSH> FBrushHandle;
  TGdiHandle<HPEN> FPenHandle;
  uint64_t FBrushStamp = 0, FPenStamp = 0;
  TFont FFontBuiltFor;  // the face the selected font was made for
  bool FFontValid = false;
  // The context's own objects, put back when the canvas lets go.
  HGDIOBJ FOldFont = nullptr, FOldBrush = nullptr, FOldPen = nullptr;
};

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// A device-independent picture: a DIB section in the exact pixel format it was loaded or set up in, so
// that what is loaded from a BMP stream saves back byte for byte. Copies are deep (by value).
// pfDevice pictures are kept as 32-bit DIBs.
class TBitmap {
public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pfDevice);
  TBitmap(const TBitmap& o);
  TBitmap& operator=(const TBitmap& o);
  TBitmap(TBitmap&& o) noexcept;
  TBitmap& operator=(TBitmap&& o) noexcept;
  ~TBitmap();

  void Assign(const TBitmap& o) { *this = o; }

  int Width() const { return FInfo.Width; }
  int Height() const { return FInfo.Height; }
  bool Empty() const { return FInfo.Width <= 0 || FInfo.Height <= 0; }
  void SetWidth(int w) { SetSize(w, Height()); }
  void SetHeight(int h) { SetSize(Width(), h); }
  // Keeps the picture's top-left part; new area is black.
  void SetSize(int w, int h);

  TPixelFormat PixelFormat() const { return FFormat; }
  // Converts the pixels to another format (GDI maps colours; palette formats get a standard palette).
  void SetPixelFormat(TPixelFormat f);

  // Canvas drawing into the picture (created on first use).
  TCanvas& Canvas();

  // Loads one BMP stream from memory; extent receives the bytes it occupies. Throws EInvalidGraphic.
  void LoadFromStream(const uint8_t* data, size_t size, size_t* extent = nullptr);
  void LoadFromFile(const std::string& fileName);
  std::vector<uint8_t> SaveToBytes() const;
  void SaveToFile(const std::string& fileName) const;

  // Pixel row y counted from the top; valid until the picture is resized or reformatted.
  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;
  size_t Stride() const { return FInfo.Stride(); }
  int BitCount() const { return FInfo.BitCount; }

  HBITMAP Handle() const { return FHandle.Get(); }
  // The context the picture is selected into while it has a canvas (a bitmap can be selected into one
  // context only, so drawing from it must use this one), or nullptr.
  HDC CanvasHandle() const { return FCanvas && FHandle ? FDC->Get() : nullptr; }
  // The BITMAPINFO (header, masks, palette) describing the pixel rows.
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(FInfoBytes.data()); }
  // Reads a pixel as 0x00BBGGRR (for tests and colour pickers).
  TColor Pixel(int x, int y) const;

  // Current contents as a BMP description (pixels included).
  bmp::TDib ToDib() const;

private:
  void CreateFrom(const bmp::TDib& dib);  // new DIB section from a description and its pixels
  void Release();
  void BuildInfoBytes();

  TPixelFormat FFormat = TPixelFormat::pfDevice;
  bmp::TDib FInfo;  // format and size; its Bits stay empty (the pixels live in the DIB section)
  std::vector<uint8_t> FInfoBytes;
  TGdiHandle<HBITMAP> FHandle;
  uint8_t* FBits = nullptr;
  std::unique_ptr<TMemoryDC> FDC;
  std::unique_ptr<TCanvas> FCanvas;
  HGDIOBJ FOldBitmap = nullptr;
};

// Number of GDI objects the process holds now (to check for leaks).
unsigned GdiObjectCount();
