// The workspace tree's items, lookups, modes, copies and the workspace file's items.
#include "editor/doc/wstree.h"

#include <algorithm>
#include <unordered_map>

#include "ai/ai_obj.h"
#include "editor/doc/aimanager.h"
#include "editor/doc/aitargets.h"
#include "editor/doc/edimages.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/wsfile.h"
#include "editor/doc/wstree_int.h"
#include "editor/seams/frame.h"
#include "editor/tools/tools.h"
#include "lib/str/lexcmp.h"
#include "platform/strtable.h"

namespace {

// String-table ids of the workspace and AI-database root titles.
enum : int { kWorkspaceTitle = 28002, kAiDbTitle = 28470 };

// Set while a WsOpenGuard lives; Reset and CanClose read it to leave an open workspace alone.
bool g_openFromWorkspace = false;

// Lookups return these by reference for unknown items, so they must outlive every call.
const std::vector<WsItem> kNoChildren;
const std::string kNoText;

}  // namespace

// The last path component without its last extension. For example, "C:\m\a.b.wrs" gives "a.b", and
// "dir.x/file" gives "file" because the dot is searched only in the name.
std::string WsFileTitle(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

// The previous value is saved and restored, so nested guards leave the flag set until the
// outermost one ends.
WsOpenGuard::WsOpenGuard() : was_(g_openFromWorkspace) { g_openFromWorkspace = true; }
WsOpenGuard::~WsOpenGuard() { g_openFromWorkspace = was_; }
bool WsOpenGuard::Active() { return g_openFromWorkspace; }

// Node 0 is the hidden top level (WS_NONE). Item ids are indices into nodes_ and are never reused,
// because removal resets a node instead of erasing it.
CWorkspaceTree::CWorkspaceTree(IWsShell* shell) : shell_(shell) {
  nodes_.emplace_back();
  nodes_[0].alive = true;
}

CWorkspaceTree::~CWorkspaceTree() {
  // Copies go first: their items point at this tree's records.
  inPlaceCopy_.reset();
  floating_.clear();
  observer_ = nullptr;
}

// ---- Items ----

bool CWorkspaceTree::Exists(WsItem item) const { return item != WS_NONE && node(item) != nullptr; }

// With several top-level items, as in files mode, this is only the first of them.
WsItem CWorkspaceTree::Root() const {
  return nodes_[0].children.empty() ? WS_NONE : nodes_[0].children.front();
}

WsItem CWorkspaceTree::Parent(WsItem item) const {
  const Node* n = node(item);
  return n != nullptr ? n->parent : WS_NONE;
}

const std::vector<WsItem>& CWorkspaceTree::Children(WsItem item) const {
  const Node* n = node(item);
  return n != nullptr ? n->children : kNoChildren;
}

// WS_NONE has a node but no text, data or type of its own, so those getters exclude it.
const std::string& CWorkspaceTree::Text(WsItem item) const {
  const Node* n = node(item);
  return n != nullptr && item != WS_NONE ? n->text : kNoText;
}

int CWorkspaceTree::Icon(WsItem item) const {
  const Node* n = node(item);
  return n != nullptr ? n->icon : 0;
}

int CWorkspaceTree::SelIcon(WsItem item) const {
  const Node* n = node(item);
  return n != nullptr ? n->selIcon : 0;
}

bool CWorkspaceTree::Expanded(WsItem item) const {
  const Node* n = node(item);
  return n != nullptr && n->expanded;
}

WsItemData* CWorkspaceTree::GetItemData(WsItem item) const {
  const Node* n = node(item);
  return n != nullptr && item != WS_NONE ? n->data : nullptr;
}

int CWorkspaceTree::Type(WsItem item) const {
  const Node* n = node(item);
  return n != nullptr && item != WS_NONE ? n->type : 0;
}

// The new id is the current size of nodes_. The record is either owned (data) or borrowed from a
// source tree (shared); type is cached from it. The index is clamped, so 99 with three siblings
// appends at 3, and the observer is told 3.
WsItem CWorkspaceTree::insert(WsItem parent, size_t index, std::string text, int icon,
                              std::unique_ptr<WsItemData> data, WsItemData* shared) {
  if (node(parent) == nullptr) return WS_NONE;
  const WsItem item = static_cast<WsItem>(nodes_.size());
  nodes_.emplace_back();
  Node& n = nodes_.back();
  n.parent = parent;
  n.text = std::move(text);
  n.icon = icon;
  n.selIcon = CEditorImages::SelectedImage(icon);
  n.alive = true;
  n.data = data ? data.get() : shared;
  n.type = n.data != nullptr ? n.data->type : 0;
  n.own = std::move(data);
  std::vector<WsItem>& kids = nodes_[parent].children;
  index = std::min(index, kids.size());
  kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(index), item);
  ++live_;
  if (observer_ != nullptr) observer_->OnInsert(item, parent, index);
  return item;
}

