/*
 * Builds palettes from a Dib's colour table and turns 16-bit pixels into palette indices.
 * dibPaletteEntries reorders the table's blue-green-red entries into red-green-blue ones;
 * dibLogPalette and dibCreatePalette place them after a four-byte LOGPALETTE head.
 * palCreateKeepSystem fills in the system colours at both ends before creating the palette on the
 * default screen. dib16to8 reads each pixel as 5-6-5, converting 5-5-5 first, and looks it up in
 * the shared RGB565 cache, asking the palette for a nearest index only for entries that are still
 * unfilled.
 */
#include "display/dibpal.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace {

uint8_t* entriesBlock(uint8_t* buffer, size_t size) {
  // A caller's buffer is used as it is; otherwise the caller owns the new block.
  return buffer != nullptr ? buffer : static_cast<uint8_t*>(memAlloc(size));
}

}  // namespace

int dibPaletteCount(const Dib* dib) {
  return static_cast<int>(std::min<uint32_t>(dibNumColors(dib), 256));
}

uint8_t* dibPaletteEntries(const Dib* dib, uint8_t* buffer, int* count) {
  uint8_t* e = entriesBlock(buffer, 1024);
  // Entries past the Dib's colour count stay zero.
  std::memset(e, 0, 1024);
  int n = dibPaletteCount(dib);
  const unsigned char* table = dibColors(dib);
  for (int i = 0; i < n; ++i) {  // RGBQUAD {blue, green, red, 0} -> {red, green, blue, 0}
    e[4 * i] = table[4 * i + 2];
    e[4 * i + 1] = table[4 * i + 1];
    e[4 * i + 2] = table[4 * i];
  }
  if (count != nullptr) *count = n;
  return e;
}

uint8_t* dibLogPalette(const Dib* dib, uint8_t* buffer, int* count) {
  uint8_t* p = entriesBlock(buffer, DD_LOGPALETTE_SIZE);
  int n = 0;
  // Entries start after the 4-byte version and count.
  dibPaletteEntries(dib, p + 4, &n);
  kv::putU16(p, 0x300);
  kv::putU16(p + 2, static_cast<uint16_t>(n));
  if (count != nullptr) *count = n;
  return p;
}

std::shared_ptr<kv::DevGdiPalette> palCreateKeepSystem(uint8_t* logPalette) {
  return excGuard(EXC_HERE, "palCreateKeepSystem", [&]() -> std::shared_ptr<kv::DevGdiPalette> {
    std::shared_ptr<kv::DevScreen> screen = kv::devDefaultScreen();
    kv::putU16(logPalette, 0x300);
    kv::putU16(logPalette + 2, 256);
    auto* e = reinterpret_cast<PalEntry*>(logPalette + 4);
    // Entries 0-9 and 246-255 are taken from the screen's system palette.
    screen->systemPaletteEntries(0, 10, e);
    screen->systemPaletteEntries(246, 10, e + 246);
    for (int i = 10; i < 246; ++i) e[i][3] = kv::PC_NOCOLLAPSE;
    // The error is cleared first, so a null palette with no error set is returned as null instead
    // of being raised.
    kv::devSetLastError(0);
    std::shared_ptr<kv::DevGdiPalette> p = screen->createPalette(logPalette);
    if (!p && kv::devLastError() != 0) EXC_THROW(static_cast<int>(kv::devLastError()));
    return p;
  });
}

std::shared_ptr<kv::DevGdiPalette> dibCreatePalette(const Dib* dib) {
  return excGuard(EXC_HERE, "dibCreatePalette", [&]() -> std::shared_ptr<kv::DevGdiPalette> {
    uint8_t log[DD_LOGPALETTE_SIZE];
    dibPaletteEntries(dib, log + 4, nullptr);
    return palCreateKeepSystem(log);
  });
}

void pal565Nearest(uint8_t* cache, const kv::DevGdiPalette& palette, uint32_t c) {
  c &= 0xFFFF;
  // Each field is moved to the top of an 8-bit channel with its low bits zero: 0xFFFF gives (248,
  // 252, 248).
  cache[c] = static_cast<uint8_t>(
      palette.nearestIndex((c >> 8) & 0xF8, (c >> 3) & 0xFC, (c << 3) & 0xF8));
}

void dib16to8(uint8_t* dst, ptrdiff_t dstPitch, int32_t x, int32_t y, const Dib* dib,
              const void* bits, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
              uint8_t* cache, const kv::DevGdiPalette& palette) {
  excGuard(EXC_HERE, "dib16to8", [&] {
    if (dibBitCount(dib) != 16) EXC_THROW(DIB_ERR_DEPTH);
    DibRect want{srcX, srcY, width, height}, image{0, 0, dibWidth(dib),
                                                   static_cast<int32_t>(dibRows(dib))};
    DibRect r;
    if (width < 1 || height < 1 || !ddRectIsect(&r, &want, &image)) return;
    uint32_t masks[3];
    bool is565 = dibMasks(dib, masks) && masks[0] == 0xF800;
    auto stride = static_cast<ptrdiff_t>(dibStrideOf(dib));
    ptrdiff_t down = dibHeight(dib) < 0 ? stride : -stride;
    const unsigned char* src = dibPixelPtr(dib, bits, r.x, r.y);
    // The destination corner moves by as much as the cut moved the source corner.
    uint8_t* out = dst + (int64_t{y} + r.y - srcY) * dstPitch + (int64_t{x} + r.x - srcX);
    for (int32_t row = 0; row < r.h; ++row, src += down, out += dstPitch)
      for (int32_t col = 0; col < r.w; ++col) {
        uint32_t v = kv::getU16(src + 2 * col);
        // 5-5-5 to 5-6-5: red and green move up one bit and green's new low bit is 0, so 0x7FFF
        // becomes 0xFFDF.
        if (!is565) v = ((v & 0x7FE0) << 1) | (v & 0x1F);
        if (pal565Unfilled(cache, v)) pal565Nearest(cache, palette, v);
        out[col] = cache[v];
      }
  });
}
