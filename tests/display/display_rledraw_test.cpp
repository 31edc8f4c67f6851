// The run-length drawers against the reference (decode to planes, clip and draw per pixel) over
// random sprites, rectangles, tables and masks; rows, hit tests, noise, and sprites drawn into the
// display and into Dibs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "display/rledraw.h"
#include "display/vbmi.h"
#include "platform/bytes.h"
#include "tests/display/display_fixture.h"
#include "tests/display/rle_draw_ref.h"

namespace {

using rledrawref::Box;
using rledrawref::Canvas;
using rledrawref::Mask;

// A random box: rows of transparent runs, runs of one colour and runs of mixed colours, with
// lengths drawn up to `longest`; indices from [base, base + spread).
Box randomBox(std::mt19937& rng, int w, int h, int longest, int base, int spread) {
  Box b;
  b.w = w;
  b.h = h;
  // Every pixel starts transparent (-1), so a row skipped below stays wholly transparent.
  b.px.assign(static_cast<size_t>(w) * h, -1);
  for (int y = 0; y < h; ++y) {
    // About one row in six is left transparent, which gives the encoder empty rows to code as 0x00
    // or as skips.
    if (rng() % 6 == 0) continue;  // a transparent row
    for (int x = 0; x < w;) {
      // A run is 1 to `longest` pixels and is cut short at the row's end by the `x < w` test, so
      // long runs also split across row boundaries.
      int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(longest));
      // Kind 0 is a transparent run, kind 1 repeats the single index v, and kind 2 draws a fresh
      // index for every pixel.
      int kind = static_cast<int>(rng() % 3);
      int v = base + static_cast<int>(rng() % static_cast<unsigned>(spread));
      for (int k = 0; k < len && x < w; ++k, ++x)
        b.px[static_cast<size_t>(y) * w + x] =
            kind == 0 ? -1 : kind == 1 ? v : base + static_cast<int>(rng() % static_cast<unsigned>(spread));
    }
  }
  return b;
}

// Tokens for a box, split at random: skips of 1-127, literals and repeats of 1-63, whole
// transparent rows as 0x00 or as skips, and a row index of any length the box allows.
std::vector<uint8_t> encode(const Box& b, int x, int y, int fullW, int fullH, int cluster,
                            std::mt19937& rng) {
  // An empty box becomes a 22-byte header with no tokens, no index and a zero layout byte; its
  // size field is 22.
  if (b.w == 0 || b.h == 0) {
    std::vector<uint8_t> s(22, 0);
    kv::putU32(s.data(), 22);
    kv::putU32(s.data() + 4, static_cast<uint32_t>(fullW));
    kv::putU32(s.data() + 8, static_cast<uint32_t>(fullH));
    s[12] = 0x80;
    kv::putU16(s.data() + 14, static_cast<uint16_t>(fullW));
    return s;
  }
  // Between 0 and 7 index entries of two bytes each follow the 22-byte header, and the tokens
  // start after them.
  int n = static_cast<int>(rng() % 8);
  std::vector<uint8_t> s(22 + 2 * static_cast<size_t>(n), 0);
  for (int r = 0; r < b.h; ++r) {
    // Every 16th row that has an entry records its first token's offset from byte 22. With n = 2,
    // row 16 fills bytes 22-23 and row 32 fills bytes 24-25. Entries for rows the box lacks stay
    // zero.
    if (r > 0 && r % 16 == 0 && r / 16 <= n)
      kv::putU16(s.data() + 22 + 2 * (r / 16 - 1), static_cast<uint16_t>(s.size() - 22));
    bool empty = std::all_of(b.px.begin() + r * b.w, b.px.begin() + (r + 1) * b.w,
                             [](int v) { return v < 0; });
    // A fully transparent row is coded half the time as a single 0x00 and otherwise as skip
    // tokens.
    if (empty && rng() % 2 == 0) {
      s.push_back(0);
      continue;
    }
    for (int c = 0; c < b.w;) {
      // [c, e) is the stretch of pixels that are all transparent or all opaque, matching pixel c.
      int e = c;
      bool clear = b.at(c, r) < 0;
      while (e < b.w && (b.at(e, r) < 0) == clear) ++e;
      while (c < e) {
        // Chunks are capped at 127 for skips and 63 for literals and repeats, so the count fits
        // under the tag bits. Skips keep the top bit clear, literals are 0x80|k and repeats are
        // 0xC0|k.
        int k = std::min(e - c, 1 + static_cast<int>(rng() % (clear ? 127u : 63u)));
        if (clear) {
          s.push_back(static_cast<uint8_t>(k));
        } else {
          bool same = true;
          for (int i = c; i < c + k; ++i) same = same && b.at(i, r) == b.at(c, r);
          // Uniform chunks still become literals one time in four, so literals of equal bytes are
          // covered too.
          if (same && rng() % 4 != 0) {
            s.push_back(static_cast<uint8_t>(0xC0 | k));
            s.push_back(static_cast<uint8_t>(b.at(c, r)));
          } else {
            s.push_back(static_cast<uint8_t>(0x80 | k));
            for (int i = c; i < c + k; ++i) s.push_back(static_cast<uint8_t>(b.at(i, r)));
          }
        }
        c += k;
      }
    }
  }
  // The header is filled last because the total size is known only now. Offsets 14-21 hold the box
  // origin and size inside the full fullW by fullH picture.
  kv::putU32(s.data(), static_cast<uint32_t>(s.size()));
  kv::putU32(s.data() + 4, static_cast<uint32_t>(fullW));
  kv::putU32(s.data() + 8, static_cast<uint32_t>(fullH));
  s[12] = 0x80;
  s[13] = rleLayout(cluster, n);
  kv::putU16(s.data() + 14, static_cast<uint16_t>(x));
  kv::putU16(s.data() + 16, static_cast<uint16_t>(y));
  kv::putU16(s.data() + 18, static_cast<uint16_t>(b.w));
  kv::putU16(s.data() + 20, static_cast<uint16_t>(b.h));
  return s;
}

