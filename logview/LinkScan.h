// Links in chat text, found without a window: the word tests, a text cut into runs of plain words,
// links and the user's own name, a line cut into paragraphs at "|", and what may be done with a link
// target that came from another person. Pure C++ on Windows-1251 bytes; no Win32 here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Word tests, each on one word without its separator.
// A URL: starts (ASCII letters compared without case) with a known scheme or "www."/"ftp." and has
// more after it.
bool IsURLWord(std::string_view word);
// An e-mail address: has an "@" and a full stop somewhere after the first "@".
bool IsEmailWord(std::string_view word);
// An ICQ number: "ICQ:" or "UIN:" (any case) followed by one or more digits and nothing else.
bool IsICQWord(std::string_view word);

enum class TLinkKind {
  lkPlain,   // ordinary words with the blanks between them
  lkURL,     // a URL or e-mail word
  lkICQ,     // an ICQ word
  lkPrefix,  // the prefix looked for (the user's own name)
};

// Cuts one piece of text at single spaces and hands over its runs in order; together they are the
// text. A link word is a run of its own and the blank after it starts the next run; the prefix (when
// given and found where a word starts) is a run of its own. An empty text is one empty plain run.
using TLinkRunSink = std::function<void(std::string_view run, TLinkKind kind)>;
void ScanLinks(std::string_view text, std::string_view prefix, const TLinkRunSink& sink);

// Cuts the text at single "|" into at most maxBreaks + 1 pieces and hands them over in order. While
// breaks are left a doubled "||" stands for one literal bar; once they are used up the rest comes as
// it stands. A "|" at the very end gives no empty piece after it.
using TPieceSink = std::function<void(std::string_view piece)>;
void SplitLinkedPieces(std::string_view text, int maxBreaks, const TPieceSink& sink);

// What may happen to a link target that came from another person.
enum class TLinkSafety {
  lsRefused,  // empty or with control characters: never opened
  lsOpen,     // a web page, mail, news or FTP target: opened at once
  lsAsk,      // anything else (files, UNC paths, other schemes): opened only after the user agrees
};

struct TLinkTarget {
  TLinkSafety Safety = TLinkSafety::lsRefused;
  // What the shell gets: "www."/"ftp." completed to a full URL, and for lsOpen a space or double quote
  // percent-encoded (the page is the same, but a handler registered with an unquoted or quoted "%1"
  // cannot be handed extra arguments); for lsRefused empty.
  std::string ShellTarget;
};

TLinkTarget CheckLinkTarget(std::string_view target);

// A contact number the .uin file may be named after: 1 to 12 digits 0-9.
bool IsICQNumber(std::string_view number);
