/*
 * Draws each page of a print job on an in-memory bitmap. BeginDoc starts a job with a white sheet,
 * NewPage records it and starts another, and EndDoc records the last; each recorded sheet leaves a
 * fingerprint, and its picture too while there is room. FSheet doubles as a tiny measuring surface
 * between OpenCanvas and CloseCanvas outside a job.
 */
#include "platform/MemoryPrinter.h"

#include <stdexcept>

namespace {

// Rounds to the nearest pixel: 210 mm at 100 ppi gives 210127 / 254 = 827.
int MMToPixels(int mm, int ppi) {
  // In 64 bits: the set-up comes from the caller and may be large.
  const long long px = (static_cast<long long>(mm) * ppi * 10 + 127) / 254;
  if (mm <= 0 || ppi <= 0 || px <= 0 || px > 32767) throw std::invalid_argument("Memory printer page size out of range");
  return static_cast<int>(px);
}

uint64_t Fingerprint(const TBitmap& b) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  // Counts pixel bytes only, so row padding cannot affect the hash.
  const size_t rowBytes = static_cast<size_t>(b.Width()) * static_cast<size_t>(b.BitCount() / 8);
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.ScanLine(y);
    for (size_t i = 0; i < rowBytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

}  // namespace

TMemoryPrinter::TMemoryPrinter(const TMemoryPrinterSetup& setup)
    : FSetup(setup),
      FWidth(MMToPixels(setup.PageWidthMM, setup.PixelsPerInch)),
      FHeight(MMToPixels(setup.PageHeightMM, setup.PixelsPerInch)),
      FCopies(setup.Copies) {}

TMemoryPrinter::~TMemoryPrinter() = default;

TCanvas& TMemoryPrinter::Canvas() {
  if (!FSheet) throw std::logic_error("Memory printer canvas used outside a job or an open canvas");
  if (FPrinting) FDrawnOn = true;
  return FSheet->Canvas();
}

void TMemoryPrinter::OpenCanvas() {
  // During a job the page itself serves for measuring; replacing it would lose what was drawn.
  if (FPrinting) return;
  // Measuring only needs a context with the page's fonts; a 1x1 surface keeps it cheap.
  FSheet = std::make_unique<TBitmap>(1, 1, TPixelFormat::pf32bit);
}

void TMemoryPrinter::CloseCanvas() {
  if (!FPrinting) FSheet.reset();
}

void TMemoryPrinter::StartSheet() {
  FSheet = std::make_unique<TBitmap>(FWidth, FHeight, TPixelFormat::pf32bit);
  FDrawnOn = false;
  // Taken from the sheet directly, because Canvas() would mark the blank page as drawn on.
  TCanvas& c = FSheet->Canvas();
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(clWhite);
  c.FillRect(Rect(0, 0, FWidth, FHeight));
}

void TMemoryPrinter::FinishSheet() {
  // Must precede the move below, which empties FSheet.
  FJob.Fingerprints.push_back(Fingerprint(*FSheet));
  if (FJob.Pages.size() < FSetup.KeepPages) FJob.Pages.push_back(std::move(FSheet));
  FSheet.reset();
}

void TMemoryPrinter::BeginDoc() {
  if (FPrinting) throw std::runtime_error("A print job is already running");
  FJob = TJob{};
  FJob.Title = FTitle;
  ++FJobs;
  FPrinting = true;
  StartSheet();
}

void TMemoryPrinter::NewPage() {
  if (!FPrinting) throw std::runtime_error("NewPage outside a print job");
  FinishSheet();
  StartSheet();
}

void TMemoryPrinter::EndDoc() {
  if (!FPrinting) throw std::runtime_error("EndDoc outside a print job");
  // Like a spooler, a job that never drew on its sheet prints no page.
  const bool drawn = !FJob.Fingerprints.empty() || FDrawnOn;
  // Once NewPage has run, even a blank last sheet counts: BeginDoc, NewPage, EndDoc gives two
  // pages.
  if (drawn) FinishSheet();
  FSheet.reset();
  FJob.DeviceCopies = FCopies;
  FJob.Ended = true;
  FPrinting = false;
}

void TMemoryPrinter::Abort() {
  // The unfinished sheet leaves no fingerprint; pages already finished stay in FJob.
  FSheet.reset();
  FJob.Aborted = true;
  FPrinting = false;
}

const TBitmap& TMemoryPrinter::Page(int index) const {
  // The limit is the kept pages, not PageCount(): with 10 printed and 8 kept, index 8 throws.
  if (index < 0 || static_cast<size_t>(index) >= FJob.Pages.size())
    throw std::out_of_range("Page " + std::to_string(index) + " of the memory printer is not kept");
  return *FJob.Pages[static_cast<size_t>(index)];
}
