// The map view's controller over the mission core: the link registers as the document's view,
// the view opens on the mission and fills the tree, places an object through the mouse inside an
// undo step that undo and redo take back and forth, deletes the object of its context menu, and
// follows what the document asks of its views.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <tuple>

#include "editor/doc/docview.h"
#include "editor/map/auxmap.h"
#include "editor/map/editmap.h"
#include "editor/map/undo.h"
#include "editor/objects/objmanager.h"
#include "editor/records/defobj.h"
#include "editor/seams/clock.h"
#include "platform/memdev.h"
#include "tests/editor/support/dbrecords.h"
#include "tests/editor/support/editortest.h"
#include "tests/editor/support/frame_recorder.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/editor/support/mapspots.h"
#include "tests/editor/support/startpoint.h"
#include "tests/editor/support/viewhost_fake.h"
#include "tests/support/testutil.h"

namespace {

enum : int { kUndo = 57643, kRedo = 57644, kView3D = 27059, kNewPlayer = 27054 };

// The player dialog answers with a new computer player in slot 2 of side 1; every other dialog
// is cancelled.
class NewPlayerShell : public IDocShell {
 public:
  NewPlayerShell() : old_(DocShellSet(this)) {}
  ~NewPlayerShell() override { DocShellSet(old_); }
  NewPlayerShell(const NewPlayerShell&) = delete;
  NewPlayerShell& operator=(const NewPlayerShell&) = delete;

  bool Player(int& slot, int& side, int& kind, std::string& name) override {
    slot = 2;
    side = 1;
    kind = 1;
    name = "Two";
    return true;
  }
  bool SaveCopy(std::string&, int&) override { return false; }
  bool TestRun(CEditDoc&, TestRunOptions&, bool) override { return false; }
  bool Generate(int&, int&) override { return false; }
  bool NewTextureSet(std::string&) override { return false; }
  bool ObjectProperties(CMapObj*) override { return false; }
  bool ImportFile(std::string&, bool&) override { return false; }
  void CloseStringDoc(CEditStringDoc*) override {}

 private:
  IDocShell* old_;
};

// A game folder whose texture set stands in for the editor's database, with the 2D picture of a
// boat in it.
class Folder {
 public:
  Folder() {
    const std::string main = dir.path() + "/";
    for (const char* f : {"SYSTEM", "CUSTOM"}) ::mkdir((main + f).c_str(), 0755);
    const std::string set = edtest::WriteMissionTextureSet(main + "SYSTEM", "TEXSET");
    {
      RdbPtr db = cRdb32::New(set.c_str(), RDB_WRITE);
      // A boat, start points of every side, and the frame of the terrain brushes, at each zoom.
      std::vector<std::string> pictures = {"SHIP000"};
      for (int zoom = 0; zoom < 4; ++zoom) {
        pictures.push_back("RECT" + std::to_string(zoom));
        for (int side = 0; side < 4; ++side)
          for (int size = 0; size < 2; ++size)
            pictures.push_back("PLACE" + std::to_string(zoom) + std::to_string(side) +
                               std::to_string(size));
      }
      edtest::PutMapPictures(db.get(), pictures);
      db->Close();
    }
    editor = cRdb32::New(set.c_str(), RDB_READ);
    custom = main + "CUSTOM/";
    env.mainPath = main;
    env.databases.push_back({"Editor", editor.get(), nullptr});
    EditorEnvSet(&env);
  }

  std::string custom;  // the game's CUSTOM folder, ending with '/'

 private:
  kvtest::TempDir dir;
  RdbPtr editor;
  EditorEnv env;
};

Folder& Game() {
  static Folder game;
  return game;
}

// The main frame, with the missions announced to the tree.
class Sink : public edtest::RecordingFrameSink {
 public:
  std::vector<std::string> files;
  void TreeAddFile(const std::string& path) override { files.push_back(path); }
};

class DocViewTest : public kvtest::EditorTest<Sink> {
 protected:
  void SetUp() override {
    kvtest::EditorTest<Sink>::SetUp();
    Game();
    kv::DevScreenSpec spec;
    spec.mode = {800, 600, 8};
    screen = kv::DevScreen::create(spec);
    kv::devSetDefaultScreen(screen);
    oldClock = ClockSet(&clock);
    doc = std::make_unique<CEditDoc>();
    doc->SetAutoDelete(false);
    ASSERT_TRUE(doc->OnNewDocument(edtest::NewMission(32, 32)));
    host.client = {320, 240};
    link = std::make_unique<CDocMapView>(*doc, &host);
  }
  void TearDown() override {
    link.reset();
    doc.reset();
    kv::devSetDefaultScreen(nullptr);
    ClockSet(oldClock);
    kvtest::EditorTest<Sink>::TearDown();
  }

