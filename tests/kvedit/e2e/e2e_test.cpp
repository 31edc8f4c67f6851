// KvEdit driven as a modder drives it, on a copy of the sample game: the workspace, its mission
// opened from the tree, objects placed with the mouse, a task list, a briefing with a sound, the
// text list, a strategy for the first player and a sprite compiled by the real media compiler,
// saved, closed and opened again from the tree; then the saved pair is read back with the core's
// own readers. The steps run in order on one editor; each saves a PNG of the main window
// (build/png/e2e_<step>.png). A failed step skips the later ones.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/docmdi.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "editor/doc/missiontexts.h"
#include "editor/doc/namedlist.h"
#include "editor/doc/taskcmd.h"
#include "editor/doc/wstree.h"
#include "editor/objects/buildobj.h"
#include "editor/records/descriptor.h"
#include "editor/records/objrecord.h"
#include "kvedit/dlg_brief.h"
#include "kvedit/dlg_itemlist.h"
#include "kvedit/dlg_sheet.h"
#include "kvedit/ids.h"
#include "kvedit/mapview.h"
#include "kvedit/messages.h"
#include "kvedit/missiondoc.h"
#include "kvedit/pickdlg.h"
#include "kvedit/sprview.h"
#include "kvedit/stringview.h"
#include "kvedit/treebar.h"
#include "kvedit/wstreectrl.h"
#include "lib/rdb/rdb.h"
#include "lib/tbl/darr.h"
#include "lib/tbl/sarr.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"
#include "tests/editor/support/mapspots.h"
#include "tests/editor/support/mediafiles.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/keys.h"
#include "tests/kvedit/support/screen.h"
#include "tests/kvedit/support/sheettest.h"
#include "tests/kvedit/support/wsitems.h"
#include "tests/kvedit/support/treemenu.h"

wxApp* GuiTestMakeApp() { return new kvedtest::EditorTestApp; }

