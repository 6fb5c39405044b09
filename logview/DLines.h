// Layout of the log view's document into draw lines: positioned pieces of items, row by row, plus the
// rectangles of jumps. Runs against a small text-metrics interface, so it needs no window and can be
// driven by a deterministic measurer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "logview/Segmented.h"
#include "logview/VLItems.h"
#include "logview/VLStyle.h"
#include "platform/Types.h"

class TCanvas;
class TFontCache;

// One piece of one item, as the layout and its readers see it. The layout keeps them packed
// (TVLDrawLines).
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

// The draw lines of a layout. A log holds hundreds of thousands, so each is kept in 16 bytes: every
// field in 16 bits, the top and the item number as distances from those of the first line of its group
// of 256. That is what nearly every piece needs; a piece that does not fit (a row wider than 65,535
// pixels, an offset past 65,535, a piece longer than 32,767 characters, rows far taller than usual) is
// kept whole in a side table. They are read and written as values: lines[i] gives a TVLDrawLineInfo,
// Set(i, d) changes one.
class TVLDrawLines {
  struct TPacked {
    int16_t SpaceBefore;
    uint16_t Height;
    uint16_t Left;
    uint16_t Width;  // kWide: the whole line is in FWide
    uint16_t Top;    // + the group's top - kTopBias
    uint16_t ItemNo;  // + the group's item number
    uint16_t Offs;
    uint16_t LengthAndRow;  // length << 1 | FromNewLine
  };
  static_assert(sizeof(TPacked) == 16, "a draw line is kept in 16 bytes");
  static constexpr uint16_t kWide = 0xFFFF;
  static constexpr unsigned kGroupShift = 8;
  // Pieces of a row may start above the group's first line, when a taller piece moved the row down.
  static constexpr int64_t kTopBias = 0x8000;
  struct TGroup {
    int32_t Top;
    int32_t ItemNo;
  };

public:
  size_t size() const { return FLines.size(); }
  bool empty() const { return FLines.empty(); }
  TVLDrawLineInfo operator[](size_t i) const { return Unpack(i, FLines[i]); }
  TVLDrawLineInfo at(size_t i) const {
    if (i >= size())
      throw std::out_of_range("Draw line " + std::to_string(i) + " out of bounds (count " + std::to_string(size()) + ")");
    return (*this)[i];
  }
  TVLDrawLineInfo back() const { return (*this)[size() - 1]; }
  void push_back(const TVLDrawLineInfo& d) {
    const size_t i = size();
    if ((i >> kGroupShift) == FGroups.size()) FGroups.push_back(TGroup{d.Top, d.ItemNo});
    FLines.push_back(TPacked{});
    Set(i, d);
  }
  void Set(size_t i, const TVLDrawLineInfo& d) {
    TPacked& p = FLines[i];
    const TGroup& g = FGroups[i >> kGroupShift];
    const int64_t top = int64_t(d.Top) - g.Top + kTopBias, item = int64_t(d.ItemNo) - g.ItemNo;
    const bool narrow = d.Left >= 0 && d.Left <= UINT16_MAX && d.Width >= 0 && d.Width < kWide && d.Offs >= 0 &&
                        d.Offs <= UINT16_MAX && d.Length <= (UINT16_MAX >> 1) && top >= 0 && top <= UINT16_MAX &&
                        item >= 0 && item <= UINT16_MAX;
    const bool wasWide = p.Width == kWide;
    p.SpaceBefore = d.SpaceBefore;
    p.Height = d.Height;
    if (narrow) {
      p.Left = static_cast<uint16_t>(d.Left);
      p.Width = static_cast<uint16_t>(d.Width);
      p.Top = static_cast<uint16_t>(top);
      p.ItemNo = static_cast<uint16_t>(item);
      p.Offs = static_cast<uint16_t>(d.Offs);
      p.LengthAndRow = static_cast<uint16_t>(d.Length << 1 | d.FromNewLine);
      if (wasWide) FWide.erase(FindWide(i));
      return;
    }
    p.Left = p.Top = p.ItemNo = p.Offs = p.LengthAndRow = 0;
    p.Width = kWide;
    if (wasWide) {
      FindWide(i)->second = d;
    } else {
      // Lines are written in order, so this one goes at the end, or before the few that follow it.
      FWide.insert(FindWide(i), {i, d});
    }
  }
  // Keeps the first n lines.
  void truncate(size_t n) {
    if (n >= size()) return;
    FLines.truncate(n);
    FGroups.truncate((n + (size_t(1) << kGroupShift) - 1) >> kGroupShift);
    while (!FWide.empty() && FWide.back().first >= n) FWide.pop_back();
  }
  void clear() {
    FLines.clear();
    FGroups.clear();
    FWide.clear();
    FWide.shrink_to_fit();
  }
  // The lines kept whole in the side table (for tests of the packing).
  size_t WideCount() const { return FWide.size(); }

