// Dibs on device contexts and in the display: palettes from colour tables, showing rectangles
// (colours and palette indices), transparent drawing, the nearest-colour conversion of 16-bit
// pictures, drawing into the work surface directly and through a device context, and the raw
// fills and keyed copies.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "display/dibdraw.h"
#include "display/dibpal.h"
#include "platform/bytes.h"
#include "tests/display/display_fixture.h"

namespace {

using namespace ddtest;

// Every byte up to stride times rows gets a random value, row padding included; with a colour
// count at 8 bits, each index is taken modulo that count so it names an entry of the table. The
// reserved byte of each colour entry is zero.
DibPtr randomDib(std::mt19937& rng, int32_t w, int32_t h, int bits, int colours) {
  DibPtr d(dibCreate(w, h, bits, colours, 1));
  if (bits <= 8)
    for (uint32_t i = 0; i < 4 * dibNumColors(d.get()); ++i)
      dibColors(d.get())[i] = (i % 4 == 3) ? 0 : static_cast<uint8_t>(rng());
  uint64_t bytes = static_cast<uint64_t>(dibStrideOf(d.get())) * dibRows(d.get());
  for (uint64_t i = 0; i < bytes; ++i) {
    uint8_t v = static_cast<uint8_t>(rng());
    dibBits(d.get())[i] = bits == 8 && colours > 0 ? static_cast<uint8_t>(v % colours) : v;
  }
  return d;
}

// The colour of a Dib pixel (x, y from the top): through the table, or from 16-bit masks (5-5-5
// without them) or 24/32-bit blue-green-red bytes.
void dibColour(const Dib* d, int32_t x, int32_t y, unsigned* r, unsigned* g, unsigned* b) {
  const unsigned char* p = dibPixelPtr(d, nullptr, x, y);
  int bits = dibBitCount(d);
  if (bits == 8) {
    const unsigned char* e = dibColors(d) + 4 * p[0];
    *r = e[2], *g = e[1], *b = e[0];
  } else if (bits == 16) {
    uint32_t m[3];
    // Without masks the pixel is read as 5-5-5; with them the format is built from the Dib's own
    // red, green and blue masks.
    DevFormat f = dibMasks(d, m) ? DevFormat{16, m[0], m[1], m[2]} : devFormatOf(16, true);
    devUnpack(f, kv::getU16(p), r, g, b);
  } else {
    *r = p[2], *g = p[1], *b = p[0];
  }
}

std::shared_ptr<DevBuffer> buffer(int32_t w, int32_t h, int bits, unsigned seed) {
  auto b = std::make_shared<DevBuffer>(w, h, devFormatOf(bits));
  // 32-bit pixels keep their top byte zero; other depths take all their bits, for example 0xFF at
  // 8 and 0xFFFF at 16.
  scramble(*b, seed, bits == 32 ? 0xFFFFFF : (1u << bits) - 1);
  return b;
}

TEST(DibPalette, EntriesLogicalPalettesAndCountsAboveTheTable) {
  std::mt19937 rng(50);
  for (int colours : {16, 0}) {
    DibPtr d = randomDib(rng, 4, 4, 8, colours);
    // A colour count of 0 means a full table of 256 entries.
    int want = colours == 0 ? 256 : colours;
    int count = -1;
    // With a null output the entries come back in memory that MemPtr frees; they are red, green,
    // blue, flag, swapped from the table's blue-green-red order.
    MemPtr<uint8_t> e(dibPaletteEntries(d.get(), nullptr, &count));
    EXPECT_EQ(count, want);
    for (int i = 0; i < 256; ++i) {
      const unsigned char* t = dibColors(d.get()) + 4 * i;
      std::array<uint8_t, 4> expect{};
      // Slots past the count must come back all zero.
      if (i < want) expect = {t[2], t[1], t[0], 0};
      ASSERT_EQ(std::memcmp(e.get() + 4 * i, expect.data(), 4), 0) << i;
    }
    // The 0xEE fill past DD_LOGPALETTE_SIZE detects any write beyond the logical palette, which
    // starts with version 0x300 and the entry count.
    uint8_t log[DD_LOGPALETTE_SIZE + 8];
    std::memset(log, 0xEE, sizeof log);
    EXPECT_EQ(dibLogPalette(d.get(), log, &count), log);
    EXPECT_EQ(kv::getU16(log), 0x300);
    EXPECT_EQ(kv::getU16(log + 2), want);
    EXPECT_EQ(std::memcmp(log + 4, e.get(), 1024), 0);
    EXPECT_EQ(log[DD_LOGPALETTE_SIZE], 0xEE);
  }
  // A header that claims 300 colours: 256 are taken, and nothing is written past the buffer.
  std::vector<uint8_t> block(40 + 4 * 300 + 16, 0x11);
  DibHeader h;
  h.width = 4;
  h.height = 4;
  h.bitCount = 8;
  h.clrUsed = 300;
  dibWriteHeader(block.data(), h);
  std::vector<uint8_t> out(1024 + 16, 0xEE);
  int count = 0;
  dibPaletteEntries(reinterpret_cast<const Dib*>(block.data()), out.data(), &count);
  EXPECT_EQ(count, 256);
  EXPECT_EQ(out[1024], 0xEE);
  std::vector<uint8_t> log(DD_LOGPALETTE_SIZE + 16, 0xEE);
  dibLogPalette(reinterpret_cast<const Dib*>(block.data()), log.data(), &count);
  EXPECT_EQ(kv::getU16(log.data() + 2), 256);
  EXPECT_EQ(log[DD_LOGPALETTE_SIZE], 0xEE);
  // A 16-bit Dib has no colours.
  DibPtr deep(dibCreate(2, 2, 16, 3, 1));
  MemPtr<uint8_t> none(dibPaletteEntries(deep.get(), nullptr, &count));
  EXPECT_EQ(count, 0);
}

TEST(DibCreatePalette, SixteenColoursOnPaletteAndDeepScreens) {
  std::mt19937 rng(51);
  DibPtr d = randomDib(rng, 4, 4, 8, 16);
  for (int bits : {8, 32}) {
    SCOPED_TRACE(bits);
    Rig rig(bits);
    std::shared_ptr<DevGdiPalette> p = dibCreatePalette(d.get());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->count(), 256);
    for (int i = 0; i < 256; ++i) {
      const unsigned char* t = dibColors(d.get()) + 4 * i;
      std::array<uint8_t, 4> want{};
      // Slots 0 to 9 and 246 to 255 are the system slots: on an 8-bit screen they take the system
      // colours, elsewhere they follow the table like the rest. Entries 0 to 15 are the Dib's
      // colours and the others are zero. Every slot outside the system ones carries PC_NOCOLLAPSE.
      bool system = i < 10 || i > 245;
      if (bits == 8 && system) {
        want = DevScreen::systemColours()[static_cast<size_t>(i)];
      } else if (i < 16) {
        want = {t[2], t[1], t[0], 0};
      }
      if (!system) want[3] = PC_NOCOLLAPSE;
      ASSERT_EQ(p->entry(i), want) << i;
    }
  }
  // A palette the screen refuses raises its last error, or gives null when there is none.
  Rig rig(8);
  // The first create fails with ERROR_NOT_ENOUGH_MEMORY as last error, which is raised; the second
  // has last error 0, which gives null.
  rig.screen->plan().failGdi(DevGdiOp::CreatePalette, {ERROR_NOT_ENOUGH_MEMORY, 0});
  EXPECT_EQ(excRun([&] { dibCreatePalette(d.get()); }), static_cast<int>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_FALSE(dibCreatePalette(d.get()));
}

// 16-bit pictures into palette indices through the cache: every pixel gets the palette's nearest
// index of its colour, in 5-5-5 and 5-6-5, bottom-up and top-down, cut to the picture.
TEST(Dib16to8, AgreesWithTheNearestIndexAndLooksUpUnfilledValuesAgain) {
  std::mt19937 rng(52);
  Rig rig(8);
  std::vector<uint8_t> log(DD_LOGPALETTE_SIZE);
  kv::putU16(log.data(), 0x300);
  kv::putU16(log.data() + 2, 256);
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) log[4 + 4 * static_cast<size_t>(i) + k] = static_cast<uint8_t>(rng());
  // Index 0xFF is exactly the colour of 5-6-5 0x7FFF and index 0 that of 0x8000: both colours
  // find their cache half's unfilled value.
  const uint8_t c7FFF[3] = {120, 252, 248}, c8000[3] = {128, 0, 0};
  for (int k = 0; k < 3; ++k) log[4 + 4 * 255 + static_cast<size_t>(k)] = c7FFF[k];
  for (int k = 0; k < 3; ++k) log[4 + static_cast<size_t>(k)] = c8000[k];
  std::shared_ptr<DevGdiPalette> pal = rig.screen->createPalette(log.data());
  ASSERT_TRUE(pal);
  // The low half of the cache starts at 0xFF and the high half at 0; these are the halves'
  // unfilled values, as pal565Unfilled checks at the end.
  std::vector<uint8_t> cache(DD_RGB565_SIZE);
  std::memset(cache.data(), 0xFF, 0x8000);
  std::memset(cache.data() + 0x8000, 0, 0x8000);
  // Each 5-6-5 field moves to the top of an 8-bit channel with its low bits zero.
  auto nearest565 = [&](uint32_t c) {
    return pal->nearestIndex((c >> 8) & 0xF8, (c >> 3) & 0xFC, (c << 3) & 0xF8);
  };
  for (int iter = 0; iter < 40; ++iter) {
    SCOPED_TRACE(iter);
    bool is565 = iter % 2 == 0, topDown = iter % 4 >= 2;
    int32_t w = 3 + static_cast<int32_t>(rng() % 20), h = 3 + static_cast<int32_t>(rng() % 20);
    // Colour count 3 gives 5-6-5 masks and 0 gives plain 5-5-5.
    DibPtr d = randomDib(rng, w, topDown ? -h : h, 16, is565 ? 3 : 0);
    // Pixels of those two colours (5-5-5 0x4000 widens to 0x8000).
    for (int k = 0; k < 4; ++k) {
      unsigned char* p = dibPixelPtr(d.get(), nullptr, static_cast<int32_t>(rng() % w),
                                     static_cast<int32_t>(rng() % h));
      // 5-5-5 0x4000 widens as (0x4000 & 0x7FE0) << 1 = 0x8000.
      kv::putU16(p, is565 ? (k % 2 ? 0x8000 : 0x7FFF) : 0x4000);
    }
    // The source corner can be as low as -4 and the rectangle up to 24 wide, so the rectangle
    // often reaches past the picture and must be clipped.
    int32_t sx = static_cast<int32_t>(rng() % 10) - 4, sy = static_cast<int32_t>(rng() % 10) - 4;
    int32_t rw = static_cast<int32_t>(rng() % 25), rh = static_cast<int32_t>(rng() % 25);
    const int32_t dw = 40, dh = 40, ox = 8, oy = 8;
    // Pixels of the 40 by 40 output outside the clipped rectangle must keep 0xCD; at offset 8 a
    // rectangle of up to 24 always fits.
    std::vector<uint8_t> out(dw * dh, 0xCD), want = out;
    for (int32_t j = 0; j < rh; ++j)
      for (int32_t i = 0; i < rw; ++i) {
        int32_t x = sx + i, y = sy + j;
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        uint32_t v = kv::getU16(dibPixelPtr(d.get(), nullptr, x, y));
        // 5-5-5 becomes 5-6-5 by moving red and green up one bit, with green's new low bit zero:
        // 0x7FFF gives 0xFFDF.
        if (!is565) v = ((v & 0x7FE0) << 1) | (v & 0x1F);
        want[static_cast<size_t>((oy + j) * dw + ox + i)] = static_cast<uint8_t>(nearest565(v));
      }
    dib16to8(out.data(), dw, ox, oy, d.get(), nullptr, sx, sy, rw, rh, cache.data(), *pal);
    ASSERT_EQ(out, want);
  }
  // Both stay unfilled, so they were looked up each time they were met, and came out right.
  EXPECT_EQ(nearest565(0x7FFF), 0xFF);
  EXPECT_EQ(nearest565(0x8000), 0);
  EXPECT_TRUE(pal565Unfilled(cache.data(), 0x7FFF));
  EXPECT_TRUE(pal565Unfilled(cache.data(), 0x8000));
  DibPtr eight = randomDib(rng, 2, 2, 8, 0);
  // dib16to8 only takes 16-bit pictures; an 8-bit one raises DIB_ERR_DEPTH.
  EXPECT_EQ(excRun([&] {
              dib16to8(cache.data(), 2, 0, 0, eight.get(), nullptr, 0, 0, 2, 2, cache.data(), *pal);
            }),
            DIB_ERR_DEPTH);
}

