// References for the line primitives.
//
// `stepLine` is the plain rule, pixel by pixel over the whole line: drawn from the left end
// (vertical lines from the top end), Bresenham with doubled error terms starting at
// 2 x minor - major, the minor axis stepping when the error term is not negative; the pixels are
// numbered from the line's first end, (x0, y0), whichever end the drawing starts from. It costs
// the line's length, so it serves lines of moderate length.
//
// `visiblePixels` gives the same pixels inside a clip rectangle for lines of any length, from
// the closed form of that rule (the minor offset after i major steps is
// floor((2 minor i + major) / (2 major))), walking only the clip's columns or rows.
#pragma once

#include <algorithm>
#include <cstdint>

namespace lineref {

__extension__ typedef __int128 Wide;

struct Clip {
  int64_t left, top, right, bottom;
  bool inside(int64_t x, int64_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
};

struct Ends {
  int64_t ax, ay, bx, by;  // from the left (or top) end
  bool swapped;
  int64_t length;  // pixels - 1
};

inline Ends order(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  bool swapped = x1 < x0 || (x1 == x0 && y1 < y0);
  Ends e = swapped ? Ends{x1, y1, x0, y0, true, 0} : Ends{x0, y0, x1, y1, false, 0};
  e.length = std::max(e.bx - e.ax, e.by > e.ay ? e.by - e.ay : e.ay - e.by);
  return e;
}

// pixel(x, y, k): k counts from (x0, y0).
template <class Pixel>
void stepLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Pixel&& pixel) {
  Ends e = order(x0, y0, x1, y1);
  int64_t dx = e.bx - e.ax, dy = e.by >= e.ay ? e.by - e.ay : e.ay - e.by;
  int sy = e.by >= e.ay ? 1 : -1;
  bool xMajor = dx >= dy;
  int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  int64_t x = e.ax, y = e.ay, err = 2 * minor - major;
  for (int64_t i = 0; i <= major; ++i) {
    pixel(x, y, e.swapped ? e.length - i : i);
    bool step = err >= 0;
    if (step) err -= 2 * major;
    err += 2 * minor;
    if (xMajor) {
      ++x;
      if (step) y += sy;
    } else {
      y += sy;
      if (step) ++x;
    }
  }
}

inline int64_t floorDiv(Wide a, Wide b) {
  Wide q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int64_t>(q);
}

template <class Pixel>
void visiblePixels(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Clip& c, Pixel&& pixel) {
  Ends e = order(x0, y0, x1, y1);
  int64_t dx = e.bx - e.ax, dy = e.by >= e.ay ? e.by - e.ay : e.ay - e.by;
  int sy = e.by >= e.ay ? 1 : -1;
  bool xMajor = dx >= dy;
  int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  // Major offsets that can reach the clip.
  int64_t lo = 0, hi = major;
  if (xMajor) {
    lo = std::max(lo, c.left - e.ax);
    hi = std::min(hi, c.right - 1 - e.ax);
  } else if (sy > 0) {
    lo = std::max(lo, c.top - e.ay);
    hi = std::min(hi, c.bottom - 1 - e.ay);
  } else {
    lo = std::max(lo, e.ay - (c.bottom - 1));
    hi = std::min(hi, e.ay - c.top);
  }
  for (int64_t i = lo; i <= hi; ++i) {
    int64_t m = major == 0 ? 0 : floorDiv(Wide{2} * minor * i + major, Wide{2} * major);
    int64_t x = xMajor ? e.ax + i : e.ax + m;
    int64_t y = xMajor ? e.ay + sy * m : e.ay + sy * i;
    if (c.inside(x, y)) pixel(x, y, e.swapped ? e.length - i : i);
  }
}

// Whether pixel k of a line with this pattern gets the colour (else the gap colour).
inline bool dashOn(uint32_t pattern, bool patterned, int64_t k) {
  return !patterned || ((pattern >> (31 - k % 32)) & 1) != 0;
}

}  // namespace lineref
