// Build-time tool: turns a language file kept in UTF-8 in the repository into the form the program
// reads, Windows-1251 with CR LF line ends.
//   mklang <source .lan> <output .lan>
// Every line is checked first, so a slip fails the build with the file and line named instead of
// shipping a file whose entries silently read as missing or shadowed. Nothing is written then.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/Cp1251.h"

namespace {

class TLanConverter {
public:
  explicit TLanConverter(std::string sourceName) : FSource(std::move(sourceName)) {}

  // The 1251 bytes of the whole file, or empty when a line was rejected (see Errors()).
  std::string Convert(std::string_view utf8) {
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (utf8.substr(0, kBom.size()) == kBom) utf8.remove_prefix(kBom.size());
    std::string out;
    size_t lineNo = 0;
    while (!utf8.empty()) {
      const size_t end = utf8.find('\n');
      std::string_view line = utf8.substr(0, end);
      utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNo;
      out += ConvertLine(line, lineNo);
      out += "\r\n";
    }
    return FErrors.empty() ? out : std::string();
  }

  const std::vector<std::string>& Errors() const { return FErrors; }

private:
  std::string ConvertLine(std::string_view line, size_t lineNo) {
    const size_t eq = line.find('=');
    const bool blank = line.find_first_not_of(' ') == std::string_view::npos;
    if (blank || line.front() == ';') {
      // The table ignores lines without "=", and only those: a comment holding one would be an entry.
      if (eq != std::string_view::npos) Fail(lineNo, "a comment line must not contain '='");
    } else if (eq == std::string_view::npos) {
      Fail(lineNo, "neither an entry (key=text) nor a comment (starting with ';')");
    } else {
      CheckKey(line.substr(0, eq), lineNo);
    }
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20) {
        Fail(lineNo, "control character in the line (a text cannot hold tabs or line breaks)");
        break;
      }
    try {
      return chatserver::Utf8To1251(line);
    } catch (const std::exception& e) {
      Fail(lineNo, e.what() + std::string(" of the line"));
      return {};
    }
  }

  void CheckKey(std::string_view key, size_t lineNo) {
    if (key.empty()) return Fail(lineNo, "empty key before '='");
    std::string folded;
    for (char c : key) {
      const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!word) return Fail(lineNo, "key '" + std::string(key) + "' holds a character other than a-z, 0-9, '_'");
      folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // Keys compare without regard to case and the first line wins: a repeat would never be read.
    const auto [it, added] = FKeys.emplace(folded, lineNo);
    if (!added) Fail(lineNo, "key '" + std::string(key) + "' repeats the key of line " + std::to_string(it->second));
  }

  void Fail(size_t lineNo, const std::string& what) {
    FErrors.push_back(FSource + ":" + std::to_string(lineNo) + ": error: " + what);
  }

  std::string FSource;
  std::map<std::string, size_t> FKeys;  // lower-cased key -> line
  std::vector<std::string> FErrors;
};

bool ReadAll(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Through a temporary name, so an interrupted build never leaves half a file that looks up to date.
bool WriteAll(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mklang <source .lan (UTF-8)> <output .lan (Windows-1251, CR LF)>\n");
    return 2;
  }
  const std::string source = argv[1], output = argv[2];
  std::string utf8;
  if (!ReadAll(source, utf8)) {
    std::fprintf(stderr, "mklang: cannot read %s\n", source.c_str());
    return 1;
  }
  TLanConverter converter(source);
  const std::string cp1251 = converter.Convert(utf8);
  for (const std::string& e : converter.Errors()) std::fprintf(stderr, "%s\n", e.c_str());
  if (!converter.Errors().empty()) return 1;
  if (!WriteAll(output, cp1251)) {
    std::fprintf(stderr, "mklang: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
