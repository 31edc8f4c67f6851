// Rendering a small synthetic terrain map: node choice and order, the border ring, the coarse
// depth grid, the render kinds, and the picture against the reference rasterisers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "s3d_fixture.h"

namespace {

using namespace s3dtest;

constexpr int VW = 320, VH = 240;

// 8 x 8 cells: flat ground (solid faces) with a ramp, a plateau on level 2 reaching two levels
// down, and a high block on level 5.
struct Terrain : MapFixture {
  Terrain() : MapFixture(8, 8) {
    const Mesh& flat = keep(quad(0, 0, 0, 0, 0x3F));
    const Mesh& ramp = keep(quad(0, 9.966f, 9.966f, 0, 0x1F));
    const Mesh& high = keep(plateau(2 * 9.966f));
    int k = 0;
    for (int sy = 0; sy < 4; ++sy)
      for (int sx = 0; sx < 4; ++sx)
        add(sx, sy, 0, sx == 1 && sy == 2 ? ramp : flat, 1, coordTexture(k++ * 3));
    add(2, 1, 2, high, 2, coordTexture(100));
    add(1, 1, 5, high, 2, coordTexture(150));
  }
};

struct Scene {
  cScene3D s;
  Scene(TMap* map, int mode, int zoom, double cx = 40, double cy = 40) {
    s.Init();
    s.SetupEx(nullptr, 0, 0, VW, VH, -80, 80, -60, 60, 10.0, S3D_LEVEL_HEIGHT);
    const double k = 100.0 / zoom;
    s.SetWorldRect(-80 * k, 80 * k, -60 * k, 60 * k);
    s.SetView(mode, cx, cy);
    s.map = map;
    for (int i = 0; i < 6; ++i) s.levelColour[i] = static_cast<uint8_t>(10 + i);
  }
};

// The reference picture: the scene's drawn nodes, in order, through the reference rasterisers.
void referencePicture(const cScene3D& s, std::vector<uint8_t>* colour, std::vector<uint16_t>* depth) {
  Scene r(s.map, s.mode, 100);
  r.s.SetWorldRect(s.worldX0, s.worldX1, s.worldY0, s.worldY1);
  r.s.SetView(s.mode, s.reqCx, s.reqCy);
  r.s.renderKind = s.renderKind;
  r.s.Clear();
  SceneProj cache[256];
  uint8_t faces[256];
  for (const SceneMeshNode* n : s.drawn) {
    int32_t count = 0;
    if (!r.s.ProjectNodeFaces(n, cache, faces, &count)) continue;
    SceneRaster ras;
    r.s.SetRaster(n, &ras);
    for (int i = 0; i < count; ++i) {
      const unsigned char* p = n->faces + 28 * faces[i];
      const SceneProj* v[3] = {&cache[p[1]], &cache[p[2]], &cache[p[3]]};
      if (s.renderKind == S3D_KIND_TEXTURE) {
        const uint32_t st[3] = {kv::getU32(p + 4), kv::getU32(p + 12), kv::getU32(p + 20)};
        const uint32_t tt[3] = {kv::getU32(p + 8), kv::getU32(p + 16), kv::getU32(p + 24)};
        refTextured(ras, v, st, tt);
      } else {
        refFlat(ras, v);
      }
    }
  }
  colour->assign(r.s.colour, r.s.colour + VW * VH);
  depth->assign(r.s.depth, r.s.depth + VW * VH);
}

bool isBorder(const cScene3D& s, const SceneMeshNode* n) {
  return n >= s.borderNodes.data() && n < s.borderNodes.data() + s.borderNodes.size();
}

TEST(Scene3DMap, PictureOrderBorderAndGridInEveryMode) {
  Terrain t;
  for (int mode : {0, 1, 2, 3, 12})
    for (int zoom : {100, 67, 40}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " zoom " << zoom);
      Scene sc(&t.map, mode, zoom);
      cScene3D& s = sc.s;
      EXPECT_EQ(s.zoomX, zoom);
      s.Clear();
      s.Render();
      EXPECT_EQ(s.nodes, nullptr);
      ASSERT_FALSE(s.drawn.empty());

      // Order: oblique views keep the leading flat level-0 run (the border ring first, then flat
      // ground) and draw the rest farthest first; top views go by level.
      size_t i = 0;
      if (mode <= 3) {
        while (i < s.drawn.size() && isBorder(s, s.drawn[i])) ++i;
        EXPECT_GT(i, 0u);
        while (i < s.drawn.size() && s.drawn[i]->level == 0 && s.drawn[i]->faceCount <= 2) ++i;
        for (size_t j = i + 1; j < s.drawn.size(); ++j) {
          EXPECT_FALSE(isBorder(s, s.drawn[j]));
          EXPECT_GE(s.drawn[j - 1]->render[2], s.drawn[j]->render[2]);
        }
      } else {
        for (size_t j = 1; j < s.drawn.size(); ++j)
          EXPECT_LE(s.drawn[j - 1]->level, s.drawn[j]->level);
      }

      // At zoom 40 the whole map and its four corners are in view.
      if (zoom == 40) {
        std::map<std::pair<int, int>, const unsigned char*> ring;
        for (const SceneMeshNode& b : s.borderNodes) ring[{b.x / 2, b.y / 2}] = b.textureB;
        EXPECT_EQ(ring[std::make_pair(-1, -1)], t.map.border[0]);
        EXPECT_EQ(ring[std::make_pair(-1, 4)], t.map.border[1]);
        EXPECT_EQ(ring[std::make_pair(4, 4)], t.map.border[2]);
        EXPECT_EQ(ring[std::make_pair(4, -1)], t.map.border[3]);
        EXPECT_EQ(ring[std::make_pair(-2, -2)], t.map.border[8]);
        EXPECT_EQ(ring[std::make_pair(5, 5)], t.map.border[10]);
        EXPECT_EQ(ring[std::make_pair(-2, 1)], t.map.border[12]);
        EXPECT_EQ(ring[std::make_pair(2, 5)], t.map.border[15]);
        // Each corner shows its solid texture at its centre, unless something nearer hides it.
        const int corner[4][3] = {{-1, -1, 200}, {-1, 4, 201}, {4, 4, 202}, {4, -1, 203}};
        for (const auto& c : corner) {
          const float o[3] = {0, 0, 0};
          SceneProj p;
          if (!s.Project(&p, o, c[0] * 20 + 10, c[1] * 20 + 10, 0, 0)) continue;
          const size_t at = (p.y >> 16) * VW + (p.x >> 16);
          if (s.colour[at] != c[2]) {
            EXPECT_LT(s.depth[at] + 2, p.depth) << c[0] << "," << c[1];
          }
          if (mode == 12) {
            EXPECT_EQ(s.colour[at], c[2]);
          }
        }
      }

      // The coarse grid is a lower bound of the depth in each of its tiles.
      ASSERT_GT(s.gridTileW, 0);
      ASSERT_GT(s.gridTileH, 0);
      EXPECT_GT(s.gridX, -s.gridTileW);
      EXPECT_LE(s.gridX, 0);
      EXPECT_GT(s.gridY, -s.gridTileH);
      EXPECT_LE(s.gridY, 0);
      bool lowered = false;
      for (int y = 0; y < VH; ++y)
        for (int x = 0; x < VW; ++x) {
          const int c = (x - s.gridX) / s.gridTileW, r = (y - s.gridY) / s.gridTileH;
          const uint16_t g = s.grid[r * s.gridCols + c];
          lowered = lowered || g < 30000;
          ASSERT_LE(g, s.depth[y * VW + x]) << x << "," << y;
        }
      EXPECT_TRUE(lowered);

      // The picture is the reference rasterisers' of the same ordered faces.
      std::vector<uint8_t> colour;
      std::vector<uint16_t> depth;
      referencePicture(s, &colour, &depth);
      EXPECT_TRUE(std::equal(colour.begin(), colour.end(), s.colour));
      EXPECT_TRUE(std::equal(depth.begin(), depth.end(), s.depth));
    }
}

