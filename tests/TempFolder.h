// A folder of a test's own under the system's temporary folder (with a Cyrillic name, so paths prove
// they survive the 1251 conversion), removed with everything in it.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace quillotest {

class TTempFolder {
public:
  explicit TTempFolder(const std::wstring& prefix = L"quillo-") {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary folder");
    for (unsigned k = GetTickCount();; ++k) {
      FPath = std::wstring(base, n) + prefix + L"\u041F\u0430\u043F\u043A\u0430-" +
              std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(k);
      if (CreateDirectoryW(FPath.c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create a temporary folder");
    }
  }
  ~TTempFolder() { RemoveTree(FPath); }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // The folder without and with a trailing backslash, in 1251.
  std::string Path() const { return WideToCp1251(FPath); }
  std::string Dir() const { return Path() + "\\"; }
  std::string File(const std::string& name) const { return Dir() + name; }

  // Writes a file of the folder byte for byte.
  void Write(const std::string& name, const std::string& bytes) const {
    HANDLE h = CreateFileW(Cp1251ToWide(File(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + File(name));
    DWORD done = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
    if (!ok || done != bytes.size()) throw std::runtime_error("cannot write " + File(name));
  }
  // A file's bytes, or "" when it does not exist.
  std::string Read(const std::string& name) const {
    std::string bytes;
    HANDLE h = CreateFileW(Cp1251ToWide(File(name)).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
  }
  // Creates a subfolder (one level).
  void MakeFolder(const std::string& name) const {
    if (!CreateDirectoryW(Cp1251ToWide(File(name)).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("cannot create " + File(name));
  }
  bool Exists(const std::string& name) const {
    return GetFileAttributesW(Cp1251ToWide(File(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Copies a file from elsewhere into the folder.
  void CopyIn(const std::string& from, const std::string& name) const {
    if (!CopyFileW(Cp1251ToWide(from).c_str(), Cp1251ToWide(File(name)).c_str(), FALSE))
      throw std::runtime_error("cannot copy " + from);
  }

  std::vector<std::wstring> Files() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((FPath + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = fd.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
  }

  // Removes a folder with everything in it.
  static void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = path + L"\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(full);
        else
          DeleteFileW(full.c_str());
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
  }

private:
  std::wstring FPath;
};

}  // namespace quillotest
