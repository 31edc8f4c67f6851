#include "editor/objects/ddsprite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "mediacache/rdbspr.h"
#include "scene/ddscene.h"
#include "tests/mediacache/records.h"
#include "tests/scene/scene_oracle.h"

namespace {

using mctest::Params;

// A database with one sprite of each type:
//   "SEQ"    M_SSPR of three 10 x 8 frames SQ0..SQ2
//   "MULTI"  M_MSPR of two frames from two directions, p x q = 16 x 12
//   "RS"     M_RSPR over the three-frame ribbon "RIBBON" (8 x 5), durations 4, 90, 4
//   "RS1"    M_RSPR over the one-frame ribbon "RIB1": a duration table of one
//   "RIBBON" the ribbon itself, as M_QSPR
struct SpriteDb {
  mctest::TestDb t{"SPRITES"};
  SpriteDb() {
    for (int k = 0; k < 3; ++k) mctest::putSprite(t, "SQ" + std::to_string(k), 10, 8, 20 + k);
    t.put(M_SSPR, "SEQ", mctest::ssprRecord("SQ", 1, 0, 3));
    for (const char* n : {"MA", "MB", "MC", "MD"}) mctest::putSprite(t, n, 6, 6, 40);
    t.put(M_MSPR, "MULTI",
          mctest::msprRecord(
              {{{1, 2, 0, "MA"}, {3, 4, 0, "MB"}}, {{1, 2, 0, "MC"}, {3, 4, 0, "MD"}}}),
          Params{2, 2, 16, 12});
    const auto a = mctest::sprite(8, 5, 1), b = mctest::sprite(8, 5, 2),
               c = mctest::sprite(8, 5, 3);
    t.put(M_SPR, "RIBBON", mctest::cat({a, b, c}), Params{8, 5, 0, 0, 0, 3});
    t.put(M_RSPR, "RS", mctest::rsprRecord("RIBBON", "", 0, 0, 4, {{1, 0, 90}}));
    t.put(M_SPR, "RIB1", a, Params{8, 5, 0, 0, 0, 1});
    t.put(M_RSPR, "RS1", mctest::rsprRecord("RIB1", "", 0, 0, 70, {}));
  }
  cRdb32* get() const { return t.get(); }
};

class SpriteTest : public ::testing::Test {
 protected:
  SpriteTest() {
    cfg.w = 64;
    cfg.h = 48;
    stage = std::make_unique<scenetest::Stage>(cfg);
  }
  DdScene* scene() { return stage->s(); }
  const void* source(const CDdSprite& s) {
    return scene()->items[static_cast<size_t>(s.Item())].source;
  }
  int usedItems() {
    int n = 0;
    for (const DdItem& it : scene()->items)
      if ((it.flags & DD_ITEM_USED) != 0) ++n;
    return n;
  }
  // Steps and draws; the scene must render whatever the sprite shows.
  void stepAndRender(CDdSprite& s, int steps) {
    for (int i = 0; i < steps; ++i) s.NextFrame(scene(), 0, {4, 4});
    EXPECT_EQ(excRun([&] { ddSceneRender(scene()); }), 0);
  }

