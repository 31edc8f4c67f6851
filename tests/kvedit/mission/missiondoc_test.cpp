// The mission's document window: open, change, save and reopen through the window's document;
// the save dialogs' Cancel and copy; the recent files with and without a workspace; a changed
// mission opened again; the frame's status and palette messages.
#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/artprov.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "editor/doc/media.h"
#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "editor/records/defobj.h"
#include "editor/records/descriptor.h"
#include "editor/records/objrecord.h"
#include "editor/shell/appconfig.h"
#include "kvedit/ids.h"
#include "kvedit/missiondoc.h"
#include "kvedit/sprview.h"
#include "kvedit/treebar.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "platform/settings.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/editor/support/startpoint.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/screen.h"
#include "tests/kvedit/support/smallmission.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::App;
namespace fs = std::filesystem;

class MissionDocTest : public kvedtest::SmallMissionTest {
 protected:
  std::vector<CMissionDocument*> Missions() {
    std::vector<CMissionDocument*> all;
    for (wxDocument* d : App().DocManager()->GetDocumentsVector())
      if (auto* m = dynamic_cast<CMissionDocument*>(d)) all.push_back(m);
    return all;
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
  kvtest::TempDir out;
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
  // Opened and saved outside a workspace: the recent files have it, under its name on disk (the
  // core writes the pair's extensions in upper case), in the store as well.
  const std::string onDisk = missions.file("reef.NVD");
  ASSERT_FALSE(Recent().empty());
  EXPECT_EQ(Recent().front(), onDisk);
  std::string stored;
  EXPECT_EQ(kv::settingsStore().getString(std::string(EDITOR_PROFILE_KEY) + "\\Recent File List",
                                          "File1", 0, &stored), 0);
  EXPECT_EQ(stored, onDisk);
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

// Save As lists the missions there whatever the case of their names; a name typed without its
// extension gets ".NVD"; the recent files then hold that mission once, however it comes back.
TEST_F(MissionDocTest, SaveAsListsMissionsOfEitherCaseAndTheRecentFilesHoldEachOnce) {
  CMissionDocument* doc = Open(reef);
  ASSERT_NE(doc, nullptr);
  std::string wildcard;
  {
    const GuiModalAnswers::Answer choose = kvedtest::ChooseFile(out.file("newone"));
    GuiModalAnswers answers([&](wxDialog* d) {
      if (auto* files = dynamic_cast<wxFileDialog*>(d)) wildcard = files->GetWildcard().utf8_string();
      return choose(d);
    });
    ASSERT_TRUE(doc->SaveAs()) << testing::PrintToString(answers.messages);
  }
  // The dialog's pattern, as the file chooser matches it.
  const std::string pattern = wildcard.substr(wildcard.find('|') + 1);
  for (const char* name : {"reef.NVD", "reef.nvd", "Reef.Nvd"})
    EXPECT_EQ(fnmatch(pattern.c_str(), name, 0), 0) << pattern << " " << name;
  EXPECT_NE(fnmatch(pattern.c_str(), "reef.NVX", 0), 0);
  const std::string saved = out.file("newone.NVD");
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(doc->Model()->PathName(), saved);
  ASSERT_FALSE(Recent().empty());
  EXPECT_EQ(Recent().front(), saved);
  // The same mission named in the other case is the same entry, under its name on disk.
  const size_t count = Recent().size();
  App().DocManager()->AddFileToHistory(wxString::FromUTF8(out.file("newone.nvd")));
  EXPECT_EQ(Recent().size(), count);
  EXPECT_EQ(Recent().front(), saved);
}

// Save As with missions of either case in the folder, each name typed without its extension in
// the chooser as it is shown: the question names the file that would be replaced; No writes
// nothing and shows the chooser again, Yes replaces that pair.
TEST_F(MissionDocTest, SaveAsAsksBeforeReplacingAMissionTypedWithoutItsExtension) {
  CMissionDocument* doc = Open(reef);
  ASSERT_NE(doc, nullptr);
  for (const char* name : {"other.nvd", "other.nvx", "newone.NVD", "newone.NVX"})
    kvtest::writeFile(out.file(name), std::string("kept ") + name);
  struct Case {
    const char* typed;
    const char* replaced;  // as the question names it
    int answer;
  };
  for (const Case& c : {Case{"other", "other.nvd", wxID_NO}, Case{"newone", "newone.NVD", wxID_NO},
                        Case{"newone", "newone.NVD", wxID_YES}}) {
    SCOPED_TRACE(std::string(c.typed) + " " + c.replaced);
    const GuiModalAnswers::Answer choose = kvedtest::ChooseFile(out.file(c.typed));
    int choosers = 0;
    bool saved = false;
    std::string again;  // the chooser's folder and name when it comes back
    {
      GuiModalAnswers answers([&](wxDialog* d) {
        auto* files = dynamic_cast<wxFileDialog*>(d);
        if (files == nullptr) return c.answer;
        if (++choosers == 1) return choose(d);
        // After No the chooser comes back where it was (once it read its folder): the user
        // gives up there.
        files->Show();
        kvedtest::IdleUntil([&] { return files->GetPath().utf8_string() == out.file(c.typed); });
        again = files->GetPath().utf8_string();
        files->Hide();
        return int(wxID_CANCEL);
      });
      saved = doc->SaveAs();
      std::vector<std::string> boxes;
      for (const std::string& m : answers.messages)
        if (!m.empty()) boxes.push_back(m);
      ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(answers.messages);
      EXPECT_NE(boxes[0].find(c.replaced), std::string::npos) << boxes[0];
      EXPECT_EQ(boxes[0].find(out.path()), std::string::npos) << boxes[0];
    }
    EXPECT_EQ(saved, c.answer == wxID_YES);
    EXPECT_EQ(choosers, c.answer == wxID_YES ? 1 : 2);
    if (c.answer == wxID_NO) {
      EXPECT_EQ(again, out.file(c.typed));
    }
  }
  EXPECT_EQ(kvtest::readFile(out.file("other.nvd")), "kept other.nvd");
  EXPECT_EQ(kvtest::readFile(out.file("other.nvx")), "kept other.nvx");
  // Yes: the pair that was there holds the mission now, under its own names.
  EXPECT_NE(kvtest::readFile(out.file("newone.NVD")), "kept newone.NVD");
  EXPECT_EQ(doc->Model()->PathName(), out.file("newone.NVD"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"newone.NVD", "newone.NVX", "other.nvd", "other.nvx"}));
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
    ASSERT_EQ(answers.messages.size(), 1u);
    // The question names the mission as its caption does, without brackets and mark.
    EXPECT_NE(answers.messages[0].find("reef"), std::string::npos) << answers.messages[0];
    EXPECT_EQ(answers.messages[0].find_first_of("[]*"), std::string::npos) << answers.messages[0];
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

// The main window's caption is the active mission's title, with its modified mark.
TEST_F(MissionDocTest, TheCaptionShowsTheActiveMissionsTitle) {
  CMissionDocument* doc = Open(reef);
  ASSERT_NE(doc, nullptr);
  static_cast<wxMDIChildFrame*>(doc->GetFirstView()->GetFrame())->Activate();
  GuiPump(3);
  EXPECT_EQ(Frame().GetTitle(), "KvEdit - [reef]");
  doc->Model()->SetModifiedFlag(true);
  EXPECT_EQ(Frame().GetTitle(), "KvEdit - [reef*]");
  doc->Modify(false);
  ASSERT_TRUE(App().DocManager()->CloseDocument(doc, true));
  GuiPump(3);
  EXPECT_EQ(Frame().GetTitle(), "KvEdit");
}

// Map > New decoration over the map: enabled with the mission's map, it adds decoration to the
// sample's reef, and one Edit > Undo takes that run away again.
TEST_F(MissionDocTest, TheMapMenuAddsNewDecorationThatOneUndoTakesAway) {
  CMissionDocument* doc = Open(sample.game + "/CUSTOM/reef.NVD");
  ASSERT_NE(doc, nullptr);
  static_cast<wxMDIChildFrame*>(doc->GetFirstView()->GetFrame())->Activate();
  GuiPump(3);
  // The item and Undo, as a click on the menu bar finds them: enabled, then chosen.
  auto choose = [&](int id) {
    wxMenu* menu = nullptr;
    wxMenuItem* item = Frame().GetMenuBar()->FindItem(id, &menu);
    if (item == nullptr || menu == nullptr) return false;
    menu->UpdateUI(&Frame());
    if (!item->IsEnabled()) return false;
    menu->SendEvent(id);
    GuiPump(3);
    return true;
  };
  const size_t before = doc->Model()->ObjManager()->Count();
  EXPECT_TRUE(doc->Model()->UndoBuffer()->Empty());
  ASSERT_TRUE(choose(27268));
  const size_t after = doc->Model()->ObjManager()->Count();
  EXPECT_GT(after, before);
  EXPECT_EQ(doc->Model()->UndoBuffer()->Count(), 1);
  EXPECT_TRUE(doc->IsModified());
  GuiSnapshot(&Frame(), "kvedit_new_decoration");
  ASSERT_TRUE(choose(wxID_UNDO));
  EXPECT_EQ(doc->Model()->ObjManager()->Count(), before);
}

// A mission of three boats for player 1, saved as `path`.
void SaveBoats(const std::string& path) {
  CEditDoc core;
  core.SetAutoDelete(false);
  ASSERT_TRUE(core.OnNewDocument(edtest::NewMission(16, 16)));
  ASSERT_NE(core.CreateMapObject(kvtest::StartPointRecord(1, 1, 0, 12, 12), nullptr, 0), nullptr);
  for (int x : {2, 4, 6}) {
    ObjRecord boat = DefObjGetRecord(OBJ_CLASS_BOAT);
    boat.SetPlayer(1);
    boat.Set(OBJ_BOAT_X, x);
    boat.Set(OBJ_BOAT_Y, 2);
    ASSERT_NE(core.CreateMapObject(boat, nullptr, 0), nullptr);
  }
  ASSERT_TRUE(core.OnSaveDocument(path));
}

// A regular file's bytes; empty for anything else (a pipe is not read).
std::string Bytes(const std::string& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored) ? kvtest::readFile(path) : std::string();
}

// Missions that cannot be read, opened while another one holds unsaved work (whose question is
// answered No): each gives one box that names the file, no save question, no window, and leaves
// its files as they were; the other mission keeps its window and its work.
TEST_F(MissionDocTest, AMissionThatCannotBeReadGivesOneBoxAndIsNeverWritten) {
  const std::string base = out.file("base.nvd");
  SaveBoats(base);
  const std::string baseNvd = out.file("base.NVD"), baseNvx = out.file("base.NVX");
  // A copy of the base pair, damaged by `damage` (given the database open for writing).
  auto copy = [&](const std::string& name, const std::function<void(cRdb32*)>& damage) {
    fs::copy_file(baseNvd, missions.file(name + ".NVD"));
    fs::copy_file(baseNvx, missions.file(name + ".NVX"));
    if (damage) {
      RdbPtr db = cRdb32::New(missions.file(name).c_str(), RDB_WRITE);
      ASSERT_TRUE(db);
      damage(db.get());
      db->Close();
    }
  };
  struct Case {
    std::string name;
    std::function<void(const std::string&)> make;  // given the path without extension
  };
  const Case cases[] = {
      {"object", [&](const std::string&) {
         // The last boat's record names a class no object has: the boats before it are made.
         copy("object", [](cRdb32* db) {
           std::string pattern = rdbKeyPattern(M_AOBJ, "OBJ_");
           std::string last;
           db->ToBeg(rdbKeyFilter, pattern.data());
           while (const char* n = db->RecNameGetNext()) last = n;
           ASSERT_FALSE(last.empty());
           RdbData record = db->RecGet(M_AOBJ, last.c_str(), 1, RDB_GET_COPY);
           std::string bytes(reinterpret_cast<const char*>(record.data()), record.size());
           kv::putI32(reinterpret_cast<unsigned char*>(bytes.data()), 9999);
           db->RecPut(M_AOBJ, last.c_str(), bytes.data(), bytes.size(), nullptr, 0);
         });
       }},
      {"units", [&](const std::string&) {
         copy("units", [](cRdb32* db) {
           CDescriptor desc;
           ASSERT_EQ(desc.Load(db), 1);
           desc.SetUnitLimit(2);
           ASSERT_EQ(desc.Save(db, 1), 1);
         });
       }},
      {"map", [&](const std::string&) {
         copy("map", [](cRdb32* db) {
           const char junk[] = "not a map";
           int32_t params[3] = {};
           ASSERT_TRUE(db->RecGetParam(M_TMAP, "3D_MAP", params, 0) != nullptr);
           db->RecPut(M_TMAP, "3D_MAP", junk, sizeof junk, params, 0);
         });
       }},
      {"index", [&](const std::string& p) {
         copy("index", nullptr);
         fs::resize_file(p + ".NVX", fs::file_size(p + ".NVX") / 2);
       }},
      {"missing", [](const std::string&) {}},
      {"folder", [](const std::string& p) { fs::create_directory(p + ".NVD"); }},
      {"pipe", [](const std::string& p) {
         ASSERT_EQ(mkfifo((p + ".NVD").c_str(), 0644), 0);
         ASSERT_EQ(mkfifo((p + ".NVX").c_str(), 0644), 0);
       }},
      {"zero", [](const std::string& p) {
         fs::create_symlink("/dev/zero", p + ".NVD");
         fs::create_symlink("/dev/zero", p + ".NVX");
       }},
      {"pair", [&](const std::string& p) {
         // The data of one mission with the index of another.
         fs::copy_file(baseNvd, p + ".NVD");
         fs::copy_file(fs::path(reef).replace_extension(".NVX"), p + ".NVX");
       }},
  };

  // The other mission, changed and not saved.
  CMissionDocument* other = Open(reef);
  ASSERT_NE(other, nullptr);
  other->Model()->SetMissionTitle("Unsaved work");
  other->Model()->SetModifiedFlag(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = missions.file(c.name);
    c.make(stem);
    const std::string path = stem + ".nvd";
    const std::string nvd = Bytes(stem + ".NVD"), nvx = Bytes(stem + ".NVX");
    {
      // Every question is answered Yes; the first box is looked at as it shows.
      GuiModalAnswers answers([&](wxDialog* d) {
        // The toolkit makes the box's own window only once it is shown: a dialog of the same
        // text stands in for the picture.
        auto* box = dynamic_cast<wxMessageDialogBase*>(d);
        if (box != nullptr && (c.name == "object" || c.name == "map") &&
            !box->GetMessage().Contains("changes to reef?")) {
          wxDialog shown(&Frame(), wxID_ANY, box->GetTitle());
          auto* row = new wxBoxSizer(wxHORIZONTAL);
          row->Add(new wxStaticBitmap(&shown, wxID_ANY,
                                      wxArtProvider::GetBitmap(wxART_ERROR, wxART_MESSAGE_BOX)),
                   0, wxALL, 10);
          row->Add(new wxStaticText(&shown, wxID_ANY, box->GetMessage()), 1, wxALL, 10);
          auto* column = new wxBoxSizer(wxVERTICAL);
          column->Add(row, 1, wxEXPAND);
          column->Add(shown.CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 10);
          shown.SetSizerAndFit(column);
          GuiSnapshotDialog(&shown, "kvedit_failed_open_" + c.name);
        }
        // Opening another mission first asks about the open one's changes: they stay unsaved.
        if (box != nullptr && box->GetMessage().Contains("changes to reef?")) return int(wxID_NO);
        return int(wxID_YES);
      });
      EXPECT_EQ(App().OpenDocumentFile(path), nullptr);
      GuiPump(3);
      std::vector<std::string> boxes;
      for (const std::string& m : answers.messages)
        if (m.find("changes to reef?") == std::string::npos) boxes.push_back(m);
      ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(answers.messages);
      EXPECT_NE(boxes[0].find(path), std::string::npos) << boxes[0];
      EXPECT_EQ(boxes[0].find("save"), std::string::npos) << boxes[0];
    }
    ASSERT_EQ(Missions().size(), 1u);
    EXPECT_EQ(Missions()[0], other);
    EXPECT_EQ(Bytes(stem + ".NVD"), nvd);
    EXPECT_EQ(Bytes(stem + ".NVX"), nvx);
  }
  EXPECT_EQ(other->Model()->MissionTitle(), "Unsaved work");
  EXPECT_TRUE(other->IsModified());
  ASSERT_NE(other->GetFirstView(), nullptr);
  EXPECT_NE(other->GetFirstView()->GetFrame(), nullptr);
}

// File > Open of another mission while the open one holds unsaved work, as a modder meets it.
// Without a workspace the editor keeps one mission, so the open one is asked about first: Cancel
// cancels the open; No lets the new mission take its place. A new mission that cannot be read
// leaves the open one as it was, its work still marked unsaved, and its close asks again.
TEST_F(MissionDocTest, FileOpenOfAnotherMissionAsksAboutTheOpenOneWhoseMarkStaysWhileItStays) {
  SaveBoats(missions.file("second.nvd"));
  // The chooser picks files that are there: the core writes the pair's names in upper case.
  const std::string second = missions.file("second.NVD");
  const std::string bad = missions.file("bad");
  kvtest::writeFile(bad + ".NVD", std::string(3000, 'x'));
  kvtest::writeFile(bad + ".NVX", std::string(3000, 'y'));
  const std::string savedReef = Bytes(missions.file("reef.NVD"));
  // File > Open as the menu gives it: the chooser, shown, takes `path`; every box is answered
  // `box`. The texts of the message boxes met, in order.
  auto fileOpen = [&](const std::string& path, int box) {
    GuiModalAnswers answers(kvedtest::ChooseFile(path, box));
    wxCommandEvent open(wxEVT_MENU, kvid::FileOpen());
    App().ProcessEvent(open);
    GuiPump(3);
    // The chooser has no text of its own.
    std::vector<std::string> texts;
    for (const std::string& m : answers.messages)
      if (!m.empty()) texts.push_back(m);
    return texts;
  };
  auto asked = [](const std::vector<std::string>& boxes) {
    return std::count_if(boxes.begin(), boxes.end(), [](const std::string& m) {
      return m.find("changes to reef?") != std::string::npos;
    });
  };

  CMissionDocument* doc = Open(reef);
  ASSERT_NE(doc, nullptr);
  doc->Model()->SetMissionTitle("Unsaved work");
  doc->Model()->SetModifiedFlag(true);
  wxWindow* frame = doc->GetFirstView()->GetFrame();

  // Cancel: nothing opens, the open mission stays as it was.
  std::vector<std::string> boxes = fileOpen(second, wxID_CANCEL);
  EXPECT_EQ(asked(boxes), 1) << testing::PrintToString(boxes);
  ASSERT_EQ(Missions(), std::vector<CMissionDocument*>{doc});
  EXPECT_TRUE(doc->IsModified());

  // No, and the new mission cannot be read: its box names it; the open mission keeps its work
  // and its mark, which its window shows.
  boxes = fileOpen(bad + ".NVD", wxID_NO);
  EXPECT_EQ(asked(boxes), 1) << testing::PrintToString(boxes);
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_NE(boxes[1].find(bad + ".NVD"), std::string::npos) << boxes[1];
  ASSERT_EQ(Missions(), std::vector<CMissionDocument*>{doc});
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->Model()->IsModified());
  EXPECT_EQ(doc->Model()->MissionTitle(), "Unsaved work");
  EXPECT_TRUE(frame->GetLabel().StartsWith("[reef*]")) << frame->GetLabel();
  GuiSnapshot(&Frame(), "kvedit_open_unreadable_keeps_unsaved_mark");
  // Its close still asks; Cancel keeps it.
  {
    GuiModalAnswers answers([](wxDialog*) { return int(wxID_CANCEL); });
    EXPECT_FALSE(App().DocManager()->CloseDocument(doc));
    EXPECT_EQ(asked(answers.messages), 1) << testing::PrintToString(answers.messages);
  }
  ASSERT_EQ(Missions(), std::vector<CMissionDocument*>{doc});
  EXPECT_TRUE(doc->IsModified());