struct Sprite {
  Box box;
  std::vector<uint8_t> bytes;
  // The pointer aliases `bytes`, so it is valid only while this Sprite lives and its vector is not
  // resized.
  const RleSprite* get() const { return reinterpret_cast<const RleSprite*>(bytes.data()); }
};

Sprite randomSprite(std::mt19937& rng, int maxSide, int cluster = 0, int base = 0, int spread = 256) {
  Sprite s;
  int w = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxSide));
  int h = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxSide));
  // One sprite in three allows runs up to 150, longer than any token can hold, which forces runs
  // to split into several tokens.
  int longest = rng() % 3 == 0 ? 150 : 1 + static_cast<int>(rng() % 9);
  s.box = randomBox(rng, w, h, longest, base, spread);
  int x = static_cast<int>(rng() % 5), y = static_cast<int>(rng() % 5);
  // The full picture is the box placed at (x, y) with 0-3 spare columns to the right and two spare
  // rows below.
  s.bytes = encode(s.box, x, y, x + w + static_cast<int>(rng() % 4), y + h + 2, cluster, rng);
  // Every encoding produced here must pass the sprite checker.
  EXPECT_EQ(rleCheck(s.bytes.data(), s.bytes.size(), nullptr), 0);
  return s;
}

// A rectangle of the box, now and then reaching outside it.
struct Rect {
  int col, row, w, h;
};
Rect randomRect(std::mt19937& rng, const Box& b) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // A quarter of the rectangles are the whole box. The others start at column -2 to w+1 and row -2
  // to h+1, with a width of 0 to w+2 and a height of 0 to h+2, so they can be empty or stick out
  // on any side.
  if (rng() % 4 == 0) return Rect{0, 0, b.w, b.h};
  int col = pick(b.w + 4) - 2, row = pick(b.h + 4) - 2;
  return Rect{col, row, pick(b.w + 3), pick(b.h + 3)};
}

std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// The drawn rectangle sits inside a border, so any write outside it changes the border and fails
// the comparison of whole canvases.
constexpr int kOx = 3, kOy = 2;  // where the drawn rectangle starts in the canvas

// Draws with the vector loops allowed or not while it lives.
struct VectorLoops {
  bool was;
  // kvVbmiAllow returns the previous setting, which the destructor restores even when an assertion
  // ends the test early.
  explicit VectorLoops(bool on) : was(kvVbmiAllow(on)) {}
  ~VectorLoops() { kvVbmiAllow(was); }
};

// With the vector loops (where the processor has them) and with the plain ones.
class RleDrawBoth : public ::testing::TestWithParam<bool> {};
// The name generator gives the two instances the suffixes "vector" and "plain".
INSTANTIATE_TEST_SUITE_P(Loops, RleDrawBoth, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "vector" : "plain"; });

