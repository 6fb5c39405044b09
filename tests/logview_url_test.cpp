// Link detection in chat text and the opening of links that came from other people.
#include <gtest/gtest.h>

#include "tests/TempFolder.h"

#include <windows.h>

#include <string>
#include <vector>

#include "logview/VLItems.h"
#include "logview/VLStyle.h"
#include "logview/VLURL.h"
#include "platform/Files.h"
#include "logview/Vellum.h"
#include "platform/IniFiles.h"
#include "platform/Text.h"
#include "tests/TestApplication.h"

namespace {

// The append functions take these four numbers side by side, and GetItemStyle gives them back.
// They differ from one another and from the 6 used for "Name: ", so swapped style arguments show
// up as a wrong style.
constexpr int kNormal = 0, kURL = 4, kICQ = 5, kPrefix = 12;

// ---------------------------------------------------------------------------------------------------------
// Word tests

struct TWordCase {
  const char* Word;
  bool Expected;
};

// Takes the predicate as a plain function pointer, so one loop serves all three word tests. The
// trace names the word in a failure, and EXPECT lets the remaining words run after one has failed.
void CheckWords(bool (*test)(std::string_view), std::initializer_list<TWordCase> cases) {
  for (const TWordCase& c : cases) {
    SCOPED_TRACE(c.Word);
    EXPECT_EQ(test(c.Word), c.Expected);
  }
}

TEST(LinkWords, EveryURLPrefixNeedsAtLeastOneMoreCharacter) {
  const char* prefixes[] = {"http://", "ftp://",  "file://", "gopher://", "mailto://", "https://",
                            "mailto:", "news:",   "telnet:", "wais:",     "www.",      "ftp."};
  for (std::string p : prefixes) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(IsURLWord(p));
    EXPECT_TRUE(IsURLWord(p + "x"));
    EXPECT_FALSE(IsURLWord(AnsiUpperCase(p)));
    EXPECT_TRUE(IsURLWord(AnsiUpperCase(p) + "x"));
  }
}

TEST(LinkWords, URLWords) {
  CheckWords(IsURLWord, {
                            {"HtTpS://a", true},
                            {"www.пример.рф", true},        // Cyrillic after the prefix
                            {"http://сайт.рф/путь", true},
                            {"НТТР://example.com", false},  // Cyrillic look-alike letters, not a scheme
                            {"http:/x", false},
                            {"xhttp://a", false},
                            {"www", false},
                            {"wwwx.ru", false},
                            {"", false},
                            {"(http://a)", false},
                        });
}

TEST(LinkWords, EmailWords) {
  CheckWords(IsEmailWord, {
                              {"a@b.c", true},
                              {"a.b@c.d", true},
                              {"a.b@c", false},  // a full stop only before the "@"
                              {"a@b", false},
                              {"a.@b", false},
                              {"a@b@c.d", true},
                              {"имя@почта.рф", true},
                              {"@", false},
                              {"abc.def", false},
                              {"", false},
                          });
}

// Everything after the colon must be a digit, down to the end of the word. Signs are refused
// although a number parser would take "-1", and leading zeros are fine, as in "uIn:0000".
TEST(LinkWords, ICQWords) {
  CheckWords(IsICQWord, {
                            {"ICQ:123456", true},
                            {"icq:1", true},
                            {"UIN:42", true},
                            {"uIn:0000", true},
                            {"ICQ:", false},         // nothing after the colon
                            {"ICQ:12a4", false},     // a letter among the digits
                            {"ICQ:12З4", false},     // a Cyrillic letter among the digits
                            {"ICQ:-1", false},
                            {"ICQ:+1", false},
                            {"ICQ 1234", false},
                            {"xICQ:1234", false},
                            {"ICQ1234", false},
                            {"", false},
                        });
}

// ---------------------------------------------------------------------------------------------------------
// Appending

struct TItemRead {
  std::string Text;
  int Style;
  bool ParagraphStart;
  // EXPECT_EQ on two vectors compares their elements with this operator.
  bool operator==(const TItemRead& o) const {
    return Text == o.Text && Style == o.Style && ParagraphStart == o.ParagraphStart;
  }
};

