// The workspace tree's model over a mission with players of sides 1 and 3: what each item shows,
// players added and exchanged, missions closed, file entries placed, name searches, copies,
// template records, commands and their enable rules.
#include <gtest/gtest.h>

#include "ai/ai_obj.h"
#include "editor/doc/edimages.h"
#include "editor/doc/wstree.h"
#include "editor/tools/tools.h"
#include "platform/strtable.h"
#include "tests/editor/support/editortest.h"
#include "tests/editor/support/missionfake.h"
#include "tests/support/testutil.h"

namespace {

using kvtest::FakeMission;
using Names = std::vector<std::string>;

// Project the tree is attached to in SetUp. Its path yields the root title "<<Workspace Reefs>>",
// and its two flags let tests see whether the tree marked it modified or closed it.
class FakeProject : public IWsProject {
 public:
  std::string Path() const override { return "/w/Reefs.wrs"; }
  bool IsModified() const override { return modified; }
  void SetModifiedFlag(bool m) override { modified = m; }
  // Always agrees, so any close the tree asks for goes ahead from this side.
  bool SaveModified() override { return true; }
  void OnCloseDocument() override { closed = true; }
  bool modified = false;
  bool closed = false;
};

// Builds one workspace for every test. The root holds folder "Maps", with the entry for reef
// inside it, and the script "/w/raid.stg". Below the entry are player 2 on side 1 and player 5 on
// side 3, with a strategy, an arbiter, tasks, a briefing, texts, three media items and a region.
class WsTree : public kvtest::EditorTest<kvtest::TreeSink> {
 protected:
  // The base SetUp runs first, and the document is set before the root is inserted. The players
  // exist in the mission before AddMission and OnPlayerAdd, so both reach the tree with their
  // sides.
  void SetUp() override {
    kvtest::EditorTest<kvtest::TreeSink>::SetUp();
    CAiManager::SetMainPath(dir.path() + "/");
    sink.tree = &tree;
    // Listing reef as open is what lets AddMission fill the entry for its path with the mission's
    // items.
    shell.open = {&reef};
    tree.SetDocument(&project);
    tree.InsertWorkspaceRoot();
    folder = tree.InsertFolder(tree.Root(), "Maps", 0, 0);
    entry = tree.InsertFile(folder, reef.Path());
    tree.InsertScript(tree.Root(), "/w/raid.stg", 0, 0, nullptr, 0);
    reef.addPlayer(2, 1);
    reef.addPlayer(5, 3);
    tree.AddMission(reef.Path());
    // A player is passed packed as side << 16 | number: 1 << 16 | 2 is 65538 for player 2 on side
    // 1, and 3 << 16 | 5 is 196613 for player 5 on side 3.
    tree.OnPlayerAdd(1 << 16 | 2, false, &reef);
    tree.OnPlayerAdd(3 << 16 | 5, false, &reef);
    reef.ai.CreateNewStrateg("Raider", 2, 1, nullptr);
    reef.ai.CreateArbitr("Boss");
    reef.ai.AnnounceItems();
    reef.tasks.SetTaskPlay(TASK_PLAY_NAME, nullptr);
    reef.tasks.AddList("Intro", nullptr);
    reef.tasks.AnnounceItems();
    reef.briefs.AddList("Brief", nullptr);
    reef.briefs.AnnounceItems();
    tree.OnTextAdd(&reef);
    tree.OnAdd73(&reef);
    tree.OnMediaAdd({&sound, 2}, &reef);
    tree.OnMediaAdd({&picture, 1}, &reef);
    tree.OnMediaAdd({&sprite, 6}, &reef);
    tree.OnRegionAdd(&region, "North", false, &reef);
    // Messages sent while the fixture was built are dropped, so tests that compare sink.sent as a
    // whole list see only their own.
    sink.sent.clear();
  }
  // Searches below the given item, or below the root when none is given. The loop in the first
  // test asserts a non-WS_NONE result before using it.
  WsItem find(int type, WsItem from = WS_NONE) const {
    return tree.FindByType(from == WS_NONE ? tree.Root() : from, type);
  }
  // The player (7) or computer player (11) item of a player.
  WsItem playerItem(int type, int player) const {
    // Player items live in the WS_PLAYERS folder and every other type in WS_AI, so a computer
    // player is looked up among the AI folder's children. Returns WS_NONE when no child has that
    // player number.
    const WsItem f = find(type == WS_PLAYER ? WS_PLAYERS : WS_AI);
    for (WsItem c : tree.Children(f))
      if (tree.Type(c) == type && tree.GetItemData(c)->player == player) return c;
    return WS_NONE;
  }
  // Counts direct children only. Each comparison adds 0 or 1.
  int count(WsItem folderItem, int type) const {
    int n = 0;
    for (WsItem c : tree.Children(folderItem)) n += tree.Type(c) == type;
    return n;
  }

