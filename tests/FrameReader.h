// Reads whole frames ("<length>.<payload>") from a scripted server's connection.
#pragma once

#include <optional>
#include <string>

#include "tests/ScriptedPeer.h"

namespace quillotest {

class TFrameReader {
public:
  explicit TFrameReader(TPeerConnection& c) : FConnection(c) {}
  // The next payload; nothing when the client has closed.
  std::optional<std::string> Next() {
    for (;;) {
      const size_t dot = FBuffer.find('.');
      if (dot != std::string::npos) {
        const size_t length = std::stoul(FBuffer.substr(0, dot));
        if (FBuffer.size() >= dot + 1 + length) {
          std::string payload = FBuffer.substr(dot + 1, length);
          FBuffer.erase(0, dot + 1 + length);
          return payload;
        }
      }
      const std::string more = FConnection.ReadSome();
      if (more.empty()) return std::nullopt;
      FBuffer += more;
    }
  }

private:
  TPeerConnection& FConnection;
  std::string FBuffer;
};

}  // namespace quillotest
