// The tray icon: its states and icons, what it asks of the notification area, the pointer's messages,
// and minimising the application's main form to the tray and back.
#include "platform/Forms.h"
#include "platform/TrayIcon.h"

#include <gtest/gtest.h>

#include "tests/TestApplication.h"
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the message loop until done() holds; false when it did not within far longer than it should take.
bool PumpUntil(const std::function<bool()>& done) {
  bool late = false;
  TTimer watchdog;
  watchdog.SetInterval(10000);
  watchdog.OnTimer = [&](TObject*) { late = true; };
  while (!done() && !late) Application->HandleMessage();
  return done();
}

// A 16 x 16 icon of one colour; the handles tell the icons apart.
TIcon SolidIcon(COLORREF colour) {
  HDC screen = GetDC(nullptr);
  HBITMAP image = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT r{0, 0, 16, 16};
  FillRect(dc, &r, brush);
  SelectObject(dc, mask);
  PatBlt(dc, 0, 0, 16, 16, BLACKNESS);  // opaque everywhere
  SelectObject(dc, old);
  DeleteObject(brush);
  DeleteDC(dc);
  ICONINFO info{TRUE, 0, 0, mask, image};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(image);
  DeleteObject(mask);
  return TIcon(icon);
}

// What the tray asked of the notification area.
struct TShellCall {
  DWORD Message;
  HICON Icon;
  std::wstring Tip;
  UINT CallbackMessage, Id;
  HWND Window;
};

// Takes the tray's calls to the shell. What it records is shared with the hook, since the tray still
// removes its icon when it goes, which may be after the recorder.
class TShellRecorder {
public:
  explicit TShellRecorder(TPGTrayIcon95& tray) : FState(std::make_shared<TState>()) {
    tray.ShellNotifyHook = [state = FState](DWORD message, const NOTIFYICONDATAW& data) {
      state->Calls.push_back({message, data.hIcon, data.szTip, data.uCallbackMessage, data.uID, data.hWnd});
      return state->Accept;
    };
  }
  std::vector<DWORD> Messages() const {
    std::vector<DWORD> m;
    for (const TShellCall& c : FState->Calls) m.push_back(c.Message);
    return m;
  }

private:
  struct TState {
    bool Accept = true;
    std::vector<TShellCall> Calls;
  };
  std::shared_ptr<TState> FState;

public:
  // Whether the shell does what it is asked.
  bool& Accept = FState->Accept;
  std::vector<TShellCall>& Calls = FState->Calls;
};

// A tray with a normal, a disabled and three blinking icons.
class TrayTest : public ::testing::Test {
protected:
  void SetUp() override {
    TIcon n = SolidIcon(RGB(0, 160, 0)), d = SolidIcon(RGB(128, 128, 128));
    normal = n.Handle();
    disabled = d.Handle();
    tray.SetIcon(std::move(n));
    tray.SetDisabledIcon(std::move(d));
    for (COLORREF c : {RGB(255, 0, 0), RGB(255, 255, 0), RGB(0, 0, 255)}) {
      TIcon f = SolidIcon(c);
      frames.push_back(f.Handle());
      tray.AddAnimationIcon(std::move(f));
    }
  }
  void TearDown() override { Application->ProcessMessages(); }

  TPGTrayIcon95 tray;
  TShellRecorder shell{tray};
  HICON normal = nullptr, disabled = nullptr;
  std::vector<HICON> frames;
};

TEST_F(TrayTest, EachStateShowsItsIconOnlyWhileActive) {
  enum TShown { None, Normal, Disabled, FirstFrame };
  struct TCase {
    const char* Name;
    TTrayState State;
    bool Active;
    TShown Shown;
  };
  const TCase cases[] = {
      {"inactive enabled", TTrayState::tsEnabled, false, None},
      {"inactive animated", TTrayState::tsAnimated, false, None},
      {"enabled", TTrayState::tsEnabled, true, Normal},
      {"disabled", TTrayState::tsDisabled, true, Disabled},
      {"animated starts on the first frame", TTrayState::tsAnimated, true, FirstFrame},
      {"back to enabled", TTrayState::tsEnabled, true, Normal},
  };
  EXPECT_EQ(tray.State(), TTrayState::tsDisabled) << "a new tray icon is disabled";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    tray.SetActive(c.Active);
    tray.SetState(c.State);
    EXPECT_EQ(tray.State(), c.State);
    const HICON icons[] = {nullptr, normal, disabled, frames[0]};
    const HICON expected = icons[c.Shown];
    EXPECT_EQ(tray.CurrentIcon(), expected);
    if (c.Active) {
      ASSERT_FALSE(shell.Calls.empty());
      EXPECT_EQ(shell.Calls.back().Icon, expected) << "the notification area shows it too";
    }
  }
}

