#include "chat/Wire.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace wire {

namespace {

constexpr uint64_t MaxFrameLength = 0xFFFFFFFFull;
// Room for any padding a sender may put before a length, none for an endless run of zeros.
constexpr size_t MaxLengthFieldDigits = 64;
constexpr int64_t ToEnd = std::numeric_limits<int64_t>::max();

// Appends a field the receiver will read as five digits. Anything outside 0..99999 would come
// out longer or with a '-', shifting every later position, so it is refused here.
void PutField(std::string& out, int32_t value, const char* what) {
  if (value < 0 || value > MaxFieldValue)
    throw std::out_of_range(std::string("wire: ") + what + " must lie in 0..99999, got " +
                            std::to_string(value));
  out += FormatNumber5(value);
}

// The offset of a tail that follows a tail of the given length.
int32_t OffsetAfter(int32_t start, size_t length, const char* what) {
  if (length > static_cast<size_t>(MaxFieldValue - start))
    throw std::length_error(std::string("wire: ") + what + " is too long for an offset field (" +
                            std::to_string(length) + " bytes)");
  return start + static_cast<int32_t>(length);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads number fields one after another, remembering whether any was bad.
struct TFieldReader {
  std::string_view Payload;
  bool Ok = true;
  int32_t Field(size_t pos1) {
    int32_t v = 0;
    if (!ParseNumber5(Payload, pos1, v)) Ok = false;
    return v;
  }
};

}  // namespace

// ---- framing and fields ----

std::string MakeFrame(std::string_view payload) {
  if (static_cast<uint64_t>(payload.size()) > MaxFrameLength)
    throw std::length_error("wire: payload of " + std::to_string(payload.size()) +
                            " bytes does not fit a frame length");
  std::string frame = std::to_string(payload.size());
  frame.reserve(frame.size() + 1 + payload.size());
  frame += '.';
  frame.append(payload.data(), payload.size());
  return frame;
}

std::string FormatNumber5(int32_t n) {
  // "%5d" pads on the left with blanks, and only the padding can be blank, so turning the blanks
  // among the first four characters into '0' is the same as left-padding with '0' to five.
  std::string s = std::to_string(n);
  if (s.size() < 5) s.insert(0, 5 - s.size(), '0');
  return s;
}

bool ParseNumber5(std::string_view payload, size_t pos1, int32_t& value) {
  if (pos1 < 1 || pos1 - 1 > payload.size() || payload.size() - (pos1 - 1) < 5) return false;
  int32_t v = 0;
  for (size_t i = pos1 - 1; i < pos1 + 4; ++i) {
    if (!IsDigit(payload[i])) return false;
    v = v * 10 + (payload[i] - '0');
  }
  value = v;
  return true;
}

bool ParseId(std::string_view line, int32_t& value) {
  if (line.empty() || line.size() > 5) return false;
  int32_t v = 0;
  for (char c : line) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

std::string PopLine(std::string& text) {
  const size_t cr = text.find('\r');
  std::string line;
  if (cr == std::string::npos) {
    line.swap(text);
  } else {
    line.assign(text, 0, cr);
    text.erase(0, cr + 1);
  }
  return line;
}

std::string Copy(std::string_view s, int64_t index1, int64_t count) {
  if (index1 < 1) index1 = 1;
  if (count <= 0 || static_cast<uint64_t>(index1 - 1) >= static_cast<uint64_t>(s.size())) return {};
  const size_t start = static_cast<size_t>(index1 - 1);
  const size_t available = s.size() - start;
  const size_t n = static_cast<uint64_t>(count) < static_cast<uint64_t>(available)
                       ? static_cast<size_t>(count)
                       : available;
  return std::string(s.substr(start, n));
}

// ---- frame cutter ----

TFrameCutter::TFrameCutter(size_t maxPayload)
    : FLimit(maxPayload == 0 ? MaxFrameLength
                             : std::min<uint64_t>(static_cast<uint64_t>(maxPayload), MaxFrameLength)) {}

void TFrameCutter::Append(const char* data, size_t n) {
  if (FFailed || n == 0) return;
  // Consumed bytes are dropped only when the new ones would not fit, and only when at least as
  // many consumed bytes precede the unfinished rest as that rest is long: each dropped byte then
  // pays for at most one moved byte, so the cost stays linear however reads and frames fall, and
  // a backlog of many frames is never shifted once per frame. Otherwise the string grows by
  // doubling, by no more than twice what is actually held.
  if (FRead > 0 && n > FBuffer.capacity() - FBuffer.size() && FRead >= FBuffer.size() - FRead) {
    FBuffer.erase(0, FRead);
    FRead = 0;
  }
  FBuffer.append(data, n);
}

TFrameCutter::TStatus TFrameCutter::Next(std::string& payload) {
  if (FFailed) return TStatus::Error;
  if (!FHaveLength) {
    size_t i = FRead + FScanned;
    while (i < FBuffer.size()) {
      const char c = FBuffer[i];
      if (c == '.') {
        if (!FHaveDigit) return Fail("frame length field has no digits before the '.'");
        FHaveLength = true;
        ++i;
        break;
      }
      if (!IsDigit(c)) {
        static const char hex[] = "0123456789ABCDEF";
        const auto b = static_cast<unsigned char>(c);
        return Fail(std::string("frame length field holds the byte 0x") + hex[b >> 4] + hex[b & 15] +
                    " where only digits and '.' may stand");
      }
      // Leading zeros are allowed, but not without end: they would be buffered forever.
      if (i - FRead >= MaxLengthFieldDigits)
        return Fail("frame length field is longer than " + std::to_string(MaxLengthFieldDigits) + " digits");
      FLength = FLength * 10 + static_cast<uint64_t>(c - '0');
      FHaveDigit = true;
      // Checked digit by digit, so the value never exceeds 10 * 2^32 and cannot wrap, and a
      // hostile length is refused before any of its payload is waited for.
      if (FLength > FLimit)
        return Fail(FLimit == MaxFrameLength
                        ? std::string("frame length exceeds 4294967295 bytes")
                        : "frame length exceeds the limit of " + std::to_string(FLimit) + " bytes");
      ++i;
    }
    FScanned = i - FRead;
    if (!FHaveLength) return TStatus::NeedMore;
  }
  const size_t start = FRead + FScanned;
  if (static_cast<uint64_t>(FBuffer.size() - start) < FLength) return TStatus::NeedMore;
  const size_t length = static_cast<size_t>(FLength);
  payload.assign(FBuffer.data() + start, length);
  FRead = start + length;
  ResetHeader();
  if (FRead == FBuffer.size()) {
    FBuffer.clear();
    FRead = 0;
  }
  return TStatus::Frame;
}

std::string_view TFrameCutter::Pending() const {
  return std::string_view(FBuffer).substr(FRead);
}

void TFrameCutter::Clear() {
  FBuffer.clear();
  FRead = 0;
  ResetHeader();
  FFailed = false;
  FErrorText.clear();
}

TFrameCutter::TStatus TFrameCutter::Fail(std::string text) {
  FFailed = true;
  FErrorText = std::move(text);
  return TStatus::Error;
}

void TFrameCutter::ResetHeader() {
  FScanned = 0;
  FLength = 0;
  FHaveDigit = false;
  FHaveLength = false;
}

// ---- builders ----

std::string BuildLogin(int32_t portrait, int32_t colour, int32_t channel, std::string_view nickname) {
  std::string p = "w";
  p += FormatNumber5(27);
  PutField(p, portrait, "portrait index");
  PutField(p, colour, "colour index");
  PutField(p, channel, "channel number");
  PutField(p, ClientVersion, "client version");
  p.append(nickname.data(), nickname.size());
  return p;
}

std::string BuildModeratorPassword(std::string_view password) {
  std::string p = "a";
  p += FormatNumber5(7);
  p.append(password.data(), password.size());
  return p;
}

namespace {

struct TField {
  int32_t Value;
  const char* What;
};

// The chat-line layout shared by "t" and both forms of "p": the code, the nickname and text offsets, the
// number fields, then the nickname and the text. The nickname starts right after the last field.
std::string ChatLine(char code, std::initializer_list<TField> fields, std::string_view nickname,
                     std::string_view text) {
  const int32_t nicknameOffset = static_cast<int32_t>(1 + 1 + 5 + 5 + 5 * fields.size());
  std::string p(1, code);
  p += FormatNumber5(nicknameOffset);
  p += FormatNumber5(OffsetAfter(nicknameOffset, nickname.size(), "nickname"));
  for (const TField& f : fields) PutField(p, f.Value, f.What);
  p.append(nickname.data(), nickname.size());
  p.append(text.data(), text.size());
  return p;
}

}  // namespace

std::string BuildPublicLine(int32_t portrait, int32_t colour, int32_t speakerId,
                            std::string_view nickname, std::string_view text) {
  return ChatLine('t', {{portrait, "portrait index"}, {colour, "colour index"}, {speakerId, "speaker id"}},
                  nickname, text);
}

std::string BuildPrivateLine(int32_t portrait, int32_t colour, int32_t senderId, int32_t recipientId,
                             std::string_view nickname, std::string_view text) {
  return ChatLine('p',
                  {{portrait, "portrait index"}, {colour, "colour index"}, {senderId, "sender id"},
                   {recipientId, "recipient id"}},
                  nickname, text);
}

std::string BuildPrivateEcho(int32_t portrait, int32_t colour, int32_t myId, int32_t recipientOrSeveral,
                             std::string_view nickname, std::string_view text) {
  // The addressee is this user: the server delivers the echo back to us.
  return ChatLine('p',
                  {{portrait, "portrait index"}, {colour, "colour index"}, {myId, "own id"}, {myId, "own id"},
                   {recipientOrSeveral, "recipient id"}},
                  nickname, text);
}

std::string BuildStatus(char scope, int32_t senderId, int32_t targetId, std::string_view sub,
                        char statusDigit) {
  if (scope != 'T' && scope != 'D')
    throw std::invalid_argument("wire: status scope must be 'T' or 'D'");
  if (scope == 'T' && targetId != Everybody)
    throw std::invalid_argument("wire: a status message to the whole channel must target 0");
  if (!IsDigit(statusDigit)) throw std::invalid_argument("wire: status must be a digit '0'..'9'");
  const bool notify = sub == StatusNotify;
  if (!notify && sub != StatusAsk && sub != StatusAnswer)
    throw std::invalid_argument("wire: status sub-code must be \"asc\", \"asw\" or \"ntf\"");
  std::string p = "Q";
  p += scope;
  PutField(p, senderId, "sender id");
  PutField(p, targetId, "target id");
  p += "id";
  p.append(sub.data(), sub.size());
  if (notify) {
    p += statusDigit;
  } else {
    PutField(p, ClientVersion, "client version");
    p += statusDigit;
    p += "id";
  }
  return p;
}

std::string BuildServerMessage(std::string_view text) {
  std::string p = "M";
  p += FormatNumber5(7);
  p.append(text.data(), text.size());
  return p;
}

std::string BuildTopic(std::string_view topic) {
  std::string p = "mt";
  p += FormatNumber5(8);
  p.append(topic.data(), topic.size());
  return p;
}

std::string BuildKick(int32_t id) {
  std::string p = "k";
  PutField(p, id, "user id");
  return p;
}

std::string BuildBan(int32_t id, std::string_view reason) {
  std::string p = "e";
  p += FormatNumber5(12);
  PutField(p, id, "user id");
  p.append(reason.data(), reason.size());
  return p;
}

// ---- readers ----

TChatLine ReadChatLine(std::string_view payload) {
  TChatLine r;
  if (payload.empty()) return r;
  r.Code = payload[0];
  TFieldReader f{payload};
  r.NicknameOffset = f.Field(2);
  r.TextOffset = f.Field(7);
  r.Portrait = f.Field(12);
  r.Colour = f.Field(17);
  r.Speaker = f.Field(22);
  r.Valid = f.Ok;
  if (!r.Valid) return r;
  r.Nickname = Copy(payload, r.NicknameOffset, int64_t{r.TextOffset} - r.NicknameOffset);
  r.Text = Copy(payload, r.TextOffset, ToEnd);
  if (r.Code == 'p' && r.NicknameOffset == 37)
    r.RecipientValid = ParseNumber5(payload, 32, r.Recipient);
  return r;
}

bool IsPrivateEcho(const TChatLine& line, int32_t myId) {
  return line.Valid && line.Code == 'p' && line.NicknameOffset == 37 && line.Speaker == myId;
}

TPresent ReadPresent(std::string_view payload) {
  TPresent r;
  TFieldReader f{payload};
  r.NameOffset = f.Field(2);
  r.Portrait = f.Field(7);
  r.Colour = f.Field(12);
  r.Arrival = f.Field(17);
  r.Id = f.Field(22);
  r.Valid = f.Ok;
  if (r.Valid) r.Name = Copy(payload, r.NameOffset, ToEnd);
  return r;
}

TLeft ReadLeft(std::string_view payload) {
  TLeft r;
  TFieldReader f{payload};
  r.NameOffset = f.Field(2);
  r.Portrait = f.Field(7);
  r.Colour = f.Field(12);
  r.Id = f.Field(17);
  r.Valid = f.Ok;
  if (r.Valid) r.Name = Copy(payload, r.NameOffset, ToEnd);
  return r;
}

TYourId ReadYourId(std::string_view payload) {
  TYourId r;
  r.Valid = ParseNumber5(payload, 2, r.Id);
  return r;
}

TStatusMessage ReadStatus(std::string_view payload) {
  TStatusMessage r;
  // Scope, two ids, "id" and the sub-code: 17 bytes before anything that depends on the sub-code.
  if (payload.size() < 17) return r;
  r.Scope = payload[1];
  TFieldReader f{payload};
  r.Sender = f.Field(3);
  r.Target = f.Field(8);
  if (!f.Ok) return r;
  r.Sub = std::string(payload.substr(14, 3));
  size_t digitAt;  // 0-based
  if (r.Sub == StatusNotify) {
    r.Kind = TStatusMessage::TKind::Notify;
    digitAt = 17;
  } else if (r.Sub == StatusAsk || r.Sub == StatusAnswer) {
    r.Kind = r.Sub == StatusAsk ? TStatusMessage::TKind::Ask : TStatusMessage::TKind::Answer;
    if (!ParseNumber5(payload, 18, r.Version)) return r;
    digitAt = 22;
  } else {
    r.Kind = TStatusMessage::TKind::Unknown;
    r.Valid = true;
    return r;
  }
  if (digitAt >= payload.size() || !IsDigit(payload[digitAt])) return r;
  r.Digit = payload[digitAt];
  r.Valid = true;
  return r;
}

TClientInfo ReadClientInfo(std::string_view payload) {
  TClientInfo r;
  if (payload.size() < 14 || (payload[1] != 'D' && payload[1] != 'T')) return r;
  r.Scope = payload[1];
  TFieldReader f{payload};
  r.Sender = f.Field(3);
  r.Target = f.Field(8);
  r.Valid = f.Ok;
  if (!r.Valid || payload.compare(12, 2, "id") != 0 || payload.size() < 17) return r;
  r.HasBody = true;
  const std::string_view body = payload.substr(14);
  const std::string_view sub = body.substr(0, 3);
  // Marks 0..7 exist; anything else a client sends clears the mark.
  const auto statusOf = [](char c) { return c >= '0' && c <= '7' ? c - '0' : -1; };
  if (sub == StatusAnswer || sub == StatusAsk) {
    r.Kind = sub == StatusAsk ? TStatusMessage::TKind::Ask : TStatusMessage::TKind::Answer;
    if (body.size() < 9 || !ParseNumber5(body, 4, r.Version)) return r;
    r.Status = statusOf(body[8]);
  } else if (sub == StatusNotify) {
    r.Kind = TStatusMessage::TKind::Notify;
    if (body.size() < 4) return r;
    r.Status = statusOf(body[3]);
  } else if (body.size() < 4) {
    return r;
  }
  r.BodyValid = true;
  return r;
}

TTail ReadTail(std::string_view payload, size_t offsetPos) {
  TTail r;
  r.Valid = ParseNumber5(payload, offsetPos, r.Offset);
  if (r.Valid) r.Text = Copy(payload, r.Offset, ToEnd);
  return r;
}

std::string_view KindOf(std::string_view payload) {
  if (payload.empty()) return payload;
  const bool subCoded = std::string_view("FIVm").find(payload[0]) != std::string_view::npos;
  return payload.substr(0, subCoded ? 2 : 1);
}

std::string TUnknownKinds::Note(std::string_view payload) {
  const std::string kind(KindOf(payload));
  if (std::find(FNoted.begin(), FNoted.end(), kind) != FNoted.end()) return std::string();
  if (FNoted.size() == kMaxNoted) {
    if (FLimitNoted) return std::string();
    FLimitNoted = true;
    return "more kinds of message this client does not know; no more are noted on this connection";
  }
  FNoted.push_back(kind);
  // The kind's bytes may be anything: those outside printable ASCII as \xNN.
  std::string shown;
  for (unsigned char c : kind) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      shown += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += hex[c >> 4];
      shown += hex[c & 15];
    }
  }
  return "passed by a message of a kind this client does not know: \"" + shown + "\", " +
         std::to_string(payload.size()) + " bytes";
}

void TUnknownKinds::Clear() {
  FNoted.clear();
  FLimitNoted = false;
}

}  // namespace wire
