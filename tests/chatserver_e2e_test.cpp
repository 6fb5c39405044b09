// Two real client windows talking through the real chat server on 127.0.0.1: what each one's log and
// users list show of the other. The server is started by the test run (see tests/CMakeLists.txt) and
// named by QUILLO_E2E_SERVER, the folder holding its port and moderator password.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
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

using quillotest::PumpUntil;
using TItems = std::vector<std::string>;

namespace {

// Texts that say which key the client used; the caption keeps its three parts apart.
const char* const kLanguage =
    "empty=(empty)\r\nprivfailed=privfailed\r\npriv_multy=priv_multy\r\npriv_unknown=priv_unknown\r\n"
    "priv_msgfor=for %s\r\nenteredmsg=entered %s\r\nleavemsg= left %s\r\nvoteres=voteres\r\n"
    "question=question \r\nvt_newvote=vt_newvote\r\nvoteaccepted=voteaccepted\r\ncaption=%s|%s|%s\r\n"
    "kickmsg=%s kicked by %s\r\ncmderror=cmderror\r\ncaptdisconnected=captdisconnected\r\n";

// The server's refusal of a moderator command to somebody else, as it sends it.
const char* const kModeratorsOnly = "*Эта команда доступна только модераторам.";

// Where the test run's server listens and the moderator password it accepts.
struct TServerSpot {
  std::string Port;
  std::string Password;
};

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

TServerSpot FindServer() {
  const char* folder = std::getenv("QUILLO_E2E_SERVER");
  if (!folder || !*folder)
    throw std::runtime_error("QUILLO_E2E_SERVER is not set: run this program through ctest, whose fixture "
                             "starts the chat server");
  TServerSpot spot;
  for (auto [name, value] : {std::pair{"port", &spot.Port}, std::pair{"password", &spot.Password}}) {
    const std::string path = std::string(folder) + "/" + name;
    if (!ReadFileBytes(path, 4096, *value) || Trimmed(*value).empty())
      throw std::runtime_error("no chat server: cannot read " + path + " (did the fixture's start fail?)");
    *value = Trimmed(*value);
  }
  return spot;
}

// What a user starts with: the login window's choices and the files of their own program folder.
struct TProfile {
  TProfile(std::string nickname, int portrait, int colour, bool moderator = false,
           std::vector<std::string> ignored = {})
      : Nickname(std::move(nickname)), Portrait(portrait), Colour(colour), Moderator(moderator),
        Ignored(std::move(ignored)) {}
  std::string Nickname;
  int Portrait;
  int Colour;
  bool Moderator;
  std::vector<std::string> Ignored;
};

// One user: a program folder of their own, a data module and a main window, with the sounds it plays
// caught.
class TChatter {
public:
  TChatter(const TServerSpot& server, const TProfile& profile) : Nickname(profile.Nickname) {
    dir.Write("Servers.ini", "[Server0]\r\nName=Тест\r\nAddr=127.0.0.1\r\nPort=" + server.Port + "\r\n");
    dir.Write("Channels.ini", "[Channel0]\r\nName=Кафе\r\nMainServer=Тест\r\n");
    // The login window selects the portrait saved for the channel.
    dir.Write("ChSetup.ini", "[Channel0]\r\nImageIdx=" + std::to_string(profile.Portrait) + "\r\n");
    // Hidden windows stay hidden when lines come, so the status they report stays put.
    dir.Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\nshowonsay=no\r\ndefname=" + profile.Nickname +
                                    "\r\ndefcoloridx=" + std::to_string(profile.Colour) + "\r\ndefimageidx=" +
                                    std::to_string(profile.Portrait) + "\r\n");
    if (profile.Moderator) dir.Write("moderat.ini", "[general]\r\npassword=" + server.Password + "\r\n");
    std::string ignore = "[list]\r\n";
    for (size_t i = 0; i < profile.Ignored.size(); ++i)
      ignore += "boor" + std::to_string(i) + "=" + profile.Ignored[i] + "\r\n";
    dir.Write("ignore.ini", ignore);
    frm = std::make_unique<TfrmChat>(dm, dir.Dir());
    frm->FirstMainActivation = false;  // the tests connect themselves
    frm->Sounds.Clear();
    for (uint8_t slot = 0; slot < 4; ++slot) frm->Sounds.Add({slot});
    frm->Sounds.Player = [this](const std::vector<uint8_t>& wav) { Played.push_back(wav.at(0)); };
    frm->FormResize();  // the placeholder rows, as at the first activation
    if (frm->PortraitIndex >= dm.il.Count())
      throw std::runtime_error("the default skin has too few portraits for " + Nickname);
  }
  TChatter(const TChatter&) = delete;
  TChatter& operator=(const TChatter&) = delete;

