/*
 * Keeps the process-wide editor environment, dialog shell and workspace flag, each setter
 * returning the previous value, and holds the document's life: construction, guarded teardown,
 * new, open, close and the save paths. The title is rebuilt from the path and the modified flag,
 * and each change of the flag is passed on to the string and AI documents. The workspace tree and
 * main frame hear of players, regions, items and previews through the frame sink. Colour, shade
 * and media lookups and the object broadcasts are also served here.
 */
#include "editor/doc/editdoc.h"

#include <cstring>

#include "editor/doc/stringdoc.h"
#include "editor/doc/tempdb.h"
#include "editor/doc/textlist.h"
#include "editor/objects/objview.h"
#include "editor/seams/ui.h"
#include "editor/shell/openroute.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "mediacache/rdbcache.h"
#include "platform/strtable.h"
#include "scene3d/tmapmask.h"

namespace {

enum : int {
  kTitleFormat = 28413,
  kUnnamed = 28414,
  kAskToSave = 61442,
};

EditorEnv g_emptyEnv;
// g_env is never null: EditorEnvSet puts the empty environment back for null, so EditorEnvGet and
// the media lookups dereference it without checks.
const EditorEnv* g_env = &g_emptyEnv;
IDocShell* g_shell = nullptr;
// Shared by every document; SetPathName and DoSave consult it.
bool g_workspaceOpen = false;

}  // namespace

const EditorEnv& EditorEnvGet() { return *g_env; }

const EditorEnv* EditorEnvSet(const EditorEnv* env) {
  const EditorEnv* old = g_env;
  g_env = env != nullptr ? env : &g_emptyEnv;
  return old;
}

IDocShell* DocShellGet() { return g_shell; }

IDocShell* DocShellSet(IDocShell* shell) {
  IDocShell* old = g_shell;
  // Null is allowed, and each use in this file checks g_shell first, so without a shell those
  // dialogs act as cancelled.
  g_shell = shell;
  return old;
}

void CEditDoc::SetWorkspaceOpen(bool open) { g_workspaceOpen = open; }

// ---- Life ----

CEditDoc::CEditDoc() {
  // Export: counter 0, every switch on.
  exportOptions_ = MapExportOptions{};
  // With no path yet this gives the unnamed mission's title.
  SetTitle();
}

CEditDoc::~CEditDoc() {
  // Closing the working pair is guarded: destruction never raises.
  excGuardWith(
      [&] {
        // A raise while closing is swallowed by the handler's 0, so the temporary database is
        // still deleted and everything below still freed.
        CloseTempDB(working_);
        return 0;
      },
      [](int) { return 0; });
  DeleteTempDB(workingName_);
  // Masks are freed only when they were built and a terrain map exists.
  if (map_ != nullptr && map_->Map() != nullptr && masksBuilt_) tmapMasksFree(map_->Map());
  for (RdbData& s : shades_) s.reset();
  // The raw object pointers are cleared before the object manager destroys the objects they point
  // into.
  tool_ = nullptr;
  area_ = nullptr;
  marked_ = nullptr;
  linkSource_ = nullptr;
  links_.clear();
  if (objects_) objects_->Destroy();
  regions_.Free();
  objects_.reset();
  map_.reset();
  cellGrid_.reset();
  freeTextureSet();
  clearHistory();
}

void CEditDoc::freeTextureSet() {
  for (RdbData& s : shades_) s.reset();
  if (textureCache_ != nullptr) rdbCacheDestroy(&textureCache_);
  textureDb_.reset();
  if (cellLib_) cellLib_->Free();
  cellLib_.reset();
}

bool CEditDoc::OnNewDocument(const NewMapParams& params) {
  NewMapParams p = params;
  // An empty source path makes Load build a blank map instead of reading a mission.
  p.sourcePath.clear();
  SetNewParams(p);
  if (!Load(1)) return false;
  SetTitle();
  return true;
}

