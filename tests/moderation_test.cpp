// The moderator's list windows: what the main window's commands send and open, how the server's replies
// fill or free the windows, the exact requests they send (through a scripted server that answers like a
// chat server), and the whole round trip with real client windows through the real chat server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "platform/Files.h"
#include "platform/InputQuery.h"
#include "tests/EnterAtLogin.h"
#include "tests/LogDescription.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"
#include "windows/ListFrm.h"

using quillotest::PumpUntil;
using quillotest::TPeerConnection;
using quillotest::TScriptedPeer;
using TItems = std::vector<std::string>;

namespace {

// Every text the windows show is its own key, so the tests see which key was used.
const char* const kLanguage =
    "empty=(empty)\r\nmsgwait=msgwait\r\nbanlistwait=banlistwait\r\nbanned=banned\r\nmsgs=msgs\r\n"
    "dlg_wait=dlg_wait\r\nbtn_add=btn_add\r\nbtn_edit=btn_edit\r\nbtn_del=btn_del\r\nbtn_close=btn_close\r\n"
    "btn_forgive=btn_forgive\r\ndlg_msgprmpt=dlg_msgprmpt\r\ndlg_addmsgpcaption=dlg_addmsgpcaption\r\n"
    "dlg_editmsgpcaption=dlg_editmsgpcaption\r\nsrvcnteditbanlist=srvcnteditbanlist\r\n"
    "srvcnteditmsglist=srvcnteditmsglist\r\ncmderror=cmderror\r\ncaptdisconnected=captdisconnected\r\n"
    "caption=%s|%s|%s\r\ndefbanreason=%s\r\nbanmsg=%s banned: %s (%s)\r\nbannoreason=-\r\n";

// Tests write bare payloads; this adds the framing that DispatchFrames, SendFrames and the
// scripted server's replies work with.
std::string Frame(const std::string& payload) { return wire::MakeFrame(payload); }

// The rows of a list window; message rows with their ids.
TItems Rows(const TfrmList& w, bool withIds) {
  // A message row comes out as "Hello#12", its text and the server's id, while a ban row carries
  // no id and comes out with "#0". Comparing these strings checks text, id and order at once.
  TItems rows;
  for (int i = 0; i < w.lst.Count(); ++i)
    rows.push_back(withIds ? w.lst.Item(i) + "#" + std::to_string(w.lst.ItemData(i)) : w.lst.Item(i));
  return rows;
}

// Closes a list window as its close button does; the window goes once the click's message is done.
bool CloseWindow(TfrmList* w) {
  w->btnCloseClick();
  // Once this returns true the form has been freed, so callers may compare w but must not use it.
  return PumpUntil([&] { return !Application->OwnsForm(w); });
}

// What the scripted server does when a request arrives: frames to answer with, and whether it hangs up.
struct TPeerReply {
  // Already framed bytes, sent as they are; an empty string means no answer.
  std::string Frames;
  bool Close = false;
};
using TResponder = std::function<TPeerReply(const std::string& payload)>;

// The positions in the requests count this password as six, so a password of another length
// changes the literal numbers expected by the tests below.
const std::string kPassword = "секрет";
// The five digits give the position, counted from 1, where the list starts: two letters and five
// digits fill 1 to 7, so the list begins at 8. Each message is its text and its id, both ended by
// a carriage return.
const std::string kMessages = "Ig00008Hello\r12\rBye\r15\r";
// Bans have the same layout, with a name and a reason in each pair. There is no id, so a ban is
// named by its row, counted from 0.
const std::string kBans = "Fg00008Вася\rхам\rПетя\rфлуд\rЖора\rспам\r";

// Answers every list request with the list, as a chat server does.
TPeerReply AnswerLists(const std::string& p) {
  // Changes get the same fixed list as plain requests do, so tests with this responder see that a
  // new list came, not that the change took effect.
  if (p.rfind("fg", 0) == 0 || p.rfind("fd", 0) == 0) return {Frame(kBans)};
  for (const char* code : {"ig", "ia", "ie", "id"})
    if (p.rfind(code, 0) == 0) return {Frame(kMessages)};
  // The closing notices "iq" and "fq" end up here and get no answer.
  return {};
}

// The main window against a scripted server on 127.0.0.1 that records every request after the login.
class ListWindows : public ::testing::Test {
protected:
  // The password is put straight into the window, so these tests need no settings file for it. No
  // connection exists until a test calls Connect.
  void SetUp() override {
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    Application->SetMainForm(frm.get());
    frm->FirstMainActivation = false;
    frm->Sounds.Clear();
    frm->ModeratorPassword = kPassword;
  }
  void TearDown() override {
    frm.reset();  // closes the connection, which ends the peer's script
    Application->SetMainForm(nullptr);
    // The peer's script uses mutex and requests, which are declared after peer and would be
    // destroyed before it. Ending the peer here keeps both alive for as long as the script may
    // touch them.
    peer.reset();
  }

