#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "editor/records/defobj.h"
#include "lib/math/kvmath.h"
#include "tests/editor/gen/genfixture.h"

namespace {

// A generator whose field is w x h cells, standable (value 1) on level 0 where `standable` says.
template <class Standable>
void freeField(CGenerate& g, int w, int h, Standable standable) {
  g.CteateField(w, h, 5, 55, 3, 0);
  std::vector<int16_t>& free = g.FreeGrid();
  free.assign(static_cast<size_t>(5 * w * h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (standable(x, y)) free[static_cast<size_t>(y * w + x)] = 1;
}

auto everywhere = [](int, int) { return true; };

}  // namespace

TEST(GenPlace, CountSites) {
  struct Row {
    int w, h, players, level, count, pairs;
  };
  for (const Row& r : {Row{100, 100, 2, 2, 34, 2},  // 10000 / 250 - 2 x 3
                       Row{40, 40, 0, 0, 8, 1},     // below 2500: 1600 / 180
                       Row{60, 60, 1, 1, 15, 2},    // 2500..5664: 3600 / 200 - 3
                       Row{80, 80, 0, 0, 22, 1},    // 5665..8099: 6400 / 280
                       Row{120, 120, 2, 1, 39, 2},  // 12100 and more: 14400 / 320 - 6
                       Row{256, 256, 8, 0, 171, 1},
                       Row{20, 20, 2, 1, 11, 2},    // too few: 2 x (2 + 2) + 3
                       Row{100, 100, 1, 7, 31, 2}}) {
    int count = -1, pairs = -1;
    EXPECT_EQ(CGenerate::CountSites(r.w, r.h, r.players, r.level, &count, &pairs), 1);
    EXPECT_EQ(count, r.count) << r.w << "x" << r.h << " players " << r.players << " level " << r.level;
    EXPECT_EQ(pairs, r.pairs) << r.w << "x" << r.h << " level " << r.level;
  }
}

// With one player the spread term rules: 290 x the distance of the window's centre from the
// map's, plus the window's score. A full window in the middle loses to a half-full one in a
// corner.
TEST(GenPlace, OnePlayerTakesTheWindowFarthestFromTheCentre) {
  edtest::SeededRandom random(3);
  CGenerate g;
  freeField(g, 40, 40, [](int x, int y) {
    return (x >= 16 && x <= 25 && y >= 16 && y <= 25) || (x <= 9 && y <= 4);
  });
  std::vector<GenPoint> starts(1);
  GenAttempt a;
  ASSERT_EQ(g.PlaceStarts(1, 10, 10, 4, 35, starts, a), 1);
  ASSERT_EQ(a.windows.size(), 1u);
  EXPECT_EQ(a.windows[0].x0, 0);
  EXPECT_EQ(a.windows[0].y0, 0);
  EXPECT_EQ(a.windows[0].score, 50);
  EXPECT_EQ(starts[0].x, 4);
  EXPECT_EQ(starts[0].y, 4);
  // The best window's score and the chosen one's; the spread of one start and no second one.
  EXPECT_EQ(a.windowValue, 100 + 50);
  EXPECT_EQ(a.spread, 290 * (mathDistApprox(4, 4, 20, 20) + 65535));
  EXPECT_GE(a.windows[0].side, 1);
  EXPECT_LE(a.windows[0].side, 3);

  // A window that cannot fit, or one smaller than 5 x 5, places nobody.
  EXPECT_EQ(g.PlaceStarts(1, 4, 10, 4, 35, starts, a), 0);
  freeField(g, 8, 8, everywhere);
  EXPECT_EQ(g.PlaceStarts(1, 10, 10, 4, 35, starts, a), 0);
}

TEST(GenPlace, PlayersGetDistinctSlotsAndStartApart) {
  for (int seed = 1; seed <= 12; ++seed) {
    const int players = seed == 1 ? 8 : 2;
    edtest::SeededRandom random(static_cast<uint32_t>(seed));
    CGenerate g;
    freeField(g, 64, 64, everywhere);
    std::vector<GenPoint> starts(static_cast<size_t>(players));
    GenAttempt a;
    ASSERT_EQ(g.PlaceStarts(players, 10, 10, 4, 35, starts, a), players) << seed;
    std::set<int> slots;
    for (const GenWindow& w : a.windows) slots.insert(w.slot);
    EXPECT_EQ(slots.size(), static_cast<size_t>(players)) << seed;
    EXPECT_LT(*slots.rbegin(), 8);
    for (int i = 0; i < players; ++i)
      for (int j = i + 1; j < players; ++j)
        EXPECT_GE(mathDistApprox(starts[i].x, starts[i].y, starts[j].x, starts[j].y), 15) << seed;
  }
}

// One player: no partner for the step between players, and far enough out the rest is spread.
// On a small field nothing lies 16 or more from the first sites: nothing is spread.
TEST(GenPlace, SitesWithOnePlayerAndNothingToSpreadOver) {
  struct Row {
    int size, players;
    size_t least, most;
  };
  for (const Row& r : {Row{30, 1, 3, 5}, Row{16, 1, 2, 2}, Row{30, 0, 1, 5}}) {
    edtest::SeededRandom random(7);
    CGenerate g;
    freeField(g, r.size, r.size, everywhere);
    const std::vector<GenPoint> starts(static_cast<size_t>(r.players), GenPoint{r.size / 2, r.size / 2});
    GenAttempt a;
    const int placed = g.PlaceSites(r.size, r.size, 5, 2, r.players, starts, 4, a);
    EXPECT_EQ(placed, static_cast<int>(a.siteList.size()));
    EXPECT_GE(a.siteList.size(), r.least) << r.size << " " << r.players;
    EXPECT_LE(a.siteList.size(), r.most) << r.size << " " << r.players;
    for (size_t i = 0; i < a.siteList.size(); ++i) {
      const GenSite& s = a.siteList[i];
      const int expected = i < 2 && r.players == 1 ? GEN_NEAR_START : GEN_SPREAD;
      EXPECT_EQ(s.amountClass, expected) << r.size << " site " << i;
      EXPECT_TRUE(s.kind == GEN_RES_GOLD || s.kind == GEN_RES_OTHER);
      EXPECT_TRUE(s.x > 0 && s.y > 0 && s.x < r.size - 1 && s.y < r.size - 1);
    }
    if (r.players == 1) {
      EXPECT_EQ(a.siteList[0].kind, GEN_RES_OTHER);
      EXPECT_EQ(a.siteList[1].kind, GEN_RES_GOLD);
    }
  }
}

// Sites on a covered cell are dropped; the others become resource fields with the amount of
// their class.
TEST(GenPlace, ResourcesSkipOccupiedCells) {
  gentest::GenRun run;
  TMapPtr map = tmapCreate(20, 20, run.textures.get(), run.textures.get(), 32);
  TMapGridPtr grid = tmapGridBuild(map.get());
  RdbPtr target = cRdb32::New(run.target().c_str(), RDB_CREATE);
  CGenerate g;
  g.UseMaps(grid.get(), map.get());
  g.UseTarget(target.get());
  g.Param().resourceLevel = 2;
  g.Occupancy().assign(20 * 20 * 5, 0);
  g.Occupancy()[5 + 20 * (5 + 20 * 1)] = 0xFFFF;  // cell (5, 5) on level 1

  GenAttempt best;
  GenWindow w;
  w.slot = 3;
  w.side = 2;
  w.x0 = w.y0 = 2;
  w.x1 = w.y1 = 11;
  best.windows.push_back(w);
  best.siteList = {{5, 5, 1, 0, GEN_RES_GOLD, GEN_NEAR_START},
                   {5, 5, 0, 0, GEN_RES_OTHER, GEN_NEAR_START},
                   {8, 9, 1, 0, GEN_RES_GOLD, GEN_BETWEEN},
                   {12, 3, 2, 0, GEN_RES_OTHER, GEN_SPREAD}};
  g.PlaceResources(best);
  ASSERT_EQ(g.ObjectNumber(), 53);

  const PlayerDesc* p = g.Descriptor().GetPlayer(3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Side(), 2);
  EXPECT_EQ(p->StartX(), 6);
  EXPECT_EQ(p->StartLevel(), 4);
  EXPECT_EQ(p->Kind(), 0);

  struct Expect {
    int x, y, level, kind, least, most;
  };
  const Expect expect[] = {{5, 5, 0, GEN_RES_OTHER, 150000, 150000},
                           {8, 9, 1, GEN_RES_GOLD, 110000 * 50 / 100, 110000 * 75 / 100},
                           {12, 3, 2, GEN_RES_OTHER, 150000 * 30 / 100, 150000 * 50 / 100}};
  for (int i = 0; i < 3; ++i) {
    RdbData d = target->RecGet(M_AOBJ, rdbNumName("OBJ_", 8, 50 + i).c_str(), 1);
    ObjRecord r;
    ASSERT_EQ(r.Read(d.data(), d.size()), 0);
    EXPECT_EQ(r.ClassCode(), OBJ_CLASS_RESOURCE);
    EXPECT_EQ(r.Get(OBJ_RES_X), expect[i].x);
    EXPECT_EQ(r.Get(OBJ_RES_Y), expect[i].y);
    EXPECT_EQ(r.Get(OBJ_RES_LEVEL), expect[i].level);
    EXPECT_EQ(r.Get(OBJ_RES_KIND), expect[i].kind);
    EXPECT_GE(r.Get(OBJ_RES_AMOUNT), expect[i].least) << i;
    EXPECT_LE(r.Get(OBJ_RES_AMOUNT), expect[i].most) << i;
  }
}

// Sea life above the floor comes from the table's first eleven rows only: crabs of codes 243..245
// and langustas stay on the floor, where every row of the table can come.
TEST(GenPlace, CrabsAndLangustasOnlyOnTheFloor) {
  gentest::GenRun run;
  RdbPtr target = cRdb32::New(run.target().c_str(), RDB_CREATE);
  edtest::SeededRandom random(5);
  CGenerate g;
  g.UseTarget(target.get());
  constexpr int kEach = 300;
  for (int i = 0; i < 2 * kEach; ++i) g.AddFauna(i % 20, i / 20 % 20, i < kEach ? 0 : 1 + i % 4);
  std::set<std::pair<int, int>> floor, above;  // {class, code}
  for (int i = 0; i < 2 * kEach; ++i) {
    RdbData d = target->RecGet(M_AOBJ, rdbNumName("OBJ_", 8, 50 + i).c_str(), 1);
    ObjRecord r;
    ASSERT_EQ(r.Read(d.data(), d.size()), 0) << i;
    const int cls = r.ClassCode();
    const int code = cls == OBJ_CLASS_SHARK ? 230
                     : cls == OBJ_CLASS_FISH ? r.Get(OBJ_FISH_KIND)
                                             : r.Get(OBJ_CREATURE_CODE);
    (i < kEach ? floor : above).insert({cls, code});
  }
  EXPECT_EQ(floor.size(), 16u);
  EXPECT_TRUE(floor.count({300, 246}) && floor.count({300, 247}) && floor.count({270, 245}));
  EXPECT_EQ(above.size(), 11u);
  for (const auto& [cls, code] : above)
    EXPECT_TRUE(cls != 300 && (cls != 270 || code == 242)) << cls << " " << code;
}
