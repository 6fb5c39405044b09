// The fire animation: a line of fuel along the bottom heats up at random, the heat rises row by row with
// sideways drift and cooling, and a 256-entry palette maps heat to colour from black through red and
// yellow to white. A monochrome mask can cut the flame into a shape.
//
// The simulation (TFireEngine and the pieces it uses) needs nothing from Windows and builds anywhere, so
// it can be run and checked natively; the control and the palette dialog below it are Windows only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Bmp.h"
#include "platform/Types.h"

// Heat values are bytes: 16 is the coldest visible heat, 239 the hottest.
constexpr uint8_t kFireCold = 16;
constexpr uint8_t kFireHot = 239;
constexpr uint32_t kFireSeed = 0x38549391u;

// The fire's random numbers: a linear congruential generator; each draw is the new state without its low
// five bits (below 2^27).
class TFireRandom {
public:
  explicit TFireRandom(uint32_t seed = kFireSeed) : FSeed(seed) {}
  uint32_t Next();
  // A new draw modulo k (k != 0). The draw is never negative, so neither is the result, whatever k's sign.
  int64_t Mod(int64_t k) { return static_cast<int64_t>(Next()) % k; }
  uint32_t Seed() const { return FSeed; }

private:
  uint32_t FSeed;
};

// A colour table of 256 entries, each B | G << 8 | R << 16 (the order of a DIB's colour table).
using TFirePalette = std::array<uint32_t, 256>;

// The heat ramp: entry i from 239 down to 16 takes (red, green, blue), each limited to 0..255; after each
// entry every channel loses 4, a channel below 4 dropping to 0. Entries 0-15 and 240-255 are black.
TFirePalette FirePaletteRamp(int32_t red, int32_t green, int32_t blue);

