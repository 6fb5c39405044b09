/*
 * Passes chat lines and status messages between the sessions of one channel, after the sender
 * fields have been replaced with what the server itself holds. A payload that the restamping
 * rejects is dropped without an answer.
 */
#include "Desks.h"

namespace chatserver {

void TRelay::Register(TDispatchTable& table) {
  table.Add("t", [this](TSession& s, std::string_view p) { PublicLine(s, p); });
  table.Add("p", [this](TSession& s, std::string_view p) { PrivateLine(s, p); });
  table.Add("Q", [this](TSession& s, std::string_view p) { Status(s, p); });
}

void TRelay::PublicLine(TSession& from, std::string_view payload) {
  const auto line = proto::RestampChatLine(payload, from.Person);
  if (!line) return;
  FHub.Broadcast(from.Channel, *line);  // the speaker too: clients show their own lines as they return
}

// The addressee is looked up in the sender's own channel alone. A line that finds nobody goes back
// with its code changed, so the sender can tell it was not delivered.
void TRelay::PrivateLine(TSession& from, std::string_view payload) {
  auto line = proto::RestampChatLine(payload, from.Person);
  if (!line) return;
  if (TSession* to = FindInChannel(FHub, from.Channel, proto::PrivateAddressee(*line))) {
    FHub.Send(*to, *line);
    return;
  }
  (*line)[0] = 'P';  // undelivered: back to the sender, same layout
  FHub.Send(from, *line);
}

void TRelay::Status(TSession& from, std::string_view payload) {
  const auto message = proto::RestampStatus(payload, from.Person.Id);
  if (!message) return;
  if ((*message)[1] == 'T') {
    FHub.Broadcast(from.Channel, *message, &from);
    return;
  }
  if (TSession* to = FindInChannel(FHub, from.Channel, proto::Field(*message, 8).value_or(-1)))
    FHub.Send(*to, *message);
}

}  // namespace chatserver