TEST(Scene3DMap, TopViewsDrawHigherLevelsLast) {
  Terrain t;
  Scene sc(&t.map, 12, 100);
  cScene3D& s = sc.s;
  // Level 5 first in the list, level 0 after it: the level 0 node is still drawn first.
  SceneMeshNode* high = t.map.slots[1 + (1 + 5 * 4) * 4];
  SceneMeshNode* ground = t.map.slots[1 + 1 * 4];
  s.ClearNodes();
  s.PushNode(ground);
  s.PushNode(high);
  s.Clear();
  s.DrawNodes();
  ASSERT_EQ(s.drawn.size(), 2u);
  EXPECT_EQ(s.drawn[0], ground);
  EXPECT_EQ(s.drawn[1], high);
  const float o[3] = {0, 0, 0};
  SceneProj p;
  s.Project(&p, o, 30, 30, 5 * S3D_LEVEL_HEIGHT, 0);

  EXPECT_LT(s.depth[(p.y >> 16) * VW + (p.x >> 16)], s.DepthAt(0, 0));
}

// The buffer index of a world point's pixel.
size_t pixelOf(const cScene3D& s, double x, double y, double z) {
  const float o[3] = {0, 0, 0};
  SceneProj p;
  s.Project(&p, o, x, y, z, 0);
  return static_cast<size_t>((p.y >> 16) * VW + (p.x >> 16));
}

