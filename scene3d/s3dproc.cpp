// Draw procedures of scene objects and their output polygons.
#include "scene3d/s3dproc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/ddx/ddx.h"
#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "scene3d/s3dint.h"
#include "scene3d/s3dpoly.h"
#include "scene3d/scene3d.h"

int sceneOutAddPolygon(SceneDrawOut* out, uint32_t flags, const SceneVertex* vertices,
                       int32_t count) {
  if (count < 0 || (count > 0 && !vertices)) return ERR_PARAM;
  MemPtr<SceneVertex> block(
      static_cast<SceneVertex*>(memTryAlloc(sizeof(SceneVertex) * static_cast<size_t>(count))));
  if (!block) return ERR_NOMEM;
  auto* lists = static_cast<SceneOutList*>(
      memTryRealloc(out->lists, sizeof(SceneOutList) * static_cast<size_t>(out->listCount + 1)));
  if (!lists) return ERR_NOMEM;
  out->lists = lists;
  if (count > 0) std::memcpy(block.get(), vertices, sizeof(SceneVertex) * static_cast<size_t>(count));
  lists[out->listCount++] = {static_cast<int32_t>(flags), count, block.release()};
  return 0;
}

void sceneOutFree(SceneDrawOut* out) {
  for (int32_t k = 0; out->lists && k < out->listCount; ++k) memFree(out->lists[k].block);
  memFreeNull(out->lists);
  out->listCount = 0;
}

namespace {

// Drops the object's output and the polygons that view it.
void freeOutput(SceneObj& o) {
  sceneOutFree(&o.out);
  memFreeNull(o.polys);
}

// The screen boxes of the polygons an object showed in the last pass, within the viewport.
std::vector<DibRect> shownBoxes(const cScene3DFields& s, const SceneObj& o) {
  std::vector<DibRect> boxes;
  if (!(o.flags & S3D_OF_OUTDRAWN) || !o.polys) return boxes;
  const DibRect view = s3dViewport(s);
  for (int32_t k = 0; k < o.out.listCount; ++k) {
    const SceneOutPoly& p = o.polys[k];
    if ((p.flags & S3D_POLY_HIDDEN) || p.count < 1 || !p.vertices) continue;
    int32_t x0 = p.vertices[0].x, x1 = x0, y0 = p.vertices[0].y, y1 = y0;
    for (int32_t i = 1; i < p.count; ++i) {
      x0 = std::min<int32_t>(x0, p.vertices[i].x);
      x1 = std::max<int32_t>(x1, p.vertices[i].x);
      y0 = std::min<int32_t>(y0, p.vertices[i].y);
      y1 = std::max<int32_t>(y1, p.vertices[i].y);
    }
    const DibRect box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    DibRect in;
    if (ddRectIsect(&in, &box, &view)) boxes.push_back(in);
  }
  return boxes;
}

// Polygons that changed or went leave their old place to the terrain: it joins the dirty list
// (an overflow repaints everything).
void repaintBoxes(cScene3D& s, const std::vector<DibRect>& boxes) {
  for (const DibRect& b : boxes) {
    if (s.invalidated) return;
    if (!s.dirty || ddRectAdd(s.dirty, S3D_RECTS, b.x, b.y, b.w, b.h, s.vpX1 - s.vpX0,
                              s.vpY1 - s.vpY0, DD_RECT_MERGE_AREA) < 0)
      s.invalidated = 1;
  }
}

// Output polygon k from list k: 0, or -2 when memory runs out (the output is then dropped).
int takePolygons(SceneObj& o) {
  memFreeNull(o.polys);
  if (o.out.listCount <= 0 || !o.out.lists) return 0;
  auto* polys = static_cast<SceneOutPoly*>(
      memTryAlloc(sizeof(SceneOutPoly) * static_cast<size_t>(o.out.listCount)));
  if (!polys) {
    freeOutput(o);
    return ERR_NOMEM;
  }
  for (int32_t k = 0; k < o.out.listCount; ++k) {
    const SceneOutList& l = o.out.lists[k];
    polys[k] = {static_cast<uint32_t>(l.a), 0, l.block ? l.b : 0,
                static_cast<SceneVertex*>(l.block)};
  }
  o.polys = polys;
  return 0;
}


}  // namespace

void sceneOutRepaintShown(cScene3D& s, SceneObj& o) {
  repaintBoxes(s, shownBoxes(s, o));
  o.flags &= ~S3D_OF_OUTDRAWN;
}

