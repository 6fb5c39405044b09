/*
 * Answers text measurements by adding up a table of 256 advance widths instead of asking the
 * measurer underneath. SetFont looks the font up in the cache; on a miss it selects the font in
 * the inner measurer, and Add reads the table and checks it. A table that fails the check stays
 * cached with Exact false, and extents and fit counts then go through Inner(), which selects the
 * font first if that is still due.
 */
#include "logview/VLWidths.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Colours are left out of the comparison, so styles that differ just in colour share one table.
bool SameLook(const TFontInfo& a, const TFontInfo& b) {
  return a.Size == b.Size && a.Style == b.Style && a.Charset == b.Charset && a.FontName == b.FontName;
}

// Texts the table is checked on: every character of the code page, then pairs that kerning tables
// usually tighten, in Latin and Cyrillic, and a lone character.
std::vector<std::string> ProbeTexts() {
  // The full character set must stay first in the result, because Verify derives the overhang and
  // height from probes.front().
  std::string all(256, '\0');
  for (int c = 0; c < 256; ++c) all[static_cast<size_t>(c)] = static_cast<char>(c);
  return {all, "AVAWATAYLTLYFAPATaTeToVaVoWaYoTyAv. T, Y. r, y. f\"", "\xC3\xE0\xC3\xEE\xD2\xE0\xD2\xEE\xD3\xE0"
          "\xD3\xEE\xC3\xC0\xD2\xC0\xD3\xC0\xC0\xD2\xC0\xD3 \xC3. \xD2, \xE3\xE0",
          "W", " "};
}

}  // namespace

// The overhang counts once per text: advances 5 and 6 with overhang 1 give 12.
TSize TVLFontWidths::Extent(std::string_view text) const {
  if (text.empty()) return Empty;
  return TSize{ClampInt(Sum(text) + Overhang), Height};
}

// Counts leading characters while their running sum stays within the room. Advances 5, 6, 7 with
// maxWidth 12 and FitOverhang 1 leave room 11: the sums 5 and 11 fit, 18 does not, so the result
// is 2.
int TVLFontWidths::FitCount(std::string_view text, int maxWidth) const {
  const int64_t room = int64_t(std::max(maxWidth, 0)) - FitOverhang;
  int64_t x = 0;
  size_t n = 0;
  for (; n < text.size(); ++n) {
    x += Advance[static_cast<unsigned char>(text[n])];
    if (x > room) break;
  }
  return ClampInt(static_cast<int64_t>(n));
}

// ---------------------------------------------------------------------------------------------------------
// TVLWidthsCache

const TVLFontWidths* TVLWidthsCache::Find(const TFontInfo& f, int ppiX, int ppiY) const {
  for (const auto& e : FEntries)
    if (e->PPIX == ppiX && e->PPIY == ppiY && SameLook(e->Font, f)) return e.get();
  return nullptr;
}

size_t TVLWidthsCache::InexactCount() const {
  return static_cast<size_t>(std::count_if(FEntries.begin(), FEntries.end(), [](const auto& e) { return !e->Exact; }));
}

