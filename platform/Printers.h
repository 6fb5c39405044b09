// What printing needs of a printer: its page in pixels and millimetres, its resolution, a canvas on its
// device context, a print job with pages, and copies. The system's current printer is one such device;
// tests and benchmarks use a printer-resolution memory device instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphics.h"

class TPrinterDevice {
public:
  virtual ~TPrinterDevice() = default;

  // The printable page in device pixels, and the physical page in millimetres.
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  virtual int PageWidthMM() const = 0;
  virtual int PageHeightMM() const = 0;
  virtual int PixelsPerInchX() const = 0;
  virtual int PixelsPerInchY() const = 0;

  // A canvas on the device, valid from BeginDoc to EndDoc (and, for measuring, from OpenCanvas to
  // CloseCanvas outside a job).
  virtual TCanvas& Canvas() = 0;
  virtual void OpenCanvas() = 0;
  virtual void CloseCanvas() = 0;

  // The print job: the title it carries, its pages. Throws std::runtime_error with the system's reason
  // when the job cannot be started or a page cannot be ended.
  virtual void SetTitle(const std::string& title) = 0;  // 1251
  virtual void BeginDoc() = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  // Aborts a job that failed midway; nothing after it reaches the printer.
  virtual void Abort() = 0;

  // Whether the device makes copies of each page itself, and how many it makes.
  virtual bool CanCopy() const = 0;
  virtual int Copies() const = 0;
  virtual void SetCopies(int copies) = 0;
};

// The name of the system's default printer; empty when none is installed.
std::string DefaultPrinterName();
// The driver's settings (DEVMODE with its private part) a printer starts from. Throws std::runtime_error
// when the printer cannot be opened.
std::vector<uint8_t> DefaultDevMode(const std::string& printerName);

// A printer the system knows, printing through its driver: the default printer until UsePrinter chooses
// another. Nothing is opened before it is needed, so a computer without printers can hold one.
class TPrinter : public TPrinterDevice {
public:
  TPrinter() = default;
  ~TPrinter() override;
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // The printer and the settings to print with (DEVMODE bytes, as the set-up dialog hands them out; empty:
  // the printer's own defaults). Not during a job.
  void UsePrinter(const std::string& name, std::vector<uint8_t> devMode = {});
  // The printer in use (the default printer's name until UsePrinter). Throws when there is none.
  const std::string& PrinterName() const;
  // Sends the next jobs to this file instead of the printer's port (a Windows path, 1251); empty: the port.
  void SetOutputFile(const std::string& path) { FOutputFile = path; }
  const std::string& OutputFile() const { return FOutputFile; }
  const std::string& Title() const { return FTitle; }
  bool Printing() const { return FPrinting; }

  int PageWidth() const override;
  int PageHeight() const override;
  int PageWidthMM() const override;
  int PageHeightMM() const override;
  int PixelsPerInchX() const override;
  int PixelsPerInchY() const override;

  // During a job a sheet starts when something is drawn on it: a job without drawing prints no sheet.
  TCanvas& Canvas() override;
  void OpenCanvas() override;
  void CloseCanvas() override;

  void SetTitle(const std::string& title) override { FTitle = title; }
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;

  bool CanCopy() const override;
  int Copies() const override;
  void SetCopies(int copies) override;

private:
  // Loads the default printer's name and the settings, once.
  void Resolve() const;
  const DEVMODEW* DevMode() const;
  int Caps(int index) const;
  void OpenDC();
  void CloseDC();
  // Ends the sheet being drawn, if any; throws like NewPage.
  void EndSheet(const char* what);

  mutable std::string FName;
  mutable std::vector<uint8_t> FDevMode;
  std::string FOutputFile, FTitle;
  TDeviceContext FDC;
  TCanvas FCanvas;
  bool FPrinting = false;
  bool FSheetStarted = false;
};
