// The Dib palette functions and the 16-to-8 conversion on arbitrary blocks that pass the Dib
// check: entries and logical palettes stay inside their buffers and match the colour table; the
// conversion writes only its rectangle, with the palette's nearest index of every pixel; showing a
// rectangle on a device context stays inside the context.
// Input: 8 bytes of choices (rectangle, destination corner), then the Dib block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "display/dibdraw.h"
#include "display/dibpal.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "dibpal: %s\n", what);
  std::abort();
}

struct Fixed {
  std::shared_ptr<kv::DevScreen> screen;
  std::shared_ptr<kv::DevGdiPalette> palette;
  Fixed() {
    kv::DevScreenSpec spec;
    spec.mode = {64, 48, 32};
    screen = kv::DevScreen::create(spec);
    kv::devSetDefaultScreen(screen);
    std::vector<uint8_t> log(DD_LOGPALETTE_SIZE);
    // The logical palette is a u16 0x300, then the u16 entry count, then four bytes per entry
    // starting at offset 4. The fourth byte of each entry is left 0.
    kv::putU16(log.data(), 0x300);
    kv::putU16(log.data() + 2, 256);
    for (int i = 0; i < 256; ++i) {
      // Entry i is (i*37, 255-i, i*11) mod 256. For example, i = 2 gives (74, 253, 22).
      log[4 + 4 * static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37);
      log[5 + 4 * static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
      log[6 + 4 * static_cast<size_t>(i)] = static_cast<uint8_t>(i * 11);
    }
    palette = screen->createPalette(log.data());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixed fixed;
  // At least 8 choice bytes and 40 block bytes are needed.
  if (size < 8 + 40) return 0;
  const uint8_t* choice = data;
  // The block is copied into its own allocation of exactly its length, so any read past it leaves
  // that allocation.
  std::vector<uint8_t> block(data + 8, data + size);
  // Blocks the Dib check rejects with a raised code are skipped.
  if (excRun([&] { dibCheck(block.data(), block.size()); }) != 0) return 0;
  const Dib* dib = reinterpret_cast<const Dib*>(block.data());

  constexpr size_t kGuard = 32;
  // The 1024 bytes hold 256 entries of four bytes, followed by 32 guard bytes of 0xEE. The count
  // starts at -1 so that an unset count is caught.
  std::vector<uint8_t> entries(1024 + kGuard, 0xEE);
  int count = -1;
  dibPaletteEntries(dib, entries.data(), &count);
  if (count < 0 || count > 256 || entries[1024] != 0xEE) fail("entries");
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = entries.data() + 4 * i;
    if (i >= count) {
      // Entries past the count must be zero.
      if (e[0] | e[1] | e[2] | e[3]) fail("entries past the count");
      continue;
    }
    const uint8_t* t = dibColors(dib) + 4 * i;
    // Each entry holds the colour table's bytes 2, 1, 0 and then a zero. For example, a table
    // entry of 10, 20, 30 gives 30, 20, 10, 0.
    if (e[0] != t[2] || e[1] != t[1] || e[2] != t[0] || e[3] != 0) fail("entry");
  }
  std::vector<uint8_t> log(DD_LOGPALETTE_SIZE + kGuard, 0xEE);
  dibLogPalette(dib, log.data(), &count);
  if (kv::getU16(log.data()) != 0x300 || kv::getU16(log.data() + 2) != count ||
      log[DD_LOGPALETTE_SIZE] != 0xEE || std::memcmp(log.data() + 4, entries.data(), 1024) != 0)
    fail("logical palette");

  // The source corner is signed (-128..127), the size is 0..63 and the destination corner 0..7.
  // The 80x80 destination therefore holds the whole rectangle.
  int32_t sx = static_cast<int8_t>(choice[0]), sy = static_cast<int8_t>(choice[1]);
  int32_t w = choice[2] % 64, h = choice[3] % 64;
  int32_t x = choice[4] % 8, y = choice[5] % 8;
  const int32_t dw = 64 + 16, dh = 64 + 16;
  if (dibBitCount(dib) == 16) {
    std::vector<uint8_t> cache(DD_RGB565_SIZE);
    std::memset(cache.data(), 0xFF, 0x8000);
    std::memset(cache.data() + 0x8000, 0, 0x8000);
    // The output is prefilled with 0xCD, so any write outside the rectangle or the Dib shows up.
    std::vector<uint8_t> out(static_cast<size_t>(dw * dh), 0xCD);
    dib16to8(out.data(), dw, x, y, dib, nullptr, sx, sy, w, h, cache.data(), *fixed.palette);
    uint32_t masks[3];
    // The format counts as 565 only when masks are reported and red is 0xF800. Anything else is
    // read as 5-5-5.
    bool is565 = dibMasks(dib, masks) && masks[0] == 0xF800;
    for (int32_t j = 0; j < dh; ++j)
      for (int32_t i = 0; i < dw; ++i) {
        int64_t px = int64_t{sx} + i - x, py = int64_t{sy} + j - y;
        bool inRect = i >= x && j >= y && i < x + w && j < y + h;
        bool inDib = px >= 0 && py >= 0 && px < dibWidth(dib) && py < dibRows(dib);
        uint8_t got = out[static_cast<size_t>(j * dw + i)];
        if (!inRect || !inDib) {
          if (got != 0xCD) fail("dib16to8 outside");
          continue;
        }
        uint32_t v = kv::getU16(dibPixelPtr(dib, nullptr, px, py));
        // Red and green move up one bit and blue stays, turning 555 into 565. For example, 0x7FFF
        // becomes 0xFFDF.
        if (!is565) v = ((v & 0x7FE0) << 1) | (v & 0x1F);
        // Each channel is widened to 8 bits with zero low bits. For example, 0xFFDF gives red
        // 0xF8, green 0xF8 and blue 0xF8.
        int want = fixed.palette->nearestIndex((v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xF8);
        if (got != want) fail("dib16to8 index");
      }
  }
  // The show calls run only for pictures of up to 2^20 pixels.
  if (int64_t{dibWidth(dib)} * dibRows(dib) <= (1 << 20)) {
    auto target = std::make_shared<kv::DevBuffer>(48, 40, kv::devFormatOf(choice[6] % 2 ? 8 : 32));
    kv::DevDC dc(fixed.screen, target);
    dc.selectPalette(fixed.palette, false);
    // The destination corner is -4..3, so the rectangle can start outside the context.
    dibShowRectPal(&dc, x - 4, y - 4, dib, nullptr, sx, sy, w, h);
    dibShowRect(&dc, x - 4, y - 4, dib, nullptr, sx, sy, w, h);
    if (!target->guardsIntact()) fail("show");
  }
  return 0;
}
