/*
 * Finds a printer's name and settings when first needed, opens a device context from them and runs
 * a print job on it sheet by sheet. BeginDoc opens the context and starts the job; the next Canvas
 * call starts a sheet, and NewPage or EndDoc ends it if there is one. FPrinting marks the running
 * job and FSheetStarted the sheet in it, and both decide which calls are allowed or do anything.
 * When a step of the job fails, the context is closed and the failed call's error code is thrown.
 */
#include "platform/Printers.h"

#include <winspool.h>

#include <climits>
#include <cstring>
#include <stdexcept>

#include "platform/Files.h"
#include "platform/Text.h"

namespace {

// Reads the error code before building the message, since later system calls may replace it.
// Callers that clean up first put their saved code back with SetLastError.
[[noreturn]] void ThrowLastError(const std::string& what) {
  const DWORD code = GetLastError();
  throw std::runtime_error(what + ": " + SystemErrorText(code) + " (" + std::to_string(code) + ")");
}

// Move-only owner of an open printer handle.
class TPrinterHandle {
public:
  // A failed open leaves a null handle instead of throwing, so the caller tests Get() and can name
  // the printer in its own error.
  explicit TPrinterHandle(const std::wstring& name) {
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &FHandle, nullptr)) FHandle = nullptr;
  }
  TPrinterHandle(const TPrinterHandle&) = delete;
  TPrinterHandle& operator=(const TPrinterHandle&) = delete;
  ~TPrinterHandle() {
    if (FHandle) ClosePrinter(FHandle);
  }
  HANDLE Get() const { return FHandle; }

private:
  HANDLE FHandle = nullptr;
};

// What a driver may claim for its private part; anything bigger is not a DEVMODE we take.
constexpr LONG kMaxDevModeBytes = 1 << 20;

}  // namespace

std::string DefaultPrinterName() {
  DWORD size = 0;
  // Without a buffer the call only reports the length it needs, terminator included.
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return std::string();
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return std::string();
  // Drops the terminator that the size counted: a three-letter name arrives with size 4 and is cut
  // to 3.
  name.resize(wcsnlen(name.c_str(), name.size()));
  return WideToCp1251(name);
}

std::vector<uint8_t> DefaultDevMode(const std::string& printerName) {
  const std::wstring name = Cp1251ToWide(printerName);
  TPrinterHandle printer(name);
  if (!printer.Get()) ThrowLastError("Cannot open the printer \"" + printerName + "\"");
  wchar_t* device = const_cast<wchar_t*>(name.c_str());
  // With no output buffer the call returns the bytes needed, the driver's private part included.
  // The result is signed, so a negative error answer fails the first test below.
  const LONG size = DocumentPropertiesW(nullptr, printer.Get(), device, nullptr, nullptr, 0);
  if (size < static_cast<LONG>(sizeof(DEVMODEW)) || size > kMaxDevModeBytes)
    ThrowLastError("The printer \"" + printerName + "\" gives no settings");
  std::vector<uint8_t> devMode(static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, printer.Get(), device, reinterpret_cast<DEVMODEW*>(devMode.data()), nullptr,
                          DM_OUT_BUFFER) != IDOK)
    ThrowLastError("The printer \"" + printerName + "\" gives no settings");
  return devMode;
}

// A job still running is aborted, not finished, and before CloseDC, because AbortDoc needs the
// context.
TPrinter::~TPrinter() {
  if (FPrinting) AbortDoc(FDC.Get());
  CloseDC();
}

void TPrinter::UsePrinter(const std::string& name, std::vector<uint8_t> devMode) {
  if (FPrinting) throw std::logic_error("The printer cannot change during a print job");
  const auto* dm = reinterpret_cast<const DEVMODEW*>(devMode.data());
  // The order of the tests matters: dmSize and dmDriverExtra are read only once the bytes are
  // known to hold a DEVMODEW. With dmSize 220 and dmDriverExtra 1000, 1219 bytes are refused and
  // 1220 accepted.
  if (!devMode.empty() &&
      (devMode.size() < sizeof(DEVMODEW) || devMode.size() < static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra))
    throw std::invalid_argument("Printer settings of " + std::to_string(devMode.size()) + " bytes are cut short");
  CloseDC();
  FName = name;
  FDevMode = std::move(devMode);
}

// The name comes first because the settings are asked for by name. Each is filled only while
// empty, so a default printer once found stays in use even if the system's default changes later.
void TPrinter::Resolve() const {
  if (FName.empty()) {
    FName = DefaultPrinterName();
    if (FName.empty()) throw std::runtime_error("No printer is installed");
  }
  if (FDevMode.empty()) FDevMode = DefaultDevMode(FName);
}

const std::string& TPrinter::PrinterName() const {
  Resolve();
  return FName;
}

const DEVMODEW* TPrinter::DevMode() const {
  Resolve();
  return reinterpret_cast<const DEVMODEW*>(FDevMode.data());
}

void TPrinter::OpenDC() {
  if (FDC) return;
  // Must come before FName is read: DevMode may be what fills the name in.
  const DEVMODEW* dm = DevMode();
  FDC.Reset(CreateDCW(nullptr, Cp1251ToWide(FName).c_str(), nullptr, dm));
  if (!FDC) ThrowLastError("Cannot open the printer \"" + FName + "\"");
}

void TPrinter::CloseDC() {
  // The canvas lets go of the context before it is released, so it never holds a dead handle.
  FCanvas.SetHandle(nullptr);
  FDC.Reset();
}

