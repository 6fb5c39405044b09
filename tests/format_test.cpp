/*
 * Pins down the text that Format produces for patterns in which % introduces a specifier, and the
 * error it raises when pattern and arguments disagree. Two tables of cases drive it: one pairs a
 * call with its exact result, the other lists calls that must throw EConvertError. Each table row
 * becomes a separate test, and its call runs only inside the test body, so a throwing Format fails
 * that row alone. Plain tests at the end of each group cover size limits and the error message,
 * which don't fit the tables.
 */
#include "platform/Format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Test names from the case descriptions, so a failure says which case without a lookup.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    // GoogleTest accepts only letters, digits and underscores in a parameterized test name, so
    // "upper-case type" becomes "upper_case_type". Names must also stay unique after this folding:
    // "a-b" and "a b" would collide, and duplicates abort the run. The cast matters because
    // isalnum is undefined for negative char values other than EOF.
    for (const char* p = info.param.name; *p; ++p)
        name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name;
}

// Cases hold a callable rather than a stored argument list: TVarRec views its strings, and the
// initializer list must live only for the call, as it does in the program.
struct FormatCase {
    // CaseName reads this member by name, so any case type passed to it needs a null-terminated,
    // non-null name.
    const char* name;
    std::function<std::string()> run;
    // A std::string rather than a char pointer, so that an expected result can contain a NUL byte
    // and still be compared at its full length.
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatResults : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatResults, ProduceExpectedText)
{
    EXPECT_EQ(GetParam().run(), GetParam().expected);
}

// Gives the tables a std::string lvalue to pass, next to the literals and views. Being at
// namespace scope, it is usable in the lambdas without a capture.
const std::string kName = "Vasya";

