// Nearest-pixel scaling and unpadded row packing of Dibs.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"

namespace {

// Maps `to` destination indices onto `from` source indices (the same rule for columns and rows):
// error starts at -(from / 2); per destination index, add `to` and advance the source until the
// error is at least 1, use the source index, subtract `from`.
class NearestStep {
 public:
  // Example for doubling (from 2, to 4): error starts at -1, and the calls return 0, 0, 1, 1. For
  // halving (from 4, to 2): error starts at -2, and the calls return 1, 3. index_ starts at -1 so
  // that the first advance lands on 0.
  NearestStep(int64_t from, int64_t to) : from_(from), to_(to), error_(-(from / 2)) {}
  int64_t next() {
    while (error_ < 1) {
      error_ += to_;
      ++index_;
    }
    error_ -= from_;
    return index_;
  }

 private:
  int64_t from_, to_, error_, index_ = -1;
};

// Only depths 8 and 16 reach here, so a pixel is 1 or 2 bytes.
void copyPixel(unsigned char* d, const unsigned char* s, int bpp) {
  d[0] = s[0];
  if (bpp == 2) d[1] = s[1];
}

}  // namespace

Dib* imgScale(Dib* dst, void* dstBits, const Dib* src, const void* srcBits, int32_t newWidth,
              int32_t newHeight) {
  return excGuard(EXC_HERE, "imgScale", [&]() -> Dib* {
    int depth = dibBitCount(src);
    if (depth != 8 && depth != 16) EXC_THROW(DIB_ERR_DEPTH);
    if (dst != nullptr && dibBitCount(dst) != depth) EXC_THROW(DIB_ERR_DEPTH);
    // A given destination sets the size, and newWidth/newHeight are then ignored.
    int64_t w = dst != nullptr ? dibWidth(dst) : newWidth;
    int64_t h = dst != nullptr ? dibRows(dst) : newHeight;
    int64_t sw = dibWidth(src), sh = dibRows(src);
    // A picture without pixels can neither be made nor sampled.
    if (w < 1 || h < 1 || sw < 1 || sh < 1) EXC_THROW(ERR_PARAM);
    DibPtr created;
    if (dst == nullptr) {
      // The colour count is the source palette's byte size divided by 4.
      created.reset(dibCreate(newWidth, newHeight, depth, static_cast<int>(dibPalSize(src) / 4), 1));
      dst = created.get();
      // Copies the smaller of the two palette sizes.
      std::memcpy(dibColors(dst), dibColors(src), std::min(dibPalSize(src), dibPalSize(dst)));
      dstBits = nullptr;
    }
    const int bpp = depth / 8;
    if (w == 2 * sw && h == 2 * sh) {
      // Exact enlargement: every source pixel becomes a 2x2 block.
      for (int64_t y = 0; y < sh; ++y) {
        const unsigned char* s = dibPixelPtr(src, srcBits, 0, y);
        unsigned char* d0 = dibPixelPtr(dst, dstBits, 0, 2 * y);
        unsigned char* d1 = dibPixelPtr(dst, dstBits, 0, 2 * y + 1);
        for (int64_t x = 0; x < sw; ++x, s += bpp, d0 += 2 * bpp) {
          copyPixel(d0, s, bpp);
          copyPixel(d0 + bpp, s, bpp);
        }
        // Row 2y+1 is a byte copy of the finished row 2y.
        std::memcpy(d1, dibPixelPtr(dst, dstBits, 0, 2 * y), static_cast<size_t>(w * bpp));
      }
    } else {
      // Byte offsets of the source column for each destination column, computed once for all rows.
      MemPtr<int64_t> cols(static_cast<int64_t*>(memAlloc(static_cast<size_t>(w) * 8)));
      NearestStep cx(sw, w);
      for (int64_t x = 0; x < w; ++x) cols.get()[x] = cx.next() * bpp;
      NearestStep cy(sh, h);
      int64_t lastRow = -1;
      unsigned char* lastOut = nullptr;
      for (int64_t y = 0; y < h; ++y) {
        int64_t row = cy.next();
        unsigned char* d = dibPixelPtr(dst, dstBits, 0, y);
        // Consecutive destination rows that sample the same source row are copied from the
        // previous output row instead of being sampled again.
        if (row == lastRow) {
          std::memcpy(d, lastOut, static_cast<size_t>(w * bpp));
        } else {
          const unsigned char* s = dibPixelPtr(src, srcBits, 0, row);
          for (int64_t x = 0; x < w; ++x) copyPixel(d + x * bpp, s + cols.get()[x], bpp);
        }
        lastRow = row;
        lastOut = d;
      }
    }
    // Hands a created Dib to the caller; if an exception is thrown first, `created` frees it.
    created.release();
    return dst;
  });
}

// Copies the rows without stride padding, top row first, into a memAlloc buffer that the caller
// owns. A negative height means rows are stored top-down; otherwise the last stored row is the top
// one.
unsigned char* dibPackRows(const void* bits, int32_t width, int32_t height, int bitCount) {
  return excGuard(EXC_HERE, "dibPackRows", [&]() -> unsigned char* {
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
      EXC_THROW(DIB_ERR_DEPTH);
    if (dibImageBytes(width, height, bitCount) < 0) EXC_THROW(ERR_PARAM);
    int64_t rows = height < 0 ? -int64_t{height} : height;
    int64_t stride = dibStride(width, bitCount);
    // For example, 3 pixels at 24 bits give 9 bytes per row.
    auto rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bitCount / 8);
    auto* out = static_cast<unsigned char*>(memAlloc(rowBytes * static_cast<size_t>(rows)));
    const auto* b = static_cast<const unsigned char*>(bits);
    for (int64_t y = 0; y < rows; ++y) {
      const unsigned char* s = b + (height < 0 ? y : rows - 1 - y) * stride;
      std::memcpy(out + y * static_cast<int64_t>(rowBytes), s, rowBytes);
    }
    return out;
  });
}

// Null `bits` reads the Dib's own pixels.
unsigned char* dibPackPixels(const Dib* d, const void* bits) {
  return dibPackRows(bits != nullptr ? bits : dibBits(d), dibWidth(d), dibHeight(d),
                     dibBitCount(d));
}
