// Animated scene sprites: rows loaded through the media cache, the frame clock, channels shown
// and hidden, the draw procedure they attach, and operations before and after the object.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "mediacache/rdbspr.h"
#include "scene3d/s3dproc.h"
#include "tests/scene3d/sprite_fixture.h"

using namespace sprtest;

namespace {

constexpr uint16_t kShownFrames = S3D_CH_FRAMES | S3D_CH_SHOWN;

// A sprite with one row of the record, created and loaded.
struct OneRow {
  SpriteStage st;
  cSceneSprite sp;
  explicit OneRow(const std::vector<int32_t>& durations, bool masked = false, int rows = 2) {
    st.timed("T", durations, masked);
    sp.SetScene(&st.s);
    EXPECT_EQ(sp.Create(nullptr, 3, 4, this, 0, 0, rows), 0);
    EXPECT_EQ(sp.LoadRow(0, st.cache, "T", M_TSPR), 0);
  }
  SceneSpriteRow& row() { return *sp.Row(0); }
};

}  // namespace

TEST(SceneSprite, NextFrameRules) {
  struct Case {
    int32_t first, last, current, n;
    bool wrap;
    int32_t next;
  } cases[] = {
      {2, 2, 0, 5, false, 0},   // first = last: stays
      {1, 3, 3, 5, false, 1},   // at the last frame: back to the first
      {1, 3, 1, 5, false, 2},   // forwards
      {3, 1, 3, 5, false, 2},   // backwards
      {3, 1, 2, 5, false, 1},
      {3, 1, 4, 5, true, 0},    // wrap range 3, 4, 0, 1: after the end comes 0
      {3, 1, 0, 5, true, 1},
      {1, 3, 0, 5, true, 4},    // wrap with first < last runs downwards round 0
      {1, 3, 4, 5, true, 3},
      {1, 3, 4, 5, false, 0},   // a frame set past the range walks round into it
      {3, 1, 0, 5, false, 4},   // never below 0
      {0, 0, 0, 0, false, 0},   // no frames
  };
  for (const Case& c : cases)
    EXPECT_EQ(sceneSpriteNextFrame(c.first, c.last, c.current, c.n, c.wrap), c.next)
        << c.first << " " << c.last << " " << c.current << " wrap " << c.wrap;
}

