// Load benchmark: 200 clients in one channel, each saying 100 lines; every line must reach every
// client, in order per sender. The server runs in this process on its own thread, the clients on
// another; both are the real code over real TCP on 127.0.0.1 (each client from an address of its
// own in 127.0.0.0/8, as the server's per-address limits expect of real people).
//
// Prints one figure per line, the last line a summary.
#include "ChatServer.h"
#include "Config.h"
#include "EventLoop.h"
#include "Log.h"
#include "Talkers.h"

#include <asio.hpp>

#include <cstdio>
#include <thread>

using namespace chatserver;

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
    std::thread serverThread([&] { RunEventLoop(serverIo, log); });

    chatbench::TTalkOptions options;
    options.Sources = chatbench::OwnAddresses(options.Clients);
    asio::io_context io;
    const auto result = chatbench::Talk(io, {asio::ip::make_address("127.0.0.1"), port}, options);
    asio::post(serverIo, [&] { server.Shutdown(); });
    serverThread.join();

    const double perSecond = result.Rate();
    std::printf("relayed lines per second: %.0f\n", perSecond);
    std::printf("lines said per second: %.0f\n", perSecond / options.Clients);
    std::printf("delivered/expected: %llu/%llu\n", static_cast<unsigned long long>(result.Delivered),
                static_cast<unsigned long long>(result.Expected));
    std::printf("out of order: %llu\n", static_cast<unsigned long long>(result.OutOfOrder));
    std::printf("summary: %d clients x %d lines: %llu of %llu lines delivered in %.2f s (%.0f lines/s), %s\n",
                options.Clients, options.Lines, static_cast<unsigned long long>(result.Delivered),
                static_cast<unsigned long long>(result.Expected), result.Seconds, perSecond,
                result.Complete() ? "all in order" : "FAILED");
    return result.Complete() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chat_load_bench: %s\n", e.what());
    return 1;
  }
}
