// The view's mouse tools: selection, the terrain brushes and their undo steps, placing, regions and
// links.
#include <cstring>

#include "editor/map/undo.h"
#include "editor/records/defobj.h"
#include "tests/editor/view/viewfixture.h"

namespace viewtest {
namespace {

class Tools : public ViewTest {
 protected:
  Tools() {
    open();
    view->OnSetFocus();
    sink.sent.clear();
  }
  // Starts placing a terrain tool of the class and kind.
  CMapObj* startTool(int cls, int kind = 0, int variant = 0) {
    ObjRecord r = DefObjGetRecord(cls);
    if (r.Size() >= OBJ_TOOL_SIZE) {
      r.Set(OBJ_TOOL_KIND, kind);
      r.Set(OBJ_TOOL_VARIANT, variant);
    }
    view->OnSetTool(r);
    return doc.tool;
  }
  // The grid's words and the height image at every square's middle.
  std::vector<uint16_t> terrain() const {
    std::vector<uint16_t> out;
    const TMapGrid* g = map.Aux()->Grid();
    for (const MapCell& c : g->cells) out.insert(out.end(), {c.bkg, c.txtr, c.cont});
    const int side = CAuxMap::kHeightSide;
    for (int y = 0; y < g->height; ++y)
      for (int x = 0; x < g->width; ++x)
        out.push_back(static_cast<uint16_t>(map.Aux()->HeightAt(x * side + side / 2, y * side + side / 2)));
    return out;
  }
  DdPoint sq(int x, int y) { return pointOf(x, y, MAP_UNIT_SQUARE); }
};

// Shift toggles the object under the pointer; a plain click on empty terrain deselects everything
// and tells the tree which tool makes the terrain there, with its level and layer.
TEST_F(Tools, ShiftClickTogglesAndAClickOnEmptyMapPicksTheTerrainTool) {
  map.PutContour(5, 4, 1, 0, 1, CNT_STONE, 1);
  ViewObj* boat = addObject(OBJ_CLASS_BOAT, {3, 3});
  ASSERT_NE(boat, nullptr);
  const DdPoint at = pointOf(3, 3);
  view->OnLButtonDown(MOUSE_LEFT | MOUSE_SHIFT, at);
  view->OnLButtonUp(MOUSE_SHIFT, at);
  EXPECT_TRUE(boat->Selected());
  view->OnLButtonDown(MOUSE_LEFT | MOUSE_SHIFT, at);
  view->OnLButtonUp(MOUSE_SHIFT, at);
  EXPECT_FALSE(boat->Selected());
  view->OnLButtonDown(MOUSE_LEFT | MOUSE_SHIFT, at);
  view->OnLButtonUp(MOUSE_SHIFT, at);
  ASSERT_TRUE(boat->Selected());
  sink.sent.clear();

  const DdPoint ground = sq(5, 4);
  view->OnLButtonDown(MOUSE_LEFT, ground);
  view->OnLButtonUp(0, ground);
  EXPECT_FALSE(boat->Selected());
  // Deselecting was the click's work: nothing is picked yet.
  EXPECT_TRUE(sent("OBJCHANGED").empty());
  view->OnLButtonDown(MOUSE_LEFT, ground);
  view->OnLButtonUp(0, ground);
  const MapToolPick pick = map.Aux()->PickTool(5, 4, map.Aux()->TopLevelAt({5, 4}, MAP_UNIT_SQUARE));
  ASSERT_NE(pick.cls, 0);
  std::erase(sink.sent, "MAPPANES");  // the click found no region
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "OBJCHANGED " + std::to_string(pick.cls) + " " + std::to_string(pick.kind) +
                            " " + std::to_string(pick.image) + " 0",
                        "SETLAYER " + std::to_string(pick.layer) + " 1",
                        "SETLEVEL " + std::to_string(pick.level) + " 1"}));
}

