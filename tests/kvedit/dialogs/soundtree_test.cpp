// The sound tree over the sample game's sound database: the mission's folder first, then the
// catalogue, each item with its place; found by text depth first.
#include <gtest/gtest.h>

#include "editor/tools/tools.h"
#include "kvedit/dlg_soundtree.h"
#include "lib/rdb/rdb.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::EditorTest;

TEST_F(EditorTest, TheSoundTreeShowsTheMissionFolderFirstAndTheCatalogue) {
  ASSERT_TRUE(Start());
  kvtest::FakeMission mission("/game/CUSTOM/reef.nvd");
  wxDialog host(&Frame(), wxID_ANY, "Sounds");
  auto* tree = new CSoundTreeCtrl(&host, 27017);
  // A database without its slot directory: the catalogue stands without sounds, after the
  // message.
  {
    RdbPtr db = cRdb32::New((sample.game + "/SOUND/SOUNDS").c_str(), RDB_WRITE);
    ASSERT_TRUE(db);
    ASSERT_EQ(db->RecDel(M_SAR, "SOUNDLIST"), 1);
  }
  GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
  EXPECT_FALSE(tree->Fill(sample.game + "/SOUND/SOUNDS", &mission));
  EXPECT_EQ(boxes.messages.size(), 1u);
  wxTreeItemIdValue cookie;
  const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
  EXPECT_EQ(tree->GetItemText(first), "Mission sounds");
  EXPECT_EQ(tree->ItemParam(first).slot, -1);
  EXPECT_EQ(tree->ItemParam(first).index, -1);
  const wxTreeItemId group = tree->GetNextChild(tree->GetRootItem(), cookie);
  ASSERT_TRUE(group.IsOk());
  EXPECT_EQ(tree->ItemParam(group).index, -1);
  // A slot is found by its text, below its group; a text nobody has is not.
  wxTreeItemIdValue inner;
  const wxTreeItemId slot = tree->GetFirstChild(group, inner);
  ASSERT_TRUE(slot.IsOk());
  EXPECT_EQ(tree->FindText(tree->GetItemText(slot)), slot);
  EXPECT_FALSE(tree->FindText("NOT_A_SOUND").IsOk());
  tree->Expand(group);
  host.SetSizerAndFit(new wxBoxSizer(wxVERTICAL));
  host.GetSizer()->Add(tree, 1, wxEXPAND | wxALL, 8);
  host.Fit();
  GuiSnapshotDialog(&host, "kvedit_soundtree");
}

}  // namespace
