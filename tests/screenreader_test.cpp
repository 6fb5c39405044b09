// What a screen reader reads from the real windows: every window's name and, for each control of ours,
// its role, name, states and rows, through AccessibleObjectFromWindow in this process as a reader asks
// from its own; the users list's rows after people came with different states, and its keyboard
// selection as the events tell it.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "controls/TSGame.h"
#include "tests/AccessibleClient.h"
#include "tests/EnterAtLogin.h"
#include "tests/FrameReader.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"

using namespace quillotest;
using TItems = std::vector<std::string>;

namespace {

const char* const kLanguage =
    "empty=(free)\r\nacc_users=People in the channel\r\nacc_away=away\r\nacc_dnd=do not disturb\r\n"
    "acc_ignored=ignored\r\nacc_recipient=private recipient\r\nacc_poplist=Lines said before\r\n"
    "acc_actions=Menu\r\nacc_login=Entering the chat\r\nacc_voting=Vote\r\nacc_search=Find\r\n"
    "acc_history=Lines said before\r\ncaption=Chat %s|%s|%s\r\nff_enter=Enter\r\nff_exit=Exit\r\n"
    "ff_update=Update\r\nff_porthint=Choose your portrait\r\nff_colorhint=Choose the colour of your name\r\n"
    "ff_chanhint=Choose a channel\r\nbtn_close=Close\r\nbtn_vote=Vote\r\nbtn_find=Find\r\nbtn_ok=OK\r\n"
    "vt_wait=Fetching the question\r\nfnd_prompt=Find what?\r\nconnectok=connected\r\n";

std::string Present(const std::string& name, int id) {
  return "W00027" + wire::FormatNumber5(2) + wire::FormatNumber5(1) + "00001" + wire::FormatNumber5(id) + name;
}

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

void Dump(HWND top) {
  TAccRef w = AccessibleOf(top, OBJID_WINDOW);
  std::printf("WINDOW '%s' role %ld\n", w ? AccName(w).c_str() : "?", w ? AccRole(w) : -2);
  for (HWND h : VisibleDescendants(top)) {
    TAccRef a = AccessibleOf(h);
    std::printf("  %-16s role %3ld name '%s' value '%s' children %ld\n", ClassOf(h).c_str(), a ? AccRole(a) : -2,
                a ? AccName(a).c_str() : "", a ? AccValue(a).c_str() : "", a ? AccChildCount(a) : -2);
  }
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

TEST_F(MainWindow, Dump) {
  Connect();
  Dump(frm->Handle());
}

}  // namespace
