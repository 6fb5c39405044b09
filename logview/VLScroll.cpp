#include "logview/VLScroll.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------------------
// Background

namespace {

// Tiles narrower or lower than this are first repeated into a larger tile, so a 1 x 1 picture does not
// cost one blit per pixel of the view.
constexpr int kMinTile = 32;

int ClampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void FillColour(TCanvas& target, int w, int h, TColor colour) {
  TGdiHandle<HBRUSH> brush(CreateSolidBrush(ColorToRGB(colour)));
  if (!brush) throw EInvalidGraphic("Out of system resources: cannot create a brush");
  RECT r{0, 0, w, h};
  FillRect(target.Handle(), &r, brush.Get());
}

// The picture repeated mx x my times, for small tiles.
TBitmap EnlargedTile(const TBitmap& bmp) {
  const int bw = bmp.Width(), bh = bmp.Height();
  const int tw = bw * ((kMinTile + bw - 1) / bw), th = bh * ((kMinTile + bh - 1) / bh);
  TBitmap big(tw, th, TPixelFormat::pf32bit);
  HDC dc = big.Canvas().Handle();
  big.Canvas().Draw(0, 0, bmp);
  // Doubling copies keep the period, since every copied width and height is a whole number of tiles.
  for (int w = bw; w < tw; w *= 2) BitBlt(dc, w, 0, std::min(w, tw - w), bh, dc, 0, 0, SRCCOPY);
  for (int h = bh; h < th; h *= 2) BitBlt(dc, 0, h, tw, std::min(h, th - h), dc, 0, 0, SRCCOPY);
  return big;
}

// Tiles laid on a grid whose point (gx, gy) lands on the target's origin: the tile columns from gx div BW
// to (gx + w) div BW and rows from gy div BH to (gy + h) div BH, and nothing beyond them.
void DrawTiles(TCanvas& target, const TBitmap& bmp, long long gx, long long gy, int w, int h) {
  const long long bw = bmp.Width(), bh = bmp.Height();
  const long long c0 = gx / bw, c1 = (gx + w) / bw, r0 = gy / bh, r1 = (gy + h) / bh;
  const long long left = c0 * bw - gx, top = r0 * bh - gy;
  const long long right = (c1 + 1) * bw - gx, bottom = (r1 + 1) * bh - gy;

  TBitmap enlarged;
  const TBitmap* tile = &bmp;
  if (bw < kMinTile || bh < kMinTile) {
    enlarged = EnlargedTile(bmp);
    tile = &enlarged;
  }
  const long long tw = tile->Width(), th = tile->Height();

  HDC dc = target.Handle();
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom));
  for (long long y = top; y < bottom; y += th)
    for (long long x = left; x < right; x += tw) target.Draw(static_cast<int>(x), static_cast<int>(y), *tile);
  RestoreDC(dc, saved);
}

}  // namespace

bool IsFixedBackground(const TBitmap& bmp, TBackgroundStyle style) {
  if (bmp.Empty()) return false;
  return style == TBackgroundStyle::bsStretched || style == TBackgroundStyle::bsTiled ||
         style == TBackgroundStyle::bsCentered;
}

void PaintBackground(TCanvas& target, const TRect& clip, int clientW, int clientH, const TBitmap& bmp,
                     TBackgroundStyle style, TColor effectiveColour, int hPos, int vPosPixels) {
  if (!target.Handle()) throw EInvalidGraphic("Canvas does not allow drawing");
  const int w = clip.Width(), h = clip.Height();
  if (w <= 0 || h <= 0) return;
  if (bmp.Empty()) style = TBackgroundStyle::bsNoBitmap;
  switch (style) {
    case TBackgroundStyle::bsStretched:
      if (clientW > 0 && clientH > 0)
        target.StretchDraw(Rect(-clip.Left, -clip.Top, clientW - clip.Left, clientH - clip.Top), bmp);
      break;
    case TBackgroundStyle::bsTiled:
      DrawTiles(target, bmp, clip.Left, clip.Top, w, h);
      break;
    case TBackgroundStyle::bsTiledAndScrolled:
      DrawTiles(target, bmp, static_cast<long long>(hPos) + clip.Left, static_cast<long long>(vPosPixels) + clip.Top,
                w, h);
      break;
    case TBackgroundStyle::bsCentered:
      FillColour(target, w, h, effectiveColour);
      // Integer division truncates towards zero, also for a picture larger than the window.
      target.Draw((clientW - bmp.Width()) / 2 - clip.Left, (clientH - bmp.Height()) / 2 - clip.Top, bmp);
      break;
    case TBackgroundStyle::bsNoBitmap:
      FillColour(target, w, h, effectiveColour);
      break;
  }
}

