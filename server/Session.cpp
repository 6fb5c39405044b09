/*
 * Keeps two views of the users present, a list per channel in join order and a map by id, plus a
 * separate memory of recent departures. Join fills both views and Leave clears both, so a
 * session's id and channel must not change between the two calls. The roster holds plain pointers
 * and owns no session, so a session has to leave before it is destroyed.
 */
#include "Session.h"

#include "Cp1251.h"

#include <algorithm>

namespace chatserver {

constexpr int32_t MaxUserId = 65535;

TRoster::TRoster(size_t channelCount) : FChannels(channelCount) {}

// The id is not reserved until Join lists it. The size check guarantees that the loop ends, since
// with fewer than 65535 entries some number in the range is free.
int32_t TRoster::FreeId() {
  if (FById.size() >= static_cast<size_t>(MaxUserId)) return 0;
  for (;;) {
    FLastId = FLastId >= MaxUserId ? 1 : FLastId + 1;
    if (!FById.count(FLastId)) return FLastId;
  }
}

void TRoster::Join(TSession& s) {
  FChannels.at(s.Channel).push_back(&s);
  FById[s.Person.Id] = &s;
}

void TRoster::Leave(TSession& s) {
  const auto it = FById.find(s.Person.Id);
  // The pointer is compared too: a session that never joined must not remove the user who holds
  // the same id.
  if (it == FById.end() || it->second != &s) return;
  FById.erase(it);
  auto& members = FChannels.at(s.Channel);
  members.erase(std::find(members.begin(), members.end(), &s));
}

bool TRoster::Contains(const TSession& s) const {
  const auto it = FById.find(s.Person.Id);
  return it != FById.end() && it->second == &s;
}

TSession* TRoster::Find(int32_t id) const {
  const auto it = FById.find(id);
  return it == FById.end() ? nullptr : it->second;
}

bool TRoster::NicknameInUse(size_t channel, std::string_view nickname) const {
  const std::string folded = FoldCase1251(nickname);
  for (const TSession* m : FChannels.at(channel))
    if (FoldCase1251(m->Person.Nickname) == folded) return true;
  return false;
}

std::string TRoster::ChannelNumbers() const {
  std::string out;
  for (size_t c = 0; c < FChannels.size(); ++c)
    for (size_t i = 0; i < FChannels[c].size(); ++i) out += std::to_string(c) + '\r';
  return out;
}

TReturnMemory::TReturnMemory(double seconds, size_t capacity) : FSeconds(seconds), FCapacity(capacity) {}

std::string TReturnMemory::Key(size_t channel, std::string_view address, std::string_view nickname) {
  return std::to_string(channel) + '\n' + std::string(address) + '\n' + std::string(nickname);
}

void TReturnMemory::Remember(size_t channel, std::string_view address, std::string_view nickname, int64_t now) {
  if (FSeconds <= 0) return;
  // Bounded: stale entries go first, and if that is not enough the memory starts afresh.
  if (FLeft.size() >= FCapacity) {
    // The limit matches the one in Recall: with 60 seconds, an entry made at 100 is stale from 160
    // on.
    for (auto it = FLeft.begin(); it != FLeft.end();)
      it = now - it->second >= FSeconds ? FLeft.erase(it) : std::next(it);
    if (FLeft.size() >= FCapacity) FLeft.clear();
  }
  FLeft[Key(channel, address, nickname)] = now;
}

bool TReturnMemory::Recall(size_t channel, std::string_view address, std::string_view nickname, int64_t now) {
  const auto it = FLeft.find(Key(channel, address, nickname));
  if (it == FLeft.end()) return false;
  const bool recent = now - it->second < FSeconds;
  // Erased even when too old, so one departure serves at most one return.
  FLeft.erase(it);
  return recent;
}

}  // namespace chatserver
