// Common dialogs of the system, with 1251 texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"

// The system's "save as" dialog. Filter is "Description|*.ext|Description|*.ext", as forms write it.
class TSaveDialog : public TObject {
public:
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& v) { FFileName = v; }
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& v) { FFilter = v; }
  // Added to a name typed without an extension ("txt", without the dot).
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& v) { FDefaultExt = v; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& v) { FInitialDir = v; }
  // Asks before an existing file is replaced.
  bool OverwritePrompt() const { return FOverwritePrompt; }
  void SetOverwritePrompt(bool v) { FOverwritePrompt = v; }

  // Shows the dialog owned by the active window; true with FileName set when the user chose a file.
  bool Execute();

private:
  std::string FFileName, FFilter, FDefaultExt, FTitle, FInitialDir;
  bool FOverwritePrompt = true;
};

// Move-only owner of a movable global memory block, as the common dialogs hand them out.
class TGlobalMemory {
public:
  TGlobalMemory() = default;
  explicit TGlobalMemory(HGLOBAL h) : FHandle(h) {}
  TGlobalMemory(const TGlobalMemory&) = delete;
  TGlobalMemory& operator=(const TGlobalMemory&) = delete;
  TGlobalMemory(TGlobalMemory&& o) noexcept : FHandle(o.Release()) {}
  TGlobalMemory& operator=(TGlobalMemory&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  ~TGlobalMemory() { Reset(); }
  HGLOBAL Get() const { return FHandle; }
  HGLOBAL Release() {
    HGLOBAL h = FHandle;
    FHandle = nullptr;
    return h;
  }
  void Reset(HGLOBAL h = nullptr);
  // A new block holding these bytes; throws std::bad_alloc when the system has no memory for it.
  static TGlobalMemory FromBytes(const void* data, size_t size);
  // The block's bytes (empty without a block).
  std::vector<uint8_t> Bytes() const;

private:
  HGLOBAL FHandle = nullptr;
};

// The system's printer set-up dialog. It starts from the printer and settings chosen last (the default
// printer the first time) and keeps what the user confirms.
class TPrinterSetupDialog : public TObject {
public:
  // Shows the dialog owned by the active window; true when the user confirmed a printer.
  bool Execute();
  // Test seam: when set, Execute asks this function instead of showing the dialog; it answers as the
  // user would, and may choose a printer with SelectPrinter first.
  std::function<bool(TPrinterSetupDialog& dialog)> ExecuteHook;

  // The printer chosen (empty before any was) and its settings (DEVMODE bytes; empty likewise).
  std::string PrinterName() const;
  std::vector<uint8_t> DevMode() const { return FDevMode.Bytes(); }
  // Chooses an installed printer with its own default settings, as picking it in the dialog does. Throws
  // std::runtime_error when there is no such printer.
  void SelectPrinter(const std::string& name);

private:
  TGlobalMemory FDevMode, FDevNames;
};

// "A|b|C|d" as the system wants a filter: parts separated and ended by NULs, the list by one more.
std::wstring NativeFilter(const std::string& filter);
