// The catalogue of language-file keys: every key the client looks up, with the arguments the formatted
// ones take. Language files are checked against it, and so are the look-ups in the code.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

struct TLangKey {
  std::string_view Key;   // lower-case ASCII, as the code asks for it
  // One letter per argument, in order: 's' a string, 'd' an integer. Empty for a plain text, which is
  // shown as it is and must not be used as a pattern.
  std::string_view Args;

  bool IsFormatted() const { return !Args.empty(); }
};

constexpr size_t kLangKeyCount = 149;

// In the order the language files list them.
const std::array<TLangKey, kLangKeyCount>& LangKeys();

// The entry of a key, compared without regard to ASCII letter case as the language table compares
// keys; nullptr for a key the client does not use.
const TLangKey* FindLangKey(std::string_view key);
