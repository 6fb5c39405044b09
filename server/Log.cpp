/*
 * Puts a local time stamp, the log's name and the level before a text and hands the line to the
 * sink, or without one to stderr.
 */
#include "Log.h"

#include <cstdio>
#include <ctime>

namespace chatserver {

TLog::TLog(std::string name, TSink sink) : FName(std::move(name)), FSink(std::move(sink)) {}

void TLog::Write(const char* level, const std::string& text) const {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  // The level is joined directly to the text, so it must bring its own separator.
  const std::string line = std::string(stamp) + " " + FName + ": " + level + text;
  if (FSink) {
    FSink(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

}  // namespace chatserver
