// Blits, fills, locks and retries.
#include "display/ddblit.h"

#include <algorithm>

using kv::DD_OK;
using kv::HResult;

// Sleeps only when the display has a draw device; without one the retry's second try follows at
// once.
void ddSleep(DdDisplay* d) {
  if (d->draw) d->draw->screen().sleep(2);
}

// Works in 64-bit so that x + width cannot overflow. For example, x = -10, width = 30 against
// bounds 0..100 gives left 0 and right 20. The results lie inside bounds, so they fit int32_t
// again.
bool ddCut(DdRect* out, int64_t x, int64_t y, int64_t width, int64_t height,
           const DdRect& bounds) {
  int64_t left = std::max<int64_t>(x, bounds.left), top = std::max<int64_t>(y, bounds.top);
  int64_t right = std::min<int64_t>(x + width, bounds.right);
  int64_t bottom = std::min<int64_t>(y + height, bounds.bottom);
  // A zero or negative size, or a rectangle wholly outside, leaves out as the zero rectangle.
  if (left >= right || top >= bottom) {
    *out = DdRect{};
    return false;
  }
  *out = DdRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                static_cast<int32_t>(bottom)};
  return true;
}

namespace {

// The lock rule around one kind of lock call.
template <class Lock>
HResult lockRule(kv::DevSurface* s, uint8_t** bits, int32_t* pitch, Lock&& lock) {
  // The 2 ms wait uses the surface's own screen clock, not the display's. Nulling the outputs on
  // failure keeps callers from using a stale pointer.
  HResult r = lock();
  if (ddBusy(r)) {
    s->screen().sleep(2);
    r = lock();
  }
  if (r != DD_OK) {
    *bits = nullptr;
    *pitch = 0;
  }
  return r;
}

// The whole work surface, ignoring origin and clip; copies and raw pixels are cut to this rather
// than to the clip rectangle.
DdRect workBounds(const DdDisplay* d) { return DdRect{0, 0, d->workWidth, d->workHeight}; }

}  // namespace

HResult ddSurfLock(kv::DevSurface* s, uint8_t** bits, int32_t* pitch, uint32_t flags) {
  return lockRule(s, bits, pitch,
                  [&] { return s->lock(nullptr, flags | kv::DDLOCK_WAIT, bits, pitch); });
}

HResult ddSurfLockRect(kv::DevSurface* s, uint8_t** bits, int32_t* pitch, const DdRect& rect) {
  return lockRule(s, bits, pitch, [&] {
    return s->lock(&rect, kv::DDLOCK_WAIT | kv::DDLOCK_WRITEONLY, bits, pitch);
  });
}

int ddLock(DdDisplay* d) {
  if (ddSuspended(d) || !d->work) return kv::DDERR_SURFACEBUSY;
  DdSerial serial(d);
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  // The lambda reads d->work on each try, because ddRestore may replace the surface between tries.
  HResult r = ddLockRestoring(d, [d] { return d->work.get(); }, &bits, &pitch, 0, [] {});
  if (r != DD_OK) {
    d->lockedBits = nullptr;
    d->lockedPitch = 0;
    return r;
  }
  d->lockedBits = bits;
  d->lockedPitch = pitch;
  // The shared reference keeps the locked surface alive for ddUnlock, even if a restore replaces
  // d->work meanwhile.
  d->lockedSurface = d->work;
  // The serial stays held across the lock when keep() says so; ddUnlock then releases d->lock.
  d->lockedSerial = serial.keep();
  return 0;
}

void ddUnlock(DdDisplay* d) {
  if (d->lockedBits == nullptr) return;
  // The fields are cleared before unlock is called, so the display already reads as unlocked when
  // the surface is unlocked.
  std::shared_ptr<kv::DevSurface> s = std::move(d->lockedSurface);
  bool held = d->lockedSerial;
  d->lockedBits = nullptr;
  d->lockedPitch = 0;
  d->lockedSerial = false;
  s->unlock();
  if (held) d->lock.unlock();
}

