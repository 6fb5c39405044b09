// What one address or one connection may take: connections per address, guessed passwords, time
// for a frame or between picture requests, and input while others have to read it. Clients come
// from several addresses of 127.0.0.0/8 where it matters.
#include "Password.h"
#include "ServerWire.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr int32_t Channel = 1;
const std::string Password = "quillo-moderator";

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The reply to opening the message list: "Ig" with the list, or "If" when the password is refused.
std::string OpenMessageList(TTestClient& c, const std::string& password) {
  c.Send("ig00008" + password);
  return c.ReceiveStarting("I", 10000).substr(0, 2);
}

}  // namespace

TEST(ConnectionLimits, EachAddressHasItsShareAndRefusalsAreLoggedSparingly) {
  TTestServer server([](chatserver::TServerConfig& c) { c.MaxConnectionsPerAddress = 3; });
  std::vector<std::unique_ptr<TTestClient>> crowd;
  for (int i = 0; i < 3; ++i) crowd.push_back(std::make_unique<TTestClient>(server.Port(), 0, "127.0.0.2"));
  ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 3; }));
  constexpr int Refused = 60;
  for (int i = 0; i < Refused; ++i) {
    TTestClient extra(server.Port(), 0, "127.0.0.2");
    EXPECT_TRUE(extra.WaitClosed(10000)) << i;
  }
  for (auto& c : crowd) EXPECT_TRUE(c->Quiet(0));
  // Another address is not touched by the first one's crowd.
  TTestClient neighbour(server.Port(), 0, "127.0.0.3");
  EXPECT_GT(neighbour.Login(Channel, "Сосед").Id, 0);
  // A place that becomes free may be taken again.
  crowd.pop_back();
  ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 3; }));
  TTestClient again(server.Port(), 0, "127.0.0.2");
  EXPECT_GT(again.Login(Channel, "Снова").Id, 0);

  const size_t logged = server.LogCount("refused: MaxConnectionsPerAddress (3) reached");
  EXPECT_GE(logged, 1u);
  EXPECT_LT(logged, static_cast<size_t>(Refused));
}

TEST(PasswordLimits, WrongPasswordsCountPerAddressAcrossConnections) {
  TTestServer server([](chatserver::TServerConfig& c) {
    c.MaxPasswordAttempts = 2;  // per connection
    c.MaxPasswordAttemptsPerAddress = 5;
    c.PasswordAttemptWindow = 600;  // one more every 120 seconds
  });
  // Three connections from one address guess five times between them.
  int guesses = 0;
  for (int n = 0; guesses < 5; ++n) {
    TTestClient guesser(server.Port(), 0, "127.0.0.4");
    guesser.Login(Channel, "Гадалка" + std::to_string(n));
    for (int i = 0; i < 2 && guesses < 5; ++i, ++guesses) {
      guesser.Send("ig00008guess" + std::to_string(guesses));
      if (i == 0) {
        EXPECT_EQ(guesser.ReceiveStarting("I", 10000), "If");
      }
    }
    if (guesses % 2 == 0) {
      EXPECT_TRUE(guesser.WaitClosed(10000));  // its second wrong one closed it
    }
  }
  // From there even the right password is refused now, unchecked; from elsewhere it works.
  TTestClient locked(server.Port(), 0, "127.0.0.4");
  locked.Login(Channel, "Модератор");
  EXPECT_EQ(OpenMessageList(locked, Password), "If");
  locked.Send(wire::BuildModeratorPassword(Password));
  EXPECT_TRUE(locked.WaitClosed(10000));  // the second refusal on this connection
  EXPECT_GE(server.LogCount("not checked: too many wrong ones from that address"), 1u);
  TTestClient elsewhere(server.Port(), 0, "127.0.0.5");
  elsewhere.Login(Channel, "Модератор");
  EXPECT_EQ(OpenMessageList(elsewhere, Password), "Ig");
  // The address earns another attempt as time passes.
  server.AdvanceClock(120);
  TTestClient later(server.Port(), 0, "127.0.0.4");
  later.Login(Channel, "Модератор2");
  EXPECT_EQ(OpenMessageList(later, Password), "Ig");
  EXPECT_EQ(server.LogCount("wrong moderator password from"), 5u);
}

TEST(PasswordLimits, HashingACandidateDoesNotHoldUpOthers) {
  // A digest that takes the machine a good while to check.
  const std::string slowDigest = chatserver::MakePasswordHash("slow", 200000);
  TTestServer server([&](chatserver::TServerConfig& c) { c.PasswordHash = slowDigest; });
  TTestClient moderator(server.Port()), other(server.Port());
  const int32_t m = moderator.Login(Channel, "Модератор").Id;
  const int32_t o = other.Login(Channel, "Другой").Id;
  moderator.ReceiveStarting("W");
  // The line just before the password tells the other that the check is under way.
  moderator.SendRaw(wire::MakeFrame(wire::BuildPublicLine(0, 0, m, "Модератор", "сейчас")) +
                    wire::MakeFrame(wire::BuildModeratorPassword("slow")) +
                    wire::MakeFrame(wire::BuildServerMessage("после")));
  EXPECT_EQ(wire::ReadChatLine(other.ReceiveStarting("t", 10000)).Text, "сейчас");
  other.Send(wire::BuildPublicLine(0, 0, o, "Другой", "пока проверяют"));
  EXPECT_EQ(wire::ReadChatLine(other.ReceiveStarting("t", 10000)).Text, "пока проверяют");
  // The moderator hears the other's line before its rights, and its own request after the
  // password waited for them.
  std::vector<std::string> heard;
  for (int i = 0; i < 4; ++i) heard.push_back(moderator.Receive(60000));
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(wire::ReadChatLine(heard[0]).Text, "сейчас");
  EXPECT_EQ(wire::ReadChatLine(heard[1]).Text, "пока проверяют");
  EXPECT_EQ(heard[2], "A");
  EXPECT_EQ(heard[3], "M00007после");
}

