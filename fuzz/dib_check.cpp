// The Dib check on arbitrary bytes, then every operation on what it accepts: cuts, conversions,
// keyed blits, scaling, row packing, sprites and masks must stay inside the block (the sanitizers
// watch) and raise codes instead of failing. Cuts, conversions, copies and blits must give the
// pixels that a direct reading of the source gives.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/support/dibref.h"
#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "media/dib/dib.h"
#include "media/msk/msk.h"
#include "media/rle/rle.h"

namespace {

void fail(const char* what, int64_t x = -1, int64_t y = -1) { dibref::fail("dib", what, x, y); }

// The source rectangle {x, y, w, h} clipped to the picture.
struct Clip {
  int64_t x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};
Clip clip(const dibref::Pic& p, int64_t x, int64_t y, int64_t w, int64_t h) {
  return {std::max<int64_t>(x, 0), std::max<int64_t>(y, 0), std::min<int64_t>(x + w, p.w),
          std::min<int64_t>(y + h, p.h)};
}

// A cut: a new picture of the clipped source rectangle, pixel for pixel.
void expectCut(const dibref::Pic& src, const Dib* out, Clip c) {
  if (c.empty()) {
    if (out != nullptr) fail("a cut of an empty rectangle");
    return;
  }
  if (out == nullptr) fail("no cut of a rectangle inside the source");
  const dibref::Pic q = dibref::view(out);
  if (q.w != c.x1 - c.x0 || q.h != c.y1 - c.y0 || q.bits != src.bits) fail("a cut of another size or depth");
  for (int64_t j = 0; j < q.h; ++j)
    for (int64_t i = 0; i < q.w; ++i)
      if (dibref::raw(q, i, j) != dibref::raw(src, c.x0 + i, c.y0 + j)) fail("a cut pixel", i, j);
}

// A conversion into a new picture of w x h: pixel (i, j) holds the colour of source pixel
// (x + i, y + j) where that lies inside the source, else 0.
void expectConverted(const dibref::Pic& src, const Dib* out, int64_t x, int64_t y, int64_t w,
                     int64_t h, int bits) {
  if (clip(src, x, y, w, h).empty()) {
    if (out != nullptr) fail("a conversion of an empty rectangle");
    return;
  }
  if (out == nullptr) fail("no conversion of a rectangle inside the source");
  const dibref::Pic q = dibref::view(out);
  if (q.w != w || q.h != h || q.bits != bits) fail("a conversion of another size or depth");
  unsigned char rgb[3];
  for (int64_t j = 0; j < q.h; ++j)
    for (int64_t i = 0; i < q.w; ++i) {
      const int64_t u = x + i, v = y + j;
      uint32_t want = 0;
      if (u >= 0 && v >= 0 && u < src.w && v < src.h) {
        dibref::rgb(src, u, v, rgb);
        want = dibref::encode(q, rgb);
      }
      if (dibref::raw(q, i, j) != want) fail("a converted pixel", i, j);
    }
}

// An 8-bit source drawn at (x, y) of a destination from its rectangle {sx, sy, w, h}: inside
// both pictures each pixel is the source's (its index at 8 bits, its colour deeper) unless it is
// the key; everything else keeps the fill.
void expectDrawn(const dibref::Pic& src, const Dib* dst, uint8_t fill, int64_t x, int64_t y,
                 int64_t sx, int64_t sy, int64_t w, int64_t h, int key) {
  const dibref::Pic q = dibref::view(dst);
  uint32_t filled = 0;
  for (int i = 0; i < q.bits / 8; ++i) filled |= uint32_t{fill} << (8 * i);
  unsigned char rgb[3];
  for (int64_t j = 0; j < q.h; ++j)
    for (int64_t i = 0; i < q.w; ++i) {
      const int64_t u = sx + i - x, v = sy + j - y;
      const bool inside = i >= x && i < x + w && j >= y && j < y + h && u >= sx && v >= sy &&
                          u >= 0 && v >= 0 && u < src.w && v < src.h;
      uint32_t want = filled;
      if (inside && int{*dibref::at(src, u, v)} != key) {
        dibref::rgb(src, u, v, rgb);
        want = q.bits == 8 ? *dibref::at(src, u, v) : dibref::encode(q, rgb);
      }
      if (dibref::raw(q, i, j) != want) fail("a drawn pixel", i, j);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (excRun([&] { dibCheck(data, size); }) != 0) return 0;
  // The block as its own allocation of exactly its length.
  std::vector<unsigned char> block(data, data + size);
  const Dib* d = reinterpret_cast<const Dib*>(block.data());
  if (dibSize(d) > size) fail("a size beyond the block");
  const dibref::Pic src = dibref::view(d);
  const int bits = dibBitCount(d);
  const int w = dibWidth(d), h = static_cast<int>(dibRows(d));
  // A rectangle from the first pixel bytes, partly outside on purpose.
  const unsigned char* px = dibBits(d);
  if (px != src.rows) fail("the rows lie elsewhere");
  size_t avail = size - (px - block.data());
  int rx = avail > 0 ? px[0] % 16 - 4 : -1, ry = avail > 1 ? px[1] % 16 - 4 : 0;
  int rw = avail > 2 ? px[2] % 24 : 5, rh = avail > 3 ? px[3] % 24 : 5;
  const int key = avail > 0 ? px[0] : 0;
  const Clip c = clip(src, rx, ry, rw, rh);

  DibPtr cut;
  if (excRun([&] { cut.reset(dibCopyConvert(nullptr, nullptr, 0, 0, d, nullptr, rx, ry, rw, rh)); }) == 0 &&
      bits >= 8)
    expectCut(src, cut.get(), c);
  excRun([&] { MemPtr<unsigned char> rows(dibPackPixels(d, nullptr)); });
  excRun([&] { DibPtr s(imgScale(nullptr, nullptr, d, nullptr, 1 + rw, 1 + rh)); });
  for (int to : {16, 24}) {
    DibPtr conv;
    const int code = excRun([&] {
      conv.reset(dibConvert(nullptr, nullptr, 0, 0, to, d, nullptr, rx, ry, bits, rw, rh));
    });
    const bool exists = (bits == 8) || (bits == 24 && to == 16);
    if (exists && code != 0) fail("a conversion that exists raised");
    if (exists) expectConverted(src, conv.get(), rx, ry, rw, rh, to);
  }
  if (bits == 8) {
    const uint8_t fill = 0xA5;
    for (int depth : {8, 16, 24, 32}) {
      DibPtr dst(dibCreate(9, -7, depth, depth == 8 ? 0 : 3, 1));
      std::memset(dibBits(dst.get()), fill, static_cast<size_t>(dibImageBytes(9, -7, depth)));
      if (excRun([&] { dibBlit(dst.get(), nullptr, rx, ry, d, nullptr, 1, 1, rw, rh, key); }) != 0)
        fail("a blit raised");
      expectDrawn(src, dst.get(), fill, rx, ry, 1, 1, rw, rh, key);
      // A copy has no 8 to 32 bits pair.
      std::memset(dibBits(dst.get()), fill, static_cast<size_t>(dibImageBytes(9, -7, depth)));
      const int code = excRun([&] { dibCopyConvert(dst.get(), nullptr, ry, rx, d, nullptr, 0, 0, w, h); });
      if (code != (depth == 32 && w > 0 && h > 0 ? DIB_ERR_DEPTH : 0)) fail("a copy raised or did not");
      if (depth != 32) expectDrawn(src, dst.get(), fill, ry, rx, 0, 0, w, h, -1);
    }
    if (uint64_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) <= 1 << 16) {
      excRun([&] { RleSpritePtr s(imgDibToSpr(d, key, 3, rw % 4)); });
      size_t n = 0;
      excRun([&] { MemPtr<unsigned char> m(imgDibToMsk(d, &n, key, rh % 5 - 2)); });
    }
  }
  return 0;
}
