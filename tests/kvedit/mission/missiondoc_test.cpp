// The mission's document window: open, change, save and reopen through the window's document;
// the save dialogs' Cancel and copy; the recent files with and without a workspace; a changed
// mission opened again; the frame's status and palette messages.
#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/statusbr.h>

#include <filesystem>

#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "editor/shell/appconfig.h"
#include "kvedit/missiondoc.h"
#include "kvedit/treebar.h"
#include "platform/settings.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::App;
namespace fs = std::filesystem;

class MissionDocTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    // A small mission of our own on a texture set of our own, saved by the core.
    edtest::WriteMissionTextureSet(sample.game + "/SYSTEM", "TEXSET");
    reef = missions.file("reef.nvd");
    CEditDoc core;
    core.SetAutoDelete(false);
    ASSERT_TRUE(core.OnNewDocument(edtest::NewMission(16, 16)));
    ASSERT_TRUE(core.OnSaveDocument(reef));
  }
  void TearDown() override {
    for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
    App().DocManager()->CloseDocuments(true);
    kvedtest::EditorTest::TearDown();
  }
  CMissionDocument* Open(const std::string& path) {
    auto* doc = dynamic_cast<CMissionDocument*>(App().OpenDocumentFile(path));
    GuiPump();
    return doc;
  }
  std::vector<CMissionDocument*> Missions() {
    std::vector<CMissionDocument*> all;
    for (wxDocument* d : App().DocManager()->GetDocumentsVector())
      if (auto* m = dynamic_cast<CMissionDocument*>(d)) all.push_back(m);
    return all;
  }
  std::vector<std::string> Recent() {
    std::vector<std::string> files;
    wxFileHistory* h = App().DocManager()->GetFileHistory();
    for (size_t i = 0; h && i < h->GetCount(); ++i) files.push_back(h->GetHistoryFile(i).utf8_string());
    return files;
  }
  // Answers the save dialogs with `path` (empty: Cancel) and message boxes with `box`.
  static GuiModalAnswers::Answer Dialogs(const std::string& path, int box = wxID_CANCEL) {
    return [path, box](wxDialog* d) {
      auto* files = dynamic_cast<wxFileDialog*>(d);
      if (files == nullptr) return box;
      if (path.empty()) return int(wxID_CANCEL);
      files->SetPath(wxString::FromUTF8(path));
      return int(wxID_OK);
    };
  }

  // The core writes the pair with upper-case extensions.
  static bool Written(const std::string& path) {
    return fs::exists(fs::path(path).replace_extension(".NVD"));
  }
  kvtest::TempDir missions;
  kvtest::TempDir out;
  std::string reef;
};

TEST_F(MissionDocTest, ChangeMarksTheTitleSaveClearsItAndReopenGivesTheSavedRecords) {
  CMissionDocument* doc = Open(reef);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(App().MapTemplate(), doc->GetDocumentTemplate());
  EXPECT_EQ(doc->GetTitle(), "[reef] ");
  EXPECT_FALSE(doc->IsModified());
  GuiSnapshot(&Frame(), "kvedit_mission_open");

  doc->Model()->SetMissionTitle("Deep reef");
  doc->Model()->SetModifiedFlag(true);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->GetTitle(), "[reef*] ");
  EXPECT_EQ(doc->GetFirstView()->GetFrame()->GetLabel(), "[reef*] ");
  ASSERT_TRUE(doc->Save());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetTitle(), "[reef] ");

  ASSERT_TRUE(App().DocManager()->CloseDocument(doc, true));
  CMissionDocument* again = Open(reef);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Model()->MissionTitle(), "Deep reef");
  EXPECT_FALSE(again->IsModified());
  // Opened and saved outside a workspace: the recent files have it, in the store as well.
  ASSERT_FALSE(Recent().empty());
  EXPECT_EQ(Recent().front(), reef);
  std::string stored;
  EXPECT_EQ(kv::settingsStore().getString(std::string(EDITOR_PROFILE_KEY) + "\\Recent File List",
                                          "File1", 0, &stored), 0);
  EXPECT_EQ(stored, reef);
}

