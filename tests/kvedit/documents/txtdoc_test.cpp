// The AI-script text window: modified tracking, saving, the check compile with its kind message,
// an error's line selected, the temporary copy removed, and compile-and-apply asking for targets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "editor/doc/aimanager.h"
#include "editor/doc/aitargets.h"
#include "kvedit/messages.h"
#include "kvedit/treebar.h"
#include "kvedit/treeshell.h"
#include "kvedit/txtdoc.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/screen.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::App;
namespace fs = std::filesystem;

class TxtDocTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
  void TearDown() override {
    // Edits left are dropped without the save question.
    for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
    App().DocManager()->CloseDocuments(true);
    kvedtest::EditorTest::TearDown();
  }
  CTxtDocument* Open(const std::string& name, const std::string& text) {
    path = dir.file(name);
    kvtest::writeFile(path, text);
    auto* doc = dynamic_cast<CTxtDocument*>(
        App().DocManager()->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT));
    GuiPump();
    return doc;
  }
  void Command(CTxtDocument* doc, int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    doc->View()->ProcessEvent(command);
  }
  bool TempLeft() const {
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().rfind("_kv", 0) == 0) return true;
    return false;
  }

  kvtest::TempDir dir;
  std::string path;
};

TEST_F(TxtDocTest, TypingMarksModifiedLoadingAndFontDoNotAndSaveWritesTheText) {
  CTxtDocument* doc = Open("raiders.stg", kvtest::StrategyScript("Raiders", 1));
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->Text()->GetText().utf8_string(), kvtest::StrategyScript("Raiders", 1));
  KvMessage font(KV_FONTCHANGED);
  doc->View()->ProcessEvent(font);
  EXPECT_FALSE(doc->IsModified());

  doc->Text()->DocumentEnd();
  doc->Text()->AddText("// more\n");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->GetTitle().EndsWith("*"));
  GuiSnapshot(doc->View()->GetFrame(), "kvedit_ai_text");
  ASSERT_TRUE(doc->Save());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(doc->GetTitle().EndsWith("*"));
  EXPECT_EQ(kvtest::readFile(path), kvtest::StrategyScript("Raiders", 1) + "// more\n");
}

TEST_F(TxtDocTest, CheckTellsTheKindOrTheErrorAndLeavesNoCopyBehind) {
  CTxtDocument* doc = Open("raiders.stg", kvtest::StrategyScript("Raiders", 1));
  ASSERT_NE(doc, nullptr);
  {
    GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
    Command(doc, 27209);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find(AiKindName(AI_RESULT_STRATEGY)), std::string::npos);
  }
  EXPECT_FALSE(TempLeft());
  EXPECT_FALSE(doc->IsModified());

  // The unsaved text is what is compiled: an unknown statement on line 3, named by the script's
  // own path in the error box, not the copy's.
  doc->Text()->SetText(wxString::FromUTF8(kvtest::BrokenScript()));
  {
    GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
    Command(doc, 27209);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find(path), std::string::npos);
    EXPECT_NE(answers.messages[0].find("NoSuchAction"), std::string::npos);
  }
  EXPECT_FALSE(TempLeft());
  EXPECT_EQ(kvtest::readFile(path), kvtest::StrategyScript("Raiders", 1));
}

// The empty document area as the user sees it keeps its colour through a check run from the tree
// after a mission was opened and closed: the progress box and the message leave nothing behind.
TEST_F(TxtDocTest, CheckAfterAMissionWasClosedLeavesTheEmptyDocumentAreaAsItWas) {
  const std::string script = dir.file("raiders.stg");
  kvtest::writeFile(script, kvtest::StrategyScript("Raiders", 1));
  wxWindow* area = Frame().GetClientWindow();
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(kvedtest::IdleUntil([&] { return kvedtest::ShownOnScreen(area); }));
  const wxImage before = kvedtest::ScreenOf(area, "kvedit_documents_area_before");
  ASSERT_TRUE(before.IsOk());
  // The area on the screen as it was (once what went away is drawn over).
  auto asBefore = [&](const std::string& name) {
    wxImage now;
    kvedtest::IdleUntil([&] {
      now = kvedtest::ScreenOf(area, name);
      return kvedtest::DifferentPixels(before, now) == 0;
    });
    return kvedtest::DifferentPixels(before, now);
  };

  ASSERT_NE(App().OpenDocumentFile(sample.game + "/CUSTOM/reef.NVD"), nullptr);
  GuiPump(3);
  ASSERT_TRUE(App().DocManager()->CloseDocuments(true));
  EXPECT_EQ(asBefore("kvedit_documents_area_closed"), 0);

  {
    GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
    CEditTxtDoc check(script, Frame().TreeBar()->Model());
    check.CompileFile(script, false);
    EXPECT_EQ(answers.messages.size(), 1u);
  }
  EXPECT_EQ(asBefore("kvedit_documents_area_checked"), 0);
}

TEST_F(TxtDocTest, CompileAndApplyWithoutTargetsAsksForThemAndCancelCompilesNothing) {
  CTxtDocument* doc = Open("raiders.stg", kvtest::StrategyScript("Raiders", 1));
  ASSERT_NE(doc, nullptr);
  int asked = 0;
  Frame().TreeBar()->Shell()->windows.pickItems = [&](CPickItems&) {
    ++asked;
    return false;
  };
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  Command(doc, 27213);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(answers.messages.empty());
  EXPECT_FALSE(TempLeft());
}

// A script that is no readable file opens no window and says so once, naming the file and the
// system's reason; a pipe or a device is refused at once, not waited on or read without end.
TEST_F(TxtDocTest, AScriptThatCannotBeReadGivesOneBoxWithItsPathAndTheReason) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string reason;
  };
  const Case cases[] = {
      {"gone.stg", [](const std::string&) {}, std::strerror(ENOENT)},
      {"folder.stg", [](const std::string& p) { fs::create_directory(p); }, std::strerror(EISDIR)},
      {"pipe.stg", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "Not a regular file"},
      {"zero.stg", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "Not a regular file"},
      {"loop.stg", [](const std::string& p) { fs::create_symlink(p, p); }, std::strerror(ELOOP)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    c.make(file);
    GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
    EXPECT_EQ(App().OpenDocumentFile(file), nullptr);
    GuiPump(2);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find(file), std::string::npos) << answers.messages[0];
    EXPECT_NE(answers.messages[0].find(c.reason), std::string::npos) << answers.messages[0];
    EXPECT_TRUE(App().DocManager()->GetDocumentsVector().empty());
  }
}

}  // namespace
