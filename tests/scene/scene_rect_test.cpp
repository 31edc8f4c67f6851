// Dirty-rectangle lists: the merge rules case by case, the overflow rules, the disjoint list, and
// random sequences against the bitmap oracle.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "scene/ddrect.h"
#include "tests/scene/rect_ref.h"

namespace {

// Also the storage size of every DdRectListOf<100> here, so a capacity of kAdd uses the whole
// list.
constexpr int kAdd = 100;    // scene capacity
constexpr int kDisjoint = 2;  // marks ddRectAddDisjoint in the table

// A rectangle to add and the value that add must return.
struct Step {
  DibRect r;
  int result;
};
struct Case {
  const char* name;
  int mode;  // 1, 0, -1 or kDisjoint
  int capacity;
  // Screen size for the area rule: in "area reaches the screen", 100 + 80 pixels fill the 18 x 10
  // screen of 180, so the second add returns -1.
  int32_t screenW, screenH;
  std::vector<Step> steps;
  std::vector<DibRect> after;  // the list at the end (ignored when overflowed)
  int count;                   // count at the end
};

// Field-by-field equality for the EXPECT_TRUE checks below.
bool operator==(const DibRect& a, const DibRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(RectList, Cases) {
  // In the table an add returns 0 when nothing was added, a positive value when the list changed
  // and -1 on overflow; every overflowed list ends with count capacity + 1 (5 for 4, 3 for 2, 101
  // for 100).
  const Case cases[] = {
      {"inside", 1, kAdd, 640, 480, {{{0, 0, 10, 10}, 1}, {{2, 2, 3, 3}, 0}}, {{0, 0, 10, 10}}, 1},
      {"half overlap merges", 1, kAdd, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{5, 0, 10, 10}, 1}}, {{0, 0, 15, 10}}, 1},
      {"half overlap stays in mode 0", 0, 4, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{5, 0, 10, 10}, 2}}, {{0, 0, 10, 10}, {5, 0, 10, 10}}, 2},
      {"corner overlap stays", 1, kAdd, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{9, 9, 10, 10}, 2}}, {{0, 0, 10, 10}, {9, 9, 10, 10}}, 2},
      {"side join mode 1", 1, kAdd, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{10, 0, 5, 10}, 1}}, {{0, 0, 15, 10}}, 1},
      {"side join mode 0", 0, 4, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{10, 0, 5, 10}, 1}}, {{0, 0, 15, 10}}, 1},
      {"side join mode -1", -1, 4, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{10, 0, 5, 10}, 1}}, {{0, 0, 15, 10}}, 1},
      {"side join disjoint", kDisjoint, kAdd, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{10, 0, 5, 10}, 1}}, {{0, 0, 15, 10}}, 1},
      {"vertical join before", 0, 4, 640, 480,
       {{{0, 10, 10, 10}, 1}, {{0, 0, 10, 10}, 1}}, {{0, 0, 10, 20}}, 1},
      {"covering removes", 0, 4, 640, 480,
       {{{3, 3, 2, 2}, 1}, {{20, 20, 2, 2}, 2}, {{0, 0, 10, 10}, 1}},
       {{20, 20, 2, 2}, {0, 0, 10, 10}}, 2},
      {"partial overlap overflows mode -1", -1, 4, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{5, 5, 10, 10}, -1}}, {}, 5},
      {"inside in mode -1", -1, 4, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{5, 5, 2, 2}, 0}}, {{0, 0, 10, 10}}, 1},
      {"item list full", 0, 4, 640, 480,
       {{{0, 0, 1, 1}, 1}, {{4, 0, 1, 1}, 2}, {{8, 0, 1, 1}, 3}, {{12, 0, 1, 1}, 4},
        {{16, 0, 1, 1}, -1}, {{100, 0, 1, 1}, -1}},
       {}, 5},
      {"area reaches the screen", 1, kAdd, 18, 10,
       {{{0, 0, 10, 10}, 1}, {{12, 0, 8, 10}, -1}}, {}, 101},
      {"empty and negative sizes add nothing", 1, kAdd, 640, 480,
       {{{0, 0, 0, 10}, 0}, {{0, 0, 10, 0}, 0}, {{5, 5, -3, 4}, 0}, {{5, 5, 4, -3}, 0}}, {}, 0},
      {"disjoint overlap", kDisjoint, kAdd, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{5, 5, 10, 10}, 2}},
       {{0, 0, 10, 10}, {5, 10, 10, 5}, {10, 5, 5, 5}}, 3},
      {"disjoint inside", kDisjoint, kAdd, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{2, 2, 3, 3}, 0}}, {{0, 0, 10, 10}}, 1},
      {"disjoint same columns unite", kDisjoint, kAdd, 640, 480,
       {{{0, 0, 10, 10}, 1}, {{0, 5, 10, 10}, 1}}, {{0, 0, 10, 15}}, 1},
      {"disjoint shrinks the listed one", kDisjoint, kAdd, 640, 480,
       {{{2, 5, 4, 10}, 1}, {{0, 0, 10, 10}, 1}}, {{2, 10, 4, 5}, {0, 0, 10, 10}}, 2},
      {"disjoint full list", kDisjoint, 2, 640, 480,
       {{{0, 0, 1, 1}, 1}, {{4, 0, 1, 1}, 2}, {{8, 0, 1, 1}, -1}}, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Storage for 100 rectangles in every case; the case's capacity sets the limit the add uses.
    DdRectListOf<100> list;
    int k = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(k++);
      // kDisjoint cases go through ddRectAddDisjoint, which takes no mode.
      int r = c.mode == kDisjoint
                  ? ddRectAddDisjoint(&list, c.capacity, s.r.x, s.r.y, s.r.w, s.r.h, c.screenW,
                                      c.screenH)
                  : ddRectAdd(&list, c.capacity, s.r.x, s.r.y, s.r.w, s.r.h, c.screenW,
                              c.screenH, c.mode);
      EXPECT_EQ(r, s.result);
    }
    ASSERT_EQ(list.count, c.count);
    // An overflowed list has count capacity + 1, and its contents are not checked.
    if (list.count <= c.capacity) {
      for (int i = 0; i < list.count; ++i) EXPECT_TRUE(list.rect[i] == c.after[i]) << i;
    }
  }
}