  // The peer has to exist first, because its port goes into Servers.ini, which LoadServers then
  // reads. A failed assertion in here leaves just this function, not the calling test.
  void Connect(TResponder responder = AnswerLists) {
    // The responder is captured by copy because the script goes on running after Connect has
    // returned.
    peer = std::make_unique<TScriptedPeer>([this, responder](TScriptedPeer&, TPeerConnection& c, int) {
      // The cutter lives as long as the connection, so a frame split over two reads is completed
      // by the second one.
      wire::TFrameCutter cutter;
      for (;;) {
        std::string p;
        // One read may bring several frames; all complete ones are handled before the script reads
        // again.
        while (cutter.Next(p) == wire::TFrameCutter::TStatus::Frame) {
          // The login and the moderator password.
          if (p[0] == 'w' || p[0] == 'a') continue;
          const TPeerReply reply = responder(p);
          {
            // The request is recorded before its answer is sent or the connection closed, so a
            // test that has seen either effect will also find the request in the list.
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(p);
          }
          if (!reply.Frames.empty()) c.Send(reply.Frames);
          if (reply.Close) return c.Close();
        }
        const std::string got = c.ReadSome();
        // An empty read means the connection has ended, and the script ends with it.
        if (got.empty()) return;
        cutter.Append(got.data(), got.size());
      }
    });
    dir.Write("Servers.ini", "[Server0]\r\nName=A\r\nAddr=127.0.0.1\r\nPort=" + peer->Port() + "\r\n");
    frm->LoadServers();
    // This must be the Name written to Servers.ini above, as it ties the channel to that server.
    frm->ChannelList[0].MainServer = "A";
    frm->ConnectSession();
    ASSERT_EQ(frm->CliSocket.State(), TSocketState::wsConnected);
  }
  TItems Requests() {
    // The script appends while the test reads, so the list is copied under the lock and compared
    // outside it.
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
  }
  // Waits until the server has got n requests, then gives them all.
  TItems RequestsOnce(size_t n) {
    // The result of the wait is ignored: after a timeout the shorter list is returned and the
    // caller's own check on it fails. More than n requests can come back too, which is how a
    // surplus request shows up.
    PumpUntil([&] { return Requests().size() >= n; });
    return Requests();
  }
  // Opens a list window through its command and waits for the list.
  TfrmList* Open(bool banList) {
    banList ? frm->mitForgiveClick() : frm->mitManageMessagesClick();
    // The result is null if the command opened nothing. If the list did not come in time the
    // window is returned still disabled, so tests that depend on the list must check for that.
    TfrmList* w = banList ? frm->BanListWindow : frm->MessageListWindow;
    if (w) PumpUntil([&] { return w->Enabled(); });
    return w;
  }
  TItems Log() const { return quillotest::DescribeLog(frm->vl, dm); }

