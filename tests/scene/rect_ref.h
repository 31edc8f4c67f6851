// The bitmap oracle of the dirty-rectangle lists: every add is checked against the union of what
// was added since the list was last empty. Shared by the tests and the fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scene/ddrect.h"

namespace rectref {

// Coordinates the oracle follows: [-kMargin, kSpan - kMargin) on both axes.
constexpr int kMargin = 32;
constexpr int kSpan = 256;

enum class Mode { Area, Contain, Strict, Disjoint };

struct Checker {
  Checker(Mode m, int cap, int32_t w, int32_t h) : mode(m), capacity(cap), screenW(w), screenH(h) {}
  Mode mode;
  int capacity;
  int32_t screenW, screenH;
  DdRectListOf<100> list;
  std::vector<uint8_t> added = std::vector<uint8_t>(kSpan * kSpan, 0);

  static int at(int64_t x, int64_t y) {
    return static_cast<int>((y + kMargin) * kSpan + (x + kMargin));
  }

  // Adds the rectangle and checks the list; an empty string when all is well, else what broke.
  std::string add(int32_t x, int32_t y, int32_t w, int32_t h) {
    DdRectListOf<100> before = list;
    int r = mode == Mode::Disjoint
                ? ddRectAddDisjoint(&list, capacity, x, y, w, h, screenW, screenH)
                : ddRectAdd(&list, capacity, x, y, w, h, screenW, screenH,
                            mode == Mode::Area ? 1 : mode == Mode::Contain ? 0 : -1);
    if (r == -1) {
      if (list.count != capacity + 1) return "overflow without count capacity + 1";
      ddRectListClear(&list);
      std::fill(added.begin(), added.end(), 0);
      return {};
    }
    if (list.count < 0 || list.count > capacity) return "count out of range";
    if (r == 0) {
      if (list.count != before.count ||
          std::memcmp(list.rect, before.rect, sizeof(DibRect) * list.count) != 0)
        return "0 returned but the list changed";
    } else {
      if (r > list.count) return "position past the count";
      for (int i = 0; i + 1 < r; ++i)
        if (i >= before.count || std::memcmp(&list.rect[i], &before.rect[i], sizeof(DibRect)) != 0)
          return "a rectangle before the returned position changed";
    }
    if (w > 0 && h > 0)
      for (int64_t yy = y; yy < int64_t{y} + h; ++yy)
        for (int64_t xx = x; xx < int64_t{x} + w; ++xx) added[at(xx, yy)] = 1;
    std::vector<uint8_t> cover(added.size(), 0);
    int64_t sum = 0;
    for (int i = 0; i < list.count; ++i) {
      const DibRect& q = list.rect[i];
      if (q.w <= 0 || q.h <= 0) return "an empty rectangle in the list";
      sum += int64_t{q.w} * q.h;
      for (int64_t yy = q.y; yy < int64_t{q.y} + q.h; ++yy)
        for (int64_t xx = q.x; xx < int64_t{q.x} + q.w; ++xx) {
          uint8_t& c = cover[at(xx, yy)];
          if (c != 0 && mode == Mode::Disjoint) return "overlapping rectangles";
          c = 1;
        }
    }
    if (mode != Mode::Disjoint && sum != list.area) return "area sum differs from the rectangles";
    for (size_t k = 0; k < cover.size(); ++k) {
      if (added[k] != 0 && cover[k] == 0) return "an added pixel is not covered";
      if (added[k] == 0 && cover[k] != 0 && mode != Mode::Area) return "a pixel never added is covered";
    }
    return {};
  }
};

}  // namespace rectref
