#include "display/ddrows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "display/vbmi.h"
#include "platform/bytes.h"

namespace {

constexpr bool kLittle = std::endian::native == std::endian::little;

// Stores of whole words at any address; the bytes land in little-endian order on such hosts.
template <class T>
void store(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

#ifdef KV_VBMI_BUILD
// Byte `plane` of the entries of 64 indices.
KV_VBMI inline __m512i lookPlane(__m512i idx, const uint8_t* plane) {
  return KvTable256(plane).look(idx);
}

// The unpacks below interleave within 16-byte lanes; reordering the indices first makes their
// results come out in pixel order. Position p of the reordered indices holds pixel order[p] for
// results of `group` pixels a lane.
struct Bytes64 {
  alignas(64) uint8_t v[64];
};
constexpr Bytes64 laneOrder(int group) {
  Bytes64 o{};
  for (int p = 0; p < 64; ++p) {
    int lane = p / 16, within = p % 16;
    o.v[p] = static_cast<uint8_t>(4 * group * (within / group) + group * lane + within % group);
  }
  return o;
}
constexpr Bytes64 kOrder32 = laneOrder(4), kOrder16 = laneOrder(8);
// The three low bytes of 16 32-bit pixels, packed (a row's last block).
constexpr Bytes64 kPack24 = [] {
  Bytes64 o{};
  for (int p = 0; p < 48; ++p) o.v[p] = static_cast<uint8_t>(p / 3 * 4 + p % 3);
  return o;
}();
// Whole blocks: output word j (bytes 64j .. 64j + 63 of the packed 192) taken from the 32-bit pixel
// registers j and j + 1 (indices 64 and up pick from the second).
constexpr Bytes64 pack24Word(int j) {
  Bytes64 o{};
  for (int b = 0; b < 64; ++b) {
    int g = 64 * j + b, pixel = g / 3;
    o.v[b] = static_cast<uint8_t>(64 * (pixel / 16 - j) + 4 * (pixel % 16) + g % 3);
  }
  return o;
}
constexpr Bytes64 kPack24Word[3] = {pack24Word(0), pack24Word(1), pack24Word(2)};

// The byte planes of a pixel table: plane b holds byte b of the 256 entries.
struct Planes {
  alignas(64) uint8_t p[4][256];
};

KV_VBMI void planes32(Planes* t, const uint32_t* table, int bytes) {
  for (int i = 0; i < 16; ++i) {
    __m512i v = _mm512_loadu_si512(table + 16 * i);
    for (int b = 0; b < bytes; ++b)
      _mm_store_si128(
          reinterpret_cast<__m128i*>(t->p[b] + 16 * i),
          _mm512_maskz_cvtepi32_epi8(
              0xFFFF, _mm512_maskz_srli_epi32(0xFFFF, v, static_cast<unsigned>(8 * b))));
  }
}

KV_VBMI void planes16(Planes* t, const uint16_t* table) {
  for (int i = 0; i < 8; ++i) {
    __m512i v = _mm512_loadu_si512(table + 32 * i);
    for (int b = 0; b < 2; ++b)
      _mm256_store_si256(reinterpret_cast<__m256i*>(t->p[b] + 32 * i),
                         _mm512_maskz_cvtepi16_epi8(
                             ~0u, _mm512_maskz_srli_epi16(~0u, v, static_cast<unsigned>(8 * b))));
  }
}

// The next 64 indices of a row (n of them left; none read past the row), in the lane order
// `order` that makes the plane lookups' unpacks come out in pixel order.
KV_VBMI inline __m512i loadIndices(const unsigned char* s, int32_t n, __m512i order) {
  __m512i in = n >= 64 ? _mm512_loadu_si512(s) : _mm512_maskz_loadu_epi8(kvFirstBits(n), s);
  return _mm512_maskz_permutexvar_epi8(~0ull, order, in);
}

// One row of w pixels into 32-bit (bytes 4) or 24-bit (bytes 3) pixels, 64 at a time; the last
// block is masked so nothing past the row is read or written.
KV_VBMI void row32Vbmi(unsigned char* d, const unsigned char* s, int32_t w, const Planes& t,
                       int bytes) {
  const __m512i order = _mm512_load_si512(kOrder32.v), pack24 = _mm512_load_si512(kPack24.v);
  for (int32_t x = 0; x < w; x += 64) {
    int32_t n = w - x;
    __m512i idx = loadIndices(s + x, n, order);
    __m512i p0 = lookPlane(idx, t.p[0]), p1 = lookPlane(idx, t.p[1]);
    __m512i p2 = lookPlane(idx, t.p[2]);
    __m512i p3 = bytes == 4 ? lookPlane(idx, t.p[3]) : _mm512_setzero_si512();
    __m512i l01 = _mm512_unpacklo_epi8(p0, p1), h01 = _mm512_unpackhi_epi8(p0, p1);
    __m512i l23 = _mm512_unpacklo_epi8(p2, p3), h23 = _mm512_unpackhi_epi8(p2, p3);
    __m512i q[4] = {_mm512_unpacklo_epi16(l01, l23), _mm512_unpackhi_epi16(l01, l23),
                    _mm512_unpacklo_epi16(h01, h23), _mm512_unpackhi_epi16(h01, h23)};
    if (bytes == 3 && n >= 64) {
      for (int j = 0; j < 3; ++j)
        _mm512_storeu_si512(
            d + 3 * x + 64 * j,
            _mm512_permutex2var_epi8(q[j], _mm512_load_si512(kPack24Word[j].v), q[j + 1]));
      continue;
    }
    // Blocks past the row's end are not stored at all: in the narrow rectangles of a partial
    // present most rows end in a short block.
    int blocks = n >= 64 ? 4 : (n + 15) / 16;
    for (int k = 0; k < blocks; ++k) {
      int32_t count = std::min(n - 16 * k, 16);  // pixels of q[k] inside the row
      if (bytes == 4) {
        if (count == 16)
          _mm512_storeu_si512(d + 4 * x + 64 * k, q[k]);
        else
          _mm512_mask_storeu_epi32(d + 4 * x + 64 * k, static_cast<__mmask16>(kvFirstBits(count)),
                                   q[k]);
      } else {
        _mm512_mask_storeu_epi8(d + 3 * x + 48 * k, kvFirstBits(3 * count),
                                _mm512_maskz_permutexvar_epi8(~0ull, pack24, q[k]));
      }
    }
  }
}

KV_VBMI void row16Vbmi(unsigned char* d, const unsigned char* s, int32_t w, const Planes& t) {
  const __m512i order = _mm512_load_si512(kOrder16.v);
  for (int32_t x = 0; x < w; x += 64) {
    int32_t n = w - x;
    __m512i idx = loadIndices(s + x, n, order);
    __m512i p0 = lookPlane(idx, t.p[0]), p1 = lookPlane(idx, t.p[1]);
    __m512i lo = _mm512_unpacklo_epi8(p0, p1), hi = _mm512_unpackhi_epi8(p0, p1);
    if (n >= 64) {
      _mm512_storeu_si512(d + 2 * x, lo);
      _mm512_storeu_si512(d + 2 * x + 64, hi);
    } else {
      _mm512_mask_storeu_epi16(d + 2 * x, static_cast<__mmask32>(kvFirstBits(std::min(n, 32))), lo);
      _mm512_mask_storeu_epi16(d + 2 * x + 64,
                               static_cast<__mmask32>(kvFirstBits(std::max(n - 32, 0))), hi);
    }
  }
}

bool vectorRows(int32_t w) { return kLittle && w >= 1 && kvVbmiAllowed(); }

// Rows through the byte planes of the table.
KV_VBMI void rows32Vbmi(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch,
                        int32_t w, int32_t h, const uint32_t* table, int bytes) {
  Planes t;
  planes32(&t, table, bytes);
  for (int32_t y = 0; y < h; ++y)
    row32Vbmi(static_cast<unsigned char*>(dst) + y * dstPitch,
              static_cast<const unsigned char*>(src) + y * srcPitch, w, t, bytes);
}

KV_VBMI void rows16Vbmi(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch,
                        int32_t w, int32_t h, const uint16_t* table) {
  Planes t;
  planes16(&t, table);
  for (int32_t y = 0; y < h; ++y)
    row16Vbmi(static_cast<unsigned char*>(dst) + y * dstPitch,
              static_cast<const unsigned char*>(src) + y * srcPitch, w, t);
}
#endif

// Runs `four` over groups of four pixels where words can be stored whole, then `one` over the rest
// of each row; both get the destination row, the source row and the column.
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
#ifdef KV_VBMI_BUILD
  if (vectorRows(w)) return rows32Vbmi(dst, dstPitch, src, srcPitch, w, h, table, 4);
#endif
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
#ifdef KV_VBMI_BUILD
  if (vectorRows(w)) return rows16Vbmi(dst, dstPitch, src, srcPitch, w, h, table);
#endif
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
#ifdef KV_VBMI_BUILD
  if (vectorRows(w)) return rows32Vbmi(dst, dstPitch, src, srcPitch, w, h, table, 3);
#endif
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
