// The display's palettes: the DirectDraw palette, the two GDI palettes built from it, the
// nearest-colour palette and the pixel table of deeper screens.
#include <cstring>

#include "lib/ddx/ddx.h"
#include "platform/bytes.h"

using kv::DD_OK;
using kv::HResult;

namespace {

// The allocator behind both pixel tables; ddSetTableAlloc swaps it, and a null argument there puts
// memCalloc back.
DdTableAlloc g_tableAlloc = memCalloc;

// The three results a palette change on a screen without palettes answers; they are not errors.
bool palChanged(HResult r) {
  return r == DD_OK || r == kv::E_NOTIMPL || r == kv::DDERR_NOPALETTEATTACHED ||
         r == kv::DDERR_NOTPALETTIZED;
}

// Shifts right for a non-negative shift and left for a negative one, then keeps the mask bits. For
// example, 0xFF scaled by 256 is 0xFF00; with shift 0 and mask 0xF800 it gives 0xF800.
uint32_t place(uint64_t value, int32_t shift, uint32_t mask) {
  uint64_t v = shift >= 0 ? value >> shift : value << -shift;
  return static_cast<uint32_t>(v) & mask;
}

// The system keeps twenty colours of a palette screen while the display shares it.
bool windowedPaletteScreen(const DdDisplay* d) {
  return (d->modeFlags & (DDSCL_FULLSCREEN | DD_MODE_NOPRIMARY)) == 0 && d->screenDepth <= 8;
}

// Every palette change calls this, because the nearest index of each 5-6-5 colour depends on the
// palette. It fills the first 0x8000 bytes with 0xFF and the next 0x8000 with 0.
void resetNearestCache(DdDisplay* d) {
  std::memset(d->rgb565.get(), 0xFF, 0x8000);
  std::memset(d->rgb565.get() + 0x8000, 0x00, 0x8000);
}

// Without a driver it answers 0 and leaves `out` untouched, so callers compare the count before
// using the entries.
int systemEntries(DdDisplay* d, int first, int count, PalEntry* out) {
  return d->draw ? d->draw->screen().systemPaletteEntries(first, count, out) : 0;
}

}  // namespace

DdTableAlloc ddSetTableAlloc(DdTableAlloc alloc) {
  DdTableAlloc previous = g_tableAlloc;
  g_tableAlloc = alloc != nullptr ? alloc : memCalloc;
  return previous;
}

// Works in 64 bits so first + count cannot overflow. On a windowed 8-bit screen, first 5 and count
// 20 give first 10, count 15 and skip 5. With first 240 and count 20, count becomes 6 (240..245).
// Elsewhere, first -3 and count 10 give first 0, count 7 and skip 3.
bool ddPalRange(const DdDisplay* d, int* first, int* count, int* skip) {
  int64_t f = *first, n = *count, s = 0;
  if (windowedPaletteScreen(d)) {
    if (f < 10) {
      s = 10 - f;
      n -= s;
      f = 10;
    }
    if (f + n > 246) n = 246 - f;
  }
  if (f < 0) {
    s -= f;
    n += f;
    f = 0;
  }
  if (n > 256 - f) n = 256 - f;
  // On false only *count is written; *first and *skip keep what they held.
  if (n <= 0) {
    *count = 0;
    return false;
  }
  *first = static_cast<int>(f);
  *count = static_cast<int>(n);
  *skip = static_cast<int>(s);
  return true;
}

