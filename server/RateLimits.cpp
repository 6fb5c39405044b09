#include "RateLimits.h"

#include <algorithm>

namespace chatserver {

TInputBudget::TInputBudget(double bytesPerSecond, size_t burst)
    : FRate(bytesPerSecond), FBurst(static_cast<double>(burst)), FTokens(static_cast<double>(burst)) {}

TInputBudget::TClock::duration TInputBudget::Spend(size_t bytes, TClock::time_point now) {
  if (!Limited()) return TClock::duration::zero();
  if (FStarted && now > FLast) {
    const double elapsed = std::chrono::duration<double>(now - FLast).count();
    FTokens = std::min(FBurst, FTokens + elapsed * FRate);
  }
  if (!FStarted || now > FLast) FLast = now;
  FStarted = true;
  FTokens -= static_cast<double>(bytes);
  if (FTokens >= 0) return TClock::duration::zero();
  // Waiting this long brings the budget back to zero: the next input is taken then.
  return std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(-FTokens / FRate));
}

TFailureBuckets::TFailureBuckets(uint32_t capacity, double windowSeconds, size_t maxKeys)
    : FCapacity(capacity), FPerSecond(windowSeconds > 0 ? capacity / windowSeconds : 0), FMaxKeys(maxKeys) {}

double TFailureBuckets::Drained(const TBucket& b, int64_t now) const {
  if (FPerSecond <= 0) return b.Level;
  const double elapsed = static_cast<double>(std::max<int64_t>(0, now - b.Stamp));
  return std::max(0.0, b.Level - elapsed * FPerSecond);
}

bool TFailureBuckets::Full(const std::string& key, int64_t now) const {
  const auto it = FBuckets.find(key);
  // At most Capacity failures: the bucket is full once the next one would be one too many.
  return it != FBuckets.end() && Drained(it->second, now) + 1 > FCapacity;
}

void TFailureBuckets::Add(const std::string& key, int64_t now) {
  // Bounded: drained buckets go first, and if that is not enough the memory starts afresh.
  if (FBuckets.size() >= FMaxKeys && !FBuckets.count(key)) {
    for (auto it = FBuckets.begin(); it != FBuckets.end();)
      it = Drained(it->second, now) <= 0 ? FBuckets.erase(it) : std::next(it);
    if (FBuckets.size() >= FMaxKeys) FBuckets.clear();
  }
  TBucket& b = FBuckets[key];
  b.Level = Drained(b, now) + 1;
  b.Stamp = now;
}

TLogBudget::TLogBudget(size_t lines, TClock::duration interval) : FLines(lines), FInterval(interval) {}

std::string TLogBudget::Pass(const std::string& line, TClock::time_point now) {
  if (!FStarted || now - FStart >= FInterval) {
    FStarted = true;
    FStart = now;
    FPassed = 0;
  }
  if (FPassed >= FLines) {
    ++FHeld;
    return std::string();
  }
  ++FPassed;
  if (FHeld == 0) return line;
  const std::string out = line + " (" + std::to_string(FHeld) + " more of these not logged)";
  FHeld = 0;
  return out;
}

}  // namespace chatserver
