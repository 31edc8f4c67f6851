// A reference for the run-length drawers, built on the reference reader: the sprite's box decoded
// into index and opacity planes, and the drawing done pixel by pixel over the asked rectangle
// (pixels outside the box are never touched). With guarded canvases to draw into. Used by the
// drawer tests and the drawer fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/media/support/rle_ref.h"

namespace rledrawref {

// The box of a sprite: -1 where transparent, else the palette index.
struct Box {
  int w = 0, h = 0;
  std::vector<int> px;
  int at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// False when the tokens are malformed (the sprite did not pass the check).
inline bool decodeBox(const unsigned char* p, size_t len, Box* out) {
  if (len < 22) return false;
  rleref::Header h = rleref::header(p);
  if (h.size > len || h.w < 0 || h.h < 0) return false;
  out->w = h.w;
  out->h = h.h;
  out->px.assign(static_cast<size_t>(h.w) * h.h, -1);
  size_t pos = 22 + 2 * static_cast<size_t>(h.n);
  for (int r = 0; r < h.h; ++r) {
    pos = rleref::decodeRow(p, pos, h.size, h.w, out->px.data() + static_cast<size_t>(r) * h.w);
    if (pos == rleref::kBad) return false;
  }
  return true;
}

// A mask plane lookup; null mask: every pixel is drawn.
struct Mask {
  const uint8_t* bits = nullptr;
  ptrdiff_t stride = 0;
  bool on(int64_t mx, int64_t my) const {
    if (bits == nullptr) return true;
    return (bits[my * stride + (mx >> 3)] & (0x80 >> (mx & 7))) != 0;
  }
};

// Calls pixel(c, r, index) for every opaque box pixel (col + c, row + r) of the asked rectangle
// whose mask bit at (maskX + c, maskY + r) is set.
template <class Pixel>
void draw(const Box& b, int col, int row, int width, int rows, const Mask& m, int maskX,
          int maskY, Pixel&& pixel) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < width; ++c) {
      int64_t bx = int64_t{col} + c, by = int64_t{row} + r;
      if (bx < 0 || by < 0 || bx >= b.w || by >= b.h) continue;
      int v = b.at(static_cast<int>(bx), static_cast<int>(by));
      if (v < 0 || !m.on(int64_t{maskX} + c, int64_t{maskY} + r)) continue;
      pixel(c, r, v);
    }
}

// Pixels between guards: rows of `pitch` bytes (pixels, then padding), guard bytes before and
// after. Everything starts random; `check` compares the whole block, guards included.
struct Canvas {
  static constexpr size_t kGuard = 64;
  int w = 0, h = 0, bytes = 1;
  ptrdiff_t pitch = 0;
  std::vector<uint8_t> mem;
  Canvas(int width, int height, int pixelBytes, unsigned seed) : w(width), h(height), bytes(pixelBytes) {
    pitch = static_cast<ptrdiff_t>(w) * bytes + 13;
    mem.resize(2 * kGuard + static_cast<size_t>(pitch) * static_cast<size_t>(h > 0 ? h : 1));
    std::mt19937 rng(seed);
    for (uint8_t& b : mem) b = static_cast<uint8_t>(rng());
  }
  uint8_t* at(int x, int y) { return mem.data() + kGuard + y * pitch + x * bytes; }
  uint16_t get16(int x, int y) { return static_cast<uint16_t>(at(x, y)[0] | at(x, y)[1] << 8); }
  void set16(int x, int y, uint16_t v) {
    at(x, y)[0] = static_cast<uint8_t>(v);
    at(x, y)[1] = static_cast<uint8_t>(v >> 8);
  }
};

}  // namespace rledrawref
