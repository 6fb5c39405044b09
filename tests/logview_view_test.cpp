// The log view control: layout through the window, scrolling to the end, painting with backgrounds,
// selections and the missing-sheet message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "chat/ChatPictures.h"
#include "logview/Vellum.h"
#include "platform/Forms.h"
#include "platform/Text.h"
#include "tests/LogViewFixture.h"

namespace {

using quillotest::Capture;
using quillotest::Differences;
using quillotest::LogView;

// A 32 x 32 background: dark blue with a lighter square in its top-left quarter, so position tells.
TBitmap Background() {
  TBitmap b(32, 32, TPixelFormat::pf32bit);
  b.Canvas().Brush().SetColor(0x401010);
  b.Canvas().FillRect(Rect(0, 0, 32, 32));
  b.Canvas().Brush().SetColor(0x804040);
  b.Canvas().FillRect(Rect(0, 0, 16, 16));
  return b;
}


TEST_F(LogView, WithoutASheetItSaysSo) {
  vl.SetStyle(nullptr);
  vl.AppendParagraph("hidden", 0);
  vl.LayoutAll();
  EXPECT_TRUE(vl.Formatter().DrawLines.empty());  // nothing is laid out without a sheet
  TBitmap shot = Render();
  // The message is dark text on the window colour near the top-left corner.
  int dark = 0;
  for (int y = 1; y < 14; ++y)
    for (int x = 1; x < 150; ++x)
      if (ColorToRGB(shot.Pixel(x, y)) != ColorToRGB(clWindow)) ++dark;
  EXPECT_GT(dark, 50);
}

TEST_F(LogView, AppendedLinesScrollToTheEndOrKeepThePosition) {
  for (int i = 0; i < 60; ++i) {
    ChatLine(i, i % 10 == 9);
    vl.LayoutAppended();
  }
  const int page = vl.ClientHeight() / vl.ScrollStep();
  EXPECT_GT(vl.Range(), page);
  EXPECT_EQ(vl.VPos(), vl.Range() - page);  // at the end

  vl.SetOptions(vl.Options() & ~vloScrollToEnd);
  vl.SetVScrollPos(3);
  ChatLine(60);
  vl.LayoutAppended();
  EXPECT_EQ(vl.VPos(), 3);
}

TEST_F(LogView, AppendingToAFullLogPaintsOnlyTheNewRowsAndShowsWhatAFullPaintShows) {
  ShowFullLog();
  ASSERT_GT(vl.VPos(), 0);  // the view has scrolled
  struct TCase {
    const char* Name;
    int Lines;  // appended before the view paints
  };
  for (const TCase& c : {TCase{"one line", 1}, TCase{"a private line", 1}, TCase{"three lines unpainted", 3}}) {
    SCOPED_TRACE(c.Name);
    vl.TakeRenderedArea();
    for (int k = 0; k < c.Lines; ++k) {
      ChatLine(100 + k, std::string(c.Name) == "a private line");
      vl.LayoutAppended();
    }
    // The window is up to date at once, with no paint message waiting.
    RECT pending{};
    EXPECT_FALSE(GetUpdateRect(vl.Handle(), &pending, FALSE));
    EXPECT_EQ(Differences(Capture(vl), Render()), 0);
    const TRect rendered = vl.TakeRenderedArea();
    ASSERT_GT(rendered.Height(), 0);
    // Strips at the bottom, not the whole view: the rest was moved with the scroll.
    EXPECT_EQ(rendered.Bottom, vl.ClientHeight());
    EXPECT_GT(rendered.Top, vl.ClientHeight() / 2);
    vl.Update();
    EXPECT_EQ(Differences(Capture(vl), Render()), 0);
  }
  // A cleared log shows nothing of the old lines, also where the new ones do not reach.
  vl.ClearDocument();
  ChatLine(1);
  vl.LayoutAppended();
  vl.Update();
  EXPECT_EQ(Differences(Capture(vl), Render()), 0);
}

TEST_F(LogView, AMinimisedWindowRendersNothingAndShowsEverythingWhenRestored) {
  ShowFullLog();
  ShowWindow(form.Handle(), SW_MINIMIZE);
  Application->ProcessMessages();
  vl.TakeRenderedArea();
  for (int i = 40; i < 45; ++i) {
    ChatLine(i);
    vl.LayoutAppended();
  }
  EXPECT_EQ(vl.TakeRenderedArea().Height(), 0) << "nobody sees a minimised log";
  ShowWindow(form.Handle(), SW_RESTORE);
  Application->ProcessMessages();
  vl.Update();
  EXPECT_EQ(Differences(Capture(vl), Render()), 0);
}

TEST_F(LogView, HeightOnlyResizeDoesNotLayOutAgain) {
  for (int i = 0; i < 5; ++i) ChatLine(i);
  vl.LayoutAll();
  const size_t lines = vl.Formatter().DrawLines.size();
  const int firstTop = vl.Formatter().DrawLines[1].Top;
  // Mark a draw line: a new layout would rebuild it from the items.
  TVLDrawLineInfo marked = vl.Formatter().DrawLines[1];
  marked.Top = -777;
  vl.Formatter().DrawLines.Set(1, marked);
  vl.SetBounds(10, 10, 640, 300);
  EXPECT_EQ(vl.Formatter().DrawLines[1].Top, -777);
  vl.SetBounds(10, 10, 600, 300);
  EXPECT_EQ(vl.Formatter().DrawLines[1].Top, firstTop);
  EXPECT_GE(vl.Formatter().DrawLines.size(), lines);
}

TEST_F(LogView, TallDocumentGrowsTheScrollStep) {
  // About 300,000 pixels of rules (11 pixels each).
  for (int i = 0; i < 28000; ++i) vl.AppendRule(1, 0, clGray);
  vl.LayoutAll();
  EXPECT_GT(vl.Formatter().DocumentHeight, 300000);
  EXPECT_EQ(vl.ScrollStep(), vl.Formatter().DocumentHeight / 30000);
  EXPECT_LE(vl.Range(), 31000);
  vl.SetVScrollPos(vl.Range());
  EXPECT_GT(vl.TopItem(), 27000);
}

// A log of 100,000 rules, each drawn as thick as its row so that it fills it, in alternating colours: the
// view's bottom rows tell which line lies where. At 1.1 million pixels the step has grown to 36 pixels,
// which divides neither the document's height nor the client heights below.
class LongLog : public LogView {
protected:
  static constexpr int kLines = 100000, kRow = 11;
  static TColor Colour(int line) { return line % 2 ? clRed : clBlue; }

