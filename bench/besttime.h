// The best of several timed runs, in seconds: the figure the benchmarks' ratios are built from,
// since the machine may be shared.
#pragma once

#include <algorithm>
#include <chrono>

namespace benchtime {

template <class Fn>
double bestOf(int reps, Fn&& fn) {
  double t = 1e30;
  for (int rep = 0; rep < reps; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    t = std::min(t, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return t;
}

}  // namespace benchtime
