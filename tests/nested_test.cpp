// Handlers that wait in a question while the world goes on: a real main window connected to scripted
// servers; the message boxes, the input dialog and the login window are answered by the test's hooks
// after a frame that frees a window, removes a person or starts a session has been dispatched. The
// handler must find its window whole, act only for what is still there, and the window must go once the
// handler is done.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "platform/InputQuery.h"
#include "tests/WirePayloads.h"
#include "tests/EnterAtLogin.h"
#include "tests/FrameReader.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"
#include "windows/PrivateFrm.h"
#include "windows/VotingFrm.h"

using quillotest::PumpUntil;
using quillotest::TPeerConnection;
using quillotest::TScriptedPeer;
using TItems = std::vector<std::string>;

namespace {

const char* const kLanguage =
    "btn_vote=btn_vote\r\nvt_wait=vt_wait\r\nselectoption=selectoption\r\nvt_stopped=vt_stopped\r\n"
    "vt_conlost=vt_conlost\r\nvt_mism=vt_mism\r\npriv_changeuser=reuse %s?\r\npriv_changeusercap=reuse\r\n"
    "connectok=connectok\r\nconnectingto=connectingto %s\r\nconnectfailed2=connectfailed2\r\n"
    "defbanreason=because %s\r\ncaption=%s|%s|%s\r\n";

std::string Present(const std::string& name, int id) { return quillotest::PresentPayload(name, id, 2, 1); }
std::string Left(const std::string& name, int id) { return quillotest::LeftPayload(name, id, 2, 1); }

// A chat server that gives the client id 5, lists the people of the test, describes a voting when asked
// and keeps every payload but the status exchange.
class TServer {
public:
  explicit TServer(TItems people, int connections = 1)
      : FPeople(std::move(people)),
        Peer([this](TScriptedPeer&, TPeerConnection& c, int) { Serve(c); }, connections) {}
  TItems Received() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FReceived;
  }
  int Logins() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FLogins;
  }

private:
  void Serve(TPeerConnection& c) {
    quillotest::TFrameReader reader(c);
    bool first = true;
    while (const std::optional<std::string> payload = reader.Next()) {
      if (payload->compare(0, 1, "Q") == 0) continue;
      {
        std::lock_guard<std::mutex> lock(FMutex);
        FReceived.push_back(*payload);
        if (first) ++FLogins;
      }
      std::string reply;
      if (first) {
        reply = wire::MakeFrame("N00005");
        for (const std::string& p : FPeople) reply += wire::MakeFrame(p);
      }
      if (*payload == "vG") reply += wire::MakeFrame("Vg000087\rКуда едем?\rморе\rгоры\r");
      if (!reply.empty()) c.Send(reply);
      first = false;
    }
  }

  TItems FPeople;
  mutable std::mutex FMutex;
  TItems FReceived;
  int FLogins = 0;

public:
  TScriptedPeer Peer;  // last: its thread starts once the rest is there
};

// Answers message boxes while it lives: runs `during` in the box, then gives `answer`.
class TBoxAnswer {
public:
  TBoxAnswer(std::function<void()> during, int answer = IDOK) {
    Application->MessageBoxHook = [this, during, answer](const std::string& text, const std::string&, unsigned) {
      Texts.push_back(text);
      if (during) during();
      return answer;
    };
  }
  ~TBoxAnswer() { Application->MessageBoxHook = quillotest::UnexpectedBox; }
  TBoxAnswer(const TBoxAnswer&) = delete;
  TBoxAnswer& operator=(const TBoxAnswer&) = delete;
  TItems Texts;
};

class NestedLoops : public ::testing::Test {
public:
  NestedLoops() {
    dir.Write("Servers.ini", "[Server0]\r\nName=Один\r\nAddr=127.0.0.1\r\nPort=" + server.Peer.Port() +
                                 "\r\n[Server1]\r\nName=Два\r\nAddr=127.0.0.1\r\nPort=" + second.Peer.Port() + "\r\n");
    dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=Один\r\n[Channel1]\r\nName=Сад\r\nMainServer=Два\r\n");
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    frm->FirstMainActivation = false;
  }
  ~NestedLoops() override {
    frm.reset();
    for (const std::string& f : server.Peer.Failures()) ADD_FAILURE() << f;
  }
  void Connect() {
    frm->ConnectSession();
    ASSERT_TRUE(PumpUntil([&] { return frm->MyId == 5 && frm->UserCount() == 2; }));
  }
  int RowOf(const std::string& name) const {
    for (int i = 0; i < frm->UserCount(); ++i)
      if (frm->lst.Item(i) == name) return i;
    return -1;
  }
  // What the server has received once a known request sent after it has arrived.
  TItems ReceivedAfterAll() {
    const std::string marker = "VR" + std::to_string(++markers);
    frm->SendFrames(wire::MakeFrame(marker));
    EXPECT_TRUE(PumpUntil([&] {
      const TItems r = server.Received();
      return !r.empty() && r.back() == marker;
    }));
    return server.Received();
  }
  int markers = 0;
  TItems Notices() const {
    TItems notices;
    const TVLItems& items = frm->vl.Items();
    for (int i = 0; i < items.ItemCount(); ++i)
      if (items.GetItemStyle(i) == 1) notices.emplace_back(items.ItemText(i));
    return notices;
  }

