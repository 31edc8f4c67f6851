// The scene's object table: creation, visibility, position, channels and picking.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "display/rledraw.h"
#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "scene3d/s3dproc.h"
#include "scene3d/scene3d.h"

namespace {

// These are the flags an object gets when its place on screen must be redone.
constexpr uint32_t REPAINT = S3D_OF_CHANGED | S3D_OF_ERASE | S3D_OF_PROC;  // 0x4C

// Visible and in the scene: changes mark it for repainting.
bool shown(const SceneObj& o) { return o.hide == 0 && (o.flags & S3D_OF_INSCENE) != 0; }

// SEEN is cleared so that the object's visibility is worked out again.
void markRepaint(SceneObj& o) {
  o.flags = (o.flags & ~S3D_OF_SEEN) | REPAINT;
}

// The largest full width and height of every frame of every channel.
void sizeFromFrames(SceneObj& o) {
  int32_t w = 0, h = 0;
  for (int32_t c = 0; o.chans && c < o.chanCount; ++c) {
    const SceneChan& ch = o.chans[c];
    for (int32_t f = 0; ch.frames && f < ch.count; ++f) {
      if (!ch.frames[f]) continue;
      const RleHeader hd = rleReadHeader(ch.frames[f]);
      w = std::max<int32_t>(w, static_cast<int32_t>(std::min<uint32_t>(hd.fullWidth, INT32_MAX)));
      h = std::max<int32_t>(h, static_cast<int32_t>(std::min<uint32_t>(hd.fullHeight, INT32_MAX)));
    }
  }
  o.width = w;
  o.height = h;
}

}  // namespace

// Returns null for negative indices, indices at or past objMark, and slots that are not active,
// such as deleted ones.
SceneObj* cScene3D::Obj(int32_t index) {
  if (index < 0 || index >= objMark || !objs) return nullptr;
  SceneObj& o = objs[index];
  return (o.flags & S3D_OF_ACTIVE) != 0 ? &o : nullptr;
}

const SceneObj* cScene3D::Obj(int32_t index) const {
  return const_cast<cScene3D*>(this)->Obj(index);
}

// Channel states are allocated zeroed before any slot is taken, so a failure leaves the table
// unchanged. A slot comes from the free list, or else the table grows by 10 value-initialised
// slots. The object starts hidden (hide = 1) and needs an ObjShow. A width or height of 0 or less
// means the size is taken from the frames; otherwise the size is fixed and ChanSet will not
// recompute it.
int cScene3D::ObjAdd(int32_t* out, int32_t chanCount, SceneChan* chans, int32_t w, int32_t h,
                     int32_t anchorX, int32_t anchorY, void* owner) {
  *out = -1;
  chanCount = std::clamp<int32_t>(chanCount, 0, 0x7FFF);
  // The states first: a failure leaves the table as it was.
  SceneChanState* states = nullptr;
  if (chanCount > 0) {
    states = static_cast<SceneChanState*>(memTryAlloc(sizeof(SceneChanState) * chanCount));
    if (!states) return ERR_NOMEM;
    std::memset(static_cast<void*>(states), 0, sizeof(SceneChanState) * chanCount);
  }
  int32_t index;
  if (freeHead >= 0) {
    index = freeHead;
    // Free slots are chained through their hide field, and -1 ends the chain.
    freeHead = objs[index].hide;
    if (freeHead < 0) freeTail = -1;
  } else {
    if (objAppended >= objCap) {
      const int32_t cap = objCap + 10;
      auto* grown = static_cast<SceneObj*>(memTryRealloc(objs, sizeof(SceneObj) * cap));
      if (!grown) {
        memFree(states);
        return ERR_NOMEM;
      }
      objs = grown;
      for (int32_t i = objCap; i < cap; ++i) new (&objs[i]) SceneObj{};
      objCap = cap;
    }
    index = objAppended++;
  }
  SceneObj& o = objs[index];
  o = SceneObj{};
  o.anchorX = anchorX;
  o.anchorY = anchorY;
  o.flags = S3D_OF_MOVEDXY | S3D_OF_INSCENE | S3D_OF_ACTIVE;
  o.hide = 1;
  o.width = w;
  o.height = h;
  o.chanCount = chanCount;
  o.chans = chans;
  o.owner = owner;
  o.maskChan = -1;
  o.states = states;
  if (w <= 0 || h <= 0)
    sizeFromFrames(o);
  else
    o.flags |= S3D_OF_FIXED;
  if (index >= objMark) objMark = index + 1;
  *out = index;
  return 0;
}

