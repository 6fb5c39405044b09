/*
 * Moves skins between disk and memory, leaving the format itself to ReadSkin and WriteSkin.
 * Loading measures the file, reads it whole into a buffer and parses that buffer; saving builds
 * all the bytes first, then hands them to ReplaceFileBytes. System failures on either path surface
 * as ESkinError of kind sekFile.
 */
#include "skins/SkinIO.h"

#include <windows.h>

#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"

namespace {

class TFileHandle {
public:
  explicit TFileHandle(HANDLE h) : FHandle(h) {}
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() { Close(); }
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null.
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return FHandle; }
  bool Close() {
    if (!Valid()) return true;
    const bool ok = CloseHandle(FHandle) != FALSE;
    // Makes a second Close, such as the destructor's, do nothing; closing twice could hit an
    // unrelated handle that reused the value.
    FHandle = INVALID_HANDLE_VALUE;
    return ok;
  }

private:
  HANDLE FHandle;
};

[[noreturn]] void FileError(const std::string& what, const std::string& fileName, DWORD code) {
  throw ESkinError(TSkinErrorKind::sekFile, what + " \"" + fileName + "\": " + SystemErrorText(code));
}

// Reads exactly `size` bytes or reports the file as unreadable.
void ReadExactly(const TFileHandle& file, uint8_t* into, size_t size, const std::string& fileName) {
  while (size > 0) {
    // ReadFile counts in a DWORD, so one request is capped at 256 MiB; a short read just goes
    // round the loop again.
    const DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(file.Get(), into, chunk, &got, nullptr)) FileError("Cannot read file", fileName, GetLastError());
    // Success with zero bytes means end of file, so the file is now shorter than when it was
    // measured.
    if (got == 0) throw ESkinError(TSkinErrorKind::sekFile, "File \"" + fileName + "\" changed while it was read");
    into += got;
    size -= got;
  }
}

}  // namespace

void ReadSkinFile(const std::string& fileName, TSkinFile& skin) {
  // Reset first, so even a failed open leaves a default skin and not the previous one.
  skin = TSkinFile();
  TFileHandle file(CreateFileW(Cp1251ToWide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) FileError("Cannot open file", fileName, GetLastError());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size)) FileError("Cannot read file", fileName, GetLastError());
  const uint64_t bytes = static_cast<uint64_t>(size.QuadPart);

  // A file of exactly 67108864 bytes still passes.
  if (bytes > kMaxSkinFileBytes) {
    // Say "not a skin" for any big file that is not one; only a real skin is refused for its size.
    uint8_t header[8];
    ReadExactly(file, header, sizeof header, fileName);
    CheckSkinHeader(header, sizeof header);
    throw ESkinError(TSkinErrorKind::sekFile, "Skin file \"" + fileName + "\" is too large (" +
                                                  std::to_string(bytes) + " bytes)");
  }
  // An empty file gives an empty buffer; the read loop is skipped and ReadSkin gets size 0.
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  ReadExactly(file, data.data(), data.size(), fileName);
  // Parsing needs only the buffer, so the file isn't held open during it.
  file.Close();
  ReadSkin(data.data(), data.size(), skin);
}

void WriteSkinFile(const std::string& fileName, const TSkinFile& skin) {
  // Everything that can be refused is refused before the disk is touched.
  const TSkinBytes bytes = WriteSkin(skin);
  try {
    ReplaceFileBytes(fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const EFileError& e) {
    throw ESkinError(TSkinErrorKind::sekFile, e.what());
  }
}
