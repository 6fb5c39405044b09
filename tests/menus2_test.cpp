// The skinned menu painter, the count-down bar, and the main window's menus with the commands that act on
// the log.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "controls/GameMenu.h"
#include "controls/Wait.h"
#include "platform/Clipboard.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "tests/EnterAtLogin.h"
#include "tests/KeyInput.h"
#include "tests/ProgramFolder.h"
#include "tests/TempFolder.h"
#include "tests/TestApplication.h"
#include "windows/PrivateFrm.h"

namespace {

// Returns a bitmap of one flat colour. It serves both as a frame piece and as a prefilled canvas,
// where a pixel still in the fill colour shows that the painter did not touch it.
TBitmap Solid(int w, int h, TColor colour) {
  TBitmap b(w, h);
  b.Canvas().Brush().SetColor(colour);
  b.Canvas().FillRect(Rect(0, 0, w, h));
  return b;
}

// ---------------------------------------------------------------------------------------------------------
// The menu painter

// Frame pieces of distinct colours and thicknesses, so every pixel says which piece put it there.
constexpr int kLeftW = 3, kRightW = 4, kTopH = 2, kBottomH = 5;
// These eight also differ from the black, aqua and teal that the tests expect inside an item and
// from the white of the blank canvas, so a frame pixel cannot be mistaken for background, ink or
// an unpainted spot.
constexpr TColor kLeft = clRed, kRight = clBlue, kTop = clGreen, kBottom = clYellow, kLeftTop = clFuchsia,
                 kRightTop = clPurple, kLeftBottom = clOlive, kRightBottom = clMaroon;

// Holds a menu and a panel with a complete set of frame pieces. Form comes before Panel because
// Panel is built with it as owner, and members are destroyed in reverse order. The tests add items
// first and render afterwards, since an item's place among the visible ones decides which edges it
// gets.
struct GameMenuTest : ::testing::Test {
  TForm Form;
  TGamePanel2 Panel{&Form};
  TPopupMenu Menu;
  void SetUp() override {
    // The thickness of a side piece is its width and that of a top or bottom piece its height; the
    // 4 in the other direction is just a length. Items are much longer than that, so the tests
    // also prove that a piece covers its whole side.
    Panel.SetBitmapLeft(Solid(kLeftW, 4, kLeft));
    Panel.SetBitmapRight(Solid(kRightW, 4, kRight));
    Panel.SetBitmapTop(Solid(4, kTopH, kTop));
    Panel.SetBitmapBottom(Solid(4, kBottomH, kBottom));
    Panel.SetBitmapLeftTop(Solid(kLeftW, kTopH, kLeftTop));
    Panel.SetBitmapRightTop(Solid(kRightW, kTopH, kRightTop));
    Panel.SetBitmapLeftBottom(Solid(kLeftW, kBottomH, kLeftBottom));
    Panel.SetBitmapRightBottom(Solid(kRightW, kBottomH, kRightBottom));
  }
  // The menu takes over the item, and the returned pointer is for use while Menu lives. A caption
  // of "-" makes a separator.
  TMenuItem* Add(const std::string& caption) { return Menu.Items().Add(std::make_unique<TMenuItem>(caption)); }
  // The item measured and drawn at its own size, as the system would.
  TBitmap Render(const TMenuItem& item, bool selected = false) {
    // Measuring needs a canvas to take text extents from, not room to draw, so one pixel is
    // enough.
    TBitmap probe(1, 1);
    int w = 0, h = 0;
    MeasureMenuItem(item, probe.Canvas(), w, h, Panel);
    // White is not among the colours the tests look for, so a spot the painter skips fails the
    // comparison instead of passing by luck.
    TBitmap out = Solid(w, h, clWhite);
    DrawMenuItem(item, out.Canvas(), Rect(0, 0, w, h), Panel, selected);
    return out;
  }
  // Counts the pixels of exactly colour c in rows top to bottom - 1. Passing y and y + 1 therefore
  // counts a single row, as the underline test does.
  static int CountColour(const TBitmap& b, TColor c, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < b.Width(); ++x) n += b.Pixel(x, y) == c;
    return n;
  }
};

TEST_F(GameMenuTest, SizeIsCaptionPlusFramesWithTopAndBottomOnlyAtTheEnds) {
  TMenuItem* a = Add("Первый");
  TMenuItem* b = Add("Второй пункт");
  TMenuItem* c = Add("Третий");
  TBitmap probe(1, 1);
  // The expected sizes come from a text extent taken here, so font and charset have to match what
  // the painter measures with; another font would shift both the height and the width.
  probe.Canvas().Font().SetName("MS Sans Serif");
  probe.Canvas().Font().SetCharset(204);
  const TSize text = probe.Canvas().TextExtent(b->Caption());
  // The text height plus an eighth, but at least 20. A height of 13 gives 13 + 1 = 14 and so 20,
  // while 24 gives 24 + 3 = 27.
  const int base = std::max(text.cy + text.cy / 8, 20);
  // With a base of 20 the heights are 22 for the first item (top edge 2), 20 for the middle one
  // and 25 for the last (bottom edge 5).
  struct Case {
    TMenuItem* Item;
    int Height;
  } cases[] = {{a, base + kTopH}, {b, base}, {c, base + kBottomH}};
  for (const Case& k : cases) {
    int w = 0, h = 0;
    MeasureMenuItem(*k.Item, probe.Canvas(), w, h, Panel);
    EXPECT_EQ(h, k.Height) << k.Item->Caption();
    // The text extent was taken from this item's caption, so the width can be worked out for it
    // alone: 3 + 4 for the side frames and 22 more make the caption's width plus 29.
    if (k.Item == b) {
      EXPECT_EQ(w, kLeftW + text.cx + kRightW + 22);
    }
  }
}

