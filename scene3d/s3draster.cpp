// The two scan converters of terrain faces, in 16.16 fixed point: an affine texture mapper and a
// flat filler. Neither tests the depth buffer: terrain is drawn in painter's order.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "scene3d/scene3d.h"

namespace {

// R[n] = round(65536 / n): span steps below 200 pixels multiply instead of dividing.
struct Reciprocals {
  // r[0] stays 0 and is never read, because spanStep handles width 1 itself and the table is used
  // only for widths 2 to 199. Each entry is rounded, so for n = 3 it is (65536 + 1) / 3 = 21845.
  int32_t r[200] = {};
  Reciprocals() {
    for (int n = 1; n < 200; ++n) r[n] = (65536 + n / 2) / n;
  }
};
const Reciprocals kRecip;

// Depths are 16.16 fixed point. The integer part is stored, clamped to 0..65535, so a slightly
// negative interpolated depth such as -5 gives w = -1 and writes 0.
inline uint16_t depthOut(int64_t d) {
  const int64_t w = d >> 16;
  return static_cast<uint16_t>(w < 0 ? 0 : w > 0xFFFF ? 0xFFFF : w);
}

// Per-pixel step that spreads diff over width pixels. A one-pixel span keeps its left value. The
// rounded reciprocal can lose a unit: diff 0x30000 over 3 pixels gives (196608 * 21845 + 0x8000)
// >> 16 = 65535 rather than 65536.
inline int64_t spanStep(int64_t diff, int32_t width) {
  if (width == 1) return 0;
  if (width >= 200) return diff / width;
  return (diff * kRecip.r[width] + 0x8000) >> 16;
}

// Side of a textured span: x is already a whole pixel column, while depth, s and t stay in 16.16.
struct Side {
  int64_t x, d, s, t;
};
struct Span {
  Side l, r;
};

// One edge of a textured face into the span table: rows [upper, lower) of the clipped range.
void edgeSpans(Span* spans, int32_t r0, int32_t r1, const SceneProj& a, const SceneProj& b,
               int64_t sa, int64_t ta, int64_t sb, int64_t tb) {
  // Edges are split by integer row, so an edge inside one row adds no span rows.
  const int32_t ra = a.y >> 16, rb = b.y >> 16;
  if (ra == rb) return;
  // An edge that runs downward sets the right end of each row and an upward edge sets the left
  // end. Rows that no edge reaches keep the zeroed Span and are skipped later.
  const bool down = rb > ra;
  const SceneProj& u = down ? a : b;
  const SceneProj& l = down ? b : a;
  const int64_t us = down ? sa : sb, ut = down ? ta : tb;
  const int64_t ls = down ? sb : sa, lt = down ? tb : ta;
  const int32_t ur = down ? ra : rb, lr = down ? rb : ra;
  // rows is at least 1 here. The per-row steps truncate toward zero, and k counts from the upper
  // vertex's row, so clipped-away rows above r0 do not shift the values.
  const int64_t rows = lr - ur;
  const int64_t xs = (int64_t{l.x} - u.x) / rows, ds = (int64_t{l.depth} - u.depth) / rows;
  const int64_t ss = (ls - us) / rows, ts = (lt - ut) / rows;
  const int32_t from = std::max(ur, r0), to = std::min(lr, r1);
  for (int32_t row = from; row < to; ++row) {
    const int64_t k = row - ur;
    Side& side = down ? spans[row - r0].r : spans[row - r0].l;
    side = {(u.x + k * xs) >> 16, u.depth + k * ds, us + k * ss, ut + k * ts};
  }
}

}  // namespace

