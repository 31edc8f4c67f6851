/*
 * Holds one mission map as two views of the same terrain: a CMap3D and a CAuxMap, both built in
 * Create, which must succeed before any other call because every method dereferences them. Terrain
 * edits change the aux grid, and RelinkTerrain or UpdateCells3D copy the grid into the TMap.
 * View-dependent calls switch on the mode and forward to the 3D or the 2D holder. Each terrain
 * tool runs through tool(): it opens a ToolStep, notes the objects already unfit around the
 * square, applies the edit, runs the view's refresh, deletes newly unfit objects and closes the
 * step. On a raise, takeBack restores cells and objects and ReportRefused tells the user.
 */
#include "editor/map/editmap.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "editor/map/map_cnt.h"
#include "editor/map/smallmap.h"
#include "editor/map/undo.h"
#include "editor/seams/mapdoc.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "platform/strtable.h"
#include "scene3d/scene3d.h"

namespace {

// Returned by Create both when a holder cannot be built and when a raise was consumed, so the two
// cases look alike to the caller.
constexpr int kFailed = 6;  // Create's failure

// Message indices of the error box, and the text naming the record the map could not load.
constexpr int kOperationFailed = 53;
constexpr int kPlainMessage = 67;
// A string-table index that stringFormat fills with the missing record's name as its one argument.
constexpr int kRecordMissingText = 28485;

// Both formats take x, y and level and then the square's bkg, txtr and cont words; kContourLog is
// used by PutContour and kCrackLog by EraseCell, while PutCrack logs nothing.
const char* const kContourLog =
    "Error draw contur x=%u , y=%u, lev=%u, cell.bkg=%x, cell.txtr=%x, cell.cont=%x";
const char* const kCrackLog =
    "Error draw crack x=%u , y=%u, lev=%u, cell.bkg=%x, cell.txtr=%x, cell.cont=%x";

// A terrain tool's undo step and map-drawing flag: the step is pushed, and the redo history
// cleared, when the tool finishes; a tool that raises leaves the step open for its take-back. The
// flag is put back on every way out.
class ToolStep {
 public:
  // The undo step is opened before the tool changes anything, and the drawing flag is read before
  // it is cleared so the destructor can put back the value it had.
  ToolStep(IMapDoc& doc, bool clearsDrawing)
      : doc_(doc), drawing_(doc.MapDrawing()), clears_(clearsDrawing) {
    doc_.UndoBuffer()->BeginStep();
    if (clears_) doc_.SetMapDrawing(0);
  }
  // Runs on a normal return and on a raise alike, so the flag can never stay cleared past the
  // tool.
  ~ToolStep() {
    if (clears_) doc_.SetMapDrawing(drawing_);
  }
  ToolStep(const ToolStep&) = delete;
  ToolStep& operator=(const ToolStep&) = delete;
  void finish() {
    // The document took the change back itself (it would have buried an object the user kept):
    // nothing was done, and the redo history stays.
    if (!doc_.UndoBuffer()->Recording()) return;
    // The redo history is cleared before the step is closed; when finish is never reached the step
    // stays open for takeBack's TakeStep.
    doc_.RedoBuffer()->Clear();
    doc_.UndoBuffer()->EndStep();
  }

 private:
  IMapDoc& doc_;
  int drawing_;
  bool clears_;
};

}  // namespace

CEditMap::CEditMap() = default;
CEditMap::~CEditMap() = default;

// ---- Building and storing ----------------------------------------------------------------------

int CEditMap::Create(IMapDoc* doc, cRdb32* db, DdPoint size, int dataMode) {
  // Set outside the guard, so the mode is kept even when Create fails.
  dataMode_ = dataMode;
  return excGuardWith(
      [&] {
        // Set before the 3D map is built, because CMap3D::Create reads the texture set through
        // this owner's Doc().
        doc_ = doc;
        map3d_ = std::make_unique<CMap3D>();
        if (!map3d_->Create(this, size, db)) return kFailed;
        aux_ = std::make_unique<CAuxMap>();
        if (!aux_->Attach(this)) return kFailed;
        // Only a newly made map gets the initial fill; a map read from the database keeps its
        // terrain, and InitTerrain also relinks the grid.
        if (db == nullptr) InitTerrain(CNT_FLOOR_TEXTURE);
        return 0;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CEditMap::Create");
        return kFailed;
      });
}

