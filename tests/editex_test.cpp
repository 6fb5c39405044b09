// The input box that keeps pasted line breaks, the owning object list and the single-line input dialog,
// with real windows and the real clipboard under Wine.
#include "controls/EditEx.h"
#include "controls/ObjList.h"
#include "platform/Clipboard.h"
#include "platform/Forms.h"
#include "platform/InputQuery.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include "tests/TestApplication.h"
#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Line breaks of pasted text

TEST(JoinPastedLinesTest, EveryKindOfLineBreakBecomesABar) {
  // Text is what was copied and Line what the box should hold; both are bytes in the 1251 code
  // page.
  struct TCase {
    const char* Name;
    std::string Text, Line;
  };
  // The cases fit one rule: reading from the left, two different break characters side by side
  // count as one break, while a repeated character starts a new one. So CR LF CR is the pair CR LF
  // and then a lone CR, which gives two bars with an empty line between them, "a |  | b". A break
  // at the very end leaves a bar too.
  const TCase cases[] = {
      {"no break", "plain", "plain"},
      {"empty", "", ""},
      {"CR LF", "a\r\nb", "a | b"},
      {"lone CR", "a\rb", "a | b"},
      {"lone LF", "a\nb", "a | b"},
      {"all three", "a\r\nb\rc\nd", "a | b | c | d"},
      {"two lines each ended", "one\r\ntwo\r\n", "one | two | "},
      {"empty line between", "a\r\n\r\nb", "a |  | b"},
      {"CR before CR LF is two breaks", "a\r\r\nb", "a |  | b"},
      {"LF CR is one break", "a\n\rb", "a | b"},
      {"two lines each ended by LF CR", "one\n\rtwo\n\r", "one | two | "},
      {"LF CR LF is two breaks", "a\n\r\nb", "a |  | b"},
      {"CR LF CR is two breaks", "a\r\n\rb", "a |  | b"},
      {"LF LF is two breaks", "a\n\nb", "a |  | b"},
      {"only a break", "\r\n", " | "},
      {"bar and Cyrillic kept", "\xEF\xF0\xE8|\xE2\xE5\xF2\n", "\xEF\xF0\xE8|\xE2\xE5\xF2 | "},
  };
  for (const TCase& c : cases) EXPECT_EQ(JoinPastedLines(c.Text), c.Line) << c.Name;
}

// ---------------------------------------------------------------------------------------------------------
// The input box

// A form on screen with the input box, borderless (Wine hides those at once without a window manager).
class EditExTest : public ::testing::Test {
protected:
  void SetUp() override {
    form.SetBorderStyle(TBorderStyle::bsNone);
    form.SetBounds(20, 20, 400, 100);
    edit.SetBounds(10, 10, 380, 24);
    form.Show();
  }
  // Runs before the fixture's members are destroyed, so messages still queued for the form and the
  // box are handled while both windows exist.
  void TearDown() override { Application->ProcessMessages(); }

  // Puts UTF-16 text alone on the clipboard, as a Unicode program copies it.
  void PutUnicode(const std::wstring& text) {
    // SetClipboardData needs the clipboard open, so this object has to live to the end of the
    // function. Clearing first drops other formats left from an earlier copy.
    TClipboard clipboard(form.Handle());
    clipboard.Clear();
    // The terminating null is part of the clipboard format, hence one more character: "ab" takes 6
    // bytes with the 2-byte wchar_t of Windows.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), text.c_str(), bytes);
    GlobalUnlock(block);
    // After success the system owns the block, so it must not be freed here. A failed ASSERT
    // leaves this helper but not the test that called it.
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
  }
  // Takes 1251 bytes but still offers them as UTF-16, so the box has to convert them back when it
  // pastes.
  void Put1251(const std::string& text) { PutUnicode(Cp1251ToWide(text)); }
  void ClearClipboard() {
    TClipboard clipboard(form.Handle());
    clipboard.Clear();
  }
  // The length counts from the start of the selection, so the start is set first. A length of 0
  // just places the caret.
  void Select(int start, int length) {
    edit.SetSelStart(start);
    edit.SetSelLength(length);
  }

