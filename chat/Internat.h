// The language table: every text the chat shows comes from a language file of "key=text" lines (1251).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Format.h"

class TInternatSettings {
public:
  // The file's lines. False when the file cannot be read (missing, a folder, locked, or larger than any
  // language file): the table is then empty and every key reads as "".
  bool LoadFromFile(const std::string& path);
  // Lines end with CR LF, a lone CR or a lone LF.
  void LoadFromText(std::string_view text);

  // The text after the first "=" of the first line whose key (before that "=") is `key`, compared
  // without regard to letter case, Cyrillic included; "" when there is none.
  std::string GetText(std::string_view key) const;
  // GetText(key) as a format pattern. A pattern that does not fit its arguments (the file is editable)
  // raises EConvertError.
  std::string FormatText(std::string_view key, std::initializer_list<TVarRec> args) const;

  size_t LineCount() const { return FLines.size(); }

private:
  std::vector<std::string> FLines;
  std::unordered_map<std::string, size_t> FIndex;  // upper-cased key -> first line with it
};
