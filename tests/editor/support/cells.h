// Comparing terrain grids word for word.
#pragma once

#include <vector>

#include "editor/map/map_cnt.h"

namespace edtest {

inline bool SameCells(const std::vector<MapCell>& a, const std::vector<MapCell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!cntSameCell(a[i], b[i])) return false;
  return true;
}

}  // namespace edtest
