// Printing the log view: pagination between rows, page rendering on a printer-resolution memory printer,
// copies and collation, and the screen view left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "logview/PtblVL.h"
#include "platform/Forms.h"
#include "platform/MemoryPrinter.h"
#include "tests/TestApplication.h"

namespace {

// The four constants index TextStyles(). SetUp rewrites the entries 0 to 3 that the tests print
// with and leaves kLink as the style sheet created it.
constexpr int kBig = 1;     // text style whose rows are taller than ordinary ones
constexpr int kHuge = 2;    // text style taller than a printable page
constexpr int kMarked = 3;  // text on a red back colour, overlined
constexpr int kLink = 4;    // a jump style of the default sheet

// A device context from GetDC must go back through ReleaseDC. Tests use the result to build
// printers at a whole multiple of the screen's resolution, so that expected sizes come out as
// exact pixels.
int ScreenPPI() {
  HDC s = GetDC(nullptr);
  const int v = GetDeviceCaps(s, LOGPIXELSY);
  ReleaseDC(nullptr, s);
  return v;
}

bool IsWhite(TColor c) { return ColorToRGB(c) == 0xFFFFFF; }
bool IsDark(TColor c) {
  const TColor rgb = ColorToRGB(c);
  // The three channels are tested separately, so grey 0x505050 passes, while pure red (0x0000FF,
  // red in the low byte) fails on its low byte. That lets black text be told from the red behind
  // it.
  return (rgb & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && ((rgb >> 16) & 0xFF) < 0x60;
}

// Bounding box of the pixels that pass a test (Left > Right when none does).
template <class Test>
TRect InkBox(const TBitmap& b, Test test) {
  // The box starts inside out, so the first match sets all four sides. Right and Bottom are
  // inclusive: a width is Right - Left + 1.
  TRect r = Rect(b.Width(), b.Height(), -1, -1);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (test(b.Pixel(x, y))) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x);
        r.Bottom = std::max(r.Bottom, y);
      }
  return r;
}

// vlp is declared after printer because it prints through a reference to it; members are destroyed
// in reverse order, so vlp goes first.
struct Print : ::testing::Test {
  TForm form;
  TVellum source{&form};
  TVLStyle style;
  std::unique_ptr<TMemoryPrinter> printer;
  std::unique_ptr<TVLPrint> vlp;

  void SetUp() override {
    // Black on white, as the chat prints.
    style.SetColor(clWhite);
    style.TextStyles()[0].Color = clBlack;
    style.TextStyles()[0].Size = 10;
    TFontInfo& big = style.TextStyles()[kBig];
    big.Size = 28;
    big.Color = clBlack;
    TFontInfo& huge = style.TextStyles()[kHuge];
    huge.Size = 800;  // about 11 inches of line: more than any printable A4 height
    huge.Color = clBlack;
    TFontInfo& marked = style.TextStyles()[kMarked];
    // Clears the font style flags, so this entry differs from plain text by its back colour and
    // overline. The layout test sets bold and italic again for itself.
    marked.Style = 0;
    marked.Color = clBlack;
    marked.BackColor = clRed;
    marked.StyleEx = vlfsOverline;
    source.SetStyle(&style);
    form.SetBounds(0, 0, 500, 300);
    source.SetBounds(0, 0, 480, 280);
    // Default printer setup. A test that needs another resolution or copy support calls UsePrinter
    // again before it paginates.
    UsePrinter({});
  }

  void UsePrinter(const TMemoryPrinterSetup& setup) {
    // The old print component must go before the assignment below destroys the printer it refers
    // to. Margins and event handlers set on it are lost as well, so tests set them after this
    // call.
    vlp.reset();
    printer = std::make_unique<TMemoryPrinter>(setup);
    vlp = std::make_unique<TVLPrint>(&form, *printer);
  }

  // Each line becomes a paragraph and an item of its own. Numbering restarts at 0 on each call, so
  // two calls repeat texts but not item numbers.
  void Lines(int count, int styleNo = 0) {
    for (int i = 0; i < count; ++i) source.AppendParagraph("Line " + std::to_string(i) + " of the log", styleNo);
  }

