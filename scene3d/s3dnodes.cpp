// Terrain nodes: choosing what a view sees on the map, the border ring, painter's order, the
// coarse depth grid, projecting a node's faces and the passes after the faces.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "platform/bytes.h"
#include "scene3d/scene3d.h"

namespace {

// Faces past the 256th are ignored, because face numbers are kept in uint8_t lists.
constexpr int MAX_NODE_FACES = 256;
constexpr int CACHE_VERTICES = 256;  // faces index vertices with a byte

// Built once, at static initialisation: a 20 by 20 square of 4 vertices (three float bit patterns
// of 12 bytes each) split into 2 faces of 28 bytes. Each face holds a flag byte, three vertex
// indices, and s,t texture pairs interleaved at offsets 4 to 24, as DrawTexturedFace reads them.
struct BorderMesh {
  unsigned char v[4 * 12] = {};
  unsigned char f[2 * 28] = {};
  BorderMesh() {
    const float pts[4][3] = {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}};
    for (int i = 0; i < 4; ++i)
      for (int a = 0; a < 3; ++a) {
        uint32_t bits;
        std::memcpy(&bits, &pts[i][a], 4);
        kv::putU32(v + 12 * i + 4 * a, bits);
      }
    const uint8_t idx[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const uint32_t st[2][6] = {{0, 0, 0xFEB8, 0, 0xFEB8, 0xFEB8}, {0, 0, 0xFEB8, 0xFEB8, 0, 0xFEB8}};
    for (int i = 0; i < 2; ++i) {
      unsigned char* p = f + 28 * i;
      p[0] = 63;
      p[1] = idx[i][0];
      p[2] = idx[i][1];
      p[3] = idx[i][2];
      for (int k = 0; k < 6; ++k) kv::putU32(p + 4 + 4 * k, st[i][k]);
    }
  }
};
const BorderMesh kBorder;

// Modes 0 to 3 are oblique. Projection covers those modes and modes 8 and up, but not 4 to 7.
bool obliqueMode(int32_t m) { return m >= 0 && m <= 3; }
bool projectingMode(int32_t m) { return m <= 3 || m >= 8; }

uint16_t clampDepth(int64_t v) {
  return static_cast<uint16_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
}

}  // namespace

const unsigned char* const S3D_BORDER_VERTICES = kBorder.v;
const unsigned char* const S3D_BORDER_FACES = kBorder.f;

// Projects the 8 corners of the box over map slot (sx, sy), which is 2 cells on a side and spans
// zBottom to zTop. Their screen bounding box, clamped to ±30000, is then tested against the
// viewport. If any corner fails to project, the slot counts as visible, so doubt leads to drawing.
int cScene3D::CellVisible(int32_t sx, int32_t sy, double zTop, double zBottom) const {
  const double c = cellSize, ox = 2.0 * sx * c, oy = 2.0 * sy * c;
  const double corner[8][3] = {{0, 0, zTop},          {0, 0, zBottom},
                               {2 * c, 2 * c, zTop},  {2 * c, 2 * c, zBottom},
                               {2 * c, 0, zTop},      {2 * c, 0, zBottom},
                               {0, 2 * c, zTop},      {0, 2 * c, zBottom}};
  const float o[3] = {0, 0, 0};
  int32_t x0 = 30000, y0 = 30000, x1 = -30000, y1 = -30000;
  for (const auto& k : corner) {
    SceneProj p;
    if (Project(&p, o, ox + k[0], oy + k[1], k[2], 0)) return 1;
    const int32_t px = std::clamp(p.x >> 16, -30000, 30000);
    const int32_t py = std::clamp(p.y >> 16, -30000, 30000);
    x0 = std::min(x0, px);
    x1 = std::max(x1, px);
    y0 = std::min(y0, py);
    y1 = std::max(y1, py);
  }
  return x1 >= vpX0 && x0 < vpX1 && y1 >= vpY0 && y0 < vpY1;
}

