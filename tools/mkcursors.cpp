// Build-time tool: writes the program's two cursors and the resource script that names them.
//   mkcursors <output folder>
// The .rc names the .cur files relative to its own folder, which windres searches.

#include "chat/ChatPictures.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkcursors: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: mkcursors <output folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';

  const std::string rc =
      "VL_JUMP_CURSOR CURSOR \"VL_JUMP_CURSOR.cur\"\n"
      "ICQ_CURSOR CURSOR \"ICQ_CURSOR.cur\"\n";
  try {
    const bool ok = WriteFile(dir + "VL_JUMP_CURSOR.cur", pictures::JumpCursorFile()) &&
                    WriteFile(dir + "ICQ_CURSOR.cur", pictures::IcqCursorFile()) &&
                    WriteFile(dir + "cursors.rc", std::vector<uint8_t>(rc.begin(), rc.end()));
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkcursors: %s\n", e.what());
    return 1;
  }
}
