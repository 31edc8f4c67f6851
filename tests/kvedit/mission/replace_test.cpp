// Every dialog that writes a file asks before it replaces the file the write really replaces,
// found as the write finds it: a name typed in another letter case is that file. The question
// names the file as it is on disk; No leaves the folder as it was, Yes writes that file under its
// own name. And the names a save leaves in the caption and the recent files are those on disk.
#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>

#include "editor/doc/namedlist.h"
#include "editor/doc/textlist.h"
#include "editor/shell/appconfig.h"
#include "editor/view/viewdlg.h"
#include "kvedit/dlg_newfile.h"
#include "kvedit/ids.h"
#include "kvedit/mainframe.h"
#include "kvedit/missiondoc.h"
#include "kvedit/missionshell.h"
#include "kvedit/txtdoc.h"
#include "platform/settings.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/screen.h"
#include "tests/kvedit/support/smallmission.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::App;
namespace fs = std::filesystem;

constexpr int kSaveCopy = 27277, kExport = 27129;
constexpr int kScriptRow = 3, kMissionRow = 5;  // the new-file dialog's arbiter and mission rows

class ReplaceTest : public kvedtest::SmallMissionTest {
 protected:
  // The files of `folder` with what each holds.
  static std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
      files[e.path().filename().string()] = kvtest::readFile(e.path().string());
    return files;
  }

  CMissionDocument* mission = nullptr;
};

void type(wxDialog* d, int id, const std::string& text) {
  dynamic_cast<wxTextCtrl*>(d->FindWindow(id))->SetValue(wxString::FromUTF8(text));
}

