#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/map/cellgrid.h"
#include "editor/map/map3d.h"
#include "editor/map/map_cnt.h"
#include "tests/editor/objects/objfixture.h"

namespace mapobjtest {
namespace {

using Strings = std::vector<std::string>;

// A test object whose placement check gives a chosen state, to show the reaction to each change.
class ForcedObj : public TestObj {
 public:
  using TestObj::TestObj;
  int state = OBJ_PLACE_FREE;
  int CheckPlacement(DdPoint, int, IObjView*) override {
    placement_ = state;
    return IsPlaceable();
  }
};

class MapObjTest : public ObjTest {
 protected:
  static DdPoint at(int x, int y) { return {20 * x + 10, 20 * y + 10}; }
  // The log without the messages the objects got.
  Strings ops() {
    Strings out;
    for (const auto& l : take())
      if (l.find(" msg ") == std::string::npos) out.push_back(l);
    return out;
  }
};

TEST_F(MapObjTest, PlacementStates) {
  // Terrain on level 1 over square (10, 15): cells 20..21, 30..31.
  map.PutContour(10, 15, 1, 0, 1, CNT_STONE, 1);
  ASSERT_EQ(map.Aux()->IsFree(20, 30, 1, MAP_UNIT_CELL), 0);
  // A start point at (10, 10), in the object grid; cover on cell (30, 20) of level 0.
  TestObj* start = add("start", {OBJ_CLASS_START_POINT, 10, 10}, false);
  doc.cellGrid.SetRect(10, 10, 0, 0, start, 1);
  view.setCover(30, 20, 0, -1);

  struct Case {
    const char* what;
    Placing placing;
    int state;
  } cases[] = {
      {"free ground", {OBJ_CLASS_BOAT, 5, 5}, OBJ_PLACE_FREE},
      {"level 5", {OBJ_CLASS_BOAT, 5, 5, 5}, OBJ_PLACE_LEVEL},
      {"2 x 2 past the right edge", {OBJ_CLASS_BOAT, kW - 1, 5, 0, 0, 1}, OBJ_PLACE_OFFMAP},
      {"2 x 2 past the bottom edge at level 5",
       {OBJ_CLASS_BOAT, 5, kH - 1, 5, 0, 1},
       OBJ_PLACE_LEVEL},
      {"wholly off the map", {OBJ_CLASS_BOAT, -3, 5}, OBJ_PLACE_OFFMAP},
      {"on another's start point", {OBJ_CLASS_BOAT, 10, 10}, OBJ_PLACE_BLOCKED},
      {"a start point on another's", {OBJ_CLASS_START_POINT, 10, 10}, OBJ_PLACE_BLOCKED},
      {"another layer of that cell", {OBJ_CLASS_BUILDING, 10, 10, 0, 1}, OBJ_PLACE_FREE},
      {"terrain above", {OBJ_CLASS_BOAT, 20, 30}, OBJ_PLACE_LEVEL},
      {"2 x 2 reaching under terrain", {OBJ_CLASS_BOAT, 19, 29, 0, 0, 1}, OBJ_PLACE_LEVEL},
      {"level 1 without ground", {OBJ_CLASS_BOAT, 5, 5, 1}, OBJ_PLACE_BLOCKED},
      {"covered", {OBJ_CLASS_BOAT, 30, 20}, OBJ_PLACE_BLOCKED},
      {"a start point ignores the cover", {OBJ_CLASS_START_POINT, 30, 20}, OBJ_PLACE_FREE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestObj* o = add("o", c.placing, false);
    view.coverReads = 0;
    EXPECT_EQ(o->CheckPlacement({c.placing.x, c.placing.y}, c.placing.level, &view), 1);
    EXPECT_EQ(o->PlacementState(), c.state);
    if (c.placing.level == 5) {
      EXPECT_EQ(view.coverReads, 0);  // the cover holds levels 0..4 only
    }
    doc.objects.DeleteObject(o);
  }
  // A start point never blocks itself.
  start->CheckPlacement({10, 10}, 0, &view);
  EXPECT_EQ(start->PlacementState(), OBJ_PLACE_FREE);
}

TEST_F(MapObjTest, ReactionToEachPlacementChangeByMode) {
  struct Step {
    int state;
    Strings ops;
  };
  const std::vector<Step> twoD = {
      {OBJ_PLACE_BLOCKED, {"o ShowDisabled"}},
      {OBJ_PLACE_FREE, {"o UpdateImage", "o ShowVisual"}},
      {OBJ_PLACE_LEVEL, {"o ShowDisabled"}},
      {OBJ_PLACE_OFFMAP, {"o HideVisual"}},
      {OBJ_PLACE_OFFMAP, {}},  // no change, no reaction
  };
  const std::vector<Step> threeD = {
      {OBJ_PLACE_BLOCKED, {"o ShowDisabled", "o ShowVisual"}},
      {OBJ_PLACE_FREE, {"o UpdateImage", "o ShowVisual"}},
      {OBJ_PLACE_LEVEL, {"o HideVisual"}},
      {OBJ_PLACE_OFFMAP, {"o HideVisual"}},
      {OBJ_PLACE_FREE, {"o UpdateImage", "o ShowVisual"}},
  };
  for (int mode : {MAP_MODE_2D, MAP_MODE_3D}) {
    SCOPED_TRACE(mode);
    if (mode == MAP_MODE_3D) enter3D();
    auto made = std::make_unique<ForcedObj>("o", Placing{OBJ_CLASS_BOAT, 3, 3}, &log);
    ForcedObj* o = made.get();
    const ObjRecord r = record(OBJ_CLASS_BOAT);
    doc.objects.AddObject(std::move(made), r.Data(), r.Size(), 0);
    o->Show(&view);
    log.clear();
    for (const Step& s : mode == MAP_MODE_2D ? twoD : threeD) {
      o->state = s.state;
      o->UpdatePlacement({3, 3}, 0, &view);
      EXPECT_EQ(ops(), s.ops) << "state " << s.state;
      if (mode == MAP_MODE_3D && s.state == OBJ_PLACE_BLOCKED) {
        // The 3D "disabled" picture plays in row 9.
        ASSERT_NE(o->Sprite3D().Row(9), nullptr);
        EXPECT_NE(o->Sprite3D().Row(9)->sprite, nullptr);
      }
      if (mode == MAP_MODE_3D && s.state == OBJ_PLACE_FREE) {
        EXPECT_EQ(o->Sprite3D().Row(9)->sprite, nullptr);  // the rows were cleared
      }
      if (mode == MAP_MODE_2D && s.state == OBJ_PLACE_BLOCKED) {
        EXPECT_EQ(o->Sprite2D().Name(), "DISABLE00");
      }
    }
    o->Hide(&view);
    doc.objects.DeleteObject(o);
  }
}

TEST_F(MapObjTest, HintsFollowTheClockAndReachTheDocument) {
  TestObj* o = add("o", {OBJ_CLASS_BOAT, 2, 2, 0, 0, 0, 3, 7});
  doc.descriptor.AddPlayer(3, 2, 0, 0, 0, 1, nullptr);
  auto tick = [&] {
    doc.objects.Broadcast(ObjMsg{&view, nullptr, OBJ_MSG_TICK, ObjTick{1, clock.Milliseconds()}});
  };
  clock.Set(10000);
  doc.objects.Dispatch(mouse(OBJ_MSG_MOUSEMOVE, at(2, 2).x, at(2, 2).y));
  ASSERT_EQ(o->Hovered(), 1);
  clock.Set(10499);
  tick();
  EXPECT_TRUE(doc.objectMessages.empty());
  clock.Set(10500);
  tick();
  ASSERT_EQ(doc.objectMessages.size(), 1u);
  const ObjMsg& shown = doc.objectMessages[0];
  EXPECT_EQ(shown.code, OBJ_MSG_HINT_SHOW);
  EXPECT_EQ(shown.sender, o);
  const ObjHintInfo* info = ObjMsgParam<ObjHintInfo>(shown);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->id, static_cast<uint32_t>(OBJ_CLASS_BOAT | (7 << 16)));
  EXPECT_EQ(info->player, 3u | (2u << 16));
  EXPECT_EQ(o->HintShown(), 1);
  clock.Set(12499);
  tick();
  EXPECT_EQ(doc.objectMessages.size(), 1u);
  clock.Set(12500);
  tick();
  ASSERT_EQ(doc.objectMessages.size(), 2u);
  EXPECT_EQ(doc.objectMessages[1].code, OBJ_MSG_HINT_HIDE);
  EXPECT_EQ(ObjMsgInt(doc.objectMessages[1]), static_cast<int32_t>(o->ObjectId()));
  EXPECT_EQ(o->HintShown(), 0);
  // Once hidden the hint waits for the next hover.
  clock.Set(20000);
  tick();
  EXPECT_EQ(doc.objectMessages.size(), 2u);
}

// The view reads the clock once a tick and hands its time down: the pictures step by that time at
// their period, and no object asks the clock itself.
TEST_F(MapObjTest, TheTicksTimeStepsThePicturesWithoutAskingTheClock) {
  struct CountingClock : FakeClock {
    int reads = 0;
    uint32_t Milliseconds() override {
      ++reads;
      return FakeClock::Milliseconds();
    }
  } counting;
  std::vector<TestObj*> boats;
  const char* const names[] = {"b0", "b1", "b2", "b3"};
  for (int i = 0; i < 4; ++i) boats.push_back(add(names[i], {OBJ_CLASS_BOAT, 2 + 3 * i, 2}));
  boats[1]->SelectToggle(&view, 0);  // a mark drawn too
  IClock* old = ClockSet(&counting);
  const struct {
    uint32_t now;
    bool steps;
  } ticks[] = {{10000, true}, {10499, false}, {10500, true}, {10999, false}, {11000, true}};
  int count = 0;
  for (const auto& t : ticks) {
    SCOPED_TRACE(t.now);
    std::vector<int> before;
    for (TestObj* b : boats) before.push_back(b->Sprite2D().Current());
    doc.objects.Broadcast(ObjMsg{&view, nullptr, OBJ_MSG_TICK, ObjTick{++count, t.now}});
    for (size_t i = 0; i < boats.size(); ++i)
      EXPECT_EQ(boats[i]->Sprite2D().Current() != before[i], t.steps) << boats[i]->name();
  }
  EXPECT_EQ(counting.reads, 0);
  ClockSet(old);
}

TEST_F(MapObjTest, AClickReportsThePlayerAndTheLevel) {
  TestObj* boat = add("boat", {OBJ_CLASS_BOAT, 2, 2, 3, 0, 0, 5});
  TestObj* group = add("group", {OBJ_CLASS_ENTOURAGE, 6, 2, 1});
  auto click = [&](CMapObj* o, DdPoint p, int flags) {
    doc.objectMessages.clear();
    sink.sent.clear();
    doc.objects.Deliver(o, mouse(OBJ_MSG_LBUTTONDOWN, p.x, p.y, flags | MOUSE_LEFT, 0));
    return doc.messagesOf(OBJ_MSG_CLICKED);
  };
  auto clicked = click(boat, at(2, 2), 0);
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(ObjMsgInt(clicked[0]), 5);
  EXPECT_EQ(sink.sent, Strings{"SETLEVEL 3 1"});
  // Decoration tells no level.
  EXPECT_EQ(click(group, at(6, 2), 0).size(), 1u);
  EXPECT_TRUE(sink.sent.empty());
  // With Shift, beside the object, or selected: nothing.
  EXPECT_TRUE(click(boat, at(2, 2), MOUSE_SHIFT).empty());
  EXPECT_TRUE(click(boat, at(3, 2), 0).empty());
  EXPECT_TRUE(sink.sent.empty());
  boat->SelectToggle(&view, 0);
  EXPECT_TRUE(click(boat, at(2, 2), 0).empty());
  boat->SelectToggle(&view, 1);
  // The frame's failure is swallowed: the click goes on to the end and the next one works.
  sink.raiseIn = "SETLEVEL";
  EXPECT_EQ(click(boat, at(2, 2), 0).size(), 1u);
  EXPECT_EQ(sink.sent, Strings{"SETLEVEL 3 1"});
  sink.raiseIn.clear();
  // A tool object being placed is not selectable: no player, but the level still.
  TestObj* tool = add("tool", {OBJ_CLASS_BOAT, 8, 2, 2}, false);
  tool->Show(&view);
  tool->BeginPlacing(&view);
  EXPECT_TRUE(click(tool, at(8, 2), 0).empty());
  EXPECT_EQ(sink.sent, Strings{"SETLEVEL 2 1"});
}

TEST_F(MapObjTest, DrawOrderKeys) {
  // ((2 - layer) (6 - level) (4 - kind) H + y) W + x + 50 on the 64 x 48 map.
  struct Case {
    int layer, level, kind, x, y, key;
  } cases[] = {
      {0, 0, OBJ_DRAW_NORMAL, 3, 5, (2 * 6 * 3 * 48 + 5) * 64 + 3 + 50},
      {1, 2, OBJ_DRAW_SELECTION, 0, 0, (1 * 4 * 2 * 48) * 64 + 50},
      {0, 5, OBJ_DRAW_RAISED, 63, 47, (2 * 1 * 1 * 48 + 47) * 64 + 63 + 50},
      {1, 5, OBJ_DRAW_RAISED, 10, 1, (48 + 1) * 64 + 10 + 50},
  };
  for (const Case& c : cases) {
    TestObj* o = add("o", {OBJ_CLASS_BOAT, c.x, c.y, c.level, c.layer}, false);
    EXPECT_EQ(o->GetDrawOrder(c.kind), c.key) << c.layer << " " << c.level << " " << c.kind;
    doc.objects.DeleteObject(o);
  }
  // Raised while placed, in its place afterwards: the item's z follows.
  TestObj* o = add("o", {OBJ_CLASS_BOAT, 3, 5}, false);
  o->Show(&view);
  o->BeginPlacing(&view);
  EXPECT_EQ(ddItemGetZ(view.scene, o->Sprite2D().Item()), o->GetDrawOrder(OBJ_DRAW_RAISED));
  o->EndPlacing(&view);
  EXPECT_EQ(ddItemGetZ(view.scene, o->Sprite2D().Item()), o->GetDrawOrder(OBJ_DRAW_NORMAL));
  o->Hide(&view);
}

TEST_F(MapObjTest, SelectAllAndFramesDraggedBackwards) {
  TestObj* near = add("near", {OBJ_CLASS_BOAT, 2, 2});
  TestObj* far = add("far", {OBJ_CLASS_BOAT, 40, 30});  // far outside the 160 x 120 view
  TestObj* tool = add("tool", {OBJ_CLASS_BOAT, 4, 2}, false);
  tool->Show(&view);
  doc.objects.Broadcast(
      ObjMsg{&view, nullptr, OBJ_MSG_SELECT_RECT, static_cast<const ObjRecord*>(nullptr)});
  EXPECT_EQ(near->Selected(), 1);
  EXPECT_EQ(far->Selected(), 1);
  EXPECT_EQ(tool->Selected(), 0);  // not selectable
  // A click on empty map deselects and counts; without a counter it only deselects.
  int counted = 0;
  doc.objects.Broadcast(ObjMsg{&view, nullptr, OBJ_MSG_DESELECT, &counted});
  EXPECT_EQ(counted, 2);
  doc.objects.Broadcast(
      ObjMsg{&view, nullptr, OBJ_MSG_SELECT_RECT, static_cast<const ObjRecord*>(nullptr)});
  doc.objects.Broadcast(ObjMsg{&view, nullptr, OBJ_MSG_DESELECT, static_cast<int*>(nullptr)});
  EXPECT_EQ(near->Selected() + far->Selected(), 0);
  EXPECT_EQ(near->Marker(), nullptr);

  // A frame in map pixels from (75, 70) up and left to (30, 30) covers near's 40..60 only.
  ObjRecord frame = ObjRecord::OfClass(OBJ_CLASS_SELECTION_FRAME);
  frame.Set(OBJ_FRAME_X0, 75);
  frame.Set(OBJ_FRAME_Y0, 70);
  frame.Set(OBJ_FRAME_X1, 30);
  frame.Set(OBJ_FRAME_Y1, 30);
  doc.objects.Broadcast(
      ObjMsg{&view, nullptr, OBJ_MSG_SELECT_RECT, static_cast<const ObjRecord*>(&frame)});
  EXPECT_EQ(near->Selected(), 1);
  EXPECT_NE(near->Marker(), nullptr);
  EXPECT_EQ(far->Selected(), 0);
  EXPECT_EQ(tool->Selected(), 0);
  // Again: a frame that selects never deselects.
  doc.objects.Broadcast(
      ObjMsg{&view, nullptr, OBJ_MSG_SELECT_RECT, static_cast<const ObjRecord*>(&frame)});
  EXPECT_EQ(near->Selected(), 1);
  // A frame that misses leaves everything as it was.
  frame.Set(OBJ_FRAME_X0, 100);
  frame.Set(OBJ_FRAME_X1, 120);
  doc.objects.Broadcast(
      ObjMsg{&view, nullptr, OBJ_MSG_SELECT_RECT, static_cast<const ObjRecord*>(&frame)});
  EXPECT_EQ(near->Selected(), 1);
  EXPECT_EQ(far->Selected(), 0);
}

TEST_F(MapObjTest, ShowAndHideLeaveNothingBehindInBothModes) {
  EXPECT_EQ(items(), 0);
  TestObj* o = add("o", {OBJ_CLASS_BOAT, 2, 2});
  EXPECT_EQ(o->Shown(), 1);
  EXPECT_EQ(o->Mode(), MAP_MODE_2D);
  EXPECT_EQ(o->Sprite2D().Period(), 500);
  EXPECT_EQ(o->GetScreenRect(), (DdRect{40, 40, 60, 60}));
  EXPECT_EQ(o->GetViewRect(), (DdRect{40, 40, 60, 60}));
  o->SelectToggle(&view, 0);
  ASSERT_NE(o->Marker(), nullptr);
  EXPECT_EQ(o->Marker()->Name(), "SELECT00");
  EXPECT_EQ(items(), 2);
  EXPECT_EQ(excRun([&] { ddSceneRender(view.scene); }), 0);
  // The level filter hides both items of another level.
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_LEVEL_FILTER, int32_t{2}});
  EXPECT_EQ(ddItemIsShown(view.scene, o->Sprite2D().Item()), 0);
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_LEVEL_FILTER, int32_t{-1}});
  EXPECT_EQ(ddItemIsShown(view.scene, o->Sprite2D().Item()), 1);
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_DESTROYED, {}});
  EXPECT_EQ(o->Shown(), 0);
  EXPECT_EQ(items(), 0);
  EXPECT_EQ(excRun([&] { ddSceneRender(view.scene); }), 0);

  enter3D();
  o->frames3d = solidFrame(10, 10);
  o->Show(&view);
  ASSERT_EQ(o->Ready3D(), 1);
  EXPECT_EQ(sceneObjects(), 1);
  // Hovered it wears its box; disabled it plays row 9.
  o->OnHover(&view);
  ASSERT_NE(o->Box(), nullptr);
  EXPECT_GT(o->Box()->LineCount(), 0);
  o->ShowDisabled(&view);
  render3D();
  o->Hide(&view);
  EXPECT_EQ(o->Shown(), 0);
  EXPECT_EQ(o->Box(), nullptr);
  EXPECT_EQ(sceneObjects(), 0);
  render3D();
}

