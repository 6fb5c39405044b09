// The log view: a scrollable, read-only control showing a document built by appending styled pieces.
// The document (TVLItems) and its layout (TVLFormatter) live here; the style sheet does not.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "logview/DLines.h"
#include "logview/VLItems.h"
#include "logview/VLLines.h"
#include "logview/VLScroll.h"
#include "logview/VLStyle.h"
#include "logview/VLWidths.h"
#include "platform/Announcement.h"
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

// A place in the laid-out document: a draw line (-1: none) and an offset in it. In a text line the offset
// counts characters (1 before the first, Length + 1 after the last); in a rule or picture line 0 is before
// it and 1 after it.
struct TVLPosition {
  int Line = -1;
  int Offs = 0;
  bool operator==(const TVLPosition& o) const { return Line == o.Line && Offs == o.Offs; }
  bool operator!=(const TVLPosition& o) const { return !(*this == o); }
  bool operator<(const TVLPosition& o) const { return Line < o.Line || (Line == o.Line && Offs < o.Offs); }
};

// The word under a point and what it belongs to.
struct TVLWordAt {
  bool Found = false;
  std::string Word;  // "" on a delimiter and on rules and pictures
  int ItemNo = -1;
  int Style = 0;  // the item's StyleNo
};

using TJumpEvent = std::function<void(TObject* Sender, int id)>;
using TVLMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int ItemNo, int X, int Y)>;
using TVLMouseMoveEvent = std::function<void(TObject* Sender, int id)>;
using TVLDblClickEvent = std::function<void(TObject* Sender, const std::string& ClickedWord, int Style)>;
using TVLRightClickEvent =
    std::function<void(TObject* Sender, const std::string& ClickedWord, int Style, int X, int Y)>;

class TVellum : public TVLScroller, private IVLStyleClient {
public:
  explicit TVellum(TWinControl* parent = nullptr);
  ~TVellum() override;
  // Whether the items are the view's own; a view sharing another's never changes or frees them.
  bool OwnsItems() const { return FOwnedItems != nullptr; }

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

  // Selection.
  // True when a non-empty selection exists; an empty one (both ends at the same place) is dropped.
  bool HasSelection();
  // Forgets the selection (no repaint) and raises OnSelect unless the view is being destroyed.
  void DropSelection();
  virtual void GetSelectionAnchor(int& line, int& offs);
  std::string GetSelectionText();
  void CopySelection();
  void CopySelectionText();
  // What the copy message does: the text goes to the clipboard when an auto-copy option asks for it.
  void CopyAsConfigured();
  // Selects from one place to another, both given as draw line and offset (the anchor first).
  void SetSelection(const TVLPosition& anchor, const TVLPosition& end);
  const TVLPosition& SelectionAnchor() const { return FAnchor; }
  const TVLPosition& SelectionEnd() const { return FEnd; }
  bool Selecting() const { return FSelecting; }
  // Painting's view of the selection: first and last selected lines. Setting it selects that range.
  void SetSelectionBounds(const TVLSelectionBounds& b);
  const TVLSelectionBounds& SelectionBounds() const { return FSelection; }

  // Hit testing, in client coordinates.
  TVLWordAt GetWordAt(int x, int y);
  // The draw line whose rectangle holds the document point, -1 for none.
  int LineAt(int docX, int docY) const;
  // The selection end a client point gives.
  TVLPosition PositionAt(int x, int y);

  // The hovered jump's id, -1 for none: its text is drawn in the hover colour.
  void SetHoveredJump(int jumpId);
  int HoveredJump() const { return FHoverId; }

  // Search and export.
  bool FindForward(const std::string& text, bool matchCase);
  bool ExportText(const std::string& fileName, int ruleWidth);
  // The same, but a file that cannot be written raises EFileError naming it and the system's reason.
  void WriteText(const std::string& fileName, int ruleWidth);

  // What a screen reader reads: the lines (paragraphs) in reading order, the line focus, announcements.
  TVLLines& Lines() { return FLines; }
  // What a rule reads as; the view knows no language, its owner names it.
  const std::string& SeparatorName() const { return FSeparatorName; }
  void SetSeparatorName(const std::string& v) { FSeparatorName = v; }
  // A line's rectangle in client coordinates; false when it is not laid out.
  bool LineClientRect(int line, TRect& r);
  // Whether some of the line shows in the client area.
  bool LineShown(int line);
  // The lines the selection touches, first to last; false without a selection.
  bool SelectedLines(int& first, int& last);
  // The keyboard's line focus (-1: none): drawn around its line while the view has the focus, moved by
  // the scrolling keys, and the element a screen reader is told has the focus. Setting it brings the line
  // into view.
  int FocusedLine() const { return FFocusedLine; }
  void SetFocusedLine(int line);
  // The text of the lines that the items from firstItem on made, the last `max` of them that are more
  // than rules and blanks, one line of text each; "" when there are none.
  std::string NewLinesText(int firstItem, int max);
  // Has a screen reader read the text out, the focus staying where it is.
  void Announce(const std::string& text);

