// The log view's document: an append-only list of items (text pieces, rules, image-list pictures).
// Builders append at the end and then ask for a layout; nothing is edited in place.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "logview/Segmented.h"
#include "logview/VLStyle.h"
#include "platform/Format.h"

class TImageList;

// Item kinds (negative StyleNo). -2 to -5 are reserved for kinds nothing here creates; code walking the
// items treats them as non-text items.
constexpr int vlsRule = -1;
constexpr int vlsImage = -6;

// Value of an empty text item in a jump style: it is no jump and gets no id.
constexpr int32_t vlEmptyJumpValue = -3;

// What an item says about itself, as a value: the document keeps it packed.
struct TVLItemInfo {
  int16_t StyleNo = 0;  // >= 0: text style; < 0: item kind
  int16_t ParaStyleNo = 0;
  bool ContinuesParagraph = false;
  int32_t Value = 0;   // text in a jump style: jump id; rule: colour; picture: image index
  uintptr_t Data = 0;  // rule: width | RuleStyle << 8; picture: the TImageList (not owned)
  intptr_t Tag = 0;
  void* Checkpoint = nullptr;  // never set in this program
};

// A string tag for documents whose tags are strings: a zero-terminated copy made with new char[], owned
// by the document once stored and freed there with delete[] (on clear, destruction or replacement).
intptr_t NewStringTag(std::string_view text);
// The text of such a tag ("" for 0).
std::string_view StringTagText(intptr_t tag);
void FreeStringTag(intptr_t tag);

class TVLItems {
public:
  TVLItems() = default;
  ~TVLItems();
  TVLItems(const TVLItems&) = delete;
  TVLItems& operator=(const TVLItems&) = delete;

  // The sheet is used for SpacesInTab only; without one a tab becomes 8 spaces.
  void SetStyle(const TVLStyle* style) { FStyle = style; }
  const TVLStyle* Style() const { return FStyle; }
  // Tags are string tags (see NewStringTag) owned by the document.
  bool TagsArePChars() const { return FTagsArePChars; }
  void SetTagsArePChars(bool v) { FTagsArePChars = v; }

  // ParaStyleNo -1 continues the current paragraph (or starts one in style 0 in an empty document).
  // Style numbers are checked against the sheet only by layout; numbers that cannot be stored at all
  // (outside 0..32767, or below -1 for paragraphs) raise EVellumError.
  void AppendTextTagged(std::string_view text, int styleNo, int paraStyleNo, intptr_t tag);
  void AppendText(std::string_view text, int styleNo, int paraStyleNo) { AppendTextTagged(text, styleNo, paraStyleNo, 0); }
  void AppendFormatted(std::string_view format, std::initializer_list<TVarRec> args, int styleNo, int paraStyleNo);
  void AppendParagraph(std::string_view text, int styleNo) { AppendText(text, styleNo, 0); }
  void AppendToParagraph(std::string_view text, int styleNo) { AppendText(text, styleNo, -1); }
  // One item per line (CR LF, CR, LF and LF CR all break); a break at the very end adds nothing; an
  // empty text adds one empty item.
  void AppendLinesEx(std::string_view text, int styleNo, int firstParaStyleNo, int paraStyleNo);
  void AppendLines(std::string_view text, int styleNo) { AppendLinesEx(text, styleNo, 0, 0); }
  int AppendRuleTagged(uint8_t width, uint8_t ruleStyle, TColor color, intptr_t tag);
  void AppendRule(uint8_t width, uint8_t ruleStyle, TColor color) { AppendRuleTagged(width, ruleStyle, color, 0); }
  int AppendImageTagged(std::string_view name, int imageIndex, TImageList* imageList, int paraStyleNo, intptr_t tag);
  void AppendImage(std::string_view name, int imageIndex, TImageList* imageList, int paraStyleNo) {
    AppendImageTagged(name, imageIndex, imageList, paraStyleNo, 0);
  }
  void AppendImageItem(int imageIndex, TImageList* imageList, bool fromNewParagraph) {
    AppendImageTagged({}, imageIndex, imageList, fromNewParagraph ? 0 : -1, 0);
  }

  // Queries; an item number outside 0..ItemCount()-1 throws std::out_of_range.
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  int GetItemStyle(int itemNo) const { return Item(itemNo).StyleNo; }
  bool IsParagraphStart(int itemNo) const { return !Item(itemNo).Continues; }
  intptr_t ItemTagOf(int itemNo) const;
  // With string tags the old string is freed unless it is the same pointer.
  void SetItemTag(int itemNo, intptr_t tag);
  // Wrong kind of item: EVellumError, nothing changed.
  void GetTextInfo(int itemNo, std::string& text, intptr_t& tag) const;
  void GetImageInfo(int itemNo, std::string& name, int& imageIndex, TImageList*& imageList, intptr_t& tag) const;
  void GetRuleInfo(int itemNo, uint8_t& width, uint8_t& ruleStyle, TColor& color, intptr_t& tag) const;
  void SetRuleInfo(int itemNo, uint8_t width, uint8_t ruleStyle, TColor color, intptr_t tag);

  // Raw access for layout, painting and selection.
  std::string_view ItemText(int itemNo) const {
    const TItemRec& r = Item(itemNo);
    return r.Length ? std::string_view(r.Text, r.Length) : std::string_view();
  }
  TVLItemInfo ItemInfo(int itemNo) const;
  int32_t ItemValue(int itemNo) const;
  // Layout stores jump ids here.
  void SetItemValue(int itemNo, int32_t value);

  // Deletes every item (freeing string tags).
  void ClearItems();

private:
  // A long log holds hundreds of thousands of items: the text lives in the arena, a tag (rare) in
  // FTags, a picture's image list in FImageLists.
  struct TItemRec {
    union {
      const char* Text;   // texts, and pictures' names
      uint32_t RuleData;  // rules, which have no text: width | RuleStyle << 8
    };
    uint32_t Length : 31;
    uint32_t Continues : 1;  // continues the paragraph of the item before
    // Text in a jump style: jump id; rule: colour; picture: image index | list << 16, the list as its
    // index in FImageLists + 1 (0 for none).
    int32_t Value;
    int16_t StyleNo;
    int16_t ParaStyleNo;
  };
  static_assert(sizeof(void*) != 4 || sizeof(TItemRec) == 16, "an item is kept in 16 bytes");
  TItemRec& Item(int itemNo);
  const TItemRec& Item(int itemNo) const;
  int Append(std::string_view text, int styleNo, int paraStyleNo, intptr_t tag);
  uint32_t ImageListRef(TImageList* list);
  TImageList* ImageListOf(const TItemRec& r) const;
  // Position of the item's entry in FTags, or of where it would go.
  std::vector<std::pair<int, intptr_t>>::const_iterator TagEntry(int itemNo) const;

  TSegmentedVector<TItemRec> FItems;
  TTextArena FText;
  std::vector<std::pair<int, intptr_t>> FTags;  // by item number, non-zero tags only
  std::vector<TImageList*> FImageLists;
  const TVLStyle* FStyle = nullptr;
  bool FTagsArePChars = false;
};
