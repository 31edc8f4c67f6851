// Outline masks and plain bit masks of 8-bit pictures.
#include "media/msk/msk.h"

#include <algorithm>
#include <vector>

#include "lib/exc/exc.h"

namespace {

// A zero-filled mask being built; released to the caller when complete.
class MaskBlock {
 public:
  // Rows are whole bytes, so a width of 10 takes 2 bytes a row, and the block starts zero-filled.
  // The block stays owned here until release, so a raise during packing frees it.
  MaskBlock(int64_t width, int64_t height)
      : rowBytes_(mskRowBytes(width)),
        size_(static_cast<size_t>(rowBytes_ * height)),
        block_(static_cast<unsigned char*>(memAllocClear(size_))) {}
  unsigned char* row(int64_t y) { return block_.get() + y * rowBytes_; }
  // Pixel x is bit 7 - x % 8 of byte x / 8, the leftmost pixel in the top bit: x = 10 tests byte 1
  // under 0x20.
  bool test(int64_t x, int64_t y) const {
    return (block_.get()[y * rowBytes_ + x / 8] & (0x80 >> (x % 8))) != 0;
  }
  void set(int64_t x, int64_t y) { block_.get()[y * rowBytes_ + x / 8] |= 0x80 >> (x % 8); }
  // Sets bits a..b (inclusive) of row y.
  void setRange(int64_t y, int64_t a, int64_t b) {
    unsigned char* r = row(y);
    // A byte is filled whole only when x is on a byte boundary and 8 bits remain up to b. For a =
    // 3 and b = 20, bits 3-7 go one by one, byte 1 is set to 0xFF, and bits 16-20 go one by one.
    // Bits are only ORed in, so overlapping ranges are harmless.
    for (int64_t x = a; x <= b;) {
      if (x % 8 == 0 && b - x >= 7) {
        r[x / 8] = 0xFF;
        x += 8;
      } else {
        r[x / 8] |= 0x80 >> (x % 8);
        ++x;
      }
    }
  }
  unsigned char* release(size_t* outSize) {
    if (outSize != nullptr) *outSize = size_;
    return block_.release();
  }

 private:
  int64_t rowBytes_;
  size_t size_;
  MemPtr<unsigned char> block_;
};

struct Rows {
  const unsigned char* top;
  ptrdiff_t down;
  const unsigned char* at(int64_t y) const { return top + y * down; }
};

// A Dib with no rows gives a null top with step 0, and no row is then read. A negative height
// gives a positive step from the row at (0, 0); otherwise the step is the negative stride.
Rows rowsOf(const Dib* dib, const void* bits) {
  if (dibRows(dib) == 0) return Rows{nullptr, 0};
  auto stride = static_cast<ptrdiff_t>(dibStrideOf(dib));
  return Rows{dibPixelPtr(dib, bits, 0, 0), dibHeight(dib) < 0 ? stride : -stride};
}

void need8(const Dib* dib) {
  if (dibBitCount(dib) != 8) EXC_THROW(DIB_ERR_DEPTH);
}

// Compared as an int, so a transparent value outside 0-255 matches no pixel and marks every one.
void plainRows(MaskBlock& m, const Rows& rows, int64_t w, int64_t h, int t) {
  for (int64_t y = 0; y < h; ++y) {
    const unsigned char* p = rows.at(y);
    for (int64_t x = 0; x < w; ++x)
      if (p[x] != t) m.set(x, y);
  }
}

}  // namespace

unsigned char* mskPack(const Dib* dib, const void* bits, int g, int transparent, size_t* outSize) {
  return excGuard(EXC_HERE, "mskPack", [&]() -> unsigned char* {
    need8(dib);
    const int64_t w = dibWidth(dib), h = dibRows(dib), grow = g;
    const int t = transparent;
    MaskBlock m(w, h);
    Rows rows = rowsOf(dib, bits);
    // Rows: from the first to the last opaque pixel, widened by g.
    for (int64_t y = 0; y < h; ++y) {
      const unsigned char* p = rows.at(y);
      int64_t first = 0;
      while (first < w && p[first] == t) ++first;
      // A row that is wholly transparent adds nothing. Otherwise an opaque pixel exists, so the
      // backward search for the last one needs no bound.
      if (first == w) continue;
      int64_t last = w - 1;
      while (p[last] == t) --last;
      // With w = 10, first 2, last 5 and g 3, a = 0 and b = 8. A negative g narrows the range
      // instead, and a <= b drops rows that vanish.
      int64_t a = std::max<int64_t>(0, first - grow);
      int64_t b = last < w - grow ? last + grow : w - 1;
      if (a <= b) m.setRange(y, a, std::min(b, w - 1));
    }
    // Columns: from the first to the last opaque or covered pixel, widened by g. The ends are
    // found in one pass over the rows, before any column is filled.
    std::vector<int64_t> top(static_cast<size_t>(w), -1), bottom(static_cast<size_t>(w), -1);
    for (int64_t y = 0; y < h; ++y) {
      const unsigned char* p = rows.at(y);
      for (int64_t x = 0; x < w; ++x) {
        // Bits set by the row pass count here, so the column fill spans the widened row ends as
        // well.
        if (p[x] != t || m.test(x, y)) {
          if (top[x] < 0) top[x] = y;
          bottom[x] = y;
        }
      }
    }
    for (int64_t x = 0; x < w; ++x) {
      if (top[x] < 0) continue;
      int64_t a = std::max<int64_t>(0, top[x] - grow);
      // This clamps at the bottom as the row pass does at the right edge, and a negative g shrinks
      // the span.
      int64_t b = bottom[x] < h - grow ? bottom[x] + grow : h - 1;
      for (int64_t y = a; y <= std::min(b, h - 1); ++y) m.set(x, y);
    }
    return m.release(outSize);
  });
}

