// One framed connection on its own: faults in its handler, held input, its input budget, and the
// times it keeps for frames that do not come whole and output that is not taken. The loop runs on
// the test's thread, between the test client's steps.
#include "FramedConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <deque>
#include <functional>
#include <new>
#include <stdexcept>

using namespace chatserver;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using TClock = TFramedConnection::TClock;

class TRecorder final : public TFramedConnection::THandler {
public:
  std::vector<std::string> Payloads;
  std::optional<std::string> Closed;
  std::function<void(const std::string&)> Each;  // may throw, as a faulty handler does

  void OnPayload(TFramedConnection&, std::string& payload) override {
    Payloads.push_back(payload);
    if (Each) Each(payload);
  }
  void OnClosed(TFramedConnection&, const std::string& reason) override { Closed = reason; }
};

class ConnectionTest : public ::testing::Test {
protected:
  // The server's end of a new connection from the client.
  std::shared_ptr<TFramedConnection> Open(TTestClient&, TRecorder& handler,
                                          const TFramedConnection::TLimits& limits = {},
                                          const std::function<void(asio::ip::tcp::socket&)>& prepare = nullptr) {
    asio::ip::tcp::socket socket = acceptor.accept();
    if (prepare) prepare(socket);
    auto link = TFramedConnection::Create(std::move(socket), limits, &handler);
    link->Start();
    return link;
  }
  uint16_t Port() const { return acceptor.local_endpoint().port(); }
  // Handlers live as long as the test: a connection of an earlier case may still report its end.
  TRecorder& NewRecorder() { return recorders.emplace_back(); }
  // Runs the loop for a while, also after it once ran out of work.
  void Turn(std::chrono::milliseconds time) {
    if (io.stopped()) io.restart();
    io.run_for(time);
  }
  // Runs the loop until done() holds; false when it does not within the (generous) time.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = TClock::now() + limit;
    while (!done()) {
      if (TClock::now() > deadline) return false;
      Turn(5ms);
    }
    return true;
  }

  std::deque<TRecorder> recorders;  // before the loop: outlives every handler it holds
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
};

}  // namespace

TEST_F(ConnectionTest, AHandlerThatThrowsClosesItsOwnConnectionOnly) {
  const struct {
    const char* what;
    std::function<void()> fail;
    std::string reason;
  } cases[] = {
      {"runtime_error", [] { throw std::runtime_error("the handler broke"); }, "internal error: the handler broke"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "internal error: std::bad_alloc"},
      {"length_error", [] { std::string().resize(std::string().max_size() + 1); }, "internal error: basic_string"},
      {"a thrown int", [] { throw 42; }, "internal error: an exception of unknown type"},
  };
  for (const auto& c : cases) {
    TRecorder& faulty = NewRecorder();
    TRecorder& fine = NewRecorder();
    TTestClient faultyClient(Port());
    const auto faultyLink = Open(faultyClient, faulty);
    TTestClient fineClient(Port());
    const auto fineLink = Open(fineClient, fine);
    faulty.Each = [&](const std::string&) { c.fail(); };

    faultyClient.Send("first");
    faultyClient.Send("never handled");
    ASSERT_TRUE(RunUntil([&] { return faulty.Closed.has_value(); })) << c.what;
    EXPECT_EQ(faulty.Closed->rfind(c.reason, 0), 0u) << c.what << ": " << *faulty.Closed;
    EXPECT_EQ(faulty.Payloads, std::vector<std::string>{"first"}) << c.what;
    EXPECT_TRUE(faultyClient.WaitClosed()) << c.what;

    fineClient.Send("still served");
    ASSERT_TRUE(RunUntil([&] { return !fine.Payloads.empty(); })) << c.what;
    EXPECT_EQ(fine.Payloads[0], "still served");
    EXPECT_FALSE(fine.Closed) << c.what;
    fineLink->Abort("case done");
  }
}

TEST_F(ConnectionTest, HeldInputWaitsInOrderUntilEveryHoldIsReleased) {
  TRecorder& handler = NewRecorder();
  TTestClient client(Port());
  const auto link = Open(client, handler);
  handler.Each = [&](const std::string& p) {
    if (p == "slow") {  // a request that waits for work elsewhere, twice over
      link->HoldInput();
      link->HoldInput();
    }
  };
  client.Send("slow");
  client.Send("second");
  client.Send("third");
  ASSERT_TRUE(RunUntil([&] { return !handler.Payloads.empty(); }));
  Turn(200ms);
  EXPECT_EQ(handler.Payloads.size(), 1u);
  link->ReleaseInput();
  Turn(200ms);
  EXPECT_EQ(handler.Payloads.size(), 1u) << "one hold is still on";
  link->ReleaseInput();
  EXPECT_EQ(handler.Payloads.size(), 1u) << "handed on from inside ReleaseInput";
  ASSERT_TRUE(RunUntil([&] { return handler.Payloads.size() == 3; }));
  EXPECT_EQ(handler.Payloads, (std::vector<std::string>{"slow", "second", "third"}));
}

TEST_F(ConnectionTest, ASenderOverItsBudgetIsSlowedNotCut) {
  TFramedConnection::TLimits limits;
  limits.InputRate = 1;  // a byte a second: nothing more comes in the test's time
  // Two frames and a half: the third overdraws it, and then the sender waits.
  limits.InputBurst = 5 * TFramedConnection::MinFrameCost / 2;
  TRecorder& handler = NewRecorder();
  TTestClient client(Port());
  const auto link = Open(client, handler, limits);
  std::string burst;
  for (int i = 0; i < 10; ++i) burst += wire::MakeFrame("line " + std::to_string(i));
  client.SendRaw(burst);  // one write: everything arrives in the same read
  ASSERT_TRUE(RunUntil([&] { return handler.Payloads.size() >= 3; }));
  Turn(300ms);
  EXPECT_EQ(handler.Payloads, (std::vector<std::string>{"line 0", "line 1", "line 2"}));
  EXPECT_FALSE(handler.Closed);
  EXPECT_TRUE(link->IsOpen());
}

