// Views, projection, picking and zoom classes of cScene3D.
#include <gtest/gtest.h>

#include <cmath>

#include "lib/exc/exc.h"
#include "scene3d/scene3d.h"

namespace {

// An offscreen 3D view like the editor's: 200 x 150 pixels showing 100 x 75 units.
struct View {
  cScene3D s;
  // Defaults map 200 x 150 pixels onto x in -50..50 and y in -37.5..37.5, so one pixel covers 0.5
  // units on both axes; the later tests rely on that scale.
  View(int w = 200, int h = 150, double ww = 100, double wh = 75) {
    s.Init();
    s.SetupEx(nullptr, 0, 0, w, h, -ww / 2, ww / 2, -wh / 2, wh / 2, 10.0, S3D_LEVEL_HEIGHT);
  }
};

// Gives back the code excRun reports for f, so a test can compare a raised error with ERR_PARAM
// and then check that the scene's state is unchanged.
int raised(const std::function<void()>& f) { return excRun(f); }

// Sines and cosines are 16.16 fixed point with 65536 as one; sin(-1 degree) is -0.01745 x 65536 =
// -1143.7, which rounds to -1144.
TEST(Scene3DView, FixedPointHelpers) {
  EXPECT_EQ(SinDeg(-360), 0);
  EXPECT_EQ(SinDeg(-361), -1144);
  EXPECT_EQ(SinDeg(450), 65536);
  EXPECT_EQ(CosDeg(180), -65536);
  EXPECT_EQ(SinDeg(45), 46341);
  EXPECT_EQ(SinDeg(90), 65536);
  EXPECT_EQ(SinDeg(-90), -65536);
  EXPECT_EQ(SinDeg(3600 + 30), SinDeg(30));
  EXPECT_EQ(FxMul(3 << 16, 1 << 15), 3 << 15);
  // The product -1 x 1 is less than one raw unit, and it comes out as 0 rather than -1.
  EXPECT_EQ(FxMul(-1, 1), 0);
  // Raw 1 divided by raw 2 is one half, which is 32768 in 16.16.
  EXPECT_EQ(FxDiv(1, 2), 32768);
  EXPECT_EQ(FxDiv(-7 << 16, 2 << 16), -(7 << 15));
  EXPECT_EQ(FxDiv(INT32_MAX, 1), INT32_MAX);  // saturates
}

TEST(Scene3DView, PartCases) {
  View v;
  cScene3D& s = v.s;
  EXPECT_EQ(s.eyeDistance, 200.0);
  // maskScale holds a float 1.1 widened to double, so comparing it with the double literal 1.1
  // would fail.
  EXPECT_EQ(s.maskScale, static_cast<double>(1.1f));
  EXPECT_EQ(s.zoomX, 100);
  EXPECT_EQ(s.colour != nullptr, true);
  ASSERT_NE(s.dirty, nullptr);
  ASSERT_NE(s.copied, nullptr);
  EXPECT_EQ(s.dirty->count, 0);
  // The colour buffer starts on an 8-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.colour) % 8, 0u);

  s.SetView(4, 3, 4);
  EXPECT_EQ(s.mode, 12);
  EXPECT_EQ(s.viewBit, 16);
  // Out-of-range view numbers raise ERR_PARAM before anything is stored, so mode and the requested
  // centre keep their earlier values.
  EXPECT_EQ(raised([&] { s.SetView(13, 0, 0); }), ERR_PARAM);
  EXPECT_EQ(raised([&] { s.SetView(-1, 0, 0); }), ERR_PARAM);
  EXPECT_EQ(s.mode, 12);
  // reqCx keeps the centre exactly as requested, while cx may hold a snapped value.
  EXPECT_EQ(s.reqCx, 3);

  // |z| < 0.01 projects as z = 0.
  s.SetView(0, 0, 0);
  // The height 0.009 lies under the 0.01 threshold, so both points must give identical x, y and
  // depth.
  const float p0[3] = {5, 7, 0}, p1[3] = {5, 7, 0.009f};
  SceneProj a, b;
  s.Project(&a, p0, 0, 0, 0, 1);
  s.Project(&b, p1, 0, 0, 0, 1);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.depth, b.depth);

