// Hostile-load benchmark: 200 well-behaved clients talk in one channel, each from an address of its
// own, while 50 hostile connections from five other addresses send length fields that never end,
// guess the moderator password, hold picture connections open without asking for anything, flood
// the talkers' channel, or connect and say nothing; each comes back whenever the server lets it go.
// The same talk without them runs in the same process, in pairs of runs side by side (the order
// turning each time, so that a change in the machine's load falls on both alike), each run on a fresh
// server with the documented defaults (only the login, frame and picture time limits are shortened,
// so that the hostile connections are cut and come back during a run).
//
// Prints, for the well-behaved clients, what arrived of what was said under hostile load (target 1)
// and their relay rate under hostile load divided by the rate without it, the median of the pairs
// (target 0.8 or more). Each run's figures go to standard error.
#include "BenchServer.h"
#include "Talkers.h"

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace chatserver;

namespace {

constexpr int Talkers = 200;
constexpr int Lines = 40;
constexpr int Pairs = 4;
constexpr int PerKind = 10;
constexpr int HostileAddresses = 5;
constexpr int32_t TalkChannel = 1;
constexpr int32_t OtherChannel = 0;
// The hostile connections settle in (connect, flood their first burst, guess) before the talk starts.
constexpr auto SettleTime = std::chrono::seconds(1);
constexpr auto ComeBackAfter = std::chrono::milliseconds(100);

enum class TKind { EndlessLength, DribbledLength, Guesser, IdlePictures, Flooder, Silent };
constexpr TKind Kinds[] = {TKind::EndlessLength, TKind::DribbledLength, TKind::Guesser,
                           TKind::IdlePictures,  TKind::Flooder,        TKind::Silent};
// The endless lengths come at once or digit by digit: half of the ten each.
int CountOf(TKind kind) {
  return kind == TKind::EndlessLength || kind == TKind::DribbledLength ? PerKind / 2 : PerKind;
}

struct TTally {
  std::atomic<uint64_t> Opened{0};
  std::atomic<uint64_t> Ended{0};  // by the server
};

// One hostile connection, with raw bytes where it suits it; it comes back when it is let go.
class THostile {
public:
  THostile(asio::io_context& io, TKind kind, int index, asio::ip::tcp::endpoint server, std::string from, TTally& tally)
      : FSocket(io), FTimer(io), FKind(kind), FIndex(index), FServer(server), FFrom(std::move(from)), FTally(tally) {}

  void Start() { Connect(); }
  void Stop() {
    FStopping = true;
    asio::error_code ec;
    FSocket.close(ec);
    FTimer.cancel();
  }

private:
  void Connect() {
    const unsigned generation = ++FGeneration;
    asio::error_code ec;
    FSocket.close(ec);
    FSocket.open(asio::ip::tcp::v4());
    FSocket.bind(asio::ip::tcp::endpoint(asio::ip::make_address(FFrom), 0));
    FSocket.async_connect(FServer, [this, generation](const asio::error_code& e) {
      if (generation != FGeneration || FStopping) return;
      if (e) return ComeBack(generation);
      ++FTally.Opened;
      Read(generation);
      Act(generation);
    });
  }

  void ComeBack(unsigned generation) {
    if (generation != FGeneration || FStopping) return;
    ++FGeneration;  // whatever of this connection is still under way no longer counts
    ++FTally.Ended;
    asio::error_code ec;
    FSocket.close(ec);
    FTimer.expires_after(ComeBackAfter);
    FTimer.async_wait([this](const asio::error_code& e) {
      if (!e && !FStopping) Connect();
    });
  }

  // Whatever the server says is taken and dropped, so that only the hostile part shows.
  void Read(unsigned generation) {
    FSocket.async_read_some(asio::buffer(FInput), [this, generation](const asio::error_code& e, size_t) {
      if (generation != FGeneration) return;
      if (e) return ComeBack(generation);
      Read(generation);
    });
  }

  void Write(unsigned generation, std::shared_ptr<const std::string> bytes, std::function<void()> then) {
    asio::async_write(FSocket, asio::buffer(*bytes), [this, generation, bytes, then](const asio::error_code& e, size_t) {
      if (generation != FGeneration) return;
      if (e) return ComeBack(generation);
      if (then) then();
    });
  }

  void Every(unsigned generation, std::chrono::milliseconds period, std::function<void()> step) {
    FTimer.expires_after(period);
    FTimer.async_wait([this, generation, period, step](const asio::error_code& e) {
      if (e || generation != FGeneration || FStopping) return;
      step();
      Every(generation, period, step);
    });
  }

  std::string Nick(const char* kind) const { return kind + std::to_string(FIndex); }

  void Act(unsigned generation) {
    switch (FKind) {
      case TKind::EndlessLength: {
        static const auto zeros = std::make_shared<const std::string>(4096, '0');
        WriteForever(generation, zeros);
        break;
      }
      case TKind::DribbledLength: {
        static const auto zero = std::make_shared<const std::string>("0");
        Every(generation, std::chrono::milliseconds(100), [this, generation] { Write(generation, zero, nullptr); });
        break;
      }
      case TKind::Guesser:
        Write(generation, Frame(wire::BuildLogin(0, 0, OtherChannel, Nick("guess"))), nullptr);
        Every(generation, std::chrono::milliseconds(50), [this, generation] {
          Write(generation, Frame(wire::BuildModeratorPassword("guess" + std::to_string(++FGuesses))), nullptr);
        });
        break;
      case TKind::IdlePictures:
        Write(generation, Frame(wire::BuildLogin(0, 0, 30000, "PictureBot")), nullptr);
        break;
      case TKind::Flooder: {
        Write(generation, Frame(wire::BuildLogin(0, 0, TalkChannel, Nick("flood"))), nullptr);
        std::string batch;
        while (batch.size() < 16 * 1024)
          batch += wire::MakeFrame(wire::BuildPublicLine(0, 0, 0, "flood", "FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD FLOOD"));
        WriteForever(generation, std::make_shared<const std::string>(std::move(batch)));
        break;
      }
      case TKind::Silent:
        break;
    }
  }

