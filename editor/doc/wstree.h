// The workspace tree without its control: the editor's navigator over the current project (a
// workspace of missions and AI scripts, the AI database, or just the open missions) and, inside
// every open mission, its categories (players with their object templates, computer players
// with strategies, the object palette, regions, special objects, tasks, briefings, objectives,
// media, text list). The model holds the items, runs the clicks and context-menu commands, and
// takes the messages that documents and managers send to the main frame; a tree control mirrors
// it through IWsTreeObserver, and dialogs and documents go through IWsShell.
//
// Every item has a record (WsItemData). Copies of a branch (a floating bar's, or one shown in
// place of the tree) point at the source's records; only the tree that made a record frees it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/doc/wsshell.h"
#include "editor/records/objrecord.h"

class IMissionDoc;
struct AiItemNote;
struct BossData;
struct MediaItemRef;
struct PlrData;
struct TactData;
struct CSaveItem;

// Item types.
enum : int {
  WS_ROOT = 1, WS_FOLDER = 2, WS_SCRIPT = 3, WS_FILE = 4,
  WS_PLAYERS = 5, WS_AI = 6, WS_PLAYER = 7, WS_BUILDINGS = 8, WS_BOATS = 9, WS_MINES = 10,
  WS_COMPUTER = 11, WS_PALETTE = 12, WS_PALETTE_ENTRY = 13, WS_REGIONS = 14, WS_SPECIAL = 15,
  WS_ARTEFACTS = 17, WS_TASK_PLAY = 19, WS_TASK_LISTS = 20, WS_BRIEFINGS = 21,
  WS_RESOURCES = 23, WS_SOUNDS = 24, WS_PICTURES = 25, WS_SPRITES = 26, WS_TEXTS = 27,
  WS_OBJECTIVES = 28, WS_AIDB_ROOT = 35, WS_AIDB_KIND = 36,
  WS_BUILDING_T = 51, WS_BOAT_T = 52, WS_MINE_T = 53, WS_STRATEGY = 54, WS_TACTIC = 55,
  WS_ARBITER = 60, WS_REGION = 61, WS_CONTAINER_T = 62, WS_ARTEFACT_T = 63, WS_OBJECT_T = 65,
  WS_TASK_LIST = 66, WS_TASK_PLAY_LIST = 67, WS_BRIEF_LIST = 68, WS_SOUND = 69, WS_PICTURE = 70,
  WS_SPRITE = 71, WS_TEXT_LIST = 72, WS_OBJECTIVES_ITEM = 73, WS_AIDB_ITEM = 80,
};

// Modes.
enum : int { WS_MODE_EMPTY = 0, WS_MODE_WORKSPACE = 1, WS_MODE_FILES = 4, WS_MODE_AIDB = 35 };

// The record behind an item. Which fields a type fills:
//   1 root, 35 AI-database root: nothing (the project is the tree's);
//   2 folder: name; savedParent and savedHandle when read from a workspace file;
//   3 script: name (the path), targets (the compile targets, owned), script (its open document),
//     saved handles as for folders;
//   4 file entry: name (the path), mission (the open mission, or null);
//   7, 11 player, computer player: packed side << 16 | player, side, player;
//   8, 9, 10 template folders and 51, 52, 53, 62 side templates: packed class | code << 16
//     (0x7FFF for a folder row), side, player; mission;
//   13 palette entry, 65 object template: classCode, subKind, variant when hasValue; mission;
//   17 artefacts folder, 63 artefact template: packed class | code << 16; mission;
//   36 AI-database kind: packed the kind;
//   54 strategy: object (PlrData), side, player;  55 tactic: strategy, object (TactData), side,
//   player;  60 arbiter: object (BossData);  80 AI-database item: object (PlrData);
//   61 region: object (the region);  66, 67, 68: object (NamedList);  69, 70, 71: object
//   (SprMediaEntry);  72 text list: mission (null when made by the command);  73: object (the
//   objectives list, or null).
struct WsItemData {
  int32_t savedParent = 0;
  int32_t savedHandle = 0;
  int32_t type = 0;
  std::string name;
  uint32_t packed = 0;
  uint8_t side = 0;
  uint8_t player = 0;
  bool hasValue = false;
  int32_t classCode = 0;
  int32_t subKind = 0;
  int32_t variant = 0;
  void* object = nullptr;
  PlrData* strategy = nullptr;
  std::vector<unsigned char> targets;
  IMission* mission = nullptr;
  CEditTxtDoc* script = nullptr;
};

