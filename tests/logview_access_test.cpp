// The log view as a screen reader reads it, through AccessibleObjectFromWindow in this process: a
// read-only document of its lines with their texts, places, states and the selection; the line focus
// walked with real keys; announcements; a long log answered in its middle.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "tests/AccessibleClient.h"
#include "platform/Files.h"
#include "tests/LogViewFixture.h"
#include "tests/TempFolder.h"

using namespace quillotest;

namespace {

constexpr long kAnnouncementObject = 1;  // the announcement element's object id on the view's window

class AccessTest : public LogView {
protected:
  void SetUp() override {
    LogView::SetUp();
    vl.SetAccessibleName("Журнал");
    vl.SetSeparatorName("разделитель");
    form.Show();
    SetForegroundWindow(form.Handle());
    Pump();
  }

  static void Pump() {
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  }
  static void Key(WORD vk) {
    INPUT in[2]{};
    for (INPUT& k : in) {
      k.type = INPUT_KEYBOARD;
      k.ki.wVk = vk;
    }
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
    Pump();
  }

  void ChatLines(int count) {
    for (int i = 0; i < count; ++i) ChatLine(i);
    vl.LayoutAll();
    vl.SetVScrollPos(0);
    Pump();
  }

  // Line n's screen rectangle worked out from the draw lines directly: the union of the pieces of its
  // paragraph's items.
  RECT ExpectedPlace(int n) {
    int paragraph = -1;
    std::vector<int> itemLine(static_cast<size_t>(vl.ItemCount()));
    for (int i = 0; i < vl.ItemCount(); ++i) {
      if (vl.Items().IsParagraphStart(i)) ++paragraph;
      itemLine[static_cast<size_t>(i)] = paragraph;
    }
    RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const TVLDrawLineInfo& d : vl.Formatter().DrawLines) {
      if (itemLine[static_cast<size_t>(d.ItemNo)] != n) continue;
      r.left = std::min<LONG>(r.left, d.Left - vl.HPos());
      r.top = std::min<LONG>(r.top, d.Top - vl.TopPixel());
      r.right = std::max<LONG>(r.right, d.Left + d.Width - vl.HPos());
      r.bottom = std::max<LONG>(r.bottom, d.Top + d.Height - vl.TopPixel());
    }
    MapWindowPoints(vl.Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  RECT ClientOnScreen() {
    RECT c;
    GetClientRect(vl.Handle(), &c);
    MapWindowPoints(vl.Handle(), nullptr, reinterpret_cast<POINT*>(&c), 2);
    return c;
  }
  static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // The first draw line of line n's first item.
  int FirstPieceOf(int n) { return vl.Formatter().FirstDrawLineOf(vl.Lines().FirstItem(n)); }
};

TEST_F(AccessTest, ADocumentOfItsLinesEachNamedAsTheTextExportWritesIt) {
  ChatLine(0);
  // A server notice between its rules, a private line, a plain paragraph, an empty one.
  vl.AppendRule(1, 0, clRed);
  vl.AppendParagraph(" ", 1);
  vl.AppendToParagraph("Сервер скоро перезапустится", 1);
  vl.AppendRule(1, 0, clRed);
  ChatLine(1, true);
  vl.AppendParagraph("второй абзац", 0);
  vl.AppendParagraph("", 0);
  vl.LayoutAll();

  TAccRef a = AccessibleOf(vl.Handle());
  ASSERT_TRUE(a);
  EXPECT_EQ(AccRole(a), ROLE_SYSTEM_DOCUMENT);
  EXPECT_EQ(AccName(a), "Журнал");
  EXPECT_TRUE(AccState(a) & STATE_SYSTEM_READONLY);
  const std::vector<std::string> expected = {
      "Анна: Привет всем, смотрите http://www.example.com/ — строка номер 0",
      "разделитель",
      " Сервер скоро перезапустится",
      "разделитель",
      "разделитель",
      "Борис: Привет всем, смотрите http://www.example.com/ — строка номер 1",
      "разделитель",
      "второй абзац",
      "",
  };
  EXPECT_EQ(AccChildNames(a), expected);
  for (long child = 1; child <= AccChildCount(a); ++child) {
    EXPECT_EQ(AccRole(a, child), ROLE_SYSTEM_STATICTEXT) << child;
    EXPECT_TRUE(AccState(a, child) & STATE_SYSTEM_READONLY) << child;
  }

  // The same lines as the export writes them, rules as its hyphens.
  TTempFolder folder;
  const std::string file = folder.File("log.txt");
  vl.SetSeparatorName("---");
  ASSERT_TRUE(vl.ExportText(file, 3));
  std::string exported;
  for (long child = 1; child <= AccChildCount(a); ++child) exported += (child > 1 ? "\r\n" : "") + AccName(a, child);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(file, 1 << 20, bytes));
  EXPECT_EQ(exported, bytes);
}

TEST_F(AccessTest, LinesTellTheirPlacesWhetherTheyShowAndWhatIsHitAndSelected) {
  ChatLines(60);
  TAccRef a = AccessibleOf(vl.Handle());
  ASSERT_TRUE(a);
  ASSERT_EQ(AccChildCount(a), 60);
  const RECT client = ClientOnScreen();
  int shown = 0;
  for (long child = 1; child <= 60; ++child) {
    SCOPED_TRACE(child);
    const RECT expected = ExpectedPlace(child - 1);
    const RECT at = AccLocation(a, child);
    EXPECT_TRUE(EqualRect(&at, &expected));
    RECT both;
    const bool visible = IntersectRect(&both, &expected, &client);
    shown += visible;
    EXPECT_EQ((AccState(a, child) & STATE_SYSTEM_OFFSCREEN) != 0, !visible);
    if (visible && expected.bottom <= client.bottom) {
      EXPECT_EQ(AccHitTest(a, Middle(expected)), child);
    }
  }
  EXPECT_GT(shown, 3);
  EXPECT_LT(shown, 60);
  // Right of a line's last piece is still that line; outside the window is nothing.
  const RECT third = ExpectedPlace(2);
  EXPECT_EQ(AccHitTest(a, POINT{third.right - 1, third.top}), 3);
  EXPECT_EQ(AccHitTest(a, POINT{client.right + 5, client.top + 5}), -1);
  // Scrolled down, the first lines are out of sight and a later one is where the line was.
  vl.SetVScrollPos(40);
  EXPECT_TRUE(AccState(a, 1) & STATE_SYSTEM_OFFSCREEN);
  const RECT later = AccLocation(a, 30);
  const RECT expected = ExpectedPlace(29);
  EXPECT_TRUE(EqualRect(&later, &expected));
  vl.SetVScrollPos(0);

  struct TCase {
    const char* What;
    int FromLine, FromOffs, ToLine, ToOffs;
    std::vector<long> Selected;
  };
  const int name = 1;  // the piece after the portrait: the nickname
  const TCase cases[] = {
      {"inside one line", 4, 2, 4, 5, {5}},
      {"over three lines", 2, 3, 4, 2, {3, 4, 5}},
      {"backwards", 4, 2, 2, 3, {3, 4, 5}},
      {"up to the start of a line", 2, 3, 4, 1, {3, 4}},
      {"nothing", 2, 3, 2, 3, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    vl.SetSelection(TVLPosition{FirstPieceOf(c.FromLine) + name, c.FromOffs},
                    TVLPosition{FirstPieceOf(c.ToLine) + (c.ToOffs > 1 ? name : 0), c.ToOffs > 1 ? c.ToOffs : 0});
    EXPECT_EQ(AccSelection(a), c.Selected);
    for (long child = 1; child <= 8; ++child) {
      const bool selected = std::find(c.Selected.begin(), c.Selected.end(), child) != c.Selected.end();
      EXPECT_EQ((AccState(a, child) & STATE_SYSTEM_SELECTED) != 0, selected) << child;
    }
  }
}

TEST_F(AccessTest, TheLineFocusMovesWithTheKeysTheViewFollowsAndItIsTheAccessibleFocus) {
  ChatLines(60);
  TAccRef a = AccessibleOf(vl.Handle());
  ASSERT_TRUE(a);
  const TBitmap unfocused = Render();
  TWinEventCatcher events(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS);
  ASSERT_TRUE(events.Hooked());

  // Entering the log puts the focus on the newest line shown, and draws it there only.
  vl.SetFocus();
  Pump();
  ASSERT_EQ(GetFocus(), vl.Handle());
  const int entered = vl.FocusedLine();
  ASSERT_GT(entered, 0);
  EXPECT_TRUE(vl.LineShown(entered));
  EXPECT_FALSE(vl.LineShown(entered + 1));
  EXPECT_EQ(AccFocus(a), entered + 1);
  EXPECT_TRUE(AccState(a, entered + 1) & STATE_SYSTEM_FOCUSED);
  EXPECT_FALSE(AccState(a, entered) & STATE_SYSTEM_FOCUSED);
  {
    const TBitmap focused = Render();
    Keep(focused, "log_line_focus");
    TRect r;
    ASSERT_TRUE(vl.LineClientRect(entered, r));
    int inside = 0, outside = 0;
    for (int y = 0; y < focused.Height(); ++y)
      for (int x = 0; x < focused.Width(); ++x)
        if (focused.Pixel(x, y) != unfocused.Pixel(x, y))
          (x >= r.Left - 1 && x <= r.Right && y >= r.Top - 1 && y <= r.Bottom ? inside : outside)++;
    EXPECT_GT(inside, r.Width() / 2) << "a mark around the line";
    EXPECT_EQ(outside, 0);
  }
  // With the focus elsewhere nothing is drawn.
  SetFocus(form.Handle());
  Pump();
  EXPECT_EQ(Differences(Render(), unfocused), 0);
  EXPECT_EQ(AccFocus(a), -1);
  vl.SetFocus();
  Pump();
  EXPECT_EQ(vl.FocusedLine(), entered) << "back on the line it left";

  // Each key moves the view as it always has; the focus goes with it and the view follows it.
  const int last = 59, page = vl.ClientHeight() / vl.ScrollStep();
  struct TStep {
    const char* What;
    WORD Key;
    int Line;  // -1: the one where the focused line was on the screen
    int VPos;  // -1: any that shows the line
  };
  const TStep steps[] = {
      {"home", VK_HOME, 0, 0},
      {"down", VK_DOWN, 1, 1},
      {"down again", VK_DOWN, 2, 2},
      {"up", VK_UP, 1, 1},
      {"page down", VK_NEXT, -1, 1 + page},
      {"end", VK_END, last, -1},
      {"up at the end", VK_UP, last - 1, -1},
      {"page up", VK_PRIOR, -1, -1},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.What);
    events.Clear();
    TRect before;
    ASSERT_TRUE(vl.LineClientRect(vl.FocusedLine(), before));
    const int vposBefore = vl.VPos();
    Key(s.Key);
    const int line = vl.FocusedLine();
    if (s.Line >= 0) {
      EXPECT_EQ(line, s.Line);
    } else {
      TRect now;
      ASSERT_TRUE(vl.LineClientRect(line, now));
      EXPECT_NE(vl.VPos(), vposBefore);
      EXPECT_TRUE(now.Top <= before.Top && before.Top < now.Bottom) << "the line where the focus was on the screen";
    }
    if (s.VPos >= 0) {
      EXPECT_EQ(vl.VPos(), s.VPos);
    }
    TRect r;
    ASSERT_TRUE(vl.LineClientRect(line, r));
    EXPECT_GE(r.Top, 0);
    EXPECT_LE(r.Bottom, vl.ClientHeight());
    EXPECT_EQ(AccFocus(a), line + 1);
    Pump();
    const auto raised = events.Of(EVENT_OBJECT_FOCUS, vl.Handle());
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised.back().Object, OBJID_CLIENT);
    EXPECT_EQ(raised.back().Child, line + 1);
  }
  // At the end, End keeps the view at the end as before.
  Key(VK_END);
  EXPECT_EQ(vl.FocusedLine(), last);
  EXPECT_EQ(vl.TopPixel() + vl.ClientHeight(), vl.Formatter().DocumentHeight);
}

