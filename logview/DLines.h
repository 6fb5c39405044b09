// Layout of the log view's document into draw lines: positioned pieces of items, row by row, plus the
// rectangles of jumps. Runs against a small text-metrics interface, so it needs no window and can be
// driven by a deterministic measurer.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "logview/Segmented.h"
#include "logview/VLItems.h"
#include "logview/VLStyle.h"
#include "platform/Types.h"

class TCanvas;
class TFontCache;

// One piece of one item. A log holds hundreds of thousands of these: 28 bytes, no heap.
struct TVLDrawLineInfo {
  int16_t SpaceBefore = 0;  // justification gap; the text is drawn at Left + SpaceBefore
  uint16_t Height = 0;      // set through SetHeight, which saturates
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;  // text: measured width + SpaceBefore
  int32_t ItemNo = 0;
  int32_t Offs = 0;          // 1-based first character in the item text; 0 for rules and pictures
  uint32_t Length : 31;      // characters; 0 for rules and pictures
  uint32_t FromNewLine : 1;  // first piece of its row

  TVLDrawLineInfo() : Length(0), FromNewLine(0) {}
  void SetHeight(int h) { Height = static_cast<uint16_t>(h < 0 ? 0 : h > UINT16_MAX ? UINT16_MAX : h); }
  // Field by field: two layouts of one document agree when all their draw lines do.
  bool operator==(const TVLDrawLineInfo& o) const {
    return SpaceBefore == o.SpaceBefore && Height == o.Height && Left == o.Left && Top == o.Top &&
           Width == o.Width && ItemNo == o.ItemNo && Offs == o.Offs && Length == o.Length &&
           FromNewLine == o.FromNewLine;
  }
  bool operator!=(const TVLDrawLineInfo& o) const { return !(*this == o); }
};

// A jump's piece: its rectangle is that of the draw line.
struct TVLJumpInfo {
  int32_t Id = 0;
  int32_t DrawLineNo = 0;
  int16_t Cursor = 0;
  bool operator==(const TVLJumpInfo& o) const {
    return Id == o.Id && DrawLineNo == o.DrawLineNo && Cursor == o.Cursor;
  }
  bool operator!=(const TVLJumpInfo& o) const { return !(*this == o); }
};

struct TTextMetrics {
  int Height = 0;
  int Ascent = 0;
  int Descent = 0;
  int ExternalLeading = 0;
};

class ITextMeasurer {
public:
  virtual ~ITextMeasurer() = default;
  virtual void SetFont(const TFontInfo& f) = 0;  // face, size, style, charset
  virtual TTextMetrics Metrics() = 0;            // of the current font
  virtual TSize Extent(std::string_view text) = 0;
  virtual int FitCount(std::string_view text, int maxWidth) = 0;  // leading characters that fit
  virtual int PixelsPerInchX() = 0;
  virtual int PixelsPerInchY() = 0;
  // Advance widths of the 256 characters of code page 1251 in the current font, by byte; false when
  // this measurer cannot tell them.
  virtual bool CodePageWidths(int (&)[256]) { return false; }
};

// Measures with GDI on a canvas's device context. Fonts are built for the context's own resolution (so a
// printer gets printer-sized fonts). The measurer selects its fonts into the context and puts the
// context's font back when destroyed: keep it for one layout run, and do not draw on the canvas meanwhile.
class TGdiMeasurer : public ITextMeasurer {
public:
  // With a cache, fonts come from it (and stay there); without one, each font is made and freed here.
  explicit TGdiMeasurer(TCanvas& canvas, TFontCache* cache = nullptr);
  ~TGdiMeasurer() override;
  TGdiMeasurer(const TGdiMeasurer&) = delete;
  TGdiMeasurer& operator=(const TGdiMeasurer&) = delete;

  void SetFont(const TFontInfo& f) override;
  TTextMetrics Metrics() override;
  TSize Extent(std::string_view text) override;
  int FitCount(std::string_view text, int maxWidth) override;
  int PixelsPerInchX() override;
  int PixelsPerInchY() override;
  bool CodePageWidths(int (&widths)[256]) override;

private:
  struct TState;
  std::unique_ptr<TState> F;
};

// Rounded a * b / c with halves away from zero, as GDI's MulDiv; c <= 0 leaves a unchanged; the
// result is clamped to the int range.
int VLMulDiv(int a, int b, int c);

struct TLayoutParams {
  int ClientWidth = 0;  // client width of the window, canvas pixels
  int LeftMargin = 5;   // the rest in screen pixels
  int RightMargin = 5;
  int MinTextWidth = 0;
  int MaxTextWidth = 0;  // 0: no limit
  bool ClientTextWidth = false;
  // Screen and target resolution; lengths in screen pixels are scaled by target / screen.
  int ScreenPPIX = 96;
  int ScreenPPIY = 96;
  int TargetPPIX = 96;
  int TargetPPIY = 96;

  int ScaleX(int v) const { return VLMulDiv(v, TargetPPIX, ScreenPPIX); }
  int ScaleY(int v) const { return VLMulDiv(v, TargetPPIY, ScreenPPIY); }
};

// Layout state of one view and the engine that fills it. The control owns one, calls Layout from its
// DoLayout and reads the members directly for painting, hit testing and scrolling.
class TVLFormatter {
public:
  TSegmentedVector<TVLDrawLineInfo> DrawLines;  // reading order; Top never decreases from row to row
  TSegmentedVector<TVLJumpInfo> Jumps;          // in draw-line order, so ids never decrease
  int TextWidth = 0;
  int UnlimitedWidth = 0;  // W: text width before MaxTextWidth; the scroll bars use W + margins
  int DocumentHeight = 0;
  int LastItemFormatted = -1;
  int NextJumpId = 0;
  int ScrollStep = 10;  // only grows, so the vertical range stays near 30000 steps

  bool MakeJumps = true;
  bool DropBreakSpace = true;
  bool AddExternalLeading = true;
  bool LayoutPictures = true;
  bool LayoutControls = true;
  bool LayoutImages = true;

  // Full layout, or (onlyAppended) the items after LastItemFormatted below the existing rows, which stay
  // untouched. Does nothing while ScrollStep is 0. An item whose style or paragraph number is outside
  // the sheet throws std::out_of_range; the layout then holds the items before it.
  void Layout(TVLItems& items, const TVLStyle& style, ITextMeasurer& measurer, const TLayoutParams& params,
              bool onlyAppended);
  // Whether params would give another TextWidth (a resize that keeps it needs no layout).
  bool TextWidthChanged(const TLayoutParams& params) const;
  // Drops draw lines and jumps; the next jump id restarts at 0. Items are not touched.
  void Clear();
  // A draw line at or a little above the row at y (so pieces of earlier rows reaching past y are
  // included); 0 when there are no draw lines.
  int FindRow(int y) const;
  // Item of the jump with this id, or -1.
  int ItemOfJump(int jumpId) const;
  // First draw line of an item, or -1 when it has none.
  int FirstDrawLineOf(int itemNo) const;

private:
  struct TRun;
  int ComputeTextWidth(const TLayoutParams& params, int* unlimited) const;
};
