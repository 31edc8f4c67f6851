// A dense reference for the depth-tested blitters: the sprite (and the shape sprite) decoded to
// index and opacity planes by the reference reader, every feature applied pixel by pixel, and
// decimation done by listing the kept frame positions. With the table of all members (their
// features and a call through the real routine), a random call builder and guarded buffers.
// Used by the blitter tests and the blitter fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/rledraw.h"
#include "scene3d/s3dblit.h"
#include "tests/display/rle_draw_ref.h"

namespace s3dblitref {

// kFull draws whole rows of boxWidth columns; kClip draws a window of cols columns from startCol;
// kZoom3 and kZoom5 drop positions as kept() decides. S3D_MZ gives the kZoom3 member the suffix 67
// and the kZoom5 one the suffix 40.
enum Geo { kFull, kClip, kZoom3, kZoom5 };
// How reference() sets a sprite pixel: kXray and kXlatXray also write pixels that fail the depth
// test, taking xray of the scene image, while the others write only visible ones.
enum Op { kPlain, kXlat, kXray, kXlatXray, kShade, kBlend, kNoise };

// Every argument any member takes.
struct Call {
  uint8_t* dst = nullptr;
  ptrdiff_t dstPitch = 0;
  const uint8_t* img = nullptr;
  ptrdiff_t imgPitch = 0;
  // In bytes: bind sets it to depthWords x 2 for the 16-bit depth plane.
  const uint16_t* depth = nullptr;
  ptrdiff_t depthPitch = 0;
  int32_t z = 0;
  // Points at the tokens of row firstRow (from rleRowPtr), not at the sprite header.
  const unsigned char* tokens = nullptr;
  int32_t boxWidth = 0, startCol = 0, cols = 0, rows = 0, phaseX = 0, phaseY = 0;
  const uint8_t *xlat = nullptr, *xray = nullptr, *shade = nullptr, *blend = nullptr,
                *noise = nullptr;
  // A bit plane read most significant bit first; maskCol is the bit offset of column 0.
  const uint8_t* maskRow = nullptr;
  ptrdiff_t maskStride = 0;
  int32_t maskCol = 0;
  const unsigned char* shapeTokens = nullptr;
  int32_t shapeWidth = 0, shapeStart = 0;
  // Used only by the noise members.
  int32_t radius = 0, visWidth = 0, visHeight = 0;
};

// depth: the member tests pixels against the depth buffer. watched: it ORs its own hidden pixels
// into the hidden flag. Depth members that are not watched are expected to set the flag to 1, and
// members without depth leave it as it was.
struct Member {
  const char* name;
  Geo geo;
  bool depth, watched;
  Op op;
  bool mask, shape;
  // Adapts a Call to the routine's own argument list.
  void (*call)(SceneDrawState&, const Call&);
};

// Each of these expands to a group of Call fields, in the order the routines take them.
#define S3D_D c.dst, c.dstPitch
#define S3D_Z c.depth, c.depthPitch, c.z
#define S3D_FULL c.tokens, c.boxWidth, c.rows
#define S3D_CLIP c.tokens, c.boxWidth, c.startCol, c.cols, c.rows
#define S3D_ZOOM c.tokens, c.boxWidth, c.startCol, c.cols, c.rows, c.phaseX, c.phaseY
#define S3D_X c.img, c.imgPitch, c.xray
#define S3D_I c.img, c.imgPitch
#define S3D_M c.maskRow, c.maskStride, c.maskCol
#define S3D_S c.shapeTokens, c.shapeWidth, c.shapeStart
// A Member whose name is the routine's name as a string and whose call passes the listed arguments
// to that routine.
#define S3D_M1(name, geo, z, w, op, m, s, ...) \
  Member{#name, geo, z, w, op, m, s,                                       \
         [](SceneDrawState& st, const Call& c) { name(st, __VA_ARGS__); }}
// Two unwatched members from one routine family, name67 with kZoom3 and name40 with kZoom5, with
// the same arguments.
#define S3D_MZ(name, z, op, m, s, ...)                                                        \
  S3D_M1(name##67, kZoom3, z, false, op, m, s, __VA_ARGS__),                                 \
      S3D_M1(name##40, kZoom5, z, false, op, m, s, __VA_ARGS__)

// Built once, on first use. Case::m keeps pointers into it, which stay valid because the vector is
// a function-local static that is never changed afterwards.
inline const std::vector<Member>& members() {
  static const std::vector<Member> all = {
      S3D_M1(RleBlitZ, kFull, true, true, kPlain, false, false, S3D_D, S3D_Z, S3D_FULL),
      S3D_M1(RleBlitZXray, kFull, true, true, kXray, false, false, S3D_D, S3D_Z, S3D_FULL, S3D_X),
      S3D_M1(RleBlitZClip, kClip, true, false, kPlain, false, false, S3D_D, S3D_Z, S3D_CLIP),
      S3D_M1(RleBlitZClipXray, kClip, true, false, kXray, false, false, S3D_D, S3D_Z, S3D_CLIP,
             S3D_X),
      S3D_M1(RleBlitZXlat, kFull, true, true, kXlat, false, false, S3D_D, S3D_Z, S3D_FULL, c.xlat),
      S3D_M1(RleBlitZXlatXray, kFull, true, true, kXlatXray, false, false, S3D_D, S3D_Z, S3D_FULL,
             c.xlat, S3D_X),
      S3D_M1(RleBlitXlat, kFull, false, false, kXlat, false, false, S3D_D, S3D_FULL, c.xlat),
      S3D_M1(RleShadeZ, kFull, true, false, kShade, false, false, S3D_D, S3D_I, S3D_Z, S3D_FULL,
             c.shade),
      S3D_M1(RleBlitZClipXlat, kClip, true, false, kXlat, false, false, S3D_D, S3D_Z, S3D_CLIP,
             c.xlat),
      S3D_M1(RleBlitZClipXlatXray, kClip, true, false, kXlatXray, false, false, S3D_D, S3D_Z,
             S3D_CLIP, c.xlat, S3D_X),
      S3D_M1(RleBlitZMask, kClip, true, false, kPlain, true, false, S3D_D, S3D_Z, S3D_CLIP, S3D_M),
      S3D_M1(RleBlitZMaskXray, kClip, true, false, kXray, true, false, S3D_D, S3D_Z, S3D_CLIP,
             S3D_M, S3D_X),
      S3D_M1(RleBlitZMaskXlat, kClip, true, false, kXlat, true, false, S3D_D, S3D_Z, S3D_CLIP,
             S3D_M, c.xlat),
      S3D_M1(RleBlitZMaskXlatXray, kClip, true, false, kXlatXray, true, false, S3D_D, S3D_Z,
             S3D_CLIP, S3D_M, c.xlat, S3D_X),
      S3D_M1(RleBlitZShape, kClip, true, false, kPlain, false, true, S3D_D, S3D_Z, S3D_CLIP,
             S3D_S),
      S3D_M1(RleBlitZShapeXlat, kClip, true, false, kXlat, false, true, S3D_D, S3D_Z, S3D_CLIP,
             S3D_S, c.xlat),
      S3D_M1(RleShadeZClip, kClip, true, false, kShade, false, false, S3D_D, S3D_I, S3D_Z,
             S3D_CLIP, c.shade),
      S3D_M1(RleBlendZ, kClip, true, false, kBlend, false, false, S3D_D, S3D_Z, S3D_CLIP, c.blend),
      S3D_M1(RleShadeZMask, kClip, true, false, kShade, true, false, S3D_D, S3D_I, S3D_Z,
             S3D_CLIP, c.shade, S3D_M),
      S3D_M1(RleShade, kFull, false, false, kShade, false, false, S3D_D, S3D_I, S3D_FULL, c.shade),
      S3D_M1(RleBlitClipXlat, kClip, false, false, kXlat, false, false, S3D_D, S3D_CLIP, c.xlat),
      S3D_M1(RleShadeClip, kClip, false, false, kShade, false, false, S3D_D, S3D_I, S3D_CLIP,
             c.shade),
      S3D_M1(RleNoiseZ, kClip, true, false, kNoise, false, false, S3D_D, S3D_Z, c.tokens,
             c.boxWidth, c.startCol, c.radius, c.noise, c.cols, c.rows),
      S3D_MZ(RleBlitZ, true, kPlain, false, false, S3D_D, S3D_Z, S3D_ZOOM),
      S3D_MZ(RleBlitZXray, true, kXray, false, false, S3D_D, S3D_Z, S3D_ZOOM, S3D_X),
      S3D_MZ(RleBlitZXlat, true, kXlat, false, false, S3D_D, S3D_Z, S3D_ZOOM, c.xlat),
      S3D_MZ(RleBlitZXlatXray, true, kXlatXray, false, false, S3D_D, S3D_Z, S3D_ZOOM, c.xlat,
             S3D_X),
      S3D_MZ(RleBlitZMask, true, kPlain, true, false, S3D_D, S3D_Z, S3D_ZOOM, S3D_M),
      S3D_MZ(RleBlitZMaskXray, true, kXray, true, false, S3D_D, S3D_Z, S3D_ZOOM, S3D_M, S3D_X),
      S3D_MZ(RleBlitZMaskXlat, true, kXlat, true, false, S3D_D, S3D_Z, S3D_ZOOM, S3D_M, c.xlat),
      S3D_MZ(RleBlitZMaskXlatXray, true, kXlatXray, true, false, S3D_D, S3D_Z, S3D_ZOOM, S3D_M,
             c.xlat, S3D_X),
      S3D_MZ(RleBlitZShape, true, kPlain, false, true, S3D_D, S3D_Z, S3D_ZOOM, S3D_S),
      S3D_MZ(RleBlitZShapeXlat, true, kXlat, false, true, S3D_D, S3D_Z, S3D_ZOOM, S3D_S, c.xlat),
      S3D_MZ(RleShadeZ, true, kShade, false, false, S3D_D, S3D_I, S3D_Z, S3D_ZOOM, c.shade),
      S3D_MZ(RleBlendZ, true, kBlend, false, false, S3D_D, S3D_Z, S3D_ZOOM, c.blend),
      S3D_MZ(RleShadeZMask, true, kShade, true, false, S3D_D, S3D_I, S3D_Z, S3D_ZOOM, c.shade,
             S3D_M),
      S3D_MZ(RleBlit, false, kPlain, false, false, S3D_D, S3D_ZOOM),
      S3D_MZ(RleBlitXlat, false, kXlat, false, false, S3D_D, S3D_ZOOM, c.xlat),
      S3D_MZ(RleShade, false, kShade, false, false, S3D_D, S3D_I, S3D_ZOOM, c.shade),
      S3D_MZ(RleNoiseZ, true, kNoise, false, false, S3D_D, S3D_Z, c.tokens, c.boxWidth,
             c.startCol, c.radius, c.noise, c.cols, c.rows, c.phaseX, c.phaseY, c.visWidth,
             c.visHeight),
  };
  return all;
}

#undef S3D_D
#undef S3D_Z
#undef S3D_FULL
#undef S3D_CLIP
#undef S3D_ZOOM
#undef S3D_X
#undef S3D_I
#undef S3D_M
#undef S3D_S
#undef S3D_M1
#undef S3D_MZ

inline int period(Geo g) { return g == kZoom3 ? 3 : g == kZoom5 ? 5 : 1; }
// kZoom3 keeps phases 0 and 2 of every 3 positions. kZoom5 keeps phases 1 and 3 of every 5, so
// positions 0 to 9 keep 1, 3, 6 and 8.
inline bool kept(Geo g, int pos) {
  const int t = period(g);
  const int ph = pos % t;
  if (g == kZoom3) return ph != 1;
  if (g == kZoom5) return ph == 1 || ph == 3;
  return true;
}
// Kept positions among [phase, phase + n).
inline int keptCount(Geo g, int phase, int n) {
  // Example: kZoom3, phase 1, n 4 looks at positions 1 to 4, which have phases 1, 2, 0 and 1, and
  // counts 2.
  int k = 0;
  for (int i = 0; i < n; ++i) k += kept(g, phase + i);
  return k;
}

// Sprite bytes from a box plane (-1 transparent), tokens chosen at random among the valid forms
// (skips up to 127, literals and repeats up to 63, a run of equal pixels in either form).
// `fullLiterals`: literals are as long as they can be, as an encoder stores long runs.
// `oneRepeats`: a lone opaque pixel is now and then stored as a repeat of one.
inline std::vector<uint8_t> encode(const rledrawref::Box& b, std::mt19937& rng,
                                   bool fullLiterals = false, bool oneRepeats = false) {
  // Rows are encoded into separate buffers first, because the header needs the total size and the
  // row index.
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(b.h));
  for (int y = 0; y < b.h; ++y) {
    std::vector<uint8_t>& t = rows[static_cast<size_t>(y)];
    bool any = false;
    for (int x = 0; x < b.w; ++x) any |= b.at(x, y) >= 0;
    // Two times in three, a fully transparent row is a single 0 byte rather than its skip tokens.
    if (!any && rng() % 3 != 0) {
      t.push_back(0);
      continue;
    }
    int x = 0;
    while (x < b.w) {
      if (b.at(x, y) < 0) {
        // A skip token is a byte below 0x80 counting transparent pixels, at most 127 per token, so
        // longer gaps take several tokens.
        int n = 0;
        while (x + n < b.w && b.at(x + n, y) < 0 && n < 127) ++n;
        t.push_back(static_cast<uint8_t>(n));
        x += n;
        continue;
      }
      int same = 1;
      while (x + same < b.w && same < 63 && b.at(x + same, y) == b.at(x, y)) ++same;
      // Three times in four, two or more equal pixels become a repeat: 0xC0 | count, then the
      // colour.
      if (same >= 2 && rng() % 4 != 0) {
        t.push_back(static_cast<uint8_t>(0xC0 | same));
        t.push_back(static_cast<uint8_t>(b.at(x, y)));
        x += same;
        continue;
      }
      // A literal covers the opaque pixels ahead, whatever their colours, up to 63. Unless
      // fullLiterals is set, it is cut to a random length from 1 to n, leaving the rest for the
      // next tokens.
      int n = 0;
      while (x + n < b.w && b.at(x + n, y) >= 0 && n < 63) ++n;
      // 0xC1 is a repeat of one pixel.
      if (n == 1 && oneRepeats && rng() % 2 == 0) {
        t.push_back(0xC1);
        t.push_back(static_cast<uint8_t>(b.at(x, y)));
        ++x;
        continue;
      }
      if (n > 1 && !fullLiterals) n = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
      t.push_back(static_cast<uint8_t>(0x80 | n));
      for (int i = 0; i < n; ++i) t.push_back(static_cast<uint8_t>(b.at(x + i, y)));
      x += n;
    }
  }
  // One index entry per 16 rows after the first 16, at most 7. A box of 40 rows gets 2, for rows
  // 16 and 32; a box of 16 rows or fewer gets none.
  const int n = b.h > 16 ? std::min(7, (b.h - 1) / 16) : 0;
  std::vector<uint8_t> s(22 + 2 * static_cast<size_t>(n));
  std::vector<uint16_t> index(static_cast<size_t>(n), 0);
  for (int y = 0; y < b.h; ++y) {
    // The entry is the offset of the row's first token from byte 22, so it counts the index table
    // too. With 1 entry and 50 bytes in rows 0 to 15, s holds 74 bytes and the entry is 52.
    if (y > 0 && y % 16 == 0 && y / 16 <= n)
      index[static_cast<size_t>(y / 16 - 1)] = static_cast<uint16_t>(s.size() - 22);
    s.insert(s.end(), rows[static_cast<size_t>(y)].begin(), rows[static_cast<size_t>(y)].end());
  }
  // Header fields are stored little endian.
  auto put16 = [&](size_t at, int v) {
    s[at] = static_cast<uint8_t>(v);
    s[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The size field covers the header, the index and the rows.
  put32(0, static_cast<uint32_t>(s.size()));
  put32(4, static_cast<uint32_t>(b.w + 2));
  put32(8, static_cast<uint32_t>(b.h + 1));
  s[12] = 0x80;
  s[13] = static_cast<uint8_t>(n << 2);
  put16(14, 1);
  put16(16, 0);
  put16(18, b.w);
  put16(20, b.h);
  for (int k = 0; k < n; ++k) put16(22 + 2 * static_cast<size_t>(k), index[static_cast<size_t>(k)]);
  return s;
}

// A box with runs: opaque and transparent stretches, long ones now and then, few colours in
// places so that repeats occur.
inline rledrawref::Box randomBox(std::mt19937& rng, int w, int h, int longest) {
  // One row in eight is transparent. Otherwise each run is 1 to longest pixels and transparent one
  // time in three, and half of the opaque runs use one colour, so repeat tokens occur.
  rledrawref::Box b;
  b.w = w;
  b.h = h;
  b.px.assign(static_cast<size_t>(w) * h, -1);
  for (int y = 0; y < h; ++y) {
    if (rng() % 8 == 0) continue;  // a transparent row
    int x = 0;
    while (x < w) {
      const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(longest));
      const bool opaque = rng() % 3 != 0;
      const int colour = static_cast<int>(rng() % 256);
      const bool flat = rng() % 2 == 0;
      for (int i = 0; i < n && x < w; ++i, ++x)
        if (opaque)
          b.px[static_cast<size_t>(y) * w + x] = flat ? colour : static_cast<int>(rng() % 256);
    }
  }
  return b;
}

// box is the decoded content the reference reads; bytes is the encoded form the routines read
// through get().
struct Sprite {
  rledrawref::Box box;
  std::vector<uint8_t> bytes;
  const RleSprite* get() const { return reinterpret_cast<const RleSprite*>(bytes.data()); }
  int at(int x, int y) const {
    // Outside the box every pixel reads as transparent.
    if (x < 0 || y < 0 || x >= box.w || y >= box.h) return -1;
    return box.at(x, y);
  }
};

// Width and height are drawn from [minW, maxW] and [minH, maxH]. Runs reach 80 pixels one time in
// four, or always with fullLiterals; otherwise they reach 9.
inline Sprite randomSprite(std::mt19937& rng, int maxW, int maxH, int minW = 1, int minH = 1,
                           bool fullLiterals = false) {
  Sprite s;
  const int w = minW + static_cast<int>(rng() % static_cast<unsigned>(maxW - minW + 1));
  const int h = minH + static_cast<int>(rng() % static_cast<unsigned>(maxH - minH + 1));
  s.box = randomBox(rng, w, h, rng() % 4 == 0 || fullLiterals ? 80 : 9);
  s.bytes = encode(s.box, rng, fullLiterals);
  return s;
}

// The buffers of one call: destination, depth and scene image, each with its own pitch and a
// margin around the drawn area; a mask plane; the tables. `x0`, `y0`: the first pixel.
struct Scene {
  // The 6-pixel margin on every side lies outside the drawn area, so comparing whole destination
  // buffers also catches writes beyond it.
  static constexpr int kMargin = 6;
  int w = 0, h = 0, x0 = kMargin, y0 = kMargin;
  // The three pitches differ (w + 5, w + 3, and w + 1 words for depth), so a routine that steps
  // one plane with another plane's pitch lands on the wrong pixel.
  ptrdiff_t dstPitch = 0, imgPitch = 0, depthWords = 0;
  std::vector<uint8_t> dst, img;
  std::vector<uint16_t> depth;
  std::vector<uint8_t> xlat, xray, shade, noise, blend;
  std::vector<uint8_t> mask;
  ptrdiff_t maskStride = 0;

  // Coordinates here and in imgAt and depthAt are absolute, margin included.
  uint8_t& px(int x, int y) { return dst[static_cast<size_t>(y * dstPitch + x)]; }
  // Index in `dst` of the pixel (x, y) from the call's first pixel.
  size_t rel(int x, int y) const { return static_cast<size_t>((y0 + y) * dstPitch + x0 + x); }
  uint8_t imgAt(int x, int y) const { return img[static_cast<size_t>(y * imgPitch + x)]; }
  uint16_t depthAt(int x, int y) const { return depth[static_cast<size_t>(y * depthWords + x)]; }
  // Column 0 is the top bit of its row's first byte: column 10 reads the second byte with mask
  // 0x20.
  bool maskBit(int row, int col) const {
    return (mask[static_cast<size_t>(row * maskStride + (col >> 3))] & (0x80 >> (col & 7))) != 0;
  }
};

// A full description of one call: member, sprite, shape, geometry and the scene.
struct Case {
  // Points into members().
  const Member* m = nullptr;
  Sprite sprite, shape;
  int firstRow = 0, shapeFirstRow = 0;
  Call c;
  Scene s;
  // hiddenIn is the hidden flag before the call; seed starts the noise generator.
  uint32_t hiddenIn = 0, seed = 1;
};

// Fills the call's pointers from the case's buffers (after any copy of the case).
inline void bind(Case& k) {
  Call& c = k.c;
  Scene& s = k.s;
  c.dst = s.dst.data() + s.y0 * s.dstPitch + s.x0;
  c.dstPitch = s.dstPitch;
  c.img = s.img.data() + s.y0 * s.imgPitch + s.x0;
  c.imgPitch = s.imgPitch;
  c.depth = s.depth.data() + s.y0 * s.depthWords + s.x0;
  c.depthPitch = s.depthWords * 2;
  c.tokens = rleRowPtr(k.sprite.get(), k.firstRow);
  c.xlat = s.xlat.data();
  c.xray = s.xray.data();
  c.shade = s.shade.data();
  c.blend = s.blend.data();
  c.noise = s.noise.empty() ? nullptr : s.noise.data();
  c.maskRow = s.mask.data();
  c.maskStride = s.maskStride;
  if (k.m->shape) c.shapeTokens = rleRowPtr(k.shape.get(), k.shapeFirstRow);
}

// Screen extent of the call: columns and rows the destination may be touched in.
inline int screenCols(const Case& k) {
  // A kClip member has period 1, so its width is cols.
  const Geo g = k.m->geo;
  return g == kFull ? k.c.boxWidth : keptCount(g, k.c.phaseX, k.c.cols);
}
inline int screenRows(const Case& k) {
  const Geo g = k.m->geo;
  // A negative row count draws nothing.
  return keptCount(g, k.c.phaseY, k.c.rows < 0 ? 0 : k.c.rows);
}

// A random case for the member over the given sprite (the shape is made here when needed).
// `depthMode` picks the depth buffer: 0 random around z, 1 all far, 2 all near.
inline Case randomCase(const Member& m, const Sprite& sprite, std::mt19937& rng) {
  Case k;
  k.m = &m;
  k.sprite = sprite;
  // Inclusive at both ends; an empty range gives lo.
  auto pick = [&](int lo, int hi) {  // [lo, hi]
    return hi <= lo ? lo : lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
  };
  const int bw = sprite.box.w, bh = sprite.box.h;
  Call& c = k.c;
  c.boxWidth = bw;
  k.firstRow = pick(0, bh - 1);
  // One case in 16 asks for -2 to 0 rows. The others stay within the rows left below firstRow.
  c.rows = rng() % 16 == 0 ? pick(-2, 0) : pick(0, bh - k.firstRow);
  if (m.geo == kFull) {
    c.startCol = 0;
    c.cols = bw;
  } else {
    // cols never runs past the box's right edge.
    c.startCol = rng() % 4 == 0 ? 0 : pick(0, bw - 1);
    c.cols = rng() % 4 == 0 ? bw - c.startCol : pick(0, bw - c.startCol);
  }
  const int t = period(m.geo);
  // Phases are always 0 for kFull and kClip.
  c.phaseX = pick(0, t - 1);
  c.phaseY = pick(0, t - 1);
  // One case in four draws z from a wide range that reaches below 0 and above 65535; the rest draw
  // it from 100 to 1000.
  const int z = pick(0, 3) == 0 ? pick(-300, 70000) : pick(100, 1000);
  c.z = z;
  k.hiddenIn = rng() % 3 == 0 ? 1 : 0;
  k.seed = static_cast<uint32_t>(rng());
  if (m.op == kNoise) {
    // visWidth and visHeight are the screen extents, so the noise area matches what is drawn.
    c.radius = pick(-2, 12);
    c.visWidth = m.geo == kClip ? c.cols : keptCount(m.geo, c.phaseX, c.cols);
    c.visHeight = m.geo == kClip ? c.rows : keptCount(m.geo, c.phaseY, c.rows < 0 ? 0 : c.rows);
  }
  // Shape: a sprite at least as wide as the start plus the drawn columns and as high as the rows.
  if (m.shape) {
    // The shape is exactly cols + extra wide and 1 to 3 rows taller than needed, and shapeStart is
    // at most extra, so the sampled columns and rows all lie inside it.
    const int extra = pick(1, 5);  // a sprite is at least one pixel wide
    const int rowsNeeded = std::max(c.rows, 0);
    k.shape = randomSprite(rng, c.cols + extra, rowsNeeded + 3, c.cols + extra, rowsNeeded + 1);
    c.shapeWidth = k.shape.box.w;
    c.shapeStart = pick(0, extra);
    k.shapeFirstRow = pick(0, k.shape.box.h - rowsNeeded);
  }
  // Scene buffers: the frame's width and height cover every screen position plus the margins.
  Scene& s = k.s;
  // cols <= bw - startCol and rows <= bh - firstRow, so the drawn area fits within the box size,
  // with the margins around it.
  s.w = bw + 2 * Scene::kMargin;
  s.h = bh + 2 * Scene::kMargin;  // room for any row count of the sprite
  s.dstPitch = s.w + 5;
  s.imgPitch = s.w + 3;
  s.depthWords = s.w + 1;
  s.dst.resize(static_cast<size_t>(s.dstPitch * s.h));
  s.img.resize(static_cast<size_t>(s.imgPitch * s.h));
  s.depth.resize(static_cast<size_t>(s.depthWords * s.h));
  // Random contents, so a byte written where it should not be shows up as a difference.
  for (uint8_t& b : s.dst) b = static_cast<uint8_t>(rng());
  for (uint8_t& b : s.img) b = static_cast<uint8_t>(rng());
  // Mode 1 fills 30000, mode 2 fills 0, mode 3 fills exactly the converted z, and modes 0, 4 and 5
  // fill it moved by up to 3 or up to 120, so depth tests at and around equality occur.
  const int depthMode = pick(0, 5);
  const uint16_t zc = SceneDepth16(z);
  for (uint16_t& d : s.depth) {
    if (depthMode == 1)
      d = 30000;
    else if (depthMode == 2)
      d = 0;
    else if (depthMode == 3)
      d = zc;
    else
      d = static_cast<uint16_t>(
          std::clamp(int{zc} + pick(-3, 3) * (pick(0, 1) ? 1 : 40), 0, 0xFFFF));
  }
  auto table = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
  };
  s.xlat = table(256);
  s.xray = table(256);
  s.shade = table(256);
  // The noise table is present half the time; without it, noise copies the sampled byte unchanged.
  // The blend table is indexed by sprite pixel x 256 + destination byte.
  if (m.op == kNoise && rng() % 2) s.noise = table(256);
  if (m.op == kBlend) s.blend = table(65536);
  c.maskCol = pick(0, 9);
  // The stride covers maskCol + bw bits rounded up to whole bytes, plus 0 to 2 spare bytes.
  s.maskStride = (c.maskCol + bw + 7) / 8 + pick(0, 2);
  s.mask.resize(static_cast<size_t>(s.maskStride * bh));
  // Each mask bit is set with probability density / 4.
  const int density = pick(0, 3);  // 0: clear, 3: mostly set
  for (uint8_t& b : s.mask) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i)
      if (static_cast<int>(rng() % 4) < density) v = static_cast<uint8_t>(v | (1 << i));
    b = v;
  }
  bind(k);
  return k;
}

