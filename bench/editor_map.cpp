// The 2D map on a 1920 x 1080 view (8-bit work surface of the memory display, with its scene):
// a full redraw of the visible squares at each zoom beside memcpy of one 8-bit frame, and a
// 12-pixel scroll step (the picture moved by one overlapping copy, the exposed strip drawn)
// beside the full redraw and beside that one overlapping copy of the frame alone. The map is
// 256 x 256 cells of the test texture set with painted terrain and the map-cell grid on; the view
// stays inside it (at zoom 2 the map is narrower than the view: it is centred across, the rest
// cleared, and the step scrolls down). The
// table at the end gives the ratios the goals speak of (best of several runs each, same run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/benchdisplay.h"
#include "bench/besttime.h"
#include "bench/runfolder.h"
#include "display/ddblit.h"
#include "editor/map/cntlib.h"
#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "lib/exc/exc.h"
#include "scene/ddscene.h"
#include "tests/editor/support/mapdoc_fake.h"
#include "tests/editor/support/texset.h"

namespace {

constexpr int32_t kW = 1920, kH = 1080;
constexpr int kStep = 12;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  std::exit(1);
}

struct World {
  benchfs::Folder folder{"map"};
  RdbPtr db;
  CCntLib lib;
  edtest::FakeMapDoc doc;
  CEditMap map;
  std::shared_ptr<kv::DevScreen> screen;
  DdDisplayPtr display;
  DdScenePtr scene;
  MapView view;

  World() {
    const std::string path = edtest::WriteTextureSet(folder.path);
    db = cRdb32::New(path.c_str(), RDB_READ);
    if (excRun([&] { lib.Load(db.get(), db.get(), 1); }) != 0) die("cell library");
    doc.library = &lib;
    doc.textures = db.get();
    doc.gridMode = 1;
    if (map.Create(&doc, nullptr, {256, 256}, 1) != 0) die("map");
    paint();
    display = benchDisplay(&screen, 32, 8, kW, kH);
    DdScene* s = nullptr;
    if (ddSceneCreate(&s, display.get()) != 0) die("scene");
    scene.reset(s);
    view.display = display.get();
    view.scene = scene.get();
    view.width = kW;
    view.height = kH;
  }

  // Contours and stones on a third of the squares, cracks here and there.
  void paint() {
    std::mt19937 rng(5);
    const int code = excRun([&] {
      for (int k = 0; k < 6000; ++k) {
        const int x = 1 + static_cast<int>(rng() % 125), y = 1 + static_cast<int>(rng() % 125);
        const int level = static_cast<int>(rng() % 4);
        switch (rng() % 4) {
          case 0: map.PutContour(x, y, level, 0, 1 + static_cast<int>(rng() % 2), CNT_CONTOUR, 1); break;
          case 1: map.PutContour(x, y, level + 1, 0, 1, CNT_STONE, 1 + static_cast<int>(rng() % 10)); break;
          case 2: map.PutContour(x, y, 0, 1, 1, CNT_STONE, 1 + static_cast<int>(rng() % 3)); break;
          default: map.PutCrack(x, y, x + 1, y, 0, 1 + static_cast<int>(rng() % 4)); break;
        }
      }
    });
    if (code != 0) die("painting");
  }

