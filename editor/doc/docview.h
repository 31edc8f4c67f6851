// A map view of a mission document: the view's controller (CEditorView) over the mission core
// (CEditDoc). The link stands for the document to the controller (IViewDoc) and for the controller
// to the document (IDocView), so that the view edits the mission and the mission drives its views;
// it is one of the document's views from its construction to its destruction.
//
// The window program makes one per map window, with the window as the view's host and its dialogs
// as the view's shell; tests make one over a fake host.
#pragma once

#include <functional>
#include <memory>

#include "editor/doc/editdoc.h"
#include "editor/view/editview.h"

class CDocMapView : public IViewDoc, public IDocView {
 public:
  CDocMapView(CEditDoc& doc, IViewHost* host, IViewShell* shell = nullptr);
  ~CDocMapView() override;
  CDocMapView(const CDocMapView&) = delete;
  CDocMapView& operator=(const CDocMapView&) = delete;

  CEditorView& Controller() { return *view_; }
  const CEditorView& Controller() const { return *view_; }
  CEditDoc& Document() { return doc_; }

  // The hint window over the view: shown with the object's kind, hidden; unset, the view has none.
  std::function<bool(const ObjHintInfo&)> showHint;
  std::function<void()> hideHint;

  // ---- IViewDoc (IMapDoc) ----
  IMission* Mission() override { return &doc_; }
  int MapDrawing() const override { return doc_.MapDrawing(); }
  void SetMapDrawing(int on) override { doc_.SetMapDrawing(on); }
  int GridMode() const override { return doc_.GridMode(); }
  int CurrentLevelOnly() const override { return doc_.CurrentLevelOnly(); }
  int FollowTerrain() const override { return doc_.FollowTerrain(); }
  int CurrentLevel() const override { return doc_.CurrentLevel(); }
  CUndoBuffer* UndoBuffer() override { return doc_.UndoBuffer(); }
  CUndoBuffer* RedoBuffer() override { return doc_.RedoBuffer(); }
  const CCntLib* CellLibrary() const override { return doc_.CellLibrary(); }
  cRdb32* TextureDb() const override { return doc_.TextureDb(); }
  cRdb32* PaletteDb() const override { return doc_.PaletteDb(); }
  std::vector<const CMapObj*> UnfitObjects(int x0, int y0, int x1, int y1) override {
    return doc_.UnfitObjects(x0, y0, x1, y1);
  }
  void DeleteUnfitObjects(int x0, int y0, int x1, int y1,
                          const std::vector<const CMapObj*>& unfitBefore) override {
    doc_.DeleteUnfitObjects(x0, y0, x1, y1, unfitBefore);
  }
  void CreateSiteObject(int x, int y, int level) override { doc_.CreateSiteObject(x, y, level); }
  void TakeBackObjects(const UndoStep& step) override { doc_.TakeBackObjects(step); }
  void BroadcastObjMsg(int code, void* param) override { doc_.BroadcastObjMsg(code, param); }
  CObjManager* ObjManager() override { return doc_.ObjManager(); }
  CRegionList* RegionList() override { return doc_.RegionList(); }
  CCellGrid* CellGrid() override { return doc_.CellGrid(); }
  CDescriptor* Descriptor() override { return doc_.CEditDoc::Descriptor(); }
  CEditMap* EditMap() override { return doc_.EditMap(); }
  const uint8_t* ColourTable(DocColourTable which) const override { return doc_.ColourTable(which); }
  int ToolMode() const override { return doc_.ToolMode(); }
  CMapObj* ToolObject() const override { return doc_.ToolObject(); }
  int OnObjectMessage(const ObjMsg& msg) override { return doc_.OnObjectMessage(msg); }
  void SetModifiedFlag(bool modified) override { doc_.SetModifiedFlag(modified); }
  bool IsModified() const override { return doc_.IsModified(); }
  cRdb32* MediaDb(std::string_view name) override { return doc_.MediaDb(name); }
  RdbCache* MediaCache(std::string_view name) override { return doc_.MediaCache(name); }
  RdbCache* TextureCache() override { return doc_.TextureCache(); }
  int IsLinked(const CMapObj* object) const override { return doc_.IsLinked(object); }