  // Reading in order, and binary searches.
  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = TVLDrawLineInfo;
    using difference_type = std::ptrdiff_t;
    using reference = TVLDrawLineInfo;
    struct pointer {
      TVLDrawLineInfo Line;
      const TVLDrawLineInfo* operator->() const { return &Line; }
    };

    const_iterator() = default;
    const_iterator(const TVLDrawLines* owner, size_t i) : FOwner(owner), FIndex(i) {}
    TVLDrawLineInfo operator*() const { return (*FOwner)[FIndex]; }
    pointer operator->() const { return pointer{(*FOwner)[FIndex]}; }
    TVLDrawLineInfo operator[](difference_type n) const { return (*FOwner)[FIndex + static_cast<size_t>(n)]; }
    const_iterator& operator++() { ++FIndex; return *this; }
    const_iterator operator++(int) { const_iterator t = *this; ++FIndex; return t; }
    const_iterator& operator--() { --FIndex; return *this; }
    const_iterator operator--(int) { const_iterator t = *this; --FIndex; return t; }
    const_iterator& operator+=(difference_type n) { FIndex += static_cast<size_t>(n); return *this; }
    const_iterator& operator-=(difference_type n) { FIndex -= static_cast<size_t>(n); return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.FIndex) - static_cast<difference_type>(b.FIndex);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.FIndex == b.FIndex; }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.FIndex != b.FIndex; }
    friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.FIndex < b.FIndex; }

  private:
    const TVLDrawLines* FOwner = nullptr;
    size_t FIndex = 0;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

private:
  TVLDrawLineInfo Unpack(size_t i, const TPacked& p) const {
    if (p.Width == kWide) return FindWide(i)->second;
    const TGroup& g = FGroups[i >> kGroupShift];
    TVLDrawLineInfo d;
    d.SpaceBefore = p.SpaceBefore;
    d.Height = p.Height;
    d.Left = p.Left;
    d.Top = static_cast<int32_t>(g.Top + int64_t(p.Top) - kTopBias);
    d.Width = p.Width;
    d.ItemNo = static_cast<int32_t>(g.ItemNo + int64_t(p.ItemNo));
    d.Offs = p.Offs;
    d.Length = static_cast<uint32_t>(p.LengthAndRow >> 1);
    d.FromNewLine = p.LengthAndRow & 1;
    return d;
  }
  using TWideTable = std::vector<std::pair<size_t, TVLDrawLineInfo>>;
  // The side table's entry of line i, or where it would go.
  template <class Table>
  static auto FindWideIn(Table& table, size_t i) {
    return std::lower_bound(table.begin(), table.end(), i,
                            [](const std::pair<size_t, TVLDrawLineInfo>& w, size_t n) { return w.first < n; });
  }
  TWideTable::iterator FindWide(size_t i) { return FindWideIn(FWide, i); }
  TWideTable::const_iterator FindWide(size_t i) const { return FindWideIn(FWide, i); }

  TSegmentedVector<TPacked> FLines;
  TSegmentedVector<TGroup, 10> FGroups;                   // one per 256 lines
  TWideTable FWide;  // by line number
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
  TVLDrawLines DrawLines;  // reading order; Top never decreases from row to row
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
