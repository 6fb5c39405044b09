// The server's configuration, read from an INI file (see README.md for every key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace chatserver {

struct TChannelConfig {
  std::string Name;   // 1251
  std::string Topic;  // 1251; sent after login when not empty
};

struct TServerConfig {
  // [server]
  std::string Name = "chatserver";  // 1251; this instance's name in the network's server list
  std::string Address = "127.0.0.1";
  uint16_t Port = 7000;             // 0: any free port
  size_t MaxFrame = 64 * 1024;      // largest payload accepted from a client
  size_t MaxQueue = 4 * 1024 * 1024;  // bytes waiting for one client before it is dropped
  size_t MaxConnections = 2000;
  size_t MaxConnectionsPerAddress = 64;
  size_t MaxUsers = 1000;
  size_t MaxNickLength = 64;
  double LoginTimeout = 30;         // seconds from connecting to the login message
  double FrameTimeout = 30;         // seconds a begun frame may take to arrive whole; 0: no limit
  double SendTimeout = 120;         // seconds output may wait for a client taking none of it; 0: no limit
  double KeepAlive = 60;            // seconds of silence before the system probes the peer; 0: never
  size_t InputRate = 4096;          // bytes per second one connection may send over time; 0: no limit
  size_t InputBurst = 64 * 1024;    // bytes it may send at once
  bool UniqueNicknames = true;
  double RecipientMemory = 300;     // seconds; see the "Z" rule in README.md
  std::string StateFolder;          // empty: nothing is persisted

  // [network]
  std::string MoveTo;               // 1251; the server announced with "H" when shedding users
  double ShedAfter = 0;             // seconds after start; 0: only on SIGUSR1
  double ShedGrace = 10;            // seconds before users still here after "H" are disconnected

  // [moderation]
  std::string PasswordHash;         // empty: nobody can become a moderator
  int MaxPasswordAttempts = 5;                // wrong ones on one connection before it is closed
  int MaxPasswordAttemptsPerAddress = 10;     // wrong ones from one address ...
  double PasswordAttemptWindow = 600;         // ... within this many seconds
  double BanMinutes = 60;           // 0: until forgiven
  bool BanByAddress = false;

  // [messages]
  double MessageInterval = 0;       // seconds between server messages; 0: never
  std::vector<std::string> Messages;  // 1251; the list until the state folder holds one

  // [pictures]
  std::string PictureFolder;        // empty: the picture service lists nothing
  size_t MaxPictureSize = 1024 * 1024;
  double PictureIdleTimeout = 60;   // seconds a picture connection may go without a request; 0: no limit

  // [channel0], [channel1], ...
  std::vector<TChannelConfig> Channels;
};

// Relative paths are taken from the configuration file's folder. Throws std::runtime_error with
// "file:line: ..." for a bad value, an unknown key, a missing channel list or limits that do not fit
// together (see CheckLimits).
TServerConfig LoadConfig(const std::string& path);

// The largest frame the server may queue for one client: a relayed line of MaxFrame bytes that got
// the longest nickname put in, or a picture of MaxPictureSize bytes.
size_t LargestOutgoingFrame(const TServerConfig& c);
// Throws std::invalid_argument naming the keys when MaxQueue cannot hold that frame (every
// client asking for a picture, or reading a long line, would be dropped).
void CheckLimits(const TServerConfig& c);

}  // namespace chatserver