namespace {

// Whether the arithmetic fit count with this overhang gives the measurer's at widths around every
// boundary that matters for the text.
bool FitsAgree(const TVLFontWidths& w, ITextMeasurer& m, std::string_view text, int fitOverhang) {
  TVLFontWidths t = w;
  t.FitOverhang = fitOverhang;
  const int total = ClampInt(w.Sum(text));
  int64_t x = 0;
  std::vector<int> widths{-1, 0, total, total + 1, total + w.Overhang, total / 3, total / 2};
  for (size_t i = 0; i < text.size() && i < 24; ++i) {
    x += w.Advance[static_cast<unsigned char>(text[i])];
    widths.push_back(ClampInt(x - 1));
    widths.push_back(ClampInt(x));
    widths.push_back(ClampInt(x + w.Overhang));
  }
  for (int width : widths)
    if (t.FitCount(text, width) != m.FitCount(text, width)) return false;
  return true;
}

// Takes the overhang as measured width minus advance sum, 2 for 1537 against 1535, and rejects the
// table if another text needs a different one. Overhang must be set before FitsAgree, which probes
// widths around it.
bool Verify(TVLFontWidths& w, ITextMeasurer& m) {
  const std::vector<std::string> probes = ProbeTexts();
  w.Empty = m.Extent("");
  const TSize first = m.Extent(probes.front());
  w.Overhang = ClampInt(int64_t(first.cx) - w.Sum(probes.front()));
  w.Height = first.cy;
  for (const std::string& p : probes) {
    const TSize e = m.Extent(p);
    if (e.cx != w.Sum(p) + w.Overhang || e.cy != w.Height) return false;
  }
  // Single characters are tested too, since an overhang may depend on which character ends the
  // text.
  for (unsigned c = 0; c < 256; ++c) {
    const std::string one(1, static_cast<char>(c));
    const TSize e = m.Extent(one);
    if (e.cx != w.Advance[c] + w.Overhang || e.cy != w.Height) return false;
  }
  // Fit counts follow the advances alone, or the advances plus the overhang.
  for (int fitOverhang : {0, w.Overhang}) {
    bool all = true;
    for (const std::string& p : probes) all = all && FitsAgree(w, m, p, fitOverhang);
    if (all) {
      w.FitOverhang = fitOverhang;
      return true;
    }
  }
  return false;
}

}  // namespace

const TVLFontWidths& TVLWidthsCache::Add(const TFontInfo& f, ITextMeasurer& m, int ppiX, int ppiY) {
  auto w = std::make_unique<TVLFontWidths>();
  w->Font = f;
  w->PPIX = ppiX;
  w->PPIY = ppiY;
  w->Metrics = m.Metrics();
  w->Exact = m.CodePageWidths(w->Advance) && Verify(*w, m);
  // Entries are held by pointer, so references handed out earlier stay valid when the vector
  // grows.
  FEntries.push_back(std::move(w));
  return *FEntries.back();
}

// ---------------------------------------------------------------------------------------------------------
// TVLCachedMeasurer

TVLCachedMeasurer::TVLCachedMeasurer(ITextMeasurer& inner, TVLWidthsCache& cache)
    : FInner(inner), FCache(cache), FPPIX(inner.PixelsPerInchX()), FPPIY(inner.PixelsPerInchY()) {}

void TVLCachedMeasurer::SetFont(const TFontInfo& f) {
  if (FCurrent && SameLook(FCurrent->Font, f)) return;
  FCurrent = FCache.Find(f, FPPIX, FPPIY);
  // The inner measurer may still hold the previous font; clearing the flag makes Inner() select
  // the new one when it is needed.
  FInnerHasFont = false;
  if (!FCurrent) {
    FInner.SetFont(f);
    FInnerHasFont = true;
    FCurrent = &FCache.Add(f, FInner, FPPIX, FPPIY);
  }
}

ITextMeasurer& TVLCachedMeasurer::Inner() {
  if (!FInnerHasFont && FCurrent) {
    FInner.SetFont(FCurrent->Font);
    FInnerHasFont = true;
  }
  return FInner;
}

// Add read the metrics straight from the measurer, so they hold even for an inexact table.
TTextMetrics TVLCachedMeasurer::Metrics() { return FCurrent ? FCurrent->Metrics : Inner().Metrics(); }

TSize TVLCachedMeasurer::Extent(std::string_view text) {
  return CurrentFontCached() ? FCurrent->Extent(text) : Inner().Extent(text);
}

int TVLCachedMeasurer::FitCount(std::string_view text, int maxWidth) {
  return CurrentFontCached() ? FCurrent->FitCount(text, maxWidth) : Inner().FitCount(text, maxWidth);
}
