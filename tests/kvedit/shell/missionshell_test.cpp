// The mission's dialogs as its core asks for them. The test run from the mission's window:
// command 27140 with its dialog answered starts the game program with the mission's arguments; a
// missing program is reported with its path; the dialogs offer the human players only and share
// the player chosen. The generation, player, import and properties dialogs answer the core.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/bmpcbox.h>
#include <wx/filedlg.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "editor/records/descriptor.h"
#include "editor/tools/tools.h"
#include "kvedit/dlg_mission.h"
#include "kvedit/dlg_player.h"
#include "kvedit/dlg_testrun.h"
#include "kvedit/missiondoc.h"
#include "kvedit/missionshell.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/screen.h"

namespace {

using kvedtest::App;
namespace fs = std::filesystem;

std::vector<std::string> Entries(wxBitmapComboBox* box) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < box->GetCount(); ++i) out.push_back(box->GetString(i).utf8_string());
  return out;
}

class MissionShellTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    // Players 0 and 2 are people, 1 a computer player.
    mission = sample.game + "/CUSTOM/run.nvd";
    CEditDoc core;
    core.SetAutoDelete(false);
    ASSERT_TRUE(core.OnNewDocument(edtest::NewMission(16, 16, "REEF")));
    core.Descriptor()->AddPlayer(0, 1, 2, 2, 0, 0, nullptr);
    core.Descriptor()->AddPlayer(1, 2, 8, 8, 0, 1, nullptr);
    core.Descriptor()->AddPlayer(2, 3, 12, 12, 0, 0, nullptr);
    ASSERT_TRUE(core.OnSaveDocument(mission));
    program = sample.game + "/KV.EXE";
    args = sample.game + "/KV.EXE.args";
  }
  void TearDown() override {
    for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
    App().DocManager()->CloseDocuments(true);
    kvedtest::EditorTest::TearDown();
  }
  // A game program that writes its arguments, one a line, beside itself.
  void WriteFakeGame() {
    kvtest::writeFile(program,
                      "#!/bin/sh\n"
                      "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                      "mv \"$0.tmp\" \"$0.args\"\n");
    ::chmod(program.c_str(), 0755);
  }
  // The arguments the fake game got (waits for it a few seconds), then forgets them.
  std::vector<std::string> GameArgs() {
    for (int i = 0; i < 500 && !fs::exists(args); ++i) {
      GuiPump(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    if (!fs::exists(args)) return lines;
    const std::string text = kvtest::readFile(args);
    fs::remove(args);
    size_t at = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', at)) {
      lines.push_back(text.substr(at, nl - at));
      at = nl + 1;
    }
    return lines;
  }
  CMissionDocument* Open() {
    auto* doc = dynamic_cast<CMissionDocument*>(App().OpenDocumentFile(mission));
    GuiPump();
    return doc;
  }
  // Command 27140 as the mission's window receives it.
  static void TestRunCommand(CMissionDocument* doc) {
    wxCommandEvent run(wxEVT_MENU, 27140);
    doc->GetFirstView()->GetFrame()->GetEventHandler()->ProcessEvent(run);
  }

  std::string mission, program, args;
};

// Chooses the player of `slot` (and with the test-run dialog its three choices) and clicks OK;
// message boxes are acknowledged. `offered` gets the players listed, `preselected` the one chosen
// when the dialog came.
struct RunAnswers {
  int slot = 0;
  int choices[3] = {0, 0, 0};
  std::vector<std::string> offered;
  int preselected = -2;
  std::string snapshot;

  GuiModalAnswers::Answer operator()() {
    return [this](wxDialog* d) {
      auto* dialog = dynamic_cast<CTestPlayerDlg*>(d);
      if (dialog == nullptr) return int(wxID_OK);
      wxBitmapComboBox* box = dialog->Players();
      offered = Entries(box);
      preselected = box->GetSelection();
      for (unsigned i = 0; i < box->GetCount(); ++i)
        if (reinterpret_cast<intptr_t>(box->GetClientData(i)) == slot) box->SetSelection(i);
      const int ids[3] = {26435, 26439, 26485};
      for (int i = 0; i < 3; ++i)
        if (auto* radio = dynamic_cast<wxRadioBox*>(d->FindWindow(ids[i])))
          radio->SetSelection(choices[i]);
      if (!snapshot.empty()) GuiSnapshotDialog(d, snapshot);
      d->SetReturnCode(0);
      GuiClick(d->FindWindow(wxID_OK));
      return d->GetReturnCode() == wxID_OK ? int(wxID_OK) : int(wxID_CANCEL);
    };
  }
};

TEST_F(MissionShellTest, TheCommandStartsTheGameOnTheMissionForThePlayerChosen) {
  WriteFakeGame();
  CMissionDocument* doc = Open();
  ASSERT_NE(doc, nullptr);
  RunAnswers run;
  run.slot = 2;
  run.choices[0] = 1, run.choices[1] = 3, run.choices[2] = 2;
  run.snapshot = "kvedit_testrun_26087";
  {
    GuiModalAnswers answers(run());
    TestRunCommand(doc);
    EXPECT_EQ(answers.messages, std::vector<std::string>{""});
  }
  // The computer player is not offered.
  EXPECT_EQ(run.offered,
            (std::vector<std::string>{"Player 0: First side", "Player 2: Third side"}));
  EXPECT_EQ(GameArgs(), (std::vector<std::string>{program, "/gm320CUSTOM\\run"}));
}