  SpriteDb db;
  scenetest::Config cfg;
  std::unique_ptr<scenetest::Stage> stage;
};

TEST_F(SpriteTest, EachTypeLoadsItsFramesSizesAndPeriod) {
  struct Case {
    int type;
    const char* name;
    int param;
    int frames, width, height, directions, period;
    bool itemSource;  // the item shows the loaded frames
  } cases[] = {
      {M_SSPR, "SEQ", 0, 3, 10, 8, 0, 200, true},
      {M_MSPR, "MULTI", 3, 2, 16, 12, 2, 200, false},
      {M_RSPR, "RS", 0, 3, 8, 5, 0, 90, true},
      {M_RSPR, "RS1", 0, 1, 8, 5, 0, 200, true},  // one duration: no second value to take
      {M_QSPR, "RIBBON", 0, 3, 8, 5, 0, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDdSprite s;
    ASSERT_EQ(s.AddToScene(scene(), 5, c.type), 0);
    ASSERT_GE(s.Item(), 0);
    ASSERT_EQ(s.Load(scene(), db.get(), c.type, c.param, c.name, 9), 0);
    EXPECT_EQ(s.Type(), c.type);
    EXPECT_EQ(s.Name(), c.name);
    EXPECT_EQ(s.FrameCount(), c.frames);
    EXPECT_EQ(s.Width(), c.width);
    EXPECT_EQ(s.Height(), c.height);
    EXPECT_EQ(s.Directions(), c.directions);
    EXPECT_EQ(s.FrameParam(), c.param);
    EXPECT_EQ(s.Period(), c.period);
    EXPECT_EQ(s.First(), 0);
    EXPECT_EQ(s.Last(), c.frames);
    EXPECT_EQ(s.Current(), 0);
    EXPECT_EQ(s.Layer(), 9);
    EXPECT_EQ(ddItemGetZ(scene(), s.Item()), 9);
    ASSERT_NE(s.FirstFrame(), nullptr);
    if (c.itemSource) {
      const void* frames = c.type == M_SSPR ? static_cast<const void*>(s.Sequence()->frames.data())
                                            : static_cast<const void*>(s.Frames()->frames.data());
      EXPECT_EQ(source(s), frames);
    } else {
      EXPECT_EQ(source(s), nullptr);
    }
    stepAndRender(s, 2);
    s.Free(scene());
    EXPECT_EQ(s.Item(), -1);
    EXPECT_EQ(s.FrameParam(), 0);
    EXPECT_EQ(usedItems(), 0);
  }
}

TEST_F(SpriteTest, NeverLoadedHasNoItemAndFreeOnlyResets) {
  CDdSprite s;
  EXPECT_EQ(s.Item(), -1);
  EXPECT_EQ(s.Type(), M_SSPR);
  EXPECT_EQ(s.Period(), 200);
  EXPECT_EQ(s.FirstFrame(), nullptr);
  s.Free(nullptr);
  s.Free(scene());
  EXPECT_EQ(s.Item(), -1);
  EXPECT_EQ(usedItems(), 0);
  // A type without an item kind makes nothing; loading one is refused.
  EXPECT_EQ(s.AddToScene(scene(), 3, 99), 0);
  EXPECT_EQ(s.Item(), -1);
  EXPECT_EQ(s.Layer(), 3);
  EXPECT_EQ(s.Load(scene(), db.get(), 99, 0, "SEQ", -1), ERR_PARAM);
}

TEST_F(SpriteTest, FramesCycleThroughTheCountAndWaitForThePeriod) {
  CDdSprite s;
  s.AddToScene(scene(), 1, M_SSPR);
  ASSERT_EQ(s.Load(scene(), db.get(), M_SSPR, 0, "SEQ", -1), 0);
  // Tick 0 always steps: 0, 1, 2 and the count (shown as frame 0), then 0 again.
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) got.push_back(s.NextFrame(scene(), 0, {1, 1}));
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 0, 1}));
  // Ticks 100 ms apart with the period of 200 change the frame once.
  const int at = s.Current();
  EXPECT_EQ(s.NextFrame(scene(), 5000, {1, 1}), at + 1);
  EXPECT_EQ(s.NextFrame(scene(), 5100, {1, 1}), at + 1);
  EXPECT_EQ(s.NextFrame(scene(), 5200, {1, 1}), (at + 2) % 4);
  // Across the clock's wrap.
  s.SetCurrent(0);
  s.NextFrame(scene(), 0xFFFFFFF0u, {1, 1});
  EXPECT_EQ(s.NextFrame(scene(), 0x00000020u, {1, 1}), 1);  // 48 ms later: too early
  EXPECT_EQ(s.NextFrame(scene(), 0x000000C0u, {1, 1}), 2);
  s.Free(scene());
}

// A step that leaves the picture's frame and place as they are gives the scene nothing to draw.
TEST_F(SpriteTest, AStepThatChangesNothingLeavesTheSceneAlone) {
  CDdSprite s;
  s.AddToScene(scene(), 1, M_SSPR);
  ASSERT_EQ(s.Load(scene(), db.get(), M_SSPR, 0, "SEQ", -1), 0);
  s.SetRange(0, 0);
  s.NextFrame(scene(), 0, {1, 1});  // placed and shown
  ASSERT_EQ(ddSceneRender(scene()), 0);
  const struct {
    const char* what;
    DdPoint at;
    int last;  // of the range 0..last
    bool draws;
  } steps[] = {
      {"a still picture where it is", {1, 1}, 0, false},
      {"moved", {5, 1}, 0, true},
      {"still again", {5, 1}, 0, false},
      {"two frames: the step shows the current one, frame 0", {5, 1}, 1, false},
      {"the next step shows frame 1", {5, 1}, 1, true},
  };
  uint32_t tick = 1000;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    s.SetRange(0, step.last);
    s.NextFrame(scene(), tick += 1000, step.at);
    EXPECT_EQ(!scene()->pending.empty(), step.draws);
    ASSERT_EQ(ddSceneRender(scene()), 0);
  }
  s.Free(scene());
}

