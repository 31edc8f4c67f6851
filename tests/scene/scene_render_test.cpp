// The render pass against a full repaint: random sequences of item and layer operations under
// several screens, depths and capability profiles, with hooks, with busy and lost answers and a
// raising procedure; and the present log of the pass's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>

#include "display/ddline.h"
#include "lib/exc/exc.h"
#include "tests/scene/scene_oracle.h"

namespace {

using namespace scenetest;

// Copies background rectangles into the composition surface and counts each pixel copied.
struct CountingHooks : DdSceneHooks {
  DdDisplay* d = nullptr;
  std::map<std::pair<int, int>, int> copies;
  int worst = 0;
  bool failLock = false;
  int lock(DdDisplay* dd) override {
    if (failLock) return ERR_IO;
    d = dd;
    copies.clear();
    return 0;
  }
  int blit(const DibRect* r) override {
    DevBuffer& from = d->work->buffer();
    DevBuffer& to = d->spare->buffer();
    DibRect all{0, 0, from.width(), from.height()};
    DibRect q = r != nullptr ? *r : all;
    for (int32_t y = q.y; y < q.y + q.h; ++y)
      for (int32_t x = q.x; x < q.x + q.w; ++x) {
        to.setPixel(x, y, from.pixel(x, y));
        worst = std::max(worst, ++copies[{x, y}]);
      }
    return 0;
  }
  void unlock() override {}
};

struct Profile {
  const char* name;
  Config c;
};

std::vector<Profile> profiles() {
  std::vector<Profile> p;
  Config base;
  p.push_back({"8 on 8, hardware", base});
  Config soft = base;
  soft.caps = DevCaps{};
  p.push_back({"8 on 8, no blitter", soft});
  Config deep16 = base;
  deep16.screenBits = 16;
  p.push_back({"8 on 16", deep16});
  Config work16 = deep16;
  work16.workDepth = 16;
  p.push_back({"16 on 16", work16});
  Config deep32 = base;
  deep32.screenBits = 32;
  p.push_back({"8 on 32", deep32});
  Config serial = base;
  serial.flags |= DD_MODE_SERIALIZE;
  serial.caps.caps &= ~DDCAPS_BLTCOLORFILL;
  p.push_back({"8 on 8, serialised, no fills", serial});
  return p;
}

TEST(SceneRender, RandomSequencesEqualAFullRepaint) {
  for (const Profile& prof : profiles()) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(prof.name) + " seed " + std::to_string(seed));
      SceneRun run(prof.c, seed);
      ASSERT_EQ(ddSceneRender(run.s()), 0);
      for (int i = 0; i < 6; ++i) run.create();
      for (int step = 0; step < 150; ++step) {
        run.step();
        if (HasFatalFailure()) return;
        ASSERT_EQ(ddSceneRender(run.s()), 0) << "step " << step;
        std::string e = checkRepaint(prof.c, run.live);
        if (!e.empty()) {
          for (int32_t id : run.s()->zOrder) {
            const DdItem& it = run.s()->items[static_cast<size_t>(id)];
            std::printf("id %d flags %x z %d layer %d eff %d pos %d,%d drawn %d,%d %dx%d old %d,%d %dx%d\n", it.id,
                        it.flags, it.z, it.layer, it.effLayer, it.x, it.y, it.drawnX, it.drawnY,
                        it.drawnWidth, it.drawnHeight, it.old.x, it.old.y, it.old.w, it.old.h);
          }
          for (int l = 0; l < 11; ++l) std::printf("layer %d vis %d scroll %d,%d z %d\n", l, run.s()->layerVisible[l], run.s()->layerScroll[l].x, run.s()->layerScroll[l].y, run.s()->layerZ[l]);
        }
        ASSERT_TRUE(e.empty()) << e << " after step " << step << " " << run.last;
      }
      // The sequence really drew: items cover some of the background.
      int drawn = 0;
      for (const DdItem& it : run.s()->items) drawn += (it.flags & DD_ITEM_DRAWN) != 0;
      EXPECT_GT(drawn, 0);
      EXPECT_FALSE(differ(run.live.d()->spare->buffer(), run.live.d()->work->buffer(), "").empty());
    }
  }
}

