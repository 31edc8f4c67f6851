#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/editor/objects/objfixture.h"
#include "tests/support/restrict_quiet.h"

namespace mapobjtest {
namespace {

using Strings = std::vector<std::string>;

class ManagerTest : public ObjTest {
 protected:
  // The objects' pictures leave the scene, then the objects go.
  void clear() {
    doc.objects.ForEach([&](CMapObj* o) { o->Hide(&view); });
    doc.objects.DeleteAll();
    log.clear();
  }
  // Client point of the middle of a cell at zoom 0 (20 pixels a cell).
  static DdPoint at(int x, int y) { return {20 * x + 10, 20 * y + 10}; }
  // Names of the objects in the log that got a message of the code.
  Strings receivers(int code) {
    Strings out;
    const std::string tail = " msg " + std::to_string(code);
    for (const auto& l : log)
      if (l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
        out.push_back(l.substr(0, l.size() - tail.size()));
    return out;
  }
};

TEST_F(ManagerTest, TwoDHitTestsPickTheNewestOfTheHighestLevelAndLayer) {
  struct Obj {
    const char* name;
    Placing placing;
  };
  struct Case {
    const char* what;
    std::vector<Obj> objects;  // added in this order
    DdPoint point;
    int level;
    const char* hit;  // "" for none
  } cases[] = {
      {"same cell, level and layer: the newest",
       {{"a", {OBJ_CLASS_BOAT, 2, 2}}, {"b", {OBJ_CLASS_MINE, 2, 2}}},
       at(2, 2),
       -1,
       "b"},
      {"decoration only where nothing else is hit, even higher up",
       {{"boat", {OBJ_CLASS_BOAT, 2, 2}}, {"group", {OBJ_CLASS_ENTOURAGE, 2, 2, 3}}},
       at(2, 2),
       -1,
       "boat"},
      {"decoration alone: the highest, the first found (the newest) of a level",
       {{"low", {OBJ_CLASS_ENTOURAGE, 4, 2, 1}},
        {"high", {OBJ_CLASS_ENTOURAGE, 4, 2, 2}},
        {"newer", {OBJ_CLASS_ENTOURAGE, 4, 2, 2}},
        {"lower", {OBJ_CLASS_ENTOURAGE, 4, 2, 0}}},
       at(4, 2),
       -1,
       "newer"},
      {"regions are never hit", {{"region", {OBJ_CLASS_REGION, 2, 2}}}, at(2, 2), -1, ""},
      {"a higher level wins over a newer object",
       {{"up", {OBJ_CLASS_BOAT, 2, 2, 2}}, {"down", {OBJ_CLASS_BOAT, 2, 2, 1}}},
       at(2, 2),
       -1,
       "up"},
      {"a higher layer wins on one level",
       {{"top", {OBJ_CLASS_BUILDING, 2, 2, 0, 1}}, {"field", {OBJ_CLASS_RESOURCE, 2, 2, 0, 0}}},
       at(2, 2),
       -1,
       "top"},
      {"the requested level only",
       {{"up", {OBJ_CLASS_BOAT, 2, 2, 2}}, {"down", {OBJ_CLASS_BOAT, 2, 2, 1}}},
       at(2, 2),
       1,
       "down"},
      {"beside every object", {{"a", {OBJ_CLASS_BOAT, 2, 2}}}, at(3, 2), -1, ""},
      {"a negative point", {{"a", {OBJ_CLASS_BOAT, 0, 0}}}, {-1, 5}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestObj*> made;
    for (const Obj& o : c.objects) made.push_back(add(o.name, o.placing));
    CMapObj* hit = doc.objects.HitTest(&view, c.point, c.level);
    EXPECT_EQ(hit != nullptr ? static_cast<TestObj*>(hit)->name() : "", c.hit);
    clear();
  }
}

TEST_F(ManagerTest, TheCapturingObjectGetsTheMouseAfterThePointerLeftIt) {
  TestObj* a = add("a", {OBJ_CLASS_BOAT, 2, 2});
  TestObj* b = add("b", {OBJ_CLASS_BOAT, 5, 2});
  doc.objects.Dispatch(mouse(OBJ_MSG_MOUSEMOVE, at(2, 2).x, at(2, 2).y));
  EXPECT_EQ(doc.objects.Capture(), a);
  EXPECT_EQ(a->Hovered(), 1);
  log.clear();
  // Over b: a still gets the move, sees the pointer gone and lets go; b hears nothing.
  doc.objects.Dispatch(mouse(OBJ_MSG_MOUSEMOVE, at(5, 2).x, at(5, 2).y));
  EXPECT_EQ(receivers(OBJ_MSG_MOUSEMOVE), Strings{"a"});
  EXPECT_EQ(doc.objects.Capture(), nullptr);
  EXPECT_EQ(a->Hovered(), 0);
  log.clear();
  doc.objects.Dispatch(mouse(OBJ_MSG_MOUSEMOVE, at(5, 2).x, at(5, 2).y));
  EXPECT_EQ(receivers(OBJ_MSG_MOUSEMOVE), Strings{"b"});
  EXPECT_EQ(doc.objects.Capture(), b);
  // In 2D there is no leave message.
  EXPECT_TRUE(receivers(OBJ_MSG_LEAVE).empty());

  // One holder at a time; only the holder lets go.
  EXPECT_EQ(doc.objects.SetCapture(a), 0);
  EXPECT_EQ(doc.objects.ReleaseCapture(a), b);
  EXPECT_EQ(doc.objects.Capture(), b);
  EXPECT_EQ(doc.objects.ReleaseCapture(b), b);
  EXPECT_EQ(doc.objects.SetCapture(a), 1);
  // A deleted holder no longer holds.
  a->Hide(&view);
  doc.objects.DeleteObject(a);
  EXPECT_EQ(doc.objects.Capture(), nullptr);
}

TEST_F(ManagerTest, InThreeDThePickFindsTheObjectAndEndsTheHoverWithLeave) {
  enter3D();
  TestObj* a = add("a", {OBJ_CLASS_BOAT, 4, 0}, false);
  TestObj* b = add("b", {OBJ_CLASS_BOAT, 9, 0}, false);
  for (TestObj* o : {a, b}) {
    o->frames3d = solidFrame(12, 10);
    o->EndPlacing(&view);
    o->Show(&view);
    ASSERT_EQ(o->Ready3D(), 1);
  }
  render3D();
  const DdPoint pa = pickPoint(a), pb = pickPoint(b), none = emptyPoint();
  ASSERT_GE(pa.x, 0);
  ASSERT_GE(pb.x, 0);
  ASSERT_GE(none.x, 0);
  EXPECT_EQ(doc.objects.HitTest(&view, pa, -1), a);
  EXPECT_EQ(doc.objects.HitTest(&view, pb, 3), b);  // the pick knows no levels
  EXPECT_EQ(doc.objects.HitTest(&view, none, -1), nullptr);

  doc.objects.Dispatch(mouse(OBJ_MSG_MOUSEMOVE, pa.x, pa.y));
  EXPECT_EQ(doc.objects.Capture(), a);
  log.clear();
  doc.objects.Dispatch(mouse(OBJ_MSG_MOUSEMOVE, pa.x, pa.y));
  EXPECT_EQ(take(), (Strings{"a msg 7"}));
  // Over another object, and over none: the holder gets the move and then code 41.
  doc.objects.Dispatch(mouse(OBJ_MSG_MOUSEMOVE, pb.x, pb.y));
  EXPECT_EQ(take(), (Strings{"a msg 7", "a msg 41"}));
  EXPECT_EQ(doc.objects.Capture(), nullptr);
  doc.objects.Dispatch(mouse(OBJ_MSG_MOUSEMOVE, pa.x, pa.y));
  EXPECT_EQ(doc.objects.Capture(), a);
  log.clear();
  doc.objects.Dispatch(mouse(OBJ_MSG_MOUSEMOVE, none.x, none.y));
  EXPECT_EQ(take(), (Strings{"a msg 7", "a msg 41"}));
  for (TestObj* o : {a, b}) o->Hide(&view);
}

TEST_F(ManagerTest, BroadcastSurvivesDeletionsOfTheObjectItselfAndOfOthers) {
  std::vector<TestObj*> o;
  KV_RESTRICT_QUIET_BEGIN
  for (int i = 0; i < 6; ++i)
    o.push_back(add("o" + std::to_string(i), {OBJ_CLASS_BOAT, i, 0}, false));
  KV_RESTRICT_QUIET_END
  // The walk runs o5, o4 ... o0. o4 deletes itself; o3 tells the document, which deletes o2 (the
  // next in the walk) and o5 (visited); o1 tells it too, and it deletes o0 and o1 itself.
  o[4]->onMessage = [&](TestObj& self, const ObjMsg& m) {
    if (m.code == OBJ_MSG_PASS_BEGIN) doc.objects.DeleteObject(&self);
  };
  for (int i : {3, 1})
    o[i]->onMessage = [&](TestObj& self, const ObjMsg& m) {
      if (m.code == OBJ_MSG_PASS_BEGIN)
        doc.objects.Notify(ObjMsg{nullptr, &self, OBJ_MSG_CLICKED, int32_t{0}}, 1, 0);
    };
  doc.onObjectMessage = [&](const ObjMsg& m) {
    const bool fromO3 = m.sender == o[3];
    doc.objects.DeleteObject(fromO3 ? o[2] : o[0]);
    doc.objects.DeleteObject(fromO3 ? o[5] : o[1]);
    return 0;
  };
  doc.objects.Broadcast(ObjMsg{nullptr, nullptr, OBJ_MSG_PASS_BEGIN, {}});
  // Every object still there when its turn came got the message once, newest first; the deleted
  // ones went when the walk ended.
  EXPECT_EQ(receivers(OBJ_MSG_PASS_BEGIN), (Strings{"o5", "o4", "o3", "o1"}));
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.ends_with(" gone"); }),
            5);
  EXPECT_EQ(doc.objects.Count(), 1u);
  EXPECT_EQ(doc.objects.FindByIndex(4), o[3]);
  EXPECT_EQ(doc.objects.FindByIndex(6), nullptr);
  // Outside a walk a deletion is at once.
  log.clear();
  doc.objects.DeleteObject(o[3]);
  EXPECT_EQ(take(), (Strings{"o3 gone"}));
}

TEST_F(ManagerTest, TheOldestFirstBroadcastSkipsTheDeletedAndNotTheAdded) {
  std::vector<TestObj*> o;
  KV_RESTRICT_QUIET_BEGIN
  for (int i = 0; i < 5; ++i)
    o.push_back(add("o" + std::to_string(i), {OBJ_CLASS_BOAT, i, 0}, false));
  KV_RESTRICT_QUIET_END
  // The walk runs o0 ... o4. o1 deletes o3 (ahead) and o0 (visited) and adds "late"; o2 deletes
  // itself.
  bool once = true;
  o[1]->onMessage = [&](TestObj&, const ObjMsg& m) {
    if (m.code != OBJ_MSG_PASS_BEGIN || !std::exchange(once, false)) return;
    doc.objects.DeleteObject(o[3]);
    doc.objects.DeleteObject(o[0]);
    add("late", {OBJ_CLASS_BOAT, 9, 0}, false);
    EXPECT_FALSE(doc.objects.Holds(o[3]));
  };
  o[2]->onMessage = [&](TestObj& self, const ObjMsg& m) {
    if (m.code == OBJ_MSG_PASS_BEGIN) doc.objects.DeleteObject(&self);
  };
  log.clear();
  doc.objects.BroadcastOldestFirst(ObjMsg{nullptr, nullptr, OBJ_MSG_PASS_BEGIN, {}});
  EXPECT_EQ(receivers(OBJ_MSG_PASS_BEGIN), (Strings{"o0", "o1", "o2", "o4"}));
  EXPECT_EQ(doc.objects.Count(), 3u);
  EXPECT_TRUE(doc.objects.Holds(o[1]));
  EXPECT_FALSE(doc.objects.Holds(o[2]));
  // The list closed up: the next walks meet the rest in order.
  log.clear();
  doc.objects.BroadcastOldestFirst(ObjMsg{nullptr, nullptr, OBJ_MSG_PASS_BEGIN, {}});
  EXPECT_EQ(receivers(OBJ_MSG_PASS_BEGIN), (Strings{"o1", "o4", "late"}));
}

TEST_F(ManagerTest, IndexesActivationAndNotifyKinds) {
  TestObj* a = add("a", {OBJ_CLASS_BOAT, 1, 1}, false);
  auto b = std::make_unique<TestObj>("b", Placing{OBJ_CLASS_MINE, 2, 2}, &log);
  TestObj* braw = b.get();
  const ObjRecord r = record(OBJ_CLASS_MINE);
  EXPECT_EQ(doc.objects.AddObject(std::move(b), r.Data(), r.Size(), 1), 1);
  // A record too short for its class: Create fails, the object stays, unactivated.
  auto c = std::make_unique<TestObj>("c", Placing{OBJ_CLASS_MINE, 3, 3}, &log);
  TestObj* craw = c.get();
  EXPECT_EQ(doc.objects.AddObject(std::move(c), r.Data(), 30, 1), 0);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(braw->Index(), 2);
  EXPECT_EQ(doc.objects.Count(), 3u);
  EXPECT_EQ(doc.objects.Active(), (std::vector<CMapObj*>{braw}));
  EXPECT_EQ(braw->InActiveList(), 1);
  EXPECT_EQ(craw->InActiveList(), 0);
  EXPECT_EQ(a->Owner(), &doc.objects);
  EXPECT_EQ(doc.objects.AddObject(nullptr, r.Data(), r.Size(), 1), 0);

  log.clear();
  EXPECT_EQ(doc.objects.Notify(ObjMsg{nullptr, nullptr, OBJ_MSG_PASS_BEGIN, {}}, 2, 2), 0);
  EXPECT_EQ(take(), (Strings{"b msg 65"}));
  EXPECT_EQ(doc.objects.Notify(ObjMsg{nullptr, nullptr, OBJ_MSG_PASS_BEGIN, {}}, 2, 99), 0);
  EXPECT_EQ(doc.objects.Notify(ObjMsg{nullptr, a, OBJ_MSG_CLICKED, 3}, 7, 1), 0);
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(doc.objectMessages.empty());
  doc.objects.Notify(ObjMsg{nullptr, a, OBJ_MSG_CLICKED, 3}, 1, 0);
  ASSERT_EQ(doc.objectMessages.size(), 1u);
  EXPECT_EQ(doc.objectMessages[0].sender, a);

  doc.objects.DeleteObject(braw);
  EXPECT_TRUE(doc.objects.Active().empty());
  doc.objects.DeleteAll();
  EXPECT_EQ(doc.objects.Count(), 0u);
  EXPECT_EQ(doc.objects.LastIndex(), 3);
}

}  // namespace
}  // namespace mapobjtest
