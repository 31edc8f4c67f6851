// Blits, fills, locks and retries of the display library: the one retry rule every blit and flip
// follows, the lock rule, rectangle fills, clearing, moves inside the work surface, raw 8-bit
// pixels in, extra surfaces, and the primitives' clip rectangle.
//
// Busy surfaces are never errors: the drawing is dropped and the next frame repaints. Callers pass
// rectangles as (x, y, width, height) in work-surface pixels; the origin is added afterwards.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/ddx/ddx.h"
#include "media/dib/dib.h"

// DDERR_LOCKEDSURFACES or DDERR_SURFACEBUSY.
inline bool ddBusy(kv::HResult r) {
  return r == kv::DDERR_LOCKEDSURFACES || r == kv::DDERR_SURFACEBUSY;
}

// One 2 ms sleep on the display's device clock.
void ddSleep(DdDisplay* d);

// The retry rule: at most two tries of `attempt`; after DDERR_SURFACELOST the surfaces are
// restored (ddRestore, then `onLost`) and it tries again; after a busy answer on the first try it
// sleeps 2 ms and tries again. Returns the last answer with the busy ones turned into 0. The
// attempt must read the display's surfaces afresh: a restore may replace them.
template <class Attempt, class OnLost>
kv::HResult ddRetry(DdDisplay* d, Attempt&& attempt, OnLost&& onLost) {
  kv::HResult r = kv::DD_OK;
  for (int tries = 0; tries < 2; ++tries) {
    r = attempt();
    if (r == kv::DDERR_SURFACELOST) {
      ddRestore(d);
      onLost();
      continue;
    }
    if (ddBusy(r) && tries == 0) {
      ddSleep(d);
      continue;
    }
    break;
  }
  return ddBusy(r) ? kv::DD_OK : r;
}

template <class Attempt>
kv::HResult ddRetry(DdDisplay* d, Attempt&& attempt) {
  return ddRetry(d, std::forward<Attempt>(attempt), [] {});
}

// The lock rule: locks the whole surface (DDLOCK_WAIT added to `flags`), or one rectangle
// write-only; a busy first answer gets one more try after 2 ms. On failure both outputs are null
// and 0.
kv::HResult ddSurfLock(kv::DevSurface* s, uint8_t** bits, int32_t* pitch, uint32_t flags);
kv::HResult ddSurfLockRect(kv::DevSurface* s, uint8_t** bits, int32_t* pitch, const DdRect& rect);

// The lock rule on a surface of the display, `pick`ed afresh for each try (a restore may replace
// it; null counts as lost): after DDERR_SURFACELOST the surfaces are restored (ddRestore, then
// `onLost`) and it tries once more. Returns the last answer.
template <class Pick, class OnLost>
kv::HResult ddLockRestoring(DdDisplay* d, Pick&& pick, uint8_t** bits, int32_t* pitch,
                            uint32_t flags, OnLost&& onLost) {
  kv::HResult r = kv::DD_OK;
  for (int tries = 0; tries < 2; ++tries) {
    kv::DevSurface* s = pick();
    r = s != nullptr ? ddSurfLock(s, bits, pitch, flags) : kv::DDERR_SURFACELOST;
    if (r != kv::DDERR_SURFACELOST) break;
    ddRestore(d);
    onLost();
  }
  return r;
}

// Locks the whole work surface: 0 or the device's answer (never raised). On success
// lockedBits and lockedPitch are filled in and the lock is kept until ddUnlock. Without a work
// surface, or while suspended, the answer is DDERR_SURFACEBUSY straight away.
int ddLock(DdDisplay* d);
// Unlocks what ddLock locked, clearing the locked bits and pitch; otherwise nothing.
void ddUnlock(DdDisplay* d);

// ddLock for a scope: unlocked on every way out.
class DdLocked {
 public:
  explicit DdLocked(DdDisplay* d) : d_(d), result_(ddLock(d)) {}
  ~DdLocked() {
    if (result_ == 0) ddUnlock(d_);
  }
  DdLocked(const DdLocked&) = delete;
  DdLocked& operator=(const DdLocked&) = delete;
  int result() const { return result_; }
  uint8_t* bits() const { return d_->lockedBits; }
  int32_t pitch() const { return d_->lockedPitch; }

 private:
  DdDisplay* d_;
  int result_;
};

// Fills (x, y, width, height) plus the origin, cut to the clip rectangle; a zero width or height
// means the work surface's. 0, or raises.
int ddFillRect(DdDisplay* d, int32_t x, int32_t y, int32_t width, int32_t height,
               uint32_t colour);
// Fills the whole work surface; no origin, no clip. 0, or raises.
int ddClear(DdDisplay* d, uint32_t colour);
// Copies a rectangle to another place on the work surface; the two may overlap. 0, or raises.
int ddCopyRect(DdDisplay* d, int32_t dstX, int32_t dstY, int32_t srcX, int32_t srcY,
               int32_t width, int32_t height);
// Copies part of a plain 8-bit buffer (top row first, `pitch` bytes per row) as is onto the work
// surface, cut to the surface (not to the clip rectangle). 0, or raises.
int ddPutPixels(DdDisplay* d, int32_t x, int32_t y, const uint8_t* buffer, int32_t pitch,
                int32_t srcX, int32_t srcY, int32_t width, int32_t height);

// A new surface of the given size and caps (an off-screen plain one unless the caps name another
// kind), with a source colour key unless `key` is -1. The device's answer (not raised).
kv::HResult ddSurfCreate(DdDisplay* d, std::shared_ptr<kv::DevSurface>* out, int32_t width,
                         int32_t height, int64_t key, uint32_t caps);

// Sets the primitives' clip rectangle and the device contexts' clip region. Clipping is off when
// width or height is negative or the rectangle equals the whole work surface.
void ddSetClip(DdDisplay* d, int32_t x, int32_t y, int32_t width, int32_t height,
               DibRect* previous);

// The rectangle (x, y, width, height) cut to `bounds`; false when nothing is left. Computed
// wide, so no coordinate overflows.
bool ddCut(DdRect* out, int64_t x, int64_t y, int64_t width, int64_t height,
           const DdRect& bounds);
