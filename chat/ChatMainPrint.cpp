// The log's print command.
#include <exception>

#include "chat/ChatMain.h"

namespace {

// Paper is white whatever the skin paints the log with: the chat's text styles, every one in black.
void MakePrintSheet(const TVLStyle& chatSheet, TVLStyle& sheet) {
  sheet.SetTextStyles(chatSheet.TextStyles());
  sheet.SetColor(clWhite);
  for (int i = 0; i < sheet.TextStyles().Count(); ++i) sheet.TextStyles()[i].Color = clBlack;
}

// One print run: the window refuses to close while it lasts, since the printer component's hidden view
// shares the log's items; however the run ends, the component lets go of them and the window may close.
class TPrintRun {
public:
  TPrintRun(bool& notPrinting, TVLPrint& printer) : FNotPrinting(notPrinting), FPrinter(printer) {
    FNotPrinting = false;
  }
  TPrintRun(const TPrintRun&) = delete;
  TPrintRun& operator=(const TPrintRun&) = delete;
  ~TPrintRun() {
    FPrinter.Release();
    FNotPrinting = true;
  }

private:
  bool& FNotPrinting;
  TVLPrint& FPrinter;
};

}  // namespace

void TfrmChat::mitPrintClick() {
  if (!psd.Execute()) return;
  try {
    // The printer driver may show windows of its own while the job is made: the program's windows wait
    // as under a dialog, so nobody clears the log the job is reading.
    TApplication::TModalWait printing;
    // Outlives the run, whose end makes the hidden view let go of it.
    TVLStyle sheet;
    TPrintRun run(NotPrinting, vlp);
    MakePrintSheet(dm.VLStyle1, sheet);
    Printer.UsePrinter(psd.PrinterName(), psd.DevMode());
    vlp.TakeDocument(vl);
    // Black text goes on white paper: the skin's log picture, dark in most skins, would bury it.
    vlp.View().SetBackgroundStyle(TBackgroundStyle::bsNoBitmap);
    vlp.View().SetStyle(&sheet);
    vlp.Paginate(vlkPictures | vlkImages);
    vlp.PrintDocument(GetText("printtitle"), 1, false);
  } catch (const std::exception& e) {
    Application->ShowException(e);
  }
}
