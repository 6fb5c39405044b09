// chatserver --config FILE [--port N]   run a server (the first line on stdout names its address)
// chatserver --hash-password            read a password (UTF-8) and print its digest for the
//                                       [moderation] Password key
#include "ChatServer.h"
#include "Config.h"
#include "Cp1251.h"
#include "EventLoop.h"
#include "Log.h"
#include "Password.h"

#include <asio.hpp>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: chatserver --config FILE [--port N]\n"
               "       chatserver --hash-password   (reads the password from standard input)\n");
  return 2;
}

// Reads one line without echoing it when standard input is a terminal.
std::string ReadSecretLine() {
  termios saved{};
  const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    std::fprintf(stderr, "password: ");
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int HashPassword() {
  // The client sends the password in Windows-1251, so that is what is hashed.
  const std::string password = chatserver::Utf8To1251(ReadSecretLine());
  if (password.empty()) {
    std::fprintf(stderr, "chatserver: an empty password would let nobody in; nothing made\n");
    return 1;
  }
  std::printf("%s\n", chatserver::MakePasswordHash(password).c_str());
  return 0;
}

int Serve(const std::string& configPath, long port) {
  chatserver::TServerConfig config = chatserver::LoadConfig(configPath);
  if (port >= 0) config.Port = static_cast<uint16_t>(port);
  chatserver::TLog log(chatserver::Cp1251ToUtf8(config.Name));
  asio::io_context io;
  chatserver::TChatServer server(io, config, log);
  const uint16_t bound = server.Listen();
  // Tests and scripts read this line to learn the port.
  std::printf("listening on %s:%u\n", config.Address.c_str(), static_cast<unsigned>(bound));
  std::fflush(stdout);
  log.Info("listening on " + config.Address + ":" + std::to_string(bound));
  server.Start();

  asio::signal_set signals(io, SIGINT, SIGTERM, SIGUSR1);
  std::function<void(const asio::error_code&, int)> onSignal = [&](const asio::error_code& ec, int sig) {
    if (ec) return;
    if (sig == SIGUSR1) {
      signals.async_wait(onSignal);  // first, so that the next signal is heard whatever Shed does
      server.Shed();
      return;
    }
    log.Info(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
    server.Shutdown();
    signals.cancel();
  };
  signals.async_wait(onSignal);
  chatserver::RunEventLoop(io, log);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string config;
  long port = -1;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--hash-password" && argc == 2) return HashPassword();
      if (arg == "--config" && i + 1 < argc) {
        config = argv[++i];
      } else if (arg == "--port" && i + 1 < argc) {
        const std::string v = argv[++i];
        if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(v) > 65535) {
          std::fprintf(stderr, "chatserver: --port needs a number from 0 to 65535\n");
          return 2;
        }
        port = std::stol(v);
      } else {
        return Usage();
      }
    }
    if (config.empty()) return Usage();
    return Serve(config, port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chatserver: %s\n", e.what());
    return 1;
  }
}
