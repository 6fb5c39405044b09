// Failures in the middle of the server's work: exceptions out of handlers, out of the log, out of
// slow work done aside. Whatever fails costs at most the connection it happened for; the event
// loop and everybody else go on.
#include "BackgroundWorker.h"
#include "EventLoop.h"
#include "ServerWire.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

using namespace testing_support;

namespace {

constexpr int32_t Channel = 1;

// A log that fails at the line holding the text: a dependency that breaks halfway through the
// server's work.
std::function<void(const std::string&)> FailAt(const std::string& text, std::function<void()> fail) {
  return [text, fail](const std::string& line) {
    if (line.find(text) != std::string::npos) fail();
  };
}

class FaultTest : public ::testing::Test {
protected:
  void SetUp() override { witnessId = witness.Login(Channel, "Свидетель").Id; }
  void TearDown() override {
    ExpectStillChatting(witness, "всё ещё здесь");
    // Each fault was dealt with where it happened, not caught on its way out of the loop.
    EXPECT_EQ(server.LogCount("the event loop caught"), 0u);
  }
  TTestServer server{[](chatserver::TServerConfig& c) { c.MaxConnections = 3; }};
  TTestClient witness{server.Port()};
  int32_t witnessId = 0;
};

}  // namespace

TEST_F(FaultTest, AFailureInTheMiddleOfALoginDropsOnlyTheNewcomer) {
  const struct {
    const char* what;
    std::function<void()> fail;
  } cases[] = {
      {"an exception of no standard type", [] { throw 42; }},
      {"no memory", [] { throw std::bad_alloc(); }},
  };
  for (const auto& c : cases) {
    server.SetLogFault(FailAt("\"victim\"@127.0.0.1 joins channel", c.fail));
    TTestClient victim(server.Port());
    victim.Send(wire::BuildLogin(0, 0, Channel, "victim"));
    // It had joined when the log failed: the others saw it come, and now see it go.
    const auto arrived = wire::ReadPresent(witness.ReceiveStarting("W", 10000));
    EXPECT_EQ(arrived.Name, "victim") << c.what;
    EXPECT_EQ(wire::ReadLeft(witness.ReceiveStarting("L", 10000)).Id, arrived.Id) << c.what;
    EXPECT_TRUE(victim.WaitClosed(10000)) << c.what;
    EXPECT_EQ(server.UserCount(), 1u) << c.what;
  }
  EXPECT_EQ(server.LogCount("while handling \"w0\" from \"victim\"@127.0.0.1: "), 2u);
}

TEST_F(FaultTest, AFailureWhileSomebodyLeavesStillTellsTheOthersAndForgetsThem) {
  server.SetLogFault(FailAt("disconnected: closed by the peer", [] { throw std::runtime_error("log full"); }));
  for (int round = 0; round < 3; ++round) {  // MaxConnections = 3: a leaked connection would soon refuse the next
    int32_t id;
    {
      TTestClient leaver(server.Port());
      id = leaver.Login(Channel, "leaver").Id;
      witness.ReceiveStarting("W");
    }
    EXPECT_EQ(wire::ReadLeft(witness.ReceiveStarting("L", 10000)).Id, id) << round;
  }
  EXPECT_EQ(server.UserCount(), 1u);
  EXPECT_EQ(server.ConnectionCount(), 1u);
  EXPECT_EQ(server.LogCount("while logging a closed connection: log full"), 3u);
}

TEST_F(FaultTest, AFailureAfterAPasswordCheckDropsOnlyThatConnection) {
  server.SetLogFault(FailAt("wrong moderator password", [] { throw std::bad_alloc(); }));
  TTestClient guesser(server.Port());
  const int32_t id = guesser.Login(Channel, "guesser").Id;
  witness.ReceiveStarting("W");
  guesser.Send(wire::BuildModeratorPassword("guess"));
  EXPECT_EQ(wire::ReadLeft(witness.ReceiveStarting("L", 10000)).Id, id);
  EXPECT_TRUE(guesser.WaitClosed(10000));
  EXPECT_EQ(server.LogCount("while handling a password check from \"guesser\"@127.0.0.1"), 1u);
}

TEST_F(FaultTest, AFailureWhileRefusingAConnectionStillLeavesTheDoorOpen) {
  server.SetLogFault(FailAt("refused: MaxConnections", [] { throw std::runtime_error("log full"); }));
  auto second = std::make_unique<TTestClient>(server.Port());
  second->Login(Channel, "second");
  TTestClient third(server.Port());
  third.Login(Channel, "third");
  TTestClient refused(server.Port());  // the fourth of at most three
  EXPECT_TRUE(refused.WaitClosed(10000));
  second.reset();
  witness.ReceiveStarting("L", 10000);
  // Still accepting: the newcomer takes the place that became free.
  TTestClient late(server.Port());
  EXPECT_GT(late.Login(Channel, "late").Id, 0);
  EXPECT_EQ(server.LogCount("while taking a new connection: log full"), 1u);
}

TEST(EventLoop, GoesOnAfterHandlersThrowAndSaysWhat) {
  asio::io_context io;
  std::vector<std::string> lines;
  const chatserver::TLog log("test", [&](const std::string& line) { lines.push_back(line); });
  bool after = false;
  asio::post(io, [] { throw std::runtime_error("first failure"); });
  asio::post(io, [] { throw 7; });
  asio::post(io, [&] { after = true; });
  chatserver::RunEventLoop(io, log);
  EXPECT_TRUE(after);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("first failure"), std::string::npos);
  EXPECT_NE(lines[1].find("unknown type"), std::string::npos);

  // Even a log that fails too does not end the loop.
  asio::io_context again;
  const chatserver::TLog broken("test", [](const std::string&) { throw std::runtime_error("disk full"); });
  after = false;
  asio::post(again, [] { throw std::runtime_error("failure"); });
  asio::post(again, [&] { after = true; });
  chatserver::RunEventLoop(again, broken);
  EXPECT_TRUE(after);
}

TEST(BackgroundWorker, RunsJobsAsideAndHandsTheirResultsToTheLoop) {
  asio::io_context io;
  auto busy = asio::make_work_guard(io);
  chatserver::TBackgroundWorker worker(io.get_executor());
  const auto loop = std::this_thread::get_id();
  std::thread::id jobThread, resultThread;
  worker.Post([&] {
    jobThread = std::this_thread::get_id();
    return std::function<void()>([&] {
      resultThread = std::this_thread::get_id();
      busy.reset();
    });
  });
  io.run();
  EXPECT_NE(jobThread, loop);
  EXPECT_EQ(resultThread, loop);

  // A job that fails hands its failure to the loop.
  io.restart();
  worker.Post([]() -> std::function<void()> { throw std::runtime_error("job failed"); });
  auto busyAgain = asio::make_work_guard(io);
  EXPECT_THROW(io.run(), std::runtime_error);

  // Nothing comes back once the worker has stopped, however far the job had got.
  io.restart();
  bool handedBack = false;
  worker.Post([&] { return std::function<void()>([&] { handedBack = true; }); });
  worker.Stop();
  io.poll();
  EXPECT_FALSE(handedBack);
}