TEST_F(MissionDocTest, SaveAsCancelWritesNothingAndACopyKeepsPathAndTitle) {
  CMissionDocument* doc = Open(reef);
  ASSERT_NE(doc, nullptr);
  doc->Model()->SetModifiedFlag(true);
  {
    GuiModalAnswers answers(Dialogs(""));
    EXPECT_FALSE(doc->SaveAs());
    EXPECT_EQ(answers.titles.size(), 1u);
  }
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(fs::is_empty(out.path()));

  // The copy dialog answered with its box cleared: a partial copy; path and title stay.
  struct CopyShell : IDocShell {
    std::string path;
    bool SaveCopy(std::string& p, int& full) override {
      p = path;
      full = 0;
      return true;
    }
    bool TestRun(CEditDoc&, TestRunOptions&, bool) override { return false; }
    bool Generate(int&, int&) override { return false; }
    bool NewTextureSet(std::string&) override { return false; }
    bool Player(int&, int&, int&, std::string&) override { return false; }
    bool ObjectProperties(CMapObj*) override { return false; }
    bool ImportFile(std::string&, bool&) override { return false; }
    void CloseStringDoc(CEditStringDoc*) override {}
  } shell;
  const std::string copy = out.file("copy.nvd");
  shell.path = copy;
  IDocShell* previous = DocShellSet(&shell);
  wxCommandEvent command(wxEVT_MENU, 27277);
  doc->ProcessEvent(command);
  DocShellSet(previous);
  ASSERT_TRUE(Written(copy));
  // The box's choice held for that copy only.
  EXPECT_EQ(doc->Model()->FullSave(), 1);
  EXPECT_EQ(doc->Model()->PathName(), reef);
  EXPECT_EQ(doc->GetTitle(), "[reef*] ");
  EXPECT_TRUE(doc->IsModified());
  for (const std::string& f : Recent()) EXPECT_NE(f, copy);
}

TEST_F(MissionDocTest, WithAWorkspaceOpenASaveElsewhereKeepsThePathAndTheRecentFiles) {
  // Opening a workspace closes the missions opened on their own: this one opens from a
  // workspace that lists it.
  const std::string workspace = missions.file("reef.wrs");
  const std::vector<unsigned char> bytes = WsFileWrite({{1, 2, WS_FILE, reef, {}}});
  ASSERT_EQ(WriteWholeFile(workspace.c_str(), bytes.data(), bytes.size()), 0);
  bool opened = false;
  App().OpenDocumentFile(workspace, &opened);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(App().IsWorkspaceOpen());
  GuiPump(2);
  CWorkspaceTree& tree = *Frame().TreeBar()->Model();
  const WsItem item = tree.FindItemByName(reef);
  ASSERT_NE(item, WS_NONE);
  tree.Execute(27104, item);
  GuiPump(2);
  ASSERT_EQ(Missions().size(), 1u);
  CMissionDocument* doc = Missions().front();
  ASSERT_TRUE(App().IsWorkspaceOpen());
  const std::vector<std::string> before = Recent();

  const std::string elsewhere = out.file("elsewhere.nvd");
  ASSERT_TRUE(doc->DoSave(elsewhere, true));
  EXPECT_TRUE(Written(elsewhere));
  EXPECT_EQ(doc->Model()->PathName(), reef);
  EXPECT_EQ(doc->GetFilename().utf8_string(), reef);
  EXPECT_EQ(Recent(), before);
}

TEST_F(MissionDocTest, OpeningAChangedOpenMissionAsksAndCancelKeepsIt) {
  CMissionDocument* doc = Open(reef);
  ASSERT_NE(doc, nullptr);
  doc->Model()->SetMissionTitle("Unsaved");
  doc->Model()->SetModifiedFlag(true);
  {
    GuiModalAnswers answers(Dialogs("", wxID_CANCEL));
    EXPECT_EQ(App().OpenDocumentFile(reef), nullptr);
    EXPECT_EQ(answers.messages.size(), 1u);
  }
  ASSERT_EQ(Missions().size(), 1u);
  EXPECT_EQ(Missions()[0], doc);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->Model()->MissionTitle(), "Unsaved");

  // Not saving reads the file again into a fresh window.
  {
    GuiModalAnswers answers(Dialogs("", wxID_NO));
    CMissionDocument* fresh = Open(reef);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(answers.messages.size(), 1u);
    EXPECT_FALSE(fresh->IsModified());
    EXPECT_NE(fresh->Model()->MissionTitle(), "Unsaved");
  }
  EXPECT_EQ(Missions().size(), 1u);
}

TEST_F(MissionDocTest, TheFrameShowsTheStatusTextAndTakesTheMissionPalette) {
  CMissionDocument* doc = Open(reef);
  ASSERT_NE(doc, nullptr);
  Frame().SetStatusText(std::string("Reading the map"));
  EXPECT_EQ(Frame().GetStatusBar()->GetStatusText(0).utf8_string(), "Reading the map");
  doc->Model()->UpdateMainFrame();
  EXPECT_EQ(App().PalDoc(), doc->Model()->MapPalette());
}

}  // namespace
