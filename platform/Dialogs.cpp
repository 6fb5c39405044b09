#include "platform/Dialogs.h"

#include <windows.h>
#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/Forms.h"
#include "platform/Printers.h"
#include "platform/Text.h"

std::wstring NativeFilter(const std::string& filter) {
  std::wstring result = Cp1251ToWide(filter);
  for (wchar_t& ch : result)
    if (ch == L'|') ch = L'\0';
  result.push_back(L'\0');
  result.push_back(L'\0');
  return result;
}

namespace {

// The window a dialog belongs to: the active one, or the main form while another program is active. An
// unowned dialog would leave the program's windows usable behind it.
HWND DialogOwner() {
  if (HWND active = GetActiveWindow()) return active;
  TForm* main = Application ? Application->MainForm() : nullptr;
  return main && main->HandleAllocated() ? main->Handle() : nullptr;
}

// A common dialog that failed to show at all (rather than being cancelled) is an error the user hears of.
[[noreturn]] void ThrowDialogError(const char* dialog, DWORD error) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04lX", static_cast<unsigned long>(error));
  throw std::runtime_error(std::string("The system's ") + dialog + " dialog could not be shown (error " + code + ")");
}

// True for OK, false for Cancel.
bool Confirmed(BOOL result, const char* dialog) {
  if (result) return true;
  if (const DWORD error = CommDlgExtendedError()) ThrowDialogError(dialog, error);
  return false;
}

// Asks the stand-in for the user; when it cancels, the result is put back as it was, as after a real Cancel.
template <class T, class Ask>
bool KeepIfConfirmed(T& result, Ask&& ask) {
  const T before = result;
  if (ask()) return true;
  result = before;
  return false;
}

// Points for a character height in pixels, rounded as MulDiv rounds; 64-bit so no height overflows.
int PointsOf(LONG height, int pixelsPerInchY) {
  const int64_t pixels = height < 0 ? -static_cast<int64_t>(height) : height;
  const int64_t points = (pixels * 72 + pixelsPerInchY / 2) / pixelsPerInchY;
  return static_cast<int>(std::min<int64_t>(points, std::numeric_limits<int>::max()));
}

// The text in 1251 when it survives the way back unchanged.
std::optional<std::string> Exact1251(const std::wstring& text) {
  std::string narrow = WideToCp1251(text);
  if (text.empty() || Cp1251ToWide(narrow) != text) return std::nullopt;
  return narrow;
}

// The file system's short form of an existing path, or "".
std::wstring ShortPathOf(const std::wstring& path) {
  const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return std::wstring();
  std::wstring result(size, L'\0');
  const DWORD length = GetShortPathNameW(path.c_str(), &result[0], size);
  if (length == 0 || length >= size) return std::wstring();
  result.resize(length);
  return result;
}

// A 1251 path to the same file: the path itself, its short form, or (for a file still to be made) its
// folder's short form with the name; nothing when every form has characters 1251 lacks.
std::optional<std::string> Cp1251PathOf(const std::wstring& path) {
  if (auto exact = Exact1251(path)) return exact;
  if (auto shortPath = Exact1251(ShortPathOf(path))) return shortPath;
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::nullopt;
  const std::wstring folder = ShortPathOf(path.substr(0, slash + 1));
  if (folder.empty()) return std::nullopt;
  return Exact1251(folder + path.substr(slash + 1));
}

void ReportUnusableName(const std::wstring& name) {
  const std::string text = "The name \"" + WideToCp1251(name) +
                           "\" has characters that this program cannot use in a file name.\r\n"
                           "Please choose another name.";
  if (Application)
    Application->MessageBox(text, Application->Title(), MB_OK | MB_ICONWARNING);
  else
    MessageBoxW(DialogOwner(), Cp1251ToWide(text).c_str(), L"", MB_OK | MB_ICONWARNING);
}

}  // namespace

bool TFileDialog::ShowSystemDialog(TKind kind, DWORD flags) {
  const std::wstring filter = NativeFilter(FFilter), ext = Cp1251ToWide(FDefaultExt), title = Cp1251ToWide(FTitle);
  std::wstring dir = Cp1251ToWide(FInitialDir), initial = Cp1251ToWide(FChoice.FileName);
  DWORD filterIndex = FChoice.FilterIndex > 0 ? static_cast<DWORD>(FChoice.FilterIndex) : 1;
  // Long enough for any path the shell hands back.
  std::vector<wchar_t> name(32768);
  for (;;) {
    std::fill(name.begin(), name.end(), L'\0');
    initial.copy(name.data(), std::min(initial.size(), name.size() - 1));
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = DialogOwner();
    ofn.lpstrFilter = FFilter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = filterIndex;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
    // Browsing must not move the program's current folder.
    ofn.Flags = flags | OFN_EXPLORER | OFN_NOCHANGEDIR;
    BOOL ok = FALSE;
    {
      TApplication::TModalWait wait(ofn.hwndOwner);
      ok = kind == TKind::Open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    }
    if (!ok) {
      const DWORD error = CommDlgExtendedError();
      if (error == FNERR_INVALIDFILENAME && !initial.empty()) {
        // The system will not even open with a preset name it cannot parse: offer none instead.
        initial.clear();
        continue;
      }
      if (error) ThrowDialogError("file", error);
      return false;
    }
    const std::wstring chosen(name.data());
    if (std::optional<std::string> usable = Cp1251PathOf(chosen)) {
      FChoice = TChoice{*usable, static_cast<int>(ofn.nFilterIndex)};
      return true;
    }
    ReportUnusableName(chosen.substr(std::min<size_t>(ofn.nFileOffset, chosen.size())));
    // Again in the same folder, with the filter the user had chosen.
    dir = chosen.substr(0, std::min<size_t>(ofn.nFileOffset, chosen.size()));
    initial.clear();
    filterIndex = ofn.nFilterIndex;
  }
}

