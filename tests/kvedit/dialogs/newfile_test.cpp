// The new-file dialog: the kinds offered by the mask, the path it gives, and the folder and
// replace questions of OK.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "kvedit/dlg_newfile.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::EditorTest;

// Row labels of the kind list, top to bottom.
std::vector<std::string> kinds(CNewFileDlg& d) {
  std::vector<std::string> out;
  for (long r = 0; r < d.Kinds()->GetItemCount(); ++r)
    out.push_back(d.Kinds()->GetItemText(r).utf8_string());
  return out;
}

void type(wxDialog& d, int id, const std::string& text) {
  dynamic_cast<wxTextCtrl*>(d.FindWindow(id))->SetValue(wxString::FromUTF8(text));
}

// Selects a row as a click would; GuiPump(1) runs pending events so the dialog's answer to the
// selection is in place before the checks.
void choose(CNewFileDlg& d, long row) {
  d.Kinds()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  GuiPump(1);
}

// The return code is zeroed first, so a refused OK reads 0 instead of the code left by an earlier
// close.
void ok(wxDialog& d) {
  d.SetReturnCode(0);
  GuiClick(d.FindWindow(wxID_OK));
}

TEST_F(EditorTest, TheNewFileDialogOffersTheKindsOfItsMask) {
  ASSERT_TRUE(Start());
  // Kind() is not a row number: the first row under mask 0x0F gives 3, row 4 under 0x3F gives 2
  // and row 4 under 0x2F gives 1.
  CNewFileDlg scripts(&Frame(), 0x0F, 1, true);
  EXPECT_EQ(kinds(scripts), (std::vector<std::string>{"Fleet script", "Tactic script",
                                                      "Strategy script", "Arbiter script"}));
  EXPECT_EQ(scripts.Kind(), 3);  // the first row starts chosen
  EXPECT_FALSE(scripts.FindWindow(26458)->IsEnabled());  // the tree adds the file itself
  CNewFileDlg all(&Frame(), 0x3F, 0, true);
  EXPECT_EQ(kinds(all).size(), 6u);
  EXPECT_TRUE(all.FindWindow(26458)->IsEnabled());
  choose(all, 4);  // a workspace is not added to a workspace
  EXPECT_EQ(all.Kind(), 2);
  EXPECT_FALSE(all.FindWindow(26458)->IsEnabled());
  CNewFileDlg missions(&Frame(), 0x2F, 1, true);
  EXPECT_EQ(kinds(missions).back(), "Mission");
  choose(missions, 4);
  EXPECT_EQ(missions.Kind(), 1);
  type(missions, 26452, "reef");
  type(missions, 26457, sample.game + "/CUSTOM");
  GuiSnapshotDialog(&missions, "kvedit_dialog_26055");
  // Every kind shows without scrolling, the last one (Mission) too.
  all.Show();
  GuiPump(5);
  wxRect last;
  // Row 5 is the sixth and last kind; its bottom edge must lie within the list's client height.
  ASSERT_TRUE(all.Kinds()->GetItemRect(5, last));
  EXPECT_LE(last.GetBottom(), all.Kinds()->GetClientSize().y) << "the list is too short";
  all.Hide();
}

TEST_F(EditorTest, NewFileOkAsksForTheFolderAndBeforeReplacing) {
  ASSERT_TRUE(Start());
  // A folder under the temporary directory that does not exist yet, so OK has to ask to create it.
  const std::string folder = sample.tmp.file("new/maps");
  CNewFileDlg d(&Frame(), 0x2F, 1, true);
  d.Show();
  choose(d, 4);
  // A name of its own extension takes the mission's.
  type(d, 26452, "reef.map");
  type(d, 26457, folder);
  {
    GuiModalAnswers answers([](wxDialog*) { return wxID_CANCEL; });
    ok(d);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0], "The folder " + folder + " does not exist. Create it?");
    EXPECT_EQ(d.GetReturnCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
  }
  {
    GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
    ok(d);
    EXPECT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(d.GetReturnCode(), wxID_OK);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  // The kind's extension replaced the typed one: reef.map became reef.nvd in the new folder.
  EXPECT_EQ(d.GetPath(), folder + "/reef.nvd");
  // An existing file asks before it is replaced; No keeps the dialog.
  kvtest::writeFile(folder + "/reef.nvd", "x");
  for (int answer : {wxID_NO, wxID_YES}) {
    GuiModalAnswers answers([answer](wxDialog*) { return answer; });
    d.Show();
    ok(d);
    EXPECT_EQ(answers.messages,
              std::vector<std::string>{"reef.nvd already exists. Replace it?"});
    EXPECT_EQ(d.GetReturnCode(), answer == wxID_YES ? wxID_OK : 0);
  }
}

TEST_F(EditorTest, NewFileOkRefusesMissingNamesAndFoldersItCannotMake) {
  ASSERT_TRUE(Start());
  // A plain file, so no folder can be created below it, which gives the third case its failure.
  const std::string file = sample.tmp.file("plain");
  kvtest::writeFile(file, "x");
  struct Case {
    std::string name, folder;
    std::vector<std::string> messages;
  } cases[] = {
      {"", sample.game, {"Enter a name."}},
      {"reef", "", {"Enter the folder."}},
      {"reef", file + "/sub",
       {"The folder " + file + "/sub does not exist. Create it?",
        "The folder " + file + "/sub could not be created."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // A fresh dialog per case, with no row chosen, so the first kind stays selected.
    CNewFileDlg d(&Frame(), 0x2F, 1, true);
    d.Show();
    type(d, 26452, c.name);
    type(d, 26457, c.folder);
    // Every question is answered OK, so the third case accepts the create question and reaches the
    // failure message.
    GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
    ok(d);
    EXPECT_EQ(answers.messages, c.messages);
    // None of the cases closes the dialog with OK.
    EXPECT_EQ(d.GetReturnCode(), 0);
  }
}

}  // namespace