// What the call must leave: the destination buffer and the hidden flag.
struct Outcome {
  std::vector<uint8_t> dst;
  uint32_t hidden = 0;
};

// Starts from a copy of the destination and applies every sprite pixel. so and sy are the screen
// column and row, which advance only on kept positions; bx and by are the sprite coordinates.
inline Outcome reference(const Case& k) {
  const Member& m = *k.m;
  const Call& c = k.c;
  const Scene& s = k.s;
  Outcome out;
  out.dst = s.dst;
  const std::vector<uint8_t>& orig = s.dst;
  auto at = [&](auto& v, int x, int y) -> auto& {
    return v[static_cast<size_t>(y * s.dstPitch + x)];
  };
  // A pixel is visible when z, converted by SceneDepth16, is at most the stored depth.
  const uint16_t z = SceneDepth16(c.z);
  bool anyHidden = false;
  // Noise: the offsets from the same generator, and the drawn area.
  ptrdiff_t ox[31] = {}, oy[31] = {};
  int limitX = 0, limitY = 0, kk = 0;
  bool noiseOff = false;
  const int visW = m.geo == kClip ? c.cols : c.visWidth;
  const int visH = m.geo == kClip ? c.rows : c.visHeight;
  if (m.op == kNoise) {
    // Noise draws nothing when the visible area is under 3 pixels in either direction, or when no
    // rows are asked for.
    if (visW < 3 || visH < 3 || c.rows <= 0) {
      noiseOff = true;
    } else {
      // e is radius + 1. It is set to 3 when it reaches either visible extent and raised to 1 if
      // below that: radius 12 with visW 10 gives 3, and radius -2 gives 1.
      int64_t e = int64_t{c.radius} + 1;
      if (e >= visW) e = 3;
      if (e >= visH) e = 3;
      if (e < 1) e = 1;
      SceneDrawState st;
      st.noiseState = k.seed;
      for (int i = 0; i < 31; ++i) {
        ox[i] = SceneNoiseRand(st) % e;
        oy[i] = SceneNoiseRand(st) % e;
      }
      // Only pixels below limitX and limitY are drawn, so a pixel plus an offset below e stays
      // inside the visible area.
      limitX = visW - static_cast<int>(e) + 1;
      limitY = visH - static_cast<int>(e) + 1;
    }
  }
  const bool zoom = m.geo == kZoom3 || m.geo == kZoom5;
  int sy = 0;
  for (int r = 0; r < c.rows && !noiseOff; ++r) {
    if (zoom && !kept(m.geo, c.phaseY + r)) continue;
    int sx = 0;
    for (int i = 0; i < c.cols; ++i) {
      if (zoom && !kept(m.geo, c.phaseX + i)) continue;
      const int so = zoom ? sx++ : i;
      const int bx = c.startCol + i, by = k.firstRow + r;
      const int p = k.sprite.at(bx, by);
      if (p < 0) continue;
      if (m.shape && k.shape.at(c.shapeStart + i, k.shapeFirstRow + r) < 0) continue;
      // Zoomed members index the mask by screen column, the others by sprite column; the mask row
      // is always the screen row.
      if (m.mask && s.maskBit(sy, zoom ? c.maskCol + so : c.maskCol + bx)) continue;
      const int X = s.x0 + so, Y = s.y0 + sy;
      const bool vis = !m.depth || z <= s.depthAt(X, Y);
      if (m.op == kNoise) {
        if (!vis || so >= limitX || sy >= limitY) continue;
        // Reads the original destination, not out.dst, so earlier noise writes never feed later
        // samples.
        const uint8_t v = orig[static_cast<size_t>((Y + oy[kk]) * s.dstPitch + X + ox[kk])];
        at(out.dst, X, Y) = s.noise.empty() ? v : s.noise[v];
        kk = kk == 30 ? 0 : kk + 1;
        continue;
      }
      // Set for any hidden pixel, including those that the xray ops still write.
      if (!vis) anyHidden = true;
      uint8_t& d = at(out.dst, X, Y);
      const uint8_t under = s.imgAt(X, Y);
      switch (m.op) {
        case kPlain:
          if (vis) d = static_cast<uint8_t>(p);
          break;
        case kXlat:
          if (vis) d = s.xlat[static_cast<size_t>(p)];
          break;
        case kXray:
          d = vis ? static_cast<uint8_t>(p) : s.xray[under];
          break;
        case kXlatXray:
          d = vis ? s.xlat[static_cast<size_t>(p)] : s.xray[under];
          break;
        case kShade:
          if (vis) d = s.shade[under];
          break;
        case kBlend:
          // Indexed by the original destination byte.
          if (vis) d = s.blend[static_cast<size_t>(p) * 256 + at(orig, X, Y)];
          break;
        case kNoise:
          break;
      }
    }
    ++sy;
  }
  // Watched members OR their own hidden pixels into hiddenIn, unwatched depth members must leave
  // 1, and members without depth keep hiddenIn.
  if (m.watched)
    out.hidden = k.hiddenIn | (anyHidden ? 1u : 0u);
  else if (m.depth)
    out.hidden = 1;
  else
    out.hidden = k.hiddenIn;
  return out;
}

// Runs the real member on a copy of the case's buffers.
inline Outcome run(Case k) {
  bind(k);
  SceneDrawState st;
  st.hidden = k.hiddenIn;
  st.noiseState = k.seed;
  k.m->call(st, k.c);
  return Outcome{k.s.dst, st.hidden};
}

// A one-line summary of the case's parameters, for failure messages.
inline std::string describe(const Case& k) {
  const Call& c = k.c;
  return std::string(k.m->name) + " box " + std::to_string(k.sprite.box.w) + "x" +
         std::to_string(k.sprite.box.h) + " row " + std::to_string(k.firstRow) + " start " +
         std::to_string(c.startCol) + " cols " + std::to_string(c.cols) + " rows " +
         std::to_string(c.rows) + " phase " + std::to_string(c.phaseX) + "," +
         std::to_string(c.phaseY) + " z " + std::to_string(c.z) + " hidden " +
         std::to_string(k.hiddenIn);
}

}  // namespace s3dblitref