TEST(DibShow, RectanglesColoursAndPaletteIndices) {
  std::mt19937 rng(53);
  Rig rig(32);
  std::vector<uint8_t> log(DD_LOGPALETTE_SIZE);
  kv::putU16(log.data(), 0x300);
  kv::putU16(log.data() + 2, 256);
  for (size_t i = 4; i < log.size(); ++i) log[i] = static_cast<uint8_t>(i % 4 == 3 ? 0 : rng());
  std::shared_ptr<DevGdiPalette> pal = rig.screen->createPalette(log.data());
  for (int iter = 0; iter < 60; ++iter) {
    SCOPED_TRACE(iter);
    // Every third iteration is 24-bit, and odd iterations are top-down.
    int bits = iter % 3 == 2 ? 24 : 8;
    int32_t w = 2 + static_cast<int32_t>(rng() % 12), h = 2 + static_cast<int32_t>(rng() % 12);
    DibPtr d = randomDib(rng, w, iter % 2 ? -h : h, bits, 0);
    int32_t sx = static_cast<int32_t>(rng() % 8) - 3, sy = static_cast<int32_t>(rng() % 8) - 3;
    int32_t rw = static_cast<int32_t>(rng() % 14), rh = static_cast<int32_t>(rng() % 14);
    // With x and y below 10 and rectangles below 14, every drawn pixel lands inside the 30 by 30
    // target.
    int32_t x = static_cast<int32_t>(rng() % 10), y = static_cast<int32_t>(rng() % 10);
    unsigned seed = rng();
    for (bool viaPalette : {false, true}) {
      auto target = buffer(30, 30, 32, seed);
      DevDC dc(rig.screen, target);
      dc.selectPalette(pal, false);
      Pixels want = snapshot(*target);
      for (int32_t j = 0; j < rh; ++j)
        for (int32_t i = 0; i < rw; ++i) {
          int32_t px = sx + i, py = sy + j;
          if (px < 0 || py < 0 || px >= w || py >= h) continue;
          unsigned r, g, b;
          // Only the palette path on an 8-bit Dib reads pixels as indices into the context's
          // selected palette; otherwise the Dib's own colours are expected.
          if (viaPalette && bits == 8)
            pal->colour(*dibPixelPtr(d.get(), nullptr, px, py), &r, &g, &b);
          else
            dibColour(d.get(), px, py, &r, &g, &b);
          want[static_cast<size_t>((y + j) * 30 + x + i)] = devPack(target->format(), r, g, b);
        }
      if (viaPalette)
        dibShowRectPal(&dc, x, y, d.get(), nullptr, sx, sy, rw, rh);
      else
        dibShowRect(&dc, x, y, d.get(), nullptr, sx, sy, rw, rh);
      ASSERT_EQ(snapshot(*target), want) << viaPalette;
    }
  }
  // The whole Dib, through its colours and through palette indices on an 8-bit context.
  Rig rig8(8);
  DibPtr d = randomDib(rng, 7, 5, 8, 0);
  auto target = buffer(10, 10, 8, 1);
  DevDC dc(rig8.screen, target);
  // On an 8-bit context the palette path copies indices unchanged; both calls return 5, the Dib's
  // height here.
  EXPECT_EQ(dibShowPal(&dc, 2, 3, d.get(), nullptr), 5);
  for (int32_t j = 0; j < 5; ++j)
    for (int32_t i = 0; i < 7; ++i)
      ASSERT_EQ(target->pixel(2 + i, 3 + j), *dibPixelPtr(d.get(), nullptr, i, j));
  EXPECT_EQ(dibShow(&dc, 0, 0, d.get(), nullptr), 5);
}

