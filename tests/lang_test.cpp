// The shipped language files against the catalogue of keys, and the catalogue against the look-ups in
// the client's code.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "chat/Internat.h"
#include "chat/LangKeys.h"
#include "platform/Files.h"
#include "tests/TempFolder.h"

namespace {

// The program's first word in the Russian captions: scripts find the main window by it.
const std::string kRussianProgramName = "Переговорник";

constexpr uint64_t kMaxSourceFile = 16u * 1024 * 1024;

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  if (!ReadFileBytes(path, kMaxSourceFile, bytes)) ADD_FAILURE() << "cannot read " << path;
  return bytes;
}

// ---------------------------------------------------------------------------------------------------------
// Look-ups in source code

struct TToken {
  enum class Kind { Word, String, Other };
  Kind kind;
  std::string text;  // a word, a string literal's content (escapes as written) or one other character
  int line;
};

// Just enough C++ for finding calls: words, string literals (prefixed and raw ones too), and single
// characters; comments, character literals and numbers are skipped.
std::vector<TToken> Tokenize(std::string_view src) {
  std::vector<TToken> tokens;
  int line = 1;
  size_t i = 0;
  auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  auto skipTo = [&](std::string_view end) {  // past the next `end`, counting lines on the way
    const size_t stop = src.find(end, i);
    const size_t next = stop == std::string_view::npos ? src.size() : stop + end.size();
    line += static_cast<int>(std::count(src.begin() + static_cast<std::ptrdiff_t>(i),
                                        src.begin() + static_cast<std::ptrdiff_t>(next), '\n'));
    i = next;
  };
  auto quoted = [&](char quote) {  // i is at the opening quote; returns the content
    const size_t start = ++i;
    while (i < src.size() && src[i] != quote && src[i] != '\n') i += src[i] == '\\' ? 2 : 1;
    const std::string text(src.substr(start, std::min(i, src.size()) - start));
    if (i < src.size() && src[i] == quote) ++i;
    return text;
  };
  while (i < src.size()) {
    const char c = src[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (src.compare(i, 2, "//") == 0) {
      i = std::min(src.find('\n', i), src.size());  // the line break is counted above
    } else if (src.compare(i, 2, "/*") == 0) {
      skipTo("*/");
    } else if (c == '"') {
      const int at = line;
      tokens.push_back({TToken::Kind::String, quoted('"'), at});
    } else if (c == '\'') {
      quoted('\'');
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < src.size() && (isWordChar(src[i]) || src[i] == '.' || src[i] == '\'')) ++i;
    } else if (isWordChar(c)) {
      const size_t start = i;
      while (i < src.size() && isWordChar(src[i])) ++i;
      const std::string word(src.substr(start, i - start));
      const bool prefix = word == "L" || word == "u" || word == "U" || word == "u8";
      const bool raw = word == "R" || word == "LR" || word == "uR" || word == "UR" || word == "u8R";
      if (i < src.size() && src[i] == '"' && raw) {
        const size_t open = src.find('(', i);
        if (open == std::string_view::npos) break;
        const std::string close = ")" + std::string(src.substr(i + 1, open - i - 1)) + "\"";
        const int at = line;
        i = open + 1;
        const size_t end = std::min(src.find(close, i), src.size());
        const std::string text(src.substr(i, end - i));
        skipTo(close);
        tokens.push_back({TToken::Kind::String, text, at});
      } else if (i < src.size() && src[i] == '"' && prefix) {
        const int at = line;
        tokens.push_back({TToken::Kind::String, quoted('"'), at});
      } else if (i < src.size() && src[i] == '\'' && prefix) {
        quoted('\'');
      } else {
        tokens.push_back({TToken::Kind::Word, word, line});
      }
    } else {
      tokens.push_back({TToken::Kind::Other, std::string(1, c), line});
      ++i;
    }
  }
  return tokens;
}

// One place where the code asks the language table for a text by a literal key.
struct TTextLookup {
  std::string call;  // GetText, FormatText, or a helper named ...Key that shows a plain text
  std::string key;
  int line = 0;
  bool asPattern = false;  // the plain look-up's result is the pattern of a Format call
  int argCount = -1;       // arguments given to the formatting, -1 when not written as a braced list
};

