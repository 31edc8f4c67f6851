// The AI scripts of the sample's workspace, run from their items' menus as a modder runs them:
// Check on the arbiter script, which writes a whole database, with no mission open; and compile
// and apply of the strategy script, with the picking dialog's box of a computer player ticked, and
// the strategy that then stands under that computer player, in the tree bar and in the mission.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "editor/doc/aimanager.h"
#include "tests/support/testutil.h"
#include "editor/doc/wstree.h"
#include "editor/records/descriptor.h"
#include "kvedit/missiondoc.h"
#include "kvedit/pickdlg.h"
#include "kvedit/treebar.h"
#include "kvedit/wstreectrl.h"
#include "platform/strtable.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/treemenu.h"
#include "tests/kvedit/support/wsitems.h"

namespace {

using kvedtest::App;

// The sample's workspace open, no mission.
class WorkspaceTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    bool opened = false;
    App().OpenDocumentFile(sample.game + "/CUSTOM/sample.wrs", &opened);
    ASSERT_TRUE(opened);
    GuiPump(2);
  }
  void TearDown() override {
    for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
    App().DocManager()->CloseDocuments(true);
    kvedtest::EditorTest::TearDown();
  }
  // The workspace's script of that file name.
  WsItem Script(const char* name) {
    for (WsItem i : kvedtest::FindAllItems(Model(), WS_SCRIPT))
      if (std::filesystem::path(Model().GetItemData(i)->name).filename() == name) return i;
    return WS_NONE;
  }
  CWorkspaceTree& Model() { return *Frame().TreeBar()->Model(); }
  CWorkspaceTreeCtrl& Ctrl() { return *Frame().TreeBar()->Tree(); }
  // The item's own menu, opened by a right click on its label; the command chosen from it as the
  // main frame routes it. False when the menu does not offer it enabled.
  bool Menu(WsItem item, int id) {
    const wxTreeItemId at = Ctrl().ItemOf(item);
    Ctrl().EnsureVisible(at);
    GuiPump(1);
    wxRect rect;
    Ctrl().GetBoundingRect(at, rect, true);
    return kvedtest::ChooseTreeMenuCommand(
        Frame(), Ctrl(), rect.GetPosition() + wxSize(rect.GetWidth() / 2, rect.GetHeight() / 2), id);
  }
};

// Check on the sample's arbiter script, which writes a whole AI database: the kind message, and
// nothing else: no window, no database in the folder the editor runs in or beside the script.
TEST_F(WorkspaceTest, CheckOnTheArbiterScriptSaysWhatItCompilesToAndChangesNothing) {
  const WsItem arbiter = Script("ai.arb");
  ASSERT_NE(arbiter, WS_NONE);
  kvtest::TempDir cwd;
  const kvtest::ScopedCwd inCwd(cwd.path());
  const std::string folder = sample.game + "/CUSTOM/AI";
  auto names = [](const std::string& at) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(at)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> before = names(folder);
  const size_t documents = App().DocManager()->GetDocumentsVector().size();
  {
    GuiModalAnswers answers([](wxDialog*) { return int(wxID_OK); });
    ASSERT_TRUE(Menu(arbiter, 27184));
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0], kv::stringFormat(28402, AiKindName(AI_RESULT_END).c_str()));
  }
  EXPECT_EQ(names(cwd.path()), std::vector<std::string>{});
  EXPECT_EQ(names(folder), before);
  // No window came up in the documents' area.
  EXPECT_EQ(Frame().GetActiveChild(), nullptr);
  EXPECT_EQ(App().DocManager()->GetDocumentsVector().size(), documents);
  GuiSnapshot(&Frame(), "kvedit_check_arbiter");
}

class ApplyTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<WsItem> files = kvedtest::FindAllItems(Model(), WS_FILE);
    ASSERT_EQ(files.size(), 1u);
    const WsItem reef = files.front();
    ASSERT_TRUE(Menu(reef, 27104));
    mission = nullptr;
    for (wxDocument* d : App().DocManager()->GetDocumentsVector())
      if (auto* m = dynamic_cast<CMissionDocument*>(d)) mission = m;
    ASSERT_NE(mission, nullptr);
    script = Script("strateg.stg");
    ASSERT_NE(script, WS_NONE);
  }
  // The computer player of the slot in the mission's AI folder.
  WsItem Computer(int slot) {
    for (WsItem c : kvedtest::FindAllItems(Model(), WS_COMPUTER))
      if (Model().GetItemData(c)->player == slot) return c;
    return WS_NONE;
  }
  // The texts of an item's children in the tree bar's control.
  std::vector<std::string> Shown(WsItem item) {
    std::vector<std::string> out;
    const wxTreeItemId id = Ctrl().ItemOf(item);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = Ctrl().GetFirstChild(id, cookie); c.IsOk();
         c = Ctrl().GetNextChild(id, cookie))
      out.push_back(Ctrl().GetItemText(c).utf8_string());
    return out;
  }

  // The row of the picking dialog under the mission with the text.
  static wxTreeItemId Row(wxTreeCtrl* tree, const std::string& text) {
    wxTreeItemIdValue c1, c2;
    for (wxTreeItemId m = tree->GetFirstChild(tree->GetRootItem(), c1); m.IsOk();
         m = tree->GetNextChild(tree->GetRootItem(), c1))
      for (wxTreeItemId p = tree->GetFirstChild(m, c2); p.IsOk(); p = tree->GetNextChild(m, c2))
        if (tree->GetItemText(p).utf8_string() == text) return p;
    return wxTreeItemId();
  }

  CMissionDocument* mission = nullptr;
  WsItem script = WS_NONE;
};