  // The order matters: frm is built from dir and dm, and members are destroyed in reverse, so both
  // outlive the window even without TearDown.
  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
  std::unique_ptr<TScriptedPeer> peer;
  std::mutex mutex;
  TItems requests;
};

TEST_F(ListWindows, EachCommandSendsItsRequestAndShowsOneWindowWaitingDisabledUntilTheListArrives) {
  struct TCase {
    bool BanList;
    std::string Request, Waiting, Filled, Close, DelCaption;
    TItems Rows;
  };
  const TCase cases[] = {
      {false, "ig00008" + kPassword, "msgwait", "msgs", "iq", "btn_del", {"Hello#12", "Bye#15"}},
      {true, "fg", "banlistwait", "banned", "fq", "btn_forgive", {"Вася : хам#0", "Петя : флуд#0", "Жора : спам#0"}},
  };
  Connect();
  // Requests are collected over the whole test and not cleared between cases, so the expected
  // count runs on: 2 after the messages, 4 after the bans.
  size_t sent = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Request);
    auto command = [&] { c.BanList ? frm->mitForgiveClick() : frm->mitManageMessagesClick(); };
    // The checks that follow run before any pumping, so they see the window as the command left
    // it, before the list is taken in.
    command();
    TfrmList* w = c.BanList ? frm->BanListWindow : frm->MessageListWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Application->OwnsForm(w));
    EXPECT_EQ(w->IsBanList(), c.BanList);
    EXPECT_EQ(w->Caption(), c.Waiting);
    EXPECT_FALSE(w->Enabled());
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(w->btnAdd.Visible(), !c.BanList);
    EXPECT_EQ(w->btnEdit.Visible(), !c.BanList);
    EXPECT_EQ(w->btnAdd.Caption(), "btn_add");
    EXPECT_EQ(w->btnDel.Caption(), c.DelCaption);
    EXPECT_EQ(w->btnClose.Caption(), "btn_close");

    ASSERT_TRUE(PumpUntil([&] { return w->Enabled(); }));
    EXPECT_EQ(w->Caption(), c.Filled);
    EXPECT_EQ(Rows(*w, true), c.Rows);
    // Nothing selected: nothing to delete or edit; a selection enables both.
    EXPECT_FALSE(w->btnDel.Enabled());
    EXPECT_FALSE(w->btnEdit.Enabled());
    // The row is chosen from code, so the test also calls the click handler, which brings the
    // buttons up to date with the selection.
    w->lst.SetItemIndex(1);
    w->lstClick();
    EXPECT_TRUE(w->btnDel.Enabled());
    EXPECT_TRUE(w->btnEdit.Enabled());

    command();  // a second window is not opened, nor asked for
    EXPECT_EQ(c.BanList ? frm->BanListWindow : frm->MessageListWindow, w);
    ASSERT_TRUE(CloseWindow(w));
    EXPECT_EQ(c.BanList ? frm->BanListWindow : frm->MessageListWindow, nullptr);
    // One list request and one closing notice. Had the second command asked again, there would be
    // three and the size check would fail.
    sent += 2;
    const TItems got = RequestsOnce(sent);
    ASSERT_EQ(got.size(), sent);
    EXPECT_EQ(TItems(got.end() - 2, got.end()), (TItems{c.Request, c.Close}));
  }
}

// An incomplete pair at the end is dropped without an error: in "Hello, 12, Bye, 15" with no final
// carriage return, 15 is no finished line, so Bye has no id and just Hello#12 remains. Leading
// zeros in an id are accepted, "00012" giving 12, and an empty text or an empty ban reason still
// makes a row.
TEST_F(ListWindows, ListsAreReadAsPairsOfCarriageReturnEndedLines) {
  struct TCase {
    std::string Payload;
    TItems Rows;
  };
  const TCase cases[] = {
      {"Ig00008Hello\r12\rBye\r15\r", {"Hello#12", "Bye#15"}},
      {"Ig00008Hello\r12\rBye\r15", {"Hello#12"}},  // the last line has no CR: dropped
      {"Ig00008Hello\r12\rBye", {"Hello#12"}},
      {"Ig00008Hello\r00012\r\r99999\r", {"Hello#12", "#99999"}},
      {"Ig00008", {}},
      {"Ig00010xxЩи\r7\r", {"Щи#7"}},  // the list starts where the offset says
      {"Fg00008a\rb\rc\rd\re", {"a : b#0", "c : d#0"}},
      {"Fg00008a\r\r", {"a : #0"}},
  };
  // The server stays silent, so the lists the windows receive are the ones the test dispatches by
  // hand.
  Connect([](const std::string&) { return TPeerReply{}; });
  frm->mitManageMessagesClick();
  frm->mitForgiveClick();
  ASSERT_TRUE(frm->MessageListWindow && frm->BanListWindow);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Payload);
    TfrmList* w = c.Payload[0] == 'F' ? frm->BanListWindow : frm->MessageListWindow;
    // Each list refills the window: it waits again as after a request.
    w->SetEnabled(false);
    // A row is selected before the refill to show that the new list leaves Delete disabled.
    w->lst.SetItemIndex(0);
    ASSERT_TRUE(frm->DispatchFrames(Frame(c.Payload)));
    EXPECT_TRUE(w->Enabled());
    EXPECT_EQ(Rows(*w, true), c.Rows);
    EXPECT_FALSE(w->btnDel.Enabled());
  }
}