TEST_F(GameMenuTest, FirstItemCarriesTheTopEdgeAndItsCorners) {
  TMenuItem* first = Add("Копировать");
  // A second item is needed, or the first would also be the last and get the bottom edge as well.
  Add("Очистить");
  TBitmap b = Render(*first);
  const int w = b.Width(), h = b.Height();
  EXPECT_EQ(b.Pixel(0, 0), kLeftTop);
  EXPECT_EQ(b.Pixel(w - 1, 0), kRightTop);
  // The middle column lies well beyond the 4 pixels of the top piece, so this fails if the piece
  // is drawn once and not carried along the edge. The next check takes the edge's second and last
  // row.
  EXPECT_EQ(b.Pixel(w / 2, 0), kTop);
  EXPECT_EQ(b.Pixel(w / 2, kTopH - 1), kTop);
  // The lower corners show the plain side pieces, because the frame runs on into the item below.
  EXPECT_EQ(b.Pixel(0, h - 1), kLeft);
  EXPECT_EQ(b.Pixel(w - 1, h - 1), kRight);
  // No bottom edge: the inside reaches the last row.
  EXPECT_EQ(b.Pixel(w - kRightW - 1, h - 1), clBlack);
  // The first pixel inside both the left frame and the top edge, here (3, 2), is already
  // background, which fixes the thickness of the two pieces.
  EXPECT_EQ(b.Pixel(kLeftW, kTopH), clBlack);
}

TEST_F(GameMenuTest, LastItemCarriesTheBottomEdgeAndItsCorners) {
  Add("Копировать");
  TMenuItem* last = Add("Очистить");
  TBitmap b = Render(*last);
  const int w = b.Width(), h = b.Height();
  EXPECT_EQ(b.Pixel(0, h - 1), kLeftBottom);
  EXPECT_EQ(b.Pixel(w - 1, h - 1), kRightBottom);
  EXPECT_EQ(b.Pixel(w / 2, h - 1), kBottom);
  // The bottom edge is 5 rows thick, so h - 5 is its uppermost row, and the row above that has to
  // be background again.
  EXPECT_EQ(b.Pixel(w / 2, h - kBottomH), kBottom);
  EXPECT_EQ(b.Pixel(w / 2, h - kBottomH - 1), clBlack);
  // No top edge: the sides reach the first row.
  EXPECT_EQ(b.Pixel(0, 0), kLeft);
  EXPECT_EQ(b.Pixel(w - 1, 0), kRight);
  EXPECT_EQ(b.Pixel(w - kRightW - 1, 0), clBlack);
}

// The first and last items are found among the visible ones. With both neighbours hidden, the
// middle item is first and last at once and gets four corners; a count by plain index would give
// it neither edge.
TEST_F(GameMenuTest, OneItemMenuHasBothEdgesAndHiddenItemsDoNotCount) {
  TMenuItem* hiddenBefore = Add("Скрытый");
  TMenuItem* only = Add("Единственный");
  TMenuItem* hiddenAfter = Add("-");
  hiddenBefore->SetVisible(false);
  hiddenAfter->SetVisible(false);
  EXPECT_TRUE(IsFirstMenuItem(*only));
  EXPECT_TRUE(IsLastMenuItem(*only));
  TBitmap b = Render(*only);
  const int w = b.Width(), h = b.Height();
  EXPECT_EQ(b.Pixel(0, 0), kLeftTop);
  EXPECT_EQ(b.Pixel(w - 1, 0), kRightTop);
  EXPECT_EQ(b.Pixel(0, h - 1), kLeftBottom);
  EXPECT_EQ(b.Pixel(w - 1, h - 1), kRightBottom);
  EXPECT_EQ(b.Pixel(w / 2, 0), kTop);
  EXPECT_EQ(b.Pixel(w / 2, h - 1), kBottom);

  // Showing the item above moves the top edge to it at once, so the answer follows the present
  // visibility and is not kept from the earlier call.
  hiddenBefore->SetVisible(true);
  EXPECT_FALSE(IsFirstMenuItem(*only));
  EXPECT_TRUE(IsFirstMenuItem(*hiddenBefore));
}

// The item stands between two others, so it has no top or bottom edge and its background reaches
// from row 0 to row h - 1. That is why the corners of the inside can be read at those rows.
TEST_F(GameMenuTest, BackgroundFollowsSelectionAndEnabled) {
  Add("Верх");
  TMenuItem* item = Add("Середина");
  Add("Низ");
  struct Case {
    bool Selected, Enabled;
    TColor Back;
  } cases[] = {{false, true, clBlack}, {false, false, clBlack}, {true, true, clAqua}, {true, false, clTeal}};
  for (const Case& k : cases) {
    item->SetEnabled(k.Enabled);
    TBitmap b = Render(*item, k.Selected);
    EXPECT_EQ(b.Pixel(kLeftW, 0), k.Back) << k.Selected << k.Enabled;
    EXPECT_EQ(b.Pixel(b.Width() - kRightW - 1, b.Height() - 1), k.Back) << k.Selected << k.Enabled;
    // The caption's ink: aqua or teal on black, black on the selection.
    const TColor ink = k.Selected ? clBlack : k.Enabled ? clAqua : clTeal;
    // The background and the frame never have the ink's colour in these cases, so what is counted
    // belongs to the caption. The low limit of 10 keeps the check independent of the exact glyph
    // shapes.
    EXPECT_GT(CountColour(b, ink, 0, b.Height()), 10) << k.Selected << k.Enabled;
  }
}

TEST_F(GameMenuTest, TickedItemIsUnderlinedInsteadOfTicked) {
  Add("Верх");
  TMenuItem* item = Add("Прокручивать в конец");
  Add("Низ");
  TBitmap plain = Render(*item);
  item->SetChecked(true);
  TBitmap ticked = Render(*item);
  TBitmap probe(1, 1);
  probe.Canvas().Font().SetName("MS Sans Serif");
  probe.Canvas().Font().SetCharset(204);
  // The width of the caption is the yardstick for the underline, so it is taken in the same font
  // as in the size test.
  const int textWidth = probe.Canvas().TextWidth(item->Caption());
  // Some row holds an aqua run nearly as wide as the caption: the underline. Without the tick no row does.
  auto longestRow = [](const TBitmap& b) {
    // Adds up the aqua pixels of a row whether or not they touch, and returns the highest sum. A
    // row through the letters gets only its strokes, while a row with a line under the caption
    // gets nearly the full width.
    int best = 0;
    for (int y = 0; y < b.Height(); ++y) best = std::max(best, CountColour(b, clAqua, y, y + 1));
    return best;
  };
  // The two limits lie far apart to allow for differences in glyph shapes. For a caption 100
  // pixels wide, the ticked item needs a row of at least 90 and the plain one must stay below 50
  // in every row.
  EXPECT_GE(longestRow(ticked), textWidth * 9 / 10);
  EXPECT_LT(longestRow(plain), textWidth / 2);
}

