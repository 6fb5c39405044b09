// The log view under the mouse and keyboard: selecting with real input, auto-scroll, jumps and hover,
// words, the clipboard, search and export.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Text.h"
#include "tests/LogViewFixture.h"

namespace {

using quillotest::Capture;
using quillotest::Differences;

constexpr int kJumpStyle = 4;  // "Jump" in the chat's sheet

// Real input through the system's input queue, so button state and capture are what a user gives.
class SelectTest : public quillotest::LogView {
protected:
  void SetUp() override {
    LogView::SetUp();
    form.Show();
    SetForegroundWindow(form.Handle());
    Pump();
  }
  void TearDown() override {
    // Never leave a button down for the next test.
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) Button(MOUSEEVENTF_LEFTUP);
    Pump();
  }

  static void Pump() {
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  }
  // Moves the pointer to a client point of the view.
  void MoveTo(int x, int y) {
    POINT p{x, y};
    ClientToScreen(vl.Handle(), &p);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof(in));
    Pump();
  }
  static void Button(DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof(in));
    Pump();
  }
  void Press(int x, int y) { MoveTo(x, y), Button(MOUSEEVENTF_LEFTDOWN); }
  void Release(int x, int y) { MoveTo(x, y), Button(MOUSEEVENTF_LEFTUP); }
  void Click(int x, int y) { Press(x, y), Button(MOUSEEVENTF_LEFTUP); }
  // Wine leaves the Shift key out of the mouse messages SendInput makes: the button is held down for
  // real (on the form, outside the view) while the view gets the press and release with MK_SHIFT.
  void ShiftClick(int x, int y) {
    POINT p{-5, -5};
    ClientToScreen(vl.Handle(), &p);
    ScreenToClient(form.Handle(), &p);
    ASSERT_GE(p.x, 0);
    MoveTo(-5, -5);
    Button(MOUSEEVENTF_LEFTDOWN);
    SendMessageW(vl.Handle(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(x, y));
    SendMessageW(vl.Handle(), WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(x, y));
    Button(MOUSEEVENTF_LEFTUP);
  }
  static void Keys(std::initializer_list<std::pair<WORD, bool>> keys) {
    std::vector<INPUT> in;
    for (auto [vk, down] : keys) {
      INPUT k{};
      k.type = INPUT_KEYBOARD;
      k.ki.wVk = vk;
      k.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
      in.push_back(k);
    }
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
    Pump();
  }
  // Pumps messages for a while, for the selection timer.
  static void Hold(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
      Application->ProcessMessages();
      Sleep(5);
    }
  }

  // Client rectangle of a draw line.
  TRect LineRect(int line) {
    const TVLDrawLineInfo& d = vl.Formatter().DrawLines[static_cast<size_t>(line)];
    const int dy = vl.TopPixel();
    return Rect(d.Left - vl.HPos(), d.Top - dy, d.Left + d.Width - vl.HPos(), d.Top + d.Height - dy);
  }
  // Client x of a character boundary in a text draw line, measured in the line's font.
  int CharX(int line, int chars) {
    const TVLDrawLineInfo& d = vl.Formatter().DrawLines[static_cast<size_t>(line)];
    TBitmap b(1, 1);
    TGdiMeasurer m(b.Canvas());
    m.SetFont(style.TextStyles()[vl.Items().GetItemStyle(d.ItemNo)]);
    const std::string_view piece = vl.Items().ItemText(d.ItemNo).substr(static_cast<size_t>(d.Offs - 1), d.Length);
    return d.Left - vl.HPos() + d.SpaceBefore + m.Extent(piece.substr(0, static_cast<size_t>(chars))).cx;
  }
  int FirstLineOf(int item) { return vl.Formatter().FirstDrawLineOf(item); }
  int MidY(int line) {
    TRect r = LineRect(line);
    return (r.Top + r.Bottom) / 2;
  }
};

