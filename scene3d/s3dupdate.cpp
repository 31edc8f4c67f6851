// The per-tick update: object pass, dirty rectangles, draw list, background copy.
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/ddblit.h"
#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/tbl/qsort.h"
#include "scene3d/s3dint.h"
#include "scene3d/scene3d.h"

namespace {

// Items copy every object flag except OUTDRAW; out-polygon items are built separately at the end
// of ObjectPass and set their own draw bits.
constexpr uint32_t ITEM_COPY_MASK = ~S3D_OF_OUTDRAW;

// An object takes part in drawing when it is to be drawn this pass, or when it was drawn before
// and is not being erased. DRAWN with ERASE and without DRAW gives false.
bool drawable(const SceneObj& o) {
  return (o.flags & S3D_OF_DRAW) != 0 ||
         (o.flags & (S3D_OF_DRAWN | S3D_OF_ERASE)) == S3D_OF_DRAWN;
}

// Bounding box of two rectangles. An empty one (width or height not positive) is ignored, so
// starting from {0,0,0,0} accumulates only real boxes. Example: {0,0,10,10} and {5,5,10,10} give
// {0,0,15,15}.
DibRect unite(const DibRect& a, const DibRect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// True only for a non-empty overlap, which is written to out; empty inputs never reach
// ddRectIsect.
bool meets(const DibRect& a, const DibRect& b, DibRect* out) {
  if (a.w <= 0 || a.h <= 0 || b.w <= 0 || b.h <= 0) return false;
  return ddRectIsect(out, &a, &b) != 0 && out->w > 0 && out->h > 0;
}

}  // namespace

// The viewport corners as a rectangle in buffer coordinates.
DibRect s3dViewport(const cScene3DFields& s) {
  return {s.vpX0, s.vpY0, s.vpX1 - s.vpX0, s.vpY1 - s.vpY0};
}

// Gives the screen rectangle of channel c's current frame, or an empty one when the channel has no
// frame list, the frame index is out of range, or the frame is null. At 100% zoom, or with NOZOOM,
// the RLE header offset is added to the unscaled origin. Otherwise the offset and size are scaled
// by zoom/100 from the zoomed screen origin, and the offset is rounded. Example: zoomX 67,
// fullWidth 100, hd.x 10, width 30 gives W2 = 67, an x offset of (670 + 50) / 100 = 7 and a width
// of 30 * 67 / 100 = 20.
DibRect s3dChanBox(const cScene3DFields& s, const SceneObj& o, int32_t c) {
  const SceneChan& ch = o.chans[c];
  const int32_t f = o.states[c].frame;
  if (!ch.frames || f < 0 || f >= ch.count || !ch.frames[f]) return {0, 0, 0, 0};
  const RleHeader hd = rleReadHeader(ch.frames[f]);
  const bool full = (s.zoomX == 100 && s.zoomY == 100) || (o.flags2 & S3D_OF2_NOZOOM);
  if (full) return {o.originX + hd.x, o.originY + hd.y, hd.width, hd.height};
  // The full size is clamped to at least 1 so the scaling below never divides by zero.
  const int64_t W = std::max<int64_t>(1, std::min<uint32_t>(hd.fullWidth, INT32_MAX));
  const int64_t H = std::max<int64_t>(1, std::min<uint32_t>(hd.fullHeight, INT32_MAX));
  const int64_t W2 = W * s.zoomX / 100, H2 = H * s.zoomY / 100;
  return {static_cast<int32_t>(o.screen.x + (hd.x * W2 + W / 2) / W),
          static_cast<int32_t>(o.screen.y + (hd.y * H2 + H / 2) / H),
          static_cast<int32_t>(hd.width * W2 / W), static_cast<int32_t>(hd.height * H2 / H)};
}

// Adds r to the item's list of at most four disjoint repaint rectangles. Returns false when the
// item is already repainted whole. If the list cannot take r, the item turns whole instead.
bool s3dRepaintAdd(SceneDrawItem& item, const DibRect& r, int32_t vw, int32_t vh) {
  if (item.repaintCount >= S3D_REPAINT_WHOLE) return false;
  DdRectList list;
  list.count = item.repaintCount;
  list.area = item.repaintArea;
  list.rect = item.repaint;
  // Kept free of overlaps: outline lines and blended sprites drawn twice over one pixel would
  // apply their tables twice.
  const int res = ddRectAddDisjoint(&list, 4, r.x, r.y, r.w, r.h, vw, vh);
  // A negative result from ddRectAddDisjoint means the rectangles no longer fit, so the whole
  // object is repainted.
  item.repaintCount = res < 0 ? S3D_REPAINT_WHOLE : list.count;
  item.repaintArea = list.area;
  return true;
}

// Projects both line ends with 16.16 depth and builds the screen box the stroke covers. w is the
// line width plus the outline on both sides, and r is how far the stroke reaches past an end
// pixel. Example: width 3 with outline 1 gives w 5 and r 2; ends at x 10 and 20 give rx 8 and rw
// 15, covering columns 8 to 22. The line is marked for drawing only where its box meets the
// viewport.
void cScene3D::ProjectLine(SceneObj& o) {
  SceneLine& l = *o.line;
  auto end = [&](SceneProj* p, float x, float y, float z) {
    const float pt[3] = {x, y, z};
    Project(p, pt, 0, 0, 0, 1);
    // Rounds to a whole pixel in 16.16: add one half, then clear the fraction. Example: 0xA8000
    // (10.5) becomes 0xB0000 (11).
    p->x = static_cast<int32_t>((int64_t{p->x} + 0x8000) & ~int64_t{0xFFFF});
    p->y = static_cast<int32_t>((int64_t{p->y} + 0x8000) & ~int64_t{0xFFFF});
    // The end depth is moved by depthPerPixel, clamped so the subtraction cannot overflow.
    p->depth = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{p->depth} - depthPerPixel, INT32_MIN, INT32_MAX));
  };
  end(&l.p0, l.x0, l.y0, l.z0);
  end(&l.p1, l.x1, l.y1, l.z1);
  const int64_t w = int64_t{l.width} + 2 * int64_t{l.outlineWidth};
  const int64_t r = (w - 1) / 2;
  const int64_t x0 = l.p0.x >> 16, x1 = l.p1.x >> 16, y0 = l.p0.y >> 16, y1 = l.p1.y >> 16;
  const int64_t rx = std::min(x0, x1) - r, ry = std::min(y0, y1) - r;
  const int64_t rw = std::max<int64_t>(0, (x0 > x1 ? x0 - x1 : x1 - x0) + w);
  const int64_t rh = std::max<int64_t>(0, (y0 > y1 ? y0 - y1 : y1 - y0) + w);
  // The line's depth is the mean of the two integer end depths.
  o.sortDepth = o.depth =
      s3dClampDepth(((int64_t{l.p0.depth} >> 16) + (int64_t{l.p1.depth} >> 16)) / 2);
  // Each coordinate is clamped to plus or minus 2^30, so x + w in unite and in the rectangle lists
  // stays within 32 bits.
  DibRect box{static_cast<int32_t>(std::clamp<int64_t>(rx, -0x40000000, 0x40000000)),
              static_cast<int32_t>(std::clamp<int64_t>(ry, -0x40000000, 0x40000000)),
              static_cast<int32_t>(std::min<int64_t>(rw, 0x40000000)),
              static_cast<int32_t>(std::min<int64_t>(rh, 0x40000000))};
  o.screen = box;
  const DibRect vp = s3dViewport(*this);
  DibRect in;
  if (meets(box, vp, &in)) {
    o.drawn = in;
    o.flags |= S3D_OF_DRAW | S3D_OF_REDRAW;
  } else {
    o.drawn = {0, 0, 0, 0};
  }
}

