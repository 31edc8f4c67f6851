// The map view's two dialogs and the program around the view: the export dialog's OK as the
// model decides it (refusals keep the dialog open and the model as it was), the region dialog's
// read-only extent and name, the open folder, and the mission properties sheet.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "editor/doc/editdoc.h"
#include "kvedit/dlg_mission.h"
#include "kvedit/viewshell.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::App;
using kvedtest::EditorTest;
namespace fs = std::filesystem;

wxTextCtrl* edit(wxWindow* d, int id) { return dynamic_cast<wxTextCtrl*>(d->FindWindow(id)); }
wxCheckBox* box(wxWindow* d, int id) { return dynamic_cast<wxCheckBox*>(d->FindWindow(id)); }
bool isBox(wxDialog* d) { return dynamic_cast<wxMessageDialogBase*>(d) != nullptr; }

// Types into the dialog's controls and presses OK; the dialog's answer is its return code (0
// while it stays open).
int typeAndOk(wxDialog* d, const std::vector<std::pair<int, std::string>>& typed) {
  for (const auto& [id, text] : typed) edit(d, id)->SetValue(wxString::FromUTF8(text));
  d->SetReturnCode(0);
  GuiClick(d->FindWindow(wxID_OK));
  return d->GetReturnCode();
}

MapExportOptions Options() {
  MapExportOptions o;
  o.counter = 3;
  o.switches[0] = 1, o.switches[1] = 0, o.switches[2] = 1, o.switches[3] = 0;
  return o;
}

TEST_F(EditorTest, TheExportDialogShowsItsModel) {
  ASSERT_TRUE(Start());
  CGenFolderDlg model(sample.tmp.path(), Options());
  CExportMapDlg dialog(&Frame(), model, sample.tmp.path());
  EXPECT_EQ(edit(&dialog, CGenFolderDlg::IDC_NAME)->GetValue(), "gmap3");
  EXPECT_EQ(edit(&dialog, CGenFolderDlg::IDC_FOLDER)->GetValue().utf8_string(), sample.tmp.path());
  EXPECT_TRUE(box(&dialog, CGenFolderDlg::IDC_UNITS)->GetValue());
  EXPECT_FALSE(box(&dialog, CGenFolderDlg::IDC_DECORATION)->GetValue());
  EXPECT_TRUE(box(&dialog, CGenFolderDlg::IDC_SEA_LIFE)->GetValue());
  EXPECT_FALSE(box(&dialog, CGenFolderDlg::IDC_RESOURCES)->GetValue());
  GuiSnapshotDialog(&dialog, "kvedit_dialog_26132");
}

