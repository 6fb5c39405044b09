// Chat wire protocol: length-prefixed frames, five-character number fields and the layouts of the
// messages the main window sends and reads. Pure C++ on Windows-1251 byte strings; no Win32 here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

// Sent in every login and in the status exchange; the caption shows it as "v1.17".
constexpr int32_t ClientVersion = 17;
// Recipient field of a private line's echo when the line went to more than one user.
constexpr int32_t SeveralRecipients = 99999;
// Target id of a status message sent to the whole channel.
constexpr int32_t Everybody = 0;
// Largest value a five-character field holds without shifting the fields after it.
constexpr int32_t MaxFieldValue = 99999;

// Requests that are nothing but their code.
constexpr std::string_view BanListOpen = "fg";
constexpr std::string_view VotingGet = "vG";
constexpr std::string_view VotingResults = "vR";

// Sub-codes of the status exchange ("Q").
constexpr std::string_view StatusAsk = "asc";
constexpr std::string_view StatusAnswer = "asw";
constexpr std::string_view StatusNotify = "ntf";

// ---- framing and fields ----

// The payload's byte count in decimal, ".", the payload.
std::string MakeFrame(std::string_view payload);

// "%5d" with blanks among the first four characters turned into '0': 7 -> "00007", -1 -> "000-1".
// Six or more characters come out as they are, so the field is then longer than five.
std::string FormatNumber5(int32_t n);

// Reads the five bytes at 1-based position pos1; all must exist and be '0'..'9'.
// On failure value is left untouched.
bool ParseNumber5(std::string_view payload, size_t pos1, int32_t& value);

// A whole line holding an id the client sends back in a five-character field: one to five decimal
// digits. False for anything else; value is then left untouched.
bool ParseId(std::string_view line, int32_t& value);

// Takes the text before the first CR as the line and leaves what follows that CR in text;
// without a CR the whole text is the line and text becomes empty.
std::string PopLine(std::string& text);

// Substring with the forgiving bounds of the classic Pascal Copy: an index below 1 counts as 1,
// an index past the end or a count <= 0 gives "", and the count is cut at the end. Readers take
// every tail through it, so an offset read from the wire can never reach outside the payload.
std::string Copy(std::string_view s, int64_t index1, int64_t count);

// Splits a received byte stream into payloads. The same cutter serves the main connection, the
// user-count probe and the picture connection.
//
// After an Error the cutter stops: Next keeps returning Error, Append drops what it is given (a
// broken stream must not make the buffer grow), and Pending() shows the unconsumed bytes from the
// first byte of the offending length field on, for the log. Clear() starts afresh.
class TFrameCutter {
public:
  explicit TFrameCutter(size_t maxPayload = 0);  // 0: any length that fits in 32 bits
  void Append(const char* data, size_t n);
  enum class TStatus { Frame, NeedMore, Error };
  // One whole payload (possibly empty: a "0." frame), or NeedMore, or Error.
  TStatus Next(std::string& payload);
  std::string_view Pending() const;
  void Clear();
  const std::string& ErrorText() const { return FErrorText; }

private:
  TStatus Fail(std::string text);
  void ResetHeader();

  uint64_t FLimit;
  std::string FBuffer;
  size_t FRead = 0;          // start of the first unconsumed frame in FBuffer
  // Progress through the current length field, kept so that a field or payload arriving in
  // many small reads is scanned once, not once per read.
  size_t FScanned = 0;       // bytes of the current frame's header examined, from FRead
  uint64_t FLength = 0;
  bool FHaveDigit = false;
  bool FHaveLength = false;  // the '.' has been seen; the payload starts at FRead + FScanned
  bool FFailed = false;
  std::string FErrorText;
};

// ---- messages the main window sends (payloads, not yet framed) ----
// Number arguments must lie in 0..99999; anything else would shift the fields after it and make
// the offsets lie, so the builders throw std::out_of_range instead.

// "w": portrait, colour, channel, ClientVersion, then the nickname.
std::string BuildLogin(int32_t portrait, int32_t colour, int32_t channel, std::string_view nickname);
// "a": the moderator password, sent in the same write right after the login.
std::string BuildModeratorPassword(std::string_view password);
// "t": a line to everybody in the channel; the server relays it back to the speaker too.
std::string BuildPublicLine(int32_t portrait, int32_t colour, int32_t speakerId,
                            std::string_view nickname, std::string_view text);
// "p" addressed to one user.
std::string BuildPrivateLine(int32_t portrait, int32_t colour, int32_t senderId, int32_t recipientId,
                             std::string_view nickname, std::string_view text);
// "p" addressed to oneself so that the own log shows what was sent; recipientOrSeveral is the
// recipient's id or SeveralRecipients.
std::string BuildPrivateEcho(int32_t portrait, int32_t colour, int32_t myId, int32_t recipientOrSeveral,
                             std::string_view nickname, std::string_view text);
