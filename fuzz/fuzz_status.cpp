// "Q", the status exchange between clients, through both of its readers: the main window's, which
// checks the header before it looks the sender up and the body only for a known sender, and the strict
// one of the wire unit. Where both read the same fields they must agree, and what the client sends
// reads back as it was meant.
#include <string>

#include "chat/Wire.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/WireChecks.h"

namespace {

using fuzz::InField;

using TKind = wire::TStatusMessage::TKind;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload = fuzz::Bytes(data, size);
  const wire::TClientInfo info = wire::ReadClientInfo(payload);
  const wire::TStatusMessage strict = wire::ReadStatus(payload);

  if (info.Valid) {
    FUZZ_CHECK(info.Scope == 'T' || info.Scope == 'D');
    FUZZ_CHECK(InField(info.Sender) && InField(info.Target));
  }
  FUZZ_CHECK(!info.HasBody || info.Valid);
  FUZZ_CHECK(!info.BodyValid || info.HasBody);
  FUZZ_CHECK(info.Status >= -1 && info.Status <= 7);

  if (strict.Valid && strict.Kind != TKind::Unknown && (strict.Scope == 'T' || strict.Scope == 'D') &&
      payload.compare(12, 2, "id") == 0) {
    FUZZ_CHECK(info.Valid && info.HasBody && info.BodyValid);
    FUZZ_CHECK(info.Scope == strict.Scope && info.Sender == strict.Sender && info.Target == strict.Target);
    FUZZ_CHECK(info.Kind == strict.Kind);
    if (strict.Kind != TKind::Notify) FUZZ_CHECK(info.Version == strict.Version);
    const int digit = strict.Digit - '0';
    FUZZ_CHECK(info.Status == (digit <= 7 ? digit : -1));
  }

  // What the client itself sends, rebuilt from what was read, is the start of the payload.
  if (info.BodyValid && payload[0] == 'Q' && info.Status >= 0 &&
      (info.Scope == 'D' || info.Target == wire::Everybody)) {
    const char digit = static_cast<char>('0' + info.Status);
    if (info.Kind == TKind::Notify) {
      const std::string sent = wire::BuildStatus(info.Scope, info.Sender, info.Target, wire::StatusNotify, digit);
      FUZZ_CHECK(payload.substr(0, sent.size()) == sent);
    } else if (info.Kind != TKind::Unknown && info.Version == wire::ClientVersion) {
      const auto sub = info.Kind == TKind::Ask ? wire::StatusAsk : wire::StatusAnswer;
      const std::string sent = wire::BuildStatus(info.Scope, info.Sender, info.Target, sub, digit);
      // The "id" after the digit is not read by either reader.
      FUZZ_CHECK(payload.substr(0, sent.size() - 2) == std::string_view(sent).substr(0, sent.size() - 2));
    }
  }
  return 0;
}
