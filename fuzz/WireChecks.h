// Checks shared by the targets of the reply readers: numbers taken from five-digit fields, and the
// text a reply's offset field points at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chat/Wire.h"
#include "fuzz/FuzzCheck.h"

namespace fuzz {

inline bool InField(int32_t v) { return v >= 0 && v <= wire::MaxFieldValue; }

// The tail located by the offset field at offsetPos, as the windows read it; a tail that was found has
// an offset its field can hold and is always the end of the payload, however the offset lies.
inline wire::TTail ReadCheckedTail(std::string_view payload, size_t offsetPos) {
  const wire::TTail tail = wire::ReadTail(payload, offsetPos);
  if (tail.Valid) {
    FUZZ_CHECK(InField(tail.Offset));
    FUZZ_CHECK(EndsWith(payload, tail.Text));
  }
  return tail;
}

}  // namespace fuzz