  // Connects, and waits until the server has given an id and listed this user.
  void Connect() {
    frm->ConnectSession();
    if (frm->CliSocket.State() != TSocketState::wsConnected)
      throw std::runtime_error(Nickname + " cannot connect to the chat server");
    if (!PumpUntil([&] { return frm->MyId != -1 && frm->FindUserById(frm->MyId) >= 0; }))
      throw std::runtime_error("the chat server did not take " + Nickname + " in");
  }

  int Id() const { return frm->MyId; }
  bool Lists(int id) const { return frm->FindUserById(id) >= 0; }
  std::vector<std::string> People() const {
    std::vector<std::string> names;
    for (int i = 0; i < frm->UserCount(); ++i) names.push_back(frm->lst.Item(i));
    return names;
  }
  uint32_t RowWord(int id) const {
    const int row = frm->FindUserById(id);
    return row < 0 ? 0 : frm->lst.ItemData(row);
  }
  int StatusMark(int id) const { return Mark(frm->lst.AddInfo1(), id); }
  int VersionMark(int id) const { return Mark(frm->lst.AddInfo2(), id); }

  // Marks the person as recipient of the next line, through the users menu.
  void Choose(int id) {
    frm->lst.SetItemIndex(frm->FindUserById(id));
    frm->PopupMenu3Popup();
    frm->mitPrivMessageClick();
  }
  // Types a line and presses Enter.
  void Say(const std::string& text) {
    frm->txt.SetText(text);
    char enter = '\r';
    frm->txtKeyPress(enter);
  }

  int LogSize() const { return frm->vl.Items().ItemCount(); }
  // The log item by item (see DescribeLog).
  TItems Log(int from = 0) const { return quillotest::DescribeLog(frm->vl, dm, from); }

  const std::string Nickname;
  std::vector<int> Played;
  quillotest::TProgramFolder dir{kLanguage};
  TdmChat dm;
  std::unique_ptr<TfrmChat> frm;

private:
  int Mark(const TGameIntegers& marks, int id) const {
    const int row = frm->FindUserById(id);
    return row < 0 || row >= marks.Count() ? -2 : marks.Items(row).Value();
  }
};

