// qSort beside std::sort and the C library's qsort on the same data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "lib/tbl/qsort.h"

namespace {

// The fixed seed makes every call with the same n and shape return the same vector, so all three
// sorts and the ratio pass in main sort identical data. Shape 1 is ascending; any shape other than
// 0 or 1 gives the values 0 to 15.
std::vector<int> data(size_t n, int shape) {
  std::mt19937 rng(42);
  std::vector<int> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = shape == 0 ? static_cast<int>(rng()) : shape == 1 ? static_cast<int>(i)
                                                             : static_cast<int>(rng() % 16);
  return v;
}

// memcpy makes no alignment assumption. (x > y) - (x < y) gives -1, 0 or 1 without the overflow
// that x - y could hit on random ints.
int cmpInt(const void* a, const void* b) {
  int x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return (x > y) - (x < y);
}

void BM_qSort(benchmark::State& st) {
  auto src = data(static_cast<size_t>(st.range(0)), static_cast<int>(st.range(1)));
  for (auto _ : st) {
    // A fresh copy each iteration, so no sort runs on sorted output; the copy's time is part of
    // the measurement.
    auto v = src;
    qSort(v.data(), v.size(), sizeof(int), cmpInt);
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_libc_qsort(benchmark::State& st) {
  auto src = data(static_cast<size_t>(st.range(0)), static_cast<int>(st.range(1)));
  for (auto _ : st) {
    auto v = src;
    std::qsort(v.data(), v.size(), sizeof(int), cmpInt);
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_std_sort(benchmark::State& st) {
  auto src = data(static_cast<size_t>(st.range(0)), static_cast<int>(st.range(1)));
  for (auto _ : st) {
    auto v = src;
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

// Shapes: 0 random, 1 sorted, 2 few distinct keys.
void args(benchmark::internal::Benchmark* b) {
  for (int shape : {0, 1, 2}) b->Args({100000, shape});
}

BENCHMARK(BM_qSort)->Apply(args);
BENCHMARK(BM_libc_qsort)->Apply(args);
BENCHMARK(BM_std_sort)->Apply(args);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Print the ratio of ours to each peer per shape from the same run.
  std::printf("\nratio (time of qSort / peer), 100000 ints:\n");
  static const char* names[] = {"random", "sorted", "few keys"};
  for (int shape = 0; shape < 3; ++shape) {
    auto src = data(100000, shape);
    // Best of five, each on a fresh copy taken before the clock starts, so unlike the benchmarks
    // above, copying is not timed.
    auto timeOf = [&](auto sortFn) {
      double best = 1e30;
      for (int rep = 0; rep < 5; ++rep) {
        auto v = src;
        auto t0 = std::chrono::steady_clock::now();
        sortFn(v);
        double d = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, d);
      }
      return best;
    };
    // A ratio below 1 means qSort was faster: 0.004 s against 0.008 s prints 0.50.
    double ours = timeOf([](std::vector<int>& v) { qSort(v.data(), v.size(), 4, cmpInt); });
    double libc = timeOf([](std::vector<int>& v) { std::qsort(v.data(), v.size(), 4, cmpInt); });
    double stds = timeOf([](std::vector<int>& v) { std::sort(v.begin(), v.end()); });
    std::printf("  %-9s vs qsort %.2f   vs std::sort %.2f\n", names[shape], ours / libc, ours / stds);
  }
  benchmark::Shutdown();
  return 0;
}
