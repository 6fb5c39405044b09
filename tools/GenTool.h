// The frame of the generators that run during the build: one argument naming the output folder, files
// written whole, errors on stderr; exit code 0 when every file was written, 1 on an error, 2 on misuse.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace gentool {

// Writes a file of the output folder; false (after saying so) when it cannot.
using TWrite = std::function<bool(const std::string& name, const std::vector<uint8_t>& bytes)>;

inline int Run(const char* tool, int argc, char** argv, const std::function<bool(const TWrite&)>& generate) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: %s <output folder>\n", tool);
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';
  const TWrite write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return static_cast<bool>(out);
  };
  try {
    return generate(write) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
    return 1;
  }
}

}  // namespace gentool
