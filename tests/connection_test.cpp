// The chat connection end to end: attempt order, Esc, the login, the caption, the server's move notice
// and the frames of the received stream, over real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "tests/EnterAtLogin.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TempFolder.h"
#include "tests/TestApplication.h"

using quillotest::PumpUntil;
using quillotest::RefusedPort;
using quillotest::TPeerConnection;
using quillotest::TScriptedPeer;
using quillotest::TSilentListener;
using TLog = std::vector<std::string>;

namespace {

// A language whose texts are their keys, so the log reads as the keys the client used.
const char* const kLanguage =
    "captconnecting=captconnecting\r\nconnectfailed=connectfailed\r\ncaptdisconnected=captdisconnected\r\n"
    "connectok=connectok\r\nconnectfailed2=connectfailed2\r\nnodefsrv=nodefsrv\r\nbadluck=badluck\r\n"
    "conabort=conabort\r\nchangingsrv=changingsrv\r\ncmderror=cmderror\r\ncaption=%s|%s|%s\r\n"
    "connectingto=connectingto %s\r\nconnecterror=connecterror %s\r\nnewserver=newserver %s\r\n";

// Port is text, not a number, because it goes straight into Servers.ini and one test needs a value
// that is no port at all.
struct TServer {
  std::string Name;
  std::string Port;
};

// Runs a real main window against a program folder written for the test. Start builds the window
// and can be called again within a test, while the test itself starts the connection; Log then
// reduces the window's log to notices that can be compared as a list.
class Session : public ::testing::Test {
protected:
  void TearDown() override {
    // The window goes first, since its exit may still write settings into the folder. Clearing the
    // main form afterwards keeps Application from holding a pointer to the destroyed window in the
    // next test.
    frm.reset();
    Application->SetMainForm(nullptr);
  }

  // Starts the main window in a program folder with these servers, one channel on mainServer, and the
  // given extra files.
  void Start(const std::vector<TServer>& servers, const std::string& mainServer,
             const std::vector<std::pair<std::string, std::string>>& files = {}) {
    std::string ini;
    // The section numbers follow the vector's order, so a server's position here is the index the
    // tests expect in CurrentServer.
    for (size_t i = 0; i < servers.size(); ++i)
      ini += "[Server" + std::to_string(i) + "]\r\nName=" + servers[i].Name + "\r\nAddr=127.0.0.1\r\nPort=" +
             servers[i].Port + "\r\n";
    dir.Write("Servers.ini", ini);
    dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=" + mainServer + "\r\n");
    for (const auto& f : files) dir.Write(f.first, f.second);
    // The files must be written before this, as the window is given the folder here. On a second
    // Start the new window is built before the assignment destroys the old one.
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    Application->SetMainForm(frm.get());
    frm->FirstMainActivation = false;  // the tests start the connection themselves
  }

  // The client's notices in the log, in order.
  TLog Log() const {
    TLog lines;
    const TVLItems& items = frm->vl.Items();
    // Notices are the items of style 1; the greeting, rules or chat text in other styles would
    // otherwise get into the comparisons.
    for (int i = 0; i < items.ItemCount(); ++i)
      if (items.GetItemStyle(i) == 1) lines.emplace_back(items.ItemText(i));
    return lines;
  }

  // The bytes of the login the client sends with the settings of Start.
  static std::string LoginFrame() { return wire::MakeFrame(wire::BuildLogin(0, 0, 0, "Человек")); }

