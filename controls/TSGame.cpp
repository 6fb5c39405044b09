/*
 * Draws skinned panels, buttons and list rows from bitmaps, each put together in an off-screen
 * picture and then copied to the control. Panels keep that picture and rebuild it when a piece,
 * the size or a Redraw call makes it stale; button faces and rows are composed anew at each paint,
 * mostly by DrawGameItem. Mouse, key, focus and timer handlers change a few state fields and ask
 * for a repaint, and the paint code reads those fields. Per-row numbers sit in collections whose
 * change callback invalidates the list that owns them. A click can destroy its button, so the
 * handlers here that raise one touch no member afterwards.
 */
#include "controls/TSGame.h"

#include <oleacc.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/Accessible.h"
#include "platform/Text.h"

namespace {

// Tiles a picture over a w x h area from (0, 0); the last column and row are clipped.
void TileArea(TCanvas& c, const TBitmap& piece, int w, int h) {
  // Also keeps a zero width or height out of the divisions below.
  if (piece.Empty()) return;
  // The counts include one extra piece to cover the remainder: w 100 with a 30 pixel piece draws
  // at 0, 30, 60 and 90, the last one clipped. When w is an exact multiple, the extra piece falls
  // wholly outside.
  for (int i = 0; i <= w / piece.Width(); ++i)
    for (int j = 0; j <= h / piece.Height(); ++j) c.Draw(i * piece.Width(), j * piece.Height(), piece);
}

// Text at (x, y) in a colour, keeping the canvas font otherwise.
void TextInColour(TCanvas& c, int x, int y, const std::string& text, TColor colour) {
  c.Font().SetColor(colour);
  c.TextOut(x, y, text);
}

}  // namespace

// Relies on the canvas to clip, because the last piece may start at or run past width. Empty
// pieces are skipped, so callers can pass absent skin parts unchecked.
void TileRow(TCanvas& target, const TBitmap& piece, int y, int width) {
  if (piece.Empty()) return;
  for (int i = 0; i <= width / piece.Width(); ++i) target.Draw(i * piece.Width(), y, piece);
}

void TileColumn(TCanvas& target, const TBitmap& piece, int x, int height) {
  if (piece.Empty()) return;
  for (int j = 0; j <= height / piece.Height(); ++j) target.Draw(x, j * piece.Height(), piece);
}

// ---------------------------------------------------------------------------------------------------------
// TGamePanel

TGamePanel::TGamePanel(TWinControl* parent) : TPanel(parent) {
  // Opaque tells the parent that this control covers its whole area, which holds because Paint
  // copies a picture of the full client size.
  SetControlStyle(ControlStyle() | csOpaque);
}

// Shared path of the piece setters. The dirty flag is what makes the new picture appear:
// Invalidate alone would only copy the old cache to the screen again.
void TGamePanel::SetPiece(TBitmap& piece, const TBitmap& b) {
  piece = b;
  FDirty = true;
  Invalidate();
}

void TGamePanel::Redraw() {
  FDirty = true;
  Invalidate();
}

void TGamePanel::Paint() {
  int cw = ClientWidth(), ch = ClientHeight();
  // A resize is noticed here by comparing sizes, so no separate resize handler is needed to drop
  // the cache.
  if (FDirty || FBuffer.Width() != cw || FBuffer.Height() != ch) {
    FDirty = false;
    FBuffer.SetSize(cw, ch);
    TCanvas& c = FBuffer.Canvas();
    // TGamePanel2::PaintFrame leaves this same canvas with a clear brush, so the solid style has
    // to be restored before each fill.
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(Color());
    c.Pen().SetColor(Color());
    c.FillRect(Rect(0, 0, cw, ch));
    // Fill, tile, frame is a fixed order: the colour shows where there is no tile, and the frame
    // covers the tile's edges.
    TileArea(c, FTile, cw, ch);
    PaintFrame(c, cw, ch);
    ++FRenderCount;
  }
  Canvas().Draw(0, 0, FBuffer);
}

void TGamePanel::PaintFrame(TCanvas& c, int cw, int ch) {
  // Top along the top edge, and upside down along the bottom (an inverted rectangle mirrors).
  if (!FTop.Empty()) {
    int w = FTop.Width(), h = FTop.Height();
    for (int i = 0; i <= cw / w; ++i) {
      c.StretchDraw(Rect(i * w, 0, (i + 1) * w, h), FTop);
      // With ch 200 and h 12 the rectangle runs from 200 up to 188, which flips the piece into the
      // bottom 12 rows.
      c.StretchDraw(Rect(i * w, ch, (i + 1) * w, ch - h), FTop);
    }
  }
  // Left along the left edge, and mirrored left-to-right along the right edge.
  if (!FLeft.Empty()) {
    int w = FLeft.Width(), h = FLeft.Height();
    for (int j = 0; j <= ch / h; ++j) {
      c.StretchDraw(Rect(0, j * h, w, (j + 1) * h), FLeft);
      c.StretchDraw(Rect(cw, j * h, cw - w, (j + 1) * h), FLeft);
    }
  }
  // Corners come after the edges, so they cover the ends of the edge strips. One picture serves
  // all four by swapping the horizontal pair, the vertical pair or both.
  if (!FLeftTop.Empty()) {
    int w = FLeftTop.Width(), h = FLeftTop.Height();
    c.StretchDraw(Rect(0, 0, w, h), FLeftTop);
    c.StretchDraw(Rect(cw, 0, cw - w, h), FLeftTop);
    c.StretchDraw(Rect(0, ch, w, ch - h), FLeftTop);
    c.StretchDraw(Rect(cw, ch, cw - w, ch - h), FLeftTop);
  }
  // The brush is still the solid panel colour: the caption's cell is painted opaquely.
  c.Font() = Font();
  TSize sz = c.TextExtent(Caption());
  c.TextOut((Width() - sz.cx) / 2, (Height() - sz.cy) / 2, Caption());
}

