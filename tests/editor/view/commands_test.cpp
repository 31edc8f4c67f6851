// The view's commands and their states, the document's requests, the two dialogs, the context
// menus and the cursors.
#include <filesystem>
#include <fstream>

#include "editor/records/defobj.h"
#include "editor/view/respalette.h"
#include "media/img/bmp.h"
#include "media/dib/dib.h"
#include "platform/strtable.h"
#include "tests/editor/support/scriptedui.h"
#include "tests/support/testutil.h"
#include "tests/editor/view/viewfixture.h"

namespace viewtest {
namespace {

// Command identifiers passed to Update and Execute.
enum : int {
  ZOOM_IN = 27051, ZOOM_OUT = 27052, ROT_LEFT = 27056, ROT_RIGHT = 27057, VIEW_2D = 27058,
  VIEW_3D = 27059, ALL_LEVELS = 27230, SELECT_ALL = 57642, EXPORT = 27129, REGION_SIZE = 27116,
};

// A visible region record over the cells x0..x1 - 1, y0..y1 - 1 on levels l0..l1.
ObjRecord regionRecord(int x0, int y0, int x1, int y1, int l0 = 0, int l1 = 0) {
  // Starts from the default region record, so every field not set below keeps its default. For
  // example, regionRecord(3, 4, 10, 6, 1, 3) gives width 7, height 2 and 2 levels.
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_REGION);
  r.Set(OBJ_REGION_X0, x0);
  r.Set(OBJ_REGION_Y0, y0);
  r.Set(OBJ_REGION_LEVEL0, l0);
  r.Set(OBJ_REGION_X1, x1);
  r.Set(OBJ_REGION_Y1, y1);
  r.Set(OBJ_REGION_LEVEL1, l1);
  r.Set(OBJ_REGION_VISIBLE, 1);
  return r;
}

class Commands : public ViewTest {
 protected:
  // Each test starts with the fixture's map opened in the view.
  Commands() { open(); }
};

// Zooming stops at both ends, where its command is disabled and does nothing.
TEST_F(Commands, ZoomAtTheEndsIsDisabledAndInert) {
  // At zoom 0, zoom-in is disabled and unchecked, and executing it must make no host call at all.
  EXPECT_EQ(view->Update(ZOOM_IN), (ViewCmdState{false, false}));
  host.calls.clear();
  view->Execute(ZOOM_IN);
  EXPECT_EQ(view->Zoom(), 0);
  EXPECT_TRUE(host.calls.empty());
  // Two zoom-outs reach zoom 2, the other end, and the scroll total is set to the 2D extent at
  // that zoom.
  view->Execute(ZOOM_OUT);
  view->Execute(ZOOM_OUT);
  EXPECT_EQ(view->Zoom(), 2);
  EXPECT_EQ(host.total.x, map.GetExtent(MAP_MODE_2D, 2).x);
  EXPECT_EQ(view->Update(ZOOM_OUT), (ViewCmdState{false, false}));
  EXPECT_EQ(view->Update(ZOOM_IN), (ViewCmdState{true, false}));
  host.calls.clear();
  view->Execute(ZOOM_OUT);
  EXPECT_EQ(view->Zoom(), 2);
  EXPECT_TRUE(host.calls.empty());
}

// Rotation wraps between 1 and 4 in 3D and does nothing in 2D; all-levels is checked and disabled
// in 3D; choosing the mode the view is in changes nothing.
TEST_F(Commands, RotationAllLevelsAndModeChoice) {
  // In 2D, rotation stays at 1 and rotate commands are disabled.
  view->Execute(ROT_RIGHT);
  EXPECT_EQ(view->Rotation(), 1);
  EXPECT_FALSE(view->Update(ROT_LEFT).enabled);
  EXPECT_EQ(view->Update(ALL_LEVELS), (ViewCmdState{true, false}));
  view->Execute(ALL_LEVELS);
  EXPECT_EQ(view->Update(ALL_LEVELS), (ViewCmdState{true, true}));
  // The second toggle turns all-levels off again for the rest of the test.
  view->Execute(ALL_LEVELS);

  DdScene* scene = view->Scene2D();
  host.calls.clear();
  doc.requests.clear();
  // Choosing 2D while already in 2D keeps the same scene and makes no host call or document
  // request.
  view->Execute(VIEW_2D);
  EXPECT_EQ(view->Scene2D(), scene);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(doc.requests.empty());
  EXPECT_EQ(view->Update(VIEW_2D), (ViewCmdState{true, true}));

  view->Execute(VIEW_3D);
  ASSERT_EQ(view->DisplayMode(), MAP_MODE_3D);
  EXPECT_EQ(view->Update(VIEW_3D), (ViewCmdState{true, true}));
  EXPECT_EQ(view->Update(ALL_LEVELS), (ViewCmdState{false, true}));
  EXPECT_TRUE(view->Update(ROT_RIGHT).enabled);
  struct Row {
    int command, rotation;
  } rows[] = {{ROT_LEFT, 4}, {ROT_LEFT, 3}, {ROT_RIGHT, 4}, {ROT_RIGHT, 1}, {ROT_RIGHT, 2}};
  for (const Row& r : rows) {
    view->Execute(r.command);
    EXPECT_EQ(view->Rotation(), r.rotation) << r.command;
  }
}

TEST_F(Commands, SelectAllSelectsEverySelectableObject) {
  ViewObj* a = addObject(OBJ_CLASS_BOAT, {3, 3});
  ViewObj* b = addObject(OBJ_CLASS_MINE, {10, 8});
  view->Execute(SELECT_ALL);
  EXPECT_TRUE(a->Selected());
  EXPECT_TRUE(b->Selected());
}

// WM_GOTOPLAYER centres on the player's start point; a free slot moves nothing.
TEST_F(Commands, GotoPlayerCentresOnItsStartPoint) {
  // Player slot 2 gets its start point at 40, 30.
  ASSERT_NE(doc.descriptor.AddPlayer(2, 1, 40, 30, 0, 0, "Blue"), nullptr);
  // Slot 5 is free, so the centre read next is whatever the view already had.
  view->OnGotoPlayer(5);
  const MapPointF before = map.GetViewCentre(MAP_MODE_2D, 1, view->View());
  view->OnGotoPlayer(2);
  const MapPointF c = map.GetViewCentre(MAP_MODE_2D, 1, view->View());
  EXPECT_NE(c.x, before.x);
  EXPECT_NEAR(c.x, 40, 1.0);
  EXPECT_NEAR(c.y, 30, 1.0);
  EXPECT_TRUE(host.focused);
}

// ---- Export ---------------------------------------------------------------------------------------

class Export : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
  kvtest::ScriptedUi ui;
  std::string text(int id) { return kv::stringText(id); }
  std::string text(int id, const std::string& arg) { return kv::stringFormat(id, arg.c_str()); }
};

