/*
 * Holds the server messages, bans and votings in memory and mirrors them in record files. The
 * constructors check field counts and numbers while loading and throw on damage. Message changes
 * and forgiven bans are made on a copy, which Commit saves before moving it in, so a failed save
 * leaves the old list; adding a ban updates memory first. Votings are changed in place: Start
 * swaps the old one back on failure, while Vote just raises a flag that a later successful save
 * lowers.
 */
#include "StateLists.h"

#include "Cp1251.h"

#include <algorithm>
#include <tuple>
#include <stdexcept>

namespace chatserver {

namespace {

// Numbers in state files: plain decimal; anything else means the file was damaged.
int64_t Number(const TRecordFile& file, const std::string& s, int64_t lo, int64_t hi) {
  // The characters are checked first because stoll stops quietly at the first one it cannot use:
  // "12x" would load as 12. A minus is accepted at the front alone, and 19 characters are enough
  // for INT64_MAX.
  if (s.empty() || s.size() > 19 || s.find_first_not_of("-0123456789") != std::string::npos || s.find('-', 1) != std::string::npos)
    throw std::runtime_error(file.Path() + ": damaged number \"" + Printable(s) + "\"");
  const int64_t n = std::stoll(s);
  if (n < lo || n > hi) throw std::runtime_error(file.Path() + ": number " + s + " out of range");
  return n;
}

// Callers run this before they read fields by index, so a short record ends in a clear error
// instead of a read past its end.
void Expect(const TRecordFile& file, const TRecord& r, size_t fields) {
  if (r.size() != fields)
    throw std::runtime_error(file.Path() + ": a record has " + std::to_string(r.size()) + " fields, expected " +
                             std::to_string(fields));
}

}  // namespace

// ---- server messages ----

TMessageList::TMessageList(TRecordFile file, const std::vector<std::string>& initial) : FFile(std::move(file)) {
  // An existing file is the list, even an empty one: the moderators may have emptied it.
  if (const auto records = FFile.Load()) {
    for (const TRecord& r : *records) {
      Expect(FFile, r, 2);
      FItems.push_back({static_cast<int32_t>(Number(FFile, r[0], 1, 99999)), r[1]});
    }
    return;
  }
  int32_t id = 1;
  for (const std::string& text : initial) {
    // The id advances only for a text that is kept, so "a", "", "b" become messages 1 and 2.
    // Nothing is written here; the first successful change creates the saved list.
    const std::string clean = Clean(text);
    if (!clean.empty() && FItems.size() < MaxMessages) FItems.push_back({id++, clean});
  }
}

std::string TMessageList::Clean(std::string_view text) {
  // CR ends a line of the "Ig" list, so it cannot stand inside a message.
  std::string out(text);
  std::replace(out.begin(), out.end(), '\r', ' ');
  return out;
}

void TMessageList::Commit(std::vector<TServerMessage> items) {
  std::vector<TRecord> records;
  for (const auto& m : items) records.push_back({std::to_string(m.Id), m.Text});
  // Must come before the move: if it throws, FItems still holds the list that matches the file.
  FFile.Save(records);
  FItems = std::move(items);
}

bool TMessageList::Add(std::string_view text) {
  const std::string clean = Clean(text);
  if (clean.empty() || FItems.size() >= MaxMessages) return false;
  // The smallest free id keeps ids within the five digits clients send back.
  std::vector<bool> used(FItems.size() + 2, false);
  // With n messages, at least one id from 1 to n + 1 is free, so n + 2 slots (slot 0 stays unused)
  // keep the search inside the vector. Ids 1, 2 and 4 give five slots and the new message gets 3.
  // Larger ids are passed over, as they cannot affect the answer.
  for (const auto& m : FItems)
    if (static_cast<size_t>(m.Id) < used.size()) used[static_cast<size_t>(m.Id)] = true;
  int32_t id = 1;
  while (used[static_cast<size_t>(id)]) ++id;
  auto items = FItems;
  items.push_back({id, clean});
  Commit(std::move(items));
  return true;
}

bool TMessageList::Edit(int32_t id, std::string_view text) {
  const std::string clean = Clean(text);
  auto items = FItems;
  const auto it = std::find_if(items.begin(), items.end(), [id](const auto& m) { return m.Id == id; });
  // Tested before the iterator is used. An edited entry keeps its id and its place in the list.
  if (clean.empty() || it == items.end()) return false;
  it->Text = clean;
  Commit(std::move(items));
  return true;
}

bool TMessageList::Remove(int32_t id) {
  auto items = FItems;
  const auto it = std::find_if(items.begin(), items.end(), [id](const auto& m) { return m.Id == id; });
  if (it == items.end()) return false;
  items.erase(it);
  Commit(std::move(items));
  return true;
}

std::string TMessageList::ListText() const {
  std::string out;
  for (const auto& m : FItems) out += m.Text + '\r' + std::to_string(m.Id) + '\r';
  return out;
}

// FTurn is a position, not an id, and removals do not adjust it; the wrap also covers a list that
// has shrunk below it. Three messages come as 0, 1, 2, 0. The pointer is good until the next
// successful change, which replaces the vector.
const TServerMessage* TMessageList::NextInTurn() {
  if (FItems.empty()) return nullptr;
  if (FTurn >= FItems.size()) FTurn = 0;
  return &FItems[FTurn++];
}

// ---- bans ----

TBanList::TBanList(TRecordFile file, bool byAddress) : FFile(std::move(file)), FByAddress(byAddress) {
  // No stored list counts as an empty one. value_or returns a vector of its own, which the loop
  // keeps alive.
  for (const TRecord& r : FFile.Load().value_or(std::vector<TRecord>{})) {
    Expect(FFile, r, 6);
    TBan b;
    b.Id = static_cast<uint64_t>(Number(FFile, r[0], 1, INT64_MAX));
    b.Nickname = r[1];
    b.Address = r[2];
    b.Reason = r[3];
    b.Created = Number(FFile, r[4], 0, INT64_MAX);
    b.Expires = Number(FFile, r[5], 0, INT64_MAX);
    // New ids continue above the highest one loaded: after 3 and 7 comes 8.
    FNextId = std::max(FNextId, b.Id + 1);
    FBans.push_back(std::move(b));
  }
}

void TBanList::Commit(std::vector<TBan> bans) {
  std::vector<TRecord> records;
  for (const TBan& b : bans)
    records.push_back({std::to_string(b.Id), b.Nickname, b.Address, b.Reason, std::to_string(b.Created),
                       std::to_string(b.Expires)});
  FFile.Save(records);
  FBans = std::move(bans);
}

void TBanList::Add(std::string_view nickname, std::string_view address, std::string_view reason, int64_t now,
                   int64_t expires) {
  std::vector<TBan> bans;
  // Expired bans are dropped whenever the list is written, so the file does not grow forever.
  for (const TBan& b : FBans)
    if (b.Expires == 0 || b.Expires > now) bans.push_back(b);
  TBan b;
  b.Id = FNextId;
  b.Nickname = std::string(nickname);
  b.Address = std::string(address);
  b.Reason = std::string(reason);
  b.Created = now;
  b.Expires = expires;
  bans.push_back(std::move(b));
  // Raised before the save, which may throw: the ban stays in memory even then, and its id must
  // not be given to another.
  ++FNextId;
  // A ban holds even when it cannot be written: the list in memory takes it before the file does.
  FBans = bans;
  // If this throws, the caller learns of it but the ban stays listed, and the next change that can
  // be saved writes it as well.
  Commit(std::move(bans));
}

// Expired bans may still be in the list, so each one's time is checked: a ban expiring at 500
// refuses a login at 499 but not at 500. The result points into FBans and must not be kept across
// Add or Forgive; the same goes for the pointers from Active.
const TBan* TBanList::Find(std::string_view nickname, std::string_view address, int64_t now) const {
  const std::string folded = FoldCase1251(nickname);
  for (const TBan& b : FBans) {
    if (b.Expires != 0 && b.Expires <= now) continue;
    if (FoldCase1251(b.Nickname) == folded || (FByAddress && b.Address == address)) return &b;
  }
  return nullptr;
}

std::vector<const TBan*> TBanList::Active(int64_t now) const {
  std::vector<const TBan*> out;
  for (const TBan& b : FBans)
    if (b.Expires == 0 || b.Expires > now) out.push_back(&b);
  return out;
}

// Takes an id because positions in the Active list shift as bans expire.
bool TBanList::Forgive(uint64_t id) {
  auto bans = FBans;
  const auto it = std::find_if(bans.begin(), bans.end(), [id](const TBan& b) { return b.Id == id; });
  if (it == bans.end()) return false;
  bans.erase(it);
  Commit(std::move(bans));
  return true;
}

// ---- votings ----

TVoter::TVoter(std::string_view address, std::string_view nickname)
    : Address(address), Nickname(FoldCase1251(nickname)) {}

// Orders the voter set by address, then nickname. A plain comparison is enough because the
// constructor has already folded the nickname.
bool TVoter::operator<(const TVoter& other) const {
  return std::tie(Address, Nickname) < std::tie(other.Address, other.Nickname);
}

bool TVoter::operator==(const TVoter& other) const {
  return Address == other.Address && Nickname == other.Nickname;
}

// A record: channel, id, question, option count, the options, their counts, then the voter count
// and each voter's address and folded nickname. Files written before voters were kept end after
// the counts; nobody has voted in such a voting as far as the server can tell.
TVotings::TVotings(TRecordFile file, size_t channelCount, size_t maxVoters)
    : FFile(std::move(file)), FMaxVoters(maxVoters), FVotings(channelCount) {
  for (const TRecord& r : FFile.Load().value_or(std::vector<TRecord>{})) {
    // The option count stands in the fourth field, and the rest of the layout cannot be worked out
    // without it.
    if (r.size() < 4) Expect(FFile, r, 4);
    const auto channel = static_cast<size_t>(Number(FFile, r[0], 0, INT32_MAX));
    const auto count = static_cast<size_t>(Number(FFile, r[3], 0, MaxOptions));
    // With 3 options, fields 4 to 6 hold the options, 7 to 9 their counts and 10 the voter count;
    // with two voters the record then has 15 fields.
    const size_t votersAt = 4 + 2 * count;
    size_t voterCount = 0;
    if (r.size() != votersAt) {
      if (r.size() < votersAt) Expect(FFile, r, votersAt);
      voterCount = static_cast<size_t>(Number(FFile, r[votersAt], 0, static_cast<int64_t>(FMaxVoters)));
      Expect(FFile, r, votersAt + 1 + 2 * voterCount);
    }
    // A channel dropped from the configuration takes its voting with it.
    if (channel >= FVotings.size()) continue;
    TVoting v;
    v.Id = static_cast<int32_t>(Number(FFile, r[1], 1, 99999));
    v.Question = r[2];
    for (size_t i = 0; i < count; ++i) {
      v.Options.push_back(r[4 + i]);
      v.Votes.push_back(static_cast<uint32_t>(Number(FFile, r[4 + count + i], 0, UINT32_MAX)));
    }
    for (size_t i = 0; i < voterCount; ++i) {
      const std::string& address = r[votersAt + 1 + 2 * i];
      const std::string& nickname = r[votersAt + 2 + 2 * i];
      // emplace refuses a voter already in the set. Save writes from a set, so a repeated voter
      // means damage.
      if (address.empty() || nickname.empty() || !v.Voters.emplace(address, nickname).second)
        throw std::runtime_error(FFile.Path() + ": damaged voter \"" + Printable(nickname) + "\"@" +
                                 Printable(address) + " in voting " + r[1]);
    }
    FVotings[channel] = std::move(v);
  }
}

void TVotings::Save(const std::vector<TVoting>& votings) const {
  if (!FFile.Persistent()) return;  // spares rebuilding every voter list for nothing
  std::vector<TRecord> records;
  for (size_t c = 0; c < votings.size(); ++c) {
    const TVoting& v = votings[c];
    // A channel without a voting gets no record. The channel number in the first field puts the
    // others back in their places on loading. The order of fields here must match what the
    // constructor reads.
    if (v.Id == 0) continue;
    TRecord r{std::to_string(c), std::to_string(v.Id), v.Question, std::to_string(v.Options.size())};
    r.insert(r.end(), v.Options.begin(), v.Options.end());
    for (uint32_t n : v.Votes) r.push_back(std::to_string(n));
    r.push_back(std::to_string(v.Voters.size()));
    for (const TVoter& voter : v.Voters) {
      r.push_back(voter.Address);
      r.push_back(voter.Nickname);
    }
    records.push_back(std::move(r));
  }
  FFile.Save(records);
}

// The vector keeps its size after construction, so the pointer stays valid, but Start puts a
// different voting behind it and Vote changes its counts.
const TVoting* TVotings::Current(size_t channel) const {
  if (channel >= FVotings.size() || FVotings[channel].Id == 0) return nullptr;
  return &FVotings[channel];
}

// Start changes the list in place and undoes the change when it cannot be saved: copying every
// channel's voters would cost more than writing them.

const TVoting& TVotings::Start(size_t channel, std::string question, std::vector<std::string> options) {
  if (channel >= FVotings.size()) throw std::out_of_range("voting: no such channel");
  if (options.size() > MaxOptions) throw std::invalid_argument("voting: too many options");
  TVoting next;
  const int32_t last = FVotings[channel].Id;
  // A channel with no voting has id 0, so its first one gets 1; after 99999 the numbers begin at 1
  // again.
  next.Id = last >= 99999 ? 1 : last + 1;
  next.Question = std::move(question);
  next.Options = std::move(options);
  next.Votes.assign(next.Options.size(), 0);
  // From here next holds the old voting with its voters, and a second swap brings it back whole.
  std::swap(FVotings[channel], next);
  try {
    Save(FVotings);
  } catch (...) {
    std::swap(FVotings[channel], next);
    throw;
  }
  // The save covered all channels, so votes waiting in the others are no longer pending. After a
  // failure the flag is left alone, as those votes still wait.
  FUnsaved = false;
  return FVotings[channel];
}

TVoteResult TVotings::Vote(size_t channel, int32_t votingId, int32_t option, const TVoter& voter) {
  // The id must match so that a vote sent before Start replaced the voting is not counted in the
  // new one. All tests come before the first change, so a refused vote leaves no trace.
  if (!Current(channel) || FVotings[channel].Id != votingId) return TVoteResult::NoSuchVoting;
  TVoting& v = FVotings[channel];
  if (v.Voters.count(voter) != 0) return TVoteResult::AlreadyVoted;
  if (option < 0 || static_cast<size_t>(option) >= v.Options.size()) return TVoteResult::NoSuchOption;
  if (v.Voters.size() >= FMaxVoters) return TVoteResult::TooManyVoters;
  v.Voters.insert(voter);
  // Votes has as many entries as Options, both from Start and from loading, so the option tested
  // above is a valid index here too.
  ++v.Votes[static_cast<size_t>(option)];
  FUnsaved = true;
  return TVoteResult::Counted;
}

void TVotings::SaveVotes() {
  if (!FUnsaved) return;
  Save(FVotings);
  // Reached only when the save did not throw; otherwise the flag stays up and the next call tries
  // again.
  FUnsaved = false;
}

}  // namespace chatserver
