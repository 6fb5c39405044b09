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