TEST_F(GameMenuTest, SeparatorIsATealLineAcrossTheInside) {
  Add("Верх");
  TMenuItem* line = Add("-");
  Add("Низ");
  TBitmap b = Render(*line);
  const int middle = b.Height() / 2;
  EXPECT_EQ(b.Pixel(kLeftW, middle), clTeal);
  // Read one pixel before the last inside column, which leaves room for a line whose end point is
  // not drawn.
  EXPECT_EQ(b.Pixel(b.Width() - kRightW - 2, middle), clTeal);
  // Two rows above the middle the background is back, so a thick band would fail here. The check
  // after it shows that the side frame is not cut by the line.
  EXPECT_EQ(b.Pixel(kLeftW, middle - 2), clBlack);
  EXPECT_EQ(b.Pixel(b.Width() - 1, middle), kRight);
}

TEST_F(GameMenuTest, PictureOfTheMenusImageListBeforeTheCaption) {
  TImageList images;
  // Sixteen by sixteen pixels of opaque red, alpha in the top byte.
  std::vector<uint32_t> red(16 * 16, 0xFFFF0000u);
  images.AddPixels(red.data(), 16, 16);
  Menu.SetImages(&images);
  Add("Верх");
  TMenuItem* item = Add("С картинкой");
  Add("Низ");
  TBitmap without = Render(*item);
  item->SetImageIndex(0);
  TBitmap with = Render(*item);
  // The expected centre of the picture: 3 for the left frame, 2 for a gap and 8 for half of the 16
  // pixels, so column 13.
  const int cx = kLeftW + 2 + 8, cy = with.Height() / 2;
  EXPECT_EQ(with.Pixel(cx, cy), clRed);
  // The left frame is red too, so the same pixel is read without a picture. Black there proves
  // that the red comes from the image list.
  EXPECT_EQ(without.Pixel(cx, cy), clBlack);
}

// ---------------------------------------------------------------------------------------------------------
// The count-down bar

TEST(WaitCount, ReadsLeadingDigitsAfterBlanks) {
  // Blanks in front are skipped, then digits are read up to the first other character, so " 3 4"
  // gives 3. Text with no digit at that place gives 0, and a number too large for an int stops at
  // 2147483647 instead of wrapping round.
  struct Case {
    const char* Text;
    int Count;
  } cases[] = {{"  7x", 7}, {"60", 60}, {"abc", 0}, {"", 0}, {" 3 4", 3}, {"x5", 0}, {"99999999999", 2147483647}};
  for (const Case& k : cases) EXPECT_EQ(WaitCountOf(k.Text), k.Count) << '"' << k.Text << '"';
}

// Records what the bar reports: the counts passed to OnWait, in order, and how often it started,
// stopped or timed out. Most tests call Tick themselves, so they depend on neither a timer nor a
// message loop.
struct WaitTest : ::testing::Test {
  TForm Form;
  TWait Wait{&Form};
  std::vector<int> Counts;
  int Timeouts = 0, Starts = 0, Stops = 0;
  void SetUp() override {
    Wait.OnWait = [this](TObject*, int c) { Counts.push_back(c); };
    Wait.OnTimeout = [this](TObject*) { ++Timeouts; };
    Wait.OnWaitStart = [this](TObject*) { ++Starts; };
    Wait.OnWaitStop = [this](TObject*) { ++Stops; };
  }
};

// Other tests build on these values: the painting test works with a width of 192 and with 60 as
// the initial count.
TEST_F(WaitTest, NewControlIsTheDesignedBar) {
  EXPECT_EQ(Wait.Width(), 192);
  EXPECT_EQ(Wait.Height(), 32);
  EXPECT_EQ(Wait.Caption(), "60");
  EXPECT_FALSE(Wait.Running());
}

TEST_F(WaitTest, StartCountsFromTheCaptionOrFromFifteen) {
  // Captions without a leading number read as 0, and Start then takes 15. "  7x" starts at 7, and
  // the first tick reports 6 and writes it back as the caption.
  struct Case {
    const char* Caption;
    int Initial;
    const char* After;
  } cases[] = {{"  7x", 7, "6"}, {"letters", 15, "14"}, {"", 15, "14"}};
  for (const Case& k : cases) {
    // One control goes through the three cases, so the counts are cleared for each, while Starts
    // is left to add up to 3 at the end.
    Counts.clear();
    Wait.SetCaption(k.Caption);
    Wait.Start();
    EXPECT_TRUE(Wait.Running());
    EXPECT_EQ(Wait.InitialCount(), k.Initial) << k.Caption;
    Wait.Tick();
    EXPECT_EQ(Wait.Caption(), k.After) << k.Caption;
    EXPECT_EQ(Counts, std::vector<int>{k.Initial - 1});
    // Ends the run so that the next case begins with a bar that is not running.
    Wait.Stop();
  }
  EXPECT_EQ(Starts, 3);
}

TEST_F(WaitTest, LastTickTimesOutAndRestoresTheCaption) {
  // From 2 the first tick gives 1 and the bar goes on; the second gives 0, which ends the run with
  // result 2 and puts "2" back. OnWait hears of the 0 as well, hence the counts 1 and 0.
  Wait.SetCaption("2");
  Wait.Start();
  Wait.Tick();
  EXPECT_EQ(Wait.Caption(), "1");
  EXPECT_TRUE(Wait.Running());
  EXPECT_EQ(Timeouts, 0);
  Wait.Tick();
  EXPECT_FALSE(Wait.Running());
  EXPECT_EQ(Wait.ModalResult(), 2);
  EXPECT_EQ(Wait.Caption(), "2");
  EXPECT_EQ(Timeouts, 1);
  EXPECT_EQ(Counts, (std::vector<int>{1, 0}));
}

TEST_F(WaitTest, StopEndsWithResultOneAndTheInitialCount) {
  Wait.SetCaption("9");
  Wait.Start();
  Wait.Tick();
  Wait.Tick();
  // Stopped at 7, after two ticks from 9. Result 1 tells a stop from a run-out, which leaves 2,
  // and the caption goes back to the 9 it started from, not to the 7.
  Wait.Stop();
  EXPECT_FALSE(Wait.Running());
  EXPECT_EQ(Wait.ModalResult(), 1);
  EXPECT_EQ(Wait.Caption(), "9");
  EXPECT_EQ(Stops, 1);
  // A caption set after the run does not replace the remembered initial count, so ResetCaption
  // brings back 9 and not 4.
  Wait.SetCaption("4");
  Wait.ResetCaption();
  EXPECT_EQ(Wait.Caption(), "9");
}

