// The record of votes cast from this computer: per chat server address and channel, the id of the last
// voting voted in. It is kept twice, in the current user's registry and in an INI file, each store
// holding its own invertible encoding of the id, so that a record deleted or edited in one place shows
// as a mismatch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace votecode {

// Voting ids travel in five-digit fields.
constexpr int32_t kMinId = 0;
constexpr int32_t kMaxId = 99999;

// Registry: id * kRegistryFactor, then XOR kRegistryMask. 99999 * 13 stays well inside 32 bits.
constexpr uint32_t kRegistryFactor = 13;
constexpr uint32_t kRegistryMask = 0xA53Cu;
// INI: kIniOffset + kIniFactor * id. The offset is no multiple of the factor, so 0 (what a missing key
// reads as) decodes to no whole id; every id encodes to a positive number of six digits.
constexpr int32_t kIniFactor = -7;
constexpr int32_t kIniOffset = 1000003;

// Both throw std::out_of_range for an id outside kMinId..kMaxId.
uint32_t EncodeRegistry(int32_t id);
int32_t EncodeIni(int32_t id);
// The id a stored value stands for; nothing when the value is no encoding of an id.
std::optional<int32_t> DecodeRegistry(uint32_t value);
std::optional<int32_t> DecodeIni(int32_t value);

}  // namespace votecode

class TVoteRecord {
public:
  // registryPath: the key under HKEY_CURRENT_USER below which each server address has its own key;
  // iniPath: the INI file's full path.
  TVoteRecord(std::string registryPath, std::string iniPath);
  // Where the program keeps the record: HKCU\Software\QuilloChats\QuilloChat and quillochatvo.ini in
  // the Windows folder (where the profile functions put a file named without a folder).
  static TVoteRecord Standard();

  const std::string& RegistryPath() const { return FRegistryPath; }
  const std::string& IniPath() const { return FIniPath; }

  // What each store says; nothing when the store has no readable encoding of an id there. A missing
  // INI key reads as 0, whose decoding is no id.
  std::optional<int32_t> ReadRegistry(const std::string& server, int32_t channel) const;
  std::optional<int32_t> ReadIni(const std::string& server, int32_t channel) const;
  // The id both stores agree on; nothing when they disagree or either has none.
  std::optional<int32_t> Read(const std::string& server, int32_t channel) const;
  // Writes the id into both stores (creating the registry key when missing); false when either write
  // failed. Both writes are tried; failure, when given, gets what went wrong, naming the store.
  bool Write(const std::string& server, int32_t channel, int32_t id, std::string* failure = nullptr) const;

private:
  std::string ServerKey(const std::string& server) const;
  std::string FRegistryPath;
  std::string FIniPath;
};
