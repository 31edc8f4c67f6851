// The render pass: which items changed, which areas are restored from the background, which
// items are redrawn where, the drawing in depth order into the composition surface, and the
// present of the dirty areas.
#include <algorithm>
#include <climits>
#include <queue>
#include <utility>
#include <vector>

#include "display/ddblit.h"
#include "display/rledraw.h"
#include "scene/ddscene.h"
#include "scene/ddscene_internal.h"

using kv::DD_OK;
using kv::HResult;

namespace {

// Spread rounds before the pass gives up on partial work and repaints everything.
constexpr int kSpreadLimit = 100000;

DibRect rectOf(const DdRect& r) { return DibRect{r.left, r.top, r.width(), r.height()}; }

bool ownWhole(const DdItem& it) { return ddRectListOverflowed(&it.own, DD_ITEM_RECTS); }
void setWhole(DdItem& it) { ddRectListOverflow(&it.own, DD_ITEM_RECTS); }

DibRect drawnBox(const DdItem& it) { return {it.drawnX, it.drawnY, it.drawnWidth, it.drawnHeight}; }

// The drawn box of the current frame of a sprite-kind item, at its (view) position.
void frameBox(DdItem& it) {
  it.fullWidth = it.fullHeight = 0;
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  auto add = [&](const RleSprite* sp, int32_t dx, int32_t dy) {
    RleHeader h = rleReadHeader(sp);
    it.fullWidth = std::max<int32_t>(it.fullWidth, static_cast<int32_t>(h.fullWidth) + dx);
    it.fullHeight = std::max<int32_t>(it.fullHeight, static_cast<int32_t>(h.fullHeight) + dy);
    if (h.width < 1 || h.height < 1) return;
    int64_t bx = int64_t{it.x} + dx + h.x, by = int64_t{it.y} + dy + h.y;
    x0 = std::min(x0, bx);
    y0 = std::min(y0, by);
    x1 = std::max(x1, bx + h.width);
    y1 = std::max(y1, by + h.height);
  };
  if (it.source != nullptr && (it.flags & DD_SRC_SPRITES) != 0) {
    const RleSprite* sp = static_cast<const RleSprite* const*>(it.source)[it.frame];
    if (sp != nullptr) add(sp, 0, 0);
  } else if (it.source != nullptr && (it.flags & (DD_SRC_PARTS | DD_SRC_GROUP)) != 0) {
    const RlePart* p = static_cast<const RlePart*>(it.source) + int64_t{it.frame} * it.partCount;
    for (int32_t k = 0; k < it.partCount && p[k].sprite != nullptr; ++k)
      if (p[k].z >= 0) add(p[k].sprite, p[k].x, p[k].y);
  }
  if (x0 > x1) {
    it.drawnX = it.x;
    it.drawnY = it.y;
    it.drawnWidth = it.drawnHeight = 0;
    return;
  }
  it.drawnX = static_cast<int32_t>(x0);
  it.drawnY = static_cast<int32_t>(y0);
  it.drawnWidth = static_cast<int32_t>(x1 - x0);
  it.drawnHeight = static_cast<int32_t>(y1 - y0);
}

// Whether a (not empty) meets b: ddRectIsect's test, inline since every item takes it each pass.
bool meets(const DibRect& a, const DdRect& b) {
  return a.w > 0 && a.h > 0 &&
         std::min<int64_t>(int64_t{a.x} + a.w, b.right) > std::max<int64_t>(a.x, b.left) &&
         std::min<int64_t>(int64_t{a.y} + a.h, b.bottom) > std::max<int64_t>(a.y, b.top);
}

// After a lost surface: the source surfaces of surface-strip items are restored too.
void restoreStrips(DdScene* s) {
  for (DdItem& it : s->items)
    if ((it.flags & DD_ITEM_USED) != 0 && (it.flags & DD_SRC_SURFACE) != 0 && it.source)
      static_cast<kv::DevSurface*>(const_cast<void*>(it.source))->restore();
}

// Every answer of a retried device call; busy ones are remembered.
template <class Attempt>
HResult retryNoting(DdScene* s, bool* busy, Attempt&& attempt) {
  bool last = false;
  HResult r = ddRetry(
      s->display,
      [&] {
        HResult x = attempt();
        last = ddBusy(x);
        return x;
      },
      [&] { restoreStrips(s); });
  if (last) *busy = true;
  return r;
}

// The part of a (not empty) inside r in *in; false when they do not meet.
bool cut(const DibRect& a, const DibRect& r, DibRect* in) {
  if (a.w < 1 || a.h < 1) return false;
  int64_t x0 = std::max<int64_t>(a.x, r.x);
  int64_t x1 = std::min<int64_t>(int64_t{a.x} + a.w, int64_t{r.x} + r.w);
  if (x0 >= x1) return false;
  int64_t y0 = std::max<int64_t>(a.y, r.y);
  int64_t y1 = std::min<int64_t>(int64_t{a.y} + a.h, int64_t{r.y} + r.h);
  if (y0 >= y1) return false;
  *in = DibRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                static_cast<int32_t>(y1 - y0)};
  return true;
}

