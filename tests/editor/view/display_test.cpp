// The view's display, tick, scrolling, zoom and mode switches.
#include <cmath>

#include "editor/map/map_cnt.h"
#include "tests/editor/view/viewfixture.h"

namespace viewtest {
namespace {

using Display = ViewTest;

TEST_F(Display, OpensIn2DWithItsCoverGridAndRefillsTheTree) {
  open();
  EXPECT_EQ(view->DisplayCreated(), 1);
  EXPECT_EQ(view->DisplayMode(), MAP_MODE_2D);
  ASSERT_NE(view->Scene2D(), nullptr);
  EXPECT_EQ(view->Scene3D(), nullptr);
  EXPECT_EQ(view->WorkSize().x, 324);
  EXPECT_EQ(view->WorkSize().y, 240);
  EXPECT_EQ(doc.take("FillTree").size(), 1u);
  EXPECT_EQ(host.total.x, kW * 20);
  EXPECT_EQ(view->CoverGrid().size(), static_cast<size_t>(kW) * kH * 5);
}

// A raised piece at level 1 covers level 0 under it; the grid answers 0 off its edges and on
// level 5, which it does not hold.
TEST_F(Display, CoverGridAnswersInsideOnlyAndFollowsTerrainEdits) {
  open();
  EXPECT_EQ(view->CoverAt(10, 10, 0), 0);
  map.PutContour(5, 5, 1, 0, 1, CNT_STONE, 1);  // refreshed through the view
  EXPECT_NE(view->CoverAt(10, 10, 0), 0);
  EXPECT_NE(view->CoverAt(11, 11, 0), 0);
  EXPECT_EQ(view->CoverAt(12, 12, 0), 0);
  for (auto [x, y, level] : {std::array{-1, 0, 0}, std::array{0, -1, 0}, std::array{kW, 0, 0},
                             std::array{0, kH, 0}, std::array{10, 10, -1}, std::array{10, 10, 5},
                             std::array{10, 10, 6}})
    EXPECT_EQ(view->CoverAt(x, y, level), 0) << x << "," << y << " level " << level;
}

// Moves between ticks are only stored; the tick processes the latest once.
TEST_F(Display, TheTickProcessesTheLatestMouseStateOnce) {
  open();
  view->OnSetFocus();
  sink.sent.clear();
  view->OnMouseMove(0, 10, 10);
  view->OnMouseMove(0, 50, 30);
  view->OnMouseMove(0, 90, 70);
  EXPECT_TRUE(sent("CURSORPOS").empty());
  tick();
  const DdPoint c = map.Aux()->ScreenToCell({90, 70}, MAP_UNIT_CELL);
  EXPECT_EQ(sent("CURSORPOS"), std::vector<std::string>{"CURSORPOS " + std::to_string(c.x) + " " +
                                                        std::to_string(c.y) + " 0"});
  tick();
  EXPECT_TRUE(sent("CURSORPOS").empty());
}

TEST_F(Display, TheTickReachesEveryObject) {
  open();
  addObject(OBJ_CLASS_BOAT, {3, 3});
  addObject(OBJ_CLASS_MINE, {9, 3});
  addObject(OBJ_CLASS_BUILDING, {3, 9});
  log.clear();
  tick();
  int ticked = 0;
  for (const auto& l : log) ticked += l.ends_with("msg 1") ? 1 : 0;
  EXPECT_EQ(ticked, 3);
}

// However many objects and marks there are, a tick reads the clock once.
TEST_F(Display, ATickReadsTheClockOnce) {
  open();
  for (int i = 0; i < 6; ++i) addObject(OBJ_CLASS_BOAT, {3 + 3 * i, 3});
  view->Execute(57642);  // select all: every object draws its mark as well
  tick();
  struct CountingClock : FakeClock {
    using FakeClock::FakeClock;
    int reads = 0;
    uint32_t Milliseconds() override {
      ++reads;
      return FakeClock::Milliseconds();
    }
  } counting{clock.Milliseconds()};
  ClockSet(&counting);
  for (int i = 0; i < 3; ++i) {
    counting.Advance(40);
    view->OnTick(++ticks);
  }
  ClockSet(&clock);
  EXPECT_EQ(counting.reads, 3);
}

// While edge scrolling is on, the processed point sets the bits: 0..20 pixels from each edge.
TEST_F(Display, EdgeScrollBitsByPoint) {
  open();
  const int w = host.client.x, h = host.client.y;
  struct Row {
    int x, y, bits;
  } rows[] = {
      {0, 100, VIEW_SCROLL_LEFT},       {20, 100, VIEW_SCROLL_LEFT},     {21, 100, 0},
      {w - 20, 100, VIEW_SCROLL_RIGHT}, {w, 100, VIEW_SCROLL_RIGHT},     {w - 21, 100, 0},
      {100, 0, VIEW_SCROLL_UP},         {100, 20, VIEW_SCROLL_UP},       {100, 21, 0},
      {100, h - 20, VIEW_SCROLL_DOWN},  {100, h, VIEW_SCROLL_DOWN},      {100, h - 21, 0},
      {0, 0, VIEW_SCROLL_LEFT | VIEW_SCROLL_UP},
      {w, h, VIEW_SCROLL_RIGHT | VIEW_SCROLL_DOWN},
      {-1, -1, 0},
  };
  for (const Row& r : rows) {
    view->SetEdgeScrolling(1);
    moveTo({r.x, r.y});
    EXPECT_EQ(view->ScrollBits(), r.bits) << r.x << "," << r.y;
  }
  view->SetEdgeScrolling(0);
  moveTo({0, 0});
  EXPECT_EQ(view->ScrollBits(), 0);
}

// Keys hold their bits; with Left and Right both down the view goes right, by 12 pixels a step
// and at most one step in 10 ms.
TEST_F(Display, ArrowKeysScrollInStepsAtLeastTenMillisecondsApart) {
  open();
  ASSERT_EQ(host.scroll.x, 0);
  view->OnKeyDown(VIEW_KEY_LEFT);
  view->OnKeyDown(VIEW_KEY_RIGHT);
  tick();
  EXPECT_EQ(host.scroll.x, 12);
  EXPECT_EQ(map.Aux()->GetOrigin().x, 12);
  clock.Advance(9);
  view->OnTick(++ticks);
  EXPECT_EQ(host.scroll.x, 12);
  clock.Advance(1);
  view->OnTick(++ticks);
  EXPECT_EQ(host.scroll.x, 24);
  view->OnKeyUp(VIEW_KEY_RIGHT);
  tick();
  EXPECT_EQ(host.scroll.x, 12);
  view->OnKeyUp(VIEW_KEY_LEFT);
  view->OnKeyDown(VIEW_KEY_DOWN);
  tick();
  EXPECT_EQ(host.scroll.y, 12);
  EXPECT_EQ(map.Aux()->GetOrigin().y, 12);
}

// Every press moves the view: a key pressed and let go between two ticks still gets its step,
// and only that one; pressed again before that step it is held; a key held past its step stops
// as soon as it is let go.
TEST_F(Display, AKeyLetGoBeforeTheTickStillMovesTheViewOneStep) {
  open();
  view->OnKeyDown(VIEW_KEY_DOWN);
  view->OnKeyUp(VIEW_KEY_DOWN);
  tick();
  EXPECT_EQ(host.scroll.y, 12);
  tick();
  EXPECT_EQ(host.scroll.y, 12);
  view->OnKeyDown(VIEW_KEY_DOWN);
  view->OnKeyUp(VIEW_KEY_DOWN);
  view->OnKeyDown(VIEW_KEY_DOWN);
  tick();
  tick();
  EXPECT_EQ(host.scroll.y, 36);
  view->OnKeyUp(VIEW_KEY_DOWN);
  tick();
  EXPECT_EQ(host.scroll.y, 36);
  EXPECT_EQ(view->ScrollBits(), 0);
}

TEST_F(Display, StepsOfAHundredIn3D) {
  open();
  view->Execute(27059);
  ASSERT_EQ(view->DisplayMode(), MAP_MODE_3D);
  const DdPoint before = host.scroll;
  view->OnKeyDown(VIEW_KEY_DOWN);
  tick();
  EXPECT_EQ(host.scroll.y, before.y + 100);
  EXPECT_EQ(host.scroll.x, before.x);
}

// A map narrower and lower than the client does not scroll in 2D; in 3D the scroll range is the
// map's extent whatever the client.
class SmallMap : public ViewTest {
 protected:
  SmallMap() {
    EXPECT_EQ(map.Create(&doc, nullptr, {8, 8}, 1), 0);
    doc.cellGrid.Create({8, 8, 6, 0});
  }
};

TEST_F(SmallMap, DoesNotScrollIn2DButDoesIn3D) {
  open();
  EXPECT_EQ(view->OnScrollBy({12, 0}, true), 0);
  EXPECT_EQ(view->OnScrollBy({0, 12}, true), 0);
  EXPECT_EQ(host.scroll.x, 0);
  EXPECT_EQ(host.scroll.y, 0);
  view->Execute(27059);
  EXPECT_EQ(view->ScrollLimit().x, 8 * 100);
  const DdPoint before = host.scroll;
  EXPECT_EQ(view->OnScrollBy({100, 0}, true), 1);
  EXPECT_EQ(host.scroll.x, std::min(before.x + 100, 800));
  EXPECT_NE(host.scroll.x, before.x);
}

TEST_F(Display, TwoDToThreeDAndBackKeepsTheMiddle) {
  open();
  view->CenterOnCell(MAP_MODE_2D, 30, 20);
  const MapPointF c2 = map.GetViewCentre(MAP_MODE_2D, 1, view->View());
  view->Execute(27059);
  ASSERT_EQ(view->DisplayMode(), MAP_MODE_3D);
  EXPECT_EQ(view->Scene2D() != nullptr, true);  // the 3D renderer draws through a scene
  ASSERT_NE(view->Scene3D(), nullptr);
  const MapPointF c3 = map.GetViewCentre(MAP_MODE_3D, 1, view->View());
  EXPECT_NEAR(c3.x, c2.x * 10, 15);
  EXPECT_NEAR(c3.y, c2.y * 10, 15);
  view->Execute(27058);
  ASSERT_EQ(view->DisplayMode(), MAP_MODE_2D);
  EXPECT_EQ(view->Scene3D(), nullptr);
  const MapPointF back = map.GetViewCentre(MAP_MODE_2D, 1, view->View());
  EXPECT_NEAR(back.x, c2.x, 2);
  EXPECT_NEAR(back.y, c2.y, 2);
}

// The objects follow the mode: hidden from 2D, told of 3D with the rotation, and the selection
// dropped on the way.
TEST_F(Display, ModeSwitchesTellTheObjects) {
  open();
  addObject(OBJ_CLASS_BOAT, {3, 3});
  log.clear();
  view->Execute(27059);
  std::vector<std::string> msgs;
  for (const auto& l : log)
    if (!l.ends_with("msg 1") && l.find(" msg ") != std::string::npos) msgs.push_back(l);
  EXPECT_EQ(msgs, (std::vector<std::string>{"20 msg 8", "20 msg 53", "20 msg 8"}));
  EXPECT_EQ(doc.masksBuilt, 1);
}

TEST_F(Display, AnInactiveViewDrawsWithoutPresentingUntilActivated) {
  open();
  view->OnActivateApp(false);
  screen->clearPresentLog();
  view->OnDraw();
  EXPECT_TRUE(screen->presentLog().empty());
  EXPECT_EQ(view->Active(), 0);
  tick();
  EXPECT_TRUE(screen->presentLog().empty());
  view->OnActivateApp(true);
  tick();
  EXPECT_FALSE(screen->presentLog().empty());
}

// A failed resize retries through posted events, ten in a row at most; the view's next drawing
// starts a new round.
TEST_F(Display, AFailingResizePostsAtMostTenRedisplays) {
  open();
  screen->plan().script(kv::DevOp::CreateSurface, kv::DevTarget::any(), {kv::DDERR_OUTOFMEMORY}, true);
  host.client = {300, 200};
  view->OnSize();
  EXPECT_EQ(view->DisplayCreated(), 0);
  EXPECT_EQ(deliver(), 10);
  EXPECT_EQ(view->RedisplayRetries(), 0);
  screen->plan().clear();
  view->OnDraw();
  ASSERT_EQ(host.posted.size(), 1u);
  deliver();
  EXPECT_EQ(view->DisplayCreated(), 1);
  EXPECT_EQ(view->WorkSize().x, 304);
}

TEST_F(Display, ResizeKeepsTheMapInsideTheNewClient) {
  open();
  host.client = {400, 300};
  view->OnSize();
  EXPECT_EQ(view->DisplayCreated(), 1);
  EXPECT_EQ(view->WorkSize().x, 404);
  EXPECT_EQ(view->WorkSize().y, 300);
  EXPECT_EQ(map.Aux()->Visible().x, 400 / 40);
}

}  // namespace
}  // namespace viewtest
