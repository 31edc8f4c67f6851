// 3D lines: dash patterns, direction, width and outlines, depth tests and clipping.
#include <gtest/gtest.h>

#include <vector>

#include "tests/scene3d/obj_fixture.h"

namespace {

using objtest::ObjStage;

struct LineRig {
  ObjStage t{64, 48, 2};
  std::vector<uint8_t> out;
  int32_t pitch = 64;
  LineRig() {
    out.assign(64 * 48, 0);
    for (int32_t i = 0; i < t.s.width * t.s.height; ++i) t.s.depth[i] = 1000;
  }
  // Draws from (x0, y0) to (x1, y1) at whole depth d; returns the pixels set, as y * 64 + x.
  std::vector<int> draw(int x0, int y0, int x1, int y1, int32_t d, uint32_t pattern,
                        int32_t width = 1, DdRect clip = {0, 0, 64, 48}, int32_t outline = 0,
                        const uint8_t* const* tables = nullptr) {
    out.assign(out.size(), 0);
    SceneProj a{x0 << 16, y0 << 16, d * 65536, 1}, b{x1 << 16, y1 << 16, d * 65536, 1};
    EXPECT_EQ(t.s.DrawLine3D(out.data(), pitch, &a, &b, clip, width, 7, outline, tables, pattern),
              0);
    std::vector<int> px;
    for (int i = 0; i < static_cast<int>(out.size()); ++i)
      if (out[static_cast<size_t>(i)] != 0) px.push_back(i);
    return px;
  }
};

std::vector<int> row(int y, std::initializer_list<int> xs) {
  std::vector<int> v;
  for (int x : xs) v.push_back(y * 64 + x);
  return v;
}

TEST(ObjLine, DashPatternAndDirection) {
  LineRig r;
  EXPECT_EQ(r.draw(2, 5, 10, 5, 10, 0x88888888u), row(5, {2, 6, 10}));
  EXPECT_EQ(r.draw(10, 5, 2, 5, 10, 0x88888888u), row(5, {2, 6, 10}));  // right to left
  EXPECT_EQ(r.draw(2, 5, 10, 5, 10, 0xFFFFFFFFu), row(5, {2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // A steep line covers both end rows, one pixel a row.
  EXPECT_EQ(r.draw(3, 1, 3, 4, 10, 0xFFFFFFFFu).size(), 4u);
  // Cut by the clip, the visible part keeps its phase along the line.
  EXPECT_EQ(r.draw(2, 5, 10, 5, 10, 0x88888888u, 1, DdRect{5, 0, 64, 48}), row(5, {6, 10}));
}

TEST(ObjLine, DepthTest) {
  LineRig r;
  EXPECT_TRUE(r.draw(2, 5, 10, 5, 1000, 0xFFFFFFFFu).empty());  // at the terrain depth
  EXPECT_TRUE(r.draw(2, 5, 10, 5, 1200, 0xFFFFFFFFu).empty());  // behind it
  EXPECT_EQ(r.draw(2, 5, 10, 5, 999, 0xFFFFFFFFu).size(), 9u);
  // Ends nearer than the eye's plane are in front of every terrain, never wrapped behind it.
  EXPECT_EQ(r.draw(2, 5, 10, 5, -3, 0xFFFFFFFFu).size(), 9u);
}

TEST(ObjLine, WidthAndOutline) {
  LineRig r;
  EXPECT_EQ(r.draw(2, 5, 4, 5, 10, 0xFFFFFFFFu, 2),
            (std::vector<int>{5 * 64 + 2, 5 * 64 + 3, 5 * 64 + 4, 6 * 64 + 2, 6 * 64 + 3, 6 * 64 + 4}));
  // Outline lines go through their table over what is there; the middle line takes the colour.
  std::vector<uint8_t> table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 40);
  const uint8_t* tables[1] = {table.data()};
  r.draw(2, 5, 2, 5, 10, 0xFFFFFFFFu, 1, {0, 0, 64, 48}, 1, tables);
  EXPECT_EQ(r.out[4 * 64 + 2], 40);
  EXPECT_EQ(r.out[5 * 64 + 2], 7);
  EXPECT_EQ(r.out[6 * 64 + 2], 40);
}

// Ends that meet draw one pixel per offset line, and each pixel is tested against the clip.
TEST(ObjLine, EndsThatMeet) {
  LineRig r;
  EXPECT_EQ(r.draw(8, 8, 8, 8, 10, 0xFFFFFFFFu, 3),
            (std::vector<int>{7 * 64 + 8, 8 * 64 + 8, 9 * 64 + 8}));
  EXPECT_EQ(r.draw(8, 8, 8, 8, 10, 0xFFFFFFFFu, 3, DdRect{0, 8, 64, 48}),
            (std::vector<int>{8 * 64 + 8, 9 * 64 + 8}));
  // Wide lines near the clip edge: no offset line reaches outside it.
  const auto px = r.draw(0, 10, 30, 12, 10, 0xFFFFFFFFu, 5, DdRect{0, 10, 64, 12});
  for (int p : px) {
    EXPECT_GE(p / 64, 10);
    EXPECT_LT(p / 64, 12);
  }
}

// A line object: projected by the update, drawn on the work surface, depth the mean of its ends.
TEST(ObjLine, LineObject) {
  ObjStage t(96, 64, 3);
  for (int32_t i = 0; i < t.s.width * t.s.height; ++i) t.s.depth[i] = 30000;
  int32_t i = -1;
  ASSERT_EQ(t.s.ObjAddLine(&i, -20, 0, 0, 20, 0, 0, 1, 200, 0, nullptr, 0xFFFFFFFFu), 0);
  EXPECT_EQ(t.s.Obj(i)->flags2 & 0x4005u, 0x4005u);
  ASSERT_EQ(t.update(), 0);
  EXPECT_EQ(t.s.Obj(i)->flags & S3D_OF_DRAWN, 0u);  // hidden until shown
  t.s.ObjShow(i, 0);
  ASSERT_EQ(t.update(), 0);
  const SceneLine& l = *t.s.Obj(i)->line;
  EXPECT_EQ(l.p0.x & 0xFFFF, 0);
  EXPECT_EQ(t.s.Obj(i)->sortDepth, ((l.p0.depth >> 16) + (l.p1.depth >> 16)) / 2);
  EXPECT_EQ(t.at(l.p0.x >> 16, l.p0.y >> 16), 200);
  EXPECT_EQ(t.at(l.p1.x >> 16, l.p1.y >> 16), 200);
  t.s.ObjHide(i);
  ASSERT_EQ(t.update(), 0);
  EXPECT_NE(t.at(l.p0.x >> 16, l.p0.y >> 16), 200);
}

}  // namespace