  // Members are destroyed in reverse order, so the window, which was built on dm and the folder,
  // must stay declared last.
  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
};

// Turns what went wrong on the peer's side into failures of the running test. Call it once the
// peer has finished, so that the list is complete.
void ExpectNoFailures(const TScriptedPeer& peer) {
  for (const std::string& f : peer.Failures()) ADD_FAILURE() << f;
}

TEST_F(Session, TriesTheChannelsServerFirstThenTheOthersInOrder) {
  // One refused port serves the three entries, because the names in the log tell the attempts
  // apart.
  const std::string refused = RefusedPort();
  Start({{"A", refused}, {"B", refused}, {"C", refused}}, "C");
  frm->ConnectSession();
  // C has index 2 and goes first, then the rest from index 0 without repeating it: 2, 0, 1.
  // ConnectSession returns after the last attempt, so the log can be read without pumping.
  EXPECT_EQ(Log(), (TLog{"connectingto C", "connectfailed2", "connectingto A", "connectfailed2", "connectingto B",
                         "connectfailed2", "badluck"}));
  // -1 stands for no server, as 0 is a valid index.
  EXPECT_EQ(frm->CurrentServer, -1);
  EXPECT_FALSE(frm->ConnectGoOn);
  EXPECT_EQ(frm->CliSocket.State(), TSocketState::wsClosed);
  EXPECT_EQ(frm->Caption(), "captdisconnected");
}

TEST_F(Session, AMainServerThatIsNotInTheListTriesEveryServer) {
  const std::string refused = RefusedPort();
  Start({{"A", refused}, {"B", refused}, {"C", refused}}, "c");  // names compare exactly
  frm->ConnectSession();
  // With no match, nodefsrv comes first and the attempts run in plain list order: 0, 1, 2.
  EXPECT_EQ(Log(), (TLog{"nodefsrv", "connectingto A", "connectfailed2", "connectingto B", "connectfailed2",
                         "connectingto C", "connectfailed2", "badluck"}));
}

TEST_F(Session, NoServersAtAll) {
  Start({}, "A");
  frm->ConnectSession();
  // An empty list gives both notices and no attempt between them.
  EXPECT_EQ(Log(), (TLog{"nodefsrv", "badluck"}));
}

TEST_F(Session, AnAddressTheSocketRejectsIsReportedAndTheNextServerTried) {
  Start({{"Bad", "no-such-service-name"}, {"Refused", RefusedPort()}}, "Bad");
  frm->ConnectSession();
  const TLog log = Log();
  // The checks below index the log and step two items into it, so a shorter log has to end the
  // test here.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0], "connectingto Bad");
  // The system's own text follows the key's words.
  EXPECT_EQ(log[1].rfind("connecterror ", 0), 0u) << log[1];
  // Requires that some text follows the prefix, without fixing its wording, which depends on the
  // system's language.
  EXPECT_GT(log[1].size(), std::string("connecterror ").size());
  EXPECT_EQ(TLog(log.begin() + 2, log.end()), (TLog{"connectfailed2", "connectingto Refused", "connectfailed2", "badluck"}));
}

TEST_F(Session, EscWhileTheFirstAttemptWaitsStopsTheAttempts) {
  // An attempt on this port stays pending instead of being refused, which leaves time for the key
  // to arrive.
  TSilentListener silent;
  // B would be tried next if Esc ended just the current attempt; the log below has no
  // "connectingto B".
  Start({{"A", silent.Port()}, {"B", RefusedPort()}}, "A");
  // Pressed while the attempt waits: the key reaches the window through its message queue.
  PostMessageW(frm->txt.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  // The call handles window messages while it waits; otherwise the key posted above would not
  // reach the window until the attempts were over.
  frm->ConnectSession();
  // An abandoned series ends in conabort, where a series that ran out of servers ends in badluck.
  EXPECT_EQ(Log(), (TLog{"connectingto A", "connectfailed2", "conabort"}));
  EXPECT_EQ(frm->CliSocket.State(), TSocketState::wsClosed);
  EXPECT_FALSE(frm->ConnectGoOn);
}

TEST_F(Session, ConnectsLogsInWithThePasswordInOneWriteAndShowsTheCaption) {
  const std::string password = "секрет";
  // The login frame is followed by the password frame, with no answer from the server needed
  // between them.
  const std::string expected =
      LoginFrame() + wire::MakeFrame("a00007" + password);
  std::string received;  // written by the peer's thread, read after it has finished
  std::atomic<bool> gotLogin{false};
  TScriptedPeer peer([&](TScriptedPeer&, TPeerConnection& c, int) {
    received = c.ReadSome();  // one write: both frames arrive together
    // TCP may still hand over one write in pieces, so the rest is fetched. The size is compared
    // first because the unsigned subtraction would wrap if more had come than expected.
    if (received.size() < expected.size()) received += c.Read(expected.size() - received.size());
    c.Send(wire::MakeFrame("N00005"));
    gotLogin = true;  // only now may the client close (its close resets the connection)
    c.WaitClosed();
  });
  Start({{"Москва", peer.Port()}}, "Москва", {{"moderat.ini", "[general]\r\npassword=" + password + "\r\n"}});
  frm->ConnectSession();
  EXPECT_EQ(Log(), (TLog{"connectingto Москва", "connectok"}));
  EXPECT_EQ(frm->CurrentServer, 0);
  EXPECT_EQ(frm->CliSocket.State(), TSocketState::wsConnected);
  EXPECT_EQ(frm->Caption(), "v1.17|Кафе|Человек");
  EXPECT_TRUE(frm->Fire2.Burning());
  // The topic is set directly and the caption refreshed by hand, since no server message does it
  // here.
  frm->Topic = "новости";
  frm->UpdateCaption();
  EXPECT_EQ(frm->Caption(), "v1.17|Кафе|Человек - новости");

  EXPECT_TRUE(PumpUntil([&] { return gotLogin.load(); }));
  frm->CliSocket.Close();
  EXPECT_TRUE(PumpUntil([&] { return peer.Finished(); }));
  ExpectNoFailures(peer);
  EXPECT_EQ(received, expected);
  EXPECT_EQ(frm->Caption(), "captdisconnected");
  EXPECT_FALSE(frm->Fire2.Burning());
  EXPECT_EQ(frm->CurrentServer, -1);
}

// B has index 1 and A index 0, so the move to A is accepted. The client then begins a normal
// series with the channel's server, is refused by B and ends up at A.
TEST_F(Session, AServerMoveIsFollowedFromTheChannelsServerOn) {
  // B, the channel's server, sends everybody to A and stops taking connections.
  TScriptedPeer a([](TScriptedPeer&, TPeerConnection& c, int) {
    c.Read(LoginFrame().size());
    c.WaitClosed();
  });
  TScriptedPeer b([&](TScriptedPeer& self, TPeerConnection& c, int) {
    c.Read(LoginFrame().size());
    // Must come before the move notice: the client reconnects as soon as it reads that, and an
    // open listener would let it back in to B.
    self.StopListening();
    // The notice is H, a five-digit number and the server's name, here "A".
    c.Send(wire::MakeFrame("H00007A"));
    c.WaitClosed();
  });
  Start({{"A", a.Port()}, {"B", b.Port()}}, "B");
  frm->ConnectSession();
  // CurrentServer is 1 while connected to B, so reaching 0 means that the second series has
  // succeeded.
  EXPECT_TRUE(PumpUntil([&] { return frm->CurrentServer == 0; }));
  EXPECT_EQ(Log(), (TLog{"connectingto B", "connectok", "newserver A", "changingsrv", "connectingto B",
                         "connectfailed2", "connectingto A", "connectok"}));
  frm->CliSocket.Close();
  EXPECT_TRUE(PumpUntil([&] { return a.Finished() && b.Finished(); }));
  ExpectNoFailures(a);
  ExpectNoFailures(b);
}

// A move is followed if the named server stands before the current one in the list, or is the
// channel's own server and not the current one. No connection is made, so the ports don't matter.
TEST_F(Session, WhichServerMovesAreFollowed) {
  Start({{"S0", "1"}, {"S1", "1"}, {"S2", "1"}, {"S3", "1"}}, "S2");
  // Set by hand in place of a connection to S2. From index 2, S0 and S1 are accepted, S3 is too
  // high, and S2 is where the client already is.
  frm->CurrentServer = 2;
  struct TCase {
    const char* Name;
    bool Follow;
  };
  for (const TCase& c : {TCase{"S1", true}, TCase{"S0", true}, TCase{"S3", false}, TCase{"S2", false},
                         TCase{"Nowhere", false}, TCase{"s1", false}})
    EXPECT_EQ(frm->AcceptServerChange(c.Name), c.Follow) << c.Name;
  // A higher number is followed when it is the channel's own server.
  frm->ChannelList[0].MainServer = "S3";
  // S3 was refused above with the same current server; the change of MainServer alone turns the
  // answer.
  EXPECT_TRUE(frm->AcceptServerChange("S3"));
  // A move that is not followed only shows in the log.
  EXPECT_TRUE(frm->DispatchFrames(wire::MakeFrame("H00007S2") + wire::MakeFrame("H00007Nowhere")));
  // Just the two dispatched notices appear: the direct calls to AcceptServerChange above decide
  // without logging.
  EXPECT_EQ(Log(), (TLog{"newserver S2", "newserver Nowhere"}));
}

TEST_F(Session, FramesSplitOverReadsAndBrokenStreams) {
  Start({}, "A");
  // "12." then the twelve payload bytes: one message.
  EXPECT_TRUE(frm->DispatchFrames("12."));
  // A length without its payload is kept in the buffer until the next read. H, five digits and
  // "Server" make 1 + 5 + 6 = 12 bytes.
  EXPECT_EQ(frm->InputBuffer(), "12.");
  EXPECT_EQ(Log(), TLog{});
  EXPECT_TRUE(frm->DispatchFrames("H00007Server"));
  EXPECT_EQ(frm->InputBuffer(), "");
  EXPECT_EQ(Log(), TLog{"newserver Server"});
  // A frame cut inside its length field, codes nobody handles yet, an empty frame.
  EXPECT_TRUE(frm->DispatchFrames("1"));
  // Joined to the "1" kept from before, this starts with "10.", the length of "H00007Twos". The
  // frames after it must be passed over without a notice and without stopping the stream.
  EXPECT_TRUE(frm->DispatchFrames("0.H00007Twos" + wire::MakeFrame("x") + "0." + wire::MakeFrame("N00001")));
  EXPECT_EQ(Log(), (TLog{"newserver Server", "newserver Twos"}));

  struct TCase {
    const char* What;
    std::string Bytes;
  };
  // Here DispatchFrames must return false, which tells its caller that the stream can't be
  // continued.
  const TCase broken[] = {
      {"a letter in the length field", "1x.H"},
      {"no digits before the full stop", ".H00007A"},
      {"a thousand zeros", std::string(1000, '0')},
      {"a malformed move notice", wire::MakeFrame("H12")},
  };
  for (const TCase& c : broken) {
    // A new window for each case, so that bytes or state left by the previous broken stream can't
    // affect the result.
    Start({}, "A");
    EXPECT_FALSE(frm->DispatchFrames(c.Bytes)) << c.What;
  }
  // Only digits so far: waiting for more.
  Start({}, "A");
  // Leading zeros are accepted up to a point: these twelve digits still wait for a full stop,
  // while the thousand zeros above are refused.
  EXPECT_TRUE(frm->DispatchFrames("000000000012"));
}

TEST_F(Session, AProtocolErrorIsLoggedAndClosesTheConnection) {
  // Written on the peer's thread and read after Finished() has become true.
  bool closed = false;
  TScriptedPeer peer([&](TScriptedPeer&, TPeerConnection& c, int) {
    c.Read(LoginFrame().size());
    // Both parts go in one send: the good frame must be handled before the bad bytes end the
    // connection. The move itself isn't followed, as A is the current server.
    c.Send(wire::MakeFrame("H00007A") + std::string(1000, '0'));
    closed = c.WaitClosed();
  });
  Start({{"A", peer.Port()}}, "A");
  frm->ConnectSession();
  EXPECT_TRUE(PumpUntil([&] { return peer.Finished(); }));
  ExpectNoFailures(peer);
  EXPECT_TRUE(closed);
  EXPECT_EQ(Log(), (TLog{"connectingto A", "connectok", "newserver A", "cmderror"}));
  EXPECT_EQ(frm->CliSocket.State(), TSocketState::wsClosed);
  EXPECT_EQ(frm->Caption(), "captdisconnected");
  // The client does not connect again by itself.
  for (int i = 0; i < 10; ++i) Application->ProcessMessages();
  // The message rounds above give a reconnection that was queued or posted the chance to show
  // itself.
  EXPECT_EQ(frm->CliSocket.State(), TSocketState::wsClosed);
}

TEST_F(Session, WhatTheServerSentBeforeClosingIsHandledThoughReadingHadPaused) {
  // Neither name is in the server list, so these moves leave a line in the log and start no new
  // connection.
  const std::string last = wire::MakeFrame("H00007Last words") + wire::MakeFrame("H00007Elsewhere");
  std::atomic<bool> sendLast{false};
  TScriptedPeer peer([&](TScriptedPeer&, TPeerConnection& c, int) {
    c.Read(LoginFrame().size());
    c.Send(wire::MakeFrame("N00001"));
    // Holds the last bytes back until the test has moved the clock, so that they can't be read
    // within the first budget.
    if (!quillotest::WaitWithoutPumping([&] { return sendLast.load(); })) throw std::runtime_error("peer: no go");
    c.Send(last);
    c.Close();
  });
  Start({{"A", peer.Port()}}, "A");
  // A clock the test moves by hand, so that the reading budget doesn't depend on how fast the
  // machine is.
  double now = 1000;
  frm->ReadClock = [&] { return now; };
  frm->ConnectSession();
  // The id shows that the first read has taken place at time 1000, before the clock is moved.
  ASSERT_TRUE(PumpUntil([&] { return frm->MyId == 1; }));
  // The next read comes past the budget but before a pause: reading would wait for its timer.
  static_assert(TfrmChat::kReadBudget < TfrmChat::kReadPause);
  // The midpoint lies past the budget and short of the pause, given the order asserted above.
  now += (TfrmChat::kReadBudget + TfrmChat::kReadPause) / 2;
  sendLast = true;
  // Waiting must not pump messages, or the window could read the bytes or handle the close by
  // itself. RcvdCount shows that they have arrived while they stay unread.
  ASSERT_TRUE(quillotest::WaitWithoutPumping(
      [&] { return peer.Finished() && frm->CliSocket.RcvdCount() >= last.size(); }));
  ExpectNoFailures(peer);
  // The close comes while those bytes wait, before the timer's turn.
  frm->CliSocket.HandlePeerCloseNow();
  EXPECT_EQ(frm->CliSocket.State(), TSocketState::wsClosed);
  EXPECT_EQ(frm->Caption(), "captdisconnected");
  EXPECT_EQ(Log(), (TLog{"connectingto A", "connectok", "newserver Last words", "newserver Elsewhere"}));
  // Nothing is left over, so the bytes were handled as whole frames before the socket closed.
  EXPECT_EQ(frm->InputBuffer(), "");
}

TEST_F(Session, ChangingTheChannelClearsTheLogAndConnectsAgain) {
  TScriptedPeer peer(
      [](TScriptedPeer&, TPeerConnection& c, int) {
        c.Read(LoginFrame().size());
        c.WaitClosed();
      },
      2);
  // The peer is set to serve two connections, the first one and the one after the change.
  Start({{"A", peer.Port()}}, "A");
  frm->ConnectSession();
  ASSERT_EQ(frm->CliSocket.State(), TSocketState::wsConnected);
  frm->txt.SetText("half a line");
  // Closes the connection and makes the new one before returning. Had the log been kept, the same
  // two notices would stand there twice.
  frm->mitReconnectClick();
  EXPECT_EQ(Log(), (TLog{"connectingto A", "connectok"}));  // the old log is gone
  // The half-typed line gives way to the greeting, the same text the settings store under "hello".
  EXPECT_EQ(frm->txt.Text(), "Привет");
  EXPECT_EQ(frm->CliSocket.State(), TSocketState::wsConnected);
  frm->CliSocket.Close();
  EXPECT_TRUE(PumpUntil([&] { return peer.Finished(); }));
  ExpectNoFailures(peer);
  EXPECT_EQ(peer.Served(), 2);
}

TEST_F(Session, TheFirstActivationConnectsOnce) {
  TScriptedPeer peer([](TScriptedPeer&, TPeerConnection& c, int) {
    c.Read(LoginFrame().size());
    c.WaitClosed();
  });
  Start({{"A", peer.Port()}}, "A");
  frm->FirstMainActivation = true;
  int connects = 0;
  // The original handler is kept and called from the replacement, because the client's login still
  // has to go out: the peer reads it before it waits for the close.
  auto connected = frm->CliSocket.OnSessionConnected;
  frm->CliSocket.OnSessionConnected = [&](TObject* sender, uint16_t error) {
    ++connects;
    // Activated again while the first attempt is still on its way.
    frm->FormActivate();
    connected(sender, error);
  };
  // Counting the call inside the handler, the window is activated three times, and one connection
  // must come of it.
  frm->FormActivate();
  frm->FormActivate();
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(Log(), (TLog{"connectingto A", "connectok"}));
  frm->CliSocket.Close();
  EXPECT_TRUE(PumpUntil([&] { return peer.Finished(); }));
}

TEST_F(Session, SettingsAreWrittenAtExitOnlyAfterAnAcceptedLogin) {
  // No server is needed: the settings are written when the window is destroyed, so frm.reset()
  // plays the part of the exit.
  Start({}, "A");
  frm->Nickname = "Ёжик";
  frm->ColorIndex = 4;
  frm->PortraitsTicked = false;
  frm->ChannelList[0].ImageIdx = 9;
  frm.reset();
  // Read after the window is gone. The changed values must be there along with the ones left
  // alone, such as showonsay; the portrait goes to ChSetup.ini under its channel.
  const TIniFile ini(dir.File("quillochat.ini"));
  EXPECT_EQ(ini.ReadString("chat", "defname", ""), "Ёжик");
  EXPECT_EQ(ini.ReadInteger("chat", "defcoloridx", -1), 4);
  EXPECT_EQ(ini.ReadString("chat", "portraits", ""), "no");
  EXPECT_EQ(ini.ReadString("chat", "showonsay", ""), "yes");
  EXPECT_EQ(ini.ReadString("chat", "hello", ""), "Привет");
  EXPECT_EQ(ini.ReadString("chat", "langfile", ""), "test.lan");
  EXPECT_EQ(TIniFile(dir.File("ChSetup.ini")).ReadInteger("Channel0", "ImageIdx", -1), 9);

  Start({}, "A");
  // Written after Start, so the window isn't built from it. A write at exit would add keys such as
  // defname, and the exact comparison below would show it.
  dir.Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\n");
  frm->LoginAccepted = false;
  frm.reset();
  EXPECT_EQ(dir.Read("quillochat.ini"), "[chat]\r\nlangfile=test.lan\r\n");
}

TEST_F(Session, SettingsThatCannotBeWrittenAtExitAreReportedOncePerFileAndLoseNothing) {
  Start({}, "A");
  frm->Nickname = "Ёжик";
  frm->ChannelList[0].ImageIdx = 9;
  // Skin is an entry the test doesn't change, and ImageIdx differs from the 9 set above, so both a
  // lost entry and a partly done write would show.
  dir.Write("ChSetup.ini", "[Channel0]\r\nImageIdx=2\r\nSkin=mine.skn\r\n");
  const std::string settings = dir.Read("quillochat.ini");
  const std::string setup = dir.Read("ChSetup.ini");
  // Listed before the exit, to be compared with the folder afterwards.
  const std::vector<std::wstring> files = dir.Files();
  std::vector<std::string> boxes;
  Application->MessageBoxHook = [&](const std::string& text, const std::string&, unsigned flags) {
    EXPECT_EQ(flags & MB_ICONMASK, static_cast<unsigned>(MB_ICONERROR)) << text;
    boxes.push_back(text);
    return IDOK;
  };
  {
    // The refusal has to cover the window's destruction, where the writing happens, and ends with
    // this block.
    const TRefusedWrites refusal({dir.File("quillochat.ini"), dir.File("ChSetup.ini")});
    frm.reset();
  }
  // The hook above refers to boxes, a local variable, so it is replaced before the test returns.
  Application->MessageBoxHook = quillotest::UnexpectedBox;
  const std::string reason = ": " + SystemErrorText(ERROR_ACCESS_DENIED);
  // One box for each file, the channel settings first. A retry or a second report would make the
  // list longer.
  EXPECT_EQ(boxes, (std::vector<std::string>{"Cannot write the file " + dir.File("ChSetup.ini") + reason,
                                             "Cannot write the file " + dir.File("quillochat.ini") + reason}));
  EXPECT_EQ(dir.Read("quillochat.ini"), settings);
  EXPECT_EQ(dir.Read("ChSetup.ini"), setup);
  EXPECT_EQ(dir.Files(), files) << "no temporary file is left behind";
}

}  // namespace
