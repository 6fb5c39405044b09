#include "RecordFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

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

std::optional<std::vector<TRecord>> TRecordFile::Load() const {
  std::vector<TRecord> records;
  if (FPath.empty()) return std::nullopt;
  std::ifstream in(FPath, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error(FPath + ": cannot open: " + std::strerror(errno));
  }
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
  if (in.bad()) throw std::runtime_error(FPath + ": read error");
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
  const std::string tmp = FPath + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(tmp + ": cannot create: " + std::strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::runtime_error(tmp + ": cannot write: " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    throw std::runtime_error(tmp + ": cannot write: " + std::strerror(err));
  }
  if (std::rename(tmp.c_str(), FPath.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error(FPath + ": cannot replace: " + std::strerror(err));
  }
}

}  // namespace chatserver