namespace {

using kvedtest::App;
namespace fs = std::filesystem;

constexpr char kTaskList[] = "Patrol";
constexpr char kBriefing[] = "Intro";
constexpr char kText[] = "Hold the reef until the tide turns";
constexpr char kSprite[] = "BUOY";
constexpr int kTaskTime = 40;
constexpr int kBriefTime = 25;
// The command sheets' kind, time and (wave page) sound tree.
constexpr int kSheetKind = 26481, kSheetTime = 26479, kSheetSounds = 27017;

// What the steps made, for the later ones.
struct E2ERun {
  std::unique_ptr<kvedtest::SampleGame> game;
  bool started = false;
  bool failed = false;
  std::string mission;    // the mission's .nvd path, as the tree holds it
  std::string strategy;   // the strategy script added to the workspace
  int player = -1;        // the slot of the player the strategy is for
  std::string sound;      // the mission's sound the briefing plays
  int objectsPlayer = -1;  // the player whose boats and building were placed
  std::set<std::string> done;  // steps that ran whole
  wxImage map;            // the mission's window after the save
};
E2ERun* run = nullptr;

class E2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run = new E2ERun;
    run->game = std::make_unique<kvedtest::SampleGame>();
    // The sample mission, as the sample workspace lists it.
    run->mission = run->game->game + "/CUSTOM/reef.nvd";
    run->started = App().Start({});
    GuiPump(5);
  }
  static void TearDownTestSuite() {
    if (App().DocManager() != nullptr) {
      for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
      App().DocManager()->CloseDocuments(true);
    }
    App().Stop();
    GuiPump(3);
    delete run;
    run = nullptr;
  }
  void SetUp() override {
    if (!run->started) GTEST_SKIP() << "the editor did not start";
    if (run->failed) GTEST_SKIP() << "an earlier step failed";
  }
  void TearDown() override {
    if (HasFailure()) run->failed = true;
  }
  // A step that ran whole, with the main window's picture.
  void Done(const std::string& step) {
    GuiPump(3);
    GuiSnapshot(&Frame(), "e2e_" + step);
    if (!HasFailure()) run->done.insert(step);
  }

  static CMainFrame& Frame() { return *App().MainFrame(); }
  static CWorkspaceTree& Tree() { return *Frame().TreeBar()->Model(); }
  static CWorkspaceTreeCtrl& Ctrl() { return *Frame().TreeBar()->Tree(); }

  // The first item of a type under `from`, depth first.
  static WsItem Find(int type, WsItem from = WS_NONE) {
    const std::vector<WsItem> all = kvedtest::FindAllItems(Tree(), type, from);
    return all.empty() ? WS_NONE : all.front();
  }
  // The middle of an item's label, scrolled into view.
  static wxPoint Label(WsItem item) {
    const wxTreeItemId id = Ctrl().ItemOf(item);
    Ctrl().EnsureVisible(id);
    GuiPump(1);
    wxRect rect;
    Ctrl().GetBoundingRect(id, rect, true);
    return rect.GetPosition() + wxSize(rect.GetWidth() / 2, rect.GetHeight() / 2);
  }
  // A left click on an item's label, as the tree control takes it.
  static void Click(WsItem item) {
    Ctrl().LeftClickAt(Label(item));
    GuiPump(3);
  }
  // A command of an item's context menu, chosen from the menu its right click builds.
  static bool Menu(WsItem item, int id) {
    return kvedtest::ChooseTreeMenuCommand(Frame(), Ctrl(), Label(item), id);
  }
  // The mission's data file as it lies on disk.
  static std::string SavedBytes() {
    return kvtest::readFile(fs::path(run->mission).replace_extension(".NVD").string());
  }
  static void Command(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    Frame().GetEventHandler()->ProcessEvent(command);
    GuiPump(3);
  }
  // A new list named `name` made by the tree's `command` in the mission's folder of type `folder`:
  // the new item of type `type`, or WS_NONE after a failed expectation.
  static WsItem NewList(int folder, int command, int type, const std::string& name) {
    const WsItem parent = MissionFolder(folder);
    EXPECT_NE(parent, WS_NONE);
    if (parent == WS_NONE) return WS_NONE;
    {
      GuiModalAnswers answers(Name(name));
      EXPECT_TRUE(Menu(parent, command));
    }
    const WsItem list = Find(type, parent);
    if (list != WS_NONE) {
      EXPECT_EQ(Tree().Text(list), name);
    }
    return list;
  }
  // The item list's New (whose sheet the caller answers), then OK with the one new row.
  static int NewItemAndOk(CItemListDlg* items, const std::string& png) {
    GuiClick(items->FindWindow(26476));
    EXPECT_EQ(items->List()->GetItemCount(), 1);
    GuiSnapshotDialog(items, png);
    GuiClick(items->FindWindow(wxID_OK));
    return items->GetReturnCode();
  }
  // Answers a name dialog with `name`.
  static GuiModalAnswers::Answer Name(const std::string& name) {
    return [name](wxDialog* d) {
      for (wxWindow* w : d->GetChildren())
        if (auto* text = dynamic_cast<wxTextCtrl*>(w)) text->ChangeValue(wxString::FromUTF8(name));
      return int(wxID_OK);
    };
  }

  static CMissionDocument* Mission() {
    for (wxDocument* doc : App().DocManager()->GetDocumentsVector())
      if (auto* m = dynamic_cast<CMissionDocument*>(doc)) return m;
    return nullptr;
  }
  // The mission's entry in the tree and the first folder of a type inside it.
  static WsItem MissionEntry() { return Tree().FindItemByName(run->mission); }
  static WsItem MissionFolder(int type) {
    const WsItem entry = MissionEntry();
    return entry != WS_NONE ? Find(type, entry) : WS_NONE;
  }
  // The first item of a tree control, depth first, whose text is `text`.
  static wxTreeItemId FindText(wxTreeCtrl* tree, const wxTreeItemId& parent, const std::string& text) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk();
         c = tree->GetNextChild(parent, cookie)) {
      if (tree->GetItemText(c).utf8_string() == text) return c;
      if (wxTreeItemId below = FindText(tree, c, text); below.IsOk()) return below;
    }
    return wxTreeItemId();
  }
  // The mission's window, as the user sees it.
  // The map as the mission's window draws it (the screen grab, saved for a person to look at,
  // also holds whatever the window system puts over it).
  static wxImage MissionPicture(const std::string& name) {
    CMissionDocument* doc = Mission();
    if (doc == nullptr || doc->GetFirstView() == nullptr) return wxImage();
    GuiSnapshot(doc->GetFirstView()->GetFrame(), name);
    auto* view = dynamic_cast<CMissionView*>(doc->GetFirstView());
    CMapViewWnd* wnd = view != nullptr ? view->Window() : nullptr;
    return wnd != nullptr ? wnd->Picture().Copy() : wxImage();
  }
};