// Many items with only a few changing a pass, which the pass meets without visiting the rest:
// small and far moves, items wider than the pass's 64-pixel cells and crossing them, surface
// strips, and now and then any other operation (scrolls, hidden layers, z, deletes).
TEST(SceneRender, FewChangesAmongManyItemsEqualAFullRepaint) {
  std::vector<Profile> all = profiles();
  for (size_t k : {size_t{0}, size_t{2}, size_t{3}}) {
    Profile prof = all[k];
    prof.c.w = 300;
    prof.c.h = 200;
    SCOPED_TRACE(prof.name);
    SceneRun run(prof.c, 11);
    run.surfaces = true;
    ASSERT_EQ(ddSceneRender(run.s()), 0);
    for (int i = 0; i < 60; ++i) run.create();
    for (int i = 0; i < 12; ++i) {
      int32_t id = -1;
      ASSERT_EQ(ddItemCreate(run.s(), &id, run.u(0, 6) * 2, 1,
                             run.art.frames(run.rng, 1), DD_SRC_SPRITES, -1, -1, 0), 0);
      // Replaced by one wider than a cell.
      const RleSprite* big = run.art.sprite(run.rng, run.u(60, 140), run.u(40, 100));
      run.art.frameTables.push_back(std::make_unique<std::vector<const RleSprite*>>(1, big));
      ASSERT_EQ(ddItemSetSource(run.s(), id, 0, 1, run.art.frameTables.back()->data(),
                                DD_SRC_SPRITES, -1, -1), 0);
      run.ids.push_back(id);
    }
    for (int32_t id : run.ids) {
      if (!run.isLine(id)) {
        ASSERT_EQ(ddItemMove(run.s(), id, 0, run.u(-30, prof.c.w), run.u(-20, prof.c.h)), 0);
      }
    }
    for (int pass = 0; pass < 50; ++pass) {
      if (pass == 25) {
        // The pass and query counters wrap, with marks left from passes long ago.
        DdItemGrid& g = run.s()->grid;
        std::fill(g.visited.begin(), g.visited.end(), 1u);
        std::fill(g.queried.begin(), g.queried.end(), 1u);
        g.pass = g.query = UINT32_MAX;
      }
      if (run.u(0, 4) == 0) {
        run.step();
      } else {
        for (int n = run.u(1, 3); n-- > 0;) {
          int32_t id = run.pick();
          if (run.isLine(id)) continue;
          const DdItem& it = run.s()->items[static_cast<size_t>(id)];
          bool far = run.u(0, 3) == 0;
          int32_t x = far ? run.u(-30, prof.c.w) : it.x + run.u(-4, 4);
          int32_t y = far ? run.u(-20, prof.c.h) : it.y + run.u(-4, 4);
          ASSERT_EQ(ddItemMove(run.s(), id, -2, x, y), 0);
        }
      }
      ASSERT_EQ(ddSceneRender(run.s()), 0) << "pass " << pass;
      std::string e = checkRepaint(prof.c, run.live);
      ASSERT_TRUE(e.empty()) << e << " after pass " << pass << " " << run.last;
    }
    int strips = 0;
    for (const DdItem& it : run.s()->items)
      strips += (it.flags & (DD_SRC_SURFACE | DD_ITEM_DRAWN)) == (DD_SRC_SURFACE | DD_ITEM_DRAWN);
    EXPECT_GT(strips, 0);
  }
}