  // As fast as the server takes it.
  void WriteForever(unsigned generation, std::shared_ptr<const std::string> bytes) {
    Write(generation, bytes, [this, generation, bytes] { WriteForever(generation, bytes); });
  }

  static std::shared_ptr<const std::string> Frame(const std::string& payload) {
    return std::make_shared<const std::string>(wire::MakeFrame(payload));
  }

  asio::ip::tcp::socket FSocket;
  asio::steady_timer FTimer;
  TKind FKind;
  int FIndex;
  asio::ip::tcp::endpoint FServer;
  std::string FFrom;
  TTally& FTally;
  unsigned FGeneration = 0;
  bool FStopping = false;
  int FGuesses = 0;
  char FInput[65536];
};

// The fifty, on a thread of their own.
class THostileCrowd {
public:
  explicit THostileCrowd(const asio::ip::tcp::endpoint& server) {
    int index = 0;
    for (const TKind kind : Kinds)
      for (int i = 0; i < CountOf(kind); ++i, ++index)
        FCrowd.push_back(std::make_unique<THostile>(FIo, kind, index, server,
                                                    "127.0.2." + std::to_string(1 + index % HostileAddresses), FTally));
    asio::post(FIo, [this] {
      for (auto& h : FCrowd) h->Start();
    });
    FThread = std::thread([this] { FIo.run(); });
  }
  ~THostileCrowd() {
    asio::post(FIo, [this] {
      for (auto& h : FCrowd) h->Stop();
      FWork.reset();
    });
    FThread.join();
  }
  size_t Size() const { return FCrowd.size(); }
  const TTally& Tally() const { return FTally; }

private:
  asio::io_context FIo;
  asio::executor_work_guard<asio::io_context::executor_type> FWork = asio::make_work_guard(FIo);
  TTally FTally;
  std::vector<std::unique_ptr<THostile>> FCrowd;
  std::thread FThread;
};

struct TPhase {
  bool Hostile;
  chatbench::TTalkResult Result;
  uint64_t Opened = 0, Ended = 0, LogLines = 0;
};

TPhase RunPhase(const TServerConfig& config, bool hostile) {
  const chatbench::TBenchServer server(config);
  std::unique_ptr<THostileCrowd> crowd;
  if (hostile) {
    crowd = std::make_unique<THostileCrowd>(server.Endpoint());
    std::this_thread::sleep_for(SettleTime);
  }
  chatbench::TTalkOptions options;
  options.Clients = Talkers;
  options.Lines = Lines;
  options.Channel = TalkChannel;
  options.Sources = chatbench::OwnAddresses(Talkers);
  asio::io_context io;
  TPhase phase{hostile, chatbench::Talk(io, server.Endpoint(), options)};
  if (crowd) {
    phase.Opened = crowd->Tally().Opened;
    phase.Ended = crowd->Tally().Ended;
  }
  crowd.reset();
  phase.LogLines = server.LogLines();
  return phase;
}

}  // namespace

int main() {
  try {
    TServerConfig config = chatbench::BenchConfig();
    config.LoginTimeout = 2;
    config.FrameTimeout = 2;
    config.PictureIdleTimeout = 2;

    uint64_t delivered = 0, expected = 0;
    bool complete = true;
    std::vector<double> ratios;
    for (int pair = 0; pair < Pairs; ++pair) {
      double rate[2] = {0, 0};
      for (const bool hostile : {pair % 2 == 1, pair % 2 == 0}) {
        const TPhase p = RunPhase(config, hostile);
        rate[hostile] = p.Result.Rate();
        complete &= p.Result.Complete();
        if (hostile) {
          delivered += p.Result.Delivered;
          expected += p.Result.Expected;
        }
        std::fprintf(stderr, "%s: %llu/%llu lines in %.2f s (%.0f lines/s)", hostile ? "hostile" : "quiet  ",
                     static_cast<unsigned long long>(p.Result.Delivered),
                     static_cast<unsigned long long>(p.Result.Expected), p.Result.Seconds, p.Result.Rate());
        if (hostile)
          std::fprintf(stderr, "; hostile connections opened %llu, let go %llu; %llu log lines",
                       static_cast<unsigned long long>(p.Opened), static_cast<unsigned long long>(p.Ended),
                       static_cast<unsigned long long>(p.LogLines));
        std::fprintf(stderr, "\n");
      }
      ratios.push_back(rate[0] > 0 ? rate[1] / rate[0] : 0);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = (ratios[(Pairs - 1) / 2] + ratios[Pairs / 2]) / 2;
    std::printf("delivered/expected under hostile load: %.4f (%llu/%llu)\n",
                static_cast<double>(delivered) / static_cast<double>(expected),
                static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(expected));
    std::printf("relay rate under hostile load / without: %.2f (median of %d pairs, from %.2f to %.2f)\n", median, Pairs,
                ratios.front(), ratios.back());
    std::printf("summary: %d well-behaved clients x %d lines beside %d hostile connections, %s\n", Talkers, Lines,
                PerKind * 5, complete ? "every line delivered in order" : "FAILED");
    return complete ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chat_hostile_bench: %s\n", e.what());
    return 1;
  }
}
