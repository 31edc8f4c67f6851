// The best of several timed runs, in seconds: the figure the benchmarks' ratios are built from,
// since the machine may be shared.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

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

// The best time of one memcpy of `bytes` bytes: the floor the pixel benchmarks compare with.
inline double memcpyBest(size_t bytes, int reps) {
  std::vector<unsigned char> a(bytes, 3), b(bytes, 4);
  volatile unsigned char sink = 0;
  const double t = bestOf(reps, [&] {
    std::memcpy(b.data(), a.data(), a.size());
    sink = b[bytes / 2];
  });
  (void)sink;
  return t;
}

}  // namespace benchtime
