// Printing a log view: its document is laid out again at the printer's resolution by a hidden view that
// shares the source view's items, cut into pages between rows, and sent to a printer device page by page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logview/Vellum.h"
#include "platform/Printers.h"

class TControl;
class TVLPrint;

enum TVLPrintingStep { PrintStepBegin, PrintStepPage, PrintStepEnd };

// PageCompleted counts the pages finished so far (0 with PrintStepBegin and while sending PrintStepEnd).
using TVLPrintingEvent = std::function<void(TVellum* Sender, int PageCompleted, TVLPrintingStep Step)>;
// Declared for the chat's use; never raised here.
using TVLPrintComponentEvent = std::function<void(TVLPrint* Sender, TWinControl* PrintMe, TBitmap* ComponentImage)>;

// Which non-text kinds the printer layout includes.
using TVLLayoutKinds = uint8_t;
constexpr TVLLayoutKinds vlkPictures = 1 << 0;
constexpr TVLLayoutKinds vlkControls = 1 << 1;
constexpr TVLLayoutKinds vlkImages = 1 << 2;  // image-list pictures

struct TVLPageInfo {
  int32_t PageTop = 0;    // document Y (printer pixels) where the page starts
  int32_t FirstLine = 0;  // first draw line of the page
};

// Measures on a printer canvas with fonts made for the printer's resolution as the device reports it,
// which a memory context cannot tell by itself. Measuring itself is the GDI measurer's; the printable view
// puts its widths cache in front of it.
class TPrinterMeasurer : public ITextMeasurer {
public:
  TPrinterMeasurer(TCanvas& canvas, TFontCache& fonts, int ppiX, int ppiY)
      : FText(canvas), FDC(canvas.Handle()), FFonts(fonts), FPPIX(ppiX), FPPIY(ppiY) {}
  ~TPrinterMeasurer() override {
    if (FOldFont) SelectObject(FDC, FOldFont);
  }
  TPrinterMeasurer(const TPrinterMeasurer&) = delete;
  TPrinterMeasurer& operator=(const TPrinterMeasurer&) = delete;

  void SetFont(const TFontInfo& f) override {
    TFont look;
    f.AssignTo(look);
    HGDIOBJ prev = SelectObject(FDC, FFonts.Get(look, FPPIY));
    if (!FOldFont) FOldFont = prev;
  }
  TTextMetrics Metrics() override { return FText.Metrics(); }
  TSize Extent(std::string_view text) override { return FText.Extent(text); }
  int FitCount(std::string_view text, int maxWidth) override { return FText.FitCount(text, maxWidth); }
  int PixelsPerInchX() override { return FPPIX; }
  int PixelsPerInchY() override { return FPPIY; }
  bool CodePageWidths(int (&widths)[256]) override { return FText.CodePageWidths(widths); }

private:
  TGdiMeasurer FText;  // never given a font of its own: it measures with the one selected here
  HDC FDC;
  TFontCache& FFonts;
  int FPPIX, FPPIY;
  HGDIOBJ FOldFont = nullptr;
};

// The hidden view that does the printing work. It lays out the items of another view (shared, never
// changed or freed here; they must outlive this view) at the printer's resolution and renders pages of
// that layout.
class TPrintableVL : public TVellum {
public:
  TPrintableVL(TWinControl* parent, TVLPrint* owner, TPrinterDevice& printer, TVLItems& sharedItems);
  ~TPrintableVL() override;

  // Takes the view's margins, sheet, background (a copy) and colour; the items are those given at
  // construction, normally the same view's.
  void TakeDocument(const TVellum& source);
  // Forgets the layout and the pages; the shared items stay as they are.
  void ClearDocument() override;

  int LeftMarginMM = 20;
  int RightMarginMM = 20;
  int TopMarginMM = 20;
  int BottomMarginMM = 20;

  // The printable area and the margins in printer pixels, from the last Paginate.
  int ViewWidth() const { return FViewWidth; }
  int ViewHeight() const { return FViewHeight; }
  int LeftOffset() const { return FLeftOffset; }
  int TopOffset() const { return FTopOffset; }
  int RightOffset() const { return FRightOffset; }
  int BottomOffset() const { return FBottomOffset; }
  // The source view's margins in screen pixels.
  int SourceLeftMargin() const { return FSourceLeftMargin; }
  int SourceRightMargin() const { return FSourceRightMargin; }
  int ScreenPPIX() const { return FScreenPPIX; }
  int ScreenPPIY() const { return FScreenPPIY; }
  int PrinterPPIX() const { return FPrinterPPIX; }
  int PrinterPPIY() const { return FPrinterPPIY; }

