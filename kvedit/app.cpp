#include "kvedit/app.h"
#include "kvedit/missiondoc.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/dibpal.h"
#include "editor/doc/aidbdoc.h"
#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "editor/seams/frame.h"
#include "editor/shell/openroute.h"
#include "editor/tools/texts.h"
#include "editor/tools/tools.h"
#include "kvedit/aiprogress.h"
#include "kvedit/controls.h"
#include "kvedit/documents.h"
#include "kvedit/guard.h"
#include "kvedit/help.h"
#include "kvedit/ids.h"
#include "kvedit/images.h"
#include "kvedit/mainframe.h"
#include "kvedit/mapview.h"
#include "kvedit/missionshell.h"
#include "kvedit/resources.h"
#include "kvedit/splash.h"
#include "kvedit/treebar.h"
#include "kvedit/wxui.h"
#include "lib/exc/exc.h"
#include "mediacache/rdbcache.h"
#include "mediacache/rdbload.h"
#include "media/dib/dib.h"
#include "platform/path.h"
#include "platform/settings.h"
#include "platform/tempdir.h"
#include "platform/strtable.h"

namespace {

// Error box messages of the start.
constexpr int kMsgResources = 0;
constexpr int kMsgDatabases = 54;
constexpr int kMsgSettings = 56;
// Boxes of the path check.
constexpr int kPathsText = 25040;
constexpr int kErrorCaption = 28243;
// The runtime's locale.
constexpr int kLocale = 100;
// The box of a file no template opens.
constexpr int kFailedOpen = 61697;
// Filters of File Open, in this order.
constexpr int kOpenFilters[] = {28158, 28163, 26049, 28161, 26044, 26045, 26047};

constexpr int kTickMs = 40;
constexpr int kLogNumber = 1;

// The texts of the editor's windows, with the conversions of their formats.
const kv::RequiredText kWindowTexts[] = {
    {25007, ""}, {27047, ""}, {27048, ""}, {27080, ""}, {27081, ""}, {27082, ""}, {27156, ""},
    {28050, "dddddd"}, {28051, "ddd"}, {28055, ""}, {28298, ""}, {28413, "s"}, {28417, "dd"},
    {28419, "d"}, {57345, ""}, {61442, "s"}, {61697, ""},
};

// The save question of a project document.
constexpr int kAskToSave = 61442;

// Asks whether to save a project's changes: Yes saves (and may fail), No lets it close.
template <class Doc>
bool askSaveProject(Doc& doc) {
  if (!doc.IsModified()) return true;
  // Named as the tree names it, as a mission's question names the mission.
  const std::string text = kv::stringFormat(kAskToSave, WsFileTitle(doc.Path()).c_str());
  switch (EditorUi().YesNoCancel(text)) {
    case Ui::Yes: return doc.OnSaveDocument(doc.Path());
    case Ui::No: return true;
    default: return false;
  }
}

// The project documents with the program's save question.
class CWxWorkspaceDoc : public CWorkspaceDoc {
 protected:
  bool AskSave() override { return askSaveProject(*this); }
};

class CWxAiDBDoc : public CAiDBDoc {
 protected:
  bool AskSave() override { return askSaveProject(*this); }
};

bool loadTexts(std::string* error) {
  if (!EditorLoadTexts(error)) return false;
  for (const kv::RequiredText& t : kWindowTexts) {
    if (kv::stringTable().find(t.id) == nullptr) {
      *error = "the string table has no string " + std::to_string(t.id);
      return false;
    }
    if (!kv::stringTable().checkFormat(t.id, t.conversions, error)) return false;
  }
  return true;
}

// Without its texts the editor can say only this much: message 0 when the table has it, and
// what went wrong.
void resourcesFailed(const std::string& what) {
  std::string text = EditorErrorString(kMsgResources);
  text += text.empty() ? what : "\n" + what;
  wxString caption = wxString::FromUTF8(kv::stringText(kErrorCaption));
  wxMessageBox(wxString::FromUTF8(text), caption.empty() ? wxString("KvEdit") : caption,
               wxOK | wxICON_ERROR, nullptr);
}

// "folder/" of a file path (the text up to its last separator).
std::string folderOf(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

void destroyCache(RdbCache*& cache) {
  if (cache != nullptr) rdbCacheDestroy(&cache);
  cache = nullptr;
}

}  // namespace

CEditorApp* EditorApp() { return dynamic_cast<CEditorApp*>(wxTheApp); }

CEditorApp::CEditorApp() : tick_(this) {
  SetAppName("KvEdit");
  // Classic scroll bars: overlay bars fade in whenever the pointer enters the map and repaint it
  // at the screen's rate until they fade out again, which an editor at rest cannot afford. The
  // toolkit reads this as it makes its windows, after the application object; a value the user
  // set stays.
  setenv("GTK_OVERLAY_SCROLLING", "0", 0);
  // A failed check of the toolkit is written down; it never waits for a click.
  wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg) {
    std::fprintf(stderr, "KvEdit: toolkit check failed: %s:%d %s: %s %s\n", file.utf8_str().data(),
                 line, func.utf8_str().data(), cond.utf8_str().data(), msg.utf8_str().data());
  });
  Bind(wxEVT_TIMER, &CEditorApp::onTimer, this);
  Bind(wxEVT_MENU, &CEditorApp::onFileOpen, this, kvid::FileOpen());
  Bind(wxEVT_MENU, &CEditorApp::onInfo, this, kvid::kInfo);
  Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowHelp(false); }, kvid::kHelp);
  Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowHelp(true); }, kvid::kHelpMaximised);
  Bind(wxEVT_MENU, &CEditorApp::onExit, this, kvid::kAppExit);
  Bind(wxEVT_MENU, &CEditorApp::onSaveProject, this, kvid::kSaveWorkspace);
  Bind(wxEVT_MENU, &CEditorApp::onSaveProject, this, kvid::kSaveAiDb);
  Bind(wxEVT_MENU, &CEditorApp::onCloseProject, this, kvid::kCloseWorkspace);
  Bind(wxEVT_MENU, &CEditorApp::onCloseProject, this, kvid::kCloseAiDb);
  Bind(wxEVT_MENU, &CEditorApp::onOpenAiDb, this, kvid::kOpenAiDb);
  for (int id : {kvid::kSaveWorkspace, kvid::kCloseWorkspace})
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(project_ && TreeMode() == WS_MODE_WORKSPACE); }, id);
  for (int id : {kvid::kSaveAiDb, kvid::kCloseAiDb})
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(project_ && TreeMode() == WS_MODE_AIDB); }, id);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(!(project_ && TreeMode() == WS_MODE_AIDB)); },
       kvid::kOpenAiDb);
  Bind(wxEVT_MENU, &CEditorApp::onFileNew, this, kvid::FileNew());
  // File > New is disabled until a document kind is registered.
  Bind(wxEVT_UPDATE_UI,
       [this](wxUpdateUIEvent& e) {
         e.Enable(docManager_ && !docManager_->GetTemplatesVector().empty());
       },
       kvid::FileNew());
}

