// The mission document without its window: one mission read whole into memory (map, objects,
// descriptor, computer players, tasks, briefings, objectives, media and texts), edited with undo,
// generated, test-run and written back whole. The window program wraps it in a document of its
// toolkit; until then it is a plain object with the path, title and modified flag of a document.
//
// It reaches the main frame and the workspace tree through IFrameSink, questions and messages
// through the editor's Ui, its dialogs through IDocShell, its map views through IDocView, and
// time through the clock. The editor's own databases and the game's folder come from EditorEnv.
//
// The parts are written in editdoc.cpp (life, title, announcements), docsave.cpp (the save and
// its records), docload.cpp (the load and the creation of objects), docobjects.cpp (object and
// player operations with undo), testrun.cpp (the test run) and docmap.cpp (texture sets, palettes
// and generation).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "editor/doc/aimanager.h"
#include "editor/doc/media.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/missiontexts.h"
#include "editor/doc/namedlist.h"
#include "editor/map/cellgrid.h"
#include "editor/map/cntlib.h"
#include "editor/map/editmap.h"
#include "editor/map/undo.h"
#include "editor/objects/objmanager.h"
#include "editor/objects/regionlist.h"
#include "editor/records/descriptor.h"
#include "editor/seams/frame.h"
#include "editor/seams/mapdoc.h"
#include "editor/shell/placement.h"
#include "lib/rdb/rdb.h"

class CEditDoc;
class CEditStringDoc;
class IObjView;
struct RdbCache;

// ---- What the document takes from the editor ----

// The game's folder, the test run's program, the undo depth of the configuration and the editor's
// own databases ("Editor", "NATURE", "OBJECT", "BOAT", "OTHER") with their media caches. The
// application sets it once; a missing database is null.
struct EditorEnv {
  std::string mainPath;     // ending with '/'
  std::string gameProgram;  // empty: mainPath + "KV.EXE"
  int undoDepth = 20;
  struct Db {
    std::string name;
    cRdb32* db = nullptr;
    RdbCache* cache = nullptr;
  };
  std::vector<Db> databases;
};
const EditorEnv& EditorEnvGet();
// Null puts an empty one back; the caller keeps ownership.
const EditorEnv* EditorEnvSet(const EditorEnv* env);

// The options of a test run, kept with the document (not saved).
struct TestRunOptions {
  int32_t first = 0;       // 0..5: a letter of table A
  int32_t second = 0;      // written as a number
  int32_t third = 0;       // 0..3: a letter of table B
  int32_t testPlayer = 0;  // the player's slot; 255 none chosen
};

// What the window program does for the document: its dialogs (tests script them) and the window
// of its text list. Without one set, every dialog is cancelled.
class IDocShell {
 public:
  virtual ~IDocShell() = default;
  // The copy-save dialog: a path and the full-save check box.
  virtual bool SaveCopy(std::string& path, int& fullSave) = 0;
  // The test-run dialog (or with `playerOnly` the player dialog) over the options; OK only with a
  // player chosen (TestRunAccept).
  virtual bool TestRun(CEditDoc& doc, TestRunOptions& options, bool playerOnly) = 0;
  // The generation dialog: players 0..8 and the option 0..2.
  virtual bool Generate(int& players, int& option) = 0;
  // The new-mission dialog, of which only the texture set's choice is used.
  virtual bool NewTextureSet(std::string& name) = 0;
  // The player dialog: in with the slot and side (255 and 0 for a new player), out with the slot,
  // side, kind and name chosen.
  virtual bool Player(int& slot, int& side, int& kind, std::string& name) = 0;
  // The property dialog of an artefact, container, resource field, boat, mine or building.
  virtual bool ObjectProperties(CMapObj* object) = 0;
  // The text-list import's file dialog with its append box.
  virtual bool ImportFile(std::string& path, bool& append) = 0;
  // Closes the window of the mission's text list.
  virtual void CloseStringDoc(CEditStringDoc* doc) = 0;
};
IDocShell* DocShellGet();
IDocShell* DocShellSet(IDocShell* shell);

