// gridFlood3D on small random grids against a plain shortest-path fill with its step rules.
// Input: w, h, levels (1-6 each), start x, y, z, target flag, then one byte per cell (0-3: free,
// 0xFFFF, 0xFFFE, 0xBFFF; bits 2-7 ignored).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scene3d/tmapmask.h"
#include "tests/scene3d/flood_ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int w = 1 + data[0] % 6, h = 1 + data[1] % 6, L = 1 + data[2] % 6;
  const int x = data[3] % w, y = data[4] % h, z = data[5] % L;
  const bool target = data[6] & 1;
  const int tx = (data[6] >> 1) % w, ty = (data[6] >> 3) % h, tz = (data[6] >> 5) % L;
  const uint16_t kinds[4] = {0, 0xFFFF, 0xFFFE, 0xBFFF};
  std::vector<uint16_t> g(static_cast<size_t>(w * h * L), 0);
  for (size_t i = 0; i < g.size(); ++i) g[i] = 7 + i < size ? kinds[data[7 + i] & 3] : 0;
  std::vector<uint16_t> got = g;
  if (!target) {
    if (gridFlood3D(got.data(), w, h, L, x, y, z, -1, -1, -1) != 0) std::abort();
    if (got != floodref::fill(g, w, h, L, x, y, z)) {
      std::fprintf(stderr, "flood differs from the shortest-path fill\n");
      std::abort();
    }
    return 0;
  }
  const size_t t = static_cast<size_t>(tx + w * (ty + h * tz));
  if (gridFlood3D(got.data(), w, h, L, x, y, z, tx, ty, tz) != 0) std::abort();
  if ((x != tx || y != ty || z != tz) && (g[t] & 0x8000) && got[t] != g[t]) {
    std::fprintf(stderr, "a wall target lost its value\n");
    std::abort();
  }
  return 0;
}
