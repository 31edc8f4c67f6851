// Start-up on the sample game and its failures, the splash, the guarded dispatch of events and
// the crash box.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/aui/aui.h>
#include <wx/statusbr.h>

#include "editor/records/descriptor.h"
#include "editor/tools/tools.h"
#include "kvedit/bars.h"
#include "kvedit/canvas.h"
#include "kvedit/guard.h"
#include "kvedit/splash.h"
#include "kvedit/treebar.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "mediacache/rdbload.h"
#include "platform/strtable.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/screen.h"

wxApp* GuiTestMakeApp() { return new kvedtest::EditorTestApp; }

namespace {

using kvedtest::App;
using kvedtest::EditorTest;
using kvedtest::ScopedEnv;

TEST_F(EditorTest, StartsOnTheSampleGameWithItsBars) {
  ASSERT_TRUE(Start());
  CMainFrame& frame = Frame();
  EXPECT_TRUE(frame.IsShown());
  EXPECT_EQ(CSplashWindow::Current(), nullptr);  // gone at the end of start-up
  for (const char* pane : {"toolbar", "docselect", "treebar", "levelbar"})
    EXPECT_TRUE(frame.Aui().GetPane(pane).IsShown()) << pane;
  EXPECT_EQ(frame.GetPaneSet(), CMainFrame::kIdlePanes);
  EXPECT_EQ(frame.GetStatusBar()->GetStatusText(0), "Ready");
  // The tree bar's preview shows the logo: its ring is drawn in the sample palette's blues.
  CTreeBar* bar = frame.TreeBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_GE(bar->LogoShows(), 1);
  const wxImage& logo = bar->Preview()->Picture();
  EXPECT_GT(logo.GetBlue(64, 20), logo.GetRed(64, 20));
  EXPECT_NE(App().DbInter(), nullptr);
  EXPECT_NE(App().CacheControlG(), nullptr);
  GuiSnapshot(&frame, "kvedit_frame");
  GuiSnapshot(bar, "kvedit_treebar");
}

// The sample game's mission, made at build by the map generator, reads back whole.
TEST_F(EditorTest, TheSampleGameHoldsAGeneratedMission) {
  RdbPtr db = cRdb32::New((sample.game + "/CUSTOM/reef").c_str(), RDB_READ);
  ASSERT_TRUE(db);
  CDescriptor desc;
  ASSERT_EQ(desc.Load(db.get()), 1);
  EXPECT_EQ(desc.Width(), 64);
  EXPECT_EQ(desc.PlayerCount(), 2);
}

// Each broken part of the game makes the start fail after its box: the missing string table
// (message 0 with the loader's reason), settings (56), Editor database and INTER (54) and a
// palette that cannot be made (57).
TEST(StartFailures, EachShowsItsMessageAndEndsTheStart) {
  struct Case {
    const char* what;
    int message;  // error box message, -1 for the string table's
  } cases[] = {{"string table", -1}, {"settings", 56}, {"Editor", 54}, {"INTER", 54},
               {"PAL_APP", 57}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvedtest::SampleGame sample;
    std::unique_ptr<ScopedEnv> env;
    const std::string what = c.what;
    if (what == "string table") env = std::make_unique<ScopedEnv>("KV_STRING", sample.tmp.file("none.txt"));
    if (what == "settings") kvtest::writeFile(sample.config + "/settings.conf", "");
    if (what == "Editor") sample.RemovePair("DATA/Editor");
    if (what == "INTER") sample.RemovePair("SYSTEM/INTER");
    if (what == "PAL_APP") {
      RdbPtr db = cRdb32::New((sample.game + "/DATA/Editor").c_str(), RDB_WRITE);
      ASSERT_TRUE(db);
      db->RecDel(M_BMP, "PAL_APP");
      db->Close();
    }
    GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
    EXPECT_FALSE(App().Start({}));
    EXPECT_EQ(App().MainFrame(), nullptr);
    ASSERT_EQ(answers.messages.size(), 1u);
    if (c.message >= 0) {
      EXPECT_EQ(answers.messages[0], EditorErrorString(c.message));
    } else {
      EXPECT_NE(answers.messages[0].find(EditorErrorString(0)), std::string::npos);
      EXPECT_NE(answers.messages[0].find("none.txt"), std::string::npos);
    }
    App().Stop();
    GuiPump(2);
  }
}

TEST_F(EditorTest, AKeyPressHidesTheSplashAndIsEaten) {
  ASSERT_TRUE(Start());
  // The sample's picture, as the start shows it.
  RdbData record = rdbGetBmp(App().DbEditor(), "SPLASH", RDB_LOAD_COPY, 1);
  DibPtr picture(static_cast<Dib*>(memAlloc(record.size())));
  std::memcpy(picture.get(), record.data(), record.size());
  CSplashWindow::EnableSplash(true);
  CSplashWindow::ShowSplash(&Frame(), std::move(picture));
  CSplashWindow* splash = CSplashWindow::Current();
  ASSERT_NE(splash, nullptr);
  // Start-up goes on at once without the event loop: the picture is on the screen when the
  // splash has been shown, centred over the frame.
  const wxImage shown = kvedtest::ScreenOf(splash, "kvedit_splash");
  ASSERT_TRUE(shown.IsOk());
  EXPECT_EQ(shown.GetWidth(), 400);
  EXPECT_GT(shown.GetBlue(10, 200), shown.GetRed(10, 200) + 40);  // the sea
  const wxRect frame = Frame().GetScreenRect(), box = splash->GetScreenRect();
  EXPECT_NEAR(box.x + box.width / 2, frame.x + frame.width / 2, 2);
  EXPECT_NEAR(box.y + box.height / 2, frame.y + frame.height / 2, 2);
  int keys = 0;
  Frame().Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent&) { ++keys; });
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = 'A';
  key.SetEventObject(&Frame());
  Frame().GetEventHandler()->ProcessEvent(key);
  EXPECT_EQ(CSplashWindow::Current(), nullptr);
  EXPECT_EQ(keys, 0);
  // With the splash gone, keys arrive again.
  wxKeyEvent again(wxEVT_KEY_DOWN);
  again.SetEventObject(&Frame());
  Frame().GetEventHandler()->ProcessEvent(again);
  EXPECT_EQ(keys, 1);
  // Over a frame that is not shown yet (the start shows it maximised next): centred on the
  // display, where that frame will be.
  wxFrame hidden(nullptr, wxID_ANY, "", wxPoint(0, 0), wxSize(300, 200));
  CSplashWindow::ShowSplash(&hidden, DibPtr(dibCreate(64, 32, 8, 0, 1)));
  ASSERT_NE(CSplashWindow::Current(), nullptr);
  const wxRect display = wxGetClientDisplayRect(), early = CSplashWindow::Current()->GetScreenRect();
  EXPECT_NEAR(early.x + early.width / 2, display.x + display.width / 2, 2);
  EXPECT_NEAR(early.y + early.height / 2, display.y + display.height / 2, 2);
  CSplashWindow::HideSplash();
}

