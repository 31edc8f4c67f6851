// Comparing terrain grids word for word, and a terrain map with its grid.
#pragma once

#include <vector>

#include "editor/map/map_cnt.h"
#include "mediacache/tmap.h"

namespace edtest {

inline bool SameCells(const std::vector<MapCell>& a, const std::vector<MapCell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!cntSameCell(a[i], b[i])) return false;
  return true;
}

// Whether each piece of the terrain map is what the grid's square holds: a word with a level span
// is the piece, any other none.
inline bool MapShowsGrid(const TMap& map, const TMapGrid& grid) {
  for (int level = 0; level < TMAP_LEVELS; ++level)
    for (int y = 0; y < grid.height; ++y)
      for (int x = 0; x < grid.width; ++x) {
        const MapCell& c = grid.at(x, y, level);
        const SceneMeshNode* n = map.slots[grid.offset(x, y, level)];
        if (c.cont == 0 || ((c.cont >> 8) & 15) == 0) {
          if (n != nullptr) return false;
        } else if (n == nullptr || n->textureANumber != c.bkg || n->textureBNumber != c.txtr ||
                   n->mesh != c.cont) {
          return false;
        }
      }
  return true;
}

}  // namespace edtest