int ddPalXlatBuild(DdDisplay* d, const PalEntry* entries, int first, int count) {
  // Without a primary surface screenDepth is 0, so the work depth decides. A result of 0 means an
  // 8-bit display, which needs no table.
  int bits = d->screenDepth > 8 ? d->screenDepth : (d->workDepth > 8 ? d->workDepth : 0);
  if (bits == 0 || entries == nullptr) return 0;
  int64_t f = first, n = count;
  // A negative first drops the entries that fall before index 0 by moving the pointer past them.
  if (f < 0) {
    entries -= f;
    n += f;
    f = 0;
  }
  if (n > 256 - f) n = 256 - f;
  // Only the table for the current depth is kept; the other is freed. 512 and 1024 bytes hold 256
  // u16 or 256 u32 values.
  if (bits == 16) {
    d->pixel32.reset();
    if (!d->pixel16) {
      d->pixel16.reset(static_cast<uint16_t*>(g_tableAlloc(512)));
      if (!d->pixel16) return ERR_NOMEM;
    }
  } else {
    d->pixel16.reset();
    if (!d->pixel32) {
      d->pixel32.reset(static_cast<uint32_t*>(g_tableAlloc(1024)));
      if (!d->pixel32) return ERR_NOMEM;
    }
  }
  // The scale lifts the component byte to bits 8..15 (16-bit) or 16..23. The shift then moves it
  // onto the mask: green 0x80 becomes 0x8000, and shifted right by 5 it is 0x400.
  uint64_t scale = bits == 16 ? 256 : 65536;
  for (int64_t k = 0; k < n; ++k) {
    const PalEntry& e = entries[k];
    uint32_t v = place(e[0] * scale, d->redShift, d->redMask) |
                 place(e[1] * scale, d->greenShift, d->greenMask) |
                 place(e[2] * scale, d->blueShift, d->blueMask);
    if (bits == 16)
      d->pixel16.get()[f + k] = static_cast<uint16_t>(v);
    else
      d->pixel32.get()[f + k] = v;
  }
  return 0;
}

int ddPalBuild(DdDisplay* d, uint8_t* logPalette, const PalEntry* entries, int first, int count) {
  return excGuard(EXC_HERE, "ddPalBuild", [&]() -> int {
    // Both GDI palettes are dropped first, so any early return leaves them null.
    d->logPalette.reset();
    d->dcPalette.reset();
    std::memset(logPalette, 0, DD_LOGPALETTE_SIZE);
    kv::putU16(logPalette, 0x300);
    kv::putU16(logPalette + 2, 256);
    auto* e = reinterpret_cast<PalEntry*>(logPalette + 4);
    // Starts from the display palette, or from the system palette when there is none. If both
    // fail, the entries stay zero from the memset.
    if (!d->palette || d->palette->getEntries(0, 0, 256, e) != DD_OK) systemEntries(d, 0, 256, e);
    // Each reserved slot becomes a PC_EXPLICIT entry whose red byte holds the system index i.
    if ((d->modeFlags & DDSCL_FULLSCREEN) == 0 && d->workDepth <= 8)
      for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255}) {
        e[i][0] = static_cast<uint8_t>(i);
        e[i][1] = e[i][2] = 0;
        e[i][3] = kv::PC_EXPLICIT;
      }
    // The caller's entries, cut to the table.
    if (entries == nullptr || first < 0 || first > 255 || count < 0) count = 0;
    // For example, first 250 and count 10 become count 6.
    if (count > 256 - first) count = 256 - first;
    for (int k = 0; k < count; ++k) {
      std::memcpy(e[first + k], entries[k], 4);
      e[first + k][3] |= kv::PC_NOCOLLAPSE;
    }
    // With a primary surface, entry 255 is forced to white, even over the caller's entry.
    if ((d->modeFlags & DD_MODE_NOPRIMARY) == 0) {
      e[255][0] = e[255][1] = e[255][2] = 255;
      e[255][3] = kv::PC_NOCOLLAPSE;
    }
    // Without a driver only the buffer is filled; the 0 makes ddSetPalette answer ERR_OS.
    if (!d->draw) return 0;
    kv::DevScreen& screen = d->draw->screen();
    d->logPalette = screen.createPalette(logPalette);
    if (!d->logPalette) return 0;
    d->dcPalette = screen.createPalette(logPalette);
    // Either both palettes are kept or neither is.
    if (!d->dcPalette) {
      d->logPalette.reset();
      return 0;
    }
    // The colours the screen will really show: the system's outside the caller's range.
    uint8_t copy[DD_LOGPALETTE_SIZE];
    std::memcpy(copy, logPalette, DD_LOGPALETTE_SIZE);
    auto* c = reinterpret_cast<PalEntry*>(copy + 4);
    PalEntry sys[256];
    // This only happens when the system gives all 256 entries; otherwise the copy keeps the
    // logical entries.
    if (systemEntries(d, 0, 256, sys) == 256)
      for (int i = 0; i < 256; ++i)
        if (i < first || i >= first + count) std::memcpy(c[i], sys[i], 4);
    if (d->rgb565) {
      resetNearestCache(d);
      d->nearestPalette = screen.createPalette(copy);
    }
    // A table that cannot be allocated is thrown here. excGuard re-raises it to the outer frame,
    // or returns -2 when there is none.
    if (ddPalXlatBuild(d, c, 0, 256) != 0) EXC_THROW(ERR_NOMEM);
    return 1;
  });
}