  kvtest::TempDir dir;
  kvtest::FakeShell shell;
  FakeProject project;
  FakeMission reef{"/w/reef.nvd"};
  CWorkspaceTree tree{&shell};
  // Both are set in SetUp: the "Maps" folder and reef's entry inside it.
  WsItem folder = WS_NONE, entry = WS_NONE;
  SprMediaEntry sound{"Boom"}, picture{"Pic"}, sprite{"Tank"};
  // Only its address is used, as the record behind region "North".
  int region = 0;
};

TEST_F(WsTree, EachTypeShowsItsTextIconAndMenu) {
  // Category folders show their localized label after strConvCase with mode 2, so the expected
  // text goes through the same two steps.
  auto label = [](int type) {
    std::string t = kv::stringText(GetCategoryLabelId(type));
    strConvCase(t, 2);
    return t;
  };
  // One row per item type. Menu 0 stands for types whose right-click gives no menu id.
  struct Row {
    int type;
    std::string text;
    int icon, menu;
  } rows[] = {
      {WS_ROOT, "<<Workspace Reefs>>", 60, 26051},
      {WS_FOLDER, "Maps", 59, 26051},
      {WS_SCRIPT, "raid", 56, 26052},
      {WS_FILE, "reef", 54, 26057},
      {WS_PLAYERS, label(WS_PLAYERS), 0, 26058},
      {WS_AI, label(WS_AI), 1, 26029},
      {WS_PLAYER, "Player 2: " + AiSideName(1), 2 + 8 - 4, 26071},
      {WS_BOATS, label(WS_BOATS), 1 + 27, 0},
      {WS_BUILDINGS, label(WS_BUILDINGS), 1 + 30, 0},
      {WS_MINES, label(WS_MINES), 1 + 33, 0},
      {WS_COMPUTER, "Player 2: " + AiSideName(1), 2 + 8 - 4, 26025},
      {WS_PALETTE, label(WS_PALETTE), 3, 0},
      {WS_PALETTE_ENTRY, kv::stringText(28266), CEditorImages::ObjectImage(1090, 0), 0},
      {WS_REGIONS, kv::stringText(28008), 2, 26063},
      {WS_SPECIAL, label(WS_SPECIAL), 37, 0},
      {WS_ARTEFACTS, label(WS_ARTEFACTS), 39, 0},
      {WS_TASK_PLAY, label(WS_TASK_PLAY), 41, 26082},
      {WS_TASK_LISTS, label(WS_TASK_LISTS), 42, 26081},
      {WS_BRIEFINGS, label(WS_BRIEFINGS), 44, 26107},
      {WS_RESOURCES, label(WS_RESOURCES), 45, 0},
      {WS_SOUNDS, label(WS_SOUNDS), 46, 26078},
      {WS_PICTURES, label(WS_PICTURES), 47, 26089},
      {WS_SPRITES, label(WS_SPRITES), 48, 26091},
      {WS_TEXTS, label(WS_TEXTS), 49, 26112},
      {WS_OBJECTIVES, label(WS_OBJECTIVES), 43, 26101},
      {WS_STRATEGY, "Raider", 52, 26031},
      {WS_ARBITER, kv::stringText(28430), 50, 26106},
      {WS_REGION, "North", 73, 0},
      {WS_TASK_LIST, "Intro", 73, 26084},
      {WS_TASK_PLAY_LIST, kv::stringText(28429), 73, 26083},
      {WS_BRIEF_LIST, "Brief", 73, 26108},
      {WS_SOUND, "Boom", 73, 26097},
      {WS_PICTURE, "Pic", 73, 26142},
      {WS_SPRITE, "Tank", 73, 26143},
      {WS_TEXT_LIST, kv::stringText(28431), 73, 26113},
      {WS_OBJECTIVES_ITEM, kv::stringText(28135), 73, 26102},
  };
  // Checks the first item of each type found from the root. For WS_PLAYER and WS_COMPUTER that is
  // player 2 on side 1, which gives icon 2 + 8 - 4 = 6.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    const WsItem i = find(r.type);
    ASSERT_NE(i, WS_NONE);
    EXPECT_EQ(tree.Text(i), r.text);
    EXPECT_EQ(tree.Icon(i), r.icon);
    // The selected icon equals the normal one, except the default icon 73 turns into 74.
    EXPECT_EQ(tree.SelIcon(i), r.icon == 73 ? 74 : r.icon);
    const WsMenu m = tree.RightClick(i);
    EXPECT_EQ(m.id, r.menu);
    // Only the briefings folder and a brief list ask for a menu without script commands.
    EXPECT_EQ(m.withoutScripts, r.type == WS_BRIEFINGS || r.type == WS_BRIEF_LIST);
    EXPECT_FALSE(m.returnItem);
  }
  // The other side's player and its folders.
  EXPECT_EQ(tree.Icon(playerItem(WS_PLAYER, 5)), 5 + 24 - 4);
  // Side icons follow number + 8 * side - 4. Player 5 on side 3 gives 5 + 24 - 4 = 25, and that
  // side's boats folder gives 3 + 27 = 30.
  EXPECT_EQ(tree.Icon(find(WS_BOATS, playerItem(WS_PLAYER, 5))), 3 + 27);
  // Side 3 has a building list of its own and one mine.
  EXPECT_EQ(tree.Children(find(WS_BUILDINGS, playerItem(WS_PLAYER, 5))).size(), 32u);
  EXPECT_EQ(tree.Children(find(WS_MINES, playerItem(WS_PLAYER, 5))).size(), 1u);
  // The boats folder holds the container template among the boats.
  EXPECT_EQ(tree.Children(find(WS_BOATS)).size(), 14u);
  // A modified workspace shows "*" two characters before the end.
  project.modified = true;
  // The title is rebuilt from the project's flag on request. It is not watched.
  tree.UpdateWorkspaceTitle();
  EXPECT_EQ(tree.Text(tree.Root()), "<<Workspace Reefs*>>");
}

