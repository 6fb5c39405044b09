// The language table from its text: lines, keys and lookups. Pure C++, no files and no Win32.
#include "chat/Internat.h"

#include "platform/Text.h"

void TInternatSettings::LoadFromText(std::string_view text) {
  FLines.clear();
  FIndex.clear();
  size_t start = 0;
  // The loop goes one step past the end, so a last line without a terminator is stored too.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    // Blank lines between others are kept, but a terminator at the very end adds no empty line:
    // "a\r\n" gives one line, as i and start are both 3 on the last pass.
    if (i < text.size() || i > start) FLines.emplace_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  for (size_t n = 0; n < FLines.size(); ++n) {
    const size_t eq = FLines[n].find('=');
    if (eq == std::string::npos) continue;
    FIndex.emplace(AnsiUpperCase(std::string_view(FLines[n]).substr(0, eq)), n);  // the first line wins
  }
}

std::string TInternatSettings::GetText(std::string_view key) const {
  auto it = FIndex.find(AnsiUpperCase(key));
  if (it == FIndex.end()) return {};
  const std::string& line = FLines[it->second];
  // Indexed lines contain "=", so find succeeds here; "a=b=c" yields "b=c".
  return line.substr(line.find('=') + 1);
}

std::string TInternatSettings::FormatText(std::string_view key, std::initializer_list<TVarRec> args) const {
  return Format(GetText(key), args);
}