  // Mode 0: the snapped centre projects to column -x0 * ppu + viewport x0, at ground depth
  // (282.84... - near) x depth scale.
  s.SetView(0, 30, 40);
  const float o[3] = {0, 0, 0};
  SceneProj c;
  s.Project(&c, o, s.cx, s.cy, 0, 0);
  EXPECT_EQ(c.x >> 16, static_cast<int32_t>(-s.worldX0 * s.ppuX + s.vpX0));
  // The depth scale is 30000 / (far - near) with near 100 and far 400, which gives 100 per unit of
  // distance.
  EXPECT_EQ(c.depth, static_cast<int32_t>((S3D_OBLIQUE_DEPTH - 100.0) * (30000.0 / 300.0)));
  EXPECT_EQ(c.inside, 1);

  // Near not below far is stored, the scale kept.
  const double scale = s.depthScale;
  // A near of 500 is not below the far of 400, so the scale stays as it was.
  s.SetNear(500.0f);
  EXPECT_EQ(s.nearZ, 500.0);
  EXPECT_EQ(s.depthScale, scale);
  s.SetNear(50.0f);
  // With near 50 and far 400 the scale becomes 30000 / 350, about 85.7.
  EXPECT_EQ(s.depthScale, 30000.0 / 350.0);

  // Eye position by mode.
  float ex, ey, ez;
  // In mode 12 the eye sits straight above the centre at the eye distance of 200.
  s.SetView(12, 10, 20);
  s.GetEyePos(&ex, &ey, &ez);
  EXPECT_FLOAT_EQ(ex, static_cast<float>(s.cx));
  EXPECT_FLOAT_EQ(ez, 200.0f);
  // In mode 2 the eye is 200 x S3D_S back from the centre along both x and y.
  s.SetView(2, 10, 20);
  s.GetEyePos(&ex, &ey, &ez);
  EXPECT_FLOAT_EQ(ex, static_cast<float>(s.cx - 200 * S3D_S));
  EXPECT_FLOAT_EQ(ey, static_cast<float>(s.cy - 200 * S3D_S));

  // Modes 5 to 7 project nothing.
  s.SetView(6, 0, 0);
  // The fields are preset so the test can show that Project leaves x untouched, clears inside and
  // returns 0.
  SceneProj none{1, 2, 3, 1};
  EXPECT_EQ(s.Project(&none, o, 0, 0, 0, 1), 0);
  EXPECT_EQ(none.inside, 0);
  EXPECT_EQ(none.x, 1);
}

TEST(Scene3DView, ZoomClasses) {
  // Units per pixel at setup are 0.5; a world rect of w units over 200 pixels is 50 x 100 / w %.
  const struct {
    double width;
    int zoom;
  } cases[] = {{100.0 / 0.53, 40}, {100.0 / 0.54, 67}, {100.0 / 0.83, 67}, {100.0 / 0.84, 100},
               {100.0, 100},       {100.0 / 0.4, 40},  {100.0 / 0.67, 67}};
  for (const auto& c : cases) {
    View v;
    // The height is 0.75 times the width, keeping the 4:3 aspect, so zoomY falls in the same class
    // as zoomX.
    v.s.SetWorldRect(-c.width / 2, c.width / 2, -c.width * 0.375, c.width * 0.375);
    EXPECT_EQ(v.s.zoomX, c.zoom) << c.width;
    EXPECT_EQ(v.s.zoomY, c.zoom) << c.width;
  }
}

TEST(Scene3DView, BadArgumentsKeepTheView) {
  View v;
  cScene3D& s = v.s;
  s.SetViewport(10, 10, 100, 100);
  const struct {
    int x, y, w, h;
  } bad[] = {{-1, 0, 10, 10}, {0, -1, 10, 10}, {0, 0, 0, 10},  {0, 0, 10, 0},
             {150, 0, 51, 10}, {0, 100, 10, 51}, {0, 0, 201, 150}};
  for (const auto& b : bad) {
    EXPECT_EQ(raised([&] { s.SetViewport(b.x, b.y, b.w, b.h); }), ERR_PARAM);
    EXPECT_EQ(s.vpX0, 10);
    EXPECT_EQ(s.vpX1, 110);
  }
  s.SetViewport(0, 0, 200, 150);  // the whole buffer is fine
  EXPECT_EQ(raised([&] { s.SetWorldRect(1, 1, 0, 2); }), ERR_PARAM);
  EXPECT_EQ(raised([&] { s.SetWorldRect(0, 2, 3, 1); }), ERR_PARAM);
  // Degenerate, inverted and NaN world rectangles are all refused, and worldX0 keeps its value of
  // -50.
  EXPECT_EQ(raised([&] { s.SetWorldRect(0, NAN, 0, 1); }), ERR_PARAM);
  EXPECT_EQ(s.worldX0, -50);
  cScene3D fresh;
  fresh.Init();
  // A zero-width Setup raises before any colour buffer is allocated.
  EXPECT_EQ(raised([&] { fresh.Setup(nullptr, 0, 0, 0, 10, 0, 1, 0, 1); }), ERR_PARAM);
  EXPECT_EQ(fresh.colour, nullptr);
}

