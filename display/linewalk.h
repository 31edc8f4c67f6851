// The pixels of a line inside a clip rectangle, found without stepping to the rectangle: the
// Bresenham state (error terms doubled; the major axis advances every pixel, the minor one when
// the error term is not negative, starting from 2 x minor - major) is computed directly at the
// first visible pixel, in wide arithmetic, so any coordinates of 32-bit range (plus an origin)
// cost work in proportion to the visible part only. Shared by the display's lines and the Dib
// lines.
#pragma once

#include <algorithm>
#include <cstdint>

namespace linewalk {

__extension__ typedef __int128 Wide;

// floor(a / b) and ceil(a / b) for b > 0.
inline Wide floorDiv(Wide a, Wide b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline Wide ceilDiv(Wide a, Wide b) { return -floorDiv(-a, b); }

// The visible pixels of a line from (x0, y0) to (x1, y1) with x0 <= x1, neither horizontal nor
// vertical, inside [left, right) x [top, bottom).
struct Walk {
  int64_t x = 0, y = 0;  // first visible pixel
  int64_t skipped = 0;   // pixels of the line before it
  int64_t count = 0;     // visible pixels, one after the other; 0: none
  bool xMajor = true;
  int sy = 1;             // row step: +1 down, -1 up
  int64_t major = 0, minor = 0;  // |dx| and |dy|, or the other way round
  int64_t err = 0;        // error term before the first visible pixel's step

  // Calls plot(x, y) for each visible pixel in order.
  template <class Plot>
  void run(Plot&& plot) const {
    int64_t px = x, py = y, e = err;
    const int64_t twoMajor = 2 * major, twoMinor = 2 * minor;
    for (int64_t n = 0; n < count; ++n) {
      plot(px, py);
      bool step = e >= 0;
      if (step) e -= twoMajor;
      e += twoMinor;
      if (xMajor) {
        ++px;
        if (step) py += sy;
      } else {
        py += sy;
        if (step) ++px;
      }
    }
  }
};

// Offsets i in [0, major] whose minor offset floor((2 minor i + major) / (2 major)) lies in
// [lo, hi]; false when none do.
inline bool minorRange(int64_t major, int64_t minor, int64_t lo, int64_t hi, int64_t* from,
                       int64_t* to) {
  lo = std::max<int64_t>(lo, 0);
  hi = std::min<int64_t>(hi, minor);
  if (lo > hi) return false;
  Wide M = major, m = minor;
  // offset(i) >= lo  <=>  2 minor i >= 2 major lo - major
  Wide a = ceilDiv(2 * M * lo - M, 2 * m);
  // offset(i) <= hi  <=>  2 minor i < 2 major (hi + 1) - major
  Wide b = ceilDiv(2 * M * (hi + 1) - M, 2 * m) - 1;
  a = std::max<Wide>(a, *from);
  b = std::min<Wide>(b, *to);
  if (a > b) return false;
  *from = static_cast<int64_t>(a);
  *to = static_cast<int64_t>(b);
  return true;
}

inline Walk clip(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t left, int64_t top,
                 int64_t right, int64_t bottom) {
  Walk w;
  int64_t dx = x1 - x0, dy = y1 >= y0 ? y1 - y0 : y0 - y1;
  w.sy = y1 >= y0 ? 1 : -1;
  w.xMajor = dx >= dy;
  w.major = w.xMajor ? dx : dy;
  w.minor = w.xMajor ? dy : dx;
  if (w.minor == 0 || left >= right || top >= bottom) return w;
  // Rows the line may use, as offsets from y0 in its direction.
  int64_t rowLo = w.sy > 0 ? top - y0 : y0 - (bottom - 1);
  int64_t rowHi = w.sy > 0 ? bottom - 1 - y0 : y0 - top;
  int64_t from = 0, to = w.major;
  if (w.xMajor) {
    from = std::max(from, left - x0);
    to = std::min(to, right - 1 - x0);
    if (from > to || !minorRange(w.major, w.minor, rowLo, rowHi, &from, &to)) return w;
  } else {
    from = std::max(from, rowLo);
    to = std::min(to, rowHi);
    if (from > to || !minorRange(w.major, w.minor, left - x0, right - 1 - x0, &from, &to)) return w;
  }
  Wide M = w.major, m = w.minor;
  auto off = static_cast<int64_t>(floorDiv(2 * m * from + M, 2 * M));
  w.err = static_cast<int64_t>(2 * m * (from + 1) - M - 2 * M * off);
  w.skipped = from;
  w.count = to - from + 1;
  w.x = x0 + (w.xMajor ? from : off);
  w.y = y0 + w.sy * (w.xMajor ? off : from);
  return w;
}

}  // namespace linewalk
