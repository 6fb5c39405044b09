// Pure pieces of the server: text conversion, passwords, INI rules, configuration, the server's
// message layouts and the roster.
#include "Config.h"
#include "Cp1251.h"
#include "Ini.h"
#include "Password.h"
#include "RateLimits.h"
#include "ServerWire.h"
#include "Session.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace chatserver;
using namespace testing_support;

// ---- Windows-1251 ----

TEST(Cp1251, ConvertsBothWaysByteForByte) {
  // Byte escapes state both encodings exactly, whatever character set the compiler uses for string
  // literals. Each row is used in both directions, so a pair belongs here only if the conversion
  // loses nothing either way.
  const struct {
    const char* utf8;
    const char* cp1251;
  } cases[] = {
      {"Hello", "Hello"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCF\xF0\xE8\xE2\xE5\xF2"},  // Привет
      {"\xD0\x81\xD1\x91", "\xA8\xB8"},                                                    // Ёё
      {"\xE2\x84\x96 \xE2\x82\xAC", "\xB9 \x88"},                                          // № €
      {"\xD0\x87\xD1\x97\xD2\x90", "\xAF\xBF\xA5"},                                         // Її Ґ
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8To1251(c.utf8), c.cp1251) << c.utf8;
    EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8) << c.utf8;
  }
  // Every byte but the unassigned one comes back unchanged.
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;
    // From 128 up the cast gives a negative value where char is signed, but the stored byte is the
    // same. The count-and-character constructor makes a string of exactly one byte.
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8To1251(Cp1251ToUtf8(one)), one) << b;
  }
}

TEST(Cp1251, RefusesWhatItCannotRepresent) {
  // In order: a Japanese character and an accented Latin letter, both valid UTF-8 but absent from
  // Windows-1251; a byte that can't start a sequence; a Cyrillic lead byte with nothing after it;
  // and two overlong forms of zero. Unmappable text and broken UTF-8 end in the same exception
  // type.
  for (const char* bad : {"\xE6\x97\xA5", "\xC3\xA9", "\xFF", "\xD0", "\xC0\x80", "\xE0\x80\x80"})
    EXPECT_THROW(Utf8To1251(bad), std::runtime_error) << bad;
}

TEST(Cp1251, FoldsCyrillicAndLatinCase) {
  // Folding works on single bytes, so the bare Cyrillic literals must be compiled as Windows-1251.
  // If they were compiled as UTF-8, this comparison and later ones with fixed offsets would not
  // hold.
  EXPECT_EQ(FoldCase1251("ПРИВЕТ, Мир! ЁЖ Hello"), "привет, мир! ёж hello");
  // These letters lie outside the regular alphabet block and have no common distance to their
  // lower case: AF to BF is 16, A5 to B4 is 15, B2 to B3 is 1. One fixed offset would not fold
  // them.
  EXPECT_EQ(FoldCase1251("\xAF\xA5\xB2\x8A"), "\xBF\xB4\xB3\x9A");  // Ї Ґ І Љ
  EXPECT_EQ(FoldCase1251("\xB9\x88"), "\xB9\x88");                  // № € have no case
}

TEST(Cp1251, PrintableEscapesControlBytes) {
  // Line breaks become visible escapes, so one message stays on one log line. The backslash is
  // doubled so that a typed backslash can't be confused with the start of an escape.
  EXPECT_EQ(Printable("a\nb\r\\c\x01"), "a\\x0ab\\x0d\\\\c\\x01");
  EXPECT_EQ(Printable("\xCF\xF0"), "\xD0\x9F\xD1\x80");  // UTF-8 for the log
}

// ---- passwords ----

