#include <gtest/gtest.h>

#include <cmath>

#include "editor/map/map3d.h"
#include "editor/map/map_cnt.h"
#include "scene3d/scene3d.h"
#include "tests/editor/map/mapfixture.h"

namespace {

using maptest::World;

// An off-screen renderer of 160 x 120 pixels, one world unit a pixel, bound to the map.
struct Offscreen {
  cScene3D s;
  explicit Offscreen(CMap3D& m, int rotation = 1) {
    s.Init();
    s.SetupEx(nullptr, 0, 0, 160, 120, -80, 80, -60, 60, 10.0, S3D_LEVEL_HEIGHT);
    m.BindScene(&s);
    s.SetView(rotation - 1, 0, 0);
  }
};

constexpr float kTruncation = 1.5f;  // what whole scroll units move the centre, at most

}  // namespace

TEST(Map3D, ScrollTablesRoundTrip) {
  World w(64, 48);
  CMap3D& m = *w.map.Map3D();
  EXPECT_EQ(m.Extents().x, static_cast<int>(640 * 1.4142135623730951));
  EXPECT_EQ(m.Extents().y, static_cast<int>(480 * 1.4142135623730951));
  EXPECT_EQ(m.GetExtent().x, 640);
  for (int rotation = 1; rotation <= 4; ++rotation)
    for (int sx : {0, 1, 17, 450, 905})
      for (int sy : {0, 3, 250, 678}) {
        const MapPointF c = m.WorldCentre(rotation, sx, sy);
        const MapPointF s = m.ScrollOf(rotation, c.x, c.y);
        EXPECT_NEAR(s.x, sx, 1e-3) << rotation;
        EXPECT_NEAR(s.y, sy, 1e-3) << rotation;
        // A world centre comes back within the truncation of its scroll position.
        const MapPointF back = m.WorldCentre(rotation, static_cast<int>(s.x + 0.5f),
                                             static_cast<int>(s.y + 0.5f));
        EXPECT_NEAR(back.x, c.x, kTruncation);
      }
  // The middle of the map is the middle of the scroll range in every rotation.
  for (int rotation = 1; rotation <= 4; ++rotation) {
    const MapPointF s = m.ScrollOf(rotation, 320, 240);
    const MapPointF c = m.WorldCentre(rotation, static_cast<int>(s.x), static_cast<int>(s.y));
    EXPECT_NEAR(c.x, 320, kTruncation) << rotation;
    EXPECT_NEAR(c.y, 240, kTruncation) << rotation;
  }
  EXPECT_EQ(m.WorldCentre(5, 100, 100).x, 0);
  EXPECT_EQ(m.WorldCentre(0, 100, 100).y, 0);
}

TEST(Map3D, RotationKeepsTheWorldCentreAndScrollingClamps) {
  World w(64, 48);
  CMap3D& m = *w.map.Map3D();
  Offscreen o(m);
  MapView v;
  v.scene3d = &o.s;
  w.map.CenterOnCell(MAP_MODE_3D, 1, 20, 15, v);
  EXPECT_EQ(o.s.mode, 0);
  EXPECT_DOUBLE_EQ(o.s.reqCx, 200);
  EXPECT_DOUBLE_EQ(o.s.reqCy, 150);
  for (int rotation : {2, 3, 4, 1, 3}) {
    w.map.SetRotation(rotation, v);
    EXPECT_EQ(o.s.mode, rotation - 1);
    EXPECT_DOUBLE_EQ(o.s.reqCx, 200);
    const MapPointF c = w.map.GetViewCentre(MAP_MODE_3D, rotation, v);
    EXPECT_NEAR(c.x, 200, kTruncation) << rotation;
    EXPECT_NEAR(c.y, 150, kTruncation) << rotation;
  }
  // Past the ends: 0..EW and 0..EH; the centre (0, 0) at a scroll position of 0.
  v.rotation = 2;
  w.map.ScrollBy(MAP_MODE_3D, {5000, 5000}, {100, 100}, v);
  EXPECT_EQ(m.ScrollX(), static_cast<float>(m.Extents().x));
  EXPECT_EQ(m.ScrollY(), static_cast<float>(m.Extents().y));
  EXPECT_EQ(w.map.GetScrollPos(MAP_MODE_3D, {100, 100}, v).x, 100);
  EXPECT_EQ(o.s.mode, 1);
  const MapPointF far = m.WorldCentre(2, m.Extents().x, m.Extents().y);
  EXPECT_FLOAT_EQ(static_cast<float>(o.s.reqCx), far.x);
  w.map.ScrollBy(MAP_MODE_3D, {-5000, 0}, {100, 100}, v);
  EXPECT_EQ(m.ScrollX(), 0);
  EXPECT_EQ(m.ScrollY(), static_cast<float>(m.Extents().y));
  EXPECT_EQ(m.GetViewCentre(2).x, 0);
  EXPECT_EQ(m.GetViewCentre(2).y, 0);
  w.map.ScrollBy(MAP_MODE_3D, {50, -5000}, {100, 100}, v);
  EXPECT_NEAR(m.ScrollX(), m.Extents().x / 2.0f, 1e-3);
  EXPECT_EQ(m.ScrollY(), 0);
  EXPECT_EQ(m.GetViewCentre(2).x, 0);
  w.map.ScrollBy(MAP_MODE_3D, {0, 25}, {100, 100}, v);
  EXPECT_EQ(w.map.GetScrollPos(MAP_MODE_3D, {100, 100}, v).y, 25);
  EXPECT_NE(m.GetViewCentre(2).x, 0);
}

