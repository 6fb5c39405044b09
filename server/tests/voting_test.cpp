// One voting per channel: starting, describing, one vote per person, results, and ids that never repeat.
#include "ServerWire.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace testing_support;

namespace {

constexpr int32_t Channel = 1;

// Each line of the voting, the question included, must end in \r: the bad-voting test shows that a
// last option without one is not accepted.
std::string NewVoting(const std::string& lines) { return "vn00008" + lines; }
// The option counts from zero: with the options Чёрный and Зелёный, Vote(1, id) is for Зелёный and
// Vote(2, id) is out of range.
std::string Vote(int32_t option, int32_t voting) {
  return "vD" + wire::FormatNumber5(option) + wire::FormatNumber5(voting) + "00000";
}

class VotingTest : public ::testing::Test {
protected:
  // Reads one message waiting for the moderator after the voter's login, so that the next one is
  // the answer to the password. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    moderator.Login(Channel, "Модератор");
    voter.Login(Channel, "Избиратель");
    moderator.Receive();
    moderator.Send(wire::BuildModeratorPassword("quillo-moderator"));
    ASSERT_EQ(moderator.Receive(), "A");
  }
  // Starts a voting and returns its id as "vG" describes it.
  int32_t Start(const std::string& lines) {
    // Both clients are told of the new voting, and both messages are read here; one left unread
    // would be taken for the answer to a later request.
    moderator.Send(NewVoting(lines));
    EXPECT_EQ(moderator.Receive(), "Vn");
    EXPECT_EQ(voter.Receive(), "Vn");
    voter.Send("vG");
    // The first seven characters are "Vg" and five digits; the text after them starts with the id
    // on a line of its own, then the question and the options.
    const auto description = chatserver::proto::SplitCrLines(voter.Receive().substr(7));
    return description.empty() ? -1 : std::stoi(description[0]);
  }
  // Logs in as a new connection from this computer, sends the request and returns the answer.
  // The moderator sees the visitor leave, so the next login under the same name is not refused
  // as taken.
  std::string Visit(const std::string& nickname, const std::string& request, bool watched = true) {
    std::string answer;
    {
      // The inner block ends the visitor's connection before the moderator waits for the notice of
      // its leaving; without it the wait would come while the visitor is still logged in.
      TTestClient visitor(server.Port());
      visitor.Login(Channel, nickname);
      visitor.Send(request);
      answer = visitor.Receive();
    }
    // After a server restart the tests pass watched as false, since the fixture's moderator was
    // connected before it.
    if (watched) moderator.ReceiveStarting("L");
    return answer;
  }
  // Declared before the clients because their initialisers ask it for the port; in the reverse
  // order of destruction the clients also go first.
  TTestServer server;
  TTestClient moderator{server.Port()}, voter{server.Port()};
};

}  // namespace

TEST_F(VotingTest, WithoutAVotingThereIsNothingToVoteIn) {
  voter.Send("vG");
  EXPECT_EQ(voter.Receive(), "Vf");
  voter.Send("vR");
  EXPECT_EQ(voter.Receive(), std::string("M00007") + "*В этом канале пока нет голосования.");
  voter.Send(Vote(0, 1));
  EXPECT_EQ(voter.Receive(), std::string("M00007") + "*Это голосование уже закончилось.");
}

TEST_F(VotingTest, AVotingIsDescribedCountedOncePerPersonAndReported) {
  moderator.Send(NewVoting("Какой чай?\rЧёрный\rЗелёный\r"));
  EXPECT_EQ(moderator.Receive(), "Vn");
  EXPECT_EQ(voter.Receive(), "Vn");
  voter.Send("vG");
  const std::string description = voter.Receive();
  ASSERT_EQ(description.substr(0, 7), "Vg00008");
  const auto lines = chatserver::proto::SplitCrLines(description.substr(7));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Какой чай?");
  EXPECT_EQ(lines[2], "Чёрный");
  EXPECT_EQ(lines[3], "Зелёный");
  const int32_t id = std::stoi(lines[0]);

  voter.Send(Vote(1, id));
  EXPECT_EQ(voter.Receive(), "Vd");
  // Another option makes no difference: the second vote is refused because of the person, not the
  // choice.
  voter.Send(Vote(0, id));
  EXPECT_EQ(voter.Receive(), std::string("M00007") + "*Вы уже голосовали.");
  moderator.Send(Vote(2, id));
  EXPECT_EQ(moderator.Receive(), std::string("M00007") + "*Такого варианта ответа нет.");
  moderator.Send(Vote(1, id + 1));
  EXPECT_EQ(moderator.Receive(), std::string("M00007") + "*Это голосование уже закончилось.");
  // The two refused attempts above did not use up the moderator's vote, so this one counts and
  // brings Зелёный to 2.
  moderator.Send(Vote(1, id));
  EXPECT_EQ(moderator.Receive(), "Vd");

  voter.Send("vR");
  EXPECT_EQ(voter.Receive(), "Vr00008Какой чай?\rЧёрный\r0\rЗелёный\r2\r");
}

TEST_F(VotingTest, ABadVotingIsExplainedAndNothingStarts) {
  // In turn: nothing, an empty question, no options, one option, an empty question before two good
  // options, two empty options beside one good one, and a last option without its \r.
  for (const char* lines : {"", "\r", "Вопрос без вариантов\r", "Вопрос\rОдин\r", "\rДа\rНет\r",
                                  "Вопрос\r\r\rДа\r", "Вопрос\rДа\rНет"}) {
    moderator.Send(NewVoting(lines));
    EXPECT_EQ(moderator.Receive(),
              std::string("M00007") + "*Для голосования нужен вопрос в первой строке и хотя бы два варианта ответа.")
        << lines;
  }
  std::string many = "Вопрос\r";
  for (int i = 0; i < 51; ++i) many += "вариант " + std::to_string(i) + "\r";
  moderator.Send(NewVoting(many));
  EXPECT_EQ(moderator.Receive(), std::string("M00007") + "*Слишком много вариантов ответа.");
  // A started voting would have sent the voter a "Vn"; none of the eight attempts did.
  EXPECT_TRUE(voter.Quiet());
}

