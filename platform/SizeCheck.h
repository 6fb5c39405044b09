// Byte counts of pictures and buffers are computed in 64 bits from the sizes that outside data declares.
// Whether such a count fits the process's size_t is a refusal that only the 32-bit program can reach:
// the check takes the size type as a parameter, so that its 32-bit answer is tested on any machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

template <class TSize = size_t>
constexpr bool FitsInMemory(uint64_t bytes) {
  return bytes <= std::numeric_limits<TSize>::max();
}

// What the 32-bit program answers, whatever the build this is compiled in.
static_assert(FitsInMemory<uint32_t>(0xFFFFFFFFu) && !FitsInMemory<uint32_t>(uint64_t{1} << 32),
              "a 32-bit size_t holds at most 4 GiB - 1");
