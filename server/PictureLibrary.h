// The picture service's files: a folder with one subfolder per picture group, each holding the
// group's portraits as .bmp files. Requested names are only ever looked up in a listing of the
// folder, never joined to a path as they came, so no request can reach outside it.
#pragma once

#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chatserver {

// A name that stands for one entry of one folder: not empty, not "." or "..", and without '/',
// '\\', ':', NUL or control bytes.
bool IsPlainName(std::string_view name);

class TPictureLibrary {
public:
  TPictureLibrary(std::string folder, size_t maxPictureSize);

  // The group's picture names in a fixed order (byte order of the names): regular .bmp files
  // (not links) no larger than the limit. An unknown or unsafe group has none.
  const std::vector<std::string>& Names(std::string_view group);
  // The file's bytes, or nothing when the group or name is unsafe, not listed, or unreadable.
  std::optional<std::string> Read(std::string_view group, std::string_view name);

private:
  struct TListing {
    std::time_t Stamp = 0;
    long StampNs = 0;
    std::vector<std::string> Names;
  };

  std::string FFolder;
  size_t FMaxSize;
  std::map<std::string, TListing, std::less<>> FCache;  // rebuilt when the folder's time changes
  const std::vector<std::string> FNone;
};

}  // namespace chatserver
