// "W" (a person present or arriving) and "L" (a person leaving) as the main window reads them. Both
// share their first fields, so a payload "W" reads is one "L" reads alike; a name right after the
// fields reads back into the very same bytes.
#include <string>

#include "chat/Wire.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/WireChecks.h"

namespace {

using fuzz::InField;

std::string Fields(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) out += wire::FormatNumber5(v);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload = fuzz::Bytes(data, size);
  const wire::TPresent w = wire::ReadPresent(payload);
  const wire::TLeft l = wire::ReadLeft(payload);

  if (w.Valid) {
    for (int32_t v : {w.NameOffset, w.Portrait, w.Colour, w.Arrival, w.Id}) FUZZ_CHECK(InField(v));
    FUZZ_CHECK(fuzz::EndsWith(payload, w.Name));
    if (w.NameOffset == 27)
      FUZZ_CHECK(std::string(payload.substr(0, 1)) + Fields({27, w.Portrait, w.Colour, w.Arrival, w.Id}) + w.Name ==
                 payload);
    FUZZ_CHECK(l.Valid && l.NameOffset == w.NameOffset && l.Portrait == w.Portrait && l.Colour == w.Colour &&
               l.Id == w.Arrival);
  }
  if (l.Valid) {
    for (int32_t v : {l.NameOffset, l.Portrait, l.Colour, l.Id}) FUZZ_CHECK(InField(v));
    FUZZ_CHECK(fuzz::EndsWith(payload, l.Name));
    if (l.NameOffset == 22)
      FUZZ_CHECK(std::string(payload.substr(0, 1)) + Fields({22, l.Portrait, l.Colour, l.Id}) + l.Name == payload);
  }
  return 0;
}
