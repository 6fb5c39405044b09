/*
 * Sizes and paints owner-drawn pop-up menu items so that stacked together they look like one
 * skinned panel. Measuring and drawing share the same font setup, frame sizes and first/last
 * tests, so the height reserved for an edge picture matches the space the painter later takes for
 * it. Both depend on which siblings are visible at the time of the call, so an item measured
 * before visibility changes can have the wrong height when drawn.
 */
#include "controls/GameMenu.h"

#include <algorithm>

#include "platform/ImageList.h"

namespace {

constexpr int kMinItemHeight = 20;
// Covers kCaptionInset (20) plus 2 pixels to the right of the caption; changing one inset means
// revisiting this sum.
constexpr int kExtraWidth = 22;     // room for the picture before the caption
constexpr int kPictureInset = 2;
constexpr int kCaptionInset = 20;
constexpr int kPictureSize = 16;
constexpr uint8_t kRussianCharset = 204;

struct TFrameSizes {
  int Left, Top, Right, Bottom;
};

TFrameSizes FrameOf(const TGamePanel2& p) {
  return {p.BitmapLeft().Width(), p.BitmapTop().Height(), p.BitmapRight().Width(), p.BitmapBottom().Height()};
}

// Must run before any text is measured; resetting the style also drops an underline left on the
// canvas.
void SetMenuFont(TFont& font) {
  font.SetName("MS Sans Serif");
  font.SetCharset(kRussianCharset);
  font.SetStyle(0);
}

void DrawIfAny(TCanvas& c, int x, int y, const TBitmap& piece) {
  if (!piece.Empty()) c.Draw(x, y, piece);
}

}  // namespace

// An item without a parent counts as first and last at once, so it gets both edges.
bool IsFirstMenuItem(const TMenuItem& Item) {
  const TMenuItem* parent = Item.Parent();
  if (!parent) return true;
  for (int i = 0, me = Item.MenuIndex(); i < me; ++i)
    if (parent->Items(i)->Visible()) return false;
  return true;
}

bool IsLastMenuItem(const TMenuItem& Item) {
  const TMenuItem* parent = Item.Parent();
  if (!parent) return true;
  for (int i = Item.MenuIndex() + 1; i < parent->Count(); ++i)
    if (parent->Items(i)->Visible()) return false;
  return true;
}

void MeasureMenuItem(const TMenuItem& Item, TCanvas& ACanvas, int& Width, int& Height, const TGamePanel2& Panel) {
  SetMenuFont(ACanvas.Font());
  const TSize text = ACanvas.TextExtent(Item.Caption());
  const TFrameSizes f = FrameOf(Panel);
  Width = f.Left + text.cx + f.Right + kExtraWidth;
  // An eighth of the text height is added as spacing: 24 gives 27, while 13 gives 14 and is raised
  // to 20.
  Height = std::max(text.cy + text.cy / 8, kMinItemHeight);
  if (IsFirstMenuItem(Item)) Height += f.Top;
  if (IsLastMenuItem(Item)) Height += f.Bottom;
}

void DrawMenuItem(const TMenuItem& Item, TCanvas& ACanvas, const TRect& ARect, const TGamePanel2& Panel,
                  bool Selected) {
  const int w = ARect.Width(), h = ARect.Height();
  if (w <= 0 || h <= 0) return;
  const bool first = IsFirstMenuItem(Item), last = IsLastMenuItem(Item);
  const TColor ink = Item.Enabled() ? clAqua : clTeal;
  const TColor back = Selected ? ink : clBlack;
  const TColor textColor = Selected ? clBlack : ink;

  // The item is composed off screen in its own coordinates, starting at 0,0, and copied in one go
  // at the end, which avoids flicker.
  TBitmap buffer(w, h);
  TCanvas& c = buffer.Canvas();
  SetMenuFont(c.Font());

  TileColumn(c, Panel.BitmapLeft(), 0, h);
  TileColumn(c, Panel.BitmapRight(), w - Panel.BitmapRight().Width(), h);
  // Edges go over the side columns and corners over both, so this order decides what shows where
  // they overlap.
  if (first) {
    TileRow(c, Panel.BitmapTop(), 0, w);
    DrawIfAny(c, 0, 0, Panel.BitmapLeftTop());
    DrawIfAny(c, w - Panel.BitmapRightTop().Width(), 0, Panel.BitmapRightTop());
  }
  if (last) {
    const int y = h - Panel.BitmapBottom().Height();
    TileRow(c, Panel.BitmapBottom(), y, w);
    DrawIfAny(c, 0, h - Panel.BitmapLeftBottom().Height(), Panel.BitmapLeftBottom());
    DrawIfAny(c, w - Panel.BitmapRightBottom().Width(), h - Panel.BitmapRightBottom().Height(),
              Panel.BitmapRightBottom());
  }

  const TFrameSizes f = FrameOf(Panel);
  // The edge heights are left out, so content centres in the body: with h 26 and a top edge of 6,
  // middle is 16, not 13.
  const TRect inner = Rect(f.Left, first ? f.Top : 0, w - f.Right, last ? h - f.Bottom : h);
  c.Brush().SetColor(back);
  c.FillRect(inner);
  const int middle = (inner.Top + inner.Bottom) / 2;

  if (Item.IsLine()) {
    c.Pen().SetColor(clTeal);
    c.MoveTo(inner.Left, middle);
    c.LineTo(inner.Right, middle);
  } else {
    const TPopupMenu* menu = Item.GetParentMenu();
    const TImageList* images = menu ? menu->Images() : nullptr;
    if (images && Item.ImageIndex() >= 0 && Item.ImageIndex() < images->Count())
      images->Draw(c, inner.Left + kPictureInset, middle - kPictureSize / 2, Item.ImageIndex());
    // The skin has no tick mark: a ticked command shows its caption underlined.
    if (Item.Checked()) c.Font().SetStyle(fsUnderline);
    c.Font().SetColor(textColor);
    // Keeps the text output from painting its own background box over the fill.
    c.Brush().SetStyle(TBrushStyle::bsClear);
    const int th = c.TextHeight(Item.Caption());
    c.TextOut(inner.Left + kCaptionInset, middle - th / 2, Item.Caption());
    c.Brush().SetStyle(TBrushStyle::bsSolid);
  }
  ACanvas.Draw(ARect.Left, ARect.Top, buffer);
}