// Hides the object first so its old screen area is repainted, and clears its draw procedure. Its
// states are freed, and so are chans, line and polyline when the object owns them. The slot is
// left inactive and flagged REMOVED.
void cScene3D::ObjDel(int32_t index) {
  SceneObj* o = Obj(index);
  if (!o) return;
  ObjHide(index);
  ObjSetDrawProc(index, 0, nullptr, nullptr);
  o = &objs[index];
  memFreeNull(o->states);
  if (o->flags2 & S3D_OF2_OWNED) {
    memFreeNull(o->chans);
    memFreeNull(o->line);
    memFreeNull(o->polyline);
  }
  o->chans = nullptr;
  o->line = nullptr;
  o->polyline = nullptr;
  o->chanCount = 0;
  o->flags2 &= ~S3D_OF2_OWNED;
  o->flags = (o->flags & ~S3D_OF_ACTIVE) | S3D_OF_REMOVED;
}

void cScene3D::FreeObjects() {
  for (int32_t i = 0; i < objMark; ++i) ObjDel(i);
  memFreeNull(objs);
  memFreeNull(drawItems);
  objMark = objAppended = objCap = 0;
  freeHead = freeTail = -1;
  drawCount = drawCap = sortedCount = markedCount = outCount = 0;
}

// hide counts nested hides, and each show undoes one. For example, hide = 3 goes to 2 and returns
// 0. A forced show sets it to 0 at once and returns 1. Showing an object that is already shown
// also returns 1, but marks nothing.
int cScene3D::ObjShow(int32_t index, int force) {
  SceneObj* o = Obj(index);
  if (!o) return 0;
  const int32_t was = o->hide;
  o->hide -= 1;
  if (o->hide > 0 && !force) return 0;
  o->hide = 0;
  // A hidden object, shown (also by force from a deeper hide), is drawn again.
  if (was >= 1 && (o->flags & S3D_OF_INSCENE)) markRepaint(*o);
  return 1;
}

void cScene3D::ObjHide(int32_t index) {
  SceneObj* o = Obj(index);
  if (!o) return;
  o->hide += 1;
  o->flags &= ~(S3D_OF_DRAW | S3D_OF_OUTDRAW | S3D_OF_REDRAW);
  if (o->flags & (S3D_OF_DRAWN | S3D_OF_OUTDRAWN)) o->flags |= REPAINT;
  // Output polygons are not items of the object: their old place is repainted on its own.
  if (o->flags & S3D_OF_OUTDRAWN) sceneOutRepaintShown(*this, *o);
}

// A change in x or y also raises MOVEDXY and PROC. A change in z alone only raises CHANGED.
// Repaint flags are set only for a shown object that has channels.
void cScene3D::ObjSetPos(int32_t index, float x, float y, float z) {
  SceneObj* o = Obj(index);
  if (!o) return;
  const bool mark = o->chanCount > 0 && shown(*o);
  if (x != o->x || y != o->y) {
    o->flags &= ~S3D_OF_SEEN;
    o->x = x;
    o->y = y;
    o->z = z;
    o->flags |= S3D_OF_MOVEDXY;
    if (mark) o->flags |= S3D_OF_CHANGED | S3D_OF_PROC;
  } else if (z != o->z) {
    o->flags &= ~S3D_OF_SEEN;
    o->z = z;
    if (mark) o->flags |= S3D_OF_CHANGED;
  }
}

void cScene3D::ObjSetAnchor(int32_t index, int32_t x, int32_t y) {
  SceneObj* o = Obj(index);
  if (!o) return;
  o->anchorX = x;
  o->anchorY = y;
  o->flags &= ~S3D_OF_SEEN;
  if (shown(*o)) markRepaint(*o);
}

void cScene3D::ObjSetColorTable(int32_t index, const uint8_t* table) {
  SceneObj* o = Obj(index);
  if (!o) return;
  o->colourTable = table;
  o->flags |= S3D_OF_ERASE;
}