bool TOpenDialog::Execute() {
  if (ExecuteHook) {
    TApplication::TModalWait wait;  // as the dialog would: the windows wait behind it
    return KeepIfConfirmed(FChoice, [this] { return ExecuteHook(*this); });
  }
  return ShowSystemDialog(TKind::Open, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
}

bool TSaveDialog::Execute() {
  if (ExecuteHook) {
    TApplication::TModalWait wait;  // as the dialog would: the windows wait behind it
    return KeepIfConfirmed(FChoice, [this] { return ExecuteHook(*this); });
  }
  return ShowSystemDialog(TKind::Save,
                          OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | (FOverwritePrompt ? OFN_OVERWRITEPROMPT : 0));
}

// ---------------------------------------------------------------------------------------------------------
// Fonts and colours

LOGFONTW LogFontOf(const TFont& font, int pixelsPerInchY) {
  const int ppi = pixelsPerInchY > 0 ? pixelsPerInchY : ScreenPixelsPerInchY();
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(font.Size(), ppi, 72);
  lf.lfWeight = (font.Style() & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (font.Style() & fsItalic) ? TRUE : FALSE;
  lf.lfUnderline = (font.Style() & fsUnderline) ? TRUE : FALSE;
  lf.lfStrikeOut = (font.Style() & fsStrikeOut) ? TRUE : FALSE;
  lf.lfCharSet = font.Charset();
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  const std::wstring face = Cp1251ToWide(font.Name());
  face.copy(lf.lfFaceName, std::min<size_t>(face.size(), LF_FACESIZE - 1));
  return lf;
}

void AssignLogFont(TFont& font, const LOGFONTW& lf, int pixelsPerInchY) {
  const int ppi = pixelsPerInchY > 0 ? pixelsPerInchY : ScreenPixelsPerInchY();
  // Built aside so that whoever watches the font hears of one change, not five.
  TFont chosen = font;
  chosen.SetName(WideToCp1251(std::wstring(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE))));
  if (lf.lfHeight != 0) chosen.SetSize(PointsOf(lf.lfHeight, ppi));
  chosen.SetStyle(static_cast<TFontStyles>((lf.lfWeight >= 600 ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) |
                                           (lf.lfUnderline ? fsUnderline : 0) | (lf.lfStrikeOut ? fsStrikeOut : 0)));
  chosen.SetCharset(lf.lfCharSet);
  font = chosen;
}

bool TFontDialog::Execute() {
  if (ExecuteHook) {
    TApplication::TModalWait wait;  // as the dialog would: the windows wait behind it
    return KeepIfConfirmed(FFont, [this] { return ExecuteHook(*this); });
  }
  const int ppi = ScreenPixelsPerInchY();
  LOGFONTW lf = LogFontOf(FFont, ppi);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = DialogOwner();
  cf.lpLogFont = &lf;
  cf.Flags = CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS;
  cf.rgbColors = ColorToRGB(FFont.Color());
  BOOL ok = FALSE;
  {
    TApplication::TModalWait wait(cf.hwndOwner);
    ok = ChooseFontW(&cf);
  }
  if (!Confirmed(ok, "font")) return false;
  TFont chosen = FFont;
  AssignLogFont(chosen, lf, ppi);
  chosen.SetColor(cf.rgbColors & 0x00FFFFFF);
  FFont = chosen;
  return true;
}

TColorDialog::TColorDialog() { FCustomColors.fill(clWhite); }

namespace {

size_t CheckedCustomColorIndex(size_t index) {
  if (index >= TColorDialog::CustomColorCount)
    throw std::out_of_range("Custom colour " + std::to_string(index) + " does not exist (there are " +
                            std::to_string(TColorDialog::CustomColorCount) + ")");
  return index;
}

}  // namespace

TColor TColorDialog::CustomColor(size_t index) const { return FCustomColors[CheckedCustomColorIndex(index)]; }

void TColorDialog::SetCustomColor(size_t index, TColor v) { FCustomColors[CheckedCustomColorIndex(index)] = ColorToRGB(v); }

bool TColorDialog::Execute() {
  if (ExecuteHook) {
    TApplication::TModalWait wait;  // as the dialog would: the windows wait behind it
    return KeepIfConfirmed(FColor, [this] { return ExecuteHook(*this); });
  }
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = DialogOwner();
  cc.rgbResult = ColorToRGB(FColor);
  // The dialog reads and updates the custom colours in place, so they outlive one run.
  cc.lpCustColors = FCustomColors.data();
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  BOOL ok = FALSE;
  {
    TApplication::TModalWait wait(cc.hwndOwner);
    ok = ChooseColorW(&cc);
  }
  if (!Confirmed(ok, "colour")) return false;
  FColor = cc.rgbResult & 0x00FFFFFF;
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Printer set-up

namespace {

// Pins a global block for reading or writing while in scope.
class TGlobalLock {
public:
  explicit TGlobalLock(HGLOBAL h) : FHandle(h), FData(h ? GlobalLock(h) : nullptr) {}
  TGlobalLock(const TGlobalLock&) = delete;
  TGlobalLock& operator=(const TGlobalLock&) = delete;
  ~TGlobalLock() {
    if (FData) GlobalUnlock(FHandle);
  }
  void* Data() const { return FData; }

private:
  HGLOBAL FHandle;
  void* FData;
};

}  // namespace

void TGlobalMemory::Reset(HGLOBAL h) {
  if (FHandle) GlobalFree(FHandle);
  FHandle = h;
}

TGlobalMemory TGlobalMemory::FromBytes(const void* data, size_t size) {
  TGlobalMemory block(GlobalAlloc(GMEM_MOVEABLE, size));
  TGlobalLock lock(block.Get());
  if (!lock.Data()) throw std::bad_alloc();
  std::memcpy(lock.Data(), data, size);
  return block;
}

std::vector<uint8_t> TGlobalMemory::Bytes() const {
  TGlobalLock lock(FHandle);
  if (!lock.Data()) return {};
  const auto* bytes = static_cast<const uint8_t*>(lock.Data());
  return std::vector<uint8_t>(bytes, bytes + GlobalSize(FHandle));
}

bool TPrinterSetupDialog::Execute() {
  if (ExecuteHook) {
    TApplication::TModalWait wait;  // as the dialog would: the windows wait behind it
    return ExecuteHook(*this);
  }
  PRINTDLGW pd{};
  pd.lStructSize = sizeof(pd);
  pd.hwndOwner = DialogOwner();
  pd.Flags = PD_PRINTSETUP;
  // The dialog may free the blocks it is given and hand back new ones, whatever the answer.
  pd.hDevMode = FDevMode.Release();
  pd.hDevNames = FDevNames.Release();
  bool confirmed = false;
  {
    TApplication::TModalWait wait(pd.hwndOwner);
    confirmed = PrintDlgW(&pd) != FALSE;
  }
  FDevMode.Reset(pd.hDevMode);
  FDevNames.Reset(pd.hDevNames);
  return confirmed;
}

std::string TPrinterSetupDialog::PrinterName() const {
  TGlobalLock lock(FDevNames.Get());
  if (!lock.Data()) return std::string();
  const size_t size = GlobalSize(FDevNames.Get()) / sizeof(wchar_t);
  const auto* names = static_cast<const DEVNAMES*>(lock.Data());
  const auto* chars = static_cast<const wchar_t*>(lock.Data());
  if (size * sizeof(wchar_t) < sizeof(DEVNAMES) || names->wDeviceOffset >= size) return std::string();
  const wchar_t* device = chars + names->wDeviceOffset;
  return WideToCp1251(std::wstring(device, wcsnlen(device, size - names->wDeviceOffset)));
}

void TPrinterSetupDialog::SelectPrinter(const std::string& name) {
  const std::vector<uint8_t> devMode = DefaultDevMode(name);
  // DEVNAMES: four offsets in characters, then the driver, device and port names, each ended by a NUL.
  const std::wstring device = Cp1251ToWide(name);
  static_assert(sizeof(DEVNAMES) % sizeof(wchar_t) == 0, "offsets count characters");
  const size_t head = sizeof(DEVNAMES) / sizeof(wchar_t);
  std::vector<wchar_t> names(head);
  auto add = [&](const std::wstring& text) {
    const size_t offset = names.size();
    names.insert(names.end(), text.begin(), text.end());
    names.push_back(L'\0');
    return static_cast<WORD>(offset);
  };
  DEVNAMES fields{};
  fields.wDriverOffset = add(L"winspool");
  fields.wDeviceOffset = add(device);
  fields.wOutputOffset = add(std::wstring());
  std::memcpy(names.data(), &fields, sizeof(fields));
  FDevMode = TGlobalMemory::FromBytes(devMode.data(), devMode.size());
  FDevNames = TGlobalMemory::FromBytes(names.data(), names.size() * sizeof(wchar_t));
}
