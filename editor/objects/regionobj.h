// A region: a named rectangle of map cells over a range of levels that mission tasks and scripts
// refer to (class 3011, saved as "REGION_" records by full saves). In the 2D view it is a frame
// with eight handles; while selected the user moves it by dragging inside the frame and resizes
// it by dragging an edge or a corner. In 3D regions draw nothing and ignore the mouse. The
// document's region list (regionlist.h) keeps them in stacking order and selects one at a time.
#pragma once

#include <array>
#include <cstdint>

#include "editor/objects/regionlist.h"

class CRegionList;

// What a point of a region hits: a drag kind, with its cursor.
enum : int {
  REGION_HIT_NONE = 0,
  REGION_HIT_MOVE = 1,  // inside the frame
  REGION_HIT_LEFT = 10,
  REGION_HIT_RIGHT = 11,
  REGION_HIT_TOP = 12,
  REGION_HIT_TOP_LEFT = 13,
  REGION_HIT_TOP_RIGHT = 14,
  REGION_HIT_BOTTOM = 15,
  REGION_HIT_BOTTOM_LEFT = 16,
  REGION_HIT_BOTTOM_RIGHT = 17,
};

class CRegionObj : public CRegionBase {
 public:
  static constexpr int kHandles = 8;

  CRegionObj();
  ~CRegionObj() override;

  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // Mouse codes 3, 4, 7 (2D, visible regions), level and layer changes of a selected region,
  // its save (code 48); every other code goes to the base.
  int OnMessage(const ObjMsg& msg) override;
  void Draw(IObjView* view, const ObjTick* tick) override;
  // 2D only: the frame item and the eight (hidden) handles, then the visibility.
  int Show(IObjView* view) override;
  void Hide(IObjView* view) override;
  // While a new region is drawn: the second corner goes to cell (x, y), the rectangle includes
  // it and is normalised.
  void MoveTo(int x, int y, IObjView* view) override;
  void SetZoom(int zoom, IObjView* view) override;
  // The frame's rectangle of cells in map pixels.
  void UpdateScreenRect(IObjView* view) override;
  void ShowVisual(IObjView* view) override;
  void HideVisual(IObjView* view) override;

  // CRegionBase.
  // Handles first (only while selected), then the frame; REGION_HIT_NONE elsewhere, in 3D and
  // before the region is shown.
  int HitKind(int x, int y) override;
  // 1 when the selected state changed.
  int Select(int on, IObjView* view, int x, int y) override;
  void SetVisible(IObjView* view) override;
  void SetHidden(IObjView* view) override;

  // Shows the frame of a visible region; otherwise hides handles and frame and gives up the
  // mouse.
  void ApplyVisibility(IObjView* view);
  // A drag step to map cell (cx, cy): move (kind 1) or an edge or corner (kinds 10..17).
  void Drag(int kind, int cx, int cy, IObjView* view);

  // The cursor of a drag kind.
  static int CursorOf(int kind);

  int RegionSelected() const { return regionSelected_; }
  int Dragging() const { return drag_.on; }
  int DragKind() const { return drag_.kind; }
  int FrameItem() const { return frameItem_; }
  const CDdSprite& Handle(int i) const { return handles_[static_cast<size_t>(i)]; }
  DdRect HandleRect(int i) const { return handleRects_[static_cast<size_t>(i)]; }

 private:
  struct DragState {
    int on = 0;
    int kind = 0;
    int cursor = 0;
    int lastX = 0, lastY = 0;
  };

  // The record's rectangle and level span, into the position rect.
  void takeRect();
  // After a change of the rectangle: record, screen rect, frame item, handles, status panes and
  // a redraw.
  void rectChanged(IObjView* view);
  void placeHandles(IObjView* view);
  void showHandles(IObjView* view, bool on);
  void setCursor(IObjView* view, int cursor);
  void takeCapture();
  void dropCapture(IObjView* view);
  // The map cell under a client point ({-1, -1} off the map).
  DdPoint cellAt(IObjView* view, int x, int y) const;

  std::array<CDdSprite, kHandles> handles_;
  std::array<DdRect, kHandles> handleRects_{};  // map pixels
  int regionSelected_ = 0;
  DragState drag_;
  int frameItem_ = -1;
  CRegionList* list_ = nullptr;
};