TEST_F(WsTree, PlayersAreAddedOnceAndExchangeNumbersTextsIconsAndRecords) {
  // Announcing an existing player adds no second item. With true it only selects the player's
  // item.
  tree.OnPlayerAdd(1 << 16 | 2, true, &reef);
  EXPECT_EQ(count(find(WS_PLAYERS), WS_PLAYER), 2);
  EXPECT_EQ(count(find(WS_AI), WS_COMPUTER), 2);
  EXPECT_EQ(tree.Selected(), playerItem(WS_PLAYER, 2));

  const WsItem p2 = playerItem(WS_PLAYER, 2), p5 = playerItem(WS_PLAYER, 5);
  const WsItem c2 = playerItem(WS_COMPUTER, 2);
  const WsItem boat = find(WS_BOAT_T, p2);
  const WsItem strategy = tree.Children(c2).front();
  // The low half 2 and the high half 5 trade numbers. Each item keeps its side: p2 now reads
  // player 5 on side 1, icon 5 + 8 - 4 = 9, packed 1 << 16 | 5. p5 reads player 2 on side 3, icon
  // 2 + 24 - 4 = 22.
  tree.OnPlayerChanged(&reef, 0, 2 | 5 << 16);
  EXPECT_EQ(tree.Text(p2), "Player 5: " + AiSideName(1));
  EXPECT_EQ(tree.Icon(p2), 5 + 8 - 4);
  EXPECT_EQ(tree.GetItemData(p2)->packed, 1u << 16 | 5);
  EXPECT_EQ(tree.Text(p5), "Player 2: " + AiSideName(3));
  EXPECT_EQ(tree.Icon(p5), 2 + 24 - 4);
  EXPECT_EQ(tree.Text(c2), "Player 5: " + AiSideName(1));
  // The new number reaches the folders, templates, template records and strategies below each
  // player.
  EXPECT_EQ(tree.GetItemData(find(WS_BOATS, p2))->player, 5);
  EXPECT_EQ(tree.GetItemData(boat)->player, 5);
  EXPECT_EQ(tree.TemplateRecord(boat).Player(), 5);
  EXPECT_EQ(tree.GetItemData(strategy)->player, 5);
  EXPECT_EQ(tree.GetItemData(find(WS_BOAT_T, p5))->player, 2);
}

