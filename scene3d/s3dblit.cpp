// The blitter family: one row walker, instantiated once per member with the member's features
// as template arguments, so each member is its own loop with no per-pixel feature decisions.
#include "scene3d/s3dblit.h"

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// The four geometries: kFull draws every column of the box and kClip only frame columns [startCol,
// startCol + cols). kZoom3 and kZoom5 keep two of every 3 or 5 frame positions along a row, and
// two of every 3 or 5 rows, so the image lands on screen at 2/3 or 2/5 of its size.
enum Geo { kFull, kClip, kZoom3, kZoom5 };
// How a drawn pixel is written (see Walker::pixel). kPlain stores the token's index and kXlat
// looks it up in table. The Xray forms also paint hidden pixels as xray[img]. kShade ignores the
// index and stores table[img], kBlend reads table[index * 256 + old destination], and kNoise
// copies a nearby destination pixel.
enum Op { kPlain, kXlat, kXray, kXlatXray, kShade, kBlend, kNoise };

// Everything a member was given; the fields a member does not use stay at their defaults.
struct Args {
  // Destination at the first drawn column of the first row; dstPitch steps one screen row.
  uint8_t* dst = nullptr;
  ptrdiff_t dstPitch = 0;
  // Per-pixel image, read at the same offsets as the destination. Only kShade and the Xray forms
  // use it, and only they advance it by imgPitch.
  const uint8_t* img = nullptr;
  ptrdiff_t imgPitch = 0;
  // Depth buffer at the first drawn column; a pixel passes when z <= its depth. depthPitch counts
  // bytes (see nextDepthRow).
  const uint16_t* depth = nullptr;
  ptrdiff_t depthPitch = 0;
  uint16_t z = 0;
  // Token stream of the image, rows back to back. boxWidth is each row's frame width and startCol
  // and cols choose the drawn frame columns. phaseX and phaseY give the decimation phase of the
  // first column and row.
  const unsigned char* tokens = nullptr;
  int32_t boxWidth = 0, startCol = 0, cols = 0, rows = 0, phaseX = 0, phaseY = 0;
  const uint8_t* table = nullptr;  // colour, shade, blend or noise table
  const uint8_t* xray = nullptr;
  // Mask bits, one per screen column, most significant bit first; a set bit keeps the pixel from
  // being drawn at all. maskCol is the mask column of box column 0 when not zoomed, and of the
  // first drawn screen column when zoomed.
  const uint8_t* maskRow = nullptr;
  ptrdiff_t maskStride = 0;
  int32_t maskCol = 0;
  // A second token stream whose opaque pixels alone let the image through. shapeStart shape pixels
  // are passed over before the first drawn frame column, and shapeWidth is the length of each
  // shape row.
  const unsigned char* shapeTokens = nullptr;
  int32_t shapeWidth = 0, shapeStart = 0;
  // Noise only: radius sets how far a pixel's copy may come from, and visWidth and visHeight bound
  // the area the copies may read.
  int32_t radius = 0, visWidth = 0, visHeight = 0;
};

// Decimation period: 3 or 5 frame positions per group, or 1 when not decimated.
template <Geo G>
constexpr int32_t kT = G == kZoom3 ? 3 : G == kZoom5 ? 5 : 1;
template <Geo G>
constexpr bool kZoomed = G == kZoom3 || G == kZoom5;

// Whether phase ph (in [0, t)) is kept: phases 0 and 2 of 3, or 1 and 3 of 5. It is only called
// for the zoomed geometries.
template <Geo G>
inline bool keptPhase(int32_t ph) {
  if constexpr (G == kZoom3) return ph != 1;
  return ph == 1 || ph == 3;
}
// Kept positions in [0, q) counted from phase 0.
template <Geo G>
inline int32_t keptBefore(int32_t q) {
  // Example kZoom3, q = 5: 2 * 1 + (3 >> 1) = 3, which are phases 0, 2, 0 of positions 0, 2 and 3.
  // Example kZoom5, q = 7: 2 + (2 >> 1) = 3, which are positions 1, 3 and 6.
  if constexpr (G == kZoom3) return 2 * (q / 3) + ((q % 3 + 1) >> 1);
  return 2 * (q / 5) + ((q % 5) >> 1);
}

// The pitch counts bytes, not uint16_t elements, so the pointer is stepped as bytes and cast back.
inline const uint16_t* nextDepthRow(const uint16_t* p, ptrdiff_t pitchBytes) {
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const unsigned char*>(p) +
                                           pitchBytes);
}

// Walks the tokens of one row of the shape sprite pixel by pixel; never reads past the row.
struct ShapeCursor {
  // p is the next unread token and left the pixels still to come from the current token. used
  // counts the pixels taken from this row, width is the row's pixel count, and opaque says whether
  // the current token draws.
  const unsigned char* p = nullptr;
  int32_t left = 0, used = 0, width = 0;
  bool opaque = false;

  // Token format shared with skipRow and the row walkers. A byte below 0x80 is a transparent run
  // of that many pixels. 0x80-0xBF is a literal of (c & 0x3F) pixels followed by their bytes, and
  // 0xC0 and above a repeat of (c & 0x3F) pixels followed by one value byte. Only opacity matters
  // here, so the data bytes are stepped over, and tokens of length 0 are passed by.
  void load() {
    while (left == 0) {
      const unsigned c = *p++;
      if (c < 0x80) {
        left = static_cast<int32_t>(c);
        opaque = false;
      } else {
        left = static_cast<int32_t>(c & 0x3F);
        opaque = true;
        p += c < 0xC0 ? left : 1;
      }
    }
  }
  // Takes one pixel and says whether it is opaque. Once the row's width is used up it returns
  // false without reading, so image pixels past a narrower shape are not drawn.
  bool take() {
    if (used >= width) return false;
    if (left == 0) load();
    --left;
    ++used;
    return opaque;
  }
  // Passes over n pixels in chunks bounded by the current token, the request and the row end.
  // Example: tokens 0x05, 0x88 and advance(10) take 5 from the transparent run and 5 of the
  // 8-pixel literal, leaving left = 3 and opaque true.
  void advance(int32_t n) {
    while (n > 0 && used < width) {
      if (left == 0) load();
      const int32_t k = std::min({left, n, width - used});
      left -= k;
      used += k;
      n -= k;
    }
  }
};

