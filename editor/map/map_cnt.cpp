#include "editor/map/map_cnt.h"

#include <algorithm>
#include <cstdio>

#include "editor/seams/random.h"
#include "lib/exc/exc.h"

namespace {

// The eight directions from a square to its neighbours.
constexpr int kDx[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int kDy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

// The connection mask of each configuration. Bits 8-11 are the square's corners that belong to
// the surface (0x100 bottom right, 0x200 top right, 0x400 top left, 0x800 bottom left); the low
// byte tells configurations with the same corners apart.
constexpr uint16_t kConfigMask[CNT_CONFIGS] = {0xF00, 0x142, 0x209, 0x424, 0x890,
                                               0x348, 0x621, 0xC84, 0x912, 0xB18,
                                               0x760, 0xE81, 0xD06, 0xA99, 0x566};

// What a neighbour of configuration c in direction d adds to a square's connection mask.
constexpr uint16_t kCompat[16][8] = {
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

}  // namespace

int cntDirection(int dx, int dy) {
  for (int d = 0; d < 8; ++d)
    if (kDx[d] == dx && kDy[d] == dy) return d;
  return -1;
}

int cntContinues(int config, int direction) {
  if (config < 0 || config > 15 || direction < 0 || direction > 7) return 0;
  return kCompat[config][direction] != 0 ? 1 : 0;
}

namespace {

// Looks a configuration may take when one is drawn: for a cont word and for a texture word.
constexpr int kContLooks[CNT_CONFIGS] = {1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1};
constexpr int kTextureLooks[CNT_CONFIGS] = {9, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1};

// Crack squares connect to the four neighbours left, below, right and above, one byte each; the
// pattern is the position of the mask in this list.
constexpr int kCrackDx[4] = {-1, 0, 1, 0};
constexpr int kCrackDy[4] = {0, 1, 0, -1};
constexpr uint32_t kCrackBit[4] = {0x1, 0x100, 0x10000, 0x1000000};
constexpr uint32_t kCrackMasks[16] = {0x0,       0x1,       0x100,     0x10000,
                                      0x1000000, 0x101,     0x10100,   0x1010000,
                                      0x1000001, 0x1000100, 0x10001,   0x1000101,
                                      0x10101,   0x1010100, 0x1010001, 0x1010101};
constexpr int kCrackLooks[16] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1};

bool gridOk(const TMapGrid* g) {
  return g != nullptr && g->width > 0 && g->height > 0 &&
         g->cells.size() >= static_cast<size_t>(g->width) * static_cast<size_t>(g->height) * CNT_LEVELS;
}
bool levelOk(int level) { return level >= 0 && level < CNT_LEVELS; }
bool inside(const TMapGrid* g, int x, int y) {
  return gridOk(g) && x >= 0 && y >= 0 && x < g->width && y < g->height;
}

uint16_t sideWord(const MapCell& c, int side) {
  return side == CNT_SIDE_PIECE ? c.cont : side == CNT_SIDE_TXTR ? c.txtr : c.bkg;
}
void setSideWord(MapCell& c, int side, uint16_t w) {
  if (side == CNT_SIDE_PIECE)
    c.cont = w;
  else if (side == CNT_SIDE_TXTR)
    c.txtr = w;
  else
    c.bkg = w;
}
int configOf(uint16_t w) { return w & 0xF; }
uint16_t configMask(int config) { return config < CNT_CONFIGS ? kConfigMask[config] : 0; }
// A word with a new low byte: look in bits 4-7, configuration or pattern in bits 0-3.
uint16_t withLow(uint16_t w, int look, int config) {
  return static_cast<uint16_t>((w & 0xFF00) | ((look & 0xF) << 4) | (config & 0xF));
}
bool isCrack(const MapCell& c) { return (c.cont & CNT_CRACK) != 0 || (c.txtr & CNT_CRACK) != 0; }
// Edge words are compared in bits 8-15 only.
bool sameWord(uint16_t a, uint16_t b) {
  return (a & CNT_EDGE) ? (a & 0xFF00) == (b & 0xFF00) : a == b;
}
// The side a piece is written with: 255 above level 0; at level 0 the texture it carries.
int putSide(int level, const MapCell& cell) {
  if (level > 0) return CNT_SIDE_PIECE;
  return cell.txtr ? CNT_SIDE_TXTR : cell.bkg ? CNT_SIDE_BKG : CNT_SIDE_PIECE;
}
// The lowest level a piece with its top at `level` reaches.
int bottomOf(int level, uint16_t cont) { return std::max(level - cntSpan(cont) + 1, 0); }

// One run of the rules on a grid, with the callback told about each change.
struct Rules {
  TMapGrid* g;
  CntWriteFn callback;
  void* user;

  int top(int x, int y, int level, MapCell* out) const { return cntGetCell(g, x, y, level, out); }
  bool has(int x, int y, int level, int side) const { return cntHasPiece(g, x, y, level, side) != 0; }

  void store(int x, int y, int level, const MapCell& v) {
    MapCell& cur = g->at(x, y, level);
    if (cntSameCell(cur, v)) return;
    if (callback != nullptr) callback(user, x, y, level);
    cur = v;
  }

  // The raw write of a piece with its top at `level`: its cont word and the texture word of the
  // side at the top (a following background takes the piece's configuration and look), the
  // same words without span on the levels below.
  void write(int x, int y, int level, int side, const MapCell& cell) {
    if (!inside(g, x, y) || !levelOk(level)) return;
    MapCell t = g->at(x, y, level);
    t.cont = cell.cont;
    if (side == CNT_SIDE_TXTR)
      t.txtr = cell.txtr;
    else
      t.bkg = cell.bkg;
    if ((t.bkg & (CNT_SOLID | CNT_EDGE)) == CNT_EDGE) {
      const int config = configOf(t.cont);
      const int look = config != 0 ? (t.cont >> 4) & 0xF : RandomBelow(9) + 1;
      t.bkg = withLow(t.bkg, look, config);
    }
    store(x, y, level, t);
    MapCell below = t;
    below.cont = static_cast<uint16_t>(below.cont & ~0x0F00);
    for (int i = level - 1; i >= bottomOf(level, cell.cont); --i) store(x, y, i, below);
  }

  // The raw clear of the piece covering the level.
  void clear(int x, int y, int level, int side) {
    if (!inside(g, x, y) || !levelOk(level)) return;
    MapCell c;
    const int t = top(x, y, level, &c);
    if (c.cont == 0) return;
    if (side == CNT_SIDE_PIECE) {
      for (int i = t; i >= bottomOf(t, c.cont); --i) store(x, y, i, MapCell{});
      if (c.cont & CNT_SOLID) {
        MapCell floor = g->at(x, y, 0);
        floor.bkg = CNT_FLOOR_TEXTURE;
        floor.cont = CNT_FLOOR;
        store(x, y, 0, floor);
      }
    } else {
      // Level 0 keeps its piece and drops the texture of the side.
      MapCell floor = g->at(x, y, 0);
      setSideWord(floor, side, side == CNT_SIDE_TXTR ? 0 : CNT_FLOOR_TEXTURE);
      store(x, y, 0, floor);
    }
  }

  // Makes the square's configuration on the side agree with the template's surface around it.
  bool fix(int x, int y, int level, int side, const MapCell& tmpl) {
    if (!inside(g, x, y) || !levelOk(level)) return true;
    uint32_t mask = 0;
    for (int d = 0; d < 8; ++d) {
      const int nx = x + kDx[d], ny = y + kDy[d];
      if (!inside(g, nx, ny) || !has(nx, ny, level, side)) continue;
      MapCell n;
      const int nt = top(nx, ny, level, &n);
      if (cntSameSurface(n, nt, tmpl, level, side)) mask |= kCompat[configOf(sideWord(n, side))][d];
    }
    if (mask == 0) return true;
    const int exact = cntConfigIndex(mask, 1);
    MapCell cur;
    const int ct = top(x, y, level, &cur);
    const int config = configOf(sideWord(cur, side));
    if (exact >= 0 && has(x, y, level, side) && ct == level && config != 0 && config == exact)
      return true;
    const int entry = exact >= 0 ? exact : cntConfigIndex(mask, 0);
    if (entry < 0) return false;
    MapCell w = tmpl;
    const int looks = side == CNT_SIDE_PIECE ? kContLooks[entry] : kTextureLooks[entry];
    setSideWord(w, side, withLow(sideWord(w, side), RandomBelow(looks) + 1, entry));
    write(x, y, level, side, w);
    return true;
  }

  bool fixAround(int x, int y, int level, int side, const MapCell& tmpl) {
    for (int d = 0; d < 8; ++d)
      if (!fix(x + kDx[d], y + kDy[d], level, side, tmpl)) return false;
    return true;
  }

  // Clears the piece and the neighbours of its surface that lean on it.
  void clearWithNeighbours(int x, int y, int level, int side, const MapCell& removed) {
    const uint16_t removedMask = configMask(configOf(sideWord(removed, side)));
    clear(x, y, level, side);
    for (int d = 0; d < 8; ++d) {
      const int nx = x + kDx[d], ny = y + kDy[d];
      if (!inside(g, nx, ny) || !has(nx, ny, level, side)) continue;
      MapCell n;
      const int nt = top(nx, ny, level, &n);
      if (!cntSameSurface(n, nt, removed, level, side)) continue;
      // What the neighbour adds to this square's mask, as cntFixCell counts it, shares corners
      // with the removed piece: the neighbour was part of its shape.
      if (kCompat[configOf(sideWord(n, side))][d] & removedMask & 0xF00) clear(nx, ny, nt, side);
    }
  }

  bool remove(int x, int y, int level, int side) {
    if (!inside(g, x, y) || !levelOk(level) || g->at(x, y, level).cont == 0) return true;
    MapCell c;
    const int t = top(x, y, level, &c);
    if (c.cont == 0) return true;
    if (isCrack(c)) {
      removeCrack(x, y, t, c);
      return true;
    }
    if (!has(x, y, level, side)) return true;
    const bool plain = (c.txtr & (CNT_SOLID | CNT_EDGE)) == 0 && (c.bkg & CNT_SOLID) == 0;
    if (plain || (side == CNT_SIDE_TXTR && (c.txtr & CNT_EDGE) == 0)) {
      clear(x, y, t, side);
      return true;
    }
    int rest = side;
    if (side == CNT_SIDE_PIECE && t == 0) {
      // A level-0 piece is its two textures: the background first, then the second side.
      clearWithNeighbours(x, y, 0, CNT_SIDE_BKG, c);
      if (!fixAround(x, y, 0, CNT_SIDE_BKG, c)) return false;
      rest = CNT_SIDE_TXTR;
    }
    clearWithNeighbours(x, y, t, rest, c);
    return fixAround(x, y, t, rest, c);
  }

  // Puts a piece that is not drawn as a line.
  bool put(int x, int y, int level, const MapCell& cell) {
    if (!inside(g, x, y) || !levelOk(level)) return false;
    const int side = putSide(level, cell);
    const int bottom = bottomOf(level, cell.cont);
    const bool edgeTexture = (cell.bkg & (CNT_SOLID | CNT_EDGE)) == (CNT_SOLID | CNT_EDGE) ||
                             (cell.txtr & (CNT_SOLID | CNT_EDGE)) == (CNT_SOLID | CNT_EDGE);
    if ((cell.cont & CNT_EDGE) == 0 && !edgeTexture) {
      // A plain piece replaces whatever its levels hold.
      for (int i = level; i >= bottom; --i) {
        if (!has(x, y, i, CNT_SIDE_PIECE)) continue;
        MapCell c;
        const int t = top(x, y, i, &c);
        if (!remove(x, y, i, t > 0 ? CNT_SIDE_PIECE : side)) return false;
      }
      write(x, y, level, side, cell);
      return true;
    }
    if (has(x, y, level, side)) {
      MapCell c;
      const int t = top(x, y, level, &c);
      clear(x, y, t, t > 0 ? CNT_SIDE_PIECE : side);
    }
    // Neighbours on the piece's levels that cannot join its surface go.
    for (int d = 0; d < 8; ++d) {
      const int nx = x + kDx[d], ny = y + kDy[d];
      if (!inside(g, nx, ny)) continue;
      for (int i = level; i >= bottom; --i) {
        MapCell n;
        const int nt = top(nx, ny, i, &n);
        const int ns = nt > 0 ? CNT_SIDE_PIECE : side;
        if (!has(nx, ny, i, ns) || cntSameSurface(n, nt, cell, level, ns)) continue;
        if (!remove(nx, ny, nt, ns)) return false;
      }
    }
    write(x, y, level, side, cell);
    return fixAround(x, y, level, side, cell);
  }

  // Calls fn (k, x, y, top, cell) for each of the four neighbours that holds a crack piece of the
  // surface.
  template <class Fn>
  void eachCrackNeighbour(int x, int y, int level, const MapCell& surface, Fn&& fn) const {
    for (int k = 0; k < 4; ++k) {
      const int nx = x + kCrackDx[k], ny = y + kCrackDy[k];
      if (!inside(g, nx, ny)) continue;
      MapCell n;
      const int nt = top(nx, ny, level, &n);
      if ((n.cont & CNT_CRACK) && cntSameSurface(n, nt, surface, level, CNT_SIDE_PIECE))
        fn(k, nx, ny, nt, n);
    }
  }

  // Gives a crack square the pattern of its crack neighbours, keeping it when it has it already.
  void crackPattern(int x, int y, int level, const MapCell& tmpl) {
    if (!inside(g, x, y) || !levelOk(level)) return;
    uint32_t mask = 0;
    eachCrackNeighbour(x, y, level, tmpl,
                       [&](int k, int, int, int, const MapCell&) { mask |= kCrackBit[k]; });
    const int pattern = static_cast<int>(std::find(kCrackMasks, kCrackMasks + 16, mask) - kCrackMasks);
    MapCell cur;
    const int ct = top(x, y, level, &cur);
    if (cur.cont != 0 && cntSameSurface(cur, ct, tmpl, level, CNT_SIDE_PIECE) &&
        configOf(cur.cont) == pattern)
      return;
    // The line's looks pair up: an odd first look and the one after it.
    const int look = (tmpl.cont >> 4) & 0xF;
    const int base = (look + 15 + (look & 1)) & 0xF;
    const int looks = kCrackLooks[pattern];
    MapCell w = tmpl;
    w.cont = withLow(w.cont, base + RandomBelow(looks), pattern);
    w.bkg = withLow(w.bkg, RandomBelow(looks) + 1, pattern);
    write(x, y, level, CNT_SIDE_PIECE, w);
  }

  void removeCrack(int x, int y, int level, const MapCell& removed) {
    clear(x, y, level, CNT_SIDE_PIECE);
    eachCrackNeighbour(x, y, level, removed, [&](int, int nx, int ny, int nt, const MapCell& n) {
      crackPattern(nx, ny, nt, n);
    });
  }

  bool line(int x1, int y1, int x2, int y2, int level, const MapCell& cell) {
    if (!inside(g, x1, y1) || !inside(g, x2, y2) || !levelOk(level)) return false;
    const int dx = x2 - x1, dy = y2 - y1;
    const int step = dx == 0 && dy < 0   ? 4
                     : dx == 0 && dy > 0 ? 2
                     : dy == 0 && dx < 0 ? 1
                     : dy == 0 && dx > 0 ? 3
                                         : 0;
    const int looks = kCrackLooks[step];
    MapCell c = cell;
    c.cont = withLow(cell.cont, ((cell.cont >> 4) & 0xF) + RandomBelow(looks), step);
    c.bkg = withLow(cell.bkg, RandomBelow(looks) + 1, step);
    auto clearOther = [&](int x, int y) {
      if (!has(x, y, level, CNT_SIDE_PIECE)) return true;
      MapCell o;
      const int t = top(x, y, level, &o);
      return cntSameSurface(o, t, c, level, CNT_SIDE_PIECE) || remove(x, y, t, CNT_SIDE_PIECE);
    };
    if (!clearOther(x2, y2)) return false;
    write(x2, y2, level, CNT_SIDE_PIECE, c);
    if (!clearOther(x1, y1)) return false;
    // The start first: the end then sees it when its own pattern is made.
    crackPattern(x1, y1, level, c);
    crackPattern(x2, y2, level, c);
    return true;
  }
};

}  // namespace

int cntGetCell(const TMapGrid* grid, int x, int y, int level, MapCell* out) {
  MapCell none;
  if (inside(grid, x, y) && levelOk(level))
    for (int l = level; l < CNT_LEVELS; ++l) {
      const MapCell& c = grid->at(x, y, l);
      if (cntSpan(c.cont) != 0) {
        if (out != nullptr) *out = c;
        return l;
      }
    }
  if (out != nullptr) *out = none;
  return level;
}

void cntGetRaw(const TMapGrid* grid, int x, int y, int level, MapCell* out) {
  if (out == nullptr) return;
  *out = inside(grid, x, y) && levelOk(level) ? grid->at(x, y, level) : MapCell{};
}

int cntHasPiece(const TMapGrid* grid, int x, int y, int level, int side) {
  if (!inside(grid, x, y) || !levelOk(level) || grid->at(x, y, level).cont == 0) return 0;
  MapCell c;
  cntGetCell(grid, x, y, level, &c);
  if (c.cont == 0) return 0;
  switch (side) {
    case CNT_SIDE_BKG: return c.bkg != 0 && c.bkg != CNT_FLOOR_TEXTURE;
    case CNT_SIDE_TXTR: return c.txtr != 0 || (c.cont & CNT_CRACK) != 0;
    case CNT_SIDE_PIECE:
      return (c.bkg != 0 && c.bkg != CNT_FLOOR_TEXTURE) || c.cont != CNT_FLOOR || c.txtr != 0;
    default: return 1;
  }
}

int cntSameSurface(const MapCell& a, int levelA, const MapCell& b, int levelB, int side) {
  if (levelA != levelB || !sameWord(a.cont, b.cont)) return 0;
  const uint16_t wa = sideWord(a, side), wb = sideWord(b, side);
  return sameWord(wa, wb) && (wa & CNT_EDGE) != 0;
}

int cntSetCell(TMapGrid* grid, int x1, int y1, int level, int x2, int y2, const MapCell& cell,
               CntWriteFn callback, void* user) {
  Rules r{grid, callback, user};
  if (cell.cont & CNT_CRACK) return r.line(x1, y1, x2, y2, level, cell);
  return r.put(x2, y2, level, cell);
}

int cntRemove(TMapGrid* grid, int x, int y, int level, int side, CntWriteFn callback, void* user) {
  Rules r{grid, callback, user};
  return r.remove(x, y, level, side);
}

int cntStamp(TMapGrid* grid, int x, int y, int level, const MapCell& cell, CntWriteFn callback,
             void* user) {
  return excGuard(EXC_HERE, "cntStamp", [&] {
    if (!inside(grid, x, y) || !levelOk(level)) return 0;
    static constexpr int kSx[4] = {0, 0, 1, 1}, kSy[4] = {0, 1, 1, 0};
    for (int k = 0; k < 4; ++k)
      if (!inside(grid, x + kSx[k], y + kSy[k])) EXC_THROW(CNT_ERR_STAMP);
    Rules r{grid, callback, user};
    const int side = putSide(level, cell);
    for (int k = 0; k < 4; ++k)
      for (int i = level; i >= bottomOf(level, cell.cont); --i) {
        if (!r.has(x + kSx[k], y + kSy[k], i, CNT_SIDE_PIECE)) continue;
        MapCell c;
        const int t = r.top(x + kSx[k], y + kSy[k], i, &c);
        r.remove(x + kSx[k], y + kSy[k], i, t > 0 ? CNT_SIDE_PIECE : side);
      }
    for (int k = 0; k < 4; ++k) {
      MapCell w = cell;
      w.cont = static_cast<uint16_t>((w.cont & ~0xF) | (k + 1));
      w.bkg = static_cast<uint16_t>((w.bkg & ~0xF) | (k + 1));
      r.write(x + kSx[k], y + kSy[k], level, side, w);
    }
    return 0;
  });
}

void cntFillLevel(uint16_t word, TMapGrid* grid) {
  if (!gridOk(grid)) return;
  Rules r{grid, nullptr, nullptr};
  const int side = (word & CNT_CRACK) ? CNT_SIDE_TXTR : CNT_SIDE_PIECE;
  for (int y = 0; y < grid->height; ++y)
    for (int x = 0; x < grid->width; ++x) {
      MapCell c;
      const int t = cntGetCell(grid, x, y, 0, &c);
      if (c.cont == 0) c.cont = CNT_FLOOR;
      setSideWord(c, side == CNT_SIDE_TXTR ? CNT_SIDE_TXTR : CNT_SIDE_BKG, word);
      r.write(x, y, t, side, c);
    }
}

void cntRawSet(TMapGrid* grid, int x, int y, int level, const MapCell& cell) {
  if (inside(grid, x, y) && levelOk(level)) grid->at(x, y, level) = cell;
}

void cntRestore(TMapGrid* grid, int x, int y, int level, const MapCell& cell, CntWriteFn callback,
                void* user) {
  if (!inside(grid, x, y) || !levelOk(level)) return;
  Rules r{grid, callback, user};
  r.store(x, y, level, cell);
}

void cntBlit(uint8_t* buffer, int x, int y, int stride, int height, const uint8_t* image, int w,
             int h) {
  if (buffer == nullptr || image == nullptr || stride <= 0 || height <= 0) return;
  for (int r = 0; r < h; ++r) {
    const int64_t by = int64_t{y} + r;
    if (by < 0 || by >= height) continue;
    for (int c = 0; c < w; ++c) {
      const int64_t bx = int64_t{x} + c;
      const uint8_t v = image[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c)];
      if (bx >= 0 && bx < stride && v != 0) buffer[by * stride + bx] = v;
    }
  }
}

