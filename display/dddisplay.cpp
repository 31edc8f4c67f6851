// Creating, setting up, presenting and tearing down a display.
#include "display/dddisplay.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "display/ddblit.h"
#include "display/ddcapture.h"
#include "display/ddrows.h"
#include "media/dib/dib.h"
#include "platform/bytes.h"

using kv::DD_OK;
using kv::HResult;

namespace {

// The mode list starts with room for 30 entries and grows by 10 whenever it fills, so the 31st
// mode reported makes a block of 40.
constexpr int32_t kModesFirst = 30, kModesGrow = 10;
constexpr uint32_t kExclusiveLevel = 0x55;  // full screen, exclusive, no window changes, mode X
// setCapsState marks overlays as freely placeable only when the driver reports none of these
// alignment rules for either end of a blit.
constexpr uint32_t kAlignCaps = kv::DDCAPS_ALIGNBOUNDARYDEST | kv::DDCAPS_ALIGNSIZEDEST |
                                kv::DDCAPS_ALIGNBOUNDARYSRC | kv::DDCAPS_ALIGNSIZESRC;

// The number of left shifts that bring a mask's top bit to bit `top` (negative: right shifts).
int32_t shiftTo(uint32_t mask, int top) {
  // A mask with no bits (a channel the format lacks) gets no shift.
  if (mask == 0) return 0;
  // The top set bit sits at 31 minus the leading zeros. For 5-6-5 at top 15: red 0xF800 has its
  // top bit at 15, shift 0; green 0x07E0 at 10, shift 5; blue 0x001F at 4, shift 11. At top 23,
  // blue 0xFF gets 16.
  return top - (31 - __builtin_clz(mask));
}

// Keeps the format's channel masks with shifts that bring each channel's top bit to bit 15 of a
// 16-bit pixel, or to bit 23 at any other depth.
void storeMasks(DdDisplay* d, const kv::DevFormat& f) {
  int top = f.bits == 16 ? 15 : 23;
  d->redMask = f.red;
  d->greenMask = f.green;
  d->blueMask = f.blue;
  d->redShift = shiftTo(f.red, top);
  d->greenShift = shiftTo(f.green, top);
  d->blueShift = shiftTo(f.blue, top);
}

// Everything a mode set makes.
void dropMode(DdDisplay* d) {
  // Resets all objects a mode set creates: palettes, clip region, surfaces, clipper and pixel
  // tables. It runs before ddSetMode builds a mode and again in ddDestroy, so no mode inherits
  // objects of the previous one.
  d->logPalette.reset();
  d->dcPalette.reset();
  d->clipRegion.reset();
  d->work.reset();
  d->spare.reset();
  d->back.reset();
  d->palette.reset();
  d->clipper.reset();
  d->primary.reset();
  d->pixel16.reset();
  d->pixel32.reset();
  d->rgb565.reset();
  d->nearestPalette.reset();
}

// Writes a 40-byte bitmap info header for the work surface, then a colour table. The negative
// height marks rows stored top-down, planes are 1, the bit count is the work depth, and every
// field not set stays zero. The 256 16-bit entries hold 0..255, so colour i refers to palette
// index i.
void fillWorkInfo(DdDisplay* d) {
  std::memset(d->workInfo, 0, sizeof d->workInfo);
  kv::putU32(d->workInfo, 40);
  kv::putI32(d->workInfo + 4, d->workWidth);
  kv::putI32(d->workInfo + 8, -d->workHeight);
  kv::putU16(d->workInfo + 12, 1);
  kv::putU16(d->workInfo + 14, static_cast<uint16_t>(d->workDepth));
  for (int i = 0; i < 256; ++i) kv::putU16(d->workInfo + 40 + 2 * i, static_cast<uint16_t>(i));
}

// ddUpdateHwBlt runs first, then READY is set; the other bits come straight from the driver's
// capabilities. Overlays count only while a visible overlay is still free: with 1 of 1 in use
// there is no OVERLAY bit, and so neither of the two overlay bits that depend on it.
void setCapsState(DdDisplay* d, const kv::DevCaps& driver) {
  ddUpdateHwBlt(d);
  d->state |= DD_STATE_READY;
  if ((driver.caps & kv::DDCAPS_BLTCOLORFILL) != 0) d->state |= DD_STATE_HWFILL;
  if ((driver.caps & kv::DDCAPS_BLTSTRETCH) != 0) d->state |= DD_STATE_HWSTRETCH;
  if ((driver.caps & kv::DDCAPS_OVERLAY) != 0 &&
      driver.curVisibleOverlays < driver.maxVisibleOverlays) {
    d->state |= DD_STATE_OVERLAY;
    // Overlay stretching is marked only when the driver reports neither a minimum nor a maximum
    // stretch factor.
    if ((driver.caps & kv::DDCAPS_OVERLAYSTRETCH) != 0 && driver.minOverlayStretch == 0 &&
        driver.maxOverlayStretch == 0)
      d->state |= DD_STATE_OVERLAYSTRETCH;
    if ((driver.caps & kAlignCaps) == 0) d->state |= DD_STATE_OVERLAYFREE;
  }
}

// Whether an overlapping move inside the work surface comes out right: two overlapping squares
// moved down and right, then one row of the result read back. The probe draws at origin (0, 0)
// whatever the caller's origin is.
void probeBlitter(DdDisplay* d) {
  // The caller's origin is saved, and the guard's destructor puts it back, also when a draw inside
  // raises.
  DdPoint saved{d->originX, d->originY};
  struct Restore {
    DdDisplay* d;
    DdPoint p;
    ~Restore() { ddSetOrigin(d, p.x, p.y, nullptr); }
  } restore{d, saved};
  ddSetOrigin(d, 0, 0, nullptr);
  // After both fills, the square from (0, 0) holds 1 exactly where x and y are both 5 or more, and
  // the whole square from (5, 5) to (14, 14) holds 1.
  ddFillRect(d, 0, 0, 10, 10, 0);
  ddFillRect(d, 5, 5, 10, 10, 1);
  // A correct move leaves row 14 holding source row 9. Columns 5..9 get 0 and columns 10..14 get
  // 1, so captured entries 0, 5 and 9 must read 0, 1 and 1. A blitter that overwrites its source
  // before reading it leaves other values there.
  ddCopyRect(d, 5, 5, 0, 0, 10, 10);
  // The row is captured at the work depth, so its entries are read as bytes at 8 bits and as
  // 16-bit words at 16 bits.
  DibPtr row(ddCaptureRect(d, 5, 14, 10, 1, d->workDepth));
  // Only 8- and 16-bit work surfaces are judged; at any other depth SOFTMOVE is never set.
  if (d->workDepth == 8 || d->workDepth == 16) {
    auto at = [&](int i) -> uint32_t {
      const unsigned char* bits = dibBits(row.get());
      return d->workDepth == 8 ? bits[i] : kv::getU16(bits + 2 * i);
    };
    // A failed capture counts as a wrong result. The null test comes first, so the lambda never
    // reads from a missing Dib.
    if (!row || at(0) != 0 || at(5) != 1 || at(9) != 1) d->state |= DD_STATE_SOFTMOVE;
  }
  row.reset();
  // Wipes the probe's pixels with colour 0 once the capture is released.
  ddClear(d, 0);
}

void makeSurfaces(DdDisplay* d, uint32_t flags, int32_t depth, const kv::DevCaps& driver) {
  kv::DevDraw& draw = *d->draw;
  // Any failing device call raises its result. Surfaces made so far stay until dropMode runs in
  // the next mode set or in ddDestroy.
  auto check = [](HResult r) {
    if (r != DD_OK) EXC_THROW(r);
  };
  // A driver that stretches blits keeps the work surface in video memory even when system memory
  // is asked for.
  bool stretches = (driver.caps & kv::DDCAPS_BLTSTRETCH) != 0;
  if ((flags & DD_MODE_FLIP) != 0) {
    d->screenDepth = depth;
    kv::DevSurfaceDesc desc;
    desc.caps = kv::DDSCAPS_PRIMARYSURFACE | kv::DDSCAPS_FLIP | kv::DDSCAPS_COMPLEX;
    desc.backBuffers = 1;
    check(draw.createSurface(desc, &d->primary));
    std::shared_ptr<kv::DevSurface> attached;
    check(d->primary->getAttachedSurface(kv::DDSCAPS_BACKBUFFER, &attached));
    if (d->screenDepth > 8) storeMasks(d, d->primary->format());
    // Without DD_MODE_SYSMEM_WORK the back buffer is the work surface, and the primary's size
    // replaces the requested work size. With it, the back buffer is kept apart and a work surface
    // of the requested size is made; ddFlip blits that work surface onto the back buffer.
    if ((flags & DD_MODE_SYSMEM_WORK) == 0) {
      d->work = std::move(attached);
      d->workWidth = d->primary->width();
      d->workHeight = d->primary->height();
    } else {
      d->back = std::move(attached);
      kv::DevSurfaceDesc wd;
      wd.caps = kv::DDSCAPS_OFFSCREENPLAIN | (stretches ? 0 : kv::DDSCAPS_SYSTEMMEMORY);
      wd.width = d->workWidth;
      wd.height = d->workHeight;
      check(draw.createSurface(wd, &d->work));
    }
    // A flip chain gets no clipper.
    return;
  }
  // DD_MODE_NOPRIMARY leaves no primary surface and a screen depth of 0. The 8-bit branch below
  // then puts the work surface in system memory.
  if ((flags & DD_MODE_NOPRIMARY) == 0) {
    kv::DevSurfaceDesc desc;
    desc.caps = kv::DDSCAPS_PRIMARYSURFACE;
    check(draw.createSurface(desc, &d->primary));
    d->screenDepth = d->primary->format().bits;
    if (d->screenDepth >= 16) storeMasks(d, d->primary->format());
  } else {
    d->screenDepth = 0;
  }
  kv::DevSurfaceDesc wd;
  wd.caps = kv::DDSCAPS_OFFSCREENPLAIN;
  if ((flags & DD_MODE_SYSMEM_WORK) != 0 && !stretches) wd.caps |= kv::DDSCAPS_SYSTEMMEMORY;
  wd.width = d->workWidth;
  wd.height = d->workHeight;
  // An 8-bit work surface gets an explicit 8-bit format. On a screen of another depth it goes to
  // system memory, and DEEPSCREEN records that.
  if (depth == 8) {
    wd.hasFormat = true;
    wd.format = kv::devFormatOf(8);
    if (d->screenDepth != 8) {
      wd.caps |= kv::DDSCAPS_SYSTEMMEMORY;
      d->state |= DD_STATE_DEEPSCREEN;
    }
  }
  check(draw.createSurface(wd, &d->work));
  // The clipper follows the window and is attached to the primary surface when there is one;
  // ddPresentConvert reads its clip list.
  check(draw.createClipper(&d->clipper));
  check(d->clipper->setWindow(d->window));
  if (d->primary) check(d->primary->setClipper(d->clipper));
}

void makePalette(DdDisplay* d, int32_t depth, const PalEntry* palette, int first, int count) {
  // Without a palette, or when ddPalRange rejects the range, no caller entries are used but a
  // palette is still built. ddPalRange may narrow first and count, and it sets skip to the number
  // of leading caller entries to pass over.
  int skip = 0;
  if (palette == nullptr || !ddPalRange(d, &first, &count, &skip)) count = 0;
  uint8_t built[DD_LOGPALETTE_SIZE];
  if (ddPalBuild(d, built, palette != nullptr ? palette + skip : nullptr, first, count) == 0) {
    uint32_t error = kv::devLastError();
    // A failed build raises the OS's last error, or ERR_OS when that is 0.
    EXC_THROW(error != 0 ? static_cast<int>(error) : ERR_OS);
  }
  // The built block begins with a 4-byte header, so the entries start 4 bytes in.
  HResult r = d->draw->createPalette(kv::DDPCAPS_8BIT, reinterpret_cast<const PalEntry*>(built + 4),
                                     &d->palette);
  if (r != DD_OK) EXC_THROW(r);
  // A paletted screen takes the palette on its primary surface; otherwise an 8-bit work surface
  // takes it. With neither, nothing is attached and r keeps createPalette's DD_OK.
  if (d->primary && d->screenDepth <= 8)
    r = d->primary->setPalette(d->palette);
  else if (depth == 8)
    r = d->work->setPalette(d->palette);
  if (r != DD_OK) EXC_THROW(r);
}

// A rectangle of the work surface onto the screen: converted when the depths differ, else one
// blit. Busy answers are 0.
HResult presentWork(DdDisplay* d, const DdRect& dst, const DdRect& src) {
  // Differing depths go through ddPresentConvert's pixel-table conversion, and its busy answers
  // count as presented.
  if (d->screenDepth != d->workDepth) {
    HResult r = ddPresentConvert(d, dst, src);
    return ddBusy(r) ? DD_OK : r;
  }
  return ddRetry(d, [&] {
    return d->primary->blt(&dst, d->work.get(), &src, kv::DDBLT_WAIT, nullptr);
  });
}

}  // namespace

