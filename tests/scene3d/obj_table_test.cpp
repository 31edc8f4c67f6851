// The object table: hide counts, frame rules, draw order, dirty-list overflow, index reuse,
// picking, and the calls that must ignore bad indices.
#include <gtest/gtest.h>

#include "lib/mem/mem.h"
#include "tests/scene3d/obj_fixture.h"

namespace {

using objtest::ObjStage;

int32_t addObj(ObjStage& t, int chans = 1, int frames = 3) {
  int32_t i = -1;
  EXPECT_EQ(t.s.ObjAdd(&i, chans, nullptr, 0, 0, 0, 0, &t), 0);
  for (int c = 0; c < chans; ++c) t.s.ChanSet(i, c, frames, t.frames(frames), 1);
  return i;
}

TEST(ObjTable, HideCounts) {
  ObjStage t;
  const int32_t i = addObj(t);
  EXPECT_EQ(t.s.Obj(i)->hide, 1);  // new objects are hidden
  struct Case {
    int hides;
    int force;
    int shows;  // plain shows before the tested one
    int result;
  } cases[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 0}, {2, 0, 1, 1},
               {1, 1, 0, 1}, {3, 1, 0, 1}, {3, 0, 1, 0}};
  for (const Case& c : cases) {
    t.s.ObjShow(i, 1);
    for (int k = 0; k < c.hides; ++k) t.s.ObjHide(i);
    for (int k = 0; k < c.shows; ++k) t.s.ObjShow(i, 0);
    EXPECT_EQ(t.s.ObjShow(i, c.force), c.result) << c.hides << " " << c.force << " " << c.shows;
  }
  // A forced show from a deeper hide draws the object again.
  t.s.ObjShow(i, 1);
  t.s.ObjSetPos(i, 0, 0, 0);
  ASSERT_EQ(t.update(), 0);
  t.s.ObjHide(i);
  t.s.ObjHide(i);
  ASSERT_EQ(t.update(), 0);
  EXPECT_EQ(t.s.Obj(i)->flags & S3D_OF_DRAWN, 0u);
  EXPECT_EQ(t.s.ObjShow(i, 1), 1);
  ASSERT_EQ(t.update(), 0);
  EXPECT_NE(t.s.Obj(i)->flags & S3D_OF_DRAWN, 0u);
}

TEST(ObjTable, FrameRules) {
  ObjStage t;
  const int32_t i = addObj(t, 1, 5);
  struct Case {
    int set, want;
  } cases[] = {{4, 4}, {-1, 0}, {-1, 1}, {-2, 1}, {7, 2}, {12, 2}, {-3, 2}, {0, 0}};
  for (const Case& c : cases) {
    t.s.ChanSetFrame(i, 0, c.set);
    EXPECT_EQ(t.s.Obj(i)->states[0].frame, c.want) << c.set;
  }
  // A count of 0 is no frames, whatever the pointer: no state, and frame calls do nothing.
  const RleSprite* const* f = t.frames(2);
  EXPECT_EQ(t.s.ChanSet(i, 0, 0, f, 1), 0);
  EXPECT_EQ(t.s.Obj(i)->states[0].bits & S3D_CH_FRAMES, 0);
  EXPECT_EQ(t.s.Obj(i)->chans[0].frames, nullptr);
  t.s.ChanSetFrame(i, 0, 3);
  t.s.ChanSetFrame(i, 0, -1);
  EXPECT_EQ(t.s.Obj(i)->states[0].frame, 0);
  EXPECT_EQ(t.s.ChanSet(i, 0, -4, f, 1), 0);
  EXPECT_EQ(t.s.Obj(i)->states[0].bits & S3D_CH_FRAMES, 0);
  // Shown with frames: a frame change of a visible object marks the channel and the object.
  t.s.ChanSet(i, 0, 2, f, 1);
  t.s.ObjShow(i, 0);
  t.s.Obj(i)->flags &= ~0x4Cu;
  t.s.ChanSetFrame(i, 0, 1);
  EXPECT_EQ(t.s.Obj(i)->states[0].bits, S3D_CH_FRAMES | S3D_CH_SHOWN | S3D_CH_CHANGED);
  EXPECT_EQ(t.s.Obj(i)->flags & 0x4Cu, 0x4Cu);
}