TEST_F(AccessTest, AnAnnouncementIsTheNameOfAnElementOfItsOwnWithALiveRegionChange) {
  // The lines items from a point on made: the last five that are more than rules and blanks, together.
  for (int i = 0; i < 3; ++i) vl.AppendParagraph("старая " + std::to_string(i), 0);
  const int first = vl.ItemCount();
  vl.AppendToParagraph(" продолжение", 0);
  vl.AppendRule(1, 0, clRed);
  for (int i = 0; i < 7; ++i) {
    vl.AppendParagraph("  ", 1);
    vl.AppendToParagraph("новая " + std::to_string(i) + " ", 1);
    vl.AppendParagraph(" ", 0);
  }
  vl.AppendRule(1, 0, clRed);
  vl.LayoutAll();
  EXPECT_EQ(vl.NewLinesText(first, 5), "новая 2\r\nновая 3\r\nновая 4\r\nновая 5\r\nновая 6");
  EXPECT_EQ(vl.NewLinesText(first, 10),
            "старая 2 продолжение\r\nновая 0\r\nновая 1\r\nновая 2\r\nновая 3\r\nновая 4\r\nновая 5\r\nновая 6");
  EXPECT_EQ(vl.NewLinesText(vl.ItemCount() - 1, 5), "");
  EXPECT_EQ(vl.NewLinesText(vl.ItemCount(), 5), "");

  TWinEventCatcher events(0x8019, 0x8019);  // EVENT_OBJECT_LIVEREGIONCHANGED
  ASSERT_TRUE(events.Hooked());
  for (const char* text : {"первое", "второе"}) {
    events.Clear();
    vl.Announce(text);
    Pump();
    const auto raised = events.Of(0x8019, vl.Handle());
    ASSERT_EQ(raised.size(), 1u);
    ASSERT_EQ(raised[0].Object, kAnnouncementObject);
    IAccessible* object = nullptr;
    VARIANT child;
    VariantInit(&child);
    ASSERT_EQ(AccessibleObjectFromEvent(raised[0].Window, static_cast<DWORD>(raised[0].Object),
                                        static_cast<DWORD>(raised[0].Child), &object, &child),
              S_OK);
    TAccRef element(object);
    EXPECT_EQ(AccName(element), text);
    EXPECT_EQ(AccRole(element), ROLE_SYSTEM_STATICTEXT);
  }
  // The log's own object stays as it was.
  TAccRef log = AccessibleOf(vl.Handle());
  EXPECT_EQ(AccName(log), "Журнал");
}

