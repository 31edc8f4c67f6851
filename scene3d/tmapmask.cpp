// Cover masks, composed images and the cover grid of a terrain map.
#include "scene3d/tmapmask.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "display/dibdraw.h"
#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/tbl/darr.h"
#include "scene3d/scene3d.h"

namespace {

// One cached cover mask. Every piece whose face data is the same pointer shares this one buffer.
// The cache owns the buffer: pieces only borrow it, and tmapMasksFree releases it from here.
struct MaskEntry {
  const void* key;  // the piece's face data
  uint8_t* mask;
};
// One shared composed image, keyed by the exact pair of texture pointers. Pieces point at it until
// shading gives them a private copy. The cache owns the buffer.
struct ImageEntry {
  const void* a;
  const void* b;
  uint8_t* image;
};

// The one offscreen mask scene, shared across maps. maskScene rebuilds it whenever a map with
// another cell size asks for it.
std::unique_ptr<cScene3D> g_scene;
// Colour tables set by tmapMasksSetTables. They are only read, never freed, so the caller must
// keep them alive while squares are composed.
const uint8_t* g_full = nullptr;
const uint8_t* g_partial = nullptr;
TMapMaskProbe g_probe = nullptr;

// A piece flagged no-cover never gets a mask or grid cover. A piece flagged both ground and
// contour gets no mask either.
constexpr uint16_t MESH_GROUND = 0x1000;
constexpr uint16_t MESH_CONTOUR = 0x2000;
constexpr uint16_t MESH_NOCOVER = 0x4000;

// Bytes per mask row of 2f two-bit pixels, rounded up. For f = 16, 32 pixels take (32+3)/4 = 8
// bytes; for f = 3, 6 pixels take 9/4 = 2 bytes.
int rowBytes(int f) { return (2 * f + 3) / 4; }
// One byte per pixel of a 2f x 2f image, so f = 16 gives 1024 bytes.
size_t imageBytes(int f) { return static_cast<size_t>(2 * f) * static_cast<size_t>(2 * f); }

// Slots are stored level by level, each level a (width/2) x (height/2) grid of squares. With W = 4
// and H = 3, square (1, 2) on level 1 is index 1 + (2 + 3·1)·4 = 21. A square outside the grid, or
// an index past the slot list, gives null.
SceneMeshNode* slotAt(const TMap* map, int sx, int sy, int level) {
  const int W = map->width / 2, H = map->height / 2;
  if (sx < 0 || sy < 0 || sx >= W || sy >= H) return nullptr;
  const size_t i = static_cast<size_t>(sx + (sy + level * H) * W);
  return i < map->slots.size() ? map->slots[i] : nullptr;
}

// Creates the cache on first use and stores it back through the reference, so later calls reuse
// it. A failed creation raises out of memory.
DArr* cacheOf(DArr*& cache, uint32_t elem) {
  if (!cache) {
    cache = darrCreate(nullptr, 20, elem, 20);
    if (!cache) EXC_THROW(ERR_NOMEM);
  }
  return cache;
}

// Turns a negative append result into a raise, so callers never carry on after a failed append.
void append(DArr* a, const void* e) {
  const int rc = darrAppend(a, e);
  if (rc < 0) EXC_THROW(rc);
}

// Linear search of the shared images. It tells an image owned by the cache apart from a piece's
// private copy.
bool imageCached(const TMap* map, const void* image) {
  if (!map->imageCache) return false;
  for (uint32_t i = 0; i < map->imageCache->count; ++i)
    if (static_cast<const ImageEntry*>(darrAt(map->imageCache, i))->image == image) return true;
  return false;
}

// Frees the image only when no cache entry holds it, then detaches it either way. A shared image
// therefore stays alive for the other pieces that point at it.
void freePrivate(const TMap* map, SceneMeshNode* p) {
  if (p->image && !imageCached(map, p->image)) memFree(p->image);
  p->image = nullptr;
}

// The scene that draws masks, made for the map's cell size.
cScene3D* maskScene(const TMap* map) {
  // The scene is a square of side 2f, the size of a mask. An existing scene of that width is
  // reused. Otherwise the old one is dropped first, so a failed build leaves null rather than a
  // scene of the wrong size.
  const int side = 2 * map->cellSize;
  if (g_scene && g_scene->width == side) return g_scene.get();
  g_scene.reset();
  auto scene = std::unique_ptr<cScene3D>(new (std::nothrow) cScene3D);
  if (!scene) EXC_THROW(ERR_NOMEM);
  scene->Init();
  scene->SetupEx(nullptr, 0, 0, side, side, -10, 10, -10, 10, 10.0, S3D_LEVEL_HEIGHT);
  // Background 0 makes every undrawn pixel read as "no cover" when tmapMaskNode scans the colour
  // buffer.
  scene->background = 0;
  scene->SetView(4, 10, 10);
  g_scene = std::move(scene);
  return g_scene.get();
}

// Pair 3 maps the pixel through the full table and pair 1 through the partial one. Pair 0, or a
// pair whose table is null, leaves the pixel unchanged.
void shade(uint8_t& pixel, int pair) {
  if (pair == 3 && g_full) pixel = g_full[pixel];
  if (pair == 1 && g_partial) pixel = g_partial[pixel];
}

}  // namespace

