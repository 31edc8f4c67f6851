// The tree bar's preview: which database and offset each class shows from, the logo's return
// after 5 s of the fake clock, sticky previews, and requests the mission holds back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/doc/missiondoc.h"
#include "editor/seams/clock.h"
#include "editor/shell/preview.h"
#include "lib/rdb/rdb.h"
#include "tests/editor/support/missionfake.h"
#include "tests/support/testutil.h"

namespace {

// Records each call as a line, "LOGO" or entry 12's name and the vertical offset, so one vector
// checks both what was shown and in which order; `last` keeps the whole latest sprite for field
// checks.
struct View : IPreviewView {
  std::vector<std::string> shown;
  PreviewSprite last;
  void ShowLogo() override { shown.push_back("LOGO"); }
  void ShowSprite(const PreviewSprite& s) override {
    last = s;
    shown.push_back(s.list[12].name + " " + std::to_string(s.offsetY));
  }
};

struct HeldMission : kvtest::FakeMission {
  using FakeMission::FakeMission;
  bool held = false;
  // The test sets `held` to decide whether the mission reports a placement in progress.
  bool PlacementPending() const override { return held; }
};

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two databases, BOAT and OTHER, each holding one section-29 record named "<name>_pic", so a
    // sprite name of that form finds a record and any other name finds none.
    for (const char* n : {"BOAT", "OTHER"}) {
      dbs.push_back(cRdb32::New(dir.file(n).c_str(), RDB_CREATE));
      const char bytes[4] = {1, 2, 3, 4};
      dbs.back()->RecPut(29, (std::string(n) + "_pic").c_str(), bytes, sizeof bytes, nullptr, 0);
    }
  }
  CPreviewModel model() {
    return CPreviewModel(
        view,
        [this](const PreviewQuery& q) {
          queries.push_back(q);
          ObjSpriteList l;
          l[12].name = name;
          return std::optional<ObjSpriteList>(l);
        },
        [this](const char* n) -> cRdb32* {
          const std::string s(n);
          // Only BOAT and OTHER resolve; any other database name gives null.
          return s == "BOAT" ? dbs[0].get() : s == "OTHER" ? dbs[1].get() : nullptr;
        },
        &clock);
  }
  // Values A = 2 and B = 5 differ, so a query shows which of them went where.
  static PreviewRequest request(int cls, int sticky, int subtype = 0) {
    PreviewRequest r;
    r.classCode = cls;
    r.subtype = subtype;
    r.valueA = 2;
    r.valueB = 5;
    r.sticky = sticky;
    return r;
  }

  kvtest::TempDir dir;
  std::vector<RdbPtr> dbs;
  View view;
  FakeClock clock{100};
  std::string name = "BOAT_pic";
  std::vector<PreviewQuery> queries;
};

TEST(PreviewTable, DatabaseAndOffsetByClass) {
  struct Row {
    int cls, subtype;
    const char* db;  // "" the mission's working database, null: the logo
    int offset;
  };
  const Row rows[] = {{10, 0, "", -10},         {20, 3, "BOAT", -10},    {50, 0, "NATURE", -10},
                      {90, 224, "", -20},       {90, 221, "OTHER", -20}, {140, 0, "NATURE", -10},
                      {270, 0, "NATURE", -20},  {300, 0, "NATURE", -20}, {280, 0, "NATURE", 0},
                      {290, 0, "NATURE", 0},    {370, 0, "OTHER", 0},    {420, 0, "OTHER", 0},
                      {430, 0, "OTHER", 0},     {1000, 57, "OBJECT", -10},
                      {3002, 0, "Editor", -20}, {3001, 1045, nullptr, 0}, {3011, 0, nullptr, 0}};
  for (const Row& r : rows) {
    const PreviewClass* c = PreviewClassOf(r.cls, r.subtype);
    if (r.db == nullptr) {
      EXPECT_EQ(c, nullptr) << r.cls;
      continue;
    }
    ASSERT_NE(c, nullptr) << r.cls;
    // A class with a null database compares as "", which the rows use for the mission's working
    // database.
    EXPECT_EQ(std::string(c->database ? c->database : ""), r.db) << r.cls;
    EXPECT_EQ(c->offset, r.offset) << r.cls;
  }
}

