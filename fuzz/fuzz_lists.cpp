// The moderator's lists, "Fg" (bans) and "Ig" (messages), as the list window reads them: pairs of
// lines up to the window's number of rows, message ids within their field, a message list written out
// again reads back the same, and a lower row limit keeps the first rows of the full list.
#include <string>

#include "chat/Wire.h"
#include "chat/WireLists.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/WireChecks.h"

namespace {

constexpr size_t kOffsetField = 3;
// As many rows as the list window shows.
constexpr size_t kMaxEntries = 5000;

std::string WriteMessageList(const std::vector<wire::TListEntry>& entries) {
  std::string text;
  for (const wire::TListEntry& e : entries) text += e.Text + '\r' + std::to_string(e.Id) + '\r';
  return text;
}

bool SameEntries(const std::vector<wire::TListEntry>& a, const std::vector<wire::TListEntry>& b, size_t n) {
  if (a.size() < n || b.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (a[i].Text != b[i].Text || a[i].Id != b[i].Id) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload = fuzz::Bytes(data, size);
  const wire::TTail tail = fuzz::ReadCheckedTail(payload, kOffsetField);
  if (!tail.Valid) return 0;
  const bool banList = payload[0] == 'F';
  const wire::TModerationList list = wire::ReadModerationList(tail.Text, banList, kMaxEntries);

  FUZZ_CHECK(list.Entries.size() <= kMaxEntries);
  if (!list.Valid) {
    FUZZ_CHECK(!banList && list.Entries.empty());
    return 0;
  }
  for (const wire::TListEntry& e : list.Entries) {
    FUZZ_CHECK(e.Text.find('\r') == std::string::npos);
    if (banList) {
      FUZZ_CHECK(e.Text.find(" : ") != std::string::npos && e.Id == 0);
    } else {
      FUZZ_CHECK(fuzz::InField(e.Id));
    }
  }
  if (!banList) {
    const wire::TModerationList again = wire::ReadModerationList(WriteMessageList(list.Entries), false, kMaxEntries);
    FUZZ_CHECK(again.Valid && again.Entries.size() == list.Entries.size());
    FUZZ_CHECK(SameEntries(again.Entries, list.Entries, list.Entries.size()));
  }
  if (!list.Entries.empty()) {
    const size_t fewer = list.Entries.size() - 1;
    const wire::TModerationList cut = wire::ReadModerationList(tail.Text, banList, fewer);
    FUZZ_CHECK(cut.Valid && cut.Entries.size() == fewer);
    FUZZ_CHECK(SameEntries(cut.Entries, list.Entries, fewer));
  }
  return 0;
}
