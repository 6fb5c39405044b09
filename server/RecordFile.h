// The server's state files: a header line "# chatserver <kind> 1", then one record per line with
// its fields separated by TAB. Fields are 1251 bytes with '\\', TAB, LF and CR escaped, so any
// nickname or text survives. Files are replaced atomically: a crash leaves the old or the new one.
// Symbolic links are never followed, neither to the file nor to its temporary companion.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chatserver {

using TRecord = std::vector<std::string>;

class TRecordFile {
public:
  TRecordFile() = default;  // no path: Load gives nothing and Save keeps nothing
  TRecordFile(std::string path, std::string kind);

  bool Persistent() const { return !FPath.empty(); }
  const std::string& Path() const { return FPath; }
  // Nothing when there is no file (or no path). Throws std::runtime_error "path:line: ..." for a
  // file of another kind or a damaged line, and for a symbolic link or anything but a plain file.
  std::optional<std::vector<TRecord>> Load() const;
  // Writes "<path>.tmp" afresh, syncs it, renames it over the file and syncs the folder. Throws
  // std::runtime_error when the file cannot be written; the file is then as it was, unless only
  // syncing the folder failed.
  void Save(const std::vector<TRecord>& records) const;

  static std::string Escape(std::string_view field);
  static bool Unescape(std::string_view text, std::string& out);

private:
  std::string FPath, FKind;
};

}  // namespace chatserver
