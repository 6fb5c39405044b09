// The log view's selection, hit testing, jumps under the mouse and the clipboard.
#include <algorithm>

#include "logview/Vellum.h"
#include "platform/Clipboard.h"
#include "platform/Forms.h"

namespace {

constexpr unsigned kSelectionTick = 100;  // ms between auto-scroll steps while selecting
constexpr int kJumpMargin = 5;            // pixels around a jump repainted for its hover colour

// A style number below zero marks a rule or a picture. Code that handles offsets asks this first,
// because there an offset is just 0 or 1, while in text it counts characters from 1.
bool IsText(const TVLItems& items, int itemNo) { return items.GetItemStyle(itemNo) >= 0; }

// Whether the primary button (the right one when the buttons are swapped) is down now.
bool PrimaryButtonDown() {
  // GetAsyncKeyState reports the physical buttons, so the swap setting has to be applied by hand
  // here. The state is the one at this moment, not the one when the message being handled was
  // queued.
  const int vk = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// The pointer's position in a window's client coordinates.
bool PointerIn(HWND h, POINT& p) { return h && GetCursorPos(&p) && ::ScreenToClient(h, &p); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Positions

TVellum::TItemPlace TVellum::ToItemPlace(const TVLPosition& p) const {
  const auto& lines = FFormatter.DrawLines;
  // No line, or a line the layout does not have, gives an empty place (Item -1), which
  // SelectionTextBetween turns into an empty string.
  if (p.Line < 0 || static_cast<size_t>(p.Line) >= lines.size()) return {};
  const TVLDrawLineInfo& d = lines[static_cast<size_t>(p.Line)];
  if (d.ItemNo >= FItems.ItemCount()) return {};
  if (!IsText(FItems, d.ItemNo)) return {d.ItemNo, p.Offs};
  // Both offsets count from 1, hence the - 1: in a draw line that starts at character 11 of its
  // item, offset 1 becomes 11 and offset 3 becomes 13.
  return {d.ItemNo, d.Offs + p.Offs - 1};
}

// The way back from ToItemPlace: starts at the item's first draw line and walks down its wrapped
// lines until one reaches the offset.
TVLPosition TVellum::FromItemPlace(const TItemPlace& p) const {
  if (p.Item < 0) return {};
  const int first = FFormatter.FirstDrawLineOf(p.Item);
  if (first < 0) return {};
  if (!IsText(FItems, p.Item)) return {first, p.Offs};
  const auto& lines = FFormatter.DrawLines;
  size_t i = static_cast<size_t>(first);
  for (;; ++i) {
    const TVLDrawLineInfo& d = lines[i];
    const bool lastOfItem = i + 1 >= lines.size() || lines[i + 1].ItemNo != p.Item;
    // A place on a wrap belongs to the end of the upper line. With lines of Offs 1, Length 10 and
    // Offs 11, Length 5, place 11 passes 11 <= 1 + 10 and gives offset 11 in the first line, after
    // its last character. An offset beyond the text stops at the end of the item's last line.
    if (p.Offs <= d.Offs + static_cast<int>(d.Length) || lastOfItem)
      return {static_cast<int>(i), std::clamp(p.Offs - d.Offs + 1, 0, static_cast<int>(d.Length) + 1)};
  }
}

void TVellum::OrderedSelection(TVLPosition& first, TVLPosition& last) const {
  first = std::min(FAnchor, FEnd);
  last = std::max(FAnchor, FEnd);
}

int TVellum::FirstLineWhere(int docY, const std::function<bool(int, const TVLDrawLineInfo&)>& test) const {
  const auto& lines = FFormatter.DrawLines;
  // Pieces of one row have different tops, but every piece of a row lies below all tops of the rows
  // before it: scan row by row from a little above the point until a row starts below it.
  for (size_t i = static_cast<size_t>(FFormatter.FindRow(docY)); i < lines.size();) {
    // A row is a line with FromNewLine set plus the lines after it without the flag; [i, end)
    // covers it.
    size_t end = i + 1;
    while (end < lines.size() && !lines[end].FromNewLine) ++end;
    int rowTop = lines[i].Top;
    for (size_t k = i; k < end; ++k) {
      rowTop = std::min(rowTop, lines[k].Top);
      if (test(static_cast<int>(k), lines[k])) return static_cast<int>(k);
    }
    // Checked only after the whole row was tested, so the first row starting below the point is
    // still offered to the test before the scan ends.
    if (rowTop > docY) break;
    i = end;
  }
  return -1;
}

// Left and top edges are inside, right and bottom edges outside, so a point where two pieces meet
// belongs to one of them: with pieces at 10..30 and 30..50, x = 30 is in the second.
int TVellum::LineAt(int docX, int docY) const {
  return FirstLineWhere(docY, [&](int, const TVLDrawLineInfo& d) {
    return docX >= d.Left && docX < d.Left + d.Width && docY >= d.Top && docY < d.Top + d.Height;
  });
}

// Returns an index into FFormatter.Jumps, not a jump id; a jump laid out over several lines has a
// record for each.
int TVellum::JumpRecordAt(int docX, int docY) const {
  const auto& jumps = FFormatter.Jumps;
  if (jumps.empty()) return -1;
  int record = -1;
  FirstLineWhere(docY, [&](int lineNo, const TVLDrawLineInfo& d) {
    // Edges count as inside for jumps.
    if (docX < d.Left || docX > d.Left + d.Width || docY < d.Top || docY > d.Top + d.Height) return false;
    // The binary search needs Jumps ordered by DrawLineNo. A line without a record answers false,
    // so the scan goes on and a jump touching the same edge can still be found.
    auto it = std::lower_bound(jumps.begin(), jumps.end(), lineNo,
                               [](const TVLJumpInfo& j, int line) { return j.DrawLineNo < line; });
    if (it == jumps.end() || it->DrawLineNo != lineNo) return false;
    record = static_cast<int>(it - jumps.begin());
    return true;
  });
  return record;
}

// Once there are lines and a style sheet, a point anywhere gives a position: the row is chosen
// first, then the piece in it, then the character boundary. Points outside the row fall to one of
// its ends, which lets a drag run past the text.
TVLPosition TVellum::PositionAt(int x, int y) {
  const auto& lines = FFormatter.DrawLines;
  if (lines.empty() || !FStyle) return {};
  const int docX = x + HPos(), docY = y + TopPixel();

  // The row: the last line whose top is at most y, or the following row when one of its pieces already
  // reaches up to y.
  auto after = std::upper_bound(lines.begin(), lines.end(), docY,
                                [](int v, const TVLDrawLineInfo& d) { return v < d.Top; });
  size_t start = after == lines.begin() ? 0 : static_cast<size_t>(after - lines.begin()) - 1;
  while (start > 0 && !lines[start].FromNewLine) --start;
  auto rowEnd = [&](size_t s) {
    size_t e = s + 1;
    while (e < lines.size() && !lines[e].FromNewLine) ++e;
    return e;
  };
  size_t end = rowEnd(start);
  if (end < lines.size()) {
    const size_t nextEnd = rowEnd(end);
    for (size_t k = end; k < nextEnd; ++k)
      if (lines[k].Top <= docY) {
        start = end;
        end = nextEnd;
        break;
      }
  }

  // The row's bounding box, summed in long long so that a left edge plus a width cannot overflow
  // int.
  long long left = lines[start].Left, top = lines[start].Top, right = left, bottom = top;
  for (size_t k = start; k < end; ++k) {
    const TVLDrawLineInfo& d = lines[k];
    left = std::min<long long>(left, d.Left);
    top = std::min<long long>(top, d.Top);
    right = std::max<long long>(right, static_cast<long long>(d.Left) + d.Width);
    bottom = std::max<long long>(bottom, static_cast<long long>(d.Top) + d.Height);
  }
  auto isText = [&](size_t k) { return IsText(FItems, lines[k].ItemNo); };
  // Above or left of the row means before its first piece; below or right of it means after its
  // last. Dragging beyond the right end of a row therefore selects to the row's end.
  if (docY < top || docX < left) return {static_cast<int>(start), isText(start) ? 1 : 0};
  if (docY >= bottom || docX >= right) {
    const size_t last = end - 1;
    return {static_cast<int>(last), isText(last) ? static_cast<int>(lines[last].Length) + 1 : 1};
  }

  // The last piece starting at or before the point, so a gap between two pieces counts to the
  // earlier one.
  size_t k = start;
  while (k + 1 < end && lines[k + 1].Left <= docX) ++k;
  const TVLDrawLineInfo& d = lines[k];
  // A rule or picture is split at its middle: with Left 100 and Width 40, x = 120 is still before
  // it and x = 121 after it.
  if (!isText(k)) return {static_cast<int>(k), docX > d.Left + d.Width / 2 ? 1 : 0};

  // The character boundary nearest the point; the lower one wins a tie.
  const std::string_view piece = FItems.ItemText(d.ItemNo).substr(static_cast<size_t>(d.Offs - 1), d.Length);
  TGdiMeasurer gdi(MeasureCanvas(), &FFonts);
  TVLCachedMeasurer m(gdi, FWidths);  // as the layout measured
  m.SetFont(FStyle->TextStyles()[FItems.GetItemStyle(d.ItemNo)]);
  const int fit = std::min(m.FitCount(piece, d.Width + 1), static_cast<int>(d.Length));
  // Boundary 0 is the line's left edge; boundary j lies after j characters, measured as a whole
  // prefix. With Left 10, no SpaceBefore and characters 8 wide, the boundaries are 10, 18, 26: x =
  // 22 is 4 from both 18 and 26 and keeps 18, so best is 1 and the offset returned is 2.
  int best = 0;
  long long bestDistance = std::llabs(static_cast<long long>(docX) - d.Left);
  for (int j = 1; j <= fit; ++j) {
    const long long at = static_cast<long long>(d.Left) + d.SpaceBefore + m.Extent(piece.substr(0, j)).cx;
    const long long distance = std::llabs(docX - at);
    if (distance < bestDistance) {
      best = j;
      bestDistance = distance;
    }
  }
  return {static_cast<int>(k), std::min(best + 1, static_cast<int>(d.Length) + 1)};
}

TVLWordAt TVellum::GetWordAt(int x, int y) {
  TVLWordAt r;
  const int docX = x + HPos(), docY = y + TopPixel();
  const int line = LineAt(docX, docY);
  if (line < 0) return r;
  const TVLDrawLineInfo& d = FFormatter.DrawLines[static_cast<size_t>(line)];
  // Set before the text is looked at, so rules, pictures and delimiters count as found with an
  // empty Word, and the callers still raise their events for them.
  r.Found = true;
  r.ItemNo = d.ItemNo;
  r.Style = FItems.GetItemStyle(d.ItemNo);
  if (r.Style < 0 || d.Length == 0 || !FStyle) return r;
  const std::string_view piece = FItems.ItemText(d.ItemNo).substr(static_cast<size_t>(d.Offs - 1), d.Length);
  TGdiMeasurer gdi(MeasureCanvas(), &FFonts);
  TVLCachedMeasurer m(gdi, FWidths);  // as the layout measured
  m.SetFont(FStyle->TextStyles()[r.Style]);
  // Zero or negative in the space before the text, which then counts as the first character.
  const int room = docX - (d.Left + d.SpaceBefore);
  size_t at = room > 0 ? static_cast<size_t>(m.FitCount(piece, room)) : 0;
  // The count of characters that fit before the point is also the index of the one under it; past
  // the last one it is held at the end. The Length test above keeps size() - 1 from wrapping
  // round.
  at = std::min(at, piece.size() - 1);
  auto delimiter = [&](char c) { return Delimiters.find(c) != std::string::npos; };
  if (delimiter(piece[at])) return r;
  // Grows from the hit character to a delimiter on each side: in "foo(bar)" index 5 gives from 4,
  // to 7 and the word "bar". The search stays within this draw line, so a word broken by wrapping
  // yields just the part on it.
  size_t from = at, to = at + 1;
  while (from > 0 && !delimiter(piece[from - 1])) --from;
  while (to < piece.size() && !delimiter(piece[to])) ++to;
  r.Word.assign(piece.substr(from, to - from));
  return r;
}

// ---------------------------------------------------------------------------------------------------------
// Selection

void TVellum::SelectionChanged() {
  TVLPosition first, last;
  OrderedSelection(first, last);
  // Two ends at the same place paint as no selection, although FAnchor and FEnd keep their values
  // until HasSelection drops them.
  if (first.Line >= 0 && last.Line >= 0 && first != last)
    FSelection = TVLSelectionBounds{first.Line, first.Offs, last.Line, last.Offs};
  else
    FSelection = TVLSelectionBounds{};
}

// The direction is kept: end may lie before anchor, and OrderedSelection sorts them where order
// matters. Unlike a mouse selection this raises no OnSelect itself.
void TVellum::SetSelection(const TVLPosition& anchor, const TVLPosition& end) {
  FAnchor = anchor;
  FEnd = end;
  SelectionChanged();
  Invalidate();
}

// Not a plain query: it can reset the selection and run the OnSelect handler, so callers should
// read FAnchor, FEnd and FSelecting after it, not before.
bool TVellum::HasSelection() {
  // Only a selection that exists can be empty: dropping "no selection" would raise OnSelect for nothing,
  // and a handler that copies on OnSelect would come straight back here.
  if (FAnchor.Line >= 0 && FAnchor == FEnd) {
    DropSelection();
    return false;
  }
  return FAnchor.Line >= 0 && FEnd.Line >= 0;
}

void TVellum::DropSelection() {
  FAnchor = FEnd = TVLPosition{};
  FSelecting = false;
  SelectionChanged();
  // Raised last, when the fields are already reset, so a handler asking HasSelection gets false
  // without coming back here.
  if (!FDestroying && OnSelect) OnSelect(this);
}

void TVellum::GetSelectionAnchor(int& line, int& offs) {
  // Called for its side effect: an empty selection is dropped first, so the anchor comes back as
  // -1. A Shift+click after a plain click thus starts a new selection instead of extending from
  // the old point.
  HasSelection();
  line = FAnchor.Line;
  offs = FAnchor.Offs;
}

std::string TVellum::GetSelectionText() {
  if (!HasSelection()) return {};
  TVLPosition first, last;
  OrderedSelection(first, last);
  // Going through item places takes the text from the items themselves, so line breaks made by
  // wrapping do not get into it.
  return SelectionTextBetween(ToItemPlace(first), ToItemPlace(last));
}

std::string TVellum::SelectionTextBetween(const TItemPlace& from, const TItemPlace& to) const {
  if (from.Item < 0 || to.Item < 0) return {};
  // Cuts from fromOffs up to, but not including, toOffs, both counted from 1: on "abcd", 2 and 4
  // give "bc". Offsets out of range are clamped, and a reversed or empty range gives "".
  auto slice = [](std::string_view text, int fromOffs, int toOffs) {
    const size_t a = static_cast<size_t>(std::clamp(fromOffs - 1, 0, static_cast<int>(text.size())));
    const size_t b = static_cast<size_t>(std::clamp(toOffs - 1, 0, static_cast<int>(text.size())));
    return b > a ? text.substr(a, b - a) : std::string_view();
  };
  std::string s;
  if (from.Item == to.Item) {
    if (IsText(FItems, from.Item)) s.assign(slice(FItems.ItemText(from.Item), from.Offs, to.Offs));
  } else {
    if (IsText(FItems, from.Item)) {
      const std::string_view t = FItems.ItemText(from.Item);
      s.assign(slice(t, from.Offs, static_cast<int>(t.size()) + 1));
    }
    for (int i = from.Item + 1; i <= to.Item; ++i) {
      // Each item that starts a paragraph puts a break before its text, and a rule or picture adds
      // nothing else. The break is left out when the selection began after the last character of
      // its first item, so the result does not open with an empty line.
      if (FItems.IsParagraphStart(i) && !(i == from.Item + 1 && s.empty())) s += '\r';
      if (!IsText(FItems, i)) continue;
      const std::string_view t = FItems.ItemText(i);
      s.append(i == to.Item ? slice(t, 1, to.Offs) : t);
    }
  }
  std::string out;
  out.reserve(s.size() + s.size() / 32);
  // Breaks are bare '\r' up to here; the clipboard's text lines need "\r\n".
  for (char c : s) {
    out += c;
    if (c == '\r') out += '\n';
  }
  return out;
}

void TVellum::CopySelection() {
  if (!HasSelection()) return;
  const std::string text = GetSelectionText();
  TClipboard cb(Handle());
  cb.Clear();
  cb.SetText(text);
}

void TVellum::CopySelectionText() { CopySelection(); }

void TVellum::CopyAsConfigured() {
  // With none of the options set, or nothing selected, the clipboard keeps what it holds.
  if (!(FOptions & (vloAutoCopyText | vloAutoCopyVLF | vloAutoCopyImage)) || !HasSelection()) return;
  const std::string text = GetSelectionText();
  TClipboard cb(Handle());
  cb.Clear();
  if (FOptions & vloAutoCopyText) cb.SetText(text);
}

// ---------------------------------------------------------------------------------------------------------
// Mouse

void TVellum::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  const int docX = x + HPos(), docY = y + TopPixel();
  if (OnVLMouseDown) {
    const int line = LineAt(docX, docY);
    OnVLMouseDown(this, button, shift, line >= 0 ? FFormatter.DrawLines[static_cast<size_t>(line)].ItemNo : -1, x,
                  y);
  }
  if (button == TMouseButton::mbLeft) {
    if (SingleClick() && OnVLDblClick) {
      const TVLWordAt w = GetWordAt(x, y);
      if (w.Found) OnVLDblClick(this, w.Word, w.Style);
    }
    const int record = JumpRecordAt(docX, docY);
    // The id is kept rather than the record, so MouseUp can accept a release on another line of
    // the same wrapped jump.
    FPressedJump = record >= 0 ? FFormatter.Jumps[static_cast<size_t>(record)].Id : -1;
    // The event handlers above may have run until the button was let go, for instance by showing a
    // dialog. A drag started then would have no button release to end it.
    if (AllowSelection() && PrimaryButtonDown()) {
      int anchorLine, anchorOffs;
      // Must be read before FEnd is overwritten: Shift extends from the old anchor.
      GetSelectionAnchor(anchorLine, anchorOffs);
      FEnd = PositionAt(x, y);
      FAnchor = (shift & ssShift) && anchorLine >= 0 ? TVLPosition{anchorLine, anchorOffs} : FEnd;
      // In an empty document PositionAt gives no line, and no drag begins.
      FSelecting = FEnd.Line >= 0;
      SelectionChanged();
      Invalidate();
      if (!FSelectionTimer) {
        FSelectionTimer = std::make_unique<TTimer>();
        FSelectionTimer->SetInterval(kSelectionTick);
        FSelectionTimer->OnTimer = [this](TObject*) { SelectionTick(); };
      }
      FSelectionTimer->SetEnabled(true);
    }
    if (HandleAllocated() && GetFocus() != Handle()) SetFocus();
  }
  TVLScroller::MouseDown(button, shift, x, y);
}

void TVellum::MouseMove(TShiftState shift, int x, int y) {
  TVLScroller::MouseMove(shift, x, y);
  PointerMoved(x, y);
}

// Shared by mouse messages, the selection timer and scrolling, since each of them can change what
// lies under the pointer.
void TVellum::PointerMoved(int x, int y) {
  // Auto-scroll speeds for the timer: a step (or a pixel) a tick just outside, ten further out.
  auto speed = [](int v, int size) { return v < -20 ? -10 : v < 0 ? -1 : v > size + 20 ? 10 : v > size ? 1 : 0; };
  // With a height of 300, y = 310 gives 1, y = 325 gives 10 and y = -25 gives -10; inside the
  // window the speed is 0 and SelectionTick does nothing.
  FScrollSpeedV = speed(y, ClientHeight());
  FScrollSpeedH = speed(x, ClientWidth());

  if (FSelecting) {
    // The point is held inside the client area, so the end follows the edge line while the view
    // scrolls. The inner max keeps the clamp range valid when the client area has no size.
    const TVLPosition end =
        PositionAt(std::clamp(x, 0, std::max(ClientWidth() - 1, 0)), std::clamp(y, 0, std::max(ClientHeight() - 1, 0)));
    if (end != FEnd) {
      FEnd = end;
      SelectionChanged();
      Invalidate();
    }
  }

  if (!FFormatter.MakeJumps) return;
  SetHover(JumpRecordAt(x + HPos(), y + TopPixel()));
}

// Takes an index into Jumps, or -1 for none. Events are raised when the jump id changes, so moving
// between the lines of one wrapped jump raises nothing.
void TVellum::SetHover(int record) {
  if (record >= 0) {
    const TVLJumpInfo& j = FFormatter.Jumps[static_cast<size_t>(record)];
    SetJumpCursor(true, j.Cursor);
    if (OnVLMouseMove && j.Id != FHoverId) OnVLMouseMove(this, j.Id + FirstJumpNo);
    if (FHoverActive && FHoverId >= 0 && FHoverId != j.Id) {
      // Cleared before the call because RepaintJump paints at once through Update; the old jump
      // must already count as not hovered by then.
      FHoverActive = false;
      RepaintJump(FHoverId);
    }
    FHoverId = j.Id;
    if (!FHoverActive && FStyle) {
      FHoverActive = true;
      const int styleNo = FItems.GetItemStyle(FFormatter.DrawLines[static_cast<size_t>(j.DrawLineNo)].ItemNo);
      if (FStyle->EffectiveHoverColor(styleNo) != clNone) RepaintJump(j.Id);
    }
    return;
  }
  SetJumpCursor(false, 0);
  const int old = FHoverId;
  if (FHoverActive && old >= 0) {
    FHoverActive = false;
    RepaintJump(old);
  }
  FHoverId = -1;
  // Leaving is reported as a bare -1, without the FirstJumpNo added to real ids.
  if (old >= 0 && OnVLMouseMove) OnVLMouseMove(this, -1);
}

void TVellum::RepaintJump(int id) {
  if (!HandleAllocated()) return;
  if (FStyle && FStyle->FullRedraw()) {
    Invalidate();
  } else {
    const auto& jumps = FFormatter.Jumps;
    // Searching by id needs Jumps ordered by id as well as by draw line, so ids must not fall from
    // one record to the next. The loop then covers every line of a wrapped jump.
    auto it = std::lower_bound(jumps.begin(), jumps.end(), id, [](const TVLJumpInfo& j, int v) { return j.Id < v; });
    const int dx = HPos(), dy = TopPixel();
    for (; it != jumps.end() && it->Id == id; ++it) {
      const TVLDrawLineInfo& d = FFormatter.DrawLines[static_cast<size_t>(it->DrawLineNo)];
      InvalidateArea(Rect(d.Left - dx - kJumpMargin, d.Top - dy - kJumpMargin, d.Left + d.Width - dx + kJumpMargin,
                          d.Top + d.Height - dy + kJumpMargin));
    }
  }
  Update();
}

void TVellum::SetJumpCursor(bool onJump, int cursor) {
  // The cursor number matters only on a jump; off a jump, repeated calls change nothing.
  if (onJump == FOnJumpCursor && (!onJump || cursor == FJumpCursor)) return;
  FOnJumpCursor = onJump;
  FJumpCursor = cursor;
  // Show the change now; later WM_SETCURSOR messages keep it.
  if (MouseInside() && Screen) ::SetCursor(Screen->Cursors(onJump ? cursor : Cursor()));
}

void TVellum::MouseLeave() {
  TVLScroller::MouseLeave();
  if (FFormatter.MakeJumps) SetHover(-1);
}

void TVellum::SelectionTick() {
  if (!FScrollSpeedV && !FScrollSpeedH) return;
  if (FScrollSpeedV) SetVScrollPos(VPos() + FScrollSpeedV);
  if (FScrollSpeedH) SetHScrollPos(HPos() + FScrollSpeedH);
  // A pointer held still outside the window sends no mouse moves, so its place is asked for here
  // to carry the selection end along with the scrolled text.
  POINT p;
  if (HandleAllocated() && PointerIn(Handle(), p)) PointerMoved(p.x, p.y);
}

void TVellum::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TVLScroller::MouseUp(button, shift, x, y);
  // Asked before the end is updated. After a click without a drag both ends are equal, so this
  // drops the selection, clears FSelecting and raises OnSelect, and the block below is skipped.
  // After a drag it is true, which keeps the jump at the end from firing.
  const bool hadSelection = HasSelection();
  if (FSelectionTimer) FSelectionTimer->SetEnabled(false);
  if (FSelecting && button == TMouseButton::mbLeft) {
    FEnd = PositionAt(std::clamp(x, 0, std::max(ClientWidth() - 1, 0)), std::clamp(y, 0, std::max(ClientHeight() - 1, 0)));
    FSelecting = false;
    SelectionChanged();
    Invalidate();
    if (OnSelect) OnSelect(this);
  }
  const int docX = x + HPos(), docY = y + TopPixel();
  if (OnVLMouseUp) {
    const int line = LineAt(docX, docY);
    OnVLMouseUp(this, button, shift, line >= 0 ? FFormatter.DrawLines[static_cast<size_t>(line)].ItemNo : -1, x, y);
  }
  if (button == TMouseButton::mbRight && OnVLRightClick) {
    const TVLWordAt w = GetWordAt(x, y);
    if (w.Found) {
      // The right-click event gets screen coordinates, unlike OnVLMouseUp above, which gets client
      // ones.
      const TPoint screen = ClientToScreen(TPoint{x, y});
      OnVLRightClick(this, w.Word, w.Style, screen.X, screen.Y);
    }
  }
  const int pressed = FPressedJump;
  // Cleared before OnJump runs, so a press is used once even if the handler processes further
  // mouse messages.
  FPressedJump = -1;
  if (button == TMouseButton::mbLeft && pressed >= 0 && OnJump && !hadSelection) {
    const int record = JumpRecordAt(docX, docY);
    // Press and release must hit the same jump. With FirstJumpNo 100, jump 3 is reported as 103.
    if (record >= 0 && FFormatter.Jumps[static_cast<size_t>(record)].Id == pressed) OnJump(this, pressed + FirstJumpNo);
  }
}

void TVellum::DblClick() {
  TVLScroller::DblClick();
  // In single-click mode MouseDown has already raised the event for this click.
  if (SingleClick() || !OnVLDblClick) return;
  POINT p;
  if (!PointerIn(Handle(), p)) return;
  const TVLWordAt w = GetWordAt(p.x, p.y);
  if (w.Found) OnVLDblClick(this, w.Word, w.Style);
}

void TVellum::VScrolled() {
  TVLScroller::VScrolled();
  FollowStillPointer();
}

void TVellum::HScrolled() {
  TVLScroller::HScrolled();
  FollowStillPointer();
}

void TVellum::FollowStillPointer() {
  // The text moved under a still pointer: hover and selection follow what is under it now. A pointer
  // elsewhere hovers nothing here (leaving cleared that), so a chat scrolling to each new line does not
  // ask the system where the pointer is, line after line.
  if (!MouseInside() && !FSelecting) return;
  POINT p;
  if (HandleAllocated() && PointerIn(Handle(), p)) PointerMoved(p.x, p.y);
}

void TVellum::KeyDown(uint16_t& key, TShiftState shift) {
  if ((key == 'C' || key == VK_INSERT) && (shift & ssCtrl) && !(shift & (ssAlt | ssShift))) {
    // Sent as a message so that the keys and a WM_COPY from elsewhere share one path through
    // WndProc; the key is then set to 0 to mark it used.
    SendMessageW(Handle(), WM_COPY, 0, 0);
    key = 0;
    return;
  }
  LineFocusKeyDown(key, shift);
}

LRESULT TVellum::WndProc(UINT msg, WPARAM w, LPARAM l) {
  LRESULT answer;
  if (FAnnouncement.WindowMessage(FHandle, msg, w, l, answer)) return answer;
  switch (msg) {
    case WM_COPY:
      CopyAsConfigured();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Breaks rather than returns, so the base class still handles the focus change.
      LineFocusEntered(msg == WM_SETFOCUS);
      break;
    case WM_SETCURSOR:
      // Limited to the client area so that scroll bars and borders keep their own cursors;
      // returning TRUE stops the default handling from setting another one.
      if (FOnJumpCursor && LOWORD(l) == HTCLIENT && Screen) {
        ::SetCursor(Screen->Cursors(FJumpCursor));
        return TRUE;
      }
      break;
  }
  return TVLScroller::WndProc(msg, w, l);
}
