// The window tests' own helpers: a snapshot shows what the window drew, and a dialog's answer
// comes from the hook.
#include <gtest/gtest.h>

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
