// Frame cutter throughput. Every figure is a ratio of two timings taken side by side in this run,
// each the best of several alternating rounds, so a busy machine moves both sides alike.
#include "chat/Wire.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using TStatus = wire::TFrameCutter::TStatus;

constexpr size_t MiB = 1024 * 1024;

// splitmix64: deterministic, so every run cuts the same stream the same way.
struct TRng {
  uint64_t State;
  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Range(size_t lo, size_t hi) { return lo + static_cast<size_t>(Next() % (hi - lo + 1)); }
};

void AppendFrame(std::string& stream, TRng& rng, size_t payloadSize) {
  std::string payload(payloadSize, '\0');
  payload[0] = "tpWLQM"[rng.Next() % 6];
  for (size_t i = 1; i < payloadSize; i += 8) payload[i] = static_cast<char>(rng.Next());
  stream += wire::MakeFrame(payload);
}

// Mostly 32-byte chat lines, now and then a list or picture of up to 64 KiB.
std::string MixedStream(size_t totalBytes, uint64_t seed, size_t* frames) {
  TRng rng{seed};
  std::string s;
  s.reserve(totalBytes + 70000);
  *frames = 0;
  while (s.size() < totalBytes) {
    AppendFrame(s, rng, rng.Next() % 100 < 97 ? 32 : rng.Range(33, 65536));
    ++*frames;
  }
  return s;
}

// Sums something from every payload so that no cutting can be skipped.
struct TSink {
  uint64_t Sum = 0;
  uint64_t Frames = 0;
  void Take(const std::string& p) {
    Sum += p.size();
    if (!p.empty()) Sum += static_cast<unsigned char>(p.front()) * 31u + static_cast<unsigned char>(p.back());
    ++Frames;
  }
};

bool Drain(wire::TFrameCutter& cutter, std::string& payload, TSink& sink) {
  TStatus st;
  while ((st = cutter.Next(payload)) == TStatus::Frame) sink.Take(payload);
  return st != TStatus::Error;
}

// Feeds the stream in reads of the given sizes, draining after each read, as a socket handler does.
// The cutter lives across rounds like a connection's does: the first round pays for touching fresh
// buffer pages (very dear under Wine), the best round shows the cutting itself.
TSink CutInReads(wire::TFrameCutter& cutter, const std::string& stream, const std::vector<size_t>& reads) {
  cutter.Clear();
  std::string payload;
  TSink sink;
  size_t pos = 0;
  for (size_t n : reads) {
    cutter.Append(stream.data() + pos, n);
    pos += n;
    if (!Drain(cutter, payload, sink)) {
      std::fprintf(stderr, "cutter error: %s\n", cutter.ErrorText().c_str());
      sink.Sum = 0;
      return sink;
    }
  }
  return sink;
}

// The cutter as it should not be written: one erase from the front per frame.
TSink CutNaively(const std::string& stream) {
  std::string buffer(stream);
  std::string payload;
  TSink sink;
  for (;;) {
    const size_t dot = buffer.find('.');
    if (dot == std::string::npos) break;
    size_t length = 0;
    for (size_t i = 0; i < dot; ++i) length = length * 10 + static_cast<size_t>(buffer[i] - '0');
    if (buffer.size() - dot - 1 < length) break;
    payload.assign(buffer, dot + 1, length);
    buffer.erase(0, dot + 1 + length);
    sink.Take(payload);
  }
  return sink;
}

// The baseline for large frames: the same bytes in the same reads, copied once.
TSink CopyInReads(const std::string& stream, const std::vector<size_t>& reads, std::vector<char>& dst) {
  TSink sink;
  size_t pos = 0;
  for (size_t n : reads) {
    std::memcpy(dst.data(), stream.data() + pos, n);
    pos += n;
    // Tell the compiler the copy is read, so it cannot be dropped or narrowed.
    asm volatile("" : : "r"(dst.data()) : "memory");
    sink.Sum += static_cast<unsigned char>(dst[n - 1]);
  }
  sink.Frames = 1;
  return sink;
}