  // Takes the document afresh, so items appended since the last call are included. Returns the
  // page count, 0 for an empty log, and leaves the document taken so that a test can inspect or
  // print the pages.
  int Paginate() {
    vlp->TakeDocument(source);
    return vlp->Paginate(vlkPictures | vlkImages);
  }

  // One entry is one piece of text, not one row: a row runs from an entry with FromNewLine up to
  // the next such entry. The reference dies with vlp, so fetch it again after UsePrinter.
  const TVLDrawLines& DrawLines() { return vlp->View().Formatter().DrawLines; }
};

TEST_F(Print, AShortLogIsOnePageAndReportsItsProgress) {
  Lines(5);
  std::vector<std::pair<int, TVLPrintingStep>> events;
  vlp->OnFormatting = [&](TVellum* sender, int page, TVLPrintingStep step) {
    EXPECT_EQ(sender, &vlp->View());
    events.emplace_back(page, step);
  };
  EXPECT_EQ(Paginate(), 1);
  ASSERT_EQ(vlp->View().Pages().size(), 1u);
  EXPECT_EQ(vlp->View().Pages()[0].PageTop, 0);
  EXPECT_EQ(vlp->View().Pages()[0].FirstLine, 0);
  // One page gives two page steps: the first still carries 0, the second 1. Begin carries 0 and
  // end carries the final count.
  const std::vector<std::pair<int, TVLPrintingStep>> expected{
      {0, PrintStepBegin}, {0, PrintStepPage}, {1, PrintStepPage}, {1, PrintStepEnd}};
  EXPECT_EQ(events, expected);
}

// The printer's layout measures from widths cached at the printer's resolution: it has the draw lines
// that measuring every piece on the printer with GDI gives.
TEST_F(Print, ThePrintersLayoutIsTheOneGdiMeasuresAtItsResolution) {
  // Source already points to this style sheet, so the change takes effect at the next layout. Bold
  // italic text makes the cached widths prove themselves on more than the plain font.
  TFontInfo& bold = style.TextStyles()[kMarked];
  bold.Style = fsBold | fsItalic;
  for (int i = 0; i < 150; ++i) {
    source.AppendParagraph("Строка " + std::to_string(i) + ": Привет всем, кто читает журнал, ", i % 3 ? 0 : kBig);
    source.AppendText("ссылка http://www.example.com/" + std::to_string(i), kLink, -1);
    source.AppendText(" и жирный курсив AVAWAT Ты", kMarked, -1);
    if (i % 25 == 0) source.AppendParagraph(std::string(300, "WЖi"[i % 3]), 0);  // cut, being wider than a row
  }
  for (int ppi : {100, 300, 600}) {
    SCOPED_TRACE(std::to_string(ppi) + " pixels per inch");
    // A new printer also means a new print component, so no layout from the previous resolution
    // can carry over.
    UsePrinter(TMemoryPrinterSetup{ppi});
    ASSERT_GT(Paginate(), 1);
    const TPrintableVL& view = vlp->View();
    ASSERT_EQ(view.PrinterPPIY(), ppi);
    const TVLFormatter& printed = view.Formatter();

    // The reference layout gets its parameters from the print view itself. With width, margins and
    // resolutions equal, a difference can come only from how text is measured.
    TLayoutParams p;
    p.ClientWidth = view.ViewWidth();
    p.LeftMargin = view.SourceLeftMargin();
    p.RightMargin = view.SourceRightMargin();
    p.MinTextWidth = view.MinTextWidth;
    p.MaxTextWidth = view.MaxTextWidth;
    p.ScreenPPIX = view.ScreenPPIX();
    p.ScreenPPIY = view.ScreenPPIY();
    p.TargetPPIX = view.PrinterPPIX();
    p.TargetPPIY = view.PrinterPPIY();
    TVLFormatter byGdi;
    // These switches must match too, since a kind of item laid out on one side alone would shift
    // the draw lines after it.
    byGdi.MakeJumps = printed.MakeJumps;
    byGdi.LayoutPictures = printed.LayoutPictures;
    byGdi.LayoutControls = printed.LayoutControls;
    byGdi.LayoutImages = printed.LayoutImages;
    // The canvas is open just for this measuring. The inner block ends the measurer and the font
    // cache before CloseCanvas takes away the canvas they worked on.
    printer->OpenCanvas();
    {
      TFontCache fonts;
      TPrinterMeasurer gdi(printer->Canvas(), fonts, view.PrinterPPIX(), view.PrinterPPIY());
      byGdi.Layout(source.Items(), style, gdi, p, false);
    }
    printer->CloseCanvas();

    // Equal counts are asserted first because the loop indexes both lists with the same i.
    ASSERT_EQ(printed.DrawLines.size(), byGdi.DrawLines.size());
    for (size_t i = 0; i < byGdi.DrawLines.size(); ++i) {
      const TVLDrawLineInfo &c = printed.DrawLines[i], &g = byGdi.DrawLines[i];
      // Stops at the first difference, as one wrong width can move the lines that follow and bury
      // the cause.
      ASSERT_TRUE(c == g) << "draw line " << i << ": left " << c.Left << "/" << g.Left << " top " << c.Top << "/"
                          << g.Top << " width " << c.Width << "/" << g.Width << " length " << c.Length << "/"
                          << g.Length;
    }
    EXPECT_EQ(printed.DocumentHeight, byGdi.DocumentHeight);
  }
}

