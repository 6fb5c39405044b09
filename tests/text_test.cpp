#include "platform/Text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>

namespace {

// 0x98 is the one byte Windows-1251 leaves undefined.
constexpr int kUndefined1251 = 0x98;

std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

// What Windows itself does to the letter: to UTF-16, fold, back to 1251. A fold that leaves 1251
// (µ upper-cases to Greek capital mu) must leave the byte alone.
char WindowsFold(int b, bool upper)
{
    std::wstring w = Cp1251ToWide(Byte(b));
    if (w.size() != 1)
        return static_cast<char>(b);
    if (upper)
        CharUpperBuffW(w.data(), 1);
    else
        CharLowerBuffW(w.data(), 1);
    const std::string back = WideToCp1251(w);
    if (back.size() != 1 || (back[0] == '?' && w[0] != L'?'))
        return static_cast<char>(b);
    return back[0];
}

TEST(CaseFolding, MatchesWindowsForEveryByte)
{
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(b))),
                  static_cast<unsigned char>(WindowsFold(b, true)));
        EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(b))),
                  static_cast<unsigned char>(WindowsFold(b, false)));
    }
}

TEST(CaseFolding, EveryLetterOf1251HasAPartner)
{
    // 26 Latin and 47 Cyrillic case pairs: each letter folds to a different byte and back again,
    // so the table is no identity on the upper half that the Windows check could let through.
    int letters = 0;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const char other = AnsiUpperChar(c) != c ? AnsiUpperChar(c) : AnsiLowerChar(c);
        if (other == c)
            continue;
        ++letters;
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        EXPECT_EQ(AnsiUpperChar(AnsiLowerChar(c)), AnsiUpperChar(c));
        EXPECT_EQ(AnsiLowerChar(AnsiUpperChar(c)), AnsiLowerChar(c));
        EXPECT_NE(AnsiUpperChar(c), AnsiLowerChar(c));
    }
    EXPECT_EQ(letters, 2 * (26 + 47));
}

TEST(CaseFolding, StringsAndComparison)
{
    // "Привет, Ёж! abc" -> upper and lower; punctuation and digits untouched.
    const std::string mixed = "\xcf\xf0\xe8\xe2\xe5\xf2, \xa8\xe6! aBc 1";
    EXPECT_EQ(AnsiUpperCase(mixed), "\xcf\xd0\xc8\xc2\xc5\xd2, \xa8\xc6! ABC 1");
    EXPECT_EQ(AnsiLowerCase(mixed), "\xef\xf0\xe8\xe2\xe5\xf2, \xb8\xe6! abc 1");
    EXPECT_EQ(AnsiUpperCase(std::string("a\0b", 3)), std::string("A\0B", 3));

    struct Cmp { std::string a, b; int sign; };
    const Cmp cases[] = {
        {"", "", 0},
        {"abc", "ABC", 0},
        {"\xc2\xe0\xf1\xff", "\xe2\xc0\xd1\xdf", 0},  // Вася / вАСЯ
        {"\xa8\xeb\xea\xe0", "\xb8\xcb\xca\xc0", 0},  // Ёлка / ёЛКА
        {"abc", "abd", -1},
        {"abd", "ABC", 1},
        {"ab", "abc", -1},
        {"abc", "AB", 1},
        {"a_b", "ab", -1},                              // compared in lower case: '_' < 'b'
        {"\xe0", "\xff", -1},                           // а < я
        {"z", "\xe0", -1},                              // Latin before Cyrillic
    };
    for (const Cmp& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        const int r = AnsiCompareText(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.sign == 0);
    }
}

