// JPEG pictures of skins (the log background) through libjpeg-turbo.
//
// libjpeg reports fatal errors by calling a handler that must not return; ours jumps back into the
// small C-style function that called the library, so a damaged picture becomes an EJpegError and never
// ends the program. Declared sizes are checked before any pixel memory is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Bmp.h"

class EJpegError : public std::runtime_error {
public:
  explicit EJpegError(const std::string& message) : std::runtime_error(message) {}
};

struct TJpegLimits {
  uint32_t MaxSide = 16384;            // pixels, either way
  uint64_t MaxPixels = 16u * 1024 * 1024;
  int MaxScans = 256;                  // a progressive file with thousands of scans only costs time
  size_t MaxLibraryMemory = 192u * 1024 * 1024;  // libjpeg's own work memory
};

struct TJpegSize {
  uint32_t Width = 0, Height = 0;
};

// The picture's size from its header, without decoding anything; EJpegError when there is no header.
TJpegSize ReadJpegSize(const uint8_t* data, size_t size);

// Decodes a JPEG file image into a 24-bit bottom-up picture. Data that ends early or holds damaged
// entropy-coded segments decodes as far as it goes (libjpeg's warnings are not fatal); anything the
// library cannot decode at all raises EJpegError.
bmp::TDib DecodeJpeg(const uint8_t* data, size_t size, const TJpegLimits& limits = TJpegLimits());

struct TJpegEncodeOptions {
  int Quality = 85;                    // 1..100
  bool Progressive = false;
};

// Encodes a picture (any bit depth) as a baseline or progressive JFIF file image.
std::vector<uint8_t> EncodeJpeg(const bmp::TDib& picture, const TJpegEncodeOptions& options = TJpegEncodeOptions());
