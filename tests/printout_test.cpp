// The log's print command on a real printer of the system: Wine's PostScript driver, its job written to a
// file, and the pages turned into pictures by Ghostscript and read pixel by pixel.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "platform/Bmp.h"
#include "platform/Files.h"
#include "platform/Printers.h"
#include "platform/Text.h"
#include "tests/EnterAtLogin.h"
#include "tests/ProgramFolder.h"
#include "tests/TestApplication.h"

namespace {

using bmp::PixelRGB;
using bmp::ReadBmp;
using bmp::TDib;

const char* const kPrinterName = "Quillo File Printer";
const char* const kDriverName = "Wine PostScript Driver";
const char* const kLanguage = "empty=\r\nprinttitle=Quillo printout\r\nprintdontinter=Printing now\r\n";
constexpr int kDpi = 50;  // of the page pictures

[[noreturn]] void Fail(const std::string& what) {
  const DWORD code = GetLastError();
  throw std::runtime_error(what + " failed: " + SystemErrorText(code) + " (" + std::to_string(code) + ")");
}

// Installs (once per prefix) a PostScript printer on the FILE: port; jobs go where DOCINFO's output says.
// The driver describes its printer by the generic PPD that Wine's spooler carries as a resource.
void InstallFilePrinter() {
  HANDLE existing = nullptr;
  const std::wstring name = Cp1251ToWide(kPrinterName), driver = Cp1251ToWide(kDriverName);
  if (OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &existing, nullptr)) {
    ClosePrinter(existing);
    return;
  }
  wchar_t dir[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(dir), sizeof(dir), &needed))
    Fail("GetPrinterDriverDirectory");
  const std::wstring ppd = std::wstring(dir) + L"\\quillo-generic.ppd";
  HMODULE spooler = GetModuleHandleW(L"winspool.drv");
  HRSRC res = spooler ? FindResourceW(spooler, MAKEINTRESOURCEW(1), L"PPDFILE") : nullptr;
  if (!res) throw std::runtime_error("this system's spooler carries no PPD (not Wine?)");
  const void* bytes = LockResource(LoadResource(spooler, res));
  const DWORD size = SizeofResource(spooler, res);
  HANDLE file = CreateFileW(ppd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("Writing the PPD");
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes, size, &written, nullptr);
  CloseHandle(file);
  if (!ok || written != size) Fail("Writing the PPD");

  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = const_cast<wchar_t*>(driver.c_str());
  di.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
  di.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
  di.pDataFile = const_cast<wchar_t*>(ppd.c_str());
  di.pDefaultDataType = const_cast<wchar_t*>(L"RAW");
  if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&di), APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY) &&
      GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED)
    Fail("AddPrinterDriverEx");
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = const_cast<wchar_t*>(name.c_str());
  pi.pPortName = const_cast<wchar_t*>(L"FILE:");
  pi.pDriverName = const_cast<wchar_t*>(driver.c_str());
  pi.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
  pi.pDatatype = const_cast<wchar_t*>(L"RAW");
  pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&pi));
  if (!added) Fail("AddPrinter");
  ClosePrinter(added);
}

// The host's path of a Windows path, through Wine's own mapping.
std::string UnixPath(const std::string& windowsPath) {
  using TToUnix = char*(CDECL*)(const wchar_t*);
  // Through void*: the address is typed as a procedure without arguments.
  auto toUnix = reinterpret_cast<TToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) throw std::runtime_error("not running under Wine");
  char* path = toUnix(Cp1251ToWide(windowsPath).c_str());
  if (!path) throw std::runtime_error("no host path for " + windowsPath);
  std::string result(path);
  HeapFree(GetProcessHeap(), 0, path);
  return result;
}

// Runs a host program to its end; answers its exit code.
int RunOnHost(std::vector<std::string> args) {
  using TSpawn = long(CDECL*)(char* const argv[], int wait);
  auto spawn = reinterpret_cast<TSpawn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
  if (!spawn) throw std::runtime_error("not running under Wine");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return static_cast<int>(spawn(argv.data(), 1));
}

// Where ink is on a page picture: anything not white.
bool Ink(uint32_t rgb) { return (rgb & 0xFFFFFF) != 0xFFFFFF; }
int Red(uint32_t rgb) { return (rgb >> 16) & 0xFF; }
int Green(uint32_t rgb) { return (rgb >> 8) & 0xFF; }
int Blue(uint32_t rgb) { return rgb & 0xFF; }

struct TInkBox {
  int Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;  // Right and Bottom inclusive
  bool Empty() const { return Right < 0; }
};

TInkBox InkBox(const TDib& page) {
  TInkBox box;
  for (int y = 0; y < page.Height; ++y)
    for (int x = 0; x < page.Width; ++x)
      if (Ink(PixelRGB(page, x, y))) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x);
        box.Bottom = std::max(box.Bottom, y);
      }
  return box;
}

