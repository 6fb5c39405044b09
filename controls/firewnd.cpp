/*
 * Simulates a fire as a grid of palette indices and paints it in a control, with a dialog for
 * editing its colours. A frame copies the fuel line into the bottom row of the heat buffer, moves
 * heat up one row with random drift and cooling, then alters the fuel for the next frame. Painting
 * copies the heat to a second buffer, blanks what the mask rejects and draws it as an 8-bit DIB
 * whose colour table is a ramp from three start values. A timer drives the frames; a new size,
 * burn height or colour rebuilds the buffers, which restarts the fire from cold.
 */
#include "controls/firewnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/SizeCheck.h"

// ---------------------------------------------------------------------------------------------------------
// Random numbers, palette ramp, working mask

uint32_t TFireRandom::Next() {
  FSeed = FSeed * 1664525u + 1013904223u;  // unsigned: wraps modulo 2^32 by definition
  // The low bits of such a generator repeat soon, the lowest simply alternating, so five are
  // dropped; Rise uses the lowest bit of the result to pick a side.
  return FSeed >> 5;
}

// A start value above 255 keeps a channel at full strength before it fades: 767 needs 128 steps of
// 4 to come down to 255, while 255 fades from the first step. Entries outside kFireCold to
// kFireHot stay 0, which is black; Compose uses entry 0 for masked cells.
TFirePalette FirePaletteRamp(int32_t red, int32_t green, int32_t blue) {
  TFirePalette table{};
  auto channel = [](int32_t v) { return static_cast<uint32_t>(std::clamp<int32_t>(v, 0, 255)); };
  // Subtracting only from values of 4 and more keeps the arithmetic inside int32 for any start value.
  auto step = [](int32_t v) { return v < 4 ? 0 : v - 4; };
  for (int i = kFireHot; i >= kFireCold; --i) {
    // In little-endian memory 0x00RRGGBB has the byte order of an RGBQUAD, so TFire::Rebuild can
    // copy the table as it is.
    table[static_cast<size_t>(i)] = channel(blue) | channel(green) << 8 | channel(red) << 16;
    red = step(red);
    green = step(green);
    blue = step(blue);
  }
  return table;
}

// A set bit marks a pixel of the transparent colour, where the fire shows; Compose blanks the
// others. An empty picture gives an empty mask, which blanks nothing.
TFireMask MakeFireMask(const bmp::TDib& picture, TColor transparent) {
  TFireMask mask;
  if (picture.Empty()) return mask;
  // PixelRGB answers 0x00RRGGBB; the colour is 0x00BBGGRR.
  const uint32_t wanted = (transparent & 0xFF) << 16 | (transparent & 0xFF00) | (transparent >> 16 & 0xFF);
  mask.Width = picture.Width;
  mask.Height = picture.Height;
  // One bit per pixel, with rows rounded up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2.
  // The top bit is the leftmost pixel, so x = 9 is 0x40 in the second byte.
  mask.Stride = (static_cast<size_t>(picture.Width) + 7) / 8;
  mask.Bits.assign(mask.Stride * static_cast<size_t>(picture.Height), 0);
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x)
      if (bmp::PixelRGB(picture, x, y) == wanted)
        mask.Bits[static_cast<size_t>(y) * mask.Stride + static_cast<size_t>(x) / 8] |=
            static_cast<uint8_t>(0x80u >> (x % 8));
  return mask;
}

// ---------------------------------------------------------------------------------------------------------
// TFireEngine

bool TFireEngine::SetFlammability(int v) {
  // Flare uses 400 - v as a modulus, so v from 1 to 399 keeps it positive; a higher value makes
  // flares more frequent.
  if (v <= 0 || v >= 400) return false;
  FFlammability = v;
  return true;
}

bool TFireEngine::SetMaxBurn(int v) {
  // This only stores the percentage. FBurnRows is worked out in Rebuild, so a caller has to
  // rebuild before the new value counts.
  if (v <= 0 || v > 100) return false;
  FMaxBurn = v;
  return true;
}

