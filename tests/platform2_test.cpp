// Page controls, notebooks, radio groups, list views and menu bars in real windows under Wine. Input comes
// as the messages the system itself sends: mouse and key messages to the controls, notifications to their
// parents, keys through the application's message loop where the loop is what handles them.
#include "platform/ExtCtrls.h"
#include "platform/ListView.h"
#include "platform/Menus.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/StdCtrls.h"
#include "tests/KeyInput.h"
#include "tests/TestApplication.h"

// Rectangles in failure messages; found by argument lookup, so outside the unnamed namespace.
static std::ostream& operator<<(std::ostream& os, const TRect& r) {
  // A sheet at 10,10 sized 300 x 200 prints as (10,10)-(310,210): the second pair is the right and
  // bottom edge, not the width and height.
  return os << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ")";
}

using quillotest::PressKey;
using quillotest::THeldKeys;

namespace {

// A form on screen, away from the middle where Xvfb puts the pointer; borderless unless a test needs a
// frame (Wine without a window manager hides framed windows slowly).
class TTestForm : public TForm {
public:
  // With the default bsNone there is no frame, so the 420 x 320 given here is also the client size
  // while no menu bar is set. With bsSingle the frame comes out of those bounds, so tests that
  // need an exact client size set it themselves.
  explicit TTestForm(TBorderStyle border = TBorderStyle::bsNone) {
    SetBorderStyle(border);
    SetBounds(20, 20, 420, 320);
  }
};

// Draining the queue after Show lets messages posted while the windows were made be handled before
// a test looks at them. Settings a test makes before this call and without asking for a handle
// exercise the path where the control has no window yet.
void ShowAndSettle(TForm& form) {
  form.Show();
  Application->ProcessMessages();
}

// Both messages are sent, not posted, so the control has handled the whole click when this
// returns. The point is in the window's client coordinates and the real pointer does not move. A
// control that waits for the release inside its press handler cannot be clicked this way, see the
// list view test.
void Click(HWND window, POINT at) {
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

// The right and bottom edges of a RECT lie outside it, yet the rounded-down middle of a non-empty
// one is always inside: left 10 and right 31 give 20.
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The result is in the window's own client coordinates, so Left and Top are 0. That makes it
// directly comparable with PlaceOf for a child that should fill its parent.
TRect ClientRectOf(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  return Rect(r.left, r.top, r.right, r.bottom);
}

// Where a child window lies in its parent's client area.
TRect PlaceOf(HWND child) {
  // GetWindowRect answers in screen coordinates. MapWindowPoints takes the RECT as two points,
  // hence the count of 2, and moves both corners into the parent's client area.
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return Rect(r.left, r.top, r.right, r.bottom);
}

// Which of the pages' windows are visible.
template <class TPages>
std::vector<bool> VisiblePages(const TPages& pages, int count) {
  // The first argument is anything that can be called with an index and gives a control.
  // IsWindowVisible also asks for visible ancestors, so before the form is shown every entry would
  // be false.
  std::vector<bool> visible;
  for (int i = 0; i < count; ++i) visible.push_back(IsWindowVisible(pages(i)->Handle()) != FALSE);
  return visible;
}

// True at one position only.
std::vector<bool> OnlyAt(int index, int count) {
  // OnlyAt(1, 3) gives false, true, false. The index must lie in 0..count-1: a -1 would turn into
  // a huge size_t and write outside the vector, so tests that expect no position at all build the
  // vector themselves.
  std::vector<bool> v(static_cast<size_t>(count), false);
  v[static_cast<size_t>(index)] = true;
  return v;
}

// ---------------------------------------------------------------------------------------------------------
// Page control

class PageControlTest : public ::testing::Test {
protected:
  // The three pages are added while the form has no window, so each test starts with the control's
  // own record of its pages and sees it carried over to the tab window later.
  PageControlTest() : pages(&form) {
    pages.SetBounds(10, 10, 300, 200);
    for (const char* caption : {"Чат", "Звуки", "Tray"}) pages.AddPage(caption);
    pages.OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, &pages);
      ++changes;
    };
  }
  // TearDown runs before the fixture's members are destroyed, so messages a test left in the queue
  // still find the form and its controls alive.
  void TearDown() override { Application->ProcessMessages(); }

  HWND Tabs() { return pages.Handle(); }
  std::vector<bool> Visible() {
    return VisiblePages([this](int i) { return pages.Pages(i); }, pages.PageCount());
  }
  // The expected area comes from the native tab control: TCM_ADJUSTRECT with FALSE turns its whole
  // rectangle into the part left for a page. The tests thus compare the sheets with the system's
  // answer and not with a calculation of our own.
  TRect ExpectedDisplayArea() {
    RECT r;
    GetClientRect(Tabs(), &r);
    SendMessageW(Tabs(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return Rect(r.left, r.top, r.right, r.bottom);
  }

  // The form is declared before the control because the control is constructed with its address;
  // in reverse order of destruction the control goes first.
  TTestForm form;
  TPageControl pages;
  int changes = 0;
};

TEST_F(PageControlTest, TheUserPickingATabShowsItsSheetOnlyAndRaisesOnChange) {
  // Pick gets the parent as well as the tabs because a tab control reports a change to its parent.
  // Each case starts on page 0, so Target must be another page or no change would be seen.
  struct TCase {
    const char* Name;
    int Target;
    std::function<void(HWND tabs, HWND parent)> Pick;
  };
  const TCase cases[] = {
      {"mouse on the tab", 2,
       [](HWND tabs, HWND) {
         // A failed ASSERT leaves only this lambda; the checks after Pick still run and fail in
         // their turn.
         RECT r{};
         ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
         Click(tabs, Centre(r));
       }},
      {"selection and notification as the system sends them", 1,
       [](HWND tabs, HWND parent) {
         // TCM_SETCURSEL moves the selection without a TCN_SELCHANGE, so the notification has to
         // be sent to the parent by hand, with the tab window as its source.
         SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
         NMHDR hdr{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), static_cast<UINT>(TCN_SELCHANGE)};
         SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
       }},
      {"arrow key on the focused tabs", 1, [](HWND tabs, HWND) {
         // The key message is sent straight to the tabs, past the application's message loop, so
         // this case covers the control's own arrow key handling.
         SetFocus(tabs);
         SendMessageW(tabs, WM_KEYDOWN, VK_RIGHT, 1);
       }},
  };
  ShowAndSettle(form);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Going back to page 0 from code raises no event, and the counter is cleared afterwards in any
    // case, so the count below belongs to this case's pick alone.
    pages.SetActivePageIndex(0);
    changes = 0;
    c.Pick(Tabs(), form.Handle());
    // Four records of the choice have to agree: the index, the page pointer, the native selection
    // and the windows that are visible. One event means that the handler does not answer its own
    // update with a second one.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pages.ActivePageIndex(), c.Target);
    EXPECT_EQ(pages.ActivePage(), pages.Pages(c.Target));
    EXPECT_EQ(SendMessageW(Tabs(), TCM_GETCURSEL, 0, 0), c.Target);
    EXPECT_EQ(Visible(), OnlyAt(c.Target, 3));
  }
}

