// The log view's text services: forward search and export of the whole log as plain text.
#include <algorithm>

#include "logview/Vellum.h"
#include "platform/Files.h"
#include "platform/Text.h"

bool TVellum::FindForward(const std::string& text, bool matchCase) {
  if (text.empty()) return false;
  const std::string needle = matchCase ? text : AnsiUpperCase(text);
  // Offsets are 1-based on both sides and -1 means no hit. An offset one past the end is still a
  // legal start: in "abc", offset 4 searches from index 3 and finds nothing.
  auto search = [&](int item, int fromOffs) -> int {
    const std::string_view t = FItems.ItemText(item);
    if (static_cast<size_t>(fromOffs - 1) > t.size()) return -1;
    const size_t at = matchCase ? t.find(needle, static_cast<size_t>(fromOffs - 1))
                                : AnsiUpperCase(t).find(needle, static_cast<size_t>(fromOffs - 1));
    return at == std::string::npos ? -1 : static_cast<int>(at) + 1;
  };

  // A repeated search goes on after the current hit.
  TItemPlace start{std::max(TopItem(), 0), 1};
  if (HasSelection()) {
    TVLPosition first, last;
    OrderedSelection(first, last);
    // The selection's end offset is exclusive, as set below, so resuming there steps past the
    // current hit without skipping the character that follows it. A place that maps to no item
    // restarts at the top of the log.
    start = ToItemPlace(last);
    if (start.Item < 0) start = TItemPlace{0, 1};
  }
  const int count = FItems.ItemCount();
  int hitItem = -1, hitOffs = -1;
  if (start.Item < count && FItems.GetItemStyle(start.Item) >= 0) {
    hitOffs = search(start.Item, std::max(start.Offs, 1));
    if (hitOffs > 0) hitItem = start.Item;
  }
  // The search stops at the last item and does not wrap. Items with a negative style hold no
  // searchable text.
  for (int i = start.Item + 1; hitItem < 0 && i < count; ++i) {
    if (FItems.GetItemStyle(i) < 0) continue;
    hitOffs = search(i, 1);
    if (hitOffs > 0) hitItem = i;
  }
  if (hitItem < 0) return false;

  FAnchor = FromItemPlace(TItemPlace{hitItem, hitOffs});
  FEnd = FromItemPlace(TItemPlace{hitItem, hitOffs + static_cast<int>(text.size())});
  // FAnchor.Line is negative when the hit maps to no drawn line, so it is tested before it becomes
  // an index.
  if (FAnchor.Line >= 0) ScrollToPixel(FFormatter.DrawLines[static_cast<size_t>(FAnchor.Line)].Top);
  Invalidate();
  SelectionChanged();
  if (OnSelect) OnSelect(this);
  return true;
}

void TVellum::WriteText(const std::string& fileName, int ruleWidth) {
  std::string out;
  const std::string rule(static_cast<size_t>(std::max(ruleWidth, 0)), '-');
  for (int i = 0; i < FItems.ItemCount(); ++i) {
    if (i > 0 && FItems.IsParagraphStart(i)) out += "\r\n";
    AppendPlainText(out, FItems, i, rule);
  }
  ReplaceFileBytes(fileName, out);
}

bool TVellum::ExportText(const std::string& fileName, int ruleWidth) {
  try {
    WriteText(fileName, ruleWidth);
  } catch (const EFileError&) {
    return false;  // the caller reports failure by the result alone
  }
  return true;
}