// ---------------------------------------------------------------------------------------------------------
// TVLScroller

TVLScroller::TVLScroller(TWinControl* parent) : TCustomControl(parent) {
  // The paint procedure covers every pixel: erasing first would only flicker.
  SetControlStyle(csOpaque);
}

void TVLScroller::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style |= WS_VSCROLL | WS_HSCROLL | WS_CLIPCHILDREN | WS_TABSTOP;
  if (FBorderStyle == TBorderStyle::bsSingle) {
    if (FCtl3D) params.ExStyle |= WS_EX_CLIENTEDGE;
    else params.Style |= WS_BORDER;
  }
}

void TVLScroller::CreateWndDone() {
  TCustomControl::CreateWndDone();
  FScrollStep = 10;
  // A new window's bars know nothing: give them the ranges and positions kept meanwhile.
  FBars[0] = FBars[1] = TBarState{};
  const int h = FHPos, v = FVPos;
  SetBars(FDocWidth, FRange, FDocHeight, true);
  FHPos = PlaceInBar(SB_HORZ, h);
  FVPos = PlaceInBar(SB_VERT, v);
  FTop = TopFor(FVPos);  // nothing is shown yet
}

// A chat log changes its range with every line. Redrawing a window's own scroll bars costs more than
// painting the new line (several milliseconds under some systems), so the bars are set without redrawing
// and redrawn at most this often; the last change is always shown.
constexpr DWORD kBarInterval = 50;  // ms
constexpr UINT_PTR kBarTimer = 1;

void TVLScroller::BarsChanged() {
  if (!HandleAllocated()) return;
  FBarsDirty = true;
  const DWORD since = GetTickCount() - FLastBarPaint;
  if (since >= kBarInterval) {
    PaintBars();
  } else if (!FBarTimer) {
    SetTimer(FHandle, kBarTimer, kBarInterval - since, nullptr);
    FBarTimer = true;
  }
}

void TVLScroller::PaintBars() {
  if (FBarTimer) {
    KillTimer(FHandle, kBarTimer);
    FBarTimer = false;
  }
  if (!FBarsDirty) return;
  FBarsDirty = false;
  FLastBarPaint = GetTickCount();
  // The frame alone: the client area is not touched.
  SendMessageW(FHandle, WM_NCPAINT, 1, 0);
}

int TVLScroller::VPage() const { return std::max(ClientHeight(), 0) / FScrollStep; }

int TVLScroller::LastVPos() const {
  const long long lowest = std::max<long long>(FDocHeight - std::max(ClientHeight(), 0), 0);
  return ClampToInt((lowest + FScrollStep - 1) / FScrollStep);
}

void TVLScroller::SetScrollStep(int step) {
  if (step <= 0) throw std::invalid_argument("ScrollStep must be a positive number of pixels");
  FScrollStep = step;
}

int TVLScroller::TopFor(int vPos) const {
  const long long lowest = std::max<long long>(FDocHeight - std::max(ClientHeight(), 0), 0);
  return ClampToInt(std::clamp<long long>(static_cast<long long>(vPos) * FScrollStep, 0, lowest));
}

bool TVLScroller::PlaceTop() {
  const int old = FTop;
  FTop = TopFor(FVPos);
  if (FTop == old) return false;
  if (HandleAllocated()) Shifted();
  return true;
}

void TVLScroller::Resize() {
  // A taller client area at the end shows more of what lies above; a lower one keeps the top.
  PlaceTop();
  TCustomControl::Resize();
}

void TVLScroller::UpdateScrollBars(int docWidth, int range, bool updateHorizontal) {
  SetBars(docWidth, range, static_cast<long long>(range) * FScrollStep, updateHorizontal);
}

