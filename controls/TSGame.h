// Skinned panels and buttons: frames, faces and list rows drawn from skin pictures.
//
// Panels render their whole look once into a cached picture of the client size and repaint by copying it;
// button faces and list rows are composed off-screen by one painter, DrawGameItem. Nothing erases the
// background first, so nothing flickers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/RAHint.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "platform/StdCtrls.h"

// Draws Piece along a row at y: at i * piece width for i = 0 .. Width div piece width.
void TileRow(TCanvas& target, const TBitmap& piece, int y, int width);
// Draws Piece down a column at x: at j * piece height for j = 0 .. Height div piece height.
void TileColumn(TCanvas& target, const TBitmap& piece, int x, int height);

// Panel framed by four pieces that are mirrored to make the other four.
class TGamePanel : public TPanel {
public:
  explicit TGamePanel(TWinControl* parent = nullptr);

  const TBitmap& BitmapTile() const { return FTile; }
  const TBitmap& BitmapLeftTop() const { return FLeftTop; }
  const TBitmap& BitmapLeft() const { return FLeft; }
  const TBitmap& BitmapTop() const { return FTop; }
  void SetBitmapTile(const TBitmap& b) { SetPiece(FTile, b); }
  void SetBitmapLeftTop(const TBitmap& b) { SetPiece(FLeftTop, b); }
  void SetBitmapLeft(const TBitmap& b) { SetPiece(FLeft, b); }
  void SetBitmapTop(const TBitmap& b) { SetPiece(FTop, b); }

  // Rebuild the cached rendering at the next paint (after pictures were replaced without the setters,
  // or after caption, colour or font changes).
  void Redraw();

  // The cached rendering and how many times it was built (for tests of the cache).
  const TBitmap& Buffer() const { return FBuffer; }
  int RenderCount() const { return FRenderCount; }

protected:
  void Paint() override;
  // Draws the frame and the caption over the filled and tiled cache.
  virtual void PaintFrame(TCanvas& c, int cw, int ch);
  void SetPiece(TBitmap& piece, const TBitmap& b);

  TBitmap FBuffer;
  TBitmap FTile;
  TBitmap FLeftTop;
  TBitmap FLeft;
  TBitmap FTop;
  bool FDirty = true;

private:
  int FRenderCount = 0;
};

// Panel framed by eight independent pieces; the windows of both programs are built from these.
class TGamePanel2 : public TGamePanel {
public:
  explicit TGamePanel2(TWinControl* parent = nullptr);

  const TBitmap& BitmapRightBottom() const { return FRightBottom; }
  const TBitmap& BitmapRightTop() const { return FRightTop; }
  const TBitmap& BitmapLeftBottom() const { return FLeftBottom; }
  const TBitmap& BitmapRight() const { return FRight; }
  const TBitmap& BitmapBottom() const { return FBottom; }
  void SetBitmapRightBottom(const TBitmap& b) { SetPiece(FRightBottom, b); }
  void SetBitmapRightTop(const TBitmap& b) { SetPiece(FRightTop, b); }
  void SetBitmapLeftBottom(const TBitmap& b) { SetPiece(FLeftBottom, b); }
  void SetBitmapRight(const TBitmap& b) { SetPiece(FRight, b); }
  void SetBitmapBottom(const TBitmap& b) { SetPiece(FBottom, b); }

  // The eight frame pieces by their place in a skin file: left, left-top, top, right-top, right,
  // right-bottom, bottom, left-bottom. std::out_of_range past the eighth.
  const TBitmap& BorderPiece(int index) const;
  void SetBorderPiece(int index, const TBitmap& b);

  // Frame thicknesses: the sizes of the edge pieces (0 when absent).
  int FrameLeft() const { return FLeft.Width(); }
  int FrameRight() const { return FRight.Width(); }
  int FrameTop() const { return FTop.Height(); }
  int FrameBottom() const { return FBottom.Height(); }

  // Copies the eight frame pieces of Source (not the tile); does not rebuild or repaint: the caller
  // follows with a tile assignment or Redraw.
  void AssignBorders(const TGamePanel2& source);
  // Sizes the panel so that its frame exactly surrounds the control, keeping the panel's centre.
  void WrapControl(TWinControl& control);
  // Places the control in the area inside the frame.
  void FitControl(TWinControl& control);

protected:
  void PaintFrame(TCanvas& c, int cw, int ch) override;

private:
  // The member holding a frame piece, by its place in a skin file.
  static TBitmap TGamePanel2::*PieceMember(int index);

