// Object operations of the document with undo: a start point takes its player along, a move and
// its drop are one step, an exchange of players moves their objects.
#include <cstring>
#include <functional>

#include "editor/map/map_cnt.h"
#include "editor/map/undo.h"
#include "editor/records/defobj.h"
#include "editor/view/viewtools.h"
#include "platform/strtable.h"
#include "tests/editor/mission/missionfixture.h"

namespace mtest {
namespace {

class MissionObjects : public MissionTest {
 protected:
  // Made and placed as the map view's tools do: one undo step each.
  CMapObj* place(ObjRecord r) {
    doc->UndoBuffer()->BeginStep();
    CMapObj* o = doc->CreateMapObject(r, nullptr, 0);
    doc->UndoBuffer()->EndStep();
    EXPECT_NE(o, nullptr) << "class " << r.ClassCode();
    return o;
  }
  CMapObj* startPoint(int slot, int side, int x, int y) {
    return place(kvtest::StartPointRecord(slot, side, 1, x, y));
  }
  CMapObj* boat(int player, int x, int y) {
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_BOAT);
    r.SetPlayer(player);
    r.Set(OBJ_BOAT_X, x);
    r.Set(OBJ_BOAT_Y, y);
    return place(r);
  }
  // Every object as "class player", oldest first; the pending tool object is left out.
  std::vector<std::string> objects() {
    std::vector<std::string> out;
    doc->ObjManager()->ForEach([&](CMapObj* o) {
      if (o == doc->ToolObject()) return;
      out.insert(out.begin(), std::to_string(o->ClassCode()) + " " +
                                  std::to_string(o->GetParams()->Player()));
    });
    return out;
  }
  std::unique_ptr<CEditDoc> doc;
};

TEST_F(MissionObjects, DeletingAStartPointTakesItsPlayerAlongAndOneUndoBringsThemBack) {
  doc = newMission(32, 32);
  startPoint(2, 1, 20, 20);
  boat(2, 4, 4);
  boat(2, 8, 4);
  startPoint(4, 2, 26, 26);
  boat(4, 12, 12);
  doc->AiManager()->CreateNewStrateg("Hunt", 2, 1, nullptr);
  const std::vector<std::string> all = objects();

  ui.answers.push_back(Ui::No);
  doc->DeletePlayerStart(nullptr, 2);
  EXPECT_EQ(objects(), all);
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_NE(doc->Descriptor()->GetPlayer(2), nullptr);

  ui.answers.push_back(Ui::Yes);
  const int steps = doc->UndoBuffer()->Count();
  doc->DeletePlayerStart(nullptr, 2);
  EXPECT_EQ(objects(), (std::vector<std::string>{"3002 4", "20 4"}));
  EXPECT_EQ(doc->Descriptor()->GetPlayer(2), nullptr);
  EXPECT_EQ(doc->AiManager()->StrategCount(2), 0);
  EXPECT_EQ(sink.with("TREE_PLAYERDEL"), std::vector<std::string>{"TREE_PLAYERDEL " + std::to_string(1u << 16 | 2u)});
  EXPECT_EQ(doc->UndoBuffer()->Count(), steps + 1);

  doc->UndoRedo(nullptr, 1, 1);
  EXPECT_EQ(ui.asked.size(), 2u);  // the undo asks nothing
  EXPECT_EQ(objects(), (std::vector<std::string>{"3002 4", "20 4", "3002 2", "20 2", "20 2"}));
  ASSERT_NE(doc->Descriptor()->GetPlayer(2), nullptr);
  EXPECT_EQ(doc->Descriptor()->GetPlayer(2)->Side(), 1);
  EXPECT_EQ(doc->UndoBuffer()->Count(), steps);
}

// Undoing the placement of a start point deletes it and its player with no question; redoing it
// puts both back.
TEST_F(MissionObjects, UndoingAStartPointsPlacementAsksNothing) {
  doc = newMission(32, 32);
  startPoint(3, 2, 10, 10);
  doc->UndoRedo(nullptr, 1, 1);
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_TRUE(objects().empty());
  EXPECT_EQ(doc->Descriptor()->GetPlayer(3), nullptr);
  doc->UndoRedo(nullptr, 2, 1);
  EXPECT_EQ(objects(), std::vector<std::string>{"3002 3"});
  EXPECT_NE(doc->Descriptor()->GetPlayer(3), nullptr);
  EXPECT_EQ(doc->ConfirmStartDeletion(), 1);
}

// A step that holds a start point and an object of its player: undo makes the start point, and
// with it the player, before the objects that belong to him, whatever their order in the step.
TEST_F(MissionObjects, UndoMakesStartPointsFirst) {
  doc = newMission(32, 32);
  ObjRecord start = DefObjGetRecord(OBJ_CLASS_START_POINT);
  start.SetPlayer(2);
  PlayerDesc p = start.StartPlayer();
  p.SetSlot(2);
  p.SetSide(1);
  p.SetStart(20, 20, 0);
  start.SetStartPlayer(p);
  ObjRecord b = DefObjGetRecord(OBJ_CLASS_BOAT);
  b.SetPlayer(2);
  b.Set(OBJ_BOAT_X, 4);
  b.Set(OBJ_BOAT_Y, 4);
  CUndoBuffer* undo = doc->UndoBuffer();
  undo->BeginStep();
  undo->AddObject(start.Data(), static_cast<int>(start.Size()), UNDO_OBJ_DELETED);
  undo->AddObject(b.Data(), static_cast<int>(b.Size()), UNDO_OBJ_DELETED);
  undo->EndStep();
  doc->UndoRedo(nullptr, 1, 1);
  EXPECT_EQ(objects(), (std::vector<std::string>{"3002 2", "20 2"}));
  ASSERT_NE(doc->Descriptor()->GetPlayer(2), nullptr);
  EXPECT_EQ(doc->Descriptor()->GetPlayer(2)->StartX(), 20);
}

// Undo and redo put back exactly what they took whatever tool is pending: here a boat tool that
// stands off the map, where it cannot be placed. A boat placed over a saved one replaced it; undo
// brings the saved one back, redo the new one, and that is what is saved.
TEST_F(MissionObjects, UndoAndRedoPutBackWhatTheyTookWhateverToolIsPending) {
  doc = newMission(32, 32);
  for (int slot : {1, 2}) ASSERT_NE(doc->Descriptor()->AddPlayer(slot, slot, 30, 2 * slot, 0, 1, nullptr), nullptr);
  boat(1, 4, 4);
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_BOAT);
  r.SetPlayer(2);
  CMapObj* tool = doc->CreateMapObject(r, nullptr, 1);
  ASSERT_NE(tool, nullptr);
  tool->MoveTo(4, 4, nullptr);
  ASSERT_TRUE(tool->IsPlaceable());
  boat(2, 4, 4);
  EXPECT_EQ(objects(), std::vector<std::string>{"20 2"});
  tool->MoveTo(60, 60, nullptr);
  ASSERT_FALSE(tool->IsPlaceable());