// Vertices are projected lazily into the cache, where inside == -1 means not yet projected. A face
// is kept if it carries viewBit and has valid vertex indices. Kept faces go into faces[] ordered
// by their nearest depth, largest first, with equal depths in input order. Afterwards the coarse
// grid is lowered under them. Returns 1 when any face is kept.
int cScene3D::ProjectNodeFaces(const SceneMeshNode* node, SceneProj* cache, uint8_t* faces,
                               int32_t* count) {
  for (int i = 0; i < CACHE_VERTICES; ++i) cache[i].inside = -1;
  const double ox = node->x * cellSize, oy = node->y * cellSize, oz = node->level * levelHeight;
  const int nf = std::min(node->faceCount, MAX_NODE_FACES);
  // Only a node of 1 to 4 faces, every one flagged solid (taken or not), can lower the grid row by
  // row.
  bool solid = nf >= 1 && nf <= 4;
  for (int i = 0; i < nf && solid; ++i) solid = (node->faces[28 * i] & S3D_FACE_SOLID) != 0;
  // The row-by-row slope below holds for level ground only, whose depth falls evenly down the
  // screen; a face marked solid that is not level lowers the grid as a block, or objects behind
  // it would be drawn over it.
  bool level = true;
  float levelZ = 0;
  int32_t n = 0;
  int32_t nearest[MAX_NODE_FACES];
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  int32_t g = INT32_MAX, f = INT32_MIN;
  for (int i = 0; i < nf; ++i) {
    const unsigned char* p = node->faces + 28 * i;
    if (!(p[0] & viewBit)) continue;
    if (p[1] >= node->vertexCount || p[2] >= node->vertexCount || p[3] >= node->vertexCount)
      continue;
    bool in = false;
    int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
    int32_t dn = INT32_MAX, df = INT32_MIN;
    for (int k = 1; k <= 3; ++k) {
      SceneProj& c = cache[p[k]];
      if (c.inside == -1) {
        const float pt[3] = {s3dVertex(node, p[k], 0), s3dVertex(node, p[k], 1),
                             s3dVertex(node, p[k], 2)};
        Project(&c, pt, ox, oy, oz, 1);
      }
      const float z = s3dVertex(node, p[k], 2);
      // levelZ is re-read at each face's first vertex until a face has been kept. After that, any
      // vertex with a different height clears level.
      if (k == 1 && n == 0) levelZ = z;
      level = level && z == levelZ;
      in = in || c.inside == 1;
      bx0 = std::min(bx0, c.x >> 16);
      bx1 = std::max(bx1, c.x >> 16);
      by0 = std::min(by0, c.y >> 16);
      by1 = std::max(by1, c.y >> 16);
      dn = std::min(dn, c.depth);
      df = std::max(df, c.depth);
    }
    // A face is culled only when no vertex projected inside and its screen box misses the
    // viewport.
    if (!in && !(bx1 >= vpX0 && bx0 < vpX1 && by1 >= vpY0 && by0 < vpY1)) continue;
    // This is an insertion sort: the new face goes before the first kept face with a smaller
    // nearest depth.
    int at = n;
    for (int j = 0; j < n; ++j)
      if (nearest[j] < dn) {
        at = j;
        break;
      }
    for (int j = n; j > at; --j) {
      faces[j] = faces[j - 1];
      nearest[j] = nearest[j - 1];
    }
    faces[at] = static_cast<uint8_t>(i);
    nearest[at] = dn;
    ++n;
    minX = std::min(minX, bx0);
    maxX = std::max(maxX, bx1);
    minY = std::min(minY, by0);
    maxY = std::max(maxY, by1);
    // g and f are the nearest and farthest 16.16 depths over the kept faces.
    g = std::min(g, dn);
    f = std::max(f, df);
  }
  *count = n;
  if (n == 0 || !grid || gridCols <= 0) return n > 0;

  // Lower the coarse grid over the taken faces' box: the whole box to the nearest depth, or a
  // solid node (flat ground) row by row along its depth slope.
  const int64_t tw = gridTileW, th = gridTileH, gx = gridX, gy = gridY;
  const int64_t xEnd = int64_t{std::min(width, maxX)} - gx;
  if (xEnd < 0 || maxX < vpX0 - tw) return 1;
  // Columns are counted from gridX, which is zero or negative. They cover minX to min(width,
  // maxX), clamped to the grid.
  const int64_t c0 = (std::max<int64_t>(minX, gx) - gx) / tw;
  const int64_t c1 = std::min<int64_t>(xEnd / tw, gridCols - 1);
  if (c0 > c1) return 1;
  int64_t B = g >> 16;
  // Only cells farther than `above` are touched, and each is lowered to the smaller of its value
  // and `to`. A cell already at B or nearer keeps its value.
  auto lowerRow = [&](int64_t row, int64_t above, int64_t to) {
    if (row < 0 || row >= gridRows) return;
    uint16_t* cell = grid + row * gridCols;
    const uint16_t v = clampDepth(to);
    for (int64_t c = c0; c <= c1; ++c)
      if (cell[c] > above) cell[c] = std::min(cell[c], v);
  };
  // Requiring maxY > minY keeps the slope division below from dividing by zero.
  const bool solidRows = solid && level && maxY > minY;
  if (!solidRows) {
    const int64_t yEnd = int64_t{std::min(height, maxY)} - gy;
    if (yEnd < 0) return 1;
    const int64_t r0 = (std::max<int64_t>(minY, gy) - gy) / th;
    const int64_t r1 = std::min<int64_t>(yEnd / th, gridRows - 1);
    for (int64_t row = r0; row <= r1; ++row) lowerRow(row, B, B);
    return 1;
  }
  // The depth falls evenly from f at row min y to g at row max y. Each pixel the rasteriser
  // fills on a row lies no nearer than the plane at the row below it, so a row of tiles takes
  // the depth at the top of the row of tiles below it: computed afresh for each row from a slope
  // rounded up, rounded down, and one unit lower for the rounding of the rasteriser's steps, it
  // never lies above the depth it covers.
  const int64_t span = int64_t{maxY} - minY;
  // For example, f = 0x500000, g = 0x100000 and span = 100 give G = ceil(4194304/100) = 41944.
  // Then at(minY) = 0x50 - 1 = 79, and at(maxY) = (1048480 >> 16) - 1 = 14.
  const int64_t G = (int64_t{f} - g + span - 1) / span;
  auto at = [&](int64_t y) { return ((int64_t{f} - G * (y - minY)) >> 16) - 1; };
  const int64_t F = (std::max<int64_t>(minY, gy) - gy) / th;
  int64_t lastY = maxY;
  // When the box runs past the bottom of the buffer, B is moved farther by the depth change over
  // the part that is cut off. This gives the plane's depth at the buffer's last line.
  if (lastY > height) {
    B += ((int64_t{f} - g) * (lastY - height) / span) >> 16;
    lastY = height;
  }
  if (lastY - gy < 0) return 1;
  const int64_t last = (lastY - gy) / th;
  // Each row before the last takes the depth at the top of the next row of tiles. The last row
  // takes B.
  for (int64_t row = F; row < last && row < gridRows; ++row)
    lowerRow(row, B, at(gy + (row + 1) * th));
  lowerRow(last, B, B);
  return 1;
}