// The tokens after a row of `width` pixels, drawn or not.
inline const unsigned char* skipRow(const unsigned char* p, int32_t width) {
  // A row whose first byte is 0 is empty and takes one byte. Otherwise token lengths are added
  // until they reach width, with data bytes stepped over as in ShapeCursor::load.
  if (*p == 0) return p + 1;
  int32_t col = 0;
  while (col < width) {
    const unsigned c = *p++;
    if (c < 0x80) {
      col += static_cast<int32_t>(c);
    } else {
      const int32_t n = static_cast<int32_t>(c & 0x3F);
      col += n;
      p += c < 0xC0 ? n : 1;
    }
  }
  return p;
}

#if defined(__SSE2__)
// One opaque run of n pixels of the plain depth-tested members; `all` collects the pass masks.
// The last block of a run overlaps the one before it: it is computed from the destination as
// it was before the run and stored last, so no load waits on a store it only partly overlaps,
// and the overlapping pixels get the same values twice.
template <bool Lit>
__attribute__((always_inline)) inline void fullRun(uint8_t* dd, const uint16_t* zz,
                                                   const unsigned char* src, uint8_t val,
                                                   __m128i zv, int32_t n, __m128i& all) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rep = _mm_set1_epi8(static_cast<char>(val));
  // Depth test in 16-bit lanes: z minus depth saturates to 0 exactly when z <= depth. Comparing
  // with zero gives 0xFFFF for a pass, and the signed pack turns each -1 or 0 lane into one mask
  // byte, 0xFF or 0, per pixel.
  auto mask16 = [&](const uint16_t* w) {
    const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
    return _mm_packs_epi16(_mm_cmpeq_epi16(_mm_subs_epu16(zv, w0), zero),
                           _mm_cmpeq_epi16(_mm_subs_epu16(zv, w1), zero));
  };
  // Per byte, the new value where the mask passes and the old destination byte where it fails.
  auto blend = [](__m128i mask, __m128i s, __m128i old) {
    return _mm_or_si128(_mm_and_si128(mask, s), _mm_andnot_si128(mask, old));
  };
  // Example n = 40: k = 24, so the tail covers pixels 24-39 and the loop stores blocks 0-15 and
  // 16-31. Pixels 24-31 are then written twice, with the same values. With n = 16, k = 0 and only
  // the tail is stored.
  if (n >= 16) {
    auto load = [](const void* q) { return _mm_loadu_si128(static_cast<const __m128i*>(q)); };
    const int32_t k = n - 16;
    const __m128i tm = mask16(zz + k);
    const __m128i tail = blend(tm, Lit ? load(src + k) : rep, load(dd + k));
    all = _mm_and_si128(all, tm);
    // Blocks from the left; the last one may reach into the tail's pixels.
    for (int32_t j = 0; j < k; j += 16) {
      const __m128i m = mask16(zz + j);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dd + j),
                       blend(m, Lit ? load(src + j) : rep, load(dd + j)));
      all = _mm_and_si128(all, m);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dd + k), tail);
  } else if (n >= 8) {
    // Eight pixels' depths fill one vector. The upper eight mask bytes are set to 0xFF, so lanes
    // without pixels never clear a byte of all.
    auto mask8 = [&](const uint16_t* w) {
      const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
      return _mm_packs_epi16(_mm_cmpeq_epi16(_mm_subs_epu16(zv, w0), zero), _mm_set1_epi8(-1));
    };
    // Two 8-pixel halves at 0 and n - 8, both computed from the destination before either is
    // stored. For n = 11 they cover pixels 0-7 and 3-10 and agree on 3-7.
    const int32_t k = n - 8;
    const __m128i m0 = mask8(zz), m1 = mask8(zz + k);
    const __m128i v0 = blend(m0, Lit ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)) : rep,
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dd)));
    const __m128i v1 =
        blend(m1, Lit ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k)) : rep,
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dd + k)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dd), v0);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dd + k), v1);
    all = _mm_and_si128(all, _mm_and_si128(m0, m1));
  } else {
    // Every lane of zv was set to z, so lane 0 gives it back.
    const uint16_t z = static_cast<uint16_t>(_mm_cvtsi128_si32(zv));
    bool h = false;
    for (int32_t j = 0; j < n; ++j) {
      const bool vis = z <= zz[j];
      h |= !vis;
      dd[j] = vis ? (Lit ? src[j] : val) : dd[j];
    }
    // A single hidden pixel clears every byte of all, so hidden() reports it.
    if (h) all = _mm_setzero_si128();
  }
}

// The plain depth-tested members over whole rows: one function with its row loop inside, so the
// depth and the flag stay in registers from the first row to the last. Box columns [lo, hi) are drawn (d and zz are at column lo); the rest of each row is
// walked over. Returns the tokens after the last row; *hidden becomes true when a drawn pixel
// was hidden.
//
// Each token's place depends on the byte before it, so the token walk is one long chain of
// loads. A long run is stored as full-length literals (kFullLiteral, 63 pixels), and for those
// the loops take their own branch with constant lengths: once the branch is predicted, the next
// token's place no longer waits for this token's byte, and the chain is broken.
constexpr unsigned kFullLiteral = 0xBF;

// fullRun of a literal (src set) or a repeat of val.
__attribute__((always_inline)) inline void anyRun(uint8_t* dd, const uint16_t* zz,
                                                  const unsigned char* src, uint8_t val,
                                                  __m128i zv, int32_t n, __m128i& all) {
  // plainRows passes a null src only for repeats, and that selects the instantiation that splats
  // val.
  if (src)
    fullRun<true>(dd, zz, src, 0, zv, n, all);
  else
    fullRun<false>(dd, zz, nullptr, val, zv, n, all);
}