// ---------------------------------------------------------------------------------------------------------
// TGamePanel2

TGamePanel2::TGamePanel2(TWinControl* parent) : TGamePanel(parent) {}

// Returns a pointer to member, so one checked lookup serves both the const reader and the setter.
TBitmap TGamePanel2::*TGamePanel2::PieceMember(int index) {
  // The order of this table is the meaning of the index; moving an entry changes which piece each
  // number reaches. The inherited pieces are named through TGamePanel2 because they are protected
  // in the base.
  static constexpr TBitmap TGamePanel2::*kPieces[] = {
      &TGamePanel2::FLeft,  &TGamePanel2::FLeftTop,     &TGamePanel2::FTop,    &TGamePanel2::FRightTop,
      &TGamePanel2::FRight, &TGamePanel2::FRightBottom, &TGamePanel2::FBottom, &TGamePanel2::FLeftBottom};
  // Checked before the table is read: 0 to 7 are valid, while -1 and 8 throw.
  if (index < 0 || index >= static_cast<int>(std::size(kPieces)))
    throw std::out_of_range("frame piece " + std::to_string(index) + " does not exist");
  return kPieces[index];
}

const TBitmap& TGamePanel2::BorderPiece(int index) const { return this->*PieceMember(index); }

// Goes through SetPiece, so the cache is marked stale, unlike in AssignBorders.
void TGamePanel2::SetBorderPiece(int index, const TBitmap& b) { SetPiece(this->*PieceMember(index), b); }

void TGamePanel2::AssignBorders(const TGamePanel2& source) {
  FLeft = source.FLeft;
  FTop = source.FTop;
  FRight = source.FRight;
  FBottom = source.FBottom;
  FLeftTop = source.FLeftTop;
  FLeftBottom = source.FLeftBottom;
  FRightTop = source.FRightTop;
  FRightBottom = source.FRightBottom;
}

void TGamePanel2::WrapControl(TWinControl& control) {
  // The control keeps its size and only moves to the inner corner of the frame; the panel is then
  // sized from it.
  control.SetBounds(FrameLeft(), FrameTop(), control.Width(), control.Height());
  int w = FrameLeft() + control.Width() + FrameRight();
  int h = FrameTop() + control.Height() + FrameBottom();
  // Half of the size difference goes to each side. A panel at left 100, 300 wide, shrinking to 220
  // moves to 100 + 80 / 2 = 140, so its centre stays at 250. The arguments read the old bounds,
  // before the call changes them.
  SetBounds(Left() + (Width() - w) / 2, Top() + (Height() - h) / 2, w, h);
}

// The reverse of WrapControl: the panel keeps its size and the control is resized to what the
// frame leaves.
void TGamePanel2::FitControl(TWinControl& control) {
  control.SetBounds(FrameLeft(), FrameTop(), Width() - FrameLeft() - FrameRight(),
                    Height() - FrameTop() - FrameBottom());
}

void TGamePanel2::PaintFrame(TCanvas& c, int cw, int ch) {
  // Nothing is mirrored here, so the bottom and right strips are placed by subtracting their own
  // thickness from the far edge. TileRow and TileColumn skip empty pieces themselves.
  TileRow(c, FTop, 0, cw);
  TileRow(c, FBottom, ch - FBottom.Height(), cw);
  TileColumn(c, FLeft, 0, ch);
  TileColumn(c, FRight, cw - FRight.Width(), ch);
  // Drawn after the strips, to cover the places where they cross.
  if (!FLeftTop.Empty()) c.Draw(0, 0, FLeftTop);
  if (!FLeftBottom.Empty()) c.Draw(0, ch - FLeftBottom.Height(), FLeftBottom);
  if (!FRightBottom.Empty()) c.Draw(cw - FRightBottom.Width(), ch - FRightBottom.Height(), FRightBottom);
  if (!FRightTop.Empty()) c.Draw(cw - FRightTop.Width(), 0, FRightTop);
  // Caption with a shadow two pixels down and right of the text.
  c.Font() = Font();
  // With a solid brush the second text would paint its background cell over the shadow.
  c.Brush().SetStyle(TBrushStyle::bsClear);
  TSize sz = c.TextExtent(Caption());
  int x = (Width() - sz.cx) / 2, y = (Height() - sz.cy) / 2;
  // Shadow and text are moved one pixel each in opposite directions, so the pair stays centred: x
  // 30 gives a shadow at 31 and text at 29.
  TextInColour(c, x + 1, y + 1, Caption(), clBlack);
  TextInColour(c, x - 1, y - 1, Caption(), Font().Color());
}

// ---------------------------------------------------------------------------------------------------------
// DrawGameItem

