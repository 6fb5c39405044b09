// A read-only INI file: "[section]" lines, "key = value" lines, comment lines starting with ';' or
// '#'. Section and key names compare without regard to ASCII case; blanks around names and values
// are dropped and one pair of double quotes around a value is removed. There are no inline
// comments, so a value may hold ';'. When a key appears twice in a section (or a section twice),
// the later value counts: a copy of a file with overrides appended is a valid configuration.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chatserver {

class TIniFile {
public:
  // Throws std::runtime_error "file:line: ..." for a line that is neither a section, a key nor a
  // comment, and when the file cannot be read.
  static TIniFile Load(const std::string& path);
  static TIniFile Parse(std::string_view text, const std::string& origin);

  // The value, and marks the key as read.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // "file:line" of a key, for error messages.
  std::string Where(std::string_view section, std::string_view key) const;
  // Keys never read by Get, as "file:line: [section] key": typing mistakes in a configuration.
  std::vector<std::string> Unread() const;

private:
  struct TEntry {
    std::string Section, Key, Value;  // names as written
    int Line = 0;
    mutable bool Read = false;
  };
  static std::string Fold(std::string_view s);
  const TEntry* Find(std::string_view section, std::string_view key) const;

  std::string FOrigin;
  std::vector<TEntry> FEntries;
  std::map<std::string, size_t> FIndex;  // folded "section\nkey" -> last entry
  std::map<std::string, bool> FSections;
};

}  // namespace chatserver
