#include "kvedit/missiondoc.h"

#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>

#include "editor/shell/appconfig.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/mapview.h"
#include "kvedit/controls.h"
#include "kvedit/missionshell.h"
#include "kvedit/stringview.h"
#include "kvedit/wxui.h"
#include "platform/settings.h"
#include "platform/strtable.h"

namespace {

constexpr int kMissionFilter = 28158;
constexpr int kSaveCopy = 27277;
constexpr int kProperties = 27055, kTestRun = 27140;
constexpr size_t kRecentCount = 4;
constexpr char kRecentKey[] = "\\Recent File List";

bool WorkspaceOpen() {
  CEditorApp* app = EditorApp();
  return app != nullptr && app->IsWorkspaceOpen();
}

std::string OpenFolder() {
  CEditorApp* app = EditorApp();
  return app != nullptr ? app->GetOpenPath() : std::string();
}

std::string RecentKey() { return std::string(EDITOR_PROFILE_KEY) + kRecentKey; }

}  // namespace

void InstallEditorEnv(CEditorApp& app) {
  static EditorEnv env;
  env = EditorEnv{};
  env.mainPath = app.GameConfig().MainPath;
  if (!env.mainPath.empty() && env.mainPath.back() != '/') env.mainPath += '/';
  env.databases = {{"Editor", app.DbEditor(), app.CacheEditor()},
                   {"Nature", app.DbNature(), app.CacheNature()},
                   {"Object", app.DbObject(), app.CacheObject()},
                   {"Boat", app.DbBoat(), app.CacheBoat()},
                   {"Other", app.DbOther(), app.CacheOther()},
                   {"Inter", app.DbInter(), nullptr},
                   {"ControlG", app.DbControlG(), app.CacheControlG()}};
  EditorEnvSet(&env);
}

// ---- Core ----

void CWxEditDoc::SetModifiedFlag(bool modified) {
  const bool was = IsModified();
  CEditDoc::SetModifiedFlag(modified);
  if (was != modified) owner_->SyncFromModel();
}

bool CWxEditDoc::SaveModified() { return owner_->OnSaveModified(); }
bool CWxEditDoc::SaveDocument() { return owner_->Save(); }
void CWxEditDoc::CloseDocument() {
  // The window goes with the document; the tree hears of it from the core's close.
  owner_->Modify(false);
  owner_->DeleteAllViews();
}

// ---- Document ----

wxIMPLEMENT_DYNAMIC_CLASS(CMissionDocument, wxDocument);

CMissionDocument::CMissionDocument() : model_(std::make_unique<CWxEditDoc>(this)) {
  Bind(wxEVT_MENU, &CMissionDocument::onSaveCopy, this, kSaveCopy);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { MissionPropertiesSheet(*model_); }, kProperties);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { model_->OnTestRun(); }, kTestRun);
}

CMissionDocument::~CMissionDocument() = default;

void CMissionDocument::SyncFromModel() {
  if (syncing_) return;
  syncing_ = true;
  wxDocument::Modify(model_->IsModified());
  const wxString path = wxString::FromUTF8(model_->PathName());
  if (path != GetFilename()) wxDocument::SetFilename(path, true);
  SetTitle(wxString::FromUTF8(model_->FrameTitle()));
  // The frame shows the core's title as it stands, "*" included.
  for (wxView* view : GetViewsVector())
    if (wxWindow* frame = view->GetFrame()) frame->SetLabel(GetTitle());
  syncing_ = false;
}

bool CMissionDocument::OnNewDocument() {
  // A new mission is built by File > New with its own dialog; a bare new document is none.
  return false;
}

bool CMissionDocument::OnOpenDocument(const wxString& path) {
  CEditDoc::SetWorkspaceOpen(WorkspaceOpen());
  if (!model_->OnOpenDocument(path.utf8_string())) return false;
  SetDocumentSaved(true);
  SyncFromModel();
  for (wxView* view : GetViewsVector())
    if (auto* map = dynamic_cast<CMissionView*>(view); map != nullptr && map->Window() != nullptr)
      map->Window()->Open();
  return true;
}

bool CMissionDocument::OnSaveDocument(const wxString& path) {
  if (!model_->OnSaveDocument(path.utf8_string())) return false;
  SyncFromModel();
  return true;
}

bool CMissionDocument::OnCloseDocument() {
  model_->OnCloseDocument();
  return wxDocument::OnCloseDocument();
}

bool CMissionDocument::OnSaveModified() {
  return model_->CEditDoc::SaveModified([this] { return wxDocument::OnSaveModified(); });
}

bool CMissionDocument::Save() {
  if (!model_->IsModified() && !model_->PathName().empty()) return true;
  return DoSave(model_->PathName(), true);
}

bool CMissionDocument::SaveAs() { return DoSave(std::string(), true); }

