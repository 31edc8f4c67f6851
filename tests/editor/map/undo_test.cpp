#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editor/map/map_cnt.h"
#include "editor/map/undo.h"
#include "tests/editor/support/cells.h"
#include "tests/editor/support/seeded_random.h"

namespace {

// A step whose one cell change carries a tag in its x.
void pushTagged(CUndoBuffer& b, int tag) {
  b.BeginStep();
  b.AddCell({MapCell{}, tag, 0, 0});
  b.EndStep();
}
int tagOf(const UndoStepPtr& s) { return s ? s->cells.at(0).x : -1; }

std::vector<MapCell> cellsOf(const TMapGrid& g) { return g.cells; }

}  // namespace

TEST(Undo, LimitDropsTheOldest) {
  CUndoBuffer b;
  EXPECT_EQ(b.Limit(), UNDO_DEFAULT_DEPTH);
  ASSERT_EQ(b.SetLimit(3), 1);
  for (int t = 1; t <= 4; ++t) pushTagged(b, t);
  EXPECT_EQ(b.Count(), 3);
  EXPECT_EQ(tagOf(b.Pop()), 4);
  EXPECT_EQ(tagOf(b.Pop()), 3);
  EXPECT_EQ(tagOf(b.Pop()), 2);
  EXPECT_EQ(b.Pop(), nullptr);
}

TEST(Undo, SetLimitDownKeepsTheNewestInOrder) {
  CUndoBuffer b;
  for (int t = 1; t <= 5; ++t) pushTagged(b, t);
  EXPECT_EQ(b.SetLimit(-1), 0);
  EXPECT_EQ(b.Count(), 5);
  ASSERT_EQ(b.SetLimit(2), 1);
  EXPECT_EQ(b.Count(), 2);
  pushTagged(b, 6);  // one push still keeps two
  EXPECT_EQ(tagOf(b.Pop()), 6);
  EXPECT_EQ(tagOf(b.Pop()), 5);
  EXPECT_TRUE(b.Empty());
  b.SetLimit(0);
  pushTagged(b, 7);
  EXPECT_TRUE(b.Empty());
}

TEST(Undo, RecordingOnlyInsideAStep) {
  CUndoBuffer b;
  EXPECT_EQ(b.EndStep(), 0);  // no begin: nothing pushed
  EXPECT_EQ(b.AddCell({}), 0);
  const uint8_t placement[20] = {1, 2, 3};
  EXPECT_EQ(b.AddObject(placement, 20, UNDO_OBJ_CREATED), 0);
  EXPECT_TRUE(b.Empty());

  // A step left open by an interrupted action is dropped by the next BeginStep (the sanitizer
  // checks that it is freed); only the new step is pushed.
  b.BeginStep();
  b.AddCell({MapCell{1, 2, 3}, 9, 9, 1});
  b.BeginStep();
  EXPECT_TRUE(b.Recording());
  EXPECT_TRUE(b.Current()->cells.empty());
  EXPECT_EQ(b.AddObject(placement, 20, UNDO_OBJ_CREATED), 1);
  EXPECT_EQ(b.AddObject(nullptr, 4, UNDO_OBJ_DELETED), 0);
  EXPECT_NE(b.EndStep(), 0);
  EXPECT_FALSE(b.Recording());
  EXPECT_EQ(b.AddCell({}), 0);  // the pushed step is no longer recorded into
  UndoStepPtr s = b.Pop();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->cells.empty());
  ASSERT_EQ(s->objects.size(), 1u);
  EXPECT_EQ(s->objects[0].kind, UNDO_OBJ_CREATED);
  EXPECT_EQ(s->objects[0].data, std::vector<uint8_t>(placement, placement + 20));

  // Clear drops the list but not a step being recorded.
  pushTagged(b, 1);
  b.BeginStep();
  b.Clear();
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.AddCell({}), 1);
}

// A stroke of contour puts, recorded through the rules' callback, is undone to the grid before
// it (one square is written twice) and redone to the grid after it.
TEST(Undo, StrokeUndoAndRedo) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    edtest::SeededRandom random(seed);
    TMapGridPtr g = tmapGridAlloc(10, 10);
    cntFillLevel(CNT_FLOOR_TEXTURE, g.get());
    MapCell old{cntBkgWord(0, 2, 0, CNT_CONTOUR, 1), 0, cntContWord(CNT_CONTOUR, 0, 2, 1, 0)};
    cntSetCell(g.get(), 6, 6, 1, 6, 6, old, nullptr, nullptr);
    const std::vector<MapCell> before = cellsOf(*g);

    CUndoBuffer undo, redo;
    UndoCellRecorder rec{g.get(), &undo};
    undo.BeginStep();
    KvRandom pick(seed);
    int x = 2 + static_cast<int>(pick.Next() % 6), y = 2 + static_cast<int>(pick.Next() % 6);
    const int first[2] = {x, y};
    for (int k = 0; k < 6; ++k) {
      const int level = 1 + static_cast<int>(pick.Next() % 2);
      MapCell c{cntBkgWord(1, level, 0, CNT_CONTOUR, 0), 0,
                cntContWord(CNT_CONTOUR, 1, level, 1 + static_cast<int>(pick.Next() % 2), 0)};
      cntSetCell(g.get(), x, y, level, x, y, c, UndoRecordCell, &rec);
      x = std::clamp(x + static_cast<int>(pick.Next() % 3) - 1, 1, 8);
      y = std::clamp(y + static_cast<int>(pick.Next() % 3) - 1, 1, 8);
    }
    // The stroke ends where it began: that square is written twice.
    MapCell again{cntBkgWord(1, 1, 0, CNT_CONTOUR, 0), 0, cntContWord(CNT_CONTOUR, 1, 1, 2, 0)};
    cntSetCell(g.get(), 0, 0, 1, first[0], first[1], again, UndoRecordCell, &rec);
    ASSERT_NE(undo.EndStep(), 0);
    const std::vector<MapCell> after = cellsOf(*g);
    ASSERT_FALSE(edtest::SameCells(before, after));

    UndoStepPtr step = undo.Pop();
    redo.BeginStep();
    UndoRestoreCells(*step, g.get(), &redo);
    redo.EndStep();
    EXPECT_TRUE(edtest::SameCells(cellsOf(*g), before)) << "seed " << seed;

    step = redo.Pop();
    ASSERT_NE(step, nullptr);
    undo.BeginStep();
    UndoRestoreCells(*step, g.get(), &undo);
    undo.EndStep();
    EXPECT_TRUE(edtest::SameCells(cellsOf(*g), after)) << "seed " << seed;
    EXPECT_EQ(undo.Count(), 1);
  }
}
