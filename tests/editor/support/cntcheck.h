// The consistency property of the terrain-cell rules, checked from tables typed again here so
// that it does not lean on the code it checks: a square and its eight neighbours that hold a
// piece of a surface have the configuration their connection mask looks up.
#pragma once

#include <string>

#include "mediacache/tmap.h"

namespace edtest {

// Whether the square (x, y) and its neighbours that hold a piece of `surface` with its top at
// `level` are consistent; the first that is not goes to *why.
bool CntConsistentAround(const TMapGrid& g, int x, int y, int level, const MapCell& surface,
                         std::string* why);

}  // namespace edtest