TEST_F(Print, ARowTallerThanAPageHasAPageOfItsOwn) {
  Lines(3);
  source.AppendParagraph("W", kHuge);
  Lines(2);
  // Page 1 holds items 0 to 2, page 2 the tall item 3, and page 3 items 4 and 5. The short rows
  // would share a page if the tall one did not stand between them.
  ASSERT_EQ(Paginate(), 3);
  const auto& pages = vlp->View().Pages();
  const auto& lines = DrawLines();
  EXPECT_EQ(pages[0].FirstLine, 0);
  // The tall row starts page 2 and is alone there; page 3 starts at the row after it.
  EXPECT_EQ(source.Items().GetItemStyle(lines[static_cast<size_t>(pages[1].FirstLine)].ItemNo), kHuge);
  EXPECT_EQ(pages[2].FirstLine, pages[1].FirstLine + 1);
  EXPECT_EQ(lines[static_cast<size_t>(pages[2].FirstLine)].ItemNo, 4);
  // Guards the premise: if the row did fit a page, the test would no longer cover the oversized
  // case.
  EXPECT_GT(lines[static_cast<size_t>(pages[1].FirstLine)].Height, vlp->View().ViewHeight());
}

TEST_F(Print, PagesBreakBetweenRowsAndStartAtTheTopMargin) {
  // Rows of a small and a large piece: the small one sits lower, on the shared baseline.
  for (int i = 0; i < 120; ++i) {
    source.AppendParagraph("small " + std::to_string(i), 0);
    // Paragraph number -1 continues the current row, so each row has exactly two draw lines, small
    // then large.
    source.AppendText(" LARGE", kBig, -1);
  }
  const int count = Paginate();
  ASSERT_GT(count, 2);
  const TPrintableVL& view = vlp->View();
  const auto& lines = DrawLines();
  for (int p = 0; p < count; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const TVLPageInfo& page = view.Pages()[static_cast<size_t>(p)];
    const size_t first = static_cast<size_t>(page.FirstLine);
    ASSERT_TRUE(lines[first].FromNewLine);
    // Index one past this page's last draw line: the next page's first line, or the end of the
    // list for the last page.
    const size_t end = p + 1 < count ? static_cast<size_t>(view.Pages()[static_cast<size_t>(p + 1)].FirstLine) : lines.size();
    // The page top must be the smallest top in the row, not that of its first piece. With tops 30
    // (small) and 10 (large), a page starting at 30 would cut 20 pixels off the large piece.
    int minTop = lines[first].Top;
    for (size_t k = first + 1; k < end && !lines[k].FromNewLine; ++k) minTop = std::min(minTop, lines[k].Top);
    EXPECT_NE(lines[first].Top, lines[first + 1].Top);  // the row's pieces differ in top
    EXPECT_EQ(page.PageTop, minTop);
    for (size_t k = first; k < end; ++k) EXPECT_LE(lines[k].Top + lines[k].Height, page.PageTop + view.ViewHeight());
    // The page is full: the next row would not have fitted.
    if (end < lines.size()) {
      size_t rowEnd = end + 1;
      while (rowEnd < lines.size() && !lines[rowEnd].FromNewLine) ++rowEnd;
      int bottom = 0;
      for (size_t k = end; k < rowEnd; ++k) bottom = std::max(bottom, lines[k].Top + lines[k].Height);
      // Strictly greater, the exact opposite of the fit check above: a row whose bottom lands
      // right on the page's end still belongs to the page.
      EXPECT_GT(bottom, page.PageTop + view.ViewHeight());
    }
  }
  // Rendered, the second page's first row begins at the top margin.
  TBitmap sheet(printer->PageWidth(), printer->PageHeight(), TPixelFormat::pf32bit);
  // The sheet is painted white first, so dark pixels found later come from RenderPage.
  sheet.Canvas().Brush().SetColor(clWhite);
  sheet.Canvas().FillRect(Rect(0, 0, sheet.Width(), sheet.Height()));
  // RenderPage counts pages from 1 while Pages() is indexed from 0, so page 2 here is Pages()[1]
  // below.
  vlp->View().RenderPage(2, sheet.Canvas());
  const TRect ink = InkBox(sheet, IsDark);
  EXPECT_GE(ink.Top, view.TopOffset());
  // FirstLine + 1 is the large piece, the higher of the two. Half its height allows for the empty
  // space a font leaves above its letters.
  EXPECT_LE(ink.Top, view.TopOffset() + lines[static_cast<size_t>(view.Pages()[1].FirstLine + 1)].Height / 2);
}