TEST_F(WsTree, AClosedMissionKeepsItsEntryInAWorkspaceAndEmptiesAFileTree) {
  // In a workspace, the entry stays but loses its children and its mission pointer. The only
  // message sent is the deselection of its path.
  tree.OnDocClosed(&reef);
  EXPECT_TRUE(tree.Exists(entry));
  EXPECT_TRUE(tree.Children(entry).empty());
  EXPECT_EQ(tree.GetItemData(entry)->mission, nullptr);
  EXPECT_EQ(sink.sent, Names{"DOCSEL- /w/reef.nvd"});
  EXPECT_EQ(tree.CurrentPath(), "");

  // A tree with no workspace root switches to files mode when a mission opens, and back to empty
  // when it closes.
  CWorkspaceTree files(&shell);
  files.AddOpenMission(reef.Path());
  EXPECT_EQ(files.Mode(), WS_MODE_FILES);
  EXPECT_EQ(files.CurrentPath(), reef.Path());
  EXPECT_GT(files.Count(), 1u);
  files.OnDocClosed(&reef);
  EXPECT_EQ(files.Count(), 0u);
  EXPECT_EQ(files.Mode(), WS_MODE_EMPTY);
}

TEST_F(WsTree, OpeningAMissionFromTheWorkspaceKeepsTheWorkspace) {
  // The application, asked to open a mission, first makes the project give way.
  FakeMission deep("/w/deep.nvd");
  const WsItem deepEntry = tree.InsertFile(folder, deep.Path());
  bool canClose = false, reset = true;
  // Records what CanClose and Reset answer while a mission is being opened. They are asked from
  // inside the opening, as the application does.
  shell.openMission = [&](const std::string&) -> IMission* {
    canClose = tree.CanClose();
    reset = tree.Reset();
    shell.open.push_back(&deep);
    tree.AddOpenMission(deep.Path());
    return &deep;
  };
  project.modified = true;
  // The open command is enabled only while the entry's mission is not open. The same call gives
  // false once deep is open.
  EXPECT_TRUE(tree.Update(27104, deepEntry));
  tree.LeftClick(deepEntry);
  // During the opening, Reset refuses and the project stays open, so the workspace and its mode
  // survive.
  EXPECT_TRUE(canClose);
  EXPECT_FALSE(reset);
  EXPECT_FALSE(project.closed);
  EXPECT_EQ(tree.Mode(), WS_MODE_WORKSPACE);
  EXPECT_FALSE(tree.Children(deepEntry).empty());
  EXPECT_EQ(tree.CurrentPath(), deep.Path());
  EXPECT_FALSE(tree.Update(27104, deepEntry));

  // Without a mission opening, the workspace is asked and closed.
  EXPECT_TRUE(tree.CanClose());
  // Called outside any opening, Reset closes the project and empties the tree.
  EXPECT_TRUE(tree.Reset());
  EXPECT_TRUE(project.closed);
  EXPECT_EQ(tree.Mode(), WS_MODE_EMPTY);
  EXPECT_EQ(tree.Count(), 0u);
}

