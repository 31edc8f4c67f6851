#include "kvedit/missiondoc.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>

#include "editor/shell/appconfig.h"
#include "editor/shell/openroute.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/documents.h"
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
  // Close, Save and Save As are the mission's own: its script windows offer them to it.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { Save(); }, wxID_SAVE);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { SaveAs(); }, wxID_SAVEAS);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    // Posted: the close takes the window whose command is still running.
    wxDocManager* manager = GetDocumentManager();
    if (manager == nullptr || wxTheApp == nullptr) return;
    wxTheApp->CallAfter([manager, this] {
      const wxDocVector docs = manager->GetDocumentsVector();
      if (std::find(docs.begin(), docs.end(), this) != docs.end()) manager->CloseDocument(this);
    });
  }, wxID_CLOSE);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { MissionPropertiesSheet(*model_); }, kProperties);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { model_->OnTestRun(); }, kTestRun);
}

CMissionDocument::~CMissionDocument() { CMissionQuestionScope::Forget(this); }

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
  // The windows of its texts, sprites and AI items name it too.
  if (wxDocManager* manager = GetDocumentManager())
    for (wxDocument* d : manager->GetDocumentsVector())
      if (auto* part = dynamic_cast<IOwnedCaption*>(d)) part->UpdateTitle();
  if (CMainFrame* main = MainFrame()) main->UpdateTitle();
  syncing_ = false;
}

bool CMissionDocument::OnNewDocument() {
  // A new mission is built by File > New with its own dialog; a bare new document is none.
  return false;
}

namespace {

// Keeps the messages of a mission's read for one box; questions go to the program's own Ui.
class CollectUi : public Ui {
 public:
  explicit CollectUi(Ui& shown) : shown_(shown) {}
  void Message(const std::string& text, Icon icon) override {
    if (!text.empty()) lines.push_back(text);
    if (icon == Error) error = true;
  }
  Answer YesNo(const std::string& text) override { return shown_.YesNo(text); }
  Answer YesNoCancel(const std::string& text) override { return shown_.YesNoCancel(text); }
  Answer OkCancel(const std::string& text) override { return shown_.OkCancel(text); }
  std::string ChooseFile(bool save, const std::string& title, const std::string& filter,
                         const std::string& initialPath) override {
    return shown_.ChooseFile(save, title, filter, initialPath);
  }
  std::vector<std::string> lines;
  bool error = false;

 private:
  Ui& shown_;
};

}  // namespace

bool CMissionDocument::load(const wxString& path) {
  CEditDoc::SetWorkspaceOpen(WorkspaceOpen());
  Ui& shown = EditorUi();
  CollectUi collect(shown);
  EditorUiSet(&collect);
  bool read = false;
  {
    // The core's box goes back in place even when the read raises.
    struct Restore {
      Ui& ui;
      ~Restore() { EditorUiSet(&ui); }
    } restore{shown};
    read = model_->OnOpenDocument(path.utf8_string());
  }
  loaded_ = read;
  if (!collect.lines.empty()) {
    // The load's own report first, what led to it after, then the file.
    std::string text = collect.lines.back();
    for (size_t i = 0; i + 1 < collect.lines.size(); ++i) text += "\n" + collect.lines[i];
    if (!read) text += "\n\n" + path.utf8_string();
    shown.Message(text, collect.error || !read ? Ui::Error : Ui::Information);
  }
  return read;
}

bool CMissionDocument::OnCreate(const wxString& path, long flags) {
  if ((flags & wxDOC_NEW) == 0 && !path.empty()) {
    if (!load(path)) return false;
    readFrom_ = path;
  }
  return wxDocument::OnCreate(path, flags);
}