// Projects every vertex straight down: it adds ex and ey, scales by maskScale, and maps the result
// into the viewport in 16.16. The y axis is flipped, so a larger world y sits higher on the
// screen. Every face with viewBit and valid vertices is kept, in stored order, with no culling,
// sorting or grid update.
int cScene3D::ProjectNodeFacesTop(const SceneMeshNode* node, SceneProj* cache, uint8_t* faces,
                                  int32_t* count) const {
  const int nv = std::min(node->vertexCount, CACHE_VERTICES);
  const double k = maskScale;
  for (int i = 0; i < nv; ++i) {
    const double vx = s3dVertex(node, i, 0), vy = s3dVertex(node, i, 1);
    const double vz = s3dVertex(node, i, 2);
    SceneProj& c = cache[i];
    c.x = static_cast<int32_t>(std::clamp<int64_t>(
        s3dSatI64(((vx + ex) * k - worldX0) * ppuX * 65536 + 0.5) + int64_t{vpX0} * 65536,
        INT32_MIN, INT32_MAX));
    c.y = static_cast<int32_t>(std::clamp<int64_t>(
        int64_t{vpY1} * 65536 - s3dSatI64((-(vy + ey) * k - worldY0) * ppuY * 65536 + 0.5),
        INT32_MIN, INT32_MAX));
    c.depth = s3dSatI32(((eyeDistance - vz) - nearZ) * depthScale * 65536 + 0.5);
    c.inside = 0;
  }
  int32_t n = 0;
  const int nf = std::min(node->faceCount, MAX_NODE_FACES);
  for (int i = 0; i < nf; ++i) {
    const unsigned char* p = node->faces + 28 * i;
    if (!(p[0] & viewBit) || p[1] >= nv || p[2] >= nv || p[3] >= nv) continue;
    faces[n++] = static_cast<uint8_t>(i);
  }
  *count = n;
  return n > 0;
}