void DrawGameItem(const TImageList* ImageList, int ImageIndex, int Offset, int Width, int Height,
                  const TRect& Rect, TColor BackColor, TColor HotTextColor, TColor ShadowColor, TCanvas& Canvas,
                  const TBitmap* BitmapBack, const TBitmap& BitmapTile, const TBitmap& BitmapLeft,
                  const std::string& Text, const TFont& Font, bool Hot, bool Pressed,
                  const TImageList* OverlayList, int OverlayIndex, const TImageList* AddInfoList,
                  int AddInfo1Index, int AddInfo2Index) {
  // An area without pixels needs no face, and the rest can count on positive sizes.
  if (Width <= 0 || Height <= 0) return;
  // All drawing below uses coordinates of this picture, starting at (0, 0); the position of Rect
  // matters only in the final copy.
  TBitmap face(Width, Height);
  TCanvas& c = face.Canvas();
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(BackColor);
  c.Pen().SetColor(BackColor);
  // The leading :: is needed because the parameter Rect hides the function of the same name.
  c.FillRect(::Rect(0, 0, Rect.Width(), Rect.Height()));

  // A held button's face moves right and down by Offset, which uncovers a strip at the left and
  // top. The backdrop is laid first so that it shows there.
  if (BitmapBack && Offset != 0) TileArea(c, *BitmapBack, Width, Height);

  if (!BitmapTile.Empty())
    for (int i = 0; i <= Width / BitmapTile.Width(); ++i) c.Draw(Offset + i * BitmapTile.Width(), Offset, BitmapTile);

  // From here on x is the left edge of the room still free for the picture and the text.
  int x = 2;
  if (!BitmapLeft.Empty()) {
    int lw = BitmapLeft.Width(), lh = BitmapLeft.Height();
    c.StretchDraw(::Rect(Offset, Offset, Offset + lw, Offset + lh), BitmapLeft);
    // The left edge is given greater than the right one to mirror the piece. Width 100 and lw 10
    // give 100 to 90; with Offset 2 it is 102 to 92, and the last two columns are clipped.
    c.StretchDraw(::Rect(Width + Offset, Offset, Width + Offset - lw, Offset + lh), BitmapLeft);
    x = lw + 2;
  }

  // An index outside the list means no picture, so callers may pass -1 or a number the list does
  // not hold.
  if (ImageList && ImageIndex >= 0 && ImageIndex < ImageList->Count()) {
    int y = Offset + (Height - ImageList->Height()) / 2;
    ImageList->Draw(c, x, y, ImageIndex);
    // Shares the picture's top-left corner, so the two line up, and comes second so that it lies
    // on top.
    if (OverlayList && OverlayIndex != -1) OverlayList->Draw(c, x, y, OverlayIndex);
    x += ImageList->Width() + 2;
  } else {
    // Without a picture the text is centred over the full width, ignoring the end piece. An
    // overlay can still appear, at the left edge and centred by the picture list's height.
    x = 0;
    if (ImageList && OverlayList && OverlayIndex != -1)
      OverlayList->Draw(c, 0, Offset + (Height - ImageList->Height()) / 2, OverlayIndex);
  }

  c.Font() = Font;
  c.Brush().SetStyle(TBrushStyle::bsClear);
  TSize sz = c.TextExtent(Text);
  // Centres the text in the room right of x. Width 100 and text 40 give 30 when x is 0; with x 46
  // after an end piece and a picture, it is 46 + 14 / 2 = 53.
  int tx = x + (Width - sz.cx - x) / 2;
  int ty = (Height - sz.cy) / 2;

  // Drawn before the text, which must lie over it.
  if (ShadowColor != clNone) TextInColour(c, tx + Offset + 2, ty + Offset + 2, Text, ShadowColor);
  // Set after the shadow, because TextInColour leaves its own colour in the canvas font.
  c.Font().SetColor((Hot || Pressed) ? HotTextColor : Font.Color());

  // The marks stack from (5, 5), the second directly below the first, and are drawn before the
  // text so that a long text stays readable over them.
  if (AddInfoList) {
    if (AddInfo1Index != -1 && AddInfo1Index < AddInfoList->Count()) AddInfoList->Draw(c, 5, 5, AddInfo1Index);
    if (AddInfo2Index != -1 && AddInfo2Index < AddInfoList->Count())
      AddInfoList->Draw(c, 5, 5 + AddInfoList->Height(), AddInfo2Index);
  }

  // Text and shadow move apart from the centred place: with Offset 0 by 2 pixels each, with Offset
  // 2 by 4 each.
  c.TextOut(tx - Offset - 2, ty - Offset - 2, Text);
  Canvas.Draw(Rect.Left, Rect.Top, face);
}

void DrawFocusMark(TCanvas& Canvas, const TRect& Face, int Inset, TColor Colour) {
  const int left = Face.Left + Inset, top = Face.Top + Inset;
  // Right and Bottom lie just outside the face, hence the extra 1. A face 75 by 25 with inset 3
  // gives columns 3 to 71 and rows 3 to 21.
  const int right = Face.Right - Inset - 1, bottom = Face.Bottom - Inset - 1;
  if (right - left < 2 || bottom - top < 2) return;
  // Steps of two start at the left corner; the right corner gets a dot from this loop only when
  // the distance is even, as with 3 to 71.
  for (int x = left; x <= right; x += 2) {
    Canvas.SetPixel(x, top, Colour);
    Canvas.SetPixel(x, bottom, Colour);
  }
  for (int y = top; y <= bottom; y += 2) {
    Canvas.SetPixel(left, y, Colour);
    Canvas.SetPixel(right, y, Colour);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Buttons

namespace {

// How far inside the face the focus mark runs: clear of the end pieces' rims.
constexpr int kFocusInset = 3;

}  // namespace

TCustomGameButton::TCustomGameButton(TWinControl* parent) : TCustomControl(parent) {
  // Replaces the inherited style set instead of adding to it. Mouse capture brings the button
  // release here even when the pointer has left, so the pressed look is not left behind.
  SetControlStyle(csCaptureMouse | csClickEvents | csSetCaption | csOpaque);
  SetColor(clWindow);
  FWidth = 75;
  FHeight = 25;
}

void TCustomGameButton::SetBitmapTile(const TBitmap& b) {
  FTile = b;
  // An empty picture leaves the height alone. SetBitmapLeft does the same, so whichever picture
  // was set last decides the height.
  if (!FTile.Empty()) SetHeight(FTile.Height());
  Invalidate();
}

void TCustomGameButton::SetBitmapLeft(const TBitmap& b) {
  FLeft = b;
  if (!FLeft.Empty()) SetHeight(FLeft.Height());
  Invalidate();
}

void TCustomGameButton::Loaded() {
  // Applied again because a height set along with the other properties may have replaced the
  // tile's.
  if (!FTile.Empty()) SetHeight(FTile.Height());
}

void TCustomGameButton::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style |= WS_TABSTOP;
}

namespace {
// Posted to the button by its default action: the click runs after the client's call has returned.
constexpr UINT kAccessiblePress = WM_APP + 0x141;
}  // namespace

LRESULT TCustomGameButton::WndProc(UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case kAccessiblePress:
      // Tested again here, since the button may have been disabled or hidden between the posting
      // and the delivery.
      if (Enabled() && Visible()) Click();  // may free the button
      return 0;
    case WM_GETDLGCODE:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BM_CLICK:
      if (Enabled()) Click();  // may free the button
      return 0;
    case WM_KILLFOCUS:
      if (FSpaceDown) {
        // The key comes up elsewhere: no click, as with system buttons.
        FSpaceDown = false;
        FPressed = false;
      }
      // The focus mark is drawn in Paint only while the button has the focus, so both gaining and
      // losing it need a repaint. The messages then still go on to the base class.
      Invalidate();
      break;
    case WM_SETFOCUS:
      Invalidate();
      break;
  }
  return TCustomControl::WndProc(msg, w, l);
}

