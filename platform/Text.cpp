/*
 * Converts text between 8-bit code pages and UTF-16, folds case in 1251, and parses, prints and
 * trims small strings. The public converters only pick a code page; ToWide and FromWide do the
 * work, calling the Win32 converter once to measure and once to write, and throwing when either
 * call fails. Folding and comparison read a pair of 256-byte tables built at compile time, so they
 * need neither a locale nor a system call. No state changes between calls, so the functions can be
 * used in any order.
 */
#include "platform/Text.h"

#include <windows.h>

#include <array>
#include <climits>
#include <stdexcept>

namespace {

constexpr UINT kCp1251 = 1251;

int CheckedLength(size_t n)
{
    // The Win32 converters take an int length in which -1 means zero-terminated, so a size that
    // wrapped on narrowing could send them past the end of the view.
    if (n > static_cast<size_t>(INT_MAX))
        throw std::length_error("Text of " + std::to_string(n) + " units is too long to convert");
    return static_cast<int>(n);
}

[[noreturn]] void ThrowConversion(const char* what, UINT cp)
{
    throw std::runtime_error(std::string(what) + " failed for code page " + std::to_string(cp) +
                             " (error " + std::to_string(GetLastError()) + ")");
}

// UTF-8/UTF-7 and the stateful or GB18030 code pages reject WC_NO_BEST_FIT_CHARS and a default
// character with ERROR_INVALID_PARAMETER.
bool AcceptsReplacementFlags(UINT cp)
{
    return !(cp == CP_UTF8 || cp == CP_UTF7 || cp == 42 || cp == 52936 || cp == 54936 ||
             (cp >= 50220 && cp <= 50229) || (cp >= 57002 && cp <= 57011));
}

std::wstring ToWide(UINT cp, std::string_view s)
{
    // The converter treats a zero length as an error, so empty text has to be answered before the
    // call.
    if (s.empty())
        return {};
    const int n = CheckedLength(s.size());
    // A null buffer of size 0 asks only for the needed length. Because the input length is
    // explicit, no terminator is counted and embedded zeros are converted like other characters.
    const int need = MultiByteToWideChar(cp, 0, s.data(), n, nullptr, 0);
    if (need <= 0)
        ThrowConversion("MultiByteToWideChar", cp);
    std::wstring out(static_cast<size_t>(need), L'\0');
    const int got = MultiByteToWideChar(cp, 0, s.data(), n, out.data(), need);
    if (got <= 0)
        ThrowConversion("MultiByteToWideChar", cp);
    out.resize(static_cast<size_t>(got));
    return out;
}

// cp goes to the system, while realCp decides which flags are legal. They differ for CP_ACP, which
// is 0 and says nothing about the page behind it; testing it directly would pass the flags even
// where the ANSI page is UTF-8, and the call would fail.
std::string FromWide(UINT cp, UINT realCp, std::wstring_view w)
{
    if (w.empty())
        return {};
    const int n = CheckedLength(w.size());
    // Without WC_NO_BEST_FIT_CHARS Windows turns e.g. U+00E9 into 'e' or U+FF0F into '/':
    // a changed letter is worse than an honest '?'.
    const bool flags = AcceptsReplacementFlags(realCp);
    const DWORD how = flags ? WC_NO_BEST_FIT_CHARS : 0;
    const char* defaultChar = flags ? "?" : nullptr;
    const int need = WideCharToMultiByte(cp, how, w.data(), n, nullptr, 0, defaultChar, nullptr);
    if (need <= 0)
        ThrowConversion("WideCharToMultiByte", realCp);
    std::string out(static_cast<size_t>(need), '\0');
    const int got = WideCharToMultiByte(cp, how, w.data(), n, out.data(), need, defaultChar, nullptr);
    if (got <= 0)
        ThrowConversion("WideCharToMultiByte", realCp);
    out.resize(static_cast<size_t>(got));
    return out;
}

struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
};

