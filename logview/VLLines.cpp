/*
 * Turns the item list into numbered reader's lines and maps them to and from draw lines. Sync
 * extends an index of paragraph starts up to the current item count; the numbered lookups run it
 * first, so they answer for the document as it is now. An item range from that index picks the
 * matching draw lines, from which the line's rectangle and the hit test follow. LastTexts does
 * without the index and reads the items directly.
 */
#include "logview/VLLines.h"

#include <algorithm>

void AppendPlainText(std::string& out, const TVLItems& items, int itemNo, std::string_view ruleText) {
  const int style = items.GetItemStyle(itemNo);
  if (style >= 0)
    out.append(items.ItemText(itemNo));
  else if (style == vlsRule)
    out.append(ruleText);
}

// Sync notices only a smaller item count, so a document emptied and refilled to as many items or
// more needs this call.
void TVLLines::Clear() {
  FStarts.clear();
  FScanned = 0;
}

void TVLLines::Sync() {
  const int count = FItems.ItemCount();
  // Items are only ever appended or all dropped; fewer than were seen means the document started again.
  if (count < FScanned) Clear();
  // Resumes where the last scan stopped. Six items with paragraphs starting at 0, 3 and 4 give
  // those three entries and FScanned 6.
  for (; FScanned < count; ++FScanned)
    if (FScanned == 0 || FItems.IsParagraphStart(FScanned)) FStarts.push_back(FScanned);
}

int TVLLines::Count() {
  Sync();
  return static_cast<int>(FStarts.size());
}

int TVLLines::FirstItem(int n) {
  Sync();
  // A negative n turns into a huge size_t, so at() throws for it as well.
  return FStarts.at(static_cast<size_t>(n));
}

int TVLLines::EndItem(int n) {
  FirstItem(n);  // checks the number
  const size_t next = static_cast<size_t>(n) + 1;
  return next < FStarts.size() ? FStarts[next] : FItems.ItemCount();
}

int TVLLines::LineOfItem(int itemNo) {
  Sync();
  if (itemNo < 0 || itemNo >= FScanned) return -1;
  const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), itemNo);
  return static_cast<int>(it - FStarts.begin()) - 1;
}

std::string TVLLines::ItemsText(int first, int end, std::string_view ruleText) const {
  std::string out;
  for (int i = first; i < end; ++i) AppendPlainText(out, FItems, i, ruleText);
  return out;
}

std::string TVLLines::Text(int n, std::string_view ruleText) { return ItemsText(FirstItem(n), EndItem(n), ruleText); }

void TVLLines::DrawLineRange(int n, int& first, int& end) {
  const int firstItem = FirstItem(n), endItem = EndItem(n);
  const auto& lines = FFormatter.DrawLines;
  // Draw lines follow the items' order, so the line's pieces lie between two binary searches.
  auto from = [&](int item) {
    return static_cast<int>(std::lower_bound(lines.begin(), lines.end(), item,
                                             [](const TVLDrawLineInfo& d, int no) { return d.ItemNo < no; }) -
                            lines.begin());
  };
  first = from(firstItem);
  end = std::max(first, from(endItem));
}

bool TVLLines::Bounds(int n, TRect& doc) {
  int first, end;
  DrawLineRange(n, first, end);
  if (first >= end) return false;
  const auto& lines = FFormatter.DrawLines;
  doc = TRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int i = first; i < end; ++i) {
    const TVLDrawLineInfo& d = lines[static_cast<size_t>(i)];
    doc.Left = std::min(doc.Left, d.Left);
    doc.Top = std::min(doc.Top, d.Top);
    doc.Right = std::max(doc.Right, d.Left + d.Width);
    doc.Bottom = std::max(doc.Bottom, d.Top + static_cast<int>(d.Height));
  }
  return true;
}

int TVLLines::LineAt(int docX, int docY) {
  const auto& lines = FFormatter.DrawLines;
  if (lines.empty()) return -1;
  // The rows around docY only: the row search starts a row or two above it.
  for (size_t i = static_cast<size_t>(FFormatter.FindRow(docY)); i < lines.size(); ++i) {
    const TVLDrawLineInfo& d = lines[i];
    // A lower piece within the same row does not end the search; only one that opens a new row
    // below the point does.
    if (d.Top > docY && d.FromNewLine) break;
    if (docY < d.Top || docY >= d.Top + static_cast<int>(d.Height)) continue;
    // Within the line's rectangle, beside its pieces too (a short row, the gap after a name).
    const int n = LineOfItem(d.ItemNo);
    TRect r;
    if (n >= 0 && Bounds(n, r) && r.Contains(TPoint{docX, docY})) return n;
  }
  return -1;
}

std::vector<std::string> TVLLines::LastTexts(int firstItem, int max) const {
  std::vector<std::string> found;
  for (int end = FItems.ItemCount(); end > std::max(firstItem, 0) && static_cast<int>(found.size()) < max;) {
    // May step back past firstItem, so the line holding it is taken whole.
    int start = end - 1;
    while (start > 0 && !FItems.IsParagraphStart(start)) --start;
    const std::string text = ItemsText(start, end, {});
    const size_t from = text.find_first_not_of(' ');
    // Blank lines are skipped without counting toward max. Two spaces, ab and a space keep 3 - 2 +
    // 1 = 2 characters.
    if (from != std::string::npos) found.push_back(text.substr(from, text.find_last_not_of(' ') - from + 1));
    end = start;
  }
  std::reverse(found.begin(), found.end());
  return found;
}