  // ---- IViewDoc ----
  void SetGridMode(int mode) override { doc_.SetGridMode(mode); }
  void SetFollowTerrain(int on) override { doc_.SetFollowTerrain(on); }
  void SetCurrentLevelOnly(int on) override { doc_.SetCurrentLevelOnly(on); }
  int AllLevels() const override { return doc_.AllLevels(); }
  void SetAllLevels(int on) override { doc_.SetAllLevels(on); }
  void SetCurrentLevel(int level) override { doc_.SetCurrentLevel(level); }
  void SetCurrentLayer(int layer) override { doc_.SetCurrentLayer(layer); }
  MapExportOptions& ExportOptions() override { return doc_.ExportOptions(); }
  void SetToolMode(int mode) override { doc_.SetToolMode(mode); }
  CMapObj* LinkSource() const override;
  void SetLinkSource(CMapObj* object) override { doc_.SetLinkSource(object); }
  CMapObj* CreateMapObject(const ObjRecord& record, CEditorView* view, int mode) override;
  int EndPlacement(CEditorView* view, bool notify) override;
  void ShowObjectInfo(CMapObj* object, int value) override { doc_.ShowObjectInfo(object, value); }
  void AnnouncePlayer(int slot, int side) override { doc_.AnnouncePlayer(slot, side); }
  void AnnounceRegion(CMapObj* region) override { doc_.AnnounceRegion(region); }
  void AddLink(CMapObj* from, CMapObj* to, CEditorView* view) override;
  void RemoveLinks(CMapObj* object, CEditorView* view) override;
  int DeleteMapObject(CMapObj* object, CEditorView* view) override;
  void DeleteObjectsOfKind(CEditorView* view, int kind) override;
  void OnObjectCommand(int command, CEditorView* view) override;
  void EditPlayer(int slot, int side, CEditorView* view) override;
  void DeletePlayerStart(CEditorView* view, int slot, int side) override;
  void UndoRedo(CEditorView* view, int mode, int record) override;
  void GenerateMap(CEditorView* view) override;
  void RegenerateEntourage(CEditorView* view) override;
  void TestRun() override { doc_.OnTestRun(); }
  void ChangeTextureSet(CEditorView* view) override;
  void FillTree() override { doc_.FillTree(); }
  void RedrawViews() override;
  const PalEntry* Palette() const override;
  ViewShades Shades() const override;
  const uint8_t* CoverTable(int partial) const override;
  int MasksBuilt() const override { return doc_.MasksBuilt(); }
  void SetMasksBuilt(int built) override { doc_.SetMasksBuilt(built); }

  // ---- IDocView ----
  IObjView* ObjView() override { return view_.get(); }
  // The object the view's object commands act on: the one its context menu was opened on.
  CMapObj* Selection() override;
  void SetFocus() override;
  void ReleaseDrag() override { view_->ReleaseDrag(); }
  void CancelTool() override { view_->CancelTool(); }
  void UpdateCells(int x0, int y0, int x1, int y1) override;
  bool ShowHint(const ObjHintInfo& info) override { return showHint ? showHint(info) : false; }
  void HideHint() override {
    if (hideHint) hideHint();
  }
  int DisplayMode() const override { return view_->DisplayMode(); }
  void ResetDisplay(int mode, int rotation) override { view_->ResetDisplay(mode, rotation); }
  void DestroyDisplay() override { view_->DestroyDisplay(); }
  void CreateDisplay(int mode) override { view_->CreateDisplay(mode); }
  void ClearSurface() override { view_->ClearSurface(); }
  void Redraw() override { view_->Redraw(); }
  void BroadcastMode() override { view_->BroadcastMode(); }
  void RenewCoverGrid() override { view_->RebuildCoverGrid(); }

 private:
  // The document's view for a controller: this link for its own, none for another.
  IDocView* docView(const CEditorView* view) { return view != nullptr ? this : nullptr; }

  CEditDoc& doc_;
  IViewHost* host_;
  std::unique_ptr<CEditorView> view_;
};