TEST(DibDrawTransparent, KeyPixelsShowWhatWasThere) {
  std::mt19937 rng(54);
  for (int bits : {8, 32}) {
    SCOPED_TRACE(bits);
    Rig rig(bits);
    std::vector<uint8_t> log(DD_LOGPALETTE_SIZE);
    kv::putU16(log.data(), 0x300);
    kv::putU16(log.data() + 2, 256);
    for (size_t i = 4; i < log.size(); ++i) log[i] = static_cast<uint8_t>(i % 4 == 3 ? 0 : rng());
    std::shared_ptr<DevGdiPalette> pal = rig.screen->createPalette(log.data());
    DibPtr d = randomDib(rng, 9, 6, 8, 0);
    for (int k = 0; k < 20; ++k) *dibPixelPtr(d.get(), nullptr, static_cast<int32_t>(rng() % 9),
                                              static_cast<int32_t>(rng() % 6)) = 0x17;
    auto target = buffer(20, 20, bits, 7);
    DevDC dc(rig.screen, target);
    dc.selectPalette(pal, false);
    // A viewport origin of (1, 2) plus a draw at (3, 3) puts Dib pixel (i, j) at (4 + i, 5 + j),
    // as the expected buffer uses.
    dc.setViewportOrg(1, 2);
    Pixels want = snapshot(*target);
    for (int32_t j = 0; j < 6; ++j)
      for (int32_t i = 0; i < 9; ++i) {
        uint8_t v = *dibPixelPtr(d.get(), nullptr, i, j);
        if (v == 0x17) continue;
        unsigned r, g, b;
        dibColour(d.get(), i, j, &r, &g, &b);
        want[static_cast<size_t>((5 + j) * 20 + 4 + i)] =
            bits == 8 ? v : devPack(target->format(), r, g, b);
      }
    EXPECT_EQ(dibDrawTransparent(&dc, 3, 3, d.get(), nullptr, 0x17, pal), 1);
    EXPECT_EQ(snapshot(*target), want);
    // When the memory context cannot be made, the call returns 0 instead of 1.
    rig.screen->plan().failGdi(DevGdiOp::CreateDC, {0});
    EXPECT_EQ(dibDrawTransparent(&dc, 3, 3, d.get(), nullptr, 0x17, pal), 0);
  }
}