// Rounding works on decimal digits, half away from zero: 2.675 is stored slightly below that
// value, yet gives 2.68, and -0.05 gives -0.1. For %e and %g precision counts significant digits,
// so -0.00012345 with .3 gives -1.23E-004. An explicit index moves the argument position: "%1:s %s
// %0:s" takes arguments 1, 2, 0. A star consumes an argument first, so "%*:s" with {2, "x", "y"}
// reads 2 and then picks "y". The split literal "\xb9" "1" stops the hex escape from swallowing
// the digit.
INSTANTIATE_TEST_SUITE_P(Patterns, FormatResults, ::testing::Values(
    FormatCase{"plain", [] { return Format("no specifiers", {}); }, "no specifiers"},
    FormatCase{"string", [] { return Format("%s: %d", {kName, 5}); }, "Vasya: 5"},
    FormatCase{"string_view", [] { return Format("[%s]", {std::string_view("ab")}); }, "[ab]"},
    FormatCase{"null char pointer is empty", [] { return Format("[%s]", {static_cast<const char*>(nullptr)}); }, "[]"},
    FormatCase{"embedded nul kept", [] { return Format("%s", {std::string("a\0b", 3)}); }, std::string("a\0b", 3)},
    FormatCase{"negative", [] { return Format("%d", {-42}); }, "-42"},
    FormatCase{"int min", [] { return Format("%d", {INT_MIN}); }, "-2147483648"},
    FormatCase{"int64 min", [] { return Format("%d", {LLONG_MIN}); }, "-9223372036854775808"},
    FormatCase{"uint64 max as d", [] { return Format("%d", {ULLONG_MAX}); }, "18446744073709551615"},
    FormatCase{"width", [] { return Format("%5d", {42}); }, "   42"},
    FormatCase{"width too small", [] { return Format("%1d", {12345}); }, "12345"},
    FormatCase{"left justify", [] { return Format("%-5d|", {42}); }, "42   |"},
    FormatCase{"precision zero-pads", [] { return Format("%.3d", {5}); }, "005"},
    FormatCase{"precision sign first", [] { return Format("%.3d", {-5}); }, "-005"},
    FormatCase{"width and precision", [] { return Format("%6.3d|", {-7}); }, "  -007|"},
    FormatCase{"unsigned", [] { return Format("%u", {4000000000u}); }, "4000000000"},
    FormatCase{"unsigned of negative int", [] { return Format("%u", {-1}); }, "4294967295"},
    FormatCase{"hex", [] { return Format("%x", {255}); }, "FF"},
    FormatCase{"hex precision", [] { return Format("%.4x", {255}); }, "00FF"},
    FormatCase{"hex of negative int", [] { return Format("%x", {-1}); }, "FFFFFFFF"},
    FormatCase{"hex of negative int64", [] { return Format("%x", {-1LL}); }, "FFFFFFFFFFFFFFFF"},
    FormatCase{"upper-case type", [] { return Format("%D %X %S", {10, 10, "s"}); }, "10 A s"},
    FormatCase{"index", [] { return Format("%1:s %0:s", {"a", "b"}); }, "b a"},
    FormatCase{"index moves the pointer", [] { return Format("%1:s %s %0:s", {"a", "b", "c"}); }, "b c a"},
    FormatCase{"index with width", [] { return Format("%1:-3s|", {"a", "b"}); }, "b  |"},
    FormatCase{"star width", [] { return Format("%*d", {5, 42}); }, "   42"},
    FormatCase{"star left", [] { return Format("%-*d|", {4, 1}); }, "1   |"},
    FormatCase{"negative star width justifies left", [] { return Format("%*d|", {-4, 1}); }, "1   |"},
    FormatCase{"star precision", [] { return Format("%.*f", {1, 2.25}); }, "2.3"},
    FormatCase{"star index", [] { return Format("%*:s", {2, "x", "y"}); }, "y"},
    FormatCase{"percent", [] { return Format("%%", {}); }, "%"},
    FormatCase{"percent among text", [] { return Format("100%% of %d", {3}); }, "100% of 3"},
    FormatCase{"fixed", [] { return Format("%.2f", {3.14159}); }, "3.14"},
    FormatCase{"fixed default precision", [] { return Format("%f", {1234.5}); }, "1234.50"},
    FormatCase{"fixed rounds half up on decimals", [] { return Format("%.2f", {2.675}); }, "2.68"},
    FormatCase{"fixed exact half", [] { return Format("%.2f", {0.125}); }, "0.13"},
    FormatCase{"fixed carry", [] { return Format("%.1f", {9.96}); }, "10.0"},
    FormatCase{"fixed no decimals", [] { return Format("%.0f", {2.5}); }, "3"},
    FormatCase{"fixed tiny negative shows no sign", [] { return Format("%.2f", {-0.001}); }, "0.00"},
    FormatCase{"fixed negative", [] { return Format("%.1f", {-0.05}); }, "-0.1"},
    FormatCase{"fixed rounds into a new digit", [] { return Format("%.0f", {0.5}); }, "1"},
    FormatCase{"fixed beyond double digits pads zeros", [] { return Format("%.20f", {0.1}); }, "0.10000000000000000000"},
    FormatCase{"fixed shows all digits a double needs", [] { return Format("%.17f", {0.1 + 0.2}); }, "0.30000000000000004"},
    FormatCase{"fixed large", [] { return Format("%.0f", {1e20}); }, "100000000000000000000"},
    FormatCase{"fixed width", [] { return Format("%8.2f|", {-1.5}); }, "   -1.50|"},
    FormatCase{"number", [] { return Format("%n", {1234567.891}); }, "1,234,567.89"},
    FormatCase{"number carry into group", [] { return Format("%.0n", {999999.5}); }, "1,000,000"},
    FormatCase{"number small", [] { return Format("%n", {-12.0}); }, "-12.00"},
    FormatCase{"exponent", [] { return Format("%e", {1234.5}); }, "1.23450000000000E+003"},
    FormatCase{"exponent precision", [] { return Format("%.3e", {-0.00012345}); }, "-1.23E-004"},
    FormatCase{"exponent zero", [] { return Format("%.2e", {0.0}); }, "0.0E+000"},
    FormatCase{"exponent carry", [] { return Format("%.2e", {9.96}); }, "1.0E+001"},
    FormatCase{"general", [] { return Format("%g", {0.5}); }, "0.5"},
    FormatCase{"general integer", [] { return Format("%g", {123456.0}); }, "123456"},
    FormatCase{"general fifteen digits", [] { return Format("%g", {1.0 / 3}); }, "0.333333333333333"},
    FormatCase{"general hides binary noise", [] { return Format("%g", {0.1 + 0.2}); }, "0.3"},
    FormatCase{"general large is scientific", [] { return Format("%g", {1e20}); }, "1E20"},
    FormatCase{"general smallest fixed", [] { return Format("%g", {0.00001}); }, "0.00001"},
    FormatCase{"general tiny is scientific", [] { return Format("%g", {-1.5e-6}); }, "-1.5E-6"},
    FormatCase{"general precision", [] { return Format("%.3g", {1234.0}); }, "1.23E3"},
    FormatCase{"general zero", [] { return Format("%g", {0.0}); }, "0"},
    FormatCase{"not a number", [] { return Format("%f", {std::nan("")}); }, "NAN"},
    FormatCase{"infinity", [] { return Format("%5g|%e", {HUGE_VAL, -HUGE_VAL}); }, "  INF|-INF"},
    FormatCase{"char", [] { return Format("%s", {'x'}); }, "x"},
    FormatCase{"char with width", [] { return Format("%3s|", {'x'}); }, "  x|"},
    FormatCase{"string truncated", [] { return Format("%.3s", {"abcdef"}); }, "abc"},
    FormatCase{"string shorter than precision", [] { return Format("%.9s", {"ab"}); }, "ab"},
    FormatCase{"string width", [] { return Format("%5s|%-5s|", {"ab", "cd"}); }, "   ab|cd   |"},
    FormatCase{"cyrillic passes through",
               [] { return Format("\xcf\xf0\xe8\xe2\xe5\xf2, %s! \xb9%d", {"\xc2\xe0\xf1\xff", 1}); },
               "\xcf\xf0\xe8\xe2\xe5\xf2, \xc2\xe0\xf1\xff! \xb9" "1"},
    FormatCase{"cyrillic truncated by bytes", [] { return Format("%.2s", {"\xc0\xc1\xc2"}); }, "\xc0\xc1"},
    FormatCase{"pointer", [] { return Format("%p", {nullptr}); }, std::string(sizeof(void*) * 2, '0')},
    FormatCase{"pointer value", [] { return Format("%p", {reinterpret_cast<const void*>(uintptr_t{0xBEEF})}); },
               std::string(sizeof(void*) * 2 - 4, '0') + "BEEF"}
), CaseName<FormatCase>);