// The inches are what the two opposite margins together take off the page, rounded to a whole
// number: 10 + 10 mm is 0.79 in and gives 1, 5 + 5 mm is 0.39 in and gives 0.
struct MarginCase {
  int LeftMM, RightMM, TopMM, BottomMM;
  int InchesWide, InchesTall;
};

class PrintMargins : public Print, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(PrintMargins, TextAreaIsThePageLessWholeInchesAndStartsAtTheLeftMargin) {
  const MarginCase m = GetParam();
  // Margins are set before Paginate because the text area, and with it the line breaks, depends on
  // them.
  vlp->SetLeftMarginMM(m.LeftMM);
  vlp->SetRightMarginMM(m.RightMM);
  vlp->SetTopMarginMM(m.TopMM);
  vlp->SetBottomMarginMM(m.BottomMM);
  Lines(3);
  ASSERT_EQ(Paginate(), 1);
  const TPrintableVL& view = vlp->View();
  const int ppi = printer->PixelsPerInchX();
  EXPECT_EQ(view.ViewWidth(), printer->PageWidth() - m.InchesWide * ppi);
  EXPECT_EQ(view.ViewHeight(), printer->PageHeight() - m.InchesTall * ppi);
  // Integer form of LeftMM * width / 210 rounded to nearest, 210 mm being the paper's width. For
  // 20 mm on a 2480 pixel page: (99200 + 210) / 420 = 236, the exact value being 236.19. Unlike
  // the text area, the offset is not rounded to inches.
  EXPECT_EQ(view.LeftOffset(), (m.LeftMM * printer->PageWidth() * 2 + 210) / 420);
  EXPECT_EQ(view.TopOffset(), (m.TopMM * printer->PageHeight() * 2 + 297) / 594);
  // The log's own margins are in screen pixels and come off the text width in addition to the page
  // margins, scaled to the printer.
  const int margin = VLMulDiv(source.LeftMargin + source.RightMargin, ppi, view.ScreenPPIX());
  EXPECT_EQ(view.Formatter().TextWidth, view.ViewWidth() - margin);

