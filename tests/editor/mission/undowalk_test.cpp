// Every operation of the mission that the undo history knows, walked in one table: each starts
// from a saved mission opened afresh, and is done, undone, redone and undone again. After each
// step the mission is saved and opened again, and what it saves is what it saved at the state it
// should be back in. Operations the history does not hold (generation, tasks, links)
// stay through their undo, which finds nothing to take back. Terrain tools and links are used in
// a map window as the user uses them, so that the modified mark each leaves is the operation's.
#include <functional>

#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "editor/records/defobj.h"
#include "editor/objects/objmanager.h"
#include "tests/editor/mission/missionfixture.h"

namespace mtest {
namespace {

using Records = std::map<std::string, std::vector<uint8_t>>;

// The records that two saves do not share ("+name": only the second has it) or hold otherwise
// ("name@offset" of the first byte that differs); empty when they agree.
std::string differences(const Records& a, const Records& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end()) {
      out += " " + name;
    } else if (it->second != bytes) {
      size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      out += " " + name + "@" + std::to_string(at);
    }
  }
  for (const auto& [name, bytes] : b)
    if (a.count(name) == 0) out += " +" + name;
  return out;
}

class UndoWalk : public MissionTest {
 public:
  // The table's operations answer the dialogs and questions themselves.
  using MissionTest::shell;
  using MissionTest::sink;
  using MissionTest::ui;

  // A tool of the record, moved to the cell (decoration: the map pixel) on the level as the
  // pointer moves it, and dropped there as a click of the map view drops it: one undo step.
  CMapObj* place(const ObjRecord& r, DdPoint at, int level = 0) {
    CMapObj* tool = doc->CreateMapObject(r, &view, 1);
    EXPECT_NE(tool, nullptr) << "class " << r.ClassCode();
    if (tool == nullptr) return nullptr;
    tool->MoveTo(at.x, at.y, nullptr);
    EXPECT_TRUE(tool->UpdatePlacement(at, level, nullptr)) << "class " << r.ClassCode();
    return drop(*tool->GetParams());
  }
  CMapObj* drop(const ObjRecord& r) {
    doc->UndoBuffer()->BeginStep();
    doc->RedoBuffer()->Clear();
    CMapObj* o = doc->CreateMapObject(r, &view, 0);
    if (r.ClassCode() == OBJ_CLASS_START_POINT) doc->EndPlacement(&view, 1);
    doc->UndoBuffer()->EndStep();
    EXPECT_NE(o, nullptr) << "class " << r.ClassCode();
    return o;
  }
  CMapObj* startPoint(int slot, int side, DdPoint at) {
    return place(kvtest::StartPointRecord(slot, side, 1, at.x, at.y), at);
  }
  CMapObj* boat(int player, DdPoint at) {
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_BOAT);
    r.SetPlayer(player);
    return place(r, at);
  }
  CMapObj* gate(int player, DdPoint at) {
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_BUILDING, 108);
    r.SetPlayer(player);
    return place(r, at);
  }
  // A decoration element standing on the ground at the map pixel.
  CMapObj* decoration(DdPoint at) {
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_ENTOURAGE);
    r.Set(OBJ_ENT_X, at.x);
    r.Set(OBJ_ENT_Y, at.y);
    r.Set(OBJ_ENT_HEIGHT, 0);
    return drop(r);
  }
  // The newest object of the class.
  CMapObj* newest(int classCode) {
    CMapObj* found = nullptr;
    doc->ObjManager()->ForEach([&](CMapObj* o) {
      if (found == nullptr && o->ClassCode() == classCode && o != doc->ToolObject()) found = o;
    });
    return found;
  }
  // The oldest object of the class.
  CMapObj* first(int classCode) {
    CMapObj* found = nullptr;
    doc->ObjManager()->ForEach([&](CMapObj* o) {
      if (o->ClassCode() == classCode && o != doc->ToolObject()) found = o;
    });
    return found;
  }
  // A lift of the object and its drop at the cell, as the object's Move command and a click do.
  void move(CMapObj* o, DdPoint to) {
    ASSERT_NE(o, nullptr);
    view.selected = o;
    doc->OnObjectCommand(CMD_OBJ_MOVE, &view);
    o->MoveTo(to.x, to.y, nullptr);
    drop(*o->GetParams());
  }
  // The terrain tool of the record (the eraser: its command) used in a map window over the
  // mission as the user uses it: the level bar at level 0 and `layer`, the left button pressed on
  // the square, held down to `to` (the same square: a click), and released.
  void paint(const ObjRecord& tool, int layer, DdPoint square, DdPoint to) {
    sink.level = 0;
    sink.layer = layer;
    MissionView window(*doc);
    if (tool.ClassCode() == OBJ_CLASS_ERASE_TOOL)
      window.eraser();
    else
      window.tool(tool);
    window.drag(window.square(square.x, square.y), window.square(to.x, to.y));
  }
  // The contour brush on square (4, 4) over three levels.
  void contour() { paint(BrushRecord(OBJ_CLASS_CONTOUR_TOOL, 1048, 0), 2, {4, 4}, {4, 4}); }
  // The mission saved, opened again and saved again: both saves agree, and give the records.
  Records state(const char* what) {
    const std::string a = customPath(std::string("walk_") + what);
    EXPECT_TRUE(doc->DoSave(a, true)) << what;
    auto again = open(a);
    EXPECT_NE(again, nullptr) << what;
    if (again == nullptr) return {};
    const std::string b = customPath(std::string("walk_") + what + "_again");
    EXPECT_TRUE(again->DoSave(b, true)) << what;
    const Records saved = records(a);
    EXPECT_EQ(differences(records(b), saved), "") << what << ": the reopened mission saves otherwise";
    return saved;
  }
  void undoRedo(int mode) {
    doc->UndoRedo(&view, mode, 1);
    EXPECT_EQ(doc->ToolObject() != nullptr && doc->Moving(), false);
  }

  std::unique_ptr<CEditDoc> doc;
  SelectionView view;
};