TEST_F(MissionShellTest, ThePlayerChosenInOneDialogIsPreselectedInTheOther) {
  WriteFakeGame();
  CMissionDocument* doc = Open();
  ASSERT_NE(doc, nullptr);
  // The tree's run of the main task list: dialog 27014, then the game for that player's side.
  RunAnswers pick;
  pick.slot = 2;
  {
    GuiModalAnswers answers(pick());
    doc->Model()->TestRunItem(2, "TASKPLAY");
  }
  EXPECT_EQ(pick.preselected, 0);
  EXPECT_EQ(GameArgs(), (std::vector<std::string>{program, "/P30CUSTOM\\run"}));
  RunAnswers run;
  run.slot = 0;
  {
    GuiModalAnswers answers(run());
    TestRunCommand(doc);
  }
  EXPECT_EQ(run.preselected, 1);  // player 2, the second listed
  EXPECT_EQ(GameArgs(), (std::vector<std::string>{program, "/Gb000CUSTOM\\run"}));
  RunAnswers again;
  again.slot = 0;
  {
    GuiModalAnswers answers(again());
    doc->Model()->TestRunItem(3, "Part2");
  }
  EXPECT_EQ(again.preselected, 0);
  EXPECT_EQ(GameArgs(),
            (std::vector<std::string>{program, "/E10CUSTOM\\run", "Part2", "DESCRIPTION"}));
}

TEST_F(MissionShellTest, AMissingGameProgramIsReportedWithItsPath) {
  CMissionDocument* doc = Open();
  ASSERT_NE(doc, nullptr);
  RunAnswers run;
  GuiModalAnswers answers(run());
  TestRunCommand(doc);
  ASSERT_EQ(answers.messages.size(), 2u);
  EXPECT_EQ(answers.messages[1], ErrorReportText({36, 0, 0, program.c_str(), 0}));
  EXPECT_NE(answers.messages[1].find(program), std::string::npos);
}

int ClickOk(wxDialog* d) {
  d->SetReturnCode(0);
  GuiClick(d->FindWindow(wxID_OK));
  return d->GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

TEST_F(MissionShellTest, GenerationAndPlayerDialogsAnswerTheCore) {
  CMissionDocument* doc = Open();
  ASSERT_NE(doc, nullptr);
  IDocShell& shell = MissionDocShell();
  std::vector<std::string> met;
  GuiModalAnswers answers([&](wxDialog* d) {
    met.push_back(d->GetName().utf8_string());
    if (dynamic_cast<CGenerateDlg*>(d) != nullptr)
      dynamic_cast<wxTextCtrl*>(d->FindWindow(26416))->SetValue("3");
    if (dynamic_cast<CPlayerDlg*>(d) != nullptr) GuiSnapshotDialog(d, "kvedit_shell_26007");
    return ClickOk(d);
  });
  int players = -1, option = -1;
  ASSERT_TRUE(shell.Generate(players, option));
  EXPECT_EQ(players, 3);
  EXPECT_EQ(option, 1);
  // A new player of the active mission: slots 0 to 2 are used, so it starts at 3.
  int slot = 255, side = 0, kind = -1;
  std::string name = "x";
  ASSERT_TRUE(shell.Player(slot, side, kind, name));
  EXPECT_EQ(slot, 3);
  EXPECT_EQ(side, 1);
  EXPECT_EQ(met, (std::vector<std::string>{"dlg_26074", "dlg_26007"}));
  // Without an open mission there is no player to edit: nothing is shown.
  App().DocManager()->CloseDocuments(true);
  GuiPump();
  EXPECT_FALSE(shell.Player(slot, side, kind, name));
  EXPECT_EQ(met.size(), 2u);
}

TEST_F(MissionShellTest, TheImportDialogGivesItsFileAndPropertiesWaitForTheirWindow) {
  const std::string list = sample.game + "/texts.txt";
  kvtest::writeFile(list, "00001,One\n");
  IDocShell& shell = MissionDocShell();
  std::string path;
  bool append = true;
  {
    GuiModalAnswers answers([](wxDialog*) { return int(wxID_CANCEL); });
    EXPECT_FALSE(shell.ImportFile(path, append));
  }
  {
    const GuiModalAnswers::Answer choose = kvedtest::ChooseFile(list, wxID_CANCEL);
    GuiModalAnswers answers([&](wxDialog* d) {
      if (auto* files = dynamic_cast<wxFileDialog*>(d)) {
        EXPECT_EQ(files->GetWildcard(), "Text files|*.[tT][xX][tT]|All files|*");
      }
      return choose(d);
    });
    ASSERT_TRUE(shell.ImportFile(path, append));
  }
  EXPECT_EQ(path, list);
  EXPECT_FALSE(append);  // the box starts cleared
  // No object, no property dialog; another opener takes the editor's place.
  EXPECT_FALSE(shell.ObjectProperties(nullptr));
  int asked = 0;
  MissionShellSetObjectProperties([&](CMapObj*) { return ++asked > 0; });
  EXPECT_TRUE(shell.ObjectProperties(nullptr));
  MissionShellSetObjectProperties(nullptr);
  EXPECT_EQ(asked, 1);
}

TEST_F(MissionShellTest, ThePropertiesCommandOpensTheSheetOnTheMission) {
  CMissionDocument* doc = Open();
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(doc->IsModified());
  std::vector<std::string> met;
  {
    GuiModalAnswers answers([&](wxDialog* d) {
      met.push_back(d->GetName().utf8_string());
      if (dynamic_cast<CMissionSheet*>(d) == nullptr) return int(wxID_CANCEL);
      GuiSnapshotDialog(d, "kvedit_shell_26021");
      return ClickOk(d);
    });
    wxCommandEvent properties(wxEVT_MENU, 27055);
    doc->GetFirstView()->GetFrame()->GetEventHandler()->ProcessEvent(properties);
  }
  ASSERT_EQ(met.size(), 1u);
  // OK marks the mission, changed or not.
  EXPECT_TRUE(doc->IsModified());
}

}  // namespace