int clickOk(wxDialog* d) {
  d->SetReturnCode(0);
  GuiClick(d->FindWindow(wxID_OK));
  return d->GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

// Each dialog given a name, in another case, of a file in the folder; the question answered No,
// then Yes.
TEST_F(ReplaceTest, EveryDialogThatWritesAFileAsksAboutTheFileOnDisk) {
  using Run = std::function<void(const std::string& folder)>;
  const struct Row {
    const char* what;
    std::vector<const char*> there;  // the folder's files
    const char* typed;               // the name typed
    const char* named;               // the file the question names, which Yes replaces
    const char* offered;             // the name a file chooser offers at first
    int newFileRow;                  // the new-file dialog's kind
    Run run;
  } rows[] = {
      {"Save as", {"other.nvd", "other.nvx"}, "OTHER.NVX", "other.nvd", "", -1,
       [this](const std::string&) { mission->SaveAs(); }},
      {"Save a copy as", {"other.nvd", "other.nvx"}, "Other", "other.nvd", "", -1,
       [this](const std::string&) {
         wxCommandEvent copy(wxEVT_MENU, kSaveCopy);
         mission->ProcessEvent(copy);
       }},
      {"text list export", {"notes.txt"}, "NOTES.TXT", "notes.txt", "", -1,
       [this](const std::string& folder) {
         ExportTextList(mission->Model()->Texts()->TextList(), folder);
       }},
      {"briefing script", {"brief.txt"}, "Brief.TXT", "brief.txt", "", -1,
       [](const std::string& folder) {
         NamedList list;
         list.name = "BRIEF";
         WriteBriefingScript(list, folder);
       }},
      {"AI script, Save as", {"fleet.arb"}, "FLEET.ARB", "fleet.arb", "mine.arb", -1,
       [this](const std::string&) {
         const std::string mine = missions.file("mine.arb");
         kvtest::writeFile(mine, "// mine\n");
         auto* script = dynamic_cast<CTxtDocument*>(App().OpenDocumentFile(mine));
         ASSERT_NE(script, nullptr);
         script->SaveAs();
         script->Modify(false);
         App().DocManager()->CloseDocument(script, true);
       }},
      {"New, a mission", {"newone.NVD", "newone.NVX"}, "NEWONE", "newone.NVD", nullptr,
       kMissionRow,
       [](const std::string&) { EditorNewFile(0x3F, 0, false); }},
      {"New, an AI script", {"fleet.arb"}, "Fleet", "fleet.arb", nullptr, kScriptRow,
       [](const std::string&) { EditorNewFile(0x3F, 0, false); }},
      {"map picture export", {"gmap0.bmp"}, "GMAP0", "gmap0.bmp", nullptr, -1,
       [this](const std::string&) {
         wxCommandEvent exportMap(wxEVT_MENU, kExport);
         mission->GetFirstView()->ProcessEvent(exportMap);
       }},
  };
  mission = Open(reef);
  ASSERT_NE(mission, nullptr);
  for (const Row& r : rows) {
    for (const int answer : {wxID_NO, wxID_YES}) {
      SCOPED_TRACE(std::string(r.what) + (answer == wxID_YES ? ", Yes" : ", No"));
      kvtest::TempDir out;
      for (const char* name : r.there) kvtest::writeFile(out.file(name), "kept");
      const std::map<std::string, std::string> before = Files(out.path());
      int shown = 0;
      {
        GuiModalAnswers answers([&](wxDialog* d) -> int {
          if (dynamic_cast<wxMessageDialogBase*>(d) != nullptr) return answer;
          if (dynamic_cast<CNewDlg*>(d) != nullptr) return clickOk(d);
          const std::string typed = out.file(r.typed);
          if (auto* files = dynamic_cast<wxFileDialog*>(d)) {
            // What the chooser offers once it shows it (it reads its folder first, a while on a
            // busy machine): at first its name (none for a new file), after No the name typed.
            const bool again = ++shown > 1;
            files->Show();
            kvedtest::IdleUntil([&] {
              return again ? files->GetPath().utf8_string() == typed
                           : files->GetFilename().utf8_string() == r.offered;
            });
            const std::string name = files->GetFilename().utf8_string();
            const std::string path = files->GetPath().utf8_string();
            files->Hide();
            if (again) {
              EXPECT_EQ(path, typed);
              return int(wxID_CANCEL);
            }
            EXPECT_EQ(name, r.offered);
            return kvedtest::ChooseFile(typed)(d);
          }
          // After No the form stays: the user gives up there.
          if (++shown > 1) return wxID_CANCEL;
          if (auto* files = dynamic_cast<CNewFileDlg*>(d)) {
            files->Kinds()->SetItemState(r.newFileRow, wxLIST_STATE_SELECTED,
                                         wxLIST_STATE_SELECTED);
            GuiPump(1);
          }
          // The new-file and export dialogs: a name and a folder.
          type(d, CGenFolderDlg::IDC_NAME, r.typed);
          type(d, CGenFolderDlg::IDC_FOLDER, out.path());
          return clickOk(d);
        });
        r.run(out.path());
        std::vector<std::string> boxes;
        for (const std::string& m : answers.messages)
          if (!m.empty()) boxes.push_back(m);
        EXPECT_EQ(boxes, std::vector<std::string>{std::string(r.named) +
                                                  " already exists. Replace it?"});
      }
      const std::map<std::string, std::string> after = Files(out.path());
      std::vector<std::string> namesBefore, namesAfter;
      for (const auto& [name, text] : before) namesBefore.push_back(name);
      for (const auto& [name, text] : after) namesAfter.push_back(name);
      // No file of the typed name beside the one there.
      EXPECT_EQ(namesAfter, namesBefore);
      if (answer == wxID_NO) EXPECT_EQ(after, before);
      else EXPECT_NE(after.at(r.named), "kept");
    }
  }
}

// The recent files read at start are named as they are on disk, however the list stored them, and
// every entry is labelled one way: bare names while the files share a folder, full paths when
// they do not. So too when the same files come to the list one by one, oldest first, and when
// the newest goes again (the older ones of every row share the missions' folder).
TEST_F(ReplaceTest, TheRecentFilesAreNamedAsOnDiskAndLabelledOneWay) {
  kvtest::TempDir far;
  const std::string folder = missions.path(), there = missions.file("reef.NVD");
  const std::string other = missions.file("other.NVD"), away = far.file("far.NVD");
  for (const std::string& f : {other, away}) kvtest::writeFile(f, "kept");
  std::string upper = fs::path(folder).filename().string();
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string folderUpper = (fs::path(folder).parent_path() / upper).string();
  ASSERT_NE(folderUpper, folder);
  const struct Row {
    const char* what;
    std::vector<std::string> stored;  // newest first
    std::vector<std::string> listed;
    bool paths;  // labelled with their folders
  } rows[] = {
      {"one folder, a name in another case", {missions.file("REEF.nvd"), other}, {there, other},
       false},
      {"one folder, named in another case", {folderUpper + "/reef.NVD", other}, {there, other},
       false},
      {"two folders", {far.file("FAR.nvd"), there, other}, {away, there, other}, true},
  };
  auto labels = [&] {
    std::vector<std::string> shown;
    wxMenu* fileMenu = Frame().GetMenuBar()->GetMenu(0);
    for (size_t i = 0; i < Recent().size(); ++i)
      if (fileMenu->FindItem(wxID_FILE1 + static_cast<int>(i)) != nullptr)
        shown.push_back(fileMenu->GetLabelText(wxID_FILE1 + static_cast<int>(i)).utf8_string());
    return shown;
  };
  auto labelled = [](const std::vector<std::string>& files, bool paths) {
    std::vector<std::string> shown;
    for (size_t i = 0; i < files.size(); ++i)
      shown.push_back(std::to_string(i + 1) + " " +
                      (paths ? files[i] : fs::path(files[i]).filename().string()));
    return shown;
  };
  const std::string key = std::string(EDITOR_PROFILE_KEY) + "\\Recent File List";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    App().Stop();
    kv::settingsStore().edit([&](kv::SettingsTree& tree) {
      tree.removeTree(key);
      for (size_t i = 0; i < r.stored.size(); ++i)
        tree.set(key, {"File" + std::to_string(i + 1), kv::SettingType::String, r.stored[i], 0});
      return 0;
    });
    ASSERT_TRUE(Start());
    EXPECT_EQ(Recent(), r.listed);
    EXPECT_EQ(labels(), labelled(r.listed, r.paths));

    CEditorDocManager* manager = dynamic_cast<CEditorDocManager*>(App().DocManager());
    ASSERT_NE(manager, nullptr);
    while (!Recent().empty()) manager->RemoveFileFromHistory(0);
    for (size_t i = r.stored.size(); i-- > 0;)
      manager->AddFileToHistory(wxString::FromUTF8(r.stored[i]));
    EXPECT_EQ(Recent(), r.listed);
    EXPECT_EQ(labels(), labelled(r.listed, r.paths));
    manager->RemoveFileFromHistory(0);
    EXPECT_EQ(labels(), labelled(Recent(), false));
  }
}

