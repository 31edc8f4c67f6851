// Regions, start points, area frames and link lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/objects/markobj.h"
#include "editor/objects/regionobj.h"
#include "editor/objects/unitobj.h"
#include "editor/records/descriptor.h"
#include "scene3d/scene3d.h"
#include "tests/editor/objects/objfixture.h"

namespace mapobjtest {
namespace {

// Region, start-point, area-frame and link-line objects built from records; `send` hands a message
// straight to one object's OnMessage, and the checks read the stored record fields back.
class MarkTest : public ObjTest {
 protected:
  // A visible region of cells (x0, y0)..(x1, y1) (right and bottom out) on levels lower..upper,
  // shown in the 2D view and not selected.
  CRegionObj* region(DdRect r, int lower, int upper) {
    ObjRecord rec = record(OBJ_CLASS_REGION);
    rec.Set(OBJ_REGION_X0, r.left);
    rec.Set(OBJ_REGION_Y0, r.top);
    rec.Set(OBJ_REGION_X1, r.right);
    rec.Set(OBJ_REGION_Y1, r.bottom);
    rec.Set(OBJ_REGION_LEVEL0, lower);
    rec.Set(OBJ_REGION_LEVEL1, upper);
    rec.Set(OBJ_REGION_VISIBLE, 1);
    rec.SetText(OBJ_REGION_NAME, "Reef");
    CRegionObj* o = place<CRegionObj>(rec);
    doc.regions.Add(o, &view);  // selects it
    o->Show(&view);
    // Add left the region selected, so this deselects it before the test begins.
    o->Select(0, &view, -1, -1);
    return o;
  }
  // The client pixel in the middle of a cell (20 pixels a cell at zoom 0).
  static MouseRec at(int cx, int cy, int flags = 0) { return {0, flags, 20 * cx + 10, 20 * cy + 10, -1}; }
  // The message skips the manager's delivery, so only this object sees it, whatever lies under the
  // point.
  void send(CMapObj* o, int code, ObjParam p) { o->OnMessage(ObjMsg{&view, nullptr, code, p}); }
  // Read from the record, not from the object's position, so the expectations see the stored
  // fields.
  DdRect rectOf(const CMapObj* o) {
    const ObjRecord* r = o->GetParams();
    return {r->Get(OBJ_REGION_X0), r->Get(OBJ_REGION_Y0), r->Get(OBJ_REGION_X1), r->Get(OBJ_REGION_Y1)};
  }
  // First the lower level, then the upper.
  std::pair<int, int> levels(const CMapObj* o) {
    return {o->GetParams()->Get(OBJ_REGION_LEVEL0), o->GetParams()->Get(OBJ_REGION_LEVEL1)};
  }
};

TEST_F(MarkTest, RegionDragsKeepTheRegionOnTheMapAndAColumnWide) {
  CRegionObj* r = region({2, 2, 5, 4}, 0, 0);
  ASSERT_EQ(r->Select(1, &view, 0, 0), 1);
  // A drag takes the view's mouse capture and gives it back on button up.
  send(r, OBJ_MSG_LBUTTONDOWN, at(3, 3));
  EXPECT_TRUE(view.host.captured);
  EXPECT_EQ(r->DragKind(), REGION_HIT_MOVE);
  EXPECT_EQ(doc.objects.Capture(), r);
  // A move keeps the grab offset: grabbed at (3, 3), one cell right of and below the corner (2,
  // 2), so row 3 gives top 2, and column 200 clamps the 3-wide region to 61..64.
  r->Drag(REGION_HIT_MOVE, 200, 3, &view);
  EXPECT_EQ(rectOf(r), (DdRect{61, 2, 64, 4}));
  r->Drag(REGION_HIT_MOVE, -1, -1, &view);  // off the map
  EXPECT_EQ(rectOf(r), (DdRect{61, 2, 64, 4}));
  // (0, 0) less the offset would be (-1, -1); the region stops at the corner instead.
  r->Drag(REGION_HIT_MOVE, 0, 0, &view);
  EXPECT_EQ(rectOf(r), (DdRect{0, 0, 3, 2}));
  send(r, OBJ_MSG_LBUTTONUP, at(3, 3));
  EXPECT_FALSE(view.host.captured);
  EXPECT_EQ(r->Dragging(), 0);

  // Edges dragged past the opposite one stop a column (a row) short of it.
  struct Case {
    int kind, cx, cy;
    DdRect want;
  } cases[] = {
      {REGION_HIT_LEFT, 2, 0, {2, 0, 3, 2}},
      {REGION_HIT_LEFT, 9, 0, {2, 0, 3, 2}},
      {REGION_HIT_RIGHT, 0, 0, {2, 0, 3, 2}},
      {REGION_HIT_RIGHT, 6, 0, {2, 0, 7, 2}},
      {REGION_HIT_BOTTOM_RIGHT, 8, 5, {2, 0, 9, 6}},
      {REGION_HIT_TOP, 0, 9, {2, 0, 9, 6}},
      {REGION_HIT_TOP_LEFT, 8, 5, {8, 5, 9, 6}},
  };
  // Each case starts from the previous result: a left edge dragged to 9 stays at 2, one column
  // short of the right edge 3, and a right edge dragged to cell 6 ends at 7 because the right edge
  // lies outside the region.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    r->Drag(c.kind, c.cx, c.cy, &view);
    EXPECT_EQ(rectOf(r), c.want);
  }
}

TEST_F(MarkTest, RegionLevelsFollowTheBarAndStayWithinFive) {
  CRegionObj* r = region({2, 2, 5, 4}, 1, 3);
  // Selecting puts the lower level and the span on the bar; the view answers with codes 9 and 36.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    sink.sent.clear();
    ASSERT_EQ(r->Select(1, &view, 0, 0), 1);
    EXPECT_EQ(sink.sent, (std::vector<std::string>{"SETLEVEL 1 1", "SETLAYER 2 1"}));
    // Feeding back what the frame was last sent must leave the levels as they were, on both
    // passes.
    send(r, OBJ_MSG_LEVEL, sink.level);
    send(r, OBJ_MSG_LAYER, sink.layer);
    EXPECT_EQ(levels(r), std::make_pair(1, 3));
    ASSERT_EQ(r->Select(0, &view, 0, 0), 1);
  }
  r->Select(1, &view, 0, 0);
  // Level 5 with a span of 2 would reach 7; both ends stay at 5.
  send(r, OBJ_MSG_LEVEL, 5);
  EXPECT_EQ(levels(r), std::make_pair(5, 5));
  send(r, OBJ_MSG_LEVEL, 2);
  // A span of 4 from level 2 would reach 6 and is cut to 5.
  send(r, OBJ_MSG_LAYER, 4);
  EXPECT_EQ(levels(r), std::make_pair(2, 5));
  // The object's level is the region's lower level.
  EXPECT_EQ(r->Level(), 2);
}

