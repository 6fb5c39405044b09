// Files named by 1251 paths, opened through the wide API so that Cyrillic folder names work on any locale.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

class EFileError : public std::runtime_error {
public:
  explicit EFileError(const std::string& message) : std::runtime_error(message) {}
};

// A file created (or emptied) for writing; closed with the object.
class TFileWriter {
public:
  explicit TFileWriter(const std::string& path);
  ~TFileWriter();
  TFileWriter(const TFileWriter&) = delete;
  TFileWriter& operator=(const TFileWriter&) = delete;

  // All bytes or an EFileError.
  void Write(std::string_view bytes);

private:
  std::string FPath;
  HANDLE FHandle = INVALID_HANDLE_VALUE;
};

// The folder of the running program, with a trailing backslash. EFileError when it cannot be found.
std::string ExecutableFolder();
