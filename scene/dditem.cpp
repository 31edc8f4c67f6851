// The pixel work of one item (sprites, parts, DIB and surface strips, with translation tables,
// masks, cluster colours and displacement noise), the item effect setters, and the frame and
// line items drawn by procedures.
#include <algorithm>

#include "display/ddblit.h"
#include "display/ddline.h"
#include "display/rledraw.h"
#include "scene/ddscene.h"
#include "scene/ddscene_internal.h"

using kv::DD_OK;
using kv::HResult;

namespace {

// Gathers what drawSprite needs for one draw: the scene, the item, the destination bits with pitch
// and bytes per pixel, the draw mode with its value, and the 16-bit table. In noise mode, bits and
// pitch point into the locked spare surface, and scratch points at the unchanged copy of the area
// being drawn.
struct Target {
  DdScene* s;
  DdItem* it;
  uint8_t* bits;
  int32_t pitch;
  int32_t bytes;  // per pixel
  int mode;
  int32_t value;
  const uint16_t* table16;
  // Noise: the scratch copy of the target area, at `scratchAt` of the view.
  const uint8_t* scratch = nullptr;
  int32_t scratchPitch = 0;
  DibRect scratchAt{};
};

// Draws the part `area` (view coordinates) of a sprite whose box lies at (boxX, boxY).
void drawSprite(const Target& t, const RleSprite* sp, int64_t boxX, int64_t boxY, DibRect area) {
  DdItem& it = *t.it;
  RleHeader h = rleReadHeader(sp);
  // The sprite's full extent in view coordinates. Only its intersection with area, held in r, is
  // drawn; col and row later give r's offset inside the sprite.
  DibRect box{static_cast<int32_t>(boxX), static_cast<int32_t>(boxY), h.width, h.height};
  DibRect r;
  if (!ddRectIsect(&r, &box, &area)) return;
  const uint8_t* mask = it.mask;
  // One mask bit per pixel, with each row rounded up to whole bytes, so a maskWidth of 13 gives a
  // stride of 2.
  ptrdiff_t maskStride = (int64_t{it.maskWidth} + 7) / 8;
  if (mask != nullptr) {
    // Only pixels on the mask plane: at or right of and below the item's position.
    DibRect plane{it.x, it.y, it.maskWidth, INT32_MAX - std::max(it.y, 0)};
    if (!ddRectIsect(&r, &r, &plane)) return;
  }
  int32_t col = r.x - box.x, row = r.y - box.y;
  // The pixel's offset on the mask plane, which rleDraw* uses to find the bit at (mx, my).
  int32_t mx = r.x - it.x, my = r.y - it.y;
  uint8_t* dst = t.bits + ptrdiff_t{r.y} * t.pitch + ptrdiff_t{r.x} * t.bytes;
  if (t.mode == DD_DRAW_NOISE) {
    // The scratch copy begins at scratchAt, so this is the background byte under (r.x, r.y). Noise
    // runs only at one byte per pixel, so x needs no scaling.
    const uint8_t* from = t.scratch + ptrdiff_t{r.y - t.scratchAt.y} * t.scratchPitch +
                          (r.x - t.scratchAt.x);
    rleDrawNoise(dst, t.pitch, from, t.scratchPitch, sp, col, row, r.w, r.h, t.value);
  } else if (t.bytes == 2) {
    rleDrawEx16(dst, t.pitch, sp, col, row, r.w, r.h, t.table16, mask, maskStride, mx, my);
  } else if (t.mode == DD_DRAW_CLUSTER) {
    // The cluster table is passed only while DD_ITEM_CLUSTERTABLE is set; otherwise rleDrawCluster
    // gets a null table.
    const uint8_t* table = (it.flags & DD_ITEM_CLUSTERTABLE) != 0 ? it.clusterTable : nullptr;
    rleDrawCluster(dst, t.pitch, sp, col, row, r.w, r.h, table, t.value, it.clusterCount, it.xlat,
                   mask, maskStride, mx, my);
  } else {
    rleDrawEx8(dst, t.pitch, sp, col, row, r.w, r.h, it.xlat, mask, maskStride, mx, my);
  }
}

// A sprite source is one sprite placed at the item's position plus its header offset. A parts
// source is an array read up to partCount or the first null sprite, whichever comes first. Parts
// with negative z are skipped, and each part adds its own offset to the item's.
void drawSprites(const Target& t, const void* frameSource, int32_t partCount, const DibRect& area) {
  const DdItem& it = *t.it;
  if ((it.flags & DD_SRC_SPRITES) != 0) {
    auto* sp = static_cast<const RleSprite*>(frameSource);
    if (sp == nullptr) return;
    RleHeader h = rleReadHeader(sp);
    drawSprite(t, sp, int64_t{it.x} + h.x, int64_t{it.y} + h.y, area);
    return;
  }
  auto* parts = static_cast<const RlePart*>(frameSource);
  if (parts == nullptr) return;
  for (int32_t k = 0; k < partCount && parts[k].sprite != nullptr; ++k) {
    const RlePart& e = parts[k];
    if (e.z < 0) continue;
    RleHeader h = rleReadHeader(e.sprite);
    drawSprite(t, e.sprite, int64_t{it.x} + e.x + h.x, int64_t{it.y} + e.y + h.y, area);
  }
}

// Marks an item and the children of a group.
template <class Change>
void forItemAndChildren(DdScene* s, int32_t id, Change&& change) {
  // Applies change and marks the redraw before descending. The child ids are walked from a copy,
  // and negative ids are skipped.
  DdItem* it = ddSceneItem(s, id);
  if (it == nullptr) return;
  change(*it);
  ddItemMarkRedraw(s, *it);
  std::vector<int32_t> children = it->children;
  for (int32_t c : children)
    if (c >= 0) forItemAndChildren(s, c, change);
}

// Effects are refused for a missing item, at a 16-bit work depth, and for callback items.
bool effectsApply(const DdScene* s, const DdItem* it) {
  return it != nullptr && s->display->workDepth != 16 && (it->flags & DD_ITEM_CALLBACK) == 0;
}

}  // namespace

