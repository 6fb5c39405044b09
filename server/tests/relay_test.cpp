// Lines and status messages between users: who gets them, and that the server, not the sender,
// says who sent them.
#include "ServerWire.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace testing_support;

namespace {

constexpr int32_t Channel = 1;

// Three people in channel 1 and one in channel 2, each knowing the others' ids.
class RelayTest : public ::testing::Test {
protected:
  // Each arrival is announced to those already in the channel, and these notices are read away at
  // once so that the tests start with nothing unread. Gleb's arrival in channel 2 tells channel 1
  // nothing; he only has his own channel's topic to skip.
  void SetUp() override {
    // The two numbers given at login come back in every relayed line of this person: Anna's 6 and
    // 1 are what the tests expect.
    a = anna.Login(Channel, "Аня", 6, 1).Id;
    b = boris.Login(Channel, "Боря", 7, 2).Id;
    anna.Receive();
    v = vera.Login(Channel, "Вера", 8, 3).Id;
    anna.Receive();
    boris.Receive();
    g = gleb.Login(2, "Глеб").Id;
    gleb.ReceiveStarting("mT");
  }
  TTestServer server;
  TTestClient anna{server.Port()}, boris{server.Port()}, vera{server.Port()}, gleb{server.Port()};
  int32_t a = 0, b = 0, v = 0, g = 0;
};

}  // namespace

TEST_F(RelayTest, PublicLinesReachTheWholeChannelSpeakerIncludedUnderTheTrueName) {
  // Anna claims to be somebody else.
  anna.Send(wire::BuildPublicLine(0, 5, v, "Вера", "Привет всем! http://www.example.ru ICQ:123456"));
  // The claimed 0, 5, Vera's id and Vera's name are all replaced by what Anna logged in with; only
  // the text is kept. Even Anna's own copy has the corrected values.
  const std::string expected = wire::BuildPublicLine(6, 1, a, "Аня", "Привет всем! http://www.example.ru ICQ:123456");
  EXPECT_EQ(anna.Receive(), expected);
  EXPECT_EQ(boris.Receive(), expected);
  EXPECT_EQ(vera.Receive(), expected);
  EXPECT_TRUE(gleb.Quiet());
}

// The sender's client sends two messages, the line for the addressee and an echo for itself. The
// server passes each to one person, so Boris must not see the echo.
TEST_F(RelayTest, PrivateLinesGoToTheAddresseeOnlyAndTheEchoBackToTheSender) {
  anna.Send(wire::BuildPrivateLine(6, 1, a, b, "Аня", "тсс"));
  anna.Send(wire::BuildPrivateEcho(6, 1, a, b, "Аня", "тсс"));
  EXPECT_EQ(boris.Receive(), wire::BuildPrivateLine(6, 1, a, b, "Аня", "тсс"));
  const auto echo = wire::ReadChatLine(anna.Receive());
  EXPECT_TRUE(wire::IsPrivateEcho(echo, a));
  EXPECT_EQ(echo.Recipient, b);
  EXPECT_TRUE(vera.Quiet());
  EXPECT_TRUE(boris.Quiet(50));
}

TEST_F(RelayTest, APrivateLineNobodyCanTakeComesBackAsUndelivered) {
  for (int32_t to : {g, 0, 65000}) {  // another channel, everybody, nobody
    const std::string sent = wire::BuildPrivateLine(6, 1, a, to, "Аня", "ты тут?");
    anna.Send(sent);
    std::string expected = sent;
    // The undelivered line comes back with only its first letter changed; everything else is as
    // sent.
    expected[0] = 'P';
    EXPECT_EQ(anna.Receive(), expected) << to;
  }
  EXPECT_TRUE(gleb.Quiet());
  EXPECT_TRUE(boris.Quiet(50));
}

TEST_F(RelayTest, AForgedPrivateLineCarriesTheRealSender) {
  boris.Send(wire::BuildPrivateLine(0, 0, v, a, "Вера", "это Вера"));
  const auto line = wire::ReadChatLine(anna.Receive());
  // Id and name are those of the real connection although both were forged, while the text arrives
  // untouched.
  EXPECT_EQ(line.Speaker, b);
  EXPECT_EQ(line.Nickname, "Боря");
  EXPECT_EQ(line.Text, "это Вера");
}

TEST_F(RelayTest, StatusMessagesGoToTheOthersOrToTheTargetWithTheTrueSender) {
  // Recipient 0 means everyone else in the channel.
  vera.Send(wire::BuildStatus('T', v, 0, "asc", '2'));
  const std::string toAll = wire::BuildStatus('T', v, 0, "asc", '2');
  EXPECT_EQ(anna.Receive(), toAll);
  EXPECT_EQ(boris.Receive(), toAll);
  EXPECT_TRUE(vera.Quiet(50));  // not to the sender
  // With an id as recipient only that person gets it, and the claimed sender b is replaced by a.
  anna.Send(wire::BuildStatus('D', b, v, "asw", '1'));  // claims to be Boris
  EXPECT_EQ(vera.Receive(), wire::BuildStatus('D', a, v, "asw", '1'));
  EXPECT_TRUE(boris.Quiet(50));
  anna.Send(wire::BuildStatus('D', a, g, "asw", '1'));  // another channel: dropped
  anna.Send("QT00001");                                   // too short: dropped
  EXPECT_TRUE(gleb.Quiet());
  EXPECT_TRUE(boris.Quiet(50));
}

// Two people talk at once and all three read everything, 2 * 300 = 600 lines each. Order is
// required only within one speaker, since lines of different speakers may mix freely.
TEST_F(RelayTest, NothingIsLostOrReorderedPerSender) {
  constexpr int Lines = 300;
  for (int i = 0; i < Lines; ++i) {
    anna.Send(wire::BuildPublicLine(0, 0, a, "Аня", "a" + std::to_string(i)));
    boris.Send(wire::BuildPublicLine(0, 0, b, "Боря", "b" + std::to_string(i)));
  }
  for (TTestClient* reader : {&anna, &boris, &vera}) {
    std::map<int32_t, int> next;
    for (int n = 0; n < 2 * Lines; ++n) {
      const auto line = wire::ReadChatLine(reader->Receive());
      ASSERT_TRUE(line.Valid);
      // operator[] starts each speaker at 0, so the first line of either must be number 0.
      // substr(1) drops the letter, turning "a17" into "17".
      const int expected = next[line.Speaker]++;
      ASSERT_EQ(line.Text.substr(1), std::to_string(expected));
    }
    // Proves that the 600 lines were 300 from each, not more of one and fewer of the other.
    EXPECT_EQ(next[a], Lines);
    EXPECT_EQ(next[b], Lines);
  }
}
