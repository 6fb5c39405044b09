// Our own drawn controls as an accessibility client reads them: through AccessibleObjectFromWindow in this
// process, as a screen reader does from its own.
#include "platform/Accessible.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "tests/AccessibleClient.h"
#include "tests/TestApplication.h"

using namespace quillotest;

namespace {

// A form without a border of its own, large enough for the fixture's three controls: the lowest of
// them ends at y = 170 of its 200 pixels.
class TPlainForm : public TForm {
public:
  TPlainForm() {
    SetBorderStyle(TBorderStyle::bsNone);
    SetBounds(30, 30, 300, 200);
  }
};

// A drawn push button as a skinned one would describe itself.
class TDrawnButton : public TCustomControl {
public:
  explicit TDrawnButton(TWinControl* parent) : TCustomControl(parent) {}
  long AccessibleRole() const override { return ROLE_SYSTEM_PUSHBUTTON; }
  // Tells just the pressed bit. The first test also expects the focusable, focused and unavailable
  // bits, so those have to be added from outside this override.
  long AccessibleState() const override { return FDown ? STATE_SYSTEM_PRESSED : 0; }
  std::string AccessibleDefaultAction() const override { return "Press"; }
  bool AccessibleDoDefaultAction() override {
    // The count lets a test tell that the action ran once, and the true result is what it expects
    // to see as S_OK.
    ++Presses;
    return true;
  }

  // Set directly by a test, with no click and no repaint; the change shows the next time the state
  // is asked for.
  bool FDown = false;
  int Presses = 0;

protected:
  void CreateParams(TCreateParams& params) override {
    TCustomControl::CreateParams(params);
    // The base fills in the parameters first, and or-ing the bit in afterwards keeps the style it
    // chose.
    params.Style |= WS_TABSTOP;
  }
};

// Three rows as simple children, one above the other, 20 pixels each; rows 1 and 3 selected.
class TRowsAccessible : public TAccessible {
public:
  using TAccessible::TAccessible;

protected:
  // Child ids run from 1 to 3. CHILDID_SELF is 0 and stands for the list itself, so each override
  // below has to tell the two apart.
  long ChildCount() override { return 3; }
  long Role(long child) override { return child == CHILDID_SELF ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM; }
  std::wstring Name(long child) override {
    return child == CHILDID_SELF ? L"rows" : L"row " + std::to_wstring(child);
  }
  bool Location(long child, RECT& screen) override {
    // The base gives the whole control's screen rectangle, which is then narrowed to one row while
    // left and right stay. Row 2 runs from top + 20 to top + 40. The rows take 60 of the control's
    // 80 pixels, and the strip left below them is used by the hit test.
    if (!TAccessible::Location(CHILDID_SELF, screen)) return false;
    if (child != CHILDID_SELF) {
      screen.top += (child - 1) * 20;
      screen.bottom = screen.top + 20;
    }
    return true;
  }
  std::vector<long> SelectedChildren() override { return {1, 3}; }
  // Row 2 counts as focused while the control's window has the keyboard focus; -1 says that
  // neither a row nor the list has it.
  long FocusedChild() override { return GetFocus() == Window() ? 2 : -1; }
};

class TRowsControl : public TCustomControl {
public:
  explicit TRowsControl(TWinControl* parent) : TCustomControl(parent) {}

protected:
  TAccessible* CreateAccessible() override { return new TRowsAccessible(Handle()); }
};

// Shows a form with three controls and lets the pending messages run before each test. A test then
// asks for a control's accessible object by its window handle and changes the control behind it.
class AccessibleTest : public ::testing::Test {
protected:
  void SetUp() override {
    FForm.Show();
    FButton.SetBounds(10, 10, 120, 30);
    // A single ampersand marks the accelerator and a doubled one stands for a literal ampersand,
    // so this caption should be read out as "Send & go".
    FButton.SetCaption("&Send && go");
    FRows.SetBounds(10, 60, 200, 80);
    FPlain.SetBounds(10, 150, 50, 20);
    FForm.Handle();
    Application->ProcessMessages();
  }