void cScene3D::ObjSetDrawProc(int32_t index, const uint8_t* arg, SceneDrawProc proc, void* procObject) {
  SceneObj* o = Obj(index);
  if (!o) return;
  if (proc) {
    if ((o->flags2 & S3D_OF2_PROCSET) && o->proc == proc && o->procObject == procObject &&
        o->procArg == arg)
      return;
    o->flags2 |= S3D_OF2_PROCSET;
    o->flags = (o->flags | S3D_OF_ERASE | S3D_OF_CHANGED | S3D_OF_PROC) & ~S3D_OF_PROCGONE;
    o->proc = proc;
    o->procObject = procObject;
    o->procArg = arg;
    return;
  }
  if (!(o->flags2 & S3D_OF2_PROCSET)) return;
  o->flags2 &= ~S3D_OF2_PROCSET;
  o->flags |= S3D_OF_PROCGONE | S3D_OF_ERASE | S3D_OF_CHANGED | S3D_OF_PROC;
  o->proc = nullptr;
  o->procObject = nullptr;
  repaintBoxes(*this, shownBoxes(*this, *o));
  freeOutput(*o);
}

int cScene3D::DrawImageAt(const void* image, float, float, float, int32_t, int32_t,
                          SceneDrawOut* out) {
  // Draping needs a terrain sub-view of the scene, which no scene here has: the output is the
  // image alone, without lists.
  sceneOutFree(out);
  out->originX = out->originY = 0;
  std::memset(out->bounds, 0, sizeof(out->bounds));
  out->image = image;
  return 0;
}

int cScene3D::RunDrawProc(int32_t index) {
  SceneObj* o = Obj(index);
  if (!o || !(o->flags2 & S3D_OF2_PROCSET) || !o->proc) return 0;
  if (invalidated) freeOutput(*o);
  const std::vector<DibRect> old = shownBoxes(*this, *o);
  // The procedure may add or delete objects, which can move the object table: it writes to an
  // output held here, and the entry is looked up again after it.
  const SceneDrawProc proc = o->proc;
  void* procObject = o->procObject;
  SceneDrawOut out = o->out;
  o->out = SceneDrawOut{};
  int r = excGuardWith([&] { return static_cast<int>(proc(this, index, &out, procObject)); },
                       [](int code) { return code; });
  o = &objs[index];
  if (!(o->flags2 & S3D_OF2_PROCSET)) {
    // The procedure removed itself or its object, which repainted where its polygons were.
    sceneOutFree(&out);
    return r == S3D_PROC_UNCHANGED || r == S3D_PROC_NOTHING ? 0 : r;
  }
  o->out = out;
  if (r == S3D_PROC_UNCHANGED) {
    o->flags &= ~S3D_OF_PROC;
    return takePolygons(*o);
  }
  repaintBoxes(*this, old);
  if (r == S3D_PROC_NOTHING) {
    freeOutput(*o);
    r = 0;
  }
  const int t = takePolygons(*o);
  o->flags |= S3D_OF_OUTDRAW;
  return r != 0 ? r : t;
}

int cScene3D::DrawRegions() {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  bool locked = false;
  int result = 0;
  // The fill clips to the viewport: cut it to the work surface as well, so that a scene placed
  // partly off the surface writes nothing outside it.
  cScene3DFields view = *this;
  DibRect vp = s3dViewport(*this);
  const DibRect surf{-destX, -destY, display ? display->workWidth : 0,
                     display ? display->workHeight : 0};
  const bool visible = ddRectIsect(&vp, &vp, &surf) && vp.w > 0 && vp.h > 0;
  view.vpX0 = vp.x;
  view.vpY0 = vp.y;
  view.vpX1 = vp.x + vp.w;
  view.vpY1 = vp.y + vp.h;
  for (int32_t k = drawCount - 1; k >= sortedCount + markedCount && k >= 0; --k) {
    const SceneDrawItem& it = drawItems[k];
    SceneObj& o = *it.obj;
    const SceneOutPoly* poly =
        it.outIndex >= 0 && o.polys && it.outIndex < o.out.listCount ? &o.polys[it.outIndex]
                                                                      : nullptr;
    if ((it.flags2 & S3D_OF2_PROCSET) && (it.flags & S3D_OF_DRAW) && poly &&
        !(poly->flags & S3D_POLY_HIDDEN)) {
      // The procedure's table, else the shade row for the depth of the first vertex (the first
      // row while the fog is off or its range is empty).
      const uint8_t* table =
          o.procArg ? o.procArg
                    : ShadeRow(poly->count > 0 && poly->vertices ? poly->vertices[0].depth : 0,
                               false);
      if (table && visible) {
        if (!locked) {
          result = LockWork(&bits, &pitch, 0);
          if (result != 0) break;
          locked = true;
        }
        uint8_t* dst = bits + static_cast<ptrdiff_t>(destY) * pitch + destX;
        result = FillPolygon(view, dst, pitch, poly->vertices, poly->count,
                             static_cast<int32_t>(poly->flags & S3D_POLY_FLAT), table);
        if (result != 0) {
          o.flags &= ~S3D_OF_OUTDRAW;
          break;
        }
        o.flags |= S3D_OF_OUTDRAWN;
      }
    }
    o.flags &= ~S3D_OF_OUTDRAW;
  }
  if (locked) display->work->unlock();
  return result;
}

