/*
 * Ties an item list, a style and a formatter together into a scrolling log view. LayoutAll,
 * LayoutAppended and Resize all run DoLayout, which has the formatter produce draw lines and then
 * sets the scroll bars and position; PaintLines turns those draw lines into pixels. The selection
 * is kept by draw line and offset, so DoLayout converts it to items before the formatter runs and
 * back afterwards. Without a style, layout is skipped and Paint shows a message instead.
 */
#include "logview/Vellum.h"

#include <algorithm>

#include "platform/Text.h"

TVellum::TVellum(TWinControl* parent) : TVellum(parent, std::make_unique<TVLItems>(), nullptr) {}

TVellum::TVellum(TWinControl* parent, TVLItems& sharedItems) : TVellum(parent, nullptr, &sharedItems) {}

// The public constructors pass either own or shared, the other being null. FItems is a reference
// bound here for good, and FOwnedItems has to be initialised before it, because the binding may
// read from it.
TVellum::TVellum(TWinControl* parent, std::unique_ptr<TVLItems> own, TVLItems* shared)
    : TVLScroller(parent), FOwnedItems(std::move(own)), FItems(shared ? *shared : *FOwnedItems) {
  // A selection drag goes on outside the window; double clicks pick words.
  SetControlStyle(csOpaque | csCaptureMouse | csDoubleClicks);
  SetBounds(0, 0, 100, 40);
  SetColor(clNone);
  SetTracking(true);
  SetVScrollVisible(true);
}

TVellum::~TVellum() {
  FDestroying = true;
  if (FStyle) FStyle->Detach(this);
  ClearDocument();
}

// The pointer is dropped without calling Detach on the style, unlike in SetStyle. A shared item
// list is left alone.
void TVellum::StyleDestroyed() {
  FStyle = nullptr;
  if (OwnsItems()) FItems.SetStyle(nullptr);
  Invalidate();
}

// The early return keeps the view from being attached twice to one style. Draw lines stay as they
// were until a layout method runs.
void TVellum::SetStyle(TVLStyle* style) {
  if (style == FStyle) return;
  if (FStyle) FStyle->Detach(this);
  FStyle = style;
  if (FStyle) FStyle->Attach(this);
  if (OwnsItems()) FItems.SetStyle(FStyle);
  FormatInvalidate();
}

void TVellum::SetOptions(TVLOptions options) {
  FOptions = options;
  if (OwnsItems()) FItems.SetTagsArePChars((options & vloTagsArePChars) != 0);
}

void TVellum::SetBackgroundBitmap(const TBitmap& bmp) {
  FBackground = bmp;
  SetFixedBackground(IsFixedBackground(FBackground, FBackgroundStyle));
  FormatInvalidate();
}

void TVellum::SetBackgroundStyle(TBackgroundStyle style) {
  FBackgroundStyle = style;
  SetFixedBackground(IsFixedBackground(FBackground, FBackgroundStyle));
  FormatInvalidate();
}

TColor TVellum::EffectiveColor() const { return EffectiveBackColor(Color(), FStyle); }

void TVellum::FormatInvalidate() {
  // The picture is out of date either way; the option says whether the view asks for its paint itself.
  MarkAllChanged();
  if (FOptions & vloFormatInvalidate) Invalidate();
}

// ---------------------------------------------------------------------------------------------------------
// Layout

TCanvas& TVellum::MeasureCanvas() {
  if (!FMeasureBitmap) FMeasureBitmap = std::make_unique<TBitmap>(1, 1);
  return FMeasureBitmap->Canvas();
}

TLayoutParams TVellum::MakeParams(ITextMeasurer& m) const {
  TLayoutParams p;
  p.ClientWidth = ClientWidth();
  p.LeftMargin = LeftMargin;
  p.RightMargin = RightMargin;
  p.MinTextWidth = MinTextWidth;
  p.MaxTextWidth = MaxTextWidth;
  p.ClientTextWidth = (FOptions & vloClientTextWidth) != 0;
  p.ScreenPPIX = ScreenPixelsPerInchX();
  p.ScreenPPIY = ScreenPixelsPerInchY();
  p.TargetPPIX = m.PixelsPerInchX();
  p.TargetPPIY = m.PixelsPerInchY();
  return p;
}