  void SetUp() override {
    LogView::SetUp();
    for (int i = 0; i < kLines; ++i) vl.AppendRule(kRow, 0, Colour(i));
    form.Show();
    vl.LayoutAll();
    ASSERT_EQ(vl.Formatter().DocumentHeight, kLines * kRow);
    ASSERT_EQ(vl.ScrollStep(), kLines * kRow / 30000);
  }

  // The window shows the last line ending at the client's bottom and the line before it right above it.
  void ExpectEndAtBottom() {
    const int ch = vl.ClientHeight(), lines = vl.ItemCount();
    EXPECT_EQ(vl.TopPixel() + ch, vl.Formatter().DocumentHeight);
    vl.Update();
    TBitmap shot = Capture(vl);
    const int x = shot.Width() / 2;
    for (int y = std::max(ch - 2 * kRow, 0); y < ch; ++y)
      ASSERT_EQ(shot.Pixel(x, y), Colour(y >= ch - kRow ? lines - 1 : lines - 2)) << "client row " << y << " of " << ch;
    EXPECT_EQ(Differences(shot, Render()), 0) << "what a full paint shows";
  }
};

TEST_F(LongLog, AtItsEndTheNewestLinesEndAtTheClientBottom) {
  // Each window is taller than the one before: at the end, a taller window stays at the end.
  for (int height : {30, 397, 400}) {
    SCOPED_TRACE(height);
    const bool atEnd = vl.VPos() > 0;
    vl.SetBounds(10, 10, 640, height);
    ASSERT_EQ(vl.ClientHeight(), height);
    if (atEnd) ExpectEndAtBottom();
    vl.SetVScrollPos(vl.Range());
    ExpectEndAtBottom();
    const int end = vl.TopPixel();
    for (const auto& [up, down] : {std::pair<WORD, WORD>{VK_UP, VK_DOWN}, {VK_PRIOR, VK_NEXT}, {VK_HOME, VK_END}}) {
      SendMessageW(vl.Handle(), WM_KEYDOWN, up, 1);
      if (up != VK_PRIOR || height >= vl.ScrollStep()) {  // a page of no steps moves nothing
        EXPECT_LT(vl.TopPixel(), end);
      }
      SendMessageW(vl.Handle(), WM_KEYDOWN, down, 1);
      ExpectEndAtBottom();
    }
  }
}

TEST_F(LongLog, ScrollToPixelAndTopItemAgreeUpToTheEnd) {
  const int ch = vl.ClientHeight(), end = vl.Formatter().DocumentHeight - ch, step = vl.ScrollStep();
  for (int y : {0, 123457, end - step, end - 1, end, vl.Formatter().DrawLines[kLines - 1].Top}) {
    SCOPED_TRACE(y);
    vl.ScrollToPixel(y);
    const int top = vl.TopPixel();
    EXPECT_LE(top, y);
    EXPECT_LT(y - top, y >= end ? ch : step) << "the pixel is shown";
    // The row search starts a row or two above the top.
    const int item = vl.TopItem();
    EXPECT_LE(item * kRow, top);
    EXPECT_GT((item + 3) * kRow, top);
  }
  ExpectEndAtBottom();
}

TEST_F(LongLog, AppendingAtTheEndPaintsOnlyTheNewRowAtTheBottom) {
  vl.SetVScrollPos(vl.Range());
  vl.Update();
  const int first = vl.VPos();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    vl.TakeRenderedArea();
    vl.AppendRule(kRow, 0, Colour(kLines + i));
    vl.LayoutAppended();
    // Shown at once: only the new row was rendered, the rest moved with the scroll.
    RECT pending{};
    EXPECT_FALSE(GetUpdateRect(vl.Handle(), &pending, FALSE));
    const TRect rendered = vl.TakeRenderedArea();
    EXPECT_EQ(rendered.Top, vl.ClientHeight() - kRow);
    EXPECT_EQ(rendered.Bottom, vl.ClientHeight());
    ExpectEndAtBottom();
    vl.Update();
    ExpectEndAtBottom();
  }
  EXPECT_GT(vl.VPos(), first) << "the last position moved on by a step on the way, as well as within one";
}