// Sets the near and far biases that SceneObjCompare adds to sortDepth for spanned objects.
void cScene3D::ObjSetDepthSpan(int32_t index, float a, float b, float c, float d) {
  SceneObj* o = Obj(index);
  if (!o) return;
  const double X = depthPerUnitX, Y = depthPerUnitY, Z = depthPerUnitZ;
  o->biasNear = s3dSatI32((X + Y) * a * S3D_S + b * Z);
  o->biasFar = s3dSatI32((X + Y) * c * S3D_S + d * Z);
  o->flags2 |= S3D_OF2_SPAN;
  o->flags = (o->flags & ~S3D_OF_SEEN) | S3D_OF_CHANGED | S3D_OF_ERASE;
}

// A height of 0 clears the bias and its flag.
void cScene3D::ObjSetDepthBias(int32_t index, float height) {
  SceneObj* o = Obj(index);
  if (!o) return;
  o->flags &= ~S3D_OF_SEEN;
  if (height != 0) {
    o->biasNear = s3dSatI32(height * depthPerUnitZ);
    o->flags |= S3D_OF_BIAS | S3D_OF_CHANGED | S3D_OF_ERASE;
  } else {
    o->biasNear = 0;
    o->flags = (o->flags & ~S3D_OF_BIAS) | S3D_OF_CHANGED | S3D_OF_ERASE;
  }
}

// A parent of -1 detaches the object; an index that is not active is ignored. Setting FRONT stops
// SceneObjCompare from treating the object as spanned.
void cScene3D::ObjSetParent(int32_t index, int32_t parent) {
  SceneObj* o = Obj(index);
  if (!o) return;
  if (parent != -1 && !Obj(parent)) return;
  o->parent = parent;
  o->flags2 = (o->flags2 | S3D_OF2_FRONT) & ~(S3D_OF2_PROBEROOT | S3D_OF2_ATTACHED);
  // The draw order may change: repaint it where it stands.
  if (shown(*o)) markRepaint(*o);
}

// The channel table is allocated lazily and then owned by the object. New frames reset the
// channel's state and repaint the object. Frames that are present are marked as such, shown when
// asked, and their current frame is brought back into range through ChanSetFrame(-2). Returns 0,
// or ERR_NOMEM when the table cannot be allocated.
int cScene3D::ChanSet(int32_t index, int32_t chan, int32_t count, const RleSprite* const* frames,
                      int show) {
  SceneObj* o = Obj(index);
  if (!o || chan < 0 || chan >= o->chanCount) return 0;
  if (!o->chans) {
    auto* table = static_cast<SceneChan*>(memTryAlloc(sizeof(SceneChan) * o->chanCount));
    if (!table) return ERR_NOMEM;
    for (int32_t c = 0; c < o->chanCount; ++c) new (&table[c]) SceneChan{};
    o->chans = table;
    o->flags2 |= S3D_OF2_OWNED;
  }
  // A count below 1 is no frames; frame numbers must fit the state's 16 bits.
  if (count < 1 || !frames) {
    count = 0;
    frames = nullptr;
  }
  count = std::min<int32_t>(count, 0x7FFF);
  SceneChan& ch = o->chans[chan];
  if (frames != ch.frames) {
    o->states[chan] = SceneChanState{};
    markRepaint(*o);
  }
  ch.count = count;
  ch.frames = frames;
  if (!(o->flags & S3D_OF_FIXED)) sizeFromFrames(*o);
  if (frames) {
    o->states[chan].bits |= S3D_CH_FRAMES | (show ? S3D_CH_SHOWN : 0);
    ChanSetFrame(index, chan, -2);
  }
  return 0;
}

