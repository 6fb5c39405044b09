// The main window's log as a screen reader reads it while a server talks to it over a real socket on
// 127.0.0.1: the log's lines by name, and each read's newest lines announced without the focus moving,
// through the log while the main window is active, through the keyhole while it shows.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "tests/AccessibleClient.h"
#include "tests/EnterAtLogin.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"
#include "windows/BriefFrm.h"

using namespace quillotest;
using TNames = std::vector<std::string>;

namespace {

constexpr DWORD kLiveRegionChanged = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED

const char* const kLanguage =
    "connectingto=connectingto %s\r\nconnectok=connectok\r\ncaption=%s|%s|%s\r\ncaptdisconnected=off\r\n"
    "acc_log=Журнал\r\nacc_separator=черта\r\ntrayhintdisconnected=offline\r\n";

// What one announcement event says: the name of the element it names.
std::string AnnouncedBy(const TWinEventCatcher::TEvent& e) {
  IAccessible* object = nullptr;
  VARIANT child;
  VariantInit(&child);
  if (AccessibleObjectFromEvent(e.Window, static_cast<DWORD>(e.Object), static_cast<DWORD>(e.Child), &object,
                                &child) != S_OK)
    return "(no object)";
  TAccRef element(object);
  return AccName(element, child.vt == VT_I4 ? child.lVal : CHILDID_SELF);
}

// A server that logs the client in and then sends each batch in one write when the test asks for it.
class ChatAccess : public ::testing::Test {
protected:
  void SetUp() override {
    dir.Write("Servers.ini", "[Server0]\r\nName=Москва\r\nAddr=127.0.0.1\r\nPort=" + peer.Port() + "\r\n");
    dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=Москва\r\n");
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    Application->SetMainForm(frm.get());
    frm->FirstMainActivation = false;
    frm->Show();
    SetForegroundWindow(frm->Handle());
    frm->ConnectSession();
    ASSERT_TRUE(PumpUntil([&] { return frm->MyId == 5; }));
    ASSERT_TRUE(frm->Active());
  }
  void TearDown() override {
    stop = true;
    if (frm) frm->CliSocket.Close();
    PumpUntil([&] { return peer.Finished(); });
    for (const std::string& f : peer.Failures()) ADD_FAILURE() << f;
    frm.reset();
    Application->SetMainForm(nullptr);
  }

  // Sends the frames in one write and waits until the client has laid them out.
  void Serve(const std::vector<std::string>& payloads) {
    std::string bytes;
    for (const std::string& p : payloads) bytes += wire::MakeFrame(p);
    const int before = frm->vl.ItemCount();
    {
      std::lock_guard<std::mutex> lock(mutex);
      batches.push_back(bytes);
    }
    ASSERT_TRUE(PumpUntil([&] {
      return frm->vl.ItemCount() > before && frm->vl.Formatter().LastItemFormatted == frm->vl.ItemCount() - 1;
    }));
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();  // the events raised meanwhile
  }

  static std::string Public(const std::string& text) { return wire::BuildPublicLine(3, 2, 7, "Маша", text); }
  static std::string Private(const std::string& text) { return wire::BuildPrivateLine(3, 2, 7, 5, "Маша", text); }

  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
  std::mutex mutex;
  std::vector<std::string> batches;  // guarded by mutex
  std::atomic<bool> stop{false};
  TScriptedPeer peer{[this](TScriptedPeer&, TPeerConnection& c, int) {
    c.ReadSome();  // the login
    c.Send(wire::MakeFrame("N00005"));
    size_t sent = 0;
    for (int waited = 0; !stop && waited < 30000; waited += 5) {
      std::string next;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (sent < batches.size()) next = batches[sent++];
      }
      if (!next.empty()) c.Send(next), waited = 0;
      else Sleep(5);
    }
    c.WaitClosed();
  }};
};