// The level is clamped to 0..5 to index levelColour. The texture and its side are set only when
// the map has a positive cellSize. In the depth kind the flat 255 is the value AfterPass later
// replaces with a depth shade.
void cScene3D::SetRaster(const SceneMeshNode* node, SceneRaster* r) const {
  r->colour = colour;
  r->depth = depth;
  r->pitch = width;
  r->x0 = vpX0;
  r->y0 = vpY0;
  r->x1 = vpX1;
  r->y1 = vpY1;
  r->texture = nullptr;
  r->side = 0;
  const int level = std::clamp<int>(node->level, 0, 5);
  switch (renderKind) {
    case S3D_KIND_TEXTURE:
      // A node without a composed image nor texture A draws texture B, else its level colour.
      if (map && map->cellSize > 0) {
        const auto* img = static_cast<const uint8_t*>(node->image);
        r->texture = img ? img : node->textureA ? node->textureA : node->textureB;
        r->side = 2 * map->cellSize;
      }
      r->flat = levelColour[level];
      break;
    case S3D_KIND_THUMB: r->flat = levelColour[level]; break;
    case S3D_KIND_MASK1: r->flat = 254; break;
    default: r->flat = 255; break;
  }
}

// The s and t coordinates are interleaved in the 28-byte face: s at offsets 4, 12 and 20, t at 8,
// 16 and 24.
void cScene3D::DrawTexturedFace(const SceneMeshNode* node, int face, const SceneProj* cache) {
  const unsigned char* p = node->faces + 28 * face;
  const SceneProj* v[3] = {&cache[p[1]], &cache[p[2]], &cache[p[3]]};
  const uint32_t s[3] = {kv::getU32(p + 4), kv::getU32(p + 12), kv::getU32(p + 20)};
  const uint32_t t[3] = {kv::getU32(p + 8), kv::getU32(p + 16), kv::getU32(p + 24)};
  s3dDrawTextured(raster, v, s, t);
}

void cScene3D::DrawFlatFace(const SceneMeshNode* node, int face, const SceneProj* cache) {
  const unsigned char* p = node->faces + 28 * face;
  const SceneProj* v[3] = {&cache[p[1]], &cache[p[2]], &cache[p[3]]};
  s3dDrawFlat(raster, v);
}

// Copies up to nodeCount nodes from the linked list, orders them, relinks the list and `drawn` in
// that order, and rasterises each node's kept faces. AfterPass follows. invalidated is set even
// when nothing is drawn afterwards.
void cScene3D::DrawNodes() {
  if (Skipped()) return;
  invalidated = 1;
  if (!colour || !projectingMode(mode)) return;
  std::vector<SceneMeshNode*> list;
  list.reserve(static_cast<size_t>(std::max(nodeCount, 0)));
  for (SceneMeshNode* n = nodes; n && list.size() < static_cast<size_t>(std::max(nodeCount, 0));
       n = n->next)
    list.push_back(n);
  if (obliqueMode(mode)) {
    // The border ring leads unsorted; the rest goes farthest first, equal keys in list order.
    auto rest = list.begin();
    while (rest != list.end() && (*rest)->level == 0 && (*rest)->faceCount <= 2) ++rest;
    const float o[3] = {0, 0, 0};
    for (auto it = rest; it != list.end(); ++it) {
      SceneMeshNode* n = *it;
      SceneProj p;
      // The key is the depth of the node's corner at its lowest height (level - span). A larger
      // depth sorts first, so the farthest node is drawn first.
      Project(&p, o, n->x * cellSize, n->y * cellSize, (n->level - n->span) * levelHeight, 1);
      n->render[2] = p.depth;
    }
    std::stable_sort(rest, list.end(), [](const SceneMeshNode* a, const SceneMeshNode* b) {
      return a->render[2] > b->render[2];
    });
  } else {
    // Outside the oblique modes, nodes go lowest level first, with equal levels in list order.
    std::stable_sort(list.begin(), list.end(), [](const SceneMeshNode* a, const SceneMeshNode* b) {
      return a->level < b->level;
    });
  }
  SceneMeshNode* head = nullptr;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    (*it)->next = head;
    head = *it;
  }
  nodes = head;
  drawn.assign(list.begin(), list.end());

  SceneProj cache[CACHE_VERTICES];
  uint8_t faces[MAX_NODE_FACES];
  for (SceneMeshNode* n : list) {
    int32_t count = 0;
    if (!n->faces || n->faceCount <= 0) continue;
    // Kind 3 projects enlarged, without the node's offset; kind 0 maps textures; the rest fill.
    const int k = renderKind;
    // Render kinds outside texture, thumb and the MASK1..DEPTH range draw no faces, but AfterPass
    // still runs.
    if (k != S3D_KIND_TEXTURE && k != S3D_KIND_THUMB && (k < S3D_KIND_MASK1 || k > S3D_KIND_DEPTH))
      continue;
    const bool taken = k == S3D_KIND_MASK1 ? ProjectNodeFacesTop(n, cache, faces, &count)
                                           : ProjectNodeFaces(n, cache, faces, &count);
    if (!taken) continue;
    SetRaster(n, &raster);
    for (int32_t i = 0; i < count; ++i) {
      if (k == S3D_KIND_TEXTURE)
        DrawTexturedFace(n, faces[i], cache);
      else
        DrawFlatFace(n, faces[i], cache);
    }
  }
  AfterPass();
}

