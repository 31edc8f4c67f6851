/*
 * Keeps a list of rectangles to redraw in one of two ways. The merging add unites the new
 * rectangle with touching entries when that is cheap enough. The disjoint add trims, splits or
 * absorbs so that entries never overlap. Both work on 64-bit boxes and give back 0 for no change,
 * -1 for overflow, or the 1-based position of the first entry that changed. Overflow sets count to
 * capacity + 1, and any later add then returns -1 at once.
 */
#include "scene/ddrect.h"

#include <algorithm>

namespace {

// Rectangles are taken apart into edges computed wide. Coordinates are first cut to +-2^30 so
// that every union and sum of edges stays inside 32 bits when stored back.
constexpr int64_t kLimit = int64_t{1} << 30;

// Extents are half-open, from x0 up to but not including x1, so a box with x1 <= x0 covers
// nothing.
struct Box {
  int64_t x0, y0, x1, y1;
  bool operator==(const Box&) const = default;
  int64_t area() const { return (x1 - x0) * (y1 - y0); }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Box boxOf(const DibRect& r) {
  return {r.x, r.y, int64_t{r.x} + r.w, int64_t{r.y} + r.h};
}

DibRect rectOf(const Box& b) {
  return {static_cast<int32_t>(b.x0), static_cast<int32_t>(b.y0),
          static_cast<int32_t>(b.x1 - b.x0), static_cast<int32_t>(b.y1 - b.y0)};
}

// Each edge is clamped separately, so a rectangle lying wholly past the limit becomes empty. For x
// = 2^30 + 5 and w = 10, both x0 and x1 become 2^30.
Box newBox(int32_t x, int32_t y, int32_t w, int32_t h) {
  auto cut = [](int64_t v) { return std::clamp(v, -kLimit, kLimit); };
  return {cut(x), cut(y), cut(int64_t{x} + w), cut(int64_t{y} + h)};
}

// Closed extents meet: overlapping, or sharing an edge or a corner.
bool touch(const Box& a, const Box& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
bool overlap(const Box& a, const Box& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}
Box unite(const Box& a, const Box& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
          std::max(a.y1, b.y1)};
}
Box meet(const Box& a, const Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
          std::min(a.y1, b.y1)};
}

// Two rectangles side by side with the same rows, or one above the other with the same columns.
bool adjacentJoin(const Box& n, const Box& r, Box* joined) {
  // For example, (0,0)-(10,5) and (10,0)-(20,5) share a full edge and join into (0,0)-(20,5).
  bool across = n.y0 == r.y0 && n.y1 == r.y1 && (n.x0 == r.x1 || n.x1 == r.x0);
  bool down = n.x0 == r.x0 && n.x1 == r.x1 && (n.y0 == r.y1 || n.y1 == r.y0);
  if (!across && !down) return false;
  *joined = unite(n, r);
  return true;
}

void removeAt(DdRectList* l, int i) {
  // Later entries shift down, so their order is kept and positions after i drop by one.
  std::copy(l->rect + i + 1, l->rect + l->count, l->rect + i);
  --l->count;
}

int overflow(DdRectList* l, int capacity) {
  l->count = capacity + 1;
  return -1;
}

// The smaller changed position of two results; -1 wins, and 0 (nothing) loses to any position.
int firstChanged(int a, int b) {
  if (a < 0 || b < 0) return -1;
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

// Whether an overlapping pair is merged depends on mode. Above 0, they merge when the union saves
// area. At 0 or below, they merge only when the new box covers the entry. Below 0, any other
// overlap overflows. An entry already covering the new box ends the add with 0. The sum of entry
// areas is kept in l->area.
int addMerging(DdRectList* l, int capacity, const Box& n, int64_t screenArea, int mode) {
  if (l->count > capacity) return overflow(l, capacity);
  for (int i = 0; i < l->count; ++i) {
    Box r = boxOf(l->rect[i]);
    if (!touch(n, r)) continue;
    Box u;
    if (overlap(n, r)) {
      u = unite(n, r);
      if (u == r) return 0;
      // With (0,0)-(10,10) and (5,0)-(15,10), the union's area is 150, and 150 * 7 / 8 = 131 is
      // less than 200, so they merge.
      bool saves = u.area() * 7 / 8 < n.area() + r.area();
      if (!((saves && mode > 0) || u == n)) {
        if (mode < 0) return overflow(l, capacity);
        continue;
      }
    } else if (!adjacentJoin(n, r, &u)) {
      continue;
    }
    // R goes and the union is added afresh; whatever that adds, the list changed at R.
    l->area -= r.area();
    removeAt(l, i);
    // The union may now touch other entries, so it is added again from the start of the list.
    return firstChanged(i + 1, addMerging(l, capacity, u, screenArea, mode));
  }
  if (l->count >= capacity) return overflow(l, capacity);
  l->rect[l->count++] = rectOf(n);
  l->area += n.area();
  // Once the stored areas reach the screen's area, the list is treated as overflowed.
  if (l->area >= screenArea) return overflow(l, capacity);
  return l->count;
}

int addDisjoint(DdRectList* l, int capacity, Box n);

// Adds the parts of N outside R (above, below, left, right over the shared rows).
int split(DdRectList* l, int capacity, const Box& n, const Box& r, int changed) {
  Box in = meet(n, r);
  const Box parts[4] = {{n.x0, n.y0, n.x1, r.y0},
                        {n.x0, r.y1, n.x1, n.y1},
                        {n.x0, in.y0, r.x0, in.y1},
                        {r.x1, in.y0, n.x1, in.y1}};
  for (const Box& p : parts) {
    if (p.empty()) continue;
    changed = firstChanged(changed, addDisjoint(l, capacity, p));
    if (changed < 0) return -1;
  }
  return changed;
}

// Each entry that overlaps is resolved in one of several ways: absorbed into n, n trimmed, r
// trimmed, or n split around r. The scan then continues with the changed n. This path never
// updates l->area.
int addDisjoint(DdRectList* l, int capacity, Box n) {
  if (l->count > capacity) return overflow(l, capacity);
  int changed = 0;
  for (int i = 0; i < l->count;) {
    Box r = boxOf(l->rect[i]);
    if (!touch(n, r)) {
      ++i;
      continue;
    }
    Box u;
    if (!overlap(n, r)) {
      if (!adjacentJoin(n, r, &u)) {
        ++i;
        continue;
      }
      removeAt(l, i);
      return firstChanged(firstChanged(changed, i + 1), addDisjoint(l, capacity, u));
    }
    bool sameCols = n.x0 == r.x0 && n.x1 == r.x1;
    bool nInsideCols = r.x0 <= n.x0 && n.x1 <= r.x1;
    bool rInsideCols = n.x0 <= r.x0 && r.x1 <= n.x1;
    bool nInsideRows = r.y0 <= n.y0 && n.y1 <= r.y1;
    bool rInsideRows = n.y0 <= r.y0 && r.y1 <= n.y1;
    bool sameRows = n.y0 == r.y0 && n.y1 == r.y1;
    // Equal columns, or r's columns within n's on the same rows, make the union exactly their
    // combined area.
    if (sameCols || (rInsideCols && sameRows)) {
      u = unite(n, r);
      if (u == r) return changed;
      removeAt(l, i);
      return firstChanged(firstChanged(changed, i + 1), addDisjoint(l, capacity, u));
    }
    // If n is within r's columns, n is trimmed to the part below or above r, split when r lies
    // strictly inside n's rows, or dropped when r covers it.
    if (nInsideCols) {
      if (nInsideRows) return changed;
      if (n.y0 >= r.y0) {
        n.y0 = r.y1;
      } else if (n.y1 <= r.y1) {
        n.y1 = r.y0;
      } else {
        return split(l, capacity, n, r, changed);
      }
      ++i;
      continue;
    }
    // If r's columns are within n's and r starts at or below n's top, the part of r under n is cut
    // off, and r is removed if nothing is left. If r starts above n, n is split instead.
    if (rInsideCols && !nInsideRows) {
      if (r.y0 < n.y0) return split(l, capacity, n, r, changed);
      r.y0 = std::min(r.y1, n.y1);
      changed = firstChanged(changed, i + 1);
      if (r.empty()) {
        removeAt(l, i);
      } else {
        l->rect[i++] = rectOf(r);
      }
      continue;
    }
    if (!rInsideCols) {  // the columns overlap partly
      // If columns overlap only partly, r keeps its part right of n only when r's rows lie within
      // n's and r starts at or right of n. Otherwise n is split.
      if (!rInsideRows || r.x0 < n.x0) return split(l, capacity, n, r, changed);
      r.x0 = n.x1;
      changed = firstChanged(changed, i + 1);
      l->rect[i++] = rectOf(r);
      continue;
    }
    // R's columns inside N's, N's rows inside R's.
    if (n.x0 >= r.x0) {
      n.x0 = r.x1;
    } else if (n.x1 <= r.x1) {
      n.x1 = r.x0;
    } else {
      return split(l, capacity, n, r, changed);
    }
    if (n.empty()) return changed;
    ++i;
  }
  if (l->count >= capacity) return overflow(l, capacity);
  l->rect[l->count++] = rectOf(n);
  return firstChanged(changed, l->count);
}

}  // namespace

int ddRectAdd(DdRectList* list, int capacity, int32_t x, int32_t y, int32_t width, int32_t height,
              int32_t screenWidth, int32_t screenHeight, int mergeMode) {
  // Empty or negative sizes change nothing and return 0.
  if (width <= 0 || height <= 0) return 0;
  if (list->count > capacity) return overflow(list, capacity);
  Box n = newBox(x, y, width, height);
  if (n.empty()) return 0;
  return addMerging(list, capacity, n, int64_t{screenWidth} * screenHeight, mergeMode);
}

int ddRectAddDisjoint(DdRectList* list, int capacity, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t /*screenWidth*/, int32_t /*screenHeight*/) {
  // The screen size is unused here, since this path keeps no area total.
  if (width <= 0 || height <= 0) return 0;
  if (list->count > capacity) return overflow(list, capacity);
  Box n = newBox(x, y, width, height);
  if (n.empty()) return 0;
  return addDisjoint(list, capacity, n);
}

// Returns 1 and writes out only when the rectangle and bounds overlap. Otherwise it returns 0 and
// leaves out unchanged.
int ddRectClip(DibRect* out, const DibRect* rect, const DdRect& bounds) {
  Box b = meet(boxOf(*rect), {bounds.left, bounds.top, bounds.right, bounds.bottom});
  if (b.empty()) return 0;
  *out = rectOf(b);
  return 1;
}
