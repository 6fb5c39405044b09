// Pop-up menus: the native menu built from the items, and real openings of it driven by keys posted to
// the open menu's window, so the system's own menu loop chooses the item.
#include "platform/Menus.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "tests/TestApplication.h"

namespace {

// A copy of what Windows holds for one item. Text stays good after the menu is gone, but Sub is a
// borrowed handle that lives only as long as the menu it was read from.
struct TNativeItem {
  std::wstring Text;
  UINT Type = 0;
  UINT State = 0;
  UINT Id = 0;
  HMENU Sub = nullptr;
  ULONG_PTR Data = 0;
};

// Reads one level; for a submenu call it again with Sub. Failures are reported with the item's
// index, and the loop goes on.
std::vector<TNativeItem> ReadMenu(HMENU menu) {
  std::vector<TNativeItem> result;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    // Made anew for each item, because GetMenuItemInfoW overwrites cch with the length of the text
    // it found.
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_DATA;
    info.dwTypeData = text;
    // One less than the buffer, which is zeroed, so the text is always terminated.
    info.cch = 255;
    // TRUE makes i a position and not a command id.
    EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) << "item " << i;
    result.push_back({text, info.fType, info.fState, info.wID, info.hSubMenu, info.dwItemData});
  }
  return result;
}

// Without a counter the item has no click handler at all. A counter is held by pointer and must
// outlive the item.
std::unique_ptr<TMenuItem> Item(const std::string& caption, int* clicks = nullptr, TShortCut keys = scNone) {
  TNotifyEvent onClick;
  if (clicks) onClick = [clicks](TObject*) { ++*clicks; };
  return std::make_unique<TMenuItem>(caption, onClick, keys);
}

// The open pop-up menu of this thread, if any.
HWND OpenMenuWindow() {
  // "#32768" is the system's window class for menus. Windows of other threads are passed over, so
  // a menu open in another program is not mistaken for ours.
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
       w = FindWindowExW(nullptr, w, L"#32768", nullptr)) {
    if (IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) return w;
  }
  return nullptr;
}

// Plays keys into the next menu that opens, one per timer tick, as a user at the keyboard would. The
// timer runs inside the system's menu loop. A menu still open long after its keys is closed, so a
// broken test fails instead of hanging the run.
class TMenuDriver {
public:
  // Build the driver before calling Popup, which does not return until the menu has closed. If
  // ready is given, the keys are held back until it returns true.
  explicit TMenuDriver(std::vector<WPARAM> keys, std::function<bool()> ready = {})
      : FKeys(std::move(keys)), FReady(std::move(ready)) {
    FTimer.SetInterval(20);
    FTimer.OnTimer = [this](TObject*) { Tick(); };
  }
  bool Opened = false;
  bool GaveUp = false;
  std::vector<TNativeItem> Shown;  // the native menu as it was on the screen
  // Called once, when the menu is first seen and before any key is played.
  std::function<void(HWND menuWindow)> OnOpen;

private:
  // The first tick that finds a menu just records it; the keys begin with the next one, so Shown
  // and OnOpen get the menu untouched. Ticks with no menu open do not count.
  void Tick() {
    HWND menu = OpenMenuWindow();
    if (!menu) return;
    // 500 ticks of 20 ms, about ten seconds with a menu open. Time spent waiting for FReady counts
    // too, so a condition that is never met ends here as well.
    if (++FTicks > 500) {
      GaveUp = true;
      EndMenu();
      return;
    }
    if (!Opened) {
      Opened = true;
      // The menu window hands out its HMENU on MN_GETHMENU, so this reads what is really on the
      // screen and not a second build.
      Shown = ReadMenu(reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0)));
      if (OnOpen) OnOpen(menu);
      return;
    }
    if (FReady && !FReady()) return;
    // Posted, so that the system's own loop fetches the key and moves the selection. One key per
    // tick lets each take effect before the next.
    if (FNext < FKeys.size()) PostMessageW(menu, WM_KEYDOWN, FKeys[FNext++], 0);
  }

  std::vector<WPARAM> FKeys;
  std::function<bool()> FReady;
  size_t FNext = 0;
  int FTicks = 0;
  // Declared last and so destroyed first, before the members its handler uses.
  TTimer FTimer;
};

// ---------------------------------------------------------------------------------------------------------
// Shortcuts and the item tree

struct TShortCutText {
  uint16_t Key;
  TShiftState Shift;
  const char* Text;
};