TEST(TrayFallbackTest, MissingIconsFallBackToTheNormalOne) {
  TPGTrayIcon95 tray;
  TShellRecorder shell(tray);
  TIcon n = SolidIcon(RGB(0, 160, 0));
  const HICON normal = n.Handle();
  tray.SetIcon(std::move(n));
  tray.SetActive(true);
  for (TTrayState s : {TTrayState::tsEnabled, TTrayState::tsDisabled, TTrayState::tsAnimated}) {
    tray.SetState(s);
    EXPECT_EQ(tray.CurrentIcon(), normal);
  }
}

TEST_F(TrayTest, NotificationAreaGetsTheIconTheHintAndItsRemoval) {
  tray.SetHint("\xC2\xF1\xE5 \xE7\xE4\xE5\xF1\xFC");  // "Все здесь"
  EXPECT_TRUE(shell.Calls.empty()) << "nothing is shown before the tray is active";
  tray.SetActive(true);
  ASSERT_EQ(shell.Messages(), std::vector<DWORD>{NIM_ADD});
  const TShellCall add = shell.Calls[0];
  EXPECT_EQ(add.Icon, disabled);
  EXPECT_EQ(add.Tip, L"\x0412\x0441\x0435 \x0437\x0434\x0435\x0441\x044C");
  EXPECT_EQ(add.Window, tray.Handle());
  tray.SetState(TTrayState::tsEnabled);
  tray.SetHint("x");
  EXPECT_EQ(shell.Messages(), (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_MODIFY}));
  EXPECT_EQ(shell.Calls[1].Icon, normal);
  EXPECT_EQ(shell.Calls[2].Tip, L"x");
  // The hint is set on every move of the pointer: the same text again is not sent to the shell again.
  tray.SetHint("x");
  EXPECT_EQ(shell.Calls.size(), 3u);
  EXPECT_EQ(tray.Hint(), "x");
  tray.SetActive(false);
  EXPECT_EQ(shell.Calls.back().Message, static_cast<DWORD>(NIM_DELETE));
}

TEST_F(TrayTest, IconComesBackWhenExplorerStartsAgain) {
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  ASSERT_NE(taskbarCreated, 0u);
  // Inactive: the new taskbar gets nothing.
  SendMessageW(tray.Handle(), taskbarCreated, 0, 0);
  EXPECT_TRUE(shell.Calls.empty());
  tray.SetActive(true);
  tray.SetState(TTrayState::tsEnabled);
  shell.Calls.clear();
  // Explorer's restart broadcast reaches top-level windows only: the tray's window must be one.
  EXPECT_EQ(GetParent(tray.Handle()), nullptr);
  EXPECT_FALSE(GetWindowLongPtrW(tray.Handle(), GWL_STYLE) & WS_CHILD);
  SendMessageW(tray.Handle(), taskbarCreated, 0, 0);
  ASSERT_EQ(shell.Messages(), std::vector<DWORD>{NIM_ADD});
  EXPECT_EQ(shell.Calls[0].Icon, normal);
}

