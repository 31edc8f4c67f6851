// Helpers of the polygon filler tests and fuzz target: a scene-sized canvas (colour and depth
// buffers, viewport, destination with padding), a scan-line reference for flat fills of simple
// polygons with the filler's 16.16 edge rule, and random simple polygons.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scene3d/s3dpoly.h"
#include "tests/support/restrict_quiet.h"

namespace s3dpolyref {

inline SceneVertex V(int x, int y, int depth = 0) {
  SceneVertex v;
  v.x = static_cast<int16_t>(x);
  v.y = static_cast<int16_t>(y);
  v.depth = static_cast<int16_t>(depth);
  return v;
}

inline std::string show(const std::vector<SceneVertex>& p) {
  std::string s;
  KV_RESTRICT_QUIET_BEGIN
  for (const SceneVertex& v : p)
    s += "(" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.depth) +
         ") ";
  KV_RESTRICT_QUIET_END
  return s;
}

// Twice the signed area with y turned upwards: > 0 for the filler's vertex order.
inline int64_t area2(const std::vector<SceneVertex>& p) {
  int64_t a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const SceneVertex& u = p[i];
    const SceneVertex& w = p[(i + 1) % p.size()];
    a += int64_t{u.x} * -w.y - int64_t{w.x} * -u.y;
  }
  return a;
}

inline int64_t orient(const SceneVertex& a, const SceneVertex& b, const SceneVertex& c) {
  return int64_t{b.x - a.x} * (c.y - a.y) - int64_t{b.y - a.y} * (c.x - a.x);
}
inline bool onSegment(const SceneVertex& a, const SceneVertex& b, const SceneVertex& p) {
  return orient(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
         std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}
inline bool meet(const SceneVertex& a, const SceneVertex& b, const SceneVertex& c,
                 const SceneVertex& d) {
  const int64_t o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a),
                o4 = orient(c, d, b);
  if (((o1 > 0) != (o2 > 0)) && o1 != 0 && o2 != 0 && ((o3 > 0) != (o4 > 0)) && o3 != 0 && o4 != 0)
    return true;
  return onSegment(a, b, c) || onSegment(a, b, d) || onSegment(c, d, a) || onSegment(c, d, b);
}

// Distinct vertices, and edges that meet only where neighbours share a vertex.
inline bool simple(const std::vector<SceneVertex>& p) {
  const size_t n = p.size();
  if (n < 3) return false;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (p[i].x == p[j].x && p[i].y == p[j].y) return false;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const SceneVertex &a = p[i], &b = p[(i + 1) % n], &c = p[j], &d = p[(j + 1) % n];
      if (j == i + 1 || (i == 0 && j == n - 1)) {
        // Neighbours: only the shared vertex, no folding back along one line.
        const SceneVertex& shared = j == i + 1 ? b : a;
        const SceneVertex& e1 = j == i + 1 ? a : b;
        const SceneVertex& e2 = j == i + 1 ? d : c;
        const int64_t along = int64_t{shared.x - e1.x} * (e2.x - shared.x) +
                              int64_t{shared.y - e1.y} * (e2.y - shared.y);
        if (orient(e1, shared, e2) == 0 && along < 0) return false;
        continue;
      }
      if (meet(a, b, c, d)) return false;
    }
  return area2(p) != 0;
}

// A star-shaped polygon around the middle of a w x h area in the filler's vertex order.
inline std::vector<SceneVertex> randomStar(std::mt19937& rng, int n, int w, int h) {
  std::vector<double> angle(static_cast<size_t>(n));
  for (double& a : angle) a = (rng() % 36000) * (3.14159265358979 / 18000.0);
  std::sort(angle.begin(), angle.end(), std::greater<double>());
  std::vector<SceneVertex> p;
  const double rmax = std::min(w, h) / 2.0 + 4;
  for (double a : angle) {
    const double r = 1 + (rng() % 1000) / 1000.0 * rmax;
    p.push_back(V(static_cast<int>(std::lround(w / 2.0 + r * std::cos(a))),
                  static_cast<int>(std::lround(h / 2.0 + r * std::sin(a))),
                  static_cast<int>(rng() % 2000)));
  }
  if (area2(p) < 0) std::reverse(p.begin(), p.end());
  return p;
}

struct Canvas {
  int w, h;
  ptrdiff_t pitch;
  std::vector<uint8_t> colour, dst, table;
  std::vector<uint16_t> depth;
  cScene3DFields f;

  Canvas(int width, int height) : w(width), h(height), pitch(width + 7) {
    std::mt19937 rng(static_cast<unsigned>(width * 131 + height));
    colour.resize(static_cast<size_t>(w) * h);
    for (uint8_t& c : colour) c = static_cast<uint8_t>(rng());
    depth.assign(static_cast<size_t>(w) * h, 30000);
    dst.assign(static_cast<size_t>(pitch) * h, 0);
    table.resize(256);
    for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + i % 255);
    f.colour = colour.data();
    f.depth = depth.data();
    f.width = w;
    f.height = h;
    setViewport(0, 0, w, h);
  }
  void setViewport(int x, int y, int vw, int vh) {
    f.vpX0 = x;
    f.vpY0 = y;
    f.vpX1 = x + vw;
    f.vpY1 = y + vh;
  }
  void setDepth(uint16_t v) { std::fill(depth.begin(), depth.end(), v); }
  uint16_t& depthAt(int x, int y) { return depth[static_cast<size_t>(y * w + x)]; }
  int fill(const std::vector<SceneVertex>& p, int flat) {
    return FillPolygon(f, dst.data(), pitch, p.data(), static_cast<int32_t>(p.size()), flat,
                       table.data());
  }
  uint8_t pixel(int x, int y) const { return dst[static_cast<size_t>(y * pitch + x)]; }
  bool written(int x, int y) const { return pixel(x, y) != 0; }
  int writtenCount() const {
    int n = 0;
    for (uint8_t b : dst) n += b != 0;
    return n;
  }

  // The flat fill of a simple polygon into a fresh destination: on every row inside the viewport,
  // the edges crossing it (rows [upper y, lower y) of each edge, x from its upper end in 16.16,
  // truncated steps) sorted and taken in pairs as [left, right) spans. Polygons in the other
  // order fill nothing.
  std::vector<uint8_t> expectFlat(const std::vector<SceneVertex>& p) const {
    std::vector<uint8_t> out(dst.size(), 0);
    if (area2(p) <= 0) return out;
    for (int y = f.vpY0; y < f.vpY1; ++y) {
      std::vector<int64_t> xs;
      for (size_t i = 0; i < p.size(); ++i) {
        SceneVertex a = p[i], b = p[(i + 1) % p.size()];
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        if (y < a.y || y >= b.y) continue;
        const int64_t step = (int64_t{b.x - a.x} * 65536) / (b.y - a.y);
        xs.push_back((int64_t{a.x} * 65536 + step * (y - a.y)) >> 16);
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        for (int64_t x = std::max<int64_t>(xs[k], f.vpX0);
             x < std::min<int64_t>(xs[k + 1], f.vpX1); ++x)
          out[static_cast<size_t>(y * pitch + x)] = table[colour[static_cast<size_t>(y * w + x)]];
    }
    return out;
  }
};

}  // namespace s3dpolyref