// googletest prints a mismatching item through this operator. It has to stay in the namespace of
// TItemRead, where argument-dependent lookup finds it; otherwise a failure shows raw bytes.
std::ostream& operator<<(std::ostream& os, const TItemRead& i) {
  return os << "{\"" << i.Text << "\", " << i.Style << (i.ParagraphStart ? ", new paragraph}" : ", continues}");
}

// Flattens the items from index `from` to the end into comparable values. A test that puts its own
// item in first passes 1 to skip it. The tag is fetched because GetTextInfo returns it, but it is
// not compared.
std::vector<TItemRead> ReadItems(const TVLItems& items, int from) {
  std::vector<TItemRead> out;
  for (int i = from; i < items.ItemCount(); ++i) {
    std::string text;
    intptr_t tag = 0;
    items.GetTextInfo(i, text, tag);
    out.push_back({text, items.GetItemStyle(i), items.IsParagraphStart(i)});
  }
  return out;
}

struct TPiecesCase {
  const char* Name;
  std::string Text;
  std::string Prefix;
  // How many bars may turn into paragraph breaks. With 1, "a|b|c" becomes "a" and "b|c". With 0 or
  // less the text stays as it is, so even the doubled bar in "a|b||c" is not reduced to one.
  int MaxBreaks;
  std::vector<TItemRead> Expected;
};

// Every case starts a new paragraph; the paragraph continuation has its own test below.
TEST(AppendLinkedPieces, Table) {
  // Bars are read from left to right: in "a|||b" the first two give a literal bar and the third
  // breaks, leaving "a|" and "b". Empty text still yields one empty item, so the paragraph exists.
  // Where links or prefixes split a piece, the runs joined together give back its text, spaces
  // included.
  const TPiecesCase cases[] = {
      {"one break allowed: the second bar stays", "a|b|c", "", 1, {{"a", kNormal, true}, {"b|c", kNormal, true}}},
      {"doubled bar is one literal bar", "a||b", "", 1, {{"a|b", kNormal, true}}},
      {"breaks left over", "a|b|c", "", 5, {{"a", kNormal, true}, {"b", kNormal, true}, {"c", kNormal, true}}},
      {"triple bar: literal bar, then a break", "a|||b", "", 5, {{"a|", kNormal, true}, {"b", kNormal, true}}},
      {"no breaks: bars as they stand", "a|b||c", "", 0, {{"a|b||c", kNormal, true}}},
      {"negative breaks count as none", "a|b", "", -3, {{"a|b", kNormal, true}}},
      {"bar at the very end adds no empty paragraph", "a|", "", 5, {{"a", kNormal, true}}},
      {"bar alone", "|", "", 1, {{"", kNormal, true}}},
      {"bar first", "|a", "", 1, {{"", kNormal, true}, {"a", kNormal, true}}},
      {"empty text", "", "", 100, {{"", kNormal, true}}},
      {"empty text without breaks", "", "", 0, {{"", kNormal, true}}},
      {"URL between two words",
       "w1 http://example.com/x w3",
       "",
       100,
       {{"w1 ", kNormal, true}, {"http://example.com/x", kURL, false}, {" w3", kNormal, false}}},
      {"URL alone: no empty run after it", "www.example.com", "", 100, {{"www.example.com", kURL, true}}},
      {"e-mail in the link style", "write a@b.ru", "", 100, {{"write ", kNormal, true}, {"a@b.ru", kURL, false}}},
      {"ICQ number in its own style",
       "my icq:123456 ok",
       "",
       100,
       {{"my ", kNormal, true}, {"icq:123456", kICQ, false}, {" ok", kNormal, false}}},
      {"two links side by side",
       "http://a.b ICQ:1",
       "",
       100,
       {{"http://a.b", kURL, true}, {" ", kNormal, false}, {"ICQ:1", kICQ, false}}},
      {"double spaces stay in the runs",
       "a  www.x.y  b",
       "",
       100,
       {{"a  ", kNormal, true}, {"www.x.y", kURL, false}, {"  b", kNormal, false}}},
      {"prefix spanning two words",
       "hi Big Bob there",
       "Big Bob",
       100,
       {{"hi ", kNormal, true}, {"Big Bob", kPrefix, false}, {" there", kNormal, false}}},
      {"prefix at the start and twice",
       "Bob, Bob!",
       "Bob",
       100,
       {{"Bob", kPrefix, true}, {", ", kNormal, false}, {"Bob", kPrefix, false}, {"!", kNormal, false}}},
      {"prefix only where a word starts", "xBob Bo", "Bob", 100, {{"xBob Bo", kNormal, true}}},
      {"Cyrillic prefix", "Привет, Вася", "Вася", 100, {{"Привет, ", kNormal, true}, {"Вася", kPrefix, false}}},
      {"link inside a later piece",
       "see|http://a.b now",
       "",
       100,
       {{"see", kNormal, true}, {"http://a.b", kURL, true}, {" now", kNormal, false}}},
      {"link before a break",
       "www.a.b|next",
       "",
       1,
       {{"www.a.b", kURL, true}, {"next", kNormal, true}}},
  };
  for (const TPiecesCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh list for each row, so reading from index 0 sees only what this row appended.
    TVLItems items;
    AppendLinkedPieces(c.Text, items, true, c.Prefix, kNormal, kURL, kICQ, kPrefix, c.MaxBreaks);
    EXPECT_EQ(ReadItems(items, 0), c.Expected);
  }
}

