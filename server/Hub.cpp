/*
 * Helpers that request handlers use to check the target or the user's rights, and the lookup that
 * picks a handler by the code a payload begins with.
 */
#include "Hub.h"

#include "Cp1251.h"
#include "Notices.h"

namespace chatserver {

TSession* FindInChannel(THub& hub, size_t channel, int32_t id) {
  TSession* s = hub.Roster().Find(id);
  return s && s->Channel == channel ? s : nullptr;
}

bool RequireModerator(THub& hub, TSession& s) {
  if (s.Moderator) return true;
  hub.Notice(s, notices::NoRights);
  return false;
}

std::string Who(const TSession& s) {
  return "\"" + Printable(s.Person.Nickname) + "\"@" + (s.Link ? s.Link->PeerAddress() : std::string("?"));
}

void TDispatchTable::Add(std::string code, TRequestHandler handler) { FHandlers[std::move(code)] = std::move(handler); }

const TRequestHandler* TDispatchTable::Find(std::string_view payload) const {
  // With only "m" registered, "mt" misses at length 2 and matches at length 1; an empty payload
  // skips both lengths and gives nullptr.
  for (size_t len = 2; len >= 1; --len) {
    if (payload.size() < len) continue;
    const auto it = FHandlers.find(payload.substr(0, len));
    if (it != FHandlers.end()) return &it->second;
  }
  return nullptr;
}

}  // namespace chatserver
