// The shell's rules without a window: the placing tools' slider limits, the document selector's
// entries, where the hint goes, and the profile's configuration block.
#include <gtest/gtest.h>

#include "editor/shell/appconfig.h"
#include "editor/shell/docselect.h"
#include "editor/shell/hint.h"
#include "editor/shell/levels.h"
#include "platform/settings.h"
#include "tests/support/testutil.h"

namespace {

TEST(SliderLimits, EachToolSetsItsRangesOrLeavesThem) {
  struct Case {
    int cls, sub;
    bool changes;
    SliderLimits limits;
  } cases[] = {
      {3001, 1045, true, {1, 2, 0, 4}}, {3001, 1046, true, {1, 4, 0, 0}},
      {3001, 1047, true, {0, 0, 0, 0}}, {3001, 1048, true, {0, 0, 0, 0}},
      {3001, 1044, false, {}},          {3002, 7, true, {0, 0, 0, 5}},
      {3003, 0, true, {0, 5, 0, 5}},    {3004, 1040, true, {1, 2, 0, 5}},
      {3004, 1041, true, {1, 2, 0, 0}}, {3004, 1042, false, {}},
      {3005, 0, true, {0, 0, 0, 5}},    {3006, 0, true, {1, 1, 0, 0}},
      {3007, 0, true, {0, 0, 0, 0}},    {3008, 0, true, {1, 2, 0, 0}},
      {20, 3, true, {0, 0, 0, 5}},      {1000, 50, true, {0, 0, 0, 5}},
  };
  for (const Case& c : cases) {
    SliderLimits l{9, 9, 9, 9};
    EXPECT_EQ(ToolSliderLimits(c.cls, c.sub, &l), c.changes) << c.cls << "/" << c.sub;
    const SliderLimits expected = c.changes ? c.limits : SliderLimits{9, 9, 9, 9};
    EXPECT_EQ(l, expected) << c.cls << "/" << c.sub;
  }
}

TEST(SliderLimits, LevelAndLayerNeverExceedFive) {
  const SliderLimits all = FullSliderLimits();
  EXPECT_FALSE(LevelAccepted(all, 3, 3));  // layer 3: level 3 makes 6
  EXPECT_TRUE(LevelAccepted(all, 2, 3));
  EXPECT_FALSE(LevelAccepted({0, 5, 0, 0}, 1, 0));  // outside the tool's levels
  EXPECT_TRUE(LayerAccepted(1, 4));
  EXPECT_FALSE(LayerAccepted(2, 4));
}

TEST(DocSelect, StoredPathsWinOverNames) {
  DocSelectList list;
  list.Add("/a/map.nvd");
  list.Add("/b/map.nvd");
  list.Add("/c/map2.nvd");
  EXPECT_EQ(list.Items()[1].text, "map");
  // Two missions called map: the one asked for goes, not the first of the name.
  EXPECT_EQ(list.Remove("/b/map.nvd"), 1);
  ASSERT_EQ(list.Items().size(), 2u);
  EXPECT_EQ(list.Items()[0].path, "/a/map.nvd");
  // map and map2: selecting map selects map, whatever the order.
  DocSelectList prefix;
  prefix.Add("/c/map2.nvd");
  prefix.Add("/a/map.nvd");
  prefix.Select("/c/map2.nvd");
  EXPECT_EQ(prefix.Select("/a/map.nvd"), 1);
  EXPECT_EQ(prefix.SelectedPath(), "/a/map.nvd");
  // A path no entry stores falls back to the name, letter case aside; none: nothing happens.
  EXPECT_EQ(prefix.Select("/elsewhere/MAP2.NVD"), 0);
  EXPECT_EQ(prefix.Select("/x/other.nvd"), -1);
  EXPECT_EQ(prefix.Selection(), 0);
}

TEST(DocSelect, RemovingTheSelectionClearsIt) {
  DocSelectList list;
  list.Add("/a/one.nvd");
  list.Add("/a/two.nvd");
  list.Add("/a/three.nvd");
  list.Select("/a/two.nvd");
  list.Remove("/a/one.nvd");
  EXPECT_EQ(list.SelectedPath(), "/a/two.nvd");
  list.Remove("/a/two.nvd");
  EXPECT_EQ(list.Selection(), -1);
  EXPECT_EQ(DocSelectList::FileTitle("C:\\GAME\\CUSTOM\\Reef.nvd"), "Reef");
}

TEST(Hint, StaysInsideTheView) {
  // Text 50 x 12, cursor height 20, view 400 x 300: the hint is 60 x 16.
  struct Case {
    int x, y;
    HintRect r;
  } cases[] = {
      {10, 10, {10, 30, 60, 16}},     // below the cursor
      {380, 10, {340, 30, 60, 16}},   // ends at the right edge
      {10, 290, {10, 274, 60, 16}},   // above the cursor at the bottom
      {390, 295, {340, 279, 60, 16}}, // near the bottom-right corner: left of and above it
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceHint(50, 12, c.x, c.y, 20, 400, 300), c.r);
}

TEST(Profile, FirstStartDefaultsThenRoundTrip) {
  kvtest::TempDir dir;
  kv::SettingsStore store(dir.path(), "");
  EditorProfile profile;
  ReadEditorProfile(store, "/game/CUSTOM", &profile);
  EXPECT_EQ(profile.openPath, "/game/CUSTOM");
  EXPECT_EQ(profile.config.TreeBarWidth, 190);
  EXPECT_EQ(profile.config.UndoDepth, 20);
  EXPECT_EQ(profile.config.ReopenLast, 1);
  EXPECT_EQ(profile.config.TextFace(), "");
  profile.config.SetDefaultTextFormat();
  EXPECT_EQ(profile.config.TextFace(), "System");
  profile.config.TreeBarWidth = 230;
  profile.mediaPath = "/game/MEDIA/";
  ASSERT_EQ(WriteEditorProfile(store, profile), 0);
  EditorProfile back;
  ReadEditorProfile(store, "/elsewhere", &back);
  EXPECT_EQ(back.config, profile.config);
  EXPECT_EQ(back.mediaPath, "/game/MEDIA/");
  const auto block = profile.config.Encode();
  EXPECT_EQ(block.size(), 74u);
  EXPECT_EQ(block[0], 230);
  EXPECT_EQ(block[4], 20);   // undo depth
  EXPECT_EQ(block[5], 1);    // reserved
  EXPECT_EQ(block[10], 60);  // the format's size
}

TEST(Profile, AShortBlockOnlyReplacesItsBytes) {
  AppConfig config;
  const uint8_t four[] = {0x2C, 0x01, 0, 0};
  config.Overlay(four, sizeof four);
  EXPECT_EQ(config.TreeBarWidth, 300);
  EXPECT_EQ(config.ReopenLast, 1);
}

}  // namespace
