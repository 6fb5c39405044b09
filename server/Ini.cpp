/*
 * Parses the text in one pass into a list of entries in file order, plus an index from folded
 * section and key to the entry that counts. Lookups fold their arguments the same way, so both
 * sides have to go through Fold. Get marks entries as read and Unread lists the rest, so Unread is
 * meaningful only after the configuration has been fetched.
 */
#include "Ini.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace chatserver {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Only A to Z change; the bytes of UTF-8 letters outside ASCII pass through, so those must match
// exactly.
std::string TIniFile::Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

TIniFile TIniFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open the file");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error(path + ": cannot read the file");
  return Parse(text.str(), path);
}

TIniFile TIniFile::Parse(std::string_view text, const std::string& origin) {
  TIniFile ini;
  ini.FOrigin = origin;
  // A UTF-8 byte order mark would otherwise become part of the first line and hide its '['.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string section;
  bool inSection = false;
  int lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    const size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    const std::string where = origin + ":" + std::to_string(lineNo) + ": ";
    if (line.front() == '[') {
      // A lone "[" fails here too, its last character being '[', so the size minus 2 below cannot
      // wrap around.
      if (line.back() != ']') throw std::runtime_error(where + "a section line must end with ']'");
      section = std::string(Trim(line.substr(1, line.size() - 2)));
      if (section.empty()) throw std::runtime_error(where + "empty section name");
      inSection = true;
      ini.FSections[Fold(section)] = true;
      continue;
    }
    // The first '=' splits the line: "a = b=c" gives key "a" and value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      throw std::runtime_error(where + "expected \"key = value\", a [section] or a comment");
    if (!inSection) throw std::runtime_error(where + "a key before the first [section]");
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) throw std::runtime_error(where + "empty key name");
    std::string_view value = Trim(line.substr(eq + 1));
    // The length check leaves a lone quote as it is; blanks inside the quotes survive because
    // trimming came before.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    ini.FEntries.push_back({section, std::string(key), std::string(value), lineNo});
    // A repeated key points the index at its newest entry while the older one stays in the list.
    // Parsed names cannot hold a line break, so it separates section and key unambiguously.
    ini.FIndex[Fold(section) + '\n' + Fold(key)] = ini.FEntries.size() - 1;
  }
  return ini;
}

const TIniFile::TEntry* TIniFile::Find(std::string_view section, std::string_view key) const {
  const auto it = FIndex.find(Fold(section) + '\n' + Fold(key));
  return it == FIndex.end() ? nullptr : &FEntries[it->second];
}

std::optional<std::string> TIniFile::Get(std::string_view section, std::string_view key) const {
  const TEntry* e = Find(section, key);
  if (!e) return std::nullopt;
  // Earlier, overridden values of the same key count as read too.
  const std::string s = Fold(section), k = Fold(key);
  for (const TEntry& other : FEntries)
    if (Fold(other.Section) == s && Fold(other.Key) == k) other.Read = true;
  return e->Value;
}

bool TIniFile::HasSection(std::string_view section) const {
  return FSections.count(Fold(section)) != 0;
}

std::string TIniFile::Where(std::string_view section, std::string_view key) const {
  const TEntry* e = Find(section, key);
  return FOrigin + ":" + (e ? std::to_string(e->Line) : std::string("?"));
}

std::vector<std::string> TIniFile::Unread() const {
  std::vector<std::string> out;
  for (const TEntry& e : FEntries)
    if (!e.Read)
      out.push_back(FOrigin + ":" + std::to_string(e.Line) + ": [" + e.Section + "] " + e.Key);
  return out;
}

}  // namespace chatserver
