#include "kvedit/dlg_newfile.h"

#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/resources.h"
#include "platform/path.h"

namespace {

constexpr int kDialog = 26055;
constexpr int kList = 26428, kName = 26452, kFolder = 26457, kBrowse = 26456, kAdd = 26458;
constexpr int kColumn = 28004, kBrowseTitle = 28418;
constexpr int kNoName = 28011, kNoFolder = 28010, kMakeFolder = 28052, kMakeFailed = 28053;
constexpr int kReplace = 28071;
constexpr int kWorkspaceKind = 2;

constexpr struct {
  int text, kind;
  const char* extension;
  int icon;
} kRows[] = {{28014, 3, ".flt", 26065}, {28016, 4, ".tct", 26067}, {28015, 5, ".stg", 26066},
             {28013, 6, ".arb", 26062}, {28006, 2, ".wrs", 26060}, {28005, 1, ".nvd", 26059}};

const char* extensionOf(int kind) {
  for (const auto& r : kRows)
    if (r.kind == kind) return r.extension;
  return "";
}

// The path as it is on disk, when it names a folder there.
bool folderExists(const std::string& folder) {
  std::string found;
  std::error_code ec;
  return kv::pathResolve(folder, found) == kv::PATH_OK && std::filesystem::is_directory(found, ec);
}

bool fileExists(const std::string& path) {
  std::string found;
  return kv::pathResolve(path, found) == kv::PATH_OK;
}

std::string text(wxWindow* d, int id) {
  auto* e = dynamic_cast<wxTextCtrl*>(d->FindWindow(id));
  return e ? e->GetValue().utf8_string() : std::string();
}

}  // namespace

CNewFileDlg::CNewFileDlg(wxWindow* parent, int kindMask, int flags, bool workspaceOpen)
    : flags_(flags), workspaceOpen_(workspaceOpen) {
  kvres::LoadDialog(this, parent, kDialog);
  if (CEditorApp* app = EditorApp()) folder_ = app->GetOpenPath();
  if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(kFolder))) {
    e->SetMaxLength(258);
    e->ChangeValue(wxString::FromUTF8(folder_));
  }
  if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(kName))) e->SetMaxLength(255);
  list_ = dynamic_cast<wxListCtrl*>(FindWindow(kList));
  if (list_ == nullptr) return;
  list_->InsertColumn(0, kvres::Text(kColumn), wxLIST_FORMAT_LEFT, list_->GetClientSize().x);
  auto* images = new wxImageList(16, 16, true);
  for (const auto& r : kRows) {
    wxBitmap icon(kvres::Icon(r.icon));
    images->Add(icon.IsOk() ? icon : wxBitmap(16, 16));
  }
  list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
  for (int row = 0; row < 6; ++row)
    if (kindMask & (1 << row)) {
      const long at = list_->InsertItem(list_->GetItemCount(), kvres::Text(kRows[row].text), row);
      list_->SetItemData(at, kRows[row].kind);
    }
  // The first kind offered starts chosen, so that OK never makes a kind the list did not offer.
  if (list_->GetItemCount() > 0) {
    list_->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    kind_ = static_cast<int>(list_->GetItemData(0));
  }
  if (auto* add = dynamic_cast<wxCheckBox*>(FindWindow(kAdd)))
    if (!workspaceOpen_ || flags_ != 0) {
      add->SetValue(false);
      add->Disable();
    }
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    onSelect(static_cast<int>(e.GetData()));
  });
  Bind(wxEVT_BUTTON, &CNewFileDlg::onBrowse, this, kBrowse);
  Bind(wxEVT_BUTTON, &CNewFileDlg::onOk, this, wxID_OK);
}

// A workspace is not added to a workspace; nor is anything without one, or when the tree adds it.
void CNewFileDlg::onSelect(int kind) {
  kind_ = kind;
  auto* add = dynamic_cast<wxCheckBox*>(FindWindow(kAdd));
  if (add == nullptr) return;
  const bool off = kind == kWorkspaceKind || !workspaceOpen_ || flags_ != 0;
  if (off && kind == kWorkspaceKind) add->SetValue(false);
  add->Enable(!off);
}

void CNewFileDlg::onBrowse(wxCommandEvent&) {
  wxDirDialog dialog(this, kvres::Text(kBrowseTitle), wxString::FromUTF8(text(this, kFolder)),
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(kFolder))) e->ChangeValue(dialog.GetPath());
}

bool CNewFileDlg::folderReady(const std::string& folder) {
  if (folderExists(folder)) return true;
  if (EditorUi().OkCancel(kvres::Format(kMakeFolder, folder.c_str()).utf8_string()) != Ui::Ok)
    return false;
  std::string path = folder;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  if (CreatePath(path.c_str()) && folderExists(folder)) return true;
  EditorUi().Message(kvres::Format(kMakeFailed, folder.c_str()).utf8_string(), Ui::Error);
  return false;
}

void CNewFileDlg::onOk(wxCommandEvent&) {
  name_ = text(this, kName);
  folder_ = text(this, kFolder);
  if (auto* add = dynamic_cast<wxCheckBox*>(FindWindow(kAdd))) add_ = add->GetValue();
  if (name_.empty()) {
    EditorUi().Message(kvres::Text(kNoName).utf8_string(), Ui::Error);
    return;
  }
  if (folder_.empty()) {
    EditorUi().Message(kvres::Text(kNoFolder).utf8_string(), Ui::Error);
    return;
  }
  if (!folderReady(folder_)) return;
  const std::string path = GetPath();
  if (fileExists(path) &&
      EditorUi().YesNo(kvres::Format(kReplace, path.c_str()).utf8_string()) != Ui::Yes)
    return;
  if (CEditorApp* app = EditorApp()) app->SetOpenPath(GetPath());
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

std::string CNewFileDlg::GetPath() const {
  std::string folder = folder_;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  // The name's own extension gives way to the kind's.
  std::string base = name_;
  const size_t slash = base.find_last_of("/\\");
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot > 0)
    base.erase(dot);
  return folder + base + extensionOf(kind_);
}
