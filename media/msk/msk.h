// Masks stored beside sprites. Both forms have a row of (width + 7) / 8 bytes for each image
// row, starting at the top, the leftmost pixel in the most significant bit; a set bit marks a
// covered pixel. The plain bit mask sets exactly the pixels unlike the transparent colour; the
// outline mask is grown from the shape by one of the two packers below. Masks are zero-filled
// memAlloc blocks owned by the caller; sizes are ((width + 7) / 8) x height bytes. The packers
// take 8-bit Dibs (other depths: -48); memory raises -2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/dib/dib.h"

inline int64_t mskRowBytes(int64_t width) { return (width + 7) / 8; }

// Filled outline grown by g: every row filled from its first to its last opaque pixel widened by
// g, then every column from its first to its last opaque or already covered pixel widened by g,
// clamped to the image.
unsigned char* mskPack(const Dib* dib, const void* bits, int g, int transparent, size_t* outSize);
// mskPackRows over the Dib's rows from the top image row down.
unsigned char* mskPackInv(const Dib* dib, const void* bits, int g, int transparent,
                          size_t* outSize);
// Runs bridged over gaps of at most 2g transparent pixels and widened by g in every direction;
// g <= 0 gives the plain bit mask. `pitch` is the step from a row to the one below it. A negative
// size raises -52.
unsigned char* mskPackRows(const void* top, ptrdiff_t pitch, int32_t width, int32_t height, int g,
                           int transparent, size_t* outSize);

// The outline mask: grow >= 0 uses mskPack with g = grow, grow < 0 mskPackInv with g = -1 - grow
// (so -1 gives the plain bit mask). Any raised error gives null.
unsigned char* imgDibToMsk(const Dib* dib, size_t* outSize, int transparent, int grow);
// The plain bit mask of an 8-bit Dib's own pixels.
unsigned char* imgDibToBitMask(const Dib* dib, int transparent, size_t* outSize);
// imgDibToBitMask that gives null on any raised error; the size is stored only when a mask was
// made.
unsigned char* imgDibToTMsk(const Dib* dib, size_t* outSize, int transparent);
