// The output record of draw procedures, as the scene owns it.
//
// A procedure that outputs polygons appends one list per polygon with sceneOutAddPolygon: the
// list's a is the polygon's flags (S3D_POLY_FLAT, S3D_POLY_HIDDEN), b its vertex count and its
// block the vertices (counter-clockwise on the screen, scene pixels and 16-bit depths). The
// scene owns the list and its blocks and releases them on removing the procedure, on a -4 answer
// and on deleting the object; after each run it takes output polygon k from list k.
#pragma once

#include <cstdint>

#include "scene3d/s3dpoly.h"
#include "scene3d/scene3d.h"

// Procedure answers.
enum : int32_t {
  S3D_PROC_REBUILT = 0,
  S3D_PROC_UNCHANGED = 2,
  S3D_PROC_NOTHING = -4,
};

// Appends a polygon to the output (the vertices are copied). 0, or -2 when memory runs out
// (the output is left as it was).
int sceneOutAddPolygon(SceneDrawOut* out, uint32_t flags, const SceneVertex* vertices,
                       int32_t count);
// Frees the output's blocks and lists: count 0, no list. The origin, bounds and image stay.
void sceneOutFree(SceneDrawOut* out);

// The polygons an object showed in the last pass leave their place to the terrain (when it is
// hidden): their boxes join the scene's dirty list.
void sceneOutRepaintShown(cScene3D& s, SceneObj& o);
