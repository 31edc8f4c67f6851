// Draw procedures and the polygons they output, through a test procedure (no procedure of the
// renderer outputs polygons): installing and removing, how the update treats each answer, and
// the polygons on the work surface.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lib/exc/exc.h"
#include "scene3d/s3dproc.h"
#include "scene3d/scene3d.h"
#include "tests/scene/scene_oracle.h"

namespace {

// A display with its 2D scene and a renderer attached over a terrain of known colours (depth
// 20000 everywhere but a nearer block).
struct ProcStage {
  scenetest::Config cfg;
  std::unique_ptr<scenetest::Stage> stage;
  cScene3D s;  // after the stage: freed first
  std::vector<uint8_t> shadeRows = std::vector<uint8_t>(3 * 256);
  std::vector<uint8_t> table = std::vector<uint8_t>(256);

  // The scene's buffer pixel (0, 0) lies at (destX, destY) of the work surface.
  explicit ProcStage(int32_t destX = 0, int32_t destY = 0) {
    cfg.w = 48;
    cfg.h = 32;
    stage = std::make_unique<scenetest::Stage>(cfg);
    s.Init();
    s.SetupEx(stage->display.get(), destX, destY, cfg.w, cfg.h, -24, 24, -16, 16, 10.0,
              S3D_LEVEL_HEIGHT);
    s.Attach(stage->scene.get());
    for (int i = 0; i < 256; ++i) {
      for (int r = 0; r < 3; ++r) shadeRows[static_cast<size_t>(r * 256 + i)] = static_cast<uint8_t>(i / 2 + 60 * r);
      table[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    }
    s.shade = shadeRows.data();
    s.shadeRows = 3;
    for (int32_t y = 0; y < cfg.h; ++y)
      for (int32_t x = 0; x < cfg.w; ++x) {
        s.colour[y * s.width + x] = static_cast<uint8_t>(1 + (x + 3 * y) % 120);
        s.depth[y * s.width + x] = (x >= 30 && y >= 20) ? 5000 : 20000;
      }
    s.Invalidate();
  }
  ~ProcStage() { s.Free(); }

  int update() {
    const int r = excRun([&] { s.Update(); });
    const int q = excRun([&] { ddSceneRender(stage->scene.get()); });
    return r != 0 ? r : q;
  }
  uint8_t work(int32_t x, int32_t y) {
    return static_cast<uint8_t>(stage->display->work->buffer().pixel(x, y));
  }
  uint8_t terrain(int32_t x, int32_t y) { return s.colour[y * s.width + x]; }
  // A shown object without frames.
  int32_t object() {
    int32_t i = -1;
    EXPECT_EQ(s.ObjAdd(&i, 1, nullptr, 8, 8, 0, 0, nullptr), 0);
    s.ObjShow(i, 1);
    return i;
  }
};

// The test procedure: answers `result` (or raises it) and outputs its polygons.
struct Poly {
  uint32_t flags;
  std::vector<SceneVertex> v;
};
struct TestProc {
  int32_t result = 0;
  bool raise = false;
  int calls = 0;
  std::vector<Poly> polys;
  static int32_t run(cScene3D* scene, int32_t, SceneDrawOut* out, void* self) {
    auto* p = static_cast<TestProc*>(self);
    ++p->calls;
    if (p->raise) EXC_THROW(p->result);
    scene->DrawImageAt(nullptr, 0, 0, 0, 32, 32, out);
    for (const Poly& q : p->polys)
      if (sceneOutAddPolygon(out, q.flags, q.v.data(), static_cast<int32_t>(q.v.size())) != 0)
        return ERR_NOMEM;
    return p->result;
  }
};

SceneVertex V(int16_t x, int16_t y, int16_t depth = 10000) { return {x, y, depth, 0}; }

// The triangle (10, 0), (0, 10), (20, 10) moved by (dx, dy): row r of it spans [10 - r, 10 + r).
bool inTriangle(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  const int32_t r = y - dy, c = x - dx;
  return r >= 0 && r < 10 && c >= 10 - r && c < 10 + r;
}
Poly triangle(int16_t dx, int16_t dy, uint32_t flags, int16_t depth = 10000) {
  return {flags, {V(10 + dx, dy, depth), V(dx, 10 + dy, depth), V(20 + dx, 10 + dy, depth)}};
}

}  // namespace

TEST(DrawProc, InstallingAndRemoving) {
  ProcStage st;
  TestProc a, b;
  const int32_t i = st.object();
  ASSERT_EQ(st.update(), 0);
  SceneObj& o = st.s.objs[i];
  o.flags &= ~0x204Cu;
  st.s.ObjSetDrawProc(i, st.table.data(), &TestProc::run, &a);
  EXPECT_TRUE(o.flags2 & S3D_OF2_PROCSET);
  EXPECT_EQ(o.flags & 0x204Cu, 0x4Cu);
  EXPECT_EQ(o.procArg, st.table.data());
  // The same procedure, object and argument again: the object is not marked.
  o.flags &= ~0x204Cu;
  st.s.ObjSetDrawProc(i, st.table.data(), &TestProc::run, &a);
  EXPECT_EQ(o.flags & 0x204Cu, 0u);
  // Any difference installs anew.
  st.s.ObjSetDrawProc(i, st.table.data(), &TestProc::run, &b);
  EXPECT_EQ(o.flags & 0x4Cu, 0x4Cu);
  EXPECT_EQ(o.procObject, &b);
  // Removing frees the output.
  b.polys = {triangle(0, 0, S3D_POLY_FLAT)};
  ASSERT_EQ(st.update(), 0);
  EXPECT_EQ(o.out.listCount, 1);
  o.flags &= ~0x204Cu;
  st.s.ObjSetDrawProc(i, nullptr, nullptr, nullptr);
  EXPECT_FALSE(o.flags2 & S3D_OF2_PROCSET);
  EXPECT_EQ(o.flags & 0x204Cu, 0x204Cu);
  EXPECT_EQ(o.out.listCount, 0);
  EXPECT_EQ(o.out.lists, nullptr);
  EXPECT_EQ(o.polys, nullptr);
  // Removing what is not there changes nothing.
  o.flags &= ~0x204Cu;
  st.s.ObjSetDrawProc(i, nullptr, nullptr, nullptr);
  EXPECT_EQ(o.flags & 0x204Cu, 0u);
  // Indices that are no object are ignored.
  for (int32_t bad : {-1, -100, 7, 1 << 30}) st.s.ObjSetDrawProc(bad, nullptr, &TestProc::run, &a);
  EXPECT_EQ(a.calls, 0);
  // Deleting the object frees an output it has.
  st.s.ObjSetDrawProc(i, nullptr, &TestProc::run, &b);
  ASSERT_EQ(st.update(), 0);
  ASSERT_EQ(o.out.listCount, 1);
  st.s.ObjDel(i);
  EXPECT_EQ(o.out.listCount, 0);
  EXPECT_EQ(o.polys, nullptr);
}

// How the update treats each answer; a raised error does not stop the pass and comes out of
// Update at its end.
TEST(DrawProc, AnswersOfTheProcedure) {
  ProcStage st;
  TestProc p, failing, after;
  const int32_t i = st.object(), j = st.object(), k = st.object();
  st.s.ObjSetDrawProc(i, nullptr, &TestProc::run, &p);
  p.polys = {triangle(0, 0, S3D_POLY_FLAT)};
  ASSERT_EQ(st.update(), 0);
  EXPECT_EQ(p.calls, 1);
  SceneObj& o = st.s.objs[i];
  EXPECT_EQ(o.out.listCount, 1);
  EXPECT_TRUE(o.flags & S3D_OF_OUTDRAWN);
  // Run again only when the object asks (flag 0x40) or the scene is invalidated.
  ASSERT_EQ(st.update(), 0);
  EXPECT_EQ(p.calls, 1);
  // 2: nothing changed; the object stops asking and keeps its output.
  p.result = S3D_PROC_UNCHANGED;
  o.flags |= S3D_OF_PROC;
  ASSERT_EQ(st.update(), 0);
  EXPECT_EQ(p.calls, 2);
  EXPECT_FALSE(o.flags & S3D_OF_PROC);
  EXPECT_EQ(o.out.listCount, 1);
  // The invalidated scene runs every procedure.
  st.s.Invalidate();
  ASSERT_EQ(st.update(), 0);
  EXPECT_EQ(p.calls, 3);
  EXPECT_EQ(o.out.listCount, 1);
  // -4: nothing to draw; the output is dropped and the pass goes on as after 0.
  p.result = S3D_PROC_NOTHING;
  st.s.Invalidate();
  ASSERT_EQ(st.update(), 0);
  EXPECT_EQ(o.out.listCount, 0);
  EXPECT_EQ(o.polys, nullptr);
  // An error, answered or raised: the other procedures still run; Update raises the first.
  p.result = -77;
  failing.result = -78;
  failing.raise = true;
  st.s.ObjSetDrawProc(j, nullptr, &TestProc::run, &failing);
  st.s.ObjSetDrawProc(k, nullptr, &TestProc::run, &after);
  st.s.Invalidate();
  EXPECT_EQ(excRun([&] { st.s.Update(); }), -77);
  EXPECT_EQ(failing.calls, 1);
  EXPECT_EQ(after.calls, 1);
  p.result = 0;
  st.s.Invalidate();
  EXPECT_EQ(excRun([&] { st.s.Update(); }), -78);
  EXPECT_EQ(after.calls, 2);
}

// A counter-clockwise triangle, its other order, a hidden polygon, the depth test and the tables.
TEST(DrawProc, PolygonsOnTheWorkSurface) {
  struct Case {
    const char* what;
    Poly poly;
    bool withArg;
    int shadeRow;  // the table when the argument is not given
    bool drawn;    // the triangle's pixels show the table
  } cases[] = {
      {"flat, the procedure's table", triangle(4, 2, S3D_POLY_FLAT), true, 0, true},
      {"flat, the first shade row", triangle(4, 2, S3D_POLY_FLAT), false, 0, true},
      {"the other order fills nothing",
       {S3D_POLY_FLAT, {V(14, 2), V(24, 12), V(4, 12)}}, true, 0, false},
      {"hidden", triangle(4, 2, S3D_POLY_FLAT | S3D_POLY_HIDDEN), true, 0, false},
      {"depth-tested in front", triangle(4, 2, 0, 10000), true, 0, true},
      {"depth-tested behind the terrain", triangle(4, 2, 0, 25000), true, 0, false},
      {"flat behind the terrain", triangle(4, 2, S3D_POLY_FLAT, 25000), true, 0, true},
      {"reaching outside the viewport", triangle(36, 26, S3D_POLY_FLAT), true, 0, true},
  };
  for (const Case& c : cases) {
    ProcStage st;
    TestProc p;
    p.polys = {c.poly};
    const int32_t i = st.object();
    st.s.ObjSetDrawProc(i, c.withArg ? st.table.data() : nullptr, &TestProc::run, &p);
    ASSERT_EQ(st.update(), 0) << c.what;
    const int16_t dx = c.poly.v[0].x - 10, dy = c.poly.v[0].y;
    const uint8_t* table = c.withArg ? st.table.data() : st.shadeRows.data() + 256 * c.shadeRow;
    int filled = 0;
    for (int32_t y = 0; y < st.cfg.h; ++y)
      for (int32_t x = 0; x < st.cfg.w; ++x) {
        const bool in = c.drawn && inTriangle(x, y, dx, dy);
        filled += in;
        ASSERT_EQ(st.work(x, y), in ? table[st.terrain(x, y)] : st.terrain(x, y))
            << c.what << " at " << x << "," << y;
      }
    if (c.drawn) {
      EXPECT_GT(filled, 0) << c.what;
    }
    const SceneObj& o = st.s.objs[i];
    const bool hidden = c.poly.flags & S3D_POLY_HIDDEN;
    EXPECT_EQ((o.flags & S3D_OF_OUTDRAWN) != 0, !hidden) << c.what;
    if (!hidden) {
      EXPECT_FALSE(o.flags & S3D_OF_OUTDRAW) << c.what;
    }
  }
}

// A polygon hidden after the draw list was made is skipped, and its object still loses 0x20.
TEST(DrawProc, RegionsSkipHiddenPolygons) {
  ProcStage st;
  TestProc p;
  p.polys = {triangle(4, 2, S3D_POLY_FLAT)};
  const int32_t i = st.object();
  st.s.ObjSetDrawProc(i, st.table.data(), &TestProc::run, &p);
  ASSERT_EQ(st.update(), 0);
  SceneObj& o = st.s.objs[i];
  ASSERT_EQ(st.s.outCount, 1);
  SceneDrawItem& it = st.s.drawItems[st.s.drawCount - 1];
  ASSERT_EQ(it.obj, &o);
  const uint8_t before = st.work(14, 6);
  o.polys[0].flags = S3D_POLY_HIDDEN;
  o.polys[0].vertices[0].y = 0;
  o.flags = (o.flags | S3D_OF_OUTDRAW) & ~S3D_OF_OUTDRAWN;
  it.flags |= S3D_OF_DRAW;
  EXPECT_EQ(st.s.DrawRegions(), 0);
  EXPECT_FALSE(o.flags & S3D_OF_OUTDRAW);
  EXPECT_FALSE(o.flags & S3D_OF_OUTDRAWN);
  EXPECT_EQ(st.work(14, 6), before);
  // Without 0x02 on the item nothing is drawn either.
  o.polys[0].flags = S3D_POLY_FLAT;
  it.flags &= ~S3D_OF_DRAW;
  o.flags |= S3D_OF_OUTDRAW;
  EXPECT_EQ(st.s.DrawRegions(), 0);
  EXPECT_FALSE(o.flags & (S3D_OF_OUTDRAW | S3D_OF_OUTDRAWN));
}

TEST(DrawProc, FogChoosesTheShadeRow) {
  struct Case {
    int32_t fogStart, fogEnd;
    int16_t depth;
    int row;
  } cases[] = {{0, 30000, 10000, 1}, {0, 30000, 100, 0}, {0, 15000, 14999, 2},
               {12000, 13000, 10000, 0}, {5000, 5000, 10000, 0}};  // empty range: first row
  for (const Case& c : cases) {
    ProcStage st;
    st.s.fogOn = 1;
    st.s.fogTable = st.shadeRows.data();
    st.s.fogStart = c.fogStart;
    st.s.fogEnd = c.fogEnd;
    TestProc p;
    p.polys = {triangle(4, 2, S3D_POLY_FLAT, c.depth)};
    st.s.ObjSetDrawProc(st.object(), nullptr, &TestProc::run, &p);
    ASSERT_EQ(st.update(), 0);
    EXPECT_EQ(st.work(14, 6), st.shadeRows[static_cast<size_t>(256 * c.row + st.terrain(14, 6))])
        << c.fogStart << ".." << c.fogEnd << " depth " << c.depth;
  }
}

// The screen after each update equals a full repaint, while the polygons move, change and go.
TEST(DrawProc, MovingPolygonsLeaveNothingBehind) {
  ProcStage st;
  TestProc p;
  const int32_t i = st.object();
  st.s.ObjSetDrawProc(i, st.table.data(), &TestProc::run, &p);
  const std::vector<std::vector<Poly>> steps = {
      {triangle(0, 0, S3D_POLY_FLAT)},
      {triangle(6, 3, S3D_POLY_FLAT), triangle(20, 10, 0)},
      {triangle(6, 3, S3D_POLY_FLAT | S3D_POLY_HIDDEN)},
      {},
      {triangle(30, 20, 0, 3000)},
  };
  auto shot = [&] {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < st.cfg.h; ++y)
      for (int32_t x = 0; x < st.cfg.w; ++x) v.push_back(st.work(x, y));
    return v;
  };
  for (size_t n = 0; n < steps.size(); ++n) {
    p.polys = steps[n];
    st.s.objs[i].flags |= S3D_OF_PROC;  // the procedure's object changed
    ASSERT_EQ(st.update(), 0);
    const auto after = shot();
    st.s.Invalidate();
    ASSERT_EQ(st.update(), 0);
    EXPECT_EQ(after, shot()) << "step " << n;
  }
  // Removing the procedure repaints where its polygons were.
  p.polys = {triangle(6, 3, S3D_POLY_FLAT)};
  st.s.objs[i].flags |= S3D_OF_PROC;
  ASSERT_EQ(st.update(), 0);
  st.s.ObjSetDrawProc(i, nullptr, nullptr, nullptr);
  ASSERT_EQ(st.update(), 0);
  for (int32_t y = 0; y < st.cfg.h; ++y)
    for (int32_t x = 0; x < st.cfg.w; ++x) ASSERT_EQ(st.work(x, y), st.terrain(x, y));
}