// The display's palette as a Dib colour table (entry 255 is white on a primary).
DibPtr paletteDib(DdDisplay* d, std::mt19937& rng, int32_t w, int32_t h) {
  DibPtr dib = randomDib(rng, w, h, 8, 0);
  PalEntry e[256];
  // The display's entries are red, green, blue and are stored into the table in reverse, so each
  // index's table colour is the display's colour for it.
  EXPECT_EQ(ddPalGetEntriesSys(d, e, 0, 256), 0);
  for (int i = 0; i < 256; ++i) {
    unsigned char* t = dibColors(dib.get()) + 4 * i;
    t[0] = e[i][2], t[1] = e[i][1], t[2] = e[i][0], t[3] = 0;
  }
  return dib;
}

// The direct path and the device-context path draw the same pixels: on an 8-bit work surface
// (palette indices) and a 16-bit one (through the pixel table), with origins, clips and
// rectangles reaching outside the Dib.
TEST(DdDrawDib, DirectAndDeviceContextPathsAgree) {
  std::mt19937 rng(55);
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    // An 8-bit work surface sits on a 32-bit screen and a 16-bit one on a 16-bit screen.
    Rig rig(bits == 8 ? 32 : 16);
    auto ramp = rampEntries();
    // Display a draws directly and display b through a device context; both get the same palette,
    // work size and depth.
    DdDisplayPtr a = rig.init(DDSCL_NORMAL | DD_MODE_SERIALIZE, 40, 30, bits == 8 ? 8 : 0,
                              entriesOf(ramp), 0, 256);
    DdDisplayPtr b = rig.init(DDSCL_NORMAL, 40, 30, bits == 8 ? 8 : 0, entriesOf(ramp), 0, 256);
    ASSERT_EQ(a->workDepth, bits);
    for (int iter = 0; iter < 40; ++iter) {
      SCOPED_TRACE(iter);
      int32_t w = 1 + static_cast<int32_t>(rng() % 20), h = 1 + static_cast<int32_t>(rng() % 20);
      DibPtr dib = paletteDib(a.get(), rng, w, iter % 2 ? -h : h);
      int32_t x = static_cast<int32_t>(rng() % 40) - 10, y = static_cast<int32_t>(rng() % 30) - 10;
      int32_t sx = static_cast<int32_t>(rng() % 8) - 3, sy = static_cast<int32_t>(rng() % 8) - 3;
      int32_t rw = static_cast<int32_t>(rng() % 24), rh = static_cast<int32_t>(rng() % 24);
      int32_t ox = static_cast<int32_t>(rng() % 5) - 2, oy = static_cast<int32_t>(rng() % 5) - 2;
      unsigned seed = rng();
      // Both displays get the same origin, clip and scrambled pixels, so any difference comes from
      // the two paths.
      for (DdDisplay* d : {a.get(), b.get()}) {
        ddSetOrigin(d, ox, oy, nullptr);
        ddSetClip(d, 3, 2, 30, 22, nullptr);
        scramble(d->work->buffer(), seed, (1u << bits) - 1);
      }
      rig.screen->resetCounters();
      std::vector<uint8_t> info(a->workInfo, a->workInfo + sizeof a->workInfo);
      ASSERT_EQ(ddDrawDibRect(a.get(), x, y, dib.get(), nullptr, sx, sy, rw, rh), 0);
      // The direct path takes no device context and leaves workInfo as it was.
      EXPECT_EQ(rig.screen->calls(DevOp::GetDC), 0u);
      EXPECT_EQ(std::vector<uint8_t>(a->workInfo, a->workInfo + sizeof a->workInfo), info);
      DevDC* dc = nullptr;
      ASSERT_EQ(ddGetDC(b.get(), &dc), 0);
      dibShowRect(dc, x, y, dib.get(), nullptr, sx, sy, rw, rh);
      ASSERT_EQ(ddReleaseDC(b.get(), dc), 0);
      ASSERT_EQ(snapshot(a->work->buffer()), snapshot(b->work->buffer()));
      ASSERT_TRUE(a->work->guardsIntact());
    }
    // After all draws no thread holds the display's lock.
    EXPECT_TRUE(lockIsFree(a.get()));
  }
}

