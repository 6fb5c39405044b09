// The log view's scrolling base: its own scroll bars, keyboard scrolling, and the background painting the
// view's paint procedure starts from.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

enum class TBackgroundStyle { bsNoBitmap, bsStretched, bsTiled, bsTiledAndScrolled, bsCentered };

// True when the picture stays put while the text scrolls (so scrolling must repaint, not shift pixels).
bool IsFixedBackground(const TBitmap& bmp, TBackgroundStyle style);

// Paints the background of clip rectangle `clip` (client coordinates) into `target`, whose origin is the
// clip rectangle's top-left corner. clientW/clientH: client size; hPos pixels; vPosPixels: the view's TopPixel.
void PaintBackground(TCanvas& target, const TRect& clip, int clientW, int clientH, const TBitmap& bmp,
                     TBackgroundStyle style, TColor effectiveColour, int hPos, int vPosPixels);

class TVLScroller : public TCustomControl {
public:
  explicit TVLScroller(TWinControl* parent = nullptr);

  // Leftmost visible document pixel.
  int HPos() const { return FHPos; }
  void SetHScrollPos(int pos);
  // Top visible step.
  int VPos() const { return FVPos; }
  void SetVScrollPos(int pos);
  // Goes to the position whose top pixel is the last one at or above y: the step holding y, or the last
  // position when y lies in the document's last client height.
  void ScrollToPixel(int y);
  // The document pixel at the top of the client area: VPos * ScrollStep, but never more than the
  // document's height less the client height. So the last position ends the document at the client's
  // bottom also when the step does not divide the heights, or is taller than the client area.
  int TopPixel() const { return FTop; }

  int ScrollStep() const { return FScrollStep; }
  // Layout grows the step for very tall documents; it must be positive.
  void SetScrollStep(int step);
  int DocumentWidth() const { return FDocWidth; }
  int Range() const { return FRange; }

  // Sets both bars from the document's size (pixels wide, steps tall) and pulls the positions back into
  // the new ranges. The horizontal bar is left alone unless updateHorizontal. The document is taken to
  // fill its last step.
  void UpdateScrollBars(int docWidth, int range, bool updateHorizontal);
  // The same for a document docHeight pixels tall: the range is docHeight div ScrollStep + 1, and the last
  // position shows the document's last pixel row at the bottom of the client area.
  void UpdateScrollBarsForHeight(int docWidth, int docHeight, bool updateHorizontal);

  bool FixedBackground() const { return FFixedBackground; }
  void SetFixedBackground(bool v) { FFixedBackground = v; }

  // bsNone or bsSingle; with Ctl3D a single border is a sunken client edge.
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool v);

  bool Tracking() const { return FTracking; }
  void SetTracking(bool v) { FTracking = v; }
  bool VScrollVisible() const { return FVScrollVisible; }
  void SetVScrollVisible(bool v);

  TNotifyEvent OnVScrolled;

  // The whole view is rendered again at the next paint.
  void Invalidate() override;
  // The client area rendered since the last call, in client coordinates (empty when nothing was): moved
  // or copied pixels do not count. For tests of what a change costs.
  TRect TakeRenderedArea();

protected:
  // What the window shows is kept as one picture of the client area. A scroll moves its pixels, and only
  // what changed or came into view is rendered, through RenderArea: the document's pixels of clip (client
  // coordinates) into target, whose origin is clip's top-left corner and whose drawing is clipped to it.
  virtual void RenderArea(TCanvas& target, const TRect& clip) = 0;
  // Paints the paint's clip rectangle from the picture, rendering first what changed.
  void PaintFromPicture(TCanvas& canvas);
  // The document's pixels in a client rectangle changed: rendered again at the next paint, which is
  // asked for.
  void InvalidateArea(const TRect& r);
  // The same without asking for a paint: PresentNow shows it.
  void MarkChanged(const TRect& r);
  // All of the document's pixels changed (a new layout, another look), without asking for a paint.
  void MarkAllChanged() {
    FPictureValid = false;
    FChanged.clear();
  }
  // Brings the window up to date at once from the picture, without a paint message: the pixels a scroll
  // moved and what changed. Nothing happens when nothing changed.
  void PresentNow();

  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void Resize() override;

  virtual void VScrolled();
  virtual void HScrolled() {}

  // Client height div ScrollStep: the steps of one page.
  int VPage() const;
  // The first position whose top would lie at or below the document's height less the client height.
  int LastVPos() const;
  // While set, a position change is not shown at once: the caller adds what else changed and shows the
  // whole lot once (PresentNow).
  void SetDeferScrollPaint(bool v) { FDeferScrollPaint = v; }

private:
  void SetBars(int docWidth, int range, long long docHeight, bool updateHorizontal);
  // The top pixel that the vertical position gives with the current document and client height.
  int TopFor(int vPos) const;
  // Moves what is shown to the top pixel of the current position; false when it stays.
  bool PlaceTop();
  void ScrollRequest(int bar, int request, WPARAM w);
  int ThumbPosition(int bar, WPARAM w) const;
  // Stores a position in a bar and returns the one the bar accepted.
  int PlaceInBar(int bar, int pos);
  // The view moved: the picture follows at once, or after the caller's other changes while deferred.
  void Shifted();
  // The picture follows the client size and the scroll position; false when it shows the same.
  bool Reconcile();
  // Renders what changed into the picture; the client area it covered.
  TRect RenderChanged();
  // Copies a client rectangle from the picture to a context of the client area.
  void CopyFromPicture(HDC target, const TRect& r) const;
  void ApplyBorder();
  // The bars were set without redrawing; redraw them now, or soon when they were redrawn a moment ago.
  void BarsChanged();
  void PaintBars();

  int FHPos = 0;
  int FVPos = 0;
  int FScrollStep = 10;
  int FDocWidth = 0;
  int FRange = 0;
  long long FDocHeight = 0;  // pixels
  int FTop = 0;              // the top pixel of what the window shows
  bool FFixedBackground = false;
  TBorderStyle FBorderStyle = TBorderStyle::bsNone;
  bool FCtl3D = true;
  bool FTracking = false;
  bool FVScrollVisible = true;
  bool FDeferScrollPaint = false;
  // What each bar was last told (SB_HORZ, SB_VERT), so unchanged bars are not set and redrawn again.
  struct TBarState {
    int Total = -1, Page = -1, Pos = -1;
    bool Shown = false;
  } FBars[2];
  int FWheelDelta = 0;  // wheel movement not yet a whole notch
  // The client picture, what of it is out of date (in document pixels, so a scroll moves nothing here),
  // and the position it shows.
  struct TDocRect {
    long long Left, Top, Right, Bottom;
  };
  std::unique_ptr<TBitmap> FPicture;
  bool FPictureValid = false;
  long long FPictureTop = 0;
  int FPictureLeft = 0;
  std::vector<TDocRect> FChanged;
  TRect FRendered{};
  bool FBarsDirty = false;
  bool FBarTimer = false;
  DWORD FLastBarPaint = 0;
};