// Level and layer shift, contour flag and edge test by tool and kind.
TEST(BrushPaint, ShiftsByToolAndKind) {
  struct Row {
    int cls, kind;
    int level, layer, flag;
    bool edge;
  } rows[] = {
      {OBJ_CLASS_CONTOUR_TOOL, 1045, 3, 1, 0, true},     {OBJ_CLASS_CONTOUR_TOOL_2X2, 1046, 2, 2, 255, true},
      {OBJ_CLASS_CONTOUR_TOOL, 1047, 2, 2, 1, true},     {OBJ_CLASS_CONTOUR_TOOL, 1048, 2, 2, 0, true},
      {OBJ_CLASS_CONTOUR_TOOL, 1049, 2, 2, 255, false},  {OBJ_CLASS_STONE_TOOL, 1040, 3, 1, 0, false},
      {OBJ_CLASS_STONE_TOOL, 1041, 2, 2, 0, false},      {OBJ_CLASS_STONE_TOOL, 1045, 2, 1, 0, false},
      {OBJ_CLASS_STONE_TOOL, 0, 2, 1, 0, false},         {OBJ_CLASS_TEXTURE_TOOL, 1040, 2, 2, 1, false},
  };
  for (const Row& r : rows) {
    ObjRecord rec = DefObjGetRecord(r.cls);
    rec.Set(OBJ_TOOL_KIND, r.kind);
    rec.Set(OBJ_TOOL_VARIANT, 4);
    const BrushPaint p = BrushPaintFor(rec, 2, 1);
    EXPECT_EQ(p.level, r.level) << r.cls << " " << r.kind;
    EXPECT_EQ(p.layer, r.layer) << r.cls << " " << r.kind;
    EXPECT_EQ(p.flag, r.flag) << r.cls << " " << r.kind;
    EXPECT_EQ(p.edgeTest, r.edge) << r.cls << " " << r.kind;
    EXPECT_EQ(p.image, 5);
  }
}

// A stone paints where the pointer enters another square while the button is held, once per
// square; the drag is one undo step that Undo and Redo take back and give again exactly.
TEST_F(Tools, ABrushDragPaintsOncePerSquareAndIsOneUndoStep) {
  sink.layer = 1;
  ASSERT_NE(startTool(OBJ_CLASS_STONE_TOOL, 1040), nullptr);
  moveTo(sq(4, 4));
  const std::vector<uint16_t> before = terrain();
  const int marks = doc.modifiedMarks;
  view->OnLButtonDown(MOUSE_LEFT, sq(4, 4));
  EXPECT_EQ(doc.modifiedMarks, marks + 1);
  moveTo({sq(4, 4).x + 3, sq(4, 4).y + 2}, MOUSE_LEFT);  // the same square
  EXPECT_EQ(doc.modifiedMarks, marks + 1);
  moveTo(sq(5, 4), MOUSE_LEFT);
  moveTo({sq(5, 4).x - 3, sq(5, 4).y}, MOUSE_LEFT);
  moveTo(sq(6, 5), MOUSE_LEFT);
  EXPECT_EQ(doc.modifiedMarks, marks + 3);
  view->OnLButtonUp(0, sq(6, 5));
  moveTo(sq(1, 1));  // without the button nothing is painted
  EXPECT_EQ(doc.modifiedMarks, marks + 3);
  const std::vector<uint16_t> after = terrain();
  ASSERT_NE(after, before);
  EXPECT_EQ(doc.undo.Count(), 1);
  EXPECT_TRUE(view->Update(57643).enabled);
  EXPECT_FALSE(view->Update(57644).enabled);

  view->Execute(57643);
  EXPECT_EQ(terrain(), before);
  EXPECT_FALSE(view->Update(57643).enabled);
  EXPECT_TRUE(view->Update(57644).enabled);
  view->Execute(57644);
  EXPECT_EQ(terrain(), after);

  // A click alone stays a step of its own.
  view->OnLButtonDown(MOUSE_LEFT, sq(2, 2));
  view->OnLButtonUp(0, sq(2, 2));
  EXPECT_EQ(doc.undo.Count(), 2);
}

// The 2 x 2 contour block is put by clicks only.
TEST_F(Tools, DraggingTheBlockContourPaintsNothingAndAClickPaints) {
  ASSERT_NE(startTool(OBJ_CLASS_CONTOUR_TOOL_2X2, 1048, 16), nullptr);
  moveTo(sq(1, 1));
  const std::vector<uint16_t> before = terrain();
  moveTo(sq(2, 1), MOUSE_LEFT);
  moveTo(sq(3, 2), MOUSE_LEFT);
  moveTo(sq(4, 2), MOUSE_LEFT);
  EXPECT_EQ(terrain(), before);
  moveTo(sq(4, 3));
  view->OnLButtonDown(MOUSE_LEFT, sq(4, 3));
  view->OnLButtonUp(0, sq(4, 3));
  EXPECT_NE(terrain(), before);
}

