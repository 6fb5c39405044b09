#include "logview/LinkScan.h"

#include <algorithm>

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

bool LinkKindOf(std::string_view word, TLinkKind& kind) {
  if (IsURLWord(word) || IsEmailWord(word)) {
    kind = TLinkKind::lkURL;
    return true;
  }
  if (IsICQWord(word)) {
    kind = TLinkKind::lkICQ;
    return true;
  }
  return false;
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

void ScanLinks(std::string_view text, std::string_view prefix, const TLinkRunSink& sink) {
  if (text.empty()) {
    sink({}, TLinkKind::lkPlain);
    return;
  }
  // The pending run of plain words is always one stretch of the text: [runStart, pos).
  size_t runStart = 0;
  size_t pos = 0;
  auto flushRun = [&](size_t end) {
    if (end > runStart) sink(text.substr(runStart, end - runStart), TLinkKind::lkPlain);
  };
  while (pos < text.size()) {
    const size_t end = std::min(text.find(' ', pos), text.size());
    const std::string_view word = text.substr(pos, end - pos);
    const size_t next = end < text.size() ? end + 1 : end;
    TLinkKind kind;
    if (LinkKindOf(word, kind)) {
      flushRun(pos);
      sink(word, kind);
      runStart = end;  // the separator begins the next run
      pos = next;
    } else if (!prefix.empty() && text.compare(pos, prefix.size(), prefix) == 0) {
      flushRun(pos);
      sink(prefix, TLinkKind::lkPrefix);
      pos += prefix.size();
      runStart = pos;
    } else {
      pos = next;
    }
  }
  flushRun(text.size());
}

void SplitLinkedPieces(std::string_view text, int maxBreaks, const TPieceSink& sink) {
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
    sink(piece);
    if (!cut || pos == text.size()) return;
  }
  sink(text.substr(pos));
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
