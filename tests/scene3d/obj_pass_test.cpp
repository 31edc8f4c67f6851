// The draw-list passes: number labels, the keyed rectangle blit, marked channels, items drawn by
// their parent or by changed channels only, sprites into scene buffers, and the view tint.
#include <gtest/gtest.h>

#include "tests/scene3d/obj_fixture.h"

namespace {

using objtest::ObjStage;

// A label object whose drawn rectangle is `w` x 7 at the view centre.
int32_t label(ObjStage& t, uint32_t value, int32_t w = 60) {
  int32_t i = -1;
  EXPECT_EQ(t.s.ObjAdd(&i, 1, nullptr, 0, 0, 0, 0, &t), 0);
  auto& table = t.art.frameTables.emplace_back(
      std::make_unique<std::vector<const RleSprite*>>(1, t.sprite(w, 7)));
  t.s.ChanSet(i, 0, 1, table->data(), 0);
  SceneObj& o = *t.s.Obj(i);
  o.flags2 |= S3D_OF2_LABEL;
  o.noiseRadius = static_cast<int32_t>(value);
  t.s.ObjSetPos(i, 0, 0, 0);
  t.s.ObjShow(i, 0);
  return i;
}

// The digit shown at glyph position k of a label (-1: nothing of a glyph there).
int digitAt(ObjStage& t, const SceneObj& o, int k) {
  for (int d = 0; d < 10; ++d) {
    bool same = true;
    for (int r = 0; r < 7 && same; ++r)
      for (int c = 0; c < 6 && same; ++c) {
        const bool on = S3D_DIGITS[(d * 7 + r) * 6 + c] == 255;
        same = (t.at(o.originX + 6 * k + c, o.originY + r) == 255) == on;
      }
    if (same) return d;
  }
  return -1;
}

TEST(ObjPass, NumberLabels) {
  ObjStage t(128, 64, 1);
  for (int32_t i = 0; i < t.s.width * t.s.height; ++i) t.s.depth[i] = 30000;
  const int32_t a = label(t, 0);
  ASSERT_EQ(t.update(), 0);
  EXPECT_EQ(digitAt(t, *t.s.Obj(a), 0), 0);
  EXPECT_EQ(digitAt(t, *t.s.Obj(a), 1), -1);
  t.s.ObjDel(a);
  const int32_t b = label(t, 4294967295u);
  ASSERT_EQ(t.update(), 0);
  const int want[10] = {4, 2, 9, 4, 9, 6, 7, 2, 9, 5};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(digitAt(t, *t.s.Obj(b), k), want[k]) << k;
  // A label cut by its drawn rectangle shows the visible columns of each glyph in place.
  t.s.ObjDel(b);
  const int32_t c = label(t, 88, 8);
  ASSERT_EQ(t.update(), 0);
  const SceneObj& o = *t.s.Obj(c);
  EXPECT_EQ(o.drawn.w, 8);
  EXPECT_EQ(t.at(o.originX + 1, o.originY), 255);      // first 8: row 0 ".###.."
  EXPECT_EQ(t.at(o.originX + 6 + 1, o.originY), 255);  // second 8, column 1
  EXPECT_NE(t.at(o.originX + 6 + 2, o.originY), 255);  // column 2 is outside
}

TEST(ObjPass, RectBlitZKey) {
  uint8_t dst[7 * 6] = {};
  uint16_t depth[7 * 6];
  for (auto& d : depth) d = 100;
  depth[0] = 10;  // nearer than the blit: kept
  RectBlitZKey(dst, 6, depth, 12, 50, S3D_DIGITS, 6, 0, 2, 7);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 6; ++c) {
      const uint8_t glyph = S3D_DIGITS[r * 6 + c];
      const uint8_t want = (c < 2 && !(r == 0 && c == 0)) ? glyph : 0;
      EXPECT_EQ(dst[r * 6 + c], want) << r << "," << c;
    }
}

// Marked channels: the terrain under their shape through the shade table, under every object.
TEST(ObjPass, MarkedChannels) {
  ObjStage t(96, 64, 2);
  for (int32_t i = 0; i < t.s.width * t.s.height; ++i) t.s.depth[i] = 30000;
  int32_t i = -1;
  ASSERT_EQ(t.s.ObjAdd(&i, 1, nullptr, 0, 0, 0, 0, &t), 0);
  auto& table = t.art.frameTables.emplace_back(
      std::make_unique<std::vector<const RleSprite*>>(1, t.sprite(10, 10)));
  t.s.ChanSet(i, 0, 1, table->data(), 1);
  t.s.ChanSetMark(i, 0, 1);
  t.s.ObjSetPos(i, 0, 0, 0);
  t.s.ObjShow(i, 0);
  ASSERT_EQ(t.update(), 0);
  const SceneObj& o = *t.s.Obj(i);
  int shaded = 0;
  for (int32_t y = o.drawn.y; y < o.drawn.y + o.drawn.h; ++y)
    for (int32_t x = o.drawn.x; x < o.drawn.x + o.drawn.w; ++x) {
      const uint8_t terrain = t.s.colour[y * t.s.width + x];
      const uint8_t got = t.at(x, y);
      EXPECT_TRUE(got == terrain || got == t.shadeRow[terrain]) << x << "," << y;
      shaded += got != terrain;
    }
  EXPECT_GT(shaded, 0);
  // No shade rows: nothing is drawn in the marked pass.
  t.s.shade = nullptr;
  t.s.Invalidate();
  ASSERT_EQ(t.update(), 0);
  for (int32_t y = o.drawn.y; y < o.drawn.y + o.drawn.h; ++y)
    for (int32_t x = o.drawn.x; x < o.drawn.x + o.drawn.w; ++x)
      EXPECT_EQ(t.at(x, y), t.s.colour[y * t.s.width + x]);
}