bool TFireEngine::SetEdgeRatio(float v) {
  if (!(v > 0.0f && v < 1.0f)) return false;  // written this way round so that NaN is refused too
  FEdgeRatio = v;
  UpdateLineWidth();
  return true;
}

void TFireEngine::UpdateLineWidth() {
  // Rounds to nearest with halves to the even neighbour; the ratio is below 1, so n never exceeds the width.
  const double exact = static_cast<double>(FWidth) * static_cast<double>(FEdgeRatio);
  double n = std::floor(exact);
  const double rest = exact - n;
  // A width of 5 at ratio 0.5 gives 2.5 and stays at 2; a width of 7 gives 3.5 and goes up to 4.
  if (rest > 0.5 || (rest == 0.5 && std::fmod(n, 2.0) != 0.0)) n += 1.0;
  FLineWidth = static_cast<int>(n);
}

// Ends either with all three buffers allocated and the sizes set, or with none and every size
// zero. The old buffers go first so that their memory can serve the new ones.
void TFireEngine::Rebuild(int width, int height) {
  FHeat.clear();
  FDisplay.clear();
  FFuel.clear();
  FHeat.shrink_to_fit();
  FDisplay.shrink_to_fit();
  FFuel.shrink_to_fit();
  FWidth = FHeight = 0;
  FRowLength = 0;
  FLineWidth = FBurnRows = 0;
  if (width <= 0 || height <= 0) return;
  // What a DIB can describe: its image size is a 32-bit field.
  const uint64_t rowLength = (static_cast<uint64_t>(width) * 8 + 31) / 32 * 4;
  const uint64_t bytes = rowLength * static_cast<uint64_t>(height);
  if (bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
      !FitsInMemory(bytes * 2))
    return;
  try {
    FHeat.assign(static_cast<size_t>(bytes), kFireCold);
    FDisplay.assign(static_cast<size_t>(bytes), kFireCold);
    FFuel.assign(static_cast<size_t>(width), kFireCold);
  } catch (const std::bad_alloc&) {
    FHeat.clear();
    FDisplay.clear();
    FFuel.clear();
    return;
  }
  FWidth = width;
  FHeight = height;
  FRowLength = static_cast<size_t>(rowLength);
  // Rise writes up to and including row FBurnRows, so it must stay a valid row index: 100 percent
  // of height 100 gives 99.
  FBurnRows = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(height) * FMaxBurn / 100, height - 1));
  UpdateLineWidth();
}

// Returns true without buffers, so a fire that has no size yet keeps its timer; false makes
// TimerTick stop the burning. Flare, Feed and Smooth run after the fuel has been copied, so their
// work shows in the next frame.
bool TFireEngine::NextFrame() {
  if (!HasBuffers()) return true;
  // Each of these would be a modulus of zero (or, for Chaos, a fire without randomness).
  if (FChaos < 1 || static_cast<int64_t>(FDistribution) + 1 == 0 || static_cast<int64_t>(FDecay) + 1 == 0)
    return false;
  ClearFuelEdges();
  std::memcpy(FHeat.data(), FFuel.data(), FFuel.size());
  Rise();
  if (!Flare()) return false;
  Feed();
  Smooth();
  ++FFrames;
  return true;
}

// Cools the outer columns as far in as heat can jump sideways, so heat leaving the fuel stays
// within the line on its first step. With left 25, line width 50 and distribution 2, right is 76
// and columns 27 to 73 keep their heat.
void TFireEngine::ClearFuelEdges() {
  const int64_t left = LineLeft();
  const int64_t right = left + FLineWidth + 1;
  const int64_t d = FDistribution;
  for (int64_t j = 0; j < FWidth; ++j)
    if (j < left + d || j >= right - d) FFuel[static_cast<size_t>(j)] = kFireCold;
}