// The plain members' token walk over whole rows, written once whatever the vector width: V holds
// the width's pixel work and its pass masks. full(at, src) draws a whole full-length literal at
// box column lo + at; run(at, src, val, n) draws n pixels (src: the literal's bytes, or null for
// a repeat of val). Without Clip, lo is 0 and hi the width, and the loop leaves the tests out.
// With V::kPair, a row ending in a full literal and a one-pixel token (every row whose opaque end
// is 63k + 1 pixels long, such as a 64-pixel row) draws those as one 64-pixel step, pair64(at,
// src), which also takes the last token off the chain of loads; only at the row's end, since
// testing every full literal costs the narrower loops a register they cannot spare. Always
// inlined into the row function of its width, whose instruction set it takes.
template <bool Clip, class V>
[[gnu::always_inline]] inline const unsigned char* plainRows(V& v, const unsigned char* p,
                                                             uint8_t* d, ptrdiff_t dPitch,
                                                             const uint16_t* zz, ptrdiff_t zPitch,
                                                             int32_t width, int32_t lo, int32_t hi,
                                                             int32_t rows) {
  if constexpr (!Clip) lo = 0;  // as the callers pass it; known here, it takes no register
  // Destination and depth advance once per box row, empty rows included, because at full scale
  // every box row is a screen row.
  for (; rows > 0; --rows, d += dPitch, zz = nextDepthRow(zz, zPitch)) {
    if (*p == 0) {  // an empty row is one zero byte
      ++p;
      continue;
    }
    int32_t col = 0;
    while (col < width) {
      const unsigned c = *p++;
      // The constant-length branch takes a full literal only when all 63 of its columns lie in
      // [lo, hi). A partly clipped one falls through to the general literal path below, with n =
      // 63.
      if (c == kFullLiteral && (!Clip || (col >= lo && col + 63 <= hi))) {
        // The literal must end one column before the row end, and p[63], the token after its 63
        // bytes, must be 0x81 (literal of 1) or 0xC1 (repeat of 1). Both carry one data byte, so
        // the pair spans 65 bytes. Sse2Rows sets kPair false, so there this branch is never taken.
        if (V::kPair && col + 64 == width && (p[63] & 0xBF) == 0x81 && (!Clip || col + 64 <= hi)) {
          v.pair64(d + (col - lo), zz + (col - lo), p);
          p += 65;
          col += 64;
          continue;
        }
        v.full(d + (col - lo), zz + (col - lo), p);
        p += 63;
        col += 63;
        continue;
      }
      if (c < 0x80) {
        col += static_cast<int32_t>(c);
        continue;
      }
      const int32_t n = static_cast<int32_t>(c & 0x3F);
      // A run is clipped to [lo, hi), with b and e its first and end columns inside. Destination
      // and depth are offset by b - lo because they sit at column lo, and the literal's bytes by b
      // - col to skip its clipped head. Example lo = 10, hi = 20, an 8-pixel literal at col 6: b =
      // 10, e = 14, drawing starts from its 5th byte at d + 0.
      const int32_t b = Clip ? std::max(col, lo) : col;
      const int32_t e = Clip ? std::min(col + n, hi) : col + n;
      if (c < 0xC0) {
        if (b < e) v.run(d + (b - lo), zz + (b - lo), p + (b - col), 0, e - b);
        // The data bytes are stepped over whether or not a pixel was drawn, so the walk stays on
        // token boundaries.
        p += n;
      } else {
        if (b < e) v.run(d + (b - lo), zz + (b - lo), nullptr, *p, e - b);
        ++p;
      }
      col += n;
    }
  }
  return p;
}

// 16 pixels a step.
struct Sse2Rows {
  // No 64-pixel pair step at this width; pair64 is an empty stub that plainRows never reaches.
  static constexpr bool kPair = false;
  // all starts with every byte 0xFF and is ANDed with each pass mask.
  __m128i zv, all = _mm_set1_epi8(-1);
  explicit Sse2Rows(uint16_t z) : zv(_mm_set1_epi16(static_cast<short>(z))) {}
  // The constant 63 lets fullRun fold its lengths: k = 47, blocks at 0, 16 and 32, and the tail at
  // 47.
  void full(uint8_t* d, const uint16_t* zz, const unsigned char* src) {
    fullRun<true>(d, zz, src, 0, zv, 63, all);
  }
  void pair64(uint8_t*, const uint16_t*, const unsigned char*) {}
  void run(uint8_t* d, const uint16_t* zz, const unsigned char* src, uint8_t val, int32_t n) {
    anyRun(d, zz, src, val, zv, n, all);
  }
  bool hidden() const { return _mm_movemask_epi8(all) != 0xFFFF; }
};

// The row function starts on a cache line, so its loop's speed does not move with unrelated
// code; it flattens the walk and the pixel work into one loop. (Wider vectors were measured: the
// 32- and 64-byte forms were slower than this one on short runs and on 32-pixel rows.)
template <bool Clip>
[[gnu::aligned(64), gnu::flatten, gnu::noinline]] const unsigned char* rowsSse2(
    const unsigned char* p, uint8_t* d, ptrdiff_t dPitch, const uint16_t* zz, ptrdiff_t zPitch,
    int32_t width, int32_t lo, int32_t hi, int32_t rows, uint16_t z, bool* hidden) {
  // One Sse2Rows holds z and the pass masks across all rows, and *hidden is written once at the
  // end.
  Sse2Rows v(z);
  p = plainRows<Clip>(v, p, d, dPitch, zz, zPitch, width, lo, hi, rows);
  *hidden = v.hidden();
  return p;
}

#endif

// One walker type per member. G is the geometry, Z the depth test, Watch collects hidden pixels
// into hid, O is the pixel operation, M uses mask bits and S uses a shape. Row state moves along
// the rows, and call state lasts for one walk.
template <Geo G, bool Z, bool Watch, Op O, bool M, bool S>
struct Walker {
  const Args& a;
  // Row state.
  uint8_t* d;
  // dp, im and mr point at the current row of depth, image and mask. They advance only on rows
  // that reach the screen.
  const uint16_t* dp;
  const uint8_t* im;
  const uint8_t* mr;
  ShapeCursor shape;
  // ph is the frame phase of the next position in the row and si the next screen column of a
  // zoomed row. screenRow counts the screen rows done, for noise's limitY.
  int32_t ph = 0, si = 0, screenRow = 0;
  // Call state.
  bool hid = false;
  // Noise state: k picks the next of the 31 offsets, and limitX and limitY bound the screen
  // offsets whose copies stay inside the visible area.
  int32_t k = 0, limitX = 0, limitY = 0;
  ptrdiff_t offset[31] = {};