// A procedure that adds objects (the table grows and moves) or removes its own object while it
// runs: its output is kept, or freed with the object, and nothing is written to freed memory.
TEST(DrawProc, ProceduresThatAddOrRemoveObjects) {
  struct Adding {
    int32_t remove = -1;
    static int32_t run(cScene3D* scene, int32_t self, SceneDrawOut* out, void* me) {
      auto* a = static_cast<Adding*>(me);
      if (a->remove == self) {
        scene->ObjDel(self);
      } else {
        for (int n = 0; n < 64; ++n) {
          int32_t i = -1;
          if (scene->ObjAdd(&i, 1, nullptr, 8, 8, 0, 0, nullptr) != 0) return ERR_NOMEM;
        }
      }
      const Poly q = triangle(6, 3, S3D_POLY_FLAT);
      return sceneOutAddPolygon(out, q.flags, q.v.data(), static_cast<int32_t>(q.v.size()));
    }
  };
  ProcStage st;
  Adding a;
  const int32_t i = st.object();
  st.s.ObjSetDrawProc(i, st.table.data(), &Adding::run, &a);
  ASSERT_EQ(st.update(), 0);
  EXPECT_EQ(st.s.objs[i].out.listCount, 1);
  EXPECT_TRUE(st.work(16, 12) == st.table[st.terrain(16, 12)]);
  a.remove = i;
  st.s.objs[i].flags |= S3D_OF_PROC;
  ASSERT_EQ(st.update(), 0);
  EXPECT_EQ(st.s.Obj(i), nullptr);
  ASSERT_EQ(st.update(), 0);
}