TEST(RectList, HundredAndFirstSeparateRectangleOverflows) {
  DdRectListOf<100> list;
  // 1 x 1 squares on every third column never touch, so each add makes a new entry and returns the
  // new count, the last at x = 297.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ddRectAdd(&list, 100, i * 3, 0, 1, 1, 640, 480, 1), i + 1);
  EXPECT_EQ(ddRectAdd(&list, 100, 500, 0, 1, 1, 640, 480, 1), -1);
  EXPECT_EQ(list.count, 101);
  // An overflowed list stays so, and keeps what it held.
  EXPECT_EQ(ddRectAdd(&list, 100, 0, 0, 1, 1, 640, 480, 1), -1);
  EXPECT_EQ(ddRectAddDisjoint(&list, 100, 0, 0, 1, 1, 640, 480), -1);
  EXPECT_EQ(list.count, 101);
  EXPECT_EQ(list.rect[99].x, 297);
}

// Areas beyond 2^31 are summed wide: two big rectangles reach a 65536 x 65536 screen.
TEST(RectList, AreaIsSummedWide) {
  DdRectListOf<100> list;
  // 46341 squared is 2,147,488,281, just above 2^31 = 2,147,483,648.
  EXPECT_EQ(ddRectAdd(&list, 100, 0, 0, 46341, 46341, 65536, 65536, 1), 1);
  EXPECT_EQ(list.area, int64_t{46341} * 46341);
  // One empty row keeps the second square separate, and the sum 4,294,976,562 exceeds the 65536 x
  // 65536 screen of 4,294,967,296, so the add overflows.
  EXPECT_EQ(ddRectAdd(&list, 100, 0, 46342, 46341, 46341, 65536, 65536, 1), -1);
}

// R merges with N and the union then lies inside a later rectangle: the list changed at R, so
// the result names R's position rather than 0.
TEST(RectList, RemovalThenContainedNamesThePosition) {
  DdRectListOf<100> list;
  // A hand-built list whose area is the sum of its entries, 100 + 900.
  list.count = 2;
  list.rect[0] = {0, 0, 10, 10};
  list.rect[1] = {0, 0, 30, 30};
  list.area = 100 + 900;
  // (5, 0, 10, 10) half-overlaps the first entry; their union (0, 0, 15, 10) lies inside the
  // second, so only (0, 0, 30, 30) is left.
  EXPECT_EQ(ddRectAdd(&list, 100, 5, 0, 10, 10, 640, 480, 1), 1);
  ASSERT_EQ(list.count, 1);
  EXPECT_TRUE(list.rect[0] == (DibRect{0, 0, 30, 30}));
  EXPECT_EQ(list.area, 900);
}

TEST(RectList, Clip) {
  DibRect r{-5, -5, 20, 20};
  // Source and destination may be the same rectangle; clipping (-5, -5, 20, 20) to the 10 x 8
  // bounds returns 1.
  EXPECT_EQ(ddRectClip(&r, &r, DdRect{0, 0, 10, 8}), 1);
  EXPECT_TRUE(r == (DibRect{0, 0, 10, 8}));
  DibRect out{};
  DibRect far{20, 0, 5, 5};
  // A rectangle starting at x = 20 lies wholly right of width 10, so the clip returns 0.
  EXPECT_EQ(ddRectClip(&out, &far, DdRect{0, 0, 10, 8}), 0);
}

TEST(RectList, RandomSequencesAgainstTheOracle) {
  using rectref::Mode;
  std::mt19937 rng(2112);
  for (Mode mode : {Mode::Area, Mode::Contain, Mode::Strict, Mode::Disjoint}) {
    for (int capacity : {4, 100}) {
      // Each of the four modes runs with a small and a full capacity on a 120 x 100 screen, 600
      // adds each.
      rectref::Checker ck(mode, capacity, 120, 100);
      for (int step = 0; step < 600; ++step) {
        auto u = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // Mostly on a coarse grid so that edges meet and spans match often.
        int g = u(0, 3) == 0 ? 1 : 8;
        // With g = 8, corners fall in -32..96 and sizes in -8..48, so some rectangles are empty,
        // negative or partly off screen.
        int32_t x = u(-4, 12) * g, y = u(-4, 12) * g, w = u(-1, 6) * g, h = u(-1, 6) * g;
        // The checker returns an empty string while the list agrees with its bitmap, otherwise a
        // description of the disagreement.
        std::string err = ck.add(x, y, w, h);
        ASSERT_TRUE(err.empty()) << err << " mode " << static_cast<int>(mode) << " cap "
                                 << capacity << " step " << step;
      }
    }
  }
}

}  // namespace