void TCustomGameButton::KeyDown(uint16_t& key, TShiftState shift) {
  // The inherited call can run a key handler that destroys this button; the guard lives on the
  // stack and tells whether members may still be read.
  TAliveGuard alive(this);
  TCustomControl::KeyDown(key, shift);
  // Aliveness is tested first, before any member is touched. The key is passed by reference, so a
  // handler that changed it also stops the press.
  if (!alive.Alive() || key != VK_SPACE || FSpaceDown) return;  // held down: the key repeats
  FSpaceDown = true;
  FPressed = true;
  Repaint();
}

void TCustomGameButton::KeyUp(uint16_t& key, TShiftState shift) {
  TAliveGuard alive(this);
  TCustomControl::KeyUp(key, shift);
  // Space must have gone down on this button: a release whose press happened elsewhere, or was
  // dropped by a focus loss, makes no click.
  if (!alive.Alive() || key != VK_SPACE || !FSpaceDown) return;
  // State and look are restored before the click, because nothing may be touched after it.
  FSpaceDown = false;
  FPressed = false;
  Repaint();
  Click();  // may free the button
}

TColor TCustomGameButton::FocusMarkColor() const {
  return FHotTextColor != clNone ? FHotTextColor : Font().Color();
}

void TCustomGameButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button == TMouseButton::mbLeft) {
    // Only the look changes here. The click itself is left to the base class, and other mouse
    // buttons do not press the face.
    FPressed = true;
    Repaint();
  }
}

void TCustomGameButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button == TMouseButton::mbLeft) {
    FPressed = false;
    Repaint();
  }
}

void TCustomGameButton::MouseEnter() {
  // Set and painted before the inherited call, so a handler run from there already finds Hot true.
  FMouseInside = true;
  Repaint();
  TCustomControl::MouseEnter();
}

void TCustomGameButton::MouseLeave() {
  FMouseInside = false;
  Repaint();
  TCustomControl::MouseLeave();
}

void TCustomGameButton::Paint() {
  int offset = FPressed ? 2 : 0;
  // No picture list is passed, so DrawGameItem centres the caption over the full width even when
  // end pieces are present.
  DrawGameItem(nullptr, 0, offset, ClientWidth(), ClientHeight(), ClientRect(), Color(), FHotTextColor,
               FTextShadowColor, Canvas(), &FBack, FTile, FLeft, Caption(), Font(), FMouseInside, FPressed,
               nullptr, -1, nullptr, -1, -1);
  // Has to follow DrawGameItem, whose copy would cover it. It moves with the pressed face by the
  // same offset.
  if (Focused())
    DrawFocusMark(Canvas(), Bounds(offset, offset, ClientWidth(), ClientHeight()), kFocusInset, FocusMarkColor());
}

// -- Accessibility of the buttons

long TCustomGameButton::AccessibleRole() const { return ROLE_SYSTEM_PUSHBUTTON; }

long TCustomGameButton::AccessibleState() const {
  // SetFocus reaches any of our buttons, tab stop or not.
  return STATE_SYSTEM_FOCUSABLE | (FPressed ? STATE_SYSTEM_PRESSED : 0);
}

std::string TCustomGameButton::AccessibleDefaultAction() const { return "Press"; }

// The window is checked first, so asking for the handle does not create one. False tells the
// client that no press was queued.
bool TCustomGameButton::AccessibleDoDefaultAction() {
  // A click may open a modal window: waiting in it inside the client's call would hold the client.
  return HandleAllocated() && Enabled() && Visible() && PostMessageW(Handle(), kAccessiblePress, 0, 0);
}

// The end piece follows the tile, so when both hold a picture its height is the one the button
// keeps.
void TGameButton::AssignBitmaps(const TGameButton& source) {
  SetBitmapTile(source.BitmapTile());
  SetBitmapLeft(source.BitmapLeft());
  SetBitmapBack(source.BitmapBack());
}

void CopyButtonStyle(TGameButton& target, const TGameButton& source) {
  target.Font() = source.Font();
  target.SetHotTextColor(source.HotTextColor());
  target.SetTextShadowColor(source.TextShadowColor());
}

TPicGameButton::TPicGameButton(TWinControl* parent) : TCustomGameButton(parent) {
  // FadeStep walks the rows at four bytes per pixel, so all three pictures must have 32 bits.
  FWorkImage.SetPixelFormat(TPixelFormat::pf32bit);
  FHot.SetPixelFormat(TPixelFormat::pf32bit);
  FInactive.SetPixelFormat(TPixelFormat::pf32bit);
}

TPicGameButton::~TPicGameButton() = default;

