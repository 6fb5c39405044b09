// The log view: a scrollable, read-only control showing a document built by appending styled pieces.
// The document (TVLItems) and its layout (TVLFormatter) live here; the style sheet does not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "logview/DLines.h"
#include "logview/VLItems.h"
#include "logview/VLScroll.h"
#include "logview/VLStyle.h"
#include "platform/ImageList.h"

using TVLOptions = uint16_t;
constexpr TVLOptions vloAllowSelection = 1 << 0;
constexpr TVLOptions vloSingleClick = 1 << 1;
constexpr TVLOptions vloScrollToEnd = 1 << 2;
constexpr TVLOptions vloClientTextWidth = 1 << 3;
constexpr TVLOptions vloShowCheckpoints = 1 << 4;
constexpr TVLOptions vloTagsArePChars = 1 << 5;
constexpr TVLOptions vloAutoCopyText = 1 << 6;
constexpr TVLOptions vloAutoCopyVLF = 1 << 7;
constexpr TVLOptions vloAutoCopyImage = 1 << 8;
constexpr TVLOptions vloFormatInvalidate = 1 << 9;

// Selection bounds as painting needs them: first and last selected draw lines with character offsets
// (1 = before the first character of the line, Length + 1 = after the last).
struct TVLSelectionBounds {
  int FirstLine = -1;
  int FirstOffs = 0;
  int LastLine = -1;
  int LastOffs = 0;
  bool Empty() const { return FirstLine < 0 || LastLine < 0; }
};

class TVellum : public TVLScroller, private IVLStyleClient {
public:
  explicit TVellum(TWinControl* parent = nullptr);
  ~TVellum() override;

  TVLStyle* Style() const { return FStyle; }
  void SetStyle(TVLStyle* style);
  TVLOptions Options() const { return FOptions; }
  void SetOptions(TVLOptions options);
  bool AllowSelection() const { return (FOptions & vloAllowSelection) != 0; }
  bool SingleClick() const { return (FOptions & vloSingleClick) != 0; }

  int FirstJumpNo = 0;
  int MaxTextWidth = 0;
  int MinTextWidth = 0;
  int LeftMargin = 5;
  int RightMargin = 5;
  std::string Delimiters = " .;,:(){}\"";

  const TBitmap& BackgroundBitmap() const { return FBackground; }
  void SetBackgroundBitmap(const TBitmap& bmp);
  TBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
  void SetBackgroundStyle(TBackgroundStyle style);
  // The view's own colour, else the sheet's, else the window colour.
  TColor EffectiveColor() const;

  // The document and its building operations.
  TVLItems& Items() { return FItems; }
  const TVLItems& Items() const { return FItems; }
  void AppendTextTagged(std::string_view text, int styleNo, int paraStyleNo, intptr_t tag) {
    FItems.AppendTextTagged(text, styleNo, paraStyleNo, tag);
  }
  void AppendText(std::string_view text, int styleNo, int paraStyleNo) { FItems.AppendText(text, styleNo, paraStyleNo); }
  void AppendParagraph(std::string_view text, int styleNo) { FItems.AppendParagraph(text, styleNo); }
  void AppendToParagraph(std::string_view text, int styleNo) { FItems.AppendToParagraph(text, styleNo); }
  void AppendLines(std::string_view text, int styleNo) { FItems.AppendLines(text, styleNo); }
  int AppendRuleTagged(uint8_t width, uint8_t ruleStyle, TColor color, intptr_t tag) {
    return FItems.AppendRuleTagged(width, ruleStyle, color, tag);
  }
  void AppendRule(uint8_t width, uint8_t ruleStyle, TColor color) { FItems.AppendRule(width, ruleStyle, color); }
  void AppendImageItem(int imageIndex, TImageList* imageList, bool fromNewParagraph) {
    FItems.AppendImageItem(imageIndex, imageList, fromNewParagraph);
  }
  int ItemCount() const { return FItems.ItemCount(); }

  // Layout.
  void LayoutAll();
  void LayoutAppended();
  virtual void DoLayout(bool keepPosition, int depth, bool onlyAppended, TCanvas& canvas);
  const TVLFormatter& Formatter() const { return FFormatter; }
  TVLFormatter& Formatter() { return FFormatter; }
  int ItemOfJump(int jumpId) const;
  int TopItem() const;

  virtual void ClearDocument();
  virtual void ClearLayout();

  // Painting state that the selection and the mouse set.
  void SetSelectionBounds(const TVLSelectionBounds& b);
  const TVLSelectionBounds& SelectionBounds() const { return FSelection; }
  // The hovered jump's id, -1 for none: its text is drawn in the hover colour.
  void SetHoveredJump(int jumpId);

protected:
  void Paint() override;
  void Resize() override;

private:
  void StyleDestroyed() override;
  TCanvas& MeasureCanvas();
  TLayoutParams MakeParams(ITextMeasurer& m) const;
  void FormatInvalidate();
  void LayoutAndInvalidate(bool onlyAppended);
  void PaintMessage(TCanvas& c, const std::string& text);
  void PaintLines(TCanvas& c, const TRect& clip);

  TVLItems FItems;
  TVLFormatter FFormatter;
  TVLStyle* FStyle = nullptr;
  TVLOptions FOptions = vloAllowSelection | vloScrollToEnd | vloAutoCopyText | vloAutoCopyVLF | vloAutoCopyImage;
  TBitmap FBackground;
  TBackgroundStyle FBackgroundStyle = TBackgroundStyle::bsNoBitmap;
  TVLSelectionBounds FSelection;
  int FHoveredJump = -1;
  bool FLayingOut = false;
  unsigned FFullLayouts = 0;  // counts layouts of the whole document
  // The sheet's fonts for measuring and painting; declared first, so the contexts below that may still
  // hold one selected are gone before the fonts are deleted.
  TFontCache FFonts;
  std::unique_ptr<TBitmap> FMeasureBitmap;  // a screen-compatible context to measure on
  std::unique_ptr<TBitmap> FPaintBuffer;    // the off-screen picture of the clip rectangle, reused
};