bool sameRect(const DibRect& a, const DibRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Calls f with each cell of the grid that r (not empty) meets; areas outside the view fall into
// the border cells.
template <class F>
void forCells(DdItemGrid& g, const DibRect& r, F&& f) {
  auto at = [](int64_t v, int32_t n) {
    return static_cast<int32_t>(std::clamp<int64_t>(v / DdItemGrid::kCell, 0, n - 1));
  };
  int32_t c0 = at(std::max<int64_t>(r.x, 0), g.columns);
  int32_t c1 = at(std::max<int64_t>(int64_t{r.x} + r.w - 1, 0), g.columns);
  int32_t r0 = at(std::max<int64_t>(r.y, 0), g.rows);
  int32_t r1 = at(std::max<int64_t>(int64_t{r.y} + r.h - 1, 0), g.rows);
  for (int32_t row = r0; row <= r1; ++row)
    for (int32_t col = c0; col <= c1; ++col)
      f(g.cells[static_cast<size_t>(row) * static_cast<size_t>(g.columns) +
                static_cast<size_t>(col)]);
}

struct Pass {
  Pass(DdScene* sc, DdDisplay* dd) : s(sc), d(dd) {}
  DdScene* s;
  DdDisplay* d;
  bool redrawAll = false;
  bool startAll = false;  // redraw-all as the pass began
  bool presentAll = false;
  bool repair = false;  // stale pixels may remain: the next pass repaints everything
  // Every item is visited; otherwise only the changed ones and those the grid finds under the
  // dirty areas (the others would leave the pass as they came in).
  bool full = true;
  int error = 0;
  std::vector<int32_t> changed;  // visited first (all items, or the pending ones), by position
  std::vector<int32_t> visited;  // every item visited, in the order met
  std::vector<int32_t> drawList;
  std::vector<int32_t> hits;
  std::vector<uint64_t> keys;  // (position, id) pairs being sorted

  // Sorts ids by their items' positions, through keys that hold both (no lookups while sorting).
  void byPosition(std::vector<int32_t>& ids) {
    if (ids.size() < 2) return;
    keys.clear();
    for (int32_t id : ids)
      keys.push_back(uint64_t{static_cast<uint32_t>(item(id).zIndex)} << 32 |
                     static_cast<uint32_t>(id));
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int32_t>(keys[i] & 0xFFFFFFFFu);
  }

  DdItem& item(int32_t id) { return s->items[static_cast<size_t>(id)]; }
  void note(int code) {
    if (code != 0 && error == 0) error = code;
  }
  int addPresent(const DibRect& r) {
    int p = ddRectAdd(&s->present, DD_SCENE_RECTS, r.x, r.y, r.w, r.h, s->viewWidth,
                      s->viewHeight, DD_RECT_MERGE_AREA);
    if (p < 0) redrawAll = true;
    return p;
  }

  // Adds I to an item's own rectangles; the first changed present position, or 0.
  int spreadInto(DdItem& it, const DibRect& in) {
    int own = -1;
    if (!ownWhole(it))
      own = ddRectAdd(&it.own, DD_ITEM_RECTS, in.x, in.y, in.w, in.h, it.old.w, it.old.h,
                      (it.flags & DD_ITEM_CLUSTER) != 0 ? DD_RECT_MERGE_STRICT
                                                        : DD_RECT_MERGE_CONTAIN);
    it.flags |= DD_ITEM_DRAW;
    if ((it.flags & (DD_ITEM_NOISE | DD_ITEM_CLUSTER | DD_ITEM_CALLBACK)) == 0) return 0;
    it.flags |= DD_ITEM_ERASE;
    bool partOnly = (it.flags & DD_ITEM_CLUSTER) != 0 && own >= 0;
    return addPresent(partOnly ? in : it.old);
  }

  // Files an item in the grid under its last drawn area (none when it is not on the screen).
  void file(int32_t id) {
    DdItemGrid& g = s->grid;
    const DdItem& it = item(id);
    DibRect want{0, 0, 0, 0};
    if ((it.flags & DD_ITEM_DRAWN) != 0 && it.old.w > 0 && it.old.h > 0) want = it.old;
    DibRect& had = g.at[static_cast<size_t>(id)];
    if (sameRect(had, want)) return;
    using Cell = std::vector<DdItemGrid::Entry>;
    if (had.w > 0)
      forCells(g, had, [&](Cell& cell) {
        auto at = std::find_if(cell.begin(), cell.end(),
                               [&](const DdItemGrid::Entry& e) { return e.id == id; });
        if (at == cell.end()) return;
        *at = cell.back();
        cell.pop_back();
      });
    if (want.w > 0) {
      auto edge = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
      };
      DdItemGrid::Entry e{want.x, want.y, edge(int64_t{want.x} + want.w),
                          edge(int64_t{want.y} + want.h), id};
      forCells(g, want, [&](Cell& cell) { cell.push_back(e); });
    }
    had = want;
  }

  // Which items the pass visits first; the grid fitted to the view.
  void begin() {
    size_t n = s->items.size();
    DdItemGrid& g = s->grid;
    startAll = redrawAll;
    full = redrawAll || !s->tracked;
    for (int l = 0; l < DD_LAYERS; ++l) full = full || s->layerChanged[l] != 0;
    s->tracked = false;  // until finish() has filed what the pass changed
    constexpr int32_t cell = DdItemGrid::kCell;
    int32_t columns = std::max<int32_t>(1, (s->viewWidth + cell - 1) / cell);
    int32_t rows = std::max<int32_t>(1, (s->viewHeight + cell - 1) / cell);
    if (g.columns != columns || g.rows != rows) {
      g.columns = columns;
      g.rows = rows;
      g.cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), {});
      g.at.assign(n, DibRect{0, 0, 0, 0});
      full = true;
    }
    g.at.resize(n, DibRect{0, 0, 0, 0});
    g.visited.resize(n, 0);
    g.queried.resize(n, 0);
    if (++g.pass == 0) {
      std::fill(g.visited.begin(), g.visited.end(), 0);
      g.pass = 1;
    }
    // Items changed by procedures during the pass are left for the next one.
    std::vector<int32_t> pending;
    std::swap(pending, s->pending);
    for (int32_t id : pending) item(id).pending = false;
    if (full) {
      // A pass cut short by an error may have left the grid behind.
      for (size_t id = 0; id < n; ++id) file(static_cast<int32_t>(id));
      changed = s->zOrder;
    } else {
      // An id is listed once: touching an item lists it only while it is not pending.
      changed.assign(pending.begin(), pending.end());
      byPosition(changed);
    }
    for (int32_t id : changed) visitOnce(id);
  }

  void visitOnce(int32_t id) {
    uint32_t& mark = s->grid.visited[static_cast<size_t>(id)];
    if (mark == s->grid.pass) return;
    mark = s->grid.pass;
    visited.push_back(id);
    visit(item(id));
  }

  // Where the item is this pass (the layer's scroll added), and whether it is drawn or erased.
  void visit(DdItem& it) {
    it.scrollX = it.scrollY = 0;
    if ((it.flags & DD_ITEM_CALLBACK) != 0) {
      if (it.drawnWidth < 0) {
        it.drawnX += it.drawnWidth + 1;
        it.drawnWidth = -it.drawnWidth;
        it.flags |= DD_ITEM_MIRRORX;
      }
      if (it.drawnHeight < 0) {
        it.drawnY += it.drawnHeight + 1;
        it.drawnHeight = -it.drawnHeight;
        it.flags |= DD_ITEM_MIRRORY;
      }
    }
    int layer = it.effLayer;
    bool inside = false;
    if ((it.flags & (DD_ITEM_SHOWN | DD_ITEM_ERASE)) != 0 && layer >= 0 &&
        (it.flags & DD_ITEM_USED) != 0) {
      it.scrollX = s->layerScroll[layer].x;
      it.scrollY = s->layerScroll[layer].y;
      it.x += it.scrollX;
      it.y += it.scrollY;
      it.drawnX += it.scrollX;
      it.drawnY += it.scrollY;
      DibRect box = (it.flags & DD_ITEM_CALLBACK) != 0 ? drawnBox(it)
                                                       : DibRect{it.x, it.y, it.width, it.height};
      inside = meets(box, s->layerRect[layer]);
    }
    bool listed = false;
    if ((it.flags & DD_ITEM_SHOWN) != 0 && inside) {
      // Sprite kinds take their box from the frame; a caller-drawn item keeps the box its size
      // gave, so a width of -1 (a one-column frame extending left) is not mistaken for it.
      if (it.fullWidth == -1 && (it.flags & DD_ITEM_CALLBACK) == 0) frameBox(it);
      DibRect box = drawnBox(it);
      if (box.w >= 1 && box.h >= 1 && meets(box, s->layerRect[layer])) {
        listed = true;
        it.flags |= DD_ITEM_LISTED;
        if ((it.flags & DD_ITEM_DRAWN) == 0 || s->layerChanged[layer] != 0)
          it.flags |= DD_ITEM_DRAW | DD_ITEM_ERASE;
      } else if ((it.flags & DD_ITEM_DRAWN) != 0) {
        it.flags |= DD_ITEM_ERASE;
      }
    }
    if (!listed) {
      it.flags &= ~DD_ITEM_DRAW;
      it.flags = (it.flags & ~DD_ITEM_ERASE) | ((it.flags & DD_ITEM_DRAWN) != 0 ? DD_ITEM_ERASE : 0);
    }
    if ((it.flags & (DD_ITEM_DRAW | DD_ITEM_ERASE | DD_ITEM_NOISE | DD_ITEM_CALLBACK)) == 0 &&
        !startAll)
      ddRectListClear(&it.own);
    else
      setWhole(it);
  }

  void collect() {
    if (redrawAll) return;
    DibRect bounds = rectOf(s->layerRect[DD_LAYERS - 1]);
    for (int i = 0; i < s->invalid.count && !redrawAll && s->invalid.count <= DD_SCENE_RECTS;
         ++i) {
      DibRect r;
      if (ddRectIsect(&r, &s->invalid.rect[i], &bounds)) addPresent(r);
    }
    for (int32_t id : changed) {
      if (redrawAll) return;
      DdItem& it = item(id);
      if ((it.flags & DD_ITEM_DRAWN) != 0 && (it.flags & DD_ITEM_ERASE) != 0)
        addPresent(erased(it));
    }
  }

  // The area restored for an item that is erased: its old box; for a plain item drawn whole
  // again over most of it, the union with the new box (the two would be presented as one), so
  // that what lies over it is redrawn in one piece rather than in two overlapping ones.
  DibRect erased(const DdItem& it) {
    if ((it.flags & (DD_ITEM_LISTED | DD_ITEM_DRAW)) != (DD_ITEM_LISTED | DD_ITEM_DRAW) ||
        (it.flags & (DD_ITEM_NOISE | DD_ITEM_CLUSTER | DD_ITEM_CALLBACK)) != 0 || !ownWhole(it))
      return it.old;
    DibRect box = drawnBox(it), layer = rectOf(s->layerRect[it.effLayer]), both;
    if (!ddRectIsect(&box, &box, &layer) || !ddRectIsect(&both, &box, &it.old)) return it.old;
    int64_t x0 = std::min(box.x, it.old.x), y0 = std::min(box.y, it.old.y);
    int64_t x1 = std::max<int64_t>(int64_t{box.x} + box.w, int64_t{it.old.x} + it.old.w);
    int64_t y1 = std::max<int64_t>(int64_t{box.y} + box.h, int64_t{it.old.y} + it.old.h);
    int64_t united = (x1 - x0) * (y1 - y0);
    if (united * 7 / 8 >= int64_t{box.w} * box.h + int64_t{it.old.w} * it.old.h) return it.old;
    return DibRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                   static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)};
  }

  // The draw list: the listed items by position; the others are no longer on the screen.
  void buildDrawList() {
    if (redrawAll && !full) {
      // Everything is redrawn: every item takes part.
      for (int32_t id : s->zOrder) visitOnce(id);
      full = true;
    }
    if (!full)
      byPosition(visited);
    drawList.clear();
    for (int32_t id : full ? s->zOrder : visited) {
      DdItem& it = item(id);
      if ((it.flags & DD_ITEM_LISTED) != 0)
        drawList.push_back(id);
      else
        it.flags &= ~(DD_ITEM_DRAWN | DD_ITEM_DRAW | DD_ITEM_ERASE);
    }
  }

  bool drawnWhole(const DdItem& it) { return (it.flags & DD_ITEM_DRAW) != 0 && ownWhole(it); }

  // The listed items, not drawn whole and placed above position `limit`'s item (below `limit`),
  // whose last drawn area meets r, in draw-list order. Items the grid finds are visited.
  const std::vector<int32_t>& meeting(const DibRect& r, int32_t limit) {
    hits.clear();
    if (r.w < 1 || r.h < 1) return hits;
    DdItemGrid& g = s->grid;
    if (++g.query == 0) {
      std::fill(g.queried.begin(), g.queried.end(), 0);
      g.query = 1;
    }
    uint32_t query = g.query;
    // Filed areas are the items' old ones: drawing, which changes them, comes later.
    auto edge = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    int32_t x0 = r.x, y0 = r.y, x1 = edge(int64_t{r.x} + r.w), y1 = edge(int64_t{r.y} + r.h);
    forCells(s->grid, r, [&](const std::vector<DdItemGrid::Entry>& cell) {
      for (const DdItemGrid::Entry& e : cell) {
        if (e.x0 >= x1 || e.x1 <= x0 || e.y0 >= y1 || e.y1 <= y0) continue;
        uint32_t& seen = g.queried[static_cast<size_t>(e.id)];
        if (seen == query) continue;
        seen = query;
        if (item(e.id).zIndex >= limit) continue;
        visitOnce(e.id);
        const DdItem& it = item(e.id);
        if ((it.flags & DD_ITEM_LISTED) != 0 && !drawnWhole(it)) hits.push_back(e.id);
      }
    });
    byPosition(hits);
    return hits;
  }

  // Whether r lies inside one present rectangle: the first half of the spread has then given
  // every item there that part already.
  bool presented(const DibRect& r) const {
    for (int i = 0; i < s->present.count && i < DD_SCENE_RECTS; ++i) {
      const DibRect& p = s->present.rect[i];
      if (p.x <= r.x && p.y <= r.y && int64_t{r.x} + r.w <= int64_t{p.x} + p.w &&
          int64_t{r.y} + r.h <= int64_t{p.y} + p.h)
        return true;
    }
    return false;
  }

  // Every listed item is redrawn wherever a present rectangle meets its old area, and wherever
  // an item below it is drawn whole; until nothing more changes.
  void spread() {
    int from = 0, rounds = 0;
    std::priority_queue<std::pair<int32_t, int32_t>> backs;  // (position, id), bottom first
    while (!redrawAll) {
      for (int k = from; k < s->present.count && !redrawAll;) {
        if (++rounds > kSpreadLimit) redrawAll = true;
        DibRect p = s->present.rect[k];
        int next = k + 1;
        for (int32_t id : meeting(p, INT32_MAX)) {
          DdItem& it = item(id);
          DibRect in;
          if (drawnWhole(it) || !cut(it.old, p, &in)) continue;
          int at = spreadInto(it, in);
          if (redrawAll) return;
          if (at > 0 && at - 1 <= k) next = std::min(next, at - 1);
        }
        k = next;
      }
      if (redrawAll) return;
      int changedAt = INT_MAX;
      for (int32_t id : visited) {
        const DdItem& it = item(id);
        if ((it.flags & DD_ITEM_LISTED) != 0 && drawnWhole(it)) backs.emplace(it.zIndex, id);
      }
      while (!backs.empty()) {
        const DdItem& back = item(backs.top().second);
        backs.pop();
        DibRect box = drawnBox(back), layer = rectOf(s->layerRect[back.effLayer]);
        if (!ddRectIsect(&box, &box, &layer) || presented(box)) continue;
        for (int32_t id : meeting(box, back.zIndex)) {
          DdItem& it = item(id);
          DibRect in;
          if (drawnWhole(it) || !cut(it.old, box, &in)) continue;
          int at = spreadInto(it, in);
          if (redrawAll) return;
          if (at > 0) changedAt = std::min(changedAt, at - 1);
          // Drawn whole now: what lies over it is redrawn too, in this sweep.
          if (drawnWhole(it)) backs.emplace(it.zIndex, id);
        }
      }
      if (changedAt == INT_MAX) return;
      from = changedAt;
    }
  }

  void disjointCover() {
    if (s->hooks == nullptr || redrawAll) return;
    ddRectListClear(&s->invalid);
    for (int i = 0; i < s->present.count; ++i) {
      const DibRect& r = s->present.rect[i];
      if (ddRectAddDisjoint(&s->invalid, DD_SCENE_RECTS, r.x, r.y, r.w, r.h, s->viewWidth,
                            s->viewHeight) < 0) {
        redrawAll = true;
        return;
      }
    }
  }

  // Copies (a rectangle or all of) the background into the composition surface.
  void restoreRect(const DibRect* r) {
    bool busy = false;
    HResult res;
    if (r == nullptr) {
      res = retryNoting(s, &busy, [&] {
        return d->spare->blt(nullptr, d->work.get(), nullptr, kv::DDBLT_WAIT, nullptr);
      });
    } else {
      DdRect rr{r->x, r->y, r->x + r->w, r->y + r->h};
      res = retryNoting(s, &busy, [&] {
        return d->spare->blt(&rr, d->work.get(), &rr, kv::DDBLT_WAIT, nullptr);
      });
    }
    note(res);
    if (busy || res != DD_OK) repair = true;
  }

  // A hook's answer, or the code of what it raised; a failure leaves stale pixels.
  template <class Call>
  bool hookCall(Call&& call) {
    int r = 0;
    try {
      r = call();
    } catch (...) {
      r = ExcCurrentCode();
    }
    if (r == 0) return true;
    note(r);
    repair = true;
    return false;
  }

  void hookCopy(bool all) {
    DdSceneHooks* h = s->hooks;
    if (!hookCall([&] { return h->lock(d); })) return;
    if (all) {
      hookCall([&] { return h->blit(nullptr); });
    } else {
      for (int i = 0; i < s->invalid.count; ++i)
        hookCall([&] { return h->blit(&s->invalid.rect[i]); });
    }
    hookCall([&] {
      h->unlock();
      return 0;
    });
  }

  void restore() {
    if (!redrawAll) {
      if (s->hooks == nullptr) {
        for (int i = 0; i < s->present.count; ++i) restoreRect(&s->present.rect[i]);
      } else {
        hookCopy(false);
      }
      return;
    }
    ddRectListClear(&s->present);
    // Redraw-all may have come after the draw list was made: every item takes part.
    if (!full) buildDrawList();
    if (s->hooks == nullptr)
      restoreRect(nullptr);
    else
      hookCopy(true);
    for (int32_t id : drawList) {
      DdItem& it = item(id);
      it.flags |= DD_ITEM_DRAW;
      setWhole(it);
    }
  }

  void presentAdd(const DibRect& r) {
    if (presentAll || r.w < 1 || r.h < 1) return;
    if (ddRectAdd(&s->present, DD_SCENE_RECTS, r.x, r.y, r.w, r.h, s->viewWidth, s->viewHeight,
                  DD_RECT_MERGE_AREA) < 0)
      presentAll = true;
  }

  void drawCallback(DdItem& it, const DibRect& box) {
    struct Exchange {
      DdDisplay* d;
      DibRect clip{};
      DdPoint origin{};
      Exchange(DdDisplay* dd, const DibRect& b, const DdPoint& scroll) : d(dd) {
        std::swap(d->work, d->spare);
        ddSetClip(d, b.x, b.y, b.w, b.h, &clip);
        ddSetOrigin(d, scroll.x, scroll.y, &origin);
      }
      ~Exchange() {
        ddSetOrigin(d, origin.x, origin.y, nullptr);
        ddSetClip(d, clip.x, clip.y, clip.w, clip.h, nullptr);
        std::swap(d->work, d->spare);
      }
    } exchange(d, box, DdPoint{it.scrollX, it.scrollY});
    int r = it.proc(d, it.id, it.frame, it.drawnX - it.scrollX, it.drawnY - it.scrollY,
                    it.drawnWidth, it.drawnHeight, it.data);
    note(r);
  }

  void draw() {
    presentAll = (d->modeFlags & DD_MODE_FLIP) != 0 || redrawAll;
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    bool locked = false;
    auto unlock = [&] {
      if (locked) d->spare->unlock();
      locked = false;
    };
    int code = excGuardWith(
        [&]() -> int {
          for (size_t n = drawList.size(); n-- > 0;) {
            int32_t id = drawList[n];
            DdItem* it = &item(id);
            if ((it->flags & DD_ITEM_DRAW) == 0) continue;
            if (s->layerVisible[it->effLayer] == 0) {
              // Not on the screen: shown again, it is drawn whole.
              it->flags &= ~DD_ITEM_DRAWN;
              continue;
            }
            bool software = (it->flags & (DD_ITEM_CALLBACK | DD_SRC_SURFACE | DD_ITEM_NOISE)) == 0;
            if (software && !locked) {
              HResult r = ddLockRestoring(
                  d, [this] { return d->spare.get(); }, &bits, &pitch, 0,
                  [this] { restoreStrips(s); });
              if (r != DD_OK) EXC_THROW(r);
              locked = true;
            } else if (!software) {
              unlock();
            }
            DibRect layer = rectOf(s->layerRect[it->effLayer]);
            DibRect box = drawnBox(*it);
            bool whole = ownWhole(*it);
            if (whole) {
              DibRect clipped;
              it->old = ddRectIsect(&clipped, &box, &layer) ? clipped : DibRect{0, 0, 0, 0};
            }
            if ((it->flags & DD_ITEM_CALLBACK) != 0) {
              DibRect clipped;
              if (ddRectIsect(&clipped, &box, &layer)) {
                drawCallback(*it, clipped);
                it = &item(id);
                presentAdd(clipped);
              }
            } else {
              int mode = DD_DRAW_PLAIN;
              int32_t value = 0;
              if ((it->flags & DD_ITEM_NOISE) != 0) {
                mode = DD_DRAW_NOISE;
                value = it->noise;
              } else if ((it->flags & DD_ITEM_CLUSTER) != 0) {
                mode = DD_DRAW_CLUSTER;
                value = it->clusterFirst;
              }
              const void* source = it->source;
              if ((it->flags & DD_SRC_SPRITES) != 0)
                source = static_cast<const RleSprite* const*>(it->source)[it->frame];
              else if ((it->flags & (DD_SRC_PARTS | DD_SRC_GROUP)) != 0)
                source = static_cast<const RlePart*>(it->source) + int64_t{it->frame} * it->partCount;
              auto one = [&](const DibRect& r) {
                DibRect src{r.x - it->x, r.y - it->y, r.w, r.h};
                int e = ddItemDraw(s, bits, pitch, it, source, r.x, r.y, src, it->partCount,
                                   it->effLayer, mode, value);
                if (e != 0) EXC_THROW(e);
                // A part redrawn lies mostly inside a rectangle presented already.
                DibRect clipped;
                if (!presentAll && ddRectIsect(&clipped, &r, &layer) &&
                    (whole || !presented(clipped)))
                  presentAdd(clipped);
              };
              if (whole) {
                one(box);
              } else {
                DdRectListOf<DD_ITEM_RECTS> own = it->own;
                for (int i = 0; i < own.count; ++i) one(own.rect[i]);
              }
            }
            it->flags |= DD_ITEM_DRAWN;
          }
          unlock();
          return 0;
        },
        [&](int c) {
          unlock();
          return c;
        });
    if (code != 0) {
      note(code);
      repair = true;
    }
  }

  void finish() {
    ddRectListClear(&s->invalid);
    for (int32_t id : full ? s->zOrder : visited) {
      DdItem& it = item(id);
      it.x -= it.scrollX;
      it.y -= it.scrollY;
      it.drawnX -= it.scrollX;
      it.drawnY -= it.scrollY;
      it.scrollX = it.scrollY = 0;
      if ((it.flags & DD_ITEM_MIRRORX) != 0) {
        it.drawnWidth = -it.drawnWidth;
        it.drawnX -= it.drawnWidth + 1;
      }
      if ((it.flags & DD_ITEM_MIRRORY) != 0) {
        it.drawnHeight = -it.drawnHeight;
        it.drawnY -= it.drawnHeight + 1;
      }
      it.lastFrame = it.frame;
      it.flags &= ~(DD_ITEM_DRAW | DD_ITEM_ERASE | DD_ITEM_LISTED | DD_ITEM_MIRRORX |
                    DD_ITEM_MIRRORY);
      file(id);
    }
    for (int l = 0; l < DD_LAYERS; ++l) s->layerChanged[l] = 0;
    if (repair) {
      s->redraw = 1;
      s->redrawAll = 1;
    }
    s->tracked = true;
  }
};

}  // namespace