// "Q": scope 'T' (whole channel, targetId must be Everybody) or 'D' (one user); sub is StatusAsk,
// StatusAnswer or StatusNotify; statusDigit '0'..'9'.
std::string BuildStatus(char scope, int32_t senderId, int32_t targetId, std::string_view sub,
                        char statusDigit);
// "M": a moderator's announcement.
std::string BuildServerMessage(std::string_view text);
// "mt": set the channel topic.
std::string BuildTopic(std::string_view topic);
// "k": throw a user out of the channel.
std::string BuildKick(int32_t id);
// "e": ban a user, with a reason.
std::string BuildBan(int32_t id, std::string_view reason);

// ---- messages the main window reads ----
// Valid is false when a number field is missing or not five digits: the message is malformed.

// "t", "p" and "P".
struct TChatLine {
  bool Valid = false;
  char Code = 0;
  int32_t NicknameOffset = 0;
  int32_t TextOffset = 0;
  int32_t Portrait = 0;
  int32_t Colour = 0;
  int32_t Speaker = 0;
  std::string Nickname;  // from its offset up to the text offset
  std::string Text;      // from the text offset to the end
  // A "p" whose nickname starts at 37 carries a second id at 32: the recipient, when it is our
  // own echo. RecipientValid says whether that field was present and well formed.
  bool RecipientValid = false;
  int32_t Recipient = 0;
};
TChatLine ReadChatLine(std::string_view payload);
// Whether a line read by ReadChatLine is the echo of a private line this user (myId) sent. An echo
// without RecipientValid is malformed.
bool IsPrivateEcho(const TChatLine& line, int32_t myId);

// "W": a person present, or just arrived.
struct TPresent {
  bool Valid = false;
  int32_t NameOffset = 0;
  int32_t Portrait = 0;
  int32_t Colour = 0;
  int32_t Arrival = 0;  // 0: was already here when we joined
  int32_t Id = 0;
  std::string Name;
  bool JustArrived() const { return Arrival != 0; }
};
TPresent ReadPresent(std::string_view payload);

// "L": a person left.
struct TLeft {
  bool Valid = false;
  int32_t NameOffset = 0;
  int32_t Portrait = 0;
  int32_t Colour = 0;
  int32_t Id = 0;
  std::string Name;
};
TLeft ReadLeft(std::string_view payload);

// "N": our own user id.
struct TYourId {
  bool Valid = false;
  int32_t Id = 0;
};
TYourId ReadYourId(std::string_view payload);

// "Q": relayed status exchange. A sub-code other than the three known ones is read as Unknown
// with Valid set (a newer client may send more); the digit and version are then not read.
struct TStatusMessage {
  enum class TKind { Ask, Answer, Notify, Unknown };
  bool Valid = false;
  char Scope = 0;  // 'T' or 'D' as sent
  int32_t Sender = 0;
  int32_t Target = 0;
  std::string Sub;
  TKind Kind = TKind::Unknown;
  int32_t Version = 0;  // Ask and Answer only
  char Digit = 0;       // '0'..'9'
};
TStatusMessage ReadStatus(std::string_view payload);

// "Q" as the main window takes it: the header (scope 'T' or 'D' and the two ids) is checked before the
// window looks the sender up, the body after "id" at 13 only for a sender in its list. Status is the mark
// a digit '0'..'7' stands for; any other byte clears the mark (-1).
struct TClientInfo {
  bool Valid = false;      // the header: scope 'T' or 'D', both ids five digits
  char Scope = 0;
  int32_t Sender = 0;
  int32_t Target = 0;
  bool HasBody = false;    // "id" at 13 and a three-byte sub-code after it
  bool BodyValid = false;  // the body holds what its sub-code needs
  TStatusMessage::TKind Kind = TStatusMessage::TKind::Unknown;
  int32_t Version = 0;     // Ask and Answer only
  int Status = -1;         // Ask, Answer and Notify
};
TClientInfo ReadClientInfo(std::string_view payload);

// One tail located by an offset field: "H", "M" and "U" (offset at 2); "mT", "Fg", "Ig", "Vg", "Vr",
// "Gn" and "Gb" (offset at 3).
struct TTail {
  bool Valid = false;
  int32_t Offset = 0;
  std::string Text;
};
TTail ReadTail(std::string_view payload, size_t offsetPos);

// ---- kinds the client does not read ----

// The letters that name a payload's kind: the code, and the second letter for the replies that carry
// one ("F", "I", "V", "m") when there is a second byte; "" for an empty payload.
std::string_view KindOf(std::string_view payload);

// The kinds of message this client does not read that one connection sent, for notes to a developer: a
// newer server may send kinds this client passes by, and the first of each tells all there is to know.
// At most kMaxNoted kinds are noted, so a server cannot flood the notes however it varies its codes.
class TUnknownKinds {
public:
  static constexpr size_t kMaxNoted = 16;
  // The note for a payload passed by: for the first of its kind, and once when the limit is reached;
  // "" otherwise.
  std::string Note(std::string_view payload);
  // A new connection: every kind is new again.
  void Clear();

private:
  std::vector<std::string> FNoted;
  bool FLimitNoted = false;
};

}  // namespace wire