  vlp->PrintDocument("margins", 1, false);
  ASSERT_EQ(printer->PageCount(), 1);
  const TRect ink = InkBox(printer->Page(0), IsDark);
  const int textLeft = view.LeftOffset() + VLMulDiv(source.LeftMargin, ppi, view.ScreenPPIX());
  EXPECT_GE(ink.Left, textLeft);
  // A twentieth of an inch leaves room for the blank strip at the left of the first letter; the
  // fifth of an inch below does the same for the space above it.
  EXPECT_LE(ink.Left, textLeft + ppi / 20);
  EXPECT_GE(ink.Top, view.TopOffset());
  EXPECT_LE(ink.Top, view.TopOffset() + ppi / 5);
}

INSTANTIATE_TEST_SUITE_P(Margins, PrintMargins,
                         ::testing::Values(MarginCase{20, 20, 20, 20, 2, 2},  // the chat's: 1.57 in rounds to 2
                                           MarginCase{10, 10, 5, 5, 1, 0}, MarginCase{30, 10, 40, 0, 2, 2},
                                           MarginCase{0, 0, 0, 0, 0, 0}));

TEST_F(Print, TheChatsBlackOnWhiteJob) {
  Lines(40);
  vlp->TakeDocument(source);
  ASSERT_EQ(vlp->Paginate(vlkPictures | vlkImages), 1);
  vlp->PrintDocument("Chat log", 1, false);
  // The document is given back before the checks; the finished pages belong to the printer and
  // stay readable.
  vlp->Release();
  ASSERT_EQ(printer->PageCount(), 1);
  EXPECT_EQ(printer->Job().Title, "Chat log");
  EXPECT_TRUE(printer->Job().Ended);
  const TBitmap& page = printer->Page(0);
  int dark = 0, other = 0;
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x) {
      const TColor c = page.Pixel(x, y);
      if (IsDark(c)) ++dark;
      else if (!IsWhite(c) && ColorToRGB(c) != ColorToRGB(clRed)) ++other;  // anti-aliasing greys only
    }
  // An average of at least 30 dark pixels for each of the 40 lines, enough to show that the text
  // really was drawn.
  EXPECT_GT(dark, 40 * 30);
  // Nothing is drawn in the margins.
  const TRect ink = InkBox(page, [](TColor c) { return !IsWhite(c); });
  EXPECT_GE(ink.Left, VLMulDiv(20, page.Width(), 210));
  EXPECT_GE(ink.Top, VLMulDiv(20, page.Height(), 297));
  // The right side has room to spare: 20 mm on the left and a text area two inches narrower than
  // the page leave about 30.8 mm here.
  EXPECT_LT(ink.Right, page.Width() - VLMulDiv(20, page.Width(), 210));
  EXPECT_LT(other, dark);
}

TEST_F(Print, BackColourOverlineAndRulesArePrinted) {
  source.AppendParagraph("marked text", kMarked);
  source.AppendRule(1, 0, clBlue);
  source.AppendParagraph("after the rule", 0);
  ASSERT_EQ(Paginate(), 1);
  vlp->PrintDocument("decorations", 1, false);
  const TBitmap& page = printer->Page(0);
  const TPrintableVL& view = vlp->View();
  const auto& lines = DrawLines();
  // Colour values hold red in the low byte, so 0x0000FF is red and 0xFF0000, used for the rule
  // below, is blue.
  const TRect red = InkBox(page, [](TColor c) { return ColorToRGB(c) == 0x0000FF; });
  ASSERT_LE(red.Left, red.Right);
  EXPECT_EQ(red.Top, view.TopOffset() + lines[0].Top + 1);  // the overline covers the first row of pixels
  EXPECT_GE(red.Left, view.LeftOffset() + lines[0].Left);
  // The overline is one pixel in the text's colour along the piece's top.
  for (int x = red.Left; x < red.Right; x += 5) EXPECT_TRUE(IsDark(page.Pixel(x, red.Top - 1))) << x;
  const TRect blue = InkBox(page, [](TColor c) { return ColorToRGB(c) == 0xFF0000; });
  ASSERT_LE(blue.Left, blue.Right);
  // The rule lies five screen pixels inside its item, scaled to the printer: 10 pixels down if the
  // printer has twice the screen's resolution. The same inset applies at both ends.
  EXPECT_EQ(blue.Top, view.TopOffset() + lines[1].Top + VLMulDiv(5, view.PrinterPPIY(), view.ScreenPPIY()));
  EXPECT_EQ(blue.Top, blue.Bottom);
  EXPECT_EQ(blue.Left, view.LeftOffset() + lines[1].Left + VLMulDiv(5, view.PrinterPPIX(), view.ScreenPPIX()));
  // The final 1 is taken off because the box's Right is the last blue pixel itself, not the one
  // after it.
  EXPECT_EQ(blue.Right, view.LeftOffset() + view.ViewWidth() -
                            VLMulDiv(source.RightMargin + 5, view.PrinterPPIX(), view.ScreenPPIX()) - 1);
}