// In the thumb kind, a pixel takes the colour of the first level (from 0 up) whose plane depth,
// less a tenth of the 0-to-1 step, it reaches. For example, D = 1000, 900, 800, ... gives v = 10
// and thresholds 990, 890, 790. A pixel at depth 895 therefore takes level 1. A pixel nearer than
// every threshold keeps its colour.
void cScene3D::AfterPass() {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (renderKind == S3D_KIND_THUMB) {
    const float o[3] = {0, 0, 0};
    int32_t D[6];
    for (int k = 0; k < 6; ++k) {
      SceneProj p;
      Project(&p, o, 0, 0, k * levelHeight, 0);
      D[k] = p.depth;
    }
    const int64_t v = (int64_t{D[0]} - D[1]) / 10;
    int64_t T[6];
    for (int k = 0; k < 6; ++k) T[k] = D[k] - v;
    for (size_t i = 0; i < pixels; ++i) {
      const int64_t w = depth[i];
      if (w >= T[0]) {
        colour[i] = levelColour[0];
        continue;
      }
      for (int k = 1; k < 6; ++k)
        if (w >= T[k]) {
          colour[i] = levelColour[k];
          break;
        }
    }
  } else if (renderKind == S3D_KIND_DEPTH) {
    // Pixels still holding 255 get 256*(FAR - d)/FAR, clamped to 255. For example, d = FAR/2 gives
    // 128, and d = 0 gives 255.
    for (size_t i = 0; i < pixels; ++i)
      if (colour[i] == 255)
        colour[i] = static_cast<uint8_t>(
            std::clamp<int64_t>(((S3D_FAR_DEPTH - int64_t{depth[i]}) * 256) / S3D_FAR_DEPTH, 0, 255));
  }
}

// Remaps every viewport pixel through the translation table. It is skipped while suspended, or
// when a tint is set and no node pass has run since invalidated was last cleared.
void cScene3D::Translate() {
  if (!translation || Suspended() || (tint && !invalidated)) return;
  for (int32_t y = vpY0; y < vpY1; ++y) {
    uint8_t* row = colour + static_cast<size_t>(y) * width;
    for (int32_t x = vpX0; x < vpX1; ++x) row[x] = translation[row[x]];
  }
}

