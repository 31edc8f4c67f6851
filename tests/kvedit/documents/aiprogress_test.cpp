// The AI compile's progress box: its texts per step, Cancel stopping the compile, and every other
// window disabled for the whole compile.
#include <gtest/gtest.h>

#include <wx/stattext.h>

#include "editor/seams/aiprogress.h"
#include "kvedit/aiprogress.h"
#include "kvedit/resources.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::App;

class AiProgressTest : public kvedtest::EditorTest {
 protected:
  // Installs this test's dialog as the progress sink and keeps the one it replaces, which TearDown
  // puts back before the fixture's own teardown.
  void SetUp() override {
    ASSERT_TRUE(Start());
    previous = AiProgressSet(&progress);
  }
  void TearDown() override {
    AiProgressSet(previous);
    kvedtest::EditorTest::TearDown();
  }
  std::string Label(int id) {
    // A missing static text gives "?", so a wrong id fails the comparison instead of dereferencing
    // null.
    auto* t = dynamic_cast<wxStaticText*>(progress.Dialog()->FindWindow(id));
    return t ? t->GetLabel().utf8_string() : "?";
  }

  CAiProgressDlg progress;
  IAiProgress* previous = nullptr;
};

TEST_F(AiProgressTest, StepsShowTheirTextsAndOnlyTheDialogTakesInput) {
  progress.Begin("Raiders");
  ASSERT_NE(progress.Dialog(), nullptr);
  // From Begin onward the main frame takes no input and only the progress dialog stays enabled.
  EXPECT_FALSE(Frame().IsEnabled());
  EXPECT_TRUE(progress.Dialog()->IsEnabled());
  // Cancel is never pressed here, so both steps expect false.
  EXPECT_FALSE(progress.Step("EDITOR/Ai.inc", 12, 1));
  EXPECT_FALSE(progress.Step("", 40, 2));
  EXPECT_EQ(Label(26452), "Raiders");
  EXPECT_EQ(Label(26453), "EDITOR/Ai.inc");  // an empty file name keeps the last one
  EXPECT_EQ(Label(26587), "40");
  EXPECT_EQ(Label(26588), "2");
  GuiSnapshot(progress.Dialog(), "kvedit_ai_progress");
  progress.End();
  EXPECT_TRUE(Frame().IsEnabled());
}

TEST_F(AiProgressTest, CancelStopsTheCompileWithItsMessageAndTheWindowsComeBackAfter) {
  kvtest::FakeMission mission("/game/CUSTOM/reef.nvd");
  kvtest::TempDir dir;
  const std::string script = dir.file("raiders.ai");
  kvtest::writeFile(script, kvtest::StrategyScript("Raiders", 1));
  bool disabledInside = false;
  // The click is queued to run once the compile's own event loop is turning with the dialog shown;
  // it also records whether the frame was disabled at that moment.
  wxTheApp->CallAfter([&] {
    disabledInside = !Frame().IsEnabled();
    ASSERT_NE(progress.Dialog(), nullptr);
    GuiClick(progress.Dialog()->FindWindow(wxID_CANCEL));
  });
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  int kind = 3;
  // Cancel makes the compile fail with code -101 and exactly one box with text 28459; afterwards
  // the dialog is gone and the frame is enabled again.
  AiCompiled result = mission.ai.Compile(script.c_str(), kind, 1, 0, nullptr, true);
  EXPECT_FALSE(result);
  EXPECT_TRUE(disabledInside);
  EXPECT_EQ(mission.ai.LastError().code, -101);
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0], kvres::Text(28459).utf8_string());
  EXPECT_EQ(progress.Dialog(), nullptr);
  EXPECT_TRUE(Frame().IsEnabled());
}

}  // namespace