TEST_F(WsTree, FileEntriesGoBeforeTheFirstChildThatIsNoEntry) {
  CWorkspaceTree t(&shell);
  const WsItem root = t.InsertWorkspaceRoot();
  // Each case lists the children made before the new entry and the index the entry must land at.
  // Entries are placed after existing entries and before any folder or script, and at the front
  // when there is nothing else.
  struct Case {
    std::vector<int> children;  // 2 folder, 3 script, 4 entry
    size_t index;
  } cases[] = {{{}, 0}, {{2, 2}, 0}, {{4, 2, 3}, 1}, {{4, 4}, 0}};
  // A running counter keeps every name distinct across all cases.
  int n = 0;
  for (const Case& c : cases) {
    const WsItem parent = t.InsertFolder(root, "case", 0, 0);
    for (int type : c.children) {
      const std::string name = "/w/" + std::to_string(n++);
      if (type == 2) t.InsertFolder(parent, name, 0, 0);
      if (type == 3) t.InsertScript(parent, name, 0, 0, nullptr, 0);
      if (type == 4) t.InsertFile(parent, name);
    }
    const WsItem made = t.InsertFile(parent, "/w/new" + std::to_string(n++));
    const auto& kids = t.Children(parent);
    EXPECT_EQ(static_cast<size_t>(std::find(kids.begin(), kids.end(), made) - kids.begin()),
              c.index);
    // Inserting an entry also expands its parent.
    EXPECT_TRUE(t.Expanded(parent));
  }
  // Names are found byte for byte.
  const WsItem lower = t.InsertScript(root, "/w/raid.stg", 0, 0, nullptr, 0);
  // Names that differ only in letter case are separate items. FindItemByName matches bytes
  // exactly.
  const WsItem upper = t.InsertScript(root, "/w/Raid.stg", 0, 0, nullptr, 0);
  EXPECT_EQ(t.FindItemByName("/w/raid.stg"), lower);
  EXPECT_EQ(t.FindItemByName("/w/Raid.stg"), upper);
  EXPECT_EQ(t.FindItemByName("/w/RAID.stg"), WS_NONE);
}

TEST_F(WsTree, CopiesShareRecordsAndNeverFreeThem) {
  // A copy holds mirror items of the source subtree. Each mirror shares the source's record
  // pointer and reports the same file entry and mission.
  CWorkspaceTree* copy = tree.NewCopy(entry, true);
  ASSERT_NE(copy, nullptr);
  const WsItem players = find(WS_PLAYERS);
  const WsItem mirror = copy->MirrorOf(players);
  ASSERT_NE(mirror, WS_NONE);
  EXPECT_EQ(copy->GetItemData(mirror), tree.GetItemData(players));
  EXPECT_EQ(copy->GetFileEntry(mirror), entry);
  EXPECT_EQ(copy->GetItemDoc(mirror), &reef);

  // Deleting in the copy frees nothing: the source's records stay whole.
  copy->DeleteSubtree(mirror, true);
  EXPECT_EQ(tree.GetItemData(players)->type, WS_PLAYERS);
  EXPECT_EQ(tree.GetItemData(playerItem(WS_PLAYER, 2))->player, 2);
  EXPECT_EQ(tree.TemplateRecord(find(WS_BOAT_T)).Player(), 2);

  // The source's deletions take the copy's mirrors with them.
  const WsItem strategy = find(WS_STRATEGY);
  ASSERT_NE(copy->MirrorOf(strategy), WS_NONE);
  // Deleting in the source removes the copy's mirrors as well.
  tree.DeleteSubtree(strategy, true);
  EXPECT_EQ(copy->MirrorOf(strategy), WS_NONE);

  // A new player reaches a copy of the players folder; a removed one closes a copy showing it.
  CWorkspaceTree* playersCopy = tree.NewCopy(players, true);
  // The copy of the players folder gains a mirror for player 3, making three top-level items with
  // the new one last.
  tree.OnPlayerAdd(1 << 16 | 3, false, &reef);
  ASSERT_EQ(playersCopy->Children(WS_NONE).size(), 3u);
  EXPECT_EQ(playersCopy->GetItemData(playersCopy->Children(WS_NONE).back())->player, 3);
  EXPECT_NE(tree.NewCopy(find(WS_AI), false), nullptr);
  // Removing player 3 closes every copy that showed it: the in-place copy of the AI folder and
  // both floating copies.
  tree.OnPlayerDel(3, &reef);
  EXPECT_EQ(tree.InPlaceCopy(), nullptr);
  // The entry's copy showed computer player 3 too.
  EXPECT_TRUE(tree.FloatingCopies().empty());

  // The in-place copy's menu leads back to the whole tree.
  CWorkspaceTree* inPlace = tree.NewCopy(find(WS_AI), false);
  // In the copy made with false, the first top-level item's menu offers the way back.
  EXPECT_TRUE(inPlace->RightClick(inPlace->Children(WS_NONE).front()).returnItem);
  // Command 27010 on that copy closes it, so InPlaceCopy becomes null again.
  inPlace->Execute(27010, WS_NONE);
  EXPECT_EQ(tree.InPlaceCopy(), nullptr);
}