TEST_F(SpriteTest, AttachLetsGoOfALoadedObjectAndNeverOfAnAttachedOne) {
  RdbSSprPtr mine = rdbSSprLoad(db.get(), "SEQ", 0, 1);
  RdbQSprPtr other = rdbQSprLoad(db.get(), "RIBBON", 0, 1);
  ASSERT_TRUE(mine && other);
  CDdSprite s;
  s.AddToScene(scene(), 1, M_SSPR);
  ASSERT_EQ(s.Load(scene(), db.get(), M_QSPR, 0, "RIBBON", -1), 0);
  ASSERT_EQ(s.Attach(scene(), mine.get(), 4), 0);
  EXPECT_EQ(s.Name(), "");
  EXPECT_EQ(s.Type(), M_SSPR);
  EXPECT_EQ(s.Sequence(), mine.get());
  EXPECT_EQ(s.Frames(), nullptr);
  EXPECT_EQ(source(s), mine->frames.data());
  EXPECT_EQ(s.Layer(), 4);
  stepAndRender(s, 1);
  // Over an attached object: the caller's objects stay the caller's (ASan sees a wrong free).
  ASSERT_EQ(s.Attach(scene(), other.get(), -1), 0);
  EXPECT_EQ(s.Frames(), other.get());
  EXPECT_EQ(source(s), other->frames.data());
  EXPECT_EQ(s.FrameCount(), 3);
  stepAndRender(s, 1);
  s.Free(scene());
  EXPECT_EQ(mine->frames.size(), 3u);
}

TEST_F(SpriteTest, AMultiDirectionLoadKeepsTheItemsFramesUntilAnAttach) {
  CDdSprite s;
  s.AddToScene(scene(), 1, M_SSPR);
  ASSERT_EQ(s.Load(scene(), db.get(), M_SSPR, 0, "SEQ", -1), 0);
  const void* before = source(s);
  ASSERT_EQ(s.Load(scene(), db.get(), M_MSPR, 1, "MULTI", -1), 0);
  EXPECT_EQ(source(s), before);
  EXPECT_EQ(s.Sequence(), nullptr);
  // The frames the item still shows stay alive: the scene draws them.
  stepAndRender(s, 3);
  RdbMSprPtr multi = rdbMSprLoad(db.get(), "MULTI", 3, 0, 1);
  ASSERT_TRUE(multi);
  ASSERT_EQ(s.Attach(scene(), multi.get(), 7, -1), 0);
  EXPECT_EQ(source(s), multi->entries.data());
  EXPECT_EQ(s.FrameParam(), 7);
  EXPECT_EQ(s.Directions(), 2);
  stepAndRender(s, 2);
  s.Free(scene());
  EXPECT_EQ(usedItems(), 0);
}

TEST_F(SpriteTest, AFailedLoadLeavesTheSpriteAsItWas) {
  CDdSprite s;
  s.AddToScene(scene(), 1, M_SSPR);
  ASSERT_EQ(s.Load(scene(), db.get(), M_RSPR, 0, "RS", -1), 0);
  const void* before = source(s);
  EXPECT_EQ(s.Load(scene(), db.get(), M_SSPR, 0, "ABSENT", -1), ERR_NOTFOUND);
  EXPECT_EQ(s.Load(scene(), nullptr, M_SSPR, 0, "SEQ", -1), ERR_PARAM);
  EXPECT_EQ(s.Type(), M_RSPR);
  EXPECT_EQ(s.Name(), "RS");
  EXPECT_EQ(s.Period(), 90);
  EXPECT_EQ(source(s), before);
  stepAndRender(s, 2);
  s.Free(scene());
}

}  // namespace
