// Private talk windows of real client windows talking through the real chat server on 127.0.0.1: what
// the talk windows show and send, which earlier lines they copy from the main log, how they are reused,
// disabled, enabled and freed. The server is started by the test run (see tests/CMakeLists.txt) and
// named by QUILLO_E2E_SERVER, the folder holding its port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chat/ChatDM.h"
#include "chat/ChatMain.h"
#include "chat/Wire.h"
#include "platform/Files.h"
#include "platform/Graphics.h"
#include "tests/EnterAtLogin.h"
#include "tests/LogDescription.h"
#include "tests/ProgramFolder.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"
#include "windows/PrivateFrm.h"

using quillotest::PumpUntil;
using TItems = std::vector<std::string>;

namespace {

const char* const kLanguage =
    "empty=(empty)\r\npriv_multy=priv_multy\r\npriv_unknown=priv_unknown\r\npriv_msgfor=for %s\r\n"
    "enteredmsg=entered %s\r\nleavemsg= left %s\r\ncaption=%s|%s|%s\r\n"
    "priv_changeusercap=talk\r\npriv_changeuser=again with %s?\r\n";

std::string ServerPort() {
  const char* folder = std::getenv("QUILLO_E2E_SERVER");
  if (!folder || !*folder)
    throw std::runtime_error("QUILLO_E2E_SERVER is not set: run this program through ctest, whose fixture "
                             "starts the chat server");
  std::string port;
  if (!ReadFileBytes(std::string(folder) + "/port", 64, port))
    throw std::runtime_error(std::string("no chat server: cannot read ") + folder + "/port");
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r' || port.back() == ' ')) port.pop_back();
  return port;
}

std::string Tagged(const std::string& item, int tag) { return item + "#" + std::to_string(tag); }

// One user with a program folder of their own and a main window, connected to the server.
class TChatter {
public:
  TChatter(const std::string& port, const std::string& nickname, int portrait, int colour) : Nickname(nickname) {
    dir.Write("Servers.ini", "[Server0]\r\nName=Тест\r\nAddr=127.0.0.1\r\nPort=" + port + "\r\n");
    // Channel 3 of the test server is this program's own: other test programs run beside it.
    dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=Тест\r\n[Channel1]\r\nName=Флуд\r\nMainServer=Тест\r\n"
                              "[Channel2]\r\nName=Сад\r\nMainServer=Тест\r\n[Channel3]\r\nName=Личная\r\nMainServer=Тест\r\n");
    dir.Write("ChSetup.ini", "[Channel3]\r\nImageIdx=" + std::to_string(portrait) + "\r\n");
    dir.Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\nshowonsay=no\r\nchannelno=3\r\ndefname=" + nickname +
                                    "\r\ndefcoloridx=" + std::to_string(colour) + "\r\n");
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    frm->FirstMainActivation = false;
    frm->Sounds.Clear();
    frm->FormResize();
    Connect();
  }
  TChatter(const TChatter&) = delete;
  TChatter& operator=(const TChatter&) = delete;

  void Connect() {
    frm->ConnectSession();
    if (!PumpUntil([&] { return frm->MyId != -1 && frm->FindUserById(frm->MyId) >= 0; }))
      throw std::runtime_error("the chat server did not take " + Nickname + " in");
  }
  int Id() const { return frm->MyId; }
  bool Lists(int id) const { return frm->FindUserById(id) >= 0; }
  // A private line through the main window's input box.
  void SayTo(int id, const std::string& text) {
    frm->lst.SetItemIndex(frm->FindUserById(id));
    frm->PopupMenu3Popup();
    frm->mitPrivMessageClick();
    frm->txt.SetText(text);
    char enter = '\r';
    frm->txtKeyPress(enter);
  }
  TItems Log(int from = 0) const { return quillotest::DescribeLog(frm->vl, dm, from); }

  const std::string Nickname;
  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;
};

// Types a line into a talk window and presses Enter; returns whether the key was swallowed.
bool Type(TfrmPrivate& w, const std::string& text) {
  w.cmb.SetText(text);
  char key = '\r';
  w.cmbKeyPress(key);
  return key == 0;
}

TItems History(TfrmPrivate& w) {
  TItems entries;
  for (int i = 0; i < w.cmb.Count(); ++i) entries.push_back(w.cmb.Item(i));
  return entries;
}