TEST_F(TrayTest, IconRefusedByTheShellIsAddedOnTheNextChange) {
  shell.Accept = false;  // no notification area yet
  tray.SetActive(true);
  shell.Accept = true;
  shell.Calls.clear();
  tray.SetState(TTrayState::tsEnabled);
  // It tries to change an icon the shell does not have, then adds it.
  ASSERT_FALSE(shell.Calls.empty());
  EXPECT_EQ(shell.Calls.back().Message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(shell.Calls.back().Icon, normal);
}

TEST_F(TrayTest, BlinkingGoesThroughTheFramesInTurn) {
  tray.SetActive(true);
  tray.SetAnimationInterval(10);
  EXPECT_EQ(tray.AnimationInterval(), 10u);
  tray.SetState(TTrayState::tsAnimated);
  shell.Calls.clear();
  ASSERT_TRUE(PumpUntil([&] { return shell.Calls.size() >= 4; }));
  // Setting the blinking state again, as every new line does, must not send it back to the first frame.
  const size_t beforeRepeat = shell.Calls.size();
  tray.SetState(TTrayState::tsAnimated);
  EXPECT_EQ(shell.Calls.size(), beforeRepeat);
  ASSERT_TRUE(PumpUntil([&] { return shell.Calls.size() >= 7; }));
  for (size_t i = 0; i < shell.Calls.size(); ++i) {
    EXPECT_EQ(shell.Calls[i].Message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(shell.Calls[i].Icon, frames[(i + 1) % frames.size()]) << "step " << i;
  }
  tray.SetState(TTrayState::tsEnabled);
  EXPECT_EQ(tray.CurrentIcon(), normal);
}

TEST_F(TrayTest, PointerMessagesOfTheShellRaiseTheEvents) {
  tray.SetActive(true);
  ASSERT_FALSE(shell.Calls.empty());
  const UINT callback = shell.Calls[0].CallbackMessage;
  const UINT id = shell.Calls[0].Id;
  std::vector<std::string> log;
  tray.OnMouseEnter = [&](TObject* sender) {
    EXPECT_EQ(sender, &tray);
    log.push_back("enter");
  };
  tray.OnDblClick = [&](TObject*) { log.push_back("dblclick"); };
  tray.OnRightClick = [&](TObject*, int, int) { log.push_back("right"); };
  for (UINT mouse : {WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_MOUSEMOVE, WM_RBUTTONUP, WM_MOUSEMOVE})
    SendMessageW(tray.Handle(), callback, id, mouse);
  // The shell tells no leaving, so every move may begin a new visit: each one is reported, also after a
  // move without a click between (a handler refreshing the hint there keeps it current on every visit).
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "enter", "dblclick", "enter", "right", "enter"}));
}

TEST(TrayLifetimeTest, HandlerMayFreeTheTray) {
  auto tray = std::make_unique<TPGTrayIcon95>();
  TShellRecorder shell(*tray);
  tray->SetActive(true);
  const UINT callback = shell.Calls.at(0).CallbackMessage, id = shell.Calls.at(0).Id;
  const HWND window = tray->Handle();
  bool called = false;
  tray->OnDblClick = [&](TObject*) {
    called = true;
    tray.reset();
  };
  SendMessageW(window, callback, id, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(called);
  EXPECT_EQ(tray, nullptr);
  EXPECT_FALSE(IsWindow(window));
}

// ---------------------------------------------------------------------------------------------------------
// Minimising to the tray

// The application's main form for one test, borderless. (Each time Wine hides a window that was
// activated it waits two seconds for a window manager there is not, so the cases of a test share it.)
class TMainForm {
public:
  TMainForm() : FPrevious(Application->MainForm()) {
    Form.SetBorderStyle(TBorderStyle::bsNone);
    Form.SetBounds(30, 30, 300, 200);
    Application->SetMainForm(&Form);
    Form.Show();
  }
  ~TMainForm() { Application->SetMainForm(FPrevious); }
  HWND Handle() { return Form.Handle(); }
  bool Shown() { return Form.Visible() && IsWindowVisible(Form.Handle()); }
  bool Iconic() { return IsIconic(Form.Handle()) != FALSE; }
  TForm Form;

private:
  TForm* FPrevious;
};

struct TMinimizeWay {
  const char* Name;
  std::function<void(HWND)> Minimize;
};
const TMinimizeWay kShowWindow{"ShowWindow", [](HWND h) { ShowWindow(h, SW_MINIMIZE); }};
const TMinimizeWay kNoActivate{"without activation", [](HWND h) { ShowWindow(h, SW_SHOWMINNOACTIVE); }};
const TMinimizeWay kSysCommand{"system command", [](HWND h) { SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0); }};

class MinimizeToTrayTest : public TrayTest {
protected:
  void SetUp() override {
    TrayTest::SetUp();
    tray.SetActive(true);
    // The handler notes whether the form was still on screen while it ran.
    tray.OnAppMinimize = [this](TObject* sender) {
      EXPECT_EQ(sender, &tray);
      shownInHandler.push_back(main.Shown());
      EXPECT_FALSE(main.Iconic());
    };
  }
  // Runs the messages posted so far, and the ones they post in turn.
  void RunPosted() {
    bool reached = false;
    TMessageWindow marker([&](UINT msg, WPARAM, LPARAM, LRESULT&) { return msg == WM_APP && (reached = true); });
    PostMessageW(marker.Handle(), WM_APP, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return reached; }));
  }
  TMainForm main;
  std::vector<bool> shownInHandler;
};