// Projects the object's position with integer depth, plus biasNear when BIAS is set. If the scene
// is invalidated, an erase is pending, or the depth or pixel changed, it recomputes the origin,
// the screen box and the drawn rectangle. Otherwise it only drops the CHANGED and PROC requests.
void cScene3D::PlaceObject(SceneObj& o, bool inv) {
  const float pt[3] = {o.x, o.y, o.z};
  SceneProj p;
  Project(&p, pt, 0, 0, 0, 0);
  // A negative projected depth counts as 0 before the bias.
  int64_t d = std::max<int32_t>(0, p.depth);
  if (o.flags & S3D_OF_BIAS) d += o.biasNear;
  const int32_t was = o.depth;
  o.depth = s3dClampDepth(d);
  const int32_t px = p.x >> 16, py = p.y >> 16;
  // A new depth changes what the terrain hides even where the pixel stays.
  if (inv || (o.flags & S3D_OF_ERASE) || o.depth != was || int64_t{px} != int64_t{o.originX} + o.anchorX ||
      int64_t{py} != int64_t{o.originY} + o.anchorY) {
    // The stored origin is the anchor pixel minus the anchor, which is what the comparison above
    // checks against.
    o.originX = px - o.anchorX;
    o.originY = py - o.anchorY;
    const int32_t zx = zoomX, zy = zoomY;
    if ((zx == 100 && zy == 100) || (o.flags2 & S3D_OF2_NOZOOM)) {
      o.screen = {o.originX, o.originY, o.width, o.height};
    } else {
      // When zoomed, the anchor is scaled too, so the projected point stays under the anchor.
      // Example: zoom 67, anchorX 30, width 60 and px 100 give screen x 80 and width 40.
      o.screen = {static_cast<int32_t>(px - int64_t{o.anchorX} * zx / 100),
                  static_cast<int32_t>(py - int64_t{o.anchorY} * zy / 100),
                  static_cast<int32_t>(int64_t{o.width} * zx / 100),
                  static_cast<int32_t>(int64_t{o.height} * zy / 100)};
    }
    // Together with DRAWN, ERASE makes ObjectPass add the object's old rectangle to the dirty
    // list.
    o.flags |= S3D_OF_ERASE;
    const DibRect vp = s3dViewport(*this);
    DibRect in, all{0, 0, 0, 0};
    if (meets(o.screen, vp, &in)) {
      // Only channels with frames count. The drawn rectangle is the union of their boxes clipped
      // to the viewport, not the whole object box.
      for (int32_t c = 0; c < o.chanCount; ++c) {
        if (!(o.states[c].bits & S3D_CH_FRAMES)) continue;
        DibRect b = s3dChanBox(*this, o, c), bin;
        if (meets(b, vp, &bin)) all = unite(all, bin);
      }
    }
    if (all.w > 0 && all.h > 0) {
      o.drawn = all;
      o.flags |= S3D_OF_DRAW | S3D_OF_REDRAW;
    } else {
      o.drawn = {0, 0, 0, 0};
    }
    o.sortDepth = o.depth;
  } else {
    o.sortDepth = o.depth;
    o.flags &= ~(S3D_OF_CHANGED | S3D_OF_PROC);
  }
}

