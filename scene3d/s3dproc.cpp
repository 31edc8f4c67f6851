// Draw procedures of scene objects and their output polygons.
#include "scene3d/scene3d.h"

void cScene3D::ObjSetDrawProc(int32_t, int32_t, SceneDrawProc, void*) {}

int cScene3D::DrawImageAt(const void*, float, float, float, int32_t, int32_t, SceneDrawOut*) {
  return 0;
}

int cScene3D::RunDrawProc(int32_t) { return 0; }

int cScene3D::DrawRegions() { return 0; }