TEST_F(MapObjTest, MovesPlaceThePicturesAndTheBox) {
  enter3D();
  TestObj* o = add("o", {OBJ_CLASS_BOAT, 1, 1, 2, 0, 1}, false);
  o->Show(&view);
  // A two-cell object reaches forward in depth: the far end of its span lies 6.9 units up.
  const SceneObj* so = view.scene3->Obj(o->Sprite3D().GetObj());
  ASSERT_NE(so, nullptr);
  EXPECT_NE(so->flags2 & S3D_OF2_SPAN, 0u);
  EXPECT_EQ(so->biasNear, 0);
  EXPECT_EQ(so->biasFar, s3dSatI32(6.9f * view.scene3->depthPerUnitZ));
  o->BeginPlacing(&view);  // a tool object: its box follows it
  o->OnHover(&view);
  o->ShowBox3D(&view);
  ASSERT_NE(o->Box(), nullptr);
  o->MoveTo(7, 3, &view);
  EXPECT_EQ(o->GetPosRect(), (DdRect{7, 3, 9, 5}));
  // x = left 10 + width 5, likewise y; z = level 9.966 + 7.983.
  EXPECT_FLOAT_EQ(o->Sprite3D().posX, 80.0f);
  EXPECT_FLOAT_EQ(o->Sprite3D().posY, 40.0f);
  EXPECT_FLOAT_EQ(o->Sprite3D().posZ, 2 * 9.966f + 7.983f);
  ASSERT_NE(o->Box(), nullptr);
  EXPECT_FLOAT_EQ(o->Box()->Corner()[0], 70.0f);
  EXPECT_FLOAT_EQ(o->Box()->Corner()[1], 30.0f);
  EXPECT_FLOAT_EQ(o->Box()->Corner()[3], 90.0f);
  EXPECT_FLOAT_EQ(o->Box()->Corner()[2], 2 * 9.966f);
  EXPECT_EQ(o->PlacementState(), OBJ_PLACE_BLOCKED);  // no ground on level 2
  render3D();
  o->Hide(&view);

  // In 2D the screen and view rects follow.
  view.mode = MAP_MODE_2D;
  view.scene = stage->s();
  view.scene3 = nullptr;
  o->Show(&view);
  o->MoveTo(4, 1, &view);
  EXPECT_EQ(o->GetScreenRect(), (DdRect{80, 20, 100, 40}));
  EXPECT_EQ(o->GetViewRect(), (DdRect{80, 20, 100, 40}));
  // While placed it follows the level bar and checks the new level.
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_LEVEL, int32_t{0}});
  EXPECT_EQ(o->Level(), 0);
  EXPECT_EQ(o->PlacementState(), OBJ_PLACE_FREE);
  EXPECT_EQ(ddItemGetZ(view.scene, o->Sprite2D().Item()), o->GetDrawOrder(OBJ_DRAW_RAISED));
  o->EndPlacing(&view);
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_LEVEL, int32_t{3}});
  EXPECT_EQ(o->Level(), 0);
  o->Hide(&view);
}

