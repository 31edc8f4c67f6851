// The sprite dispatcher: the blitter chosen for each kind of channel, the probe, grid and
// seen-whole shortcuts (which must draw what a depth test of every pixel draws), two-part
// drawing, attached objects, and the fault cases of its inputs.
#include <gtest/gtest.h>

#include "lib/mem/mem.h"
#include "tests/scene3d/obj_fixture.h"

namespace {

using objtest::ObjStage;

TEST(ObjDraw, MemberTable) {
  struct Row {
    S3dChoice c;
    S3dGeom g;
    const char* name;
  };
  auto C = [](std::initializer_list<const char*> on) {
    S3dChoice c;
    for (const char* k : on) {
      const std::string s = k;
      if (s == "noise") c.noise = true;
      if (s == "blend") c.blend = true;
      if (s == "blendTable") c.blendTable = true;
      if (s == "mask") c.maskBits = true;
      if (s == "noMask") c.noMask = true;
      if (s == "shape") c.shape = true;
      if (s == "marked") c.marked = true;
      if (s == "seen") c.seen = true;
      if (s == "T") c.xlat = true;
      if (s == "X") c.xray = true;
      if (s == "shade") c.shade = true;
    }
    return c;
  };
  const Row rows[] = {
      {C({"noise", "blend", "mask"}), S3dGeom::Full, "RleNoiseZ"},
      {C({"noise"}), S3dGeom::Z40, "RleNoiseZ40"},
      {C({"blend", "blendTable"}), S3dGeom::Clip, "RleBlendZ"},
      {C({"blend"}), S3dGeom::Full, ""},
      {C({"blend", "blendTable"}), S3dGeom::Z67, "RleBlendZ67"},
      {C({"shape", "T"}), S3dGeom::Clip, "RleBlitZShapeXlat"},
      {C({"shape", "seen"}), S3dGeom::Z40, "RleBlitZShape40"},
      {C({"mask", "noMask", "shape"}), S3dGeom::Full, "RleBlitZShape"},
      {C({"marked", "seen", "shade"}), S3dGeom::Full, "RleShade"},
      {C({"marked", "seen", "shade"}), S3dGeom::Clip, "RleShadeClip"},
      {C({"marked", "shade"}), S3dGeom::Z67, "RleShadeZ67"},
      {C({"marked", "shade"}), S3dGeom::Clip, "RleShadeZClip"},
      {C({"marked"}), S3dGeom::Full, ""},
      {C({"seen"}), S3dGeom::Full, "rleDraw8"},
      {C({"seen"}), S3dGeom::Clip, "rleDraw8Clip"},
      {C({"seen", "X"}), S3dGeom::Z67, "RleBlit67"},
      {C({"seen", "T"}), S3dGeom::Clip, "RleBlitClipXlat"},
      {C({"seen", "T"}), S3dGeom::Z40, "RleBlitXlat40"},
      {C({}), S3dGeom::Full, "RleBlitZ"},
      {C({"X"}), S3dGeom::Clip, "RleBlitZClipXray"},
      {C({"T"}), S3dGeom::Full, "RleBlitZXlat"},
      {C({"T", "X"}), S3dGeom::Clip, "RleBlitZClipXlatXray"},
      {C({"T", "X"}), S3dGeom::Z40, "RleBlitZXlatXray40"},
      {C({"mask", "marked", "shade", "seen"}), S3dGeom::Clip, "RleShadeZMask"},
      {C({"mask", "marked"}), S3dGeom::Clip, ""},
      {C({"mask", "seen"}), S3dGeom::Full, "RleBlitZMask"},
      {C({"mask", "X"}), S3dGeom::Z67, "RleBlitZMaskXray67"},
      {C({"mask", "T"}), S3dGeom::Clip, "RleBlitZMaskXlat"},
      {C({"mask", "T", "X"}), S3dGeom::Z40, "RleBlitZMaskXlatXray40"},
  };
  for (const Row& r : rows) EXPECT_STREQ(s3dMemberName(s3dChoose(r.c), r.g), r.name) << r.name;
}

// A solid sprite object at the view centre, over flat terrain at depth `ground`.
struct Rig {
  ObjStage t{96, 64, 5};
  int32_t id = -1;
  explicit Rig(uint16_t ground, int32_t w = 12, int32_t h = 12) {
    for (int32_t i = 0; i < t.s.width * t.s.height; ++i) t.s.depth[i] = ground;
    DibPtr dib(dibCreate(w, h, 8, 256, 1));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) *dibPixelPtr(dib.get(), nullptr, x, y) = 77;
    RleSprite* out = nullptr;
    EXPECT_EQ(rlePack(&out, dib.get(), nullptr, 0), 0);
    t.art.sprites.emplace_back(out);
    auto& table = t.art.frameTables.emplace_back(
        std::make_unique<std::vector<const RleSprite*>>(1, out));
    EXPECT_EQ(t.s.ObjAdd(&id, 1, nullptr, 0, 0, w / 2, h / 2, &t), 0);
    t.s.ChanSet(id, 0, 1, table->data(), 1);
    t.s.ObjSetPos(id, 0, 0, 0);
    t.s.ObjShow(id, 0);
  }
  SceneObj& o() { return *t.s.Obj(id); }
};

