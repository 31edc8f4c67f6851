// Row converter of 8-bit pixels into 32-bit ones, the member of the Dib row converters that the
// display library adds.
#pragma once

#include <cstddef>
#include <cstdint>

// Each 8-bit source pixel of w x h becomes table[index], stored little-endian; row i lies at
// pointer + i x pitch.
void dibRows8to32(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                  int32_t h, const uint32_t table[256]);
