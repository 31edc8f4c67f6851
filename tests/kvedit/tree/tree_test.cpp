// The workspace tree control over its model: the sample workspace, the relays of the frame, the
// context menus of each item type, a template's tool, commands while an AI script compiles, and
// the tree's copies.
#include <gtest/gtest.h>

#include <wx/aui/aui.h>

#include <map>
#include <set>

#include "editor/doc/aimanager.h"
#include "editor/doc/media.h"
#include "editor/doc/namedlist.h"
#include "editor/doc/wstree.h"
#include "editor/seams/aiprogress.h"
#include "kvedit/bars.h"
#include "kvedit/ids.h"
#include "kvedit/treebar.h"
#include "kvedit/treeshell.h"
#include "kvedit/wstreectrl.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/fakemission.h"
#include "tests/kvedit/support/wsitems.h"

namespace {

using kvedtest::App;
using kvedtest::EditorTest;
using kvedtest::FakeMissions;
using kvedtest::MissionDoc;
using kvedtest::RecordingView;

// The fake mission's path, also given to the tree, the selector and the current path.
constexpr char kMission[] = "/game/CUSTOM/reef.nvd";

// The hook is cleared before the missions and the editor go, so that a test's hook, which captures
// its locals by reference, never runs after the test.
class TreeTest : public kvedtest::MissionTest {
 protected:
  void TearDown() override {
    CWorkspaceTreeCtrl::menuHook = nullptr;
    MissionTest::TearDown();
  }
  // Both are read from the tree bar on every call. An in-place copy takes the main control's
  // place, so Ctrl() then returns the copy.
  CWorkspaceTree& Model() { return *Frame().TreeBar()->Model(); }
  CWorkspaceTreeCtrl& Ctrl() { return *Frame().TreeBar()->Tree(); }

  // A mission open in the editor, current in the tree, with players 1 (side 1) and 3 (side 3).
  MissionDoc* OpenMission() {
    // Each call makes a new FakeMissions, which takes over as the application's map template.
    missions = std::make_unique<FakeMissions>();
    view = missions->Open(kMission);
    MissionDoc* m = FakeMissions::Mission(view);
    // The tree learns of the file before its players are added under it.
    Frame().TreeAddFile(kMission);
    for (auto [slot, side] : {std::pair{0, 1}, std::pair{2, 3}}) {
      m->addPlayer(slot, side);
      // The key packs the side into the upper 16 bits and the slot into the lower: side 3, slot 2
      // gives 0x30002.
      Frame().TreePlayerAdd(static_cast<uint32_t>(side) << 16 | slot, false, m);
    }
    return m;
  }
  // The first item of a type, depth first.
  WsItem Find(int type, WsItem from = WS_NONE) {
    // Depth first: each item is checked before its children, and the first match ends the search.
    for (WsItem c : Model().Children(from)) {
      if (Model().Type(c) == type) return c;
      if (WsItem found = Find(type, c)) return found;
    }
    return WS_NONE;
  }
  std::vector<WsItem> FindAll(int type) { return kvedtest::FindAllItems(Model(), type); }
  // The middle of an item's label in the control, scrolled into view.
  wxPoint Label(CWorkspaceTreeCtrl& ctrl, WsItem item) {
    // The row is scrolled into view and the loop pumped before its rectangle is read. The true
    // flag gives the label's own rectangle, so the point lands on the text, not the icon.
    const wxTreeItemId id = ctrl.ItemOf(item);
    ctrl.EnsureVisible(id);
    GuiPump(1);
    wxRect rect;
    ctrl.GetBoundingRect(id, rect, true);
    return rect.GetPosition() + wxSize(rect.GetWidth() / 2, rect.GetHeight() / 2);
  }
  wxPoint Label(WsItem item) { return Label(Ctrl(), item); }
  void Command(int id) {
    // Sent as a chosen menu item is, through the frame's handler. The pumps then let queued work
    // run.
    wxCommandEvent command(wxEVT_MENU, id);
    Frame().GetEventHandler()->ProcessEvent(command);
    GuiPump(2);
  }
  bool Enabled(int id) {
    // The frame's update-UI handling decides, as it does before a menu shows.
    wxUpdateUIEvent update(id);
    Frame().GetEventHandler()->ProcessEvent(update);
    return update.GetEnabled();
  }
  std::string Text(WsItem item) { return Ctrl().GetItemText(Ctrl().ItemOf(item)).utf8_string(); }