TEST_P(RleDrawBoth, EveryDrawerMatchesTheReference) {
  VectorLoops loops(GetParam());
  std::mt19937 rng(20);
  for (int iter = 0; iter < 400; ++iter) {
    SCOPED_TRACE(iter);
    int cluster = static_cast<int>(rng() % 3);
    // Every fifth sprite is up to 80 pixels on a side and the rest up to 24. Even iterations use
    // only indices 0-11, so cluster values in [first, first + count) are common.
    Sprite sp = randomSprite(rng, iter % 5 == 0 ? 80 : 24, cluster, 0, iter % 2 ? 256 : 12);
    const Box& b = sp.box;
    Rect r = randomRect(rng, b);
    // The canvas is 8 columns and 6 rows larger than the rectangle, which leaves a border of 3 and
    // 5 columns and of 2 and 4 rows.
    const int cw = r.w + 8, ch = r.h + 6;
    auto xlat = randomBytes(rng, 256);
    std::vector<uint16_t> table16(256);
    for (uint16_t& v : table16) v = static_cast<uint16_t>(rng());
    int maskX = static_cast<int>(rng() % 11), maskY = static_cast<int>(rng() % 5);
    // The stride covers maskX + r.w bits rounded up to whole bytes, plus 0-2 spare bytes.
    ptrdiff_t stride = (maskX + r.w + 7) / 8 + static_cast<int>(rng() % 3);
    // The mask has rows for maskY + r.h + 1, one more than the drawing can reach.
    auto maskBits = randomBytes(rng, static_cast<size_t>(stride) * (maskY + r.h + 1));
    Mask mask{maskBits.data(), stride};
    int first = static_cast<int>(rng() % 12), count = 1 + static_cast<int>(rng() % 4);
    auto clusterTable = randomBytes(rng, 256 * static_cast<size_t>(count));
    // The same seed fills the got and want canvases identically, so only the drawn pixels can
    // differ.
    unsigned seed = rng();

    // Runs the drawer under test on one canvas and the reference on the other, then compares the
    // whole memory, border included.
    auto check8 = [&](const char* what, auto&& drawer, auto&& pixel) {
      SCOPED_TRACE(what);
      Canvas got(cw, ch, 1, seed), want(cw, ch, 1, seed);
      drawer(got.at(kOx, kOy), got.pitch);
      pixel(want);
      ASSERT_EQ(got.mem, want.mem);
    };
    // Builds a reference that combines each source index with the byte already under it. The mask
    // and combiner are copied in because the returned function outlives temporaries such as
    // Mask{}.
    auto ref8 = [&](const Mask& m, auto value) {
      return [&, m, value](Canvas& c) {
        rledrawref::draw(b, r.col, r.row, r.w, r.h, m, maskX, maskY, [&](int x, int y, int v) {
          uint8_t* p = c.at(kOx + x, kOy + y);
          *p = value(v, *p);
        });
      };
    };
    auto same = [](int v, uint8_t) { return static_cast<uint8_t>(v); };
    auto mapped = [&](int v, uint8_t) { return xlat[static_cast<size_t>(v)]; };
    // Typed as a pointer so the conditional arguments below have a pointer type when they choose
    // null.
    const uint8_t* none = nullptr;

    // All four combinations of translation and mask are checked against the matching reference.
    for (bool withXlat : {false, true})
      for (bool withMask : {false, true})
        check8(
            "rleDrawEx8",
            [&](uint8_t* d, ptrdiff_t p) {
              rleDrawEx8(d, p, sp.get(), r.col, r.row, r.w, r.h, withXlat ? xlat.data() : none,
                         withMask ? maskBits.data() : none, stride, maskX, maskY);
            },
            withXlat ? std::function<void(Canvas&)>(ref8(withMask ? mask : Mask{}, mapped))
                     : std::function<void(Canvas&)>(ref8(withMask ? mask : Mask{}, same)));

    // The raw-token drawers get whole box rows.
    int row = std::clamp(r.row, 0, b.h - 1), rows = std::min(r.h, b.h - row);
    // Reference for the raw-token drawers: whole box rows from `row`, `rows` rows deep, with the
    // given mask. Rows is zero when the rectangle is empty, and then nothing is drawn.
    auto fullRows = [&](const Mask& m) {
      return [&, m](Canvas& c) {
        rledrawref::draw(b, 0, row, b.w, rows, m, maskX, maskY, [&](int x, int y, int v) {
          *c.at(kOx + x, kOy + y) = static_cast<uint8_t>(v);
        });
      };
    };
    Canvas wide(b.w + 8, b.h + 6, 1, seed), wideWant(b.w + 8, b.h + 6, 1, seed);
    // rleDraw8 starts at the row's first token and draws the full width b.w without clipping.
    rleDraw8(wide.at(kOx, kOy), wide.pitch, rleRowPtr(sp.get(), row), b.w, rows);
    fullRows(Mask{})(wideWant);
    ASSERT_EQ(wide.mem, wideWant.mem) << "rleDraw8";
    // A stride of b.w / 8 + 3 bytes leaves room for the up to 10 bits of maskX before the row's
    // own bits.
    std::vector<uint8_t> wideMask(static_cast<size_t>(b.w / 8 + 3) * (maskY + b.h + 1));
    for (uint8_t& m : wideMask) m = static_cast<uint8_t>(rng());
    Mask wm{wideMask.data(), b.w / 8 + 3};
    Canvas masked(b.w + 8, b.h + 6, 1, seed), maskedWant(b.w + 8, b.h + 6, 1, seed);
    rleDrawMasked8(masked.at(kOx, kOy), masked.pitch, rleRowPtr(sp.get(), row), b.w, rows,
                   wideMask.data(), wm.stride, maskX, maskY);
    fullRows(wm)(maskedWant);
    ASSERT_EQ(masked.mem, maskedWant.mem) << "rleDrawMasked8";
    check8(
        "rleDraw8Clip",
        [&](uint8_t* d, ptrdiff_t p) {
          // Whole rows from `row`, clipped to columns r.col to r.col + r.w; the reference uses no
          // mask.
          rleDraw8Clip(d, p, rleRowPtr(sp.get(), row), b.w, r.col, r.w, rows);
        },
        [&](Canvas& c) {
          rledrawref::draw(b, r.col, row, r.w, rows, Mask{}, 0, 0, [&](int x, int y, int v) {
            *c.at(kOx + x, kOy + y) = static_cast<uint8_t>(v);
          });
        });

    // The 16-bit drawer always maps through table16, with and without the mask.
    for (bool withMask : {false, true}) {
      SCOPED_TRACE("rleDrawEx16");
      Canvas got(cw, ch, 2, seed), want(cw, ch, 2, seed);
      rleDrawEx16(got.at(kOx, kOy), got.pitch, sp.get(), r.col, r.row, r.w, r.h, table16.data(),
                  withMask ? maskBits.data() : none, stride, maskX, maskY);
      rledrawref::draw(b, r.col, r.row, r.w, r.h, withMask ? mask : Mask{}, maskX, maskY,
                       [&](int x, int y, int v) { want.set16(kOx + x, kOy + y, table16[static_cast<size_t>(v)]); });
      ASSERT_EQ(got.mem, want.mem);
    }

    for (bool withTable : {false, true})
      for (bool withXlat : {false, true})
        check8(
            "rleDrawCluster",
            [&](uint8_t* d, ptrdiff_t p) {
              rleDrawCluster(d, p, sp.get(), r.col, r.row, r.w, r.h,
                             withTable ? clusterTable.data() : none, first, count,
                             withXlat ? xlat.data() : none, maskBits.data(), stride, maskX, maskY);
            },
            ref8(mask, [&](int v, uint8_t under) -> uint8_t {
              // In range mode, an index in [first, first + count) picks table (v - first) and
              // looks up the byte underneath. For example, first 4 and v 6 read clusterTable[2 *
              // 256 + under]. In the other modes only v == first uses the table, and then only its
              // first 256 entries.
              if (withTable && cluster == RLE_CLUSTER_RANGE && v >= first && v < first + count)
                return clusterTable[static_cast<size_t>((v - first) * 256 + under)];
              if (withTable && cluster != RLE_CLUSTER_RANGE && v == first)
                return clusterTable[under];
              // Indices the table does not take go through xlat when it is given, otherwise they
              // are written as they are.
              return withXlat ? xlat[static_cast<size_t>(v)] : static_cast<uint8_t>(v);
            }));
  }
}