int ddCreate(DdDisplay** out, const kv::DevGuid* guid, kv::DevWindow* window,
             DdModeList** modes) {
  *out = nullptr;
  // Both outputs are cleared first, so they stay null when anything below raises.
  if (modes != nullptr) *modes = nullptr;
  return excGuard(EXC_HERE, "ddCreate", [&]() -> int {
    // The owning pointer destroys the half-made display on any raise. It is released only after
    // everything has succeeded.
    DdDisplayPtr d(new DdDisplay());
    HResult r = kv::devCreateDraw(guid, &d->draw);
    if (r != DD_OK) EXC_THROW(r);
    MemPtr<DdModeList> list;
    if (modes != nullptr) {
      // Listing modes runs under the exclusive level, and the normal level is set again
      // afterwards.
      r = d->draw->setCooperativeLevel(window, kExclusiveLevel);
      if (r != DD_OK) EXC_THROW(r);
      list.reset(static_cast<DdModeList*>(
          memAllocClear(sizeof(DdModeList) + kModesFirst * sizeof(DdMode))));
      list->capacity = kModesFirst;
      bool full = false;
      // When growing fails, listing stops with the modes gathered so far rather than raising.
      d->draw->enumDisplayModes([&](const kv::DevMode& m) {
        if (full) return;
        if (list->count == list->capacity) {
          size_t bytes = sizeof(DdModeList) + (list->capacity + kModesGrow) * sizeof(DdMode);
          auto* grown = static_cast<DdModeList*>(memTryRealloc(list.get(), bytes));
          if (grown == nullptr) {
            full = true;
            return;
          }
          (void)list.release();
          list.reset(grown);
          // The new tail is zeroed like the first block, and only then is the capacity raised.
          std::memset(ddModes(grown) + grown->capacity, 0, kModesGrow * sizeof(DdMode));
          grown->capacity += kModesGrow;
        }
        ddModes(list.get())[list->count++] = DdMode{m.width, m.height, m.bits};
      });
      r = d->draw->setCooperativeLevel(window, DDSCL_NORMAL);
      if (r != DD_OK) EXC_THROW(r);
    }
    d->window = window;
    *out = d.release();
    if (modes != nullptr) *modes = list.release();
    return 0;
  });
}