  TJumpEvent OnJump;
  TNotifyEvent OnSelect;
  TVLMouseEvent OnVLMouseDown;
  TVLMouseEvent OnVLMouseUp;
  TVLMouseMoveEvent OnVLMouseMove;
  TVLDblClickEvent OnVLDblClick;
  TVLRightClickEvent OnVLRightClick;

protected:
  // A view of another view's items (which must outlive it): lays them out and paints them.
  TVellum(TWinControl* parent, TVLItems& sharedItems);

  // The layout's parameters for this view, measured by m.
  TLayoutParams MakeParams(ITextMeasurer& m) const;
  void Paint() override;
  void RenderArea(TCanvas& target, const TRect& clip) override;
  void Resize() override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseLeave() override;
  void DblClick() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void VScrolled() override;
  void HScrolled() override;
  // The selection ends moved: painting follows them.
  virtual void SelectionChanged();
  TAccessible* CreateAccessible() override;

private:
  TVellum(TWinControl* parent, std::unique_ptr<TVLItems> own, TVLItems* shared);
  void StyleDestroyed() override;
  TCanvas& MeasureCanvas();
  void FormatInvalidate();
  void LayoutAndInvalidate(bool onlyAppended);
  void PaintMessage(TCanvas& c, const std::string& text);
  void PaintLines(TCanvas& c, const TRect& clip);

  // An item and an offset in its text (0/1 before/after a rule or picture); survives layouts.
  struct TItemPlace {
    int Item = -1;
    int Offs = 0;
  };
  TItemPlace ToItemPlace(const TVLPosition& p) const;
  TVLPosition FromItemPlace(const TItemPlace& p) const;
  // First and last selected places in reading order.
  void OrderedSelection(TVLPosition& first, TVLPosition& last) const;
  // The first draw line near docY, in reading order, that passes the test (-1: none).
  int FirstLineWhere(int docY, const std::function<bool(int lineNo, const TVLDrawLineInfo&)>& test) const;
  int JumpRecordAt(int docX, int docY) const;  // first jump record holding the point, edges included
  void PointerMoved(int x, int y);
  void FollowStillPointer();
  void SetHover(int record);
  void RepaintJump(int id);
  void SetJumpCursor(bool onJump, int cursor);
  void SelectionTick();
  std::string SelectionTextBetween(const TItemPlace& from, const TItemPlace& to) const;
  int CharBoundaryWidth(const TVLDrawLineInfo& line, int chars);
  // The scrolling keys as the scroller handles them, with the line focus following.
  void LineFocusKeyDown(uint16_t& key, TShiftState shift);
  void LineFocusEntered(bool entered);
  void PaintLineFocus(TCanvas& c, const TRect& clip);
  void InvalidateLine(int line);
  // The line at a document height, or the next one below it; -1 below the last.
  int LineFromY(int docY);

  std::unique_ptr<TVLItems> FOwnedItems;  // null when sharing
  TVLItems& FItems;
  TVLFormatter FFormatter;
  TVLStyle* FStyle = nullptr;
  TVLOptions FOptions = vloAllowSelection | vloScrollToEnd | vloAutoCopyText | vloAutoCopyVLF | vloAutoCopyImage;
  TBitmap FBackground;
  TBackgroundStyle FBackgroundStyle = TBackgroundStyle::bsNoBitmap;
  TVLSelectionBounds FSelection;
  TVLPosition FAnchor, FEnd;
  bool FSelecting = false;
  bool FDestroying = false;
  int FHoverId = -1;    // jump under the pointer
  bool FHoverActive = false;  // drawn in its hover colour
  int FPressedJump = -1;
  int FScrollSpeedV = 0, FScrollSpeedH = 0;
  bool FOnJumpCursor = false;
  int FJumpCursor = 0;
  std::unique_ptr<TTimer> FSelectionTimer;
  bool FLayingOut = false;
  unsigned FFullLayouts = 0;  // counts layouts of the whole document
  // The sheet's fonts for measuring and painting; declared first, so the contexts below that may still
  // hold one selected are gone before the fonts are deleted.
  TFontCache FFonts;
  TVLWidthsCache FWidths;  // the sheet's fonts measured once, at the screen's resolution
  std::unique_ptr<TBitmap> FMeasureBitmap;  // a screen-compatible context to measure on
  TVLLines FLines{FItems, FFormatter};
  std::string FSeparatorName;
  int FFocusedLine = -1;
  bool FHasFocus = false;  // between WM_SETFOCUS and WM_KILLFOCUS
  TAnnouncement FAnnouncement;
};
