/*
 * Tests the region list of a fake map document: adding regions, picking the topmost one under a
 * point, showing and hiding them all, removing them, making new names and sending mouse messages
 * on. FakeRegion takes its rectangle from the record and uses it both as its position and as its
 * hit area in client pixels, and logs every selection and message into the fixture's log.
 * RegionTest's add builds a region record, gives the object to the document's manager, then
 * registers the raw pointer with doc.regions. names() reads the list's order back, with the last
 * entry lying on top, and takeLog empties the log so each expectation sees only new entries.
 */
#include "editor/objects/regionlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/tools/texts.h"
#include "platform/strtable.h"
#include "tests/editor/support/mapdoc_fake.h"
#include "tests/editor/support/objview_fake.h"

namespace {

using Strings = std::vector<std::string>;

// A region whose frame is its rectangle taken as client pixels; selections are logged.
class FakeRegion : public CRegionBase {
 public:
  explicit FakeRegion(Strings* log) : log_(log) {}
  // A record that TakeRecord rejects returns 0 before any field is read. Otherwise the four corner
  // fields become both pos_ and viewRect_, and the base Create finishes the object.
  int Create(IMapDoc* doc, int index, const uint8_t* rec, size_t length) override {
    if (TakeRecord(rec, length) != 0) return 0;
    classCode_ = OBJ_CLASS_REGION;
    pos_ = {params_.Get(OBJ_REGION_X0), params_.Get(OBJ_REGION_Y0), params_.Get(OBJ_REGION_X1),
            params_.Get(OBJ_REGION_Y1)};
    viewRect_ = pos_;  // its own hit test would accept the frame
    return CMapObj::Create(doc, index, rec, length);
  }
  // The rectangle is half-open: {0, 0, 10, 10} takes x and y from 0 to 9, so (10, 5) misses it and
  // (9, 9) hits it.
  int HitKind(int x, int y) override {
    return x >= pos_.left && x < pos_.right && y >= pos_.top && y < pos_.bottom ? 1 : 0;
  }
  // Answers 1 for a selection and 2 for a deselection; the Deselect test reads the 2 back through
  // the list. The point is logged as given, so the list's own selections show up as "-1,-1".
  int Select(int on, IObjView*, int x, int y) override {
    log_->push_back(RegionName() + (on ? " on " : " off ") + std::to_string(x) + "," +
                    std::to_string(y));
    return on ? 1 : 2;
  }
  // Showing and hiding only flip the record's visibility field, which RegionVisible reads in the
  // tests.
  void SetVisible(IObjView*) override { params_.Set(OBJ_REGION_VISIBLE, 1); }
  void SetHidden(IObjView*) override { params_.Set(OBJ_REGION_VISIBLE, 0); }
  // Every message is logged as "name msg code" before the base class handles it.
  int OnMessage(const ObjMsg& m) override {
    log_->push_back(RegionName() + " msg " + std::to_string(m.code));
    return CMapObj::OnMessage(m);
  }

 private:
  Strings* log_;
};

class RegionTest : public ::testing::Test {
 protected:
  // The list makes its names from the editor texts, and the naming test replaces one of them and
  // loads them again.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(EditorLoadTexts(&error)) << error;
  }
  // A region of the document's manager, added to the list.
  FakeRegion* add(const std::string& name, DdRect r, bool visible = true) {
    // The record carries the corners, the name and the visibility flag that FakeRegion::Create and
    // the list read.
    ObjRecord rec = ObjRecord::OfClass(OBJ_CLASS_REGION);
    rec.Set(OBJ_REGION_X0, r.left);
    rec.Set(OBJ_REGION_Y0, r.top);
    rec.Set(OBJ_REGION_X1, r.right);
    rec.Set(OBJ_REGION_Y1, r.bottom);
    rec.SetText(OBJ_REGION_NAME, name);
    rec.Set(OBJ_REGION_VISIBLE, visible ? 1 : 0);
    auto o = std::make_unique<FakeRegion>(&log);
    FakeRegion* raw = o.get();
    // The manager owns the object; the region list only keeps the raw pointer, so the object is
    // created from the record before the list sees it.
    doc.objects.AddObject(std::move(o), rec.Data(), rec.Size(), 0);
    doc.regions.Add(raw, &view);
    return raw;
  }
  Strings names() {
    Strings out;
    for (const CRegionBase* r : doc.regions.Regions()) out.push_back(r->RegionName());
    return out;
  }
  Strings takeLog() {
    // The log is cleared after the move because a moved-from vector is left in a valid but
    // unspecified state.
    Strings out = std::move(log);
    log.clear();
    return out;
  }

