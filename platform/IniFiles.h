// INI files kept as Windows-1251 bytes, read and written by our own code under the rules of the
// system's profile API (GetPrivateProfileString and friends), which would otherwise push every
// byte through the ANSI code page and mangle Cyrillic names under Japanese or UTF-8 locales.
//
// Reading, as the profile API reads:
//  - Lines end with CR LF, CR or LF; the last one may have no line end. Blanks are TAB, VT, FF,
//    SUB (0x1A) and space (not 0xA0); they are dropped around lines, names and values. Names and
//    values end at a NUL byte.
//  - A line that starts with '[' and holds a later ']' starts a section, named by what lies
//    between the '[' and the last ']'; anything after that ']' is ignored. Every other non-blank
//    line belongs to the section above it: the key up to the first '=', the value after it (it
//    may hold more '='). A line without '=' is a key without a value: it reads as missing and
//    hides a later key of the same name.
//  - Names compare without regard to case, Cyrillic included. Only the first section of a name is
//    ever read or written, and within it only the first key of a name.
//  - Keys starting with ';' are comments: ReadSection leaves them out, but asking for one by its
//    name finds it. Lines before the first section and sections without a name are out of reach.
//  - A value loses one pair of matching quotes (" or ') around it.
//  - ReadSections and ReadSection list names in file order, duplicates included. Where the API's
//    listing contradicts its own lookups, the lookups' rule holds: a section name asked for with
//    blanks around it lists its keys, and a key without a name does not cut the list short.
//
// Writing changes only the lines concerned; every other byte of the file stays as it was:
//  - A changed key's line becomes name=value, the name spelt as the file spells it, its line end
//    kept. Writing the value a key already has changes nothing.
//  - A new key goes after the last non-blank line of its section (so blank lines stay between
//    sections), a new section at the end of the file. What we add ends with CR LF.
//  - Values that would lose blanks or quotes on reading are written inside double quotes.
//  - EraseSection removes the header and every line up to the next section; DeleteKey the key's
//    line, a key without a value included (each only the first of its name, as the API does).
//
// The file: a UTF-8 or UTF-16 (LE or BE) byte-order mark is honoured: the text is converted to
// 1251 for reading and back when written; a file holding characters that 1251 lacks, or broken
// sequences, is read but never written. Files above 16 MiB read as empty and are never written;
// so does, for as long as it lasts, a file that cannot be read (locked by another program).
// The parsed file is kept and parsed again only when its size or last-write time changes, so
// other programs' edits are seen. A write replaces the whole file through a temporary file in the
// same folder, so the file on disk is always complete. A file marked read-only is never written.
// The file name is a path (relative to the current folder, not to the Windows folder).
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

// The text of one INI file in 1251 and an index of its sections and keys. Pure bytes, no files.
class TIniDocument {
public:
    TIniDocument() = default;
    explicit TIniDocument(std::string text);

    const std::string& Text() const { return text_; }

    // False when the key is missing or has no value.
    bool ReadValue(std::string_view section, std::string_view ident, std::string& value) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;
    bool HasSection(std::string_view section) const;
    // Any key of that name, one without a value included.
    bool HasKey(std::string_view section, std::string_view ident) const;

    // Why the format cannot hold this entry, or nullptr when it can.
    static const char* Unstorable(std::string_view section, std::string_view ident, std::string_view value);

    // Each returns whether the text changed. Write throws EIniFileException for what Unstorable refuses.
    bool Write(std::string_view section, std::string_view ident, std::string_view value);
    bool EraseSection(std::string_view section);
    bool DeleteKey(std::string_view section, std::string_view ident);

private:
    static constexpr uint32_t kNoValue = UINT32_MAX;
    static constexpr size_t kNone = SIZE_MAX;

    // Offsets into text_. Entries of a section run from its firstEntry to the next one's.
    struct TSection {
        uint32_t line;
        uint32_t name;
        uint32_t nameEnd;
        uint32_t firstEntry;
    };
    struct TEntry {
        uint32_t name;
        uint32_t nameEnd;
        uint32_t eq;  // kNoValue for a line without '='
    };

    void Index();
    void Splice(size_t begin, size_t end, std::string_view with);
    std::string_view View(uint32_t begin, uint32_t end) const;
    size_t FindSection(std::string_view name) const;
    size_t FindEntry(size_t section, std::string_view name) const;
    size_t EntriesEnd(size_t section) const;
    std::string_view ValueOf(const TEntry& entry) const;
    size_t LineStart(size_t pos) const;
    size_t ContentEnd(size_t pos) const;
    size_t BreakEnd(size_t contentEnd) const;
    size_t LineEnd(size_t pos) const;

    std::string text_;
    std::vector<TSection> sections_;
    std::vector<TEntry> entries_;
};

// How a change of a file on disk is noticed without reading it.
struct TFileStamp {
    bool exists = false;
    bool readOnly = false;
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    bool operator==(const TFileStamp& o) const
    {
        return exists == o.exists && readOnly == o.readOnly && size == o.size && lastWrite == o.lastWrite;
    }
    bool operator!=(const TFileStamp& o) const { return !(*this == o); }
};

// How the bytes of an INI file hold its text, told by the byte-order mark.
enum class TIniEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

class TIniFile {
public:
    explicit TIniFile(std::string fileName);  // path, 1251

    const std::string& FileName() const { return fileName_; }

    // A missing key (or a file that does not exist or cannot be read) reads as `def`, byte for byte.
    std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;
    // Throws EIniFileException when the file cannot be written, and for names or values the file
    // format cannot hold (line breaks or NUL anywhere, '=' in a key or '[' at its start, ']' in a
    // section, empty names).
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
    // Every write reaches the disk at once; nothing is held back to flush.
    void UpdateFile();

private:
    // The parsed file and what it was parsed from.
    struct TLoaded {
        TIniDocument doc;
        TFileStamp stamp;
        TIniEncoding encoding = TIniEncoding::Ansi;
        std::string whyNotWritable;  // empty when it may be written
        bool current = false;        // false: read again at the next use
    };

    const TIniDocument& Document() const;
    // The document to change; throws when the file must not be written.
    TIniDocument& Editable(std::string_view what);
    void Save();
    [[noreturn]] void Refuse(std::string_view what, std::string_view why) const;

    std::string fileName_;
    std::wstring wideName_;
    mutable TLoaded loaded_;
};