  RecordingView* view = nullptr;
};

TEST_F(TreeTest, TheSampleWorkspaceOpensIntoTheTree) {
  bool opened = false;
  // A workspace opens without a document, so null comes back with the flag set.
  EXPECT_EQ(App().OpenDocumentFile(sample.game + "/CUSTOM/sample.wrs", &opened), nullptr);
  ASSERT_TRUE(opened);
  GuiPump(3);
  EXPECT_TRUE(App().IsWorkspaceOpen());
  EXPECT_EQ(Model().Mode(), WS_MODE_WORKSPACE);
  const WsItem root = Model().Root();
  ASSERT_NE(root, WS_NONE);
  EXPECT_EQ(Text(root), "<<Workspace sample>>");
  const WsItem folder = Find(WS_FOLDER);
  ASSERT_NE(folder, WS_NONE);
  EXPECT_EQ(Text(folder), "AI scripts");
  EXPECT_EQ(Ctrl().GetChildrenCount(Ctrl().ItemOf(folder), false), 4u);
  // The folder's second child is the strategy "strateg".
  EXPECT_EQ(Text(Model().Children(folder)[1]), "strateg");
  EXPECT_EQ(Ctrl().GetItemImage(Ctrl().ItemOf(Model().Children(folder)[1])), 56);  // a strategy
  Ctrl().ExpandAll();
  GuiSnapshot(&Frame(), "kvedit_frame_workspace");
  GuiSnapshot(Frame().TreeBar(), "kvedit_tree_workspace");
  // Closing the workspace empties the tree.
  EXPECT_TRUE(Enabled(kvid::kCloseWorkspace));
  Command(kvid::kCloseWorkspace);
  EXPECT_FALSE(App().IsWorkspaceOpen());
  EXPECT_EQ(Ctrl().GetChildrenCount(Ctrl().GetRootItem(), false), 0u);
  EXPECT_FALSE(Enabled(kvid::kCloseWorkspace));
}

TEST_F(TreeTest, TheGamesAiDatabaseOpensIntoTheTree) {
  // The AI database, opened by its command, shows three kinds and the sample's two strategies.
  Command(kvid::kOpenAiDb);
  GuiPump(3);
  EXPECT_TRUE(App().IsAiDBOpen());
  EXPECT_EQ(Model().Mode(), WS_MODE_AIDB);
  EXPECT_EQ(Text(Model().Root()), "AI database");
  EXPECT_EQ(FindAll(WS_AIDB_KIND).size(), 3u);
  // The sample's two strategies, under their keys.
  const std::vector<WsItem> items = FindAll(WS_AIDB_ITEM);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(Text(items[0]), "Raid the harvesters");
  EXPECT_EQ(Text(Model().Parent(items[1])), "Second side");
  EXPECT_FALSE(Enabled(kvid::kOpenAiDb));
  EXPECT_TRUE(Enabled(kvid::kCloseAiDb));
  Ctrl().ExpandAll();
  GuiSnapshot(Frame().TreeBar(), "kvedit_tree_aidb");
}

// Not a TreeTest: the application is started with the workspace as a command-line file and stopped
// here. The open path becomes the workspace's folder.
TEST(CommandLineFiles, AWorkspaceGivenOnTheCommandLineOpens) {
  kvedtest::SampleGame sample;
  CEditorApp::Options options;
  options.files = {sample.game + "/CUSTOM/sample.wrs"};
  ASSERT_TRUE(App().Start(options));
  GuiPump(3);
  EXPECT_TRUE(App().IsWorkspaceOpen());
  EXPECT_EQ(App().GetOpenPath(), sample.game + "/CUSTOM");
  App().Stop();
  GuiPump(2);
}

TEST_F(TreeTest, TheFramesRelaysReachTheTree) {
  MissionDoc* m = OpenMission();
  // The task play list is named "TASKPLAY", yet its item reads "Task play": the tree gives it its
  // own label.
  NamedList* play = m->tasks.SetTaskPlay("TASKPLAY", nullptr);
  NamedList* patrol = m->tasks.AddList("Patrol", nullptr);
  NamedList* intro = m->briefs.AddList("Intro", nullptr);
  SprMediaEntry horn{"HORN", nullptr};
  int region = 0;
  // The cases run in order and build on each other. The region is added, renamed and deleted
  // through the same pointer, and HORN is added, then deleted. An empty text expects the item
  // gone.
  struct Case {
    const char* what;
    std::function<void()> send;
    int type;
    std::string text;  // the item's text afterwards; empty: the item is gone
  } cases[] = {
      {"0x46E", [&] { Frame().TreeAdd66(patrol, m); }, WS_TASK_LIST, "Patrol"},
      {"0x46F", [&] { Frame().TreeAdd67(play, m); }, WS_TASK_PLAY_LIST, "Task play"},
      {"0x472", [&] { Frame().TreeAdd68(intro, m); }, WS_BRIEF_LIST, "Intro"},
      {"0x470", [&] { Frame().TreeAdd73(m); }, WS_OBJECTIVES_ITEM, "Objectives list"},
      {"0x476", [&] { Frame().TreeTextAdd(m); }, WS_TEXT_LIST, "Text list"},
      {"0x46C", [&] { Frame().TreeMediaAdd({&horn, 2}, m); }, WS_SOUND, "HORN"},
      {"0x475", [&] { Frame().TreeRegionAdd(&region, "North", true, m); }, WS_REGION, "North"},
      {"0x477", [&] { Frame().TreeRegionName(&region, "Deep north", m); }, WS_REGION, "Deep north"},
      {"0x468", [&] { Frame().TreeRegionDel(&region, m); }, WS_REGION, ""},
      {"0x46D", [&] { Frame().TreeMediaDel({&horn, 2}, m); }, WS_SOUND, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.send();
    // The first item of that type in the model must also have a row in the control, with the
    // expected text.
    const WsItem item = Find(c.type);
    if (c.text.empty()) {
      EXPECT_EQ(item, WS_NONE);
      continue;
    }
    ASSERT_NE(item, WS_NONE);
    EXPECT_TRUE(Ctrl().ItemOf(item).IsOk());
    EXPECT_EQ(Text(item), c.text);
  }
  // The current path, and the selector follows it.
  Frame().TreeSetPath(kMission);
  EXPECT_EQ(Frame().CurrentPath(), kMission);
  EXPECT_EQ(Frame().DocSelectBar()->GetSelectedPath(), kMission);
  // The active map view is the recording view of the fake mission.
  EXPECT_EQ(Frame().GetActiveMapView(), view);
  // A player twice gives one item each.
  Frame().TreePlayerAdd(1 << 16 | 0, false, m);
  // Side 1, slot 0 again leaves two player items and two computer items.
  EXPECT_EQ(FindAll(WS_PLAYER).size(), 2u);
  EXPECT_EQ(FindAll(WS_COMPUTER).size(), 2u);
  // Every item a user sees has a label, the side templates' names included.
  std::vector<std::string> unlabelled;
  // Walks the whole model, keeping the type of each item whose control text is empty.
  std::function<void(WsItem)> walk = [&](WsItem from) {
    for (WsItem c : Model().Children(from)) {
      if (Text(c).empty()) unlabelled.push_back(std::to_string(Model().Type(c)));
      walk(c);
    }
  };
  walk(WS_NONE);
  EXPECT_TRUE(unlabelled.empty()) << ::testing::PrintToString(unlabelled);
  Ctrl().ExpandAll();
  GuiPump(2);
  // Scrolled back to the root so that the picture starts at the top.
  Ctrl().ScrollTo(Ctrl().ItemOf(Model().Root()));
  GuiPump(2);
  GuiSnapshot(Frame().TreeBar(), "kvedit_tree_mission");
  // The mission closed: in the files mode, the tree empties and the selector forgets it.
  Frame().TreeDocClosed(m);
  EXPECT_EQ(Ctrl().GetChildrenCount(Ctrl().GetRootItem(), false), 0u);
  EXPECT_TRUE(Frame().DocSelectBar()->Entries().Items().empty());
}

TEST_F(TreeTest, ARightClickOnALabelOpensTheItemsMenu) {
  MissionDoc* m = OpenMission();
  Frame().TreeAdd66(m->tasks.AddList("Patrol", nullptr), m);
  Frame().TreeAdd67(m->tasks.SetTaskPlay("TASKPLAY", nullptr), m);
  Frame().TreeAdd68(m->briefs.AddList("Intro", nullptr), m);
  Frame().TreeAdd73(m);
  Frame().TreeTextAdd(m);
  SprMediaEntry sound{"HORN", nullptr}, picture{"MAP", nullptr}, sprite{"SPR_A", nullptr};
  Frame().TreeMediaAdd({&sound, 2}, m);
  Frame().TreeMediaAdd({&picture, 1}, m);
  Frame().TreeMediaAdd({&sprite, 6}, m);
  // The AI items are made in the mission's AI manager first, then sent to the tree.
  PlrData* strategy = m->ai.CreateNewStrateg("Raider", 0, 1, nullptr);
  BossData* arbiter = m->ai.CreateArbitr("Judge");
  Frame().TreeAiItem({3, 0, 1, strategy, nullptr}, m);
  Frame().TreeAiItem({4, 0, 0, arbiter, nullptr}, m);
  int region = 0;
  Frame().TreeRegionAdd(&region, "North", false, m);

  std::map<int, int> shown;  // item type -> menu resource
  std::set<int> ids;         // commands of the briefing menus
  // For each right-clicked item, the hook records its type and the menu resource shown. For the
  // two briefing menus, it also gathers their command ids.
  CWorkspaceTreeCtrl::menuHook = [&](wxMenu& menu, const WsMenu& which) {
    shown[Model().Type(Model().ContextItem())] = which.id;
    if (which.id == 26107 || which.id == 26108)
      for (wxMenuItem* item : menu.GetMenuItems()) ids.insert(item->GetId());
  };
  const std::map<int, int> menus = {
      {WS_FILE, 26057},       {WS_PLAYERS, 26058},       {WS_AI, 26029},
      {WS_PLAYER, 26071},     {WS_COMPUTER, 26025},      {WS_REGIONS, 26063},
      {WS_TASK_PLAY, 26082},  {WS_TASK_LISTS, 26081},    {WS_BRIEFINGS, 26107},
      {WS_SOUNDS, 26078},     {WS_PICTURES, 26089},      {WS_SPRITES, 26091},
      {WS_TEXTS, 26112},      {WS_OBJECTIVES, 26101},    {WS_STRATEGY, 26031},
      {WS_ARBITER, 26106},    {WS_TASK_LIST, 26084},     {WS_TASK_PLAY_LIST, 26083},
      {WS_BRIEF_LIST, 26108}, {WS_SOUND, 26097},         {WS_PICTURE, 26142},
      {WS_SPRITE, 26143},     {WS_TEXT_LIST, 26113},     {WS_OBJECTIVES_ITEM, 26102},
  };
  // Items without a menu show none.
  const int none[] = {WS_BOATS, WS_PALETTE, WS_PALETTE_ENTRY, WS_SPECIAL, WS_RESOURCES,
                      WS_BOAT_T, WS_REGION};
  // Expanded, so every item has a row to click.
  Ctrl().ExpandAll();
  for (const auto& [type, menu] : menus) {
    const WsItem item = Find(type);
    ASSERT_NE(item, WS_NONE) << type;
    Ctrl().RightClickAt(Label(item));
    EXPECT_EQ(shown[type], menu) << type;
  }
  for (int type : none) {
    const WsItem item = Find(type);
    ASSERT_NE(item, WS_NONE) << type;
    // The type's entry is erased first, so an entry left from earlier cannot pass for a menu shown
    // now.
    shown.erase(type);
    Ctrl().RightClickAt(Label(item));
    EXPECT_EQ(shown.count(type), 0u) << type;
  }
  // The briefing menus hold commands 27152 and 27153, and neither 27284 nor 27285.
  EXPECT_TRUE(ids.count(27152) && ids.count(27153));
  EXPECT_FALSE(ids.count(27284) || ids.count(27285));
  // On an item's icon, not its label: no menu.
  shown.clear();
  const wxTreeItemId entry = Ctrl().ItemOf(Find(WS_FILE));
  wxRect icon;
  Ctrl().GetBoundingRect(entry, icon, true);
  // A point 8 pixels left of the label's rectangle falls on the item's icon.
  Ctrl().RightClickAt(wxPoint(icon.GetLeft() - 8, icon.GetTop() + icon.GetHeight() / 2));
  EXPECT_TRUE(shown.empty());
  m->ai.DeleteArbiter();
}

TEST_F(TreeTest, ATemplateClickSelectsItsToolWhateverIsHoveredNext) {
  OpenMission();
  Frame().SetCurrentPath(kMission);
  Ctrl().ExpandAll();
  const std::vector<WsItem> boats = FindAll(WS_BOAT_T);
  // Two boat templates with different records: a tool taken from the hovered second one would show
  // as a different record.
  ASSERT_GE(boats.size(), 2u);
  const ObjRecord first = Model().TemplateRecord(boats[0]);
  ASSERT_NE(first, Model().TemplateRecord(boats[1]));
  // The recorded messages are cleared, so only what the click and the hover send is counted.
  view->got.clear();
  Ctrl().LeftClickAt(Label(boats[0]));
  GuiPump(1);
  Ctrl().HoverAt(Label(boats[1]));
  GuiPump(3);
  // The hover sends nothing more. Only the click's one WM_SETTOOL arrives, carrying the first
  // template's record.
  ASSERT_EQ(view->got.size(), 1u);
  EXPECT_EQ(view->got[0].name, "WM_SETTOOL");
  EXPECT_EQ(view->got[0].record, first);
}

TEST_F(TreeTest, ScriptCommandsAreOffWhileAnAiScriptCompiles) {
  OpenMission();
  // Command 27190 is enabled before any compile.
  EXPECT_TRUE(Enabled(27190));
  // A strategy compiles; the progress box looks at the commands meanwhile.
  const std::string script = sample.tmp.file("raider.stg");
  kvtest::writeFile(script, kvtest::StrategyScript("Raider", 1));
  kvtest::FakeProgress progress;
  // The fake progress is installed in place of the current one, which is restored after the
  // compile.
  IAiProgress* old = AiProgressSet(&progress);
  CAiManager::SetMainPath(sample.game + "/");
  std::vector<bool> during;
  // The compile calls this while it runs. Each call samples whether three commands are enabled.
  progress.inside = [&] {
    for (int id : {27190, 27066, 27184}) during.push_back(Enabled(id));
  };
  CAiManager ai;
  int kind = 3;
  EXPECT_TRUE(ai.Compile(script.c_str(), kind, 1, 0, nullptr, false));
  AiProgressSet(old);
  ASSERT_FALSE(during.empty());
  // Every sample was off, and 27190 is back on once the compile returns.
  for (bool enabled : during) EXPECT_FALSE(enabled);
  EXPECT_TRUE(Enabled(27190));
}

TEST_F(TreeTest, CopiesFloatOrTakeTheTreesPlaceAndGoBack) {
  OpenMission();
  Ctrl().ExpandAll();
  CWorkspaceTreeCtrl* main = &Ctrl();
  WsMenu last;
  // The hook keeps the description of the last menu built.
  CWorkspaceTreeCtrl::menuHook = [&](wxMenu&, const WsMenu& which) { last = which; };
  // A floating copy of the players folder.
  const WsItem players = Find(WS_PLAYERS);
  Ctrl().RightClickAt(Label(players));
  // Command 27126 on the players folder gives one floating bar. Its caption holds the mission's
  // name in brackets and the folder's path.
  Command(27126);
  ASSERT_EQ(Frame().FloatingBars().size(), 1u);
  CFloatTreeBar* floating = Frame().FloatingBars()[0];
  EXPECT_EQ(floating->Caption(), "[reef] \\Players");
  // Its two children are the players added by OpenMission.
  EXPECT_EQ(floating->Tree()->GetChildrenCount(floating->Tree()->GetRootItem(), false), 2u);
  floating->Tree()->ExpandAll();
  GuiSnapshot(wxGetTopLevelParent(floating), "kvedit_tree_floating");
  // In place: the AI folder's branch takes the tree's place; its menu brings the tree back.
  Ctrl().RightClickAt(Label(Find(WS_AI)));
  Command(27127);
  // Command 27127 has put the copy where the main control was, so Ctrl() now returns it.
  CWorkspaceTreeCtrl* copy = &Ctrl();
  ASSERT_NE(copy, main);
  EXPECT_TRUE(copy->Model()->IsInPlaceCopy());
  EXPECT_TRUE(copy->IsShown());
  EXPECT_FALSE(main->IsShown());
  GuiSnapshot(Frame().TreeBar(), "kvedit_tree_inplace");
  const WsItem computer = copy->Model()->Children(WS_NONE)[0];
  copy->RightClickAt(Label(*copy, computer));
  // An item of an in-place copy gets a menu marked to return. The menu built from that description
  // holds 27010, and sending 27010 restores the main control.
  EXPECT_TRUE(last.returnItem);
  std::unique_ptr<wxMenu> menu(CWorkspaceTreeCtrl::MakeContextMenu(last));
  ASSERT_TRUE(menu);
  EXPECT_NE(menu->FindItem(27010), nullptr);
  Command(27010);
  EXPECT_EQ(&Ctrl(), main);
  EXPECT_TRUE(main->IsShown());
  // The floating copy closes with its bar.
  floating->Copy()->SourceTree()->CloseCopy(floating->Copy());
  GuiPump(3);
  EXPECT_TRUE(Frame().FloatingBars().empty());
}

}  // namespace