// A context menu: the menu resource (0 none), whether its two briefing-script items are taken
// out, and whether an item 27010 (back to the whole tree) is added after a separator.
struct WsMenu {
  int id = 0;
  bool withoutScripts = false;
  bool returnItem = false;
};

// Set while the tree or the window-layout restore opens a mission through the application: the
// workspace then stays open.
class WsOpenGuard {
 public:
  WsOpenGuard();
  ~WsOpenGuard();
  WsOpenGuard(const WsOpenGuard&) = delete;
  WsOpenGuard& operator=(const WsOpenGuard&) = delete;
  static bool Active();

 private:
  bool was_;
};

// The file's name without its folder and extension: how the tree and the save questions name a
// project.
std::string WsFileTitle(std::string_view path);

class CWorkspaceTree {
 public:
  explicit CWorkspaceTree(IWsShell* shell);
  ~CWorkspaceTree();
  CWorkspaceTree(const CWorkspaceTree&) = delete;
  CWorkspaceTree& operator=(const CWorkspaceTree&) = delete;

  void SetObserver(IWsTreeObserver* observer) { observer_ = observer; }
  IWsShell* Shell() const { return shell_; }

  // ---- Items ----
  bool Exists(WsItem item) const;
  // The first top-level item (the workspace or AI-database root, or the first open mission).
  WsItem Root() const;
  WsItem Parent(WsItem item) const;
  // The children of an item in order; of WS_NONE, the top-level items.
  const std::vector<WsItem>& Children(WsItem item) const;
  const std::string& Text(WsItem item) const;
  int Icon(WsItem item) const;
  int SelIcon(WsItem item) const;
  bool Expanded(WsItem item) const;
  WsItem Selected() const { return selected_; }
  WsItem FirstVisible() const { return firstVisible_; }
  WsItemData* GetItemData(WsItem item) const;
  int Type(WsItem item) const;
  void Expand(WsItem item) { expand(item); }
  size_t Count() const { return live_; }

  int Mode() const { return mode_; }
  IWsProject* Project() const { return project_; }
  void SetDocument(IWsProject* project) { project_ = project; }
  const std::string& CurrentPath() const { return currentPath_; }

  // ---- Copies ----
  bool IsCopy() const { return source_ != nullptr; }
  bool IsInPlaceCopy() const { return inPlace_; }
  CWorkspaceTree* SourceTree() const { return source_; }
  WsItem SourceItem() const { return sourceItem_; }
  const std::vector<std::unique_ptr<CWorkspaceTree>>& FloatingCopies() const { return floating_; }
  CWorkspaceTree* InPlaceCopy() const { return inPlaceCopy_.get(); }
  // The copy's item that mirrors a source item (WS_NONE when it has none).
  WsItem MirrorOf(WsItem sourceItem) const;
  CWorkspaceTree* NewCopy(WsItem item, bool floating);
  void CloseCopy(CWorkspaceTree* copy);
  void CloseCopies();

  // ---- Common operations ----
  WsItem InsertWorkspaceRoot();
  void UpdateWorkspaceTitle();
  WsItem InsertAiDBRoot();
  void UpdateAiDBTitle();
  WsItem InsertAiCategory(WsItem root, int kind);
  WsItem InsertAiItem(WsItem folder, PlrData* object);
  WsItem FindAiCategory(int kind) const;
  WsItem InsertFolder(WsItem parent, const std::string& name, int32_t savedParent,
                      int32_t savedHandle);
  WsItem InsertScript(WsItem parent, const std::string& path, int32_t savedParent,
                      int32_t savedHandle, const unsigned char* targets, size_t length);
  // A file entry, placed before the parent's first child that is not a file entry.
  WsItem InsertFile(WsItem parent, const std::string& path);
  void AddOpenMission(const std::string& path);
  void AddMission(const std::string& path);
  // The first item in depth-first order (not below file entries) whose name is the text, bytes
  // compared; a copy searches its source.
  WsItem FindItemByName(std::string_view text) const;
  WsItem FindDocItem(const IMission* mission) const;
  CEditTxtDoc* OpenScriptItem(WsItem item);
  CEditTxtDoc* OpenScriptByName(const std::string& path);
  bool IsDocInWorkspace(const IMission* mission) const;
  // The nearest ancestor-or-self file entry (in the source tree for a copy).
  WsItem GetFileEntry(WsItem item) const;
  IMission* GetItemDoc(WsItem item) const;
  IMission* FindMissionDoc(std::string_view path) const;
  void SetCurrentPath(const char* path, bool notify);
  void ActivateDoc(const std::string& path);
  void ActivateItemDoc(WsItem item);
  void DeleteSubtree(WsItem item, bool withItem);
  void DeleteAll();
  WsItem FindByType(WsItem start, int type) const;
  // Closes the shown project before another is opened: false (nothing changed) while a mission
  // is opened from the workspace.
  bool Reset();
  bool CanClose();
  void AddNewMission(const std::string& path);
  void AddNewScript(const std::string& path);
  bool AddFileToWorkspace(WsItem parent, const std::string& path);
  // Fills `other` for picking compile targets: a copy of everything in AI-database mode, else
  // each open mission's entry with its computer players and their strategies.
  void FillPickTree(CWorkspaceTree& other) const;