// 16-bit Dibs on an 8-bit work surface: through a device context without the cache, directly
// through it when the display has one. Deep work surfaces always take the device context.
TEST(DdDrawDib, SixteenBitDibsCacheDeepSurfacesAndBusyOnes) {
  std::mt19937 rng(56);
  Rig rig(32);
  auto ramp = rampEntries();
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, 8, entriesOf(ramp), 0, 256);
  DibPtr dib = randomDib(rng, 12, 9, 16, 3);
  rig.screen->resetCounters();
  // Without a cache the 16-bit Dib goes through one device context and no lock.
  ASSERT_EQ(ddDrawDib(d.get(), 2, 3, dib.get(), nullptr), 0);
  EXPECT_EQ(rig.screen->calls(DevOp::GetDC), 1u);
  EXPECT_EQ(rig.screen->calls(DevOp::Lock), 0u);
  Pixels viaDc = snapshot(d->work->buffer());

  // A cache made for the display (the system never makes one).
  d->rgb565.reset(static_cast<uint8_t*>(memAlloc(DD_RGB565_SIZE)));
  ASSERT_EQ(ddSetPalette(d.get(), entriesOf(ramp), 0, 256), 0);
  ASSERT_TRUE(d->nearestPalette);
  EXPECT_EQ(d->rgb565.get()[0x7FFF], 0xFF);
  EXPECT_EQ(d->rgb565.get()[0x8000], 0x00);
  ddClear(d.get(), 0);
  rig.screen->resetCounters();
  // With the cache the draw takes one lock and no device context, and must give the same pixels as
  // the context did.
  ASSERT_EQ(ddDrawDib(d.get(), 2, 3, dib.get(), nullptr), 0);
  EXPECT_EQ(rig.screen->calls(DevOp::GetDC), 0u);
  EXPECT_EQ(rig.screen->calls(DevOp::Lock), 1u);
  EXPECT_EQ(snapshot(d->work->buffer()), viaDc);  // the DC's nearest colours too

  // Busy surfaces draw nothing and are no error; other answers are raised.
  ddClear(d.get(), 0);
  Pixels clear = snapshot(d->work->buffer());
  // A busy lock or a busy context draws nothing and returns 0; the 24-bit Dib goes through the
  // context, so its busy case is scripted there.
  rig.screen->plan().script(DevOp::Lock, DevTarget::any(), {DDERR_SURFACEBUSY}, true);
  EXPECT_EQ(ddDrawDib(d.get(), 2, 3, dib.get(), nullptr), 0);
  rig.screen->plan().clear();
  rig.screen->plan().script(DevOp::GetDC, DevTarget::any(), {DDERR_SURFACEBUSY}, true);
  DibPtr deep = randomDib(rng, 5, 5, 24, 0);
  EXPECT_EQ(ddDrawDib(d.get(), 2, 3, deep.get(), nullptr), 0);
  rig.screen->plan().clear();
  EXPECT_EQ(snapshot(d->work->buffer()), clear);
  // Any other answer from Lock is returned as it is.
  rig.screen->plan().script(DevOp::Lock, DevTarget::any(), {DDERR_GENERIC});
  EXPECT_EQ(ddDrawDib(d.get(), 2, 3, dib.get(), nullptr), DDERR_GENERIC);
  rig.screen->plan().clear();

  // A 32-bit work surface takes the device context for 8-bit Dibs.
  Rig deepRig(32);
  DdDisplayPtr d32 = deepRig.init(DDSCL_NORMAL, 20, 20, 0, entriesOf(ramp), 0, 256);
  DibPtr pic = paletteDib(d32.get(), rng, 6, 6);
  deepRig.screen->resetCounters();
  ASSERT_EQ(ddDrawDib(d32.get(), 1, 1, pic.get(), nullptr), 0);
  EXPECT_EQ(deepRig.screen->calls(DevOp::GetDC), 1u);
  unsigned r, g, b;
  dibColour(pic.get(), 0, 0, &r, &g, &b);
  // The Dib's top-left pixel, drawn at (1, 1), must appear there in the screen's format.
  EXPECT_EQ(d32->work->buffer().pixel(1, 1), devPack(d32->work->format(), r, g, b));
  // Nothing while suspended, nothing for an empty rectangle.
  ddSuspend(d32.get());
  deepRig.screen->resetCounters();
  EXPECT_EQ(ddDrawDib(d32.get(), 1, 1, pic.get(), nullptr), 0);
  ddResume(d32.get());
  // A zero-width rectangle draws nothing, and the draw while suspended took no context either, as
  // the count shows.
  EXPECT_EQ(ddDrawDibRect(d32.get(), 1, 1, pic.get(), nullptr, 0, 0, 0, 5), 0);
  EXPECT_EQ(deepRig.screen->calls(DevOp::GetDC), 0u);
}

