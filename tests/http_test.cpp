// The HTTP client against a real HTTP server on 127.0.0.1 (started by the test run, see tests/CMakeLists.txt,
// and named by QUILLO_E2E_SERVER), against scripted peers, and against servers that never answer.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Files.h"
#include "platform/HttpCli.h"
#include "platform/Text.h"
#include "tests/ScriptedPeer.h"
#include "tests/TestApplication.h"

using quillotest::TPeerConnection;
using quillotest::TScriptedPeer;

namespace {

// Long enough never to end a test by themselves: only the behaviour under test may end a download.
constexpr unsigned kPatientMs = 60000;

// A folder of this program's own below the one the test run's HTTP server serves; removed afterwards.
class TWebFolder {
public:
  TWebFolder() {
    const char* server = std::getenv("QUILLO_E2E_SERVER");
    if (!server || !*server)
      throw std::runtime_error("QUILLO_E2E_SERVER is not set: run this program through ctest, whose fixture "
                               "starts the HTTP server");
    const std::string portFile = std::string(server) + "/http-port";
    if (!ReadFileBytes(portFile, 64, FPort) || Trim(FPort).empty())
      throw std::runtime_error("no HTTP server: cannot read " + portFile + " (did the fixture's start fail?)");
    FPort = Trim(FPort);
    FName = "http_tests-" + std::to_string(GetCurrentProcessId());
    FDir = std::string(server) + "/www/" + FName;
    if (!CreateDirectoryW(Cp1251ToWide(FDir).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("cannot create " + FDir);
  }
  ~TWebFolder() {
    for (const std::string& name : FFiles) DeleteFileW(Cp1251ToWide(FDir + "/" + name).c_str());
    RemoveDirectoryW(Cp1251ToWide(FDir).c_str());
  }
  TWebFolder(const TWebFolder&) = delete;
  TWebFolder& operator=(const TWebFolder&) = delete;

  // Puts a file there; its address.
  std::string Put(const std::string& name, const std::string& bytes) {
    TFileWriter(FDir + "/" + name).Write(bytes);
    FFiles.push_back(name);
    return Url(name);
  }
  std::string Url(const std::string& name) const { return "http://127.0.0.1:" + FPort + "/" + FName + "/" + name; }

private:
  std::string FPort, FName, FDir;
  std::vector<std::string> FFiles;
};

// Every byte value, in an order that repeats no short pattern.
std::string TestBytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(i < 256 ? i : x >> 24);
  }
  return bytes;
}

// The text of the EHttpError that Get throws; a test failure when it does not throw one.
std::string GetError(THttpCli& cli, const THttpCli::TSink& sink = nullptr) {
  try {
    cli.Get(sink);
  } catch (const EHttpError& e) {
    return e.what();
  }
  ADD_FAILURE() << "Get of " << cli.URL << " did not fail";
  return std::string();
}

// Reads a request up to the blank line that ends its head.
void ReadRequestHead(TPeerConnection& connection) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    const std::string more = connection.ReadSome();
    if (more.empty()) throw std::runtime_error("peer: the client closed before its request was complete");
    head += more;
  }
}

// A listener that takes connections (the system completes them) and never reads or answers.
class TMuteServer {
public:
  TMuteServer() : FListener(quillotest::Listen(8, FPort)) {}
  std::string Port() const { return std::to_string(FPort); }

private:
  quillotest::TWinSockUser FWinSock;
  unsigned short FPort = 0;
  quillotest::TSocketOwner FListener;
};

// Runs handler from a window timer, as often as it fires while the test's Get waits.
class TTicker {
public:
  explicit TTicker(std::function<void()> handler) {
    FTimer.SetInterval(10);
    FTimer.OnTimer = [this, handler](TObject*) {
      ++Ticks;
      handler();
    };
  }
  void Stop() { FTimer.SetEnabled(false); }
  int Ticks = 0;

private:
  TTimer FTimer;
};

TEST(HttpCli, BodyArrivesByteForByte) {
  TWebFolder web;
  struct TCase {
    const char* Name;
    size_t Size;
    const char* Query;
  };
  for (const TCase& c : {TCase{"empty.bin", 0, ""}, TCase{"bytes.bin", 1000, "?v=2&x=%41"},
                         TCase{"large.bin", 1536 * 1024 + 7, ""}}) {
    SCOPED_TRACE(c.Name);
    const std::string content = TestBytes(c.Size);
    THttpCli cli;
    cli.URL = web.Put(c.Name, content) + c.Query;
    std::string body;
    int pieces = 0;
    bool busyInSink = true;
    cli.Get([&](const char* data, size_t size) {
      body.append(data, size);
      ++pieces;
      busyInSink = busyInSink && cli.Busy();
    });
    EXPECT_TRUE(body == content) << "received " << body.size() << " of " << content.size() << " bytes";
    EXPECT_EQ(200, cli.StatusCode());
    EXPECT_EQ("OK", cli.ReasonPhrase());
    EXPECT_TRUE(busyInSink);
    EXPECT_FALSE(cli.Busy());
    // The client holds a bounded part of a large body: it arrives in several pieces.
    if (c.Size > (1u << 20)) {
      EXPECT_GT(pieces, 1);
    }
  }
}