// A message id must be one to five digits: a letter, a sign, a sixth digit or an empty line breaks
// the list, though 99999 is accepted in the test above. The last two cases break the offset
// instead, one with four digits and one with letters.
TEST_F(ListWindows, AMalformedListFreesItsWindowAndIsAProtocolError) {
  const std::string cases[] = {"Ig00008Hello\rx12\r", "Ig00008Hello\r-1\r", "Ig00008Hello\r123456\r",
                               "Ig00008Hello\r\r", "Ig0000", "Fgabcde"};
  Connect([](const std::string&) { return TPeerReply{}; });
  for (const std::string& payload : cases) {
    SCOPED_TRACE(payload);
    const bool banList = payload[0] == 'F';
    banList ? frm->mitForgiveClick() : frm->mitManageMessagesClick();
    TfrmList* w = banList ? frm->BanListWindow : frm->MessageListWindow;
    ASSERT_NE(w, nullptr);
    // Dispatching by hand just reports the error and leaves the connection up, which is why the
    // next case's command can open a window again.
    EXPECT_FALSE(frm->DispatchFrames(Frame(payload)));
    EXPECT_EQ(banList ? frm->BanListWindow : frm->MessageListWindow, nullptr);
    // There is no pumping before this check: the window is freed during the dispatch itself,
    // unlike a window closed by its button. From here w is no more than an address.
    EXPECT_FALSE(Application->OwnsForm(w));
  }
  // Without a window a well-formed list is passed by; a broken offset is still an error.
  EXPECT_TRUE(frm->DispatchFrames(Frame(kMessages)));
  EXPECT_FALSE(frm->DispatchFrames(Frame("Igxx")));
}

TEST_F(ListWindows, AMalformedListFromTheServerClosesTheConnectionWithCmderror) {
  Connect([](const std::string& p) {
    return p.rfind("ig", 0) == 0 ? TPeerReply{Frame("Ig00008Hello\rdoce\r")} : TPeerReply{};
  });
  // Lines logged while connecting are cleared, so the search below sees what came after the
  // request.
  frm->vl.ClearDocument();
  frm->mitManageMessagesClick();
  ASSERT_NE(frm->MessageListWindow, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return frm->CliSocket.State() == TSocketState::wsClosed; }));
  EXPECT_EQ(frm->MessageListWindow, nullptr);
  const TItems log = Log();
  // The line is searched for rather than the whole log compared, so other lines written as the
  // connection closes do not matter.
  EXPECT_NE(std::find(log.begin(), log.end(), "¶1:cmderror"), log.end()) << ::testing::PrintToString(log);
}

TEST_F(ListWindows, ARefusalFreesTheWindowAndSaysSoEvenWithNoWindowOpen) {
  struct TCase {
    std::string Payload;
    bool BanList;
    std::string Note;
  };
  const TCase cases[] = {{"If", false, "¶1:srvcnteditmsglist"}, {"Ff", true, "¶1:srvcnteditbanlist"}};
  Connect([](const std::string&) { return TPeerReply{}; });
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Payload);
    c.BanList ? frm->mitForgiveClick() : frm->mitManageMessagesClick();
    frm->vl.ClearDocument();
    ASSERT_TRUE(frm->DispatchFrames(Frame(c.Payload)));
    EXPECT_EQ(c.BanList ? frm->BanListWindow : frm->MessageListWindow, nullptr);
    // The first refusal freed the window, so this one arrives with none open. It is still accepted
    // and logged, hence two equal notes.
    ASSERT_TRUE(frm->DispatchFrames(Frame(c.Payload)));
    EXPECT_EQ(Log(), (TItems{c.Note, c.Note}));
  }
}