TEST(Cp1251, KnownCodePoints)
{
    const struct { int byte; wchar_t wide; } cases[] = {
        {0x00, 0}, {0x41, L'A'}, {0xC0, 0x0410}, {0xFF, 0x044F}, {0xA8, 0x0401}, {0xB8, 0x0451},
        {0xB9, 0x2116}, {0x88, 0x20AC}, {0x80, 0x0402}, {0xA5, 0x0490}, {0xA0, 0x00A0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(Cp1251ToWide(Byte(c.byte)), std::wstring(1, c.wide));
        EXPECT_EQ(WideToCp1251(std::wstring(1, c.wide)), Byte(c.byte));
    }
}

TEST(Cp1251, EveryDefinedByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        if (b == kUndefined1251)
            continue;
        SCOPED_TRACE(b);
        const std::wstring w = Cp1251ToWide(Byte(b));
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(WideToCp1251(w), Byte(b));
        all += static_cast<char>(b);
    }
    // All at once, starting with a NUL: lengths are explicit, nothing stops at the terminator.
    const std::wstring wide = Cp1251ToWide(all);
    EXPECT_EQ(wide.size(), all.size());
    EXPECT_EQ(WideToCp1251(wide), all);
}

TEST(Cp1251, UnmappableBecomesQuestionMark)
{
    // Best-fit mapping would turn these into 'e', '/' and 'A': a different text, not a marked gap.
    EXPECT_EQ(WideToCp1251(L"caf\u00e9"), "caf?");
    EXPECT_EQ(WideToCp1251(L"a\uff0fb"), "a?b");
    EXPECT_EQ(WideToCp1251(L"\u0100"), "?");
    EXPECT_EQ(WideToCp1251(L"\u4e2d\u0416"), "?\xc6");
    EXPECT_EQ(WideToCp1251(L""), "");
    EXPECT_EQ(Cp1251ToWide(""), L"");
}

TEST(Acp, SingleByteCodePageKeepsEveryByte)
{
    CPINFO info{};
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    if (info.MaxCharSize != 1)
        GTEST_SKIP() << "ANSI code page " << GetACP() << " is multi-byte";
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const std::wstring wide = AcpToWide(all);
    ASSERT_EQ(wide.size(), all.size());
    const std::string back = WideToAcp(wide);
    ASSERT_EQ(back.size(), all.size());
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned char>(back[static_cast<size_t>(b - 1)]), b)
            << "code page " << GetACP() << " loses byte 0x" << std::hex << b;
}

TEST(Numbers, IntToStr)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-7), "-7");
    EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

TEST(Numbers, TryStrToInt)
{
    const struct { std::string text; bool ok; int32_t value; } cases[] = {
        {"0", true, 0},
        {"123", true, 123},
        {"-123", true, -123},
        {"+7", true, 7},
        {"  42", true, 42},
        {"\t42", true, 42},
        {"0007", true, 7},
        {"0000000000000000000000001", true, 1},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"$FF", true, 255},
        {"$ff", true, 255},
        {"0x1A", true, 26},
        {"0X1a", true, 26},
        {"-$10", true, -16},
        {"$7FFFFFFF", true, INT32_MAX},
        {"$FFFFFFFF", true, -1},  // hex is a 32-bit pattern
        {"$80000000", true, INT32_MIN},
        {"$100000000", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"-0x", false, 0},
        {"12a", false, 0},
        {"12 ", false, 0},
        {"1 2", false, 0},
        {"--1", false, 0},
        {"- 1", false, 0},
        {"+-1", false, 0},
        {"0x-1", false, 0},
        {"$G", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"x10", false, 0},
        {std::string("1\0", 2), false, 0},
        {"\xb3", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        int32_t v = 12345;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 12345);  // untouched on failure
        EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99);
    }
}

TEST(Trimming, DropsBlanksAndControlsAtTheEnds)
{
    EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a b "), "a b ");
    EXPECT_EQ(TrimRight("  a b "), "  a b");
    EXPECT_EQ(Trim(std::string("\0\x01x\x1f\x20", 5)), "x");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(TrimLeft(""), "");
    // 0xA0 (no-break space) and 0x7F are text in 1251, not blanks.
    EXPECT_EQ(Trim("\xa0x\x7f"), "\xa0x\x7f");
}

} // namespace