  // The form is declared before the box that is given its address, so the box is destroyed first
  // and does not outlive the form.
  TForm form;
  TEditEx edit{&form};
};

TEST_F(EditExTest, PasteTurnsLineBreaksIntoBarsInPlaceOfTheSelection) {
  // SelStart and SelLength describe the selection before the paste, and Caret the position after
  // it. A MaxLength of 0 stands for no limit here.
  struct TCase {
    const char* Name;
    std::string Text;
    int SelStart, SelLength, MaxLength;
    std::wstring Clipboard;
    std::string Result;
    int Caret;
  };
  // The limited cases go by the room left, counted after the breaks have become bars. "XY" with a
  // limit of 10 leaves 8 characters, so "a | b | c | d" is cut to "a | b | " and the caret ends at
  // 1 + 8 = 9. In "0123456789" the 3 selected characters give up their room, so "abc" fits and the
  // caret ends at 2 + 3 = 5.
  const TCase cases[] = {
      {"caret between X and Y", "XY", 1, 0, 0, L"a\r\nb\rc\nd", "Xa | b | c | dY", 14},
      {"selection replaced", "Hello world", 6, 5, 0, L"there\r\n", "Hello there | ", 14},
      {"whole text replaced", "old", 0, 3, 0, L"new", "new", 3},
      {"lines ended by LF CR", "", 0, 0, 0, L"one\n\rtwo\n\r", "one | two | ", 12},
      {"MaxLength cuts what does not fit", "XY", 1, 0, 10, L"a\r\nb\rc\nd", "Xa | b | Y", 9},
      {"the selection's room counts", "0123456789", 2, 3, 10, L"abcdef", "01abc56789", 5},
      {"a full box takes nothing", "0123456789", 10, 0, 10, L"abc", "0123456789", 10},
      {"Cyrillic arrives as 1251", "", 0, 0, 0, L"\x041F\x0440\x0438\x0432\x0435\x0442\r\n\x043C\x0438\x0440",
       "\xCF\xF0\xE8\xE2\xE5\xF2 | \xEC\xE8\xF0", 12},
      {"letters outside 1251 become question marks", "", 0, 0, 0, L"\x4E2D\x20AC", "?\x88", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    edit.SetMaxLength(c.MaxLength);
    edit.SetText(c.Text);
    // Forgets what setting the text may have left to undo, so that the EM_UNDO below can take back
    // nothing but the paste.
    SendMessageW(edit.Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
    Select(c.SelStart, c.SelLength);
    PutUnicode(c.Clipboard);
    SendMessageW(edit.Handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(edit.Text(), c.Result);
    EXPECT_EQ(edit.SelStart(), c.Caret);
    EXPECT_EQ(edit.SelLength(), 0);
    // One step back undoes the whole paste.
    SendMessageW(edit.Handle(), EM_UNDO, 0, 0);
    // If the paste were made of two edits, say deleting the selection and then inserting, one undo
    // could bring back just part of the old text. In the full box nothing was pasted, so the text
    // is the same before and after.
    EXPECT_EQ(edit.Text(), c.Text);
  }
}

TEST_F(EditExTest, CtrlVAndShiftInsertPasteTheSameWay) {
  struct TCase {
    const char* Name;
    std::function<void(HWND)> Paste;
  };
  // 0x16 is the control character that Ctrl+V produces, so the second case sends what the box
  // would get after the key press has been translated.
  const TCase cases[] = {
      {"paste message", [](HWND h) { SendMessageW(h, WM_PASTE, 0, 0); }},
      {"Ctrl+V", [](HWND h) { SendMessageW(h, WM_CHAR, 0x16, 1); }},
      {"Shift+Insert",
       [](HWND h) {
         // A sent WM_KEYDOWN does not change the key state that GetKeyState reports, so Shift has
         // to be marked as held in the thread's keyboard state. The high bit, 0x80, means down.
         // The old value is put back afterwards, or the cases and tests that follow would run with
         // Shift held.
         BYTE keys[256] = {};
         GetKeyboardState(keys);
         const BYTE shift = keys[VK_SHIFT];
         keys[VK_SHIFT] = 0x80;
         SetKeyboardState(keys);
         SendMessageW(h, WM_KEYDOWN, VK_INSERT, 1);
         keys[VK_SHIFT] = shift;
         SetKeyboardState(keys);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    edit.SetText("[]");
    Select(1, 0);
    Put1251("one\r\ntwo");
    c.Paste(edit.Handle());
    EXPECT_EQ(edit.Text(), "[one | two]");
  }
}

TEST_F(EditExTest, WithoutTextOnTheClipboardOrInAReadOnlyBoxPasteDoesNothing) {
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only box" : "empty clipboard");
    edit.SetReadOnly(readOnly);
    edit.SetText("keep me");
    Select(2, 3);
    // The read-only box gets text it could paste, so its own state is the one thing that can stop
    // the paste. The writable box is tried with nothing to paste.
    if (readOnly) Put1251("a\r\nb");
    else ClearClipboard();
    SendMessageW(edit.Handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(edit.Text(), "keep me");
    // The selection has to survive as well: replacing "ep " with an empty string would delete it.
    EXPECT_EQ(edit.SelStart(), 2);
    EXPECT_EQ(edit.SelLength(), 3);
  }
}

TEST_F(EditExTest, TypingIsNotChanged) {
  edit.SetText("");
  // The bar is typed on purpose: it is what a pasted break turns into, yet as a typed character it
  // stays as it is, without spaces around it. U+0416 comes back as the 1251 byte C6.
  for (wchar_t ch : std::wstring(L"a|\x0416")) SendMessageW(edit.Handle(), WM_CHAR, ch, 1);
  EXPECT_EQ(edit.Text(), "a|\xC6");
}

TEST_F(EditExTest, SelectionCanBeReadAndReplaced) {
  edit.SetMaxLength(0);
  edit.SetText("0123456789");
  Select(2, 3);
  EXPECT_EQ(edit.SelStart(), 2);
  EXPECT_EQ(edit.SelLength(), 3);
  EXPECT_EQ(edit.SelText(), "234");
  // Two letters take the place of the three selected digits, so the text shrinks to 9 characters
  // and the caret lands behind the new letters, at 2 + 2 = 4.
  edit.SetSelText("\xC6\xC6");  // "ЖЖ"
  EXPECT_EQ(edit.Text(), "01\xC6\xC6" "56789");
  EXPECT_EQ(edit.SelStart(), 4);
  EXPECT_EQ(edit.SelLength(), 0);
  EXPECT_EQ(edit.SelText(), "");
  // A length past the end selects up to the end.
  Select(7, 100);
  // Of the 9 characters now in the box, 2 are left from position 7 on.
  EXPECT_EQ(edit.SelLength(), 2);
  EXPECT_EQ(edit.SelText(), "89");
  // Selecting sets no text: the box keeps what it has.
  EXPECT_EQ(edit.Text(), "01\xC6\xC6" "56789");
}

TEST(EditExWithoutWindowTest, SelectionIsEmptyUntilTheWindowExists) {
  TEditEx edit;
  edit.SetText("abc");
  edit.SetSelLength(2);
  EXPECT_EQ(edit.SelLength(), 0);
  EXPECT_EQ(edit.SelText(), "");
  // Setting and reading the selection must not create the window as a side effect.
  EXPECT_FALSE(edit.HandleAllocated());
}

// ---------------------------------------------------------------------------------------------------------
// The owning list

// Notes its own end in a shared log, and what the list it watches holds at that moment.
struct TProbe {
  // The log is kept by reference and written to by the destructor, so it has to outlive the probe.
  TProbe(std::vector<std::string>& log, std::string name) : Log(log), Name(std::move(name)) {}
  ~TProbe() {
    Log.push_back(Name);
    if (Watched) Log.push_back("count=" + std::to_string(Watched->Count()));
  }
  std::vector<std::string>& Log;
  std::string Name;
  // The watched list is not owned. It is read in the destructor, so it must still exist when the
  // probe ends; nullptr means that the name alone is logged.
  const TObjectList<TProbe>* Watched = nullptr;
};

class ObjectListTest : public ::testing::Test {
protected:
  // a, b, c in this order.
  void Fill() {
    // The list owns the probes and items just remembers their addresses, which dangle once the
    // list has freed them. Comparing such a pointer is all a test may do with it then.
    for (const char* name : {"a", "b", "c"}) items.push_back(list.Add(std::make_unique<TProbe>(freed, name)));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TProbe* p : list) names.push_back(p->Name);
    return names;
  }
  // Declared before the list so that it is destroyed after it: probes still in the list at the end
  // of a test write their names here.
  std::vector<std::string> freed;
  std::vector<TProbe*> items;
  TObjectList<TProbe> list;
};

TEST_F(ObjectListTest, AddKeepsOrderAndIndexOfFindsTheElement) {
  Fill();
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i], items[i]);
    EXPECT_EQ(list.IndexOf(items[i]), i);
  }
  TProbe stranger(freed, "stranger");
  EXPECT_EQ(list.IndexOf(&stranger), -1);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  EXPECT_THROW(list[3], std::out_of_range);
  EXPECT_THROW(list[-1], std::out_of_range);
  EXPECT_THROW(list.Add(nullptr), std::invalid_argument);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(freed.empty());
}

TEST_F(ObjectListTest, RemoveAndDeleteFreeButExtractHandsOver) {
  struct TCase {
    const char* Name;
    // Returns what the caller now owns: the element for Extract, nullptr where the list has
    // already freed it.
    std::function<std::unique_ptr<TProbe>(TObjectList<TProbe>&, TProbe* b)> Take;
    bool Freed;
  };
  const TCase cases[] = {
      {"Remove", [](TObjectList<TProbe>& l, TProbe* b) { EXPECT_EQ(l.Remove(b), 1); return nullptr; }, true},
      {"Delete", [](TObjectList<TProbe>& l, TProbe*) { l.Delete(1); return nullptr; }, true},
      {"Extract", [](TObjectList<TProbe>& l, TProbe* b) { return l.Extract(b); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clearing the list frees the probes of the case before, which log their names, so the log is
    // emptied after that and not before. The old addresses in items go too, since Fill appends and
    // items[1] must be the new b.
    list.Clear();
    items.clear();
    freed.clear();
    Fill();
    // The element is out of the list before it goes.
    items[1]->Watched = &list;
    // The count is already 2 when b is destroyed, so an element that looks at its list from its
    // destructor no longer finds itself there.
    const std::vector<std::string> end{"b", "count=2"};
    std::unique_ptr<TProbe> taken = c.Take(list, items[1]);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(freed, c.Freed ? end : std::vector<std::string>{});
    EXPECT_EQ(taken.get(), c.Freed ? nullptr : items[1]);
    // Ends the extracted element, which until now had logged nothing. After Remove and Delete the
    // pointer is null and this does nothing, so a second "b" in the log would mean a double free.
    taken.reset();
    EXPECT_EQ(freed, end) << "freed once, by its one owner";
  }
  // What the list does not hold is neither freed nor handed over.
  TProbe stranger(freed, "stranger");
  EXPECT_EQ(list.Remove(&stranger), -1);
  EXPECT_EQ(list.Extract(&stranger), nullptr);
  // The last case left a and c, so 2 is the first index past the end.
  EXPECT_THROW(list.Delete(2), std::out_of_range);
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(ObjectListTest, ClearAndTheListsEndFreeEveryElementInOrder) {
  Fill();
  // An element that looks at the list while it goes finds it already empty.
  items[1]->Watched = &list;
  list.Clear();
  // "count=0" comes before "c": the list gives up all its elements before it destroys the first,
  // so b sees an empty list although c still exists.
  EXPECT_EQ(freed, (std::vector<std::string>{"a", "b", "count=0", "c"}));
  EXPECT_EQ(list.Count(), 0);
  {
    TObjectList<TProbe> local;
    local.Add(std::make_unique<TProbe>(freed, "x"));
    local.Add(std::make_unique<TProbe>(freed, "y"));
    // moved is destroyed before local. Had local kept its pointers, x and y would be freed a
    // second time, which the log below would show.
    TObjectList<TProbe> moved = std::move(local);
    EXPECT_EQ(local.Count(), 0);
    EXPECT_EQ(moved.Count(), 2);
  }
  EXPECT_EQ(freed, (std::vector<std::string>{"a", "b", "count=0", "c", "x", "y"}));
}

TEST_F(ObjectListTest, ChangingTheListWhileIteratingFailsInsteadOfWalkingFreedMemory) {
  Fill();
  int visited = 0;
  EXPECT_THROW(
      {
        for (TProbe* p : list) {
          ++visited;
          if (p->Name == "a") list.Remove(p);
        }
      },
      std::logic_error);
  // The removal itself succeeds; stepping on to the next element is what throws. So the body has
  // run once, a is freed, and b and c are still in the list.
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(freed, std::vector<std::string>{"a"});
  // Walking the indices backwards is the way to remove while walking.
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list[i]->Name == "c") list.Delete(i);
  EXPECT_EQ(Names(), std::vector<std::string>{"b"});
}

// ---------------------------------------------------------------------------------------------------------
// The input dialog

struct TFoundDialog {
  // Passed through the LPARAM of the enumeration: Caption goes in, Dialog comes out and stays null
  // when nothing matches.
  HWND Dialog = nullptr;
  std::wstring Caption;
};

// Returning FALSE stops the enumeration at the first match. Hidden windows are passed over, so a
// dialog that has been created but not yet shown does not count as found.
BOOL CALLBACK FindDialog(HWND h, LPARAM l) {
  auto* found = reinterpret_cast<TFoundDialog*>(l);
  wchar_t text[256] = {};
  GetWindowTextW(h, text, 256);
  if (IsWindowVisible(h) && found->Caption == text) {
    found->Dialog = h;
    return FALSE;
  }
  return TRUE;
}

// The visible dialog of this thread with this caption, or nullptr.
HWND DialogWithCaption(const std::string& caption) {
  TFoundDialog found{nullptr, Cp1251ToWide(caption)};
  // The result is ignored because it is also FALSE when the callback stops early, that is, when
  // the dialog was found.
  EnumThreadWindows(GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&found));
  return found.Dialog;
}

std::vector<HWND> Children(HWND parent, const wchar_t* className) {
  std::vector<HWND> found;
  for (HWND h = FindWindowExW(parent, nullptr, className, nullptr); h; h = FindWindowExW(parent, h, className, nullptr))
    found.push_back(h);
  return found;
}

std::string WindowText(HWND h) {
  // One character more than the length, for the null that GetWindowTextW writes; pop_back takes it
  // off again. An empty text needs a buffer of 1 and comes back empty.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  GetWindowTextW(h, text.data(), static_cast<int>(text.size()));
  text.pop_back();
  return WideToCp1251(text);
}

HWND ButtonWithText(HWND dialog, const std::string& text) {
  for (HWND b : Children(dialog, L"BUTTON"))
    if (WindowText(b) == text) return b;
  return nullptr;
}

// Also the key by which the dialog is found, so no other visible window of this thread may carry
// this caption while a script is due.
const std::string kCaption = "\xD1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE5";  // "Сообщение"
const std::string kPrompt = "\xD2\xE5\xEA\xF1\xF2 \xF1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xFF:";  // "Текст сообщения:"
const std::string kOld = "\xF1\xF2\xE0\xF0\xEE\xE5";  // "старое"

// Runs InputQuery and, once its dialog is on screen, hands the dialog and its edit box to a script that
// answers it as the user would. A dialog the script leaves open is cancelled after a while and fails the
// test instead of hanging the run.
class TDialogRun {
public:
  using TScript = std::function<void(HWND dialog, HWND edit)>;
  // InputQuery does not return until the dialog is closed, so the script has to run from inside
  // that call. The timer does this: its ticks arrive through the messages handled while the dialog
  // is open.
  bool Run(std::string& value, const TScript& script) {
    TTimer poll;
    poll.SetInterval(20);
    int polls = 0;
    bool answered = false;
    poll.OnTimer = [&](TObject*) {
      HWND dialog = DialogWithCaption(kCaption);
      if (!answered && dialog) {
        // Set before the script runs, so that a tick arriving while the script is still at work
        // cannot start it again.
        answered = true;
        const std::vector<HWND> edits = Children(dialog, L"EDIT");
        EXPECT_EQ(edits.size(), 1u);
        script(dialog, edits.empty() ? nullptr : edits[0]);
      } else if (++polls == 500 && dialog) {
        // Ticks that do not start the script are counted, so at 20 ms each the limit is reached
        // after about 10 seconds. Closing the dialog lets InputQuery return and the run go on.
        ADD_FAILURE() << "the dialog did not close";
        PostMessageW(dialog, WM_CLOSE, 0, 0);
      }
    };
    const bool ok = InputQuery(kCaption, kPrompt, value);
    EXPECT_TRUE(answered) << "the dialog never showed";
    return ok;
  }
};

// The characters are posted, not sent, so they wait in the queue until the script has returned and
// then arrive in the order they were posted, together with the keys from Key.
void Type(HWND edit, const std::wstring& text) {
  for (wchar_t ch : text) PostMessageW(edit, WM_CHAR, ch, 1);
}
// Posting also matters for Tab, Enter and Esc: dialog keys are commonly handled in the message
// loop, which a sent message would bypass.
void Key(HWND h, WPARAM key) { PostMessageW(h, WM_KEYDOWN, key, 1); }

TEST(InputQueryTest, DialogShowsCaptionPromptAndTheSelectedValueInTheMiddleOfTheScreen) {
  std::string value = kOld;
  TDialogRun run;
  const bool ok = run.Run(value, [](HWND dialog, HWND edit) {
    EXPECT_EQ(WindowText(dialog), kCaption);
    bool promptShown = false;
    for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
      if (WindowText(h) == kPrompt && IsWindowVisible(h)) promptShown = true;
    EXPECT_TRUE(promptShown);
    EXPECT_EQ(WindowText(edit), kOld);
    // Preset to values that cannot be right, so a message that fills in nothing does not pass for
    // a selection from 0.
    DWORD start = 99, end = 99;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, kOld.size()) << "the value is selected";
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 255);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_NE(ButtonWithText(dialog, "OK"), nullptr);
    EXPECT_NE(ButtonWithText(dialog, "\xCE\xF2\xEC\xE5\xED\xE0"), nullptr);  // "Отмена"
    RECT r;
    GetWindowRect(dialog, &r);
    // One pixel of tolerance, because halving an odd width or height rounds.
    EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    // Every control lies inside the dialog.
    RECT client;
    GetClientRect(dialog, &client);
    for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      RECT c;
      GetWindowRect(h, &c);
      // A RECT is two points in a row, so mapping 2 points turns the whole rectangle from screen
      // into client coordinates.
      MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&c), 2);
      EXPECT_TRUE(c.left >= 0 && c.top >= 0 && c.right <= client.right && c.bottom <= client.bottom)
          << WindowText(h);
    }
    // A script has to end by answering the dialog, otherwise the run waits for the time limit and
    // fails.
    Key(edit, VK_ESCAPE);
  });
  EXPECT_FALSE(ok);
}