int ddOpen(DdDisplay** out, kv::DevWindow* window, DdModeList** modes) {
  return ddCreate(out, nullptr, window, modes);
}

int ddSetMode(DdDisplay* d, uint32_t flags, int32_t width, int32_t height, int32_t depth,
              int32_t workWidth, int32_t workHeight, const PalEntry* palette, uint8_t first,
              int count) {
  return excGuard(EXC_HERE, "ddSetMode", [&]() -> int {
    // A display left in full screen goes back to the desktop mode first.
    if ((d->modeFlags & DDSCL_FULLSCREEN) != 0) {
      DdSerial serial(d);
      d->draw->restoreDisplayMode();
    }
    // Only a sized full-screen request stays full screen.
    if ((flags & DD_MODE_FLIPREQ) != 0) flags |= DD_MODE_FLIP | DDSCL_FULLSCREEN;
    bool sized = width != 0 && height != 0 && depth != 0;
    // Full screen with a size becomes exclusive and needs a primary surface. Exclusive without
    // that keeps neither full screen nor flipping. Everything else becomes windowed at the normal
    // level; for example, a full-screen request with depth 0 ends up windowed.
    if ((flags & DDSCL_FULLSCREEN) != 0 && sized) {
      flags = (flags & ~(DDSCL_NORMAL | DD_MODE_NOPRIMARY)) | DDSCL_EXCLUSIVE;
    } else if ((flags & DDSCL_EXCLUSIVE) != 0) {
      flags &= ~(DDSCL_FULLSCREEN | DD_MODE_FLIPREQ | DD_MODE_FLIP | DD_MODE_NOPRIMARY);
    } else {
      flags = (flags & ~(DDSCL_FULLSCREEN | DD_MODE_FLIPREQ | DD_MODE_FLIP)) | DDSCL_NORMAL;
    }
    // The display lock is held for the whole mode set only with DD_MODE_SERIALIZE. On failure it
    // is released before re-raising; otherwise the lock's owner releases it when it leaves scope.
    std::unique_lock<DdMutex> held;
    if ((flags & DD_MODE_SERIALIZE) != 0) held = std::unique_lock<DdMutex>(d->lock);
    // Lets the failure handler skip restoring a display mode that never changed.
    bool displayModeFailed = false;
    return excGuardWith(
        [&]() -> int {
          HResult r = d->draw->setCooperativeLevel(d->window, flags & DD_MODE_LEVEL_MASK);
          if (r != DD_OK) EXC_THROW(r);
          d->modeFlags = flags;
          // Every state bit of the previous mode is cleared before the new capabilities are read.
          d->state = 0;
          if ((flags & (DDSCL_FULLSCREEN | DD_MODE_SETMODE)) != 0 && sized) {
            r = d->draw->setDisplayMode(width, height, depth);
            if (r != DD_OK) {
              displayModeFailed = true;
              EXC_THROW(r);
            }
          }
          // The old objects go only after the level and the display mode have been set.
          dropMode(d);
          d->sceneCopy = 0;
          kv::DevCaps driver, emulation;
          d->draw->getCaps(&driver, &emulation);
          if ((driver.caps2 & kv::DDCAPS2_PRIMARYGAMMA) != 0) d->state |= DD_STATE_GAMMA;
          d->workWidth = workWidth;
          d->workHeight = workHeight;
          makeSurfaces(d, flags, depth, driver);
          d->clip = DdRect{0, 0, d->workWidth, d->workHeight};
          // For depths 0 and 16 the work surface's own format decides the depth, and a 16-bit
          // surface has its masks stored.
          if (depth == 0 || depth == 16) {
            d->workDepth = d->work->format().bits;
            if (d->workDepth == 16) storeMasks(d, d->work->format());
          } else {
            d->workDepth = depth;
          }
          // Without a primary surface the pixel table follows the work surface's format.
          if (!d->primary && d->workDepth > 8) storeMasks(d, d->work->format());
          // Rounds up to whole bytes: 15 bits give 2, 24 bits give 3.
          d->workPixelBytes = (d->workDepth + 7) / 8;
          makePalette(d, depth, palette, first, count);
          fillWorkInfo(d);
          setCapsState(d, driver);
          // The probe draws in columns and rows 0..14, so it needs a work surface wider and taller
          // than 14.
          if (d->workWidth > 14 && d->workHeight > 14) probeBlitter(d);
          // Line state starts solid, with gaps left untouched.
          d->linePattern = 0xFFFFFFFF;
          d->lineBkColor = -1;
          return 0;
        },
        [&](int code) -> int {
          // When either the previous or the requested mode was full screen, the display returns to
          // the desktop mode (unless setting it failed) and to the normal level. Its flags are
          // then made windowed.
          if ((d->modeFlags & DDSCL_FULLSCREEN) != 0 || (flags & DDSCL_FULLSCREEN) != 0) {
            if (d->draw) {
              if (!displayModeFailed) d->draw->restoreDisplayMode();
              d->draw->setCooperativeLevel(d->window, DDSCL_NORMAL);
            }
            d->modeFlags = (flags & ~(DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DD_MODE_FLIP |
                                      DD_MODE_FLIPREQ)) |
                           DDSCL_NORMAL;
          }
          // Only READY is cleared, and the original code is raised again.
          d->state &= ~DD_STATE_READY;
          if (held.owns_lock()) held.unlock();
          return ExcRaiseCode(code);
        });
  });
}

