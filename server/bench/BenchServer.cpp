/*
 * Runs a chat server on its own thread for benchmarks; it listens before that thread starts, so a
 * client can connect as soon as construction ends.
 */
#include "BenchServer.h"

#include "EventLoop.h"

namespace chatbench {

chatserver::TServerConfig BenchConfig() {
  chatserver::TServerConfig config = chatserver::LoadConfig(QUILLO_SERVER_SOURCE "/sample.ini");
  config.Port = 0;
  config.StateFolder.clear();
  config.MessageInterval = 0;
  return config;
}

TBenchServer::TBenchServer(const chatserver::TServerConfig& config)
    : FLog("bench", [this](const std::string&) { ++FLogLines; }),
      FServer(FIo, config, FLog),
      FPort(FServer.Listen()),
      FThread([this] {
        FServer.Start();
        chatserver::RunEventLoop(FIo, FLog);
      }) {}

TBenchServer::~TBenchServer() {
  // Posted so that Shutdown runs on the server's thread, not beside its handlers.
  asio::post(FIo, [this] { FServer.Shutdown(); });
  FThread.join();
}

}  // namespace chatbench
