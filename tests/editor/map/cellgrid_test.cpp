#include <gtest/gtest.h>

#include "editor/map/cellgrid.h"
#include "lib/exc/exc.h"

namespace {

// Objects are only compared by address.
CMapObj* obj(int k) { return reinterpret_cast<CMapObj*>(static_cast<uintptr_t>(0x1000 * k)); }

}  // namespace

TEST(CellGrid, Bounds) {
  CCellGrid g;
  g.Create({4, 3, 6, 99});
  EXPECT_EQ(g.Spare(), 99);
  ASSERT_EQ(g.SetRect(0, 0, 5, 1, obj(1), 1), 1);
  EXPECT_EQ(g.Get(0, 0, 5, 1), obj(1));
  EXPECT_EQ(g.Get(0, 0, 5, 0), nullptr);  // layers are apart

  struct Case {
    int x, y, level, layer;
  };
  for (Case c : {Case{0, 0, 5, 2}, Case{-1, 0, 5, 1}, Case{0, -1, 5, 1}, Case{0, 0, -1, 1},
                 Case{4, 0, 5, 1}, Case{0, 3, 5, 1}, Case{0, 0, 6, 1}})
    EXPECT_EQ(g.Get(c.x, c.y, c.level, c.layer), nullptr)
        << c.x << "," << c.y << " level " << c.level << " layer " << c.layer;

  // A 2 x 2 block over the right edge: its left column is written, then 0.
  EXPECT_EQ(g.SetRect(3, 1, 2, 0, obj(2), 2), 0);
  EXPECT_EQ(g.Get(3, 1, 2, 0), obj(2));
  EXPECT_EQ(g.Get(3, 2, 2, 0), obj(2));
  EXPECT_EQ(g.Get(2, 1, 2, 0), nullptr);
  EXPECT_EQ(g.SetRect(1, 1, 2, 2, obj(3), 1), 0);
  EXPECT_EQ(g.SetRect(1, 1, 2, 0, nullptr, 1), 1);  // null clears

  EXPECT_EQ(g.Clear(), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      for (int l = 0; l < 6; ++l)
        for (int k = 0; k < 2; ++k) ASSERT_EQ(g.Get(x, y, l, k), nullptr);
  EXPECT_EQ(g.Width(), 4);
  EXPECT_EQ(g.Height(), 3);
  EXPECT_EQ(g.Levels(), 6);
}

// Creating again replaces the table (no leak under the sanitizer); a bad size raises -52 and
// leaves no table.
TEST(CellGrid, CreateAgainAndBadSize) {
  CCellGrid g;
  g.Create({2, 2, 1, 0});
  g.SetRect(0, 0, 0, 0, obj(1), 2);
  g.Create({3, 3, 2, 0});
  EXPECT_EQ(g.Get(0, 0, 0, 0), nullptr);
  EXPECT_EQ(g.SetRect(2, 2, 1, 1, obj(2), 1), 1);

  EXPECT_EQ(excRun([&] { g.Create({-1, 3, 2, 0}); }), ERR_PARAM);
  EXPECT_FALSE(g.Created());
  EXPECT_EQ(g.Get(0, 0, 0, 0), nullptr);
  EXPECT_EQ(g.SetRect(0, 0, 0, 0, obj(1), 1), 0);
}