  CEditorView& view() { return link->Controller(); }
  void open() {
    view().OnInitialUpdate();
    view().OnSetFocus();
    deliver();
  }
  // What the view posted to itself, in order.
  void deliver() {
    while (!host.posted.empty()) {
      ViewEvent e = std::move(host.posted.front());
      host.posted.pop_front();
      view().OnEvent(e);
    }
  }
  DdPoint at(int x, int y) { return edtest::CellCentre(*doc->EditMap(), x, y); }
  std::vector<CMapObj*> placed(int classCode) { return edtest::PlacedObjects(*doc, classCode); }
  // The words of every terrain square.
  std::vector<uint16_t> terrain() const {
    std::vector<uint16_t> out;
    for (const MapCell& c : doc->EditMap()->Aux()->Grid()->cells)
      out.insert(out.end(), {c.bkg, c.txtr, c.cont});
    return out;
  }
  // Saves the mission under a new name in the game's folder and reads back every record.
  edtest::DbRecords saved(const std::string& name) {
    const std::string path = Game().custom + name + ".nvd";
    EXPECT_TRUE(doc->DoSave(path, true));
    edtest::DbRecords out = edtest::ReadDbRecords(path);
    for (const char* ext : {".NVD", ".NVX", ".nvd", ".nvx"})
      ::unlink((Game().custom + name + ext).c_str());
    return out;
  }
  // A click of the left button at the point, as the view's tick sees it.
  void click(DdPoint p) {
    move(p);
    view().OnLButtonDown(MOUSE_LEFT, p);
    view().OnLButtonUp(0, p);
    deliver();
    move(p);
  }
  // Moves the pointer and lets a tick process it.
  void move(DdPoint p, int flags = 0) {
    view().OnMouseMove(flags, p.x, p.y);
    view().OnTick(++ticks);
  }