// A hostile language file must not make a huge string: width and precision are clamped.
TEST(FormatLimits, WidthAndPrecisionAreClamped)
{
    // This width doesn't fit in 32 bits, so the digits must be limited while they are parsed, not
    // after an overflow.
    EXPECT_EQ(Format("%999999999999d", {1}).size(), static_cast<size_t>(kFormatMaxWidth));
    // For %d precision pads with zeros, so the result length shows the clamped precision directly;
    // it shares the limit used for width.
    EXPECT_EQ(Format("%.999999999999d", {1}).size(), static_cast<size_t>(kFormatMaxWidth));
    EXPECT_EQ(Format("%*d", {INT_MAX, 1}).size(), static_cast<size_t>(kFormatMaxWidth));
    // A negative star width means left justification by its magnitude, but INT_MIN has no positive
    // int counterpart. The same holds for LLONG_MIN in 64 bits, so plain negation would overflow
    // in either case.
    EXPECT_EQ(Format("%*d", {INT_MIN, 1}).size(), static_cast<size_t>(kFormatMaxWidth));
    EXPECT_EQ(Format("%*d", {LLONG_MIN, 1}).size(), static_cast<size_t>(kFormatMaxWidth));
    // Read as a signed 64-bit value this would be -1, giving a left-justified width of 1 and a
    // one-character result. The expected size shows that the value counts as huge instead.
    EXPECT_EQ(Format("%*d", {ULLONG_MAX, 1}).size(), static_cast<size_t>(kFormatMaxWidth));
    const std::string big = Format("%.999999f", {1e308});
    // 1e308 has 309 digits before the point, then comes the point itself, then as many decimals as
    // the clamp allows. The clamp limits the decimals, not the whole result.
    EXPECT_EQ(big.size(), 309u + 1u + static_cast<size_t>(kFormatMaxWidth));
    EXPECT_EQ(big.substr(0, 6), "100000");
}