TEST_F(ListWindows, EachChangeSendsItsExactRequestAndWaitsDisabledForTheNewList) {
  struct TCase {
    const char* Name;
    bool BanList;
    // Counted from 0; -1 selects nothing, as adding needs no row.
    int Row;  // selected before the button
    std::string Answer;  // what the input box returns
    std::function<void(TfrmList&)> Press;
    std::string Request;
    TItems Asked;  // caption, prompt and value the input box was given
  };
  // The split literals show the fields. Two letters and two five-digit numbers take 12 places, so
  // the password starts at 13, and after its six letters the new text starts at 19. An edit
  // carries three numbers, which moves these to 18 and 24, followed by the id 12. A deletion has
  // the id 15 as its second number, and the third ban is sent as row 2.
  const TCase cases[] = {
      {"delete Bye", false, 1, "", [](TfrmList& w) { w.btnDelClick(); }, "id00013" "00015" + kPassword, {}},
      {"forgive the third", true, 2, "", [](TfrmList& w) { w.btnDelClick(); }, "fd00002", {}},
      {"add", false, -1, "Новое", [](TfrmList& w) { w.btnAddClick(); }, "ia00013" "00019" + kPassword + "Новое",
       {"dlg_addmsgpcaption", "dlg_msgprmpt", ""}},
      {"edit Hello", false, 0, "Привет", [](TfrmList& w) { w.btnEditClick(); },
       "ie00018" "00024" "00012" + kPassword + "Привет", {"dlg_editmsgpcaption", "dlg_msgprmpt", "Hello"}},
  };
  Connect();
  // Each case adds three requests: the list, the change and the closing notice.
  size_t sent = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TfrmList* w = Open(c.BanList);
    ASSERT_NE(w, nullptr);
    ++sent;
    w->lst.SetItemIndex(c.Row);
    w->lstClick();
    TItems asked;
    {
      TInputQueryHook hook([&](const std::string& caption, const std::string& prompt, std::string& value) {
        // The value is noted before the answer replaces it, so an edit shows the old text it
        // offered. Deleting and forgiving do not call the hook, and asked stays empty as the cases
        // expect.
        asked = {caption, prompt, value};
        value = c.Answer;
        return true;
      });
      c.Press(*w);
    }
    EXPECT_EQ(asked, c.Asked);
    EXPECT_FALSE(w->Enabled());
    EXPECT_EQ(w->Caption(), "dlg_wait");
    ++sent;
    const TItems got = RequestsOnce(sent);
    ASSERT_EQ(got.size(), sent);
    // The window is still open, so no closing notice has followed and the change is the last
    // request.
    EXPECT_EQ(got.back(), c.Request);
    // The server's new list brings the window back.
    ASSERT_TRUE(PumpUntil([&] { return w->Enabled(); }));
    EXPECT_EQ(w->Caption(), c.BanList ? "banned" : "msgs");
    ASSERT_TRUE(CloseWindow(w));
    ++sent;
  }
}

// Both commands are tried with a text that is cancelled and with an empty text that is confirmed.
// The hook fills in the value even when it cancels, so the refusal has to come from its result.
TEST_F(ListWindows, ACancelledOrEmptyTextSendsNothingAndLeavesTheWindowEnabled) {
  struct TCase {
    bool Edit;
    bool Ok;
    std::string Answer;
  };
  const TCase cases[] = {{false, false, "текст"}, {false, true, ""}, {true, false, "текст"}, {true, true, ""}};
  Connect();
  TfrmList* w = Open(false);
  ASSERT_NE(w, nullptr);
  // One selection serves all four cases, because no new list comes to clear it.
  w->lst.SetItemIndex(0);
  w->lstClick();
  for (const TCase& c : cases) {
    TInputQueryHook hook([&](const std::string&, const std::string&, std::string& value) {
      value = c.Answer;
      return c.Ok;
    });
    c.Edit ? w->btnEditClick() : w->btnAddClick();
    EXPECT_TRUE(w->Enabled());
    EXPECT_EQ(w->Caption(), "msgs");
  }
  ASSERT_TRUE(CloseWindow(w));
  // The closing notice travels last on the same connection, so a request sent by one of the cases
  // would stand before it and spoil the comparison.
  EXPECT_EQ(RequestsOnce(2), (TItems{"ig00008" + kPassword, "iq"}));
}

TEST_F(ListWindows, TheClosingConnectionFreesTheMessageListButNotTheBanList) {
  // The server answers both lists, and hangs up when the test says.
  Connect([](const std::string& p) {
    TPeerReply reply = AnswerLists(p);
    // "hang up" is a signal made up for this test. AnswerLists has no reply for it, so the
    // connection simply closes.
    reply.Close = p == "hang up";
    return reply;
  });
  ASSERT_TRUE(Open(false) && Open(true));
  frm->SendFrames(Frame("hang up"));
  ASSERT_TRUE(PumpUntil([&] { return frm->CliSocket.State() == TSocketState::wsClosed; }));
  EXPECT_EQ(frm->MessageListWindow, nullptr);
  TfrmList* bans = frm->BanListWindow;
  ASSERT_NE(bans, nullptr);
  ASSERT_TRUE(bans->Enabled());
  // Its requests wait for a connection: forgiving now does nothing.
  bans->lst.SetItemIndex(0);
  bans->lstClick();
  bans->btnDelClick();
  EXPECT_TRUE(bans->Enabled());
  EXPECT_EQ(bans->Caption(), "banned");
  // Not connected: the commands do nothing.
  frm->mitManageMessagesClick();
  // The earlier window was freed with the connection, so a null pointer here means the command
  // opened no new one.
  EXPECT_EQ(frm->MessageListWindow, nullptr);
  ASSERT_TRUE(CloseWindow(bans));
  EXPECT_EQ(frm->BanListWindow, nullptr);
  // There is neither "fd" nor "fq": without a connection, forgiving and closing the window send
  // nothing. No wait is needed, as "hang up" was recorded before the connection closed.
  EXPECT_EQ(Requests(), (TItems{"ig00008" + kPassword, "fg", "hang up"}));
}

