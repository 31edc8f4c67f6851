// Depth conversion, clipped copies and keyed blits between Dibs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"

namespace {

// Top-left pixel of a rectangle and the step to the next image row down.
struct Plane {
  // The rectangle's top-left pixel is the first byte of each row loop.
  unsigned char* top;
  // The byte step to the next image row down is +stride for a top-down Dib and -stride for a
  // bottom-up one.
  ptrdiff_t down;
};

// For example, an 8-bit Dib 4 wide and 10 high bottom-up has stride 4. Image row 2 is stored row
// 7, and the next row down is stored row 6, so `down` is -4.
Plane planeOf(const Dib* d, const void* bits, const DibRect& r) {
  auto stride = static_cast<ptrdiff_t>(dibStrideOf(d));
  return Plane{const_cast<unsigned char*>(dibPixelPtr(d, bits, r.x, r.y)),
               dibHeight(d) < 0 ? stride : -stride};
}

// Capping at 256 keeps table copies within the 1024-byte buffers below. A 24-bit source with
// clrUsed 0 gives 0.
int paletteCount(const Dib* d) { return static_cast<int>(std::min<uint32_t>(dibNumColors(d), 256)); }

// The source's colour entries padded with zeros to 256, so that any index may be looked up.
void fullEntries(const Dib* src, unsigned char out[1024]) {
  // The buffer is zeroed first, so an index beyond the source's palette maps to {0,0,0,0}.
  std::memset(out, 0, 1024);
  std::memcpy(out, dibColors(src), static_cast<size_t>(paletteCount(src)) * 4);
}

// Whether the pixel blocks of two Dibs share any byte.
bool overlaps(const Dib* a, const void* aBits, const Dib* b, const void* bBits) {
  // Each range spans stride x rows bytes from the pixel start, whether that is the given bits or
  // the Dib's own.
  auto range = [](const Dib* d, const void* bits) {
    auto lo = reinterpret_cast<uintptr_t>(bits != nullptr ? bits : dibBits(d));
    return std::pair<uintptr_t, uintptr_t>(
        lo, lo + static_cast<uintptr_t>(dibStrideOf(d) * dibRows(d)));
  };
  auto ra = range(a, aBits), rb = range(b, bBits);
  // The test uses half-open ranges, so blocks that merely touch do not count as overlapping.
  return ra.first < rb.second && rb.first < ra.second;
}

bool convertiblePair(int srcDepth, int dstDepth) {
  return (srcDepth == 8 && (dstDepth == 16 || dstDepth == 24)) || (srcDepth == 24 && dstDepth == 16);
}

}  // namespace

Dib* dibConvert(Dib* dst, void* dstBits, int32_t x, int32_t y, int dstDepth, const Dib* src,
                const void* srcBits, int32_t sx, int32_t sy, int srcDepth, int32_t w, int32_t h) {
  return excGuard(EXC_HERE, "dibConvert", [&]() -> Dib* {
    // The depth pair is checked before the actual depths, so an unsupported pair raises -48 even
    // when the depths also mismatch.
    if (!convertiblePair(srcDepth, dstDepth)) EXC_THROW(DIB_ERR_DEPTH);
    if (dibBitCount(src) != srcDepth) EXC_THROW(ERR_PARAM);
    if (dst != nullptr && dibBitCount(dst) != dstDepth) EXC_THROW(ERR_PARAM);
    // An empty size returns the destination unchanged, which is null when none was given.
    if (w < 1 || h < 1) return dst;
    DibPtr created;
    if (dst == nullptr) {
      // At 16 bits, colours 3 gives compression 3 with 5-6-5 masks, which dibMasks then supplies
      // below. At 24 bits no table is made.
      created.reset(dibCreate(w, h, dstDepth, dstDepth == 16 ? 3 : 0, 1));
      dst = created.get();
      dstBits = nullptr;
      x = y = 0;
    }
    DibRect dr{x, y, w, h}, sr{sx, sy, w, h};
    if (!dibClipRects(dst, &dr, nullptr, src, &sr, nullptr))
      return created ? nullptr : dst;  // a destination made here is freed with `created`
    Plane d = planeOf(dst, dstBits, dr), s = planeOf(src, srcBits, sr);
    uint32_t masks[3];
    // The masks come only from a destination with compression 3. Otherwise the table and row
    // builders use their defaults.
    const uint32_t* m = dibMasks(dst, masks) ? masks : nullptr;
    if (srcDepth == 8 && dstDepth == 16) {
      uint16_t table[256];
      dibPal16(table, dibColors(src), paletteCount(src), m);
      dibRows8to16(d.top, d.down, s.top, s.down, dr.w, dr.h, table);
    } else if (srcDepth == 8) {
      unsigned char entries[1024];
      fullEntries(src, entries);
      dibRows8to24(d.top, d.down, s.top, s.down, dr.w, dr.h, entries);
    } else {
      dibRows24to16(d.top, d.down, s.top, s.down, dr.w, dr.h, m);
    }
    // Ownership passes to the caller only after the rows are written. A raise before this point
    // frees a destination made here.
    created.release();
    return dst;
  });
}