  Strings log;
  edtest::FakeObjView view;
  edtest::FakeMapDoc doc;
};

// Each Add selects the new region and deselects the one before, which is what gives the on/off
// pairs, and it leaves the last index (2) current.
TEST_F(RegionTest, TheSelectedRegionGoesOnTopAndStaysThereOverRepeatedClicks) {
  add("A", {0, 0, 10, 10});
  add("B", {5, 5, 15, 15});
  add("C", {20, 0, 30, 10});
  EXPECT_EQ(names(), (Strings{"A", "B", "C"}));
  EXPECT_EQ(doc.regions.Current(), 2);
  EXPECT_EQ(takeLog(),
            (Strings{"A on -1,-1", "A off -1,-1", "B on -1,-1", "B off -1,-1", "C on -1,-1"}));
  EXPECT_TRUE(doc.modified);

  // Where A and B overlap B lies on top.
  EXPECT_EQ(doc.regions.SelectAt(7, 7, &view)->RegionName(), "B");
  // B was added after A, so it wins their overlap at (7, 7). It moves to the end, and the current
  // index stays 2 because the end is still index 2.
  EXPECT_EQ(names(), (Strings{"A", "C", "B"}));
  EXPECT_EQ(doc.regions.Current(), 2);
  EXPECT_EQ(takeLog(), (Strings{"C off 7,7", "B on 7,7"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.regions.SelectAt(7, 7, &view)->RegionName(), "B");
  EXPECT_EQ(names(), (Strings{"A", "C", "B"}));
  // A chosen where it lies alone comes on top, and then wins the overlap.
  EXPECT_EQ(doc.regions.SelectAt(2, 2, &view)->RegionName(), "A");
  // A at (2, 2) lies only in A, so A moves to the end and from then on also wins the overlap at
  // (7, 7).
  EXPECT_EQ(names(), (Strings{"C", "B", "A"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.regions.SelectAt(7, 7, &view)->RegionName(), "A");
  EXPECT_EQ(names(), (Strings{"C", "B", "A"}));
  EXPECT_TRUE(view.panes.empty());
  // Beside every region nothing is selected and the status bar shows the map.
  takeLog();
  // A miss deselects the current region with the clicked point, leaves nothing current and sets
  // the status pane to the map.
  EXPECT_EQ(doc.regions.SelectAt(50, 50, &view), nullptr);
  EXPECT_EQ(doc.regions.Current(), -1);
  EXPECT_EQ(takeLog(), (Strings{"A off 50,50"}));
  EXPECT_EQ(view.panes, Strings{"MAP"});
}

TEST_F(RegionTest, AnInvisibleRegionIsFoundButNotSelected) {
  add("A", {0, 0, 10, 10}, false);
  add("B", {20, 0, 30, 10});
  takeLog();
  // A is invisible: SelectAt still returns it, but nothing becomes current, B is deselected and
  // the order stays as it was.
  CRegionBase* found = doc.regions.SelectAt(3, 3, &view);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->RegionName(), "A");
  EXPECT_EQ(doc.regions.Current(), -1);
  EXPECT_EQ(names(), (Strings{"A", "B"}));
  EXPECT_EQ(takeLog(), (Strings{"B off 3,3"}));
  EXPECT_EQ(view.panes, Strings{"MAP"});
  // Show all, hide all.
  doc.regions.ShowAll(&view);
  EXPECT_EQ(found->RegionVisible(), 1);
  doc.regions.HideAll(&view);
  EXPECT_EQ(found->RegionVisible(), 0);
  EXPECT_EQ(doc.regions.Regions()[1]->RegionVisible(), 0);
  EXPECT_EQ(view.panes, (Strings{"MAP", "MAP"}));
}

TEST_F(RegionTest, RemoveKeepsTheCurrentIndexOnItsRegion) {
  CRegionBase* a = add("A", {0, 0, 10, 10});
  add("B", {20, 0, 30, 10});
  CRegionBase* c = add("C", {40, 0, 50, 10});
  doc.modified = false;
  // A lay before the current C (index 2), so removing it moves the current index to 1 and it still
  // names C.
  doc.regions.Remove(a, &view);
  EXPECT_EQ(names(), (Strings{"B", "C"}));
  EXPECT_EQ(doc.regions.Current(), 1);
  EXPECT_TRUE(doc.modified);
  EXPECT_TRUE(view.panes.empty());
  // A region not in the list changes nothing.
  doc.modified = false;
  doc.regions.Remove(a, &view);
  EXPECT_FALSE(doc.modified);
  // The current region itself: nothing current, the map panes.
  doc.regions.Remove(c, &view);
  EXPECT_EQ(doc.regions.Current(), -1);
  EXPECT_EQ(view.panes, Strings{"MAP"});
  // With nothing current, Deselect has no region to ask and answers 0.
  EXPECT_EQ(doc.regions.Deselect(&view), 0);
  // Deselect answers with the region's own answer.
  CRegionBase* d = add("D", {0, 20, 10, 30});
  takeLog();
  EXPECT_EQ(doc.regions.Deselect(&view), 2);
  EXPECT_EQ(takeLog(), Strings{"D off -1,-1"});
  EXPECT_EQ(doc.regions.Current(), -1);
  (void)d;
  doc.regions.Clear(&view);
  EXPECT_TRUE(doc.regions.Regions().empty());
}

TEST_F(RegionTest, NewNamesTakeTheFirstFreeNumberAndFitTheRecord) {
  std::vector<CRegionBase*> made;
  // Each NewName takes the lowest number not in use, so after Region 0 is removed it comes back
  // first.
  for (int i = 0; i < 3; ++i) made.push_back(add(doc.regions.NewName(), {0, 0, 1, 1}));
  EXPECT_EQ(names(), (Strings{"Region 0", "Region 1", "Region 2"}));
  // NameExists wants the whole name with the same case: "region 1" and the bare "Region" both
  // answer 0.
  EXPECT_EQ(doc.regions.NameExists("Region 1"), 1);
  EXPECT_EQ(doc.regions.NameExists("region 1"), 0);
  EXPECT_EQ(doc.regions.NameExists("Region"), 0);
  doc.regions.Remove(made[0], &view);
  EXPECT_EQ(doc.regions.NewName(), "Region 0");

  // A longer text is cut to the 14 characters the record holds.
  std::string error;
  // The text loaded under this id is longer than the record's name field. "Region of the " is its
  // first 14 characters, space included. The texts are loaded again afterwards so later tests see
  // the usual names.
  ASSERT_TRUE(kv::stringTable().loadText("28009 \"Region of the map %u\"\n", "test", &error))
      << error;
  EXPECT_EQ(doc.regions.NewName(), "Region of the ");
  ASSERT_TRUE(EditorLoadTexts(&error)) << error;
}

TEST_F(RegionTest, MouseMessagesGoToTheRegionUnderThePoint) {
  add("A", {0, 0, 10, 10});
  add("B", {5, 5, 15, 15});
  takeLog();
  // Only the first move lands on a region: B lies on top at (7, 7). Nothing lies at (40, 40), and
  // the third message carries a plain integer rather than a mouse record, so neither of them
  // reaches a region.
  doc.regions.DispatchAt(ObjMsg{&view, nullptr, OBJ_MSG_MOUSEMOVE, MouseRec{0, 0, 7, 7, 0}});
  doc.regions.DispatchAt(ObjMsg{&view, nullptr, OBJ_MSG_MOUSEMOVE, MouseRec{0, 0, 40, 40, 0}});
  doc.regions.DispatchAt(ObjMsg{&view, nullptr, OBJ_MSG_MOUSEMOVE, int32_t{3}});
  EXPECT_EQ(takeLog(), Strings{"B msg 7"});
  // The manager never hits a region.
  EXPECT_EQ(doc.objects.HitTest(&view, {7, 7}, -1), nullptr);
}

}  // namespace
