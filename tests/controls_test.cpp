// Real windows under Wine: mouse and keyboard routing, edit boxes, alignment, forms, timers and the
// application's error report. Messages are sent straight to the windows, so nothing depends on where
// the pointer is or which window the desktop thinks is active.
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/StdCtrls.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include "tests/TestApplication.h"
#include <windows.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace testgdi {
// A negative result means the objects cannot be counted here; the leak test at the end then skips
// itself.
int LiveGdiObjects();  // graphics_test.cpp
}

namespace {

using quillotest::UnexpectedBox;

// Answers message boxes for the duration of a test and keeps what they said.
class TBoxRecorder {
public:
  // One message box as the hook received it: both strings are kept byte for byte, so the tests can
  // compare them with 1251 literals.
  struct TBox {
    std::string Text, Caption;
    unsigned Flags;
  };
  // The hook holds this object's address, so the recorder has to outlive every box it is meant to
  // answer. Boxes are answered with the same value throughout, without opening a window.
  explicit TBoxRecorder(int answer = IDOK) {
    Application->MessageBoxHook = [this, answer](const std::string& text, const std::string& caption, unsigned flags) {
      Boxes.push_back({text, caption, flags});
      return answer;
    };
  }
  // Puts back UnexpectedBox rather than the hook found at construction, so recorders cannot be
  // nested: the end of an inner one would also disconnect the outer one.
  ~TBoxRecorder() { Application->MessageBoxHook = UnexpectedBox; }
  std::vector<TBox> Boxes;
};

// Far longer than any wait below: a broken loop fails its test instead of hanging the run.
constexpr UINT kWatchdogMs = 10000;
// Plain globals, because a timer callback receives no pointer to the object that started the
// timer.
bool gWatchdogFired = false;
TForm* gModalForm = nullptr;
// None of the modal tests expects this value, so a dialog ended by the watchdog shows up as a
// wrong result.
constexpr TModalResult kWatchdogResult = -1;

// Runs when the waiting loop dispatches the timer's message, so it can only rescue a loop that
// still handles messages. A modal loop is ended through its form's result; PumpUntil looks at the
// flag instead.
void CALLBACK WatchdogProc(HWND, UINT, UINT_PTR, DWORD) {
  gWatchdogFired = true;
  if (gModalForm) gModalForm->SetModalResult(kWatchdogResult);
}

// Starts the time limit on construction and ends it on destruction. There is one set of globals,
// so only one may exist at a time: an inner watchdog would clear the flag and the form of the
// outer one.
class TWatchdog {
public:
  explicit TWatchdog(TForm* modal = nullptr) {
    gWatchdogFired = false;
    gModalForm = modal;
    // With no window the system ignores the id passed in and returns a new one, which KillTimer
    // needs later.
    FId = SetTimer(nullptr, 0, kWatchdogMs, WatchdogProc);
  }
  ~TWatchdog() {
    KillTimer(nullptr, FId);
    gModalForm = nullptr;
  }

private:
  UINT_PTR FId;
};

// Runs the application's message loop until done() holds; false when the watchdog ended the wait.
bool PumpUntil(const std::function<bool()>& done) {
  // The condition is tested before each message, so one that already holds returns without
  // handling any.
  TWatchdog watchdog;
  while (!done() && !gWatchdogFired) Application->HandleMessage();
  // Asked once more instead of returning the flag, so a condition that came true together with the
  // watchdog still counts as met.
  return done();
}

// Use this instead of a bare ShowModal: a dialog that never ends comes back with kWatchdogResult
// after ten seconds.
TModalResult ShowModalGuarded(TForm& form) {
  TWatchdog watchdog(&form);
  return form.ShowModal();
}

// A form on screen, away from the middle where Xvfb puts the pointer. Without a window manager, Wine
// waits two seconds for every framed window it hides; borderless ones it hides at once.
class TTestForm : public TForm {
public:
  // The alignment and resize tests pass bsSizeable to get a real window frame; the others keep the
  // quick borderless default.
  explicit TTestForm(TBorderStyle border = TBorderStyle::bsNone) {
    SetBounds(20, 20, 300, 200);
    SetBorderStyle(border);
  }
};

class ControlsTest : public ::testing::Test {
protected:
  // Runs after the test's local forms and timers are gone, and empties the queue so that leftover
  // messages do not reach the next test.
  void TearDown() override { Application->ProcessMessages(); }
};

// ---------------------------------------------------------------------------------------------------------
// Mouse

class TProbeControl : public TCustomControl {
public:
  // Turns each mouse event into one line of text, so a test can compare a whole sequence, order
  // included, with a single list. Tests may replace single handlers afterwards.
  explicit TProbeControl(TWinControl* parent) : TCustomControl(parent) {
    SetControlStyle(csCaptureMouse | csClickEvents);
    SetBounds(10, 10, 50, 40);
    // Captured by copy in the two handlers below, since this local is gone once the constructor
    // returns.
    auto button = [](TMouseButton b) { return b == TMouseButton::mbLeft ? "L" : b == TMouseButton::mbRight ? "R" : "M"; };
    OnMouseEnter = [this](TObject*) { Log.push_back("enter"); };
    OnMouseLeave = [this](TObject*) { Log.push_back("leave"); };
    OnMouseMove = [this](TObject*, TShiftState, int x, int y) { Log.push_back("move " + Point(x, y)); };
    OnMouseDown = [this, button](TObject*, TMouseButton b, TShiftState, int x, int y) {
      Log.push_back(std::string("down ") + button(b) + " " + Point(x, y));
    };
    OnMouseUp = [this, button](TObject*, TMouseButton b, TShiftState, int x, int y) {
      Log.push_back(std::string("up ") + button(b) + " " + Point(x, y));
    };
    OnClick = [this](TObject*) { Log.push_back("click"); };
  }
  std::vector<std::string> Log;
  // Adds the flag to the style already set; passing csDoubleClicks alone would drop the capture
  // and click flags.
  void EnableDoubleClicks() { SetControlStyle(ControlStyle() | csDoubleClicks); }

private:
  static std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
};

// Sending calls the window procedure directly, so the handlers have run by the time this returns.
// The coordinates are relative to the control and packed into 16 bits each: -3 travels as 0xFFFD
// and must be read back as a signed number.
void SendMouse(TWinControl& c, UINT msg, WPARAM keys, int x, int y) {
  SendMessageW(c.Handle(), msg, keys, MAKELPARAM(x, y));
}

// Keys is the message's wParam: the MK_ flags of the buttons held at that moment, hence 0 for a
// release.
struct TMouseStep {
  UINT Msg;
  WPARAM Keys;
  int X, Y;
};

// The rules behind the expected logs: only a left press followed by a release inside makes a
// click, and enter and leave are reported only when a move or WM_MOUSELEAVE shows the change,
// never by a press alone.
TEST_F(ControlsTest, MouseEventsFollowTheButtonAndThePointer) {
  // The probe is 50 x 40; (60, 5) and (-3, 5) lie outside it.
  struct TCase {
    const char* Name;
    std::vector<TMouseStep> Steps;
    std::vector<std::string> Log;
  };
  // In "dragged out and back in" the press gives no enter, so the move to -3,5 gives no leave
  // either; the move back to 5,5 is the first one inside and brings the enter. In the next case
  // the pointer had entered before the press, so the same outside move logs "leave" first.
  const TCase cases[] = {
      {"enter on the first move, leave on WM_MOUSELEAVE",
       {{WM_MOUSEMOVE, 0, 5, 5}, {WM_MOUSEMOVE, 0, 7, 8}, {WM_MOUSELEAVE, 0, 0, 0}},
       {"enter", "move 5,5", "move 7,8", "leave"}},
      {"left press and release inside",
       {{WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}, {WM_LBUTTONUP, 0, 6, 6}},
       {"down L 5,5", "up L 6,6", "click"}},
      {"release outside",
       {{WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}, {WM_LBUTTONUP, 0, 60, 5}},
       {"down L 5,5", "up L 60,5"}},
      {"right button",
       {{WM_RBUTTONDOWN, MK_RBUTTON, 5, 5}, {WM_RBUTTONUP, 0, 5, 5}},
       {"down R 5,5", "up R 5,5"}},
      {"release without a press",
       {{WM_LBUTTONUP, 0, 5, 5}},
       {"up L 5,5"}},
      {"dragged out and back in",
       {{WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}, {WM_MOUSEMOVE, MK_LBUTTON, -3, 5}, {WM_MOUSEMOVE, MK_LBUTTON, 5, 5},
        {WM_LBUTTONUP, 0, 5, 5}},
       {"down L 5,5", "move -3,5", "enter", "move 5,5", "up L 5,5", "click"}},
      {"captured pointer leaving is noticed on the move",
       {{WM_MOUSEMOVE, 0, 5, 5}, {WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}, {WM_MOUSEMOVE, MK_LBUTTON, -3, 5},
        {WM_LBUTTONUP, 0, -3, 5}},
       {"enter", "move 5,5", "down L 5,5", "leave", "move -3,5", "up L -3,5"}},
      {"WM_MOUSELEAVE while captured is not a leave",
       {{WM_MOUSEMOVE, 0, 5, 5}, {WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}, {WM_MOUSELEAVE, 0, 0, 0},
        {WM_LBUTTONUP, 0, 5, 5}},
       {"enter", "move 5,5", "down L 5,5", "up L 5,5", "click"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new form and probe for each case, so no hover or press state carries over. The form is
    // declared first and therefore outlives its child.
    TTestForm form;
    TProbeControl probe(&form);
    form.Show();
    for (const TMouseStep& s : c.Steps) SendMouse(probe, s.Msg, s.Keys, s.X, s.Y);
    EXPECT_EQ(probe.Log, c.Log);
  }
}

// Both buttons must capture, although only the left one clicks. The release is sent at x = 200,
// outside the 50 pixel wide probe, and must still end the capture.
TEST_F(ControlsTest, MouseIsCapturedFromPressToRelease) {
  TTestForm form;
  TProbeControl probe(&form);
  form.Show();
  for (auto [down, up, keys] : {std::make_tuple(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON),
                                std::make_tuple(WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON)}) {
    SCOPED_TRACE(down == WM_LBUTTONDOWN ? "left" : "right");
    SendMouse(probe, down, keys, 5, 5);
    EXPECT_EQ(GetCapture(), probe.Handle());
    SendMouse(probe, WM_MOUSEMOVE, keys, 200, 5);  // far outside, still ours
    EXPECT_EQ(GetCapture(), probe.Handle());
    SendMouse(probe, up, 0, 200, 5);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

// An exception must not escape through the window procedure into the system's code. It has to end
// as exactly one box, with the mouse capture released as after a normal click.
TEST_F(ControlsTest, ExceptionInAnEventHandlerGoesToTheErrorReport) {
  TBoxRecorder boxes;
  TTestForm form;
  TProbeControl probe(&form);
  // The space ends the last hex escape; a "c" directly after \xE0 would be read as one more hex
  // digit.
  probe.OnClick = [](TObject*) { throw std::runtime_error("\xCE\xF8\xE8\xE1\xEA\xE0 click"); };  // "Ошибка"
  form.Show();
  SendMouse(probe, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
  SendMouse(probe, WM_LBUTTONUP, 0, 5, 5);
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, "\xCE\xF8\xE8\xE1\xEA\xE0 click");
  EXPECT_EQ(GetCapture(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Edit boxes

TEST_F(ControlsTest, EditMaxLengthHoldsForProgramAndTyping) {
  // WindowFirst decides whether the limit meets a live window or only the stored state. Typed
  // needs a live window, so the table has no case with Typed alone.
  struct TCase {
    const char* Name;
    bool WindowFirst;
    bool Typed;
  };
  const TCase cases[] = {
      {"set before the window exists", false, false},
      {"set on a live window", true, false},
      {"typed", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestForm form;
    TEdit edit(&form);
    int changes = 0;
    if (c.WindowFirst) form.Show();
    edit.SetMaxLength(5);
    if (c.Typed) {
      edit.OnChange = [&](TObject*) { ++changes; };
      // WM_CHAR goes straight to the edit box, one message for each key; the lParam of 1 is a
      // repeat count of one.
      for (char ch : std::string("12345")) SendMessageW(edit.Handle(), WM_CHAR, static_cast<WPARAM>(ch), 1);
      EXPECT_EQ(changes, 5) << "every accepted key is a change";
      // These two are over the limit of 5 and must leave no trace in the text.
      for (char ch : std::string("67")) SendMessageW(edit.Handle(), WM_CHAR, static_cast<WPARAM>(ch), 1);
    } else {
      edit.SetText("1234567");
    }
    EXPECT_EQ(edit.Text(), "12345");
    // Shows the form for the case that had no window yet: the shortened text has to survive the
    // creation of the window.
    form.Show();
    EXPECT_EQ(edit.Text(), "12345");
    // Room for 15 characters and the terminator, so all seven would be visible here if the window
    // had not been limited.
    wchar_t shown[16] = {};
    GetWindowTextW(edit.Handle(), shown, 16);
    EXPECT_EQ(std::wstring(shown), L"12345");
  }
}

// Every 1251 character but the one unassigned code (0x98) and the control codes.
std::string All1251Text() {
  std::string s;
  // The counter is an int because a char could not run past 0xFF to end the loop. The range 0x20
  // to 0xFF has 224 codes; without the two skipped ones the text is 222 characters long.
  for (int b = 0x20; b <= 0xFF; ++b)
    if (b != 0x7F && b != 0x98) s += static_cast<char>(b);
  return s;
}

// The text is set either into the stored state and carried over by Show, or into a live window.
// Both routes convert to UTF-16 and back and must return the same bytes.
TEST_F(ControlsTest, EditKeeps1251TextByteForByte) {
  const std::string text = All1251Text();
  for (bool windowFirst : {false, true}) {
    SCOPED_TRACE(windowFirst ? "live window" : "before the window");
    TTestForm form;
    TEdit edit(&form);
    if (windowFirst) form.Show();
    edit.SetText(text);
    form.Show();
    EXPECT_EQ(edit.Text(), text);
    // The window shows the letters themselves, not the bytes read in some other code page.
    std::wstring shown(static_cast<size_t>(GetWindowTextLengthW(edit.Handle())) + 1, L'\0');
    GetWindowTextW(edit.Handle(), shown.data(), static_cast<int>(shown.size()));
    // Drops the extra element that was reserved for the terminating zero, which would otherwise
    // make the comparison fail.
    shown.pop_back();
    EXPECT_EQ(shown, Cp1251ToWide(text));
    // Checked against fixed code points as well, because a fault in Cp1251ToWide could affect both
    // sides of the comparison above.
    EXPECT_NE(shown.find(L"\x0410\x0411\x0412"), std::wstring::npos) << "no Cyrillic \"ABV\"";
  }
}

// A typed character arrives as UTF-16, is offered to OnKeyPress as one 1251 byte and goes back
// through the same conversion: U+0416 is seen as 0xC6, U+20AC as 0x88. What the handler leaves in
// the byte is what gets inserted, and zero inserts nothing.
TEST_F(ControlsTest, TypedCharactersPassOnKeyPressIn1251) {
  struct TCase {
    const char* Name;
    wchar_t Typed;
    char Seen;      // what OnKeyPress receives
    char Replace;   // what it puts back ('\x01' leaves the key alone)
    std::string Text;
  };
  const TCase cases[] = {
      {"Cyrillic letter", L'\x0416', '\xC6', '\x01', "\xC6"},
      {"euro sign", L'\x20AC', '\x88', '\x01', "\x88"},
      {"replaced by a Cyrillic letter", L'a', 'a', '\xDF', "\xDF"},
      {"swallowed", L'b', 'b', '\0', ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestForm form;
    TEdit edit(&form);
    std::vector<char> seen;
    edit.OnKeyPress = [&](TObject*, char& key) {
      seen.push_back(key);
      // '\x01' can serve as the mark for "no change" because no case wants to insert that
      // character.
      if (c.Replace != '\x01') key = c.Replace;
    };
    form.Show();
    SendMessageW(edit.Handle(), WM_CHAR, c.Typed, 1);
    EXPECT_EQ(seen, std::vector<char>{c.Seen});
    EXPECT_EQ(edit.Text(), c.Text);
  }
}

// The key is passed by reference, and setting it to zero keeps the message from the edit box's own
// handling.
TEST_F(ControlsTest, OnKeyDownCanTakeAKeyFromTheEditBox) {
  for (bool swallow : {false, true}) {
    SCOPED_TRACE(swallow ? "swallowed" : "passed on");
    TTestForm form;
    TEdit edit(&form);
    edit.OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
      if (swallow && key == VK_DELETE) key = 0;
    };
    form.Show();
    edit.SetText("abc");
    // With the caret at the start Delete removes the "a", so "abc" becomes "bc"; at the end of the
    // text it would do nothing and both cases would look alike.
    edit.SetSelStart(0);
    SendMessageW(edit.Handle(), WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(edit.Text(), swallow ? "abc" : "bc");
  }
}

// ---------------------------------------------------------------------------------------------------------
// Alignment and painting

TRect WindowRectInParent(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  // GetWindowRect answers in screen coordinates. The rectangle is treated as two points, so both
  // corners are moved into the parent's client area, which is what BoundsRect uses.
  MapWindowPoints(HWND_DESKTOP, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return Rect(r.left, r.top, r.right, r.bottom);
}

// Rectangles are compared as text so that a failed check prints both sets of coordinates.
std::string Describe(const TRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + ")";
}

// The top and bottom panels take the full width, left and right share the height between them, and
// the client panel gets the rest. The layout must hold before any window exists and after each way
// of resizing.
TEST_F(ControlsTest, AlignedControlsShareTheClientAreaAndFollowResizes) {
  TTestForm form(TBorderStyle::bsSizeable);
  TPanel top(&form), bottom(&form), left(&form), right(&form), client(&form);
  top.SetHeight(20);
  top.SetAlign(TAlign::alTop);
  bottom.SetHeight(10);
  bottom.SetAlign(TAlign::alBottom);
  left.SetWidth(30);
  left.SetAlign(TAlign::alLeft);
  right.SetWidth(25);
  right.SetAlign(TAlign::alRight);
  client.SetAlign(TAlign::alClient);

  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const int cw = form.ClientWidth(), ch = form.ClientHeight();
    // The fixed panels use 30 + 25 pixels of width and 20 + 10 of height, so these limits leave
    // room for the client panel. A failed ASSERT leaves only this lambda; the test goes on to the
    // next step.
    ASSERT_GT(cw, 60);
    ASSERT_GT(ch, 40);
    // With a client width of 210, as in the last step, the left panel ends at 30, the right one
    // starts at 185 and the client panel covers 30 to 185.
    const std::pair<TPanel*, TRect> want[] = {
        {&top, Rect(0, 0, cw, 20)},         {&bottom, Rect(0, ch - 10, cw, ch)},
        {&left, Rect(0, 20, 30, ch - 10)},  {&right, Rect(cw - 25, 20, cw, ch - 10)},
        {&client, Rect(30, 20, cw - 25, ch - 10)},
    };
    for (const auto& [panel, rect] : want) {
      EXPECT_EQ(Describe(panel->BoundsRect()), Describe(rect));
      // The first two checks run before Show, when there may be only stored bounds to compare;
      // later the real windows must agree with them.
      if (panel->HandleAllocated()) {
        EXPECT_EQ(Describe(WindowRectInParent(panel->Handle())), Describe(rect));
      }
    }
  };
  check("no windows yet");
  form.SetBounds(20, 20, 360, 260);
  check("resized without windows");
  form.Show();
  check("shown");
  form.SetBounds(30, 30, 400, 300);
  check("SetBounds");
  // Resizes behind the form's back: no setter is called, so the form has to learn its new size
  // from the window messages and align its panels again.
  SetWindowPos(form.Handle(), nullptr, 0, 0, 250, 180, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  check("resized by the window system");
  form.SetClientWidth(210);
  EXPECT_EQ(form.ClientWidth(), 210);
  check("SetClientWidth");
}

TEST_F(ControlsTest, OnResizeFiresForSizeChangesOnly) {
  TTestForm form(TBorderStyle::bsSizeable);
  TPanel client(&form);
  // Makes the panel's size follow the form's, so each step should give the same count for both.
  client.SetAlign(TAlign::alClient);
  int formResizes = 0, clientResizes = 0;
  form.OnResize = [&](TObject*) { ++formResizes; };
  client.OnResize = [&](TObject*) { ++clientResizes; };
  form.Show();
  struct TStep {
    const char* Name;
    std::function<void()> Do;
    int Resizes;
  };
  // The steps run in order on the same form: "same bounds" repeats the position "moved" has just
  // set, so nothing changes at all. A size change must be reported exactly once, whether it comes
  // from a setter or from the window system.
  const TStep steps[] = {
      {"moved", [&] { form.SetBounds(40, 50, form.Width(), form.Height()); }, 0},
      {"same bounds", [&] { form.SetBounds(40, 50, form.Width(), form.Height()); }, 0},
      {"wider", [&] { form.SetWidth(form.Width() + 30); }, 1},
      {"taller by the window system",
       [&] { SetWindowPos(form.Handle(), nullptr, 0, 0, form.Width(), form.Height() + 20, SWP_NOMOVE | SWP_NOZORDER); }, 1},
      {"client height", [&] { form.SetClientHeight(form.ClientHeight() - 15); }, 1},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    // Discards the events of Show and of the step before, so each count belongs to one step.
    formResizes = clientResizes = 0;
    s.Do();
    EXPECT_EQ(formResizes, s.Resizes);
    EXPECT_EQ(clientResizes, s.Resizes);
  }
}

TEST_F(ControlsTest, PanelPaintsItsColourIntoAMemoryBitmap) {
  // clBtnFace is a system colour that ColorToRGB has to look up, while the others are plain RGB
  // values; the panel must paint both kinds.
  for (TColor color : {clRed, clBtnFace, clNavy, TColor(0x123456)}) {
    SCOPED_TRACE(color);
    TTestForm form;
    TPanel panel(&form);
    panel.SetBounds(0, 0, 40, 30);
    panel.SetColor(color);
    form.Show();
    TBitmap bmp(40, 30, TPixelFormat::pf32bit);
    HDC dc = bmp.Canvas().Handle();
    // Remembers what is selected in the device context, because PaintTo has to hand the caller's
    // context back with the same font, brush and pen.
    const HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT), brush = GetCurrentObject(dc, OBJ_BRUSH),
                  pen = GetCurrentObject(dc, OBJ_PEN);
    panel.PaintTo(dc);
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) wrong += bmp.Pixel(x, y) != ColorToRGB(color);
    // Mismatches are counted, so a wrong colour gives one failure instead of up to 1200 for the 40
    // x 30 pixels.
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  }
}

TEST_F(ControlsTest, AStandardListDrawsItsRowsInItsFontColourOverItsColour) {
  TTestForm form;
  TListBox list(&form);
  list.SetBounds(0, 0, 120, 60);
  list.SetColor(clBlack);
  list.Font().SetColor(clWhite);
  form.Show();
  list.AddItem("WWWWWWWW");
  // Paints now; otherwise WM_PAINT would wait for the message loop and the copy below could miss
  // the new row.
  UpdateWindow(list.Handle());
  TBitmap shot(120, 60, TPixelFormat::pf32bit);
  HDC dc = GetDC(list.Handle());
  // Copies what is on the window itself, so the test sees the system's own drawing of the list
  // with the colours it was given.
  BitBlt(shot.Canvas().Handle(), 0, 0, 120, 60, dc, 0, 0, SRCCOPY);
  ReleaseDC(list.Handle(), dc);
  const TRect row = list.ItemRect(0);
  int text = 0;
  for (int y = row.Top; y < row.Bottom; ++y)
    for (int x = row.Left; x < row.Left + 60; ++x) text += shot.Pixel(x, y) == ColorToRGB(clWhite);
  // Only pixels of exactly the font colour are counted, so blended edges of the letters do not
  // help; the wide letters leave a good margin over 20.
  EXPECT_GT(text, 20) << "the row's text in the font colour";
  EXPECT_EQ(shot.Pixel(100, 50), ColorToRGB(clBlack)) << "below the rows, the list's colour";
}

TEST_F(ControlsTest, PanelCaptionIsDrawnInTheMiddleOverItsColour) {
  TTestForm form;
  TPanel panel(&form);
  panel.SetBounds(0, 0, 60, 30);
  panel.SetColor(clNavy);
  panel.Font().SetName("Arial");
  panel.Font().SetSize(14);
  panel.Font().SetColor(clYellow);
  panel.SetCaption("\xC6");  // "Ж"
  TBitmap bmp(60, 30, TPixelFormat::pf32bit);
  // The form is never shown here: the caption has to be painted into the bitmap without a visible
  // window.
  panel.PaintTo(bmp.Canvas().Handle());
  int inked = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      // The middle half of the 60 pixel width, columns 15 to 44. Ink outside it means the single
      // letter is not centred; the count below makes sure that there is ink at all.
      const bool middle = x >= 15 && x < 45;
      if (bmp.Pixel(x, y) != clNavy) {
        EXPECT_TRUE(middle) << "ink at " << x << "," << y;
        ++inked;
      }
    }
  EXPECT_GT(inked, 10);
}

// ---------------------------------------------------------------------------------------------------------
// Forms

TEST_F(ControlsTest, ShowModalReturnsTheResultSetInsideTheLoop) {
  TTestForm other, dialog;
  other.Show();
  // ShowModal does not return until the dialog ends, so the state during the loop can only be
  // looked at from a timer that the loop itself serves.
  TTimer timer;
  timer.SetInterval(10);
  bool otherDisabled = false, dialogShown = false;
  timer.OnTimer = [&](TObject*) {
    // Stopped first, so the values are taken once and a later tick cannot set the result again.
    timer.SetEnabled(false);
    otherDisabled = !IsWindowEnabled(other.Handle());
    dialogShown = IsWindowVisible(dialog.Handle()) && dialog.Modal();
    dialog.SetModalResult(mrYes);
  };
  EXPECT_EQ(ShowModalGuarded(dialog), mrYes);
  EXPECT_TRUE(otherDisabled) << "other windows stay usable during the modal loop";
  EXPECT_TRUE(dialogShown);
  EXPECT_FALSE(dialog.Modal());
  EXPECT_FALSE(dialog.Visible());
  EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
  EXPECT_TRUE(IsWindowEnabled(other.Handle())) << "other windows are enabled again afterwards";
}

TEST_F(ControlsTest, ModalLoopAsksOnCloseQueryAndOnCloseOncePerAttempt) {
  // The first attempt to end the loop is refused, by OnCloseQuery or by OnClose answering caNone; the
  // second one ends it.
  struct TCase {
    // End is the way both attempts are made. Result is what ShowModal must return: the value set
    // by hand, or mrCancel when the dialog was closed by Close() or WM_CLOSE.
    const char* Name;
    std::function<void(TForm&)> End;
    bool RefusedByOnClose;
    TModalResult Result;
  };
  const auto byResult = [](TForm& f) { f.SetModalResult(mrOk); };
  const auto byClose = [](TForm& f) { f.Close(); };
  const auto byMessage = [](TForm& f) { SendMessageW(f.Handle(), WM_CLOSE, 0, 0); };
  const TCase cases[] = {
      {"ModalResult, OnCloseQuery refuses", byResult, false, mrOk},
      {"Close(), OnCloseQuery refuses", byClose, false, mrCancel},
      {"WM_CLOSE, OnCloseQuery refuses", byMessage, false, mrCancel},
      {"ModalResult, OnClose refuses", byResult, true, mrOk},
      {"Close(), OnClose refuses", byClose, true, mrCancel},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestForm dialog;
    struct TAttempt {
      int Queries = 0;
      std::vector<TCloseAction> Closes;
    };
    // The size tells which attempt is running: 1 before any, 2 during the first, 3 during the
    // second. The callbacks below refuse while it is at most 2.
    std::vector<TAttempt> attempts(1);  // what each attempt caused; [0] collects anything before the first
    dialog.OnCloseQuery = [&](TObject*, bool& canClose) {
      ++attempts.back().Queries;
      canClose = c.RefusedByOnClose || attempts.size() > 2;
    };
    dialog.OnClose = [&](TObject*, TCloseAction& action) {
      attempts.back().Closes.push_back(action);
      if (c.RefusedByOnClose && attempts.size() <= 2) action = TCloseAction::caNone;
    };
    TTimer timer;
    timer.SetInterval(10);
    timer.OnTimer = [&](TObject*) {
      if (attempts.size() > 2) return;
      EXPECT_TRUE(dialog.Visible()) << "a refused close keeps the form";
      // The new entry must exist before the attempt starts, since the callbacks write to the last
      // one.
      attempts.emplace_back();
      c.End(dialog);
    };
    EXPECT_EQ(ShowModalGuarded(dialog), c.Result);
    timer.SetEnabled(false);
    // A refusal that ended the loop anyway would leave only two entries here.
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0].Queries, 0);
    EXPECT_TRUE(attempts[0].Closes.empty());
    // OnClose is offered caHide. When OnCloseQuery refuses, OnClose must not be called at all, so
    // the first attempt then expects the empty list.
    const std::vector<TCloseAction> once{TCloseAction::caHide}, none;
    EXPECT_EQ(attempts[1].Queries, 1) << "first attempt";
    EXPECT_EQ(attempts[1].Closes, c.RefusedByOnClose ? once : none) << "first attempt";
    EXPECT_EQ(attempts[2].Queries, 1) << "second attempt";
    EXPECT_EQ(attempts[2].Closes, once) << "second attempt";
    EXPECT_FALSE(dialog.Visible());
  }
}

TEST_F(ControlsTest, CloseAsksOnCloseQueryThenHides) {
  struct TCase {
    const char* Name;
    bool ByMessage;
    bool Allow;
  };
  const TCase cases[] = {
      {"Close() refused", false, false},
      {"Close() allowed", false, true},
      {"WM_CLOSE refused", true, false},
      {"WM_CLOSE allowed", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestForm form;
    int queries = 0;
    std::vector<TCloseAction> closes;
    form.OnCloseQuery = [&](TObject*, bool& canClose) {
      ++queries;
      canClose = c.Allow;
    };
    form.OnClose = [&](TObject*, TCloseAction& action) { closes.push_back(action); };
    form.Show();
    // Taken before closing, so the checks below look at the same window and not at one created
    // afresh.
    HWND h = form.Handle();
    if (c.ByMessage) SendMessageW(h, WM_CLOSE, 0, 0);
    else form.Close();
    EXPECT_EQ(queries, 1);
    // A refused query must stop before OnClose, which is why the refused cases expect no entry at
    // all.
    EXPECT_EQ(closes, c.Allow ? std::vector<TCloseAction>{TCloseAction::caHide} : std::vector<TCloseAction>{});
    EXPECT_EQ(form.Visible(), !c.Allow);
    EXPECT_EQ(IsWindowVisible(h) != FALSE, !c.Allow);
    EXPECT_TRUE(IsWindow(h)) << "closing hides; the form still owns its window";
  }
}

TEST_F(ControlsTest, KeyPreviewGivesTheFormTheKeyFirst) {
  struct TCase {
    const char* Name;
    bool Preview;
    bool FormSwallows;
    bool ToForm;  // the key is for the form itself rather than its edit box
    std::vector<std::string> Log;
  };
  // In "no preview" the form would swallow the key if it were asked, so a wrong call shows up
  // twice: "form" appears and "edit" is missing. A key for the form itself must be logged once,
  // not a second time as its own preview.
  const TCase cases[] = {
      {"preview, swallowed", true, true, false, {"form"}},
      {"preview, passed on", true, false, false, {"form", "edit"}},
      {"no preview", false, true, false, {"edit"}},
      {"key for the form itself", true, false, true, {"form"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestForm form;
    TEdit edit(&form);
    std::vector<std::string> log;
    form.SetKeyPreview(c.Preview);
    form.OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
      if (key != VK_F5) return;
      log.push_back("form");
      if (c.FormSwallows) key = 0;
    };
    edit.OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
      if (key == VK_F5) log.push_back("edit");
    };
    form.Show();
    // Handles the messages caused by showing the form first, so the next call deals with the
    // test's key.
    Application->ProcessMessages();
    // Posted, not sent, so the key takes the way of real input through the queue and the
    // application's message loop.
    PostMessageW(c.ToForm ? form.Handle() : edit.Handle(), WM_KEYDOWN, VK_F5, 1);
    Application->ProcessMessages();
    EXPECT_EQ(log, c.Log);
  }
}

TEST_F(ControlsTest, KeyPreviewChangesTheKeyTheControlGets) {
  TTestForm form;
  TEdit edit(&form);
  form.SetKeyPreview(true);
  uint16_t seen = 0;
  // The form changes the key through the reference without zeroing it; the edit box must receive
  // the new key, not the one in the message.
  form.OnKeyDown = [](TObject*, uint16_t& key, TShiftState) {
    if (key == VK_F5) key = VK_F6;
  };
  edit.OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { seen = key; };
  form.Show();
  Application->ProcessMessages();
  PostMessageW(edit.Handle(), WM_KEYDOWN, VK_F5, 1);
  Application->ProcessMessages();
  EXPECT_EQ(seen, VK_F6);
}

TEST_F(ControlsTest, DoubleClickNeedsTheDoubleClickStyle) {
  for (bool doubleClicks : {false, true}) {
    SCOPED_TRACE(doubleClicks ? "with csDoubleClicks" : "without csDoubleClicks");
    TTestForm form;
    TProbeControl probe(&form);
    int dbl = 0;
    std::vector<bool> doubleFlags;
    probe.OnDblClick = [&](TObject*) { ++dbl; };
    // Replaces the probe's logging handler; only the double-click flag of each press matters here.
    probe.OnMouseDown = [&](TObject*, TMouseButton, TShiftState shift, int, int) {
      doubleFlags.push_back((shift & ssDouble) != 0);
    };
    if (doubleClicks) probe.EnableDoubleClicks();
    // The order Windows uses for a double click: the second press arrives as WM_LBUTTONDBLCLK in
    // place of another WM_LBUTTONDOWN.
    for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
      SendMouse(probe, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, 5, 5);
    EXPECT_EQ(dbl, doubleClicks ? 1 : 0);
    // Both presses must reach OnMouseDown in either case. Without the style the second one counts
    // as an ordinary press, so its flag stays false.
    EXPECT_EQ(doubleFlags, (std::vector<bool>{false, doubleClicks}));
  }
}

TEST_F(ControlsTest, KeyPreviewCanSwallowTypedCharacters) {
  for (bool swallow : {false, true}) {
    SCOPED_TRACE(swallow ? "swallowed" : "passed on");
    TTestForm form;
    TEdit edit(&form);
    std::string formSaw;
    form.SetKeyPreview(true);
    form.OnKeyPress = [&](TObject*, char& key) {
      formSaw += key;
      if (swallow) key = 0;
    };
    form.Show();
    PostMessageW(edit.Handle(), WM_CHAR, L'\x0416', 1);  // "Ж"
    PostMessageW(edit.Handle(), WM_CHAR, L'z', 1);
    Application->ProcessMessages();
    // The form sees both characters even when it swallows them, the first already converted to its
    // 1251 byte.
    EXPECT_EQ(formSaw, "\xC6z");
    EXPECT_EQ(edit.Text(), swallow ? "" : "\xC6z");
  }
}

// ---------------------------------------------------------------------------------------------------------
// Timers

TEST_F(ControlsTest, TimerFiresFromTheMessageLoop) {
  TTimer timer;
  timer.SetInterval(5);
  int ticks = 0;
  TObject* sender = nullptr;
  // Setting an interval and a handler is enough to make the timer run; nothing here enables it.
  timer.OnTimer = [&](TObject* s) {
    ++ticks;
    sender = s;
  };
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(sender, &timer);
}

TEST_F(ControlsTest, StoppedTimerStaysQuietUntilStartedAgain) {
  struct TCase {
    const char* Name;
    // Each pair undoes itself: an interval of 0 silences the timer without touching Enabled, and a
    // new interval starts it again.
    std::function<void(TTimer&)> Stop, Start;
  };
  const TCase cases[] = {
      {"Enabled", [](TTimer& t) { t.SetEnabled(false); }, [](TTimer& t) { t.SetEnabled(true); }},
      {"Interval 0", [](TTimer& t) { t.SetInterval(0); }, [](TTimer& t) { t.SetInterval(5); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTimer timer, clock;
    timer.SetInterval(5);
    clock.SetInterval(20);
    int ticks = 0, clockTicks = 0;
    timer.OnTimer = [&](TObject*) {
      // Stops the timer from inside its own handler, and only on the first tick, so that it keeps
      // running after the restart below.
      if (++ticks == 1) c.Stop(timer);
    };
    clock.OnTimer = [&](TObject*) { ++clockTicks; };
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 1; }));
    // The clock runs four times slower; while it ticks on, a stopped timer must not.
    clockTicks = 0;
    // Four clock ticks are about 80 ms, during which a timer of 5 ms that was still running would
    // have fired again.
    ASSERT_TRUE(PumpUntil([&] { return clockTicks >= 4; }));
    EXPECT_EQ(ticks, 1);
    c.Start(timer);
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
  }
}

TEST_F(ControlsTest, TimerDestroyedWhileRunningIsSafe) {
  // Held by pointer so that it can be destroyed in the middle of the test, from another timer's
  // handler.
  auto busy = std::make_unique<TTimer>();
  busy->SetInterval(1);
  // The -1 can never equal a tick count, so the last check fails if the destruction did not
  // happen.
  int busyTicks = 0, busyTicksAtDestruction = -1, clockTicks = 0;
  busy->OnTimer = [&](TObject*) { ++busyTicks; };
  ASSERT_TRUE(PumpUntil([&] { return busyTicks >= 1; }));
  TTimer clock;
  clock.SetInterval(15);
  clock.OnTimer = [&](TObject*) {
    if (++clockTicks == 1) {
      busyTicksAtDestruction = busyTicks;
      busy.reset();  // its next tick is due, or already queued
    }
  };
  // Goes on handling messages for three more clock ticks, time enough for a left-over tick of the
  // destroyed timer to be delivered.
  ASSERT_TRUE(PumpUntil([&] { return clockTicks >= 4; }));
  EXPECT_EQ(busyTicks, busyTicksAtDestruction);
}

TEST_F(ControlsTest, ExceptionInOnTimerGoesToTheErrorReport) {
  TBoxRecorder boxes;
  TTimer timer;
  timer.SetInterval(5);
  timer.OnTimer = [&](TObject*) {
    // Disabled before the throw; otherwise each further tick would add another report.
    timer.SetEnabled(false);
    throw std::runtime_error("timer failed");
  };
  ASSERT_TRUE(PumpUntil([&] { return !boxes.Boxes.empty(); }));
  EXPECT_EQ(boxes.Boxes[0].Text, "timer failed");
}

// ---------------------------------------------------------------------------------------------------------
// Message boxes

TEST_F(ControlsTest, MessageBoxHookAnswersAndSeesThe1251Texts) {
  // IDNO differs from the recorder's default answer, so the value returned below must have come
  // through this hook.
  TBoxRecorder boxes(IDNO);
  const std::string text = "\xD3\xE4\xE0\xEB\xE8\xF2\xFC?";  // "Удалить?"
  EXPECT_EQ(Application->MessageBox(text, "\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5", MB_YESNO | MB_ICONQUESTION), IDNO);
  // The error report uses the same hook as MessageBox, with the application's title as its
  // caption.
  Application->ShowException(std::runtime_error("Disk full"));
  ASSERT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_EQ(boxes.Boxes[0].Text, text);
  EXPECT_EQ(boxes.Boxes[0].Caption, "\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5");
  EXPECT_EQ(boxes.Boxes[0].Flags, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(boxes.Boxes[1].Text, "Disk full");
  EXPECT_EQ(boxes.Boxes[1].Caption, Application->Title());
  // The mask leaves only the icon bits, so the test does not fix the choice of buttons.
  EXPECT_EQ(boxes.Boxes[1].Flags & MB_ICONMASK, static_cast<unsigned>(MB_ICONERROR));
}

// ---------------------------------------------------------------------------------------------------------
// Resources

void ControlsWorkout(std::vector<HWND>& windows) {
  TTestForm form;
  TPanel panel(&form);
  panel.SetAlign(TAlign::alTop);
  panel.SetCaption("\xCF\xE0\xED\xE5\xEB\xFC");
  TEdit edit(&form);
  edit.SetTop(60);
  edit.SetText("text");
  edit.SetColor(clInfoBk);
  TLabel label(&form);
  label.SetTop(90);
  label.SetCaption("label");
  label.Font().SetSize(12);
  TImage image(&form);
  image.SetTop(110);
  image.SetPicture(TBitmap(20, 20, TPixelFormat::pf24bit));
  form.SetWidth(280);  // before showing: Wine without a window manager waits on resizes of shown windows
  form.Show();
  // Changes the font of a window that is already using one, so the old font has to be released as
  // well.
  edit.Font().SetStyle(fsBold);
  form.Repaint();
  TBitmap shot(300, 60);
  panel.PaintTo(shot.Canvas().Handle());
  Application->ProcessMessages();
  // Collected last, while the windows still exist; the assignment drops the handles of an earlier
  // round.
  windows = {form.Handle(), panel.Handle(), edit.Handle(), label.Handle(), image.Handle()};
}

TEST_F(ControlsTest, DestroyedControlsLeaveNoWindowsOrGdiObjects) {
  std::vector<HWND> windows;
  ControlsWorkout(windows);  // first use registers classes and fills system caches
  for (HWND h : windows) EXPECT_FALSE(IsWindow(h));
  const int before = testgdi::LiveGdiObjects();
  if (before < 0) GTEST_SKIP() << "no way to count GDI objects on this system";
  // Ten rounds make a small leak plain: one object lost in each would raise the count by 10.
  for (int i = 0; i < 10; ++i) ControlsWorkout(windows);
  for (HWND h : windows) EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(testgdi::LiveGdiObjects(), before);
}

}  // namespace