TEST(AppendLinkedPieces, FirstPieceContinuesTheParagraphWhenAsked) {
  TVLItems items;
  items.AppendText("Name: ", 6, 0);
  // The false applies to the first piece only: "hello " joins the paragraph opened by "Name: ",
  // while "bye" after the bar starts a new one.
  AppendLinkedPieces("hello www.a.b|bye", items, false, "", kNormal, kURL, kICQ, kPrefix, 100);
  const std::vector<TItemRead> expected = {
      {"Name: ", 6, true},
      {"hello ", kNormal, false},
      {"www.a.b", kURL, false},
      {"bye", kNormal, true},
  };
  EXPECT_EQ(ReadItems(items, 0), expected);
}

TEST(AppendLinkedPieces, EmptyTextContinuingAParagraph) {
  TVLItems items;
  items.AppendText("Name: ", 6, 0);
  AppendLinkedPieces("", items, false, "", kNormal, kURL, kICQ, kPrefix, 100);
  EXPECT_EQ(ReadItems(items, 1), (std::vector<TItemRead>{{"", kNormal, false}}));
}

TEST(AppendLinkedPieces, LongTextWithManyBarsAppendsEveryPiece) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "w|";
  TVLItems items;
  AppendLinkedPieces(text, items, true, "", kNormal, kURL, kICQ, kPrefix, 1000000);
  // The text ends with a bar, and a bar at the very end adds no piece, so 5000 repeats of "w|"
  // give 5000 items and not 5001. The limit of 1000000 is far above the number of bars and never
  // cuts in.
  ASSERT_EQ(items.ItemCount(), 5000);
  for (int i = 0; i < items.ItemCount(); ++i) ASSERT_TRUE(items.IsParagraphStart(i)) << i;
}

TEST(AppendLinked, PrefixAbsentOrGiven) {
  TVLItems items;
  // The prefix comes last here, whereas AppendLinkedPieces takes it before the styles. Both calls
  // write to the same list, so the second also shows that earlier items stay untouched.
  AppendLinked("Bob said hi", items, true, kNormal, kURL, kICQ, kPrefix, "");
  AppendLinked("Bob said hi", items, true, kNormal, kURL, kICQ, kPrefix, "Bob");
  const std::vector<TItemRead> expected = {
      {"Bob said hi", kNormal, true},
      {"Bob", kPrefix, true},
      {" said hi", kNormal, false},
  };
  EXPECT_EQ(ReadItems(items, 0), expected);
}

TEST(AppendLinked, LinkWordBeatsThePrefix) {
  TVLItems items;
  // The prefix matches at the start of the word, but the whole word is a link. If the prefix won,
  // the link would be split into "www" and ".bob.ru".
  AppendLinked("www.bob.ru", items, true, kNormal, kURL, kICQ, kPrefix, "www");
  EXPECT_EQ(ReadItems(items, 0), (std::vector<TItemRead>{{"www.bob.ru", kURL, true}}));
}