// Save as over a pair whose names differ in case from the name typed, and File > New of a mission:
// the caption and the recent files name the files as they are on disk, and the recent files keep
// one form (bare names while they share a folder) even when the first mission was given by a
// relative path; a recent file's menu item shows its path in the status bar.
TEST_F(ReplaceTest, TheCaptionAndTheRecentFilesNameTheFilesAsOnDisk) {
  {
    kvtest::ScopedCwd here(fs::path(missions.path()).parent_path().string());
    mission = Open(fs::path(missions.path()).filename().string() + "/reef.nvd");
  }
  ASSERT_NE(mission, nullptr);
  for (const char* name : {"other.NVD", "other.NVX"}) kvtest::writeFile(missions.file(name), "kept");
  {
    GuiModalAnswers answers(kvedtest::ChooseFile(missions.file("OTHER.NVX"), wxID_YES));
    ASSERT_TRUE(mission->SaveAs());
  }
  const std::string other = missions.file("other.NVD");
  EXPECT_EQ(mission->Model()->PathName(), other);
  EXPECT_EQ(Frame().GetTitle(), "KvEdit - [other]");
  ASSERT_FALSE(Recent().empty());
  EXPECT_EQ(Recent().front(), other);

  {
    GuiModalAnswers answers([&](wxDialog* d) -> int {
      if (auto* files = dynamic_cast<CNewFileDlg*>(d)) {
        files->Kinds()->SetItemState(kMissionRow, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        GuiPump(1);
        type(d, 26452, "fresh");
        type(d, 26457, missions.path());
      }
      return clickOk(d);
    });
    wxCommandEvent fileNew(wxEVT_MENU, kvid::FileNew());
    App().ProcessEvent(fileNew);
  }
  const std::string fresh = missions.file("fresh.NVD");
  ASSERT_NE(ActiveMissionDocument(), nullptr);
  EXPECT_EQ(ActiveMissionDocument()->Model()->PathName(), fresh);
  EXPECT_EQ(Recent(), (std::vector<std::string>{fresh, other, missions.file("reef.NVD")}));
  wxMenu* fileMenu = Frame().GetMenuBar()->GetMenu(0);
  for (size_t i = 0; i < Recent().size(); ++i) {
    const int id = wxID_FILE1 + static_cast<int>(i);
    ASSERT_NE(fileMenu->FindItem(id), nullptr) << i;
    const std::string label = fileMenu->GetLabelText(id).utf8_string();
    EXPECT_EQ(label, std::to_string(i + 1) + " " + fs::path(Recent()[i]).filename().string());
    // Highlighted, it shows where the file is.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, id, fileMenu);
    wxMenuBase::ProcessMenuEvent(fileMenu, highlight, fileMenu->GetWindow());
    EXPECT_EQ(Frame().GetStatusBar()->GetStatusText(0).utf8_string(), Recent()[i]);
  }
}

}  // namespace