TEST_F(WaitTest, ExecuteRunsUntilTheCountRunsOut) {
  // Execute does not return before the run is over, so the shortest interval keeps the test quick.
  Wait.SetInterval(1);
  Wait.SetCaption("3");
  int waiting = 0;
  Wait.OnWaiting = [&](TObject*) { ++waiting; };
  Wait.Execute();
  EXPECT_EQ(Wait.ModalResult(), 2);
  EXPECT_EQ(Counts, (std::vector<int>{2, 1, 0}));
  // OnWaiting is called while Execute waits, not once per count, so only a lower bound can be
  // given.
  EXPECT_GE(waiting, 3);
  EXPECT_EQ(Wait.Caption(), "3");
}

TEST_F(WaitTest, ExecuteEndsWhenAHandlerStopsIt) {
  Wait.SetInterval(1);
  Wait.SetCaption("1000");
  Wait.OnWaiting = [&](TObject*) {
    // Compared with <= because the count may drop by more than one between two calls of this
    // handler. Starting from 1000, it stops the bar after about three ticks.
    if (Wait.Count() <= 997) Wait.Stop();
  };
  Wait.Execute();
  // Result 1 shows that the handler's Stop ended Execute; running down to 0 would have left 2.
  EXPECT_EQ(Wait.ModalResult(), 1);
  EXPECT_EQ(Stops, 1);
  EXPECT_EQ(Wait.Caption(), "1000");
}