// s and t are clamped to 0xFFF6 and then multiplied by side, which makes them texel positions in
// 16.16 kept below side. For example side 64 and s = 0x8000 give 0x200000, texel 32.0.
void s3dDrawTextured(const SceneRaster& r, const SceneProj* const v[3], const uint32_t s[3],
                     const uint32_t t[3]) {
  int64_t vs[3], vt[3];
  for (int i = 0; i < 3; ++i) {
    vs[i] = int64_t{std::min<uint32_t>(s[i], 0xFFF6)} * r.side;
    vt[i] = int64_t{std::min<uint32_t>(t[i], 0xFFF6)} * r.side;
  }
  const int32_t ya = v[0]->y >> 16, yb = v[1]->y >> 16, yc = v[2]->y >> 16;
  // Rows run from the topmost vertex row up to, but not including, the bottom one, cut to [y0,
  // y1).
  const int32_t r0 = std::max(std::min({ya, yb, yc}), r.y0);
  const int32_t r1 = std::min(std::max({ya, yb, yc}), r.y1);
  if (r0 >= r1) return;
  const int32_t xa = v[0]->x >> 16, xb = v[1]->x >> 16, xc = v[2]->x >> 16;
  const int32_t c0 = std::min({xa, xb, xc}), c1 = std::max({xa, xb, xc});
  if (c1 < r.x0 || c0 >= r.x1) return;
  // Per-span clipping is done only when the bounding columns reach past the viewport. A face
  // wholly outside it has already returned.
  const bool clip = c0 < r.x0 || c1 >= r.x1;

  // The buffer is per thread and only grows. It is zeroed for each face because the edges write
  // only the rows they cover.
  thread_local std::vector<Span> table;
  if (table.size() < static_cast<size_t>(r1 - r0)) table.resize(static_cast<size_t>(r1 - r0));
  Span* spans = table.data();
  std::fill(spans, spans + (r1 - r0), Span{});
  edgeSpans(spans, r0, r1, *v[0], *v[1], vs[0], vt[0], vs[1], vt[1]);
  edgeSpans(spans, r0, r1, *v[1], *v[2], vs[1], vt[1], vs[2], vt[2]);
  edgeSpans(spans, r0, r1, *v[2], *v[0], vs[2], vt[2], vs[0], vt[0]);

  const int32_t last = r.side - 1;
  for (int32_t row = r0; row < r1; ++row) {
    const Span& sp = spans[row - r0];
    int64_t lx = sp.l.x, rx = sp.r.x;
    if (rx - lx <= 0) continue;
    if (clip && (rx <= r.x0 || lx >= r.x1)) continue;
    // The width is capped so that spanStep gets an int32. The real span end is still rx.
    const auto w = static_cast<int32_t>(std::min<int64_t>(rx - lx, INT32_MAX));
    const int64_t dd = spanStep(sp.r.d - sp.l.d, w);
    const int64_t ds = spanStep(sp.r.s - sp.l.s, w);
    const int64_t dt = spanStep(sp.r.t - sp.l.t, w);
    int64_t d = sp.l.d, ss = sp.l.s, tt = sp.l.t;
    // The left cut moves all three interpolants forward by the number of skipped pixels, so
    // visible pixels keep their values.
    if (lx < r.x0) {
      const int64_t cut = r.x0 - lx;
      d += cut * dd;
      ss += cut * ds;
      tt += cut * dt;
      lx = r.x0;
    }
    if (rx > r.x1) rx = r.x1;
    uint8_t* c = r.colour + static_cast<ptrdiff_t>(row) * r.pitch;
    uint16_t* z = r.depth + static_cast<ptrdiff_t>(row) * r.pitch;
    if (!r.texture) {
      for (int64_t x = lx; x < rx; ++x, d += dd) {
        c[x] = r.flat;
        z[x] = depthOut(d);
      }
      continue;
    }
    // Adding half a step samples the texel at the pixel centre rather than its left edge.
    ss += ds / 2;
    tt += dt / 2;
    // Values move linearly along the span, so when both ends lie inside the texture and the
    // depth range every pixel does: the common case runs in 32 bits without clamps.
    const int64_t n = rx - lx;
    const int64_t lim = int64_t{r.side} << 16;
    // These are the values at the span's last pixel. The fast path needs the first and last values
    // inside [0, lim) and a non-negative depth that fits in 32 bits.
    const int64_t sEnd = ss + (n - 1) * ds, tEnd = tt + (n - 1) * dt, dEnd = d + (n - 1) * dd;
    if (ss >= 0 && ss < lim && sEnd >= 0 && sEnd < lim && tt >= 0 && tt < lim && tEnd >= 0 &&
        tEnd < lim && d >= 0 && dEnd >= 0 && d <= INT32_MAX && dEnd <= INT32_MAX &&
        std::abs(dd) <= INT32_MAX / 2 && std::abs(ds) < lim && std::abs(dt) < lim) {
      auto s32 = static_cast<int32_t>(ss), t32 = static_cast<int32_t>(tt);
      auto d32 = static_cast<uint32_t>(d);
      const auto ds32 = static_cast<int32_t>(ds), dt32 = static_cast<int32_t>(dt);
      // The depth step goes through int32 and then uint32, so a negative step still subtracts by
      // wrap-around in the unsigned sum.
      const auto dd32 = static_cast<uint32_t>(static_cast<int32_t>(dd));
      const uint8_t* tex = r.texture;
      const int32_t side = r.side;
      uint8_t* cp = c + lx;
      uint16_t* zp = z + lx;
      // Depth and colour in two loops: the depth loop is a plain ramp the compiler widens.
      for (int64_t i = 0; i < n; ++i) {
        zp[i] = static_cast<uint16_t>(d32 >> 16);
        d32 += dd32;
      }
      for (int64_t i = 0; i < n; ++i) {
        // The texel row is the integer part of t times side, plus the integer part of s.
        cp[i] = tex[(t32 >> 16) * side + (s32 >> 16)];
        s32 += ds32;
        t32 += dt32;
      }
      continue;
    }
    // The slow path clamps each texel coordinate to 0..side-1 and each depth, for spans that run
    // past the texture or the depth range.
    for (int64_t x = lx; x < rx; ++x, d += dd, ss += ds, tt += dt) {
      const int64_t col = std::clamp<int64_t>(ss >> 16, 0, last);
      const int64_t trow = std::clamp<int64_t>(tt >> 16, 0, last);
      c[x] = r.texture[trow * r.side + col];
      z[x] = depthOut(d);
    }
  }
}