TEST(ObjTable, BadIndicesAreIgnored) {
  ObjStage t;
  const int32_t i = addObj(t);
  for (int32_t bad : {-1, -2, INT32_MIN, i + 1, 1000}) {
    EXPECT_EQ(t.s.ObjShow(bad, 1), 0);
    t.s.ObjHide(bad);
    t.s.ObjSetPos(bad, 1, 2, 3);
    t.s.ObjSetAnchor(bad, 1, 1);
    t.s.ObjSetDepthBias(bad, 3);
    t.s.ObjSetDepthSpan(bad, 1, 1, 1, 1);
    t.s.ObjSetParent(bad, -1);
    t.s.ObjSetParent(i, bad == -1 ? -3 : bad);
    EXPECT_EQ(t.s.ChanSet(bad, 0, 1, t.frames(1), 1), 0);
    t.s.ChanSetFrame(bad, 0, 1);
    t.s.ChanShow(bad, 0);
    t.s.ChanHide(bad, 0);
    t.s.ChanSetMark(bad, 0, 1);
    t.s.ChanSetMark(i, bad, 1);
    t.s.ObjDel(bad);
    EXPECT_EQ(t.s.Obj(bad), nullptr);
  }
  EXPECT_EQ(t.s.Obj(i)->parent, 0);
  EXPECT_EQ(t.s.Obj(i)->marked, 0);
  EXPECT_EQ(t.update(), 0);
}

TEST(ObjTable, IndexReuse) {
  ObjStage t;
  const int32_t a = addObj(t), b = addObj(t), c = addObj(t);
  EXPECT_EQ(t.s.objMark, 3);
  t.s.ObjDel(b);
  EXPECT_EQ(t.s.Obj(b), nullptr);
  int32_t d = addObj(t);
  EXPECT_EQ(d, 3);  // the removed entry waits for the next update
  ASSERT_EQ(t.update(), 0);
  int32_t e = addObj(t);
  EXPECT_EQ(e, b);
  EXPECT_EQ(t.s.Obj(e)->hide, 1);
  EXPECT_EQ(t.s.Obj(e)->maskChan, -1);
  // Removing the last entries lowers the mark; a reused index above it raises it again.
  t.s.ObjDel(d);
  t.s.ObjDel(c);
  ASSERT_EQ(t.update(), 0);
  EXPECT_EQ(t.s.objMark, 2);
  const int32_t f = addObj(t);
  const int32_t g = addObj(t);
  EXPECT_EQ(f, c);  // freed entries queue in index order
  EXPECT_EQ(g, d);
  (void)f;
  EXPECT_EQ(t.s.objMark, 4);
  EXPECT_NE(t.s.Obj(a), nullptr);
}

// The draw order of plain objects against spanned ones.
TEST(ObjTable, SpanAgainstPlainOrder) {
  auto cmp = [](SceneObj& a, SceneObj& b) {
    SceneDrawItem ia, ib;
    ia.obj = &a;
    ib.obj = &b;
    return SceneObjCompare(&ia, &ib);
  };
  auto plain = [](int32_t depth, int32_t seq) {
    SceneObj o;
    o.sortDepth = o.depth = depth;
    o.seq = seq;
    return o;
  };
  auto spanned = [&](int32_t depth, int32_t seq, int32_t nearB, int32_t farB) {
    SceneObj o = plain(depth, seq);
    o.flags2 = S3D_OF2_SPAN;
    o.biasNear = nearB;
    o.biasFar = farB;
    return o;
  };
  struct Case {
    SceneObj a, b;
    int want;
    const char* what;
  } cases[] = {
      {plain(10, 1), plain(20, 0), -1, "plain: depth first"},
      {plain(20, 1), plain(20, 2), -1, "plain: equal depth, sequence"},
      {plain(20, 3), plain(20, 2), 1, "plain: equal depth, later sequence"},
      {spanned(100, 5, -30, 40), spanned(90, 1, -10, 0), -1, "both spanned: depth + near bias"},
      {spanned(100, 5, -30, 40), plain(80, 1), -1, "span: near end before"},
      {spanned(100, 5, -30, 40), plain(60, 1), 1, "span: the plain one before its far half"},
      {plain(110, 1), spanned(100, 5, -30, 40), -1, "mirror: plain before the far half"},
      {plain(60, 1), spanned(100, 5, -30, 40), -1, "mirror: plain nearer than the span"},
  };
  for (Case& c : cases) EXPECT_EQ(cmp(c.a, c.b), c.want) << c.what;
  // Neither depth decides: by screen height.
  SceneObj a = spanned(100, 5, -10, -40), b = plain(85, 5);
  a.originY = 0;
  a.height = 40;  // 0 + 40 - 10 = 30
  b.originY = 20;
  b.anchorY = 5;  // 25
  b.seq = 6;
  a.seq = 6;
  // b is not behind a's near end (90) and not before a's far half (80).
  EXPECT_EQ(cmp(a, b), 1);
  b.anchorY = 15;  // 35
  EXPECT_EQ(cmp(a, b), -1);
}

