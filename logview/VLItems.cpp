/*
 * Builds and serves an append-only document of packed item records. The text, rule and picture
 * builders check their arguments and go through Append, which copies the characters into the
 * arena, pushes one record and files a non-zero tag in a side table sorted by item number. Readers
 * go through Item for the range check, then unpack what the record's kind put into its fields. The
 * records point into the arena and refer to image lists by position, so ClearItems empties items,
 * text, tags and lists together.
 */
#include "logview/VLItems.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const char kWrongKind[] = "Can't get or set this kind of information for this item";

}  // namespace

// The length is not kept: the terminator alone marks the end, so a text with a zero inside reads
// back only up to it. An empty text still gives a non-zero tag.
intptr_t NewStringTag(std::string_view text) {
  char* p = new char[text.size() + 1];
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  return reinterpret_cast<intptr_t>(p);
}

std::string_view StringTagText(intptr_t tag) {
  return tag ? std::string_view(reinterpret_cast<const char*>(tag)) : std::string_view();
}

void FreeStringTag(intptr_t tag) { delete[] reinterpret_cast<char*>(tag); }

// ---------------------------------------------------------------------------------------------------------
// TTextArena

const char* TTextArena::Store(const char* text, size_t size) {
  if (size == 0) return "";
  char* p;
  // Pieces above 16384 characters go apart, so opening a new shared block abandons at most 16383
  // bytes of the old one.
  if (size > kBlock / 4) {
    // A long piece gets a block of its own, slipped in before the block being filled.
    auto own = std::make_unique<char[]>(size);
    p = own.get();
    // back() must stay the block FUsed describes. With no block yet, the long one becomes last,
    // but FUsed is still kBlock, so the next short piece opens a fresh block instead of writing
    // into it.
    FBlocks.insert(FBlocks.empty() ? FBlocks.end() : FBlocks.end() - 1, std::move(own));
  } else {
    if (FBlocks.empty() || kBlock - FUsed < size) {
      FBlocks.push_back(std::make_unique<char[]>(kBlock));
      FUsed = 0;
    }
    p = FBlocks.back().get() + FUsed;
    FUsed += size;
  }
  std::memcpy(p, text, size);
  return p;
}

void TTextArena::Clear() {
  FBlocks.clear();
  FBlocks.shrink_to_fit();
  FUsed = kBlock;
}

// ---------------------------------------------------------------------------------------------------------
// TVLItems

TVLItems::~TVLItems() { ClearItems(); }

TVLItems::TItemRec& TVLItems::Item(int itemNo) {
  return const_cast<TItemRec&>(static_cast<const TVLItems*>(this)->Item(itemNo));
}

const TVLItems::TItemRec& TVLItems::Item(int itemNo) const {
  if (itemNo < 0 || static_cast<size_t>(itemNo) >= FItems.size())
    throw std::out_of_range("Item index " + std::to_string(itemNo) + " out of bounds (count " +
                            std::to_string(FItems.size()) + ")");
  return FItems[static_cast<size_t>(itemNo)];
}

uint32_t TVLItems::ImageListRef(TImageList* list) {
  if (!list) return 0;
  // A document shows pictures of a handful of lists at most.
  for (size_t i = 0; i < FImageLists.size(); ++i)
    if (FImageLists[i] == list) return static_cast<uint32_t>(i + 1);
  // The reference has to fit the upper half of Value; stopping at 32767 also keeps the sign bit
  // clear.
  if (FImageLists.size() >= INT16_MAX) throw EVellumError("Too many image lists in one document");
  FImageLists.push_back(list);
  return static_cast<uint32_t>(FImageLists.size());
}

TImageList* TVLItems::ImageListOf(const TItemRec& r) const {
  if (r.StyleNo != vlsImage) return nullptr;
  // Value 0x00020005 holds picture 5 of reference 2, which is FImageLists[1]; reference 0 means no
  // list.
  const uint32_t ref = static_cast<uint32_t>(r.Value) >> 16;
  return ref ? FImageLists[ref - 1] : nullptr;
}

void TVLItems::SetItemValue(int itemNo, int32_t value) {
  TItemRec& r = Item(itemNo);
  // A picture keeps its list in the upper half.
  r.Value = r.StyleNo == vlsImage ? static_cast<int32_t>((static_cast<uint32_t>(r.Value) & 0xFFFF0000u) |
                                                         (static_cast<uint32_t>(value) & 0xFFFF))
                                  : value;
}