void TPicGameButton::Loaded() {
  TCustomGameButton::Loaded();
  FWorkImage.SetPixelFormat(TPixelFormat::pf32bit);
  FHot.SetPixelFormat(TPixelFormat::pf32bit);
  FInactive.SetPixelFormat(TPixelFormat::pf32bit);
  // The work image is what Paint shows. It takes the hot picture's size and starts out with the
  // inactive picture, the look at fade step 0.
  FWorkImage.SetSize(FHot.Width(), FHot.Height());
  if (!FInactive.Empty() && !FWorkImage.Empty()) FWorkImage.Canvas().Draw(0, 0, FInactive);
}

void TPicGameButton::SetBitmapHot(const TBitmap& b) {
  // Drawing into a new 32-bit picture converts whatever format b has. The work image keeps its
  // content, so the new hot picture first shows through a later fade step.
  FHot = TBitmap(b.Width(), b.Height(), TPixelFormat::pf32bit);
  FWorkImage.SetPixelFormat(TPixelFormat::pf32bit);
  if (!b.Empty()) FHot.Canvas().Draw(0, 0, b);
  Invalidate();
}

void TPicGameButton::SetBitmapInactive(const TBitmap& b) {
  FWorkImage = TBitmap(b.Width(), b.Height(), TPixelFormat::pf32bit);
  FInactive = TBitmap(b.Width(), b.Height(), TPixelFormat::pf32bit);
  if (!b.Empty()) {
    FInactive.Canvas().Draw(0, 0, b);
    // Copied into the work image too, so the new picture appears at the next paint without waiting
    // for a fade.
    FWorkImage.Canvas().Draw(0, 0, b);
  }
  Invalidate();
}

void TPicGameButton::StartFade(int fromStep) {
  // StartFade is called from the mouse handlers and not from a tick, so the retired timer can be
  // destroyed here.
  FRetiredTimer.reset();
  FFadeTimer = std::make_unique<TTimer>();
  FFadeTimer->SetInterval(50);
  // Capturing this is sound because the button owns the timer, which is destroyed with it.
  FFadeTimer->OnTimer = [this](TObject*) { FadeStep(); };
  FFadeStep = fromStep;
}

void TPicGameButton::MouseEnter() {
  // A running fade keeps its timer and step and only turns round: entering again at step 4 goes on
  // with 5. Only a fresh fade starts from 0.
  if (!FFadeTimer) StartFade(0);
  FFadeDirection = +1;
  FFadeTarget = 10;
  TCustomGameButton::MouseEnter();
}

void TPicGameButton::MouseLeave() {
  // With no fade running, the fade out starts from the full hot look, step 10.
  if (!FFadeTimer) StartFade(10);
  FFadeDirection = -1;
  FFadeTarget = 0;
  TCustomGameButton::MouseLeave();
}

void TPicGameButton::FadeStep() {
  // The step moves before blending, so a fresh fade in shows 1 at its first tick and reaches 10
  // after ten ticks, about half a second.
  FFadeStep += FFadeDirection;
  // With a picture missing the blending is skipped, but the step still counts, so the timer stops
  // as usual.
  if (FFadeStep >= 0 && FFadeStep <= 10 && !FHot.Empty() && !FInactive.Empty() && !FWorkImage.Empty()) {
    // Only the area common to all three pictures is blended, which keeps the row and pixel reads
    // inside each of them.
    int rows = std::min({FWorkImage.Height(), FHot.Height(), FInactive.Height()});
    int cols = std::min({FWorkImage.Width(), FHot.Width(), FInactive.Width()});
    const int s = FFadeStep;
    for (int y = 0; y < rows; ++y) {
      const uint8_t* in = FInactive.ScanLine(y);
      const uint8_t* hot = FHot.ScanLine(y);
      uint8_t* out = FWorkImage.ScanLine(y);
      for (int x = 0; x < cols; ++x) {
        const uint8_t* I = in + 4 * x;
        const uint8_t* P = hot + 4 * x;
        uint8_t* O = out + 4 * x;
        // Black in both pictures is the button's see-through area: it stays as it is.
        if (P[0] == 0 && P[1] == 0 && P[2] == 0 && I[0] == 0 && I[1] == 0 && I[2] == 0) continue;
        // Only the three colour bytes are blended; the fourth byte stays as it is. The sources are
        // never written, so rounding does not build up from step to step.
        for (int k = 0; k < 3; ++k) {
          // Weights add up to 10. I 100 and P 205 at step 3 give 700 + 615 = 1315, so q is 131 and
          // r 5; 131 is odd and becomes 132. A sum of 1325 stays at 132. The largest sum, 2550,
          // gives 255 and fits a byte.
          int num = I[k] * (10 - s) + P[k] * s;
          int q = num / 10, r = num % 10;
          if (r > 5 || (r == 5 && (q & 1))) ++q;  // nearest, halves to even
          O[k] = static_cast<uint8_t>(q);
        }
      }
    }
  }
  Repaint();
  // The direction decides which side of the target counts as finished, so a step beyond the target
  // ends the fade too.
  if ((FFadeStep >= FFadeTarget && FFadeDirection > 0) || (FFadeStep <= FFadeTarget && FFadeDirection < 0)) {
    if (FFadeTimer) {
      FFadeTimer->SetEnabled(false);
      // Moving the pointer leaves FFadeTimer null, so Fading turns false and the next enter or
      // leave starts a new fade.
      FRetiredTimer = std::move(FFadeTimer);
    }
  }
}

