// Device contexts of the display's work surface, lost surfaces, and what message boxes need of a
// display.
#include "lib/ddx/ddx.h"

using kv::DD_OK;
using kv::HResult;

namespace {

// How often a surface is asked for (or given back) a device context before the answer stands.
constexpr int kDcTries = 40000;

// Gives the lock that ddGetDC kept back, whatever way the caller leaves.
struct DcLockRelease {
  DdDisplay* d;
  bool held;
  ~DcLockRelease() {
    if (held) d->lock.unlock();
  }
};

}  // namespace

// Asks the work surface for a device context until the answer is no longer "still drawing", at
// most kDcTries times. On success it records the caller's slot, the surface and the old palette
// for ddReleaseDC, and keeps the serial lock held until then. On failure *out stays null.
int ddGetDC(DdDisplay* d, kv::DevDC** out) {
  *out = nullptr;
  return excGuard(EXC_HERE, "ddGetDC", [&]() -> int {
    DdSerial serial(d);
    if (!d->work) EXC_THROW(ERR_NOTMAPPED);
    std::shared_ptr<kv::DevSurface> surface = d->work;
    kv::DevDC* dc = nullptr;
    HResult r = DD_OK;
    for (int tries = 0; tries < kDcTries; ++tries) {
      r = surface->getDC(&dc);
      // A lost surface also uses up a try, so a surface that stays lost ends with its error
      // raised.
      if (r == kv::DDERR_SURFACELOST) {
        ddRestore(d);
        // ddRestore may recreate the work surface (ddSurfRecreate on a wrong mode), so the surface
        // is read again.
        surface = d->work;  // a surface made under another mode was replaced
        continue;
      }
      if (r != kv::DDERR_WASSTILLDRAWING) break;
    }
    if (r != DD_OK) EXC_THROW(r);
    d->dcOldPalette = dc->selectPalette(d->dcPalette, true);
    dc->setViewportOrg(d->originX, d->originY);
    if (d->clipRegion) dc->selectClipRgn(d->clipRegion.get());
    d->dcOut = out;
    // The release goes to this surface, even if d->work is replaced while the context is out.
    d->dcSurface = std::move(surface);
    // Whether the lock was kept tells ddReleaseDC whether to unlock d->lock.
    d->dcLocked = serial.keep();
    *out = dc;
    return 0;
  });
}

int ddReleaseDC(DdDisplay* d, kv::DevDC* dc) {
  // With no context outstanding this does nothing and returns 0, so a second release is harmless.
  if (dc == nullptr || d->dcOut == nullptr) return 0;
  return excGuard(EXC_HERE, "ddReleaseDC", [&]() -> int {
    // Built first, so the kept lock is given back even when the release raises.
    DcLockRelease release{d, d->dcLocked};
    std::shared_ptr<kv::DevSurface> surface = std::move(d->dcSurface);
    dc->selectPalette(std::move(d->dcOldPalette), true);
    // Cleared before the release loop, so a failed release still leaves no context outstanding.
    d->dcOut = nullptr;
    d->dcLocked = false;
    HResult r = DD_OK;
    for (int tries = 0; tries < kDcTries; ++tries) {
      r = surface->releaseDC(dc);
      if (r == kv::DDERR_SURFACELOST) {
        ddRestore(d);
        continue;
      }
      if (r != kv::DDERR_WASSTILLDRAWING) break;
    }
    if (r != DD_OK) EXC_THROW(r);
    return 0;
  });
}

void ddUpdateHwBlt(DdDisplay* d) {
  // Cleared first, so a display without a work surface or a draw object ends without hardware
  // blits.
  d->state &= ~DD_STATE_HWBLT;
  if (!d->work || !d->draw) return;
  kv::DevCaps driver;
  d->draw->getCaps(&driver, nullptr);
  // The driver's caps for video memory or for system memory, depending on where the work surface
  // lies.
  uint32_t caps = d->work->inVideoMemory() ? driver.caps : driver.svbCaps;
  if ((caps & kv::DDCAPS_BLT) != 0) d->state |= DD_STATE_HWBLT;
}

HResult ddSurfRecreate(DdDisplay* d, int workFlag) {
  kv::DevSurfaceDesc desc;
  desc.caps = kv::DDSCAPS_OFFSCREENPLAIN;
  // Only a work surface is placed in system memory, and only when the mode flag asks for it.
  if (workFlag != 0 && (d->modeFlags & DD_MODE_SYSMEM_SPARE) != 0)
    desc.caps |= kv::DDSCAPS_SYSTEMMEMORY;
  desc.width = d->workWidth;
  desc.height = d->workHeight;
  if (d->workDepth == 8) {
    desc.hasFormat = true;
    desc.format = kv::devFormatOf(8);
  }
  std::shared_ptr<kv::DevSurface> s;
  HResult r = d->draw->createSurface(desc, &s);
  if (r != DD_OK) return r;
  if (workFlag != 0) {
    d->work = std::move(s);
    ddUpdateHwBlt(d);
  } else {
    d->spare = std::move(s);
  }
  return DD_OK;
}

// The result is the code of the last surface tried. For example, a failed primary restore followed
// by a successful back restore returns DD_OK.
HResult ddRestore(DdDisplay* d) {
  HResult r = DD_OK;
  if (d->primary) r = d->primary->restore();
  if (d->work) {
    r = d->work->restore();
    if (r == kv::DDERR_WRONGMODE) r = ddSurfRecreate(d, 1);
  }
  if (d->spare) {
    r = d->spare->restore();
    if (r == kv::DDERR_WRONGMODE) r = ddSurfRecreate(d, 0);
  }
  if (d->back) r = d->back->restore();
  return r;
}

// Message boxes call these from their error path: nothing raised here may leave it.

void DdDisplay::setCooperativeLevel(unsigned level) {
  if (draw) draw->setCooperativeLevel(window, level);
}

void DdDisplay::restoreDisplayMode() {
  if (draw) draw->restoreDisplayMode();
}

void DdDisplay::releaseDc() {
  kv::DevDC** where = dcOut;
  if (where == nullptr) return;
  // Remembers the caller's slot so that retakeDc can put a new context back into it.
  dcRetake = where;
  excRun([&] { ddReleaseDC(this, *where); });
}

void DdDisplay::retakeDc() {
  kv::DevDC** where = dcRetake;
  // Cleared first, so each release is retaken at most once.
  dcRetake = nullptr;
  if (where != nullptr) excRun([&] { ddGetDC(this, where); });
}

void DdDisplay::palGetEntries(unsigned char (*entries)[4], int first, int count) {
  excRun([&] { ddPalGetEntries(this, entries, first, count); });
}

void DdDisplay::palSetEntries(const unsigned char (*entries)[4], int first, int count) {
  excRun([&] { ddPalSetEntries(this, entries, first, count, 0); });
}

void DdDisplay::setPalette(const unsigned char (*entries)[4], int first, int count) {
  excRun([&] { ddSetPalette(this, entries, first, count); });
}