Dib* dib8to16(Dib* dst, void* dstBits, int32_t x, int32_t y, const Dib* src, const void* srcBits,
              int32_t sx, int32_t sy, int32_t w, int32_t h) {
  // This is dibConvert with the depths fixed, so the depth checks and clipping all happen there.
  return dibConvert(dst, dstBits, x, y, 16, src, srcBits, sx, sy, 8, w, h);
}

Dib* dib8to24(Dib* dst, void* dstBits, int32_t x, int32_t y, const Dib* src, const void* srcBits,
              int32_t sx, int32_t sy, int32_t w, int32_t h) {
  return dibConvert(dst, dstBits, x, y, 24, src, srcBits, sx, sy, 8, w, h);
}

Dib* dib24to16(Dib* dst, void* dstBits, int32_t x, int32_t y, const Dib* src, const void* srcBits,
               int32_t sx, int32_t sy, int32_t w, int32_t h) {
  return dibConvert(dst, dstBits, x, y, 16, src, srcBits, sx, sy, 24, w, h);
}

Dib* dibCopyConvert(Dib* dst, void* dstBits, int32_t dx, int32_t dy, const Dib* src,
                    const void* srcBits, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  return excGuard(EXC_HERE, "dibCopyConvert", [&]() -> Dib* {
    // Nothing is checked for an empty size, so even an unsupported depth returns the destination
    // unchanged.
    if (w < 1 || h < 1) return dst;
    int depth = dibBitCount(src);
    // A destination of another depth is handed to dibConvert, which raises -48 for pairs it lacks.
    if (dst != nullptr && dibBitCount(dst) != depth) {
      int to = dibBitCount(dst);
      if (!convertiblePair(depth, to)) EXC_THROW(DIB_ERR_DEPTH);
      return dibConvert(dst, dstBits, dx, dy, to, src, srcBits, sx, sy, depth, w, h);
    }
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) EXC_THROW(DIB_ERR_DEPTH);
    DibRect want{sx, sy, w, h};
    DibRect srcImage{0, 0, dibWidth(src), static_cast<int32_t>(dibRows(src))};
    DibRect sr;
    // The source is clipped first because a destination made here takes its size from the clipped
    // rectangle.
    if (!ddRectIsect(&sr, &want, &srcImage)) return dst;
    DibPtr created;
    if (dst == nullptr) {
      // For example, an 8-bit source with clrUsed 0 gives 1024 / 4 = 256 entries. A 16-bit source
      // with masks gives 12 / 4 = 3, so the default masks are written and then overwritten by the
      // source's.
      int entries = static_cast<int>(dibPalSize(src) / 4);
      created.reset(dibCreate(sr.w, sr.h, depth, entries, 1));
      dst = created.get();
      std::memcpy(dibColors(dst), dibColors(src), std::min(dibPalSize(src), dibPalSize(dst)));
      dstBits = nullptr;
      dx = dy = 0;
    } else {
      // Move the destination with the source clip; a destination pushed beyond any image is
      // simply empty.
      int64_t nx = int64_t{dx} + sr.x - sx, ny = int64_t{dy} + sr.y - sy;
      // sr.x and sr.y are never below sx and sy, so the shift only grows the origin, and only the
      // upper bound can be exceeded.
      if (nx > INT32_MAX || ny > INT32_MAX) return dst;
      dx = static_cast<int32_t>(nx);
      dy = static_cast<int32_t>(ny);
    }
    DibRect dr{dx, dy, sr.w, sr.h};
    // This clips again, now against the destination image, and pulls the source rectangle in by
    // the same amount.
    if (!dibClipRects(dst, &dr, nullptr, src, &sr, nullptr)) return dst;
    Plane d = planeOf(dst, dstBits, dr), s = planeOf(src, srcBits, sr);
    size_t rowBytes = static_cast<size_t>(dr.w) * static_cast<size_t>(depth / 8);
    // Pixels that share memory (a copy inside one image) need the overlap-safe move.
    if (overlaps(dst, dstBits, src, srcBits)) {
      // With equal pitches the rows keep their spacing, and memMoveRect handles any overlap.
      // Otherwise each row is moved on its own.
      if (d.down == s.down) {
        memMoveRect(d.top, s.top, d.down, rowBytes, dr.h);
      } else {
        for (int32_t r = 0; r < dr.h; ++r)
          std::memmove(d.top + r * d.down, s.top + r * s.down, rowBytes);
      }
    } else {
      // Separate blocks take the plain row copy.
      memCopyRect(d.top, d.down, s.top, s.down, rowBytes, dr.h);
    }
    created.release();
    return dst;
  });
}

