// The AI database in the editor's window: the game's STRATEGS opens into the tree with its three
// kinds, an imported script becomes an item of the folder's kind, and a save writes the items
// numbered afresh from 100 over the kinds in order.
#include <gtest/gtest.h>

#include <wx/filedlg.h>

#include <algorithm>

#include "ai/ai_aiobj.h"
#include "editor/doc/aidbdoc.h"
#include "editor/doc/wstree.h"
#include "kvedit/ids.h"
#include "kvedit/treebar.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/screen.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::App;
using Names = std::vector<std::string>;

class AiDbWindowTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
  void Command(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    Frame().GetEventHandler()->ProcessEvent(command);
    GuiPump(2);
  }
  CWorkspaceTree& Model() { return *Frame().TreeBar()->Model(); }
  std::vector<WsItem> FindAll(int type, WsItem from = WS_NONE) {
    std::vector<WsItem> found;
    for (WsItem c : Model().Children(from)) {
      if (Model().Type(c) == type) found.push_back(c);
      for (WsItem f : FindAll(type, c)) found.push_back(f);
    }
    return found;
  }
  // "record name" of every ASSISTANT record of the game's database, sorted.
  Names Records() {
    RdbPtr db = cRdb32::New((sample.game + "/SYSTEM/STRATEGS").c_str(), RDB_READ);
    Names out;
    if (!db) return out;
    for (int kind = 1; kind <= 3; ++kind)
      for (const AiStgListItem& i : CreateAssistantList(db.get(), kind, -1))
        out.push_back(std::string(i.recordName) + " " + i.name);
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(AiDbWindowTest, OpensInTreeModeWithThreeKindsImportsAndSavesRenumbered) {
  const Names before = Records();
  Command(kvid::kOpenAiDb);
  ASSERT_TRUE(App().IsAiDBOpen());
  EXPECT_EQ(Model().Mode(), WS_MODE_AIDB);
  const std::vector<WsItem> kinds = FindAll(WS_AIDB_KIND);
  ASSERT_EQ(kinds.size(), 3u);
  ASSERT_EQ(FindAll(WS_AIDB_ITEM).size(), 2u);

  // A strategy of key 1 imported into the first kind.
  kvtest::TempDir dir;
  const std::string script = dir.file("raiders.stg");
  kvtest::writeFile(script, kvtest::StrategyScript("Raiders", 1));
  GuiModalAnswers answers(kvedtest::ChooseFile(script));
  Model().Execute(27265, kinds[0]);
  GuiPump(2);
  EXPECT_EQ(answers.titles.size(), 1u);
  ASSERT_EQ(Model().Children(kinds[0]).size(), 2u);
  EXPECT_EQ(Model().Text(Model().Children(kinds[0])[1]), "Raiders");
  EXPECT_TRUE(Model().Project()->IsModified());
  EXPECT_NE(Model().Text(Model().Root()).find('*'), std::string::npos);
  GuiSnapshot(Frame().TreeBar(), "kvedit_aidb_imported");

  Command(kvid::kSaveAiDb);
  EXPECT_FALSE(Model().Project()->IsModified());
  // The new item takes 101, so the second kind's item moves on to 102; the reserved records stay.
  Names after = Records();
  Names reserved;
  for (const std::string& r : before)
    if (AiDbRecordNumber(r.substr(0, r.find(' ')).c_str()) < 100) reserved.push_back(r);
  Names expected = reserved;
  const std::vector<WsItem> items = FindAll(WS_AIDB_ITEM);
  ASSERT_EQ(items.size(), 3u);
  for (size_t i = 0; i < items.size(); ++i)
    expected.push_back("ASSISTANT" + std::to_string(100 + i) + " " + Model().Text(items[i]));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);
}

}  // namespace