  explicit Walker(const Args& args)
      : a(args), d(args.dst), dp(args.depth), im(args.img), mr(args.maskRow) {}

  // One drawable pixel at screen offset o of the row (mask column mc) with sprite index p.
  inline void pixel(int32_t o, int32_t mc, uint8_t p) {
    // The mask is tested first, then depth. kNoise returns before Watch, so noise never records
    // hidden pixels, and the Xray forms paint hidden pixels from the image through xray rather
    // than leaving them.
    if constexpr (M) {
      if (mr[mc >> 3] & (0x80 >> (mc & 7))) return;
    }
    bool vis = true;
    if constexpr (Z) vis = a.z <= dp[o];
    if constexpr (O == kNoise) {
      if (!vis) return;
      // Example visWidth = 10 and e = 3: limitX = 8, so pixel 7 reads at most column 9, and pixel
      // 8 onward keeps its value.
      if (o >= limitX || screenRow >= limitY) return;
      const uint8_t v = d[o + offset[k]];
      d[o] = a.table ? a.table[v] : v;
      // k wraps from 30 to 0 and carries across rows, so the offset pattern does not restart with
      // each row. Each call builds a new walker, so it starts at 0.
      k = k == 30 ? 0 : k + 1;
      return;
    }
    if constexpr (Watch) hid |= !vis;
    if constexpr (O == kXray || O == kXlatXray) {
      if (!vis) {
        d[o] = a.xray[im[o]];
        return;
      }
    } else if (!vis) {
      return;
    }
    // kShade ignores p and uses the image pixel at the same offset. kBlend indexes a 256 x 256
    // table by the sprite index, then the old destination value.
    if constexpr (O == kPlain || O == kXray)
      d[o] = p;
    else if constexpr (O == kXlat || O == kXlatXray)
      d[o] = a.table[p];
    else if constexpr (O == kShade)
      d[o] = a.table[im[o]];
    else if constexpr (O == kBlend)
      d[o] = a.table[p * 256u + d[o]];
  }

  // Visible frame positions [i0, i0 + m) of one opaque token (relative to the start column).
  template <bool Lit>
  inline void run(int32_t i0, int32_t m, const unsigned char* src, uint8_t val) {
    // i0 is the first drawn frame position relative to lo, so when not zoomed d + i0 is that pixel
    // on screen.
    if constexpr (!kZoomed<G>) {
      // This inlined loop serves plain and translated pixels without mask or shape; every other
      // operation goes through pixel() one pixel at a time.
      if constexpr (!M && !S && O != kNoise && O != kShade && O != kBlend &&
                    O != kXray && O != kXlatXray) {
        // The hot loop: plain or translated pixels over the depth test.
        uint8_t* dd = d + i0;
        // h collects the run's hidden pixels and is merged into hid once, after the loop.
        const uint16_t* zz = Z ? dp + i0 : nullptr;
        const uint16_t z = a.z;
        bool h = false;
        for (int32_t j = 0; j < m; ++j) {
          uint8_t v = Lit ? src[j] : val;
          if constexpr (O == kXlat) v = a.table[v];
          if constexpr (Z) {
            const bool vis = z <= zz[j];
            h |= !vis;
            dd[j] = vis ? v : dd[j];
          } else {
            dd[j] = v;
          }
        }
        if constexpr (Watch) hid |= h;
      } else {
        // With a shape, each drawn frame position takes one shape pixel, opaque or not, so the
        // shape stays in step with the image; a transparent shape pixel skips the image pixel. The
        // mask column is maskCol plus the frame column.
        for (int32_t j = 0; j < m; ++j) {
          if constexpr (S) {
            if (!shape.take()) continue;
          }
          const int32_t o = i0 + j;
          pixel(o, a.maskCol + a.startCol + o, Lit ? src[j] : val);
        }
      }
    } else {
      // Decimated: every frame position advances ph and takes a shape pixel, but only kept phases
      // get a screen column. Example kZoom3 from ph = 0, m = 4: phases 0, 1, 2, 0 draw at si, si +
      // 1 and si + 2.
      constexpr int32_t t = kT<G>;
      for (int32_t j = 0; j < m; ++j) {
        bool on = true;
        if constexpr (S) on = shape.take();
        if (keptPhase<G>(ph)) {
          if (on) pixel(si, a.maskCol + si, Lit ? src[j] : val);
          ++si;
        }
        ph = ph + 1 == t ? 0 : ph + 1;
      }
    }
  }

  // Visible frame positions passed over (transparent pixels).
  inline void gap(int32_t m) {
    // A gap draws nothing but still moves the shape and, when decimated, the phase and the screen
    // column.
    if constexpr (S) shape.advance(m);
    if constexpr (kZoomed<G>) {
      constexpr int32_t t = kT<G>;
      // keptBefore counts from phase 0, so the difference is the kept positions in [ph, ph + m).
      // Example kZoom3, ph = 2, m = 4: 4 - 1 = 3, and ph becomes 0.
      si += keptBefore<G>(ph + m) - keptBefore<G>(ph);
      ph = (ph + m) % t;
    }
  }