int ddSetPalette(DdDisplay* d, const PalEntry* entries, int first, int count) {
  if (!d->work || entries == nullptr || count <= 0) return 0;
  return excGuard(EXC_HERE, "ddSetPalette", [&]() -> int {
    DdSerial serial(d);
    int skip = 0;
    // `skip` moves past the caller's entries that fall on reserved or out-of-range indices.
    if (!ddPalRange(d, &first, &count, &skip)) return 0;
    uint8_t built[DD_LOGPALETTE_SIZE];
    if (ddPalBuild(d, built, entries + skip, first, count) == 0) return ERR_OS;
    if (!d->palette) return 0;
    // All 256 built entries go to the device, including the explicit slots and the forced white.
    HResult r = d->palette->setEntries(0, 0, 256, reinterpret_cast<const PalEntry*>(built + 4));
    return palChanged(r) ? 0 : r;
  });
}

// Changes only the range; the GDI palettes keep their other entries.
int ddPalSetEntries(DdDisplay* d, const PalEntry* entries, int first, int count, int waitVBlank) {
  if (entries == nullptr) return 0;
  return excGuard(EXC_HERE, "ddPalSetEntries", [&]() -> int {
    DdSerial serial(d);
    int skip = 0;
    if (!ddPalRange(d, &first, &count, &skip)) return 0;
    PalEntry range[256];
    for (int k = 0; k < count; ++k) {
      std::memcpy(range[k], entries[skip + k], 4);
      range[k][3] |= kv::PC_NOCOLLAPSE;
    }
    // Waits for the start of the vertical blank, so the new colours arrive between frames.
    if (waitVBlank != 0 && d->draw) d->draw->waitForVerticalBlank(kv::DDWAITVB_BLOCKBEGIN);
    HResult r = d->palette ? d->palette->setEntries(0, first, count, range) : DD_OK;
    if (d->logPalette) d->logPalette->setEntries(first, count, range);
    if (d->dcPalette) d->dcPalette->setEntries(first, count, range);
    // A pixel-table failure returns before the nearest-colour palette is updated.
    if (int x = ddPalXlatBuild(d, range, first, count); x != 0) return x;
    if (d->rgb565) {
      resetNearestCache(d);
      if (d->nearestPalette) d->nearestPalette->setEntries(first, count, range);
    }
    return palChanged(r) ? 0 : r;
  });
}

int ddPalGetEntries(DdDisplay* d, PalEntry* out, int first, int count) {
  DdSerial serial(d);
  if (!d->palette) return ERR_NOTMAPPED;
  return d->palette->getEntries(0, first, count, out);
}

int ddPalGetEntriesSys(DdDisplay* d, PalEntry* out, int first, int count) {
  DdSerial serial(d);
  // The nested DdSerial is allowed because the lock is recursive.
  int r = ddPalGetEntries(d, out, first, count);
  if (r != 0) return r;
  for (int i = 0; i < count; ++i) {
    PalEntry sys;
    // The red byte of an explicit entry names a system index. The entry is replaced only when the
    // system returns that one entry.
    if ((out[i][3] & kv::PC_EXPLICIT) != 0 && systemEntries(d, out[i][0], 1, &sys) == 1)
      std::memcpy(out[i], sys, 4);
  }
  return 0;
}