int ddFillRect(DdDisplay* d, int32_t x, int32_t y, int32_t width, int32_t height,
               uint32_t colour) {
  if (ddSuspended(d) || !d->work) return 0;
  return excGuard(EXC_HERE, "ddFillRect", [&]() -> int {
    DdSerial serial(d);
    // A zero size means the whole surface, so width 0 fills workWidth. A negative size reaches
    // ddCut and fills nothing.
    int64_t w = width == 0 ? d->workWidth : width, h = height == 0 ? d->workHeight : height;
    DdRect r;
    // The origin is added before cutting to the clip; x = 5 with originX = 10 fills from column
    // 15.
    if (!ddCut(&r, int64_t{x} + d->originX, int64_t{y} + d->originY, w, h, d->clip)) return 0;
    kv::DevBltFx fx;
    fx.fillColor = colour;
    HResult res = ddRetry(d, [&] {
      return d->work->blt(&r, nullptr, nullptr, kv::DDBLT_COLORFILL | kv::DDBLT_WAIT, &fx);
    });
    // Busy answers were already turned into DD_OK by ddRetry, so only real failures raise.
    if (res != DD_OK) EXC_THROW(res);
    return 0;
  });
}

int ddClear(DdDisplay* d, uint32_t colour) {
  if (ddSuspended(d) || !d->work) return 0;
  return excGuard(EXC_HERE, "ddClear", [&]() -> int {
    DdSerial serial(d);
    kv::DevBltFx fx;
    fx.fillColor = colour;
    HResult res = ddRetry(d, [&] {
      // A null destination rectangle makes the blit cover the whole surface, so neither origin nor
      // clip applies.
      return d->work->blt(nullptr, nullptr, nullptr, kv::DDBLT_COLORFILL | kv::DDBLT_WAIT, &fx);
    });
    if (res != DD_OK) EXC_THROW(res);
    return 0;
  });
}

int ddCopyRect(DdDisplay* d, int32_t dstX, int32_t dstY, int32_t srcX, int32_t srcY,
               int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || ddSuspended(d) || !d->work) return 0;
  return excGuard(EXC_HERE, "ddCopyRect", [&]() -> int {
    DdSerial serial(d);
    int64_t sx = int64_t{srcX} + d->originX, sy = int64_t{srcY} + d->originY;
    DdRect src, dst;
    if (!ddCut(&src, sx, sy, width, height, workBounds(d))) return 0;
    // The destination moves with the source's cut corner; the source shrinks with its own cut.
    int64_t dx = int64_t{dstX} + d->originX + (src.left - sx);
    int64_t dy = int64_t{dstY} + d->originY + (src.top - sy);
    // Worked example: a source starting at -5 with width 20 is cut to start at 0 with width 15, so
    // the destination shifts 5 right. If the destination then loses k columns on the left, the
    // source start moves k as well. Its right and bottom are rebuilt from the destination, so both
    // rectangles keep one size.
    if (!ddCut(&dst, dx, dy, src.width(), src.height(), workBounds(d))) return 0;
    src.left += static_cast<int32_t>(dst.left - dx);
    src.top += static_cast<int32_t>(dst.top - dy);
    src.right = src.left + dst.width();
    src.bottom = src.top + dst.height();
    DdRect overlap;
    // In the overlapping case where the destination lies below or right of the source, the CPU
    // move on the locked bits is taken, but only with DD_STATE_SOFTMOVE set. Every other case is a
    // device blit of the surface onto itself.
    bool downOrRight =
        dst.top > src.top || (dst.top == src.top && dst.left > src.left);
    if ((d->state & DD_STATE_SOFTMOVE) != 0 && kv::devIntersect(&overlap, src, dst) &&
        downOrRight) {
      DdLocked locked(d);
      if (locked.result() != 0) {
        // A busy lock drops the move rather than failing, and the next frame repaints.
        if (ddBusy(locked.result())) return 0;
        EXC_THROW(locked.result());
      }
      // Byte offsets are row times pitch plus column times bytes per pixel, and a row's length is
      // the width times workPixelBytes.
      ptrdiff_t pb = d->workPixelBytes;
      uint8_t* base = locked.bits();
      memMoveRect(base + dst.top * ptrdiff_t{locked.pitch()} + dst.left * pb,
                  base + src.top * ptrdiff_t{locked.pitch()} + src.left * pb, locked.pitch(),
                  static_cast<size_t>(dst.width() * pb), dst.height());
      return 0;
    }
    HResult res = ddRetry(d, [&] {
      return d->work->blt(&dst, d->work.get(), &src, kv::DDBLT_WAIT, nullptr);
    });
    if (res != DD_OK) EXC_THROW(res);
    return 0;
  });
}