TEST(SceneRender, HooksCopyEachBackgroundPixelOnce) {
  Config c;
  SceneRun run(c, 5);
  CountingHooks hooks;
  ddSceneSetHooks(run.s(), &hooks);
  ASSERT_EQ(ddSceneRender(run.s()), 0);
  for (int i = 0; i < 8; ++i) run.create();
  for (int step = 0; step < 60; ++step) {
    run.step();
    if (step % 10 == 9) {
      // A failing lock hook: the pass reports it and the next one repaints everything.
      hooks.failLock = true;
      ddSceneInvalidate(run.s(), 0, 0, 1, 1);
      EXPECT_EQ(ddSceneRender(run.s()), ERR_IO);
      hooks.failLock = false;
      EXPECT_NE(run.s()->redrawAll, 0);
    }
    hooks.worst = 0;
    ASSERT_EQ(ddSceneRender(run.s()), 0);
    EXPECT_LE(hooks.worst, 1) << "step " << step;
    std::string e = checkRepaint(c, run.live);
    ASSERT_TRUE(e.empty()) << e << " after step " << step;
  }
  ddSceneSetHooks(run.s(), nullptr);
}

// Busy and lost answers, and a raising procedure: the pass after repairs the picture.
TEST(SceneRender, FailuresAreRepairedByTheNextPass) {
  for (const Profile& prof : profiles()) {
    SCOPED_TRACE(prof.name);
    SceneRun run(prof.c, 9);
    ASSERT_EQ(ddSceneRender(run.s()), 0);
    for (int i = 0; i < 8; ++i) run.create();
    auto box = std::make_unique<Boxy>();
    box->colour = 77;
    int32_t raiser = -1;
    ASSERT_EQ(ddItemCreateCallback(run.s(), &raiser, 5000, boxDraw, 12, 12, box.get()), 0);
    ASSERT_EQ(ddItemMove(run.s(), raiser, 0, 20, 20), 0);
    ASSERT_EQ(ddSceneRender(run.s()), 0);
    DevFaultPlan& plan = run.live.screen->plan();
    for (int round = 0; round < 12; ++round) {
      run.step();
      if (HasFatalFailure()) return;
      ASSERT_EQ(ddItemMove(run.s(), raiser, 0, 20 + round, 20), 0);
      int kind = round % 4;
      if (kind == 0) plan.script(DevOp::Blt, DevTarget::primary(), {DDERR_SURFACEBUSY, DDERR_SURFACEBUSY});
      if (kind == 0 && prof.c.screenBits != prof.c.workDepth)
        plan.script(DevOp::Lock, DevTarget::primary(), {DDERR_SURFACEBUSY}, true);
      if (kind == 1) plan.script(DevOp::Blt, DevTarget::offscreen(), {DDERR_SURFACELOST});
      if (kind == 2) plan.script(DevOp::Blt, DevTarget::offscreen(), {DDERR_SURFACEBUSY, DDERR_SURFACEBUSY});
      gRaise = kind == 3;
      DdDisplay* d = run.live.d();
      kv::DevSurface* background = d->work.get();
      int r = ddSceneRender(run.s());
      gRaise = false;
      plan.clear();
      if (kind == 3) {
        EXPECT_EQ(r, ERR_PARAM);
        // Surfaces, origin and clip are back as they were.
        EXPECT_EQ(d->work.get(), background);
        EXPECT_EQ(d->originX, 0);
        EXPECT_EQ(d->clip, (DdRect{0, 0, d->workWidth, d->workHeight}));
      }
      if (kind != 1) {
        EXPECT_NE(run.s()->redraw, 0) << "round " << round;
      }
      ASSERT_EQ(ddSceneRender(run.s()), 0);
      std::string e = checkRepaint(prof.c, run.live);
      ASSERT_TRUE(e.empty()) << e << " after round " << round;
    }
  }
}

// A composition surface lost as the pass locks it to draw sprites: the display's surfaces and
// the surface strips of the items are restored (here one that is not shown, so no blit of its
// own restores it), and the pass goes on.
TEST(SceneRender, LostCompositionRestoresTheStrips) {
  Config c;
  Stage st(c);
  Art art;
  std::mt19937 rng(3);
  DevSurface* strip = st.strip(&rng, 8, 6, 2);
  int32_t band = -1, sprite = -1;
  ASSERT_EQ(ddItemCreate(st.s(), &band, 2, 2, strip, DD_SRC_SURFACE, -1, -1, 0), 0);
  ASSERT_EQ(ddItemCreate(st.s(), &sprite, 1, 3, art.frames(rng, 3), DD_SRC_SPRITES, -1, -1, 0), 0);
  ASSERT_EQ(ddItemMove(st.s(), sprite, 0, 30, 20), 0);
  strip->lose();
  st.screen->plan().script(DevOp::Lock, DevTarget::surface(st.d()->spare->id()),
                           {DDERR_SURFACELOST});
  EXPECT_EQ(ddSceneRender(st.s()), 0);
  st.screen->plan().clear();
  EXPECT_FALSE(strip->isLost());
  EXPECT_FALSE(st.d()->spare->isLost());
}