// The sample's computer players are players 2 and 4 of the first side; the script's first
// strategy is of the first side's key. Ticked in the picking dialog, player 4 gets it, once;
// applied again, it is replaced, not added.
TEST_F(ApplyTest, CompileAndApplyPutsTheStrategyUnderTheTickedComputerPlayer) {
  // Player 4 of the tree ("Player 4: ...") is the last computer player.
  const std::vector<WsItem> computers = kvedtest::FindAllItems(Model(), WS_COMPUTER);
  ASSERT_EQ(computers.size(), 2u);
  const WsItem four = computers.back();
  const int slot = Model().GetItemData(four)->player;
  ASSERT_NE(Model().Text(four).find("4"), std::string::npos) << Model().Text(four);
  ASSERT_NE(mission->Model()->Descriptor()->GetPlayer(slot), nullptr);
  CAiManager* ai = mission->Model()->AiManager();
  EXPECT_EQ(ai->StrategCount(slot), 0);

  // The row chosen by its label, its box left empty: OK says that nothing was compiled.
  {
    GuiModalAnswers answers([&](wxDialog* d) -> int {
      if (auto* pick = dynamic_cast<CPickItemsDlg*>(d)) pick->Tree()->SelectItem(Row(pick->Tree(), Model().Text(four)));
      return wxID_OK;
    });
    ASSERT_TRUE(Menu(script, 27186));
    ASSERT_EQ(answers.messages.size(), 2u);
    EXPECT_EQ(answers.messages[1], kv::stringText(28480));
    EXPECT_EQ(ai->StrategCount(slot), 0);
    EXPECT_FALSE(mission->IsModified());
  }

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    int picked = 0;
    GuiModalAnswers answers([&](wxDialog* d) -> int {
      auto* pick = dynamic_cast<CPickItemsDlg*>(d);
      if (pick == nullptr) return wxID_OK;
      ++picked;
      // The box of player 4, clicked as the mouse does.
      const wxTreeItemId inPick = Row(pick->Tree(), Model().Text(four));
      EXPECT_TRUE(inPick.IsOk());
      if (!inPick.IsOk()) return wxID_CANCEL;
      wxTreeEvent click(wxEVT_TREE_STATE_IMAGE_CLICK, pick->Tree(), inPick);
      pick->Tree()->GetEventHandler()->ProcessEvent(click);
      GuiSnapshotDialog(pick, "kvedit_apply_pick_player4");
      return wxID_OK;
    });
    ASSERT_TRUE(Menu(script, 27186));
    // The dialog the first time only (the target is kept then), and no message at all.
    EXPECT_EQ(picked, run == 0 ? 1 : 0);
    EXPECT_EQ(answers.titles.size(), static_cast<size_t>(picked)) << answers.messages.back();
    ASSERT_EQ(ai->StrategCount(slot), 1);
    EXPECT_EQ(ai->GetStrategAt(slot, 0)->name(), "Raid the harvesters");
    const WsItem player = Computer(slot);
    ASSERT_EQ(Model().Children(player).size(), 1u);
    EXPECT_EQ(Model().GetItemData(Model().Children(player).front())->object,
              ai->GetStrategAt(slot, 0));
    Ctrl().Expand(Ctrl().ItemOf(player));
    EXPECT_EQ(Shown(player), std::vector<std::string>{"Raid the harvesters"});
    EXPECT_TRUE(mission->IsModified());
    // The other computer player got nothing.
    EXPECT_EQ(ai->StrategCount(Model().GetItemData(computers.front())->player), 0);
  }
  Ctrl().EnsureVisible(Ctrl().ItemOf(Model().Children(Computer(slot)).front()));
  GuiSnapshot(&Frame(), "kvedit_apply_player4");
}

}  // namespace