CEditorApp::~CEditorApp() {
  closeResources();
  if (EditorUiSet(nullptr) != ui_.get()) EditorUiSet(nullptr);
  if (logOpen_) ExcLogClose();
}

CEditorApp::Options CEditorApp::ParseCommandLine(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--quit-after-start") o.quitAfterStart = true;
    else if (a.size() > 1 && a[0] == '-' && a != "-") o.error = "unknown option " + a;
    else o.files.push_back(a);
  }
  return o;
}

const char* CEditorApp::Usage() {
  return "usage: kvedit [--quit-after-start] [file ...]\n"
         "  Opens the mission editor on the game named by the installation settings\n"
         "  (settings.conf in $KORVESSA_CONFIG, ~/.config/korvessa/ or /etc/korvessa/), and\n"
         "  each file as File > Open does: a workspace (.wrs), a mission (.nvd), an AI script.\n"
         "  --quit-after-start  close once the main window is shown (and the map of a\n"
         "                      mission opened with it is drawn)\n"
         "  --help              this text\n";
}

bool CEditorApp::OnInit() {
  std::vector<std::string> args;
  std::vector<char*> argvs;
  for (int i = 0; i < argc; ++i) args.push_back(argv[i].utf8_string());
  for (std::string& a : args) argvs.push_back(a.data());
  const Options options = ParseCommandLine(static_cast<int>(argvs.size()), argvs.data());
  if (options.help || !options.error.empty()) {
    std::fprintf(stderr, "%s%s%s", options.error.c_str(), options.error.empty() ? "" : "\n",
                 Usage());
    return false;
  }
  return Start(options);
}