// 2f rows of rowBytes(f) bytes: f = 16 gives 32 rows of 8 bytes, 256 bytes in all.
size_t tmapMaskBytes(int f) { return static_cast<size_t>(rowBytes(f)) * static_cast<size_t>(2 * f); }

// Pixel x lies in byte x/4 of row y. For x = 5 that is byte 1, shifted by 6 − 2·1 = 4, so it reads
// bits 5..4.
int tmapMaskPair(const uint8_t* mask, int f, int x, int y) {
  return (mask[static_cast<size_t>(y) * rowBytes(f) + x / 4] >> (6 - 2 * (x % 4))) & 3;
}

void tmapMasksSetTables(const uint8_t* full, const uint8_t* partial) {
  g_full = full;
  g_partial = partial;
}

void tmapMaskSetProbe(TMapMaskProbe probe) { g_probe = probe; }

cScene3D* tmapMaskScene() { return g_scene.get(); }

void tmapMaskNode(TMap* map, SceneMeshNode* piece) {
  excGuard(EXC_HERE, "tmapMaskNode", [&] {
    // Level-0, no-cover and ground-contour pieces get no new mask and keep whatever coverMask they
    // already hold.
    if (piece->level == 0 || (piece->mesh & MESH_NOCOVER) ||
        (piece->mesh & (MESH_CONTOUR | MESH_GROUND)) == (MESH_CONTOUR | MESH_GROUND))
      return;
    // A piece with the same face data pointer as an earlier one reuses that mask without drawing.
    DArr* cache = cacheOf(map->maskCache, sizeof(MaskEntry));
    for (uint32_t i = 0; i < cache->count; ++i) {
      const auto* e = static_cast<const MaskEntry*>(darrAt(cache, i));
      if (e->key == piece->faces) {
        piece->coverMask = e->mask;
        return;
      }
    }
    cScene3D* s = maskScene(map);
    {
      // Drawn alone at the origin; the piece goes back where it was whatever happens.
      struct Restore {
        // The destructor puts the position back and empties the scene even when a draw or the
        // probe raises.
        SceneMeshNode* p;
        cScene3D* s;
        int16_t x, y, level;
        ~Restore() {
          p->x = x;
          p->y = y;
          p->level = level;
          s->ClearNodes();
        }
      } restore{piece, s, piece->x, piece->y, piece->level};
      // The next link is cut so that DrawNodes draws only this piece. It is relinked after both
      // passes.
      SceneMeshNode* const keepNext = piece->next;
      piece->x = piece->y = piece->level = 0;
      s->ClearNodes();
      s->PushNode(piece);
      piece->next = nullptr;
      // Two passes, first with MASK1 and then with MASK2, draw into one cleared colour buffer. The
      // final colour of each pixel decides its pair below.
      s->Clear();
      s->renderKind = S3D_KIND_MASK1;
      s->DrawNodes();
      s->renderKind = S3D_KIND_MASK2;
      s->DrawNodes();
      piece->next = keepNext;
      if (g_probe) g_probe(piece);
    }
    const int f = map->cellSize;
    // The buffer starts zeroed so uncovered pixels stay pair 0. MemPtr frees it if the append
    // below raises.
    MemPtr<uint8_t> mask(static_cast<uint8_t*>(memAllocClear(tmapMaskBytes(f))));
    const int rb = rowBytes(f);
    // Colour 0 leaves a pixel at pair 0, 255 sets pair 3 and any other colour pair 1. For example,
    // x = 6 sets bits 3..2 of byte y·rb + 1. Rows are read at the scene's width, which maskScene
    // made 2f.
    for (int y = 0; y < 2 * f; ++y)
      for (int x = 0; x < 2 * f; ++x) {
        const uint8_t c = s->colour[static_cast<size_t>(y) * s->width + x];
        if (!c) continue;
        const int shift = 6 - 2 * (x % 4);
        mask.get()[static_cast<size_t>(y) * rb + x / 4] |=
            static_cast<uint8_t>((c == 255 ? 3 : 1) << shift);
      }
    // The mask is added to the cache before release, so from here on the cache owns it and the
    // piece borrows it.
    const MaskEntry e{piece->faces, mask.get()};
    append(cache, &e);
    piece->coverMask = mask.release();
  });
}