class LongAccessLog : public AccessTest {
protected:
  static constexpr int kLines = 100000;
  void SetUp() override {
    AccessTest::SetUp();
    for (int i = 0; i < kLines; ++i) {
      vl.AppendParagraph("Ник: ", 6 + i % 6);
      vl.AppendToParagraph("строка " + std::to_string(i), 0);
    }
    vl.LayoutAll();
  }
};

TEST_F(LongAccessLog, AHundredThousandLinesAnswerInTheirMiddle) {
  TAccRef a = AccessibleOf(vl.Handle());
  ASSERT_TRUE(a);
  EXPECT_EQ(AccChildCount(a), kLines);
  const long middle = kLines / 2 + 1;
  EXPECT_EQ(AccName(a, middle), "Ник: строка " + std::to_string(middle - 1));
  EXPECT_EQ(AccName(a, kLines), "Ник: строка " + std::to_string(kLines - 1));
  EXPECT_TRUE(AccState(a, middle) & STATE_SYSTEM_OFFSCREEN);
  // Brought into view, it is where its draw lines are, and a hit there is that line.
  const TVLDrawLineInfo& piece = vl.Formatter().DrawLines[static_cast<size_t>(vl.Formatter().FirstDrawLineOf(2 * (middle - 1)))];
  vl.ScrollToPixel(piece.Top);
  EXPECT_FALSE(AccState(a, middle) & STATE_SYSTEM_OFFSCREEN);
  const RECT at = AccLocation(a, middle);
  const RECT expected = ExpectedPlace(middle - 1);
  EXPECT_TRUE(EqualRect(&at, &expected));
  EXPECT_EQ(AccHitTest(a, POINT{at.left + 2, at.top + 1}), middle);
  // Lines appended later are counted too.
  vl.AppendParagraph("новая", 0);
  EXPECT_EQ(AccChildCount(a), kLines + 1);
  EXPECT_EQ(AccName(a, kLines + 1), "новая");
  vl.ClearDocument();
  EXPECT_EQ(AccChildCount(a), 0);
}

}  // namespace
