// Format: the formatting function behind every message and language-file text, over 8-bit strings.
// Pure code: no Windows headers, no locale (the decimal point is always '.', the separator ',').
//
//   "%" [index ":"] ["-"] [width] ["." precision] type
//
// index, width and precision are decimal numbers or '*' (taken from the next argument, which must be
// an integer). An index is 0-based and moves the argument pointer for the following specifiers too.
// Types, case-insensitive: d u x (integers), e f g n (floating), p (pointer), s (string or char).
// e prints 15 digits as 1.23450000000000E+003; g the fewest digits, in scientific form (1E20,
// 1.5E-6) only past its precision or below 0.00001.
// Patterns come from editable language files: any mismatch throws EConvertError, never anything worse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One argument of Format. Holds a view of string arguments: it lives for the call, no longer.
class TVarRec {
public:
    enum class Kind { Integer, Float, Char, String, Pointer };

    TVarRec(int v) : TVarRec(static_cast<long long>(v), sizeof v) {}
    TVarRec(unsigned v) : TVarRec(static_cast<unsigned long long>(v), sizeof v) {}
    TVarRec(long v) : TVarRec(static_cast<long long>(v), sizeof v) {}
    TVarRec(unsigned long v) : TVarRec(static_cast<unsigned long long>(v), sizeof v) {}
    TVarRec(long long v) : TVarRec(v, sizeof v) {}
    TVarRec(unsigned long long v) : TVarRec(v, sizeof v) {}
    TVarRec(double v) : kind_(Kind::Float), float_(v) {}
    TVarRec(char v) : kind_(Kind::Char), char_(v) {}
    TVarRec(const char* v) : kind_(Kind::String), string_(v ? std::string_view(v) : std::string_view()) {}
    TVarRec(const std::string& v) : kind_(Kind::String), string_(v) {}
    TVarRec(std::string_view v) : kind_(Kind::String), string_(v) {}
    TVarRec(const void* v) : kind_(Kind::Pointer), pointer_(v) {}
    TVarRec(std::nullptr_t) : kind_(Kind::Pointer), pointer_(nullptr) {}

    Kind kind() const { return kind_; }
    // Integers: the value, whether it came from an unsigned type, and the width of that type in
    // bytes (so %x and %u of a negative int show 32 bits, of a negative long long 64).
    long long intValue() const { return static_cast<long long>(int_); }
    unsigned long long uintValue() const { return int_; }
    bool isUnsigned() const { return unsigned_; }
    unsigned intBytes() const { return bytes_; }
    double floatValue() const { return float_; }
    char charValue() const { return char_; }
    std::string_view stringValue() const { return string_; }
    const void* pointerValue() const { return pointer_; }

private:
    TVarRec(long long v, size_t bytes)
        : kind_(Kind::Integer), int_(static_cast<unsigned long long>(v)), unsigned_(false),
          bytes_(static_cast<unsigned>(bytes)) {}
    TVarRec(unsigned long long v, size_t bytes)
        : kind_(Kind::Integer), int_(v), unsigned_(true), bytes_(static_cast<unsigned>(bytes)) {}

    Kind kind_;
    unsigned long long int_ = 0;
    bool unsigned_ = false;
    unsigned bytes_ = 0;
    double float_ = 0;
    char char_ = 0;
    std::string_view string_;
    const void* pointer_ = nullptr;
};

// Width and precision above this are clamped: a hostile pattern cannot ask for a huge string.
constexpr int kFormatMaxWidth = 4096;

std::string Format(std::string_view pattern, std::initializer_list<TVarRec> args);
