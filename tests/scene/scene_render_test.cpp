// The render pass against a full repaint: random sequences of item and layer operations under
// several screens, depths and capability profiles, with hooks, with busy and lost answers and a
// raising procedure; and the present log of the pass's edge cases.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "display/ddline.h"
#include "lib/exc/exc.h"
#include "tests/scene/scene_fixture.h"

namespace {

using namespace scenetest;

// A procedure that raises while `fail` is set, else draws a filled box through ddFillRect.
struct Boxy {
  uint32_t colour;
  bool fail = false;
};
bool gRaise = false;
int boxDraw(DdDisplay* d, int32_t, int32_t, int32_t x, int32_t y, int32_t w, int32_t h, void* data) {
  if (gRaise) EXC_THROW(ERR_PARAM);
  auto* b = static_cast<Boxy*>(data);
  return ddFillRect(d, x + 1, y + 1, w - 2, h - 2, b->colour);
}

// Copies background rectangles into the composition surface and counts each pixel copied.
struct CountingHooks : DdSceneHooks {
  DdDisplay* d = nullptr;
  std::map<std::pair<int, int>, int> copies;
  int worst = 0;
  int lock(DdDisplay* dd) override {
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

struct SceneRun {
  Config c;
  std::mt19937 rng;
  Stage live;
  Art art;
  std::vector<int32_t> ids;  // top-level items created (some deleted since)
  std::vector<std::unique_ptr<DdFrameStyle[]>> styles;
  std::vector<std::unique_ptr<DdLineData>> lines;
  std::vector<std::unique_ptr<Boxy>> boxes;
  std::vector<uint8_t> xlat = std::vector<uint8_t>(256);
  std::vector<uint8_t> mask = std::vector<uint8_t>(16 * 80, 0);
  std::vector<uint8_t> cluster = std::vector<uint8_t>(256);
  int32_t nextCallbackZ = 1000;

  SceneRun(const Config& cfg, unsigned seed) : c(cfg), rng(seed), live(cfg) {
    for (int i = 0; i < 256; ++i) {
      xlat[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
      cluster[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 2);
    }
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(rng());
  }
  int u(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  DdScene* s() { return live.s(); }
  int32_t pick() {
    if (ids.empty()) return 0;
    return ids[static_cast<size_t>(u(0, static_cast<int>(ids.size()) - 1))];
  }
  void create() {
    int32_t id = -1;
    int32_t z = u(0, 6) * 2;
    switch (u(0, 5)) {
      case 0:
      case 1:
        ASSERT_EQ(ddItemCreate(s(), &id, z, 3, art.frames(rng, 3), DD_SRC_SPRITES, -1, -1, 0), 0);
        break;
      case 2: {
        RlePart* t = art.parts(rng, 2, {2, 0, 1});
        ASSERT_EQ(ddItemCreate(s(), &id, z, 2, nullptr, DD_SRC_PARTS, -1, -1, 0), 0);
        ASSERT_EQ(ddItemSetSource(s(), id, 3, 2, t, DD_SRC_PARTS, -1, -1), 0);
        break;
      }
      case 3: {
        // Child codes unique to this group, so the order of equal z never depends on history.
        auto code = static_cast<int16_t>(-(100 + 2 * static_cast<int>(ids.size())));
        RlePart* t = art.parts(rng, 2, {1, code, 0});
        ASSERT_EQ(ddItemCreateGroup(s(), &id, z, 3, 2, t, -1, -1), 0);
        break;
      }
      case 4:
        ASSERT_EQ(ddItemCreate(s(), &id, z, 2, art.strip(rng, 6 + u(0, 10), 5 + u(0, 8), 2),
                               DD_SRC_DIB, -1, -1, 0),
                  0);
        break;
      default: {
        // Caller-drawn items: frames, lines and filled boxes, each with a z of its own.
        int32_t cz = nextCallbackZ++;
        int kind = u(0, 2);
        if (kind == 0) {
          std::unique_ptr<DdFrameStyle[]> st(new DdFrameStyle[2]);
          st[0].colour = static_cast<uint32_t>(u(1, 250));
          st[0].thickness = u(1, 2);
          st[1].colour = static_cast<uint32_t>(u(1, 250));
          st[1].top = st[1].bottom = 0xF0F0F0F0;
          st[1].gapColour = u(0, 1) != 0 ? 3 : -1;
          ASSERT_EQ(ddItemCreateFrame(s(), &id, cz, 2, st.get()), 0);
          ddItemSetSize(s(), id, u(-20, 20), u(-16, 16));
          styles.push_back(std::move(st));
        } else if (kind == 1) {
          auto ln = std::make_unique<DdLineData>();
          ln->colour = static_cast<uint32_t>(u(1, 250));
          ln->x0 = u(0, 60);
          ln->y0 = u(0, 50);
          ln->x1 = ln->x0 + u(0, 20);
          ln->y1 = ln->y0 + u(-10, 10);
          ASSERT_EQ(ddItemCreateCallback(s(), &id, cz, ddLineItemDraw, 0, 0, ln.get()), 0);
          int32_t top = std::min(ln->y0, ln->y1);
          ddItemSetSize(s(), id, ln->x1 - ln->x0 + 1, std::abs(ln->y1 - ln->y0) + 1);
          ASSERT_EQ(ddItemMove(s(), id, 0, ln->x0, top), 0);
          lines.push_back(std::move(ln));
        } else {
          auto b = std::make_unique<Boxy>();
          b->colour = static_cast<uint32_t>(u(1, 250));
          ASSERT_EQ(ddItemCreateCallback(s(), &id, cz, boxDraw, u(3, 20), u(3, 20), b.get()), 0);
          boxes.push_back(std::move(b));
        }
      }
    }
    ids.push_back(id);
  }
  bool isLine(int32_t id) {
    const DdItem& it = s()->items[static_cast<size_t>(id)];
    return it.proc == ddLineItemDraw;
  }
  std::string last;
  void step() {
    int op = u(0, 15);
    int32_t id = pick();
    last = "op " + std::to_string(op) + " id " + std::to_string(id);
    if (ids.empty() || op < 2) {
      create();
      return;
    }
    switch (op) {
      case 2:
      case 3:
      case 4:
        if (isLine(id)) {
          ASSERT_EQ(ddItemShow(s(), id), 0);
        } else {
          ASSERT_EQ(ddItemMove(s(), id, u(-3, 3), u(-20, c.w), u(-15, c.h)), 0);
        }
        break;
      case 5:
        ddItemHide(s(), id);
        break;
      case 6:
        ASSERT_EQ(ddItemShow(s(), id), 0);
        break;
      case 7:
        ddItemDelete(s(), id);
        ids.erase(std::find(ids.begin(), ids.end(), id));
        break;
      case 8:
        if (s()->items[static_cast<size_t>(id)].z < 1000) ddItemSetZ(s(), id, u(0, 6) * 2);
        break;
      case 9:
        ddItemSetLayer(s(), id, u(-3, 12));
        break;
      case 10:
        ddSceneLayerScroll(s(), u(-1, 12), u(-6, 6), u(-6, 6), nullptr);
        break;
      case 11:
        ddSceneLayerShow(s(), u(-1, 11), u(0, 3) != 0);
        break;
      case 12: {
        // The caller repaints part of the background and says so.
        int32_t x = u(0, c.w - 4), y = u(0, c.h - 4), w = u(1, 30), h = u(1, 20);
        ASSERT_EQ(ddFillRect(live.d(), x, y, w, h, static_cast<uint32_t>(u(1, 200))), 0);
        const DdPoint& sc = s()->layerScroll[DD_LAYERS - 1];
        ddSceneInvalidate(s(), x - sc.x, y - sc.y, w, h);
        break;
      }
      case 13:
        if (live.d()->workDepth == 8 && u(0, 1) == 0)
          ddItemSetClusterColour(s(), id, 1, cluster.data(), static_cast<int32_t>(u(1, 250)));
        else
          ddItemSetMask(s(), id, u(0, 2) == 0 ? nullptr : mask.data(), 80);
        break;
      case 14:
        ddItemSetXlat(s(), id, u(0, 1) == 0 ? nullptr : xlat.data(), nullptr);
        ddItemMove(s(), id, -2, s()->items[static_cast<size_t>(id)].x + 1,
                   s()->items[static_cast<size_t>(id)].y);
        break;
      default:
        for (int k = 0; k < 3; ++k) {
          int32_t other = pick();
          if (!isLine(other)) {
            ASSERT_EQ(ddItemMove(s(), other, -1, u(0, c.w - 8), u(0, c.h - 8)), 0);
          }
        }
    }
  }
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

TEST(SceneRender, HooksCopyEachBackgroundPixelOnce) {
  Config c;
  SceneRun run(c, 5);
  CountingHooks hooks;
  ddSceneSetHooks(run.s(), &hooks);
  ASSERT_EQ(ddSceneRender(run.s()), 0);
  for (int i = 0; i < 8; ++i) run.create();
  for (int step = 0; step < 60; ++step) {
    run.step();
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
