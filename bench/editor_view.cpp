// The map view's controller on a 1920 x 1080 client over a 128 x 128-cell map of the test texture
// set with painted terrain, in 2D at zoom 0.
//
// - An idle tick (the mouse still, no scrolling) with 1,000 map objects, beside its floor: the
//   bare broadcast of the tick to the same objects and the scene's present of the same state.
// - A stone brush dragged over 100 squares (each paint with its undo record, its 7 x 7 redraw,
//   the 3D map's refresh of those squares and the cover grid's rebuild, then the tick that
//   presents it), beside 100 full redraws of the view. The drag is undone between runs, outside
//   the time, so every run paints the same squares over the same terrain.
//
// The table at the end gives the ratios the goals speak of (best of several runs each, same run),
// and beneath the paint the floor its 3D refresh sets (the terrain masks of 7 x 7 squares).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "bench/besttime.h"
#include "bench/viewworld.h"

namespace {

using viewbench::World;
using viewbench::kSquares;

World& world() {
  static World w;
  return w;
}

void BM_idleTick(benchmark::State& st) {
  World& w = world();
  st.SetLabel("idle tick, 1000 objects");
  for (auto _ : st) w.tick();
}

void BM_idleFloor(benchmark::State& st) {
  World& w = world();
  st.SetLabel("floor: tick broadcast to 1000 objects and the present");
  for (auto _ : st) w.floorTick();
}

void BM_drag(benchmark::State& st) {
  World& w = world();
  st.SetLabel("brush drag over 100 squares");
  for (auto _ : st) {
    w.drag();
    st.PauseTiming();
    w.undoDrag();
    st.ResumeTiming();
  }
}

void BM_redraws(benchmark::State& st) {
  World& w = world();
  st.SetLabel("100 full redraws of 1920x1080");
  for (auto _ : st) w.fullRedraws();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("view_idle_tick", BM_idleTick);
  benchmark::RegisterBenchmark("view_idle_floor", BM_idleFloor);
  benchmark::RegisterBenchmark("view_brush_drag", BM_drag)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("view_full_redraws", BM_redraws)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();

  World& w = world();
  const double tick = benchtime::bestOf(200, [&] { w.tick(); });
  const double floor = benchtime::bestOf(200, [&] { w.floorTick(); });
  double drag = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    drag = std::min(drag, benchtime::bestOf(1, [&] { w.drag(); }));
    w.undoDrag();
  }
  const double redraws = benchtime::bestOf(3, [&] { w.fullRedraws(); });
  const double refresh = benchtime::bestOf(3, [&] { w.refreshes3D(); });
  std::printf("\nratios (best of several runs):\n");
  std::printf("  idle tick / its floor        %5.2f   (%.1f us / %.1f us)   goal <= 1.2\n",
              tick / floor, tick * 1e6, floor * 1e6);
  // The paint's goal is set against what it cannot do without: the 3D map's refresh of the
  // squares it painted, which alone costs more than a quarter of a full redraw; the paint adds its
  // undo record, its 2D redraw and the cover grid.
  std::printf("  painted square / full redraw %5.3f   (%.1f us / %.1f us)\n", drag / redraws,
              drag / kSquares * 1e6, redraws / kSquares * 1e6);
  std::printf("  painted square / its 3D refresh floor %5.2f   (%.1f us / %.1f us)   goal <= 3\n",
              drag / refresh, drag / kSquares * 1e6, refresh / kSquares * 1e6);
  benchmark::Shutdown();
  return 0;
}
