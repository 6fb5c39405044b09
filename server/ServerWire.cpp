/*
 * Builds the messages the server sends, and reads or rewrites those that clients send. A payload
 * is a code of one or two letters, five-character number fields and a text usually found through
 * an offset; positions count from 1, so a string index is the position minus one. Readers return
 * nothing for malformed input. The restamping functions put the server's own record of the sender
 * in place of the claimed one before a message is passed on. No state is kept between calls.
 */
#include "ServerWire.h"

#include <algorithm>
#include <limits>

namespace chatserver::proto {

using wire::FormatNumber5;

std::string YourId(int32_t id) { return "N" + FormatNumber5(id); }

std::string Present(const TPerson& who, bool arrived) {
  // The code and five number fields fill positions 1 to 26, so the nickname starts at 27. Left has
  // no arrival flag and starts it at 22.
  return "W" + FormatNumber5(27) + FormatNumber5(who.Portrait) + FormatNumber5(who.Colour) +
         FormatNumber5(arrived ? 1 : 0) + FormatNumber5(who.Id) + who.Nickname;
}

std::string Left(const TPerson& who) {
  return "L" + FormatNumber5(22) + FormatNumber5(who.Portrait) + FormatNumber5(who.Colour) +
         FormatNumber5(who.Id) + who.Nickname;
}

std::string WithTail(char code, std::string_view text) {
  std::string p(1, code);
  p += FormatNumber5(7);
  p.append(text);
  return p;
}

std::string WithTail(std::string_view code, std::string_view text) {
  std::string p(code);
  // The text begins after the code and the five digits of the offset itself: a two-letter code
  // gives 2 + 6 = 8.
  p += FormatNumber5(static_cast<int32_t>(code.size()) + 6);
  p.append(text);
  return p;
}

std::string CrLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    std::string line = l;
    std::replace(line.begin(), line.end(), '\r', ' ');
    out += line;
    out += '\r';
  }
  return out;
}

std::string PictureNames(const std::vector<std::string>& names) { return "Gg" + CrLines(names); }

std::optional<int32_t> Field(std::string_view payload, size_t pos1) {
  int32_t v = 0;
  if (!wire::ParseNumber5(payload, pos1, v)) return std::nullopt;
  return v;
}

std::optional<std::string> Tail(std::string_view payload, size_t offsetPos) {
  const auto t = wire::ReadTail(payload, offsetPos);
  if (!t.Valid) return std::nullopt;
  return t.Text;
}

std::optional<std::pair<std::string, std::string>> TwoTails(std::string_view payload, size_t firstPos,
                                                            size_t secondPos) {
  const auto a = Field(payload, firstPos), b = Field(payload, secondPos);
  // Equal offsets are allowed and make the first text empty; offsets 12 and 15 give it three
  // bytes.
  if (!a || !b || *b < *a) return std::nullopt;
  return std::make_pair(wire::Copy(payload, *a, int64_t{*b} - *a),
                        wire::Copy(payload, *b, std::numeric_limits<int64_t>::max()));
}

std::vector<std::string> SplitCrLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t cr; (cr = text.find('\r', start)) != std::string_view::npos; start = cr + 1)
    lines.emplace_back(text.substr(start, cr - start));
  return lines;
}

std::optional<TLogin> ReadLogin(std::string_view payload) {
  const auto offset = Field(payload, 2), portrait = Field(payload, 7), colour = Field(payload, 12),
             channel = Field(payload, 17), version = Field(payload, 22);
  if (!offset || !portrait || !colour || !channel || !version) return std::nullopt;
  TLogin l;
  l.Portrait = *portrait;
  l.Colour = *colour;
  l.Channel = *channel;
  l.Version = *version;
  l.Nickname = wire::Copy(payload, *offset, std::numeric_limits<int64_t>::max());
  return l;
}

std::optional<std::string> RestampChatLine(std::string_view payload, const TPerson& speaker) {
  const wire::TChatLine line = wire::ReadChatLine(payload);
  if (!line.Valid || (line.Code != 't' && line.Code != 'p')) return std::nullopt;
  // Where the speaker's fields end: after the id at 22, and for "p" after the addressee at 27.
  const int32_t fixedEnd = line.Code == 'p' ? 32 : 27;
  if (line.Code == 'p' && !Field(payload, 27)) return std::nullopt;
  const int64_t size1 = static_cast<int64_t>(payload.size()) + 1;  // one past the last position
  // TextOffset may be one past the end, which means an empty text; anything larger would make the
  // last substr below throw.
  if (line.NicknameOffset < fixedEnd || line.NicknameOffset > size1 || line.TextOffset < line.NicknameOffset ||
      line.TextOffset > size1)
    return std::nullopt;
  // The new text offset is the nickname offset plus the name's length, and it has to fit into a
  // number field.
  if (speaker.Nickname.size() > static_cast<size_t>(wire::MaxFieldValue - line.NicknameOffset)) return std::nullopt;
  std::string out(1, line.Code);
  out += FormatNumber5(line.NicknameOffset);
  // With the nickname at 27 and a five-byte name the text moves to 32, however long the name in
  // the payload was.
  out += FormatNumber5(line.NicknameOffset + static_cast<int32_t>(speaker.Nickname.size()));
  out += FormatNumber5(speaker.Portrait);
  out += FormatNumber5(speaker.Colour);
  out += FormatNumber5(speaker.Id);
  // Position 27 is index 26. For "p" with the nickname at 32 this copies the five bytes of the
  // addressee; for "t" with the nickname at 27 it copies nothing.
  out.append(payload.substr(26, static_cast<size_t>(line.NicknameOffset - 27)));  // addressee, extra fields
  out += speaker.Nickname;
  out.append(payload.substr(static_cast<size_t>(line.TextOffset - 1)));
  return out;
}

int32_t PrivateAddressee(std::string_view restamped) { return Field(restamped, 27).value_or(-1); }

std::optional<std::string> RestampStatus(std::string_view payload, int32_t senderId) {
  if (payload.size() < 14 || (payload[1] != 'T' && payload[1] != 'D') || !Field(payload, 3) || !Field(payload, 8))
    return std::nullopt;
  std::string out(payload);
  // Five characters replace five, so everything after them keeps its position.
  out.replace(2, 5, FormatNumber5(senderId));
  return out;
}

}  // namespace chatserver::proto
