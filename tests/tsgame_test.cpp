// Skinned panels, buttons and the drag handle, drawn into memory bitmaps and driven by real mouse messages.
//
// Every picture is a solid block in a colour no other piece uses, so each pixel of a rendering tells which
// piece drew it; pieces whose orientation matters carry one odd pixel (or an odd first row or column).
#include "controls/TSGame.h"

#include <gtest/gtest.h>

#include "tests/TestApplication.h"
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Forms.h"

// Rectangles in failure messages.
void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ")-(" << r.Right << ", " << r.Bottom << ")";
}

namespace {

constexpr TColor kSentinel = 0x123456;  // pre-filled into targets: no drawing should leave it visible
// Colours are compared by exact value throughout, so each constant here has to stay different from
// the others. If two became equal, a piece drawn in the wrong place could pass for the right one
// and CountColour would add up pixels of two pieces. The low byte is red and the third byte is
// blue, as Argb below shows by swapping them.
constexpr TColor kPanel = 0x604020;
constexpr TColor kTile = 0x00A0A0;
constexpr TColor kMark = 0xF0F0F0;
constexpr TColor kTop = 0x0000C0;
constexpr TColor kBottom = 0x00C000;
constexpr TColor kLeft = 0xC00000;
constexpr TColor kRight = 0xC000C0;
constexpr TColor kLeftTop = 0x808000;
constexpr TColor kLeftBottom = 0x008080;
constexpr TColor kRightBottom = 0x800080;
constexpr TColor kRightTop = 0x404040;
constexpr TColor kOther = 0x2080C0;
constexpr TColor kFill = 0xA06040;
constexpr TColor kBackdrop = 0x206020;
constexpr TColor kText = 0x00FFFF;
constexpr TColor kHotText = 0xFF00FF;
constexpr TColor kShadow = 0x400000;
constexpr TColor kPicture = 0xFF8000;
constexpr TColor kOverlay = 0x0080FF;
constexpr TColor kMark1 = 0x30C030;
constexpr TColor kMark2 = 0xC03030;

// Prints the value in the same byte order as the constants above, so a failure message can be
// matched to a piece by searching for the number. For example kTop comes out as 0x0000C0.
std::string Hex(TColor c) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%06X", static_cast<unsigned>(c));
  return s;
}

// ---------------------------------------------------------------------------------------------------------
// Pictures and renderings

TBitmap Solid(int w, int h, TColor c) {
  // A zero width or height gives an empty bitmap instead of a drawn one. The frame tests depend on
  // this: a case with a thickness of 0 calls Solid(0, 13, ...) to mean that the piece is not
  // there.
  if (w <= 0 || h <= 0) return TBitmap();
  TBitmap b(w, h);
  b.Canvas().Brush().SetColor(c);
  b.Canvas().FillRect(Rect(0, 0, w, h));
  return b;
}

// The mark sits at the origin, so after any flip or shift its position tells which way the picture
// was turned. The size has to be positive, because Solid returns an empty bitmap otherwise and
// there would be no pixel to mark.
TBitmap Marked(int w, int h, TColor body, TColor mark) {
  TBitmap b = Solid(w, h, body);
  b.Canvas().SetPixel(0, 0, mark);
  return b;
}

// The style is set as well as the colour because WriteText leaves the same canvas with a clear
// brush when it writes without a cell. The fill therefore does not depend on what was drawn on the
// bitmap before.
void FillArea(TBitmap& b, const TRect& r, TColor c) {
  b.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  b.Canvas().Brush().SetColor(c);
  b.Canvas().FillRect(r);
}

// Turns a TColor into an opaque 32-bit pixel by swapping the red and blue bytes and setting the
// top byte to 0xFF. kPicture, 0xFF8000, has red 0x00, green 0x80 and blue 0xFF, and becomes
// 0xFF0080FF.
uint32_t Argb(TColor c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Appends one picture that fills the list's cell size, so the order of the calls gives the
// indices: the first picture added is 0, the next is 1. Tests that pass an index equal to the
// number of calls mean a picture past the end.
void AddSolid(TImageList& list, TColor c) {
  std::vector<uint32_t> px(static_cast<size_t>(list.Width()) * list.Height(), Argb(c));
  list.AddPixels(px.data(), list.Width(), list.Height());
}

// A picture that is see-through except for its top-left pixel, so it shows what lies under it.
void AddCornerDot(TImageList& list, TColor c) {
  // The pixels start as 0, which leaves their alpha byte 0 and makes them transparent. Just the
  // first one is then replaced by an opaque value.
  std::vector<uint32_t> px(static_cast<size_t>(list.Width()) * list.Height(), 0u);
  px[0] = Argb(c);
  list.AddPixels(px.data(), list.Width(), list.Height());
}

// The target takes the control's size at the moment of the call, so a rendering made after
// SetBounds has the new size. It is filled with the sentinel first, which makes a pixel the
// control failed to paint show up as a difference.
TBitmap Render(TCustomControl& control) {
  TBitmap out = Solid(control.Width(), control.Height(), kSentinel);
  control.PaintTo(out.Canvas().Handle());
  return out;
}

TRect Whole(const TBitmap& b) { return Rect(0, 0, b.Width(), b.Height()); }

// Every pixel of an area against the colour expected there; the message lists the first differences.
::testing::AssertionResult PixelsMatch(const TBitmap& b, const TRect& area,
                                       const std::function<TColor(int x, int y)>& expected) {
  std::ostringstream where;
  int bad = 0;
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x) {
      // The callback gets coordinates of the whole bitmap, not of the area, so the same
      // expectation works for a full picture and for a part of it.
      TColor got = b.Pixel(x, y), want = expected(x, y);
      // The counter is raised inside the condition, and just for differing pixels, so the total
      // covers the whole area while the text lists no more than the first six. A completely wrong
      // picture then still gives a short message.
      if (got != want && ++bad <= 6)
        where << " (" << x << ", " << y << ") is " << Hex(got) << ", expected " << Hex(want) << ";";
    }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixel(s) differ:" << where.str();
}

::testing::AssertionResult PixelsMatch(const TBitmap& b, const std::function<TColor(int x, int y)>& expected) {
  return PixelsMatch(b, Whole(b), expected);
}

::testing::AssertionResult SameImage(const TBitmap& got, const TBitmap& want) {
  // Sizes have to be compared first: the lambda below reads the wanted picture at coordinates
  // taken from the other one, and those exist in both only when the sizes agree.
  if (got.Width() != want.Width() || got.Height() != want.Height())
    return ::testing::AssertionFailure() << "size " << got.Width() << " x " << got.Height() << ", expected "
                                         << want.Width() << " x " << want.Height();
  return PixelsMatch(got, [&](int x, int y) { return want.Pixel(x, y); });
}

// Counts exact matches only, so the blended pixels along smoothed text edges are left out. Tests
// use a count above 0 as proof that something was drawn in a colour, and a count of 0 as proof
// that nothing was.
int CountColour(const TBitmap& b, TColor c) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += b.Pixel(x, y) == c;
  return n;
}

// Bold, so that strokes have pixels fully in the text colour whatever the smoothing.
TFont TestFont() {
  TFont f;
  f.SetName("Arial");
  f.SetSize(10);
  f.SetStyle(fsBold);
  f.SetColor(kText);
  return f;
}

// Measures with the canvas text functions on a throwaway bitmap. One pixel is enough, since the
// extent depends on the font and the text and not on the size of the bitmap. The tests use it to
// work out centred positions instead of fixing numbers that would vary with the installed fonts.
TSize Extent(const TFont& font, const std::string& text) {
  TBitmap probe(1, 1);
  probe.Canvas().Font() = font;
  return probe.Canvas().TextExtent(text);
}

// Text in one colour, on a clear background or (opaque != clNone) in a cell of that colour.
void WriteText(TBitmap& b, const TFont& font, int x, int y, const std::string& text, TColor colour,
               TColor opaque = clNone) {
  TCanvas& c = b.Canvas();
  // The whole font is assigned first and its colour replaced after that. In the other order the
  // assignment would bring the font's own colour back, and shadows and hot text would be written
  // in kText.
  c.Font() = font;
  c.Font().SetColor(colour);
  c.Brush().SetStyle(opaque == clNone ? TBrushStyle::bsClear : TBrushStyle::bsSolid);
  if (opaque != clNone) c.Brush().SetColor(opaque);
  c.TextOut(x, y, text);
}

// Mouse message with client coordinates, straight to the control's window procedure.
void Send(TWinControl& c, UINT msg, WPARAM keys, int x, int y) {
  // The casts through short and WORD keep the low 16 bits of a negative coordinate: -5 travels as
  // 0xFFFB and is read back as -5 when the half is taken as signed. SendMessageW returns after the
  // message has been handled, so a test can check the control's state on the very next line.
  SendMessageW(c.Handle(), msg, keys,
               MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y))));
}


// ---------------------------------------------------------------------------------------------------------
// Panels

class PanelTest : public ::testing::Test {
 protected:
  // The form is passed as owner, while the returned pointer decides how long the panel lives. It
  // goes out of scope inside the test body, before the fixture's Form is destroyed. The colour is
  // set here so that an uncovered pixel of a panel is expected to be kPanel.
  template <class P>
  std::unique_ptr<P> MakePanel(int w, int h) {
    auto p = std::make_unique<P>(&Form);
    p->SetBounds(0, 0, w, h);
    p->SetColor(kPanel);
    return p;
  }
  // Has to outlive the panels made from it; as a fixture member it is destroyed after the test
  // body and its locals have gone.
  TForm Form;
};

// Both panel classes are tried: TGamePanel takes part of its frame from flipped copies,
// TGamePanel2 has a picture for each piece. With no pictures set, neither may leave a sentinel
// pixel behind, down to a panel of a single pixel.
TEST_F(PanelTest, WithoutPicturesIsAFlatAreaOfItsColour) {
  for (bool mirrored : {false, true})
    for (TSize size : {TSize{1, 1}, TSize{7, 5}, TSize{30, 20}}) {
      SCOPED_TRACE(std::string(mirrored ? "four-piece" : "eight-piece") + " panel " + std::to_string(size.cx) +
                   " x " + std::to_string(size.cy));
      std::unique_ptr<TGamePanel> p;
      if (mirrored)
        p = MakePanel<TGamePanel>(size.cx, size.cy);
      else
        p = MakePanel<TGamePanel2>(size.cx, size.cy);
      EXPECT_TRUE(PixelsMatch(Render(*p), [](int, int) { return kPanel; }));
    }
}

// The tile carries one marked pixel, so the modulo test in the expectation checks the phase of the
// tiling and not just its coverage. With the 3 x 5 tile on a 10 x 11 panel, column 9 and row 10
// are the first column and row of tiles that are cut off, and a mark is expected at (9, 10).
TEST_F(PanelTest, TileCoversTheWholeAreaFromTheOrigin) {
  struct TCase {
    const char* Name;
    int W, H;
  } cases[] = {
      {"last column and row partly outside", 10, 11},
      {"exact multiple of the tile", 9, 10},
      {"smaller than the tile", 2, 3},
  };
  for (const auto& c : cases)
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (mirrored ? ", four-piece panel" : ", eight-piece panel"));
      std::unique_ptr<TGamePanel> p;
      if (mirrored)
        p = MakePanel<TGamePanel>(c.W, c.H);
      else
        p = MakePanel<TGamePanel2>(c.W, c.H);
      p->SetBitmapTile(Marked(3, 5, kTile, kMark));
      EXPECT_TRUE(PixelsMatch(Render(*p), [](int x, int y) { return x % 3 == 0 && y % 5 == 0 ? kMark : kTile; }));
    }
}

// The panel is 20 x 16, so the 2-pixel right edge starts at 18 and the 2-pixel bottom edge at 14.
// The same panel is rendered twice, first with edges alone and then with corners added. The second
// expectation falls back to the first one wherever no corner lies.
TEST_F(PanelTest, EightPieceEdgesThenCornersOverThem) {
  auto p = MakePanel<TGamePanel2>(20, 16);
  p->SetBitmapTop(Solid(3, 2, kTop));
  p->SetBitmapBottom(Solid(3, 2, kBottom));
  p->SetBitmapLeft(Solid(2, 3, kLeft));
  p->SetBitmapRight(Solid(2, 3, kRight));
  auto edges = [](int x, int y) {
    if (x < 2) return kLeft;  // the vertical edges overwrite the ends of the horizontal ones
    if (x >= 18) return kRight;
    if (y < 2) return kTop;
    if (y >= 14) return kBottom;
    return kPanel;
  };
  EXPECT_TRUE(PixelsMatch(Render(*p), edges));

  // Each corner has its own size, so a corner placed by another one's size shows.
  p->SetBitmapLeftTop(Solid(3, 4, kLeftTop));
  // Each corner is placed by its own size: this one, 4 x 3, begins at row 16 - 3 = 13. The next, 5
  // x 2, begins at (15, 14), and the 2 x 5 one at column 18. None of the four overlap here, so
  // this part tests positions and leaves the drawing order to the next test.
  p->SetBitmapLeftBottom(Solid(4, 3, kLeftBottom));
  p->SetBitmapRightBottom(Solid(5, 2, kRightBottom));
  p->SetBitmapRightTop(Solid(2, 5, kRightTop));
  EXPECT_TRUE(PixelsMatch(Render(*p), [&](int x, int y) {
    if (x < 3 && y < 4) return kLeftTop;
    if (x < 4 && y >= 13) return kLeftBottom;
    if (x >= 15 && y >= 14) return kRightBottom;
    if (x >= 18 && y < 5) return kRightTop;
    return edges(x, y);
  }));
}

