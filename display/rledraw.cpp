// The run-length drawers. One row walker hands the literal and repeat runs that fall inside the
// drawn columns to a pixel sink; each drawer is the walker with its own sink, so the token logic
// exists once and each sink's loop is compiled for its case.
#include "display/rledraw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "display/ddblit.h"
#include "display/vbmi.h"
#include "platform/bytes.h"

namespace {

constexpr bool kLittle = std::endian::native == std::endian::little;

// Short copies and fills, inline: runs are at most 63 pixels, too short for a library call to
// pay. Each size class stores two overlapping blocks, so no byte loop runs for 4 pixels or more;
// the overlap writes the same bytes twice.
template <size_t N>
inline void move(uint8_t* d, const uint8_t* s) {
  std::memcpy(d, s, N);
}

inline void copyShort(uint8_t* d, const uint8_t* s, uint32_t n) {
  if (n >= 32) {
    move<32>(d, s);
    move<32>(d + n - 32, s + n - 32);
  } else if (n >= 16) {
    move<16>(d, s);
    move<16>(d + n - 16, s + n - 16);
  } else if (n >= 8) {
    move<8>(d, s);
    move<8>(d + n - 8, s + n - 8);
  } else if (n >= 4) {
    move<4>(d, s);
    move<4>(d + n - 4, s + n - 4);
  } else {
    d[0] = s[0];
    if (n > 1) d[1] = s[1];
    if (n > 2) d[2] = s[2];
  }
}

// A block of 16 copies of one byte.
struct Splat {
  uint8_t b[16];
  explicit Splat(uint8_t v) {
    uint64_t w = 0x0101010101010101ull * v;
    std::memcpy(b, &w, 8);
    std::memcpy(b + 8, &w, 8);
  }
};

inline void fillShort(uint8_t* d, uint8_t v, uint32_t n) {
  if (n >= 4) {
    Splat w(v);
    copyShort(d, w.b, n < 16 ? n : 16);
    if (n > 16) {
      if (n > 32) {
        move<16>(d + 16, w.b);
        move<16>(d + n - 32, w.b);
      }
      move<16>(d + n - 16, w.b);
    }
    return;
  }
  d[0] = v;
  if (n > 1) d[1] = v;
  if (n > 2) d[2] = v;
}

inline void put16(uint8_t* p, uint16_t v) {
  if constexpr (kLittle)
    std::memcpy(p, &v, 2);
  else
    kv::putU16(p, v);
}

inline void fill16Short(uint8_t* d, uint16_t v, uint32_t n) {
  if (kLittle && n >= 4) {
    uint64_t w = 0x0001000100010001ull * v;
    uint32_t bytes = 2 * n, k = 0;
    for (; k + 8 <= bytes; k += 8) std::memcpy(d + k, &w, 8);
    if (k < bytes) std::memcpy(d + bytes - 8, &w, 8);
    return;
  }
  for (uint32_t k = 0; k < n; ++k) put16(d + 2 * k, v);
}

// Pixels a token covers and bytes it takes, without branches: skips and runs alternate at random
// in short-run sprites, so tests on the token kind would mispredict.
inline int32_t tokenPixels(uint8_t b) { return b < 0x80 ? b : b & 0x3F; }
inline int32_t tokenBytes(uint8_t b) { return b < 0x80 ? 1 : (b & 0x40) ? 2 : 1 + (b & 0x3F); }

// Byte j of kPrefix[n] is 0xFF for j < n: the first n pixels of a word (little-endian words).
constexpr uint64_t kPrefix[9] = {0,
                                 0xFFull,
                                 0xFFFFull,
                                 0xFFFFFFull,
                                 0xFFFFFFFFull,
                                 0xFFFFFFFFFFull,
                                 0xFFFFFFFFFFFFull,
                                 0xFFFFFFFFFFFFFFull,
                                 ~0ull};

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Sinks that take short runs as words.
template <class Sink>
concept TakesWords = Sink::kWords;

// Walks the tokens of one box row of `boxW` pixels and hands the runs that cover columns
// [col, col + width) to the sink, at offsets counted from column `col`. Returns the tokens of the
// next row. The row passed rleCheck, so the tokens cover exactly boxW pixels. Sinks with kWords
// take a run of at most 8 pixels as one word (`word`) when the eight pixels from its start lie in
// the drawn columns and, for a literal, eight token bytes lie before `end`: the run is then
// blended into the destination word without a branch on its length or kind.
template <class Sink>
[[gnu::always_inline]] inline const uint8_t* walkRow(const uint8_t* p, const uint8_t* end,
                                                     int32_t boxW, int32_t col, int32_t width,
                                                     Sink& sink) {
  if (*p == 0) return p + 1;  // a transparent row
  int32_t x = -col;            // offset of the next token's first pixel
  // Tokens that end before the drawn columns, and the run that reaches into them.
  while (x < 0) {
    uint8_t b = *p;
    int32_t n = tokenPixels(b);
    if (b < 0x80 || x + n <= 0) {
      x += n;
      p += tokenBytes(b);
      continue;
    }
    ++p;
    int32_t from = -x;  // pixels of the run before column `col`
    int32_t take = std::min(n - from, width);
    if (b & 0x40)
      sink.rep(0, *p, static_cast<uint32_t>(take));
    else
      sink.lit(0, p + from, static_cast<uint32_t>(take));
    p += (b & 0x40) ? 1 : n;
    x += n;
  }
  // Tokens that start inside the drawn columns.
  while (x < width) {
    uint8_t b = *p++;
    if (b < 0x80) {
      x += b;
      continue;
    }
    int32_t n = b & 0x3F;
    if constexpr (TakesWords<Sink> && kLittle) {
      if (n <= 8 && x + 8 <= width && p + 8 <= end) {
        // Both readings of the token, chosen without a branch.
        uint64_t lw = load64(p), rw = 0x0101010101010101ull * (lw & 0xFF);
        bool rep = (b & 0x40) != 0;
        sink.word(x, rep ? rw : lw, static_cast<uint32_t>(n));
        p += rep ? 1 : n;
        x += n;
        continue;
      }
    }
    uint32_t take = static_cast<uint32_t>(std::min(n, width - x));
    if (b & 0x40) {
      sink.rep(x, *p, take);
      ++p;
    } else {
      sink.lit(x, p, take);
      p += n;
    }
    x += n;
  }
  // The rest of the row.
  for (int32_t stop = boxW - col; x < stop;) {
    uint8_t b = *p;
    x += tokenPixels(b);
    p += tokenBytes(b);
  }
  return p;
}

// Runs the walker over `rows` rows; the sink's nextRow moves it to the following destination row.
template <class Sink>
[[gnu::always_inline]] inline void walkRows(const uint8_t* p, const uint8_t* end, int32_t boxW,
                                            int32_t col, int32_t width, int32_t rows,
                                            Sink& sink) {
  for (int32_t r = 0; r < rows; ++r) {
    p = walkRow(p, end, boxW, col, width, sink);
    sink.nextRow();
  }
}

struct Rows {
  static constexpr bool kWords = false;
  uint8_t* dst;
  ptrdiff_t pitch;
  void nextRow() { dst += pitch; }
};

struct MaskRows {
  const uint8_t* mask;
  ptrdiff_t stride;
  int32_t x;
  bool on(int32_t at) const {
    int32_t mx = x + at;
    return (mask[mx >> 3] & (0x80 >> (mx & 7))) != 0;
  }
  // The eight bits of the mask columns from x + at, the first in bit 7. Reads the next byte only
  // when the eight columns reach into it, so only bytes of drawn columns are read.
  unsigned eight(int32_t at) const {
    int32_t mx = x + at, sh = mx & 7;
    const uint8_t* q = mask + (mx >> 3);
    unsigned v = static_cast<unsigned>(q[0]) << sh;
    if (sh != 0) v |= q[1] >> (8 - sh);
    return v & 0xFF;
  }
  void nextRow() { mask += stride; }
};

// Byte j of kSelect[bits] is 0xFF when bit 7 - j of `bits` is set: eight mask bits as a byte
// select of eight pixels in memory order (little-endian words).
struct SelectTable {
  uint64_t v[256];
  SelectTable() {
    for (unsigned bits = 0; bits < 256; ++bits) {
      v[bits] = 0;
      for (int j = 0; j < 8; ++j)
        if ((bits & (0x80u >> j)) != 0) v[bits] |= uint64_t{0xFF} << (8 * j);
    }
  }
};
const SelectTable kSelect;

// Eight translated pixels in one word.
inline uint64_t map8(const uint8_t* xlat, uint64_t v) {
  auto at = [&](int j) { return uint64_t{xlat[(v >> (8 * j)) & 0xFF]} << (8 * j); };
  return (at(0) | at(1)) | (at(2) | at(3)) | ((at(4) | at(5)) | (at(6) | at(7)));
}

// Blends the first n bytes of w into the destination word at `at`.
inline void blend8(uint8_t* d, uint64_t w, uint64_t sel) {
  store64(d, (w & sel) | (load64(d) & ~sel));
}

// Short runs are stored exactly rather than blended as words: blending reads the destination
// word the previous run's store overlaps, which stalls store forwarding.
struct Plain8 : Rows {
  void lit(int32_t at, const uint8_t* s, uint32_t n) { copyShort(dst + at, s, n); }
  void rep(int32_t at, uint8_t v, uint32_t n) { fillShort(dst + at, v, n); }
};

// Through a translation table.
struct Table8 : Rows {
  const uint8_t* xlat;
  void lit(int32_t at, const uint8_t* s, uint32_t n) {
    uint8_t* d = dst + at;
    for (uint32_t k = 0; k < n; ++k) d[k] = xlat[s[k]];
  }
  void rep(int32_t at, uint8_t v, uint32_t n) { fillShort(dst + at, xlat[v], n); }
};

// Under a mask, with a translation table or without. Eight pixels at a time are blended by a
// byte select built from eight mask bits; a checkerboard row (all its mask bytes 0xAA, or all
// 0x55) uses a fixed select and reads no mask.
template <bool Table>
struct Masked8 : Rows {
  static constexpr bool kWords = true;
  const uint8_t* xlat;
  MaskRows m;
  int parity = -1;  // the drawn mask-column parity of a checkerboard row, or -1
  uint8_t map(uint8_t v) const { return Table ? xlat[v] : v; }
  uint64_t select(int32_t at) const {
    if (parity < 0) return kSelect.v[m.eight(at)];
    // Columns of the drawn parity, counted from this word's first mask column.
    return ((m.x + at) & 1) == parity ? 0x00FF00FF00FF00FFull : 0xFF00FF00FF00FF00ull;
  }
  bool on(int32_t at) const { return parity < 0 ? m.on(at) : ((m.x + at) & 1) == parity; }
  template <class Word, class Pixel>
  void blend(int32_t at, uint32_t n, Word&& word, Pixel&& pixel) {
    uint8_t* d = dst + at;
    uint32_t k = 0;
    if constexpr (kLittle)
      for (; k + 8 <= n; k += 8) {
        uint64_t sel = select(at + static_cast<int32_t>(k));
        store64(d + k, (word(k) & sel) | (load64(d + k) & ~sel));
      }
    for (; k < n; ++k) {  // without a branch: mask bits are as good as random
      uint8_t keep = -static_cast<uint8_t>(!on(at + static_cast<int32_t>(k)));
      d[k] = static_cast<uint8_t>((pixel(k) & ~keep) | (d[k] & keep));
    }
  }
  void lit(int32_t at, const uint8_t* s, uint32_t n) {
    blend(
        at, n,
        [&](uint32_t k) { return Table ? map8(xlat, load64(s + k)) : load64(s + k); },
        [&](uint32_t k) { return map(s[k]); });
  }
  void word(int32_t at, uint64_t w, uint32_t n) {
    blend8(dst + at, Table ? map8(xlat, w) : w, kPrefix[n] & select(at));
  }
  void rep(int32_t at, uint8_t v, uint32_t n) {
    uint8_t c = map(v);
    uint64_t w = 0x0101010101010101ull * c;
    blend(at, n, [&](uint32_t) { return w; }, [&](uint32_t) { return c; });
  }
  // Looks at the mask bytes of the coming row.
  void classify(int32_t width) {
    const uint8_t* first = m.mask + (m.x >> 3);
    const uint8_t* last = m.mask + ((m.x + width - 1) >> 3);
    uint8_t b = *first;
    parity = -1;
    if (b != 0xAA && b != 0x55) return;
    for (const uint8_t* q = first + 1; q <= last; ++q)
      if (*q != b) return;
    parity = b == 0xAA ? 0 : 1;  // 0xAA sets the bits of even mask columns
  }
  void nextRow() {
    Rows::nextRow();
    m.nextRow();
  }
};

// Four mask bits (the first in bit 3) as a select of four 16-bit pixels.
constexpr uint64_t select16(unsigned bits) {
  uint64_t v = 0;
  for (int j = 0; j < 4; ++j)
    if ((bits & (8u >> j)) != 0) v |= uint64_t{0xFFFF} << (16 * j);
  return v;
}
constexpr uint64_t kSelect16[16] = {
    select16(0), select16(1), select16(2),  select16(3),  select16(4),  select16(5),
    select16(6), select16(7), select16(8),  select16(9),  select16(10), select16(11),
    select16(12), select16(13), select16(14), select16(15)};

template <bool Mask>
struct Table16 : Rows {
  const uint16_t* table;
  MaskRows m;
  uint64_t four(const uint8_t* s) const {
    return uint64_t{table[s[0]]} | uint64_t{table[s[1]]} << 16 | uint64_t{table[s[2]]} << 32 |
           uint64_t{table[s[3]]} << 48;
  }
  // Eight pixels from eight words of four: `word(k)` gives pixels k .. k + 3.
  template <class Word>
  void eights(uint8_t* d, int32_t at, uint32_t& k, uint32_t n, Word&& word) {
    if constexpr (kLittle) {
      if (!Mask) {
        for (; k + 4 <= n; k += 4) store64(d + 2 * k, word(k));
        return;
      }
      for (; k + 8 <= n; k += 8) {
        unsigned bits = m.eight(at + static_cast<int32_t>(k));
        uint64_t lo = kSelect16[bits >> 4], hi = kSelect16[bits & 15];
        store64(d + 2 * k, (word(k) & lo) | (load64(d + 2 * k) & ~lo));
        store64(d + 2 * k + 8, (word(k + 4) & hi) | (load64(d + 2 * k + 8) & ~hi));
      }
    }
  }
  void lit(int32_t at, const uint8_t* s, uint32_t n) {
    uint8_t* d = dst + 2 * static_cast<ptrdiff_t>(at);
    uint32_t k = 0;
    eights(d, at, k, n, [&](uint32_t i) { return four(s + i); });
    for (; k < n; ++k)
      if (!Mask || m.on(at + static_cast<int32_t>(k))) put16(d + 2 * k, table[s[k]]);
  }
  void rep(int32_t at, uint8_t v, uint32_t n) {
    uint8_t* d = dst + 2 * static_cast<ptrdiff_t>(at);
    if (!Mask) {
      fill16Short(d, table[v], n);
      return;
    }
    uint64_t w = 0x0001000100010001ull * table[v];
    uint32_t k = 0;
    eights(d, at, k, n, [&](uint32_t) { return w; });
    for (; k < n; ++k)
      if (m.on(at + static_cast<int32_t>(k))) put16(d + 2 * k, table[v]);
  }
  void nextRow() {
    Rows::nextRow();
    if (Mask) m.nextRow();
  }
};

struct Cluster8 : Rows {
  const uint8_t* cluster;
  int32_t first, count;
  bool range;  // a sprite of cluster mode 1
  const uint8_t* xlat;
  const uint8_t* maskBits;
  MaskRows m;
  void pixel(int32_t at, uint8_t v) {
    if (maskBits != nullptr && !m.on(at)) return;
    uint8_t& d = dst[at];
    if (cluster != nullptr) {
      if (range && v >= first && v - first < count) {
        d = cluster[(v - first) * 256 + d];
        return;
      }
      if (!range && v == first) {
        d = cluster[d];
        return;
      }
    }
    d = xlat != nullptr ? xlat[v] : v;
  }
  void lit(int32_t at, const uint8_t* s, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) pixel(at + static_cast<int32_t>(k), s[k]);
  }
  void rep(int32_t at, uint8_t v, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) pixel(at + static_cast<int32_t>(k), v);
  }
  void nextRow() {
    Rows::nextRow();
    if (maskBits != nullptr) m.nextRow();
  }
};