// Tall sprites, whose rows the drawers split at the row index into walks drawn side by side: every
// index length, odd row counts, rows cut at both ends, transparent rows, long and short runs,
// upward rows; and rows that overlap in memory (a pitch below the width), which must be drawn top
// to bottom.
TEST_P(RleDrawBoth, TallSpritesMatchTheReference) {
  VectorLoops loops(GetParam());
  std::mt19937 rng(24);
  for (int iter = 0; iter < 80; ++iter) {
    SCOPED_TRACE(iter);
    // A height of at least 17 means the sprite reaches row 16, where the first index entry can be
    // written.
    int w = 1 + static_cast<int>(rng() % 140), h = 17 + static_cast<int>(rng() % 280);
    int longest = iter % 3 == 0 ? 150 : 1 + static_cast<int>(rng() % 9);
    Sprite sp;
    sp.box = randomBox(rng, w, h, longest, 0, 256);
    sp.bytes = encode(sp.box, 0, 0, w, h, 0, rng);
    ASSERT_EQ(rleCheck(sp.bytes.data(), sp.bytes.size(), nullptr), 0);
    const Box& b = sp.box;
    // Even iterations take the full width starting at row 0-4 with the full height, so the
    // rectangle runs past the box's bottom.
    Rect r = iter % 2 == 0 ? Rect{0, static_cast<int>(rng() % 5), w, h} : randomRect(rng, b);
    auto xlat = randomBytes(rng, 256);
    int maskX = static_cast<int>(rng() % 11), maskY = static_cast<int>(rng() % 5);
    ptrdiff_t stride = (maskX + r.w + 7) / 8 + static_cast<int>(rng() % 3);
    auto maskBits = randomBytes(rng, static_cast<size_t>(stride) * (maskY + r.h));
    unsigned seed = rng();
    for (bool withXlat : {false, true})
      for (bool withMask : {false, true}) {
        // The trace value 0-3 encodes translation times two plus mask.
        SCOPED_TRACE(withXlat * 2 + withMask);
        Canvas got(r.w + 8, r.h + 6, 1, seed), want(r.w + 8, r.h + 6, 1, seed);
        rleDrawEx8(got.at(kOx, kOy), got.pitch, sp.get(), r.col, r.row, r.w, r.h,
                   withXlat ? xlat.data() : nullptr, withMask ? maskBits.data() : nullptr, stride,
                   maskX, maskY);
        rledrawref::draw(b, r.col, r.row, r.w, r.h, withMask ? Mask{maskBits.data(), stride} : Mask{},
                         maskX, maskY, [&](int x, int y, int v) {
                           *want.at(kOx + x, kOy + y) = withXlat ? xlat[static_cast<size_t>(v)]
                                                                 : static_cast<uint8_t>(v);
                         });
        ASSERT_EQ(got.mem, want.mem);
      }
    // Upward rows (a bottom-up surface).
    {
      Canvas got(r.w + 8, r.h + 6, 1, seed), want(r.w + 8, r.h + 6, 1, seed);
      // A negative pitch starting at the last canvas row draws sprite row 0 at the bottom and
      // moves upward.
      rleDrawEx8(got.at(kOx, kOy + r.h - 1), -got.pitch, sp.get(), r.col, r.row, r.w, r.h, nullptr,
                 nullptr, 0, 0, 0);
      rledrawref::draw(b, r.col, r.row, r.w, r.h, Mask{}, 0, 0, [&](int x, int y, int v) {
        *want.at(kOx + x, kOy + r.h - 1 - y) = static_cast<uint8_t>(v);
      });
      ASSERT_EQ(got.mem, want.mem) << "upward rows";
    }
    // Rows 3 bytes apart: each row's pixels overwrite the one above's where they overlap.
    Canvas got(w + 8, 3 * h + 70, 1, seed), want(w + 8, 3 * h + 70, 1, seed);
    // A pitch of 3 is below the width, so rows overlap in memory and the later row's pixels must
    // be the ones that remain.
    rleDrawEx8(got.at(kOx, kOy), 3, sp.get(), 0, 0, w, h, nullptr, nullptr, 0, 0, 0);
    rledrawref::draw(b, 0, 0, w, h, Mask{}, 0, 0, [&](int x, int y, int v) {
      *(want.at(kOx, kOy) + 3 * y + x) = static_cast<uint8_t>(v);
    });
    ASSERT_EQ(got.mem, want.mem) << "overlapping rows";
  }
}