TEST(ObjDraw, ProbeAndGrid) {
  Rig r(30000);
  ASSERT_EQ(r.t.update(), 0);
  EXPECT_STREQ(r.t.s.lastMember, "RleBlitZ");  // no grid: every pixel is tested
  // The probe pixel is farther than the object: drawn without a test.
  r.o().flags2 |= S3D_OF2_PROBE;
  r.o().probeX = 3;
  r.o().probeY = 3;
  r.t.s.ObjSetAnchor(r.id, 6, 6);
  ASSERT_EQ(r.t.update(), 0);
  EXPECT_STREQ(r.t.s.lastMember, "rleDraw8");
  // A probe outside the scene falls back to the grid test (none here).
  r.o().probeX = 5000;
  r.o().flags &= ~S3D_OF_SEEN;
  r.t.s.ObjSetAnchor(r.id, 6, 6);
  ASSERT_EQ(r.t.update(), 0);
  EXPECT_STREQ(r.t.s.lastMember, "RleBlitZ");
  // The grid test without a grid knows nothing (no division by a tile size of 0).
  cScene3DFields none;
  EXPECT_EQ(s3dGridSeen(none, DibRect{0, 0, 4, 4}, 10), 0);
  EXPECT_EQ(s3dGridSeen(none, DibRect{0, 0, 0, 4}, 10), 1);
}

// After a whole draw with nothing hidden the normal-pass bit is set, and a later frame whose grid
// test fails draws without a depth test.
TEST(ObjDraw, SeenWhole) {
  Rig r(30000);
  ASSERT_EQ(r.t.update(), 0);
  EXPECT_NE(r.o().flags & S3D_OF_SEEN_N0, 0u);
  r.o().flags |= S3D_OF_ERASE;  // repaint in place, the bit kept
  ASSERT_EQ(r.t.update(), 0);
  EXPECT_STREQ(r.t.s.lastMember, "rleDraw8");
  // Moving clears it; a hidden pixel keeps it off.
  r.t.s.depth[static_cast<size_t>(r.o().originY + 2) * r.t.s.width + r.o().originX + 2] = 1;
  r.t.s.ObjSetPos(r.id, 1, 0, 0);
  EXPECT_EQ(r.o().flags & S3D_OF_SEEN, 0u);
  ASSERT_EQ(r.t.update(), 0);
  EXPECT_STREQ(r.t.s.lastMember, "RleBlitZ");
}

// Objects nearer than the eye's depth plane (a large negative bias) are in front of all terrain.
TEST(ObjDraw, NegativeBiasClamps) {
  Rig r(500);
  r.t.s.ObjSetDepthBias(r.id, 2000);  // lifted far towards the eye
  ASSERT_EQ(r.t.update(), 0);
  EXPECT_EQ(r.o().depth, 0);
  EXPECT_EQ(r.t.at(r.o().originX + 3, r.o().originY + 3), 77);
  r.t.s.ObjSetDepthBias(r.id, -2000);  // pushed behind everything
  ASSERT_EQ(r.t.update(), 0);
  EXPECT_EQ(r.o().depth, 0xFFFF);
  EXPECT_NE(r.t.at(r.o().originX + 3, r.o().originY + 3), 77);
}

TEST(ObjDraw, TwoPartsAndChildren) {
  Rig r(30000, 8, 40);
  r.t.s.ObjSetDepthSpan(r.id, 0, 0, 0, 0);
  r.o().biasNear = 0;
  r.o().biasFar = 20000;  // the bottom part behind the terrain
  ASSERT_EQ(r.t.update(), 0);
  const int32_t ground = r.o().depth + 10000;
  for (int32_t i = 0; i < r.t.s.width * r.t.s.height; ++i)
    r.t.s.depth[i] = static_cast<uint16_t>(ground);
  r.t.s.Invalidate();
  ASSERT_EQ(r.t.update(), 0);
  const int32_t x = r.o().originX + 2, y = r.o().originY;
  EXPECT_EQ(r.t.at(x, y + 29), 77);   // rows 0-29: the top part at the near bias
  EXPECT_NE(r.t.at(x, y + 30), 77);   // rows 30-39: the bottom part at the far bias
  // A child attached through a link channel is drawn by its parent, not by the object pass.
  Rig& p = r;
  int32_t child = -1;
  ASSERT_EQ(p.t.s.ObjAdd(&child, 1, nullptr, 0, 0, 0, 0, &p.t), 0);
  p.t.s.ChanSet(child, 0, 1, p.t.frames(1), 1);
  p.t.s.ObjSetPos(child, 0, 0, 0);
  p.t.s.ObjSetParent(child, p.id);
  p.t.s.ObjShow(child, 0);
  SceneObj& c = *p.t.s.Obj(child);
  c.flags2 |= S3D_OF2_ATTACHED;
  c.linkChan = 0;
  ASSERT_EQ(p.t.update(), 0);
  EXPECT_NE(c.flags & S3D_OF_DRAWN, 0u);
  EXPECT_EQ(p.o().states[0].bits & S3D_CH_LINK, 0);  // released after the passes
}

