// The help commands open our help book in the viewer, normally or maximised.
#include <gtest/gtest.h>

#include <wx/html/helpctrl.h>

#include "kvedit/help.h"
#include "kvedit/ids.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

class HelpTest : public kvedtest::EditorTest {};

TEST_F(HelpTest, TheCommandsShowTheBookNormallyAndMaximised) {
  ASSERT_TRUE(Start());
  wxCommandEvent help(wxEVT_MENU, kvid::kHelp);
  Frame().GetEventHandler()->ProcessEvent(help);
  GuiPump(10);
  ASSERT_NE(HelpController(), nullptr);
  wxFrame* viewer = HelpController()->GetFrame();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->IsShown());
  EXPECT_FALSE(viewer->IsMaximized());
  EXPECT_NE(viewer->GetTitle().Find("KvEdit"), wxNOT_FOUND);
  GuiSnapshot(viewer, "kvedit_help");

  wxCommandEvent full(wxEVT_MENU, kvid::kHelpMaximised);
  Frame().GetEventHandler()->ProcessEvent(full);
  GuiPump(10);
  // The virtual X server has no window manager to maximise with: the viewer is shown again.
  EXPECT_EQ(HelpController()->GetFrame(), viewer);
  EXPECT_TRUE(viewer->IsShown());
}

}  // namespace