int ddSceneRender(DdScene* s) {
  DdDisplay* d = s->display;
  if (s->redraw == 0 || d == nullptr || (d->state & DD_STATE_SUSPENDED) != 0 || !d->work ||
      !d->spare)
    return 0;
  return excGuard(EXC_HERE, "ddSceneRender", [&]() -> int {
    DdSerial serial(d);
    ddSceneNumberZ(s);
    Pass pass(s, d);
    s->redraw = 0;
    ddRectListClear(&s->present);
    pass.redrawAll = s->redrawAll != 0;
    s->redrawAll = 0;
    struct Rendering {
      DdScene* s;
      explicit Rendering(DdScene* sc) : s(sc) { s->rendering = true; }
      ~Rendering() {
        s->rendering = false;
        s->freeFrom = 0;  // the pass may have freed erased slots anywhere
      }
    } rendering(s);
    pass.begin();
    pass.collect();
    pass.spread();
    pass.buildDrawList();
    pass.disjointCover();
    pass.restore();
    pass.draw();
    int r = ddScenePresent(s, pass.presentAll ? 1 : 0);
    pass.note(r);
    if (r != 0) pass.repair = true;
    pass.finish();
    if (pass.error != 0) EXC_THROW(pass.error);
    return 0;
  });
}

int ddScenePresent(DdScene* s, int presentAll) {
  DdDisplay* d = s->display;
  if ((d->modeFlags & DD_MODE_NOPRIMARY) != 0 || !d->primary || !d->spare) return 0;
  bool busy = false;
  HResult r = DD_OK;
  if ((d->modeFlags & DD_MODE_FLIP) != 0) {
    if ((d->modeFlags & DD_MODE_SYSMEM_WORK) != 0 && d->back)
      r = retryNoting(s, &busy, [&] {
        return d->back->blt(nullptr, d->spare.get(), nullptr, kv::DDBLT_WAIT, nullptr);
      });
    if (r == DD_OK)
      r = retryNoting(s, &busy, [&] { return d->primary->flip(nullptr, kv::DDFLIP_WAIT); });
  } else if (d->screenDepth == d->workDepth) {
    const DdRectList& p = s->present;
    bool all = presentAll != 0;
    if (!all && p.count > 1 && (d->state & DD_STATE_HWBLT) != 0 &&
        3 * int64_t{s->viewWidth} * s->viewHeight / (p.count + 2) <= p.area)
      all = true;
    DdRect client = ddClientRect(d);
    if (d->vblankRequest != 0) {
      d->draw->waitForVerticalBlank(kv::DDWAITVB_BLOCKBEGIN);
      d->vblankRequest = 0;
    }
    if ((d->modeFlags & DD_MODE_SYSMEM_WORK) != 0) {
      r = retryNoting(s, &busy, [&] {
        return d->primary->blt(&client, d->spare.get(), nullptr, kv::DDBLT_WAIT, nullptr);
      });
    } else {
      auto one = [&](const DibRect& q) {
        DdRect src{q.x, q.y, q.x + q.w, q.y + q.h};
        DdRect dst{client.left + s->viewX + q.x, client.top + s->viewY + q.y,
                   client.left + s->viewX + q.x + q.w, client.top + s->viewY + q.y + q.h};
        return retryNoting(s, &busy, [&] {
          return d->primary->blt(&dst, d->spare.get(), &src, kv::DDBLT_WAIT, nullptr);
        });
      };
      if (all) {
        r = one(DibRect{0, 0, s->viewWidth, s->viewHeight});
      } else if (p.count <= DD_SCENE_RECTS) {
        for (int i = 0; i < p.count && r == DD_OK; ++i) r = one(p.rect[i]);
      }
    }
  } else {
    // Converted per rectangle through the pixel table, from the composition surface.
    struct Exchange {
      DdDisplay* d;
      explicit Exchange(DdDisplay* dd) : d(dd) { std::swap(d->work, d->spare); }
      ~Exchange() { std::swap(d->work, d->spare); }
    } exchange(d);
    DdRect client = ddClientRect(d);
    auto one = [&](const DibRect& q) {
      DdRect src{q.x, q.y, q.x + q.w, q.y + q.h};
      DdRect dst{client.left + s->viewX + q.x, client.top + s->viewY + q.y,
                 client.left + s->viewX + q.x + q.w, client.top + s->viewY + q.y + q.h};
      HResult x = ddPresentConvert(d, dst, src);
      if (ddBusy(x)) {
        busy = true;
        return DD_OK;
      }
      return x;
    };
    const DdRectList& p = s->present;
    if (presentAll != 0 || p.count > DD_SCENE_RECTS) {
      r = one(DibRect{0, 0, s->viewWidth, s->viewHeight});
    } else {
      for (int i = 0; i < p.count && r == DD_OK; ++i) r = one(p.rect[i]);
    }
  }
  if (busy) {
    s->redraw = 1;
    s->redrawAll = 1;
  }
  return r;
}
