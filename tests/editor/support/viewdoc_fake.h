// A mission document for the map view's tests, fuzz target and benchmark: the fake map document
// (real map holder, object manager, region list, cell grid and undo buffers) with the view's
// settings kept as fields, objects made by a factory the test gives and placed as the mission
// document places them (creations and deletions recorded for undo), undo and redo of terrain and
// objects, links as a list, and every other request recorded as a line of text.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/map/editmap.h"
#include "editor/map/undo.h"
#include "editor/objects/mapobj.h"
#include "editor/objects/objmanager.h"
#include "editor/objects/regionlist.h"
#include "editor/view/editview.h"
#include "editor/view/viewdoc.h"
#include "platform/bytes.h"
#include "tests/editor/support/mapdoc_fake.h"

namespace edtest {

// FakeMapDocOf<IViewDoc> supplies the members used here but not declared (objects, cellGrid, undo,
// redo, regions, editMap, tool, toolMode, gridMode, follow, levelOnly, level). This class adds the
// view's settings as public fields that tests set and read directly. Creation and removal keep the
// object manager, cell grid, region list, links and both undo buffers in step with each other.
class FakeViewDoc : public FakeMapDocOf<IViewDoc> {
 public:
  // Makes the object of a record (null: refused). Without one nothing can be created.
  using Factory = std::function<std::unique_ptr<CMapObj>(const ObjRecord&)>;
  // While this is empty, CreateMapObject still notes its request, then returns null before
  // anything on the map changes.
  Factory make;

  // Only AllLevels reports this flag; setting it changes nothing else in the fake.
  int allLevels = 0;
  int layer = 0;
  MapExportOptions exportOptions;
  // Not owned. remove clears it when it deletes that very object.
  CMapObj* linkSource = nullptr;
  // Pairs of pointers the fake does not own. remove and RemoveLinks drop every pair that names the
  // object at either end.
  std::vector<std::pair<CMapObj*, CMapObj*>> links;
  // Filled by the constructor as a grey ramp: components 0..2 of entry i all equal i, and the
  // fourth stays zero from value-initialisation.
  std::array<PalEntry, 256> palette{};
  ViewShades shades;
  int masksBuilt = 0;
  // Requests the fake only records: "EditPlayer 255 0", "AnnouncePlayer 2 1", ...
  std::vector<std::string> requests;

  FakeViewDoc() {
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      for (int k = 0; k < 3; ++k) palette[static_cast<size_t>(i)][k] = v;
    }
  }
  // tool is cleared before Destroy, so no pointer to a destroyed placing tool is left behind.
  ~FakeViewDoc() override {
    // The objects go while the map and the view they know still exist.
    tool = nullptr;
    objects.Destroy();
  }

  // There is no mission, so callers under test get null.
  IMission* Mission() override { return nullptr; }

  // ---- Settings ----
  void SetGridMode(int m) override { gridMode = m; }
  void SetFollowTerrain(int on) override { follow = on; }
  void SetCurrentLevelOnly(int on) override { levelOnly = on; }
  int AllLevels() const override { return allLevels; }
  void SetAllLevels(int on) override { allLevels = on; }
  void SetCurrentLevel(int l) override { level = l; }
  void SetCurrentLayer(int l) override { layer = l; }
  MapExportOptions& ExportOptions() override { return exportOptions; }

  // ---- Placing ----
  void SetToolMode(int m) override { toolMode = m; }
  CMapObj* LinkSource() const override { return linkSource; }
  void SetLinkSource(CMapObj* o) override { linkSource = o; }

