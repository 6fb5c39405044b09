// The core of every file the program writes: one way to give a file new content without ever leaving a
// part of it on disk, one kind of error naming the file and the system's reason, and the tests' seam
// that makes a file unwritable. It sits below the INI files, which write through it too.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class EFileError : public std::runtime_error {
public:
  explicit EFileError(const std::string& message) : std::runtime_error(message) {}
};

// A file that could not be written, with the system's reason; the message names both.
class EFileWriteError : public EFileError {
public:
  EFileWriteError(const std::string& fileName, unsigned long code);
  const std::string& FileName() const { return FFileName; }
  unsigned long Code() const { return FCode; }

private:
  std::string FFileName;
  unsigned long FCode;
};

// For tests: while one lives, every writer of this unit fails on the named files as the system fails on
// a file the user may not write (ERROR_ACCESS_DENIED), after it has done all it would do before that.
// A permission bit cannot stand in for it: the tests run as root under Wine, where it stops nothing.
class TRefusedWrites {
public:
  explicit TRefusedWrites(const std::vector<std::string>& paths);
  ~TRefusedWrites();
  TRefusedWrites(const TRefusedWrites&) = delete;
  TRefusedWrites& operator=(const TRefusedWrites&) = delete;

  // Whether a write to path (any spelling of it) is refused by the innermost living one.
  static bool Refuses(const std::string& path);

private:
  std::vector<std::wstring> FPaths;
  TRefusedWrites* FOuter;
};

// Gives a file new content: the bytes go to a new file in the same folder, reach the disk, and that file
// then takes the old one's place. So the file is always the old one or the whole new one: a failure
// leaves the old file byte for byte and no temporary file behind. EFileWriteError naming path.
void ReplaceFileBytes(const std::string& path, std::string_view bytes);

// Puts a finished file in the place of target (both in one folder), replacing it. EFileWriteError naming
// target; source stays where it was then.
void MoveFileOver(const std::string& source, const std::string& target);

// The system's own text for an error code, in 1251, without the trailing line break.
std::string SystemErrorText(unsigned long code);