void tmapComposeCell(TMap* map, int sx, int sy, uint8_t* scratch) {
  excGuard(EXC_HERE, "tmapComposeCell", [&] {
    const int f = map->cellSize;
    const size_t bytes = imageBytes(f), maskBytes = tmapMaskBytes(f);
    const int side = 2 * f;
    bool first = true;
    // Levels run from 5 down to 0, so scratch gathers the cover of every piece above the level
    // being shaded.
    for (int level = 5; level >= 0; --level) {
      SceneMeshNode* p = slotAt(map, sx, sy, level);
      if (!p) continue;
      bool composed = false, cached = false, fresh = false;
      // When a piece has both textures, its image is shared by texture pair. A cache hit reuses
      // that image, after freeing any private image the piece held. A miss composes A with B laid
      // over it, B's key colour transparent.
      if (p->textureA && p->textureB) {
        composed = true;
        DArr* cache = cacheOf(map->imageCache, sizeof(ImageEntry));
        const ImageEntry* hit = nullptr;
        for (uint32_t i = 0; i < cache->count && !hit; ++i) {
          const auto* e = static_cast<const ImageEntry*>(darrAt(cache, i));
          if (e->a == p->textureA && e->b == p->textureB) hit = e;
        }
        if (hit) {
          if (p->image != hit->image) freePrivate(map, p);
          p->image = hit->image;
          cached = true;
        } else {
          freePrivate(map, p);
          auto* img = static_cast<uint8_t*>(memAlloc(bytes));
          std::memcpy(img, p->textureA, bytes);
          dibCopyKeyedAll(img, p->textureB, side, side, p->keyColour);
          p->image = img;
          fresh = true;
        }
      }
      const bool ground = level == 0 || (p->mesh & MESH_GROUND);
      const auto* own = static_cast<const uint8_t*>(p->coverMask);
      // A ground piece takes part only once something above it has filled scratch. Any other piece
      // takes part only when it has a mask. So the first piece to take part always has a mask: it
      // seeds scratch and is not shaded itself.
      const bool takesPart = ground ? !first : own != nullptr;
      if (takesPart) {
        if (first) {
          std::memcpy(scratch, own, maskBytes);
          first = false;
        } else {
          // Shading needs an image no other piece shares. A piece without a composed image gets a
          // copy of whichever texture it has, or zeros. A cached image is copied so the shared one
          // stays unshaded. A freshly composed image is shaded in place and is then not cached.
          if (!composed) {
            freePrivate(map, p);
            auto* img = static_cast<uint8_t*>(memAlloc(bytes));
            const unsigned char* src = p->textureA ? p->textureA : p->textureB;
            if (src)
              std::memcpy(img, src, bytes);
            else
              std::memset(img, 0, bytes);
            p->image = img;
          } else if (cached) {
            auto* img = static_cast<uint8_t*>(memAlloc(bytes));
            std::memcpy(img, p->image, bytes);
            p->image = img;
          } else {
            fresh = false;
          }
          auto* img = static_cast<uint8_t*>(p->image);
          // Ground is shaded wherever scratch shows cover. Other pieces are shaded only where
          // their own mask is full, using the cover pair from above.
          for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
              if (ground || tmapMaskPair(own, f, x, y) == 3)
                shade(img[static_cast<size_t>(y) * side + x], tmapMaskPair(scratch, f, x, y));
          // Only non-ground masks are merged in, so ground never casts cover onto the levels below
          // it.
          if (!ground)
            for (size_t i = 0; i < maskBytes; ++i) scratch[i] |= own[i];
        }
      }
      // Only an unshaded, freshly composed image goes into the cache.
      if (fresh) {
        const ImageEntry e{p->textureA, p->textureB, static_cast<uint8_t*>(p->image)};
        append(map->imageCache, &e);
      }
    }
  });
}