TEST_F(MarkTest, AHiddenRegionIgnoresTheMouse) {
  CRegionObj* r = region({2, 2, 5, 4}, 0, 0);
  r->Select(1, &view, 0, 0);
  // Hiding drops the selection and the mouse capture.
  r->SetHidden(&view);
  EXPECT_EQ(r->RegionSelected(), 0);
  EXPECT_NE(doc.objects.Capture(), r);
  EXPECT_EQ(r->Select(1, &view, 0, 0), 0);
  send(r, OBJ_MSG_LBUTTONDOWN, at(3, 3));
  send(r, OBJ_MSG_MOUSEMOVE, at(3, 3));
  EXPECT_FALSE(view.host.captured);
  EXPECT_NE(doc.objects.Capture(), r);
  EXPECT_EQ(r->Dragging(), 0);
}

TEST_F(MarkTest, StartPointsMirrorTheDescriptorAndFollowOneExchangePerPass) {
  doc.descriptor.AddPlayer(2, 1, 0, 0, 0, 0, "Two");
  doc.descriptor.AddPlayer(5, 2, 30, 30, 1, 0, "Five");
  ObjRecord rec = record(OBJ_CLASS_START_POINT, 2);
  // The record takes player 2's descriptor entry, name included.
  rec.SetStartPlayer(*doc.descriptor.GetPlayer(2));
  rec.Set(OBJ_START_LEVEL, 3);
  CPlaceObj* start = place<CPlaceObj>(rec);
  ObjRecord boatRec = record(OBJ_CLASS_BOAT, 2);
  boatRec.Set(OBJ_BOAT_COLOUR_PLAYER, 2);
  CShipObj* boat = place<CShipObj>(boatRec);

  // The move writes the cell and the record's level 3 back to player 2's descriptor entry.
  start->MoveTo(12, 7, &view);
  const PlayerDesc* two = doc.descriptor.GetPlayer(2);
  EXPECT_EQ(two->StartX(), 12);
  EXPECT_EQ(two->StartY(), 7);
  EXPECT_EQ(two->StartLevel(), 3);

  // The exchange 2 <-> 5 reaches the objects as two moves in one pass; each follows once.
  ASSERT_EQ(doc.descriptor.ReplacePlayer(2, 5), 1);
  // Within one pass an object follows only the first move that matches it; without this the second
  // move would carry both objects back to player 2.
  doc.objects.Broadcast(ObjMsg{nullptr, nullptr, OBJ_MSG_PASS_BEGIN, {}});
  doc.objects.Broadcast(ObjMsg{nullptr, nullptr, OBJ_MSG_PLAYER_MOVED, ObjPlayerMove{2, 5, 1, 2}});
  doc.objects.Broadcast(ObjMsg{nullptr, nullptr, OBJ_MSG_PLAYER_MOVED, ObjPlayerMove{5, 2, 2, 1}});
  EXPECT_EQ(start->GetParams()->Player(), 5);
  EXPECT_EQ(start->GetParams()->Get(OBJ_START_SLOT), 5);
  // The name and position stay with the object; only the slot and player change.
  EXPECT_EQ(start->GetParams()->GetText(OBJ_START_NAME), "Two");
  EXPECT_EQ(start->GetParams()->Get(OBJ_START_X), 12);
  EXPECT_EQ(boat->GetParams()->Player(), 5);
  EXPECT_EQ(boat->ColourPlayer(), 5);
  EXPECT_TRUE(doc.modified);
  // The next pass moves them again.
  doc.objects.Broadcast(ObjMsg{nullptr, nullptr, OBJ_MSG_PASS_BEGIN, {}});
  doc.objects.Broadcast(ObjMsg{nullptr, nullptr, OBJ_MSG_PLAYER_MOVED, ObjPlayerMove{5, 2, 2, 1}});
  EXPECT_EQ(start->GetParams()->Player(), 2);
  EXPECT_EQ(boat->GetParams()->Player(), 2);
}