TEST(RleDraw, MaskedRowsEqualTheGeneralPath) {
  std::mt19937 rng(21);
  std::vector<uint8_t> identity(256);
  std::iota(identity.begin(), identity.end(), 0);
  for (int iter = 0; iter < 120; ++iter) {
    SCOPED_TRACE(iter);
    Sprite sp = randomSprite(rng, 70);
    const Box& b = sp.box;
    int maskX = static_cast<int>(rng() % 9), maskY = static_cast<int>(rng() % 3);
    // One spare byte beyond the bits that maskX + b.w need.
    ptrdiff_t stride = (maskX + b.w + 7) / 8 + 1;
    std::vector<uint8_t> mask(static_cast<size_t>(stride) * (maskY + b.h));
    int kind = iter % 4;  // 0xAA, 0x55, a checkerboard, random bytes
    // The loop runs while a whole mask row fits, which covers every one of the maskY + b.h rows.
    for (size_t y = 0; y * stride < mask.size(); ++y)
      for (ptrdiff_t x = 0; x < stride; ++x)
        mask[y * stride + x] = kind == 0   ? 0xAA
                               : kind == 1 ? 0x55
                               : kind == 2 ? (y % 2 ? 0x55 : 0xAA)
                                           : static_cast<uint8_t>(rng());
    unsigned seed = rng();
    Canvas fast(b.w + 4, b.h + 2, 1, seed), general(b.w + 4, b.h + 2, 1, seed);
    rleDrawMasked8(fast.at(1, 1), fast.pitch, rleRowPtr(sp.get(), 0), b.w, b.h, mask.data(),
                   stride, maskX, maskY);
    // With the identity table, the general drawer must produce exactly what the masked row drawer
    // does.
    rleDrawEx8(general.at(1, 1), general.pitch, sp.get(), 0, 0, b.w, b.h, identity.data(),
               mask.data(), stride, maskX, maskY);
    ASSERT_EQ(fast.mem, general.mem);
  }
}