TEST(Map3D, PickingOnTheLevelPlaneAndOnTheGround) {
  World w(32, 32);
  w.map.PutContour(8, 8, 0, 0, 3, CNT_CONTOUR, 1);
  CMap3D& m = *w.map.Map3D();
  Offscreen o(m);
  m.CenterOnCell(1, 17, 17, &o.s);
  // The middle pixel looks at the view's centre on the plane of level 0.
  w.doc.level = 0;
  MapPointF c = m.PickCell({80, 60}, MAP_UNIT_CELL, &o.s);
  EXPECT_NEAR(c.x, 17, 0.2);
  EXPECT_NEAR(c.y, 17, 0.2);
  EXPECT_EQ(m.ScreenToCell({80, 60}, MAP_UNIT_SQUARE, &o.s).x, 8);
  EXPECT_EQ(m.ScreenToCell({-1, 60}, MAP_UNIT_CELL, &o.s).x, -1);
  EXPECT_TRUE(m.IsInside(80, 60, &o.s));
  EXPECT_TRUE(m.CanPaintAt(80, 60, &o.s));
  const MapPointF ctx = m.GetContextPoint(1, {80, 60}, &o.s);
  EXPECT_NEAR(ctx.x, c.x * 10, 1e-3);
  // Higher planes meet the ray elsewhere.
  w.doc.level = 3;
  EXPECT_GT(std::fabs(m.PickCell({80, 60}, MAP_UNIT_CELL, &o.s).x - c.x), 1);
  // Off the map: the view centred on its corner.
  w.doc.level = 0;
  m.CenterOnCell(1, 0, 0, &o.s);
  bool off = false;
  for (DdPoint p : {DdPoint{5, 5}, DdPoint{155, 5}, DdPoint{5, 115}, DdPoint{155, 115}}) {
    const MapPointF q = m.PickCell(p, MAP_UNIT_CELL, &o.s);
    if (q.x == -1 && q.y == -1) {
      off = true;
    } else {
      EXPECT_TRUE(q.x >= 0 && q.y >= 0);
    }
  }
  EXPECT_TRUE(off);
  EXPECT_FALSE(m.CanPaintAt(80, 60, &o.s));  // square (0, 0) is the outer ring

  // Following the terrain: the ground the renderer drew, none where it drew nothing.
  w.doc.follow = 1;
  m.CenterOnCell(1, 16, 16, &o.s);
  m.Render(&o.s);
  c = m.PickCell({80, 60}, MAP_UNIT_CELL, &o.s);
  EXPECT_NEAR(c.x, 16, 1.5);
  EXPECT_NEAR(c.y, 16, 1.5);
  float p[3] = {-7, -7, -7};
  m.ViewToWorld({80, 60}, p, &o.s);
  EXPECT_NEAR(p[0], c.x * 10, 1e-3);
  m.CenterOnCell(1, -40, -40, &o.s);
  m.Render(&o.s);
  const MapPointF none = m.PickCell({80, 60}, MAP_UNIT_CELL, &o.s);
  EXPECT_EQ(none.x, -1);
  EXPECT_EQ(none.y, -1);
  float q[3] = {-7, -7, -7};
  m.ViewToWorld({80, 60}, q, &o.s);
  EXPECT_EQ(q[0], -7);  // left alone where there is no ground
  DdPoint cell;
  EXPECT_EQ(m.HoverChanged({80, 60}, &o.s, &cell, MAP_UNIT_CELL), 0);  // {-1, -1} as before
  EXPECT_EQ(cell.x, -1);
}