// A contour tool that tests the edge paints nothing on the map's outer ring of squares, neither
// by a click nor by a drag along it; the square next to the ring takes it.
TEST_F(Tools, AContourNeverPaintsOnTheMapsOuterRing) {
  ASSERT_NE(startTool(OBJ_CLASS_CONTOUR_TOOL, 1045), nullptr);
  moveTo(sq(0, 3));
  const std::vector<uint16_t> before = terrain();
  view->OnLButtonDown(MOUSE_LEFT, sq(0, 3));
  view->OnLButtonUp(0, sq(0, 3));
  EXPECT_EQ(terrain(), before);
  moveTo(sq(4, 0));
  view->OnLButtonDown(MOUSE_LEFT, sq(4, 0));
  moveTo(sq(5, 0), MOUSE_LEFT);
  moveTo(sq(6, 0), MOUSE_LEFT);
  view->OnLButtonUp(0, sq(6, 0));
  EXPECT_EQ(terrain(), before);
  moveTo(sq(1, 3));
  view->OnLButtonDown(MOUSE_LEFT, sq(1, 3));
  view->OnLButtonUp(0, sq(1, 3));
  EXPECT_NE(terrain(), before);
}

// A stone of a kind that shifts nothing paints at the bar's own level and layer.
TEST_F(Tools, AStoneOfAnotherKindPaintsAtTheBarsLevelAndLayer) {
  sink.level = 1;
  sink.layer = 1;
  ASSERT_NE(startTool(OBJ_CLASS_STONE_TOOL, 1045), nullptr);
  moveTo(sq(5, 5));
  view->OnLButtonDown(MOUSE_LEFT, sq(5, 5));
  view->OnLButtonUp(0, sq(5, 5));
  const std::vector<uint16_t> byTool = terrain();
  view->Execute(57643);
  map.PutContour(5, 5, 1, 0, 1, CNT_STONE, 1);
  EXPECT_EQ(terrain(), byTool);
}

TEST_F(Tools, ARightClickWhilePlacingCancels) {
  ASSERT_NE(startTool(OBJ_CLASS_BOAT), nullptr);
  moveTo(pointOf(5, 5));
  const ViewMenuPlan plan = view->OnContextMenu(pointOf(5, 5));
  EXPECT_EQ(plan.menu, 0);
  EXPECT_EQ(doc.ToolMode(), 0);
  EXPECT_EQ(doc.ToolObject(), nullptr);
  EXPECT_EQ(doc.objects.Count(), 0u);
}

// Without a gate holding the capture a click leaves link mode as it is; a right click ends it.
TEST_F(Tools, LinkModeStaysOnAClickOnNothingAndEndsOnARightClick) {
  ViewObj* gate = addObject(OBJ_CLASS_BUILDING, {3, 3});
  doc.SetToolMode(2);
  doc.SetLinkSource(gate);
  view->SetEdgeScrolling(1);
  view->OnLButtonDown(MOUSE_LEFT, pointOf(20, 20));
  view->OnLButtonUp(0, pointOf(20, 20));
  EXPECT_EQ(doc.ToolMode(), 2);
  EXPECT_EQ(doc.LinkSource(), gate);
  EXPECT_TRUE(doc.take("AddLink").empty());
  EXPECT_EQ(view->CursorFor(true), VIEW_CURSOR_NO);
  EXPECT_EQ(view->OnContextMenu(pointOf(20, 20)).menu, 0);
  EXPECT_EQ(doc.ToolMode(), 0);
  EXPECT_EQ(doc.LinkSource(), nullptr);
  EXPECT_EQ(view->EdgeScrolling(), 0);
}

TEST_F(Tools, AClickOnTheCapturingGateLinks) {
  ViewObj* from = addObject(OBJ_CLASS_BUILDING, {3, 3});
  ViewObj* to = addObject(OBJ_CLASS_BUILDING, {12, 8});
  doc.SetToolMode(2);
  doc.SetLinkSource(from);
  ASSERT_TRUE(doc.objects.SetCapture(to));
  view->OnLButtonDown(MOUSE_LEFT, pointOf(12, 8));
  ASSERT_EQ(doc.links.size(), 1u);
  EXPECT_EQ(doc.links[0], std::make_pair(static_cast<CMapObj*>(from), static_cast<CMapObj*>(to)));
  EXPECT_EQ(doc.ToolMode(), 0);
}