void TVellum::LayoutAll() { LayoutAndInvalidate(false); }

void TVellum::LayoutAppended() { LayoutAndInvalidate(true); }

void TVellum::LayoutAndInvalidate(bool onlyAppended) {
  const bool invalidate = (FOptions & vloFormatInvalidate) != 0;
  // These values tell afterwards whether the append left the old rows alone. The counter also
  // rises when a scroll bar change inside DoLayout forces a full second pass.
  const unsigned fullLayouts = FFullLayouts;
  const int oldHeight = FFormatter.DocumentHeight, oldStep = ScrollStep(), oldWidth = DocumentWidth();
  // The view is shown once afterwards, so scrolling inside the layout only moves the picture's pixels.
  SetDeferScrollPaint(true);
  try {
    DoLayout(false, 0, onlyAppended, MeasureCanvas());
  } catch (...) {
    SetDeferScrollPaint(false);
    throw;
  }
  SetDeferScrollPaint(false);
  if (onlyAppended && FFullLayouts == fullLayouts && ScrollStep() == oldStep && DocumentWidth() == oldWidth) {
    // Appended rows lie below everything laid out before, which has not changed and has already been
    // moved with the scroll: only they are rendered, and the window is brought up to date at once, with
    // no paint message. This keeps a long chat as cheap per line as a short one.
    const long long top = TopPixel();
    // With the height grown from 1000 to 1040, a window of 400 and the view scrolled to the end,
    // top is 640 and the band is 360 to 400. With the view scrolled up to top 100 it would be 900
    // to 400, so nothing is marked.
    const long long from = std::max<long long>(oldHeight - top, 0);
    const long long to = std::min<long long>(FFormatter.DocumentHeight - top, ClientHeight());
    if (from < to) MarkChanged(Rect(0, static_cast<int>(from), ClientWidth(), static_cast<int>(to)));
    PresentNow();
    return;
  }
  MarkAllChanged();
  if (invalidate) Invalidate();
}

void TVellum::Resize() {
  DoLayout(true, 0, false, MeasureCanvas());
  TVLScroller::Resize();
}

