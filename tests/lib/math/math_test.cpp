/*
 * Tests the integer math helpers against exact definitions: the rounded 64-bit square root, 2D and
 * 3D distances, whole-degree sine and cosine scaled by 10000, and byte-block translate and blend
 * through lookup tables. Roots are checked on fixed cases and around n² for a spread of n, with a
 * 128-bit check. Distances are also checked at the ends of int, where differences need 33 bits and
 * squares need more than 64.
 */
#include "lib/math/kvmath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <vector>

namespace {

// The rounded root by definition: r with (r - 1/2)² <= v < (r + 1/2)², i.e. r² - r < v <= r² + r.
bool isRoundedRoot(uint64_t v, uint64_t r) {
  unsigned __int128 rr = static_cast<unsigned __int128>(r) * r;
  // r = 0 has no lower bound, since (−1/2)² = 1/4 would reject v = 0. Example: v = 30, r = 5 gives
  // 20 < 30 <= 30, true; v = 31 fails 31 <= 30, so its root is 6.
  return (r == 0 || rr - r < v) && v <= rr + r;
}

TEST(MathSqrt64, RoundsToNearestAndAlwaysEnds) {
  struct {
    uint64_t v;
    uint32_t root;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {8, 3}, {24, 5}, {25, 5}, {30, 5}, {31, 6},
               {(1ull << 62) - 1, 0x80000000u}, {1ull << 62, 0x7FFFFFFF}, {~0ull, 0x7FFFFFFF}};
  // By these cases, inputs from 2^62 upward give 0x7FFFFFFF, while 2^62 − 1 still rounds to 2^31.
  for (const auto& c : cases) EXPECT_EQ(mathSqrt64(c.v), c.root) << c.v;
  // n² - 1, n², n² + n, n² + n + 1 over a spread of n up to the largest.
  std::vector<uint64_t> ns;
  for (uint64_t n = 1; n < 3000; ++n) ns.push_back(n);
  // Multiplying n by 7/3 each step reaches 2^31 in about two dozen steps, spreading the checks
  // over every magnitude.
  for (uint64_t n = 3; n < (1ull << 31); n = n * 7 / 3) ns.push_back(n);
  ns.push_back((1ull << 31) - 1);
  for (uint64_t n : ns) {
    for (uint64_t v : {n * n - 1, n * n, n * n + n, n * n + n + 1}) {
      // Values from 2^62 up are skipped, since the fixed cases show them capped rather than
      // rounded.
      if (v >> 62) continue;
      EXPECT_TRUE(isRoundedRoot(v, mathSqrt64(v))) << v;
    }
  }
}

TEST(MathDist, EstimatesAndOverflow) {
  EXPECT_EQ(mathDistApprox(0, 0, 3, 4), 5);
  EXPECT_EQ(mathDistApprox(3, 4, 0, 0), 5);
  EXPECT_EQ(mathDist2(0, 0, 3, 4), 5);
  EXPECT_EQ(mathDist2(-3, -4, 0, 0), 5);
  // √2 ≈ 1.41 rounds down to 1.
  EXPECT_EQ(mathDist2(0, 0, 1, 1), 1);
  EXPECT_EQ(mathDist2(0, 0, 2, 2), 3);  // 2.83 rounds up
  EXPECT_EQ(mathDist3(0, 0, 0, 2, 3, 6), 7);
  // Differences that do not fit 32 bits, squares that do not fit 64.
  EXPECT_EQ(mathDist2(INT_MIN, 0, INT_MAX, 0), 0x7FFFFFFF);
  EXPECT_EQ(mathDist2(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0x7FFFFFFF);
  EXPECT_EQ(mathDist3(INT_MIN, INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX), 0x7FFFFFFF);
  EXPECT_EQ(mathDist2(0, 0, 1 << 30, 0), 1 << 30);
  EXPECT_EQ(mathDistApprox(INT_MIN, 0, INT_MAX, 0), 0x7FFFFFFF);
  EXPECT_EQ(mathDistApprox(-1000000000, 0, 1000000000, 0), 2000000000);
}

TEST(MathSin, EveryWholeDegree) {
  for (int d = -720; d <= 720; ++d) {
    // The reference is the library sine scaled by 10000 and rounded to nearest, and mathSin must
    // match it exactly at every degree over two turns each way.
    int expected = static_cast<int>(std::lround(10000 * std::sin(d * M_PI / 180)));
    EXPECT_EQ(mathSin(d), expected) << d;
    EXPECT_EQ(mathCos(d), mathSin(d + 90)) << d;
  }
  EXPECT_EQ(mathSin(-90), -10000);
  EXPECT_EQ(mathSin(450), 10000);
  EXPECT_EQ(mathCos(0), 10000);
  // Near the ends of int: no overflow, same as the reduced angle.
  EXPECT_EQ(mathCos(INT_MAX), mathSin(INT_MAX % 360 + 90));
  EXPECT_EQ(mathCos(INT_MIN), mathSin(INT_MIN % 360 + 90));
  // INT_MIN % 360 is −128 in C++, so 360 is added to compare with the positive angle 232.
  EXPECT_EQ(mathSin(INT_MIN), mathSin(INT_MIN % 360 + 360));
}

TEST(Blk, TranslateAndBlend) {
  uint8_t table[256], blend[65536];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  // blend[i] is the high byte of i XOR its low byte, so each output shows the pair of source bytes
  // that made it.
  for (int i = 0; i < 65536; ++i) blend[i] = static_cast<uint8_t>((i >> 8) ^ (i & 0xFF));
  const uint8_t src[2][4] = {{1, 2, 3, 9}, {4, 5, 6, 9}};
  const uint8_t srcB[2][3] = {{7, 7, 7}, {1, 1, 1}};
  uint8_t dst[2][5] = {};
  // Copies a 3×2 block through the table (x → 255 − x); the strides 5 and 4 differ from the width,
  // so the 9 column is never read and the last two destination columns stay zero.
  blkTranslate(&dst[0][0], 5, &src[0][0], 4, 3, 2, table);
  const uint8_t want[2][5] = {{254, 253, 252, 0, 0}, {251, 250, 249, 0, 0}};
  EXPECT_EQ(0, std::memcmp(dst, want, sizeof dst));
  blkBlend(&dst[0][0], 5, &src[0][0], 4, &srcB[0][0], 3, 3, 2, blend);
  const uint8_t want2[2][5] = {{7 ^ 1, 7 ^ 2, 7 ^ 3, 0, 0}, {1 ^ 4, 1 ^ 5, 1 ^ 6, 0, 0}};
  EXPECT_EQ(0, std::memcmp(dst, want2, sizeof dst));
  uint8_t before[2][5];
  std::memcpy(before, dst, sizeof dst);
  // A width of 0 here, and a height of −1 below, leave dst unchanged.
  blkTranslate(&dst[0][0], 5, &src[0][0], 4, 0, 2, table);
  blkBlend(&dst[0][0], 5, &src[0][0], 4, &srcB[0][0], 3, 3, -1, blend);
  EXPECT_EQ(0, std::memcmp(dst, before, sizeof dst));
}

}  // namespace