bool CEditorApp::Start(const Options& options) {
  // Private temporary folders that killed or crashed editors left (their working and save
  // databases) go; a folder of a process that is still there stays.
  kv::privateTempSweep();
  options_ = options;
  profile_ = EditorProfile();
  ui_ = std::make_unique<WxUi>();
  EditorUiSet(ui_.get());
  AiProgressSet(&AppAiProgress());
  // 1. The resource library: the string table and the window templates.
  std::string error;
  if (!loadTexts(&error) || !kvres::Load(&error)) {
    resourcesFailed(error);
    return false;
  }
  // 2. The installation settings.
  cGameConfig settings;
  if (!settings.Load(CFG_CDAUDIO)) {
    ReportError({kMsgSettings, 0, 0, nullptr, 0});
    return false;
  }
  // 3. The log in the game folder.
  const std::string log = std::string(settings.MainPath) + "KvEdit.log";
  logOpen_ = ExcLogOpen(kLogNumber, log.c_str(), 1) == 0;
  // 4. Everything else runs inside the outermost frame.
  bool started = false;
  const int code = excGuardWith(
      [&] {
        started = startUp();
        return 0;
      },
      [](int c) { return c; });
  if (code != 0) {
    ExcReport(EXC_HERE, 0, code, "%s", "CEditorApp::InitInstance");
    ShowCrashBox();
    return frame_ != nullptr;
  }
  return started;
}

bool CEditorApp::startUp() {
  InstallFaultHandler();
  std::setlocale(LC_ALL, kv::stringText(kLocale));
  if (!checkPaths()) return false;
  readProfile();
  docManager_ = std::make_unique<CEditorDocManager>();
  frame_ = new CMainFrame(docManager_.get(), this);
  if (!frame_->OnCreate()) {
    CSplashWindow::HideSplash();
    frame_->Destroy();
    frame_ = nullptr;
    return false;
  }
  SetTopWindow(frame_);
  FrameSinkSet(frame_);
  RegisterDocuments(*this);
  frame_->Maximize();
  frame_->Show();
  frame_->Update();
  CSplashWindow::HideSplash();
  if (Config().TextFace().empty()) Config().SetDefaultTextFormat();
  if (Config().ReopenLast != 0) ReopenLastFile();
  frame_->RestoreWindows();
  for (const std::string& file : options_.files) {
    OpenDocumentFile(file);
    SetOpenPath(file);
  }
  // One shot, armed again once a tick's work is done: 40 ms from the end of the last tick, so a
  // tick slower than its period (a big 3D redraw on a slow machine) never piles up more ticks.
  ticking_ = true;
  tick_.StartOnce(kTickMs);
  if (options_.quitAfterStart) {
    // With a mission among the files the start ends once its map is on the screen.
    auto close = [this] { CallAfter([this] { if (frame_ != nullptr) frame_->Close(true); }); };
    if (CMapViewWnd::Live() > 0) CMapViewWnd::OnFirstMapDrawn() = close;
    else close();
  }
  return true;
}

bool CEditorApp::checkPaths() {
  if (!gameConfig_.Load(CFG_CDAUDIO)) {
    CSplashWindow::HideSplash();
    wxMessageBox(kvres::Text(kPathsText), kvres::Text(kErrorCaption), wxOK | wxICON_ERROR, nullptr);
    return false;
  }
  const std::string custom = std::string(gameConfig_.MainPath) + "CUSTOM/";
  profile_.openPath = profile_.importAiPath = profile_.mediaPath = custom;
  return true;
}

void CEditorApp::readProfile() {
  std::string folder = std::string(gameConfig_.MainPath) + "CUSTOM/";
  folder.pop_back();
  ReadEditorProfile(kv::settingsStore(), folder, &profile_);
}

int CEditorApp::WriteProfile() { return WriteEditorProfile(kv::settingsStore(), profile_); }

int CEditorApp::OnExit() {
  if (frame_ != nullptr || dbEditor_) WriteProfile();
  Stop();
  return wxApp::OnExit();
}

void CEditorApp::Stop() {
  ticking_ = false;
  tick_.Stop();
  if (AiProgressGet() == &AppAiProgress()) AiProgressSet(nullptr);
  CloseHelp();
  CSplashWindow::HideSplash();
  CSplashWindow::EnableSplash(false);
  if (FrameSinkGet() == frame_) FrameSinkSet(nullptr);
  // The project's tree goes with the frame; the project goes first.
  if (project_) {
    detachProject();
    project_.reset();
  }
  if (DocShellGet() == &MissionDocShell()) DocShellSet(nullptr);
  EditorEnvSet(nullptr);
  if (auto* manager = dynamic_cast<CEditorDocManager*>(docManager_.get());
      manager && frame_ && !frame_->IsBeingDeleted() && frame_->GetMenuBar() &&
      frame_->GetMenuBar()->GetMenuCount() > 0)
    manager->FileHistoryRemoveMenu(frame_->GetMenuBar()->GetMenu(0));
  if (frame_ != nullptr) {
    if (!frame_->IsBeingDeleted()) frame_->Destroy();
    frame_ = nullptr;
  }
  if (auto* manager = dynamic_cast<CEditorDocManager*>(docManager_.get())) manager->CloseAll(true);
  // Windows go before the document manager that their frame routes to.
  DeletePendingObjects();
  closeResources();
  docManager_.reset();
  if (logOpen_) ExcLogClose();
  logOpen_ = false;
}