// A monochrome mask in the form the fire applies it: rows from the top, Stride bytes each, the leftmost
// pixel in bit 7 of a row's first byte; a 1 lets the flame through.
struct TFireMask {
  int Width = 0;
  int Height = 0;
  size_t Stride = 0;
  std::vector<uint8_t> Bits;
  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool Bit(int x, int y) const {
    return (Bits[static_cast<size_t>(y) * Stride + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
  }
};

// The working mask of a picture: pixels of exactly the colour Transparent (a plain 0x00BBGGRR value)
// become 1, all others 0.
TFireMask MakeFireMask(const bmp::TDib& picture, TColor transparent);

// The simulation: heat buffer, display buffer, fuel line, random state and parameters. Buffers hold
// 8-bit heat in DIB layout: rows bottom-up (row 0 is the bottom), each padded to a multiple of 4 bytes.
// Frames work in place and allocate nothing.
class TFireEngine {
public:
  int Decay() const { return FDecay; }
  void SetDecay(int v) { FDecay = v; }
  int Flammability() const { return FFlammability; }
  // Accepted only when 0 < v < 400; returns whether it was.
  bool SetFlammability(int v);
  int MaxHeat() const { return FMaxHeat; }
  void SetMaxHeat(int v) { FMaxHeat = v; }
  int SpreadRate() const { return FSpreadRate; }
  void SetSpreadRate(int v) { FSpreadRate = v; }
  int Smoothness() const { return FSmoothness; }
  void SetSmoothness(int v) { FSmoothness = v; }
  int Distribution() const { return FDistribution; }
  void SetDistribution(int v) { FDistribution = v; }
  int Chaos() const { return FChaos; }
  void SetChaos(int v) { FChaos = v; }
  int MaxBurn() const { return FMaxBurn; }
  // Accepted only when 0 < v <= 100; takes effect at the next Rebuild. Returns whether it was accepted.
  bool SetMaxBurn(int v);
  float EdgeRatio() const { return FEdgeRatio; }
  // Accepted only when 0 < v < 1; the burning line's width follows at once. Returns whether it was.
  bool SetEdgeRatio(float v);
  // The working mask, applied by Compose.
  void SetMask(TFireMask mask) { FMask = std::move(mask); }
  const TFireMask& Mask() const { return FMask; }

  // New buffers of width x height, every pixel and fuel byte cold (16). When they cannot be had (an empty
  // or oversized area, no memory) the engine is left without buffers: frames and Compose do nothing.
  void Rebuild(int width, int height);
  bool HasBuffers() const { return !FHeat.empty(); }

  // Computes one frame. False when it cannot be computed (Chaos below 1, a modulus of 0, a flare due on a
  // line of 5 columns or fewer): the fire goes out. Without buffers there is nothing to do, which is fine.
  bool NextFrame();
  // The display buffer: the heat buffer with the mask on its bottom-left corner.
  void Compose();

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  size_t RowLength() const { return FRowLength; }
  int LineWidth() const { return FLineWidth; }  // n: Width x EdgeRatio, halves to even
  int LineLeft() const { return (FWidth - FLineWidth) / 2; }
  int BurnRows() const { return FBurnRows; }  // h: rows the heat rises into
  const std::vector<uint8_t>& Heat() const { return FHeat; }
  const std::vector<uint8_t>& Display() const { return FDisplay; }
  const std::vector<uint8_t>& Fuel() const { return FFuel; }
  const TFireRandom& Random() const { return FRandom; }
  uint64_t FramesComputed() const { return FFrames; }

private:
  void UpdateLineWidth();
  void ClearFuelEdges();
  void Rise();
  bool Flare();
  void Feed();
  void Smooth();

  int FDecay = 5;
  int FFlammability = 385;
  int FMaxHeat = 223;
  int FSpreadRate = 20;
  int FSmoothness = 1;
  int FDistribution = 1;
  int FChaos = 50;
  int FMaxBurn = 75;
  float FEdgeRatio = 0.5f;
  TFireMask FMask;

  int FWidth = 0;
  int FHeight = 0;
  size_t FRowLength = 0;
  int FLineWidth = 0;
  int FBurnRows = 0;
  std::vector<uint8_t> FHeat;
  std::vector<uint8_t> FDisplay;
  std::vector<uint8_t> FFuel;
  TFireRandom FRandom;
  uint64_t FFrames = 0;
};

#ifdef _WIN32

#include <windows.h>

#include <memory>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/StdCtrls.h"

// The three top values of a fire's palette ramp. Values above 255 keep the channel saturated over more
// entries. Every setter tells the owner (OnChange), which rebuilds the fire.
class TpalColor : public TObject {
public:
  TpalColor() = default;
  TpalColor(int32_t red, int32_t green, int32_t blue) : FRed(red), FGreen(green), FBlue(blue) {}
  TpalColor(const TpalColor&) = delete;
  TpalColor& operator=(const TpalColor&) = delete;

  int32_t Red() const { return FRed; }
  int32_t Green() const { return FGreen; }
  int32_t Blue() const { return FBlue; }
  void SetRed(int32_t v);
  void SetGreen(int32_t v);
  void SetBlue(int32_t v);
  // Takes Source's red, green and blue, each through its setter.
  void Assign(const TpalColor& source);

  // Set by the fire the colour belongs to.
  std::function<void()> OnChange;

private:
  void Changed();
  int32_t FRed = 767;
  int32_t FGreen = 511;
  int32_t FBlue = 255;
};

// The animated flame. Inert until it has a parent; rebuilt (palette and buffers, the picture starting cold
// again) on every parent, size, palette or MaxBurn change; animated by a timer while Burning.
class TFire : public TCustomControl {
public:
  explicit TFire(TWinControl* parent = nullptr);
  ~TFire() override;

  int Decay() const { return FEngine.Decay(); }
  void SetDecay(int v) { FEngine.SetDecay(v); }
  // The picture is copied.
  const TBitmap& Mask() const { return FMask; }
  void SetMask(const TBitmap& v);
  TColor TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColor v);
  int Flammability() const { return FEngine.Flammability(); }
  void SetFlammability(int v) { FEngine.SetFlammability(v); }  // 0 < v < 400, else ignored
  int MaxHeat() const { return FEngine.MaxHeat(); }
  void SetMaxHeat(int v) { FEngine.SetMaxHeat(v); }
  int SpreadRate() const { return FEngine.SpreadRate(); }
  void SetSpreadRate(int v) { FEngine.SetSpreadRate(v); }
  int Smoothness() const { return FEngine.Smoothness(); }
  void SetSmoothness(int v) { FEngine.SetSmoothness(v); }
  int Distribution() const { return FEngine.Distribution(); }
  void SetDistribution(int v) { FEngine.SetDistribution(v); }
  int Chaos() const { return FEngine.Chaos(); }
  void SetChaos(int v) { FEngine.SetChaos(v); }
  bool Burning() const { return FBurning; }
  // The timer runs exactly while the fire burns; the picture stays when it goes out.
  void SetBurning(bool v);
  int MaxBurn() const { return FEngine.MaxBurn(); }
  void SetMaxBurn(int v);  // 0 < v <= 100 rebuilds, else ignored
  int Interval() const { return static_cast<int>(FTimer.Interval()); }
  void SetInterval(int v);  // milliseconds; only v > 0
  float EdgeRatio() const { return FEngine.EdgeRatio(); }
  void SetEdgeRatio(float v) { FEngine.SetEdgeRatio(v); }  // 0 < v < 1, else ignored
  TpalColor& FirePalette() { return FFirePalette; }
  const TpalColor& FirePalette() const { return FFirePalette; }
  // Copies red, green and blue, each rebuilding.
  void SetFirePalette(const TpalColor& v) { FFirePalette.Assign(v); }

  // The platform's SetParent is not virtual: call this one on a fire, so that it rebuilds.
  void SetParent(TWinControl* parent);
  void SetBounds(int left, int top, int width, int height) override;

  // Opens the palette dialog on FirePalette; OK rebuilds the fire with the new colours.
  void EditPalette();

  // The timer's handler: one frame and a repaint while burning; a frame that cannot be computed puts the
  // fire out.
  void TimerTick();
  bool TimerEnabled() const { return FTimer.Enabled(); }

  const TFireEngine& Engine() const { return FEngine; }
  const TFirePalette& PaletteTable() const { return FPaletteTable; }

protected:
  void Paint() override;

private:
  struct TDibInfo {
    BITMAPINFOHEADER Header;
    RGBQUAD Colors[256];
  };
  void Rebuild();
  void UpdateWorkingMask();

  // While the constructor sets the defaults, palette changes and timer ticks do nothing.
  bool FConstructing = true;
  TFireEngine FEngine;
  TBitmap FMask;
  TColor FTransparentColor = clWhite;
  bool FBurning = true;
  TpalColor FFirePalette;
  TFirePalette FPaletteTable{};
  TGdiHandle<HPALETTE> FLogicalPalette;
  TDibInfo FDibInfo{};
  TTimer FTimer;
};

// Track bar over the common control class, reporting position changes made by the user.
class TPaletteTrackBar : public TWinControl {
public:
  explicit TPaletteTrackBar(TWinControl* parent = nullptr);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  void SetRange(int min, int max);
  int Position() const;
  // Moves the thumb without raising OnChange.
  void SetPosition(int v);
  // The parent got WM_HSCROLL from this track bar: raises OnChange when the position moved.
  void Scrolled();
  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWndDone() override;

private:
  int FMin = 0;
  int FMax = 10;
  int FPosition = 0;
};

// Push button over the system BUTTON class.
// The ramp a palette would give, hottest at the left: entry i is the column at x = width - i.
class TPalettePreview : public TCustomControl {
public:
  explicit TPalettePreview(TWinControl* parent = nullptr);
  void SetColors(int32_t red, int32_t green, int32_t blue);
  const TFirePalette& Table() const { return FTable; }

protected:
  void Paint() override;

private:
  TFirePalette FTable{};
};

// "Edit Palette": three track bars (255 to 767) for the ramp's top values, a preview, OK and Cancel.
class TPaletteEditer : public TForm {
public:
  TPaletteEditer();
  ~TPaletteEditer() override;
  // Shows the dialog modally on Color; OK sets Color's red, green and blue from the track bars (each
  // through its setter) and returns true; Cancel leaves Color alone.
  bool Execute(TpalColor& Color);

  TLabel lblPalette{this};
  TPalettePreview PaintBox1{this};
  TLabel lblRed{this};
  TLabel lblGreen{this};
  TLabel lblBlue{this};
  TPaletteTrackBar red{this};
  TPaletteTrackBar green{this};
  TPaletteTrackBar blue{this};
  TButton OKBtn{this};
  TButton CancelBtn{this};

protected:
  LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

private:
  void UpdatePreview();
};

#endif  // _WIN32