int TPrinter::Caps(int index) const {
  if (FDC) return GetDeviceCaps(FDC.Get(), index);
  // Measuring outside a job asks an information context, which sends nothing to the printer.
  const DEVMODEW* dm = DevMode();
  TDeviceContext ic(CreateICW(nullptr, Cp1251ToWide(FName).c_str(), nullptr, dm));
  if (!ic) ThrowLastError("Cannot open the printer \"" + FName + "\"");
  return GetDeviceCaps(ic.Get(), index);
}

int TPrinter::PageWidth() const { return Caps(HORZRES); }
int TPrinter::PageHeight() const { return Caps(VERTRES); }
int TPrinter::PageWidthMM() const { return Caps(HORZSIZE); }
int TPrinter::PageHeightMM() const { return Caps(VERTSIZE); }
int TPrinter::PixelsPerInchX() const { return Caps(LOGPIXELSX); }
int TPrinter::PixelsPerInchY() const { return Caps(LOGPIXELSY); }

void TPrinter::OpenCanvas() {
  OpenDC();
  FCanvas.SetHandle(FDC.Get());
}

void TPrinter::CloseCanvas() {
  // During a job the context belongs to the job, so a measuring pair of OpenCanvas and CloseCanvas
  // leaves it open.
  if (!FPrinting) CloseDC();
}

void TPrinter::BeginDoc() {
  if (FPrinting) throw std::logic_error("A print job is already running on \"" + FName + "\"");
  OpenCanvas();
  // Named locals, because info holds only pointers into them while StartDocW runs.
  const std::wstring title = Cp1251ToWide(FTitle), output = Cp1251ToWide(FOutputFile);
  DOCINFOW info{};
  info.cbSize = sizeof(info);
  info.lpszDocName = title.c_str();
  info.lpszOutput = output.empty() ? nullptr : output.c_str();
  if (StartDocW(FDC.Get(), &info) <= 0) {
    // Saved because closing the context may change the last error.
    const DWORD code = GetLastError();
    CloseDC();
    SetLastError(code);
    ThrowLastError("The printer \"" + FName + "\" did not start the job");
  }
  FPrinting = true;
  FSheetStarted = false;
}

// Ask for the canvas again after NewPage: EndSheet has taken its handle away, and only this call
// starts the next sheet.
TCanvas& TPrinter::Canvas() {
  if (FPrinting && !FSheetStarted) {
    if (StartPage(FDC.Get()) <= 0) {
      const DWORD code = GetLastError();
      Abort();
      SetLastError(code);
      ThrowLastError("The printer \"" + FName + "\" did not start a page");
    }
    FSheetStarted = true;
    // A new page resets the context: the canvas selects its objects again.
    FCanvas.SetHandle(FDC.Get());
  }
  return FCanvas;
}

void TPrinter::EndSheet(const char* what) {
  // Two NewPage calls in a row therefore give no blank sheet.
  if (!FSheetStarted) return;
  FCanvas.SetHandle(nullptr);
  FSheetStarted = false;
  if (EndPage(FDC.Get()) <= 0) {
    const DWORD code = GetLastError();
    Abort();
    SetLastError(code);
    ThrowLastError("The printer \"" + FName + "\" " + what);
  }
}

void TPrinter::NewPage() {
  if (!FPrinting) throw std::logic_error("No print job is running");
  EndSheet("did not take the page");
}

void TPrinter::EndDoc() {
  if (!FPrinting) throw std::logic_error("No print job is running");
  EndSheet("did not finish the job");
  FCanvas.SetHandle(nullptr);
  if (::EndDoc(FDC.Get()) <= 0) {
    const DWORD code = GetLastError();
    Abort();
    SetLastError(code);
    ThrowLastError("The printer \"" + FName + "\" did not finish the job");
  }
  FPrinting = false;
  CloseDC();
}

void TPrinter::Abort() {
  if (FPrinting) AbortDoc(FDC.Get());
  FPrinting = false;
  FSheetStarted = false;
  CloseDC();
}

bool TPrinter::CanCopy() const {
  const DEVMODEW* dm = DevMode();
  const std::wstring name = Cp1251ToWide(FName);
  // DC_COPIES answers with the largest count the driver can make, or -1 on failure; both 1 and -1
  // mean no.
  return DeviceCapabilitiesW(name.c_str(), nullptr, DC_COPIES, nullptr, dm) > 1;
}

int TPrinter::Copies() const {
  const DEVMODEW* dm = DevMode();
  // dmCopies counts only when its bit in dmFields is set.
  return (dm->dmFields & DM_COPIES) && dm->dmCopies > 0 ? dm->dmCopies : 1;
}

void TPrinter::SetCopies(int copies) {
  // dmCopies is a short, hence the upper limit of 32767.
  if (copies < 1 || copies > SHRT_MAX) throw std::invalid_argument("Cannot print " + std::to_string(copies) + " copies");
  // The job was started for the old count.
  if (FPrinting) throw std::logic_error("The copy count cannot change during a print job");
  Resolve();
  auto* dm = reinterpret_cast<DEVMODEW*>(FDevMode.data());
  dm->dmCopies = static_cast<short>(copies);
  dm->dmFields |= DM_COPIES;
  if (FDC && !ResetDCW(FDC.Get(), dm)) ThrowLastError("The printer \"" + FName + "\" did not take the copy count");
}
