// Window region masks (.msk): a 32-bit little-endian byte count, then that many bytes of a Windows
// RGNDATA block (header, then one rectangle per band of rows with the same horizontal extent).
#pragma once

#include <cstdint>
#include <vector>

namespace art {

// A rectangle of width x height with corners rounded to `radius`.
std::vector<uint8_t> RoundRectRegion(int width, int height, int radius);

}  // namespace art