TEST(Scene3DMap, RenderKindsAndTranslation) {
  Terrain t;
  // Kind 2: level colours, then the height banding gives the plateau top its level's colour.
  // Kinds 4 and 5: faces in 255; kind 5 then turns them into depth shades.
  for (int kind : {S3D_KIND_THUMB, S3D_KIND_MASK2, S3D_KIND_DEPTH}) {
    Scene sc(&t.map, 12, 67);
    cScene3D& s = sc.s;
    s.renderKind = kind;
    s.Clear();
    s.Render();
    const size_t ground = pixelOf(s, 70, 70, 0);
    if (kind == S3D_KIND_THUMB) {
      EXPECT_EQ(s.colour[pixelOf(s, 50, 30, 2 * S3D_LEVEL_HEIGHT)], 12);  // level-2 plateau
      EXPECT_EQ(s.colour[ground], 10);
    } else {
      const int expect = kind == S3D_KIND_MASK2 ? 255 : ((30000 - s.depth[ground]) * 256) / 30000;
      EXPECT_EQ(s.colour[ground], expect);
    }
  }
  // Kind 3: the enlarged pass in 254.
  {
    Scene sc(&t.map, 12, 100);
    cScene3D& s = sc.s;
    s.renderKind = S3D_KIND_MASK1;
    s.ClearNodes();
    s.PushNode(t.map.slots[0]);
    s.Clear();
    s.DrawNodes();
    EXPECT_GT(std::count(s.colour, s.colour + VW * VH, 254), 0);
  }
  // The translation table is applied to the viewport after the terrain.
  Scene plain(&t.map, 0, 100), mapped(&t.map, 0, 100);
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  mapped.s.translation = table;
  mapped.s.SetViewport(10, 10, 300, 200);
  plain.s.SetViewport(10, 10, 300, 200);
  for (Scene* sc : {&plain, &mapped}) {
    std::fill(sc->s.colour, sc->s.colour + VW * VH, 5);
    sc->s.Clear();
    sc->s.Render();
  }
  for (int y = 0; y < VH; ++y)
    for (int x = 0; x < VW; ++x) {
      const bool in = x >= 10 && x < 310 && y >= 10 && y < 210;
      const uint8_t c = plain.s.colour[y * VW + x];
      ASSERT_EQ(mapped.s.colour[y * VW + x], in ? table[c] : c);
    }
}

