// Moderator rights, announcements, kicks, bans and the ban list, the topic, the message list, and
// what is never written to the log.
#include "ServerWire.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace {

// The fixture's people and most guests log in here. Channel 1 starts without a topic: a topic sent
// at login would break the exact reads that follow the logins.
constexpr int32_t Channel = 1;
// Must be the password the test server accepts, since SetUp expects it to be granted. It is 16
// bytes long, which the text positions below depend on.
const std::string Password = "quillo-moderator";

// Positions in a request are one-based and count the code itself. Two bytes of code and two
// five-digit numbers fill bytes 1 to 12, so the password starts at 13. With the 16-byte moderator
// password the second number is 13 + 16 = 29, where the text begins.
std::string MessageListRequest(const char* code, const std::string& password, const std::string& text) {
  // "ia": the password at 13, the text after it.
  return std::string(code) + wire::FormatNumber5(13) + wire::FormatNumber5(13 + static_cast<int32_t>(password.size())) +
         password + text;
}

class ModerationTest : public ::testing::Test {
protected:
  // Leaves both clients with nothing unread, because the tests compare the very next message. The
  // first Receive takes the notice of the user's arrival, and the "A" after it confirms the
  // moderator's rights.
  void SetUp() override {
    m = moderator.Login(Channel, "Модератор").Id;
    u = user.Login(Channel, "Хулиган").Id;
    moderator.Receive();
    moderator.Send(wire::BuildModeratorPassword(Password));
    EXPECT_EQ(moderator.Receive(), "A");
  }
  TTestServer server;
  // Declared after the server because the initializers ask it for its port. Members are destroyed
  // in reverse, so the clients disconnect before the server goes.
  TTestClient moderator{server.Port()}, user{server.Port()};
  int32_t m = 0, u = 0;
};

}  // namespace

// A wrong password gets no answer of its own. Each guess is therefore followed by an announcement,
// whose refusal must be the next message: this shows both the silence and that no rights were
// gained.
TEST_F(ModerationTest, WrongPasswordsGrantNothingAndTooManyEndTheConnection) {
  for (int i = 0; i < 4; ++i) {
    user.Send(wire::BuildModeratorPassword("guess" + std::to_string(i)));
    user.Send(wire::BuildServerMessage("пробую"));
    EXPECT_EQ(user.Receive(), std::string("M00007") + "*Эта команда доступна только модераторам.");
  }
  // The fifth wrong guess on one connection is the one that closes it; the four before left it
  // open.
  user.Send(wire::BuildModeratorPassword("guess4"));
  EXPECT_TRUE(user.WaitClosed());
  // substr(0, 1) also works on an empty string, so a missing message fails the comparison instead
  // of throwing.
  EXPECT_EQ(moderator.ReceiveStarting("L").substr(0, 1), "L");
}

// Refusals come in two forms: a notice in words for the chat commands, and the short "Ff" or "If"
// for the ban list and the message list.
TEST_F(ModerationTest, CommandsOfNonModeratorsAreRefused) {
  for (const std::string& request :
       {wire::BuildServerMessage("всем!"), wire::BuildKick(m), wire::BuildBan(m, "за дело"), wire::BuildTopic("моя тема"),
        std::string("vn00008Вопрос\rДа\rНет\r")}) {
    user.Send(request);
    EXPECT_EQ(user.Receive(), std::string("M00007") + "*Эта команда доступна только модераторам.") << request;
  }
  user.Send("fg");
  EXPECT_EQ(user.Receive(), "Ff");
  user.Send("fd00000");
  EXPECT_EQ(user.Receive(), "Ff");
  // The message list is guarded by the password inside the request, here a wrong one starting at
  // byte 8.
  user.Send("ig00008wrong");
  EXPECT_EQ(user.Receive(), "If");
  // Checked last, so it covers every request above: no announcement or topic got out, and the kick
  // and ban aimed at the moderator did nothing.
  EXPECT_TRUE(moderator.Quiet());
}

// The sender gets a copy too. "M" and five digits fill six bytes, so 00007 points at the text,
// whose leading asterisk is passed on unchanged.
TEST_F(ModerationTest, AnnouncementsReachTheWholeChannel) {
  moderator.Send(wire::BuildServerMessage("*Внимание: чат закрывается в полночь"));
  for (TTestClient* c : {&moderator, &user}) EXPECT_EQ(c->Receive(), "M00007*Внимание: чат закрывается в полночь");
}