TEST(SceneSprite, RowsComeFromTheMediaCache) {
  SpriteStage st;
  st.timed("T", {5, 6, 7});
  st.timed("E", {});
  cSceneSprite a, b;
  a.SetScene(&st.s);
  b.SetScene(&st.s);
  ASSERT_EQ(a.Create(nullptr, 0, 0, nullptr, 0, 0, 3), 0);
  ASSERT_EQ(b.Create(nullptr, 0, 0, nullptr, 0, 0, 1), 0);
  ASSERT_EQ(a.LoadRow(1, st.cache, "T", M_TSPR), 0);
  ASSERT_EQ(b.LoadRow(0, st.cache, "T", M_TSPR), 0);
  const SceneSpriteRow& r = *a.Row(1);
  // One object for every request of the record.
  EXPECT_EQ(r.sprite, b.Row(0)->sprite);
  EXPECT_EQ(r.sprite, rdbCacheFind(st.cache, M_TSPR, "T", -1, nullptr, nullptr));
  EXPECT_EQ(r.remaining, (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(r.name, "T");
  EXPECT_EQ(r.mediaType, M_TSPR);
  EXPECT_EQ(r.last, 2);
  EXPECT_TRUE(r.flags & SSPR_LOADED);
  // Loaded, the channel has the frames but does not show them.
  const SceneObj& o = st.s.objs[a.GetObj()];
  EXPECT_EQ(o.chanCount, 3);
  EXPECT_EQ(o.chans[1].frames, r.sprite->frames.data());
  EXPECT_EQ(st.chan(a, 1).bits & kShownFrames, S3D_CH_FRAMES);
  EXPECT_EQ(o.width, 8);  // the widest frame
  // Freeing empties the row and the channel; the record stays cached.
  EXPECT_EQ(a.FreeRow(1), 0);
  EXPECT_EQ(a.Row(1)->sprite, nullptr);
  EXPECT_EQ(o.chans[1].frames, nullptr);
  EXPECT_EQ(a.FreeRow(1), -1);  // empty now
  EXPECT_NE(rdbCacheFind(st.cache, M_TSPR, "T", -1, nullptr, nullptr), nullptr);
  // Failures: a missing record, another media type, a bad row; the row stays as it was.
  EXPECT_EQ(a.LoadRow(0, st.cache, "absent", M_TSPR), -1);
  EXPECT_EQ(a.LoadRow(0, st.cache, "f0", M_SPR), -1);
  EXPECT_EQ(a.LoadRow(3, st.cache, "T", M_TSPR), -1);
  EXPECT_EQ(a.LoadRow(-1, st.cache, "T", M_TSPR), -1);
  EXPECT_EQ(a.Row(0)->sprite, nullptr);
  // A record without frames loads but cannot play.
  EXPECT_EQ(a.LoadRow(2, st.cache, "E", M_TSPR), 0);
  EXPECT_EQ(a.Play(2, 0), -1);
  EXPECT_EQ(a.SetFrame(2, 0), -1);
  EXPECT_EQ(a.SetRange(2, 0, 0, 0), -1);
}

TEST(SceneSprite, PlayShowsTheChannelAndTheObject) {
  OneRow t({10, 20, 30});
  const SceneObj& o = t.st.s.objs[t.sp.GetObj()];
  EXPECT_EQ(o.hide, 1);  // created hidden
  EXPECT_EQ(t.sp.Play(1, 0), -1);  // empty row
  ASSERT_EQ(t.sp.Play(0, 100), 0);
  EXPECT_EQ(t.st.chan(t.sp, 0).bits & kShownFrames, kShownFrames);
  EXPECT_EQ(o.hide, 0);
  EXPECT_EQ(t.sp.playing, 1u);
  // Playing again fails and changes nothing.
  EXPECT_EQ(t.sp.Play(0, 999), -1);
  EXPECT_EQ(t.row().lastTime, 100);
  // Stop hides the channel; the object stays.
  EXPECT_EQ(t.sp.Stop(0), 0);
  EXPECT_EQ(t.st.chan(t.sp, 0).bits & kShownFrames, S3D_CH_FRAMES);
  EXPECT_EQ(t.sp.playing, 0u);
  EXPECT_EQ(t.sp.Stop(0), 0);  // not playing: nothing to do
  EXPECT_EQ(t.sp.Stop(2), -1);
  // Held hidden: Play leaves the object hidden until Show.
  t.sp.Hide();
  EXPECT_EQ(o.hide, 1);
  ASSERT_EQ(t.sp.Play(0, 0), 0);
  EXPECT_EQ(o.hide, 1);
  EXPECT_EQ(t.sp.Show(0), 1);
  EXPECT_EQ(t.sp.heldHidden, 0);
  EXPECT_EQ(o.hide, 0);
}

// Tick tables: durations 10, 20, 30, 40 played at time 1000; each step gives the time and the
// frame the row is on after it (-1: the row has stopped).
TEST(SceneSprite, TickTables) {
  struct Case {
    const char* what;
    int endMode;
    bool catchUp;
    int32_t delay;
    std::vector<std::pair<int32_t, int32_t>> steps;
  } cases[] = {
      {"one frame per tick", 0, false, 0,
       {{1005, 0}, {1010, 1}, {1200, 2}, {1201, 2}, {1300, 3}, {1400, 0}}},
      {"end mode 1 stays on the last frame", 1, false, 0,
       {{1010, 1}, {1030, 2}, {1060, 3}, {1100, 3}, {5000, 3}}},
      {"end mode 2 stops after the last frame's time", 2, false, 0,
       {{1010, 1}, {1030, 2}, {1060, 3}, {1099, 3}, {1100, -1}, {2000, -1}}},
      {"catch up lands where the time runs out", 0, true, 0,
       {{1035, 2}, {1061, 3}, {1300, 0}}},
      {"catch up stops early on the last frame", 1, true, 0, {{5000, 3}, {9000, 3}}},
      {"start delay", 0, false, 25, {{1020, 0}, {1034, 0}, {1035, 1}}},
  };
  for (const Case& c : cases) {
    OneRow t({10, 20, 30, 40});
    t.row().endMode = static_cast<uint8_t>(c.endMode);
    if (c.catchUp) t.row().flags |= SSPR_CATCHUP;
    t.row().startDelay = c.delay;
    ModelRow m;
    m.dur = {10, 20, 30, 40};
    m.rem = {10, 20, 30, 40};
    m.last = 3;
    m.endMode = c.endMode;
    m.catchUp = c.catchUp;
    m.delay = c.delay;
    ASSERT_EQ(t.sp.Play(0, 1000), 0);
    EXPECT_EQ(t.st.chan(t.sp, 0).bits & S3D_CH_SHOWN, c.delay ? 0 : S3D_CH_SHOWN) << c.what;
    int32_t prev = 1000;
    for (const auto& [time, frame] : c.steps) {
      ASSERT_EQ(t.sp.Tick(time), 0);
      m.tick(time - prev);
      prev = time;
      const bool plays = t.sp.playing & 1;
      EXPECT_EQ(plays ? t.row().current : -1, frame) << c.what << " at " << time;
      EXPECT_EQ(plays ? t.row().current : -1, m.stopped ? -1 : m.current) << c.what;
      if (plays) {
        EXPECT_EQ(t.st.chan(t.sp, 0).frame, frame) << c.what << " channel at " << time;
        EXPECT_EQ(t.row().remaining[static_cast<size_t>(frame)], m.rem[static_cast<size_t>(frame)])
            << c.what << " at " << time;
      }
      EXPECT_EQ(t.st.chan(t.sp, 0).bits & S3D_CH_SHOWN,
                (plays && t.row().startDelay == 0) ? S3D_CH_SHOWN : 0)
          << c.what << " at " << time;
    }
  }
}

TEST(SceneSprite, RowsTheClockPassesOver) {
  OneRow t({10, 20}, false, 34);
  for (int r : {1, 33}) ASSERT_EQ(t.sp.LoadRow(r, t.st.cache, "T", M_TSPR), 0);
  ASSERT_EQ(t.sp.Play(0, 0), 0);
  ASSERT_EQ(t.sp.Play(33, 0), 0);
  ASSERT_EQ(t.sp.Tick(10), 0);
  EXPECT_EQ(t.row().current, 1);
  EXPECT_EQ(t.sp.Row(33)->current, 0);  // beyond row 31
  ASSERT_EQ(t.sp.Stop(33), 0);
  t.row().flags |= SSPR_PAUSED;
  ASSERT_EQ(t.sp.Tick(100), 0);
  EXPECT_EQ(t.row().current, 1);
  t.row().flags &= static_cast<uint16_t>(~SSPR_PAUSED);
  ASSERT_EQ(t.sp.Tick(120), 0);  // 110 units since the last tick
  EXPECT_EQ(t.row().current, 0);
}

TEST(SceneSprite, FirstAndLastEqualKeepTheFrame) {
  OneRow t({10, 20, 30});
  ASSERT_EQ(t.sp.SetRange(0, 1, 1, 0), 0);
  ASSERT_EQ(t.sp.Play(0, 0), 0);
  t.row().remaining[1] = 3;
  ASSERT_EQ(t.sp.Tick(3), 0);
  EXPECT_EQ(t.row().current, 1);
  EXPECT_EQ(t.row().remaining[1], 20);
}

TEST(SceneSprite, SetRangeAndSetFrame) {
  OneRow t({10, 20, 30, 40, 50});
  ASSERT_EQ(t.sp.Play(0, 0), 0);
  t.row().remaining[0] = 1;
  // Plain range: a..b; the old frame's time is reset and the row stops.
  ASSERT_EQ(t.sp.SetRange(0, 1, 3, 0), 0);
  EXPECT_EQ(t.row().remaining[0], 10);
  EXPECT_EQ(t.sp.playing, 0u);
  EXPECT_EQ(t.row().current, 1);
  std::vector<int> seen;
  for (int k = 0; k < 4; ++k) {
    seen.push_back(t.sp.NextFrame(0));
    t.row().current = seen.back();
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 1, 2}));
  // Wrap range 3..1: 3, 4, 0, 1, then 3 again.
  ASSERT_EQ(t.sp.SetRange(0, 1, 3, 1), 0);
  EXPECT_EQ(t.row().first, 3);
  EXPECT_EQ(t.row().last, 1);
  seen.clear();
  for (int k = 0; k < 5; ++k) {
    seen.push_back(t.sp.NextFrame(0));
    t.row().current = seen.back();
  }
  EXPECT_EQ(seen, (std::vector<int>{4, 0, 1, 3, 4}));
  // Bad ranges change nothing.
  for (auto [a, b] : {std::pair{-1, 2}, {1, -1}, {5, 1}, {1, 5}})
    EXPECT_EQ(t.sp.SetRange(0, a, b, 0), -1) << a << " " << b;
  EXPECT_EQ(t.sp.SetRange(1, 0, 1, 0), -1);  // empty row
  // SetFrame takes frames of the list only.
  EXPECT_EQ(t.sp.SetFrame(0, 4), 0);
  EXPECT_EQ(t.row().current, 4);
  for (int32_t f : {5, -1, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(t.sp.SetFrame(0, f), -1) << f;
    EXPECT_EQ(t.row().current, 4);
  }
  // A frame outside the range walks round into it, staying inside the list.
  ASSERT_EQ(t.sp.SetRange(0, 3, 1, 0), 0);
  ASSERT_EQ(t.sp.SetFrame(0, 0), 0);
  ASSERT_EQ(t.sp.Play(0, 0), 0);
  for (int32_t time = 50; time <= 600; time += 50) {
    ASSERT_EQ(t.sp.Tick(time), 0);
    ASSERT_GE(t.row().current, 0);
    ASSERT_LT(t.row().current, 5);
  }
}

// Stored durations of 0 or less count as 1, so the catch-up ends; times are taken modulo 2^32.
TEST(SceneSprite, DurationsBelowOneAndWrappingTimes) {
  OneRow t({0, -5, INT32_MIN, 3});
  EXPECT_EQ(t.row().remaining, (std::vector<int32_t>{1, 1, 1, 3}));
  t.row().flags |= SSPR_CATCHUP;
  ASSERT_EQ(t.sp.Play(0, INT32_MAX - 2), 0);
  // 9 units later, across the wrap of the clock.
  ASSERT_EQ(t.sp.Tick(INT32_MIN + 6), 0);
  ModelRow m;
  m.dur = {0, -5, INT32_MIN, 3};
  m.rem = {1, 1, 1, 3};
  m.last = 3;
  m.catchUp = true;
  m.tick(9);
  EXPECT_EQ(t.row().current, m.current);
  EXPECT_EQ(t.row().remaining[static_cast<size_t>(m.current)], m.rem[static_cast<size_t>(m.current)]);
  // A clock that goes back gives the current frame more time; it does not move the row.
  const int32_t before = t.row().current;
  ASSERT_EQ(t.sp.Tick(INT32_MIN), 0);
  EXPECT_EQ(t.row().current, before);
}

// A long gap costs bounded work and lands where walking every frame would.
TEST(SceneSprite, LongGapsLandWhereTheWalkWould) {
  std::mt19937 rng(24);
  for (int round = 0; round < 60; ++round) {
    const int n = 1 + static_cast<int>(rng() % 6);
    std::vector<int32_t> durations;
    for (int k = 0; k < n; ++k) durations.push_back(static_cast<int32_t>(rng() % 9) - 2);
    OneRow t(durations);
    SceneSpriteRow& r = t.row();
    ModelRow m;
    m.dur = durations;
    for (int32_t v : durations) m.rem.push_back(v < 1 ? 1 : v);
    m.last = n - 1;
    m.catchUp = true;
    r.flags |= SSPR_CATCHUP;
    if (n > 2 && (rng() & 1)) {
      const int32_t a = static_cast<int32_t>(rng() % n), b = static_cast<int32_t>(rng() % n);
      const bool wrap = rng() & 1;
      ASSERT_EQ(t.sp.SetRange(0, a, b, wrap), 0);
      m.first = r.first;
      m.last = r.last;
      m.wrap = wrap;
      m.current = r.current;
    }
    ASSERT_EQ(t.sp.Play(0, 0), 0);
    // Gaps the model can walk (up to 2 million units) and one it cannot.
    int32_t time = 0;
    for (int step = 0; step < 3; ++step) {
      const int32_t gap = static_cast<int32_t>(rng() % 2000000);
      time += gap;
      ASSERT_EQ(t.sp.Tick(time), 0);
      m.tick(gap);
      ASSERT_EQ(r.current, m.current) << "round " << round << " step " << step;
      ASSERT_EQ(r.remaining[static_cast<size_t>(r.current)], m.rem[static_cast<size_t>(m.current)]);
    }
  }
  // The longest gap a 32-bit clock has, over frames of 1: over at once.
  OneRow t({1, 1, 1, 2});
  t.row().flags |= SSPR_CATCHUP;
  ASSERT_EQ(t.sp.Play(0, 0), 0);
  ASSERT_EQ(t.sp.Tick(INT32_MAX), 0);
  // Whole turns of 5 units change nothing: the walk ends as one of INT32_MAX mod 5 + 5 would.
  ModelRow m;
  m.dur = {1, 1, 1, 2};
  m.rem = {1, 1, 1, 2};
  m.last = 3;
  m.catchUp = true;
  m.tick(INT32_MAX % 5 + 5);  // the same phase, a turn and a bit
  EXPECT_EQ(t.row().current, m.current);
  EXPECT_EQ(t.row().remaining[static_cast<size_t>(m.current)], m.rem[static_cast<size_t>(m.current)]);
}

TEST(SceneSprite, DrawProcedureFollowsTheDrawRow) {
  OneRow t({10, 20}, true);
  ASSERT_EQ(t.sp.LoadRow(1, t.st.cache, "T", M_TSPR), 0);
  const SceneObj& o = t.st.s.objs[t.sp.GetObj()];
  ASSERT_EQ(t.sp.Play(0, 0), 0);
  EXPECT_TRUE(o.flags2 & S3D_OF2_PROCSET);
  EXPECT_EQ(o.proc, &cSceneSprite::DrawMask);
  EXPECT_EQ(o.procObject, &t.sp);
  EXPECT_EQ(t.sp.drawRow, 0);
  ASSERT_EQ(t.sp.Tick(10), 0);
  EXPECT_EQ(t.sp.drawFrame, 1);
  // The procedure drapes the mask of the draw frame: no scene here has a terrain sub-view, so
  // the output holds the image and no list.
  SceneDrawOut out;
  EXPECT_EQ(cSceneSprite::DrawMask(&t.st.s, t.sp.GetObj(), &out, &t.sp), 0);
  EXPECT_EQ(out.image, t.row().sprite->masks[1]);
  EXPECT_EQ(out.listCount, 0);
  // Without a mask for the frame there is nothing to draw.
  t.sp.drawFrame = 7;
  EXPECT_EQ(cSceneSprite::DrawMask(&t.st.s, t.sp.GetObj(), &out, &t.sp), S3D_PROC_NOTHING);
  EXPECT_EQ(cSceneSprite::DrawFixed(&t.st.s, t.sp.GetObj(), &out, &t.sp), S3D_PROC_NOTHING);
  // Detached: no procedure, and Play installs none.
  t.sp.DetachDraw();
  EXPECT_FALSE(o.flags2 & S3D_OF2_PROCSET);
  ASSERT_EQ(t.sp.Play(1, 0), 0);
  EXPECT_FALSE(o.flags2 & S3D_OF2_PROCSET);
  t.sp.AttachDraw();
  EXPECT_TRUE(o.flags2 & S3D_OF2_PROCSET);
  // Mode 1 needs the fixed image.
  t.sp.drawMode = 1;
  t.sp.DetachDraw();
  t.sp.AttachDraw();
  EXPECT_FALSE(o.flags2 & S3D_OF2_PROCSET);
  static const uint8_t image[32 * 32] = {};
  t.sp.fixedImage = image;
  t.sp.AttachDraw();
  EXPECT_EQ(o.proc, &cSceneSprite::DrawFixed);
  EXPECT_EQ(cSceneSprite::DrawFixed(&t.st.s, t.sp.GetObj(), &out, &t.sp), 0);
  EXPECT_EQ(out.image, image);
}

TEST(SceneSprite, StoppingRow14RemovesTheDrawProcedure) {
  OneRow t({10}, true, 15);
  ASSERT_EQ(t.sp.LoadRow(14, t.st.cache, "T", M_TSPR), 0);
  const SceneObj& o = t.st.s.objs[t.sp.GetObj()];
  ASSERT_EQ(t.sp.Play(14, 0), 0);
  ASSERT_TRUE(o.flags2 & S3D_OF2_PROCSET);
  ASSERT_EQ(t.sp.Stop(14), 0);
  EXPECT_FALSE(o.flags2 & S3D_OF2_PROCSET);
  EXPECT_EQ(t.sp.drawDetached, 0);
}

// Before Create (object -1) and after Destroy nothing reaches the scene's objects.
TEST(SceneSprite, OperationsWithoutAnObject) {
  SpriteStage st;
  st.timed("T", {10});
  cSceneSprite none;
  EXPECT_EQ(none.Create(nullptr, 0, 0, nullptr, 0, 0, 1), -1);  // no scene yet
  EXPECT_EQ(none.GetObj(), -1);
  none.SetScene(&st.s);
  // Another object at index 0, which a stray -1 must not reach.
  int32_t other = -1;
  ASSERT_EQ(st.s.ObjAdd(&other, 1, nullptr, 4, 4, 0, 0, nullptr), 0);
  const SceneObj before = st.s.objs[other];
  auto plain = [&](cSceneSprite& sp) {
    sp.SetPos(1, 2, 3);
    sp.SetAnchor(5, 6);
    sp.Hide();
    EXPECT_EQ(sp.Show(1), 0);
    sp.MarkRow(0);
    sp.AttachDraw();
    sp.DetachDraw();
    EXPECT_EQ(sp.Tick(100), -1);
    EXPECT_EQ(sp.SetFrame(0, 0), -1);
    EXPECT_EQ(sp.SetRange(0, 0, 0, 0), -1);
    EXPECT_EQ(sp.NextFrame(0), -1);
    EXPECT_EQ(sp.LoadRow(0, st.cache, "T", M_TSPR), -1);
    EXPECT_EQ(sp.Play(0, 0), -1);
    EXPECT_EQ(sp.Stop(0), -1);
    EXPECT_EQ(sp.FreeRow(0), -1);
    sp.Destroy();
  };
  plain(none);
  const SceneObj& after = st.s.objs[other];
  EXPECT_EQ(after.flags, before.flags);
  EXPECT_EQ(after.hide, before.hide);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.anchorX, before.anchorX);
  EXPECT_EQ(after.marked, before.marked);
  // Destroy deletes the object; the sprite then has none.
  cSceneSprite sp;
  sp.SetScene(&st.s);
  ASSERT_EQ(sp.Create(nullptr, 0, 0, nullptr, 0, 0, 1), 0);
  ASSERT_EQ(sp.LoadRow(0, st.cache, "T", M_TSPR), 0);
  const int32_t index = sp.GetObj();
  sp.Destroy();
  EXPECT_EQ(sp.GetObj(), -1);
  EXPECT_TRUE(st.s.objs[index].flags & S3D_OF_REMOVED);
  plain(sp);
  // Bad creations.
  EXPECT_EQ(sp.Create(nullptr, 0, 0, nullptr, 0, 0, -1), -1);
  EXPECT_EQ(sp.Create(nullptr, 0, 0, nullptr, 0, 0, 129), -1);
}

TEST(SceneSprite, PositionAnchorAndMarks) {
  OneRow t({10});
  const SceneObj& o = t.st.s.objs[t.sp.GetObj()];
  EXPECT_EQ(o.anchorX, 3);
  EXPECT_EQ(o.anchorY, 4);
  t.sp.SetPos(10, 20, 5);
  EXPECT_EQ(o.x, 10);
  EXPECT_EQ(o.z, 5);
  t.sp.SetAnchor(7, 8);
  EXPECT_EQ(o.anchorX, 7);
  t.sp.MarkRow(0);
  EXPECT_TRUE(t.st.chan(t.sp, 0).bits & S3D_CH_MARKED);
  EXPECT_TRUE(t.row().flags & SSPR_MARKED);
  EXPECT_EQ(o.marked, 1);
  t.sp.MarkRow(5);  // no such row
  EXPECT_EQ(o.marked, 1);
}