TEST_F(SelectTest, DragFromOneParagraphIntoTheNextAndShiftClickToShortenIt) {
  vl.AppendParagraph("Первая строка", 0);
  vl.AppendParagraph("Вторая строка здесь", 0);
  vl.LayoutAll();
  int selects = 0;
  vl.OnSelect = [&](TObject*) { ++selects; };

  const int row1 = MidY(0), row2 = MidY(1);
  Press(1, row1);  // left of the text: before its first character
  EXPECT_TRUE(vl.Selecting());
  MoveTo(vl.ClientWidth() - 3, row2);  // right of the second row: after its last character
  Release(vl.ClientWidth() - 3, row2);
  EXPECT_FALSE(vl.Selecting());
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(vl.GetSelectionText(), "Первая строка\r\nВторая строка здесь");

  // Shift+click moves the end, the anchor stays where the drag began.
  ShiftClick(CharX(1, 6), row2);
  EXPECT_EQ(vl.GetSelectionText(), "Первая строка\r\nВторая");

  // A plain click starts afresh: nothing is selected afterwards.
  Click(CharX(0, 3), row1);
  EXPECT_FALSE(vl.HasSelection());
  EXPECT_EQ(vl.GetSelectionText(), "");
}

TEST_F(SelectTest, SelectionAcrossARuleAndAPictureCopiesAsUnicodeAnd1251) {
  vl.AppendParagraph("до", 0);
  vl.AppendRule(1, 0, clNavy);
  vl.AppendImageItem(1, &portraits, true);
  vl.AppendText("после", 0, -1);
  vl.LayoutAll();
  const int last = static_cast<int>(vl.Formatter().DrawLines.size()) - 1;
  Press(1, MidY(0));
  Release(vl.ClientWidth() - 3, MidY(last));
  const std::string expected = "до\r\n\r\nпосле";
  ASSERT_EQ(vl.GetSelectionText(), expected);

  // Ctrl+C in the view copies what is selected (the chat's options ask for text).
  {
    TClipboard cb(form.Handle());
    cb.Clear();
  }
  Keys({{VK_CONTROL, true}, {'C', true}, {'C', false}, {VK_CONTROL, false}});
  ASSERT_TRUE(OpenClipboard(form.Handle()));
  HANDLE wide = GetClipboardData(CF_UNICODETEXT);
  HANDLE narrow = GetClipboardData(CF_TEXT);
  ASSERT_TRUE(wide && narrow);
  const std::wstring w(static_cast<const wchar_t*>(GlobalLock(wide)));
  GlobalUnlock(wide);
  const std::string n(static_cast<const char*>(GlobalLock(narrow)));
  GlobalUnlock(narrow);
  CloseClipboard();
  EXPECT_EQ(w, L"до\r\n\r\nпосле");
  EXPECT_EQ(n, expected);  // the 1251 bytes as they are

  // The selection is drawn over the rule: two extra lines in the selection colour.
  TBitmap shot = Capture(vl);
  const TVLDrawLineInfo& rule = vl.Formatter().DrawLines[1];
  EXPECT_EQ(ColorToRGB(shot.Pixel(rule.Left + 20, rule.Top + 4)), ColorToRGB(style.SelColor()));
}

TEST_F(SelectTest, ClickOnALinkJumpsButADragOverItDoesNot) {
  vl.FirstJumpNo = 100;
  vl.AppendParagraph("смотри ", 0);
  vl.AppendText("http://example.com/", kJumpStyle, -1);
  vl.AppendText(" дальше", 0, -1);
  vl.LayoutAll();
  std::vector<int> jumps;
  vl.OnJump = [&](TObject*, int id) { jumps.push_back(id); };
  const int link = FirstLineOf(1);
  const TRect r = LineRect(link);
  const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;

  Click(x, y);
  EXPECT_EQ(jumps, std::vector<int>{100});

  // Pressed on the link, dragged to select: the release opens nothing.
  jumps.clear();
  Press(x, y);
  MoveTo(r.Right + 30, y);
  MoveTo(r.Right - 2, y);  // back on the link, but a selection exists now
  Release(r.Right - 2, y);
  EXPECT_TRUE(vl.HasSelection());
  EXPECT_TRUE(jumps.empty());

  // Without selections, a press on the link released elsewhere opens nothing either.
  vl.SetOptions(vl.Options() & ~vloAllowSelection);
  Press(x, y);
  Release(r.Right + 30, y);
  EXPECT_TRUE(jumps.empty());
}