struct Noise8 : Rows {
  const uint8_t* scratch;
  ptrdiff_t scratchPitch;
  const ptrdiff_t* offsets;  // 31 of them
  int next = 0;
  void pixel(int32_t at) {
    dst[at] = scratch[at + offsets[next]];
    if (++next == 31) next = 0;
  }
  void lit(int32_t at, const uint8_t*, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) pixel(at + static_cast<int32_t>(k));
  }
  void rep(int32_t at, uint8_t, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) pixel(at + static_cast<int32_t>(k));
  }
  void nextRow() {
    Rows::nextRow();
    scratch += scratchPitch;
  }
};

#ifdef KV_VBMI_BUILD
// The vector loops. A run is one masked load and one masked store whatever its length; a repeat
// is its byte broadcast, chosen against a literal without a branch (they mix at random in sprites
// of short runs); the part of a run outside the drawn columns falls out of the store mask. Each
// token's length decides where the next one starts, so a walk is a chain of dependent loads: the
// rows are drawn as up to kLanes independent walks stepped in turn, whose chains overlap. The row
// index gives the tokens of every 16th row; the drawn rows split there into lanes of consecutive
// rows.
constexpr int kLanes = 4;

struct Lanes {
  int count = 1;
  const uint8_t* p[kLanes] = {};
  int32_t skip[kLanes] = {};  // rows from the first drawn row to the lane's first
  int32_t rows[kLanes] = {};
  static Lanes one(const uint8_t* p, int32_t rows) {
    Lanes l;
    l.p[0] = p;
    l.rows[0] = rows;
    return l;
  }
};