uint16_t cntContWord(int type, int level, int span, int set, int variant) {
  const uint32_t n = static_cast<uint32_t>(span), s = static_cast<uint32_t>(set),
                 v = static_cast<uint32_t>(variant);
  uint32_t w;
  switch (type) {
    case CNT_STONE:
      if (level == 0 && span == 1)
        w = CNT_FLOOR;
      else
        w = (level == 0 ? CNT_SOLID : 0u) | (n * 0x100) | (v & 0xFF);
      break;
    case CNT_CONTOUR:
      if (level == 0 && span == 1)
        w = CNT_FLOOR;
      else
        w = CNT_EDGE | ((n * 0x100) & 0xDF00) | ((s & 0xF) * 0x10) | (v & 0xF) |
            (level == 0 ? CNT_SOLID : 0u);
      break;
    case CNT_CRACK_LINE: w = 0x7100 | ((v * 32 - 16) & 0xF0); break;
    case CNT_CRACK_BLOCK: w = (((n & 0xF) | 0x30) * 0x100) | (((s - 7) * 0x10) & 0xF0) | (v & 0xF); break;
    default: return 0;
  }
  return static_cast<uint16_t>(w);
}

uint16_t cntBkgWord(int level, int height, int variant, int type, int textureForm) {
  const uint32_t L = static_cast<uint32_t>(level), n = static_cast<uint32_t>(height),
                 v = static_cast<uint32_t>(variant);
  uint32_t w;
  switch (type) {
    case CNT_STONE:
      if (textureForm)
        w = ((L * 0x100) & 0xFFF) | (n & 0xFF);
      else
        w = (((L - 1) * 0x100) & 0xFFF) | (n & 0xFF) | (level == 1 ? 0x5000u : 0x4000u);
      break;
    case CNT_CONTOUR:
      if (textureForm) {
        w = height == 1 ? 0x2010 | (((L + n - 1) * 0x100) & 0xF00) : 0x2010;
      } else if (level == 1) {
        w = ((n * 0x100) & 0xFFF) | 0x1000 | ((v * 0x4000) & 0xFFFF) | 0x2010;
      } else {
        const uint32_t e = height == 1 ? ((L + n - 2) * 0x100) & 0xF00 : 0;
        w = ((((v & 0xFF) * 0x4000) | (e & 0xBFFF)) & 0xDF0F) | 0x2010;
      }
      break;
    case CNT_CRACK_LINE: w = (((n - 7) * 0x100) & 0xF00) | 0x3010; break;
    case CNT_CRACK_BLOCK: {
      const uint32_t e = height != 1 ? 0x64A0 : ((((L + n - 1) * 0x100) & 0xF00) | 0x60A0);
      w = (e & 0xFF0F) | ((n * 16 - 112) & 0xFF);
      break;
    }
    default: return 0;
  }
  return static_cast<uint16_t>(w);
}

std::string cntMeshName(int type, int level, int span, int set, int variant) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s%03u", "MAPMESH",
                static_cast<unsigned>(cntContWord(type, level, span, set, variant) & 0x7FFF));
  return buf;
}

int cntConfigIndex(uint32_t mask, int exactOnly) {
  for (int i = 0; i < CNT_CONFIGS; ++i)
    if (kConfigMask[i] == mask) return i;
  if (exactOnly) return -1;
  for (int i = 0; i < CNT_CONFIGS; ++i)
    if (((kConfigMask[i] ^ mask) & 0xF00) == 0) return i;
  return -1;
}