struct Op {
  const char* name;
  // What the mission holds before it is saved and opened for the walk.
  std::function<void(UndoWalk&)> setup;
  // The user's operation on the opened mission.
  std::function<void(UndoWalk&)> act;
  bool undoable = true;
};

ObjRecord record(int classCode, int kind = 0) { return DefObjGetRecord(classCode, kind); }

constexpr int kCmdLink = 27259;  // "Link to a gate", on a gate's menu

const Op kOps[] = {
    {"place a boat", nullptr, [](UndoWalk& w) { w.boat(1, {6, 6}); }},
    {"place a building", nullptr,
     [](UndoWalk& w) {
       ObjRecord r = record(OBJ_CLASS_BUILDING, 101);
       r.SetPlayer(1);
       w.place(r, {6, 6});
     }},
    {"place a mine", nullptr,
     [](UndoWalk& w) {
       ObjRecord r = record(OBJ_CLASS_MINE, 166);
       r.SetPlayer(1);
       w.place(r, {6, 6});
     }},
    {"place a resource field", nullptr,
     [](UndoWalk& w) { w.place(record(OBJ_CLASS_RESOURCE, 221), {6, 6}); }},
    {"place an artefact", nullptr,
     [](UndoWalk& w) { w.place(record(OBJ_CLASS_ARTEFACT, 1), {6, 6}); }},
    {"place a container", nullptr,
     [](UndoWalk& w) { w.place(record(OBJ_CLASS_CONTAINER, 1), {6, 6}); }},
    {"place a fish", nullptr, [](UndoWalk& w) { w.place(record(OBJ_CLASS_FISH), {6, 6}); }},
    {"place a shark", nullptr, [](UndoWalk& w) { w.place(record(OBJ_CLASS_SHARK), {6, 6}); }},
    {"place a crab", nullptr,
     [](UndoWalk& w) { w.place(record(OBJ_CLASS_CREATURE_A, 242), {6, 6}); }},
    {"place decoration", nullptr, [](UndoWalk& w) { w.decoration({650, 650}); }},
    {"place a boat over a boat", [](UndoWalk& w) { w.boat(1, {6, 6}); },
     [](UndoWalk& w) { w.boat(2, {6, 6}); }},
    {"new player with its start point", nullptr,
     [](UndoWalk& w) {
       w.shell.player = [](int& slot, int& side, int& kind, std::string&) {
         slot = 3;
         side = 2;
         kind = 1;
         return true;
       };
       w.doc->EditPlayer(OBJ_PLAYER_NONE, 0, &w.view);
       CMapObj* tool = w.doc->ToolObject();
       ASSERT_NE(tool, nullptr);
       tool->MoveTo(12, 12, nullptr);
       ASSERT_TRUE(tool->UpdatePlacement({12, 12}, 0, nullptr));
       w.drop(*tool->GetParams());
       EXPECT_EQ(w.doc->ToolObject(), nullptr);
     }},
    {"move a boat", [](UndoWalk& w) { w.boat(1, {6, 6}); },
     [](UndoWalk& w) { w.move(w.first(OBJ_CLASS_BOAT), {10, 4}); }},
    {"move a start point", nullptr,
     [](UndoWalk& w) { w.move(w.first(OBJ_CLASS_START_POINT), {4, 24}); }},
    {"delete a boat", [](UndoWalk& w) { w.boat(1, {6, 6}); },
     [](UndoWalk& w) {
       w.view.selected = w.first(OBJ_CLASS_BOAT);
       w.doc->OnObjectCommand(CMD_OBJ_DELETE, &w.view);
     }},
    {"delete a player",
     [](UndoWalk& w) {
       w.boat(1, {6, 6});
       w.doc->AiManager()->CreateNewStrateg("Hunt", 1, 1, nullptr);
       w.doc->AiManager()->CreateNewStrateg("Hide", 1, 1, nullptr);
       w.doc->AiManager()->SetCurrentStrateg(1, 1);
       w.startPoint(2, 2, {26, 4});
       w.doc->Descriptor()->SetRelation(1, 2, 1);
       w.doc->Descriptor()->SetRelation(2, 1, 2);
     },
     [](UndoWalk& w) {
       w.ui.answers.push_back(Ui::Yes);
       w.doc->DeletePlayerStart(&w.view, 1);
       EXPECT_EQ(w.doc->Descriptor()->GetPlayer(1), nullptr);
     }},
    {"delete a player while his boat is the tool", [](UndoWalk& w) { w.boat(1, {6, 6}); },
     [](UndoWalk& w) {
       ObjRecord r = record(OBJ_CLASS_BOAT);
       r.SetPlayer(1);
       CMapObj* tool = w.doc->CreateMapObject(r, &w.view, 1);
       ASSERT_NE(tool, nullptr);
       tool->MoveTo(14, 4, nullptr);
       w.ui.answers.push_back(Ui::Yes);
       w.doc->DeletePlayerStart(&w.view, 1);
       EXPECT_EQ(w.doc->ToolObject(), nullptr);
     }},
    {"delete the selected boats",
     [](UndoWalk& w) {
       w.boat(1, {6, 6});
       w.boat(1, {10, 6});
     },
     [](UndoWalk& w) {
       w.doc->ObjManager()->ForEach([](CMapObj* o) {
         if (o->ClassCode() == OBJ_CLASS_BOAT) o->SelectToggle(nullptr, 1);
       });
       w.doc->DeleteObjectsOfKind(&w.view, DEL_KIND_BOATS);
     }},
    {"delete a linked gate",
     [](UndoWalk& w) {
       CMapObj* a = w.gate(1, {6, 6});
       CMapObj* b = w.gate(1, {14, 6});
       ASSERT_TRUE(a != nullptr && b != nullptr);
       ASSERT_TRUE(w.doc->ObjManager()->Holds(a));
       ASSERT_TRUE(w.doc->ObjManager()->Holds(b));
       w.doc->AddLink(a, b, &w.view);
     },
     [](UndoWalk& w) {
       // The newer gate: its undo makes it the newest object again, so the records keep their
       // numbers.
       w.view.selected = w.newest(OBJ_CLASS_BUILDING);
       w.doc->OnObjectCommand(CMD_OBJ_DELETE, &w.view);
     }},
    {"move a linked gate",
     [](UndoWalk& w) {
       CMapObj* a = w.gate(1, {6, 6});
       CMapObj* b = w.gate(1, {14, 6});
       ASSERT_TRUE(a != nullptr && b != nullptr);
       w.doc->AddLink(a, b, &w.view);
     },
     [](UndoWalk& w) { w.move(w.newest(OBJ_CLASS_BUILDING), {14, 12}); }},
    {"properties of a boat", [](UndoWalk& w) { w.boat(1, {6, 6}); },
     [](UndoWalk& w) {
       w.shell.properties = [](CMapObj* o) {
         o->EditParams()->SetText(OBJ_BOAT_NAME, "Renamed");
         return true;
       };
       w.view.selected = w.first(OBJ_CLASS_BOAT);
       w.doc->OnObjectCommand(CMD_OBJ_PROPERTIES, &w.view);
     }},
    {"contour brush", nullptr, [](UndoWalk& w) { w.contour(); }},
    {"contour brush burying a boat", [](UndoWalk& w) { w.boat(1, {8, 8}); },
     [](UndoWalk& w) { w.contour(); }},
    {"texture brush", nullptr,
     [](UndoWalk& w) { w.paint(BrushRecord(OBJ_CLASS_TEXTURE_TOOL, 0, 0), 0, {4, 4}, {4, 4}); }},
    {"crack brush", nullptr,
     [](UndoWalk& w) { w.paint(DefObjGetRecord(OBJ_CLASS_CRACK_TOOL), 0, {4, 4}, {6, 4}); }},
    {"eraser", [](UndoWalk& w) { w.contour(); },
     [](UndoWalk& w) {
       w.paint(ObjRecord::OfClass(OBJ_CLASS_ERASE_TOOL), 0, {5, 5}, {5, 5});
     }},
    {"generate", nullptr,
     [](UndoWalk& w) {
       w.shell.generate = [](int& players, int& option) {
         players = 2;
         option = 1;
         return true;
       };
       w.sink.stepMs = 100;
       ASSERT_TRUE(w.doc->GenerateMap(&w.view));
       w.sink.stepMs = 0;
     },
     false},
    {"new decoration", nullptr,
     [](UndoWalk& w) { ASSERT_TRUE(w.doc->RegenerateEntourage(&w.view)); }},
    {"place a region", nullptr,
     [](UndoWalk& w) {
       ObjRecord r = record(OBJ_CLASS_REGION);
       ASSERT_FALSE(r.Empty());
       w.drop(r);
     }},
    {"delete a region", [](UndoWalk& w) { w.drop(record(OBJ_CLASS_REGION)); },
     [](UndoWalk& w) {
       // As the region's menu deletes it.
       CMapObj* region = w.first(OBJ_CLASS_REGION);
       ASSERT_NE(region, nullptr);
       w.doc->UndoBuffer()->BeginStep();
       if (w.doc->DeleteMapObject(&region, &w.view)) w.doc->RedoBuffer()->Clear();
       w.doc->UndoBuffer()->EndStep();
     }},
    {"link two gates",
     [](UndoWalk& w) {
       w.gate(1, {6, 6});
       w.gate(1, {14, 6});
     },
     [](UndoWalk& w) {
       CMapObj* a = w.first(OBJ_CLASS_BUILDING);
       CMapObj* b = w.newest(OBJ_CLASS_BUILDING);
       ASSERT_TRUE(a != nullptr && b != nullptr && a != b);
       // As the user links them: "Link to a gate" from the menu of the gate under the pointer,
       // then a click on the other gate while the pointer is on it.
       MissionView window(*w.doc);
       CObjManager* objects = w.doc->ObjManager();
       ASSERT_TRUE(objects->SetCapture(a));
       const ViewMenuPlan menu = window.view().OnContextMenu(window.cell(6, 6));
       ASSERT_FALSE(menu.appended.empty());
       ASSERT_EQ(menu.appended.back().command, kCmdLink);
       ASSERT_TRUE(window.view().Execute(kCmdLink));
       objects->ReleaseCapture(a);
       ASSERT_TRUE(objects->SetCapture(b));
       window.view().OnLButtonDown(MOUSE_LEFT, window.cell(14, 6));
       EXPECT_EQ(w.doc->IsLinked(b), 1);
     },
     false},
    {"add a task list", nullptr,
     [](UndoWalk& w) { ASSERT_NE(w.doc->TaskManager()->AddList("Patrol", nullptr), nullptr); },
     false},
};

