/*
 * Draws clipped, optionally dashed and XORed lines into the display's work surface. ddLine adds
 * the origin and orders the ends so that drawing runs left to right (top to bottom when vertical),
 * reversing the dash pattern to match. It then cuts the line to the clip rectangle. Solid, non-XOR
 * horizontal and vertical lines go to hardware colour fills through lineFill when the display has
 * them. Everything else becomes a Job, either a span or a linewalk, drawn pixel by pixel by a Pen
 * on the locked 8- or 16-bit surface. The setters keep the raster operation, pattern and gap
 * colour that ddLine reads, each under the display's serial lock.
 */
#include "display/ddline.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "display/ddblit.h"
#include "display/linewalk.h"
#include "media/dib/dib.h"

using kv::DD_OK;
using kv::HResult;

namespace {

// Raster operation 7 makes the pen XOR its pixels and makes fills use pattern inversion.
constexpr int32_t kRopXor = 7;

// Mirrors the word, so bit 31 goes to bit 0: 0xF0000000 becomes 0x0000000F.
uint32_t reverseBits(uint32_t v) {
  uint32_t r = 0;
  for (int k = 0; k < 32; ++k, v >>= 1) r = (r << 1) | (v & 1);
  return r;
}

template <class Pix>
inline Pix load(const uint8_t* p) {
  Pix v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class Pix>
inline void store(uint8_t* p, Pix v) {
  std::memcpy(p, &v, sizeof v);
}

// The pixel rule of every span and line loop.
template <class Pix>
struct Pen {
  // The gap colour is written where the pattern bit is 0. mask is the bit for the next pixel: it
  // moves one bit down each pixel and wraps from bit 0 back to bit 31.
  Pix colour;
  Pix gap;
  bool gapKept;  // gap colour -1: gaps stay as they are
  bool xorIn;
  bool patterned;
  uint32_t pattern;
  uint32_t mask;

  void at(uint8_t* p) {
    bool on = true;
    if (patterned) {
      // Example: pattern 0xFF00FF00 starting at bit 31 gives eight pixels on, then eight off, and
      // repeats.
      on = (mask & pattern) != 0;
      mask = mask == 1 ? 0x80000000u : mask >> 1;
      if (!on && gapKept) return;
    }
    Pix v = on ? colour : gap;
    // XOR applies to gap pixels too.
    store<Pix>(p, xorIn ? static_cast<Pix>(load<Pix>(p) ^ v) : v);
  }
};

// `n` pixels from `p`, `step` bytes apart.
template <class Pix>
void drawRun(Pen<Pix>& pen, uint8_t* p, ptrdiff_t step, int64_t n) {
  // Only a solid, non-XOR span that steps one pixel at a time is filled in one call.
  if (!pen.patterned && !pen.xorIn && step == static_cast<ptrdiff_t>(sizeof(Pix))) {
    if constexpr (sizeof(Pix) == 1)
      std::memset(p, pen.colour, static_cast<size_t>(n));
    else
      memFill16(p, pen.colour, static_cast<size_t>(n));
    return;
  }
  for (int64_t k = 0; k < n; ++k, p += step) pen.at(p);
}

// Where the dash mask stands after `skipped` pixels when the first pixel uses bit `startBit`.
uint32_t maskAfter(int startBit, int64_t skipped) {
  // Example: from bit 31, 5 skipped pixels leave bit 26; from bit 3, 5 skipped give (3 − 5 + 32) %
  // 32 = 30.
  int64_t bit = (startBit - skipped % 32 + 32) % 32;
  return uint32_t{1} << bit;
}

// One line in the locked work surface: a span (step along x or y) or a walk.
struct Job {
  int64_t x = 0, y = 0, n = 0;  // span start and length
  bool vertical = false;
  // Pixels of the whole line that come before the first drawn one, so that clipping does not shift
  // the dashes.
  int64_t skipped = 0;
  const linewalk::Walk* walk = nullptr;
};

template <class Pix>
void drawJob(DdDisplay* d, uint8_t* base, ptrdiff_t pitch, const Job& job, uint32_t colour,
             uint32_t pattern, int startBit) {
  // The gap colour is lineBkColor cut to the pixel width, kept as is when it is -1; dashing
  // follows bit 0 of lineFlags, and the mask is set below.
  Pen<Pix> pen{static_cast<Pix>(colour),
               static_cast<Pix>(d->lineBkColor),
               d->lineBkColor == -1,
               d->rop == kRopXor,
               (d->lineFlags & 1) != 0,
               pattern,
               0};
  constexpr ptrdiff_t bytes = sizeof(Pix);
  if (job.walk == nullptr) {
    pen.mask = maskAfter(startBit, job.skipped);
    // Vertical spans step a row pitch, horizontal spans one pixel.
    drawRun(pen, base + job.y * pitch + job.x * bytes, job.vertical ? pitch : bytes, job.n);
    return;
  }
  pen.mask = maskAfter(startBit, job.walk->skipped);
  job.walk->run([&](int64_t x, int64_t y) { pen.at(base + y * pitch + x * bytes); });
}

}  // namespace

int32_t ddSetRop(DdDisplay* d, int32_t rop) {
  DdSerial serial(d);
  return std::exchange(d->rop, rop);
}

uint32_t ddSetLinePattern(DdDisplay* d, uint32_t pattern) {
  DdSerial serial(d);
  // A pattern of all ones clears the dash flag, so solid lines can use hardware fills and the
  // one-call span fill.
  if (pattern == 0xFFFFFFFFu)
    d->lineFlags &= ~1u;
  else
    d->lineFlags |= 1u;
  return std::exchange(d->linePattern, pattern);
}

int32_t ddSetLineBkColor(DdDisplay* d, int32_t colour) {
  DdSerial serial(d);
  return std::exchange(d->lineBkColor, colour);
}

namespace {

HResult lineFill(DdDisplay* d, const DdRect& r, uint32_t colour) {
  // While suspended, or without a work surface, nothing is blitted and DD_OK is returned.
  if (ddSuspended(d) || !d->work) return DD_OK;
  DdSerial serial(d);
  kv::DevBltFx fx;
  fx.fillColor = colour;
  uint32_t flags = kv::DDBLT_COLORFILL | kv::DDBLT_WAIT;
  if (d->rop == kRopXor) {
    flags |= kv::DDBLT_ROP;
    fx.rop = kv::ROP_PATINVERT;
  }
  return ddRetry(d, [&] { return d->work->blt(&r, nullptr, nullptr, flags, &fx); });
}

// Turns an inclusive end into an exclusive one, capped at INT32_MAX so that an end of INT32_MAX
// does not overflow.
int32_t past(int32_t v) { return static_cast<int32_t>(std::min<int64_t>(int64_t{v} + 1, INT32_MAX)); }

}  // namespace

HResult ddHLineFill(DdDisplay* d, int32_t x0, int32_t y, int32_t x1, uint32_t colour) {
  return lineFill(d, DdRect{x0, y, past(x1), past(y)}, colour);
}

HResult ddVLineFill(DdDisplay* d, int32_t x, int32_t y0, int32_t y1, uint32_t colour) {
  return lineFill(d, DdRect{x, y0, past(x), past(y1)}, colour);
}

int ddLine(DdDisplay* d, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  if (ddSuspended(d) || !d->work) return 0;
  return excGuard(EXC_HERE, "ddLine", [&]() -> int {
    DdSerial serial(d);
    // The origin is added in 64 bits so the sums cannot overflow.
    int64_t ax = int64_t{x0} + d->originX, ay = int64_t{y0} + d->originY;
    int64_t bx = int64_t{x1} + d->originX, by = int64_t{y1} + d->originY;
    uint32_t pattern = d->linePattern;
    int startBit = 31;
    // Lines are drawn from the left end, vertical ones from the top; the pattern then runs
    // backwards from the bit the far end would use.
    if (bx < ax || (bx == ax && by < ay)) {
      // n is the distance along the longer axis, the number of pixels after the first. Example: n
      // = 40 gives startBit 8; reversed bit 8 is original bit 23, which the original's pixel 40
      // would use (31 − 40 % 32).
      int64_t n = std::max(ax > bx ? ax - bx : bx - ax, ay > by ? ay - by : by - ay);
      std::swap(ax, bx);
      std::swap(ay, by);
      pattern = reverseBits(pattern);
      startBit = static_cast<int>(n % 32);
    }
    const DdRect& c = d->clip;
    // Hardware fills are used only for solid, non-XOR lines on displays with HWFILL.
    bool solidFill = (d->lineFlags & 1) == 0 && (d->state & DD_STATE_HWFILL) != 0 &&
                     d->rop != kRopXor;
    Job job;
    linewalk::Walk walk;
    if (ay == by) {
      // A row outside the clip draws nothing; the ends are cut to the clip's columns. Example: ax
      // = −3 with c.left 0 starts at column 0 with 3 pixels skipped.
      if (ay < c.top || ay >= c.bottom) return 0;
      int64_t l = std::max<int64_t>(ax, c.left), r = std::min<int64_t>(bx, c.right - 1);
      if (l > r) return 0;
      if (solidFill) {
        // The fill takes final coordinates; the origin is already added and the line already
        // clipped.
        HResult res = ddHLineFill(d, static_cast<int32_t>(l), static_cast<int32_t>(ay),
                                  static_cast<int32_t>(r), colour);
        if (res != DD_OK) EXC_THROW(res);
        return 0;
      }
      job = Job{l, ay, r - l + 1, false, l - ax, nullptr};
    } else if (ax == bx) {
      if (ax < c.left || ax >= c.right) return 0;
      int64_t t = std::max<int64_t>(ay, c.top), b = std::min<int64_t>(by, c.bottom - 1);
      if (t > b) return 0;
      if (solidFill) {
        HResult res = ddVLineFill(d, static_cast<int32_t>(ax), static_cast<int32_t>(t),
                                  static_cast<int32_t>(b), colour);
        if (res != DD_OK) EXC_THROW(res);
        return 0;
      }
      job = Job{ax, t, b - t + 1, true, t - ay, nullptr};
    } else {
      // Slanted lines are cut by linewalk::clip, and a walk with no pixels draws nothing.
      walk = linewalk::clip(ax, ay, bx, by, c.left, c.top, c.right, c.bottom);
      if (walk.count == 0) return 0;
      job.walk = &walk;
    }
    if (d->workDepth != 8 && d->workDepth != 16) return 0;  // no pixel loops for deeper pixels
    DdLocked locked(d);
    if (locked.result() != 0) {
      // A busy lock counts as success; any other failure raises.
      if (ddBusy(locked.result())) return 0;
      EXC_THROW(locked.result());
    }
    if (d->workDepth == 8)
      drawJob<uint8_t>(d, locked.bits(), locked.pitch(), job, colour, pattern, startBit);
    else
      drawJob<uint16_t>(d, locked.bits(), locked.pitch(), job, colour, pattern, startBit);
    return 0;
  });
}
