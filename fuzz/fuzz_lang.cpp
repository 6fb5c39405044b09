// The language file reader: lines end with CR LF, CR or LF; the first line with a key answers for it in
// any letter case, Cyrillic included; and its text used as a format pattern, with the arguments the
// program passes, either formats or raises the format error, never anything worse.
#include <algorithm>
#include <string>

#include "chat/Internat.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Bytes(data, size);
  TInternatSettings table;
  table.LoadFromText(text);
  const size_t breaks = static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                                          [](char c) { return c == '\r' || c == '\n'; }));
  FUZZ_CHECK(table.LineCount() <= breaks + 1);

  const std::string_view first = text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
  const size_t eq = first.find('=');
  if (eq == std::string_view::npos) return 0;
  const std::string_view key = first.substr(0, eq), value = first.substr(eq + 1);
  FUZZ_CHECK(table.GetText(key) == value);
  FUZZ_CHECK(table.GetText(AnsiLowerCase(key)) == value);
  FUZZ_CHECK(table.GetText(AnsiUpperCase(key)) == value);

  for (int pass = 0; pass < 3; ++pass) {
    try {
      const std::string formatted =
          pass == 0   ? table.FormatText(key, {})
          : pass == 1 ? table.FormatText(key, {std::string("\xD7\xE5\xEB\xEE\xE2\xE5\xEA"), 42})
                      : table.FormatText(key, {7, -1.5, 'x', "text", static_cast<const void*>(nullptr)});
      // Width and precision are clamped: no pattern makes more than its own size in clamped fields.
      FUZZ_CHECK(formatted.size() <= (value.size() + 1) * (kFormatMaxWidth + 64));
    } catch (const EConvertError&) {
    }
  }
  return 0;
}