WsItem CWorkspaceTree::insertLast(WsItem parent, std::string text, int icon,
                                  std::unique_ptr<WsItemData> data) {
  const Node* p = node(parent);
  return p != nullptr ? insert(parent, p->children.size(), std::move(text), icon, std::move(data))
                      : WS_NONE;
}

// A new item goes after every sibling that sorts equal, so equal texts keep their insertion order.
// For example, "charlie" among "alpha", "Beta", "delta" lands at index 2.
WsItem CWorkspaceTree::insertSorted(WsItem parent, std::string text, int icon,
                                    std::unique_ptr<WsItemData> data) {
  const Node* p = node(parent);
  if (p == nullptr) return WS_NONE;
  // Before the first sibling whose text sorts after it (ASCII letters without case).
  size_t index = 0;
  while (index < p->children.size() &&
         lexCmpNoCase(nodes_[p->children[index]].text.c_str(), text.c_str()) <= 0)
    ++index;
  return insert(parent, index, std::move(text), icon, std::move(data));
}

void CWorkspaceTree::setText(WsItem item, std::string text) {
  Node* n = node(item);
  if (n == nullptr || item == WS_NONE) return;
  n->text = std::move(text);
  if (observer_ != nullptr) observer_->OnText(item);
}

void CWorkspaceTree::setIcon(WsItem item, int icon) {
  Node* n = node(item);
  if (n == nullptr || item == WS_NONE) return;
  n->icon = icon;
  n->selIcon = CEditorImages::SelectedImage(icon);
  if (observer_ != nullptr) observer_->OnIcon(item);
}

void CWorkspaceTree::select(WsItem item) {
  if (!Exists(item)) return;
  selected_ = item;
  if (observer_ != nullptr) observer_->OnSelect(item);
}

void CWorkspaceTree::expand(WsItem item) {
  Node* n = node(item);
  if (n == nullptr || item == WS_NONE) return;
  n->expanded = true;
  if (observer_ != nullptr) observer_->OnExpand(item);
}

void CWorkspaceTree::firstVisible(WsItem item) {
  if (!Exists(item)) return;
  firstVisible_ = item;
  if (observer_ != nullptr) observer_->OnFirstVisible(item);
}

void CWorkspaceTree::removeNode(WsItem item) {
  // The children list is copied first because each recursive call erases itself from the parent's
  // list.
  Node& n = nodes_[item];
  // Children first, depth first.
  for (WsItem c : std::vector<WsItem>(n.children)) removeNode(c);
  // Only copies keep mirrors; a source tree has nothing to erase.
  if (source_ != nullptr) mirrors_.erase(n.mirror);
  std::vector<WsItem>& kids = nodes_[n.parent].children;
  kids.erase(std::find(kids.begin(), kids.end(), item));
  if (selected_ == item) selected_ = WS_NONE;
  if (firstVisible_ == item) firstVisible_ = WS_NONE;
  if (context_ == item) context_ = WS_NONE;
  if (hover_ == item) hover_ = WS_NONE;
  // Freeing the node frees the record only when this tree made it.
  nodes_[item] = Node();
  --live_;
}