// Lanes for box rows [row, row + rows) of a sprite whose row `row` starts at `first`, cut at the
// indexed rows nearest to equal shares.
Lanes splitLanes(const RleSprite* s, const RleHeader& h, const uint8_t* first, int32_t row,
                 int32_t rows) {
  Lanes l = Lanes::one(first, rows);
  int32_t indexed = 16 * rleIndexCount(h.layout);  // the last indexed row
  const unsigned char* index = rleBytes(s) + RLE_HEADER_SIZE;
  int32_t at = row;  // the current lane's first row
  for (int j = 1; j < kLanes; ++j) {
    int64_t target = row + int64_t{rows} * j / kLanes;
    auto cut = static_cast<int32_t>(std::min<int64_t>((target + 8) / 16 * 16, indexed));
    if (cut <= at || cut >= row + rows || cut < 16) continue;
    l.rows[l.count - 1] = cut - at;
    l.p[l.count] = index + kv::getU16(index + 2 * (cut / 16 - 1));
    l.skip[l.count] = cut - row;
    l.rows[l.count] = row + rows - cut;
    ++l.count;
    at = cut;
  }
  return l;
}

// One walk: its next token, that token's first pixel counted from the first drawn column, the
// destination and mask rows, and the rows left.
struct LaneState {
  const uint8_t* p;
  uint8_t* d;
  const uint8_t* m;
  int32_t x, rows;
};