void TFireEngine::Rise() {
  const int64_t rowLength = static_cast<int64_t>(FRowLength);
  const int64_t total = static_cast<int64_t>(FHeat.size());
  const int64_t spread = static_cast<int64_t>(FDistribution) + 1;
  const int64_t decay = static_cast<int64_t>(FDecay) + 1;
  // Working from the top down moves heat one row per frame; from the bottom up, a single pass
  // would carry the fuel all the way to the top.
  for (int64_t y = FBurnRows; y >= 1; --y) {
    // Several cells can land on one target and the last one wins, so a fixed direction would make
    // the flames favour one side.
    const bool leftToRight = FRandom.Mod(2) == 0;
    const int64_t source = (y - 1) * rowLength;
    const int64_t row = y * rowLength;
    for (int64_t k = 0; k < FWidth; ++k) {
      const int64_t x = leftToRight ? k : FWidth - 1 - k;
      const int64_t a = FRandom.Mod(spread);
      const int64_t v = FHeat[static_cast<size_t>(source + x)] - FRandom.Mod(decay);
      // A plain byte offset: a target past the row's end lands at the start of the next row.
      const int64_t target = row + x + ((FRandom.Next() & 1) ? a : -a);
      // The last row has no next one, so a jump past its end is dropped. Cells that nothing lands
      // on keep the heat of the previous frame.
      if (target >= 0 && target < total) FHeat[static_cast<size_t>(target)] = static_cast<uint8_t>(v > kFireCold ? v : kFireCold);
    }
  }
}

bool TFireEngine::Flare() {
  if (FRandom.Mod(400 - FFlammability) != 0) return true;
  // The modulus below must be positive. A line this narrow ends the fire only when a flare comes
  // due, not before.
  if (FLineWidth <= 5) return false;
  // With a line width of 50 the offset is 0 to 44, so the five hot columns reach offset 48 at
  // most.
  const int64_t s = LineLeft() + FRandom.Mod(FLineWidth - 5);
  std::fill_n(FFuel.begin() + s, 5, kFireHot);
  return true;
}

void TFireEngine::Feed() {
  // The cap is kept as a byte: MaxHeat + 16 past 255 wraps around.
  const uint8_t cap = static_cast<uint8_t>((static_cast<int64_t>(FMaxHeat) + kFireCold) & 0xFF);
  const int64_t left = LineLeft();
  // n + 1 columns from L; when n equals the width the last of them does not exist.
  const int64_t end = std::min<int64_t>(left + FLineWidth + 1, FWidth);
  // Half of the random range is taken off in advance so that fuel can cool as well as heat up:
  // spread rate 20 and chaos 50 give 21 - 25 = -4, and so a change between -4 and +45.
  const int64_t lift = static_cast<int64_t>(FSpreadRate) + 1 - FChaos / 2;
  for (int64_t x = left; x < end; ++x) {
    uint8_t& fuel = FFuel[static_cast<size_t>(x)];
    if (fuel >= cap) {
      fuel = cap;
      continue;
    }
    const int64_t t = fuel + lift + FRandom.Mod(FChaos);
    fuel = t > cap ? cap : t < kFireCold ? kFireCold : static_cast<uint8_t>(t);
  }
}

void TFireEngine::Smooth() {
  const int64_t s = FSmoothness;
  if (s <= 0 || FLineWidth < 2 * s) return;
  const int64_t left = LineLeft();
  // In place, left to right: the window of x already holds the smoothed values left of x. A running sum
  // over the window, corrected by the one byte each step replaces.
  const int64_t first = left + s;
  // The window has to fit the buffer as well as the line: x + s may not pass column FWidth - 1.
  const int64_t last = std::min<int64_t>(left + FLineWidth - s, FWidth - 1 - s);
  if (first > last) return;
  const int64_t span = 2 * s + 1;
  int64_t sum = 0;
  for (int64_t i = first - s; i <= first + s; ++i) sum += FFuel[static_cast<size_t>(i)];
  for (int64_t x = first;; ++x) {
    uint8_t& byte = FFuel[static_cast<size_t>(x)];
    // With s = 1 and the bytes 20, 80, 50, 110, the first sum is 150 and 80 becomes 50. The sum
    // falls to 120, gains 110 and loses 20, and 210 / 3 = 70 then replaces the 50.
    const uint8_t smoothed = static_cast<uint8_t>(sum / span);
    sum += smoothed - byte;
    byte = smoothed;
    // Leaving before the window moves matters at the right edge, where x + s + 1 can be one past
    // the end of the fuel.
    if (x == last) break;
    sum += FFuel[static_cast<size_t>(x + s + 1)] - FFuel[static_cast<size_t>(x - s)];
  }
}

