// The main of every window test program: GoogleTest inside a started toolkit, so tests can make
// windows and dialogs and send them events.
#include <gtest/gtest.h>

#include <wx/wx.h>

#include "tests/gui/support/gui_test.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(GuiTestMakeApp());
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "the window toolkit could not start (is DISPLAY set?)\n");
    return 2;
  }
  int status = 1;
  if (wxTheApp->CallOnInit()) {
    status = RUN_ALL_TESTS();
    wxTheApp->OnExit();
  }
  wxEntryCleanup();
  return status;
}