TEST_F(Print, ImageListPicturesAreScaledToThePrinter) {
  TImageList list(8, 8);
  // Opaque green, 8 by 8 pixels. With just the middle byte set, the colour reads the same whether
  // red or blue comes first, so it can be compared with 0x00C000 below.
  std::vector<uint32_t> green(64, 0xFF00C000);
  list.AddPixels(green.data(), 8, 8);
  source.AppendImageItem(0, &list, true);
  source.AppendText(" picture", 0, -1);
  // At twice the screen's resolution the 8 pixel picture must cover exactly 16 pixels on paper.
  UsePrinter(TMemoryPrinterSetup{ScreenPPI() * 2});
  ASSERT_EQ(Paginate(), 1);
  vlp->PrintDocument("picture", 1, false);
  const TRect box = InkBox(printer->Page(0), [](TColor c) { return ColorToRGB(c) == 0x00C000; });
  const TPrintableVL& view = vlp->View();
  const auto& lines = DrawLines();
  EXPECT_EQ(box.Left, view.LeftOffset() + lines[0].Left);
  EXPECT_EQ(box.Top, view.TopOffset() + lines[0].Top);
  EXPECT_EQ(box.Right - box.Left + 1, 16);
  EXPECT_EQ(box.Bottom - box.Top + 1, 16);
}

TEST_F(Print, APictureThatScrollsWithTheTextIsPrintedTiled) {
  TBitmap tile(32, 32, TPixelFormat::pf32bit);
  tile.Canvas().Brush().SetColor(0x00E0FF);
  tile.Canvas().FillRect(Rect(0, 0, 32, 32));
  tile.Canvas().Brush().SetColor(0xFFE000);
  // Only the top left quarter gets the second colour, so a tile shifted in either direction shows
  // up in the pixel check.
  tile.Canvas().FillRect(Rect(0, 0, 16, 16));
  source.SetBackgroundBitmap(tile);
  source.SetBackgroundStyle(TBackgroundStyle::bsTiledAndScrolled);
  Lines(300);
  // Screen resolution on paper: one tile pixel is one page pixel.
  UsePrinter(TMemoryPrinterSetup{ScreenPPI()});
  ASSERT_GT(Paginate(), 1);
  vlp->PrintDocument("tiled", 1, false);
  EXPECT_EQ(source.BackgroundStyle(), TBackgroundStyle::bsTiledAndScrolled);
  // The print view swaps scrolling tiles for fixed ones, which restart on each page, while the
  // source keeps its own setting.
  EXPECT_EQ(vlp->View().BackgroundStyle(), TBackgroundStyle::bsTiled);
  const TPrintableVL& view = vlp->View();
  for (int p : {0, 1}) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const TBitmap& page = printer->Page(p);
    // Right of the text, each tile starts again at the printable area's corner on every page.
    const int x0 = view.LeftOffset() + view.ViewWidth() - 64;
    for (int y = 0; y < 64; y += 3)
      for (int x = 0; x < 64; x += 5) {
        const int px = x0 + x, py = view.TopOffset() + y;
        // Tiles are counted from the printable corner, not the sheet's. A pixel 40 to the right of
        // it and 33 below gives 8 and 1, both under 16, so it lies in the light quarter.
        const bool light = ((px - view.LeftOffset()) % 32) < 16 && (y % 32) < 16;
        ASSERT_EQ(ColorToRGB(page.Pixel(px, py)), light ? 0xFFE000u : 0x00E0FFu) << px << "," << py;
      }
    EXPECT_TRUE(IsWhite(page.Pixel(view.LeftOffset() - 1, view.TopOffset())));
  }
}

