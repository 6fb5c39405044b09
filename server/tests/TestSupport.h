// Test helpers (string literals are Windows-1251: the sources are compiled with
// -fexec-charset=CP1251): a temporary folder, a chat server running in-process on its own thread (port 0,
// state in a temporary folder, fake clock), and a blocking test client that frames and unframes
// with the client's codec.
#pragma once

#include "ChatServer.h"
#include "Config.h"

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// sample.ini as the tests start from it: port 0, no timers, state and pictures as given.
chatserver::TServerConfig SampleConfig(const std::string& stateFolder);

class TTestServer {
public:
  using TAdjust = std::function<void(chatserver::TServerConfig&)>;
  explicit TTestServer(TAdjust adjust = nullptr);
  ~TTestServer();

  uint16_t Port() const { return FPort; }
  const std::string& StateFolder() const { return FState.Path(); }
  std::vector<std::string> LogLines() const;
  // How many log lines hold the text.
  size_t LogCount(const std::string& text) const;
  // The same, once at least `count` do or the time is up: a line may be written just after what a
  // client sees of the event.
  size_t AwaitLog(const std::string& text, size_t count, int timeoutMs = 10000) const;
  // Runs for every log line, on the server's thread, once the line is kept: a fault that throws
  // from here is a failing dependency in the middle of whatever the server was doing.
  void SetLogFault(std::function<void(const std::string& line)> fault);
  void AdvanceClock(int64_t seconds) { FNow += seconds; }
  // Runs on the server's thread and waits for it.
  void Call(const std::function<void(chatserver::TChatServer&)>& action);
  size_t UserCount();
  size_t ConnectionCount();
  // Stops the server and starts a new one with the same configuration and state folder.
  void Restart();

private:
  void Boot();
  void Stop();

  TTempDir FState;
  chatserver::TServerConfig FConfig;
  std::atomic<int64_t> FNow;
  mutable std::mutex FLogMutex;
  std::vector<std::string> FLogLines;
  std::function<void(const std::string&)> FLogFault;
  std::unique_ptr<chatserver::TLog> FLog;
  std::unique_ptr<asio::io_context> FIo;
  std::unique_ptr<chatserver::TChatServer> FServer;
  std::thread FThread;
  uint16_t FPort = 0;
};

class TTestClient {
public:
  // receiveBuffer > 0 shrinks the socket's receive buffer (for a client that stops reading); from
  // names the local address to come from (any of 127.0.0.0/8), else the system chooses.
  explicit TTestClient(uint16_t port, int receiveBuffer = 0, const std::string& from = std::string());
  ~TTestClient();
  TTestClient(const TTestClient&) = delete;
  TTestClient& operator=(const TTestClient&) = delete;

  void Send(std::string_view payload);     // framed
  void SendRaw(std::string_view bytes);    // as they are
  // Ends the connection at once; a send blocked on another thread returns.
  void Hangup();
  // The next payload; fails the test (and returns "") on a time-out or a closed connection.
  std::string Receive(int timeoutMs = 5000);
  // The next payload, or nothing when none comes in the time (or the connection closed).
  std::optional<std::string> TryReceive(int timeoutMs);
  // Skips payloads until one starts with the prefix; fails the test when none comes.
  std::string ReceiveStarting(std::string_view prefix, int timeoutMs = 5000);
  // True when the server closes the connection within the time; payloads meanwhile are dropped.
  bool WaitClosed(int timeoutMs = 5000);
  // Whether nothing arrives in the time: the server is quiet and the connection stays open.
  bool Quiet(int timeoutMs = 200);
  bool Closed() const { return FClosed; }

  // Logs in and reads the id, the forget notice and the list of people present up to this user's
  // own entry. Fails the test when the server answers otherwise.
  struct TWelcome {
    int32_t Id = 0;
    bool Forget = false;                  // "Z" came
    std::vector<std::string> Present;     // the "W" payloads, this user's own last
  };
  TWelcome Login(int32_t channel, const std::string& nickname, int32_t portrait = 0, int32_t colour = 0);
  int32_t Id() const { return FId; }

private:
  bool Fill(int timeoutMs);

  int FSocket = -1;
  wire::TFrameCutter FCutter;
  bool FClosed = false;
  int32_t FId = 0;
};

// Somebody who keeps talking, to show the server still serves others: says the text in public and
// expects it to come back within timeoutMs (a test failure otherwise).
void ExpectStillChatting(TTestClient& c, const std::string& text, int timeoutMs = 10000);

}  // namespace testing_support