// OK checks the folder and the name, offers to make the folder and asks before a file is
// replaced; every refusal keeps the dialog open.
TEST_F(Export, ValidationKeepsTheDialogOpenUntilThePathIsSound) {
  // Rows run in order on the same folder, so the folder the Ok row creates exists when the final
  // check runs.
  const std::string folder = dir.path();
  const std::string missing = dir.file("new");
  const std::string blocked = dir.file("file.txt") + "/sub";  // under a file: cannot be made
  std::ofstream(dir.file("file.txt")) << "x";
  // The picture there is replaced under its own name, whatever the case of the name typed.
  std::ofstream(dir.file("old.bmp")) << "x";
  // For each row: the folder and name typed, the scripted answers in order, the file expected
  // (empty when the dialog stays open), and the messages shown and asked. Cancel on a missing
  // folder keeps the dialog open. Ok on a folder under a file fails with a message. "OLD" answered
  // Yes replaces old.bmp under its existing name. "pic.png" becomes pic.BMP.
  struct Row {
    std::string folder, name;
    std::vector<Ui::Answer> answers;
    std::string path;  // the file written; empty: the dialog stays
    std::vector<std::string> shown, asked;
  } rows[] = {
      {"", "gmap1", {}, "", {text(28010)}, {}},
      {folder, "", {}, "", {text(28011)}, {}},
      {missing, "a", {Ui::Cancel}, "", {}, {text(28052, missing)}},
      {blocked, "a", {Ui::Ok}, "", {text(28053, blocked)}, {text(28052, blocked)}},
      {folder, "old", {Ui::No}, "", {}, {text(28071, "old.bmp")}},
      {folder, "OLD", {Ui::Yes}, dir.file("old.bmp"), {}, {text(28071, "old.bmp")}},
      {missing, "a", {Ui::Ok}, missing + "/a.BMP", {}, {text(28052, missing)}},
      {folder, "pic.png", {}, folder + "/pic.BMP", {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.folder + " " + r.name);
    CGenFolderDlg dlg(r.folder, MapExportOptions{});
    dlg.folder = r.folder;
    dlg.name = r.name;
    // Each row starts with only its own answers and empty message logs.
    ui.answers.assign(r.answers.begin(), r.answers.end());
    ui.shown.clear();
    ui.asked.clear();
    // OnOk must accept exactly when a path is expected.
    EXPECT_EQ(dlg.OnOk(ui), !r.path.empty());
    std::vector<std::string> shown;
    for (const auto& s : ui.shown) shown.push_back(s.text);
    EXPECT_EQ(shown, r.shown);
    EXPECT_EQ(ui.asked, r.asked);
    EXPECT_EQ(dlg.fullPath, r.path);
  }
  // The row answered Ok on the missing folder created it.
  EXPECT_TRUE(std::filesystem::is_directory(missing));
  // dlg.folder is not assigned, so the folder passed to the constructor is used; no answers are
  // scripted, since nothing is asked.
  CGenFolderDlg dlg(folder, MapExportOptions{});
  dlg.name = "pic.png";
  ASSERT_TRUE(dlg.OnOk(ui));
  EXPECT_EQ(dlg.fullPath, folder + "/pic.BMP");
}

// A program whose export dialog answers OK through the model.
class ExportShell : public NullViewShell {
 public:
  kvtest::ScriptedUi* ui = nullptr;
  std::vector<std::string> names;
  // Records each offered name before OnOk runs, so the test sees the counter-based name the view
  // proposed.
  bool ExportDialog(CGenFolderDlg& dlg) override {
    names.push_back(dlg.name);
    return dlg.OnOk(*ui);
  }
};

TEST_F(Commands, ExportWritesTheMapAndCountsOn) {
  kvtest::TempDir out;
  kvtest::ScriptedUi ui;
  ExportShell exportShell;
  exportShell.ui = &ui;
  exportShell.folder = out.path();
  // The view is rebuilt with exportShell as its shell, and open() runs again on the new view.
  view.reset();
  view = std::make_unique<CEditorView>(&doc, &host, &exportShell);
  open();
  // Counter 7: the first export offers gmap7 and leaves the counter at 8, so the next export
  // offers gmap8.
  doc.exportOptions.counter = 7;
  view->Execute(ZOOM_OUT);  // zoom 1
  view->Execute(EXPORT);
  ASSERT_EQ(exportShell.names, std::vector<std::string>{"gmap7"});
  EXPECT_EQ(doc.exportOptions.counter, 8u);
  DibPtr dib(bmpFileToDib((out.path() + "/gmap7.BMP").c_str()));
  ASSERT_NE(dib, nullptr);
  // The bitmap matches the 2D extent at zoom 1, the zoom the view is at when exporting.
  const DdPoint e = map.GetExtent(MAP_MODE_2D, 1);
  EXPECT_EQ(dibWidth(dib.get()), e.x);
  EXPECT_EQ(dibHeight(dib.get()), e.y);
  view->Execute(EXPORT);
  EXPECT_EQ(exportShell.names.back(), "gmap8");
  EXPECT_TRUE(std::filesystem::exists(out.path() + "/gmap8.BMP"));
}

// ---- Region extent dialog -------------------------------------------------------------------------

// The numbers are shown read-only; only the name (at most 14 characters) goes back.
TEST(RegionSize, ShowsTheExtentAndEditsTheNameOnly) {
  // x 3..10 gives width 7, y 4..6 gives height 2, and levels 1..3 give 2 levels.
  ObjRecord r = regionRecord(3, 4, 10, 6, 1, 3);
  r.SetText(OBJ_REGION_NAME, "Harbour");
  CObjSizeDlg dlg(r);
  EXPECT_EQ((std::vector<std::string>{dlg.x, dlg.y, dlg.level, dlg.width, dlg.height, dlg.levels,
                                      dlg.name}),
            (std::vector<std::string>{"3", "4", "1", "7", "2", "2", "Harbour"}));
  dlg.x = "99";
  dlg.name = "A very long region name";
  // The edited x is not written back, and the name is cut to its first 14 characters.
  dlg.OnOk();
  EXPECT_EQ(dlg.Record().Get(OBJ_REGION_X0), 3);
  EXPECT_EQ(dlg.Record().GetText(OBJ_REGION_NAME), "A very long re");
}

// ---- Context menus and cursors --------------------------------------------------------------------

// The menu on one object: where it opens, what it loses and gains, and the level it announces.
TEST_F(Commands, TheObjectMenuByClass) {
  // gateLinked -1 sets no building code; 0 sets the code with no link; 1 also adds a link with
  // this object as its first end, so IsLinked reports it. The other fields are the expected plan.
  struct Row {
    int cls;
    int gateLinked;  // -1: no gate
    int removeFirst;
    std::vector<int> removed;
    std::vector<ViewMenuItem> appended;
  } rows[] = {
      {OBJ_CLASS_BOAT, -1, 0, {}, {}},
      {OBJ_CLASS_BUILDING, 0, 0, {}, {{0, 0}, {27259, 28471}}},
      {OBJ_CLASS_BUILDING, 1, 0, {}, {{0, 0}, {27260, 28468}}},
      {OBJ_CLASS_START_POINT, -1, 0, {27021}, {}},
      {OBJ_CLASS_ENTOURAGE, -1, 2, {}, {}},
      {OBJ_CLASS_FISH, -1, 2, {}, {}},
      {OBJ_CLASS_SHARK, -1, 2, {}, {}},
      {OBJ_CLASS_CREATURE_A, -1, 2, {}, {}},
      {OBJ_CLASS_CREATURE_B, -1, 2, {}, {}},
      {OBJ_CLASS_CREATURE_C, -1, 2, {}, {}},
      {OBJ_CLASS_CREATURE_D, -1, 2, {}, {}},
  };
  for (const Row& r : rows) {
    ObjRecord rec = DefObjGetRecord(r.cls);
    // A class without a default record falls back to a bare record of that class.
    if (rec.Empty()) rec = ObjRecord::OfClass(r.cls);
    if (r.gateLinked >= 0) rec.Set(OBJ_BLD_CODE, 108);
    // Start points take their place from their record, so they get the same cell, 6, 5, that
    // nextAt gives the others.
    if (r.cls == OBJ_CLASS_START_POINT) {
      rec.Set(OBJ_START_X, 6);
      rec.Set(OBJ_START_Y, 5);
    }
    nextAt = {6, 5};
    CMapObj* o = doc.CreateMapObject(rec, view.get(), 0);
    ASSERT_NE(o, nullptr) << r.cls;
    if (r.gateLinked == 1) doc.links.emplace_back(o, nullptr);
    // The menu is planned for the captured object under the pointer.
    ASSERT_TRUE(doc.objects.SetCapture(o));
    sink.sent.clear();
    const ViewMenuPlan plan = view->OnContextMenu(pointOf(6, 5));
    EXPECT_EQ(plan.menu, CEditorView::MENU_OBJECT) << r.cls;
    EXPECT_EQ(plan.at.x, o->GetViewRect().right) << r.cls;
    EXPECT_EQ(plan.at.y, o->GetViewRect().bottom) << r.cls;
    EXPECT_EQ(plan.removeFirst, r.removeFirst) << r.cls;
    EXPECT_EQ(plan.removed, r.removed) << r.cls;
    EXPECT_EQ(plan.appended, r.appended) << r.cls;
    // Opening the object menu sends exactly one SETLEVEL message.
    EXPECT_EQ(sent("SETLEVEL"), std::vector<std::string>{"SETLEVEL 0 1"}) << r.cls;
    EXPECT_EQ(view->ContextObject(), o);
    doc.objects.ReleaseCapture(o);
    doc.links.clear();
    // Deleting frees the cell for the next row's object.
    doc.DeleteMapObject(o, view.get());
  }
}

// A selected object under the pointer gets the selection's menu, a current region its own, the
// bare map the map's with the mode's check marks; a link line none.
TEST_F(Commands, TheSelectionRegionAndMapMenus) {
  ViewObj* boat = addObject(OBJ_CLASS_BOAT, {3, 3});
  boat->SelectToggle(view.get(), 1);
  ASSERT_TRUE(boat->Selected());
  ViewMenuPlan plan = view->OnContextMenu(pointOf(3, 3));
  EXPECT_EQ(plan.menu, CEditorView::MENU_SELECTION);

  plan = view->OnContextMenu(pointOf(10, 8));
  EXPECT_EQ(plan.menu, CEditorView::MENU_MAP);
  EXPECT_EQ(plan.checks, (std::vector<std::pair<int, bool>>{{5, true}, {0, false}}));
  // Opening the map menu saves the clicked position as the centre.
  EXPECT_NEAR(view->SavedCentre().x, 10, 1.0);

  CMapObj* r = view->PlaceObject(regionRecord(12, 2, 14, 4));
  ASSERT_NE(r, nullptr);
  // A region gets its menu only while it is the region list's current one and is captured.
  ASSERT_NE(doc.regions.SelectAt(pointOf(12, 2).x, pointOf(12, 2).y, view.get()), nullptr);
  ASSERT_TRUE(doc.objects.SetCapture(r));
  plan = view->OnContextMenu(pointOf(12, 2));
  EXPECT_EQ(plan.menu, CEditorView::MENU_REGION);
  doc.objects.ReleaseCapture(r);

  ViewObj* line = addObject(OBJ_CLASS_LINK_LINE, {8, 8});
  ASSERT_TRUE(doc.objects.SetCapture(line));
  // A link line opens no menu, so the plan's menu is 0.
  EXPECT_EQ(view->OnContextMenu(pointOf(8, 8)).menu, 0);
  doc.objects.ReleaseCapture(line);

  view->Execute(VIEW_3D);
  // From rotation 1, two right turns reach 3; the map menu's check marks then differ from the 2D
  // ones.
  for (int i = 0; i < 2; ++i) view->Execute(ROT_RIGHT);
  plan = view->OnContextMenu({160, 120});
  EXPECT_EQ(plan.menu, CEditorView::MENU_MAP);
  EXPECT_EQ(plan.checks, (std::vector<std::pair<int, bool>>{{5, false}, {2, true}}));
}

// The region extent dialog works on the region the menu was opened on.
TEST_F(Commands, TheRegionExtentDialogRenamesTheContextRegion) {
  struct Shell : NullViewShell {
    // Stands in for the user: it types a name longer than 14 characters and presses OK.
    bool RegionSizeDialog(CObjSizeDlg& dlg) override {
      dlg.name = "Reef of many wrecks";
      dlg.OnOk();
      return true;
    }
  } named;
  view.reset();
  view = std::make_unique<CEditorView>(&doc, &host, &named);
  open();
  auto* r = dynamic_cast<CRegionBase*>(view->PlaceObject(regionRecord(2, 2, 4, 4)));
  ASSERT_NE(r, nullptr);
  ASSERT_NE(doc.regions.SelectAt(pointOf(2, 2).x, pointOf(2, 2).y, view.get()), nullptr);
  ASSERT_TRUE(doc.objects.SetCapture(r));
  ASSERT_EQ(view->OnContextMenu(pointOf(2, 2)).menu, CEditorView::MENU_REGION);
  sink.sent.clear();
  view->Execute(REGION_SIZE);
  // The region under the menu is renamed to the first 14 characters of what was typed.
  EXPECT_EQ(r->RegionName(), "Reef of many w");
  // The rename is announced exactly once.
  EXPECT_EQ(sent("REGIONNAME").size(), 1u);
}

TEST_F(Commands, CursorsByState) {
  // Outside the client area in region mode the result is -1. Tool mode 1 uses the object's cursor;
  // tool mode 2 gives VIEW_CURSOR_NO unless the object asked for the link cursor.
  struct Row {
    int regionMode, toolMode, objectCursor;
    bool inClient;
    int cursor;
  } rows[] = {
      {1, 0, 0, true, VIEW_CURSOR_SIZEALL},  {1, 0, 0, false, -1},
      {0, 0, 0, true, VIEW_CURSOR_ARROW},    {0, 1, 32642, true, 32642},
      {0, 2, 0, true, VIEW_CURSOR_NO},       {0, 2, VIEW_CURSOR_LINK, true, VIEW_CURSOR_LINK},
  };
  for (const Row& r : rows) {
    view->SetRegionMode(r.regionMode);
    doc.toolMode = r.toolMode;
    view->OnEvent(ViewSetCursor{r.objectCursor});
    EXPECT_EQ(view->CursorFor(r.inClient), r.cursor)
        << r.regionMode << " " << r.toolMode << " " << r.objectCursor;
  }
  doc.toolMode = 0;
}

// ---- The resource palette ------------------------------------------------------------------------

TEST(ResourcePalette, AFolderWithTheTwoResourceFields) {
  const auto items = ResourcePalette();
  // One folder item and two resource items under it (parent 0).
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].key, RESPAL_FOLDER_KEY);
  EXPECT_EQ(items[0].parent, -1);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(items[i].parent, 0);
    EXPECT_EQ(items[i].classCode, OBJ_CLASS_RESOURCE);
    EXPECT_EQ(items[i].key, ResourcePaletteKey(90, items[i].subtype));
  }
  EXPECT_EQ(items[1].subtype, 221);
  EXPECT_EQ(items[2].subtype, 222);
  int cls = 0, sub = 0;
  // The folder key gives an empty record.
  EXPECT_TRUE(GetPaletteRecord(RESPAL_FOLDER_KEY, 0, &cls, &sub).Empty());
  // A resource key gives back its class and subtype through the out-parameters and in the record
  // itself.
  const ObjRecord r = GetPaletteRecord(ResourcePaletteKey(90, 222), 2, &cls, &sub);
  EXPECT_EQ(cls, 90);
  EXPECT_EQ(sub, 222);
  EXPECT_EQ(r.ClassCode(), 90);
}

}  // namespace
}  // namespace viewtest
