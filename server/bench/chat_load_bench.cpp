// Load benchmark: 200 clients in one channel, each saying 100 lines; every line must reach every
// client, in order per sender. The server runs in this process on its own thread, the clients on
// another; both are the real code over real TCP on 127.0.0.1.
//
// Prints one figure per line, the last line a summary. Each client keeps at most Window of its own
// lines unconfirmed (not yet seen coming back), as a person typing does not outrun the chat.
#include "ChatServer.h"
#include "Config.h"
#include "FramedConnection.h"
#include "Log.h"

#include <asio.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace chatserver;

namespace {

constexpr int Clients = 200;
constexpr int Lines = 100;
constexpr int Window = 10;
constexpr int32_t Channel = 1;
constexpr double TimeLimit = 120;  // seconds; a stuck run reports what arrived

struct TRun {
  int LoggedIn = 0;         // clients that have seen everybody arrive
  uint64_t Delivered = 0;   // lines received, all clients together
  uint64_t OutOfOrder = 0;  // lines that came before an earlier line of the same sender
  int Closed = 0;
  std::function<void()> AllPresent;
};

class TBot final : public TFramedConnection::THandler {
public:
  TBot(int index, TRun& run) : FIndex(index), FRun(run), FNext(Clients, 0) {}

  void Connect(asio::io_context& io, const asio::ip::tcp::endpoint& server) {
    asio::ip::tcp::socket socket(io);
    socket.connect(server);
    TFramedConnection::TLimits limits;
    limits.MaxQueue = 64 * 1024 * 1024;
    FLink = TFramedConnection::Create(std::move(socket), limits, this);
    FLink->Start();
    FName = "bot" + std::to_string(FIndex);
    FLink->Send(wire::BuildLogin(0, FIndex % 6, Channel, FName));
  }

  void StartTalking() {
    for (int i = 0; i < Window; ++i) SayNext();
  }

  void OnPayload(TFramedConnection&, std::string& payload) override {
    switch (payload[0]) {
      case 'N':
        FId = wire::ReadYourId(payload).Id;
        break;
      case 'W':
        if (++FPresent == Clients && ++FRun.LoggedIn == Clients) FRun.AllPresent();
        break;
      case 't': {
        const auto line = wire::ReadChatLine(payload);
        // "<sender index> <line number>"
        const size_t blank = line.Text.find(' ');
        const int sender = std::stoi(line.Text.substr(0, blank));
        const int number = std::stoi(line.Text.substr(blank + 1));
        if (number != FNext[static_cast<size_t>(sender)]) ++FRun.OutOfOrder;
        FNext[static_cast<size_t>(sender)] = number + 1;
        ++FRun.Delivered;
        if (sender == FIndex) SayNext();
        break;
      }
      default:
        break;
    }
  }
  void OnClosed(TFramedConnection&, const std::string& reason) override {
    ++FRun.Closed;
    std::fprintf(stderr, "client %d closed: %s\n", FIndex, reason.c_str());
  }
  void Stop() {
    FLink->Detach();
    FLink->Abort("done");
  }

private:
  void SayNext() {
    if (FSaid == Lines) return;
    FLink->Send(wire::BuildPublicLine(0, FIndex % 6, FId, FName, std::to_string(FIndex) + " " + std::to_string(FSaid++)));
  }

  int FIndex;
  TRun& FRun;
  std::shared_ptr<TFramedConnection> FLink;
  std::string FName;
  int32_t FId = 0;
  int FPresent = 0;
  int FSaid = 0;
  std::vector<int> FNext;
};

}  // namespace

int main() {
  try {
    TServerConfig config = LoadConfig(QUILLO_SERVER_SOURCE "/sample.ini");
    config.Port = 0;
    config.StateFolder.clear();
    config.MessageInterval = 0;
    TLog log("bench", [](const std::string&) {});
    asio::io_context serverIo;
    TChatServer server(serverIo, config, log);
    const uint16_t port = server.Listen();
    server.Start();
    std::thread serverThread([&] { serverIo.run(); });

    asio::io_context io;
    TRun run;
    std::vector<std::unique_ptr<TBot>> bots;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    std::chrono::steady_clock::time_point start;
    asio::steady_timer limit(io);
    const auto finish = [&] {
      for (auto& b : bots) b->Stop();
      limit.cancel();
    };
    run.AllPresent = [&] {
      start = std::chrono::steady_clock::now();
      for (auto& b : bots) b->StartTalking();
    };
    for (int i = 0; i < Clients; ++i) {
      bots.push_back(std::make_unique<TBot>(i, run));
      bots.back()->Connect(io, endpoint);
    }
    limit.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(TimeLimit)));
    limit.async_wait([&](const asio::error_code& ec) {
      if (!ec) finish();
    });
    const uint64_t expected = uint64_t{Clients} * Clients * Lines;
    // Poll the count between handlers: stop as soon as every line has arrived.
    while (run.Delivered < expected && !io.stopped()) {
      if (io.run_one() == 0) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    finish();
    io.run();
    asio::post(serverIo, [&] { server.Shutdown(); });
    serverThread.join();

    const double perSecond = static_cast<double>(run.Delivered) / seconds;
    std::printf("relayed lines per second: %.0f\n", perSecond);
    std::printf("lines said per second: %.0f\n", static_cast<double>(run.Delivered) / Clients / seconds);
    std::printf("delivered/expected: %llu/%llu\n", static_cast<unsigned long long>(run.Delivered),
                static_cast<unsigned long long>(expected));
    std::printf("out of order: %llu\n", static_cast<unsigned long long>(run.OutOfOrder));
    const bool ok = run.Delivered == expected && run.OutOfOrder == 0 && run.Closed == 0;
    std::printf("summary: %d clients x %d lines: %llu of %llu lines delivered in %.2f s (%.0f lines/s), %s\n", Clients,
                Lines, static_cast<unsigned long long>(run.Delivered), static_cast<unsigned long long>(expected), seconds,
                perSecond, ok ? "all in order" : "FAILED");
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chat_load_bench: %s\n", e.what());
    return 1;
  }
}