// Scratch pixels that name their own place: (x, y) holds y x 15 + x.
TEST(RleDrawNoise, WrittenPixelsAreScratchPixelsWithinTheSpan) {
  // A side of 15 keeps each scratch value y * 15 + x under 256, at most 224, so it fits a byte.
  constexpr int kSide = 15;
  std::mt19937 rng(22);
  // The strengths include negative, zero and huge values to exercise the span limits.
  for (int strength : {-5, 0, 1, 3, 5, 7, 100, INT32_MAX}) {
    SCOPED_TRACE(strength);
    Sprite sp = randomSprite(rng, 1);  // replaced below
    // Indices start at 1.
    sp.box = randomBox(rng, kSide, kSide, 6, 1, 200);
    sp.bytes = encode(sp.box, 0, 0, kSide, kSide, 0, rng);
    ASSERT_EQ(rleCheck(sp.bytes.data(), sp.bytes.size(), nullptr), 0);
    int width = strength == 5 ? 8 : kSide;  // strength 5 on 8 columns: span 3
    // The span f is 2 * strength + 1, with negative strengths counted as 0 and computed in 64 bits
    // so INT32_MAX cannot overflow. It falls back to 3 when it reaches the width or height.
    // Strength 3 gives f = 7 and m = 3, and strength 7 gives 15, which falls back to 3.
    int64_t f = 2 * int64_t{std::max(strength, 0)} + 1;
    if (f >= width || f >= kSide) f = 3;
    int m = static_cast<int>((f - 1) / 2);
    // Scratch pixel (x, y) holds y * 15 + x, so each written value reveals which scratch pixel it
    // came from.
    std::vector<uint8_t> scratch(kSide * kSide);
    std::iota(scratch.begin(), scratch.end(), 0);
    Canvas got(kSide + 4, kSide + 4, 1, 5), before(kSide + 4, kSide + 4, 1, 5);
    // The seed is set right before the draw so that the second draw below repeats it exactly.
    rleNoiseSeed(99);
    rleDrawNoise(got.at(2, 2), got.pitch, scratch.data(), kSide, sp.get(), 0, 0, width, kSide,
                 strength);
    std::vector<std::pair<int, int>> used;  // offsets in drawing order
    for (int y = -2; y < kSide + 2; ++y)
      for (int x = -2; x < kSide + 2; ++x) {
        uint8_t now = *got.at(2 + x, 2 + y), was = *before.at(2 + x, 2 + y);
        // Only pixels whose whole f by f neighbourhood fits inside the drawn area may change. With
        // m = 3 on 15 columns, those are x from 3 to 11.
        bool inner = x >= m && x <= m + width - f && y >= m && y <= m + kSide - f;
        if (!inner || sp.box.at(x, y) < 0) {
          ASSERT_EQ(now, was) << x << "," << y;
          continue;
        }
        // The written value decodes to a scratch position, and its offset from the pixel must lie
        // within the half-span m.
        int dx = now % kSide - x, dy = now / kSide - y;
        ASSERT_LE(std::abs(dx), m);
        ASSERT_LE(std::abs(dy), m);
        used.emplace_back(dx, dy);
      }
    // 31 offsets taken in turn.
    for (size_t k = 31; k < used.size(); ++k) ASSERT_EQ(used[k], used[k - 31]) << k;
    ASSERT_EQ(got.mem.size(), before.mem.size());
    // The same seed draws the same picture.
    Canvas again(kSide + 4, kSide + 4, 1, 5);
    rleNoiseSeed(99);
    rleDrawNoise(again.at(2, 2), again.pitch, scratch.data(), kSide, sp.get(), 0, 0, width, kSide,
                 strength);
    EXPECT_EQ(again.mem, got.mem);
  }
  // Below 3 x 3 nothing is drawn.
  Sprite sp = randomSprite(rng, 10);
  Canvas got(16, 16, 1, 1), before(16, 16, 1, 1);
  std::vector<uint8_t> scratch(256, 7);
  // A span of only 2 columns leaves no 3 x 3 neighbourhood, so the canvas must stay as it was.
  rleDrawNoise(got.at(0, 0), got.pitch, scratch.data(), 16, sp.get(), 0, 0, 2, 10, 1);
  EXPECT_EQ(got.mem, before.mem);
}

// A hand-made sprite of width 6: row r (r < 40) is "skip 2, repeat 3 of r, literal {r}", plus a
// row index of `n` entries.
std::vector<uint8_t> ladder(int n, int rows) {
  // Each row has 5 bytes of tokens, so row r starts at 22 + 2n + 5r.
  std::vector<uint8_t> s(22 + 2 * static_cast<size_t>(n), 0);
  for (int r = 0; r < rows; ++r) {
    if (r > 0 && r % 16 == 0 && r / 16 <= n)
      kv::putU16(s.data() + 22 + 2 * (r / 16 - 1), static_cast<uint16_t>(s.size() - 22));
    // The tokens are skip 2, a repeat of 3 copies of r, and a literal of 1 holding r, which gives
    // 2 + 3 + 1 = 6 columns.
    for (uint8_t b : {uint8_t{2}, uint8_t{0xC3}, static_cast<uint8_t>(r), uint8_t{0x81},
                      static_cast<uint8_t>(r)})
      s.push_back(b);
  }
  kv::putU32(s.data(), static_cast<uint32_t>(s.size()));
  kv::putU32(s.data() + 4, 6);
  kv::putU32(s.data() + 8, static_cast<uint32_t>(rows));
  s[12] = 0x80;
  // Offsets 14-17 stay zero, so the box starts at the picture's origin.
  s[13] = rleLayout(0, n);
  kv::putU16(s.data() + 18, 6);
  kv::putU16(s.data() + 20, static_cast<uint16_t>(rows));
  EXPECT_EQ(rleCheck(s.data(), s.size(), nullptr), 0);
  return s;
}

