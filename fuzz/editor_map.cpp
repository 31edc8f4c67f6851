// The mission map holder over a fuzzed "3D_MAP" record with its textures and meshes (the
// terrain-map input of fuzz/support/tmapinput.h; bits 3-4 of its flag byte choose the grid mode,
// bits 5-7 the level filter), drawn with the test texture set's cell library.
//
// A map the terrain reader accepts is taken by CEditMap::Create (or refused with 6) and then
// drawn on a memory display at each zoom, where a scroll step must leave the same picture as a
// full redraw; its height image is rebuilt whole and in part; the tool pick runs on every square
// and level; it is exported (a bitmap of the map's size with the palette) and saved, and the
// "SMALL_MAP" written passes dibCheck and "3D_MAP" reads back to the same grid.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/map/cntlib.h"
#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "editor/map/smallmap.h"
#include "fuzz/support/texlib.h"
#include "fuzz/support/tmapinput.h"
#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "tests/editor/support/cells.h"
#include "tests/editor/support/mapdoc_fake.h"
#include "tests/editor/support/texset.h"
#include "tests/scene/scene_oracle.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "map holder fuzz: %s\n", what);
  std::abort();
}

std::vector<uint8_t> pixels(scenetest::Stage& s) {
  kv::DevBuffer& b = s.d()->work->buffer();
  std::vector<uint8_t> p;
  for (int32_t y = 0; y < b.height(); ++y) p.insert(p.end(), b.row(y), b.row(y) + b.width());
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzdb::TextureLibrary library;
  const int flags = size > 0 ? data[0] : 0;
  RdbPtr db = tmapinput::database(data, size);
  if (!db) fail("no database");
  if (excRun([&] { fuzzdb::putPalette(db.get(), "PALETTE", 0x010203); }) != 0) fail("palette");

  edtest::FakeMapDoc doc;
  doc.library = &library.lib;
  doc.textures = db.get();
  doc.gridMode = (flags >> 3) & 3;
  CEditMap map;
  const int created = map.Create(&doc, db.get(), {0, 0}, 1);
  if (created == 6) return 0;
  if (created != 0) fail("create result");
  CAuxMap& aux = *map.Aux();
  const int W = aux.Grid()->width, H = aux.Grid()->height;
  const int filter = ((flags >> 5) & 7) > 5 ? -1 : (flags >> 5) & 7;

  scenetest::Config cfg;
  cfg.w = 97;
  cfg.h = 61;
  scenetest::Stage stage(cfg);
  MapView view;
  view.display = stage.d();
  view.scene = stage.s();
  view.width = cfg.w;
  view.height = cfg.h;
  view.levelFilter = filter;
  const DibRect all{0, 0, cfg.w, cfg.h};
  const int code = excRun([&] {
    for (int zoom = 0; zoom < 3; ++zoom) {
      view.zoom = zoom;
      aux.SetZoom(view.scene, zoom);
      aux.SetViewSize(cfg.w, cfg.h, view.scene, zoom);
      aux.DrawVisible(view.display, view.scene, all, zoom, filter);
      const DdPoint steps[] = {{13, 7}, {-(40 >> zoom), 3}, {-5, -(20 >> zoom)}};
      for (const DdPoint& d : steps) {
        aux.ScrollBy(d, view);
        const std::vector<uint8_t> scrolled = pixels(stage);
        aux.DrawVisible(view.display, view.scene, all, zoom, filter);
        if (pixels(stage) != scrolled) fail("a scroll step differs from a full redraw");
      }
    }
    aux.Rebuild(-1, nullptr);
    const MapSquares part{W / 3, H / 4, W - 2, H + 5};
    aux.Rebuild(filter, &part);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int level = 0; level < 6; ++level) aux.PickTool(x, y, level);
    aux.SetZoom(nullptr, 2);
    DibPtr exported = aux.ExportBitmap(2, MapExportOptions{});
    if (dibCheck(exported.get(), dibSize(exported.get())) != 0 || dibWidth(exported.get()) != 10 * W ||
        dibRows(exported.get()) != 10 * H)
      fail("export");
  });
  if (code != 0) fail("drawing raised");

  RdbPtr out = fuzzdb::fresh("SAVED");
  if (!out) fail("no output database");
  if (map.Save(out.get()) != 1) {
    // Only a map without pieces cannot be stored.
    if (tmapCellCount(map.Map()) != 0) fail("save");
    return 0;
  }
  RdbData small = out->RecGet(M_AOBJ, SMALL_MAP_RECORD, 0);
  if (!small || excRun([&] { dibCheck(small.data(), small.size()); }) != 0) fail("small map");
  const Dib* d = reinterpret_cast<const Dib*>(small.data());
  if (dibWidth(d) != SMALL_MAP_SIDE || dibRows(d) != SMALL_MAP_SIDE || small.size() != dibSize(d))
    fail("small map size");
  // The record says cell size 32: the input's textures fit it only when they were made for it.
  TMapPtr back;
  const int reloaded = excRun([&] { back = tmapLoad(out.get(), "3D_MAP", db.get(), db.get()); });
  if (reloaded != 0) {
    if (reloaded == ERR_INVDATA && map.Map()->cellSize != CMap3D::kCellSize) return 0;
    fail("reload");
  }
  if (!edtest::SameCells(tmapGridBuild(back.get())->cells, aux.Grid()->cells)) fail("saved map differs");
  return 0;
}