void TFireEngine::Compose() {
  if (!HasBuffers()) return;
  const int mw = FMask.Empty() ? 0 : std::min(FWidth, FMask.Width);
  const int mh = FMask.Empty() ? 0 : std::min(FHeight, FMask.Height);
  // The mask is applied to a copy, so heat in masked cells keeps rising and spreading into the
  // visible ones.
  std::memcpy(FDisplay.data(), FHeat.data(), FHeat.size());
  // Buffer row i counts from the bottom, mask rows from the top: the mask sits on the bottom-left corner.
  for (int i = 0; i < mh; ++i) {
    uint8_t* row = FDisplay.data() + static_cast<size_t>(i) * FRowLength;
    // A mask taller than the fire is used from its top: with 120 mask rows on 100 fire rows, mask
    // row 99 covers the bottom row and rows 100 to 119 go unused.
    const int maskRow = mh - 1 - i;
    for (int x = 0; x < mw; ++x)
      if (!FMask.Bit(x, maskRow)) row[x] = 0;
  }
}

#ifdef _WIN32

#include <commctrl.h>

// ---------------------------------------------------------------------------------------------------------
// TpalColor

void TpalColor::SetRed(int32_t v) {
  FRed = v;
  Changed();
}

void TpalColor::SetGreen(int32_t v) {
  FGreen = v;
  Changed();
}

void TpalColor::SetBlue(int32_t v) {
  FBlue = v;
  Changed();
}

void TpalColor::Assign(const TpalColor& source) {
  // Read first: source may be this very colour.
  const int32_t r = source.FRed, g = source.FGreen, b = source.FBlue;
  // Each setter raises OnChange even for an equal value, so one Assign notifies three times, and
  // an owning TFire rebuilds each time.
  SetRed(r);
  SetGreen(g);
  SetBlue(b);
}

void TpalColor::Changed() {
  if (OnChange) OnChange();
}

// ---------------------------------------------------------------------------------------------------------
// TFire