// Copies the spare surface's rectangle (x, y, width, height) to the scratch surface's origin. The
// scratch only grows: each side becomes the larger of its old and requested size, so a later
// smaller copy reuses it.
int ddSceneScratchCopy(DdScene* s, int32_t x, int32_t y, int32_t width, int32_t height) {
  DdDisplay* d = s->display;
  if (s->scratchWidth < width || s->scratchHeight < height || !s->scratch) {
    int32_t w = std::max(s->scratchWidth, width), h = std::max(s->scratchHeight, height);
    // The old surface and its sizes are cleared before creating, so a failed creation leaves no
    // scratch and a zero size, and the next call tries again.
    s->scratch.reset();
    s->scratchWidth = s->scratchHeight = 0;
    kv::DevSurfaceDesc desc;
    desc.caps = kv::DDSCAPS_OFFSCREENPLAIN | kv::DDSCAPS_SYSTEMMEMORY;
    desc.width = w;
    desc.height = h;
    desc.hasFormat = true;
    desc.format = d->spare->format();
    HResult r = d->draw->createSurface(desc, &s->scratch);
    if (r != DD_OK) {
      s->scratch.reset();
      return r;
    }
    s->scratchWidth = w;
    s->scratchHeight = h;
  }
  DdRect from{x, y, x + width, y + height}, to{0, 0, width, height};
  // The second lambda restores the scratch and is given to ddRetry as its recovery step.
  return ddRetry(
      d, [&] { return s->scratch->blt(&to, d->spare.get(), &from, kv::DDBLT_WAIT, nullptr); },
      [&] { s->scratch->restore(); });
}

