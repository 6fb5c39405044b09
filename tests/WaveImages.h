// WAV file images of any format, built byte by byte independently of the code under test.
#pragma once

#include <cstdint>
#include <vector>

namespace quillotest {

// A RIFF WAVE with a format chunk of `fmtLength` bytes (tag, one channel, 8000 samples a second, the
// given block size and, from 18 bytes on, the given size of the extra bytes; the rest filled), then a
// data chunk of 64 bytes.
inline std::vector<uint8_t> WaveOfFormat(uint16_t tag, uint32_t fmtLength, uint16_t extra, uint16_t blockAlign) {
  std::vector<uint8_t> fmt;
  auto put16 = [](std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
  };
  put16(fmt, tag);
  put16(fmt, 1);
  put32(fmt, 8000);
  put32(fmt, 4055);
  put16(fmt, blockAlign);
  put16(fmt, tag == 1 || tag == 3 ? 16 : 4);
  if (fmtLength >= 18) put16(fmt, extra);
  fmt.resize(fmtLength, 0x5A);
  const uint32_t pad = fmtLength & 1;  // chunks are padded to even sizes
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
  put32(w, 4 + 8 + fmtLength + pad + 8 + 64);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(w, fmtLength);
  w.insert(w.end(), fmt.begin(), fmt.end());
  if (pad) w.push_back(0);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(w, 64);
  w.insert(w.end(), 64, 0x11);
  return w;
}

}  // namespace quillotest