void TVLScroller::UpdateScrollBarsForHeight(int docWidth, int docHeight, bool updateHorizontal) {
  if (docHeight < 0) throw std::invalid_argument("The document's height must not be negative");
  SetBars(docWidth, docHeight / FScrollStep + 1, docHeight, updateHorizontal);
}

void TVLScroller::SetBars(int docWidth, int range, long long docHeight, bool updateHorizontal) {
  if (docWidth < 0 || range < 0) throw std::invalid_argument("Scroll ranges must not be negative");
  const int oldH = FHPos, oldV = FVPos;
  if (updateHorizontal) FDocWidth = docWidth;
  FRange = range;
  FDocHeight = docHeight;
  if (!HandleAllocated()) {
    FHPos = std::clamp(FHPos, 0, std::max(FDocWidth - ClientWidth(), 0));
    FVPos = std::clamp(FVPos, 0, LastVPos());
    FTop = TopFor(FVPos);
    return;
  }
  auto setBar = [this](int bar, int total, int page, bool allowed) {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    TBarState& state = FBars[bar == SB_VERT ? 1 : 0];
    // Redrawing a bar is costly (the chat sets the range after every line): only what changed is set.
    if (state.Total != total || state.Page != page) {
      si.fMask = SIF_RANGE | SIF_PAGE;
      si.nMin = 0;
      si.nMax = std::max(total - 1, 0);
      si.nPage = static_cast<UINT>(std::max(page, 0));
      SetScrollInfo(FHandle, bar, &si, FALSE);
      BarsChanged();
      state.Total = total;
      state.Page = page;
    }
    // The platform hides a bar whose range fits its page, but not always when only the page changed,
    // and a bar hidden on request comes back with the next range: say it outright.
    const bool shown = allowed && total > std::max(page, 1);
    if (shown != state.Shown || !shown) {
      ShowScrollBar(FHandle, bar, shown);
      state.Shown = shown;
    }
    si.fMask = SIF_POS;
    GetScrollInfo(FHandle, bar, &si);
    return si.nPos;
  };
  // Showing or hiding one bar changes the other's page; the sizes settle within a few passes.
  for (int pass = 0; pass < 3; ++pass) {
    const int cw = ClientWidth(), ch = ClientHeight();
    if (updateHorizontal) FHPos = setBar(SB_HORZ, FDocWidth, cw, true);
    // The bar stops at the last position: its range less one page, but where the steps do not divide the
    // heights a step earlier, so that no two positions show the same view.
    const int last = LastVPos(), page = VPage();
    FVPos = setBar(SB_VERT, last > 0 ? last + std::max(page, 1) : std::min(FRange, std::max(page, 1)), page,
                   FVScrollVisible);
    if (ClientWidth() == cw && ClientHeight() == ch) break;
  }
  if (FHPos != oldH || FVPos != oldV) {
    FTop = TopFor(FVPos);
    Invalidate();
  } else {
    // Same position, but the end of a grown or shrunk document moves the last position's top.
    PlaceTop();
  }
}

void TVLScroller::SetVScrollVisible(bool v) {
  if (v == FVScrollVisible) return;
  FVScrollVisible = v;
  // The bar takes or gives back client width, so the horizontal page changes with it.
  if (HandleAllocated()) SetBars(FDocWidth, FRange, FDocHeight, true);
}

int TVLScroller::PlaceInBar(int bar, int pos) {
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(FHandle, bar, &si, FALSE);
  si.fMask = SIF_POS;
  GetScrollInfo(FHandle, bar, &si);
  if (si.nPos != FBars[bar == SB_VERT ? 1 : 0].Pos) {
    FBars[bar == SB_VERT ? 1 : 0].Pos = si.nPos;
    BarsChanged();
  }
  return si.nPos;
}

void TVLScroller::SetVScrollPos(int pos) {
  const int old = FVPos;
  FVPos = HandleAllocated() ? PlaceInBar(SB_VERT, pos) : std::clamp(pos, 0, LastVPos());
  // The text moves when the top does, also at the same position once the document's end has moved.
  if (PlaceTop() || FVPos != old) VScrolled();
}

void TVLScroller::SetHScrollPos(int pos) {
  const int old = FHPos;
  FHPos = HandleAllocated() ? PlaceInBar(SB_HORZ, pos) : std::clamp(pos, 0, std::max(FDocWidth - ClientWidth(), 0));
  if (FHPos == old) return;
  if (HandleAllocated()) Shifted();
  HScrolled();
}