// On 4 columns the left edge covers 0 to 2 and the right edge 1 to 3, so only column 0 stays left.
// The corners overlap in the same way and are drawn in the order 1, 2, 3, 4. Row 1 is first 1 and
// 3, then 2 takes column 0 and 4 takes columns 1 to 3, giving "2444".
TEST_F(PanelTest, EightPiecePanelSmallerThanItsPieces) {
  // 4 x 4 panel, 3-pixel edges and 3 x 3 corners: everything overlaps and the drawing order decides.
  // L/R/T/B edges; 1 left-top, 2 left-bottom, 3 right-bottom, 4 right-top.
  struct TCase {
    const char* Name;
    bool Corners;
    std::array<const char*, 4> Rows;
  } cases[] = {
      {"edges only: the right edge is drawn last", false, {"LRRR", "LRRR", "LRRR", "LRRR"}},
      {"corners win, the last drawn on top", true, {"1444", "2444", "2444", "2333"}},
  };
  // The letters T and B are accepted although no row uses them, because the two side edges
  // together cover every column of the small panel and hide the top and bottom pieces completely.
  auto colour = [](char k) {
    switch (k) {
      case 'L': return kLeft;
      case 'R': return kRight;
      case 'T': return kTop;
      case 'B': return kBottom;
      case '1': return kLeftTop;
      case '2': return kLeftBottom;
      case '3': return kRightBottom;
      default: return kRightTop;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto p = MakePanel<TGamePanel2>(4, 4);
    p->SetBitmapTop(Solid(6, 3, kTop));
    p->SetBitmapBottom(Solid(6, 3, kBottom));
    p->SetBitmapLeft(Solid(3, 6, kLeft));
    p->SetBitmapRight(Solid(3, 6, kRight));
    if (c.Corners) {
      p->SetBitmapLeftTop(Solid(3, 3, kLeftTop));
      p->SetBitmapLeftBottom(Solid(3, 3, kLeftBottom));
      p->SetBitmapRightBottom(Solid(3, 3, kRightBottom));
      p->SetBitmapRightTop(Solid(3, 3, kRightTop));
    }
    // The strings are read as rows of pixels, so the first index is y and the second is x.
    EXPECT_TRUE(PixelsMatch(Render(*p), [&](int x, int y) { return colour(c.Rows[y][x]); }));
  }
}

// One corner picture must not spread to the other corners on this class, unlike on the mirrored
// panel in the next test. The mark at the origin also shows that the picture is drawn unflipped.
TEST_F(PanelTest, EightPiecePanelDrawsOnlyTheCornerItHas) {
  auto p = MakePanel<TGamePanel2>(20, 16);
  p->SetBitmapLeftTop(Marked(4, 3, kLeftTop, kMark));
  EXPECT_TRUE(PixelsMatch(Render(*p), [](int x, int y) {
    if (x == 0 && y == 0) return kMark;
    return x < 4 && y < 3 ? kLeftTop : kPanel;
  }));
}

// A 4 x 3 corner on a 20 x 16 panel gives copies starting at column 16 and row 13. The mark is at
// the picture's top-left pixel, so a copy that was only moved and not flipped would show it at
// (16, 0) instead of (19, 0).
TEST_F(PanelTest, MirroredPanelMakesFourCornersFromOne) {
  auto p = MakePanel<TGamePanel>(20, 16);
  p->SetBitmapLeftTop(Marked(4, 3, kLeftTop, kMark));
  EXPECT_TRUE(PixelsMatch(Render(*p), [](int x, int y) {
    bool left = x < 4, right = x >= 16, top = y < 3, bottom = y >= 13;
    if (!((left || right) && (top || bottom))) return kPanel;
    // Each copy faces away from the centre: the odd pixel lands in the panel's outermost corner pixel.
    bool outermost = (x == 0 || x == 19) && (y == 0 || y == 15);
    return outermost ? kMark : kLeftTop;
  }));
}

TEST_F(PanelTest, MirroredPanelTurnsTheTopUpsideDownAlongTheBottom) {
  // The two rows differ, and the first has a mark at its left end, so both kinds of flip can be
  // told apart. Turned upside down on an 8-pixel panel, the rows land at 7 and 6. A copy that was
  // also flipped sideways would put the marks at columns 2, 5 and 8 instead of 0, 3, 6 and 9.
  TBitmap top = Solid(3, 2, kTop);
  FillArea(top, Rect(0, 1, 3, 2), kOther);
  top.Canvas().SetPixel(0, 0, kMark);
  auto p = MakePanel<TGamePanel>(10, 8);
  p->SetBitmapTop(top);
  EXPECT_TRUE(PixelsMatch(Render(*p), [](int x, int y) {
    if (y == 0 || y == 7) return x % 3 == 0 ? kMark : kTop;  // flipped vertically only, not sideways
    if (y == 1 || y == 6) return kOther;
    return kPanel;
  }));
}

TEST_F(PanelTest, MirroredPanelTurnsTheLeftEdgeAroundAlongTheRight) {
  // The same idea turned by a quarter: the two columns differ and the mark sits in the outer one.
  // The copy on the right of a 10-pixel panel has its outer column at 9 and its inner one at 8,
  // and the marks stay at rows 0, 3 and 6 because nothing is flipped vertically.
  TBitmap left = Solid(2, 3, kLeft);
  FillArea(left, Rect(1, 0, 2, 3), kOther);
  left.Canvas().SetPixel(0, 0, kMark);
  auto p = MakePanel<TGamePanel>(10, 8);
  p->SetBitmapLeft(left);
  EXPECT_TRUE(PixelsMatch(Render(*p), [](int x, int y) {
    if (x == 0 || x == 9) return y % 3 == 0 ? kMark : kLeft;  // flipped sideways only
    if (x == 1 || x == 8) return kOther;
    return kPanel;
  }));
}

TEST_F(PanelTest, MirroredPanelDrawsSidesOverTopAndBottomAndCornersOverAll) {
  auto p = MakePanel<TGamePanel>(10, 8);
  p->SetBitmapTop(Solid(3, 2, kTop));
  p->SetBitmapLeft(Solid(2, 3, kLeft));
  // The corner is smaller than the 2-pixel edges on purpose, so that the side still shows around
  // it. The expected colours are tested from the last drawn to the first: corner, then side, then
  // top or bottom, then the panel.
  p->SetBitmapLeftTop(Solid(1, 1, kLeftTop));
  EXPECT_TRUE(PixelsMatch(Render(*p), [](int x, int y) {
    if ((x == 0 || x == 9) && (y == 0 || y == 7)) return kLeftTop;
    if (x < 2 || x >= 8) return kLeft;
    if (y < 2 || y >= 6) return kTop;
    return kPanel;
  }));
}

// The expected picture is made by writing the caption with the same text calls onto a rendering of
// an identical panel without one. Smoothed glyph edges then blend with the same background in both
// pictures, and the two can be compared pixel by pixel.
TEST_F(PanelTest, CaptionIsCentredOpaqueOnMirroredAndShadowedOnEightPiecePanels) {
  const std::string caption = "Hi";
  const TFont font = TestFont();
  const TSize sz = Extent(font, caption);
  const int w = 61, h = 31;
  // Integer division decides the centre, so the odd panel size matters: with an even text width,
  // 61 minus that width is odd and the spare pixel ends up on the right.
  const int x = (w - sz.cx) / 2, y = (h - sz.cy) / 2;
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "four-piece panel" : "eight-piece panel");
    auto make = [&]() {
      std::unique_ptr<TGamePanel> p;
      if (mirrored)
        p = MakePanel<TGamePanel>(w, h);
      else
        p = MakePanel<TGamePanel2>(w, h);
      p->SetBitmapTile(Solid(4, 4, kTile));
      p->Font() = font;
      return p;
    };
    auto bare = make();
    TBitmap want = Render(*bare);
    if (mirrored) {
      // The cell behind the text shows the panel colour over the tile.
      WriteText(want, font, x, y, caption, kText, kPanel);
      EXPECT_GT(CountColour(want, kPanel), 0);
    } else {
      // The shadow goes first, one pixel down and right, and the text goes over it, one pixel up
      // and left. Swapping the two lines would let black cover parts of the letters.
      WriteText(want, font, x + 1, y + 1, caption, clBlack);
      WriteText(want, font, x - 1, y - 1, caption, kText);
      EXPECT_GT(CountColour(want, clBlack), 0);
    }
    // Guards against a comparison that proves nothing: if the font had no pixel in its full
    // colour, a panel that drew no caption could look the same as one that did.
    ASSERT_GT(CountColour(want, kText), 0);
    auto captioned = make();
    captioned->SetCaption(caption);
    EXPECT_TRUE(SameImage(Render(*captioned), want));
  }
}

