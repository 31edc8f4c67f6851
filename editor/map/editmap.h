// The mission document's map holder: the terrain held twice and kept in step, as the 3D holder's
// terrain map (CMap3D, the record "3D_MAP") and as the 2D holder's grid of terrain squares
// (CAuxMap), which the 2D view draws and every terrain tool edits. Edits go to the grid first and
// are then written into the map, square by square or whole.
//
// Operations that depend on the view's display mode take it (MAP_MODE_2D or MAP_MODE_3D) and go
// to the 2D or the 3D holder. Map cells are the unit of object positions; the map is W x H cells
// and W/2 x H/2 terrain squares on 6 levels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "editor/map/auxmap.h"
#include "editor/map/map3d.h"
#include "editor/map/mapview.h"
#include "lib/rdb/rdb.h"
#include "mediacache/tmap.h"

class IMapDoc;

// The view's refresh after a terrain tool: the 3D side of the squares within `reach` squares of
// (x, y) (the view writes them into the map with UpdateCells3D) and the view's cover grid.
using MapRefreshFn = std::function<void(int x, int y, int reach)>;

class CEditMap {
 public:
  CEditMap();
  ~CEditMap();
  CEditMap(const CEditMap&) = delete;
  CEditMap& operator=(const CEditMap&) = delete;

  // Building and storing.
  // With a database the map is read from its "3D_MAP"; without one an empty map of `size` map
  // cells is made and filled with the initial terrain. 0, or 6 when a holder could not be built
  // or a raise happened (the holders built stay and are deleted with this one).
  int Create(IMapDoc* doc, cRdb32* db, DdPoint size, int dataMode);
  // Every square takes the initial fill with the value; the grid is written into the map.
  void InitTerrain(uint16_t fill);
  // Writes the grid into the map, the map as "3D_MAP" and then, only when that succeeded, the
  // small map as "SMALL_MAP" (M_AOBJ). 1 on success, 0 on any failure.
  int Save(cRdb32* db);
  // An empty map of the same size with the initial fill, before a generated map is imported.
  void Refresh();
  // The terrain of another map of the same size into the grid, and the grid into the map.
  void ImportMap(const TMap* map);
  // A copy of the map loaded from another texture set; null when that raised.
  TMapPtr CopyToTextureSet(cRdb32* textureDb) const;
  // Takes the map (the old one is freed), fills the grid from it and rebuilds the height image.
  void AttachMap(TMapPtr map);
  // The whole grid, or a rectangle of squares of one level (-1: all six), into the map.
  void RelinkTerrain();
  void UpdateCells3D(int x, int y, int w, int h, int level);

  // Geometry.
  DdPoint ScreenToCell(int mode, DdPoint point, int unit, const MapView& view) const;
  int IsInside(int mode, int x, int y, const MapView& view, int level) const;
  int CanPaintAt(int mode, int x, int y, int level, const MapView& view) const;
  // 1 when 0 <= x < W and 0 <= y < H (map cells), whatever the mode.
  int IsCellInside(int mode, int x, int y, int level) const;
  // The object grid in map cells (data mode 1; else {0, 0}).
  DdPoint GetGridSize() const;
  // Size of the whole map: pixels at the zoom in 2D, world units in 3D.
  DdPoint GetExtent(int mode, int zoom) const;
  // Pixels per map cell of the current zoom (data mode 1; else 0).
  int GetPixelsPerCell() const;
  DdPoint CellToView(DdPoint cell, int unit) const;
  DdRect ViewToScreenRect(const DdRect& r) const;
  DdRect ScreenToViewRect(const DdRect& r) const;
  void ViewToWorld(int mode, DdPoint point, float out[3], const MapView& view) const;
  MapPointF GetViewCentre(int mode, int rotation, const MapView& view) const;
  MapPointF GetContextPoint(int mode, int rotation, DdPoint point, const MapView& view) const;
  void CenterOnCell(int mode, int rotation, int x, int y, const MapView& view);
  void CenterOnPoint(int mode, int rotation, float x, float y, const MapView& view);
  void SetRotation(int rotation, const MapView& view);
  // 2D: a delta in client pixels; 3D: a delta of scroll-bar units within `range`.
  void ScrollBy(int mode, DdPoint delta, DdPoint range, const MapView& view);
  DdPoint GetScrollPos(int mode, DdPoint range, const MapView& view) const;
  MapCell GetMapCell(int x, int y, int level) const;
  uint16_t GetCellInfo(int x, int y, int level, MapCell* out = nullptr) const;
  int GetGroundLevel(int x, int y, int level, int* height) const;

  // Drawing: 2D draws the visible squares of the area (or the squares x0..x1, y0..y1); 3D
  // renders the scene.
  void Render(const DibRect& area, int filter, int mode, const MapView& view);
  void DrawRect(int mode, const MapView& view, int x0, int y0, int x1, int y1, int filter);

  // Terrain tools (squares; the layer value counts levels). Each records one undo step, lets the
  // view refresh the squares around, asks the document to delete the objects that no longer fit
  // and clears the redo buffer. On a raise (a texture or mesh record the set lacks, met by the
  // refresh) nothing of the change stays: the squares and the objects the step recorded are put
  // back, the refresh writes the old squares again, no step is left, the map-drawing flag and
  // the modified mark are as they were, the user is told (ReportRefused) and the code goes on.
  // PutContour and EraseCell log the square's words first.
  void PutContour(int x, int y, int level, int flag, int layer, int kind, int image);
  void PutCrack(int startX, int startY, int x, int y, int level, int crack);
  void EraseCell(int x, int y, int level, int layer);
  void SetRefresh(MapRefreshFn refresh) { refresh_ = std::move(refresh); }
  // Tells the user, and the log, that a terrain change was not made: the record the map last
  // failed to load when there is one (it is then forgotten), else the code.
  void ReportRefused(int code);

  CAuxMap* Aux() const { return aux_.get(); }
  CMap3D* Map3D() const { return map3d_.get(); }
  TMap* Map() const { return map3d_ ? map3d_->Map() : nullptr; }
  IMapDoc* Doc() const { return doc_; }
  int DataMode() const { return dataMode_; }

 private:
  template <class Apply>
  void tool(int x, int y, int level, bool clearsDrawing, const char* logFormat, int reach,
            int refreshX, int refreshY, Apply&& apply);
  // Puts back what the open undo step of a tool that raised recorded, and closes it.
  void takeBack(int refreshX, int refreshY, int reach);

  std::unique_ptr<CAuxMap> aux_;
  std::unique_ptr<CMap3D> map3d_;
  int dataMode_ = 0;
  IMapDoc* doc_ = nullptr;
  MapRefreshFn refresh_;
};
