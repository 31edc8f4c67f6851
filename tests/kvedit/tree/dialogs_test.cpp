// The workspace tree's dialogs: the name dialog keeps itself open for a refused name, the folder
// dialog takes any name, the path dialog shows its text under its caption.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "editor/tools/tools.h"
#include "kvedit/treedlgs.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::EditorTest;

// The dialogs' text field, found by id 26416. Null when the dialog has no such window or it is not
// a text control.
wxTextCtrl* edit(wxDialog& d) { return dynamic_cast<wxTextCtrl*>(d.FindWindow(26416)); }

TEST_F(EditorTest, TheNameDialogRefusesEmptyNamesAndLeadingDigits) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* name;
    // " 1x" is accepted because its first character is a space, not a digit. Only a leading digit
    // or an empty name is refused.
    int message;  // 0: accepted
  } cases[] = {{"", 31}, {"1x", 32}, {" 1x", 0}, {"Patrol", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CItemNameDlg dialog(&Frame(), "", "New task list");
    EXPECT_EQ(dialog.GetTitle(), "New task list");
    // The dialog is shown modelessly with its code reset to 0. A refused OK is then seen as the
    // dialog still shown with code 0, and an accepted one as hidden with wxID_OK.
    dialog.Show();
    dialog.SetReturnCode(0);
    edit(dialog)->SetValue(c.name);
    // Each message box the click raises is answered OK, and its text is kept for the checks.
    GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
    GuiClick(dialog.FindWindow(wxID_OK));
    if (c.message != 0) {
      ASSERT_EQ(boxes.messages.size(), 1u);
      // The refusal's text is the error report of that message code, naming the dialog's caption.
      EXPECT_EQ(boxes.messages[0], ErrorReportText({c.message, 0, 0, "New task list", 0}));
      EXPECT_TRUE(dialog.IsShown());
      EXPECT_EQ(dialog.GetReturnCode(), 0);
    } else {
      EXPECT_TRUE(boxes.messages.empty());
      EXPECT_FALSE(dialog.IsShown());
      EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
      EXPECT_EQ(dialog.Name(), c.name);
    }
    // OK hid the accepted dialog, so only the "Patrol" run shows it again for its picture.
    if (std::string(c.name) == "Patrol") {
      dialog.Show();
      GuiSnapshot(&dialog, "kvedit_dialog_26080");
    }
  }
}

TEST_F(EditorTest, TheFolderAndPathDialogs) {
  ASSERT_TRUE(Start());
  // A null old name makes a new-folder dialog; a given name makes a rename dialog holding that
  // name.
  CFolderNameDlg created(&Frame(), nullptr);
  EXPECT_TRUE(created.IsNew());
  EXPECT_EQ(created.GetTitle(), "New folder");
  EXPECT_EQ(created.Name(), "");  // an empty name is taken as it is
  const std::string old = "Campaign";
  CFolderNameDlg renamed(&Frame(), &old);
  EXPECT_FALSE(renamed.IsNew());
  EXPECT_EQ(renamed.Name(), "Campaign");
  GuiSnapshotDialog(&renamed, "kvedit_dialog_26053");

  CPathInfoDlg path(&Frame(), "/game/CUSTOM/reef.nvd", "Mission file");
  EXPECT_EQ(path.GetTitle(), "Mission file");
  EXPECT_EQ(edit(path)->GetValue(), "/game/CUSTOM/reef.nvd");
  // An empty caption leaves the dialog titled "Path".
  CPathInfoDlg plain(&Frame(), "/game/CUSTOM/a.arb", wxString());
  EXPECT_EQ(plain.GetTitle(), "Path");  // the template's caption
  GuiSnapshotDialog(&path, "kvedit_dialog_26131");
}

}  // namespace