// Each refusal of OK says why and keeps the dialog open; Cancel then leaves the model untouched.
TEST_F(EditorTest, TheExportDialogStaysOpenUntilTheModelAgrees) {
  ASSERT_TRUE(Start());
  const std::string folder = sample.tmp.path();
  const std::string missing = sample.tmp.file("pictures");
  kvtest::writeFile(folder + "/reef.BMP", "old");
  struct Case {
    std::string name, folder;
    int answer;  // to the question asked, if any
    std::string message;
  } cases[] = {
      {"", folder, wxID_OK, "Enter a name."},
      {"reef", "", wxID_OK, "Enter the folder."},
      {"reef", missing, wxID_CANCEL, "The folder " + missing + " does not exist. Create it?"},
      {"reef", folder, wxID_NO, "reef.BMP already exists. Replace it?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CGenFolderDlg model(folder, Options());
    CViewShell shell(nullptr, nullptr);
    GuiModalAnswers answers([&](wxDialog* d) -> int {
      if (isBox(d)) return c.answer;
      // Refused: the dialog stays; then the user cancels.
      EXPECT_EQ(typeAndOk(d, {{CGenFolderDlg::IDC_NAME, c.name}, {CGenFolderDlg::IDC_FOLDER, c.folder}}), 0);
      return wxID_CANCEL;
    });
    EXPECT_FALSE(shell.ExportDialog(model));
    ASSERT_EQ(answers.messages.size(), 2u);
    EXPECT_EQ(answers.messages[1], c.message);
    EXPECT_EQ(model.name, "gmap3");
    EXPECT_EQ(model.folder, folder);
    EXPECT_TRUE(model.fullPath.empty());
    EXPECT_FALSE(fs::exists(missing));
  }
}

// OK with a new folder made on the way: the model takes the typed values and the full path; the
// folder then becomes the one the editor's file dialogs open on.
TEST_F(EditorTest, TheExportDialogsOkGivesThePathAndTheFolderIsKept) {
  ASSERT_TRUE(Start());
  const std::string folder = sample.tmp.file("pictures");
  CGenFolderDlg model(sample.game, Options());
  CViewShell shell(nullptr, nullptr);
  EXPECT_EQ(shell.OpenFolder(), App().GetOpenPath());
  GuiModalAnswers answers([&](wxDialog* d) -> int {
    if (isBox(d)) return wxID_OK;
    box(d, CGenFolderDlg::IDC_UNITS)->SetValue(false);
    box(d, CGenFolderDlg::IDC_RESOURCES)->SetValue(true);
    return typeAndOk(d, {{CGenFolderDlg::IDC_NAME, "reef.png"}, {CGenFolderDlg::IDC_FOLDER, folder}});
  });
  ASSERT_TRUE(shell.ExportDialog(model));
  EXPECT_EQ(model.fullPath, folder + "/reef.BMP");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(model.options.switches[0], 0);
  EXPECT_EQ(model.options.switches[1], 0);
  EXPECT_EQ(model.options.switches[3], 1);
  shell.SetOpenFolder(folder + "/");
  EXPECT_EQ(App().GetOpenPath(), folder);
  EXPECT_EQ(shell.OpenFolder(), folder);
}

ObjRecord Region() {
  ObjRecord r = ObjRecord::OfClass(OBJ_CLASS_REGION);
  r.Set(OBJ_REGION_X0, 5), r.Set(OBJ_REGION_Y0, 6), r.Set(OBJ_REGION_LEVEL0, 1);
  r.Set(OBJ_REGION_X1, 9), r.Set(OBJ_REGION_Y1, 12), r.Set(OBJ_REGION_LEVEL1, 3);
  r.SetText(OBJ_REGION_NAME, "Bay");
  return r;
}

TEST_F(EditorTest, TheRegionDialogShowsTheExtentAndTakesTheName) {
  ASSERT_TRUE(Start());
  CObjSizeDlg model(Region());
  {
    CRegionSizeDlg dialog(&Frame(), model);
    const int ids[] = {CObjSizeDlg::IDC_X, CObjSizeDlg::IDC_Y, CObjSizeDlg::IDC_LEVEL,
                       CObjSizeDlg::IDC_WIDTH, CObjSizeDlg::IDC_HEIGHT, CObjSizeDlg::IDC_LEVELS};
    std::vector<std::string> shown;
    for (int id : ids) {
      shown.push_back(edit(&dialog, id)->GetValue().utf8_string());
      EXPECT_FALSE(edit(&dialog, id)->IsEditable()) << id;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"5", "6", "1", "4", "6", "2"}));
    EXPECT_EQ(edit(&dialog, CObjSizeDlg::IDC_NAME)->GetValue(), "Bay");
    GuiSnapshotDialog(&dialog, "kvedit_dialog_26070");
  }
  CViewShell shell(nullptr, nullptr);
  {
    GuiModalAnswers cancel([](wxDialog* d) {
      edit(d, CObjSizeDlg::IDC_NAME)->SetValue("Harbour");
      return wxID_CANCEL;
    });
    EXPECT_FALSE(shell.RegionSizeDialog(model));
    EXPECT_EQ(model.Record().GetText(OBJ_REGION_NAME), "Bay");
  }
  {
    GuiModalAnswers ok([](wxDialog* d) {
      return typeAndOk(d, {{CObjSizeDlg::IDC_NAME, "Northern reef"}});
    });
    EXPECT_TRUE(shell.RegionSizeDialog(model));
    EXPECT_EQ(model.Record().GetText(OBJ_REGION_NAME), "Northern reef");
    EXPECT_EQ(model.Record().Get(OBJ_REGION_X1), 9);
  }
  // Fourteen characters of three bytes each: the record takes the four that fit, whole.
  std::string wide;
  for (int i = 0; i < 14; ++i) wide += "\xe2\x82\xac";
  GuiModalAnswers answers([&](wxDialog* d) { return typeAndOk(d, {{CObjSizeDlg::IDC_NAME, wide}}); });
  EXPECT_TRUE(shell.RegionSizeDialog(model));
  EXPECT_EQ(model.Record().GetText(OBJ_REGION_NAME), wide.substr(0, 12));
}

// Command 27055's sheet edits the view's mission: OK takes the title and marks the mission; a
// view without a mission opens nothing.
TEST_F(EditorTest, TheMissionPropertiesSheetEditsTheViewsMission) {
  ASSERT_TRUE(Start());
  edtest::WriteMissionTextureSet(sample.game + "/SYSTEM", "TEXSET");
  CEditDoc core;
  core.SetAutoDelete(false);
  ASSERT_TRUE(core.OnNewDocument(edtest::NewMission(16, 16)));
  core.SetModifiedFlag(false);
  core.SetMissionTitle("Reef");
  {
    GuiModalAnswers none([](wxDialog*) { return wxID_OK; });
    CViewShell(nullptr, nullptr).MissionProperties();
    EXPECT_TRUE(none.titles.empty());
  }
  CViewShell shell(nullptr, &core);
  {
    GuiModalAnswers cancel([](wxDialog* d) {
      EXPECT_NE(dynamic_cast<CMissionSheet*>(d), nullptr);
      return wxID_CANCEL;
    });
    shell.MissionProperties();
    ASSERT_EQ(cancel.titles.size(), 1u);
    EXPECT_EQ(core.MissionTitle(), "Reef");
    EXPECT_FALSE(core.IsModified());
  }
  GuiModalAnswers ok([](wxDialog* d) {
    auto* sheet = dynamic_cast<CMissionSheet*>(d);
    edit(sheet->Page(0), 26442)->SetValue("Reef at dawn");
    d->SetReturnCode(0);
    GuiClick(d->FindWindow(wxID_OK));
    return d->GetReturnCode();
  });
  shell.MissionProperties();
  EXPECT_EQ(core.MissionTitle(), "Reef at dawn");
  EXPECT_TRUE(core.IsModified());
}

}  // namespace
