// The render pass against a picture the test composes itself from the rules, not against the
// library's own full repaint: the background, then every shown item on a visible layer from the
// highest z to the lowest (so the lowest ends in front), at its position plus its layer's scroll,
// cut to the view; a sprite's opaque pixels of its current frame through its translation table
// and under its mask (the mask plane starts at the item's position), a caller-drawn box's inside
// filled. Random scenes, each changed and drawn pass after pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "tests/display/rle_draw_ref.h"
#include "tests/scene/scene_oracle.h"

namespace {

using namespace scenetest;

// What the test knows of each item: everything the picture depends on, kept by the test itself.
struct Model {
  int32_t id = -1;
  bool callback = false;
  std::vector<const RleSprite*> frames;  // sprites
  Boxy* box = nullptr;                   // caller-drawn
  int32_t w = 0, h = 0;                  // caller-drawn size
  int32_t z = 0, layer = 0, frame = 0, x = 0, y = 0;
  bool shown = false, xlat = false, masked = false;
};

struct Composer {
  Config c;
  Stage st{c};
  Art art;
  std::mt19937 rng;
  std::vector<Model> items;
  std::vector<std::unique_ptr<Boxy>> boxes;
  std::vector<uint8_t> xlat = std::vector<uint8_t>(256);
  std::vector<uint8_t> mask = std::vector<uint8_t>(10 * 128);  // 80 pixels wide
  int32_t scrollX[DD_LAYERS] = {}, scrollY[DD_LAYERS] = {};
  bool visible[DD_LAYERS];
  std::vector<int32_t> usedZ;

