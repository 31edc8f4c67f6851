// Palettes from Dib colour tables, and 16-bit pictures turned into palette indices through the
// display's nearest-colour cache.
//
// Palette entries are 4 bytes {red, green, blue, flags}; a LOGPALETTE is u16 version 0x300, u16
// count, then 256 entries (DD_LOGPALETTE_SIZE bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lib/ddx/ddx.h"
#include "media/dib/dib.h"

// The Dib's colour count, at most 256.
int dibPaletteCount(const Dib* dib);
// 256 entries, zero-filled, the first ones (the Dib's colour count, at most 256) taken from the
// Dib's colour table, flags 0. Into `buffer` (1024 bytes), or a new block (memAlloc; the caller
// frees it) when it is null. The count goes to `count` when given.
uint8_t* dibPaletteEntries(const Dib* dib, uint8_t* buffer, int* count);
// The same as a LOGPALETTE whose count is the Dib's colour count (at most 256); `buffer` holds
// DD_LOGPALETTE_SIZE bytes or is null.
uint8_t* dibLogPalette(const Dib* dib, uint8_t* buffer, int* count);
// Makes a palette of the 256 entries of `logPalette` (its version and count are set to 0x300 and
// 256) in which the screen's system colours keep their places 0-9 and 246-255: those entries are
// overwritten with the screen's (a screen without a palette gives none, and they stay), and the
// flags of 10..245 become PC_NOCOLLAPSE. The screen is the default one. A palette that cannot be
// made raises its last error; when that is 0, null is returned.
std::shared_ptr<kv::DevGdiPalette> palCreateKeepSystem(uint8_t* logPalette);
// palCreateKeepSystem of the Dib's colours: for showing previews in ordinary windows.
std::shared_ptr<kv::DevGdiPalette> dibCreatePalette(const Dib* dib);

// The RGB565 cache: one palette index for each 5-6-5 colour. Unfilled entries hold 0xFF below
// index 0x8000 and 0x00 from there on; an entry holding its half's unfilled value is looked up
// again whenever it is met (a colour whose nearest index is that value costs a lookup each time).
constexpr size_t DD_RGB565_SIZE = 65536;
inline bool pal565Unfilled(const uint8_t* cache, uint32_t c) {
  return cache[c] == (c < 0x8000 ? 0xFF : 0x00);
}
// cache[c] := the palette's nearest index of the 5-6-5 colour c.
void pal565Nearest(uint8_t* cache, const kv::DevGdiPalette& palette, uint32_t c);
// Converts the rectangle (srcX, srcY, width, height) of a 16-bit Dib, cut to the Dib, into
// palette indices at (x, y) of the 8-bit destination (rows `dstPitch` apart; the destination moves
// with the cut). The layout is 5-6-5 when the Dib's bit-field red mask is 0xF800, else 5-5-5.
// Other depths raise -48.
void dib16to8(uint8_t* dst, ptrdiff_t dstPitch, int32_t x, int32_t y, const Dib* dib,
              const void* bits, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
              uint8_t* cache, const kv::DevGdiPalette& palette);