// A map view of the mission as the document drives it. The view's controller implements it.
class IDocView {
 public:
  virtual ~IDocView() = default;
  // The view as the map objects see it.
  virtual IObjView* ObjView() = 0;
  // The object the view marks as selected (the object commands act on it), or null.
  virtual CMapObj* Selection() = 0;
  virtual void SetFocus() = 0;
  // Ends a drag of the mouse and the placing tool of the view.
  virtual void ReleaseDrag() = 0;
  virtual void CancelTool() = 0;
  // Redraws the map cells x0..x1, y0..y1 (right and bottom excluded).
  virtual void UpdateCells(int x0, int y0, int x1, int y1) = 0;
  // The hint window: false when the view has none.
  virtual bool ShowHint(const ObjHintInfo& info) = 0;
  virtual void HideHint() = 0;
  // The display: its mode (MAP_MODE_2D, MAP_MODE_3D), a switch to a mode and 3D direction, its
  // surfaces taken down and made again, a clear, a whole redraw now.
  virtual int DisplayMode() const = 0;
  virtual void ResetDisplay(int mode, int rotation) = 0;
  virtual void DestroyDisplay() = 0;
  virtual void CreateDisplay(int mode) = 0;
  virtual void ClearSurface() = 0;
  virtual void Redraw() = 0;
  // Tells every object the view's mode again (code 8), and renews the 3D cover grid.
  virtual void BroadcastMode() = 0;
  virtual void RenewCoverGrid() = 0;
};

// ---- The document ----

// The new-mission parameters: map size in cells, the texture set's name (what "TEXTURE" holds)
// and the mission the document is read from (empty for a new one).
struct NewMapParams {
  int32_t width = 0;
  int32_t height = 0;
  std::string textureSet;
  std::string sourcePath;
};

// Two linked gates and the line between them; the second is null while the partner is not loaded.
struct ObjectLink {
  CMapObj* first = nullptr;
  CMapObj* second = nullptr;
  CMapObj* line = nullptr;
};

// Object commands of the map view.
enum : int {
  CMD_OBJ_DELETE = 27020,
  CMD_OBJ_TAKE_TOOL = 27021,
  CMD_OBJ_MOVE = 27022,
  CMD_OBJ_PROPERTIES = 27023,
  CMD_OBJ_VIEW_3D_FIRST = 27024,  // 27024..27027: 3D from direction 1..4
  CMD_OBJ_VIEW_2D = 27028,
};

// Groups of DeleteObjectsOfKind.
enum : int {
  DEL_KIND_BOATS = 1,
  DEL_KIND_BUILDINGS = 2,
  DEL_KIND_ENTOURAGE = 3,
  DEL_KIND_FIELDS = 4,
  DEL_KIND_UNITS = 5,
  DEL_KIND_ALL = 6,
  DEL_KIND_FAUNA = 7,
};

// The shade tables of a texture set, in the document's order.
enum DocShade : int {
  SHADE_EXPLITE = 0,
  SHADE_NVD,
  SHADE_SHAD60,
  SHADE_SHAD30,
  SHADE_SHAD40,
  SHADE_EDIT,
  SHADE_COUNT
};

class CEditDoc : public IMission, public IMapDoc, public IPlayerExchange {
 public:
  CEditDoc();
  ~CEditDoc() override;
  CEditDoc(const CEditDoc&) = delete;
  CEditDoc& operator=(const CEditDoc&) = delete;

  // ---- Life ----

  // A new mission from the parameters; false after the load's error was shown.
  bool OnNewDocument(const NewMapParams& params);
  // The mission at `path`; false after the load's error was shown.
  bool OnOpenDocument(const std::string& path);
  // Writes the mission to `path` (the target pair is replaced whole); false after the error was
  // shown or a script document refused.
  bool OnSaveDocument(const std::string& path);
  // Closes the script documents; a document of the window program also tells the tree.
  void OnCloseDocument();
  // Asks the AI item documents, the sprite documents, the text-list document and then the user
  // (through `askUser`, the window program's question; empty: agreed); false at the first refusal.
  bool SaveModified(const std::function<bool()>& askUser);
  // Saves under `path` (empty: asks for one; Cancel is false) as a full save; `replace` makes it
  // the document's path.
  bool DoSave(const std::string& path, bool replace);
  // Command 27277: a copy under a path chosen in the copy-save dialog, whose check box decides
  // whether the save is full; the document's path and title stay.
  bool OnSaveCopyAs();
  void SetNewParams(const NewMapParams& params) { newParams_ = params; }
  const NewMapParams& NewParams() const { return newParams_; }
  // Builds the document from the new-map parameters and their source mission (the argument is
  // always 1). False after the error was shown.
  bool Load(int mode = 1);

