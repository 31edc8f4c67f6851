// Text meshes (M_3DX records).
//
// Not in this build yet: every statement reports that it is not available.
#include <cstdint>

#include "respak/rp.h"

void rpMeshBegin() {}
void rpMeshEnd() {}

int rpStPut3dx(RpArgs& a) { return rpNotAvailable(a); }
