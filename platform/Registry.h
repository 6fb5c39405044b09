// Keys of the current user's registry hive: a move-only owner of an open key that reads and writes
// 32-bit values. Names are 1251 text, converted at the boundary; the W functions are used throughout.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

class TRegistryKey {
public:
  TRegistryKey() = default;
  TRegistryKey(TRegistryKey&& o) noexcept : FKey(o.FKey) { o.FKey = nullptr; }
  TRegistryKey& operator=(TRegistryKey&& o) noexcept;
  TRegistryKey(const TRegistryKey&) = delete;
  TRegistryKey& operator=(const TRegistryKey&) = delete;
  ~TRegistryKey() { Reset(); }

  // The key at path (backslash-separated, no leading backslash) under HKEY_CURRENT_USER, for reading
  // and writing; created with its missing parents when create is set. An invalid key when it cannot
  // be opened or created: the system's error code is in LastError().
  static TRegistryKey OpenCurrentUser(const std::string& path, bool create);
  // Deletes the key at path under HKEY_CURRENT_USER with everything below it; true when it is gone
  // (also when it never existed).
  static bool DeleteCurrentUserTree(const std::string& path);

  bool Valid() const { return FKey != nullptr; }
  LONG LastError() const { return FLastError; }
  // The value when it exists and is a 32-bit integer; nothing otherwise (missing, another type, no key).
  std::optional<uint32_t> ReadDWord(const std::string& name) const;
  // False when the key is invalid or the system refuses the write.
  bool WriteDWord(const std::string& name, uint32_t value);
  void Reset();

private:
  explicit TRegistryKey(HKEY key) : FKey(key) {}
  HKEY FKey = nullptr;
  LONG FLastError = ERROR_SUCCESS;
};
