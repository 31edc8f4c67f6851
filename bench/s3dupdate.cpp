// The renderer's per-tick update on a 1920 x 1080 view with a 32-bit screen:
//   tick/N/zoom      Update + the display scene's render with N animated objects (every frame
//                    changes, 10 % move), at the 100, 67 and 40 % zoom classes
//   full/N           a full repaint (Invalidate, Update, ddSceneRender) with 0 and 1000 objects
//   memcpy           memcpy of one 1920 x 1080 frame at screen depth (4 bytes a pixel): the floor
//   sort/N/flat      the object pass (projection, dirty rectangles, draw list, qSort) with N
//                    objects all at one depth (a top view of flat ground: only the sequence
//                    tie-break orders them), beside sort/N/spread with N different depths
// Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/besttime.h"
#include "tests/scene3d/obj_fixture.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

struct World {
  std::unique_ptr<objtest::ObjStage> t;
  std::vector<int32_t> ids;
  uint32_t tick = 0;

  World(int n, int zoom, int mode = 0, bool flat = false) {
    t = std::make_unique<objtest::ObjStage>(W, H, 1, 8, 32);
    cScene3D& s = t->s;
    const double k = zoom == 100 ? 1.0 : zoom == 67 ? 1.45 : 2.2;
    s.SetView(mode, 0, 0);
    s.SetWorldRect(-W / 2.0 * k, W / 2.0 * k, -H / 2.0 * k, H / 2.0 * k);
    t->terrain();
    for (int i = 0; i < n; ++i) {
      int32_t id = -1;
      s.ObjAdd(&id, 2, nullptr, 0, 0, 12, 20, t.get());
      s.ChanSet(id, 0, 4, t->frames(4), 1);
      s.ChanSet(id, 1, 2, t->frames(2), 1);
      const float x = static_cast<float>(t->rng() % (W - 60)) - (W - 60) / 2.0f;
      const float y = static_cast<float>(t->rng() % (H - 60)) - (H - 60) / 2.0f;
      s.ObjSetPos(id, static_cast<float>(x * k), static_cast<float>(y * k),
                  flat ? 0.0f : static_cast<float>(t->rng() % 60) - 30);
      s.ObjShow(id, 0);
      ids.push_back(id);
    }
    t->update();
  }
  // One editor tick: every object animates, one in ten moves.
  void animate() {
    cScene3D& s = t->s;
    ++tick;
    for (size_t i = 0; i < ids.size(); ++i) {
      s.ChanSetFrame(ids[i], 0, -1);
      if ((i + tick) % 10 == 0) {
        const SceneObj& o = *s.Obj(ids[i]);
        s.ObjSetPos(ids[i], o.x + ((tick & 1) ? 3.0f : -3.0f), o.y, o.z);
      }
    }
  }
  void step() {
    animate();
    t->update();
  }
  void full() {
    t->s.Invalidate();
    t->update();
  }
};

void BM_tick(benchmark::State& st) {
  World w(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  for (auto _ : st) w.step();
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_full(benchmark::State& st) {
  World w(static_cast<int>(st.range(0)), 100);
  for (auto _ : st) w.full();
}

void BM_memcpy(benchmark::State& st) {
  std::vector<uint8_t> a(size_t{W} * H * 4, 1), b(size_t{W} * H * 4, 0);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(a.size()));
}

void BM_sort(benchmark::State& st) {
  World w(static_cast<int>(st.range(0)), 100, 12, st.range(1) != 0);
  for (auto _ : st) {
    w.t->s.Invalidate();
    benchmark::DoNotOptimize(w.t->s.ObjectPass());
  }
  st.SetLabel(st.range(1) ? "one depth" : "spread depths");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int n : {100, 1000})
    for (int z : {100, 67, 40})
      benchmark::RegisterBenchmark("s3d_tick", BM_tick)->Args({n, z})->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("s3d_full", BM_full)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("s3d_memcpy", BM_memcpy)->Unit(benchmark::kMillisecond);
  for (int n : {1000, 4000})
    benchmark::RegisterBenchmark("s3d_sort", BM_sort)->Args({n, 1})->Args({n, 0})->Unit(
        benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();

  World w(1000, 100), bare(0, 100);
  const double full = benchtime::bestOf(15, [&] { w.full(); });
  const double fullBare = benchtime::bestOf(15, [&] { bare.full(); });
  std::vector<uint8_t> a(size_t{W} * H * 4, 1), b(size_t{W} * H * 4, 0);
  const double copy = benchtime::bestOf(30, [&] {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  });
  const double tick = benchtime::bestOf(15, [&] { w.step(); });
  World flat(4000, 100, 12, true), spread(4000, 100, 12, false);
  const double tFlat = benchtime::bestOf(10, [&] {
    flat.t->s.Invalidate();
    flat.t->s.ObjectPass();
  });
  const double tSpread = benchtime::bestOf(10, [&] {
    spread.t->s.Invalidate();
    spread.t->s.ObjectPass();
  });
  std::printf("\nmemcpy of the 32-bit 1920x1080 frame: %.2f ms\n", copy * 1e3);
  std::printf("full repaint, terrain only: %.2f ms, ratio %.2f (goal <= 2)\n", fullBare * 1e3,
              fullBare / copy);
  std::printf("full repaint, 1000 objects: %.2f ms, ratio %.2f\n", full * 1e3, full / copy);
  std::printf("tick with 1000 animated objects: %.2f ms (%.1f x the frame memcpy)\n", tick * 1e3,
              tick / copy);
  std::printf("object pass, 4000 objects at one depth / at spread depths: %.2f\n",
              tFlat / tSpread);
  benchmark::Shutdown();
  return 0;
}