TEST_F(SelectTest, HoverRecoloursTheLinkAndReportsEnteringAndLeaving) {
  vl.FirstJumpNo = 7;
  vl.AppendParagraph("ссылка: ", 0);
  vl.AppendText("www.example.com", kJumpStyle, -1);
  vl.LayoutAll();
  std::vector<int> moves;
  vl.OnVLMouseMove = [&](TObject*, int id) { moves.push_back(id); };
  const TRect r = LineRect(FirstLineOf(1));
  MoveTo(2, r.Bottom + 20);
  const TBitmap before = Capture(vl);

  MoveTo((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  MoveTo((r.Left + r.Right) / 2 + 3, (r.Top + r.Bottom) / 2);  // still on it: no second event
  EXPECT_EQ(moves, std::vector<int>{7});
  EXPECT_EQ(vl.HoveredJump(), 0);
  const TBitmap hovered = Capture(vl);
  // Only the link changed colour, within its rectangle and margin.
  int changed = 0, outside = 0;
  for (int y = 0; y < hovered.Height(); ++y)
    for (int x = 0; x < hovered.Width(); ++x)
      if (hovered.Pixel(x, y) != before.Pixel(x, y)) {
        ++changed;
        if (x < r.Left - 5 || x >= r.Right + 5 || y < r.Top - 5 || y >= r.Bottom + 5) ++outside;
      }
  EXPECT_GT(changed, 20);
  EXPECT_EQ(outside, 0);

  MoveTo(2, r.Bottom + 20);
  EXPECT_EQ(moves, (std::vector<int>{7, -1}));
  EXPECT_EQ(Differences(Capture(vl), before), 0);

  // A jump style without any hover colour keeps its colour but still reports the pointer.
  style.SetHoverColor(clNone);
  MoveTo((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  EXPECT_EQ(moves.back(), 7);
  EXPECT_EQ(Differences(Capture(vl), before), 0);
}

TEST_F(SelectTest, DraggingBelowTheWindowScrollsOneStepOrTenPerTick) {
  for (int i = 0; i < 80; ++i) ChatLine(i);
  vl.LayoutAll();
  vl.SetVScrollPos(0);
  Pump();
  int selects = 0;
  vl.OnSelect = [&](TObject*) { ++selects; };
  Press(60, 30);
  MoveTo(60, vl.ClientHeight() + 10);  // just below: one step a tick
  const int start = vl.VPos();
  Hold(450);
  const int slow = vl.VPos() - start;
  EXPECT_GE(slow, 2);
  EXPECT_LE(slow, 6);
  MoveTo(60, vl.ClientHeight() + 40);  // far below: ten steps a tick
  const int mid = vl.VPos();
  Hold(250);
  const int fast = vl.VPos() - mid;
  EXPECT_GE(fast, 10);
  EXPECT_EQ(fast % 10, 0);
  // The selection followed to the bottom of the view.
  const int endLine = vl.SelectionEnd().Line;
  ASSERT_GE(endLine, 0);
  EXPECT_GE(LineRect(endLine).Bottom, vl.ClientHeight() - 60);
  Release(60, vl.ClientHeight() + 40);
  EXPECT_EQ(selects, 1);
  const int after = vl.VPos();
  Hold(250);
  EXPECT_EQ(vl.VPos(), after);  // the timer stopped with the release
  EXPECT_TRUE(vl.HasSelection());
}

TEST_F(SelectTest, WordsUnderThePointerForDoubleAndRightClicks) {
  vl.AppendParagraph("альфа бета,гамма", 0);
  vl.LayoutAll();
  std::vector<std::string> words;
  int lastStyle = -1;
  vl.OnVLDblClick = [&](TObject*, const std::string& w, int s) {
    words.push_back(w);
    lastStyle = s;
  };
  const int y = MidY(0);
  const int inBeta = (CharX(0, 6) + CharX(0, 7)) / 2;
  const int onComma = (CharX(0, 10) + CharX(0, 11)) / 2;
  Click(inBeta, y), Click(inBeta, y);  // a double click
  EXPECT_EQ(words, std::vector<std::string>{"бета"});
  EXPECT_EQ(lastStyle, 0);
  EXPECT_EQ(vl.GetWordAt(onComma, y).Word, "");
  EXPECT_TRUE(vl.GetWordAt(onComma, y).Found);
  EXPECT_EQ(vl.GetWordAt((CharX(0, 13) + CharX(0, 14)) / 2, y).Word, "гамма");
  EXPECT_FALSE(vl.GetWordAt(inBeta, y + 200).Found);

  // With single clicks a press reports the word at once.
  words.clear();
  vl.SetOptions(vl.Options() | vloSingleClick);
  Click((CharX(0, 1) + CharX(0, 2)) / 2, y);
  EXPECT_EQ(words, std::vector<std::string>{"альфа"});

  // A right click reports the word and the point on the screen.
  std::string right;
  int sx = 0, sy = 0;
  vl.OnVLRightClick = [&](TObject*, const std::string& w, int, int x, int yy) { right = w, sx = x, sy = yy; };
  MoveTo(inBeta, y);
  Button(MOUSEEVENTF_RIGHTDOWN);
  Button(MOUSEEVENTF_RIGHTUP);
  POINT p{inBeta, y};
  ClientToScreen(vl.Handle(), &p);
  EXPECT_EQ(right, "бета");
  EXPECT_EQ(sx, p.x);
  EXPECT_EQ(sy, p.y);
}

TEST_F(SelectTest, SearchIgnoresCaseFindsTheNextHitAndWrapsLikeTheChat) {
  vl.AppendParagraph("Кот спит.", 0);
  vl.AppendParagraph("Имя: ", 6);
  vl.AppendText("кот и КОТ", 0, -1);
  vl.AppendRule(1, 0, clNavy);
  vl.AppendParagraph("конец", 0);
  vl.LayoutAll();
  struct THit {
    int Item, Offs;
  };
  auto selected = [&] { return vl.GetSelectionText(); };
  ASSERT_TRUE(vl.FindForward("кОт", false));
  EXPECT_EQ(selected(), "Кот");
  EXPECT_EQ(vl.Formatter().DrawLines[static_cast<size_t>(vl.SelectionAnchor().Line)].ItemNo, 0);
  ASSERT_TRUE(vl.FindForward("кОт", false));
  EXPECT_EQ(selected(), "кот");
  ASSERT_TRUE(vl.FindForward("кОт", false));
  EXPECT_EQ(selected(), "КОТ");
  EXPECT_FALSE(vl.FindForward("кОт", false));
  EXPECT_EQ(selected(), "КОТ");  // nothing changed

  // With case: only the exact one.
  vl.DropSelection();
  ASSERT_TRUE(vl.FindForward("КОТ", true));
  EXPECT_EQ(vl.Formatter().DrawLines[static_cast<size_t>(vl.SelectionAnchor().Line)].ItemNo, 2);
  // A text split over two items is not found.
  EXPECT_FALSE(vl.FindForward(": кот", false));

  // The chat's wrap: drop, go to the top, search once more.
  vl.DropSelection();
  vl.SetVScrollPos(0);
  ASSERT_TRUE(vl.FindForward("кот", false));
  EXPECT_EQ(selected(), "Кот");
}

TEST_F(SelectTest, ExportWritesParagraphsRulesAndReportsFileErrors) {
  vl.AppendParagraph("Привет", 0);
  vl.AppendToParagraph(" всем", 0);
  vl.AppendRule(1, 0, clNavy);
  vl.AppendImageItem(0, &portraits, true);
  vl.AppendText("после", 0, -1);
  vl.LayoutAll();
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::string path = WideToCp1251(dir) + "квилло-экспорт.txt";
  ASSERT_TRUE(vl.ExportText(path, 5));
  std::ifstream in(Cp1251ToWide(path).c_str(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_EQ(bytes, "Привет всем\r\n-----\r\nпосле");
  DeleteFileW(Cp1251ToWide(path).c_str());
  EXPECT_FALSE(vl.ExportText(WideToCp1251(dir) + "нет-такой-папки\\x.txt", 55));
}

TEST_F(SelectTest, SelectionSurvivesALayoutForANewWidth) {
  vl.AppendParagraph("один два три четыре пять шесть семь восемь девять десять", 0);
  vl.AppendParagraph("второй абзац", 0);
  vl.LayoutAll();
  Press(CharX(0, 5), MidY(0));
  Release(vl.ClientWidth() - 3, MidY(static_cast<int>(vl.Formatter().DrawLines.size()) - 1));
  const std::string before = vl.GetSelectionText();
  ASSERT_EQ(before.substr(0, 4), "два ");
  const size_t lines = vl.Formatter().DrawLines.size();
  vl.SetBounds(10, 10, 150, 400);  // the first paragraph now wraps
  ASSERT_GT(vl.Formatter().DrawLines.size(), lines);
  EXPECT_EQ(vl.GetSelectionText(), before);
}

TEST_F(SelectTest, EventsOfPressAndReleaseNameTheItemUnderThePoint) {
  vl.AppendParagraph("текст", 0);
  vl.AppendImageItem(2, &portraits, true);
  vl.LayoutAll();
  std::vector<int> downs, ups;
  vl.OnVLMouseDown = [&](TObject*, TMouseButton, TShiftState, int item, int, int) { downs.push_back(item); };
  vl.OnVLMouseUp = [&](TObject*, TMouseButton, TShiftState, int item, int, int) { ups.push_back(item); };
  Click(CharX(0, 2), MidY(0));
  const TRect pic = LineRect(1);
  Click(pic.Left + 10, pic.Top + 10);
  Click(vl.ClientWidth() - 3, vl.ClientHeight() - 3);
  EXPECT_EQ(downs, (std::vector<int>{0, 1, -1}));
  EXPECT_EQ(ups, (std::vector<int>{0, 1, -1}));
}

}  // namespace

namespace {

int CountColour(const TBitmap& b, TColor c) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (ColorToRGB(b.Pixel(x, y)) == ColorToRGB(c)) ++n;
  return n;
}

TEST_F(SelectTest, PictureOfASelectionAndAHoveredLink) {
  for (int i = 0; i < 12; ++i) ChatLine(i, i % 5 == 4);
  vl.LayoutAll();
  vl.SetVScrollPos(0);
  Pump();
  // From the middle of the second line's text into the fourth line, then onto a link below.
  const auto& lines = vl.Formatter().DrawLines;
  int from = -1, to = -1, link = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int styleNo = vl.Items().GetItemStyle(lines[i].ItemNo);
    if (styleNo == 0 && from < 0 && lines[i].ItemNo > 6) from = static_cast<int>(i);
    if (styleNo == kJumpStyle && lines[i].ItemNo > 20 && link < 0) link = static_cast<int>(i);
  }
  ASSERT_GE(from, 0);
  ASSERT_GE(link, 0);
  to = from + 9;
  Press(CharX(from, 8), MidY(from));
  Release(CharX(to, 4), MidY(to));
  ASSERT_TRUE(vl.HasSelection());
  const TRect r = LineRect(link);
  MoveTo((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  const TBitmap shot = Capture(vl);
  Keep(shot, "logview-selection");
  EXPECT_GT(CountColour(shot, style.SelColor()), 500);
  EXPECT_GT(CountColour(shot, style.EffectiveHoverColor(kJumpStyle)), 20);
}

}  // namespace