  // ---- The workspace file ----
  // The items below the root in depth-first order (not below file entries), handles numbered
  // from 1 (the root) in that order.
  std::vector<CSaveItem> SaveItems() const;
  // The same walk, each item handed to `put` with its parent's handle and its own.
  using WsSaveFn = std::function<void(uint32_t parent, uint32_t handle, const WsItemData& item)>;
  void SaveItems(const WsSaveFn& put) const;
  void LoadItems(const std::vector<CSaveItem>& items);

  // ---- Mouse (on an item's label) ----
  void LeftClick(WsItem item);
  void MouseMove(WsItem item);
  WsMenu RightClick(WsItem item);
  WsItem ContextItem() const { return context_; }
  WsItem HoverItem() const { return hover_; }

  // ---- Templates ----
  // The default record that a template item hands to the placing tools; empty when it has none.
  ObjRecord TemplateRecord(WsItem item) const;

  // ---- Template lists of a picker ----
  // A picker of templates (the briefing sheet's animation page) builds a tree of its own with the
  // builders of the mission's categories: folders at the top level (before the item at `index`),
  // the side templates of a side (of player 0) under one, the object templates and the special
  // objects as under a mission entry, and name items (type 71, the name and its number in
  // `variant`).
  WsItem InsertPickFolder(size_t index, const std::string& text);
  void InsertSideTemplates(WsItem parent, int side, IMission* mission) {
    insertSideTemplates(parent, side, 0, mission);
  }
  WsItem InsertObjectTemplates(WsItem parent, IMission* mission);
  WsItem InsertSpecialObjects(WsItem parent, IMission* mission);
  WsItem InsertPickName(WsItem folder, const std::string& name, int number);

  // ---- Commands (context-menu ids) ----
  void Execute(int id, WsItem item);
  bool Update(int id, WsItem item);

  // ---- Messages relayed by the main frame ----
  void OnSetPath(const char* path);
  void OnCloseCopy();
  void OnPlayerDel(int player, IMission* mission);
  void OnPlayerShow(int player, IMission* mission);
  void OnPlayerChanged(IMission* mission, uint32_t value, uint32_t pair);
  void OnDocClosed(IMission* mission);
  void OnRegionDel(void* region, IMission* mission);
  void OnDocRenamed(IMission* mission, const std::string& newPath);
  void OnObjChanged(int classCode, int code, int variant, int player, IMission* mission);
  void OnRebuild(IMission* mission);
  void OnMediaAdd(const MediaItemRef& ref, IMissionDoc* mission);
  void OnMediaDel(const MediaItemRef& ref, IMissionDoc* mission);
  void OnAdd66(NamedList* list, IMissionDoc* mission);
  void OnAdd67(NamedList* list, IMissionDoc* mission);
  void OnAdd68(NamedList* list, IMissionDoc* mission);
  void OnAdd73(IMission* mission);
  void OnAiItem(const AiItemNote& note, IMission* mission);
  void OnPlayerAdd(uint32_t sidePlayer, bool select, IMission* mission);
  void OnAddFile(const std::string& path);
  void OnRegionAdd(void* region, const std::string& name, bool select, IMission* mission);
  void OnTextAdd(IMission* mission);
  void OnRegionName(void* region, const std::string& name, IMission* mission);
  void OnPalette(IMission* mission);
  void OnAiDbItem(const AiItemNote& note, std::unique_ptr<PlrData>& object);