class ShortCutTextTest : public ::testing::TestWithParam<TShortCutText> {};

TEST_P(ShortCutTextTest, ShowsModifiersThenKey) {
  const TShortCutText& c = GetParam();
  EXPECT_EQ(ShortCutToText(ShortCut(c.Key, c.Shift)), c.Text);
}

// Shift is written before Ctrl whatever the order of the flags, and mouse buttons in the state are
// left out. A key of 0 or one above a byte, such as 0x1FF, gives empty text even though Ctrl is
// held.
INSTANTIATE_TEST_SUITE_P(Keys, ShortCutTextTest,
                         ::testing::Values(TShortCutText{'S', ssCtrl, "Ctrl+S"}, TShortCutText{'F', ssCtrl, "Ctrl+F"},
                                           TShortCutText{'P', ssCtrl | ssLeft | ssRight, "Ctrl+P"},
                                           TShortCutText{VK_F5, ssShift | ssCtrl, "Shift+Ctrl+F5"},
                                           TShortCutText{'7', ssAlt, "Alt+7"}, TShortCutText{VK_DELETE, 0, "Del"},
                                           TShortCutText{VK_RETURN, ssShift, "Shift+Enter"},
                                           TShortCutText{0, ssCtrl, ""}, TShortCutText{0x1FF, ssCtrl, ""}));

TEST(MenuItemTest, ChildrenKeepOrderAndKnowTheirMenu) {
  TPopupMenu menu;
  TMenuItem& root = menu.Items();
  TMenuItem* b = root.Add(Item("b"));
  // Inserting at 0 pushes "b" to index 1, so the indexes follow the order in the menu and not the
  // order of creation.
  TMenuItem* a = root.Insert(0, Item("a"));
  TMenuItem* sub = root.Add(Item("sub"));
  TMenuItem* deep = sub->Add(Item("deep"));
  ASSERT_EQ(root.Count(), 3);
  EXPECT_EQ(root.Items(0), a);
  EXPECT_EQ(root.Items(1), b);
  EXPECT_EQ(b->MenuIndex(), 1);
  EXPECT_EQ(deep->Parent(), sub);
  EXPECT_EQ(deep->GetParentMenu(), &menu);

  // Remove hands the ownership back with the children still attached, but the whole branch no
  // longer has a menu. Removing an item that is not a child gives null and changes nothing.
  std::unique_ptr<TMenuItem> taken = root.Remove(sub);
  ASSERT_EQ(taken.get(), sub);
  EXPECT_EQ(deep->GetParentMenu(), nullptr);
  EXPECT_EQ(root.Remove(sub), nullptr);
  // Unlike Remove, Delete destroys the item, so a must not be used after this.
  root.Delete(0);
  ASSERT_EQ(root.Count(), 1);
  EXPECT_EQ(root.Items(0), b);

  EXPECT_THROW(root.Items(1), std::out_of_range);
  EXPECT_THROW(root.Insert(3, Item("x")), std::out_of_range);
  EXPECT_THROW(root.Delete(-1), std::out_of_range);
  // An item cannot end up inside itself.
  TMenuItem* inner = taken->Items(0);
  std::unique_ptr<TMenuItem> holder = std::move(taken);
  EXPECT_THROW(inner->Add(std::move(holder)), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------------------
// The native menu

TEST(PopupMenuBuildTest, NativeMenuFollowsTheItems) {
  TPopupMenu menu;
  TMenuItem& root = menu.Items();
  TMenuItem* copy = root.Add(Item("Копировать"));
  copy->SetEnabled(false);
  TMenuItem* save = root.Add(Item("Сохранить весь разговор...", nullptr, ShortCut('S', ssCtrl)));
  // Hidden items get no native counterpart: the seven items of the root become six, and from here
  // on the native index is one lower than the item's own.
  root.Add(Item("hidden"))->SetVisible(false);
  root.Add(Item("-"));
  TMenuItem* ticked = root.Add(Item("Прокручивать в  конец"));
  ticked->SetChecked(true);
  TMenuItem* sub = root.Add(Item("More"));
  sub->Add(Item("gone"))->SetVisible(false);
  TMenuItem* inner = sub->Add(Item("Печать...", nullptr, ShortCut('P', ssCtrl)));
  TMenuItem* open = root.Add(Item("Показаться"));
  open->SetDefault(true);

  // The handle owns the native menu, submenus included, so it must live as long as the items read
  // from it are looked at.
  TMenuHandle handle = menu.BuildHandle();
  std::vector<TNativeItem> items = ReadMenu(handle.Get());
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].Text, L"Копировать");
  EXPECT_TRUE(items[0].State & MFS_DISABLED);
  EXPECT_FALSE(items[0].State & MFS_CHECKED);
  // In a native menu the tab separates the caption from the shortcut, which Windows sets in a
  // column of its own.
  EXPECT_EQ(items[1].Text, L"Сохранить весь разговор...\tCtrl+S");
  EXPECT_FALSE(items[1].State & (MFS_DISABLED | MFS_CHECKED));
  EXPECT_TRUE(items[2].Type & MFT_SEPARATOR);
  EXPECT_EQ(items[3].Text, L"Прокручивать в  конец");
  EXPECT_TRUE(items[3].State & MFS_CHECKED);
  EXPECT_TRUE(items[5].State & MFS_DEFAULT);
  EXPECT_FALSE(items[4].State & MFS_DEFAULT);

  ASSERT_NE(items[4].Sub, nullptr);
  std::vector<TNativeItem> subItems = ReadMenu(items[4].Sub);
  ASSERT_EQ(subItems.size(), 1u);
  EXPECT_EQ(subItems[0].Text, L"Печать...\tCtrl+P");

  // Every id leads back to its own item.
  EXPECT_EQ(menu.FindCommand(items[0].Id), copy);
  EXPECT_EQ(menu.FindCommand(items[1].Id), save);
  EXPECT_EQ(menu.FindCommand(items[3].Id), ticked);
  EXPECT_EQ(menu.FindCommand(subItems[0].Id), inner);
  EXPECT_EQ(menu.FindCommand(items[5].Id), open);
  // TrackPopupMenu reports 0 when nothing was chosen, so 0 must not lead to an item.
  EXPECT_EQ(menu.FindCommand(0), nullptr);

  // A later build knows nothing of the ids of an item that is hidden now, nor of a deleted one.
  UINT saveId = items[1].Id, openId = items[5].Id;
  save->SetVisible(false);
  root.Delete(root.IndexOf(open));
  TMenuHandle again = menu.BuildHandle();
  // Six items less the hidden and the deleted one.
  EXPECT_EQ(ReadMenu(again.Get()).size(), 4u);
  // The new build may have given this number to another item, so the check asks only that it no
  // longer leads to save.
  EXPECT_NE(menu.FindCommand(saveId), save);
  EXPECT_EQ(menu.FindCommand(openId), nullptr);
}