bool CMissionDocument::DoSave(const std::string& path, bool replace) {
  std::string target = path;
  if (target.empty()) {
    CEditorFileDlg dialog(false, OpenFolder(), MakeFileFilter(kMissionFilter), MainFrame(), false);
    if (dialog.ShowModal() != wxID_OK || dialog.Paths().empty()) return false;
    target = dialog.Paths().front();
  }
  CEditDoc::SetWorkspaceOpen(WorkspaceOpen());
  bool saved = false;
  {
    wxBusyCursor wait;
    saved = model_->DoSave(target, replace);
  }
  if (!saved) return false;
  SetDocumentSaved(true);
  SyncFromModel();
  // The core keeps its path while a workspace is open; only a path it took is a recent file.
  if (replace && !WorkspaceOpen() && model_->PathName() == target && GetDocumentManager())
    GetDocumentManager()->AddFileToHistory(wxString::FromUTF8(target));
  return true;
}

bool CMissionDocument::SaveCopyAs() {
  // A copy leaves the mission's own file as it was: its edits stay unsaved, and the close still
  // asks about them.
  const bool modified = model_->IsModified();
  bool saved = false;
  {
    wxBusyCursor wait;
    saved = model_->OnSaveCopyAs();
  }
  if (modified) model_->SetModifiedFlag(true);
  SyncFromModel();
  return saved;
}

void CMissionDocument::onSaveCopy(wxCommandEvent&) { SaveCopyAs(); }

void CMissionDocument::Modify(bool modified) {
  if (syncing_) return;
  // The core owns the flag; the window's document follows it.
  if (modified != model_->IsModified()) model_->SetModifiedFlag(modified);
  else SyncFromModel();
}

// ---- Template ----

wxDocTemplate* MissionDocTemplate(wxDocManager* manager) {
  for (wxDocTemplate* tpl : manager->GetTemplatesVector())
    if (tpl->GetDocClassInfo() == wxCLASSINFO(CMissionDocument)) return tpl;
  return new wxDocTemplate(manager, "Missions", "*.nvd;*.NVD", "", "nvd", "CEditDoc", "CEditorView",
                           wxCLASSINFO(CMissionDocument), wxCLASSINFO(CMissionView));
}

// ---- Document manager ----

CEditorDocManager::CEditorDocManager() {
  Bind(wxEVT_MENU, &CEditorDocManager::onRecentFile, this, wxID_FILE1,
       wxID_FILE1 + static_cast<int>(kRecentCount) - 1);
}

wxFileHistory* CEditorDocManager::OnCreateFileHistory() { return new wxFileHistory(kRecentCount); }

void CEditorDocManager::AddFileToHistory(const wxString& file) {
  if (WorkspaceOpen()) return;
  wxDocManager::AddFileToHistory(file);
  SaveRecentFiles();
}

void CEditorDocManager::RemoveFileFromHistory(size_t i) {
  wxDocManager::RemoveFileFromHistory(i);
  SaveRecentFiles();
}

bool CEditorDocManager::CloseAll(bool force) {
  for (;;) {
    const wxDocVector docs = GetDocumentsVector();
    if (docs.empty()) return true;
    if (!CloseDocument(docs.back(), force)) return false;
    const wxDocVector after = GetDocumentsVector();
    if (std::find(after.begin(), after.end(), docs.back()) != after.end()) return false;
  }
}

void CEditorDocManager::LoadRecentFiles() {
  wxFileHistory* history = GetFileHistory();
  if (history == nullptr) return;
  kv::SettingsSnapshot snap;
  kv::settingsStore().snapshot(&snap);
  // Stored newest first; added oldest first so that the newest ends on top.
  for (size_t i = kRecentCount; i-- > 0;) {
    std::string file;
    if (snap.getString(RecentKey(), "File" + std::to_string(i + 1), 0, &file) == 0 && !file.empty())
      history->AddFileToHistory(wxString::FromUTF8(file));
  }
}

void CEditorDocManager::SaveRecentFiles() {
  wxFileHistory* history = GetFileHistory();
  if (history == nullptr) return;
  std::vector<std::string> files;
  for (size_t i = 0; i < history->GetCount(); ++i)
    files.push_back(history->GetHistoryFile(i).utf8_string());
  kv::settingsStore().edit([&](kv::SettingsTree& tree) {
    tree.removeTree(RecentKey());
    for (size_t i = 0; i < files.size(); ++i) {
      kv::SettingValue v{"File" + std::to_string(i + 1), kv::SettingType::String, files[i], 0};
      if (!tree.set(RecentKey(), v)) return -52;
    }
    return 0;
  });
}

void CEditorDocManager::onRecentFile(wxCommandEvent& event) {
  const size_t n = static_cast<size_t>(event.GetId() - wxID_FILE1);
  wxFileHistory* history = GetFileHistory();
  if (history == nullptr || n >= history->GetCount()) return;
  const std::string file = history->GetHistoryFile(n).utf8_string();
  std::error_code ignored;
  if (!std::filesystem::exists(file, ignored)) {
    RemoveFileFromHistory(n);
    return;
  }
  if (CEditorApp* app = EditorApp()) app->OpenDocumentFile(file);
}