TEST_F(ConnectionTest, AFrameThatNeverComesWholeIsOverdue) {
  TFramedConnection::TLimits limits;
  limits.FrameTimeout = 30;
  const auto later = [] { return TClock::now() + 31s; };
  const struct {
    std::string bytes;
    std::vector<std::string> whole;  // frames handed on before the rest stops coming
    std::string rest, completed;     // what finally comes, and the frame it completes
  } cases[] = {
      {"00000000", {}, "1.z", "z"},                       // a length that does not end
      {"12.abc", {}, "defghijkl", "abcdefghijkl"},        // a payload that does not end
      {"2.ab3.x", {"ab"}, "yz", "xyz"},                   // a whole frame, then the start of another
  };
  for (const auto& c : cases) {
    TRecorder& handler = NewRecorder();
    TTestClient client(Port());
    const auto link = Open(client, handler, limits);
    client.SendRaw(c.bytes);
    ASSERT_TRUE(RunUntil([&] { return link->Overdue(later()).has_value(); })) << c.bytes;
    EXPECT_NE(link->Overdue(later())->find("still not whole"), std::string::npos);
    EXPECT_FALSE(link->Overdue(TClock::now() + 10s)) << "overdue before its time: " << c.bytes;
    EXPECT_EQ(handler.Payloads, c.whole) << c.bytes;
    // Held input is the connection's own wait, not the peer's.
    link->HoldInput();
    EXPECT_FALSE(link->Overdue(later())) << c.bytes;
    link->ReleaseInput();
    // The rest comes: nothing is overdue any more.
    client.SendRaw(c.rest);
    ASSERT_TRUE(RunUntil([&] { return handler.Payloads.size() == c.whole.size() + 1; })) << c.bytes;
    EXPECT_EQ(handler.Payloads.back(), c.completed);
    EXPECT_FALSE(link->Overdue(later())) << c.bytes;
  }
  // Whole frames leave nothing to wait for.
  TRecorder& handler = NewRecorder();
  TTestClient client(Port());
  const auto link = Open(client, handler, limits);
  client.Send("whole");
  ASSERT_TRUE(RunUntil([&] { return !handler.Payloads.empty(); }));
  EXPECT_FALSE(link->Overdue(later()));
}

TEST_F(ConnectionTest, EndlessLengthDigitsAreRefusedWhetherTheyComeAtOnceOrOneByOne) {
  for (const bool oneByOne : {false, true}) {
    TRecorder& handler = NewRecorder();
    TTestClient client(Port());
    const auto link = Open(client, handler);
    for (int i = 0; i < 1000 && !handler.Closed; ++i) {
      client.SendRaw(oneByOne ? std::string("0") : std::string(1000, '0'));
      Turn(1ms);
    }
    ASSERT_TRUE(RunUntil([&] { return handler.Closed.has_value(); })) << oneByOne;
    EXPECT_NE(handler.Closed->find("frame length field is longer than"), std::string::npos) << *handler.Closed;
    EXPECT_TRUE(handler.Payloads.empty());
  }
}

TEST_F(ConnectionTest, OutputThePeerDoesNotTakeIsOverdue) {
  TFramedConnection::TLimits limits;
  limits.SendTimeout = 60;
  limits.MaxQueue = 64 * 1024 * 1024;
  const auto later = [] { return TClock::now() + 61s; };
  TRecorder& handler = NewRecorder();
  TTestClient client(Port(), 4096);  // reads nothing until told
  const auto link = Open(client, handler, limits, [](asio::ip::tcp::socket& s) {
    s.set_option(asio::socket_base::send_buffer_size(4096));
  });
  EXPECT_FALSE(link->Overdue(later()));
  const std::string big(256 * 1024, 'x');  // far more than the two small socket buffers hold
  link->Send(big);
  link->Send(big);
  ASSERT_TRUE(RunUntil([&] { return link->Overdue(later()).has_value(); }));
  EXPECT_NE(link->Overdue(later())->find("not reading"), std::string::npos);
  EXPECT_FALSE(link->Overdue(TClock::now() + 10s));

  // Once the peer takes it all, nothing waits.
  int received = 0;
  const auto deadline = TClock::now() + 20s;
  while (received < 2 && TClock::now() < deadline) {
    Turn(1ms);
    if (const auto p = client.TryReceive(5)) received += *p == big;
  }
  ASSERT_EQ(received, 2);
  ASSERT_TRUE(RunUntil([&] { return !link->Overdue(later()); }));
}

TEST_F(ConnectionTest, TheSystemAsksAfterSilentPeersOnlyWhenToldTo) {
  for (const double keepAlive : {0.0, 45.0}) {
    TFramedConnection::TLimits limits;
    limits.KeepAlive = keepAlive;
    TRecorder& handler = NewRecorder();
    TTestClient client(Port());
    int fd = -1;
    const auto link = Open(client, handler, limits, [&](asio::ip::tcp::socket& s) { fd = s.native_handle(); });
    int on = -1, idle = -1;
    socklen_t size = sizeof on;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size), 0);
    EXPECT_EQ(on != 0, keepAlive > 0);
    if (keepAlive > 0) {
      size = sizeof idle;
      ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size), 0);
      EXPECT_EQ(idle, 45);
    }
  }
}