bool CEditDoc::OnOpenDocument(const std::string& path) {
  SetPathName(path, true);
  announceLoaded_ = 0;
  // A zero size with the path as source makes Load read the mission from the file.
  newParams_.width = 0;
  newParams_.height = 0;
  newParams_.sourcePath = path;
  // A load that stops part way has made objects, which mark the document changed: it holds
  // nothing of the user's to save.
  if (!Load(1)) {
    SetModifiedFlag(false);
    return false;
  }
  SetModifiedFlag(false);
  // The tree is told of players and regions as loaded only after a successful open.
  announceLoaded_ = 1;
  return true;
}

void CEditDoc::OnCloseDocument() {
  media_.CloseDocs();
  ai_.CloseAiDocs();
  if (CEditStringDoc* sd = texts_.StringDoc()) {
    if (g_shell != nullptr) g_shell->CloseStringDoc(sd);
    texts_.SetStringDoc(nullptr);
  }
  // A temporary document (auto-delete off) closes without telling the tree.
  if (autoDelete_) FrameSend([&](IFrameSink& s) { s.TreeDocClosed(this); });
}

bool CEditDoc::SaveModified(const std::function<bool()>& askUser) {
  // The checks run in order and stop at the first refusal, leaving every modified flag as it was.
  if (!ai_.SaveModifiedAiDocs()) return false;
  if (!media_.CanClose()) return false;
  // The text list's window writes every change back at once: it has nothing left to ask.
  if (askUser && !askUser()) return false;
  // Only the script documents' flags are cleared; modified_ itself is not.
  PropagateModified(false);
  return true;
}

bool CEditDoc::askToSave() {
  if (!modified_) return true;
  const std::string name = path_.empty() ? kv::stringText(kUnnamed) : path_;
  switch (EditorUi().YesNoCancel(kv::stringFormat(kAskToSave, name.c_str()))) {
    // An unnamed mission goes to DoSave with an empty path, which asks for one; cancelling that
    // box is a refusal.
    case Ui::Yes: return DoSave(path_, true);
    case Ui::No: return true;
    default: return false;
  }
}

bool CEditDoc::DoSave(const std::string& path, bool replace) {
  fullSave_ = 1;
  std::string target = path;
  if (target.empty()) {
    // An empty choice from the file box counts as Cancel.
    target = ChooseSavePath(
        [](const std::string& before) {
          return EditorUi().ChooseFile(true, "", kv::stringText(28158), before);
        },
        MissionSaveNameOnDisk);
    if (target.empty()) return false;
  }
  if (!OnSaveDocument(target)) return false;
  if (!g_workspaceOpen) FrameSend([&](IFrameSink& s) { s.TreeDocRenamed(this, target); });
  // Without `replace` the path and title stay, while the tree may still hear the new name.
  if (replace) SetPathName(target, true);
  return true;
}

bool CEditDoc::OnSaveCopyAs() {
  fullSave_ = 1;
  std::string target;
  int full = 1;
  if (g_shell == nullptr || !g_shell->SaveCopy(target, full) || target.empty()) return false;
  // The box's choice is for this copy only: any later save of the mission's own file (the test
  // run's, a close's) must write every part of it. The mission's own file is not written here, so
  // its changes stay unsaved.
  const bool modified = modified_;
  fullSave_ = full;
  const bool saved = OnSaveDocument(target);
  fullSave_ = 1;
  // The flag is set again only when it was set before, so a clean document stays clean.
  if (modified) SetModifiedFlag(true);
  return saved;
}

// ---- Path, title, modified flag ----

bool CEditDoc::SetPathName(const std::string& path, bool addToRecent) {
  // Inside a workspace a document that already has a path keeps it; only the title is refreshed.
  if (g_workspaceOpen && !path_.empty()) {
    SetTitle();
    return false;
  }
  path_ = path;
  SetTitle();
  return addToRecent && !g_workspaceOpen;
}