void cScene3D::ChanSetFrame(int32_t index, int32_t chan, int32_t frame) {
  SceneObj* o = Obj(index);
  if (!o || chan < 0 || chan >= o->chanCount || !o->chans) return;
  const SceneChan& ch = o->chans[chan];
  if (!ch.frames || ch.count < 1) return;
  SceneChanState& st = o->states[chan];
  int32_t f;
  // -1 moves to the next frame and -2 keeps the current one, both wrapping to 0 when out of range.
  // A value of 0 or more is taken modulo count. For example, with count = 4, frame 9 becomes 1,
  // and -1 from frame 3 becomes 0. Other negative values change nothing.
  if (frame == -1 || frame == -2) {
    f = st.frame + (frame == -1 ? 1 : 0);
    if (f >= ch.count || f < 0) f = 0;
  } else if (frame >= 0) {
    f = frame % ch.count;
  } else {
    return;
  }
  if (shown(*o) && f != st.frame) {
    if (st.bits >= (S3D_CH_FRAMES | S3D_CH_SHOWN)) st.bits |= S3D_CH_CHANGED;
    // A channel marked as a part only flags the object's channels. Any other channel repaints the
    // whole object.
    if (st.bits & S3D_CH_PART)
      o->flags |= S3D_OF_CHANNELS;
    else
      markRepaint(*o);
  }
  st.frame = static_cast<int16_t>(f);
}

void cScene3D::ChanShow(int32_t index, int32_t chan) {
  SceneObj* o = Obj(index);
  if (!o || chan < 0 || chan >= o->chanCount) return;
  SceneChanState& st = o->states[chan];
  if (!(st.bits & S3D_CH_FRAMES) || (st.bits & S3D_CH_SHOWN)) return;
  st.bits |= S3D_CH_SHOWN;
  if (shown(*o)) markRepaint(*o);  // the screen must follow
}

void cScene3D::ChanHide(int32_t index, int32_t chan) {
  SceneObj* o = Obj(index);
  if (!o || chan < 0 || chan >= o->chanCount) return;
  SceneChanState& st = o->states[chan];
  if (!(st.bits & S3D_CH_SHOWN)) return;
  st.bits &= ~S3D_CH_SHOWN;
  if (shown(*o)) markRepaint(*o);
}

// The object's marked count follows its channels' MARKED bits. Asking for the state a channel
// already has changes nothing and repaints nothing.
void cScene3D::ChanSetMark(int32_t index, int32_t chan, int on) {
  SceneObj* o = Obj(index);
  if (!o || chan < 0 || chan >= o->chanCount) return;
  SceneChanState& st = o->states[chan];
  const bool was = (st.bits & S3D_CH_MARKED) != 0;
  if (on && !was) {
    st.bits |= S3D_CH_MARKED;
    o->marked += 1;
  } else if (!on && was) {
    st.bits &= ~S3D_CH_MARKED;
    o->marked = std::max(0, o->marked - 1);
  } else {
    return;
  }
  if (shown(*o)) markRepaint(*o);  // the channel moves between the passes
}

// Collects active, drawn objects that have an owner and whose screen box holds the point. Each hit
// gets its offset into the box, scaled back to 100 % by the zoom unless the object is NOZOOM: for
// example, zoomX = 200 turns dx = 50 into 25. The list is sorted by sortDepth, then seq, both
// ascending. The caller frees it, and it is freed before ERR_NOMEM is thrown.
int cScene3D::ObjsAt(int32_t x, int32_t y, SceneHit** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  SceneHit* out = nullptr;
  int32_t n = 0, cap = 0;
  for (int32_t i = 0; i < objMark; ++i) {
    const SceneObj& o = objs[i];
    if ((o.flags & (S3D_OF_ACTIVE | S3D_OF_DRAWN)) != (S3D_OF_ACTIVE | S3D_OF_DRAWN) || !o.owner)
      continue;
    const DibRect& r = o.screen;
    // The sums are widened to 64 bits so that r.x + r.w cannot overflow.
    if (x < r.x || y < r.y || int64_t{x} >= int64_t{r.x} + r.w || int64_t{y} >= int64_t{r.y} + r.h)
      continue;
    if (n == cap) {
      auto* grown = static_cast<SceneHit*>(memTryRealloc(out, sizeof(SceneHit) * (cap + 10)));
      if (!grown) {
        memFree(out);
        EXC_THROW(ERR_NOMEM);
      }
      out = grown;
      cap += 10;
    }
    SceneHit h;
    h.index = i;
    h.owner = o.owner;
    h.dx = x - r.x;
    h.dy = y - r.y;
    if (!(o.flags2 & S3D_OF2_NOZOOM)) {
      if (zoomX > 0) h.dx = static_cast<int32_t>(int64_t{h.dx} * 100 / zoomX);
      if (zoomY > 0) h.dy = static_cast<int32_t>(int64_t{h.dy} * 100 / zoomY);
    }
    h.sortDepth = o.sortDepth;
    int32_t at = 0;
    while (at < n && !(out[at].sortDepth > h.sortDepth ||
                       (out[at].sortDepth == h.sortDepth && objs[out[at].index].seq > o.seq)))
      ++at;
    std::memmove(static_cast<void*>(out + at + 1), out + at, sizeof(SceneHit) * (n - at));
    out[at] = h;
    ++n;
  }
  *list = out;
  *count = n;
  return 0;
}