TEST_F(WsTree, SideTemplatesHandRecordsOfTheirPlayer) {
  // Each template's record carries its player, and its colour field equals that player number. The
  // container template instead stores the side: 1 for player 2 and 3 for player 5.
  struct Row {
    int player, type;
    ObjField field;
    int32_t value;
  } rows[] = {{2, WS_BOAT_T, OBJ_BOAT_COLOUR_PLAYER, 2},
              {2, WS_BUILDING_T, OBJ_BLD_COLOUR_PLAYER, 2},
              {2, WS_MINE_T, OBJ_MINE_COLOUR_PLAYER, 2},
              {2, WS_CONTAINER_T, OBJ_CONT_TYPE, 1},
              {5, WS_MINE_T, OBJ_MINE_COLOUR_PLAYER, 5},
              {5, WS_CONTAINER_T, OBJ_CONT_TYPE, 3}};
  for (const Row& r : rows) {
    const ObjRecord rec = tree.TemplateRecord(find(r.type, playerItem(WS_PLAYER, r.player)));
    ASSERT_TRUE(rec) << r.type;
    EXPECT_EQ(rec.Player(), r.player);
    EXPECT_EQ(rec.Get(r.field), r.value) << r.type;
  }
  // A click previews the template (sticky) and selects it as the tool; a move only previews.
  const WsItem boat = find(WS_BOAT_T);
  // The unit code is the high half of the template's packed value.
  const int unit = static_cast<int>(tree.GetItemData(boat)->packed >> 16);
  tree.LeftClick(boat);
  // A click sends a preview ending in "1 record" and then a tool message. Both go to the sink, and
  // the tool record keeps the player's colour.
  EXPECT_EQ(sink.sent, (Names{"PREVIEW 20 " + std::to_string(unit) + " 1 2 1 record", "TOOL 20"}));
  EXPECT_EQ(sink.tools.back().Get(OBJ_BOAT_COLOUR_PLAYER), 2);
  sink.sent.clear();
  tree.MouseMove(boat);
  // A repeated move over the same item sends nothing. The first move previews with 0 and no
  // record.
  tree.MouseMove(boat);  // the same item again: nothing
  EXPECT_EQ(sink.sent, (Names{"PREVIEW 20 " + std::to_string(unit) + " 1 2 0"}));
  // A palette row with variants gives no tool; its variants do, at the bar's level.
  WsItem withVariants = WS_NONE;
  // Searches the children of the palette's first row for class code 3004. ObjectImage(3004, 1041)
  // gives 5 + 64 = 69 for that class.
  for (WsItem c : tree.Children(tree.Children(find(WS_PALETTE)).front()))
    if (tree.GetItemData(c)->classCode == 3004) {
      withVariants = c;
      break;
    }
  ASSERT_NE(withVariants, WS_NONE);
  // A row with variants has no record. Its second child yields variant 1 at the shell's current
  // level.
  EXPECT_FALSE(tree.TemplateRecord(withVariants));
  const ObjRecord v = tree.TemplateRecord(tree.Children(withVariants)[1]);
  ASSERT_TRUE(v);
  EXPECT_EQ(v.Get(OBJ_TOOL_VARIANT), 1);
  EXPECT_EQ(v.Get(OBJ_TOOL_LEVEL), shell.level);
}