  // One row that is drawn; returns the tokens after it.
  const unsigned char* row(const unsigned char* p) {
    // Frame columns [lo, hi) are drawn, but every token is read to the row's end so p lands on the
    // next row. Each row restarts the phase at phaseX and the screen column at 0.
    const int32_t width = a.boxWidth;
    const int32_t lo = G == kFull ? 0 : a.startCol;
    const int32_t hi = G == kFull ? width : a.startCol + a.cols;
    ph = a.phaseX;
    si = 0;
    int32_t col = 0;
    while (col < width) {
      const unsigned c = *p++;
      int32_t n;
      if (c < 0x80) {
        n = static_cast<int32_t>(c);
        // Parts of a token outside [lo, hi) are dropped; with kFull the clamps leave it whole.
        const int32_t b = std::max(col, lo), e = std::min(col + n, hi);
        if (b < e) gap(e - b);
      } else if (c < 0xC0) {
        n = static_cast<int32_t>(c & 0x3F);
        const int32_t b = std::max(col, lo), e = std::min(col + n, hi);
        if (b < e) run<true>(b - lo, e - b, p + (b - col), 0);
        p += n;
      } else {
        n = static_cast<int32_t>(c & 0x3F);
        const int32_t b = std::max(col, lo), e = std::min(col + n, hi);
        if (b < e) run<false>(b - lo, e - b, nullptr, *p);
        ++p;
      }
      col += n;
    }
    return p;
  }

  void walk() {
#if defined(__SSE2__)
    // The SSE2 row function replaces the generic walk only for the depth-tested plain members
    // without mask or shape at full scale, with the column tests only for kClip. hid is merged
    // only when watching.
    if constexpr ((G == kFull || G == kClip) && Z && O == kPlain && !M && !S) {
      // The hottest members: every row in one loop with everything in registers.
      bool h = false;
      rowsSse2<G == kClip>(a.tokens, d, a.dstPitch, dp, a.depthPitch, a.boxWidth, a.startCol,
                           a.startCol + a.cols, a.rows, a.z, &h);
      if constexpr (Watch) hid |= h;
      return;
    }
#endif
    const unsigned char* p = a.tokens;
    const unsigned char* sp = a.shapeTokens;
    int32_t phy = a.phaseY;
    for (int32_t r = 0; r < a.rows; ++r) {
      bool keep = true;
      // Rows of a dropped phase are still read through, but the screen-side pointers (destination,
      // depth, image, mask) stay put.
      if constexpr (kZoomed<G>) keep = keptPhase<G>(phy);
      bool shapeOpen = true;
      // The shape row is opened before the image row. An empty shape row, its single zero byte,
      // keeps the whole image row from being drawn, and that row is passed over with skipRow.
      if constexpr (S) {
        if (*sp == 0) {
          shapeOpen = false;
          ++sp;
        } else {
          shape = ShapeCursor{};
          shape.p = sp;
          shape.width = a.shapeWidth;
          shape.advance(a.shapeStart);
        }
      }
      // An empty image row is one byte and draws nothing, but a kept one still moves the screen
      // pointers below.
      if (*p == 0)
        ++p;
      else if (!keep || !shapeOpen)
        p = skipRow(p, a.boxWidth);
      else
        p = row(p);
      // The cursor is run to its row end so sp points at the next shape row. This applies only to
      // rows it opened, since an empty one was consumed above.
      if constexpr (S) {
        if (shapeOpen) {
          shape.advance(a.shapeWidth - shape.used);
          sp = shape.p;
        }
      }
      // Only kept rows move the screen pointers, so decimated rows pack together on screen. The
      // image pointer moves only for the operations that read it.
      if (keep) {
        d += a.dstPitch;
        if constexpr (Z) dp = nextDepthRow(dp, a.depthPitch);
        if constexpr (O == kXray || O == kXlatXray || O == kShade) im += a.imgPitch;
        if constexpr (M) mr += a.maskStride;
        ++screenRow;
      }
      if constexpr (kZoomed<G>) phy = phy + 1 == kT<G> ? 0 : phy + 1;
    }
  }
};

// kFull draws the whole width. The zoomed geometries fold both phases into [0, t), negatives
// included: phaseX = -1 with t = 3 gives (-1 + 3) % 3 = 2.
template <Geo G>
Args normalise(Args a) {
  if constexpr (G == kFull) {
    a.startCol = 0;
    a.cols = a.boxWidth;
  }
  if constexpr (kZoomed<G>) {
    constexpr int32_t t = kT<G>;
    a.phaseX = ((a.phaseX % t) + t) % t;
    a.phaseY = ((a.phaseY % t) + t) % t;
  }
  return a;
}

template <Geo G, bool Z, bool Watched, Op O, bool M = false, bool S = false>
void blit(SceneDrawState& st, const Args& in) {
  const Args a = normalise<G>(in);
  // Depth-tested members that are not watched set st.hidden to 1 on every call, even with no rows.
  // Members without a depth test leave it as it is.
  if constexpr (Z && !Watched) st.hidden = 1;
  if (a.rows <= 0) return;
  if constexpr (Watched) {
    // Once st.hidden is set, watching cannot change it, so the walk without per-pixel tracking is
    // used.
    if (st.hidden) {
      Walker<G, Z, false, O, M, S> w(a);
      w.walk();
    } else {
      Walker<G, Z, true, O, M, S> w(a);
      w.walk();
      if (w.hid) st.hidden = 1;
    }
  } else {
    Walker<G, Z, false, O, M, S> w(a);
    w.walk();
  }
}

template <Geo G>
void noise(SceneDrawState& st, const Args& in) {
  const Args a = normalise<G>(in);
  st.hidden = 1;
  // Noise always sets st.hidden, and draws only with at least 3 x 3 visible pixels and some rows.
  if (a.visWidth < 3 || a.visHeight < 3 || a.rows <= 0) return;
  // e is the offset range per axis, radius + 1 computed in 64 bits so the largest radius cannot
  // overflow. If it does not fit strictly inside the visible width or height, it becomes 3.
  // Example radius 2 over 10 x 10: e = 3, offsets of 0-2 columns and rows, limitX = limitY = 8.
  int64_t e = int64_t{a.radius} + 1;
  if (e >= a.visWidth) e = 3;
  if (e >= a.visHeight) e = 3;
  if (e < 1) e = 1;  // a negative radius shimmers by nothing rather than dividing by zero
  Walker<G, true, false, kNoise, false, false> w(a);
  // Each of the 31 offsets takes two numbers from st's generator, x then y, so a given seed gives
  // a given pattern. They combine into one byte distance in the destination.
  for (auto& off : w.offset) {
    const int32_t ox = static_cast<int32_t>(SceneNoiseRand(st) % e);
    const int32_t oy = static_cast<int32_t>(SceneNoiseRand(st) % e);
    off = ox + oy * a.dstPitch;
  }
  // Pixels at or past these offsets keep their value, so copies taken up to e - 1 away stay inside
  // the visible area.
  w.limitX = a.visWidth - static_cast<int32_t>(e) + 1;
  w.limitY = a.visHeight - static_cast<int32_t>(e) + 1;
  w.walk();
}