// A bare connection speaking the protocol itself: a third person in the channel for what no window of
// the client does (voting by a voting's number).
class TBareUser {
public:
  TBareUser(const std::string& port, const std::string& nickname) : FCutter(1 << 20) {
    FSocket = quillotest::TSocketOwner(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in a = quillotest::Loopback(static_cast<unsigned short>(std::stoi(port)));
    if (FSocket.Get() == INVALID_SOCKET || connect(FSocket.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error(nickname + " cannot connect to the chat server");
    const DWORD timeout = 10000;
    setsockopt(FSocket.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    Send(wire::BuildLogin(0, 0, 0, nickname));
    int32_t id = 0;
    if (!wire::ParseNumber5(Next("N"), 2, id)) throw std::runtime_error("a damaged id for " + nickname);
    Id = id;
  }
  void Send(const std::string& payload) {
    const std::string frame = wire::MakeFrame(payload);
    if (send(FSocket.Get(), frame.data(), static_cast<int>(frame.size()), 0) != static_cast<int>(frame.size()))
      throw std::runtime_error("the bare connection cannot send");
  }
  // The next payload that begins with code; the ones before it are passed by.
  std::string Next(const std::string& code) {
    std::string payload;
    for (;;) {
      switch (FCutter.Next(payload)) {
        case wire::TFrameCutter::TStatus::Frame:
          if (payload.compare(0, code.size(), code) == 0) return payload;
          continue;
        case wire::TFrameCutter::TStatus::Error: throw std::runtime_error("the server's stream is broken");
        case wire::TFrameCutter::TStatus::NeedMore: break;
      }
      char buffer[4096];
      const int got = recv(FSocket.Get(), buffer, sizeof buffer, 0);
      if (got <= 0) throw std::runtime_error("no \"" + code + "\" came from the server");
      FCutter.Append(buffer, static_cast<size_t>(got));
    }
  }

  int Id = -1;

private:
  quillotest::TWinSockUser FWinSock;
  quillotest::TSocketOwner FSocket;
  wire::TFrameCutter FCutter;
};

// Keeps a window from reading what arrives, so that the test acts before the window learns of it.
class THeldReading {
public:
  explicit THeldReading(TfrmChat& frm) : FFrm(frm), FHandler(frm.CliSocket.OnDataAvailable) {
    frm.CliSocket.OnDataAvailable = [this](TObject*, uint16_t) { FWaiting = true; };
  }
  ~THeldReading() { Release(); }
  THeldReading(const THeldReading&) = delete;
  THeldReading& operator=(const THeldReading&) = delete;

  bool Waiting() const { return FWaiting; }
  // The window reads again, starting with what waited.
  void Release() {
    if (!FHandler) return;
    FFrm.CliSocket.OnDataAvailable = std::move(FHandler);
    FHandler = nullptr;
    if (FWaiting) FFrm.CliSocketDataAvailable(0);
  }

private:
  TfrmChat& FFrm;
  TSessionEvent FHandler;
  bool FWaiting = false;
};

// Items that end in "*" match any text with that beginning (the time of day in arrivals).
bool SameLog(const TItems& actual, const TItems& expected) {
  if (actual.size() != expected.size()) return false;
  for (size_t i = 0; i < actual.size(); ++i) {
    const std::string& e = expected[i];
    const bool prefix = !e.empty() && e.back() == '*';
    if (prefix ? actual[i].compare(0, e.size() - 1, e, 0, e.size() - 1) != 0 : actual[i] != e) return false;
  }
  return true;
}

std::string Tagged(const std::string& item, int tag) { return item + "#" + std::to_string(tag); }

class ChatThroughServer : public ::testing::Test {
protected:
  void SetUp() override { server = FindServer(); }
  void TearDown() override {
    // The first window owns the later ones' native windows: those go first.
    while (!chatters.empty()) chatters.pop_back();
    Application->SetMainForm(nullptr);
  }

  // A new user, connected. Names are unique per test, so that nobody waits for the server to notice
  // that the previous test's users have gone.
  TChatter& Join(const TProfile& profile) {
    chatters.push_back(std::make_unique<TChatter>(server, profile));
    TChatter& c = *chatters.back();
    c.Connect();
    return c;
  }
  // Two users who see each other listed and have told each other their status, so that nothing is
  // still on its way between them.
  std::pair<TChatter*, TChatter*> Meet(const TProfile& first, const TProfile& second) {
    TChatter& a = Join(first);
    TChatter& b = Join(second);
    if (!PumpUntil([&] { return a.VersionMark(b.Id()) == 8 && b.VersionMark(a.Id()) == 8; }))
      throw std::runtime_error(first.Nickname + " and " + second.Nickname + " do not see each other");
    return {&a, &b};
  }

  // Waits until the log from an item on reads as expected, then compares.
  ::testing::AssertionResult LogBecomes(const TChatter& c, int from, const TItems& expected) {
    PumpUntil([&] { return SameLog(c.Log(from), expected); });
    const TItems actual = c.Log(from);
    if (SameLog(actual, expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the log of " << c.Nickname << " is\n  "
                                         << ::testing::PrintToString(actual) << "\nnot\n  "
                                         << ::testing::PrintToString(expected);
  }

  TServerSpot server;
  std::vector<std::unique_ptr<TChatter>> chatters;
};

// ---------------------------------------------------------------------------------------------------------
// Who is there

TEST_F(ChatThroughServer, BothAreListedAndOnlyTheOneAlreadyThereHearsOfTheArrival) {
  TChatter& a = Join({"Алиса", 1, 2});
  EXPECT_EQ(a.People(), std::vector<std::string>{"Алиса"});
  const int mark = a.LogSize();
  TChatter& b = Join({"Боб", 0, 4});
  EXPECT_TRUE(PumpUntil([&] { return a.Lists(b.Id()); }));
  EXPECT_EQ(a.People(), (std::vector<std::string>{"Алиса", "Боб"}));
  EXPECT_EQ(b.People(), (std::vector<std::string>{"Алиса", "Боб"}));  // in the order they came
  EXPECT_NE(a.Id(), b.Id());
  // The rows carry the ids and portraits the server passed on.
  EXPECT_EQ(a.RowWord(b.Id()), static_cast<uint32_t>(b.Id()));
  EXPECT_EQ(b.RowWord(a.Id()), static_cast<uint32_t>(a.Id()));
  EXPECT_EQ(a.frm->lst.ImageIndices().Items(a.frm->FindUserById(b.Id())).Value(), 0);
  EXPECT_EQ(b.frm->lst.ImageIndices().Items(b.frm->FindUserById(a.Id())).Value(), 1);

  EXPECT_TRUE(LogBecomes(a, mark, {"¶1:entered *", "+10:Боб"}));
  EXPECT_EQ(a.Played, std::vector<int>{0});
  for (const std::string& item : b.Log())
    EXPECT_NE(item.rfind("¶1:entered", 0), 0u) << "an arrival line at the newcomer: " << item;
  EXPECT_TRUE(b.Played.empty());
}

TEST_F(ChatThroughServer, StatusAndVersionMarksTravelAndPresenceMutesSounds) {
  TChatter& a = Join({"Вера", 1, 2});
  a.frm->mitDNDClick();  // before the other comes: the answer to the question carries it
  TChatter& b = Join({"Глеб", 0, 4});
  // The newcomer asks everybody; the one asked marks the asker and answers.
  EXPECT_TRUE(PumpUntil([&] { return b.VersionMark(a.Id()) == 8 && a.VersionMark(b.Id()) == 8; }));
  EXPECT_EQ(b.StatusMark(a.Id()), 6);  // do not disturb
  EXPECT_EQ(a.StatusMark(b.Id()), 0);  // present, window hidden
  EXPECT_EQ(a.VersionMark(b.Id()), 8);
  EXPECT_EQ(b.VersionMark(a.Id()), 8);

  // Away: the other sees it, and a private line comes in silence.
  b.frm->mitAwayClick();
  EXPECT_TRUE(PumpUntil([&] { return a.StatusMark(b.Id()) == 4; }));
  int mark = b.LogSize();
  int heard = a.LogSize();
  a.Choose(b.Id());
  a.Say("ты тут?");
  EXPECT_TRUE(LogBecomes(b, mark, {"rule#1", Tagged("¶il1", a.Id()), Tagged("+8:Вера: ", a.Id()), "+2:ты тут?", "rule#1"}));
  EXPECT_TRUE(b.Played.empty());
  EXPECT_TRUE(LogBecomes(a, heard, {"rule#1", Tagged("¶il1", a.Id()), Tagged("+8:Вера: ", a.Id()), "+2:ты тут?",
                                    Tagged("+1:for Глеб", b.Id()), "rule#1"}));
  // Saying something in public ends being away, and the other hears of it.
  mark = b.LogSize();
  heard = a.LogSize();
  b.Say("тут");
  EXPECT_TRUE(PumpUntil([&] { return a.StatusMark(b.Id()) == 0; }));
  // The status may overtake the line: the echo below is counted from after it.
  EXPECT_TRUE(LogBecomes(a, heard, {"¶il0", "+10:Глеб: ", "+0:тут"}));
  EXPECT_EQ(b.frm->PresenceMode, 0);
  EXPECT_TRUE(LogBecomes(b, mark, {"¶il0", "+10:Глеб: ", "+0:тут"}));
  mark = b.LogSize();
  const int echo = a.LogSize();
  a.Choose(b.Id());
  a.Say("ну вот");
  EXPECT_TRUE(LogBecomes(b, mark, {"rule#1", Tagged("¶il1", a.Id()), Tagged("+8:Вера: ", a.Id()), "+2:ну вот", "rule#1"}));
  EXPECT_EQ(b.Played, std::vector<int>{2});
  EXPECT_TRUE(LogBecomes(a, echo, {"rule#1", Tagged("¶il1", a.Id()), Tagged("+8:Вера: ", a.Id()), "+2:ну вот",
                                   Tagged("+1:for Глеб", b.Id()), "rule#1"}));

  // Do not disturb silences only the beep.
  a.Played.clear();
  mark = a.LogSize();
  b.Choose(a.Id());
  b.Say("BEEP");
  b.Choose(a.Id());
  b.Say("а так?");
  EXPECT_TRUE(LogBecomes(a, mark, {"rule#1", Tagged("¶il0", b.Id()), Tagged("+10:Глеб: ", b.Id()), "+signs0", "rule#1",
                                   "rule#1", Tagged("¶il0", b.Id()), Tagged("+10:Глеб: ", b.Id()), "+2:а так?", "rule#1"}));
  EXPECT_EQ(a.Played, std::vector<int>{2});
}

// ---------------------------------------------------------------------------------------------------------
// Lines

TEST_F(ChatThroughServer, APublicLineComesBackToBothAsItWasSaid) {
  TChatter *a, *b;
  std::tie(a, b) = Meet({"Дина", 1, 2}, {"Егор", 0, 4});
  const int markA = a->LogSize(), markB = b->LogSize();
  a->Played.clear();  // the other's arrival
  const std::string text = "Привет всем! 100% «ёлки» & <теги>";
  a->Say(text);
  EXPECT_EQ(a->frm->txt.Text(), "");
  for (TChatter* c : {a, b}) EXPECT_TRUE(LogBecomes(*c, c == a ? markA : markB, {"¶il1", "+8:Дина: ", "+0:" + text}));
  EXPECT_TRUE(a->Played.empty());
}

TEST_F(ChatThroughServer, APrivateLineReachesTheChosenOneBetweenRulesAndTheEchoNamesThem) {
  TChatter *a, *b;
  std::tie(a, b) = Meet({"Жанна", 1, 2}, {"Захар", 0, 4});
  struct TCase {
    std::string Text;
    std::string Shown;  // at the recipient
    int Sound;          // at the recipient
  };
  for (const TCase& c : {TCase{"тсс, секрет", "+2:тсс, секрет", 2}, TCase{"bEeP", "+signs0", 3}}) {
    SCOPED_TRACE(c.Text);
    const int markA = a->LogSize(), markB = b->LogSize();
    a->Played.clear();
    b->Played.clear();
    a->Choose(b->Id());
    EXPECT_EQ(a->frm->txt.Font().Color(), a->frm->lst.ChosenFont().Color());
    a->Say(c.Text);
    EXPECT_FALSE(a->frm->AnyRecipientChosen());  // a mark holds for one line
    const std::string speaker = Tagged("¶il1", a->Id()), name = Tagged("+8:Жанна: ", a->Id());
    EXPECT_TRUE(LogBecomes(*b, markB, {"rule#1", speaker, name, c.Shown, "rule#1"}));
    // The own beep shows as text.
    EXPECT_TRUE(LogBecomes(*a, markA, {"rule#1", speaker, name, "+2:" + c.Text, Tagged("+1:for Захар", b->Id()), "rule#1"}));
    EXPECT_EQ(b->Played, std::vector<int>{c.Sound});
    EXPECT_EQ(a->Played, std::vector<int>{2});
  }
}

TEST_F(ChatThroughServer, APrivateLineToSomeoneWhoHasJustLeftComesBackUndelivered) {
  TChatter *a, *b;
  std::tie(a, b) = Meet({"Инна", 1, 2}, {"Кирилл", 0, 4});
  const int bId = b->Id();
  a->Choose(bId);
  const int mark = a->LogSize();
  {
    // The window has not yet read that he left when the line goes.
    THeldReading held(*a->frm);
    b->frm->CliSocket.Close();
    ASSERT_TRUE(PumpUntil([&] { return held.Waiting(); }));
    EXPECT_TRUE(a->Lists(bId));
    a->Say("ау");
  }
  const std::string speaker = Tagged("¶il1", a->Id()), name = Tagged("+8:Инна: ", a->Id());
  EXPECT_TRUE(LogBecomes(*a, mark, {"¶10:Кирилл", "+1: left *",
                                    "rule#1", speaker, name, "¶1:privfailed", "+2:ау", "rule#1",
                                    "rule#1", speaker, name, "+2:ау", "+1:priv_unknown", "rule#1"}));
  EXPECT_FALSE(a->Lists(bId));
}

TEST_F(ChatThroughServer, LinesOfSomeoneIgnoredInAnotherLetterCaseAreDropped) {
  TChatter& a = Join({"Лада", 1, 2, false, {"ФЁДОР"}});
  const int mark = a.LogSize();
  TChatter& b = Join({"Фёдор", 0, 4});
  ASSERT_TRUE(PumpUntil([&] { return a.Lists(b.Id()); }));
  EXPECT_EQ(a.RowWord(b.Id()) & TfrmChat::kRowOverlayMask, 1u << 16);  // shown as ignored
  // Arrivals of the ignored still show.
  EXPECT_TRUE(LogBecomes(a, mark, {"¶1:entered *", "+10:Фёдор"}));
  a.Played.clear();
  const int afterArrival = a.LogSize(), markB = b.LogSize();
  b.Say("меня слышно?");
  b.Choose(a.Id());
  b.Say("а так?");
  // A status notice comes after the lines on the same road: once it is here, so are they.
  b.frm->mitAwayClick();
  EXPECT_TRUE(PumpUntil([&] { return a.StatusMark(b.Id()) == 4; }));
  EXPECT_EQ(a.Log(afterArrival), TItems{});
  EXPECT_TRUE(a.Played.empty());
  EXPECT_TRUE(LogBecomes(b, markB, {"¶il0", "+10:Фёдор: ", "+0:меня слышно?", "rule#1", Tagged("¶il0", b.Id()),
                                    Tagged("+10:Фёдор: ", b.Id()), "+2:а так?", Tagged("+1:for Лада", a.Id()),
                                    "rule#1"}));
}

TEST_F(ChatThroughServer, RecipientsAreRememberedAcrossAReconnectionUntilTheServerSaysForget) {
  TChatter *a, *b;
  std::tie(a, b) = Meet({"Марина", 1, 2}, {"Назар", 0, 4});
  const int bId = b->Id();
  a->Choose(bId);
  auto goAway = [&] {
    const int aId = a->Id();
    a->frm->CliSocket.Close();
    EXPECT_FALSE(a->frm->AnyRecipientChosen());
    EXPECT_TRUE(PumpUntil([&] { return !b->Lists(aId); }));  // the server has seen her go
  };
  // Back soon under the same name: the same ids name the same people, and the mark returns.
  goAway();
  a->Connect();
  ASSERT_TRUE(PumpUntil([&] { return a->Lists(bId); }));
  EXPECT_NE(a->RowWord(bId) & TfrmChat::kRowChosenMask, 0u);
  EXPECT_EQ(a->frm->txt.Font().Color(), a->frm->lst.ChosenFont().Color());
  // Back under a name this server has not seen (the program may run twice against one server): a new
  // visitor, whom the server tells to forget.
  goAway();
  a->frm->Nickname = "Маринка" + std::to_string(GetTickCount());
  a->Connect();
  ASSERT_TRUE(PumpUntil([&] { return a->Lists(bId); }));
  EXPECT_EQ(a->RowWord(bId) & TfrmChat::kRowChosenMask, 0u);
  EXPECT_TRUE(a->frm->RememberedRecipients.empty());
  EXPECT_EQ(a->frm->txt.Font().Color(), a->frm->InputTextColor);
}

// ---------------------------------------------------------------------------------------------------------
// Moderation

class ModeratedChat : public ChatThroughServer {
protected:
  // A moderator and somebody else.
  std::pair<TChatter*, TChatter*> MeetModerator(const std::string& moderator, const std::string& other) {
    auto pair = Meet({moderator, 1, 2, true}, {other, 0, 4});
    if (!PumpUntil([&] { return pair.first->frm->IsModerator; }))
      throw std::runtime_error("the server did not make " + moderator + " a moderator");
    return pair;
  }
};

TEST_F(ModeratedChat, TheModeratorsTopicShowsInBothCaptions) {
  TChatter *a, *b;
  std::tie(a, b) = MeetModerator("Нина", "Олег");
  EXPECT_FALSE(b->frm->IsModerator);
  const std::string before = a->frm->Topic;
  auto setTopic = [](TChatter& c, const std::string& topic) {
    std::string offered;
    TInputQueryHook answer([&](const std::string&, const std::string&, std::string& value) {
      offered = value;
      value = topic;
      return true;
    });
    c.frm->mitChangeTopicClick();
    return offered;
  };
  auto captionsBecome = [&](const std::string& suffix) {
    return PumpUntil([&] {
      return a->frm->Caption() == "v1.17|Кафе|Нина" + suffix && b->frm->Caption() == "v1.17|Кафе|Олег" + suffix;
    });
  };
  EXPECT_EQ(setTopic(*a, "Новости дня"), before);  // the dialog offers the current topic
  EXPECT_TRUE(captionsBecome(" - Новости дня")) << a->frm->Caption() << " / " << b->frm->Caption();
  EXPECT_EQ(b->frm->Topic, "Новости дня");

  // Somebody else is refused with a server message; the topic stays.
  const int markB = b->LogSize();
  setTopic(*b, "Захват");
  EXPECT_TRUE(LogBecomes(*b, markB, {"rule", "¶13: ", std::string("+13:") + kModeratorsOnly, "rule"}));
  EXPECT_EQ(b->frm->Topic, "Новости дня");

  setTopic(*a, "");
  EXPECT_TRUE(captionsBecome("")) << a->frm->Caption() << " / " << b->frm->Caption();
  setTopic(*a, before);  // as the next tests' users expect the channel
  EXPECT_TRUE(PumpUntil([&] { return b->frm->Topic == before; }));
}

TEST_F(ModeratedChat, ServerMessagesShowBetweenNoticeRulesItalicWithAStar) {
  TChatter *a, *b;
  std::tie(a, b) = MeetModerator("Полина", "Роман");
  struct TCase {
    std::string Text;
    TItems Shown;
  };
  const TCase cases[] = {
      {"*Внимание: www.example.ru", {"¶13: ", "+13:*Внимание: ", "+4:www.example.ru"}},
      {"Обычное объявление", {"¶1: ", "+1:Обычное объявление"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const int markA = a->LogSize(), markB = b->LogSize();
    std::vector<std::string> asked;
    {
      TInputQueryHook answer([&](const std::string&, const std::string&, std::string& value) {
        asked.push_back(value);
        value = c.Text;
        return true;
      });
      a->frm->mitMessageClick();
    }
    EXPECT_EQ(asked, std::vector<std::string>{""});
    TItems expected = {"rule"};
    expected.insert(expected.end(), c.Shown.begin(), c.Shown.end());
    expected.push_back("rule");
    EXPECT_TRUE(LogBecomes(*a, markA, expected));
    EXPECT_TRUE(LogBecomes(*b, markB, expected));
  }
}

TEST_F(ModeratedChat, TheKickAnnouncementArrivesBeforeTheKickedOnesConnectionCloses) {
  TChatter *a, *b;
  std::tie(a, b) = MeetModerator("Светлана", "Тимур");
  const int bId = b->Id();
  const int markA = a->LogSize(), markB = b->LogSize();
  TItems atClose;
  bool closed = false;
  TSessionEvent closing = b->frm->CliSocket.OnSessionClosed;
  b->frm->CliSocket.OnSessionClosed = [&, closing](TObject* sender, uint16_t error) {
    atClose = b->Log(markB);
    closed = true;
    closing(sender, error);
  };
  a->frm->lst.SetItemIndex(a->frm->FindUserById(bId));
  a->frm->mitKickClick();
  const TItems announcement = {"rule", "¶1: ", "+1:Тимур kicked by Светлана", "rule"};
  ASSERT_TRUE(PumpUntil([&] { return closed; }));
  EXPECT_TRUE(SameLog(atClose, announcement)) << ::testing::PrintToString(atClose);
  EXPECT_EQ(b->frm->Caption(), "captdisconnected");
  EXPECT_EQ(b->frm->UserCount(), 0);
  TItems seenByModerator = announcement;
  seenByModerator.insert(seenByModerator.end(), {"¶10:Тимур", "+1: left *"});
  EXPECT_TRUE(LogBecomes(*a, markA, seenByModerator));
  EXPECT_FALSE(a->Lists(bId));
}

TEST_F(ModeratedChat, VoteResultsAreLaidOutOptionByOption) {
  TChatter *a, *b;
  std::tie(a, b) = MeetModerator("Ульяна", "Фома");
  TBareUser voter(server.Port, "Харитон");
  ASSERT_TRUE(PumpUntil([&] { return a->Lists(voter.Id) && b->Lists(voter.Id); }));
  const int markA = a->LogSize(), markB = b->LogSize();
  // A new voting: the question, then the options, each line ended by CR.
  a->frm->SendFrames(wire::MakeFrame("vn" + wire::FormatNumber5(8) + "Чай или кофе?\rчай\rкофе\r"));
  const TItems started = {"¶centred buttons3", "+1:vt_newvote"};
  EXPECT_TRUE(LogBecomes(*a, markA, started));
  EXPECT_TRUE(LogBecomes(*b, markB, started));
  // The third person votes for the second option: the voting's number comes first in its description.
  voter.Send("vG");
  std::string description = wire::ReadTail(voter.Next("Vg"), 3).Text;
  const int voting = std::stoi(wire::PopLine(description));
  voter.Send("vD" + wire::FormatNumber5(1) + wire::FormatNumber5(voting));
  voter.Next("Vd");

  a->frm->mitVoteResClick();
  EXPECT_TRUE(LogBecomes(*a, markA + 2, {"rule", "¶centred 12:voteres", "¶centred 12:question ", "+1:Чай или кофе?",
                                         "¶buttons3", "+1:чай: ", "+12:0", "¶buttons3", "+1:кофе: ", "+12:1", "rule"}));
}

}  // namespace