  // Mode 1 starts a placing tool: any earlier tool is ended first, and the new object begins
  // placing and becomes tool with toolMode 1, with nothing recorded for undo. Any other mode
  // places the object at once: it ends placing, is shown, is entered in cellGrid, is recorded as
  // created in both undo and redo, is added to the region list if it is a region, and marks the
  // document modified.
  CMapObj* CreateMapObject(const ObjRecord& r, CEditorView* view, int mode) override {
    note("CreateMapObject " + std::to_string(r.ClassCode()) + " " + std::to_string(mode));
    if (!make) return nullptr;
    if (mode == 1) EndPlacement(view, false);
    std::unique_ptr<CMapObj> made = make(r);
    if (!made) return nullptr;
    CMapObj* o = made.get();
    // Ownership passes to the manager. On any result other than 1, the new object is deleted
    // through the manager and null is returned.
    if (objects.AddObject(std::move(made), r.Data(), r.Size(), 1) != 1) {
      objects.DeleteObject(o);
      return nullptr;
    }
    if (mode == 1) {
      o->BeginPlacing(view);
      o->Show(view);
      tool = o;
      toolMode = 1;
      return o;
    }
    o->EndPlacing(view);
    o->Show(view);
    const ObjPlacement p = o->GetPlacement();
    // Entourage objects and objects with cell size 0 stay out of cellGrid, so UndoRedo cannot find
    // them later by their place.
    if (o->ClassCode() != OBJ_CLASS_ENTOURAGE && o->GetCellSize() > 0)
      cellGrid.SetRect(p.x, p.y, p.level, p.layer, o, o->GetCellSize());
    // The 20-byte creation record holds class, x, y, level and layer as 32-bit values at offsets
    // 0, 4, 8, 12 and 16. UndoRedo reads bytes 4..19 back to look the object up in cellGrid.
    uint8_t placed[20];
    kv::putI32(placed, o->ClassCode());
    kv::putI32(placed + 4, p.x);
    kv::putI32(placed + 8, p.y);
    kv::putI32(placed + 12, p.level);
    kv::putI32(placed + 16, p.layer);
    undo.AddObject(placed, 20, UNDO_OBJ_CREATED);
    redo.AddObject(placed, 20, UNDO_OBJ_CREATED);
    if (auto* region = dynamic_cast<CRegionBase*>(o)) regions.Add(region, view);
    SetModifiedFlag(true);
    return o;
  }

  // Deletes the current tool without undo records (placed is false), releases the view's drag and
  // resets toolMode. It returns 1 whether or not a tool existed.
  int EndPlacement(CEditorView* view, bool notify) override {
    note(std::string("EndPlacement ") + (notify ? "1" : "0"));
    if (tool != nullptr) {
      // tool is cleared before remove, so the document never points at the object being deleted.
      CMapObj* t = tool;
      tool = nullptr;
      remove(t, view, false);
    }
    if (view != nullptr) view->ReleaseDrag();
    toolMode = 0;
    return 1;
  }

  void ShowObjectInfo(CMapObj*, int value) override { note("ShowObjectInfo " + std::to_string(value)); }
  void AnnouncePlayer(int slot, int side) override {
    note("AnnouncePlayer " + std::to_string(slot) + " " + std::to_string(side));
  }
  // Notes "?" when the object is not a region.
  void AnnounceRegion(CMapObj* region) override {
    auto* r = dynamic_cast<CRegionBase*>(region);
    note("AnnounceRegion " + (r != nullptr ? r->RegionName() : std::string("?")));
  }

  // ---- Objects, players, links ----
  void AddLink(CMapObj* from, CMapObj* to, CEditorView*) override {
    note("AddLink");
    links.emplace_back(from, to);
  }
  // Linear scan in which either end of a pair counts as linked.
  int IsLinked(const CMapObj* o) const override {
    for (const auto& l : links)
      if (l.first == o || l.second == o) return 1;
    return 0;
  }
  void RemoveLinks(CMapObj* o, CEditorView*) override {
    note("RemoveLinks");
    std::erase_if(links, [o](const auto& l) { return l.first == o || l.second == o; });
  }
  // A placed deletion: the cell grid entry is cleared and the record goes into both undo buffers
  // as deleted. It returns 1 even for an object the manager does not hold.
  int DeleteMapObject(CMapObj* o, CEditorView* view) override {
    note("DeleteMapObject");
    remove(o, view, true);
    return 1;
  }
  void DeleteObjectsOfKind(CEditorView*, int kind) override {
    note("DeleteObjectsOfKind " + std::to_string(kind));
  }
  void OnObjectCommand(int command, CEditorView*) override {
    note("OnObjectCommand " + std::to_string(command));
  }
  void EditPlayer(int slot, int side, CEditorView*) override {
    note("EditPlayer " + std::to_string(slot) + " " + std::to_string(side));
  }
  void DeletePlayerStart(CEditorView*, int slot, int side) override {
    note("DeletePlayerStart " + std::to_string(slot) + " " + std::to_string(side));
  }

