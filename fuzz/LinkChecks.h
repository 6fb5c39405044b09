// Checks of the way chat text goes into the log: cut into paragraphs at "|", each cut into runs of
// plain words, links and the user's own name. Shared by the targets whose readers hand text to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "logview/LinkScan.h"

namespace fuzz {

// What a click on a link would hand to the shell: never a control character, and for a target opened
// at once never a blank or quote that could split it into more arguments; what needs the user's consent
// goes as it stands.
inline void CheckTarget(std::string_view link) {
  const TLinkTarget target = CheckLinkTarget(link);
  switch (target.Safety) {
    case TLinkSafety::lsRefused: FUZZ_CHECK(target.ShellTarget.empty()); break;
    case TLinkSafety::lsAsk: FUZZ_CHECK(target.ShellTarget == link); break;
    case TLinkSafety::lsOpen:
      FUZZ_CHECK(target.ShellTarget.find_first_of(" \"") == std::string::npos);
      for (char c : target.ShellTarget) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
      break;
  }
  if (target.Safety != TLinkSafety::lsRefused)
    for (char c : link) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
}

// The runs of one piece are the piece itself, each link run a single word that its test accepts.
inline void CheckRuns(std::string_view piece, std::string_view prefix) {
  std::string joined;
  size_t runs = 0;
  ScanLinks(piece, prefix, [&](std::string_view run, TLinkKind kind) {
    ++runs;
    joined.append(run);
    switch (kind) {
      case TLinkKind::lkPlain: break;
      case TLinkKind::lkURL:
        FUZZ_CHECK(run.find(' ') == std::string_view::npos);
        FUZZ_CHECK(IsURLWord(run) || IsEmailWord(run));
        break;
      case TLinkKind::lkICQ:
        FUZZ_CHECK(IsICQWord(run));
        break;
      case TLinkKind::lkPrefix:
        FUZZ_CHECK(!prefix.empty() && run == prefix);
        break;
    }
    if (kind != TLinkKind::lkPlain) CheckTarget(run);
  });
  FUZZ_CHECK(runs > 0);
  FUZZ_CHECK(joined == piece);
}

// The pieces put back together (bars doubled where they were read as literal ones, the last piece as it
// stood once the breaks ran out) give the text, save a final bar that cut nothing off.
inline void CheckPieces(std::string_view text, int maxBreaks, std::string_view prefix) {
  std::vector<std::string> pieces;
  SplitLinkedPieces(text, maxBreaks, [&](std::string_view piece) { pieces.emplace_back(piece); });
  FUZZ_CHECK(!pieces.empty());
  const size_t allowed = maxBreaks > 0 ? static_cast<size_t>(maxBreaks) + 1 : 1;
  FUZZ_CHECK(pieces.size() <= allowed);
  const bool rawLast = pieces.size() == allowed;
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += '|';
    if (rawLast && i + 1 == pieces.size()) {
      joined += pieces[i];
      continue;
    }
    for (char c : pieces[i]) joined.append(c == '|' ? "||" : std::string(1, c));
  }
  FUZZ_CHECK(joined == text || joined + '|' == text);
  for (const std::string& piece : pieces) CheckRuns(piece, prefix);
}

}  // namespace fuzz
