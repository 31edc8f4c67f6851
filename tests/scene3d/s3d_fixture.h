// Helpers of the renderer tests: meshes in their stored byte form, a small synthetic terrain map,
// and straightforward per-pixel reference rasterisers with the renderer's 16.16 rules.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/bytes.h"
#include "scene3d/scene3d.h"

namespace s3dtest {

struct Face {
  uint8_t mask;
  uint8_t v[3];
  uint32_t st[6];
};

// A mesh as the map record holds it, and the node that draws it.
struct Mesh {
  std::vector<unsigned char> vertices, faces;
  Mesh(const std::vector<std::array<float, 3>>& vs, const std::vector<Face>& fs) {
    vertices.resize(12 * vs.size());
    for (size_t i = 0; i < vs.size(); ++i)
      for (int a = 0; a < 3; ++a) {
        uint32_t bits;
        std::memcpy(&bits, &vs[i][a], 4);
        kv::putU32(vertices.data() + 12 * i + 4 * a, bits);
      }
    faces.resize(28 * fs.size());
    for (size_t i = 0; i < fs.size(); ++i) {
      unsigned char* p = faces.data() + 28 * i;
      p[0] = fs[i].mask;
      std::memcpy(p + 1, fs[i].v, 3);
      for (int k = 0; k < 6; ++k) kv::putU32(p + 4 + 4 * k, fs[i].st[k]);
    }
  }
  void attach(SceneMeshNode* n) const {
    n->vertexCount = static_cast<int32_t>(vertices.size() / 12);
    n->vertices = vertices.data();
    n->faceCount = static_cast<int32_t>(faces.size() / 28);
    n->faces = faces.data();
  }
};

constexpr uint32_t T1 = 0xFFF0;  // texture coordinate near the far side
// A square piece of 20 x 20 units, corners at heights z00 (0, 0), z10 (20, 0), z11, z01.
inline Mesh quad(float z00, float z10, float z11, float z01, uint8_t flags) {
  return Mesh({{0, 0, z00}, {20, 0, z10}, {20, 20, z11}, {0, 20, z01}},
              {{flags, {0, 1, 2}, {0, 0, T1, 0, T1, T1}}, {flags, {0, 2, 3}, {0, 0, T1, T1, 0, T1}}});
}
// A plateau: a top square at height 0 relative to the piece's level, with four walls down to
// -depth, faces of every view.
inline Mesh plateau(float depth) {
  const float d = -depth;
  std::vector<std::array<float, 3>> v = {{0, 0, 0},  {20, 0, 0},  {20, 20, 0},  {0, 20, 0},
                                         {0, 0, d},  {20, 0, d},  {20, 20, d},  {0, 20, d}};
  std::vector<Face> f = {{0x1F, {0, 1, 2}, {0, 0, T1, 0, T1, T1}},
                         {0x1F, {0, 2, 3}, {0, 0, T1, T1, 0, T1}}};
  const uint8_t sides[4][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (const auto& s : sides) {
    f.push_back({0x0F, {s[0], s[1], s[2]}, {0, 0, T1, 0, T1, T1}});
    f.push_back({0x0F, {s[0], s[2], s[3]}, {0, 0, T1, T1, 0, T1}});
    f.push_back({0x0F, {s[0], s[2], s[1]}, {0, 0, T1, T1, T1, 0}});  // the other winding
    f.push_back({0x0F, {s[0], s[3], s[2]}, {0, 0, 0, T1, T1, T1}});
  }
  return Mesh(v, f);
}

// A map of w x h cells (cell size 32, texture side 64) built in memory: pieces, textures whose
// texels show their coordinates, border texture k solid 200 + k.
struct MapFixture {
  static constexpr int kCell = 32, kSide = 64;
  TMap map;
  std::vector<std::unique_ptr<SceneMeshNode>> pieces;
  std::vector<std::vector<unsigned char>> textures;
  std::vector<std::unique_ptr<Mesh>> meshes;
  MapFixture(int w, int h) {
    map.width = static_cast<int16_t>(w);
    map.height = static_cast<int16_t>(h);
    map.cellSize = kCell;
    map.slotCount = (w / 2) * (h / 2) * 6;
    map.slots.assign(static_cast<size_t>(map.slotCount), nullptr);
    for (int k = 0; k < TMAP_BORDERS; ++k)
      map.border[k] = texture([k](int, int) { return static_cast<uint8_t>(200 + k); });
  }
  template <class F>
  const unsigned char* texture(F&& texel) {
    textures.emplace_back(kSide * kSide);
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) textures.back()[r * kSide + c] = texel(r, c);
    return textures.back().data();
  }
  // Texels (row, column) as (row / 4) x 16 + column / 4, plus an offset per texture.
  const unsigned char* coordTexture(int offset) {
    return texture([offset](int r, int c) {
      return static_cast<uint8_t>(((r / 4) * 16 + c / 4 + offset) & 0xFF);
    });
  }
  SceneMeshNode* add(int sx, int sy, int level, const Mesh& mesh, uint8_t span = 1,
                     const unsigned char* texA = nullptr) {
    auto n = std::make_unique<SceneMeshNode>();
    n->x = static_cast<int16_t>(2 * sx);
    n->y = static_cast<int16_t>(2 * sy);
    n->level = static_cast<int16_t>(level);
    n->span = span;
    n->mesh = static_cast<uint16_t>(1 | (span << 8));
    n->textureA = texA;
    mesh.attach(n.get());
    const int W = map.width / 2, H = map.height / 2;
    map.slots[static_cast<size_t>(sx + (sy + level * H) * W)] = n.get();
    pieces.push_back(std::move(n));
    return pieces.back().get();
  }
  const Mesh& keep(Mesh m) {
    meshes.push_back(std::make_unique<Mesh>(std::move(m)));
    return *meshes.back();
  }
};

// Per-pixel reference of the textured rasteriser: each pixel's values come from its row's edge
// values and its distance from the span start, with the same 16.16 rules.
inline void refTextured(const SceneRaster& r, const SceneProj* const v[3], const uint32_t s[3],
                        const uint32_t t[3]) {
  struct V {
    int64_t x, y, d, s, t;
  } p[3];
  for (int i = 0; i < 3; ++i)
    p[i] = {v[i]->x, v[i]->y, v[i]->depth, int64_t{std::min<uint32_t>(s[i], 0xFFF6)} * r.side,
            int64_t{std::min<uint32_t>(t[i], 0xFFF6)} * r.side};
  const int64_t rowMin = std::min({p[0].y, p[1].y, p[2].y}) >> 16;
  const int64_t rowMax = std::max({p[0].y, p[1].y, p[2].y}) >> 16;
  const int64_t colMin = std::min({p[0].x, p[1].x, p[2].x}) >> 16;
  const int64_t colMax = std::max({p[0].x, p[1].x, p[2].x}) >> 16;
  if (colMax < r.x0 || colMin >= r.x1) return;
  for (int64_t row = std::max<int64_t>(rowMin, r.y0); row < std::min<int64_t>(rowMax, r.y1); ++row) {
    bool haveL = false, haveR = false;
    int64_t L[4] = {}, R[4] = {};
    for (int e = 0; e < 3; ++e) {
      const V& a = p[e];
      const V& b = p[(e + 1) % 3];
      const int64_t ra = a.y >> 16, rb = b.y >> 16;
      if (ra == rb) continue;
      const V& u = rb > ra ? a : b;
      const V& l = rb > ra ? b : a;
      const int64_t ur = u.y >> 16, lr = l.y >> 16;
      if (row < ur || row >= lr) continue;
      const int64_t k = row - ur, n = lr - ur;
      int64_t* out = rb > ra ? R : L;
      out[0] = (u.x + k * ((l.x - u.x) / n)) >> 16;
      out[1] = u.d + k * ((l.d - u.d) / n);
      out[2] = u.s + k * ((l.s - u.s) / n);
      out[3] = u.t + k * ((l.t - u.t) / n);
      (rb > ra ? haveR : haveL) = true;
    }
    if (!haveL || !haveR) continue;
    const int64_t w = R[0] - L[0];
    if (w <= 0) continue;
    auto step = [w](int64_t diff) -> int64_t {
      if (w == 1) return 0;
      if (w >= 200) return diff / w;
      return (diff * ((65536 + w / 2) / w) + 0x8000) >> 16;
    };
    const int64_t dd = step(R[1] - L[1]), ds = step(R[2] - L[2]), dt = step(R[3] - L[3]);
    for (int64_t x = std::max<int64_t>(L[0], r.x0); x < std::min<int64_t>(R[0], r.x1); ++x) {
      const int64_t k = x - L[0];
      const int64_t d = L[1] + k * dd;
      const size_t at = static_cast<size_t>(row) * r.pitch + static_cast<size_t>(x);
      if (r.texture) {
        const int64_t col = std::clamp<int64_t>((L[2] + k * ds + ds / 2) >> 16, 0, r.side - 1);
        const int64_t tr = std::clamp<int64_t>((L[3] + k * dt + dt / 2) >> 16, 0, r.side - 1);
        r.colour[at] = r.texture[tr * r.side + col];
      } else {
        r.colour[at] = r.flat;
      }
      r.depth[at] = static_cast<uint16_t>(std::clamp<int64_t>(d >> 16, 0, 0xFFFF));
    }
  }
}

// Per-pixel reference of the flat filler: each row's ends come from the edges of the two chains
// from the top vertex (previous vertices on the left, next ones on the right).
inline void refFlat(const SceneRaster& r, const SceneProj* const v[3]) {
  int top = 0, bottom = 0;
  for (int i = 1; i < 3; ++i) {
    if (v[i]->y < v[top]->y) top = i;
    if (v[i]->y > v[bottom]->y) bottom = i;
  }
  if (v[top]->y >= v[bottom]->y) return;
  // The chain's x and depth at a row: the edge of the chain that covers it.
  auto chain = [&](int dir, int64_t row, int64_t* x, int64_t* d) {
    int a = top;
    while (a != bottom) {
      const int b = (a + dir + 3) % 3;
      const int64_t ra = v[a]->y >> 16, rb = v[b]->y >> 16;
      if (rb > ra && row >= ra && row < rb) {
        const int64_t k = row - ra, n = rb - ra;
        *x = v[a]->x + k * ((int64_t{v[b]->x} - v[a]->x) / n);
        *d = v[a]->depth + k * ((int64_t{v[b]->depth} - v[a]->depth) / n);
        return true;
      }
      a = b;
    }
    return false;
  };
  const int64_t X0 = int64_t{r.x0} * 65536, X1 = int64_t{r.x1} * 65536;
  for (int64_t row = std::max<int64_t>(v[top]->y >> 16, r.y0); row < r.y1; ++row) {
    int64_t lx, ld, rx, rd;
    if (!chain(-1, row, &lx, &ld) || !chain(1, row, &rx, &rd)) break;
    if (!(rx > X0 && lx < X1 && (lx >> 16) < (rx >> 16))) continue;
    const int64_t L = (lx >> 16) * 65536, R = (rx >> 16) * 65536;
    const int64_t step = (rd - ld) * 65536 / (R - L);
    for (int64_t x = std::max(L, X0) >> 16; x < std::min(R, X1) >> 16; ++x) {
      const int64_t lq = std::max(L, X0);
      int64_t d = ld;
      if (L < X0) d += static_cast<int64_t>((static_cast<__int128>(step) * (X0 - L) + 0x8000) >> 16);
      d += ((x * 65536 - lq) >> 16) * step;
      const size_t at = static_cast<size_t>(row) * r.pitch + static_cast<size_t>(x);
      r.colour[at] = r.flat;
      r.depth[at] = static_cast<uint16_t>(std::clamp<int64_t>(d >> 16, 0, 0xFFFF));
    }
  }
}

}  // namespace s3dtest