int ddInit(DdDisplay** out, kv::DevWindow* window, uint32_t flags, int32_t width, int32_t height,
           int32_t depth, int32_t workWidth, int32_t workHeight, const PalEntry* palette,
           uint8_t first, int count) {
  *out = nullptr;
  return excGuard(EXC_HERE, "ddInit", [&]() -> int {
    DdDisplay* made = nullptr;
    ddOpen(&made, window, nullptr);
    // The owner destroys the display when ddSetMode raises, so *out is set only after a successful
    // mode set.
    DdDisplayPtr d(made);
    ddSetMode(d.get(), flags, width, height, depth, workWidth, workHeight, palette, first, count);
    *out = d.release();
    return 0;
  });
}

void ddDestroy(DdDisplay* d) {
  if (d == nullptr) return;
  // A lock or device context still out goes back first: the lock must be free to go.
  if (d->lockedBits != nullptr) ddUnlock(d);
  // Releasing the context runs through excRun, so its failure does not stop the teardown.
  if (d->dcOut != nullptr) excRun([&] { ddReleaseDC(d, *d->dcOut); });
  {
    DdSerial serial(d);
    dropMode(d);
    // A full-screen display gets the desktop mode back before the device is dropped.
    if ((d->modeFlags & DDSCL_FULLSCREEN) != 0 && d->draw) d->draw->restoreDisplayMode();
    d->draw.reset();
  }
  delete d;
}