TEST_F(ListWindows, TheMainWindowFreesBothWhenItGoes) {
  Connect();
  TfrmList* messages = Open(false);
  TfrmList* bans = Open(true);
  ASSERT_TRUE(messages && bans);
  // TearDown resets the pointer again, which does nothing once it is empty.
  frm.reset();
  EXPECT_FALSE(Application->OwnsForm(messages));
  EXPECT_FALSE(Application->OwnsForm(bans));
}

// With an empty password the text starts where the password would, so both positions are 13. With
// "pw" an edit has the password at 18 and the text at 20. A password of 99990 letters would put
// the text at 100003, which does not fit in five digits, so the call throws.
TEST(ListRequests, PositionsFollowThePasswordsLength) {
  EXPECT_EQ(listreq::MessageAdd("", "T"), "ia0001300013T");
  EXPECT_EQ(listreq::MessageEdit("pw", 7, "T"), "ie000180002000007pwT");
  EXPECT_EQ(listreq::MessageDelete("pw", 99999), "id0001399999pw");
  EXPECT_EQ(listreq::BanForgive(0), "fd00000");
  EXPECT_THROW(listreq::MessageAdd(std::string(99990, 'p'), "T"), std::out_of_range);
}

// ---------------------------------------------------------------------------------------------------------
// Through the real chat server, in a channel of this program's own.

struct TServerSpot {
  // The port is kept as text because it is written into Servers.ini unchanged.
  std::string Port, Password;
};

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// A missing setting or file throws instead of skipping, so the tests fail with a message that says
// what is absent.
TServerSpot FindServer() {
  const char* folder = std::getenv("QUILLO_E2E_SERVER");
  if (!folder || !*folder)
    throw std::runtime_error("QUILLO_E2E_SERVER is not set: run this program through ctest, whose fixture "
                             "starts the chat server");
  TServerSpot spot;
  // Each file name is paired with the field it fills. A file holding nothing but spaces and line
  // ends counts as unreadable.
  for (auto [name, value] : {std::pair{"port", &spot.Port}, std::pair{"password", &spot.Password}}) {
    const std::string path = std::string(folder) + "/" + name;
    if (!ReadFileBytes(path, 4096, *value) || Trimmed(*value).empty())
      throw std::runtime_error("no chat server: cannot read " + path);
    *value = Trimmed(*value);
  }
  return spot;
}

// A user in channel 4 of the test server, a moderator when given the password.
class TChatter {
public:
  // The settings files are written before the window is created from their folder. If the server
  // does not accept the user, the constructor throws, so a finished object is connected and
  // listed, and a moderator when asked for.
  TChatter(const TServerSpot& server, const std::string& nickname, bool moderator) : Nickname(nickname) {
    dir.Write("Servers.ini", "[Server0]\r\nName=Тест\r\nAddr=127.0.0.1\r\nPort=" + server.Port + "\r\n");
    std::string channels;
    // Channels 0 to 4 are written so that channelno=4 below names an existing one, the last. Each
    // points to the server by the Name given above.
    for (int i = 0; i < 5; ++i)
      channels += "[Channel" + std::to_string(i) + "]\r\nName=К" + std::to_string(i) + "\r\nMainServer=Тест\r\n";
    dir.Write("Channels.ini", channels);
    dir.Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\nshowonsay=no\r\nchannelno=4\r\ndefname=" + nickname +
                                    "\r\n");
    if (moderator) dir.Write("moderat.ini", "[general]\r\npassword=" + server.Password + "\r\n");
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    frm->FirstMainActivation = false;
    frm->Sounds.Clear();
    frm->FormResize();
    frm->ConnectSession();
    // Having an id is not enough: the user must also be in the window's own user list, which the
    // tests search by id.
    if (!PumpUntil([&] { return frm->MyId != -1 && frm->FindUserById(frm->MyId) >= 0; }))
      throw std::runtime_error("the chat server did not take " + Nickname + " in");
    if (moderator && !PumpUntil([&] { return frm->IsModerator; }))
      throw std::runtime_error("the chat server did not make " + Nickname + " a moderator");
  }
  TChatter(const TChatter&) = delete;
  TChatter& operator=(const TChatter&) = delete;

  const std::string Nickname;
  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  // Declared last so that it is destroyed first, while dm and the folder it was built from still
  // exist.
  std::unique_ptr<TfrmChat> frm;
};