void TVLScroller::ScrollToPixel(int y) {
  // Below the last position's top no step starts at a pixel nearer y.
  const long long lowest = FDocHeight - std::max(ClientHeight(), 0);
  SetVScrollPos(lowest > 0 && y >= lowest ? FRange : y / FScrollStep);
}

void TVLScroller::VScrolled() {
  if (OnVScrolled) OnVScrolled(this);
}

void TVLScroller::Shifted() {
  // The picture moves its pixels when it is brought up to date.
  if (!FDeferScrollPaint) PresentNow();
}

// ---------------------------------------------------------------------------------------------------------
// The client picture

void TVLScroller::Invalidate() {
  MarkAllChanged();
  TCustomControl::Invalidate();
}

void TVLScroller::MarkChanged(const TRect& r) {
  if (!FPictureValid || r.Right <= r.Left || r.Bottom <= r.Top) return;  // all is rendered anyway
  const TDocRect d{static_cast<long long>(r.Left) + FHPos, static_cast<long long>(r.Top) + FTop,
                   static_cast<long long>(r.Right) + FHPos, static_cast<long long>(r.Bottom) + FTop};
  for (const TDocRect& c : FChanged)
    if (c.Left <= d.Left && c.Top <= d.Top && c.Right >= d.Right && c.Bottom >= d.Bottom) return;
  // Hover changes and appended rows come a few at a time; past a handful, one rectangle holds them all.
  constexpr size_t kMaxChanged = 16;
  if (FChanged.size() >= kMaxChanged) {
    TDocRect all = d;
    for (const TDocRect& c : FChanged) {
      all.Left = std::min(all.Left, c.Left);
      all.Top = std::min(all.Top, c.Top);
      all.Right = std::max(all.Right, c.Right);
      all.Bottom = std::max(all.Bottom, c.Bottom);
    }
    FChanged.assign(1, all);
    return;
  }
  FChanged.push_back(d);
}

void TVLScroller::InvalidateArea(const TRect& r) {
  MarkChanged(r);
  if (!HandleAllocated()) return;
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  InvalidateRect(FHandle, &rc, FALSE);
}

bool TVLScroller::Reconcile() {
  const int cw = std::max(ClientWidth(), 0), ch = std::max(ClientHeight(), 0);
  if (!FPicture) FPicture = std::make_unique<TBitmap>();
  if (FPicture->Width() != cw || FPicture->Height() != ch) {
    FPicture->SetSize(cw, ch);
    FPictureValid = false;
  }
  const long long dy = FPictureTop - FTop, dx = static_cast<long long>(FPictureLeft) - FHPos;
  FPictureTop = FTop;
  FPictureLeft = FHPos;
  if (!FPictureValid || (dx == 0 && dy == 0)) return !FPictureValid;
  if (FFixedBackground || std::llabs(dx) >= cw || std::llabs(dy) >= ch) {
    // A picture that stays put behind the text, or a jump of a whole window: nothing can be reused.
    FPictureValid = false;
    FChanged.clear();
    return true;
  }
  // The pixels still showing move with the document (GDI copies overlapping areas of one context
  // correctly); what comes into view is rendered.
  HDC dc = FPicture->Canvas().Handle();
  BitBlt(dc, static_cast<int>(dx), static_cast<int>(dy), cw, ch, dc, 0, 0, SRCCOPY);
  if (dy > 0) MarkChanged(Rect(0, 0, cw, static_cast<int>(dy)));
  if (dy < 0) MarkChanged(Rect(0, ch + static_cast<int>(dy), cw, ch));
  if (dx > 0) MarkChanged(Rect(0, 0, static_cast<int>(dx), ch));
  if (dx < 0) MarkChanged(Rect(cw + static_cast<int>(dx), 0, cw, ch));
  return true;
}