void CWorkspaceTree::DeleteSubtree(WsItem item, bool withItem) {
  if (!Exists(item)) return;
  // withItem false removes only the children and keeps the item itself.
  std::vector<WsItem> tops = withItem ? std::vector<WsItem>{item} : Children(item);
  if (tops.empty()) return;
  // Copies that show a deleted branch close; the others drop their mirrors of it, whose records
  // go now.
  for (CWorkspaceTree* c : copies()) {
    bool inside = false;
    // The walk runs up this tree's parents from the copy's source item, so a copy showing any
    // descendant of a deleted item closes.
    for (WsItem s = c->sourceItem_; s != WS_NONE && !inside; s = Parent(s))
      inside = std::find(tops.begin(), tops.end(), s) != tops.end();
    if (inside) {
      CloseCopy(c);
      continue;
    }
    // MirrorOf gives WS_NONE for branches a copy does not show, and DeleteSubtree ignores that.
    for (WsItem t : tops) c->DeleteSubtree(c->MirrorOf(t), true);
  }
  for (WsItem t : tops) {
    removeNode(t);
    if (observer_ != nullptr) observer_->OnDelete(t);
  }
}

void CWorkspaceTree::DeleteAll() {
  while (Root() != WS_NONE) DeleteSubtree(Root(), true);
  context_ = WS_NONE;
}

WsItem CWorkspaceTree::FindByType(WsItem start, int type) const {
  return WsFindFrom(*this, start, [type](const WsItemData* d) { return d->type == type; });
}

WsItem CWorkspaceTree::findChildType(WsItem parent, int type) const {
  for (WsItem c : Children(parent))
    if (Type(c) == type) return c;
  return WS_NONE;
}

// ---- Roots and AI-database items ----

WsItem CWorkspaceTree::insertRoot(int mode, int type) {
  // Clears everything, so the root is the only top-level item; its text stays empty until a title
  // update.
  DeleteAll();
  mode_ = mode;
  auto d = std::make_unique<WsItemData>();
  d->type = type;
  return insertLast(WS_NONE, std::string(), CEditorImages::WorkspaceImage(), std::move(d));
}

// A snapshot, so callers can close copies while iterating over it.
std::vector<CWorkspaceTree*> CWorkspaceTree::copies() const {
  std::vector<CWorkspaceTree*> out;
  for (const auto& c : floating_) out.push_back(c.get());
  if (inPlaceCopy_) out.push_back(inPlaceCopy_.get());
  return out;
}

WsItem CWorkspaceTree::InsertWorkspaceRoot() {
  const WsItem root = insertRoot(WS_MODE_WORKSPACE, WS_ROOT);
  UpdateWorkspaceTitle();
  return root;
}

void CWorkspaceTree::UpdateWorkspaceTitle() {
  const WsItem root = Root();
  if (Type(root) != WS_ROOT) return;
  std::string text = kv::stringFormat(
      kWorkspaceTitle, WsFileTitle(project_ != nullptr ? project_->Path() : "").c_str());
  // The star goes two characters before the end of the formatted title, so a title of n characters
  // gets it at position n − 2.
  if (project_ != nullptr && project_->IsModified() && text.size() >= 2)
    text.insert(text.end() - 2, '*');
  setText(root, std::move(text));
}

WsItem CWorkspaceTree::InsertAiDBRoot() {
  const WsItem root = insertRoot(WS_MODE_AIDB, WS_AIDB_ROOT);
  UpdateAiDBTitle();
  return root;
}

void CWorkspaceTree::UpdateAiDBTitle() {
  const WsItem root = Root();
  if (Type(root) != WS_AIDB_ROOT) return;
  std::string text = kv::stringText(kAiDbTitle);
  if (project_ != nullptr && project_->IsModified()) text += "*";
  setText(root, std::move(text));
}

WsItem CWorkspaceTree::InsertAiCategory(WsItem root, int kind) {
  auto d = std::make_unique<WsItemData>();
  d->type = WS_AIDB_KIND;
  // The kind is kept in packed for FindAiCategory to match.
  d->packed = static_cast<uint32_t>(kind);
  return insertLast(root, AiSideName(kind), CEditorImages::CivImage(kind), std::move(d));
}