// Hiding the object repaints where its polygons were; showing it again draws them again.
TEST(DrawProc, HidingTheObjectRepaintsItsPolygons) {
  ProcStage st;
  TestProc p;
  const int32_t i = st.object();
  p.polys = {triangle(6, 3, S3D_POLY_FLAT), triangle(20, 10, 0)};
  st.s.ObjSetDrawProc(i, st.table.data(), &TestProc::run, &p);
  ASSERT_EQ(st.update(), 0);
  std::vector<uint32_t> shown;
  for (int32_t y = 0; y < st.cfg.h; ++y)
    for (int32_t x = 0; x < st.cfg.w; ++x) shown.push_back(st.work(x, y));
  st.s.ObjHide(i);
  ASSERT_EQ(st.update(), 0);
  for (int32_t y = 0; y < st.cfg.h; ++y)
    for (int32_t x = 0; x < st.cfg.w; ++x) ASSERT_EQ(st.work(x, y), st.terrain(x, y)) << x << "," << y;
  st.s.ObjShow(i, 0);
  ASSERT_EQ(st.update(), 0);
  std::vector<uint32_t> again;
  for (int32_t y = 0; y < st.cfg.h; ++y)
    for (int32_t x = 0; x < st.cfg.w; ++x) again.push_back(st.work(x, y));
  EXPECT_EQ(again, shown);
}