// Word or punctuation `text` at i; a string literal never matches, whatever it holds.
bool Is(const std::vector<TToken>& t, size_t i, std::string_view text) {
  return i < t.size() && t[i].kind != TToken::Kind::String && t[i].text == text;
}

// The number of elements of the braced list opening at `open`; -1 when there is none.
int BracedCount(const std::vector<TToken>& t, size_t open) {
  if (!Is(t, open, "{")) return -1;
  int depth = 0, commas = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i].kind != TToken::Kind::Other) continue;
    const char c = t[i].text[0];
    if (c == '{' || c == '(' || c == '[') ++depth;
    if (c == '}' || c == ')' || c == ']') {
      if (--depth == 0) return (i == open + 1) ? 0 : commas + 1;
    }
    if (c == ',' && depth == 1) ++commas;
  }
  return -1;
}

// After the closing parenthesis of the call whose "(" is at `open`.
size_t PastCall(const std::vector<TToken>& t, size_t open) {
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i].kind != TToken::Kind::Other) continue;
    if (t[i].text == "(") ++depth;
    if (t[i].text == ")" && --depth == 0) return i + 1;
  }
  return t.size();
}

// A plain look-up whose text becomes a Format pattern, either directly (Format(GetText("k"), {...}))
// or through a variable of the same block (p = GetText("k"); ... Format(p, {...})). When it is, argCount
// becomes the number of arguments that Format call passes.
bool FindPatternUse(const std::vector<TToken>& t, size_t call, int& argCount) {
  if (call >= 2 && Is(t, call - 1, "(") && Is(t, call - 2, "Format")) {
    const size_t after = PastCall(t, call + 1);
    argCount = Is(t, after, ",") ? BracedCount(t, after + 1) : -1;
    return true;
  }
  size_t start = call;
  while (start > 0 && !Is(t, start - 1, ";") && !Is(t, start - 1, "{") && !Is(t, start - 1, "}")) --start;
  std::string variable;
  for (size_t k = start + 1; k < call; ++k)
    if (Is(t, k, "=") && !Is(t, k + 1, "=") && t[k - 1].kind == TToken::Kind::Word) variable = t[k - 1].text;
  if (variable.empty()) return false;
  int depth = 0;
  for (size_t k = call; k < t.size(); ++k) {
    if (Is(t, k, "{")) ++depth;
    if (Is(t, k, "}") && --depth < 0) break;  // the block ends
    if (Is(t, k, "Format") && Is(t, k + 1, "(") && Is(t, k + 2, variable)) {
      argCount = Is(t, k + 3, ",") ? BracedCount(t, k + 4) : -1;
      return true;
    }
  }
  return false;
}

