// Offsets of the stored sprite header, shared by the packer and the check.
#pragma once

#include <cstddef>

#include "media/rle/rle.h"

namespace rle_internal {

enum : size_t {
  R_SIZE = 0,
  R_FULLW = 4,
  R_FULLH = 8,
  R_MARK = 12,
  R_LAYOUT = 13,
  R_X = 14,
  R_Y = 16,
  R_W = 18,
  R_H = 20,
};
static_assert(R_H + 2 == RLE_HEADER_SIZE, "stored sprite header is 22 bytes");

}  // namespace rle_internal