// Has no expected text, since all rows share one outcome.
struct BadCase {
    const char* name;
    std::function<std::string()> run;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class FormatMismatch : public ::testing::TestWithParam<BadCase> {};

TEST_P(FormatMismatch, ThrowsConvertError)
{
    // Passes for EConvertError or a type derived from it; a normal return or another exception
    // type fails the row.
    EXPECT_THROW(GetParam().run(), EConvertError);
}

// Argument types are matched strictly: 'c' is refused by %d although char is an integer type in
// C++, and nullptr is refused by %s although a null const char* prints as empty. Rows about broken
// patterns supply enough arguments, so that the pattern alone causes the error: "%1:" gets {1, 2},
// and argument 1 exists. In "%*d" with {3} the star uses up the 3 and leaves nothing for the d.
INSTANTIATE_TEST_SUITE_P(Patterns, FormatMismatch, ::testing::Values(
    BadCase{"d with string", [] { return Format("%d", {"abc"}); }},
    BadCase{"d with char", [] { return Format("%d", {'c'}); }},
    BadCase{"d with float", [] { return Format("%d", {1.5}); }},
    BadCase{"x with string", [] { return Format("%x", {kName}); }},
    BadCase{"s with int", [] { return Format("%s", {5}); }},
    BadCase{"s with float", [] { return Format("%s", {1.5}); }},
    BadCase{"s with pointer", [] { return Format("%s", {nullptr}); }},
    BadCase{"f with int", [] { return Format("%f", {5}); }},
    BadCase{"p with int", [] { return Format("%p", {5}); }},
    BadCase{"missing argument", [] { return Format("%d", {}); }},
    BadCase{"second argument missing", [] { return Format("%s and %s", {"a"}); }},
    BadCase{"lone percent", [] { return Format("%", {1}); }},
    BadCase{"ends after width", [] { return Format("%5", {1}); }},
    BadCase{"ends after precision", [] { return Format("abc %-3.", {1}); }},
    BadCase{"ends after index", [] { return Format("%1:", {1, 2}); }},
    BadCase{"unknown type", [] { return Format("%y", {1}); }},
    BadCase{"unknown type after flags", [] { return Format("%-5.2q", {1}); }},
    BadCase{"index out of range", [] { return Format("%2:s", {"a", "b"}); }},
    BadCase{"huge index", [] { return Format("%99999999999:s", {"a"}); }},
    BadCase{"star index negative", [] { return Format("%*:s", {-1, "a"}); }},
    BadCase{"star with string", [] { return Format("%*d", {"x", 1}); }},
    BadCase{"star without argument", [] { return Format("%.*s", {}); }},
    BadCase{"star takes the only argument", [] { return Format("%*d", {3}); }}
), CaseName<BadCase>);

// Plain TEST may reuse the fixture's name here because the table's tests are registered under
// Patterns/FormatMismatch.
TEST(FormatMismatch, MessageNamesThePattern)
{
    try {
        Format("Hello %d", {"x"});
        // Reached only if Format returns normally. FAIL records the failure and leaves the
        // function, without throwing into the handler below.
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // Compares characters, where EXPECT_EQ on two char pointers would compare addresses. The
        // message quotes the whole pattern, including the text before the specifier, so a bad
        // string can be found by searching for it.
        EXPECT_STREQ(e.what(), "Format 'Hello %d' invalid or incompatible with argument");
    }
}

} // namespace