class ModerationThroughServer : public ::testing::Test {
protected:
  void SetUp() override { server = FindServer(); }
  void TearDown() override {
    while (!chatters.empty()) chatters.pop_back();
    Application->SetMainForm(nullptr);
  }
  TChatter& Join(const std::string& nickname, bool moderator) {
    // Users are held by pointer, so a reference returned earlier stays valid when another user
    // joins and the vector grows.
    chatters.push_back(std::make_unique<TChatter>(server, nickname, moderator));
    return *chatters.back();
  }
  // Runs a change through the window: it waits disabled, then shows the server's new list.
  static ::testing::AssertionResult RoundTrip(TfrmList& w, const std::function<void()>& change) {
    // The state is checked straight after the change, before any pumping, because the new list
    // would enable the window again and hide the wait.
    change();
    if (w.Enabled() || w.Caption() != "dlg_wait")
      return ::testing::AssertionFailure() << "the window does not wait: " << w.Caption();
    if (!PumpUntil([&] { return w.Enabled(); })) return ::testing::AssertionFailure() << "no new list came";
    return ::testing::AssertionSuccess();
  }
  // Returns the first matching row, or -1. Tests look rows up by text because the server decides
  // where an entry stands.
  static int RowOf(const TfrmList& w, const std::function<bool(const std::string&)>& match) {
    for (int i = 0; i < w.lst.Count(); ++i)
      if (match(w.lst.Item(i))) return i;
    return -1;
  }

  TServerSpot server;
  std::vector<std::unique_ptr<TChatter>> chatters;
};

// Puts back the server's message list as it was, whatever a test left in it: the list is the whole
// server's, and other test programs read it.
class TMessageListRestorer {
public:
  TMessageListRestorer(TfrmChat& frm, TItems original) : FFrm(frm), FOriginal(std::move(original)) {}
  // Works through the window's current list, so it does nothing when the window or the connection
  // is gone, as at the end of a test that passed.
  ~TMessageListRestorer() {
    TfrmList* w = FFrm.MessageListWindow;
    if (!w || FFrm.CliSocket.State() != TSocketState::wsConnected) return;
    const TItems rows = Rows(*w, true);
    std::string frames;
    // Rows are compared with their ids, so an added message with the same text as an old one is
    // still recognised as new and deleted.
    for (size_t i = 0; i < rows.size(); ++i)
      if (std::find(FOriginal.begin(), FOriginal.end(), rows[i]) == FOriginal.end())
        frames += Frame(listreq::MessageDelete(FFrm.ModeratorPassword, static_cast<int32_t>(w->lst.ItemData(static_cast<int>(i)))));
    if (frames.empty()) return;
    FFrm.SendFrames(frames);
    // Several deletions may each bring a list, so it waits for the original rows rather than for
    // the first answer, and stops early if the window goes.
    PumpUntil([&] { return !FFrm.MessageListWindow || Rows(*FFrm.MessageListWindow, true) == FOriginal; });
  }

private:
  // A reference, so the window must outlive the restorer. It does in the test, because users are
  // removed in TearDown, after the test's locals.
  TfrmChat& FFrm;
  TItems FOriginal;
};