TEST(DibRaw, FillsAndKeyedCopies) {
  std::vector<uint8_t> buf(10 * 8, 1);
  // The fill covers columns 2 to 5 of rows 3 and 4; zero width or negative height fill nothing.
  dibFill8(buf.data(), 10, 2, 3, 4, 2, 9);
  dibFill8(buf.data(), 10, 0, 0, 0, 5, 7);
  dibFill8(buf.data(), 10, 0, 0, 5, -1, 7);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(buf[static_cast<size_t>(y * 10 + x)], x >= 2 && x < 6 && y >= 3 && y < 5 ? 9 : 1);
  std::vector<uint8_t> src(6 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i % 3);
  // A 4 by 3 block from (1, 1) of the source goes to (5, 1) of the buffer, and key 0 leaves the
  // old value, which is 9 in the filled corner at column 5 and 1 elsewhere.
  dibCopyKeyed(buf.data(), 10, 5, 1, src.data(), 6, 1, 1, 4, 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t s = src[static_cast<size_t>((1 + y) * 6 + 1 + x)];
      uint8_t was = x + 5 >= 2 && x + 5 < 6 && y + 1 >= 3 && y + 1 < 5 ? 9 : 1;
      ASSERT_EQ(buf[static_cast<size_t>((1 + y) * 10 + 5 + x)], s == 0 ? was : s);
    }
  std::vector<uint8_t> all(24, 5);
  // The whole 6 by 4 source is copied with key 1, so the 1s keep the 5 that was there.
  dibCopyKeyedAll(all.data(), src.data(), 6, 4, 1);
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], src[i] == 1 ? 5 : src[i]);
}

}  // namespace
