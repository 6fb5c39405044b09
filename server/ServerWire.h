// The server's side of the wire: the messages only a server builds, and readers for the requests
// only a server reads. Framing, number fields and the shared layouts come from chat/Wire.h.
#pragma once

#include "chat/Wire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chatserver::proto {

// Pseudo-channels of the login message: the picture service and the user-count probe.
constexpr int32_t PictureChannel = 30000;
constexpr int32_t ProbeChannel = 30004;

// What the server knows about a user and puts into every message about them.
struct TPerson {
  int32_t Id = 0;
  int32_t Portrait = 0;
  int32_t Colour = 0;
  std::string Nickname;
};

// ---- server to client ----

std::string YourId(int32_t id);                          // "N"
std::string Present(const TPerson& who, bool arrived);   // "W": flag 0 already here, 1 just arrived
std::string Left(const TPerson& who);                    // "L"
// A one-letter code, the offset 7 and a text: "M" (server message), "H" (move to the named
// server), "U" (users per channel).
std::string WithTail(char code, std::string_view text);
// A two-letter code, the offset 8 and a text: "mT", "Fg", "Ig", "Vg", "Vr", "Gn", "Gb".
std::string WithTail(std::string_view code, std::string_view text);
// "Gg": the names, each ended by CR, directly after the code.
std::string PictureNames(const std::vector<std::string>& names);
// Lines each ended by CR, as lists and votings carry them. A CR inside a line would start a new
// one on the client, so it is turned into a blank.
std::string CrLines(const std::vector<std::string>& lines);

// ---- client to server ----

struct TLogin {
  int32_t Portrait = 0, Colour = 0, Channel = 0, Version = 0;
  std::string Nickname;
};
std::optional<TLogin> ReadLogin(std::string_view payload);

// "t" and "p" with the speaker's portrait, colour, id and nickname replaced by what the server
// knows; everything else (extra fields, the addressee, the text) stays. Nothing when malformed.
std::optional<std::string> RestampChatLine(std::string_view payload, const TPerson& speaker);
// The addressee of a restamped "p" (position 27).
int32_t PrivateAddressee(std::string_view restamped);
// "Q" with the sender field replaced by the true id; nothing when malformed.
std::optional<std::string> RestampStatus(std::string_view payload, int32_t senderId);

// A number field, or nothing when it is not five digits.
std::optional<int32_t> Field(std::string_view payload, size_t pos1);
// The text from the offset held in the field at offsetPos to the end.
std::optional<std::string> Tail(std::string_view payload, size_t offsetPos);
// Two texts: the first from the offset at firstPos up to the offset at secondPos, the second
// from there to the end ("ia", "ie").
std::optional<std::pair<std::string, std::string>> TwoTails(std::string_view payload, size_t firstPos,
                                                            size_t secondPos);
// The lines of a CR-separated list; text after the last CR is not a line.
std::vector<std::string> SplitCrLines(std::string_view text);

}  // namespace chatserver::proto