TEST_F(MarkTest, AnAreaFrameKeepsZoomZeroPixels) {
  // Made at zoom 1 from (40, 40): 10 pixels a cell there, so the frame spans 80 pixels.
  map.Aux()->SetZoom(view.scene, 1);
  view.zoom = 1;
  // The frame is stored in zoom 0 pixels: the corner (40, 40) at zoom 1 becomes 80, and the
  // 80-pixel span becomes 160, so the far edge is 80 + 160 = 240.
  ObjRecord rec = record(OBJ_CLASS_AREA_FRAME);
  rec.Set(OBJ_FRAME_X0, 40);
  rec.Set(OBJ_FRAME_Y0, 40);
  CAreaObj* area = place<CAreaObj>(rec);
  area->Show(&view);
  // An area frame reports the selection frame's class.
  EXPECT_EQ(area->ClassCode(), OBJ_CLASS_SELECTION_FRAME);
  EXPECT_EQ(area->GetParams()->Get(OBJ_FRAME_X0), 80);
  EXPECT_EQ(area->GetParams()->Get(OBJ_FRAME_Y1), 240);
  EXPECT_EQ(area->GetScreenRect(), (DdRect{40, 40, 120, 120}));
  // At zoom 2 the stored zoom 0 pixels are quartered: 80 becomes 20 and 240 becomes 60.
  area->SetZoom(2, &view);
  EXPECT_EQ(area->GetScreenRect(), (DdRect{20, 20, 60, 60}));
  area->Hide(&view);
}

TEST_F(MarkTest, ALinkLineJoinsItsCellsIn2DAndItsLevelsIn3D) {
  ObjRecord rec = record(OBJ_CLASS_LINK_LINE);
  rec.Set(OBJ_LINK_X0, 3);
  rec.Set(OBJ_LINK_Y0, 4);
  rec.Set(OBJ_LINK_LEVEL0, 1);
  rec.Set(OBJ_LINK_X1, 9);
  rec.Set(OBJ_LINK_Y1, 6);
  rec.Set(OBJ_LINK_LEVEL1, 2);
  CLinkObj* link = place<CLinkObj>(rec, false);
  link->Show(&view);
  EXPECT_GE(link->LineItem(), 0);
  // In 2D the ends are the cells' top-left pixels at 20 pixels a cell: (3, 4) gives (60, 80).
  EXPECT_EQ(link->Line2D().x0, 60);
  EXPECT_EQ(link->Line2D().y0, 80);
  EXPECT_EQ(link->Line2D().x1, 180);
  EXPECT_EQ(link->Line2D().y1, 120);
  link->Hide(&view);

  enter3D();
  link->Show(&view);
  ASSERT_GE(link->LineObject(), 0);
  const SceneLine* line = view.scene3->Obj(link->LineObject())->line;
  ASSERT_NE(line, nullptr);
  // In 3D a cell is 10 units, and each end rises 9.966 a level plus 3.
  EXPECT_FLOAT_EQ(line->x0, 30);
  EXPECT_FLOAT_EQ(line->y0, 40);
  EXPECT_FLOAT_EQ(line->z0, 9.966f + 3);
  EXPECT_FLOAT_EQ(line->x1, 90);
  EXPECT_FLOAT_EQ(line->y1, 60);
  EXPECT_FLOAT_EQ(line->z1, 2 * 9.966f + 3);
  EXPECT_EQ(line->colour, 191);
  EXPECT_EQ(line->pattern, 0x88888888u);
  link->Hide(&view);
}

}  // namespace
}  // namespace mapobjtest
