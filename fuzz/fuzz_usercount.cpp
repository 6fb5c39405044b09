// "U", the user count the login window asks each server for: the channel numbers of the people online,
// one per CR-ended entry, each of at most nine digits, and a list written out again reads back the same.
#include <algorithm>
#include <string>

#include "chat/Wire.h"
#include "chat/WireLists.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/WireChecks.h"

namespace {

constexpr size_t kOffsetField = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload = fuzz::Bytes(data, size);
  const wire::TTail tail = fuzz::ReadCheckedTail(payload, kOffsetField);
  if (!tail.Valid) return 0;
  const std::vector<int32_t> channels = wire::ReadChannelUsers(tail.Text);
  FUZZ_CHECK(channels.size() <= static_cast<size_t>(std::count(tail.Text.begin(), tail.Text.end(), '\r')));
  std::string again;
  for (int32_t c : channels) {
    FUZZ_CHECK(c >= 0 && c <= 999999999);
    again += std::to_string(c) + '\r';
  }
  FUZZ_CHECK(wire::ReadChannelUsers(again) == channels);
  return 0;
}
