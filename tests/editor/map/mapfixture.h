// What the map-holder tests share: the test texture set opened once with its cell library (with
// images), a map holder over it with a fake document, terrain painted with a seeded random source,
// and a memory display with a scene for the 2D drawing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "editor/map/cntlib.h"
#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "lib/rdb/rdb.h"
#include "tests/editor/support/mapdoc_fake.h"
#include "tests/editor/support/seeded_random.h"
#include "tests/editor/support/texset.h"
#include "tests/scene/scene_oracle.h"

namespace maptest {

struct Library {
  RdbPtr db = cRdb32::New(edtest::SharedTextureSet().c_str(), RDB_READ);
  CCntLib lib;
  Library() { lib.Load(db.get(), db.get(), 1); }
};
inline Library& library() {
  static Library l;
  return l;
}

// A new map of w x h cells (floor everywhere) with its document.
struct World {
  edtest::SeededRandom random{7};
  edtest::FakeMapDoc doc;
  CEditMap map;
  int refreshes = 0;

  explicit World(int w = 64, int h = 48) {
    doc.library = &library().lib;
    doc.textures = library().db.get();
    EXPECT_EQ(map.Create(&doc, nullptr, {w, h}, 1), 0);
    // As the view does: the squares around a tool's square into the map.
    map.SetRefresh([this](int x, int y, int reach) {
      ++refreshes;
      map.UpdateCells3D(x - reach, y - reach, 2 * reach + 1, 2 * reach + 1, -1);
    });
    doc.calls.clear();
  }
  CAuxMap& aux() { return *map.Aux(); }
  TMapGrid& grid() { return *map.Aux()->Grid(); }
  std::vector<MapCell> cells() { return grid().cells; }

  // Contours, stones, cracks and blocks on some squares of the inner part, through the tools.
  void paint(int count, uint32_t seed = 3) {
    EXPECT_EQ(excRun([&] { paintSome(count, seed); }), 0);
    doc.calls.clear();
    refreshes = 0;
  }
  void paintSome(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    const int W = grid().width, H = grid().height;
    for (int k = 0; k < count; ++k) {
      const int x = 1 + static_cast<int>(rng() % static_cast<unsigned>(W - 3));
      const int y = 1 + static_cast<int>(rng() % static_cast<unsigned>(H - 3));
      const int level = static_cast<int>(rng() % 4), layer = 1 + static_cast<int>(rng() % 2);
      switch (rng() % 5) {
        case 0: map.PutContour(x, y, level, 0, layer, CNT_CONTOUR, 1 + static_cast<int>(rng() % 2)); break;
        case 1: map.PutContour(x, y, level + 1, 0, layer, CNT_STONE, 1 + static_cast<int>(rng() % 10)); break;
        case 2: map.PutContour(x, y, 0, 1, 1, CNT_STONE, 1 + static_cast<int>(rng() % 3)); break;
        case 3: map.PutCrack(x, y, x + 1, y, 0, 1 + static_cast<int>(rng() % 4)); break;
        default: map.PutContour(x, y, level, 0, layer, CNT_CRACK_BLOCK, 17); break;
      }
    }
  }
};

// A memory display of w x h with a scene, and the view the holders read.
struct Screen {
  scenetest::Config cfg;
  std::unique_ptr<scenetest::Stage> stage;
  MapView view;

  Screen(int w, int h, int zoom = 0) {
    cfg.w = w;
    cfg.h = h;
    stage = std::make_unique<scenetest::Stage>(cfg);
    view.display = stage->d();
    view.scene = stage->s();
    view.zoom = zoom;
    view.width = w;
    view.height = h;
  }
  kv::DevBuffer& work() { return stage->d()->work->buffer(); }
  std::vector<uint8_t> pixels() {
    std::vector<uint8_t> p;
    for (int32_t y = 0; y < cfg.h; ++y) p.insert(p.end(), work().row(y), work().row(y) + cfg.w);
    return p;
  }
  uint8_t at(int x, int y) { return static_cast<uint8_t>(work().pixel(x, y)); }
  void scramble(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < cfg.h; ++y)
      for (int32_t x = 0; x < cfg.w; ++x) work().row(y)[x] = static_cast<uint8_t>(rng());
  }
};

// The holder's 2D state at the view's zoom and size, drawn whole.
inline void showAll(World& w, Screen& s) {
  w.aux().SetZoom(s.view.scene, s.view.zoom);
  w.aux().SetViewSize(s.view.width, s.view.height, s.view.scene, s.view.zoom);
  w.aux().DrawVisible(s.view.display, s.view.scene, DibRect{0, 0, s.view.width, s.view.height},
                      s.view.zoom, s.view.levelFilter);
}

// The first client pixel where two pictures differ, as text; empty when equal.
inline std::string firstDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i])
      return "at " + std::to_string(i % w) + "," + std::to_string(i / w) + ": " +
             std::to_string(a[i]) + " vs " + std::to_string(b[i]);
  return a.size() == b.size() ? "" : "sizes";
}

}  // namespace maptest
