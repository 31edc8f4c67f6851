// The level bar's rules, the tick and the progress pacing, and where File > Open sends a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/seams/clock.h"
#include "editor/shell/levelbar.h"
#include "editor/shell/openroute.h"
#include "editor/shell/timing.h"
#include "lib/exc/exc.h"

namespace {

struct Notices {
  std::vector<std::string> seen;
  void attach(CLevelSliders& bar) {
    bar.onLevelChanged = [this](int v) { seen.push_back("level " + std::to_string(v)); };
    bar.onLayerChanged = [this](int v) { seen.push_back("layer " + std::to_string(v)); };
  }
};

TEST(LevelBar, ToolLimitsByClassAndSubtype) {
  struct Row {
    int cls, subtype;
    bool sets;
    SliderLimits limits;
  };
  const Row rows[] = {
      {3001, 1045, true, {1, 2, 0, 4}}, {3001, 1046, true, {1, 4, 0, 0}},
      {3001, 1047, true, {0, 0, 0, 0}}, {3001, 1048, true, {0, 0, 0, 0}},
      {3001, 1044, false, {}},          {3002, 7, true, {0, 0, 0, 5}},
      {3003, 0, true, {0, 5, 0, 5}},    {3004, 1040, true, {1, 2, 0, 5}},
      {3004, 1041, true, {1, 2, 0, 0}}, {3004, 1042, false, {}},
      {3005, 0, true, {0, 0, 0, 5}},    {3006, 0, true, {1, 1, 0, 0}},
      {3007, 0, true, {0, 0, 0, 0}},    {3008, 0, true, {1, 2, 0, 0}},
      {20, 3, true, {0, 0, 0, 5}},      {1000, 57, true, {0, 0, 0, 5}},
  };
  for (const Row& r : rows) {
    SliderLimits got{9, 9, 9, 9};
    EXPECT_EQ(ToolSliderLimits(r.cls, r.subtype, &got), r.sets) << r.cls << " " << r.subtype;
    if (r.sets) {
      EXPECT_EQ(got, r.limits) << r.cls << " " << r.subtype;
    }
  }
}

TEST(LevelBar, LevelAndLayerNeverSumAboveFive) {
  CLevelSliders bar;
  bar.ResetTool();
  ASSERT_TRUE(bar.SetLayer(3, false));
  EXPECT_FALSE(bar.SetLevel(3, true));  // 3 + 3 = 6
  EXPECT_EQ(bar.GetLevel(), 0);
  EXPECT_TRUE(bar.SetLevel(2, false));
  EXPECT_FALSE(bar.SetLayer(4, false));  // the layer needs only the sum
  EXPECT_EQ(bar.GetLayer(), 3);
  // Until a tool or a reset sets them, the limits hold the level at 0.
  CLevelSliders fresh;
  EXPECT_FALSE(fresh.SetLevel(1, false));
  EXPECT_TRUE(fresh.SetLayer(5, false));
}

TEST(LevelBar, ToolsClampTheSlidersAndNotifyTheView) {
  CLevelSliders bar;
  Notices n;
  n.attach(bar);
  bar.ResetTool();
  bar.SelectTool(3006, 0);  // crack: level 0..0, layer 1..1
  bar.SelectTool(3003, 0);  // eraser after the crack: wider, nothing moves
  EXPECT_EQ(bar.Limits(), FullSliderLimits());
  bar.SetLevel(2, false);
  bar.SetLayer(0, false);
  n.seen.clear();
  bar.SelectTool(3006, 0);
  EXPECT_EQ(n.seen, (std::vector<std::string>{"level 0", "layer 1"}));
  EXPECT_EQ(bar.GetLevel(), 0);
  EXPECT_EQ(bar.GetLayer(), 1);

  // A contour of subtype 1044 keeps the crack's limits.
  bar.SelectTool(3001, 1044);
  EXPECT_EQ(bar.Limits(), (SliderLimits{1, 1, 0, 0}));
  // A view's failure does not stop the bar.
  bar.onLevelChanged = [](int) { EXC_THROW(ERR_INVDATA); };
  bar.ResetTool();
  EXPECT_TRUE(bar.SetLevel(4, true));
  EXPECT_EQ(bar.GetLevel(), 4);
}

TEST(Timing, FiveQuickProgressStepsTakeAboutSixtyMilliseconds) {
  FakeClock clock(1000);
  std::vector<uint32_t> waits;
  CProgressTimer p(&clock, [&](uint32_t ms) {
    waits.push_back(ms);
    clock.Advance(ms);
  });
  EXPECT_FALSE(p.Step());  // no display yet
  p.Begin(20);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(p.Step());
  EXPECT_EQ(waits, (std::vector<uint32_t>{20, 20, 20}));
  EXPECT_EQ(clock.Milliseconds(), 1060u);
  p.End();
  EXPECT_FALSE(p.Step());
}

TEST(Timing, TicksAreCountedWhileTheFrameIsInactive) {
  CIdleTick tick;
  EXPECT_EQ(tick.OnTimer(true), 1);
  EXPECT_EQ(tick.OnTimer(false), -1);  // a modal dialog is up
  EXPECT_EQ(tick.OnTimer(false), -1);
  EXPECT_EQ(tick.OnTimer(true), 4);    // the first tick after it carries the advanced count
}

TEST(OpenRoute, ByExtension) {
  struct Row {
    const char* path;
    OpenRoute route;
    bool ask;
  };
  const Row rows[] = {
      {"/game/CUSTOM/reef.nvd", OPEN_ROUTE_MISSION, true},
      {"/game/CUSTOM/REEF.NVD", OPEN_ROUTE_MISSION, true},  // as the database layer writes it
      {"/game/SYSTEM/strategs.nvd", OPEN_ROUTE_AI_DATABASE, true},
      {"C:\\game\\SYSTEM\\StRaTeGs.nvd", OPEN_ROUTE_AI_DATABASE, true},
      {"/game/SYSTEM/STRATEGS.NVD", OPEN_ROUTE_AI_DATABASE, true},
      {"/game/CUSTOM/reef.Nvd", OPEN_ROUTE_MISSION, true},
      {"/work/all.wrs", OPEN_ROUTE_WORKSPACE, true},
      {"/work/all.WRS", OPEN_ROUTE_WORKSPACE, true},
      {"/work/BOSS.ARB", OPEN_ROUTE_TEMPLATE, false},
      {"/work/boss.arb", OPEN_ROUTE_TEMPLATE, false},
      {"/work/t.tct", OPEN_ROUTE_TEMPLATE, false},
      {"/work/s.stg", OPEN_ROUTE_TEMPLATE, false},
      {"/work/f.flt", OPEN_ROUTE_TEMPLATE, false},
      {"/work/notes.txt", OPEN_ROUTE_TEMPLATE, false},
      {"/work.d/noext", OPEN_ROUTE_TEMPLATE, true},
  };
  for (const Row& r : rows) {
    const OpenRouting got = OpenRouteOf(r.path);
    EXPECT_EQ(got.route, r.route) << r.path;
    EXPECT_EQ(got.askTree, r.ask) << r.path;
  }
}

// A mission is saved under a name that ends in ".nvd" in either case; a name typed without it
// gets the extension the database layer writes. Names that differ only in ASCII case are one.
TEST(OpenRoute, MissionSaveNamesAndNamesOfEitherCase) {
  const struct {
    const char* chosen;
    const char* saved;
  } saves[] = {
      {"/game/CUSTOM/newone", "/game/CUSTOM/newone.NVD"},
      {"/game/CUSTOM/newone.nvd", "/game/CUSTOM/newone.nvd"},
      {"/game/CUSTOM/newone.NvD", "/game/CUSTOM/newone.NvD"},
      {"/game/CUSTOM/reef.v2", "/game/CUSTOM/reef.v2.NVD"},
      {"/game/my.nvd/reef", "/game/my.nvd/reef.NVD"},  // a folder's extension is no file's
      {"C:\\game\\reef", "C:\\game\\reef.NVD"},
      {"", ""},
  };
  for (const auto& c : saves) EXPECT_EQ(MissionSavePath(c.chosen), c.saved) << c.chosen;
  const struct {
    const char* a;
    const char* b;
    bool same;
  } names[] = {
      {"/game/CUSTOM/newone.NVD", "/game/CUSTOM/newone.nvd", true},
      {"/game/custom/NEWONE.nvd", "/game/CUSTOM/newone.NVD", true},
      {"/game/CUSTOM/newone.NVD", "/game/CUSTOM/newone.NVD", true},
      {"/game/CUSTOM/newone.NVD", "/game/CUSTOM/newone1.NVD", false},
      {"/game/CUSTOM/\xC3\x89.nvd", "/game/CUSTOM/\xC3\xA9.nvd", false},  // only ASCII letters fold
  };
  for (const auto& n : names) EXPECT_EQ(SamePathIgnoringCase(n.a, n.b), n.same) << n.a << " " << n.b;
}

}  // namespace