namespace {

// Selects a logical palette into a palette device's context for one paint and puts the old one back.
// True-colour devices only need the colour table of the DIB, so nothing is selected there.
class TRealizedPalette {
public:
  TRealizedPalette(HDC dc, HPALETTE palette) : FDC(dc) {
    if (palette && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
      FOld = SelectPalette(dc, palette, FALSE);
      RealizePalette(dc);
    }
  }
  TRealizedPalette(const TRealizedPalette&) = delete;
  TRealizedPalette& operator=(const TRealizedPalette&) = delete;
  ~TRealizedPalette() {
    // FOld is null unless the constructor selected a palette, so nothing is undone on a
    // true-colour device.
    if (FOld) SelectPalette(FDC, FOld, TRUE);
  }

private:
  HDC FDC;
  HPALETTE FOld = nullptr;
};

TGdiHandle<HPALETTE> CreateLogicalPalette(const TFirePalette& table) {
  // LOGPALETTE already contains one entry, so room for size - 1 more is added. CreatePalette
  // copies the entries, so the buffer can go when this returns.
  std::vector<uint8_t> bytes(sizeof(LOGPALETTE) + (table.size() - 1) * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(bytes.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    lp->palPalEntry[i].peRed = static_cast<BYTE>(table[i] >> 16);
    lp->palPalEntry[i].peGreen = static_cast<BYTE>(table[i] >> 8);
    lp->palPalEntry[i].peBlue = static_cast<BYTE>(table[i]);
    lp->palPalEntry[i].peFlags = 0;
  }
  return TGdiHandle<HPALETTE>(CreatePalette(lp));
}

}  // namespace

TFire::TFire(TWinControl* parent) : TCustomControl(parent) {
  SetControlStyle(csOpaque | csClickEvents | csCaptureMouse | csDoubleClicks);
  FWidth = 100;
  FHeight = 100;
  FFirePalette.OnChange = [this] {
    if (!FConstructing) Rebuild();
  };
  FTimer.SetInterval(50);
  FTimer.OnTimer = [this](TObject*) { TimerTick(); };
  FConstructing = false;
  // The base constructor set the parent before this object existed.
  if (Parent()) Rebuild();
}

TFire::~TFire() = default;

void TFire::SetParent(TWinControl* parent) {
  TCustomControl::SetParent(parent);
  if (Parent()) Rebuild();
}

void TFire::SetBounds(int left, int top, int width, int height) {
  const int oldWidth = Width(), oldHeight = Height();
  TCustomControl::SetBounds(left, top, width, height);
  // Moving the control leaves the fire burning; only a changed size, as the base class stored it,
  // rebuilds.
  if ((Width() != oldWidth || Height() != oldHeight) && Parent()) Rebuild();
}

void TFire::SetMask(const TBitmap& v) {
  FMask = v;
  UpdateWorkingMask();
}

void TFire::SetTransparentColor(TColor v) {
  FTransparentColor = v;
  UpdateWorkingMask();
}

void TFire::UpdateWorkingMask() {
  // The bits depend on both the picture and the colour, so both setters come through here. The
  // heat buffers are not touched and the fire burns on.
  FEngine.SetMask(MakeFireMask(FMask.ToDib(), ColorToRGB(FTransparentColor)));
  Invalidate();
}

void TFire::SetBurning(bool v) {
  FBurning = v;
  FTimer.SetEnabled(v);
}

void TFire::SetMaxBurn(int v) {
  if (FEngine.SetMaxBurn(v)) Rebuild();
}

void TFire::SetInterval(int v) {
  if (v > 0) FTimer.SetInterval(static_cast<unsigned>(v));
}

void TFire::Rebuild() {
  FPaletteTable = FirePaletteRamp(FFirePalette.Red(), FFirePalette.Green(), FFirePalette.Blue());
  FLogicalPalette = CreateLogicalPalette(FPaletteTable);
  static_assert(sizeof(RGBQUAD) == sizeof(uint32_t), "a colour-table entry is four bytes");
  std::memcpy(FDibInfo.Colors, FPaletteTable.data(), sizeof FDibInfo.Colors);
  // Without a parent the fire stays inert: no buffers, so ticks and paints do nothing.
  if (!Parent()) return;
  FEngine.Rebuild(Width(), Height());
  BITMAPINFOHEADER& h = FDibInfo.Header;
  h = BITMAPINFOHEADER{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  // The size comes from the engine, not the control: if the engine could not allocate, the header
  // describes an empty picture and Paint draws nothing.
  h.biWidth = FEngine.Width();
  h.biHeight = FEngine.Height();  // positive: rows bottom-up, as the buffers keep them
  h.biPlanes = 1;
  h.biBitCount = 8;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(FEngine.Heat().size());
  h.biClrUsed = 256;
  Invalidate();
}

void TFire::TimerTick() {
  if (FConstructing || !FBurning) return;
  // With false the settings allow no further frame, so the timer is stopped instead of failing
  // again at every tick.
  if (!FEngine.NextFrame()) {
    SetBurning(false);
    return;
  }
  Repaint();
}

void TFire::Paint() {
  if (!Parent() || !FEngine.HasBuffers()) return;
  // Composing at each paint makes a new mask show even while the fire is not burning.
  FEngine.Compose();
  HDC dc = Canvas().Handle();
  // This has to live until the blit is done, since its destructor takes the palette out of the
  // context again.
  TRealizedPalette palette(dc, FLogicalPalette.Get());
  SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(FEngine.Width()), static_cast<DWORD>(FEngine.Height()), 0, 0, 0,
                    static_cast<UINT>(FEngine.Height()), FEngine.Display().data(),
                    reinterpret_cast<const BITMAPINFO*>(&FDibInfo), DIB_RGB_COLORS);
}

void TFire::EditPalette() {
  TPaletteEditer editor;
  // OK writes the colours through the setters, whose OnChange rebuilds this fire; Cancel changes
  // nothing.
  editor.Execute(FFirePalette);
}

// ---------------------------------------------------------------------------------------------------------
// TPaletteTrackBar, TPalettePreview

TPaletteTrackBar::TPaletteTrackBar(TWinControl* parent) : TWinControl(parent) {
  FWidth = 150;
  FHeight = 30;
}

void TPaletteTrackBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // The class exists only once the common controls are initialised; doing it again is harmless.
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  params.StandardClass = TRACKBAR_CLASSW;
  params.Style |= WS_TABSTOP | TBS_HORZ | TBS_AUTOTICKS;
}