  explicit Composer(unsigned seed) : rng(seed) {
    for (int i = 0; i < 256; ++i) xlat[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
    for (uint8_t& b : mask) b = static_cast<uint8_t>(rng());
    for (bool& v : visible) v = true;
  }
  int u(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  DdScene* s() { return st.s(); }
  int32_t freshZ() {  // a z no other item has, so the order is the z order alone
    int32_t z;
    do z = u(0, 400);
    while (std::find(usedZ.begin(), usedZ.end(), z) != usedZ.end());
    usedZ.push_back(z);
    return z;
  }

  void add() {
    Model m;
    m.z = freshZ();
    m.layer = u(0, 3);
    if (u(0, 4) == 0) {
      boxes.push_back(std::make_unique<Boxy>());
      m.box = boxes.back().get();
      m.box->colour = static_cast<uint32_t>(u(1, 250));
      m.callback = true;
      m.w = u(3, 24);
      m.h = u(3, 18);
      ASSERT_EQ(ddItemCreateCallback(s(), &m.id, m.z, boxDraw, m.w, m.h, m.box), 0);
    } else {
      const RleSprite* const* t = art.frames(rng, 3);
      m.frames.assign(t, t + 3);
      ASSERT_EQ(ddItemCreate(s(), &m.id, m.z, 3, t, DD_SRC_SPRITES, -1, -1, 0), 0);
    }
    ddItemSetLayer(s(), m.id, m.layer);
    items.push_back(m);
    move(items.back());
    items.back().shown = true;  // a new item is shown by its first move
  }
  // A hidden item moves and stays hidden.
  void move(Model& m) {
    m.x = u(-15, c.w);
    m.y = u(-12, c.h);
    m.frame = m.callback ? 0 : u(0, 2);
    ASSERT_EQ(ddItemMove(s(), m.id, m.frame, m.x, m.y), 0);
  }

  // One random change of the scene.
  void change() {
    Model& m = items[static_cast<size_t>(u(0, static_cast<int>(items.size()) - 1))];
    switch (u(0, 9)) {
      case 0: case 1: case 2: move(m); break;
      case 3:
        ddItemHide(s(), m.id);
        m.shown = false;
        break;
      case 4:
        ASSERT_EQ(ddItemShow(s(), m.id), 0);
        m.shown = true;
        break;
      case 5:
        m.z = freshZ();
        ddItemSetZ(s(), m.id, m.z);
        break;
      case 6:
        m.layer = u(0, 3);
        ddItemSetLayer(s(), m.id, m.layer);
        break;
      case 7: {
        const int l = u(0, 3);
        scrollX[l] = u(-8, 8);
        scrollY[l] = u(-8, 8);
        ddSceneLayerScroll(s(), l, scrollX[l], scrollY[l], nullptr);
        break;
      }
      case 8: {
        const int l = u(0, 3);
        visible[l] = !visible[l];
        ddSceneLayerShow(s(), l, visible[l] ? 1 : 0);
        break;
      }
      default:
        if (m.callback) break;
        if (u(0, 1) == 0) {
          m.xlat = !m.xlat;
          ddItemSetXlat(s(), m.id, m.xlat ? xlat.data() : nullptr, nullptr);
          // A new table shows with the next pass that has other work: give it some.
          ddSceneInvalidate(s(), 0, 0, 1, 1);
        } else {
          m.masked = !m.masked;
          ddItemSetMask(s(), m.id, m.masked ? mask.data() : nullptr, 80);
        }
    }
  }

  // The picture by the rules, from the background the caller painted.
  std::vector<uint32_t> compose() {
    const DevBuffer& bg = st.d()->work->buffer();
    std::vector<uint32_t> pic(static_cast<size_t>(c.w) * c.h);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) pic[static_cast<size_t>(y) * c.w + x] = bg.pixel(x, y);
    auto put = [&](int64_t x, int64_t y, uint32_t v) {
      if (x >= 0 && y >= 0 && x < c.w && y < c.h) pic[static_cast<size_t>(y * c.w + x)] = v;
    };
    std::vector<const Model*> order;
    for (const Model& m : items) order.push_back(&m);
    std::sort(order.begin(), order.end(), [](const Model* a, const Model* b) { return a->z > b->z; });
    for (const Model* m : order) {
      if (!m->shown || !visible[m->layer]) continue;
      const int64_t ix = int64_t{m->x} + scrollX[m->layer], iy = int64_t{m->y} + scrollY[m->layer];
      if (m->callback) {
        for (int64_t y = iy + 1; y < iy + m->h - 1; ++y)
          for (int64_t x = ix + 1; x < ix + m->w - 1; ++x) put(x, y, m->box->colour);
        continue;
      }
      const RleSprite* sp = m->frames[static_cast<size_t>(m->frame)];
      const RleHeader h = rleReadHeader(sp);
      rledrawref::Box box;
      EXPECT_TRUE(rledrawref::decodeBox(rleBytes(sp), rleSize(sp), &box));
      for (int32_t r = 0; r < box.h; ++r)
        for (int32_t col = 0; col < box.w; ++col) {
          const int v = box.at(col, r);
          if (v < 0) continue;
          const int64_t mx = h.x + col, my = h.y + r;  // on the mask plane, from the item
          if (m->masked && (mx >= 80 || (mask[static_cast<size_t>(my * 10 + mx / 8)] &
                                         (0x80 >> (mx & 7))) == 0))
            continue;
          put(ix + mx, iy + my, m->xlat ? xlat[static_cast<size_t>(v)] : static_cast<uint32_t>(v));
        }
    }
    return pic;
  }

  std::string differs() {
    const std::vector<uint32_t> want = compose();
    const DevBuffer& got = st.d()->spare->buffer();
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x)
        if (got.pixel(x, y) != want[static_cast<size_t>(y) * c.w + x])
          return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                 std::to_string(got.pixel(x, y)) + ", composed " +
                 std::to_string(want[static_cast<size_t>(y) * c.w + x]);
    return {};
  }
};

TEST(SceneCompose, PassesEqualThePictureComposedByTheRules) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Composer k(seed);
    for (int i = 0; i < 12; ++i) k.add();
    if (::testing::Test::HasFatalFailure()) return;
    for (int pass = 0; pass < 25; ++pass) {
      ASSERT_EQ(ddSceneRender(k.s()), 0);
      ASSERT_EQ(k.differs(), "") << "pass " << pass;
      for (int n = k.u(1, 4); n > 0; --n) k.change();
      if (k.u(0, 5) == 0) {  // the caller repaints part of the background and says so
        const int32_t x = k.u(0, k.c.w - 4), y = k.u(0, k.c.h - 4), w = k.u(1, 30), h = k.u(1, 20);
        ASSERT_EQ(ddFillRect(k.st.d(), x, y, w, h, static_cast<uint32_t>(k.u(1, 250))), 0);
        ddSceneInvalidate(k.s(), x - k.scrollX[DD_LAYERS - 1], y - k.scrollY[DD_LAYERS - 1], w, h);
      }
    }
  }
}

}  // namespace