DdDisplay* ddSuspend(DdDisplay* d) {
  // Suspension is only a state bit; ddFlip and ddPresentRect do nothing while it is set.
  d->state |= DD_STATE_SUSPENDED;
  return d;
}

DdDisplay* ddResume(DdDisplay* d) {
  d->state &= ~DD_STATE_SUSPENDED;
  return d;
}

DdDisplay* ddSetOrigin(DdDisplay* d, int32_t x, int32_t y, DdPoint* previous) {
  if (previous != nullptr) *previous = DdPoint{d->originX, d->originY};
  d->originX = x;
  d->originY = y;
  return d;
}

DdRect ddClientRect(const DdDisplay* d) {
  // Without a window, the whole screen at its current mode's size, from (0, 0).
  if (d->window != nullptr) return d->window->client();
  kv::DevMode m = d->draw->screen().mode();
  return DdRect{0, 0, m.width, m.height};
}

HResult ddPresentConvert(DdDisplay* d, const DdRect& dst, const DdRect& src) {
  std::vector<kv::DevRect> clips;
  // Without a clipper, or when its clip list cannot be read, the whole destination is drawn.
  bool whole = !d->clipper || d->clipper->getClipList(&dst, &clips) != DD_OK;
  if (!whole && clips.empty()) return DD_OK;  // the window is covered
  // A single clip rectangle equal to the destination also counts as the whole area.
  if (!whole && clips.size() == 1 && clips[0] == dst) whole = true;
  // Only the part of the destination on the screen can be locked.
  DdRect area;
  // The destination is cut to the primary surface; when nothing of it is on screen, nothing is
  // done.
  if (!kv::devIntersect(&area, dst, d->primary->bounds())) return DD_OK;
  uint8_t* screen = nullptr;
  int32_t screenPitch = 0;
  HResult r = DD_OK;
  // Up to 10 lock attempts. A lost surface is restored and tried again; a busy one waits and tries
  // again except on the last attempt. Whatever the final attempt answers, other than DD_OK, is
  // returned.
  for (int tries = 0; tries < 10; ++tries) {
    r = d->primary->lock(&area, kv::DDLOCK_WAIT | kv::DDLOCK_WRITEONLY, &screen, &screenPitch);
    if (r == kv::DDERR_SURFACELOST) {
      ddRestore(d);
      continue;
    }
    if (ddBusy(r) && tries < 9) {
      ddSleep(d);
      continue;
    }
    break;
  }
  if (r != DD_OK) return r;
  struct UnlockPrimary {
    kv::DevSurface* s;
    ~UnlockPrimary() { s->unlock(); }
  } unlockPrimary{d->primary.get()};
  DdLocked work(d);
  if (work.result() != 0) return work.result();
  // The whole area needs no list (a present of many small rectangles calls here for each).
  const kv::DevRect* first = whole ? &area : clips.data();
  const kv::DevRect* last = whole ? &area + 1 : clips.data() + clips.size();
  int depth = d->screenDepth, pb = (depth + 7) / 8;
  for (const kv::DevRect* at = first; at != last; ++at) {
    const kv::DevRect& c = *at;
    DdRect p;
    if (!kv::devIntersect(&p, c, area)) continue;
    // The lock covers only area, so screen points at area's top-left corner and offsets are taken
    // from it, at pb bytes a screen pixel.
    uint8_t* to = screen + ptrdiff_t{p.top - area.top} * screenPitch + ptrdiff_t{p.left - area.left} * pb;
    // The work surface has one byte a pixel, and a destination point maps to the same offset from
    // src's corner. Example: dst.left 100, src.left 0 and p.left 120 read from column 20.
    const uint8_t* from = work.bits() + ptrdiff_t{src.top + (p.top - dst.top)} * work.pitch() +
                          (src.left + (p.left - dst.left));
    int32_t w = p.width(), h = p.height();
    // A 16-, 24- or 32-bit screen without its pixel table, or a screen of any other depth, gets
    // nothing for this rectangle.
    if (depth == 8)
      memCopyRect(to, screenPitch, from, work.pitch(), static_cast<size_t>(w), h);
    else if (depth == 16 && d->pixel16)
      ddRows8to16(to, screenPitch, from, work.pitch(), w, h, d->pixel16.get());
    else if (depth == 24 && d->pixel32)
      ddRows8to24(to, screenPitch, from, work.pitch(), w, h, d->pixel32.get());
    else if (depth == 32 && d->pixel32)
      dibRows8to32(to, screenPitch, from, work.pitch(), w, h, d->pixel32.get());
  }
  return DD_OK;
}