class PrivateTalk : public ::testing::Test {
protected:
  void SetUp() override { port = ServerPort(); }
  void TearDown() override {
    while (!chatters.empty()) chatters.pop_back();
    Application->SetMainForm(nullptr);
  }
  TChatter& Join(const std::string& nickname, int portrait, int colour) {
    chatters.push_back(std::make_unique<TChatter>(port, nickname, portrait, colour));
    return *chatters.back();
  }
  // Users who all see each other listed.
  void AllMeet() {
    ASSERT_TRUE(PumpUntil([&] {
      for (auto& c : chatters)
        for (auto& d : chatters)
          if (!c->Lists(d->Id())) return false;
      return true;
    }));
  }
  ::testing::AssertionResult Becomes(const TVellum& vl, const TdmChat& dm, const TItems& expected, int from = 0) {
    PumpUntil([&] { return quillotest::DescribeLog(vl, dm, from) == expected; });
    const TItems actual = quillotest::DescribeLog(vl, dm, from);
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the log is\n  " << ::testing::PrintToString(actual) << "\nnot\n  "
                                         << ::testing::PrintToString(expected);
  }

  std::string port;
  std::vector<std::unique_ptr<TChatter>> chatters;
};

TEST_F(PrivateTalk, LinesGoBothWaysBetweenTwoTalkWindowsAndTheMainLogs) {
  TChatter& a = Join("Аня", 1, 2);
  TChatter& b = Join("Борис", 0, 4);
  AllMeet();
  TfrmPrivate* wa = a.frm->OpenPrivateTalk(b.Id(), "Борис");
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(wa->Caption(), "Борис");
  EXPECT_TRUE(wa->Visible());
  EXPECT_TRUE(wa->InputEnabled());
  EXPECT_EQ(a.frm->OpenPrivateTalk(b.Id(), "Борис"), wa);  // only raised
  EXPECT_EQ(a.frm->PrivateWindows.size(), 1u);

  const int markA = static_cast<int>(a.Log().size()), markB = static_cast<int>(b.Log().size());
  EXPECT_TRUE(Type(*wa, "привет, www.example.ru"));
  EXPECT_EQ(wa->cmb.Text(), "");
  const TItems fromA = {"¶il1", "+8:Аня: ", "+2:привет, ", "+4:www.example.ru"};
  EXPECT_TRUE(Becomes(wa->vl, a.dm, fromA));  // the echo, filed under the partner
  // The partner has no window yet: the line is only in the main log.
  EXPECT_TRUE(Becomes(b.frm->vl, b.dm,
                      {"rule#1", Tagged("¶il1", a.Id()), Tagged("+8:Аня: ", a.Id()), "+2:привет, ",
                       "+4:www.example.ru", "rule#1"},
                      markB));
  EXPECT_TRUE(Becomes(a.frm->vl, a.dm,
                      {"rule#1", Tagged("¶il1", a.Id()), Tagged("+8:Аня: ", a.Id()), "+2:привет, ",
                       "+4:www.example.ru", Tagged("+1:for Борис", b.Id()), "rule#1"},
                      markA));

  // Opening a talk copies the earlier line; the answer reaches the other's window.
  TfrmPrivate* wb = b.frm->OpenPrivateTalk(a.Id(), "Аня");
  EXPECT_EQ(quillotest::DescribeLog(wb->vl, b.dm),
            (TItems{Tagged("¶il1", a.Id()), Tagged("+8:Аня: ", a.Id()), "+2:привет, ", "+4:www.example.ru"}));
  EXPECT_TRUE(Type(*wb, "и тебе"));
  TItems withAnswer = fromA;
  withAnswer.insert(withAnswer.end(), {"¶il0", "+10:Борис: ", "+2:и тебе"});
  EXPECT_TRUE(Becomes(wa->vl, a.dm, withAnswer));
  EXPECT_TRUE(Becomes(wb->vl, b.dm, {Tagged("¶il1", a.Id()), Tagged("+8:Аня: ", a.Id()), "+2:привет, ",
                                     "+4:www.example.ru", "¶il0", "+10:Борис: ", "+2:и тебе"}));
}