// Modes 5 to 7 draw nothing, and neither does a scene without a map.
TEST(Scene3DMap, ModesFiveToSevenAndNoMapDrawNothing) {
  Terrain t;
  for (int mode : {5, 6, 7}) {
    Scene sc(&t.map, mode, 100);
    sc.s.Clear();
    sc.s.Render();
    sc.s.PushNode(t.map.slots[0]);
    sc.s.DrawNodes();
    EXPECT_EQ(std::count(sc.s.depth, sc.s.depth + VW * VH, 30000), VW * VH) << mode;
  }
  {
    Scene sc(nullptr, 0, 100);
    sc.s.Clear();
    sc.s.Render();
    EXPECT_EQ(std::count(sc.s.depth, sc.s.depth + VW * VH, 30000), VW * VH);
  }
}

// A node with neither composed image nor texture A draws texture B, else its level colour.
TEST(Scene3DMap, NodeWithoutImageDrawsTextureBElseItsLevelColour) {
  MapFixture m(2, 2);
  const Mesh& flat = m.keep(quad(0, 0, 0, 0, 0x1F));
  SceneMeshNode* n = m.add(0, 0, 0, flat);
  n->textureB = m.texture([](int, int) { return uint8_t{42}; });
  Scene sc(&m.map, 12, 100, 10, 10);
  sc.s.Clear();
  sc.s.PushNode(n);
  sc.s.DrawNodes();
  EXPECT_EQ(sc.s.colour[VH / 2 * VW + VW / 2], 42);
  n->textureB = nullptr;
  sc.s.Clear();
  sc.s.ClearNodes();
  sc.s.PushNode(n);
  sc.s.DrawNodes();
  EXPECT_EQ(sc.s.colour[VH / 2 * VW + VW / 2], 10);
  EXPECT_LT(sc.s.depth[VH / 2 * VW + VW / 2], 30000);
}

// The coarse grid at its edges: kept under the tint, tiles of one pixel far out, its origin,
// slivers, and solid faces that are not level ground.
TEST(Scene3DMap, CoarseGridEdges) {
  Terrain t;
  // Under the tint the grid is left as it was along with the picture.
  {
    Scene sc(&t.map, 0, 100);
    sc.s.Clear();
    sc.s.Render();
    std::vector<uint16_t> grid(sc.s.grid, sc.s.grid + sc.s.gridCols * sc.s.gridRows);
    sc.s.tint = 1;
    sc.s.invalidated = 0;
    sc.s.SetView(0, 45, 35);
    sc.s.Render();
    EXPECT_TRUE(std::equal(grid.begin(), grid.end(), sc.s.grid));
  }
  // A zoom so far out that tiles would round to 0 pixels: tiles of 1, origin in (-tile, 0].
  {
    Scene sc(&t.map, 0, 100, -33, 17);
    sc.s.SetWorldRect(-80000, 80000, -60000, 60000);
    sc.s.Clear();
    sc.s.Render();
    EXPECT_EQ(sc.s.gridTileW, 1);
    EXPECT_EQ(sc.s.gridTileH, 1);
    EXPECT_EQ(sc.s.gridX, 0);
  }
  {
    Scene sc(&t.map, 1, 100, -333, 170);
    sc.s.Clear();
    sc.s.Render();
    EXPECT_GT(sc.s.gridX, -sc.s.gridTileW);
    EXPECT_LE(sc.s.gridX, 0);
    EXPECT_GT(sc.s.gridY, -sc.s.gridTileH);
    EXPECT_LE(sc.s.gridY, 0);
  }
  // A solid node less than a row high leaves the grid at its nearest depth, never divides by 0.
  {
    MapFixture m(2, 2);
    const Mesh& sliver = m.keep(Mesh({{0, 0, 0}, {20, 0, 0}, {20, 0.01f, 0}},
                                     {{0x3F, {0, 1, 2}, {0, 0, 0, 0, 0, 0}}}));
    SceneMeshNode* n = m.add(0, 0, 0, sliver);
    Scene sc(&m.map, 12, 100, 10, 10);
    sc.s.PrepareGrid();
    SceneProj cache[256];
    uint8_t faces[256];
    int32_t count = 0;
    sc.s.ProjectNodeFaces(n, cache, faces, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(*std::min_element(sc.s.grid, sc.s.grid + sc.s.gridCols * sc.s.gridRows),
              std::min({cache[0].depth, cache[1].depth, cache[2].depth}) >> 16);
  }
  // Faces marked solid that are not level ground (a wall, whose top is nearer than its foot, and
  // a slope) still leave the grid a lower bound of the depth: their depth does not fall evenly
  // down the screen.
  {
    MapFixture m(4, 4);
    const Mesh& wall = m.keep(Mesh({{0, 10, 0}, {20, 10, 0}, {20, 10, 40}, {0, 10, 40}},
                                   {{0x3F, {0, 1, 2}, {0, 0, T1, 0, T1, T1}},
                                    {0x3F, {0, 2, 3}, {0, 0, T1, T1, 0, T1}},
                                    {0x3F, {0, 2, 1}, {0, 0, T1, T1, T1, 0}},
                                    {0x3F, {0, 3, 2}, {0, 0, 0, T1, T1, T1}}}));
    const Mesh& slope = m.keep(quad(30, 30, 0, 0, 0x3F));
    for (int sy = 0; sy < 2; ++sy)
      for (int sx = 0; sx < 2; ++sx) m.add(sx, sy, 0, (sx + sy) % 2 ? wall : slope, 1);
    for (int mode : {0, 1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode);
      Scene sc(&m.map, mode, 100, 20, 20);
      cScene3D& s = sc.s;
      s.Clear();
      s.Render();
      for (int y = 0; y < VH; ++y)
        for (int x = 0; x < VW; ++x) {
          const int c = (x - s.gridX) / s.gridTileW, r = (y - s.gridY) / s.gridTileH;
          ASSERT_LE(s.grid[r * s.gridCols + c], s.depth[y * VW + x]) << x << "," << y;
        }
    }
  }
}

}  // namespace