// A tile is about one map cell wide on screen, and half of one tall, rounded. The grid has one
// spare column and row, because its origin is shifted left and up by less than a tile. The buffer
// is reallocated only when it must grow, and every cell starts at the far depth.
void cScene3D::PrepareGrid() {
  const double cell = cellSize;
  // A tile is at least one pixel; huge zooms are held to the buffer size.
  const int64_t cap = int64_t{std::max(width, height)} + 1;
  gridTileW = static_cast<int32_t>(
      std::clamp<int64_t>(s3dSatI64(std::floor(ppuX * cell * S3D_S + 0.5)), 1, cap));
  gridTileH = static_cast<int32_t>(
      std::clamp<int64_t>(s3dSatI64(std::floor((ppuY * cell + 1) * 0.5)), 1, cap));
  const int64_t cols = (int64_t{width} + gridTileW - 1) / gridTileW + 1;
  const int64_t rows = (int64_t{height} + gridTileH - 1) / gridTileH + 1;
  if (cols * rows > gridCapacity) {
    grid = static_cast<uint16_t*>(memRealloc(grid, static_cast<size_t>(cols * rows) * 2));
    gridCapacity = static_cast<int32_t>(cols * rows);
  }
  gridCols = static_cast<int32_t>(cols);
  gridRows = static_cast<int32_t>(rows);
  const float o[3] = {0, 0, 0};
  SceneProj p;
  // The origin is aligned to the projected centre of the map cell under cx, cy, so tile edges stay
  // fixed to that point as the view moves.
  Project(&p, o, (std::floor(cx / cell) + 0.5) * cell, (std::floor(cy / cell) + 0.5) * cell, 0, 0);
  auto origin = [](int32_t v, int32_t tile) {
    // Examples with tile = 16: v = 37 gives m = 5, returning -11; v = -5 gives m = 11, returning
    // -5; v = 32 returns 0.
    const int32_t m = ((v % tile) + tile) % tile;  // floor modulo
    return m ? m - tile : 0;
  };
  gridX = origin(p.x >> 16, gridTileW);
  gridY = origin(p.y >> 16, gridTileH);
  std::fill(grid, grid + cols * rows, static_cast<uint16_t>(S3D_FAR_DEPTH));
}

// The grid must be prepared before RenderMap, because ProjectNodeFaces lowers its cells while the
// nodes are drawn.
void cScene3D::Render() {
  if (!map || !colour || !projectingMode(mode) || Skipped()) return;
  PrepareGrid();
  RenderMap();
  ClearNodes();
}

