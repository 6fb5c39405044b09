// A fine monotonic clock for budgets of a few milliseconds. GetTickCount will not do for them: under
// Wine it is refreshed only now and then, so a busy thread can see it stand still for tens of
// milliseconds.
#pragma once

#include <windows.h>

#include <cstdint>

// Milliseconds from a fixed point.
inline double MonotonicMs() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency);
}
