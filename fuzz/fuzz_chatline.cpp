// Chat lines ("t", "p", "P") as the main window reads them: every field within its five digits, the
// nickname and text taken from where their offsets point, the layouts the client writes read back into
// the very same bytes, and the text cut for the log as the window cuts it.
#include <string>

#include "chat/Wire.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/WireChecks.h"
#include "fuzz/LinkChecks.h"

namespace {

using fuzz::InField;

// The log's default number of "|" breaks per line.
constexpr int kMaxLineBreaks = 100;

// The bytes from 1-based position pos1 on, as the forgiving Copy takes them.
std::string_view From(std::string_view payload, int32_t pos1) {
  const size_t at = static_cast<size_t>(pos1 < 1 ? 1 : pos1) - 1;
  return at < payload.size() ? payload.substr(at) : std::string_view();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload = fuzz::Bytes(data, size);
  const wire::TChatLine line = wire::ReadChatLine(payload);
  if (!line.Valid) {
    FUZZ_CHECK(!wire::IsPrivateEcho(line, line.Speaker));
    return 0;
  }
  FUZZ_CHECK(line.Code == payload[0]);
  for (int32_t v : {line.NicknameOffset, line.TextOffset, line.Portrait, line.Colour, line.Speaker})
    FUZZ_CHECK(InField(v));
  FUZZ_CHECK(line.Text == From(payload, line.TextOffset));
  FUZZ_CHECK(From(payload, line.NicknameOffset).substr(0, line.Nickname.size()) == line.Nickname);
  FUZZ_CHECK(static_cast<int64_t>(line.Nickname.size()) <=
             std::max<int64_t>(0, int64_t{line.TextOffset} - line.NicknameOffset));
  if (line.RecipientValid) {
    FUZZ_CHECK(line.Code == 'p' && line.NicknameOffset == 37);
    FUZZ_CHECK(InField(line.Recipient));
  }
  if (wire::IsPrivateEcho(line, line.Speaker)) FUZZ_CHECK(line.Code == 'p' && line.NicknameOffset == 37);

  // The client's own layouts: nickname right after the fields, text right after the nickname.
  const bool packed = line.TextOffset == line.NicknameOffset + static_cast<int64_t>(line.Nickname.size());
  int32_t field27 = 0;
  const bool has27 = wire::ParseNumber5(payload, 27, field27);
  if (packed && line.Code == 't' && line.NicknameOffset == 27)
    FUZZ_CHECK(wire::BuildPublicLine(line.Portrait, line.Colour, line.Speaker, line.Nickname, line.Text) == payload);
  if (packed && line.Code == 'p' && line.NicknameOffset == 32 && has27)
    FUZZ_CHECK(wire::BuildPrivateLine(line.Portrait, line.Colour, line.Speaker, field27, line.Nickname, line.Text) ==
               payload);
  if (packed && line.RecipientValid && has27 && field27 == line.Speaker)
    FUZZ_CHECK(wire::BuildPrivateEcho(line.Portrait, line.Colour, line.Speaker, line.Recipient, line.Nickname,
                                      line.Text) == payload);

  // The window highlights the user's own name; any name will do to reach that path.
  fuzz::CheckPieces(line.Text, kMaxLineBreaks, line.Nickname);
  return 0;
}