// A scene placed partly off the work surface fills only the part on it.
TEST(DrawProc, SceneReachingOffTheSurface) {
  ProcStage st(20, 22);
  TestProc p;
  p.polys = {triangle(0, 0, S3D_POLY_FLAT), triangle(24, 14, 0, 1000), triangle(26, 1, 0, 1000)};
  st.s.ObjSetDrawProc(st.object(), st.table.data(), &TestProc::run, &p);
  std::vector<uint8_t> before;
  for (int32_t y = 0; y < st.cfg.h; ++y)
    for (int32_t x = 0; x < st.cfg.w; ++x) before.push_back(st.work(x, y));
  ASSERT_EQ(st.update(), 0);
  for (int32_t y = 0; y < st.cfg.h; ++y)
    for (int32_t x = 0; x < st.cfg.w; ++x) {
      const int32_t sx = x - 20, sy = y - 22;
      const uint8_t want = sx < 0 || sy < 0 ? before[static_cast<size_t>(y * st.cfg.w + x)]
                           : inTriangle(sx, sy, 0, 0) || inTriangle(sx, sy, 26, 1) ? st.table[st.terrain(sx, sy)]
                                                      : st.terrain(sx, sy);
      ASSERT_EQ(st.work(x, y), want) << x << "," << y;
    }
}
