// Broken input from one client never troubles another; a client that stops reading is dropped
// while the others go on.
#include "ServerWire.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

constexpr int32_t Channel = 1;

}  // namespace

TEST(Robustness, BrokenFramingDropsOnlyThatClient) {
  TTestServer server([](chatserver::TServerConfig& c) { c.MaxFrame = 1024; });
  TTestClient good(server.Port());
  good.Login(Channel, "Хороший");
  const std::string broken[] = {
      "12a.xxxxxxxxxxxx",          // a letter in the length
      ".abc",                      // no digits
      "-5.abcde",                  // a sign
      "1025.",                     // longer than MaxFrame, refused before any payload
      "99999999999999999999.",     // does not fit in 32 bits
      " 3.abc",                    // a blank
      std::string(100000, '0'),    // a length of nothing but zeros that does not end
  };
  for (const std::string& bytes : broken) {
    TTestClient bad(server.Port());
    bad.Login(Channel, "Плохой");
    good.ReceiveStarting("W");
    bad.SendRaw(bytes);
    EXPECT_TRUE(bad.WaitClosed()) << bytes.substr(0, 24);
    EXPECT_EQ(good.ReceiveStarting("L").substr(0, 1), "L") << bytes.substr(0, 24);
    ExpectStillChatting(good, "жив после " + bytes.substr(0, 24));
  }
  // Exactly MaxFrame is fine; an empty frame carries nothing and is ignored.
  TTestClient edge(server.Port());
  edge.Login(Channel, "Граница");
  good.ReceiveStarting("W");
  edge.SendRaw("0.");
  std::string text(1024 - 27 - 7, 'x');
  edge.Send(wire::BuildPublicLine(0, 0, edge.Id(), "Граница", text));
  EXPECT_EQ(wire::ReadChatLine(good.ReceiveStarting("t")).Text, text);
}

TEST(Robustness, MalformedRequestsAreDroppedWithoutHarm) {
  TTestServer server;
  TTestClient good(server.Port()), odd(server.Port());
  good.Login(Channel, "Хороший");
  odd.Login(Channel, "Странный");
  good.ReceiveStarting("W");
  // Every code the server knows, cut short or with letters where numbers belong.
  const std::vector<std::string> payloads{
      "w", "a", "t", "t0002", "p00032", "pxxxxx", "Q", "QT", "QX00001000002id", "M", "Mabcde", "k", "k12", "kabcde", "e",
      "e00012", "e0001200abc", "mt", "mt0", "ig", "ia", "ia00013", "ie0001800019", "id", "id0001300001", "iq", "fg", "fd",
      "fdxxxxx", "fq", "vn", "vn0", "vG", "vD", "vD00001", "vR", "gg", "gn", "gb", "Z", "?", std::string("\xFF\x00\x01", 3),
      "t99999", "p0003200032000000000000000x000000"};
  for (const std::string& payload : payloads) {
    odd.Send(payload);
  }
  ExpectStillChatting(good, "всё ещё работает");
  ExpectStillChatting(odd, "и у меня");
  EXPECT_EQ(server.UserCount(), 2u);
}

TEST(Robustness, AClientThatStopsReadingIsDroppedAndTheOthersLoseNothing) {
  TTestServer server([](chatserver::TServerConfig& c) {
    c.MaxQueue = 256 * 1024;
    c.InputRate = 0;  // the talker has to outrun the sleeper by megabytes
  });
  TTestClient sleeper(server.Port(), 4096);  // logs in, then never reads again
  TTestClient talker(server.Port()), listener(server.Port());
  const int32_t sleeperId = sleeper.Login(Channel, "Соня").Id;
  const int32_t talkerId = talker.Login(Channel, "Болтун").Id;
  listener.Login(Channel, "Слушатель");
  talker.ReceiveStarting("W");

  // Talk until the server gives up on the sleeper, while the talker and the listener keep reading.
  const std::string filler(30000, 'z');
  std::vector<std::string> heardByTalker, heardByListener;
  bool sleeperLeft = false;
  // Each reader takes every line before the next is said: they never fall behind by more than one
  // line (which on a busy machine could make the server drop them as well), so only the sleeper's
  // queue grows.
  int said = 0;
  const auto hear = [&](TTestClient& c, std::vector<std::string>& lines) {
    while (lines.size() < static_cast<size_t>(said)) {
      const auto p = c.TryReceive(10000);
      if (!p) return;
      if ((*p)[0] == 'L' && wire::ReadLeft(*p).Id == sleeperId) sleeperLeft = true;
      if ((*p)[0] == 't') lines.push_back(wire::ReadChatLine(*p).Text);
    }
  };
  while (!sleeperLeft && said < 3000) {
    talker.Send(wire::BuildPublicLine(0, 0, talkerId, "Болтун", std::to_string(said++) + filler));
    hear(talker, heardByTalker);
    hear(listener, heardByListener);
  }
  ASSERT_TRUE(sleeperLeft) << "the sleeper was never dropped";
  // Everything said reaches the talker and the listener, in order.
  for (auto* lines : {&heardByTalker, &heardByListener}) {
    TTestClient& c = lines == &heardByTalker ? talker : listener;
    while (lines->size() < static_cast<size_t>(said)) {
      const std::string p = c.ReceiveStarting("t", 10000);
      if (p.empty()) break;
      lines->push_back(wire::ReadChatLine(p).Text);
    }
    ASSERT_EQ(lines->size(), static_cast<size_t>(said));
    for (int i = 0; i < said; ++i) ASSERT_EQ((*lines)[static_cast<size_t>(i)], std::to_string(i) + filler);
  }
  EXPECT_TRUE(sleeper.WaitClosed(10000));
  EXPECT_EQ(server.UserCount(), 2u);
}