// Composes its own face instead of using DrawGameItem: the same backdrop, tile and ends, but the
// work image takes the place of the caption.
void TPicGameButton::Paint() {
  int offset = FPressed ? 2 : 0;
  int cw = ClientWidth(), ch = ClientHeight();
  if (cw <= 0 || ch <= 0) return;
  TBitmap face(cw, ch);
  TCanvas& c = face.Canvas();
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(Color());
  c.Pen().SetColor(Color());
  c.FillRect(ClientRect());
  if (offset != 0) TileArea(c, FBack, cw, ch);
  if (!FTile.Empty())
    for (int i = 0; i <= cw / FTile.Width(); ++i) c.Draw(offset + i * FTile.Width(), offset, FTile);
  if (!FLeft.Empty()) {
    int lw = FLeft.Width(), lh = FLeft.Height();
    c.StretchDraw(Rect(offset, offset, offset + lw, offset + lh), FLeft);
    c.StretchDraw(Rect(offset + cw, offset, offset + cw - lw, offset + lh), FLeft);
  }
  // A work image larger than the face gets a negative position and is cut on both sides.
  c.Draw(offset + (cw - FWorkImage.Width()) / 2, offset + (ch - FWorkImage.Height()) / 2, FWorkImage);
  // Drawn into the face before the copy, so mark and face reach the screen together.
  if (Focused()) DrawFocusMark(c, Bounds(offset, offset, cw, ch), kFocusInset, FocusMarkColor());
  Canvas().Draw(0, 0, face);
}

// ---------------------------------------------------------------------------------------------------------
// TDragImage

TDragImage::TDragImage(TWinControl* parent) : TImage(parent) {
  // Capture keeps the moves coming when the pointer gets ahead of the window during a fast drag.
  SetControlStyle(ControlStyle() | csCaptureMouse);
}

TWinControl* TDragImage::OwnerWindow() {
  TWinControl* w = this;
  while (w->Parent()) w = w->Parent();
  // Null means that the picture has no parent, so there is no window to move.
  return w == this ? nullptr : w;
}

void TDragImage::MouseDown(TMouseButton, TShiftState, int x, int y) {
  TWinControl* owner = OwnerWindow();
  if (!owner) return;
  // Kept in screen coordinates: the picture moves with its window, so client coordinates would
  // shift under a pointer at rest.
  FStartScreen = ClientToScreen(TPoint{x, y});
  FStartLeft = owner->Left();
  FStartTop = owner->Top();
  FDragging = true;
}

void TDragImage::MouseMove(TShiftState, int x, int y) {
  if (!FDragging) return;
  TWinControl* owner = OwnerWindow();
  if (!owner) return;
  TPoint p = ClientToScreen(TPoint{x, y});
  // Each position is worked out from the start of the drag, so skipped moves add no error. Pressed
  // at 500 with the window at 100, a pointer at 520 puts the window at 120.
  owner->SetBounds(p.X - FStartScreen.X + FStartLeft, p.Y - FStartScreen.Y + FStartTop, owner->Width(),
                   owner->Height());
}

void TDragImage::MouseUp(TMouseButton, TShiftState, int, int) { FDragging = false; }

// ---------------------------------------------------------------------------------------------------------
// TGameInteger, TGameIntegers

void TGameInteger::SetValue(int v) {
  // Setting the same number again causes no notification, and so no repaint.
  if (v == FValue) return;
  FValue = v;
  if (FCollection) FCollection->Changed();
}

TGameIntegers& TGameIntegers::operator=(const TGameIntegers& o) {
  if (this == &o) return *this;
  // The copies are built aside, so the old items survive if an allocation fails. Values are
  // written directly, which leaves one notification for the whole assignment. Pointers to the
  // former items are invalid afterwards, and OnChange is not taken over.
  std::vector<std::unique_ptr<TGameInteger>> items;
  items.reserve(o.FItems.size());
  for (const auto& item : o.FItems) {
    items.push_back(std::make_unique<TGameInteger>());
    items.back()->FCollection = this;
    items.back()->FValue = item->FValue;
  }
  FItems = std::move(items);
  Changed();
  return *this;
}

void TGameIntegers::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit)
    throw std::out_of_range("Collection index out of bounds (" + std::to_string(index) + " of " +
                            std::to_string(Count()) + ")");
}

TGameInteger* TGameIntegers::Add() { return Insert(Count()); }

TGameInteger* TGameIntegers::Insert(int index) {
  // One more than the count, because the position just past the last item is a valid place to
  // insert.
  CheckIndex(index, Count() + 1);
  auto item = std::make_unique<TGameInteger>();
  item->FCollection = this;
  // Taken before the move below empties the smart pointer.
  TGameInteger* result = item.get();
  FItems.insert(FItems.begin() + index, std::move(item));
  Changed();
  return result;
}

void TGameIntegers::Delete(int index) {
  CheckIndex(index, Count());
  // Destroys the item, so pointers to it from Add, Insert or Items become invalid. The
  // notification follows, so that its handler sees the new count.
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TGameIntegers::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

TGameInteger& TGameIntegers::Items(int index) {
  CheckIndex(index, Count());
  return *FItems[static_cast<size_t>(index)];
}

const TGameInteger& TGameIntegers::Items(int index) const {
  CheckIndex(index, Count());
  return *FItems[static_cast<size_t>(index)];
}

// Never throws, which suits painting, where a list may have more rows than numbers.
int TGameIntegers::ValueOr(int index, int fallback) const {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)]->FValue : fallback;
}

// ---------------------------------------------------------------------------------------------------------
// TGameRowControl

template <class TBase>
TGameRowControl<TBase>::TGameRowControl(TWinControl* parent) : TBase(parent), FImageIndices(this) {
  Watch(FImageIndices);
}

template <class TBase>
void TGameRowControl<TBase>::Watch(TGameIntegers& numbers) {
  // Assigning a whole collection keeps this callback, since the assignment copies only values;
  // SetImageIndices therefore still repaints. The this-> is required because Invalidate comes from
  // a base that depends on the template parameter.
  numbers.OnChange = [this] { this->Invalidate(); };
}