void CEditMap::InitTerrain(uint16_t fill) {
  aux_->InitFill(fill);
  RelinkTerrain();
}

int CEditMap::Save(cRdb32* db) {
  return excGuardWith(
      [&] {
        // The grid is written into the map first so the saved record and the small map show the
        // latest edits.
        RelinkTerrain();
        if (map3d_->Save(db) != 0) return 0;
        DibPtr small = PrepareSmallMap(Map(), doc_->PaletteDb());
        db->RecPut(M_AOBJ, SMALL_MAP_RECORD, small.get(), dibSize(small.get()), nullptr, 0);
        return 1;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CEditMap::Save");
        return 0;
      });
}

void CEditMap::Refresh() {
  // Recreate raises ERR_PARAM when there is no map, and nothing here guards it, so the raise
  // reaches the caller; the new map comes first, then the grid is reattached and linked into it.
  map3d_->Recreate();
  aux_->Reattach();
  RelinkTerrain();
}

void CEditMap::ImportMap(const TMap* map) {
  // The grid takes the other map's terrain, the grid is linked back into this map, and the whole
  // grid is rebuilt (null rectangle) with the current filter.
  tmapGridFill(map, aux_->Grid());
  RelinkTerrain();
  aux_->Rebuild(aux_->Filter(), nullptr);
}

TMapPtr CEditMap::CopyToTextureSet(cRdb32* textureDb) const {
  return excGuardWith([&] { return tmapCopy(Map(), textureDb, nullptr); },
                      [](int code) {
                        ExcConsume(code, EXC_HERE, "CEditMap::CopyToTextureSet");
                        return TMapPtr();
                      });
}

void CEditMap::AttachMap(TMapPtr map) {
  // The new map is kept even when Attach then fails and ERR_INVDATA is raised.
  map3d_->ReplaceMap(std::move(map));
  if (!aux_->Attach(this)) EXC_THROW(ERR_INVDATA);
}

void CEditMap::RelinkTerrain() { tmapGridApply(Map(), aux_->Grid()); }

void CEditMap::UpdateCells3D(int x, int y, int w, int h, int level) {
  // A negative level walks every level 0..kLevels-1; any other level makes the bounds equal, e.g.
  // level 2 runs l from 2 to 2 only.
  for (int l = level < 0 ? 0 : level; l <= (level < 0 ? CAuxMap::kLevels - 1 : level); ++l)
    tmapGridApplyRect(Map(), aux_->Grid(), x, y, w, h, l);
}

// ---- Geometry ----------------------------------------------------------------------------------

DdPoint CEditMap::ScreenToCell(int mode, DdPoint point, int unit, const MapView& view) const {
  return mode == MAP_MODE_3D ? map3d_->ScreenToCell(point, unit, view.scene3d)
                             : aux_->ScreenToCell(point, unit);
}

int CEditMap::IsInside(int mode, int x, int y, const MapView& view, int level) const {
  return mode == MAP_MODE_3D ? map3d_->IsInside(x, y, view.scene3d) : aux_->IsOnMap(x, y, level);
}

int CEditMap::CanPaintAt(int mode, int x, int y, int level, const MapView& view) const {
  // The level range is checked in both modes, even though the 3D test itself takes no level.
  if (level < 0 || level >= CAuxMap::kLevels) return 0;
  return mode == MAP_MODE_3D ? map3d_->CanPaintAt(x, y, view.scene3d) : aux_->CanPaint(x, y, level);
}

// Mode and level are ignored; the bounds come from the aux grid's cell count.
int CEditMap::IsCellInside(int, int x, int y, int) const {
  const DdPoint g = aux_->GetGridCells();
  return x >= 0 && y >= 0 && x < g.x && y < g.y;
}

DdPoint CEditMap::GetGridSize() const { return dataMode_ == 1 ? aux_->GetGridCells() : DdPoint{0, 0}; }

DdPoint CEditMap::GetExtent(int mode, int zoom) const {
  if (mode == MAP_MODE_3D) return map3d_->GetExtent();
  // Zoom 0, 1 and 2 give fixed 20, 10 and 5 pixels per cell, any other zoom the aux map's own
  // value; a 64 x 64 cell grid at zoom 1 is 640 x 640 pixels.
  const int ppc = zoom == 0 ? 20 : zoom == 1 ? 10 : zoom == 2 ? 5 : aux_->PixelsPerCell();
  const DdPoint g = aux_->GetGridCells();
  return {g.x * ppc, g.y * ppc};
}