int32_t TVLItems::ItemValue(int itemNo) const {
  const TItemRec& r = Item(itemNo);
  return r.StyleNo == vlsImage ? r.Value & 0xFFFF : r.Value;
}

std::vector<std::pair<int, intptr_t>>::const_iterator TVLItems::TagEntry(int itemNo) const {
  return std::lower_bound(FTags.begin(), FTags.end(), itemNo,
                          [](const std::pair<int, intptr_t>& e, int no) { return e.first < no; });
}

intptr_t TVLItems::ItemTagOf(int itemNo) const {
  Item(itemNo);  // range check
  auto it = TagEntry(itemNo);
  return it != FTags.end() && it->first == itemNo ? it->second : 0;
}

TVLItemInfo TVLItems::ItemInfo(int itemNo) const {
  const TItemRec& r = Item(itemNo);
  TVLItemInfo info;
  info.StyleNo = r.StyleNo;
  info.ParaStyleNo = r.ParaStyleNo;
  info.ContinuesParagraph = r.Continues != 0;
  info.Value = ItemValue(itemNo);
  // RuleData shares its memory with the Text pointer, so it is read for rules only.
  info.Data = r.StyleNo == vlsImage  ? reinterpret_cast<uintptr_t>(ImageListOf(r))
              : r.StyleNo == vlsRule ? r.RuleData
                                     : 0;
  info.Tag = ItemTagOf(itemNo);
  return info;
}

int TVLItems::Append(std::string_view text, int styleNo, int paraStyleNo, intptr_t tag) {
  // Both numbers live in 16 bits; anything that cannot be stored would silently turn into another
  // style or into an item kind.
  if (styleNo < vlsImage || styleNo > INT16_MAX)
    throw EVellumError("Style number " + std::to_string(styleNo) + " cannot be stored in an item");
  if (paraStyleNo < -1 || paraStyleNo > INT16_MAX)
    throw EVellumError("Paragraph style number " + std::to_string(paraStyleNo) + " cannot be stored in an item");
  if (text.size() > INT32_MAX) throw EVellumError("Item text is too long");
  TItemRec r{};
  r.Text = FText.Store(text.data(), text.size());
  r.Length = static_cast<uint32_t>(text.size());
  r.StyleNo = static_cast<int16_t>(styleNo);
  // Copying the paragraph style lets each item answer for itself without a walk back to the
  // paragraph's start. In an empty document -1 takes the other branch and starts a paragraph.
  if (paraStyleNo == -1 && !FItems.empty()) {
    r.Continues = 1;
    r.ParaStyleNo = FItems.back().ParaStyleNo;
  } else {
    r.ParaStyleNo = static_cast<int16_t>(paraStyleNo == -1 ? 0 : paraStyleNo);
  }
  FItems.push_back(r);
  const int no = static_cast<int>(FItems.size()) - 1;
  // Item numbers only grow here, so adding at the end keeps FTags sorted for TagEntry's binary
  // search.
  if (tag) FTags.emplace_back(no, tag);
  return no;
}

void TVLItems::AppendTextTagged(std::string_view text, int styleNo, int paraStyleNo, intptr_t tag) {
  // Append accepts kinds down to vlsImage, so negative numbers are stopped here; otherwise a text
  // could pose as a rule or a picture.
  if (styleNo < 0) throw EVellumError("Text style number " + std::to_string(styleNo) + " is not a text style");
  if (text.find('\t') == std::string_view::npos) {
    Append(text, styleNo, paraStyleNo, tag);
    return;
  }
  int spaces = FStyle ? FStyle->SpacesInTab() : 8;
  // A negative count would turn into a huge size_t in the append below; as 0 it just drops the
  // tabs.
  if (spaces < 0) spaces = 0;
  std::string s;
  s.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\t')
      s.append(static_cast<size_t>(spaces), ' ');
    else
      s.push_back(c);
  }
  Append(s, styleNo, paraStyleNo, tag);
}

void TVLItems::AppendFormatted(std::string_view format, std::initializer_list<TVarRec> args, int styleNo,
                               int paraStyleNo) {
  AppendText(Format(format, args), styleNo, paraStyleNo);
}

void TVLItems::AppendLinesEx(std::string_view text, int styleNo, int firstParaStyleNo, int paraStyleNo) {
  // CR LF, LF CR, a lone CR and a lone LF are each one break.
  size_t start = 0;
  bool first = true;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    AppendText(text.substr(start, i - start), styleNo, first ? firstParaStyleNo : paraStyleNo);
    first = false;
    // Only two different break characters form a pair. The text a, CR, LF, LF, b gives three
    // items: a, an empty one and b, as CR LF is one break and the second LF another.
    size_t len = (i + 1 < n && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ? 2 : 1;
    i += len;
    start = i;
  }
  if (start < n || first) AppendText(text.substr(start), styleNo, first ? firstParaStyleNo : paraStyleNo);
}