TEST_F(ModerationThroughServer, AMessageIsAddedEditedAndDeletedAndTheListIsAsBefore) {
  TChatter& m = Join("Модератор списка", true);
  m.frm->mitManageMessagesClick();
  TfrmList* w = m.frm->MessageListWindow;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "msgwait");
  ASSERT_TRUE(PumpUntil([&] { return w->Enabled(); }));
  EXPECT_EQ(w->Caption(), "msgs");
  const TItems original = Rows(*w, true);
  // Created before the first change, so an assertion that ends the test halfway still has the
  // added rows removed.
  TMessageListRestorer restore(*m.frm, original);

  const std::string added = "Проверка списка сообщений", edited = "Проверка: изменено";
  std::string answer = added;
  // The hook stays in place for the whole test and reads answer at the time of the call, so
  // assigning to answer sets what the next input box returns.
  TInputQueryHook hook([&](const std::string&, const std::string&, std::string& value) {
    value = answer;
    return true;
  });
  ASSERT_TRUE(RoundTrip(*w, [&] { w->btnAddClick(); }));
  const int row = RowOf(*w, [&](const std::string& s) { return s == added; });
  ASSERT_GE(row, 0) << ::testing::PrintToString(Rows(*w, true));
  const uint32_t id = w->lst.ItemData(row);
  EXPECT_EQ(w->lst.Count(), static_cast<int>(original.size()) + 1);

  answer = edited;
  w->lst.SetItemIndex(row);
  w->lstClick();
  ASSERT_TRUE(RoundTrip(*w, [&] { w->btnEditClick(); }));
  const int editedRow = RowOf(*w, [&](const std::string& s) { return s == edited; });
  ASSERT_GE(editedRow, 0) << ::testing::PrintToString(Rows(*w, true));
  // An edit changes the text and keeps the id, so the message is the same one and not a deleted
  // and re-added copy.
  EXPECT_EQ(w->lst.ItemData(editedRow), id);
  EXPECT_EQ(RowOf(*w, [&](const std::string& s) { return s == added; }), -1);

  w->lst.SetItemIndex(editedRow);
  w->lstClick();
  ASSERT_TRUE(RoundTrip(*w, [&] { w->btnDelClick(); }));
  EXPECT_EQ(Rows(*w, true), original);

  // The connection closing takes the message list with it; the ban list stays.
  m.frm->mitForgiveClick();
  TfrmList* bans = m.frm->BanListWindow;
  ASSERT_NE(bans, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return bans->Enabled(); }));
  m.frm->CliSocket.Close();
  // Checked without pumping: closing the socket frees the window before Close returns.
  EXPECT_EQ(m.frm->MessageListWindow, nullptr);
  EXPECT_EQ(m.frm->BanListWindow, bans);
}

TEST_F(ModerationThroughServer, ABanShowsInTheBanListUntilItIsForgivenAndClosingForgetsThePositions) {
  TChatter& m = Join("Модератор изгнаний", true);
  // A name of this run alone: a ban outlives the test run in the server's state folder.
  const std::string victim = "Нарушитель" + std::to_string(GetTickCount());
  TChatter& v = Join(victim, false);
  // The moderator's window learns of the new user through the server, so the ban must wait until
  // the victim is in its list.
  ASSERT_TRUE(PumpUntil([&] { return m.frm->FindUserById(v.frm->MyId) >= 0; }));
  {
    TInputQueryHook reason([](const std::string&, const std::string&, std::string& value) {
      value = "проверка";
      return true;
    });
    // FindUserById gives a position that also serves as the row in the main window's list.
    m.frm->lst.SetItemIndex(m.frm->FindUserById(v.frm->MyId));
    m.frm->mitExorcizeClick();
  }
  ASSERT_TRUE(PumpUntil([&] { return v.frm->CliSocket.State() == TSocketState::wsClosed; }));

  auto victimRow = [&](const TfrmList& w) {
    // Just the start of the row is compared, so anything that follows the reason does not matter.
    return RowOf(w, [&](const std::string& s) { return s.rfind(victim + " : проверка", 0) == 0; });
  };
  m.frm->mitForgiveClick();
  TfrmList* w = m.frm->BanListWindow;
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return w->Enabled(); }));
  const int row = victimRow(*w);
  ASSERT_GE(row, 0) << ::testing::PrintToString(Rows(*w, false));

  // Closing tells the server the list is gone: a position sent afterwards forgives nobody.
  ASSERT_TRUE(CloseWindow(w));
  ASSERT_EQ(m.frm->BanListWindow, nullptr);
  // The row was right while the window was open. Frames keep their order on the connection, so the
  // list requested next shows whether this one had any effect.
  m.frm->SendFrames(Frame(listreq::BanForgive(row)));
  m.frm->mitForgiveClick();
  w = m.frm->BanListWindow;
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return w->Enabled(); }));
  // The row is looked up afresh, since positions belong to the list just received and not to the
  // earlier one.
  const int again = victimRow(*w);
  ASSERT_GE(again, 0) << ::testing::PrintToString(Rows(*w, false));

  w->lst.SetItemIndex(again);
  w->lstClick();
  ASSERT_TRUE(RoundTrip(*w, [&] { w->btnDelClick(); }));
  EXPECT_EQ(w->Caption(), "banned");
  // The new list is the server's own answer, so the missing row shows that the ban was lifted
  // there and not just removed from the window.
  EXPECT_EQ(victimRow(*w), -1) << ::testing::PrintToString(Rows(*w, false));
}

}  // namespace
