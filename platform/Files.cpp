#include "platform/Files.h"

#include <algorithm>

#include "platform/Text.h"

namespace {

// Owns a file handle.
class THandleOwner {
public:
  explicit THandleOwner(HANDLE h) : FHandle(h) {}
  ~THandleOwner() {
    if (Valid()) CloseHandle(FHandle);
  }
  THandleOwner(const THandleOwner&) = delete;
  THandleOwner& operator=(const THandleOwner&) = delete;
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, some other calls with null; neither may
  // reach CloseHandle.
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr; }
  HANDLE Get() const { return FHandle; }

private:
  HANDLE FHandle;
};

// Owns a find handle.
class TFindOwner {
public:
  explicit TFindOwner(HANDLE h) : FHandle(h) {}
  // Search handles need FindClose instead of CloseHandle, hence a second owner class.
  ~TFindOwner() {
    if (FHandle != INVALID_HANDLE_VALUE) FindClose(FHandle);
  }
  TFindOwner(const TFindOwner&) = delete;
  TFindOwner& operator=(const TFindOwner&) = delete;
  HANDLE Get() const { return FHandle; }

private:
  HANDLE FHandle;
};

}  // namespace

bool ReadFileBytes(const std::string& path, uint64_t maxBytes, std::string& bytes) {
  bytes.clear();
  THandleOwner h(CreateFileW(Cp1251ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  // Checked before the resize, so a file above maxBytes costs no memory.
  if (!h.Valid() || !GetFileSizeEx(h.Get(), &size) || size.QuadPart < 0 ||
      static_cast<uint64_t>(size.QuadPart) > maxBytes)
    return false;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD got = 0;
    // Zero bytes before the expected end means the file has shrunk since it was measured; without
    // this test the loop would never finish.
    if (!ReadFile(h.Get(), bytes.data() + done, chunk, &got, nullptr) || got == 0) {
      bytes.clear();
      return false;
    }
    done += got;
  }
  return true;
}

std::vector<std::string> FindFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  TFindOwner find(FindFirstFileW(Cp1251ToWide(folder + mask).c_str(), &found));
  if (find.Get() == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled found with the first entry, so it is handled before asking
  // for the next.
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(WideToCp1251(found.cFileName));
  } while (FindNextFileW(find.Get(), &found));
  return names;
}

bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesW(Cp1251ToWide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so it is ruled out before a single bit is tested.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

TFileWriter::TFileWriter(const std::string& path) : FPath(path) {
  if (TRefusedWrites::Refuses(path)) throw EFileWriteError(path, ERROR_ACCESS_DENIED);
  FHandle = CreateFileW(Cp1251ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FHandle == INVALID_HANDLE_VALUE) throw EFileWriteError(path, GetLastError());
}

TFileWriter::~TFileWriter() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

void TFileWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(FHandle, bytes.data(), chunk, &written, nullptr) || written == 0)
      throw EFileWriteError(FPath, GetLastError());
    bytes.remove_prefix(written);
  }
}

std::string ExecutableFolder() {
  // The path may be longer than MAX_PATH; a full buffer means it was cut.
  constexpr DWORD kLongestPath = 32768;
  std::wstring path;
  for (DWORD size = MAX_PATH;; size *= 2) {
    path.assign(size, L'\0');
    const DWORD got = GetModuleFileNameW(nullptr, path.data(), size);
    if (got == 0) throw EFileError("Cannot find the program's folder (error " + IntToStr(GetLastError()) + ")");
    if (got < size) {
      path.resize(got);
      break;
    }
    if (size >= kLongestPath) throw EFileError("The program's path is too long");
  }
  // "C:\App\x.exe" is cut to "C:\App\", separator included.
  path.resize(path.find_last_of(L"\\/") + 1);  // npos + 1 == 0: no folder part
  if (path.empty()) throw EFileError("The program's path has no folder");
  return WideToCp1251(path);
}
