// The request handlers of a chat user's connection and of the picture connection, grouped by
// concern. Each registers its codes in a dispatch table and works through the hub.
#pragma once

#include "Config.h"
#include "Hub.h"
#include "Password.h"
#include "PictureLibrary.h"
#include "RateLimits.h"
#include "StateLists.h"

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace chatserver {

// "t", "p", "Q": lines and status messages between users, with the sender's id and name put in
// by the server.
class TRelay {
public:
  explicit TRelay(THub& hub) : FHub(hub) {}
  void Register(TDispatchTable& table);

private:
  void PublicLine(TSession& from, std::string_view payload);
  void PrivateLine(TSession& from, std::string_view payload);
  void Status(TSession& from, std::string_view payload);
  THub& FHub;
};

// "a" and everything a moderator does: announcements, kicks, bans, the topic, the message list
// and the ban list.
class TModeration {
public:
  TModeration(THub& hub, const TServerConfig& config, TBanList& bans, TMessageList& messages);
  void Register(TDispatchTable& table);
  const std::string& Topic(size_t channel) const { return FTopics.at(channel); }
  // The text a banned person sees when refused at login.
  static std::string RefusalText(const TBan& ban);

private:
  using TStep = std::function<void(TSession&)>;
  // Hashing takes long on purpose, so the candidate is checked away from the event loop; right(s)
  // runs once it matched. A wrong one counts for the connection (too many close it) and for its
  // address (too many, over all its connections, and passwords from there are refused unchecked
  // for a while); wrong(s) runs when the connection stays.
  void CheckPassword(TSession& s, std::string_view candidate, TStep right, TStep wrong = nullptr);
  void Failed(TSession& s, const TStep& wrong);
  // The message list's requests carry the password; a wrong one is refused with "If".
  void WithListPassword(TSession& s, std::string_view password, TStep then);
  void Authenticate(TSession& s, std::string_view payload);
  void Announce(TSession& s, std::string_view payload);
  void Kick(TSession& s, std::string_view payload);
  void Ban(TSession& s, std::string_view payload);
  void SetTopic(TSession& s, std::string_view payload);
  void MessageListOpen(TSession& s, std::string_view payload);
  void MessageAdd(TSession& s, std::string_view payload);
  void MessageEdit(TSession& s, std::string_view payload);
  void MessageDelete(TSession& s, std::string_view payload);
  void SendMessageList(TSession& s);
  void BanListOpen(TSession& s, std::string_view payload);
  void BanForgive(TSession& s, std::string_view payload);
  void BanListClose(TSession& s, std::string_view payload);
  void SendBanList(TSession& s);

  THub& FHub;
  const TServerConfig& FConfig;
  TPasswordCheck FPassword;
  TFailureBuckets FAddressFailures;
  TBanList& FBans;
  TMessageList& FMessages;
  std::vector<std::string> FTopics;
};

// "vn", "vG", "vD", "vR": one voting per channel.
class TVotingDesk {
public:
  // Votes are written together, this long after the first one not yet saved: rewriting a file of
  // thousands of voters for each vote would hold up everybody else as fast as people can vote.
  static constexpr std::chrono::milliseconds SaveDelay{1000};

  TVotingDesk(THub& hub, TVotings& votings, const asio::any_io_executor& executor)
      : FHub(hub), FVotings(votings), FSaveTimer(executor) {}
  void Register(TDispatchTable& table);
  // Saves the votes not saved yet; no later save is scheduled.
  void Stop();

private:
  void Start(TSession& s, std::string_view payload);
  void Describe(TSession& s, std::string_view payload);
  void Vote(TSession& s, std::string_view payload);
  void Results(TSession& s, std::string_view payload);
  void ScheduleSave();
  // False when the file could not be written (told to the log).
  bool SaveVotes();
  THub& FHub;
  TVotings& FVotings;
  asio::steady_timer FSaveTimer;
  bool FSaveScheduled = false;
  bool FStopped = false;
};

// "gg", "gn", "gb" on the picture connection.
class TPictureDesk {
public:
  TPictureDesk(THub& hub, TPictureLibrary& library) : FHub(hub), FLibrary(library) {}
  void Register(TDispatchTable& table);

private:
  void Names(TSession& s, std::string_view payload);
  void Name(TSession& s, std::string_view payload);
  void Picture(TSession& s, std::string_view payload);
  THub& FHub;
  TPictureLibrary& FLibrary;
};

}  // namespace chatserver
