// "mT", the channel topic, as the main window reads it: only that sub-code sets the topic, taken from
// where its offset points; a topic the client sets reads back as written.
#include <string>

#include "chat/Wire.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/WireChecks.h"

namespace {

constexpr size_t kOffsetField = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload = fuzz::Bytes(data, size);
  const wire::TTail tail = fuzz::ReadCheckedTail(payload, kOffsetField);
  if (!tail.Valid) return 0;
  FUZZ_CHECK(payload.size() >= kOffsetField + 4);

  // The request carries the topic at the same place as the reply.
  const std::string request = wire::BuildTopic(tail.Text);
  FUZZ_CHECK(wire::ReadTail(request, kOffsetField).Text == tail.Text);
  if (payload.substr(0, 2) == "mT" && tail.Offset == 8) FUZZ_CHECK("mT" + request.substr(2) == payload);
  return 0;
}