int CEditMap::GetPixelsPerCell() const { return dataMode_ == 1 ? aux_->PixelsPerCell() : 0; }

DdPoint CEditMap::CellToView(DdPoint cell, int unit) const { return aux_->CellToView(cell, unit); }

DdRect CEditMap::ViewToScreenRect(const DdRect& r) const { return aux_->ViewToScreenRect(r); }

DdRect CEditMap::ScreenToViewRect(const DdRect& r) const { return aux_->ScreenToViewRect(r); }

void CEditMap::ViewToWorld(int mode, DdPoint point, float out[3], const MapView& view) const {
  if (mode == MAP_MODE_3D)
    map3d_->ViewToWorld(point, out, view.scene3d);
  else
    aux_->ViewToWorld(point, out);
}

MapPointF CEditMap::GetViewCentre(int mode, int rotation, const MapView&) const {
  return mode == MAP_MODE_3D ? map3d_->GetViewCentre(rotation) : aux_->GetViewCentre();
}

MapPointF CEditMap::GetContextPoint(int mode, int rotation, DdPoint point,
                                    const MapView& view) const {
  return mode == MAP_MODE_3D ? map3d_->GetContextPoint(rotation, point, view.scene3d)
                             : aux_->GetContextPoint(point);
}

void CEditMap::CenterOnCell(int mode, int rotation, int x, int y, const MapView& view) {
  if (mode == MAP_MODE_3D)
    map3d_->CenterOnCell(rotation, x, y, view.scene3d);
  else
    aux_->CenterOn(view, x, y);
}

void CEditMap::CenterOnPoint(int mode, int rotation, float x, float y, const MapView& view) {
  if (mode == MAP_MODE_3D)
    map3d_->CenterOnPoint(rotation, x, y, view.scene3d);
  else
    aux_->CenterOn(view, static_cast<int>(x), static_cast<int>(y));
}

void CEditMap::SetRotation(int rotation, const MapView& view) {
  // Only the 3D holder has a rotation; the 2D view is not touched.
  map3d_->SetRotation(rotation, view.scene3d);
}

void CEditMap::ScrollBy(int mode, DdPoint delta, DdPoint range, const MapView& view) {
  if (mode == MAP_MODE_3D)
    map3d_->ScrollBy(delta, range.x, range.y, view.rotation, view.scene3d);
  else
    aux_->ScrollBy(delta, view);
}

DdPoint CEditMap::GetScrollPos(int mode, DdPoint range, const MapView&) const {
  return mode == MAP_MODE_3D ? map3d_->GetScrollPos(range.x, range.y)
                             : aux_->GetScrollPos(range.x, range.y);
}

MapCell CEditMap::GetMapCell(int x, int y, int level) const { return aux_->GetMapCell(x, y, level); }

uint16_t CEditMap::GetCellInfo(int x, int y, int level, MapCell* out) const {
  return aux_->GetCellInfo(x, y, level, out);
}

int CEditMap::GetGroundLevel(int x, int y, int level, int* height) const {
  return aux_->GroundLevel(x, y, level, height);
}

// ---- Drawing -----------------------------------------------------------------------------------

void CEditMap::Render(const DibRect& area, int filter, int mode, const MapView& view) {
  if (mode == MAP_MODE_3D)
    map3d_->Render(view.scene3d);
  else
    aux_->DrawVisible(view.display, view.scene, area, view.zoom, filter);
}

void CEditMap::DrawRect(int mode, const MapView& view, int x0, int y0, int x1, int y1, int filter) {
  if (mode == MAP_MODE_3D)
    map3d_->Render(view.scene3d);
  else
    aux_->DrawRect(view.display, view.scene, x0, y0, x1, y1, view.zoom, filter);
}

// ---- Terrain tools -----------------------------------------------------------------------------