  TBitmap FRightBottom;
  TBitmap FRightTop;
  TBitmap FLeftBottom;
  TBitmap FRight;
  TBitmap FBottom;
};

// Draws one button face or list row into a temporary picture and copies it to Canvas at Rect's top-left.
// Offset is 2 while a button is held down, else 0. ImageList, BitmapBack, OverlayList and AddInfoList may
// be null; -1 means "none" for the overlay and mark indices; ShadowColor clNone means no shadow.
void DrawGameItem(const TImageList* ImageList, int ImageIndex, int Offset, int Width, int Height,
                  const TRect& Rect, TColor BackColor, TColor HotTextColor, TColor ShadowColor, TCanvas& Canvas,
                  const TBitmap* BitmapBack, const TBitmap& BitmapTile, const TBitmap& BitmapLeft,
                  const std::string& Text, const TFont& Font, bool Hot, bool Pressed,
                  const TImageList* OverlayList, int OverlayIndex, const TImageList* AddInfoList,
                  int AddInfo1Index, int AddInfo2Index);

// The keyboard focus mark of a skinned button: a dotted rectangle Inset pixels inside Face (every other
// pixel, starting at the corners), in Colour. Nothing when the face is too small to hold it.
void DrawFocusMark(TCanvas& Canvas, const TRect& Face, int Inset, TColor Colour);

// Push button drawn from a background tile, an end piece (mirrored for the other end) and a backdrop
// that shows while it is held down.
class TCustomGameButton : public TCustomControl {
public:
  explicit TCustomGameButton(TWinControl* parent = nullptr);

  const TBitmap& BitmapTile() const { return FTile; }
  const TBitmap& BitmapLeft() const { return FLeft; }
  const TBitmap& BitmapBack() const { return FBack; }
  void SetBitmapTile(const TBitmap& b);
  void SetBitmapLeft(const TBitmap& b);
  void SetBitmapBack(const TBitmap& b) { FBack = b; }

  // After the form has set the properties: the height follows the tile.
  virtual void Loaded();

  bool Pressed() const { return FPressed; }
  bool Hot() const { return FMouseInside; }

  // Accessibility: a push button named by its caption, or by its accessible name where it shows a picture;
  // its default action presses it once the client's call has returned.
  long AccessibleRole() const override;
  long AccessibleState() const override;
  std::string AccessibleDefaultAction() const override;
  bool AccessibleDoDefaultAction() override;

protected:
  // Tab reaches the button; Enter (through the form) and Space press it as a click does, Space when the
  // key comes up, as system buttons do. A mouse click leaves the focus where it is.
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;  // and the default action's posted press
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyUp(uint16_t& key, TShiftState shift) override;
  // The colour of the focus mark: the hot text colour, or the text colour when there is none.
  TColor FocusMarkColor() const;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void Paint() override;

  TBitmap FTile;
  TBitmap FLeft;
  TBitmap FBack;
  bool FPressed = false;
  bool FMouseInside = false;
  bool FSpaceDown = false;  // pressed by the space bar, clicked when it comes up
  TColor FHotTextColor = clNone;
  TColor FTextShadowColor = clNone;
};

class TGameButton : public TCustomGameButton {
public:
  explicit TGameButton(TWinControl* parent = nullptr) : TCustomGameButton(parent) {}
  TColor HotTextColor() const { return FHotTextColor; }
  void SetHotTextColor(TColor c) { FHotTextColor = c; Invalidate(); }
  TColor TextShadowColor() const { return FTextShadowColor; }
  void SetTextShadowColor(TColor c) { FTextShadowColor = c; Invalidate(); }
  // Takes Source's tile, end piece and backdrop, through the setters, in this order.
  void AssignBitmaps(const TGameButton& source);
};

// Target takes Source's font, hot text colour and shadow colour.
void CopyButtonStyle(TGameButton& target, const TGameButton& source);

// Button showing a picture that cross-fades in ten steps between an inactive and a hot version while the
// pointer enters or leaves.
class TPicGameButton : public TCustomGameButton {
public:
  explicit TPicGameButton(TWinControl* parent = nullptr);
  ~TPicGameButton() override;

