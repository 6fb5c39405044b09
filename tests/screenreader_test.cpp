// What a screen reader reads from the real windows: every window's name and, for each control of ours,
// its role, name, states and rows, through AccessibleObjectFromWindow in this process as a reader asks
// from its own; the users list's rows after people came with different states, and its keyboard
// selection as the events tell it.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "controls/TSGame.h"
#include "controls/Wait.h"
#include "controls/firewnd.h"
#include "login/Select.h"
#include "login/Update.h"
#include "logview/Vellum.h"
#include "platform/StdCtrls.h"
#include "tests/WirePayloads.h"
#include "tests/AccessibleClient.h"
#include "tests/EnterAtLogin.h"
#include "tests/FrameReader.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"
#include "windows/BriefFrm.h"
#include "windows/ComboFrm.h"
#include "windows/EditFrm.h"
#include "windows/ListFrm.h"
#include "windows/PopListFrm.h"
#include "windows/PrivateFrm.h"
#include "windows/SearchFrm.h"
#include "windows/VotingFrm.h"

using namespace quillotest;
using TItems = std::vector<std::string>;

namespace {

const char* const kLanguage =
    "empty=(free)\r\nacc_users=People in the channel\r\nacc_away=away\r\nacc_dnd=do not disturb\r\n"
    "acc_log=Chat log\r\nacc_separator=separator\r\n"
    "acc_ignored=ignored\r\nacc_recipient=private recipient\r\nacc_poplist=Lines said before\r\n"
    "acc_actions=Menu\r\nacc_login=Entering the chat\r\nacc_voting=Vote\r\nacc_search=Find\r\n"
    "acc_history=Lines said before\r\ncaption=Chat %s|%s|%s\r\nff_enter=Enter\r\nff_exit=Exit\r\n"
    "ff_update=Update\r\nff_porthint=Choose your portrait\r\nff_colorhint=Choose the colour of your name\r\n"
    "ff_chanhint=Choose a channel\r\nbtn_close=Close\r\nbtn_vote=Vote\r\nbtn_find=Find\r\nbtn_ok=OK\r\n"
    "vt_wait=Fetching the question\r\nfnd_prompt=Find what?\r\nconnectok=connected\r\nbtn_add=Add\r\n"
    "btn_edit=Edit\r\nbtn_del=Delete\r\nmsgwait=Server messages\r\neditvotecaption=New vote\r\n"
    "upd_caption=Update\r\nacc_portrait=Portrait %d\r\nacc_colour=Colour %d\r\n";

std::string Present(const std::string& name, int id) { return quillotest::PresentPayload(name, id, 2, 1); }
std::string Left(const std::string& name, int id) { return quillotest::LeftPayload(name, id, 2, 1); }

// A chat server that gives the client id 5, lists the people of the test and then the status each of them
// tells the channel.
class TServer {
public:
  TServer(TItems people, TItems statuses)
      : FPeople(std::move(people)), FStatuses(std::move(statuses)),
        Peer([this](TScriptedPeer&, TPeerConnection& c, int) { Serve(c); }) {}

private:
  void Serve(TPeerConnection& c) {
    TFrameReader reader(c);
    bool first = true;
    while (reader.Next()) {
      if (!first) continue;
      first = false;
      std::string reply = wire::MakeFrame("N00005");
      for (const std::string& p : FPeople) reply += wire::MakeFrame(p);
      for (const std::string& s : FStatuses) reply += wire::MakeFrame(s);
      c.Send(reply);
    }
  }