TRect TVLScroller::RenderChanged() {
  const int cw = FPicture->Width(), ch = FPicture->Height();
  TCanvas& canvas = FPicture->Canvas();
  HDC dc = canvas.Handle();
  TRect covered{};
  // Rendered in place: the area's top-left is the canvas's origin and nothing outside it is touched.
  struct TInPlace {
    HDC DC;
    POINT Origin{};
    TInPlace(HDC dc, const TRect& r, HRGN clip) : DC(dc) {
      SetViewportOrgEx(DC, r.Left, r.Top, &Origin);
      SelectClipRgn(DC, clip);
    }
    ~TInPlace() {
      SelectClipRgn(DC, nullptr);
      SetViewportOrgEx(DC, Origin.x, Origin.y, nullptr);
    }
  };
  auto render = [&](const TRect& r) {
    if (r.Right <= r.Left || r.Bottom <= r.Top) return;
    TGdiHandle<HRGN> clip(CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom));
    if (!clip) throw EInvalidGraphic("Out of system resources: cannot create a region");
    TInPlace inPlace(dc, r, clip.Get());
    RenderArea(canvas, r);
    covered = UnionOf(covered, r);
  };
  if (!FPictureValid) {
    FPictureValid = true;
    FChanged.clear();
    render(Rect(0, 0, cw, ch));
  } else {
    const std::vector<TDocRect> changed = std::move(FChanged);
    FChanged.clear();
    for (const TDocRect& d : changed) {
      const long long l = std::max<long long>(d.Left - FHPos, 0), t = std::max<long long>(d.Top - FTop, 0);
      const long long r = std::min<long long>(d.Right - FHPos, cw), b = std::min<long long>(d.Bottom - FTop, ch);
      if (l < r && t < b) render(Rect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)));
    }
  }
  FRendered = UnionOf(FRendered, covered);
  return covered;
}

void TVLScroller::CopyFromPicture(HDC target, const TRect& r) const {
  BitBlt(target, r.Left, r.Top, r.Width(), r.Height(), FPicture->Canvas().Handle(), r.Left, r.Top, SRCCOPY);
}

void TVLScroller::PaintFromPicture(TCanvas& canvas) {
  RECT box;
  if (GetClipBox(canvas.Handle(), &box) == NULLREGION || box.right <= box.left || box.bottom <= box.top) return;
  Reconcile();
  RenderChanged();
  const TRect client = Rect(0, 0, FPicture->Width(), FPicture->Height());
  const TRect r = Rect(std::max<int>(box.left, 0), std::max<int>(box.top, 0), std::min<int>(box.right, client.Right),
                       std::min<int>(box.bottom, client.Bottom));
  if (r.Right > r.Left && r.Bottom > r.Top) CopyFromPicture(canvas.Handle(), r);
}

void TVLScroller::PresentNow() {
  // Hidden or minimised, it is painted in full when it shows; the picture catches up then.
  if (!HandleAllocated() || !IsWindowVisible(FHandle) || IsIconic(GetAncestor(FHandle, GA_ROOT))) return;
  const bool moved = Reconcile();
  const TRect rendered = RenderChanged();
  TRect area = moved ? Rect(0, 0, FPicture->Width(), FPicture->Height()) : rendered;
  if (area.Right <= area.Left || area.Bottom <= area.Top) return;
  TWindowDC dc(FHandle);
  if (!dc.Get()) throw EInvalidGraphic("Cannot draw the log: no device context for its window");
  CopyFromPicture(dc.Get(), area);
}

TRect TVLScroller::TakeRenderedArea() {
  const TRect r = FRendered;
  FRendered = TRect{};
  return r;
}

int TVLScroller::ThumbPosition(int bar, WPARAM w) const {
  // The message carries only the low 16 bits of the thumb; the bar knows all 32 while it is dragged. A
  // position sent by a program (not a drag) is taken as the value with those low bits nearest the bar's.
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_TRACKPOS | SIF_RANGE;
  GetScrollInfo(FHandle, bar, &si);
  const long long track = si.nTrackPos;
  long long pos = (track & ~0xFFFFLL) | HIWORD(w);
  if (pos - track > 0x8000) pos -= 0x10000;
  else if (track - pos > 0x8000) pos += 0x10000;
  return ClampToInt(std::clamp<long long>(pos, si.nMin, std::max(si.nMin, si.nMax)));
}

