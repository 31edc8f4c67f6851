// The scene's object table: creation, visibility, position, channels and picking.
#include "scene3d/scene3d.h"

SceneObj* cScene3D::Obj(int32_t) { return nullptr; }
const SceneObj* cScene3D::Obj(int32_t) const { return nullptr; }
int cScene3D::ObjAdd(int32_t* out, int32_t, SceneChan*, int32_t, int32_t, int32_t, int32_t, void*) {
  *out = -1;
  return -2;
}
void cScene3D::ObjDel(int32_t) {}
int cScene3D::ObjShow(int32_t, int) { return 0; }
void cScene3D::ObjHide(int32_t) {}
void cScene3D::ObjSetPos(int32_t, float, float, float) {}
void cScene3D::ObjSetAnchor(int32_t, int32_t, int32_t) {}
void cScene3D::ObjSetColorTable(int32_t, const uint8_t*) {}
void cScene3D::ObjSetDepthSpan(int32_t, float, float, float, float) {}
void cScene3D::ObjSetDepthBias(int32_t, float) {}
void cScene3D::ObjSetParent(int32_t, int32_t) {}
int cScene3D::ChanSet(int32_t, int32_t, int32_t, const RleSprite* const*, int) { return 0; }
void cScene3D::ChanSetFrame(int32_t, int32_t, int32_t) {}
void cScene3D::ChanShow(int32_t, int32_t) {}
void cScene3D::ChanHide(int32_t, int32_t) {}
void cScene3D::ChanSetMark(int32_t, int32_t, int) {}
int cScene3D::ObjsAt(int32_t, int32_t, SceneHit** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  return 0;
}
int32_t cScene3D::ObjPick(int32_t, int32_t, int32_t, int) { return 0; }
void cScene3D::FreeObjects() {}
int SceneObjCompare(const void*, const void*) { return 0; }