void CEditDoc::SetTitle() {
  std::string name;
  if (path_.empty()) {
    name = kv::stringText(kUnnamed);
  } else {
    const size_t slash = path_.find_last_of("/\\");
    // "maps/Mission.v.mis" gives the name "Mission.v"; a name without any dot is kept whole.
    name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
  }
  name_ = name;
  title_ = kv::stringFormat(kTitleFormat, name.c_str());
  // The mark goes two characters before the end: a 10-character title gets it at index 8, and a
  // shorter-than-two title at the front.
  if (modified_) title_.insert(title_.begin() + (title_.size() >= 2 ? title_.size() - 2 : 0), '*');
}

void CEditDoc::SetModifiedFlag(bool modified) {
  // Only a real change rebuilds the title and reaches the other documents.
  if (modified == modified_) return;
  modified_ = modified;
  SetTitle();
  PropagateModified(modified);
}

void CEditDoc::PropagateModified(bool modified) {
  if (CEditStringDoc* sd = texts_.StringDoc()) sd->SetModifiedFlag(modified);
  ai_.SetAiDocsModified(modified);
}

void CEditDoc::AddView(IDocView* view) {
  if (view != nullptr) views_.push_back(view);
}

// std::erase drops every copy of the view, since AddView does not refuse duplicates.
void CEditDoc::RemoveView(IDocView* view) { std::erase(views_, view); }

IObjView* CEditDoc::objView(IDocView* view) const { return view != nullptr ? view->ObjView() : nullptr; }

// ---- The main frame and the tree ----

void CEditDoc::UpdateMainFrame() {
  // A raise ends the sequence silently.
  excGuardWith(
      [&] {
        IFrameSink* s = FrameSinkGet();
        // Without a frame sink nothing is updated.
        if (s == nullptr) return 0;
        s->TreeSetPath(path_.c_str());
        s->SetPaletteEntries(mapPalette_);
        s->ShowGridMode(gridMode_);
        s->ShowFollow(follow_);
        s->ShowLevelOnly(levelOnly_);
        s->ResetTool();
        s->EnableLevelBar(1);
        // With a tool in hand the level and layer bars are set without notifying, and the tool's
        // preview is shown instead.
        const bool notify = tool_ == nullptr;
        s->SetLevel(level_, notify);
        s->SetLayer(layer_, notify);
        if (tool_ != nullptr) ShowObjectInfo(tool_, 1);
        return 0;
      },
      [](int) { return 0; });
}

void CEditDoc::FillTree() {
  FrameSend([&](IFrameSink& s) { s.TreeAddFile(path_); });
  // The items are announced as not loaded while the tree is refilled, and the flag is set back to
  // 1 at the end.
  announceLoaded_ = 0;
  AnnouncePlayers();
  AnnounceRegions();
  AnnounceItems();
  SetPathName(path_, true);
  announceLoaded_ = 1;
}

void CEditDoc::AnnounceItems() {
  ai_.AnnounceItems();
  tasks_.AnnounceItems();
  briefs_.AnnounceItems();
  media_.AnnounceItems();
  AnnounceTextList();
  AnnounceObjectives();
}

void CEditDoc::AnnounceTextList() {
  if (texts_.TextList() != nullptr) FrameSend([&](IFrameSink& s) { s.TreeTextAdd(this); });
}

void CEditDoc::AnnounceObjectives() {
  if (texts_.Objectives() != nullptr) FrameSend([&](IFrameSink& s) { s.TreeAdd73(this); });
}

void CEditDoc::AnnouncePlayer(int slot, int side) {
  // The side goes in the high 16 bits and the slot in the low: slot 2 of side 1 gives 0x10002.
  const uint32_t v = static_cast<uint32_t>(side) << 16 | static_cast<uint32_t>(slot);
  FrameSend([&](IFrameSink& s) { s.TreePlayerAdd(v, announceLoaded_ != 0, this); });
}

void CEditDoc::AnnouncePlayers() {
  for (int i = 0; i < DESC_PLAYER_SLOTS; ++i)
    if (const PlayerDesc* p = desc_.GetPlayer(i)) AnnouncePlayer(p->Slot(), p->Side());
}