  // The document's path and title. While a workspace is open (`workspaceOpen`) a document that
  // has a path keeps it.
  const std::string& PathName() const { return path_; }
  // The path; whether the recent-file list takes it.
  bool SetPathName(const std::string& path, bool addToRecent = true);
  // String 28413 with the file's name (string 28414 for an unnamed mission), with "*" two
  // characters before its end while modified.
  const std::string& FrameTitle() const { return title_; }
  // The file's name without folders and extension (string 28414 for an unnamed mission): the
  // title without its brackets and modified mark, as questions name the mission.
  const std::string& DisplayName() const { return name_; }
  void SetTitle();
  bool IsModified() const override { return modified_; }
  void SetModifiedFlag(bool modified = true) override;
  void PropagateModified(bool modified);
  // Whether a workspace is the project (the window program keeps it up to date).
  static void SetWorkspaceOpen(bool open);
  // A document of the window program; one built for a moment (a new mission's first save) tells
  // the tree nothing when it closes.
  void SetAutoDelete(bool on) { autoDelete_ = on; }
  // The views of the document, the first one first.
  void AddView(IDocView* view);
  void RemoveView(IDocView* view);
  IDocView* FirstView() const { return views_.empty() ? nullptr : views_.front(); }
  const std::vector<IDocView*>& Views() const { return views_; }

  // ---- The main frame and the tree ----

  void UpdateMainFrame();
  void FillTree();
  void AnnounceItems();
  void AnnounceTextList();
  void AnnounceObjectives();
  void AnnouncePlayer(int slot, int side);
  void AnnouncePlayers();
  void AnnounceRegion(CMapObj* region);
  void AnnounceRegions();
  // The object's preview in the tree bar, sticky with value 1 (while the object-info flag is on).
  void ShowObjectInfo(CMapObj* object, int value);

  // ---- Texts ----

  void CreateTextList() { texts_.CreateTextList(); }
  void ReplaceTextList(const SArr* list) { texts_.ReplaceTextList(list); }
  int FindText(const char* text) const { return texts_.FindText(text); }
  void CreateObjectives() { texts_.CreateObjectives(); }
  void FreeObjectives() { texts_.FreeObjectives(); }

  // ---- Save ----

  int SaveObjects(cRdb32* db);
  void SaveLinks(cRdb32* db);
  int SaveObjectives(cRdb32* db) { return texts_.SaveObjectives(db); }
  // A save without the regions, media, AI, tasks, briefings, objectives and texts: the copy-save
  // dialog's choice, which holds for that copy only; every other save is full.
  int FullSave() const { return fullSave_; }
  void SetFullSave(int full) { fullSave_ = full; }

  // ---- Load and objects ----

  int LoadObjects(cRdb32* source);
  // The object of a record: mode 0 made and placed now, mode 1 the pending placement.
  CMapObj* CreateMapObject(const ObjRecord& record, IDocView* view, int mode);
  int CountUnits();
  int CreateStartPoints();
  int LoadObjectives(cRdb32* source) { return texts_.LoadObjectives(source); }
  void RestoreLink(int number, CMapObj* object, IDocView* view);
  ObjectLink* FindLinkByNumber(int number);
  ObjectLink* FindLink(const CMapObj* object);
  const ObjectLink* FindLink(const CMapObj* object) const;
  void AddLink(CMapObj* a, CMapObj* b, IDocView* view);
  CMapObj* CreateLinkLine(CMapObj* a, CMapObj* b, IDocView* view);
  int IsLinked(const CMapObj* object) const override;
  void RemoveLinks(CMapObj* object, IDocView* view);
  CMapObj* UpdateLink(CMapObj* object, IDocView* view);
  const std::vector<ObjectLink>& Links() const { return links_; }

  // ---- Object and player operations ----