TEST_F(LogView, SelectedRuleGetsTwoExtraLines) {
  vl.AppendParagraph("above", 0);
  int rule = vl.AppendRuleTagged(1, 0, clRed, 0);
  vl.AppendParagraph("below", 0);
  vl.LayoutAll();
  const auto& lines = vl.Formatter().DrawLines;
  int ruleLine = vl.Formatter().FirstDrawLineOf(rule);
  ASSERT_GE(ruleLine, 0);
  const int y = lines[static_cast<size_t>(ruleLine)].Top;  // first row at the top: no scrolling
  const int x = 100;
  style.SetSelColor(clLime);
  TBitmap plain = Render();
  EXPECT_EQ(plain.Pixel(x, y + 5), clRed);
  EXPECT_NE(plain.Pixel(x, y + 4), clLime);

  vl.SetSelectionBounds(TVLSelectionBounds{0, 1, ruleLine + 1, 3});
  TBitmap selected = Render();
  EXPECT_EQ(selected.Pixel(x, y + 4), clLime);
  EXPECT_EQ(selected.Pixel(x, y + 5), clRed);
  EXPECT_EQ(selected.Pixel(x, y + 6), clLime);
}

TEST_F(LogView, SelectedTextSegmentIsPaintedInTheSelectionColours) {
  vl.AppendParagraph("abcdefgh", 0);
  vl.LayoutAll();
  const TVLDrawLineInfo line = vl.Formatter().DrawLines[0];
  style.SetSelColor(clYellow);
  // Characters 3 to 5 ("cde") selected: offsets 3 .. 6.
  vl.SetSelectionBounds(TVLSelectionBounds{0, 3, 0, 6});
  TBitmap shot = Render();
  TBitmap probe(1, 1);
  TFont f;
  style.TextStyles()[0].AssignTo(f);
  probe.Canvas().Font() = f;
  const int from = line.Left + probe.Canvas().TextWidth("ab");
  const int to = line.Left + probe.Canvas().TextWidth("abcde");
  auto yellowIn = [&](int x0, int x1) {
    int n = 0;
    for (int y = line.Top; y < line.Top + line.Height; ++y)
      for (int x = x0; x < x1; ++x) n += shot.Pixel(x, y) == clYellow;
    return n;
  };
  EXPECT_EQ(yellowIn(line.Left, from), 0);
  EXPECT_GT(yellowIn(from, to), (to - from) * line.Height / 2);
  EXPECT_EQ(yellowIn(to + 1, line.Left + line.Width), 0);
}

TEST_F(LogView, BackgroundModesInPixels) {
  for (int i = 0; i < 40; ++i) ChatLine(i, i % 10 == 4);
  vl.LayoutAll();
  vl.SetBackgroundBitmap(Background());
  struct TCase {
    TBackgroundStyle Style;
    const char* Name;
  };
  const TCase cases[] = {{TBackgroundStyle::bsNoBitmap, "logview-nobitmap"},
                         {TBackgroundStyle::bsStretched, "logview-stretched"},
                         {TBackgroundStyle::bsTiled, "logview-tiled"},
                         {TBackgroundStyle::bsTiledAndScrolled, "logview-tiledscrolled"},
                         {TBackgroundStyle::bsCentered, "logview-centered"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    vl.SetBackgroundStyle(c.Style);
    EXPECT_EQ(vl.FixedBackground(), c.Style == TBackgroundStyle::bsStretched ||
                                        c.Style == TBackgroundStyle::bsTiled ||
                                        c.Style == TBackgroundStyle::bsCentered);
    TBitmap shot = Render();
    Keep(shot, c.Name);
    // The bottom-right corner holds no text (lines end well before it): only background there.
    const int x = shot.Width() - 25, y = shot.Height() - 3;
    TColor corner = shot.Pixel(x, y);
    switch (c.Style) {
      case TBackgroundStyle::bsNoBitmap:
      case TBackgroundStyle::bsCentered:
        EXPECT_EQ(corner, ColorToRGB(clBlack));
        break;
      case TBackgroundStyle::bsTiled:
        // Tiles fixed to the window: the picture's pixel at (x mod 32, y mod 32).
        EXPECT_EQ(corner, Background().Pixel(x % 32, y % 32));
        break;
      case TBackgroundStyle::bsTiledAndScrolled: {
        int docY = y + vl.TopPixel();
        EXPECT_EQ(corner, Background().Pixel(x % 32, docY % 32));
        break;
      }
      case TBackgroundStyle::bsStretched:
        EXPECT_EQ(corner, 0x401010u);  // the picture's bottom-right quarter
        break;
    }
  }
}

}  // namespace
