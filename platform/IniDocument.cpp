// The INI text itself: indexing, lookups and edits on 1251 bytes, under the rules IniFiles.h describes.
// Pure C++ with no files and no Win32, so it is fuzzed natively too.
#include "platform/IniFiles.h"

#include "platform/Text.h"

#include <utility>

namespace {

// Used in two ways: as the line end that Write adds, and as the set of characters ContentEnd
// searches for, so a lone CR or a lone LF ends a line too.
constexpr std::string_view kCrLf = "\r\n";

// The profile API's blanks; CR and LF end lines, and 0xA0 is not one.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The API keeps names and values as C strings: they end at the first NUL.
std::string_view CutAtNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// The explicit length 3 is needed: built from the bare literal, the set would end at its NUL and
// NUL bytes would go unnoticed.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Takes off one pair only, so ""a"" becomes "a". The size test keeps a value that is a single
// quote character from serving as both its own ends.
std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Quoted, such a value comes back exactly as written. No-break space and control characters at
// the ends are quoted too: other programs reading the file may count them as blanks.
bool NeedsQuotes(std::string_view v)
{
    // An empty value is stored as "name=" and reads back empty without quotes.
    if (v.empty())
        return false;
    // Compared as unsigned: where char is signed, 0xA0 would be negative and pass for a control
    // character.
    const unsigned char first = static_cast<unsigned char>(v.front());
    const unsigned char last = static_cast<unsigned char>(v.back());
    if (first <= 0x20 || last <= 0x20 || first == 0xA0 || last == 0xA0)
        return true;
    // A value already inside matching quotes gets a second pair, because ValueOf strips one when
    // reading.
    return v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front();
}

// A name as asked for: blanks around it do not count; one that no line can hold finds nothing.
std::string_view QueryName(std::string_view name)
{
    // Both kinds of unusable name come out empty, which FindSection and FindEntry answer with
    // kNone.
    return HasLineBreakOrNul(name) ? std::string_view() : TrimBlanks(name);
}

} // namespace

// ---- TIniDocument ---------------------------------------------------------------------------

TIniDocument::TIniDocument(std::string text) : text_(std::move(text))
{
    // Offsets are stored in 32 bits and kNoValue is reserved as a marker, so every offset, the
    // text's end included, must stay below it.
    if (text_.size() >= kNoValue)
        throw EIniFileException("INI text of " + std::to_string(text_.size()) + " bytes is too large");
    Index();
}

// The view points into text_ and goes stale with the next Splice.
std::string_view TIniDocument::View(uint32_t begin, uint32_t end) const
{
    return std::string_view(text_).substr(begin, end - begin);
}

size_t TIniDocument::ContentEnd(size_t pos) const
{
    const size_t end = text_.find_first_of(kCrLf, pos);
    return end == std::string::npos ? text_.size() : end;
}

// Takes the position ContentEnd gives and returns the start of the next line. CR LF counts as one
// break: in "a\r\nb" position 1 gives 3, while a lone LF at 1 gives 2. At the end of the text it
// returns the text's size.
size_t TIniDocument::BreakEnd(size_t contentEnd) const
{
    const size_t n = text_.size();
    if (contentEnd < n && text_[contentEnd] == '\r' && contentEnd + 1 < n && text_[contentEnd + 1] == '\n')
        return contentEnd + 2;
    return contentEnd < n ? contentEnd + 1 : n;
}

size_t TIniDocument::LineEnd(size_t pos) const { return BreakEnd(ContentEnd(pos)); }

// Only blanks stand between a line's start and the first name on it.
size_t TIniDocument::LineStart(size_t pos) const
{
    while (pos > 0 && IsBlank(text_[pos - 1]))
        --pos;
    return pos;
}

