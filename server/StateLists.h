// The lists a server keeps across restarts: the server messages, the bans and the votings. Each
// change is written to its state file before it takes effect, so a failed write leaves the list as
// it was and the caller can say so instead of pretending it worked.
#pragma once

#include "RecordFile.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace chatserver {

// ---- server messages ----

struct TServerMessage {
  int32_t Id = 0;  // 1..99999: clients send it back in a five-digit field
  std::string Text;
};

class TMessageList {
public:
  static constexpr size_t MaxMessages = 1000;

  // The file's list when it exists, else the initial texts numbered from 1.
  TMessageList(TRecordFile file, const std::vector<std::string>& initial);

  const std::vector<TServerMessage>& Items() const { return FItems; }
  // Each returns false when there is nothing to do (empty text, unknown id, list full); throws
  // std::runtime_error when the change cannot be saved, leaving the list unchanged.
  bool Add(std::string_view text);
  bool Edit(int32_t id, std::string_view text);
  bool Remove(int32_t id);
  // The list as "Ig" carries it: text CR id CR for each entry.
  std::string ListText() const;
  // The next message in turn for the periodic announcement; nullptr when the list is empty.
  const TServerMessage* NextInTurn();

private:
  void Commit(std::vector<TServerMessage> items);
  static std::string Clean(std::string_view text);

  TRecordFile FFile;
  std::vector<TServerMessage> FItems;
  size_t FTurn = 0;
};

// ---- bans ----

struct TBan {
  uint64_t Id = 0;
  std::string Nickname;  // as the user had it
  std::string Address;
  std::string Reason;
  int64_t Created = 0;   // Unix seconds
  int64_t Expires = 0;   // Unix seconds; 0: until forgiven
};

class TBanList {
public:
  TBanList(TRecordFile file, bool byAddress);

  // Throws std::runtime_error when the ban cannot be saved (the ban then holds until restart).
  void Add(std::string_view nickname, std::string_view address, std::string_view reason, int64_t now,
           int64_t expires);
  // The ban that refuses this login, if any: same nickname without regard to case, or, when bans
  // go by address, the same address.
  const TBan* Find(std::string_view nickname, std::string_view address, int64_t now) const;
  std::vector<const TBan*> Active(int64_t now) const;  // oldest first
  bool Forgive(uint64_t id);  // throws like Add

private:
  void Commit(std::vector<TBan> bans);

  TRecordFile FFile;
  bool FByAddress;
  std::vector<TBan> FBans;
  uint64_t FNextId = 1;
};

// ---- votings ----

// Who has voted: the nickname folded to lower case (Cyrillic too) and the peer's address. Several
// people behind one router are several voters; one person reconnecting is still one.
struct TVoter {
  std::string Address;
  std::string Nickname;  // folded

  TVoter(std::string_view address, std::string_view nickname);
  bool operator<(const TVoter& other) const;
  bool operator==(const TVoter& other) const;
};

struct TVoting {
  int32_t Id = 0;  // 1..99999, never repeated soon in a channel: clients remember what they voted in
  std::string Question;
  std::vector<std::string> Options;
  std::vector<uint32_t> Votes;
  std::set<TVoter> Voters;
};

enum class TVoteResult { Counted, NoSuchVoting, AlreadyVoted, NoSuchOption, TooManyVoters };

class TVotings {
public:
  static constexpr size_t MaxOptions = 50;
  // Every voter is kept in memory and rewritten with each save: this bounds both.
  static constexpr size_t DefaultMaxVoters = 100000;

  TVotings(TRecordFile file, size_t channelCount, size_t maxVoters = DefaultMaxVoters);

  const TVoting* Current(size_t channel) const;
  // Replaces the channel's voting, with nobody having voted, and saves every voting (with the votes
  // not saved yet); throws std::runtime_error when it cannot be saved, leaving the votings as they were.
  const TVoting& Start(size_t channel, std::string question, std::vector<std::string> options);
  // Counts the vote unless the voting is not the current one, this voter has voted in it, the
  // option does not exist or the voting holds as many voters as it may. The vote is kept in memory
  // until SaveVotes: a file of many voters takes milliseconds to write, too long for every vote.
  TVoteResult Vote(size_t channel, int32_t votingId, int32_t option, const TVoter& voter);
  bool HasUnsavedVotes() const { return FUnsaved; }
  // Writes the votes counted since the last save; throws std::runtime_error when the file cannot be
  // written, and the votes stay counted and unsaved.
  void SaveVotes();

private:
  void Save(const std::vector<TVoting>& votings) const;

  TRecordFile FFile;
  size_t FMaxVoters;
  std::vector<TVoting> FVotings;  // per channel; Id 0: none yet
  bool FUnsaved = false;
};

}  // namespace chatserver
