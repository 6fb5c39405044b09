#include "platform/Files.h"

#include <algorithm>

#include "platform/Text.h"

namespace {

std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string s = text ? Trim(WideToCp1251(text)) : "system error " + std::to_string(code);
  LocalFree(text);
  return s;
}

}  // namespace

TFileWriter::TFileWriter(const std::string& path) : FPath(path) {
  FHandle = CreateFileW(Cp1251ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FHandle == INVALID_HANDLE_VALUE) throw EFileError("Cannot create file " + path + ": " + LastErrorText());
}

TFileWriter::~TFileWriter() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

void TFileWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(FHandle, bytes.data(), chunk, &written, nullptr) || written == 0)
      throw EFileError("Cannot write file " + FPath + ": " + LastErrorText());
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
  path.resize(path.find_last_of(L"\\/") + 1);  // npos + 1 == 0: no folder part
  if (path.empty()) throw EFileError("The program's path has no folder");
  return WideToCp1251(path);
}