  const TBitmap& BitmapHot() const { return FHot; }
  const TBitmap& BitmapInactive() const { return FInactive; }
  void SetBitmapHot(const TBitmap& b);
  void SetBitmapInactive(const TBitmap& b);
  void Loaded() override;

  // One step of the fade: the handler of the 50 ms fade timer.
  void FadeStep();
  int FadeStepValue() const { return FFadeStep; }
  bool Fading() const { return FFadeTimer != nullptr; }
  const TBitmap& WorkImage() const { return FWorkImage; }

protected:
  void MouseEnter() override;
  void MouseLeave() override;
  void Paint() override;

private:
  void StartFade(int fromStep);

  TBitmap FWorkImage;
  TBitmap FHot;
  TBitmap FInactive;
  std::unique_ptr<TTimer> FFadeTimer;
  // A finished fade's timer is stopped inside its own tick and freed later, never within its message.
  std::unique_ptr<TTimer> FRetiredTimer;
  int FFadeStep = 0;
  int FFadeTarget = 0;
  int FFadeDirection = 0;
};

// Picture that moves its window when dragged with any mouse button: the move handle of borderless windows.
class TDragImage : public TImage {
public:
  explicit TDragImage(TWinControl* parent = nullptr);

protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
  TWinControl* OwnerWindow();
  bool FDragging = false;
  TPoint FStartScreen;
  int FStartLeft = 0;
  int FStartTop = 0;
};

class TGameIntegers;

// One per-row picture number of a skinned list.
class TGameInteger {
public:
  TGameInteger() = default;
  TGameInteger(const TGameInteger&) = delete;
  // Takes the other item's value; the item stays in its own collection.
  TGameInteger& operator=(const TGameInteger& o) {
    SetValue(o.FValue);
    return *this;
  }

  int Value() const { return FValue; }
  void SetValue(int v);
  // The value in decimal, as a list of the items shows it.
  std::string DisplayName() const { return std::to_string(FValue); }
  // The collection the item belongs to, or nullptr for a free one.
  TGameIntegers* Collection() const { return FCollection; }

private:
  friend class TGameIntegers;
  TGameIntegers* FCollection = nullptr;
  int FValue = 0;
};

// The per-row picture numbers of a skinned list, owned by that control. Items keep their addresses while
// they are in the collection.
class TGameIntegers {
public:
  explicit TGameIntegers(TObject* owner = nullptr) : FOwner(owner) {}
  TGameIntegers(const TGameIntegers&) = delete;
  // Takes the other collection's values, as many items as it has; the owner stays.
  TGameIntegers& operator=(const TGameIntegers& o);

  TObject* Owner() const { return FOwner; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // A new item (value 0) at the end, or before index.
  TGameInteger* Add();
  TGameInteger* Insert(int index);
  void Delete(int index);
  void Clear();
  // Throws std::out_of_range for an index outside the collection.
  TGameInteger& Items(int index);
  const TGameInteger& Items(int index) const;
  // Item index's value, or fallback when there is no such item.
  int ValueOr(int index, int fallback) const;

  // After any item or the number of items changed.
  std::function<void()> OnChange;

private:
  friend class TGameInteger;
  void CheckIndex(int index, int limit) const;
  void Changed() {
    if (OnChange) OnChange();
  }

  TObject* FOwner;
  std::vector<std::unique_ptr<TGameInteger>> FItems;
};

// What the skinned list box and combo box share: row pictures (a second set for the selected row), the
// selected row's text colour, the picture list and the per-row picture numbers. Rows are painted by
// DrawGameItem and never erased first.
template <class TBase>
class TGameRowControl : public TBase {
public:
  explicit TGameRowControl(TWinControl* parent);

  // Each row picture is copied; a picture that is not empty sets the row height (the last one set wins).
  void SetBitmapTile(const TBitmap& b) { SetRowPiece(FTile, b); }
  void SetBitmapLeft(const TBitmap& b) { SetRowPiece(FLeft, b); }
  void SetBitmapTileHl(const TBitmap& b) { SetRowPiece(FTileHl, b); }
  void SetBitmapLeftHl(const TBitmap& b) { SetRowPiece(FLeftHl, b); }
  // Kept for the skin, never drawn.
  void SetBitmapBack(const TBitmap& b) { FBack = b; }
  const TBitmap& BitmapTile() const { return FTile; }
  const TBitmap& BitmapLeft() const { return FLeft; }
  const TBitmap& BitmapTileHl() const { return FTileHl; }
  const TBitmap& BitmapLeftHl() const { return FLeftHl; }
  const TBitmap& BitmapBack() const { return FBack; }
  // Text colour of the selected row.
  TColor HlTextColor() const { return FHlTextColor; }
  void SetHlTextColor(TColor c);