// Items made or deleted by a procedure during the pass are refused with -52.
int changer(DdDisplay*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, void* data) {
  auto* s = static_cast<DdScene*>(data);
  int32_t id = -1;
  int r = ddItemCreateCallback(s, &id, 1, changer, 1, 1, s);
  EXPECT_EQ(r, ERR_PARAM);
  return r;
}

TEST(SceneRender, ProceduresCannotChangeTheItemTable) {
  Config c;
  Stage st(c);
  int32_t id = -1;
  ASSERT_EQ(ddItemCreateCallback(st.s(), &id, 1, changer, 10, 10, st.s()), 0);
  ASSERT_EQ(ddItemMove(st.s(), id, 0, 5, 5), 0);
  EXPECT_EQ(ddSceneRender(st.s()), ERR_PARAM);
  EXPECT_EQ(st.s()->items.size(), 1u);
}

// The present log: nothing changed; one moved sprite with an item behind it; many changes.
TEST(SceneRender, PresentLog) {
  Config c;
  Stage st(c);
  Art art;
  std::mt19937 rng(3);
  DdScene* s = st.s();
  int32_t front = -1, back = -1;
  ASSERT_EQ(ddItemCreate(s, &front, 1, 1, art.frames(rng, 1), DD_SRC_SPRITES, -1, -1, 0), 0);
  ASSERT_EQ(ddItemCreate(s, &back, 5, 1, art.frames(rng, 1), DD_SRC_SPRITES, -1, -1, 0), 0);
  ASSERT_EQ(ddItemMove(s, front, 0, 10, 10), 0);
  ASSERT_EQ(ddItemMove(s, back, 0, 14, 12), 0);
  ASSERT_EQ(ddSceneRender(s), 0);
  st.screen->clearPresentLog();
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_TRUE(st.screen->presentLog().empty());

  DibRect oldBox = s->items[static_cast<size_t>(front)].old;
  ASSERT_EQ(ddItemMove(s, front, 0, 40, 30), 0);
  ASSERT_EQ(ddSceneRender(s), 0);
  DibRect newBox = s->items[static_cast<size_t>(front)].old;
  std::vector<DevPresent> log = st.screen->presentLog();
  ASSERT_FALSE(log.empty());
  // Only the old and the new box reach the screen (at the window's corner 4, 3).
  for (const DevPresent& p : log) {
    DibRect r{p.rect.left - 4, p.rect.top - 3, p.rect.width(), p.rect.height()};
    DibRect in;
    bool inOld = ddRectIsect(&in, &r, &oldBox) && in.w == r.w && in.h == r.h;
    bool inNew = ddRectIsect(&in, &r, &newBox) && in.w == r.w && in.h == r.h;
    EXPECT_TRUE(inOld || inNew) << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
  // The item behind was redrawn inside the overlap only.
  const DdItem& b = s->items[static_cast<size_t>(back)];
  EXPECT_EQ(b.flags & DD_ITEM_DRAWN, DD_ITEM_DRAWN);
  EXPECT_TRUE(checkRepaint(c, st).empty());

  // More than 100 separate changes: one full present.
  for (int i = 0; i < 120; ++i)
    ddSceneInvalidate(s, (i % 12) * 8, (i / 12) * 7, 2, 2);
  st.screen->clearPresentLog();
  ASSERT_EQ(ddSceneRender(s), 0);
  log = st.screen->presentLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rect, (DdRect{4, 3, 4 + c.w, 3 + c.h}));
}

}  // namespace
