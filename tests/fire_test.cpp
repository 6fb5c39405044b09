// The fire: the simulation over many frames (it needs no Windows and also builds natively), then the
// control painting, its timer and setters, and the palette dialog driven by real messages under Wine.
#include "controls/firewnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Engine helpers

TFireEngine MakeEngine(int width, int height, const std::function<void(TFireEngine&)>& setup = nullptr) {
  // The setters run before Rebuild, so the buffers and geometry are built from the changed values.
  // Two engines made with the same size start from the same seed, which the twin comparisons in
  // the smoothing tests depend on. A null setup keeps the defaults.
  TFireEngine e;
  if (setup) setup(e);
  e.Rebuild(width, height);
  return e;
}

// Heat of column x in buffer row `row` (row 0 is the bottom).
uint8_t HeatAt(const TFireEngine& e, int x, int row) {
  // The row stride is RowLength, not the width: 94 columns take 96 bytes, so row 2 starts at byte
  // 192. Indexing by width would read skewed columns.
  return e.Heat()[static_cast<size_t>(row) * e.RowLength() + static_cast<size_t>(x)];
}

::testing::AssertionResult Burn(TFireEngine& e, int frames) {
  // Stops at the first frame that fails and names it. The result goes into ASSERT_TRUE, so a test
  // does not go on to check a half-burnt state.
  for (int i = 0; i < frames; ++i)
    if (!e.NextFrame()) return ::testing::AssertionFailure() << "frame " << i << " could not be computed";
  return ::testing::AssertionSuccess();
}

// An empty vector also counts as cold. A test that relies on this result has to know that buffers
// exist, or that the fire was hot before.
bool AllCold(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes)
    if (b != kFireCold) return false;
  return true;
}

// The equality and the stream operator let EXPECT_EQ compare colours whole and print all three
// channels when they differ.
struct TRgb {
  int R, G, B;
  friend bool operator==(const TRgb& a, const TRgb& b) { return a.R == b.R && a.G == b.G && a.B == b.B; }
};

std::ostream& operator<<(std::ostream& os, const TRgb& c) {
  return os << "(" << c.R << ", " << c.G << ", " << c.B << ")";
}

// Palette entries are 0x00RRGGBB. The shifts bind tighter than the masks, so 0x00FFFFFB gives
// (255, 255, 251).
TRgb Entry(const TFirePalette& p, int i) {
  uint32_t e = p[static_cast<size_t>(i)];
  return TRgb{static_cast<int>(e >> 16 & 0xFF), static_cast<int>(e >> 8 & 0xFF), static_cast<int>(e & 0xFF)};
}

// ---------------------------------------------------------------------------------------------------------
// Random numbers

TEST(FireRandom, DrawsTheTopBitsOfEachNewStateFromTheFixedSeed) {
  // state' = state * 1664525 + 1013904223 (mod 2^32), draw = state' >> 5, worked out from 0x38549391:
  // 0x34AF37BC, 0x2AE5AFEB, 0x1C23844E, 0xBC91BF55.
  TFireRandom r;
  // The seed is spelled out here and compared with kFireSeed below, so changing the constant alone
  // fails the test. Other tests count on this exact sequence for repeatable frames.
  EXPECT_EQ(r.Seed(), 0x38549391u);
  EXPECT_EQ(r.Next(), 27621821u);
  EXPECT_EQ(r.Next(), 22490495u);
  EXPECT_EQ(r.Next(), 14752802u);
  EXPECT_EQ(r.Next(), 98864634u);
  // After four draws the seed equals the fourth state listed above, so each draw advances the
  // state exactly once and keeps the bits that the shift drops.
  EXPECT_EQ(r.Seed(), 0xBC91BF55u);
  EXPECT_EQ(TFireEngine().Random().Seed(), kFireSeed);
}

