// What every fuzz target needs: a check that stops the run (libFuzzer then reports the input as a
// crash and keeps it), and views of the input as the readers take it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::BrokenInvariant(#condition, __FILE__, __LINE__))

namespace fuzz {

[[noreturn]] inline void BrokenInvariant(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

inline bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Whether a check function of the "throws on bad input" kind accepts the bytes.
template <class TError, class TCheck>
bool Accepts(TCheck check, const uint8_t* data, size_t size) {
  try {
    check(data, size);
    return true;
  } catch (const TError&) {
    return false;
  }
}

}  // namespace fuzz
