// The window tests' own helpers: a snapshot shows what the window drew, and a dialog's answer
// comes from the hook.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "tests/gui/support/gui_test.h"

TEST(GuiSupport, SnapshotShowsTheWindowsColours) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "snapshot", wxPoint(10, 10), wxSize(200, 150));
  auto* panel = new wxPanel(frame);
  panel->SetBackgroundColour(wxColour(200, 30, 40));
  frame->Show();
  wxImage image = GuiSnapshot(panel, "gui_support_panel");
  ASSERT_TRUE(image.IsOk());
  int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
  EXPECT_EQ(image.GetRed(x, y), 200);
  EXPECT_EQ(image.GetGreen(x, y), 30);
  EXPECT_EQ(image.GetBlue(x, y), 40);
  frame->Destroy();
  GuiPump();
}

TEST(GuiSupport, ModalAnswersAnswerMessageBoxesInOrder) {
  int calls = 0;
  GuiModalAnswers answers([&](wxDialog*) { return ++calls == 1 ? wxID_YES : wxID_NO; });
  EXPECT_EQ(wxMessageBox("first?", "Question", wxYES_NO), wxYES);
  EXPECT_EQ(wxMessageBox("second?", "Question", wxYES_NO), wxNO);
  ASSERT_EQ(answers.messages.size(), 2u);
  EXPECT_EQ(answers.messages[1], "second?");
}

// A modal dialog no test announced (no GuiModalAnswers lives) is ended before it shows and
// fails the test, naming it: no test waits for a dialog that nobody answers.
TEST(GuiSupport, AnUnannouncedDialogIsEndedAndFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      EXPECT_EQ(wxMessageBox("Overwrite it?", "Careful", wxYES_NO), wxCANCEL),
      "wxMessageDialog \"Careful\": Overwrite it?");
  wxFileDialog files(nullptr, "Open a mission", "", "", "*.nvd", wxFD_OPEN);
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(files.ShowModal(), wxID_CANCEL),
                          "wxFileDialog \"Open a mission\"");
  wxDirDialog folders(nullptr, "Export to");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(folders.ShowModal(), wxID_CANCEL), "wxDirDialog \"Export to\"");
  wxDialog plain(nullptr, wxID_ANY, "Options");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(plain.ShowModal(), wxID_CANCEL), "wxDialog \"Options\"");
  // Announced, the same box is the test's to answer and fails nothing.
  GuiModalAnswers answers([](wxDialog*) { return int(wxID_YES); });
  EXPECT_EQ(wxMessageBox("Overwrite it?", "Careful", wxYES_NO), wxYES);
}
