// The test run: the game program's command line for each kind of run, the folders a mission may
// lie in, and what stops a run.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/editor/mission/missionfixture.h"

namespace mtest {
namespace {

class TestRun : public MissionTest {
 protected:
  void SetUp() override {
    MissionTest::SetUp();
    // A game program that writes its arguments, one a line, and renames the list into place.
    program = dir.file("KV.EXE");
    out = dir.file("argv");
    std::ofstream s(program);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out
      << ".tmp' && mv '" << out << ".tmp' '" << out << "'\n";
    s.close();
    ::chmod(program.c_str(), 0755);
    oldProgram_ = Game().env.gameProgram;
    Game().env.gameProgram = program;
  }
  void TearDown() override {
    Game().env.gameProgram = oldProgram_;
    MissionTest::TearDown();
  }

  // The arguments the program was started with (after its own name); empty when it did not run
  // within two seconds.
  std::vector<std::string> started() {
    for (int i = 0; i < 200 && ::access(out.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> args;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) args.push_back(line);
    ::unlink(out.c_str());
    return args;
  }

  kvtest::TempDir dir;
  std::string program, out;

 private:
  std::string oldProgram_;
};

TEST_F(TestRun, EachKindOfRunGivesTheGameItsCommandLine) {
  auto doc = newMission();
  doc->SetPathName(Game().mainPath + "Custom/Reef.nvd", false);
  doc->RunOptions() = {1, 3, 2, 4};  // g, 3, m, player 4
  struct Case {
    int type;
    std::vector<std::string> argv;
  } cases[] = {
      {1, {"/gm340Custom\\Reef"}},
      {2, {"/P20Custom\\Reef"}},
      {3, {"/E20Custom\\Reef", "Part2", "DESCRIPTION"}},
  };
  for (const Case& c : cases) {
    doc->RunGame(c.type, "Part2", 2);
    EXPECT_EQ(started(), c.argv) << c.type;
  }
  EXPECT_TRUE(takeShown().empty());
}

TEST_F(TestRun, TheMissionMustLieDirectlyInTheGamesMissionFolders) {
  auto doc = newMission();
  doc->RunOptions() = {0, 0, 0, 1};
  const std::string custom = Game().mainPath + "CUSTOM/";
  struct Case {
    std::string path;
    std::string argv;  // empty: refused with 51
  } cases[] = {
      {Game().mainPath + "custom\\Reef.nvd", "/Gb010custom\\Reef"},
      {Game().mainPath + "MISSIONS/Deep.nvd", "/Gb010MISSIONS\\Deep"},
      {custom + "sub/Reef.nvd", ""},
      {"/elsewhere/Reef.nvd", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    doc->SetPathName(c.path, false);
    doc->RunGame(1, "", 0);
    if (c.argv.empty()) {
      const auto shown = takeShown();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].rfind(EditorErrorString(51).substr(0, 10), 0), 0u) << shown[0];
    } else {
      EXPECT_EQ(started(), std::vector<std::string>{c.argv});
      EXPECT_TRUE(takeShown().empty());
    }
  }
}

TEST_F(TestRun, WhatStopsARun) {
  auto doc = newMission();
  doc->SetPathName(customPath("Reef"), false);

  // No player chosen: 52, from the dialog's OK and from the run itself.
  doc->RunOptions().testPlayer = PLR_NONE;
  EXPECT_FALSE(CEditDoc::TestRunAccept(doc->RunOptions()));
  doc->RunGame(1, "", 0);
  auto shown = takeShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], EditorErrorString(52));
  EXPECT_EQ(shown[1], EditorErrorString(52));

  // A missing program: 36 with its path.
  Game().env.gameProgram = dir.file("NONE.EXE");
  doc->RunGame(2, "", 1);
  shown = takeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(dir.file("NONE.EXE")), std::string::npos) << shown[0];
  Game().env.gameProgram = program;

  // A modified mission asks first; No starts nothing, not even the dialog.
  doc->SetModifiedFlag(true);
  ui.answers.push_back(Ui::No);
  doc->OnTestRun();
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_EQ(::access(out.c_str(), F_OK), -1);

  // Yes saves, shows the dialog, and runs with what it chose.
  ui.answers.push_back(Ui::Yes);
  shell.testRun = [](CEditDoc&, TestRunOptions& o, bool) {
    o = {0, 7, 1, 3};
    return true;
  };
  doc->OnTestRun();
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(shell.calls, std::vector<std::string>{"testrun"});
  EXPECT_EQ(started(), std::vector<std::string>{"/Gs730CUSTOM\\Reef"});
}

}  // namespace
}  // namespace mtest
