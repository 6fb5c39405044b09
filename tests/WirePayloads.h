// Payloads a chat server sends about the people of a channel, for tests that play the server.
#pragma once

#include <string>

#include "chat/Wire.h"

namespace quillotest {

// "W": someone is in the channel (arrived: came in just now, else was there at the login).
inline std::string PresentPayload(const std::string& name, int id, int portrait, int colour, bool arrived = true) {
  return "W00027" + wire::FormatNumber5(portrait) + wire::FormatNumber5(colour) + (arrived ? "00001" : "00000") +
         wire::FormatNumber5(id) + name;
}

// "L": someone left the channel.
inline std::string LeftPayload(const std::string& name, int id, int portrait, int colour) {
  return "L00022" + wire::FormatNumber5(portrait) + wire::FormatNumber5(colour) + wire::FormatNumber5(id) + name;
}

}  // namespace quillotest