TEST_F(E2E, Step01_FileOpenOpensTheWorkspace) {
  GuiModalAnswers answers(kvedtest::ChooseFile(run->game->game + "/CUSTOM/sample.wrs"));
  Command(kvid::FileOpen());
  ASSERT_TRUE(App().IsWorkspaceOpen());
  EXPECT_EQ(answers.titles.size(), 1u);
  ASSERT_NE(Find(WS_FOLDER), WS_NONE);
  Done("01_workspace");
}

TEST_F(E2E, Step02_TheMissionOpensFromTheTree) {
  const WsItem entry = MissionEntry();
  ASSERT_NE(entry, WS_NONE);
  EXPECT_EQ(Tree().Type(entry), WS_FILE);
  Click(entry);
  CMissionDocument* doc = Mission();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Model()->PathName(), run->mission);
  EXPECT_FALSE(doc->IsModified());
  Done("02_mission");
}

// The mission's window puts the mission's folders (players and their templates, tasks,
// briefings, media, texts) into the tree when it is made.
TEST_F(E2E, Step02b_TheMissionsFoldersAreInTheTree) {
  ASSERT_NE(MissionFolder(WS_PLAYERS), WS_NONE);
  EXPECT_NE(MissionFolder(WS_TASK_LISTS), WS_NONE);
  Ctrl().Expand(Ctrl().ItemOf(MissionEntry()));
  Done("02b_mission_tree");
}

// Boats and a building of the first player: a click on the player's template in the tree picks
// the tool, the mouse places it on the map (move, press, release at a cell's middle).
TEST_F(E2E, Step03_TwoBoatsAndABuildingArePlacedWithTheMouse) {
  CMissionDocument* doc = Mission();
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<CMissionView*>(doc->GetFirstView());
  ASSERT_NE(view, nullptr);
  CMapViewWnd* wnd = view->Window();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(wnd->Opened());
  CEditDoc& model = *doc->Model();
  const WsItem player = Find(WS_PLAYER, MissionFolder(WS_PLAYERS));
  ASSERT_NE(player, WS_NONE);
  run->objectsPlayer = Tree().GetItemData(player)->player;
  Ctrl().Expand(Ctrl().ItemOf(player));
  const WsItem boat = Find(WS_BOAT_T, player);
  ASSERT_NE(boat, WS_NONE);
  // A building that needs no resource field under it.
  WsItem building = WS_NONE;
  for (WsItem t : kvedtest::FindAllItems(Tree(), WS_BUILDING_T, player))
    if (building == WS_NONE && CBuildObj::NeededField(Tree().TemplateRecord(t).Get(OBJ_BLD_CODE)) == 0)
      building = t;
  ASSERT_NE(building, WS_NONE);

  int ticks = 0;
  auto tick = [&] {
    KvMessage t(KV_TICK, ++ticks, 0);
    view->ProcessEvent(t);
  };
  auto mouse = [&](const wxEventTypeTag<wxMouseEvent>& type, wxPoint p, bool left) {
    wxMouseEvent e(type);
    e.SetPosition(p);
    e.m_leftDown = left;
    e.SetEventObject(wnd);
    wnd->GetEventHandler()->ProcessEvent(e);
  };
  // A free spot: every cell of the object's square inside the map, nothing placed there, the
  // level carried by the ground and the level above it free.
  auto freeSpot = [&](int size, int level, DdPoint& cell) {
    CEditMap* map = model.EditMap();
    CAuxMap* aux = map->Aux();
    const CCellGrid* grid = model.CellGrid();
    for (int y = 4; y < 60; y += 2)
      for (int x = 4; x < 60; x += 2) {
        bool ok = true;
        for (int dy = 0; dy < size && ok; ++dy)
          for (int dx = 0; dx < size && ok; ++dx)
            ok = map->IsCellInside(MAP_MODE_2D, x + dx, y + dy, level) &&
                 grid->Get(x + dx, y + dy, level, 0) == nullptr &&
                 (level == 0 || aux->IsSupported(x + dx, y + dy, level)) &&
                 aux->IsFree(x + dx, y + dy, level + 1, MAP_UNIT_CELL) &&
                 wnd->Controller().CoverAt(x + dx, y + dy, level) == 0;
        if (ok && (cell.x != x || cell.y != y)) return cell = {x, y}, true;
      }
    return false;
  };
  auto place = [&](WsItem tmpl, int level, int size, DdPoint& used) {
    Click(tmpl);
    ASSERT_NE(model.ToolObject(), nullptr);
    Frame().SetLevel(level, true);
    DdPoint cell = used;
    ASSERT_TRUE(freeSpot(size, level, cell));
    used = cell;
    const DdPoint c = edtest::CellCentre(*model.EditMap(), cell.x, cell.y);
    mouse(wxEVT_MOTION, {c.x, c.y}, false);
    tick();
    mouse(wxEVT_LEFT_DOWN, {c.x, c.y}, true);
    mouse(wxEVT_LEFT_UP, {c.x, c.y}, false);
    GuiPump(3);
  };
  const size_t boats = edtest::PlacedObjects(model, OBJ_CLASS_BOAT).size();
  const size_t buildings = edtest::PlacedObjects(model, OBJ_CLASS_BUILDING).size();
  DdPoint spot{-1, -1};
  place(boat, 4, 1, spot);
  place(boat, 4, 1, spot);
  EXPECT_EQ(edtest::PlacedObjects(model, OBJ_CLASS_BOAT).size(), boats + 2);
  spot = {-1, -1};
  place(building, 0, 2, spot);
  EXPECT_EQ(edtest::PlacedObjects(model, OBJ_CLASS_BUILDING).size(), buildings + 1);
  EXPECT_TRUE(doc->IsModified());
  Done("03_objects");
}

