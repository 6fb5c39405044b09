// Running the server's event loop so that no exception ends it: a handler that throws is reported
// to the log and the loop goes on with the next one.
#pragma once

#include "Log.h"

#include <asio.hpp>

namespace chatserver {

// Returns when the loop runs out of work or is stopped.
void RunEventLoop(asio::io_context& io, const TLog& log);

}  // namespace chatserver
