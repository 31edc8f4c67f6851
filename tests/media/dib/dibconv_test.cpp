// Pixel tables, depth conversion, clipped copies and keyed blits, checked pixel by pixel against a
// reference written from the rules (independent of the library's row loops and clipping).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "platform/bytes.h"
#include "tests/media/support/pictures.h"

namespace {

using kvtest::codeOf;
using kvtest::pixelAt;

// Keeps the top 5 bits of red at bits 11-15, the top 6 of green at 5-10 and the top 5 of blue at
// 0-4. For r=0x87, g=0x44, b=0x0F this gives (16 << 11) | (17 << 5) | 1 = 0x8221.
uint16_t ref565(unsigned r, unsigned g, unsigned b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// Keeps five bits per component with red at bits 10-14, so bit 15 is always 0. White (255, 255,
// 255) gives 0x7FFF.
uint16_t ref555(unsigned r, unsigned g, unsigned b) {
  return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// Copies the whole block that dibSize counts, so a comparison of two such vectors also catches
// stray writes to the header, the table or the row padding.
std::vector<uint8_t> bytesOf(const Dib* d) {
  return std::vector<uint8_t>(dibBytes(d), dibBytes(d) + dibSize(d));
}

// What a rectangle operation must leave in the destination: `dstBefore` with every pixel of the
// destination rectangle {x, y, w, h} whose source pixel (moved by sx - x, sy - y) lies inside the
// source image replaced by `pixel` (which may decline to write).
using PixelFn = std::function<void(const unsigned char* src, unsigned char* dst)>;
// Takes the destination by value and edits the copy in place through pixelAt. Every destination
// pixel is tested against both rectangles directly instead of clipping them first, so a size of 0
// or less draws nothing. Example: x = -2 and sx = 3 send destination column 0 (u = 2) to source
// column 5.
std::vector<uint8_t> expected(const Dib* src, std::vector<uint8_t> dstBefore, int x, int y,
                              int sx, int sy, int w, int h, const PixelFn& pixel) {
  // Reads the copied bytes as a Dib, which holds because bytesOf copies the complete block.
  Dib* e = reinterpret_cast<Dib*>(dstBefore.data());
  int dw = dibWidth(e), dh = static_cast<int>(dibRows(e));
  int sw = dibWidth(src), sh = static_cast<int>(dibRows(src));
  for (int Y = 0; Y < dh; ++Y) {
    for (int X = 0; X < dw; ++X) {
      // u and v are the offsets inside the destination rectangle. Pixels outside it keep their
      // earlier bytes.
      int u = X - x, v = Y - y;
      if (u < 0 || u >= w || v < 0 || v >= h) continue;
      // The matching source pixel. One that falls off the source image also leaves the destination
      // untouched, which is the outcome that clipping both rectangles must give.
      int a = sx + u, b = sy + v;
      if (a < 0 || a >= sw || b < 0 || b >= sh) continue;
      // The callback may return without writing, as the keyed reference does for the key colour.
      pixel(pixelAt(src, a, b), pixelAt(e, X, Y));
    }
  }
  return dstBefore;
}

// Each table entry is 4 bytes ordered blue, green, red, unused, so the references read red from
// e[2] and blue from e[0].
const unsigned char* entryOf(const Dib* d, int index) { return dibColors(d) + 4 * index; }

// Holds a destination corner, a source corner and one size shared by both rectangles.
struct Rect6 {
  int x, y, sx, sy, w, h;
};
// r(lo, hi) picks from the hi - lo + 1 values lo..hi. Corners from -6 to 14 fall off every edge of
// images up to 12 or 20 pixels wide, and sizes from -2 also produce empty and negative rectangles.
Rect6 randomRects(std::mt19937& rng) {
  auto r = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  return Rect6{r(-6, 14), r(-6, 14), r(-6, 14), r(-6, 14), r(-2, 14), r(-2, 14)};
}

TEST(DibTables, MaskRules) {
  unsigned char e[8] = {0x0F, 0x44, 0x87, 0, 255, 255, 255, 0};  // {b, g, r}: 0x87 0x44 0x0F
  // t16 is left uninitialised, so the 0 expected past the count below must be written by dibPal16
  // itself.
  uint16_t t16[256];
  dibPal16(t16, e, 2, nullptr);  // default 5-5-5, components truncated
  // 0x87 >> 3 = 16 at bit 10, 0x44 >> 3 = 8 at bit 5, 0x0F >> 3 = 1, giving 0x4101.
  EXPECT_EQ(t16[0], ref555(0x87, 0x44, 0x0F));
  // The white entry fills all three five-bit fields and leaves bit 15 clear.
  EXPECT_EQ(t16[1], 0x7FFF);
  EXPECT_EQ(t16[2], 0);  // beyond the count
  const uint32_t m565[3] = {0xF800, 0x07E0, 0x001F};
  // Explicit 5-6-5 masks give the same result as the default 24-to-16 rule.
  dibPal16(t16, e, 1, m565);
  EXPECT_EQ(t16[0], ref565(0x87, 0x44, 0x0F));
  // Other masks: shifts that bring their top bit to bit 15.
  const uint32_t m444[3] = {0x0F00, 0x00F0, 0x000F};
  dibPal16(t16, e, 1, m444);
  // Four bits per component: 0x87 keeps 8, 0x44 keeps 4 and 0x0F keeps 0, giving 0x840.
  EXPECT_EQ(t16[0], (0x8 << 8) | (0x4 << 4) | 0x0);

  uint32_t t32[256];
  // Without masks, red goes to bits 16-23, green to 8-15 and blue to 0-7. The top byte stays 0
  // even for white.
  dibPal32(t32, e, 2, nullptr);
  EXPECT_EQ(t32[0], 0x87440Fu);
  EXPECT_EQ(t32[1], 0xFFFFFFu);
  const uint32_t bgr[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  dibPal32(t32, e, 1, bgr);
  // Masks in reverse order move red into the low byte.
  EXPECT_EQ(t32[0], 0x0F4487u);
  // A mask reaching above bit 23 moves the component up (10-bit red at bits 20-29).
  const uint32_t wide[3] = {0x3FF00000, 0x0000FF00, 0x000000FF};
  dibPal32(t32, e, 1, wide);
  // The mask's top bit is 29, so the 8-bit red is shifted by 22. The two lowest bits of the 10-bit
  // field stay 0.
  EXPECT_EQ(t32[0], (0x87u << 22) | 0x4400u | 0x0Fu);

  // 24 -> 16 without masks is 5-6-5.
  unsigned char px[6] = {0x0F, 0x44, 0x87, 0xFF, 0x00, 0x10};
  unsigned char out[4];
  dibRows24to16(out, 0, px, 0, 2, 1, nullptr);
  EXPECT_EQ(kv::getU16(out), ref565(0x87, 0x44, 0x0F));
  // The second pixel has r = 0x10, g = 0, b = 0xFF, which gives (2 << 11) | 31 = 0x101F.
  EXPECT_EQ(kv::getU16(out + 2), ref565(0x10, 0x00, 0xFF));
}

TEST(DibRects, Intersection) {
  struct {
    DibRect a, b;
    int result;
    DibRect out;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, 1, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, 0, {}},   // touching edges: empty
      {{0, 0, 10, 10}, {2, 12, 3, 3}, 0, {}},   // apart in y only
      {{-5, -5, 8, 8}, {0, 0, 4, 100}, 1, {0, 0, 3, 3}},
      {{0, 0, 0, 5}, {0, 0, 5, 5}, 0, {}},
      {{INT32_MAX - 1, 0, INT32_MAX, 1}, {0, 0, INT32_MAX, 1}, 1, {INT32_MAX - 1, 0, 1, 1}},
  };
  // Rectangles are {x, y, w, h}. In the first case, x and y overlap from 5 to 10, giving {5, 5, 5,
  // 5}. In the last case, x + w goes beyond INT32_MAX for both rectangles, so the expected
  // one-pixel result requires the ends to be computed without 32-bit overflow.
  for (const auto& c : cases) {
    // The output is compared only when the call reports an overlap.
    DibRect out{};
    EXPECT_EQ(ddRectIsect(&out, &c.a, &c.b), c.result);
    if (c.result) {
      EXPECT_EQ(out.x, c.out.x);
      EXPECT_EQ(out.y, c.out.y);
      EXPECT_EQ(out.w, c.out.w);
      EXPECT_EQ(out.h, c.out.h);
    }
  }
}

TEST(DibRects, ClipBothRectanglesAndPitches) {
  // 10 one-byte pixels round up to a 12-byte stride.
  DibPtr dst(dibCreate(10, 8, 8, 0, 1));      // bottom-up, stride 12
  // 6 pixels of 2 bytes give exactly 12 bytes, and the negative height makes the rows top-down.
  DibPtr src(dibCreate(6, -4, 16, 3, 1));     // top-down, stride 12
  struct {
    DibRect d, s;
    int result;
    DibRect dOut, sOut;
  } cases[] = {
      {{0, 0, 4, 4}, {0, 0, 4, 4}, 1, {0, 0, 4, 4}, {0, 0, 4, 4}},
      // Source off its left and top edge: the destination moves with it.
      {{3, 3, 5, 5}, {-2, -1, 5, 5}, 1, {5, 4, 3, 4}, {0, 0, 3, 4}},
      // Destination off its right edge: the source shrinks with it.
      {{8, 6, 4, 4}, {1, 0, 4, 4}, 1, {8, 6, 2, 2}, {1, 0, 2, 2}},
      {{0, 0, 0, 4}, {0, 0, 4, 4}, 0, {}, {}},
      {{20, 0, 4, 4}, {0, 0, 4, 4}, 0, {}, {}},
      {{0, 0, 4, 4}, {6, 0, 4, 4}, 0, {}, {}},
  };
  // Second case: the source starts 2 columns and 1 row outside its image, so the destination
  // corner moves from (3, 3) to (5, 4) and the size drops from 5 x 5 to 3 x 4. Third case: the
  // destination spans columns 8..11 and rows 6..9 of a 10 x 8 image, so both rectangles shrink to
  // 2 x 2. The last case starts the source at x = 6, which equals the source width.
  for (const auto& c : cases) {
    DibRect d = c.d, s = c.s;
    ptrdiff_t dp = 0, sp = 0;
    // Pitches are checked in every case, including the ones with nothing left, so they must be
    // written even when the result is 0.
    EXPECT_EQ(dibClipRects(dst.get(), &d, &dp, src.get(), &s, &sp), c.result);
    EXPECT_EQ(dp, 12);   // bottom-up: the row above lies one stride further on
    EXPECT_EQ(sp, -12);  // top-down: negated
    if (c.result) {
      EXPECT_EQ((std::vector<int>{d.x, d.y, d.w, d.h}),
                (std::vector<int>{c.dOut.x, c.dOut.y, c.dOut.w, c.dOut.h}));
      EXPECT_EQ((std::vector<int>{s.x, s.y, s.w, s.h}),
                (std::vector<int>{c.sOut.x, c.sOut.y, c.sOut.w, c.sOut.h}));
    }
  }
}

TEST(DibConvert, ThreePairsIntoGivenDestinationsMatchTheReference) {
  // A fixed seed makes a failing iteration reproducible, and SCOPED_TRACE names it.
  std::mt19937 rng(7);
  for (int iter = 0; iter < 600; ++iter) {
    SCOPED_TRACE(iter);
    int pair = iter % 4;  // 0: 8->16 (5-6-5 masks), 1: 8->16 (no masks), 2: 8->24, 3: 24->16
    int srcBits = pair == 3 ? 24 : 8, dstBits = pair == 2 ? 24 : 16;
    // Sides of 1 to 12 pixels, so most random rectangles cross some edge.
    auto side = [&] { return 1 + static_cast<int>(rng() % 12); };
    DibPtr src = kvtest::makeRandomDib(side(), side(), srcBits, rng() & 1, false, rng());
    // Destinations carry masks in every pair except pair 1. Pair 1 checks the 5-5-5 result that
    // applies without them.
    DibPtr dst = kvtest::makeRandomDib(side(), side(), dstBits, rng() & 1, pair != 1, rng());
    auto before = bytesOf(dst.get());
    Rect6 r = randomRects(rng);
    bool masks = pair != 1;
    PixelFn fn;
    if (srcBits == 8 && dstBits == 16) {
      fn = [&](const unsigned char* s, unsigned char* d) {
        const unsigned char* e = entryOf(src.get(), s[0]);
        // An index becomes its table colour: 5-6-5 when the destination has masks, 5-5-5
        // otherwise.
        kv::putU16(d, masks ? ref565(e[2], e[1], e[0]) : ref555(e[2], e[1], e[0]));
      };
    } else if (srcBits == 8) {
      fn = [&](const unsigned char* s, unsigned char* d) {
        // Only the three colour bytes of the entry reach the 24-bit pixel. The entry's fourth byte
        // is not copied.
        std::memcpy(d, entryOf(src.get(), s[0]), 3);
      };
    } else {
      // A 24-bit source pixel is blue, green, red. The pair-3 destinations always carry masks
      // here, so the reference is 5-6-5.
      fn = [&](const unsigned char* s, unsigned char* d) { kv::putU16(d, ref565(s[2], s[1], s[0])); };
    }
    // The reference is built from the saved bytes before the call changes the destination.
    auto want = expected(src.get(), before, r.x, r.y, r.sx, r.sy, r.w, r.h, fn);
    Dib* got = dibConvert(dst.get(), nullptr, r.x, r.y, dstBits, src.get(), nullptr, r.sx, r.sy,
                          srcBits, r.w, r.h);
    // A destination that is passed in is the one returned.
    EXPECT_EQ(got, dst.get());
    // ASSERT stops at the first failing iteration instead of reporting every later one.
    ASSERT_EQ(bytesOf(dst.get()), want);
  }
}

TEST(DibConvert, CreatedDestinationCarriesMasksAndShiftsWithTheClip) {
  DibPtr src = kvtest::makeRandomDib(5, 4, 8, false, false, 3);
  // The created destination is w x h; a source rectangle starting left of the image puts the
  // copy further right, and what is not covered stays 0.
  DibPtr d(dib8to16(nullptr, nullptr, 9, 9, src.get(), nullptr, -2, 1, 4, 4));
  ASSERT_TRUE(d);
  EXPECT_EQ(dibWidth(d.get()), 4);
  EXPECT_EQ(dibHeight(d.get()), 4);
  uint32_t m[3];
  ASSERT_TRUE(dibMasks(d.get(), m));
  // A green mask of 0x07E0 is the 5-6-5 layout that the pixel checks below expect.
  EXPECT_EQ(m[1], 0x07E0u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint16_t v = kv::getU16(pixelAt(d.get(), x, y));
      int sx = x - 2, sy = y + 1;
      if (sx < 0 || sy >= 4) {
        EXPECT_EQ(v, 0) << x << "," << y;
      } else {
        const unsigned char* e = entryOf(src.get(), *pixelAt(src.get(), sx, sy));
        EXPECT_EQ(v, ref565(e[2], e[1], e[0])) << x << "," << y;
      }
    }
  }
  // 8 -> 24 and 24 -> 16 create tables of their own kinds.
  DibPtr d24(dib8to24(nullptr, nullptr, 0, 0, src.get(), nullptr, 0, 0, 5, 4));
  // A created 24-bit destination has no table.
  EXPECT_EQ(dibPalSize(d24.get()), 0u);
  EXPECT_EQ(std::memcmp(pixelAt(d24.get(), 1, 2), entryOf(src.get(), *pixelAt(src.get(), 1, 2)), 3),
            0);
  // Nothing left after clipping: the created destination is dropped.
  EXPECT_EQ(dib8to16(nullptr, nullptr, 0, 0, src.get(), nullptr, 5, 0, 3, 3), nullptr);
  EXPECT_EQ(dib8to16(nullptr, nullptr, 0, 0, src.get(), nullptr, 0, 0, 0, 3), nullptr);
}

TEST(DibConvert, DepthsNamedWrongly) {
  DibPtr s8 = kvtest::makeRandomDib(4, 4, 8, false, false, 1);
  DibPtr d8 = kvtest::makeRandomDib(4, 4, 8, false, false, 2);
  DibPtr d16 = kvtest::makeRandomDib(4, 4, 16, false, true, 3);
  // codeOf gives the error code the call raised, or 0 when it raised none.
  auto conv = [&](Dib* dst, int dd, const Dib* src, int sd) {
    return codeOf([&] { dibConvert(dst, nullptr, 0, 0, dd, src, nullptr, 0, 0, sd, 4, 4); });
  };
  EXPECT_EQ(conv(d8.get(), 16, s8.get(), 8), ERR_PARAM);   // given destination is 8-bit
  // The same 16-bit Dib is passed as both images while the source is called 8-bit.
  EXPECT_EQ(conv(d16.get(), 16, d16.get(), 8), ERR_PARAM);  // source is not 8-bit
  // A pair that is not converted is refused with the unsupported-depth code, never guessed at.
  EXPECT_EQ(conv(d8.get(), 8, d16.get(), 16), DIB_ERR_DEPTH);
  // 8 to 32 is refused even when the destination would be created.
  EXPECT_EQ(conv(nullptr, 32, s8.get(), 8), DIB_ERR_DEPTH);
  // Same-depth copies are not a conversion here. dibCopyConvert handles those.
  EXPECT_EQ(conv(nullptr, 8, s8.get(), 8), DIB_ERR_DEPTH);
}

TEST(DibCopyConvert, SameDepthCopiesMatchTheReference) {
  std::mt19937 rng(11);
  const int depths[] = {8, 16, 24, 32};
  for (int iter = 0; iter < 400; ++iter) {
    SCOPED_TRACE(iter);
    int bits = depths[iter % 4];
    auto side = [&] { return 1 + static_cast<int>(rng() % 12); };
    DibPtr src = kvtest::makeRandomDib(side(), side(), bits, rng() & 1, false, rng());
    DibPtr dst = kvtest::makeRandomDib(side(), side(), bits, rng() & 1, false, rng());
    auto before = bytesOf(dst.get());
    Rect6 r = randomRects(rng);
    auto want = expected(src.get(), before, r.x, r.y, r.sx, r.sy, r.w, r.h,
                         [&](const unsigned char* s, unsigned char* d) {
                           // A same-depth copy moves the bits / 8 bytes of each pixel unchanged.
                           std::memcpy(d, s, static_cast<size_t>(bits / 8));
                         });
    EXPECT_EQ(dibCopyConvert(dst.get(), nullptr, r.x, r.y, src.get(), nullptr, r.sx, r.sy, r.w,
                             r.h),
              dst.get());
    ASSERT_EQ(bytesOf(dst.get()), want);
  }
}

TEST(DibCopyConvert, NewDestinationIsTheClippedCutWithTheTable) {
  DibPtr src = kvtest::makeRandomDib(10, 10, 8, false, false, 5);
  // The 5 x 5 rectangle at (8, 8) of a 10 x 10 image is clipped to 2 x 2, and the new Dib has
  // exactly that size.
  DibPtr cut(dibCopyConvert(nullptr, nullptr, 0, 0, src.get(), nullptr, 8, 8, 5, 5));
  ASSERT_TRUE(cut);
  EXPECT_EQ(dibWidth(cut.get()), 2);
  EXPECT_EQ(dibHeight(cut.get()), 2);
  EXPECT_EQ(dibNumColors(cut.get()), 256u);
  // All 1024 table bytes are carried over, not only the entries in use.
  EXPECT_EQ(std::memcmp(dibColors(cut.get()), dibColors(src.get()), 1024), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(*pixelAt(cut.get(), x, y), *pixelAt(src.get(), 8 + x, 8 + y));
  // 16 bits with masks: the masks come along.
  DibPtr s16 = kvtest::makeRandomDib(4, 4, 16, true, true, 6);
  const uint32_t odd[3] = {0x7C00, 0x03E0, 0x001F};
  // The first three 32-bit values of the colour area hold the 16-bit masks.
  for (int i = 0; i < 3; ++i) kv::putU32(dibColors(s16.get()) + 4 * i, odd[i]);
  // Columns -1..1 clip to 0..1 and rows 1..9 clip to 1..3, so the new Dib is 2 x 3. Unlike the 4 x
  // 4 image created by dib8to16 above, the cut has no offset. Destination (1, 2) is source (1, 3).
  DibPtr c16(dibCopyConvert(nullptr, nullptr, 0, 0, s16.get(), nullptr, -1, 1, 3, 9));
  EXPECT_EQ(dibWidth(c16.get()), 2);
  EXPECT_EQ(dibHeight(c16.get()), 3);
  uint32_t m[3];
  ASSERT_TRUE(dibMasks(c16.get(), m));
  EXPECT_EQ(m[0], 0x7C00u);
  EXPECT_EQ(kv::getU16(pixelAt(c16.get(), 1, 2)), kv::getU16(pixelAt(s16.get(), 1, 3)));
  // Nothing inside the source: no Dib.
  EXPECT_EQ(dibCopyConvert(nullptr, nullptr, 0, 0, src.get(), nullptr, 10, 0, 5, 5), nullptr);
  EXPECT_EQ(dibCopyConvert(nullptr, nullptr, 0, 0, src.get(), nullptr, 0, 0, 5, 0), nullptr);
}

TEST(DibCopyConvert, OtherDepthsGoThroughTheConvertersOrAreRefused) {
  DibPtr s8 = kvtest::makeRandomDib(6, 6, 8, false, false, 8);
  DibPtr a(dibCreate(6, 6, 16, 3, 1)), b(dibCreate(6, 6, 16, 3, 1));
  dibCopyConvert(a.get(), nullptr, 1, 1, s8.get(), nullptr, 0, 0, 4, 4);
  dib8to16(b.get(), nullptr, 1, 1, s8.get(), nullptr, 0, 0, 4, 4);
  // Two identical fresh destinations end up byte for byte the same, so the 8-to-16 copy produces
  // what dib8to16 produces.
  EXPECT_EQ(bytesOf(a.get()), bytesOf(b.get()));
  DibPtr s16 = kvtest::makeRandomDib(6, 6, 16, false, true, 9);
  DibPtr d24(dibCreate(6, 6, 24, 0, 1));
  // 16 to 24 has no converter.
  EXPECT_EQ(codeOf([&] { dibCopyConvert(d24.get(), nullptr, 0, 0, s16.get(), nullptr, 0, 0, 2, 2); }),
            DIB_ERR_DEPTH);
  // Pixels narrower than a byte are not cut.
  DibPtr s4(dibCreate(6, 6, 4, 0, 1));
  EXPECT_EQ(codeOf([&] { dibCopyConvert(nullptr, nullptr, 0, 0, s4.get(), nullptr, 0, 0, 2, 2); }),
            DIB_ERR_DEPTH);
}

TEST(DibCopyConvert, CopyInsideOneImageIsOverlapSafe) {
  for (int bits : {8, 24}) {
    for (bool topDown : {false, true}) {
      // (4, 5) moves the block down and right onto itself, (0, 0) moves it up and left, and (1, 0)
      // and (0, 1) are one-pixel shifts along a row or across rows.
      for (auto [dx, dy] : {std::pair{4, 5}, std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}}) {
        SCOPED_TRACE(testing::Message() << bits << " " << topDown << " " << dx << "," << dy);
        // The same seed every time, so each case starts from the same picture.
        DibPtr d = kvtest::makeRandomDib(20, 20, bits, topDown, false, 12);
        // The saved copy keeps the pixels as they were, and the reference reads its source from
        // that copy. A copy that read pixels it had already overwritten would differ from it in
        // one of the directions.
        auto copy = bytesOf(d.get());
        const Dib* original = reinterpret_cast<const Dib*>(copy.data());
        auto want = expected(original, copy, dx, dy, 2, 2, 10, 10,
                             [&](const unsigned char* s, unsigned char* t) {
                               std::memcpy(t, s, static_cast<size_t>(bits / 8));
                             });
        dibCopyConvert(d.get(), nullptr, dx, dy, d.get(), nullptr, 2, 2, 10, 10);
        ASSERT_EQ(bytesOf(d.get()), want);
      }
    }
  }
}

TEST(DibBlit, KeyedCopiesIntoEveryDepthMatchTheReference) {
  std::mt19937 rng(13);
  const int depths[] = {8, 16, 24, 32};
  for (int iter = 0; iter < 800; ++iter) {
    SCOPED_TRACE(iter);
    int bits = depths[iter % 4];
    // Masks change every four iterations, so each depth runs both with and without masks.
    bool masks = (iter / 4) % 2 == 0;
    auto side = [&] { return 1 + static_cast<int>(rng() % 20); };
    // Few distinct indices, so the key colour covers many pixels; high ones too, for the
    // eight-at-a-time path.
    const uint8_t pick[4] = {0, 1, 0x80, 0xFF};
    DibPtr src = kvtest::makeRandomDib(side(), side(), 8, rng() & 1, false, rng());
    {
      int w = dibWidth(src.get()), h = static_cast<int>(dibRows(src.get()));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *pixelAt(src.get(), x, y) = pick[*pixelAt(src.get(), x, y) % 4];
    }
    DibPtr dst = kvtest::makeRandomDib(side(), side(), bits, rng() & 1, masks, rng());
    auto before = bytesOf(dst.get());
    Rect6 r = randomRects(rng);
    // Every third iteration uses key 0. Of the rest, iterations divisible by 7 use 300, which no
    // 8-bit index matches, so every pixel is drawn (iteration 7: 7 % 3 = 1, 7 % 7 = 0). The others
    // use a random picked index.
    int key = iter % 3 == 0 ? 0 : iter % 7 == 0 ? 300 : pick[rng() % 4];
    auto want = expected(src.get(), before, r.x, r.y, r.sx, r.sy, r.w, r.h,
                         [&](const unsigned char* s, unsigned char* d) {
                           // A source pixel equal to the key leaves the destination untouched.
                           if (s[0] == key) return;
                           const unsigned char* e = entryOf(src.get(), s[0]);
                           // An 8-bit destination receives the index itself, with no table lookup.
                           if (bits == 8) d[0] = s[0];
                           if (bits == 16)
                             kv::putU16(d, masks ? ref565(e[2], e[1], e[0]) : ref555(e[2], e[1], e[0]));
                           if (bits == 24) std::memcpy(d, e, 3);
                           // Without masks, a 32-bit pixel is red << 16 | green << 8 | blue.
                           if (bits == 32) kv::putU32(d, (e[2] << 16) | (e[1] << 8) | e[0]);
                         });
    dibBlit(dst.get(), nullptr, r.x, r.y, src.get(), nullptr, r.sx, r.sy, r.w, r.h, key);
    ASSERT_EQ(bytesOf(dst.get()), want);
  }
}

TEST(DibBlit, ThirtyTwoBitMasksAndRefusedDepths) {
  DibPtr src = kvtest::makeDib8(2, 1, {5, 6});
  DibPtr dst(dibCreate(2, 1, 32, 3, 1));
  const uint32_t bgr[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  // These masks put red in the low byte and blue in bits 16-23.
  for (int i = 0; i < 3; ++i) kv::putU32(dibColors(dst.get()) + 4 * i, bgr[i]);
  // Key 6 matches the second source pixel only.
  dibBlit(dst.get(), nullptr, 0, 0, src.get(), nullptr, 0, 0, 2, 1, 6);
  const unsigned char* e = entryOf(src.get(), 5);
  // With the reversed masks, entry byte 0 (blue) lands in bits 16-23.
  EXPECT_EQ(kv::getU32(pixelAt(dst.get(), 0, 0)), uint32_t(e[0] << 16 | e[1] << 8 | e[2]));
  EXPECT_EQ(kv::getU32(pixelAt(dst.get(), 1, 0)), 0u);  // key colour left alone

  DibPtr s16 = kvtest::makeRandomDib(2, 2, 16, false, true, 1);
  DibPtr d4(dibCreate(2, 2, 4, 0, 1));
  // The keyed source must be 8-bit, so a 16-bit source is refused.
  EXPECT_EQ(codeOf([&] { dibBlit(dst.get(), nullptr, 0, 0, s16.get(), nullptr, 0, 0, 1, 1, 0); }),
            DIB_ERR_DEPTH);
  EXPECT_EQ(codeOf([&] { dibBlit(d4.get(), nullptr, 0, 0, src.get(), nullptr, 0, 0, 1, 1, 0); }),
            DIB_ERR_DEPTH);
  // An empty size draws nothing, before any depth is looked at.
  EXPECT_EQ(codeOf([&] { dibBlit(d4.get(), nullptr, 0, 0, src.get(), nullptr, 0, 0, 0, 1, 0); }), 0);
}

TEST(DibBlit, PixelsKeptElsewhere) {
  // The bits-or-null arguments address pixels outside the Dib's block.
  DibPtr head(dibCreate(3, 2, 8, 0, 0));
  unsigned char pal[1024];
  kvtest::testPalette(pal);
  std::memcpy(dibColors(head.get()), pal, 1024);
  // Each 3-pixel row is padded to 4 bytes. {1, 2, 3} is the bottom row and {4, 5, 6} the top.
  std::vector<uint8_t> bits = {1, 2, 3, 0, 4, 5, 6, 0};  // bottom-up: bottom row first
  DibPtr dst(dibCreate(3, 2, 8, 0, 1));
  // Key 2 skips the middle pixel of the bottom row.
  dibBlit(dst.get(), nullptr, 0, 0, head.get(), bits.data(), 0, 0, 3, 2, 2);
  // pixels8 lists the top row first. The skipped pixel keeps the destination's 0.
  EXPECT_EQ(kvtest::pixels8(dst.get()), (std::vector<uint8_t>{4, 5, 6, 1, 0, 3}));
}

}  // namespace
