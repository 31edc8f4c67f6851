/*
 * Checks the terrain-cell consistency rule around one square. For every square in the 3 by 3 block
 * centred on (x, y) that lies inside the grid and holds a side piece of the given surface, each
 * neighbour of the same surface adds the kCompat entry for its own configuration and its
 * direction. The OR of those entries is looked up in kConfig by configFor, and the index found
 * must equal the square's configuration, the low four bits of its cont. The first mismatch is
 * written to *why.
 */
#include "tests/editor/support/cntcheck.h"

#include "editor/map/map_cnt.h"

namespace {

// Direction d is the neighbour at (kDx[d], kDy[d]); the eight directions go round the square
// starting at (-1, -1), and each row of kCompat uses the same column order.
const int kDx[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
const int kDy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
const uint16_t kConfig[15] = {0xF00, 0x142, 0x209, 0x424, 0x890, 0x348, 0x621, 0xC84,
                              0x912, 0xB18, 0x760, 0xE81, 0xD06, 0xA99, 0x566};
// Rows are indexed by a neighbour's configuration, cont & 0xF, so all sixteen four-bit values have
// a row; columns are indexed by the direction d.
const uint16_t kCompat[16][8] = {
    {0x400, 0xC00, 0x800, 0x900, 0x100, 0x300, 0x200, 0x600},
    {0x400, 0x810, 0, 0, 0, 0, 0, 0x208},
    {0, 0x420, 0x800, 0x140, 0, 0, 0, 0},
    {0, 0, 0, 0x880, 0x100, 0x201, 0, 0},
    {0, 0, 0, 0, 0, 0x102, 0x200, 0x404},
    {0x400, 0xC00, 0x800, 0x140, 0, 0, 0, 0x208},
    {0, 0x420, 0x800, 0x900, 0x100, 0x201, 0, 0},
    {0, 0, 0, 0x880, 0x100, 0x300, 0x200, 0x404},
    {0x400, 0x810, 0, 0, 0, 0x102, 0x200, 0x600},
    {0x400, 0xC00, 0x800, 0x140, 0, 0x102, 0x200, 0x600},
    {0x400, 0xC00, 0x800, 0x900, 0x100, 0x201, 0, 0x208},
    {0, 0x420, 0x800, 0x900, 0x100, 0x300, 0x200, 0x404},
    {0x400, 0x810, 0, 0x880, 0x100, 0x300, 0x200, 0x600},
    {0, 0x420, 0x800, 0x140, 0, 0x102, 0x200, 0x404},
    {0x400, 0x810, 0, 0x880, 0x100, 0x201, 0, 0x208},
    {0x1, 0x2, 0x4, 0x5, 0x3, 0xA, 0xD, 0xB},
};

// An exact match wins; otherwise the first entry whose bits under 0xF00 agree with the mask is
// taken. Finding none gives -1, which no four-bit configuration equals, so the check fails.
int configFor(uint32_t mask) {
  for (int i = 0; i < 15; ++i)
    if (kConfig[i] == mask) return i;
  for (int i = 0; i < 15; ++i)
    if (((kConfig[i] ^ mask) & 0xF00) == 0) return i;
  return -1;
}

bool insideGrid(const TMapGrid& g, int x, int y) {
  return x >= 0 && y >= 0 && x < g.width && y < g.height;
}

}  // namespace

namespace edtest {

bool CntConsistentAround(const TMapGrid& g, int x, int y, int level, const MapCell& surface,
                      std::string* why) {
  // A square counts only if it holds a side piece and cntSameSurface accepts it against `surface`;
  // c receives the cell either way.
  auto ofSurface = [&](int sx, int sy, MapCell* c) {
    const int t = cntGetCell(&g, sx, sy, level, c);
    return cntHasPiece(&g, sx, sy, level, CNT_SIDE_PIECE) &&
           cntSameSurface(*c, t, surface, level, CNT_SIDE_PIECE);
  };
  for (int sx = x - 1; sx <= x + 1; ++sx)
    for (int sy = y - 1; sy <= y + 1; ++sy) {
      MapCell c;
      // Squares outside the grid are never read, both here and for neighbours, so a square at the
      // edge builds its mask from fewer neighbours.
      if (!insideGrid(g, sx, sy) || !ofSurface(sx, sy, &c)) continue;
      uint32_t mask = 0;
      for (int d = 0; d < 8; ++d) {
        MapCell n;
        if (insideGrid(g, sx + kDx[d], sy + kDy[d]) && ofSurface(sx + kDx[d], sy + kDy[d], &n))
          mask |= kCompat[n.cont & 0xF][d];
      }
      // A square with no neighbour of the surface has mask 0 and is not checked.
      if (mask != 0 && configFor(mask) != (c.cont & 0xF)) {
        *why = "square " + std::to_string(sx) + "," + std::to_string(sy) + " configuration " +
               std::to_string(c.cont & 0xF) + ", mask " + std::to_string(mask);
        return false;
      }
    }
  return true;
}

}  // namespace edtest
