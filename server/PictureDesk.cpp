#include "Desks.h"

#include "Cp1251.h"

namespace chatserver {

void TPictureDesk::Register(TDispatchTable& table) {
  table.Add("gg", [this](TSession& s, std::string_view p) { Names(s, p); });
  table.Add("gn", [this](TSession& s, std::string_view p) { Name(s, p); });
  table.Add("gb", [this](TSession& s, std::string_view p) { Picture(s, p); });
}

void TPictureDesk::Names(TSession& s, std::string_view payload) {
  FHub.Send(s, proto::PictureNames(FLibrary.Names(payload.substr(2))));
}

void TPictureDesk::Name(TSession& s, std::string_view payload) {
  const auto number = proto::Field(payload, 8);
  const auto group = proto::Tail(payload, 3);
  if (!number || !group) return;
  const auto& names = FLibrary.Names(*group);
  // An empty name tells the client the group has no picture of that number.
  const size_t n = static_cast<size_t>(*number);
  FHub.Send(s, proto::WithTail("Gn", n < names.size() ? names[n] : std::string()));
}

void TPictureDesk::Picture(TSession& s, std::string_view payload) {
  const auto path = proto::Tail(payload, 3);
  if (!path) return;
  // "group\name": the group never holds a backslash, so the first one separates.
  const size_t slash = path->find('\\');
  std::optional<std::string> data;
  if (slash != std::string::npos) data = FLibrary.Read(std::string_view(*path).substr(0, slash), std::string_view(*path).substr(slash + 1));
  if (!data) {
    FHub.Log().Warn("picture refused or missing: \"" + Printable(*path) + "\" from " + s.Link->PeerAddress());
    data.emplace();  // an empty picture: the client goes on with the next one
  }
  FHub.Send(s, proto::WithTail("Gb", *data));
}

}  // namespace chatserver
