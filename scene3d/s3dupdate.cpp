// The per-tick update: object pass, dirty rectangles, draw list, background copy.
#include "scene3d/scene3d.h"

int cScene3D::ObjectPass() { return 0; }
int cScene3D::Present() { return 0; }
void cScene3D::EndOfPass() {}