// What the walks share. Held by value, so the compiler keeps it in registers across the stores.
struct VecDraw {
  ptrdiff_t pitch, maskStride;
  int32_t boxW, col, width, maskX;
  __m512i next;  // byte i + 1 to byte i
};

// The mask bits of mask columns [mx, mx + n) of a row as a store mask (the first in bit 0); only
// the mask bytes of those columns are read.
KV_VBMI inline uint64_t maskBits(const uint8_t* row, int32_t mx, int32_t n) {
  int32_t first = mx >> 3;
  int32_t bytes = n > 0 ? ((mx + n - 1) >> 3) - first + 1 : 0;
  __m128i raw = _mm_maskz_loadu_epi8(static_cast<__mmask16>(_bzhi_u32(0xFFFF, bytes)), row + first);
  // Mask bytes hold their first column in bit 7: reverse the bits of each byte.
  __m128i rev = _mm_gf2p8affine_epi64_epi8(raw, _mm_set1_epi64x(0x8040201008040201ll), 0);
  auto lo = static_cast<uint64_t>(_mm_cvtsi128_si64(rev));
  auto hi = static_cast<uint64_t>(_mm_extract_epi64(rev, 1));
  int sh = mx & 7;
  return lo >> sh | (hi << 1) << (63 - sh);
}

// Pixel writers of the vector loops: put() stores the pixels of 64 indices at destination pixel
// `at` under a store mask (a bit a pixel, the first in bit 0).
struct Put8 {
  KV_VBMI void put(uint8_t* d, int32_t at, __m512i idx, uint64_t store) const {
    _mm512_mask_storeu_epi8(d + at, store, idx);
  }
};

// Through a translation table.
struct PutXlat8 {
  KvTable256 table;
  KV_VBMI void put(uint8_t* d, int32_t at, __m512i idx, uint64_t store) const {
    _mm512_mask_storeu_epi8(d + at, store, table.look(idx));
  }
};

// 16-bit pixels through a table, looked up as its low and high byte planes and interleaved. The
// unpacks interleave within 16-byte lanes: the indices are first put in the order that makes
// their results come out in pixel order.
struct Put16 {
  KvTable256 low, high;
  __m512i order;
  KV_VBMI void put(uint8_t* d, int32_t at, __m512i idx, uint64_t store) const {
    idx = _mm512_maskz_permutexvar_epi8(~0ull, order, idx);
    __m512i lo = low.look(idx), hi = high.look(idx);
    uint8_t* to = d + 2 * static_cast<ptrdiff_t>(at);
    _mm512_mask_storeu_epi16(to, static_cast<__mmask32>(store), _mm512_unpacklo_epi8(lo, hi));
    if (store >> 32 != 0)
      _mm512_mask_storeu_epi16(to + 64, static_cast<__mmask32>(store >> 32),
                               _mm512_unpackhi_epi8(lo, hi));
  }
};

// The byte planes of a 16-bit pixel table, and the index order for Put16.
struct Planes16 {
  uint8_t low[256], high[256], order[64];
  explicit Planes16(const uint16_t* table) {
    for (int i = 0; i < 256; ++i) {
      low[i] = static_cast<uint8_t>(table[i]);
      high[i] = static_cast<uint8_t>(table[i] >> 8);
    }
    // Unpacks of lane k give pixels 16k .. 16k + 7 (low) and 32 + 16k .. (high), 8 a lane each.
    for (int p = 0; p < 64; ++p) {
      int lane = p / 16, within = p % 16;
      order[p] = static_cast<uint8_t>(within < 8 ? 8 * lane + within : 32 + 8 * lane + within - 8);
    }
  }
};

