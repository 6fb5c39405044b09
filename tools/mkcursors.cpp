// Build-time tool: writes the program's two cursors and the resource script that names them.
//   mkcursors <output folder>
// The .rc names the .cur files relative to its own folder, which windres searches.

#include <string>
#include <vector>

#include "chat/ChatPictures.h"
#include "tools/GenTool.h"

int main(int argc, char** argv) {
  return gentool::Run("mkcursors", argc, argv, [](const gentool::TWrite& write) {
    const std::string rc =
        "VL_JUMP_CURSOR CURSOR \"VL_JUMP_CURSOR.cur\"\n"
        "ICQ_CURSOR CURSOR \"ICQ_CURSOR.cur\"\n";
    return write("VL_JUMP_CURSOR.cur", pictures::JumpCursorFile()) &&
           write("ICQ_CURSOR.cur", pictures::IcqCursorFile()) &&
           write("cursors.rc", std::vector<uint8_t>(rc.begin(), rc.end()));
  });
}
