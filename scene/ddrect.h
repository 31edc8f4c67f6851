// Dirty-rectangle lists: what changed on a surface, as a short list of (x, y, width, height)
// rectangles that merge when that saves work and collapse into "everything" (overflow) when the
// list grows too long or covers too much of the screen. Scenes keep two of capacity 100, items
// one of capacity 4; the 3D renderer keeps its own, disjoint ones for background copies.
#pragma once

#include <cstdint>

#include "lib/ddx/ddx.h"
#include "media/dib/dib.h"

// The list header; the rectangles live in storage of at least `capacity` entries beside it
// (DdRectListOf). count == capacity + 1 means everything; an overflowed list keeps what it held.
struct DdRectList {
  int32_t count = 0;
  int64_t area = 0;  // sum of width x height of what ddRectAdd appended
  DibRect* rect = nullptr;
};

// A list with its own room for `Capacity` rectangles. Copies keep pointing at their own room.
template <int Capacity>
struct DdRectListOf : DdRectList {
  static constexpr int capacity = Capacity;
  DibRect room[Capacity] = {};

  DdRectListOf() { rect = room; }
  DdRectListOf(const DdRectListOf& o) : DdRectList(o) {
    for (int i = 0; i < Capacity; ++i) room[i] = o.room[i];
    rect = room;
  }
  DdRectListOf& operator=(const DdRectListOf& o) {
    count = o.count;
    area = o.area;
    for (int i = 0; i < Capacity; ++i) room[i] = o.room[i];
    rect = room;
    return *this;
  }
};

// Merge modes of ddRectAdd.
constexpr int DD_RECT_MERGE_AREA = 1;      // merge overlapping rectangles when it saves area
constexpr int DD_RECT_MERGE_CONTAIN = 0;   // merge only by containment
constexpr int DD_RECT_MERGE_STRICT = -1;   // an overlap not resolved by containment overflows

inline void ddRectListClear(DdRectList* list) {
  list->count = 0;
  list->area = 0;
}
inline bool ddRectListOverflowed(const DdRectList* list, int capacity) {
  return list->count > capacity;
}
inline void ddRectListOverflow(DdRectList* list, int capacity) { list->count = capacity + 1; }

// Adds (x, y, width, height). Returns 0 when nothing was added (an empty rectangle, or one inside
// a listed one); -1 on overflow, leaving count at capacity + 1; else the 1-based index of the
// earliest list entry that this call added or changed. A width or height of 0
// or less adds nothing. The list overflows when its area sum reaches screenWidth x screenHeight.
int ddRectAdd(DdRectList* list, int capacity, int32_t x, int32_t y, int32_t width, int32_t height,
              int32_t screenWidth, int32_t screenHeight, int mergeMode);
// The same results, keeping the list free of overlaps (and exactly covering what was added); no
// area sum and no area limit.
int ddRectAddDisjoint(DdRectList* list, int capacity, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t screenWidth, int32_t screenHeight);
// 1 and the part of `rect` inside `bounds` in *out, or 0 when it is empty. out may be rect.
int ddRectClip(DibRect* out, const DibRect* rect, const DdRect& bounds);
