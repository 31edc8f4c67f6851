// The main of every window test program: GoogleTest inside a started toolkit, so tests can make
// windows and dialogs and send them events.
#include <gtest/gtest.h>

#include <wx/wx.h>

#include "tests/gui/support/gui_test.h"

namespace {

// No test's input outlives it.
class SettleAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { GuiSettleInput(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(GuiTestMakeApp());
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "the window toolkit could not start (is DISPLAY set?)\n");
    return 2;
  }
  GuiEndUnannouncedDialogs();
  ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
  int status = 1;
  if (wxTheApp->CallOnInit()) {
    status = RUN_ALL_TESTS();
    wxTheApp->OnExit();
  }
  wxEntryCleanup();
  return status;
}
