// Budgets that keep one sender, one address or one kind of log line from taking more than its
// share. Each takes the time as an argument, so what it decides depends on nothing else.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace chatserver {

// Input a connection may send: Rate bytes per second over time, Burst bytes at once. A sender past
// its budget is told how long to wait before more of its input is taken.
class TInputBudget {
public:
  using TClock = std::chrono::steady_clock;

  TInputBudget() = default;  // no limit
  TInputBudget(double bytesPerSecond, size_t burst);

  bool Limited() const { return FRate > 0; }
  // Takes the cost; zero when the sender is still within its budget, else how long it must wait.
  TClock::duration Spend(size_t bytes, TClock::time_point now);

private:
  double FRate = 0;
  double FBurst = 0;
  double FTokens = 0;
  TClock::time_point FLast{};
  bool FStarted = false;
};

// Failures per key (an address) in a leaky bucket: a key that has failed Capacity times is refused
// until the bucket has drained, one failure every Window / Capacity seconds.
class TFailureBuckets {
public:
  TFailureBuckets(uint32_t capacity, double windowSeconds, size_t maxKeys = 10000);

  bool Full(const std::string& key, int64_t now) const;
  void Add(const std::string& key, int64_t now);

private:
  struct TBucket {
    double Level = 0;
    int64_t Stamp = 0;
  };
  double Drained(const TBucket& b, int64_t now) const;

  uint32_t FCapacity;
  double FPerSecond;
  size_t FMaxKeys;
  std::unordered_map<std::string, TBucket> FBuckets;
};

// Log lines of one kind, at most Lines per Interval; what is held back is counted and told with the
// next line let through.
class TLogBudget {
public:
  using TClock = std::chrono::steady_clock;

  TLogBudget(size_t lines, TClock::duration interval);
  // The line to write (with the count of those held back since the last one), or "" to write nothing.
  std::string Pass(const std::string& line, TClock::time_point now);

private:
  size_t FLines;
  TClock::duration FInterval;
  TClock::time_point FStart{};
  bool FStarted = false;
  size_t FPassed = 0;
  uint64_t FHeld = 0;
};

}  // namespace chatserver