TEST(AppendLinked, ViewOverloadsAppendToTheViewsDocument) {
  TVellum view;
  AppendLinked("a http://b.c", view, true, kNormal, kURL, kICQ, kPrefix, "");
  AppendLinkedPieces("x|y", view, true, "", kNormal, kURL, kICQ, kPrefix, 1);
  const std::vector<TItemRead> expected = {
      {"a ", kNormal, true},
      {"http://b.c", kURL, false},
      {"x", kNormal, true},
      {"y", kNormal, true},
  };
  EXPECT_EQ(ReadItems(view.Items(), 0), expected);
}

// ---------------------------------------------------------------------------------------------------------
// Opening links

// Records what reaches the shell and what the user is asked; the user's answer is set per test. Puts the
// application's message-box hook back afterwards.
class LinkOpenTest : public ::testing::Test {
protected:
  // The old hook is saved in the initializer list, before the body replaces it. The new one
  // captures `this` and sits in the shared Application object, so leaving it there after the test
  // would make a later message box call into a destroyed fixture.
  LinkOpenTest() : FOldBoxHook(Application->MessageBoxHook) {
    opener.ShellOpenHook = [this](const std::string& target) { shellCalls.push_back(target); };
    Application->MessageBoxHook = [this](const std::string& text, const std::string&, unsigned flags) {
      prompts.push_back(text);
      promptFlags.push_back(flags);
      return answer;
    };
  }
  ~LinkOpenTest() override { Application->MessageBoxHook = FOldBoxHook; }

  // Called at the start of each table row, because the checks compare whole vectors and leftovers
  // from the previous row would fail them. The answer is kept.
  void Reset() {
    shellCalls.clear();
    prompts.clear();
    promptFlags.clear();
  }

  TLinkOpener opener;
  std::vector<std::string> shellCalls;
  std::vector<std::string> prompts;
  std::vector<unsigned> promptFlags;
  // No is the starting answer, so a test that expects no question does not open a target by way of
  // an unexpected one.
  int answer = IDNO;

private:
  decltype(Application->MessageBoxHook) FOldBoxHook;
};