template <class TBase>
void TGameRowControl<TBase>::SetRowPiece(TBitmap& piece, const TBitmap& b) {
  piece = b;
  if (!piece.Empty()) this->SetItemHeight(piece.Height());
  this->Invalidate();
}

template <class TBase>
void TGameRowControl<TBase>::SetHlTextColor(TColor c) {
  FHlTextColor = c;
  this->Invalidate();
}

template <class TBase>
void TGameRowControl<TBase>::DrawRow(const TRect& rect, TOwnerDrawState state, int picture, const std::string& text,
                                     const TFont& font, TColor hotTextColor, const TImageList* overlays,
                                     int overlay, const TImageList* marks, int mark1, int mark2) {
  TCanvas& canvas = this->Canvas();
  // A selected row counts as hot: it takes the second set of pieces and hotTextColor. Any other
  // row uses the font's own colour, so hotTextColor has no effect there. Rows are never pressed,
  // hence offset 0 and no backdrop.
  DrawGameItem(ImageList, picture, 0, rect.Width(), this->ItemHeight(), rect, this->Color(), hotTextColor, clNone,
               canvas, nullptr, state.Selected ? FTileHl : FTile, state.Selected ? FLeftHl : FLeft, text, font,
               state.Selected, false, overlays, overlay, marks, mark1, mark2);
  if (state.Focused) {
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    // The system draws this rectangle by inverting pixels, so it goes on once, over the freshly
    // copied row; a second call would remove it.
    DrawFocusRect(canvas.Handle(), &r);
  }
}

// -- Accessibility of the rows

namespace {

// A skinned list box (a list) or drop-down list (a combo box whose value is the chosen row's text) with
// its rows as simple children. The system's stand-in reads nothing from a list whose rows we draw.
template <class TBase>
class TGameRowsAccessible : public TAccessible {
public:
  // Fixed at compile time, so one class can answer for both kinds of control.
  static constexpr bool kListBox = std::is_base_of_v<TListBox, TBase>;

  TGameRowsAccessible(TGameRowControl<TBase>& control, HWND window) : TAccessible(window), FControl(control) {}

protected:
  // Child numbers start at 1, because 0 is the control itself. Row 0 is child 1, which is why the
  // methods below subtract or add 1.
  long ChildCount() override { return FControl.Count(); }
  long Role(long child) override {
    if (child != CHILDID_SELF) return ROLE_SYSTEM_LISTITEM;
    return kListBox ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_COMBOBOX;
  }
  std::wstring Name(long child) override {
    if (child != CHILDID_SELF) return Cp1251ToWide(FControl.AccessibleRowName(static_cast<int>(child - 1)));
    return Cp1251ToWide(FControl.AccessibleName());
  }
  bool Value(long child, std::wstring& value) override {
    if (kListBox || child != CHILDID_SELF) return false;
    const int row = FControl.ItemIndex();
    // With nothing selected the row is -1 and the name comes back empty, so the value is an empty
    // text and not a refusal.
    value = Cp1251ToWide(FControl.AccessibleRowName(row));
    return true;
  }
  long State(long child) override {
    if (child == CHILDID_SELF) {
      long state = TAccessible::State(child) | STATE_SYSTEM_FOCUSABLE;
      // Compiled for the drop-down list only, so the list box class needs no DroppedDown.
      if constexpr (!kListBox) state |= FControl.DroppedDown() ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED;
      return state;
    }
    // Of the window's own state a row takes over only whether it is unavailable; focus and
    // selection are worked out for each row.
    long state = (TAccessible::State(child) & STATE_SYSTEM_UNAVAILABLE) | STATE_SYSTEM_SELECTABLE;
    if (kListBox) state |= STATE_SYSTEM_FOCUSABLE;
    const bool selected = FControl.ItemIndex() == child - 1;
    if (selected) state |= STATE_SYSTEM_SELECTED;
    if (selected && GetFocus() == Window()) state |= STATE_SYSTEM_FOCUSED;
    RECT r, client;
    // A row without a rectangle, or scrolled wholly outside the list, is reported as not visible.
    // A partly visible row still intersects and stays visible.
    if (kListBox && (!Location(child, r) || !TAccessible::Location(CHILDID_SELF, client) ||
                     !IntersectRect(&r, &r, &client)))
      state |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    return state;
  }
  bool Location(long child, RECT& screen) override {
    if (child == CHILDID_SELF) return TAccessible::Location(child, screen);
    if constexpr (kListBox) {
      const TRect r = FControl.ItemRect(static_cast<int>(child - 1));
      if (r.Right <= r.Left || r.Bottom <= r.Top) return false;
      // Only the corner is converted; the size is the same in client and screen coordinates.
      const TPoint topLeft = FControl.ClientToScreen(TPoint{r.Left, r.Top});
      screen = RECT{topLeft.X, topLeft.Y, topLeft.X + r.Width(), topLeft.Y + r.Height()};
      return true;
    }
    return false;  // the rows show only in the dropped list
  }
  long FocusedChild() override {
    // Here -1 says that the focus is outside this window. Inside it, the selected row is reported,
    // or the control itself when no row is selected.
    if (GetFocus() != Window()) return -1;
    const int row = FControl.ItemIndex();
    return row >= 0 && row < FControl.Count() ? row + 1 : CHILDID_SELF;
  }
  std::vector<long> SelectedChildren() override {
    const int row = FControl.ItemIndex();
    if (row < 0 || row >= FControl.Count()) return {};
    return {row + 1};
  }
  bool Select(long child, long flags) override {
    // Requests that only extend, add or remove a selection are refused, as the control itself is
    // when named as the child.
    if (child == CHILDID_SELF || !(flags & (SELFLAG_TAKESELECTION | SELFLAG_TAKEFOCUS))) return false;
    if (flags & SELFLAG_TAKEFOCUS) SetFocus(Window());
    if (flags & SELFLAG_TAKESELECTION) FControl.SetItemIndex(static_cast<int>(child - 1));
    return true;
  }

private:
  TGameRowControl<TBase>& FControl;  // the control disconnects this object before it goes
};

}  // namespace