  // Declared before the controls, because they take its address as their parent. Members are
  // destroyed in reverse order, so the controls go before the form.
  TPlainForm FForm;
  TDrawnButton FButton{&FForm};
  TRowsControl FRows{&FForm};
  TCustomControl FPlain{&FForm};
};

TEST_F(AccessibleTest, ADrawnControlReadsAsItsRoleWithItsCaptionStatesPlaceAndAction) {
  TAccRef a = AccessibleOf(FButton.Handle());
  ASSERT_TRUE(a);
  EXPECT_EQ(AccRole(a), ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(AccName(a), "Send & go");  // the accelerator's mark is not read out
  EXPECT_EQ(AccDefaultAction(a), "Press");
  EXPECT_EQ(AccChildCount(a), 0);

  RECT expected;
  GetClientRect(FButton.Handle(), &expected);
  // Mapping to a null window gives screen coordinates, and the count of 2 takes the rectangle as
  // its two corner points.
  MapWindowPoints(FButton.Handle(), nullptr, reinterpret_cast<POINT*>(&expected), 2);
  RECT at = AccLocation(a);
  EXPECT_TRUE(EqualRect(&at, &expected));

  long state = AccState(a);
  EXPECT_TRUE(state & STATE_SYSTEM_FOCUSABLE);
  EXPECT_FALSE(state & (STATE_SYSTEM_FOCUSED | STATE_SYSTEM_PRESSED | STATE_SYSTEM_UNAVAILABLE));
  FButton.SetFocus();
  FButton.FDown = true;
  state = AccState(a);
  EXPECT_TRUE(state & STATE_SYSTEM_FOCUSED);
  EXPECT_TRUE(state & STATE_SYSTEM_PRESSED);
  EXPECT_EQ(AccFocus(a), CHILDID_SELF);
  // Disabled last, since a disabled window cannot be given the focus that the checks above need.
  FButton.SetEnabled(false);
  EXPECT_TRUE(AccState(a) & STATE_SYSTEM_UNAVAILABLE);

  EXPECT_EQ(a->accDoDefaultAction(ChildVariant(CHILDID_SELF)), S_OK);
  EXPECT_EQ(FButton.Presses, 1);
  // Ids the control does not have are refused, not answered as the control.
  BSTR name = nullptr;
  // The button has no children, so 1 is already an id it does not have.
  EXPECT_EQ(a->get_accName(ChildVariant(1), &name), E_INVALIDARG);
}

TEST_F(AccessibleTest, AnAccessibleNameTakesThePlaceOfTheCaptionAndItsChangeIsAnnounced) {
  TAccRef a = AccessibleOf(FButton.Handle());
  ASSERT_TRUE(a);
  // The same event as both ends of the range limits the hook to name changes. It has to be in
  // place before the name is set, or the event would be missed.
  TWinEventCatcher events(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE);
  ASSERT_TRUE(events.Hooked());
  FButton.SetAccessibleName("Smiles");
  // Out-of-context events come as messages to this thread.
  for (int i = 0; i < 50 && events.Events().empty(); ++i) {
    // The hook's events are delivered only while this thread handles messages, so the loop pumps
    // and sleeps, for about half a second at most (50 times 10 ms).
    Application->ProcessMessages();
    Sleep(10);
  }
  EXPECT_EQ(AccName(a), "Smiles");
  auto changes = events.Of(EVENT_OBJECT_NAMECHANGE, FButton.Handle());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Object, OBJID_CLIENT);
  EXPECT_EQ(changes[0].Child, CHILDID_SELF);
  FButton.SetAccessibleName("Smiles");  // unchanged: nothing to announce
  Application->ProcessMessages();
  // The catcher keeps what it caught earlier, so a total still at 1 means that the second call
  // announced nothing.
  EXPECT_EQ(events.Of(EVENT_OBJECT_NAMECHANGE, FButton.Handle()).size(), 1u);
}

TEST_F(AccessibleTest, AControlWithoutARoleIsLeftToTheSystem) {
  TAccRef a = AccessibleOf(FPlain.Handle());
  ASSERT_TRUE(a);
  EXPECT_EQ(AccRole(a), ROLE_SYSTEM_CLIENT);
}

TEST_F(AccessibleTest, SimpleChildrenAreNamedPlacedNavigatedHitAndSelected) {
  TAccRef a = AccessibleOf(FRows.Handle());
  ASSERT_TRUE(a);
  EXPECT_EQ(AccRole(a), ROLE_SYSTEM_LIST);
  EXPECT_EQ(AccChildNames(a), (std::vector<std::string>{"row 1", "row 2", "row 3"}));
  EXPECT_EQ(AccRole(a, 2), ROLE_SYSTEM_LISTITEM);
  // Starts as a value that is not null, so that finding null afterwards proves the call wrote to
  // it.
  IDispatch* child = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(a->get_accChild(ChildVariant(2), &child), S_FALSE);  // simple: asked about through the parent
  EXPECT_EQ(child, nullptr);

  EXPECT_EQ(AccNavigate(a, CHILDID_SELF, NAVDIR_FIRSTCHILD), 1);
  EXPECT_EQ(AccNavigate(a, CHILDID_SELF, NAVDIR_LASTCHILD), 3);
  EXPECT_EQ(AccNavigate(a, 1, NAVDIR_NEXT), 2);
  EXPECT_EQ(AccNavigate(a, 3, NAVDIR_NEXT), -1);
  EXPECT_EQ(AccNavigate(a, 1, NAVDIR_PREVIOUS), -1);

  RECT second = AccLocation(a, 2);
  RECT whole = AccLocation(a);
  EXPECT_EQ(second.top, whole.top + 20);
  EXPECT_EQ(AccHitTest(a, POINT{second.left + 5, second.top + 5}), 2);
  // Five pixels above the bottom is y = 75 of 80, past the last row's end at 60 but still inside
  // the control, so the list itself answers.
  EXPECT_EQ(AccHitTest(a, POINT{whole.left + 5, whole.bottom - 5}), CHILDID_SELF);  // below the rows
  EXPECT_EQ(AccHitTest(a, POINT{whole.right + 5, whole.top}), -1);

  EXPECT_EQ(AccSelection(a), (std::vector<long>{1, 3}));
  EXPECT_EQ(AccFocus(a), -1);
  FRows.SetFocus();
  EXPECT_EQ(AccFocus(a), 2);
}

TEST_F(AccessibleTest, AnObjectHeldPastItsWindowSaysItIsGoneAndANewWindowAnswersAnew) {
  TAccRef a;
  HWND first;
  {
    // Lives only in this block, while the reference to its accessible object outlives it. The
    // calls after the block therefore reach an object whose window has been destroyed.
    TDrawnButton gone(&FForm);
    gone.SetCaption("Gone");
    first = gone.Handle();
    a = AccessibleOf(first);
    ASSERT_TRUE(a);
    EXPECT_EQ(AccName(a), "Gone");
  }
  BSTR name = nullptr;
  EXPECT_EQ(a->get_accName(ChildVariant(CHILDID_SELF), &name), RPC_E_DISCONNECTED);
  EXPECT_EQ(name, nullptr);
  long count = 0;
  EXPECT_EQ(a->get_accChildCount(&count), RPC_E_DISCONNECTED);
  EXPECT_EQ(a->accDoDefaultAction(ChildVariant(CHILDID_SELF)), RPC_E_DISCONNECTED);

  // The window of a living control goes and comes back: the old object is gone, the new one answers.
  TAccRef before = AccessibleOf(FButton.Handle());
  ASSERT_TRUE(before);
  FButton.SetParent(nullptr);
  FButton.SetParent(&FForm);
  // The handle is asked for again after the two parent changes, because the one used for the
  // earlier object belonged to the window that went away.
  HWND again = FButton.Handle();
  EXPECT_EQ(before->get_accName(ChildVariant(CHILDID_SELF), &name), RPC_E_DISCONNECTED);
  TAccRef after = AccessibleOf(again);
  ASSERT_TRUE(after);
  EXPECT_EQ(AccName(after), "Send & go");
}

}  // namespace

