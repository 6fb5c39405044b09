// Skinned panels and buttons: frames, faces and list rows drawn from skin pictures.
//
// Panels render their whole look once into a cached picture of the client size and repaint by copying it;
// button faces and list rows are composed off-screen by one painter, DrawGameItem. Nothing erases the
// background first, so nothing flickers.
#pragma once

#include <memory>
#include <string>

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "platform/StdCtrls.h"
#include <vector>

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

protected:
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

// Per-row picture numbers of a skinned list.
using TGameIntegers = std::vector<int>;

// Owner-drawn list whose rows are drawn like skinned buttons: tile and mirrored end pieces (a second set
// for the selected row), a portrait with an overlay, two small marks and the centred text; a row whose item
// value has any of bits 24-31 set is "chosen" and drawn in ChosenFont.
class TGameListBox : public TListBox {
public:
  explicit TGameListBox(TWinControl* parent = nullptr);

  void SetBitmapTile(const TBitmap& b) { SetRowPiece(FTile, b); }
  void SetBitmapLeft(const TBitmap& b) { SetRowPiece(FLeft, b); }
  void SetBitmapTileHl(const TBitmap& b) { SetRowPiece(FTileHl, b); }
  void SetBitmapLeftHl(const TBitmap& b) { SetRowPiece(FLeftHl, b); }
  void SetBitmapBack(const TBitmap& b) { FBack = b; }
  const TBitmap& BitmapTile() const { return FTile; }
  const TBitmap& BitmapLeft() const { return FLeft; }
  const TBitmap& BitmapTileHl() const { return FTileHl; }
  const TBitmap& BitmapLeftHl() const { return FLeftHl; }
  const TBitmap& BitmapBack() const { return FBack; }
  TColor HlTextColor() const { return FHlTextColor; }
  void SetHlTextColor(TColor c) { FHlTextColor = c; Invalidate(); }
  TFont& ChosenFont() { return FChosenFont; }
  bool DrawBack() const { return FDrawBack; }
  void SetDrawBack(bool v) { FDrawBack = v; }

  const TImageList* ImageList = nullptr;
  const TImageList* OverlayImageList = nullptr;
  const TImageList* AddInfoImageList = nullptr;
  TGameIntegers ImageIndices;
  TGameIntegers AddInfo1;
  TGameIntegers AddInfo2;

protected:
  void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;

private:
  void SetRowPiece(TBitmap& piece, const TBitmap& b);
  TBitmap FTile, FLeft, FTileHl, FLeftHl, FBack;
  TColor FHlTextColor = clHighlightText;
  TFont FChosenFont;
  bool FDrawBack = false;
};
