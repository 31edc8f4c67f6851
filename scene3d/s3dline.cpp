// 3D line objects: depth-tested segments with a width, outline and dash pattern.
#include "scene3d/scene3d.h"

int cScene3D::ObjAddLine(int32_t* out, float, float, float, float, float, float, int32_t, uint8_t,
                         int32_t, const uint8_t* const*, uint32_t) {
  *out = -1;
  return -2;
}
int cScene3D::DrawLine3D(uint8_t*, int32_t, SceneProj*, SceneProj*, const DdRect&, int32_t,
                         uint8_t, int32_t, const uint8_t* const*, uint32_t) {
  return 0;
}
int cScene3D::DrawPolyline3D(uint8_t*, int32_t, SceneProj*, int32_t, const DdRect&, int32_t,
                             uint8_t, int32_t, const uint8_t* const*, uint32_t) {
  return 0;
}
