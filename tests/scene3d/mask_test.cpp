// Cover masks, composed images, the cover grid and the 3D flood.
#include <gtest/gtest.h>

#include "lib/exc/exc.h"
#include "s3d_fixture.h"
#include "scene3d/tmapmask.h"

namespace {

using namespace s3dtest;

constexpr int F = MapFixture::kCell, SIDE = MapFixture::kSide;

struct Tables {
  uint8_t full[256], partial[256];
  Tables() {
    for (int i = 0; i < 256; ++i) {
      full[i] = static_cast<uint8_t>(i ^ 0x80);
      partial[i] = static_cast<uint8_t>(i + 1);
    }
    tmapMasksSetTables(full, partial);
  }
  ~Tables() { tmapMasksSetTables(nullptr, nullptr); }
};

// The hand-made mask: columns [0, solid) fully covered, [solid, partial) partly, all rows.
std::vector<uint8_t> handMask(int solid, int partial) {
  std::vector<uint8_t> m(tmapMaskBytes(F), 0);
  for (int y = 0; y < SIDE; ++y)
    for (int x = 0; x < SIDE; ++x) {
      const int pair = x < solid ? 3 : x < partial ? 1 : 0;
      m[y * (SIDE / 4) + x / 4] |= static_cast<uint8_t>(pair << (6 - 2 * (x % 4)));
    }
  return m;
}

struct Pieces : MapFixture {
  const Mesh& full = keep(quad(0, 0, 0, 0, 0x1F));
  // 15 units of the 20 wide: the enlarged pass reaches one pixel column further.
  const Mesh& part = keep(Mesh({{0, 0, 0}, {15, 0, 0}, {15, 20, 0}, {0, 20, 0}},
                               {{0x1F, {0, 1, 2}, {0, 0, T1, 0, T1, T1}},
                                {0x1F, {0, 2, 3}, {0, 0, T1, T1, 0, T1}}}));
  Pieces() : MapFixture(4, 2) {}
};

TEST(Scene3DMask, MasksAreHandMade) {
  Pieces m;
  SceneMeshNode* a = m.add(0, 0, 1, m.full);
  SceneMeshNode* b = m.add(1, 0, 3, m.part);
  SceneMeshNode* g = m.add(0, 0, 0, m.full);
  tmapMasksBuild(&m.map);
  ASSERT_NE(tmapMaskScene(), nullptr);
  ASSERT_NE(a->coverMask, nullptr);
  ASSERT_NE(b->coverMask, nullptr);
  EXPECT_EQ(g->coverMask, nullptr);  // level 0 has none
  const auto* ma = static_cast<const uint8_t*>(a->coverMask);
  const auto* mb = static_cast<const uint8_t*>(b->coverMask);
  EXPECT_EQ(std::vector<uint8_t>(ma, ma + tmapMaskBytes(F)), handMask(SIDE, SIDE));
  EXPECT_EQ(std::vector<uint8_t>(mb, mb + tmapMaskBytes(F)), handMask(48, 49));
  EXPECT_EQ(a->x, 0);
  EXPECT_EQ(b->x, 2);
  EXPECT_EQ(b->level, 3);
  // Same face data, same mask; pieces without cover get none.
  SceneMeshNode* c = m.add(1, 0, 4, m.part);
  SceneMeshNode* d = m.add(1, 0, 5, m.full);
  d->mesh |= 0x4000;
  tmapMaskNode(&m.map, c);
  tmapMaskNode(&m.map, d);
  EXPECT_EQ(c->coverMask, b->coverMask);
  EXPECT_EQ(d->coverMask, nullptr);
  tmapMasksFree(&m.map);
  EXPECT_EQ(tmapMaskScene(), nullptr);
  EXPECT_EQ(a->coverMask, nullptr);
  EXPECT_EQ(m.map.maskCache, nullptr);
}

TEST(Scene3DMask, ComposeShadesWhatIsCovered) {
  Tables tables;
  Pieces m;
  const unsigned char* texA = m.coordTexture(0);
  // Texture B: key colour 0 except a stripe of 9 in the first rows.
  const unsigned char* texB = m.texture([](int r, int) { return static_cast<uint8_t>(r < 4 ? 9 : 0); });
  auto image = [&](int row, int col) {
    return static_cast<uint8_t>(row < 4 ? 9 : texA[row * SIDE + col]);
  };
  // Square 0: a level-5 piece over 15 of 20 units above ground; square 1: ground alone.
  SceneMeshNode* top = m.add(0, 0, 5, m.part);
  SceneMeshNode* g0 = m.add(0, 0, 0, m.full);
  SceneMeshNode* g1 = m.add(1, 0, 0, m.full);
  for (SceneMeshNode* n : {top, g0, g1}) {
    n->textureA = texA;
    n->textureB = texB;
  }
  top->textureB = nullptr;  // one texture only: not composed, but copied when covered
  tmapMasksBuild(&m.map);
  // The uncovered ground keeps the shared, unshaded image.
  const auto* i1 = static_cast<const uint8_t*>(g1->image);
  ASSERT_NE(i1, nullptr);
  for (int r = 0; r < SIDE; ++r)
    for (int c = 0; c < SIDE; ++c) ASSERT_EQ(i1[r * SIDE + c], image(r, c));
  // The covered ground: full cover where the piece above is solid, partial on its rim.
  const auto* i0 = static_cast<const uint8_t*>(g0->image);
  ASSERT_NE(i0, g1->image);
  for (int r = 0; r < SIDE; ++r)
    for (int c = 0; c < SIDE; ++c) {
      const uint8_t p = image(r, c);
      const uint8_t want = c < 48 ? tables.full[p] : c < 49 ? tables.partial[p] : p;
      ASSERT_EQ(i0[r * SIDE + c], want) << r << "," << c;
    }
  EXPECT_EQ(m.map.imageCache->count, 1u);
  // Dropping the square frees the private image; updating composes it again.
  tmapMasksDrop(&m.map, 0, 0);
  EXPECT_EQ(g0->image, nullptr);
  EXPECT_EQ(g1->image, i1);
  tmapMasksUpdate(&m.map, 0, 0);
  ASSERT_NE(g0->image, nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(g0->image)[10 * SIDE + 10], tables.full[image(10, 10)]);
  tmapMasksFree(&m.map);
  EXPECT_EQ(g0->image, nullptr);
  EXPECT_EQ(g1->image, nullptr);
  EXPECT_EQ(m.map.imageCache, nullptr);
}

void raiseProbe(const SceneMeshNode* p) {
  EXPECT_EQ(p->x, 0);
  EXPECT_EQ(p->level, 0);
  EXC_THROW(ERR_INVDATA);
}

TEST(Scene3DMask, ARaiseLeavesThePieceWhereItWas) {
  Pieces m;
  SceneMeshNode* p = m.add(1, 0, 4, m.full);
  tmapMaskSetProbe(raiseProbe);
  EXPECT_EQ(excRun([&] { tmapMaskNode(&m.map, p); }), ERR_INVDATA);
  tmapMaskSetProbe(nullptr);
  EXPECT_EQ(p->x, 2);
  EXPECT_EQ(p->y, 0);
  EXPECT_EQ(p->level, 4);
  EXPECT_EQ(p->coverMask, nullptr);
  tmapMasksFree(&m.map);
}

TEST(Scene3DMask, CoverWordsAndTheFill) {
  // Words on a level-3 piece with span 1: plane 2.
  const struct {
    int32_t word;
    uint16_t value;
  } words[] = {{0x0088, 0xFFFF}, {0x8008, 0xFFFE}, {0x0008, 0xBFFF}, {0x0080, 0}};
  for (const auto& w : words) {
    Pieces m;
    SceneMeshNode* p = m.add(1, 0, 3, m.full, 1);
    p->cover[0] = w.word;
    std::vector<uint16_t> grid(4 * 2 * 5, 7);
    tmapCoverGrid(&m.map, grid.data(), 0);
    EXPECT_EQ(grid[2 + 4 * (0 + 2 * 2)], w.value) << std::hex << w.word;
    EXPECT_EQ(std::count(grid.begin(), grid.end(), 0), 40 - (w.value != 0));
  }
  // A span beyond four levels stops at the four the words describe.
  {
    Pieces m;
    SceneMeshNode* p = m.add(0, 0, 5, m.full, 6);
    for (int k = 0; k < 4; ++k) p->cover[k] = 0xFFFF;
    std::vector<uint16_t> grid(4 * 2 * 5);
    tmapCoverGrid(&m.map, grid.data(), 0);
    EXPECT_EQ(grid[0 + 4 * (0 + 2 * 4)], 0xFFFF);
    EXPECT_EQ(grid[0 + 4 * (0 + 2 * 1)], 0xFFFF);
    EXPECT_EQ(grid[0 + 4 * (0 + 2 * 0)], 0);
  }
  // A free cell of plane 0 walled in on every side (and above) is marked enclosed.
  {
    MapFixture m(6, 6);
    const Mesh& flat = m.keep(quad(0, 0, 0, 0, 0x1F));
    for (int sy = 0; sy < 3; ++sy)
      for (int sx = 0; sx < 3; ++sx) {
        SceneMeshNode* p = m.add(sx, sy, 1, flat, 1);
        for (int k = 0; k < 4; ++k) p->cover[k] = 0x88;
      }
    m.map.slots[1 + (1 + 1 * 3) * 3]->cover[0] = 0;  // cell (2, 2) of plane 0 stays free
    SceneMeshNode* lid = m.add(1, 1, 2, flat, 1);
    lid->cover[0] = 0x88;  // and the cell above it is a wall
    std::vector<uint16_t> grid(6 * 6 * 5);
    tmapCoverGrid(&m.map, grid.data(), 0);
    EXPECT_EQ(grid[2 + 6 * 2], 0);
    tmapCoverGrid(&m.map, grid.data(), 1);
    EXPECT_EQ(grid[2 + 6 * 2], 0xFFFE);
    EXPECT_EQ(grid[2 + 6 * (2 + 6 * 3)], 0);  // reachable cells stay free
    EXPECT_EQ(grid[0], 0xFFFF);
  }
}

TEST(Scene3DMask, FloodSteps) {
  // Diagonal past 0xBFFF walls, not past 0xFFFE ones.
  for (uint16_t wall : {uint16_t{0xBFFF}, uint16_t{0xFFFE}}) {
    std::vector<uint16_t> g(9, 0);
    g[1] = g[3] = wall;  // (1, 0) and (0, 1)
    g[5] = g[7] = 0xFFFF;
    EXPECT_EQ(gridFlood3D(g.data(), 3, 3, 1, 0, 0, 0, -1, -1, -1), 0);
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[4], wall == 0xBFFF ? 5 : 0);
    EXPECT_EQ(g[1], wall);
  }
  // Start equal to the target: only the start is set.
  std::vector<uint16_t> g(27, 0);
  EXPECT_EQ(gridFlood3D(g.data(), 3, 3, 3, 1, 1, 1, 1, 1, 1), 0);
  EXPECT_EQ(g[13], 1);
  EXPECT_EQ(std::count(g.begin(), g.end(), 0), 26);
  // Face, edge and corner costs; a target stops the fill; a wall target keeps its value.
  std::fill(g.begin(), g.end(), 0);
  EXPECT_EQ(gridFlood3D(g.data(), 3, 3, 3, 0, 0, 0, -1, -1, -1), 0);
  EXPECT_EQ(g[1], 4);
  EXPECT_EQ(g[4], 5);
  EXPECT_EQ(g[13], 6);
  std::fill(g.begin(), g.end(), 0);
  g[26] = 0xBFFF;
  EXPECT_EQ(gridFlood3D(g.data(), 3, 3, 3, 0, 0, 0, 2, 2, 2), 0);
  EXPECT_EQ(g[26], 0xBFFF);
  EXPECT_EQ(gridFlood3D(g.data(), 0, 3, 3, 0, 0, 0, -1, -1, -1), ERR_PARAM);
  // A corridor longer than 16-bit costs and wider than 255 cells: far cells hold 0x7FFF and
  // stay reached, never walls.
  std::vector<uint16_t> c(12000, 0);
  EXPECT_EQ(gridFlood3D(c.data(), 12000, 1, 1, 0, 0, 0, -1, -1, -1), 0);
  EXPECT_EQ(c[100], 301);
  EXPECT_EQ(c[11999], 0x7FFF);
  EXPECT_EQ(std::count(c.begin(), c.end(), 0), 0);
}

}  // namespace
