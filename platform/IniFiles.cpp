#include "platform/IniFiles.h"

#include "platform/FileReplace.h"
#include "platform/Text.h"

#include <windows.h>

#include <algorithm>
#include <utility>

// ---- Files on disk ----------------------------------------------------------------------------

namespace {

// Beyond this a file is not one of ours: it reads as empty and is never written. It is a
// thousand times the largest file the program keeps, and even a pathological file of this size
// (a key on every two bytes) indexes into less than 100 MiB.
constexpr uint64_t kMaxFileBytes = 16u * 1024 * 1024;

std::string ErrorSuffix(DWORD error) { return " (error " + std::to_string(error) + ")"; }

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 0 give 4294967296.
uint64_t Join(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// Owns a file handle; move-only.
class TFileHandle {
public:
    explicit TFileHandle(HANDLE h) : h_(h) {}
    ~TFileHandle() { Close(); }
    // The source is left with the invalid handle, so only one owner closes it.
    TFileHandle(TFileHandle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
    TFileHandle& operator=(TFileHandle&& other) noexcept
    {
        if (this != &other) {
            Close();
            h_ = std::exchange(other.h_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    // Both values count as invalid because Win32 calls differ in which one they return on failure.
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE Get() const { return h_; }
    // False only when CloseHandle fails. The handle is forgotten either way, so a second call,
    // such as the destructor's, does nothing and returns true.
    bool Close()
    {
        const bool ok = !Valid() || CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

// Deletes a temporary file unless it was moved into place.
class TTempFile {
public:
    explicit TTempFile(std::wstring path) : path_(std::move(path)) {}
    ~TTempFile()
    {
        if (!path_.empty())
            DeleteFileW(path_.c_str());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    const std::wstring& Path() const { return path_; }
    // An empty path tells the destructor to delete nothing; Path() is empty from here on.
    void Keep() { path_.clear(); }

private:
    std::wstring path_;
};

TFileStamp StampOf(const WIN32_FILE_ATTRIBUTE_DATA& d)
{
    TFileStamp stamp;
    stamp.exists = true;
    stamp.readOnly = (d.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    stamp.size = Join(d.nFileSizeHigh, d.nFileSizeLow);
    stamp.lastWrite = Join(d.ftLastWriteTime.dwHighDateTime, d.ftLastWriteTime.dwLowDateTime);
    return stamp;
}

// A file that cannot be queried gives the default stamp with exists false. Two such stamps are
// equal, so a file that stays missing is not looked for again by Document().
TFileStamp StampOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA d{};
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d) ? StampOf(d) : TFileStamp{};
}

// Goes through the same conversion as the path version, so the stamps from both can be compared.
TFileStamp StampOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return {};
    WIN32_FILE_ATTRIBUTE_DATA d{};
    d.dwFileAttributes = info.dwFileAttributes;
    d.nFileSizeHigh = info.nFileSizeHigh;
    d.nFileSizeLow = info.nFileSizeLow;
    d.ftLastWriteTime = info.ftLastWriteTime;
    return StampOf(d);
}

// Bytes are filled only for Read. For TooLarge the stamp is real; when the file could not be
// opened it is the default one.
struct TFileRead {
    enum { Missing, Read, TooLarge, Failed } result = Missing;
    std::string bytes;
    TFileStamp stamp;
    DWORD error = 0;
};

// The whole file, unless it is larger than `cap`. The stamp is taken before reading, so a change
// made while we read shows as a change at the next look.
TFileRead ReadCapped(const std::wstring& path, uint64_t cap)
{
    TFileRead r;
    // Sharing everything lets other programs read, write, rename or delete the file while we hold
    // it open.
    TFileHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.Valid()) {
        r.error = GetLastError();
        // Only these two errors mean there is no file. Others, such as a sharing violation, must
        // count as Failed, or a later write would replace a file whose content was never seen.
        r.result = r.error == ERROR_FILE_NOT_FOUND || r.error == ERROR_PATH_NOT_FOUND ? TFileRead::Missing
                                                                                        : TFileRead::Failed;
        return r;
    }
    r.stamp = StampOf(h.Get());
    if (!r.stamp.exists) {
        r.error = GetLastError();
        r.result = TFileRead::Failed;
        return r;
    }
    // Tested before the buffer is sized, so the cap bounds the memory and keeps the size within a
    // DWORD for ReadFile.
    if (r.stamp.size > cap) {
        r.result = TFileRead::TooLarge;
        return r;
    }
    r.bytes.resize(static_cast<size_t>(r.stamp.size));
    size_t done = 0;
    // ReadFile may deliver less than asked, so it is repeated until the stamped size is reached.
    // Zero bytes means the file shrank since the stamp was taken, which counts as a failure. An
    // empty file skips the loop and is Read.
    while (done < r.bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(h.Get(), &r.bytes[done], static_cast<DWORD>(r.bytes.size() - done), &got, nullptr) || got == 0) {
            r.error = GetLastError();
            r.bytes.clear();
            r.result = TFileRead::Failed;
            return r;
        }
        done += got;
    }
    r.result = TFileRead::Read;
    return r;
}

// Expects the bytes after the mark. 41 00 in little-endian order gives 0x0041. An odd last byte is
// dropped, which the comparison in Document() then notices.
std::wstring Utf16FromBytes(std::string_view bytes, bool bigEndian)
{
    std::wstring w(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < w.size(); ++i) {
        // Unsigned first, or bytes from 0x80 up would be sign-extended and spoil the other half.
        const unsigned char a = static_cast<unsigned char>(bytes[2 * i]);
        const unsigned char b = static_cast<unsigned char>(bytes[2 * i + 1]);
        w[i] = static_cast<wchar_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    return w;
}

std::string Utf16ToBytes(std::wstring_view w, bool bigEndian)
{
    std::string bytes(w.size() * 2, '\0');
    for (size_t i = 0; i < w.size(); ++i) {
        const char high = static_cast<char>(w[i] >> 8);
        const char low = static_cast<char>(w[i] & 0xFF);
        bytes[2 * i] = bigEndian ? high : low;
        bytes[2 * i + 1] = bigEndian ? low : high;
    }
    return bytes;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

TIniEncoding EncodingOf(std::string_view bytes)
{
    // The substr stops at the end of the bytes, so a file shorter than the mark simply does not
    // match.
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        return TIniEncoding::Utf8;
    if (bytes.substr(0, kUtf16LeBom.size()) == kUtf16LeBom)
        return TIniEncoding::Utf16Le;
    if (bytes.substr(0, kUtf16BeBom.size()) == kUtf16BeBom)
        return TIniEncoding::Utf16Be;
    return TIniEncoding::Ansi;
}

// The inverse of Decode: it puts back the mark that Decode cuts off. Ansi text passes through
// unchanged.
std::string Encode(TIniEncoding encoding, const std::string& text)
{
    switch (encoding) {
    case TIniEncoding::Utf8:
        return std::string(kUtf8Bom) + WideToUtf8(Cp1251ToWide(text));
    case TIniEncoding::Utf16Le:
        return std::string(kUtf16LeBom) + Utf16ToBytes(Cp1251ToWide(text), false);
    case TIniEncoding::Utf16Be:
        return std::string(kUtf16BeBom) + Utf16ToBytes(Cp1251ToWide(text), true);
    case TIniEncoding::Ansi:
        break;
    }
    return text;
}

// The text in 1251; characters it lacks become '?'.
std::string Decode(TIniEncoding encoding, std::string_view bytes)
{
    // The encoding must be the one EncodingOf gave for these bytes, as each marked case skips its
    // mark without checking for it.
    switch (encoding) {
    case TIniEncoding::Utf8:
        return WideToCp1251(Utf8ToWide(bytes.substr(kUtf8Bom.size())));
    case TIniEncoding::Utf16Le:
        return WideToCp1251(Utf16FromBytes(bytes.substr(kUtf16LeBom.size()), false));
    case TIniEncoding::Utf16Be:
        return WideToCp1251(Utf16FromBytes(bytes.substr(kUtf16BeBom.size()), true));
    case TIniEncoding::Ansi:
        break;
    }
    return std::string(bytes);
}

} // namespace

// ---- Writing files: shared by every writer of the program ------------------------------------

std::string SystemErrorText(unsigned long code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = text ? Trim(WideToCp1251(text)) : "system error " + std::to_string(code);
    LocalFree(text);
    return s;
}

EFileWriteError::EFileWriteError(const std::string& fileName, unsigned long code)
    : EFileError("Cannot write the file " + fileName + ": " + SystemErrorText(code)), FFileName(fileName), FCode(code)
{
}

namespace {

// The innermost living refusal; only tests make one.
TRefusedWrites* InnermostRefusal = nullptr;

// Any spelling of a path (relative, other letter case, forward slashes) compares as one.
std::wstring ComparablePath(const std::wstring& path)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size ? size : 1, L'\0');
    const DWORD got = size ? GetFullPathNameW(path.c_str(), size, &full[0], nullptr) : 0;
    full = got && got < size ? full.substr(0, got) : path;
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, full.c_str(), static_cast<int>(full.size()), &full[0],
                 static_cast<int>(full.size()));
    return full;
}

// What the system says to a write the test seam refuses.
void CheckNotRefused(const std::string& path)
{
    if (TRefusedWrites::Refuses(path))
        throw EFileWriteError(path, ERROR_ACCESS_DENIED);
}

void Replace(const std::wstring& source, const std::string& target)
{
    CheckNotRefused(target);
    if (!MoveFileExW(source.c_str(), Cp1251ToWide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw EFileWriteError(target, GetLastError());
}

} // namespace

TRefusedWrites::TRefusedWrites(const std::vector<std::string>& paths) : FOuter(InnermostRefusal)
{
    for (const std::string& p : paths)
        FPaths.push_back(ComparablePath(Cp1251ToWide(p)));
    InnermostRefusal = this;
}

TRefusedWrites::~TRefusedWrites() { InnermostRefusal = FOuter; }

bool TRefusedWrites::Refuses(const std::string& path)
{
    if (!InnermostRefusal)
        return false;
    const std::vector<std::wstring>& refused = InnermostRefusal->FPaths;
    return std::find(refused.begin(), refused.end(), ComparablePath(Cp1251ToWide(path))) != refused.end();
}

void ReplaceFileBytes(const std::string& path, std::string_view bytes)
{
    const std::wstring wide = Cp1251ToWide(path);
    const size_t slash = wide.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : wide.substr(0, slash + 1);
    wchar_t temp[MAX_PATH + 1] = {};
    // Made at once, so a folder the user may not write fails before anything else.
    if (!GetTempFileNameW(folder.c_str(), L"new", 0, temp))
        throw EFileWriteError(path, GetLastError());
    TTempFile guard(temp);
    TFileHandle h(CreateFileW(guard.Path().c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.Valid())
        throw EFileWriteError(path, GetLastError());
    for (size_t done = 0; done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD put = 0;
        if (!WriteFile(h.Get(), bytes.data() + done, chunk, &put, nullptr) || put != chunk)
            throw EFileWriteError(path, GetLastError());
        done += chunk;
    }
    // On disk before the move, so a crash leaves the old file or the whole new one.
    if (!FlushFileBuffers(h.Get()) || !h.Close())
        throw EFileWriteError(path, GetLastError());
    Replace(guard.Path(), path);
    guard.Keep();
}

void MoveFileOver(const std::string& source, const std::string& target) { Replace(Cp1251ToWide(source), target); }

// ---- TIniFile ---------------------------------------------------------------------------------

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName))
{
    // The path goes to Windows as a C string, so a NUL inside it would silently name another file.
    if (fileName_.empty() || fileName_.find('\0') != std::string::npos)
        throw EIniFileException("Invalid INI file name '" + fileName_ + "'");
    wideName_ = Cp1251ToWide(fileName_);
}

// Const for callers, yet it may replace loaded_. The reference stays valid, but what it refers to
// can change at the next call.
const TIniDocument& TIniFile::Document() const
{
    if (loaded_.current && StampOf(wideName_) == loaded_.stamp)
        return loaded_.doc;

    // Built aside and moved in at the end, so an exception on the way leaves the earlier copy
    // whole.
    TLoaded next;
    TFileRead file = ReadCapped(wideName_, kMaxFileBytes);
    next.stamp = file.stamp;
    next.current = true;
    switch (file.result) {
    // An empty, writable document in Ansi: the first write creates the file.
    case TFileRead::Missing:
        break;
    case TFileRead::TooLarge:
        // The entry stays current, so the file is not opened again until its stamp changes.
        next.whyNotWritable = "it is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        break;
    case TFileRead::Failed:
        // Maybe another program holds it just now: try again at the next use, and never write
        // over what could not be read.
        next.current = false;
        next.whyNotWritable = "it cannot be read" + ErrorSuffix(file.error);
        break;
    case TFileRead::Read:
        next.encoding = EncodingOf(file.bytes);
        if (next.encoding == TIniEncoding::Ansi) {
            next.doc = TIniDocument(std::move(file.bytes));
            break;
        }
        try {
            std::string text = Decode(next.encoding, file.bytes);
            // Written back, the text must give the same bytes, or the file would change behind our back.
            if (Encode(next.encoding, text) != file.bytes)
                next.whyNotWritable = "it holds characters that Windows-1251 lacks";
            next.doc = TIniDocument(std::move(text));
        } catch (const std::exception& e) {
            // Reading settings must never stop the program: such a file reads as empty.
            next.whyNotWritable = std::string("its text cannot be converted: ") + e.what();
        }
        break;
    }
    loaded_ = std::move(next);
    return loaded_.doc;
}

void TIniFile::Refuse(std::string_view what, std::string_view why) const
{
    throw EIniFileException("Cannot " + std::string(what) + " in " + fileName_ + ": " + std::string(why));
}

TIniDocument& TIniFile::Editable(std::string_view what)
{
    // Refreshed first, so the edit is made on top of what other programs have written. The caller
    // must Save() after a change, since the document is then ahead of the file.
    Document();
    if (!loaded_.whyNotWritable.empty())
        Refuse(what, loaded_.whyNotWritable);
    if (loaded_.stamp.readOnly)
        Refuse(what, "the file is read-only");
    return loaded_.doc;
}

void TIniFile::Save()
{
    try {
        ReplaceFileBytes(fileName_, Encode(loaded_.encoding, loaded_.doc.Text()));
        loaded_.stamp = StampOf(wideName_);
    } catch (const EFileError& e) {
        // The document now differs from the file: read it again at the next use.
        loaded_.current = false;
        throw EIniFileException(e.what());
    } catch (...) {
        loaded_.current = false;
        throw;
    }
}

// Here def stands in for a missing key or one without '='. A key with an empty value returns the
// empty string.
std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) const
{
    std::string value;
    return Document().ReadValue(section, ident, value) ? value : std::string(def);
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value)
{
    const std::string what = "write [" + std::string(section) + "] " + std::string(ident);
    // Checked before the file is looked at, so an unstorable entry is reported as such even when
    // the file is not writable.
    if (const char* why = TIniDocument::Unstorable(section, ident, value))
        Refuse(what, why);
    if (Editable(what).Write(section, ident, value))
        Save();
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) const
{
    std::string value;
    return Document().ReadValue(section, ident, value) ? StrToIntDef(value, def) : def;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value)
{
    WriteString(section, ident, IntToStr(value));
}

// Read as a number, so any value other than zero is true, 2 as well as 1.
bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    return Document().KeyNames(section);
}

std::vector<std::string> TIniFile::ReadSections() const { return Document().SectionNames(); }

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const
{
    const TIniDocument& doc = Document();
    std::vector<std::string> lines;
    // A repeated key is listed once for each line, each time with the first value: a=1 and a=2
    // give "a=1" twice.
    for (const std::string& key : doc.KeyNames(section)) {
        // The first key of a name gives the value, as a read of that name would.
        std::string value;
        // It fails when an earlier line has the same name but no '='; the value then stays empty
        // and "key=" is listed.
        doc.ReadValue(section, key, value);
        lines.push_back(key + '=' + value);
    }
    return lines;
}

bool TIniFile::SectionExists(std::string_view section) const { return Document().HasSection(section); }

// A key without '=' does not count as existing here, though DeleteKey can remove it.
bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const
{
    std::string value;
    return Document().ReadValue(section, ident, value);
}

void TIniFile::EraseSection(std::string_view section)
{
    // Erasing what is not there does nothing and does not throw, even when the file is not
    // writable.
    if (!Document().HasSection(section))
        return;
    const std::string what = "erase [" + std::string(section) + "]";
    // Editable() looks at the file again, so the section may have gone meanwhile; then nothing is
    // saved.
    if (Editable(what).EraseSection(section))
        Save();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident)
{
    // HasKey and not ValueExists, so that a key without a value can be deleted too.
    if (!Document().HasKey(section, ident))
        return;
    const std::string what = "delete [" + std::string(section) + "] " + std::string(ident);
    if (Editable(what).DeleteKey(section, ident))
        Save();
}

void TIniFile::UpdateFile()
{
    // Every write has already replaced the file on disk.
}