TEST_F(PrivateTalk, OpeningCopiesOnlyThatPartnersLinesWithTheirSplitParagraphsAndTheOwnEcho) {
  TChatter& a = Join("Вика", 1, 2);
  TChatter& b = Join("Гена", 0, 4);
  TChatter& c = Join("Даша", 2, 1);
  AllMeet();
  b.SayTo(a.Id(), "раз|два ICQ:12345");
  c.SayTo(a.Id(), "от третьей");
  b.frm->txt.SetText("всем");
  char enter = '\r';
  b.frm->txtKeyPress(enter);
  // What the others said is in before the answers, so the log's order is known.
  auto has = [&](const std::string& item) {
    const TItems log = a.Log();
    return std::find(log.begin(), log.end(), item) != log.end();
  };
  ASSERT_TRUE(PumpUntil([&] { return has("¶2:два ") && has("+2:от третьей") && has("+0:всем"); }));
  a.SayTo(b.Id(), "ответ");
  a.SayTo(c.Id(), "не ему");
  // The last line has come back to its sender: everything before it is in the log.
  ASSERT_TRUE(PumpUntil([&] { return has(Tagged("+1:for Даша", c.Id())); }));
  TfrmPrivate* w = a.frm->OpenPrivateTalk(b.Id(), "Гена");
  EXPECT_EQ(quillotest::DescribeLog(w->vl, a.dm),
            (TItems{Tagged("¶il0", b.Id()), Tagged("+10:Гена: ", b.Id()), "+2:раз", "¶2:два ", "+5:ICQ:12345",
                    Tagged("¶il1", a.Id()), Tagged("+8:Вика: ", a.Id()), "+2:ответ",
                    Tagged("+1:for Гена", b.Id())}));
  // The opening rule's place is judged from item 1 on: a line whose rule is item 0 is never copied.
  a.frm->vl.ClearDocument();
  a.frm->vl.AppendRuleTagged(1, 0, clNavy, 1);
  a.frm->vl.Items().AppendImageTagged({}, 0, &a.dm.il, 0, b.Id());
  a.frm->vl.AppendTextTagged("Гена: ", 10, -1, b.Id());
  a.frm->vl.AppendRuleTagged(1, 0, clNavy, 1);
  EXPECT_FALSE(a.frm->IsPrivateBlockOf(1, b.Id()));
  a.frm->vl.AppendRuleTagged(1, 0, clNavy, 1);
  a.frm->vl.Items().AppendImageTagged({}, 0, &a.dm.il, 0, b.Id());
  EXPECT_FALSE(a.frm->IsPrivateBlockOf(5, b.Id()));  // no closing rule before the end
  a.frm->vl.AppendRuleTagged(1, 0, clNavy, 1);
  EXPECT_TRUE(a.frm->IsPrivateBlockOf(5, b.Id()));
  EXPECT_FALSE(a.frm->IsPrivateBlockOf(5, c.Id()));
}

TEST_F(PrivateTalk, AWindowLeftByItsPartnerIsOfferedToANewcomerOfTheSameName) {
  struct TCase {
    int Answer;
    size_t Windows;
  };
  for (const TCase& k : {TCase{IDYES, 1}, TCase{IDNO, 2}}) {
    SCOPED_TRACE(k.Answer == IDYES ? "yes" : "no");
    const std::string name = k.Answer == IDYES ? "Егор" : "Жора";
    TChatter& a = Join(k.Answer == IDYES ? "Зоя" : "Ира", 1, 2);
    chatters.push_back(std::make_unique<TChatter>(port, name, 0, 4));
    TChatter* b = chatters.back().get();
    AllMeet();
    const int oldId = b->Id();
    TfrmPrivate* old = a.frm->OpenPrivateTalk(oldId, name);
    b->SayTo(a.Id(), "до встречи");
    ASSERT_TRUE(Becomes(old->vl, a.dm, {"¶il0", "+10:" + name + ": ", "+2:до встречи"}));
    b->frm->CliSocket.Close();
    ASSERT_TRUE(PumpUntil([&] { return !a.Lists(oldId); }));
    EXPECT_FALSE(old->InputEnabled());
    b->Connect();
    ASSERT_TRUE(PumpUntil([&] { return a.Lists(b->Id()); }));
    ASSERT_NE(b->Id(), oldId);
    EXPECT_FALSE(old->InputEnabled());  // somebody else under the old name

    std::vector<std::string> asked;
    auto previous = Application->MessageBoxHook;
    Application->MessageBoxHook = [&](const std::string& text, const std::string& caption, unsigned) {
      asked.push_back(caption + "|" + text);
      return k.Answer;
    };
    TfrmPrivate* w = a.frm->OpenPrivateTalk(b->Id(), name);
    Application->MessageBoxHook = previous;
    EXPECT_EQ(asked, TItems{"talk|again with " + name + "?"});
    EXPECT_EQ(a.frm->PrivateWindows.size(), k.Windows);
    EXPECT_EQ(w == old, k.Answer == IDYES);
    EXPECT_EQ(w->PartnerId, b->Id());
    EXPECT_TRUE(w->InputEnabled());
    EXPECT_EQ(w->Caption(), name);
    // The old talk stays in a reused window; nothing of the old id's lines is copied for the newcomer.
    EXPECT_EQ(quillotest::DescribeLog(w->vl, a.dm),
              (k.Answer == IDYES ? TItems{"¶il0", "+10:" + name + ": ", "+2:до встречи"} : TItems{}));
    a.frm->CloseAllPrivateWindows();
    EXPECT_TRUE(a.frm->PrivateWindows.empty());
  }
}