  TServer server{{Present("Петя", 8), Present("Маша", 9)}, 4};
  TServer second{{Present("Оля", 11), Present("Коля", 12)}};
  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
};

// ---------------------------------------------------------------------------------------------------------
// The voting window freed by the server while its answer is shown

TEST_F(NestedLoops, AVotingWindowFreedWhileItTellsWhyStaysWholeUntilItsHandlerEnds) {
  Connect();
  const struct {
    const char* Name;
    bool Disconnect;   // else the voting is invalid
    const char* Frame; // what frees the window while the box is open
    const char* Box;
  } cases[] = {
      {"invalid voting, closed by the server", false, "Vf", "vt_mism"},
      {"invalid voting, malformed description", false, "Vg12", "vt_mism"},
      {"lost connection, closed by the server", true, "Vf", "vt_conlost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (frm->CliSocket.State() != TSocketState::wsConnected) Connect();
    frm->mitVotingClick();
    TfrmVoting* w = frm->VotingWindow;
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return w->btnOk.Enabled(); }));
    if (c.Disconnect) frm->CliSocket.Close();
    else w->VotingValid = false;
    TAliveGuard alive(w);
    bool wholeInTheBox = false;
    {
      TBoxAnswer box([&] {
        frm->DispatchFrames(wire::MakeFrame(c.Frame));
        wholeInTheBox = alive.Alive() && frm->VotingWindow == nullptr;
      });
      w->cmb.SetItemIndex(1);
      PressButton(w->btnOk);
      EXPECT_EQ(box.Texts, TItems{c.Box});
    }
    EXPECT_TRUE(wholeInTheBox) << "the window went while its handler waited";
    EXPECT_TRUE(alive.Alive()) << "destroyed under the handler";
    EXPECT_TRUE(PumpUntil([&] { return !alive.Alive(); })) << "the freed window stays";
    EXPECT_EQ(frm->VotingWindow, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Reusing a left partner's talk window

TEST_F(NestedLoops, TheReuseAnswerHoldsOnlyForWhatIsStillThere) {
  Connect();
  const struct {
    const char* Name;
    std::function<void(NestedLoops&, TfrmPrivate* left)> During;
    bool WindowOpens;
  } cases[] = {
      {"nothing happens", nullptr, true},
      {"the left window is closed",
       [](NestedLoops&, TfrmPrivate* left) {
         left->Close();
         Application->ProcessMessages();
       },
       true},
      {"the newcomer leaves",
       [](NestedLoops& t, TfrmPrivate*) { EXPECT_TRUE(t.frm->DispatchFrames(wire::MakeFrame(Left("Петя", 20)))); },
       false},
      {"another person takes the newcomer's id",
       [](NestedLoops& t, TfrmPrivate*) {
         EXPECT_TRUE(t.frm->DispatchFrames(wire::MakeFrame(Left("Петя", 20)) + wire::MakeFrame(Present("Вася", 20))));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Петя talks, leaves (his window stays with its input off) and comes back under another id.
    frm->CloseAllPrivateWindows();
    ASSERT_TRUE(frm->DispatchFrames(wire::MakeFrame(Left("Петя", 20)) + wire::MakeFrame(Left("Вася", 20)) +
                                    wire::MakeFrame(Present("Петя", 8))));
    Application->ProcessMessages();
    TfrmPrivate* left = frm->OpenPrivateTalk(8, "Петя");
    ASSERT_NE(left, nullptr);
    ASSERT_TRUE(frm->DispatchFrames(wire::MakeFrame(Left("Петя", 8)) + wire::MakeFrame(Present("Петя", 20))));
    ASSERT_FALSE(left->InputEnabled());
    TfrmPrivate* opened = nullptr;
    {
      TBoxAnswer box([&] { if (c.During) c.During(*this, left); }, IDYES);
      const int row = RowOf("Петя");
      ASSERT_GE(row, 0);
      frm->lst.SetItemIndex(row);
      frm->mitPrivateTalkClick();
      ASSERT_EQ(box.Texts, TItems{"reuse Петя?"});
      opened = frm->FindPrivateWindow(20);
    }
    Application->ProcessMessages();
    if (c.WindowOpens) {
      ASSERT_NE(opened, nullptr);
      EXPECT_TRUE(opened->InputEnabled());
      EXPECT_EQ(opened->Caption(), "Петя");
    } else {
      EXPECT_EQ(opened, nullptr) << "a talk opened for somebody who is not there";
    }
    // Every window in the list is a live one.
    for (TfrmPrivate* w : frm->PrivateWindows) EXPECT_TRUE(Application->OwnsForm(w));
  }
  frm->CloseAllPrivateWindows();
}

TEST_F(NestedLoops, ATalkWindowClosedWhileItAsksAboutALinkOpensItAndGoesAfterwards) {
  Connect();
  TfrmPrivate* talk = frm->OpenPrivateTalk(8, "Петя");
  ASSERT_NE(talk, nullptr);
  TItems opened;
  talk->Links.ShellOpenHook = [&](const std::string& target) { opened.push_back(target); };
  const std::string target = "file:///c:/windows/notepad.exe";
  talk->vl.AppendParagraph(target, 4);
  talk->vl.LayoutAll();
  TAliveGuard alive(talk);
  {
    // The channel is changed while the question is open: every talk window is freed.
    TBoxAnswer box([&] { frm->CloseAllPrivateWindows(); }, IDYES);
    THandlerScope click;  // as the click on the link runs it
    talk->vlJump(talk->vl.FirstJumpNo);
    EXPECT_EQ(box.Texts.size(), 1u);
  }
  EXPECT_EQ(opened, TItems{target}) << "the user's answer was lost with the window";
  EXPECT_TRUE(frm->PrivateWindows.empty());
  EXPECT_TRUE(PumpUntil([&] { return !alive.Alive(); })) << "the freed window stays";
}

// ---------------------------------------------------------------------------------------------------------
// A ban whose reason is asked while the person leaves

TEST_F(NestedLoops, TheBanGoesOnlyToThePersonChosen) {
  Connect();
  const struct {
    const char* Name;
    std::string During;  // frames dispatched while the reason is asked
    bool Sent;
  } cases[] = {
      {"nothing happens", "", true},
      {"the person leaves", wire::MakeFrame(Left("Петя", 8)), false},
      {"somebody else gets the id", wire::MakeFrame(Left("Петя", 8)) + wire::MakeFrame(Present("Вася", 8)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (RowOf("Петя") < 0) {
      if (RowOf("Вася") >= 0) {
        ASSERT_TRUE(frm->DispatchFrames(wire::MakeFrame(Left("Вася", 8))));
      }
      ASSERT_TRUE(frm->DispatchFrames(wire::MakeFrame(Present("Петя", 8))));
    }
    const size_t before = ReceivedAfterAll().size();
    {
      TInputQueryHook answer([&](const std::string&, const std::string&, std::string& value) {
        if (!c.During.empty()) {
          EXPECT_TRUE(frm->DispatchFrames(c.During));
        }
        value = "спам";
        return true;
      });
      frm->lst.SetItemIndex(RowOf("Петя"));
      frm->mitExorcizeClick();
    }
    const TItems after = ReceivedAfterAll();
    const bool banned = std::any_of(after.begin() + static_cast<std::ptrdiff_t>(before), after.end(),
                                    [](const std::string& p) { return p == wire::BuildBan(8, "спам"); });
    EXPECT_EQ(banned, c.Sent) << ::testing::PrintToString(TItems(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()));
  }
}

// ---------------------------------------------------------------------------------------------------------
// A channel change or a new session inside a connection attempt's wait

// Runs a function from the message queue: posted before the attempt starts, it runs inside its wait.
class TPosted {
public:
  explicit TPosted(std::function<void()> fn)
      : FFn(std::move(fn)), FWindow([this](UINT msg, WPARAM, LPARAM, LRESULT&) {
          if (msg != WM_APP) return false;
          if (FFn) FFn();
          Ran = true;
          return true;
        }) {
    PostMessageW(FWindow.Handle(), WM_APP, 0, 0);
  }
  bool Ran = false;

private:
  std::function<void()> FFn;
  TMessageWindow FWindow;
};

TEST_F(NestedLoops, ASessionStartedInsideAConnectionWaitOwnsTheSocket) {
  // The user picks the other channel while the first attempt waits; its server is Два.
  TPosted change([&] {
    frm->ChosenChannel = 1;
    frm->ConnectSession();
  });
  frm->ConnectSession();
  ASSERT_TRUE(change.Ran);
  ASSERT_TRUE(PumpUntil([&] { return frm->MyId == 5 && second.Logins() == 1; }));
  EXPECT_EQ(frm->CurrentServer, 1) << "the outer attempt claimed the inner connection";
  const TItems notices = Notices();
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "connectok"), 1) << ::testing::PrintToString(notices);
  EXPECT_EQ(frm->lst.Item(0), "Оля");
}

TEST_F(NestedLoops, ALoginCancelledInsideAConnectionWaitLeavesTheClientDisconnected) {
  const auto enterAtLogin = Application->ShowModalHook;
  Application->ShowModalHook = [](TForm& form) {
    form.SetModalResult(mrCancel);
    return true;
  };
  TPosted change([&] { frm->mitReconnectClick(); });
  frm->ConnectSession();
  Application->ShowModalHook = enterAtLogin;
  ASSERT_TRUE(change.Ran);
  // Long enough for a connection to the old channel's other server to have come up.
  PumpUntil([&] { return second.Logins() > 0 || server.Logins() > 0; }, 1000);
  EXPECT_EQ(frm->CliSocket.State(), TSocketState::wsClosed);
  EXPECT_EQ(frm->CurrentServer, -1);
  EXPECT_EQ(second.Logins(), 0) << "the old session went on to the next server";
  EXPECT_EQ(Notices(), TItems{}) << "the log of the channel left stays empty";
}

}  // namespace