TEST_F(UndoWalk, EveryOperationUndoesRedoesAndSavesAsItShould) {
  for (const Op& op : kOps) {
    SCOPED_TRACE(op.name);
    ui.asked.clear();
    ui.answers.clear();
    shell.player = nullptr;
    shell.properties = nullptr;
    shell.generate = nullptr;
    view.selected = nullptr;
    doc = newMission(32, 32);
    startPoint(1, 1, {20, 20});
    if (op.setup) op.setup(*this);
    const std::string base = customPath("walk_base");
    ASSERT_TRUE(doc->DoSave(base, true));
    doc = open(base);
    ASSERT_NE(doc, nullptr);

    const Records before = state("before");
    op.act(*this);
    EXPECT_TRUE(doc->IsModified());
    const Records after = state("after");
    EXPECT_NE(differences(after, before), "") << "the operation changed nothing";

    const Records& undone = op.undoable ? before : after;
    undoRedo(1);
    EXPECT_EQ(doc->IsModified(), op.undoable);
    EXPECT_EQ(differences(state("undone"), undone), "");
    undoRedo(2);
    EXPECT_EQ(doc->IsModified(), op.undoable);
    EXPECT_EQ(differences(state("redone"), after), "");
    undoRedo(1);
    EXPECT_EQ(differences(state("undone again"), undone), "");
  }
}

}  // namespace
}  // namespace mtest