// Chooses the source by the item's flags: a surface blitted to the spare, a DIB copied into bits,
// or else RLE sprites or parts. It returns 0 when nothing is drawn or the draw completes, or an
// HResult from a blit or lock.
int ddItemDraw(DdScene* s, uint8_t* bits, int32_t pitch, DdItem* item, const void* frameSource,
               int32_t x, int32_t y, const DibRect& src, int32_t partCount, int layer, int mode,
               int32_t value) {
  DdDisplay* d = s->display;
  if (layer < 0 || layer >= DD_LAYERS) return 0;
  // The target, cut to the layer; the source moves with the cut.
  DibRect target{x, y, src.w, src.h}, bounds{s->layerRect[layer].left, s->layerRect[layer].top,
                                             s->layerRect[layer].width(),
                                             s->layerRect[layer].height()};
  // The source is shifted by the amount the cut removed. For example, x = -5, src.x = 0 and w = 20
  // with a layer left edge of 0 give a target at 0 with w = 15 and a from.x of 5.
  if (src.w < 1 || src.h < 1 || !ddRectIsect(&target, &target, &bounds)) return 0;
  DibRect from{src.x + (target.x - x), src.y + (target.y - y), target.w, target.h};
  const uint16_t* table16 = item->pixel16 ? item->pixel16.get() : d->pixel16.get();
  int32_t bytes = d->workPixelBytes;

  if ((item->flags & DD_SRC_SURFACE) != 0) {
    auto* sf = static_cast<kv::DevSurface*>(const_cast<void*>(frameSource));
    if (sf == nullptr) return 0;
    // Frames are stacked in equal bands of height divided by frameCount, and frame 0 is the last
    // band. With a height of 300 and 3 frames, fh is 100 and frame 0 starts at row 200.
    int32_t fh = sf->height() / item->frameCount;
    DibRect band{0, 0, sf->width(), fh}, cut;
    if (!ddRectIsect(&cut, &from, &band)) return 0;
    int32_t top = sf->height() - (item->frame + 1) * fh;
    DdRect sr{cut.x, top + cut.y, cut.x + cut.w, top + cut.y + cut.h};
    // The band cut can trim from further, so the destination moves by the same amount.
    int32_t tx = target.x + (cut.x - from.x), ty = target.y + (cut.y - from.y);
    DdRect dr{tx, ty, tx + cut.w, ty + cut.h};
    // The blit to the spare uses the source colour key. On recovery, every used item with a
    // surface source gets its surface restored, not just this one.
    return ddRetry(
        d,
        [&] { return d->spare->blt(&dr, sf, &sr, kv::DDBLT_WAIT | kv::DDBLT_KEYSRC, nullptr); },
        [&] {
          for (DdItem& it : s->items)
            if ((it.flags & DD_ITEM_USED) != 0 && (it.flags & DD_SRC_SURFACE) != 0 && it.source)
              static_cast<kv::DevSurface*>(const_cast<void*>(it.source))->restore();
        });
  }

  if ((item->flags & DD_SRC_DIB) != 0) {
    auto* dib = static_cast<const Dib*>(frameSource);
    if (dib == nullptr || bits == nullptr) return 0;
    auto rows = static_cast<int32_t>(dibRows(dib));
    int32_t fh = rows / item->frameCount;
    DibRect band{0, 0, dibWidth(dib), fh}, cut;
    if (!ddRectIsect(&cut, &from, &band)) return 0;
    int32_t top = rows - (item->frame + 1) * fh;
    const unsigned char* p0 = dibPixelPtr(dib, nullptr, cut.x, top + cut.y);
    // The pitch is measured as the distance between two rows' pointers, so it holds whatever the
    // DIB's row order and padding. A single row needs none.
    ptrdiff_t srcPitch = cut.h > 1 ? dibPixelPtr(dib, nullptr, cut.x, top + cut.y + 1) - p0 : 0;
    int32_t tx = target.x + (cut.x - from.x), ty = target.y + (cut.y - from.y);
    uint8_t* dst = bits + ptrdiff_t{ty} * pitch + ptrdiff_t{tx} * bytes;
    // At 2 bytes, palette indices go through table16 with the colour key. At 1 byte they are
    // copied with the key, and other depths draw nothing. The DIB path ignores mode.
    if (bytes == 2) {
      if (table16 != nullptr)
        dibRows8to16Key(dst, pitch, p0, srcPitch, cut.w, cut.h, table16, item->colourKey);
    } else if (bytes == 1) {
      memCopyKeyed(dst, pitch, p0, srcPitch, cut.w, cut.h, item->colourKey);
    }
    return 0;
  }

  Target t{s, item, bits, pitch, bytes, mode, value, table16};
  if (mode != DD_DRAW_NOISE) {
    // Sprites draw straight into the caller's bits, which need 1 or 2 bytes per pixel, and a table
    // at 2.
    if (bits == nullptr || (bytes != 1 && bytes != 2) || (bytes == 2 && table16 == nullptr))
      return 0;
    drawSprites(t, frameSource, partCount, target);
    return 0;
  }
  // Noise runs only at 8 bits and ignores the caller's bits. It first copies the target area to
  // the scratch, so it reads the untouched background while writing the spare over it.
  if (bytes != 1) return 0;
  HResult r = ddSceneScratchCopy(s, target.x, target.y, target.w, target.h);
  if (r != DD_OK) return r;
  uint8_t* scratch = nullptr;
  int32_t scratchPitch = 0;
  r = ddSurfLock(s->scratch.get(), &scratch, &scratchPitch, kv::DDLOCK_READONLY);
  if (r != DD_OK) return r;
  struct Unlock {
    kv::DevSurface* sf;
    ~Unlock() { sf->unlock(); }
  } unlockScratch{s->scratch.get()};
  uint8_t* out = nullptr;
  int32_t outPitch = 0;
  r = ddSurfLock(d->spare.get(), &out, &outPitch, kv::DDLOCK_WRITEONLY);
  if (r != DD_OK) return r;
  Unlock unlockOut{d->spare.get()};
  t.bits = out;
  t.pitch = outPitch;
  t.scratch = scratch;
  t.scratchPitch = scratchPitch;
  // Scratch pixel (0, 0) corresponds to the target's top-left corner.
  t.scratchAt = target;
  drawSprites(t, frameSource, partCount, target);
  return 0;
}

