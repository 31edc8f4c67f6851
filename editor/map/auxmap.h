// The 2D holder of the mission map: the terrain grid (TMapGrid, one MapCell per terrain square
// and level) built from the map holder's TMap, drawn square by square into the 2D view's display
// from the document's cell library, the 2D view's zoom, scroll origin and visible area, the
// conversions between client pixels, map pixels, map cells and terrain squares, the terrain
// tools (every cell they change is recorded into the document's undo buffer), a whole-map height
// image and the export of the whole map as a bitmap.
//
// The map image is laid out from its top-left corner at the current zoom ("map pixels"): a client
// point (x, y) lies at map pixel (offset x + first x * P + x, likewise y), P being the pixels per
// square (40, 20, 10 for zooms 0, 1, 2). The offset stays 0 <= offset < P while the map is wider
// than the view; a narrower map is centred with a negative offset and does not scroll.
//
// Ws x Hs below are the grid's squares across and down; x, y are squares unless said otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/dddisplay.h"
#include "editor/map/mapview.h"
#include "media/dib/dib.h"
#include "mediacache/tmap.h"
#include "scene/ddrect.h"

class CEditMap;
class CCntLib;
struct DdScene;

// The options of the 2D export: a counter and four switches (see CAuxMap::ExportBitmap).
struct MapExportOptions {
  uint32_t counter = 0;
  int32_t switches[4] = {1, 1, 1, 1};
};

// The terrain tool that makes a square (CAuxMap::PickTool); class 0 when none.
struct MapToolPick {
  int cls = 0;
  int kind = 0;
  int level = 0;
  int layer = 0;
  int image = 0;
};

class CAuxMap {
 public:
  static constexpr int kLevels = 6;
  static constexpr int kHeightSide = 40;  // height-image pixels per square
  static constexpr uint32_t kClearColour = 0x1000000;  // the fill that clears the 2D picture

  CAuxMap();
  ~CAuxMap();
  CAuxMap(const CAuxMap&) = delete;
  CAuxMap& operator=(const CAuxMap&) = delete;

  // Life.
  // Builds the grid from the owner's TMap and the whole height image; 1, or 0 when the grid
  // cannot be built (the map holds a piece the grid cannot take).
  int Attach(CEditMap* owner);
  // Builds the grid again from the owner's current TMap, applies the initial fill with value 1
  // and rebuilds the height image.
  void Reattach();
  // The cell library's initial fill of every square (cntFillLevel).
  void InitFill(uint16_t value);

  // Geometry and view state.
  // Zoom 0, 1, 2: 20, 10, 5 pixels per map cell (another value keeps the current one); the
  // offset returns to 0 and the stored view size is applied again.
  void SetZoom(DdScene* scene, int zoom);
  // Stores the client size, keeps the picture inside the map (pinned to the right and bottom
  // edges when the view reaches them, centred on an axis where the map is narrower) and sets
  // scene layer 1's scroll to minus the origin.
  void SetViewSize(int width, int height, DdScene* scene, int zoom);
  // Scrolls by a client-pixel delta: the picture that stays moves by one overlapping copy inside
  // the work surface and only the exposed strips are drawn (with the view's level filter and
  // zoom, while the document's map-drawing flag is set). The first visible square takes the
  // whole squares of the move (rounded toward minus infinity), so 0 <= offset < P after any
  // delta. An axis on which the map is narrower than the view does not move.
  void ScrollBy(DdPoint delta, const MapView& view);
  // Centres the view on map cell (x, y) unless the map is smaller than the client area on
  // either axis.
  void CenterOn(const MapView& view, int x, int y);
  DdPoint GetExtent() const;     // the whole map in pixels of the current zoom
  DdPoint GetGridCells() const;  // the grid in map cells: 2 Ws, 2 Hs
  DdPoint GetOrigin() const;     // the map pixel of the client origin
  MapPointF GetTopLeft() const;  // the map cell at the client origin
  MapPointF GetViewCentre() const;
  // Scroll-bar positions for ranges of (rangeX, rangeY).
  DdPoint GetScrollPos(int rangeX, int rangeY) const;

  // Conversions; client points are pixels of the view's client area.
  // What lies under a client point: its map cell for unit 1, its square for unit 2; {-1, -1}
  // when the point is off the map.
  DdPoint ScreenToCell(DdPoint point, int unit) const;
  DdPoint CellToView(DdPoint cell, int unit) const;
  // Client rectangles to rectangles of map pixels and back.
  DdRect ViewToScreenRect(const DdRect& r) const;
  DdRect ScreenToViewRect(const DdRect& r) const;
  // {map pixel x, map pixel y, height 0..500 from the height image} of a point on the map,
  // else {-1, -1, -1}.
  void ViewToWorld(DdPoint point, float out[3]) const;
  // ViewToWorld in map cells.
  MapPointF GetContextPoint(DdPoint point) const;
  // 1 when the client point lies on the map and the level is 0..5.
  int IsOnMap(int x, int y, int level) const;
  // 1 when terrain tools may paint at the client point, i.e. the level is 0..5 and the square
  // there is on the map and not on its border row or column.
  int CanPaint(int x, int y, int level) const;
  // 1 when the point has moved onto another cell (or square) than the hover cell; the old hover
  // cell is then kept as the previous one. *out gets the cell under the point in both cases.
  int HoverChanged(DdPoint point, DdPoint* out, int unit);

