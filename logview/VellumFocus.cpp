// The log view's lines for the keyboard and for screen readers: where a line is, which lines the
// selection touches, the line focus the scrolling keys move, and announcements of new lines.
#include <algorithm>

#include "logview/Vellum.h"

bool TVellum::LineClientRect(int line, TRect& r) {
  if (line < 0 || line >= FLines.Count() || !FLines.Bounds(line, r)) return false;
  const int dx = HPos(), dy = TopPixel();
  r = Rect(r.Left - dx, r.Top - dy, r.Right - dx, r.Bottom - dy);
  return true;
}

bool TVellum::LineShown(int line) {
  TRect r;
  if (!LineClientRect(line, r)) return false;
  return r.Bottom > 0 && r.Top < ClientHeight() && r.Right > 0 && r.Left < ClientWidth();
}

bool TVellum::SelectedLines(int& first, int& last) {
  if (FAnchor.Line < 0 || FEnd.Line < 0 || FAnchor == FEnd) return false;
  const auto& lines = FFormatter.DrawLines;
  const TVLPosition& from = std::min(FAnchor, FEnd);
  const TVLPosition& to = std::max(FAnchor, FEnd);
  if (static_cast<size_t>(to.Line) >= lines.size()) return false;
  first = FLines.LineOfItem(lines[static_cast<size_t>(from.Line)].ItemNo);
  last = FLines.LineOfItem(lines[static_cast<size_t>(to.Line)].ItemNo);
  if (first < 0 || last < 0) return false;
  // A selection that ends before the first character of a line does not touch it.
  if (last > first) {
    int firstLine, endLine;
    FLines.DrawLineRange(last, firstLine, endLine);
    const TVLDrawLineInfo& d = lines[static_cast<size_t>(to.Line)];
    const bool text = FItems.GetItemStyle(d.ItemNo) >= 0;
    if (to.Line == firstLine && to.Offs <= (text ? 1 : 0)) --last;
  }
  return true;
}

int TVellum::LineFromY(int docY) {
  const auto& lines = FFormatter.DrawLines;
  for (size_t i = lines.empty() ? 0 : static_cast<size_t>(FFormatter.FindRow(docY)); i < lines.size(); ++i)
    if (lines[i].Top + static_cast<int>(lines[i].Height) > docY) return FLines.LineOfItem(lines[i].ItemNo);
  return -1;
}

void TVellum::InvalidateLine(int line) {
  TRect r;
  if (!HandleAllocated() || !LineClientRect(line, r)) return;
  InvalidateArea(Rect(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1));
}

void TVellum::SetFocusedLine(int line) {
  const int count = FLines.Count();
  line = count == 0 ? -1 : std::clamp(line, 0, count - 1);
  const bool moved = line != FFocusedLine;
  InvalidateLine(FFocusedLine);
  FFocusedLine = line;
  TRect r;
  if (line >= 0 && FLines.Bounds(line, r)) {
    // Into view, its top first when it is taller than the window.
    const int ch = ClientHeight();
    if (r.Top < TopPixel() || r.Height() >= ch) {
      ScrollToPixel(r.Top);
    } else if (r.Bottom > TopPixel() + ch) {
      ScrollToPixel(r.Bottom - ch);
      if (TopPixel() + ch < r.Bottom) SetVScrollPos(VPos() + 1);
    }
  }
  InvalidateLine(FFocusedLine);
  if (moved && line >= 0 && HandleAllocated() && GetFocus() == Handle()) NotifyAccessible(EVENT_OBJECT_FOCUS, line + 1);
}

void TVellum::LineFocusKeyDown(uint16_t& key, TShiftState shift) {
  const uint16_t pressed = key;
  const bool lineKey = pressed == VK_UP || pressed == VK_DOWN || pressed == VK_HOME || pressed == VK_END ||
                       pressed == VK_PRIOR || pressed == VK_NEXT;
  if (!lineKey || !HandleAllocated() || GetFocus() != Handle()) {
    TVLScroller::KeyDown(key, shift);
    return;
  }
  // The view moves as the scroller moves it; the focus goes with it and, where it leaves the window, the
  // view follows the focus.
  const int topBefore = TopPixel();
  const bool shownBefore = LineShown(FFocusedLine);
  TRect before;
  const bool placed = shownBefore && FLines.Bounds(FFocusedLine, before);
  TVLScroller::KeyDown(key, shift);
  if (key == 0) return;  // the owner took it
  const int count = FLines.Count();
  if (count == 0) return;
  const int top = TopPixel(), bottom = top + std::max(ClientHeight() - 1, 0);
  const int firstShown = std::max(LineFromY(top), 0);
  const int lastShown = [&] {
    const int n = LineFromY(bottom);
    TRect r;
    if (n < 0) return count - 1;
    return n > 0 && FLines.Bounds(n, r) && r.Top > bottom ? n - 1 : n;
  }();
  int target = FFocusedLine;
  switch (pressed) {
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    case VK_UP: target = shownBefore ? FFocusedLine - 1 : lastShown; break;
    case VK_DOWN: target = shownBefore ? FFocusedLine + 1 : firstShown; break;
    default:  // a page: the line now where the focused one was on the screen, or the end reached
      if (top == topBefore) target = pressed == VK_PRIOR ? 0 : count - 1;
      else if (!placed) target = pressed == VK_PRIOR ? firstShown : lastShown;
      else {
        const int n = LineFromY(before.Top - topBefore + top);
        target = n < 0 ? count - 1 : n;
      }
      break;
  }
  SetFocusedLine(target);
}

void TVellum::LineFocusEntered(bool entered) {
  FHasFocus = entered;
  if (entered) {
    // Coming back to a line out of sight would jump the view: the focus starts on the newest line shown.
    if (!LineShown(FFocusedLine)) {
      const int n = LineFromY(TopPixel() + std::max(ClientHeight() - 1, 0));
      TRect r;
      int line = n < 0 ? FLines.Count() - 1 : n;
      if (line > 0 && FLines.Bounds(line, r) && r.Top >= TopPixel() + ClientHeight()) --line;
      FFocusedLine = line;
    }
    if (FFocusedLine >= 0) NotifyAccessible(EVENT_OBJECT_FOCUS, FFocusedLine + 1);
  }
  InvalidateLine(FFocusedLine);
}

void TVellum::PaintLineFocus(TCanvas& c, const TRect& clip) {
  // Known from the focus messages: asking the system on every rendering costs a trip to it.
  if (FFocusedLine < 0 || !FHasFocus) return;
  TRect r;
  if (!LineClientRect(FFocusedLine, r)) return;
  RECT box{r.Left - clip.Left, r.Top - clip.Top, r.Right - clip.Left, r.Bottom - clip.Top};
  DrawFocusRect(c.Handle(), &box);
}

std::string TVellum::NewLinesText(int firstItem, int max) {
  std::string text;
  for (const std::string& line : FLines.LastTexts(firstItem, max)) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

void TVellum::Announce(const std::string& text) {
  if (!text.empty() && HandleAllocated()) FAnnouncement.Announce(Handle(), text);
}