// Tests the hits in list order against the given channel's current frame, and returns index + 1
// for the first pixel hit, or 0 for none. With depthCheck set, a hit lying deeper than the depth
// at the point returns 0 and stops the search. MemPtr frees the list on every path.
int32_t cScene3D::ObjPick(int32_t x, int32_t y, int32_t chan, int depthCheck) {
  SceneHit* list = nullptr;
  int32_t n = 0;
  ObjsAt(x, y, &list, &n);
  MemPtr<SceneHit> own(list);
  int32_t result = 0;
  for (int32_t k = 0; k < n && result == 0; ++k) {
    const SceneObj& o = objs[list[k].index];
    if (chan < 0 || chan >= o.chanCount || !o.chans) continue;
    const SceneChan& ch = o.chans[chan];
    const int32_t f = o.states[chan].frame;
    if (!ch.frames || f < 0 || f >= ch.count || !ch.frames[f]) continue;
    const RleHeader hd = rleReadHeader(ch.frames[f]);
    const int32_t dx = list[k].dx - hd.x, dy = list[k].dy - hd.y;
    if (dx < 0 || dy < 0 || dx >= hd.width || dy >= hd.height) continue;
    if (rleHitTest(ch.frames[f], dx, dy)) {
      result = list[k].index + 1;
      if (depthCheck && o.depth > DepthAt(x, y)) result = 0;
      break;
    }
  }
  return result;
}

// This is a qsort comparator over draw items. Plain objects compare by sortDepth, then seq. Two
// spanned objects compare by sortDepth + biasNear, and equal keys give 0. A spanned and a plain
// object compare by depth against the spanned one's near and half-far keys. When that does not
// decide it, screen lines decide.
int SceneObjCompare(const void* pa, const void* pb) {
  const SceneObj& a = *static_cast<const SceneDrawItem*>(pa)->obj;
  const SceneObj& b = *static_cast<const SceneDrawItem*>(pb)->obj;
  auto spanned = [](const SceneObj& o) {
    return (o.flags2 & (S3D_OF2_SPAN | S3D_OF2_FRONT | S3D_OF2_PROBEROOT | S3D_OF2_ATTACHED)) ==
           S3D_OF2_SPAN;
  };
  const bool sa = spanned(a), sb = spanned(b);
  const int64_t ad = a.sortDepth, bd = b.sortDepth;
  if (!sa && !sb) {
    if (ad != bd) return ad < bd ? -1 : 1;
    return a.seq < b.seq ? -1 : a.seq > b.seq ? 1 : 0;
  }
  if (sa && sb) {
    const int64_t ka = ad + a.biasNear, kb = bd + b.biasNear;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  }
  if (sa) {
    const int64_t an = ad + a.biasNear;
    if (an < bd || (an == bd && a.seq < b.seq)) return -1;
    const int64_t af = ad + a.biasFar / 2;
    if (bd < af || (bd == af && b.seq < a.seq)) return 1;
    // If neither depth test decides, the bottom of a, less a quarter of its height, is compared
    // with b's anchor line. For example, a at originY 100 with height 40 gives 130, and b at 90
    // with anchorY 45 gives 135, so a comes first.
    return int64_t{a.originY} + a.height - a.height / 4 < int64_t{b.originY} + b.anchorY ? -1 : 1;
  }
  const int64_t bf = bd + b.biasFar / 2;
  if (ad < bf || (ad == bf && a.seq < b.seq)) return -1;
  const int64_t bn = bd + b.biasNear;
  if (bn < ad || (bn == ad && b.seq < a.seq)) return 1;
  return int64_t{a.originY} + a.anchorY < int64_t{b.originY} + b.height - b.height / 4 ? -1 : 1;
}