void TIniDocument::Index()
{
    sections_.clear();
    entries_.clear();
    const std::string_view text(text_);
    for (size_t line = 0, end = 0; line < text.size(); line = BreakEnd(end)) {
        end = ContentEnd(line);
        const std::string_view content = TrimBlanks(text.substr(line, end - line));
        if (content.empty())
            continue;
        // Content is a view into text_, so the pointer difference is its offset there.
        const size_t begin = static_cast<size_t>(content.data() - text.data());
        // The last ']' closes the name, so "[a]b]" is the section "a]b". A '[' line without any
        // ']' falls through and is indexed as a key.
        const size_t close = content.rfind(']');
        if (content.front() == '[' && close != std::string_view::npos && close > 0) {
            const std::string_view name = CutAtNul(TrimBlanks(content.substr(1, close - 1)));
            // An empty name still points into the text, so its offset is valid and nameEnd equals
            // name.
            const size_t nameBegin = static_cast<size_t>(name.data() - text.data());
            // The current entry count becomes firstEntry: the next key found gets that index, and
            // a section without keys has the same firstEntry as the section after it.
            sections_.push_back({static_cast<uint32_t>(line), static_cast<uint32_t>(nameBegin),
                                 static_cast<uint32_t>(nameBegin + name.size()), static_cast<uint32_t>(entries_.size())});
            continue;
        }
        if (sections_.empty())
            continue;  // before the first section: no name reaches it
        // Found relative to content, hence begin + eq below. Without '=' the substr takes the
        // whole line as the name.
        const size_t eq = content.find('=');
        const std::string_view name = CutAtNul(TrimBlanks(content.substr(0, eq)));
        entries_.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(begin + name.size()),
                            eq == std::string_view::npos ? kNoValue : static_cast<uint32_t>(begin + eq)});
    }
}

size_t TIniDocument::EntriesEnd(size_t section) const
{
    return section + 1 < sections_.size() ? sections_[section + 1].firstEntry : entries_.size();
}

size_t TIniDocument::FindSection(std::string_view name) const
{
    const std::string_view wanted = QueryName(name);
    if (wanted.empty())
        return kNone;
    for (size_t i = 0; i < sections_.size(); ++i)
        if (AnsiSameText(View(sections_[i].name, sections_[i].nameEnd), wanted))
            return i;
    return kNone;
}

// Accepts kNone as the section, so callers can pass FindSection's result straight in; that test
// must come before sections_ is indexed.
size_t TIniDocument::FindEntry(size_t section, std::string_view name) const
{
    const std::string_view wanted = QueryName(name);
    if (section == kNone || wanted.empty())
        return kNone;
    for (size_t i = sections_[section].firstEntry; i < EntriesEnd(section); ++i)
        if (AnsiSameText(View(entries_[i].name, entries_[i].nameEnd), wanted))
            return i;
    return kNone;
}

// Call it only for an entry with an '='. Trimming comes before unquoting, so blanks inside quotes
// survive: k = " a " gives a with a blank on each side.
std::string_view TIniDocument::ValueOf(const TEntry& entry) const
{
    const size_t begin = entry.eq + size_t{1};
    return Unquote(CutAtNul(TrimBlanks(std::string_view(text_).substr(begin, ContentEnd(begin) - begin))));
}

// Leaves value untouched when it returns false.
bool TIniDocument::ReadValue(std::string_view section, std::string_view ident, std::string& value) const
{
    const size_t i = FindEntry(FindSection(section), ident);
    if (i == kNone || entries_[i].eq == kNoValue)
        return false;
    value = ValueOf(entries_[i]);
    return true;
}

std::vector<std::string> TIniDocument::SectionNames() const
{
    std::vector<std::string> names;
    for (const TSection& s : sections_)
        if (s.nameEnd > s.name)
            names.emplace_back(View(s.name, s.nameEnd));
    return names;
}

std::vector<std::string> TIniDocument::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    const size_t s = FindSection(section);
    if (s == kNone)
        return names;
    for (size_t i = sections_[s].firstEntry; i < EntriesEnd(s); ++i) {
        const TEntry& e = entries_[i];
        // A line without '=' is not listed here, although HasKey finds it.
        if (e.eq != kNoValue && e.nameEnd > e.name && text_[e.name] != ';')
            names.emplace_back(View(e.name, e.nameEnd));
    }
    return names;
}

bool TIniDocument::HasSection(std::string_view section) const { return FindSection(section) != kNone; }

bool TIniDocument::HasKey(std::string_view section, std::string_view ident) const
{
    return FindEntry(FindSection(section), ident) != kNone;
}

