// chatresidents --port N --channel C --names "Маша,Петя,Ваня" [--host ADDR] [--password-file F] [--seed S]
//               [--flood LINES]
// Plays the residents of one channel until stopped (SIGINT/SIGTERM). Names are UTF-8 on the
// command line; the first resident moderates when the file holds the moderator password. With --flood
// they flood the channel with that many lines instead, and print a line once the server has relayed them.
#include "Cp1251.h"
#include "Residents.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: chatresidents --port N --channel C --names \"A,B,C\" [--host ADDR] [--password-file F] "
               "[--seed S] [--flood LINES]\n");
  return 2;
}

// Empty pieces are skipped, so "A,,B" gives two names, while blanks around a name are kept.
// Splitting at the comma byte cannot cut a character, since UTF-8 uses that byte for the comma
// alone.
std::vector<std::string> SplitNames(const std::string& utf8) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t comma = utf8.find(',', start);
    const std::string name = utf8.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!name.empty()) names.push_back(chatserver::Utf8To1251(name));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  try {
    chatserver::TTroupeConfig config;
    std::string host = "127.0.0.1";
    long port = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string key = argv[i], value = argv[i + 1];
      if (key == "--port") port = std::stol(value);
      else if (key == "--host") host = value;
      else if (key == "--channel") config.Channel = static_cast<int32_t>(std::stol(value));
      else if (key == "--names") config.Names = SplitNames(value);
      else if (key == "--seed") config.Seed = std::stoull(value);
      else if (key == "--flood") config.FloodLines = static_cast<int32_t>(std::stol(value));
      else if (key == "--password-file") {
        std::ifstream in(value);
        if (!in) throw std::runtime_error(value + ": cannot read the password file");
        std::string line;
        std::getline(in, line);
        config.Password = chatserver::Utf8To1251(line);
      } else {
        return Usage();
      }
    }
    if (argc % 2 == 0 || port <= 0 || port > 65535 || config.Names.empty() || config.Channel < 0 ||
        config.Channel > 29999 || config.FloodLines < 0)
      return Usage();
    config.Server = asio::ip::tcp::endpoint(asio::ip::make_address(host), static_cast<uint16_t>(port));
    asio::io_context io;
    chatserver::TTroupe troupe(io, config);
    troupe.Start();
    asio::signal_set stop(io, SIGINT, SIGTERM);
    stop.async_wait([&io](const asio::error_code&, int) { io.stop(); });
    io.run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chatresidents: %s\n", e.what());
    return 1;
  }
}