TEST_F(Preview, TheLogoReturnsFiveSecondsAfterTheLastRequest) {
  CPreviewModel m = model();
  const PreviewRequest boat = request(20, 0);
  m.Request(&boat);
  clock.Advance(3000);
  m.Request(&boat);
  // The clock reads 8000, 4900 ms after the second request at 3100, so the timer keeps the sprite;
  // after 200 more it is 5100 ms and the logo returns.
  clock.Advance(4900);
  m.OnTimer();
  EXPECT_EQ(view.shown, (std::vector<std::string>{"BOAT_pic -10", "BOAT_pic -10"}));
  clock.Advance(200);
  m.OnTimer();
  EXPECT_EQ(view.shown.back(), "LOGO");
  EXPECT_FALSE(m.LogoPending());
  // The query carries (subtype, b, a) and the database row's offset went to the view.
  ASSERT_FALSE(queries.empty());
  EXPECT_EQ(queries[0].b, 5);
  EXPECT_EQ(queries[0].a, 2);
  // Section 29 is where SetUp stored the pictures.
  EXPECT_EQ(view.last.mediaType, 29);
}

TEST_F(Preview, StickyPreviewsStayAndEmptyRequestsBringTheLogo) {
  CPreviewModel m = model();
  const PreviewRequest sticky = request(20, 1);
  const PreviewRequest hover = request(20, 0);
  m.Request(&sticky);
  // While the sticky preview stands, the hover, the empty request and the timer after 6000 ms all
  // leave it.
  m.Request(&hover);
  m.Request(nullptr);
  clock.Advance(6000);
  m.OnTimer();
  EXPECT_EQ(view.shown, (std::vector<std::string>{"BOAT_pic -10"}));
  EXPECT_TRUE(m.Sticky());
  // ShowLogo ends the stickiness, so the hover shows again and the empty request brings the logo
  // at once.
  m.ShowLogo();  // the tool was reset
  m.Request(&hover);
  m.Request(nullptr);  // at once, without waiting
  EXPECT_EQ(view.shown.back(), "LOGO");
  EXPECT_EQ(view.shown, (std::vector<std::string>{"BOAT_pic -10", "LOGO", "BOAT_pic -10", "LOGO"}));
}

TEST_F(Preview, ClassesWithoutPictureAndMissingRecordsShowTheLogo) {
  CPreviewModel m = model();
  const PreviewRequest contour = request(3001, 1, 1045);
  // Class 3001 with subtype 1045 has no preview class in the table, so the logo is shown.
  m.Request(&contour);
  EXPECT_EQ(view.shown, (std::vector<std::string>{"LOGO"}));
  name = "no_such_sprite";
  const PreviewRequest boat = request(20, 0);
  m.Request(&boat);
  EXPECT_EQ(view.shown.back(), "LOGO");
  // A container's list is asked by its type (value A) in place of the subtype.
  name = "OTHER_pic";
  const PreviewRequest box = request(420, 0, 254);
  m.Request(&box);
  // The query's subtype is value A, 2, and not the 254 given.
  EXPECT_EQ(queries.back().subtype, 2);
  EXPECT_EQ(view.shown.back(), "OTHER_pic 0");
}

TEST_F(Preview, AMissionPlacingAToolHoldsBackHoverPreviews) {
  CPreviewModel m = model();
  HeldMission mission("/g/CUSTOM/reef.nvd");
  mission.held = true;
  PreviewRequest hover = request(20, 0);
  hover.mission = &mission;
  m.Request(&hover);
  EXPECT_TRUE(view.shown.empty());
  hover.sticky = 1;
  // Sticky requests pass even while the mission holds back hovers, and the sprite's palette is the
  // mission itself.
  m.Request(&hover);
  EXPECT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.last.palette, &mission);
}

}  // namespace
