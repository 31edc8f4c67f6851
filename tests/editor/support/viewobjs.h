// Small map objects for the map view's tests, fuzz target and benchmark: they take the class and
// place of their record and cover their cells without a picture of their own.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "editor/map/editmap.h"
#include "editor/objects/mapobj.h"
#include "editor/objects/objview.h"
#include "editor/objects/regionlist.h"
#include "editor/records/objrecord.h"

namespace edtest {

// A map object of the view's tests: the class and place of its record (terrain tools in squares
// at their record's corner, start points at their start, everything else at `at`), its messages
// logged. Like the real classes it is placeable only where its cells are free.
class ViewObj : public CMapObj {
 public:
  explicit ViewObj(DdPoint at, std::vector<std::string>* log) : at_(at), log_(log) {}

  int Create(IMapDoc* doc, int index, const uint8_t* rec, size_t length) override {
    if (TakeRecord(rec, length) != 0) return 0;
    classCode_ = params_.ClassCode();
    objectId_ = static_cast<uint32_t>(classCode_);
    DdPoint p = at_;
    int size = GetCellSize() > 0 ? GetCellSize() : 1;
    switch (classCode_) {
      case OBJ_CLASS_CONTOUR_TOOL: case OBJ_CLASS_CONTOUR_TOOL_2X2: case OBJ_CLASS_STONE_TOOL:
      case OBJ_CLASS_TEXTURE_TOOL: case OBJ_CLASS_CRACK_TOOL: case OBJ_CLASS_ERASE_TOOL:
        posUnit_ = MAP_UNIT_SQUARE;
        size = classCode_ == OBJ_CLASS_CONTOUR_TOOL_2X2 ? 2 : 1;
        p = {params_.Get(OBJ_TOOL_X), params_.Get(OBJ_TOOL_Y)};
        if (classCode_ == OBJ_CLASS_ERASE_TOOL) p = {0, 0};
        break;
      case OBJ_CLASS_START_POINT:
        p = {params_.Get(OBJ_START_X), params_.Get(OBJ_START_Y)};
        level_ = params_.Get(OBJ_START_LEVEL);
        break;
      default:
        break;
    }
    pos_ = {p.x, p.y, p.x + size, p.y + size};
    return CMapObj::Create(doc, index, rec, length);
  }
  int OnMessage(const ObjMsg& m) override {
    if (log_ != nullptr && m.code != OBJ_MSG_VIEW_MOVED)
      log_->push_back(std::to_string(classCode_) + " msg " + std::to_string(m.code));
    return CMapObj::OnMessage(m);
  }
  void MoveTo(int x, int y, IObjView* view) override {
    if (log_ != nullptr)
      log_->push_back(std::to_string(classCode_) + " move " + std::to_string(x) + "," +
                      std::to_string(y));
    if (classCode_ == OBJ_CLASS_SELECTION_FRAME) {
      params_.Set(OBJ_FRAME_X1, x);
      params_.Set(OBJ_FRAME_Y1, y);
    }
    CMapObj::MoveTo(x, y, view);
  }
  int CheckPlacement(DdPoint point, int level, IObjView* view) override {
    if (posUnit_ != MAP_UNIT_SQUARE) return CMapObj::CheckPlacement(point, level, view);
    const DdPoint g = map_->GetGridSize();
    placement_ = pos_.left >= 0 && pos_.top >= 0 && 2 * pos_.right <= g.x && 2 * pos_.bottom <= g.y
                     ? OBJ_PLACE_FREE
                     : OBJ_PLACE_OFFMAP;
    return IsPlaceable();
  }
  int IsPlaceable() override { return placement_ == OBJ_PLACE_FREE ? 1 : 0; }
  // Without a picture the object covers its cells, so that it is hit and framed there.
  void UpdateScreenRect(IObjView*) override {
    if (map_ == nullptr || map_->Aux() == nullptr) return;
    const DdPoint p = map_->CellToView({pos_.left, pos_.top}, posUnit_);
    const DdPoint q = map_->CellToView({pos_.right, pos_.bottom}, posUnit_);
    screen_ = map_->ViewToScreenRect({p.x, p.y, q.x, q.y});
  }

 private:
  DdPoint at_;
  std::vector<std::string>* log_;
};

// A region of the tests: a rectangle of cells from its record, hit inside, selected and shown as
// the region list asks; drawn out by MoveTo as a new region is.
class ViewRegion : public CRegionBase {
 public:
  int Create(IMapDoc* doc, int index, const uint8_t* rec, size_t length) override {
    if (TakeRecord(rec, length) != 0) return 0;
    classCode_ = OBJ_CLASS_REGION;
    objectId_ = OBJ_CLASS_REGION;
    pos_ = {params_.Get(OBJ_REGION_X0), params_.Get(OBJ_REGION_Y0), params_.Get(OBJ_REGION_X1),
            params_.Get(OBJ_REGION_Y1)};
    level_ = params_.Get(OBJ_REGION_LEVEL0);
    return CMapObj::Create(doc, index, rec, length);
  }
  int HitKind(int x, int y) override {
    const DdPoint c = map_->Aux()->ScreenToCell({x, y}, MAP_UNIT_CELL);
    return c.x >= pos_.left && c.x < pos_.right && c.y >= pos_.top && c.y < pos_.bottom ? 1 : 0;
  }
  int Select(int on, IObjView* view, int, int) override {
    if (!RegionVisible()) return 0;
    selected = on;
    if (on && view != nullptr) view->SetStatusPanes(GetParams());
    return 1;
  }
  void SetVisible(IObjView*) override { params_.Set(OBJ_REGION_VISIBLE, 1); }
  void SetHidden(IObjView*) override {
    params_.Set(OBJ_REGION_VISIBLE, 0);
    selected = 0;
  }
  void MoveTo(int x, int y, IObjView*) override {
    const int x0 = params_.Get(OBJ_REGION_X0), y0 = params_.Get(OBJ_REGION_Y0);
    int x1 = x >= x0 ? x + 1 : x, y1 = y >= y0 ? y + 1 : y;
    pos_ = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    params_.Set(OBJ_REGION_X0, pos_.left);
    params_.Set(OBJ_REGION_Y0, pos_.top);
    params_.Set(OBJ_REGION_X1, pos_.right);
    params_.Set(OBJ_REGION_Y1, pos_.bottom);
  }
  int selected = 0;
};

}  // namespace edtest
