// Drawing one draw-list item: channels, links to attached objects, the choice of blitter.
#include "scene3d/scene3d.h"

void cScene3D::DrawObject(int32_t, int, int32_t, int) {}
