// Text measuring by arithmetic. The log's text is Windows-1251, so a font has at most 256 glyphs: their
// advance widths, read once per font and resolution, give every extent and fit count the layout needs
// without a call into GDI. A font whose extents do not follow from its widths (kerning, or an overhang
// rule the table cannot express) keeps being measured by the measurer underneath.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "logview/DLines.h"
#include "logview/VLStyle.h"

// One font at one resolution: what the measurer underneath reported, and whether it can stand in for it.
struct TVLFontWidths {
  TFontInfo Font;  // face, size, style and charset are what count
  int PPIX = 0, PPIY = 0;
  bool Exact = false;  // extents and fit counts follow from the table
  TTextMetrics Metrics;
  int Advance[256] = {};
  int Overhang = 0;      // added once to the width of a text that is not empty
  int FitOverhang = 0;   // what the fit count adds to the advances of the characters that fit
  int Height = 0;        // extent height of a text that is not empty
  TSize Empty;           // extent of an empty text

  int64_t Sum(std::string_view text) const {
    int64_t s = 0;
    for (unsigned char c : text) s += Advance[c];
    return s;
  }
  TSize Extent(std::string_view text) const;
  int FitCount(std::string_view text, int maxWidth) const;
};

// The tables of one view (or of one printer's resolution): one per font and resolution, filled on first
// use and kept, since a font's widths at a resolution never change.
class TVLWidthsCache {
public:
  TVLWidthsCache() = default;
  TVLWidthsCache(const TVLWidthsCache&) = delete;
  TVLWidthsCache& operator=(const TVLWidthsCache&) = delete;

  const TVLFontWidths* Find(const TFontInfo& f, int ppiX, int ppiY) const;
  // Reads the table of the font the measurer has selected (f, at its resolution) and checks it against
  // the measurer's own extents and fit counts.
  const TVLFontWidths& Add(const TFontInfo& f, ITextMeasurer& m, int ppiX, int ppiY);
  size_t Count() const { return FEntries.size(); }
  size_t InexactCount() const;  // fonts measured through the measurer underneath

private:
  std::vector<std::unique_ptr<TVLFontWidths>> FEntries;
};

// Measures from the cache where the font's table is exact and through the measurer underneath where it
// is not; the measurer is given the font only when it is asked something.
class TVLCachedMeasurer : public ITextMeasurer {
public:
  TVLCachedMeasurer(ITextMeasurer& inner, TVLWidthsCache& cache);
  TVLCachedMeasurer(const TVLCachedMeasurer&) = delete;
  TVLCachedMeasurer& operator=(const TVLCachedMeasurer&) = delete;

  void SetFont(const TFontInfo& f) override;
  TTextMetrics Metrics() override;
  TSize Extent(std::string_view text) override;
  int FitCount(std::string_view text, int maxWidth) override;
  int PixelsPerInchX() override { return FPPIX; }
  int PixelsPerInchY() override { return FPPIY; }
  // Whether the current font is measured from its table.
  bool CurrentFontCached() const { return FCurrent && FCurrent->Exact; }

private:
  ITextMeasurer& Inner();  // with the current font selected

  ITextMeasurer& FInner;
  TVLWidthsCache& FCache;
  int FPPIX, FPPIY;
  const TVLFontWidths* FCurrent = nullptr;
  bool FInnerHasFont = false;
};
