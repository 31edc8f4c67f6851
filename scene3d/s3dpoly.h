// Filling the output polygons of draw procedures: areas of the rendered terrain shown again
// through a 256-byte table, flat over everything or depth-tested against the terrain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene3d/s3dblit.h"
#include "scene3d/scene3d.h"

// A polygon vertex: screen pixel of the scene, depth on the scene's 16-bit scale, and a fourth
// value the fill does not read.
struct SceneVertex {
  int16_t x = 0;
  int16_t y = 0;
  int16_t depth = 0;
  int16_t extra = 0;
};

// Fills one polygon: every pixel inside becomes table[scene colour buffer pixel at the same
// position], written to dst + pitch * y + x (dst is the scene's origin on the surface). The
// vertices run counter-clockwise on the screen (y downwards; from the topmost vertex the next
// ones go down the left side); the other order fills nothing. Repeated vertices and a closing
// copy of the first are dropped; fewer than 3 distinct vertices fill nothing. Concave and
// self-intersecting polygons are split into y-monotone pieces (at most n - 3 splits). Rows are
// [top, bottom), spans [left, right). flat != 0: no depth test, clipped to the viewport only
// when the polygon reaches outside it; flat == 0: depth-tested against the scene's depth buffer
// with depths interpolated from the vertices, always clipped. Returns 0, or -2 when the working
// copies of the vertex list cannot be had.
int FillPolygon(const cScene3DFields& scene, uint8_t* dst, ptrdiff_t pitch,
                const SceneVertex* vertices, int32_t count, int32_t flat, const uint8_t* table);
