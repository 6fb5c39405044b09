/*
 * Runs a chat server inside the test process and talks to it through blocking sockets. The server
 * has its own thread, so a test reaches its state by posting work to that thread and waiting; the
 * log lines, shared by both threads, are kept under a mutex, and the fake clock is atomic. On the
 * client side, bytes from the socket go into a frame cutter, and the receiving calls take whole
 * payloads out of it, each wait bounded by a deadline. Unexpected answers are reported as test
 * failures, while setup errors throw.
 */
#include "TestSupport.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

using Clock = std::chrono::steady_clock;

TTempDir::TTempDir() {
  char pattern[] = "/tmp/chatserver-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // The error_code form reports failure without a filesystem exception, which must not leave a
  // destructor.
  std::filesystem::remove_all(FPath, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as "", just like an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

chatserver::TServerConfig SampleConfig(const std::string& stateFolder) {
  auto c = chatserver::LoadConfig(QUILLO_SERVER_SOURCE "/sample.ini");
  c.Port = 0;
  c.StateFolder = stateFolder;
  c.PictureFolder = QUILLO_PICTURES;
  c.MessageInterval = 0;
  c.ShedAfter = 0;
  return c;
}

// ---- server ----

TTestServer::TTestServer(TAdjust adjust) : FNow(static_cast<int64_t>(std::time(nullptr))) {
  FConfig = SampleConfig(FState.Path());
  // Runs after the sample values are set and before Boot uses them, so a test can override any of
  // them, port 0 included.
  if (adjust) adjust(FConfig);
  Boot();
}

// The server must be stopped here, before the members go: a thread still joinable at its
// destruction ends the process, and the state folder has to outlast the server.
TTestServer::~TTestServer() { Stop(); }

void TTestServer::Boot() {
  FLog = std::make_unique<chatserver::TLog>("test", [this](const std::string& line) {
    std::function<void(const std::string&)> fault;
    {
      std::lock_guard<std::mutex> lock(FLogMutex);
      FLogLines.push_back(line);
      // Copied under the lock but called after its release: the mutex is not recursive, so a fault
      // that reads the log lines or replaces itself would otherwise deadlock.
      fault = FLogFault;
    }
    if (fault) fault(line);
  });
  FIo = std::make_unique<asio::io_context>();
  FServer = std::make_unique<chatserver::TChatServer>(*FIo, FConfig, *FLog, [this] { return FNow.load(); });
  // Listening and starting happen before the thread exists, so nothing runs beside them, and the
  // port is known by the time Boot returns.
  FPort = FServer->Listen();
  FServer->Start();
  FThread = std::thread([this] { chatserver::RunEventLoop(*FIo, *FLog); });
}

void TTestServer::Stop() {
  if (!FServer) return;
  // Shutdown is posted so that it runs on the loop's thread, not beside a handler. After the join
  // nothing uses the server, and it goes before the io_context it refers to.
  asio::post(*FIo, [this] {
    FServer->Shutdown();
    FIo->stop();
  });
  FThread.join();
  FServer.reset();
  FIo.reset();
}

// The log lines, the fault and the clock carry over. With port 0 the system chooses again, so read
// Port() anew afterwards.
void TTestServer::Restart() {
  Stop();
  Boot();
}

std::vector<std::string> TTestServer::LogLines() const {
  std::lock_guard<std::mutex> lock(FLogMutex);
  return FLogLines;
}

size_t TTestServer::LogCount(const std::string& text) const {
  std::lock_guard<std::mutex> lock(FLogMutex);
  return static_cast<size_t>(std::count_if(FLogLines.begin(), FLogLines.end(),
                                           [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// Returns the last count even when it falls short, without failing the test; the caller compares
// it.
size_t TTestServer::AwaitLog(const std::string& text, size_t count, int timeoutMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t n = LogCount(text);
  while (n < count && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = LogCount(text);
  }
  return n;
}

void TTestServer::SetLogFault(std::function<void(const std::string& line)> fault) {
  std::lock_guard<std::mutex> lock(FLogMutex);
  FLogFault = std::move(fault);
}

// The captured references stay good because the caller waits for the result; an exception from the
// action is rethrown in the caller. Never call this on the server's own thread, for instance from
// a log fault: it would wait for itself.
void TTestServer::Call(const std::function<void(chatserver::TChatServer&)>& action) {
  std::promise<void> done;
  asio::post(*FIo, [&] {
    try {
      action(*FServer);
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

size_t TTestServer::UserCount() {
  size_t n = 0;
  Call([&](chatserver::TChatServer& s) { n = s.UserCount(); });
  return n;
}

size_t TTestServer::ConnectionCount() {
  size_t n = 0;
  Call([&](chatserver::TChatServer& s) { n = s.ConnectionCount(); });
  return n;
}

// ---- client ----

TTestClient::TTestClient(uint16_t port, int receiveBuffer, const std::string& from) {
  FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FSocket < 0) throw std::runtime_error("socket failed");
  // Set before connect, since TCP settles its window scaling while the connection is being made.
  if (receiveBuffer > 0) ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  const int one = 1;
  ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (!from.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      // Saved first, because close may change errno.
      const std::string err = std::strerror(errno);
      ::close(FSocket);
      throw std::runtime_error("cannot come from " + from + ": " + err);
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const std::string err = std::strerror(errno);
    ::close(FSocket);
    throw std::runtime_error("connect to port " + std::to_string(port) + " failed: " + err);
  }
}

TTestClient::~TTestClient() {
  if (FSocket >= 0) ::close(FSocket);
}

void TTestClient::SendRaw(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a gone peer into an error instead of a SIGPIPE that would kill the test
    // process.
    const ssize_t n = ::send(FSocket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the server has gone; what follows will show it
    done += static_cast<size_t>(n);
  }
}

void TTestClient::Send(std::string_view payload) { SendRaw(wire::MakeFrame(payload)); }

// Only shuts the connection down; the descriptor stays open until the destructor, so its number
// cannot be reused while another thread is still in a call on it.
void TTestClient::Hangup() { ::shutdown(FSocket, SHUT_RDWR); }

// Does one wait and at most one read. False means either that no bytes came or that the connection
// ended; FClosed tells which.
bool TTestClient::Fill(int timeoutMs) {
  if (FClosed) return false;
  pollfd p{FSocket, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
  if (n <= 0) {
    FClosed = true;
    return false;
  }
  FCutter.Append(buffer, static_cast<size_t>(n));
  return true;
}

std::optional<std::string> TTestClient::TryReceive(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::string payload;
    // The cutter is asked before FClosed is looked at, so payloads that arrived ahead of a close
    // are still handed out.
    const auto status = FCutter.Next(payload);
    if (status == wire::TFrameCutter::TStatus::Frame) return payload;
    if (status == wire::TFrameCutter::TStatus::Error) {
      ADD_FAILURE() << "the server sent a broken frame: " << FCutter.ErrorText();
      return std::nullopt;
    }
    if (FClosed) return std::nullopt;
    // A zero time-out still takes what has already arrived.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (!Fill(static_cast<int>(std::max<int64_t>(left, 0))) && left <= 0) return std::nullopt;
  }
}

std::string TTestClient::Receive(int timeoutMs) {
  auto p = TryReceive(timeoutMs);
  if (!p) {
    ADD_FAILURE() << (FClosed ? "the connection closed" : "nothing arrived") << " while a message was expected";
    return {};
  }
  return *p;
}

std::string TTestClient::ReceiveStarting(std::string_view prefix, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // One deadline covers all the skipping: with 5000 ms, an unwanted payload after 3000 leaves
    // about 2000 for the next. Skipped payloads are gone for later calls.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    auto p = TryReceive(static_cast<int>(std::max<int64_t>(left, 0)));
    if (!p) {
      ADD_FAILURE() << "no message starting with \"" << prefix << "\" arrived";
      return {};
    }
    if (p->compare(0, prefix.size(), prefix) == 0) return *p;
  }
}

bool TTestClient::WaitClosed(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::string payload;
    // Emptied on each round, so that payloads are dropped as they come.
    while (FCutter.Next(payload) == wire::TFrameCutter::TStatus::Frame) {
    }
    if (FClosed) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (!Fill(static_cast<int>(std::max<int64_t>(left, 0))) && left <= 0) return FClosed;
  }
}

// TryReceive has to run first, as it is what notices a close and sets FClosed.
bool TTestClient::Quiet(int timeoutMs) { return !TryReceive(timeoutMs) && !FClosed; }

TTestClient::TWelcome TTestClient::Login(int32_t channel, const std::string& nickname, int32_t portrait,
                                         int32_t colour) {
  Send(wire::BuildLogin(portrait, colour, channel, nickname));
  TWelcome w;
  const std::string first = Receive();
  const auto id = wire::ReadYourId(first);
  if (first.empty() || first[0] != 'N' || !id.Valid) {
    ADD_FAILURE() << "expected \"N\" after the login, got \"" << first << "\"";
    return w;
  }
  w.Id = FId = id.Id;
  for (;;) {
    const std::string p = Receive();
    // The notice is optional and may come between list entries, so it is noted and the reading
    // goes on.
    if (p == "Z") {
      w.Forget = true;
      continue;
    }
    const auto present = wire::ReadPresent(p);
    if (p.empty() || p[0] != 'W' || !present.Valid) {
      ADD_FAILURE() << "expected the list of people present, got \"" << p << "\"";
      return w;
    }
    w.Present.push_back(p);
    // The user's own entry ends the list; without it the next Receive times out and the empty
    // payload fails the test.
    if (present.Id == w.Id) return w;
  }
}

void ExpectStillChatting(TTestClient& c, const std::string& text, int timeoutMs) {
  c.Send(wire::BuildPublicLine(0, 0, c.Id(), "x", text));
  for (;;) {
    const std::string p = c.ReceiveStarting("t", timeoutMs);
    if (p.empty()) return;  // already reported
    const auto line = wire::ReadChatLine(p);
    // Lines from other speakers in the channel are passed over, so this works in a busy one too.
    if (line.Speaker != c.Id()) continue;
    EXPECT_EQ(line.Text, text);
    return;
  }
}

}  // namespace testing_support
