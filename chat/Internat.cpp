#include "chat/Internat.h"

#include "platform/Files.h"

namespace {
// Far above any language file (a few kilobytes); a bigger file is not one.
constexpr uint64_t kMaxLanguageFile = 4u * 1024 * 1024;
}  // namespace

bool TInternatSettings::LoadFromFile(const std::string& path) {
  std::string text;
  const bool ok = ReadFileBytes(path, kMaxLanguageFile, text);
  LoadFromText(text);
  return ok;
}
