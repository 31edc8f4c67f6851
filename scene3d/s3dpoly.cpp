// The polygon filler of draw-procedure output: concave polygons are cut by diagonals into
// y-monotone pieces, each filled by two edge walkers in 16.16 fixed point. Edges are always walked
// from their upper end, so a diagonal shared by two pieces gives both the same x on every row and
// the pieces' half-open spans abut exactly: the pixels do not depend on where the cuts fall.
#include "scene3d/s3dpoly.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

using Piece = std::vector<SceneVertex>;

// Orientation with y turned upwards: > 0 when a, b, c turn left (counter-clockwise as seen on
// the screen), which is how a convex corner of a well-ordered polygon turns.
int64_t orient(const SceneVertex& a, const SceneVertex& b, const SceneVertex& c) {
  const int64_t abx = b.x - a.x, aby = a.y - b.y;
  const int64_t acx = c.x - a.x, acy = a.y - c.y;
  return abx * acy - aby * acx;
}

bool samePoint(const SceneVertex& a, const SceneVertex& b) { return a.x == b.x && a.y == b.y; }

// 1 when the segments ab and cd share any point.
bool segmentsMeet(const SceneVertex& a, const SceneVertex& b, const SceneVertex& c,
                  const SceneVertex& d) {
  const int64_t o1 = orient(a, b, c), o2 = orient(a, b, d);
  const int64_t o3 = orient(c, d, a), o4 = orient(c, d, b);
  auto onSeg = [](const SceneVertex& p, const SceneVertex& q, const SceneVertex& r) {
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0)))
    return true;
  return (o1 == 0 && onSeg(a, b, c)) || (o2 == 0 && onSeg(a, b, d)) ||
         (o3 == 0 && onSeg(c, d, a)) || (o4 == 0 && onSeg(c, d, b));
}

// Whether the direction from vertex i towards b lies strictly inside the corner at i.
bool inCone(const Piece& p, int32_t i, const SceneVertex& b) {
  const int32_t m = static_cast<int32_t>(p.size());
  const SceneVertex& a0 = p[(i + m - 1) % m];
  const SceneVertex& a = p[i];
  const SceneVertex& a1 = p[(i + 1) % m];
  if (orient(a0, a, a1) >= 0) return orient(a, b, a0) > 0 && orient(b, a, a1) > 0;
  return !(orient(a, b, a1) >= 0 && orient(b, a, a0) >= 0);
}

bool isDiagonal(const Piece& p, int32_t i, int32_t j) {
  const int32_t m = static_cast<int32_t>(p.size());
  if (i == j || (i + 1) % m == j || (j + 1) % m == i) return false;
  if (samePoint(p[i], p[j])) return false;
  if (!inCone(p, i, p[j]) || !inCone(p, j, p[i])) return false;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t k1 = (k + 1) % m;
    if (k == i || k1 == i || k == j || k1 == j) {
      // Edges at the diagonal's ends may only touch it there.
      const int32_t other = (k == i || k1 == i) ? j : i;
      const SceneVertex& far = p[(k == i || k == j) ? k1 : k];
      if (samePoint(far, p[other])) return false;
      if (orient(p[i], p[j], far) == 0 && segmentsMeet(p[i], p[j], far, far)) return false;
      continue;
    }
    if (segmentsMeet(p[i], p[j], p[k], p[k1])) return false;
  }
  return true;
}

// A run of vertices [s .. e] (forward, cyclic) of one y.
struct Run {
  int32_t s, e;
};

// The runs of the piece; empty when every vertex has one y.
std::vector<Run> runsOf(const Piece& p) {
  std::vector<Run> runs;
  const int32_t m = static_cast<int32_t>(p.size());
  int32_t start = -1;
  for (int32_t i = 0; i < m; ++i)
    if (p[i].y != p[(i + m - 1) % m].y) {
      start = i;
      break;
    }
  if (start < 0) return runs;
  for (int32_t k = 0; k < m;) {
    const int32_t s = (start + k) % m;
    int32_t len = 1;
    while (k + len < m && p[(start + k + len) % m].y == p[s].y) ++len;
    runs.push_back({s, (s + len - 1) % m});
    k += len;
  }
  return runs;
}

struct Extremes {
  int32_t tops = 0, bottoms = 0;
  int32_t reflexRun = -1;  // the first reflex local top or bottom
  bool reflexTop = false;
};