  // Grid queries (outside the grid: no terrain).
  MapCell GetMapCell(int x, int y, int level) const;
  // The cont word of the piece covering the level (cntGetCell); its words into *out when given.
  uint16_t GetCellInfo(int x, int y, int level, MapCell* out = nullptr) const;
  // 1 when no terrain covers the square on the level; unit 1 takes map cells.
  int IsFree(int x, int y, int level, int unit) const;
  // For map cell (x, y): 0 when its square is free on the level, else whether the covering
  // piece's mesh covers the cell's quarter of the square.
  int IsSupported(int x, int y, int level) const;
  // The highest level 1..5 with terrain in the square, 0 when none, -1 off the grid; unit 1
  // takes map cells.
  int TopLevelAt(DdPoint point, int unit) const;
  // From the level, steps down while the level holds the lower part of a piece (cont without
  // span); *height = that level x 9.966 truncated. 1 when the level above the one reached (that
  // level itself at 5) holds terrain.
  int GroundLevel(int x, int y, int level, int* height) const;
  // The height image at (x, y) as 0..500; 0 outside it.
  int HeightAt(int x, int y) const;

  // Drawing, into the display's work surface; squares outside the grid draw nothing.
  // Draws square (i, j) with the client origin of the first visible square at (x0, y0): the
  // background image, the level images (levels above the filter skipped unless it is -1) and the
  // document's grid. A raise is logged with the square's words and raised again.
  void DrawCell(DdDisplay* display, int x0, int y0, int i, int j, int filter, int zoom);
  // While the map-drawing flag is set: marks the area dirty in the scene, clears it and draws
  // every visible square at the area's origin.
  void DrawVisible(DdDisplay* display, DdScene* scene, const DibRect& area, int zoom,
                   int filter);
  // While the map-drawing flag is set: marks the client area dirty, clears the squares
  // x0..x1, y0..y1 (both ends included, cut to the grid and the visible squares) and draws them.
  void DrawRect(DdDisplay* display, DdScene* scene, int x0, int y0, int x1, int y1, int zoom,
                int filter);
  // Rebuilds the height image with the level filter (stored): whole (rect null) or the
  // rectangle of squares, cut to the grid.
  void Rebuild(int filter, const MapSquares* rect);
  // The whole map drawn into an 8-bit bitmap, P Ws by P Hs pixels, coloured by the texture
  // set's "PALETTE": every square and level (images of the zoom), the grid in colour 255, then
  // what the objects draw of themselves (object messages 54..57 by the switches). Raises -4
  // without "PALETTE".
  DibPtr ExportBitmap(int zoom, const MapExportOptions& options);

  // Terrain tools; every changed cell is recorded into the document's undo buffer.
  // Contours (kind 1), the 2 x 2 contour block (kind 3, which also asks the document for its
  // site object) and stones and textures (kind 0): a piece of `layer` levels from the level up;
  // `flag` 1 writes the texture to the second side, 255 lets level 0 choose.
  void ApplyContour(int x, int y, int level, int flag, int layer, int kind, int image);
  // A crack line of kind `crack` from the start square to (x, y).
  void ApplyCrack(int startX, int startY, int x, int y, int level, int crack);
  // Removes the piece on the level (layer 0) or on levels level + 1 .. level + layer.
  void Erase(int x, int y, int level, int layer);
  // Undo and redo: stores the cell exactly, recording the value it replaces into the redo
  // buffer (redo 1) or the undo buffer.
  void RestoreCell(int x, int y, int level, const MapCell& cell, int redo);
  // The terrain tool that makes the square on the level.
  MapToolPick PickTool(int x, int y, int level) const;
  static MapToolPick ClassifyCell(const MapCell& cell);

  // State.
  TMapGrid* Grid() const { return grid_.get(); }
  int PixelsPerCell() const { return ppc_; }
  int PixelsPerSquare() const { return pps_; }
  DdPoint First() const { return {firstX_, firstY_}; }
  DdPoint Offset() const { return {offX_, offY_}; }
  DdPoint Visible() const { return {visX_, visY_}; }
  int Filter() const { return filter_; }
  DdPoint HeightSize() const { return {imageW_, imageH_}; }
  const std::vector<uint8_t>& HeightImage() const { return image_; }

 private:
  struct SquareCache;
  // Draws square (i, j) with its top-left at (x, y) of the target.
  template <class Target>
  void drawSquare(Target& t, int x, int y, int i, int j, int filter, int zoom, uint8_t gridColour);
  // Clears the region of the client area and draws the squares in it (cut to it).
  void paintRegion(DdDisplay* display, const DdRect& region, int zoom, int filter);
  // The composed block of square (i, j): its number in the cache.
  int32_t composed(int i, int j, int filter, int zoom, int gridMode);
  // The square under a client pixel on one axis.
  int squareAt(int pixel, int first, int offset) const;
  const CCntLib* library() const;
  bool drawing() const;
  int width() const { return grid_ ? grid_->width : 0; }
  int height() const { return grid_ ? grid_->height : 0; }
  void scrollLayer(DdScene* scene) const;

  TMapGridPtr grid_;
  int firstX_ = 0, firstY_ = 0;
  int ppc_ = 20, pps_ = 40;
  int offX_ = 0, offY_ = 0;
  int visX_ = 0, visY_ = 0;
  int viewW_ = 0, viewH_ = 0;
  int imageW_ = 0, imageH_ = 0;
  std::vector<uint8_t> image_;
  CEditMap* owner_ = nullptr;
  DdPoint hover_{-1, -1}, hoverPrev_{-1, -1};
  int filter_ = -1;
  std::unique_ptr<SquareCache> cache_;
};