TEST(HttpCli, StatusOfAnErrorIsAnErrorNamingIt) {
  TWebFolder web;
  THttpCli cli;
  cli.URL = web.Url("missing.bin");
  std::string target = "old";
  const std::string error = GetError(cli, [&](const char* data, size_t size) { target.append(data, size); });
  EXPECT_EQ(404, cli.StatusCode());
  EXPECT_FALSE(cli.ReasonPhrase().empty());
  EXPECT_EQ("HTTP 404 " + cli.ReasonPhrase(), error);
  EXPECT_EQ("old", target);
  EXPECT_FALSE(cli.Busy());
}

TEST(HttpCli, RefusedConnectionFails) {
  const std::string port = quillotest::RefusedPort();
  THttpCli cli;
  cli.URL = "http://127.0.0.1:" + port + "/file.bin";
  cli.ConnectTimeoutMs = cli.ReceiveTimeoutMs = kPatientMs;
  const std::string error = GetError(cli);
  EXPECT_EQ(0u, error.find("cannot connect to 127.0.0.1:" + port + ": ")) << error;
  EXPECT_GT(error.size(), error.find(": ") + 2) << "the system's reason is missing: " << error;
  EXPECT_EQ(0, cli.StatusCode());
}

TEST(HttpCli, SilentServerFailsAtTheTimeOut) {
  // One server takes the connection and stays silent; the other's queue is full, so it never takes it.
  TMuteServer mute;
  quillotest::TSilentListener unanswered;
  struct TCase {
    std::string Port;
    unsigned ConnectMs, ReceiveMs;
    std::string Expected;
  };
  for (const TCase& c : {TCase{mute.Port(), kPatientMs, 300, " did not answer within 300 ms"},
                         TCase{unanswered.Port(), 2000, kPatientMs, " did not accept the connection within 2 s"}}) {
    THttpCli cli;
    cli.URL = "http://127.0.0.1:" + c.Port + "/file.bin";
    cli.ConnectTimeoutMs = c.ConnectMs;
    cli.ReceiveTimeoutMs = c.ReceiveMs;
    EXPECT_EQ("the server 127.0.0.1:" + c.Port + c.Expected, GetError(cli));
    EXPECT_FALSE(cli.Busy());
  }
}

TEST(HttpCli, BodyLongerThanMaxBytesFails) {
  constexpr uint64_t kMax = 50000;
  struct TCase {
    size_t Size;
    bool DeclareLength;  // streamed to the close when not
    bool Fits;
  };
  for (const TCase& c : {TCase{kMax, true, true}, TCase{kMax + 1, true, false}, TCase{kMax, false, true},
                         TCase{kMax + 1, false, false}, TCase{3 * kMax, false, false}}) {
    SCOPED_TRACE(std::to_string(c.Size) + (c.DeclareLength ? " declared" : " streamed"));
    const std::string content = TestBytes(c.Size);
    TScriptedPeer peer([&](TScriptedPeer&, TPeerConnection& connection, int) {
      ReadRequestHead(connection);
      connection.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n" +
                      (c.DeclareLength ? "Content-Length: " + std::to_string(c.Size) + "\r\n" : std::string()) +
                      "\r\n");
      try {
        connection.Send(content);
      } catch (const std::exception&) {
        // A client that gave up early may have closed already.
      }
    });
    THttpCli cli;
    cli.URL = "http://127.0.0.1:" + peer.Port() + "/file.bin";
    cli.MaxBytes = kMax;
    std::string body;
    const auto sink = [&](const char* data, size_t size) { body.append(data, size); };
    if (c.Fits) {
      cli.Get(sink);
      EXPECT_TRUE(body == content);
    } else {
      EXPECT_EQ("the file at 127.0.0.1:" + peer.Port() + " is larger than 50000 bytes", GetError(cli, sink));
      EXPECT_LE(body.size(), kMax);
    }
  }
}

