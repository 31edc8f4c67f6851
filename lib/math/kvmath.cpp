/*
 * Integer distances, a rounded square root, table-based sine and cosine by whole degree, and two
 * byte-table passes over pixel blocks. Coordinates are widened to 64 bits before subtracting, and
 * squares to 128 bits, so no int input can overflow. Results too large for an int become kMaxDist.
 * mathDist2 and mathDist3 sum their squares, hand the sum to distOfSum, and that calls mathSqrt64.
 * mathCos shifts its angle by 90 and calls mathSin. The block routines walk rows by their pitches
 * and map each byte through a caller's table.
 */
#include "lib/math/kvmath.h"

#include <cmath>
#include <cstddef>

namespace {

// The cap for every distance and root here: the largest positive int.
constexpr int64_t kMaxDist = 0x7FFFFFFF;

// round(10000 × sin d°) for d = 0..90.
constexpr uint16_t kSinTable[91] = {
    0,    175,  349,  523,  698,  872,  1045, 1219, 1392, 1564, 1736, 1908, 2079,
    2250, 2419, 2588, 2756, 2924, 3090, 3256, 3420, 3584, 3746, 3907, 4067, 4226,
    4384, 4540, 4695, 4848, 5000, 5150, 5299, 5446, 5592, 5736, 5878, 6018, 6157,
    6293, 6428, 6561, 6691, 6820, 6947, 7071, 7193, 7314, 7431, 7547, 7660, 7771,
    7880, 7986, 8090, 8192, 8290, 8387, 8480, 8572, 8660, 8746, 8829, 8910, 8988,
    9063, 9135, 9205, 9272, 9336, 9397, 9455, 9511, 9563, 9613, 9659, 9703, 9744,
    9781, 9816, 9848, 9877, 9903, 9925, 9945, 9962, 9976, 9986, 9994, 9998, 10000};

// The difference is taken in 64 bits: a = INT_MAX and b = INT_MIN give 4294967295, which an int
// cannot hold.
int64_t absDiff(int a, int b) {
  int64_t d = int64_t{a} - int64_t{b};
  return d < 0 ? -d : d;
}

int clampDist(uint64_t v) { return v > static_cast<uint64_t>(kMaxDist) ? kMaxDist : static_cast<int>(v); }

// Each difference is below 2^32, so each square is below 2^64, but the sum of two or three can
// pass 64 bits; its root is then at least 2^32, beyond the cap.
int distOfSum(unsigned __int128 sum) {
  if (sum >> 64) return static_cast<int>(kMaxDist);
  return clampDist(mathSqrt64(static_cast<uint64_t>(sum)));
}

}  // namespace

int mathDistApprox(int x0, int y0, int x1, int y1) {
  int64_t dx = absDiff(x1, x0), dy = absDiff(y1, y0);
  int64_t lo = dx < dy ? dx : dy, hi = dx < dy ? dy : dx;
  // The estimate is hi + lo/2, rounded down: dx = 3, dy = 4 gives (3 + 8) / 2 = 5. With both below
  // 2^32, lo + 2 × hi fits in int64_t.
  return clampDist(static_cast<uint64_t>((lo + 2 * hi) / 2));
}

uint32_t mathSqrt64(uint64_t value) {
  // A value of 2^62 or more has a root of at least 2^31, above kMaxDist; stopping here also keeps
  // (r + 1)² below 2^64 in the steps that follow.
  if (value >> 62) return static_cast<uint32_t>(kMaxDist);
  // The floor root from a floating estimate, corrected in at most a few steps; then rounded:
  // root r is rounded up exactly when value > r² + r (a half can never occur).
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(value)));
  for (int i = 0; i < 4 && r * r > value; ++i) --r;
  for (int i = 0; i < 4 && (r + 1) * (r + 1) <= value; ++i) ++r;
  // For 12, r = 3 and 12 > 9 + 3 fails, giving 3 (√12 ≈ 3.46); for 13 it holds, giving 4 (√13 ≈
  // 3.61).
  if (value > r * r + r) ++r;
  return static_cast<uint32_t>(r);
}

int mathDist2(int x0, int y0, int x1, int y1) {
  using u128 = unsigned __int128;
  u128 dx = static_cast<u128>(absDiff(x0, x1)), dy = static_cast<u128>(absDiff(y0, y1));
  // For (0,0) to (3,4) the sum is 9 + 16 = 25, and the result is 5.
  return distOfSum(dx * dx + dy * dy);
}

int mathDist3(int x0, int y0, int z0, int x1, int y1, int z1) {
  using u128 = unsigned __int128;
  u128 dx = static_cast<u128>(absDiff(x0, x1)), dy = static_cast<u128>(absDiff(y0, y1)),
       dz = static_cast<u128>(absDiff(z0, z1));
  return distOfSum(dx * dx + dy * dy + dz * dz);
}

int mathSin(int degrees) {
  // C++ % keeps the dividend's sign, so -90 % 360 is -90, and adding 360 gives 270.
  int a = degrees % 360;
  if (a < 0) a += 360;
  // Past 180 the sine is the negated sine of a - 180: 270 becomes 90, giving -10000. An angle of
  // exactly 180 stays positive and reads table entry 0.
  bool negative = a > 180;
  if (negative) a -= 180;
  // The second quarter mirrors the first: sin 120° reads entry 60, 8660.
  int v = kSinTable[a <= 90 ? a : 180 - a];
  return negative ? -v : v;
}

// Reduced first, so that angles near INT_MAX do not overflow when the quarter turn is added.
int mathCos(int degrees) { return mathSin(degrees % 360 + 90); }

void blkTranslate(uint8_t* destination, int destinationPitch, const uint8_t* source,
                  int sourcePitch, int width, int height, const uint8_t* table) {
  // The check comes before any row pointer is formed.
  if (width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    // The row offset is computed in ptrdiff_t so that y × pitch cannot overflow an int; a negative
    // pitch steps through memory backwards.
    uint8_t* d = destination + static_cast<std::ptrdiff_t>(y) * destinationPitch;
    const uint8_t* s = source + static_cast<std::ptrdiff_t>(y) * sourcePitch;
    for (int x = 0; x < width; ++x) d[x] = table[s[x]];
  }
}

void blkBlend(uint8_t* destination, int destinationPitch, const uint8_t* a, int pitchA,
              const uint8_t* b, int pitchB, int width, int height, const uint8_t* table) {
  if (width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    uint8_t* d = destination + static_cast<std::ptrdiff_t>(y) * destinationPitch;
    const uint8_t* pa = a + static_cast<std::ptrdiff_t>(y) * pitchA;
    const uint8_t* pb = b + static_cast<std::ptrdiff_t>(y) * pitchB;
    // b picks the table's 256-byte row and a the column: b = 2, a = 5 reads entry 517.
    for (int x = 0; x < width; ++x) d[x] = table[pb[x] * 256 + pa[x]];
  }
}
