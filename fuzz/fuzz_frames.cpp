// The frame cutter on a received stream, whole and in pieces of random sizes: how reads fall must not
// change what it yields, no payload exceeds the limit, a broken stream stays broken, and the payloads
// framed again cut back into themselves; the notes of kinds passed by stay one per kind and bounded.
#include <random>
#include <string>
#include <vector>

#include "chat/Wire.h"
#include "fuzz/FuzzCheck.h"

namespace {

using wire::TFrameCutter;
using TStatus = TFrameCutter::TStatus;

// The limits the program uses (none, the picture connection's, the chat's) and small ones that a few
// digits can exceed.
constexpr size_t kLimits[] = {0, 1, 9, 100, (1u << 20) + 1024, 4u << 20};

struct TCutting {
  std::vector<std::string> Frames;
  TStatus Last = TStatus::NeedMore;
};

void Drain(TFrameCutter& cutter, TCutting& into) {
  std::string payload;
  while ((into.Last = cutter.Next(payload)) == TStatus::Frame) into.Frames.push_back(payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Two bytes choose the limit and the read sizes; the rest is the stream.
  const size_t limit = kLimits[data[0] % std::size(kLimits)];
  std::minstd_rand reads(data[1] + 1u);
  const std::string_view stream = fuzz::Bytes(data + 2, size - 2);

  TFrameCutter whole(limit);
  whole.Append(stream.data(), stream.size());
  TCutting once;
  Drain(whole, once);

  TFrameCutter pieces(limit);
  TCutting piecewise;
  for (size_t at = 0; at < stream.size();) {
    const size_t n = std::min<size_t>(stream.size() - at, 1 + reads() % 9);
    pieces.Append(stream.data() + at, n);
    at += n;
    Drain(pieces, piecewise);
  }

  FUZZ_CHECK(once.Frames == piecewise.Frames);
  FUZZ_CHECK(once.Last == piecewise.Last);
  for (const std::string& frame : once.Frames) FUZZ_CHECK(limit == 0 || frame.size() <= limit);

  if (once.Last == TStatus::Error) {
    FUZZ_CHECK(!whole.ErrorText().empty());
    FUZZ_CHECK(whole.ErrorText() == pieces.ErrorText());
    // Both keep the stream from the broken length field on; the piecewise one only what had arrived.
    FUZZ_CHECK(!pieces.Pending().empty());
    FUZZ_CHECK(whole.Pending().substr(0, pieces.Pending().size()) == pieces.Pending());
    const std::string kept(whole.Pending());
    whole.Append("1.x", 3);
    std::string payload;
    FUZZ_CHECK(whole.Next(payload) == TStatus::Error);
    FUZZ_CHECK(whole.Pending() == kept);
  } else {
    FUZZ_CHECK(whole.Pending() == pieces.Pending());
    FUZZ_CHECK(whole.ErrorText().empty());
  }

  // The payloads as the client frames them come back one for one, with nothing left over.
  std::string again;
  for (const std::string& frame : once.Frames) again += wire::MakeFrame(frame);
  pieces.Clear();
  FUZZ_CHECK(pieces.Pending().empty());
  pieces.Append(again.data(), again.size());
  TCutting reframed;
  Drain(pieces, reframed);
  FUZZ_CHECK(reframed.Frames == once.Frames);
  FUZZ_CHECK(reframed.Last == TStatus::NeedMore);
  FUZZ_CHECK(pieces.Pending().empty());

  // Were they all of kinds the client passes by, each kind would be noted once, and the notes would stop
  // at the limit with one of their own.
  wire::TUnknownKinds kinds;
  size_t notes = 0;
  for (const std::string& frame : once.Frames) {
    const std::string_view kind = wire::KindOf(frame);
    FUZZ_CHECK(kind.size() <= 2 && std::string_view(frame).substr(0, kind.size()) == kind);
    if (!kinds.Note(frame).empty()) ++notes;
    FUZZ_CHECK(kinds.Note(frame).empty());
  }
  FUZZ_CHECK(notes <= wire::TUnknownKinds::kMaxNoted + 1);
  return 0;
}