TEST_F(VotingTest, ANewVotingGetsANewIdEvenAfterARestartAndAllMayVoteAgain) {
  const int32_t first = Start("Первый?\rДа\rНет\r");
  voter.Send(Vote(0, first));
  EXPECT_EQ(voter.Receive(), "Vd");
  // Starting a second voting replaces the first, and the voter who had voted in the first is free
  // to vote again.
  const int32_t second = Start("Второй?\rДа\rНет\r");
  EXPECT_GT(second, first);
  voter.Send(Vote(0, second));
  EXPECT_EQ(voter.Receive(), "Vd");

  server.Restart();
  // The fixture's clients belong to the run before the restart, so a new one logs in, at the port
  // the server has now, and gives the password again to be allowed to start a voting.
  TTestClient mod(server.Port());
  mod.Login(Channel, "Модератор");
  mod.Send(wire::BuildModeratorPassword("quillo-moderator"));
  mod.ReceiveStarting("A");
  mod.Send("vR");
  EXPECT_EQ(mod.Receive(), "Vr00008Второй?\rДа\r1\rНет\r0\r");  // the results were kept
  mod.Send(NewVoting("Третий?\rДа\rНет\r"));
  EXPECT_EQ(mod.Receive(), "Vn");
  mod.Send("vG");
  // The id must be above one given out before the restart, so numbering does not begin again with
  // the process.
  EXPECT_GT(std::stoi(chatserver::proto::SplitCrLines(mod.Receive().substr(7))[0]), second);
}

TEST_F(VotingTest, EachChannelHasItsOwnVoting) {
  Start("Здесь?\rДа\rНет\r");
  TTestClient elsewhere(server.Port());
  elsewhere.Login(2, "Соседка");
  elsewhere.ReceiveStarting("mT");
  elsewhere.Send("vG");
  EXPECT_EQ(elsewhere.Receive(), "Vf");
}

TEST_F(VotingTest, APersonWhoComesBackCannotVoteAgainButAnotherNameFromTheSameComputerCan) {
  const std::string already = std::string("M00007") + "*Вы уже голосовали.";
  const int32_t id = Start("Чай?\rДа\rНет\r");
  const struct {
    const char* nickname;
    int32_t option;
    std::string answer;
  } visits[] = {
      {"Путник", 0, "Vd"},      {"Путник", 1, already}, {"пУТНИК", 1, already},
      {"Ёжик", 0, "Vd"},        {"ёЖИК", 1, already},   {"Попутчик", 0, "Vd"},
  };
  // Names are compared without regard to case, Ё included. Three of the six votes count, all for
  // the first option; the refused ones chose the second, so its 0 below shows that they left no
  // trace.
  for (const auto& v : visits) EXPECT_EQ(Visit(v.nickname, Vote(v.option, id)), v.answer) << v.nickname;
  voter.Send("vR");
  EXPECT_EQ(voter.ReceiveStarting("Vr"), "Vr00008Чай?\rДа\r3\rНет\r0\r");

  const int32_t next = Start("Кофе?\rДа\rНет\r");
  // The list of those who voted belongs to one voting: the same person, in yet another spelling,
  // may vote in the next.
  EXPECT_EQ(Visit("путник", Vote(1, next)), "Vd");
}

TEST_F(VotingTest, VotersAreKeptAcrossRestartsAndAnEarlierStateFileStillLoads) {
  // votings.txt as written before voters were kept.
  WriteFile(server.StateFolder() + "/votings.txt", "# chatserver votings 1\n1\t7\tЧай?\t2\tДа\tНет\t3\t4\n");
  // The file gives voting 7 in channel 1 the counts 3 and 4 and names no voters. Путник's vote
  // makes it 4 and 4, and the second restart must keep both that count and his name.
  server.Restart();
  EXPECT_EQ(Visit("Путник", Vote(0, 7), false), "Vd");
  server.Restart();
  EXPECT_EQ(Visit("ПУТНИК", Vote(1, 7), false), std::string("M00007") + "*Вы уже голосовали.");
  EXPECT_EQ(Visit("Попутчик", "vR", false), "Vr00008Чай?\rДа\r4\rНет\r4\r");
}

TEST_F(VotingTest, VotesReachTheStateFileSoonWithoutAStop) {
  const int32_t id = Start("Чай?\rДа\rНет\r");
  for (const char* nickname : {"Первый", "Второй", "Третий"}) EXPECT_EQ(Visit(nickname, Vote(0, id)), "Vd");
  // Written together a little later, while the server goes on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string state;
  // Polls for the name of the last voter instead of sleeping for a fixed time, and gives up after
  // ten seconds; the checks below then fail and name who is absent. The file holds the names in
  // lower case.
  while (std::chrono::steady_clock::now() < deadline) {
    state = ReadFile(server.StateFolder() + "/votings.txt");
    if (state.find("третий") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Inside this loop voter is a name and hides the fixture's client; after it the word means the
  // client again.
  for (const char* voter : {"первый", "второй", "третий"}) EXPECT_NE(state.find(voter), std::string::npos) << voter;
  voter.Send("vR");
  EXPECT_EQ(voter.ReceiveStarting("Vr"), "Vr00008Чай?\rДа\r3\rНет\r0\r");
}
