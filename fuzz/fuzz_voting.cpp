// A voting ("Vg") and its results ("Vr") as the voting window and the log read them: the id within its
// field, no more options than allowed (a smaller cap keeps the first ones), and both written out again
// read back the same.
#include <string>

#include "chat/Wire.h"
#include "chat/WireLists.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/WireChecks.h"

namespace {

constexpr size_t kOffsetField = 3;
// As many options as the voting window takes.
constexpr size_t kMaxOptions = 1000;

std::string WriteDescription(const wire::TVotingDescription& d) {
  std::string text = std::to_string(d.Id) + '\r' + d.Question + '\r';
  for (const std::string& option : d.Options) text += option + '\r';
  return text;
}

bool Same(const wire::TVotingDescription& a, const wire::TVotingDescription& b) {
  return a.Valid == b.Valid && a.Id == b.Id && a.Question == b.Question && a.Options == b.Options;
}

std::string WriteResults(const wire::TVoteResults& r) {
  std::string text = r.Question + '\r';
  for (const wire::TVoteResult& row : r.Rows) text += row.Option + '\r' + row.Votes + '\r';
  return text;
}

bool Same(const wire::TVoteResults& a, const wire::TVoteResults& b) {
  if (a.Question != b.Question || a.Rows.size() != b.Rows.size()) return false;
  for (size_t i = 0; i < a.Rows.size(); ++i)
    if (a.Rows[i].Option != b.Rows[i].Option || a.Rows[i].Votes != b.Rows[i].Votes) return false;
  return true;
}

bool NoCR(const std::string& s) { return s.find('\r') == std::string::npos; }

void CheckDescription(std::string_view text) {
  const wire::TVotingDescription d = wire::ReadVotingDescription(text, kMaxOptions);
  if (!d.Valid) return;
  FUZZ_CHECK(fuzz::InField(d.Id));
  FUZZ_CHECK(d.Options.size() <= kMaxOptions);
  FUZZ_CHECK(NoCR(d.Question));
  for (const std::string& option : d.Options) FUZZ_CHECK(NoCR(option));
  FUZZ_CHECK(Same(wire::ReadVotingDescription(WriteDescription(d), kMaxOptions), d));
  if (!d.Options.empty()) {
    FUZZ_CHECK(Same(wire::ReadVotingDescription(text, d.Options.size()), d));
    wire::TVotingDescription shorter = d;
    shorter.Options.pop_back();
    FUZZ_CHECK(Same(wire::ReadVotingDescription(text, shorter.Options.size()), shorter));
  }
}

void CheckResults(std::string_view text) {
  const wire::TVoteResults r = wire::ReadVoteResults(text);
  FUZZ_CHECK(NoCR(r.Question));
  for (const wire::TVoteResult& row : r.Rows) FUZZ_CHECK(NoCR(row.Option) && NoCR(row.Votes));
  // Every row takes at least one line end, save a last one cut off.
  FUZZ_CHECK(r.Rows.size() <= text.size());
  FUZZ_CHECK(Same(wire::ReadVoteResults(WriteResults(r)), r));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload = fuzz::Bytes(data, size);
  const wire::TTail tail = fuzz::ReadCheckedTail(payload, kOffsetField);
  if (!tail.Valid) return 0;
  CheckDescription(tail.Text);
  CheckResults(tail.Text);
  return 0;
}