TEST(Scene3DView, RoundTripsInEveryMode) {
  View v;
  cScene3D& s = v.s;
  const float pts[][3] = {{0, 0, 0}, {12.5f, -7.25f, 9.966f}, {-30, 22, 49.83f}, {3, 3, -9.966f}};
  for (int mode : {0, 1, 2, 3}) {
    s.SetView(mode, 17.3, -4.1);
    for (const auto& p : pts) {
      SceneProj q;
      s.Project(&q, p, 0, 0, 0, 0);
      // Unproject takes a whole pixel and a whole depth: compare within one pixel's worth.
      float back[3];
      s.Unproject(back, q.x >> 16, q.y >> 16, q.depth);
      SceneProj q2;
      s.Project(&q2, back, 0, 0, 0, 0);
      EXPECT_NEAR(q2.x >> 16, q.x >> 16, 1) << mode;
      EXPECT_NEAR(q2.y >> 16, q.y >> 16, 1) << mode;
      EXPECT_NEAR(q2.depth, q.depth, 1) << mode;
    }
  }
  // ScreenToWorld at a fixed height followed by Project must return to the same pixel within 0.01,
  // in every mode that projects.
  for (int mode : {0, 1, 2, 3, 8, 9, 10, 11, 12}) {
    s.SetView(mode, 17.3, -4.1);
    for (const auto& p : pts) {
      for (int px : {0, 37, 199})
        for (int py : {0, 80, 149}) {
          float wx, wy;
          EXPECT_EQ(s.ScreenToWorld(px, py, p[2], &wx, &wy), 0);
          const float w[3] = {wx, wy, p[2]};
          SceneProj q;
          s.Project(&q, w, 0, 0, 0, 1);
          EXPECT_NEAR(q.x / 65536.0, px, 0.01) << mode;
          EXPECT_NEAR(q.y / 65536.0, py, 0.01) << mode;
        }
    }
  }
  s.SetView(12, 0, 0);
  float out[3];
  // Mode 12 has no Unproject and raises instead.
  EXPECT_EQ(raised([&] { s.Unproject(out, 0, 0, 0); }), ERR_PARAM);
}

TEST(Scene3DView, CentreMovesAreWholePixelsAndDepthFallsTowardTheEye) {
  View v;
  cScene3D& s = v.s;
  const float p[3] = {4.2f, -3.3f, 1.5f};
  for (int mode : {0, 1, 2, 3, 8, 9, 10, 11, 12}) {
    s.SetView(mode, 0, 0);
    SceneProj a;
    s.Project(&a, p, 0, 0, 0, 1);
    for (double d : {0.013, 0.77, 5.31, -12.9}) {
      s.SetView(mode, d, d * 0.61);
      SceneProj b;
      s.Project(&b, p, 0, 0, 0, 1);
      // Because the centre is snapped, a fractional move of the centre shifts every point by a
      // whole number of pixels, give or take two raw 16.16 units.
      EXPECT_NEAR((b.x - a.x) / 65536.0, std::round((b.x - a.x) / 65536.0), 2.0 / 65536) << mode;
      EXPECT_NEAR((b.y - a.y) / 65536.0, std::round((b.y - a.y) / 65536.0), 2.0 / 65536) << mode;
    }
    // Toward the eye: higher points are nearer, and in oblique views so are points on the eye's
    // side.
    s.SetView(mode, 0, 0);
    float eye[3];
    s.GetEyePos(&eye[0], &eye[1], &eye[2]);
    const float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 10};
    SceneProj pl, ph;
    s.Project(&pl, lo, 0, 0, 0, 1);
    s.Project(&ph, hi, 0, 0, 0, 1);
    EXPECT_LT(ph.depth, pl.depth) << mode;
    // Only the oblique modes 0 to 3 also make a point 5% toward the eye's ground position nearer;
    // in those modes depthPerUnitZ is negative.
    if (mode <= 3) {
      const float side[3] = {static_cast<float>(eye[0] * 0.05), static_cast<float>(eye[1] * 0.05),
                             0};
      SceneProj ps;
      s.Project(&ps, side, 0, 0, 0, 1);
      EXPECT_LT(ps.depth, pl.depth) << mode;
      EXPECT_LT(s.depthPerUnitZ, 0) << mode;
    }
  }
}

