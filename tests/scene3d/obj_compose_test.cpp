// Updates against a picture the test composes itself from the rules, not against the renderer's
// own repaint: the terrain picture, then the shown objects from the farthest to the nearest, each
// opaque pixel of its frame (through its colour table) at its frame origin where the object's
// depth is not behind the terrain's depth there. Plain sprite objects of distinct depths, moved,
// hidden, shown and recoloured between updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/display/rle_draw_ref.h"
#include "tests/scene3d/obj_fixture.h"

namespace {

using objtest::ObjStage;

struct Composed {
  ObjStage t;
  std::vector<int32_t> ids;
  std::vector<const RleSprite*> sprites;
  std::vector<bool> tinted;

  explicit Composed(uint32_t seed) : t(128, 96, seed) {}
  int u(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(t.rng); }

  void add() {
    const RleSprite* sp = t.sprite(u(4, 20), u(4, 16));
    auto& table =
        t.art.frameTables.emplace_back(std::make_unique<std::vector<const RleSprite*>>(1, sp));
    int32_t id = -1;
    ASSERT_EQ(t.s.ObjAdd(&id, 1, nullptr, 0, 0, u(0, 10), u(0, 10), &t), 0);
    t.s.ChanSet(id, 0, 1, table->data(), 1);
    ids.push_back(id);
    sprites.push_back(sp);
    tinted.push_back(false);
    place(ids.size() - 1);
    t.s.ObjShow(id, 0);
  }
  void place(size_t k) {
    t.s.ObjSetPos(ids[k], static_cast<float>(u(-60, 60)), static_cast<float>(u(-50, 50)),
                  static_cast<float>(u(-40, 40)));
  }
  void change() {
    const size_t k = static_cast<size_t>(u(0, static_cast<int>(ids.size()) - 1));
    switch (u(0, 4)) {
      case 0: case 1: place(k); break;
      case 2: t.s.ObjHide(ids[k]); break;
      case 3: t.s.ObjShow(ids[k], 0); break;
      default:
        tinted[k] = !tinted[k];
        t.s.ObjSetColorTable(ids[k], tinted[k] ? t.xlat.data() : nullptr);
    }
  }
  // Distinct depths, so the order of the objects is their depth alone.
  bool distinctDepths() const {
    std::vector<int32_t> d;
    for (int32_t id : ids) d.push_back(t.s.Obj(id)->depth);
    std::sort(d.begin(), d.end());
    return std::adjacent_find(d.begin(), d.end()) == d.end();
  }

  std::string differs() {
    const cScene3D& s = t.s;
    std::vector<uint8_t> pic(static_cast<size_t>(s.width) * s.height);
    for (int32_t y = s.vpY0; y < s.vpY1; ++y)
      for (int32_t x = s.vpX0; x < s.vpX1; ++x)
        pic[static_cast<size_t>(y) * s.width + x] = s.colour[static_cast<size_t>(y) * s.width + x];
    std::vector<size_t> order;
    for (size_t k = 0; k < ids.size(); ++k)
      if (s.Obj(ids[k])->hide == 0) order.push_back(k);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return s.Obj(ids[a])->depth > s.Obj(ids[b])->depth;
    });
    for (size_t k : order) {
      const SceneObj& o = *s.Obj(ids[k]);
      const RleHeader h = rleReadHeader(sprites[k]);
      rledrawref::Box box;
      EXPECT_TRUE(rledrawref::decodeBox(rleBytes(sprites[k]), rleSize(sprites[k]), &box));
      const uint16_t z = SceneDepth16(o.depth);
      for (int32_t r = 0; r < box.h; ++r)
        for (int32_t c = 0; c < box.w; ++c) {
          const int v = box.at(c, r);
          const int64_t x = int64_t{o.originX} + h.x + c, y = int64_t{o.originY} + h.y + r;
          if (v < 0 || x < s.vpX0 || y < s.vpY0 || x >= s.vpX1 || y >= s.vpY1) continue;
          const size_t at = static_cast<size_t>(y * s.width + x);
          if (z > s.depth[at]) continue;  // behind the terrain
          pic[at] = tinted[k] ? t.xlat[static_cast<size_t>(v)] : static_cast<uint8_t>(v);
        }
    }
    for (int32_t y = s.vpY0; y < s.vpY1; ++y)
      for (int32_t x = s.vpX0; x < s.vpX1; ++x)
        if (t.at(x, y) != pic[static_cast<size_t>(y) * s.width + x])
          return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                 std::to_string(t.at(x, y)) + ", composed " +
                 std::to_string(pic[static_cast<size_t>(y) * s.width + x]) + t.describe(x, y);
    return {};
  }
};

TEST(ObjCompose, UpdatesEqualThePictureComposedByTheRules) {
  int compared = 0;
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Composed k(seed);
    for (int i = 0; i < 8; ++i) k.add();
    for (int round = 0; round < 30; ++round) {
      ASSERT_EQ(k.t.update(), 0);
      if (k.distinctDepths()) {
        ASSERT_EQ(k.differs(), "") << "round " << round;
        ++compared;
      }
      for (int n = k.u(1, 3); n > 0; --n) k.change();
    }
  }
  EXPECT_GT(compared, 60);
}

}  // namespace