// An item with only changed channels is drawn by the object pass; a line with only that flag is
// not.
TEST(ObjPass, ChangedChannelItems) {
  ObjStage t(96, 64, 3);
  for (int32_t i = 0; i < t.s.width * t.s.height; ++i) t.s.depth[i] = 30000;
  int32_t i = -1, l = -1;
  ASSERT_EQ(t.s.ObjAdd(&i, 1, nullptr, 0, 0, 0, 0, &t), 0);
  t.s.ChanSet(i, 0, 2, t.frames(2), 1);
  t.s.ObjSetPos(i, 0, 0, 0);
  t.s.ObjShow(i, 0);
  ASSERT_EQ(t.s.ObjAddLine(&l, -10, 10, 0, 10, 10, 0, 1, 9, 0, nullptr, 0xFFFFFFFFu), 0);
  t.s.ObjShow(l, 0);
  ASSERT_EQ(t.update(), 0);
  t.s.Obj(i)->states[0].bits |= S3D_CH_PART;
  t.s.ChanSetFrame(i, 0, 1);
  t.s.Obj(l)->flags |= S3D_OF_CHANNELS;
  ASSERT_EQ(t.update(), 0);
  EXPECT_EQ(t.s.Obj(i)->states[0].bits & S3D_CH_CHANGED, 0);
  EXPECT_EQ(t.s.Obj(i)->flags & S3D_OF_CHANNELS, 0u);
  EXPECT_NE(t.s.Obj(i)->flags & S3D_OF_DRAWN, 0u);
}

TEST(ObjPass, SpriteToBuffer) {
  ObjStage t(64, 48, 4);
  DibPtr dib(dibCreate(4, 5, 8, 256, 1));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 4; ++x) *dibPixelPtr(dib.get(), nullptr, x, y) = 60;
  RleSprite* spr = nullptr;
  ASSERT_EQ(rlePack(&spr, dib.get(), nullptr, 0), 0);
  RleSpritePtr own(spr);
  for (int32_t i = 0; i < t.s.width * t.s.height; ++i) t.s.depth[i] = 105;
  std::vector<uint8_t> buf(64 * 48, 0);
  // Rows 0-2 at depth 100 pass, rows 3-4 at 110 are behind the terrain.
  t.s.DrawSpriteToBuffer(buf.data(), 64, spr, 10, 10, 100, 10, 0);
  for (int32_t y = 0; y < 5; ++y) EXPECT_EQ(buf[(10 + y) * 64 + 11], y < 3 ? 60 : 0) << y;
  // As a shade: the buffer's own pixels through the shade row.
  std::fill(buf.begin(), buf.end(), 40);
  t.s.DrawSpriteToBuffer(buf.data(), 64, spr, 10, 10, 100, 0, 1);
  EXPECT_EQ(buf[12 * 64 + 11], t.shadeRow[40]);
  EXPECT_EQ(buf[12 * 64 + 20], 40);
}

TEST(ObjPass, Tint) {
  ObjStage t(64, 48, 6);
  ASSERT_EQ(t.update(), 0);
  const uint32_t before = t.at(5, 5);
  EXPECT_EQ(t.s.SetTint(1, t.tintTable.data()), 0);
  EXPECT_EQ(t.at(5, 5), t.tintTable[before]);
  EXPECT_EQ(t.s.SetTint(1, t.tintTable.data()), 0);  // once only
  EXPECT_EQ(t.at(5, 5), t.tintTable[before]);
  ASSERT_EQ(t.update(), 0);
  EXPECT_EQ(t.at(5, 5), t.tintTable[before]);  // a tinted view stands still
  EXPECT_EQ(t.s.SetTint(0, nullptr), 0);
  EXPECT_EQ(t.s.invalidated, 1);
  ASSERT_EQ(t.update(), 0);
  EXPECT_EQ(t.at(5, 5), before);
  // A failing lock is raised and leaves the tint off.
  t.stage->screen->plan().script(kv::DevOp::Lock, kv::DevTarget::any(),
                                 {kv::DDERR_GENERIC}, true);
  EXPECT_NE(excRun([&] { t.s.SetTint(1, t.tintTable.data()); }), 0);
  t.stage->screen->plan().clear();
  EXPECT_EQ(t.s.tint, 0);
}

}  // namespace
