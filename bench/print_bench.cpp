// Printing benchmark: a 100,000-line chat log paginated on a 300-dpi memory printer against laying the
// same log out on the screen, and the cost of rendering the last page against the first. Prints ratios
// measured side by side in this run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "logview/PtblVL.h"
#include "platform/Forms.h"
#include "platform/MemoryPrinter.h"

namespace {

using bench::Now;

void AppendLine(TVellum& vl, TImageList& portraits, int n) {
  const bool isPrivate = n % 10 == 9;
  if (isPrivate) vl.AppendRuleTagged(1, 0, clNavy, 1);
  vl.AppendImageItem(n % 6, &portraits, true);
  vl.AppendText("Nick" + std::to_string(n % 8) + ": ", 6 + n % 6, -1);
  vl.AppendText("Hello everybody reading, here is a link ", isPrivate ? 2 : 0, -1);
  vl.AppendText("http://www.example.com/" + std::to_string(n % 97), 4, -1);
  vl.AppendText(" and a few more words " + std::to_string(n), isPrivate ? 2 : 0, -1);
  if (isPrivate) vl.AppendRuleTagged(1, 0, clNavy, 1);
}

// Fastest of a few runs: the least disturbed by the other work on the machine.
template <class F>
double Fastest(int runs, F f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const double t0 = Now();
    f();
    best = std::min(best, Now() - t0);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
  TApplication app;
  TForm form;
  form.SetBounds(0, 0, 660, 420);
  TVellum vl(&form);
  vl.SetBounds(10, 10, 640, 400);
  TVLStyle style;
  SetupChatStyle(style);
  vl.SetStyle(&style);
  TImageList portraits(40, 40);
  for (int i = 0; i < 6; ++i) {
    std::vector<uint32_t> px(40 * 40, 0xFF000000u | static_cast<uint32_t>(0x203040 * (i + 1)));
    portraits.AddPixels(px.data(), 40, 40);
  }
  form.HandleNeeded();
  std::printf("building %d lines...\n", lines);
  for (int n = 0; n < lines; ++n) AppendLine(vl, portraits, n);

  const double layout = Fastest(2, [&] { vl.LayoutAll(); });

  TMemoryPrinterSetup setup;
  setup.PixelsPerInch = 300;
  setup.KeepPages = 0;
  TMemoryPrinter printer(setup);
  TVLPrint vlp(&form, printer);
  vlp.TakeDocument(vl);
  int pages = 0;
  const double paginate = Fastest(2, [&] { pages = vlp.Paginate(vlkPictures | vlkImages); });

  TBitmap sheet(printer.PageWidth(), printer.PageHeight(), TPixelFormat::pf32bit);
  TPrintableVL& view = vlp.View();
  const double first = Fastest(5, [&] { view.RenderPage(1, sheet.Canvas()); });
  const double last = Fastest(5, [&] { view.RenderPage(pages, sheet.Canvas()); });
  vlp.Release();

  std::printf("screen layout %.3f s, pagination %.3f s into %d pages at 300 dpi\n", layout, paginate, pages);
  std::printf("page rendering: first %.2f ms, last %.2f ms\n", 1000 * first, 1000 * last);
  std::printf("print.paginate_vs_layout %.2f (target <= 3)\n", paginate / layout);
  std::printf("print.last_vs_first_page %.2f (target <= 1.3)\n", last / first);
  return 0;
}