// The painter draws the caption, so the native item carries the command id in its data instead:
// FindCommand leads from there back to the item to draw. A separator keeps its own type beside the
// owner-draw one, or the keyboard would stop on it.
TEST(PopupMenuBuildTest, OwnerDrawItemsCarryNoTextButStates) {
  TPopupMenu menu;
  menu.SetOwnerDraw(true);
  menu.Items().Add(Item("Очистить"))->SetChecked(true);
  menu.Items().Add(Item("-"));
  TMenuHandle handle = menu.BuildHandle();
  std::vector<TNativeItem> items = ReadMenu(handle.Get());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].Type & MFT_OWNERDRAW);
  EXPECT_TRUE(items[0].State & MFS_CHECKED);
  EXPECT_EQ(menu.FindCommand(static_cast<UINT>(items[0].Data)), menu.Items().Items(0));
  EXPECT_TRUE(items[1].Type & MFT_OWNERDRAW);
  EXPECT_TRUE(items[1].Type & MFT_SEPARATOR);
}

// ---------------------------------------------------------------------------------------------------------
// Shortcuts from the keyboard

struct TShortCutCase {
  // Becomes the end of the test's name, for which gtest accepts only letters, digits and
  // underscores.
  const char* Name;
  // Gets the item with the shortcut and the submenu around it, so a case can make either of them
  // unreachable.
  std::function<void(TMenuItem& target, TMenuItem& sub)> Setup;
  uint16_t Key;
  TShiftState Shift;
  bool Runs;
};

class IsShortCutTest : public ::testing::TestWithParam<TShortCutCase> {};

