// "M", a moderator's announcement, as the main window reads it: the text its offset points at, which a
// moderator's own "M" gives back as written, cut for the log into paragraphs and runs.
#include <string>

#include "chat/Wire.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/WireChecks.h"
#include "fuzz/LinkChecks.h"

namespace {

constexpr size_t kOffsetField = 2;
constexpr int kMaxLineBreaks = 100;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload = fuzz::Bytes(data, size);
  const wire::TTail tail = fuzz::ReadCheckedTail(payload, kOffsetField);
  if (!tail.Valid) return 0;

  const std::string sent = wire::BuildServerMessage(tail.Text);
  FUZZ_CHECK(wire::ReadTail(sent, kOffsetField).Text == tail.Text);
  if (payload[0] == 'M' && tail.Offset == 7) FUZZ_CHECK(sent == payload);

  fuzz::CheckPieces(tail.Text, kMaxLineBreaks, {});
  return 0;
}