int ddPutPixels(DdDisplay* d, int32_t x, int32_t y, const uint8_t* buffer, int32_t pitch,
                int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
  // There is no work-surface check here, because ddLock answers DDERR_SURFACEBUSY without one, and
  // that answer is dropped below.
  if (width <= 0 || height <= 0 || ddSuspended(d) || buffer == nullptr || pitch <= 0) return 0;
  return excGuard(EXC_HERE, "ddPutPixels", [&]() -> int {
    DdRect src, dst;
    // The buffer's bounds are pitch bytes wide, at one byte per pixel, and reach only to srcY +
    // height. The cut therefore trims negative srcX or srcY and columns past pitch; srcX = -3
    // starts at 0 and moves dx 3 right.
    DdRect held{0, 0, pitch, static_cast<int32_t>(std::min<int64_t>(
                                 int64_t{srcY} + height, INT32_MAX))};
    if (!ddCut(&src, srcX, srcY, width, height, held)) return 0;
    int64_t dx = int64_t{x} + d->originX + (src.left - srcX);
    int64_t dy = int64_t{y} + d->originY + (src.top - srcY);
    if (!ddCut(&dst, dx, dy, src.width(), src.height(), workBounds(d))) return 0;
    src.left += static_cast<int32_t>(dst.left - dx);
    src.top += static_cast<int32_t>(dst.top - dy);
    DdLocked locked(d);
    if (locked.result() != 0) {
      if (ddBusy(locked.result())) return 0;
      EXC_THROW(locked.result());
    }
    memCopyRect(locked.bits() + dst.top * ptrdiff_t{locked.pitch()} +
                    dst.left * ptrdiff_t{d->workPixelBytes},
                locked.pitch(), buffer + src.top * ptrdiff_t{pitch} + src.left, pitch,
                static_cast<size_t>(dst.width()), dst.height());
    return 0;
  });
}

HResult ddSurfCreate(DdDisplay* d, std::shared_ptr<kv::DevSurface>* out, int32_t width,
                     int32_t height, int64_t key, uint32_t caps) {
  // On any failure, the caller is left holding null.
  out->reset();
  constexpr uint32_t kKinds = kv::DDSCAPS_BACKBUFFER | kv::DDSCAPS_FRONTBUFFER |
                              kv::DDSCAPS_OVERLAY | kv::DDSCAPS_TEXTURE | kv::DDSCAPS_ZBUFFER;
  static_assert(kKinds == 0x210A4);
  // Caps naming no kind get an off-screen plain surface.
  if ((caps & kKinds) == 0) caps |= kv::DDSCAPS_OFFSCREENPLAIN;
  kv::DevSurfaceDesc desc;
  desc.caps = caps;
  desc.width = width;
  desc.height = height;
  std::shared_ptr<kv::DevSurface> s;
  HResult r = d->draw->createSurface(desc, &s);
  if (r != DD_OK) return r;
  if (key != -1) {
    // The key's low 32 bits serve as both ends of the key range; overlay caps take the overlay
    // key, and all others take the blit key.
    uint32_t which = (caps & kv::DDSCAPS_OVERLAY) != 0 ? kv::DDCKEY_SRCOVERLAY : kv::DDCKEY_SRCBLT;
    r = s->setColorKey(which, static_cast<uint32_t>(key), static_cast<uint32_t>(key));
    if (r != DD_OK) return r;
  }
  *out = std::move(s);
  return DD_OK;
}

void ddSetClip(DdDisplay* d, int32_t x, int32_t y, int32_t width, int32_t height,
               DibRect* previous) {
  DdSerial serial(d);
  // The old clip is reported as x, y, width and height; with clipping off this is the whole work
  // surface.
  if (previous != nullptr)
    *previous = DibRect{d->clip.left, d->clip.top, d->clip.width(), d->clip.height()};
  if (width < 0 || height < 0 ||
      (x == 0 && y == 0 && width == d->workWidth && height == d->workHeight)) {
    d->clip = workBounds(d);
    d->clipRegion.reset();
    return;
  }
  // When nothing of the rectangle is left, the clip becomes the zero rectangle and the region is
  // built from it, so every primitive draws nothing.
  ddCut(&d->clip, x, y, width, height, workBounds(d));
  d->clipRegion = std::make_unique<kv::DevRegion>(kv::DevRegion{d->clip});
}