WsItem CWorkspaceTree::InsertAiItem(WsItem folder, PlrData* object) {
  auto d = std::make_unique<WsItemData>();
  d->type = WS_AIDB_ITEM;
  d->object = object;
  return insertLast(folder, object != nullptr ? object->name() : std::string(),
                    CEditorImages::AiImage(WS_STRATEGY),
                    std::move(d));
}

WsItem CWorkspaceTree::FindAiCategory(int kind) const {
  for (WsItem c : Children(Root()))
    if (Type(c) == WS_AIDB_KIND && GetItemData(c)->packed == static_cast<uint32_t>(kind)) return c;
  return WS_NONE;
}

// ---- Workspace items ----

WsItem CWorkspaceTree::InsertFolder(WsItem parent, const std::string& name, int32_t savedParent,
                                    int32_t savedHandle) {
  auto d = std::make_unique<WsItemData>();
  d->type = WS_FOLDER;
  d->name = name;
  d->savedParent = savedParent;
  d->savedHandle = savedHandle;
  return insertLast(parent, name, CEditorImages::FolderImage(), std::move(d));
}

WsItem CWorkspaceTree::InsertScript(WsItem parent, const std::string& path, int32_t savedParent,
                                    int32_t savedHandle, const unsigned char* targets,
                                    size_t length) {
  auto d = std::make_unique<WsItemData>();
  d->type = WS_SCRIPT;
  d->name = path;
  d->savedParent = savedParent;
  d->savedHandle = savedHandle;
  // Targets are copied only when a non-empty buffer is given; otherwise the script has none.
  if (targets != nullptr && length > 0) d->targets.assign(targets, targets + length);
  // The full path stays as the record's name, which lookups and saving use; the tree shows only
  // the file title.
  return insertLast(parent, WsFileTitle(path), CEditorImages::ScriptImage(ScriptKindOfPath(path)),
                    std::move(d));
}

WsItem CWorkspaceTree::InsertFile(WsItem parent, const std::string& path) {
  if (node(parent) == nullptr) return WS_NONE;
  if (parent != WS_NONE) expand(parent);
  const std::vector<WsItem>& kids = Children(parent);
  size_t index = 0;
  while (index < kids.size() && nodes_[kids[index]].type == WS_FILE) ++index;
  // Before the first child that is not a file entry; first when there is none.
  if (index == kids.size()) index = 0;
  auto d = std::make_unique<WsItemData>();
  d->type = WS_FILE;
  d->name = path;
  return insert(parent, index, WsFileTitle(path), CEditorImages::MissionImage(), std::move(d));
}

void CWorkspaceTree::AddOpenMission(const std::string& path) {
  // Outside workspace mode the tree shows opened missions as top-level entries (files mode).
  if (mode_ != WS_MODE_WORKSPACE) {
    mode_ = WS_MODE_FILES;
    expand(InsertFile(WS_NONE, path));
  }
  AddMission(path);
  FrameSend([&](IFrameSink& s) { s.DocSelAdd(path); });
  SetCurrentPath(path.c_str(), false);
}

void CWorkspaceTree::AddMission(const std::string& path) {
  const WsItem entry = FindItemByName(path);
  if (entry == WS_NONE || Type(entry) != WS_FILE) return;
  IMission* mission = FindMissionDoc(path);
  // The entry records the mission or null, which IsDocInWorkspace reads; categories are built only
  // for an open mission.
  GetItemData(entry)->mission = mission;
  if (mission == nullptr) return;
  insertCategories(entry, mission);
  expand(entry);
  select(entry);
}

// ---- Lookups ----