  // A lifted start point is put back where it was (with its player's start), never deleted; any
  // other tool object is deleted, a lifted one restorable by the undo step of its lift.
  int EndPlacement(IDocView* view, int notify);
  // 1 when deleted, 0 when refused; the pointer is null after a deletion.
  int DeleteMapObject(CMapObj** object, IDocView* view);
  void RemoveObject(CMapObj** object, IDocView* view);
  void DeletePlayer(int slot);
  CMapObj* FindStartPoint(int slot);
  void DeletePlayerStart(IDocView* view, int slot);
  void DeleteObjectsOfKind(IDocView* view, int kind);
  // Both leave the objects in `unfitBefore`: the terrain refused them before the change.
  void DeleteObjectsInCells(DdPoint from, int firstLevel, DdPoint to, int lastLevel,
                            const std::vector<const CMapObj*>& unfitBefore);
  void DeleteEntourageInRect(int x0, int y0, int x1, int y1,
                             const std::vector<const CMapObj*>& unfitBefore);
  CMapObj* FindEntourageAt(const ObjPlacement& position);
  void DeleteObjectsAt(const DdRect& rect, double z, int classCode);
  void DeleteEntourageAt(int x, int y, int w, int h, double z);
  void OnObjectCommand(int command, IDocView* view);
  void EditPlayer(int slot, int side, IDocView* view);
  // Mode 1 undo, 2 redo; with `record` the opposite step is written.
  void UndoRedo(IDocView* view, int mode, int record);

  // ---- Test run ----

  TestRunOptions& RunOptions() { return testRun_; }
  void OnTestRun();
  void TestRunItem(int type, const std::string& listName) override;
  int SaveBeforeRun();
  void RunGame(int type, const std::string& listName, int side);
  // The players a test run may be given (human players), slot order: {slot, side}.
  std::vector<std::pair<int, int>> TestRunPlayers() const;
  // The test-run dialogs' OK: false after message 52 when no player is chosen.
  static bool TestRunAccept(const TestRunOptions& options);

  // ---- Texture sets, palettes, generation ----

  int LoadTextureSet(RdbPtr set);
  int CreateMapPalette();
  void ChangeTextureSet(IDocView* view);
  bool GenerateMap(IDocView* view);
  bool RegenerateEntourage(IDocView* view);
  void RebuildObjectMasks();
  const PaletteEntries& MapPalette() const { return mapPalette_; }
  const uint8_t* ShadeTable(DocShade which) const;
  cRdb32* TextureSetDb() const { return textureDb_.get(); }
  RdbCache* TextureCache() override { return textureCache_; }

  // ---- State ----

  int AnnounceAsLoaded() const { return announceLoaded_; }
  DdPoint MapExtent() const { return extent_; }
  int ConfirmStartDeletion() const { return confirmStart_; }
  void SetConfirmStartDeletion(int v) { confirmStart_ = v; }
  int Moving() const { return moving_; }
  int PlacementMode() const { return placement_; }
  // The tool mode as the map view sets it (2 while a link is made, 0 when it ends).
  void SetToolMode(int mode) { placement_ = mode; }
  // The gate a link starts from while the tool mode is 2; null once it is deleted.
  CMapObj* LinkSource() const { return linkSource_; }
  void SetLinkSource(CMapObj* object) { linkSource_ = object; }
  CMapObj* AreaObject() const { return area_; }
  CMapObj* MarkedObject() const { return marked_; }
  void SetMarkedObject(CMapObj* o) { marked_ = o; }
  const std::string& MissionTitle() const { return missionTitle_; }
  void SetMissionTitle(const std::string& title);
  int CurrentLayer() const { return layer_; }
  void SetCurrentLevel(int level) { level_ = level; }
  void SetCurrentLayer(int layer) { layer_ = layer; }
  void SetGridMode(int mode) { gridMode_ = mode; }
  void SetFollowTerrain(int on) { follow_ = on; }
  void SetCurrentLevelOnly(int on) { levelOnly_ = on; }
  int ObjectInfo() const { return objectInfo_; }
  void SetObjectInfo(int on) { objectInfo_ = on; }
  int AllLevels() const { return allLevels_; }
  void SetAllLevels(int on) { allLevels_ = on; }
  MapExportOptions& ExportOptions() { return exportOptions_; }
  int MasksBuilt() const { return masksBuilt_; }
  void SetMasksBuilt(int on) { masksBuilt_ = on; }
  const std::string& WorkingDbName() const { return workingName_; }
  CMissionTexts& MissionTexts() { return texts_; }

  // ---- IMission ----

