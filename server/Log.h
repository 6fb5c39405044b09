// The server's log: one line per event, "YYYY-MM-DD HH:MM:SS <server name>: <text>", in UTF-8.
// Texts from the wire go through Printable() first. Passwords are never handed to it.
#pragma once

#include <functional>
#include <string>

namespace chatserver {

class TLog {
public:
  using TSink = std::function<void(const std::string& line)>;
  // Without a sink the lines go to standard error.
  explicit TLog(std::string name, TSink sink = nullptr);

  void Info(const std::string& text) const { Write("", text); }
  void Warn(const std::string& text) const { Write("warning: ", text); }
  void Error(const std::string& text) const { Write("error: ", text); }
  void SetName(std::string name) { FName = std::move(name); }

private:
  void Write(const char* level, const std::string& text) const;

  std::string FName;
  TSink FSink;
};

}  // namespace chatserver