// Sends the stored values to the window, so a range or position set before there was a handle
// takes effect; SetRange calls it again for a live window. A range of 255 to 767 gives a tick
// every 64 and pages of 32, and the floor of 1 covers ranges too small to divide.
void TPaletteTrackBar::CreateWndDone() {
  SendMessageW(FHandle, TBM_SETRANGEMIN, FALSE, FMin);
  SendMessageW(FHandle, TBM_SETRANGEMAX, FALSE, FMax);
  SendMessageW(FHandle, TBM_SETTICFREQ, std::max(1, (FMax - FMin) / 8), 0);
  SendMessageW(FHandle, TBM_SETPAGESIZE, 0, std::max(1, (FMax - FMin) / 16));
  SendMessageW(FHandle, TBM_SETPOS, TRUE, FPosition);
}

void TPaletteTrackBar::SetRange(int min, int max) {
  FMin = min;
  FMax = std::max(min, max);
  FPosition = std::clamp(FPosition, FMin, FMax);
  if (FHandle) CreateWndDone();
}

int TPaletteTrackBar::Position() const {
  // Once the window exists it holds the current position; FPosition lags behind the user's drag
  // until Scrolled copies it.
  if (!FHandle) return FPosition;
  return static_cast<int>(SendMessageW(FHandle, TBM_GETPOS, 0, 0));
}

void TPaletteTrackBar::SetPosition(int v) {
  FPosition = std::clamp(v, FMin, FMax);
  if (FHandle) SendMessageW(FHandle, TBM_SETPOS, TRUE, FPosition);
}

void TPaletteTrackBar::Scrolled() {
  const int p = Position();
  // WM_HSCROLL also comes when the position has not moved, as at the end of a drag, and OnChange
  // is not raised for that.
  if (p == FPosition) return;
  FPosition = p;
  if (OnChange) OnChange(this);
}

TPalettePreview::TPalettePreview(TWinControl* parent) : TCustomControl(parent) {
  SetControlStyle(csOpaque);
  FWidth = 239;
  FHeight = 20;
}

void TPalettePreview::SetColors(int32_t red, int32_t green, int32_t blue) {
  FTable = FirePaletteRamp(red, green, blue);
  Invalidate();
}

void TPalettePreview::Paint() {
  TCanvas& c = Canvas();
  const int w = ClientWidth(), h = ClientHeight();
  // The hot end is on the left: in a box 239 wide, entry 239 falls on x = 0 and entry 1 on the
  // last column, 238.
  for (int i = 0; i <= kFireHot; ++i) {
    const uint32_t e = FTable[static_cast<size_t>(i)];
    // Red and blue change places, from the table's 0x00RRGGBB to TColor's 0x00BBGGRR.
    c.Pen().SetColor((e >> 16 & 0xFF) | (e & 0xFF00) | (e & 0xFF) << 16);
    c.MoveTo(w - i, 0);
    c.LineTo(w - i, h);
  }
}

