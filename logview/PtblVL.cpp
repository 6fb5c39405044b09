/*
 * Prints a log view by laying its items out a second time, at the printer's resolution, and
 * drawing that layout page by page. TVLPrint drives a hidden TPrintableVL that holds a reference
 * to the source view's items: TakeDocument binds them, Paginate builds draw lines and page starts,
 * PrintDocument renders the pages, and Release lets the items go. Rendering reads the offsets,
 * resolutions and pages that the last Paginate stored, so it must come after it. Text is placed
 * directly in printer pixels; backgrounds and images are composed at screen resolution and
 * stretched.
 */
#include "logview/PtblVL.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole inches in a number of millimetres, rounded: 40 mm is 2 inches.
int WholeInches(int mm) { return static_cast<int>(std::lround(static_cast<double>(mm) * 5.0 / 127.0)); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TPrintableVL

TPrintableVL::TPrintableVL(TWinControl* parent, TVLPrint* owner, TPrinterDevice& printer, TVLItems& sharedItems)
    : TVellum(parent, sharedItems), FOwner(owner), FPrinter(printer) {
  SetVisible(false);
  SetOptions(0);
  Formatter().MakeJumps = false;
  SetVScrollVisible(false);
}

TPrintableVL::~TPrintableVL() = default;

// The source's margins are only kept aside here; Paginate applies them. None of the setters below
// can start a layout, because DoLayout does nothing until Paginate raises its flag.
void TPrintableVL::TakeDocument(const TVellum& source) {
  ClearDocument();
  FSourceLeftMargin = source.LeftMargin;
  FSourceRightMargin = source.RightMargin;
  SetStyle(source.Style());
  SetBackgroundBitmap(source.BackgroundBitmap());
  SetBackgroundStyle(source.BackgroundStyle());
  SetColor(source.Color());
}

void TPrintableVL::ClearDocument() {
  TVellum::ClearDocument();  // the items are shared: only the layout goes
  FPages.clear();
}

void TPrintableVL::Raise(const TVLPrintingEvent& e, int pageCompleted, TVLPrintingStep step) {
  // Calling an empty std::function throws, so an event without a handler is skipped.
  if (e) e(this, pageCompleted, step);
}

void TPrintableVL::DoLayout(bool, int, bool onlyAppended, TCanvas& canvas) {
  // Only pagination lays out, on the printer: a resize of the hidden window is no reason to.
  if (!Style() || !FPaginating) return;
  // FPrinterPPIX and FPrinterPPIY must already hold the device's values. The fonts come from the
  // same cache that DrawTextLine uses, so text is drawn with the fonts it was measured with.
  TPrinterMeasurer gdi(canvas, FPrintFonts, FPrinterPPIX, FPrinterPPIY);
  TVLCachedMeasurer measurer(gdi, FPrintWidths);
  TLayoutParams p = MakeParams(measurer);
  p.ClientWidth = FViewWidth;  // the page's, whatever the hidden window's size
  Formatter().Layout(Items(), *Style(), measurer, p, onlyAppended);
}

int TPrintableVL::Paginate() {
  Raise(OnFormatting, 0, PrintStepBegin);
  SetVScrollVisible(false);
  {
    // The resolution, page size and layout below are all taken while the canvas is open; the guard
    // closes it even if one of them throws.
    FPrinter.OpenCanvas();
    struct TClose {
      TPrinterDevice& P;
      ~TClose() { P.CloseCanvas(); }
    } close{FPrinter};
    FPrinterPPIX = FPrinter.PixelsPerInchX();
    FPrinterPPIY = FPrinter.PixelsPerInchY();
    const int pageW = FPrinter.PageWidth(), pageH = FPrinter.PageHeight();
    // The area loses whole inches, while the offsets below scale the exact millimetres. With 20 mm
    // on both sides at 600 pixels per inch, 40 mm rounds to 2 inches and takes 1200 pixels off the
    // page width.
    FViewWidth = std::max(0, pageW - FPrinterPPIX * WholeInches(LeftMarginMM + RightMarginMM));
    FViewHeight = std::max(0, pageH - FPrinterPPIY * WholeInches(TopMarginMM + BottomMarginMM));
    // Must stay ahead of FPaginating = true: a layout set off by this resize is then ignored, and
    // the document is laid out once, by the direct call below.
    SetBounds(0, 0, FViewWidth, FViewHeight);
    FLeftOffset = VLMulDiv(LeftMarginMM, pageW, FPrinter.PageWidthMM());
    FRightOffset = VLMulDiv(RightMarginMM, pageW, FPrinter.PageWidthMM());
    FTopOffset = VLMulDiv(TopMarginMM, pageH, FPrinter.PageHeightMM());
    FBottomOffset = VLMulDiv(BottomMarginMM, pageH, FPrinter.PageHeightMM());
    FScreenPPIX = ScreenPixelsPerInchX();
    FScreenPPIY = ScreenPixelsPerInchY();
    LeftMargin = FSourceLeftMargin;
    RightMargin = FSourceRightMargin;
    FPaginating = true;
    struct TDone {
      bool& Flag;
      ~TDone() { Flag = false; }
    } done{FPaginating};
    DoLayout(false, 0, false, FPrinter.Canvas());
  }

  // Page entries are indexes into DrawLines, so those of an earlier layout mean nothing now. A
  // layout without lines has no pages.
  FPages.clear();
  const auto& lines = Formatter().DrawLines;
  const size_t n = lines.size();
  if (n == 0) return 0;

  FPages.push_back(TVLPageInfo{0, 0});
  Raise(OnFormatting, 0, PrintStepPage);
  // Index of the first line after from that begins a new row, or n when there is none.
  auto rowEnd = [&](size_t from) {
    size_t e = from + 1;
    while (e < n && !lines[e].FromNewLine) ++e;
    return e;
  };
  // One pass: a row that does not fit is walked once more from the top of the next page.
  size_t rowStart = 0;
  // Breaks fall between rows. With a view height of 100 and rows 40 high at 0, 40 and 80, the
  // third ends at 120, so a page starts at 80 and that row is tested again against 180. FirstLine
  // grows with each page added, so the loop ends.
  for (size_t i = 0; i < n;) {
    if (lines[i].FromNewLine) rowStart = i;
    const TVLPageInfo page = FPages.back();
    // Widened to 64 bits so that the sums cannot overflow in a very long document.
    if (int64_t(lines[i].Top) + lines[i].Height <= int64_t(page.PageTop) + FViewHeight) {
      ++i;
      continue;
    }
    size_t start = rowStart;
    if (start == static_cast<size_t>(page.FirstLine)) {
      // The row alone is taller than a page: it keeps the page to itself.
      start = rowEnd(i);
      if (start >= n) break;
    }
    const size_t end = rowEnd(start);
    int32_t top = lines[start].Top;
    // Items of one row can have different tops. The page starts at the highest, or a taller item
    // later in the row would stick out above the page's top offset.
    for (size_t k = start + 1; k < end; ++k) top = std::min(top, lines[k].Top);
    // Raised before the new page is added, so the count covers finished pages only: three pages
    // report 0, 1, 2 and, after the loop, 3.
    Raise(OnFormatting, PageCount(), PrintStepPage);
    FPages.push_back(TVLPageInfo{top, static_cast<int32_t>(start)});
    i = rowStart = start;
  }
  Raise(OnFormatting, PageCount(), PrintStepPage);
  Raise(OnFormatting, PageCount(), PrintStepEnd);
  return PageCount();
}

// pageNo is 1-based, so as an index it already names the following page, whose first line ends
// this one. The last page runs to the end of the draw lines.
size_t TPrintableVL::PageEnd(int pageNo) const {
  return pageNo < PageCount() ? static_cast<size_t>(FPages[static_cast<size_t>(pageNo)].FirstLine)
                              : Formatter().DrawLines.size();
}

void TPrintableVL::PaintPageBackground(TCanvas& canvas) {
  // Left null when the page gets a plain colour; DrawImageLine tells by this which background to
  // put under an image.
  FPageBackground.reset();
  if (!BackgroundBitmap().Empty() && BackgroundStyle() != TBackgroundStyle::bsNoBitmap) {
    // Paper does not scroll: a picture that scrolls with the text on screen is tiled on the page.
    if (BackgroundStyle() == TBackgroundStyle::bsTiledAndScrolled) SetBackgroundStyle(TBackgroundStyle::bsTiled);
    // The page area in screen pixels: 3000 printer pixels at 600 per inch become 480 at 96, and
    // the StretchDraw below brings them back to 3000. The minimum of 1 keeps the bitmap from
    // having no size when the margins use up the page.
    const int w = std::max(1, VLMulDiv(FViewWidth, FScreenPPIX, FPrinterPPIX));
    const int h = std::max(1, VLMulDiv(FViewHeight, FScreenPPIY, FPrinterPPIY));
    FPageBackground = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
    PaintBackground(FPageBackground->Canvas(), Rect(0, 0, w, h), w, h, BackgroundBitmap(), BackgroundStyle(),
                    EffectiveColor(), 0, 0);
    canvas.StretchDraw(Rect(FLeftOffset, FTopOffset, FLeftOffset + VLMulDiv(w, FPrinterPPIX, FScreenPPIX),
                            FTopOffset + VLMulDiv(h, FPrinterPPIY, FScreenPPIY)),
                       *FPageBackground);
    return;
  }
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  canvas.Brush().SetColor(EffectiveColor());
  canvas.FillRect(Rect(FLeftOffset, FTopOffset, FLeftOffset + FViewWidth, FTopOffset + FViewHeight));
}

void TPrintableVL::RenderPage(int pageNo, TCanvas& canvas) {
  if (!Style()) throw EVellumError("Style of printable TVellum component is not assigned");
  if (pageNo < 1 || pageNo > PageCount()) throw EVellumError("Invalid page number is specified for printing");
  const TVLPageInfo& page = FPages[static_cast<size_t>(pageNo - 1)];
  PaintPageBackground(canvas);
  const auto& lines = Formatter().DrawLines;
  // Moves document Y to paper Y: a line whose top equals PageTop lands exactly on FTopOffset.
  const int dy = FTopOffset - page.PageTop;
  // No text style is negative, so the first text line of each page sets its font.
  int lastStyle = -1;
  for (size_t i = static_cast<size_t>(page.FirstLine), end = PageEnd(pageNo); i < end; ++i) {
    const TVLDrawLineInfo& line = lines[i];
    const int x = FLeftOffset + line.Left, y = line.Top + dy;
    const int kind = Items().GetItemStyle(line.ItemNo);
    if (kind == vlsRule)
      DrawRuleLine(canvas, line, y);
    else if (kind == vlsImage)
      DrawImageLine(canvas, line, x, y, line.Top - page.PageTop);
    else if (kind >= 0)
      DrawTextLine(canvas, line, x, y, lastStyle);
  }
  // DrawTextLine may leave the brush clear.
  canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

void TPrintableVL::DrawTextLine(TCanvas& canvas, const TVLDrawLineInfo& line, int x, int y, int& lastStyle) {
  const int styleNo = Items().GetItemStyle(line.ItemNo);
  const TFontInfo& fi = Style()->TextStyles()[styleNo];
  if (styleNo != lastStyle) {
    TFont f;
    fi.AssignTo(f);
    canvas.Font() = f;
    // Lays the cached printer-resolution font over the one just assigned; lines that follow in the
    // same style skip this.
    canvas.SetFontHandle(FPrintFonts.Get(f, FPrinterPPIY));
    lastStyle = styleNo;
  }
  canvas.Font().SetColor(fi.Color);
  if (fi.BackColor != clNone) {
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(fi.BackColor);
    // The gap before the text lies outside what TextOut paints and would show as a hole in the
    // background colour.
    if (line.SpaceBefore > 0) canvas.FillRect(Rect(x, y, x + line.SpaceBefore, y + line.Height));
  } else {
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
  }
  // Offs counts from 1, substr from 0.
  canvas.TextOut(x + line.SpaceBefore, y,
                 Items().ItemText(line.ItemNo).substr(static_cast<size_t>(line.Offs - 1), line.Length));
  if (fi.StyleEx & vlfsOverline) {
    canvas.Pen().SetColor(fi.Color);
    canvas.Pen().SetWidth(1);
    canvas.MoveTo(x, y);
    canvas.LineTo(x + line.SpaceBefore + line.Width, y);
  }
}

void TPrintableVL::DrawImageLine(TCanvas& canvas, const TVLDrawLineInfo& line, int x, int y, int pageY) {
  const TVLItemInfo info = Items().ItemInfo(line.ItemNo);
  const auto* list = reinterpret_cast<const TImageList*>(info.Data);
  if (!list) return;
  const int w = list->Width(), h = list->Height();
  // The image is first drawn over a copy of what lies behind it, so its transparent parts show the
  // page background after stretching. A 16-pixel image at 96 per inch covers 100 printer pixels at
  // 600.
  TBitmap picture(w, h, TPixelFormat::pf32bit);
  if (FPageBackground) {
    // The picture's place on the screen-resolution page background.
    const int sx = VLMulDiv(line.Left, FScreenPPIX, FPrinterPPIX), sy = VLMulDiv(pageY, FScreenPPIY, FPrinterPPIY);
    picture.Canvas().CopyRect(Rect(0, 0, w, h), FPageBackground->Canvas(), Rect(sx, sy, sx + w, sy + h));
  } else {
    picture.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
    picture.Canvas().Brush().SetColor(EffectiveColor());
    picture.Canvas().FillRect(Rect(0, 0, w, h));
  }
  // The low 16 bits of Value are the index in the image list that Data points to.
  list->Draw(picture.Canvas(), 0, 0, info.Value & 0xFFFF);
  canvas.StretchDraw(Rect(x, y, x + VLMulDiv(w, FPrinterPPIX, FScreenPPIX), y + VLMulDiv(h, FPrinterPPIY, FScreenPPIY)),
                     picture);
}

void TPrintableVL::DrawRuleLine(TCanvas& canvas, const TVLDrawLineInfo& line, int y) {
  const TVLItemInfo info = Items().ItemInfo(line.ItemNo);
  TColor colour = static_cast<TColor>(info.Value);
  // A rule without a colour of its own takes that of the first text style.
  if (colour == clNone) colour = Style()->TextStyles()[0].Color;
  auto scaleX = [&](int v) { return VLMulDiv(v, FPrinterPPIX, FScreenPPIX); };
  canvas.Pen().SetColor(colour);
  canvas.Pen().SetWidth(std::max<int>(1, static_cast<int>(info.Data & 0xFF)));
  // The insets are screen pixels and must be scaled: 5 at 96 per inch is about 31 at 600.
  const int ly = y + VLMulDiv(5, FPrinterPPIY, FScreenPPIY);
  canvas.MoveTo(FLeftOffset + line.Left + scaleX(5), ly);
  canvas.LineTo(FLeftOffset + FViewWidth - scaleX(RightMargin + 5), ly);
}

void TPrintableVL::PrintPageRange(int firstPage, int lastPage, bool collate, int copies, const std::string& title) {
  Raise(OnSendingToPrinter, 0, PrintStepBegin);
  FPrinter.SetTitle(title);
  copies = std::max(1, copies);
  // The printer's own copy count is put back afterwards, also when the job fails (not from a destructor:
  // restoring may throw, and the job's own error is the one to report then).
  const int previousCopies = FPrinter.Copies();
  int repeats = copies;
  // Either the printer multiplies the sheets and the loops run once, or its count is set to 1 and
  // the loops repeat them. Doing both would square the number of copies.
  if (FPrinter.CanCopy()) {
    FPrinter.SetCopies(copies);
    repeats = 1;
  } else {
    FPrinter.SetCopies(1);
  }

  try {
    FPrinter.BeginDoc();
    auto send = [&](int pageNo, bool lastSheet) {
      RenderPage(pageNo, FPrinter.Canvas());
      Raise(OnSendingToPrinter, pageNo, PrintStepPage);
      // A NewPage after the last sheet would add a blank one.
      if (!lastSheet) FPrinter.NewPage();
    };
    // Two copies of pages 1 to 2 go out as 1, 2, 1, 2 when collated and as 1, 1, 2, 2 otherwise.
    if (collate) {
      for (int c = 1; c <= repeats; ++c)
        for (int p = firstPage; p <= lastPage; ++p) send(p, c == repeats && p == lastPage);
    } else {
      for (int p = firstPage; p <= lastPage; ++p)
        for (int c = 1; c <= repeats; ++c) send(p, c == repeats && p == lastPage);
    }
    FPrinter.EndDoc();
  } catch (...) {
    FPrinter.Abort();
    try {
      FPrinter.SetCopies(previousCopies);
    } catch (...) {
      // The failed job's error goes on; a count not restored on top of it changes nothing for the user.
    }
    throw;
  }
  // Outside the try, since the document has ended by now: a failure here reaches the caller
  // without an Abort.
  FPrinter.SetCopies(previousCopies);
  Raise(OnSendingToPrinter, 0, PrintStepEnd);
}

// ---------------------------------------------------------------------------------------------------------
// TVLPrint

TVLPrint::TVLPrint(TWinControl* owner, TPrinterDevice& printer) : FOwner(owner), FPrinter(printer) {
  // FNoItems is declared before FView, so it is built before the view that refers to it and
  // destroyed after it.
  Rebind(FNoItems);
}

TVLPrint::~TVLPrint() = default;

// A view's items are fixed at construction, so other items need a new view. Only the millimetre
// margins carry over; a style sheet or handler set on the old view is lost. The old view is
// replaced last, so it stays in place if construction throws.
void TVLPrint::Rebind(TVLItems& items) {
  auto view = std::make_unique<TPrintableVL>(FOwner, this, FPrinter, items);
  if (FView) {
    view->LeftMarginMM = FView->LeftMarginMM;
    view->RightMarginMM = FView->RightMarginMM;
    view->TopMarginMM = FView->TopMarginMM;
    view->BottomMarginMM = FView->BottomMarginMM;
  }
  FView = std::move(view);
}

void TVLPrint::TakeDocument(TVellum& view) {
  Rebind(view.Items());
  FView->TakeDocument(view);
}

int TVLPrint::Paginate(TVLLayoutKinds kinds) {
  TVLFormatter& f = FView->Formatter();
  f.LayoutPictures = (kinds & vlkPictures) != 0;
  f.LayoutControls = (kinds & vlkControls) != 0;
  f.LayoutImages = (kinds & vlkImages) != 0;
  // Handed over on each call, because Rebind makes views without handlers.
  FView->OnFormatting = OnFormatting;
  return FView->Paginate();
}

void TVLPrint::PrintDocument(const std::string& title, int copies, bool collate) {
  FView->OnSendingToPrinter = OnSendingToPrinter;
  FView->OnPrintComponent = OnPrintComponent;
  FView->PrintAllPages(title, copies, collate);
}

void TVLPrint::Release() {
  FView->ClearDocument();
  // Ends the reference to the source's items, after which the source view may be destroyed.
  Rebind(FNoItems);
}
