// The keyboard alone through the program's windows: where Tab and Shift+Tab take the focus, what Enter,
// Space and Esc press, and the focus mark of the skinned buttons. Keys are posted to the focused window
// and run through the application's message loop, as the user's keys arrive.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "controls/TSGame.h"
#include "login/Select.h"
#include "platform/Files.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "tests/EnterAtLogin.h"
#include "tests/KeyInput.h"
#include "tests/TempFolder.h"
#include "tests/TestApplication.h"
#include "tests/WindowCapture.h"
#include "windows/BriefFrm.h"
#include "windows/EditFrm.h"
#include "windows/ListFrm.h"
#include "windows/PrivateFrm.h"
#include "windows/SearchFrm.h"
#include "windows/VotingFrm.h"

namespace {

using quillotest::PostKey;
using quillotest::PressKey;
using quillotest::SendKey;

// Controls by name, so that a walk that goes wrong says where it went.
using TNamed = std::vector<std::pair<std::string, TWinControl*>>;

// A control matches by its own handle or by a window inside it, so a focus that sits in a
// control's inner window still counts as that control. Controls without a window are passed over
// before Handle() is asked for. The first match in list order wins.
std::string NameOf(const TNamed& named, HWND h) {
  for (const auto& [name, control] : named)
    if (control->HandleAllocated() && (control->Handle() == h || IsChild(control->Handle(), h))) return name;
  // "another window" means the focus is on something the caller did not list; "nothing" means that
  // GetFocus gave null.
  return h ? "another window" : "nothing";
}

// Sends the key-down alone, since the focus moves on the way down. Walk reads GetFocus straight
// after this returns, so the key must have been handled by then.
void Tab(bool backwards) {
  if (backwards) SendKey(WM_KEYDOWN, VK_TAB, {VK_SHIFT});
  else SendKey(WM_KEYDOWN, VK_TAB);
}

// Where the focus is after each of `count` presses of Tab (Shift+Tab backwards), from `start` on.
std::vector<std::string> Walk(const TNamed& named, TWinControl& start, size_t count, bool backwards) {
  // The start itself is not recorded: the first entry is where the first press leads.
  start.SetFocus();
  std::vector<std::string> visited;
  for (size_t i = 0; i < count; ++i) {
    Tab(backwards);
    visited.push_back(NameOf(named, GetFocus()));
  }
  return visited;
}

// From the first control of the order: Tab visits the others and comes back round to it, Shift+Tab
// visits them the other way round.
void ExpectTabOrder(const TNamed& order) {
  // The expected lists below take an index modulo the size and the walks use front(), so an empty
  // order has to stop here. ASSERT leaves this function alone, not the test that called it.
  ASSERT_FALSE(order.empty());
  std::vector<std::string> forward, backward;
  // For the order A, B, C the indexes 1, 2 and 3 % 3 = 0 give B, C, A.
  for (size_t i = 1; i <= order.size(); ++i) forward.push_back(order[i % order.size()].first);
  // For A, B, C this gives C, B, A: the first step back from A wraps round to the end.
  for (size_t i = order.size(); i > 0; --i) backward.push_back(order[i - 1].first);
  // As many presses as there are controls make one full round. A stop missing from the list shows
  // up as "another window" and shifts the rest, so the check also proves that nothing else takes
  // the focus. The second walk sets its own start and does not depend on where this one ended.
  EXPECT_EQ(Walk(order, *order.front().second, order.size(), false), forward);
  EXPECT_EQ(Walk(order, *order.front().second, order.size(), true), backward);
}

// Showing a window leaves messages in the queue; they are run here so that later key presses and
// captures meet a window that has settled.
void ShowAndSettle(TForm& form) {
  form.Show();
  Application->ProcessMessages();
}

// ---------------------------------------------------------------------------------------------------------
// The platform: a form of plain controls

class TOrderForm : public TForm {
public:
  // The positions are the test data: the expected orders further down follow from these numbers,
  // so moving a control can change its place in the walk.
  TOrderForm() {
    SetBorderStyle(TBorderStyle::bsNone);
    SetBounds(20, 20, 420, 320);
    // The button's top is a little above the edit's, on the same row.
    first.SetBounds(10, 10, 100, 20);
    // At top 8 this button is higher than the edit at top 10, yet it comes second. Sorting by the
    // top edge alone would put it first.
    right.SetBounds(150, 8, 60, 20);
    // A tall list with two edits beside it, the second past the list's middle.
    tall.SetBounds(10, 40, 100, 100);
    // The list runs from 40 to 140, so its middle is at 90. This edit, from 60 to 80, is read as
    // part of the list's row, while the one below starts at 100 and comes after the whole row.
    beside.SetBounds(150, 60, 100, 20);
    lower.SetBounds(150, 100, 100, 20);
    // Further right, a button over a wider list that starts left of it: a column, read downwards.
    above.SetBounds(270, 45, 50, 20);
    // Its left edge, 260, is before the button's 270, so going purely by the left edge would visit
    // the list first. The button ends at 65 and the list starts at 70, which makes them a column.
    under.SetBounds(260, 70, 80, 60);
    last.SetBounds(10, 150, 100, 20);
    // This edit and the disabled button share a row below the last edit, so once they are shown
    // and enabled they join at the end of the walk, the edit first.
    hidden.SetBounds(10, 200, 100, 20);
    hidden.SetVisible(false);
    disabled.SetBounds(150, 200, 60, 20);
    disabled.SetEnabled(false);
    off.SetBounds(10, 250, 200, 40);
    // The edit inside this panel is itself visible and enabled, but it must be skipped because its
    // parent is disabled.
    off.SetEnabled(false);
    inOff.SetBounds(5, 5, 100, 20);
    // The label lies on the first row and must not appear as a stop.
    label.SetBounds(250, 10, 60, 20);
    label.SetCaption("label");
  }
  TEdit first{this};
  TGameButton right{this};
  TListBox tall{this};
  TEdit beside{this};
  // Declared before the button and the list of the column but visited after them, so a walk in
  // order of creation would fail the test.
  TEdit lower{this};
  TGameButton above{this};
  TListBox under{this};
  TEdit last{this};
  TEdit hidden{this};
  TGameButton disabled{this};
  // Must be declared before the edit that takes it as its parent: members are built in this order
  // and destroyed in the reverse one.
  TPanel off{this};
  TEdit inOff{&off};
  TLabel label{this};
};

TEST(TabOrder, RowsTopToBottomEachLeftToRightSkippingHiddenAndDisabledControls) {
  TOrderForm form;
  ShowAndSettle(form);
  ExpectTabOrder({{"first", &form.first}, {"right", &form.right}, {"tall", &form.tall}, {"beside", &form.beside},
                  {"above", &form.above}, {"under", &form.under}, {"lower", &form.lower}, {"last", &form.last}});
}

TEST(TabOrder, FromTheFormItselfTabGoesToTheFirstAndShiftTabToTheLast) {
  TOrderForm form;
  ShowAndSettle(form);
  // Two names are enough here, as a focus on some other control would read "another window".
  const TNamed named{{"first", &form.first}, {"last", &form.last}};
  for (bool backwards : {false, true}) {
    // The Windows call puts the focus on the form's own window, with no control focused. It is
    // repeated on each round because the Tab before it moved the focus away.
    SetFocus(form.Handle());
    ASSERT_EQ(GetFocus(), form.Handle());
    Tab(backwards);
    EXPECT_EQ(NameOf(named, GetFocus()), backwards ? "last" : "first");
  }
}

TEST(TabOrder, AControlShownOrEnabledLaterJoinsTheWalk) {
  TOrderForm form;
  ShowAndSettle(form);
  // Both changes come after the form has been shown, so an order worked out once at showing would
  // miss them. The disabled panel is left as it is and its edit stays out.
  form.disabled.SetEnabled(true);
  form.hidden.SetVisible(true);
  ExpectTabOrder({{"first", &form.first}, {"right", &form.right}, {"tall", &form.tall}, {"beside", &form.beside},
                  {"above", &form.above}, {"under", &form.under}, {"lower", &form.lower}, {"last", &form.last},
                  {"hidden", &form.hidden}, {"disabled", &form.disabled}});
}

TEST(TabOrder, AWindowActivatedAgainGivesTheFocusBackToTheControlThatHadIt) {
  TOrderForm form, other;
  // The first form covers 20 to 440 across, so at 460 the second one stands clear of it.
  other.SetLeft(460);
  ShowAndSettle(form);
  ShowAndSettle(other);
  form.beside.SetFocus();
  ASSERT_EQ(GetFocus(), form.beside.Handle());
  SetActiveWindow(other.Handle());
  Application->ProcessMessages();
  ASSERT_EQ(GetActiveWindow(), other.Handle());
  SetActiveWindow(form.Handle());
  Application->ProcessMessages();
  EXPECT_EQ(GetFocus(), form.beside.Handle());
  // A control hidden meanwhile is not given the focus.
  SetActiveWindow(other.Handle());
  // Hidden while the other window is active, when the focus is not on this control. The form
  // therefore has to check the control it remembers when it is activated again, and keeps the
  // focus itself if that control can't take it.
  form.beside.SetVisible(false);
  SetActiveWindow(form.Handle());
  Application->ProcessMessages();
  EXPECT_EQ(GetFocus(), form.Handle());
}

// An edit, a group of three radio buttons and a default button under it.
class TRadioForm : public TForm {
public:
  TRadioForm() {
    SetBorderStyle(TBorderStyle::bsNone);
    SetBounds(20, 20, 300, 240);
    edit.SetBounds(10, 10, 100, 22);
    group.SetBounds(10, 40, 200, 120);
    group.SetItems({"one", "two", "three"});
    ok.SetBounds(10, 180, 80, 24);
    // The handler holds a pointer to the form, and the button is a member of that form, so neither
    // outlives the other.
    ok.OnClick = [this](TObject*) { ++okClicks; };
    SetDefaultButton(&ok);
  }
  // The radio buttons are the group's child controls, made from its items; at() throws for an
  // index past the last one.
  TWinControl& Radio(size_t i) { return *group.Controls().at(i); }
  TEdit edit{this};
  TRadioGroup group{this};
  TGameButton ok{this};
  int okClicks = 0;
};

TEST(DialogKeys, EnterOnARadioButtonPressesTheDefaultButton) {
  TRadioForm form;
  ShowAndSettle(form);
  // The first item is chosen and the key goes to the second. Had Enter acted on the radio button,
  // the index would have become 1.
  form.group.SetItemIndex(0);
  PressKey(form.Radio(1).Handle(), VK_RETURN);
  EXPECT_EQ(form.okClicks, 1);
  EXPECT_EQ(form.group.ItemIndex(), 0);
}

// A dialog-like form: an edit, a memo, a drop-down list and the default and cancel buttons.
class TKeysForm : public TForm {
public:
  TKeysForm() {
    SetBorderStyle(TBorderStyle::bsNone);
    SetBounds(20, 20, 420, 320);
    edit.SetBounds(10, 10, 200, 22);
    memo.SetBounds(10, 40, 200, 80);
    combo.SetBounds(10, 130, 200, 22);
    combo.AddItem("one");
    combo.AddItem("two");
    ok.SetBounds(10, 200, 80, 24);
    cancel.SetBounds(100, 200, 80, 24);
    ok.SetCaption("OK");
    cancel.SetCaption("Cancel");
    ok.OnClick = [this](TObject*) { ++okClicks; };
    cancel.OnClick = [this](TObject*) { ++cancelClicks; };
    SetDefaultButton(&ok);
    SetCancelButton(&cancel);
  }
  TEdit edit{this};
  TMemo memo{this};
  TComboBox combo{this};
  TGameButton ok{this};
  TGameButton cancel{this};
  int okClicks = 0;
  int cancelClicks = 0;
};

// Stands for a control in the case table, which is written before there is a form; Target turns it
// into the control of a given form.
enum class TTarget { Ok, Cancel, Edit, Memo, Combo };

TWinControl& Target(TKeysForm& form, TTarget t) {
  switch (t) {
    case TTarget::Ok: return form.ok;
    case TTarget::Cancel: return form.cancel;
    case TTarget::Edit: return form.edit;
    case TTarget::Memo: return form.memo;
    // Leaves the switch for the return below it, so that the function returns a control on every
    // path.
    case TTarget::Combo: break;
  }
  return form.combo;
}

TEST(DialogKeys, EnterAndEscPressTheFocusedDefaultOrCancelButton) {
  struct TCase {
    const char* Name;
    TTarget Focus;
    WPARAM Key;
    bool OkEnabled;
    bool DropDown;
    // The clicks expected on each button, counted from a new form.
    int Ok, Cancel;
  };
  const TCase cases[] = {
      {"Enter on the focused OK", TTarget::Ok, VK_RETURN, true, false, 1, 0},
      {"Enter in the edit presses the default button", TTarget::Edit, VK_RETURN, true, false, 1, 0},
      {"Esc in the edit presses the cancel button", TTarget::Edit, VK_ESCAPE, true, false, 0, 1},
      {"Enter on the focused Cancel presses it, not the default", TTarget::Cancel, VK_RETURN, true, false, 0, 1},
      {"Esc in the memo cancels", TTarget::Memo, VK_ESCAPE, true, false, 0, 1},
      {"Enter in the memo is a new line", TTarget::Memo, VK_RETURN, true, false, 0, 0},
      {"Enter closes an open drop-down and presses nothing", TTarget::Combo, VK_RETURN, true, true, 0, 0},
      {"Esc closes an open drop-down and presses nothing", TTarget::Combo, VK_ESCAPE, true, true, 0, 0},
      {"a disabled default button is not pressed", TTarget::Edit, VK_RETURN, false, false, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A form for each case: the click counts start from zero, and a disabled button or an open
    // list does not carry over to the next one.
    TKeysForm form;
    ShowAndSettle(form);
    form.ok.SetEnabled(c.OkEnabled);
    TWinControl& focus = Target(form, c.Focus);
    focus.SetFocus();
    if (c.DropDown) {
      // Opens the list by message rather than by a key, so the key under test is the first one the
      // form gets.
      SendMessageW(form.combo.Handle(), CB_SHOWDROPDOWN, TRUE, 0);
      ASSERT_TRUE(form.combo.DroppedDown());
    }
    PressKey(focus.Handle(), c.Key);
    EXPECT_EQ(form.okClicks, c.Ok);
    EXPECT_EQ(form.cancelClicks, c.Cancel);
    // The key is used up by closing the list: the counts above stay at zero and the list must be
    // shut afterwards.
    if (c.DropDown) {
      EXPECT_FALSE(form.combo.DroppedDown());
    }
  }
}

TEST(DialogKeys, EnterInAMemoStillMakesANewLine) {
  TKeysForm form;
  ShowAndSettle(form);
  form.memo.SetText("ab");
  form.memo.SetFocus();
  // With the caret between the two letters, the line break lands in the middle, and the text shows
  // both that it was made and where.
  form.memo.SetSelStart(1);
  SendKey(WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(form.memo.Text(), "a\r\nb");
  EXPECT_EQ(form.okClicks, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Skinned buttons

TEST(SkinnedButtonKeys, SpacePressesOnTheWayDownAndClicksOnTheWayUp) {
  TKeysForm form;
  ShowAndSettle(form);
  form.ok.SetFocus();
  ASSERT_EQ(GetFocus(), form.ok.Handle());
  SendKey(WM_KEYDOWN, VK_SPACE);
  EXPECT_TRUE(form.ok.Pressed());
  EXPECT_EQ(form.okClicks, 0);
  SendKey(WM_KEYDOWN, VK_SPACE);  // the key repeats while held
  // Two key-downs and one release give one click; a click for each key-down would have given two.
  SendKey(WM_KEYUP, VK_SPACE);
  EXPECT_FALSE(form.ok.Pressed());
  EXPECT_EQ(form.okClicks, 1);
  EXPECT_EQ(form.cancelClicks, 0);
}

TEST(SkinnedButtonKeys, SpaceLetGoAfterTheFocusLeftClicksNothing) {
  TKeysForm form;
  ShowAndSettle(form);
  form.ok.SetFocus();
  SendKey(WM_KEYDOWN, VK_SPACE);
  ASSERT_TRUE(form.ok.Pressed());
  // Space is still held when Tab moves the focus to Cancel, the next button on the row. Losing the
  // focus must itself let the button up.
  SendKey(WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetFocus(), form.cancel.Handle());
  EXPECT_FALSE(form.ok.Pressed());
  // One release goes to OK, which has lost the focus, and one to Cancel, which never saw the key
  // go down. Neither may click.
  PostKey(form.ok.Handle(), WM_KEYUP, VK_SPACE);
  SendKey(WM_KEYUP, VK_SPACE);
  EXPECT_EQ(form.okClicks, 0);
  EXPECT_EQ(form.cancelClicks, 0);
}

// Skinned and picture buttons of one flat colour, with a hot text colour for the mark.
class TMarkForm : public TForm {
public:
  TMarkForm() {
    SetBorderStyle(TBorderStyle::bsNone);
    SetBounds(20, 20, 300, 100);
    edit.SetBounds(10, 10, 100, 22);
    // The casts give both pointers one type, without which the braced list has no element type to
    // loop over.
    for (TCustomGameButton* b : {static_cast<TCustomGameButton*>(&button), static_cast<TCustomGameButton*>(&picture)})
      b->SetColor(clBlack);
    button.SetBounds(10, 50, 80, 24);
    // The mark colours differ from the black of the buttons and from each other, so counting
    // pixels of one colour can tell the mark apart.
    button.SetHotTextColor(clYellow);
    picture.SetBounds(120, 50, 40, 24);
    picture.Font().SetColor(clAqua);  // no hot text colour: the text colour
  }
  TEdit edit{this};
  TGameButton button{this};
  TPicGameButton picture{this};
};

// Pixels of a colour on the outline three pixels inside the control's edges.
int MarkPixels(const TBitmap& shot, TColor colour) {
  int n = 0;
  // Both colours are turned into plain RGB before they are compared, so a system colour would
  // match by the value it stands for.
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x)
      if (quillotest::OnInsetOutline(x, y, shot.Width(), shot.Height(), 3) &&
          ColorToRGB(shot.Pixel(x, y)) == ColorToRGB(colour))
        ++n;
  return n;
}

TEST(FocusMark, ShowsOnTheFocusedButtonInItsHotColourAndGoesWithTheFocus) {
  TMarkForm form;
  ShowAndSettle(form);
  const std::pair<TCustomGameButton*, TColor> buttons[] = {{&form.button, clYellow}, {&form.picture, clAqua}};
  for (const auto& [button, colour] : buttons) {
    SCOPED_TRACE(button == &form.button ? "skinned button" : "picture button");
    // With the focus on the edit, the button is captured without its mark. That picture is what
    // the later captures are compared with.
    form.edit.SetFocus();
    Application->ProcessMessages();
    const TBitmap before = quillotest::Capture(*button);
    EXPECT_EQ(MarkPixels(before, colour), 0);
    // Tab from the control before it.
    if (button == &form.picture) form.button.SetFocus();
    SendKey(WM_KEYDOWN, VK_TAB);
    ASSERT_EQ(GetFocus(), button->Handle());
    // Repaints now, so that the capture does not show the button as it was before the focus
    // changed.
    button->Update();
    const TBitmap focused = quillotest::Capture(*button);
    // A dotted line: every other pixel of the rectangle's four sides.
    const int perimeter = 2 * (button->Width() - 7) + 2 * (button->Height() - 7);
    // The skinned button is 80 by 24: 2 * 73 + 2 * 17 = 180 pixels round, of which half are
    // dotted, so at least 86 are asked for. For the picture button, 40 by 24, it is 100 round and
    // at least 46.
    EXPECT_GE(MarkPixels(focused, colour), perimeter / 2 - 4);
    // There were no pixels of this colour before, so equal counts mean that the mark is the one
    // thing that changed.
    EXPECT_EQ(quillotest::Differences(before, focused), MarkPixels(focused, colour));
    SendKey(WM_KEYDOWN, VK_TAB, {VK_SHIFT});
    ASSERT_NE(GetFocus(), button->Handle());
    button->Update();
    EXPECT_TRUE(quillotest::SameBitmap(quillotest::Capture(*button), before));
  }
}

// ---------------------------------------------------------------------------------------------------------
// The program's windows, beside a real main window with the shipped skin

std::string ProgramFile(const std::string& name) { return ExecutableFolder() + name; }

class Windows : public ::testing::Test {
protected:
  // Each test gets a folder of its own with the skin files copied in and a small language file,
  // which the settings file names. All of it has to be there before the main window is built on
  // that folder.
  void SetUp() override {
    for (const char* file : {"Default.skn", "Mask.msk", "Mask2.msk"}) dir.CopyIn(ProgramFile(file), file);
    dir.Write("test.lan", "btn_ok=OK\r\nbtn_close=Cancel\r\n");
    dir.Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\n");
    main = std::make_unique<TfrmChat>(dm, dir.Dir());
    Application->SetMainForm(main.get());
    main->FirstMainActivation = false;
  }
  void TearDown() override {
    // Messages still waiting are run while the main window and the windows it owns exist.
    Application->ProcessMessages();
    main.reset();  // frees the windows still open
    Application->SetMainForm(nullptr);
  }
  template <class T>
  T& Open() {
    // The main window owns the new form, so the caller gets a reference and must not delete it.
    // The reference is good until the form is released or the main window goes.
    T& form = *Application->CreateForm<T>(*main);
    ShowAndSettle(form);
    return form;
  }

  // Declared ahead of the main window, as is the data module: members are destroyed in reverse
  // order, so both outlast the window that was given them.
  quillotest::TTempFolder dir;
  TdmChat dm;
  std::unique_ptr<TfrmChat> main;
};

TEST_F(Windows, MainWindowLogActionsButtonUsersInputAndRecentLinesButton) {
  ShowAndSettle(*main);
  ExpectTabOrder({{"log", &main->vl},
                  {"actions button", &main->btnDropDown},
                  {"users", &main->lst},
                  {"input", &main->txt},
                  {"recent lines button", &main->btnPopList}});
}

TEST_F(Windows, LoginWindowPicturesNicknameChannelThenItsButtons) {
  TfrmLogin& login = Open<TfrmLogin>();
  ExpectTabOrder({{"portrait", &login.lst},
                  {"colour", &login.lstCol},
                  {"nickname", &login.txt},
                  {"channel", &login.cmbChan},
                  {"enter", &login.btnEnter},
                  {"exit", &login.btnExit},
                  {"update", &login.btnUpdate}});
}

TEST_F(Windows, LoginWindowEnterEntersAndEscLeaves) {
  struct TCase {
    const char* Name;
    bool ToNickname;  // else the key comes to the window itself
    WPARAM Key;
    TModalResult Result;
  };
  const TCase cases[] = {
      {"Enter in the nickname", true, VK_RETURN, mrOk},
      {"Enter to the window", false, VK_RETURN, mrOk},
      {"Esc in the nickname", true, VK_ESCAPE, mrCancel},
      {"Esc to the window", false, VK_ESCAPE, mrCancel},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TfrmLogin& login = Open<TfrmLogin>();
    login.txt.SetText("Аня");
    // The same key is tried in the nickname and on the window itself, and must give the same
    // result wherever it arrives.
    PressKey(c.ToNickname ? login.txt.Handle() : login.Handle(), c.Key);
    EXPECT_EQ(login.ModalResult(), c.Result);
    // The result has been read by now. Releasing the window and running the messages lets it go
    // before the next case opens another, and the reference must not be used after that.
    login.Release();
    Application->ProcessMessages();
  }
}

TEST_F(Windows, VotingWindowQuestionOptionsThenOkAndCancel) {
  TfrmVoting& voting = Open<TfrmVoting>();
  // The options and OK start out disabled, as the next test relies on, so they are enabled here to
  // get the full walk.
  voting.cmb.SetEnabled(true);
  voting.btnOk.SetEnabled(true);
  ExpectTabOrder({{"question", &voting.txtQ},
                  {"options", &voting.cmb},
                  {"ok", &voting.btnOk},
                  {"cancel", &voting.btnCancel}});
}

TEST_F(Windows, WhileOkIsDisabledTheVotingWindowsWalkSkipsIt) {
  TfrmVoting& voting = Open<TfrmVoting>();
  ExpectTabOrder({{"question", &voting.txtQ}, {"cancel", &voting.btnCancel}});
}

TEST_F(Windows, EnterOnAFocusedCancelButtonOfADialogPressesCancelNotOk) {
  TfrmVoting& voting = Open<TfrmVoting>();
  voting.btnOk.SetEnabled(true);
  int ok = 0, cancel = 0;
  // The counters take the place of the window's own handlers, so a press is counted and does
  // nothing else.
  voting.btnOk.OnClick = [&](TObject*) { ++ok; };
  voting.btnCancel.OnClick = [&](TObject*) { ++cancel; };
  PressKey(voting.btnCancel.Handle(), VK_RETURN);
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(ok, 0);
  // Space clicks when it is let go, so the release is posted as well before the count is checked.
  // Enter above needs no release.
  PressKey(voting.btnOk.Handle(), VK_SPACE);
  PostKey(voting.btnOk.Handle(), WM_KEYUP, VK_SPACE);
  EXPECT_EQ(ok, 1);
}

TEST_F(Windows, SearchWindowPromptTextThenItsButtons) {
  TfrmSearch& search = Open<TfrmSearch>();
  ExpectTabOrder({{"prompt", &search.txtPrompt},
                  {"text", &search.txt},
                  {"find", &search.btnOk},
                  {"cancel", &search.btnCancel}});
}

TEST_F(Windows, ListWindowListThenTheButtonsThatCanBePressed) {
  TfrmList& list = Open<TfrmList>();
  ExpectTabOrder({{"list", &list.lst}, {"add", &list.btnAdd}, {"close", &list.btnClose}});
}

TEST_F(Windows, NewVotingWindowButtonsAtTheTopThenTheText) {
  TfrmEdit& edit = Open<TfrmEdit>();
  ExpectTabOrder({{"ok", &edit.btnOk}, {"cancel", &edit.Button2}, {"text", &edit.txt}});
}

TEST_F(Windows, NewVotingWindowEscCancelsAndEnterInTheTextIsANewLine) {
  // Declared outside the block because the handler keeps a reference to it and may run after the
  // block has ended, when the messages are processed.
  int freed = 0;
  {
    TfrmEdit& edit = Open<TfrmEdit>();
    edit.OnDestroy = [&](TObject*) { ++freed; };
    edit.txt.SetFocus();
    SendKey(WM_KEYDOWN, VK_RETURN);
    // The text starts empty, so a single line break is all it holds after Enter. The zero count
    // that follows shows that the window was not closed by it.
    EXPECT_EQ(edit.txt.Text(), "\r\n");
    EXPECT_EQ(freed, 0);
    SendKey(WM_KEYDOWN, VK_ESCAPE);
  }
  // The window may be freed by a message that comes after the key, so the queue is run before the
  // count is checked. The block above has ended the reference to it by then.
  Application->ProcessMessages();
  EXPECT_EQ(freed, 1);
}

TEST_F(Windows, PrivateTalkLogThenInput) {
  TfrmPrivate& talk = Open<TfrmPrivate>();
  ExpectTabOrder({{"log", &talk.vl}, {"input", &talk.cmb}});
}

TEST_F(Windows, EscHidesTheKeyhole) {
  TfrmBrief& keyhole = Open<TfrmBrief>();
  ASSERT_TRUE(keyhole.Visible());
  PressKey(keyhole.Handle(), VK_ESCAPE);
  // The reference is still used after Esc, which holds because the window is hidden and goes on
  // existing.
  EXPECT_FALSE(keyhole.Visible());
  EXPECT_EQ(main->KeyholeWindow, &keyhole);  // hidden, not freed: the command shows it again
}

}  // namespace
