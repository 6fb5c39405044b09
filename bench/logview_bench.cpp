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
#include "bench/Sampler.h"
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

// Scrolls by `steps` up and back down again, in turns, from near the end.
double StepScroll(TVellum& v, int steps) {
  int start = v.VPos();
  int i = 0;
  double t = Median(101, [&] { v.SetVScrollPos(start - steps - (i++ % 2 == 0 ? 0 : -steps)); });
  v.SetVScrollPos(start);
  return t;
}

double OneStepScroll(TVellum& v) { return StepScroll(v, 1); }

// A 100-line log, as the chat would have shown it.
void FillSmall(TVellum& v, TImageList& portraits) {
  for (int n = 0; n < 100; ++n) {
    AppendLine(v, portraits, MakeLine(n));
    v.LayoutAppended();
  }
  v.Update();
}

std::string Thousands(int n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

// The least that showing one new line costs: its pieces drawn with ExtTextOutW in their fonts (the
// portrait from the image list, a rule as two line calls) over a cleared band of a back buffer of the
// view's size, at the places the view's own layout gave them, and copied onto the view's window: the whole
// client area, as the view copies it (a new line at the end of a full log moves every row), or
// (wholeClient false) the line's band alone. Lines [from, to) of the log, whose first items are in
// firstItem; the mean seconds per line.
double DrawPiecesAlone(TVellum& v, const TVLStyle& style, const std::vector<int>& firstItem, int from, int to,
                       bool wholeClient) {
  const TVLFormatter& f = v.Formatter();
  const TVLItems& items = v.Items();
  const int cw = v.ClientWidth(), ch = v.ClientHeight();
  TBitmap buffer(cw, ch);
  HDC dc = buffer.Canvas().Handle();
  TFontCache fonts;
  const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  std::vector<HFONT> styleFonts;
  for (int i = 0; i < style.TextStyles().Count(); ++i) {
    TFont look;
    style.TextStyles()[i].AssignTo(look);
    styleFonts.push_back(fonts.Get(look, ppi));
  }
  HGDIOBJ oldFont = SelectObject(dc, styleFonts[0]);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
  SetBkMode(dc, TRANSPARENT);
  HBRUSH back = CreateSolidBrush(ColorToRGB(v.Color()));
  HWND window = v.Handle();
  double seconds = 0;
  for (int n = from; n < to; ++n) {
    // Between lines the loop runs, as it does between the view's lines (where the system may show what
    // was drawn): not counted, on either side.
    Application->ProcessMessages();
    const double s = Now();
    const int first = f.FirstDrawLineOf(firstItem[static_cast<size_t>(n)]);
    if (first < 0) continue;
    int last = first;
    while (static_cast<size_t>(last + 1) < f.DrawLines.size() &&
           f.DrawLines[static_cast<size_t>(last + 1)].ItemNo < firstItem[static_cast<size_t>(n) + 1])
      ++last;
    const int top = f.DrawLines[static_cast<size_t>(first)].Top;
    int bottom = top;
    for (int i = first; i <= last; ++i) {
      const TVLDrawLineInfo& d = f.DrawLines[static_cast<size_t>(i)];
      bottom = std::max(bottom, d.Top + d.Height);
    }
    const int y0 = std::max(ch - (bottom - top), 0);
    RECT band{0, y0, cw, ch};
    FillRect(dc, &band, back);
    for (int i = first; i <= last; ++i) {
      const TVLDrawLineInfo& d = f.DrawLines[static_cast<size_t>(i)];
      const TVLItemInfo info = items.ItemInfo(d.ItemNo);
      const int x = d.Left - v.HPos(), y = d.Top - top + y0;
      if (info.StyleNo == vlsImage) {
        reinterpret_cast<TImageList*>(info.Data)->Draw(buffer.Canvas(), x, y, info.Value & 0xFFFF);
      } else if (info.StyleNo == vlsRule) {
        SetDCPenColor(dc, ColorToRGB(static_cast<TColor>(info.Value)));
        MoveToEx(dc, x + 5, y + 5, nullptr);
        LineTo(dc, cw - 10, y + 5);
      } else if (info.StyleNo >= 0) {
        SelectObject(dc, styleFonts[static_cast<size_t>(info.StyleNo)]);
        SetTextColor(dc, ColorToRGB(style.TextStyles()[info.StyleNo].Color));
        const std::wstring w = Cp1251ToWide(items.ItemText(d.ItemNo).substr(static_cast<size_t>(d.Offs - 1), d.Length));
        ExtTextOutW(dc, x + d.SpaceBefore, y, 0, nullptr, w.c_str(), static_cast<UINT>(w.size()), nullptr);
      }
    }
    HDC screen = GetDC(window);
    if (wholeClient)
      BitBlt(screen, 0, 0, cw, ch, dc, 0, 0, SRCCOPY);
    else
      BitBlt(screen, 0, y0, cw, ch - y0, dc, 0, y0, SRCCOPY);
    ReleaseDC(window, screen);
    GdiFlush();
    seconds += Now() - s;
  }
  seconds /= std::max(to - from, 1);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  DeleteObject(back);
  return seconds;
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
  int smallStep;
  {
    TViewSetup small(style);
    FillSmall(small.View, portraits);
    smallRepaint = FullRepaint(small.View);
    smallScroll = OneStepScroll(small.View);
    smallStep = small.View.ScrollStep();
  }

  std::printf("building %d lines...\n", kLines);
  TViewSetup big(style);
  std::vector<double> perLine(kLines), totalPerLine(kLines);
  std::vector<int> firstItem(static_cast<size_t>(kLines) + 1);  // made before the memory is counted
  const size_t memBefore = PrivateBytes();
  double ourTotal = 0;
  // QUILLO_BENCH_PROFILE=file samples where the appending run spends its time (scripts/profile.py reads it).
  const char* profile = std::getenv("QUILLO_BENCH_PROFILE");
  bench::TSampler sampler(profile ? profile : "");
  std::vector<double> withLoop(kLines);
  int leftForPaint = 0;
  for (int n = 0; n < kLines; ++n) {
    firstItem[static_cast<size_t>(n)] = big.View.ItemCount();
    double s = Now();
    AppendLine(big.View, portraits, MakeLine(n));
    big.View.LayoutAppended();
    GdiFlush();
    double laid = Now();
    // What the view left for a paint message is painted now and counted with the line (a view that shows
    // the line itself leaves nothing); asking costs a trip to the system, so it is not counted.
    const bool pending = GetUpdateRect(big.View.Handle(), nullptr, FALSE) != FALSE;
    double p0 = Now();
    if (pending) {
      ++leftForPaint;
      big.View.Update();
      GdiFlush();
    }
    double painted = Now();
    // Lines arrive as messages: the loop runs between them. It is the program's cost, not the view's, but
    // RichEdit's lines below are measured with it too.
    Application->ProcessMessages();
    double looped = Now();
    perLine[static_cast<size_t>(n)] = laid - s;
    totalPerLine[static_cast<size_t>(n)] = (laid - s) + (painted - p0);
    withLoop[static_cast<size_t>(n)] = (laid - s) + (looped - p0);
    ourTotal += totalPerLine[static_cast<size_t>(n)];
  }
  sampler.Stop();
  const size_t memAfter = PrivateBytes();
  firstItem[static_cast<size_t>(kLines)] = big.View.ItemCount();
  // The steady state: the last tenth of the lines, ours as they were appended, and drawn alone.
  const int steadyFrom = kLines - kLines / 10;
  double oursSteady = 0;
  for (int n = steadyFrom; n < kLines; ++n) oursSteady += totalPerLine[static_cast<size_t>(n)];
  oursSteady /= kLines - steadyFrom;
  const double piecesAlone = DrawPiecesAlone(big.View, style, firstItem, steadyFrom, kLines, true);
  const double bandAlone = DrawPiecesAlone(big.View, style, firstItem, steadyFrom, kLines, false);
  // Flatness compares the first and the last tenth of the run (10,000 lines each at 100,000).
  const int tenth = kLines / 10;
  double first = 0, last = 0, layoutTotal = 0;
  for (int n = 0; n < tenth; ++n) first += perLine[static_cast<size_t>(n)];
  for (int n = kLines - tenth; n < kLines; ++n) last += perLine[static_cast<size_t>(n)];
  for (double t : perLine) layoutTotal += t;
  std::printf("per line: %.3f ms appending, laying out and showing, %.3f ms painting what was left for later "
              "(%d of %d lines left something)\n",
              1000 * layoutTotal / kLines, 1000 * (ourTotal - layoutTotal) / kLines, leftForPaint, kLines);
  const double bigRepaint = FullRepaint(big.View);
  const double bigScroll = OneStepScroll(big.View);
  // A step grows with the document (the bar keeps about 30,000 of them), and what a scroll costs follows
  // the rows it brings into view: the scroll the long log makes in one step is made in the short one too,
  // over as many of its steps.
  const int bigStep = big.View.ScrollStep();
  const int sameDistanceSteps = std::max(1, (bigStep + smallStep / 2) / smallStep);
  double smallSameDistance;
  {
    TViewSetup small(style);
    FillSmall(small.View, portraits);
    smallSameDistance = StepScroll(small.View, sameDistanceSteps);
  }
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
  // Our time for the same number of lines (layout, repaint and the loop), measured above line by line.
  for (int n = 0; n < reLines; ++n) ourAtReCount += withLoop[static_cast<size_t>(n)];

  const double layoutFlat = last / first;
  const double repaintFlat = bigRepaint / smallRepaint;
  const double scrollFlat = bigScroll / smallSameDistance;
  const double reRatio = ourAtReCount > 0 ? reTotal / ourAtReCount : 0;
  std::printf("layout flatness (last tenth / first tenth of the lines): %.2f (target <= 1.2)\n", layoutFlat);
  std::printf("repaint flatness (full repaint at %d / at 100 lines): %.2f (target <= 1.3)\n", kLines, repaintFlat);
  std::printf("scroll flatness (a scroll of %d pixels at %d / at 100 lines): %.2f (target <= 1.3)\n",
              sameDistanceSteps * smallStep, kLines, scrollFlat);
  std::printf("  (one step each, %d pixels at %d lines and %d at 100: %.2f)\n", bigStep, kLines, smallStep,
              bigScroll / smallScroll);
  std::printf("memory: %.0f bytes of private memory per line (target <= 300)\n", ourBytesPerLine);
  std::printf("RichEdit time / ours at %d lines%s: %.1f (target >= 10); RichEdit %.0f bytes per line\n", reLines,
              reLines < kLines ? " (RichEdit stopped at its time budget)" : "", reRatio,
              reLines ? static_cast<double>(reBytes) / reLines : 0.0);
  const double relayoutRatio = relayout.CachedSeconds > 0 ? relayout.GdiSeconds / relayout.CachedSeconds : 0;
  std::printf("relayout speed-up (full relayout of %s lines, GDI measuring / cached widths): %.1f (target >= 10); "
              "GDI %.3f s, cached widths %.3f s; draw lines identical: %s\n",
              Thousands(kLines).c_str(), relayoutRatio, relayout.GdiSeconds, relayout.CachedSeconds,
              relayout.Identical ? "yes" : "no");
  const double appendRatio = piecesAlone > 0 ? oursSteady / piecesAlone : 0;
  std::printf("one line appended, laid out and painted / drawing its pieces with ExtTextOutW alone: %.1f (target <= 3); "
              "%.3f ms and %.3f ms a line over the last %s lines, both copying the whole client area to the screen\n",
              appendRatio, 1000 * oursSteady, 1000 * piecesAlone, Thousands(kLines - steadyFrom).c_str());
  std::printf("  (with only the line's own rows copied to the screen the pieces take %.3f ms: %.1f)\n", 1000 * bandAlone,
              bandAlone > 0 ? oursSteady / bandAlone : 0.0);
  if (relayout.FontsThroughGdi)
    std::printf("fonts measured through GDI (their extents do not follow from their widths): %zu of %zu\n",
                relayout.FontsThroughGdi, relayout.Fonts);
  int met = (layoutFlat <= 1.2) + (repaintFlat <= 1.3) + (scrollFlat <= 1.3) + (ourBytesPerLine <= 300) +
            (reRatio >= 10) + (relayoutRatio >= 10 && relayout.Identical) + (appendRatio <= 3);
  std::printf("summary: %d of 7 targets met; ours %.1f s for %d lines, RichEdit %.1f s for %d lines\n", met,
              ourTotal, kLines, reTotal, reLines);
  // Cached widths that change the layout are a fault, not a slow figure.
  return relayout.Identical ? 0 : 1;
}