TEST(RleRowPtr, JumpsThroughTheIndexThenWalks) {
  for (int n : {0, 1, 2, 7}) {
    SCOPED_TRACE(n);
    auto s = ladder(n, 50);
    auto* sp = reinterpret_cast<const RleSprite*>(s.data());
    // Row -3 must land where row 0 starts, and the rows at and next to the 16-row boundaries check
    // the index jumps.
    for (int row : {-3, 0, 1, 15, 16, 17, 31, 32, 40, 49})
      EXPECT_EQ(rleRowPtr(sp, row) - s.data(),
                static_cast<ptrdiff_t>(rleref::rowStart(s.data(), std::max(row, 0))))
          << row;
    // Asking for the row just past the last gives the end of the data.
    EXPECT_EQ(rleRowPtr(sp, 50), s.data() + s.size());
  }
  // With two entries, row 40 starts from the entry of row 32 and walks 8 rows: an entry that
  // names row 31 instead (one row earlier) moves the answer back by one row.
  auto s = ladder(2, 50);
  size_t row31 = rleref::rowStart(s.data(), 31), row39 = rleref::rowStart(s.data(), 39);
  // Bytes 24-25 are the second entry, normally row 32's offset.
  kv::putU16(s.data() + 24, static_cast<uint16_t>(row31 - 22));
  auto* sp = reinterpret_cast<const RleSprite*>(s.data());
  EXPECT_EQ(rleRowPtr(sp, 40) - s.data(), static_cast<ptrdiff_t>(row39));
  // Without entries, 40 rows are walked from the first.
  auto plain = ladder(0, 50);
  // 22 header bytes plus 40 rows of 5 bytes gives offset 222.
  EXPECT_EQ(rleRowPtr(reinterpret_cast<const RleSprite*>(plain.data()), 40) - plain.data(),
            static_cast<ptrdiff_t>(22 + 40 * 5));
}

TEST(RleHitTest, SkipsRepeatsLiteralsAndBeyond) {
  // In every ladder row, columns 0-1 are skipped, 2-4 are the repeat and 5 is the literal.
  auto s = ladder(2, 40);
  auto* sp = reinterpret_cast<const RleSprite*>(s.data());
  struct Case {
    int x, row, want;
  } cases[] = {{0, 0, 0},  {1, 33, 0}, {2, 33, 1}, {4, 20, 1}, {5, 39, 1},
               {6, 5, 0},  {-1, 5, 0}, {3, 40, 0}, {3, -1, 0}};
  for (const Case& c : cases) EXPECT_EQ(rleHitTest(sp, c.x, c.row), c.want) << c.x << "," << c.row;
  // A sprite of three 0x00 row tokens with no index and a layout byte of zero, 25 bytes in all.
  std::vector<uint8_t> clear(22 + 3, 0);  // 3 rows of 0x00, 4 wide
  kv::putU32(clear.data(), 25);
  kv::putU32(clear.data() + 4, 4);
  kv::putU32(clear.data() + 8, 3);
  clear[12] = 0x80;
  kv::putU16(clear.data() + 18, 4);
  kv::putU16(clear.data() + 20, 3);
  ASSERT_EQ(rleCheck(clear.data(), clear.size(), nullptr), 0);
  // A row coded by a single 0x00 token has no opaque pixel anywhere.
  EXPECT_EQ(rleHitTest(reinterpret_cast<const RleSprite*>(clear.data()), 2, 1), 0);
}

