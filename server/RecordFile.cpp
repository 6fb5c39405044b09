#include "RecordFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace chatserver {

TRecordFile::TRecordFile(std::string path, std::string kind) : FPath(std::move(path)), FKind(std::move(kind)) {}

std::string TRecordFile::Escape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

bool TRecordFile::Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

namespace {

// A file descriptor with one owner.
class TDescriptor {
public:
  explicit TDescriptor(int fd) : FFd(fd) {}
  ~TDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TDescriptor(TDescriptor&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  TDescriptor& operator=(TDescriptor&&) = delete;

  int Get() const { return FFd; }
  // After writing, closing can still report a failed write: 0 or the error.
  int Close() { return ::close(std::exchange(FFd, -1)) == 0 ? 0 : errno; }

private:
  int FFd;
};

// The temporary file of a save: removed again unless it became the state file.
class TTemporaryFile {
public:
  // Made new: O_EXCL never opens what is already there, link or not. One left behind by a crash is
  // removed (the link itself, never its target) and the name tried once more.
  explicit TTemporaryFile(std::string path) : FPath(std::move(path)), FFile(Create(FPath)) {}
  ~TTemporaryFile() {
    if (!FKept) ::unlink(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  void Write(const std::string& text) {
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(FFile.Get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(errno);
      done += static_cast<size_t>(n);
    }
    int err = ::fsync(FFile.Get()) == 0 ? 0 : errno;
    const int closed = FFile.Close();
    if (err == 0) err = closed;
    if (err != 0) Fail(err);
  }
  // rename() replaces whatever has the name, a link included, and never writes through it.
  void Replace(const std::string& target) {
    if (std::rename(FPath.c_str(), target.c_str()) != 0)
      throw std::runtime_error(target + ": cannot replace: " + std::strerror(errno));
    FKept = true;
  }

private:
  static TDescriptor Create(const std::string& path) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0) fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
    return TDescriptor(fd);
  }
  [[noreturn]] void Fail(int err) const { throw std::runtime_error(FPath + ": cannot write: " + std::strerror(err)); }

  std::string FPath;
  TDescriptor FFile;
  bool FKept = false;
};

// The whole file, or nothing when there is none. A symbolic link is refused rather than followed:
// the state folder holds the server's own files, and a link planted there could point anywhere.
std::optional<std::string> ReadPlainFile(const std::string& path) {
  const TDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.Get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP) throw std::runtime_error(path + ": is a symbolic link; state files must be plain files");
    throw std::runtime_error(path + ": cannot open: " + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) throw std::runtime_error(path + ": cannot read: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(path + ": not a plain file");
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(path + ": read error: " + std::strerror(errno));
    text.append(buffer, static_cast<size_t>(n));
  }
}

// A rename survives a crash only once the folder holding the name is on the disk too.
void SyncFolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const TDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0 || ::fsync(dir.Get()) != 0)
    throw std::runtime_error(path + ": written, but its folder could not be synced to the disk: " + std::strerror(errno));
}

}  // namespace

std::optional<std::vector<TRecord>> TRecordFile::Load() const {
  if (FPath.empty()) return std::nullopt;
  const auto text = ReadPlainFile(FPath);
  if (!text) return std::nullopt;
  std::vector<TRecord> records;
  std::istringstream in(*text);
  std::string line;
  int lineNo = 0;
  const std::string header = "# chatserver " + FKind + " 1";
  while (std::getline(in, line)) {
    ++lineNo;
    if (lineNo == 1) {
      if (line != header)
        throw std::runtime_error(FPath + ":1: not a chatserver " + FKind + " file (expected \"" + header + "\")");
      continue;
    }
    TRecord r;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      std::string field;
      if (!Unescape(std::string_view(line).substr(start, tab == std::string::npos ? std::string::npos : tab - start),
                    field))
        throw std::runtime_error(FPath + ":" + std::to_string(lineNo) + ": damaged escape sequence");
      r.push_back(std::move(field));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    records.push_back(std::move(r));
  }
  if (lineNo == 0) throw std::runtime_error(FPath + ": empty file (expected \"" + header + "\")");
  return records;
}

void TRecordFile::Save(const std::vector<TRecord>& records) const {
  if (FPath.empty()) return;
  std::string text = "# chatserver " + FKind + " 1\n";
  for (const TRecord& r : records) {
    for (size_t i = 0; i < r.size(); ++i) {
      if (i) text += '\t';
      text += Escape(r[i]);
    }
    text += '\n';
  }
  TTemporaryFile tmp(FPath + ".tmp");
  tmp.Write(text);
  tmp.Replace(FPath);
  SyncFolderOf(FPath);
}

}  // namespace chatserver
