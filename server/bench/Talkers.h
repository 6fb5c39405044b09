// Well-behaved chat clients for the load benchmarks: they log in to one channel, wait until all of
// them are present, then each says its lines, keeping at most Window of its own unconfirmed (not yet
// seen coming back), as a person typing does not outrun the chat. They count what reaches them of
// each other's lines, and ignore anybody else in the channel.
#pragma once

#include "FramedConnection.h"

#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace chatbench {

struct TTalkOptions {
  int Clients = 200;
  int Lines = 100;
  int Window = 10;
  int32_t Channel = 1;
  // Where each client comes from: client i from Sources[i % size]; empty, the system chooses.
  std::vector<std::string> Sources;
  double TimeLimit = 120;  // seconds; a stuck run reports what arrived
};

struct TTalkResult {
  uint64_t Delivered = 0;   // lines received, all clients together
  uint64_t Expected = 0;    // every line to every client
  uint64_t OutOfOrder = 0;  // lines that came before an earlier line of the same sender
  int Closed = 0;           // clients the server let go
  double Seconds = 0;       // from the first line said to the last one received

  double Rate() const { return Seconds > 0 ? static_cast<double>(Delivered) / Seconds : 0; }
  bool Complete() const { return Delivered == Expected && OutOfOrder == 0 && Closed == 0; }
};

// Loopback addresses 127.0.1.1, 127.0.1.2, ... (all of 127.0.0.0/8 reaches this machine): one for
// each of that many clients, as people come from their own computers.
std::vector<std::string> OwnAddresses(int clients);

// Connects the clients to the server, lets them talk, and runs the loop (on this thread) until
// every line has reached every client or the time is up.
TTalkResult Talk(asio::io_context& io, const asio::ip::tcp::endpoint& server, const TTalkOptions& options);

}  // namespace chatbench