void tmapMasksBuild(TMap* map) {
  excGuard(EXC_HERE, "tmapMasksBuild", [&] {
    // Rebuilding first frees the old masks, images and scene. Every piece is then masked before
    // any square is composed, because composing reads the masks of all levels.
    if (map->maskCache || map->imageCache) tmapMasksFree(map);
    maskScene(map);
    cacheOf(map->maskCache, sizeof(MaskEntry));
    cacheOf(map->imageCache, sizeof(ImageEntry));
    for (SceneMeshNode* p : map->slots)
      if (p) tmapMaskNode(map, p);
    // One scratch buffer serves every square. Each square's first masked piece overwrites it
    // entirely, so it needs no clearing between squares.
    MemPtr<uint8_t> scratch(static_cast<uint8_t*>(memAllocClear(tmapMaskBytes(map->cellSize))));
    for (int sy = 0; sy < map->height / 2; ++sy)
      for (int sx = 0; sx < map->width / 2; ++sx) tmapComposeCell(map, sx, sy, scratch.get());
  });
}

void tmapMasksUpdate(TMap* map, int sx, int sy) {
  excGuard(EXC_HERE, "tmapMasksUpdate", [&] {
    for (int level = 5; level >= 0; --level)
      if (SceneMeshNode* p = slotAt(map, sx, sy, level)) {
        // Clearing coverMask forces a fresh cache lookup or a new draw. Old masks stay in the
        // cache until tmapMasksFree.
        p->coverMask = nullptr;
        tmapMaskNode(map, p);
      }
    MemPtr<uint8_t> scratch(static_cast<uint8_t*>(memAllocClear(tmapMaskBytes(map->cellSize))));
    tmapComposeCell(map, sx, sy, scratch.get());
  });
}

void tmapMasksDrop(TMap* map, int sx, int sy) {
  for (int level = 5; level >= 0; --level)
    if (SceneMeshNode* p = slotAt(map, sx, sy, level))
      if (p->image && !imageCached(map, p->image)) freePrivate(map, p);
}

void tmapMasksFree(TMap* map) {
  // The scene is dropped even without a map. Cached images go first, then images still held by
  // pieces. Masks are freed only through their cache, since pieces only borrow them.
  g_scene.reset();
  if (!map) return;
  // Cached images are listed as they are freed, so a piece sharing one never frees it again.
  std::unordered_set<void*> freed;
  if (map->imageCache) {
    for (uint32_t i = 0; i < map->imageCache->count; ++i) {
      uint8_t* img = static_cast<ImageEntry*>(darrAt(map->imageCache, i))->image;
      if (freed.insert(img).second) memFree(img);
    }
    darrFree(map->imageCache);
    map->imageCache = nullptr;
  }
  for (SceneMeshNode* p : map->slots) {
    if (!p || !p->image) continue;
    if (freed.insert(p->image).second) memFree(p->image);
    p->image = nullptr;
  }
  if (map->maskCache) {
    for (uint32_t i = 0; i < map->maskCache->count; ++i)
      memFree(static_cast<MaskEntry*>(darrAt(map->maskCache, i))->mask);
    darrFree(map->maskCache);
    map->maskCache = nullptr;
  }
  for (SceneMeshNode* p : map->slots)
    if (p) p->coverMask = nullptr;
}