TEST_F(E2E, Step04_ATaskListGetsACommandThroughTheItemListAndTheSheet) {
  const WsItem list = NewList(WS_TASK_LISTS, 27133, WS_TASK_LIST, kTaskList);
  ASSERT_NE(list, WS_NONE);
  // A click on the list opens the item list; New opens the sheet, which makes a default control
  // at its time; OK writes the list into the mission.
  std::vector<std::string> titles;
  GuiModalAnswers answers([&](wxDialog* d) -> int {
    titles.push_back(d->GetTitle().utf8_string());
    if (auto* items = dynamic_cast<CItemListDlg*>(d)) return NewItemAndOk(items, "e2e_04_item_list");
    auto* sheet = dynamic_cast<CTaskSheet*>(d);
    if (sheet == nullptr) return wxID_OK;
    dynamic_cast<wxChoice*>(sheet->Current()->FindWindow(26481))->SetSelection(7);
    dynamic_cast<wxTextCtrl*>(sheet->Current()->FindWindow(26479))
        ->SetValue(std::to_string(kTaskTime));
    GuiSnapshotDialog(sheet, "e2e_04_task_sheet");
    sheet->Press(SHEET_FINISHED);
    return sheet->GetReturnCode();
  });
  Click(list);
  EXPECT_EQ(titles, (std::vector<std::string>{std::string("Task list ") + kTaskList, "New command"}));
  NamedList* named = Mission()->Model()->TaskManager()->FindList(kTaskList);
  ASSERT_NE(named, nullptr);
  ASSERT_EQ(named->items->count, 1u);
  EXPECT_TRUE(Mission()->IsModified());
  Done("04_task_list");
}

