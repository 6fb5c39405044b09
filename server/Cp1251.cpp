/*
 * Converts text between UTF-8 and Windows-1251, folds case and makes text fit to print. CodePoint
 * and ToByte map single characters in each direction over one shared table, and the public
 * functions loop over them. Input that does not convert to 1251 throws, while the way back to
 * UTF-8 substitutes U+FFFD for the unassigned byte.
 */
#include "Cp1251.h"

#include <cstdint>
#include <stdexcept>

namespace chatserver {

namespace {

// Code points of the bytes 0x80..0xFF; 0 marks the unassigned 0x98.
constexpr uint16_t High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Gives 0 for the unassigned 0x98, so callers must deal with 0 before encoding the result.
uint16_t CodePoint(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return static_cast<uint16_t>(0x0410 + (b - 0xC0));  // А..я in order
  return High[b - 0x80];
}

bool ToByte(uint32_t cp, unsigned char& out) {
  if (cp < 0x80) {
    out = static_cast<unsigned char>(cp);
    return true;
  }
  if (cp >= 0x0410 && cp <= 0x044F) {
    out = static_cast<unsigned char>(0xC0 + (cp - 0x0410));
    return true;
  }
  // 64 entries suffice: bytes from 0xC0 up are computed by the range above, not looked up.
  for (int i = 0; i < 64; ++i)
    if (High[i] != 0 && High[i] == cp) {
      out = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  return false;
}

// Encodes up to three bytes, enough for code points to 0xFFFF. 0x0416 becomes D0 96 and 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Being noreturn, it lets the decoder's last branch leave cp and len unset.
[[noreturn]] void Bad(size_t at, const char* what) {
  throw std::runtime_error(std::string(what) + " at byte " + std::to_string(at));
}

}  // namespace

std::string Utf8To1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    uint32_t cp;
    size_t len;
    if (lead < 0x80) {
      cp = lead;
      len = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      len = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      len = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      len = 4;
    } else {
      Bad(i, "invalid UTF-8");
    }
    // Must precede the loop below, which reads len - 1 bytes past the lead without checking the
    // end.
    if (utf8.size() - i < len) Bad(i, "truncated UTF-8 sequence");
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) Bad(i, "invalid UTF-8");
      // Each continuation byte adds six bits: D0 96 starts as 0x10 and becomes 0x416, which ToByte
      // turns into 0xC6.
      cp = (cp << 6) | (c & 0x3F);
    }
    static const uint32_t Least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Without this, C1 81 would decode to 0x41 and pass as a second spelling of "A".
    if (cp < Least[len]) Bad(i, "overlong UTF-8 sequence");
    unsigned char b;
    if (!ToByte(cp, b)) Bad(i, "character not representable in Windows-1251");
    out += static_cast<char>(b);
    i += len;
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) {
    const uint16_t cp = CodePoint(static_cast<unsigned char>(c));
    AppendUtf8(out, cp == 0 ? 0xFFFD : cp);
  }
  return out;
}

// Works byte for byte, so the length is kept, and does not depend on the locale.
std::string FoldCase1251(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') {
      c = static_cast<char>(b + 32);
      continue;
    }
    if (b >= 0xC0 && b <= 0xDF) {
      c = static_cast<char>(b + 32);
      continue;
    }
    // The capitals above 0x7F outside А..Я: fold through their code points, whose lower-case
    // forms lie 0x50 (Ѐ..Џ -> ѐ..џ) or 1 (Ґ -> ґ) above them.
    if (b >= 0x80) {
      const uint16_t cp = CodePoint(b);
      uint32_t lower = 0;
      if (cp >= 0x0400 && cp <= 0x040F) lower = cp + 0x50;
      else if (cp == 0x0490) lower = 0x0491;
      unsigned char lb;
      // Byte 0xA8 is 0x0401, folds to 0x0451 and comes back as 0xB8. Bytes with no lower-case form
      // stay as they are.
      if (lower != 0 && ToByte(lower, lb)) c = static_cast<char>(lb);
    }
  }
  return out;
}

std::string Printable(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size());
  for (char c : cp1251) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else if (b == '\\') {
      // Doubled so that a typed "\x0a" cannot be mistaken for an escaped line feed.
      out += "\\\\";
    } else {
      AppendUtf8(out, b < 0x80 ? b : (CodePoint(b) == 0 ? 0xFFFD : CodePoint(b)));
    }
  }
  return out;
}

}  // namespace chatserver
