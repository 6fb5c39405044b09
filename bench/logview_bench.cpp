// Log view benchmark: 100,000 chat lines appended the way the chat appends them (portrait, nickname in a
// name style, text with a link piece, every tenth line a private line between two rules), laid out and
// repainted after each line in a 640 x 400 view; beside it the same lines in a RichEdit 2.0 control.
// Prints ratios measured side by side in this run.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/richedit_log.h"
#include "chat/ChatPictures.h"
#include "logview/VLWidths.h"
#include "logview/Vellum.h"
#include "platform/Forms.h"

namespace {

int kLines = 100000;  // a first argument sets another count (for a quick run)
constexpr int kWidth = 640, kHeight = 400;
// RichEdit gets this long at most; beyond it both are compared at the count it reached.
constexpr double kRichEditBudgetSeconds = 120;  // seconds

using bench::Now;
using bench::PrivateBytes;

const char* const kNames[] = {"Анна", "Борис", "Вера", "Глеб", "Дина", "Егор", "Жанна", "Зоя"};

struct TLine {
  int Portrait;
  int Colour;
  std::string Nick, Before, Link, After;
  bool Private;
};

TLine MakeLine(int n) {
  TLine l;
  l.Portrait = n % 6;
  l.Colour = (n * 7) % 6;
  l.Nick = kNames[n % 8];
  l.Before = "Привет всем, кто читает, вот ссылка ";
  l.Link = "http://www.example.com/" + std::to_string(n % 97);
  l.After = " и ещё немного слов " + std::to_string(n);
  l.Private = n % 10 == 9;
  return l;
}

void AppendLine(TVellum& vl, TImageList& portraits, const TLine& l) {
  if (l.Private) vl.AppendRuleTagged(1, 0, clNavy, 1);
  vl.AppendImageItem(l.Portrait, &portraits, true);
  vl.AppendText(l.Nick + ": ", 6 + l.Colour, -1);
  vl.AppendText(l.Before, l.Private ? 2 : 0, -1);
  vl.AppendText(l.Link, 4, -1);
  vl.AppendText(l.After, l.Private ? 2 : 0, -1);
  if (l.Private) vl.AppendRuleTagged(1, 0, clNavy, 1);
}

COLORREF Rgb(TColor c) { return ColorToRGB(c); }

void AppendLine(TRichEditLog& re, const TVLStyle& style, const TLine& l) {
  auto piece = [&](const std::string& text, int styleNo) {
    const TFontInfo& f = style.TextStyles()[styleNo];
    static std::wstring face;
    face = Cp1251ToWide(f.FontName);
    re.Append(TBenchPiece{text, Rgb(f.Color), (f.Style & fsBold) != 0, (f.Style & fsItalic) != 0,
                          (f.Style & fsUnderline) != 0, f.Size, face.c_str()});
  };
  // RichEdit has no image-list pictures: a portrait becomes a short placeholder.
  if (l.Private) piece("\r------\r", 2);
  piece("\r[#] ", 0);
  piece(l.Nick + ": ", 6 + l.Colour);
  piece(l.Before, l.Private ? 2 : 0);
  piece(l.Link, 4);
  piece(l.After, l.Private ? 2 : 0);
}

struct TViewSetup {
  TForm Form;
  TVellum View{&Form};
  TViewSetup(TVLStyle& style) {
    Form.SetBorderStyle(TBorderStyle::bsNone);
    Form.SetBounds(0, 0, kWidth, kHeight);
    View.SetBounds(0, 0, kWidth, kHeight);
    View.SetOptions(vloAllowSelection | vloScrollToEnd | vloAutoCopyText | vloFormatInvalidate);
    View.SetStyle(&style);
    Form.Show();
    Application->ProcessMessages();
  }
};

// Median time of an action repeated n times.
template <class F>
double Median(int n, F f) {
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    double s = Now();
    f();
    GdiFlush();
    t.push_back(Now() - s);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

double FullRepaint(TVellum& v) {
  return Median(101, [&] {
    v.Invalidate();
    v.Update();
  });
}

double OneStepScroll(TVellum& v) {
  int start = v.VPos();
  int i = 0;
  double t = Median(101, [&] { v.SetVScrollPos(start - 1 - (i++ % 2 == 0 ? 0 : -1)); });
  v.SetVScrollPos(start);
  return t;
}

std::string Thousands(int n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

bool SameLayout(const TVLFormatter& a, const TVLFormatter& b) {
  if (a.DrawLines.size() != b.DrawLines.size() || a.Jumps.size() != b.Jumps.size() ||
      a.DocumentHeight != b.DocumentHeight || a.TextWidth != b.TextWidth || a.UnlimitedWidth != b.UnlimitedWidth)
    return false;
  for (size_t i = 0; i < a.DrawLines.size(); ++i)
    if (a.DrawLines[i] != b.DrawLines[i]) return false;
  for (size_t i = 0; i < a.Jumps.size(); ++i)
    if (a.Jumps[i] != b.Jumps[i]) return false;
  return true;
}

// The view's whole document laid out again at its width, as a relayout does: once measured by GDI, once
// from cached widths (a fresh cache, so filling it is part of the time).
struct TRelayout {
  double GdiSeconds = 0, CachedSeconds = 0;
  bool Identical = false;
  size_t Fonts = 0, FontsThroughGdi = 0;
};

TRelayout CompareRelayout(TVellum& v, const TVLStyle& style) {
  TRelayout r;
  TBitmap bitmap(1, 1);
  TFontCache fonts;
  TLayoutParams p;
  p.ClientWidth = v.ClientWidth();
  p.LeftMargin = v.LeftMargin;
  p.RightMargin = v.RightMargin;
  p.MinTextWidth = v.MinTextWidth;
  p.MaxTextWidth = v.MaxTextWidth;
  TVLFormatter byGdi, byCache;
  {
    TGdiMeasurer gdi(bitmap.Canvas(), &fonts);
    p.ScreenPPIX = p.TargetPPIX = gdi.PixelsPerInchX();
    p.ScreenPPIY = p.TargetPPIY = gdi.PixelsPerInchY();
    gdi.SetFont(style.TextStyles()[0]);  // the fonts exist before either run
    const double s = Now();
    byGdi.Layout(v.Items(), style, gdi, p, false);
    r.GdiSeconds = Now() - s;
  }
  {
    TVLWidthsCache widths;
    TGdiMeasurer gdi(bitmap.Canvas(), &fonts);
    const double s = Now();
    TVLCachedMeasurer cached(gdi, widths);
    byCache.Layout(v.Items(), style, cached, p, false);
    r.CachedSeconds = Now() - s;
    r.Fonts = widths.Count();
    r.FontsThroughGdi = widths.InexactCount();
  }
  r.Identical = SameLayout(byGdi, byCache);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc > 1) kLines = std::max(1000, std::atoi(argv[1]));
  TApplication app;
  // The pointer rests outside the views: what lies under it (hover, its repaints) is not the log's own cost.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  TVLStyle style;
  SetupChatStyle(style);
  TImageList portraits(40, 40);
  for (int i = 0; i < 6; ++i) {
    pictures::TPicture p = pictures::Portrait(i);
    portraits.AddPixels(p.Pixels.data(), p.Width, p.Height);
  }

  // A 100-line log for the repaint and scroll comparison.
  double smallRepaint, smallScroll;
  {
    TViewSetup small(style);
    for (int n = 0; n < 100; ++n) {
      AppendLine(small.View, portraits, MakeLine(n));
      small.View.LayoutAppended();
    }
    small.View.Update();
    smallRepaint = FullRepaint(small.View);
    smallScroll = OneStepScroll(small.View);
  }

  std::printf("building %d lines...\n", kLines);
  TViewSetup big(style);
  std::vector<double> perLine(kLines), totalPerLine(kLines);
  const size_t memBefore = PrivateBytes();
  double ourTotal = 0;
  for (int n = 0; n < kLines; ++n) {
    double s = Now();
    AppendLine(big.View, portraits, MakeLine(n));
    big.View.LayoutAppended();
    double laid = Now();
    big.View.Update();
    // Lines arrive as messages: the loop runs between them, and with it whatever the view left for later.
    Application->ProcessMessages();
    GdiFlush();
    double painted = Now();
    perLine[static_cast<size_t>(n)] = laid - s;
    totalPerLine[static_cast<size_t>(n)] = painted - s;
    ourTotal += painted - s;
  }
  const size_t memAfter = PrivateBytes();
  // Flatness compares the first and the last tenth of the run (10,000 lines each at 100,000).
  const int tenth = kLines / 10;
  double first = 0, last = 0, layoutTotal = 0;
  for (int n = 0; n < tenth; ++n) first += perLine[static_cast<size_t>(n)];
  for (int n = kLines - tenth; n < kLines; ++n) last += perLine[static_cast<size_t>(n)];
  for (double t : perLine) layoutTotal += t;
  std::printf("per line: %.3f ms appending and laying out, %.3f ms repainting\n", 1000 * layoutTotal / kLines,
              1000 * (ourTotal - layoutTotal) / kLines);
  const double bigRepaint = FullRepaint(big.View);
  const double bigScroll = OneStepScroll(big.View);
  const double ourBytesPerLine = static_cast<double>(memAfter - memBefore) / kLines;
  {
    const TVLFormatter& f = big.View.Formatter();
    std::printf("per line: %.2f items, %.2f draw lines, %.2f jumps\n",
                static_cast<double>(big.View.ItemCount()) / kLines, static_cast<double>(f.DrawLines.size()) / kLines,
                static_cast<double>(f.Jumps.size()) / kLines);
  }

  std::printf("memory so far: %.0f bytes per line\n", ourBytesPerLine);
  std::printf("full relayout, GDI measuring and cached widths...\n");
  const TRelayout relayout = CompareRelayout(big.View, style);
  std::printf("log view done; RichEdit...\n");
  // RichEdit, the good-practice way, with the same budget of lines.
  double reTotal = 0;
  int reLines = 0;
  double ourAtReCount = 0;
  size_t reBytes = 0;
  {
    TForm form;
    form.SetBorderStyle(TBorderStyle::bsNone);
    form.SetBounds(0, 0, kWidth, kHeight);
    form.Show();
    Application->ProcessMessages();
    size_t before = PrivateBytes();
    TRichEditLog re(form.Handle(), kWidth, kHeight);
    // QUILLO_BENCH_NO_RICHEDIT leaves it out, for profiling the log view alone.
    if (re.Valid() && !std::getenv("QUILLO_BENCH_NO_RICHEDIT")) {
      for (; reLines < kLines && reTotal < kRichEditBudgetSeconds; ++reLines) {
        double s = Now();
        AppendLine(re, style, MakeLine(reLines));
        re.ScrollToEndAndPaint();
        Application->ProcessMessages();
        GdiFlush();
        reTotal += Now() - s;
      }
      reBytes = PrivateBytes() - before;
    }
  }
  // Our time for the same number of lines (layout and repaint), measured above line by line.
  for (int n = 0; n < reLines; ++n) ourAtReCount += totalPerLine[static_cast<size_t>(n)];

  const double layoutFlat = last / first;
  const double repaintFlat = bigRepaint / smallRepaint;
  const double scrollFlat = bigScroll / smallScroll;
  const double reRatio = ourAtReCount > 0 ? reTotal / ourAtReCount : 0;
  std::printf("layout flatness (last tenth / first tenth of the lines): %.2f (target <= 1.2)\n", layoutFlat);
  std::printf("repaint flatness (full repaint at %d / at 100 lines): %.2f (target <= 1.3)\n", kLines, repaintFlat);
  std::printf("scroll flatness (one-step scroll at %d / at 100 lines): %.2f (target <= 1.3)\n", kLines, scrollFlat);
  std::printf("memory: %.0f bytes of private memory per line (target <= 400)\n", ourBytesPerLine);
  std::printf("RichEdit time / ours at %d lines%s: %.1f (target >= 10); RichEdit %.0f bytes per line\n", reLines,
              reLines < kLines ? " (RichEdit stopped at its time budget)" : "", reRatio,
              reLines ? static_cast<double>(reBytes) / reLines : 0.0);
  const double relayoutRatio = relayout.CachedSeconds > 0 ? relayout.GdiSeconds / relayout.CachedSeconds : 0;
  std::printf("relayout speed-up (full relayout of %s lines, GDI measuring / cached widths): %.1f (target >= 10); "
              "GDI %.3f s, cached widths %.3f s; draw lines identical: %s\n",
              Thousands(kLines).c_str(), relayoutRatio, relayout.GdiSeconds, relayout.CachedSeconds,
              relayout.Identical ? "yes" : "no");
  if (relayout.FontsThroughGdi)
    std::printf("fonts measured through GDI (their extents do not follow from their widths): %zu of %zu\n",
                relayout.FontsThroughGdi, relayout.Fonts);
  int met = (layoutFlat <= 1.2) + (repaintFlat <= 1.3) + (scrollFlat <= 1.3) + (ourBytesPerLine <= 400) +
            (reRatio >= 10) + (relayoutRatio >= 10 && relayout.Identical);
  std::printf("summary: %d of 6 targets met; ours %.1f s for %d lines, RichEdit %.1f s for %d lines\n", met,
              ourTotal, kLines, reTotal, reLines);
  // Cached widths that change the layout are a fault, not a slow figure.
  return relayout.Identical ? 0 : 1;
}