template <class Apply>
void CEditMap::tool(int x, int y, int level, bool clearsDrawing, const char* logFormat, int reach,
                    int refreshX, int refreshY, Apply&& apply) {
  // Read before any change so the failure path can put the modified mark back.
  const bool modified = doc_->IsModified();
  excGuardWith(
      [&] {
        ToolStep step(*doc_, clearsDrawing);
        // Squares are doubled to map cells and widened by 6 before and 8 after, e.g. square x = 10
        // gives cells 14..28.
        const int x0 = 2 * x - 6, y0 = 2 * y - 6, x1 = 2 * x + 8, y1 = 2 * y + 8;
        // What the terrain refused before this change is not the change's doing: it stays.
        const std::vector<const CMapObj*> unfitBefore = doc_->UnfitObjects(x0, y0, x1, y1);
        apply();
        // The refresh centre can differ from the edited square: PutCrack refreshes around its
        // start point.
        if (refresh_) refresh_(refreshX, refreshY, reach);
        doc_->DeleteUnfitObjects(x0, y0, x1, y1, unfitBefore);
        // Closed last, so a raise in apply, the refresh or the object deletion leaves the step
        // open for takeBack.
        step.finish();
        return 0;
      },
      [&](int code) {
        if (logFormat != nullptr) {
          // Read before takeBack restores the square, so the log shows the words the failed change
          // left behind.
          const MapCell c = aux_->GetMapCell(x, y, level);
          ExcReport(EXC_HERE, 0, code, logFormat, static_cast<unsigned>(x),
                    static_cast<unsigned>(y), static_cast<unsigned>(level), c.bkg, c.txtr, c.cont);
        }
        takeBack(refreshX, refreshY, reach);
        // The objects the change made or deleted marked the mission: it is as it was again.
        if (!modified) doc_->SetModifiedFlag(false);
        ReportRefused(code);
        return ExcRaiseCode(code);
      });
}

void CEditMap::takeBack(int refreshX, int refreshY, int reach) {
  // A change that is not finished is not kept: undo could not take back a change without its
  // step, and the map could not show it.
  UndoStepPtr step = doc_->UndoBuffer()->TakeStep();
  // Without an open step there is nothing to restore, and the refresh is not run again.
  if (!step) return;
  UndoRestoreCells(*step, aux_->Grid(), nullptr);
  // The restored cells' bounding box limits the rebuild; cells (3, 5) and (7, 2) give x0=3, y0=2,
  // x1=7, y1=5.
  if (!step->cells.empty()) {
    MapSquares r{step->cells[0].x, step->cells[0].y, step->cells[0].x, step->cells[0].y};
    for (const UndoCell& c : step->cells) {
      r.x0 = std::min(r.x0, c.x);
      r.y0 = std::min(r.y0, c.y);
      r.x1 = std::max(r.x1, c.x);
      r.y1 = std::max(r.y1, c.y);
    }
    aux_->Rebuild(aux_->Filter(), &r);
  }
  // The squares the refresh had written before it failed take the old terrain again.
  if (refresh_) {
    // A second raise from the refresh is consumed here so that the objects are still taken back
    // below.
    if (const int code = excRun([&] { refresh_(refreshX, refreshY, reach); }); code != 0)
      ExcConsume(code, EXC_HERE, "CEditMap::takeBack");
  }
  // Objects come back after the terrain, so they are put onto the restored squares.
  if (!step->objects.empty()) doc_->TakeBackObjects(*step);
}

void CEditMap::ReportRefused(int code) {
  // exchange empties failedRecord so each missing record is reported only once; without a map the
  // record is empty.
  const std::string record = Map() != nullptr ? std::exchange(Map()->failedRecord, {}) : "";
  if (record.empty()) {
    // With no named record only the generic operation-failed message with the code is shown.
    ReportError({kOperationFailed, code, 0, nullptr, 0});
    return;
  }
  ExcReport(EXC_HERE, 0, code, "The terrain was left as it was: the texture set lacks %s",
            record.c_str());
  const std::string text = kv::stringFormat(kRecordMissingText, record.c_str());
  ReportError({kPlainMessage, code, 0, text.c_str(), 0});
}

void CEditMap::PutContour(int x, int y, int level, int flag, int layer, int kind, int image) {
  // Contour and erase refresh 3 squares around the square and crack 7 around its start; EraseCell
  // alone leaves the map-drawing flag set during the change.
  tool(x, y, level, true, kContourLog, 3, x, y,
       [&] { aux_->ApplyContour(x, y, level, flag, layer, kind, image); });
}

void CEditMap::PutCrack(int startX, int startY, int x, int y, int level, int crack) {
  tool(x, y, level, true, nullptr, 7, startX, startY,
       [&] { aux_->ApplyCrack(startX, startY, x, y, level, crack); });
}

void CEditMap::EraseCell(int x, int y, int level, int layer) {
  tool(x, y, level, false, kCrackLog, 3, x, y, [&] { aux_->Erase(x, y, level, layer); });
}