TEST_F(Print, AnEmptyLogIsAnEmptyJob) {
  // With nothing to lay out there are no pages, yet PrintDocument still opens and ends a job under
  // its title.
  EXPECT_EQ(Paginate(), 0);
  vlp->PrintDocument("empty", 1, false);
  EXPECT_EQ(printer->Jobs(), 1);
  EXPECT_TRUE(printer->Job().Ended);
  EXPECT_EQ(printer->PageCount(), 0);
  EXPECT_EQ(printer->Job().Title, "empty");
}

struct ErrorCase {
  bool WithStyle;
  int PageNo;
  const char* Message;
};

class PrintErrors : public Print, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(PrintErrors, RenderPageRefusesWithTheSystemsText) {
  const ErrorCase e = GetParam();
  Lines(3);
  ASSERT_EQ(Paginate(), 1);
  // The style is removed after pagination, so page 1 exists and the missing style is the one
  // reason left to refuse.
  if (!e.WithStyle) vlp->View().SetStyle(nullptr);
  TBitmap sheet(50, 50, TPixelFormat::pf32bit);
  try {
    vlp->View().RenderPage(e.PageNo, sheet.Canvas());
    // Reached when RenderPage returns normally; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const EVellumError& x) {
    EXPECT_STREQ(x.what(), e.Message);
  }
}

// The log has one page, so 0 and 2 are the nearest invalid numbers on either side of the valid 1.
INSTANTIATE_TEST_SUITE_P(Errors, PrintErrors,
                         ::testing::Values(ErrorCase{false, 1, "Style of printable TVellum component is not assigned"},
                                           ErrorCase{true, 0, "Invalid page number is specified for printing"},
                                           ErrorCase{true, 2, "Invalid page number is specified for printing"}));

TEST_F(Print, TheScreenViewKeepsItsItemsAndLooks) {
  TVLStyle white;
  white.SetColor(clWhite);
  style.SetColor(clNavy);
  style.TextStyles()[0].Color = clYellow;
  style.TextStyles()[kLink].Color = clYellow;
  // With no colour of its own the view shows the style sheet's navy, which the last check looks
  // for.
  source.SetColor(clNone);
  for (int i = 0; i < 30; ++i) {
    source.AppendParagraph("line " + std::to_string(i), 0);
    source.AppendText(" link", kLink, -1);
  }
  form.HandleNeeded();
  source.LayoutAll();
  auto shot = [&] {
    TBitmap b(source.ClientWidth(), source.ClientHeight(), TPixelFormat::pf32bit);
    source.PaintTo(b.Canvas().Handle());
    return b;
  };
  const TBitmap before = shot();
  const size_t linesBefore = source.Formatter().DrawLines.size();
  // Remembers which item the fourth jump leads to, since laying the items out for print must not
  // renumber the links on screen.
  const int jumpBefore = source.ItemOfJump(source.FirstJumpNo + 3);

  vlp->TakeDocument(source);
  // The white sheet goes to the print view between TakeDocument and Paginate, so layout and
  // printing use it while source keeps its own.
  vlp->View().SetStyle(&white);
  ASSERT_GE(vlp->Paginate(vlkPictures | vlkImages), 1);
  vlp->PrintDocument("keep", 1, false);
  vlp->Release();
  // vlp belongs to the fixture and would outlive the local white sheet its view was given, so it
  // is destroyed here, ahead of the second picture.
  vlp.reset();

  EXPECT_EQ(source.ItemCount(), 60);
  EXPECT_EQ(source.Items().ItemText(58), "line 29");
  EXPECT_EQ(source.Items().Style(), &style);
  EXPECT_EQ(source.Style(), &style);
  // Lays the log out again, so the comparison shows that the items themselves are unharmed, not
  // just that an old layout survived.
  source.LayoutAll();
  EXPECT_EQ(source.Formatter().DrawLines.size(), linesBefore);
  EXPECT_EQ(source.ItemOfJump(source.FirstJumpNo + 3), jumpBefore);
  const TBitmap after = shot();
  ASSERT_EQ(after.Width(), before.Width());
  int differ = 0;
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x) differ += before.Pixel(x, y) != after.Pixel(x, y);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(ColorToRGB(after.Pixel(after.Width() - 3, 2)), ColorToRGB(clNavy));
}

