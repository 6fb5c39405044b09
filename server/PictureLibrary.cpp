/*
 * Lists and reads the .bmp files of picture groups, which are subfolders of one folder. Names
 * checks the group and returns a sorted listing, cached until the subfolder's modification time
 * changes; Read opens a file only if its name is in that listing. File type and size are checked
 * when listing and again after opening, since a file can change in between.
 */
#include "PictureLibrary.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chatserver {

namespace {

bool HasBmpExtension(std::string_view name) {
  // Five characters at least, so a bare ".bmp" does not count.
  if (name.size() < 5) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".bmp";
}

// A file descriptor that closes itself.
class TFd {
public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  // A copy would close the same descriptor twice.
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

private:
  int FFd;
};

}  // namespace

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test for control
    // bytes, which would refuse names in Cyrillic.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

TPictureLibrary::TPictureLibrary(std::string folder, size_t maxPictureSize)
    : FFolder(std::move(folder)), FMaxSize(maxPictureSize) {}

const std::vector<std::string>& TPictureLibrary::Names(std::string_view group) {
  // IsPlainName refuses an empty group, so it must run before front().
  if (FFolder.empty() || !IsPlainName(group) || group.front() == '.') return FNone;
  const std::string dir = FFolder + "/" + std::string(group);
  struct stat st {};
  // lstat: a group that is a link could lead anywhere.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    FCache.erase(std::string(group));
    return FNone;
  }
  auto it = FCache.find(group);
  if (it != FCache.end() && it->second.Stamp == st.st_mtim.tv_sec && it->second.StampNs == st.st_mtim.tv_nsec)
    return it->second.Names;

  TListing listing;
  listing.Stamp = st.st_mtim.tv_sec;
  listing.StampNs = st.st_mtim.tv_nsec;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (!IsPlainName(name) || name.front() == '.' || !HasBmpExtension(name)) continue;
      struct stat fst {};
      const std::string path = dir + "/" + std::string(name);
      if (::lstat(path.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode)) continue;
      if (static_cast<unsigned long long>(fst.st_size) > FMaxSize) continue;
      listing.Names.emplace_back(name);
    }
    ::closedir(d);
  }
  // The order gives pictures their numbers, and the binary search in Read depends on it.
  std::sort(listing.Names.begin(), listing.Names.end());
  // The returned reference holds until this group is listed anew or dropped; entries for other
  // groups do not disturb it.
  auto& slot = FCache[std::string(group)];
  slot = std::move(listing);
  return slot.Names;
}

std::optional<std::string> TPictureLibrary::Read(std::string_view group, std::string_view name) {
  if (!IsPlainName(name)) return std::nullopt;
  const auto& names = Names(group);
  if (!std::binary_search(names.begin(), names.end(), name)) return std::nullopt;
  const std::string path = FFolder + "/" + std::string(group) + "/" + std::string(name);
  // The entry may have been replaced since the listing: O_NOFOLLOW refuses a link, and O_NONBLOCK
  // keeps a pipe from stalling the open until fstat can reject it.
  TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > FMaxSize)
    return std::nullopt;
  std::string data(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd.Get(), data.data() + done, data.size() - done);
    // A read interrupted by a signal is repeated; another error or the end of the file stops the
    // loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  data.resize(done);  // a file that shrank meanwhile gives what is there
  return data;
}

}  // namespace chatserver