// A frame dragged up and to the left selects what it covers and nothing else.
TEST_F(Tools, AFrameDraggedUpAndLeftSelectsWhatItCovers) {
  ViewObj* inside = addObject(OBJ_CLASS_BOAT, {6, 6});
  ViewObj* outside = addObject(OBJ_CLASS_MINE, {14, 14});
  const DdPoint from = pointOf(9, 9), to = pointOf(4, 4);
  moveTo(from);
  view->OnLButtonDown(MOUSE_LEFT, from);
  moveTo({from.x - 5, from.y - 5}, MOUSE_LEFT);
  ASSERT_NE(doc.tool, nullptr);
  EXPECT_EQ(doc.tool->ClassCode(), OBJ_CLASS_SELECTION_FRAME);
  EXPECT_EQ(view->EdgeScrolling(), 1);
  moveTo(to, MOUSE_LEFT);
  view->OnLButtonUp(0, to);
  EXPECT_TRUE(inside->Selected());
  EXPECT_FALSE(outside->Selected());
  EXPECT_EQ(doc.tool, nullptr);
  EXPECT_EQ(view->EdgeScrolling(), 0);
  EXPECT_FALSE(host.confined);
}

// The region tool ends on release, before its posted placing is handled: the event carries its
// own record.
TEST_F(Tools, ANewRegionIsPlacedAfterItsToolWasDeleted) {
  view->SetRegionMode(1);
  const DdPoint from = pointOf(4, 4), to = pointOf(7, 6);
  moveTo(from);
  view->OnLButtonDown(MOUSE_LEFT, from);
  ASSERT_NE(doc.tool, nullptr);
  EXPECT_EQ(doc.tool->ClassCode(), OBJ_CLASS_REGION);
  EXPECT_EQ(sent("SELBOX").size(), 1u);
  moveTo(to, MOUSE_LEFT);
  view->OnLButtonUp(0, to);
  EXPECT_EQ(doc.tool, nullptr);
  EXPECT_EQ(deliver(), 1);
  ASSERT_EQ(doc.regions.Regions().size(), 1u);
  const ObjRecord* r = doc.regions.Regions()[0]->GetParams();
  EXPECT_EQ(r->Get(OBJ_REGION_X0), 4);
  EXPECT_EQ(r->Get(OBJ_REGION_Y0), 4);
  EXPECT_EQ(r->Get(OBJ_REGION_X1), 8);
  EXPECT_EQ(r->Get(OBJ_REGION_Y1), 7);
  EXPECT_EQ(doc.take("AnnounceRegion").size(), 1u);
  EXPECT_EQ(doc.undo.Count(), 1);
}

// Focus lost in the middle of a frame or a new region ends it; the release that follows places
// and selects nothing.
TEST_F(Tools, FocusLossEndsAFrameOrRegionDrag) {
  ViewObj* boat = addObject(OBJ_CLASS_BOAT, {6, 6});
  for (int regionMode : {0, 1}) {
    view->SetRegionMode(regionMode);
    const DdPoint from = pointOf(4, 4), to = pointOf(9, 8);
    moveTo(from);
    view->OnLButtonDown(MOUSE_LEFT, from);
    moveTo(to, MOUSE_LEFT);
    ASSERT_NE(doc.tool, nullptr) << regionMode;
    view->OnKillFocus();
    EXPECT_EQ(doc.tool, nullptr) << regionMode;
    EXPECT_EQ(view->ButtonDown(), 0);
    EXPECT_FALSE(host.confined);
    view->OnLButtonUp(0, to);
    EXPECT_EQ(deliver(), 0) << regionMode;
    view->OnSetFocus();
  }
  EXPECT_FALSE(boat->Selected());
  EXPECT_TRUE(doc.regions.Regions().empty());
  EXPECT_TRUE(doc.undo.Empty());
}

// A start point announces its player and ends the placement; a boat goes on being placed.
TEST_F(Tools, AStartPointAnnouncesItsPlayerAndEndsThePlacement) {
  ObjRecord start = DefObjGetRecord(OBJ_CLASS_START_POINT);
  start.Set(OBJ_START_SLOT, 3);
  start.Set(OBJ_START_SIDE, 1);
  view->OnSetTool(start);
  ASSERT_NE(doc.tool, nullptr);
  moveTo(pointOf(10, 10));
  view->OnLButtonDown(MOUSE_LEFT, pointOf(10, 10));
  EXPECT_EQ(deliver(), 1);
  EXPECT_EQ(doc.take("AnnouncePlayer"), std::vector<std::string>{"AnnouncePlayer 3 1"});
  EXPECT_EQ(doc.tool, nullptr);
  EXPECT_EQ(doc.ToolMode(), 0);

  ASSERT_NE(startTool(OBJ_CLASS_BOAT), nullptr);
  moveTo(pointOf(12, 8));
  view->OnLButtonDown(MOUSE_LEFT, pointOf(12, 8));
  EXPECT_EQ(deliver(), 1);
  EXPECT_NE(doc.tool, nullptr);
  EXPECT_EQ(doc.objects.Count(), 3u);  // the start point, the placed boat, the tool
}

}  // namespace
}  // namespace viewtest