  void zoom(int z) {
    view.zoom = z;
    map.Aux()->SetZoom(scene.get(), z);
    map.Aux()->SetViewSize(kW, kH, scene.get(), z);
    map.Aux()->CenterOn(view, 128, 128);
  }
  void redraw() {
    map.Aux()->DrawVisible(display.get(), scene.get(), DibRect{0, 0, kW, kH}, view.zoom, -1);
  }
  // One step right, the next back left: the same work each time, the view never leaves the map.
  // At zoom 2 the largest map (256 cells, 1280 pixels) is narrower than the view and is centred
  // across: there the step goes down and back up.
  void scroll() {
    const DdPoint d = view.zoom == 2 ? DdPoint{0, dir * kStep} : DdPoint{dir * kStep, 0};
    map.Aux()->ScrollBy(d, view);
    dir = -dir;
  }
  // The copy a step makes (across, or down at zoom 2).
  void copyFrame() {
    if (view.zoom == 2)
      ddCopyRect(display.get(), 0, 0, 0, kStep, kW, kH - kStep);
    else
      ddCopyRect(display.get(), 0, 0, kStep, 0, kW - kStep, kH);
  }
  // The least pixel work of a redraw: every square of the map on view takes the same P x P
  // picture (a square's rows copied as a redraw copies them), everything else is cleared;
  // nothing decides what a square shows.
  template <int P>
  void tilesOf(uint8_t* bits, int32_t pitch, DdPoint o, DdPoint e) {
    const int x0 = std::max(0, -o.x), y0 = std::max(0, -o.y);
    const int x1 = std::min(kW, e.x - o.x), y1 = std::min(kH, e.y - o.y);
    for (int y = 0; y < kH; ++y) {
      uint8_t* row = bits + static_cast<ptrdiff_t>(y) * pitch;
      if (y < y0 || y >= y1) {
        std::memset(row, 0, kW);
      } else {
        std::memset(row, 0, static_cast<size_t>(x0));
        std::memset(row + x1, 0, static_cast<size_t>(kW - x1));
      }
    }
    for (int sy = y0 - (y0 + o.y) % P; sy < y1; sy += P)
      for (int sx = x0 - (x0 + o.x) % P; sx < x1; sx += P) {
        const int l = std::max(sx, x0), t = std::max(sy, y0);
        const int r = std::min(sx + P, x1), b = std::min(sy + P, y1);
        uint8_t* dst = bits + static_cast<ptrdiff_t>(t) * pitch + l;
        if (r - l == P && b - t == P) {
          for (int k = 0; k < P; ++k) std::memcpy(dst + k * pitch, tile.data() + k * P, P);
        } else {
          for (int k = 0; k < b - t; ++k)
            std::memcpy(dst + k * pitch, tile.data() + (t - sy + k) * P + (l - sx),
                        static_cast<size_t>(r - l));
        }
      }
  }
  void tiles() {
    const CAuxMap& a = *map.Aux();
    const int P = a.PixelsPerSquare();
    tile.assign(static_cast<size_t>(P) * P, 7);
    DdLocked locked(display.get());
    const DdPoint o = a.GetOrigin(), e = a.GetExtent();
    if (P == 40) tilesOf<40>(locked.bits(), locked.pitch(), o, e);
    if (P == 20) tilesOf<20>(locked.bits(), locked.pitch(), o, e);
    if (P == 10) tilesOf<10>(locked.bits(), locked.pitch(), o, e);
  }
  std::vector<uint8_t> tile;
  int dir = 1;
};

World& world() {
  static World w;
  return w;
}

void BM_redraw(benchmark::State& st) {
  World& w = world();
  w.zoom(static_cast<int>(st.range(0)));
  st.SetLabel("full redraw of 1920x1080 at zoom " + std::to_string(st.range(0)));
  for (auto _ : st) w.redraw();
}

void BM_scroll(benchmark::State& st) {
  World& w = world();
  w.zoom(static_cast<int>(st.range(0)));
  w.redraw();
  st.SetLabel("12-pixel scroll step at zoom " + std::to_string(st.range(0)));
  for (auto _ : st) w.scroll();
}

void BM_copy(benchmark::State& st) {
  World& w = world();
  w.zoom(0);
  st.SetLabel("one overlapping copy of the frame, 12 pixels over");
  for (auto _ : st) w.copyFrame();
}

void BM_memcpy(benchmark::State& st) {
  std::vector<uint8_t> a(size_t{kW} * kH, 3), b(size_t{kW} * kH, 4);
  st.SetLabel("memcpy of a 1920x1080 8-bit frame");
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int z = 0; z < 3; ++z) {
    benchmark::RegisterBenchmark("map_redraw", BM_redraw)->Arg(z);
    benchmark::RegisterBenchmark("map_scroll", BM_scroll)->Arg(z);
  }
  benchmark::RegisterBenchmark("frame_copy", BM_copy);
  benchmark::RegisterBenchmark("memcpy", BM_memcpy);
  benchmark::RunSpecifiedBenchmarks();

  World& w = world();
  const double floor = benchtime::memcpyBest(size_t{kW} * kH, 50);
  std::printf("\nratios (best of 20 passes; memcpy of a 1920x1080 8-bit frame %.1f us):\n",
              floor * 1e6);
  for (int z = 0; z < 3; ++z) {
    w.zoom(z);
    const double copy = benchtime::bestOf(50, [&] { w.copyFrame(); });
    const double full = benchtime::bestOf(20, [&] { w.redraw(); });
    const double step = benchtime::bestOf(20, [&] { w.scroll(); });
    const double tiles = benchtime::bestOf(20, [&] { w.tiles(); });
    std::printf("  zoom %d: full redraw / memcpy %5.2f (floor %5.2f)   scroll step / frame copy "
                "%4.2f   scroll step / full redraw %5.3f (floor %5.3f)\n",
                z, full / floor, tiles / floor, step / copy, step / full, copy / full);
  }
  std::printf("floors: a full redraw's least pixel work (one square's picture copied to every "
              "square of the map on view, the rest cleared); a scroll step's one overlapping copy "
              "of the frame\n");
  std::printf("goals: full redraw within 3x memcpy at zoom 0 and 6x at zoom 2; a scroll step "
              "within 1.5x the frame copy and under 1/3 of a full redraw\n");
  benchmark::Shutdown();
  return 0;
}