Extremes extremesOf(const Piece& p, const std::vector<Run>& runs) {
  Extremes x;
  const int32_t m = static_cast<int32_t>(p.size());
  const int32_t r = static_cast<int32_t>(runs.size());
  for (int32_t k = 0; k < r; ++k) {
    const Run& run = runs[k];
    const int32_t y = p[run.s].y;
    const int32_t py = p[runs[(k + r - 1) % r].e].y, ny = p[runs[(k + 1) % r].s].y;
    const bool top = py > y && ny > y, bottom = py < y && ny < y;
    if (!top && !bottom) continue;
    (top ? x.tops : x.bottoms) += 1;
    bool reflex;
    if (p[run.s].x != p[run.e].x) {
      // A flat top is convex when it runs leftwards, a flat bottom when it runs rightwards.
      reflex = top ? p[run.e].x > p[run.s].x : p[run.e].x < p[run.s].x;
    } else {
      reflex = orient(p[(run.s + m - 1) % m], p[run.s], p[(run.e + 1) % m]) < 0;
    }
    if (reflex && x.reflexRun < 0) {
      x.reflexRun = k;
      x.reflexTop = top;
    }
  }
  return x;
}

// A diagonal from a vertex of the reflex run to the nearest vertex beyond it (above a top,
// below a bottom); false when there is none.
bool findDiagonal(const Piece& p, const Run& run, bool top, int32_t* from, int32_t* to) {
  const int32_t m = static_cast<int32_t>(p.size());
  const int32_t y = p[run.s].y;
  for (int32_t v = run.s;; v = (v + 1) % m) {
    int32_t best = -1;
    int64_t bestKey = 0;
    for (int32_t u = 0; u < m; ++u) {
      if (top ? p[u].y >= y : p[u].y <= y) continue;
      const int64_t key = int64_t{std::abs(p[u].y - y)} * 131072 + std::abs(p[u].x - p[v].x);
      if (best >= 0 && key >= bestKey) continue;
      if (!isDiagonal(p, v, u)) continue;
      best = u;
      bestKey = key;
    }
    if (best >= 0) {
      *from = v;
      *to = best;
      return true;
    }
    if (v == run.e) return false;
  }
}

struct EdgeWalker {
  int32_t dir = 1, idx = 0, rows = 0;
  int64_t x = 0, dx = 0, z = 0, dz = 0;
};

// Moves the walker onto its next edge that goes down; false when it reached the bottom first.
bool nextEdge(EdgeWalker& w, const Piece& p, int32_t bottom) {
  const int32_t m = static_cast<int32_t>(p.size());
  while (w.rows <= 0) {
    if (w.idx == bottom) return false;
    const SceneVertex& a = p[w.idx];
    w.idx = (w.idx + w.dir + m) % m;
    const SceneVertex& b = p[w.idx];
    if (b.y <= a.y) continue;
    const int64_t dy = b.y - a.y;
    w.rows = static_cast<int32_t>(dy);
    w.x = int64_t{a.x} * 65536;
    w.dx = (int64_t{b.x - a.x} * 65536) / dy;
    w.z = int64_t{a.depth} * 65536;
    w.dz = (int64_t{b.depth - a.depth} * 65536) / dy;
  }
  return true;
}

struct Target {
  const cScene3DFields* scene;
  uint8_t* dst;
  ptrdiff_t pitch;
  const uint8_t* table;
  bool flat;
};

inline bool depthPasses(int64_t d, uint16_t word) { return (d >> 16) <= word; }

void drawSpan(const Target& t, int32_t y, int32_t xl, int32_t xr, int64_t zl, int64_t zr,
              bool clip) {
  const cScene3DFields& s = *t.scene;
  if (clip) {
    if (y < s.vpY0 || y >= s.vpY1) return;
  }
  const int32_t x0 = clip ? std::max(xl, s.vpX0) : xl;
  const int32_t x1 = clip ? std::min(xr, s.vpX1) : xr;
  if (x0 >= x1) return;
  const uint8_t* src = s.colour + int64_t{s.width} * y;
  uint8_t* out = t.dst + t.pitch * y;
  if (t.flat) {
    for (int32_t x = x0; x < x1; ++x) out[x] = t.table[src[x]];
    return;
  }
  // Depth-tested: decide the span from its first pixel, every eighth and its end; only a span
  // that is partly covered is tested pixel by pixel (with its first pixel's depth).
  const int64_t dz = (zr - zl) / (xr - xl);
  const int64_t z0 = zl + dz * (x0 - xl);
  const uint16_t* zb = s.depth + int64_t{s.width} * y;
  const int32_t w = x1 - x0;
  int32_t pass = 0, tests = 0;
  for (int32_t i = 0; i < w; i += 8, ++tests) pass += depthPasses(z0 + dz * i, zb[x0 + i]);
  pass += ((z0 + dz * w) >> 16) < zb[x1 - 1];
  ++tests;
  if (pass == tests) {
    for (int32_t x = x0; x < x1; ++x) out[x] = t.table[src[x]];
  } else if (pass != 0) {
    for (int32_t x = x0; x < x1; ++x)
      if (depthPasses(z0, zb[x])) out[x] = t.table[src[x]];
  }
}