int ddFlip(DdDisplay* d, int32_t x, int32_t y) {
  // Without a primary surface, while suspended, or without a work surface, nothing is shown and 0
  // is returned.
  if ((d->modeFlags & DD_MODE_NOPRIMARY) != 0 || (d->state & DD_STATE_SUSPENDED) != 0 || !d->work)
    return 0;
  return excGuard(EXC_HERE, "ddFlip", [&]() -> int {
    DdSerial serial(d);
    HResult r = DD_OK;
    // A flip chain ignores (x, y). With a system-memory work surface, that surface (or the spare
    // one) is first copied onto the back buffer; then the chain flips.
    if ((d->modeFlags & DD_MODE_FLIP) != 0) {
      if ((d->modeFlags & DD_MODE_SYSMEM_WORK) != 0) {
        // The composition surface of an attached scene, else the work surface itself.
        r = ddRetry(d, [&] {
          kv::DevSurface* from = d->spare ? d->spare.get() : d->work.get();
          return d->back->blt(nullptr, from, nullptr, kv::DDBLT_WAIT, nullptr);
        });
        if (r != DD_OK) EXC_THROW(r);
      }
      r = ddRetry(d, [&] { return d->primary->flip(nullptr, kv::DDFLIP_WAIT); });
    } else if ((d->modeFlags & DD_MODE_SYSMEM_WORK) != 0) {
      DdRect client = ddClientRect(d);
      r = ddRetry(d, [&] {
        return d->primary->blt(&client, d->work.get(), nullptr, kv::DDBLT_WAIT, nullptr);
      });
    } else {
      DdRect client = ddClientRect(d);
      DdRect src{0, 0, d->workWidth, d->workHeight};
      // The full work surface is placed with its corner at the client corner plus (x, y).
      DdRect dst{client.left + x, client.top + y, client.left + x + d->workWidth,
                 client.top + y + d->workHeight};
      r = presentWork(d, dst, src);
    }
    if (r != DD_OK) EXC_THROW(r);
    return 0;
  });
}

