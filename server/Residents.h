// Scripted residents of a demo channel: simulated people who arrive, talk (in Russian, with links
// and ICQ numbers), whisper, greet newcomers, leave and come back, and run votings, so that a new
// user finds a live channel.
#pragma once

#include "FramedConnection.h"

#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace chatserver {

struct TTroupeConfig {
  asio::ip::tcp::endpoint Server;
  int32_t Channel = 0;
  std::vector<std::string> Names;  // 1251; the first is the moderator when there is a password
  std::string Password;            // 1251; empty: nobody moderates
  uint64_t Seed = 1;
  // More than 0: instead of living the channel's life the residents flood it with this many numbered
  // lines between them, as fast as the server takes them; once the server has relayed them all they say
  // so on standard output, and stay until stopped.
  int32_t FloodLines = 0;
};

class TTroupe;

// One simulated person on one connection.
class TResident final : private TFramedConnection::THandler {
public:
  TResident(TTroupe& troupe, std::string name, int32_t portrait, int32_t colour, bool moderator);
  void Arrive();  // connects and logs in
  void Leave();   // closes the connection
  bool Online() const { return FId != 0 && FLink && FLink->IsOpen(); }
  int32_t Id() const { return FId; }
  const std::string& Name() const { return FName; }
  bool Moderator() const { return FModerator; }

  void Say(std::string_view text);
  void Whisper(int32_t to, std::string_view text);
  void Send(std::string_view payload);

private:
  void OnPayload(TFramedConnection& link, std::string& payload) override;
  void OnClosed(TFramedConnection& link, const std::string& reason) override;
  void Later(double seconds, std::function<void()> action);

  TTroupe& FTroupe;
  std::string FName;
  int32_t FPortrait, FColour;
  bool FModerator;
  std::shared_ptr<TFramedConnection> FLink;
  std::shared_ptr<asio::ip::tcp::socket> FConnecting;
  int32_t FId = 0;
  bool FWanted = false;  // whether this resident should be online now
};

class TTroupe {
public:
  TTroupe(asio::io_context& io, TTroupeConfig config);
  void Start();

  asio::io_context& Io() { return FIo; }
  const TTroupeConfig& Config() const { return FConfig; }
  double Random(double lo, double hi);
  size_t Pick(size_t n);
  // By name: a resident coming back may be announced before it has learnt its new id.
  bool IsResident(const std::string& name) const;
  // Called by residents on what they hear.
  void NewcomerArrived(int32_t id, const std::string& name);
  void VotingStarted(TResident& witness);
  void VotingResults(TResident& moderator, const std::string& results);
  void ModeratorReady(TResident& moderator);
  void LoggedIn(TResident& resident);
  void HeardOwnLine();
  void After(double seconds, std::function<void()> action);
  bool Flooding() const { return FConfig.FloodLines > 0; }

private:
  void Chatter();
  void Whispers();
  void Wander();
  void Vote();
  void Flood(size_t resident);
  TResident* SomeoneOnline(bool moderatorToo);

  asio::io_context& FIo;
  TTroupeConfig FConfig;
  std::mt19937_64 FRandom;
  std::vector<std::unique_ptr<TResident>> FResidents;
  size_t FNextPhrase = 0, FNextVoting = 0;
  bool FTopicSet = false;
  std::set<int32_t> FGreeted;
  size_t FLoggedIn = 0;  // flooders that have logged in
  int32_t FRelayed = 0;  // flood lines the server has sent back to their speakers
};

}  // namespace chatserver