TEST(TimeLimits, AFrameThatStopsHalfwayEndsTheConnection) {
  TTestServer server([](chatserver::TServerConfig& c) { c.FrameTimeout = 0.3; });
  TTestClient watcher(server.Port());
  watcher.Login(Channel, "Наблюдатель");
  for (const std::string& bytes : {std::string("000"), std::string("12.abc")}) {
    TTestClient stuck(server.Port());
    const int32_t id = stuck.Login(Channel, "Застрял").Id;
    watcher.ReceiveStarting("W");
    stuck.SendRaw(bytes);
    EXPECT_TRUE(stuck.WaitClosed(10000)) << bytes;
    EXPECT_EQ(wire::ReadLeft(watcher.ReceiveStarting("L", 10000)).Id, id) << bytes;
  }
  EXPECT_EQ(server.LogCount("still not whole"), 2u);
}

TEST(TimeLimits, LengthDigitsDribbledOneByOneEndBeforeTheyRunOut) {
  TTestServer server([](chatserver::TServerConfig& c) {
    c.LoginTimeout = 0;
    c.FrameTimeout = 0.5;
  });
  TTestClient dribbler(server.Port());
  for (int i = 0; i < 600 && !dribbler.Closed(); ++i) {
    dribbler.SendRaw("0");
    dribbler.TryReceive(50);  // paced, and notices the end
  }
  EXPECT_TRUE(dribbler.WaitClosed(10000));
  EXPECT_EQ(server.AwaitLog("still not whole", 1), 1u);
}

TEST(TimeLimits, AnIdlePictureConnectionIsClosed) {
  TTestServer server([](chatserver::TServerConfig& c) { c.PictureIdleTimeout = 0.3; });
  TTestClient bot(server.Port());
  bot.Send("w00027000000000030000" "00017" "PictureBot");
  bot.Send("ggImages");
  EXPECT_EQ(bot.Receive().substr(0, 2), "Gg");
  EXPECT_TRUE(bot.WaitClosed(10000));
}

TEST(TimeLimits, AClientThatTakesNothingOfItsOutputIsDropped) {
  TTestServer server([](chatserver::TServerConfig& c) {
    c.SendTimeout = 0.3;
    c.MaxQueue = 256 * 1024 * 1024;  // far more than is said: only the time can end it
    c.InputRate = 0;
  });
  TTestClient sleeper(server.Port(), 4096);
  TTestClient talker(server.Port());
  const int32_t s = sleeper.Login(Channel, "Соня").Id;
  const int32_t t = talker.Login(Channel, "Болтун").Id;
  // Enough to fill every buffer between the server and the sleeper, heard back line by line.
  const std::string filler(30000, 'z');
  bool sleeperLeft = false;
  for (int said = 0; said < 1000 && !sleeperLeft; ++said) {
    talker.Send(wire::BuildPublicLine(0, 0, t, "Болтун", filler));
    for (bool echoed = false; !echoed;) {
      const std::string p = talker.Receive(10000);
      if (p.empty()) break;
      echoed = p[0] == 't';
      sleeperLeft |= p[0] == 'L' && wire::ReadLeft(p).Id == s;
    }
  }
  if (!sleeperLeft) {
    EXPECT_EQ(wire::ReadLeft(talker.ReceiveStarting("L", 10000)).Id, s);
  }
  EXPECT_EQ(server.LogCount("not reading: nothing taken for"), 1u);
}

TEST(FloodLimits, AFloodIsSlowedBeforeItCanGetASlowReaderDropped) {
  TTestServer server([](chatserver::TServerConfig& c) {
    c.InputRate = 8 * 1024;
    c.InputBurst = 16 * 1024;
    c.MaxQueue = 256 * 1024;
  });
  TTestClient reader(server.Port(), 4096);
  TTestClient flooder(server.Port());
  reader.Login(Channel, "Читатель");
  const int32_t f = flooder.Login(Channel, "Флудер").Id;
  reader.ReceiveStarting("W");
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += wire::MakeFrame(wire::BuildPublicLine(0, 0, f, "Флудер", std::string(1000, 'f')));
  // Sixteen megabytes, as fast as the server takes them.
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    for (int i = 0; i < 256 && !stop; ++i) flooder.SendRaw(chunk);
  });
  // The reader looks away for a second; unslowed, the flood would fill its queue many times over.
  std::this_thread::sleep_for(1s);
  for (int i = 0; i < 20; ++i) {
    const auto line = wire::ReadChatLine(reader.ReceiveStarting("t", 10000));
    ASSERT_EQ(line.Speaker, f);
  }
  EXPECT_FALSE(reader.Closed());
  EXPECT_EQ(server.LogCount("not reading"), 0u);
  EXPECT_EQ(server.UserCount(), 2u);
  stop = true;
  flooder.Hangup();
  flood.join();
}
