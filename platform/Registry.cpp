/*
 * Opens, reads, writes and deletes keys under HKEY_CURRENT_USER. OpenCurrentUser puts the raw
 * handle into an owner, ReadDWord and WriteDWord work through it and answer with nothing or false
 * when it is null, and Reset closes it.
 */
#include "platform/Registry.h"

#include <shlwapi.h>

#include "platform/Text.h"

TRegistryKey& TRegistryKey::operator=(TRegistryKey&& o) noexcept {
  if (this != &o) {
    // The key held so far is closed first, or its handle would leak; the self-check above keeps an
    // object from closing its own key.
    Reset();
    FKey = o.FKey;
    FLastError = o.FLastError;
    o.FKey = nullptr;
  }
  return *this;
}

void TRegistryKey::Reset() {
  if (FKey) RegCloseKey(FKey);
  FKey = nullptr;
}

TRegistryKey TRegistryKey::OpenCurrentUser(const std::string& path, bool create) {
  const std::wstring wide = Cp1251ToWide(path);
  HKEY key = nullptr;
  // Both rights are asked for at once, so a key that may be read but not written does not open.
  const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE;
  const LONG result = create ? RegCreateKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               access, nullptr, &key, nullptr)
                             : RegOpenKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, access, &key);
  TRegistryKey owner(result == ERROR_SUCCESS ? key : nullptr);
  owner.FLastError = result;
  return owner;
}

bool TRegistryKey::DeleteCurrentUserTree(const std::string& path) {
  // SHDeleteKey rather than RegDeleteTree: the program runs on systems older than the latter.
  const DWORD result = SHDeleteKeyW(HKEY_CURRENT_USER, Cp1251ToWide(path).c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

std::optional<uint32_t> TRegistryKey::ReadDWord(const std::string& name) const {
  if (!FKey) return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG result = RegQueryValueExW(FKey, Cp1251ToWide(name).c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(&value), &size);
  // A value longer than four bytes fails with ERROR_MORE_DATA; a shorter one is caught by the size
  // test.
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
  return value;
}

bool TRegistryKey::WriteDWord(const std::string& name, uint32_t value) {
  if (!FKey) return false;
  const DWORD data = value;
  FLastError = RegSetValueExW(FKey, Cp1251ToWide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                              sizeof data);
  return FLastError == ERROR_SUCCESS;
}
