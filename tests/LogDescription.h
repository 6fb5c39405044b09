// The chat log item by item as readable text, for tests that check what a message appended.
#pragma once

#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "logview/Vellum.h"

namespace quillotest {

// "¶" starts a paragraph, "+" continues one ("centred " after "¶" for paragraph style 1); then the text
// style, "rule" or the picture ("il3", "signs0", "buttons3"), the text, and the tag after "#" when there
// is one. Items from `from` on.
inline std::vector<std::string> DescribeLog(const TVellum& vl, const TdmChat& dm, int from = 0) {
  std::vector<std::string> items;
  const TVLItems& doc = vl.Items();
  for (int i = from; i < doc.ItemCount(); ++i) {
    const TVLItemInfo info = doc.ItemInfo(i);
    std::string s = info.ContinuesParagraph ? "+" : "¶";
    if (info.ParaStyleNo == 1 && !info.ContinuesParagraph) s += "centred ";
    if (info.StyleNo == vlsRule) {
      s = "rule";
    } else if (info.StyleNo == vlsImage) {
      const auto* list = reinterpret_cast<const TImageList*>(info.Data);
      s += list == &dm.il ? "il" : list == &dm.ilSigns ? "signs" : list == &dm.ilButtons ? "buttons" : "?";
      s += std::to_string(info.Value);
    } else {
      s += std::to_string(info.StyleNo) + ":" + std::string(doc.ItemText(i));
    }
    if (info.Tag) s += "#" + std::to_string(info.Tag);
    items.push_back(s);
  }
  return items;
}

}  // namespace quillotest