// Returns 0 while there is room. Otherwise it grows the list by 50 items with memTryRealloc; on
// failure the old list stays and ERR_NOMEM is returned.
int cScene3D::GrowDrawList() {
  if (drawCount < drawCap) return 0;
  const int32_t cap = drawCap + 50;
  auto* grown =
      static_cast<SceneDrawItem*>(memTryRealloc(drawItems, sizeof(SceneDrawItem) * cap));
  if (!grown) return ERR_NOMEM;
  drawItems = grown;
  drawCap = cap;
  return 0;
}

// Appends a zeroed item for the object itself (outIndex -1), without OUTDRAW or PROCSET. The
// pointer is into drawItems, which a later grow may move.
SceneDrawItem* cScene3D::NewItem(SceneObj& o) {
  if (GrowDrawList() != 0) return nullptr;
  SceneDrawItem& it = drawItems[drawCount++];
  it = SceneDrawItem{};
  it.flags = o.flags & ITEM_COPY_MASK;
  it.flags2 = o.flags2 & ~S3D_OF2_PROCSET;
  it.obj = &o;
  it.outIndex = -1;
  return &it;
}

// Places changed objects, runs draw procedures and fills the dirty list. It lifts front objects to
// their parents and builds the draw list in three parts: sorted object items [0, sortedCount), one
// copy per marked object, then out-polygon items. Then it marks reordered items whole and links
// attached objects to their parent's channel. It returns ERR_NOMEM only when the list cannot grow;
// draw procedure errors go to passError.
int cScene3D::ObjectPass() {
  const bool inv = invalidated != 0;
  bool anyFront = false;
  passError = 0;
  for (int32_t i = 0; i < objMark; ++i) {
    SceneObj& o = objs[i];
    if (!(o.flags & S3D_OF_INSCENE) || o.hide != 0) continue;
    o.seq = i + objMark;
    o.sortDepth = o.depth;  // the parent order below starts afresh every pass
    // An invalidated scene treats every object as changed.
    const bool changed = (o.flags & S3D_OF_CHANGED) || inv;
    if ((o.flags2 & S3D_OF2_LINE) && o.line) {
      // An unchanged line, or an unchanged object without channels, is redrawn whole only when its
      // old place is being erased, since that background is restored under it.
      if (changed)
        ProjectLine(o);
      else if ((o.flags & (S3D_OF_DRAWN | S3D_OF_ERASE)) == (S3D_OF_DRAWN | S3D_OF_ERASE))
        o.flags |= S3D_OF_DRAW | S3D_OF_REDRAW;
    } else if (changed && o.chans) {
      PlaceObject(o, inv);
    } else if ((o.flags & (S3D_OF_DRAWN | S3D_OF_ERASE)) == (S3D_OF_DRAWN | S3D_OF_ERASE)) {
      o.flags |= S3D_OF_DRAW | S3D_OF_REDRAW;
    }
    // The procedure runs on request or on invalidation. Only the first error is kept, and the pass
    // goes on.
    if ((o.flags2 & S3D_OF2_PROCSET) && ((o.flags & S3D_OF_PROC) || inv)) {
      const int e = RunDrawProc(i);
      if (e != 0 && passError == 0) passError = e;
    }
    // On invalidation nothing counts as already on screen.
    if (inv) objs[i].flags &= ~(S3D_OF_DRAWN | S3D_OF_OUTDRAWN | S3D_OF_SEEN);
    if (objs[i].flags2 & S3D_OF2_FRONT) anyFront = true;
  }

  // The old places of what moved or vanished.
  if (!invalidated) {
    // Without a dirty list (only SetupEx makes one), every pass repaints the whole viewport.
    if (!dirty) {
      invalidated = 1;
    } else {
      // The new place of what is drawn whole is restored too: lines with outline tables and
      // blended sprites read what lies under them, which must not hold an older picture.
      auto add = [&](const DibRect& r) {
        // When the fixed-size dirty list is full, the pass falls back to a full repaint, and the
        // scan below stops because nothing more is needed.
        if (ddRectAdd(dirty, S3D_RECTS, r.x, r.y, r.w, r.h, vpX1 - vpX0, vpY1 - vpY0,
                      DD_RECT_MERGE_AREA) >= 0)
          return true;
        invalidated = 1;
        return false;
      };
      for (int32_t i = 0; i < objMark; ++i) {
        const SceneObj& o = objs[i];
        if ((o.flags & (S3D_OF_DRAWN | S3D_OF_ERASE)) == (S3D_OF_DRAWN | S3D_OF_ERASE) &&
            !add(o.old))
          break;
        if ((o.flags & S3D_OF_DRAW) && o.hide == 0 && !add(o.drawn)) break;
      }
    }
  }

  // A front object without a parent sorts at its depth plus 65536. One with a drawn, visible
  // parent is moved to the parent's sort depth (plus biasNear when the parent spans), with a seq
  // one past the parent's, unless it already lies beyond it. Example: parent sortDepth 500, seq 7;
  // child sortDepth 480 becomes 500 with seq 8.
  if (anyFront) {
    for (int32_t i = 0; i < objMark; ++i) {
      SceneObj& o = objs[i];
      if (!(o.flags2 & S3D_OF2_FRONT) || !drawable(o) || o.hide != 0) continue;
      if (o.parent == -1) {
        o.sortDepth = o.depth + 65536;
        continue;
      }
      const SceneObj* p = Obj(o.parent);
      if (!p || !drawable(*p) || p->hide != 0) continue;
      int64_t P = p->sortDepth;
      if (p->flags2 & S3D_OF2_SPAN) P += p->biasNear;
      if (o.sortDepth < P || (o.sortDepth == P && p->seq >= o.seq)) {
        o.sortDepth = static_cast<int32_t>(std::clamp<int64_t>(P, INT32_MIN, INT32_MAX));
        o.seq = p->seq + 1;
      }
    }
  }

  // The draw list.
  drawCount = sortedCount = markedCount = outCount = 0;
  // Only ACTIVE or REMOVED objects get items. Objects that do not draw lose their per-pass state
  // here. An item with repaintCount 0 repaints nothing unless Present adds rectangles from the
  // dirty list.
  for (int32_t i = 0; i < objMark; ++i) {
    SceneObj& o = objs[i];
    if (!(o.flags & (S3D_OF_ACTIVE | S3D_OF_REMOVED))) continue;
    if (!drawable(o)) {
      o.flags &= ~(S3D_OF_DRAWN | S3D_OF_ERASE | S3D_OF_CHANGED | S3D_OF_CHANNELS);
      continue;
    }
    SceneDrawItem* item = NewItem(o);
    if (!item) return ERR_NOMEM;
    SceneDrawItem& it = *item;
    if (o.flags & S3D_OF_DRAW) {
      it.repaintCount = S3D_REPAINT_WHOLE;
    } else if ((o.flags & S3D_OF_CHANNELS) && o.chans) {
      DibRect all{0, 0, 0, 0};
      for (int32_t c = 0; c < o.chanCount; ++c) {
        const uint16_t b = o.states[c].bits;
        // Only channels that changed and are drawn in part add their box, and the union is clipped
        // to the drawn rectangle.
        if ((b & (S3D_CH_CHANGED | S3D_CH_PART)) != (S3D_CH_CHANGED | S3D_CH_PART)) continue;
        all = unite(all, s3dChanBox(*this, o, c));
      }
      DibRect in;
      // Only what lies in the drawn rectangle (and so in the viewport) is repainted.
      if (meets(all, o.drawn, &in)) {
        it.rect = in;
        it.repaint[0] = in;
        it.repaintArea = int64_t{in.w} * in.h;
        it.repaintCount = 1;
      }
    }
  }
  sortedCount = drawCount;
  // Only the object items are sorted. The marked and out items appended below keep list order
  // after them.
  qSort(drawItems, static_cast<size_t>(sortedCount), sizeof(SceneDrawItem), SceneObjCompare);

  // The loop bound is fixed before appending, so the copies are not revisited. A copy repaints
  // whole only when its object is drawn whole.
  for (int32_t k = 0; k < sortedCount; ++k) {
    SceneObj& o = *drawItems[k].obj;
    if (o.marked == 0) continue;
    SceneDrawItem* it = NewItem(o);
    if (!it) return ERR_NOMEM;
    it->repaintCount = (o.flags & S3D_OF_DRAW) ? S3D_REPAINT_WHOLE : 0;
  }
  markedCount = drawCount - sortedCount;

  for (int32_t i = 0; i < objMark; ++i) {
    SceneObj& o = objs[i];
    // An out item is built when OUTDRAW is requested, or when it was drawn before and no procedure
    // run is pending. Any other object loses its out and procedure state.
    const bool out = (o.flags & S3D_OF_OUTDRAW) ||
                     ((o.flags & S3D_OF_OUTDRAWN) && !(o.flags & S3D_OF_PROC));
    if (!out || !(o.flags & S3D_OF_ACTIVE)) {
      o.flags &= ~(S3D_OF_OUTDRAWN | S3D_OF_PROC | S3D_OF_PROCGONE);
      continue;
    }
    // One item per visible polygon, with outIndex naming the polygon. It keeps part of the
    // object's flags, and flags2 is copied whole. ERASE is kept only while a procedure run is
    // pending.
    for (int32_t k = 0; o.polys && k < o.out.listCount; ++k) {
      if (o.polys[k].flags & S3D_POLY_HIDDEN) continue;
      if (GrowDrawList() != 0) return ERR_NOMEM;
      SceneDrawItem& it = drawItems[drawCount++];
      it = SceneDrawItem{};
      uint32_t f = o.flags & 0x7C;
      if (o.flags & S3D_OF_OUTDRAW) f |= S3D_OF_DRAW;
      if (o.flags & S3D_OF_OUTDRAWN) f |= S3D_OF_DRAWN;
      if (!(o.flags & S3D_OF_PROC)) f &= ~S3D_OF_ERASE;
      it.flags = f;
      it.flags2 = o.flags2;
      it.obj = &o;
      it.outIndex = k;
    }
  }
  outCount = drawCount - sortedCount - markedCount;

  // The reorder check runs before seq is overwritten, while lastPos still holds last pass's
  // positions.
  ReorderRepaint();
  for (int32_t k = 0; k < sortedCount; ++k) {
    SceneDrawItem& it = drawItems[k];
    SceneObj& o = *it.obj;
    // After sorting, seq becomes the item's sort position.
    o.seq = k;
    // An attached object shows through its parent's link channel, whose frame holds the object's
    // sort position. The position must fit the int16 frame, hence the 0x7FFF limit. Without a
    // drawn parent or a valid channel the link is dropped for this pass. ReleaseLinks clears these
    // bits after the update.
    if (!(it.flags2 & S3D_OF2_ATTACHED)) continue;
    SceneObj* p = Obj(o.parent);
    if (!p || !(p->flags & (S3D_OF_DRAWN | S3D_OF_DRAW)) || o.linkChan < 0 ||
        o.linkChan >= p->chanCount || k > 0x7FFF) {
      it.flags2 &= ~S3D_OF2_ATTACHED;
      continue;
    }
    SceneChanState& st = p->states[o.linkChan];
    st.bits |= S3D_CH_FRAMES | S3D_CH_SHOWN | S3D_CH_LINK;
    st.frame = static_cast<int16_t>(k);
  }
  return 0;
}

