// The scene render pass on a 1920 x 1080 view (8-bit work surface presented to a 32-bit screen)
// with 100, 1000 and 5000 sprite items of 64 x 64: a full repaint, and passes that move 1, 10 or
// 100 items; beside memcpy of one 1920 x 1080 frame at the screen's depth in the same run. The
// table at the end gives the ratios the goals speak of (best of several runs each), and the least
// pixel work a move pass must do: each moved item's box restored from the background, every item
// the box meets redrawn clipped to it in z order, and the box presented, with the boxes and draws
// worked out beforehand (no item search, no lists), through the same drawer and converter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchdisplay.h"
#include "bench/besttime.h"
#include "display/dddisplay.h"
#include "display/ddrows.h"
#include "display/rledraw.h"
#include "media/rle/rle.h"
#include "scene/ddscene.h"

namespace {

using namespace kv;

constexpr int32_t kW = 1920, kH = 1080, kItem = 64;

// Where a moved item goes: up to 4 pixels either way, inside the view.
int32_t nudge(std::mt19937& rng, int32_t at, int32_t size) {
  return std::clamp<int32_t>(at + static_cast<int32_t>(rng() % 9) - 4, 0, size - kItem);
}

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
      int32_t x = nudge(rng, it.x, kW);
      int32_t y = nudge(rng, it.y, kH);
      ddItemMove(scene.get(), id, 0, x, y);
    }
    ddSceneRender(scene.get());
  }
};

// The pixel work alone of passes moving items, planned on a copy of the positions and replayed on
// the scene's surfaces.
struct PixelWork {
  struct Op {
    enum Kind { Restore, Draw, Present } kind;
    int32_t l, t, w, h;
    const RleSprite* sprite = nullptr;
    int32_t col = 0, row = 0;
  };
  World& w;
  std::vector<int32_t> x, y, z;
  std::vector<const RleSprite*> sprite;
  std::vector<RleHeader> box;  // each item's packed box within its frame
  std::vector<Op> ops;
  std::mt19937 rng{2};

  explicit PixelWork(World& world) : w(world) {
    for (size_t i = 0; i < w.ids.size(); ++i) {
      const DdItem& it = w.scene->items[static_cast<size_t>(w.ids[i])];
      x.push_back(it.x), y.push_back(it.y), z.push_back(it.z);
      sprite.push_back(w.frames[i % w.frames.size()]);  // as the world made them
      box.push_back(rleReadHeader(sprite.back()));
    }
  }
  bool meets(size_t j, int32_t l, int32_t t, int32_t r, int32_t bottom) const {
    const RleHeader& c = box[j];
    return x[j] + c.x < r && x[j] + c.x + c.width > l && y[j] + c.y < bottom &&
           y[j] + c.y + c.height > t;
  }
  // The boxes of one pass moving n items as moveSome does, and what each box needs.
  void plan(int n) {
    ops.clear();
    std::vector<size_t> met;
    for (int k = 0; k < n; ++k) {
      size_t i = rng() % x.size();
      const RleHeader& b = box[i];
      int32_t nx = nudge(rng, x[i], kW);
      int32_t ny = nudge(rng, y[i], kH);
      int32_t l = std::min(x[i], nx) + b.x, t = std::min(y[i], ny) + b.y;
      int32_t r = std::max(x[i], nx) + b.x + b.width;
      int32_t bottom = std::max(y[i], ny) + b.y + b.height;
      x[i] = nx, y[i] = ny;
      ops.push_back({Op::Restore, l, t, r - l, bottom - t});
      met.clear();
      for (size_t j = 0; j < x.size(); ++j)
        if (meets(j, l, t, r, bottom)) met.push_back(j);
      std::stable_sort(met.begin(), met.end(), [&](size_t a, size_t c) { return z[a] < z[c]; });
      for (size_t j : met) {
        const RleHeader& c = box[j];
        int32_t jl = std::max(l, x[j] + c.x), jt = std::max(t, y[j] + c.y);
        int32_t jr = std::min(r, x[j] + c.x + c.width);
        int32_t jb = std::min(bottom, y[j] + c.y + c.height);
        ops.push_back({Op::Draw, jl, jt, jr - jl, jb - jt, sprite[j], jl - (x[j] + c.x),
                       jt - (y[j] + c.y)});
      }
      ops.push_back({Op::Present, l, t, r - l, bottom - t});
    }
  }
  void replay() {
    DevBuffer& bg = w.display->work->buffer();
    DevBuffer& comp = w.display->spare->buffer();
    DevBuffer& screen = *w.screen->frameBuffer();
    const uint32_t* table = w.display->pixel32.get();
    for (const Op& o : ops) {
      uint8_t* at = comp.at(o.l, o.t);
      if (o.kind == Op::Restore)
        memCopyRect(at, comp.pitch(), bg.at(o.l, o.t), bg.pitch(), static_cast<size_t>(o.w), o.h);
      else if (o.kind == Op::Draw)
        rleDrawEx8(at, comp.pitch(), o.sprite, o.col, o.row, o.w, o.h, nullptr, nullptr, 0, 0, 0);
      else
        dibRows8to32(screen.at(o.l, o.t), screen.pitch(), at, comp.pitch(), o.w, o.h, table);
    }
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
  std::printf(
      "pixel work alone of moving 10 (boxes restored, met items redrawn, boxes presented):\n");
  for (int n : {100, 1000, 5000}) {
    World& w = worldOf(n);
    double full = benchtime::bestOf(10, [&] { w.repaintAll(); });
    PixelWork work(w);
    double least = 1e30;
    for (int rep = 0; rep < 10; ++rep) {
      work.plan(10);
      least = std::min(least, benchtime::bestOf(1, [&] { work.replay(); }));
    }
    std::printf("  %5d items: / full repaint %6.3f\n", n, least / full);
  }
  std::printf("goals: full repaint with 200 items within 2x the floor; moving 10 of 1000 below "
              "0.05 of their full repaint\n");
  benchmark::Shutdown();
  return 0;
}