// More dirty rectangles than the list holds: the copy becomes a whole-viewport copy.
TEST(ObjTable, DirtyListOverflow) {
  ObjStage t(160, 120, 3);
  std::vector<int32_t> objs;
  for (int k = 0; k < 130; ++k) {
    int32_t i = -1;
    ASSERT_EQ(t.s.ObjAdd(&i, 1, nullptr, 0, 0, 0, 0, &t), 0);
    auto& table = t.art.frameTables.emplace_back(
        std::make_unique<std::vector<const RleSprite*>>(1, t.sprite(2, 2)));
    t.s.ChanSet(i, 0, 1, table->data(), 1);
    t.s.ObjSetPos(i, static_cast<float>(-75 + (k % 13) * 12), static_cast<float>(-55 + (k / 13) * 11),
                  0);
    t.s.ObjShow(i, 0);
    objs.push_back(i);
  }
  ASSERT_EQ(t.update(), 0);
  // Scribble on the work surface away from every object; a whole-viewport copy repaints it.
  kv::DevBuffer& work = t.stage->d()->work->buffer();
  work.setPixel(1, 1, 250);
  for (int32_t i : objs) t.s.ObjSetPos(i, t.s.Obj(i)->x + 2, t.s.Obj(i)->y, 0);
  ASSERT_EQ(t.update(), 0);
  EXPECT_EQ(work.pixel(1, 1), t.s.colour[t.s.width + 1]);
  EXPECT_EQ(t.checkRepaint(), "");
  // Few changes: only they are copied.
  work.setPixel(1, 1, 250);
  t.s.ObjSetPos(objs[5], t.s.Obj(objs[5])->x + 1, t.s.Obj(objs[5])->y, 0);
  ASSERT_EQ(t.update(), 0);
  EXPECT_EQ(work.pixel(1, 1), 250u);
}

TEST(ObjTable, ObjsAtOrderAndPick) {
  ObjStage t(128, 96, 4);
  // Three objects over one pixel: a solid near one with a hole, a solid far one, a transparent
  // middle one.
  auto solid = [&](int32_t w, int32_t h, int holeX, int holeY) {
    DibPtr dib(dibCreate(w, h, 8, 256, 1));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        *dibPixelPtr(dib.get(), nullptr, x, y) = (x == holeX && y == holeY) ? 0 : 9;
    RleSprite* out = nullptr;
    EXPECT_EQ(rlePack(&out, dib.get(), nullptr, 0), 0);
    t.art.sprites.emplace_back(out);
    auto& table = t.art.frameTables.emplace_back(
        std::make_unique<std::vector<const RleSprite*>>(1, out));
    return table->data();
  };
  // A: nearest, with a hole under the anchor; C: a single pixel at its corner; B: farthest.
  int32_t id[3];
  const float lift[3] = {6, 0, 3};
  const RleSprite* const* art[3] = {solid(10, 10, 5, 5), solid(10, 10, -1, -1), solid(1, 1, -1, -1)};
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(t.s.ObjAdd(&id[k], 1, nullptr, 10, 10, 5, 5, reinterpret_cast<void*>(k + 1)), 0);
    t.s.ChanSet(id[k], 0, 1, art[k], 1);
    t.s.ObjSetPos(id[k], 0, 0, 0);
    t.s.ObjSetDepthBias(id[k], lift[k]);
    t.s.ObjShow(id[k], 0);
  }
  ASSERT_EQ(t.update(), 0);
  const SceneObj& o0 = *t.s.Obj(id[0]);
  const int32_t x = o0.originX + 5, y = o0.originY + 5;
  SceneHit* list = nullptr;
  int32_t n = 0;
  ASSERT_EQ(t.s.ObjsAt(x, y, &list, &n), 0);
  MemPtr<SceneHit> own(list);
  ASSERT_EQ(n, 3);
  const int32_t order[3] = {id[0], id[2], id[1]};
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(list[k].index, order[k]);
    EXPECT_EQ(list[k].owner, t.s.Obj(order[k])->owner);
    EXPECT_EQ(list[k].dx, 5);
    EXPECT_EQ(list[k].dy, 5);
  }
  // The hole and the transparent middle one let the pick fall through to the far one.
  EXPECT_EQ(t.s.ObjPick(x, y, 0, 0), id[1] + 1);
  EXPECT_EQ(t.s.ObjPick(x - 1, y, 0, 0), id[0] + 1);
  EXPECT_EQ(t.s.ObjPick(x - 1, y, 1, 0), 0);  // no such channel
  EXPECT_EQ(t.s.ObjPick(-5, -5, 0, 0), 0);
  // With the depth check, terrain nearer than the object hides it.
  t.s.depth[static_cast<size_t>(y) * t.s.width + x - 1] = 0;
  EXPECT_EQ(t.s.ObjPick(x - 1, y, 0, 1), 0);
}

// Free takes the background copy out of the display scene.
TEST(ObjTable, FreeClearsHooks) {
  ObjStage t;
  EXPECT_NE(t.stage->s()->hooks, nullptr);
  addObj(t);
  t.s.Free();
  EXPECT_EQ(t.stage->s()->hooks, nullptr);
  EXPECT_EQ(t.s.scene, nullptr);
  EXPECT_EQ(t.s.objs, nullptr);
  EXPECT_EQ(ddSceneRender(t.stage->s()), 0);
}

}  // namespace