int ddItemSetXlat(DdScene* s, int32_t id, const uint8_t* table, const uint8_t** previous) {
  return excGuard(EXC_HERE, "ddItemSetXlat", [&]() -> int {
    DdSerial serial(s->display);
    DdItem* it = ddSceneItem(s, id);
    // The previous table is reported before the null check, giving null for a missing item.
    if (previous != nullptr) *previous = it != nullptr ? it->xlat : nullptr;
    if (it == nullptr) return 0;
    DdDisplay* d = s->display;
    if (d->workDepth == 16) {
      if (table == nullptr) {
        it->pixel16.reset();
      } else {
        // At 16 bits, a per-item table composes the xlat with the display's pixel16: entry i
        // becomes pixel16[table[i]], or 0 with no display table. A null table drops it, so
        // ddItemDraw falls back to the display's table.
        if (!it->pixel16) it->pixel16.reset(new uint16_t[256]());
        for (int i = 0; i < 256; ++i)
          it->pixel16[static_cast<size_t>(i)] = d->pixel16 ? d->pixel16.get()[table[i]] : 0;
      }
    }
    it->xlat = table;
    // Only a shown item is flagged to be erased and drawn again.
    if ((it->flags & DD_ITEM_SHOWN) != 0) it->flags |= DD_ITEM_DRAW | DD_ITEM_ERASE;
    return 0;
  });
}

int ddItemSetCluster(DdScene* s, int32_t id, int on, const uint8_t* table, int32_t first,
                     int32_t count) {
  DdSerial serial(s->display);
  DdItem* it = ddSceneItem(s, id);
  if (!effectsApply(s, it)) return 0;
  // The value returned is the previous cluster-table state of the named item only. The change
  // reaches every non-callback descendant.
  int previous = (it->flags & DD_ITEM_CLUSTERTABLE) != 0 ? 1 : 0;
  forItemAndChildren(s, id, [&](DdItem& x) {
    if ((x.flags & DD_ITEM_CALLBACK) != 0) return;
    // DD_ITEM_CLUSTER is set either way. Only DD_ITEM_CLUSTERTABLE follows on.
    x.flags |= DD_ITEM_CLUSTER;
    x.flags = on != 0 ? x.flags | DD_ITEM_CLUSTERTABLE : x.flags & ~DD_ITEM_CLUSTERTABLE;
    x.clusterTable = table;
    x.clusterFirst = first;
    x.clusterCount = count;
  });
  return previous;
}

int ddItemSetClusterColour(DdScene* s, int32_t id, int on, const uint8_t* table, int32_t first) {
  // A single cluster colour is a cluster of count 1.
  return ddItemSetCluster(s, id, on, table, first, 1);
}

int ddItemSetNoise(DdScene* s, int32_t id, int on, int32_t strength) {
  DdSerial serial(s->display);
  DdItem* it = ddSceneItem(s, id);
  if (!effectsApply(s, it)) return 0;
  int previous = (it->flags & DD_ITEM_NOISE) != 0 ? 1 : 0;
  forItemAndChildren(s, id, [&](DdItem& x) {
    if ((x.flags & DD_ITEM_CALLBACK) != 0) return;
    x.flags = on != 0 ? x.flags | DD_ITEM_NOISE : x.flags & ~DD_ITEM_NOISE;
    x.noise = strength;
  });
  return previous;
}

