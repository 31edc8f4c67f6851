#include "kvedit/viewshell.h"

#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/textctrl.h>

#include "editor/doc/editdoc.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/mainframe.h"
#include "kvedit/missionshell.h"
#include "kvedit/resources.h"

namespace {

// The four switches of the export options by their check boxes.
constexpr int kSwitchBoxes[4] = {CGenFolderDlg::IDC_UNITS, CGenFolderDlg::IDC_DECORATION,
                                 CGenFolderDlg::IDC_SEA_LIFE, CGenFolderDlg::IDC_RESOURCES};

wxTextCtrl* edit(wxWindow* d, int id) { return dynamic_cast<wxTextCtrl*>(d->FindWindow(id)); }

std::string text(wxWindow* d, int id) {
  wxTextCtrl* e = edit(d, id);
  return e ? e->GetValue().utf8_string() : std::string();
}

void show(wxWindow* d, int id, const std::string& value, size_t maxLength = 0) {
  if (wxTextCtrl* e = edit(d, id)) {
    if (maxLength > 0) e->SetMaxLength(static_cast<unsigned long>(maxLength));
    e->ChangeValue(wxString::FromUTF8(value));
  }
}

}  // namespace

// ---- Dialog 26132 ----------------------------------------------------------------------------------

CExportMapDlg::CExportMapDlg(wxWindow* parent, CGenFolderDlg& model, const std::string& browseFrom)
    : model_(model), browseFrom_(browseFrom) {
  kvres::LoadDialog(this, parent, CGenFolderDlg::IDD);
  show(this, CGenFolderDlg::IDC_NAME, model_.name, CGenFolderDlg::kNameMax);
  show(this, CGenFolderDlg::IDC_FOLDER, model_.folder, CGenFolderDlg::kFolderMax);
  for (int i = 0; i < 4; ++i)
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(kSwitchBoxes[i])))
      box->SetValue(model_.options.switches[i] != 0);
  Bind(wxEVT_BUTTON, &CExportMapDlg::onBrowse, this, CGenFolderDlg::IDC_BROWSE);
  Bind(wxEVT_BUTTON, &CExportMapDlg::onOk, this, wxID_OK);
}

void CExportMapDlg::onBrowse(wxCommandEvent&) {
  wxDirDialog dialog(this, kvres::Text(CGenFolderDlg::STR_BROWSE_TITLE),
                     wxString::FromUTF8(browseFrom_), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  if (wxTextCtrl* e = edit(this, CGenFolderDlg::IDC_FOLDER)) e->ChangeValue(dialog.GetPath());
}

void CExportMapDlg::onOk(wxCommandEvent&) {
  // The model is only written when it agrees: a refused OK keeps the user's typing in the
  // controls, and Cancel afterwards leaves the document's options as they were.
  CGenFolderDlg tried = model_;
  tried.name = text(this, CGenFolderDlg::IDC_NAME);
  tried.folder = text(this, CGenFolderDlg::IDC_FOLDER);
  for (int i = 0; i < 4; ++i)
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(kSwitchBoxes[i])))
      tried.options.switches[i] = box->GetValue() ? 1 : 0;
  if (!tried.OnOk(EditorUi())) return;
  model_ = tried;
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

// ---- Dialog 26070 ----------------------------------------------------------------------------------

CRegionSizeDlg::CRegionSizeDlg(wxWindow* parent, CObjSizeDlg& model) : model_(model) {
  kvres::LoadDialog(this, parent, CObjSizeDlg::IDD);
  show(this, CObjSizeDlg::IDC_X, model_.x);
  show(this, CObjSizeDlg::IDC_Y, model_.y);
  show(this, CObjSizeDlg::IDC_LEVEL, model_.level);
  show(this, CObjSizeDlg::IDC_WIDTH, model_.width);
  show(this, CObjSizeDlg::IDC_HEIGHT, model_.height);
  show(this, CObjSizeDlg::IDC_LEVELS, model_.levels);
  // The record holds no longer name: the control takes no more.
  show(this, CObjSizeDlg::IDC_NAME, model_.name, CObjSizeDlg::kNameMax);
  // The name is all there is to edit.
  if (wxTextCtrl* e = edit(this, CObjSizeDlg::IDC_NAME)) {
    e->SetFocus();
    e->SelectAll();
  }
  Bind(wxEVT_BUTTON, &CRegionSizeDlg::onOk, this, wxID_OK);
}

void CRegionSizeDlg::onOk(wxCommandEvent&) {
  // The record counts bytes: a name of wider characters loses whole characters, never half of
  // one.
  wxString name = edit(this, CObjSizeDlg::IDC_NAME) ? edit(this, CObjSizeDlg::IDC_NAME)->GetValue()
                                                     : wxString();
  while (name.utf8_string().size() > CObjSizeDlg::kNameMax) name.RemoveLast();
  model_.name = name.utf8_string();
  model_.OnOk();
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

// ---- The shell -------------------------------------------------------------------------------------

CViewShell::CViewShell(wxWindow* owner, CEditDoc* doc) : owner_(owner), doc_(doc) {}

wxWindow* CViewShell::parent() const {
  if (owner_ != nullptr) return owner_;
  return MainFrame();
}

bool CViewShell::ExportDialog(CGenFolderDlg& model) {
  CExportMapDlg dialog(parent(), model, OpenFolder());
  // An OK the dialog did not take (its model unchecked) leaves no path, which the view ignores.
  return dialog.ShowModal() == wxID_OK && !model.fullPath.empty();
}

bool CViewShell::RegionSizeDialog(CObjSizeDlg& model) {
  CRegionSizeDlg dialog(parent(), model);
  return dialog.ShowModal() == wxID_OK;
}

std::string CViewShell::OpenFolder() const {
  CEditorApp* app = EditorApp();
  return app != nullptr ? app->GetOpenPath() : folder_;
}

void CViewShell::SetOpenFolder(const std::string& folder) {
  folder_ = folder;
  while (folder_.size() > 1 && (folder_.back() == '/' || folder_.back() == '\\')) folder_.pop_back();
  // The application keeps the folder of a file: give it one inside the folder.
  if (CEditorApp* app = EditorApp()) app->SetOpenPath(folder_ + "/");
}

void CViewShell::MissionProperties() {
  if (doc_ != nullptr)
    MissionPropertiesSheet(*doc_, MainFrame() != nullptr ? MainFrame() : parent());
}

bool CViewShell::MainFrameActive() const {
  CMainFrame* frame = MainFrame();
  return frame != nullptr && frame->IsActive();
}