void CEditDoc::AnnounceRegion(CMapObj* region) {
  auto* r = static_cast<CRegionBase*>(region);
  // A null region is announced with an empty name.
  const std::string name = r != nullptr ? r->RegionName() : std::string();
  FrameSend([&](IFrameSink& s) { s.TreeRegionAdd(region, name, announceLoaded_ != 0, this); });
}

void CEditDoc::AnnounceRegions() {
  for (CRegionBase* r : regions_.Regions()) AnnounceRegion(r);
}

void CEditDoc::ShowObjectInfo(CMapObj* object, int value) {
  // Nothing is shown while the object-info flag is off or without an object.
  if (!objectInfo_ || object == nullptr) return;
  const ObjShowParam p = object->GetShowParam();
  PreviewRequest r;
  r.classCode = p.idLow;
  r.subtype = p.idHigh;
  r.valueA = p.colour;
  r.valueB = p.player;
  r.sticky = value;
  r.record = p.record;
  r.mission = this;
  FrameSend([&](IFrameSink& s) { s.ShowPreview(&r); });
}

// ---- Texts ----

void CEditDoc::ImportTextList() {
  std::string file;
  bool append = false;
  // No shell, a cancelled box or an empty file name imports nothing.
  if (g_shell == nullptr || !g_shell->ImportFile(file, append) || file.empty()) return;
  ::ImportTextList(texts_, this, file.c_str(), append);
}

void CEditDoc::CloseTextList() {
  if (CEditStringDoc* sd = texts_.StringDoc()) {
    if (g_shell != nullptr) g_shell->CloseStringDoc(sd);
    texts_.SetStringDoc(nullptr);
  }
  texts_.SetTextList(nullptr);
}

void CEditDoc::SetMissionTitle(const std::string& title) {
  // A title of 300 characters keeps its first 259.
  missionTitle_ = title.substr(0, std::min<size_t>(title.size(), 259));
}

// ---- IMapDoc ----

const uint8_t* CEditDoc::ColourTable(DocColourTable which) const {
  // The main window is deeper than 8 bits: no translation table.
  if (which == DOC_COLOURS_HIGHLIGHT) return ShadeTable(SHADE_EXPLITE);
  return nullptr;
}

const uint8_t* CEditDoc::ShadeTable(DocShade which) const {
  if (which < 0 || which >= SHADE_COUNT) return nullptr;
  // Out-of-range and unloaded shades give null.
  return shades_[which] ? shades_[which].data() : nullptr;
}

cRdb32* CEditDoc::MediaDb(std::string_view name) {
  for (const EditorEnv::Db& d : g_env->databases)
    if (d.name == name) return d.db;
  return nullptr;
}

RdbCache* CEditDoc::MediaCache(std::string_view name) {
  for (const EditorEnv::Db& d : g_env->databases)
    if (d.name == name) return d.cache;
  return nullptr;
}

void CEditDoc::broadcast(int code, ObjParam param) {
  if (!objects_) return;
  // The first view's object view goes with the message; without views it is null.
  objects_->Broadcast(ObjMsg{objView(FirstView()), nullptr, code, std::move(param)});
}

void CEditDoc::BroadcastObjMsg(int code, void* param) {
  if (!objects_) return;
  // The map holders pass the export bitmap; other codes carry nothing.
  if (param != nullptr && (code == OBJ_MSG_EXPORT_A || code == OBJ_MSG_EXPORT_B ||
                           code == OBJ_MSG_EXPORT_C || code == OBJ_MSG_EXPORT_D)) {
    objects_->Broadcast(ObjMsg{nullptr, nullptr, code, static_cast<MapExportParam*>(param)->bitmap});
    return;
  }
  objects_->Broadcast(ObjMsg{nullptr, nullptr, code, {}});
}

void CEditDoc::ObjectsPassBegin() { broadcast(OBJ_MSG_PASS_BEGIN, {}); }

void CEditDoc::ObjectsPlayerMoved(const ObjPlayerMove& move) {
  broadcast(OBJ_MSG_PLAYER_MOVED, move);
}

// A current index below 0 means no region is selected.
bool CEditDoc::HasSelectedRegions() { return regions_.Current() >= 0; }
