#include "logview/VLURL.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>

#include "logview/VLItems.h"
#include "logview/VLStyle.h"
#include "platform/Files.h"
#include "logview/Vellum.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/Text.h"

namespace {

// ASCII only: the prefixes are ASCII, and a Cyrillic look-alike ("НТТР") must not pass for one.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithNoCase(std::string_view s, std::string_view upperPrefix) {
  if (s.size() < upperPrefix.size()) return false;
  for (size_t i = 0; i < upperPrefix.size(); ++i)
    if (AsciiUpper(s[i]) != upperPrefix[i]) return false;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kURLPrefixes[] = {"HTTP://", "FTP://",  "FILE://", "GOPHER://", "MAILTO://", "HTTPS://",
                                             "MAILTO:", "NEWS:",   "TELNET:", "WAIS:",     "WWW.",      "FTP."};

// Schemes whose handlers show a page, a message or a listing and start nothing else.
constexpr std::string_view kOpenSchemes[] = {"HTTP://", "HTTPS://", "FTP://", "MAILTO:", "NEWS:"};

struct TCompletion {
  std::string_view UpperStart;
  std::string_view Scheme;
};
constexpr TCompletion kCompletions[] = {{"WWW.", "http://"}, {"FTP.", "ftp://"}};

constexpr std::string_view kAskText =
    "Эта ссылка ведёт не на веб-страницу: она может открыть файл или запустить программу.\r\n\r\n";
constexpr std::string_view kAskQuestion = "\r\n\r\nОткрыть её?";

// A browser reads %20 and %22 as the same page; a handler registered as `prog "%1"` or `prog %1` would
// otherwise split the target into extra arguments (item texts can hold spaces: tabs are expanded).
std::string EncodeForShell(std::string_view target) {
  std::string out;
  out.reserve(target.size());
  for (char c : target) {
    if (c == ' ')
      out += "%20";
    else if (c == '"')
      out += "%22";
    else
      out += c;
  }
  return out;
}

// A bare address, nothing that could also be read as a path or carry a scheme of its own.
bool IsBareEmail(std::string_view target) {
  return IsEmailWord(target) && target.find_first_of(":/\\") == std::string_view::npos;
}

bool HasControlChars(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool UserAgrees(const std::string& target) {
  const std::string text = std::string(kAskText) + target + std::string(kAskQuestion);
  const unsigned flags = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
  int answer;
  if (Application)
    answer = Application->MessageBox(text, "", flags);
  else
    answer = ::MessageBoxW(nullptr, Cp1251ToWide(text).c_str(), L"", flags);
  return answer == IDYES;
}

// Appends the items of one AppendLinked call: only the first may start a paragraph.
class TParagraphAppender {
public:
  TParagraphAppender(TVLItems& items, bool newParagraph) : FItems(items), FParaStyleNo(newParagraph ? 0 : -1) {}
  void Add(std::string_view text, int styleNo) {
    FItems.AppendText(text, styleNo, FParaStyleNo);
    FParaStyleNo = -1;
  }

private:
  TVLItems& FItems;
  int FParaStyleNo;
};

std::optional<int> LinkStyleOf(std::string_view word, int urlStyle, int icqStyle) {
  if (IsURLWord(word) || IsEmailWord(word)) return urlStyle;
  if (IsICQWord(word)) return icqStyle;
  return std::nullopt;
}

}  // namespace

bool IsURLWord(std::string_view word) {
  // The first prefix that fits decides, so "mailto://" alone is a bare prefix, not "mailto:" plus more.
  for (std::string_view p : kURLPrefixes)
    if (StartsWithNoCase(word, p)) return word.size() > p.size();
  return false;
}

bool IsEmailWord(std::string_view word) {
  const size_t at = word.find('@');
  if (at == std::string_view::npos) return false;
  const size_t dot = word.rfind('.');
  return dot != std::string_view::npos && dot > at;
}

bool IsICQWord(std::string_view word) {
  if (word.size() < 5 || !(StartsWithNoCase(word, "ICQ:") || StartsWithNoCase(word, "UIN:"))) return false;
  return std::all_of(word.begin() + 4, word.end(), IsDigit);
}

void AppendLinked(std::string_view text, TVLItems& view, bool newParagraph, int normalStyle, int urlStyle,
                  int icqStyle, int prefixStyle, std::string_view prefix) {
  TParagraphAppender out(view, newParagraph);
  if (text.empty()) {
    out.Add({}, normalStyle);
    return;
  }
  // The pending run of plain words is always one stretch of the text: [runStart, pos).
  size_t runStart = 0;
  size_t pos = 0;
  auto flushRun = [&](size_t end) {
    if (end > runStart) out.Add(text.substr(runStart, end - runStart), normalStyle);
  };
  while (pos < text.size()) {
    const size_t end = std::min(text.find(' ', pos), text.size());
    const std::string_view word = text.substr(pos, end - pos);
    const size_t next = end < text.size() ? end + 1 : end;
    if (const std::optional<int> style = LinkStyleOf(word, urlStyle, icqStyle)) {
      flushRun(pos);
      out.Add(word, *style);
      runStart = end;  // the separator begins the next run
      pos = next;
    } else if (!prefix.empty() && text.compare(pos, prefix.size(), prefix) == 0) {
      flushRun(pos);
      out.Add(prefix, prefixStyle);
      pos += prefix.size();
      runStart = pos;
    } else {
      pos = next;
    }
  }
  flushRun(text.size());
}

void AppendLinked(std::string_view text, TVellum& view, bool newParagraph, int normalStyle, int urlStyle,
                  int icqStyle, int prefixStyle, std::string_view prefix) {
  AppendLinked(text, view.Items(), newParagraph, normalStyle, urlStyle, icqStyle, prefixStyle, prefix);
}

void AppendLinkedPieces(std::string_view text, TVLItems& view, bool newParagraph, std::string_view prefix,
                        int normalStyle, int urlStyle, int icqStyle, int prefixStyle, int maxBreaks) {
  auto appendPiece = [&](std::string_view piece) {
    AppendLinked(piece, view, newParagraph, normalStyle, urlStyle, icqStyle, prefixStyle, prefix);
    newParagraph = true;  // every piece after the first is a paragraph of its own
  };
  size_t pos = 0;
  std::string piece;
  for (; maxBreaks > 0; --maxBreaks) {
    piece.clear();
    bool cut = false;
    while (pos < text.size()) {
      const size_t bar = std::min(text.find('|', pos), text.size());
      piece.append(text.substr(pos, bar - pos));
      if (bar == text.size()) {
        pos = bar;
        break;
      }
      if (bar + 1 < text.size() && text[bar + 1] == '|') {
        piece += '|';
        pos = bar + 2;
        continue;
      }
      pos = bar + 1;
      cut = true;
      break;
    }
    appendPiece(piece);
    if (!cut || pos == text.size()) return;
  }
  appendPiece(text.substr(pos));
}

void AppendLinkedPieces(std::string_view text, TVellum& view, bool newParagraph, std::string_view prefix,
                        int normalStyle, int urlStyle, int icqStyle, int prefixStyle, int maxBreaks) {
  AppendLinkedPieces(text, view.Items(), newParagraph, prefix, normalStyle, urlStyle, icqStyle, prefixStyle,
                     maxBreaks);
}

TLinkTarget CheckLinkTarget(std::string_view target) {
  if (target.empty() || HasControlChars(target)) return {TLinkSafety::lsRefused, {}};
  for (std::string_view scheme : kOpenSchemes)
    if (StartsWithNoCase(target, scheme)) return {TLinkSafety::lsOpen, EncodeForShell(target)};
  for (const TCompletion& c : kCompletions)
    if (StartsWithNoCase(target, c.UpperStart))
      return {TLinkSafety::lsOpen, std::string(c.Scheme) + EncodeForShell(target)};
  // E-mail words are shown as links too; on their own the shell would look for a file of that name.
  if (IsBareEmail(target)) return {TLinkSafety::lsOpen, "mailto:" + EncodeForShell(target)};
  return {TLinkSafety::lsAsk, std::string(target)};
}

bool IsICQNumber(std::string_view number) {
  return !number.empty() && number.size() <= 12 && std::all_of(number.begin(), number.end(), IsDigit);
}

std::string ICQContactFileName(std::string_view folder, std::string_view number) {
  if (!IsICQNumber(number)) throw EVellumError("An ICQ contact file is named only after a number of 1 to 12 digits");
  if (folder.empty()) throw EVellumError("No folder given for the ICQ contact file");
  std::string name(folder);
  if (name.back() != '\\' && name.back() != '/') name += '\\';
  name.append(number);
  name += ".uin";
  return name;
}


TLinkOpener::TLinkOpener() : ShellOpenHook(&TLinkOpener::ShellOpen) {}

void TLinkOpener::ShellOpen(const std::string& target) {
  HWND owner = nullptr;
  if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
    owner = Application->MainForm()->Handle();
  // The result is ignored on purpose: a link that cannot be opened is left alone.
  ShellExecuteW(owner, L"open", Cp1251ToWide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool TLinkOpener::OpenURL(const std::string& target) const {
  if (!ShellOpenHook) throw EVellumError("No shell function to open links with");
  const TLinkTarget checked = CheckLinkTarget(target);
  switch (checked.Safety) {
    case TLinkSafety::lsRefused:
      return false;
    case TLinkSafety::lsAsk:
      if (!UserAgrees(checked.ShellTarget)) return false;
      break;
    case TLinkSafety::lsOpen:
      break;
  }
  ShellOpenHook(checked.ShellTarget);
  return true;
}

bool TLinkOpener::OpenICQUser(const std::string& number) const {
  if (!ShellOpenHook) throw EVellumError("No shell function to open links with");
  if (!IsICQNumber(number)) return false;
  const std::string fileName = ICQContactFileName(FProgramDir.empty() ? ExecutableFolder() : FProgramDir, number);
  TIniFile ini(fileName);
  ini.WriteString("ICQ User", "UIN", number);
  ini.UpdateFile();  // the ICQ program reads the file from disk, not through the profile cache
  ShellOpenHook(fileName);
  return true;
}

bool OpenURL(const std::string& target) { return TLinkOpener().OpenURL(target); }

bool OpenICQUser(const std::string& number) { return TLinkOpener().OpenICQUser(number); }