// Stores the part of the walk's run of n pixels (a repeat: of one byte) that lies in the drawn
// columns.
template <class Put, bool Mask, bool Clip>
[[gnu::always_inline]] KV_VBMI inline void laneRun(const LaneState& s, const VecDraw& v,
                                                   const Put& put, int32_t n, bool rep) {
  if (Clip && (s.x >= v.width || s.x + n <= 0)) return;
  int32_t lo = s.x, count = n;
  if (Clip) {
    lo = std::max(s.x, 0);
    count = std::min(s.x + n, v.width) - lo;
  }
  uint64_t store = _bzhi_u64(~0ull, static_cast<unsigned>(count));
  const uint8_t* src = s.p + 1 + (rep ? 0 : lo - s.x);
  __m512i px = _mm512_maskz_loadu_epi8(rep ? store & 1 : store, src);
  px = _mm512_mask_permutexvar_epi8(px, rep ? ~0ull : 0, _mm512_setzero_si512(), px);
  if (Mask) store &= maskBits(s.m, v.maskX + lo, count);
  put.put(s.d, lo, px, store);
}

// One token of a walk; `Clip`: the drawn columns are not the whole row.
template <class Put, bool Mask, bool Clip>
[[gnu::always_inline]] KV_VBMI inline void laneStep(LaneState& s, const VecDraw& v,
                                                    const Put& put) {
  uint32_t b = *s.p;
  if (b < 0x80) {
    s.x += b != 0 ? static_cast<int32_t>(b) : v.boxW;  // 0x00: the whole row is transparent
    ++s.p;
  } else if (b == 0xBF) {
    // A full literal, the run of wide opaque rows. The walk moves on by a constant, so the next
    // token's load need not wait for this one. Wholly drawn, its 64 bytes are loaded whole and
    // moved down one byte.
    if (!Clip || (s.x >= 0 && s.x + 63 <= v.width)) {
      __m512i px = _mm512_maskz_permutexvar_epi8(~0ull, v.next, _mm512_loadu_si512(s.p));
      uint64_t store = kvFirstBits(63);
      if (Mask) store &= maskBits(s.m, v.maskX + s.x, 63);
      put.put(s.d, s.x, px, store);
    } else {
      laneRun<Put, Mask, Clip>(s, v, put, 63, false);
    }
    s.p += 64;
    s.x += 63;
  } else {
    auto n = static_cast<int32_t>(b & 0x3F);
    bool rep = b >= 0xC0;
    laneRun<Put, Mask, Clip>(s, v, put, n, rep);
    s.p += rep ? 2 : 1 + n;
    s.x += n;
  }
  if (s.x >= v.boxW - v.col) {  // the next row
    s.x = -v.col;
    s.d += v.pitch;
    if (Mask) s.m += v.maskStride;
    --s.rows;
  }
}

template <class Put, bool Mask, bool Clip>
[[gnu::always_inline]] KV_VBMI inline void laneFinish(LaneState& s, const VecDraw& v,
                                                      const Put& put) {
  while (s.rows > 0) laneStep<Put, Mask, Clip>(s, v, put);
}

template <class Put, bool Mask, bool Clip, size_t... I>
KV_VBMI void walkLanesV(const LaneState (&start)[kLanes], VecDraw v, Put put,
                        std::index_sequence<I...>) {
  LaneState s[sizeof...(I)] = {start[I]...};
  while (((s[I].rows > 0) && ...)) (laneStep<Put, Mask, Clip>(s[I], v, put), ...);
  (laneFinish<Put, Mask, Clip>(s[I], v, put), ...);
}

template <class Put, bool Mask, bool Clip>
KV_VBMI void walkLanesV(int count, const LaneState (&start)[kLanes], const VecDraw& v,
                        const Put& put) {
  switch (count) {
    case 1: return walkLanesV<Put, Mask, Clip>(start, v, put, std::make_index_sequence<1>());
    case 2: return walkLanesV<Put, Mask, Clip>(start, v, put, std::make_index_sequence<2>());
    case 3: return walkLanesV<Put, Mask, Clip>(start, v, put, std::make_index_sequence<3>());
    default: return walkLanesV<Put, Mask, Clip>(start, v, put, std::make_index_sequence<4>());
  }
}

// The lanes' rows of `bw` from column `col`, `width` wide, through the pixel writer; the mask (when
// given) at row maskY and column maskX for the first drawn pixel.
template <class Put>
KV_VBMI void drawVbmi(uint8_t* dst, ptrdiff_t pitch, const Lanes& l, int32_t bw, int32_t col,
                      int32_t width, const Put& put, const uint8_t* mask, ptrdiff_t maskStride,
                      int32_t maskX, int32_t maskY) {
  alignas(64) uint8_t next[64];
  for (int i = 0; i < 64; ++i) next[i] = static_cast<uint8_t>((i + 1) & 63);
  VecDraw v{pitch, maskStride, bw, col, width, maskX, _mm512_load_si512(next)};
  LaneState start[kLanes] = {};
  for (int i = 0; i < l.count; ++i)
    start[i] = LaneState{l.p[i], dst + l.skip[i] * pitch,
                         mask != nullptr ? mask + (maskY + l.skip[i]) * maskStride : nullptr, -col,
                         l.rows[i]};
  bool clip = col != 0 || width != bw;
  if (mask == nullptr) {
    if (clip)
      walkLanesV<Put, false, true>(l.count, start, v, put);
    else
      walkLanesV<Put, false, false>(l.count, start, v, put);
  } else {
    if (clip)
      walkLanesV<Put, true, true>(l.count, start, v, put);
    else
      walkLanesV<Put, true, false>(l.count, start, v, put);
  }
}