// A sound of our own goes into the mission's sounds; a briefing list gets a wave command that
// plays it, through the item list and the briefing sheet's wizard.
TEST_F(E2E, Step05_ABriefingListGetsAWaveCommandThroughTheItemListAndTheSheet) {
  const WsItem sounds = MissionFolder(WS_SOUNDS);
  ASSERT_NE(sounds, WS_NONE);
  const std::string wav = run->game->game + "/CUSTOM/surf.wav";
  kvtest::writeFile(wav, kvtest::wav8(800));
  {
    GuiModalAnswers answers(kvedtest::ChooseFile(wav));
    ASSERT_TRUE(Menu(sounds, 27132));
  }
  const WsItem sound = Find(WS_SOUND, sounds);
  ASSERT_NE(sound, WS_NONE);
  run->sound = Tree().Text(sound);

  const WsItem list = NewList(WS_BRIEFINGS, 27152, WS_BRIEF_LIST, kBriefing);
  ASSERT_NE(list, WS_NONE);
  std::vector<std::string> titles;
  GuiModalAnswers answers([&](wxDialog* d) -> int {
    titles.push_back(d->GetTitle().utf8_string());
    if (auto* items = dynamic_cast<CItemListDlg*>(d)) return NewItemAndOk(items, "e2e_05_item_list");
    auto* sheet = dynamic_cast<CBriefSheet*>(d);
    if (sheet == nullptr) return wxID_OK;  // the wave page's note on the catalogue
    sheet->Show();
    EXPECT_EQ(kvedtest::SheetControl<wxChoice>(*sheet, kSheetKind)->GetStringSelection(), "Wave");
    kvedtest::SheetControl<wxTextCtrl>(*sheet, kSheetTime)->SetValue(std::to_string(kBriefTime));
    sheet->Press(SHEET_NEXT);
    auto* tree = kvedtest::SheetControl<wxTreeCtrl>(*sheet, kSheetSounds);
    EXPECT_NE(tree, nullptr);
    const wxTreeItemId item = tree ? FindText(tree, tree->GetRootItem(), run->sound) : wxTreeItemId();
    EXPECT_TRUE(item.IsOk());
    if (!item.IsOk()) return wxID_CANCEL;
    tree->SelectItem(item);
    kvedtest::SheetSnapshot(sheet, "e2e_05_brief_sheet");
    sheet->Press(SHEET_FINISHED);
    sheet->Hide();
    return sheet->GetReturnCode();
  });
  Click(list);
  ASSERT_GE(titles.size(), 2u);
  EXPECT_EQ(titles.front(), std::string("Briefing ") + kBriefing);
  NamedList* named = Mission()->Model()->BriefManager()->FindList(kBriefing);
  ASSERT_NE(named, nullptr);
  ASSERT_EQ(named->items->count, 1u);
  Done("05_briefing");
}

TEST_F(E2E, Step06_TheTextListIsMadeAndATextEditedInItsWindow) {
  const WsItem folder = MissionFolder(WS_TEXTS);
  ASSERT_NE(folder, WS_NONE);
  ASSERT_TRUE(Menu(folder, 27270));
  const WsItem list = Find(WS_TEXT_LIST, folder);
  ASSERT_NE(list, WS_NONE);
  Click(list);
  auto* view = dynamic_cast<CStringView*>(Mission()->Model()->Texts()->StringDoc() != nullptr
                                               ? App().DocManager()->GetCurrentView()
                                               : nullptr);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->List()->GetItemCount(), 1);
  // Return on the row for a new text asks for it (dialog 26098).
  GuiModalAnswers answers([](wxDialog* d) {
    if (auto* t = dynamic_cast<wxTextCtrl*>(d->FindWindow(26503))) t->ChangeValue(kText);
    return int(wxID_OK);
  });
  view->List()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  wxKeyEvent press(wxEVT_KEY_DOWN);
  press.m_keyCode = WXK_RETURN;
  press.SetEventObject(view->List());
  view->List()->GetEventHandler()->ProcessEvent(press);
  EXPECT_EQ(view->List()->GetItemText(0, 1).utf8_string(), kText);
  SArr* texts = Mission()->Model()->Texts()->TextList();
  ASSERT_NE(texts, nullptr);
  ASSERT_EQ(texts->count, 1u);
  EXPECT_STREQ(texts->items[0], kText);
  Done("06_text_list");
}

