/*
 * Pins down the chat protocol byte for byte: length-prefixed frames, five-digit number fields,
 * 1-based offsets to the variable text at the end of a payload, and the messages made of them.
 * Bytes received go into a cutter with Append, and Next is called until it reports NeedMore or
 * Error; the payloads it yields are what the Read functions take apart. The Build functions
 * produce payloads for the opposite direction, and MakeFrame adds the length. Layouts are compared
 * with literals split at field borders, so a mistake shared by a builder and its reader cannot
 * cancel out. The tests share no state beyond the constants and helpers at the top.
 */
#include "chat/Wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace wire;
using namespace std::string_literals;

namespace {

// Windows-1251 bytes: "Человек" (7) and "Привет" (6).
const std::string Chelovek = "\xD7\xE5\xEB\xEE\xE2\xE5\xEA";
// Written as escapes so the bytes do not depend on the encoding the source is read in. One letter
// is one byte here; in UTF-8 this word would take 12 bytes and the lengths and offsets expected
// below would not hold.
const std::string Privet = "\xCF\xF0\xE8\xE2\xE5\xF2";

using TStatus = TFrameCutter::TStatus;

// Everything the cutter yields until it asks for more or fails.
std::vector<std::string> Drain(TFrameCutter& cutter, TStatus* last = nullptr) {
  std::vector<std::string> out;
  std::string payload;
  TStatus st;
  while ((st = cutter.Next(payload)) == TStatus::Frame) out.push_back(payload);
  // The status that ended the loop tells a stream that is merely waiting from one that broke; the
  // payload list alone looks the same in both cases.
  if (last) *last = st;
  return out;
}

// Passes an explicit size, so zero bytes and views without a terminator reach the cutter intact.
void Feed(TFrameCutter& cutter, std::string_view bytes) { cutter.Append(bytes.data(), bytes.size()); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Number fields

TEST(WireNumber5, FormatsAsPercent5dWithBlanksZeroed) {
  // Five is a minimum width, not a limit: -1 is padded to "   -1" and becomes "000-1", while
  // 123456 comes out six bytes long. The formatter itself refuses nothing; range checks belong to
  // the Build functions.
  const struct {
    int32_t n;
    const char* text;
  } cases[] = {
      {5, "00005"},       {7, "00007"},          {17, "00017"},   {0, "00000"},
      {12345, "12345"},   {99999, "99999"},      {-1, "000-1"},   {-42, "00-42"},
      {-1234, "-1234"},   {123456, "123456"},    {-12345, "-12345"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
      {std::numeric_limits<int32_t>::max(), "2147483647"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber5(c.n), c.text) << c.n;
}

TEST(WireNumber5, ParsesOnlyFiveAsciiDigitsAtThePosition) {
  const struct {
    // A std::string, because one row holds a zero byte that a C string would stop at. The s suffix
    // covers the whole concatenated literal, and splitting a literal after a hex escape keeps the
    // digits that follow from being read as part of that escape.
    std::string payload;
    size_t pos;
    bool ok;
    int32_t value;
  } cases[] = {
      {"00005", 1, true, 5},
      {"12345", 1, true, 12345},
      {"99999", 1, true, 99999},
      {"00000", 1, true, 0},
      {"x12345y", 2, true, 12345},      // field inside a payload
      {"x1234", 2, false, 0},           // one byte short
      {"12345", 2, false, 0},           // runs past the end
      {"", 1, false, 0},
      {"12345", 0, false, 0},           // positions are 1-based
      {"12345", 6, false, 0},
      {"000-1", 1, false, 0},           // what FormatNumber5(-1) produces
      {"-0001", 1, false, 0},
      {"  123", 1, false, 0},
      {"12 45", 1, false, 0},
      {"1234/", 1, false, 0},           // the bytes either side of '0'..'9'
      {"1234:", 1, false, 0},
      {"+1234", 1, false, 0},
      {"1234\xB9", 1, false, 0},        // non-ASCII byte
      {"1\xD9\xA1" "23", 1, false, 0},  // a digit from another script, as bytes
      {"12\x00" "45"s, 1, false, 0},
  };
  for (const auto& c : cases) {
    // A value that no row expects, so a parser that writes its output before it has checked all
    // five bytes is noticed.
    int32_t v = -7;
    EXPECT_EQ(ParseNumber5(c.payload, c.pos, v), c.ok) << '"' << c.payload << "\" at " << c.pos;
    EXPECT_EQ(v, c.ok ? c.value : -7) << "value must be untouched on failure";
  }
  int32_t v = 0;
  // The view ends before the fifth digit although more digits follow in memory.
  EXPECT_FALSE(ParseNumber5(std::string_view("123456").substr(0, 4), 1, v));
  // The view is "x1234", so position 2 has four bytes left in it even though a fifth digit lies
  // just beyond in memory.
  EXPECT_FALSE(ParseNumber5(std::string_view("x123456").substr(0, 5), 2, v));
  // Positions near the top of size_t catch a bounds check done by addition: pos - 1 + 5 wraps
  // round to 3 for the maximum and to 0 for the maximum less 3, and both would seem to fit in five
  // bytes.
  EXPECT_FALSE(ParseNumber5("12345", std::numeric_limits<size_t>::max(), v));
  EXPECT_FALSE(ParseNumber5("12345", std::numeric_limits<size_t>::max() - 3, v));
}

// Unlike ParseNumber5, ParseId takes the whole string and accepts fewer than five digits, so "7"
// is good. Nothing is trimmed: a leading blank or a CR left at the end makes the line invalid, and
// the output keeps its old value.
TEST(WireFields, AnIdLineIsOneToFiveDigitsThatFitTheFieldItGoesBackIn) {
  const struct {
    std::string Line;
    bool Ok;
    int32_t Value;
  } cases[] = {
      {"7", true, 7}, {"00015", true, 15}, {"99999", true, 99999},
      {"", false, 0}, {"123456", false, 0}, {"-1", false, 0}, {" 12", false, 0}, {"12\r", false, 0},
      {"1e3", false, 0}, {"12\x00" "3"s, false, 0},
  };
  for (const auto& c : cases) {
    int32_t v = -7;
    EXPECT_EQ(ParseId(c.Line, v), c.Ok) << '"' << c.Line << '"';
    EXPECT_EQ(v, c.Ok ? c.Value : -7);
  }
}

// Tries the full range a field may carry. The size check matters as much as the value, because one
// byte more or less would move each field after it. ASSERT stops at the first bad number instead
// of reporting thousands.
TEST(WireNumber5, EveryFieldValueRoundTrips) {
  for (int32_t n = 0; n <= MaxFieldValue; ++n) {
    const std::string s = FormatNumber5(n);
    int32_t v = -1;
    ASSERT_EQ(s.size(), 5u) << n;
    ASSERT_TRUE(ParseNumber5(s, 1, v)) << n;
    ASSERT_EQ(v, n);
  }
}

// ---------------------------------------------------------------------------------------------
// PopLine and Copy

TEST(WireText, PopLineSplitsAtTheFirstCarriageReturn) {
  const struct {
    const char* in;
    const char* line;
    const char* rest;
  } cases[] = {
      {"a\rb", "a", "b"},
      {"b", "b", ""},
      {"", "", ""},
      {"\r", "", ""},
      {"\rb", "", "b"},
      {"a\r\rb", "a", "\rb"},
      {"a\r\nb", "a", "\nb"},  // only CR separates
      {"a\nb", "a\nb", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    // PopLine both returns the line and cuts it, with its CR, from the argument, so the remainder
    // can be compared only after this call. Without a CR the whole text is the line and nothing
    // remains.
    EXPECT_EQ(PopLine(text), c.line) << c.in;
    EXPECT_EQ(text, c.rest) << c.in;
  }
}

TEST(WireText, PopLineWalksAList) {
  std::string text = "one\rtwo\r\rfour";
  std::vector<std::string> lines;
  // An empty remainder ends the walk, so text that ends in CR gives no extra empty line: "\r"
  // yields one empty line, not two. The bound of 10 ends the test even if PopLine should stop
  // consuming text.
  for (int i = 0; i < 10 && !text.empty(); ++i) lines.push_back(PopLine(text));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "four"}));
}

// An index below 1 is moved to 1 without shortening the count: index 0 with count 2 gives "ab",
// where an end computed as index + count would give just "a". The extreme values also rule out
// that sum, since 3 + Max overflows a signed 64-bit integer.
TEST(WireText, CopyHasPascalBounds) {
  constexpr int64_t Max = std::numeric_limits<int64_t>::max();
  constexpr int64_t Min = std::numeric_limits<int64_t>::min();
  const struct {
    int64_t index, count;
    const char* out;
  } cases[] = {
      {1, 3, "abc"},  {2, 2, "bc"},   {5, 1, "e"},    {5, 100, "e"}, {3, Max, "cde"},
      {0, 2, "ab"},   {-5, 2, "ab"},  {Min, 3, "abc"},  // index below 1 counts as 1
      {6, 1, ""},     {7, 1, ""},     {Max, Max, ""},   // past the end
      {1, 0, ""},     {1, -1, ""},    {2, Min, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Copy("abcde", c.index, c.count), c.out) << c.index << ", " << c.count;
  EXPECT_EQ(Copy("", 1, 1), "");
}

// ---------------------------------------------------------------------------------------------
// Frames

TEST(WireFrame, MakeFramePrefixesTheByteCount) {
  EXPECT_EQ(MakeFrame(""), "0.");
  EXPECT_EQ(MakeFrame("A"), "1.A");
  EXPECT_EQ(MakeFrame(Privet), "6." + Privet);
  // The length is plain decimal without padding, unlike the five-digit fields inside a payload.
  // Filling the payload with dots shows that the separator needs no escaping there.
  const std::string big(12345, '.');
  EXPECT_EQ(MakeFrame(big), "12345." + big);
}

TEST(WireCutter, TwoFramesInOneRead) {
  TFrameCutter c;
  Feed(c, MakeFrame("N00041") + MakeFrame("A"));
  TStatus last;
  EXPECT_EQ(Drain(c, &last), (std::vector<std::string>{"N00041", "A"}));
  EXPECT_EQ(last, TStatus::NeedMore);
  EXPECT_TRUE(c.Pending().empty());
}

TEST(WireCutter, OneFrameSplitOverThreeReads) {
  TFrameCutter c;
  std::string p;
  Feed(c, "1");
  EXPECT_EQ(c.Next(p), TStatus::NeedMore);
  Feed(c, "2.hello");
  EXPECT_EQ(c.Next(p), TStatus::NeedMore);
  // The length field stays in the buffer until the whole payload has arrived: 5 of the 12 bytes
  // are here, so nothing has been consumed. Next can therefore be called after each read without
  // losing its place.
  EXPECT_EQ(c.Pending(), "12.hello");
  Feed(c, " world!");
  ASSERT_EQ(c.Next(p), TStatus::Frame);
  EXPECT_EQ(p, "hello world!");
  EXPECT_EQ(c.Next(p), TStatus::NeedMore);
  EXPECT_TRUE(c.Pending().empty());
}

TEST(WireCutter, EveryByteSplitGivesTheSamePayloads) {
  // Payloads that look like headers, an empty one, leading zeros and every byte value.
  std::string all256;
  // The counter is an int because a char could not reach 256 and the loop would not end. The
  // result contains zero bytes, digits and dots, so payload bytes must be taken by count and not
  // searched.
  for (int b = 0; b < 256; ++b) all256 += static_cast<char>(b);
  const std::vector<std::string> payloads = {"t", "12.", "", "0.", Chelovek + Privet, all256, "."};
  std::string stream;
  for (const auto& p : payloads) stream += MakeFrame(p);
  // Appended by hand because MakeFrame writes no leading zeros, though the cutter has to accept
  // them.
  stream += "0003.abc";
  std::vector<std::string> expected = payloads;
  expected.push_back("abc");

  // Both ends are included, so the first or the second read may be empty. In between, the cut
  // falls inside length fields, right before and after dots, and inside payloads.
  for (size_t k = 0; k <= stream.size(); ++k) {
    TFrameCutter c;
    Feed(c, std::string_view(stream).substr(0, k));
    std::vector<std::string> got = Drain(c);
    Feed(c, std::string_view(stream).substr(k));
    TStatus last;
    for (auto& p : Drain(c, &last)) got.push_back(std::move(p));
    ASSERT_EQ(got, expected) << "split at " << k;
    ASSERT_EQ(last, TStatus::NeedMore);
    ASSERT_TRUE(c.Pending().empty());
  }

  // And one byte per read, draining after each.
  TFrameCutter c;
  std::vector<std::string> got;
  for (char ch : stream) {
    // The harshest split: each length field, dot and payload is built up one byte at a time, with
    // a NeedMore between nearly all of them.
    c.Append(&ch, 1);
    for (auto& p : Drain(c)) got.push_back(std::move(p));
  }
  EXPECT_EQ(got, expected);
}

TEST(WireCutter, ManyFramesInOneRead) {
  std::string stream;
  const int n = 20000;
  for (int i = 0; i < n; ++i) stream += MakeFrame("t" + std::to_string(i));
  stream += "9.partial";  // an unfinished frame stays pending
  TFrameCutter c;
  Feed(c, stream);
  TStatus last;
  const auto got = Drain(c, &last);
  ASSERT_EQ(got.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], "t" + std::to_string(i));
  EXPECT_EQ(last, TStatus::NeedMore);
  EXPECT_EQ(c.Pending(), "9.partial");
  // The rest of the partial frame completes it, also when the read is too big to fit beside the
  // consumed bytes, so the unfinished frame has to move.
  const std::string big(stream.size() * 2, 'b');
  // The two bytes complete "9.partial" to the 9 bytes it announced. The trailing "1" is half a
  // length field, which the next read turns into "1.z".
  Feed(c, "!!" + MakeFrame(big) + "1");
  EXPECT_EQ(Drain(c), (std::vector<std::string>{"partial!!", big}));
  EXPECT_EQ(c.Pending(), "1");
  Feed(c, ".z");
  EXPECT_EQ(Drain(c), (std::vector<std::string>{"z"}));
}

TEST(WireCutter, EmptyPayloadIsAnEmptyFrame) {
  TFrameCutter c;
  // Consecutive dots are not a fault here: "0." is a complete frame, so the stream splits into
  // "0.", "0." and "1.x". An empty payload still counts as a Frame, not as NeedMore.
  Feed(c, "0.0.1.x");
  EXPECT_EQ(Drain(c), (std::vector<std::string>{"", "", "x"}));
}

TEST(WireCutter, LeadingZerosAreAccepted) {
  TFrameCutter c;
  // Zeros do not change the value: the first field has 41 characters and means 3, and the second
  // is all zeros and means an empty payload. Both stay under the length at which a field is
  // refused.
  Feed(c, std::string(40, '0') + "3.abc" + std::string(40, '0') + ".");
  EXPECT_EQ(Drain(c), (std::vector<std::string>{"abc", ""}));
}

TEST(WireCutter, AnEndlessLengthFieldIsAnErrorNotABuffer) {
  // A thousand zeros, fed in small reads as a hostile server would trickle them.
  TFrameCutter c;
  TStatus last = TStatus::NeedMore;
  size_t fed = 0;
  for (; fed < 1000 && last != TStatus::Error; fed += 10) {
    Feed(c, std::string(10, '0'));
    Drain(c, &last);
  }
  EXPECT_EQ(last, TStatus::Error);
  // The increment runs before the loop condition is tested, so fed includes the read that caused
  // the error. With fields of up to 64 characters accepted and ten zeros per read, refusal at the
  // first excess digit would come at 70; 100 leaves some room.
  EXPECT_LE(fed, 100u);  // refused long before the thousandth zero
  // Anything sent afterwards is dropped, not kept.
  Feed(c, std::string(100000, '0'));
  EXPECT_LE(c.Pending().size(), 100u);
  // The longest field still accepted: 63 zeros and a digit.
  TFrameCutter ok;
  Feed(ok, std::string(63, '0') + "1.x");
  EXPECT_EQ(Drain(ok), (std::vector<std::string>{"x"}));
}

TEST(WireCutter, BadLengthFieldsAreErrors) {
  const struct {
    std::string stream;
    // With 0 the bound is that of a 32-bit length: 4294967296 is refused while 4294967295 is
    // accepted. Any other value is an inclusive limit, so 10 admits a 10-byte payload and refuses
    // a length of 11 without waiting for its bytes.
    size_t maxPayload;
    size_t framesBefore;
    const char* pending;  // from the offending length field on
  } cases[] = {
      {"4294967296.", 0, 0, "4294967296."},
      {"99999999999", 0, 0, "99999999999"},  // refused before the '.' arrives
      {"0004294967296.", 0, 0, "0004294967296."},
      {".", 0, 0, "."},
      {".abc", 0, 0, ".abc"},
      {"x.", 0, 0, "x."},
      {"-1.", 0, 0, "-1."},
      {"+1.a", 0, 0, "+1.a"},
      {" 1.a", 0, 0, " 1.a"},
      {"1 .a", 0, 0, "1 .a"},
      {"1a.", 0, 0, "1a."},
      {"\xB3.", 0, 0, "\xB3."},
      {"1.a2.bc?.", 0, 2, "?."},                  // after good frames
      {"10.0123456789" "11.", 10, 1, "11."},      // above maxPayload
      {"0000000000011.", 10, 0, "0000000000011."},
  };
  for (const auto& t : cases) {
    TFrameCutter c(t.maxPayload);
    Feed(c, t.stream);
    TStatus last;
    EXPECT_EQ(Drain(c, &last).size(), t.framesBefore) << t.stream;
    EXPECT_EQ(last, TStatus::Error) << t.stream;
    EXPECT_FALSE(c.ErrorText().empty()) << t.stream;
    // After an error the buffer still starts at the first byte of the bad field, not at the bad
    // character: "1a." is kept whole. Frames before it are gone, so "1.a2.bc?." yields "a" and
    // "bc" and leaves "?.".
    EXPECT_EQ(c.Pending(), t.pending) << t.stream;
  }
}

TEST(WireCutter, LargestLengthsAreNotErrors) {
  const struct {
    const char* stream;
    size_t maxPayload;
  } cases[] = {{"4294967295.", 0}, {"04294967295.abc", 0}, {"10.", 10}};
  for (const auto& t : cases) {
    TFrameCutter c(t.maxPayload);
    Feed(c, t.stream);
    std::string p;
    // A length at the limit is valid even when its payload has not come, so the answer is
    // NeedMore, not Error.
    EXPECT_EQ(c.Next(p), TStatus::NeedMore) << t.stream;
    EXPECT_EQ(c.Pending(), t.stream);  // nothing held beyond the bytes received
  }
}

TEST(WireCutter, ErrorIsStickyUntilClear) {
  TFrameCutter c;
  Feed(c, "1.a;");
  std::string p;
  ASSERT_EQ(c.Next(p), TStatus::Frame);
  ASSERT_EQ(c.Next(p), TStatus::Error);
  const std::string why = c.ErrorText();
  // The message names the offending byte in hex; 0x3B is the ';' that stands where a length digit
  // was due.
  EXPECT_NE(why.find("0x3B"), std::string::npos) << why;
  Feed(c, "1.b");  // dropped: a broken stream does not grow the buffer
  EXPECT_EQ(c.Next(p), TStatus::Error);
  EXPECT_EQ(c.Pending(), ";");
  EXPECT_EQ(c.ErrorText(), why);

  // Clear is the way back from an error: it drops the bad bytes, the message and the failed state
  // together, and bytes appended afterwards are kept again.
  c.Clear();
  EXPECT_TRUE(c.ErrorText().empty());
  EXPECT_TRUE(c.Pending().empty());
  Feed(c, "1.b");
  ASSERT_EQ(c.Next(p), TStatus::Frame);
  EXPECT_EQ(p, "b");
}

TEST(WireCutter, ClearForgetsAPartialFrame) {
  TFrameCutter c;
  Feed(c, "5.ab");
  std::string p;
  EXPECT_EQ(c.Next(p), TStatus::NeedMore);
  // Without this the old length would swallow the new bytes: "5.ab" followed by "2.cd" would be
  // cut as the payload "ab2.c".
  c.Clear();
  Feed(c, "2.cd");
  ASSERT_EQ(c.Next(p), TStatus::Frame);
  EXPECT_EQ(p, "cd");
}

// ---------------------------------------------------------------------------------------------
// Chat lines

TEST(WireChatLine, PublicLineLayoutAndRoundTrip) {
  // The code letter and five fields take 1 + 5 * 5 = 26 bytes, so the nickname starts at 27. Its 7
  // bytes put the text at 34, and the 6 bytes of text bring the payload to 39.
  const std::string payload = BuildPublicLine(3, 2, 41, Chelovek, Privet);
  EXPECT_EQ(payload, "t" "00027" "00034" "00003" "00002" "00041" + Chelovek + Privet);
  EXPECT_EQ(payload.size(), 39u);
  EXPECT_EQ(MakeFrame(payload), "39." + payload);

  const TChatLine r = ReadChatLine(payload);
  ASSERT_TRUE(r.Valid);
  EXPECT_EQ(r.Code, 't');
  EXPECT_EQ(r.TextOffset, 34);
  EXPECT_EQ(r.Portrait, 3);
  EXPECT_EQ(r.Colour, 2);
  EXPECT_EQ(r.Speaker, 41);
  EXPECT_EQ(r.Nickname, Chelovek);
  EXPECT_EQ(r.Text, Privet);
  EXPECT_FALSE(IsPrivateEcho(r, 41));
}

TEST(WireChatLine, PrivateLineForms) {
  // The private forms have more fields, which moves the tails: six fields put the nickname at 32,
  // seven put it at 37. The addressed form has the recipient at 27; the echo repeats the speaker
  // there and carries the recipient at 32.
  const std::string addressed = BuildPrivateLine(1, 5, 41, 7, "Bob", "hi");
  EXPECT_EQ(addressed, "p" "00032" "00035" "00001" "00005" "00041" "00007" "Bobhi");
  const std::string echo = BuildPrivateEcho(1, 5, 41, SeveralRecipients, "Bob", "hi");
  EXPECT_EQ(echo, "p" "00037" "00040" "00001" "00005" "00041" "00041" "99999" "Bobhi");

  const TChatLine a = ReadChatLine(addressed);
  ASSERT_TRUE(a.Valid);
  EXPECT_EQ(a.Nickname, "Bob");
  EXPECT_EQ(a.Text, "hi");
  EXPECT_EQ(a.Speaker, 41);
  EXPECT_FALSE(IsPrivateEcho(a, 41));  // nickname at 32: never an echo, even from ourselves

  const TChatLine e = ReadChatLine(echo);
  ASSERT_TRUE(e.Valid);
  EXPECT_EQ(e.Nickname, "Bob");
  EXPECT_EQ(e.Text, "hi");
  EXPECT_TRUE(IsPrivateEcho(e, 41));
  // An echo belongs to the speaker alone: user 7 reading the same payload gets false.
  EXPECT_FALSE(IsPrivateEcho(e, 7));
  ASSERT_TRUE(e.RecipientValid);
  EXPECT_EQ(e.Recipient, SeveralRecipients);

  // Only "p" carries a recipient: a public line with the same offsets is not an echo.
  const TChatLine t = ReadChatLine("t" "00037" "00040" "00001" "00005" "00041" "00041" "00007" "Bobhi");
  ASSERT_TRUE(t.Valid);
  EXPECT_EQ(t.Nickname, "Bob");
  EXPECT_FALSE(t.RecipientValid);
  EXPECT_FALSE(IsPrivateEcho(t, 41));

  // Undelivered: the server returns the sent "p" under "P"; read alike, but never an echo.
  std::string undelivered = echo;
  undelivered[0] = 'P';
  const TChatLine u = ReadChatLine(undelivered);
  ASSERT_TRUE(u.Valid);
  EXPECT_EQ(u.Code, 'P');
  EXPECT_EQ(u.Nickname, "Bob");
  EXPECT_FALSE(IsPrivateEcho(u, 41));

  // An echo whose recipient field is damaged is still told apart, so it can be refused.
  std::string damaged = echo;
  // Index 33 is position 34, the middle digit of the recipient field at 32..36. Recognising an
  // echo does not depend on that field, so callers must check RecipientValid before they use
  // Recipient.
  damaged[33] = 'x';
  const TChatLine d = ReadChatLine(damaged);
  EXPECT_TRUE(IsPrivateEcho(d, 41));
  EXPECT_FALSE(d.RecipientValid);
}

TEST(WireChatLine, MalformedNumberFieldsAreInvalid) {
  const std::string good = BuildPublicLine(3, 2, 41, "Ann", "x");
  EXPECT_TRUE(ReadChatLine(good).Valid);
  for (size_t pos : {2u, 7u, 12u, 17u, 22u}) {
    std::string bad = good;
    // Positions are 1-based and indexes 0-based, so pos + 1 is the third digit of the field: for
    // the field at 2, which fills indexes 1 to 5, that is index 3.
    bad[pos + 1] = ' ';
    EXPECT_FALSE(ReadChatLine(bad).Valid) << "field at " << pos;
  }
  for (size_t len = 0; len < 26; ++len)  // the speaker field ends at 26
    EXPECT_FALSE(ReadChatLine(good.substr(0, len)).Valid) << len << " bytes";
}

TEST(WireChatLine, LyingOffsetsStayInsideThePayload) {
  // Tail "ABCDEF" occupies positions 27..32.
  const std::string head = "t";
  const std::string rest = "00003" "00002" "00041" "ABCDEF";
  // The nickname's length is the text offset minus the nickname offset as sent, before either is
  // raised to 1. With 0 and 3 that is three bytes from position 1, "t00", although the text
  // already starts at position 3, so the two overlap by a byte. A negative difference gives an
  // empty nickname, and offsets past the end give empty strings, yet the line stays valid.
  const struct {
    const char* nickOff;
    const char* textOff;
    const char* nick;
    const char* text;
  } cases[] = {
      {"00027", "00030", "ABC", "DEF"},
      {"00027", "00033", "ABCDEF", ""},        // text offset just past the end
      {"00027", "99999", "ABCDEF", ""},
      {"00030", "00027", "", "ABCDEF"},        // text before nickname
      {"00099", "00099", "", ""},
      {"99999", "99999", "", ""},
      {"00032", "00033", "F", ""},
      {"00033", "00034", "", ""},
      {"00000", "00003", "t00", "0000" "00003" "00003" "00002" "00041" "ABCDEF"},  // below 1 is 1
      {"00000", "00000", "", "t0000000000" "00003" "00002" "00041" "ABCDEF"},
  };
  for (const auto& c : cases) {
    const std::string payload = head + c.nickOff + c.textOff + rest;
    const TChatLine r = ReadChatLine(payload);
    ASSERT_TRUE(r.Valid) << payload;
    EXPECT_EQ(r.Nickname, c.nick) << payload;
    EXPECT_EQ(r.Text, c.text) << payload;
  }
  // Offsets pointing anywhere in a payload that ends right after the fixed fields.
  const std::string bare = "p" "00037" "00040" "00001" "00005" "00041";
  // Steps of 3 from 0 to 45 reach below position 1, into the code letter and the fixed fields, and
  // past the 26-byte end, in each combination of the two offsets.
  for (int nick = 0; nick <= 45; nick += 3)
    for (int text = 0; text <= 45; text += 3) {
      const std::string payload = "p" + FormatNumber5(nick) + FormatNumber5(text) + bare.substr(11);
      const TChatLine r = ReadChatLine(payload);
      ASSERT_TRUE(r.Valid);
      // Whatever the offsets say, both tails are bytes of the payload and the text is its end.
      ASSERT_NE(payload.find(r.Nickname), std::string::npos);
      // Must come before the next check: if the text were longer than the payload, the subtraction
      // there would wrap round and substr would throw.
      ASSERT_LE(r.Text.size(), payload.size());
      ASSERT_EQ(payload.substr(payload.size() - r.Text.size()), r.Text);
      ASSERT_FALSE(r.RecipientValid) << "no field at 32 in a 26-byte payload";
    }
}

// ---------------------------------------------------------------------------------------------
// Other messages read by the main window

TEST(WireRead, PresentLeftAndYourId) {
  const TPresent w = ReadPresent("W" "00027" "00004" "00001" "00000" "00512" + Chelovek);
  ASSERT_TRUE(w.Valid);
  EXPECT_EQ(w.Portrait, 4);
  EXPECT_EQ(w.Colour, 1);
  EXPECT_FALSE(w.JustArrived());
  EXPECT_EQ(w.Id, 512);
  EXPECT_EQ(w.Name, Chelovek);
  // The field at 17 is read as a flag: 0 means already present, and 2 counts as an arrival.
  EXPECT_TRUE(ReadPresent("W" "00027" "00004" "00001" "00002" "00512" "x").JustArrived());
  // A sender may put extra fields before the name: the offset decides.
  EXPECT_EQ(ReadPresent("W" "00032" "00004" "00001" "00001" "00512" "77777" "Ann").Name, "Ann");
  // The last field has four digits, so the 25-byte payload ends one byte before the id is
  // complete.
  EXPECT_FALSE(ReadPresent("W" "00027" "00004" "00001" "00001" "0051").Valid);

  // This message has one field fewer than "W": there is no arrival flag, so the id is at 17 and
  // the name normally starts at 22.
  const TLeft l = ReadLeft("L" "00022" "00004" "00001" "65535" "Ann");
  ASSERT_TRUE(l.Valid);
  EXPECT_EQ(l.Portrait, 4);
  EXPECT_EQ(l.Colour, 1);
  EXPECT_EQ(l.Id, 65535);
  EXPECT_EQ(l.Name, "Ann");
  EXPECT_FALSE(ReadLeft("L" "00022" "00004" "0000?" "65535" "Ann").Valid);

  const TYourId n = ReadYourId("N00041");
  ASSERT_TRUE(n.Valid);
  EXPECT_EQ(n.Id, 41);
  EXPECT_FALSE(ReadYourId("N0041").Valid);
  EXPECT_FALSE(ReadYourId("N").Valid);
}

TEST(WireRead, TailsByOffset) {
  const struct {
    std::string payload;
    // Where the offset field itself stands: 2 after a one-letter code, 3 after a two-letter one.
    // The number found there is the position of the text, counted from the start of the payload.
    // An offset past the end is valid and gives empty text; only an unreadable field makes the
    // tail invalid.
    size_t offsetPos;
    bool valid;
    std::string text;
  } cases[] = {
      {"H00007chat.example", 2, true, "chat.example"},
      {"M00007" + Privet, 2, true, Privet},
      {"M00012" "99999" "later", 2, true, "later"},  // extra field skipped by the offset
      {"mT00008" + Chelovek, 3, true, Chelovek},
      {"Fg00008a\rb\rc", 3, true, "a\rb\rc"},
      {"Vr00008", 3, true, ""},
      {"Ig99999abc", 3, true, ""},
      {"Vg0000", 3, false, ""},
      {"M0x007abc", 2, false, ""},
  };
  for (const auto& c : cases) {
    const TTail t = ReadTail(c.payload, c.offsetPos);
    EXPECT_EQ(t.Valid, c.valid) << c.payload;
    EXPECT_EQ(t.Text, c.text) << c.payload;
  }
}

TEST(WireStatus, LayoutsAndMalformedLengths) {
  // The notification carries its digit directly after the sub-code, at position 18. Ask and answer
  // put the five-digit version there, which moves the digit to 23, and close with "id".
  EXPECT_EQ(BuildStatus('T', 41, Everybody, StatusNotify, '3'), "QT" "00041" "00000" "id" "ntf" "3");
  EXPECT_EQ(BuildStatus('D', 41, 7, StatusAsk, '0'), "QD" "00041" "00007" "id" "asc" "00017" "0" "id");
  EXPECT_EQ(BuildStatus('D', 7, 41, StatusAnswer, '9'), "QD" "00007" "00041" "id" "asw" "00017" "9" "id");

  using K = TStatusMessage::TKind;
  const struct {
    std::string payload;
    bool valid;
    K kind;
    int32_t version;
    char digit;
  } cases[] = {
      {"QT0004100000idntf3", true, K::Notify, 0, '3'},
      {"QD0004100007idasc000170id", true, K::Ask, 17, '0'},
      {"QD0004100007idasw000189", true, K::Answer, 18, '9'},  // trailing "id" is not read
      {"QT0004100000i", false, K::Unknown, 0, 0},           // 13 bytes
      {"QT0004100000idntf", false, K::Notify, 0, 0},        // no digit
      {"QT0004100000idntfx", false, K::Notify, 0, 0},
      {"QD0004100007idasc00017", false, K::Ask, 17, 0},
      {"QD0004100007idasc0001", false, K::Ask, 0, 0},
      {"QD00041000-7idntf1", false, K::Unknown, 0, 0},
      {"QT0004100000idxyz", true, K::Unknown, 0, 0},        // a sub-code we do not know
  };
  for (const auto& c : cases) {
    const TStatusMessage s = ReadStatus(c.payload);
    EXPECT_EQ(s.Valid, c.valid) << c.payload;
    // For refused messages only Valid is compared; the kind, version and digit in those rows are
    // not checked, so callers should not rely on them. An unknown sub-code is not a refusal: the
    // message is valid with kind Unknown, and version and digit stay 0.
    if (!c.valid) continue;
    EXPECT_EQ(s.Kind, c.kind) << c.payload;
    EXPECT_EQ(s.Sender, 41) << c.payload;
    EXPECT_EQ(s.Version, c.version) << c.payload;
    EXPECT_EQ(s.Digit, c.digit) << c.payload;
  }
  const TStatusMessage d = ReadStatus("QD0004100007idasc000170id");
  EXPECT_EQ(d.Scope, 'D');
  EXPECT_EQ(d.Target, 7);
  EXPECT_EQ(d.Sub, "asc");
}

// ---------------------------------------------------------------------------------------------
// Requests the main window sends

TEST(WireBuild, FixedLayouts) {
  // Each offset is one more than the bytes before the text: "w" with five fields gives 27, "e"
  // with two gives 12, "mt" with one gives 8. A kick has no text and so no offset. The version in
  // the login and ClientVersion must change together.
  const struct {
    std::string built;
    std::string expected;
  } cases[] = {
      {BuildLogin(3, 2, 30004, Chelovek), "w" "00027" "00003" "00002" "30004" "00017" + Chelovek},
      {BuildLogin(0, 0, 0, ""), "w" "00027" "00000" "00000" "00000" "00017"},
      {BuildModeratorPassword("s3cret"), "a" "00007" "s3cret"},
      {BuildServerMessage(Privet), "M" "00007" + Privet},
      {BuildTopic(Chelovek), "mt" "00008" + Chelovek},
      {BuildTopic(""), "mt" "00008"},
      {BuildKick(41), "k" "00041"},
      {BuildBan(65535, "spam"), "e" "00012" "65535" "spam"},
      {std::string(BanListOpen), "fg"},
      {std::string(VotingGet), "vG"},
      {std::string(VotingResults), "vR"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
  EXPECT_EQ(ClientVersion, 17);
}

TEST(WireBuild, FieldsThatWouldShiftTheLayoutAreRefused) {
  EXPECT_THROW(BuildKick(-1), std::out_of_range);
  // Both values would spoil the message in different ways: 100000 formats to six digits and shifts
  // what follows, while -1 keeps the width as "000-1" but cannot be parsed.
  EXPECT_THROW(BuildKick(100000), std::out_of_range);
  EXPECT_THROW(BuildLogin(3, 2, 123456, "x"), std::out_of_range);
  EXPECT_THROW(BuildPublicLine(-1, 2, 41, "x", "y"), std::out_of_range);
  EXPECT_THROW(BuildBan(-5, "r"), std::out_of_range);
  EXPECT_NO_THROW(BuildKick(99999));

  // The text offset must still fit five digits.
  EXPECT_NO_THROW(BuildPublicLine(0, 0, 1, std::string(99999 - 27, 'n'), "t"));
  // One byte more in the nickname moves the text to 27 + 99973 = 100000, which needs six digits.
  // The echo below starts its nickname at 37, so it reaches the same limit with a nickname ten
  // bytes shorter.
  EXPECT_THROW(BuildPublicLine(0, 0, 1, std::string(99999 - 26, 'n'), "t"), std::length_error);
  EXPECT_THROW(BuildPrivateEcho(0, 0, 1, 2, std::string(99999 - 36, 'n'), "t"), std::length_error);

  EXPECT_THROW(BuildStatus('X', 1, 0, StatusNotify, '1'), std::invalid_argument);
  // Scope 'T' goes with the target Everybody, so naming user 5 is refused; a single addressee
  // needs 'D'.
  EXPECT_THROW(BuildStatus('T', 1, 5, StatusNotify, '1'), std::invalid_argument);
  EXPECT_THROW(BuildStatus('D', 1, 5, "abc", '1'), std::invalid_argument);
  EXPECT_THROW(BuildStatus('D', 1, 5, StatusAsk, 'x'), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------
// Kinds the client does not read

TEST(WireUnknownKinds, AKindIsItsCodeWithTheSecondLetterOfTheRepliesThatHaveOne) {
  // Codes such as F, I, V and m take a second byte when there is one, while for A, U and bytes
  // like 0xC6 the rest is ignored. An empty payload has an empty kind.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},       {"A", "A"},   {"Axyz", "A"}, {"U00007x", "U"}, {"F", "F"},
      {"Fx1", "Fx"},  {"Ig0", "Ig"}, {"V", "V"},   {"mT00008", "mT"}, {"\xC6\xC6", "\xC6"},
  };
  for (const auto& [payload, kind] : cases) EXPECT_EQ(KindOf(payload), kind) << payload;
}

TEST(WireUnknownKinds, EachKindIsNotedOnceAndNoMoreThanTheLimitPerConnection) {
  TUnknownKinds kinds;
  const std::string first = kinds.Note("U00007x");
  // The quotes are part of the search, so a longer kind that merely begins with U would not match.
  EXPECT_NE(first.find("\"U\""), std::string::npos) << first;
  EXPECT_NE(first.find("7 bytes"), std::string::npos) << first;
  EXPECT_EQ(kinds.Note("U"), "") << "the same kind again";
  EXPECT_NE(kinds.Note("F").find("\"F\""), std::string::npos);
  EXPECT_NE(kinds.Note("Fx").find("\"Fx\""), std::string::npos) << "another second letter is another kind";
  const std::string odd = kinds.Note("\xC6\x01");
  // Unprintable bytes are written as hex escapes to keep the note readable. A quote is escaped
  // too, as \x22 below, because the kind is itself shown in quotes.
  EXPECT_NE(odd.find("\"\\xC6\""), std::string::npos) << odd;
  EXPECT_NE(kinds.Note("V\"").find("\"V\\x22\""), std::string::npos);

  // However the codes vary, the notes stop at the limit, with one note that says so.
  kinds.Clear();
  // Letters from 'a' upwards make distinct kinds. Vy and Vz below have to be new ones, so
  // kMaxNoted must stay at 24 or less, since index 24 is already 'y'.
  for (size_t i = 0; i < TUnknownKinds::kMaxNoted; ++i)
    EXPECT_NE(kinds.Note("V" + std::string(1, static_cast<char>('a' + i))), "") << i;
  const std::string limit = kinds.Note("Vz");
  EXPECT_NE(limit, "");
  // The note about the limit does not name the kind that ran into it. After it Note returns an
  // empty string for new and known kinds alike.
  EXPECT_EQ(limit.find("\"Vz\""), std::string::npos) << limit;
  EXPECT_EQ(kinds.Note("Vy"), "");
  EXPECT_EQ(kinds.Note("Va"), "");
  // A new connection starts afresh.
  kinds.Clear();
  EXPECT_NE(kinds.Note("Va"), "");
  // Noted again, which shows that Clear resets the limit as well as the list of known kinds.
  EXPECT_NE(kinds.Note("Vz"), "");
}