// Argument groups.
inline void setD(Args& a, uint8_t* dst, ptrdiff_t pitch) {
  a.dst = dst;
  a.dstPitch = pitch;
}
inline void setZ(Args& a, const uint16_t* depth, ptrdiff_t pitch, int32_t z) {
  a.depth = depth;
  a.depthPitch = pitch;
  // z goes through SceneDepth16 before it is compared with the 16-bit depth values.
  a.z = SceneDepth16(z);
}
inline void setFull(Args& a, const unsigned char* tokens, int32_t width, int32_t rows) {
  a.tokens = tokens;
  a.boxWidth = width;
  // cols is set to the width here; normalise does the same for kFull whatever it holds.
  a.cols = width;
  a.rows = rows;
}
inline void setClip(Args& a, const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                    int32_t width, int32_t rows) {
  a.tokens = tokens;
  a.boxWidth = boxWidth;
  a.startCol = startCol;
  // width here is the number of drawn columns, stored as cols.
  a.cols = width;
  a.rows = rows;
}
inline void setZoom(Args& a, const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                    int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY) {
  setClip(a, tokens, boxWidth, startCol, cols, rows);
  a.phaseX = phaseX;
  a.phaseY = phaseY;
}
inline void setImg(Args& a, const uint8_t* img, ptrdiff_t pitch) {
  a.img = img;
  a.imgPitch = pitch;
}
inline void setX(Args& a, const uint8_t* img, ptrdiff_t pitch, const uint8_t* xray) {
  setImg(a, img, pitch);
  a.xray = xray;
}
inline void setM(Args& a, const uint8_t* row, ptrdiff_t stride, int32_t col) {
  a.maskRow = row;
  a.maskStride = stride;
  a.maskCol = col;
}
inline void setS(Args& a, const unsigned char* tokens, int32_t width, int32_t start) {
  a.shapeTokens = tokens;
  a.shapeWidth = width;
  a.shapeStart = start;
}

}  // namespace

// The generator's state lives in the draw state, so a seed fixes the offset sequence of later
// noise calls on that state.
void SceneNoiseSeed(SceneDrawState& st, uint32_t seed) { st.noiseState = seed; }


int32_t SceneNoiseRand(SceneDrawState& st) {
  // A linear congruential step modulo 2^32 by unsigned wrap. Bits 16-30 are returned, so the
  // result lies in [0, 32767] and the % in noise is never negative.
  st.noiseState = st.noiseState * 1103515245u + 12345u;
  return static_cast<int32_t>((st.noiseState >> 16) & 0x7FFF);
}

// ---- full scale, whole box width ----

void RleBlitZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
              ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t width,
              int32_t rows) {
  // The full-scale depth-tested blits are the only watched members: they set st.hidden only when a
  // drawn pixel fails the depth test.
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setFull(a, tokens, width, rows);
  blit<kFull, true, true, kPlain>(st, a);
}

void RleBlitZXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t width,
                  int32_t rows, const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray) {
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setFull(a, tokens, width, rows);
  setX(a, img, imgPitch, xray);
  blit<kFull, true, true, kXray>(st, a);
}

void RleBlitZXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t width,
                  int32_t rows, const uint8_t* xlat) {
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setFull(a, tokens, width, rows);
  a.table = xlat;
  blit<kFull, true, true, kXlat>(st, a);
}

void RleBlitZXlatXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t width, int32_t rows,
                      const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                      const uint8_t* xray) {
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setFull(a, tokens, width, rows);
  a.table = xlat;
  setX(a, img, imgPitch, xray);
  blit<kFull, true, true, kXlatXray>(st, a);
}

// Without a depth buffer nothing is tested and st.hidden is untouched.
void RleBlitXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                 const unsigned char* tokens, int32_t width, int32_t rows, const uint8_t* xlat) {
  Args a;
  setD(a, dst, dstPitch);
  setFull(a, tokens, width, rows);
  a.table = xlat;
  blit<kFull, false, false, kXlat>(st, a);
}

// Shade with depth is unwatched, so st.hidden becomes 1 on every call.
void RleShadeZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
               ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
               const unsigned char* tokens, int32_t width, int32_t rows, const uint8_t* shade) {
  Args a;
  setD(a, dst, dstPitch);
  setImg(a, img, imgPitch);
  setZ(a, depth, depthPitch, z);
  setFull(a, tokens, width, rows);
  a.table = shade;
  blit<kFull, true, false, kShade>(st, a);
}

void RleShade(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
              ptrdiff_t imgPitch, const unsigned char* tokens, int32_t width, int32_t rows,
              const uint8_t* shade) {
  Args a;
  setD(a, dst, dstPitch);
  setImg(a, img, imgPitch);
  setFull(a, tokens, width, rows);
  a.table = shade;
  blit<kFull, false, false, kShade>(st, a);
}

// ---- full scale, clipped columns ----

void RleBlitZClip(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                  int32_t boxWidth, int32_t startCol, int32_t width, int32_t rows) {
  // Clipped members are unwatched. With SSE2 this one uses the row function with column tests.
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  blit<kClip, true, false, kPlain>(st, a);
}

void RleBlitZClipXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* img, ptrdiff_t imgPitch,
                      const uint8_t* xray) {
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  setX(a, img, imgPitch, xray);
  blit<kClip, true, false, kXray>(st, a);
}

void RleBlitZClipXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* xlat) {
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  a.table = xlat;
  blit<kClip, true, false, kXlat>(st, a);
}

void RleBlitZClipXlatXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                          const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                          const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                          int32_t width, int32_t rows, const uint8_t* xlat, const uint8_t* img,
                          ptrdiff_t imgPitch, const uint8_t* xray) {
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  a.table = xlat;
  setX(a, img, imgPitch, xray);
  blit<kClip, true, false, kXlatXray>(st, a);
}