namespace {

// An edge walker of the flat filler: it follows the outline from the top vertex in one
// direction until it reaches the bottom vertex.
struct Walker {
  // at is the vertex the current edge runs to. dir is -1 or +1 around the three vertices.
  int at;
  int dir;
  int64_t x = 0, d = 0, xs = 0, ds = 0;
  // rows is the number of rows left on the current edge.
  int64_t rows = 0;
};

// Moves on to the next edge that spans at least one row, skipping flat edges. It returns false
// once the walker has reached the bottom vertex.
bool enterEdge(Walker& w, const SceneProj* const v[3], int bottom) {
  while (w.at != bottom) {
    // The +3 keeps the index non-negative: at 0 with dir -1 gives 2.
    const int b = (w.at + w.dir + 3) % 3;
    const SceneProj& pa = *v[w.at];
    const SceneProj& pb = *v[b];
    w.at = b;
    const int64_t rows = int64_t{pb.y >> 16} - (pa.y >> 16);
    if (rows > 0) {
      w.x = pa.x;
      w.d = pa.depth;
      w.xs = (int64_t{pb.x} - pa.x) / rows;
      w.ds = (int64_t{pb.depth} - pa.depth) / rows;
      w.rows = rows;
      return true;
    }
  }
  return false;
}

// Advances a walker by k rows (k at most its rows left); false when the triangle ends.
bool advance(Walker& w, int64_t k, const SceneProj* const v[3], int bottom) {
  w.x += k * w.xs;
  w.d += k * w.ds;
  w.rows -= k;
  return w.rows > 0 || enterEdge(w, v, bottom);
}

}  // namespace

void s3dDrawFlat(const SceneRaster& r, const SceneProj* const v[3]) {
  // On ties the earlier vertex wins both top and bottom, so a flat-topped face still gets distinct
  // top and bottom vertices.
  int top = 0, bottom = 0;
  for (int i = 1; i < 3; ++i) {
    if (v[i]->y < v[top]->y) top = i;
    if (v[i]->y > v[bottom]->y) bottom = i;
  }
  if (v[top]->y >= v[bottom]->y) return;
  // The two walkers leave the top vertex in opposite directions. Which one is the left one depends
  // on the winding of v.
  Walker L{top, -1}, R{top, 1};
  if (!enterEdge(L, v, bottom) || !enterEdge(R, v, bottom)) return;
  int64_t row = v[top]->y >> 16;
  const int64_t X0 = int64_t{r.x0} * 65536, X1 = int64_t{r.x1} * 65536;
  while (row < r.y1) {
    // Rows above the viewport are skipped in jumps no longer than either edge's remaining rows, so
    // one advance never crosses a vertex.
    if (row < r.y0) {
      const int64_t k = std::min({int64_t{r.y0} - row, L.rows, R.rows});
      if (!advance(L, k, v, bottom) || !advance(R, k, v, bottom)) return;
      row += k;
      continue;
    }
    // A span is drawn only when it overlaps the viewport columns and its ends fall in different
    // pixel columns.
    if (R.x > X0 && L.x < X1 && (L.x >> 16) < (R.x >> 16)) {
      int64_t lq = (L.x >> 16) * 65536, rq = (R.x >> 16) * 65536;
      // The ends are snapped to whole pixels, so step is the depth change per pixel. For example
      // L.d 0 and R.d 0x100000 over 4 pixels give 0x100000 * 65536 / 0x40000 = 0x40000.
      const int64_t step = (R.d - L.d) * 65536 / (rq - lq);
      int64_t d = L.d;
      if (rq > X1) rq = X1;
      if (lq < X0) {
        // Depth is advanced across the pixels cut on the left, in 128 bits so that step times the
        // 16.16 distance cannot overflow, and rounded.
        d += static_cast<int64_t>((static_cast<__int128>(step) * (X0 - lq) + 0x8000) >> 16);
        lq = X0;
      }
      uint8_t* c = r.colour + static_cast<ptrdiff_t>(row) * r.pitch;
      uint16_t* z = r.depth + static_cast<ptrdiff_t>(row) * r.pitch;
      const int64_t x0 = lq >> 16, n = (rq - lq) >> 16;
      std::fill(c + x0, c + x0 + n, r.flat);
      for (int64_t i = 0; i < n; ++i, d += step) z[x0 + i] = depthOut(d);
    }
    // The triangle ends as soon as either walker runs past the bottom vertex, even below y1.
    if (!advance(L, 1, v, bottom) || !advance(R, 1, v, bottom)) return;
    ++row;
  }
}