TEST(InputQueryTest, AnswersFollowTheKeysAndButtonsUsed) {
  struct TCase {
    const char* Name;
    TDialogRun::TScript Script;
    bool Ok;
    std::string Value;
  };
  const std::wstring typed = L"\x043D\x043E\x0432\x043E\x0435";  // "новое"
  const std::string typed1251 = "\xED\xEE\xE2\xEE\xE5";
  // The keys are all posted to the edit box, even after Tab has moved the focus, so the expected
  // results require Enter to act on the focused control. Tab goes from the box to OK, to Cancel
  // and back to the box: two Tabs make Enter cancel, three return to the start.
  const TCase cases[] = {
      {"typed over the selection, Enter", [&](HWND, HWND e) { Type(e, typed); Key(e, VK_RETURN); }, true, typed1251},
      {"typed, Esc", [&](HWND, HWND e) { Type(e, typed); Key(e, VK_ESCAPE); }, false, kOld},
      {"typed, window closed", [&](HWND d, HWND e) { Type(e, typed); PostMessageW(d, WM_CLOSE, 0, 0); }, false, kOld},
      {"OK button", [&](HWND d, HWND e) { Type(e, typed); PostMessageW(ButtonWithText(d, "OK"), BM_CLICK, 0, 0); },
       true, typed1251},
      {"Enter on the Cancel button reached by Tab",
       [&](HWND, HWND e) { Type(e, typed); Key(e, VK_TAB); Key(e, VK_TAB); Key(e, VK_RETURN); }, false, kOld},
      {"Tab round to the edit box selects it again",
       [&](HWND, HWND e) {
         Type(e, typed);
         // Coming back by Tab selects the whole text, so the "x" typed next replaces the word
         // instead of following it.
         for (int i = 0; i < 3; ++i) Key(e, VK_TAB);
         Type(e, L"x");
         Key(e, VK_RETURN);
       },
       true, "x"},
      {"typing stops at 255 characters", [&](HWND, HWND e) { Type(e, std::wstring(300, L'z')); Key(e, VK_RETURN); },
       true, std::string(255, 'z')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string value = kOld;
    TDialogRun run;
    EXPECT_EQ(run.Run(value, c.Script), c.Ok);
    EXPECT_EQ(value, c.Value);
  }
}

TEST(InputQueryTest, HookAnswersInsteadOfTheDialog) {
  std::vector<std::string> asked;
  // Notes the value before changing it, so asked shows what the caller passed in. "cancel" is
  // changed and then refused, "long" is answered with 300 characters, and other values get a "!".
  TInputQueryHook hook([&](const std::string& caption, const std::string& prompt, std::string& value) {
    asked = {caption, prompt, value};
    value = value == "cancel" ? "changed anyway" : value == "long" ? std::string(300, 'q') : value + "!";
    return value != "changed anyway";
  });
  struct TCase {
    std::string Value;
    bool Ok;
    std::string Result;
  };
  // The hook's answer is held to the same 255 characters as typed text: 300 go in and 255 come
  // out.
  const TCase cases[] = {
      {kOld, true, kOld + "!"},
      {"cancel", false, "cancel"},  // Cancel leaves the value as it was, whatever the hook did with its copy
      {"long", true, std::string(255, 'q')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    std::string value = c.Value;
    EXPECT_EQ(InputQuery(kCaption, kPrompt, value), c.Ok);
    EXPECT_EQ(value, c.Result);
    EXPECT_EQ(asked, (std::vector<std::string>{kCaption, kPrompt, c.Value}));
  }
  EXPECT_EQ(DialogWithCaption(kCaption), nullptr);
}

TEST(InputQueryTest, HooksNestAndEndInAnyOrder) {
  // Makes a hook that accepts with a fixed text. The pointer is captured, not the characters,
  // which is enough for string literals because they last for the whole program.
  auto answer = [](const char* text) {
    return [text](const std::string&, const std::string&, std::string& value) {
      value = text;
      return true;
    };
  };
  std::string value;
  EXPECT_EQ(TInputQueryHook::Current(), nullptr);
  {
    TInputQueryHook outer(answer("outer"));
    {
      TInputQueryHook inner(answer("inner"));
      ASSERT_TRUE(InputQuery("c", "p", value));
      EXPECT_EQ(value, "inner");
    }
    // With the inner hook gone, the one it covered answers again.
    ASSERT_TRUE(InputQuery("c", "p", value));
    EXPECT_EQ(value, "outer");
  }
  EXPECT_EQ(TInputQueryHook::Current(), nullptr);
  // The older one going first leaves the newer one answering, and nothing behind it.
  auto outer = std::make_unique<TInputQueryHook>(answer("outer"));
  auto inner = std::make_unique<TInputQueryHook>(answer("inner"));
  outer.reset();
  ASSERT_TRUE(InputQuery("c", "p", value));
  EXPECT_EQ(value, "inner");
  // The end of the newer hook must not bring back the older one, which no longer exists; Current
  // has to be null.
  inner.reset();
  EXPECT_EQ(TInputQueryHook::Current(), nullptr);
}

}  // namespace
