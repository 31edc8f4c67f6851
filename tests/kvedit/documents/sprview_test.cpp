// The sprite-script window: the compiler's answer arriving on the user-interface thread, an
// error's line selected in the user's text, and a compiler that ends without a report.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>

#include "editor/doc/media.h"
#include "editor/doc/tempdb.h"
#include "editor/tools/tools.h"
#include "kvedit/sprview.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/sheettest.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::App;

using kvedtest::WorkMission;

class SprViewTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(mission.db);
    media.Load(&mission, nullptr);
    entry = media.Import(M_SPR, nullptr, "TANK");
    ASSERT_NE(entry, nullptr);
  }
  void TearDown() override {
    for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
    App().DocManager()->CloseDocuments(true);
    kvedtest::EditorTest::TearDown();
  }
  // A compiler of our own: writes `report` (when given) to its report descriptor.
  SprCompileEnv Env(const std::string& report) {
    const std::string data = dir.file("report.bin"), prog = dir.file("fakec");
    kvtest::writeFile(data, report);
    kvtest::writeFile(prog, report.empty() ? "#!/bin/sh\nexit 3\n"
                                           : "#!/bin/sh\ncat '" + data +
                                                 "' > /proc/self/fd/${2#/H}\n");
    ::chmod(prog.c_str(), 0755);
    SprCompileEnv env = SprEnv();
    env.program = prog;
    env.mainPath = env.instPath = dir.path() + "/";
    return env;
  }
  static std::string Report(int32_t code, int32_t line, const std::string& text) {
    std::string m(8 + 268, '\0');
    auto* p = reinterpret_cast<uint8_t*>(m.data());
    kv::putU32(p, RP_REPORT_ID);
    kv::putU32(p + 4, RP_REPORT_SIZE);
    kv::putI32(p + 8, code);
    kv::putI32(p + 12, line);
    std::memcpy(p + 16, text.data(), text.size());
    return m;
  }
  // Compile command, then the answer's wait.
  static void Compile(CSprDocument* doc) {
    wxCommandEvent compile(wxEVT_MENU, 27209);
    doc->View()->ProcessEvent(compile);
    ASSERT_TRUE(doc->Model()->CompileRunning());
    for (int i = 0; i < 500 && doc->Model()->CompileRunning(); ++i) {
      wxMilliSleep(10);
      GuiPump(1);
    }
    EXPECT_FALSE(doc->Model()->CompileRunning());
  }

  kvtest::TempDir dir;
  WorkMission mission;
  CMediaManager media;
  SprMediaEntry* entry = nullptr;
};

TEST_F(SprViewTest, AnErrorReportedOnLine12SelectsTheUsersFourthLine) {
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  CSprDocument* doc =
      OpenSprDoc(App().DocManager(), &mission, entry, Env(Report(-5, 12, " (setribb)")));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(OpenSprDoc(App().DocManager(), &mission, entry, SprEnv()), doc);
  doc->View()->Text()->SetText("source(\"a.bmp\")\nputspr(1)\nputspr(2)\nsetribb(1)\nputspr(3)\n");
  EXPECT_TRUE(doc->IsModified());
  ASSERT_TRUE(answers.messages.empty()) << answers.messages[0];
  Compile(doc);
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_NE(answers.messages[0].find("(setribb)"), std::string::npos);
  wxStyledTextCtrl* text = doc->View()->Text();
  EXPECT_EQ(text->LineFromPosition(text->GetSelectionStart()), 3);
  EXPECT_EQ(text->GetSelectedText().utf8_string(), "setribb(1)\n");
  GuiSnapshot(doc->View()->GetFrame(), "kvedit_sprite_script");
}

TEST_F(SprViewTest, ACompilerEndingWithoutAReportShowsCode37AndTheNextCompileRuns) {
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  CSprDocument* doc = OpenSprDoc(App().DocManager(), &mission, entry, Env(""));
  ASSERT_NE(doc, nullptr);
  doc->View()->Text()->SetText("putspr(1)\n");
  ASSERT_TRUE(answers.messages.empty()) << answers.messages[0];
  Compile(doc);
  ASSERT_EQ(answers.messages.size(), 1u);
  // Message 37 with the compiler's exit status.
  EXPECT_EQ(answers.messages[0].rfind(EditorErrorString(37), 0), 0u) << answers.messages[0];
  EXPECT_NE(answers.messages[0].find(": 3"), std::string::npos) << answers.messages[0];
  Compile(doc);
  EXPECT_EQ(answers.messages.size(), 2u);
}


// A mission that closes takes its sprite windows with it; none is left over the freed mission.
TEST_F(SprViewTest, TheMissionsCloseClosesItsSpriteWindow) {
  CSprDocument* doc = OpenSprDoc(App().DocManager(), &mission, entry, SprEnv());
  ASSERT_NE(doc, nullptr);
  doc->View()->Text()->SetText("putspr(1)\n");
  media.CloseDocs();
  GuiPump(2);
  for (wxDocument* d : App().DocManager()->GetDocumentsVector())
    EXPECT_EQ(dynamic_cast<CSprDocument*>(d), nullptr);
  EXPECT_EQ(entry->doc, nullptr);
}

// The mission's save and close store what is typed in an open sprite window (not the text the
// window opened with), and a window opened and left alone does not mark the mission modified.
TEST_F(SprViewTest, TheMissionsSaveAndCloseStoreTheTypedText) {
  auto stored = [&] {
    SArrPtr pieces = rdbSArrLoad(mission.db.get(), "SPR_TANK", 0);
    return pieces ? StreamInLines(pieces.get()) : std::string();
  };
  CSprDocument* doc = OpenSprDoc(App().DocManager(), &mission, entry, SprEnv());
  ASSERT_NE(doc, nullptr);
  mission.modified = false;  // the import marked it
  EXPECT_EQ(media.CanClose(), 1);
  EXPECT_FALSE(mission.modified);
  doc->View()->Text()->SetText("putspr(1)\n");
  ASSERT_EQ(media.SaveDocs(), 1);
  EXPECT_EQ(stored(), "putspr(1)\n");
  EXPECT_TRUE(mission.modified);
  EXPECT_FALSE(doc->IsModified());
  mission.modified = false;
  doc->View()->Text()->AppendText("putspr(2)\n");
  ASSERT_EQ(media.CanClose(), 1);
  EXPECT_EQ(stored(), "putspr(1)\nputspr(2)\n");
  EXPECT_TRUE(mission.modified);
}

}  // namespace