// A strategy script of ours goes into the workspace and is compiled into the mission for its
// first player's computer player, which the picking dialog checks. (The sample mission's players
// are the generator's: players 2 and 4.)
TEST_F(E2E, Step07_AStrategyScriptIsCompiledForTheFirstPlayer) {
  const WsItem computers = MissionFolder(WS_AI);
  ASSERT_NE(computers, WS_NONE);
  const WsItem computer = Find(WS_COMPUTER, computers);
  ASSERT_NE(computer, WS_NONE);
  const WsItemData* player = Tree().GetItemData(computer);
  run->player = player->player;
  run->strategy = run->game->game + "/CUSTOM/AI/patrol.stg";
  kvtest::writeFile(run->strategy, kvtest::StrategyScript("Patrol the reef", player->side));
  {
    GuiModalAnswers answers(kvedtest::ChooseFile(run->strategy));
    ASSERT_TRUE(Menu(Tree().Root(), 27192));
  }
  const WsItem script = Tree().FindItemByName(run->strategy);
  ASSERT_NE(script, WS_NONE);
  ASSERT_EQ(Tree().Type(script), WS_SCRIPT);
  // The picking tree: the mission, and under it its computer players in slot order.
  std::vector<std::string> titles;
  GuiModalAnswers answers([&](wxDialog* d) -> int {
    titles.push_back(d->GetTitle().utf8_string());
    auto* pick = dynamic_cast<CPickItemsDlg*>(d);
    if (pick == nullptr) return wxID_OK;
    wxTreeCtrl* tree = pick->Tree();
    wxTreeItemIdValue cookie;
    const wxTreeItemId mission = tree->GetFirstChild(tree->GetRootItem(), cookie);
    EXPECT_TRUE(mission.IsOk());
    if (!mission.IsOk()) return wxID_CANCEL;
    const wxTreeItemId first = tree->GetFirstChild(mission, cookie);
    EXPECT_TRUE(first.IsOk());
    if (!first.IsOk()) return wxID_CANCEL;
    pick->Toggle(first);
    GuiSnapshotDialog(pick, "e2e_07_pick_items");
    return wxID_OK;
  });
  ASSERT_TRUE(Menu(script, 27186));
  ASSERT_EQ(titles.size(), 1u) << titles.back();  // the picking dialog only: no error
  const WsItem strategy = Find(WS_STRATEGY, computer);
  ASSERT_NE(strategy, WS_NONE);
  EXPECT_EQ(Tree().Text(strategy), "Patrol the reef");
  EXPECT_TRUE(Mission()->IsModified());
  Ctrl().EnsureVisible(Ctrl().ItemOf(strategy));
  Done("07_strategy");
}

// A sprite of the mission's media, its script written in its window and compiled by the real
// media compiler beside the test program.
TEST_F(E2E, Step08_ASpriteScriptIsCompiledByTheMediaCompiler) {
  const WsItem folder = MissionFolder(WS_SPRITES);
  ASSERT_NE(folder, WS_NONE);
  const std::string picture = run->game->game + "/CUSTOM/buoy.bmp";
  kvtest::writeFile(picture, kvtest::bmp8(4, 4));
  {
    GuiModalAnswers answers(Name(kSprite));
    ASSERT_TRUE(Menu(folder, 27142));
  }
  const WsItem sprite = Find(WS_SPRITE, folder);
  ASSERT_NE(sprite, WS_NONE);
  EXPECT_EQ(Tree().Text(sprite), kSprite);
  Click(sprite);
  CSprDocument* doc = nullptr;
  for (wxDocument* d : App().DocManager()->GetDocumentsVector())
    if (auto* s = dynamic_cast<CSprDocument*>(d)) doc = s;
  ASSERT_NE(doc, nullptr);
  doc->View()->Text()->SetText("source(\"" + picture + "\")\nsetribb(4, 0, 0, 2, 2, 0, 0, 2)\n");
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  wxCommandEvent compile(wxEVT_MENU, 27209);
  doc->View()->ProcessEvent(compile);
  for (int i = 0; i < 1000 && doc->Model()->CompileRunning(); ++i) {
    wxMilliSleep(5);
    GuiPump(1);
  }
  ASSERT_FALSE(doc->Model()->CompileRunning());
  EXPECT_TRUE(answers.messages.empty()) << answers.messages[0];
  EXPECT_TRUE(doc->Model()->CanPreview());
  Done("08_sprite");
}