// hi[k] is the largest last position among items before k, and low is the smallest among items
// after k (built backwards). Example: last order A0 B1 C2, now B A C. B has p 1 and low 0, so it
// moved. A has p 0 and hi 1, so it moved. C has hi 1 below 2 and no later item, so it did not.
void cScene3D::ReorderRepaint() {
  // Objects whose place in the order changed against another one (a parent moved, or the order
  // of spanned objects shifted with a third one) are repainted whole over a restored background:
  // where they overlap, the screen must show the new order. An item is out of order when an
  // earlier item came after it last time, or a later one before it.
  std::vector<int32_t>& hi = reorderScratch;
  hi.assign(static_cast<size_t>(sortedCount), -1);
  int32_t best = -1;
  for (int32_t k = 0; k < sortedCount; ++k) {
    hi[static_cast<size_t>(k)] = best;
    best = std::max(best, drawItems[k].obj->lastPos);
  }
  int32_t low = INT32_MAX;
  for (int32_t k = sortedCount; k-- > 0;) {
    SceneDrawItem& it = drawItems[k];
    SceneObj& o = *it.obj;
    const int32_t p = o.lastPos;
    const bool moved = p >= 0 && (hi[static_cast<size_t>(k)] > p || low < p);
    // Items new to the list (lastPos -1) are never counted as moved and do not affect low.
    if (p >= 0) low = std::min(low, p);
    if (!moved || it.repaintCount >= S3D_REPAINT_WHOLE || invalidated) continue;
    it.flags |= S3D_OF_DRAW | S3D_OF_REDRAW;
    it.repaintCount = S3D_REPAINT_WHOLE;
    if (dirty && ddRectAdd(dirty, S3D_RECTS, o.drawn.x, o.drawn.y, o.drawn.w, o.drawn.h,
                           vpX1 - vpX0, vpY1 - vpY0, DD_RECT_MERGE_AREA) < 0)
      invalidated = 1;
  }
  // Objects missing from this pass start with no last position.
  for (int32_t i = 0; i < objMark; ++i) objs[i].lastPos = -1;
  for (int32_t k = 0; k < sortedCount; ++k) drawItems[k].obj->lastPos = k;
}

