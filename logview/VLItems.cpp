#include "logview/VLItems.h"

#include <cstring>

namespace {

const char kWrongKind[] = "Can't get or set this kind of information for this item";

}  // namespace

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

TVLItems::~TVLItems() { ClearItems(); }

TVLItems::TItem& TVLItems::Item(int itemNo) {
  return const_cast<TItem&>(static_cast<const TVLItems*>(this)->Item(itemNo));
}

const TVLItems::TItem& TVLItems::Item(int itemNo) const {
  if (itemNo < 0 || static_cast<size_t>(itemNo) >= FItems.size())
    throw std::out_of_range("Item index " + std::to_string(itemNo) + " out of bounds (count " +
                            std::to_string(FItems.size()) + ")");
  return FItems[static_cast<size_t>(itemNo)];
}

int TVLItems::Append(std::string text, int styleNo, int paraStyleNo, intptr_t tag) {
  // Both numbers live in 16 bits; anything that cannot be stored would silently turn into another
  // style or into an item kind.
  if (styleNo < vlsImage || styleNo > INT16_MAX)
    throw EVellumError("Style number " + std::to_string(styleNo) + " cannot be stored in an item");
  if (paraStyleNo < -1 || paraStyleNo > INT16_MAX)
    throw EVellumError("Paragraph style number " + std::to_string(paraStyleNo) + " cannot be stored in an item");
  TItem item;
  item.Text = std::move(text);
  item.Info.StyleNo = static_cast<int16_t>(styleNo);
  item.Info.Tag = tag;
  if (paraStyleNo == -1 && !FItems.empty()) {
    item.Info.ContinuesParagraph = true;
    item.Info.ParaStyleNo = FItems.back().Info.ParaStyleNo;
  } else {
    item.Info.ParaStyleNo = static_cast<int16_t>(paraStyleNo == -1 ? 0 : paraStyleNo);
  }
  FItems.push_back(std::move(item));
  return static_cast<int>(FItems.size()) - 1;
}

void TVLItems::AppendTextTagged(std::string_view text, int styleNo, int paraStyleNo, intptr_t tag) {
  if (styleNo < 0) throw EVellumError("Text style number " + std::to_string(styleNo) + " is not a text style");
  std::string s;
  if (text.find('\t') == std::string_view::npos) {
    s.assign(text);
  } else {
    int spaces = FStyle ? FStyle->SpacesInTab() : 8;
    if (spaces < 0) spaces = 0;
    s.reserve(text.size() + 8);
    for (char c : text) {
      if (c == '\t')
        s.append(static_cast<size_t>(spaces), ' ');
      else
        s.push_back(c);
    }
  }
  Append(std::move(s), styleNo, paraStyleNo, tag);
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
    size_t len = (i + 1 < n && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ? 2 : 1;
    i += len;
    start = i;
  }
  if (start < n || first) AppendText(text.substr(start), styleNo, first ? firstParaStyleNo : paraStyleNo);
}

int TVLItems::AppendRuleTagged(uint8_t width, uint8_t ruleStyle, TColor color, intptr_t tag) {
  // A rule always starts a paragraph of its own.
  int no = Append(std::string(), vlsRule, 0, tag);
  TVLItemInfo& info = FItems.back().Info;
  info.ContinuesParagraph = false;
  info.Value = static_cast<int32_t>(color);
  info.Data = width | (uintptr_t(ruleStyle) << 8);
  return no;
}

int TVLItems::AppendImageTagged(std::string_view name, int imageIndex, TImageList* imageList, int paraStyleNo,
                                intptr_t tag) {
  int no = Append(std::string(name), vlsImage, paraStyleNo, tag);
  TVLItemInfo& info = FItems.back().Info;
  info.Value = imageIndex;
  info.Data = reinterpret_cast<uintptr_t>(imageList);
  return no;
}

void TVLItems::SetItemTag(int itemNo, intptr_t tag) {
  TVLItemInfo& info = Item(itemNo).Info;
  if (FTagsArePChars && info.Tag != tag) FreeStringTag(info.Tag);
  info.Tag = tag;
}

void TVLItems::GetTextInfo(int itemNo, std::string& text, intptr_t& tag) const {
  const TItem& it = Item(itemNo);
  if (it.Info.StyleNo < 0) throw EVellumError(kWrongKind);
  text = it.Text;
  tag = it.Info.Tag;
}

void TVLItems::GetImageInfo(int itemNo, std::string& name, int& imageIndex, TImageList*& imageList,
                            intptr_t& tag) const {
  const TItem& it = Item(itemNo);
  if (it.Info.StyleNo != vlsImage) throw EVellumError(kWrongKind);
  name = it.Text;
  imageIndex = static_cast<int>(static_cast<uint32_t>(it.Info.Value) & 0xFFFF);
  imageList = reinterpret_cast<TImageList*>(it.Info.Data);
  tag = it.Info.Tag;
}

void TVLItems::GetRuleInfo(int itemNo, uint8_t& width, uint8_t& ruleStyle, TColor& color, intptr_t& tag) const {
  const TItem& it = Item(itemNo);
  if (it.Info.StyleNo != vlsRule) throw EVellumError(kWrongKind);
  width = static_cast<uint8_t>(it.Info.Data & 0xFF);
  ruleStyle = static_cast<uint8_t>((it.Info.Data >> 8) & 0xFF);
  color = static_cast<TColor>(it.Info.Value);
  tag = it.Info.Tag;
}

void TVLItems::SetRuleInfo(int itemNo, uint8_t width, uint8_t ruleStyle, TColor color, intptr_t tag) {
  TItem& it = Item(itemNo);
  if (it.Info.StyleNo != vlsRule) throw EVellumError(kWrongKind);
  it.Info.Value = static_cast<int32_t>(color);
  it.Info.Data = width | (uintptr_t(ruleStyle) << 8);
  SetItemTag(itemNo, tag);
}

void TVLItems::ClearItems() {
  if (FTagsArePChars)
    for (TItem& it : FItems) FreeStringTag(it.Info.Tag);
  FItems.clear();
}
