/*
 * Checks the contour rules on a map grid: the builders of content and background words and mesh
 * names, filling and reading levels, putting a contour and how it reshapes its neighbours, a
 * randomised consistency property, the 2 x 2 stamp near the edges, and crack lines. Grids come
 * from newGrid, with floor on level 0, or bare from tmapGridAlloc. Pieces go in with cntSetCell or
 * cntStamp and come out with cntRemove, and each test reads the words back through cntGetCell or
 * the grid's at(). Tests seed edtest::SeededRandom because some looks are drawn at random, as the
 * range check on the contour's look shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/map/map_cnt.h"
#include "lib/exc/exc.h"
#include "tests/editor/support/cntcheck.h"
#include "tests/editor/support/seeded_random.h"

namespace {

// Every square's level 0 gets the floor texture, which reads back as bkg 1 and cont CNT_FLOOR with
// empty levels above.
TMapGridPtr newGrid(int w, int h) {
  TMapGridPtr g = tmapGridAlloc(w, h);
  cntFillLevel(CNT_FLOOR_TEXTURE, g.get());
  return g;
}

// A contour piece from its bottom level and height, as the generator builds it.
MapCell contour(int bottom, int height, int set) {
  // The background takes form 1 only when the piece starts on level 0, and the texture word is 0.
  return {cntBkgWord(bottom, height, 0, CNT_CONTOUR, bottom == 0), 0,
          cntContWord(CNT_CONTOUR, bottom, height, set, 0)};
}

}  // namespace

TEST(CntWords, Builders) {
  struct Row {
    int type, level, span, set, variant;
    uint16_t cont;
  };
  // Rows give the type, level, span, set and variant arguments and the content word expected; type
  // 7 yields 0.
  for (const Row& r : std::vector<Row>{{CNT_STONE, 0, 1, 0, 4, 0x1100},
                                       {CNT_STONE, 0, 3, 0, 5, 0x1305},
                                       {CNT_STONE, 2, 1, 0, 3, 0x0103},
                                       {CNT_CONTOUR, 0, 1, 2, 0, 0x1100},
                                       {CNT_CONTOUR, 0, 2, 1, 0, 0x3210},
                                       {CNT_CONTOUR, 2, 1, 2, 5, 0x2125},
                                       {CNT_CRACK_LINE, 0, 1, 1, 1, 0x7110},
                                       {CNT_CRACK_LINE, 0, 1, 2, 2, 0x7130},
                                       {CNT_CRACK_BLOCK, 0, 1, 0, 2, 0x3192},
                                       {CNT_CRACK_BLOCK, 1, 2, 9, 1, 0x3221},
                                       {7, 0, 1, 0, 0, 0}})
    EXPECT_EQ(cntContWord(r.type, r.level, r.span, r.set, r.variant), r.cont)
        << r.type << " " << r.level << " " << r.span;

  struct Tex {
    int level, height, variant, type, form;
    uint16_t word;
  };
  for (const Tex& t : std::vector<Tex>{{2, 1, 0, CNT_STONE, 0, 0x4101},
                                       {1, 1, 0, CNT_STONE, 0, 0x5001},
                                       {2, 1, 0, CNT_STONE, 1, 0x0201},
                                       {0, 2, 0, CNT_CONTOUR, 1, 0x2010},
                                       {2, 1, 0, CNT_CONTOUR, 1, 0x2210},
                                       {1, 2, 0, CNT_CONTOUR, 0, 0x3210},
                                       {3, 1, 0, CNT_CONTOUR, 0, 0x2210},
                                       {0, 1, 3, CNT_CRACK_LINE, 0, 0x3A10},
                                       {0, 1, 0, CNT_CRACK_BLOCK, 1, 0x60A0},
                                       {0, 2, 0, CNT_CRACK_BLOCK, 1, 0x64B0}})
    EXPECT_EQ(cntBkgWord(t.level, t.height, t.variant, t.type, t.form), t.word)
        << t.type << " " << t.level << " " << t.height;

  // Each name is MAPMESH plus a content word from the table in decimal: 0x1100 = 4352, 0x0103 =
  // 259, 0x7110 = 28944.
  EXPECT_EQ(cntMeshName(CNT_STONE, 0, 1, 0, 0), "MAPMESH4352");
  EXPECT_EQ(cntMeshName(CNT_STONE, 2, 1, 0, 3), "MAPMESH259");
  EXPECT_EQ(cntMeshName(CNT_CRACK_LINE, 0, 1, 1, 1), "MAPMESH28944");  // bit 15 never counts
  EXPECT_EQ(cntConfigIndex(0x348, 1), 5);
  EXPECT_EQ(cntConfigIndex(0x300, 1), -1);
  // The same mask 0x300 gives -1 with second argument 1 but 5 with 0.
  EXPECT_EQ(cntConfigIndex(0x300, 0), 5);
  EXPECT_EQ(cntConfigIndex(0x012, 0), -1);
}

TEST(CntRules, FillAndReading) {
  TMapGridPtr g = newGrid(5, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      ASSERT_EQ(g->at(x, y, 0).bkg, 1);
      ASSERT_EQ(g->at(x, y, 0).cont, CNT_FLOOR);
      ASSERT_EQ(g->at(x, y, 1).cont, 0);
    }
  EXPECT_EQ(cntHasPiece(g.get(), 1, 1, 0, CNT_SIDE_PIECE), 0);  // the default floor is no piece

  // A stone of span 3 with its top at level 4: every level it covers reads the top.
  MapCell stone{cntBkgWord(2, 3, 0, CNT_STONE, 0), 0, cntContWord(CNT_STONE, 2, 3, 0, 2)};
  // The stone is written on square (2, 1), the second coordinate pair, with its top at level 4, so
  // it covers levels 2..4.
  ASSERT_EQ(cntSetCell(g.get(), 0, 0, 4, 2, 1, stone, nullptr, nullptr), 1);
  MapCell c;
  for (int level : {2, 3, 4}) {
    // cntGetCell returns the top level of the piece covering the level asked and fills the top's
    // word.
    EXPECT_EQ(cntGetCell(g.get(), 2, 1, level, &c), 4);
    EXPECT_EQ(c.cont, 0x0302);
    EXPECT_EQ(cntHasPiece(g.get(), 2, 1, level, CNT_SIDE_PIECE), 1);
  }
  EXPECT_EQ(g->at(2, 1, 2).cont, 0x0002);  // span only at the top
  // With no piece there, the level asked comes back and the word is empty, also for a square
  // outside the grid.
  EXPECT_EQ(cntGetCell(g.get(), 2, 1, 5, &c), 5);
  EXPECT_EQ(c.cont, 0);
  EXPECT_EQ(cntGetCell(g.get(), 2, 1, 6, &c), 6);
  EXPECT_EQ(cntGetCell(g.get(), -1, 1, 2, &c), 2);
  EXPECT_EQ(c.cont, 0);
  EXPECT_EQ(cntHasPiece(g.get(), 2, 1, 1, CNT_SIDE_PIECE), 0);  // below the stone, nothing

  // Removing it leaves the floor as it was.
  ASSERT_EQ(cntRemove(g.get(), 2, 1, 3, CNT_SIDE_PIECE, nullptr, nullptr), 1);
  for (int level = 1; level < 6; ++level) EXPECT_EQ(g->at(2, 1, level).cont, 0);
  EXPECT_EQ(g->at(2, 1, 0).cont, CNT_FLOOR);
}

TEST(CntRules, ContourOfHeightTwoAtLevelZero) {
  edtest::SeededRandom random(3);
  // No floor here, so only the contour and its edges are written.
  TMapGridPtr g = tmapGridAlloc(5, 5);  // empty squares
  std::vector<int> told;
  auto tell = [](void* user, int x, int y, int level) {
    static_cast<std::vector<int>*>(user)->push_back(x * 100 + y * 10 + level);
  };
  const MapCell cell = contour(0, 2, 2);
  // Bottom 0 picks form 1, giving the same word as the builder table's row for level 0, height 2,
  // form 1.
  ASSERT_EQ(cell.bkg, 0x2010);
  // Height 2 from bottom 0 puts the top at level 1.
  ASSERT_EQ(cntSetCell(g.get(), 2, 2, 1, 2, 2, cell, tell, &told), 1);
  const MapCell& top = g->at(2, 2, 1);
  const MapCell& under = g->at(2, 2, 0);
  EXPECT_EQ(top.cont, 0x3200 + 2 * 16 + 0);
  // The lower level keeps the top's word without the span bits 8..11.
  EXPECT_EQ(under.cont, top.cont & ~0x0F00);
  EXPECT_EQ(under.bkg, top.bkg);
  EXPECT_EQ(top.bkg & 0xFF0F, 0x2000);  // configuration 0 with a look drawn for it
  EXPECT_GE((top.bkg >> 4) & 0xF, 1);
  EXPECT_LE((top.bkg >> 4) & 0xF, 9);
  // The neighbours became its edges; every square written was told before it was changed.
  EXPECT_EQ(g->at(1, 2, 1).cont & 0xFF0F, 0x3205);
  EXPECT_EQ(g->at(3, 3, 1).cont & 0xFF0F, 0x3203);
  EXPECT_EQ(told.size(), 18u);
  // The tell callback encodes x * 100 + y * 10 + level, so 221 means square (2, 2) at level 1 was
  // told first.
  EXPECT_EQ(told.front(), 221);
}

// After every put and every removal that returns 1, the square and its eight neighbours hold the
// configuration that their connection masks look up. Puts are of every bottom level; removals are
// of contours whose bottom is level 1 (the pieces the removal rule clears with their neighbours).
TEST(CntRules, ConsistencyProperty) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    edtest::SeededRandom random(seed);
    KvRandom pick(seed + 1000);
    TMapGridPtr g = newGrid(12, 12);
    // Even seeds only put, with bottoms 0 to 2; odd seeds use bottom 1 and remove about a third of
    // the time.
    const bool mixed = seed % 2 == 0;  // puts only, of any bottom level
    for (int step = 0; step < 60; ++step) {
      const int x = 1 + static_cast<int>(pick.Next() % 10), y = 1 + static_cast<int>(pick.Next() % 10);
      const int bottom = mixed ? static_cast<int>(pick.Next() % 3) : 1;
      const int height = 1 + static_cast<int>(pick.Next() % 3);
      const int top = bottom + height - 1;
      // Pieces whose top would be level 0 or above 5 are skipped.
      if (top == 0 || top > 5) continue;
      const bool put = mixed || pick.Next() % 3 != 0;
      MapCell surface = contour(bottom, height, 1 + static_cast<int>(pick.Next() % 2));
      int result;
      if (put) {
        result = cntSetCell(g.get(), x, y, top, x, y, surface, nullptr, nullptr);
      } else {
        // The piece's word is read before removal so the check compares against what was removed.
        cntGetCell(g.get(), x, y, top, &surface);
        result = cntRemove(g.get(), x, y, top, CNT_SIDE_PIECE, nullptr, nullptr);
      }
      std::string why;
      // Only steps that returned 1 are checked.
      if (result != 1) continue;
      ASSERT_TRUE(edtest::CntConsistentAround(*g, x, y, top, surface, &why))
          << "seed " << seed << " step " << step << (put ? " put" : " remove") << " at " << x
          << "," << y << " level " << top << ": " << why;
    }
  }
}

TEST(CntRules, StampAtTheEdgeRaisesAndChangesNothing) {
  edtest::SeededRandom random(1);
  TMapGridPtr g = newGrid(4, 4);
  const MapCell block{cntBkgWord(0, 1, 0, CNT_CRACK_BLOCK, 1), 0,
                      cntContWord(CNT_CRACK_BLOCK, 0, 1, 0, 0)};
  const std::vector<MapCell> before = g->cells;
  // Each of these anchors would push the 2 x 2 block past the right or bottom edge of a 4 x 4
  // grid.
  for (auto [x, y] : {std::pair{3, 0}, std::pair{0, 3}, std::pair{1, 3}, std::pair{3, 3}})
    EXPECT_EQ(excRun([&] { cntStamp(g.get(), x, y, 0, block, nullptr, nullptr); }), CNT_ERR_STAMP);
  // An anchor outside the grid returns without raising.
  EXPECT_EQ(excRun([&] { cntStamp(g.get(), 4, 0, 0, block, nullptr, nullptr); }), 0);  // base outside
  // None of the refused stamps may have written anything.
  for (size_t i = 0; i < before.size(); ++i) ASSERT_TRUE(cntSameCell(g->cells[i], before[i])) << i;

  ASSERT_EQ(excRun([&] { cntStamp(g.get(), 1, 1, 0, block, nullptr, nullptr); }), 0);
  // The block's squares take quarter indices 1 to 4 in this order, in the low nibble of both
  // words.
  const int order[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
  for (int k = 0; k < 4; ++k) {
    const MapCell& c = g->at(order[k][0], order[k][1], 0);
    EXPECT_EQ(c.cont, (block.cont & ~0xF) | (k + 1));
    EXPECT_EQ(c.bkg & 0xF, k + 1);
  }
}

// A crack line joins its two squares; erasing one of them leaves the floor and gives the other
// its pattern back.
TEST(CntRules, CrackLine) {
  edtest::SeededRandom random(9);
  TMapGridPtr g = newGrid(6, 6);
  const MapCell crack{cntBkgWord(0, 1, 1, CNT_CRACK_LINE, 0), 0,
                      cntContWord(CNT_CRACK_LINE, 0, 1, 1, 1)};
  // A crack line joins the two coordinate pairs, here (2, 2) and (3, 2).
  ASSERT_EQ(cntSetCell(g.get(), 2, 2, 0, 3, 2, crack, nullptr, nullptr), 1);
  // (2, 2) connects right (pattern 3), (3, 2) left (pattern 1).
  EXPECT_EQ(g->at(2, 2, 0).cont & 0xFF0F, 0x7103);
  EXPECT_EQ(g->at(3, 2, 0).cont & 0xFF0F, 0x7101);
  EXPECT_EQ(g->at(3, 2, 0).bkg & 0xFF0F, 0x3A01);
  // A second line from (3, 2) down to (3, 3) adds a connection to (3, 2).
  ASSERT_EQ(cntSetCell(g.get(), 3, 2, 0, 3, 3, crack, nullptr, nullptr), 1);
  EXPECT_EQ(g->at(3, 2, 0).cont & 0xF, 5);  // left and below
  EXPECT_EQ(g->at(3, 3, 0).cont & 0xF, 4);  // above

  for (int side : {CNT_SIDE_BKG, CNT_SIDE_PIECE}) {
    TMapGridPtr h = tmapGridAlloc(6, 6);
    *h = *g;
    ASSERT_EQ(cntRemove(h.get(), 3, 2, 0, side, nullptr, nullptr), 1);
    // The removed square returns to plain floor and its two neighbours lose their connection
    // patterns.
    EXPECT_EQ(h->at(3, 2, 0).cont, CNT_FLOOR);
    EXPECT_EQ(h->at(3, 2, 0).bkg, CNT_FLOOR_TEXTURE);
    EXPECT_EQ(h->at(2, 2, 0).cont & 0xF, 0);
    EXPECT_EQ(h->at(3, 3, 0).cont & 0xF, 0);
  }
}