bool LooksLikeKey(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::vector<TTextLookup> FindTextLookups(std::string_view source) {
  const std::vector<TToken> t = Tokenize(source);
  std::vector<TTextLookup> found;
  for (size_t i = 0; i + 3 < t.size(); ++i) {
    if (t[i].kind != TToken::Kind::Word || !Is(t, i + 1, "(") || t[i + 2].kind != TToken::Kind::String) continue;
    if (!Is(t, i + 3, ",") && !Is(t, i + 3, ")")) continue;
    const std::string& name = t[i].text;
    // The window's helpers that show a plain text take the key itself: LogNoticeKey("connectok").
    const bool keyHelper = name.size() > 3 && name.compare(name.size() - 3, 3, "Key") == 0 &&
                           name != "FindLangKey" && LooksLikeKey(t[i + 2].text);
    if (name != "GetText" && name != "FormatText" && !keyHelper) continue;
    TTextLookup use{name, t[i + 2].text, t[i + 2].line};
    if (name == "FormatText")
      use.argCount = Is(t, i + 3, ",") ? BracedCount(t, i + 4) : -1;
    else if (name == "GetText")
      use.asPattern = FindPatternUse(t, i, use.argCount);
    found.push_back(use);
  }
  return found;
}

struct ScanCase {
  const char* name;
  const char* source;
  std::vector<TTextLookup> expected;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class SourceScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SourceScan, FindsTheLiteralKeysOfTheLookups) {
  const std::vector<TTextLookup> found = FindTextLookups(GetParam().source);
  ASSERT_EQ(found.size(), GetParam().expected.size());
  for (size_t n = 0; n < found.size(); ++n) {
    const TTextLookup& want = GetParam().expected[n];
    SCOPED_TRACE("look-up " + std::to_string(n));
    EXPECT_EQ(found[n].call, want.call);
    EXPECT_EQ(found[n].key, want.key);
    EXPECT_EQ(found[n].line, want.line);
    EXPECT_EQ(found[n].asPattern, want.asPattern);
    EXPECT_EQ(found[n].argCount, want.argCount);
  }
}

INSTANTIATE_TEST_SUITE_P(Snippets, SourceScan, ::testing::Values(
    ScanCase{"plain and formatted",
             "a = GetText(\"empty\");\nb = t->FormatText(\"caption\", {V(), ch, f(x, y)});",
             {{"GetText", "empty", 1, false, -1}, {"FormatText", "caption", 2, false, 3}}},
    ScanCase{"empty and nested argument lists",
             "FormatText(\"a\", {});\nFormatText(\"b\", {std::string(e.what()), {1, 2}, v[i, j]});",
             {{"FormatText", "a", 1, false, 0}, {"FormatText", "b", 2, false, 3}}},
    ScanCase{"comments, character and raw literals hide nothing and fake nothing",
             "// GetText(\"gone1\")\n/* FormatText(\"gone2\", {1})\n*/ c = '\"'; s = \"GetText(\\\"gone3\\\")\";\n"
             "r = R\"x(GetText(\"gone4\"))x\";\nGetText(\"kept\"); // GetText(\"gone5\")",
             {{"GetText", "kept", 5, false, -1}}},
    ScanCase{"variable keys are not literal keys",
             "GetText(key); FormatText(k, {1}); GetText(\"a\" \"b\");",
             {}},
    ScanCase{"a plain look-up used as a pattern directly or through a variable",
             "return Format(GetText(\"one\"), {a, b});\n"
             "{ const std::string p = ok ? GetText(\"two\") : std::string();\n if (x == y) { q(); }\n"
             "  return Format(p, {m}); }",
             {{"GetText", "one", 1, true, 2}, {"GetText", "two", 2, true, 1}}},
    ScanCase{"a pattern variable of another block does not count",
             "{ p = GetText(\"three\"); }\n{ Format(p, {1}); }",
             {{"GetText", "three", 1, false, -1}}},
    ScanCase{"helpers named after keys",
             "LogNoticeKey(\"connectok\");\nSetCaptionKey(\"captconnecting\");\nSetHotKey(\"Ctrl+S\");",
             {{"LogNoticeKey", "connectok", 1, false, -1}, {"SetCaptionKey", "captconnecting", 2, false, -1}}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Every look-up of the client's code asks for a catalogue key in the catalogue's way.
TEST(LangKeysTest, TheClientAsksOnlyForCatalogueKeysInTheirOwnWay) {
  const std::string root = QUILLO_SOURCE_DIR "/";
  size_t files = 0, lookups = 0;
  for (const char* folder : {"chat", "login", "windows"}) {
    const std::string dir = root + folder + "/";
    std::vector<std::string> names = FindFiles(dir, "*.cpp");
    const std::vector<std::string> headers = FindFiles(dir, "*.h");
    names.insert(names.end(), headers.begin(), headers.end());
    for (const std::string& name : names) {
      ++files;
      for (const TTextLookup& use : FindTextLookups(ReadWhole(dir + name))) {
        ++lookups;
        const std::string where = std::string(folder) + "/" + name + ":" + std::to_string(use.line) + ": " +
                                  use.call + "(\"" + use.key + "\"): ";
        const TLangKey* key = FindLangKey(use.key);
        if (!key) {
          ADD_FAILURE() << where << "no such key in the catalogue";
          continue;
        }
        if (use.call == "FormatText" && !key->IsFormatted())
          ADD_FAILURE() << where << "a plain text used as a pattern";
        if (use.call != "FormatText" && key->IsFormatted() && !use.asPattern)
          ADD_FAILURE() << where << "shown without its arguments (" << key->Args << ")";
        if (use.argCount >= 0 && static_cast<size_t>(use.argCount) != key->Args.size())
          ADD_FAILURE() << where << use.argCount << " arguments given, the key takes " << key->Args.size();
      }
    }
  }
  // A wrong source folder would otherwise pass with nothing checked.
  EXPECT_GT(files, 0u) << "no sources under " << root;
  EXPECT_GT(lookups, 0u) << "no look-ups found in " << files << " files";
}

TEST(LangKeysTest, FindsEveryKeyWithoutRegardToCaseAndNothingElse) {
  for (const TLangKey& k : LangKeys()) {
    std::string upper(k.Key);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindLangKey(k.Key), &k) << k.Key;
    EXPECT_EQ(FindLangKey(upper), &k) << upper;
    EXPECT_EQ(FindLangKey(std::string(k.Key) + " "), nullptr) << k.Key;
    EXPECT_NE(FindLangKey(k.Key.substr(0, k.Key.size() - 1)), &k) << k.Key;
  }
  EXPECT_EQ(FindLangKey(""), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// The shipped files

class LanguageFile : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override { ASSERT_TRUE(FTable.LoadFromFile(Path())) << "cannot read " << Path(); }
  static std::string Path() { return ExecutableFolder() + GetParam(); }
  std::string Text(std::string_view key) const { return FTable.GetText(key); }

  TInternatSettings FTable;
};

TEST_P(LanguageFile, HasATextForEveryKey) {
  for (const TLangKey& k : LangKeys()) EXPECT_NE(Text(k.Key), "") << k.Key << " is missing or empty";
}

// The call that the program makes, with as many arguments as the catalogue names.
std::string FormatWithArgs(const TInternatSettings& table, std::string_view key, const std::vector<TVarRec>& a) {
  switch (a.size()) {
    case 1: return table.FormatText(key, {a[0]});
    case 2: return table.FormatText(key, {a[0], a[1]});
    case 3: return table.FormatText(key, {a[0], a[1], a[2]});
    case 4: return table.FormatText(key, {a[0], a[1], a[2], a[3]});
  }
  ADD_FAILURE() << key << ": more arguments than this test passes";
  return {};
}

TEST_P(LanguageFile, FormattedTextsShowEveryArgument) {
  for (const TLangKey& k : LangKeys()) {
    if (!k.IsFormatted()) continue;
    std::vector<std::string> shown;  // each argument as the text must show it
    std::vector<TVarRec> args;
    shown.reserve(k.Args.size());  // args view these strings
    for (size_t n = 0; n < k.Args.size(); ++n) {
      if (k.Args[n] == 's') {
        shown.push_back("«ARG" + std::to_string(n + 1) + "»");
        args.emplace_back(shown.back());
      } else {
        const int value = 4711 + static_cast<int>(n) * 1111;
        shown.push_back(std::to_string(value));
        args.emplace_back(value);
      }
    }
    std::string out;
    try {
      out = FormatWithArgs(FTable, k.Key, args);
    } catch (const std::exception& e) {
      ADD_FAILURE() << k.Key << " (" << k.Args << "): \"" << Text(k.Key) << "\" does not fit: " << e.what();
      continue;
    }
    for (const std::string& arg : shown)
      EXPECT_TRUE(out.find(arg) != std::string::npos) << k.Key << ": \"" << Text(k.Key) << "\" drops " << arg;
  }
}

TEST_P(LanguageFile, PlainTextsHoldNoPercentSign) {
  // Shown as they are; one used as a pattern by mistake must not turn into a format error.
  for (const TLangKey& k : LangKeys())
    EXPECT_TRUE(k.IsFormatted() || Text(k.Key).find('%') == std::string::npos) << k.Key << ": " << Text(k.Key);
}

TEST_P(LanguageFile, EveryWindowCaptionStartsWithTheProgramName) {
  const std::string caption = Text("caption");
  const std::string name = caption.substr(0, caption.find(' '));
  ASSERT_FALSE(name.empty() || name.find('%') != std::string::npos) << caption;
  for (const char* key : {"captconnecting", "connectfailed", "captdisconnected"})
    EXPECT_EQ(Text(key).compare(0, name.size(), name), 0) << key << ": " << Text(key);
}

// Pieces that the log joins to a name, a time or an address keep the blank between them.
TEST_P(LanguageFile, JoinedPiecesKeepTheirBlanks) {
  struct Joined {
    const char* key;
    bool blankBefore, blankAfter;
  };
  for (const Joined& j : {Joined{"privfailed", false, true}, Joined{"priv_multy", true, false},
                          Joined{"priv_unknown", true, false}, Joined{"priv_msgfor", true, false},
                          Joined{"enteredmsg", false, true}, Joined{"leavemsg", true, false},
                          Joined{"question", false, true}, Joined{"upd_fromurl", false, true},
                          Joined{"upd_connecting", false, true}}) {
    const std::string text = Text(j.key);
    ASSERT_FALSE(text.empty()) << j.key;
    EXPECT_TRUE(!j.blankBefore || text.front() == ' ') << j.key << ": \"" << text << "\"";
    EXPECT_TRUE(!j.blankAfter || text.back() == ' ') << j.key << ": \"" << text << "\"";
  }
}

// The source as Windows itself converts it: UTF-8 to UTF-16 to 1251, lines ended by CR LF.
std::string ConvertLikeWindows(std::string utf8) {
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
  std::string lines;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines += line + "\r\n";
    start = end + 1;
  }
  const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, lines.data(), static_cast<int>(lines.size()), nullptr, 0);
  if (wide <= 0) return "(not UTF-8)";
  std::wstring w(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, lines.data(), static_cast<int>(lines.size()), &w[0], wide);
  BOOL lossy = FALSE;
  const int narrow = WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, w.data(), wide, nullptr, 0, nullptr, &lossy);
  std::string out(static_cast<size_t>(narrow), '\0');
  WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, w.data(), wide, &out[0], narrow, nullptr, &lossy);
  return lossy ? "(not representable in 1251)" : out;
}

