// A printer that prints into memory: pages are 32-bit pictures at a chosen resolution, kept for tests and
// benchmarks to read. It tells its resolution itself (a memory context reports the screen's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Printers.h"

struct TMemoryPrinterSetup {
  int PixelsPerInch = 100;  // both axes
  int PageWidthMM = 210;    // A4
  int PageHeightMM = 297;
  bool CanCopy = false;
  int Copies = 1;
  // Pages whose pictures are kept (the first ones of a job); every page's fingerprint is kept. A 300-dpi
  // A4 page is about 35 MB at 32 bits.
  size_t KeepPages = 8;
};

class TMemoryPrinter : public TPrinterDevice {
public:
  explicit TMemoryPrinter(const TMemoryPrinterSetup& setup = {});
  ~TMemoryPrinter() override;
  TMemoryPrinter(const TMemoryPrinter&) = delete;
  TMemoryPrinter& operator=(const TMemoryPrinter&) = delete;

  int PageWidth() const override { return FWidth; }
  int PageHeight() const override { return FHeight; }
  int PageWidthMM() const override { return FSetup.PageWidthMM; }
  int PageHeightMM() const override { return FSetup.PageHeightMM; }
  int PixelsPerInchX() const override { return FSetup.PixelsPerInch; }
  int PixelsPerInchY() const override { return FSetup.PixelsPerInch; }

  TCanvas& Canvas() override;
  void OpenCanvas() override;
  void CloseCanvas() override;

  void SetTitle(const std::string& title) override { FTitle = title; }
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;

  bool CanCopy() const override { return FSetup.CanCopy; }
  int Copies() const override { return FCopies; }
  void SetCopies(int copies) override { FCopies = copies; }

  // The last job: its title, the copy count in force when it ended, and its pages in the order sent.
  struct TJob {
    std::string Title;
    int DeviceCopies = 1;
    bool Ended = false;
    bool Aborted = false;
    std::vector<uint64_t> Fingerprints;          // of every page
    std::vector<std::unique_ptr<TBitmap>> Pages;  // the first KeepPages pages
  };
  const TJob& Job() const { return FJob; }
  int Jobs() const { return FJobs; }
  bool Printing() const { return FPrinting; }
  int PageCount() const { return static_cast<int>(FJob.Fingerprints.size()); }
  // A kept page (0-based); std::out_of_range for one not kept.
  const TBitmap& Page(int index) const;

private:
  void StartSheet();   // a fresh white page
  void FinishSheet();  // records the page drawn so far

  TMemoryPrinterSetup FSetup;
  int FWidth = 0, FHeight = 0;
  int FCopies = 1;
  std::string FTitle;
  std::unique_ptr<TBitmap> FSheet;  // the page being drawn, or the measuring surface
  TJob FJob;
  int FJobs = 0;
  bool FPrinting = false;
  bool FDrawnOn = false;  // the job's canvas was asked for since the sheet started
};
