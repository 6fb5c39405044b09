#include "platform/IniFiles.h"

#include "platform/Text.h"

#include <windows.h>

namespace {

// The profile API decodes an 8-bit file with CP_ACP, so texts inside the file go through the ANSI
// code page both ways and their bytes come back unchanged whatever the locale; only the file name,
// which the file system sees, is converted from 1251.

// Passed as the default: a value read from a file can never contain a line break, so getting this
// back means the key is absent (and the caller's default is returned byte for byte).
constexpr wchar_t kAbsent[] = L"\n";

constexpr DWORD kFirstBuffer = 2048;
// Far above anything an INI file of ours holds; stops the growth if the API misreports.
constexpr DWORD kLastBuffer = 64u * 1024 * 1024;

bool Storable(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The API trims blanks around values and strips one pair of matching quotes; quoting such a value
// makes it come back exactly as written. No-break space (0xA0) is quoted too: some systems count it
// as a blank.
bool NeedsQuotes(std::string_view v)
{
    if (v.empty())
        return false;
    const unsigned char first = static_cast<unsigned char>(v.front());
    const unsigned char last = static_cast<unsigned char>(v.back());
    if (first <= 0x20 || last <= 0x20 || first == 0xA0 || last == 0xA0)
        return true;
    return v.size() >= 2 && (first == '"' || first == '\'') && last == first;
}

// GetPrivateProfileStringW into a buffer that grows until the text fits. A truncated value comes
// back as size - 1 characters, a truncated NUL-separated list as size - 2.
std::wstring GetProfile(const wchar_t* section, const wchar_t* key, const wchar_t* def,
                        const std::wstring& file, DWORD slack)
{
    std::wstring buf;
    for (DWORD size = kFirstBuffer;; size *= 2) {
        buf.assign(size, L'\0');
        const DWORD got = GetPrivateProfileStringW(section, key, def, buf.data(), size, file.c_str());
        if (got + slack < size) {
            buf.resize(got);
            return buf;
        }
        if (size >= kLastBuffer)
            throw EIniFileException("Entry in " + WideToCp1251(file) + " is too large to read");
    }
}

// Section names as the list compares them: surrounding blanks and case ignored.
std::wstring NameKey(std::wstring_view w)
{
    while (!w.empty() && w.front() <= L' ')
        w.remove_prefix(1);
    while (!w.empty() && w.back() <= L' ')
        w.remove_suffix(1);
    std::wstring key(w);
    if (!key.empty())
        CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName))
{
    if (fileName_.empty() || fileName_.find('\0') != std::string::npos)
        throw EIniFileException("Invalid INI file name '" + fileName_ + "'");
    wideName_ = Cp1251ToWide(fileName_);
}

bool TIniFile::ReadRaw(std::string_view section, std::string_view ident, std::string& value) const
{
    if (section.empty() || ident.empty() || !Storable(section) || !Storable(ident))
        return false;
    const std::wstring s = AcpToWide(section);
    const std::wstring k = AcpToWide(ident);
    const std::wstring got = GetProfile(s.c_str(), k.c_str(), kAbsent, wideName_, 1);
    if (got == kAbsent)
        return false;
    value = WideToAcp(got);
    return true;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) const
{
    std::string value;
    return ReadRaw(section, ident, value) ? value : std::string(def);
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value)
{
    const auto reject = [&](const char* why) {
        throw EIniFileException("Cannot write [" + std::string(section) + "] " + std::string(ident) +
                                " to " + fileName_ + ": " + why);
    };
    if (!Storable(section) || !Storable(ident) || !Storable(value))
        reject("line breaks and NUL cannot be stored");
    if (Trim(section).empty() || Trim(ident).empty())
        reject("empty name");
    if (section.find(']') != std::string_view::npos)
        reject("']' in a section name");
    if (ident.find('=') != std::string_view::npos)
        reject("'=' in a key name");

    const std::wstring s = AcpToWide(section);
    const std::wstring k = AcpToWide(ident);
    const std::wstring v = NeedsQuotes(value) ? L"\"" + AcpToWide(value) + L"\"" : AcpToWide(value);
    if (!WritePrivateProfileStringW(s.c_str(), k.c_str(), v.c_str(), wideName_.c_str()))
        throw EIniFileException("Unable to write to " + fileName_);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) const
{
    std::string value;
    return ReadRaw(section, ident, value) ? StrToIntDef(value, def) : def;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value)
{
    WriteString(section, ident, IntToStr(value));
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

std::vector<std::wstring> TIniFile::ReadList(const wchar_t* section) const
{
    const std::wstring all = GetProfile(section, nullptr, L"", wideName_, 2);
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(L'\0', start);
        if (end == std::wstring::npos)
            end = all.size();
        if (end > start)
            names.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    if (section.empty() || !Storable(section))
        return keys;
    for (const std::wstring& k : ReadList(AcpToWide(section).c_str()))
        keys.push_back(WideToAcp(k));
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> sections;
    for (const std::wstring& s : ReadList(nullptr))
        sections.push_back(WideToAcp(s));
    return sections;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::string> lines;
    for (const std::string& key : ReadSection(section))
        lines.push_back(key + "=" + ReadString(section, key, ""));
    return lines;
}

bool TIniFile::SectionExists(std::string_view section) const
{
    if (section.empty() || !Storable(section))
        return false;
    // Asking for the keys matches names exactly as the API does everywhere else (Wine folds only
    // ASCII letters, Windows all of them); only a section without keys needs the list of names.
    const std::wstring wide = AcpToWide(section);
    if (!ReadList(wide.c_str()).empty())
        return true;
    const std::wstring wanted = NameKey(wide);
    for (const std::wstring& s : ReadList(nullptr))
        if (NameKey(s) == wanted)
            return true;
    return false;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const
{
    std::string value;
    return ReadRaw(section, ident, value);
}

void TIniFile::EraseSection(std::string_view section)
{
    if (section.empty() || !Storable(section))
        return;
    const std::wstring s = AcpToWide(section);
    // A failure matters only if the section is still there (a missing file is nothing to erase).
    if (!WritePrivateProfileStringW(s.c_str(), nullptr, nullptr, wideName_.c_str()) && SectionExists(section))
        throw EIniFileException("Unable to write to " + fileName_);
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident)
{
    if (section.empty() || ident.empty() || !Storable(section) || !Storable(ident))
        return;
    const std::wstring s = AcpToWide(section);
    const std::wstring k = AcpToWide(ident);
    if (!WritePrivateProfileStringW(s.c_str(), k.c_str(), nullptr, wideName_.c_str()) && ValueExists(section, ident))
        throw EIniFileException("Unable to write to " + fileName_);
}

void TIniFile::UpdateFile()
{
    // All three NULL flushes the cache; the call reports FALSE on some systems even when it worked.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, wideName_.c_str());
}