void TVLScroller::ScrollRequest(int bar, int request, WPARAM w) {
  const bool vertical = bar == SB_VERT;
  const long long pos = vertical ? FVPos : FHPos;
  const long long line = vertical ? 1 : FScrollStep;
  const long long page = vertical ? VPage() : 10LL * FScrollStep;
  long long target;
  switch (request) {
    case SB_LINEUP: target = pos - line; break;
    case SB_LINEDOWN: target = pos + line; break;
    case SB_PAGEUP: target = pos - page; break;
    case SB_PAGEDOWN: target = pos + page; break;
    case SB_THUMBTRACK:
      if (!FTracking) return;
      target = ThumbPosition(bar, w);
      break;
    case SB_THUMBPOSITION: target = ThumbPosition(bar, w); break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = vertical ? FRange : FDocWidth; break;  // the bar stops it a page earlier
    default: return;  // SB_ENDSCROLL
  }
  if (vertical) SetVScrollPos(ClampToInt(target));
  else SetHScrollPos(ClampToInt(target));
}

void TVLScroller::KeyDown(uint16_t& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  switch (key) {
    case VK_PRIOR: ScrollRequest(SB_VERT, SB_PAGEUP, 0); break;
    case VK_NEXT: ScrollRequest(SB_VERT, SB_PAGEDOWN, 0); break;
    case VK_HOME: ScrollRequest(SB_VERT, SB_TOP, 0); break;
    case VK_END: ScrollRequest(SB_VERT, SB_BOTTOM, 0); break;
    case VK_UP: ScrollRequest(SB_VERT, SB_LINEUP, 0); break;
    case VK_DOWN: ScrollRequest(SB_VERT, SB_LINEDOWN, 0); break;
    case VK_LEFT: ScrollRequest(SB_HORZ, SB_LINEUP, 0); break;
    case VK_RIGHT: ScrollRequest(SB_HORZ, SB_LINEDOWN, 0); break;
  }
}

LRESULT TVLScroller::WndProc(UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_TIMER:
      if (w == kBarTimer) {
        PaintBars();
        return 0;
      }
      break;
    case WM_MOUSEWHEEL: {
      // Not part of the bars' own requests, but every user expects it: the system's lines per notch, in
      // steps; fine-grained wheels send parts of a notch, which add up.
      UINT perNotch = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
      FWheelDelta += GET_WHEEL_DELTA_WPARAM(w);
      const int notches = FWheelDelta / WHEEL_DELTA;
      FWheelDelta -= notches * WHEEL_DELTA;
      if (notches == 0) return 0;
      if (perNotch == WHEEL_PAGESCROLL)
        SetVScrollPos(VPos() - notches * std::max(VPage(), 1));
      else
        SetVScrollPos(VPos() - notches * static_cast<int>(perNotch));
      return 0;
    }
    case WM_GETDLGCODE:
      // Otherwise a dialog-style parent takes the arrow keys for moving the focus.
      return DLGC_WANTARROWS;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      // System colours and fonts the picture was rendered with may have changed.
      Invalidate();
      break;
    case WM_VSCROLL:
    case WM_HSCROLL:
      if (l == 0) {  // our own bars; a scroll bar control would name itself in lParam
        ScrollRequest(msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(w), w);
        return 0;
      }
      break;
  }
  return TCustomControl::WndProc(msg, w, l);
}

void TVLScroller::SetBorderStyle(TBorderStyle v) {
  if (v != TBorderStyle::bsNone && v != TBorderStyle::bsSingle)
    throw std::invalid_argument("The log view's border is either none or single");
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  ApplyBorder();
}

void TVLScroller::SetCtl3D(bool v) {
  if (v == FCtl3D) return;
  FCtl3D = v;
  ApplyBorder();
}

void TVLScroller::ApplyBorder() {
  if (!HandleAllocated()) return;
  LONG_PTR style = GetWindowLongPtrW(FHandle, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_BORDER);
  LONG_PTR exStyle = GetWindowLongPtrW(FHandle, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE);
  if (FBorderStyle == TBorderStyle::bsSingle) {
    if (FCtl3D) exStyle |= WS_EX_CLIENTEDGE;
    else style |= WS_BORDER;
  }
  SetWindowLongPtrW(FHandle, GWL_STYLE, style);
  SetWindowLongPtrW(FHandle, GWL_EXSTYLE, exStyle);
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The window kept its size but the client area did not: the content must be laid out again.
  Resize();
}