namespace {

TEST(AccessibleLabel, ALabelReadsAsStaticTextNamedByItsCaptionAndTellsWhenItChanges) {
  TPlainForm form;
  TLabel label(&form);
  label.SetBounds(10, 10, 100, 20);
  label.SetCaption("Маша, Оля");
  form.Show();
  Application->ProcessMessages();
  TAccRef a = AccessibleOf(label.Handle());
  ASSERT_TRUE(a);
  EXPECT_EQ(AccRole(a), ROLE_SYSTEM_STATICTEXT);
  EXPECT_EQ(AccName(a), "Маша, Оля");
  EXPECT_TRUE(AccState(a) & STATE_SYSTEM_READONLY);
  TWinEventCatcher events(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE);
  ASSERT_TRUE(events.Hooked());
  label.SetCaption("Маша, Оля, Петя");
  // Waits for an event of this label's window, not just any name change, so another window's event
  // cannot end the wait early.
  for (int i = 0; i < 50 && events.Of(EVENT_OBJECT_NAMECHANGE, label.Handle()).empty(); ++i) {
    Application->ProcessMessages();
    Sleep(10);
  }
  EXPECT_EQ(events.Of(EVENT_OBJECT_NAMECHANGE, label.Handle()).size(), 1u);
  EXPECT_EQ(AccName(a), "Маша, Оля, Петя");
}

TEST(AccessibleFrame, AWindowIsNamedByItsCaptionAndKeepsTheSystemsPartsAsItsChildren) {
  TPlainForm form;
  form.SetCaption("Entering the chat");
  form.Show();
  Application->ProcessMessages();
  // OBJID_WINDOW asks for the object of the whole window, frame included, and not the one of its
  // client area.
  TAccRef frame = AccessibleOf(form.Handle(), OBJID_WINDOW);
  ASSERT_TRUE(frame);
  EXPECT_EQ(AccName(frame), "Entering the chat");
  EXPECT_EQ(AccRole(frame), ROLE_SYSTEM_WINDOW);
  // Its parts are the system's where it tells them (title bar, client area...), else the client area
  // alone: either way a reader walking down finds the client area and the controls in it.
  const long count = AccChildCount(frame);
  ASSERT_GT(count, 0);
  bool clientFound = false;
  for (long i = 1; i <= count && !clientFound; ++i) {
    IDispatch* part = nullptr;
    // A part may be a simple child with no object of its own; such a part cannot be the client
    // area looked for, so it is passed over.
    if (frame->get_accChild(ChildVariant(i), &part) != S_OK || !part) continue;
    IAccessible* acc = nullptr;
    if (SUCCEEDED(part->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&acc)))) {
      TAccRef child(acc);
      HWND window = nullptr;
      // The role alone would not do, since another window's client area has it too; the object
      // must also lead back to the form's own window.
      clientFound = AccRole(child) == ROLE_SYSTEM_CLIENT && SUCCEEDED(WindowFromAccessibleObject(acc, &window)) &&
                    window == form.Handle();
    }
    part->Release();
  }
  EXPECT_TRUE(clientFound);
  VARIANT first;
  VariantInit(&first);
  EXPECT_EQ(frame->accNavigate(NAVDIR_FIRSTCHILD, ChildVariant(CHILDID_SELF), &first), S_OK);
  // The answer may hold a reference to an object, which clearing the variant releases.
  VariantClear(&first);
}

}  // namespace