TEST_F(WaitTest, ExecuteSwallowsKeysAndClicksButOnlyWhileItRuns) {
  TEdit edit(&Form);
  int keys = 0, clicks = 0;
  edit.OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++keys; };
  edit.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++clicks; };
  // Posts a key press and a full click to the edit box. They are queued and not handled on the
  // spot, so whichever message loop runs next decides what becomes of them.
  auto post = [&] {
    PostMessageW(edit.Handle(), WM_KEYDOWN, 'A', 0);
    PostMessageW(edit.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(edit.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  };
  Wait.SetInterval(1);
  Wait.SetCaption("2");
  // Queued before Execute, so its loop finds them waiting and has to drop them. The second batch,
  // posted after it has returned, must reach the edit box through the ordinary loop; this proves
  // that nothing stays blocked.
  post();
  Wait.Execute();
  EXPECT_EQ(keys, 0);
  EXPECT_EQ(clicks, 0);
  post();
  Application->ProcessMessages();
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(WaitTest, PaintsAFrameAndABarInProportionToTheCount) {
  // The run is not started, so the initial count remains the designed 60 and the bar is drawn half
  // full.
  Wait.SetCaption("30");  // of the initial 60
  // Grey marks what the control leaves unpainted, which the last check relies on.
  TBitmap b = Solid(Wait.Width(), Wait.Height(), clGray);
  Wait.PaintTo(b.Canvas().Handle());
  const TColor highlight = static_cast<TColor>(GetSysColor(COLOR_HIGHLIGHT));
  // The bar's full length is the width less 7, so 30 * 185 / 60 = 92 after integer division.
  // Column 93 is therefore still highlighted and column 100 is already white.
  const int w = 30 * (192 - 7) / 60;  // 92
  EXPECT_EQ(b.Pixel(0, 0), clBlack);
  EXPECT_EQ(b.Pixel(Wait.Width() - 2, Wait.Height() - 2), clBlack);
  EXPECT_EQ(b.Pixel(1, 1), clWhite);
  EXPECT_EQ(b.Pixel(w + 1, 20), highlight);
  EXPECT_EQ(b.Pixel(w + 8, 20), clWhite);
  EXPECT_EQ(b.Pixel(Wait.Width() - 1, 5), clGray);  // the pen's rectangle ends one pixel short
}

// ---------------------------------------------------------------------------------------------------------
// The main window's menus and log commands

const char* const kLanguage =
    "empty=\r\nm2_copy=Copy\r\nm2_savelog=Save\r\nm2_find=Find\r\nm2_print=Print\r\nm2_clear=Clear\r\n"
    "m2_port=Portraits\r\nm2_autoscroll=Scroll\r\nm2_msg=Msg\r\nm2_msglist=MsgList\r\nm2_forgive=Forgive\r\n"
    "m2_topic=Topic\r\nm2_startnewvoting=NewVote\r\nm4_showwnd=Show\r\nm4_autopopup=Popup\r\nm4_keyhole=Keyhole\r\n"
    "m4_away=Away\r\nm4_dnd=DND\r\nm4_exit=Exit\r\nm3_ignore=Ignore\r\nm3_private=Private\r\n"
    "m3_privatetalk=Talk\r\nm3_ban=Ban\r\nm3_kick=Kick\r\nm1_switchchan=Switch\r\nm1_voteres=Results\r\n"
    "m1_vote=Vote\r\nlink_warning=Not a web page.\r\nlink_openprmpt=Open anyway?\r\n";

// Builds the main window over a program folder that holds the language text above, so captions can
// be compared with known words. The folder and dm are declared before the window because it is
// created from them and must be gone before they are.
struct ChatMenus : ::testing::Test {
  quillotest::TProgramFolder folder{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
  std::vector<std::string> shell;
  void SetUp() override {
    frm = std::make_unique<TfrmChat>(dm, folder.Dir());
    // Closing the main form ends the program, which the exit test relies on.
    Application->SetMainForm(frm.get());
    // Keeps links from really being opened and records what would have been passed to the shell.
    frm->LinkOpener.ShellOpenHook = [this](const std::string& target) { shell.push_back(target); };
  }
  void TearDown() override {
    // The window goes while dm and the folder still exist. The application's pointer is cleared
    // afterwards so that it does not lead the next test to a destroyed form.
    frm.reset();
    Application->SetMainForm(nullptr);
  }
  // Names of the items the menu shows now, separators by their names.
  static std::vector<std::string> Shown(TPopupMenu& menu) {
    std::vector<std::string> names;
    for (int i = 0; i < menu.Items().Count(); ++i)
      if (menu.Items().Items(i)->Visible()) names.push_back(menu.Items().Items(i)->Name);
    return names;
  }
  // Looks among hidden items too, so an item can be checked whether or not it shows at the moment.
  // Returns null when the name is not there.
  static TMenuItem* Find(TPopupMenu& menu, const std::string& name) {
    for (int i = 0; i < menu.Items().Count(); ++i)
      if (menu.Items().Items(i)->Name == name) return menu.Items().Items(i);
    return nullptr;
  }
  // Adds paragraphs without laying them out; the caller picks LayoutAll or LayoutAppended, and the
  // scrolling test depends on that difference.
  void AppendLines(int n) {
    for (int i = 0; i < n; ++i) frm->vl.AppendParagraph("line " + std::to_string(i), 0);
  }
};

TEST_F(ChatMenus, EveryItemWithItsCaptionPictureAndShortcut) {
  // The captions are the values from kLanguage, for instance "Copy" for m2_copy. A picture of -1
  // stands for an item without one.
  struct Case {
    TPopupMenu* Menu;
    const char* Name;
    const char* Caption;
    int Picture;
    TShortCut Keys;
  } cases[] = {
      {&frm->PopupMenu1, "mitCopy", "Copy", 0, scNone},
      {&frm->PopupMenu1, "mitSave", "Save", 5, scCtrl | 'S'},
      {&frm->PopupMenu1, "mitFind", "Find", 2, scCtrl | 'F'},
      {&frm->PopupMenu1, "mitPrint", "Print", 7, scCtrl | 'P'},
      {&frm->PopupMenu1, "mitClear", "Clear", 1, scNone},
      {&frm->PopupMenu1, "mitPortrets", "Portraits", -1, scNone},
      {&frm->PopupMenu1, "mitScrollToEnd", "Scroll", -1, scNone},
      {&frm->PopupMenu1, "mitMessage", "Msg", -1, scNone},
      {&frm->PopupMenu1, "mitManageMessages", "MsgList", -1, scNone},
      {&frm->PopupMenu1, "mitForgive", "Forgive", -1, scNone},
      {&frm->PopupMenu1, "mitChangeTopic", "Topic", -1, scNone},
      {&frm->PopupMenu1, "mitNewVoting", "NewVote", -1, scNone},
      {&frm->PopupMenu2, "mitOpen", "Show", -1, scNone},
      {&frm->PopupMenu2, "mitShowOnChange", "Popup", -1, scNone},
      {&frm->PopupMenu2, "mitFrmBrief", "Keyhole", -1, scNone},
      {&frm->PopupMenu2, "mitAway", "Away", -1, scNone},
      {&frm->PopupMenu2, "mitDND", "DND", -1, scNone},
      {&frm->PopupMenu2, "mitExit", "Exit", -1, scNone},
      {&frm->PopupMenu3, "mitIgnore", "Ignore", 4, scNone},
      {&frm->PopupMenu3, "mitPrivMessage", "Private", -1, scNone},
      {&frm->PopupMenu3, "mitPrivateTalk", "Talk", -1, scNone},
      {&frm->PopupMenu3, "mitExorcize", "Ban", -1, scNone},
      {&frm->PopupMenu3, "mitKick", "Kick", -1, scNone},
      {&frm->pmActions, "mitReconnect", "Switch", 8, scNone},
      {&frm->pmActions, "mitVoteRes", "Results", -1, scNone},
      {&frm->pmActions, "mitVoting", "Vote", 3, scNone},
  };
  for (const Case& k : cases) {
    TMenuItem* item = Find(*k.Menu, k.Name);
    // Stops the test here, since the checks below would go through a null pointer.
    ASSERT_NE(item, nullptr) << k.Name;
    EXPECT_EQ(item->Caption(), k.Caption) << k.Name;
    EXPECT_EQ(item->ImageIndex(), k.Picture) << k.Name;
    EXPECT_EQ(item->ShortCut(), k.Keys) << k.Name;
  }
  using V = std::vector<std::string>;
  EXPECT_EQ(Shown(frm->PopupMenu2), (V{"mitOpen", "mitShowOnChange", "mitFrmBrief", "-N1", "mitAway", "mitDND", "-N3", "mitExit"}));
  EXPECT_EQ(Shown(frm->pmActions), (V{"mitReconnect", "mitVoteRes", "mitVoting"}));
  EXPECT_TRUE(frm->PopupMenu1.OwnerDraw());
  EXPECT_TRUE(frm->PopupMenu3.OwnerDraw());
  EXPECT_TRUE(frm->pmActions.OwnerDraw());
  EXPECT_FALSE(frm->PopupMenu2.OwnerDraw());
  // The picture numbers in the table are indexes into this list.
  EXPECT_EQ(frm->PopupMenu1.Images(), &dm.ilButtons);
}

TEST_F(ChatMenus, LogMenuShowsModeratorItemsOnlyToModeratorsAndCopyOnlyWithoutQuickCopy) {
  using V = std::vector<std::string>;
  const V everybody{"mitCopy", "mitSave", "mitFind", "mitPrint", "-N4", "mitClear", "-N6", "mitPortrets", "mitScrollToEnd"};
  // The moderator's menu is the common one with a separator and five items at its end; the
  // quick-copy menu is the common one without its first entry, mitCopy.
  V moderator = everybody;
  for (const char* n : {"-N9", "mitMessage", "mitManageMessages", "mitForgive", "mitChangeTopic", "mitNewVoting"})
    moderator.push_back(n);
  V quick = everybody;
  quick.erase(quick.begin());

  struct Case {
    bool Moderator, QuickCopy;
    const V& Expected;
  } cases[] = {{false, false, everybody}, {true, false, moderator}, {false, true, quick}};
  // The same window passes through the cases in turn, so the third also proves that the moderator
  // items disappear again once IsModerator is false.
  for (const Case& k : cases) {
    frm->IsModerator = k.Moderator;
    frm->Settings.QuickCopy = k.QuickCopy;
    // The handler is called directly: it sets which items show from the current settings just
    // before the menu would open.
    frm->PopupMenu1Popup();
    EXPECT_EQ(Shown(frm->PopupMenu1), k.Expected) << k.Moderator << k.QuickCopy;
  }
}

TEST_F(ChatMenus, CopyIsEnabledOnlyWithASelectionAndCopiesIt) {
  frm->Settings.QuickCopy = false;
  frm->vl.AppendParagraph("Привет всем", 0);
  frm->vl.LayoutAll();
  frm->PopupMenu1Popup();
  EXPECT_FALSE(frm->mitCopy->Enabled());
  // Offsets within a paragraph start at 1 and the end is not included, so 1 to 7 covers the six
  // letters of the first word.
  frm->vl.SetSelection(TVLPosition{0, 1}, TVLPosition{0, 7});
  // Whether Copy is enabled is worked out as the menu pops up, so the handler has to run again
  // after the selection changes.
  frm->PopupMenu1Popup();
  EXPECT_TRUE(frm->mitCopy->Enabled());
  TClipboard().Clear();
  frm->mitCopyClick();
  EXPECT_EQ(TClipboard().AsText(), "Привет");
  // Unlike quick copy, the menu command leaves the selection standing.
  EXPECT_TRUE(frm->vl.HasSelection());
}

TEST_F(ChatMenus, QuickCopyPutsTheSelectionOnTheClipboardAndDropsIt) {
  frm->vl.AppendParagraph("Быстрое копирование", 0);
  frm->vl.LayoutAll();
  for (bool quick : {false, true}) {
    // Emptied on each pass, so text from an earlier copy cannot pass for a new one, and the pass
    // without quick copy can expect an empty clipboard.
    TClipboard().Clear();
    frm->Settings.QuickCopy = quick;
    frm->vl.SetSelection(TVLPosition{0, 1}, TVLPosition{0, 8});
    // Raises the event that quick copy hangs on. With the setting off, the same event must leave
    // both clipboard and selection alone.
    frm->vl.OnSelect(&frm->vl);
    EXPECT_EQ(TClipboard().AsText(), quick ? "Быстрое" : "") << quick;
    EXPECT_EQ(frm->vl.HasSelection(), !quick) << quick;
  }
}

TEST_F(ChatMenus, CtrlPFromTheWindowRunsPrintWhichAsksForThePrinter) {
  // The user cancels the printer set-up: nothing is printed and the window may close.
  int asked = 0;
  frm->psd.ExecuteHook = [&](TPrinterSetupDialog&) {
    ++asked;
    return false;
  };
  uint16_t key = 'P';
  frm->FormKeyDown(key, ssCtrl);
  // A key the window has used is set to 0. Without Ctrl the same letter has to come back unchanged
  // and must not open the dialog again, which is why the count stays at 1.
  EXPECT_EQ(key, 0);
  uint16_t plain = 'P';
  frm->FormKeyDown(plain, 0);
  EXPECT_EQ(plain, 'P');
  EXPECT_EQ(asked, 1);
  // A cancelled set-up must leave this true, because while it is false the window refuses to
  // close.
  EXPECT_TRUE(frm->NotPrinting);
}

TEST_F(ChatMenus, SaveWritesTheWholeLogWithRulesOf55Characters) {
  frm->vl.AppendParagraph("Первая", 0);
  frm->vl.AppendRule(1, 0, clRed);
  frm->vl.AppendParagraph("Вторая", 0);
  frm->vl.LayoutAll();
  quillotest::TTempFolder out;
  ASSERT_TRUE(frm->SaveLogText(out.File("log.txt")));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(out.File("log.txt"), 1 << 20, bytes));
  // Items are joined with CR LF and nothing follows the last one. The rule becomes 55 dashes on a
  // line of its own.
  EXPECT_EQ(bytes, "Первая\r\n" + std::string(55, '-') + "\r\nВторая");
}

TEST_F(ChatMenus, SaveAsksWithTheLogsTitleAndNamedFiltersAndWritesTheChosenFile) {
  frm->vl.AppendParagraph("Строка", 0);
  frm->vl.LayoutAll();
  quillotest::TTempFolder out;
  std::string filter, title, ext;
  bool overwritePrompt = false;
  // Stands in for the dialog. It reads the properties at the moment the dialog would open, then
  // sets a file name and returns true, as if the user had chosen one.
  frm->sd.ExecuteHook = [&](TSaveDialog& d) {
    filter = d.Filter();
    title = d.Title();
    ext = d.DefaultExt();
    overwritePrompt = d.OverwritePrompt();
    d.SetFileName(out.File("saved.txt"));
    return true;
  };
  uint16_t key = 'S';
  // Goes through the shortcut, so the path from Ctrl+S to the written file is covered and not just
  // the command.
  frm->FormKeyDown(key, ssCtrl);
  EXPECT_EQ(filter, "Текстовые файлы|*.txt|Все файлы|*.*");
  EXPECT_EQ(title, "Сохранение разговора");
  EXPECT_EQ(ext, "txt");
  EXPECT_TRUE(overwritePrompt);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(out.File("saved.txt"), 1 << 20, bytes));
  EXPECT_EQ(bytes, "Строка");
}

TEST_F(ChatMenus, ALogFileThatCannotBeWrittenIsNamedAndKeepsWhatItHeld) {
  frm->vl.AppendParagraph("Строка", 0);
  frm->vl.LayoutAll();
  quillotest::TTempFolder out;
  const std::string target = out.File("saved.txt");
  // The file has contents beforehand, so the test can tell whether a failed save destroyed them.
  ReplaceFileBytes(target, "earlier");
  frm->sd.ExecuteHook = [&](TSaveDialog& d) {
    d.SetFileName(target);
    return true;
  };
  std::vector<std::string> boxes;
  // The hook belongs to the global Application and the new one refers to local variables. It is
  // put back before the first ASSERT below, which would leave the function at once.
  auto previous = Application->MessageBoxHook;
  Application->MessageBoxHook = [&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return IDOK;
  };
  {
    // Writing to the target is refused within this block only.
    TRefusedWrites refused({target});
    frm->btnSaveClick();
  }
  Application->MessageBoxHook = previous;
  ASSERT_EQ(boxes.size(), 1u) << "a failed save said nothing";
  EXPECT_NE(boxes[0].find(target), std::string::npos) << boxes[0];
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(target, 1 << 20, bytes));
  EXPECT_EQ(bytes, "earlier");
}