double Seconds(const std::function<TSink()>& work, TSink& result) {
  const auto t0 = Clock::now();
  result = work();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Best times of two jobs run in alternation.
struct TPair {
  double A = 1e30, B = 1e30;
  TSink ResultA, ResultB;
};
TPair SideBySide(int rounds, const std::function<TSink()>& a, const std::function<TSink()>& b) {
  TPair p;
  for (int r = 0; r < rounds; ++r) {
    p.A = std::min(p.A, Seconds(a, p.ResultA));
    p.B = std::min(p.B, Seconds(b, p.ResultB));
  }
  return p;
}

std::vector<size_t> RandomReads(size_t total, uint64_t seed, size_t lo, size_t hi) {
  TRng rng{seed};
  std::vector<size_t> reads;
  for (size_t left = total; left > 0;) {
    const size_t n = std::min(left, rng.Range(lo, hi));
    reads.push_back(n);
    left -= n;
  }
  return reads;
}

std::vector<size_t> EqualReads(size_t total, size_t size) {
  std::vector<size_t> reads(total / size, size);
  if (total % size) reads.push_back(total % size);
  return reads;
}

bool Same(const TSink& a, const TSink& b, const char* what) {
  if (a.Sum == b.Sum && a.Frames == b.Frames && a.Sum != 0) return true;
  std::printf("FAILED: %s produced different payloads\n", what);
  return false;
}

}  // namespace

int main() {
  bool ok = true;
  int met = 0;

  // (1) A 100 MB mixed stream, cut as it trickles in and as 10 MB backlogs.
  size_t mixedFrames = 0;
  const std::string mixed = MixedStream(100 * MiB, 1, &mixedFrames);
  const auto trickle = RandomReads(mixed.size(), 2, 1, 4096);
  const auto backlog = EqualReads(mixed.size(), 10 * MiB);
  wire::TFrameCutter streaming, backlogged;
  const TPair r1 = SideBySide(
      15, [&] { return CutInReads(streaming, mixed, trickle); },
      [&] { return CutInReads(backlogged, mixed, backlog); });
  ok &= Same(r1.ResultA, r1.ResultB, "backlog and streaming");
  ok &= r1.ResultA.Frames == mixedFrames;
  const double f1 = r1.A / r1.B;
  met += f1 >= 0.8;
  std::printf("backlog/streaming speed: %.2f (target >= 0.8; %zu frames, %.0f MB/s streaming)\n", f1,
              mixedFrames, mixed.size() / MiB / r1.A);

  // (2) A backlog of 100,000 chat lines against the erase-from-front cutter.
  std::string lines;
  TRng rng{3};
  for (int i = 0; i < 100000; ++i) AppendFrame(lines, rng, 32);
  const auto whole = EqualReads(lines.size(), lines.size());
  wire::TFrameCutter cutter;
  const TPair r2 = SideBySide(
      1, [&] { return CutInReads(cutter, lines, whole); }, [&] { return CutNaively(lines); });
  // Our side takes about a millisecond: give it more rounds so timer granularity does not decide.
  double ours = r2.A;
  for (int r = 0; r < 20; ++r) {
    TSink again;
    ours = std::min(ours, Seconds([&] { return CutInReads(cutter, lines, whole); }, again));
    ok &= Same(again, r2.ResultB, "the naive cutter");
  }
  ok &= Same(r2.ResultA, r2.ResultB, "the naive cutter");
  const double f2 = r2.B / ours;
  met += f2 >= 20;
  std::printf("speed/naive erase-from-front: %.0f (target >= 20; 100000 frames, %.2f MB)\n", f2,
              double(lines.size()) / MiB);

  // (3) 64 KiB frames in 64 KiB reads against one memcpy of the same reads.
  std::string large;
  for (int i = 0; i < 1024; ++i) AppendFrame(large, rng, 65536);
  const auto reads64 = EqualReads(large.size(), 65536);
  std::vector<char> dst(65536);
  const TPair r3 = SideBySide(
      9, [&] { return CutInReads(cutter, large, reads64); }, [&] { return CopyInReads(large, reads64, dst); });
  ok &= r3.ResultA.Frames == 1024 && r3.ResultB.Sum != 0;
  const double f3 = r3.B / r3.A;
  met += f3 >= 0.25;
  std::printf("large-frame speed/memcpy: %.2f (target >= 0.25; %.0f MB/s memcpy)\n", f3,
              large.size() / MiB / r3.B);

  std::printf("summary: %d of 3 targets met%s (checksum %llu)\n", met, ok ? "" : ", OUTPUT MISMATCH",
              static_cast<unsigned long long>(r1.ResultA.Sum ^ r2.ResultA.Sum ^ r3.ResultA.Sum));
  return ok ? 0 : 1;
}
