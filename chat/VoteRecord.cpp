/*
 * Turns a voting id into two different numbers, stores one in the registry and the other in an INI
 * file, and accepts an id on reading only when both decode to the same one. Encoding refuses an id
 * out of range with an exception, while decoding returns nothing, since stored values may have
 * been changed by hand. Write and Read must use the same server and channel, which select the
 * entry in both stores.
 */
#include "chat/VoteRecord.h"

#include <windows.h>

#include <stdexcept>
#include <utility>

#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace votecode {

namespace {

void CheckId(int32_t id) {
  if (id < kMinId || id > kMaxId) throw std::out_of_range("voting id " + std::to_string(id) + " out of range");
}

// Takes 64 bits so that a decoded quotient is checked before it is narrowed to an id.
std::optional<int32_t> InRange(int64_t id) {
  if (id < kMinId || id > kMaxId) return std::nullopt;
  return static_cast<int32_t>(id);
}

}  // namespace

uint32_t EncodeRegistry(int32_t id) {
  CheckId(id);
  // The product is formed before the XOR: id 5 gives 65 (0x41), stored as 0xA57D.
  return static_cast<uint32_t>(id) * kRegistryFactor ^ kRegistryMask;
}

int32_t EncodeIni(int32_t id) {
  CheckId(id);
  return kIniOffset + kIniFactor * id;
}

std::optional<int32_t> DecodeRegistry(uint32_t value) {
  const uint32_t product = value ^ kRegistryMask;
  // Only multiples of the factor come from an id; a stored 0 gives 42300, which leaves 11 and is
  // rejected.
  if (product % kRegistryFactor != 0) return std::nullopt;
  return InRange(product / kRegistryFactor);
}

std::optional<int32_t> DecodeIni(int32_t value) {
  // In 64 bits: a hand-edited value near the ends of the int range must not overflow.
  const int64_t difference = static_cast<int64_t>(value) - kIniOffset;
  if (difference % kIniFactor != 0) return std::nullopt;
  // 999968 gives -35 / -7 = 5; 1000010 also divides evenly but gives -1, which the range check
  // rejects.
  return InRange(difference / kIniFactor);
}

}  // namespace votecode

namespace {

std::string ValueName(int32_t channel) { return "Config" + std::to_string(channel); }

std::string WindowsFolderFile(const std::string& name) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  // On success the count excludes the terminator; a larger count is the size needed, and the
  // buffer then holds no path.
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("cannot find the Windows folder");
  std::string folder = WideToCp1251(std::wstring(buffer, n));
  // A Windows folder at a drive root already ends in a backslash.
  if (folder.back() != '\\') folder += '\\';
  return folder + name;
}

}  // namespace

TVoteRecord::TVoteRecord(std::string registryPath, std::string iniPath)
    : FRegistryPath(std::move(registryPath)), FIniPath(std::move(iniPath)) {}

TVoteRecord TVoteRecord::Standard() {
  return TVoteRecord("Software\\QuilloChats\\QuilloChat", WindowsFolderFile("quillochatvo.ini"));
}

std::string TVoteRecord::ServerKey(const std::string& server) const { return FRegistryPath + "\\" + server; }

std::optional<int32_t> TVoteRecord::ReadRegistry(const std::string& server, int32_t channel) const {
  const TRegistryKey key = TRegistryKey::OpenCurrentUser(ServerKey(server), false);
  const std::optional<uint32_t> value = key.ReadDWord(ValueName(channel));
  if (!value) return std::nullopt;
  return votecode::DecodeRegistry(*value);
}

std::optional<int32_t> TVoteRecord::ReadIni(const std::string& server, int32_t channel) const {
  const TIniFile ini(FIniPath);
  return votecode::DecodeIni(ini.ReadInteger(server, std::to_string(channel), 0));
}

std::optional<int32_t> TVoteRecord::Read(const std::string& server, int32_t channel) const {
  const std::optional<int32_t> registry = ReadRegistry(server, channel);
  const std::optional<int32_t> ini = ReadIni(server, channel);
  // A caller cannot tell a mismatch from a vote never recorded.
  if (!registry || !ini || *registry != *ini) return std::nullopt;
  return registry;
}

bool TVoteRecord::Write(const std::string& server, int32_t channel, int32_t id, std::string* failure) const {
  // Both encodings come first, so an id out of range throws before either store is touched.
  const uint32_t registryValue = votecode::EncodeRegistry(id);
  const int32_t iniValue = votecode::EncodeIni(id);
  std::string failed;
  TRegistryKey key = TRegistryKey::OpenCurrentUser(ServerKey(server), true);
  // A failure here is only noted, so the INI write still runs; if just one store takes a new id,
  // Read finds a mismatch.
  if (!key.WriteDWord(ValueName(channel), registryValue))
    failed = "Cannot write the registry value HKEY_CURRENT_USER\\" + ServerKey(server) + "\\" + ValueName(channel) +
             ": " + SystemErrorText(static_cast<unsigned long>(key.LastError()));
  try {
    TIniFile ini(FIniPath);
    ini.WriteInteger(server, std::to_string(channel), iniValue);
  } catch (const EIniFileException& e) {
    failed += (failed.empty() ? "" : "\r\n") + std::string(e.what());
  }
  if (failure) *failure = failed;
  return failed.empty();
}
