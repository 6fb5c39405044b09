/*
 * Expands a pattern with % specifiers into text, taking the values from a list of typed arguments.
 * One pass copies literal text and hands each specifier to a parser that reads index, width and
 * precision, then converts one argument and pads it. The parser and the converters share the
 * pattern position and the next-argument cursor, so the reading order decides which argument goes
 * where. Floating values become decimal digits with an exponent first, and rounding and layout
 * then work on those digits alone. A bad pattern or a mismatched argument ends in EConvertError.
 */
#include "platform/Format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Floating values are printed from the shortest decimal that reads back as the same double (at most
// 17 digits), rounded half away from zero: "%.2f" of 2.675 is "2.68" and "%.20f" of 0.1 shows zeros
// after the 1, which is what the person who typed the number expects, not its binary expansion.
constexpr int kSignificant = 17;

// Good for one Run: the position only moves forward and the result is moved out at the end. It
// keeps a pointer into the caller's argument list, so it must not outlive that list.
class Formatter {
public:
    Formatter(std::string_view pattern, std::initializer_list<TVarRec> args)
        : pattern_(pattern), args_(args.begin()), count_(args.size()) {}

    std::string Run()
    {
        while (pos_ < pattern_.size()) {
            const size_t pct = pattern_.find('%', pos_);
            if (pct == std::string_view::npos) {
                out_.append(pattern_.substr(pos_));
                break;
            }
            out_.append(pattern_.substr(pos_, pct - pos_));
            pos_ = pct + 1;
            // Only an immediate second % is a literal one; in "%5%" the second % is read as a type
            // letter and fails.
            if (Peek() == '%') {
                out_ += '%';
                ++pos_;
                continue;
            }
            Specifier();
        }
        return std::move(out_);
    }

private:
    [[noreturn]] void Fail() const
    {
        throw EConvertError("Format '" + std::string(pattern_) + "' invalid or incompatible with argument");
    }

    // Yields '\0' past the end, so the parsing code can look ahead without checking bounds.
    char Peek() const { return pos_ < pattern_.size() ? pattern_[pos_] : '\0'; }

    const TVarRec& NextArg()
    {
        // Surplus arguments are ignored, but a missing one is an error.
        if (next_ >= count_)
            Fail();
        return args_[next_++];
    }