void TVellum::DoLayout(bool keepPosition, int depth, bool onlyAppended, TCanvas& canvas) {
  // FLayingOut makes a call that arrives during a layout do nothing, and the depth limit allows
  // two passes at most, so a scroll bar that comes in one and goes in the next cannot loop.
  if (ScrollStep() == 0 || !FStyle || FLayingOut || depth > 1) return;
  FLayingOut = true;
  // Clears the flag on every way out, exceptions included; a flag left set would block all later
  // layouts.
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{FLayingOut};

  const auto& lines = FFormatter.DrawLines;
  int keptItem = -1, keptDistance = 0;
  const int top = TopPixel();
  // Remembers the item at the top and how far its row is scrolled: top 130 in a row starting at
  // 120 keeps distance 10. If that item's first row then lands at 200, the view scrolls to 210.
  if (keepPosition && !lines.empty()) {
    int line = std::min(FFormatter.FindRow(top), static_cast<int>(lines.size()) - 1);
    keptItem = lines[static_cast<size_t>(line)].ItemNo;
    keptDistance = top - lines[static_cast<size_t>(line)].Top;
  }

  {
    TGdiMeasurer gdi(canvas, &FFonts);
    TVLCachedMeasurer measurer(gdi, FWidths);
    TLayoutParams params = MakeParams(measurer);
    // A resize that leaves the text width alone needs no new line breaks, just the scroll bars and
    // position below.
    if (!keepPosition || FFormatter.TextWidthChanged(params)) {
      FFormatter.ScrollStep = ScrollStep();
      if (!onlyAppended) ++FFullLayouts;
      // Draw lines are about to be replaced: the selection is held by items meanwhile.
      const TItemPlace anchor = ToItemPlace(FAnchor), end = ToItemPlace(FEnd);
      // Its destructor runs when this block ends, after Layout has built the new draw lines, and
      // also if Layout throws.
      struct TRestore {
        TVellum& V;
        const TItemPlace &A, &E;
        ~TRestore() {
          V.FAnchor = V.FromItemPlace(A);
          V.FEnd = V.FromItemPlace(E);
          V.SelectionChanged();
        }
      } restore{*this, anchor, end};
      FFormatter.Layout(FItems, *FStyle, measurer, params, onlyAppended);
      if (FFormatter.ScrollStep != ScrollStep()) SetScrollStep(FFormatter.ScrollStep);
      SetHScrollPos(0);
    }
  }

  const int oldW = ClientWidth(), oldH = ClientHeight();
  UpdateScrollBarsForHeight(FFormatter.UnlimitedWidth + LeftMargin + RightMargin, FFormatter.DocumentHeight, true);
  if (ClientWidth() != oldW || ClientHeight() != oldH) {
    // A scroll bar came or went: lay out once more for the new width.
    FLayingOut = false;
    // The flag is lowered first because the nested call would otherwise return at once, and raised
    // afterwards because that call's guard clears it. A new width can rewrap old rows too, hence
    // onlyAppended is false.
    DoLayout(keepPosition, depth + 1, false, canvas);
    FLayingOut = true;
  }

  // The outermost pass alone sets the position, after any second pass. An append either follows
  // the end or returns to the old top pixel; a kept item that has no row any more sends the view
  // to 0.
  if (depth == 0) {
    if (keepPosition) {
      int line = keptItem >= 0 ? FFormatter.FirstDrawLineOf(keptItem) : -1;
      ScrollToPixel(line >= 0 ? lines[static_cast<size_t>(line)].Top + keptDistance : 0);
    } else if (onlyAppended) {
      if (FOptions & vloScrollToEnd)
        SetVScrollPos(Range());
      else
        ScrollToPixel(top);
    }
  }
}

// Jump ids are offset by FirstJumpNo: with 100 there, id 103 is the formatter's jump 3.
int TVellum::ItemOfJump(int jumpId) const { return FFormatter.ItemOfJump(jumpId - FirstJumpNo); }

int TVellum::TopItem() const {
  if (FFormatter.DrawLines.empty()) return -1;
  return FFormatter.DrawLines[static_cast<size_t>(FFormatter.FindRow(TopPixel()))].ItemNo;
}

// Selection, hover and pressed jump refer to draw lines and jumps that are gone now, so they are
// reset along with the formatter.
void TVellum::ClearLayout() {
  FFormatter.Clear();
  ++FFullLayouts;  // what is on the screen no longer matches any layout
  FAnchor = FEnd = TVLPosition{};
  FSelecting = false;
  FSelection = TVLSelectionBounds{};
  FHoverId = FPressedJump = -1;
  FHoverActive = false;
  if (FSelectionTimer) FSelectionTimer->SetEnabled(false);
}

void TVellum::ClearDocument() {
  if (OwnsItems()) FItems.ClearItems();
  FLines.Clear();
  FFocusedLine = -1;
  ClearLayout();
}

void TVellum::SetSelectionBounds(const TVLSelectionBounds& b) {
  SetSelection(TVLPosition{b.FirstLine, b.FirstOffs}, TVLPosition{b.LastLine, b.LastOffs});
}

void TVellum::SetHoveredJump(int jumpId) {
  if (jumpId == FHoverId && FHoverActive == (jumpId >= 0)) return;
  FHoverId = jumpId;
  FHoverActive = jumpId >= 0;
  Invalidate();
}

// ---------------------------------------------------------------------------------------------------------
// Painting

