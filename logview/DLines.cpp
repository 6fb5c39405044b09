#include "logview/DLines.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "platform/Text.h"

static_assert(sizeof(TVLDrawLineInfo) == 28, "draw lines are kept by the hundred thousand: keep them compact");

namespace {

// Positions are summed in 64 bits and brought back through here, so extreme values stop at the int
// limits instead of overflowing.
int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

int VLMulDiv(int a, int b, int c) {
  if (c <= 0) return a;
  int64_t n = int64_t(a) * b;
  // Division truncates toward zero, so half of c is added with the sign of n. For -5 * 144 / 96,
  // which is -7.5, n is -720, becomes -768 and gives -8.
  int64_t q = (n >= 0 ? n + c / 2 : n - c / 2) / c;
  return ClampInt(q);
}

// ---------------------------------------------------------------------------------------------------------
// TGdiMeasurer

struct TGdiMeasurer::TState {
  HDC DC = nullptr;
  TFontCache* Cache = nullptr;
  HFONT Font = nullptr;
  HGDIOBJ OldFont = nullptr;
  int PpiX = 0, PpiY = 0;  // of the context, asked once: each question is a trip to the system
};

TGdiMeasurer::TGdiMeasurer(TCanvas& canvas, TFontCache* cache) : F(std::make_unique<TState>()) {
  F->DC = canvas.Handle();
  F->Cache = cache;
  if (!F->DC) throw EInvalidGraphic("Cannot measure text: the canvas has no device context");
  F->PpiX = GetDeviceCaps(F->DC, LOGPIXELSX);
  F->PpiY = GetDeviceCaps(F->DC, LOGPIXELSY);
}

TGdiMeasurer::~TGdiMeasurer() {
  // The old font goes back first, because a font must not be deleted while it is selected into a
  // context.
  if (F->OldFont) SelectObject(F->DC, F->OldFont);
  if (F->Font) DeleteObject(F->Font);
}

void TGdiMeasurer::SetFont(const TFontInfo& f) {
  TFont look;
  f.AssignTo(look);
  // Sized for this context's resolution, not the screen's: a printer canvas needs printer-sized fonts.
  const int ppi = F->PpiY;
  TGdiHandle<HFONT> own;
  HFONT h = F->Cache ? F->Cache->Get(look, ppi) : (own = look.CreateHandle(ppi)).Get();
  HGDIOBJ prev = SelectObject(F->DC, h);
  if (!F->OldFont) F->OldFont = prev;
  if (F->Font) DeleteObject(F->Font);  // one of our own, deselected by now
  F->Font = own.Release();  // cached fonts stay with the cache
}

TTextMetrics TGdiMeasurer::Metrics() {
  TEXTMETRICW tm{};
  GetTextMetricsW(F->DC, &tm);
  return TTextMetrics{tm.tmHeight, tm.tmAscent, tm.tmDescent, tm.tmExternalLeading};
}

namespace {

std::wstring WideForMeasure(std::string_view text) {
  // GDI takes the length as an int, and each byte becomes one UTF-16 unit, so checking the byte
  // count is enough.
  if (text.size() > static_cast<size_t>(INT_MAX)) throw std::length_error("Text too long to measure");
  return Cp1251ToWide(text);
}

}  // namespace

TSize TGdiMeasurer::Extent(std::string_view text) {
  std::wstring w = WideForMeasure(text);
  SIZE sz{};
  GetTextExtentPoint32W(F->DC, w.c_str(), static_cast<int>(w.size()), &sz);
  return TSize{sz.cx, sz.cy};
}

int TGdiMeasurer::FitCount(std::string_view text, int maxWidth) {
  std::wstring w = WideForMeasure(text);
  int fit = 0;
  SIZE sz{};
  // A negative width counts as 0. A failed call reports that nothing fits, and LayoutPieces then
  // still places one character per row.
  if (!GetTextExtentExPointW(F->DC, w.c_str(), static_cast<int>(w.size()), std::max(maxWidth, 0), &fit, nullptr,
                             &sz))
    return 0;
  // 1251 is one UTF-16 unit per byte, so the count maps straight back.
  return std::clamp(fit, 0, static_cast<int>(text.size()));
}

int TGdiMeasurer::PixelsPerInchX() { return F->PpiX; }
int TGdiMeasurer::PixelsPerInchY() { return F->PpiY; }

bool TGdiMeasurer::CodePageWidths(int (&widths)[256]) {
  // The characters are converted as the texts are, so each byte gets the width of the glyph it shows.
  std::string all(256, '\0');
  for (int c = 0; c < 256; ++c) all[static_cast<size_t>(c)] = static_cast<char>(c);
  const std::wstring w = Cp1251ToWide(all);
  if (w.size() != all.size()) return false;
  for (size_t c = 0; c < w.size(); ++c) {
    INT width = 0;
    if (!GetCharWidth32W(F->DC, w[c], w[c], &width)) return false;
    widths[c] = width;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// One layout run: the current row and the font state.

struct TVLFormatter::TRun {
  TVLFormatter& Fm;
  TVLItems& Items;
  const TVLStyle& Style;
  ITextMeasurer& M;
  const TLayoutParams& P;
  int L = 0;

  // Current row. Baseline and D survive a closed row: the next row starts at Baseline + D.
  bool RowOpen = false;
  size_t RowStart = 0;  // first draw line of the row
  // Width left for pieces after the paragraph's indents. RowStartX already contains the left
  // margin, while X counts from RowStartX.
  int RowAvail = 0;
  int RowStartX = 0;
  int RowPara = 0;
  bool RowFirstOfPara = false;
  int Baseline = 0;
  // A and D are the largest ascent and descent in the row so far; the row reaches from Baseline -
  // A to Baseline + D.
  int A = 0;
  int D = 0;
  int X = 0;

  int FontStyle = -1;  // style the measurer holds; -1: unknown
  TTextMetrics FontMetrics;
  int PieceAscent = 0;
  int PieceDescent = 0;

  TRun(TVLFormatter& fm, TVLItems& items, const TVLStyle& style, ITextMeasurer& m, const TLayoutParams& p)
      : Fm(fm), Items(items), Style(style), M(m), P(p) {}

  // The first row of a paragraph also takes FirstIndent. Unscaled, with TextWidth 400, L 5 and
  // indents of 10 left, 20 right and 15 first, the first row gets 355 pixels from x 30 and later
  // rows get 370 from x 15.
  void RowWidths(int paraNo, bool firstOfPara, int& avail, int& startX) const {
    const TParaInfo& para = Style.ParaStyles()[paraNo];
    int64_t indent = int64_t(para.LeftIndent) + para.RightIndent + (firstOfPara ? para.FirstIndent : 0);
    int64_t left = int64_t(para.LeftIndent) + (firstOfPara ? para.FirstIndent : 0);
    avail = ClampInt(int64_t(Fm.TextWidth) - P.ScaleX(ClampInt(indent)));
    startX = ClampInt(int64_t(P.ScaleX(ClampInt(left))) + L);
  }

  bool BeginsWithSpace(const TVLDrawLineInfo& d) const {
    // Offs counts from 1, so a text piece has at least 1 there; a negative style number marks a
    // rule or a picture, which has no text to look at.
    if (d.Length <= 0 || d.Offs <= 0 || Items.GetItemStyle(d.ItemNo) < 0) return false;
    const std::string_view t = Items.ItemText(d.ItemNo);
    return static_cast<size_t>(d.Offs - 1) < t.size() && t[static_cast<size_t>(d.Offs - 1)] == ' ';
  }

  void FinishRow(bool lastOfPara) {
    if (!RowOpen) return;
    RowOpen = false;
    auto& lines = Fm.DrawLines;
    if (RowStart >= lines.size()) return;
    const TVLDrawLineInfo last = lines.back();
    if (Items.GetItemStyle(last.ItemNo) == vlsRule) return;
    int64_t free = int64_t(RowStartX) + RowAvail - (int64_t(last.Left) + last.Width);
    switch (Style.ParaStyles()[RowPara].Alignment) {
      case vlaLeft:
        break;
      case vlaRight:
      case vlaCenter: {
        int shift = ClampInt(Style.ParaStyles()[RowPara].Alignment == vlaRight ? free : free / 2);
        for (size_t i = RowStart; i < lines.size(); ++i) {
          TVLDrawLineInfo d = lines[i];
          d.Left = ClampInt(int64_t(d.Left) + shift);
          lines.Set(i, d);
        }
        break;
      }
      case vlaJustify: {
        if (lastOfPara || lines.size() - RowStart < 2) break;
        int64_t gaps = 0;
        for (size_t i = RowStart + 1; i < lines.size(); ++i)
          if (BeginsWithSpace(lines[i])) ++gaps;
        for (size_t i = RowStart + 1; i < lines.size(); ++i) {
          TVLDrawLineInfo d = lines[i];
          if (gaps > 0 && BeginsWithSpace(d)) {
            int64_t sb = std::clamp<int64_t>(free / gaps, INT16_MIN, INT16_MAX);
            d.SpaceBefore = static_cast<int16_t>(sb);
            d.Width = ClampInt(int64_t(d.Width) + sb);
            free -= sb;
            --gaps;
          }
          const TVLDrawLineInfo before = lines[i - 1];
          d.Left = ClampInt(int64_t(before.Left) + before.Width);
          lines.Set(i, d);
        }
        break;
      }
    }
  }

  // Adds a piece, opening a row for it (finishing the previous one) or joining the current row, which
  // moves down as a whole when the piece is taller above the baseline.
  void AddPiece(TVLDrawLineInfo line, int ascent, int descent, bool opensRow, int paraNo, bool firstOfPara,
                int leftPad) {
    auto& lines = Fm.DrawLines;
    if (opensRow) {
      FinishRow(firstOfPara);
      RowWidths(paraNo, firstOfPara, RowAvail, RowStartX);
      RowOpen = true;
      RowStart = lines.size();
      RowPara = paraNo;
      RowFirstOfPara = firstOfPara;
      X = 0;
      int top = Baseline + D;
      A = ascent;
      D = descent;
      Baseline = top + A;
      line.FromNewLine = true;
    } else {
      if (ascent > A) {
        int diff = ascent - A;
        for (size_t i = RowStart; i < lines.size(); ++i) {
          TVLDrawLineInfo d = lines[i];
          d.Top += diff;
          lines.Set(i, d);
        }
        Baseline += diff;
        A = ascent;
      }
      D = std::max(D, descent);
      line.FromNewLine = false;
    }
    line.Left = ClampInt(int64_t(RowStartX) + X + leftPad);
    line.Top = Baseline - ascent;
    lines.push_back(line);
  }

  void SelectFont(int styleNo, const TFontInfo& fi) {
    // Neighbouring items often share a style, so the font and its metrics are fetched only when
    // the style number changes.
    if (styleNo != FontStyle) {
      M.SetFont(fi);
      FontStyle = styleNo;
      FontMetrics = M.Metrics();
    }
    const TTextMetrics& tm = FontMetrics;
    int e = Fm.AddExternalLeading ? tm.ExternalLeading : 0;
    // VShift is a percentage of the font height, and a positive one raises the text. With height
    // 16 and a shift of 25, v is 4: ascent 13 becomes 17 and descent 3 becomes -1, before any
    // external leading.
    int v = VLMulDiv(tm.Height, fi.VShift, 100);
    PieceAscent = e + tm.Ascent + v;
    PieceDescent = tm.Descent - v;
  }

  // Pieces of text [s, e) of an item: wraps at spaces, cuts words wider than a row.
  void LayoutPieces(int itemNo, const TFontInfo& fi, size_t s, size_t e, bool opensPara) {
    const std::string_view text = Items.ItemText(itemNo);
    const int paraNo = Items.ItemInfo(itemNo).ParaStyleNo;
    bool needNew = opensPara || !RowOpen;
    bool newIsFirst = opensPara;
    bool dropped = false;
    size_t pos = s;
    while (pos < e) {
      // Nothing is on the row yet. Such a row must take at least one character, otherwise the loop
      // would open new rows without ever advancing.
      bool atStart = needNew || X == 0;
      bool rowIsFirst = needNew ? (newIsFirst && pos == s) : RowFirstOfPara;
      int limit, startX;
      if (needNew)
        RowWidths(paraNo, rowIsFirst, limit, startX);
      else
        limit = RowAvail;
      int x = needNew ? 0 : X;
      // Skips one space at the start of a continuation row, unless the break before it already
      // took one. A space that is the last character of the range is kept.
      if (atStart && Fm.DropBreakSpace && !rowIsFirst && !dropped && text[pos] == ' ' && pos + 1 < e) ++pos;
      std::string_view rest(text.data() + pos, e - pos);
      int room = static_cast<int>(std::max<int64_t>(int64_t(limit) - x, 0));
      size_t fit = static_cast<size_t>(std::clamp<int64_t>(M.FitCount(rest, room), 0, int64_t(rest.size())));
      dropped = false;
      if (fit == 0) {
        if (!atStart) {
          needNew = true;
          newIsFirst = false;
          continue;
        }
        fit = 1;
      }
      size_t pieceLen = rest.size(), consumed = rest.size();
      if (fit < rest.size()) {
        // Breaks at the last space within the part that fits. For "one two three" with 9
        // characters fitting, sp is 7: the piece is "one two", 8 characters are consumed and the
        // next row starts at "three".
        size_t sp = rest.substr(0, fit).rfind(' ');
        if (sp != std::string_view::npos) {
          consumed = sp + 1;
          pieceLen = Fm.DropBreakSpace ? sp : sp + 1;
          dropped = Fm.DropBreakSpace;
        } else if (!atStart) {
          // The word does not fit in what is left of this row, so it is tried again whole on a new
          // one. Only a word too wide for an empty row is cut, in the branch below.
          needNew = true;
          newIsFirst = false;
          continue;
        } else {
          pieceLen = consumed = fit;
        }
      }
      // No piece is left when the break space comes first, as in a justified chunk " word" that
      // does not fit: the space is consumed and the word opens the next row.
      if (pieceLen > 0) {
        TSize ext = M.Extent(rest.substr(0, pieceLen));
        TVLDrawLineInfo line;
        line.Width = ext.cx;
        line.SetHeight(ext.cy);
        line.ItemNo = itemNo;
        line.Offs = static_cast<int32_t>(pos + 1);
        line.Length = static_cast<int32_t>(pieceLen);
        AddPiece(line, PieceAscent, PieceDescent, needNew, paraNo, rowIsFirst, 0);
        // The Id is filled in by LayoutText once all pieces of the item are placed.
        if (fi.Jump && Fm.MakeJumps) {
          TVLJumpInfo j;
          j.DrawLineNo = static_cast<int32_t>(Fm.DrawLines.size() - 1);
          j.Cursor = fi.JumpCursor;
          Fm.Jumps.push_back(j);
        }
        X = ClampInt(int64_t(X) + ext.cx);
      }
      pos += consumed;
      // The loop goes round again only when text was left over, and that text belongs on the next
      // row.
      needNew = true;
      newIsFirst = false;
    }
  }

  void LayoutText(int itemNo, bool startsPara) {
    const TVLItemInfo info = Items.ItemInfo(itemNo);
    // The style lookups come before any piece is added, so a number outside the sheet throws while
    // the layout still holds only the items before this one.
    const TFontInfo& fi = Style.TextStyles()[info.StyleNo];
    const TParaInfo& para = Style.ParaStyles()[info.ParaStyleNo];
    const std::string_view text = Items.ItemText(itemNo);
    SelectFont(info.StyleNo, fi);
    const size_t jumpsFrom = Fm.Jumps.size();
    // An empty item that starts a paragraph still needs a row, with the height of a space and no
    // width. One that continues a paragraph adds no draw line at all.
    if (text.empty()) {
      if (startsPara) {
        TVLDrawLineInfo line;
        line.SetHeight(M.Extent(" ").cy);
        line.ItemNo = itemNo;
        line.Offs = 1;
        AddPiece(line, PieceAscent, PieceDescent, true, info.ParaStyleNo, true, 0);
      }
      if (fi.Jump) Items.SetItemValue(itemNo, vlEmptyJumpValue);
      return;
    }
    if (para.Alignment == vlaJustify) {
      // Word chunks: the first word, then each space with the word after it; a chunk that begins with a
      // space is what justification widens.
      bool opens = startsPara;
      // "one two  three" is split into "one", " two", " " and " three". Text that begins with a
      // space has no first word, and the loop below takes all of it.
      size_t s = std::min(text.find(' '), text.size());
      if (s > 0) {
        LayoutPieces(itemNo, fi, 0, s, opens);
        opens = false;
      }
      while (s < text.size()) {
        size_t e = std::min(text.find(' ', s + 1), text.size());
        LayoutPieces(itemNo, fi, s, e, opens);
        opens = false;
        s = e;
      }
    } else {
      LayoutPieces(itemNo, fi, 0, text.size(), startsPara);
    }
    if (fi.Jump) {
      // All pieces of one item share an id, so a jump wrapped over three rows has three entries
      // with the same number. Ids rise with the items, which ItemOfJump needs for its search.
      int32_t id = Fm.NextJumpId++;
      Items.SetItemValue(itemNo, id);
      for (size_t j = jumpsFrom; j < Fm.Jumps.size(); ++j) Fm.Jumps[j].Id = id;
    }
  }

  void LayoutRule(int itemNo) {
    FinishRow(true);
    int f = P.ScaleY(5);
    TVLDrawLineInfo line;
    line.Left = L;
    line.Top = Baseline + D;
    line.Width = Fm.TextWidth;
    line.SetHeight(2 * f + 1);
    line.ItemNo = itemNo;
    line.FromNewLine = true;
    Fm.DrawLines.push_back(line);
    // Unscaled, f is 5 and the height 11: with top T the baseline is T + 6, and adding D puts the
    // next row at T + 11, right below the rule.
    Baseline = line.Top + f + 1;
    A = f;
    D = f;
    X = 0;
    RowOpen = false;  // whatever follows starts below the rule
  }

  void LayoutImage(int itemNo, bool startsPara) {
    const TVLItemInfo info = Items.ItemInfo(itemNo);
    (void)Style.ParaStyles()[info.ParaStyleNo];  // the row's alignment needs it
    // The item holds only a pointer, so the image list must still exist at every layout. A null
    // one gives an empty box of 2 by 2.
    const TImageList* il = reinterpret_cast<const TImageList*>(info.Data);
    int w = il ? std::max(P.ScaleX(il->Width()), 0) : 0;
    int h = il ? std::max(P.ScaleY(il->Height()), 0) : 0;
    // The 2 is a border of one pixel on each side. A picture that does not fit opens a new row,
    // even if it is too wide for that one as well.
    bool join = !startsPara && RowOpen && int64_t(RowAvail) >= int64_t(X) + w + 2;
    TVLDrawLineInfo line;
    line.Width = w + 2;
    line.SetHeight(h + 2);
    line.ItemNo = itemNo;
    AddPiece(line, h + 1, 1, !join, info.ParaStyleNo, startsPara, 1);
    X = ClampInt(int64_t(X) + w + 2);
  }
};

// ---------------------------------------------------------------------------------------------------------
// TVLFormatter

int TVLFormatter::ComputeTextWidth(const TLayoutParams& p, int* unlimited) const {
  int64_t l = p.ScaleX(p.LeftMargin), r = p.ScaleX(p.RightMargin), minW = p.ScaleX(p.MinTextWidth);
  int64_t w = std::max<int64_t>(int64_t(p.ClientWidth) - l - r, 0);
  if (w < minW) w = minW;
  if (unlimited) *unlimited = ClampInt(w);
  if (p.ClientTextWidth) {
    int64_t tw = int64_t(p.ClientWidth) - l - r;
    return ClampInt(tw < minW ? minW : tw);
  }
  // The maximum is applied last and so wins over a larger minimum. With client width 400, margins
  // of 5 and a maximum of 300, unscaled, the text width is 300 and the unlimited width 390.
  int64_t maxW = p.ScaleX(p.MaxTextWidth);
  return ClampInt(p.MaxTextWidth > 0 && maxW < w ? maxW : w);
}

bool TVLFormatter::TextWidthChanged(const TLayoutParams& params) const {
  return ComputeTextWidth(params, nullptr) != TextWidth;
}

void TVLFormatter::Clear() {
  // ScrollStep is left as it is, so a step that grew for a long log stays after clearing.
  DrawLines.clear();
  Jumps.clear();
  NextJumpId = 0;
  LastItemFormatted = -1;
  DocumentHeight = 0;  // an appended layout after a clear starts at the top
}

void TVLFormatter::Layout(TVLItems& items, const TVLStyle& style, ITextMeasurer& measurer,
                          const TLayoutParams& params, bool onlyAppended) {
  // ScrollStep is a divisor in the finish step below.
  if (ScrollStep <= 0) return;
  TextWidth = ComputeTextWidth(params, &UnlimitedWidth);
  TRun run(*this, items, style, measurer, params);
  run.L = params.ScaleX(params.LeftMargin);
  int first;
  if (onlyAppended) {
    first = LastItemFormatted + 1;
    // D is 0 in a new run, so the first row's top, Baseline + D, lands exactly at the end of the
    // existing rows.
    run.Baseline = DocumentHeight;
  } else {
    Clear();
    first = 0;
    run.Baseline = 0;
  }
  const int count = items.ItemCount();

  auto finish = [&](int lastDone) {
    run.FinishRow(true);
    DocumentHeight = run.Baseline + run.D;
    // Example: a height of 600000 with step 10 would be 60000 steps, so the step becomes 20.
    if (DocumentHeight / ScrollStep > 30000) ScrollStep = DocumentHeight / 30000;
    LastItemFormatted = lastDone;
  };

  // The first item of a run starts a row of its own even when it continues a paragraph laid out by an
  // earlier run: that row is finished and cannot take more pieces.
  bool forceStart = true;
  int i = first;
  try {
    for (; i < count; ++i) {
      const TVLItemInfo info = items.ItemInfo(i);
      bool startsPara = !info.ContinuesParagraph || forceStart;
      if (info.StyleNo >= 0) {
        run.LayoutText(i, startsPara);
      } else if (info.StyleNo == vlsRule) {
        run.LayoutRule(i);
      } else if (info.StyleNo == vlsImage) {
        if (!LayoutImages) continue;
        run.LayoutImage(i, startsPara);
      } else {
        continue;  // picture and control kinds: none are created in this program
      }
      // Skipped items do not get here, so the next item that is laid out still opens its own row.
      forceStart = false;
    }
  } catch (...) {
    // Item i threw, so the one before it is recorded as the last done, and an appended run would
    // begin with i again.
    finish(i - 1);
    throw;
  }
  finish(count - 1);
}

int TVLFormatter::FindRow(int y) const {
  const auto& lines = DrawLines;
  if (lines.empty() || lines[0].Top >= y) return 0;
  const int last = static_cast<int>(lines.size()) - 1;
  int low = 1, high = last, mid = 1;
  while (high - low > 1) {
    mid = (low + high) / 2;
    if (lines[mid].Top < y)
      low = mid;
    else if (lines[mid - 1].Top < y)
      break;
    else
      high = mid;
  }
  // With a single draw line the search does not run and mid is still 1, which is past the end.
  int n = std::min(mid, last);
  // Back to the first line of the row before: its pieces may reach down past y.
  while (n > 0 && !lines[n].FromNewLine) --n;
  if (n > 0) --n;
  while (n > 0 && !lines[n].FromNewLine) --n;
  if (n > 0) --n;
  return n;
}

int TVLFormatter::ItemOfJump(int jumpId) const {
  auto it = std::lower_bound(Jumps.begin(), Jumps.end(), jumpId,
                             [](const TVLJumpInfo& j, int id) { return j.Id < id; });
  // lower_bound stops at the first entry not below the id, which may belong to another jump or be
  // the end.
  if (it == Jumps.end() || it->Id != jumpId) return -1;
  return DrawLines[static_cast<size_t>(it->DrawLineNo)].ItemNo;
}

int TVLFormatter::FirstDrawLineOf(int itemNo) const {
  auto it = std::lower_bound(DrawLines.begin(), DrawLines.end(), itemNo,
                             [](const TVLDrawLineInfo& d, int no) { return d.ItemNo < no; });
  // An item can be without draw lines, for example an empty text that continues a paragraph or a
  // picture while LayoutImages is off.
  if (it == DrawLines.end() || it->ItemNo != itemNo) return -1;
  return static_cast<int>(it - DrawLines.begin());
}