TEST_F(LinkOpenTest, WebMailNewsAndFTPTargetsOpenWithoutAsking) {
  struct TCase {
    std::string Target;
    std::string Shell;
  };
  const TCase cases[] = {
      {"http://example.com/a?b=c&d=e#f", "http://example.com/a?b=c&d=e#f"},
      {"HTTPS://Example.COM/", "HTTPS://Example.COM/"},
      {"ftp://files.example.com/pub/", "ftp://files.example.com/pub/"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"MailTo:x@y.z?subject=hi", "MailTo:x@y.z?subject=hi"},
      {"news:comp.lang.c", "news:comp.lang.c"},
      {"http://сайт.рф/страница", "http://сайт.рф/страница"},
      {"www.example.com", "http://www.example.com"},
      {"WWW.Пример.рф", "http://WWW.Пример.рф"},
      {"ftp.example.com", "ftp://ftp.example.com"},
      {"user@mail.ru", "mailto:user@mail.ru"},
      // A tab in a chat line is stored as spaces: they must not become extra arguments of the handler.
      {"http://a.b/x\"        --new-window", "http://a.b/x%22%20%20%20%20%20%20%20%20--new-window"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    Reset();
    EXPECT_TRUE(opener.OpenURL(c.Target));
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(shellCalls, std::vector<std::string>{c.Shell});
  }
}

const char* const kAskedTargets[] = {
    "file:///C:/Windows/System32/calc.exe",
    "FILE://server/share/setup.exe",
    "\\\\host\\share\\run.exe",
    "\\\\?\\C:\\Windows\\notepad.exe",
    "telnet:evil.example.com",
    "gopher://old.example.com",
    "wais:db",
    "javascript:alert(1)",
    "C:\\Windows\\notepad.exe",
    "calc.exe",
    "http:\\\\evil.example.com",
    " http://example.com",  // the scheme must start the target
    "hxxp://example.com",
    "ms-settings:privacy",
    "mailto",
    "user@host.exe\\..\\payload.bat",  // has an "@" and a dot, but is a path
};

TEST_F(LinkOpenTest, OtherTargetsAskAndNoKeepsThemFromTheShell) {
  answer = IDNO;
  for (const char* target : kAskedTargets) {
    SCOPED_TRACE(target);
    Reset();
    EXPECT_FALSE(opener.OpenURL(target));
    EXPECT_TRUE(shellCalls.empty());
    // ASSERT rather than EXPECT, because the lines below read the first element of both vectors.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find(target), std::string::npos) << prompts[0];
    // The flags pack buttons, icon and default button into one number, so each part is masked out
    // before comparing. MB_YESNO with a warning icon and MB_DEFBUTTON2 is 0x134: the type mask
    // leaves 0x4 and the default-button mask 0x100. The icon can change without failing this test.
    EXPECT_EQ(promptFlags[0] & MB_TYPEMASK, static_cast<unsigned>(MB_YESNO));
    // No is the default button: a stray Enter keeps the link closed.
    EXPECT_EQ(promptFlags[0] & MB_DEFMASK, static_cast<unsigned>(MB_DEFBUTTON2));
  }
}

TEST_F(LinkOpenTest, OtherTargetsOpenExactlyAsShownAfterYes) {
  answer = IDYES;
  for (const char* target : kAskedTargets) {
    SCOPED_TRACE(target);
    Reset();
    EXPECT_TRUE(opener.OpenURL(target));
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(shellCalls, std::vector<std::string>{target});
  }
}

TEST_F(LinkOpenTest, EmptyTargetsAndControlCharactersAreRefusedUnasked) {
  // With Yes as the answer, a target that wrongly led to a question would go on to open and fail
  // the shell check too.
  answer = IDYES;
  const std::string targets[] = {
      "",
      "http://a.b/\r\nx",
      "http://a.b\n",
      "www.a\tb",
      std::string("http://a.b/\0evil.exe", 20),
      "\x01",
      "file://x\x1f",
      "\x1b[31mhttp://a.b",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    Reset();
    EXPECT_FALSE(opener.OpenURL(target));
    EXPECT_TRUE(prompts.empty());
    EXPECT_TRUE(shellCalls.empty());
  }
}

TEST_F(LinkOpenTest, OpenerWithoutShellHookFailsClearly) {
  opener.ShellOpenHook = nullptr;
  // A missing hook throws, even for a link that needs no question. The return value false is kept
  // for targets that were refused or declined.
  EXPECT_THROW(opener.OpenURL("http://a.b"), EVellumError);
  EXPECT_THROW(opener.OpenICQUser("12345"), EVellumError);
}

TEST_F(LinkOpenTest, FreeFunctionsRefuseWhatTheOpenerRefuses) {
  // These functions do not go through the fixture's opener, so shellCalls cannot record them; only
  // input that must be refused is passed here.
  EXPECT_FALSE(OpenURL(""));
  EXPECT_FALSE(OpenURL("http://a.b/\x07"));
  EXPECT_FALSE(OpenICQUser("..\\evil"));
  EXPECT_FALSE(OpenICQUser(""));
  EXPECT_TRUE(prompts.empty());
}

// ---------------------------------------------------------------------------------------------------------
// ICQ contact files

using quillotest::TTempFolder;

// Reads the raw bytes, so line endings can be checked as they are on disk. Sharing for writing
// lets the open succeed while another handle still has the file open for writing. The loop stops
// at a read of 0 bytes, which marks the end of the file. A missing file gives "<missing>", which
// then appears in the failure message.
std::string FileBytes(const std::string& path) {
  HANDLE h = CreateFileW(Cp1251ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string data;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) data.append(buf, got);
  CloseHandle(h);
  return data;
}

// Twelve digits is the limit: "1234567890123" has thirteen, while the next test accepts
// "123456789012". The other entries break the digits-only rule, among them path parts that would
// lead out of the folder and a line break that would start a new section in the file.
const char* const kBadNumbers[] = {
    "",           "1234567890123",   "12a4",         "12З4",        "-5",   "+5", "1 2", " 12",
    "..\\..\\x",  "12345\\..\\evil", "12345.uin",    "C:\\x\\1234", "1/2",  "12345\r\n[x]",
};

TEST_F(LinkOpenTest, ContactFileIsAnIniFileNamedAfterTheNumber) {
  TTempFolder folder;
  opener.SetProgramDir(folder.Path());
  // "000042" shows that the number is handled as text: file name and stored value keep the zeros.
  // Twelve digits would not fit a 32-bit integer either.
  for (const char* number : {"1", "123456789", "123456789012", "000042"}) {
    SCOPED_TRACE(number);
    Reset();
    const std::string expectedFile = folder.Path() + "\\" + number + ".uin";
    EXPECT_TRUE(opener.OpenICQUser(number));
    EXPECT_EQ(shellCalls, std::vector<std::string>{expectedFile});
    // Read back through the ini class first, then as bytes below, which also pins the section
    // header, the key's place right after it and the CR LF endings. The default "<absent>" tells a
    // missing key from an empty value.
    EXPECT_EQ(TIniFile(expectedFile).ReadString("ICQ User", "UIN", "<absent>"), number);
    EXPECT_NE(FileBytes(expectedFile).find(std::string("[ICQ User]\r\nUIN=") + number + "\r\n"), std::string::npos)
        << FileBytes(expectedFile);
  }
  // One file per number and nothing else left in the folder.
  EXPECT_EQ(folder.Files().size(), 4u);
}

TEST_F(LinkOpenTest, ContactFileFolderWithOrWithoutTrailingBackslash) {
  TTempFolder folder;
  opener.SetProgramDir(folder.Path() + "\\");
  EXPECT_TRUE(opener.OpenICQUser("777"));
  EXPECT_EQ(shellCalls, std::vector<std::string>{folder.Path() + "\\777.uin"});
  EXPECT_EQ(ICQContactFileName(folder.Path(), "777"), ICQContactFileName(folder.Path() + "\\", "777"));
}

TEST_F(LinkOpenTest, ContactFileReplacesAStaleNumber) {
  TTempFolder folder;
  const std::string file = folder.Path() + "\\4242.uin";
  // The file already exists with another number, so opening the contact has to rewrite the key and
  // not merely reuse the file.
  TIniFile(file).WriteString("ICQ User", "UIN", "999");
  opener.SetProgramDir(folder.Path());
  EXPECT_TRUE(opener.OpenICQUser("4242"));
  EXPECT_EQ(TIniFile(file).ReadString("ICQ User", "UIN", ""), "4242");
}

TEST_F(LinkOpenTest, AnythingButDigitsWritesNoFileAndOpensNothing) {
  TTempFolder folder;
  opener.SetProgramDir(folder.Path());
  for (const char* number : kBadNumbers) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(opener.OpenICQUser(number));
    // The same rule holds at both levels: the opener answers false, while building the file name
    // directly throws.
    EXPECT_THROW(ICQContactFileName(folder.Path(), number), EVellumError);
  }
  // Checked once after the loop, with no Reset in between, so a call made for one of the numbers
  // would still be seen here.
  EXPECT_TRUE(shellCalls.empty());
  EXPECT_TRUE(folder.Files().empty());
}

TEST(ICQContactFileName, NeedsAFolder) {
  EXPECT_THROW(ICQContactFileName("", "12345"), EVellumError);
  // A trailing forward slash counts as a separator too, so no backslash is added and the slashes
  // stay as given.
  EXPECT_EQ(ICQContactFileName("C:/Chat/", "12345"), "C:/Chat/12345.uin");
}

TEST(ExecutableFolder, IsTheFolderOfThisProgram) {
  const std::string folder = ExecutableFolder();
  // Must stop the test here, since back() on an empty string is undefined.
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  wchar_t path[MAX_PATH * 4];
  // A null module means the running program. The result is the length without the terminator, or 0
  // on failure, and it sets the length of the string below.
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  ASSERT_GT(n, 0u);
  const std::string self = WideToCp1251(std::wstring(path, n));
  EXPECT_EQ(self.substr(0, folder.size()), folder);
  EXPECT_EQ(self.find_first_of("\\/", folder.size()), std::string::npos);
}

}  // namespace
