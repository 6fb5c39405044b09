// Common dialogs of the system, with 1251 texts. Each is owned by the program's active window (by its main
// form while another program is active).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

// What the system's open and save dialogs share: the name chosen, what is offered, and where the dialog
// starts. Filter is "Description|*.a;*.b|Description|*.c", as forms write it.
//
// Names are 1251 text. A chosen name with characters 1251 lacks is handed back in its short form (which
// the system keeps in plain ASCII) when the file system has one; otherwise the user is told and asked
// again, so Execute never answers true with a name the program could not open.
class TFileDialog : public TObject {
public:
  const std::string& FileName() const { return FChoice.FileName; }
  void SetFileName(const std::string& v) { FChoice.FileName = v; }
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& v) { FFilter = v; }
  // Which description of Filter is offered first, and after Execute the one the user chose (1-based).
  int FilterIndex() const { return FChoice.FilterIndex; }
  void SetFilterIndex(int v) { FChoice.FilterIndex = v; }
  // Added to a name typed without an extension ("txt", without the dot).
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& v) { FDefaultExt = v; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& v) { FInitialDir = v; }

protected:
  TFileDialog() = default;

  // What Execute hands back, and puts back when the user cancels.
  struct TChoice {
    std::string FileName;
    int FilterIndex = 1;
  };
  enum class TKind { Open, Save };
  // Shows the system's dialog owned by the active window, with these OFN_* flags besides the common ones;
  // true with the choice set when the user chose a file.
  bool ShowSystemDialog(TKind kind, DWORD flags);

  TChoice FChoice;

private:
  std::string FFilter, FDefaultExt, FTitle, FInitialDir;
};

// The system's "open" dialog: only existing files in existing folders can be chosen.
class TOpenDialog : public TFileDialog {
public:
  // Shows the dialog owned by the active window; true with FileName and FilterIndex set when the user
  // chose a file, false with both as they were when not.
  bool Execute();
  // Test seam: when set, Execute asks this function instead of showing the dialog. It answers as the
  // user would: sets FileName (FilterIndex) and returns true for OK, false for Cancel; after false the
  // fields are put back as they were.
  std::function<bool(TOpenDialog& dialog)> ExecuteHook;
};

// The system's "save as" dialog.
class TSaveDialog : public TFileDialog {
public:
  // Asks before an existing file is replaced.
  bool OverwritePrompt() const { return FOverwritePrompt; }
  void SetOverwritePrompt(bool v) { FOverwritePrompt = v; }

  // Shows the dialog owned by the active window; true with FileName and FilterIndex set when the user
  // chose a file, false with both as they were when not.
  bool Execute();
  // Test seam, as TOpenDialog's.
  std::function<bool(TSaveDialog& dialog)> ExecuteHook;

private:
  bool FOverwritePrompt = true;
};

// The system's font dialog, with effects (underline, strike-out, colour) and the screen's fonts.
class TFontDialog : public TObject {
public:
  // The font offered before Execute and the one chosen after it: face, size, styles, charset, colour.
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }

  // Shows the dialog owned by the active window; true with Font set when the user confirmed a font, false
  // with Font as it was when not.
  bool Execute();
  // Test seam: when set, Execute asks this function instead of showing the dialog. It answers as the user
  // would: changes Font and returns true for OK, false for Cancel (Font is then put back as it was).
  std::function<bool(TFontDialog& dialog)> ExecuteHook;

private:
  TFont FFont;
};

// The system's colour dialog, opened in full (the custom colour mixer shown).
class TColorDialog : public TObject {
public:
  static constexpr size_t CustomColorCount = 16;

  TColorDialog();

  // The colour offered before Execute (a system colour is offered as its RGB value now) and the one
  // chosen after it.
  TColor Color() const { return FColor; }
  void SetColor(TColor v) { FColor = v; }
  // The dialog's custom colours; what the user adds to them stays for the dialog's next runs. White at
  // first. Throws std::out_of_range for an index from CustomColorCount up.
  TColor CustomColor(size_t index) const;
  void SetCustomColor(size_t index, TColor v);

  // Shows the dialog owned by the active window; true with Color set when the user confirmed a colour,
  // false with Color as it was when not.
  bool Execute();
  // Test seam: when set, Execute asks this function instead of showing the dialog. It answers as the user
  // would: calls SetColor and returns true for OK, false for Cancel (Color is then put back as it was).
  std::function<bool(TColorDialog& dialog)> ExecuteHook;

private:
  TColor FColor = clBlack;
  std::array<COLORREF, CustomColorCount> FCustomColors;
};

// A font description as the system's LOGFONT for a device's vertical resolution in pixels per inch (0: the
// screen's): the size in points becomes a negative character height in pixels, so the em, not the cell,
// has the size.
LOGFONTW LogFontOf(const TFont& font, int pixelsPerInchY = 0);
// Takes face, size, styles and charset from a LOGFONT, keeping the font's colour: weights from 600 up are
// bold; a positive (cell) height counts as the character height; a height of 0 (any size the system
// likes) keeps the size. Characters of the face 1251 lacks become '?'.
void AssignLogFont(TFont& font, const LOGFONTW& lf, int pixelsPerInchY = 0);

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
