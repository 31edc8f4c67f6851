// A Dib's pixels read straight from its header and rows, without the library's own accessors:
// the reference the fuzz targets hold copies and conversions against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/bytes.h"

namespace dibref {

struct Pic {
  const unsigned char* head = nullptr;
  const unsigned char* rows = nullptr;  // the first stored row
  int32_t w = 0;
  int64_t h = 0;
  bool topDown = false;
  int bits = 0;
  uint32_t entries = 0;  // colour table entries of an 8-bit picture
  int64_t stride = 0;
  uint32_t masks[3] = {0, 0, 0};  // 16 and 32 bits
};

// A picture that passed dibCheck; `bits` overrides where the rows are.
inline Pic view(const void* dib, const void* bits = nullptr) {
  Pic p;
  p.head = static_cast<const unsigned char*>(dib);
  p.w = kv::getI32(p.head + 4);
  const int32_t height = kv::getI32(p.head + 8);
  p.topDown = height < 0;
  p.h = height < 0 ? -int64_t{height} : height;
  p.bits = kv::getU16(p.head + 14);
  const uint32_t compression = kv::getU32(p.head + 16), used = kv::getU32(p.head + 32);
  uint64_t table = used != 0 ? 4 * uint64_t{used} : p.bits <= 8 ? 4u << p.bits
                                                   : compression == 3 ? 12 : 0;
  p.entries = p.bits <= 8 ? static_cast<uint32_t>(table / 4) : 0;
  p.stride = (int64_t{p.w} * p.bits + 31) / 32 * 4;
  p.rows = bits != nullptr ? static_cast<const unsigned char*>(bits) : p.head + 40 + table;
  static const uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F}, k888[3] = {0xFF0000, 0xFF00, 0xFF};
  for (int i = 0; i < 3; ++i)
    p.masks[i] = compression == 3 ? kv::getU32(p.head + 40 + 4 * i) : p.bits == 16 ? k555[i] : k888[i];
  return p;
}

// Pixel (x, y), top row 0.
inline const unsigned char* at(const Pic& p, int64_t x, int64_t y) {
  const int64_t row = p.topDown ? y : p.h - 1 - y;
  return p.rows + row * p.stride + x * (p.bits / 8);
}

inline uint32_t raw(const Pic& p, int64_t x, int64_t y) {
  const unsigned char* q = at(p, x, y);
  uint32_t v = 0;
  for (int i = 0; i < p.bits / 8; ++i) v |= uint32_t{q[i]} << (8 * i);
  return v;
}

// The colour {red, green, blue} of an 8-bit (through its table: black past it) or 24-bit pixel.
inline void rgb(const Pic& p, int64_t x, int64_t y, unsigned char out[3]) {
  const unsigned char* q = at(p, x, y);
  if (p.bits == 24) {
    out[0] = q[2], out[1] = q[1], out[2] = q[0];
    return;
  }
  out[0] = out[1] = out[2] = 0;
  if (*q < p.entries) {
    const unsigned char* e = p.head + 40 + 4 * *q;
    out[0] = e[2], out[1] = e[1], out[2] = e[0];
  }
}

// A component's top bits at the top of its mask (contiguous masks of up to 8 bits).
inline uint32_t place(unsigned c, uint32_t mask) {
  if (mask == 0) return 0;
  int top = 31;
  while ((mask & (1u << top)) == 0) --top;
  int width = 0;
  while (width <= top && (mask & (1u << (top - width))) != 0) ++width;
  if (width > 8) std::abort();  // not a mask this reference reads
  return (c >> (8 - width)) << (top - width + 1);
}

// How a picture of 16, 24 or 32 bits stores the colour {red, green, blue}.
inline uint32_t encode(const Pic& p, const unsigned char c[3]) {
  if (p.bits == 24) return uint32_t{c[2]} | uint32_t{c[1]} << 8 | uint32_t{c[0]} << 16;
  return place(c[0], p.masks[0]) | place(c[1], p.masks[1]) | place(c[2], p.masks[2]);
}

[[noreturn]] inline void fail(const char* target, const char* what, int64_t x = -1,
                              int64_t y = -1) {
  std::fprintf(stderr, "%s fuzz: %s (%lld, %lld)\n", target, what, static_cast<long long>(x),
               static_cast<long long>(y));
  std::abort();
}

}  // namespace dibref