// The 8-bit drawers through the vector loops.
KV_VBMI void drawEx8Vbmi(uint8_t* dst, ptrdiff_t pitch, const Lanes& l, int32_t bw, int32_t col,
                         int32_t width, const uint8_t* xlat, const uint8_t* mask,
                         ptrdiff_t maskStride, int32_t maskX, int32_t maskY) {
  if (xlat == nullptr)
    drawVbmi(dst, pitch, l, bw, col, width, Put8{}, mask, maskStride, maskX, maskY);
  else
    drawVbmi(dst, pitch, l, bw, col, width, PutXlat8{KvTable256(xlat)}, mask, maskStride, maskX,
             maskY);
}

KV_VBMI void drawEx16Vbmi(uint8_t* dst, ptrdiff_t pitch, const Lanes& l, int32_t bw, int32_t col,
                          int32_t width, const uint16_t* table, const uint8_t* mask,
                          ptrdiff_t maskStride, int32_t maskX, int32_t maskY) {
  Planes16 planes(table);
  drawVbmi(dst, pitch, l, bw, col, width,
           Put16{KvTable256(planes.low), KvTable256(planes.high),
                 _mm512_loadu_si512(planes.order)},
           mask, maskStride, maskX, maskY);
}

// Lanes write rows out of order: only rows that do not overlap in memory are split.
Lanes lanesFor(const RleSprite* s, const RleHeader& h, const uint8_t* first, int32_t row,
               int32_t rows, int32_t width, ptrdiff_t pitch, int pixelBytes) {
  if ((pitch < 0 ? -pitch : pitch) < ptrdiff_t{width} * pixelBytes) return Lanes::one(first, rows);
  return splitLanes(s, h, first, row, rows);
}
#endif

// The part of the box a drawer was asked for, and how far its destination and mask moved.
struct Area {
  int32_t col, row, width, rows;
  int32_t dx = 0, dy = 0;
  RleHeader h;  // the sprite's
};

bool cutToBox(const RleSprite* s, int32_t col, int32_t row, int32_t width, int32_t rows,
              Area* a) {
  RleHeader h = rleReadHeader(s);
  int64_t c0 = std::max<int64_t>(col, 0), r0 = std::max<int64_t>(row, 0);
  int64_t c1 = std::min<int64_t>(int64_t{col} + width, h.width);
  int64_t r1 = std::min<int64_t>(int64_t{row} + rows, h.height);
  if (c0 >= c1 || r0 >= r1) return false;
  *a = Area{static_cast<int32_t>(c0), static_cast<int32_t>(r0), static_cast<int32_t>(c1 - c0),
            static_cast<int32_t>(r1 - r0), static_cast<int32_t>(c0 - col),
            static_cast<int32_t>(r0 - row), h};
  return true;
}

thread_local uint32_t t_noise = 1;

// The noise generator: the classic linear congruential step, 15 bits out.
int noiseNext() {
  t_noise = t_noise * 214013u + 2531011u;
  return static_cast<int>((t_noise >> 16) & 0x7FFF);
}

}  // namespace

void rleNoiseSeed(uint32_t seed) { t_noise = seed; }

const unsigned char* rleRowPtr(const RleSprite* s, int32_t row) {
  const unsigned char* base = rleBytes(s);
  RleHeader h = rleReadHeader(s);
  int n = rleIndexCount(h.layout);
  if (row >= h.height) return base + h.size;
  const unsigned char* p = rleRows(s);
  int32_t rest = row < 1 ? 0 : row;
  if (row >= 16 && n > 0) {
    int k = std::min(row / 16, n);
    p = base + RLE_HEADER_SIZE + kv::getU16(base + RLE_HEADER_SIZE + 2 * (k - 1));
    rest = row - 16 * k;
  }
  struct Skip {
    void lit(int32_t, const uint8_t*, uint32_t) {}
    void rep(int32_t, uint8_t, uint32_t) {}
  } none;
  for (int32_t r = 0; r < rest; ++r) p = walkRow(p, p, h.width, 0, 0, none);
  return p;
}

int rleHitTest(const RleSprite* s, int32_t x, int32_t row) {
  RleHeader h = rleReadHeader(s);
  if (x < 0 || row < 0 || x >= h.width || row >= h.height) return 0;
  struct Hit {
    bool opaque = false;
    void lit(int32_t, const uint8_t*, uint32_t) { opaque = true; }
    void rep(int32_t, uint8_t, uint32_t) { opaque = true; }
  } hit;
  const uint8_t* at = rleRowPtr(s, row);
  walkRow(at, at, h.width, x, 1, hit);
  return hit.opaque ? 1 : 0;
}

void rleDraw8(uint8_t* dst, ptrdiff_t pitch, const unsigned char* tokens, int32_t width,
              int32_t rows) {
  if (width < 1) return;
#ifdef KV_VBMI_BUILD
  if (kvVbmiAllowed())
    return drawEx8Vbmi(dst, pitch, Lanes::one(tokens, rows), width, 0, width, nullptr, nullptr, 0,
                       0, 0);
#endif
  Plain8 sink{{dst, pitch}};
  walkRows(tokens, tokens, width, 0, width, rows, sink);
}

