// The item-picking dialog over the AI database: the stored targets come checked, a click on a box
// and the space key change the checks, OK gives the checked items and Cancel none; compile and
// apply without targets asks through it.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/doc/aitargets.h"
#include "editor/doc/wstree.h"
#include "kvedit/ids.h"
#include "kvedit/pickdlg.h"
#include "kvedit/treebar.h"
#include "kvedit/treeshell.h"
#include "kvedit/txtdoc.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::App;
namespace fs = std::filesystem;

class PickTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    wxCommandEvent open(wxEVT_MENU, kvid::kOpenAiDb);
    Frame().GetEventHandler()->ProcessEvent(open);
    GuiPump(2);
    ASSERT_TRUE(App().IsAiDBOpen());
  }
  void TearDown() override {
    for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
    App().DocManager()->CloseDocuments(true);
    kvedtest::EditorTest::TearDown();
  }
  CWorkspaceTree& Model() { return *Frame().TreeBar()->Model(); }
  // The items of a type, depth first.
  std::vector<WsItem> FindAll(const CWorkspaceTree& tree, int type, WsItem from = WS_NONE) {
    std::vector<WsItem> found;
    for (WsItem c : tree.Children(from)) {
      if (tree.Type(c) == type) found.push_back(c);
      for (WsItem f : FindAll(tree, type, c)) found.push_back(f);
    }
    return found;
  }
  static void StateClick(CPickItemsDlg* dlg, WsItem item) {
    wxTreeEvent click(wxEVT_TREE_STATE_IMAGE_CLICK, dlg->Tree(), dlg->ItemOf(item));
    dlg->Tree()->GetEventHandler()->ProcessEvent(click);
  }
  static void Space(CPickItemsDlg* dlg, WsItem item) {
    dlg->Tree()->SetFocusedItem(dlg->ItemOf(item));
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_SPACE;
    wxTreeEvent press(wxEVT_TREE_KEY_DOWN, dlg->Tree());
    press.SetKeyEvent(key);
    dlg->Tree()->GetEventHandler()->ProcessEvent(press);
  }
};

TEST_F(PickTest, StoredTargetsComeCheckedAndOkGivesTheChecksCancelNone) {
  const std::vector<WsItem> items = FindAll(Model(), WS_AIDB_ITEM);
  ASSERT_EQ(items.size(), 2u);
  AiTarget stored;
  stored.itemType = WS_AIDB_ITEM;
  stored.player = 255;
  stored.object = Model().GetItemData(items[0])->object;

  for (int answer : {wxID_CANCEL, wxID_OK}) {
    SCOPED_TRACE(answer);
    CPickItems pick(Model());
    pick.CheckTargets({stored});
    const std::vector<WsItem> picked = FindAll(pick.Tree(), WS_AIDB_ITEM);
    const std::vector<WsItem> kinds = FindAll(pick.Tree(), WS_AIDB_KIND);
    ASSERT_EQ(picked.size(), 2u);
    ASSERT_EQ(kinds.size(), 3u);
    int shown = 0;
    GuiModalAnswers answers([&](wxDialog* dialog) -> int {
      auto* dlg = dynamic_cast<CPickItemsDlg*>(dialog);
      if (dlg == nullptr) return wxID_CANCEL;
      ++shown;
      // Every item of the picking tree is there with its box as the model holds it.
      EXPECT_EQ(dlg->Tree()->GetCount(), 5u);
      for (WsItem i : kinds) EXPECT_EQ(dlg->Tree()->GetItemState(dlg->ItemOf(i)), 0);
      EXPECT_EQ(dlg->Tree()->GetItemState(dlg->ItemOf(picked[0])), 1);
      EXPECT_EQ(dlg->Tree()->GetItemState(dlg->ItemOf(picked[1])), 0);
      EXPECT_EQ(dlg->Tree()->GetItemText(dlg->ItemOf(picked[0])).utf8_string(),
                "Raid the harvesters");
      if (answer == wxID_OK) GuiSnapshotDialog(dlg, "kvedit_pick_items");
      // The stored item unchecked by the space key, the other and a kind checked by a click.
      Space(dlg, picked[0]);
      StateClick(dlg, picked[1]);
      StateClick(dlg, kinds[2]);
      EXPECT_EQ(dlg->Tree()->GetItemState(dlg->ItemOf(picked[0])), 0);
      EXPECT_EQ(dlg->Tree()->GetItemState(dlg->ItemOf(picked[1])), 1);
      return answer;
    });
    const bool ok = Frame().TreeBar()->Shell()->PickItems(pick);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ok, answer == wxID_OK);
    if (!ok) continue;
    const std::vector<AiTarget> got = pick.Collect();
    ASSERT_EQ(got.size(), 2u);
    const bool itemFirst = got[0].itemType == WS_AIDB_ITEM;
    const AiTarget& item = got[itemFirst ? 0 : 1];
    const AiTarget& kind = got[itemFirst ? 1 : 0];
    EXPECT_EQ(item.itemType, WS_AIDB_ITEM);
    EXPECT_EQ(item.object, Model().GetItemData(items[1])->object);
    EXPECT_EQ(kind.itemType, WS_AIDB_KIND);
  }
}

TEST_F(PickTest, CompileAndApplyWithoutTargetsAsksAndAppliesToThePickedKind) {
  kvtest::TempDir dir;
  const std::string path = dir.file("raiders.stg");
  kvtest::writeFile(path, kvtest::StrategyScript("Raiders", 1));
  auto* doc = dynamic_cast<CTxtDocument*>(
      App().DocManager()->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT));
  ASSERT_NE(doc, nullptr);
  GuiPump();
  const size_t before = FindAll(Model(), WS_AIDB_ITEM).size();
  for (int answer : {wxID_CANCEL, wxID_OK}) {
    SCOPED_TRACE(answer);
    int asked = 0;
    GuiModalAnswers answers([&](wxDialog* dialog) -> int {
      auto* dlg = dynamic_cast<CPickItemsDlg*>(dialog);
      if (dlg == nullptr) return wxID_OK;
      ++asked;
      // The first kind folder is the first top-level item of the picking tree.
      wxTreeItemIdValue cookie;
      const wxTreeItemId kind = dlg->Tree()->GetFirstChild(dlg->Tree()->GetRootItem(), cookie);
      dlg->Toggle(kind);
      return answer;
    });
    wxCommandEvent command(wxEVT_MENU, 27213);
    doc->View()->ProcessEvent(command);
    GuiPump(2);
    EXPECT_EQ(asked, 1);
    // Nothing but the pick dialog is shown: no error, no kind message.
    EXPECT_EQ(answers.titles.size(), 1u);
    EXPECT_EQ(FindAll(Model(), WS_AIDB_ITEM).size(), before + (answer == wxID_OK ? 1u : 0u));
  }
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().rfind("_kv", 0), 0u);
}

}  // namespace