TEST_F(ChatMenus, ClearEmptiesTheLog) {
  AppendLines(5);
  // Laying out first gives the formatter lines to draw, so the second check below shows that these
  // are dropped along with the items.
  frm->vl.LayoutAll();
  frm->mitClearClick();
  EXPECT_EQ(frm->vl.ItemCount(), 0);
  EXPECT_TRUE(frm->vl.Formatter().DrawLines.empty());
}

TEST_F(ChatMenus, PortraitsTickToggles) {
  // The starting state is read and not assumed; two clicks must lead back to it, with the field
  // and the item's tick in step after each.
  const bool before = frm->PortraitsTicked;
  frm->mitPortretsClick();
  EXPECT_EQ(frm->PortraitsTicked, !before);
  EXPECT_EQ(frm->mitPortrets->Checked(), !before);
  frm->mitPortretsClick();
  EXPECT_EQ(frm->PortraitsTicked, before);
  EXPECT_EQ(frm->mitPortrets->Checked(), before);
}

TEST_F(ChatMenus, UntickedScrollToEndKeepsTheView) {
  EXPECT_TRUE(frm->mitScrollToEnd->Checked());
  AppendLines(200);
  frm->vl.LayoutAll();
  // With the view at the very top, any scrolling to the end would show up as a position above 0.
  frm->vl.ScrollToPixel(0);
  frm->mitScrollToEndClick();
  EXPECT_FALSE(frm->mitScrollToEnd->Checked());
  // Only the scrolling bit goes; the option to select text shares the same set of flags and has to
  // survive the click.
  EXPECT_EQ(frm->vl.Options() & vloScrollToEnd, 0);
  EXPECT_NE(frm->vl.Options() & vloAllowSelection, 0);
  AppendLines(50);
  // Lays out the added lines by the route on which the log follows its end. With the option off
  // the position stays 0; after the second click the same call moves it.
  frm->vl.LayoutAppended();
  EXPECT_EQ(frm->vl.VPos(), 0);

  frm->mitScrollToEndClick();
  EXPECT_TRUE(frm->mitScrollToEnd->Checked());
  AppendLines(50);
  frm->vl.LayoutAppended();
  EXPECT_GT(frm->vl.VPos(), 0);
}