TEST_F(PageControlTest, SettingTheActivePageShowsItWithoutOnChange) {
  // The first page added became the active one without being asked for.
  EXPECT_EQ(pages.ActivePageIndex(), 0);
  pages.SetActivePageIndex(2);  // before the window exists: kept for it
  ShowAndSettle(form);
  EXPECT_EQ(SendMessageW(Tabs(), TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Visible(), OnlyAt(2, 3));

  // The same call once the window exists has to move the native selection and swap the visible
  // sheets at once. The zero count of changes below covers this call and the earlier one.
  pages.SetActivePageIndex(1);
  EXPECT_EQ(SendMessageW(Tabs(), TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Visible(), OnlyAt(1, 3));
  EXPECT_EQ(pages.ActivePage()->PageIndex(), 1);
  EXPECT_EQ(changes, 0);

  // With three pages 0..2 are valid, so -1 and 3 are the nearest values outside. The refused calls
  // must leave page 1 active.
  for (int bad : {-1, 3}) EXPECT_THROW(pages.SetActivePageIndex(bad), std::out_of_range) << bad;
  EXPECT_THROW(pages.Pages(3), std::out_of_range);
  EXPECT_EQ(pages.ActivePageIndex(), 1);
}

TEST_F(PageControlTest, WithoutPagesNothingIsActive) {
  // Without pages -1 and a null page stand for "none", and even index 0 is refused, since there is
  // no page it could name.
  TPageControl empty(&form);
  EXPECT_EQ(empty.ActivePageIndex(), -1);
  EXPECT_EQ(empty.ActivePage(), nullptr);
  EXPECT_EQ(empty.PageCount(), 0);
  EXPECT_THROW(empty.SetActivePageIndex(0), std::out_of_range);
}

TEST_F(PageControlTest, TabsShowTheSheetsCaptionsIn1251) {
  ShowAndSettle(form);
  // One caption arrives through a new tab and one through a change to an existing tab, both with
  // the window already there. The texts go in as narrow strings and are read back from the control
  // as UTF-16.
  TTabSheet* added = pages.AddPage("Кнопки");  // after the window exists
  pages.Pages(1)->SetCaption("Звук");
  const wchar_t* expected[] = {L"Чат", L"Звук", L"Tray", L"Кнопки"};
  ASSERT_EQ(SendMessageW(Tabs(), TCM_GETITEMCOUNT, 0, 0), 4);
  for (int i = 0; i < 4; ++i) {
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    // One character less than the zeroed buffer holds, so the text read back is always terminated.
    item.cchTextMax = 63;
    ASSERT_TRUE(SendMessageW(Tabs(), TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(std::wstring(text), expected[i]) << i;
  }
  // The new page goes to the end, at index 3, and belongs to this control. Adding it does not make
  // it active, so its window stays hidden.
  EXPECT_EQ(added->PageIndex(), 3);
  EXPECT_EQ(added->PageControl(), &pages);
  EXPECT_FALSE(IsWindowVisible(added->Handle()));
}

TEST_F(PageControlTest, EverySheetFillsTheDisplayAreaAndFollowsResizes) {
  ShowAndSettle(form);
  pages.AddPage("Late");  // its window is made at once, in place
  // Compares each sheet, hidden ones included, with the native display area. PlaceOf and that area
  // can be compared because a sheet is a child of the tab window, so both are in the tabs' client
  // coordinates. The ASSERTs rule out an empty area, which sheets of no size would match.
  auto expectFilled = [this](const char* when) {
    SCOPED_TRACE(when);
    const TRect area = ExpectedDisplayArea();
    ASSERT_GT(area.Width(), 0);
    ASSERT_GT(area.Height(), 0);
    EXPECT_EQ(pages.DisplayRect(), area);
    for (int i = 0; i < pages.PageCount(); ++i) {
      TTabSheet* sheet = pages.Pages(i);
      EXPECT_EQ(PlaceOf(sheet->Handle()), area) << "sheet " << i;
      EXPECT_EQ(sheet->ClientWidth(), area.Width()) << "sheet " << i;
      EXPECT_EQ(sheet->ClientHeight(), area.Height()) << "sheet " << i;
    }
  };
  expectFilled("shown");
  // The control grows from 300 x 200 to 380 x 260. The frame and the single row of tabs keep their
  // size, so the whole gain of 80 and 60 must reach the display area.
  const TRect before = ExpectedDisplayArea();
  pages.SetBounds(5, 5, 380, 260);
  expectFilled("after SetBounds");
  EXPECT_EQ(ExpectedDisplayArea().Width() - before.Width(), 80);
  EXPECT_EQ(ExpectedDisplayArea().Height() - before.Height(), 60);
  // From here the size comes from the form: shrinking the form must resize the tab window and,
  // through it, every sheet.
  pages.SetAlign(TAlign::alClient);
  expectFilled("aligned to the client area");
  form.SetBounds(20, 20, 360, 250);
  expectFilled("after the form shrank");
  EXPECT_EQ(pages.Width(), form.ClientWidth());
}

TEST_F(PageControlTest, SheetsAreSizedBeforeTheWindowExistsAsTheyWillBeAfter) {
  // A font size other than the default changes the height of the tab row, so the size worked out
  // before the window exists must take the font into account. Both sizes are read before
  // ShowAndSettle to catch that early answer.
  pages.Font().SetSize(14);
  const int width = pages.Pages(1)->ClientWidth(), height = pages.Pages(1)->ClientHeight();
  ShowAndSettle(form);
  // An estimate until the tab control can be asked: the same frame, the tab row within a pixel or two.
  EXPECT_EQ(pages.Pages(1)->ClientWidth(), width);
  EXPECT_NEAR(pages.Pages(1)->ClientHeight(), height, 2);
}

TEST_F(PageControlTest, ControlsOnASheetShowAndHideWithIt) {
  // The button sits on page 1 while page 0 is active, so it is hidden through its parent sheet
  // although nobody hid the button itself.
  TButton button(pages.Pages(1));
  ShowAndSettle(form);
  EXPECT_FALSE(IsWindowVisible(button.Handle()));
  pages.SetActivePageIndex(1);
  EXPECT_TRUE(IsWindowVisible(button.Handle()));
  // The button's notifications reach it through its sheet.
  int clicks = 0;
  // BM_CLICK makes the button notify its parent, here the sheet and not the form. The sheet has to
  // pass the notification back to the button for OnClick to run.
  button.OnClick = [&](TObject*) { ++clicks; };
  SendMessageW(button.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
}

TEST_F(PageControlTest, CtrlTabAnywhereOnThePagesMovesToTheNextPage) {
  TEdit edit(pages.Pages(0));
  ShowAndSettle(form);
  ASSERT_EQ(pages.ActivePageIndex(), 0);

  // The keys are aimed at an edit box on the sheet, not at the tabs, so the page control must
  // catch Ctrl+Tab for controls inside its pages. Unlike SetActivePageIndex this counts as the
  // user's choice and raises OnChange.
  PressKey(edit.Handle(), VK_TAB, {VK_CONTROL});
  EXPECT_EQ(pages.ActivePageIndex(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Visible(), OnlyAt(1, 3));
  EXPECT_EQ(SendMessageW(Tabs(), TCM_GETCURSEL, 0, 0), 1);
  // The edit box is hidden now; the keys go to the tabs instead.
  EXPECT_EQ(GetFocus(), Tabs());

  // From page 1 the three presses go to 2, round to 0, and back to 2 with Shift. With the first
  // press from the edit box that makes the four changes expected below.
  PressKey(Tabs(), VK_TAB, {VK_CONTROL});
  EXPECT_EQ(pages.ActivePageIndex(), 2);
  PressKey(Tabs(), VK_TAB, {VK_CONTROL});
  EXPECT_EQ(pages.ActivePageIndex(), 0) << "past the last page it starts over";
  PressKey(Tabs(), VK_TAB, {VK_CONTROL, VK_SHIFT});
  EXPECT_EQ(pages.ActivePageIndex(), 2) << "Ctrl+Shift+Tab goes back";
  EXPECT_EQ(changes, 4);

  PressKey(Tabs(), VK_TAB);
  EXPECT_EQ(pages.ActivePageIndex(), 2) << "Tab alone is no page key";
  EXPECT_EQ(changes, 4);
}

// ---------------------------------------------------------------------------------------------------------
// Notebook

TEST(NotebookTest, OnlyTheCurrentPageShowsAndEveryPageFillsTheNotebook) {
  TTestForm form;
  TNotebook book(&form);
  book.SetBounds(10, 10, 200, 150);
  // A notebook without pages reports -1 and an empty name; the first page added becomes the
  // current one, as in the page control.
  EXPECT_EQ(book.PageIndex(), -1);
  EXPECT_EQ(book.ActivePage(), "");
  for (const char* name : {"Back", "Normal Text", "Info Message"}) book.AddPage(name);
  EXPECT_EQ(book.PageIndex(), 0);
  EXPECT_EQ(book.ActivePage(), "Back");
  ShowAndSettle(form);
  auto visible = [&] { return VisiblePages([&](int i) { return book.Pages(i); }, book.PageCount()); };
  EXPECT_EQ(visible(), OnlyAt(0, 3));

  book.SetPageIndex(2);
  EXPECT_EQ(book.PageIndex(), 2);
  EXPECT_EQ(book.ActivePage(), "Info Message");
  EXPECT_EQ(book.PageName(1), "Normal Text");
  EXPECT_EQ(visible(), OnlyAt(2, 3));

  // A notebook has no tabs, so each page must cover its whole client area. The loop also checks
  // the two hidden pages, which have to follow the resize without being shown.
  book.SetBounds(10, 10, 260, 170);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PlaceOf(book.Pages(i)->Handle()), ClientRectOf(book.Handle())) << i;

  // All three index functions refuse the same values just outside 0..2, and the refused
  // SetPageIndex must leave page 2 current.
  for (int bad : {-1, 3}) {
    EXPECT_THROW(book.SetPageIndex(bad), std::out_of_range) << bad;
    EXPECT_THROW(book.Pages(bad), std::out_of_range) << bad;
    EXPECT_THROW(book.PageName(bad), std::out_of_range) << bad;
  }
  EXPECT_EQ(book.PageIndex(), 2);
}

TEST(NotebookTest, FocusInAPageThatGoesHiddenLeavesIt) {
  TTestForm form;
  TNotebook book(&form);
  TEdit edit(book.AddPage("one"));
  book.AddPage("two");
  ShowAndSettle(form);
  edit.SetFocus();
  ASSERT_EQ(GetFocus(), edit.Handle());
  // The page that is left holds the focused edit. If a hidden control kept the focus, typed keys
  // would go on reaching it unseen, so the notebook takes the focus itself.
  book.SetPageIndex(1);
  EXPECT_NE(GetFocus(), edit.Handle());
  EXPECT_EQ(GetFocus(), book.Handle());
}

// ---------------------------------------------------------------------------------------------------------
// Radio group

class RadioGroupTest : public ::testing::Test {
protected:
  // No item is checked at first, so ItemIndex starts at -1. The handler stores ItemIndex as it is
  // during the event, which shows that the index is already updated when OnClick runs.
  RadioGroupTest() : group(&form) {
    group.SetBounds(10, 10, 220, 150);
    group.SetCaption("Background picture");
    group.SetItems({"none", "stretched", "tiled", "tiled and scrolled", "по центру"});
    group.OnClick = [this](TObject* sender) {
      EXPECT_EQ(sender, &group);
      clicks.push_back(group.ItemIndex());
    };
  }
  void TearDown() override { Application->ProcessMessages(); }

  // Looks for the native button among the group's direct children by its text, so the tests check
  // what the window shows and not what the group remembers. On a miss it records a failure and
  // still returns null to the caller.
  HWND Button(const wchar_t* text) {
    HWND b = FindWindowExW(group.Handle(), nullptr, L"Button", text);
    EXPECT_NE(b, nullptr) << "no button for that item";
    return b;
  }
  // The texts stand in item order, so a position in the result equals ItemIndex. This and Checks
  // work only while the fixture's five items are in place; the test that replaces them searches
  // for its buttons directly.
  std::vector<HWND> Buttons() {
    std::vector<HWND> result;
    for (const wchar_t* t : {L"none", L"stretched", L"tiled", L"tiled and scrolled", L"по центру"})
      result.push_back(Button(t));
    return result;
  }
  // Which buttons show checked.
  std::vector<bool> Checks() {
    std::vector<bool> result;
    for (HWND b : Buttons()) result.push_back(SendMessageW(b, BM_GETCHECK, 0, 0) == BST_CHECKED);
    return result;
  }

  TTestForm form;
  TRadioGroup group;
  std::vector<int> clicks;  // ItemIndex as each OnClick saw it
};

TEST_F(RadioGroupTest, ClickingAButtonChecksOnlyItAndRaisesOnClick) {
  ShowAndSettle(form);
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(Checks(), std::vector<bool>(5, false));

  SendMessageW(Button(L"по центру"), BM_CLICK, 0, 0);
  EXPECT_EQ(group.ItemIndex(), 4);
  EXPECT_EQ(clicks, std::vector<int>{4});
  EXPECT_EQ(Checks(), OnlyAt(4, 5));

  // Checking another button must also uncheck the old one. The two clicks so far give the events 4
  // and 1.
  SendMessageW(Button(L"stretched"), BM_CLICK, 0, 0);
  EXPECT_EQ(Checks(), OnlyAt(1, 5));
  SendMessageW(Button(L"stretched"), BM_CLICK, 0, 0);  // the checked one again: nothing changes
  EXPECT_EQ(clicks, (std::vector<int>{4, 1}));
}

TEST_F(RadioGroupTest, SettingItemIndexChecksWithoutOnClick) {
  // The index is kept by the group until its buttons exist and has to show up as a native check
  // mark then.
  group.SetItemIndex(2);  // before the window exists
  ShowAndSettle(form);
  EXPECT_EQ(Checks(), OnlyAt(2, 5));
  group.SetItemIndex(0);
  EXPECT_EQ(Checks(), OnlyAt(0, 5));
  // -1 is a valid value that clears the check, so the values refused below start at -2, and at 5
  // on the upper side.
  group.SetItemIndex(-1);
  EXPECT_EQ(Checks(), std::vector<bool>(5, false));
  for (int bad : {-2, 5}) EXPECT_THROW(group.SetItemIndex(bad), std::out_of_range) << bad;
  EXPECT_TRUE(clicks.empty());
}

TEST_F(RadioGroupTest, ArrowKeysMoveTheCheckAndWrapRound) {
  ShowAndSettle(form);
  // Setting the start from code adds nothing to clicks; the list checked at the end holds the five
  // key presses only.
  group.SetItemIndex(3);
  struct TStep {
    WPARAM Key;
    int Expected;
  };
  // Starting at 3, Down goes to 4 and then wraps to 0, Up wraps back to 4, Left goes to 3 and
  // Right to 4. Left and Right act as Up and Down.
  const TStep steps[] = {{VK_DOWN, 4}, {VK_DOWN, 0}, {VK_UP, 4}, {VK_LEFT, 3}, {VK_RIGHT, 4}};
  for (const TStep& s : steps) {
    // Each key goes to the button that is checked at that moment, as it would with the focus
    // there. The index is never -1 here, because the start is 3 and each step checks a button.
    HWND from = Buttons()[static_cast<size_t>(group.ItemIndex())];
    SendMessageW(from, WM_KEYDOWN, s.Key, 1);
    EXPECT_EQ(group.ItemIndex(), s.Expected) << "key " << s.Key;
    EXPECT_EQ(GetFocus(), Buttons()[static_cast<size_t>(s.Expected)]);
    EXPECT_EQ(Checks(), OnlyAt(s.Expected, 5));
  }
  // Moving the check by key counts as the user's action, so there is one event for each step, the
  // wrapping ones included.
  EXPECT_EQ(clicks, (std::vector<int>{4, 0, 4, 3, 4}));
}

TEST_F(RadioGroupTest, ButtonsFillColumnsTopToBottomBelowTheCaption) {
  group.SetColumns(2);
  ShowAndSettle(form);
  const std::vector<HWND> b = Buttons();
  std::vector<TRect> at;
  for (HWND h : b) at.push_back(PlaceOf(h));
  // Five items in two columns: three rows, the first column full.
  EXPECT_EQ(at[0].Left, at[1].Left);
  EXPECT_EQ(at[1].Left, at[2].Left);
  EXPECT_EQ(at[3].Left, at[4].Left);
  // The second column starts no further left than the first one ends, and its rows line up with
  // the first two rows of the first column.
  EXPECT_GE(at[3].Left, at[0].Right);
  EXPECT_EQ(at[3].Top, at[0].Top);
  EXPECT_EQ(at[4].Top, at[1].Top);
  EXPECT_LT(at[0].Bottom, at[1].Bottom);
  EXPECT_LE(at[1].Bottom, at[2].Top);
  const TRect client = ClientRectOf(group.Handle());
  // A fresh device context has the system font, so the buttons' own font is selected before
  // measuring and the old one is put back before the context is released. Half a text height is a
  // loose lower limit for the room the caption needs.
  TEXTMETRICW tm{};
  HDC dc = GetDC(group.Handle());
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(b[0], WM_GETFONT, 0, 0)));
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(group.Handle(), dc);
  EXPECT_GT(at[0].Top, tm.tmHeight / 2) << "the first row starts below the caption";
  // Item 4 is in the right column and item 2 is the lowest of the left one, so these two show
  // whether the grid stays inside the group.
  EXPECT_LE(at[4].Right, client.Right);
  EXPECT_LE(at[2].Bottom, client.Bottom);

  // A column count of 0 is taken as 1. The window handles collected above are used again
  // afterwards, so changing the columns must move the existing buttons and not make new ones.
  group.SetColumns(0);
  EXPECT_EQ(group.Columns(), 1);
  EXPECT_EQ(PlaceOf(b[4]).Left, PlaceOf(b[0]).Left) << "one column again";
  EXPECT_GT(PlaceOf(b[4]).Top, PlaceOf(b[3]).Top);
}

TEST_F(RadioGroupTest, NewItemsReplaceTheButtonsAndKeepAValidCheck) {
  ShowAndSettle(form);
  group.SetItemIndex(1);
  // Index 1 still exists among three items, so the check stays at that position and now belongs to
  // "b". With a single item it no longer exists and the index becomes -1. Neither change raises
  // OnClick.
  group.SetItems({"a", "b", "c"});
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(FindWindowExW(group.Handle(), nullptr, L"Button", L"none"), nullptr);
  HWND b = FindWindowExW(group.Handle(), nullptr, L"Button", L"b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  group.SetItems({"only"});
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_TRUE(clicks.empty());
}

// ---------------------------------------------------------------------------------------------------------
// List view

std::wstring ItemText(HWND view, int index) {
  // The item index travels in wParam and only the column in the structure. The zeroed buffer makes
  // a failed query read as an empty text.
  wchar_t text[128] = {};
  LVITEMW item{};
  item.iSubItem = 0;
  item.pszText = text;
  item.cchTextMax = 127;
  SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return text;
}

int ItemImage(HWND view, int index) {
  // Here the index goes into the structure. Should the message fail, the zeroed structure reads as
  // picture 0, so a check that expects 0 would prove nothing; the tests expect other values.
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = index;
  SendMessageW(view, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

UINT ItemState(HWND view, int index) {
  // The last argument is a mask: only the selected and focused bits come back, so the result can
  // be compared with both of them at once.
  return static_cast<UINT>(
      SendMessageW(view, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED | LVIS_FOCUSED));
}

class ListViewTest : public ::testing::Test {
protected:
  // A report view shows its rows only when it has a column, so one is added here, before the
  // window exists.
  ListViewTest() : view(&form) {
    view.SetBounds(10, 10, 250, 200);
    view.SetViewStyle(TViewStyle::vsReport);
    view.AddColumn("Icon", 200);
    view.OnSelectItem = [this](TObject* sender) {
      EXPECT_EQ(sender, &view);
      selections.push_back(view.ItemIndex());
    };
  }
  void TearDown() override { Application->ProcessMessages(); }
  HWND View() { return view.Handle(); }

  TTestForm form;
  TListView view;
  std::vector<int> selections;  // ItemIndex as each OnSelectItem saw it
};

TEST_F(ListViewTest, ItemsAndTheirPicturesMirrorIntoTheWindow) {
  view.AddItem("Normal", 0);
  view.AddItem("Disabled", 1);  // these two before the window exists
  ShowAndSettle(form);
  // AddItem returns the new item's index, counted on from the two items added before the window
  // was made.
  EXPECT_EQ(view.AddItem("Мигание", 2), 2);
  EXPECT_EQ(view.AddItem("none", -1), 3);
  ASSERT_EQ(SendMessageW(View(), LVM_GETITEMCOUNT, 0, 0), 4);
  EXPECT_EQ(ItemText(View(), 2), L"Мигание");
  EXPECT_EQ(ItemImage(View(), 1), 1);
  // "No picture" is not the value that would make the view ask its parent for one.
  EXPECT_EQ(ItemImage(View(), 3), I_IMAGENONE);
  // For a native list view -1 is I_IMAGECALLBACK, so "no picture" has to be translated to
  // I_IMAGENONE for the window while the control goes on reporting its own -1.
  EXPECT_EQ(view.ItemImageIndex(3), -1);

  view.SetItemImageIndex(0, 5);
  EXPECT_EQ(ItemImage(View(), 0), 5);
  EXPECT_EQ(view.ItemImageIndex(0), 5);

  // Deleting row 1 moves the row with picture 2 from index 2 to 1. Text and picture must move
  // together, both in the control's list and in the window, and 3 becomes the first index past the
  // end.
  view.DeleteItem(1);
  ASSERT_EQ(view.Count(), 3);
  ASSERT_EQ(SendMessageW(View(), LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(ItemText(View(), 1), L"Мигание");
  EXPECT_EQ(view.ItemCaption(1), "Мигание");
  EXPECT_EQ(ItemImage(View(), 1), 2);

  for (int bad : {-1, 3}) {
    EXPECT_THROW(view.DeleteItem(bad), std::out_of_range) << bad;
    EXPECT_THROW(view.ItemCaption(bad), std::out_of_range) << bad;
    EXPECT_THROW(view.SetItemImageIndex(bad, 0), std::out_of_range) << bad;
  }
  view.Clear();
  EXPECT_EQ(view.Count(), 0);
  EXPECT_EQ(SendMessageW(View(), LVM_GETITEMCOUNT, 0, 0), 0);
  // Adding, deleting and clearing from code raise no selection event.
  EXPECT_TRUE(selections.empty());
}

TEST_F(ListViewTest, SetItemIndexSelectsAndFocusesWithoutOnSelectItem) {
  for (const char* c : {"a", "b", "c", "d"}) view.AddItem(c, -1);
  // The index is remembered and applied when the window is made, as both selection and focus; the
  // focused row is where the arrow keys start.
  view.SetItemIndex(2);  // before the window exists
  ShowAndSettle(form);
  EXPECT_EQ(ItemState(View(), 2), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(view.ItemIndex(), 2);

  view.SetItemIndex(1);
  EXPECT_EQ(ItemState(View(), 1), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(ItemState(View(), 2) & LVIS_SELECTED, 0u);
  // "b" was selected at index 1. With "a" gone it is at 0, and the selection must stay with the
  // item and not with the number.
  view.DeleteItem(0);  // the selected item moves up with the rest
  EXPECT_EQ(view.ItemIndex(), 0);
  EXPECT_EQ(view.ItemCaption(view.ItemIndex()), "b");
  // Clearing the selection has to reach the window too, so the native state of each of the three
  // remaining rows is checked. As -1 means "none", the refused values are -2 and 3.
  view.SetItemIndex(-1);
  EXPECT_EQ(view.ItemIndex(), -1);
  for (int i = 0; i < view.Count(); ++i) EXPECT_EQ(ItemState(View(), i) & LVIS_SELECTED, 0u) << i;
  for (int bad : {-2, 3}) EXPECT_THROW(view.SetItemIndex(bad), std::out_of_range) << bad;
  EXPECT_TRUE(selections.empty());
}

TEST_F(ListViewTest, SelectionKeptWithoutAWindowFollowsDeletions) {
  for (const char* c : {"a", "b", "c"}) view.AddItem(c, -1);
  // No window is made in this test, so the control has to adjust the index by itself: 2 becomes 1
  // when an earlier row goes, and deleting the selected row leaves -1.
  view.SetItemIndex(2);
  view.DeleteItem(0);
  EXPECT_EQ(view.ItemIndex(), 1);
  view.DeleteItem(1);
  EXPECT_EQ(view.ItemIndex(), -1);
}

TEST_F(ListViewTest, TheUserChangingTheSelectionRaisesOnSelectItemOncePerAction) {
  // The last two rows share a caption, so only the index tells which of them was picked.
  for (const char* c : {"Normal", "Disabled", "Blink", "Blink"}) view.AddItem(c, -1);
  ShowAndSettle(form);
  // Selecting row 0 from code gives the Down key a known start and adds nothing to selections.
  view.SetItemIndex(0);
  view.SetFocus();

  // The native view reports the old row's loss of the selection and the new row's gain separately;
  // the control must turn them into a single event that already sees index 1.
  SendMessageW(View(), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(view.ItemIndex(), 1);
  EXPECT_EQ(selections, std::vector<int>{1}) << "one event, after the old item was unselected and the new selected";

  RECT r{};
  // The left field carries a request code into LVM_GETITEMRECT, here for the label part, and is
  // overwritten with the rectangle's edge.
  r.left = LVIR_LABEL;
  ASSERT_TRUE(SendMessageW(View(), LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)));
  // The view waits in a drag-detection loop after the press until the button comes up.
  PostMessageW(View(), WM_LBUTTONUP, 0, MAKELPARAM(Centre(r).x, Centre(r).y));
  // The release is already in the queue, so the view's waiting loop finds it and this call
  // returns. Sent after the press, as Click does it, the release would come only once that loop
  // had ended.
  SendMessageW(View(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Centre(r).x, Centre(r).y));
  Application->ProcessMessages();
  EXPECT_EQ(view.ItemIndex(), 3);
  EXPECT_EQ(selections, (std::vector<int>{1, 3}));

  // Keys that move nowhere change nothing.
  SendMessageW(View(), WM_KEYDOWN, VK_END, 1);
  // Row 3 is the last one, so End selects what is selected already and the list of events stays as
  // it was.
  EXPECT_EQ(selections, (std::vector<int>{1, 3}));
}

TEST_F(ListViewTest, StyleSettingsReachTheWindowBeforeAndAfterItExists) {
  struct TCase {
    TViewStyle Style;
    DWORD Bits;
  };
  const TCase cases[] = {{TViewStyle::vsIcon, LVS_ICON},
                         {TViewStyle::vsSmallIcon, LVS_SMALLICON},
                         {TViewStyle::vsList, LVS_LIST},
                         {TViewStyle::vsReport, LVS_REPORT}};
  // Both settings are made before the window exists and checked after it is shown; further down
  // they are reversed on the live window.
  view.SetReadOnly(true);
  view.SetRowSelect(true);
  ShowAndSettle(form);
  auto style = [&] { return static_cast<DWORD>(GetWindowLongPtrW(View(), GWL_STYLE)); };
  // Full row selection is an extended list view style, which the control answers by its own
  // message; it is not part of the window style read above.
  auto extended = [&] { return static_cast<DWORD>(SendMessageW(View(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)); };
  EXPECT_EQ(style() & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
  // The native flag is the opposite of ReadOnly: a read-only view must lack LVS_EDITLABELS.
  EXPECT_EQ(style() & LVS_EDITLABELS, 0u);
  EXPECT_NE(extended() & LVS_EX_FULLROWSELECT, 0u);
  for (const TCase& c : cases) {
    view.SetViewStyle(c.Style);
    // The four view types are values of one field and not separate bits, and LVS_ICON is 0, so the
    // field is masked out and compared as a whole.
    EXPECT_EQ(style() & LVS_TYPEMASK, c.Bits);
    EXPECT_EQ(view.ViewStyle(), c.Style);
  }
  view.SetReadOnly(false);
  EXPECT_NE(style() & LVS_EDITLABELS, 0u);
  view.SetRowSelect(false);
  EXPECT_EQ(extended() & LVS_EX_FULLROWSELECT, 0u);
}

TEST_F(ListViewTest, OnlyAnEditableViewEditsLabelsAndKeepsTheNewText) {
  view.AddItem("Blink", -1);
  view.SetReadOnly(true);
  ShowAndSettle(form);
  // The view needs the focus for label editing, so the refusal below comes from the read-only
  // setting and not from a missing focus.
  view.SetFocus();
  EXPECT_EQ(SendMessageW(View(), LVM_EDITLABELW, 0, 0), 0);

  view.SetReadOnly(false);
  // The message returns the edit box the view opens over the label, or null when it refuses.
  HWND edit = reinterpret_cast<HWND>(SendMessageW(View(), LVM_EDITLABELW, 0, 0));
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit, L"Мигание 2");
  // Messages sent directly skip the translation that turns a key press into a character, so the
  // Return key is given in both forms. Ending the edit must store the text in the control's own
  // item as well as in the window.
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
  SendMessageW(edit, WM_CHAR, L'\r', 1);
  Application->ProcessMessages();
  EXPECT_EQ(view.ItemCaption(0), "Мигание 2");
  EXPECT_EQ(ItemText(View(), 0), L"Мигание 2");
}

// Two 16 x 16 pictures: opaque red, and green at half coverage (premultiplied, as our lists keep them).
void AddTestPictures(TImageList& images) {
  std::vector<uint32_t> red(16 * 16, 0xFFFF0000u);
  // Pixels are written as alpha, red, green, blue. Half coverage is 0x80 = 128, and full green
  // scaled by it is 128 as well. Over white, 255 - 128 = 127 of each channel remains, so red and
  // blue end at 127 and green at 127 + 128 = 255: the 0x7FFF7F the list test expects.
  std::vector<uint32_t> halfGreen(16 * 16, 0x80008000u);
  images.AddPixels(red.data(), 16, 16);
  images.AddPixels(halfGreen.data(), 16, 16);
}

// The colour picture index of the system list draws over white.
TColor DrawnOverWhite(HIMAGELIST list, int index) {
  // The white ground makes transparency measurable: whatever the picture leaves uncovered shows up
  // as white in the result.
  TBitmap canvas(16, 16, TPixelFormat::pf32bit);
  canvas.Canvas().Brush().SetColor(clWhite);
  canvas.Canvas().FillRect(Rect(0, 0, 16, 16));
  EXPECT_TRUE(ImageList_Draw(list, index, canvas.Canvas().Handle(), 0, 0, ILD_NORMAL));
  // GDI may hold drawing calls back in a batch; flushing makes sure the picture has been drawn
  // before the pixel is read from the bitmap.
  GdiFlush();
  return canvas.Pixel(8, 8);
}

void ExpectColourNear(TColor actual, TColor expected) {
  // The channels are compared one by one because blending may round each differently: 0x80FF80
  // against 0x7FFF7F is off by 1 in red and blue and passes, although the whole numbers are far
  // apart.
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_NEAR(a, e, 3) << std::hex << "colour " << actual << " expected " << expected;
  }
}

TEST_F(ListViewTest, TheSystemImageListHoldsThePicturesWithTheirTransparency) {
  TImageList images(16, 16);
  AddTestPictures(images);
  view.SetSmallImages(&images);
  ShowAndSettle(form);
  // The control and the native view must name the same list, since the view draws from the one it
  // was given.
  HIMAGELIST list = view.SmallImagesHandle();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(View(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)), list);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  int w = 0, h = 0;
  ASSERT_TRUE(ImageList_GetIconSize(list, &w, &h));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  ExpectColourNear(DrawnOverWhite(list, 0), 0x0000FF);  // TColor is 0x00BBGGRR
  // Half green over white: the white shows through half, the green adds to it.
  ExpectColourNear(DrawnOverWhite(list, 1), 0x7FFF7F);

  // The pictures change: the view shows the new ones once told.
  images.Delete(0);
  // After the deletion half green is picture 0, and the two blue ones follow as 1 and 2, three in
  // all. Opaque blue is 0xFF0000FF as a pixel but 0xFF0000 as a TColor.
  std::vector<uint32_t> blue(16 * 16, 0xFF0000FFu);
  images.AddPixels(blue.data(), 16, 16);
  images.AddPixels(blue.data(), 16, 16);
  view.ImagesChanged();
  // The handle is fetched again because the update may have replaced the system list; the earlier
  // value must not be used any more.
  list = view.SmallImagesHandle();
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(View(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)), list);
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  ExpectColourNear(DrawnOverWhite(list, 0), 0x7FFF7F);
  ExpectColourNear(DrawnOverWhite(list, 2), 0xFF0000);

  // The pictures are local to this test and go before the fixture's view does, so the view is
  // detached from them here. Both the control and the window must then report no list.
  view.SetSmallImages(nullptr);
  EXPECT_EQ(view.SmallImagesHandle(), nullptr);
  EXPECT_EQ(SendMessageW(View(), LVM_GETIMAGELIST, LVSIL_SMALL, 0), 0);
}

TEST(SystemImageListTest, AnEmptyListGivesAnEmptySystemList) {
  TImageList images(32, 32);
  // Without pictures there is nothing to take the size from but the list itself, so 32 x 32 must
  // be carried over even when the count is 0.
  TImageListHandle list = CreateSystemImageList(images);
  ASSERT_TRUE(list);
  EXPECT_EQ(ImageList_GetImageCount(list.Get()), 0);
  int w = 0, h = 0;
  ImageList_GetIconSize(list.Get(), &w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
}

// ---------------------------------------------------------------------------------------------------------
// Main menu

std::wstring MenuText(HMENU menu, int position) {
  // The item is addressed by its position, separators included. An item without text leaves the
  // zeroed buffer empty, which is how a separator reads here.
  wchar_t text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 127, MF_BYPOSITION);
  return text;
}

UINT MenuState(HMENU menu, int position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE;
  GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
  return info.fState;
}

class MainMenuTest : public ::testing::Test {
protected:
  // The handler keeps the caption's pointer, which is good for the whole run because every caption
  // here is a string literal. It records the caption the item was made with, so a later SetCaption
  // does not change what a pick adds to the list.
  MainMenuTest() {
    TMenuItem* file = menu.Items().Add(std::make_unique<TMenuItem>("&File"));
    auto add = [&](const char* caption, TShortCut keys = scNone) {
      return file->Add(std::make_unique<TMenuItem>(caption, [this, caption](TObject*) { picked.push_back(caption); },
                                                   keys));
    };
    open = add("Open...");
    save = add("Save", ShortCut('S', ssCtrl));
    assign = add("Assign to channel...");
    // The separator takes position 3 and Exit position 4; hiding an item before it moves both up.
    add("-");
    exit = add("Exit");
  }
  void TearDown() override { Application->ProcessMessages(); }

  // Asked from the window each time, because a Rebuild replaces the native menus and a stored
  // handle would be stale. The form must already have its menu set.
  HMENU FileMenu() { return GetSubMenu(GetMenu(form.Handle()), 0); }
  // Picks the item at a position of the File menu as the system tells a pick.
  void Pick(int position) {
    // The high word and lParam are 0, which marks a menu pick. The message goes out whether the
    // item is enabled or not, so the tests can check that the program refuses a disabled item
    // itself.
    SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(FileMenu(), position), 0), 0);
  }

  TTestForm form{TBorderStyle::bsSingle};
  TMainMenu menu;
  // Plain pointers to items the menu owns; they are valid as long as the menu keeps those items.
  TMenuItem *open, *save, *assign, *exit;
  std::vector<std::string> picked;
};

TEST_F(MainMenuTest, TheClientAreaBelowTheBarHasTheHeightItWasGiven) {
  struct TCase {
    const char* Name;
    // Setup receives a form and a menu not yet joined and makes the same settings in a different
    // order; the outcome must not depend on that order.
    std::function<void(TForm&, TMainMenu&)> Setup;
  };
  const TCase cases[] = {
      {"menu, then size, then window",
       [](TForm& f, TMainMenu& m) {
         f.SetMenu(&m);
         // Both sizes differ from the test form's starting 420 x 320, so leftovers of the default
         // cannot pass. The outer height has to include the bar, or the bar would eat into the
         // 372.
         f.SetClientWidth(421);
         f.SetClientHeight(372);
       }},
      {"size, then menu, then window",
       [](TForm& f, TMainMenu& m) {
         f.SetClientWidth(421);
         f.SetClientHeight(372);
         f.SetMenu(&m);
       }},
      {"window, then size, then menu",
       [](TForm& f, TMainMenu& m) {
         // Makes the window first, so the sizes and the menu are applied to a live window and not
         // stored for later.
         f.HandleNeeded();
         f.SetClientWidth(421);
         f.SetClientHeight(372);
         f.SetMenu(&m);
       }},
      {"window and menu, then size",
       [](TForm& f, TMainMenu& m) {
         f.HandleNeeded();
         f.SetMenu(&m);
         f.SetClientWidth(421);
         f.SetClientHeight(372);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestForm f(TBorderStyle::bsSingle);
    TMainMenu m;
    m.Items().Add(std::make_unique<TMenuItem>("&File"))->Add(std::make_unique<TMenuItem>("Exit"));
    c.Setup(f, m);
    // The height must be right before the form is shown, and again afterwards when the real window
    // is measured.
    EXPECT_EQ(f.ClientHeight(), 372);
    ShowAndSettle(f);
    ASSERT_EQ(GetMenu(f.Handle()), m.Handle());
    const TRect client = ClientRectOf(f.Handle());
    EXPECT_EQ(client.Height(), 372);
    EXPECT_EQ(client.Width(), 421);
    EXPECT_EQ(f.ClientHeight(), 372);
    // The bar takes its own room above the client area.
    MENUBARINFO bar{};
    // The call fails unless the structure carries its size. Item 0 of OBJID_MENU is the whole bar,
    // given in screen coordinates, so the top of the client area is converted to the screen as
    // well.
    bar.cbSize = sizeof(bar);
    ASSERT_TRUE(GetMenuBarInfo(f.Handle(), OBJID_MENU, 0, &bar));
    POINT clientTop{0, 0};
    ClientToScreen(f.Handle(), &clientTop);
    EXPECT_GT(bar.rcBar.bottom, bar.rcBar.top);
    EXPECT_LT(bar.rcBar.top, clientTop.y);
    EXPECT_LE(bar.rcBar.bottom - 1, clientTop.y) << "at most the line under the bar is shared";
    f.Hide();
  }
}

TEST_F(MainMenuTest, TakingTheMenuAwayKeepsTheClientHeight) {
  form.SetMenu(&menu);
  form.SetClientHeight(300);
  ShowAndSettle(form);
  // This outer height includes the bar. Without the bar the window itself must become lower, while
  // the client area stays at 300 and does not grow into the freed room.
  const int outer = form.Height();
  form.SetMenu(nullptr);
  EXPECT_EQ(GetMenu(form.Handle()), nullptr);
  EXPECT_EQ(ClientRectOf(form.Handle()).Height(), 300);
  EXPECT_LT(form.Height(), outer);
  form.Hide();
}

TEST_F(MainMenuTest, TheBarShowsTheItemsAndAPickRunsTheItem) {
  form.SetMenu(&menu);
  ShowAndSettle(form);
  HMENU bar = GetMenu(form.Handle());
  ASSERT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(MenuText(bar, 0), L"&File");
  ASSERT_EQ(GetMenuItemCount(FileMenu()), 5);
  // The key's name is added behind a tab character, which Windows uses to set it apart at the
  // right of the menu.
  EXPECT_EQ(MenuText(FileMenu(), 1), L"Save\tCtrl+S");
  EXPECT_EQ(GetMenuState(FileMenu(), 3, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));

  // Picked out of order, so the list shows that each command reaches its own item.
  Pick(2);
  Pick(0);
  EXPECT_EQ(picked, (std::vector<std::string>{"Assign to channel...", "Open..."}));
  EXPECT_EQ(menu.FindCommand(GetMenuItemID(FileMenu(), 4)), exit);
  form.Hide();
}

TEST_F(MainMenuTest, DisabledAndHiddenItemsCannotBePicked) {
  // Both changes come before the bar is built. Leaving out the hidden item at position 2 moves the
  // separator there and makes the count 4.
  save->SetEnabled(false);
  assign->SetVisible(false);
  form.SetMenu(&menu);
  ShowAndSettle(form);
  ASSERT_EQ(GetMenuItemCount(FileMenu()), 4) << "the hidden item is left out";
  EXPECT_EQ(MenuText(FileMenu(), 2), L"");  // the separator
  EXPECT_NE(MenuState(FileMenu(), 1) & MFS_DISABLED, 0u);
  Pick(1);
  EXPECT_TRUE(picked.empty()) << "a disabled item does not run";

  // Disabled after the bar was built, before a Rebuild: a pick still in the queue does not run it.
  const UINT openId = GetMenuItemID(FileMenu(), 0);
  // The id was read while the item was enabled, and the native menu is not rebuilt, so the refusal
  // has to come from the item's state at the moment the command arrives.
  open->SetEnabled(false);
  SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(openId, 0), 0);
  EXPECT_TRUE(picked.empty());

  open->SetEnabled(true);
  save->SetEnabled(true);
  assign->SetVisible(true);
  // The hidden item returns only with a rebuilt menu, and with it the old positions: 1 is Save
  // again and 2 is Assign.
  menu.Rebuild();
  ASSERT_EQ(GetMenuItemCount(FileMenu()), 5);
  EXPECT_EQ(MenuState(FileMenu(), 1) & MFS_DISABLED, 0u);
  Pick(1);
  Pick(2);
  EXPECT_EQ(picked, (std::vector<std::string>{"Save", "Assign to channel..."}));
  form.Hide();
}

TEST_F(MainMenuTest, RebuildShowsChangedCaptionsAndFreesTheOldBar) {
  form.SetMenu(&menu);
  ShowAndSettle(form);
  // Kept to prove two things after the rebuild: the menu has a different handle, and the old one
  // was destroyed and not left behind. The form must have been given the new one.
  HMENU old = menu.Handle();
  menu.Items().Items(0)->SetCaption("&Файл");
  exit->SetCaption("Выход");
  menu.Rebuild();
  EXPECT_NE(menu.Handle(), old);
  EXPECT_FALSE(IsMenu(old));
  ASSERT_EQ(GetMenu(form.Handle()), menu.Handle());
  EXPECT_EQ(MenuText(GetMenu(form.Handle()), 0), L"&Файл");
  EXPECT_EQ(MenuText(FileMenu(), 4), L"Выход");
  Pick(4);
  // The item now shows the new caption, but its handler still records the one captured in the
  // fixture.
  EXPECT_EQ(picked, std::vector<std::string>{"Exit"});
  form.Hide();
}

TEST_F(MainMenuTest, AShortcutKeyRunsItsItemFromAnyControlOfTheForm) {
  TEdit edit(&form);
  form.SetMenu(&menu);
  ShowAndSettle(form);
  // The edit box is the target of the keys, yet the form's menu must run the shortcut. Without
  // Ctrl the same key must be left to the edit box.
  PressKey(edit.Handle(), 'S', {VK_CONTROL});
  EXPECT_EQ(picked, std::vector<std::string>{"Save"});
  PressKey(edit.Handle(), 'S');
  EXPECT_EQ(picked, std::vector<std::string>{"Save"}) << "S alone is typing, no shortcut";
  // There is no Rebuild here, so the shortcut must look at the item's current state and not at the
  // built menu.
  save->SetEnabled(false);
  PressKey(edit.Handle(), 'S', {VK_CONTROL});
  EXPECT_EQ(picked, std::vector<std::string>{"Save"});
  form.Hide();
}

TEST_F(MainMenuTest, EitherTheMenuOrTheFormMayGoFirst) {
  {
    TTestForm f;
    // Held by a pointer so that it can be destroyed while its form is still shown. The dying menu
    // has to take itself off the form and its window, or both would point to something gone.
    auto m = std::make_unique<TMainMenu>();
    m->Items().Add(std::make_unique<TMenuItem>("&File"));
    f.SetMenu(m.get());
    ShowAndSettle(f);
    m.reset();
    EXPECT_EQ(f.Menu(), nullptr);
    EXPECT_EQ(GetMenu(f.Handle()), nullptr);
    f.Hide();
  }
  {
    TMainMenu m;
    m.Items().Add(std::make_unique<TMenuItem>("&File"));
    // Declared outside the inner block so that it can be checked after the form has gone. Windows
    // destroys a menu together with the window it is attached to, so the form has to detach it
    // first.
    HMENU bar;
    {
      TTestForm f;
      f.SetMenu(&m);
      ShowAndSettle(f);
      bar = GetMenu(f.Handle());
      ASSERT_EQ(bar, m.Handle());
    }
    // The window went without taking the menu's handle with it.
    EXPECT_EQ(m.Form(), nullptr);
    EXPECT_TRUE(IsMenu(bar));
  }
  {
    // The system destroys the window (as it does when the window's owner goes): the bar survives it,
    // and the form's next window shows it again.
    TTestForm f;
    TMainMenu m;
    m.Items().Add(std::make_unique<TMenuItem>("&File"));
    f.SetMenu(&m);
    ShowAndSettle(f);
    HMENU bar = m.Handle();
    // Called past the form, so the form can learn of it only from the messages its window gets; it
    // must then forget the handle.
    DestroyWindow(f.Handle());
    EXPECT_FALSE(f.HandleAllocated());
    EXPECT_TRUE(IsMenu(bar));
    // Resets the form's own visible state, which no Hide has changed, before it is shown again and
    // makes a new window.
    f.SetVisible(false);
    ShowAndSettle(f);
    EXPECT_EQ(GetMenu(f.Handle()), m.Handle());
    f.Hide();
  }
  {
    // A menu moves to the form it is given to last.
    TTestForm a, b;
    // No window is made here: the link between form and menu must be right by itself. Giving the
    // menu to b has to clear a's side too, so that a never refers to a menu it no longer holds.
    TMainMenu m;
    a.SetMenu(&m);
    b.SetMenu(&m);
    EXPECT_EQ(a.Menu(), nullptr);
    EXPECT_EQ(b.Menu(), &m);
    EXPECT_EQ(m.Form(), &b);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Resources

// Makes one of every control of this file with its windows, shows it and frees it again.
void MakeAndFreeEveryControl() {
  // The order of declaration matters because destruction runs backwards: each control goes before
  // its parent, the form before the menu it shows, and the list view before the pictures it uses.
  TImageList images(16, 16);
  AddTestPictures(images);
  TMainMenu menu;
  menu.Items().Add(std::make_unique<TMenuItem>("&File"))->Add(std::make_unique<TMenuItem>("Exit"));
  TTestForm form;
  form.SetMenu(&menu);
  TPageControl pages(&form);
  pages.SetAlign(TAlign::alClient);
  TNotebook book(pages.AddPage("Chat"));
  book.AddPage("Back");
  book.AddPage("Name");
  TRadioGroup group(book.Pages(0));
  group.SetCaption("Background picture");
  group.SetItems({"none", "stretched"});
  group.SetItemIndex(1);
  TListView view(pages.AddPage("Tray"));
  view.SetViewStyle(TViewStyle::vsReport);
  view.AddColumn("Icon", 100);
  view.SetSmallImages(&images);
  view.AddItem("Normal", 0);
  view.AddItem("Disabled", 1);
  ShowAndSettle(form);
  // The list view sits on the second page, so it must be switched to for the redraw below to paint
  // it.
  pages.SetActivePageIndex(1);
  view.ImagesChanged();
  // Paints everything at once, children included, so the objects used for drawing are made and
  // released within the round that is being counted.
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  form.Hide();
}

TEST(ExtControlsResourcesTest, MakingAndFreeingTheControlsManyTimesLeavesNoGdiObjects) {
  MakeAndFreeEveryControl();  // the system's own first-use objects (theme data, fonts) come here
  Application->ProcessMessages();
  // The baseline is taken after one full round and an emptied queue, so what is created once and
  // kept is already included.
  const unsigned before = GdiObjectCount();
  // A single object lost per round would add 30 to the count, and the comparison is exact, so even
  // one object left over in all the rounds fails the test.
  for (int i = 0; i < 30; ++i) MakeAndFreeEveryControl();
  Application->ProcessMessages();
  EXPECT_EQ(GdiObjectCount(), before);
}

}  // namespace