void fillPiece(const Target& t, const Piece& p, int32_t top,
               int32_t bottom) {
  const cScene3DFields& s = *t.scene;
  bool clip = !t.flat;
  if (!clip) {
    int32_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const SceneVertex& v : p) {
      minX = std::min<int32_t>(minX, v.x);
      maxX = std::max<int32_t>(maxX, v.x);
      minY = std::min<int32_t>(minY, v.y);
      maxY = std::max<int32_t>(maxY, v.y);
    }
    clip = !(minX >= s.vpX0 && maxX < s.vpX1 && minY >= s.vpY0 && maxY < s.vpY1);
  }
  EdgeWalker l, r;
  l.dir = 1;
  r.dir = -1;
  l.idx = r.idx = top;
  for (int32_t y = p[top].y; y < p[bottom].y; ++y) {
    if (!nextEdge(l, p, bottom) || !nextEdge(r, p, bottom)) return;
    const int64_t xl = l.x >> 16, xr = r.x >> 16;
    if (xl < xr && (clip ? xr > s.vpX0 && xl < s.vpX1 : true))
      drawSpan(t, y, static_cast<int32_t>(std::max<int64_t>(xl, INT32_MIN)),
               static_cast<int32_t>(std::min<int64_t>(xr, INT32_MAX)), l.z, r.z, clip);
    l.x += l.dx;
    l.z += l.dz;
    --l.rows;
    r.x += r.dx;
    r.z += r.dz;
    --r.rows;
  }
}

// The first topmost and the first bottommost vertex.
void topBottom(const Piece& p, int32_t* top, int32_t* bottom) {
  *top = *bottom = 0;
  for (int32_t i = 1; i < static_cast<int32_t>(p.size()); ++i) {
    if (p[i].y < p[*top].y) *top = i;
    if (p[i].y > p[*bottom].y) *bottom = i;
  }
}

}  // namespace

int FillPolygon(const cScene3DFields& scene, uint8_t* dst, ptrdiff_t pitch,
                const SceneVertex* vertices, int32_t count, int32_t flat, const uint8_t* table) {
  if (count < 3 || !vertices) return 0;
  try {
    Piece first;
    first.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
      if (first.empty() || !samePoint(first.back(), vertices[i])) first.push_back(vertices[i]);
    while (first.size() > 1 && samePoint(first.back(), first.front())) first.pop_back();
    if (first.size() < 3) return 0;
    // The other vertex order fills nothing. Convex polygons would give only empty spans anyway;
    // a concave one must not be cut as if its outside were its inside.
    int64_t area = 0;
    for (size_t i = 0; i < first.size(); ++i) {
      const SceneVertex& u = first[i];
      const SceneVertex& w = first[(i + 1) % first.size()];
      area += int64_t{w.x} * u.y - int64_t{u.x} * w.y;
    }
    if (area <= 0) return 0;
    const Target t{&scene, dst, pitch, table, flat != 0};
    // Every split is a diagonal, and a polygon of n corners has at most n - 3 that do not cross;
    // past that (self-intersecting input) the pieces are filled as they are.
    int64_t splitsLeft = static_cast<int64_t>(first.size()) - 3;
    std::vector<Piece> pending;
    pending.push_back(std::move(first));
    while (!pending.empty()) {
      Piece p = std::move(pending.back());
      pending.pop_back();
      const std::vector<Run> runs = runsOf(p);
      if (runs.size() < 2) continue;  // no height: nothing to fill
      const Extremes x = extremesOf(p, runs);
      int32_t from = 0, to = 0;
      if ((x.tops > 1 || x.bottoms > 1) && splitsLeft > 0 && x.reflexRun >= 0 &&
          findDiagonal(p, runs[x.reflexRun], x.reflexTop, &from, &to)) {
        --splitsLeft;
        const int32_t m = static_cast<int32_t>(p.size());
        Piece a, b;
        for (int32_t i = from;; i = (i + 1) % m) {
          a.push_back(p[i]);
          if (i == to) break;
        }
        for (int32_t i = to;; i = (i + 1) % m) {
          b.push_back(p[i]);
          if (i == from) break;
        }
        pending.push_back(std::move(b));
        pending.push_back(std::move(a));
        continue;
      }
      int32_t top, bottom;
      topBottom(p, &top, &bottom);
      fillPiece(t, p, top, bottom);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return -2;
  }
}