// Undoes the channel links ObjectPass set for attached items and resets their frame to 0.
void cScene3D::ReleaseLinks() {
  for (int32_t k = 0; k < drawCount; ++k) {
    const SceneDrawItem& it = drawItems[k];
    if (!(it.flags2 & S3D_OF2_ATTACHED)) continue;
    SceneObj* p = Obj(it.obj->parent);
    if (!p || it.obj->linkChan < 0 || it.obj->linkChan >= p->chanCount) continue;
    SceneChanState& st = p->states[it.obj->linkChan];
    st.bits &= ~(S3D_CH_FRAMES | S3D_CH_SHOWN | S3D_CH_LINK);
    st.frame = 0;
  }
}

// Clears the outputs first, so a failure never leaves a stale pointer. A restore during the lock
// sets surfaceRestored, which makes Update repaint everything next pass. A successful lock without
// bits is reported as DDERR_SURFACELOST.
int cScene3D::LockWork(uint8_t** bits, int32_t* pitch, uint32_t flags) {
  *bits = nullptr;
  *pitch = 0;
  if (!display || !display->work) return kv::DDERR_SURFACELOST;
  const kv::HResult r = ddLockRestoring(
      display, [this] { return display->work.get(); }, bits, pitch, flags,
      [this] { surfaceRestored = true; });
  if (r != kv::DD_OK || !*bits) return r != kv::DD_OK ? r : kv::DDERR_SURFACELOST;
  return 0;
}

