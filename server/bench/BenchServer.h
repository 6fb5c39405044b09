// The chat server as the load benchmarks run it: in the benchmark's own process, on a thread of its
// own, over real TCP on 127.0.0.1.
#pragma once

#include "ChatServer.h"
#include "Config.h"
#include "Log.h"

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <thread>

namespace chatbench {

// sample.ini as shipped, with a port of the system's choice, nothing kept on disk and no timed
// server messages.
chatserver::TServerConfig BenchConfig();

// Listens from construction on; the destructor shuts the server down and waits for its thread.
class TBenchServer {
public:
  explicit TBenchServer(const chatserver::TServerConfig& config);
  ~TBenchServer();
  TBenchServer(const TBenchServer&) = delete;
  TBenchServer& operator=(const TBenchServer&) = delete;

  asio::ip::tcp::endpoint Endpoint() const { return {asio::ip::make_address("127.0.0.1"), FPort}; }
  uint64_t LogLines() const { return FLogLines; }

private:
  std::atomic<uint64_t> FLogLines{0};
  chatserver::TLog FLog;
  asio::io_context FIo;
  chatserver::TChatServer FServer;
  uint16_t FPort = 0;
  std::thread FThread;  // last: starts once everything it uses exists
};

}  // namespace chatbench
