// Objects that mark places rather than things: a player's start point (CPlaceObj, class 3002),
// which mirrors the player's entry of the descriptor; a crack site (CSiteObj, 230), a record the
// game reads, without a picture; the rubber-band frame of a rectangle selection (CSelFrameObj,
// 3005); a rectangular area frame of the 2D view (CAreaObj, made from a 3009 record); and the
// line between two linked gates (CLinkObj, 3013).
#pragma once

#include <cstdint>

#include "editor/objects/mapobj.h"
#include "editor/objects/objparts.h"
#include "scene/ddscene.h"

class CPlaceObj : public CMapObj {
 public:
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // Level changes while it follows the mouse, player exchanges (code 40), the map export (55).
  int OnMessage(const ObjMsg& msg) override;
  // "PLACE" + zoom, side, size flag, on the player's frame; in 3D the start point and the side's
  // logo.
  void UpdateImage(IObjView* view) override;
  // The record and the player's start in the descriptor follow.
  void MoveTo(int x, int y, IObjView* view) override;
  int IsPlaceable() override { return placement_ == OBJ_PLACE_FREE ? 1 : 0; }
  std::string GetImageName() override;
  // (side, player): the start point on the player's frame and the side's logo.
  std::optional<ObjSpriteList> GetSpriteList(int side, int player) override;
  ObjShowParam GetShowParam() override;

  // The sprites of a start point, by side and player slot.
  static ObjRows Rows(int side, int slot);

  // Set by the document for the start point placed with the tool.
  int PlacedStart() const { return placedStart_; }
  void SetPlacedStart(int on) { placedStart_ = on; }

 private:
  int placedStart_ = 0;
};

class CSiteObj : public CMapObj {
 public:
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // Only the save (code 18); everything else is ignored.
  int OnMessage(const ObjMsg& msg) override;
  // No picture of its own.
  int Show(IObjView* view) override;
  void Hide(IObjView* view) override;
  // 3 off the object grid; 1 on a square whose edge piece has configuration 1 and a look of 10
  // or more (a crack block); else 0.
  int CheckPlacement(DdPoint point, int level, IObjView* view) override;
  int IsPlaceable() override { return placement_ == OBJ_PLACE_FREE ? 1 : 0; }
};

// The rubber band of a rectangle selection: its record's rectangle (x0, y0)..(x1, y1) as a frame
// item of the 2D view. Never saved.
class CSelFrameObj : public CMapObj {
 public:
  ~CSelFrameObj() override;
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // Level and layer changes set the record's level.
  int OnMessage(const ObjMsg& msg) override;
  void Draw(IObjView* view, const ObjTick* tick) override;
  int Show(IObjView* view) override;
  void Hide(IObjView* view) override;
  // The second corner goes to (x, y).
  void MoveTo(int x, int y, IObjView* view) override;
  void SetZoom(int zoom, IObjView* view) override;
  void UpdateScreenRect(IObjView* view) override;
  void ShowVisual(IObjView* view) override;
  void HideVisual(IObjView* view) override;
  int GetDrawOrder(int kind) override;

  int FrameItem() const { return item_; }

 protected:
  // The frame item sized and placed to the screen rect, drawn again.
  void refresh(IObjView* view);
  void freeItem(IObjView* view);
  int item_ = -1;
};

// An area frame: like the selection frame, but its record holds pixels of the 2D map at zoom 0
// and it is shown at the view's zoom (a factor of 1, 2, 4 for zooms 0, 1, 2). Made from a 3009
// record, it reports class 3005.
class CAreaObj : public CSelFrameObj {
 public:
  // The record's first corner in pixels of the current zoom; the frame spans 8 cells.
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // The first Show takes the record from the creator's zoom to zoom 0.
  int Show(IObjView* view) override;
  void MoveTo(int x, int y, IObjView* view) override;
  void UpdateScreenRect(IObjView* view) override;

  static int Factor(int zoom) { return zoom == 1 ? 2 : zoom == 2 ? 4 : 1; }

 private:
  int scaled_ = 0;
};

// The line between two linked gates, in cells and levels: a line item in 2D, a dashed 3D line in
// 3D. Made by the document, never saved.
class CLinkObj : public CMapObj {
 public:
  ~CLinkObj() override;
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  void Draw(IObjView* view, const ObjTick* tick) override;
  int Show(IObjView* view) override;
  void Hide(IObjView* view) override;
  // 2D: the far end goes to cell (x, y).
  void MoveTo(int x, int y, IObjView* view) override;
  void SetZoom(int zoom, IObjView* view) override;
  // 2D: the ends in map pixels, the far corner one pixel more; 3D: the ends in world units.
  void UpdateScreenRect(IObjView* view) override;

  int LineItem() const { return item_; }
  int LineObject() const { return line3d_; }
  const DdLineData& Line2D() const { return line_; }

 private:
  void refresh(IObjView* view);
  int item_ = -1;
  int line3d_ = -1;
  DdLineData line_{};
};