// Copies a rectangle of the colour buffer to the work surface at destX, destY. The surface is
// expressed in buffer coordinates for clipping. Example: destX 10 and a work width of 100 allow
// buffer columns -10 to 89, so column 95 is cut.
void cScene3D::CopyToWork(uint8_t* bits, int32_t pitch, const DibRect& r) {
  // Cut to the buffers and to the surface.
  const DibRect buf{0, 0, width, height};
  DibRect c;
  if (!meets(r, buf, &c)) return;
  const DibRect surf{-destX, -destY, display->workWidth, display->workHeight};
  if (!meets(c, surf, &c)) return;
  const int32_t bpp = std::max(1, display->workPixelBytes);
  if (bpp != 1) return;  // the renderer draws 8-bit pictures only
  for (int32_t y = 0; y < c.h; ++y)
    std::memcpy(bits + static_cast<ptrdiff_t>(pitch) * (destY + c.y + y) + destX + c.x,
                colour + static_cast<size_t>(c.y + y) * width + c.x, static_cast<size_t>(c.w));
}

// When not invalidated, extends repaint lists from the dirty rectangles and passes whole repaints
// on to the items before them. This is repeated until no item newly turns whole, then the per-pass
// flags are cleared. On invalidation every drawn item repaints whole. Then the dirty rectangles
// (or the viewport) are copied to the work surface and reported to the display scene. The dirty
// list is cleared at the end.
int cScene3D::Present() {
  const int32_t vw = vpX1 - vpX0, vh = vpY1 - vpY0;
  SceneDrawItem* items = drawItems;
  if (!invalidated) {
    // Each dirty rectangle that meets the item's drawn area adds the overlap to its repaint list.
    auto fromDirty = [&](SceneDrawItem& it) {
      for (int32_t d = 0; d < dirty->count && d < S3D_RECTS; ++d) {
        DibRect in;
        if (!meets(it.obj->drawn, dirty->rect[d], &in)) continue;
        it.flags |= S3D_OF_DRAW;
        s3dRepaintAdd(it, in, vw, vh);
      }
    };
    // Hands r to every item before index below that is not already whole, as the overlap with its
    // drawn area.
    auto passOn = [&](const DibRect& r, int32_t below) {
      for (int32_t j = 0; j < below; ++j) {
        SceneDrawItem& e = items[j];
        DibRect in;
        if (e.repaintCount >= S3D_REPAINT_WHOLE || !meets(e.obj->drawn, r, &in)) continue;
        e.flags |= S3D_OF_DRAW;
        s3dRepaintAdd(e, in, vw, vh);
      }
    };
    // Items whose background is restored whole: those drawn whole by the object pass (their
    // rectangles are in the dirty list). One that becomes whole here (its repaint list
    // overflowed) has its rectangle restored too, which may reach further items: repeat until
    // nothing changes.
    std::vector<uint8_t>& restored = restoredScratch;
    restored.assign(static_cast<size_t>(drawCount), 0);
    for (int32_t k = 0; k < drawCount; ++k)
      restored[static_cast<size_t>(k)] = items[k].repaintCount >= S3D_REPAINT_WHOLE;
    for (bool again = true; again && !invalidated;) {
      again = false;
      for (int32_t k = sortedCount; k-- > 0;) {
        SceneDrawItem& it = items[k];
        // Only items drawn before and not being erased take dirty rectangles. Those already drawn
        // with more than the four rectangles a list holds (that is, whole) are skipped.
        if ((it.flags & (S3D_OF_DRAWN | S3D_OF_ERASE)) != S3D_OF_DRAWN) continue;
        if ((it.flags & S3D_OF_DRAW) && it.repaintCount > 4) continue;
        fromDirty(it);
      }
      for (int32_t k = sortedCount; k < sortedCount + markedCount; ++k) {
        SceneDrawItem& it = items[k];
        if ((it.flags & (S3D_OF_DRAWN | S3D_OF_ERASE)) == S3D_OF_DRAWN &&
            !((it.flags & S3D_OF_DRAW) && it.repaintCount > 4))
          fromDirty(it);
        if ((it.flags & S3D_OF_DRAW) && it.repaintCount >= S3D_REPAINT_WHOLE)
          passOn(it.obj->drawn, sortedCount);
      }
      // Items are walked back to front. Whole items pass on their drawn rectangle, and
      // channel-changed items their repaint rectangle.
      for (int32_t k = sortedCount; k-- > 0;) {
        SceneDrawItem& it = items[k];
        const bool whole = (it.flags & S3D_OF_DRAW) && it.repaintCount >= S3D_REPAINT_WHOLE;
        if (whole)
          passOn(it.obj->drawn, k);
        else if (it.flags & S3D_OF_CHANNELS)
          passOn(it.rect, k);
      }
      // An item newly turned whole adds its drawn rectangle to the dirty list once, which can
      // reach further items. Each item flips its restored flag at most once, so the loop ends.
      for (int32_t k = 0; k < sortedCount + markedCount && !invalidated; ++k) {
        SceneDrawItem& it = items[k];
        if (restored[static_cast<size_t>(k)] || it.repaintCount < S3D_REPAINT_WHOLE) continue;
        restored[static_cast<size_t>(k)] = 1;
        again = true;
        const DibRect& r = it.obj->drawn;
        if (ddRectAdd(dirty, S3D_RECTS, r.x, r.y, r.w, r.h, vw, vh, DD_RECT_MERGE_AREA) < 0)
          invalidated = 1;
      }
    }
    for (int32_t k = sortedCount; k-- > 0 && !invalidated;) {
      SceneDrawItem& it = items[k];
      const bool whole = (it.flags & S3D_OF_DRAW) && it.repaintCount >= S3D_REPAINT_WHOLE;
      // An erased object that is not redrawn whole no longer has a picture on screen.
      if (!whole && (it.obj->flags & S3D_OF_ERASE)) it.obj->flags &= ~S3D_OF_DRAWN;
    }
    if (!invalidated)
      for (int32_t k = 0; k < sortedCount; ++k)
        items[k].obj->flags &= ~(S3D_OF_ERASE | S3D_OF_CHANGED | S3D_OF_PROC | S3D_OF_CHANNELS |
                                 S3D_OF_PROCGONE);
  }
  if (invalidated) {
    for (int32_t k = 0; k < drawCount; ++k) {
      SceneDrawItem& it = items[k];
      // With everything repainted, every drawn and not erased item repaints whole, and all object
      // state is reset for the next pass.
      if ((it.flags & (S3D_OF_DRAWN | S3D_OF_ERASE)) == S3D_OF_DRAWN) {
        it.flags |= S3D_OF_DRAW | S3D_OF_REDRAW;
        it.repaintCount = S3D_REPAINT_WHOLE;
      }
      it.obj->flags &= ~(S3D_OF_DRAWN | S3D_OF_ERASE | S3D_OF_CHANGED | S3D_OF_OUTDRAWN |
                         S3D_OF_PROC | S3D_OF_CHANNELS | S3D_OF_PROCGONE);
    }
  }

  int result = 0;
  if (display && colour) {
    // copied keeps this pass's dirty list, but only for a partial repaint.
    if (!invalidated && dirty && copied) {
      copied->count = dirty->count;
      copied->area = dirty->area;
      for (int32_t d = 0; d < dirty->count && d < S3D_RECTS; ++d) copied->rect[d] = dirty->rect[d];
    }
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    // A failed lock skips the copy but still reports regions and clears the dirty list. Update
    // keeps the error and repaints whole next time.
    result = LockWork(&bits, &pitch, 0);
    if (result == 0) {
      // An exception during the copy becomes ERR_INVDATA, and the surface is unlocked either way.
      result = excGuardWith(
          [&] {
            if (invalidated) {
              CopyToWork(bits, pitch, s3dViewport(*this));
            } else {
              for (int32_t d = 0; d < dirty->count && d < S3D_RECTS; ++d)
                CopyToWork(bits, pitch, dirty->rect[d]);
            }
            return 0;
          },
          [](int) { return static_cast<int>(ERR_INVDATA); });
      display->work->unlock();
    }
    if (scene) {
      if (invalidated) {
        // Regions are reported in destination coordinates, which means shifted by destX and destY.
        ddSceneInvalidate(scene, destX + vpX0, destY + vpY0, vw, vh);
      } else {
        for (int32_t d = 0; d < dirty->count && d < S3D_RECTS; ++d) {
          const DibRect& r = dirty->rect[d];
          ddSceneInvalidate(scene, destX + r.x, destY + r.y, r.w, r.h);
        }
      }
    }
  }
  if (dirty) ddRectListClear(dirty);
  return result;
}

// Resets each removed slot and appends it to the free list. The hide field links the list: it
// holds the next index, and -1 ends the list. When the top slot was freed, objMark drops past
// trailing empty slots.
void cScene3D::EndOfPass() {
  bool last = false;
  for (int32_t i = 0; i < objMark; ++i) {
    SceneObj& o = objs[i];
    if (!(o.flags & S3D_OF_REMOVED)) continue;
    o = SceneObj{};
    o.flags = 0;
    o.hide = -1;
    if (freeTail >= 0)
      objs[freeTail].hide = i;
    else
      freeHead = i;
    freeTail = i;
    if (i == objMark - 1) last = true;
  }
  if (last) {
    while (objMark > 0 && objs[objMark - 1].flags == 0) --objMark;
  }
}