  doc->UndoRedo(nullptr, 1, 1);
  EXPECT_EQ(objects(), std::vector<std::string>{"20 1"});
  doc->UndoRedo(nullptr, 2, 1);
  EXPECT_EQ(objects(), std::vector<std::string>{"20 2"});
  EXPECT_EQ(doc->ToolObject(), tool);
  const CMapObj* there = doc->CellGrid()->Get(4, 4, 0, tool->GetPlacement().layer);
  ASSERT_NE(there, nullptr);
  EXPECT_EQ(there->GetParams()->Player(), 2);

  const std::string path = customPath("redone");
  ASSERT_TRUE(doc->DoSave(path, true));
  auto again = open(path);
  ASSERT_NE(again, nullptr);
  std::vector<int> players;
  again->ObjManager()->ForEach([&](CMapObj* o) {
    if (o->ClassCode() == OBJ_CLASS_BOAT) players.push_back(o->GetParams()->Player());
  });
  EXPECT_EQ(players, std::vector<int>{2});
}

// The limit counts the placed units: the pending tool is none of them, and the limit itself is
// reached, not passed.
TEST_F(MissionObjects, TheUnitLimitIsReachedNotPassed) {
  doc = newMission(32, 32);
  doc->Descriptor()->SetUnitLimit(2);
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_BOAT);
  CMapObj* tool = doc->CreateMapObject(r, nullptr, 1);
  ASSERT_NE(tool, nullptr);
  tool->MoveTo(20, 20, nullptr);
  boat(1, 4, 4);
  boat(1, 8, 4);
  EXPECT_EQ(doc->CountUnits(), 2);
  EXPECT_TRUE(takeShown().empty());
  r.Set(OBJ_BOAT_X, 12);
  EXPECT_EQ(doc->CreateMapObject(r, nullptr, 0), nullptr);
  EXPECT_EQ(takeShown(), std::vector<std::string>{kv::stringFormat(28475, 2)});
  EXPECT_EQ(doc->CountUnits(), 2);
}