// The target lies in a submenu, so the search has to go below the top level. IsShortCut runs the
// command itself: the result and the click must agree, and the neighbour with Ctrl+F must stay
// quiet.
TEST_P(IsShortCutTest, RunsOnlyAReachableCommand) {
  const TShortCutCase& c = GetParam();
  TPopupMenu menu;
  int targetClicks = 0, otherClicks = 0;
  menu.Items().Add(Item("Find", &otherClicks, ShortCut('F', ssCtrl)));
  TMenuItem* sub = menu.Items().Add(Item("sub"));
  TMenuItem* target = sub->Add(Item("Save", &targetClicks, ShortCut('S', ssCtrl)));
  c.Setup(*target, *sub);
  EXPECT_EQ(menu.IsShortCut(c.Key, c.Shift), c.Runs);
  EXPECT_EQ(targetClicks, c.Runs ? 1 : 0);
  EXPECT_EQ(otherClicks, 0);
}

// The modifiers must match exactly, though mouse buttons held at the time are ignored. An item
// counts as reachable only if it and the submenu around it are both visible and enabled.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsShortCutTest,
    ::testing::Values(
        TShortCutCase{"Reachable", [](TMenuItem&, TMenuItem&) {}, 'S', ssCtrl, true},
        TShortCutCase{"MouseButtonsDoNotMatter", [](TMenuItem&, TMenuItem&) {}, 'S', ssCtrl | ssLeft, true},
        TShortCutCase{"OtherShift", [](TMenuItem&, TMenuItem&) {}, 'S', ssCtrl | ssShift, false},
        TShortCutCase{"NoShift", [](TMenuItem&, TMenuItem&) {}, 'S', 0, false},
        TShortCutCase{"Hidden", [](TMenuItem& t, TMenuItem&) { t.SetVisible(false); }, 'S', ssCtrl, false},
        TShortCutCase{"Disabled", [](TMenuItem& t, TMenuItem&) { t.SetEnabled(false); }, 'S', ssCtrl, false},
        TShortCutCase{"InHiddenSubMenu", [](TMenuItem&, TMenuItem& s) { s.SetVisible(false); }, 'S', ssCtrl, false},
        TShortCutCase{"InDisabledSubMenu", [](TMenuItem&, TMenuItem& s) { s.SetEnabled(false); }, 'S', ssCtrl,
                      false}),
    [](const ::testing::TestParamInfo<TShortCutCase>& info) { return std::string(info.param.Name); });

// The hidden item comes first with the same keys, so the search must go on past a match it cannot
// run instead of giving up there.
TEST(IsShortCutTest, SkipsAHiddenTwinForTheReachableOne) {
  TPopupMenu menu;
  int hiddenClicks = 0, shownClicks = 0;
  menu.Items().Add(Item("old", &hiddenClicks, ShortCut('P', ssCtrl)))->SetVisible(false);
  menu.Items().Add(Item("new", &shownClicks, ShortCut('P', ssCtrl)));
  EXPECT_TRUE(menu.IsShortCut('P', ssCtrl));
  EXPECT_EQ(hiddenClicks, 0);
  EXPECT_EQ(shownClicks, 1);
}

// ---------------------------------------------------------------------------------------------------------
// Real openings

class PopupMenuOpenTest : public ::testing::Test {
protected:
  // All the items share one handler, the separator too, so a wrong choice would show up in Clicked
  // by its caption.
  PopupMenuOpenTest() {
    for (const char* caption : {"One", "-", "Two", "Three"}) {
      TMenuItem* item = FMenu.Items().Add(Item(caption));
      item->OnClick = [this](TObject* sender) {
        Clicked.push_back(static_cast<TMenuItem*>(sender)->Caption());
        // Noted while the handler runs, since after Popup has returned the menu is closed in any
        // case.
        MenuOpenAtClick = OpenMenuWindow() != nullptr;
      };
    }
  }
  TPopupMenu FMenu;
  std::vector<std::string> Clicked;
  bool MenuOpenAtClick = false;
};

TEST_F(PopupMenuOpenTest, ChosenItemRunsOnceAfterTheMenuClosed) {
  // The first Down lands on "One"; the second skips the separator and lands on "Two", which Enter
  // chooses.
  TMenuDriver driver({VK_DOWN, VK_DOWN, VK_RETURN});
  FMenu.Popup(100, 100);
  ASSERT_TRUE(driver.Opened);
  EXPECT_FALSE(driver.GaveUp);
  EXPECT_EQ(Clicked, std::vector<std::string>{"Two"});
  EXPECT_FALSE(MenuOpenAtClick);
  EXPECT_EQ(OpenMenuWindow(), nullptr);
}

