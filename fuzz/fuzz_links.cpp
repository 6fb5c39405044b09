// Link detection on chat text as it goes into the log: the text is cut into paragraphs at "|" and each
// into runs of plain words, links and the user's own name, which put together give the text back; every
// link run is a word its test accepts, and a link's target, like any text clicked, is safe to hand to
// the shell. The input is the text, then optionally a NUL and the name to highlight.
#include <algorithm>

#include "fuzz/FuzzCheck.h"
#include "fuzz/LinkChecks.h"

namespace {

// The log's default number of "|" breaks per line.
constexpr int kMaxLineBreaks = 100;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::Bytes(data, size), name;
  if (const size_t nul = text.rfind('\0'); nul != std::string_view::npos) {
    name = text.substr(nul + 1);
    text = text.substr(0, nul);
  }
  fuzz::CheckPieces(text, kMaxLineBreaks, name);
  // Fewer breaks than bars, so the rest goes in as it stands.
  const int bars = static_cast<int>(std::count(text.begin(), text.end(), '|'));
  fuzz::CheckPieces(text, bars / 2, name);
  // Any item's text can be clicked as a link target, not only the words found here.
  fuzz::CheckTarget(text);
  return 0;
}
