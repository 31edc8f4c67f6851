// What the map holders read of the map view, and the small types their geometry speaks in.
//
// Units: objects are placed by map cell; terrain comes in squares of 2 x 2 cells. The
// 2D view shows the map at three zooms (20, 10 or 5 pixels per map cell); the 3D view looks at it
// obliquely from one of four sides (rotation 1..4) in world units of 10 per map cell.
#pragma once

#include <cstdint>

#include "display/dddisplay.h"

struct DdScene;
struct cScene3D;

// Display modes of the map view.
enum : int { MAP_MODE_2D = 1, MAP_MODE_3D = 2 };
// Units of the conversions: map cells or terrain squares.
enum : int { MAP_UNIT_CELL = 1, MAP_UNIT_SQUARE = 2 };

// The map view as the holders see it. The view keeps it current; the holders never keep it.
struct MapView {
  DdDisplay* display = nullptr;  // the 2D view's display (8-bit work surface of the client size)
  DdScene* scene = nullptr;      // its scene; layer 1 holds the objects' pictures
  cScene3D* scene3d = nullptr;   // the 3D view's renderer
  int zoom = 0;                  // 2D zoom 0, 1, 2
  int width = 0, height = 0;     // the client area
  int levelFilter = -1;          // 2D: levels above it are not drawn; -1 draws all
  int rotation = 1;              // 3D: 1..4
};

struct MapPointF {
  float x = 0, y = 0;
};

// A rectangle of terrain squares, both corners included.
struct MapSquares {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Integer division rounding toward minus infinity, and toward plus infinity; b > 0.
inline int mapFloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int mapCeilDiv(int a, int b) { return -mapFloorDiv(-a, b); }