 private:
  struct Node {
    WsItem parent = WS_NONE;
    std::vector<WsItem> children;
    std::string text;
    int icon = 0;
    int selIcon = 0;
    int type = 0;  // the record's type, kept at hand for walks
    bool expanded = false;
    bool alive = false;
    std::unique_ptr<WsItemData> own;  // the record, when this tree made it
    WsItemData* data = nullptr;
    WsItem mirror = WS_NONE;          // in a copy: the source item
  };

  WsItem insertRoot(int mode, int type);
  // The floating copies and the in-place copy.
  std::vector<CWorkspaceTree*> copies() const;
  Node* node(WsItem item) {
    return item < nodes_.size() && nodes_[item].alive ? &nodes_[item] : nullptr;
  }
  const Node* node(WsItem item) const {
    return item < nodes_.size() && nodes_[item].alive ? &nodes_[item] : nullptr;
  }
  // A new item with its own record, or (in a copy) with the source's.
  WsItem insert(WsItem parent, size_t index, std::string text, int icon,
                std::unique_ptr<WsItemData> data, WsItemData* shared = nullptr);
  WsItem insertLast(WsItem parent, std::string text, int icon, std::unique_ptr<WsItemData> data);
  WsItem insertSorted(WsItem parent, std::string text, int icon,
                      std::unique_ptr<WsItemData> data);
  WsItem insertShared(WsItem parent, size_t index, WsItem sourceItem, const CWorkspaceTree& from);
  void copyBranch(const CWorkspaceTree& from, WsItem fromItem, WsItem toParent);
  void setText(WsItem item, std::string text);
  void setIcon(WsItem item, int icon);
  void select(WsItem item);
  void expand(WsItem item);
  void firstVisible(WsItem item);
  void removeNode(WsItem item);
  void dropMirrors(WsItem sourceItem);
  const CWorkspaceTree& src() const { return source_ != nullptr ? *source_ : *this; }
  WsItem toSource(WsItem item) const;
  WsItem findChildType(WsItem parent, int type) const;
  WsItem missionFolder(const IMission* mission, int type) const;
  WsItem findInFolder(WsItem folder, int type, const void* object) const;
  IMission* missionOf(IMissionDoc* doc) const;
  IMission* contextMission(WsItem item) const;
  IMission* currentMission() const;
  void removeMissionContent(IMission* mission, WsItem entry);
  void closeCopiesOf(WsItem entry);
  void setModified();

  // Categories and tables.
  void insertCategories(WsItem entry, IMission* mission);
  void fillPalette(WsItem folder, IMission* mission);
  void insertSideTemplates(WsItem playerItem, int side, int player, IMission* mission);
  WsItem insertPlayer(WsItem folder, int type, int side, int player);
  WsItem insertStrategy(WsItem computer, PlrData* object, int side, int player);
  WsItem insertArbiter(WsItem aiFolder, BossData* object);
  WsItem insertTactic(WsItem strategyItem, TactData* tactic);
  void playerExchange(WsItem folder, int a, int b);
  void renumber(WsItem item, int a, int b);
  void forwardPlayerItems(IMission* mission, const std::vector<WsItem>& added);

  // Commands.
  void importAiScripts(WsItem item, int kind);
  void deleteAiItem(WsItem item);
  void newAiObject(int id, WsItem item);
  bool removeItemDocs(WsItem item);
  void compileScripts(WsItem item, bool apply);
  void runScriptCommand(int id, WsItem item);
  void removeItem(WsItem item);
  void runCommand(int id, WsItem item);

  IWsShell* shell_;
  IWsTreeObserver* observer_ = nullptr;
  std::vector<Node> nodes_;  // by id; [0] is the top level
  size_t live_ = 0;
  WsItem selected_ = WS_NONE;
  WsItem firstVisible_ = WS_NONE;
  WsItem context_ = WS_NONE;
  WsItem hover_ = WS_NONE;
  std::string currentPath_;
  int mode_ = WS_MODE_EMPTY;
  IWsProject* project_ = nullptr;

  std::vector<std::unique_ptr<CWorkspaceTree>> floating_;
  std::unique_ptr<CWorkspaceTree> inPlaceCopy_;
  CWorkspaceTree* source_ = nullptr;
  WsItem sourceItem_ = WS_NONE;
  bool inPlace_ = false;
  std::unordered_map<WsItem, WsItem> mirrors_;  // in a copy: source item -> copy item
};