void TVellum::PaintMessage(TCanvas& c, const std::string& text) {
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(EffectiveColor());
  c.FillRect(ClientRect());
  TFont f;
  f.SetName("MS Sans Serif");
  f.SetSize(8);
  f.SetColor(clWindowText);
  c.Font() = f;
  c.Brush().SetStyle(TBrushStyle::bsClear);
  c.TextOut(1, 1, text);
  if (!Ctl3D()) {
    // FrameRect draws with the brush, not the pen, so the brush is made solid again.
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clWindowText);
    c.FrameRect(ClientRect());
  }
}

void TVellum::Paint() {
  TCanvas& c = Canvas();
  if (!FStyle) {
    PaintMessage(c, "Error: style is not defined");
    MarkAllChanged();  // the picture does not show this
    return;
  }
  PaintFromPicture(c);
}

void TVellum::RenderArea(TCanvas& target, const TRect& clip) {
  PaintBackground(target, clip, ClientWidth(), ClientHeight(), FBackground, FBackgroundStyle, EffectiveColor(), HPos(),
                  TopPixel());
  PaintLines(target, clip);
  PaintLineFocus(target, clip);
}

void TVellum::PaintLines(TCanvas& c, const TRect& clip) {
  const auto& lines = FFormatter.DrawLines;
  if (lines.empty()) return;
  // Document coordinates become target coordinates with the clip's corner at the origin: with
  // TopPixel 500 and clip.Top 40, a line at 550 is drawn at 10.
  const int dy = TopPixel() + clip.Top;
  const int dx = clip.Left + HPos();
  const int bottom = TopPixel() + clip.Bottom;
  const TVLStyle& style = *FStyle;
  int lastStyle = -1;
  bool pastBottom = false;
  // The view renders on pictures made for the screen.
  const int ppi = ScreenPixelsPerInchY();
  c.Brush().SetStyle(TBrushStyle::bsClear);

  // A non-text line is selected between the selection's first and last lines, except at an end where the
  // selection stops before it (end offset 0) or starts after it (start offset 1).
  auto objectSelected = [&](int i) {
    if (FSelection.Empty() || i < FSelection.FirstLine || i > FSelection.LastLine) return false;
    if (i == FSelection.LastLine && FSelection.LastOffs == 0) return false;
    if (i == FSelection.FirstLine && FSelection.FirstOffs == 1) return false;
    return true;
  };

  for (size_t i = static_cast<size_t>(FFormatter.FindRow(TopPixel() + clip.Top)); i < lines.size(); ++i) {
    const TVLDrawLineInfo& line = lines[i];
    // Pieces of a row run left to right, so a Left no greater than the one before marks a new row.
    // The loop goes on past the bottom until then, as later pieces of the same row may start
    // higher.
    if (pastBottom && i > 0 && line.Left <= lines[i - 1].Left) break;
    if (line.Top > bottom) pastBottom = true;
    // The search starts a row early for pieces reaching down into the clip; those that do not are
    // not drawn (every piece draws inside its own height).
    if (static_cast<long long>(line.Top) + line.Height <= dy) continue;
    const TVLItemInfo& info = FItems.ItemInfo(line.ItemNo);
    const int x = line.Left - dx, y = line.Top - dy;

    if (info.StyleNo == vlsRule) {
      // A rule keeps its colour in Value and its thickness in the low byte of Data, with 0 drawn
      // as 1.
      TColor colour = static_cast<TColor>(info.Value);
      if (colour == clNone) colour = style.TextStyles()[0].Color;
      c.Pen().SetColor(colour);
      c.Pen().SetWidth(std::max<int>(1, static_cast<int>(info.Data & 0xFF)));
      const int right = DocumentWidth() - RightMargin - 5 - dx;
      c.MoveTo(x + 5, y + 5);
      c.LineTo(right, y + 5);
      if (objectSelected(static_cast<int>(i))) {
        c.Pen().SetColor(style.SelColor());
        c.Pen().SetWidth(1);
        for (int ly : {y + 4, y + 6}) {
          c.MoveTo(x + 5, ly);
          c.LineTo(right, ly);
        }
      }
      continue;
    }
    if (info.StyleNo == vlsImage) {
      auto* list = reinterpret_cast<TImageList*>(info.Data);
      if (!list) continue;
      int index = info.Value & 0xFFFF;
      if (objectSelected(static_cast<int>(i)))
        list->DrawBlended(c, x, y, index, style.SelColor());
      else
        list->Draw(c, x, y, index);
      continue;
    }
    // Other negative styles draw nothing, and this check keeps the index into the text styles
    // below from being negative.
    if (info.StyleNo < 0) continue;

    const TFontInfo& fi = style.TextStyles()[info.StyleNo];
    if (info.StyleNo != lastStyle) {
      TFont f;
      fi.AssignTo(f);
      c.Font() = f;
      c.SetFontHandle(FFonts.Get(f, ppi));
      lastStyle = info.StyleNo;
    }
    // Matches by jump id, so all pieces of a link wrapped over several rows change colour
    // together.
    const bool hovered = FHoverActive && FHoverId >= 0 && fi.Jump && info.Value == FHoverId;
    const TColor hover = style.EffectiveHoverColor(info.StyleNo);
    const TColor normal = (hovered && hover != clNone) ? hover : fi.Color;
    const std::string_view piece = FItems.ItemText(line.ItemNo).substr(static_cast<size_t>(line.Offs - 1),
                                                                  static_cast<size_t>(line.Length));

    // Up to three segments: before the selection, selected, after it (offsets 1 .. Length + 1).
    int selFrom = line.Length + 1, selTo = line.Length + 1;
    // In a line of 10 characters selected from offset 4 to 8 the segments hold 3, 4 and 3
    // characters. A line outside the selection keeps both limits at 11, so the first segment takes
    // it whole.
    if (!FSelection.Empty() && static_cast<int>(i) >= FSelection.FirstLine && static_cast<int>(i) <= FSelection.LastLine) {
      selFrom = static_cast<int>(i) == FSelection.FirstLine ? FSelection.FirstOffs : 1;
      selTo = static_cast<int>(i) == FSelection.LastLine ? FSelection.LastOffs : line.Length + 1;
      selFrom = std::clamp(selFrom, 1, line.Length + 1);
      selTo = std::clamp(selTo, selFrom, line.Length + 1);
    }
    struct TSegment {
      int From, To;
      bool Selected;
    };
    const TSegment segments[] = {{1, selFrom, false}, {selFrom, selTo, true}, {selTo, line.Length + 1, false}};
    bool first = true;
    for (const TSegment& s : segments) {
      if (s.To <= s.From) continue;
      const std::string_view text = piece.substr(static_cast<size_t>(s.From - 1), static_cast<size_t>(s.To - s.From));
      int left = x + line.SpaceBefore + (s.From > 1 ? c.TextWidth(piece.substr(0, static_cast<size_t>(s.From - 1))) : 0);
      TColor back = s.Selected ? style.SelColor() : fi.BackColor;
      TColor fore = s.Selected ? (hovered && hover != clNone ? hover : style.SelTextColor()) : normal;
      if (back != clNone) {
        c.Brush().SetStyle(TBrushStyle::bsSolid);
        c.Brush().SetColor(back);
        // The space before the text takes the background of the first segment drawn, so a
        // selection from the line's start covers it too.
        if (first && line.SpaceBefore > 0) c.FillRect(Rect(x, y, x + line.SpaceBefore, y + line.Height));
      } else {
        c.Brush().SetStyle(TBrushStyle::bsClear);
      }
      c.Font().SetColor(fore);
      c.TextOut(left, y, text);
      if (fi.StyleEx & vlfsOverline) {
        c.Pen().SetColor(fore);
        c.Pen().SetWidth(1);
        c.MoveTo(left, y);
        c.LineTo(left + c.TextExtent(text).cx, y);
      }
      first = false;
    }
    c.Brush().SetStyle(TBrushStyle::bsClear);
  }
}
