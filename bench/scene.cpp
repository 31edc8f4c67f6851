// The scene render pass on a 1920 x 1080 view (8-bit work surface presented to a 32-bit screen)
// with 100, 1000 and 5000 sprite items of 64 x 64: a full repaint, and passes that move 1, 10 or
// 100 items; beside memcpy of one 1920 x 1080 frame at the screen's depth in the same run. The
// table at the end gives the ratios the goals speak of (best of several runs each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchdisplay.h"
#include "bench/besttime.h"
#include "display/dddisplay.h"
#include "media/rle/rle.h"
#include "scene/ddscene.h"

namespace {

using namespace kv;

constexpr int32_t kW = 1920, kH = 1080, kItem = 64;

struct World {
  std::shared_ptr<DevScreen> screen;
  DdDisplayPtr display;
  DdScenePtr scene;
  std::vector<RleSpritePtr> sprites;
  std::vector<const RleSprite*> frames;
  std::vector<int32_t> ids;
  std::mt19937 rng{1};

  explicit World(int items) : display(benchDisplay(&screen, 32, 8, kW, kH)) {
    DdScene* s = nullptr;
    if (ddSceneCreate(&s, display.get()) != 0) {
      std::fprintf(stderr, "bench: no scene\n");
      std::exit(1);
    }
    scene.reset(s);
    DevBuffer& b = display->work->buffer();
    for (int32_t y = 0; y < b.height(); ++y)
      for (int32_t x = 0; x < b.width(); ++x) b.row(y)[x] = static_cast<uint8_t>(rng());
    // Eight round-ish sprites: opaque middles, transparent corners.
    for (int k = 0; k < 8; ++k) {
      DibPtr dib(dibCreate(kItem, kItem, 8, 256, 1));
      for (int32_t y = 0; y < kItem; ++y)
        for (int32_t x = 0; x < kItem; ++x) {
          int32_t dx = x - 32, dy = y - 32;
          *dibPixelPtr(dib.get(), nullptr, x, y) =
              dx * dx + dy * dy < 30 * 30 ? static_cast<uint8_t>(1 + (x * 7 + y + k) % 250) : 0;
        }
      RleSprite* out = nullptr;
      rlePack(&out, dib.get(), nullptr, 0);
      sprites.emplace_back(out);
      frames.push_back(out);
    }
    for (int i = 0; i < items; ++i) {
      int32_t id = -1;
      ddItemCreate(s, &id, static_cast<int32_t>(rng() % 50), 1,
                   &frames[static_cast<size_t>(i % 8)], DD_SRC_SPRITES, -1, -1, 0);
      ddItemMove(s, id, 0, static_cast<int32_t>(rng() % (kW - kItem)),
                 static_cast<int32_t>(rng() % (kH - kItem)));
      ids.push_back(id);
    }
    ddSceneRender(s);
  }
  // The memory screen logs every present for the tests; a real one keeps nothing.
  void repaintAll() {
    screen->clearPresentLog();
    scene->redraw = 1;
    scene->redrawAll = 1;
    ddSceneRender(scene.get());
  }
  void moveSome(int n) {
    screen->clearPresentLog();
    for (int k = 0; k < n; ++k) {
      int32_t id = ids[rng() % ids.size()];
      const DdItem& it = scene->items[static_cast<size_t>(id)];
      int32_t x = std::clamp<int32_t>(it.x + static_cast<int32_t>(rng() % 9) - 4, 0, kW - kItem);
      int32_t y = std::clamp<int32_t>(it.y + static_cast<int32_t>(rng() % 9) - 4, 0, kH - kItem);
      ddItemMove(scene.get(), id, 0, x, y);
    }
    ddSceneRender(scene.get());
  }
};

World& worldOf(int items) {
  static std::unique_ptr<World> worlds[4];
  int slot = items == 100 ? 0 : items == 200 ? 1 : items == 1000 ? 2 : 3;
  if (!worlds[slot]) worlds[slot] = std::make_unique<World>(items);
  return *worlds[slot];
}

void BM_repaint(benchmark::State& st) {
  World& w = worldOf(static_cast<int>(st.range(0)));
  st.SetLabel("full repaint, " + std::to_string(st.range(0)) + " items");
  for (auto _ : st) w.repaintAll();
}

void BM_move(benchmark::State& st) {
  World& w = worldOf(static_cast<int>(st.range(0)));
  st.SetLabel("move " + std::to_string(st.range(1)) + " of " + std::to_string(st.range(0)));
  for (auto _ : st) w.moveSome(static_cast<int>(st.range(1)));
}

void BM_floor(benchmark::State& st) {
  std::vector<uint8_t> a(size_t{kW} * kH * 4, 3), b(size_t{kW} * kH * 4, 4);
  st.SetLabel("memcpy of a 1920x1080 32-bit frame");
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int n : {100, 200, 1000, 5000}) {
    benchmark::RegisterBenchmark("scene", BM_repaint)->Args({n, 0});
    if (n != 200)
      for (int m : {1, 10, 100}) benchmark::RegisterBenchmark("scene", BM_move)->Args({n, m});
  }
  benchmark::RegisterBenchmark("floor", BM_floor);
  benchmark::RunSpecifiedBenchmarks();

  std::vector<uint8_t> a(size_t{kW} * kH * 4, 3), b(size_t{kW} * kH * 4, 4);
  double floor = benchtime::bestOf(20, [&] {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  });
  std::printf("\nratios (best of 10 passes; floor: memcpy of a 1920x1080 32-bit frame):\n");
  for (int n : {100, 200, 1000, 5000}) {
    World& w = worldOf(n);
    double full = benchtime::bestOf(10, [&] { w.repaintAll(); });
    std::printf("  %5d items: full repaint / floor %7.2f", n, full / floor);
    if (n != 200)
      for (int m : {1, 10, 100}) {
        double moved = benchtime::bestOf(10, [&] { w.moveSome(m); });
        std::printf("   move %3d / full repaint %6.3f", m, moved / full);
      }
    std::printf("\n");
  }
  std::printf("goals: full repaint with 200 items within 2x the floor; moving 10 of 1000 below "
              "0.05 of their full repaint\n");
  benchmark::Shutdown();
  return 0;
}
