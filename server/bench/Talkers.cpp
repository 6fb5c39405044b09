/*
 * Measures how quickly a server passes on chat lines among clients in one channel. Talk connects
 * the talkers and runs their handlers until all lines have arrived, a connection closes or time
 * runs out. Once each talker has seen all of them present, the clock starts and each sends a first
 * window of lines; after that, a line of its own coming back releases the next. The totals gather
 * in one shared TRun.
 */
#include "Talkers.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace chatbench {

using chatserver::TFramedConnection;

namespace {

// Nicknames of the talkers start so; whoever else is in the channel is no talker.
const std::string TalkerPrefix = "bot";

// Shared by all talkers without a lock, since their handlers run on the thread that calls Talk.
struct TRun {
  int LoggedIn = 0;  // clients that have seen every talker arrive
  TTalkResult Result;
  std::function<void()> AllPresent;
};

class TTalker final : public TFramedConnection::THandler {
public:
  TTalker(int index, const TTalkOptions& options, TRun& run)
      : FIndex(index), FOptions(options), FRun(run), FNext(static_cast<size_t>(options.Clients), 0) {}

  void Connect(asio::io_context& io, const asio::ip::tcp::endpoint& server) {
    asio::ip::tcp::socket socket(io);
    socket.open(asio::ip::tcp::v4());
    // Talkers share the source addresses in rotation: with two, talkers 0, 2 and 4 use the first.
    // Port 0 lets the system choose.
    if (!FOptions.Sources.empty()) {
      const std::string& from = FOptions.Sources[static_cast<size_t>(FIndex) % FOptions.Sources.size()];
      socket.bind(asio::ip::tcp::endpoint(asio::ip::make_address(from), 0));
    }
    socket.connect(server);
    TFramedConnection::TLimits limits;
    limits.MaxQueue = 64 * 1024 * 1024;
    FLink = TFramedConnection::Create(std::move(socket), limits, this);
    FLink->Start();
    FName = TalkerPrefix + std::to_string(FIndex);
    FLink->Send(wire::BuildLogin(0, FIndex % 6, FOptions.Channel, FName));
  }

  void StartTalking() {
    for (int i = 0; i < FOptions.Window; ++i) SayNext();
  }

  void OnPayload(TFramedConnection&, std::string& payload) override {
    switch (payload[0]) {
      case 'N':
        FId = wire::ReadYourId(payload).Id;
        break;
      case 'W':
        // The order of the tests matters: FPresent counts talkers alone, and LoggedIn rises just
        // when a client's count reaches the total, so once per client. The last client to get
        // there starts the talk.
        if (wire::ReadPresent(payload).Name.rfind(TalkerPrefix, 0) == 0 && ++FPresent == FOptions.Clients &&
            ++FRun.LoggedIn == FOptions.Clients)
          FRun.AllPresent();
        break;
      case 't': {
        const auto line = wire::ReadChatLine(payload);
        // Other people's lines need not hold two numbers, and stoi would throw on them.
        if (line.Nickname.rfind(TalkerPrefix, 0) != 0) break;
        // "<sender index> <line number>"
        const size_t blank = line.Text.find(' ');
        const int sender = std::stoi(line.Text.substr(0, blank));
        const int number = std::stoi(line.Text.substr(blank + 1));
        if (number != FNext[static_cast<size_t>(sender)]) ++FRun.Result.OutOfOrder;
        // Follows the number received, so one gap counts once: after 4, a 7 is out of order, but
        // the 8 behind it is not.
        FNext[static_cast<size_t>(sender)] = number + 1;
        ++FRun.Result.Delivered;
        if (sender == FIndex) SayNext();
        break;
      }
      default:
        break;
    }
  }
  void OnClosed(TFramedConnection&, const std::string& reason) override {
    ++FRun.Result.Closed;
    std::fprintf(stderr, "talker %d closed: %s\n", FIndex, reason.c_str());
  }
  void Stop() {
    FLink->Detach();
    FLink->Abort("done");
  }

private:
  void SayNext() {
    // Ends the exchange once all lines are sent, and also limits a window larger than the number
    // of lines.
    if (FSaid == FOptions.Lines) return;
    FLink->Send(wire::BuildPublicLine(0, FIndex % 6, FId, FName, std::to_string(FIndex) + " " + std::to_string(FSaid++)));
  }

  int FIndex;
  const TTalkOptions& FOptions;
  TRun& FRun;
  std::shared_ptr<TFramedConnection> FLink;
  std::string FName;
  int32_t FId = 0;
  int FPresent = 0;
  int FSaid = 0;
  std::vector<int> FNext;
};

}  // namespace

// Gives each client a loopback address: client 0 ends in 1.1, client 249 in 1.250 and client 250
// in 2.1. The last part stays between 1 and 250.
std::vector<std::string> OwnAddresses(int clients) {
  std::vector<std::string> addresses;
  for (int i = 0; i < clients; ++i)
    addresses.push_back("127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250));
  return addresses;
}

TTalkResult Talk(asio::io_context& io, const asio::ip::tcp::endpoint& server, const TTalkOptions& options) {
  TRun run;
  // Each line goes to all clients, its sender included: 10 clients with 100 lines each make 10,000
  // deliveries. The casts come first so that the product is not computed in int.
  run.Result.Expected = uint64_t(options.Clients) * uint64_t(options.Clients) * uint64_t(options.Lines);
  std::vector<std::unique_ptr<TTalker>> talkers;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool talking = false;
  run.AllPresent = [&] {
    // Restarted here so that connecting and logging in are not timed.
    start = std::chrono::steady_clock::now();
    talking = true;
    for (auto& t : talkers) t->StartTalking();
  };
  for (int i = 0; i < options.Clients; ++i) {
    talkers.push_back(std::make_unique<TTalker>(i, options, run));
    talkers.back()->Connect(io, server);
  }
  asio::steady_timer limit(io);
  bool timedOut = false;
  limit.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(options.TimeLimit)));
  // A cancelled wait reports an error and so does not count as a timeout.
  limit.async_wait([&](const asio::error_code& ec) { timedOut = !ec; });
  // Handler by handler, so the clock stops as soon as every line has arrived.
  if (io.stopped()) io.restart();
  while (run.Result.Delivered < run.Result.Expected && !timedOut && run.Result.Closed == 0) {
    if (io.run_one() == 0) break;
  }
  run.Result.Seconds = talking ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : 0;
  limit.cancel();
  for (auto& t : talkers) t->Stop();
  // The loop may have stopped for lack of work, and poll would then run nothing. The cancelled
  // timer's handler also refers to locals of this function, so it has to run before the return.
  io.restart();
  io.poll();  // the closings' own handlers, before the talkers go
  return run.Result;
}

}  // namespace chatbench