struct CopiesCase {
  bool CanCopy;
  int Copies;
  bool Collate;
  std::vector<int> Sent;  // page numbers in the order the device got them
  int CopiesInJob;        // the device's copy count while printing
};

class PrintCopies : public Print, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(PrintCopies, PagesAreRepeatedOrLeftToTheDevice) {
  const CopiesCase c = GetParam();
  Lines(90);
  // A coarse 60 pixels per inch keeps the pages small. This printer cannot copy, and one plain job
  // on it records what each page looks like.
  UsePrinter(TMemoryPrinterSetup{60, 210, 297, false, 1, 16});
  ASSERT_EQ(Paginate(), 2);
  vlp->PrintDocument("reference", 1, false);
  ASSERT_EQ(printer->PageCount(), 2);
  // Copied out now, because the next UsePrinter destroys this printer together with its job.
  const uint64_t fingerprints[] = {printer->Job().Fingerprints[0], printer->Job().Fingerprints[1]};
  // Were the two pages alike, the order in which they were sent could not be told from their
  // fingerprints.
  ASSERT_NE(fingerprints[0], fingerprints[1]);

  // The printer starts with a copy count of 7, a value no case asks for, so a count left unchanged
  // during the job or not restored after it is noticed.
  UsePrinter(TMemoryPrinterSetup{60, 210, 297, c.CanCopy, 7, 16});
  ASSERT_EQ(Paginate(), 2);
  std::vector<int> events;
  vlp->OnSendingToPrinter = [&](TVellum*, int page, TVLPrintingStep step) {
    if (step == PrintStepPage) {
      events.push_back(page);
      EXPECT_EQ(printer->Copies(), c.CopiesInJob);
    }
  };
  vlp->PrintDocument("copies", c.Copies, c.Collate);
  std::vector<int> sent;
  // Turns each fingerprint back into a page number. An unknown page becomes 0, which no expected
  // list contains, so the comparison fails.
  for (uint64_t f : printer->Job().Fingerprints) sent.push_back(f == fingerprints[0] ? 1 : f == fingerprints[1] ? 2 : 0);
  EXPECT_EQ(sent, c.Sent);
  EXPECT_EQ(events, c.Sent);
  EXPECT_EQ(printer->Job().DeviceCopies, c.CopiesInJob);
  EXPECT_EQ(printer->Copies(), 7);  // put back afterwards
}

// Without device copies the pages are sent repeatedly with the device's count at 1: two copies go
// 1, 2, 1, 2 collated and 1, 1, 2, 2 otherwise. A device that can copy gets each page once and the
// count of 3, whether collated or not.
INSTANTIATE_TEST_SUITE_P(Copies, PrintCopies,
                         ::testing::Values(CopiesCase{false, 2, true, {1, 2, 1, 2}, 1},
                                           CopiesCase{false, 2, false, {1, 1, 2, 2}, 1},
                                           CopiesCase{false, 1, true, {1, 2}, 1},
                                           CopiesCase{true, 3, true, {1, 2}, 3},
                                           CopiesCase{true, 3, false, {1, 2}, 3}));

}  // namespace
