// The map view as map objects read it: which display it shows, its scenes, its zoom and rotation,
// the cover grid that blocks placement, region mode and the level filter, and its window. The
// view's controller implements it; tests fake it over a memory display and an offscreen 3D scene.
#pragma once

#include <cstdint>

#include "editor/map/mapview.h"

class IViewHost;
class ObjRecord;
struct DdScene;
struct cScene3D;

class IObjView {
 public:
  virtual ~IObjView() = default;

  // MAP_MODE_2D, MAP_MODE_3D, or 0 while the view has no display.
  virtual int DisplayMode() const = 0;
  virtual int Zoom() const = 0;      // 2D: 0, 1, 2
  virtual int Rotation() const = 0;  // 3D: 1..4
  // The 2D scene (objects' pictures in layer 1) and the 3D renderer; null while there is none.
  virtual DdScene* Scene2D() const = 0;
  virtual cScene3D* Scene3D() const = 0;
  // The terrain's cover at a map cell and level; non-zero blocks placement. 0 outside the grid.
  virtual int CoverAt(int x, int y, int level) const = 0;
  // 1 while the user draws and edits regions.
  virtual int RegionMode() const = 0;
  // The level shown alone in 2D, or -1 for all levels.
  virtual int LevelFilter() const = 0;
  // The status bar shows a region's record (selection panes), or the map panes for null.
  virtual void SetStatusPanes(const ObjRecord* region) = 0;
  // The view's window.
  virtual IViewHost* Host() = 0;
};