// File > Save with the mission's window active writes the pair and its open scripts.
TEST_F(E2E, Step09_FileSaveWritesTheMission) {
  CMissionDocument* doc = Mission();
  ASSERT_NE(doc, nullptr);
  static_cast<wxMDIChildFrame*>(doc->GetFirstView()->GetFrame())->Activate();
  GuiPump(3);
  const std::string before = SavedBytes();
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  // The item of the mission's File menu, enabled, chosen as a click chooses it.
  wxMenu* file = Frame().GetMenuBar()->GetMenu(0);
  wxMenuItem* save = file->FindItem(wxID_SAVE);
  ASSERT_NE(save, nullptr);
  file->UpdateUI(&Frame());
  ASSERT_TRUE(save->IsEnabled());
  file->SendEvent(wxID_SAVE);
  GuiPump(3);
  EXPECT_TRUE(answers.titles.empty()) << answers.titles[0] << ": " << answers.messages[0];
  EXPECT_FALSE(doc->IsModified());
  EXPECT_NE(SavedBytes(), before);
  // Every window naming the mission (its texts and its sprite too) loses its mark.
  size_t windows = 0;
  for (wxDocument* d : App().DocManager()->GetDocumentsVector())
    for (wxView* v : d->GetViewsVector())
      if (wxWindow* frame = v->GetFrame()) {
        ++windows;
        EXPECT_EQ(frame->GetLabel().Find('*'), wxNOT_FOUND) << frame->GetLabel();
      }
  EXPECT_GE(windows, 3u);
  run->map = MissionPicture("e2e_09_mission_window");
  ASSERT_TRUE(run->map.IsOk());
  Done("09_saved");
}

// After an edit, Ctrl+S with the focus on the map saves the mission.
TEST_F(E2E, Step09b_CtrlSOnTheMapSavesTheMission) {
  CMissionDocument* doc = Mission();
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<CMissionView*>(doc->GetFirstView());
  ASSERT_TRUE(view != nullptr && view->Window() != nullptr);
  view->Window()->SetFocus();
  doc->Model()->SetMissionTitle("The reef at dusk");
  doc->Model()->SetModifiedFlag(true);
  const std::string before = SavedBytes();
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  ASSERT_TRUE(kvedtest::PressCtrlKey(view->Window(), 'S'));
  GuiPump(3);
  EXPECT_TRUE(answers.titles.empty()) << answers.titles[0] << ": " << answers.messages[0];
  EXPECT_FALSE(doc->IsModified());
  EXPECT_NE(SavedBytes(), before);
  Done("09b_ctrl_s");
}

// Closing the mission's window closes its own windows; a click on its entry opens it again.
TEST_F(E2E, Step10_TheMissionClosesAndReopensFromTheTree) {
  CMissionDocument* doc = Mission();
  ASSERT_NE(doc, nullptr);
  {
    // The sprite's window is closed first: the mission's close leaves it open over the closed
    // mission. Its close stores the script again, which marks the mission changed: the save
    // question comes, and No keeps the pair as saved.
    GuiModalAnswers answers([](wxDialog*) { return wxID_NO; });
    for (wxDocument* d : App().DocManager()->GetDocumentsVector())
      if (auto* sprite = dynamic_cast<CSprDocument*>(d)) sprite->GetFirstView()->GetFrame()->Close();
    GuiPump(3);
    doc->GetFirstView()->GetFrame()->Close();
    GuiPump(5);
    for (const std::string& m : answers.messages)
      EXPECT_EQ(m.rfind("Do you want to save", 0), 0u) << m;
  }
  ASSERT_EQ(Mission(), nullptr);
  EXPECT_EQ(App().DocManager()->GetDocumentsVector().size(), 0u);
  GuiSnapshot(&Frame(), "e2e_10_closed");
  const WsItem entry = MissionEntry();
  ASSERT_NE(entry, WS_NONE);
  Click(entry);
  CMissionDocument* again = Mission();
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->IsModified());
  NamedList* tasks = again->Model()->TaskManager()->FindList(kTaskList);
  ASSERT_NE(tasks, nullptr);
  EXPECT_EQ(tasks->items->count, 1u);
  Done("10_reopened");
}

// The reopened window shows the map as it was saved, once the view's ticks have drawn it.
TEST_F(E2E, Step10b_TheReopenedWindowShowsTheSameMap) {
  CMissionDocument* doc = Mission();
  ASSERT_NE(doc, nullptr);
  for (int i = 1; i <= 3; ++i) {
    KvMessage tick(KV_TICK, i, 0);
    doc->GetFirstView()->ProcessEvent(tick);
  }
  GuiPump(3);
  const wxImage map = MissionPicture("e2e_10_mission_window");
  ASSERT_TRUE(map.IsOk());
  ASSERT_EQ(map.GetSize(), run->map.GetSize());
  EXPECT_EQ(std::memcmp(map.GetData(), run->map.GetData(), 3u * map.GetWidth() * map.GetHeight()), 0)
      << "e2e_09_mission_window and e2e_10_mission_window differ";
}