// The printer's page as the pictures show it: where its printable area lies on the paper, at kDpi.
struct TPaper {
  double OffsetX = 0, OffsetY = 0, PrintableWidth = 0, PrintableHeight = 0, Ppi = 0;
};

TPaper PaperOf(const std::string& printer) {
  TDeviceContext ic(CreateICW(nullptr, Cp1251ToWide(printer).c_str(), nullptr, nullptr));
  if (!ic) Fail("CreateIC");
  TPaper p;
  p.Ppi = GetDeviceCaps(ic.Get(), LOGPIXELSX);
  const double scale = kDpi / p.Ppi;
  p.OffsetX = GetDeviceCaps(ic.Get(), PHYSICALOFFSETX) * scale;
  p.OffsetY = GetDeviceCaps(ic.Get(), PHYSICALOFFSETY) * scale;
  p.PrintableWidth = GetDeviceCaps(ic.Get(), HORZRES) * scale;
  p.PrintableHeight = GetDeviceCaps(ic.Get(), VERTRES) * scale;
  return p;
}

class PrintOut : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InstallFilePrinter(); }

  void SetUp() override {
    frm = std::make_unique<TfrmChat>(dm, folder.Dir());
    Application->SetMainForm(frm.get());
    frm->FirstMainActivation = false;
    frm->MyId = 41;
    frm->Printer.SetOutputFile(folder.File("job.ps"));
    frm->psd.ExecuteHook = [this](TPrinterSetupDialog& dialog) {
      ++setupsShown;
      dialog.SelectPrinter(kPrinterName);
      return true;
    };
  }
  void TearDown() override {
    frm.reset();
    Application->SetMainForm(nullptr);
  }

  void Receive(const std::string& payload) { ASSERT_TRUE(frm->DispatchFrames(wire::MakeFrame(payload))) << payload; }

  // A conversation: public lines with portraits in several name colours, and a private one under a rule.
  void FillLog(int lines) {
    frm->vl.ClearDocument();
    for (int i = 0; i < lines; ++i) {
      const std::string text = "строка номер " + std::to_string(i) + ", и текст подлиннее, чтобы было что читать";
      if (i == 3)
        Receive("p" + wire::BuildPrivateLine(2, 1, 7, 41, "Маша", text).substr(1));
      else
        Receive(wire::BuildPublicLine(i % 4, i % 3, 7 + i % 2, i % 2 ? "Маша" : "Петя", text));
    }
    frm->vl.LayoutAll();
  }

  // The pages of the job in temporary BMP pictures at kDpi.
  std::vector<TDib> Pages() {
    const std::string job = folder.File("job.ps");
    EXPECT_EQ(GetFileAttributesW(Cp1251ToWide(job).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << "no job file";
    const int rc = RunOnHost({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bmp16m",
                              "-r" + std::to_string(kDpi), "-sOutputFile=" + UnixPath(folder.Dir()) + "/page-%d.bmp",
                              UnixPath(job)});
    EXPECT_EQ(rc, 0) << "Ghostscript could not read the job";
    std::vector<TDib> pages;
    for (int n = 1;; ++n) {
      std::string bytes;
      if (!ReadFileBytes(folder.File("page-" + std::to_string(n) + ".bmp"), 64u << 20, bytes)) break;
      pages.push_back(ReadBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    return pages;
  }

  // The page count the printer component lays the log out into, as the print command prints it.
  int ExpectedPageCount() {
    TVLStyle sheet;
    sheet.SetTextStyles(dm.VLStyle1.TextStyles());
    frm->Printer.UsePrinter(kPrinterName);
    frm->vlp.TakeDocument(frm->vl);
    frm->vlp.View().SetStyle(&sheet);
    const int pages = frm->vlp.Paginate(vlkPictures | vlkImages);
    frm->vlp.Release();
    return pages;
  }

  quillotest::TProgramFolder folder{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
  int setupsShown = 0;
};

TEST_F(PrintOut, TheLogComesOutOnPagesWithItsMarginsInBlackOnWhite) {
  // The skin's dark log picture stays on screen; the paper is white.
  ASSERT_NE(frm->vl.BackgroundStyle(), TBackgroundStyle::bsNoBitmap);
  FillLog(45);
  const int expected = ExpectedPageCount();
  ASSERT_GE(expected, 2) << "the conversation should need two pages";

  frm->mitPrintClick();
  EXPECT_EQ(setupsShown, 1);
  EXPECT_TRUE(frm->NotPrinting);
  EXPECT_NE(frm->vl.BackgroundStyle(), TBackgroundStyle::bsNoBitmap) << "the log on screen keeps its picture";
  const std::vector<TDib> pages = Pages();
  ASSERT_EQ(static_cast<int>(pages.size()), expected);

  // Page 1 for people to look at, sharper than the pages measured here.
  EXPECT_EQ(RunOnHost({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r100",
                       "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" QUILLO_SCREENS_DIR "/print-page1.png",
                       UnixPath(folder.File("job.ps"))}),
            0);

  const TPaper paper = PaperOf(kPrinterName);
  const double mm = kDpi / 25.4;
  // The text area: 20 mm inside the printable area, as wide as it less two inches.
  const double areaLeft = paper.OffsetX + 20 * mm, areaTop = paper.OffsetY + 20 * mm;
  const double areaBottom = areaTop + paper.PrintableHeight - 2 * kDpi;
  for (size_t n = 0; n < pages.size(); ++n) {
    const TInkBox ink = InkBox(pages[n]);
    ASSERT_FALSE(ink.Empty()) << "page " << n + 1 << " is blank";
    // Rows start at the left margin (plus the log's own few pixels) and at the top margin on every page:
    // a page break falls between rows, never through one.
    EXPECT_GE(ink.Left, areaLeft - 1) << "page " << n + 1;
    EXPECT_LE(ink.Left, areaLeft + 4) << "page " << n + 1;
    EXPECT_GE(ink.Top, areaTop - 1) << "page " << n + 1;
    EXPECT_LE(ink.Top, areaTop + 3) << "page " << n + 1;
    EXPECT_LE(ink.Bottom, areaBottom + 1) << "page " << n + 1;
    EXPECT_LE(ink.Right, paper.OffsetX + paper.PrintableWidth - 20 * mm + 1) << "page " << n + 1;
  }

  // Page 1: white paper; right of the portraits, the names and lines are black (grey at their edges),
  // whatever colours the skin gives them on screen. Rows of the rule, drawn in its own colour, are set apart.
  const TDib& first = pages[0];
  const TInkBox ink = InkBox(first);
  const int textLeft = ink.Left + dm.il.Width() * kDpi / 96 + 3;
  int ruleRows = 0, darkPixels = 0;
  for (int y = ink.Top; y <= ink.Bottom; ++y) {
    int inked = 0;
    for (int x = textLeft; x <= ink.Right; ++x) inked += Ink(PixelRGB(first, x, y));
    if (inked > (ink.Right - textLeft) * 8 / 10) {
      ++ruleRows;
      continue;
    }
    for (int x = textLeft; x <= ink.Right; ++x) {
      const uint32_t c = PixelRGB(first, x, y);
      const int spread = std::max({Red(c), Green(c), Blue(c)}) - std::min({Red(c), Green(c), Blue(c)});
      ASSERT_LE(spread, 24) << "a coloured pixel at " << x << ", " << y << ": " << std::hex << c;
      darkPixels += Red(c) < 64;
    }
  }
  EXPECT_GT(ruleRows, 0) << "the private line's rule is not on page 1";
  EXPECT_GT(darkPixels, 500) << "too little black text on page 1";
  EXPECT_EQ(PixelRGB(first, first.Width / 2, static_cast<int>(areaTop) - 3) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PrintOut, ClosingTheWindowWhilePrintingIsRefused) {
  FillLog(5);
  std::vector<std::string> boxes;
  auto previous = Application->MessageBoxHook;
  Application->MessageBoxHook = [&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return IDOK;
  };
  int tries = 0;
  frm->vlp.OnSendingToPrinter = [&](TVellum*, int, TVLPrintingStep step) {
    if (step != PrintStepPage) return;
    ++tries;
    frm->mitExitClick();
  };
  frm->mitPrintClick();
  Application->MessageBoxHook = previous;
  EXPECT_GT(tries, 0);
  EXPECT_EQ(boxes, std::vector<std::string>(tries, "Printing now"));
  EXPECT_FALSE(Application->Terminated());
  // Once the job is sent, the window closes again.
  EXPECT_TRUE(frm->NotPrinting);
  EXPECT_EQ(Pages().size(), 1u);
}

TEST_F(PrintOut, AnEmptyLogIsAnEmptyJobWithoutABlankSheet) {
  frm->mitClearClick();
  ASSERT_EQ(frm->vl.Items().ItemCount(), 0);
  frm->mitPrintClick();
  EXPECT_EQ(setupsShown, 1);
  EXPECT_TRUE(frm->NotPrinting);
  EXPECT_TRUE(Pages().empty());
}

TEST_F(PrintOut, AFailedJobIsReportedAndTheWindowMayCloseAgain) {
  FillLog(3);
  // A job whose file cannot be written.
  frm->Printer.SetOutputFile(folder.File("no such folder\\job.ps"));
  std::vector<std::string> boxes;
  auto previous = Application->MessageBoxHook;
  Application->MessageBoxHook = [&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return IDOK;
  };
  frm->mitPrintClick();
  Application->MessageBoxHook = previous;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(kPrinterName), std::string::npos) << boxes[0];
  EXPECT_TRUE(frm->NotPrinting);
}

}  // namespace
