// A program folder for the main window in a test: the default skin, a language file and the settings
// naming it, in a temporary folder of its own.
#pragma once

#include <string>

#include "platform/Files.h"
#include "tests/TempFolder.h"

namespace quillotest {

class TProgramFolder : public TTempFolder {
public:
  // language: the lines of the folder's test.lan.
  explicit TProgramFolder(const std::string& language = "empty=\r\n") {
    CopyIn(ExecutableFolder() + "Default.skn", "Default.skn");
    Write("test.lan", language);
    Write("quillochat.ini", "[chat]\r\nlangfile=test.lan\r\n");
  }
};

}  // namespace quillotest