// With a coarse depth grid, the shortcuts (grid, seen-whole bits) draw exactly what a depth test
// of every pixel draws, through moves, frame changes and marks.
TEST(ObjDraw, ShortcutsEqualFullDepthTests) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    ObjStage t(128, 96, seed);
    cScene3D& s = t.s;
    s.gridTileW = 8;
    s.gridTileH = 6;
    s.gridX = 0;
    s.gridY = 0;
    s.gridCols = 128 / 8 + 1;
    s.gridRows = 96 / 6 + 1;
    s.gridCapacity = s.gridCols * s.gridRows;
    s.grid = static_cast<uint16_t*>(memAlloc(sizeof(uint16_t) * s.gridCapacity));
    for (int32_t k = 0; k < s.gridCapacity; ++k) s.grid[k] = 30000;
    for (int32_t y = 0; y < 96; ++y)
      for (int32_t x = 0; x < 128; ++x) {
        uint16_t& g = s.grid[(y / 6) * s.gridCols + x / 8];
        g = std::min(g, s.depth[y * 128 + x]);
      }
    std::vector<int32_t> ids;
    for (int k = 0; k < 14; ++k) {
      int32_t i = -1;
      ASSERT_EQ(s.ObjAdd(&i, 2, nullptr, 0, 0, 4, 4, &t), 0);
      s.ChanSet(i, 0, 3, t.frames(3), 1);
      s.ChanSet(i, 1, 2, t.frames(2), 1);
      s.ObjSetPos(i, static_cast<float>(t.rng() % 120) - 60, static_cast<float>(t.rng() % 90) - 45,
                  static_cast<float>(t.rng() % 80) - 40);
      if (k % 3 == 0) s.ChanSetMark(i, 1, 1);
      s.ObjShow(i, 0);
      ids.push_back(i);
    }
    for (int step = 0; step < 20; ++step) {
      for (int32_t i : ids) {
        const uint32_t r = t.rng() % 6;
        if (r == 0) s.ObjSetPos(i, s.Obj(i)->x + 3, s.Obj(i)->y, s.Obj(i)->z);
        if (r == 1) s.ChanSetFrame(i, 0, -1);
      }
      ASSERT_EQ(t.update(), 0);
      const auto fast = objtest::snap(t.stage->d()->work->buffer());
      s.forceDepthTest = true;
      s.Invalidate();
      ASSERT_EQ(t.update(), 0);
      s.forceDepthTest = false;
      EXPECT_EQ(objtest::firstDiff(fast, objtest::snap(t.stage->d()->work->buffer()), 128, "work"),
                "")
          << "seed " << seed << " step " << step;
    }
  }
}

// The changed-channels rectangle is kept inside the drawn rectangle: a channel that repaints only
// itself, on an object half outside the viewport, draws nothing outside it.
TEST(ObjDraw, ChangedChannelsStayInView) {
  Rig r(30000, 12, 12);
  r.t.s.ObjSetPos(r.id, -47, 0, 0);  // the left half outside the viewport
  ASSERT_EQ(r.t.update(), 0);
  r.o().states[0].bits |= S3D_CH_PART;
  auto* two = r.t.frames(2);
  r.o().chans[0].frames = two;
  r.o().chans[0].count = 2;
  r.t.s.ChanSetFrame(r.id, 0, 1);
  EXPECT_NE(r.o().flags & S3D_OF_CHANNELS, 0u);
  ASSERT_EQ(r.t.s.ObjectPass(), 0);
  const SceneDrawItem& it = r.t.s.drawItems[0];
  EXPECT_EQ(it.repaintCount, 1);
  EXPECT_GE(it.rect.x, r.o().drawn.x);
  EXPECT_GE(it.rect.x, 0);
  EXPECT_LE(it.rect.x + it.rect.w, r.o().drawn.x + r.o().drawn.w);
  r.t.s.Invalidate();
  ASSERT_EQ(r.t.update(), 0);
}

}  // namespace
