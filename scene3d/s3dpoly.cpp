#include "scene3d/s3dpoly.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

int FillPolygon(SceneDrawState& st, const cScene3DFields& scene, uint8_t* dst, ptrdiff_t pitch,
                const SceneVertex* vertices, int32_t count, int32_t flat, const uint8_t* table) {
  return 0;
}
