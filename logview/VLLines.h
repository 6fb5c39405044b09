// The log's lines as a reader walks them: its paragraphs in reading order, found by number.
//
// The document keeps no paragraph numbers, so a line's items are found through a compact index: the
// first item of each paragraph (4 bytes a line), built when a line is first asked for and extended as the
// document grows. Everything else (texts, places) is made when asked, from the items and draw lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "logview/DLines.h"
#include "logview/Segmented.h"
#include "logview/VLItems.h"
#include "platform/Types.h"

// Appends an item's plain text as the text export writes it: a text item's text, a rule as ruleText,
// nothing for other items.
void AppendPlainText(std::string& out, const TVLItems& items, int itemNo, std::string_view ruleText);

class TVLLines {
public:
  TVLLines(const TVLItems& items, const TVLFormatter& formatter) : FItems(items), FFormatter(formatter) {}
  TVLLines(const TVLLines&) = delete;
  TVLLines& operator=(const TVLLines&) = delete;

  // The document was emptied: the index starts again.
  void Clear();

  int Count();
  // Items [FirstItem, EndItem) of line n (0-based).
  int FirstItem(int n);
  int EndItem(int n);
  // The line holding an item.
  int LineOfItem(int itemNo);
  // The line's plain text, its pieces end to end; a rule reads as ruleText.
  std::string Text(int n, std::string_view ruleText);
  // Draw lines [first, end) of line n; empty when it is not laid out.
  void DrawLineRange(int n, int& first, int& end);
  // The rectangle of the line's draw lines in document pixels; false when it has none.
  bool Bounds(int n, TRect& doc);
  // The line whose draw lines hold a document point, -1 for none.
  int LineAt(int docX, int docY);
  // The texts of the last lines (at most `max`, oldest first) among those holding items from firstItem
  // on that read as more than blanks and rules, without their outer spaces. Walks back from the end
  // over those items only, without the index: the chat asks after every read.
  std::vector<std::string> LastTexts(int firstItem, int max) const;

private:
  void Sync();
  std::string ItemsText(int first, int end, std::string_view ruleText) const;

  const TVLItems& FItems;
  const TVLFormatter& FFormatter;
  TSegmentedVector<int32_t> FStarts;  // first item of each paragraph
  int FScanned = 0;                   // items looked at so far
};
