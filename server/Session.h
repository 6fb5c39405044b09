// Who is on the server: one session per connection, the roster of chat users by channel and id,
// and the short memory of who left that decides whether a returning client may keep its marked
// private recipients.
#pragma once

#include "FramedConnection.h"
#include "ServerWire.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace chatserver {

struct TSession {
  enum class TKind { Pending, User, Probe, Pictures };

  std::shared_ptr<TFramedConnection> Link;
  TKind Kind = TKind::Pending;
  // Users only: what the server tells others about them, never what their messages claim.
  proto::TPerson Person;
  size_t Channel = 0;
  bool Moderator = false;
  int FailedPasswords = 0;
  std::vector<uint64_t> BanSnapshot;  // bans in the order of the last "Fg", for "fd" positions
  // Picture connections only: an idle one is closed, since the client holds it only while it fetches.
  std::chrono::steady_clock::time_point LastRequest{};

  bool IsUser() const { return Kind == TKind::User; }
};

class TRoster {
public:
  explicit TRoster(size_t channelCount);

  // A free id from 1 to 65535, handed out in turn so that an id just given up is not reused at
  // once; 0 when all are taken.
  int32_t FreeId();
  void Join(TSession& s);   // s.Person.Id and s.Channel are set
  void Leave(TSession& s);  // nothing when s is not listed
  bool Contains(const TSession& s) const;
  TSession* Find(int32_t id) const;
  // Join order: the people already present are listed to a newcomer in this order.
  const std::vector<TSession*>& Members(size_t channel) const { return FChannels.at(channel); }
  size_t ChannelCount() const { return FChannels.size(); }
  bool NicknameInUse(size_t channel, std::string_view nickname) const;  // without regard to case
  size_t Count() const { return FById.size(); }
  // The channel number of every user, each ended by CR: the answer to the user-count probe.
  std::string ChannelNumbers() const;

private:
  std::vector<std::vector<TSession*>> FChannels;
  std::unordered_map<int32_t, TSession*> FById;
  int32_t FLastId = 0;
};

// People who left lately, by channel, address and nickname. A client that comes back to the same
// channel soon finds the ids it remembers still naming the same people (ids are not reused at
// once); anybody else is told to forget them ("Z").
class TReturnMemory {
public:
  explicit TReturnMemory(double seconds, size_t capacity = 10000);
  void Remember(size_t channel, std::string_view address, std::string_view nickname, int64_t now);
  // True, and forgotten, when this person left the channel less than the time ago.
  bool Recall(size_t channel, std::string_view address, std::string_view nickname, int64_t now);

private:
  static std::string Key(size_t channel, std::string_view address, std::string_view nickname);
  double FSeconds;
  size_t FCapacity;
  std::map<std::string, int64_t> FLeft;
};

}  // namespace chatserver