TEST_F(ChatMenus, LinksReachTheShellOnlyWhenSafeAndIcqNumbersLoseTheirPrefix) {
  auto previous = Application->MessageBoxHook;
  int asked = 0;
  Application->MessageBoxHook = [&](const std::string&, const std::string&, unsigned) {
    ++asked;
    return IDNO;
  };
  struct Case {
    const char* Text;
    int Style;
    std::string Shell;  // "" for nothing
  } cases[] = {
      {"http://example.org/", 4, "http://example.org/"},
      {"www.example.org", 4, "http://www.example.org"},
      {"file:///c:/windows/notepad.exe", 4, ""},
      {"UIN:12345", 5, folder.Dir() + "12345.uin"},
      {"ICQ:777", 5, folder.Dir() + "777.uin"},
  };
  for (const Case& k : cases) {
    // Starts each case with an empty log, so the first jump is the link just added.
    frm->vl.ClearDocument();
    frm->vl.AppendParagraph("see ", 0);
    frm->vl.AppendToParagraph(k.Text, k.Style);
    frm->vl.LayoutAll();
    shell.clear();
    ASSERT_GE(frm->vl.ItemOfJump(frm->vl.FirstJumpNo), 0) << k.Text;
    frm->vlJump(frm->vl.FirstJumpNo);
    if (k.Shell.empty())
      EXPECT_TRUE(shell.empty()) << k.Text;
    else
      EXPECT_EQ(shell, std::vector<std::string>{k.Shell}) << k.Text;
  }
  Application->MessageBoxHook = previous;
  // Just the file: link raised the question, and the answer No kept it from the shell. The other
  // four passed without being asked about.
  EXPECT_EQ(asked, 1);
  std::string contact;
  // The file given to the shell was really written, with the bare number in it.
  ASSERT_TRUE(ReadFileBytes(folder.File("12345.uin"), 4096, contact));
  EXPECT_NE(contact.find("UIN=12345"), std::string::npos);
}

// The question before a link that is no web page speaks the user's language, in the log and in a talk.
TEST_F(ChatMenus, TheLinkQuestionComesFromTheLanguageFile) {
  std::vector<std::string> asked;
  auto previous = Application->MessageBoxHook;
  Application->MessageBoxHook = [&](const std::string& text, const std::string&, unsigned) {
    asked.push_back(text);
    return IDNO;
  };
  const std::string target = "file:///c:/windows/notepad.exe";
  frm->vl.AppendParagraph(target, 4);
  frm->vl.LayoutAll();
  frm->vlJump(frm->vl.FirstJumpNo);
  TfrmPrivate* talk = frm->OpenPrivateTalk(7, "Маша");
  ASSERT_TRUE(talk);
  // A talk has a link opener of its own, so the hook set on the main window does not cover it.
  talk->Links.ShellOpenHook = [this](const std::string& t) { shell.push_back(t); };
  EXPECT_FALSE(talk->Links.OpenURL(target));
  Application->MessageBoxHook = previous;
  // The warning, the address and the question, with an empty line between them. The log and the
  // talk must both show this same text.
  const std::string expected = "Not a web page.\r\n\r\n" + target + "\r\n\r\nOpen anyway?";
  EXPECT_EQ(asked, (std::vector<std::string>{expected, expected}));
  EXPECT_TRUE(shell.empty());
}

TEST_F(ChatMenus, LogoClickOpensTheChannelsAddress) {
  frm->Fire2.SetHint("www.example.org");
  frm->Fire2Click();
  EXPECT_EQ(shell, std::vector<std::string>{"http://www.example.org"});
}

// Runs what pops a menu up and closes the menu as soon as it shows; where it showed, or nothing.
std::optional<RECT> ShownMenu(const std::function<void()>& open) {
  std::optional<RECT> shown;
  // An open menu runs its own message loop and open() does not return until it closes. The timer
  // still fires inside that loop, so it is what can look at the menu and end it.
  TTimer watch;
  watch.SetInterval(20);
  watch.OnTimer = [&](TObject*) {
    // #32768 is the window class of system menus. Other programs may have menus open as well, so
    // the search goes through the windows of that class and takes a visible one of this thread.
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w; w = FindWindowExW(nullptr, w, L"#32768", nullptr))
      if (IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) {
        RECT r{};
        // The position is read before EndMenu, after which the window is gone.
        GetWindowRect(w, &r);
        shown = r;
        EndMenu();
      }
  };
  watch.SetEnabled(true);
  open();
  // Switched off before the result is returned. If no menu came up, shown is still empty.
  watch.SetEnabled(false);
  return shown;
}