  // No, and the new mission opens in its place; the old one's file was not written.
  boxes = fileOpen(second, wxID_NO);
  EXPECT_EQ(asked(boxes), 1) << testing::PrintToString(boxes);
  EXPECT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  const std::vector<CMissionDocument*> now = Missions();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0]->Model()->PathName(), second);
  EXPECT_FALSE(now[0]->IsModified());
  EXPECT_EQ(Bytes(missions.file("reef.NVD")), savedReef);
}

// Removing a sprite closes its script window: no window outlives the entry it edits, and the
// mission closes after it without touching the removed entry.
TEST_F(MissionDocTest, RemovingASpriteClosesItsWindow) {
  CMissionDocument* doc = Open(reef);
  ASSERT_NE(doc, nullptr);
  CMediaManager* media = doc->Model()->MediaManager();
  SprMediaEntry* entry = media->Import(6, nullptr, "BUOY");
  ASSERT_NE(entry, nullptr);
  CSprDocument* sprite = OpenSprDoc(App().DocManager(), doc->Model(), entry, SprEnv());
  ASSERT_NE(sprite, nullptr);
  GuiPump(3);
  media->Remove(6, entry);
  GuiPump(3);
  EXPECT_EQ(entry->doc, nullptr);
  for (wxDocument* d : App().DocManager()->GetDocumentsVector())
    EXPECT_EQ(dynamic_cast<CSprDocument*>(d), nullptr);
  EXPECT_EQ(media->FindEntry(6, "BUOY"), nullptr);
  EXPECT_TRUE(doc->IsModified());
  doc->Modify(false);
  ASSERT_TRUE(App().DocManager()->CloseDocument(doc, true));
  GuiPump(3);
  EXPECT_TRUE(App().DocManager()->GetDocumentsVector().empty());
}

}  // namespace