TEST_F(MapObjTest, TheExportBitmapGetsTheFirstFrameAtTheScreenRect) {
  TestObj* o = add("o", {OBJ_CLASS_BOAT, 3, 2});
  DibPtr bitmap(dibCreate(200, 100, 8, 256, 1));
  o->DrawToBitmap(bitmap.get());
  // The frame's colour 7 from (60, 40) on, its transparent corner left alone.
  EXPECT_EQ(*dibPixelPtr(bitmap.get(), nullptr, 61, 40), 7);
  EXPECT_EQ(*dibPixelPtr(bitmap.get(), nullptr, 79, 59), 7);
  EXPECT_EQ(*dibPixelPtr(bitmap.get(), nullptr, 60, 40), 0);
  EXPECT_EQ(*dibPixelPtr(bitmap.get(), nullptr, 80, 40), 0);
  EXPECT_EQ(*dibPixelPtr(bitmap.get(), nullptr, 61, 39), 0);
  o->Hide(&view);
  // Without a loaded picture nothing is drawn.
  DibPtr empty(dibCreate(200, 100, 8, 256, 1));
  o->DrawToBitmap(empty.get());
  EXPECT_EQ(*dibPixelPtr(empty.get(), nullptr, 61, 40), 0);
}

TEST_F(MapObjTest, PlayerChangesAndZoom) {
  TestObj* boat = add("boat", {OBJ_CLASS_BOAT, 2, 2, 0, 0, 0, 2});
  TestObj* start = add("start", {OBJ_CLASS_START_POINT, 4, 2, 0, 0, 0, 2});
  TestObj* other = add("other", {OBJ_CLASS_BOAT, 6, 2, 0, 0, 0, 4});
  log.clear();
  doc.objects.Broadcast(ObjMsg{&view, nullptr, OBJ_MSG_PLAYER_SLOT, ObjPlayerMove{2, 6, 1, 3}});
  EXPECT_EQ(boat->GetParams()->Player(), 6);
  EXPECT_EQ(start->GetParams()->Player(), 6);
  EXPECT_EQ(start->GetParams()->Get(OBJ_START_SIDE), 3);
  EXPECT_EQ(other->GetParams()->Player(), 4);
  const Strings updated = ops();
  EXPECT_EQ(std::count(updated.begin(), updated.end(), "boat UpdateImage"), 1);
  EXPECT_EQ(std::count(updated.begin(), updated.end(), "other UpdateImage"), 0);
  // To no player: only the slot changes.
  doc.objects.Broadcast(ObjMsg{&view, nullptr, OBJ_MSG_PLAYER_SLOT, ObjPlayerMove{6, 255, 3, 0}});
  EXPECT_EQ(start->GetParams()->Player(), 255);
  EXPECT_EQ(start->GetParams()->Get(OBJ_START_SIDE), 3);
  EXPECT_TRUE(ops().empty());

  // A zoom change reloads the picture and the selection mark of the new zoom.
  boat->SelectToggle(&view, 0);
  map.Aux()->SetZoom(view.scene, 1);
  boat->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_ZOOM, int32_t{1}});
  EXPECT_EQ(boat->Zoom(), 1);
  EXPECT_EQ(boat->GetSelectName(MAP_MODE_2D), "SELECT10");
  EXPECT_EQ(boat->GetDisableName(MAP_MODE_3D), "3D_DISABLE_0");
  EXPECT_EQ(boat->GetScreenRect(), (DdRect{20, 20, 40, 40}));
  EXPECT_EQ(boat->Marker(), nullptr);  // no "SELECT10" in the database: the mark is gone
}

}  // namespace
}  // namespace mapobjtest
