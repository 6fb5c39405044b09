// What printing needs of a printer: its page in pixels and millimetres, its resolution, a canvas on its
// device context, a print job with pages, and copies. The system's current printer is one such device;
// tests and benchmarks use a printer-resolution memory device instead.
#pragma once

#include <string>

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