void RleBlitZMask(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                  int32_t boxWidth, int32_t startCol, int32_t width, int32_t rows,
                  const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol) {
  // Masked members use the per-pixel walker; maskRow holds the first screen row of mask bits.
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  setM(a, maskRow, maskStride, maskCol);
  blit<kClip, true, false, kPlain, true>(st, a);
}

void RleBlitZMaskXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* maskRow, ptrdiff_t maskStride,
                      int32_t maskCol, const uint8_t* img, ptrdiff_t imgPitch,
                      const uint8_t* xray) {
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  setM(a, maskRow, maskStride, maskCol);
  setX(a, img, imgPitch, xray);
  blit<kClip, true, false, kXray, true>(st, a);
}

void RleBlitZMaskXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* maskRow, ptrdiff_t maskStride,
                      int32_t maskCol, const uint8_t* xlat) {
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  setM(a, maskRow, maskStride, maskCol);
  a.table = xlat;
  blit<kClip, true, false, kXlat, true>(st, a);
}

void RleBlitZMaskXlatXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                          const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                          const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                          int32_t width, int32_t rows, const uint8_t* maskRow,
                          ptrdiff_t maskStride, int32_t maskCol, const uint8_t* xlat,
                          const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray) {
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  setM(a, maskRow, maskStride, maskCol);
  a.table = xlat;
  setX(a, img, imgPitch, xray);
  blit<kClip, true, false, kXlatXray, true>(st, a);
}

void RleBlitZShape(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                   ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                   int32_t boxWidth, int32_t startCol, int32_t width, int32_t rows,
                   const unsigned char* shapeTokens, int32_t shapeWidth, int32_t shapeStart) {
  // shapeStart shape pixels are passed over before the first drawn column of each row.
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  setS(a, shapeTokens, shapeWidth, shapeStart);
  blit<kClip, true, false, kPlain, false, true>(st, a);
}

void RleBlitZShapeXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                       const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                       const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                       int32_t width, int32_t rows, const unsigned char* shapeTokens,
                       int32_t shapeWidth, int32_t shapeStart, const uint8_t* xlat) {
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  setS(a, shapeTokens, shapeWidth, shapeStart);
  a.table = xlat;
  blit<kClip, true, false, kXlat, false, true>(st, a);
}

void RleShadeZClip(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                   ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                   const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                   int32_t width, int32_t rows, const uint8_t* shade) {
  Args a;
  setD(a, dst, dstPitch);
  setImg(a, img, imgPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  a.table = shade;
  blit<kClip, true, false, kShade>(st, a);
}

void RleBlendZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
               ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
               int32_t startCol, int32_t width, int32_t rows, const uint8_t* blend) {
  // The blend table is indexed by sprite index * 256 + destination value, so it spans 65536
  // entries.
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  a.table = blend;
  blit<kClip, true, false, kBlend>(st, a);
}

void RleShadeZMask(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                   ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                   const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                   int32_t width, int32_t rows, const uint8_t* shade, const uint8_t* maskRow,
                   ptrdiff_t maskStride, int32_t maskCol) {
  Args a;
  setD(a, dst, dstPitch);
  setImg(a, img, imgPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  a.table = shade;
  setM(a, maskRow, maskStride, maskCol);
  blit<kClip, true, false, kShade, true>(st, a);
}

void RleBlitClipXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                     const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                     int32_t width, int32_t rows, const uint8_t* xlat) {
  Args a;
  setD(a, dst, dstPitch);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  a.table = xlat;
  blit<kClip, false, false, kXlat>(st, a);
}

void RleShadeClip(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                  ptrdiff_t imgPitch, const unsigned char* tokens, int32_t boxWidth,
                  int32_t startCol, int32_t width, int32_t rows, const uint8_t* shade) {
  Args a;
  setD(a, dst, dstPitch);
  setImg(a, img, imgPitch);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  a.table = shade;
  blit<kClip, false, false, kShade>(st, a);
}

void RleNoiseZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
               ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
               int32_t startCol, int32_t radius, const uint8_t* noiseTable, int32_t width,
               int32_t rows) {
  // width and rows serve as the visible area too, so limitX and limitY come straight from the
  // drawn box.
  Args a;
  setD(a, dst, dstPitch);
  setZ(a, depth, depthPitch, z);
  setClip(a, tokens, boxWidth, startCol, width, rows);
  a.radius = radius;
  a.table = noiseTable;
  a.visWidth = width;
  a.visHeight = rows;
  noise<kClip>(st, a);
}

// ---- decimated ----
// Each pair is one body instantiated for t = 3 (67) and t = 5 (40).

#define S3D_PAIR(name, params, ...)                                       \
  template <Geo G>                                                        \
  static void name##T params {                                            \
    Args a;                                                               \
    setD(a, dst, dstPitch);                                               \
    __VA_ARGS__                                                           \
  }                                                                       \
  void name##67 params { name##T<kZoom3>(st, dst, dstPitch, ARGS_##name); } \
  void name##40 params { name##T<kZoom5>(st, dst, dstPitch, ARGS_##name); }

// Parameter groups (P_), their argument lists (A_) and their Args setters (SET_) for the decimated
// members. Each A_ list must name its P_ list's parameters in the same order.
#define P_Z const uint16_t *depth, ptrdiff_t depthPitch, int32_t z
#define P_R                                                                                \
  const unsigned char *tokens, int32_t boxWidth, int32_t startCol, int32_t cols, int32_t rows, \
      int32_t phaseX, int32_t phaseY