// Sprites into the work surface at every depth: origin, clip and source rectangle against the
// reference, then the cases that draw nothing.
TEST(DdDrawSprite, OriginClipAndSourceRectangleAtEveryDepth) {
  using namespace ddtest;
  std::mt19937 rng(23);
  for (int bits : {8, 16, 32}) {
    SCOPED_TRACE(bits);
    Rig rig(bits);
    auto ramp = rampEntries();
    DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, bits == 8 ? 8 : 0, entriesOf(ramp), 0, 256);
    ASSERT_TRUE(d);
    // The work surface takes the screen's depth in all three cases.
    ASSERT_EQ(d->workDepth, bits);
    DevBuffer& work = d->work->buffer();
    for (int iter = 0; iter < 60; ++iter) {
      Sprite sp = randomSprite(rng, 20);
      rleref::Header h = rleref::header(sp.bytes.data());
      // The source rectangle starts at -5 to 24 with sides of 0 to 29. The target point runs from
      // -10 to 39 across and -10 to 29 down, so both often leave the box and the 40 by 30 surface.
      int sx = static_cast<int>(rng() % 30) - 5, sy = static_cast<int>(rng() % 30) - 5;
      int w = static_cast<int>(rng() % 30), hh = static_cast<int>(rng() % 30);
      int x = static_cast<int>(rng() % 50) - 10, y = static_cast<int>(rng() % 40) - 10;
      int ox = static_cast<int>(rng() % 7) - 3, oy = static_cast<int>(rng() % 7) - 3;
      // The clip starts at 0-7 and is 30 by 20, so it can cut on every side.
      DibRect clip{static_cast<int32_t>(rng() % 8), static_cast<int32_t>(rng() % 8), 30, 20};
      ddSetOrigin(d.get(), ox, oy, nullptr);
      ddSetClip(d.get(), clip.x, clip.y, clip.w, clip.h, nullptr);
      // Random pixels are masked to the depth so that they are valid values for the surface.
      scramble(work, rng(), bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1);
      Pixels want = snapshot(work);
      if (bits != 32)
        for (int j = 0; j < hh; ++j)
          for (int i = 0; i < w; ++i) {
            // Source coordinates are in the full picture's space, so the box origin is subtracted.
            // For example, sx = 3, h.x = 2 and i = 0 give box column 1. The target adds the
            // display origin.
            int bx = sx + i - h.x, by = sy + j - h.y;
            int tx = x + i + ox, ty = y + j + oy;
            if (bx < 0 || by < 0 || bx >= h.w || by >= h.h || sp.box.at(bx, by) < 0) continue;
            if (tx < clip.x || ty < clip.y || tx >= clip.x + clip.w || ty >= clip.y + clip.h)
              continue;
            int v = sp.box.at(bx, by);
            // At 16 bits the expected value is the index mapped through the display's pixel16
            // table.
            want[static_cast<size_t>(ty * 40 + tx)] =
                bits == 8 ? static_cast<uint32_t>(v) : d->pixel16.get()[v];
          }
      ASSERT_EQ(ddDrawSprite(d.get(), x, y, sp.get(), sx, sy, w, hh), 0);
      ASSERT_EQ(snapshot(work), want) << iter;
      ASSERT_TRUE(work.guardsIntact());
    }
  }
  // Nothing: a source rectangle outside the box, a suspended display, a busy surface.
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30);
  Sprite sp = randomSprite(rng, 10);
  rleref::Header h = rleref::header(sp.bytes.data());
  Pixels before = snapshot(d->work->buffer());
  // A source rectangle that starts right of the box, or ends exactly at its left edge, covers no
  // box pixel.
  EXPECT_EQ(ddDrawSprite(d.get(), 0, 0, sp.get(), h.x + h.w, 0, 10, 10), 0);
  EXPECT_EQ(ddDrawSprite(d.get(), 0, 0, sp.get(), h.x - 10, h.y, 10, 10), 0);
  ddSuspend(d.get());
  EXPECT_EQ(ddDrawSprite(d.get(), 0, 0, sp.get(), 0, 0, 20, 20), 0);
  ddResume(d.get());
  // A busy lock makes the draw return 0 without touching the surface, while the generic failure
  // scripted below is returned to the caller.
  rig.screen->plan().script(DevOp::Lock, DevTarget::any(), {DDERR_SURFACEBUSY}, true);
  EXPECT_EQ(ddDrawSprite(d.get(), 0, 0, sp.get(), 0, 0, 20, 20), 0);
  EXPECT_EQ(snapshot(d->work->buffer()), before);
  rig.screen->plan().clear();
  rig.screen->plan().script(DevOp::Lock, DevTarget::any(), {DDERR_GENERIC});
  EXPECT_EQ(ddDrawSprite(d.get(), 0, 0, sp.get(), 0, 0, 20, 20), DDERR_GENERIC);
  EXPECT_EQ(snapshot(d->work->buffer()), before);
}

TEST(RleDrawToDib, BottomUpAndTopDownDibsClipped) {
  std::mt19937 rng(24);
  for (int iter = 0; iter < 80; ++iter) {
    SCOPED_TRACE(iter);
    Sprite sp = randomSprite(rng, 16);
    rleref::Header h = rleref::header(sp.bytes.data());
    int32_t dw = 5 + static_cast<int32_t>(rng() % 20), dh = 5 + static_cast<int32_t>(rng() % 20);
    bool topDown = iter % 2 == 1;
    // A negative height asks for a top-down Dib, so both row orders are tested.
    DibPtr dib(dibCreate(dw, topDown ? -dh : dh, 8, 0, 1));
    // Fills every byte, padding included, so stray writes anywhere show up in the comparison.
    for (int64_t i = 0; i < dibStrideOf(dib.get()) * dh; ++i)
      dibBits(dib.get())[i] = static_cast<uint8_t>(rng());
    std::vector<uint8_t> want(dibBits(dib.get()), dibBits(dib.get()) + dibStrideOf(dib.get()) * dh);
    int x = static_cast<int>(rng() % 30) - 12, y = static_cast<int>(rng() % 30) - 12;
    for (int by = 0; by < h.h; ++by)
      for (int bx = 0; bx < h.w; ++bx) {
        // The target of a box pixel is the draw point plus the box origin plus its place in the
        // box, and pixels off the Dib are skipped.
        int tx = x + h.x + bx, ty = y + h.y + by, v = sp.box.at(bx, by);
        if (v < 0 || tx < 0 || ty < 0 || tx >= dw || ty >= dh) continue;
        // dibPixelPtr places the expected byte in the Dib's own row order, so the same want works
        // for both orientations.
        want[static_cast<size_t>(dibPixelPtr(dib.get(), nullptr, tx, ty) - dibBits(dib.get()))] =
            static_cast<uint8_t>(v);
      }
    ASSERT_EQ(rleDrawToDib(dib.get(), nullptr, x, y, sp.get()), 0);
    ASSERT_EQ(std::vector<uint8_t>(dibBits(dib.get()), dibBits(dib.get()) + want.size()), want);
  }
  // A 16-bit Dib is refused with DIB_ERR_DEPTH.
  DibPtr deep(dibCreate(8, 8, 16, 3, 1));
  Sprite sp = randomSprite(rng, 4);
  EXPECT_EQ(rleDrawToDib(deep.get(), nullptr, 0, 0, sp.get()), DIB_ERR_DEPTH);
}

}  // namespace