// ---------------------------------------------------------------------------------------------------------
// TPaletteEditer

TPaletteEditer::TPaletteEditer() {
  SetCaption("Edit Palette");
  SetBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  // The form has to see keys before the focused control does, or KeyDown could not answer Enter
  // and Escape.
  SetKeyPreview(true);
  SetClientWidth(312);
  SetClientHeight(204);

  lblPalette.SetCaption("Palette");
  lblPalette.SetBounds(8, 8, lblPalette.Width(), lblPalette.Height());
  PaintBox1.SetBounds(56, 28, 239, 20);

  struct TRow {
    TLabel& Label;
    const char* Caption;
    TPaletteTrackBar& Bar;
  } rows[] = {{lblRed, "Red", red}, {lblGreen, "Green", green}, {lblBlue, "Blue", blue}};
  int top = 60;
  for (TRow& row : rows) {
    row.Label.SetCaption(row.Caption);
    row.Label.SetBounds(8, top + 8, row.Label.Width(), row.Label.Height());
    row.Bar.SetBounds(48, top, 255, 30);
    // The range begins where a channel is just at full strength; higher positions keep it full for
    // more of the ramp.
    row.Bar.SetRange(255, 767);
    row.Bar.OnChange = [this](TObject*) { UpdatePreview(); };
    top += 36;
  }

  OKBtn.SetCaption("OK");
  OKBtn.SetDefault(true);
  OKBtn.SetBounds(144, 172, 75, 25);
  OKBtn.OnClick = [this](TObject*) { SetModalResult(mrOk); };
  CancelBtn.SetCaption("Cancel");
  CancelBtn.SetBounds(228, 172, 75, 25);
  CancelBtn.OnClick = [this](TObject*) { SetModalResult(mrCancel); };
}

TPaletteEditer::~TPaletteEditer() { DoDestroy(); }

// Setting the bars raises no OnChange, so the preview is updated explicitly. SetPosition clamps to
// 255 to 767, so OK writes back values in that range even for a colour that came in outside it.
// Without OK, Color stays untouched.
bool TPaletteEditer::Execute(TpalColor& Color) {
  red.SetPosition(Color.Red());
  green.SetPosition(Color.Green());
  blue.SetPosition(Color.Blue());
  UpdatePreview();
  if (ShowModal() != mrOk) return false;
  Color.SetRed(red.Position());
  Color.SetGreen(green.Position());
  Color.SetBlue(blue.Position());
  return true;
}

void TPaletteEditer::UpdatePreview() { PaintBox1.SetColors(red.Position(), green.Position(), blue.Position()); }

LRESULT TPaletteEditer::WndProc(UINT msg, WPARAM w, LPARAM l) {
  // Track bars tell their parent with WM_HSCROLL, which the platform does not reflect.
  if (msg == WM_HSCROLL && l) {
    // l is the window that sent the message and is null for the form's own scroll bar; senders
    // that are not track bars go on to TForm.
    if (auto* bar = dynamic_cast<TPaletteTrackBar*>(FromHandle(reinterpret_cast<HWND>(l)))) {
      bar->Scrolled();
      return 0;
    }
  }
  return TForm::WndProc(msg, w, l);
}

void TPaletteEditer::KeyDown(uint16_t& key, TShiftState shift) {
  // Without a dialog manager, Enter and Escape reach the focused control; the form answers them instead.
  if (key == VK_RETURN || key == VK_ESCAPE) {
    // Escape cancels whatever has the focus; Enter accepts unless the Cancel button has it.
    SetModalResult(key == VK_ESCAPE || CancelBtn.Focused() ? mrCancel : mrOk);
    key = 0;
    return;
  }
  TForm::KeyDown(key, shift);
}

#endif  // _WIN32