template <class TBase>
std::string TGameRowControl<TBase>::AccessibleRowName(int row) const {
  // Covers -1 as well, so callers can pass ItemIndex without checking it.
  if (row < 0 || row >= this->Count()) return {};
  return OnAccessibleRowName ? OnAccessibleRowName(row) : this->Item(row);
}

template <class TBase>
TAccessible* TGameRowControl<TBase>::CreateAccessible() {
  // Returns early, so that reading the handle does not create a window just to describe it.
  if (!this->HandleAllocated()) return nullptr;
  return new TGameRowsAccessible<TBase>(*this, this->Handle());
}

template <class TBase>
void TGameRowControl<TBase>::SelectionChanged() {
  const int row = this->ItemIndex();
  if (row >= 0) {
    this->NotifyAccessible(EVENT_OBJECT_SELECTION, row + 1);
    // A selection changed by code while the focus is elsewhere must not be announced as a move of
    // the focus.
    if (GetFocus() == this->Handle()) this->NotifyAccessible(EVENT_OBJECT_FOCUS, row + 1);
  }
  TBase::SelectionChanged();
}

// The template bodies are in this file and the header declares these two instances extern, so the
// linker finds them here. Another base class needs its own line.
template class TGameRowControl<TListBox>;
template class TGameRowControl<TComboBox>;

// ---------------------------------------------------------------------------------------------------------
// TGameListBox

TGameListBox::TGameListBox(TWinControl* parent)
    : TGameRowControl<TListBox>(parent), FAddInfo1(this), FAddInfo2(this) {
  SetStyle(TListBoxStyle::lbOwnerDrawFixed);
  SetIntegralHeight(true);
  Watch(FAddInfo1);
  Watch(FAddInfo2);
}

void TGameListBox::SetChosenFont(const TFont& f) {
  // Changing the font through the ChosenFont reference instead does not pass here and asks for no
  // repaint.
  FChosenFont = f;
  Invalidate();
}

LRESULT TGameListBox::WndProc(UINT msg, WPARAM w, LPARAM l) {
  // Returning 1 tells Windows that the background is done, which avoids a flash before the rows
  // are painted.
  if (msg == WM_ERASEBKGND && !FDrawBack) return 1;
  return TGameRowControl<TListBox>::WndProc(msg, w, l);
}

int TGameListBox::MarkOf(const TGameIntegers& marks, int index) const {
  if (!AddInfoImageList) return -1;
  int v = marks.ValueOr(index, -1);
  // A number past the end of the mark list becomes -1, and that mark is left out.
  return v < AddInfoImageList->Count() ? v : -1;
}

void TGameListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  const TFont* font = &Font();
  TColor textColour = state.Selected ? HlTextColor() : Font().Color();
  const uint32_t value = ItemData(index);
  int picture = -1, overlay = -1;
  // A row without an entry in ImageIndices gets no overlay either, whatever its item value holds.
  if (index < ImageIndices().Count()) {
    picture = ImageIndices().Items(index).Value();
    // The byte holds the number plus one, so 0 means none. A value of 0x01030000 gives overlay 2,
    // and its top byte makes the row chosen.
    overlay = static_cast<int>((value >> 16) & 0xFF) - 1;
  }
  // Comes after the selection colour and replaces it, so a chosen row keeps its own colour even
  // while selected.
  if (value & 0xFF000000u) {
    font = &FChosenFont;
    textColour = FChosenFont.Color();
  }
  DrawRow(rect, state, picture, Item(index), *font, textColour, OverlayImageList, overlay, AddInfoImageList,
          MarkOf(FAddInfo1, index), MarkOf(FAddInfo2, index));
}

void TGameListBox::MouseMove(TShiftState shift, int x, int y) {
  TGameRowControl<TListBox>::MouseMove(shift, x, y);
  const int row = ItemAtPos(TPoint{x, y});
  // The test is whether the row has an entry in ImageIndices. Leaving such rows for empty space
  // hides the popup.
  if (row < 0 || row >= ImageIndices().Count()) {
    FHint.Hide();
    return;
  }
  // Only the part of the row that shows: the pointer leaves a half-visible row at the list's edge.
  TRect r = ItemRect(row);
  r.Right = std::min(r.Right, ClientWidth());
  r.Bottom = std::min(r.Bottom, ClientHeight());
  // The popup is placed in screen coordinates, so both corners of the clipped row are converted.
  TPoint topLeft = ClientToScreen(TPoint{r.Left, r.Top});
  TPoint bottomRight = ClientToScreen(TPoint{r.Right, r.Bottom});
  FHint.ActivateHint(Rect(topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y), Item(row));
}

// ---------------------------------------------------------------------------------------------------------
// TGameComboBox

TGameComboBox::TGameComboBox(TWinControl* parent) : TGameRowControl<TComboBox>(parent) {
  SetStyle(TComboBoxStyle::csOwnerDrawFixed);
}

LRESULT TGameComboBox::WndProc(UINT msg, WPARAM w, LPARAM l) {
  // The background is never erased here, without the choice that the list box offers.
  if (msg == WM_ERASEBKGND) return 1;
  return TGameRowControl<TComboBox>::WndProc(msg, w, l);
}

void TGameComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  // The highlight colour is passed for every row, but DrawRow applies it to the selected one only.
  // Rows without a number get -1 and so no picture.
  DrawRow(rect, state, ImageIndices().ValueOr(index, -1), Item(index), Font(), HlTextColor(), nullptr, -1, nullptr,
          -1, -1);
}