// The announcement and the kick are sent back to back without reading in between. The user must
// still receive the first before the connection closes, so pending output may not be thrown away
// by a kick.
TEST_F(ModerationTest, KickDisconnectsTheTargetAfterWhatWasSaidBefore) {
  moderator.Send(wire::BuildServerMessage("Хулиган выставлен за дверь"));
  moderator.Send(wire::BuildKick(u));
  EXPECT_EQ(user.Receive(), "M00007Хулиган выставлен за дверь");
  EXPECT_TRUE(user.WaitClosed());
  // The moderator's own copy of the announcement comes before the notice that the user left.
  moderator.ReceiveStarting("M");
  const auto left = wire::ReadLeft(moderator.Receive());
  EXPECT_EQ(left.Id, u);
  // Somebody who is not (or no longer) here.
  moderator.Send(wire::BuildKick(u));
  EXPECT_EQ(moderator.Receive(), std::string("M00007") + "*Этого человека уже нет в канале.");
  // Kicked people may come back.
  TTestClient again(server.Port());
  EXPECT_GT(again.Login(Channel, "Хулиган").Id, 0);
}

TEST_F(ModerationTest, ABanDisconnectsAndRefusesTheNameUntilItEndsOrIsForgiven) {
  moderator.Send(wire::BuildBan(u, "спам"));
  EXPECT_TRUE(user.WaitClosed());
  EXPECT_EQ(wire::ReadLeft(moderator.ReceiveStarting("L")).Id, u);

  // Sends the bare login, since a refusal is an expected result here. The first reply decides: 'N'
  // means admitted, 'M' is a refusal that must be followed by a closed connection. The guest
  // disconnects on return, so an admitted one also causes arrival and leaving notices for the
  // moderator.
  const auto tryLogin = [&](const std::string& nick) {
    TTestClient guest(server.Port());
    guest.Send(wire::BuildLogin(0, 0, Channel, nick));
    const std::string first = guest.Receive();
    if (first[0] == 'M') {
      EXPECT_TRUE(guest.WaitClosed());
    }
    return first;
  };
  // Banned as "Хулиган" and tried in capitals: names are compared without regard to case.
  const std::string refusal = tryLogin("ХУЛИГАН");
  // Six bytes of "M00007" plus the 14 characters of the fixed wording. The count works because
  // Cyrillic letters take one byte each in these strings.
  EXPECT_EQ(refusal.substr(0, 6 + 14), "M00007*Вход закрыт: ");
  EXPECT_NE(refusal.find("спам (до "), std::string::npos);
  EXPECT_EQ(tryLogin("Другой")[0], 'N');  // bans go by name here, not by address

  // The list shows the ban; forgiving its position lifts it.
  moderator.Send("fg");
  // Notices about the guests above may still be waiting, so they are skipped up to the list.
  const std::string list = moderator.ReceiveStarting("F");
  ASSERT_EQ(list.substr(0, 7), "Fg00008");
  // Each ban takes two lines, the name and then the reason with its end time, so one ban gives
  // exactly two.
  const auto lines = chatserver::proto::SplitCrLines(list.substr(7));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Хулиган");
  EXPECT_EQ(lines[1].substr(0, 9), "спам (до ");
  // The number is the zero-based position in the list just shown, not an id. The answer is the new
  // list, here only the header.
  moderator.Send("fd00000");
  EXPECT_EQ(moderator.ReceiveStarting("F"), "Fg00008");
  moderator.Send("fq");
  EXPECT_EQ(tryLogin("Хулиган")[0], 'N');
}

TEST_F(ModerationTest, BansEndByThemselvesAndSurviveARestart) {
  moderator.Send(wire::BuildBan(u, "флуд"));
  EXPECT_TRUE(user.WaitClosed());
  moderator.ReceiveStarting("L");
  // Restarting before the first attempt means the refusal can only come from the ban as read back
  // from disk.
  server.Restart();
  const auto tryLogin = [&] {
    TTestClient guest(server.Port());
    guest.Send(wire::BuildLogin(0, 0, Channel, "Хулиган"));
    return guest.Receive().substr(0, 1);
  };
  EXPECT_EQ(tryLogin(), "M");
  // Exactly the length of the ban: it no longer holds at the very second it ends.
  server.AdvanceClock(60 * 60);  // sample.ini: 60 minutes
  EXPECT_EQ(tryLogin(), "N");
}

TEST(Moderation, BansByAddressRefuseEveryNameFromThere) {
  // The switch has to be set before the server starts, so this test builds its own server instead
  // of using the fixture.
  TTestServer server([](chatserver::TServerConfig& c) { c.BanByAddress = true; });
  TTestClient moderator(server.Port()), user(server.Port());
  moderator.Login(Channel, "Модератор");
  const int32_t u = user.Login(Channel, "Хулиган").Id;
  moderator.Send(wire::BuildModeratorPassword(Password));
  // The notice of the user's arrival is still unread here, so the confirmation is searched for
  // rather than taken as the next message.
  moderator.ReceiveStarting("A");
  moderator.Send(wire::BuildBan(u, ""));
  EXPECT_TRUE(user.WaitClosed());
  // All test clients connect from the same machine, so a new name is refused by its address alone.
  // The ban has an empty reason, and only the start of the refusal is compared.
  TTestClient guest(server.Port());
  guest.Send(wire::BuildLogin(0, 0, Channel, "Невинный"));
  EXPECT_EQ(guest.Receive().substr(0, 7), "M00007*");
}