void dibBlit(Dib* dst, void* dstBits, int32_t x, int32_t y, const Dib* src, const void* srcBits,
             int32_t sx, int32_t sy, int32_t w, int32_t h, int key) {
  excGuard(EXC_HERE, "dibBlit", [&]() {
    if (w < 1 || h < 1) return;
    int depth = dibBitCount(dst);
    // Only 8-bit sources are blitted, because `key` is compared with a palette index.
    if (dibBitCount(src) != 8) EXC_THROW(DIB_ERR_DEPTH);
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) EXC_THROW(DIB_ERR_DEPTH);
    DibRect dr{x, y, w, h}, sr{sx, sy, w, h};
    if (!dibClipRects(dst, &dr, nullptr, src, &sr, nullptr)) return;
    Plane d = planeOf(dst, dstBits, dr), s = planeOf(src, srcBits, sr);
    uint32_t masks[3];
    const uint32_t* m = dibMasks(dst, masks) ? masks : nullptr;
    // At 8 bits the source indices are copied as they are, without being remapped to the
    // destination's palette.
    if (depth == 8) {
      memCopyKeyed(d.top, d.down, s.top, s.down, dr.w, dr.h, key);
    } else if (depth == 16) {
      uint16_t table[256];
      dibPal16(table, dibColors(src), paletteCount(src), m);
      dibRows8to16Key(d.top, d.down, s.top, s.down, dr.w, dr.h, table, key);
    } else if (depth == 24) {
      unsigned char entries[1024];
      fullEntries(src, entries);
      dibRows8to24Key(d.top, d.down, s.top, s.down, dr.w, dr.h, entries, key);
    } else {
      uint32_t table[256];
      // At 32 bits the pixels are built from the source palette and the destination's masks when
      // it has them, otherwise the 8-8-8 defaults.
      dibPal32(table, dibColors(src), paletteCount(src), m);
      dibRows8to32Key(d.top, d.down, s.top, s.down, dr.w, dr.h, table, key);
    }
  });
}