TEST_F(MissionObjects, ExchangingPlayersMovesTheirObjects) {
  doc = newMission(32, 32);
  startPoint(2, 1, 20, 20);
  boat(2, 4, 4);
  startPoint(5, 2, 26, 26);
  boat(5, 12, 12);
  boat(5, 14, 12);
  doc->Descriptor()->SetRelation(2, 5, 1);
  shell.player = [](int& slot, int& side, int& kind, std::string&) {
    slot = 5;
    side = 1;
    kind = 1;
    return true;
  };
  doc->EditPlayer(2, 1, nullptr);
  EXPECT_EQ(objects(), (std::vector<std::string>{"3002 5", "20 5", "3002 2", "20 2", "20 2"}));
  EXPECT_EQ(doc->Descriptor()->Relation(5, 2), 1);
  // What is saved opens with the players in their new slots.
  const std::string path = customPath("exchanged");
  ASSERT_TRUE(doc->DoSave(path, true));
  auto again = open(path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Descriptor()->GetPlayer(5)->StartX(), 20);
  EXPECT_EQ(again->Descriptor()->GetPlayer(2)->StartX(), 26);
}

// The properties dialog gives a boat another owner of its side (and that owner's colour): the
// record keeps them, as does the saved mission; Undo puts the old record back and Redo the new
// one into the same object (whatever links or marks it has stay), each one step that marks the
// mission modified. A dialog that changes nothing, or is cancelled, leaves no step.
TEST_F(MissionObjects, ANewOwnerFromThePropertiesIsOneUndoStep) {
  doc = newMission(32, 32);
  startPoint(2, 1, 20, 20);
  startPoint(4, 1, 26, 26);
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_BOAT);
  r.SetPlayer(2);
  r.Set(OBJ_BOAT_X, 4);
  r.Set(OBJ_BOAT_Y, 4);
  r.Set(OBJ_BOAT_COLOUR_PLAYER, 2);
  SelectionView view;
  CMapObj* const placed = place(r);
  const int steps = doc->UndoBuffer()->Count();
  auto theBoat = [&] {
    CMapObj* found = nullptr;
    doc->ObjManager()->ForEach([&](CMapObj* o) {
      if (o->ClassCode() == OBJ_CLASS_BOAT) found = o;
    });
    return found;
  };
  auto owner = [&] {
    const ObjRecord* p = theBoat()->GetParams();
    return std::to_string(p->Player()) + " colour " + std::to_string(p->Get(OBJ_BOAT_COLOUR_PLAYER));
  };
  auto run = [&](std::function<bool(CMapObj*)> dialog) {
    shell.properties = std::move(dialog);
    view.selected = theBoat();
    doc->SetModifiedFlag(false);
    doc->OnObjectCommand(CMD_OBJ_PROPERTIES, &view);
  };
  run([](CMapObj* o) {
    o->EditParams()->SetPlayer(4);
    o->EditParams()->Set(OBJ_BOAT_COLOUR_PLAYER, 4);
    return true;
  });
  EXPECT_EQ(owner(), "4 colour 4");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->UndoBuffer()->Count(), steps + 1);
  const std::string path = customPath("newowner");
  ASSERT_TRUE(doc->DoSave(path, true));
  {
    auto again = open(path);
    ASSERT_NE(again, nullptr);
    std::vector<int> owners;
    again->ObjManager()->ForEach([&](CMapObj* o) {
      if (o->ClassCode() == OBJ_CLASS_BOAT) owners.push_back(o->GetParams()->Player());
    });
    EXPECT_EQ(owners, std::vector<int>{4});
  }

  const struct {
    int mode;  // 1 undo, 2 redo
    const char* owner;
    const char* boat;
  } walk[] = {{1, "2 colour 2", "20 2"}, {2, "4 colour 4", "20 4"}};
  for (const auto& w : walk) {
    SCOPED_TRACE(w.mode);
    doc->SetModifiedFlag(false);
    doc->UndoRedo(nullptr, w.mode, 1);
    EXPECT_EQ(owner(), w.owner);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(objects(), (std::vector<std::string>{"3002 2", "3002 4", w.boat}));
    EXPECT_EQ(theBoat(), placed);
  }
  EXPECT_EQ(doc->UndoBuffer()->Count(), steps + 1);

  run([](CMapObj*) { return true; });
  run(nullptr);
  EXPECT_EQ(doc->UndoBuffer()->Count(), steps + 1);
  EXPECT_EQ(owner(), "4 colour 4");
}