TEST_F(WsTree, CommandsAreEnabledByTheirRules) {
  const WsItem ai = find(WS_AI), play = find(WS_TASK_PLAY), goals = find(WS_OBJECTIVES);
  const WsItem texts = find(WS_TEXTS), player = playerItem(WS_PLAYER, 2);
  // Each creation command is enabled only while the mission lacks the thing it makes. It changes
  // state as soon as the mission gains or loses that thing.
  EXPECT_FALSE(tree.Update(27063, ai));  // the mission has an arbiter
  reef.ai.DeleteArbiter();
  EXPECT_TRUE(tree.Update(27063, ai));
  EXPECT_FALSE(tree.Update(27135, play));  // it has a task play
  reef.tasks.DeleteTaskPlay(reef.tasks.TaskPlay());
  EXPECT_TRUE(tree.Update(27135, play));
  EXPECT_TRUE(tree.Update(27147, goals));
  reef.texts.CreateObjectives();
  EXPECT_FALSE(tree.Update(27147, goals));
  EXPECT_TRUE(tree.Update(27270, texts));
  reef.texts.CreateTextList();
  EXPECT_FALSE(tree.Update(27270, texts));
  EXPECT_FALSE(tree.Update(27104, entry));  // open already
  EXPECT_TRUE(tree.Update(27110, find(WS_PLAYERS)));

  // While the AI manager compiles, the player, script and folder commands are off.
  kvtest::FakeProgress progress;
  // The previous progress sink is put back after compiling, so later tests see the old one.
  IAiProgress* old = AiProgressSet(&progress);
  std::vector<bool> during;
  // Samples the seven commands on the first progress callback only. The empty check keeps later
  // callbacks from appending more.
  progress.inside = [&] {
    if (during.empty())
      for (int id : {27066, 27071, 27181, 27186, 27190, 27197, 27126}) during.push_back(tree.Update(id, player));
  };
  const std::string stg = dir.file("s.stg");
  kvtest::writeFile(stg, kvtest::StrategyScript("S", 1));
  CAiManager scratch;
  // Compile takes the kind through a named variable, so a literal cannot be passed.
  int kind = 3;
  EXPECT_TRUE(scratch.Compile(stg.c_str(), kind, 1, 0, nullptr, false));
  AiProgressSet(old);
  // Every sampled command except 27126 is off during the compile, and 27066 is on again
  // afterwards.
  EXPECT_EQ(during, (std::vector<bool>{false, false, false, false, false, false, true}));
  EXPECT_TRUE(tree.Update(27066, player));
}

TEST_F(WsTree, DeletingAStrategyThatAPlayerNamesAsksFirst) {
  // Makes player 2's name "STRATEG2000", which makes deleting the strategy ask first.
  reef.desc.GetPlayer(2)->SetName("STRATEG2000");
  const WsItem strategy = find(WS_STRATEGY);
  // Answering No keeps the strategy, yet the player's name is still cleared.
  ui.answers.push_back(Ui::No);
  tree.Execute(27072, strategy);
  EXPECT_EQ(ui.asked, Names{kv::stringText(28061)});
  EXPECT_EQ(reef.ai.StrategCount(2), 1);
  EXPECT_TRUE(tree.Exists(strategy));
  EXPECT_EQ(reef.desc.GetPlayer(2)->Name(), "");  // the player's block is released

  // No longer named: deleted without a question.
  tree.Execute(27072, strategy);
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(reef.ai.StrategCount(2), 0);
  EXPECT_FALSE(tree.Exists(strategy));
  EXPECT_TRUE(reef.modified);
}

TEST_F(WsTree, CommandsMakeTheirItems) {
  const WsItem computer = playerItem(WS_COMPUTER, 2);
  // Creation commands take their names from this list in order: strategy, tactic, task list,
  // briefing, folder.
  shell.names = {"Guard", "Strike", "Second", "Later", "Sub"};
  tree.Execute(27068, computer);  // new strategy
  const WsItem guard = tree.Children(computer).back();
  EXPECT_EQ(tree.Text(guard), "Guard");
  EXPECT_EQ(tree.Selected(), guard);
  tree.Execute(27075, guard);  // new tactic
  ASSERT_EQ(tree.Children(guard).size(), 1u);
  EXPECT_EQ(tree.Text(tree.Children(guard).front()), "Strike");
  EXPECT_EQ(reef.ai.GetStrategAt(2, 1)->tactics->items.size(), 1u);
  tree.Execute(27133, find(WS_TASK_LISTS));
  tree.Execute(27152, find(WS_BRIEFINGS));
  EXPECT_EQ(tree.Text(tree.Children(find(WS_TASK_LISTS)).back()), "Second");
  EXPECT_EQ(tree.Text(tree.Children(find(WS_BRIEFINGS)).back()), "Later");
  tree.Execute(27190, folder);
  EXPECT_EQ(tree.Text(tree.Children(folder).back()), "Sub");
  EXPECT_TRUE(project.modified);

  // Added files: ".nvd" in any letter case makes a mission entry, anything else a script.
  shell.files.push_back({"/w/two.nvd", "/w/three.NVD", "/w/four.arb"});
  tree.Execute(27192, folder);
  EXPECT_EQ(tree.Type(tree.FindItemByName("/w/two.nvd")), WS_FILE);
  EXPECT_EQ(tree.Type(tree.FindItemByName("/w/three.NVD")), WS_FILE);
  EXPECT_EQ(tree.Type(tree.FindItemByName("/w/four.arb")), WS_SCRIPT);
  // An entry that is there already is refused.
  shell.files.push_back({"/w/two.nvd"});
  // Adding an entry already present shows one message instead.
  tree.Execute(27192, tree.Root());
  EXPECT_EQ(ui.shown.size(), 1u);

  // Imported strategy scripts go under the player's computer player.
  shell.files.push_back({dir.file("a.stg")});
  kvtest::writeFile(dir.file("a.stg"), kvtest::StrategyScript("Imported", 1));
  // Player 2 now has three strategies: Raider from SetUp, Guard, and Imported. The computer item
  // is expanded, and the context item is reset once the command ends.
  tree.Execute(27071, computer);
  EXPECT_EQ(tree.Text(tree.Children(computer).back()), "Imported");
  EXPECT_EQ(reef.ai.StrategCount(2), 3);
  EXPECT_TRUE(tree.Expanded(computer));
  EXPECT_EQ(tree.ContextItem(), WS_NONE);
}

