// The Dib conversions, keyed blits, copies and 2x scaling on a 1024 x 768 picture, beside a
// memcpy of the destination's bytes as the floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench/besttime.h"
#include "media/dib/dib.h"

namespace {

constexpr int W = 1024, H = 768;

// Builds a W x H picture of `bits` bits and fills every byte after DIB_HEADER_SIZE with values 0
// to 63 from a fixed seed, so each run converts the same picture. On average one byte in 64 is 0,
// the key that the dibBlit cases pass.
DibPtr source(int bits) {
  std::mt19937 rng(3);
  DibPtr d(dibCreate(W, H, bits, bits == 8 ? 256 : 0, 1));
  unsigned char* p = dibBytes(d.get()) + DIB_HEADER_SIZE;
  for (uint64_t i = 0; i < dibSize(d.get()) - DIB_HEADER_SIZE; ++i)
    p[i] = static_cast<unsigned char>(rng() % 64);  // many key-coloured (0) pixels
  return d;
}

// One timed operation: `name` labels it, `dstBits` picks the depth of the destination built for
// it, and `run` converts the whole W x H picture into the destination it is given.
struct Case {
  const char* name;
  int dstBits;
  std::function<void(Dib* dst)> run;
};

// Function-local statics, so each source picture is built once, on first use, and then shared by
// every benchmark and by the table in main.
const DibPtr& src8() {
  static DibPtr d = source(8);
  return d;
}
const DibPtr& src24() {
  static DibPtr d = source(24);
  return d;
}

// The lambdas capture raw pointers to the static sources, which live until the program ends.
// BM_case picks an entry by its index, so the order here and the DenseRange registered below must
// match.
std::vector<Case> cases() {
  const Dib* s8 = src8().get();
  const Dib* s24 = src24().get();
  return {
      {"dib8to16", 16, [=](Dib* d) { dib8to16(d, nullptr, 0, 0, s8, nullptr, 0, 0, W, H); }},
      {"dib8to24", 24, [=](Dib* d) { dib8to24(d, nullptr, 0, 0, s8, nullptr, 0, 0, W, H); }},
      {"dib24to16", 16, [=](Dib* d) { dib24to16(d, nullptr, 0, 0, s24, nullptr, 0, 0, W, H); }},
      {"dibBlit 8->8 key", 8,
       [=](Dib* d) { dibBlit(d, nullptr, 0, 0, s8, nullptr, 0, 0, W, H, 0); }},
      {"dibBlit 8->16 key", 16,
       [=](Dib* d) { dibBlit(d, nullptr, 0, 0, s8, nullptr, 0, 0, W, H, 0); }},
      {"dibBlit 8->32 key", 32,
       [=](Dib* d) { dibBlit(d, nullptr, 0, 0, s8, nullptr, 0, 0, W, H, 0); }},
      {"dibCopyConvert 8", 8,
       [=](Dib* d) { dibCopyConvert(d, nullptr, 0, 0, s8, nullptr, 0, 0, W, H); }},
  };
}

DibPtr destination(int bits) { return DibPtr(dibCreate(W, H, bits, bits == 16 ? 3 : 0, 1)); }

// The counter holds the pixels processed, and kIsRate has the library divide it by the elapsed
// time. For example, 1000 iterations take 1000 * 786432 / 1e6 = 786.4 Mpx; over 2 s that gives
// 393.2 Mpx/s.
void setRate(benchmark::State& st) {
  st.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(st.iterations()) * W * H / 1e6,
                                            benchmark::Counter::kIsRate);
}

// The destination is built before the loop, so only `run` is timed. ClobberMemory stops its writes
// from being dropped.
void BM_case(benchmark::State& st) {
  Case c = cases()[static_cast<size_t>(st.range(0))];
  st.SetLabel(c.name);
  DibPtr dst = destination(c.dstBits);
  for (auto _ : st) {
    c.run(dst.get());
    benchmark::ClobberMemory();
  }
  setRate(st);
}

// Scales a 512 x 384 source up to 1024 x 768, each side doubled. The source pixels are left as
// dibCreate made them. The rate counts destination pixels.
void BM_imgScale2x(benchmark::State& st) {
  int bits = static_cast<int>(st.range(0));
  DibPtr s(dibCreate(W / 2, H / 2, bits, bits == 8 ? 256 : 3, 1));
  DibPtr dst(dibCreate(W, H, bits, bits == 8 ? 256 : 3, 1));
  for (auto _ : st) {
    imgScale(dst.get(), nullptr, s.get(), nullptr, W, H);
    benchmark::ClobberMemory();
  }
  setRate(st);
}

void BM_memcpyFloor(benchmark::State& st) {
  int bits = static_cast<int>(st.range(0));
  // Holds the destination's byte count. At 24 bits this is 1024 * 768 * 3 = 2,359,296 bytes.
  std::vector<unsigned char> a(static_cast<size_t>(W) * H * bits / 8), b(a.size());
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  st.SetLabel(std::to_string(bits) + "-bit destination bytes");
  setRate(st);
}

// Indices 0 to 6 cover the seven entries of cases().
BENCHMARK(BM_case)->DenseRange(0, 6);
BENCHMARK(BM_imgScale2x)->Arg(8)->Arg(16);
BENCHMARK(BM_memcpyFloor)->Arg(8)->Arg(16)->Arg(24)->Arg(32);

template <class Fn>
double bestOf(Fn&& fn) {
  return benchtime::bestOf(20, fn);
}

}  // namespace

// After the registered benchmarks, each case's best-of-20 time is divided by a best-of-20 memcpy
// of as many bytes as its destination holds. A printed 2.0 means the case took twice as long as
// the copy.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\ntime / memcpy of the destination's bytes (1024 x 768):\n");
  for (const Case& c : cases()) {
    DibPtr dst = destination(c.dstBits);
    std::vector<unsigned char> a(static_cast<size_t>(W) * H * c.dstBits / 8), b(a.size());
    double ours = bestOf([&] { c.run(dst.get()); });
    double floor = bestOf([&] {
      std::memcpy(b.data(), a.data(), a.size());
      benchmark::DoNotOptimize(b.data());
    });
    std::printf("  %-20s %5.1f\n", c.name, ours / floor);
  }
  benchmark::Shutdown();
  return 0;
}