    // A decimal number or '*'. Digits stop accumulating long before overflow; callers clamp.
    bool ReadNumber(long long& value)
    {
        if (Peek() == '*') {
            ++pos_;
            const TVarRec& a = NextArg();
            if (a.kind() != TVarRec::Kind::Integer)
                Fail();
            // Clamp here so that negating a width or comparing an index can never overflow.
            constexpr long long cap = 100000000;
            // An unsigned value is compared as unsigned, because a huge one could look negative
            // through intValue().
            if (a.isUnsigned())
                value = a.uintValue() > static_cast<unsigned long long>(cap) ? cap : a.intValue();
            else
                value = a.intValue() > cap ? cap : a.intValue() < -cap ? -cap : a.intValue();
            return true;
        }
        if (Peek() < '0' || Peek() > '9')
            return false;
        value = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            // Further digits are skipped but still consumed. The value stays below 1000000000, so
            // even n = -n in the caller is harmless.
            if (value < 100000000)
                value = value * 10 + (Peek() - '0');
            ++pos_;
        }
        return true;
    }

    // Limits only the top; callers deal with negative values first.
    static int Clamp(long long v) { return v > kFormatMaxWidth ? kFormatMaxWidth : static_cast<int>(v); }

    void Specifier()
    {
        bool left = false;
        int width = 0;
        int precision = -1;

        long long n = 0;
        // This number may be an index or a width; only a following ':' tells. In "%1:8d" the 1 is
        // an index and 8 is read afterwards, while in "%8d" the 8 is already the width.
        bool haveNumber = ReadNumber(n);
        if (haveNumber && Peek() == ':') {
            ++pos_;
            if (n < 0 || static_cast<unsigned long long>(n) >= count_)
                Fail();
            // The cursor stays moved: after "%0:s" the next plain specifier takes argument 1.
            next_ = static_cast<size_t>(n);
            haveNumber = false;
        }
        if (!haveNumber) {
            if (Peek() == '-') {
                left = true;
                ++pos_;
            }
            haveNumber = ReadNumber(n);
        }
        if (haveNumber) {
            // A negative width from '*' left-justifies, as in C.
            if (n < 0) {
                left = true;
                n = -n;
            }
            width = Clamp(n);
        }
        if (Peek() == '.') {
            ++pos_;
            // A '.' without a number means precision 0, whereas a negative one from '*' counts as
            // not given (-1).
            if (ReadNumber(n))
                precision = n < 0 ? -1 : Clamp(n);
            else
                precision = 0;
        }
        // The pattern ended before a type letter, as in "50%" or "%8.2".
        if (pos_ >= pattern_.size())
            Fail();
        char type = pattern_[pos_++];
        if (type >= 'A' && type <= 'Z')
            type = static_cast<char>(type - 'A' + 'a');

        // The value is fetched only here, after any '*' arguments: "%*.*f" with 8, 2 and 3.14159
        // uses them in that order and gives 3.14 behind four spaces.
        std::string text = Convert(type, precision);
        // Width is a minimum, so longer text is never cut.
        if (text.size() < static_cast<size_t>(width)) {
            const size_t pad = static_cast<size_t>(width) - text.size();
            if (left)
                text.append(pad, ' ');
            else
                text.insert(0, pad, ' ');
        }
        out_ += text;
    }

    std::string Convert(char type, int precision)
    {
        switch (type) {
        case 'd': case 'u': case 'x': {
            const TVarRec& a = NextArg();
            if (a.kind() != TVarRec::Kind::Integer)
                Fail();
            return Integer(a, type, precision);
        }
        case 'e': case 'f': case 'g': case 'n': {
            const TVarRec& a = NextArg();
            if (a.kind() != TVarRec::Kind::Float)
                Fail();
            return Float(a.floatValue(), type, precision);
        }
        case 'p': {
            const TVarRec& a = NextArg();
            if (a.kind() != TVarRec::Kind::Pointer)
                Fail();
            // Two hex digits per byte, so pointers are zero-filled to full length.
            return Digits(reinterpret_cast<uintptr_t>(a.pointerValue()), 16,
                          static_cast<int>(sizeof(void*) * 2));
        }
        case 's': {
            const TVarRec& a = NextArg();
            std::string_view s;
            char c = 0;
            if (a.kind() == TVarRec::Kind::String) {
                s = a.stringValue();
            } else if (a.kind() == TVarRec::Kind::Char) {
                // The character is copied to c, declared outside this branch, because s still
                // points at it when the result is built.
                c = a.charValue();
                s = std::string_view(&c, 1);
            } else {
                Fail();
            }
            // For strings the precision is a maximum length in bytes.
            if (precision >= 0 && s.size() > static_cast<size_t>(precision))
                s = s.substr(0, static_cast<size_t>(precision));
            return std::string(s);
        }
        default:
            Fail();
        }
    }

    // Fills the buffer from its end, lowest digit first. The do loop gives "0" for zero, and 64
    // characters are enough for 64 bits in any base from 2 up.
    static std::string Digits(unsigned long long v, unsigned base, int minDigits)
    {
        char buf[64];
        char* p = buf + sizeof buf;
        do {
            *--p = "0123456789ABCDEF"[v % base];
            v /= base;
        } while (v != 0);
        std::string s(p, static_cast<size_t>(buf + sizeof buf - p));
        if (minDigits > 0 && s.size() < static_cast<size_t>(minDigits))
            s.insert(0, static_cast<size_t>(minDigits) - s.size(), '0');
        return s;
    }

    static std::string Integer(const TVarRec& a, char type, int precision)
    {
        const bool negative = !a.isUnsigned() && a.intValue() < 0;
        if (type == 'd') {
            // Negating as unsigned also works for the lowest 64-bit value, whose magnitude does
            // not fit the signed type. The sign is not counted in the precision: -5 with "%.3d"
            // gives "-005".
            const unsigned long long mag = negative ? 0 - a.uintValue() : a.uintValue();
            return (negative ? "-" : "") + Digits(mag, 10, precision);
        }
        // %u and %x show the bit pattern of the argument's own width: -1 as int is FFFFFFFF.
        unsigned long long bits = a.uintValue();
        // Eight-byte values skip the mask, since shifting by 64 bits is undefined.
        if (a.intBytes() < 8)
            bits &= (1ull << (a.intBytes() * 8)) - 1;
        return Digits(bits, type == 'x' ? 16 : 10, precision);
    }

    // |v| as significant digits: v = d0.d1d2... * 10^exp.
    struct Decimal {
        std::string digits;
        int exp = 0;
        bool IsZero() const { return digits.find_first_not_of('0') == std::string::npos; }
    };

    // Expects a finite, non-negative value. 2.675 gives the digits 2675 followed by zeros with exp
    // 0, and 0.1 gives 1 followed by zeros with exp -1.
    static Decimal Decompose(double mag)
    {
        Decimal d;
        if (mag == 0) {
            d.digits.assign(kSignificant, '0');
            return d;
        }
        char buf[64];
        // 17 significant digits always read back as the same double, so the loop leaves a usable
        // text in buf even without the break.
        for (int digits = 15; digits <= kSignificant; ++digits) {
            std::snprintf(buf, sizeof buf, "%.*e", digits - 1, mag);
            if (std::strtod(buf, nullptr) == mag)
                break;
        }
        // Skip whatever decimal separator the C locale uses: only digits and the exponent matter.
        const char* p = buf;
        for (; *p && *p != 'e' && *p != 'E'; ++p)
            if (*p >= '0' && *p <= '9')
                d.digits += *p;
        if (*p)
            d.exp = std::atoi(p + 1);
        return d;
    }

    // Keep `keep` leading digits, rounding half away from zero; a carry out of the top digit
    // raises the exponent. keep <= 0 keeps nothing but may round up to a single 1.
    static void Round(Decimal& d, int keep)
    {
        // More digits than are known: zeros are added, not digits of the binary expansion.
        if (keep >= static_cast<int>(d.digits.size())) {
            d.digits.append(static_cast<size_t>(keep) - d.digits.size(), '0');
            return;
        }
        // The first digit lies at least one place below the last one shown, so the value is under
        // a tenth of that place and cannot round up: 0.0004 with two decimals.
        if (keep < 0) {
            d.digits.clear();
            return;
        }
        // With keep 0 this looks at the top digit: 0.006 with two decimals has exp -3, and its 6
        // rounds up to a single 1 with exp -2, shown as 0.01.
        const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
        d.digits.resize(static_cast<size_t>(keep));
        if (!up)
            return;
        int i = keep - 1;
        for (; i >= 0 && d.digits[static_cast<size_t>(i)] == '9'; --i)
            d.digits[static_cast<size_t>(i)] = '0';
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            // All kept digits were nines and are now zeros. 9.995 kept to three digits goes from
            // 999 to 000, then 1000, then 100 with exp 1, which prints as 10.00; dropping the last
            // digit keeps the length.
            d.digits.insert(0, 1, '1');
            d.digits.pop_back();
            if (d.digits.empty())
                d.digits = "1";
            ++d.exp;
        }
    }

    // Digit of weight 10^power.
    static char DigitAt(const Decimal& d, int power)
    {
        // Places above the first digit or below the last one read as '0', which supplies leading
        // and trailing zeros.
        const long long idx = static_cast<long long>(d.exp) - power;
        return idx >= 0 && idx < static_cast<long long>(d.digits.size()) ? d.digits[static_cast<size_t>(idx)] : '0';
    }

    static std::string Fixed(const Decimal& d, int decimals, bool group)
    {
        std::string s;
        // Starting at weight 0 or higher gives values below 1 their leading "0".
        const int top = d.exp > 0 ? d.exp : 0;
        for (int p = top; p >= 0; --p) {
            s += DigitAt(d, p);
            // A comma follows each digit whose weight is a multiple of three, except the units:
            // 1234567 becomes 1,234,567.
            if (group && p > 0 && p % 3 == 0)
                s += ',';
        }
        if (decimals > 0) {
            s += '.';
            for (int p = -1; p >= -decimals; --p)
                s += DigitAt(d, p);
        }
        return s;
    }

    static std::string Exponent(int exp, bool plus, int minDigits)
    {
        std::string s = "E";
        if (exp < 0)
            s += '-';
        else if (plus)
            s += '+';
        return s + Digits(static_cast<unsigned long long>(exp < 0 ? -static_cast<long long>(exp) : exp), 10, minDigits);
    }

    static std::string Float(double v, char type, int precision)
    {
        // Neither of these has digits to work on, so they return before Decompose; precision is
        // ignored but width still applies.
        if (std::isnan(v))
            return "NAN";
        if (std::isinf(v))
            return v < 0 ? "-INF" : "INF";

        Decimal d = Decompose(std::fabs(v));
        std::string body;
        if (type == 'f' || type == 'n') {
            const int decimals = precision < 0 ? 2 : precision;
            if (d.IsZero()) {
                d.exp = 0;
            } else {
                // exp + 1 digits stand before the point. For 2.675 with two decimals that keeps 3,
                // so 267|5 rounds to 268.
                Round(d, d.exp + 1 + decimals);
                if (d.IsZero())
                    d.exp = 0;
            }
            body = Fixed(d, decimals, type == 'n');
        } else if (type == 'e') {
            // Here precision counts all significant digits, not decimals: "%.3e" of 1234.5 gives
            // 1.23E+003.
            int digits = precision < 0 ? 15 : precision;
            if (digits < 1)
                digits = 1;
            if (d.IsZero())
                d.exp = 0;
            else
                Round(d, digits);
            // Needed for zero, which skips Round and still carries its 17 digits.
            d.digits.resize(static_cast<size_t>(digits), '0');
            body = d.digits.substr(0, 1);
            if (digits > 1)
                body += '.' + d.digits.substr(1);
            body += Exponent(d.exp, true, 3);
        } else {  // 'g'
            int digits = precision < 0 ? 15 : precision;
            if (digits < 1)
                digits = 1;
            if (digits > kSignificant)
                digits = kSignificant;
            if (d.IsZero())
                return "0";
            Round(d, digits);
            // A digit other than 0 is always found: the value is not zero and at least one digit
            // was kept.
            const size_t last = d.digits.find_last_not_of('0');
            d.digits.resize(last + 1);
            const int sig = static_cast<int>(d.digits.size());
            // Tested after rounding, so a carry counts: 999.9 with "%.3g" becomes 1 with exp 3 and
            // prints as 1E3. With the default 15 digits, 0.00001 is still written out, but 1E15 is
            // not.
            if (d.exp < digits && d.exp >= -5) {
                // 123.45 has five digits and exp 2, hence two decimals; 1200 has two digits and
                // exp 3, hence none, and Fixed fills in the zeros.
                body = Fixed(d, sig - 1 - d.exp > 0 ? sig - 1 - d.exp : 0, false);
            } else {
                body = d.digits.substr(0, 1);
                if (sig > 1)
                    body += '.' + d.digits.substr(1);
                body += Exponent(d.exp, false, 0);
            }
        }
        // No "-0.00": a value that rounds to zero shows no sign.
        const bool shownZero = type == 'e' ? d.IsZero() : body.find_first_of("123456789") == std::string::npos;
        return (v < 0 && !shownZero ? "-" : "") + body;
    }

    std::string_view pattern_;
    const TVarRec* args_;
    size_t count_;
    size_t pos_ = 0;
    size_t next_ = 0;
    std::string out_;
};

} // namespace

// The argument list lives until this call returns, which covers the formatter's pointer into it.
std::string Format(std::string_view pattern, std::initializer_list<TVarRec> args)
{
    return Formatter(pattern, args).Run();
}