bool CMissionDocument::OnOpenDocument(const wxString& path) {
  const bool read = !readFrom_.empty() && readFrom_ == path;
  readFrom_.clear();
  if (!read && !load(path)) return false;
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

wxString CMissionDocument::GetUserReadableName() const {
  return wxString::FromUTF8(model_->DisplayName());
}

bool CMissionDocument::OnSaveModified() {
  // A mission that was never read has nothing of the user's.
  if (!loaded_ || CMissionQuestionScope::Agreed(this)) return true;
  const bool agreed = model_->CEditDoc::SaveModified([this] {
    // No keeps the edits in memory until the mission really closes, and whatever asked may still
    // keep it open (another mission that cannot be read, a Cancel further on): the mark stays
    // with the edits, so that the close asks again. The close clears it itself.
    keepMark_ = true;
    struct Keep {
      bool& flag;
      ~Keep() { flag = false; }
    } keep{keepMark_};
    return wxDocument::OnSaveModified();
  });
  if (agreed) CMissionQuestionScope::NoteAgreed(this);
  return agreed;
}

bool CMissionDocument::Save() {
  if (!loaded_) return false;
  if (!model_->IsModified() && !model_->PathName().empty()) return true;
  return DoSave(model_->PathName(), true);
}

bool CMissionDocument::SaveAs() { return loaded_ && DoSave(std::string(), true); }

bool CMissionDocument::DoSave(const std::string& path, bool replace) {
  std::string target = path;
  if (target.empty()) {
    CEditorFileDlg dialog(false, OpenFolder(), MakeFileFilter(kMissionFilter), MainFrame(), false);
    target = ChooseSavePath(
        [&](const std::string& before) { return dialog.ShowAgain(before); },
        MissionSaveNameOnDisk);
    if (target.empty()) return false;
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
  if (syncing_ || (keepMark_ && !modified)) return;
  // The core owns the flag; the window's document follows it.
  if (modified != model_->IsModified()) model_->SetModifiedFlag(modified);
  else SyncFromModel();
}

namespace {
CMissionQuestionScope* g_questions = nullptr;
}  // namespace

CMissionQuestionScope::CMissionQuestionScope() : outer_(g_questions) { g_questions = this; }
CMissionQuestionScope::~CMissionQuestionScope() { g_questions = outer_; }

bool CMissionQuestionScope::Agreed(const CMissionDocument* doc) {
  return g_questions != nullptr &&
         std::ranges::find(g_questions->agreed_, doc) != g_questions->agreed_.end();
}

void CMissionQuestionScope::NoteAgreed(const CMissionDocument* doc) {
  if (g_questions != nullptr && !Agreed(doc)) g_questions->agreed_.push_back(doc);
}

void CMissionQuestionScope::Forget(const CMissionDocument* doc) {
  // A new document may come to the same address: it has been asked nothing.
  for (CMissionQuestionScope* s = g_questions; s != nullptr; s = s->outer_)
    std::erase(s->agreed_, doc);
}

CMissionDocument* FindMissionDocument(wxDocManager* manager, const IMission* mission) {
  if (manager == nullptr || mission == nullptr) return nullptr;
  for (wxDocument* d : manager->GetDocumentsVector())
    if (auto* m = dynamic_cast<CMissionDocument*>(d); m && static_cast<IMission*>(m->Model()) == mission)
      return m;
  return nullptr;
}

// ---- Template ----

wxDocTemplate* MissionDocTemplate(wxDocManager* manager) {
  for (wxDocTemplate* tpl : manager->GetTemplatesVector())
    if (tpl->GetDocClassInfo() == wxCLASSINFO(CMissionDocument)) return tpl;
  return new wxDocTemplate(manager, "Missions", "*.nvd;*.NVD", "", "nvd", "CEditDoc", "CEditorView",
                           wxCLASSINFO(CMissionDocument), wxCLASSINFO(CMissionView));
}

// ---- Document manager ----

CEditorDocManager::CEditorDocManager() : wxDocManager(0, false) {
  // Made here, not by the base's constructor: only now does its list of recent files come from
  // this class.
  Initialize();
  Bind(wxEVT_MENU, &CEditorDocManager::onRecentFile, this, wxID_FILE1,
       wxID_FILE1 + static_cast<int>(kRecentCount) - 1);
}

namespace {

// Every entry of the list is labelled one way: bare names while all the files share one folder,
// full paths when they do not (the toolkit's own choice strips the folder of those that share the
// newest file's folder only, which mixes the two forms). After each change, and for a menu it is
// given anew, every item is labelled again: the toolkit labels the items it moves up after a
// removal, and those of a new menu, with full paths whatever the style.
class CRecentFiles : public wxFileHistory {
 public:
  using wxFileHistory::wxFileHistory;
  void AddFileToHistory(const wxString& file) override {
    wxFileHistory::AddFileToHistory(file);
    relabel();
  }
  void RemoveFileFromHistory(size_t i) override {
    wxFileHistory::RemoveFileFromHistory(i);
    relabel();
  }
  void AddFilesToMenu() override {
    wxFileHistory::AddFilesToMenu();
    relabel();
  }
  void AddFilesToMenu(wxMenu* menu) override {
    wxFileHistory::AddFilesToMenu(menu);
    relabel();
  }

 private:
  // A change of style labels every item again.
  void relabel() {
    if (GetCount() == 0) return;
    bool shared = true;
    for (size_t i = 1; i < GetCount() && shared; ++i)
      shared = wxFileName(GetHistoryFile(i)).GetPath() == wxFileName(GetHistoryFile(0)).GetPath();
    const wxFileHistoryMenuPathStyle style = shared ? wxFH_PATH_SHOW_NEVER : wxFH_PATH_SHOW_ALWAYS;
    if (style == GetMenuPathStyle())
      SetMenuPathStyle(shared ? wxFH_PATH_SHOW_ALWAYS : wxFH_PATH_SHOW_NEVER);
    SetMenuPathStyle(style);
  }
};

}  // namespace

wxFileHistory* CEditorDocManager::OnCreateFileHistory() { return new CRecentFiles(kRecentCount); }

void CEditorDocManager::AddFileToHistory(const wxString& file) {
  if (WorkspaceOpen()) return;
  // Each file under its full name as it is on disk: a file named in another case or by a relative
  // path is the same file.
  const std::string added = PathAsOnDisk(file.utf8_string());
  if (wxFileHistory* history = GetFileHistory()) {
    for (size_t i = history->GetCount(); i-- > 0;)
      if (SamePathIgnoringCase(history->GetHistoryFile(i).utf8_string(), added))
        history->RemoveFileFromHistory(i);
  }
  wxDocManager::AddFileToHistory(wxString::FromUTF8(added));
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
  // Stored newest first; added oldest first so that the newest ends on top. A list stored with
  // one file twice by letter case keeps the newer entry.
  for (size_t i = kRecentCount; i-- > 0;) {
    std::string file;
    if (snap.getString(RecentKey(), "File" + std::to_string(i + 1), 0, &file) != 0 || file.empty())
      continue;
    file = PathAsOnDisk(file);
    for (size_t k = history->GetCount(); k-- > 0;)
      if (SamePathIgnoringCase(history->GetHistoryFile(k).utf8_string(), file))
        history->RemoveFileFromHistory(k);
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