TEST_F(ModerationTest, TheTopicGoesToEveryoneAndToNewcomers) {
  moderator.Send(wire::BuildTopic("Новая тема"));
  for (TTestClient* c : {&moderator, &user}) EXPECT_EQ(c->Receive(), "mT00008Новая тема");
  TTestClient late(server.Port());
  late.Login(Channel, "Опоздавший");
  // Login leaves the topic unread, so a newcomer finds it as the next message.
  EXPECT_EQ(late.Receive(), "mT00008Новая тема");
}

// The list is sent as pairs of text and id, each ended by CR. Every accepted change is answered
// with the whole new list.
TEST_F(ModerationTest, TheMessageListIsEditedWithThePasswordAndKept) {
  moderator.Send("ig00008" + Password);
  EXPECT_EQ(moderator.Receive(),
            "Ig00008Добро пожаловать в чат! Будьте вежливы друг к другу.\r1\r"
            "Правила чата: www.example.ru/rules\r2\r*Модераторы на связи: пишите в приват, если вас обижают.\r3\r");
  // The id sits in bytes 8 to 12, which puts the password at 13.
  moderator.Send("id00013" + wire::FormatNumber5(2) + Password);
  moderator.Send("id00013" + wire::FormatNumber5(3) + Password);
  // Ids 2 and 3 are free by now; the new message gets the smallest, 2.
  moderator.Send(MessageListRequest("ia", Password, "Новое"));
  // Three numbers follow the code, so the password starts at 18 and the text at 18 + 16 = 34. The
  // last number is the id to change.
  moderator.Send("ie00018" + wire::FormatNumber5(18 + static_cast<int32_t>(Password.size())) + wire::FormatNumber5(1) +
                 Password + "Первое, исправленное");
  std::string last;
  // Four changes give four answers; only the final state is compared.
  for (int i = 0; i < 4; ++i) last = moderator.Receive();
  EXPECT_EQ(last, "Ig00008Первое, исправленное\r1\rНовое\r2\r");
  // A wrong password in any request is refused.
  moderator.Send(MessageListRequest("ia", "wrong", "Чужое"));
  EXPECT_EQ(moderator.Receive(), "If");

  server.Restart();
  TTestClient again(server.Port());
  again.Login(Channel, "Модератор");
  // This connection never asked for moderator rights: the password in the request is enough.
  again.Send("ig00008" + Password);
  EXPECT_EQ(again.Receive(), "Ig00008Первое, исправленное\r1\rНовое\r2\r");
}

// Covers a wrong moderator password and both a right and a wrong one in message list requests.
// Reading the replies first makes sure the server has handled them before the log is examined.
TEST_F(ModerationTest, PasswordsNeverReachTheLog) {
  user.Send(wire::BuildModeratorPassword("my-secret-guess"));
  moderator.Send("ig00008" + Password);
  moderator.Receive();
  user.Send(MessageListRequest("ia", "other-secret", "x"));
  user.Receive();
  // Guards against an empty pass: with nothing logged, the two checks in the loop would hold
  // without proving anything.
  bool sawWrongPassword = false;
  for (const std::string& line : server.LogLines()) {
    EXPECT_EQ(line.find(Password), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    sawWrongPassword |= line.find("wrong moderator password") != std::string::npos;
  }
  EXPECT_TRUE(sawWrongPassword);
}

TEST(Moderation, ServerMessagesAreAnnouncedInTurnInEveryChannel) {
  TTestServer server([](chatserver::TServerConfig& c) { c.MessageInterval = 0.05; });
  const std::vector<std::string> texts{"Добро пожаловать в чат! Будьте вежливы друг к другу.",
                                       "Правила чата: www.example.ru/rules",
                                       "*Модераторы на связи: пишите в приват, если вас обижают."};
  TTestClient a(server.Port()), b(server.Port());
  a.Login(Channel, "А");
  b.Login(2, "Б");
  b.ReceiveStarting("mT");
  // Each may join between two announcements; from its first on, they come in the list's order.
  for (TTestClient* c : {&a, &b}) {
    // Drops the six bytes of "M00007" to get the bare text.
    const std::string first = c->Receive().substr(6);
    const auto at = std::find(texts.begin(), texts.end(), first);
    ASSERT_NE(at, texts.end()) << first;
    // One full turn, including the wrap. If the first text heard was index 2, the next are (2 + 1)
    // % 3 = 0, then 1, then 2 again.
    for (size_t k = 1; k <= texts.size(); ++k)
      EXPECT_EQ(c->Receive(), "M00007" + texts[(static_cast<size_t>(at - texts.begin()) + k) % texts.size()]);
  }
}