TEST_F(PrivateTalk, TheHistoryKeepsTwentyOneLinesAndSwapsARepeatedOneToTheTop) {
  TChatter& a = Join("Кира", 1, 2);
  TChatter& b = Join("Лев", 0, 4);
  AllMeet();
  TfrmPrivate* w = a.frm->OpenPrivateTalk(b.Id(), "Лев");
  EXPECT_TRUE(Type(*w, ""));  // swallowed, nothing sent, nothing kept
  EXPECT_TRUE(History(*w).empty());
  for (const char* t : {"один", "два", "три"}) Type(*w, t);
  EXPECT_EQ(History(*w), (TItems{"три", "два", "один"}));
  Type(*w, "три");
  EXPECT_EQ(History(*w), (TItems{"три", "два", "один"}));
  Type(*w, "один");
  EXPECT_EQ(History(*w), (TItems{"один", "два", "три"}));
  for (int i = 0; i < 19; ++i) Type(*w, "строка " + std::to_string(i));
  TItems h = History(*w);
  ASSERT_EQ(h.size(), 21u);
  EXPECT_EQ(h.front(), "строка 18");
  EXPECT_EQ(h.back(), "два");  // the 22nd distinct line dropped the oldest, "три"
  Type(*w, "ещё");
  h = History(*w);
  ASSERT_EQ(h.size(), 21u);
  EXPECT_EQ(h.front(), "ещё");
  EXPECT_EQ(h.back(), "один");
  // Other keys pass through untouched.
  char key = 'x';
  w->cmbKeyPress(key);
  EXPECT_EQ(key, 'x');
  // Every sent line reached the partner: the last one arrives last.
  ASSERT_TRUE(PumpUntil([&] {
    const TItems log = b.Log();
    return !log.empty() && std::find(log.begin(), log.end(), "+2:ещё") != log.end();
  }));
  int lines = 0;
  for (const std::string& item : b.Log()) lines += item.rfind("+2:", 0) == 0;
  EXPECT_EQ(lines, 3 + 2 + 19 + 1);
}

TEST_F(PrivateTalk, InputFollowsThePartnersPresenceAndTheConnection) {
  TChatter& a = Join("Мила", 1, 2);
  TChatter& b = Join("Нил", 0, 4);
  AllMeet();
  TfrmPrivate* w = a.frm->OpenPrivateTalk(b.Id(), "Нил");
  ASSERT_TRUE(w->InputEnabled());
  // The connection closes: the window keeps its text, cannot send, and an Enter leaves the text.
  a.frm->CliSocket.Close();
  ASSERT_TRUE(PumpUntil([&] { return !w->InputEnabled(); }));
  w->cmb.SetText("потом");
  char key = '\r';
  w->cmbKeyPress(key);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(w->cmb.Text(), "потом");
  EXPECT_TRUE(History(*w).empty());
  // Back in: the partner is listed again under the same id, and the window can send again.
  a.Connect();
  ASSERT_TRUE(PumpUntil([&] { return a.Lists(b.Id()); }));
  EXPECT_TRUE(PumpUntil([&] { return w->InputEnabled(); }));
  // The partner leaves.
  const int bId = b.Id();
  b.frm->CliSocket.Close();
  EXPECT_TRUE(PumpUntil([&] { return !w->InputEnabled(); }));
  EXPECT_FALSE(a.Lists(bId));
}