void rleDraw8Clip(uint8_t* dst, ptrdiff_t pitch, const unsigned char* tokens, int32_t boxWidth,
                  int32_t startCol, int32_t width, int32_t rows) {
  int64_t c0 = std::max<int64_t>(startCol, 0);
  int64_t c1 = std::min<int64_t>(int64_t{startCol} + width, boxWidth);
  if (c0 >= c1) return;
#ifdef KV_VBMI_BUILD
  if (kvVbmiAllowed())
    return drawEx8Vbmi(dst + (c0 - startCol), pitch, Lanes::one(tokens, rows), boxWidth,
                       static_cast<int32_t>(c0), static_cast<int32_t>(c1 - c0), nullptr, nullptr,
                       0, 0, 0);
#endif
  Plain8 sink{{dst + (c0 - startCol), pitch}};
  walkRows(tokens, tokens, boxWidth, static_cast<int32_t>(c0), static_cast<int32_t>(c1 - c0), rows, sink);
}

namespace {

// rleDrawMasked8 with the end of the tokens known (a sprite's), so short literals may be read as
// words.
void drawMasked8(uint8_t* dst, ptrdiff_t pitch, const unsigned char* tokens,
                 const unsigned char* end, int32_t width, int32_t rows, const uint8_t* mask,
                 ptrdiff_t maskStride, int32_t maskX, int32_t maskY) {
  if (width < 1) return;
#ifdef KV_VBMI_BUILD
  if (kvVbmiAllowed())
    return drawEx8Vbmi(dst, pitch, Lanes::one(tokens, rows), width, 0, width, nullptr, mask,
                       maskStride, maskX, maskY);
#endif
  Masked8<false> sink{{dst, pitch}, nullptr, {mask + maskY * maskStride, maskStride, maskX}};
  const uint8_t* p = tokens;
  for (int32_t r = 0; r < rows; ++r) {
    sink.classify(width);
    p = walkRow(p, end, width, 0, width, sink);
    sink.nextRow();
  }
}

const uint8_t* spriteEnd(const RleSprite* s) { return rleBytes(s) + rleReadHeader(s).size; }

}  // namespace

void rleDrawMasked8(uint8_t* dst, ptrdiff_t pitch, const unsigned char* tokens, int32_t width,
                    int32_t rows, const uint8_t* mask, ptrdiff_t maskStride, int32_t maskX,
                    int32_t maskY) {
  drawMasked8(dst, pitch, tokens, tokens, width, rows, mask, maskStride, maskX, maskY);
}

void rleDrawEx8(uint8_t* dst, ptrdiff_t pitch, const RleSprite* s, int32_t startCol,
                int32_t startRow, int32_t width, int32_t rows, const uint8_t* xlat,
                const uint8_t* mask, ptrdiff_t maskStride, int32_t maskX, int32_t maskY) {
  Area a;
  if (!cutToBox(s, startCol, startRow, width, rows, &a)) return;
  dst += a.dx + a.dy * pitch;
  maskX += a.dx;
  maskY += a.dy;
  const uint8_t* p = rleRowPtr(s, a.row);
  int32_t bw = a.h.width;
  const uint8_t* end = rleBytes(s) + a.h.size;
  bool full = a.col == 0 && a.width == bw;
#ifdef KV_VBMI_BUILD
  if (kvVbmiAllowed())
    return drawEx8Vbmi(dst, pitch, lanesFor(s, a.h, p, a.row, a.rows, a.width, pitch, 1), bw,
                       a.col, a.width, xlat, mask, maskStride, maskX, maskY);
#endif
  if (xlat == nullptr && mask == nullptr) {
    Plain8 sink{{dst, pitch}};
    walkRows(p, end, bw, a.col, a.width, a.rows, sink);
  } else if (xlat == nullptr && full) {
    drawMasked8(dst, pitch, p, end, bw, a.rows, mask, maskStride, maskX, maskY);
  } else if (mask == nullptr) {
    Table8 sink{{dst, pitch}, xlat};
    walkRows(p, end, bw, a.col, a.width, a.rows, sink);
  } else {
    MaskRows m{mask + maskY * maskStride, maskStride, maskX};
    if (xlat == nullptr) {
      Masked8<false> sink{{dst, pitch}, nullptr, m};
      walkRows(p, end, bw, a.col, a.width, a.rows, sink);
    } else {
      Masked8<true> sink{{dst, pitch}, xlat, m};
      walkRows(p, end, bw, a.col, a.width, a.rows, sink);
    }
  }
}

void rleDrawEx16(uint8_t* dst, ptrdiff_t pitch, const RleSprite* s, int32_t startCol,
                 int32_t startRow, int32_t width, int32_t rows, const uint16_t* table,
                 const uint8_t* mask, ptrdiff_t maskStride, int32_t maskX, int32_t maskY) {
  Area a;
  if (!cutToBox(s, startCol, startRow, width, rows, &a)) return;
  dst += 2 * static_cast<ptrdiff_t>(a.dx) + a.dy * pitch;
  const uint8_t* p = rleRowPtr(s, a.row);
  int32_t bw = a.h.width;
  const uint8_t* end = rleBytes(s) + a.h.size;
#ifdef KV_VBMI_BUILD
  if (kvVbmiAllowed())
    return drawEx16Vbmi(dst, pitch, lanesFor(s, a.h, p, a.row, a.rows, a.width, pitch, 2), bw,
                        a.col, a.width, table, mask, maskStride, maskX + a.dx, maskY + a.dy);
#endif
  if (mask == nullptr) {
    Table16<false> sink{{dst, pitch}, table, {}};
    walkRows(p, end, bw, a.col, a.width, a.rows, sink);
  } else {
    Table16<true> sink{{dst, pitch}, table,
                       {mask + (maskY + a.dy) * maskStride, maskStride, maskX + a.dx}};
    walkRows(p, end, bw, a.col, a.width, a.rows, sink);
  }
}