TEST_P(LanguageFile, IsWindows1251WithCrLfConvertedFromItsSource) {
  const std::string bytes = ReadWhole(Path());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.compare(bytes.size() - 2, 2, "\r\n"), 0) << "the last line has no CR LF";
  for (size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_FALSE(bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) << "LF without CR at byte " << i;
    ASSERT_FALSE(bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) << "CR without LF at byte " << i;
    // UTF-8 Cyrillic is D0/D1 and a continuation byte; in 1251 that would be "Р"/"С" before a rare sign.
    const auto b = static_cast<unsigned char>(bytes[i]);
    const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    ASSERT_FALSE((b == 0xD0 || b == 0xD1) && next >= 0x80 && next <= 0xBF) << "UTF-8 left at byte " << i;
  }
  EXPECT_NE(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0) << "UTF-8 byte order mark";
  EXPECT_EQ(bytes, ConvertLikeWindows(ReadWhole(std::string(QUILLO_SOURCE_DIR "/data/") + GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageFile, ::testing::Values("russian.lan", "english.lan"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

TEST(LanguageFilesTest, TheFirstStartPromptListsExactlyTheShippedLanguages) {
  std::vector<std::string> names = FindFiles(ExecutableFolder(), "*.lan");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"english.lan", "russian.lan"}));
}

TEST(LanguageFilesTest, RussianCaptionsNameTheProgramAsScriptsLookForIt) {
  TInternatSettings table;
  ASSERT_TRUE(table.LoadFromFile(ExecutableFolder() + "russian.lan"));
  EXPECT_EQ(table.GetText("caption").compare(0, kRussianProgramName.size(), kRussianProgramName), 0)
      << table.GetText("caption");
}

// A user may edit a language file: a pattern that does not fit its arguments is an error to report,
// never a crash.
TEST(LanguageFilesTest, AnEditedPatternThatDoesNotFitRaisesAConvertError) {
  quillotest::TTempFolder folder;
  for (const char* line : {"caption=%d %s %s", "caption=%s %s %s %s", "caption=%5:s"}) {
    folder.Write("edited.lan", std::string("; edited\r\n") + line + "\r\n");
    TInternatSettings table;
    ASSERT_TRUE(table.LoadFromFile(folder.File("edited.lan")));
    EXPECT_THROW(table.FormatText("caption", {"v1.17", "Общий", "Человек"}), EConvertError) << line;
  }
}

}  // namespace