TEST_F(PrivateTalk, ClosingAndClosingAllFreeTheWindowsWithoutLeakingGdiObjects) {
  TChatter& a = Join("Оля", 1, 2);
  TChatter& b = Join("Петя", 0, 4);
  TChatter& c = Join("Рита", 2, 1);
  AllMeet();
  // Closing frees the window once its message is done, and takes it out of the list.
  TfrmPrivate* w = a.frm->OpenPrivateTalk(b.Id(), "Петя");
  EXPECT_TRUE(Application->OwnsForm(w));
  w->Close();
  EXPECT_TRUE(PumpUntil([&] { return !Application->OwnsForm(w); }));
  EXPECT_TRUE(a.frm->PrivateWindows.empty());

  auto life = [&] {
    a.frm->OpenPrivateTalk(b.Id(), "Петя");
    a.frm->OpenPrivateTalk(c.Id(), "Рита");
    Application->ProcessMessages();
    a.frm->CloseAllPrivateWindows();
    Application->ProcessMessages();
  };
  life();  // what the system makes once per process
  const unsigned before = GdiObjectCount();
  for (int i = 0; i < 5; ++i) life();
  EXPECT_EQ(GdiObjectCount(), before);

  TfrmPrivate* first = a.frm->OpenPrivateTalk(b.Id(), "Петя");
  TfrmPrivate* second = a.frm->OpenPrivateTalk(c.Id(), "Рита");
  EXPECT_EQ(a.frm->PrivateWindows, (std::vector<TfrmPrivate*>{first, second}));
  EXPECT_EQ(a.frm->FindPrivateWindow(c.Id()), second);
  a.frm->CloseAllPrivateWindows();
  EXPECT_TRUE(a.frm->PrivateWindows.empty());
  EXPECT_FALSE(Application->OwnsForm(first));
  EXPECT_FALSE(Application->OwnsForm(second));
  EXPECT_EQ(a.frm->FindPrivateWindow(b.Id()), nullptr);
  // A window still open when its main window goes is freed with it.
  TfrmPrivate* last = c.frm->OpenPrivateTalk(a.Id(), "Оля");
  EXPECT_TRUE(Application->OwnsForm(last));
  chatters.pop_back();
  EXPECT_FALSE(Application->OwnsForm(last));
}

// Before the server has named the user ("N") there is no sender id for a line: Enter sends nothing and
// keeps the text, as the main window's input does, and once the id is known the same line goes out.
TEST(PrivateTalkBeforeTheId, EnterWaitsForTheServerToNameTheUser) {
  std::mutex mutex;
  std::string received;
  quillotest::TScriptedPeer peer([&](quillotest::TScriptedPeer&, quillotest::TPeerConnection& c, int) {
    for (std::string more = c.ReadSome(); !more.empty(); more = c.ReadSome()) {
      std::lock_guard<std::mutex> lock(mutex);
      received += more;
    }
  });
  auto sent = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  };
  quillotest::TProgramFolder dir{kLanguage};
  dir.Write("Servers.ini", "[Server0]\r\nName=Тест\r\nAddr=127.0.0.1\r\nPort=" + peer.Port() + "\r\n");
  TdmChat dm;
  auto frm = std::make_unique<TfrmChat>(dm, dir.Dir());
  frm->FirstMainActivation = false;
  frm->ConnectSession();
  ASSERT_EQ(frm->CliSocket.State(), TSocketState::wsConnected);
  ASSERT_EQ(frm->MyId, -1);
  TfrmPrivate* w = frm->OpenPrivateTalk(7, "Лев");

  EXPECT_TRUE(Type(*w, "привет"));
  EXPECT_EQ(w->cmb.Text(), "привет");
  EXPECT_TRUE(History(*w).empty());

  ASSERT_TRUE(frm->DispatchFrames(wire::MakeFrame("N00042")));
  EXPECT_TRUE(Type(*w, "привет"));
  EXPECT_EQ(w->cmb.Text(), "");
  EXPECT_EQ(History(*w), TItems{"привет"});
  // The line once, with the id: the partner's copy and the echo.
  const std::string line = wire::BuildPrivateLine(frm->PortraitIndex, frm->ColorIndex, 42, 7, frm->Nickname, "привет");
  ASSERT_TRUE(PumpUntil([&] { return sent().find(line) != std::string::npos; }));
  frm.reset();
  ASSERT_TRUE(PumpUntil([&] { return peer.Finished(); }));
  const std::string all = sent();
  size_t lines = 0;
  for (size_t at = all.find("привет"); at != std::string::npos; at = all.find("привет", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u);
  for (const std::string& f : peer.Failures()) ADD_FAILURE() << f;
}

}  // namespace
