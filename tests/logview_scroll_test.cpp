// The log view's scroller on real windows under Wine, and its background painting in memory bitmaps.
// Scroll messages and keys are sent straight to the window, so nothing depends on the pointer or focus.
// What the window shows is read back from its own device context, so a test sees the pixels that the
// shift left behind and not a fresh paint.
#include "logview/VLScroll.h"

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include "tests/TestApplication.h"
#include "tests/WindowCapture.h"
#include <windows.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {


// Rectangles are compared through this text form, so a failed expectation prints both sets of
// edges and the traces stay readable.
std::string Str(const TRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + ")";
}

// A colour for every document pixel of a few thousand square, so a pixel shifted to the wrong place shows.
TColor PatternColour(int x, int y) {
  // Red and green hold the low eight bits of x and y, and blue holds bits 8 to 11 of both, x in
  // the low half. Pixel (300, 20) gives red 0x2C, green 0x14 and blue 0x01. The pattern repeats
  // after 4096 pixels each way, so a shift wrong by exactly that much would go unnoticed.
  return static_cast<TColor>((x & 0xFF) | (y & 0xFF) << 8 | ((x >> 8 & 0xF) | (y >> 8 & 0xF) << 4) << 16);
}

// Renders the document pattern at the current scroll position, through an off-screen bitmap of the clip
// rectangle, and notes what each rendering covered (what the view drew anew; moved pixels are not drawn).
class TPatternView : public TVLScroller {
public:
  explicit TPatternView(TWinControl* parent) : TVLScroller(parent) {}
  // Clip rectangles in client coordinates, in the order they were rendered. Tests clear the list
  // just before an action, so that what it holds afterwards was caused by that action alone.
  std::vector<TRect> Paints;
  // A running total for the life of the view; unlike Paints, Settle does not reset it.
  int HScrolls = 0;

protected:
  void Paint() override { PaintFromPicture(Canvas()); }
  // The target's origin is the top left of the clip rectangle and not that of the client area. So
  // clip.Left and clip.Top enter the colour calculation, while the final copy goes to 0,0.
  void RenderArea(TCanvas& target, const TRect& clip) override {
    // Noted before the check for an empty rectangle, so a rendering that covers nothing still
    // counts as one.
    Paints.push_back(clip);
    if (clip.Width() <= 0 || clip.Height() <= 0) return;
    TBitmap off(clip.Width(), clip.Height(), TPixelFormat::pf32bit);
    HDC offDC = off.Canvas().Handle();
    // GDI may hold drawing calls back in a batch. They have to be finished before the bitmap's
    // memory is written directly through ScanLine.
    GdiFlush();
    for (int y = 0; y < clip.Height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(off.ScanLine(y));
      // The horizontal position is in pixels and the vertical one in steps, so the document row is
      // derived from TopPixel, while HPos can be added as it is.
      const int docY = clip.Top + y + TopPixel();
      for (int x = 0; x < clip.Width(); ++x) {
        const TColor c = PatternColour(clip.Left + x + HPos(), docY);
        // A TColor keeps red in its lowest byte and the 32-bit row keeps blue there, so the outer
        // bytes change places: 0x01142C is stored as 0x2C1401.
        row[x] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);  // DIB rows are blue-green-red
      }
    }
    BitBlt(target.Handle(), 0, 0, clip.Width(), clip.Height(), offDC, 0, 0, SRCCOPY);
  }
  void HScrolled() override { ++HScrolls; }
};


// Counts the client pixels that differ from the document pattern at the view's current position.
int PatternMismatches(TPatternView& view, std::string* first = nullptr) {
  // The capture holds what is in the window now, pixels moved by a scroll included. Calling for a
  // repaint here would hide a wrong shift behind fresh pixels.
  TBitmap shot = quillotest::Capture(view);
  int wrong = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      const TColor want = PatternColour(x + view.HPos(), y + view.TopPixel());
      if (shot.Pixel(x, y) != want) {
        // Written only at the first mismatch. A caller that reuses one string over several checks
        // may carry an older text in it, but the string is printed only when the check fails, and
        // by then it has been overwritten.
        if (wrong == 0 && first) *first = "first at " + std::to_string(x) + "," + std::to_string(y);
        ++wrong;
      }
    }
  return wrong;
}