// Icon and script-kind rules as a table of result and expected value. Unknown codes fall back to
// 0, or to 73 for ItemImage and ObjectImage. ScriptKindOfPath reads only the file's own extension,
// so "/w.x/a" gives 0, and it matches case, so ".ARB" gives 0.
TEST(EditorImages, IndexRules) {
  struct Row {
    int got, want;
  } rows[] = {
      {CEditorImages::DefaultImage(), 73},      {CEditorImages::DefaultSelImage(), 74},
      {CEditorImages::ItemImage(5, 0, 0), 0},   {CEditorImages::ItemImage(6, 0, 0), 1},
      {CEditorImages::ItemImage(14, 0, 0), 2},  {CEditorImages::ItemImage(12, 0, 0), 3},
      {CEditorImages::ItemImage(7, 1, 0), 4},   {CEditorImages::ItemImage(11, 3, 7), 27},
      {CEditorImages::ItemImage(9, 2, 0), 29},  {CEditorImages::ItemImage(8, 3, 0), 33},
      {CEditorImages::ItemImage(10, 1, 0), 34}, {CEditorImages::ItemImage(15, 0, 0), 37},
      {CEditorImages::ItemImage(16, 0, 0), 38}, {CEditorImages::ItemImage(17, 0, 0), 39},
      {CEditorImages::ItemImage(99, 0, 0), 73}, {CEditorImages::MissionImage(), 54},
      {CEditorImages::ScriptImage(3), 58},      {CEditorImages::ScriptImage(6), 55},
      {CEditorImages::ScriptImage(7), 0},       {CEditorImages::FolderImage(), 59},
      {CEditorImages::WorkspaceImage(), 60},    {CEditorImages::TaskImage(18), 40},
      {CEditorImages::TaskImage(21), 44},       {CEditorImages::TaskImage(22), 0},
      {CEditorImages::TaskImage(28), 43},       {CEditorImages::TaskImage(29), 0},
      {CEditorImages::AiImage(54), 52},         {CEditorImages::AiImage(55), 53},
      {CEditorImages::AiImage(56), 51},         {CEditorImages::AiImage(60), 50},
      {CEditorImages::AiImage(61), 0},          {CEditorImages::CivImage(1), 61},
      {CEditorImages::CivImage(3), 63},         {CEditorImages::CivImage(4), 0},
      {CEditorImages::ObjectImage(3004, 1041), 5 + 64},
      {CEditorImages::ObjectImage(1090, 0), 64},
      {CEditorImages::ObjectImage(20, 1), 73},
      {ScriptKindOfPath("/w/a.flt"), 3},        {ScriptKindOfPath("/w/a.arb"), 6},
      {ScriptKindOfPath("/w/a.ARB"), 0},        {ScriptKindOfPath("/w.x/a"), 0},
  };
  // Streams the row index so a failure names its row.
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].got, rows[i].want) << i;
}

}  // namespace
