// The log view's style sheet: numbered text styles, numbered paragraph styles and the view-wide colours.
// Several views may share one sheet; a view refers to it and is told when it goes away.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Types.h"

class TFont;
class TVLStyle;

class EVellumError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum TVLAlignment : uint8_t { vlaLeft, vlaRight, vlaCenter, vlaJustify };

// Extra styles beyond the font's own.
using TVLFontStyles = uint8_t;
constexpr TVLFontStyles vlfsOverline = 1;

// Cursor number of jumps; the sheet installs its cursor under it.
constexpr int16_t crJump = 101;

// One text style. Style uses the platform's font style bits (fsBold, fsItalic, fsUnderline, fsStrikeOut).
struct TFontInfo {
  uint8_t Charset = 1;  // DEFAULT_CHARSET
  std::string FontName = "Arial";
  int32_t Size = 10;
  uint8_t Style = 0;
  int32_t VShift = 0;  // percent of the font's height, positive moves the text up
  std::string StyleName = "Font Style";
  TColor Color = clWindowText;
  TColor BackColor = clNone;
  TColor HoverColor = clNone;  // clNone: the sheet's HoverColor
  TVLFontStyles StyleEx = 0;
  bool Jump = false;
  int16_t JumpCursor = crJump;
  bool SingleSymbols = false;
  int32_t NextStyleNo = -1;

  // Face, size, colour, style and charset only: the skin loader sets a style's font this way and must
  // not lose the jump settings.
  void AssignFont(const TFont& font);
  void AssignTo(TFont& font) const;
};

struct TParaInfo {
  int32_t FirstIndent = 0;  // may be negative
  int32_t LeftIndent = 0;
  int32_t RightIndent = 0;
  TVLAlignment Alignment = vlaLeft;
  std::string StyleName = "Paragraph Style";
};

// Items in index order; the index is the style number. A bad index is a caller error and throws
// std::out_of_range naming the index and the count, never a read outside the list.
template <class T>
class TVLCollection {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  T& operator[](int index) { return FItems[Check(index)]; }
  const T& operator[](int index) const { return FItems[Check(index)]; }
  T& Items(int index) { return (*this)[index]; }
  const T& Items(int index) const { return (*this)[index]; }
  T& Add() {
    FItems.emplace_back();
    return FItems.back();
  }
  void Delete(int index) { FItems.erase(FItems.begin() + Check(index)); }
  void Clear() { FItems.clear(); }
  // Copies item by item; the owner stays.
  void Assign(const TVLCollection& o) {
    if (this != &o) FItems = o.FItems;
  }
  // Clears the list and adds each item's StyleName (for pickers in editors).
  void AssignTo(std::vector<std::string>& names) const {
    names.clear();
    for (const T& it : FItems) names.push_back(it.StyleName);
  }
  TVLStyle* Owner() const { return FOwner; }

protected:
  TVLCollection(const char* kind, TVLStyle* owner) : FKind(kind), FOwner(owner) {}
  TVLCollection(const TVLCollection&) = default;
  TVLCollection& operator=(const TVLCollection&) = default;

private:
  size_t Check(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= FItems.size())
      throw std::out_of_range(std::string(FKind) + " index " + std::to_string(index) + " out of bounds (count " +
                              std::to_string(FItems.size()) + ")");
    return static_cast<size_t>(index);
  }

  const char* FKind;
  TVLStyle* FOwner;
  std::vector<T> FItems;
};

class TFontInfos : public TVLCollection<TFontInfo> {
public:
  explicit TFontInfos(TVLStyle* owner = nullptr) : TVLCollection("Text style", owner) {}
};

class TParaInfos : public TVLCollection<TParaInfo> {
public:
  explicit TParaInfos(TVLStyle* owner = nullptr) : TVLCollection("Paragraph style", owner) {}
};

// Told when the sheet it holds is destroyed, so that it drops its reference.
class IVLStyleClient {
public:
  virtual void StyleDestroyed() = 0;

protected:
  ~IVLStyleClient() = default;
};

class TVLStyle {
public:
  // Installs the jump cursor (when a Screen exists) and builds the default styles.
  TVLStyle();
  ~TVLStyle();
  TVLStyle(const TVLStyle&) = delete;
  TVLStyle& operator=(const TVLStyle&) = delete;

  int16_t SpacesInTab() const { return FSpacesInTab; }
  void SetSpacesInTab(int16_t v) { FSpacesInTab = v; }
  TFontInfos& TextStyles() { return FTextStyles; }
  const TFontInfos& TextStyles() const { return FTextStyles; }
  void SetTextStyles(const TFontInfos& v) { FTextStyles.Assign(v); }
  TParaInfos& ParaStyles() { return FParaStyles; }
  const TParaInfos& ParaStyles() const { return FParaStyles; }
  void SetParaStyles(const TParaInfos& v) { FParaStyles.Assign(v); }
  int16_t JumpCursor() const { return FJumpCursor; }
  void SetJumpCursor(int16_t v) { FJumpCursor = v; }
  TColor Color() const { return FColor; }
  void SetColor(TColor v) { FColor = v; }
  TColor HoverColor() const { return FHoverColor; }
  void SetHoverColor(TColor v) { FHoverColor = v; }
  bool FullRedraw() const { return FFullRedraw; }
  void SetFullRedraw(bool v) { FFullRedraw = v; }
  TColor SelColor() const { return FSelColor; }
  void SetSelColor(TColor v) { FSelColor = v; }
  TColor SelTextColor() const { return FSelTextColor; }
  void SetSelTextColor(TColor v) { FSelTextColor = v; }
  TColor CheckpointColor() const { return FCheckpointColor; }
  void SetCheckpointColor(TColor v) { FCheckpointColor = v; }
  TColor CheckpointEvColor() const { return FCheckpointEvColor; }
  void SetCheckpointEvColor(TColor v) { FCheckpointEvColor = v; }

  // The style's own HoverColor unless clNone, else the sheet's (which may be clNone: no recolouring).
  TColor EffectiveHoverColor(int styleNo) const;
  // Largest LeftIndent + RightIndent + FirstIndent over the paragraph styles, a negative FirstIndent as 0.
  int WidestParaIndent() const;

  void Attach(IVLStyleClient* client);
  void Detach(IVLStyleClient* client);

private:
  int16_t FSpacesInTab = 8;
  TFontInfos FTextStyles{this};
  TParaInfos FParaStyles{this};
  int16_t FJumpCursor = crJump;
  TColor FColor = clWindow;
  TColor FHoverColor = clNone;
  bool FFullRedraw = false;
  TColor FSelColor = clHighlight;
  TColor FSelTextColor = clHighlightText;
  TColor FCheckpointColor = clGreen;
  TColor FCheckpointEvColor = clLime;
  std::vector<IVLStyleClient*> FClients;
};

// Effective background of a view: its own colour unless clNone, else the sheet's, else clWindow.
TColor EffectiveBackColor(TColor viewColor, const TVLStyle* style);

// The chat's sheet: 15 text styles, 2 paragraph styles and its colours. The client depends on the numbers
// (6..11 nickname colours, 4 links, 5 ICQ numbers, 12 own name, 13 plain text, 14 errors).
void SetupChatStyle(TVLStyle& style);