int TVLItems::AppendRuleTagged(uint8_t width, uint8_t ruleStyle, TColor color, intptr_t tag) {
  // A rule always starts a paragraph of its own.
  int no = Append({}, vlsRule, 0, tag);
  TItemRec& r = FItems.back();
  r.Continues = 0;
  r.Value = static_cast<int32_t>(color);
  // Overwrites the Text pointer in the union; Length is 0, so ItemText never follows it. Width 2
  // with style 3 packs to 0x0302.
  r.RuleData = width | (uint32_t(ruleStyle) << 8);
  return no;
}

int TVLItems::AppendImageTagged(std::string_view name, int imageIndex, TImageList* imageList, int paraStyleNo,
                                intptr_t tag) {
  // Looked up before the append, so a full table of lists throws without leaving a picture item
  // behind.
  const uint32_t listRef = ImageListRef(imageList);
  int no = Append(name, vlsImage, paraStyleNo, tag);
  TItemRec& r = FItems.back();
  r.Value = static_cast<int32_t>((static_cast<uint32_t>(imageIndex) & 0xFFFF) | listRef << 16);
  return no;
}

void TVLItems::SetItemTag(int itemNo, intptr_t tag) {
  Item(itemNo);  // range check
  auto pos = FTags.begin() + (TagEntry(itemNo) - FTags.cbegin());
  const bool present = pos != FTags.end() && pos->first == itemNo;
  const intptr_t old = present ? pos->second : 0;
  // Storing the same pointer again must not free it, or the entry would be left pointing at freed
  // memory.
  if (FTagsArePChars && old != tag) FreeStringTag(old);
  if (!tag) {
    if (present) FTags.erase(pos);
  } else if (present) {
    pos->second = tag;
  } else {
    FTags.insert(pos, {itemNo, tag});
  }
}

void TVLItems::GetTextInfo(int itemNo, std::string& text, intptr_t& tag) const {
  const TItemRec& r = Item(itemNo);
  if (r.StyleNo < 0) throw EVellumError(kWrongKind);
  text.assign(ItemText(itemNo));
  tag = ItemTagOf(itemNo);
}

void TVLItems::GetImageInfo(int itemNo, std::string& name, int& imageIndex, TImageList*& imageList,
                            intptr_t& tag) const {
  const TItemRec& r = Item(itemNo);
  if (r.StyleNo != vlsImage) throw EVellumError(kWrongKind);
  name.assign(ItemText(itemNo));
  imageIndex = static_cast<int>(static_cast<uint32_t>(r.Value) & 0xFFFF);
  imageList = ImageListOf(r);
  tag = ItemTagOf(itemNo);
}

void TVLItems::GetRuleInfo(int itemNo, uint8_t& width, uint8_t& ruleStyle, TColor& color, intptr_t& tag) const {
  const TItemRec& r = Item(itemNo);
  if (r.StyleNo != vlsRule) throw EVellumError(kWrongKind);
  width = static_cast<uint8_t>(r.RuleData & 0xFF);
  ruleStyle = static_cast<uint8_t>((r.RuleData >> 8) & 0xFF);
  color = static_cast<TColor>(r.Value);
  tag = ItemTagOf(itemNo);
}

void TVLItems::SetRuleInfo(int itemNo, uint8_t width, uint8_t ruleStyle, TColor color, intptr_t tag) {
  TItemRec& r = Item(itemNo);
  if (r.StyleNo != vlsRule) throw EVellumError(kWrongKind);
  r.Value = static_cast<int32_t>(color);
  r.RuleData = width | (uint32_t(ruleStyle) << 8);
  // The tag is replaced along with the look: 0 removes it, and an old string tag is freed unless
  // passed back in.
  SetItemTag(itemNo, tag);
}

// Strings are freed according to the flag as it stands now, so it must match the tags held. The
// image lists are only forgotten, not deleted, and the style sheet and flag stay for the next
// contents.
void TVLItems::ClearItems() {
  if (FTagsArePChars)
    for (const auto& e : FTags) FreeStringTag(e.second);
  FTags.clear();
  FTags.shrink_to_fit();
  FItems.clear();
  FText.Clear();
  FImageLists.clear();
}