TEST_F(EditorTest, AnErrorBoxHidesTheSplashFirst) {
  ASSERT_TRUE(Start());
  CSplashWindow::EnableSplash(true);
  CSplashWindow::ShowSplash(&Frame(), DibPtr(dibCreate(64, 32, 8, 0, 1)));
  bool splashUp = true;
  GuiModalAnswers answers([&](wxDialog*) {
    splashUp = CSplashWindow::Current() != nullptr;
    return wxID_OK;
  });
  ReportError({54, 0, 0, nullptr, 0});
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_FALSE(splashUp);
}

TEST_F(EditorTest, ACodeRaisedInAHandlerEndsThatEventOnly) {
  ASSERT_TRUE(Start());
  int after = 0;
  Frame().Bind(wxEVT_MENU, [](wxCommandEvent&) { EXC_THROW(ERR_INVDATA); }, 30001);
  Frame().Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++after; }, 30002);
  for (int id : {30001, 30002, 30001, 30002}) {
    wxCommandEvent command(wxEVT_MENU, id);
    Frame().GetEventHandler()->ProcessEvent(command);
  }
  EXPECT_EQ(after, 2);
  EXPECT_TRUE(Frame().IsShown());
}

TEST_F(EditorTest, ACodeReachingTheLoopIsLoggedAndShowsTheCrashBox) {
  ASSERT_TRUE(Start());
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  // A call queued to the loop runs outside any handler's frame.
  App().CallAfter([] { EXC_THROW(ERR_INVDATA); });
  EXPECT_EQ(static_cast<kvedtest::EditorTestApp&>(App()).OnRun(), KVEDIT_EXIT_CRASHED);
  ASSERT_EQ(answers.titles.size(), 1u);
  EXPECT_EQ(answers.titles[0], "Error!");
  EXPECT_EQ(answers.messages[0].rfind("An error has occured.\nPlease send the KVEDIT.LOG to ", 0), 0u);
  App().Stop();
  const std::string log = kvtest::readFile(sample.game + "/KvEdit.log");
  EXPECT_NE(log.find("CEditorApp::Run"), std::string::npos);
}

TEST_F(EditorTest, TheCrashBoxNamesTheSupportAddressOfTheSettings) {
  kvtest::writeFile(sample.config + "/settings.conf",
                    kvtest::readFile(sample.config + "/settings.conf") +
                        "[SOFTWARE/Corvane/KvEdit/Settings]\n"
                        "\"Support Address\" = string \"help@example.org\"\n");
  EXPECT_EQ(CrashBoxText().utf8_string(),
            "An error has occured.\nPlease send the KVEDIT.LOG to help@example.org");
}

TEST_F(EditorTest, AProcessorFaultWritesTheDumpAndALineOnStderr) {
  ASSERT_TRUE(Start());
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(err[1], 2);
    InstallFaultHandler();
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    _exit(0);
  }
  close(err[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_NE(text.find("KvEdit: processor fault"), std::string::npos);
  App().Stop();
  EXPECT_NE(kvtest::readFile(sample.game + "/KvEdit.log").find("Exception"), std::string::npos);
}

TEST(CommandLine, OptionsAndFiles) {
  const char* argv[] = {"kvedit", "--quit-after-start", "a.wrs", "b.nvd"};
  CEditorApp::Options o = CEditorApp::ParseCommandLine(4, const_cast<char**>(argv));
  EXPECT_TRUE(o.quitAfterStart);
  EXPECT_FALSE(o.help);
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.wrs", "b.nvd"}));
  const char* bad[] = {"kvedit", "--frobnicate"};
  EXPECT_FALSE(CEditorApp::ParseCommandLine(2, const_cast<char**>(bad)).error.empty());
}

}  // namespace