  // Lays the document out on the printer and cuts it into pages; answers the page count.
  int Paginate();
  int PageCount() const { return static_cast<int>(FPages.size()); }
  const std::vector<TVLPageInfo>& Pages() const { return FPages; }
  // Draws page PageNo (1-based) on a printer-resolution canvas. EVellumError without a style sheet or for
  // a page number outside 1..PageCount.
  void RenderPage(int pageNo, TCanvas& canvas);
  void PrintPageRange(int firstPage, int lastPage, bool collate, int copies, const std::string& title);
  void PrintAllPages(const std::string& title, int copies, bool collate) {
    PrintPageRange(1, PageCount(), collate, copies, title);
  }

  TVLPrint* PrintComponent() const { return FOwner; }
  TPrinterDevice& Printer() const { return FPrinter; }

  TVLPrintingEvent OnFormatting;
  TVLPrintingEvent OnSendingToPrinter;
  TVLPrintComponentEvent OnPrintComponent;

protected:
  // Lays the items out on a printer canvas at the printer's resolution, FViewWidth wide.
  void DoLayout(bool keepPosition, int depth, bool onlyAppended, TCanvas& canvas) override;

private:
  void Raise(const TVLPrintingEvent& e, int pageCompleted, TVLPrintingStep step);
  // Last draw line (exclusive) of a page.
  size_t PageEnd(int pageNo) const;
  void PaintPageBackground(TCanvas& canvas);
  void DrawTextLine(TCanvas& canvas, const TVLDrawLineInfo& line, int x, int y, int& lastStyle);
  void DrawImageLine(TCanvas& canvas, const TVLDrawLineInfo& line, int x, int y, int pageY);
  void DrawRuleLine(TCanvas& canvas, const TVLDrawLineInfo& line, int y);

  TVLPrint* FOwner;
  TPrinterDevice& FPrinter;
  std::vector<TVLPageInfo> FPages;
  int FLeftOffset = 0, FTopOffset = 0, FRightOffset = 0, FBottomOffset = 0;
  int FSourceLeftMargin = 5, FSourceRightMargin = 5;
  int FScreenPPIX = 96, FScreenPPIY = 96, FPrinterPPIX = 96, FPrinterPPIY = 96;
  int FViewWidth = 0, FViewHeight = 0;  // the printable area, printer pixels
  bool FPaginating = false;
  TFontCache FPrintFonts;
  TVLWidthsCache FPrintWidths;  // the sheet's fonts measured once at the printer's resolution
  std::unique_ptr<TBitmap> FPageBackground;  // the page's background at screen resolution, while rendering
};

// The printer component: prints a view's document on the device it was given.
class TVLPrint {
public:
  // The hidden view is a child window of owner (may be null: a hidden top-level window).
  TVLPrint(TWinControl* owner, TPrinterDevice& printer);
  ~TVLPrint();
  TVLPrint(const TVLPrint&) = delete;
  TVLPrint& operator=(const TVLPrint&) = delete;

  int LeftMarginMM() const { return FView->LeftMarginMM; }
  void SetLeftMarginMM(int v) { FView->LeftMarginMM = v; }
  int RightMarginMM() const { return FView->RightMarginMM; }
  void SetRightMarginMM(int v) { FView->RightMarginMM = v; }
  int TopMarginMM() const { return FView->TopMarginMM; }
  void SetTopMarginMM(int v) { FView->TopMarginMM = v; }
  int BottomMarginMM() const { return FView->BottomMarginMM; }
  void SetBottomMarginMM(int v) { FView->BottomMarginMM = v; }
  // Kept for the chat's settings; there is no print preview here.
  bool PreviewCorrection = true;

  TVLPrintingEvent OnFormatting;
  TVLPrintingEvent OnSendingToPrinter;
  TVLPrintComponentEvent OnPrintComponent;

  // In the order the chat calls them. The view must outlive the printing, up to Release.
  void TakeDocument(TVellum& view);
  // Answers the page count.
  int Paginate(TVLLayoutKinds kinds);
  void PrintDocument(const std::string& title, int copies, bool collate);
  // Forgets the layout and lets go of the view's items.
  void Release();

  // The hidden view, e.g. to give it the print style sheet after TakeDocument.
  TPrintableVL& View() { return *FView; }
  const TPrintableVL& View() const { return *FView; }

private:
  // A new hidden view on these items, with the current margins.
  void Rebind(TVLItems& items);

  TWinControl* FOwner;
  TPrinterDevice& FPrinter;
  TVLItems FNoItems;  // what the hidden view shows before TakeDocument and after Release
  std::unique_ptr<TPrintableVL> FView;
};
