// Scenes and their item tables: attaching to a display, layers, creating, placing, ordering,
// hiding and deleting items, and replacing their sources.
#include "scene/ddscene.h"

#include <algorithm>
#include <climits>

#include "display/ddblit.h"
#include "scene/ddscene_internal.h"

using kv::DD_OK;
using kv::HResult;

namespace {

// Queues the layer's whole rectangle in the scene's invalid list, so the next pass repaints all
// that the layer covers.
void layerInvalidate(DdScene* s, int layer) {
  const DdRect& r = s->layerRect[layer];
  ddSceneAddInvalid(s, r.left, r.top, r.width(), r.height());
}

// The largest full image over the frames: sprites, or parts plus their offsets.
void sourceSize(const DdItem& it, int32_t* w, int32_t* h) {
  *w = 0;
  *h = 0;
  // Widens the running maximum to hold a sprite's full size shifted by its part offset. For
  // example, a 20x10 sprite at offset (5, 3) makes the size at least 25x13. A null sprite adds
  // nothing.
  auto grow = [&](const RleSprite* sp, int32_t dx, int32_t dy) {
    if (sp == nullptr) return;
    RleHeader hd = rleReadHeader(sp);
    *w = std::max<int32_t>(*w, static_cast<int32_t>(hd.fullWidth) + dx);
    *h = std::max<int32_t>(*h, static_cast<int32_t>(hd.fullHeight) + dy);
  };
  if (it.source == nullptr) return;
  // A sprite table holds one sprite per frame, each placed at the item's origin.
  if ((it.flags & DD_SRC_SPRITES) != 0) {
    auto* t = static_cast<const RleSprite* const*>(it.source);
    for (int32_t f = 0; f < it.frameCount; ++f) grow(t[f], 0, 0);
  } else if ((it.flags & (DD_SRC_PARTS | DD_SRC_GROUP)) != 0) {
    auto* p = static_cast<const RlePart*>(it.source);
    for (int32_t f = 0; f < it.frameCount; ++f)
      for (int32_t k = 0; k < it.partCount; ++k) {
        // The part table is laid out frame by frame with partCount entries each, so part k of
        // frame f is entry f*partCount+k. The product is taken in 64 bits.
        const RlePart& e = p[int64_t{f} * it.partCount + k];
        // A null sprite ends that frame's parts, and later entries of the frame are not read.
        if (e.sprite == nullptr) break;
        grow(e.sprite, e.x, e.y);
      }
  }
}

// Sizes from a strip source (DIB or surface), or from the largest frame.
void takeSizes(DdItem& it, int32_t width, int32_t height) {
  int32_t w = 0, h = 0;
  bool strip = false;
  if ((it.flags & DD_SRC_DIB) != 0 && it.source != nullptr) {
    auto* dib = static_cast<const Dib*>(it.source);
    w = dibWidth(dib);
    // A DIB strip stacks its frames as bands of equal height. For example, 120 rows with 4 frames
    // gives bands 30 rows high.
    h = static_cast<int32_t>(dibRows(dib)) / it.frameCount;
    strip = true;
  } else if ((it.flags & DD_SRC_SURFACE) != 0 && it.source != nullptr) {
    auto* sf = static_cast<const kv::DevSurface*>(it.source);
    w = sf->width();
    h = sf->height() / it.frameCount;
    strip = true;
  }
  // A strip's size is fixed by its source, so the full, drawn and item sizes all take one band.
  if (strip) {
    it.fullWidth = it.drawnWidth = it.width = w;
    it.fullHeight = it.drawnHeight = it.height = h;
  }
  // A caller size overrides only the item size, and only when both dimensions are positive.
  // Otherwise sprite and part sources take their largest frame.
  if (width > 0 && height > 0) {
    it.width = width;
    it.height = height;
  } else if (!strip) {
    sourceSize(it, &it.width, &it.height);
  }
}

// True for the kinds that place treats apart from sprite sources: DIB and surface strips and
// caller-drawn items.
bool strip(const DdItem& it) {
  return (it.flags & (DD_SRC_DIB | DD_SRC_SURFACE | DD_ITEM_CALLBACK)) != 0;
}

// Declared ahead because moveItem and place call each other for the children of a group.
void place(DdScene* s, int32_t id, bool moved);

// Only a shown item is marked. An item still on the screen is both erased and drawn, while one not
// yet drawn just waits for the pass.
void markItem(DdScene* s, DdItem& it) {
  if ((it.flags & DD_ITEM_SHOWN) == 0) return;
  // An item not on the screen (never drawn, or on a hidden layer) is drawn whole by the pass.
  s->redraw = 1;
  if ((it.flags & DD_ITEM_DRAWN) != 0) it.flags |= DD_ITEM_DRAW | DD_ITEM_ERASE;
}

// Maps a requested frame to a frame index. -1 steps to the next frame and wraps to 0 after the
// last one. Other negative values keep the current frame, and values of 0 or more wrap by
// frameCount. With 4 frames and current frame 3, -1 gives 0 and 9 gives 1.
int32_t frameOf(const DdItem& it, int32_t frame) {
  if (frame == -1) return it.frame + 1 >= it.frameCount ? 0 : it.frame + 1;
  if (frame < 0) return it.frame;
  return frame % it.frameCount;
}

void moveItem(DdScene* s, int32_t id, int32_t frame, int32_t x, int32_t y) {
  DdItem* it = ddSceneItem(s, id);
  if (it == nullptr) return;
  // `moved` covers a change of frame as well as of position, so a new frame alone counts as a move
  // for place.
  bool moved = it->x != x || it->y != y;
  int32_t f = frameOf(*it, frame);
  moved = moved || f != it->frame;
  it->x = x;
  it->y = y;
  it->frame = f;
  // A hidden item only stores the new position and frame. A new item is shown by this first move,
  // which clears NEW.
  if ((it->flags & (DD_ITEM_NEW | DD_ITEM_SHOWN)) != 0) {
    it->flags &= ~DD_ITEM_NEW;
    place(s, id, moved);
  }
}

void place(DdScene* s, int32_t id, bool moved) {
  DdItem* it = &s->items[static_cast<size_t>(id)];
  // An item with neither a source nor a procedure is left as it is.
  if (it->source == nullptr && it->proc == nullptr) return;
  s->redraw = 1;
  // A sprite-kind item has its full size reset to -1 and is always erased.
  if (!strip(*it)) {
    it->fullWidth = -1;
    it->fullHeight = -1;
    it->flags |= DD_ITEM_SHOWN | DD_ITEM_ERASE;
  } else {
    it->flags |= DD_ITEM_SHOWN;
    // A DIB strip that is on the screen and neither moved nor changed frame keeps its pixels
    // without an erase. Every other strip or caller-drawn item erases its old area.
    bool keep = (it->flags & DD_SRC_DIB) != 0 && (it->flags & DD_ITEM_DRAWN) != 0 && !moved;
    if (!keep) it->flags |= DD_ITEM_ERASE;
    it->drawnX = it->x;
    it->drawnY = it->y;
  }
  // Each child is moved to the group's position plus its part's offset in the group's current
  // frame, and takes the group's frame.
  if ((it->flags & DD_SRC_GROUP) != 0 && it->source != nullptr) {
    std::vector<int32_t> children = it->children;
    auto* parts = static_cast<const RlePart*>(it->source);
    int64_t base = int64_t{it->frame} * it->partCount;
    int32_t gx = it->x, gy = it->y, gf = it->frame;
    for (size_t k = 0; k < children.size(); ++k) {
      int32_t c = children[k];
      if (c < 0) continue;
      // Child k uses part k of the current frame. For example, frame 2 with 5 parts a frame and k
      // = 1 reads entry 11.
      const RlePart& e = parts[base + static_cast<int64_t>(k)];
      moveItem(s, c, gf, gx + e.x, gy + e.y);
      DdItem* ch = ddSceneItem(s, c);
      // A child that moveItem did not place, being hidden and not new, is placed here, so that a
      // shown group shows every child.
      if (ch != nullptr && (ch->flags & (DD_ITEM_SHOWN | DD_ITEM_NEW)) == 0) place(s, c, true);
    }
    it = &s->items[static_cast<size_t>(id)];
  }
  // An item with an empty drawn size (0 in either dimension) is not asked to draw, only to erase.
  if (it->drawnWidth != 0 && it->drawnHeight != 0) it->flags |= DD_ITEM_DRAW;
}

// The z order is sorted by ascending z; within one z an item moving down stops at the first item
// that is not caller-drawn (an ordinary item) or at any item (a caller-drawn one), and one moving
// up likewise. So the items an item passes are those of the other z values between, plus the
// caller-drawn ones that lie next to it at its new z when it is ordinary: the place is found by
// a binary search and a short step over those.

int32_t zOf(const DdScene* s, int32_t position) {
  return s->items[static_cast<size_t>(s->zOrder[static_cast<size_t>(position)])].z;
}

bool callbackAt(const DdScene* s, int32_t position) {
  return (s->items[static_cast<size_t>(s->zOrder[static_cast<size_t>(position)])].flags &
          DD_ITEM_CALLBACK) != 0;
}

// The first position in [lo, hi) whose z is above `z` (`above`) or at least `z`.
int32_t zBound(const DdScene* s, int32_t lo, int32_t hi, int32_t z, bool above) {
  // Binary search over the sorted z order. For z values 1 1 3 3 5 and z = 3, it returns 2 when
  // `above` is false and 4 when it is true.
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t at = zOf(s, mid);
    if (above ? at <= z : at < z)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Where an item stands in the z order: its own number when that is still current, else found
// among the items of its z.
int32_t zPosition(const DdScene* s, int32_t slot) {
  const DdItem& it = s->items[static_cast<size_t>(slot)];
  const auto n = static_cast<int32_t>(s->zOrder.size());
  // The stored place is trusted only if the z order still holds this slot there.
  if (it.zIndex >= 0 && it.zIndex < n && s->zOrder[static_cast<size_t>(it.zIndex)] == slot)
    return it.zIndex;
  for (int32_t i = zBound(s, 0, n, it.z, false); i < n && zOf(s, i) == it.z; ++i)
    if (s->zOrder[static_cast<size_t>(i)] == slot) return i;
  // Not reached while the order is sorted; a plain search keeps the item's place all the same.
  const auto found = std::find(s->zOrder.begin(), s->zOrder.end(), slot);
  return static_cast<int32_t>(found - s->zOrder.begin());
}

// The items between two positions changed places: their numbers are put right before a pass
// reads them, once for all the moves since the last pass.
void zStale(DdScene* s, int32_t a, int32_t b) {
  // Only the bounds of the stale range are widened. Moves over 4..9 and then 2..5 leave 2..9 to
  // renumber.
  s->zStaleFrom = std::min({s->zStaleFrom, a, b});
  s->zStaleTo = std::max({s->zStaleTo, a, b});
}

// Releases the owned pointer table and its memory. The sprites it points to are not freed here.
void freeOwned(DdItem& it) {
  it.ownedSprites.clear();
  it.ownedSprites.shrink_to_fit();
}

void hideItem(DdScene* s, int32_t id) {
  DdItem* it = ddSceneItem(s, id);
  // Only a shown or new item changes. An item already on the screen is erased by the next pass.
  if (it == nullptr || (it->flags & (DD_ITEM_NEW | DD_ITEM_SHOWN)) == 0) return;
  s->redraw = 1;
  it->flags &= ~(DD_ITEM_SHOWN | DD_ITEM_NEW | DD_ITEM_DRAW);
  if ((it->flags & DD_ITEM_DRAWN) != 0) it->flags |= DD_ITEM_ERASE;
  // The children are hidden too, but they stay listed in the group.
  std::vector<int32_t> children = it->children;
  for (int32_t c : children)
    if (c >= 0) hideItem(s, c);
}

// The item is hidden first so that the pass erases what it drew. ddSceneItemAdd skips slots still
// marked DRAWN, so the slot is reused only after a pass has erased it.
void deleteItem(DdScene* s, int32_t id) {
  DdItem* it = ddSceneItem(s, id);
  if (it == nullptr) return;
  hideItem(s, id);
  it = &s->items[static_cast<size_t>(id)];
  it->flags &= ~DD_ITEM_USED;
  // The next search for a free slot starts no higher than this slot.
  s->freeFrom = std::min(s->freeFrom, static_cast<size_t>(id));
  freeOwned(*it);
  it->pixel16.reset();
  // The children are moved out before the recursion, which leaves the group's own list empty.
  std::vector<int32_t> children = std::move(it->children);
  it->children.clear();
  for (int32_t c : children)
    if (c >= 0) deleteItem(s, c);
}

// Sorts the drawn parts of each frame by descending z code (stable), up to the frame's end.
void sortParts(RlePart* parts, int32_t partCount, int32_t frameCount) {
  // For example, a frame with z codes 2, -1, 5 and then a null sprite becomes 5, -1, 2. The
  // negative code keeps its index.
  std::vector<size_t> at;
  std::vector<RlePart> drawn;
  for (int32_t f = 0; f < frameCount; ++f) {
    RlePart* frame = parts + int64_t{f} * partCount;
    at.clear();
    drawn.clear();
    // Parts are read up to the first null sprite. Negative codes are left out of the sort and keep
    // their places.
    for (int32_t k = 0; k < partCount && frame[k].sprite != nullptr; ++k)
      if (frame[k].z >= 0) {
        at.push_back(static_cast<size_t>(k));
        drawn.push_back(frame[k]);
      }
    // The sort is stable, so parts with equal z keep their order.
    std::stable_sort(drawn.begin(), drawn.end(),
                     [](const RlePart& a, const RlePart& b) { return a.z > b.z; });
    for (size_t i = 0; i < at.size(); ++i) frame[at[i]] = drawn[i];
  }
}

// Gives a child item an owned table of one sprite per frame.
void setChildSprites(DdScene* s, int32_t id, std::vector<const RleSprite*>&& table,
                     int32_t frameCount, int32_t width, int32_t height) {
  DdItem& it = s->items[static_cast<size_t>(id)];
  // The child owns its table, and source points at that vector's data. The data stays valid until
  // ownedSprites is replaced or freed.
  it.ownedSprites = std::move(table);
  it.flags = (it.flags & ~DD_SRC_MASK) | DD_SRC_SPRITES | DD_SRC_OWNED;
  it.frameCount = frameCount;
  it.source = it.ownedSprites.data();
  it.partCount = 0;
  takeSizes(it, width, height);
  // A shown child is moved in place so that its new sprites are drawn. A hidden one restarts at
  // frame 0.
  if ((it.flags & DD_ITEM_SHOWN) != 0) {
    moveItem(s, id, it.frame, it.x, it.y);
  } else {
    it.frame = 0;
    it.lastFrame = 0;
  }
}

// The children of a group from its part table: every frame is checked before anything changes.
void makeChildren(DdScene* s, int32_t id, RlePart* parts, int32_t partCount, int32_t frameCount,
                  int32_t width, int32_t height) {
  // Counts the parts of frame f that come before its first null sprite.
  auto frameEnd = [&](int32_t f) {
    int32_t k = 0;
    while (k < partCount && parts[int64_t{f} * partCount + k].sprite != nullptr) ++k;
    return k;
  };
  // Each negative code in frame 0 must come back with the same code at the same index in every
  // later frame that reaches that index. Otherwise ERR_INVDATA is thrown before anything changes.
  // For example, -3 at index 2 of frame 0 and -4 at index 2 of frame 1 throws.
  for (int32_t k = 0; k < partCount; ++k) {
    int16_t code = parts[k].z;
    if (code >= 0 || k >= frameEnd(0)) continue;
    for (int32_t f = 1; f < frameCount; ++f)
      if (k < frameEnd(f) && parts[int64_t{f} * partCount + k].z != code) EXC_THROW(ERR_INVDATA);
  }
  std::vector<int32_t> old = s->items[static_cast<size_t>(id)].children;
  // One entry per part index: the child's id, or -1 where the part is not a child.
  std::vector<int32_t> made(static_cast<size_t>(partCount), -1);
  std::vector<int32_t> fresh;
  try {
    for (int32_t k = 0; k < partCount; ++k) {
      int16_t code = parts[k].z;
      int32_t had = k < static_cast<int32_t>(old.size()) ? old[static_cast<size_t>(k)] : -1;
      // Only negative codes among frame 0's parts make children. The other parts are drawn by the
      // group itself.
      if (code >= 0 || k >= frameEnd(0)) continue;
      std::vector<const RleSprite*> table(static_cast<size_t>(frameCount));
      // A frame whose parts end before k gives the child an empty frame.
      for (int32_t f = 0; f < frameCount; ++f)
        table[static_cast<size_t>(f)] =
            k < frameEnd(f) ? parts[int64_t{f} * partCount + k].sprite : nullptr;
      // An existing child at this index is reused with its new sprites and z (the code negated),
      // so its id stays the same.
      if (had >= 0 && ddSceneItem(s, had) != nullptr) {
        setChildSprites(s, had, std::move(table), frameCount, width, height);
        ddItemSetZ(s, had, -code);
        made[static_cast<size_t>(k)] = had;
        continue;
      }
      // Otherwise a child is made with owned sprites, no z and no caller size.
      int32_t child = ddSceneItemAdd(s, DD_SRC_SPRITES | DD_SRC_OWNED, frameCount, nullptr, 0,
                                     -1, 0, 0);
      // Children made by this call are kept in `fresh` so that a failure can delete them.
      fresh.push_back(child);
      setChildSprites(s, child, std::move(table), frameCount, width, height);
      ddItemSetZ(s, child, -code);
      // The group is read again after the add, because the add may grow the item table and move
      // the group's record.
      const DdItem& g = s->items[static_cast<size_t>(id)];
      int on = (g.flags & DD_ITEM_CLUSTERTABLE) != 0;
      int32_t noise = g.noise, first = g.clusterFirst, layer = g.layer, maskWidth = g.maskWidth;
      uint32_t gflags = g.flags;
      const uint8_t* table8 = g.clusterTable;
      const uint8_t* mask = g.mask;
      // The child takes the group's effect (noise before cluster colour), its layer and its mask.
      if ((gflags & DD_ITEM_NOISE) != 0)
        ddItemSetNoise(s, child, 1, noise);
      else if ((gflags & DD_ITEM_CLUSTER) != 0)
        ddItemSetClusterColour(s, child, on, table8, first);
      DdItem& c = s->items[static_cast<size_t>(child)];
      c.layer = layer;
      c.effLayer = ddItemLayerOf(s, c);
      c.mask = mask;
      c.maskWidth = maskWidth;
      made[static_cast<size_t>(k)] = child;
    }
  } catch (...) {
    for (int32_t c : fresh) deleteItem(s, c);
    throw;
  }
  // Old children that no part keeps go.
  for (size_t k = 0; k < old.size(); ++k) {
    int32_t c = old[k];
    if (c < 0) continue;
    // An old child that no part kept, judged by id, is deleted.
    if (std::find(made.begin(), made.end(), c) == made.end()) deleteItem(s, c);
  }
  s->items[static_cast<size_t>(id)].children = std::move(made);
}

}  // namespace

const DdItem* ddSceneItemAt(const DdScene* s, int32_t id) {
  // Returns null for an id out of range and for a slot not in use, which includes a deleted slot
  // still on the screen.
  if (id < 0 || static_cast<size_t>(id) >= s->items.size()) return nullptr;
  const DdItem& it = s->items[static_cast<size_t>(id)];
  return (it.flags & DD_ITEM_USED) != 0 ? &it : nullptr;
}

DdItem* ddSceneItem(DdScene* s, int32_t id) {
  if (ddSceneItemAt(s, id) == nullptr) return nullptr;
  // An item looked up to be changed is visited by the next pass.
  ddSceneTouch(s, id);
  return &s->items[static_cast<size_t>(id)];
}

void ddSceneTouch(DdScene* s, int32_t id) {
  DdItem& it = s->items[static_cast<size_t>(id)];
  // The pending flag keeps each id in the pending list only once, however often it is touched
  // before a pass.
  if (it.pending) return;
  it.pending = true;
  s->pending.push_back(id);
}

void ddSceneAddInvalid(DdScene* s, int32_t x, int32_t y, int32_t width, int32_t height) {
  s->redraw = 1;
  // Once a full redraw is due, rectangles are no longer collected. When the list cannot take a
  // rectangle (ddRectAdd returns below 0), the whole view is redrawn instead.
  if (s->redrawAll != 0) return;
  if (ddRectAdd(&s->invalid, DD_SCENE_RECTS, x, y, width, height, s->viewWidth, s->viewHeight,
                DD_RECT_MERGE_AREA) < 0)
    s->redrawAll = 1;
}

bool ddSceneNotRendering(const DdScene* s) {
  // Returns true when no pass is running. Otherwise it raises ERR_PARAM and answers false.
  if (!s->rendering) return true;
  EXC_RAISE(ERR_PARAM);
  return false;
}

void ddSceneReserve(DdScene* s, size_t more) {
  if (s == nullptr) return;
  const size_t want = s->items.size() + more;
  s->items.reserve(want);
  s->zOrder.reserve(want);
  // The pending list is grown by `more` beyond its current size, not beyond the item count.
  s->pending.reserve(s->pending.size() + more);
}

int32_t ddSceneItemAdd(DdScene* s, uint32_t flags, int32_t frameCount, const void* source,
                       int32_t colourKey, int32_t z, int32_t width, int32_t height) {
  // Items cannot be added while a pass runs.
  if (!ddSceneNotRendering(s)) EXC_THROW(ERR_PARAM);
  // A DIB source must be 8-bit.
  if ((flags & DD_SRC_DIB) != 0 && source != nullptr &&
      dibBitCount(static_cast<const Dib*>(source)) != 8)
    EXC_THROW(DIB_ERR_DEPTH);
  // The first free slot, as a search from slot 0 finds it: the slots below freeFrom are taken.
  size_t slot = std::min(s->freeFrom, s->items.size());
  // A slot still marked DRAWN after a delete is skipped until a pass has erased it.
  while (slot < s->items.size() &&
         (s->items[slot].flags & (DD_ITEM_USED | DD_ITEM_DRAWN)) != 0)
    ++slot;
  // This slot is now taken, so the next search starts after it.
  s->freeFrom = slot + 1;
  if (slot == s->items.size()) {
    // The table grows by half of itself, so that many adds move the slots a few times only.
    if (s->items.size() == s->items.capacity()) {
      // The capacity grows to at least 16 and then by half each time: 16, 24, 36.
      const size_t capacity = std::max<size_t>(16, s->items.size() + s->items.size() / 2);
      s->items.reserve(capacity);
      s->zOrder.reserve(capacity);
    }
    s->items.emplace_back();
    DdItem& it = s->items.back();
    it.id = it.zIndex = static_cast<int32_t>(slot);
    // A new slot is appended to the z order with the largest z, so it sorts last until it is given
    // a z.
    it.z = INT32_MAX;
    s->zOrder.push_back(static_cast<int32_t>(slot));
  } else {
    // A reused slot is reset but keeps its id, z, place in the order and pending mark, because the
    // z order and the pending list still refer to it.
    DdItem& it = s->items[slot];
    int32_t keepId = it.id, keepZ = it.z, keepIndex = it.zIndex;
    bool keepPending = it.pending;
    it = DdItem{};
    it.id = keepId;
    it.z = keepZ;
    it.zIndex = keepIndex;
    it.pending = keepPending;
  }
  DdItem& it = s->items[slot];
  ddSceneTouch(s, static_cast<int32_t>(slot));
  it.colourKey = colourKey;
  // At least one frame, which also keeps the band division in takeSizes from dividing by zero.
  it.frameCount = std::max(frameCount, 1);
  it.source = source;
  // Layer -2: the layer whose z equals the item's z, else layer 1.
  it.layer = -2;
  // Only the source bits of the caller's flags are kept. NEW stays set until the first move.
  it.flags = (flags & DD_SRC_MASK) | DD_ITEM_USED | DD_ITEM_CREATED | DD_ITEM_NEW;
  takeSizes(it, width, height);
  auto id = static_cast<int32_t>(slot);
  // A negative z leaves the item at the end of the order with z INT32_MAX.
  if (z >= 0) ddItemSetZ(s, id, z);
  s->items[slot].effLayer = ddItemLayerOf(s, s->items[slot]);
  return id;
}

void ddSceneDeleteItem(DdScene* s, int32_t id) { deleteItem(s, id); }

int ddSceneCreate(DdScene** out, DdDisplay* d) {
  *out = nullptr;
  // On failure *out stays null, and the unfinished scene is destroyed through its DdScenePtr.
  return excGuard(EXC_HERE, "ddSceneCreate", [&]() -> int {
    DdScenePtr s(new DdScene());
    ddSceneAttach(s.get(), d);
    *out = s.release();
    return 0;
  });
}

int ddSceneAttach(DdScene* s, DdDisplay* d) {
  return excGuard(EXC_HERE, "ddSceneAttach", [&]() -> int {
    DdSerial serial(d);
    // Without a work surface the scene is left as it is, and 0 is returned.
    if (!d->work) return 0;
    // The spare made by the earlier exchange is released.
    if (s->display != nullptr && s->display->sceneCopy != 0) {
      s->display->spare.reset();
      s->display->sceneCopy = 0;
    }
    s->scratch.reset();
    s->scratchWidth = s->scratchHeight = 0;
    s->viewWidth = d->work->width();
    s->viewHeight = d->work->height();
    s->display = d;
    kv::DevSurfaceDesc desc;
    desc.caps = kv::DDSCAPS_OFFSCREENPLAIN;
    // The copy goes in system memory when the work surface is not in video memory, when the
    // display asks for a system-memory spare, or in the deep-screen state.
    if (!d->work->inVideoMemory() || (d->modeFlags & DD_MODE_SYSMEM_SPARE) != 0 ||
        (d->state & DD_STATE_DEEPSCREEN) != 0)
      desc.caps |= kv::DDSCAPS_SYSTEMMEMORY;
    desc.width = s->viewWidth;
    desc.height = s->viewHeight;
    desc.hasFormat = true;
    desc.format = d->work->format();
    std::shared_ptr<kv::DevSurface> copy;
    HResult r = d->draw->createSurface(desc, &copy);
    if (r != DD_OK) EXC_THROW(r);
    if (d->workDepth == 8 && d->palette) copy->setPalette(d->palette);
    // The copy starts with the current screen contents, blitted with ddRetry.
    r = ddRetry(d, [&] { return copy->blt(nullptr, d->work.get(), nullptr, kv::DDBLT_WAIT, nullptr); });
    if (r != DD_OK) EXC_THROW(r);
    // After the exchange, every display primitive draws into the copy.
    d->spare = std::move(d->work);
    d->work = std::move(copy);
    d->sceneCopy = 1;
    ddUpdateHwBlt(d);
    s->viewX = s->viewY = 0;
    // Every layer covers the whole view, is visible and unscrolled. Layer 0 matches z 0, and the
    // others match no z at first.
    for (int l = 0; l < DD_LAYERS; ++l) {
      s->layerRect[l] = DdRect{0, 0, s->viewWidth, s->viewHeight};
      s->layerZ[l] = l == 0 ? 0 : -1;
      s->layerVisible[l] = 1;
      s->layerScroll[l] = DdPoint{0, 0};
      s->layerChanged[l] = 0;
    }
    // Everything is repainted on the next pass, without the pending-list shortcut.
    s->redraw = 1;
    s->redrawAll = 1;
    s->tracked = false;
    return 0;
  });
}

void ddSceneDestroy(DdScene* s) {
  if (s == nullptr) return;
  excRun([&] {
    // Each item still in use is deleted, and its children with it.
    for (size_t id = 0; id < s->items.size(); ++id)
      if ((s->items[id].flags & DD_ITEM_USED) != 0) deleteItem(s, static_cast<int32_t>(id));
  });
  if (DdDisplay* d = s->display) {
    DdSerial serial(d);
    // Only an exchange still in force is undone: a mode set since has made new surfaces.
    if (d->sceneCopy != 0 && d->work && d->spare) {
      std::swap(d->work, d->spare);
      d->spare.reset();
      d->sceneCopy = 0;
      ddUpdateHwBlt(d);
    }
  }
  delete s;
}

void ddSceneInvalidate(DdScene* s, int32_t x, int32_t y, int32_t width, int32_t height) {
  DdSerial serial(s->display);
  // The rectangle is shifted by the top layer's scroll. With a scroll of (5, 0), x = 10 is queued
  // as 15.
  const DdPoint& sc = s->layerScroll[DD_LAYERS - 1];
  ddSceneAddInvalid(s, x + sc.x, y + sc.y, width, height);
}

int ddSceneLayerShow(DdScene* s, int layer, int on) {
  // An out-of-range layer returns 0 and changes nothing. Otherwise the previous visibility is
  // returned.
  if (layer < 0 || layer >= DD_LAYERS) return 0;
  DdSerial serial(s->display);
  int previous = s->layerVisible[layer];
  s->layerVisible[layer] = on != 0 ? 1 : 0;
  s->tracked = false;
  // Either way the layer's items appear or go: its area is repainted.
  if (previous != s->layerVisible[layer]) layerInvalidate(s, layer);
  return previous;
}

void ddSceneLayerScroll(DdScene* s, int layer, int32_t x, int32_t y, DdPoint* previous) {
  // A negative layer means the top layer, 10. Nothing is invalidated here: the layer is only
  // flagged as changed.
  if (layer < 0) layer = DD_LAYERS - 1;
  if (layer >= DD_LAYERS) return;
  if (previous != nullptr) *previous = s->layerScroll[layer];
  s->layerScroll[layer] = DdPoint{x, y};
  s->layerChanged[layer] = 1;
  s->tracked = false;
  s->redraw = 1;
}

void ddSceneSetHooks(DdScene* s, DdSceneHooks* hooks) {
  DdSerial serial(s->display);
  // New hooks change how the background is copied, so the whole view is redrawn.
  s->hooks = hooks;
  s->tracked = false;
  s->redraw = 1;
  s->redrawAll = 1;
}

int ddItemCreate(DdScene* s, int32_t* id, int32_t z, int32_t frameCount, const void* source,
                 uint32_t flags, int32_t width, int32_t height, int32_t colourKey) {
  return excGuard(EXC_HERE, "ddItemCreate", [&]() -> int {
    DdSerial serial(s->display);
    *id = ddSceneItemAdd(s, flags & DD_SRC_MASK, frameCount, source, colourKey, z, width, height);
    return 0;
  });
}

int ddItemCreateGroup(DdScene* s, int32_t* id, int32_t z, int32_t partCount, int32_t frameCount,
                      RlePart* parts, int32_t width, int32_t height) {
  return excGuard(EXC_HERE, "ddItemCreateGroup", [&]() -> int {
    DdSerial serial(s->display);
    // The empty item is given its parts by ddItemSetSource. If that throws, the item is deleted
    // and the error goes on.
    int32_t made = ddSceneItemAdd(s, DD_SRC_GROUP, frameCount, nullptr, 0, z, width, height);
    try {
      ddItemSetSource(s, made, partCount, frameCount, parts, DD_SRC_GROUP, width, height);
    } catch (...) {
      deleteItem(s, made);
      throw;
    }
    *id = made;
    return 0;
  });
}

int ddItemCreateCallback(DdScene* s, int32_t* id, int32_t z, DdItemProc proc, int32_t width,
                         int32_t height, void* data) {
  return excGuard(EXC_HERE, "ddItemCreateCallback", [&]() -> int {
    DdSerial serial(s->display);
    // The item is added with no z (-1). It is given its z only after CALLBACK is set, so that
    // ddItemSetZ orders it by the rule for caller-drawn items.
    int32_t made = ddSceneItemAdd(s, 0, 1, nullptr, 0, -1, 0, 0);
    DdItem& it = s->items[static_cast<size_t>(made)];
    it.flags |= DD_ITEM_CALLBACK;
    it.proc = proc;
    it.data = data;
    it.fullWidth = it.drawnWidth = it.width = width;
    it.fullHeight = it.drawnHeight = it.height = height;
    if (z >= 0) ddItemSetZ(s, made, z);
    *id = made;
    return 0;
  });
}

int ddItemSetSource(DdScene* s, int32_t id, int32_t partCount, int32_t frameCount,
                    const void* source, uint32_t flags, int32_t width, int32_t height) {
  return excGuard(EXC_HERE, "ddItemSetSource", [&]() -> int {
    DdSerial serial(s->display);
    DdItem* it = ddSceneItem(s, id);
    // Missing items, caller-drawn items and a null source are ignored, and 0 is returned.
    if (it == nullptr || (it->flags & DD_ITEM_CALLBACK) != 0 || source == nullptr) return 0;
    frameCount = std::max(frameCount, 1);
    uint32_t kind = flags & DD_SRC_MASK;
    if ((kind & DD_SRC_DIB) != 0 && dibBitCount(static_cast<const Dib*>(source)) != 8)
      EXC_THROW(DIB_ERR_DEPTH);
    auto* parts = static_cast<RlePart*>(const_cast<void*>(source));
    // A group of one part whose z code is not negative makes no children, so it is treated as a
    // plain part table.
    if ((kind & DD_SRC_GROUP) != 0 && partCount == 1 && parts[0].z >= 0)
      kind = (kind & ~DD_SRC_GROUP) | DD_SRC_PARTS;
    uint32_t oldKind = it->flags & DD_SRC_MASK;
    if ((kind & DD_SRC_GROUP) != 0) {
      partCount = std::max(partCount, 0);
      // The children are made before the sort, because they are filed by the parts' indices as
      // given.
      makeChildren(s, id, parts, partCount, frameCount, width, height);
      sortParts(parts, partCount, frameCount);
    } else if ((kind & DD_SRC_PARTS) != 0) {
      sortParts(parts, partCount, frameCount);
    }
    it = &s->items[static_cast<size_t>(id)];
    // When the old source was a group or owned, its children go if the new source is not a group,
    // and the owned table is freed.
    if ((oldKind & (DD_SRC_GROUP | DD_SRC_OWNED)) != 0) {
      if ((kind & DD_SRC_GROUP) == 0) {
        std::vector<int32_t> children = std::move(it->children);
        it->children.clear();
        for (int32_t c : children)
          if (c >= 0) deleteItem(s, c);
        it = &s->items[static_cast<size_t>(id)];
      }
      freeOwned(*it);
    }
    it->flags = (it->flags & ~DD_SRC_MASK) | kind;
    it->frameCount = frameCount;
    it->source = source;
    it->partCount = (kind & (DD_SRC_PARTS | DD_SRC_GROUP)) != 0 ? partCount : 0;
    takeSizes(*it, width, height);
    if ((it->flags & DD_ITEM_SHOWN) != 0) {
      // The frame is wrapped to the new count (frame 5 with 4 new frames gives 1). The -100 makes
      // moveItem always see a change of frame.
      int32_t f = it->frame % it->frameCount;
      it->frame = -100;  // a new source is always redrawn
      moveItem(s, id, f, it->x, it->y);
    } else {
      it->frame = 0;
      it->lastFrame = 0;
    }
    return 0;
  });
}

void ddItemSetZ(DdScene* s, int32_t id, int32_t z) {
  DdSerial serial(s->display);
  DdItem* it = ddSceneItem(s, id);
  if (it == nullptr) return;
  const bool callback = (it->flags & DD_ITEM_CALLBACK) != 0;
  const auto n = static_cast<int32_t>(s->zOrder.size());
  const int32_t from = zPosition(s, id);
  // Down past the greater z values, and for an ordinary item the caller-drawn ones of its z.
  int32_t to = zBound(s, 0, from, z, true);
  if (!callback)
    while (to > 0 && zOf(s, to - 1) == z && callbackAt(s, to - 1)) --to;
  if (to == from) {
    // Else up past the smaller z values, and so on.
    int32_t end = zBound(s, from + 1, n, z, false);
    if (!callback)
      while (end < n && zOf(s, end) == z && callbackAt(s, end)) ++end;
    to = end - 1;
  }
  it->z = z;
  if (to != from) {
    const auto at = s->zOrder.begin();
    // The rotation shifts the items in between by one place, which leaves their zIndex stale.
    if (to < from)
      std::rotate(at + to, at + from, at + from + 1);
    else
      std::rotate(at + from, at + from + 1, at + to + 1);
    zStale(s, from, to);
    it->zIndex = to;
    // A new place in the order changes what covers what: the item is redrawn.
    markItem(s, *it);
    if ((it->flags & DD_ITEM_SHOWN) != 0) s->redraw = 1;
  }
  // Layers -1 and -2 follow the layers' z values, so a new z can change the effective layer.
  int32_t layer = ddItemLayerOf(s, *it);
  if (layer != it->effLayer) {
    it->effLayer = layer;
    markItem(s, *it);
  }
}

void ddSceneNumberZ(DdScene* s) {
  const auto n = static_cast<int32_t>(s->zOrder.size());
  // Renumbers only the stale range, then marks the range empty.
  for (int32_t i = std::max(s->zStaleFrom, 0); i <= s->zStaleTo && i < n; ++i)
    s->items[static_cast<size_t>(s->zOrder[static_cast<size_t>(i)])].zIndex = i;
  s->zStaleFrom = INT32_MAX;
  s->zStaleTo = -1;
}

int32_t ddItemGetZ(const DdScene* s, int32_t id) {
  const DdItem* it = ddSceneItemAt(s, id);
  // -1 for a missing item.
  return it == nullptr ? -1 : it->z;
}

int ddItemLayerOf(const DdScene* s, const DdItem& it) {
  // Layers 0 and above are capped at 10, while the z match only looks at layers 0..9. With
  // layerZ[2] = 7, an item at layer -2 with z 7 is on layer 2.
  if (it.layer >= 0) return std::min(it.layer, DD_LAYERS - 1);
  if (it.layer == -1 || it.layer == -2) {
    for (int l = 0; l < DD_LAYERS - 1; ++l)
      if (s->layerZ[l] == it.z) return l;
    return it.layer == -2 ? 1 : -1;
  }
  return DD_LAYERS - 1;
}

int ddItemSetLayer(DdScene* s, int32_t id, int layer) {
  DdSerial serial(s->display);
  DdItem* it = ddSceneItem(s, id);
  // -3 for a missing item. Otherwise the previous requested layer is returned.
  if (it == nullptr) return -3;
  int previous = it->layer;
  it->layer = std::min(layer, DD_LAYERS - 1);
  int eff = ddItemLayerOf(s, *it);
  if (eff != it->effLayer) {
    it->effLayer = eff;
    markItem(s, *it);
  }
  std::vector<int32_t> children = it->children;
  for (int32_t c : children)
    if (c >= 0) ddItemSetLayer(s, c, layer);
  return previous;
}

void ddItemSetSize(DdScene* s, int32_t id, int32_t width, int32_t height) {
  DdSerial serial(s->display);
  DdItem* it = ddSceneItem(s, id);
  // Only caller-drawn items can be resized. Sizes of other kinds come from their sources.
  if (it == nullptr || (it->flags & DD_ITEM_CALLBACK) == 0) return;
  it->fullWidth = it->drawnWidth = it->width = width;
  it->fullHeight = it->drawnHeight = it->height = height;
  markItem(s, *it);
  if ((it->flags & DD_ITEM_SHOWN) != 0) {
    it->flags |= DD_ITEM_DRAW | DD_ITEM_ERASE;
    s->redraw = 1;
  }
}

int ddItemMove(DdScene* s, int32_t id, int32_t frame, int32_t x, int32_t y) {
  return excGuard(EXC_HERE, "ddItemMove", [&]() -> int {
    DdSerial serial(s->display);
    moveItem(s, id, frame, x, y);
    return 0;
  });
}

int ddItemShow(DdScene* s, int32_t id) {
  return excGuard(EXC_HERE, "ddItemShow", [&]() -> int {
    DdSerial serial(s->display);
    DdItem* it = ddSceneItem(s, id);
    // A new item is left for its first move to show, and an item already shown is left as it is.
    if (it == nullptr || (it->flags & (DD_ITEM_NEW | DD_ITEM_SHOWN)) != 0) return 0;
    place(s, id, true);
    return 0;
  });
}

void ddItemHide(DdScene* s, int32_t id) {
  DdSerial serial(s->display);
  hideItem(s, id);
}

void ddItemDelete(DdScene* s, int32_t id) {
  DdSerial serial(s->display);
  // Outside a pass the item and its children are deleted. During a pass ddSceneNotRendering raises
  // ERR_PARAM.
  if (ddSceneNotRendering(s)) deleteItem(s, id);
}

int ddItemShowsAt(const DdScene* s, int32_t id, int32_t frame, int32_t x, int32_t y) {
  const DdItem* it = ddSceneItemAt(s, id);
  // True only for a shown item that is not new, at the same position and the same resolved frame,
  // so the move would change nothing.
  return it != nullptr && (it->flags & (DD_ITEM_NEW | DD_ITEM_SHOWN)) == DD_ITEM_SHOWN &&
                 it->frameCount > 0 && it->x == x && it->y == y && frameOf(*it, frame) == it->frame
             ? 1
             : 0;
}

int ddItemIsShown(const DdScene* s, int32_t id) {
  const DdItem* it = ddSceneItemAt(s, id);
  return it != nullptr && (it->flags & DD_ITEM_SHOWN) != 0 ? 1 : 0;
}

// Makes markItem callable from outside this file.
void ddItemMarkRedraw(DdScene* s, DdItem& it) { markItem(s, it); }
