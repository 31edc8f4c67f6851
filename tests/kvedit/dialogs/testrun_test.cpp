// The test-run dialogs list the human players only and share the player chosen; the generation
// dialog takes 0 to 8 players and an option of 0 to 2.
#include <gtest/gtest.h>

#include <wx/bmpcbox.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "editor/records/descriptor.h"
#include "editor/tools/tools.h"
#include "kvedit/dlg_testrun.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::EditorTest;

// Collects every entry's text in list order as UTF-8, so a whole list can be compared in one
// check.
std::vector<std::string> entries(wxBitmapComboBox* box) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < box->GetCount(); ++i) out.push_back(box->GetString(i).utf8_string());
  return out;
}

// The return code is cleared first, so an OK that the dialog refuses reads as 0 and not as a code
// left from an earlier close; the click then goes through the dialog's own OK handler as a user's
// would.
void ok(wxDialog& d) {
  d.SetReturnCode(0);
  GuiClick(d.FindWindow(wxID_OK));
}

TEST_F(EditorTest, TestRunsOfferTheHumanPlayersAndShareTheChoice) {
  ASSERT_TRUE(Start());
  CDescriptor desc;
  // The sixth argument marks player 1 alone as a computer player, so the list holds players 0 and
  // 2 and list index 1 stands for player 2.
  desc.AddPlayer(0, 1, 0, 0, 0, 0, nullptr);
  desc.AddPlayer(1, 2, 0, 0, 0, 1, nullptr);  // a computer player
  desc.AddPlayer(2, 3, 0, 0, 0, 0, nullptr);
  // The test-run choices start at 1, 3 and 2; the radio boxes show them and OK writes them back.
  int32_t first = 1, second = 3, third = 2, player = 0;
  CTestPlayerDlg pick(&Frame(), desc, player);
  EXPECT_EQ(entries(pick.Players()),
            (std::vector<std::string>{"Player 0: First side", "Player 2: Third side"}));
  EXPECT_EQ(pick.Players()->GetSelection(), 0);
  pick.Players()->SetSelection(1);
  GuiSnapshotDialog(&pick, "kvedit_dialog_27014");
  ok(pick);
  EXPECT_EQ(pick.GetReturnCode(), wxID_OK);
  // Choosing list index 1 stores the player's number, 2, not the index.
  EXPECT_EQ(player, 2);
  // The next test run offers that player and the choices kept; OK takes the radio positions.
  CTestRunDlg run(&Frame(), desc, first, second, third, player);
  // The run dialog finds player 2 at index 1 of its own list, so the choice carries over between
  // the two dialogs.
  EXPECT_EQ(run.Players()->GetSelection(), 1);
  auto* start = dynamic_cast<wxRadioBox*>(run.FindWindow(26435));
  EXPECT_EQ(start->GetSelection(), 1);
  EXPECT_EQ(dynamic_cast<wxRadioBox*>(run.FindWindow(26439))->GetSelection(), 3);
  start->SetSelection(4);
  GuiSnapshotDialog(&run, "kvedit_dialog_26087");
  ok(run);
  EXPECT_EQ(run.GetReturnCode(), wxID_OK);
  // Only the start radio was moved, from 1 to 4; the third value comes back unchanged at 2.
  EXPECT_EQ(first, 4);
  EXPECT_EQ(third, 2);
  EXPECT_EQ(player, 2);
}

TEST_F(EditorTest, ATestRunWithoutAHumanPlayerIsRefused) {
  ASSERT_TRUE(Start());
  CDescriptor desc;
  // The only player is a computer player, so the list is empty and OK is refused with error 52;
  // the return code stays 0 and the player is set to 255.
  desc.AddPlayer(0, 1, 0, 0, 0, 1, nullptr);
  int32_t first = 0, second = 0, third = 0, player = 0;
  CTestRunDlg run(&Frame(), desc, first, second, third, player);
  EXPECT_EQ(run.Players()->GetCount(), 0u);
  GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
  ok(run);
  EXPECT_EQ(boxes.messages, std::vector<std::string>{ErrorReportText({52, 0, 0, nullptr, 0})});
  EXPECT_EQ(run.GetReturnCode(), 0);
  EXPECT_EQ(player, 255);
}

TEST_F(EditorTest, GenerationTakesZeroToEightPlayers) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* players;
    bool accepted;
  } cases[] = {{"0", true}, {"8", true}, {"9", false}, {"-1", false}, {"two", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.players);
    CGenerateDlg d(&Frame());
    auto* slider = dynamic_cast<wxSlider*>(d.FindWindow(26461));
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 2);
    // The option slider runs from 0 to 2 and starts at 1, and the player field starts at "0".
    EXPECT_EQ(slider->GetValue(), 1);
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(d.FindWindow(26416))->GetValue(), "0");
    if (c.accepted) {
      // Only accepted cases move the slider, so that Option() can be checked as 2 after OK.
      slider->SetValue(2);
      GuiSnapshotDialog(&d, "kvedit_dialog_26074");
    }
    dynamic_cast<wxTextCtrl*>(d.FindWindow(26416))->SetValue(c.players);
    GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
    ok(d);
    EXPECT_EQ(d.GetReturnCode(), c.accepted ? wxID_OK : 0);
    EXPECT_EQ(boxes.messages.size(), c.accepted ? 0u : 1u);
    if (c.accepted) {
      EXPECT_EQ(d.Players(), atoi(c.players));
      EXPECT_EQ(d.Option(), 2);
    }
  }
}

}  // namespace