TEST_F(PopupMenuOpenTest, EscapeChoosesNothing) {
  // Down marks an item first, so Escape must discard a selection and not just close an untouched
  // menu.
  TMenuDriver driver({VK_DOWN, VK_ESCAPE});
  FMenu.Popup(100, 100);
  ASSERT_TRUE(driver.Opened);
  EXPECT_FALSE(driver.GaveUp);
  EXPECT_TRUE(Clicked.empty());
}

TEST_F(PopupMenuOpenTest, OnPopupChangesShowInTheOpenMenu) {
  int popups = 0;
  // Popup calls this before it builds the native menu, so the changes made here are already in
  // what the driver reads.
  FMenu.OnPopup = [&](TObject* sender) {
    EXPECT_EQ(sender, &FMenu);
    ++popups;
    FMenu.Items().Items(0)->SetVisible(false);
    FMenu.Items().Items(2)->SetChecked(true);
    FMenu.Items().Items(3)->SetCaption("Выкинуть");
  };
  // With "One" hidden, the first key lands on "Two".
  TMenuDriver driver({VK_DOWN, VK_RETURN});
  FMenu.Popup(100, 100);
  ASSERT_TRUE(driver.Opened);
  EXPECT_EQ(popups, 1);
  // The indexes shift here: items 1, 2 and 3 of FMenu are 0, 1 and 2 on the screen, because "One"
  // is gone.
  ASSERT_EQ(driver.Shown.size(), 3u);
  EXPECT_TRUE(driver.Shown[0].Type & MFT_SEPARATOR);
  EXPECT_EQ(driver.Shown[1].Text, L"Two");
  EXPECT_TRUE(driver.Shown[1].State & MFS_CHECKED);
  EXPECT_EQ(driver.Shown[2].Text, L"Выкинуть");
  EXPECT_EQ(Clicked, std::vector<std::string>{"Two"});
}

TEST_F(PopupMenuOpenTest, PopupForOpensAtTheControlsPointAndNamesIt) {
  TForm form;
  // Leaves room to the right and below, so the system need not move the menu away from the
  // requested point.
  form.SetBounds(200, 150, 300, 200);
  form.Show();
  POINT shownAt{};
  TMenuDriver driver({VK_ESCAPE});
  driver.OnOpen = [&](HWND menuWindow) {
    RECT r;
    GetWindowRect(menuWindow, &r);
    shownAt = POINT{r.left, r.top};
  };
  FMenu.PopupFor(form, 10, 20);
  ASSERT_TRUE(driver.Opened);
  // Still set after the menu has closed, so that a click handler can find out which control the
  // menu was opened for.
  EXPECT_EQ(FMenu.PopupComponent(), &form);
  TPoint expected = form.ClientToScreen(TPoint{10, 20});
  EXPECT_EQ(shownAt.x, expected.X);
  EXPECT_EQ(shownAt.y, expected.Y);
}

// The owner of a menu is often the form whose handler the chosen item runs, and that handler may close
// and free the form.
struct TMenuOwner {
  TPopupMenu Menu;
  // Points to a counter outside the owner, as it is read after the owner is gone.
  int* Destroyed;
  explicit TMenuOwner(int* destroyed) : Destroyed(destroyed) {}
  ~TMenuOwner() { ++*Destroyed; }
};

TEST(PopupMenuLifetimeTest, ChosenItemMayFreeTheMenusOwner) {
  int destroyed = 0, clicks = 0;
  auto owner = std::make_unique<TMenuOwner>(&destroyed);
  TPopupMenu& menu = owner->Menu;
  menu.Items().Add(Item("Выход"))->OnClick = [&](TObject*) {
    ++clicks;
    // Frees the menu and the item whose handler is running. Popup must therefore have finished
    // with both before it calls the handler and must not use them after it; the same goes for the
    // reference menu in this test.
    owner.reset();
  };
  menu.Items().Add(Item("other"));
  TMenuDriver driver({VK_DOWN, VK_RETURN});
  menu.Popup(50, 50);
  EXPECT_TRUE(driver.Opened);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(owner, nullptr);
}