  cRdb32* WorkingDb() override { return working_.get(); }
  std::string Title() const override { return title_; }
  std::string Path() const override { return path_; }
  CDescriptor* Descriptor() override { return &desc_; }
  CAiManager* AiManager() override { return &ai_; }
  CManagerTask* TaskManager() override { return &tasks_; }
  CManagerBrief* BriefManager() override { return &briefs_; }
  CMediaManager* MediaManager() override { return &media_; }
  CMissionTexts* Texts() override { return &texts_; }
  // With the document's own question: a modified mission asks whether to save it (Yes saves,
  // No goes on without, Cancel refuses).
  bool SaveModified() override { return SaveModified([this] { return askToSave(); }); }
  bool SaveDocument() override { return OnSaveDocument(path_); }
  void CloseDocument() override { OnCloseDocument(); }
  void ImportTextList() override;
  void CloseTextList() override;
  bool HasSelectedRegions() override;
  bool PlacementPending() const override { return placement_ != 0; }

  // ---- IMapDoc ----

  int MapDrawing() const override { return cellRefresh_; }
  void SetMapDrawing(int on) override { cellRefresh_ = on; }
  int GridMode() const override { return gridMode_; }
  int CurrentLevelOnly() const override { return levelOnly_; }
  int FollowTerrain() const override { return follow_; }
  int CurrentLevel() const override { return level_; }
  CUndoBuffer* UndoBuffer() override { return &undo_; }
  CUndoBuffer* RedoBuffer() override { return &redo_; }
  const CCntLib* CellLibrary() const override { return cellLib_.get(); }
  cRdb32* TextureDb() const override { return textureDb_.get(); }
  cRdb32* PaletteDb() const override { return textureDb_.get(); }
  std::vector<const CMapObj*> UnfitObjects(int x0, int y0, int x1, int y1) override;
  void DeleteUnfitObjects(int x0, int y0, int x1, int y1,
                          const std::vector<const CMapObj*>& unfitBefore) override;
  void CreateSiteObject(int x, int y, int level) override;
  void TakeBackObjects(const UndoStep& step) override;
  void BroadcastObjMsg(int code, void* param) override;
  CObjManager* ObjManager() override { return objects_.get(); }
  CRegionList* RegionList() override { return &regions_; }
  CCellGrid* CellGrid() override { return cellGrid_.get(); }
  CEditMap* EditMap() override { return map_.get(); }
  const uint8_t* ColourTable(DocColourTable which) const override;
  int ToolMode() const override { return placement_; }
  CMapObj* ToolObject() const override { return tool_; }
  int OnObjectMessage(const ObjMsg& msg) override;
  cRdb32* MediaDb(std::string_view name) override;
  RdbCache* MediaCache(std::string_view name) override;

  // ---- IPlayerExchange (the placement dialog's OK) ----

  void ObjectsPassBegin() override;
  void ObjectsPlayerMoved(const ObjPlayerMove& move) override;
  void AiSwapPlayers(int a, int b) override { ai_.SwapPlayers(a, b); }
  IMission* Mission() override { return this; }

 private:
  // Broadcasts to every object with the first view (a null parameter as none).
  void broadcast(int code, ObjParam param);
  IObjView* objView(IDocView* view) const;
  // `*openCode` gets the library's code when the source database itself cannot be opened.
  int loadStages(RdbPtr* source, int* openCode);
  void freeTextureSet();
  void recordUndo(const void* data, int length, int kind);
  // The 20-byte placement {class code, x, y, level, layer} of an undo entry, and its position.
  static void placementRecord(uint8_t out[20], int classCode, const ObjPlacement& p);
  static ObjPlacement placementOf(const uint8_t* record);
  // One undo step for an object whose record a dialog changed in place: Undo puts `before` back
  // into the same object. Nothing when the record is unchanged.
  void recordChangedObject(const ObjRecord& before, const CMapObj* object);
  // Records, into the buffer recording, that the object at its placement had `record`.
  void recordChange(const CMapObj* object, const ObjRecord& record);
  // Puts the record of a change entry back into the object at its placement; the record it
  // replaces is recorded for the other way.
  void restoreChange(const std::vector<uint8_t>& entry, IDocView* view);
  // Records each link of the gate (kind UNDO_OBJ_LINKED), so that the undo of what ends it links
  // the gates again.
  void recordLinks(const CMapObj* gate);
  // Deletes the player; while a step records, what goes with him is kept for its undo.
  void removePlayer(int slot);
  void restorePlayer(int32_t number);
  // Drops both histories and what they kept.
  void clearHistory();
  // Puts the step's terrain squares back, newest first, and writes the grid into the terrain map;
  // what each square held goes to `replaced`, in order. When the map cannot take the squares (a
  // record the texture set lacks) the grid is put back as it was and the code is returned.
  int putBackTerrain(const UndoStep& step, std::vector<UndoCell>& replaced);
  // Applies undo entries newest first (start points first when `undo`); each that cannot be put
  // back is logged, the rest still are. The entries are used up.
  void putBackObjects(IDocView* view, std::vector<UndoObject>& entries, bool undo);
  // The first object of the class (one the cell grid does not hold: decoration, a region) whose
  // placement has the position's x, y and level; the tool object is never one.
  CMapObj* findUnplacedAt(int classCode, const ObjPlacement& position);
  bool askToSave();
  // Puts the lifted start point back as it was before its lift.
  void putBackLiftedStart(IDocView* view);
  // Ends the undo step begun for a deletion: kept, the redo history dropped, when something went.
  void endDeletionStep(bool deleted);
  // The cells under the object that hold `from` take `to`: a cell another object took meanwhile
  // stays that one's.
  void swapCells(const CMapObj* o, const CMapObj* from, CMapObj* to);