  // Terrain squares back exactly, newest first, then the objects; the opposite step recorded.
  void UndoRedo(CEditorView* view, int mode, int recordOther) override {
    // Mode 1 pops from undo and records into redo; any other mode pops from redo and records into
    // undo. With recordOther at 0, nothing is written to the other buffer.
    note("UndoRedo " + std::to_string(mode) + " " + std::to_string(recordOther));
    CUndoBuffer& from = mode == 1 ? undo : redo;
    CUndoBuffer& to = mode == 1 ? redo : undo;
    UndoStepPtr step = from.Pop();
    if (step) {
      if (recordOther) to.BeginStep();
      // Cells are restored in reverse of recording order, so a square changed twice in one step
      // ends at the oldest value recorded for it.
      for (auto c = step->cells.rbegin(); c != step->cells.rend(); ++c)
        editMap->Aux()->RestoreCell(c->x, c->y, c->level, c->cell, mode == 1 ? 1 : 0);
      for (auto o = step->objects.rbegin(); o != step->objects.rend(); ++o) {
        if (o->kind == UNDO_OBJ_DELETED) {
          ObjRecord r;
          // A zero result from Read means the record parsed, and the object is re-created in mode
          // 0; a record that fails to parse is skipped.
          if (r.Read(o->data.data(), o->data.size()) == 0) CreateMapObject(r, view, 0);
        } else if (o->kind == UNDO_OBJ_CREATED && o->data.size() >= 20) {
          const uint8_t* d = o->data.data();
          if (CMapObj* at = cellGrid.Get(kv::getI32(d + 4), kv::getI32(d + 8),
                                         kv::getI32(d + 12), kv::getI32(d + 16)))
            remove(at, view, true);
        }
      }
      if (recordOther) to.EndStep();
    }
    // Runs on every call, even when the popped buffer was empty.
    editMap->Aux()->Rebuild(MapLevelFilter(*this), nullptr);
    if (view != nullptr) {
      const TMapGrid* g = editMap->Aux()->Grid();
      // Only one square at the grid centre is refreshed: on a 64 x 64 grid that is cells 32,32 to
      // 33,33.
      view->UpdateCells(g->width / 2, g->height / 2, g->width / 2 + 1, g->height / 2 + 1);
      view->RebuildCoverGrid();
    }
  }

  // ---- Mission operations ----
  void GenerateMap(CEditorView*) override { note("GenerateMap"); }
  void RegenerateEntourage(CEditorView*) override { note("RegenerateEntourage"); }
  void TestRun() override { note("TestRun"); }
  void ChangeTextureSet(CEditorView*) override { note("ChangeTextureSet"); }
  void FillTree() override { note("FillTree"); }
  void RedrawViews() override { note("RedrawViews"); }

  // ---- Colours ----
  const PalEntry* Palette() const override { return palette.data(); }
  ViewShades Shades() const override { return shades; }
  // No cover table for any index, so callers get null.
  const uint8_t* CoverTable(int) const override { return nullptr; }
  int MasksBuilt() const override { return masksBuilt; }
  void SetMasksBuilt(int built) override { masksBuilt = built; }

  // The requests that begin with the prefix, and forgetting them.
  std::vector<std::string> take(const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const auto& r : requests)
      if (r.compare(0, prefix.size(), prefix) == 0) out.push_back(r);
    requests.clear();
    return out;
  }

 private:
  void note(std::string line) { requests.push_back(std::move(line)); }

  // Takes an object off the map; a placed one's record goes into the open undo steps.
  void remove(CMapObj* o, CEditorView* view, bool placed) {
    if (!objects.Holds(o)) return;
    if (placed) {
      const ObjPlacement p = o->GetPlacement();
      // The grid is cleared only while it still points at this object, so another object that now
      // fills the same cell keeps its entry.
      if (o->ClassCode() != OBJ_CLASS_ENTOURAGE && o->GetCellSize() > 0 &&
          cellGrid.Get(p.x, p.y, p.level, p.layer) == o)
        cellGrid.SetRect(p.x, p.y, p.level, p.layer, nullptr, o->GetCellSize());
      // An object without a record leaves no undo entry.
      if (const ObjRecord* r = o->GetParams()) {
        undo.AddObject(r->Data(), static_cast<int>(r->Size()), UNDO_OBJ_DELETED);
        redo.AddObject(r->Data(), static_cast<int>(r->Size()), UNDO_OBJ_DELETED);
      }
    }
    if (auto* region = dynamic_cast<CRegionBase*>(o)) regions.Remove(region, view);
    std::erase_if(links, [o](const auto& l) { return l.first == o || l.second == o; });
    if (linkSource == o) linkSource = nullptr;
    // Hidden while the object still exists; DeleteObject comes last.
    if (view != nullptr) o->Hide(view);
    objects.DeleteObject(o);
  }
};

}  // namespace edtest