WsItem CWorkspaceTree::FindItemByName(std::string_view text) const {
  // The search runs over src() and skips the children of mission entries, so a category cannot
  // match a path.
  const CWorkspaceTree& t = src();
  std::vector<WsItem> stack(t.Children(WS_NONE).rbegin(), t.Children(WS_NONE).rend());
  while (!stack.empty()) {
    const WsItem item = stack.back();
    stack.pop_back();
    const WsItemData* d = t.GetItemData(item);
    if (d != nullptr && d->name == text) return item;
    if (d != nullptr && d->type == WS_FILE) continue;
    const std::vector<WsItem>& kids = t.Children(item);
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return WS_NONE;
}

WsItem CWorkspaceTree::FindDocItem(const IMission* mission) const {
  return mission != nullptr ? FindItemByName(mission->Path()) : WS_NONE;
}

CEditTxtDoc* CWorkspaceTree::OpenScriptItem(WsItem item) {
  WsItemData* d = GetItemData(item);
  if (d == nullptr || d->type != WS_SCRIPT || shell_ == nullptr) return nullptr;
  CEditTxtDoc* doc = shell_->OpenScript(d->name);
  if (doc != nullptr) {
    d->script = doc;
    doc->Bind(d, this);
  }
  return doc;
}

CEditTxtDoc* CWorkspaceTree::OpenScriptByName(const std::string& path) {
  // Copies hand scripts over to their source, where the records were made.
  if (source_ != nullptr) return source_->OpenScriptByName(path);
  const WsItem item = FindItemByName(path);
  return item != WS_NONE ? OpenScriptItem(item) : nullptr;
}

bool CWorkspaceTree::IsDocInWorkspace(const IMission* mission) const {
  const WsItem item = FindDocItem(mission);
  // An entry alone is not enough: its record must also hold the mission AddMission found.
  return item != WS_NONE && src().GetItemData(item)->mission != nullptr;
}

WsItem CWorkspaceTree::toSource(WsItem item) const {
  const Node* n = node(item);
  return n != nullptr ? n->mirror : WS_NONE;
}

WsItem CWorkspaceTree::GetFileEntry(WsItem item) const {
  // A copy maps the item to its source first; the result is an item of the source tree.
  if (source_ != nullptr) return source_->GetFileEntry(toSource(item));
  // The item itself or its nearest ancestor that is a mission file entry.
  for (WsItem i = item; i != WS_NONE; i = Parent(i))
    if (Type(i) == WS_FILE) return i;
  return WS_NONE;
}

IMission* CWorkspaceTree::GetItemDoc(WsItem item) const {
  const WsItem entry = GetFileEntry(item);
  return entry != WS_NONE ? FindMissionDoc(src().GetItemData(entry)->name) : nullptr;
}

IMission* CWorkspaceTree::FindMissionDoc(std::string_view path) const {
  if (shell_ == nullptr) return nullptr;
  // Missions are matched by exact path equality, in the shell's document order.
  for (IMission* m : shell_->OpenMissions())
    if (m != nullptr && m->Path() == path) return m;
  return nullptr;
}

IMission* CWorkspaceTree::currentMission() const { return FindMissionDoc(src().currentPath_); }

IMission* CWorkspaceTree::contextMission(WsItem item) const {
  IMission* m = GetItemDoc(item);
  return m != nullptr ? m : currentMission();
}

void CWorkspaceTree::SetCurrentPath(const char* path, bool notify) {
  currentPath_ = path != nullptr ? path : "";
  if (notify) {
    // The path is copied so each sink is sent the value set here.
    const std::string p = currentPath_;
    FrameSend([&](IFrameSink& s) { s.DocSelSelect(p); });
  }
}

void CWorkspaceTree::ActivateDoc(const std::string& path) {
  if (source_ != nullptr) return source_->ActivateDoc(path);
  SetCurrentPath(path.c_str(), false);
  if (IMission* m = FindMissionDoc(path); m != nullptr && shell_ != nullptr)
    shell_->ActivateMission(m);
}

void CWorkspaceTree::ActivateItemDoc(WsItem item) {
  const WsItem entry = GetFileEntry(item);
  if (entry == WS_NONE) return;
  const std::string path = src().GetItemData(entry)->name;
  if (FindMissionDoc(path) != nullptr) ActivateDoc(path);
}

IMission* CWorkspaceTree::missionOf(IMissionDoc* doc) const { return dynamic_cast<IMission*>(doc); }

WsItem CWorkspaceTree::missionFolder(const IMission* mission, int type) const {
  const WsItem entry = FindDocItem(mission);
  if (entry == WS_NONE) return WS_NONE;
  // The folders of the resources folder are one level further down.
  const bool resource = (type >= WS_TASK_PLAY && type <= WS_BRIEFINGS) ||
                        (type >= WS_SOUNDS && type <= WS_OBJECTIVES);
  if (!resource) return findChildType(entry, type);
  return findChildType(findChildType(entry, WS_RESOURCES), type);
}

WsItem CWorkspaceTree::findInFolder(WsItem folder, int type, const void* object) const {
  for (WsItem c : Children(folder))
    if (Type(c) == type && GetItemData(c)->object == object) return c;
  return WS_NONE;
}

// ---- Modes ----

void CWorkspaceTree::setModified() {
  // Only the workspace file is marked; files mode and AI-database mode have no workspace file to
  // dirty.
  if (project_ != nullptr && mode_ == WS_MODE_WORKSPACE) project_->SetModifiedFlag(true);
}

bool CWorkspaceTree::Reset() {
  const bool guard = WsOpenGuard::Active();
  if (mode_ == WS_MODE_WORKSPACE || mode_ == WS_MODE_AIDB) {
    // An open started from the workspace must not close the workspace itself; this is the only
    // false result.
    if (mode_ == WS_MODE_WORKSPACE && guard) return false;
    IWsProject* p = project_;
    // The project is cleared before its close runs, so CWorkspaceDoc::OnCloseDocument does not
    // detach the tree a second time.
    project_ = nullptr;
    mode_ = WS_MODE_EMPTY;
    CloseCopies();
    if (p != nullptr) p->OnCloseDocument();
  } else if (mode_ == WS_MODE_FILES) {
    // Missions are gathered and the mode cleared before any closes, so their close callbacks see
    // an empty mode.
    std::vector<IMission*> missions;
    for (WsItem e : Children(WS_NONE))
      if (IMission* m = FindMissionDoc(GetItemData(e)->name)) missions.push_back(m);
    mode_ = WS_MODE_EMPTY;
    for (IMission* m : missions) m->CloseDocument();
  }
  // While the guard is active, the items stay for the workspace that is opening.
  if (!guard) {
    DeleteAll();
    CloseCopies();
  }
  return true;
}

bool CWorkspaceTree::CanClose() {
  switch (mode_) {
    case WS_MODE_WORKSPACE:
      // During a workspace-started open nothing is asked, and the close is allowed.
      return WsOpenGuard::Active() || project_ == nullptr || project_->SaveModified();
    case WS_MODE_FILES:
      for (WsItem e : Children(WS_NONE))
        if (IMission* m = FindMissionDoc(GetItemData(e)->name); m != nullptr && !m->SaveModified())
          return false;
      return true;
    case WS_MODE_AIDB: return project_ == nullptr || project_->SaveModified();
    default: return true;
  }
}

bool CWorkspaceTree::AddFileToWorkspace(WsItem parent, const std::string& path) {
  // A path already in the tree is refused with a shown error, so each mission appears once.
  if (FindItemByName(path) != WS_NONE) {
    ReportError({50, 0, 0, path.c_str(), 0});
    return false;
  }
  InsertFile(parent, path);
  setModified();
  expand(Root());
  return true;
}

void CWorkspaceTree::AddNewMission(const std::string& path) {
  // Climbs from the hovered item, else the root, to the nearest folder or root to hold the new
  // entry.
  WsItem at = hover_ != WS_NONE ? hover_ : Root();
  while (at != WS_NONE && Type(at) != WS_ROOT && Type(at) != WS_FOLDER) at = Parent(at);
  if (at != WS_NONE) AddFileToWorkspace(at, path);
}

void CWorkspaceTree::AddNewScript(const std::string& path) {
  // New scripts go at the end of the root with saved handles 0.
  InsertScript(Root(), path, 0, 0, nullptr, 0);
  setModified();
  expand(Root());
}

// ---- Copies ----

WsItem CWorkspaceTree::MirrorOf(WsItem sourceItem) const {
  auto it = mirrors_.find(sourceItem);
  return it != mirrors_.end() ? it->second : WS_NONE;
}

WsItem CWorkspaceTree::insertShared(WsItem parent, size_t index, WsItem sourceItem,
                                    const CWorkspaceTree& from) {
  const Node* s = from.node(sourceItem);
  if (s == nullptr) return WS_NONE;
  // The copy's node borrows the source record, so both trees show the same data.
  const WsItem item = insert(parent, index, s->text, s->icon, nullptr, s->data);
  if (item == WS_NONE) return WS_NONE;
  nodes_[item].mirror = sourceItem;
  mirrors_[sourceItem] = item;
  return item;
}

void CWorkspaceTree::copyBranch(const CWorkspaceTree& from, WsItem fromItem, WsItem toParent) {
  for (WsItem c : from.Children(fromItem)) {
    // Children are appended in order; fromItem itself is not copied, so its children become the
    // copy's top-level items.
    const WsItem mine = insertShared(toParent, Children(toParent).size(), c, from);
    copyBranch(from, c, mine);
  }
}

CWorkspaceTree* CWorkspaceTree::NewCopy(WsItem item, bool floating) {
  if (!Exists(item)) return nullptr;
  auto copy = std::make_unique<CWorkspaceTree>(shell_);
  copy->source_ = this;
  copy->sourceItem_ = item;
  copy->inPlace_ = !floating;
  copy->mode_ = mode_;
  copy->project_ = project_;
  copy->copyBranch(*this, item, WS_NONE);
  CWorkspaceTree* raw = copy.get();
  if (floating) {
    floating_.push_back(std::move(copy));
  } else {
    // Only one in-place copy exists; a new one closes the old one first.
    if (inPlaceCopy_) CloseCopy(inPlaceCopy_.get());
    inPlaceCopy_ = std::move(copy);
  }
  if (shell_ != nullptr) shell_->CopyShown(raw);
  return raw;
}

void CWorkspaceTree::CloseCopy(CWorkspaceTree* copy) {
  if (copy == nullptr) return;
  // The shell is told while the copy is still alive, so its window can let go before the copy is
  // destroyed.
  if (shell_ != nullptr) shell_->CopyClosed(copy);
  if (inPlaceCopy_.get() == copy) {
    inPlaceCopy_.reset();
    return;
  }
  auto it = std::find_if(floating_.begin(), floating_.end(),
                         [copy](const auto& c) { return c.get() == copy; });
  if (it != floating_.end()) floating_.erase(it);
}

void CWorkspaceTree::CloseCopies() {
  while (!floating_.empty()) CloseCopy(floating_.back().get());
  CloseCopy(inPlaceCopy_.get());
}

void CWorkspaceTree::closeCopiesOf(WsItem entry) {
  for (CWorkspaceTree* c : copies()) {
    // A copy shows the mission when its branch lies in the entry or holds it.
    bool shows = c->MirrorOf(entry) != WS_NONE;
    // The copy shows the mission when it mirrors the entry, or when its own source item is the
    // entry or lies below it.
    for (WsItem s = c->sourceItem_; s != WS_NONE && !shows; s = Parent(s)) shows = s == entry;
    if (shows) CloseCopy(c);
  }
}

void CWorkspaceTree::OnCloseCopy() { CloseCopy(inPlaceCopy_.get()); }

// ---- The workspace file ----

void CWorkspaceTree::SaveItems(const WsSaveFn& put) const {
  const WsItem root = Root();
  if (root == WS_NONE) return;
  // Handles: the root 1, then each item in the order written.
  struct Frame {
    WsItem item;
    uint32_t parentHandle;
  };
  std::vector<Frame> stack;
  const auto& top = Children(root);
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, 1});
  uint32_t next = 2;
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    // Each item below the root is expected to hold a record.
    const WsItemData& d = *GetItemData(f.item);
    const uint32_t handle = next++;
    put(f.parentHandle, handle, d);
    if (d.type == WS_FILE) continue;
    const auto& kids = Children(f.item);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, handle});
  }
}

