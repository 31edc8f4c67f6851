#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editor/gen/genfixture.h"
#include "tests/editor/support/cntcheck.h"

using gentest::GenRun;
using gentest::HandGrid;

namespace {

// A solid contour block of height 2 on the floor over the squares x0..x1, y0..y1.
void raiseBlock(CGenerate& gen, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) gen.PutTerrain(x, y, 0, 2, CNT_SIDE_PIECE, CNT_CONTOUR, 1);
}

int used(const GenField& f) {
  int n = 0;
  for (const GenZone& z : f.zones)
    for (const GenSquare& s : z.list) n += s.used;
  return n;
}

}  // namespace

TEST(GenField, ChooseKeyTakesTheNearestShareAndTheLowerKindOnATie) {
  struct Row {
    std::vector<std::vector<int>> zones;  // per kind, the squares of each of its zones
    int share, key;
  };
  const Row rows[] = {
      {{{30}, {25, 25}, {20}}, 55, 1},  // kind 1's two zones count together: 50
      {{{50}, {0}, {50}}, 55, 0},       // two kinds 5 away: the lower
      {{{10}, {45}, {45}}, 55, 1},
      {{{0}, {0}, {100}}, 55, 2},
      {{{60}, {40}, {0}}, 0, 2},
  };
  for (const Row& r : rows) {
    HandGrid h(10, 10);
    CGenerate& g = h.gen;
    ASSERT_EQ(g.CteateField(10, 10, 5, r.share, 3, 0), 1);
    int square = 0;
    for (int kind = 0; kind < 3; ++kind)
      for (int n : r.zones[static_cast<size_t>(kind)]) {
        const int z = g.NewZone(kind, 1);
        for (int i = 0; i < n; ++i) g.ZoneAddSquare(z, square++, 0);
      }
    EXPECT_EQ(g.ChooseKey(), r.key) << "share " << r.share << " first zone " << r.zones[0][0];
  }
}

TEST(GenField, NeighboursByPositionClassAndAroundOrder) {
  HandGrid h(5, 3);
  CGenerate& g = h.gen;
  g.CteateField(5, 3, 5, 55, 3, 1);
  struct Row {
    int x, y, cls, count;
  };
  for (const Row& r : {Row{0, 0, 0, 3}, Row{4, 0, 1, 3}, Row{4, 2, 2, 3}, Row{0, 2, 3, 3},
                       Row{2, 0, 4, 5}, Row{4, 1, 5, 5}, Row{2, 2, 6, 5}, Row{0, 1, 7, 5},
                       Row{2, 1, 8, 8}}) {
    int out[8], cls = -1;
    EXPECT_EQ(g.Neighbours(r.y * 5 + r.x, 5, out, &cls), r.count) << r.x << "," << r.y;
    EXPECT_EQ(cls, r.cls) << r.x << "," << r.y;
  }
  auto list = [](const int* out, int n) { return std::vector<int>(out, out + n); };
  int out[8], cls;
  // The bottom-left corner: above, above-right, right.
  EXPECT_EQ(list(out, g.Neighbours(10, 5, out, &cls)), (std::vector<int>{5, 6, 11}));
  // Inside: once round clockwise from the top-left.
  EXPECT_EQ(list(out, g.Neighbours(7, 5, out, &cls)), (std::vector<int>{1, 2, 3, 8, 13, 12, 11, 6}));
  // Around: the row above, the same row, the row below, each left to right.
  EXPECT_EQ(list(out, g.Around(7, out)), (std::vector<int>{1, 2, 3, 6, 8, 11, 12, 13}));
  EXPECT_EQ(list(out, g.Around(0, out)), (std::vector<int>{1, 5, 6}));
  EXPECT_EQ(list(out, g.Around(14, out)), (std::vector<int>{8, 9, 13}));
}

TEST(GenField, WeightedPickKeepsTheHeaviestPickAndNarrowsTheTotal) {
  const int32_t none[] = {0, 0, 0};
  EXPECT_EQ(CGenerate::WeightedPick(none, 3), -1);
  EXPECT_EQ(CGenerate::WeightedPick({}, 3), -1);

  const int32_t w[] = {1, 2, 6};
  {
    // e = 2 reaches index 1 (running sum 3), which outweighs the first. The next draw is taken
    // modulo 3 + 1: 9 gives e = 1, index 0, lighter, so index 1 stays. (Modulo the whole total
    // the 9 would have reached index 2.)
    gentest::ScriptedRandom r({2, 9});
    EXPECT_EQ(CGenerate::WeightedPick(w, 2), 1);
  }
  {
    gentest::ScriptedRandom r({9});  // e = 9: the last
    EXPECT_EQ(CGenerate::WeightedPick(w, 1), 2);
  }
  {
    gentest::ScriptedRandom r({0, 0});  // e = 0 stops at the first record
    EXPECT_EQ(CGenerate::WeightedPick(w, 2), 0);
  }
  {
    const int32_t even[] = {4, 4};
    gentest::ScriptedRandom r({8});  // an equal weight does not replace the first
    EXPECT_EQ(CGenerate::WeightedPick(even, 1), 0);
  }
}