// Here the owner goes even earlier, before there is a native menu. Popup has to notice that it was
// destroyed and return without opening anything. The Escape is there to close a menu that opens
// all the same.
TEST(PopupMenuLifetimeTest, OnPopupThatFreesTheOwnerShowsNoMenu) {
  int destroyed = 0;
  auto owner = std::make_unique<TMenuOwner>(&destroyed);
  TPopupMenu& menu = owner->Menu;
  menu.Items().Add(Item("one"));
  menu.OnPopup = [&](TObject*) { owner.reset(); };
  TMenuDriver driver({VK_ESCAPE});
  menu.Popup(50, 50);
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(driver.Opened);
}

// ---------------------------------------------------------------------------------------------------------
// Owner drawing

TEST(PopupMenuOwnerDrawTest, MeasureAndDrawGoToTheItemsOwnHandlerOrTheMenus) {
  TPopupMenu menu;
  menu.SetOwnerDraw(true);
  TMenuItem* first = menu.Items().Add(Item("first"));
  TMenuItem* line = menu.Items().Add(Item("-"));
  TMenuItem* own = menu.Items().Add(Item("own"));
  int ownClicks = 0;
  own->OnClick = [&](TObject*) { ++ownClicks; };

  // The two heights differ, so a rectangle tells whose measurement the system used.
  constexpr int kHeight = 27, kOwnHeight = 13;
  std::vector<TObject*> measured, drawn;
  std::vector<TObject*> selectedDrawn;
  // Serves the items without a handler of their own. Here those are "first" and the separator, and
  // own must not turn up in either list.
  menu.OnMeasureItem = [&](TObject* sender, TCanvas& canvas, int& width, int& height) {
    EXPECT_NE(canvas.Handle(), nullptr);
    measured.push_back(sender);
    width = 120;
    height = kHeight;
  };
  menu.OnDrawItem = [&](TObject* sender, TCanvas& canvas, const TRect& r, bool selected) {
    EXPECT_NE(canvas.Handle(), nullptr);
    EXPECT_GT(r.Width(), 0);
    drawn.push_back(sender);
    if (selected) selectedDrawn.push_back(sender);
  };
  int ownMeasured = 0, ownDrawn = 0;
  own->OnMeasureItem = [&](TObject* sender, TCanvas&, int& width, int& height) {
    EXPECT_EQ(sender, own);
    ++ownMeasured;
    width = 80;
    height = kOwnHeight;
  };
  own->OnDrawItem = [&](TObject* sender, TCanvas&, const TRect& r, bool selected) {
    EXPECT_EQ(sender, own);
    // The height given when measuring has to come back as the rectangle to draw in.
    EXPECT_EQ(r.Height(), kOwnHeight);
    ++ownDrawn;
    if (selected) selectedDrawn.push_back(sender);
  };

  // The keys wait until every item has been painted once; the last one lands on "own".
  TMenuDriver driver({VK_DOWN, VK_DOWN, VK_RETURN}, [&] { return drawn.size() >= 2 && ownDrawn >= 1; });
  RECT firstRect{};
  // Read while the menu is open, since the rectangle is lost with the menu. Index 0 is "first",
  // which the menu's handler measured at 27.
  driver.OnOpen = [&](HWND menuWindow) {
    GetMenuItemRect(nullptr, reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0)), 0, &firstRect);
  };
  menu.Popup(120, 80);
  ASSERT_TRUE(driver.Opened);
  EXPECT_FALSE(driver.GaveUp);

  EXPECT_NE(std::find(measured.begin(), measured.end(), first), measured.end());
  EXPECT_NE(std::find(measured.begin(), measured.end(), line), measured.end());
  EXPECT_EQ(std::find(measured.begin(), measured.end(), own), measured.end());
  // The system decides how often it measures and draws, so the test asks for at least one call and
  // not for an exact number.
  EXPECT_GE(ownMeasured, 1);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), first), drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), line), drawn.end());
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), own), drawn.end());
  EXPECT_EQ(firstRect.bottom - firstRect.top, kHeight);
  // Keyboard selection skips the separator: "first", then "own" were drawn selected.
  EXPECT_NE(std::find(selectedDrawn.begin(), selectedDrawn.end(), first), selectedDrawn.end());
  EXPECT_NE(std::find(selectedDrawn.begin(), selectedDrawn.end(), own), selectedDrawn.end());
  EXPECT_EQ(std::find(selectedDrawn.begin(), selectedDrawn.end(), line), selectedDrawn.end());
  // Being drawn by a handler does not change the choosing: Enter on "own" still runs its click
  // once.
  EXPECT_EQ(ownClicks, 1);
}

}  // namespace