void rleDrawCluster(uint8_t* dst, ptrdiff_t pitch, const RleSprite* s, int32_t startCol,
                    int32_t startRow, int32_t width, int32_t rows, const uint8_t* clusterTable,
                    int32_t first, int32_t count, const uint8_t* xlat, const uint8_t* mask,
                    ptrdiff_t maskStride, int32_t maskX, int32_t maskY) {
  Area a;
  if (!cutToBox(s, startCol, startRow, width, rows, &a)) return;
  dst += a.dx + a.dy * pitch;
  RleHeader h = rleReadHeader(s);
  Cluster8 sink{{dst, pitch},
                clusterTable,
                first,
                count,
                rleClusterMode(h.layout) == RLE_CLUSTER_RANGE,
                xlat,
                mask,
                {mask != nullptr ? mask + (maskY + a.dy) * maskStride : nullptr, maskStride,
                 maskX + a.dx}};
  walkRows(rleRowPtr(s, a.row), spriteEnd(s), h.width, a.col, a.width, a.rows, sink);
}

void rleDrawNoise(uint8_t* dst, ptrdiff_t pitch, const uint8_t* scratch, ptrdiff_t scratchPitch,
                  const RleSprite* s, int32_t startCol, int32_t startRow, int32_t width,
                  int32_t rows, int32_t strength) {
  Area a;
  if (!cutToBox(s, startCol, startRow, width, rows, &a)) return;
  if (a.width < 3 || a.rows < 3) return;
  int64_t f = 2 * int64_t{std::max(strength, 0)} + 1;
  if (f >= a.width || f >= a.rows) f = 3;
  auto span = static_cast<int32_t>(f), margin = (span - 1) / 2;
  ptrdiff_t offsets[31];
  for (ptrdiff_t& o : offsets) {
    int dx = noiseNext() % span;
    int dy = noiseNext() % span;
    o = dx + (dy - margin) * scratchPitch - margin;
  }
  dst += a.dx + a.dy * pitch;
  scratch += a.dx + a.dy * scratchPitch;
  // Rows and columns margin .. margin + size - span of the drawn area.
  Noise8 sink{{dst + margin + margin * pitch, pitch},
              scratch + margin + margin * scratchPitch,
              scratchPitch,
              offsets};
  int32_t innerW = a.width - span + 1, innerRows = a.rows - span + 1;
  walkRows(rleRowPtr(s, a.row + margin), spriteEnd(s), rleReadHeader(s).width, a.col + margin, innerW,
           innerRows, sink);
}

int rleDrawToDib(Dib* dib, void* bits, int32_t x, int32_t y, const RleSprite* s) {
  return excGuard(EXC_HERE, "rleDrawToDib", [&]() -> int {
    if (dibBitCount(dib) != 8) EXC_THROW(DIB_ERR_DEPTH);
    RleHeader h = rleReadHeader(s);
    DibRect box{static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + h.x, INT32_MIN, INT32_MAX)),
                static_cast<int32_t>(std::clamp<int64_t>(int64_t{y} + h.y, INT32_MIN, INT32_MAX)),
                h.width, h.height};
    DibRect image{0, 0, dibWidth(dib), static_cast<int32_t>(dibRows(dib))};
    DibRect r;
    if (!ddRectIsect(&r, &box, &image)) return 0;
    auto stride = static_cast<ptrdiff_t>(dibStrideOf(dib));
    ptrdiff_t down = dibHeight(dib) < 0 ? stride : -stride;
    rleDrawEx8(dibPixelPtr(dib, bits, r.x, r.y), down, s, static_cast<int32_t>(r.x - int64_t{box.x}),
               static_cast<int32_t>(r.y - int64_t{box.y}), r.w, r.h, nullptr, nullptr, 0, 0, 0);
    return 0;
  });
}

int ddDrawSprite(DdDisplay* d, int32_t x, int32_t y, const RleSprite* s, int32_t srcX,
                 int32_t srcY, int32_t width, int32_t height) {
  if (ddSuspended(d) || !d->work || width <= 0 || height <= 0) return 0;
  if (d->workDepth != 8 && d->workDepth != 16) return 0;  // no sprite loops for deeper pixels
  return excGuard(EXC_HERE, "ddDrawSprite", [&]() -> int {
    DdSerial serial(d);
    RleHeader h = rleReadHeader(s);
    // The asked rectangle cut to the box, in full-image coordinates.
    int64_t l = std::max<int64_t>(srcX, h.x), t = std::max<int64_t>(srcY, h.y);
    int64_t r = std::min<int64_t>(int64_t{srcX} + width, int64_t{h.x} + h.width);
    int64_t b = std::min<int64_t>(int64_t{srcY} + height, int64_t{h.y} + h.height);
    if (l >= r || t >= b) return 0;
    // Where it lands, cut to the clip rectangle.
    int64_t dx = int64_t{x} + d->originX + (l - srcX), dy = int64_t{y} + d->originY + (t - srcY);
    DdRect to;
    if (!ddCut(&to, dx, dy, r - l, b - t, d->clip)) return 0;
    int32_t col = static_cast<int32_t>(l - h.x + (to.left - dx));
    int32_t row = static_cast<int32_t>(t - h.y + (to.top - dy));
    if (d->workDepth == 16 && !d->pixel16) return 0;
    DdLocked locked(d);
    if (locked.result() != 0) {
      if (ddBusy(locked.result())) return 0;
      EXC_THROW(locked.result());
    }
    uint8_t* at = locked.bits() + to.top * ptrdiff_t{locked.pitch()} +
                  to.left * ptrdiff_t{d->workPixelBytes};
    if (d->workDepth == 16)
      rleDrawEx16(at, locked.pitch(), s, col, row, to.width(), to.height(), d->pixel16.get(),
                  nullptr, 0, 0, 0);
    else
      rleDrawEx8(at, locked.pitch(), s, col, row, to.width(), to.height(), nullptr, nullptr, 0, 0,
                 0);
    return 0;
  });
}