  // Document state the window program's document keeps besides.
  std::string path_;
  std::string title_;
  std::string name_;
  bool modified_ = false;
  bool autoDelete_ = true;
  std::vector<IDocView*> views_;

  int announceLoaded_ = 0;
  DdPoint extent_{0, 0};
  std::unique_ptr<CObjManager> objects_;
  int confirmStart_ = 1;
  int cellRefresh_ = 1;
  int moving_ = 0;
  // The newest undo step holds a lifted object's deletion, which its drop joins.
  bool moveStep_ = false;
  // A lifted start point as it was before its lift (its record and place, its player's entry):
  // a move that is not dropped puts it back, since deleting it would take its player along.
  struct LiftedStart {
    CMapObj* object = nullptr;
    ObjRecord record;
    ObjPlacement place;
    PlayerDesc player;
    bool hasPlayer = false;
  };
  LiftedStart liftedStart_;
  // Undo or redo is putting objects back: no tool or limit refuses them.
  bool restoring_ = false;
  // What a player's deletion took beside his objects, by the number its undo entry holds; an
  // entry goes when it is applied or the history is dropped.
  struct RemovedPlayer {
    PlayerDesc player;
    std::array<int, DESC_PLAYER_SLOTS> row{};
    std::array<int, DESC_PLAYER_SLOTS> column{};
    // Every slot's ordinal (-1 unused): the deletion closed the gap his left.
    std::array<int, DESC_PLAYER_SLOTS> numbers{};
    CAiManager::TakenPlayer ai;
  };
  std::map<int32_t, RemovedPlayer> removedPlayers_;
  int32_t nextRemoved_ = 1;
  std::vector<ObjectLink> links_;
  int fullSave_ = 1;
  int level_ = 0;
  int layer_ = 0;
  NewMapParams newParams_;
  int gridMode_ = 1;
  int follow_ = 0;
  int levelOnly_ = 0;
  int objectInfo_ = 1;
  int allLevels_ = 0;
  MapExportOptions exportOptions_;
  RdbPtr textureDb_;
  RdbCache* textureCache_ = nullptr;
  RdbPtr working_;
  std::string missionTitle_;
  std::unique_ptr<CEditMap> map_;
  int placement_ = 0;
  CMapObj* tool_ = nullptr;
  CMapObj* area_ = nullptr;
  CMapObj* marked_ = nullptr;
  CMapObj* linkSource_ = nullptr;
  // The start points that stand for their players (the placed start points).
  std::unordered_set<CMapObj*> placedStarts_;
  CDescriptor desc_;
  std::unique_ptr<CCntLib> cellLib_;
  CAiManager ai_;
  CRegionList regions_;
  CManagerTask tasks_;
  CMediaManager media_;
  CManagerBrief briefs_;
  std::unique_ptr<CCellGrid> cellGrid_;
  PaletteEntries mapPalette_{};
  CUndoBuffer undo_, redo_;
  std::array<RdbData, SHADE_COUNT> shades_;
  CMissionTexts texts_;
  std::string workingName_;
  TestRunOptions testRun_;
  int masksBuilt_ = 0;
};

// The progress callback of a generation: one step of the main frame's progress display.
void GenerateProgress();