#define P_X const uint8_t *img, ptrdiff_t imgPitch, const uint8_t *xray
#define P_M const uint8_t *maskRow, ptrdiff_t maskStride, int32_t maskCol
#define P_I const uint8_t *img, ptrdiff_t imgPitch
#define P_S const unsigned char *shapeTokens, int32_t shapeWidth, int32_t shapeStart
#define A_Z depth, depthPitch, z
#define A_R tokens, boxWidth, startCol, cols, rows, phaseX, phaseY
#define A_X img, imgPitch, xray
#define A_M maskRow, maskStride, maskCol
#define A_I img, imgPitch
#define A_S shapeTokens, shapeWidth, shapeStart
#define SET_Z setZ(a, depth, depthPitch, z);
#define SET_R setZoom(a, tokens, boxWidth, startCol, cols, rows, phaseX, phaseY);
#define SET_X setX(a, img, imgPitch, xray);
#define SET_M setM(a, maskRow, maskStride, maskCol);
#define SET_I setImg(a, img, imgPitch);
#define SET_S setS(a, shapeTokens, shapeWidth, shapeStart);
// HEAD is the leading parameters of every member. S3D_PAIR passes st, dst and dstPitch itself, so
// the ARGS_ lists start after them.
#define HEAD SceneDrawState &st, uint8_t *dst, ptrdiff_t dstPitch

// ARGS_name must be defined before its S3D_PAIR line, where the 67 and 40 wrappers expand it. It
// lists the parameters after HEAD in declaration order.
#define ARGS_RleBlitZ A_Z, A_R
// Like every decimated depth-tested member, this one is unwatched and sets st.hidden to 1 on each
// call.
S3D_PAIR(RleBlitZ, (HEAD, P_Z, P_R), SET_Z SET_R blit<G, true, false, kPlain>(st, a);)
#define ARGS_RleBlitZXray A_Z, A_R, A_X
S3D_PAIR(RleBlitZXray, (HEAD, P_Z, P_R, P_X), SET_Z SET_R SET_X
         blit<G, true, false, kXray>(st, a);)
#define ARGS_RleBlitZXlat A_Z, A_R, xlat
S3D_PAIR(RleBlitZXlat, (HEAD, P_Z, P_R, const uint8_t* xlat), SET_Z SET_R a.table = xlat;
         blit<G, true, false, kXlat>(st, a);)
#define ARGS_RleBlitZXlatXray A_Z, A_R, xlat, A_X
S3D_PAIR(RleBlitZXlatXray, (HEAD, P_Z, P_R, const uint8_t* xlat, P_X), SET_Z SET_R
         a.table = xlat; SET_X blit<G, true, false, kXlatXray>(st, a);)
#define ARGS_RleBlitZMask A_Z, A_R, A_M
S3D_PAIR(RleBlitZMask, (HEAD, P_Z, P_R, P_M), SET_Z SET_R SET_M
         blit<G, true, false, kPlain, true>(st, a);)
#define ARGS_RleBlitZMaskXray A_Z, A_R, A_M, A_X
S3D_PAIR(RleBlitZMaskXray, (HEAD, P_Z, P_R, P_M, P_X), SET_Z SET_R SET_M SET_X
         blit<G, true, false, kXray, true>(st, a);)
#define ARGS_RleBlitZMaskXlat A_Z, A_R, A_M, xlat
S3D_PAIR(RleBlitZMaskXlat, (HEAD, P_Z, P_R, P_M, const uint8_t* xlat), SET_Z SET_R SET_M
         a.table = xlat; blit<G, true, false, kXlat, true>(st, a);)
#define ARGS_RleBlitZMaskXlatXray A_Z, A_R, A_M, xlat, A_X
S3D_PAIR(RleBlitZMaskXlatXray, (HEAD, P_Z, P_R, P_M, const uint8_t* xlat, P_X), SET_Z SET_R
         SET_M a.table = xlat; SET_X blit<G, true, false, kXlatXray, true>(st, a);)
#define ARGS_RleBlitZShape A_Z, A_R, A_S
S3D_PAIR(RleBlitZShape, (HEAD, P_Z, P_R, P_S), SET_Z SET_R SET_S
         blit<G, true, false, kPlain, false, true>(st, a);)
#define ARGS_RleBlitZShapeXlat A_Z, A_R, A_S, xlat
S3D_PAIR(RleBlitZShapeXlat, (HEAD, P_Z, P_R, P_S, const uint8_t* xlat), SET_Z SET_R SET_S
         a.table = xlat; blit<G, true, false, kXlat, false, true>(st, a);)
#define ARGS_RleShadeZ A_I, A_Z, A_R, shade
S3D_PAIR(RleShadeZ, (HEAD, P_I, P_Z, P_R, const uint8_t* shade), SET_I SET_Z SET_R
         a.table = shade; blit<G, true, false, kShade>(st, a);)
#define ARGS_RleBlendZ A_Z, A_R, blend
S3D_PAIR(RleBlendZ, (HEAD, P_Z, P_R, const uint8_t* blend), SET_Z SET_R a.table = blend;
         blit<G, true, false, kBlend>(st, a);)
#define ARGS_RleShadeZMask A_I, A_Z, A_R, shade, A_M
S3D_PAIR(RleShadeZMask, (HEAD, P_I, P_Z, P_R, const uint8_t* shade, P_M), SET_I SET_Z SET_R
         a.table = shade; SET_M blit<G, true, false, kShade, true>(st, a);)
#define ARGS_RleBlit A_R
S3D_PAIR(RleBlit, (HEAD, P_R), SET_R blit<G, false, false, kPlain>(st, a);)
#define ARGS_RleBlitXlat A_R, xlat
S3D_PAIR(RleBlitXlat, (HEAD, P_R, const uint8_t* xlat), SET_R a.table = xlat;
         blit<G, false, false, kXlat>(st, a);)
#define ARGS_RleShade A_I, A_R, shade
S3D_PAIR(RleShade, (HEAD, P_I, P_R, const uint8_t* shade), SET_I SET_R a.table = shade;
         blit<G, false, false, kShade>(st, a);)
#define ARGS_RleNoiseZ                                                                     \
  A_Z, tokens, boxWidth, startCol, radius, noiseTable, cols, rows, phaseX, phaseY, visWidth, \
      visHeight
S3D_PAIR(RleNoiseZ,
         (HEAD, P_Z, const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
          int32_t radius, const uint8_t* noiseTable, int32_t cols, int32_t rows, int32_t phaseX,
          int32_t phaseY, int32_t visWidth, int32_t visHeight),
         SET_Z SET_R a.radius = radius; a.table = noiseTable; a.visWidth = visWidth;
         a.visHeight = visHeight; noise<G>(st, a);)