// Windows sets and clears these style bits as it shows and hides a standard scroll bar, so they
// tell what is visible now, not merely what the window was created with.
bool BarShown(TWinControl& c, int bar) {
  return (GetWindowLongPtrW(c.Handle(), GWL_STYLE) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

SCROLLINFO BarInfo(TWinControl& c, int bar) {
  SCROLLINFO si{};
  // GetScrollInfo needs the structure's size filled in before the call; the other fields start at
  // zero.
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  GetScrollInfo(c.Handle(), bar, &si);
  return si;
}

// A borderless form (Wine without a window manager hides framed ones slowly) with the view in it.
class ScrollerTest : public ::testing::Test {
protected:
  // The view is smaller than the form and sits at its corner. The form is shown before the view's
  // window is asked for, and the closing Settle drops the first paints, so a test starts with an
  // empty Paints list and no painting pending.
  void SetUp() override {
    Form.SetBorderStyle(TBorderStyle::bsNone);
    Form.SetBounds(20, 20, 320, 240);
    View.SetBounds(0, 0, 200, 150);
    Form.Show();
    View.HandleNeeded();
    Settle();
  }
  // Runs before the fixture's members are destroyed, so messages still queued are delivered while
  // the form and the view exist.
  void TearDown() override { Application->ProcessMessages(); }

  // Lets every pending message and paint happen, then forgets the paints.
  void Settle() {
    Application->ProcessMessages();
    // Forces a paint that is still waiting to happen now, before the list is cleared; otherwise it
    // would turn up later among the paints of the step under test.
    View.Update();
    View.Paints.clear();
  }
  // Whole steps that fit the client height, rounded down. It is worked out afresh on each call
  // because the height changes when the horizontal bar comes or goes.
  int Page() const { return View.ClientHeight() / View.ScrollStep(); }
  // The position travels in the high word of the message parameter, so only its low 16 bits
  // arrive. The zero last argument marks the message as coming from the window's own bar and not
  // from a separate scroll bar control.
  void Send(UINT msg, int request, int pos = 0) {
    SendMessageW(View.Handle(), msg, MAKEWPARAM(request, pos), 0);
  }
  // The 1 is the repeat count of a single key press. The message goes past the queue, so the
  // scroll is finished when this returns.
  void Key(WORD vk) { SendMessageW(View.Handle(), WM_KEYDOWN, vk, 1); }

  // The form is declared before the view, so the view, which has it as parent, is destroyed first.
  TForm Form;
  TPatternView View{&Form};
};

// ---------------------------------------------------------------------------------------------------------
// Ranges

TEST_F(ScrollerTest, NewWindowHasStepTenAndBothBarsInItsStyle) {
  EXPECT_EQ(View.ScrollStep(), 10);
  View.UpdateScrollBars(1000, 100, true);
  EXPECT_TRUE(BarShown(View, SB_VERT));
  EXPECT_TRUE(BarShown(View, SB_HORZ));
  EXPECT_TRUE(GetWindowLongPtrW(View.Handle(), GWL_STYLE) & WS_CLIPCHILDREN);
  // Without this answer, a dialog's keyboard handling would use the arrow keys to move the focus
  // and the view would not get them.
  EXPECT_TRUE(SendMessageW(View.Handle(), WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS);
}

// Each case begins at HPos 300 and VPos 50 and then changes the document. A position survives if
// it still fits and otherwise drops to the last one that shows a full page, or to 0 when the
// document is smaller than the window. With a page of 15, for example, a range of 40 pulls 50 back
// to 25.
TEST_F(ScrollerTest, UpdateScrollBarsSetsRangesAndPagesAndPullsPositionsBack) {
  struct TCase {
    const char* Name;
    int DocWidth, Range;
    bool UpdateHorizontal;
  };
  const TCase cases[] = {
      {"larger document keeps the positions", 3000, 300, true},
      {"smaller document pulls both back", 420, 40, true},
      {"horizontal left alone", 5, 40, false},
      {"document smaller than the window", 150, 5, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // All cases share one view, so the large document and both positions are set up again each
    // time. The assertions below make sure that there really is something to pull back.
    View.UpdateScrollBars(1000, 100, true);
    View.SetHScrollPos(300);
    View.SetVScrollPos(50);
    ASSERT_EQ(View.HPos(), 300);
    ASSERT_EQ(View.VPos(), 50);

    View.UpdateScrollBars(c.DocWidth, c.Range, c.UpdateHorizontal);
    // When the horizontal side is not to be updated, the width passed in must be ignored: the case
    // that passes 5 still expects 1000.
    const int width = c.UpdateHorizontal ? c.DocWidth : 1000;
    const int cw = View.ClientWidth(), page = Page();
    EXPECT_EQ(View.DocumentWidth(), width);
    EXPECT_EQ(View.Range(), c.Range);
    EXPECT_EQ(View.HPos(), std::min(300, std::max(width - cw, 0)));
    EXPECT_EQ(View.VPos(), std::min(50, std::max(c.Range - page, 0)));
    const SCROLLINFO h = BarInfo(View, SB_HORZ), v = BarInfo(View, SB_VERT);
    EXPECT_EQ(h.nMin, 0);
    // The bar's maximum is the last valid value and not the count, so a width of 3000 gives 2999.
    EXPECT_EQ(h.nMax, width - 1);
    EXPECT_EQ(v.nMin, 0);
    EXPECT_EQ(v.nMax, c.Range - 1);
    // The platform keeps a page no larger than the range.
    EXPECT_EQ(static_cast<int>(v.nPage), std::min(page, c.Range));
    if (c.UpdateHorizontal) {
      EXPECT_EQ(static_cast<int>(h.nPage), std::min(cw, width));
    }
    EXPECT_EQ(h.nPos, View.HPos());
    EXPECT_EQ(v.nPos, View.VPos());
  }
}

TEST_F(ScrollerTest, ShortDocumentHasNoVerticalBarAndStaysAtTheTop) {
  View.UpdateScrollBars(100, 200, true);
  // The view is first moved well down, so the 0 expected after the document shrinks proves a pull
  // back and not merely the starting position.
  View.SetVScrollPos(120);
  ASSERT_EQ(View.VPos(), 120);
  View.UpdateScrollBars(100, 3, true);
  EXPECT_EQ(View.VPos(), 0);
  EXPECT_FALSE(BarShown(View, SB_VERT));
  EXPECT_FALSE(BarShown(View, SB_HORZ));
  // With a last position of 0, the requests and keys that go down have nowhere to go and must
  // leave the view at the top.
  Send(WM_VSCROLL, SB_LINEDOWN);
  Key(VK_END);
  Key(VK_NEXT);
  EXPECT_EQ(View.VPos(), 0);
}

TEST_F(ScrollerTest, HiddenVerticalBarStillScrollsByMessagesAndKeys) {
  View.SetVScrollVisible(false);
  View.UpdateScrollBars(1000, 200, true);
  EXPECT_FALSE(BarShown(View, SB_VERT));
  Send(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(View.VPos(), 1);
  Key(VK_NEXT);
  EXPECT_EQ(View.VPos(), 1 + Page());
  Key(VK_END);
  EXPECT_EQ(View.VPos(), 200 - Page());
  View.UpdateScrollBars(1000, 300, true);
  EXPECT_FALSE(BarShown(View, SB_VERT)) << "a range update must not bring the bar back";
  View.SetVScrollVisible(true);
  EXPECT_TRUE(BarShown(View, SB_VERT));
  // The returning bar takes its width from the client area, so the horizontal page has to be set
  // again to match.
  EXPECT_EQ(static_cast<int>(BarInfo(View, SB_HORZ).nPage), View.ClientWidth()) << "narrower by the bar again";
}

// Without a window, positions are limited by the view's own bounds and have to be handed to the
// bars when the window is created. A horizontal bar then lowers the client height and can only
// raise the last position, so 85 stays valid.
TEST_F(ScrollerTest, PositionsSetBeforeTheWindowExistsAreKeptInItsBars) {
  TPatternView late(nullptr);
  late.SetBounds(0, 0, 200, 150);
  late.UpdateScrollBars(1000, 100, true);
  late.SetVScrollPos(500);
  EXPECT_EQ(late.VPos(), 100 - 15);  // a page of 150 div 10 while there is no window
  late.SetHScrollPos(-4);
  EXPECT_EQ(late.HPos(), 0);
  late.SetHScrollPos(70);
  late.SetParent(&Form);
  late.HandleNeeded();
  EXPECT_EQ(BarInfo(late, SB_VERT).nPos, 85);
  EXPECT_EQ(BarInfo(late, SB_HORZ).nPos, 70);
  EXPECT_EQ(BarInfo(late, SB_VERT).nMax, 99);
}

// A refused step or size is reported by an exception. The step itself outlives the window's
// destruction but is set back to 10 when the next window is created, so code that wants another
// step has to set it again after that.
TEST_F(ScrollerTest, ScrollStepIsCheckedAndReturnsToTenWithANewWindow) {
  EXPECT_THROW(View.SetScrollStep(0), std::invalid_argument);
  EXPECT_THROW(View.SetScrollStep(-3), std::invalid_argument);
  EXPECT_THROW(View.UpdateScrollBars(-1, 10, true), std::invalid_argument);
  EXPECT_THROW(View.UpdateScrollBars(10, -1, true), std::invalid_argument);
  View.SetScrollStep(25);
  View.SetParent(nullptr);  // destroys the window
  EXPECT_EQ(View.ScrollStep(), 25);
  View.SetParent(&Form);
  View.HandleNeeded();
  EXPECT_EQ(View.ScrollStep(), 10);
}

// ---------------------------------------------------------------------------------------------------------
// Scroll requests and keys

TEST_F(ScrollerTest, EveryScrollRequestMovesByItsAmount) {
  // Starting at VPos 20 of 100 steps and HPos 200 of 1000 pixels, step 10.
  struct TCase {
    const char* Name;
    UINT Msg;
    int Request, Pos;
    bool Tracking;
    // A function and not a number, because the page and the client width depend on the size of the
    // system's scroll bars and are known only once the window exists.
    std::function<int(int page, int clientW)> Expected;
  };
  const TCase cases[] = {
      {"line up", WM_VSCROLL, SB_LINEUP, 0, false, [](int, int) { return 19; }},
      {"line down", WM_VSCROLL, SB_LINEDOWN, 0, false, [](int, int) { return 21; }},
      {"page up", WM_VSCROLL, SB_PAGEUP, 0, false, [](int p, int) { return 20 - p; }},
      {"page down", WM_VSCROLL, SB_PAGEDOWN, 0, false, [](int p, int) { return 20 + p; }},
      {"thumb track, tracking", WM_VSCROLL, SB_THUMBTRACK, 57, true, [](int, int) { return 57; }},
      {"thumb track, not tracking", WM_VSCROLL, SB_THUMBTRACK, 57, false, [](int, int) { return 20; }},
      {"thumb position", WM_VSCROLL, SB_THUMBPOSITION, 57, false, [](int, int) { return 57; }},
      {"top", WM_VSCROLL, SB_TOP, 0, false, [](int, int) { return 0; }},
      {"bottom", WM_VSCROLL, SB_BOTTOM, 0, false, [](int p, int) { return 100 - p; }},
      {"end scroll", WM_VSCROLL, SB_ENDSCROLL, 0, false, [](int, int) { return 20; }},
      {"line left", WM_HSCROLL, SB_LINELEFT, 0, false, [](int, int) { return 190; }},
      {"line right", WM_HSCROLL, SB_LINERIGHT, 0, false, [](int, int) { return 210; }},
      {"page left", WM_HSCROLL, SB_PAGELEFT, 0, false, [](int, int) { return 100; }},
      {"page right", WM_HSCROLL, SB_PAGERIGHT, 0, false, [](int, int) { return 300; }},
      {"h thumb track, tracking", WM_HSCROLL, SB_THUMBTRACK, 333, true, [](int, int) { return 333; }},
      {"h thumb track, not tracking", WM_HSCROLL, SB_THUMBTRACK, 333, false, [](int, int) { return 200; }},
      {"h thumb position", WM_HSCROLL, SB_THUMBPOSITION, 333, true, [](int, int) { return 333; }},
      {"left end", WM_HSCROLL, SB_LEFT, 0, false, [](int, int) { return 0; }},
      {"right end", WM_HSCROLL, SB_RIGHT, 0, false, [](int, int w) { return 1000 - w; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both positions are put back before each request, so the cases are independent of their order
    // and the amounts can be read against 20 and 200.
    View.UpdateScrollBars(1000, 100, true);
    View.SetVScrollPos(20);
    View.SetHScrollPos(200);
    View.SetTracking(c.Tracking);
    Send(c.Msg, c.Request, c.Pos);
    const int want = c.Expected(Page(), View.ClientWidth());
    if (c.Msg == WM_VSCROLL) {
      EXPECT_EQ(View.VPos(), want);
      // A request for one direction must leave the other where it was.
      EXPECT_EQ(View.HPos(), 200);
      EXPECT_EQ(BarInfo(View, SB_VERT).nPos, want);
    } else {
      EXPECT_EQ(View.HPos(), want);
      EXPECT_EQ(View.VPos(), 20);
      EXPECT_EQ(BarInfo(View, SB_HORZ).nPos, want);
    }
  }
}

TEST_F(ScrollerTest, ThumbPositionsBeyondSixteenBitsAreNotCutOff) {
  // Without tracking, thumb track requests are ignored, and the first half of each case below
  // would stay at its start.
  View.SetTracking(true);
  View.UpdateScrollBars(200000, 100000, true);
  struct TCase {
    UINT Msg;
    int Start, Target;
  };
  // A position sent by a program names the one with those low 16 bits nearest to where the bar is.
  for (const TCase& c : {TCase{WM_VSCROLL, 70000, 80000}, TCase{WM_VSCROLL, 70000, 60000},
                         TCase{WM_VSCROLL, 80000, 65536}, TCase{WM_VSCROLL, 65530, 65541},
                         TCase{WM_HSCROLL, 130000, 150000}}) {
    // From 70000, the target 80000 is sent as 14464. The positions with those low bits are 14464,
    // 80000, 145536 and so on, and 80000 is the nearest, 10000 away. The targets are chosen less
    // than 32768 from their start, since beyond that another candidate would be nearer.
    SCOPED_TRACE(c.Target);
    if (c.Msg == WM_VSCROLL) View.SetVScrollPos(c.Start);
    else View.SetHScrollPos(c.Start);
    for (int request : {SB_THUMBTRACK, SB_THUMBPOSITION}) {
      // The start is set again for each request, because the thumb track has already moved the
      // view to the target and the thumb position would otherwise pass without doing anything.
      if (c.Msg == WM_VSCROLL) View.SetVScrollPos(c.Start);
      else View.SetHScrollPos(c.Start);
      Send(c.Msg, request, c.Target & 0xFFFF);
      EXPECT_EQ(c.Msg == WM_VSCROLL ? View.VPos() : View.HPos(), c.Target);
    }
  }
}

// The expected amounts are those of the matching bar requests, from the same start of 20 and 200.
// The last case makes sure that a key without a scroll meaning moves neither direction.
TEST_F(ScrollerTest, KeysScrollLikeTheBars) {
  struct TCase {
    const char* Name;
    WORD Key;
    std::function<int(int page)> V;
    int H;
  };
  const TCase cases[] = {
      {"page up", VK_PRIOR, [](int p) { return 20 - p; }, 200},
      {"page down", VK_NEXT, [](int p) { return 20 + p; }, 200},
      {"home", VK_HOME, [](int) { return 0; }, 200},
      {"end", VK_END, [](int p) { return 100 - p; }, 200},
      {"up", VK_UP, [](int) { return 19; }, 200},
      {"down", VK_DOWN, [](int) { return 21; }, 200},
      {"left", VK_LEFT, [](int) { return 20; }, 190},
      {"right", VK_RIGHT, [](int) { return 20; }, 210},
      {"other key", 'A', [](int) { return 20; }, 200},
  };
  View.UpdateScrollBars(1000, 100, true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    View.SetVScrollPos(20);
    View.SetHScrollPos(200);
    Key(c.Key);
    EXPECT_EQ(View.VPos(), c.V(Page()));
    EXPECT_EQ(View.HPos(), c.H);
  }
}

TEST_F(ScrollerTest, WheelScrollsTheSystemsLinesPerNotchAndAddsUpParts) {
  // The notch size is a user setting, so the expectations are built from the value read here; 3
  // stands if the call leaves the variable alone.
  UINT perNotch = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
  // This special value means a page per notch. It is no line count, and the sums below would make
  // no sense with it.
  ASSERT_NE(perNotch, static_cast<UINT>(WHEEL_PAGESCROLL));
  const int lines = static_cast<int>(perNotch);
  View.UpdateScrollBars(1000, 100, true);
  View.SetVScrollPos(40);
  // The rotation goes into the high word as a signed 16-bit number, so negative values survive the
  // packing.
  auto wheel = [&](int delta) { SendMessageW(View.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0); };
  // With 3 lines per notch the position goes from 40 to 43, then two notches up to 37, stays there
  // for the first half notch, and reaches 34 when the second half completes it.
  wheel(-WHEEL_DELTA);  // towards the user: down
  EXPECT_EQ(View.VPos(), 40 + lines);
  wheel(2 * WHEEL_DELTA);
  EXPECT_EQ(View.VPos(), 40 - lines);
  wheel(WHEEL_DELTA / 2);  // half a notch: nothing yet
  EXPECT_EQ(View.VPos(), 40 - lines);
  wheel(WHEEL_DELTA / 2);
  EXPECT_EQ(View.VPos(), 40 - 2 * lines);
}

TEST_F(ScrollerTest, KeyTakenByOnKeyDownDoesNotScroll) {
  View.UpdateScrollBars(1000, 100, true);
  // The handler gets the key by reference, and setting it to zero marks it as used. Page down
  // passes through unchanged and must still scroll, so the handler's mere presence blocks nothing.
  View.OnKeyDown = [](TObject*, uint16_t& key, TShiftState) {
    if (key == VK_DOWN) key = 0;
  };
  Key(VK_DOWN);
  EXPECT_EQ(View.VPos(), 0);
  Key(VK_NEXT);
  EXPECT_EQ(View.VPos(), Page());
}

// The page is rounded down: 155 over 7 gives 22 steps. A client height of 9 with a step of 10
// gives a page of 0, and then the page keys move nothing.
TEST_F(ScrollerTest, PageDownGoesByWholePagesOfClientHeightDivStep) {
  struct TCase {
    int Step, ClientHeight, Page;
  };
  for (const TCase& c : {TCase{10, 155, 15}, TCase{7, 155, 22}, TCase{10, 9, 0}, TCase{3, 100, 33}}) {
    SCOPED_TRACE(std::to_string(c.Step) + " " + std::to_string(c.ClientHeight));
    View.SetClientHeight(c.ClientHeight);
    ASSERT_EQ(View.ClientHeight(), c.ClientHeight);
    View.SetScrollStep(c.Step);
    // The width of 100 fits the window, so no horizontal bar appears to change the client height
    // just set. The range of 1000 keeps four pages, 132 steps at most, well away from the end.
    View.UpdateScrollBars(100, 1000, true);
    View.SetVScrollPos(0);
    for (int i = 1; i <= 4; ++i) {
      Key(VK_NEXT);
      EXPECT_EQ(View.VPos(), i * c.Page);
    }
    Key(VK_PRIOR);
    EXPECT_EQ(View.VPos(), 3 * c.Page);
  }
}

TEST_F(ScrollerTest, ScrollToPixelGoesToTheStepHoldingThePixel) {
  View.UpdateScrollBars(100, 1000, true);
  struct TCase {
    int Step, Y, VPos;
  };
  for (const TCase& c : {TCase{10, 0, 0}, TCase{10, 9, 0}, TCase{10, 10, 1}, TCase{10, 95, 9}, TCase{7, 20, 2},
                         TCase{10, -5, 0}}) {
    SCOPED_TRACE(c.Y);
    View.SetScrollStep(c.Step);
    // Starting at 500 makes every case a real move, those that end at 0 included.
    View.SetVScrollPos(500);
    View.ScrollToPixel(c.Y);
    EXPECT_EQ(View.VPos(), c.VPos);
  }
  View.SetScrollStep(10);
  // A pixel far below the document must end at the last position.
  View.ScrollToPixel(2000000000);
  EXPECT_EQ(View.VPos(), 1000 - Page());
}

TEST_F(ScrollerTest, LastPositionsShowFullViewsAndTheLastEndsTheDocumentAtTheClientBottom) {
  struct TCase {
    int Step, ClientHeight, DocHeight;
  };
  // Steps that divide neither height, that divide one of them, and one taller than the client area.
  for (const TCase& c : {TCase{10, 150, 1005}, TCase{10, 155, 1000}, TCase{36, 150, 1100000},
                         TCase{7, 140, 3500}, TCase{200, 150, 6000123}}) {
    SCOPED_TRACE(std::to_string(c.Step) + " " + std::to_string(c.ClientHeight) + " " + std::to_string(c.DocHeight));
    View.SetClientHeight(c.ClientHeight);
    View.SetScrollStep(c.Step);
    View.UpdateScrollBarsForHeight(100, c.DocHeight, true);
    ASSERT_EQ(View.ClientHeight(), c.ClientHeight);
    // One step more than the whole steps in the document, so that a part step at the end can be
    // reached too: 1005 pixels at step 10 give 101.
    EXPECT_EQ(View.Range(), c.DocHeight / c.Step + 1);
    // `end` is the top pixel at which the document's bottom meets the client's, and `last` is the
    // step count rounded up to reach it. For 1005 pixels in a window of 150 these are 855 and 86.
    // Step 86 would start at 860, so the top is held at 855 and the final line moves 5 pixels
    // only.
    const int end = c.DocHeight - c.ClientHeight, last = (end + c.Step - 1) / c.Step;
    View.SetVScrollPos(last - 4);
    Settle();
    std::string where;
    // Pulled back from the previous document's end and scrolled while that paint still waited.
    EXPECT_EQ(PatternMismatches(View, &where), 0) << where;
    // Begins one line below the position set above and runs one past the last, so the final
    // request is made with the view already at the end and must change nothing.
    for (int pos = last - 3; pos <= last + 1; ++pos) {
      SCOPED_TRACE(pos);
      Send(WM_VSCROLL, SB_LINEDOWN);
      EXPECT_EQ(View.VPos(), std::min(pos, last));
      // Every line down moves the text until the end, and no position shows an empty band below it.
      EXPECT_EQ(View.TopPixel(), std::min(pos * c.Step, end));
      EXPECT_EQ(PatternMismatches(View, &where), 0) << where;
    }
    EXPECT_EQ(View.TopPixel(), end);
    // Up and back down again, by lines, pages, the wheel's notches and the ends.
    auto wheel = [&](int notches) {
      SendMessageW(View.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, notches * WHEEL_DELTA), 0);
    };
    // Each pair starts at the end of the document, leaves it and has to come back to exactly the
    // same top pixel. ByPage marks the pair whose size is a page, which is zero steps when one
    // step is taller than the client area.
    struct TMove {
      std::function<void()> Up, Down;
      bool ByPage;
    };
    // In the last pair the thumb position is sent while the view is at the top. The largest last
    // position among the cases is 30552, which fits in 16 bits and is nearest to 0, so it arrives
    // as itself.
    const TMove moves[] = {
        {[&] { Send(WM_VSCROLL, SB_LINEUP); }, [&] { Send(WM_VSCROLL, SB_LINEDOWN); }, false},
        {[&] { Key(VK_UP); }, [&] { Key(VK_DOWN); }, false},
        {[&] { Key(VK_PRIOR); }, [&] { Key(VK_NEXT); }, true},
        {[&] { wheel(1); }, [&] { wheel(-1); }, false},
        {[&] { Key(VK_HOME); }, [&] { Key(VK_END); }, false},
        {[&] { Send(WM_VSCROLL, SB_TOP); }, [&] { Send(WM_VSCROLL, SB_THUMBPOSITION, last); }, false},
    };
    for (const TMove& m : moves) {
      m.Up();
      if (!m.ByPage || Page() > 0) {  // a page of no steps moves nothing
        EXPECT_LT(View.TopPixel(), end);
      }
      m.Down();
      EXPECT_EQ(View.TopPixel(), end);
    }
    // The document grows below the last position: its new end comes up, pixels and all.
    View.UpdateScrollBarsForHeight(100, c.DocHeight + 3, true);
    // The range lies beyond the last position, so this asks for the end. When 1005 pixels grow to
    // 1008 the last position stays 86 and only its top pixel moves, from 855 to 858; a view that
    // compared step numbers alone would miss that.
    View.SetVScrollPos(View.Range());
    EXPECT_EQ(View.TopPixel(), end + 3);
    EXPECT_EQ(PatternMismatches(View, &where), 0) << where;
    View.SetScrollStep(10);
  }
}

TEST_F(ScrollerTest, ScrollToPixelBelowTheLastTopGoesToTheEnd) {
  View.SetClientHeight(150);
  View.UpdateScrollBarsForHeight(100, 1005, true);
  const int end = 1005 - 150;
  struct TCase {
    int Y, Top;
  };
  for (const TCase& c : {TCase{0, 0}, TCase{849, 840}, TCase{850, 850}, TCase{end - 1, 850}, TCase{end, end},
                         TCase{1004, end}, TCase{2000000000, end}}) {
    SCOPED_TRACE(c.Y);
    View.SetVScrollPos(20);
    View.ScrollToPixel(c.Y);
    EXPECT_EQ(View.TopPixel(), c.Top);
    // From `end` onwards the last position is expected and not the step holding the pixel: 854
    // gives 85 with its top at 850, while 855 gives 86 with its top at 855.
    EXPECT_EQ(View.VPos(), c.Y >= end ? (end + 9) / 10 : c.Y / 10);
  }
}

TEST_F(ScrollerTest, OnVScrolledOncePerChangeOfPosition) {
  int raised = 0;
  View.OnVScrolled = [&](TObject* sender) {
    EXPECT_EQ(sender, &View);
    ++raised;
  };
  View.UpdateScrollBars(1000, 100, true);
  struct TStep {
    const char* Name;
    std::function<void()> Act;
    // Both numbers are running totals after the step, not counts for the step itself, so a new
    // step in the middle shifts those of all later ones.
    int Raised, HScrolls;
  };
  // The steps build on each other and their order matters. In the last one, setting the position
  // to 0 leaves 10 and counts once, and the left key at the edge adds nothing.
  const TStep steps[] = {
      {"line down", [&] { Send(WM_VSCROLL, SB_LINEDOWN); }, 1, 0},
      {"line up", [&] { Key(VK_UP); }, 2, 0},
      {"line up at the top", [&] { Send(WM_VSCROLL, SB_LINEUP); }, 2, 0},
      {"same position", [&] { View.SetVScrollPos(0); }, 2, 0},
      {"to a pixel", [&] { View.ScrollToPixel(95); }, 3, 0},
      {"bottom", [&] { Key(VK_END); }, 4, 0},
      {"bottom again", [&] { Send(WM_VSCROLL, SB_BOTTOM); }, 4, 0},
      {"horizontal", [&] { Key(VK_RIGHT); }, 4, 1},
      {"horizontal at the left end", [&] { View.SetHScrollPos(0); Key(VK_LEFT); }, 4, 2},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    s.Act();
    EXPECT_EQ(raised, s.Raised);
    EXPECT_EQ(View.HScrolls, s.HScrolls);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Shifting pixels or repainting

TEST_F(ScrollerTest, ScrollingShiftsPixelsAndPaintsOnlyTheUncoveredStrip) {
  View.UpdateScrollBars(1000, 100, true);
  // The start is away from the edges, so that the moves below have room in each direction.
  View.SetVScrollPos(10);
  View.SetHScrollPos(100);
  Settle();
  std::string where;
  // The shifts move the pixels that are there already, so the checks afterwards mean something
  // only if the window was right to begin with.
  ASSERT_EQ(PatternMismatches(View, &where), 0) << where;
  const int cw = View.ClientWidth(), ch = View.ClientHeight();
  struct TCase {
    const char* Name;
    std::function<void()> Act;
    // The part of the client area that the move uncovers, in client coordinates; the rest must
    // come from shifted pixels.
    TRect Strip;
  };
  // Each case goes on from where the one before it stopped. A page leaves the odd pixels of the
  // client height in view: with a height of 133 the page is 130 pixels, so the strip starts at 3.
  // One step more than a page exceeds the height, and nothing is left to shift.
  const TCase cases[] = {
      {"one step down", [&] { Key(VK_DOWN); }, Rect(0, ch - 10, cw, ch)},
      {"three steps down", [&] { View.SetVScrollPos(View.VPos() + 3); }, Rect(0, ch - 30, cw, ch)},
      {"two steps up", [&] { View.SetVScrollPos(View.VPos() - 2); }, Rect(0, 0, cw, 20)},
      {"line right", [&] { Key(VK_RIGHT); }, Rect(cw - 10, 0, cw, ch)},
      {"25 pixels left", [&] { View.SetHScrollPos(View.HPos() - 25); }, Rect(0, 0, 25, ch)},
      {"a page down", [&] { Key(VK_NEXT); }, Rect(0, ch - Page() * 10, cw, ch)},
      {"more than a window up", [&] { View.SetVScrollPos(View.VPos() - Page() - 1); }, Rect(0, 0, cw, ch)},
      {"more than a window right", [&] { View.SetHScrollPos(View.HPos() + cw); }, Rect(0, 0, cw, ch)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    View.Paints.clear();
    c.Act();
    // The strip is painted before the scroll returns.
    ASSERT_FALSE(View.Paints.empty());
    EXPECT_EQ(Str(View.Paints.back()), Str(c.Strip));
    EXPECT_EQ(PatternMismatches(View, &where), 0) << where;
    Settle();
    EXPECT_TRUE(View.Paints.empty()) << "nothing else was left to paint";
  }
}

// A background that stays with the window cannot be shifted along with the text, so every change
// of position must draw the whole client area, once. A key that changes nothing must not paint.
TEST_F(ScrollerTest, FixedBackgroundRepaintsTheWholeViewOnEveryScroll) {
  View.SetFixedBackground(true);
  View.UpdateScrollBars(1000, 100, true);
  View.SetHScrollPos(50);
  Settle();
  const TRect all = View.ClientRect();
  for (const std::function<void()>& act :
       std::vector<std::function<void()>>{[&] { Key(VK_DOWN); }, [&] { Key(VK_UP); }, [&] { Key(VK_RIGHT); },
                                          [&] { Send(WM_VSCROLL, SB_PAGEDOWN); }}) {
    View.Paints.clear();
    act();
    ASSERT_EQ(View.Paints.size(), 1u);
    EXPECT_EQ(Str(View.Paints[0]), Str(all));
    std::string where;
    EXPECT_EQ(PatternMismatches(View, &where), 0) << where;
  }
  View.Paints.clear();
  Key(VK_HOME);
  Key(VK_HOME);  // already there: nothing to paint
  EXPECT_EQ(View.Paints.size(), 1u);
}

// A view painting only its background, the way the log view does (the scroller renders it off-screen, one
// pixel larger than the area, and copies it to the window in one step).
class TBackgroundView : public TVLScroller {
public:
  TBackgroundView(TWinControl* parent, const TBitmap& bmp, TBackgroundStyle style)
      : TVLScroller(parent), Picture(bmp), Style(style) {
    // Decided from the picture and the style together, so the scroller knows whether it may shift
    // pixels before the window exists.
    SetFixedBackground(IsFixedBackground(Picture, Style));
  }
  TBitmap Picture;
  TBackgroundStyle Style;
  std::vector<TRect> Paints;

  // The whole client area as a full paint would make it now.
  TBitmap Expected() {
    // The same extra pixel to the right and below as in the scroller's own off-screen bitmap.
    // Comparisons run over the size of the captured window, so the spare column and row are not
    // looked at.
    TBitmap all(ClientWidth() + 1, ClientHeight() + 1, TPixelFormat::pf32bit);
    PaintBackground(all.Canvas(), ClientRect(), ClientWidth(), ClientHeight(), Picture, Style, clWhite, HPos(),
                    TopPixel());
    return all;
  }

protected:
  void Paint() override { PaintFromPicture(Canvas()); }
  void RenderArea(TCanvas& target, const TRect& clip) override {
    Paints.push_back(clip);
    PaintBackground(target, clip, ClientWidth(), ClientHeight(), Picture, Style, clWhite, HPos(), TopPixel());
  }
};

// Red grows with x and green with y, so neighbouring pixels differ and a tile that is out of place
// shows. Tests read the expected colours back from the picture, so the exact values are free to
// change.
TBitmap Gradient(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Canvas().SetPixel(x, y, static_cast<TColor>((x * 9 + 1) | (y * 11 + 2) << 8 | 0x400000));
  return b;
}

TEST_F(ScrollerTest, TiledAndScrolledPictureMovesWithTheTextTiledStaysAndRepaints) {
  struct TCase {
    TBackgroundStyle Style;
    bool FullRepaint;
  };
  for (const TCase& c : {TCase{TBackgroundStyle::bsTiledAndScrolled, false}, TCase{TBackgroundStyle::bsTiled, true}}) {
    SCOPED_TRACE(static_cast<int>(c.Style));
    // The picture is 13 by 7, and one step of 10 pixels is a multiple of neither, so a background
    // that should have moved and did not, or the reverse, shows after a single line.
    TBackgroundView view(&Form, Gradient(13, 7), c.Style);
    view.SetBounds(0, 0, 200, 150);
    view.HandleNeeded();
    // The fixture's own view covers the same part of the form, so this one has to be on top for
    // its pixels to be the ones captured.
    view.BringToFront();
    view.UpdateScrollBars(1000, 100, true);
    Application->ProcessMessages();
    view.Update();
    // Every key must change a position, as the check for exactly one paint fails otherwise; down
    // therefore comes before up.
    for (WORD key : {VK_DOWN, VK_RIGHT, VK_NEXT, VK_UP}) {
      SCOPED_TRACE(key);
      view.Paints.clear();
      SendMessageW(view.Handle(), WM_KEYDOWN, key, 1);
      ASSERT_EQ(view.Paints.size(), 1u);
      EXPECT_EQ(view.Paints[0] == view.ClientRect(), c.FullRepaint) << Str(view.Paints[0]);
      TBitmap shot = quillotest::Capture(view), want = view.Expected();
      int wrong = 0;
      for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) wrong += shot.Pixel(x, y) != want.Pixel(x, y);
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_F(ScrollerTest, BorderIsNoneOrSingleWithAClientEdgeIn3D) {
  struct TCase {
    TBorderStyle Style;
    bool Ctl3D;
    bool ClientEdge, Border;
  };
  for (const TCase& c : {TCase{TBorderStyle::bsNone, true, false, false}, TCase{TBorderStyle::bsSingle, true, true, false},
                         TCase{TBorderStyle::bsSingle, false, false, true}, TCase{TBorderStyle::bsNone, false, false, false}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.Style)) + (c.Ctl3D ? " 3d" : " flat"));
    // On a live window and on one created with the settings.
    View.SetCtl3D(c.Ctl3D);
    View.SetBorderStyle(c.Style);
    // Gets its settings while it has no parent, so its window is created with them, whereas View
    // has to change a window it already has.
    TPatternView fresh(nullptr);
    fresh.SetCtl3D(c.Ctl3D);
    fresh.SetBorderStyle(c.Style);
    fresh.SetBounds(0, 0, 200, 150);
    fresh.SetParent(&Form);
    for (TVLScroller* v : {static_cast<TVLScroller*>(&View), static_cast<TVLScroller*>(&fresh)}) {
      const LONG_PTR style = GetWindowLongPtrW(v->Handle(), GWL_STYLE);
      const LONG_PTR ex = GetWindowLongPtrW(v->Handle(), GWL_EXSTYLE);
      EXPECT_EQ((ex & WS_EX_CLIENTEDGE) != 0, c.ClientEdge);
      EXPECT_EQ((style & WS_BORDER) != 0, c.Border);
      // An empty document needs no bars, so anything missing from the client width of 200 below is
      // the frame.
      v->UpdateScrollBars(0, 0, true);
      const bool framed = c.ClientEdge || c.Border;
      EXPECT_EQ(v->ClientWidth() < 200, framed) << v->ClientWidth();
    }
  }
  EXPECT_THROW(View.SetBorderStyle(TBorderStyle::bsSizeable), std::invalid_argument);
  EXPECT_THROW(View.SetBorderStyle(TBorderStyle::bsDialog), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------------------
// Background painting

constexpr TColor kSentinel = 0x123456;
// Gradient sets the bit 0x40 in blue, and neither this colour nor the sentinel has it. So picture,
// fill and untouched pixels cannot be mistaken for one another.
constexpr TColor kFill = 0x3060C0;

// The background of a clip rectangle painted into a target larger than it by `margin` on the right and
// bottom, pre-filled with the sentinel so that paint outside where it belongs shows.
TBitmap PaintInto(const TRect& clip, int cw, int ch, const TBitmap& bmp, TBackgroundStyle style, int h, int v,
                  int margin = 8, TColor colour = kFill) {
  // The top left of the target stands for the top left of the clip, so target pixel (0, 0) is
  // client pixel (clip.Left, clip.Top). The expectations below convert between the two.
  TBitmap target(clip.Width() + margin, clip.Height() + margin, TPixelFormat::pf32bit);
  target.Canvas().Brush().SetColor(kSentinel);
  target.Canvas().FillRect(Rect(0, 0, target.Width(), target.Height()));
  PaintBackground(target.Canvas(), clip, cw, ch, bmp, style, colour, h, v);
  // Finishes batched drawing before the callers read the pixels.
  GdiFlush();
  return target;
}

// Counts target pixels that differ from want(tx, ty) and describes the first.
int Mismatches(const TBitmap& got, const std::function<TColor(int, int)>& want, std::string* first) {
  int wrong = 0;
  // The margin is compared as well, which is how paint outside the expected area is caught.
  for (int y = 0; y < got.Height(); ++y)
    for (int x = 0; x < got.Width(); ++x)
      if (got.Pixel(x, y) != want(x, y)) {
        if (!wrong && first) *first = "first at " + std::to_string(x) + "," + std::to_string(y);
        ++wrong;
      }
  return wrong;
}

TEST(BackgroundTest, FixedOnlyForANonEmptyPictureThatDoesNotScroll) {
  const TBitmap picture = Gradient(3, 2), empty;
  struct TCase {
    TBackgroundStyle Style;
    bool Fixed;
  };
  for (const TCase& c : {TCase{TBackgroundStyle::bsNoBitmap, false}, TCase{TBackgroundStyle::bsStretched, true},
                         TCase{TBackgroundStyle::bsTiled, true}, TCase{TBackgroundStyle::bsTiledAndScrolled, false},
                         TCase{TBackgroundStyle::bsCentered, true}}) {
    SCOPED_TRACE(static_cast<int>(c.Style));
    EXPECT_EQ(IsFixedBackground(picture, c.Style), c.Fixed);
    // Without a picture only the plain colour is painted, which looks the same after a shift, so
    // no full repaint is needed whatever the style.
    EXPECT_FALSE(IsFixedBackground(empty, c.Style));
  }
}

TEST(BackgroundTest, TilesFollowTheWindowOrTheDocument) {
  // Picture sizes that are drawn tile by tile, and small ones that are drawn repeated.
  const std::vector<std::pair<int, int>> sizes = {{3, 2}, {1, 1}, {40, 1}, {1, 33}, {50, 40}};
  const std::vector<TRect> clips = {Rect(0, 0, 120, 90), Rect(5, 4, 117, 83), Rect(61, 37, 62, 38),
                                    Rect(33, 0, 120, 19)};
  struct TPos {
    int H, V;
  };
  const std::vector<TPos> positions = {{0, 0}, {1, 0}, {0, 10}, {4, 70}, {123, 4567}};
  for (auto [bw, bh] : sizes) {
    const TBitmap picture = Gradient(bw, bh);
    for (const TRect& clip : clips)
      for (const TPos& p : positions)
        for (TBackgroundStyle style : {TBackgroundStyle::bsTiled, TBackgroundStyle::bsTiledAndScrolled}) {
          SCOPED_TRACE(std::to_string(bw) + "x" + std::to_string(bh) + " clip " + Str(clip) + " pos " +
                       std::to_string(p.H) + "," + std::to_string(p.V) + " style " + std::to_string(static_cast<int>(style)));
          const bool scrolled = style == TBackgroundStyle::bsTiledAndScrolled;
          // The target's top left measured in the tile grid. The grid starts at the client's
          // corner for tiles that stay, and at the document's corner for tiles that scroll, which
          // adds the position.
          const int gx = clip.Left + (scrolled ? p.H : 0), gy = clip.Top + (scrolled ? p.V : 0);
          // The tile columns and rows the clip rectangle touches (its right and bottom edges included).
          const int right = ((gx + clip.Width()) / bw + 1) * bw - gx;
          // Tiles are drawn whole, so paint may run past the clip, and an edge on a tile boundary
          // counts as touching the next tile. A clip from 5 to 117 with tiles 3 wide gives (117 /
          // 3 + 1) * 3 - 5 = 115 columns, three more than the clip's 112.
          const int bottom = ((gy + clip.Height()) / bh + 1) * bh - gy;
          // The overrun is at most one tile, so this margin holds it and leaves at least three
          // columns and rows where the sentinel must survive.
          const TBitmap got = PaintInto(clip, 120, 90, picture, style, p.H, p.V, std::max(bw, bh) + 3);
          std::string first;
          EXPECT_EQ(Mismatches(got, [&](int x, int y) {
                      if (x >= right || y >= bottom) return kSentinel;
                      return picture.Pixel((gx + x) % bw, (gy + y) % bh);
                    }, &first), 0) << first;
        }
  }
}

TEST(BackgroundTest, CentredPictureOverTheColourWithTruncatingDivision) {
  struct TCase {
    int CW, CH, BW, BH;
    TRect Clip;
    int X, Y;  // where the picture lands in client coordinates
  };
  const TCase cases[] = {
      {20, 15, 3, 2, Rect(0, 0, 20, 15), 8, 6},
      {20, 15, 3, 2, Rect(5, 4, 17, 13), 8, 6},
      {20, 15, 3, 2, Rect(0, 0, 8, 6), 8, 6},  // the picture lies just outside, on the spare pixel
      {5, 3, 8, 6, Rect(0, 0, 5, 3), -1, -1},  // -3 div 2 is -1, not -2
      {4, 4, 7, 5, Rect(1, 1, 4, 4), -1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Str(c.Clip) + " client " + std::to_string(c.CW) + "x" + std::to_string(c.CH));
    const TBitmap picture = Gradient(c.BW, c.BH);
    // The positions 7 and 9 must have no effect, as a centred picture stays with the window. A
    // client of 20 by 15 and a picture of 3 by 2 put it at 17 div 2 and 13 div 2, which is 8,6.
    const TBitmap got = PaintInto(c.Clip, c.CW, c.CH, picture, TBackgroundStyle::bsCentered, 7, 9);
    std::string first;
    EXPECT_EQ(Mismatches(got, [&](int x, int y) {
                const int px = c.Clip.Left + x - c.X, py = c.Clip.Top + y - c.Y;
                // Tested before the clip, because the picture is not cut off at the clip's edges.
                // In the third case it lies wholly in the margin and is still expected there.
                if (px >= 0 && py >= 0 && px < c.BW && py < c.BH) return picture.Pixel(px, py);
                return x < c.Clip.Width() && y < c.Clip.Height() ? kFill : kSentinel;
              }, &first), 0) << first;
  }
}

TEST(BackgroundTest, StretchedPictureCoversTheClientAreaOnly) {
  const TBitmap picture = Gradient(4, 3);
  for (const TRect& clip : {Rect(0, 0, 40, 30), Rect(5, 4, 37, 27), Rect(30, 20, 40, 30), Rect(9, 9, 11, 11)}) {
    SCOPED_TRACE(Str(clip));
    const TBitmap got = PaintInto(clip, 40, 30, picture, TBackgroundStyle::bsStretched, 3, 5);
    std::string first;
    EXPECT_EQ(Mismatches(got, [&](int x, int y) {
                const int cx = clip.Left + x, cy = clip.Top + y;
                // The stretched picture runs past the clip up to the client's edge, where it must
                // stop. The sizes are chosen so that one picture pixel covers 10 by 10 client
                // pixels, which makes the division by 10 exact.
                if (cx >= 40 || cy >= 30) return kSentinel;
                return picture.Pixel(cx / 10, cy / 10);
              }, &first), 0) << first;
  }
}

TEST(BackgroundTest, NoPictureOrAnEmptyOneFillsTheClipWithTheColour) {
  const TBitmap picture = Gradient(3, 2), empty;
  struct TCase {
    const TBitmap* Picture;
    TBackgroundStyle Style;
  };
  const TCase cases[] = {{&picture, TBackgroundStyle::bsNoBitmap}, {&empty, TBackgroundStyle::bsNoBitmap},
                         {&empty, TBackgroundStyle::bsStretched}, {&empty, TBackgroundStyle::bsTiled},
                         {&empty, TBackgroundStyle::bsTiledAndScrolled}, {&empty, TBackgroundStyle::bsCentered}};
  for (const TCase& c : cases)
    for (TColor colour : {kFill, clWindow}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.Style)) + (c.Picture->Empty() ? " empty" : ""));
      const TRect clip = Rect(6, 2, 26, 12);
      const TBitmap got = PaintInto(clip, 40, 30, *c.Picture, c.Style, 3, 5, 4, colour);
      std::string first;
      EXPECT_EQ(Mismatches(got, [&](int x, int y) {
                  // Unlike a picture, the colour fill ends at the clip. clWindow is a system
                  // colour index and not a colour value, so it is resolved before it is compared
                  // with real pixels.
                  return x < clip.Width() && y < clip.Height() ? ColorToRGB(colour) : kSentinel;
                }, &first), 0) << first;
    }
}

TEST(BackgroundTest, NothingIsDrawnForAnEmptyClipAndNothingLeaks) {
  const TBitmap picture = Gradient(5, 3);
  // The clip has a height but no width, so the whole target is margin and must keep the sentinel.
  const TBitmap got = PaintInto(Rect(4, 4, 4, 9), 40, 30, picture, TBackgroundStyle::bsTiled, 0, 0);
  std::string first;
  EXPECT_EQ(Mismatches(got, [](int, int) { return kSentinel; }, &first), 0) << first;

  TCanvas unattached;
  EXPECT_THROW(PaintBackground(unattached, Rect(0, 0, 5, 5), 5, 5, picture, TBackgroundStyle::bsTiled, kFill, 0, 0),
               EInvalidGraphic);

  TBitmap target(30, 30, TPixelFormat::pf32bit);
  // Asks for the handle before counting, so that objects created on its first use are not taken
  // for a leak.
  target.Canvas().Handle();
  const unsigned before = GdiObjectCount();
  // Twenty rounds of five styles make 100 calls, so even a single object left behind by one style
  // raises the count by 20.
  for (int i = 0; i < 20; ++i)
    for (TBackgroundStyle style : {TBackgroundStyle::bsNoBitmap, TBackgroundStyle::bsStretched, TBackgroundStyle::bsTiled,
                                   TBackgroundStyle::bsTiledAndScrolled, TBackgroundStyle::bsCentered})
      PaintBackground(target.Canvas(), Rect(1, 2, 28, 27), 30, 30, picture, style, kFill, i, i * 10);
  EXPECT_EQ(GdiObjectCount(), before);
}

}  // namespace