  // Row pictures by number; not owned.
  const TImageList* ImageList = nullptr;
  // Picture number of each row; rows beyond the count have no picture.
  TGameIntegers& ImageIndices() { return FImageIndices; }
  const TGameIntegers& ImageIndices() const { return FImageIndices; }
  void SetImageIndices(const TGameIntegers& v) { FImageIndices = v; }

  // Accessibility: the rows are the control's children, named by their text unless OnAccessibleRowName
  // says more (a row's state beside its text); the selection and the focus are the selected row's.
  std::function<std::string(int row)> OnAccessibleRowName;
  std::string AccessibleRowName(int row) const;

protected:
  TAccessible* CreateAccessible() override;
  // Tells accessibility clients which row is selected (and focused) now, then raises the events.
  void SelectionChanged() override;

  // Paints one row with the pieces of its selection state, and the focus rectangle over it.
  void DrawRow(const TRect& rect, TOwnerDrawState state, int picture, const std::string& text, const TFont& font,
               TColor hotTextColor, const TImageList* overlays, int overlay, const TImageList* marks, int mark1,
               int mark2);
  // Repaints when a per-row number changes.
  void Watch(TGameIntegers& numbers);

private:
  void SetRowPiece(TBitmap& piece, const TBitmap& b);

  TBitmap FTile, FLeft, FTileHl, FLeftHl, FBack;
  TColor FHlTextColor = clHighlightText;
  TGameIntegers FImageIndices;
};

extern template class TGameRowControl<TListBox>;
extern template class TGameRowControl<TComboBox>;

// Owner-drawn list whose rows are drawn like skinned buttons: tile and mirrored end pieces, a portrait with
// an overlay, two small marks and the centred text; a row whose item value has any of bits 24-31 set is
// "chosen" and drawn in ChosenFont. Resting the pointer on a row with a portrait shows the row's text in a
// hint popup.
class TGameListBox : public TGameRowControl<TListBox> {
public:
  explicit TGameListBox(TWinControl* parent = nullptr);

  TFont& ChosenFont() { return FChosenFont; }
  const TFont& ChosenFont() const { return FChosenFont; }
  void SetChosenFont(const TFont& f);
  // Whether the background is erased (in the list's colour) before rows are drawn.
  bool DrawBack() const { return FDrawBack; }
  void SetDrawBack(bool v) { FDrawBack = v; }

  // Overlay pictures (item value bits 16-23 hold the number + 1) and marks; not owned.
  const TImageList* OverlayImageList = nullptr;
  const TImageList* AddInfoImageList = nullptr;
  // First and second mark of each row, -1 for none.
  TGameIntegers& AddInfo1() { return FAddInfo1; }
  const TGameIntegers& AddInfo1() const { return FAddInfo1; }
  void SetAddInfo1(const TGameIntegers& v) { FAddInfo1 = v; }
  TGameIntegers& AddInfo2() { return FAddInfo2; }
  const TGameIntegers& AddInfo2() const { return FAddInfo2; }
  void SetAddInfo2(const TGameIntegers& v) { FAddInfo2 = v; }

  // The popup that shows the text of the row under the pointer.
  TRAHint& HintPopup() { return FHint; }

  // Rows as high as the end piece, when there is one (the rows' other pictures do not set the height).
  void FitItemHeightToEnd() {
    if (!BitmapLeft().Empty()) SetItemHeight(BitmapLeft().Height());
  }

protected:
  void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;

private:
  int MarkOf(const TGameIntegers& marks, int index) const;

  TRAHint FHint;
  TFont FChosenFont;
  TGameIntegers FAddInfo1;
  TGameIntegers FAddInfo2;
  bool FDrawBack = false;
};

// Owner-drawn drop-down list with rows drawn like the skinned list box's, with a picture but no overlay,
// marks, chosen font or hint.
class TGameComboBox : public TGameRowControl<TComboBox> {
public:
  explicit TGameComboBox(TWinControl* parent = nullptr);

protected:
  void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;
};