void ddItemSetMask(DdScene* s, int32_t id, const uint8_t* mask, int32_t maskWidth) {
  DdSerial serial(s->display);
  // Unlike the effect setters, the mask is set without the depth or callback checks, and a
  // negative width becomes 0.
  forItemAndChildren(s, id, [&](DdItem& x) {
    x.mask = mask;
    x.maskWidth = std::max(maskWidth, 0);
  });
}

int ddItemCreateFrame(DdScene* s, int32_t* id, int32_t z, int32_t styleCount,
                      const DdFrameStyle* styles) {
  return excGuard(EXC_HERE, "ddItemCreateFrame", [&]() -> int {
    DdSerial serial(s->display);
    int32_t made = -1;
    ddItemCreateCallback(s, &made, z, ddFrameItemDraw, 0, 0,
                         const_cast<DdFrameStyle*>(styles));
    // There is one frame per style, and at least one so that frame 0 exists. The frame number then
    // picks the style in ddFrameItemDraw.
    s->items[static_cast<size_t>(made)].frameCount = std::max(styleCount, 1);
    *id = made;
    return 0;
  });
}

int ddFrameItemDraw(DdDisplay* d, int32_t /*id*/, int32_t frame, int32_t x, int32_t y,
                    int32_t width, int32_t height, void* data) {
  const DdFrameStyle& st = static_cast<const DdFrameStyle*>(data)[frame];
  // Negative sizes extend left or up from x or y, and the edges are inclusive. A width of 10 at x
  // = 5 gives l = 5 and r = 14. A width of -10 gives l = -4 and r = 5.
  int64_t l = width < 0 ? int64_t{x} + width + 1 : x, r = width < 0 ? x : int64_t{x} + width - 1;
  int64_t t = height < 0 ? int64_t{y} + height + 1 : y,
          b = height < 0 ? y : int64_t{y} + height - 1;
  int32_t n = std::max(st.thickness, 1);
  // The raster operation, line pattern and gap colour are saved here and restored after the four
  // edges.
  int32_t rop = ddSetRop(d, 13);
  uint32_t pattern = ddSetLinePattern(d, st.top);
  int32_t gap = ddSetLineBkColor(d, st.gapColour);
  int first = 0;
  // Each edge runs clockwise and leaves its last n pixels to the next; an edge stops at its
  // first failing line.
  auto edge = [&](uint32_t pat, auto&& line) {
    ddSetLinePattern(d, pat);
    for (int32_t i = 0; i < n; ++i) {
      int e = excRun([&] { line(i); });
      if (e != 0) {
        if (first == 0) first = e;
        break;
      }
    }
  };
  auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // With l = 0, r = 9, t = 0, b = 9 and n = 2, the top draws rows 0 and 1 from x 0 to 7, the right
  // draws columns 9 and 8 from y 0 to 7, the bottom draws rows 9 and 8 from x 9 to 2, and the left
  // draws columns 0 and 1 from y 9 to 2.
  edge(st.top, [&](int32_t i) { ddLine(d, c(l), c(t + i), c(r - n), c(t + i), st.colour); });
  edge(st.right, [&](int32_t i) { ddLine(d, c(r - i), c(t), c(r - i), c(b - n), st.colour); });
  edge(st.bottom, [&](int32_t i) { ddLine(d, c(r), c(b - i), c(l + n), c(b - i), st.colour); });
  edge(st.left, [&](int32_t i) { ddLine(d, c(l + i), c(b), c(l + i), c(t + n), st.colour); });
  ddSetRop(d, rop);
  ddSetLinePattern(d, pattern);
  ddSetLineBkColor(d, gap);
  // The result is the first failing line's code, or 0.
  return first;
}

int ddLineItemDraw(DdDisplay* d, int32_t /*id*/, int32_t /*frame*/, int32_t /*x*/, int32_t /*y*/,
                   int32_t /*width*/, int32_t /*height*/, void* data) {
  const DdLineData& line = *static_cast<const DdLineData*>(data);
  // Frame and position are ignored. The endpoints come only from the item's data, and excRun's
  // code is returned.
  return excRun([&] { ddLine(d, line.x0, line.y0, line.x1, line.y1, line.colour); });
}
