// Load benchmark: 200 clients in one channel, each saying 100 lines; every line must reach every
// client, in order per sender. The server runs in this process on its own thread, the clients on
// another; both are the real code over real TCP on 127.0.0.1 (each client from an address of its
// own in 127.0.0.0/8, as the server's per-address limits expect of real people).
//
// Prints one figure per line, the last line a summary.
#include "BenchServer.h"
#include "Talkers.h"

#include <asio.hpp>

#include <cstdio>

int main() {
  try {
    chatbench::TTalkOptions options;
    options.Sources = chatbench::OwnAddresses(options.Clients);
    chatbench::TTalkResult result;
    {
      const chatbench::TBenchServer server(chatbench::BenchConfig());
      asio::io_context io;
      result = chatbench::Talk(io, server.Endpoint(), options);
    }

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
