// A plain shortest-path fill with the 3D flood's step rules (Dijkstra over the grid), for
// checking gridFlood3D.
#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace floodref {

// Costs the flood gives every cell from the start (no target): walls keep their values, cells
// not reached stay 0, costs are held at 0x7FFF.
inline std::vector<uint16_t> fill(std::vector<uint16_t> g, int w, int h, int L, int x, int y,
                                  int z) {
  auto idx = [&](int X, int Y, int Z) { return X + w * (Y + h * Z); };
  auto inside = [&](int X, int Y, int Z) {
    return X >= 0 && Y >= 0 && Z >= 0 && X < w && Y < h && Z < L;
  };
  g[idx(x, y, z)] = 1;
  auto low = [&](int X, int Y, int Z) { return g[idx(X, Y, Z)] < 0xC000; };
  auto open = [&](int X, int Y, int Z) { return (g[idx(X, Y, Z)] & 0x8000) == 0; };
  std::vector<int64_t> cost(g.size(), -1);
  using Item = std::pair<int64_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
  cost[idx(x, y, z)] = 1;
  q.push({1, idx(x, y, z)});
  while (!q.empty()) {
    auto [c, i] = q.top();
    q.pop();
    if (c != cost[i]) continue;
    const int X = i % w, Y = (i / w) % h, Z = i / (w * h);
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int k = (dx != 0) + (dy != 0) + (dz != 0);
          const int nx = X + dx, ny = Y + dy, nz = Z + dz;
          if (k == 0 || !inside(nx, ny, nz)) continue;
          if (g[idx(nx, ny, nz)] & 0x8000) continue;  // walls are never entered
          bool ok = true;
          if (k == 2 && dz == 0)
            ok = low(nx, Y, Z) && low(X, ny, Z);
          else if (k == 2)
            ok = open(X, Y, nz) && (dx ? low(nx, Y, Z) : low(X, ny, Z));
          else if (k == 3)
            ok = low(X, Y, nz) && low(nx, Y, Z) && low(X, ny, Z) && low(nx, ny, Z) &&
                 low(nx, Y, nz) && low(X, ny, nz);
          if (!ok) continue;
          const int j = idx(nx, ny, nz);
          if (cost[j] < 0 || cost[j] > c + 2 + k) {
            cost[j] = c + 2 + k;
            q.push({cost[j], j});
          }
        }
  }
  for (size_t i = 0; i < g.size(); ++i)
    if (cost[i] >= 0) g[i] = static_cast<uint16_t>(cost[i] > 0x7FFF ? 0x7FFF : cost[i]);
  return g;
}

}  // namespace floodref