namespace {

// Wide flood grid: a cost (0 free) or, below 0, the wall's value as a signed 16-bit number.
inline bool lowWall(int32_t v) { return v >= 0 || v < -16384; }  // below 0xC000
inline bool openCell(int32_t v) { return v >= 0; }               // bit 15 clear

struct FloodCell {
  int32_t x, y, z;
};

// Grows breadth-first waves over 26 neighbours. The start cell is set to 1, and each step adds 2 +
// k, where k counts the axes that change: one face step from the start costs 4, two cost 7. A cell
// is rewritten only when it is free or the new cost is lower, so later waves can improve costs.
int floodWide(int32_t* g, int w, int h, int L, int x, int y, int z, int tx, int ty, int tz) {
  auto at = [&](int X, int Y, int Z) -> int32_t& {
    return g[static_cast<size_t>(X) +
             static_cast<size_t>(w) * (static_cast<size_t>(Y) + static_cast<size_t>(h) * Z)];
  };
  auto inside = [&](int X, int Y, int Z) {
    return X >= 0 && Y >= 0 && Z >= 0 && X < w && Y < h && Z < L;
  };
  at(x, y, z) = 1;
  if (x == tx && y == ty && z == tz) return 0;
  const bool target = tx >= 0 && ty >= 0 && tz >= 0 && inside(tx, ty, tz);
  int32_t V = 0;
  bool enclosed = false;
  // A nonzero target is cleared so the flood can enter it, and a negative target is restored at
  // the end. The target counts as enclosed when none of its six face neighbours is free. The fill
  // then also stops on reaching any cell within one step of it.
  if (target) {
    V = at(tx, ty, tz);
    if (V != 0) at(tx, ty, tz) = 0;
    enclosed = true;
    const int d6[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& d : d6)
      if (inside(tx + d[0], ty + d[1], tz + d[2]) && at(tx + d[0], ty + d[1], tz + d[2]) == 0)
        enclosed = false;
  }
  int rc = 0;
  try {
    std::vector<FloodCell> cur{{x, y, z}}, next;
    for (;;) {
      bool near = false, reached = false;
      next.clear();
      for (const FloodCell& e : cur) {
        const int32_t c = at(e.x, e.y, e.z);
        for (int dz = -1; dz <= 1; ++dz)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int k = (dx != 0) + (dy != 0) + (dz != 0);
              if (k == 0) continue;
              const int nx = e.x + dx, ny = e.y + dy, nz = e.z + dz;
              if (!inside(nx, ny, nz)) continue;
              bool ok = true;
              // A diagonal in the plane needs both side cells to pass lowWall. A vertical edge
              // step also needs the cell above or below the current one to be open. A corner step
              // needs all six cells it passes to pass lowWall.
              if (k == 2 && dz == 0) {
                ok = lowWall(at(nx, e.y, e.z)) && lowWall(at(e.x, ny, e.z));
              } else if (k == 2) {
                ok = openCell(at(e.x, e.y, nz)) &&
                     lowWall(dx ? at(nx, e.y, e.z) : at(e.x, ny, e.z));
              } else if (k == 3) {
                ok = lowWall(at(e.x, e.y, nz)) && lowWall(at(nx, e.y, e.z)) &&
                     lowWall(at(e.x, ny, e.z)) && lowWall(at(nx, ny, e.z)) &&
                     lowWall(at(nx, e.y, nz)) && lowWall(at(e.x, ny, nz));
              }
              if (!ok) continue;
              const int32_t nv = c + 2 + k;
              int32_t& v = at(nx, ny, nz);
              // Negative cells (walls) are never entered.
              if (v < 0 || (v != 0 && v <= nv)) continue;
              v = nv;
              next.push_back({nx, ny, nz});
            }
        if (target) {
          if (at(tx, ty, tz) > 0) {
            reached = true;
            break;
          }
          if (enclosed && std::abs(e.x - tx) <= 1 && std::abs(e.y - ty) <= 1 &&
              std::abs(e.z - tz) <= 1)
            near = true;
        }
      }
      // Stops once the target has a cost, once an enclosed target is neighboured, or once a wave
      // adds no cells.
      if (reached || near || next.empty()) break;
      cur.swap(next);
    }
  } catch (const std::bad_alloc&) {
    rc = ERR_NOMEM;
  }
  if (target && V < 0) at(tx, ty, tz) = V;
  return rc;
}

}  // namespace

