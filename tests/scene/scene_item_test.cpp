// Item tables: z order, effective layers, frames, slots, groups and their children, layers out of
// range, the scene's life with the display; frame and line items; noise, cluster and mask items.
#include <gtest/gtest.h>

#include <random>

#include "display/ddline.h"
#include "display/rledraw.h"
#include "lib/exc/exc.h"
#include "tests/scene/scene_oracle.h"

namespace {

using namespace scenetest;

int nothing(DdDisplay*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, void*) { return 0; }

std::vector<int32_t> order(const DdScene* s) { return s->zOrder; }

// A w x h sprite of one colour (no transparent pixel).
const RleSprite* solid(Art& art, int32_t w, int32_t h, uint8_t colour) {
  DibPtr dib(dibCreate(w, h, 8, 256, 1));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *dibPixelPtr(dib.get(), nullptr, x, y) = colour;
  RleSprite* out = nullptr;
  EXPECT_EQ(rlePack(&out, dib.get(), nullptr, 0), 0);
  art.sprites.emplace_back(out);
  return out;
}

struct SceneItems : ::testing::Test {
  Config c;
  Stage st{c};
  Art art;
  std::mt19937 rng{11};
  DdScene* s = st.s();
  int32_t sprite(int32_t z, int frames = 2) {
    int32_t id = -1;
    EXPECT_EQ(ddItemCreate(s, &id, z, frames, art.frames(rng, frames), DD_SRC_SPRITES, -1, -1, 0), 0);
    return id;
  }
  uint32_t composed(int32_t x, int32_t y) { return st.d()->spare->buffer().pixel(x, y); }
  uint32_t background(int32_t x, int32_t y) { return st.d()->work->buffer().pixel(x, y); }
};

TEST_F(SceneItems, ZOrderOfEqualZ) {
  int32_t a = sprite(3), b = sprite(3), low = sprite(1);
  int32_t cb = -1;
  ASSERT_EQ(ddItemCreateCallback(s, &cb, 3, nothing, 4, 4, nullptr), 0);
  int32_t d = sprite(3);
  // Lower z first; ordinary items of equal z in creation order, the caller-drawn one after them.
  EXPECT_EQ(order(s), (std::vector<int32_t>{low, a, b, d, cb}));
  // Moving up to an equal z stops before the ordinary items of that z, past the caller-drawn.
  ddItemSetZ(s, low, 3);
  EXPECT_EQ(order(s), (std::vector<int32_t>{low, a, b, d, cb}));
  ddItemSetZ(s, a, 9);
  EXPECT_EQ(order(s), (std::vector<int32_t>{low, b, d, cb, a}));
  EXPECT_EQ(ddItemGetZ(s, a), 9);
  EXPECT_EQ(ddItemGetZ(s, 99), -1);
}

TEST_F(SceneItems, EffectiveLayers) {
  int32_t zero = sprite(0), other = sprite(4), pinned = sprite(4);
  EXPECT_EQ(s->items[static_cast<size_t>(zero)].effLayer, 0);   // layer 0 has z value 0
  EXPECT_EQ(s->items[static_cast<size_t>(other)].effLayer, 1);  // no match: layer 1
  EXPECT_EQ(ddItemSetLayer(s, pinned, 7), -2);
  EXPECT_EQ(s->items[static_cast<size_t>(pinned)].effLayer, 7);
  // Layers above 10 are taken as 10; other negative layers give 10; -1 without a match stays -1.
  EXPECT_EQ(ddItemSetLayer(s, pinned, 15), 7);
  EXPECT_EQ(s->items[static_cast<size_t>(pinned)].effLayer, 10);
  ddItemSetLayer(s, pinned, -3);
  EXPECT_EQ(s->items[static_cast<size_t>(pinned)].effLayer, 10);
  ddItemSetLayer(s, pinned, -1);
  EXPECT_EQ(s->items[static_cast<size_t>(pinned)].effLayer, -1);
  EXPECT_EQ(ddItemSetLayer(s, 40, 1), -3);
  // An item on layer -1 is not drawn, but its old box is still erased.
  ddItemSetLayer(s, pinned, 2);
  ASSERT_EQ(ddItemMove(s, pinned, 0, 10, 10), 0);
  ASSERT_EQ(ddSceneRender(s), 0);
  DibRect old = s->items[static_cast<size_t>(pinned)].old;
  ASSERT_GT(old.w, 0);
  ddItemSetLayer(s, pinned, -1);
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(composed(old.x, old.y), background(old.x, old.y));
  EXPECT_TRUE(checkRepaint(c, st).empty());
  // Layers out of range: show and scroll do nothing.
  EXPECT_EQ(ddSceneLayerShow(s, -1, 1), 0);
  EXPECT_EQ(ddSceneLayerShow(s, 11, 0), 0);
  ddSceneLayerScroll(s, 11, 5, 5, nullptr);
  for (int l = 0; l < DD_LAYERS; ++l) EXPECT_EQ(s->layerScroll[l].x, 0);
  EXPECT_EQ(ddSceneLayerShow(s, 3, 0), 1);
}

TEST_F(SceneItems, FramesAndFirstMove) {
  int32_t id = sprite(2, 3);
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(s->items[static_cast<size_t>(id)].flags & DD_ITEM_DRAWN, 0u);  // new: not drawn
  EXPECT_EQ(ddItemIsShown(s, id), 0);
  ASSERT_EQ(ddItemMove(s, id, 2, 5, 5), 0);
  EXPECT_EQ(ddItemIsShown(s, id), 1);
  ASSERT_EQ(ddItemMove(s, id, -1, 5, 5), 0);  // last frame, then next: frame 0
  EXPECT_EQ(s->items[static_cast<size_t>(id)].frame, 0);
  ASSERT_EQ(ddItemMove(s, id, -5, 5, 5), 0);
  EXPECT_EQ(s->items[static_cast<size_t>(id)].frame, 0);
  ASSERT_EQ(ddItemMove(s, id, 7, 5, 5), 0);
  EXPECT_EQ(s->items[static_cast<size_t>(id)].frame, 1);
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_NE(s->items[static_cast<size_t>(id)].flags & DD_ITEM_DRAWN, 0u);
  // A frame count below 1 counts as 1.
  int32_t none = -1;
  ASSERT_EQ(ddItemCreate(s, &none, 1, 0, art.frames(rng, 1), DD_SRC_SPRITES, -1, -1, 0), 0);
  ASSERT_EQ(ddItemMove(s, none, -1, 1, 1), 0);
  EXPECT_EQ(s->items[static_cast<size_t>(none)].frame, 0);
}

TEST_F(SceneItems, SlotsAreReusedAfterTheErasingPass) {
  int32_t a = sprite(2), b = sprite(2);
  ASSERT_EQ(ddItemMove(s, a, 0, 5, 5), 0);
  ASSERT_EQ(ddSceneRender(s), 0);
  ddItemDelete(s, a);
  ddItemDelete(s, b);  // never drawn: free at once
  int32_t c1 = sprite(2);
  EXPECT_EQ(c1, b);
  int32_t c2 = sprite(2);
  EXPECT_EQ(c2, 2);  // a's slot waits for the pass that erases it
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(sprite(2), a);
  EXPECT_EQ(ddItemSetLayer(s, 99, 1), -3);
}

// Through hundreds of items (the table grows many times), deletions of drawn and undrawn items
// and passes in between, every new item takes the first slot that is neither in use nor still on
// the screen, as a search from slot 0 finds it; the items keep their state when the table moves.
TEST_F(SceneItems, NewItemsTakeTheFirstFreeSlotAsTheTableGrows) {
  std::uniform_int_distribution<int> op(0, 19), coord(0, 60);
  std::vector<int32_t> live;
  for (int step = 0; step < 3000; ++step) {
    const int k = op(rng);
    if (k < 11 || live.empty()) {
      size_t first = 0;
      while (first < s->items.size() &&
             (s->items[first].flags & (DD_ITEM_USED | DD_ITEM_DRAWN)) != 0)
        ++first;
      const int32_t id = sprite(2 + k % 3);
      ASSERT_EQ(id, static_cast<int32_t>(first)) << "step " << step;
      live.push_back(id);
    } else if (k < 16) {
      const size_t at = static_cast<size_t>(coord(rng)) % live.size();
      ddItemDelete(s, live[at]);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (k < 19) {
      const int32_t id = live[static_cast<size_t>(coord(rng)) % live.size()];
      ASSERT_EQ(ddItemMove(s, id, 0, coord(rng), coord(rng)), 0);
    } else {
      ASSERT_EQ(ddSceneRender(s), 0);
    }
  }
  EXPECT_GT(s->items.size(), 300u);
  // What the scene shows is its items as they stand, whatever moved in memory.
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_TRUE(checkRepaint(c, st).empty());
}

TEST_F(SceneItems, GroupsAndChildren) {
  RlePart* t = art.parts(rng, 2, {1, -40, 0, -41});
  int32_t g = -1;
  const uint8_t table[256] = {};
  ASSERT_EQ(ddItemCreateGroup(s, &g, 3, 4, 2, t, -1, -1), 0);
  const std::vector<int32_t>& kids = s->items[static_cast<size_t>(g)].children;
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(kids[0], -1);
  EXPECT_EQ(ddItemGetZ(s, kids[1]), 40);
  EXPECT_EQ(ddItemGetZ(s, kids[3]), 41);
  // Effects, masks and layers reach the children.
  uint8_t mask[8 * 64];  // covers every part: 64 x 64
  std::fill(std::begin(mask), std::end(mask), 0xFF);
  ddItemSetClusterColour(s, g, 1, table, 9);
  ddItemSetMask(s, g, mask, 64);
  ddItemSetLayer(s, g, 4);
  for (int32_t k : {kids[1], kids[3]}) {
    const DdItem& c = s->items[static_cast<size_t>(k)];
    EXPECT_NE(c.flags & DD_ITEM_CLUSTER, 0u);
    EXPECT_EQ(c.clusterFirst, 9);
    EXPECT_EQ(c.mask, mask);
    EXPECT_EQ(c.effLayer, 4);
  }
  // Moving the group moves and shows the children at the parts' offsets.
  ASSERT_EQ(ddItemMove(s, g, 1, 20, 20), 0);
  const DdItem& c1 = s->items[static_cast<size_t>(kids[1])];
  EXPECT_EQ(c1.x, 20 + t[4 + 1].x);
  EXPECT_EQ(c1.frame, 1);
  EXPECT_EQ(ddItemIsShown(s, kids[1]), 1);
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_TRUE(checkRepaint(c, st).empty());
  // A new table whose codes differ between frames fails and changes nothing.
  RlePart* bad = art.parts(rng, 2, {-50, 0});
  bad[2].z = -51;
  size_t before = s->items.size();
  std::vector<int32_t> kept = kids;
  EXPECT_EQ(ddItemSetSource(s, g, 2, 2, bad, DD_SRC_GROUP, -1, -1), ERR_INVDATA);
  EXPECT_EQ(s->items.size(), before);
  EXPECT_EQ(s->items[static_cast<size_t>(g)].children, kept);
  int32_t g2 = -1;
  EXPECT_EQ(ddItemCreateGroup(s, &g2, 3, 2, 2, bad, -1, -1), ERR_INVDATA);
  for (size_t i = before; i < s->items.size(); ++i)
    EXPECT_EQ(s->items[i].flags & DD_ITEM_USED, 0u);
  // Deleting the group deletes its children.
  ddItemDelete(s, g);
  EXPECT_EQ(ddItemIsShown(s, kept[1]), 0);
  EXPECT_EQ(s->items[static_cast<size_t>(kept[1])].flags & DD_ITEM_USED, 0u);
}

// A frame whose parts end before a child's part gives that child an empty frame.
TEST_F(SceneItems, GroupFramesEndingEarly) {
  RlePart* t = art.parts(rng, 2, {0, -30});
  t[2 + 0].sprite = nullptr;  // frame 1 ends at once
  int32_t g = -1;
  ASSERT_EQ(ddItemCreateGroup(s, &g, 3, 2, 2, t, -1, -1), 0);
  int32_t child = s->items[static_cast<size_t>(g)].children[1];
  ASSERT_GE(child, 0);
  ASSERT_EQ(ddItemMove(s, g, 1, 10, 10), 0);
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(s->items[static_cast<size_t>(child)].drawnWidth, 0);
  EXPECT_TRUE(checkRepaint(c, st).empty());
}

TEST_F(SceneItems, SortingASharedTableAgainKeepsItsOrder) {
  RlePart* t = art.parts(rng, 1, {1, 5, 1, 0, 5});
  int32_t a = -1, b = -1;
  ASSERT_EQ(ddItemCreate(s, &a, 1, 1, nullptr, DD_SRC_PARTS, -1, -1, 0), 0);
  ASSERT_EQ(ddItemSetSource(s, a, 5, 1, t, DD_SRC_PARTS, -1, -1), 0);
  std::vector<RlePart> once(t, t + 5);
  EXPECT_EQ(once[0].z, 5);
  EXPECT_EQ(once[4].z, 0);
  ASSERT_EQ(ddItemCreate(s, &b, 1, 1, nullptr, DD_SRC_PARTS, -1, -1, 0), 0);
  ASSERT_EQ(ddItemSetSource(s, b, 5, 1, t, DD_SRC_PARTS, -1, -1), 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(t[k].sprite, once[static_cast<size_t>(k)].sprite);
}

// Destroying a scene deletes its items; after a mode set it leaves the new surfaces alone.
TEST(SceneLife, DestroyAfterModeSet) {
  Config c;
  auto st = std::make_unique<Stage>(c);
  Art art;
  std::mt19937 rng(1);
  int32_t id = -1;
  ASSERT_EQ(ddItemCreate(st->s(), &id, 1, 1, art.frames(rng, 1), DD_SRC_SPRITES, -1, -1, 0), 0);
  DdDisplay* d = st->d();
  ASSERT_EQ(ddSetMode(d, 0x8, 0, 0, 8, c.w, c.h, nullptr, 0, 0), 0);
  ASSERT_FALSE(d->spare);
  kv::DevSurface* work = d->work.get();
  st->scene.reset();
  EXPECT_EQ(d->work.get(), work);
  EXPECT_EQ(ddFillRect(d, 0, 0, 4, 4, 9), 0);
  // Destroyed while attached: the display gets its work surface back, holding the picture.
  DdScene* again = nullptr;
  ASSERT_EQ(ddSceneCreate(&again, d), 0);
  kv::DevSurface* composition = d->spare.get();
  ddSceneDestroy(again);
  EXPECT_EQ(d->work.get(), composition);
  EXPECT_FALSE(d->spare);
}

TEST(SceneLife, XlatTablesOn16Bits) {
  Config c;
  c.screenBits = 16;
  c.workDepth = 16;
  Stage st(c);
  Art art;
  std::mt19937 rng(4);
  int32_t id = -1;
  const RleSprite* sp = solid(art, 6, 6, 20);
  ASSERT_EQ(ddItemCreate(st.s(), &id, 1, 1, &sp, DD_SRC_SPRITES, -1, -1, 0), 0);
  uint8_t xlat[256];
  for (int i = 0; i < 256; ++i) xlat[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(ddItemSetXlat(st.s(), id, xlat, nullptr), 0);
  ASSERT_TRUE(st.s()->items[static_cast<size_t>(id)].pixel16);
  ASSERT_EQ(ddItemMove(st.s(), id, 0, 3, 3), 0);
  ASSERT_EQ(ddSceneRender(st.s()), 0);
  EXPECT_EQ(st.d()->spare->buffer().pixel(4, 4), st.d()->pixel16.get()[21]);
  const uint8_t* previous = nullptr;
  ASSERT_EQ(ddItemSetXlat(st.s(), id, nullptr, &previous), 0);
  EXPECT_EQ(previous, xlat);
  EXPECT_FALSE(st.s()->items[static_cast<size_t>(id)].pixel16);
  ASSERT_EQ(ddItemSetXlat(st.s(), id, xlat, nullptr), 0);
  ddItemDelete(st.s(), id);  // the table goes with the item
  EXPECT_FALSE(st.s()->items[static_cast<size_t>(id)].pixel16);
  // Effects do nothing on 16-bit work surfaces.
  int32_t other = -1;
  ASSERT_EQ(ddItemCreate(st.s(), &other, 1, 1, &sp, DD_SRC_SPRITES, -1, -1, 0), 0);
  EXPECT_EQ(ddItemSetNoise(st.s(), other, 1, 2), 0);
  EXPECT_EQ(st.s()->items[static_cast<size_t>(other)].flags & DD_ITEM_NOISE, 0u);
  // DIB strips go through the pixel table, skipping the key.
  DibPtr dib(dibCreate(4, 4, 8, 256, 1));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) *dibPixelPtr(dib.get(), nullptr, x, y) = x == 0 ? 0 : 30;
  int32_t strip = -1;
  ASSERT_EQ(ddItemCreate(st.s(), &strip, 1, 1, dib.get(), DD_SRC_DIB, -1, -1, 0), 0);
  ASSERT_EQ(ddItemMove(st.s(), strip, 0, 40, 40), 0);
  uint32_t under = st.d()->work->buffer().pixel(40, 40);
  ASSERT_EQ(ddSceneRender(st.s()), 0);
  EXPECT_EQ(st.d()->spare->buffer().pixel(41, 41), st.d()->pixel16.get()[30]);
  EXPECT_EQ(st.d()->spare->buffer().pixel(40, 40), under);
  EXPECT_TRUE(checkRepaint(c, st).empty());
}

// Frame items: thickness 1 and 2, negative sizes, plain drawing under a display in XOR mode.
TEST_F(SceneItems, FrameItems) {
  DdFrameStyle styles[2];
  styles[0].colour = 200;
  styles[1].colour = 201;
  styles[1].thickness = 2;
  int32_t f = -1;
  ASSERT_EQ(ddItemCreateFrame(s, &f, 1, 2, styles), 0);
  ddItemSetSize(s, f, 10, 8);
  ASSERT_EQ(ddItemMove(s, f, 0, 20, 10), 0);
  ddSetRop(st.d(), 7);
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(ddSetRop(st.d(), 7), 7);
  auto expectFrame = [&](int32_t l, int32_t t, int32_t w, int32_t h, int32_t n, uint32_t colour) {
    for (int32_t y = t - 1; y <= t + h; ++y)
      for (int32_t x = l - 1; x <= l + w; ++x) {
        bool inside = x >= l && x < l + w && y >= t && y < t + h;
        bool edge = inside && (x < l + n || x >= l + w - n || y < t + n || y >= t + h - n);
        if (edge)
          EXPECT_EQ(composed(x, y), colour) << x << "," << y;
        else
          EXPECT_EQ(composed(x, y), background(x, y)) << x << "," << y;
      }
  };
  expectFrame(20, 10, 10, 8, 1, 200);
  // Thickness 2, extending left and up from the position.
  ASSERT_EQ(ddItemMove(s, f, 1, 50, 40), 0);
  ddItemSetSize(s, f, -12, -9);
  ASSERT_EQ(ddSceneRender(s), 0);
  expectFrame(39, 32, 12, 9, 2, 201);
  EXPECT_EQ(composed(25, 10), background(25, 10));  // the old frame is gone
  EXPECT_TRUE(checkRepaint(c, st).empty());
}

// The mask plane lies at the item's position, not at the sprite's packed box: a sprite with 3
// clear columns and 2 clear rows at its top left, under a mask of item columns 0-4 and rows 0-3.
TEST_F(SceneItems, MaskStartsAtTheItemNotTheBox) {
  DibPtr dib(dibCreate(10, 6, 8, 256, 1));
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x)
      *dibPixelPtr(dib.get(), nullptr, x, y) = x >= 3 && y >= 2 ? 60 : 0;
  RleSprite* packed = nullptr;
  ASSERT_EQ(rlePack(&packed, dib.get(), nullptr, 0), 0);
  art.sprites.emplace_back(packed);
  const RleSprite* sp = packed;
  ASSERT_EQ(rleReadHeader(sp).x, 3);
  ASSERT_EQ(rleReadHeader(sp).y, 2);
  const uint8_t mask[6 * 2] = {0xF8, 0, 0xF8, 0, 0xF8, 0, 0xF8, 0, 0, 0, 0, 0};
  int32_t id = -1;
  ASSERT_EQ(ddItemCreate(s, &id, 1, 1, &sp, DD_SRC_SPRITES, -1, -1, 0), 0);
  ddItemSetMask(s, id, mask, 16);
  ASSERT_EQ(ddItemMove(s, id, 0, 50, 10), 0);
  ASSERT_EQ(ddSceneRender(s), 0);
  for (int32_t y = 10; y < 16; ++y)
    for (int32_t x = 50; x < 60; ++x) {
      const bool drawn = x >= 53 && x <= 54 && y >= 12 && y <= 13;
      EXPECT_EQ(composed(x, y), drawn ? 60u : background(x, y)) << x << "," << y;
    }
}

// Frames one and two pixels across, extending right or left, and one row high extending up: each
// covers exactly its box, so a selection frame dragged a pixel either way never vanishes.
TEST_F(SceneItems, FramesOfOneAndTwoPixels) {
  const struct {
    int32_t w, h;
    DibRect box;  // at position (30, 20)
  } cases[] = {
      {-1, 6, {30, 20, 1, 6}},  {1, 6, {30, 20, 1, 6}},   {-2, 6, {29, 20, 2, 6}},
      {2, 6, {30, 20, 2, 6}},   {10, -1, {30, 20, 10, 1}}, {-1, -1, {30, 20, 1, 1}},
  };
  DdFrameStyle style;
  style.colour = 77;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    int32_t f = -1;
    ASSERT_EQ(ddItemCreateFrame(s, &f, 1, 1, &style), 0);
    ddItemSetSize(s, f, c.w, c.h);
    ASSERT_EQ(ddItemMove(s, f, 0, 30, 20), 0);
    ASSERT_EQ(ddSceneRender(s), 0);
    for (int32_t y = 16; y < 30; ++y)
      for (int32_t x = 25; x < 44; ++x) {
        const bool in = x >= c.box.x && x < c.box.x + c.box.w && y >= c.box.y && y < c.box.y + c.box.h;
        ASSERT_EQ(composed(x, y), in ? 77u : background(x, y)) << x << "," << y;
      }
    ddItemDelete(s, f);
    ASSERT_EQ(ddSceneRender(s), 0);
  }
}

// Caller-drawn items of equal z: each new one goes after those of its z, so the first made is
// drawn last, in front; moved to another z and back, an item goes behind or in front of the
// others of that z by the direction it came from.
TEST_F(SceneItems, CallerDrawnItemsOfEqualZ) {
  Boxy colours[3] = {{101}, {102}, {103}};
  int32_t id[3];
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(ddItemCreateCallback(s, &id[k], 5, boxDraw, 12, 12, &colours[k]), 0);
    ASSERT_EQ(ddItemMove(s, id[k], 0, 20 + 2 * k, 20 + 2 * k), 0);
  }
  int32_t sp = sprite(5);
  EXPECT_EQ(order(s), (std::vector<int32_t>{sp, id[0], id[1], id[2]}));
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(composed(26, 26), 101u);  // all three overlap here: the first made is in front
  // Down from a greater z: after the items of equal z (behind them all).
  ddItemSetZ(s, id[0], 9);
  ddItemSetZ(s, id[0], 5);
  EXPECT_EQ(order(s), (std::vector<int32_t>{sp, id[1], id[2], id[0]}));
  // Up from a smaller z: before the items of equal z, the ordinary one included (in front).
  ddItemSetZ(s, id[2], 1);
  ddItemSetZ(s, id[2], 5);
  EXPECT_EQ(order(s), (std::vector<int32_t>{id[2], sp, id[1], id[0]}));
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(composed(26, 26), 103u);
  EXPECT_EQ(composed(24, 24), 102u);  // id[1] lies over id[0]
  // Up from a smaller z, meeting a caller-drawn item of that z first: stops before it.
  ddItemSetZ(s, id[1], 1);
  ddItemSetZ(s, id[1], 5);
  EXPECT_EQ(order(s), (std::vector<int32_t>{id[1], id[2], sp, id[0]}));
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(composed(26, 26), 102u);
  EXPECT_TRUE(checkRepaint(c, st).empty());
}