unsigned char* mskPackRows(const void* top, ptrdiff_t pitch, int32_t width, int32_t height, int g,
                           int transparent, size_t* outSize) {
  return excGuard(EXC_HERE, "mskPackRows", [&]() -> unsigned char* {
    if (width < 0 || height < 0) EXC_THROW(ERR_PARAM);
    const int64_t w = width, h = height, grow = g;
    const int t = transparent;
    MaskBlock m(w, h);
    // The caller's pitch is used as given, so it may be negative for bottom-up rows.
    Rows rows{static_cast<const unsigned char*>(top), pitch};
    if (grow <= 0) {
      plainRows(m, rows, w, h, t);
      return m.release(outSize);
    }
    for (int64_t y = 0; y < h; ++y) {
      const unsigned char* p = rows.at(y);
      int64_t x = 0;
      while (x < w) {
        if (p[x] == t) {
          ++x;
          continue;
        }
        // A run goes on over gaps of at most 2g transparent pixels that an opaque pixel follows.
        const int64_t start = x;
        int64_t last = x;
        for (;;) {
          while (x < w && p[x] != t) last = x++;
          int64_t gap = x;
          while (x < w && p[x] == t) ++x;
          if (x < w && x - gap <= 2 * grow) continue;
          break;
        }
        // The run's end is the last opaque pixel plus g, clamped to the row.
        int64_t end = std::min(last + grow, w - 1);
        int64_t a = std::max<int64_t>(0, start - grow);
        for (int64_t yy = std::max<int64_t>(0, y - grow); yy <= std::min(h - 1, y + grow); ++yy)
          m.setRange(yy, a, end);
        // When the run ended at a long gap, the next opaque pixel lies beyond last + 2g. Resuming
        // at end + 1 therefore lands before it, and the pixels in between are passed over as
        // transparent.
        x = end + 1;
      }
    }
    return m.release(outSize);
  });
}

unsigned char* mskPackInv(const Dib* dib, const void* bits, int g, int transparent,
                          size_t* outSize) {
  return excGuard(EXC_HERE, "mskPackInv", [&]() -> unsigned char* {
    need8(dib);
    Rows rows = rowsOf(dib, bits);
    // A Dib with no rows gives a null top with height 0, which reads nothing.
    return mskPackRows(rows.top, rows.down, dibWidth(dib), static_cast<int32_t>(dibRows(dib)), g,
                       transparent, outSize);
  });
}

unsigned char* imgDibToMsk(const Dib* dib, size_t* outSize, int transparent, int grow) {
  unsigned char* mask = nullptr;
  int rc = excRun([&] {
    // g = -1 - grow: grow -1 gives g 0 (the plain mask), and grow -3 gives g 2.
    mask = grow >= 0 ? mskPack(dib, nullptr, grow, transparent, outSize)
                     : mskPackInv(dib, nullptr, -1 - grow, transparent, outSize);
  });
  return rc == 0 ? mask : nullptr;
}

unsigned char* imgDibToBitMask(const Dib* dib, int transparent, size_t* outSize) {
  return excGuard(EXC_HERE, "imgDibToBitMask", [&]() -> unsigned char* {
    need8(dib);
    const int64_t w = dibWidth(dib), h = dibRows(dib);
    MaskBlock m(w, h);
    plainRows(m, rowsOf(dib, nullptr), w, h, transparent);
    return m.release(outSize);
  });
}

unsigned char* imgDibToTMsk(const Dib* dib, size_t* outSize, int transparent) {
  unsigned char* mask = nullptr;
  size_t size = 0;
  // The size goes to a local first, so *outSize is left untouched when the call fails.
  int rc = excRun([&] { mask = imgDibToBitMask(dib, transparent, &size); });
  if (rc != 0) return nullptr;
  if (outSize != nullptr) *outSize = size;
  return mask;
}