TEST(FireRandom, RemainderIsNeverNegative) {
  // 27621821 mod 3 = 2, whichever sign the modulus has.
  EXPECT_EQ(TFireRandom().Mod(3), 2);
  EXPECT_EQ(TFireRandom().Mod(-3), 2);
  // One generator is drawn from repeatedly, so the sign rule is checked over many states: for
  // modulus -7 the result has to stay within 0..6.
  TFireRandom r;
  for (int i = 0; i < 1000; ++i) {
    int64_t v = r.Mod(-7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Palette ramp

TEST(FirePaletteRamp, DefaultRampRunsFromWhiteThroughYellowAndRedToBlack) {
  // Entry 239 takes the start values and each entry below it is 4 less, with every channel cut to
  // 0..255. Entry 175 is 64 steps down: 767 - 256 = 511 shows as 255, 511 - 256 = 255, and 255 -
  // 256 = -1 shows as 0, which makes yellow. Another 64 steps leave red alone.
  const TFirePalette p = FirePaletteRamp(767, 511, 255);
  struct {
    int Index;
    TRgb Colour;
  } cases[] = {
      {239, {255, 255, 255}}, {175, {255, 255, 0}}, {111, {255, 0, 0}},
      {48, {3, 0, 0}},  // 767 - 4 * 191: a channel reaches 0 only once it is below 4
      {47, {0, 0, 0}},       {16, {0, 0, 0}},
      {238, {255, 255, 251}},  // blue left its top first
  };
  for (const auto& c : cases) EXPECT_EQ(Entry(p, c.Index), c.Colour) << "entry " << c.Index;
  for (int i = 0; i <= 47; ++i) EXPECT_EQ(Entry(p, i), (TRgb{0, 0, 0})) << "entry " << i;
  // The ramp ends at 239, the hottest value the fire uses. The entries above it stay black instead
  // of continuing the white.
  for (int i = 240; i <= 255; ++i) EXPECT_EQ(Entry(p, i), (TRgb{0, 0, 0})) << "entry " << i;
}

TEST(FirePaletteRamp, ChannelsStayWithinAByteForAnyStartValue) {
  // The cut applies to the value shown, not to the running one: INT_MAX less 4 * 223 is still far
  // above 255, so green stays full down to entry 16. Negative starts show as 0 for the whole ramp.
  const TFirePalette p = FirePaletteRamp(-5, INT_MAX, INT_MIN);
  EXPECT_EQ(Entry(p, 239), (TRgb{0, 255, 0}));
  EXPECT_EQ(Entry(p, 16), (TRgb{0, 255, 0}));
  // Small starts show the cut at the low end: 6 - 4 = 2, 4 - 4 = 0 and 3 - 4 = -1, which has to
  // become 0 and not wrap to 255. One step later red is gone too.
  const TFirePalette q = FirePaletteRamp(6, 4, 3);
  EXPECT_EQ(Entry(q, 239), (TRgb{6, 4, 3}));
  EXPECT_EQ(Entry(q, 238), (TRgb{2, 0, 0}));
  EXPECT_EQ(Entry(q, 237), (TRgb{0, 0, 0}));
}

// ---------------------------------------------------------------------------------------------------------
// Geometry: line width, burn rows, fuel edges

TEST(FireEngine, DefaultsOnAHundredSquare) {
  // Half of 100 columns is a line of 50, centred by a left edge of (100 - 50) / 2 = 25. 75 percent
  // of 100 rows gives 75 burn rows.
  TFireEngine e = MakeEngine(100, 100);
  ASSERT_TRUE(e.HasBuffers());
  EXPECT_EQ(e.RowLength(), 100u);
  EXPECT_EQ(e.LineWidth(), 50);
  EXPECT_EQ(e.LineLeft(), 25);
  EXPECT_EQ(e.BurnRows(), 75);
  EXPECT_TRUE(AllCold(e.Heat()));
  EXPECT_TRUE(AllCold(e.Fuel()));

  // The cold checks below would also pass for a fire that does not burn. These flags collect proof
  // over all frames that heat reached both the bottom row and the highest burn row.
  bool middleHot = false, topBurnRowHot = false;
  for (int frame = 0; frame < 400; ++frame) {
    ASSERT_TRUE(e.NextFrame());
    // Row 0 is this frame's fuel after its edges were forced cold: columns 0-25 and 75-99.
    for (int x = 0; x < 100; ++x) {
      // The line covers columns 25 to 75 with both ends included, and both ends are forced cold,
      // so the hot range is 26 to 74.
      if (x <= 25 || x >= 75) {
        ASSERT_EQ(HeatAt(e, x, 0), kFireCold) << "column " << x << ", frame " << frame;
      }
      middleHot |= HeatAt(e, x, 0) > kFireCold;
      topBurnRowHot |= HeatAt(e, x, 75) > kFireCold;
    }
    // Above the 75 burn rows only a target past row 75's last byte can land (at the start of row 76).
    for (int row = 76; row < 100; ++row)
      for (int x = row == 76 ? 1 : 0; x < 100; ++x)
        ASSERT_EQ(HeatAt(e, x, row), kFireCold) << "(" << x << ", row " << row << "), frame " << frame;
  }
  EXPECT_TRUE(middleHot);
  EXPECT_TRUE(topBurnRowHot);
}

TEST(FireEngine, LineWidthRoundsHalvesToEvenAndIgnoresRatiosOutsideTheOpenUnitRange) {
  // Only the 5-column case tells half-to-even from rounding halves up: 2.5 becomes 2, while 23.5
  // becomes 24 and 3.5 becomes 4 under both rules. The refused ratios include both bounds, 0 and
  // 1, and NaN, which fails every ordered comparison.
  struct {
    int Width;
    float Ratio;
    bool Accepted;
    int LineWidth;
  } cases[] = {
      {94, 0.25f, true, 24},  // 23.5
      {94, 0.5f, true, 47},   {7, 0.5f, true, 4},  // 3.5
      {5, 0.5f, true, 2},                          // 2.5
      {3, 0.9f, true, 3},     {94, 0.26f, true, 24},
      {94, 1.0f, false, 47},  {94, 0.0f, false, 47},
      {94, -0.5f, false, 47}, {94, 1.5f, false, 47},
      {94, std::numeric_limits<float>::quiet_NaN(), false, 47},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.Width) + ", ratio " + std::to_string(c.Ratio));
    TFireEngine e = MakeEngine(c.Width, 10);
    // The ratio is set after the rebuild, unlike in the setup lambdas elsewhere, so that the next
    // check can see the line width follow it immediately.
    EXPECT_EQ(e.SetEdgeRatio(c.Ratio), c.Accepted);
    EXPECT_EQ(e.LineWidth(), c.LineWidth);  // at once, without a rebuild
    // Exact float comparison is right here: an accepted ratio has to come back unchanged, and a
    // refused one has to leave the default of 0.5.
    EXPECT_EQ(e.EdgeRatio(), c.Accepted ? c.Ratio : 0.5f);
  }
}

TEST(FireEngine, BurnRowsAreTheMaxBurnShareOfTheHeightBelowTheTopRow) {
  // The row count is Height * MaxBurn / 100 rounded down and held to Height - 1. So 60 rows at 1
  // percent give 0.6, hence 0, and 60 rows at 100 percent give 59, because the row of fuel at the
  // bottom is not a burn row.
  struct {
    int Height, MaxBurn, Rows;
  } cases[] = {{100, 75, 75}, {60, 100, 59}, {60, 50, 30}, {60, 1, 0}, {3, 50, 1}, {1, 100, 0}};
  for (const auto& c : cases) {
    // ASSERT_TRUE inside a lambda leaves only the lambda, so on a refused value the engine would
    // still be built and the row count checked.
    TFireEngine e = MakeEngine(94, c.Height, [&](TFireEngine& f) { ASSERT_TRUE(f.SetMaxBurn(c.MaxBurn)); });
    EXPECT_EQ(e.BurnRows(), c.Rows) << "height " << c.Height << ", MaxBurn " << c.MaxBurn;
  }
  TFireEngine e;
  // The accepted range is 1 to 100. The values just outside it and a negative one have to be
  // ignored rather than moved to the nearest bound, so MaxBurn is still 75 afterwards.
  for (int refused : {0, 101, -5}) EXPECT_FALSE(e.SetMaxBurn(refused)) << refused;
  EXPECT_EQ(e.MaxBurn(), 75);
}

TEST(FireEngine, HeatRisesIntoTheTopRowWithFullMaxBurnAndNeverAboveTheBurnRows) {
  // 94 columns make rows of 96 bytes: the padding catches targets past a row's last column.
  TFireEngine full = MakeEngine(94, 60, [](TFireEngine& e) { e.SetMaxBurn(100); });
  // 50 percent of 60 rows is 30, so rows 1 to 30 can take heat and the cold check starts at row
  // 31. The other engine burns 59 rows, which puts its last one at row 59, the top of the picture.
  TFireEngine half = MakeEngine(94, 60, [](TFireEngine& e) { e.SetMaxBurn(50); });
  bool topHot = false;
  for (int frame = 0; frame < 300; ++frame) {
    ASSERT_TRUE(full.NextFrame());
    ASSERT_TRUE(half.NextFrame());
    // Only the 94 visible columns count. Heat in the two padding bytes would not show that the
    // flame reached the top of the picture.
    for (int x = 0; x < 94; ++x) topHot |= HeatAt(full, x, 59) > kFireCold;
    for (int row = 31; row < 60; ++row)
      for (int x = 0; x < 94; ++x) ASSERT_EQ(HeatAt(half, x, row), kFireCold) << "(" << x << ", row " << row << ")";
  }
  EXPECT_TRUE(topHot);
}

TEST(FireEngine, TargetPastARowsEndLandsAtTheStartOfTheNextRow) {
  // Rows of exactly 8 bytes, 5 burn rows, hot fuel from column 2 to 6 and drift of up to 2 columns:
  // row 6 is above the burn rows, so heat reaches it only through a target past the end of row 5, which
  // is column 0 or 1 of row 6.
  TFireEngine e = MakeEngine(8, 10, [](TFireEngine& f) {
    f.SetMaxBurn(50);
    f.SetDistribution(2);
    f.SetEdgeRatio(0.95f);  // n = 8, the whole width: the fed range's last column does not exist
  });
  // The cells checked below hold only for this geometry: 10 * 50 / 100 = 5 burn rows, and 8 * 0.95
  // = 7.6 rounds to a line of 8 columns.
  ASSERT_EQ(e.BurnRows(), 5);
  ASSERT_EQ(e.LineWidth(), 8);
  bool wrapped = false;
  for (int frame = 0; frame < 500; ++frame) {
    ASSERT_TRUE(e.NextFrame());
    // With rows of 8 bytes and no padding, column 7 plus a drift of 2 is byte 9 of row 5, which is
    // column 1 of row 6. Column 0 is reached in the same way. Nothing can land further right, so
    // the loop below expects cold from column 2 on.
    wrapped |= HeatAt(e, 0, 6) > kFireCold || HeatAt(e, 1, 6) > kFireCold;
    for (int row = 6; row < 10; ++row)
      for (int x = row == 6 ? 2 : 0; x < 8; ++x)
        ASSERT_EQ(HeatAt(e, x, row), kFireCold) << "(" << x << ", row " << row << "), frame " << frame;
  }
  EXPECT_TRUE(wrapped);
}

// ---------------------------------------------------------------------------------------------------------
// Feeding, flares, smoothing

TEST(FireEngine, FeedingCapIsKeptAsAByte) {
  // The cap is MaxHeat + 16 cut to eight bits: 250 + 16 = 266 becomes 10, 240 + 16 = 256 becomes
  // 0, and -6 + 16 is 10. A cap below kFireCold is therefore possible and has to be kept as it is.
  struct {
    int MaxHeat;
    uint8_t Cap;
  } cases[] = {{250, 10}, {240, 0}, {-6, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE("MaxHeat " + std::to_string(c.MaxHeat));
    TFireEngine e = MakeEngine(100, 20, [&](TFireEngine& f) { f.SetMaxHeat(c.MaxHeat); });
    // Every fuel byte is at least the cap, so the whole fed range, L to L + n, takes the cap.
    ASSERT_TRUE(Burn(e, 1));
    // Smoothing is still on but changes nothing here. It covers columns 26 to 74 with one
    // neighbour on each side, so each window lies inside 25 to 75, and the mean of equal bytes is
    // the same byte.
    for (int x = 0; x < 100; ++x) ASSERT_EQ(e.Fuel()[x], x >= 25 && x <= 75 ? c.Cap : kFireCold) << "column " << x;
    ASSERT_TRUE(Burn(e, 1));
    // The fuel fed in the first frame reaches row 0 of the heat buffer in the second, after its
    // end columns 25 and 75 have been forced cold. That is why this range is one column narrower
    // on each side.
    for (int x = 0; x < 100; ++x) ASSERT_EQ(HeatAt(e, x, 0), x >= 26 && x <= 74 ? c.Cap : kFireCold) << "column " << x;
  }
}

TEST(FireEngine, FeedingAddsSpreadRateAndChaosAroundItsMiddle) {
  // Chaos 1 leaves no randomness: every frame adds SpreadRate + 1 to the fed bytes, within 16 and the cap.
  // The line's two end columns restart cold each frame. (A rare flare would show as 239: not counted.)
  struct {
    // The middle is 16 + Frames * (SpreadRate + 1), held between 16 and 239. Three frames at rate
    // 4 give 16 + 15 = 31, rate -3 would sink below 16 and stays there, and rate 100 would reach
    // 319 and stops at 239.
    int SpreadRate;
    int Frames;
    uint8_t Middle;
  } exact[] = {{0, 1, 17}, {0, 5, 21}, {4, 3, 31}, {-3, 4, 16}, {100, 3, 239}};
  for (const auto& c : exact) {
    SCOPED_TRACE("SpreadRate " + std::to_string(c.SpreadRate) + ", " + std::to_string(c.Frames) + " frames");
    TFireEngine e = MakeEngine(100, 20, [&](TFireEngine& f) {
      f.SetChaos(1);
      f.SetSpreadRate(c.SpreadRate);
      // Without this, the cold end columns would be averaged into their neighbours and the middle
      // would no longer be one exact number.
      f.SetSmoothness(0);
    });
    ASSERT_TRUE(Burn(e, c.Frames));
    for (int x = 26; x <= 74; ++x) {
      // A flare byte is skipped unless 239 is the expected value itself. In that case there is
      // nothing to tell apart and the check has to run.
      if (e.Fuel()[x] == kFireHot && c.Middle != kFireHot) continue;
      ASSERT_EQ(e.Fuel()[x], c.Middle) << "column " << x;
    }
  }
  // Chaos 50, SpreadRate 20 from cold: 16 + 20 + (0..49) + 1 - 25, that is 12..61, kept at 16 and above.
  TFireEngine e = MakeEngine(1000, 4, [](TFireEngine& f) { f.SetSmoothness(0); });
  ASSERT_TRUE(Burn(e, 1));
  // The extremes start reversed so that the first sample replaces both. Flares are left out below,
  // since a single 239 would hide the true maximum of 61.
  int lowest = 255, highest = 0;
  for (int x = e.LineLeft(); x <= e.LineLeft() + e.LineWidth(); ++x) {
    if (e.Fuel()[x] == kFireHot) continue;
    lowest = std::min<int>(lowest, e.Fuel()[x]);
    highest = std::max<int>(highest, e.Fuel()[x]);
  }
  EXPECT_EQ(lowest, 16);
  EXPECT_EQ(highest, 61);
}

TEST(FireEngine, FlareHeatsFiveFuelBytesToTheTop) {
  // n = 6: the flare's start is L + (rand mod 1) = 3. No smoothing, so the five bytes stay as set.
  TFireEngine e = MakeEngine(12, 10, [](TFireEngine& f) {
    // The assertion checks that 399, the highest accepted value, is not refused. Otherwise the
    // default would stay in force and a flare in the first frame would be a matter of chance.
    ASSERT_TRUE(f.SetFlammability(399));  // rand mod 1: a flare every frame
    f.SetSmoothness(0);
  });
  ASSERT_EQ(e.LineWidth(), 6);
  ASSERT_TRUE(Burn(e, 1));
  // Feeding alone lifts a cold byte to 61 at most in the first frame, so kFireHot can only come
  // from the flare. It has to cover exactly columns 3 to 7.
  for (int x = 0; x < 12; ++x) EXPECT_EQ(e.Fuel()[x] == kFireHot, x >= 3 && x <= 7) << "column " << x;
}

TEST(FireEngine, FlareOnALineOfFiveOrFewerColumnsPutsTheFireOut) {
  // A flare is five bytes long and its start is drawn from n - 5 places. For n = 5 that modulus is
  // 0, and for the shorter lines it is negative, so no start exists. A width of 1 gives 0.5, which
  // rounds to a line of 0.
  struct {
    int Width;
    int LineWidth;
  } cases[] = {{10, 5}, {2, 1}, {1, 0}};
  for (const auto& c : cases) {
    TFireEngine e = MakeEngine(c.Width, 10, [](TFireEngine& f) { f.SetFlammability(399); });
    ASSERT_EQ(e.LineWidth(), c.LineWidth);
    EXPECT_FALSE(e.NextFrame()) << "width " << c.Width;
  }
  // With the usual flammability such a fire burns until its first flare is due.
  TFireEngine e = MakeEngine(10, 10);
  // Only successful frames are counted, and the engine's own counter has to agree, so the frame
  // that fails is not included. The limit of 2000 keeps the loop finite if the fire does not go
  // out.
  int frames = 0;
  while (frames < 2000 && e.NextFrame()) ++frames;
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 2000);
  EXPECT_EQ(e.FramesComputed(), static_cast<uint64_t>(frames));
}

TEST(FireEngine, FrameThatCannotBeComputedChangesNothing) {
  struct {
    const char* Name;
    std::function<void(TFireEngine&)> Set;
  } cases[] = {
      {"Chaos 0", [](TFireEngine& e) { e.SetChaos(0); }},
      {"Chaos -5", [](TFireEngine& e) { e.SetChaos(-5); }},
      {"Decay -1 (modulus 0)", [](TFireEngine& e) { e.SetDecay(-1); }},
      {"Distribution -1 (modulus 0)", [](TFireEngine& e) { e.SetDistribution(-1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFireEngine e = MakeEngine(40, 30);
    // The fire burns first, so that both buffers hold a pattern. On cold buffers, a failing frame
    // that cleared them would go unnoticed.
    ASSERT_TRUE(Burn(e, 20));
    // These are copies, not references. A reference would follow the engine and the comparison
    // after the failing frame would prove nothing.
    const std::vector<uint8_t> heat = e.Heat(), fuel = e.Fuel();
    const uint32_t seed = e.Random().Seed();
    c.Set(e);
    EXPECT_FALSE(e.NextFrame());
    EXPECT_EQ(e.Heat(), heat);
    EXPECT_EQ(e.Fuel(), fuel);
    // An unchanged seed means that the failing frame leaves no draw behind, so after the setting
    // is corrected the fire goes on with the same sequence.
    EXPECT_EQ(e.Random().Seed(), seed);
  }
  // Odd but computable: Chaos 1 and negative moduli other than 0.
  TFireEngine e = MakeEngine(40, 30, [](TFireEngine& f) {
    f.SetChaos(1);
    f.SetDecay(-4);
    f.SetDistribution(-3);
  });
  EXPECT_TRUE(Burn(e, 50));
}

TEST(FireEngine, SmoothingNeedsALineOfTwiceItsReach) {
  // 100 columns: a line of 50. Smoothing takes no random numbers, so a twin without it stays in step
  // exactly when smoothing does nothing.
  struct {
    // The limit is 2 * Smoothness <= 50. At 25 the smoothed range runs from 25 + 25 to 75 - 25,
    // which is the single column 50, and at 26 it would be empty. Zero and negative values switch
    // smoothing off.
    int Smoothness;
    bool Smooths;
  } cases[] = {{30, false}, {26, false}, {25, true}, {1, true}, {0, false}, {-3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("Smoothness " + std::to_string(c.Smoothness));
    TFireEngine smoothed = MakeEngine(100, 40, [&](TFireEngine& f) { f.SetSmoothness(c.Smoothness); });
    TFireEngine plain = MakeEngine(100, 40, [](TFireEngine& f) { f.SetSmoothness(0); });
    ASSERT_TRUE(Burn(smoothed, 30));
    ASSERT_TRUE(Burn(plain, 30));
    // Both engines have drawn the same random numbers, so equal fuel after 30 frames means that
    // smoothing changed no byte, and one smoothed byte is enough to make them differ.
    EXPECT_EQ(smoothed.Fuel() != plain.Fuel(), c.Smooths);
  }
}

TEST(FireEngine, SmoothingRunsInPlaceFromLeftToRight) {
  // One frame from cold: the twin without smoothing holds this frame's fuel before smoothing. Each
  // smoothed byte is the mean of its window, whose left part already holds smoothed values.
  for (int s : {1, 2, 5}) {
    SCOPED_TRACE("Smoothness " + std::to_string(s));
    TFireEngine smoothed = MakeEngine(60, 10, [&](TFireEngine& f) { f.SetSmoothness(s); });
    TFireEngine plain = MakeEngine(60, 10, [](TFireEngine& f) { f.SetSmoothness(0); });
    ASSERT_TRUE(Burn(smoothed, 1));
    ASSERT_TRUE(Burn(plain, 1));
    // References are enough here because neither engine advances again before the comparison ends.
    const std::vector<uint8_t>& after = smoothed.Fuel();
    const std::vector<uint8_t>& before = plain.Fuel();
    const int L = smoothed.LineLeft(), n = smoothed.LineWidth();
    int changed = 0;
    for (int x = 0; x < 60; ++x) {
      // Only columns whose whole window lies on the line are smoothed. With a line of 30 starting
      // at 15 and a reach of 5, these are columns 20 to 40, and the window of column 20 is 15 to
      // 25.
      if (x < L + s || x > L + n - s) {
        EXPECT_EQ(after[x], before[x]) << "column " << x << " is outside the smoothed range";
        continue;
      }
      int sum = 0;
      // The left part is taken from the smoothed fuel and the column itself and the right part
      // from the unsmoothed. Using the unsmoothed bytes on both sides would describe smoothing
      // through a second buffer, which gives other values.
      for (int i = x - s; i < x; ++i) sum += after[i];
      for (int i = x; i <= x + s; ++i) sum += before[i];
      EXPECT_EQ(after[x], sum / (2 * s + 1)) << "column " << x;
      changed += after[x] != before[x];
    }
    // If smoothing left all bytes alone and the means happened to agree, the loop would pass; this
    // makes sure that it did some work.
    EXPECT_GT(changed, 0);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Mask and display buffer

TFireMask UniformMask(int w, int h, bool open) {
  TFireMask m;
  m.Width = w;
  m.Height = h;
  // A mask row is rounded up to whole bytes, with one bit per pixel: 30 pixels take 4 bytes. A set
  // bit lets the flame show.
  m.Stride = (static_cast<size_t>(w) + 7) / 8;
  m.Bits.assign(m.Stride * static_cast<size_t>(h), open ? 0xFF : 0x00);
  return m;
}

TEST(FireEngine, MaskSitsOnTheBottomLeftCorner) {
  TFireMask dot = UniformMask(16, 4, false);
  // The highest bit is the leftmost pixel, so 0x40 is x = 1. Mask rows run from the top while
  // buffer rows run from the bottom, so the top row of this 4-row mask lies on buffer row 3.
  dot.Bits[0] = 0x40;  // top row, second pixel
  struct {
    const char* Name;
    TFireMask Mask;
    // Whether buffer pixel (x, row) shows the heat; false: it is black (0).
    std::function<bool(int x, int row)> Shows;
  } cases[] = {
      {"narrower and shorter, closed", UniformMask(8, 5, false), [](int x, int row) { return x >= 8 || row >= 5; }},
      {"larger than the fire, closed", UniformMask(30, 25, false), [](int, int) { return false; }},
      {"open", UniformMask(8, 5, true), [](int, int) { return true; }},
      {"one open pixel", dot, [](int x, int row) { return x >= 16 || row >= 4 || (x == 1 && row == 3); }},
      {"none", TFireMask{}, [](int, int) { return true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFireEngine e = MakeEngine(20, 16);
    e.SetMask(c.Mask);
    ASSERT_TRUE(Burn(e, 30));
    // The display buffer is filled only here. Burning frames changes the heat buffer, so reading
    // the display without this call would not show the current frame.
    e.Compose();
    for (int row = 0; row < 16; ++row)
      for (int x = 0; x < 20; ++x) {
        uint8_t shown = e.Display()[static_cast<size_t>(row) * e.RowLength() + static_cast<size_t>(x)];
        // A closed pixel is 0 and not kFireCold, which sets it apart from a cold pixel that is
        // merely not burning. Where the mask does not reach, the heat shows unchanged.
        ASSERT_EQ(shown, c.Shows(x, row) ? HeatAt(e, x, row) : 0) << "(" << x << ", row " << row << ")";
      }
  }
}

// Pixel (x, y from the top) of a 24-bit DIB.
void PutPixel24(bmp::TDib& d, int x, int y, uint32_t rgb) {
  // DIB rows are stored from the bottom up and padded to four bytes: ten pixels take 30 bytes, so
  // the stride is 32 and the top row of three starts at byte 64. Within a pixel the order is blue,
  // green, red.
  uint8_t* p = d.Bits.data() + static_cast<size_t>(d.Height - 1 - y) * d.Stride() + static_cast<size_t>(x) * 3;
  p[0] = static_cast<uint8_t>(rgb);
  p[1] = static_cast<uint8_t>(rgb >> 8);
  p[2] = static_cast<uint8_t>(rgb >> 16);
}

TEST(FireMask, OnlyTheTransparentColourLetsTheFlameThrough) {
  bmp::TDib colour = bmp::MakeDib(10, 3, 24);
  PutPixel24(colour, 0, 0, 0xFFFFFF);
  PutPixel24(colour, 1, 0, 0xFFFFFE);  // nearly white is not white
  PutPixel24(colour, 9, 2, 0xFFFFFF);
  PutPixel24(colour, 5, 1, 0xFF0000);  // red, 0x00RRGGBB in a DIB

  bmp::TDib mono = bmp::MakeDib(10, 3, 1);  // palette black, white
  mono.Palette = {0x000000, 0xFFFFFF};
  mono.Bits[static_cast<size_t>(2) * mono.Stride()] = 0x80;  // top row, first pixel
  mono.Bits[1] = 0x40;                                        // bottom row, tenth pixel

  struct {
    const char* Name;
    const bmp::TDib& Picture;
    // A TColor keeps red in its low byte and the DIB keeps it in the high one. Red is in the table
    // because it reads as blue if the channels are not swapped; white looks the same either way
    // and could not show that.
    TColor Transparent;
    std::vector<std::pair<int, int>> Open;
  } cases[] = {
      {"24-bit, white", colour, clWhite, {{0, 0}, {9, 2}}},
      {"24-bit, red", colour, clRed, {{5, 1}}},
      {"1-bit, white", mono, clWhite, {{0, 0}, {9, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFireMask m = MakeFireMask(c.Picture, c.Transparent);
    ASSERT_EQ(m.Width, 10);
    ASSERT_EQ(m.Height, 3);
    // Ten bits fit in two bytes. Mask rows are padded to bytes only, while the 1-bit DIB pads its
    // rows to four bytes, so the rows cannot be copied over as one block.
    ASSERT_EQ(m.Stride, 2u);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 10; ++x) {
        bool open = false;
        for (auto [ox, oy] : c.Open) open |= ox == x && oy == y;
        EXPECT_EQ(m.Bit(x, y), open) << "(" << x << ", " << y << ")";
      }
  }
  // A picture without pixels gives the empty mask, which the engine treats as no mask, so the
  // whole fire shows.
  EXPECT_TRUE(MakeFireMask(bmp::TDib{}, clWhite).Empty());
}

TEST(FireEngine, NoBuffersForAnEmptyOrOversizedArea) {
  // The sizes cover zero, a negative side and products too large for 32 bits: 70000 * 70000 is
  // 4,900,000,000. All have to end without buffers instead of with a wrapped, too small size.
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-3, 5}, {INT_MAX, INT_MAX}, {70000, 70000}}) {
    TFireEngine e = MakeEngine(w, h);
    EXPECT_FALSE(e.HasBuffers()) << w << " x " << h;
    EXPECT_TRUE(e.NextFrame());  // nothing to burn is no failure
    // Composing also has to cope with missing buffers, since a control without an area can still
    // be asked to paint.
    e.Compose();
    EXPECT_EQ(e.FramesComputed(), 0u);
  }
}

TEST(FireEngine, RebuildStartsColdAndKeepsTheRandomSequence) {
  TFireEngine e = MakeEngine(30, 20);
  ASSERT_TRUE(Burn(e, 10));
  const uint32_t seed = e.Random().Seed();
  e.Rebuild(30, 20);
  EXPECT_TRUE(AllCold(e.Heat()));
  EXPECT_TRUE(AllCold(e.Fuel()));
  // The seed is carried over, so a rebuilt fire does not replay the flames it showed after its
  // first start.
  EXPECT_EQ(e.Random().Seed(), seed);
}

}  // namespace

#ifdef _WIN32

#include <windows.h>

#include <memory>
#include <sstream>

#include "platform/Forms.h"
#include "tests/TestApplication.h"

namespace {

std::string Hex(TColor c) {
  std::ostringstream s;
  s << "0x" << std::hex << c;
  return s.str();
}

// Swaps red and blue, because a palette entry is 0x00RRGGBB and a TColor is 0x00BBGGRR. Yellow,
// 0x00FFFF00, becomes 0x0000FFFF.
TColor EntryColor(const TFirePalette& p, uint8_t heat) {
  uint32_t e = p[heat];
  return (e >> 16 & 0xFF) | (e & 0xFF00) | (e & 0xFF) << 16;
}

TBitmap Render(TCustomControl& c) {
  TBitmap out(c.Width(), c.Height());
  // The bitmap starts in a colour that stands out from the expected pictures, so a pixel the
  // control leaves unpainted shows up as a difference.
  out.Canvas().Brush().SetColor(0x123456);
  out.Canvas().FillRect(Rect(0, 0, c.Width(), c.Height()));
  c.PaintTo(out.Canvas().Handle());
  return out;
}

// The same through the window: what the control answers to WM_PRINTCLIENT.
TBitmap RenderWindow(TWinControl& c) {
  TBitmap out(c.Width(), c.Height());
  out.Canvas().Brush().SetColor(0x123456);
  out.Canvas().FillRect(Rect(0, 0, c.Width(), c.Height()));
  // The message carries the target device context in its WPARAM. SendMessageW returns only after
  // the window has handled it, so the bitmap is complete on the next line.
  SendMessageW(c.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(out.Canvas().Handle()), PRF_CLIENT);
  return out;
}

bool SameImage(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// Calls the timer handler directly, so a test gets its frames without waiting for time or
// messages. The handler itself decides whether a frame is computed, which the tests on stopped and
// parentless fires make use of.
void Tick(TFire& f, int frames) {
  for (int i = 0; i < frames; ++i) f.TimerTick();
}

class FireTest : public ::testing::Test {
protected:
  // Each test gets its own form as the parent. The fires are local to the test body, so they are
  // destroyed before the form.
  TForm Form;
};

TEST_F(FireTest, NewFireHasItsDefaults) {
  TFire f(&Form);
  EXPECT_EQ(f.Width(), 100);
  EXPECT_EQ(f.Height(), 100);
  EXPECT_EQ(f.Decay(), 5);
  EXPECT_TRUE(f.Mask().Empty());
  EXPECT_EQ(f.TransparentColor(), clWhite);
  EXPECT_EQ(f.Flammability(), 385);
  EXPECT_EQ(f.MaxHeat(), 223);
  EXPECT_EQ(f.SpreadRate(), 20);
  EXPECT_EQ(f.Smoothness(), 1);
  EXPECT_EQ(f.Distribution(), 1);
  EXPECT_EQ(f.Chaos(), 50);
  EXPECT_TRUE(f.Burning());
  EXPECT_TRUE(f.TimerEnabled());
  EXPECT_EQ(f.MaxBurn(), 75);
  EXPECT_EQ(f.Interval(), 50);
  EXPECT_EQ(f.EdgeRatio(), 0.5f);
  EXPECT_EQ(f.FirePalette().Red(), 767);
  EXPECT_EQ(f.FirePalette().Green(), 511);
  EXPECT_EQ(f.FirePalette().Blue(), 255);
  EXPECT_EQ(f.PaletteTable(), FirePaletteRamp(767, 511, 255));
  EXPECT_EQ(f.Engine().Width(), 100);
  EXPECT_EQ(f.Engine().LineWidth(), 50);
}

TEST_F(FireTest, InertUntilItHasAParent) {
  TFire f;
  EXPECT_FALSE(f.Engine().HasBuffers());
  // Ticks without buffers neither count as frames nor put the fire out, because the engine reports
  // success when there is nothing to burn. The fire can therefore start as soon as it gets a
  // parent.
  Tick(f, 5);
  EXPECT_TRUE(f.Burning());
  EXPECT_EQ(f.Engine().FramesComputed(), 0u);
  f.SetParent(&Form);
  ASSERT_TRUE(f.Engine().HasBuffers());
  Tick(f, 5);
  EXPECT_EQ(f.Engine().FramesComputed(), 5u);
}

TEST_F(FireTest, PaintsTheDisplayBufferThroughThePalette) {
  TFire f(&Form);
  f.SetBounds(0, 0, 42, 30);  // rows of 44 bytes: padding must not shift the picture
  TBitmap mask(10, 6);
  // Black is not the transparent colour, which is white by default, so this mask is closed
  // everywhere and covers the 10 by 6 pixels at the bottom left.
  mask.Canvas().Brush().SetColor(clBlack);
  mask.Canvas().FillRect(Rect(0, 0, 10, 6));
  f.SetMask(mask);
  Tick(f, 40);
  const TBitmap shot = RenderWindow(f);
  const TFireEngine& e = f.Engine();
  int bright = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 42; ++x) {
      const int row = 29 - y;  // the buffers keep the bottom row first
      const uint8_t heat = e.Display()[static_cast<size_t>(row) * e.RowLength() + static_cast<size_t>(x)];
      const TColor want = EntryColor(f.PaletteTable(), heat);
      ASSERT_EQ(shot.Pixel(x, y), want) << "(" << x << ", " << y << ") " << Hex(shot.Pixel(x, y)) << " vs " << Hex(want);
      if (x < 10 && row < 6) {
        ASSERT_EQ(heat, 0) << "masked (" << x << ", " << y << ")";
      }
      // The low byte of a TColor is red, so this counts the pixels with full red.
      bright += (want & 0xFF) == 0xFF;
    }
  EXPECT_GT(bright, 20);  // a real flame, not a black picture compared with a black buffer
}

TEST_F(FireTest, MaskFollowsTheTransparentColour) {
  TFire f(&Form);
  f.SetBounds(0, 0, 40, 30);
  TBitmap mask(20, 10);
  mask.Canvas().Brush().SetColor(clWhite);
  mask.Canvas().FillRect(Rect(0, 0, 10, 10));
  mask.Canvas().Brush().SetColor(clRed);
  mask.Canvas().FillRect(Rect(10, 0, 20, 10));
  f.SetMask(mask);
  Tick(f, 40);
  for (TColor transparent : {clWhite, clRed}) {
    SCOPED_TRACE(Hex(transparent));
    f.SetTransparentColor(transparent);
    // The returned bitmap is not needed. Painting is what composes the display buffer with the new
    // transparent colour, and without it the checks would read the old picture.
    Render(f);
    const TFireEngine& e = f.Engine();
    for (int row = 0; row < 30; ++row)
      for (int x = 0; x < 40; ++x) {
        // The left half of the mask is white and the right half red. With white transparent the
        // right half covers the fire, with red the left half does. The colour changes after the
        // mask was set, so the mask has to be derived again from the picture.
        const bool masked = row < 10 && x < 20 && ((x < 10) != (transparent == clWhite));
        const uint8_t heat = e.Heat()[static_cast<size_t>(row) * e.RowLength() + static_cast<size_t>(x)];
        const uint8_t shown = e.Display()[static_cast<size_t>(row) * e.RowLength() + static_cast<size_t>(x)];
        ASSERT_EQ(shown, masked ? 0 : heat) << "(" << x << ", row " << row << ")";
      }
  }
}

TEST_F(FireTest, GoingOutStopsTheTimerAndKeepsThePicture) {
  TFire f(&Form);
  f.SetBounds(0, 0, 40, 30);
  Tick(f, 20);
  const TBitmap before = Render(f);
  f.SetBurning(false);
  EXPECT_FALSE(f.TimerEnabled());
  // The handler is called although the timer is off. A tick that arrives late must not compute a
  // frame, so the count has to stay at 20.
  Tick(f, 5);
  EXPECT_EQ(f.Engine().FramesComputed(), 20u);
  EXPECT_TRUE(SameImage(Render(f), before));
  f.SetBurning(true);
  EXPECT_TRUE(f.TimerEnabled());
  Tick(f, 1);
  EXPECT_EQ(f.Engine().FramesComputed(), 21u);
}

TEST_F(FireTest, TheTimerAnimatesTheFire) {
  TFire f(&Form);
  f.SetBounds(0, 0, 40, 30);
  f.SetInterval(10);
  // A guard against a dead timer; the test waits for frames, not for time.
  bool gaveUp = false;
  TMessageWindow guard([&](UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg != WM_TIMER) return false;
    gaveUp = true;
    return true;
  });
  // The guard also gives the waiting loop a message to wake up on. Without it, a fire whose timer
  // sends nothing could block the test instead of failing it.
  SetTimer(guard.Handle(), 1, 20000, nullptr);
  while (f.Engine().FramesComputed() < 3 && !gaveUp) Application->HandleMessage();
  KillTimer(guard.Handle(), 1);
  EXPECT_GE(f.Engine().FramesComputed(), 3u);
}

TEST_F(FireTest, FrameThatCannotBeComputedPutsTheFireOutSilently) {
  struct {
    const char* Name;
    std::function<void(TFire&)> Set;
  } cases[] = {
      {"Chaos 0", [](TFire& f) { f.SetChaos(0); }},
      {"Chaos -5", [](TFire& f) { f.SetChaos(-5); }},
      {"flare on a line of 5", [](TFire& f) {
         // Ten columns give a line of five, and a flammability of 399 makes a flare due in the
         // first frame, so a single tick is enough to fail.
         f.SetBounds(0, 0, 10, 20);
         f.SetFlammability(399);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFire f(&Form);
    c.Set(f);
    f.TimerTick();  // an unexpected message box would fail the test
    EXPECT_FALSE(f.Burning());
    EXPECT_FALSE(f.TimerEnabled());
  }
}

TEST_F(FireTest, SettersAcceptOrIgnoreValues) {
  using TGet = std::function<double(const TFire&)>;
  const TGet flammability = [](const TFire& f) { return f.Flammability(); };
  const TGet maxBurn = [](const TFire& f) { return f.MaxBurn(); };
  const TGet interval = [](const TFire& f) { return f.Interval(); };
  const TGet ratio = [](const TFire& f) { return f.EdgeRatio(); };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    const char* Name;
    std::function<void(TFire&)> Set;
    TGet Get;
    // Refused values expect the defaults 385, 75, 50 and 0.5. The getters return double, which
    // holds these integers, 0.25 and 0.5 exactly, so plain equality is enough.
    double Expected;
  } cases[] = {
      {"Flammability 399", [](TFire& f) { f.SetFlammability(399); }, flammability, 399},
      {"Flammability 1", [](TFire& f) { f.SetFlammability(1); }, flammability, 1},
      {"Flammability 400", [](TFire& f) { f.SetFlammability(400); }, flammability, 385},
      {"Flammability 0", [](TFire& f) { f.SetFlammability(0); }, flammability, 385},
      {"Flammability -1", [](TFire& f) { f.SetFlammability(-1); }, flammability, 385},
      {"MaxBurn 100", [](TFire& f) { f.SetMaxBurn(100); }, maxBurn, 100},
      {"MaxBurn 1", [](TFire& f) { f.SetMaxBurn(1); }, maxBurn, 1},
      {"MaxBurn 101", [](TFire& f) { f.SetMaxBurn(101); }, maxBurn, 75},
      {"MaxBurn 0", [](TFire& f) { f.SetMaxBurn(0); }, maxBurn, 75},
      {"Interval 1", [](TFire& f) { f.SetInterval(1); }, interval, 1},
      {"Interval 0", [](TFire& f) { f.SetInterval(0); }, interval, 50},
      {"Interval -10", [](TFire& f) { f.SetInterval(-10); }, interval, 50},
      {"EdgeRatio 0.25", [](TFire& f) { f.SetEdgeRatio(0.25f); }, ratio, 0.25},
      {"EdgeRatio 1", [](TFire& f) { f.SetEdgeRatio(1.0f); }, ratio, 0.5},
      {"EdgeRatio 0", [](TFire& f) { f.SetEdgeRatio(0.0f); }, ratio, 0.5},
      {"EdgeRatio NaN", [&](TFire& f) { f.SetEdgeRatio(nan); }, ratio, 0.5},
      {"Decay -7, unchecked", [](TFire& f) { f.SetDecay(-7); }, [](const TFire& f) { return f.Decay(); }, -7},
      {"MaxHeat 1000, unchecked", [](TFire& f) { f.SetMaxHeat(1000); },
       [](const TFire& f) { return f.MaxHeat(); }, 1000},
      {"Chaos 0, unchecked", [](TFire& f) { f.SetChaos(0); }, [](const TFire& f) { return f.Chaos(); }, 0},
  };
  for (const auto& c : cases) {
    // Each case starts with a new fire. Otherwise a refused value could leave an earlier case's
    // setting in place and the expected default would be wrong.
    TFire f(&Form);
    c.Set(f);
    EXPECT_EQ(c.Get(f), c.Expected) << c.Name;
  }
}

TEST_F(FireTest, RebuildsOnParentSizePaletteAndMaxBurnChangesOnly) {
  struct {
    const char* Name;
    std::function<void(TFire&, TForm&)> Change;
    bool Rebuilds;
  } cases[] = {
      {"accepted MaxBurn", [](TFire& f, TForm&) { f.SetMaxBurn(50); }, true},
      {"ignored MaxBurn", [](TFire& f, TForm&) { f.SetMaxBurn(0); }, false},
      {"palette red", [](TFire& f, TForm&) { f.FirePalette().SetRed(300); }, true},
      {"whole palette", [](TFire& f, TForm&) { f.SetFirePalette(TpalColor(300, 400, 500)); }, true},
      {"new size", [](TFire& f, TForm&) { f.SetBounds(0, 0, 50, 40); }, true},
      {"moved, same size", [](TFire& f, TForm&) { f.SetBounds(7, 9, 60, 50); }, false},
      {"parent set again", [](TFire& f, TForm& form) { f.SetParent(&form); }, true},
      {"decay", [](TFire& f, TForm&) { f.SetDecay(2); }, false},
      {"edge ratio", [](TFire& f, TForm&) { f.SetEdgeRatio(0.3f); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFire f(&Form);
    f.SetBounds(0, 0, 60, 50);
    Tick(f, 30);
    // Cold heat is the sign of a rebuild below, so the fire has to be burning before the change.
    // Otherwise each case would look like a rebuild.
    ASSERT_FALSE(AllCold(f.Engine().Heat()));
    c.Change(f, Form);
    EXPECT_EQ(AllCold(f.Engine().Heat()), c.Rebuilds);
    EXPECT_EQ(f.Engine().Width(), f.Width());
    EXPECT_EQ(f.Engine().Height(), f.Height());
  }
}

TEST_F(FireTest, PaletteChangesRebuildTheColourTable) {
  TFire f(&Form);
  f.SetFirePalette(TpalColor(300, 400, 500));
  EXPECT_EQ(f.FirePalette().Red(), 300);
  EXPECT_EQ(f.FirePalette().Green(), 400);
  EXPECT_EQ(f.FirePalette().Blue(), 500);
  EXPECT_EQ(f.PaletteTable(), FirePaletteRamp(300, 400, 500));
  // FirePalette gives access to the fire's own palette object. Changing one channel there has to
  // reach the colour table without a call to SetFirePalette.
  f.FirePalette().SetGreen(260);
  EXPECT_EQ(f.PaletteTable(), FirePaletteRamp(300, 260, 500));
  Tick(f, 20);
  const TBitmap shot = Render(f);
  // y = 99 is the bottom line of the picture and so row 0 of the buffer, which makes the index
  // simply the column. Column 50 lies in the middle of the fuel line.
  EXPECT_EQ(shot.Pixel(50, 99), EntryColor(f.PaletteTable(), f.Engine().Display()[50]));
}


TEST_F(FireTest, RebuildsAndPaintsKeepNoGdiObjects) {
  TBitmap target(60, 50);
  // Asking for the canvas here creates what it needs before the first count, so that it is not
  // taken for an object the fire left behind.
  target.Canvas();
  auto cycle = [&] {
    TFire f(&Form);
    f.SetBounds(0, 0, 60, 50);
    for (int i = 0; i < 10; ++i) {
      // The value differs on each pass, so each one is a real palette change and rebuilds the fire
      // before it is painted.
      f.FirePalette().SetRed(300 + i);
      Tick(f, 2);
      f.PaintTo(target.Canvas().Handle());
    }
  };
  cycle();  // first use creates what lives as long as the program
  const unsigned before = GdiObjectCount();
  for (int i = 0; i < 5; ++i) cycle();
  EXPECT_EQ(GdiObjectCount(), before);
}

// ---------------------------------------------------------------------------------------------------------
// Palette dialog

// Runs an action from inside the next modal loop: a message posted now is handled only once the loop runs.
class TInsideModal {
public:
  explicit TInsideModal(std::function<void()> action)
      : FAction(std::move(action)), FWindow([this](UINT msg, WPARAM, LPARAM, LRESULT&) {
          if (msg != WM_APP) return false;
          // Set before the action runs, so it tells that the loop reached the action even if a
          // failed assertion returns from it early.
          FRan = true;
          FAction();
          return true;
        }) {
    // Posting is essential: a sent message would run the action here, before the dialog opens. The
    // object therefore has to be created just before the call that starts the modal loop, and it
    // acts once.
    PostMessageW(FWindow.Handle(), WM_APP, 0, 0);
  }
  bool Ran() const { return FRan; }

private:
  std::function<void()> FAction;
  bool FRan = false;
  // Declared last, so the action and the flag exist before the window can call back, and the
  // window is destroyed before them. The callback holds this object's address, so the object must
  // stay where it was created.
  TMessageWindow FWindow;
};

TPaletteEditer* OpenEditor() {
  HWND h = FindWindowW(L"QuilloForm", L"Edit Palette");
  // The result is null when the window found is not a palette editor.
  return dynamic_cast<TPaletteEditer*>(TWinControl::FromHandle(h));
}

// Goes straight to the control and returns after the key is handled, so the new position can be
// checked on the next line. It does not pass through the dialog's message loop.
void Press(TWinControl& c, WPARAM key) { SendMessageW(c.Handle(), WM_KEYDOWN, key, 0); }

void ClickButton(TPaletteEditer& editor, TButton& b) {
  // Sends the notification that a clicked button gives its parent, so neither the mouse position
  // nor the focus matters.
  SendMessageW(editor.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b.Handle()), BN_CLICKED),
               reinterpret_cast<LPARAM>(b.Handle()));
}

TEST(PaletteEditer, PreviewShowsTheHottestColourAtTheLeft) {
  TForm form;
  TPalettePreview preview(&form);
  preview.SetColors(767, 511, 255);
  const TBitmap shot = Render(preview);
  // Column x shows palette entry 239 - x: x = 64 is entry 175, yellow, and x = 128 is entry 111,
  // red. From x = 192, entry 47, the ramp is black. The three heights below check that a column
  // has one colour from top to bottom.
  struct {
    int X;
    TColor Colour;
  } cases[] = {{0, clWhite}, {64, clYellow}, {128, clRed}, {192, clBlack}, {238, clBlack}};
  for (const auto& c : cases)
    for (int y : {0, 10, 19}) EXPECT_EQ(shot.Pixel(c.X, y), c.Colour) << "(" << c.X << ", " << y << ")";
}

TEST(PaletteEditer, ClosingWritesTheTrackBarsBackOnlyOnOk) {
  // Every case shows the dialog once, and under Wine without a window manager each hide of a captioned
  // window waits two seconds: the cases are few and each checks several things.
  struct TRgbValues {
    int32_t R, G, B;
  };
  struct {
    const char* Name;
    TRgbValues Open;
    TRgbValues Thumbs;  // where the track bars start: the values kept to 255..767
    // Enter and Escape are posted, not sent like the other keys, so that they come through the
    // modal loop, where the dialog can act on them while a track bar is the target.
    std::function<void(TPaletteEditer&)> Close;
    bool Ok;
  } cases[] = {
      {"OK button", {300, 400, 500}, {300, 400, 500}, [](TPaletteEditer& e) { ClickButton(e, e.OKBtn); }, true},
      {"Enter", {100, 2000, 600}, {255, 767, 600},
       [](TPaletteEditer& e) { PostMessageW(e.red.Handle(), WM_KEYDOWN, VK_RETURN, 0); }, true},
      {"Cancel button", {300, 400, 500}, {300, 400, 500}, [](TPaletteEditer& e) { ClickButton(e, e.CancelBtn); },
       false},
      {"Escape", {100, 2000, 600}, {255, 767, 600},
       [](TPaletteEditer& e) { PostMessageW(e.blue.Handle(), WM_KEYDOWN, VK_ESCAPE, 0); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TpalColor colour(c.Open.R, c.Open.G, c.Open.B);
    int changes = 0;
    // Counts the writes to the caller's colour. Moving the track bars must not touch it while the
    // dialog is open, or Cancel would have something to undo.
    colour.OnChange = [&] { ++changes; };
    TPaletteEditer editor;
    // The user drags red to the top, green to the bottom and moves blue one step up.
    const TRgbValues moved{767, 255, c.Thumbs.B + 1};
    // Created before Execute, which does not return until the dialog closes. All checks on the
    // open dialog therefore run from inside that call.
    TInsideModal inside([&] {
      ASSERT_EQ(OpenEditor(), &editor);
      EXPECT_TRUE(editor.Visible());
      EXPECT_EQ(editor.red.Position(), c.Thumbs.R);
      EXPECT_EQ(editor.green.Position(), c.Thumbs.G);
      EXPECT_EQ(editor.blue.Position(), c.Thumbs.B);
      EXPECT_EQ(editor.PaintBox1.Table(), FirePaletteRamp(c.Thumbs.R, c.Thumbs.G, c.Thumbs.B));
      // End and Home go to the limits of the track bar, 767 and 255, and Right moves one step. The
      // preview has to follow each move, so its table is compared again before the dialog closes.
      Press(editor.red, VK_END);
      Press(editor.green, VK_HOME);
      Press(editor.blue, VK_RIGHT);
      EXPECT_EQ(editor.PaintBox1.Table(), FirePaletteRamp(moved.R, moved.G, moved.B));
      c.Close(editor);
    });
    EXPECT_EQ(editor.Execute(colour), c.Ok);
    EXPECT_TRUE(inside.Ran());
    EXPECT_FALSE(editor.Visible());
    // After Cancel the colour keeps the values it was opened with, even those outside the track
    // bars' range: 100 and 2000 stay and are not replaced by 255 and 767.
    const TRgbValues want = c.Ok ? moved : c.Open;
    EXPECT_EQ(colour.Red(), want.R);
    EXPECT_EQ(colour.Green(), want.G);
    EXPECT_EQ(colour.Blue(), want.B);
    // On OK all three channels differ from their old values, and each write reports one change.
    EXPECT_EQ(changes, c.Ok ? 3 : 0);
  }
}

TEST_F(FireTest, EditPaletteRebuildsTheFireOnOk) {
  TFire f(&Form);
  f.SetBounds(0, 0, 50, 40);
  Tick(f, 20);
  TInsideModal inside([&] {
    TPaletteEditer* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    // The default blue of 255 is the lowest track bar position, so End moves it across the whole
    // range to 767.
    EXPECT_EQ(editor->blue.Position(), 255);
    Press(editor->blue, VK_END);
    ClickButton(*editor, editor->OKBtn);
  });
  f.EditPalette();
  EXPECT_TRUE(inside.Ran());
  EXPECT_EQ(f.FirePalette().Blue(), 767);
  EXPECT_EQ(f.PaletteTable(), FirePaletteRamp(767, 511, 767));
  // A cold buffer after 20 burnt frames shows that the accepted palette rebuilt the fire and did
  // not just replace the colour table.
  EXPECT_TRUE(AllCold(f.Engine().Heat()));
}

}  // namespace

#endif  // _WIN32
