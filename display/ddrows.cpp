#include "display/ddrows.h"

#include <bit>
#include <cstring>

#include "platform/bytes.h"

namespace {

constexpr bool kLittle = std::endian::native == std::endian::little;

// Stores of whole words at any address; the bytes land in little-endian order on such hosts.
template <class T>
void store(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Runs `four` over groups of four pixels where words can be stored whole, then `one` over the
// rest of each row; both get the destination row, the source row and the column.
template <class Four, class One>
void eachRow(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
             int32_t h, Four&& four, One&& one) {
  for (int32_t y = 0; y < h; ++y) {
    unsigned char* d = static_cast<unsigned char*>(dst) + y * dstPitch;
    const unsigned char* s = static_cast<const unsigned char*>(src) + y * srcPitch;
    int32_t x = 0;
    if constexpr (kLittle)
      for (; x + 4 <= w; x += 4) four(d, s, x);
    for (; x < w; ++x) one(d, s, x);
  }
}

}  // namespace

void dibRows8to32(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                  int32_t h, const uint32_t table[256]) {
  eachRow(
      dst, dstPitch, src, srcPitch, w, h,
      [&](unsigned char* d, const unsigned char* s, int32_t x) {
        store<uint64_t>(d + 4 * x, table[s[x]] | uint64_t{table[s[x + 1]]} << 32);
        store<uint64_t>(d + 4 * x + 8, table[s[x + 2]] | uint64_t{table[s[x + 3]]} << 32);
      },
      [&](unsigned char* d, const unsigned char* s, int32_t x) {
        kv::putU32(d + 4 * x, table[s[x]]);
      });
}

void ddRows8to16(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                 int32_t h, const uint16_t table[256]) {
  eachRow(
      dst, dstPitch, src, srcPitch, w, h,
      [&](unsigned char* d, const unsigned char* s, int32_t x) {
        store<uint64_t>(d + 2 * x, table[s[x]] | uint64_t{table[s[x + 1]]} << 16 |
                                       uint64_t{table[s[x + 2]]} << 32 |
                                       uint64_t{table[s[x + 3]]} << 48);
      },
      [&](unsigned char* d, const unsigned char* s, int32_t x) {
        kv::putU16(d + 2 * x, table[s[x]]);
      });
}

void ddRows8to24(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                 int32_t h, const uint32_t table[256]) {
  eachRow(
      dst, dstPitch, src, srcPitch, w, h,
      [&](unsigned char* d, const unsigned char* s, int32_t x) {  // four pixels in three words
        uint32_t a = table[s[x]] & 0xFFFFFF, b = table[s[x + 1]] & 0xFFFFFF,
                 c = table[s[x + 2]] & 0xFFFFFF, e = table[s[x + 3]] & 0xFFFFFF;
        store<uint32_t>(d + 3 * x, a | b << 24);
        store<uint32_t>(d + 3 * x + 4, b >> 8 | c << 16);
        store<uint32_t>(d + 3 * x + 8, c >> 16 | e << 8);
      },
      [&](unsigned char* d, const unsigned char* s, int32_t x) {
        uint32_t v = table[s[x]];
        d[3 * x] = static_cast<unsigned char>(v);
        d[3 * x + 1] = static_cast<unsigned char>(v >> 8);
        d[3 * x + 2] = static_cast<unsigned char>(v >> 16);
      });
}