TEST_F(ChatAccess, TheLogReadsAsItsLinesOnceTheyArrived) {
  Serve({Public("привет всем"), "M00007Сервер: профилактика", Private("тсс")});
  TAccRef a = AccessibleOf(frm->vl.Handle());
  ASSERT_TRUE(a);
  EXPECT_EQ(AccRole(a), ROLE_SYSTEM_DOCUMENT);
  EXPECT_EQ(AccName(a), "Журнал");
  EXPECT_EQ(AccChildNames(a), (TNames{"connectingto Москва", "connectok", "Маша: привет всем", "черта",
                                      " Сервер: профилактика", "черта", "черта", "Маша: тсс", "черта"}));
  // The newest lines show; their places lie in the log's window.
  const long count = AccChildCount(a);
  EXPECT_FALSE(AccState(a, count - 1) & STATE_SYSTEM_OFFSCREEN);
  RECT client = AccLocation(a), line = AccLocation(a, count - 1), both;
  EXPECT_TRUE(IntersectRect(&both, &client, &line));
  EXPECT_TRUE(EqualRect(&both, &line));
  EXPECT_EQ(AccHitTest(a, POINT{(line.left + line.right) / 2, (line.top + line.bottom) / 2}), count - 1);
}

TEST_F(ChatAccess, EachReadsNewestLinesAreAnnouncedTogetherWhileTheMainWindowIsActive) {
  TWinEventCatcher events(kLiveRegionChanged, kLiveRegionChanged);
  ASSERT_TRUE(events.Hooked());
  Serve({Public("привет всем"), "M00007Сервер: профилактика", Private("тсс")});
  auto raised = events.Of(kLiveRegionChanged, frm->vl.Handle());
  ASSERT_EQ(raised.size(), 1u) << "one announcement for the read";
  EXPECT_EQ(AnnouncedBy(raised[0]), "Маша: привет всем\r\nСервер: профилактика\r\nМаша: тсс");
  // The focus stays where it was.
  EXPECT_NE(GetFocus(), nullptr);
  const HWND focus = GetFocus();

  // A flood: twenty lines in one read are read out as the last five, once.
  events.Clear();
  std::vector<std::string> flood;
  for (int i = 0; i < 20; ++i) flood.push_back(Public("строка " + std::to_string(i)));
  Serve(flood);
  raised = events.Of(kLiveRegionChanged, frm->vl.Handle());
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(AnnouncedBy(raised[0]),
            "Маша: строка 15\r\nМаша: строка 16\r\nМаша: строка 17\r\nМаша: строка 18\r\nМаша: строка 19");
  EXPECT_EQ(GetFocus(), focus);
}

TEST_F(ChatAccess, WithTheMainWindowInactiveTheKeyholeShownAnnouncesAndNothingElseDoes) {
  frm->mitFrmBriefClick();
  TfrmBrief* keyhole = frm->KeyholeWindow;
  ASSERT_TRUE(keyhole);
  SetActiveWindow(keyhole->Handle());
  for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  ASSERT_FALSE(frm->Active());

  TWinEventCatcher events(kLiveRegionChanged, kLiveRegionChanged);
  ASSERT_TRUE(events.Hooked());
  Serve({Public("ты тут?")});
  EXPECT_TRUE(events.Of(kLiveRegionChanged, frm->vl.Handle()).empty());
  auto raised = events.Of(kLiveRegionChanged, keyhole->Handle());
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(AnnouncedBy(raised[0]), "Маша: ты тут?");

  // Hidden, the keyhole says nothing either, while another window is active.
  TForm other;
  other.SetBounds(400, 300, 100, 80);
  other.Show();
  keyhole->Image1Click();
  ASSERT_FALSE(keyhole->Visible());
  SetActiveWindow(other.Handle());
  for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  events.Clear();
  ASSERT_FALSE(frm->Active());
  Serve({Public("алло")});
  EXPECT_TRUE(events.Events().empty());
}

}  // namespace