int ddPresentRect(DdDisplay* d, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width,
                  int32_t height) {
  if ((d->modeFlags & DD_MODE_NOPRIMARY) != 0 || (d->state & DD_STATE_SUSPENDED) != 0 || !d->work)
    return 0;
  return excGuard(EXC_HERE, "ddPresentRect", [&]() -> int {
    DdSerial serial(d);
    // Flip chains and system-memory work surfaces always present everything through ddFlip; the
    // rectangle is ignored.
    if ((d->modeFlags & (DD_MODE_FLIP | DD_MODE_SYSMEM_WORK)) != 0) return ddFlip(d, x, y);
    int64_t w = width == 0 ? d->workWidth : width, h = height == 0 ? d->workHeight : height;
    DdRect src;
    // The source starts at the origin plus (srcX, srcY), summed in 64 bits, and is cut to the work
    // surface; when nothing is left, 0 is returned. Example: a width of 640, srcX 600 and width
    // 100 give columns 600..640.
    if (!ddCut(&src, int64_t{d->originX} + srcX, int64_t{d->originY} + srcY, w, h,
               DdRect{0, 0, d->workWidth, d->workHeight}))
      return 0;
    DdRect client = ddClientRect(d);
    DdRect dst;
    // The destination is the client corner plus (x, y) plus the source's corner, cut to the 32-bit
    // range.
    if (!ddCut(&dst, int64_t{client.left} + x + src.left, int64_t{client.top} + y + src.top,
               src.width(), src.height(), DdRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}))
      return 0;
    // When that cut loses pixels, nothing is drawn rather than a shifted or shrunken picture.
    if (dst.width() != src.width() || dst.height() != src.height()) return 0;
    HResult r = presentWork(d, dst, src);
    if (r != DD_OK) EXC_THROW(r);
    return 0;
  });
}
