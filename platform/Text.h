// Text helpers of the class library: the one 1251 <-> UTF-16 conversion at the Win32 boundary,
// Cyrillic-aware case folding, and the small string/number routines the forms rely on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Windows-1251 <-> UTF-16, code page named explicitly so the system locale never matters.
// Characters with no 1251 form become '?', never a look-alike letter.
std::wstring Cp1251ToWide(std::string_view s);
std::string WideToCp1251(std::wstring_view w);

// The system ANSI code page. Only for APIs that decode 8-bit data themselves with CP_ACP
// (the profile API does): going through the same code page both ways keeps the bytes intact.
std::wstring AcpToWide(std::string_view s);
std::string WideToAcp(std::wstring_view w);

// UTF-8 <-> UTF-16 for files that declare UTF-8; invalid sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::wstring_view w);

// Case folding over a fixed 1251 table: Latin and every Cyrillic letter of 1251, nothing else.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Byte order of the lower-case forms: <0, 0 or >0.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

std::string IntToStr(int64_t value);
// Accepts leading blanks, an optional sign, then decimal digits or '$'/'0x' hex, and nothing after.
// Decimal must fit int32_t. Hex is a 32-bit pattern, as other programs write colours and flags:
// "$FFFFFFFF" is -1, anything wider fails. On failure `value` is left unchanged.
bool TryStrToInt(std::string_view s, int32_t& value);
int32_t StrToIntDef(std::string_view s, int32_t def);

// Drop bytes <= 0x20 (blanks and control characters) at the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
