// What the map view's controller (CEditorView) reaches beyond the map document seam: the
// settings its commands switch, the placing state, the object and player operations it starts,
// undo and redo, and the display's colours; and the program around it (its dialogs and the folder
// the file dialogs open on). The mission document and the wx program implement them; tests fake
// them.
#pragma once

#include <cstdint>
#include <string>

#include "editor/map/auxmap.h"
#include "editor/seams/mapdoc.h"
#include "lib/ddx/ddx.h"

class CEditorView;
class CGenFolderDlg;
class CMapObj;
class CObjSizeDlg;
class IMission;
class ObjRecord;

// The 3D view's shading: the shade table with its rows and the fog table.
struct ViewShades {
  const uint8_t* shade = nullptr;
  int32_t shadeRows = 0;
  const uint8_t* fog = nullptr;
};

class IViewDoc : public IMapDoc {
 public:
  // Every view belongs to a mission document.
  IMission* Mission() override = 0;

  // ---- Settings the view's commands switch ----
  virtual void SetGridMode(int mode) = 0;
  virtual void SetFollowTerrain(int on) = 0;
  virtual void SetCurrentLevelOnly(int on) = 0;
  // Hit tests on every level rather than the level bar's.
  virtual int AllLevels() const = 0;
  virtual void SetAllLevels(int on) = 0;
  // The level bar's values as the document keeps them.
  virtual void SetCurrentLevel(int level) = 0;
  virtual void SetCurrentLayer(int layer) = 0;
  // The options of the map's bitmap export, with the number of the next default name.
  virtual MapExportOptions& ExportOptions() = 0;

  // ---- Placing ----
  virtual void SetToolMode(int mode) = 0;
  // The object a link starts from while the tool mode is 2.
  virtual CMapObj* LinkSource() const = 0;
  virtual void SetLinkSource(CMapObj* object) = 0;
  // Creates the object of a record: mode 1 as the tool object that follows the mouse (the
  // previous placement ends first), mode 0 placed at once. The object, or null when refused.
  virtual CMapObj* CreateMapObject(const ObjRecord& record, CEditorView* view, int mode) = 0;
  // Ends the pending placement (the tool object is deleted); with `notify` the main frame resets
  // its tool. 0 when the deletion was refused and everything stays.
  virtual int EndPlacement(CEditorView* view, bool notify) = 0;
  // Shows the object's template in the tree bar's preview (value: the preview's value field).
  virtual void ShowObjectInfo(CMapObj* object, int value) = 0;
  // The tree learns of a new player and of a new region.
  virtual void AnnouncePlayer(int slot, int side) = 0;
  virtual void AnnounceRegion(CMapObj* region) = 0;

  // ---- Objects, players and links ----
  virtual void AddLink(CMapObj* from, CMapObj* to, CEditorView* view) = 0;
  // Whether the object (a gate) is in a link, also a half link.
  int IsLinked(const CMapObj* object) const override = 0;
  virtual void RemoveLinks(CMapObj* object, CEditorView* view) = 0;
  // Deletes one object with undo; 0 when refused.
  virtual int DeleteMapObject(CMapObj* object, CEditorView* view) = 0;
  // Deletes the selected objects of a kind group 1..7 in one undo step.
  virtual void DeleteObjectsOfKind(CEditorView* view, int kind) = 0;
  // The object commands on the view's selected object (delete, take as tool, move, properties,
  // players, views).
  virtual void OnObjectCommand(int command, CEditorView* view) = 0;
  // The player dialog (255 or side 0: a new player).
  virtual void EditPlayer(int slot, int side, CEditorView* view) = 0;
  // Deletes the start point of the player (and with it the player) in one undo step.
  virtual void DeletePlayerStart(CEditorView* view, int slot, int side) = 0;
  // Mode 1 undo, 2 redo; `record` also writes the opposite step.
  virtual void UndoRedo(CEditorView* view, int mode, int record) = 0;

  // ---- Mission operations the view's commands start ----
  virtual void GenerateMap(CEditorView* view) = 0;
  // New decoration over the whole map, added to what is there as one undo step.
  virtual void RegenerateEntourage(CEditorView* view) = 0;
  virtual void TestRun() = 0;
  virtual void ChangeTextureSet(CEditorView* view) = 0;
  // The document refills its workspace-tree entries.
  virtual void FillTree() = 0;
  // Every view of the document draws again.
  virtual void RedrawViews() = 0;

  // ---- The display's colours ----
  // The mission's 256 palette entries.
  virtual const PalEntry* Palette() const = 0;
  virtual ViewShades Shades() const = 0;
  // The colour tables of full and partial terrain cover that the mask caches shade with.
  virtual const uint8_t* CoverTable(int partial) const = 0;
  // Whether the map's terrain mask caches are built.
  virtual int MasksBuilt() const = 0;
  virtual void SetMasksBuilt(int built) = 0;
};

// The program around the view: its modal dialogs (true on OK; the models validate themselves),
// the folder the editor's file dialogs open on, the mission properties sheet and whether the main
// frame is the active window.
class IViewShell {
 public:
  virtual ~IViewShell() = default;
  virtual bool ExportDialog(CGenFolderDlg& dialog) = 0;
  virtual bool RegionSizeDialog(CObjSizeDlg& dialog) = 0;
  virtual std::string OpenFolder() const = 0;
  virtual void SetOpenFolder(const std::string& folder) = 0;
  virtual void MissionProperties() = 0;
  virtual bool MainFrameActive() const = 0;
};

// A program without dialogs: every dialog is cancelled, the folder is the current one.
class NullViewShell : public IViewShell {
 public:
  bool ExportDialog(CGenFolderDlg&) override { return false; }
  bool RegionSizeDialog(CObjSizeDlg&) override { return false; }
  std::string OpenFolder() const override { return folder; }
  void SetOpenFolder(const std::string& f) override { folder = f; }
  void MissionProperties() override {}
  bool MainFrameActive() const override { return true; }
  std::string folder;
};