TEST(GenField, ZoneMergeAndRemoveRenumberMapsAndNeighbours) {
  HandGrid h(6, 1);
  CGenerate& g = h.gen;
  g.CteateField(6, 1, 5, 55, 3, 1);
  GenField& f = g.Field();
  // Zones 0, 1, 2 on level 2 (squares 0-1, 2-3, 4), zone 3 on level 3 (square 5), in a chain.
  const int level[] = {2, 2, 2, 3};
  const std::vector<std::vector<int>> squares = {{0, 1}, {2, 3}, {4}, {5}};
  for (int z = 0; z < 4; ++z) {
    ASSERT_EQ(g.NewZone(level[z], 0), z);
    for (int s : squares[static_cast<size_t>(z)]) g.ZoneAddSquare(z, s, level[z]);
  }
  for (int z = 0; z < 3; ++z) {
    g.ZoneLink(z, z + 1);
    g.ZoneLink(z + 1, z);
  }
  g.ZoneLink(0, 1);  // already there
  EXPECT_EQ(f.zones[0].neighbours, (std::vector<int32_t>{1}));

  EXPECT_EQ(g.ZoneMerge(0, 1, 2, 1), 2);
  ASSERT_EQ(f.zones.size(), 3u);
  EXPECT_EQ(f.zones[0].squares, 4);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(f.zoneAt(2, s), 0) << s;
  EXPECT_EQ(f.zoneAt(2, 4), 1);  // the old zone 2
  EXPECT_EQ(f.zoneAt(3, 5), 2);  // the old zone 3, in its own level's layer
  EXPECT_EQ(f.zones[0].neighbours, (std::vector<int32_t>{1}));     // took over 2, never itself
  EXPECT_EQ(f.zones[1].neighbours, (std::vector<int32_t>{0, 2}));  // 1 became 0, 3 became 2
  EXPECT_EQ(f.zones[2].neighbours, (std::vector<int32_t>{1}));

  g.ZoneRemove(1, 1, -1);  // without a replacement the links go
  ASSERT_EQ(f.zones.size(), 2u);
  EXPECT_EQ(f.zoneAt(3, 5), 1);
  EXPECT_TRUE(f.zones[0].neighbours.empty());
  EXPECT_TRUE(f.zones[1].neighbours.empty());
}

TEST(GenField, PutTerrainIgnoresLevelsAndHeightsOutOfRange) {
  HandGrid h(6, 6);
  CGenerate& g = h.gen;
  const std::vector<MapCell> before = h.cells();
  struct Row {
    int x, y, level, height;
  };
  for (const Row& r : {Row{2, 2, -1, 1}, Row{2, 2, 6, 1}, Row{2, 2, 0, 5}, Row{2, 2, 1, 0},
                       Row{2, 2, 0, -1}, Row{-1, 2, 0, 2}, Row{6, 0, 0, 2}})
    g.PutTerrain(r.x, r.y, r.level, r.height, CNT_SIDE_PIECE, CNT_CONTOUR, 1);
  for (size_t i = 0; i < before.size(); ++i) ASSERT_TRUE(cntSameCell(h.grid->cells[i], before[i])) << i;

  // A key zone of tag 5 would be 5 high: nothing is raised.
  g.CteateField(4, 4, 5, 55, 3, 0);
  const int z = g.NewZone(0, 5);
  for (int s = 0; s < 16; ++s) g.ZoneAddSquare(z, s, 0);
  g.RaiseZones(0);
  for (size_t i = 0; i < before.size(); ++i) ASSERT_TRUE(cntSameCell(h.grid->cells[i], before[i])) << i;

  // One in range: a block of height 2 from the floor has its top at level 1.
  g.PutTerrain(2, 2, 0, 2, CNT_SIDE_PIECE, CNT_CONTOUR, 1);
  EXPECT_EQ(h.grid->at(2, 2, 1).cont & 0xFFF0, 0x3210);
}