// Setters for pictures and a change of size make the next painting rebuild the stored picture. The
// caption, the colour and AssignBorders do not, and need Redraw before they show. Code that
// changes one of these after the panel has been painted depends on this difference.
TEST_F(PanelTest, CacheIsRebuiltOnlyWhenSomethingThatShowsHasChanged) {
  TGamePanel2 source(&Form);
  source.SetBitmapTop(Solid(3, 2, kTop));
  struct TCase {
    const char* Name;
    std::function<void(TGamePanel2&)> Change;
    bool Rebuilds;
    // A pixel that the change would alter if it reached the screen. For the resize it is (23, 17),
    // the last pixel of the 24 x 18 panel, which lies outside the old 20 x 16 one; for the bottom
    // setter it is in the last row.
    TPoint Probe;
    TColor Shows;
  } cases[] = {
      {"nothing", [](TGamePanel2&) {}, false, {5, 0}, kPanel},
      {"caption alone", [](TGamePanel2& p) { p.SetCaption("New"); }, false, {0, 0}, kPanel},
      {"colour alone", [](TGamePanel2& p) { p.SetColor(kOther); }, false, {5, 0}, kPanel},
      {"colour, then Redraw", [](TGamePanel2& p) { p.SetColor(kOther); p.Redraw(); }, true, {5, 0}, kOther},
      {"Redraw", [](TGamePanel2& p) { p.Redraw(); }, true, {5, 0}, kPanel},
      {"tile setter", [](TGamePanel2& p) { p.SetBitmapTile(Solid(2, 2, kTile)); }, true, {5, 5}, kTile},
      {"bottom setter", [](TGamePanel2& p) { p.SetBitmapBottom(Solid(2, 2, kBottom)); }, true, {5, 15}, kBottom},
      {"resize", [](TGamePanel2& p) { p.SetBounds(0, 0, 24, 18); }, true, {23, 17}, kPanel},
      {"borders alone", [&](TGamePanel2& p) { p.AssignBorders(source); }, false, {5, 0}, kPanel},
      {"borders, then Redraw", [&](TGamePanel2& p) { p.AssignBorders(source); p.Redraw(); }, true, {5, 0}, kTop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto p = MakePanel<TGamePanel2>(20, 16);
    TBitmap first = Render(*p);
    // The first painting builds the picture once. The count is checked before the change so that
    // the 1 or 2 expected afterwards can be put down to the change alone.
    ASSERT_EQ(p->RenderCount(), 1);
    c.Change(*p);
    TBitmap second = Render(*p);
    EXPECT_EQ(p->RenderCount(), c.Rebuilds ? 2 : 1);
    EXPECT_EQ(Hex(second.Pixel(c.Probe.X, c.Probe.Y)), Hex(c.Shows))
        << "at (" << c.Probe.X << ", " << c.Probe.Y << ")";
    EXPECT_EQ(p->Buffer().Width(), p->ClientWidth());
    EXPECT_EQ(p->Buffer().Height(), p->ClientHeight());
    // Where no rebuild is expected, the old picture has to be shown unchanged everywhere, not only
    // at the probe.
    if (!c.Rebuilds) {
      EXPECT_TRUE(SameImage(second, first));
    }
  }
}

// The sizes of the source pieces differ enough to show which one was used: the right edge is 3
// wide and starts at 17, the bottom is 3 high and starts at 13, and the 4 x 4 corners start at
// column 16 and row 12. The source also has a tile in another colour, which must not replace the
// panel's own.
TEST_F(PanelTest, AssignBordersTakesTheEightPiecesButNotTheTile) {
  TGamePanel2 source(&Form);
  source.SetBitmapTile(Solid(2, 2, kOther));
  source.SetBitmapTop(Solid(3, 2, kTop));
  source.SetBitmapBottom(Solid(3, 3, kBottom));
  source.SetBitmapLeft(Solid(2, 3, kLeft));
  source.SetBitmapRight(Solid(3, 3, kRight));
  source.SetBitmapLeftTop(Solid(4, 4, kLeftTop));
  source.SetBitmapLeftBottom(Solid(4, 4, kLeftBottom));
  source.SetBitmapRightBottom(Solid(4, 4, kRightBottom));
  source.SetBitmapRightTop(Solid(4, 4, kRightTop));
  auto p = MakePanel<TGamePanel2>(20, 16);
  p->SetBitmapTile(Solid(2, 2, kTile));
  p->AssignBorders(source);
  p->Redraw();
  EXPECT_TRUE(PixelsMatch(Render(*p), [](int x, int y) {
    bool left = x < 4, right = x >= 16, top = y < 4, bottom = y >= 12;
    if (left && top) return kLeftTop;
    if (left && bottom) return kLeftBottom;
    if (right && bottom) return kRightBottom;
    if (right && top) return kRightTop;
    if (x < 2) return kLeft;
    if (x >= 17) return kRight;
    if (y < 2) return kTop;
    if (y >= 13) return kBottom;
    return kTile;
  }));
}

// The panel takes the control's size plus the frame and keeps its old centre. In the first case 50
// + 5 + 5 = 60 and 20 + 4 + 4 = 28, so the left side moves to 10 + (100 - 60) / 2 = 30 and the top
// to 10 + (60 - 28) / 2 = 26. The control goes to the inner corner, at the left and top
// thicknesses.
TEST_F(PanelTest, WrapControlFramesTheControlKeepingTheCentre) {
  struct TCase {
    const char* Name;
    TRect PanelBounds;  // left, top, right, bottom
    int ControlW, ControlH;
    int L, R, T, B;  // frame thicknesses
    TPoint ControlAt;
    TRect NewBounds;
  } cases[] = {
      {"5-pixel sides, 4-pixel top and bottom", Bounds(10, 10, 100, 60), 50, 20, 5, 5, 4, 4, {5, 4},
       Bounds(30, 26, 60, 28)},
      {"every side different", Bounds(0, 0, 40, 40), 21, 9, 3, 7, 2, 6, {3, 2}, Bounds(4, 11, 31, 17)},
      // (21 - 28) div 2 = -3 and (10 - 11) div 2 = 0: truncation toward zero, not flooring.
      {"growing by odd amounts", Bounds(50, 50, 21, 10), 25, 9, 1, 2, 1, 1, {1, 1}, Bounds(47, 50, 28, 11)},
      {"no frame", Bounds(5, 5, 30, 30), 10, 10, 0, 0, 0, 0, {0, 0}, Bounds(15, 15, 10, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGamePanel2 p(&Form);
    p.SetBounds(c.PanelBounds.Left, c.PanelBounds.Top, c.PanelBounds.Width(), c.PanelBounds.Height());
    // The other side of each piece has an unrelated size, so taking the wrong one shows.
    p.SetBitmapLeft(Solid(c.L, 13, kLeft));
    p.SetBitmapRight(Solid(c.R, 17, kRight));
    p.SetBitmapTop(Solid(11, c.T, kTop));
    p.SetBitmapBottom(Solid(19, c.B, kBottom));
    TPanel control(&p);
    // The starting position is unlike any expected one, so a control that was never moved fails
    // the check.
    control.SetBounds(40, 30, c.ControlW, c.ControlH);
    p.WrapControl(control);
    EXPECT_EQ(control.BoundsRect(), Bounds(c.ControlAt.X, c.ControlAt.Y, c.ControlW, c.ControlH))
        << "control at (" << control.Left() << ", " << control.Top() << "), " << control.Width() << " x "
        << control.Height();
    EXPECT_EQ(p.BoundsRect(), c.NewBounds) << "panel at (" << p.Left() << ", " << p.Top() << "), " << p.Width()
                                           << " x " << p.Height();
  }
}

// The reverse of wrapping: here the panel keeps its bounds and the control is resized to fit. With
// sides of 3 and 7 and a top and bottom of 2 and 6, a 60 x 40 panel leaves 60 - 10 = 50 by 40 - 8
// = 32. The control's position is relative to the panel, so the panel's own (7, 9) does not appear
// in it.
TEST_F(PanelTest, FitControlFillsTheInsideOfTheFrame) {
  struct TCase {
    const char* Name;
    int L, R, T, B;
    TRect Expected;
  } cases[] = {
      {"every side different", 3, 7, 2, 6, Bounds(3, 2, 50, 32)},
      {"no frame", 0, 0, 0, 0, Bounds(0, 0, 60, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGamePanel2 p(&Form);
    p.SetBounds(7, 9, 60, 40);
    p.SetBitmapLeft(Solid(c.L, 13, kLeft));
    p.SetBitmapRight(Solid(c.R, 17, kRight));
    p.SetBitmapTop(Solid(11, c.T, kTop));
    p.SetBitmapBottom(Solid(19, c.B, kBottom));
    TPanel control(&p);
    p.FitControl(control);
    EXPECT_EQ(control.BoundsRect(), c.Expected) << "control at (" << control.Left() << ", " << control.Top()
                                                << "), " << control.Width() << " x " << control.Height();
    EXPECT_EQ(p.BoundsRect(), Bounds(7, 9, 60, 40));
  }
}

// A non-zero answer to WM_ERASEBKGND tells the system that the background is dealt with, so it is
// not filled before painting. These controls paint their whole area themselves, and erasing first
// would cause flicker.
TEST_F(PanelTest, PanelsAndButtonsNeverEraseTheirBackground) {
  TGamePanel2 panel(&Form);
  TGameButton button(&Form);
  TPicGameButton picture(&Form);
  TBitmap target(4, 4);
  for (TWinControl* c : std::initializer_list<TWinControl*>{&panel, &button, &picture})
    EXPECT_EQ(SendMessageW(c->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(target.Canvas().Handle()), 0), 1);
}

// ---------------------------------------------------------------------------------------------------------
// DrawGameItem

// The arguments of one DrawGameItem call, with plain defaults.
struct TFace {
  // The pointers in this struct are borrowed, so the lists and the backdrop have to outlive each
  // call to Draw. Null stands for a missing list or backdrop, and an index of -1 for no picture.
  // The tile and the end piece are held by value and start empty.
  const TImageList* ImageList = nullptr;
  int ImageIndex = 0;
  int Offset = 0;
  int Width = 30, Height = 16;
  TColor BackColor = kFill, HotTextColor = kHotText, ShadowColor = clNone;
  const TBitmap* BitmapBack = nullptr;
  TBitmap BitmapTile, BitmapLeft;
  std::string Text;
  TFont Font = TestFont();
  bool Hot = false, Pressed = false;
  const TImageList* OverlayList = nullptr;
  int OverlayIndex = -1;
  const TImageList* AddInfoList = nullptr;
  int AddInfo1Index = -1, AddInfo2Index = -1;

  // The face drawn at (left, top) of a target pre-filled with the sentinel colour.
  TBitmap Draw(int left = 0, int top = 0) const {
    // The target ends exactly at the face's right and bottom sides, so pieces that run past them
    // are cut off by the bitmap. The strip above and to the left is there only when a position is
    // given.
    TBitmap out = Solid(left + Width, top + Height, kSentinel);
    DrawGameItem(ImageList, ImageIndex, Offset, Width, Height, Bounds(left, top, Width, Height), BackColor,
                 HotTextColor, ShadowColor, out.Canvas(), BitmapBack, BitmapTile, BitmapLeft, Text, Font, Hot,
                 Pressed, OverlayList, OverlayIndex, AddInfoList, AddInfo1Index, AddInfo2Index);
    return out;
  }
};

// The text is centred, then moved up and left by 2 plus the offset, and the shadow down and right
// by the same amount. At rest they are 4 pixels apart in each direction; with an offset of 2 they
// are 8 apart. Being hot or pressed changes the colour, the offset alone does not, and clNone as
// shadow colour leaves the shadow out.
TEST(DrawGameItem, TextSitsUpLeftOfCentreWithItsShadowDownRight) {
  struct TCase {
    const char* Name;
    int Offset;
    bool Hot, Pressed;
    TColor Shadow;
    TColor TextColour;
  } cases[] = {
      {"at rest", 0, false, false, kShadow, kText},
      {"held down: both move 2 further apart", 2, false, true, kShadow, kHotText},
      {"offset without the pressed flag", 2, false, false, kShadow, kText},
      {"hot", 0, true, false, kShadow, kHotText},
      {"pressed only", 0, false, true, kShadow, kHotText},
      {"no shadow colour", 0, false, false, clNone, kText},
      {"no shadow colour, held down", 2, true, true, clNone, kHotText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFace f;
    f.Width = 60;
    f.Height = 25;
    f.Text = "Ok";
    f.Offset = c.Offset;
    f.Hot = c.Hot;
    f.Pressed = c.Pressed;
    f.ShadowColor = c.Shadow;
    TSize sz = Extent(f.Font, f.Text);
    int tx = (f.Width - sz.cx) / 2, ty = (f.Height - sz.cy) / 2;
    TBitmap want = Solid(f.Width, f.Height, kFill);
    if (c.Shadow != clNone) WriteText(want, f.Font, tx + c.Offset + 2, ty + c.Offset + 2, f.Text, c.Shadow);
    WriteText(want, f.Font, tx - c.Offset - 2, ty - c.Offset - 2, f.Text, c.TextColour);
    ASSERT_GT(CountColour(want, c.TextColour), 0);
    EXPECT_TRUE(SameImage(f.Draw(), want));
  }
}

// With an offset the tile moves down and right and uncovers a strip at the top and left. That
// strip shows the backdrop if there is a non-empty one and the back colour if not. A null pointer
// and an empty bitmap have to behave alike.
TEST(DrawGameItem, BackdropShowsOnlyWhileOffset) {
  const TBitmap backdrop = Solid(3, 3, kBackdrop);
  const TBitmap none;
  struct TCase {
    const char* Name;
    int Offset;
    const TBitmap* Back;
    TColor Uncovered;  // what shows where the shifted tile no longer lies
  } cases[] = {
      {"at rest", 0, &backdrop, kFill},
      {"held down", 2, &backdrop, kBackdrop},
      {"held down without a backdrop", 2, nullptr, kFill},
      {"held down with an empty backdrop", 2, &none, kFill},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFace f;
    f.Offset = c.Offset;
    f.BitmapBack = c.Back;
    f.BitmapTile = Solid(5, 10, kTile);
    // The 10-pixel tile is lower than the 16-pixel face and is not repeated downwards. At offset 2
    // it covers rows 2 to 11, and the rows below show the same colour as the uncovered strip.
    const int o = c.Offset;
    EXPECT_TRUE(PixelsMatch(f.Draw(), [&](int x, int y) {
      // One row of tiles, shifted by the offset.
      return x >= o && y >= o && y < o + 10 ? kTile : c.Uncovered;
    }));
  }
}

// The right end is a sideways copy of the left piece, and both move with the offset. On the
// 30-pixel face at offset 0 the outer columns are 0 and 29. At offset 2 the right piece covers 28
// to 31, so its outer column falls outside the face and just two plain columns of it remain.
TEST(DrawGameItem, EndPiecesFaceOutwardAtBothEnds) {
  for (int offset : {0, 2}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    TFace f;
    f.Offset = offset;
    f.BitmapTile = Solid(5, 10, kTile);
    TBitmap end = Solid(4, 10, kLeft);
    FillArea(end, Rect(0, 0, 1, 10), kMark);  // the outer edge
    f.BitmapLeft = end;
    const int o = offset, w = f.Width;
    EXPECT_TRUE(PixelsMatch(f.Draw(), [&](int x, int y) {
      if (y < o || y >= o + 10 || x < o) return kFill;
      if (x == o || x == w + o - 1) return kMark;
      if (x < o + 4 || x >= w + o - 4) return kLeft;
      return kTile;
    }));
  }
}

// The picture starts 2 pixels after the 4-pixel end piece, at x = 6, and is centred vertically.
// The offset moves it down but not to the right, while the end piece moves both ways. An index
// outside the list drops the picture and puts the overlay at x = 0; a missing list drops both.
TEST(DrawGameItem, PictureAfterTheEndPieceWithItsOverlayOnTop) {
  TImageList pictures(6, 4), overlays(6, 4);
  AddSolid(pictures, kPicture);
  AddCornerDot(overlays, kOverlay);
  struct TCase {
    const char* Name;
    bool WithList;
    int Index, Overlay, Offset;
    bool PictureShown;
    TPoint OverlayAt;  // {-1, -1}: none
  } cases[] = {
      {"picture and overlay", true, 0, 0, 0, true, {6, 5}},
      {"held down: down 2, not right", true, 0, 0, 2, true, {6, 7}},
      {"picture without overlay", true, 0, -1, 0, true, {-1, -1}},
      {"index past the list: the overlay moves to the left end", true, 1, 0, 0, false, {0, 5}},
      {"negative index", true, -1, 0, 2, false, {0, 7}},
      {"no list: no overlay either", false, 0, 0, 0, false, {-1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFace f;
    f.Width = 40;
    f.Height = 15;  // (15 - 4) div 2 = 5
    f.BitmapLeft = Solid(4, 10, kLeft);
    f.ImageList = c.WithList ? &pictures : nullptr;
    f.ImageIndex = c.Index;
    f.OverlayList = &overlays;
    f.OverlayIndex = c.Overlay;
    f.Offset = c.Offset;
    const int o = c.Offset;
    // The right end piece is left out of the area: it has its own test.
    EXPECT_TRUE(PixelsMatch(f.Draw(), Rect(0, 0, 34, 15), [&](int x, int y) {
      // The colours are tested from the topmost piece down: overlay, picture, end piece, back
      // colour. The overlay has to come first since its single dot lies on the picture, or on the
      // end piece when there is no picture.
      if (x == c.OverlayAt.X && y == c.OverlayAt.Y) return kOverlay;
      if (c.PictureShown && x >= 6 && x < 12 && y >= o + 5 && y < o + 9) return kPicture;
      if (x >= o && x < o + 4 && y >= o && y < o + 10) return kLeft;
      return kFill;
    }));
  }
}

// With a picture the text is centred in what is left of the face: the room starts at 4 + 2 + 6 + 2
// = 14, so tx is 14 plus half of what remains of 70 - 14 after the text. Without a valid picture
// the room is the whole face, and the end piece is not subtracted either.
TEST(DrawGameItem, TextIsCentredInTheRoomRightOfThePicture) {
  TImageList pictures(6, 4);
  AddSolid(pictures, kPicture);
  struct TCase {
    const char* Name;
    int Index;
    int RoomLeft;  // end piece 4 + 2, picture 6 + 2
  } cases[] = {
      {"with a picture", 0, 14},
      {"index past the list: the whole width", 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFace f;
    f.Width = 70;
    f.Height = 25;
    f.BitmapLeft = Solid(4, 25, kLeft);
    f.ImageList = &pictures;
    f.ImageIndex = c.Index;
    f.ShadowColor = kShadow;
    // Has to be drawn before the text is set. The text is then added by hand to this picture, so
    // the comparison does not depend on how the other pieces look.
    TBitmap want = f.Draw();  // everything but the text
    f.Text = "Ok";
    TSize sz = Extent(f.Font, f.Text);
    int tx = c.RoomLeft + (f.Width - sz.cx - c.RoomLeft) / 2, ty = (f.Height - sz.cy) / 2;
    WriteText(want, f.Font, tx + 2, ty + 2, f.Text, kShadow);
    WriteText(want, f.Font, tx - 2, ty - 2, f.Text, kText);
    EXPECT_TRUE(SameImage(f.Draw(), want));
  }
}

// The first mark covers columns 5 to 7 and rows 5 to 7, the second the same columns and rows 8 to
// 10. Each keeps its place when the other is missing, and neither follows the offset, unlike the
// tile and the picture.
TEST(DrawGameItem, MarksStayAtTheTopLeftWhateverTheOffset) {
  TImageList marks(3, 3);
  AddSolid(marks, kMark1);
  AddSolid(marks, kMark2);
  struct TCase {
    const char* Name;
    int First, Second;
    TColor Upper, Lower;  // clNone: nothing drawn there
  } cases[] = {
      {"both", 0, 1, kMark1, kMark2},
      {"second only", -1, 1, clNone, kMark2},
      {"any picture as either mark", 1, 0, kMark2, kMark1},
      {"second past the list", 0, 2, kMark1, clNone},
      {"neither", -1, -1, clNone, clNone},
  };
  for (int offset : {0, 2})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + ", offset " + std::to_string(offset));
      TFace f;
      f.Offset = offset;
      f.AddInfoList = &marks;
      f.AddInfo1Index = c.First;
      f.AddInfo2Index = c.Second;
      EXPECT_TRUE(PixelsMatch(f.Draw(), [&](int x, int y) {
        // The second mark sits one mark height below the first.
        TColor mark = x < 5 || x >= 8 || y < 5 || y >= 11 ? clNone : y < 8 ? c.Upper : c.Lower;
        return mark == clNone ? kFill : mark;
      }));
    }
}

// The mark is large enough to reach from (5, 5) past the right and bottom sides of the 44 x 32
// face, so it lies under nearly all of the text. Building the expected picture in the order
// shadow, mark, text fixes the order in which DrawGameItem has to draw them.
TEST(DrawGameItem, MarksCoverTheShadowButNotTheText) {
  TImageList marks(40, 30);
  AddSolid(marks, kMark1);
  TFace f;
  f.Width = 44;
  f.Height = 32;
  f.Text = "W";
  f.ShadowColor = kShadow;
  f.AddInfoList = &marks;
  f.AddInfo1Index = 0;
  TSize sz = Extent(f.Font, f.Text);
  int tx = (f.Width - sz.cx) / 2, ty = (f.Height - sz.cy) / 2;
  TBitmap want = Solid(f.Width, f.Height, kFill);
  WriteText(want, f.Font, tx + 2, ty + 2, f.Text, kShadow);
  FillArea(want, Rect(5, 5, 44, 32), kMark1);
  WriteText(want, f.Font, tx - 2, ty - 2, f.Text, kText);
  ASSERT_GT(CountColour(want, kText), 0);
  EXPECT_TRUE(SameImage(f.Draw(), want));
}

// The tile is as high as the face, so the whole face is one colour and the first column and row
// that are not sentinel show where it begins. Drawing at the target's origin instead of the
// rectangle's would leave tile pixels in the strip.
TEST(DrawGameItem, FaceLandsAtTheRectanglesTopLeft) {
  TFace f;
  f.BitmapTile = Solid(5, 16, kTile);
  TBitmap out = f.Draw(10, 6);
  EXPECT_TRUE(PixelsMatch(out, [](int x, int y) { return x >= 10 && y >= 6 ? kTile : kSentinel; }));
}

// ---------------------------------------------------------------------------------------------------------
// Buttons

class TCountingButton : public TGameButton {
 public:
  using TGameButton::TGameButton;
  int Paints = 0;

 protected:
  // Counts the call and then paints as usual, so the button looks and behaves like its base class
  // in the tests.
  void Paint() override {
    ++Paints;
    TGameButton::Paint();
  }
};

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form.SetBorderStyle(TBorderStyle::bsNone);
    Form.SetBounds(40, 40, 300, 200);  // well away from the pointer at the screen's centre
    Button.SetBounds(10, 10, 60, 25);
    Button.SetColor(kFill);
    Button.Font() = TestFont();
    Button.SetHotTextColor(kHotText);
    Button.OnClick = [this](TObject*) { ++Clicks; };
  }
  TForm Form;
  // Declared after Form because it takes the form as its owner when it is constructed. Members are
  // destroyed in reverse order, so the button goes before the form does.
  TCountingButton Button{&Form};
  int Clicks = 0;
};

// A tile or end piece that is not empty gives the button its own height. An empty one and the
// backdrop leave the 25 pixels alone, and the width is never touched. The setter is a column of
// the table, so one loop serves all three of them.
TEST_F(ButtonTest, PicturesSetTheHeight) {
  struct TCase {
    const char* Name;
    void (TCustomGameButton::*Set)(const TBitmap&);
    int W, H;
    int Height;
  } cases[] = {
      {"32-pixel tile", &TCustomGameButton::SetBitmapTile, 8, 32, 32},
      {"32-pixel end piece", &TCustomGameButton::SetBitmapLeft, 4, 32, 32},
      {"empty tile", &TCustomGameButton::SetBitmapTile, 0, 0, 25},
      {"empty end piece", &TCustomGameButton::SetBitmapLeft, 0, 0, 25},
      {"backdrop", &TCustomGameButton::SetBitmapBack, 4, 32, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGameButton b(&Form);
    b.SetBounds(0, 0, 60, 25);
    (b.*c.Set)(Solid(c.W, c.H, kTile));
    EXPECT_EQ(b.Height(), c.Height);
    EXPECT_EQ(b.Width(), 60);
  }
}

// A height set by hand after the tile lasts until Loaded runs, which puts the tile's 32 pixels
// back in place of the 40.
TEST_F(ButtonTest, LoadedTakesTheTileHeight) {
  Button.SetBitmapTile(Solid(8, 32, kTile));
  Button.SetHeight(40);
  Button.Loaded();
  EXPECT_EQ(Button.Height(), 32);
}

TEST_F(ButtonTest, LeftPressShowsThePressedLookRightPressDoesNot) {
  Button.SetBitmapTile(Solid(8, 20, kTile));
  Button.SetBitmapBack(Solid(2, 2, kBackdrop));
  ASSERT_EQ(Button.Height(), 20);
  Form.Show();
  // Carries out the painting that showing the form has left pending. Otherwise that painting could
  // be counted below as the button's answer to the press.
  Button.Update();
  auto atRest = [](int, int) { return kTile; };
  // The 20-pixel tile has set the button's height, so at rest it covers everything. Pressed, it is
  // moved by 2 in both directions and uncovers the first two columns and rows, where the backdrop
  // shows.
  auto pressed = [](int x, int y) { return x < 2 || y < 2 ? kBackdrop : kTile; };
  EXPECT_TRUE(PixelsMatch(Render(Button), atRest));

  int paints = Button.Paints;
  Send(Button, WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
  EXPECT_TRUE(Button.Pressed());
  EXPECT_GT(Button.Paints, paints) << "the pressed look is painted at once";
  EXPECT_TRUE(PixelsMatch(Render(Button), pressed));
  // Read again after the rendering, so a painting made for Render cannot be taken for one caused
  // by the release.
  paints = Button.Paints;
  Send(Button, WM_LBUTTONUP, 0, 10, 10);
  EXPECT_FALSE(Button.Pressed());
  EXPECT_GT(Button.Paints, paints);
  EXPECT_TRUE(PixelsMatch(Render(Button), atRest));

  Send(Button, WM_RBUTTONDOWN, MK_RBUTTON, 10, 10);
  EXPECT_FALSE(Button.Pressed());
  EXPECT_TRUE(PixelsMatch(Render(Button), atRest));
  Send(Button, WM_RBUTTONUP, 0, 10, 10);
  EXPECT_FALSE(Button.Pressed());
}

// Hot follows whether the pointer is inside, while pressed lasts from the left press to the
// release wherever the pointer goes. A click needs both: a left press and a release inside. The
// button is 60 x 25, so (100, 10) lies to the right of it and (10, -5) above it.
TEST_F(ButtonTest, HotAndPressedStatesFollowThePointer) {
  struct TStep {
    UINT Msg;
    WPARAM Keys;
    int X, Y;
    bool Hot, Pressed;
    int Clicks;
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
  } cases[] = {
      {"click",
       {{WM_MOUSEMOVE, 0, 10, 10, true, false, 0},
        {WM_LBUTTONDOWN, MK_LBUTTON, 10, 10, true, true, 0},
        {WM_LBUTTONUP, 0, 12, 10, true, false, 1}}},
      {"leaving while held: not hot, still pressed; released outside: no click",
       {{WM_MOUSEMOVE, 0, 10, 10, true, false, 0},
        {WM_LBUTTONDOWN, MK_LBUTTON, 10, 10, true, true, 0},
        {WM_MOUSEMOVE, MK_LBUTTON, 100, 10, false, true, 0},
        {WM_LBUTTONUP, 0, 100, 10, false, false, 0}}},
      {"leaving while held and coming back: the release inside clicks",
       {{WM_MOUSEMOVE, 0, 10, 10, true, false, 0},
        {WM_LBUTTONDOWN, MK_LBUTTON, 10, 10, true, true, 0},
        {WM_MOUSEMOVE, MK_LBUTTON, 10, -5, false, true, 0},
        {WM_MOUSEMOVE, MK_LBUTTON, 10, 10, true, true, 0},
        {WM_LBUTTONUP, 0, 10, 10, true, false, 1}}},
      {"right button: no pressed look, no click",
       {{WM_MOUSEMOVE, 0, 10, 10, true, false, 0},
        {WM_RBUTTONDOWN, MK_RBUTTON, 10, 10, true, false, 0},
        {WM_RBUTTONUP, 0, 10, 10, true, false, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new form and button for each case, so no hot or pressed state is carried over from the
    // steps of the one before.
    TForm form;
    form.SetBorderStyle(TBorderStyle::bsNone);
    form.SetBounds(40, 40, 200, 100);
    TGameButton b(&form);
    b.SetBounds(10, 40, 60, 25);
    int clicks = 0;
    b.OnClick = [&](TObject*) { ++clicks; };
    form.Show();
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      const TStep& s = c.Steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      Send(b, s.Msg, s.Keys, s.X, s.Y);
      EXPECT_EQ(b.Hot(), s.Hot);
      EXPECT_EQ(b.Pressed(), s.Pressed);
      EXPECT_EQ(clicks, s.Clicks);
    }
  }
}

// The two colours are checked both ways: the expected one has to be there and the other must be
// gone completely. A button that wrote the hot text over the idle one could leave pixels of both.
TEST_F(ButtonTest, TextTakesTheHotColourWhileThePointerIsOver) {
  Button.SetCaption("Ok");
  Form.Show();
  TBitmap idle = Render(Button);
  EXPECT_GT(CountColour(idle, kText), 0);
  EXPECT_EQ(CountColour(idle, kHotText), 0);
  Send(Button, WM_MOUSEMOVE, 0, 10, 10);
  ASSERT_TRUE(Button.Hot());
  TBitmap hot = Render(Button);
  EXPECT_GT(CountColour(hot, kHotText), 0);
  EXPECT_EQ(CountColour(hot, kText), 0);
}

// The source's tile is 30 high and its end piece 20, so the target's height shows which was
// assigned last. AssignBitmaps is followed by CopyButtonStyle, which is checked for the font and
// the two text colours.
TEST_F(ButtonTest, AssignBitmapsAndCopyButtonStyle) {
  TGameButton source(&Form);
  source.SetBitmapTile(Solid(8, 30, kTile));
  source.SetBitmapLeft(Solid(3, 20, kLeft));
  source.SetBitmapBack(Solid(2, 2, kBackdrop));
  TFont font = TestFont();
  font.SetSize(14);
  source.Font() = font;
  source.SetHotTextColor(kOther);
  source.SetTextShadowColor(kShadow);

  TGameButton target(&Form);
  target.AssignBitmaps(source);
  EXPECT_EQ(target.BitmapTile().Height(), 30);
  EXPECT_EQ(target.BitmapLeft().Width(), 3);
  EXPECT_EQ(target.BitmapBack().Width(), 2);
  EXPECT_EQ(target.Height(), 20) << "the end piece is set after the tile";

  CopyButtonStyle(target, source);
  EXPECT_TRUE(target.Font().SameLook(font));
  EXPECT_EQ(Hex(target.HotTextColor()), Hex(kOther));
  EXPECT_EQ(Hex(target.TextShadowColor()), Hex(kShadow));
}

// ---------------------------------------------------------------------------------------------------------
// Picture button

using TPixel = std::array<int, 3>;  // blue, green, red

// Builds a picture one row high by writing the bytes directly: blue, green, red, then the fourth
// byte. Pixel i starts at byte 4 * i, which matches how Work and WorkFourth read the result.
TBitmap Picture32(const std::vector<TPixel>& px, uint8_t fourth) {
  TBitmap b(static_cast<int>(px.size()), 1, TPixelFormat::pf32bit);
  uint8_t* row = b.ScanLine(0);
  for (size_t i = 0; i < px.size(); ++i) {
    for (int k = 0; k < 3; ++k) row[4 * i + k] = static_cast<uint8_t>(px[i][k]);
    row[4 * i + 3] = fourth;
  }
  return b;
}

std::string Bgr(const TPixel& p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

class FadeTest : public ::testing::Test {
 protected:
  // Per pixel, the case it stands for: halves at step 5 (0, 1), black in both (2), black in one (3, 4),
  // halves at steps 1 and 3 (5).
  const std::vector<TPixel> Inactive{{0, 0, 2}, {4, 10, 200}, {0, 0, 0}, {0, 0, 0}, {30, 60, 90}, {0, 0, 1}};
  // Has to have as many pixels as Inactive, because the two are blended position by position.
  // Pixels 3 and 4 are black in just one of the pictures and have to blend normally; pixel 2 is
  // black in both.
  const std::vector<TPixel> Hot{{1, 3, 3}, {3, 11, 201}, {0, 0, 0}, {10, 20, 30}, {0, 0, 0}, {5, 15, 6}};
  // Fourth bytes differ, so blending them would show.
  static constexpr uint8_t kInactiveFourth = 0x10, kHotFourth = 0xF0;

  // The inactive and hot pictures get different fourth bytes, and the tests expect the work image
  // to keep the inactive one.
  void SetUp() override {
    Button.SetBounds(10, 10, 40, 30);
    Button.SetBitmapInactive(Picture32(Inactive, kInactiveFourth));
    Button.SetBitmapHot(Picture32(Hot, kHotFourth));
  }
  // A mouse message starts a fade, but the tests then call FadeStep themselves and handle no
  // queued messages in between. The step number after each call is therefore exact and does not
  // depend on timing.
  void Enter() { Send(Button, WM_MOUSEMOVE, 0, 5, 5); }
  void Leave() { Send(Button, WM_MOUSELEAVE, 0, 0, 0); }
  // The pointer is into the button's own work image, so the three bytes are copied out at once.
  // The result stays as it is when a later step changes the image.
  TPixel Work(int x) const {
    const uint8_t* p = Button.WorkImage().ScanLine(0) + 4 * x;
    return {p[0], p[1], p[2]};
  }
  int WorkFourth(int x) const { return Button.WorkImage().ScanLine(0)[4 * x + 3]; }

  TForm Form;
  TPicGameButton Button{&Form};
};

// The step number goes up on entering and down on leaving, from wherever it is, so three steps in
// take three steps out. The fade stops at 0, where the work image has to equal the inactive
// picture exactly, with no rounding left over from the steps between.
TEST_F(FadeTest, EnteringAndLeavingAfterThreeTicksFadesBackInThree) {
  Enter();
  ASSERT_TRUE(Button.Fading());
  EXPECT_EQ(Button.FadeStepValue(), 0);
  for (int step = 1; step <= 3; ++step) {
    Button.FadeStep();
    EXPECT_EQ(Button.FadeStepValue(), step);
    EXPECT_TRUE(Button.Fading());
  }
  Leave();
  EXPECT_TRUE(Button.Fading());
  EXPECT_EQ(Button.FadeStepValue(), 3) << "a reversed fade continues from where it is";
  for (int step : {2, 1, 0}) {
    Button.FadeStep();
    EXPECT_EQ(Button.FadeStepValue(), step);
    EXPECT_EQ(Button.Fading(), step != 0);
  }
  for (size_t x = 0; x < Inactive.size(); ++x) EXPECT_EQ(Bgr(Work(static_cast<int>(x))), Bgr(Inactive[x])) << x;
}

// Step 10 is the end of the scale: the work image equals the hot picture there and the fade stops.
// Leaving starts it again in the other direction without a jump, so the next step is 9.
TEST_F(FadeTest, FadeInTakesTenTicksAndLeavingStartsFromTheTop) {
  Enter();
  for (int step = 1; step <= 10; ++step) {
    Button.FadeStep();
    EXPECT_EQ(Button.FadeStepValue(), step);
    EXPECT_EQ(Button.Fading(), step != 10);
  }
  for (size_t x = 0; x < Hot.size(); ++x) EXPECT_EQ(Bgr(Work(static_cast<int>(x))), Bgr(Hot[x])) << x;
  Leave();
  EXPECT_TRUE(Button.Fading());
  EXPECT_EQ(Button.FadeStepValue(), 10);
  Button.FadeStep();
  EXPECT_EQ(Button.FadeStepValue(), 9);
}

TEST_F(FadeTest, BlendRoundsHalvesToEvenAndLeavesTheFourthByte) {
  struct TRow {
    int Step, X;
    TPixel Expected;
  } rows[] = {
      {1, 3, {1, 2, 3}},      {1, 4, {27, 54, 81}},   {1, 5, {0, 2, 2}},  // 0.5 -> 0, 1.5 -> 2, 1.5 -> 2
      {3, 0, {0, 1, 2}},      {3, 1, {4, 10, 200}},   {3, 5, {2, 4, 2}},  // 1.5 -> 2, 4.5 -> 4, 2.5 -> 2
      {5, 0, {0, 2, 2}},                                                   // 0.5, 1.5, 2.5
      {5, 1, {4, 10, 200}},                                                // 3.5, 10.5, 200.5
      {5, 3, {5, 10, 15}},    {5, 4, {15, 30, 45}},   {5, 5, {2, 8, 4}},  // 2.5, 7.5, 3.5
      {10, 0, {1, 3, 3}},     {10, 4, {0, 0, 0}},
  };
  Enter();
  for (int step = 1; step <= 10; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    Button.FadeStep();
    // The fade runs through once, and the rows that belong to the current step are picked out of
    // the table, so one pass checks them all. The black pixel and the fourth bytes are checked at
    // every step.
    for (const auto& r : rows) {
      if (r.Step == step) {
        EXPECT_EQ(Bgr(Work(r.X)), Bgr(r.Expected)) << "pixel " << r.X;
      }
    }
    EXPECT_EQ(Bgr(Work(2)), Bgr({0, 0, 0})) << "black in both pictures stays black";
    for (int x = 0; x < static_cast<int>(Inactive.size()); ++x) EXPECT_EQ(WorkFourth(x), kInactiveFourth) << x;
  }
}

// After four steps the pixel is four tenths of 100, that is 40. Replacing the hot picture does not
// reset the work image, so the 40 is still there when the next step finds black in both pictures
// and skips the pixel. Blending would have turned it to 0.
TEST_F(FadeTest, PixelBlackInBothPicturesKeepsWhatTheWorkImageShows) {
  Button.SetBitmapInactive(Picture32({{0, 0, 0}}, 0));
  Button.SetBitmapHot(Picture32({{100, 100, 100}}, 0));
  Enter();
  for (int i = 0; i < 4; ++i) Button.FadeStep();
  ASSERT_EQ(Bgr(Work(0)), Bgr({40, 40, 40}));
  // Now black in both: the see-through rule leaves the pixel alone instead of blending it to black.
  Button.SetBitmapHot(Picture32({{0, 0, 0}}, 0));
  Button.FadeStep();
  EXPECT_EQ(Bgr(Work(0)), Bgr({40, 40, 40}));
}

// A 10 x 6 picture in a 40 x 30 button starts at (40 - 10) / 2 = 15 and (30 - 6) / 2 = 12, and
// holding the left button moves it by 2 both ways. No FadeStep is called, so the inactive
// picture's colour is expected in both rounds.
TEST_F(FadeTest, PictureIsCentredAndMovesWhenHeld) {
  Button.SetColor(kFill);
  Button.SetBitmapInactive(Solid(10, 6, kPicture));
  Button.SetBitmapHot(Solid(10, 6, kOther));
  for (int offset : {0, 2}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    if (offset) Send(Button, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    ASSERT_EQ(Button.Pressed(), offset != 0);
    EXPECT_TRUE(PixelsMatch(Render(Button), [&](int x, int y) {
      int left = offset + 15, top = offset + 12;
      return x >= left && x < left + 10 && y >= top && y < top + 6 ? kPicture : kFill;
    }));
  }
  // The press made in the second round is ended here, so the button is not left held when the test
  // finishes.
  Send(Button, WM_LBUTTONUP, 0, 5, 5);
}

// ---------------------------------------------------------------------------------------------------------
// Drag handle

TEST(DragImage, DraggingMovesItsWindowByThePointerTravelWithAnyButton) {
  struct TCase {
    const char* Name;
    UINT Down, Up;
    WPARAM Keys;
  } cases[] = {
      {"left button", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
      {"right button", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
      {"middle button", WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON},
  };
  // One window for all cases: without a window manager, Wine waits two seconds for every moved window it
  // hides.
  TForm form;
  form.SetBorderStyle(TBorderStyle::bsNone);
  form.SetBounds(100, 80, 200, 150);
  // Inside a panel: the handle moves the whole window, not the panel it sits on.
  TPanel holder(&form);
  holder.SetBounds(60, 40, 100, 80);
  TDragImage handle(&holder);
  handle.SetBounds(5, 5, 40, 20);
  // Counts calls of the three handlers over all cases. It has to stay at 0, since the handle uses
  // the mouse for dragging and does not pass the events on.
  int events = 0;
  handle.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++events; };
  handle.OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++events; };
  handle.OnMouseMove = [&](TObject*, TShiftState, int, int) { ++events; };
  form.Show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The earlier case has moved the form, so it is put back and checked before the next one; the
    // expected positions are all counted from (100, 80).
    form.SetBounds(100, 80, 200, 150);
    ASSERT_EQ(form.BoundsRect(), Bounds(100, 80, 200, 150));

    Send(handle, c.Down, c.Keys, 5, 5);
    // The pointer was pressed at (5, 5) and is now at (15, 9), so the window has to move by (10,
    // 4) to (110, 84). Coordinates are relative to the handle, which moves along with the window,
    // and so each later message is again measured from the point of the press.
    Send(handle, WM_MOUSEMOVE, c.Keys, 15, 9);
    EXPECT_EQ(form.BoundsRect(), Bounds(110, 84, 200, 150));
    // The window has moved under the pointer: 30, 10 from the start is now client (25, 11).
    Send(handle, WM_MOUSEMOVE, c.Keys, 25, 11);
    Send(handle, c.Up, 0, 25, 11);
    EXPECT_EQ(form.BoundsRect(), Bounds(130, 90, 200, 150));
    // Asks the system for the position as well, so a form that changed its stored bounds without
    // moving the real window would fail.
    RECT r;
    GetWindowRect(form.Handle(), &r);
    EXPECT_EQ(r.left, 130);
    EXPECT_EQ(r.top, 90);
    EXPECT_EQ(holder.BoundsRect(), Bounds(60, 40, 100, 80));

    Send(handle, WM_MOUSEMOVE, 0, 40, 30);
    EXPECT_EQ(form.BoundsRect(), Bounds(130, 90, 200, 150)) << "released: moving no longer drags";
  }
  EXPECT_EQ(events, 0) << "the handle raises no mouse events of its own";
}

// ---------------------------------------------------------------------------------------------------------
// GDI objects

// Creates, paints, drives and destroys one of each kind of control.
void ExerciseControls() {
  // Declared first and so destroyed last, after the controls that have it as their owner.
  // Everything made in this function is gone when it returns, which is what makes counting objects
  // before and after it meaningful.
  TForm form;
  form.SetBorderStyle(TBorderStyle::bsNone);
  form.SetBounds(20, 20, 240, 160);
  TGamePanel2 frame(&form);
  frame.SetBounds(0, 0, 80, 40);
  frame.SetBitmapTile(Solid(4, 4, kTile));
  frame.SetBitmapTop(Solid(3, 2, kTop));
  frame.SetBitmapBottom(Solid(3, 2, kBottom));
  frame.SetBitmapLeft(Solid(2, 3, kLeft));
  frame.SetBitmapRight(Solid(2, 3, kRight));
  frame.SetBitmapLeftTop(Solid(4, 4, kLeftTop));
  frame.SetBitmapLeftBottom(Solid(4, 4, kLeftBottom));
  frame.SetBitmapRightBottom(Solid(4, 4, kRightBottom));
  frame.SetBitmapRightTop(Solid(4, 4, kRightTop));
  frame.SetCaption("Frame");
  TGamePanel mirrored(&form);
  mirrored.SetBounds(80, 0, 60, 40);
  mirrored.SetBitmapTile(Solid(4, 4, kTile));
  mirrored.SetBitmapTop(Solid(3, 2, kTop));
  mirrored.SetBitmapLeft(Solid(2, 3, kLeft));
  mirrored.SetBitmapLeftTop(Solid(4, 4, kLeftTop));
  mirrored.SetCaption("Mirror");
  TGameButton button(&form);
  button.SetBounds(0, 50, 60, 25);
  button.SetBitmapTile(Solid(8, 20, kTile));
  button.SetBitmapLeft(Solid(3, 20, kLeft));
  button.SetBitmapBack(Solid(2, 2, kBackdrop));
  button.SetCaption("Ok");
  button.SetTextShadowColor(kShadow);
  TPicGameButton picture(&form);
  picture.SetBounds(80, 50, 40, 30);
  picture.SetBitmapInactive(Solid(10, 6, kPicture));
  picture.SetBitmapHot(Solid(10, 6, kOther));
  form.Show();

  Render(frame);
  Render(mirrored);
  // A new size makes the panel build its stored picture again, so the run also covers giving up
  // the old one.
  frame.SetBounds(0, 0, 90, 45);
  Render(frame);
  Send(button, WM_MOUSEMOVE, 0, 5, 5);
  Send(button, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
  // Rendered while held down, so that the backdrop and the shifted pieces are drawn as well.
  Render(button);
  Send(button, WM_LBUTTONUP, 0, 5, 5);
  Send(picture, WM_MOUSEMOVE, 0, 5, 5);
  // Three steps in and three steps out after leaving bring the fade back to 0, so both directions
  // are exercised.
  for (int i = 0; i < 3; ++i) picture.FadeStep();
  Send(picture, WM_MOUSELEAVE, 0, 0, 0);
  for (int i = 0; i < 3; ++i) picture.FadeStep();
  Render(picture);

  TImageList pictures(6, 4), marks(3, 3);
  AddSolid(pictures, kPicture);
  AddSolid(marks, kMark1);
  TFace f;
  f.Width = 60;
  f.Height = 20;
  f.ImageList = &pictures;
  f.OverlayList = &pictures;
  f.OverlayIndex = 0;
  f.AddInfoList = &marks;
  f.AddInfo1Index = 0;
  f.AddInfo2Index = 0;
  f.BitmapTile = Solid(5, 20, kTile);
  f.BitmapLeft = Solid(3, 20, kLeft);
  f.Text = "Item";
  f.ShadowColor = kShadow;
  // With an offset the face draws its shifted form, and Draw(3, 3) puts it away from the target's
  // origin.
  f.Offset = 2;
  f.Draw(3, 3);
}

TEST(GdiObjects, ControlsGiveBackEverythingTheyTake) {
  ExerciseControls();  // the first round makes the system's own lazily created objects
  const unsigned before = GdiObjectCount();
  ASSERT_GT(before, 0u) << "GDI objects cannot be counted here";
  {
    // Proves that the counter reacts to a bitmap at all; a counter stuck at one number would pass
    // the final comparison. The block ends the bitmap's life before the rounds begin.
    TBitmap probe = Solid(2, 2, kTile);
    ASSERT_GT(GdiObjectCount(), before) << "the count does not see a new bitmap";
  }
  // Several rounds make a small leak add up: one object lost per round would leave the count three
  // higher. The comparison is exact, so objects that are made once and kept have to appear during
  // the first call above, before the count is taken.
  for (int round = 0; round < 3; ++round) ExerciseControls();
  EXPECT_EQ(GdiObjectCount(), before);
}


// ---------------------------------------------------------------------------------------------------------
// List and combo box rows

constexpr TColor kTileHl = 0x50A0F0;
constexpr TColor kLeftHl = 0x9050C0;
constexpr TColor kChosenText = 0x80FF80;
// The height equals that of each row picture set in DressRows, and setting such a picture sets the
// row height. The points below are worked out for this size, so changing it means working them out
// again.
constexpr int kRowW = 120, kRowH = 30;
// In a 120 x 30 row: 3-pixel end pieces, the 10 x 10 picture at (5, 10), 3 x 3 marks at (5, 5) and (5, 8).
constexpr TPoint kOnPicture{9, 14};
// The 10 x 10 picture starts at (5, 10), so its last pixel is at 5 + 9 = 14 and 10 + 9 = 19.
constexpr TPoint kOverlayDot{14, 19};  // the overlay's one visible pixel: the picture's bottom-right corner
constexpr TPoint kOnFirstMark{6, 6};
constexpr TPoint kOnSecondMark{6, 9};
constexpr TPoint kOnLeftEnd{1, 2};
constexpr TPoint kOnRightEnd{118, 2};
constexpr TPoint kOnTile{60, 1};  // above the text

// Differs from TestFont in size as well as colour, so a row that took only the colour and kept the
// old font can be noticed by the number of text pixels.
TFont ChosenTestFont() {
  TFont f = TestFont();
  f.SetSize(14);
  f.SetColor(kChosenText);
  return f;
}

TColor At(const TBitmap& b, TPoint p) { return b.Pixel(p.X, p.Y); }

// Pixels of a text in one colour, written on a plain background.
int TextPixels(const TFont& font, const std::string& text, TColor colour) {
  TBitmap b = Solid(200, 60, kFill);
  WriteText(b, font, 5, 5, text, colour);
  return CountColour(b, colour);
}

// Smallest rectangle holding every pixel of a colour (empty when there is none).
TRect ColourExtent(const TBitmap& b, TColor colour) {
  // Starts inside out, with the left and top at the far sides and the right and bottom at 0, so
  // the first match sets all four. The right and bottom are one past the last match, as elsewhere
  // in TRect: a single pixel at (4, 6) gives (4, 6)-(5, 7).
  TRect r{b.Width(), b.Height(), 0, 0};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) == colour) r = Rect(std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1),
                                           std::max(r.Bottom, y + 1));
  // When nothing matched the inside-out rectangle is replaced by an empty one, which keeps its
  // starting values out of comparisons.
  return r.Right > r.Left ? r : TRect{};
}

// The owner-draw request the system sends for one row, answered into a fresh picture.
TBitmap DrawRowVia(TForm& form, TWinControl& control, UINT type, int index, UINT state) {
  // The sentinel background makes a part of the row that was not painted visible to the colour
  // checks.
  TBitmap out = Solid(kRowW, kRowH, kSentinel);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = type;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(control.Handle()));
  // An index of -1 becomes the largest unsigned number, which is how Windows marks a request
  // without an item. The test of the empty selection field uses this.
  dis.itemID = static_cast<UINT>(index);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.hwndItem = control.Handle();
  dis.hDC = out.Canvas().Handle();
  dis.rcItem = RECT{0, 0, kRowW, kRowH};
  // Windows sends owner-draw requests to the parent, so the message goes to the form and names the
  // control by its id and handle. That the row then appears in the picture shows that the form
  // hands the request on to the control.
  EXPECT_EQ(SendMessageW(form.Handle(), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis)), TRUE);
  return out;
}

// Values of a collection, for messages.
std::vector<int> Values(const TGameIntegers& c) {
  std::vector<int> v;
  for (int i = 0; i < c.Count(); ++i) v.push_back(c.Items(i).Value());
  return v;
}

// The row pictures, picture lists and fonts both skinned lists are dressed in here.
template <class TList>
void DressRows(TList& list) {
  // A template because it dresses both the list box and the combo box, which only need setters of
  // the same names. The four pictures are equally high, so the row height comes out as kRowH
  // whichever of them is set last.
  list.SetColor(kFill);
  list.Font() = TestFont();
  list.SetHlTextColor(kHotText);
  list.SetBitmapTile(Solid(8, kRowH, kTile));
  list.SetBitmapLeft(Solid(3, kRowH, kLeft));
  list.SetBitmapTileHl(Solid(8, kRowH, kTileHl));
  list.SetBitmapLeftHl(Solid(3, kRowH, kLeftHl));
}

class ListRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form.SetBorderStyle(TBorderStyle::bsNone);
    Form.SetBounds(40, 40, 300, 240);
    List.SetBounds(10, 10, kRowW, 6 * kRowH);
    DressRows(List);
    List.ChosenFont() = ChosenTestFont();
    AddSolid(Pictures, kPicture);
    // A 10 x 10 picture of transparent pixels with one opaque pixel at index 99, the last one. It
    // shows at kOverlayDot and leaves kOnPicture uncovered, so a row can be checked for the
    // portrait and its overlay separately.
    std::vector<uint32_t> dot(100, 0u);
    dot[99] = Argb(kOverlay);
    Overlays.AddPixels(dot.data(), 10, 10);
    AddSolid(Marks, kMark1);
    AddSolid(Marks, kMark2);
    List.ImageList = &Pictures;
    List.OverlayImageList = &Overlays;
    List.AddInfoImageList = &Marks;
  }
  // A row of a person: its portrait and marks; people's rows come before the placeholders.
  int AddPerson(const std::string& text, uint32_t value, int mark1 = -1, int mark2 = -1) {
    // The numbers are tied to the rows by position alone: entry i of each collection belongs to
    // row i. Adding to all three together with the item keeps them in step. A row whose index is
    // past the picture numbers counts as a placeholder, so people have to be added first.
    List.ImageIndices().Add()->SetValue(0);
    List.AddInfo1().Add()->SetValue(mark1);
    List.AddInfo2().Add()->SetValue(mark2);
    return List.AddItem(text, value);
  }
  TBitmap Row(int index, bool selected, bool focused = false) {
    // Builds the state bits that the system would send. The list's own selection is not involved,
    // so any row can be drawn as selected or focused without changing the list.
    return DrawRowVia(Form, List, ODT_LISTBOX, index, (selected ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0));
  }

  TForm Form;
  TGameListBox List{&Form};
  TImageList Pictures{10, 10}, Overlays{10, 10}, Marks{3, 3};
};

// Bits 16 to 23 of the item's value hold the overlay number plus one, so 0x00010000 means overlay
// 0 and 0 means none. Any bit set in the top byte makes the row chosen; 0x80000000 checks that the
// highest bit counts too. The second overlay case names overlay 1, which the list of one does not
// have.
TEST_F(ListRowTest, ItemValueBitsChooseTheOverlayAndTheChosenFont) {
  struct TCase {
    const char* Name;
    uint32_t Value;
    bool Overlay, Chosen;
  } cases[] = {
      {"nothing set", 0x00000000, false, false},
      {"overlay 0", 0x00010000, true, false},
      {"overlay number past the overlay list", 0x00020000, false, false},
      {"chosen", 0x01000000, false, true},
      {"chosen with overlay 0", 0x01010000, true, true},
      {"only the top bit of the chosen byte", 0x80000000, false, true},
      {"the owner's bits 0-15 are not read", 0x0000FFFF, false, false},
  };
  // All rows are added before any is drawn, so row i always belongs to cases[i] in the loop below.
  for (const auto& c : cases) AddPerson("Ab", c.Value);
  for (size_t i = 0; i < std::size(cases); ++i)
    for (bool selected : {false, true}) {
      const auto& c = cases[i];
      SCOPED_TRACE(std::string(c.Name) + (selected ? ", selected" : ""));
      TBitmap row = Row(static_cast<int>(i), selected);
      EXPECT_EQ(Hex(At(row, kOverlayDot)), Hex(c.Overlay ? kOverlay : kPicture));
      EXPECT_EQ(Hex(At(row, kOnPicture)), Hex(kPicture));
      // The chosen font's colour wins over the highlight colour, which wins over the plain one.
      // The loop after this checks that neither of the other two appears in the row.
      const TColor text = c.Chosen ? kChosenText : selected ? kHotText : kText;
      EXPECT_GT(CountColour(row, text), 0);
      for (TColor other : {kText, kHotText, kChosenText})
        if (other != text) {
          EXPECT_EQ(CountColour(row, other), 0) << Hex(other);
        }
    }
}

// The colour alone does not prove the font, so the number of text pixels is compared. Both fonts
// are measured in the same colour, and the check that their counts differ comes first, since equal
// counts would prove nothing.
TEST_F(ListRowTest, ChosenRowsAreWrittenInTheChosenFont) {
  const std::string text = "Wm";
  const int plain = TextPixels(List.Font(), text, kChosenText);
  const int chosen = TextPixels(List.ChosenFont(), text, kChosenText);
  ASSERT_NE(plain, chosen) << "the two fonts cannot be told apart";
  AddPerson(text, 0x01000000);
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "selected" : "not selected");
    EXPECT_EQ(CountColour(Row(0, selected), kChosenText), chosen);
  }
}

// The same row is drawn in both states and probed at one pixel of each piece. The right end is
// probed as well, as it is a copy of the left piece and has to change together with it.
TEST_F(ListRowTest, SelectedRowTakesTheHighlightPiecesAndTextColour) {
  AddPerson("Ab", 0);
  TBitmap normal = Row(0, false), selected = Row(0, true);
  struct TProbe {
    const char* Name;
    TPoint At;
    TColor Normal, Selected;
  } probes[] = {
      {"left end", kOnLeftEnd, kLeft, kLeftHl},
      {"right end", kOnRightEnd, kLeft, kLeftHl},
      {"tile", kOnTile, kTile, kTileHl},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(p.Name);
    EXPECT_EQ(Hex(At(normal, p.At)), Hex(p.Normal));
    EXPECT_EQ(Hex(At(selected, p.At)), Hex(p.Selected));
  }
  EXPECT_GT(CountColour(selected, kHotText), 0);
  EXPECT_EQ(CountColour(selected, kText), 0);
}

TEST_F(ListRowTest, HighlightTextInTheFontColourChangesOnlyThePictures) {
  List.SetHlTextColor(kText);  // as the chat's skin loading sets it
  AddPerson("Ab", 0);
  TBitmap normal = Row(0, false), selected = Row(0, true);
  ASSERT_GT(CountColour(normal, kText), 0);
  // Text edges blend with what lies under them, so only the pixels wholly of one piece or of the text count.
  EXPECT_TRUE(PixelsMatch(selected, [&](int x, int y) {
    TColor was = normal.Pixel(x, y);
    // Known pure colours are mapped to what the highlighted row must show at the same place. For a
    // blended pixel the lambda returns the pixel itself, which always matches and so takes it out
    // of the comparison.
    if (was == kTile) return kTileHl;
    if (was == kLeft) return kLeftHl;
    if (was == kText || was == kPicture) return was;
    return selected.Pixel(x, y);
  }));
}

// The second row has no entry among the picture numbers, so it gets neither a portrait nor the
// overlay its value asks for, while its tile and end pieces are drawn as usual. Its text is
// centred in the full 120 pixels; the person's text is centred in the room from 3 + 2 + 10 + 2 =
// 17 on.
TEST_F(ListRowTest, RowsBeyondThePicturesHaveNoPortraitOrOverlayAndCentreTheText) {
  const std::string text = "Ab";
  AddPerson(text, 0);
  List.AddItem(text, 0x00010000);  // a placeholder whose value would ask for overlay 0
  List.AddInfo1().Add()->SetValue(-1);
  List.AddInfo2().Add()->SetValue(-1);
  TBitmap person = Row(0, false), placeholder = Row(1, false);
  EXPECT_EQ(CountColour(placeholder, kPicture), 0);
  EXPECT_EQ(CountColour(placeholder, kOverlay), 0);
  EXPECT_EQ(Hex(At(placeholder, kOnLeftEnd)), Hex(kLeft));
  EXPECT_EQ(Hex(At(placeholder, kOnRightEnd)), Hex(kLeft));
  EXPECT_EQ(Hex(At(placeholder, kOnTile)), Hex(kTile));
  // Across the whole width, 2 pixels up and left of the centre; the person's text is centred right of
  // the portrait.
  const TSize sz = Extent(List.Font(), text);
  // Writes the text where the layout should put it and returns the area its pure pixels fill.
  // Comparing areas instead of pixels avoids the blended edges, which differ between the plain
  // background here and the tile in the row.
  auto written = [&](int roomLeft) {
    TBitmap b = Solid(kRowW, kRowH, kFill);
    WriteText(b, List.Font(), roomLeft + (kRowW - sz.cx - roomLeft) / 2 - 2, (kRowH - sz.cy) / 2 - 2, text, kText);
    return ColourExtent(b, kText);
  };
  EXPECT_EQ(ColourExtent(placeholder, kText), written(0));
  EXPECT_EQ(ColourExtent(person, kText), written(3 + 2 + 10 + 2));
  EXPECT_FALSE(written(0) == written(17)) << "the two layouts cannot be told apart";
}

// A mark is drawn when its number is at least 0 and below the number of pictures in the mark list;
// with two marks, 2 is already too high. Every negative number means no mark, not just -1.
TEST_F(ListRowTest, MarksShowOnlyForNumbersInTheMarkList) {
  struct TCase {
    const char* Name;
    int First, Second;
    TColor Upper, Lower;  // clNone: nothing drawn there
  } cases[] = {
      {"both", 0, 1, kMark1, kMark2},
      {"the same picture twice", 1, 1, kMark2, kMark2},
      {"none", -1, -1, clNone, clNone},
      {"second only", -1, 0, clNone, kMark1},
      {"number equal to the mark count", 2, 0, clNone, kMark1},
      {"number far past the list", 0, 1000, kMark1, clNone},
      {"negative numbers other than -1", -5, -2, clNone, clNone},
  };
  // People first, then placeholders with the same marks: marks do not need a portrait.
  for (const auto& c : cases) AddPerson("", 0, c.First, c.Second);
  // Placeholders are added in a second loop, after all the people, and get their mark numbers here
  // by hand. The collections stay in step with the rows, so the placeholder for case i is row n +
  // i.
  for (const auto& c : cases) {
    List.AddItem("", 0);
    List.AddInfo1().Add()->SetValue(c.First);
    List.AddInfo2().Add()->SetValue(c.Second);
  }
  const int n = static_cast<int>(std::size(cases));
  for (int portrait = 1; portrait >= 0; --portrait)
    for (int i = 0; i < n; ++i) {
      const auto& c = cases[i];
      SCOPED_TRACE(std::string(c.Name) + (portrait ? ", with a portrait" : ", placeholder row"));
      TBitmap row = Row(portrait ? i : n + i, false);
      EXPECT_EQ(Hex(At(row, kOnFirstMark)), Hex(c.Upper == clNone ? kTile : c.Upper));
      EXPECT_EQ(Hex(At(row, kOnSecondMark)), Hex(c.Lower == clNone ? kTile : c.Lower));
    }
}

TEST_F(ListRowTest, MarksNeedTheMarkListAndANumberForTheRow) {
  AddPerson("", 0, 0, 1);
  AddPerson("", 0, 0, 1);
  // Leaves the second collection one entry shorter than the list has rows. The missing number has
  // to count as no mark, while the first mark of the same row is still drawn.
  List.AddInfo2().Delete(1);  // the second row has a first mark only
  TBitmap second = Row(1, false);
  EXPECT_EQ(Hex(At(second, kOnFirstMark)), Hex(kMark1));
  EXPECT_EQ(Hex(At(second, kOnSecondMark)), Hex(kTile));
  List.AddInfoImageList = nullptr;
  TBitmap first = Row(0, false);
  EXPECT_EQ(CountColour(first, kMark1), 0);
  EXPECT_EQ(CountColour(first, kMark2), 0);
}

// The value asks for overlay 0 and the overlay list is still set, yet nothing may be drawn:
// without a picture list the overlay is left out too.
TEST_F(ListRowTest, MissingPictureListMeansNoPortraitAndNoOverlay) {
  AddPerson("Ab", 0x00010000);
  List.ImageList = nullptr;
  TBitmap row = Row(0, false);
  EXPECT_EQ(CountColour(row, kPicture), 0);
  EXPECT_EQ(CountColour(row, kOverlay), 0);
}

TEST_F(ListRowTest, PortraitNumberOutsideThePictureListDrawsNone) {
  for (int picture : {-1, 1, 99}) {
    SCOPED_TRACE(picture);
    // The rows and their picture numbers are cleared together, so entry 0 belongs to row 0 again
    // in each round. The mark numbers are left to pile up; they are all -1 and draw nothing.
    List.ImageIndices().Clear();
    List.Clear();
    AddPerson("Ab", 0);
    List.ImageIndices().Items(0).SetValue(picture);
    EXPECT_EQ(CountColour(Row(0, false), kPicture), 0);
  }
}

// Both pictures are of the selected row, so the focus is the only difference between them. Pixels
// inside the edge have to be identical; those on the edge are accepted as they are, and the ones
// that changed are counted.
TEST_F(ListRowTest, FocusedRowGetsTheFocusRectangleAlongItsEdge) {
  AddPerson("Ab", 0);
  TBitmap plain = Row(0, true), focused = Row(0, true, true);
  int changed = 0;
  EXPECT_TRUE(PixelsMatch(focused, [&](int x, int y) {
    bool edge = x == 0 || y == 0 || x == kRowW - 1 || y == kRowH - 1;
    if (edge && focused.Pixel(x, y) != plain.Pixel(x, y)) ++changed;
    return edge ? focused.Pixel(x, y) : plain.Pixel(x, y);
  }));
  // The edge of a 120 x 30 row has 296 pixels, and a dotted frame touches about half of them. The
  // limit of 60 is well below that but far above what a few stray pixels would give.
  EXPECT_GT(changed, kRowW / 2) << "a dotted frame changes every other edge pixel";
}

// The last non-empty piece that was set decides the row height, whether it is a normal or a
// highlighted one; the backdrop and an empty picture change nothing. The steps go up and down in
// height, so a rule such as taking the largest would fail at the 22-pixel tile.
TEST_F(ListRowTest, RowPicturesSetTheRowHeight) {
  struct TStep {
    const char* Name;
    void (TGameListBox::*Set)(const TBitmap&);
    int W, H;
    int Height;
  } steps[] = {
      {"50-pixel end piece", &TGameListBox::SetBitmapLeft, 3, 50, 50},
      {"22-pixel tile", &TGameListBox::SetBitmapTile, 8, 22, 22},
      {"empty end piece: unchanged", &TGameListBox::SetBitmapLeft, 0, 0, 22},
      {"backdrop: unchanged", &TGameListBox::SetBitmapBack, 8, 70, 22},
      {"40-pixel highlighted tile", &TGameListBox::SetBitmapTileHl, 8, 40, 40},
      {"36-pixel highlighted end piece", &TGameListBox::SetBitmapLeftHl, 3, 36, 36},
      {"50-pixel end piece again", &TGameListBox::SetBitmapLeft, 3, 50, 50},
  };
  for (int i = 0; i < 5; ++i) AddPerson("Ab", 0);
  for (bool withWindow : {false, true}) {
    SCOPED_TRACE(withWindow ? "window made before" : "window made after");
    TGameListBox list(&Form);
    list.SetBounds(0, 0, 100, 230);
    for (int i = 0; i < 5; ++i) list.AddItem("Ab");
    if (withWindow) list.HandleNeeded();
    for (const auto& s : steps) {
      SCOPED_TRACE(s.Name);
      (list.*s.Set)(Solid(s.W, s.H, kTile));
      EXPECT_EQ(list.ItemHeight(), s.Height);
      // The list starts 230 pixels high, which is not a multiple of 50, so it has to adjust its
      // own height to show whole rows.
      EXPECT_EQ(list.Height() % s.Height, 0) << "height " << list.Height() << " is not whole rows";
      // In the round without a window this creates it at the first step, after the height was set.
      // The rows then have to get the height from what the control stored; the later steps of that
      // round run with a window.
      list.HandleNeeded();
      for (int row = 0; row < list.Count(); ++row) EXPECT_EQ(list.ItemRect(row).Height(), s.Height) << row;
      EXPECT_EQ(list.ItemRect(1).Top, s.Height);
    }
  }
}

// The answer is non-zero in all cases, so the system does not erase on its own. The sentinel shows
// whether the control painted in reply, which only a list box set to draw its back does.
TEST(GameLists, EraseIsAnsweredWithoutPaintingUnlessTheListDrawsItsBack) {
  TForm form;
  TGameListBox list(&form);
  list.SetColor(kFill);
  TGameComboBox combo(&form);
  combo.SetColor(kFill);
  struct TCase {
    const char* Name;
    TWinControl* Control;
    bool DrawBack;
    TColor Shows;
  } cases[] = {
      {"list box", &list, false, kSentinel},
      {"list box drawing its back", &list, true, kFill},
      {"combo box", &combo, false, kSentinel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    list.SetDrawBack(c.DrawBack);
    TBitmap target = Solid(6, 6, kSentinel);
    EXPECT_NE(SendMessageW(c.Control->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(target.Canvas().Handle()), 0),
              0);
    EXPECT_EQ(Hex(target.Pixel(3, 3)), Hex(c.Shows));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Per-row numbers

TEST(GameIntegers, ItemsStartAtZeroAndKeepTheirPlaceAndAddress) {
  // The address of the first item is compared after later additions and an insertion, because
  // callers hold on to the pointer that Add returns. The last insertion is at the index equal to
  // the count, which is allowed and appends.
  TForm form;
  TGameListBox owner(&form);
  TGameIntegers numbers(&owner);
  EXPECT_EQ(numbers.Owner(), &owner);
  EXPECT_EQ(numbers.Count(), 0);
  TGameInteger* first = numbers.Add();
  EXPECT_EQ(first->Value(), 0);
  EXPECT_EQ(first->Collection(), &numbers);
  first->SetValue(7);
  for (int v : {8, 9}) numbers.Add()->SetValue(v);
  numbers.Insert(1)->SetValue(-3);
  EXPECT_EQ(Values(numbers), (std::vector<int>{7, -3, 8, 9}));
  EXPECT_EQ(&numbers.Items(0), first) << "items are not moved by later additions";
  numbers.Delete(2);
  EXPECT_EQ(Values(numbers), (std::vector<int>{7, -3, 9}));
  EXPECT_EQ(numbers.Items(1).DisplayName(), "-3");
  // ValueOr never fails: it returns the fallback for an index below 0 or past the end. That allows
  // a collection to be shorter than the list it belongs to.
  EXPECT_EQ(numbers.ValueOr(2, -1), 9);
  EXPECT_EQ(numbers.ValueOr(3, -1), -1);
  EXPECT_EQ(numbers.ValueOr(-1, -1), -1);
  numbers.Insert(3)->SetValue(4);  // inserting at the count appends
  EXPECT_EQ(Values(numbers), (std::vector<int>{7, -3, 9, 4}));
}

// An insertion may be at the count but not beyond it, so with one item Insert(2) is the first that
// fails. A failed call has to leave the collection unchanged, which the count at the end confirms.
TEST(GameIntegers, IndexOutsideTheItemsIsAClearError) {
  TGameIntegers numbers;
  numbers.Add();
  struct TCase {
    const char* Name;
    std::function<void()> Call;
  } cases[] = {
      {"item past the end", [&] { numbers.Items(1); }},
      {"negative item", [&] { numbers.Items(-1); }},
      {"delete past the end", [&] { numbers.Delete(1); }},
      {"insert beyond the end", [&] { numbers.Insert(2); }},
      {"insert before the start", [&] { numbers.Insert(-1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Written out instead of using EXPECT_THROW so that the message of the exception can be
    // checked too.
    try {
      c.Call();
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
      EXPECT_NE(std::string(e.what()).find("index out of bounds"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(numbers.Count(), 1) << "nothing changed";
}

TEST(GameIntegers, AssignmentCopiesValuesOnly) {
  TForm form;
  TGameListBox a(&form), b(&form);
  TGameIntegers source(&a), target(&b);
  for (int v : {3, 1, 4}) source.Add()->SetValue(v);
  target.Add()->SetValue(99);
  // Replaces the old contents, here the 99, with new items that belong to the target. The target
  // keeps its own owner, and changing the source later has no effect on the copies.
  target = source;
  EXPECT_EQ(Values(target), (std::vector<int>{3, 1, 4}));
  EXPECT_EQ(target.Owner(), &b);
  EXPECT_EQ(target.Items(0).Collection(), &target);
  source.Items(0).SetValue(5);
  EXPECT_EQ(target.Items(0).Value(), 3) << "the copy is independent";
  const TGameIntegers& self = target;
  // Assigning a collection to itself must keep the values. Clearing the target before reading the
  // source would lose them, since both are the same object.
  target = self;
  EXPECT_EQ(Values(target), (std::vector<int>{3, 1, 4}));

  TGameInteger loose;
  loose = target.Items(2);
  EXPECT_EQ(loose.Value(), 4);
  EXPECT_EQ(loose.Collection(), nullptr) << "an item takes the value, not the membership";
  // Between items of the same collection too, the value is copied and nothing moves: the 4 now
  // stands in both places and the count is still three.
  target.Items(0) = target.Items(2);
  EXPECT_EQ(Values(target), (std::vector<int>{4, 1, 4}));
}

TEST(GameIntegers, ListSettersCopyAndChangesRepaintTheList) {
  TForm form;
  form.SetBorderStyle(TBorderStyle::bsNone);
  form.SetBounds(40, 40, 200, 200);
  TGameListBox list(&form);
  list.SetBounds(0, 0, 100, 100);
  list.AddItem("Ab");
  form.Show();
  TGameIntegers source;
  source.Add()->SetValue(2);
  list.SetImageIndices(source);
  list.SetAddInfo1(source);
  list.SetAddInfo2(source);
  // Changed after the three setters have run. The collections in the list still have to hold the
  // 2, which shows that they copied the numbers and do not refer to the source.
  source.Items(0).SetValue(6);
  for (const TGameIntegers* c : {&list.ImageIndices(), &list.AddInfo1(), &list.AddInfo2()}) {
    EXPECT_EQ(Values(*c), std::vector<int>{2});
    EXPECT_EQ(c->Owner(), &list);
  }
  struct TCase {
    const char* Name;
    std::function<void()> Change;
  } cases[] = {
      {"picture number", [&] { list.ImageIndices().Items(0).SetValue(1); }},
      {"first mark", [&] { list.AddInfo1().Items(0).SetValue(1); }},
      {"second mark", [&] { list.AddInfo2().Items(0).SetValue(1); }},
      {"a new picture number", [&] { list.ImageIndices().Add(); }},
      {"pictures assigned", [&] { list.SetImageIndices(source); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Marks the window as fully painted, so the update region checked after the change can only
    // come from the change. No messages are handled in between, and so no painting can empty the
    // region before it is looked at.
    ValidateRect(list.Handle(), nullptr);
    ASSERT_FALSE(GetUpdateRect(list.Handle(), nullptr, FALSE));
    c.Change();
    EXPECT_TRUE(GetUpdateRect(list.Handle(), nullptr, FALSE));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Combo box

class ComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form.SetBorderStyle(TBorderStyle::bsNone);
    Form.SetBounds(40, 40, 300, 300);
    // The height is given as 0 because the combo box works out its own from the row height, which
    // DressRows sets right after this.
    Combo.SetBounds(10, 10, kRowW, 0);
    DressRows(Combo);
    AddSolid(Pictures, kPicture);
    Combo.ImageList = &Pictures;
    // One picture number for three items: the first row has a picture and the other two lie beyond
    // the pictures, which gives the tests both layouts.
    Combo.ImageIndices().Add()->SetValue(0);
    for (const char* item : {"Ab", "Cd", "Ef"}) Combo.AddItem(item);
  }
  TBitmap Row(int index, UINT state) { return DrawRowVia(Form, Combo, ODT_COMBOBOX, index, state); }

  TForm Form;
  TGameComboBox Combo{&Form};
  TImageList Pictures{10, 10};
};

// The closed field is asked for with ODS_COMBOBOXEDIT and has to look like a list row, including
// the highlight when it has the focus. Each case also checks that the text colour of the other
// state does not appear.
TEST_F(ComboTest, RowsAndTheFieldAreDrawnLikeListRows) {
  struct TCase {
    const char* Name;
    int Index;
    UINT State;
    bool Picture;
    TColor Text, Tile, Left;
  } cases[] = {
      {"row with a picture", 0, 0, true, kText, kTile, kLeft},
      {"selected row", 0, ODS_SELECTED, true, kHotText, kTileHl, kLeftHl},
      {"row beyond the pictures", 2, 0, false, kText, kTile, kLeft},
      {"selected row beyond the pictures", 2, ODS_SELECTED, false, kHotText, kTileHl, kLeftHl},
      {"selection field", 0, ODS_COMBOBOXEDIT, true, kText, kTile, kLeft},
      {"selection field with the focus", 1, ODS_COMBOBOXEDIT | ODS_SELECTED, false, kHotText, kTileHl, kLeftHl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap row = Row(c.Index, c.State);
    EXPECT_EQ(CountColour(row, kPicture) > 0, c.Picture);
    if (c.Picture) {
      EXPECT_EQ(Hex(At(row, kOnPicture)), Hex(kPicture));
    }
    EXPECT_GT(CountColour(row, c.Text), 0);
    EXPECT_EQ(CountColour(row, c.Text == kText ? kHotText : kText), 0);
    EXPECT_EQ(Hex(At(row, kOnLeftEnd)), Hex(c.Left));
    EXPECT_EQ(Hex(At(row, kOnRightEnd)), Hex(c.Left));
    EXPECT_EQ(Hex(At(row, kOnTile)), Hex(c.Tile));
  }
}

TEST_F(ComboTest, EmptySelectionFieldIsFilledWithTheColour) {
  // With index -1 there is no item to show, and the field has to be filled evenly with the colour,
  // without tile, end pieces or text.
  TBitmap field = Row(-1, ODS_COMBOBOXEDIT);
  EXPECT_TRUE(PixelsMatch(field, [](int, int) { return kFill; }));
}

TEST_F(ComboTest, RowPicturesSetTheHeightOfRowsAndField) {
  struct TCase {
    const char* Name;
    // The height has to arrive either way: sent to a window that already exists, or kept and
    // applied when the window is made.
    bool WindowFirst;
  } cases[] = {{"window made before", true}, {"window made after", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGameComboBox combo(&Form);
    combo.SetBounds(10, 60, 100, 0);
    combo.AddItem("Ab");
    if (c.WindowFirst) combo.HandleNeeded();
    const int closed = combo.Height();
    combo.SetBitmapLeft(Solid(3, 50, kLeft));
    EXPECT_EQ(combo.ItemHeight(), 50);
    combo.HandleNeeded();
    EXPECT_EQ(SendMessageW(combo.Handle(), CB_GETITEMHEIGHT, 0, 0), 50);
    // The index -1 asks for the height of the closed field, while 0 asks for that of the rows in
    // the dropped list. Windows keeps the two separately, so both are checked.
    EXPECT_GE(SendMessageW(combo.Handle(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 50);
    RECT r;
    GetWindowRect(combo.Handle(), &r);
    // The control's own idea of its height is compared with the real window, whose size the system
    // decides from the field height plus its borders.
    EXPECT_EQ(combo.Height(), r.bottom - r.top);
    EXPECT_GT(combo.Height(), 50);
    EXPECT_GT(combo.Height(), closed);
    EXPECT_EQ(combo.Width(), 100);
  }
}

// Records what the system asks the combo box to draw.
class TRecordingCombo : public TGameComboBox {
 public:
  using TGameComboBox::TGameComboBox;
  struct TCall {
    int Index;
    TRect Rect;
    TOwnerDrawState State;
  };
  std::vector<TCall> Calls;

 protected:
  // Stores the request and then lets the base class draw, so the control still paints as it does
  // outside the test.
  void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override {
    Calls.push_back({index, rect, state});
    TGameComboBox::DrawItem(index, rect, state);
  }
};

TEST(GameComboBox, TheSystemHasTheFieldAndTheDroppedRowsDrawnByTheControl) {
  TForm form;
  form.SetBorderStyle(TBorderStyle::bsNone);
  form.SetBounds(40, 40, 300, 300);
  TRecordingCombo combo(&form);
  combo.SetBounds(10, 10, kRowW, 0);
  DressRows(combo);
  for (const char* item : {"Ab", "Cd", "Ef"}) combo.AddItem(item);
  combo.SetItemIndex(1);
  form.Show();
  combo.Repaint();
  ASSERT_FALSE(combo.Calls.empty());
  // Refers to an element of Calls, so it must not be used after the clear below. The last call is
  // taken because showing the form may already have drawn the field before the repaint.
  const auto& field = combo.Calls.back();
  EXPECT_EQ(field.Index, 1);
  EXPECT_TRUE(field.State.ComboBoxEdit);
  EXPECT_EQ(field.Rect.Height(), kRowH);

  combo.Calls.clear();
  combo.SetDroppedDown(true);
  ASSERT_TRUE(combo.DroppedDown());
  // The dropped list is a window of its own that belongs to the system, and GetComboBoxInfo is the
  // way to its handle. The structure's size has to be filled in first or the call fails.
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(combo.Handle(), &info));
  // Forces the list to paint now, while it is still open; once it is closed its rows would not be
  // asked for.
  UpdateWindow(info.hwndList);
  combo.SetDroppedDown(false);
  std::vector<int> rows;
  for (const auto& c : combo.Calls) {
    EXPECT_EQ(c.Rect.Height(), kRowH);
    if (!c.State.ComboBoxEdit) rows.push_back(c.Index);  // the field may be drawn again meanwhile
  }
  // A row can be drawn more than once while the list is open, so repeats are removed before
  // comparing. Sorting first is needed because std::unique only drops equal neighbours.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));
}

// The dropped list is as high as the smaller of the item count and DropDownCount, but at least one
// row. With 20-pixel rows, 10 items and a count of 3 give 60 pixels, and up to 4 more are allowed
// for the list's border.
TEST(GameComboBox, DroppedListShowsUpToDropDownCountRows) {
  struct TCase {
    const char* Name;
    int Items, DropDownCount, Rows;
  } cases[] = {
      {"more items than the count", 10, 3, 3},
      {"fewer items than the count", 2, 8, 2},
      {"no items: room for one", 0, 8, 1},
      {"as many items as the count", 4, 4, 4},
  };
  TForm form;
  form.SetBorderStyle(TBorderStyle::bsNone);
  form.SetBounds(40, 40, 300, 500);
  form.Show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGameComboBox combo(&form);
    combo.SetBounds(10, 10, 100, 0);
    combo.SetBitmapTile(Solid(8, 20, kTile));
    for (int i = 0; i < c.Items; ++i) combo.AddItem("Item " + std::to_string(i));
    combo.SetDropDownCount(c.DropDownCount);
    const int closed = combo.Height();
    combo.SetDroppedDown(true);
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(combo.Handle(), &info));
    RECT r;
    // Measured before the list is closed again, while its window has the dropped size.
    GetWindowRect(info.hwndList, &r);
    combo.SetDroppedDown(false);
    const int h = r.bottom - r.top;
    EXPECT_GE(h, c.Rows * 20);
    EXPECT_LE(h, c.Rows * 20 + 4);
    EXPECT_EQ(combo.Height(), closed) << "dropping the list leaves the control's height alone";
  }
}

// In a combo box that does not draw its own rows, the height of a row comes from the system and
// differs from ItemHeight. The dropped list has to be sized with the system's number, or three
// rows would not fit exactly. The assertion on the two heights makes sure the test can tell.
TEST(ComboBox, DroppedListOfSystemDrawnRowsUsesTheirMeasuredHeight) {
  TForm form;
  form.SetBorderStyle(TBorderStyle::bsNone);
  form.SetBounds(40, 40, 300, 500);
  form.Show();
  TComboBox combo(&form);
  combo.SetBounds(10, 10, 100, 0);
  for (int i = 0; i < 10; ++i) combo.AddItem("Item " + std::to_string(i));
  combo.SetDropDownCount(3);
  combo.SetDroppedDown(true);
  const int row = static_cast<int>(SendMessageW(combo.Handle(), CB_GETITEMHEIGHT, 0, 0));
  ASSERT_NE(row, combo.ItemHeight()) << "the measured and the owner-drawn height cannot be told apart";
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(combo.Handle(), &info));
  RECT r;
  GetWindowRect(info.hwndList, &r);
  combo.SetDroppedDown(false);
  EXPECT_GE(r.bottom - r.top, 3 * row);
  EXPECT_LE(r.bottom - r.top, 3 * row + 4);
}

// The items, their values and the selection are given before there is a window and have to be
// there after it is made. Item texts are bytes in code page 1251 and reach the window as Unicode,
// so the text is read back from the window itself.
TEST(ComboBox, ItemsAndValuesSurviveTheWindowAndBadIndexesAreClearErrors) {
  TForm form;
  TComboBox combo(&form);
  combo.AddItem("\xCF\xF0\xE8\xE2\xE5\xF2", 0x01020304u);  // "Привет" in 1251
  combo.AddItem("b", 7);
  combo.SetItemIndex(1);
  combo.HandleNeeded();
  EXPECT_EQ(combo.ItemIndex(), 1);
  EXPECT_EQ(SendMessageW(combo.Handle(), CB_GETCOUNT, 0, 0), 2);
  wchar_t text[16] = {};
  SendMessageW(combo.Handle(), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L"\x041F\x0440\x0438\x0432\x0435\x0442");
  EXPECT_EQ(combo.ItemData(0), 0x01020304u);
  combo.SetItem(1, "c");
  EXPECT_EQ(combo.Item(1), "c");
  EXPECT_EQ(combo.ItemIndex(), 1) << "renaming the selected row keeps it selected";
  // An index past the end is not an error here and clears the selection, while the calls that read
  // or change a row throw for -1 and for 2, the number of items.
  combo.SetItemIndex(5);
  EXPECT_EQ(combo.ItemIndex(), -1);
  for (int bad : {-1, 2}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(combo.Item(bad), std::out_of_range);
    EXPECT_THROW(combo.ItemData(bad), std::out_of_range);
    EXPECT_THROW(combo.SetItemData(bad, 1), std::out_of_range);
    EXPECT_THROW(combo.DeleteItem(bad), std::out_of_range);
  }
}

// Row 2 of four is selected. Removing a row above moves the selection to 1, removing the row
// itself clears it, and removing one below changes nothing. Each case runs with and without a
// window, since both ways have to give the same answer.
TEST(ComboBox, DeletingRowsKeepsTheSelectionOnItsRow) {
  struct TCase {
    const char* Name;
    bool Window;
    int Delete;
    int Selected;  // afterwards
  } cases[] = {
      {"row above, no window", false, 0, 1},   {"row above, window", true, 0, 1},
      {"the row, no window", false, 2, -1},    {"the row, window", true, 2, -1},
      {"row below, no window", false, 3, 2},   {"row below, window", true, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm form;
    TComboBox combo(&form);
    for (const char* item : {"a", "b", "c", "d"}) combo.AddItem(item);
    combo.SetItemIndex(2);
    if (c.Window) combo.HandleNeeded();
    combo.DeleteItem(c.Delete);
    EXPECT_EQ(combo.ItemIndex(), c.Selected);
  }
}

// Setting the index from code is silent; a choice made with the keyboard raises the click first
// and then the change. Both handlers record the index they see, so the new row has to be in place
// before the first of them runs.
TEST(ComboBox, ChoosingARowRaisesClickAndChangeSettingItDoesNot) {
  TForm form;
  form.SetBorderStyle(TBorderStyle::bsNone);
  form.SetBounds(40, 40, 200, 100);
  TComboBox combo(&form);
  combo.SetBounds(10, 10, 100, 0);
  for (const char* item : {"a", "b", "c"}) combo.AddItem(item);
  std::vector<std::string> events;
  combo.OnClick = [&](TObject*) { events.push_back("click " + std::to_string(combo.ItemIndex())); };
  combo.OnChange = [&](TObject*) { events.push_back("change " + std::to_string(combo.ItemIndex())); };
  form.Show();
  combo.SetItemIndex(0);
  EXPECT_TRUE(events.empty());
  combo.SetFocus();
  SendMessageW(combo.Handle(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(combo.ItemIndex(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"click 1", "change 1"}));
}

// ---------------------------------------------------------------------------------------------------------
// Row hints

// Handles messages until the condition holds; false if it has not within five seconds.
bool PumpUntil(const std::function<bool()>& done) {
  // The difference of two tick counts is taken unsigned, so it stays right even if the counter
  // wraps around to 0 while waiting.
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > 5000) return false;
    // Sleeps until a message arrives, but no longer than 20 milliseconds. The condition is
    // therefore looked at regularly even when it depends on something that posts no message, and
    // the loop does not use up the processor.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    Application->ProcessMessages();
  }
  return true;
}

class HintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form.SetBorderStyle(TBorderStyle::bsNone);
    Form.SetBounds(100, 100, 300, 300);
    // The list has three items in room for five rows, so points from y = 90 on are inside the
    // control but over no row.
    List.SetBounds(10, 10, kRowW, 5 * kRowH);  // a row's room below the last row
    DressRows(List);
    for (const char* name : {"Alice", "Bob"}) {
      // A picture number is added for the two people but not for the third item, which makes that
      // row a placeholder that gets no hint.
      List.ImageIndices().Add();
      List.AddItem(name);
    }
    List.AddItem("empty");  // a placeholder
    // Short enough to keep the tests quick, but long enough for a test to see the waiting state
    // before the hint appears.
    Hint().SetHintPause(100);
    Form.Show();
    List.SetFocus();
    // Read after the form is shown and the list has the focus, so that a hint which takes the
    // activation can be noticed later.
    ActiveBefore = GetActiveWindow();
  }
  // Moves the pointer to the corner of the screen, away from where the next test puts its form, so
  // no hint starts there by itself.
  void TearDown() override { SetCursorPos(0, 0); }

  TRAHint& Hint() { return List.HintPopup(); }
  // Converts both corners of the row to screen coordinates, in which the hint keeps its rectangle
  // and its own bounds.
  TRect ScreenRow(int row) {
    TRect r = List.ItemRect(row);
    TPoint a = List.ClientToScreen({r.Left, r.Top}), b = List.ClientToScreen({r.Right, r.Bottom});
    return Rect(a.X, a.Y, b.X, b.Y);
  }
  // The pointer really moves there, and the list hears of it at once.
  void PointAt(TPoint client) {
    TPoint p = List.ClientToScreen(client);
    SetCursorPos(p.X, p.Y);
    Send(List, WM_MOUSEMOVE, 0, client.X, client.Y);
  }
  void PointAtRow(int row) { PointAt({kRowW / 3, row * kRowH + kRowH / 2}); }
  // Before the first hint there is no popup window, so the handle is tested before the system is
  // asked about it.
  bool Visible() { return Hint().Handle() && IsWindowVisible(Hint().Handle()); }
  void ShowOver(int row) {
    PointAtRow(row);
    // A failed assertion in a helper leaves only the helper, not the test that called it. The test
    // then goes on and its own checks fail as well, so the first message is the one to read.
    ASSERT_TRUE(PumpUntil([&] { return Hint().Showing(); })) << "no hint over row " << row;
  }

  TForm Form;
  TGameListBox List{&Form};
  HWND ActiveBefore = nullptr;
};

// The hint hangs from the row's lower side, starting at the pointer's horizontal position, 40
// pixels into the list. Its delay is checked in two halves: waiting but not visible right after
// the move, then visible once messages have been handled for long enough.
TEST_F(HintTest, RestingOnAPersonShowsItsTextBelowTheRowAfterTheDelay) {
  PointAtRow(0);
  EXPECT_TRUE(Hint().Waiting());
  EXPECT_FALSE(Visible()) << "not before the delay";
  ASSERT_TRUE(PumpUntil([&] { return Hint().Showing(); }));
  EXPECT_TRUE(Visible());
  EXPECT_EQ(Hint().Text(), "Alice");
  EXPECT_EQ(Hint().ActiveRect(), ScreenRow(0));
  const TRect bounds = Hint().HintBounds();
  EXPECT_EQ(bounds.Top, ScreenRow(0).Bottom);
  EXPECT_EQ(bounds.Left, List.ClientToScreen({kRowW / 3, 0}).X) << "at the pointer";
  EXPECT_GT(bounds.Width(), 0);
  wchar_t caption[32] = {};
  GetWindowTextW(Hint().Handle(), caption, 32);
  EXPECT_EQ(std::wstring(caption), L"Alice");
}

TEST_F(HintTest, HintNeverTakesTheActivationOrTheFocus) {
  ASSERT_EQ(GetFocus(), List.Handle());
  ShowOver(0);
  // The three style bits keep the popup off the taskbar, above other windows and out of the
  // activation. The last of them does not settle what happens on a click, which the two messages
  // at the end check separately.
  const LONG_PTR ex = GetWindowLongPtrW(Hint().Handle(), GWL_EXSTYLE);
  EXPECT_EQ(ex & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE),
            static_cast<LONG_PTR>(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE));
  EXPECT_EQ(GetParent(Hint().Handle()), nullptr);
  EXPECT_EQ(GetWindow(Hint().Handle(), GW_OWNER), nullptr) << "no owner";
  EXPECT_EQ(GetActiveWindow(), ActiveBefore);
  EXPECT_NE(GetForegroundWindow(), Hint().Handle());
  EXPECT_EQ(GetFocus(), List.Handle());
  // A click on the popup activates nothing, and the mouse goes through to what lies under it.
  EXPECT_EQ(SendMessageW(Hint().Handle(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(Form.Handle()),
                         MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  EXPECT_EQ(SendMessageW(Hint().Handle(), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

// The hint has to be gone as soon as the mouse message has been handled, so nothing is pumped
// between the move and the checks. The second point, y = 95, is below the three rows but still
// inside the 150-pixel list.
TEST_F(HintTest, PlaceholderRowOrNoRowHidesTheHintAtOnce) {
  struct TCase {
    const char* Name;
    TPoint At;
  } cases[] = {
      {"placeholder row", {kRowW / 3, 2 * kRowH + 5}},
      {"below the last row", {kRowW / 3, 3 * kRowH + 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ShowOver(0);
    PointAt(c.At);
    EXPECT_FALSE(Hint().Showing());
    EXPECT_FALSE(Hint().Waiting());
    EXPECT_FALSE(Visible());
  }
}

// The same move while the delay is still running: the waiting has to end, or the hint for the
// first row would appear later over a row that has none.
TEST_F(HintTest, PlaceholderRowCancelsAHintStillWaiting) {
  PointAtRow(0);
  ASSERT_TRUE(Hint().Waiting());
  PointAtRow(2);
  EXPECT_FALSE(Hint().Waiting());
  EXPECT_FALSE(Visible());
}

TEST_F(HintTest, LeavingTheRowHidesTheHint) {
  ShowOver(1);
  // Off the list altogether: the list hears nothing more, the hint sees the pointer gone.
  SetCursorPos(Form.Left() + 250, Form.Top() + 250);
  EXPECT_TRUE(PumpUntil([&] { return !Hint().Showing(); }));
  EXPECT_FALSE(Visible());
}

// The pointer is moved without telling the list, so the hint has to look at the real position when
// its delay ends. It then stops waiting without showing anything.
TEST_F(HintTest, PointerGoneBeforeTheDelayEndsShowsNothing) {
  PointAtRow(0);
  ASSERT_TRUE(Hint().Waiting());
  SetCursorPos(Form.Left() + 250, Form.Top() + 250);
  EXPECT_TRUE(PumpUntil([&] { return !Hint().Waiting(); }));
  EXPECT_FALSE(Hint().Showing());
  EXPECT_FALSE(Visible());
}

// Once a hint is showing, the next person's row does not wait again. The popup window is the same
// one, moved and given a new text, so both its handle and its caption are checked.
TEST_F(HintTest, NextPersonsRowTakesOverAtOnce) {
  ShowOver(0);
  HWND popup = Hint().Handle();
  PointAtRow(1);
  EXPECT_TRUE(Hint().Showing());
  EXPECT_EQ(Hint().Text(), "Bob");
  EXPECT_EQ(Hint().Handle(), popup);
  EXPECT_EQ(Hint().HintBounds().Top, ScreenRow(1).Bottom);
  wchar_t caption[32] = {};
  GetWindowTextW(popup, caption, 32);
  EXPECT_EQ(std::wstring(caption), L"Bob");
}

// Both moves stay within the first 30 pixels, so they belong to the same row and must neither
// restart the wait nor move the popup.
TEST_F(HintTest, MovingWithinTheRowKeepsTheWaitAndTheHint) {
  PointAtRow(0);
  PointAt({kRowW / 2, 3});
  EXPECT_TRUE(Hint().Waiting());
  ASSERT_TRUE(PumpUntil([&] { return Hint().Showing(); }));
  const TRect bounds = Hint().HintBounds();
  PointAt({kRowW / 2 + 10, 5});
  EXPECT_TRUE(Hint().Showing());
  EXPECT_EQ(Hint().HintBounds(), bounds) << "the hint does not follow the pointer within the row";
}

// The ampersand must stay an ordinary character, not be taken as the mark of an access key, and
// the Cyrillic bytes have to reach the window as the right letters. The width is measured with the
// hint's own font.
TEST_F(HintTest, TextIsShownAsIsInCyrillicWithAmpersands) {
  const std::string text = "\xC8\xE2\xE0\xED & \xCF\xE5\xF2\xF0";  // "Иван & Петр" in 1251
  List.SetItem(0, text);
  ShowOver(0);
  wchar_t caption[32] = {};
  GetWindowTextW(Hint().Handle(), caption, 32);
  EXPECT_EQ(std::wstring(caption), L"\x0418\x0432\x0430\x043D & \x041F\x0435\x0442\x0440");
  TBitmap probe(1, 1);
  probe.Canvas().Font() = Hint().Font();
  EXPECT_GE(Hint().HintBounds().Width(), probe.Canvas().TextWidth(text)) << "the whole text fits";
}

// Giving up the window also ends the showing state. The hint object itself stays usable and makes
// a window again for the next row that has a text.
TEST_F(HintTest, ReleasedHandleIsMadeAgainWhenNeeded) {
  ShowOver(0);
  HWND first = Hint().Handle();
  Hint().ReleaseHandle();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(Hint().Showing());
  PointAtRow(2);
  ShowOver(1);
  EXPECT_TRUE(Visible());
  EXPECT_EQ(Hint().Text(), "Bob");
}

// A rectangle from 10 to 10 has no width and counts as empty. No messages are handled here, so the
// delay cannot run out, and the valid call can be seen waiting and then be cancelled without a
// window ever being made.
TEST(RAHint, EmptyTextOrRectangleShowsNothing) {
  TRAHint hint;
  hint.ActivateHint(Rect(0, 0, 50, 20), "");
  EXPECT_FALSE(hint.Waiting());
  hint.ActivateHint(Rect(10, 10, 10, 30), "text");
  EXPECT_FALSE(hint.Waiting());
  hint.ActivateHint(Rect(10, 10, 40, 30), "text");
  EXPECT_TRUE(hint.Waiting());
  hint.Hide();
  EXPECT_FALSE(hint.Waiting());
  EXPECT_EQ(hint.Handle(), nullptr) << "no window until one is shown";
}

// In the bottom right corner there is no room under the row or to the right of the pointer, so the
// popup has to go above the row and be pulled left. In both cases it must stay on the screen and
// not cover the row.
TEST(RAHint, StaysOnTheScreenNearItsRectangle) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  struct TCase {
    const char* Name;
    TRect Row;
    TPoint Pointer;
  } cases[] = {
      {"bottom right corner: above the row, pulled left", Rect(sw - 60, sh - 30, sw, sh), {sw - 2, sh - 10}},
      {"top left corner: below the row", Rect(0, 0, 60, 30), {1, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRAHint hint;
    hint.SetHintPause(10);
    SetCursorPos(c.Pointer.X, c.Pointer.Y);
    hint.ActivateHint(c.Row, "A rather long hint text");
    ASSERT_TRUE(PumpUntil([&] { return hint.Showing(); }));
    TRect b = hint.HintBounds();
    EXPECT_GE(b.Left, 0);
    EXPECT_GE(b.Top, 0);
    EXPECT_LE(b.Right, sw);
    EXPECT_LE(b.Bottom, sh);
    EXPECT_TRUE(b.Bottom <= c.Row.Top || b.Top >= c.Row.Bottom) << "the row stays visible";
    // Takes the pointer off the rectangle and waits for the hint to notice, so the popup has gone
    // before the next case begins.
    SetCursorPos(sw / 2, sh / 2);
    EXPECT_TRUE(PumpUntil([&] { return !hint.Showing(); }));
  }
}

// ---------------------------------------------------------------------------------------------------------
// GDI objects of the lists

void ExerciseLists() {
  // Covers the parts that hold drawing objects: both lists with their pictures and fonts, the
  // dropped list of the combo box, and a hint that is really shown and painted.
  TForm form;
  form.SetBorderStyle(TBorderStyle::bsNone);
  form.SetBounds(20, 20, 240, 200);
  TImageList pictures(10, 10), marks(3, 3);
  AddSolid(pictures, kPicture);
  AddSolid(marks, kMark1);
  TGameListBox list(&form);
  list.SetBounds(0, 0, kRowW, 3 * kRowH);
  DressRows(list);
  list.ChosenFont() = ChosenTestFont();
  list.ImageList = &pictures;
  list.OverlayImageList = &pictures;
  list.AddInfoImageList = &marks;
  list.ImageIndices().Add();
  list.AddInfo1().Add();
  // The value sets the chosen byte and overlay 0, so this one row uses the chosen font and the
  // overlay as well as the portrait and a mark. The second item has no picture number and is drawn
  // as a placeholder.
  list.AddItem("Ab", 0x01010000);
  list.AddItem("Cd");
  list.HintPopup().SetHintPause(10);
  TGameComboBox combo(&form);
  combo.SetBounds(0, 120, kRowW, 0);
  DressRows(combo);
  combo.ImageList = &pictures;
  combo.ImageIndices().Add();
  combo.AddItem("Ab");
  combo.SetItemIndex(0);
  form.Show();
  list.SetItemIndex(0);
  list.Repaint();
  combo.Repaint();
  combo.SetDroppedDown(true);
  combo.SetDroppedDown(false);
  TPoint p = list.ClientToScreen({10, 10});
  SetCursorPos(p.X, p.Y);
  Send(list, WM_MOUSEMOVE, 0, 10, 10);
  EXPECT_TRUE(PumpUntil([&] { return list.HintPopup().Showing(); }));
  // Showing the popup only requests its painting; this carries it out at once, so the objects used
  // for drawing the hint are part of the count.
  UpdateWindow(list.HintPopup().Handle());
  SetCursorPos(0, 0);
}

TEST(GdiObjects, ListsAndHintsGiveBackEverythingTheyTake) {
  // As in the test of the controls above, this first run is left out of the count because it
  // brings in objects that are created once and then kept.
  ExerciseLists();
  const unsigned before = GdiObjectCount();
  ASSERT_GT(before, 0u) << "GDI objects cannot be counted here";
  for (int round = 0; round < 3; ++round) ExerciseLists();
  EXPECT_EQ(GdiObjectCount(), before);
}

}  // namespace