TEST_F(MissionObjects, AMoveAndItsDropAreOneUndoStep) {
  doc = newMission(32, 32);
  CMapObj* b = boat(1, 4, 4);
  const int steps = doc->UndoBuffer()->Count();
  SelectionView view;
  view.selected = b;
  doc->OnObjectCommand(CMD_OBJ_MOVE, &view);
  EXPECT_EQ(doc->Moving(), 1);
  EXPECT_EQ(doc->ToolObject(), b);
  b->MoveTo(10, 6, nullptr);
  doc->UndoBuffer()->BeginStep();
  EXPECT_EQ(doc->CreateMapObject(*b->GetParams(), nullptr, 0), b);
  doc->UndoBuffer()->EndStep();
  EXPECT_EQ(doc->Moving(), 0);
  EXPECT_EQ(doc->ToolObject(), nullptr);
  EXPECT_EQ(b->GetPlacement().x, 10);
  EXPECT_EQ(doc->UndoBuffer()->Count(), steps + 1);

  doc->UndoRedo(nullptr, 1, 1);
  EXPECT_EQ(doc->UndoBuffer()->Count(), steps);
  ASSERT_EQ(objects(), std::vector<std::string>{"20 1"});
  doc->ObjManager()->ForEach([](CMapObj* o) { EXPECT_EQ(o->GetPlacement().x, 4); });
}

