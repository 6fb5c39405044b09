// Windows-1251 helpers for the server: everything on the wire and in the state files is 1251;
// configuration files and the log are UTF-8 for the people who edit and read them.
#pragma once

#include <string>
#include <string_view>

namespace chatserver {

// Throws std::runtime_error naming the offending byte offset when the text is not valid UTF-8 or
// holds a character that Windows-1251 cannot represent.
std::string Utf8To1251(std::string_view utf8);

// Every 1251 byte has a character; the one unassigned byte (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Lower case for comparing names without regard to case, Cyrillic letters included.
std::string FoldCase1251(std::string_view text);

// For the log: 1251 converted to UTF-8 with control bytes written as \xNN, so a nickname cannot
// forge log lines.
std::string Printable(std::string_view cp1251);

}  // namespace chatserver
