// Checks of the icon and sound images a skin carries. Both are handed to Windows as they are (the tray
// icon, PlaySound from memory), and PlaySound trusts the sizes inside a WAV image, so every size they
// declare is checked against the bytes actually there before the system gets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class EMediaError : public std::runtime_error {
public:
  explicit EMediaError(const std::string& message) : std::runtime_error(message) {}
};

// A .ico file image: header, directory and every image (PNG, or a DIB with its colour and mask rows)
// inside the data. Throws EMediaError.
void CheckIconImage(const uint8_t* data, size_t size);

// A RIFF WAVE file image whose chunks, with a format and a data chunk, lie inside the data, and whose
// format chunk holds what the player reads of it (any format: PCM, ADPCM, GSM, extensible, ...).
// Throws EMediaError.
void CheckWaveImage(const uint8_t* data, size_t size);

// A .ico file image holding one 32-bit picture (with its AND mask) of premultiplied 0xAARRGGBB pixels,
// rows top-down, as icons are stored: straight (not premultiplied) colours, rows bottom-up.
std::vector<uint8_t> EncodeIconImage(const uint32_t* pixels, int width, int height);