TEST(Map3D, BoxOnLevelTwo) {
  World w(16, 16);
  Offscreen o(*w.map.Map3D());
  // Base just below level 2, top three steps up: rings 0..3, rings 0 and 1 below the base.
  const float corner[6] = {40, 60, 2 * 9.966f - 0.5f, 60, 80, 0};
  static const int kEdge[4][4] = {{0, 1, 1, 0}, {1, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}};
  static const int kCorner[4][4] = {{1, 1, 1, 0}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
  for (int mode = 0; mode < 4; ++mode) {
    o.s.SetView(mode, 0, 0);
    CBox3D box;
    ASSERT_EQ(box.Build(&o.s, corner, 5.0f), 1);
    const int n = 3;
    ASSERT_EQ(box.LineCount(), 8 * n + 4);
    int rings[4] = {};
    for (int k = 0; k < box.LineCount(); ++k) {
      const SceneObj* obj = o.s.Obj(box.Lines()[k]);
      ASSERT_NE(obj, nullptr);
      const SceneLine& l = *obj->line;
      EXPECT_EQ(obj->hide, 0);
      const bool vertical = l.z0 != l.z1;
      const int i = static_cast<int>(std::lround(l.z0 / 9.966f));
      // Which edge of the walk (x0, y0) -> (x0, y1) -> (x1, y1) -> (x1, y0), or which corner.
      int j;
      if (vertical)
        j = l.x0 == 40 ? (l.y0 == 80 ? 0 : 3) : (l.y0 == 80 ? 1 : 2);
      else
        j = l.x0 == 40 && l.x1 == 40 ? 0 : l.y0 == 80 && l.y1 == 80 ? 1 : l.x0 == 60 && l.x1 == 60 ? 2 : 3;
      bool front;
      if (vertical) {
        EXPECT_NEAR(l.z1 - l.z0, 9.966f, 1e-3);
        front = i >= 2 && kCorner[mode][j];
      } else {
        ++rings[i];
        front = i == n || (i >= 2 && kEdge[mode][j]);
      }
      const CBox3D::Style& s = front ? CBox3D::kFront : CBox3D::kBack;
      EXPECT_EQ(l.colour, s.colour) << "mode " << mode << " line " << k;
      EXPECT_EQ(l.width, s.width) << "mode " << mode << " line " << k;
      EXPECT_EQ(l.pattern, s.pattern) << "mode " << mode << " line " << k;
      if (!vertical && i < 2) {
        EXPECT_EQ(l.colour, 190);
      }
      if (!vertical && i == n) {
        EXPECT_EQ(l.colour, 191);
      }
    }
    for (int i = 0; i <= n; ++i) EXPECT_EQ(rings[i], 4);

    // Hiding or showing twice is the same as once.
    box.Hide(&o.s);
    box.Hide(&o.s);
    for (int k = 0; k < box.LineCount(); ++k) EXPECT_EQ(o.s.Obj(box.Lines()[k])->hide, 1);
    box.Show(&o.s);
    box.Show(&o.s);
    for (int k = 0; k < box.LineCount(); ++k) EXPECT_EQ(o.s.Obj(box.Lines()[k])->hide, 0);
    // A hidden box draws hidden lines; moving keeps the size.
    box.Hide(&o.s);
    const float to[3] = {100, 100, 0};
    box.Move(&o.s, to, -1.0f);
    EXPECT_EQ(box.Corner()[3], 120);
    EXPECT_EQ(box.Corner()[4], 120);
    EXPECT_EQ(box.Height(), 5.0f);
    EXPECT_EQ(box.LineCount(), 8 * 1 + 4);
    for (int k = 0; k < box.LineCount(); ++k) EXPECT_EQ(o.s.Obj(box.Lines()[k])->hide, 1);
    box.Remove(&o.s);
    EXPECT_EQ(box.LineCount(), 0);
  }
  // A box taller than the map never writes past its slots.
  CBox3D tall;
  tall.Build(&o.s, corner, 1000.0f);
  EXPECT_EQ(tall.LineCount(), CBox3D::kSlots);
  tall.Remove(&o.s);
}