std::vector<CSaveItem> CWorkspaceTree::SaveItems() const {
  std::vector<CSaveItem> out;
  SaveItems([&](uint32_t parent, uint32_t handle, const WsItemData& d) {
    CSaveItem s;
    s.parent = parent;
    s.handle = handle;
    s.type = static_cast<uint32_t>(d.type);
    s.name = d.name;
    // Only scripts keep their compile targets; other items store no data.
    if (d.type == WS_SCRIPT) s.data = d.targets;
    out.push_back(std::move(s));
  });
  return out;
}

namespace {

// Whether a comes before b in depth-first pre-order.
bool preorderBefore(const CWorkspaceTree& t, WsItem a, WsItem b) {
  // Each item's path of sibling indices from the top, compared as vectors. [0,1,0] comes before
  // [0,2], and an ancestor's path is a prefix of its descendant's, so the ancestor comes first.
  auto path = [&](WsItem i) {
    std::vector<size_t> p;
    for (; i != WS_NONE; i = t.Parent(i)) {
      const auto& sibs = t.Children(t.Parent(i));
      p.push_back(static_cast<size_t>(std::find(sibs.begin(), sibs.end(), i) - sibs.begin()));
    }
    std::reverse(p.begin(), p.end());
    return p;
  };
  return path(a) < path(b);
}

}  // namespace