TEST_F(SceneItems, LineItemsFollowTheLayerScroll) {
  DdLineData line{150, 10, 10, 30, 20};
  int32_t id = -1;
  ASSERT_EQ(ddItemCreateCallback(s, &id, 10, ddLineItemDraw, 21, 11, &line), 0);
  ddItemSetLayer(s, id, 3);
  ASSERT_EQ(ddItemMove(s, id, 0, 10, 10), 0);
  ddSceneLayerScroll(s, 3, 4, 2, nullptr);
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(composed(14, 12), 150u);
  EXPECT_EQ(composed(34, 22), 150u);
  EXPECT_EQ(composed(10, 10), background(10, 10));
  EXPECT_TRUE(checkRepaint(c, st).empty());
}

// Cluster colours blend with what lies below; masks keep pixels out; noise shows a displaced copy
// of the background inside the sprite's shape.
TEST_F(SceneItems, ClusterMaskAndNoise) {
  const RleSprite* red = solid(art, 8, 8, 60);
  uint8_t shade[256];
  for (int i = 0; i < 256; ++i) shade[i] = static_cast<uint8_t>(255 - i);
  int32_t shadow = -1;
  ASSERT_EQ(ddItemCreate(s, &shadow, 1, 1, &red, DD_SRC_SPRITES, -1, -1, 0), 0);
  EXPECT_EQ(ddItemSetClusterColour(s, shadow, 1, shade, 60), 0);
  ASSERT_EQ(ddItemMove(s, shadow, 0, 10, 10), 0);
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(composed(12, 12), 255 - background(12, 12));
  // Redrawn over itself (an item moving across it), it still blends only once.
  int32_t mover = -1;
  const RleSprite* blue = solid(art, 3, 3, 90);
  ASSERT_EQ(ddItemCreate(s, &mover, 5, 1, &blue, DD_SRC_SPRITES, -1, -1, 0), 0);
  for (int32_t x = 4; x < 20; x += 3) {
    ASSERT_EQ(ddItemMove(s, mover, 0, x, 12), 0);
    ASSERT_EQ(ddSceneRender(s), 0);
  }
  EXPECT_EQ(composed(16, 16), 255 - background(16, 16));
  EXPECT_TRUE(checkRepaint(c, st).empty());

  uint8_t mask[8 * 2];
  for (size_t i = 0; i < sizeof mask; ++i) mask[i] = 0xAA;  // every other column
  int32_t masked = -1;
  ASSERT_EQ(ddItemCreate(s, &masked, 1, 1, &red, DD_SRC_SPRITES, -1, -1, 0), 0);
  ddItemSetMask(s, masked, mask, 16);
  ASSERT_EQ(ddItemMove(s, masked, 0, 40, 40), 0);
  ASSERT_EQ(ddSceneRender(s), 0);
  EXPECT_EQ(composed(40, 41), 60u);
  EXPECT_EQ(composed(41, 41), background(41, 41));

  int32_t noisy = -1;
  const RleSprite* big = solid(art, 12, 12, 70);
  ASSERT_EQ(ddItemCreate(s, &noisy, 1, 1, &big, DD_SRC_SPRITES, -1, -1, 0), 0);
  EXPECT_EQ(ddItemSetNoise(s, noisy, 1, 1), 0);
  rleNoiseSeed(5);
  ASSERT_EQ(ddItemMove(s, noisy, 0, 60, 30), 0);
  ASSERT_EQ(ddSceneRender(s), 0);
  int fromBelow = 0;
  for (int32_t y = 31; y < 41; ++y)
    for (int32_t x = 61; x < 71; ++x) {
      EXPECT_NE(composed(x, y), 70u);
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || composed(x, y) == background(x + dx, y + dy);
      fromBelow += near;
    }
  EXPECT_EQ(fromBelow, 100);
  EXPECT_EQ(composed(60, 30), background(60, 30));  // the margin is left alone
}

}  // namespace

