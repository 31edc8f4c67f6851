// The map view's controller over the mission core: the link registers as the document's view,
// the view opens on the mission and fills the tree, places an object through the mouse inside an
// undo step that undo and redo take back and forth, deletes the object of its context menu, and
// follows what the document asks of its views.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "editor/doc/docview.h"
#include "editor/map/editmap.h"
#include "editor/objects/objmanager.h"
#include "editor/records/defobj.h"
#include "editor/seams/clock.h"
#include "platform/memdev.h"
#include "tests/editor/support/editortest.h"
#include "tests/editor/support/frame_recorder.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/editor/support/mapspots.h"
#include "tests/editor/support/viewhost_fake.h"
#include "tests/support/testutil.h"

namespace {

enum : int { kUndo = 57643, kRedo = 57644, kView3D = 27059 };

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
      edtest::PutMapPictures(db.get(), {"SHIP000"});
      db->Close();
    }
    editor = cRdb32::New(set.c_str(), RDB_READ);
    env.mainPath = main;
    env.databases.push_back({"Editor", editor.get(), nullptr});
    EditorEnvSet(&env);
  }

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

  // Undo takes the boat away, redo brings it back: one step each way.
  EXPECT_TRUE(view().Execute(kUndo));
  EXPECT_TRUE(placed(OBJ_CLASS_BOAT).empty());
  EXPECT_TRUE(view().Update(kRedo).enabled);
  EXPECT_TRUE(view().Execute(kRedo));
  ASSERT_EQ(placed(OBJ_CLASS_BOAT).size(), 1u);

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