TEST_F(ChatMenus, ActionsMenuOpensJustBelowItsButton) {
  // The window has to be on the screen, since the menu's place is compared in screen coordinates.
  frm->Show();
  const std::optional<RECT> shown = ShownMenu([&] { frm->btnDropDownClick(); });
  ASSERT_TRUE(shown);
  const TPoint below = frm->btnDropDown.ClientToScreen(TPoint{0, frm->btnDropDown.Height()});
  EXPECT_EQ(shown->left, below.X);
  EXPECT_EQ(shown->top, below.Y);
}

TEST_F(ChatMenus, TheLogMenuOpensAtThePointerOnARightClickAnywhereInTheLog) {
  frm->Show();
  frm->vl.AppendParagraph("строка", 0);
  frm->vl.LayoutAll();
  // Below the only line: no word there.
  const TPoint at{20, frm->vl.ClientHeight() - 20};
  const std::optional<RECT> shown = ShownMenu([&] {
    // SendMessage handles the press and release before returning, so the menu opens and closes
    // inside this lambda while the timer watches.
    SendMessageW(frm->vl.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.X, at.Y));
    SendMessageW(frm->vl.Handle(), WM_RBUTTONUP, 0, MAKELPARAM(at.X, at.Y));
  });
  ASSERT_TRUE(shown);
  const TPoint screen = frm->vl.ClientToScreen(at);
  EXPECT_EQ(shown->left, screen.X);
  // The system may open it upwards when it would pass the screen's bottom.
  EXPECT_TRUE(shown->top == screen.Y || shown->bottom == screen.Y) << shown->top << " " << shown->bottom;
}

TEST_F(ChatMenus, TheMenuKeyAndShiftF10OpenTheFocusedLogsOrUsersListsMenuAtItsPlace) {
  frm->Show();
  for (const char* name : {"Аня", "Борис", "Вера"}) frm->lst.AddItem(name);
  frm->lst.SetItemIndex(1);
  // The rectangle of the chosen row, in the list's own coordinates. The menu is expected at its
  // lower left corner.
  const TRect row = frm->lst.ItemRect(1);
  struct TCase {
    const char* Name;
    TWinControl* Focus;
    UINT Message;
    WPARAM Key;
    bool Shift;
    TPopupMenu* Menu;  // nullptr: no menu opens
    TPoint At;         // in the focused control; for the log, below its focused line when one shows
  };
  const TCase cases[] = {
      {"Menu key in the users list: below the chosen row", &frm->lst, WM_KEYDOWN, VK_APPS, false, &frm->PopupMenu3,
       TPoint{row.Left, row.Bottom}},
      {"Shift+F10 in the users list", &frm->lst, WM_SYSKEYDOWN, VK_F10, true, &frm->PopupMenu3,
       TPoint{row.Left, row.Bottom}},
      {"Menu key in the log", &frm->vl, WM_KEYDOWN, VK_APPS, false, &frm->PopupMenu1, TPoint{0, 0}},
      {"Shift+F10 in the log", &frm->vl, WM_SYSKEYDOWN, VK_F10, true, &frm->PopupMenu1, TPoint{0, 0}},
      {"Menu key in the input box opens neither", &frm->txt, WM_KEYDOWN, VK_APPS, false, nullptr, TPoint{}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Focus->SetFocus();
    ASSERT_TRUE(c.Focus->Focused());
    // Cleared in both menus, so that a component left by an earlier case cannot satisfy the check
    // further down.
    for (TPopupMenu* menu : {&frm->PopupMenu1, &frm->PopupMenu3}) menu->SetPopupComponent(nullptr);
    const std::optional<RECT> shown = ShownMenu([&] {
      if (c.Shift) quillotest::PostKey(c.Focus->Handle(), c.Message, c.Key, {VK_SHIFT});
      else quillotest::PostKey(c.Focus->Handle(), c.Message, c.Key);
    });
    if (!c.Menu) {
      EXPECT_FALSE(shown);
      continue;
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(c.Menu->PopupComponent(), c.Focus);
    TPoint at = c.At;
    TRect line;
    if (c.Focus == &frm->vl && frm->vl.LineShown(frm->vl.FocusedLine()) &&
        frm->vl.LineClientRect(frm->vl.FocusedLine(), line))
      at = TPoint{std::max(line.Left, 0), line.Bottom};
    const TPoint screen = c.Focus->ClientToScreen(at);
    EXPECT_EQ(shown->left, screen.X);
    EXPECT_TRUE(shown->top == screen.Y || shown->bottom == screen.Y) << shown->top << " " << shown->bottom;
  }
  // With lines in the log, its menu opens below the line the keyboard's focus is on, not at the corner.
  for (int i = 0; i < 3; ++i) frm->vl.AppendParagraph("line " + std::to_string(i), 0);
  frm->vl.LayoutAll();
  // Focus goes away and comes back so that the log receives it with lines present; the next check
  // makes sure that one of them is the focused line.
  frm->txt.SetFocus();
  frm->vl.SetFocus();
  ASSERT_GE(frm->vl.FocusedLine(), 0);
  TRect line;
  ASSERT_TRUE(frm->vl.LineClientRect(frm->vl.FocusedLine(), line));
  // A line ending at 0 would put the menu where an empty log puts it, and the test could not tell
  // the two apart.
  ASSERT_GT(line.Bottom, 0);
  const std::optional<RECT> shown = ShownMenu([&] { quillotest::PostKey(frm->vl.Handle(), WM_KEYDOWN, VK_APPS); });
  ASSERT_TRUE(shown);
  const TPoint screen = frm->vl.ClientToScreen(TPoint{std::max(line.Left, 0), line.Bottom});
  EXPECT_EQ(shown->left, screen.X);
  EXPECT_TRUE(shown->top == screen.Y || shown->bottom == screen.Y) << shown->top << " " << shown->bottom;
}

TEST_F(ChatMenus, ExitClosesTheWindowUnlessPrinting) {
  frm->Show();
  std::vector<std::string> boxes;
  auto previous = Application->MessageBoxHook;
  Application->MessageBoxHook = [&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return IDOK;
  };
  // While printing, Exit shows one message box and the program goes on.
  frm->NotPrinting = false;
  frm->mitExitClick();
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(boxes.size(), 1u);
  frm->NotPrinting = true;
  frm->mitExitClick();
  // Closing the main window ends the program.
  EXPECT_TRUE(Application->Terminated());
  Application->MessageBoxHook = previous;
  // Application is shared by the tests, so the mark has to be taken back or later ones would find
  // the program already ended.
  Application->ResetTerminated();
}

}  // namespace