// The z order against the walk its rule describes (from the item's place down past every item it
// passes, else up), through creates of ordinary and caller-drawn items on three z values (ties
// everywhere), moves in the order, deletions whose slots come back with their old place, and
// passes between them: the order is the walk's after every change, and after each pass every
// item knows its place (the pass draws by it).
TEST_F(SceneItems, ZOrderIsTheWalksThroughTiesMovesAndReusedSlots) {
  std::vector<int32_t> walk;   // slots by place
  std::vector<int32_t> zOf;    // by slot
  std::vector<char> drawnBy;   // by slot: caller-drawn
  auto passes = [&](int32_t self, int32_t z, int32_t other, bool lower) {
    const int32_t oz = zOf[static_cast<size_t>(other)];
    if (lower ? oz > z : oz < z) return true;
    return oz == z && !drawnBy[static_cast<size_t>(self)] && drawnBy[static_cast<size_t>(other)];
  };
  auto setZ = [&](int32_t id, int32_t z) {
    const auto from = static_cast<size_t>(std::find(walk.begin(), walk.end(), id) - walk.begin());
    size_t to = from;
    while (to > 0 && passes(id, z, walk[to - 1], true)) --to;
    if (to == from)
      while (to + 1 < walk.size() && passes(id, z, walk[to + 1], false)) ++to;
    walk.erase(walk.begin() + static_cast<std::ptrdiff_t>(from));
    walk.insert(walk.begin() + static_cast<std::ptrdiff_t>(to), id);
    zOf[static_cast<size_t>(id)] = z;
  };
  auto made = [&](int32_t id, bool callback) {
    if (static_cast<size_t>(id) == walk.size()) {  // a new slot starts at the end
      walk.push_back(id);
      zOf.push_back(INT32_MAX);
      drawnBy.push_back(0);
    }
    drawnBy[static_cast<size_t>(id)] = callback;
  };
  Boxy boxes[3] = {{201}, {202}, {203}};
  std::uniform_int_distribution<int> op(0, 19), zs(1, 3), at(0, 60);
  std::vector<int32_t> live;
  for (int step = 0; step < 1500; ++step) {
    const int k = op(rng);
    const int32_t z = zs(rng);
    if (k < 6 || live.empty()) {
      const int32_t id = sprite(z);
      made(id, false);
      setZ(id, z);
      ASSERT_EQ(ddItemMove(s, id, 0, at(rng), at(rng)), 0);
      live.push_back(id);
    } else if (k < 8) {
      int32_t id = -1;
      ASSERT_EQ(ddItemCreateCallback(s, &id, z, boxDraw, 9, 9, &boxes[z - 1]), 0);
      made(id, true);
      setZ(id, z);
      ASSERT_EQ(ddItemMove(s, id, 0, at(rng), at(rng)), 0);
      live.push_back(id);
    } else if (k < 15) {
      const int32_t id = live[static_cast<size_t>(at(rng)) % live.size()];
      ddItemSetZ(s, id, z);
      setZ(id, z);
    } else if (k < 18) {
      const size_t i = static_cast<size_t>(at(rng)) % live.size();
      ddItemDelete(s, live[i]);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ASSERT_EQ(ddSceneRender(s), 0);
      for (size_t i = 0; i < walk.size(); ++i)
        ASSERT_EQ(s->items[static_cast<size_t>(walk[i])].zIndex, static_cast<int32_t>(i))
            << "step " << step;
    }
    ASSERT_EQ(order(s), walk) << "step " << step;
  }
  EXPECT_GT(walk.size(), 100u);
}