void CWorkspaceTree::LoadItems(const std::vector<CSaveItem>& items) {
  const WsItem root = InsertWorkspaceRoot();
  nodes_.reserve(nodes_.size() + items.size());
  // The restored items by saved handle: the parent of an item is the first of them, in the
  // tree's depth-first order, whose saved handle is the item's parent value; else the root.
  // Handles repeat only in damaged files; their other holders wait in `more`.
  // Handles a writer numbered in order are looked up in a plain table, any others in a map.
  const size_t dense = 2 * items.size() + 16;
  std::vector<WsItem> byHandle(dense, WS_NONE);
  std::unordered_map<uint32_t, WsItem> sparse;
  std::unordered_map<uint32_t, std::vector<WsItem>> more;
  auto firstOf = [&](uint32_t h) {
    if (h < dense) return byHandle[h];
    auto f = sparse.find(h);
    return f != sparse.end() ? f->second : WS_NONE;
  };
  for (const CSaveItem& it : items) {
    WsItem parent = firstOf(it.parent);
    if (parent == WS_NONE) {
      parent = root;
    } else if (!more.empty()) {
      // When a handle repeats, the earliest holder in pre-order wins as parent.
      if (auto m = more.find(it.parent); m != more.end())
        for (WsItem c : m->second)
          if (preorderBefore(*this, c, parent)) parent = c;
    }
    WsItem made = WS_NONE;
    uint32_t handle = 0;
    switch (it.type) {
      case WS_FOLDER:
        made = InsertFolder(parent, it.name, static_cast<int32_t>(it.parent),
                            static_cast<int32_t>(it.handle));
        handle = it.handle;
        break;
      case WS_SCRIPT:
        made = InsertScript(parent, it.name, static_cast<int32_t>(it.parent),
                            static_cast<int32_t>(it.handle), it.data.data(), it.data.size());
        handle = it.handle;
        break;
      // A file entry keeps handle 0, and its saved handles are not kept on a record.
      case WS_FILE: made = InsertFile(parent, it.name); break;
      default: break;
    }
    // Items below a file entry are not searched as parents.
    if (made == WS_NONE || Type(parent) == WS_FILE) continue;
    if (firstOf(handle) != WS_NONE)
      more[handle].push_back(made);
    else if (handle < dense)
      byHandle[handle] = made;
    else
      sparse.emplace(handle, made);
  }
  // Only the root is expanded; folders keep their collapsed state.
  expand(root);
}