TEST_F(MinimizeToTrayTest, MinimisingHidesTheMainFormAndRaisesOnAppMinimize) {
  struct TCase {
    const TMinimizeWay& Way;
    bool HideButton;
  };
  const TCase cases[] = {{kShowWindow, false}, {kNoActivate, true}, {kSysCommand, false}, {kShowWindow, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Way.Name) + (c.HideButton ? ", taskbar button hidden first" : ""));
    tray.SetOptions(toMinimizeToTray | (c.HideButton ? toHideTaskbarButton : 0));
    shownInHandler.clear();
    c.Way.Minimize(main.Handle());
    EXPECT_FALSE(main.Iconic()) << "hidden instead of minimised";
    EXPECT_TRUE(shownInHandler.empty()) << "the handler runs after the minimise, not inside it";
    RunPosted();
    EXPECT_EQ(shownInHandler, std::vector<bool>{!c.HideButton}) << "once, with the form as the option says";
    EXPECT_FALSE(main.Shown());
    EXPECT_FALSE(main.Iconic());

    tray.Restore();
    EXPECT_TRUE(main.Shown());
    EXPECT_FALSE(main.Iconic());
  }
}

TEST_F(MinimizeToTrayTest, WithoutTheOptionTheIconOrAsAnotherFormItIsAnOrdinaryMinimise) {
  struct TCase {
    const char* Name;
    TTrayOptions Options;
    bool Active;
    bool OtherForm;
    bool ShellTakesIcon = true;
  };
  const TCase cases[] = {
      {"option off", toHideTaskbarButton, true, false},
      {"icon not shown", toMinimizeToTray, false, false},
      {"not the main form", toMinimizeToTray, true, true},
      {"no notification area to show the icon", toMinimizeToTray, true, false, false},
  };
  TForm other;
  other.SetBorderStyle(TBorderStyle::bsNone);
  other.SetBounds(350, 30, 100, 100);
  other.Show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    tray.SetOptions(c.Options);
    tray.SetActive(false);
    shell.Accept = c.ShellTakesIcon;
    tray.SetActive(c.Active);
    shownInHandler.clear();
    TForm& target = c.OtherForm ? other : main.Form;
    ShowWindow(target.Handle(), SW_MINIMIZE);
    RunPosted();
    EXPECT_TRUE(IsIconic(target.Handle()));
    EXPECT_TRUE(shownInHandler.empty());
    EXPECT_TRUE(main.Form.Visible());
    ShowWindow(target.Handle(), SW_RESTORE);
  }
}

TEST_F(MinimizeToTrayTest, RestoreBringsTheFormBackFromAnyState) {
  struct TCase {
    const char* Name;
    bool Minimized, Hidden;
  };
  const TCase cases[] = {
      {"already shown", false, false},
      {"minimised", true, false},
      {"hidden while minimised", true, true},
      {"hidden", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Minimized) ShowWindow(main.Handle(), SW_MINIMIZE);
    if (c.Hidden) main.Form.Hide();
    ASSERT_EQ(main.Iconic(), c.Minimized);
    tray.Restore();
    EXPECT_TRUE(main.Shown());
    EXPECT_TRUE(main.Form.Visible());
    EXPECT_FALSE(main.Iconic());
  }
}

TEST_F(MinimizeToTrayTest, RestoreBeforeTheMoveToTheTrayCancelsIt) {
  tray.SetOptions(toMinimizeToTray);
  ShowWindow(main.Handle(), SW_MINIMIZE);
  tray.Restore();
  RunPosted();
  EXPECT_TRUE(shownInHandler.empty());
  EXPECT_TRUE(main.Shown());
  // Switching the option off stops the watching: the next minimise is an ordinary one.
  tray.SetOptions(0);
  ShowWindow(main.Handle(), SW_MINIMIZE);
  EXPECT_TRUE(main.Iconic());
  ShowWindow(main.Handle(), SW_RESTORE);
}

TEST(MinimizeToTrayNoMainFormTest, RestoreWithoutAMainFormDoesNothing) {
  ASSERT_EQ(Application->MainForm(), nullptr);
  TPGTrayIcon95 tray;
  tray.Restore();
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