TEST(Scene3DView, DepthAtAndPicking) {
  View v;
  cScene3D& s = v.s;
  float wx = 7, wy = 7, wz = 7;
  // Without a map PickGround returns 0 at once.
  EXPECT_EQ(s.PickGround(5, 5, &wx, &wy, &wz), 0);  // no map
  TMap map;
  map.width = 8;
  map.height = 8;
  s.map = &map;
  // Clear fills the depth buffer with 30000, and pixels outside the buffer read back as 0xFFFF.
  s.Clear();
  EXPECT_EQ(s.DepthAt(-1, 0), 0xFFFF);
  EXPECT_EQ(s.DepthAt(200, 0), 0xFFFF);
  EXPECT_EQ(s.DepthAt(0, 150), 0xFFFF);
  EXPECT_EQ(s.DepthAt(0, 0), 30000);
  EXPECT_EQ(s.PickGround(-1, 0, &wx, &wy, &wz), 0);
  EXPECT_EQ(wx, 7);
  // A pixel of ground at a known point: write the ground depth of its projection.
  s.SetView(0, 40, 40);
  const float g[3] = {41, 38, 0};
  SceneProj q;
  s.Project(&q, g, 0, 0, 0, 0);
  // Writing the projected depth into that pixel lets PickGround unproject it; the 0.6 tolerance
  // allows for the whole-pixel and whole-depth rounding.
  s.depth[(q.y >> 16) * s.width + (q.x >> 16)] = static_cast<uint16_t>(q.depth);
  EXPECT_EQ(s.PickGround(q.x >> 16, q.y >> 16, &wx, &wy, &wz), 1);
  EXPECT_NEAR(wx, 41, 0.6);
  EXPECT_NEAR(wy, 38, 0.6);
  EXPECT_NEAR(wz, 0, 0.6);
  // Outside the map: the marker point.
  const float off[3] = {-20, 50, 0};
  s.Project(&q, off, 0, 0, 0, 0);
  s.depth[(q.y >> 16) * s.width + (q.x >> 16)] = static_cast<uint16_t>(q.depth);
  // The point lies outside the 8 x 8 map, so the result is 0 and x and y get the marker -10; z may
  // be passed as null.
  EXPECT_EQ(s.PickGround(q.x >> 16, q.y >> 16, &wx, &wy, nullptr), 0);
  EXPECT_EQ(wx, -10);
  EXPECT_EQ(wy, -10);
  s.map = nullptr;
}

TEST(Scene3DView, ClearFillsOnlyTheViewport) {
  // 40 x 30 pixels over 20 x 15 units, again 0.5 units per pixel.
  View v(40, 30, 20, 15);
  cScene3D& s = v.s;
  std::fill(s.colour, s.colour + 40 * 30, 9);
  std::fill(s.depth, s.depth + 40 * 30, 5);
  s.background = 3;
  s.SetViewport(5, 6, 10, 12);
  // Only columns 5..14 and rows 6..17 get the background and depth 30000; every other pixel keeps
  // 9 and 5.
  s.Clear();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool in = x >= 5 && x < 15 && y >= 6 && y < 18;
      EXPECT_EQ(s.colour[y * 40 + x], in ? 3 : 9);
      EXPECT_EQ(s.depth[y * 40 + x], in ? 30000 : 5);
    }
  // Under the tint without invalidation the clear is skipped.
  s.tint = 1;
  s.invalidated = 0;
  s.background = 4;
  s.Clear();
  EXPECT_EQ(s.colour[6 * 40 + 5], 3);
}

}  // namespace