namespace {

// Random maps of solid level ground at random heights and levels, in the oblique modes, at
// magnifications from far out to far in: the coarse grid never lies above the depth it covers.
TEST(Scene3DMap, GridStaysBelowTheDepthAtEveryMagnification) {
  std::mt19937 rng(2024);
  auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  int frames = 0, worst = 0, bad = 0;
  const int maps = std::getenv("GRID_MAPS") ? std::atoi(std::getenv("GRID_MAPS")) : 20;
  for (int m = 0; m < maps; ++m) {
    MapFixture f(8, 8);
    std::vector<const Mesh*> meshes;
    for (int k = 0; k < 6; ++k) {
      const float h = static_cast<float>(uni(-12, 12));
      meshes.push_back(&f.keep(quad(h, h, h, h, 0x3F)));
    }
    for (int sy = 0; sy < 4; ++sy)
      for (int sx = 0; sx < 4; ++sx)
        f.add(sx, sy, static_cast<int>(rng() % 6), *meshes[rng() % meshes.size()], 1,
              f.coordTexture(static_cast<int>(rng() % 200)));
    for (int view = 0; view < 12; ++view) {
      const int mode = static_cast<int>(rng() % 4);
      const double ppu = std::exp(uni(std::log(0.3), std::log(150.0)));
      Scene sc(&f.map, mode, 100, uni(0, 80), uni(0, 80));
      sc.s.SetWorldRect(-VW / 2 / ppu, VW / 2 / ppu, -VH / 2 / ppu, VH / 2 / ppu);
      sc.s.Clear();
      sc.s.Render();
      ++frames;
      const cScene3D& s = sc.s;
      int over = 0;
      for (int y = 0; y < VH; ++y)
        for (int x = 0; x < VW; ++x) {
          const int c = (x - s.gridX) / s.gridTileW, r = (y - s.gridY) / s.gridTileH;
          over = std::max(over, s.grid[r * s.gridCols + c] - s.depth[y * VW + x]);
        }
      if (over > 0) {
        ++bad;
        std::fprintf(stderr, "map %d mode %d ppu %.2f over %d\n", m, mode, ppu, over);
      }
      worst = std::max(worst, over);
    }
  }
  EXPECT_EQ(bad, 0) << "of " << frames << " frames; worst " << worst;
}

}  // namespace
