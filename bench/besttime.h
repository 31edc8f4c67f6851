// The timing the benchmarks' ratio tables share.
#pragma once

#include <algorithm>
#include <chrono>

namespace benchtime {

// The shortest of `reps` timed runs of `fn`, in seconds: on a shared machine the fastest run is
// the one least disturbed.
template <class Fn>
double best(Fn&& fn, int reps) {
  double t = 1e30;
  for (int rep = 0; rep < reps; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    t = std::min(t, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return t;
}

}  // namespace benchtime