// The project and the workspace tree forget each other.
void CEditorApp::detachProject() {
  CWorkspaceTree* tree = frame_ && frame_->TreeBar() ? frame_->TreeBar()->Model() : nullptr;
  if (tree != nullptr && tree->Project() == project_.get()) tree->SetDocument(nullptr);
  if (auto* workspace = dynamic_cast<CWorkspaceDoc*>(project_.get())) workspace->AttachTree(nullptr);
  else if (auto* db = dynamic_cast<CAiDBDoc*>(project_.get())) db->SetTree(nullptr);
}

void CEditorApp::FrameDestroyed(CMainFrame* frame) {
  if (frame == nullptr || frame != frame_) return;
  // A closed window is deleted by the toolkit before the program's end: nothing may reach it, or
  // its tree, afterwards.
  if (project_) detachProject();
  if (FrameSinkGet() == frame_) FrameSinkSet(nullptr);
  frame_ = nullptr;
}

void CEditorApp::closeResources() {
  images_.reset();
  destroyCache(cacheEditor_);
  dbEditor_.reset();
  destroyCache(cacheNature_);
  dbNature_.reset();
  destroyCache(cacheObject_);
  dbObject_.reset();
  destroyCache(cacheBoat_);
  dbBoat_.reset();
  destroyCache(cacheOther_);
  dbOther_.reset();
  dbInter_.reset();
  destroyCache(cacheControlG_);
  dbControlG_.reset();
}

int CEditorApp::OnRun() {
  int result = 0;
  int code = 0;
  try {
    code = excGuardWith(
        [&] {
          result = wxApp::OnRun();
          return 0;
        },
        [](int c) { return c; });
  } catch (...) {
    // Not one of ours: it ends the program all the same.
    code = ERR_UNKNOWN;
  }
  if (code == 0) return result;
  ExcReport(EXC_HERE, 0, code, "%s", "CEditorApp::Run");
  ShowCrashBox();
  return KVEDIT_EXIT_CRASHED;
}

void CEditorApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor,
                                  wxEvent& event) const {
  RunGuarded([&] { wxApp::CallEventHandler(handler, functor, event); });
}

int CEditorApp::FilterEvent(wxEvent& event) {
  return CSplashWindow::PreTranslate(event) ? Event_Processed : Event_Skip;
}

// ---- Editor-wide resources ----

bool CEditorApp::OpenEditorDB() {
  const std::string path = std::string(gameConfig_.DataPath) + "Editor";
  const int code = excGuardWith(
      [&] {
        dbEditor_ = cRdb32::New(path.c_str(), RDB_READ);
        return 0;
      },
      [](int c) { return c; });
  if (code == 0 && dbEditor_) return true;
  ReportError({kMsgDatabases, 0, 0, nullptr, 0});
  return false;
}

bool CEditorApp::OpenMediaDBs() {
  const std::string data = gameConfig_.DataPath;
  const int code = excGuardWith(
      [&] {
        auto open = [](const std::string& path) {
          RdbPtr db = cRdb32::New(path.c_str(), RDB_READ);
          if (!db) EXC_THROW(ERR_OPEN);
          return db;
        };
        cacheEditor_ = rdbCacheCreate(dbEditor_.get());
        dbNature_ = open(data + "NATURE");
        cacheNature_ = rdbCacheCreate(dbNature_.get());
        dbObject_ = open(data + "OBJECT");
        cacheObject_ = rdbCacheCreate(dbObject_.get());
        dbBoat_ = open(data + "BOAT");
        cacheBoat_ = rdbCacheCreate(dbBoat_.get());
        dbOther_ = open(data + "OTHER");
        cacheOther_ = rdbCacheCreate(dbOther_.get());
        dbInter_ = open(std::string(gameConfig_.MainPath) + "SYSTEM/INTER");
        dbControlG_ = open(data + "CONTROLG");
        cacheControlG_ = rdbCacheCreate(dbControlG_.get());
        return 0;
      },
      [](int c) { return c; });
  if (code == 0) return true;
  ReportError({kMsgDatabases, 0, 0, nullptr, 0});
  return false;
}

