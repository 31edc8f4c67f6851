// The 3D holder of the mission map: the terrain map of the record "3D_MAP", bound to the 3D
// view's renderer, with the view's scroll position and centre and the mapping of 3D-view client
// pixels to world coordinates and map cells, and back. And CBox3D, the wire box of depth-tested
// 3D lines that marks a selected or hovered object or a tool's cursor in the 3D view.
//
// World coordinates: a map cell is 10 units across in x and y (a terrain square 20) and a level
// 9.966 units high in z. The view looks at the map from one of four sides, rotation 1..4 (the
// renderer's view mode rotation - 1). Its scroll axes follow the map's diagonals, so the scroll
// position (sx, sy) spans 0..EW by 0..EH, where EW and EH are the map's world-unit width and
// height multiplied by sqrt(2).
#pragma once

#include <cstdint>

#include "editor/map/mapview.h"
#include "lib/rdb/rdb.h"
#include "mediacache/tmap.h"

class CEditMap;
struct cScene3D;

class CMap3D {
 public:
  static constexpr int kUnitsPerCell = 10;
  static constexpr int kCellSize = 32;  // the cell-size byte of the maps it makes and saves

  CMap3D() = default;
  CMap3D(const CMap3D&) = delete;
  CMap3D& operator=(const CMap3D&) = delete;

  // With a database the map is read from its "3D_MAP", else an empty map of size.x x size.y
  // cells is made; textures and meshes come from the document's texture set. 1, or 0 when no
  // map was built.
  int Create(CEditMap* owner, DdPoint size, cRdb32* db);
  // Writes the map as "3D_MAP" (cell size 32, no packing); 0 on success, else the code raised.
  int Save(cRdb32* db);
  // Replaces the map by an empty one of the same size; returns it.
  TMap* Recreate();
  // Frees the current map and takes the given one.
  void ReplaceMap(TMapPtr map);
  // Gives the renderer the map.
  void BindScene(cScene3D* scene) const;
  // Clears the renderer's buffers, renders the terrain and copies the picture onto the display's
  // work surface at the renderer's destination point.
  void Render(cScene3D* scene) const;
  DdPoint GetExtent() const;  // W x 10, H x 10

  // Scrolling and centring; each sets the renderer's view (a rotation outside 1..4 gives the
  // centre (0, 0) and leaves the view alone).
  // Moves the scroll position by delta / range of the extents, clamped to 0..EW and 0..EH.
  void ScrollBy(DdPoint delta, int rangeX, int rangeY, int rotation, cScene3D* scene);
  DdPoint GetScrollPos(int rangeX, int rangeY) const;
  void CenterOnCell(int rotation, int x, int y, cScene3D* scene);
  void CenterOnPoint(int rotation, float x, float y, cScene3D* scene);
  // Keeps the world point in the middle of the view.
  void SetRotation(int rotation, cScene3D* scene);
  // The world centre of the scroll position; (0, 0) while either coordinate is 0.
  MapPointF GetViewCentre(int rotation) const;
  // The scroll tables: the world centre of a scroll position (taken as whole units) and the
  // scroll position of a world centre.
  MapPointF WorldCentre(int rotation, int sx, int sy) const;
  MapPointF ScrollOf(int rotation, float cx, float cy) const;

  // Conversions.
  // The cell (unit 1) or square (unit 2) under a client point with fractions: the ground under
  // the pixel with the document's follow-terrain switch, else the plane of the current level;
  // {-1, -1} off the map or where there is no ground.
  MapPointF PickCell(DdPoint point, int unit, const cScene3D* scene) const;
  // PickCell truncated; {-1, -1} for a negative point.
  DdPoint ScreenToCell(DdPoint point, int unit, const cScene3D* scene) const;
  int HoverChanged(DdPoint point, const cScene3D* scene, DdPoint* out, int unit);
  int IsInside(int x, int y, const cScene3D* scene) const;
  // IsInside and the square under the point not on the map's outer ring.
  int CanPaintAt(int x, int y, const cScene3D* scene) const;
  // The ground point under the pixel; `out` is left alone where there is no ground.
  void ViewToWorld(DdPoint point, float out[3], const cScene3D* scene) const;
  // PickCell (unit 1) in world units.
  MapPointF GetContextPoint(int rotation, DdPoint point, const cScene3D* scene) const;

  TMap* Map() const { return map_.get(); }
  float ScrollX() const { return sx_; }
  float ScrollY() const { return sy_; }
  DdPoint Extents() const { return {ew_, eh_}; }
  MapPointF Centre() const { return {cx_, cy_}; }

 private:
  void extents();
  void centre(int rotation, float cx, float cy, cScene3D* scene);
  int cellsWide() const;
  int cellsHigh() const;

  TMapPtr map_;
  CEditMap* owner_ = nullptr;
  DdPoint hover_{-1, -1}, hoverPrev_{-1, -1};
  float sx_ = 0, sy_ = 0;
  int ew_ = 0, eh_ = 0;
  float cx_ = 0, cy_ = 0;
};

// A wire box: rings around its base rectangle at every level step from the ground up to its top,
// joined at the corners. Edges that face the viewer (by the renderer's view mode) and the top
// ring are drawn in the front style, the rest, and everything below the box's base, in the back
// style. The box keeps the renderer's line objects; Remove it from the renderer before it goes.
class CBox3D {
 public:
  static constexpr int kSlots = 100;
  struct Style {
    uint8_t colour;
    int32_t width;
    uint32_t pattern;  // bit 31 first
  };
  static constexpr Style kFront{191, 2, 0xFFFFFFFFu};
  static constexpr Style kBack{190, 1, 0x88888888u};

  CBox3D() { Init(); }

  // No corner, no height, no lines, shown.
  void Init();
  // corner: x0, y0, z0, x1, y1, z1 in world units; the base rectangle x0..x1, y0..y1 at z0.
  int Build(cScene3D* scene, const float corner[6], float height);
  void Draw(cScene3D* scene);
  // Moves the base corner to `base` (x, y, z; null keeps it), keeping the size; a height other
  // than -1 replaces the height; draws again.
  void Move(cScene3D* scene, const float* base, float height);
  // Deletes every line object.
  void Remove(cScene3D* scene);
  // Hide or show every line; nothing when the box is already so.
  void Hide(cScene3D* scene);
  void Show(cScene3D* scene);

  const float* Corner() const { return corner_; }
  float Height() const { return height_; }
  bool Hidden() const { return hidden_ != 0; }
  // The line objects' indexes, -1 for a free slot.
  const int32_t* Lines() const { return lines_; }
  int LineCount() const;

 private:
  void add(cScene3D* scene, int* used, const float a[3], const float b[3], const Style& s);

  float corner_[6] = {};
  float height_ = 0;
  int32_t lines_[kSlots];
  int hidden_ = 0;
};
