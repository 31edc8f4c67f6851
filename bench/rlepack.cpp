// Sprite packing speed in megapixels per second on sprite-like pictures (a shaded body with an
// outline and a few cluster-coloured marks on a transparent background), beside a plain memcpy
// of the same pixels as the floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/besttime.h"
#include "lib/mem/mem.h"
#include "media/dib/dib.h"
#include "media/msk/msk.h"
#include "media/rle/rle.h"

namespace {

// A w x w picture: transparent (0) outside an ellipse; inside, bands of shade (runs of equal
// indices), a dark outline, dithered highlights and a patch of cluster colours 16-23.
DibPtr spriteLike(int w) {
  std::mt19937 rng(7);
  DibPtr d(dibCreate(w, w, 8, 0, 1));
  double c = (w - 1) / 2.0, rx = w * 0.45, ry = w * 0.35;
  for (int y = 0; y < w; ++y) {
    for (int x = 0; x < w; ++x) {
      double u = (x - c) / rx, v = (y - c) / ry, r = u * u + v * v;
      int p = 0;
      if (r < 0.92) {
        p = 40 + static_cast<int>((1 - r) * 12) + static_cast<int>(v * 4);
        if (((x + y) & 3) == 0 && u < -0.3 && v < -0.3) p = 60 + static_cast<int>(rng() % 3);
        if (u > 0.2 && u < 0.5 && std::fabs(v) < 0.2) p = 16 + static_cast<int>(rng() % 8);
      } else if (r < 1.0) {
        p = 1;
      }
      *dibPixelPtr(d.get(), nullptr, x, y) = static_cast<unsigned char>(p);
    }
  }
  return d;
}

void setRate(benchmark::State& st, int w) {
  st.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(st.iterations()) * w * w / 1e6,
                                            benchmark::Counter::kIsRate);
}

void BM_rlePack(benchmark::State& st) {
  int w = static_cast<int>(st.range(0));
  DibPtr d = spriteLike(w);
  size_t bytes = 0;
  for (auto _ : st) {
    RleSprite* s = nullptr;
    rlePack(&s, d.get(), nullptr, 0);
    bytes = rleSize(s);
    memFree(s);
  }
  setRate(st, w);
  st.counters["bytes/px"] = static_cast<double>(bytes) / (static_cast<double>(w) * w);
}

void BM_rlePackClust(benchmark::State& st) {
  int w = static_cast<int>(st.range(0));
  DibPtr d = spriteLike(w);
  for (auto _ : st) {
    RleSprite* s = nullptr;
    rlePackClust(&s, d.get(), nullptr, 16, static_cast<int>(st.range(1)), 0);
    memFree(s);
  }
  setRate(st, w);
}

void BM_mskPack(benchmark::State& st) {
  int w = static_cast<int>(st.range(0));
  DibPtr d = spriteLike(w);
  for (auto _ : st) {
    size_t n = 0;
    memFree(mskPack(d.get(), nullptr, 2, 0, &n));
  }
  setRate(st, w);
}

void BM_memcpyFloor(benchmark::State& st) {
  int w = static_cast<int>(st.range(0));
  DibPtr d = spriteLike(w);
  std::vector<unsigned char> out(static_cast<size_t>(dibStrideOf(d.get()) * w));
  for (auto _ : st) {
    std::memcpy(out.data(), dibBits(d.get()), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setRate(st, w);
}

BENCHMARK(BM_rlePack)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_rlePackClust)->Args({256, 1})->Args({256, 8});
BENCHMARK(BM_mskPack)->Arg(256);
BENCHMARK(BM_memcpyFloor)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Ours beside the floor, from one more timed pass each.
  std::printf("\nrlePack time / memcpy time, 256 x 256 sprite-like picture:\n");
  DibPtr d = spriteLike(256);
  std::vector<unsigned char> out(static_cast<size_t>(dibStrideOf(d.get()) * 256));
  auto best = [](auto fn) { return benchtime::bestOf(200, fn); };
  double pack = best([&] {
    RleSprite* s = nullptr;
    rlePack(&s, d.get(), nullptr, 0);
    memFree(s);
  });
  double copy = best([&] {
    std::memcpy(out.data(), dibBits(d.get()), out.size());
    benchmark::DoNotOptimize(out.data());
  });
  std::printf("  %.1f  (%.0f Mpx/s packing)\n", pack / copy, 256.0 * 256 / pack / 1e6);
  benchmark::Shutdown();
  return 0;
}