// Finds the map cells under the viewport corners at heights -levelHeight and 6*levelHeight, then
// turns them into a range of slots, where each slot covers 2 by 2 cells. Visible nodes are pushed
// from level 5 down to 1. Level 0 follows in two passes, nodes of at most two faces first. Then
// the border ring is pushed and everything is drawn.
void cScene3D::RenderMap() {
  if (!map || map->width < 2 || map->height < 2) return;
  const int32_t mw = map->width, mh = map->height;
  int32_t cxMin = INT32_MAX, cyMin = INT32_MAX, cxMax = INT32_MIN, cyMax = INT32_MIN;
  const int32_t px[4] = {vpX0, vpX0, vpX1 - 1, vpX1 - 1};
  const int32_t py[4] = {vpY0, vpY1 - 1, vpY1 - 1, vpY0};
  const double heights[2] = {-levelHeight, 6 * levelHeight};
  for (double h : heights)
    for (int i = 0; i < 4; ++i) {
      float wx, wy;
      ScreenToWorld(px[i], py[i], static_cast<float>(h), &wx, &wy);
      const int32_t cxi = std::clamp(std::max(s3dSatI32(wx / cellSize), 0), 0, mw - 1);
      const int32_t cyi = std::clamp(std::max(s3dSatI32(wy / cellSize), 0), 0, mh - 1);
      cxMin = std::min(cxMin, cxi);
      cxMax = std::max(cxMax, cxi);
      cyMin = std::min(cyMin, cyi);
      cyMax = std::max(cyMax, cyi);
    }
  const int32_t sx0 = cxMin >> 1, sy0 = cyMin >> 1;
  // The range is widened by one slot except at the map's far edge. For example, with mw = 64,
  // cxMax = 62 gives slot 31 (the last one), and cxMax = 40 gives slot 21.
  const int32_t sx1 = cxMax >= mw - 2 ? cxMax >> 1 : (cxMax >> 1) + 1;
  const int32_t sy1 = cyMax >= mh - 2 ? cyMax >> 1 : (cyMax >> 1) + 1;
  const int32_t W = mw / 2, H = mh / 2;
  auto slot = [&](int32_t sx, int32_t sy, int level) -> SceneMeshNode* {
    // Slots are stored level by level, then row by row, each level W*H in size. An index past the
    // table gives null.
    const size_t i = static_cast<size_t>(sx + (sy + level * H) * W);
    return i < map->slots.size() ? map->slots[i] : nullptr;
  };

  ClearNodes();
  for (int level = 5; level >= 1; --level)
    for (int32_t sy = sy0; sy <= sy1; ++sy)
      for (int32_t sx = sx0; sx <= sx1; ++sx) {
        SceneMeshNode* n = slot(sx, sy, level);
        if (n && CellVisible(sx, sy, level * levelHeight, (level - n->span) * levelHeight))
          PushNode(n);
      }
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t sy = sy0; sy <= sy1; ++sy)
      for (int32_t sx = sx0; sx <= sx1; ++sx) {
        SceneMeshNode* n = slot(sx, sy, 0);
        if (!n || (pass == 0) != (n->faceCount <= 2)) continue;
        if (CellVisible(sx, sy, 0, pass == 0 ? 0 : -levelHeight)) PushNode(n);
      }
  // The count is kept so that nodeCount can be restored once the border nodes are removed.
  const int32_t mapCount = nodeCount;

  // The border ring: inner ring textures 0-7, outer ring 8-15.
  borderNodes.clear();
  // The reserve equals the most border() can push: two rows above and below each slot column, two
  // columns beside each slot row, and 16 corner pieces. No push_back reallocates, so the pointers
  // handed to PushNode stay valid.
  borderNodes.reserve(static_cast<size_t>(4 * (sx1 - sx0 + 1) + 4 * (sy1 - sy0 + 1) + 16));
  auto border = [&](int32_t sx, int32_t sy, int k) {
    if (!CellVisible(sx, sy, 0, 0)) return;
    SceneMeshNode b;
    b.x = static_cast<int16_t>(2 * sx);
    b.y = static_cast<int16_t>(2 * sy);
    b.textureB = map->border[k];
    b.vertexCount = 4;
    b.vertices = S3D_BORDER_VERTICES;
    b.faceCount = 2;
    b.faces = S3D_BORDER_FACES;
    borderNodes.push_back(b);
    PushNode(&borderNodes.back());
  };
  // Ring pieces sit at slot offsets -1 and -2 and at W and W+1. They are placed only along the
  // sides where the slot range reaches the map's edge.
  const bool left = sx0 == 0, right = sx1 >= W - 1;
  if (sy0 == 0) {
    for (int32_t sx = sx0; sx <= sx1; ++sx) {
      border(sx, -1, 5);
      border(sx, -2, 13);
    }
    if (left) {
      border(-1, -1, 0);
      border(-1, -2, 13);
      border(-2, -1, 12);
      border(-2, -2, 8);
    }
    if (right) {
      border(W, -1, 3);
      border(W, -2, 13);
      border(W + 1, -1, 14);
      border(W + 1, -2, 11);
    }
  }
  if (sy1 >= H - 1) {
    for (int32_t sx = sx0; sx <= sx1; ++sx) {
      border(sx, H, 7);
      border(sx, H + 1, 15);
    }
    if (left) {
      border(-1, H, 1);
      border(-1, H + 1, 15);
      border(-2, H, 12);
      border(-2, H + 1, 9);
    }
    if (right) {
      border(W, H, 2);
      border(W, H + 1, 15);
      border(W + 1, H, 14);
      border(W + 1, H + 1, 10);
    }
  }
  if (left)
    for (int32_t sy = sy0; sy <= sy1; ++sy) {
      border(-1, sy, 4);
      border(-2, sy, 12);
    }
  if (right)
    for (int32_t sy = sy0; sy <= sy1; ++sy) {
      border(W, sy, 6);
      border(W + 1, sy, 14);
    }

  DrawNodes();
  // Back to the map's nodes: the border nodes are dropped (DrawNodes may have reordered).
  SceneMeshNode* head = nullptr;
  SceneMeshNode** tail = &head;
  const SceneMeshNode* b0 = borderNodes.data();
  const SceneMeshNode* b1 = b0 + borderNodes.size();
  // Border nodes are recognised by their address lying inside borderNodes' storage.
  for (SceneMeshNode* n = nodes; n; n = n->next)
    if (n < b0 || n >= b1) {
      *tail = n;
      tail = &n->next;
    }
  *tail = nullptr;
  nodes = head;
  nodeCount = mapCount;
  Translate();
}