bool CEditorApp::CreatePalettes() {
  return excGuardWith(
      [&] {
        RdbData record = rdbGetBmp(dbEditor_.get(), "PAL_APP", 0, 1);
        const Dib* dib = reinterpret_cast<const Dib*>(record.data());
        if (dibPaletteCount(dib) <= 0) return false;
        std::shared_ptr<kv::DevGdiPalette> palette = dibCreatePalette(dib);
        if (!palette) return false;
        for (int i = 0; i < 256; ++i) {
          palApp_[i] = i < palette->count() ? palette->entry(i) : std::array<uint8_t, 4>{};
          palApp_[i][3] = 0;
        }
        palDoc_ = palApp_;
        return true;
      },
      [](int) { return false; });
}

bool CEditorApp::CreateImageLists() {
  images_ = std::make_unique<CEditorImageList>();
  return images_->Load(dbEditor_.get(), palApp_);
}

void CEditorApp::SetPaletteEntries(const std::array<std::array<uint8_t, 4>, 256>& entries) {
  palDoc_ = entries;
}

// ---- Folders ----

std::string CEditorApp::GetOpenPath() const {
  std::string folder = profile_.openPath;
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

void CEditorApp::SetOpenPath(const std::string& file) { profile_.openPath = folderOf(file); }
void CEditorApp::SetImportAiPath(const std::string& file) { profile_.importAiPath = folderOf(file); }
void CEditorApp::SetMediaPath(const std::string& file) { profile_.mediaPath = folderOf(file); }

// ---- Files ----

int CEditorApp::TreeMode() const {
  CWorkspaceTree* tree = frame_ && frame_->TreeBar() ? frame_->TreeBar()->Model() : nullptr;
  return tree ? tree->Mode() : 0;
}

bool CEditorApp::IsWorkspaceOpen() const { return dynamic_cast<CWorkspaceDoc*>(project_.get()); }
bool CEditorApp::IsAiDBOpen() const { return dynamic_cast<CAiDBDoc*>(project_.get()); }

// The tree forgets the shown project (unless a mission opens from the workspace); the project
// document goes when the tree let it go.
void CEditorApp::closeProject() {
  CWorkspaceTree* tree = frame_ && frame_->TreeBar() ? frame_->TreeBar()->Model() : nullptr;
  if (tree == nullptr) return;
  tree->Reset();
  if (project_ && tree->Project() != project_.get()) project_.reset();
}

wxDocument* CEditorApp::OpenDocumentFile(const std::string& path, bool* opened) {
  if (opened) *opened = false;
  CMissionQuestionScope askOnce;
  CWorkspaceTree* tree = frame_ && frame_->TreeBar() ? frame_->TreeBar()->Model() : nullptr;
  const OpenRouting routing = OpenRouteOf(path);
  if (routing.askTree && tree != nullptr && !tree->CanClose()) return nullptr;
  if (routing.route == OPEN_ROUTE_WORKSPACE || routing.route == OPEN_ROUTE_AI_DATABASE) {
    if (tree == nullptr) return nullptr;
    std::unique_ptr<IWsProject> project;
    bool read = false;
    if (routing.route == OPEN_ROUTE_WORKSPACE) {
      auto doc = std::make_unique<CWxWorkspaceDoc>();
      read = doc->OnOpenDocument(path);
      project = std::move(doc);
    } else {
      auto doc = std::make_unique<CWxAiDBDoc>();
      read = doc->OnOpenDocument(path);
      project = std::move(doc);
    }
    if (!read) return nullptr;
    closeProject();
    // The project is a recent file, so the next start can reopen it; listed as it is on disk
    // (the AI database is opened under a name of our own spelling).
    std::string onDisk;
    if (kv::pathResolve(path, onDisk) != kv::PATH_OK) onDisk = path;
    if (docManager_) docManager_->AddFileToHistory(wxString::FromUTF8(onDisk));
    project_ = std::move(project);
    if (auto* workspace = dynamic_cast<CWorkspaceDoc*>(project_.get())) workspace->AttachTree(tree);
    else static_cast<CAiDBDoc*>(project_.get())->SetTree(tree);
    if (opened) *opened = true;
    return nullptr;
  }
  wxDocument* doc = OpenByTemplate(path);
  if (doc != nullptr && routing.route == OPEN_ROUTE_MISSION) closeProject();
  if (opened) *opened = doc != nullptr;
  return doc;
}

void CEditorApp::ReopenLastFile() {
  wxFileHistory* history = docManager_ ? docManager_->GetFileHistory() : nullptr;
  if (Config().DocsOpenAtExit == 0 || history == nullptr || history->GetCount() == 0) return;
  wxCommandEvent recent(wxEVT_MENU, wxID_FILE1);
  docManager_->ProcessEvent(recent);
}

void CEditorApp::onSaveProject(wxCommandEvent&) {
  if (auto* workspace = dynamic_cast<CWorkspaceDoc*>(project_.get()))
    workspace->OnSaveDocument(workspace->Path());
  else if (auto* db = dynamic_cast<CAiDBDoc*>(project_.get()))
    db->OnSaveDocument(db->Path());
}

void CEditorApp::onCloseProject(wxCommandEvent&) {
  CWorkspaceTree* tree = frame_ && frame_->TreeBar() ? frame_->TreeBar()->Model() : nullptr;
  if (tree != nullptr && tree->CanClose()) closeProject();
}

void CEditorApp::onOpenAiDb(wxCommandEvent&) {
  OpenDocumentFile(std::string(gameConfig_.MainPath) + "SYSTEM/STRATEGS.nvd");
}

wxDocument* CEditorApp::OpenByTemplate(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p.front() == '"') p.erase(0, 1);
  if (const size_t q = p.rfind('"'); q != std::string::npos) p.erase(q);
  if (p.size() > 260) p.resize(260);
  wxDocument* doc = nullptr;
  // A file no template takes gets the framework's box; a document that cannot read its file has
  // said why in a box of its own.
  const bool known =
      docManager_ && docManager_->FindTemplateForPath(wxString::FromUTF8(p)) != nullptr;
  if (known) {
    // A file already open is read again into a fresh window at the old one's place; its edits
    // are asked about first, and a refusal keeps it as it is.
    wxRect place;
    bool maximised = false;
    if (wxDocument* old = docManager_->FindDocumentByPath(wxString::FromUTF8(p))) {
      if (!old->OnSaveModified()) return nullptr;
      if (wxView* view = old->GetFirstView(); view && view->GetFrame()) {
        place = view->GetFrame()->GetRect();
        if (auto* child = dynamic_cast<wxMDIChildFrame*>(view->GetFrame()))
          maximised = child->IsMaximized();
      }
      old->Modify(false);
      if (!docManager_->CloseDocument(old, true)) return nullptr;
    }
    wxLogNull quiet;
    doc = docManager_->CreateDocument(wxString::FromUTF8(p), wxDOC_SILENT);
    if (doc != nullptr && !place.IsEmpty())
      if (wxView* view = doc->GetFirstView(); view && view->GetFrame()) {
        view->GetFrame()->SetSize(place);
        if (maximised)
          if (auto* child = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) child->Maximize();
      }
  }
  if (!known) {
    CSplashWindow::HideSplash();
    wxMessageBox(kvres::Text(kFailedOpen) + "\n" + wxString::FromUTF8(p), "KvEdit",
                 wxOK | wxICON_ERROR, BoxOwner());
  }
  return doc;
}

void CEditorApp::onFileNew(wxCommandEvent&) { EditorNewFile(-1, 0, true); }

void CEditorApp::onFileOpen(wxCommandEvent&) {
  std::string filter;
  for (int id : kOpenFilters) {
    const std::string part = MakeFileFilter(id);
    if (part.empty()) continue;
    if (!filter.empty()) filter += '|';
    filter += part;
  }
  CEditorFileDlg dialog(true, GetOpenPath(), filter, frame_);
  if (dialog.ShowModal() != wxID_OK) return;
  for (const std::string& path : dialog.Paths()) {
    OpenDocumentFile(path);
    SetOpenPath(path);
  }
}

void CEditorApp::onInfo(wxCommandEvent&) {
  wxDialog dialog;
  if (kvres::LoadDialog(&dialog, frame_, kvid::kInfoDialog)) dialog.ShowModal();
}

void CEditorApp::onExit(wxCommandEvent&) {
  if (frame_) frame_->Close();
}

void CEditorApp::onTimer(wxTimerEvent&) {
  OnTick();
  if (ticking_) tick_.StartOnce(kTickMs);
}

void CEditorApp::OnTick() {
  ++tickCount_;
  if (frame_) frame_->SendTick(tickCount_);
}
