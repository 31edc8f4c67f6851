// The player dialog: the slots offered to a new player, the fixed side of an existing one, the
// kind's name, and the strategy chosen staying with its player across a change of slot.
#include <gtest/gtest.h>

#include <wx/bmpcbox.h>
#include <wx/choice.h>

#include "kvedit/dlg_player.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::EditorTest;

class PlayerDlgTest : public EditorTest {
 protected:
  void SetUp() override {
    mission.addPlayer(0, 1);
    mission.addPlayer(1, 2);
  }
  static wxChoice* choice(wxDialog& d, int id) { return dynamic_cast<wxChoice*>(d.FindWindow(id)); }
  static void ok(wxDialog& d) {
    d.SetReturnCode(0);
    GuiClick(d.FindWindow(wxID_OK));
  }
  kvtest::FakeMission mission{"/game/CUSTOM/reef.nvd"};
};

TEST_F(PlayerDlgTest, ANewPlayerIsOfferedTheFreeSlots) {
  ASSERT_TRUE(Start());
  CPlayerDlg d(&Frame(), 255, 0, &mission);
  EXPECT_TRUE(d.IsNew());
  EXPECT_EQ(d.GetTitle(), "New player");
  EXPECT_TRUE(choice(d, 26460)->IsEnabled());
  EXPECT_FALSE(choice(d, 26430)->IsEnabled());  // no strategies
  ASSERT_EQ(d.Slots()->GetCount(), 6u);
  EXPECT_EQ(d.Slots()->GetString(0), "Player 2: First side");
  EXPECT_EQ(d.Slots()->GetSelection(), 0);
  // Another side relabels the slots and keeps the position.
  choice(d, 26460)->SetSelection(2);
  wxCommandEvent side(wxEVT_CHOICE, 26460);
  choice(d, 26460)->GetEventHandler()->ProcessEvent(side);
  EXPECT_EQ(d.Slots()->GetString(0), "Player 2: Third side");
  d.Slots()->SetSelection(1);
  GuiSnapshotDialog(&d, "kvedit_dialog_26007_new");
  ok(d);
  EXPECT_EQ(d.GetReturnCode(), wxID_OK);
  EXPECT_EQ(d.Slot(), 3);
  EXPECT_EQ(d.Side(), 3);
  EXPECT_EQ(d.Kind(), 1);
}

TEST_F(PlayerDlgTest, AnExistingPlayerKeepsItsSideAndKindZeroHasNoName) {
  ASSERT_TRUE(Start());
  mission.desc.GetPlayer(1)->SetName("STRATEG10");
  CPlayerDlg d(&Frame(), 1, 2, &mission);
  EXPECT_FALSE(d.IsNew());
  EXPECT_EQ(d.GetTitle(), "Change player");
  EXPECT_FALSE(choice(d, 26460)->IsEnabled());
  EXPECT_EQ(choice(d, 26460)->GetSelection(), 1);
  ASSERT_EQ(d.Slots()->GetCount(), 8u);
  EXPECT_EQ(d.Slots()->GetSelection(), 1);
  EXPECT_EQ(d.Slots()->GetString(0), "Player 0: Second side (used)");
  EXPECT_EQ(d.Slots()->GetString(2), "Player 2: Second side");
  EXPECT_EQ(choice(d, 26429)->GetSelection(), 1);
  GuiSnapshotDialog(&d, "kvedit_dialog_26007_change");
  ok(d);
  EXPECT_EQ(d.Name(), "STRATEG10");
  choice(d, 26429)->SetSelection(0);
  ok(d);
  EXPECT_EQ(d.Kind(), 0);
  EXPECT_EQ(d.Name(), "");
}

// The strategy list shows the opening slot's strategies: the position chosen there is made
// current in that slot, so the exchange that follows a change of slot carries it along and the
// other player's strategy stays.
TEST_F(PlayerDlgTest, TheStrategyChosenMovesWithThePlayer) {
  ASSERT_TRUE(Start());
  CAiManager& ai = mission.ai;
  PlrData* a0 = ai.CreateNewStrateg("Raid", 0, 1, "R");
  PlrData* b0 = ai.CreateNewStrateg("Siege", 0, 1, "S");
  PlrData* c1 = ai.CreateNewStrateg("Guard", 1, 2, "G");
  ai.CreateNewStrateg("Scout", 1, 2, "C");
  ASSERT_EQ(ai.CurrentStrateg(0), a0);
  ASSERT_EQ(ai.CurrentStrateg(1), c1);
  CPlayerDlg d(&Frame(), 0, 1, &mission);
  wxChoice* strategies = choice(d, 26430);
  ASSERT_EQ(strategies->GetCount(), 2u);
  EXPECT_EQ(strategies->GetString(1), "Siege");
  EXPECT_EQ(strategies->GetSelection(), 0);
  strategies->SetSelection(1);
  d.Slots()->SetSelection(1);
  ok(d);
  EXPECT_EQ(d.Slot(), 1);
  EXPECT_EQ(ai.CurrentStrateg(0), b0);
  EXPECT_EQ(ai.CurrentStrateg(1), c1);
  ai.SwapPlayers(0, 1);
  EXPECT_EQ(ai.CurrentStrateg(1), b0);
  EXPECT_EQ(ai.CurrentStrateg(0), c1);
}

}  // namespace
