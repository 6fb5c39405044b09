// INI files through the Windows profile API, so that other programs reading the same files with
// GetPrivateProfileString see exactly what we wrote. Section and key names compare without regard
// to case, as the API compares them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    explicit TIniFile(std::string fileName);  // full path, 1251

    const std::string& FileName() const { return fileName_; }

    // A missing key (or a file that does not exist) reads as `def`, byte for byte.
    std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;
    // Throws EIniFileException when the file cannot be written, and for names or values the file
    // format cannot hold (line breaks or NUL anywhere, '=' in a key, ']' in a section, empty names).
    void WriteString(std::string_view section, std::string_view ident, std::string_view value);

    int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def) const;
    void WriteInteger(std::string_view section, std::string_view ident, int32_t value);
    bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
    void WriteBool(std::string_view section, std::string_view ident, bool value);

    std::vector<std::string> ReadSection(std::string_view section) const;        // key names
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSectionValues(std::string_view section) const;  // "key=value"

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view ident) const;

    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view ident);
    // Flushes the system's cached copy of the file to disk.
    void UpdateFile();

private:
    bool ReadRaw(std::string_view section, std::string_view ident, std::string& value) const;
    std::vector<std::wstring> ReadList(const wchar_t* section) const;

    std::string fileName_;
    std::wstring wideName_;
};
