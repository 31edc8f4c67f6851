// Integer geometry by whole degrees, and two operations on blocks of 8-bit pixels.
#pragma once

#include <cstdint>

// (min + 2 × max) / 2 of |x1 - x0| and |y1 - y0|: a fast distance estimate (at most 0x7FFFFFFF).
int mathDistApprox(int x0, int y0, int x1, int y1);

// The square root of `value` rounded to the nearest integer; 0x7FFFFFFF when the value has 63 or
// more significant bits.
uint32_t mathSqrt64(uint64_t value);

// Distances rounded to the nearest integer; 0x7FFFFFFF when they do not fit.
int mathDist2(int x0, int y0, int x1, int y1);
int mathDist3(int x0, int y0, int z0, int x1, int y1, int z1);

// Sine and cosine of a whole number of degrees (any int), times 10000.
int mathSin(int degrees);
int mathCos(int degrees);

// destination[x] = table[source[x]] over a block; nothing for width or height <= 0.
void blkTranslate(uint8_t* destination, int destinationPitch, const uint8_t* source,
                  int sourcePitch, int width, int height, const uint8_t* table);
// destination[x] = table[b[x] × 256 + a[x]] over a block (table of 65,536 bytes).
void blkBlend(uint8_t* destination, int destinationPitch, const uint8_t* a, int pitchA,
              const uint8_t* b, int pitchB, int width, int height, const uint8_t* table);