TEST(Password, KnownDigests) {
  // The inputs cover different paths through the hash: the empty text is padding alone, "abc" fits
  // in one block, and the million letters run through many blocks.
  const auto empty = Sha256("");
  EXPECT_EQ(ToHex(empty.data(), empty.size()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const auto abc = Sha256("abc");
  EXPECT_EQ(ToHex(abc.data(), abc.size()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string million(1000000, 'a');
  const auto m = Sha256(million);
  EXPECT_EQ(ToHex(m.data(), m.size()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  const auto mac = HmacSha256("key", "The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(ToHex(mac.data(), mac.size()), "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
  // The 64 bytes asked for are twice the length of one SHA-256 result, so the derivation has to
  // produce a second block and join it to the first.
  const auto dk = Pbkdf2Sha256("passwd", "salt", 1, 64);
  EXPECT_EQ(ToHex(dk.data(), dk.size()),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

TEST(Password, DigestMatchesOnlyItsPassword) {
  const TPasswordCheck check(MakePasswordHash("секрет", 50));
  EXPECT_TRUE(check.Enabled());
  EXPECT_TRUE(check.Matches("секрет"));
  // The near misses are one letter short, one letter long and the same word in capitals. A
  // comparison that stopped at the shorter length or folded case would let one of them in.
  for (const char* wrong : {"", "секре", "секретт", "СЕКРЕТ", "secret"}) EXPECT_FALSE(check.Matches(wrong)) << wrong;
  // A check built without a digest matches nothing, not even the empty password, so leaving the
  // password unset does not mean that an empty one is accepted.
  EXPECT_FALSE(TPasswordCheck().Matches(""));
  // Equal passwords give different digests, so two digest strings can't be compared to see whether
  // the passwords agree; TPasswordCheck has to do it.
  EXPECT_NE(MakePasswordHash("x", 1), MakePasswordHash("x", 1));  // salted
}

TEST(Password, RefusesMalformedDigests) {
  // The parts are scheme, count, salt and digest, split by dollar signs. The rows break them in
  // turn: no scheme, nothing after the scheme, a zero count, a salt that isn't hex, a digest of
  // only two bytes, a negative count and another scheme.
  for (const char* bad : {"quillo", "pbkdf2-sha256$", "pbkdf2-sha256$0$00$00112233445566778899aabbccddeeff",
                          "pbkdf2-sha256$10$zz$00112233445566778899aabbccddeeff", "pbkdf2-sha256$10$00$0011",
                          "pbkdf2-sha256$-1$00$00112233445566778899aabbccddeeff", "sha1$10$00$00"})
    EXPECT_THROW(TPasswordCheck{bad}, std::invalid_argument) << bad;
}

// ---- INI rules ----

TEST(Ini, ReadsTheDocumentedRules) {
  const auto ini = TIniFile::Parse(
      "\xEF\xBB\xBF; comment\r\n"
      "[Server]\r\n"
      "  Name =  Москва  \r\n"
      "Quoted = \"  padded \"\n"
      "Semicolon = a;b ; c\n"
      "# another comment\n"
      "[server]\n"
      "name = later wins\n",
      "t.ini");
  // Section and key names ignore case, and a section opened twice is merged, so the later name
  // replaces the earlier one.
  EXPECT_EQ(ini.Get("SERVER", "NAME"), "later wins");
  // Blanks around a value are trimmed, but those inside quotes are kept and the quotes themselves
  // are dropped.
  EXPECT_EQ(ini.Get("server", "quoted"), "  padded ");
  // A semicolon starts a comment only at the beginning of a line; inside a value it is ordinary
  // text.
  EXPECT_EQ(ini.Get("server", "semicolon"), "a;b ; c");
  EXPECT_FALSE(ini.Get("server", "missing"));
  // The overwritten first name doesn't count as unread, and asking for a missing key adds nothing
  // to the list.
  EXPECT_TRUE(ini.Unread().empty());
}

TEST(Ini, ReportsBadLinesWithTheirPlace) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {"key = before section\n", "t.ini:1:"},
      {"[a]\nno equals sign\n", "t.ini:2:"},
      {"[a]\n[unclosed\n", "t.ini:2:"},
      {"[a]\n = value\n", "t.ini:2:"},
  };
  for (const auto& c : cases) {
    try {
      TIniFile::Parse(c.text, "t.ini");
      // Reached only when Parse accepts the text. It records the failure without leaving the test,
      // so the remaining rows still run.
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
    }
  }
  const auto ini = TIniFile::Parse("[a]\nx=1\ny=2\n", "t.ini");
  // The result is dropped on purpose: the call marks x as read, which leaves y from the third line
  // as the only unread entry. LoadConfig's complaint about a misspelt key has the same place,
  // section and key form.
  ini.Get("a", "x");
  ASSERT_EQ(ini.Unread().size(), 1u);
  EXPECT_NE(ini.Unread()[0].find("t.ini:3: [a] y"), std::string::npos);
}

// ---- configuration ----

TEST(Config, SampleLoadsWithTextsIn1251) {
  // The macro has to expand to a string literal, because it is joined to the file name by literal
  // concatenation.
  const auto c = LoadConfig(QUILLO_SERVER_SOURCE "/sample.ini");
  EXPECT_EQ(c.Name, "Москва");
  ASSERT_EQ(c.Channels.size(), 3u);
  EXPECT_EQ(c.Channels[0].Name, "Кафе");
  EXPECT_EQ(c.Channels[1].Topic, "");
  EXPECT_EQ(c.Messages.size(), 3u);
  EXPECT_TRUE(TPasswordCheck(c.PasswordHash).Matches("quillo-moderator"));
  // The check expects a POSIX path, where a leading slash means absolute.
  EXPECT_EQ(c.PictureFolder.front(), '/');  // made absolute against the file's folder
}

TEST(Config, RefusesBadValuesNamingThePlace) {
  const std::string base = "[channel0]\nName = A\n";
  // The queue minimums follow from the frame size. A picture reply has 7 bytes before the data, so
  // 1048576 gives a body of 1048583, and framing adds 8 to make 1048591. A line of 100000 with a
  // nickname of 64 gives 100064, and framing adds 7 to make 100071. The last row sets no MaxQueue,
  // so its message has no line number.
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {base + "[server]\nPort = 70000\n", "cfg.ini:4: [server] Port must be a whole number from 0 to 65535"},
      {base + "[server]\nMaxUsers = 0\n", "MaxUsers must be a whole number from 1 to 65535"},
      {base + "[server]\nLoginTimeout = soon\n", "LoginTimeout must be a number of seconds"},
      {base + "[server]\nUniqueNicknames = maybe\n", "UniqueNicknames must be yes or no"},
      {base + "[server]\nCharset = KOI8-R\n", "Charset must be UTF-8 or Windows-1251"},
      {base + "[server]\nNmae = typo\n", "cfg.ini:4: [server] Nmae"},
      {base + "[moderation]\nPassword = plain-text\n", "Password is not usable"},
      {base + "[channel1]\nTopic = no name\n", "[channel1] Name must not be empty"},
      {base + "[channel2]\nName = after a gap\n", "cfg.ini:4: [channel2] Name"},
      {"[server]\nName = x\n", "no channels"},
      {base + "[channel0]\nTopic = \xE6\x97\xA5\n", "is not Windows-1251 text"},
      {base + "[server]\nMaxConnectionsPerAddress = 0\n", "MaxConnectionsPerAddress must be a whole number from 1"},
      {base + "[server]\nInputRate = fast\n", "InputRate must be a whole number from 0"},
      {base + "[server]\nFrameTimeout = -1\n", "FrameTimeout must be a number of seconds"},
      {base + "[pictures]\nIdleTimeout = never\n", "IdleTimeout must be a number of seconds"},
      {base + "[moderation]\nMaxPasswordAttemptsPerAddress = 0\n", "MaxPasswordAttemptsPerAddress must be a whole number"},
      // The queue must hold the largest frame the server sends one client, whichever key makes it.
      {base + "[server]\nMaxQueue = 65536\n",
       "cfg.ini:4: [server] MaxQueue = 65536 is too small: it must be at least 1048591 bytes to hold a picture of "
       "[pictures] MaxPictureSize = 1048576 bytes"},
      {base + "[server]\nMaxFrame = 100000\nMaxQueue = 100000\n[pictures]\nMaxPictureSize = 1000\n",
       "cfg.ini:5: [server] MaxQueue = 100000 is too small: it must be at least 100071 bytes to hold a line of "
       "[server] MaxFrame = 100000 bytes with a nickname of [server] MaxNickLength = 64"},
      {base + "[pictures]\nMaxPictureSize = 8388608\n", "cfg.ini: [server] MaxQueue = 4194304 is too small"},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    WriteFile(dir.File("cfg.ini"), c.text);
    try {
      LoadConfig(dir.File("cfg.ini"));
      ADD_FAILURE() << "accepted:\n" << c.text;
    } catch (const std::runtime_error& e) {
      // Only part of the message is compared, so a folder may stand before cfg.ini. The handler
      // takes runtime_error alone: the invalid_argument thrown by CheckLimits and TPasswordCheck
      // must reach the caller of LoadConfig as a runtime_error that names the place.
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST(Config, AQueueThatHoldsTheLargestFrameExactlyIsEnough) {
  TServerConfig c;
  // The limit is inclusive: a queue of exactly this size passes, and one byte less is refused.
  c.MaxQueue = LargestOutgoingFrame(c);
  EXPECT_NO_THROW(CheckLimits(c));
  --c.MaxQueue;
  EXPECT_THROW(CheckLimits(c), std::invalid_argument);
  // A picture reply is "Gb", the offset field and the bytes; a relayed line may have gained the
  // longest nickname.
  EXPECT_EQ(LargestOutgoingFrame(c), wire::MakeFrame("Gb00008" + std::string(c.MaxPictureSize, 'x')).size());
  // With pictures this small the relayed chat line becomes the larger frame, so the result has to
  // be the greater of the two sizes, not the picture size alone.
  c.MaxPictureSize = 1000;
  EXPECT_EQ(LargestOutgoingFrame(c), wire::MakeFrame(std::string(c.MaxFrame + c.MaxNickLength, 'x')).size());
}

TEST(Config, ReadsWindows1251FilesAsTheyAre) {
  TTempDir dir;
  WriteFile(dir.File("cfg.ini"), "[server]\nCharset = Windows-1251\n[channel0]\nName = \xCA\xE0\xF4\xE5\n");
  // The name is compared with the four raw bytes written above, so the text must pass through
  // unconverted when the file declares this character set.
  EXPECT_EQ(LoadConfig(dir.File("cfg.ini")).Channels[0].Name, "Кафе");
}

// ---- server message layouts ----

TEST(ServerWire, PresenceMessagesReadBackWithTheClientsReaders) {
  const proto::TPerson who{41, 7, 3, "Человек"};
  for (bool arrived : {false, true}) {
    const auto w = wire::ReadPresent(proto::Present(who, arrived));
    ASSERT_TRUE(w.Valid);
    // Offsets count from one: 26 bytes of fields come first, so the name starts at byte 27.
    EXPECT_EQ(w.NameOffset, 27);
    EXPECT_EQ(w.Id, 41);
    EXPECT_EQ(w.Portrait, 7);
    EXPECT_EQ(w.Colour, 3);
    EXPECT_EQ(w.JustArrived(), arrived);
    EXPECT_EQ(w.Name, "Человек");
  }
  const auto l = wire::ReadLeft(proto::Left(who));
  ASSERT_TRUE(l.Valid);
  EXPECT_EQ(l.Id, 41);
  EXPECT_EQ(l.Name, "Человек");
  EXPECT_EQ(proto::YourId(42), "N00042");
  // The letter and the five digits take 6 bytes, so the tail starts at byte 7. A two-letter prefix
  // moves it to 8.
  EXPECT_EQ(proto::WithTail('H', "Питер"), "H00007Питер");
  EXPECT_EQ(proto::WithTail("mT", "x"), "mT00008x");
  EXPECT_EQ(proto::PictureNames({"a.bmp", "b.bmp"}), "Gga.bmp\rb.bmp\r");
  // A carriage return ends a line, so one inside a line is turned into a space; otherwise the
  // reader would see an extra line. An empty line still gets its terminator.
  EXPECT_EQ(proto::CrLines({"a\rb", ""}), "a b\r\r");
  const auto login = proto::ReadLogin(wire::BuildLogin(12, 3, 2, "Ник"));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->Portrait, 12);
  EXPECT_EQ(login->Colour, 3);
  EXPECT_EQ(login->Channel, 2);
  // The version is not among the arguments above; BuildLogin writes it by itself.
  EXPECT_EQ(login->Version, 17);
  EXPECT_EQ(login->Nickname, "Ник");
}

TEST(ServerWire, ChatLinesGetTheSpeakersTrueIdentity) {
  // The order here is id, portrait, colour, but the line builders take portrait, colour, id. That
  // is why 5, 8, 2 appears below as 8, 2, 5.
  const proto::TPerson truth{5, 8, 2, "Маша"};
  // In the hand-written row six fields and the type letter take 31 bytes, so the nickname is at 32
  // and, being 4 bytes long, puts the text at 36. The new nickname has the same length, so 36
  // stays. In the first row it shrinks from 5 bytes to 4, so the text offset must drop by one.
  const struct {
    std::string sent;
    std::string expected;
  } cases[] = {
      // A forged public line: another id, name, portrait and colour.
      {wire::BuildPublicLine(1, 1, 99, "Админ", "привет"), wire::BuildPublicLine(8, 2, 5, "Маша", "привет")},
      // Addressed private line: the addressee stays.
      {wire::BuildPrivateLine(0, 0, 77, 9, "X", "тсс"), wire::BuildPrivateLine(8, 2, 5, 9, "Маша", "тсс")},
      // The echo keeps its recipient field (several recipients).
      {wire::BuildPrivateEcho(0, 0, 5, 99999, "Маша", "всем"), wire::BuildPrivateEcho(8, 2, 5, 99999, "Маша", "всем")},
      // A sender may put more fields before the nickname; they travel unchanged.
      {"t" "00032" "00036" "00000" "00000" "00001" "12345" "Abcd" "text",
       "t" "00032" "00036" "00008" "00002" "00005" "12345" "Маша" "text"},
      // Empty text.
      {wire::BuildPublicLine(0, 0, 5, "Маша", ""), wire::BuildPublicLine(8, 2, 5, "Маша", "")},
  };
  for (const auto& c : cases) {
    const auto out = proto::RestampChatLine(c.sent, truth);
    ASSERT_TRUE(out) << c.sent;
    EXPECT_EQ(*out, c.expected) << c.sent;
    const auto line = wire::ReadChatLine(*out);
    EXPECT_EQ(line.Nickname, "Маша");
    EXPECT_EQ(line.Speaker, 5);
  }
  EXPECT_EQ(proto::PrivateAddressee(wire::BuildPrivateLine(0, 0, 1, 9, "X", "t")), 9);
}

TEST(ServerWire, MalformedChatLinesAreRefused) {
  const proto::TPerson truth{5, 0, 0, "Маша"};
  // A nickname can't start before byte 27, or before 32 in a "p" line, whose addressee takes five
  // more digits. The text can't start before the nickname or beyond the end. Restamping relies on
  // these offsets to cut the line, so a bad one means refusal rather than a guess.
  for (const std::string& bad : {
           std::string("t"), std::string("t00027"),
           std::string("t" "00027" "00028" "00000" "00000" "0000"),          // fields cut short
           std::string("t" "00027" "00026" "00000" "00000" "00005" "ab"),    // text before the nickname
           std::string("t" "00027" "00099" "00000" "00000" "00005" "ab"),    // text offset past the end
           std::string("t" "00020" "00021" "00000" "00000" "00005" "ab"),    // nickname inside the fields
           std::string("p" "00032" "00033" "00000" "00000" "00005" "x0009" "Ab"),  // bad addressee field
           std::string("p" "00027" "00028" "00000" "00000" "00005" "A"),     // "p" without an addressee
           std::string("x" "00027" "00028" "00000" "00000" "00005" "A"),
       })
    EXPECT_FALSE(proto::RestampChatLine(bad, truth)) << bad;
}

TEST(ServerWire, StatusMessagesGetTheTrueSender) {
  // Only the sender changes, from 66 to 7; the other fields come back as they were sent.
  EXPECT_EQ(proto::RestampStatus(wire::BuildStatus('T', 66, 0, "ntf", '4'), 7), wire::BuildStatus('T', 7, 0, "ntf", '4'));
  EXPECT_EQ(proto::RestampStatus(wire::BuildStatus('D', 66, 9, "asw", '2'), 7), wire::BuildStatus('D', 7, 9, "asw", '2'));
  // The rows are a message cut short, an unknown kind letter, a letter inside the sender's digits
  // and a lone type letter.
  for (const char* bad : {"QT0000700000i", "QX0000700000idntf1", "QT00a0700000idntf1", "Q"})
    EXPECT_FALSE(proto::RestampStatus(bad, 7)) << bad;
}

TEST(ServerWire, TailsAndLines) {
  // The arguments 3 and 8 are the one-based places of the two offset fields. They hold 13 and 16,
  // so the first tail is bytes 13 to 15 and the second runs from 16 to the end.
  EXPECT_EQ(proto::TwoTails("ia0001300016pwdtext", 3, 8), std::make_pair(std::string("pwd"), std::string("text")));
  EXPECT_FALSE(proto::TwoTails("ia0001600013pwdtext", 3, 8));  // second before first
  // The empty line in the middle is kept, but text after the last carriage return is dropped
  // because no terminator closes it.
  EXPECT_EQ(proto::SplitCrLines("a\rb\r\rtail"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(proto::Tail("M00099", 2), "");                     // offset past the end: empty
  // A field that isn't a number gives no value, unlike the empty text above, so callers can tell a
  // malformed message from an empty tail.
  EXPECT_FALSE(proto::Tail("M0a007x", 2));
}

// ---- roster ----

TEST(Roster, IdsAreUniqueAndNotReusedAtOnce) {
  TRoster roster(2);
  std::vector<std::unique_ptr<TSession>> sessions;
  // Join receives nothing but the session, so id, nickname and channel are filled in first. The
  // sessions are held by pointer, so their addresses stay valid while the vector grows, which the
  // Find check below depends on.
  auto join = [&](size_t channel, const std::string& nick) {
    auto s = std::make_unique<TSession>();
    s->Person.Id = roster.FreeId();
    s->Person.Nickname = nick;
    s->Channel = channel;
    roster.Join(*s);
    sessions.push_back(std::move(s));
    return sessions.back().get();
  };
  TSession* a = join(0, "Аня");
  TSession* b = join(1, "Боря");
  EXPECT_EQ(a->Person.Id, 1);
  EXPECT_EQ(b->Person.Id, 2);
  roster.Leave(*a);
  EXPECT_EQ(roster.FreeId(), 3);  // 1 is free again, but not handed out next
  EXPECT_EQ(roster.Find(2), b);
  EXPECT_EQ(roster.Find(1), nullptr);
  // Nicknames are compared without regard to case and only within one channel.
  EXPECT_TRUE(roster.NicknameInUse(1, "бОРЯ"));
  EXPECT_FALSE(roster.NicknameInUse(0, "Боря"));
  join(1, "Вера");
  // The list holds one channel number for each person, not a headcount. The two people left are
  // both in channel 1, hence two ones; headcounts would have been 0 and 2.
  EXPECT_EQ(roster.ChannelNumbers(), "1\r1\r");
}

TEST(Roster, IdsWrapAndRunOutAt65535) {
  TRoster roster(1);
  // The vector has its full size from the start, so the sessions never move while they are in the
  // roster.
  std::vector<TSession> sessions(65535);
  for (auto& s : sessions) {
    s.Person.Id = roster.FreeId();
    ASSERT_GE(s.Person.Id, 1);
    ASSERT_LE(s.Person.Id, 65535);
    roster.Join(s);
  }
  // Ids start at 1, which leaves 0 free to say that none is left.
  EXPECT_EQ(roster.FreeId(), 0);
  roster.Leave(sessions[100]);
  // Ids were given out in order from 1, so the session at index 100 held 101. It is the only free
  // one, and the search has to wrap past 65535 to reach it.
  EXPECT_EQ(roster.FreeId(), 101);
}

TEST(ReturnMemory, RecallsOnlyARecentReturnToTheSameChannel) {
  TReturnMemory memory(300);
  memory.Remember(1, "127.0.0.1", "Аня", 1000);
  // A recall that fails on channel or address leaves the record in place, as the successful one
  // below shows.
  EXPECT_FALSE(memory.Recall(2, "127.0.0.1", "Аня", 1010));
  EXPECT_FALSE(memory.Recall(1, "10.0.0.1", "Аня", 1010));
  EXPECT_TRUE(memory.Recall(1, "127.0.0.1", "Аня", 1299));
  EXPECT_FALSE(memory.Recall(1, "127.0.0.1", "Аня", 1299));  // once
  memory.Remember(1, "127.0.0.1", "Аня", 1000);
  // The window excludes its end: 299 seconds after the return still counts, 300 does not. The
  // record was stored again because the successful recall had used it up.
  EXPECT_FALSE(memory.Recall(1, "127.0.0.1", "Аня", 1300));
}

// ---- budgets ----

TEST(InputBudget, TakesABurstThenOnlyTheRate) {
  using namespace std::chrono;
  const TInputBudget::TClock::time_point t0{};
  // Spend charges the bytes even when they exceed the budget and returns how long to wait. Times
  // are passed in, so the test never sleeps.
  const auto wait = [](TInputBudget& b, size_t bytes, TInputBudget::TClock::time_point at) {
    return duration_cast<milliseconds>(b.Spend(bytes, at)).count();
  };
  // The balance runs 2000, 0, then -500, which takes 500 ms to repay. One second later it is 500
  // and the next spend brings it to 0, so a single further byte costs 1 ms.
  TInputBudget budget(1000, 2000);  // 1000 bytes a second, 2000 at once
  EXPECT_EQ(wait(budget, 2000, t0), 0);
  EXPECT_EQ(wait(budget, 500, t0), 500);              // over by 500: half a second
  EXPECT_EQ(wait(budget, 500, t0 + seconds(1)), 0);   // the second refilled 1000
  EXPECT_EQ(wait(budget, 1, t0 + seconds(1)), 1);
  // A long pause refills no more than the burst.
  EXPECT_EQ(wait(budget, 2000, t0 + seconds(100)), 0);
  // The balance is now -1000. The call below, with an earlier time, adds no refill and takes it to
  // -2000, hence the 2000 ms.
  EXPECT_EQ(wait(budget, 1000, t0 + seconds(100)), 1000);
  // Time standing still or going back gives nothing.
  EXPECT_EQ(wait(budget, 1000, t0 + seconds(50)), 2000);

  // A budget built without arguments has no limit, so even a huge spend costs no wait.
  TInputBudget unlimited;
  EXPECT_FALSE(unlimited.Limited());
  EXPECT_EQ(wait(unlimited, size_t{1} << 40, t0), 0);
}

TEST(FailureBuckets, RefuseAKeyAtCapacityAndLetOneMoreInAsTheyDrain) {
  TFailureBuckets buckets(3, 30);  // 3 failures, one drains every 10 seconds
  for (int i = 0; i < 3; ++i) {
    // Full only asks and Add counts, so a caller has to ask first and then record the failure.
    EXPECT_FALSE(buckets.Full("10.0.0.1", 1000)) << i;
    buckets.Add("10.0.0.1", 1000);
  }
  EXPECT_TRUE(buckets.Full("10.0.0.1", 1000));
  EXPECT_FALSE(buckets.Full("10.0.0.2", 1000));  // each key for itself
  // Nine seconds are not enough to drain one failure; at ten there is room for exactly one more,
  // and adding it fills the bucket again.
  EXPECT_TRUE(buckets.Full("10.0.0.1", 1009));
  EXPECT_FALSE(buckets.Full("10.0.0.1", 1010));
  buckets.Add("10.0.0.1", 1010);
  EXPECT_TRUE(buckets.Full("10.0.0.1", 1010));
  EXPECT_FALSE(buckets.Full("10.0.0.1", 1040));
}

TEST(FailureBuckets, StayBoundedWithoutForgettingFullOnes) {
  // The third argument bounds the number of keys, here to four. Capacity is one failure, which
  // takes 60 seconds to drain.
  TFailureBuckets buckets(1, 60, 4);
  // This key goes in first, so making room by age of insertion would drop it and wipe out its
  // count. The entries to drop are the ones that have drained.
  buckets.Add("full", 0);
  for (int i = 0; i < 3; ++i) buckets.Add("old" + std::to_string(i), -100);  // drained long ago
  buckets.Add("new", 0);  // the fifth key: the drained ones make room
  EXPECT_TRUE(buckets.Full("full", 0));
  EXPECT_TRUE(buckets.Full("new", 0));
}

TEST(LogBudget, LetsSomeLinesThroughPerIntervalAndCountsTheRest) {
  using namespace std::chrono;
  const TLogBudget::TClock::time_point t0{};
  TLogBudget budget(2, seconds(10));
  EXPECT_EQ(budget.Pass("a", t0), "a");
  EXPECT_EQ(budget.Pass("b", t0 + seconds(1)), "b");
  // An empty result tells the caller to log nothing; the line is only counted.
  EXPECT_EQ(budget.Pass("c", t0 + seconds(2)), "");
  EXPECT_EQ(budget.Pass("d", t0 + seconds(9)), "");
  // The interval that began at t0 ends at exactly ten seconds. The first line of the next one
  // carries the count of c and d, and the counter starts again, so f comes out plain.
  EXPECT_EQ(budget.Pass("e", t0 + seconds(10)), "e (2 more of these not logged)");
  EXPECT_EQ(budget.Pass("f", t0 + seconds(11)), "f");
}