// The saved pair read back with the core's readers.
TEST_F(E2E, Step11_TheSavedPairHoldsWhatWasMade) {
  RdbPtr db = cRdb32::New(fs::path(run->mission).replace_extension().c_str(), RDB_READ);
  ASSERT_TRUE(db);
  CDescriptor desc;
  ASSERT_EQ(desc.Load(db.get()), 1);

  // The objects placed with the mouse: the boats' and the building's records.
  if (run->done.count("03_objects")) {
    std::string pattern = rdbKeyPattern(M_AOBJ, "OBJ_");
    std::vector<std::string> names;
    db->ToBeg(rdbKeyFilter, pattern.data());
    while (const char* name = db->RecNameGetNext()) names.push_back(name);
    std::map<int, int> placed;
    for (const std::string& name : names) {
      RdbData data = db->RecGet(M_AOBJ, name.c_str(), 0);
      if (data.size() < 4) continue;
      const int classCode = kv::getI32(data.data());
      if (classCode != OBJ_CLASS_BOAT && classCode != OBJ_CLASS_BUILDING) continue;
      ObjRecord record;
      EXPECT_EQ(record.Read(data.data(), data.size()), 0) << name;
      if (record.Player() == run->objectsPlayer) ++placed[classCode];
    }
    EXPECT_EQ(placed[OBJ_CLASS_BOAT], 2);
    EXPECT_EQ(placed[OBJ_CLASS_BUILDING], 1);
  }

  // The task list with its default control at its time.
  CManagerTask tasks;
  ASSERT_EQ(tasks.Load(nullptr, db.get()), 1);
  NamedList* list = tasks.FindList(kTaskList);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->items->count, 1u);
  TaskCmd command;
  darrGet(list->items.get(), 0, command.b);
  EXPECT_EQ(command.b[TC_KIND], TASK_DEFCONTROL);
  EXPECT_EQ(command.Time(), static_cast<uint32_t>(kTaskTime));

  // The briefing list with its wave command playing the mission's sound, which is there.
  CManagerBrief briefs;
  ASSERT_EQ(briefs.Load(nullptr, db.get()), 1);
  NamedList* intro = briefs.FindList(kBriefing);
  ASSERT_NE(intro, nullptr);
  ASSERT_EQ(intro->items->count, 1u);
  BriefCmd wave;
  darrGet(intro->items.get(), 0, wave.b);
  EXPECT_EQ(wave.Kind(), BRIEF_WAVE);
  EXPECT_EQ(wave.Time(), static_cast<uint32_t>(kBriefTime));
  EXPECT_EQ(wave.text(BC_WAVE_SOUND), run->sound);
  EXPECT_GT(db->RecGetLen(M_WAV, run->sound.c_str(), 0), 0) << run->sound;

  // The text.
  SArrPtr texts = rdbSArrLoad(db.get(), TEXT_LIST_NAME, 0);
  ASSERT_TRUE(texts);
  ASSERT_GE(texts->count, 1u);
  EXPECT_STREQ(texts->items[0], kText);

  // The player's strategy: the descriptor names its record, which is there.
  const PlayerDesc* first = desc.GetPlayer(run->player);
  ASSERT_NE(first, nullptr);
  const std::string strategy = first->Name();
  EXPECT_EQ(strategy, "STRATEG" + std::to_string(run->player) + "000");
  EXPECT_GT(db->RecGetLen(M_AOBJ, strategy.c_str(), 0), 0) << strategy;
  ASSERT_GE(desc.AiBlockCount(), 1);
  EXPECT_EQ(desc.AiBlockName(0), "Patrol the reef");

  // The sprite and its script.
  EXPECT_TRUE(rdbGetSpr(db.get(), kSprite, 0, 0));
  SArrPtr script = rdbSArrLoad(db.get(), (std::string("SPR_") + kSprite).c_str(), 0);
  EXPECT_TRUE(script);
  Done("11_records");
}

}  // namespace
