// The polygon filler: pixels against a scan-line reference with the same 16.16 edge rule, vertex
// order, repeated vertices, viewport clipping, the depth test's sampled spans, edge steps beyond
// 32 bits, and self-intersecting input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "scene3d/s3dpoly.h"
#include "tests/scene3d/s3dpoly_ref.h"

namespace {

using s3dpolyref::Canvas;
using s3dpolyref::V;

// A triangle counter-clockwise on the screen fills rows 0 to 9; reversed, it fills nothing.
TEST(FillPolygon, TriangleAndItsReverse) {
  Canvas c(32, 16);
  const std::vector<SceneVertex> tri = {V(10, 0), V(0, 10), V(20, 10)};
  EXPECT_EQ(c.fill(tri, 1), 0);
  EXPECT_EQ(c.dst, c.expectFlat(tri));
  int top = 99, bottom = -1;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.written(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_EQ(top, 1);  // row 0 is the apex: an empty span
  EXPECT_EQ(bottom, 9);
  EXPECT_TRUE(c.written(1, 9));
  EXPECT_TRUE(c.written(18, 9));
  Canvas r(32, 16);
  EXPECT_EQ(r.fill({V(10, 0), V(20, 10), V(0, 10)}, 1), 0);
  EXPECT_EQ(r.writtenCount(), 0);
}

// Repeated vertices and a closing copy change nothing; two distinct vertices fill nothing.
TEST(FillPolygon, RepeatedVerticesAndDegenerateLists) {
  const std::vector<SceneVertex> quad = {V(4, 2), V(2, 12), V(20, 14), V(18, 3)};
  Canvas a(32, 16), b(32, 16);
  a.fill(quad, 1);
  b.fill({V(4, 2), V(4, 2), V(2, 12), V(20, 14), V(20, 14), V(18, 3), V(4, 2)}, 1);
  EXPECT_EQ(a.dst, b.dst);
  EXPECT_GT(a.writtenCount(), 100);
  Canvas c(32, 16);
  EXPECT_EQ(c.fill({V(1, 1), V(9, 9), V(1, 1), V(9, 9)}, 1), 0);
  EXPECT_EQ(c.fill({V(1, 1), V(9, 9)}, 1), 0);
  EXPECT_EQ(c.fill({}, 1), 0);
  EXPECT_EQ(c.writtenCount(), 0);
}

// Flat polygons: one reaching outside the viewport fills only its part inside; one wholly inside
// is filled without clipping and gives the same pixels.
TEST(FillPolygon, FlatClipping) {
  const std::vector<SceneVertex> big = {V(-5, -8), V(-9, 40), V(50, 37), V(45, -3)};
  Canvas c(40, 32);
  c.setViewport(4, 3, 30, 20);
  c.fill(big, 1);
  EXPECT_EQ(c.dst, c.expectFlat(big));
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      EXPECT_EQ(c.written(x, y), x >= 4 && x < 34 && y >= 3 && y < 23) << x << "," << y;
  const std::vector<SceneVertex> small = {V(10, 5), V(6, 18), V(30, 20), V(25, 6)};
  Canvas d(40, 32), e(40, 32);
  d.setViewport(4, 3, 30, 20);
  d.fill(small, 1);
  e.fill(small, 1);
  EXPECT_EQ(d.dst, e.dst);
  EXPECT_EQ(d.dst, d.expectFlat(small));
}

// Concave and random simple polygons equal the scan-line reference, and where the list starts
// (which moves the diagonals) does not change the pixels.
TEST(FillPolygon, ConcaveAndRandomSimplePolygons) {
  const std::vector<std::vector<SceneVertex>> fixed = {
      // A U open at the top: two tops, one a notch.
      {V(2, 2), V(2, 20), V(30, 20), V(30, 2), V(24, 2), V(24, 14), V(8, 14), V(8, 2)},
      // Its upside-down twin: two bottoms.
      {V(2, 2), V(2, 20), V(8, 20), V(8, 8), V(24, 8), V(24, 20), V(30, 20), V(30, 2)},
      // A comb with flat runs at both ends.
      {V(1, 1), V(1, 22), V(6, 22), V(6, 10), V(10, 10), V(10, 22), V(16, 22), V(16, 10),
       V(20, 10), V(20, 22), V(28, 22), V(28, 1)},
      // A spiral-like snake.
      {V(3, 3), V(3, 25), V(25, 25), V(25, 9), V(11, 9), V(11, 17), V(17, 17), V(17, 14),
       V(14, 14), V(14, 12), V(20, 12), V(20, 21), V(7, 21), V(7, 6), V(29, 6), V(29, 3)},
  };
  std::mt19937 rng(143);
  std::vector<std::vector<SceneVertex>> polys = fixed;
  while (polys.size() < 300) {
    auto p = s3dpolyref::randomStar(rng, 3 + static_cast<int>(rng() % 14), 40, 30);
    if (s3dpolyref::simple(p)) polys.push_back(p);
  }
  for (const auto& p : polys) {
    Canvas c(48, 36);
    ASSERT_EQ(c.fill(p, 1), 0);
    ASSERT_EQ(c.dst, c.expectFlat(p)) << s3dpolyref::show(p);
    Canvas r(48, 36);
    r.fill(std::vector<SceneVertex>(p.rbegin(), p.rend()), 1);
    ASSERT_EQ(r.writtenCount(), 0) << s3dpolyref::show(p);
    for (size_t shift = 1; shift < p.size(); shift += 2) {
      std::vector<SceneVertex> q(p.begin() + static_cast<ptrdiff_t>(shift), p.end());
      q.insert(q.end(), p.begin(), p.begin() + static_cast<ptrdiff_t>(shift));
      Canvas d(48, 36);
      d.fill(q, 1);
      ASSERT_EQ(d.dst, c.dst) << s3dpolyref::show(q);
    }
  }
}

// Edge steps need 64 bits: an edge 40000 pixels across 4 rows.
TEST(FillPolygon, WideEdgesDoNotOverflow) {
  const std::vector<SceneVertex> p = {V(-20000, 0), V(-20000, 4), V(20000, 4)};
  Canvas c(64, 8);
  c.fill(p, 1);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) EXPECT_EQ(c.written(x, y), y == 3) << x << "," << y;
  EXPECT_EQ(c.dst, c.expectFlat(p));
}

// Depth-tested spans: decided from their first pixel, every eighth and their end; a span covered
// everywhere sampled is left alone; a partly covered one is tested pixel by pixel with its first
// pixel's depth.
TEST(FillPolygon, DepthTestedSpans) {
  const std::vector<SceneVertex> rect = {V(2, 2, 100), V(2, 6, 100), V(30, 6, 100),
                                         V(30, 2, 100)};
  {
    Canvas c(40, 10);
    c.setDepth(99);  // terrain in front everywhere
    c.fill(rect, 0);
    EXPECT_EQ(c.writtenCount(), 0);
    c.setDepth(101);
    c.fill(rect, 0);
    EXPECT_EQ(c.writtenCount(), 28 * 4);
    EXPECT_EQ(c.dst, c.expectFlat(rect));
  }
  {
    // Only unsampled pixels covered: the samples pass, so the whole span is drawn.
    Canvas c(40, 10);
    c.setDepth(200);
    for (int y = 0; y < 10; ++y) c.depthAt(5, y) = 50;
    c.fill(rect, 0);
    EXPECT_EQ(c.writtenCount(), 28 * 4);
    // A sampled pixel covered: per pixel, only the covered one is left.
    Canvas d(40, 10);
    d.setDepth(200);
    for (int y = 0; y < 10; ++y) d.depthAt(10, y) = 50;
    d.fill(rect, 0);
    EXPECT_EQ(d.writtenCount(), 27 * 4);
    EXPECT_FALSE(d.written(10, 3));
  }
  {
    // A sloped depth, partly behind: every pixel is tested with the span's first depth.
    const std::vector<SceneVertex> slope = {V(0, 0, 10), V(0, 2, 10), V(32, 2, 330),
                                            V(32, 0, 330)};
    Canvas c(40, 4);
    c.setDepth(300);
    c.depthAt(16, 0) = 0;  // sampled and covered: per-pixel mode
    c.fill(slope, 0);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(c.written(x, 0), x != 16) << x;
    // Row 1: the end test fails (330 after the last pixel is not below 300): per pixel with the
    // first depth (10), so everything passes.
    for (int x = 0; x < 32; ++x) EXPECT_TRUE(c.written(x, 1)) << x;
  }
  {
    // Clipped on the left, the span still interpolates from its own left end.
    const std::vector<SceneVertex> slope = {V(-16, 0, 0), V(-16, 1, 0), V(16, 1, 320),
                                            V(16, 0, 320)};
    Canvas c(20, 2);
    c.setDepth(170);
    c.fill(slope, 0);
    // The first drawn pixel, x = 0, has depth 160 and passes, the sample at x = 8 (240) does
    // not: per pixel with 160.
    EXPECT_EQ(c.writtenCount(), 16);
    Canvas d(20, 2);
    d.setDepth(150);
    d.fill(slope, 0);
    EXPECT_EQ(d.writtenCount(), 0);
  }
}

// Self-intersecting and random vertex lists end, write nothing outside the viewport, and a
// clipped flat fill equals the unclipped one inside the viewport.
TEST(FillPolygon, SelfIntersectingInputEnds) {
  std::mt19937 rng(5143);
  const std::vector<std::vector<SceneVertex>> fixed = {
      {V(10, 0), V(0, 10), V(20, 10), V(0, 20), V(20, 20)},             // a bow tie and more
      {V(16, 0), V(4, 30), V(30, 10), V(2, 10), V(28, 30)},              // a pentagram
      {V(5, 5), V(5, 5), V(25, 25), V(5, 25), V(25, 5), V(15, 1)},      // crossing diagonals
  };
  std::vector<std::vector<SceneVertex>> lists = fixed;
  for (int i = 0; i < 200; ++i) {
    std::vector<SceneVertex> p(3 + rng() % 30);
    for (SceneVertex& v : p)
      v = V(static_cast<int>(rng() % 60) - 10, static_cast<int>(rng() % 50) - 8);
    lists.push_back(p);
  }
  for (const auto& p : lists) {
    Canvas whole(48, 36), part(48, 36);
    part.setViewport(5, 4, 30, 22);
    ASSERT_EQ(whole.fill(p, 1), 0);
    ASSERT_EQ(part.fill(p, 1), 0);
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 48; ++x) {
        const bool inside = x >= 5 && x < 35 && y >= 4 && y < 26;
        if (inside)
          ASSERT_EQ(part.pixel(x, y), whole.pixel(x, y)) << s3dpolyref::show(p);
        else
          ASSERT_FALSE(part.written(x, y)) << s3dpolyref::show(p);
      }
    Canvas deep(48, 36);
    deep.setViewport(5, 4, 30, 22);
    ASSERT_EQ(deep.fill(p, 0), 0);
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 48; ++x)
        if (!(x >= 5 && x < 35 && y >= 4 && y < 26)) {
          ASSERT_FALSE(deep.written(x, y));
        }
  }
}

}  // namespace