// Starts with each byte mapped to itself, then overwrites the letters, so digits, punctuation and
// unpaired bytes pass through folding unchanged.
constexpr CaseTables MakeCaseTables()
{
    CaseTables t{};
    for (int i = 0; i < 256; ++i) {
        t.upper[i] = static_cast<unsigned char>(i);
        t.lower[i] = static_cast<unsigned char>(i);
    }
    // Upper-case byte, lower-case byte: Latin, the Russian block, then the letters of the other
    // Cyrillic alphabets that 1251 scatters over 0x80-0xBF.
    constexpr unsigned char pairs[][2] = {
        {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E},
        {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA},
        {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
    };
    // For {0xA8, 0xB8}, upper[0xB8] becomes 0xA8 and lower[0xA8] becomes 0xB8.
    for (const auto& p : pairs) {
        t.upper[p[1]] = p[0];
        t.lower[p[0]] = p[1];
    }
    for (int i = 0; i < 26; ++i) {
        t.upper['a' + i] = static_cast<unsigned char>('A' + i);
        t.lower['A' + i] = static_cast<unsigned char>('a' + i);
    }
    // The 32 Russian letters lie exactly 0x20 apart: 0xE0 pairs with 0xC0, 0xFF with 0xDF.
    for (int i = 0; i < 32; ++i) {
        t.upper[0xE0 + i] = static_cast<unsigned char>(0xC0 + i);
        t.lower[0xC0 + i] = static_cast<unsigned char>(0xE0 + i);
    }
    return t;
}

constexpr CaseTables kCase = MakeCaseTables();

// Where char is signed, bytes from 0x80 up are negative; without the cast Cyrillic letters would
// count as blanks.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::wstring Cp1251ToWide(std::string_view s) { return ToWide(kCp1251, s); }
std::string WideToCp1251(std::wstring_view w) { return FromWide(kCp1251, kCp1251, w); }
std::wstring AcpToWide(std::string_view s) { return ToWide(CP_ACP, s); }
std::string WideToAcp(std::wstring_view w) { return FromWide(CP_ACP, GetACP(), w); }
std::wstring Utf8ToWide(std::string_view s) { return ToWide(CP_UTF8, s); }
std::string WideToUtf8(std::wstring_view w) { return FromWide(CP_UTF8, CP_UTF8, w); }

char AnsiUpperChar(char c) { return static_cast<char>(kCase.upper[static_cast<unsigned char>(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(kCase.lower[static_cast<unsigned char>(c)]); }

std::string AnsiUpperCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = AnsiUpperChar(c);
    return out;
}

std::string AnsiLowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = AnsiLowerChar(c);
    return out;
}

// The first differing folded byte decides; if there is none, the shorter text comes first, so "ab"
// against "ABC" gives -1. Byte order is not alphabetical: 0xB8 sorts before 0xE0.
int AnsiCompareText(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const int x = kCase.lower[static_cast<unsigned char>(a[i])];
        const int y = kCase.lower[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x - y;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool AnsiSameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

std::string IntToStr(int64_t value)
{
    // Work in unsigned so INT64_MIN needs no special case.
    uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The longest result, INT64_MIN, takes 19 digits and a sign. Digits come out lowest first, so
    // the buffer is filled from its end.
    char buf[24];
    char* p = buf + sizeof buf;
    // The test comes last so that 0 still yields one digit.
    do {
        *--p = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    if (value < 0)
        *--p = '-';
    return std::string(p, static_cast<size_t>(buf + sizeof buf - p));
}

bool TryStrToInt(std::string_view s, int32_t& value)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Rejects empty text as well as a sign or prefix with no digits, such as "-" or "$".
    if (i == s.size())
        return false;

    uint64_t mag = 0;
    // A negative decimal may reach 2147483648, one more than a positive one.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < s.size(); ++i) {
        const int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0)
            return false;
        mag = mag * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // Checking after each digit keeps mag within 32 bits before the next multiplication, so
        // the 64-bit product cannot overflow however long the input is.
        if (mag > limit)
            return false;
    }
    // Hex is a bit pattern: reinterpret the 32 bits, then apply the sign in 32-bit arithmetic.
    uint32_t bits = static_cast<uint32_t>(mag);
    // "-2147483648" gives bits 0x80000000, which negate to themselves and read back as INT32_MIN;
    // "-$FFFFFFFF" gives 1.
    if (negative)
        bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}

int32_t StrToIntDef(std::string_view s, int32_t def)
{
    int32_t v = def;
    return TryStrToInt(s, v) ? v : def;
}

// The temporary from TrimLeft lives until the full expression ends, so the view TrimRight takes of
// it stays valid.
std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i]))
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && IsTrimmed(s[n - 1]))
        --n;
    return std::string(s.substr(0, n));
}
