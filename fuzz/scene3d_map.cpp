// A terrain map from a fuzzed M_TMAP record with its meshes and textures (the input of the map
// load target, see fuzz/support/tmapinput.h), rendered in every view mode and render kind at
// magnifications from 0.4 to 150 pixels a world unit around a point the input picks, masked and
// composed, with the cover grid filled. Nothing may read or write outside its buffers, and the
// coarse grid stays a lower bound of the depth buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/support/tmapinput.h"
#include "lib/exc/exc.h"
#include "mediacache/tmap.h"
#include "scene3d/scene3d.h"
#include "scene3d/tmapmask.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "scene3d map fuzz: %s\n", what);
  std::abort();
}

void render(TMap* map, int mode, int kind, int zoom, uint32_t spot) {
  constexpr int W = 64, H = 48;
  cScene3D s;
  s.Init();
  const double k = 100.0 / zoom;
  s.SetupEx(nullptr, 3, 0, W, H, -32 * k, 32 * k, -24 * k, 24 * k, 10.0, S3D_LEVEL_HEIGHT);
  // The view centre: a point of the map that the input picks (its bytes hashed), so that each
  // input shows the magnified views somewhere else.
  s.SetView(mode, map->width * 10.0 * (spot & 0xFFFF) / 65536.0,
            map->height * 10.0 * (spot >> 16) / 65536.0);
  s.map = map;
  s.renderKind = kind;
  for (int i = 0; i < 6; ++i) s.levelColour[i] = static_cast<uint8_t>(1 + i);
  s.Clear();
  s.Render();
  if (kind != S3D_KIND_TEXTURE || !s.grid) return;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int c = (x - s.gridX) / s.gridTileW, r = (y - s.gridY) / s.gridTileH;
      if (c >= s.gridCols || r >= s.gridRows) fail("grid too small");
      if (s.grid[r * s.gridCols + c] > s.depth[y * W + x]) {
        std::fprintf(stderr, "mode %d zoom %d at %d,%d: grid %d, depth %d\n", mode, zoom, x, y,
                     s.grid[r * s.gridCols + c], s.depth[y * W + x]);
        fail("grid above the depth");
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t spot = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < size; ++i) spot = (spot ^ data[i]) * 16777619u;
  RdbPtr db = tmapinput::database(data, size);
  if (!db) fail("no database");
  TMapPtr m;
  if (excRun([&] { m = tmapLoad(db.get(), "3D_MAP", nullptr, nullptr); }) != 0) return 0;
  static uint8_t full[256], partial[256];
  for (int i = 0; i < 256; ++i) {
    full[i] = static_cast<uint8_t>(i / 2);
    partial[i] = static_cast<uint8_t>(i / 4 * 3);
  }
  tmapMasksSetTables(full, partial);
  const int built = excRun([&] { tmapMasksBuild(m.get()); });
  // A map of cell size 0 has no pixels to mask.
  if (built != 0 && built != ERR_NOMEM && !(built == ERR_PARAM && m->cellSize == 0)) fail("masks");
  for (int mode : {0, 1, 2, 3, 5, 8, 9, 10, 11, 12})
    for (int kind : {0, 2, 3, 4, 5})
      for (int zoom : {100, 60, 40, 6100, 9000, 15000})
        if (excRun([&] { render(m.get(), mode, kind, zoom, spot); }) != 0) fail("render raised");
  std::vector<uint16_t> grid(static_cast<size_t>(m->width) * m->height * TMAP_COVER_PLANES);
  tmapCoverGrid(m.get(), grid.data(), 1);
  tmapMasksFree(m.get());
  return 0;
}