TEST(GenField, ConnectedAndPieceInfoOnHandBuiltPieces) {
  HandGrid h(12, 8);
  CGenerate& g = h.gen;
  raiseBlock(g, 1, 1, 3, 3);  // solid, levels 0-1; the rules make the ring 0..4 its edges
  g.PutTerrain(9, 2, 1, 2, CNT_SIDE_PIECE, CNT_CONTOUR, 1);  // standing on level 1, levels 1-2

  struct Info {
    int x, y, level, position, bottom, top, cls;
  };
  for (const Info& i : {Info{2, 2, 0, 1, 0, 1, 1}, Info{2, 2, 1, 4, 0, 1, 1},
                        Info{4, 2, 1, 4, 0, 1, 1}, Info{2, 2, 2, 0, 2, 2, 0},
                        Info{6, 6, 0, 4, 0, 0, 1}, Info{9, 2, 1, 2, 0, 2, 2},
                        Info{9, 2, 2, 4, 0, 2, 2}, Info{9, 2, 0, 4, 0, 0, 1},
                        Info{-1, 0, 0, 0, 0, 0, 0}}) {
    int bottom = -9, top = -9, cls = -9;
    EXPECT_EQ(g.PieceInfo(i.x, i.y, i.level, &bottom, &top, &cls), i.position)
        << i.x << "," << i.y << " level " << i.level;
    EXPECT_EQ(bottom, i.bottom) << i.x << "," << i.y << " level " << i.level;
    EXPECT_EQ(top, i.top) << i.x << "," << i.y << " level " << i.level;
    EXPECT_EQ(cls, i.cls) << i.x << "," << i.y << " level " << i.level;
  }

  struct Link {
    int x1, y1, x2, y2, level, connected;
  };
  for (const Link& l : {Link{2, 2, 3, 2, 1, 1}, Link{2, 2, 3, 3, 0, 1}, Link{2, 2, 1, 1, 1, 1},
                        Link{3, 2, 4, 2, 1, 1},   // to its edge
                        Link{4, 2, 5, 2, 1, 0},   // edge and floor
                        Link{4, 2, 5, 2, 0, 0},   // tops at other levels
                        Link{2, 2, 4, 2, 1, 0},   // not neighbours
                        Link{0, 0, -1, 0, 0, 0},  // outside the grid
                        Link{7, 6, 6, 6, 0, 1},   // the floor continues to its left
                        Link{6, 6, 7, 6, 0, 0}})  // but not to its right
    EXPECT_EQ(g.Connected(l.x1, l.y1, l.x2, l.y2, l.level, CNT_SIDE_BKG), l.connected)
        << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2 << " level " << l.level;
}

// Raised ground of 334 squares in 1600: one block of 289 and five of 9 (each put raises its
// square and, as edges, the eight around it).
TEST(GenField, TrimRaisedStopsAtTheShareAndSparesLargeZones) {
  struct Row {
    int share, trimmed;
  };
  for (const Row& r : {Row{19, 15}, Row{5, 45}}) {
    edtest::SeededRandom random(5);
    HandGrid h(40, 40);
    CGenerate& g = h.gen;
    raiseBlock(g, 3, 3, 17, 17);
    for (auto [x, y] : {std::pair{24, 3}, {28, 3}, {32, 3}, {24, 7}, {28, 7}}) raiseBlock(g, x, y, x, y);
    g.CteateField(40, 40, 5, r.share, 3, 1);
    g.LevelZones();
    g.TrimRaised();
    // 19 percent: trimmed down to 319 squares and not one more; 5 percent cannot be reached
    // without the large block, which stays whole.
    EXPECT_EQ(used(g.Field()), r.trimmed) << r.share;
    int raised = 0;
    for (int y = 2; y <= 18; ++y)
      for (int x = 2; x <= 18; ++x) raised += cntSpan(h.grid->at(x, y, 1).cont) == 2;
    EXPECT_EQ(raised, 289) << r.share;
  }
}

// Every terrain write of an attempt that the rules report as done leaves the square and its
// neighbours consistent: every put, and every removal of a piece whose neighbours the rules fix
// (contours standing on level 1; other pieces are cleared plainly, as the rules specify).
TEST(GenField, AttemptWritesKeepTheTerrainConsistent) {
  GenRun run;
  struct Seen {
    int puts = 0, removals = 0;
    std::string failure;
  } seen;
  auto check = [](void* user, const TMapGrid* grid, int x, int y, int level, const MapCell& surface,
                  int removal, int done) {
    auto* s = static_cast<Seen*>(user);
    if (!done || (surface.cont & CNT_CRACK) != 0 || !s->failure.empty()) return;
    const bool fixed = (surface.cont & (CNT_EDGE | CNT_SOLID)) == CNT_EDGE &&
                       level - cntSpan(surface.cont) + 1 == 1;
    if (removal && !fixed) return;
    ++(removal ? s->removals : s->puts);
    std::string why;
    if (!edtest::CntConsistentAround(*grid, x, y, level, surface, &why))
      s->failure = (removal ? "removal at " : "put at ") + std::to_string(x) + "," +
                   std::to_string(y) + " level " + std::to_string(level) + ": " + why;
  };
  run.step = 3;  // a few attempts
  for (int seed : {1, 2, 3}) {
    CGenerate g;
    g.SetTerrainProbe(check, &seen);
    EXPECT_EQ(g.Generate(run.param(20, 1, seed)), 1) << seed;
  }
  EXPECT_GT(seen.puts, 50);
  EXPECT_GT(seen.removals, 0);
  EXPECT_EQ(seen.failure, "");
}
