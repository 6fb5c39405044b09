#include "EventLoop.h"

#include <exception>

namespace chatserver {

void RunEventLoop(asio::io_context& io, const TLog& log) {
  for (;;) {
    std::string what;
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "an exception of unknown type";
    }
    // Asio lets run() carry on after a handler threw; only the handler's own work is lost.
    try {
      log.Error("the event loop caught what a handler let out: " + what);
    } catch (...) {
      // The log itself failed: nothing is left to tell, and serving goes on.
    }
  }
}

}  // namespace chatserver
