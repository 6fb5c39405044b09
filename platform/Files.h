// Files named by 1251 paths, opened through the wide API so that Cyrillic folder names work on any locale.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

#include "platform/FileReplace.h"

// A file created (or emptied) for writing; closed with the object. What it held is lost at once: for a
// file whose old content must survive a failure, ReplaceFileBytes.
class TFileWriter {
public:
  explicit TFileWriter(const std::string& path);
  ~TFileWriter();
  TFileWriter(const TFileWriter&) = delete;
  TFileWriter& operator=(const TFileWriter&) = delete;

  // All bytes or an EFileWriteError.
  void Write(std::string_view bytes);

private:
  std::string FPath;
  HANDLE FHandle = INVALID_HANDLE_VALUE;
};

// Reads a whole file of at most maxBytes. False when it cannot be opened or read, or is larger.
bool ReadFileBytes(const std::string& path, uint64_t maxBytes, std::string& bytes);

// Names of the files in folder (with a trailing backslash) matching a wildcard such as "*.lan", in the
// order the file system lists them; folders are left out.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& mask);

// Whether path names an existing file (not a folder).
bool FileExists(const std::string& path);

// The folder of the running program, with a trailing backslash. EFileError when it cannot be found.
std::string ExecutableFolder();