const char* TIniDocument::Unstorable(std::string_view section, std::string_view ident, std::string_view value)
{
    // Checked on the untrimmed texts, so a line break at the edge of a name is refused and not
    // silently dropped.
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(ident) || HasLineBreakOrNul(value))
        return "line breaks and NUL cannot be stored";
    section = TrimBlanks(section);
    ident = TrimBlanks(ident);
    if (section.empty() || ident.empty())
        return "empty name";
    if (section.find(']') != std::string_view::npos)
        return "']' in a section name";
    // Reading would end the key at its first '=' and move the rest into the value.
    if (ident.find('=') != std::string_view::npos)
        return "'=' in a key name";
    // With a ']' in the value such a line would read as a section header: key "[k" with value "a]"
    // gives "[k=a]".
    if (ident.front() == '[')
        return "'[' at the start of a key name";
    return nullptr;
}

// The single place where text_ changes after construction. It re-indexes at once, so section
// numbers, entry numbers and views taken earlier are no longer valid. The size is checked first,
// so a throw there leaves the document as it was.
void TIniDocument::Splice(size_t begin, size_t end, std::string_view with)
{
    if (text_.size() - (end - begin) + with.size() >= kNoValue)
        throw EIniFileException("INI text would grow too large");
    text_.replace(begin, end - begin, with);
    Index();
}

bool TIniDocument::Write(std::string_view section, std::string_view ident, std::string_view value)
{
    if (const char* why = Unstorable(section, ident, value))
        throw EIniFileException("Cannot store [" + std::string(section) + "] " + std::string(ident) + ": " + why);
    section = TrimBlanks(section);
    ident = TrimBlanks(ident);
    std::string stored(value);
    if (NeedsQuotes(value))
        stored = '"' + stored + '"';

    const size_t s = FindSection(section);
    const size_t e = FindEntry(s, ident);
    if (e != kNone) {
        const TEntry entry = entries_[e];
        // Compares what a read would return, not the raw line: writing a over k = "a" changes
        // nothing and keeps the file's spacing and quotes.
        if (entry.eq != kNoValue && ValueOf(entry) == value)
            return false;
        const std::string line = std::string(View(entry.name, entry.nameEnd)) + '=' + stored;
        // Replaces from the line's indentation up to, but not including, its line end: "  Name =
        // old\r\n" becomes "Name=new\r\n".
        Splice(LineStart(entry.name), ContentEnd(entry.name), line);
        return true;
    }

    // A new key after the section's last non-blank line, a new section at the end of the file.
    size_t at = text_.size();
    std::string add;
    if (s != kNone) {
        // Entries exist only for non-blank lines, so the last one marks the last non-blank line. A
        // section without entries takes the key right after its header.
        const size_t last = EntriesEnd(s);
        at = LineEnd(last > sections_[s].firstEntry ? entries_[last - 1].name : sections_[s].line);
    } else {
        add = '[' + std::string(section) + ']' + std::string(kCrLf);
    }
    add += std::string(ident) + '=' + stored + std::string(kCrLf);
    // The line before may be the file's last and lack a line end; without this the new text would
    // be glued to it. Adding y=2 to "[a]\r\nx=1" gives "[a]\r\nx=1\r\ny=2\r\n". Empty text needs
    // no break.
    if (at > 0 && !IsLineBreak(text_[at - 1]))
        add.insert(0, kCrLf);
    Splice(at, at, add);
    return true;
}

bool TIniDocument::EraseSection(std::string_view section)
{
    const size_t s = FindSection(section);
    if (s == kNone)
        return false;
    // A section without a name also ends the range, since it has its own place in the index.
    const size_t end = s + 1 < sections_.size() ? sections_[s + 1].line : text_.size();
    Splice(sections_[s].line, end, {});
    return true;
}

// Removes the whole line with its indentation and line end. If the section holds the name twice,
// the second key is the one found from then on.
bool TIniDocument::DeleteKey(std::string_view section, std::string_view ident)
{
    const size_t e = FindEntry(FindSection(section), ident);
    if (e == kNone)
        return false;
    const uint32_t name = entries_[e].name;
    Splice(LineStart(name), LineEnd(name), {});
    return true;
}
