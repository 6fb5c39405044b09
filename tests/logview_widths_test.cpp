// Measuring from cached glyph widths gives what GDI gives: for every character of every font of the
// chat's sheet, for random texts, and for the draw lines of a whole log.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "logview/VLWidths.h"
#include "tests/LogViewFixture.h"

namespace {

using quillotest::LogView;

// Checks that a measurer answering from cached glyph widths agrees with the measurer it wraps,
// first for single texts and then for whole layouts. Text checks set one font on both measurers
// and pass them to ExpectSame, which compares extents and fit counts; the log test compares
// finished draw lines and jumps instead. TRuleMeasurer stands in for GDI where a test needs
// kerning, an overhang or another resolution on demand. The layout and resolution tests keep one
// cache across their rounds, so tables filled earlier are met again by later measurers.
std::string AllCharacters() {
  std::string s(256, '\0');
  for (int c = 0; c < 256; ++c) s[static_cast<size_t>(c)] = static_cast<char>(c);
  return s;
}

// The sheet's fonts, each also bold, italic and both.
std::vector<TFontInfo> SheetFonts(const TVLStyle& style) {
  std::vector<TFontInfo> fonts;
  for (int i = 0; i < style.TextStyles().Count(); ++i)
    for (uint8_t extra : {uint8_t(0), uint8_t(fsBold), uint8_t(fsItalic), uint8_t(fsBold | fsItalic)}) {
      TFontInfo v = style.TextStyles()[i];
      // Bold and italic are cleared before the variant is added, so a style that is already bold
      // still yields a plain one; other style bits stay. Two sheet styles that differ only in bold
      // therefore give the same four fonts twice.
      v.Style = static_cast<uint8_t>((v.Style & ~(fsBold | fsItalic)) | extra);
      fonts.push_back(v);
    }
  return fonts;
}

// One text checked both ways: its extent and its fit count at widths around each character boundary.
void ExpectSame(ITextMeasurer& gdi, ITextMeasurer& cached, const std::string& text, const std::string& what) {
  // A failed ASSERT leaves only this helper, so a caller that wants to stop has to ask
  // HasFatalFailure itself.
  const TSize g = gdi.Extent(text), c = cached.Extent(text);
  ASSERT_EQ(c.cx, g.cx) << what;
  ASSERT_EQ(c.cy, g.cy) << what;
  std::vector<int> widths{-5, 0, g.cx - 1, g.cx, g.cx + 1};
  for (size_t n = 1; n <= text.size() && n <= 40; ++n) {
    const int w = gdi.Extent(text.substr(0, n)).cx;
    // One pixel either side of a prefix's extent catches a fit count that is off by one. A
    // three-character text is probed at 5 + 3 * 3 = 14 widths.
    widths.insert(widths.end(), {w - 1, w, w + 1});
  }
  for (int w : widths) ASSERT_EQ(cached.FitCount(text, w), gdi.FitCount(text, w)) << what << " at width " << w;
}

struct Widths : LogView {};

TEST_F(Widths, EveryFontOfTheSheetMeasuresAsGdiDoes) {
  TBitmap gdiBitmap(1, 1), innerBitmap(1, 1);
  TFontCache fonts;
  // Each measurer draws on its own canvas, so a font selected for one cannot change what the other
  // measures.
  TGdiMeasurer gdi(gdiBitmap.Canvas(), &fonts), inner(innerBitmap.Canvas(), &fonts);
  TVLWidthsCache cache;
  TVLCachedMeasurer cached(inner, cache);
  // The fixed seed repeats the same texts on every run, so a failure can be reproduced from its
  // number.
  std::mt19937 random(1251);
  const std::vector<std::string> samples{"Привет всем, кто читает, вот ссылка ", "http://www.example.com/42",
                                         " и ещё немного слов 99999", "Анна: ", "AVAWAT LTYo Ты Гг", "ЁЖИК ёжик"};
  const std::string all = AllCharacters();
  for (const TFontInfo& f : SheetFonts(style)) {
    const std::string what = f.FontName + " " + std::to_string(f.Size) + " style " + std::to_string(f.Style);
    gdi.SetFont(f);
    cached.SetFont(f);
    // Without this the comparison could pass for nothing: a font that fell back to the inner
    // measurer would compare GDI with GDI.
    EXPECT_TRUE(cached.CurrentFontCached()) << what << " is measured through GDI";
    const TTextMetrics gm = gdi.Metrics(), cm = cached.Metrics();
    EXPECT_EQ(cm.Height, gm.Height) << what;
    EXPECT_EQ(cm.Ascent, gm.Ascent) << what;
    EXPECT_EQ(cm.Descent, gm.Descent) << what;
    EXPECT_EQ(cm.ExternalLeading, gm.ExternalLeading) << what;
    for (int ch = 0; ch < 256; ++ch) ExpectSame(gdi, cached, std::string(1, static_cast<char>(ch)), what);
    ExpectSame(gdi, cached, "", what);
    ExpectSame(gdi, cached, all, what);
    for (const std::string& s : samples) ExpectSame(gdi, cached, s, what);
    for (int i = 0; i < 30; ++i) {
      // Lengths run from 0 to 79, so empty texts and texts beyond the 40 probed prefixes both
      // occur.
      std::string s(random() % 80, ' ');
      for (char& c : s) c = random() % 4 == 0 ? ' ' : static_cast<char>(random() % 256);
      ExpectSame(gdi, cached, s, what + " random text " + std::to_string(i));
    }
    if (HasFatalFailure()) return;
  }
  // A table per look, filled once: styles that differ only in colour or jumps share one.
  std::set<std::tuple<std::string, int, int, int>> looks;
  for (const TFontInfo& f : SheetFonts(style)) looks.emplace(f.FontName, f.Size, f.Style, f.Charset);
  EXPECT_EQ(cache.Count(), looks.size());
}

// The chat's log laid out with GDI measuring and with cached widths, at widths that wrap and cut words.
TEST_F(Widths, AWholeLogLaysOutTheSameDrawLines) {
  for (int n = 0; n < 120; ++n) ChatLine(n, n % 10 == 9);
  // A word without spaces offers no place to wrap, so narrow widths have to cut it.
  vl.AppendText("ОченьДлинноеСловоБезПробеловКотороеНеВлезаетВСтрокуИРежетсяНаКуски", 3, 0);
  TBitmap bitmap(1, 1);
  TFontCache fonts;
  TVLWidthsCache cache;
  for (int width : {640, 230, 61}) {
    TVLFormatter byGdi, byCache;
    TLayoutParams p;
    p.ClientWidth = width;
    {
      TGdiMeasurer gdi(bitmap.Canvas(), &fonts);
      byGdi.Layout(vl.Items(), style, gdi, p, false);
    }
    {
      TGdiMeasurer gdi(bitmap.Canvas(), &fonts);
      TVLCachedMeasurer cached(gdi, cache);
      byCache.Layout(vl.Items(), style, cached, p, false);
    }
    // Guards against two empty or tiny layouts agreeing trivially.
    ASSERT_GT(byGdi.DrawLines.size(), 600u);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(byCache.DrawLines.size(), byGdi.DrawLines.size()) << "width " << width;
    for (size_t i = 0; i < byGdi.DrawLines.size(); ++i) {
      const TVLDrawLineInfo &g = byGdi.DrawLines[i], &c = byCache.DrawLines[i];
      ASSERT_TRUE(c == g) << "width " << width << ", draw line " << i << ": left " << c.Left << "/" << g.Left
                          << " top " << c.Top << "/" << g.Top << " width " << c.Width << "/" << g.Width
                          << " offs " << c.Offs << "/" << g.Offs << " length " << c.Length << "/" << g.Length;
    }
    ASSERT_EQ(byCache.Jumps.size(), byGdi.Jumps.size());
    for (size_t i = 0; i < byGdi.Jumps.size(); ++i) EXPECT_TRUE(byCache.Jumps[i] == byGdi.Jumps[i]) << i;
    EXPECT_EQ(byCache.DocumentHeight, byGdi.DocumentHeight);
    EXPECT_EQ(byCache.TextWidth, byGdi.TextWidth);
  }
  EXPECT_GT(cache.Count(), 0u);
  EXPECT_EQ(cache.InexactCount(), 0u);  // every font of the log came from its table
}

// A measurer with rules of its own: widths that follow the resolution, optionally a kerned pair and an
// overhang, so the cache's checks can be seen to decide.
class TRuleMeasurer : public ITextMeasurer {
public:
  TRuleMeasurer(int ppi, bool kerning, int overhang) : FPPI(ppi), FKerning(kerning), FOverhang(overhang) {}
  void SetFont(const TFontInfo& f) override { FSize = f.Size; }
  TTextMetrics Metrics() override { return TTextMetrics{FSize * FPPI / 72, FSize * FPPI / 96, 2, 1}; }
  TSize Extent(std::string_view text) override {
    if (text.empty()) return TSize{0, 0};
    // The overhang is added once per text, not per character. At size 20 and 96 ppi 'A' and 'V'
    // advance 10 each, so "AV" with an overhang of 2 is 22 wide.
    return TSize{Position(text, text.size()) + FOverhang, Metrics().Height};
  }
  int FitCount(std::string_view text, int maxWidth) override {
    // Fitting ignores the overhang: that same "AV" fits in 20 pixels. A negative width fits
    // nothing.
    size_t n = 0;
    while (n < text.size() && Position(text, n + 1) <= maxWidth) ++n;
    return static_cast<int>(n);
  }
  int PixelsPerInchX() override { return FPPI; }
  int PixelsPerInchY() override { return FPPI; }
  // Reports bare advances and succeeds even when kerning is on, so the cache has to discover from
  // extents that the sums are wrong.
  bool CodePageWidths(int (&widths)[256]) override {
    for (int c = 0; c < 256; ++c) widths[c] = Advance(static_cast<unsigned char>(c));
    return true;
  }

private:
  // The division truncates per character, so widths do not scale evenly: at size 12 'A' is 6 at 96
  // ppi but 37 at 600, not 37.5.
  int Advance(unsigned char c) const { return (3 + c % 7) * FSize * FPPI / 960; }
  int Position(std::string_view text, size_t n) const {
    int x = 0;
    for (size_t i = 0; i < n; ++i) {
      x += Advance(static_cast<unsigned char>(text[i]));
      // The pair shortens the text only once the 'V' is counted: "A" stays 10 while "AV" drops
      // from 20 to 18.
      if (FKerning && i > 0 && text[i - 1] == 'A' && text[i] == 'V') x -= 2;
    }
    return x;
  }
  int FPPI, FSize = 10;
  bool FKerning;
  int FOverhang;
};

TEST(WidthsCache, AFontWhoseExtentsDoNotFollowFromItsWidthsKeepsItsMeasurer) {
  struct TCase {
    bool Kerning;
    // A constant overhang still allows caching; a kerned pair does not.
    int Overhang;
    bool Cached;
  } cases[] = {{false, 0, true}, {false, 2, true}, {true, 0, false}};
  for (const TCase& k : cases) {
    TRuleMeasurer rules(96, k.Kerning, k.Overhang);
    TVLWidthsCache cache;
    TVLCachedMeasurer cached(rules, cache);
    TFontInfo f;
    f.Size = 20;
    cached.SetFont(f);
    // The same object is the wrapped measurer and the reference, so it needs the font for the
    // direct calls too.
    rules.SetFont(f);
    EXPECT_EQ(cached.CurrentFontCached(), k.Cached) << "kerning " << k.Kerning << ", overhang " << k.Overhang;
    // Texts must match in the uncached case as well, where the answers come from the wrapped
    // measurer.
    for (std::string s : {"AV", "xAVx", "VA", "Привет AV", ""})
      ExpectSame(rules, cached, s, s + (k.Kerning ? " kerned" : ""));
  }
}

TEST(WidthsCache, EachResolutionHasItsOwnTable) {
  TVLWidthsCache cache;  // shared, as a view's is between its layouts
  TFontInfo f;
  f.Size = 12;
  // 96 appears twice: the second visit has to find its table again, which leaves three tables
  // after four rounds.
  for (int ppi : {96, 600, 96, 300}) {
    TRuleMeasurer rules(ppi, false, 0);
    TVLCachedMeasurer cached(rules, cache);
    rules.SetFont(f);
    cached.SetFont(f);
    ASSERT_TRUE(cached.CurrentFontCached());
    ExpectSame(rules, cached, "Привет всем, вот ссылка http://example.com", "at " + std::to_string(ppi) + " ppi");
    EXPECT_EQ(cached.Metrics().Height, rules.Metrics().Height);
  }
  EXPECT_EQ(cache.Count(), 3u);
}

}  // namespace