TEST(HttpCli, WindowMessagesAreHandledDuringGet) {
  // The server answers only once the client's timer has ticked a few times.
  const std::unique_ptr<void, decltype(&CloseHandle)> ticked(CreateEventW(nullptr, TRUE, FALSE, nullptr), &CloseHandle);
  int ticks = 0;
  const std::string content = TestBytes(5000);
  TScriptedPeer peer([&](TScriptedPeer&, TPeerConnection& connection, int) {
    ReadRequestHead(connection);
    if (WaitForSingleObject(ticked.get(), 10000) != WAIT_OBJECT_0)
      throw std::runtime_error("peer: the client's timer never ticked");
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content);
  });
  TTicker ticker([&] {
    if (++ticks == 3) SetEvent(ticked.get());
  });
  THttpCli cli;
  cli.URL = "http://127.0.0.1:" + peer.Port() + "/file.bin";
  cli.ConnectTimeoutMs = cli.ReceiveTimeoutMs = kPatientMs;
  std::string body;
  cli.Get([&](const char* data, size_t size) { body.append(data, size); });
  ticker.Stop();
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(body == content);
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
}

TEST(HttpCli, AbortFromAHandlerEndsGet) {
  TMuteServer mute;
  TWebFolder web;
  THttpCli cli;
  cli.Abort();  // nothing runs: nothing happens
  cli.URL = "http://127.0.0.1:" + mute.Port() + "/file.bin";
  cli.ConnectTimeoutMs = cli.ReceiveTimeoutMs = kPatientMs;
  TTicker ticker([&] { cli.Abort(); });
  EXPECT_EQ("aborted", GetError(cli));
  ticker.Stop();
  EXPECT_FALSE(cli.Busy());
  EXPECT_GE(ticker.Ticks, 1);

  // The same object downloads again afterwards.
  const std::string content = TestBytes(3000);
  cli.URL = web.Put("after-abort.bin", content);
  std::string body;
  cli.Get([&](const char* data, size_t size) { body.append(data, size); });
  EXPECT_TRUE(body == content);
}

TEST(HttpCli, FreeingTheClientInAHandlerEndsGet) {
  TMuteServer mute;
  TWebFolder web;
  const std::string largeUrl = web.Put("free.bin", TestBytes(1 << 20));
  // From a timer while the server is silent, and from the sink between two pieces of a body.
  for (const bool fromSink : {false, true}) {
    SCOPED_TRACE(fromSink ? "sink" : "timer");
    auto cli = std::make_unique<THttpCli>();
    cli->URL = fromSink ? largeUrl : "http://127.0.0.1:" + mute.Port() + "/file.bin";
    cli->ConnectTimeoutMs = cli->ReceiveTimeoutMs = kPatientMs;
    TTicker ticker([&] {
      if (!fromSink) cli.reset();
    });
    int pieces = 0;
    std::string error;
    try {
      cli->Get([&](const char*, size_t) {
        ++pieces;
        if (fromSink) cli.reset();
      });
    } catch (const EHttpError& e) {
      error = e.what();
    }
    ticker.Stop();
    EXPECT_EQ(nullptr, cli);
    EXPECT_EQ("aborted", error);
    EXPECT_EQ(fromSink ? 1 : 0, pieces);
  }
}

TEST(HttpCli, InvalidAddressFails) {
  for (const char* url : {"", "not an address", "127.0.0.1/file.bin", "ftp://127.0.0.1/file.bin", "http://",
                          "http://127.0.0.1:99999/file.bin",
                          "http://127.0.0.1:65536/file.bin", "http://127.0.0.1:0/file.bin", "http://127.0.0.1/a file.bin", "mailto:someone@host"}) {
    SCOPED_TRACE(url);
    THttpCli cli;
    cli.URL = url;
    EXPECT_EQ("not a valid http:// or https:// address: \"" + std::string(url) + "\"", GetError(cli));
    EXPECT_FALSE(cli.Busy());
    EXPECT_EQ(0, cli.StatusCode());
  }
}

TEST(HttpCli, GetWhileBusyFails) {
  TMuteServer mute;
  THttpCli cli;
  cli.URL = "http://127.0.0.1:" + mute.Port() + "/file.bin";
  cli.ConnectTimeoutMs = cli.ReceiveTimeoutMs = kPatientMs;
  std::string inner;
  TTicker ticker([&] {
    if (!cli.Busy()) return;
    inner = GetError(cli);
    cli.Abort();
  });
  EXPECT_EQ("aborted", GetError(cli));
  ticker.Stop();
  EXPECT_EQ("a download is already running", inner);
}

}  // namespace