  TItems FPeople, FStatuses;

public:
  TScriptedPeer Peer;  // last: its thread starts once the rest is there
};

std::string StatusOf(int id, char digit) {
  return wire::BuildStatus('T', id, wire::Everybody, wire::StatusNotify, digit);
}

std::string ClassOf(HWND h) {
  wchar_t name[64] = {};
  GetClassNameW(h, name, 64);
  return WideToCp1251(name);
}

BOOL CALLBACK CollectVisible(HWND h, LPARAM list) {
  if (IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
  return TRUE;
}

// Every visible window inside a window, at any depth, in the system's order.
std::vector<HWND> VisibleDescendants(HWND top) {
  std::vector<HWND> found;
  EnumChildWindows(top, &CollectVisible, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The control of ours behind a window, or null for a window the system made on its own (a combo box's
// field).
TWinControl* ControlOf(HWND h) { return reinterpret_cast<TWinControl*>(GetWindowLongPtrW(h, GWLP_USERDATA)); }

bool OwnerDrawn(HWND h) {
  const LONG style = GetWindowLongW(h, GWL_STYLE);
  const std::string cls = ClassOf(h);
  return (cls == "ListBox" && (style & LBS_OWNERDRAWFIXED)) || (cls == "ComboBox" && (style & CBS_OWNERDRAWFIXED));
}

// A control we draw ourselves and that a reader must be able to name: not a frame around other controls,
// a picture, a label, the log view (which answers with its lines) or a control the system draws and
// describes itself.
bool MustAnswer(HWND h) {
  TWinControl* c = ControlOf(h);
  if (!c) return false;
  if (dynamic_cast<TPanel*>(c) || dynamic_cast<TImage*>(c) || dynamic_cast<TLabel*>(c) || dynamic_cast<TVellum*>(c) ||
      dynamic_cast<TFire*>(c) || dynamic_cast<TCustomWait*>(c))
    return false;
  return ClassOf(h).compare(0, 6, "Quillo") == 0 || OwnerDrawn(h);
}

// Every visible control of ours in the window answers with a role of its kind and a name, so one added
// later without them fails here; returns how many were checked.
int ExpectEveryControlNamed(HWND top) {
  int checked = 0;
  for (HWND h : VisibleDescendants(top)) {
    if (!MustAnswer(h)) continue;
    ++checked;
    TAccRef a = AccessibleOf(h);
    if (!a) {
      ADD_FAILURE() << ClassOf(h) << " gives no accessible object";
      continue;
    }
    const long role = AccRole(a);
    EXPECT_NE(role, ROLE_SYSTEM_CLIENT) << ClassOf(h) << " \"" << AccName(a) << "\"";
    EXPECT_GT(role, 0) << ClassOf(h);
    EXPECT_FALSE(AccName(a).empty()) << ClassOf(h) << " of role " << role << " has no name";
  }
  return checked;
}

// One control as a reader reads it.
struct TExpected {
  const char* What;
  TWinControl* Control;
  long Role;
  std::string Name;
};

void ExpectTable(const std::vector<TExpected>& table) {
  for (const TExpected& e : table) {
    SCOPED_TRACE(e.What);
    ASSERT_TRUE(e.Control->HandleAllocated());
    TAccRef a = AccessibleOf(e.Control->Handle());
    ASSERT_TRUE(a);
    EXPECT_EQ(AccRole(a), e.Role);
    EXPECT_EQ(AccName(a), e.Name);
    const RECT r = AccLocation(a);
    RECT own;
    GetClientRect(e.Control->Handle(), &own);
    MapWindowPoints(e.Control->Handle(), nullptr, reinterpret_cast<POINT*>(&own), 2);
    EXPECT_TRUE(EqualRect(&r, &own)) << "at " << r.left << "," << r.top << " for " << own.left << "," << own.top;
  }
}

// The window as a whole: a window named by its caption.
void ExpectWindowNamed(TForm& form, const std::string& name) {
  form.HandleNeeded();
  TAccRef w = AccessibleOf(form.Handle(), OBJID_WINDOW);
  ASSERT_TRUE(w);
  EXPECT_EQ(AccRole(w), ROLE_SYSTEM_WINDOW);
  EXPECT_EQ(AccName(w), name);
  EXPECT_FALSE(name.empty());
}

class MainWindow : public ::testing::Test {
public:
  MainWindow() {
    dir.Write("Servers.ini", "[Server0]\r\nName=One\r\nAddr=127.0.0.1\r\nPort=" + server.Peer.Port() + "\r\n");
    dir.Write("Channels.ini", "[Channel0]\r\nName=Cafe\r\nMainServer=One\r\n");
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    Application->SetMainForm(frm.get());
    frm->FirstMainActivation = false;
    frm->Show();
  }
  ~MainWindow() override {
    Application->ProcessMessages();
    frm.reset();
    Application->SetMainForm(nullptr);
    for (const std::string& f : server.Peer.Failures()) ADD_FAILURE() << f;
  }
  void Connect() {
    frm->ConnectSession();
    ASSERT_TRUE(PumpUntil([&] { return frm->MyId == 5 && frm->UserCount() == 3 && frm->lst.AddInfo1().Items(1).Value() == 6; }));
  }

  TServer server{{Present("Петя", 8), Present("Маша", 9), Present("Оля", 10)},
                 {StatusOf(8, '4'), StatusOf(9, '6'), StatusOf(10, '2')}};
  TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
};

TEST_F(MainWindow, EveryControlAndTheWindowSayWhatTheyAre) {
  Connect();
  ExpectWindowNamed(*frm, frm->Caption());
  ExpectTable({
      {"users list", &frm->lst, ROLE_SYSTEM_LIST, "People in the channel"},
      {"earlier lines button", &frm->btnPopList, ROLE_SYSTEM_PUSHBUTTON, "Lines said before"},
      {"menu button", &frm->btnDropDown, ROLE_SYSTEM_PUSHBUTTON, "Menu"},
  });
  EXPECT_EQ(ExpectEveryControlNamed(frm->Handle()), 3);

  // Above the window is the desktop, not the window's own client area: a reader walking up ends there.
  TAccRef frame = AccessibleOf(frm->Handle(), OBJID_WINDOW);
  IDispatch* above = nullptr;
  ASSERT_EQ(frame->get_accParent(&above), S_OK);
  ASSERT_TRUE(above);
  IAccessible* parent = nullptr;
  ASSERT_EQ(above->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&parent)), S_OK);
  above->Release();
  TAccRef desktop(parent);
  RECT screen;
  GetWindowRect(GetDesktopWindow(), &screen);
  const RECT r = AccLocation(desktop);
  EXPECT_TRUE(EqualRect(&r, &screen)) << r.left << "," << r.top << " " << r.right << "x" << r.bottom;
}

TEST_F(MainWindow, TheUsersRowsNameEachPersonWithTheirState) {
  frm->IgnoreList = {"Оля"};
  frm->RememberedRecipients = {9};
  Connect();
  TAccRef a = AccessibleOf(frm->lst.Handle());
  ASSERT_TRUE(a);
  ASSERT_EQ(AccChildCount(a), frm->lst.Count());
  TItems expected = {"Петя, away", "Маша, do not disturb, private recipient", "Оля, ignored"};
  expected.resize(static_cast<size_t>(frm->lst.Count()), "(free)");
  EXPECT_EQ(AccChildNames(a), expected);
  for (long child = 1; child <= AccChildCount(a); ++child) {
    SCOPED_TRACE(child);
    EXPECT_EQ(AccRole(a, child), ROLE_SYSTEM_LISTITEM);
    const TRect row = frm->lst.ItemRect(static_cast<int>(child - 1));
    const TPoint at = frm->lst.ClientToScreen(TPoint{row.Left, row.Top});
    const RECT r = AccLocation(a, child);
    EXPECT_EQ(r.left, at.X);
    EXPECT_EQ(r.top, at.Y);
    EXPECT_EQ(r.bottom - r.top, frm->lst.ItemHeight());
    EXPECT_EQ(AccState(a, child) & (STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED), 0);
  }

  // A person who goes away later is read so at once, and the reader is told the row's name changed.
  TWinEventCatcher events(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE);
  ASSERT_TRUE(frm->DispatchFrames(wire::MakeFrame(StatusOf(10, '4'))));
  EXPECT_EQ(AccName(a, 3), "Оля, away, ignored");
  Application->ProcessMessages();
  const auto changes = events.Of(EVENT_OBJECT_NAMECHANGE, frm->lst.Handle());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Child, 3);

  // When somebody leaves, a placeholder row takes the place left, read as the list shows it.
  ASSERT_TRUE(frm->DispatchFrames(wire::MakeFrame(Left("Петя", 8))));
  expected = {"Маша, do not disturb, private recipient", "Оля, away, ignored"};
  expected.resize(static_cast<size_t>(frm->lst.Count()), "(free)");
  EXPECT_EQ(frm->lst.Count(), 3);
  EXPECT_EQ(AccChildNames(a), expected);
}

TEST_F(MainWindow, TheKeysMoveTheUsersSelectionAndTheReaderFollowsIt) {
  Connect();
  frm->txt.SetText("");
  TAccRef a = AccessibleOf(frm->lst.Handle());
  ASSERT_TRUE(a);
  frm->lst.SetFocus();
  frm->lst.SetItemIndex(0);
  ASSERT_EQ(GetFocus(), frm->lst.Handle());
  EXPECT_EQ(AccFocus(a), 1);

  TWinEventCatcher events(EVENT_OBJECT_FOCUS, EVENT_OBJECT_SELECTION);
  ASSERT_TRUE(events.Hooked());
  for (int press = 0; press < 2; ++press) {
    SendMessageW(frm->lst.Handle(), WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(frm->lst.Handle(), WM_KEYUP, VK_DOWN, 0xC0000001);
  }
  Application->ProcessMessages();
  // The selection moved two rows down and the focus stayed in the list: the name went nowhere.
  EXPECT_EQ(frm->lst.ItemIndex(), 2);
  EXPECT_EQ(GetFocus(), frm->lst.Handle());
  EXPECT_EQ(frm->txt.Text(), "");
  EXPECT_EQ(AccSelection(a), std::vector<long>{3});
  EXPECT_EQ(AccFocus(a), 3);
  EXPECT_EQ(AccState(a, 3) & (STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED),
            STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED);
  EXPECT_EQ(AccState(a, 1) & STATE_SYSTEM_SELECTED, 0);
  std::vector<long> selections, focuses;
  for (const auto& e : events.Of(EVENT_OBJECT_SELECTION, frm->lst.Handle())) selections.push_back(e.Child);
  for (const auto& e : events.Of(EVENT_OBJECT_FOCUS, frm->lst.Handle())) focuses.push_back(e.Child);
  EXPECT_EQ(selections, (std::vector<long>{2, 3}));
  EXPECT_EQ(focuses, (std::vector<long>{2, 3}));

  // A click still puts the name into the input box.
  const TRect row = frm->lst.ItemRect(0);
  SendMessageW(frm->lst.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.Left + 5, row.Top + 5));
  SendMessageW(frm->lst.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(row.Left + 5, row.Top + 5));
  Application->ProcessMessages();
  EXPECT_EQ(frm->txt.Text(), "Петя: ");
}

TEST_F(MainWindow, AButtonsDefaultActionPressesItOnceTheCallHasReturned) {
  Connect();
  TAccRef a = AccessibleOf(frm->btnPopList.Handle());
  ASSERT_TRUE(a);
  EXPECT_EQ(AccDefaultAction(a), "Press");
  EXPECT_EQ(AccState(a) & (STATE_SYSTEM_PRESSED | STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_FOCUSABLE),
            STATE_SYSTEM_FOCUSABLE);
  ASSERT_FALSE(frm->PopList->Visible());
  EXPECT_EQ(a->accDoDefaultAction(ChildVariant(CHILDID_SELF)), S_OK);
  EXPECT_FALSE(frm->PopList->Visible()) << "pressed inside the client's call";
  Application->ProcessMessages();
  EXPECT_TRUE(frm->PopList->Visible());
  ExpectWindowNamed(*frm->PopList, "Lines said before");
  frm->PopList->Hide();

  // With the focus it reads focused; held down, pressed; disabled, unavailable, and its action does nothing.
  frm->btnPopList.SetFocus();
  EXPECT_NE(AccState(a) & STATE_SYSTEM_FOCUSED, 0);
  EXPECT_EQ(AccFocus(a), CHILDID_SELF);
  frm->txt.SetFocus();
  EXPECT_EQ(AccState(a) & STATE_SYSTEM_FOCUSED, 0);
  SendMessageW(frm->btnPopList.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  EXPECT_NE(AccState(a) & STATE_SYSTEM_PRESSED, 0);
  SendMessageW(frm->btnPopList.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
  EXPECT_EQ(AccState(a) & STATE_SYSTEM_PRESSED, 0);
  frm->btnPopList.SetEnabled(false);
  EXPECT_NE(AccState(a) & STATE_SYSTEM_UNAVAILABLE, 0);
  EXPECT_NE(a->accDoDefaultAction(ChildVariant(CHILDID_SELF)), S_OK);
  Application->ProcessMessages();
  EXPECT_FALSE(frm->PopList->Visible());
}

// -- The other windows, each opened as the main window opens it.

TEST_F(MainWindow, TheLoginWindowNamesItsListsAndButtons) {
  TfrmLogin login(*frm);
  login.Localize(*frm->Internat);
  login.Show();
  ExpectWindowNamed(login, "Entering the chat");
  ExpectTable({
      {"portraits", &login.lst, ROLE_SYSTEM_COMBOBOX, "Choose your portrait"},
      {"colours", &login.lstCol, ROLE_SYSTEM_COMBOBOX, "Choose the colour of your name"},
      {"enter", &login.btnEnter, ROLE_SYSTEM_PUSHBUTTON, "Enter"},
      {"exit", &login.btnExit, ROLE_SYSTEM_PUSHBUTTON, "Exit"},
      {"update", &login.btnUpdate, ROLE_SYSTEM_PUSHBUTTON, "Update"},
  });
  EXPECT_EQ(ExpectEveryControlNamed(login.Handle()), 5);
  // A drop-down list reads as its chosen row, its rows as its children; rows that show only a picture
  // read by their numbers.
  ASSERT_EQ(login.lstCol.Count(), 6);
  login.lstCol.SetItemIndex(1);
  TAccRef colours = AccessibleOf(login.lstCol.Handle());
  EXPECT_EQ(AccValue(colours), "Colour 2");
  EXPECT_EQ(AccChildNames(colours), (TItems{"Colour 1", "Colour 2", "Colour 3", "Colour 4", "Colour 5", "Colour 6"}));
  EXPECT_EQ(AccRole(colours, 1), ROLE_SYSTEM_LISTITEM);
  EXPECT_EQ(AccSelection(colours), std::vector<long>{2});
  TAccRef portraits = AccessibleOf(login.lst.Handle());
  ASSERT_GT(login.lst.Count(), 0);
  EXPECT_EQ(AccName(portraits, login.lst.Count()), "Portrait " + std::to_string(login.lst.Count()));
  EXPECT_NE(AccState(colours) & STATE_SYSTEM_COLLAPSED, 0);
}

TEST_F(MainWindow, TheSecondaryWindowsHaveTheirCaptionsAsNames) {
  Connect();
  frm->mitVotingClick();
  ASSERT_TRUE(frm->VotingWindow);
  ExpectWindowNamed(*frm->VotingWindow, "Vote");
  ExpectTable({
      {"vote", &frm->VotingWindow->btnOk, ROLE_SYSTEM_PUSHBUTTON, "Vote"},
      {"close", &frm->VotingWindow->btnCancel, ROLE_SYSTEM_PUSHBUTTON, "Close"},
  });
  EXPECT_EQ(ExpectEveryControlNamed(frm->VotingWindow->Handle()), 2);
  // The vote button waits for the question.
  EXPECT_NE(AccState(AccessibleOf(frm->VotingWindow->btnOk.Handle())) & STATE_SYSTEM_UNAVAILABLE, 0);

  frm->mitFindClick();
  ASSERT_TRUE(frm->SearchWindow);
  ExpectWindowNamed(*frm->SearchWindow, "Find");
  ExpectTable({
      {"find", &frm->SearchWindow->btnOk, ROLE_SYSTEM_PUSHBUTTON, "Find"},
      {"close", &frm->SearchWindow->btnCancel, ROLE_SYSTEM_PUSHBUTTON, "Close"},
  });
  EXPECT_EQ(ExpectEveryControlNamed(frm->SearchWindow->Handle()), 2);

  frm->mitFrmBriefClick();
  ASSERT_TRUE(frm->KeyholeWindow);
  ExpectWindowNamed(*frm->KeyholeWindow, frm->UserNamesText());
  EXPECT_EQ(ExpectEveryControlNamed(frm->KeyholeWindow->Handle()), 0);

  TfrmPrivate* talk = frm->OpenPrivateTalk(8, "Петя");
  ASSERT_TRUE(talk);
  ExpectWindowNamed(*talk, "Петя");
  EXPECT_EQ(ExpectEveryControlNamed(talk->Handle()), 0);
  {
    // The talk's log is named as the main window's.
    TAccRef talkLog = AccessibleOf(talk->vl.Handle());
    ASSERT_TRUE(talkLog);
    EXPECT_EQ(AccRole(talkLog), ROLE_SYSTEM_DOCUMENT);
    EXPECT_EQ(AccName(talkLog), "Chat log");
    EXPECT_EQ(talk->vl.SeparatorName(), "separator");
  }

  frm->mitManageMessagesClick();
  ASSERT_TRUE(frm->MessageListWindow);
  ExpectWindowNamed(*frm->MessageListWindow, "Server messages");
  ExpectTable({
      {"add", &frm->MessageListWindow->btnAdd, ROLE_SYSTEM_PUSHBUTTON, "Add"},
      {"edit", &frm->MessageListWindow->btnEdit, ROLE_SYSTEM_PUSHBUTTON, "Edit"},
      {"delete", &frm->MessageListWindow->btnDel, ROLE_SYSTEM_PUSHBUTTON, "Delete"},
      {"close", &frm->MessageListWindow->btnClose, ROLE_SYSTEM_PUSHBUTTON, "Close"},
  });
  EXPECT_EQ(ExpectEveryControlNamed(frm->MessageListWindow->Handle()), 4);

  frm->mitNewVotingClick();
  ASSERT_TRUE(frm->NewVotingWindow);
  ExpectWindowNamed(*frm->NewVotingWindow, "New vote");
  EXPECT_EQ(ExpectEveryControlNamed(frm->NewVotingWindow->Handle()), 0);

  TfrmUpdating update(*frm);
  ExpectWindowNamed(update, "Update");
}

TEST_F(MainWindow, TheLanguageQuestionIsNamedInBothLanguages) {
  dir.Write("other.lan", "empty=\r\n");
  bool asked = false;
  auto previous = Application->ShowModalHook;
  Application->ShowModalHook = [&](TForm& form) {
    auto* dialog = dynamic_cast<TfrmCombo*>(&form);
    if (!dialog) return previous ? previous(form) : false;
    asked = true;
    dialog->Show();
    ExpectWindowNamed(*dialog, "Language / Язык");
    ExpectTable({{"ok", &dialog->btnOk, ROLE_SYSTEM_PUSHBUTTON, "OK"}});
    EXPECT_EQ(ExpectEveryControlNamed(dialog->Handle()), 1);
    return true;
  };
  frm->AskLanguage();
  Application->ShowModalHook = previous;
  EXPECT_TRUE(asked);
}

}  // namespace