// A lifted start point whose move ends without a drop, however it ends, goes back where it was
// with its player's start: nothing is asked or deleted, the lift leaves no undo step, and the
// mission saves as it did before the lift.
TEST_F(MissionObjects, EndingAStartPointsMovePutsItBack) {
  struct Way {
    const char* name;
    std::function<void(CEditDoc&, IDocView&)> end;
  };
  const Way ways[] = {
      {"the placement ends", [](CEditDoc& d, IDocView& v) { EXPECT_EQ(d.EndPlacement(&v, 1), 1); }},
      {"another tool is taken",
       [](CEditDoc& d, IDocView& v) {
         EXPECT_NE(d.CreateMapObject(DefObjGetRecord(OBJ_CLASS_BOAT), &v, 1), nullptr);
         EXPECT_EQ(d.EndPlacement(&v, 1), 1);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ui.asked.clear();
    doc = newMission(32, 32);
    CMapObj* start = startPoint(2, 1, 20, 20);
    boat(2, 4, 4);
    boat(2, 8, 4);
    doc->AiManager()->CreateNewStrateg("Hunt", 2, 1, nullptr);
    const std::string before = customPath("lifted");
    ASSERT_TRUE(doc->DoSave(before, true));
    const int steps = doc->UndoBuffer()->Count();

    SelectionView view;
    view.selected = start;
    doc->OnObjectCommand(CMD_OBJ_MOVE, &view);
    ASSERT_EQ(doc->ToolObject(), start);
    // Carried to another level and cell; its player's start follows it.
    doc->ObjManager()->Broadcast(ObjMsg{nullptr, nullptr, OBJ_MSG_LEVEL, int32_t{1}});
    start->MoveTo(26, 10, nullptr);
    ASSERT_EQ(doc->Descriptor()->GetPlayer(2)->StartX(), 26);

    way.end(*doc, view);
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(doc->ToolObject(), nullptr);
    EXPECT_EQ(doc->Moving(), 0);
    EXPECT_EQ(objects(), (std::vector<std::string>{"3002 2", "20 2", "20 2"}));
    ASSERT_NE(doc->Descriptor()->GetPlayer(2), nullptr);
    EXPECT_EQ(doc->Descriptor()->GetPlayer(2)->StartX(), 20);
    EXPECT_EQ(doc->Descriptor()->GetPlayer(2)->StartLevel(), 0);
    EXPECT_EQ(doc->AiManager()->StrategCount(2), 1);
    const ObjPlacement at = start->GetPlacement();
    EXPECT_EQ(at.x, 20);
    EXPECT_EQ(at.level, 0);
    EXPECT_EQ(doc->CellGrid()->Get(20, 20, 0, at.layer), start);
    EXPECT_EQ(start->Selectable(), 1);
    EXPECT_EQ(doc->UndoBuffer()->Count(), steps);

    const std::string after = customPath("putback");
    ASSERT_TRUE(doc->DoSave(after, true));
    EXPECT_EQ(records(after), records(before));

    // Undo takes back the last real step: the second boat.
    doc->UndoRedo(nullptr, 1, 1);
    EXPECT_EQ(objects(), (std::vector<std::string>{"3002 2", "20 2"}));
  }
}

// Refusing to delete a start point, by any of the ways that delete one, changes nothing: no undo
// step, the modified flag as it was, and Undo takes back the step before. A Yes still deletes the
// player with his objects.
TEST_F(MissionObjects, ARefusedStartPointDeletionLeavesNoUndoStep) {
  struct Way {
    const char* name;
    std::function<void(CEditDoc&, CMapObj*)> del;
  };
  const Way ways[] = {
      {"the Delete command",
       [](CEditDoc& d, CMapObj* start) {
         SelectionView v;
         v.selected = start;
         d.OnObjectCommand(CMD_OBJ_DELETE, &v);
       }},
      {"the player's deletion", [](CEditDoc& d, CMapObj*) { d.DeletePlayerStart(nullptr, 2); }},
      {"the deletion of the selected objects",
       [](CEditDoc& d, CMapObj*) { d.DeleteObjectsOfKind(nullptr, DEL_KIND_ALL); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ui.asked.clear();
    doc = newMission(32, 32);
    CMapObj* start = startPoint(2, 1, 20, 20);
    start->SelectToggle(nullptr, 0);
    boat(2, 4, 4);
    boat(2, 8, 4);
    doc->SetModifiedFlag(false);
    const int steps = doc->UndoBuffer()->Count();

    ui.answers.push_back(Ui::No);
    way.del(*doc, start);
    EXPECT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(objects(), (std::vector<std::string>{"3002 2", "20 2", "20 2"}));
    EXPECT_EQ(doc->UndoBuffer()->Count(), steps);
    EXPECT_FALSE(doc->IsModified());
    doc->UndoRedo(nullptr, 1, 1);
    EXPECT_EQ(objects(), (std::vector<std::string>{"3002 2", "20 2"}));

    ui.answers.push_back(Ui::Yes);
    way.del(*doc, start);
    EXPECT_EQ(ui.asked.size(), 2u);
    EXPECT_TRUE(objects().empty());
    EXPECT_EQ(doc->Descriptor()->GetPlayer(2), nullptr);
    EXPECT_EQ(doc->UndoBuffer()->Count(), steps);
    EXPECT_TRUE(doc->IsModified());
  }
}

// While a lifted object is carried its lift is the newest step, which its drop joins: Undo waits
// until the object is dropped, then takes the move back, and the steps before stay as they were.
TEST_F(MissionObjects, UndoWaitsWhileALiftedObjectIsCarried) {
  doc = newMission(32, 32);
  boat(1, 20, 20);
  CMapObj* b = boat(1, 4, 4);
  SelectionView view;
  view.selected = b;
  doc->OnObjectCommand(CMD_OBJ_MOVE, &view);
  const int steps = doc->UndoBuffer()->Count();
  doc->UndoRedo(nullptr, 1, 1);
  EXPECT_EQ(doc->UndoBuffer()->Count(), steps);
  EXPECT_EQ(doc->ToolObject(), b);
  EXPECT_EQ(objects(), std::vector<std::string>{"20 1"});

  b->MoveTo(10, 6, nullptr);
  doc->UndoBuffer()->BeginStep();
  EXPECT_EQ(doc->CreateMapObject(*b->GetParams(), nullptr, 0), b);
  doc->UndoBuffer()->EndStep();
  doc->UndoRedo(nullptr, 1, 1);
  std::vector<int> xs;
  doc->ObjManager()->ForEach([&](CMapObj* o) { xs.insert(xs.begin(), o->GetPlacement().x); });
  EXPECT_EQ(xs, (std::vector<int>{20, 4}));
  doc->UndoRedo(nullptr, 1, 1);
  EXPECT_EQ(objects(), std::vector<std::string>{"20 1"});
}

// A terrain change that would bury a start point asks; No takes the change back.
TEST_F(MissionObjects, ARefusedDeletionTakesTheTerrainChangeBack) {
  doc = newMission(32, 32);
  startPoint(2, 1, 8, 8);
  const MapCell before = doc->EditMap()->GetMapCell(4, 4, 0);
  const int steps = doc->UndoBuffer()->Count();
  ui.answers.push_back(Ui::No);
  doc->EditMap()->PutContour(4, 4, 0, 0, 3, CNT_CONTOUR, 1);
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(objects(), std::vector<std::string>{"3002 2"});
  const MapCell after = doc->EditMap()->GetMapCell(4, 4, 0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(doc->UndoBuffer()->Count(), steps);
  EXPECT_TRUE(doc->RedoBuffer()->Empty());
}

// A terrain edit deletes only what it made unfit: an object that fitted and is buried goes (a
// start point after its question) and comes back with the edit's undo; an object that the terrain
// refused already before the edit (a start point at level 4 or a crab at level 2 over bare floor,
// decoration above the ground) stays, unasked, under a click or a drag of texture or contour.
TEST_F(MissionObjects, ATerrainEditDeletesOnlyWhatItMadeUnfit) {
  enum Edit { kBury, kBuryDrag, kTexture, kTextureDrag };
  auto decoration = [this](int x, int y, int height) {
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_ENTOURAGE);
    r.Set(OBJ_ENT_X, x);
    r.Set(OBJ_ENT_Y, y);
    r.Set(OBJ_ENT_HEIGHT, height);
    return place(r);
  };
  auto highStart = [this](int x, int y) {
    ObjRecord r = kvtest::StartPointRecord(2, 1, 1, x, y);
    PlayerDesc p = r.StartPlayer();
    p.SetStart(x, y, 4);
    r.SetStartPlayer(p);
    return place(r);
  };
  auto crab = [this](int x, int y, int level) {
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_CREATURE_A, 242, level);
    r.Set(OBJ_CREATURE_X, x);
    r.Set(OBJ_CREATURE_Y, y);
    return place(r);
  };
  struct Placed {
    CMapObj* object;
    bool goes;
  };
  struct Case {
    const char* name;
    Edit edit;
    std::function<std::vector<Placed>()> put;
    std::vector<Ui::Answer> answers;
    size_t asked;
  };
  const Case cases[] = {
      {"a buried boat", kBury, [&] { return std::vector<Placed>{{boat(1, 8, 8), true}}; }, {}, 0},
      {"a boat under a contour drag", kBuryDrag,
       [&] { return std::vector<Placed>{{boat(1, 8, 8), true}}; }, {}, 0},
      {"buried decoration", kBury,
       [&] { return std::vector<Placed>{{decoration(850, 850, 0), true}}; }, {}, 0},
      {"a buried start point", kBury,
       [&] { return std::vector<Placed>{{startPoint(2, 1, 8, 8), true}}; }, {Ui::Yes}, 1},
      {"a start at level 4, clicked", kTexture,
       [&] { return std::vector<Placed>{{highStart(8, 8), false}}; }, {}, 0},
      {"a start at level 4, dragged over", kTextureDrag,
       [&] { return std::vector<Placed>{{highStart(8, 8), false}}; }, {}, 0},
      {"a crab at level 2, clicked", kTexture,
       [&] { return std::vector<Placed>{{crab(9, 8, 2), false}}; }, {}, 0},
      {"a crab at level 2, dragged over", kTextureDrag,
       [&] { return std::vector<Placed>{{crab(9, 8, 2), false}}; }, {}, 0},
      {"decoration above the ground, dragged over", kTextureDrag,
       [&] { return std::vector<Placed>{{decoration(850, 850, 400), false}}; }, {}, 0},
      {"a buried boat beside unfit neighbours", kBury,
       [&] {
         return std::vector<Placed>{{highStart(12, 8), false},
                                    {crab(12, 12, 2), false},
                                    {decoration(1250, 450, 400), false},
                                    {boat(1, 8, 8), true}};
       },
       {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.asked.clear();
    ui.answers.assign(c.answers.begin(), c.answers.end());
    doc = newMission(32, 32);
    const std::vector<Placed> placed = c.put();
    const std::vector<std::string> all = objects();
    const int steps = doc->UndoBuffer()->Count();

    // A drag's paints are one step, as the brushes fold them.
    CUndoFold fold;
    fold.Begin(doc->UndoBuffer());
    CEditMap& map = *doc->EditMap();
    switch (c.edit) {
      case kBury: map.PutContour(4, 4, 0, 0, 3, CNT_CONTOUR, 1); break;
      case kBuryDrag:
        for (int x = 3; x <= 5; ++x)
          fold.Record([&] { map.PutContour(x, 4, 0, 0, 3, CNT_CONTOUR, 1); });
        break;
      case kTexture: map.PutContour(4, 4, 0, 1, 1, CNT_STONE, 1); break;
      case kTextureDrag:
        for (int x = 2; x <= 6; ++x)
          fold.Record([&] { map.PutContour(x, 4, 0, 1, 1, CNT_STONE, 1); });
        break;
    }
    fold.End();

    EXPECT_EQ(ui.asked.size(), c.asked);
    for (size_t i = 0; i < placed.size(); ++i)
      EXPECT_EQ(doc->ObjManager()->Holds(placed[i].object), !placed[i].goes) << "object " << i;
    // The edit is one step, and its undo brings back what it deleted.
    EXPECT_EQ(doc->UndoBuffer()->Count(), steps + 1);
    if (doc->UndoBuffer()->Count() != steps + 1) continue;
    doc->UndoRedo(nullptr, 1, 1);
    EXPECT_EQ(objects(), all);
    EXPECT_EQ(ui.asked.size(), c.asked);
  }
}

// After a terrain change the decoration that no longer stands on the ground goes; a 2 x 2 contour
// brush leaves a crack site where it paints.
TEST_F(MissionObjects, TerrainChangesTakeUnfitDecorationAndMakeCrackSites) {
  doc = newMission(32, 32);
  for (int height : {0, 400}) {
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_ENTOURAGE);
    r.Set(OBJ_ENT_X, 450);
    r.Set(OBJ_ENT_Y, 450 + height);
    r.Set(OBJ_ENT_HEIGHT, height);
    place(r);
  }
  doc->DeleteUnfitObjects(0, 0, 32, 32, {});
  EXPECT_EQ(objects(), std::vector<std::string>{"10 255"});

  ObjRecord brush = DefObjGetRecord(OBJ_CLASS_CONTOUR_TOOL_2X2);
  ASSERT_NE(doc->CreateMapObject(brush, nullptr, 1), nullptr);
  doc->CreateSiteObject(3, 4, 2);
  int sites = 0;
  doc->ObjManager()->ForEach([&](CMapObj* o) {
    if (o->ClassCode() != OBJ_CLASS_CRACK_SITE) return;
    ++sites;
    EXPECT_EQ(o->GetParams()->Get(OBJ_SITE_LEVEL), 2);
  });
  EXPECT_EQ(sites, 1);
}

}  // namespace
}  // namespace mtest