int gridFlood3D(uint16_t* grid, int w, int h, int levels, int x, int y, int z, int tx, int ty,
                int tz) {
  // The flood runs on sign-extended copies: 0xBFFF becomes −16385, which lowWall accepts, while
  // 0xFFFE becomes −2, which blocks diagonals. On write-back, walls come back unchanged and costs
  // are capped at 0x7FFF.
  if (w <= 0 || h <= 0 || levels <= 0 || x < 0 || y < 0 || z < 0 || x >= w || y >= h ||
      z >= levels)
    return ERR_PARAM;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(levels);
  std::vector<int32_t> g;
  try {
    g.resize(n);
  } catch (const std::bad_alloc&) {
    return ERR_NOMEM;
  }
  for (size_t i = 0; i < n; ++i) g[i] = static_cast<int16_t>(grid[i]);
  const int rc = floodWide(g.data(), w, h, levels, x, y, z, tx, ty, tz);
  for (size_t i = 0; i < n; ++i)
    grid[i] = g[i] < 0 ? static_cast<uint16_t>(g[i]) : static_cast<uint16_t>(std::min(g[i], 0x7FFF));
  return rc;
}

// For each covering piece, the word of corner cell k (bit 0 adds to x, bit 1 to y) describes plane
// level−1−j. Bit 3−j marks it occupied, bit 7−j full and bit 15−j partial. For example, a level-3
// piece with word 0x0088 makes plane 2 full. A later piece overwrites an earlier one in the same
// cell.
void tmapCoverGrid(const TMap* map, uint16_t* grid, int fill) {
  excGuard(EXC_HERE, "tmapCoverGrid", [&] {
  const int w = map->width, h = map->height;
  const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
  const size_t n = plane * TMAP_COVER_PLANES;
  std::fill(grid, grid + n, uint16_t{0});
  for (const SceneMeshNode* p : map->slots) {
    if (!p || p->level <= 0 || (p->mesh & MESH_NOCOVER)) continue;
    for (int j = 0; j < p->span && j < 4; ++j) {  // cover words describe four levels
      const int pl = p->level - 1 - j;
      if (pl < 0) continue;
      for (int k = 0; k < 4; ++k) {
        const int cx = p->x + (k & 1), cy = p->y + (k >> 1);
        if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
        const int32_t W = p->cover[k];
        if (!(W & (1 << (3 - j)))) continue;
        grid[cx + w * (cy + static_cast<size_t>(h) * pl)] =
            (W & (1 << (7 - j)))    ? TMAP_COVER_FULL
            : (W & (1 << (15 - j))) ? TMAP_COVER_PART
                                    : TMAP_COVER_OTHER;
      }
    }
  }
  // Floods with no target from each top-plane cell that is still free, writing costs into the
  // copy. Cells reached by an earlier flood are no longer 0 and are skipped. The zeros left over
  // are free cells unreachable from the top.
  if (!fill) return;
  std::vector<int32_t> copy(n);
  for (size_t i = 0; i < n; ++i) copy[i] = static_cast<int16_t>(grid[i]);
  const size_t top = plane * (TMAP_COVER_PLANES - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (copy[top + x + static_cast<size_t>(w) * y] == 0)
        floodWide(copy.data(), w, h, TMAP_COVER_PLANES, x, y, TMAP_COVER_PLANES - 1, -1, -1, -1);
  for (size_t i = 0; i < n; ++i)
    if (copy[i] == 0) grid[i] = TMAP_COVER_PART;
  });
}