  std::shared_ptr<kv::DevScreen> screen;
  FakeClock clock{1000};
  IClock* oldClock = nullptr;
  edtest::FakeViewHost host;
  std::unique_ptr<CEditDoc> doc;
  std::unique_ptr<CDocMapView> link;
  uint32_t ticks = 0;
};

TEST_F(DocViewTest, TheViewOpensOnTheMissionAndTheDocumentDrivesIt) {
  ASSERT_EQ(doc->FirstView(), link.get());
  open();
  EXPECT_EQ(view().DisplayCreated(), 1);
  EXPECT_EQ(view().DisplayMode(), MAP_MODE_2D);
  // The view's posted project change has the document announce itself to the tree.
  EXPECT_EQ(sink.files.size(), 1u);
  EXPECT_FALSE(host.total.x == 0 && host.total.y == 0);

  // The document switches its view to 3D and back, as its object commands do.
  doc->FirstView()->ResetDisplay(MAP_MODE_3D, 3);
  EXPECT_EQ(view().DisplayMode(), MAP_MODE_3D);
  EXPECT_EQ(view().Rotation(), 3);
  EXPECT_NE(view().Scene3D(), nullptr);
  doc->FirstView()->ResetDisplay(MAP_MODE_2D, 0);
  EXPECT_EQ(view().DisplayMode(), MAP_MODE_2D);
  // The map's own menu switches the view with no object under the pointer.
  ASSERT_EQ(doc->FirstView()->Selection(), nullptr);
  EXPECT_TRUE(view().Execute(CMD_OBJ_VIEW_3D_FIRST + 1));
  EXPECT_EQ(view().DisplayMode(), MAP_MODE_3D);
  EXPECT_EQ(view().Rotation(), 2);
  EXPECT_TRUE(view().Execute(CMD_OBJ_VIEW_2D));
  EXPECT_EQ(view().DisplayMode(), MAP_MODE_2D);
  // The mission's settings are the view's.
  EXPECT_TRUE(view().Execute(27016));
  EXPECT_EQ(doc->GridMode(), 2);

  // A closed view is no longer one of the document's.
  link.reset();
  EXPECT_EQ(doc->FirstView(), nullptr);
}

TEST_F(DocViewTest, AnObjectPlacedWithTheMouseUndoesRedoesAndIsDeletedFromItsMenu) {
  open();
  ObjRecord boat = DefObjGetRecord(OBJ_CLASS_BOAT);
  view().OnSetTool(boat);
  ASSERT_NE(doc->ToolObject(), nullptr);
  EXPECT_EQ(doc->ToolMode(), 1);
  const DdPoint p = at(10, 8);
  move(p);
  view().OnLButtonDown(MOUSE_LEFT, p);
  view().OnLButtonUp(0, p);
  deliver();
  ASSERT_EQ(placed(OBJ_CLASS_BOAT).size(), 1u);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(view().Update(kUndo).enabled);

  // Undo takes the boat away, redo brings it back: one step each way. The pointer went to the
  // menu, off the map, where the pending boat tool cannot be placed: that refuses nothing.
  view().OnMouseLeave();
  view().OnTick(++ticks);
  ASSERT_FALSE(doc->ToolObject()->IsPlaceable());
  EXPECT_TRUE(view().Execute(kUndo));
  EXPECT_TRUE(placed(OBJ_CLASS_BOAT).empty());
  EXPECT_TRUE(view().Update(kRedo).enabled);
  EXPECT_TRUE(view().Execute(kRedo));
  ASSERT_EQ(placed(OBJ_CLASS_BOAT).size(), 1u);
  EXPECT_EQ(doc->CellGrid()->Get(10, 8, 0, placed(OBJ_CLASS_BOAT).front()->GetPlacement().layer),
            placed(OBJ_CLASS_BOAT).front());
  EXPECT_GE(placed(OBJ_CLASS_BOAT).front()->Sprite2D().Item(), 0);
  move(p);

  // A right click while placing ends the placement; the boat's own menu then deletes it.
  view().OnContextMenu(p);
  EXPECT_EQ(doc->ToolMode(), 0);
  EXPECT_EQ(doc->ToolObject(), nullptr);
  move({p.x + 1, p.y});
  move(p);
  const ViewMenuPlan plan = view().OnContextMenu(p);
  ASSERT_EQ(plan.menu, CEditorView::MENU_OBJECT);
  CMapObj* hit = placed(OBJ_CLASS_BOAT).front();
  EXPECT_EQ(link->Selection(), hit);
  EXPECT_TRUE(view().Execute(CMD_OBJ_DELETE));
  EXPECT_TRUE(placed(OBJ_CLASS_BOAT).empty());
  EXPECT_EQ(link->Selection(), nullptr);
  // The deletion is a step of its own.
  EXPECT_TRUE(view().Execute(kUndo));
  EXPECT_EQ(placed(OBJ_CLASS_BOAT).size(), 1u);
}

// A start point lifted from its menu and carried off goes back where it was when a right click
// ends its move: its player keeps his start and asks nothing, and the only step to undo is still
// its placement.
TEST_F(DocViewTest, AStartPointsMoveEndedWithARightClickPutsItBack) {
  open();
  ASSERT_NE(view().PlaceObject(kvtest::StartPointRecord(2, 1, 1, 8, 8)), nullptr);
  ASSERT_EQ(placed(OBJ_CLASS_START_POINT).size(), 1u);
  CMapObj* point = placed(OBJ_CLASS_START_POINT).front();

  move(at(9, 8));
  move(at(8, 8));
  ASSERT_EQ(view().OnContextMenu(at(8, 8)).menu, CEditorView::MENU_OBJECT);
  ASSERT_EQ(link->Selection(), point);
  EXPECT_TRUE(view().Execute(CMD_OBJ_MOVE));
  ASSERT_EQ(doc->ToolObject(), point);
  move(at(20, 14));
  ASSERT_EQ(point->GetPlacement().x, 20);
  ASSERT_EQ(doc->Descriptor()->GetPlayer(2)->StartX(), 20);

  view().OnContextMenu(at(20, 14));
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_EQ(doc->ToolObject(), nullptr);
  ASSERT_EQ(placed(OBJ_CLASS_START_POINT), std::vector<CMapObj*>{point});
  EXPECT_EQ(point->GetPlacement().x, 8);
  EXPECT_EQ(point->GetPlacement().y, 8);
  EXPECT_EQ(doc->CellGrid()->Get(8, 8, 0, point->GetPlacement().layer), point);
  EXPECT_GE(point->Sprite2D().Item(), 0);
  ASSERT_NE(doc->Descriptor()->GetPlayer(2), nullptr);
  EXPECT_EQ(doc->Descriptor()->GetPlayer(2)->StartX(), 8);
  EXPECT_EQ(doc->Descriptor()->GetPlayer(2)->StartY(), 8);
  EXPECT_EQ(doc->UndoBuffer()->Count(), 1);

  EXPECT_TRUE(view().Execute(kUndo));
  EXPECT_TRUE(placed(OBJ_CLASS_START_POINT).empty());
  EXPECT_EQ(doc->Descriptor()->GetPlayer(2), nullptr);
  EXPECT_TRUE(ui.asked.empty());
}

// Mission > New player, a click that places its start point, then Undo, Redo and Undo: the
// placement is one step, its undo takes the player away again and redo brings him back, and each
// state saves as the mission was then.
TEST_F(DocViewTest, ANewPlayersStartPointUndoesAndRedoes) {
  NewPlayerShell shell;
  open();
  const edtest::DbRecords before = saved("noplayer");
  EXPECT_TRUE(view().Execute(kNewPlayer));
  ASSERT_NE(doc->ToolObject(), nullptr);
  ASSERT_EQ(doc->ToolObject()->ClassCode(), OBJ_CLASS_START_POINT);
  click(at(10, 8));
  ASSERT_EQ(placed(OBJ_CLASS_START_POINT).size(), 1u);
  ASSERT_NE(doc->Descriptor()->GetPlayer(2), nullptr);
  EXPECT_EQ(doc->ToolObject(), nullptr);
  EXPECT_EQ(doc->UndoBuffer()->Count(), 1);
  const edtest::DbRecords after = saved("player");
  ASSERT_NE(after, before);

  EXPECT_TRUE(view().Execute(kUndo));
  EXPECT_TRUE(placed(OBJ_CLASS_START_POINT).empty());
  EXPECT_EQ(doc->Descriptor()->GetPlayer(2), nullptr);
  EXPECT_EQ(saved("undone"), before);
  EXPECT_TRUE(view().Execute(kRedo));
  ASSERT_EQ(placed(OBJ_CLASS_START_POINT).size(), 1u);
  EXPECT_EQ(placed(OBJ_CLASS_START_POINT).front()->GetPlacement().x, 10);
  EXPECT_EQ(saved("redone"), after);
  EXPECT_TRUE(view().Execute(kUndo));
  EXPECT_TRUE(placed(OBJ_CLASS_START_POINT).empty());
  EXPECT_EQ(saved("undoneagain"), before);
  EXPECT_TRUE(ui.asked.empty());
}

// A texture click, a save, then Undo: the mission is modified again, and the next save writes the
// square as it was; Redo after that save marks it too.
TEST_F(DocViewTest, AnUndoOrRedoAfterASaveMarksTheMission) {
  open();
  const edtest::DbRecords before = saved("plain");
  const std::vector<uint16_t> plain = terrain();
  view().OnSetTool(DefObjGetRecord(OBJ_CLASS_TEXTURE_TOOL));
  click(at(8, 8));
  ASSERT_NE(terrain(), plain);
  const edtest::DbRecords painted = saved("painted");
  ASSERT_FALSE(doc->IsModified());

  EXPECT_TRUE(view().Execute(kUndo));
  EXPECT_EQ(terrain(), plain);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_NE(doc->FrameTitle().find('*'), std::string::npos);
  EXPECT_EQ(saved("undone"), before);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(view().Execute(kRedo));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(saved("redone"), painted);
}

// A brush drag whose first paint would bury a start point: the user keeps the start point, so that
// paint is taken back, and the rest of the drag is still a step of its own. Its undo puts back
// every square as it was before the drag, squares painted twice included.
TEST_F(DocViewTest, ADragIsItsOwnUndoStepWhateverItsFirstPaintDid) {
  open();
  ASSERT_NE(view().PlaceObject(kvtest::StartPointRecord(2, 1, 1, 8, 8)), nullptr);
  ASSERT_EQ(placed(OBJ_CLASS_START_POINT).size(), 1u);
  ASSERT_EQ(doc->UndoBuffer()->Count(), 1);

  sink.layer = 2;
  ObjRecord brush = DefObjGetRecord(OBJ_CLASS_CONTOUR_TOOL);
  brush.Set(OBJ_TOOL_KIND, 1049);
  view().OnSetTool(brush);
  ASSERT_NE(doc->ToolObject(), nullptr);
  move(at(8, 8));
  const std::vector<uint16_t> before = terrain();
  ui.answers.push_back(Ui::No);
  view().OnLButtonDown(MOUSE_LEFT, at(8, 8));
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(terrain(), before);
  for (int x : {20, 22, 24}) move(at(x, 20), MOUSE_LEFT);
  view().OnLButtonUp(0, at(24, 20));
  move(at(2, 28));
  const std::vector<uint16_t> after = terrain();
  ASSERT_NE(after, before);
  ASSERT_EQ(doc->UndoBuffer()->Count(), 2);
  {
    // The drag's step writes some square more than once: the undo must take the oldest value.
    UndoStepPtr drag = doc->UndoBuffer()->Pop();
    std::set<std::tuple<int, int, int>> seen;
    bool twice = false;
    for (const UndoCell& c : drag->cells) twice |= !seen.insert({c.x, c.y, c.level}).second;
    EXPECT_TRUE(twice);
    doc->UndoBuffer()->Push(std::move(drag));
  }

  EXPECT_TRUE(view().Execute(kUndo));
  EXPECT_EQ(terrain(), before);
  EXPECT_EQ(placed(OBJ_CLASS_START_POINT).size(), 1u);
  EXPECT_NE(doc->Descriptor()->GetPlayer(2), nullptr);
  EXPECT_TRUE(view().Execute(kRedo));
  EXPECT_EQ(terrain(), after);
  EXPECT_EQ(ui.asked.size(), 1u);
}

// An object whose picture does not load leaves nothing behind: not in the manager, not in the
// cells, not counted against the unit limit.
TEST_F(DocViewTest, ACreationThatRaisesLeavesNothingBehind) {
  open();
  doc->Descriptor()->SetUnitLimit(1);
  ObjRecord building = DefObjGetRecord(OBJ_CLASS_BUILDING);
  building.Set(OBJ_BLD_X, 6);
  building.Set(OBJ_BLD_Y, 6);
  const size_t count = doc->ObjManager()->Count();
  view().OnEvent(ViewPlaceObject{building});
  EXPECT_EQ(doc->ObjManager()->Count(), count);
  EXPECT_EQ(doc->CountUnits(), 0);
  for (int layer = 0; layer < CCellGrid::kLayers; ++layer)
    EXPECT_EQ(doc->CellGrid()->Get(6, 6, 0, layer), nullptr);

  ObjRecord boat = DefObjGetRecord(OBJ_CLASS_BOAT);
  boat.Set(OBJ_BOAT_X, 6);
  boat.Set(OBJ_BOAT_Y, 6);
  EXPECT_NE(view().PlaceObject(boat), nullptr);
  EXPECT_EQ(doc->CountUnits(), 1);
  EXPECT_TRUE(takeShown().empty());
}

TEST_F(DocViewTest, AWholeMapRefreshReachesTheViewAndADeletedLinkSourceIsForgotten) {
  open();
  view().Execute(kView3D);
  ASSERT_EQ(view().DisplayMode(), MAP_MODE_3D);
  // A whole-map refresh from the document reaches the view without leaving the map.
  doc->FirstView()->UpdateCells(0, 0, 32, 32);
  doc->FirstView()->RenewCoverGrid();
  EXPECT_FALSE(view().CoverGrid().empty());

  ObjRecord boat = DefObjGetRecord(OBJ_CLASS_BOAT);
  boat.Set(OBJ_BOAT_X, 6);
  boat.Set(OBJ_BOAT_Y, 6);
  CMapObj* o = view().PlaceObject(boat);
  ASSERT_NE(o, nullptr);
  link->SetLinkSource(o);
  EXPECT_EQ(link->LinkSource(), o);
  ASSERT_EQ(link->DeleteMapObject(o, &view()), 1);
  EXPECT_EQ(link->LinkSource(), nullptr);
  EXPECT_EQ(doc->LinkSource(), nullptr);
}

}  // namespace
