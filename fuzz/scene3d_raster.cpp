// Both terrain rasterisers on triangles with fuzzed 16.16 vertices (extremes included) into
// buffers of exactly their size, against the per-pixel references. Input: a viewport byte
// quadruple, then 3 x (x, y, depth) i32 and 3 x (s, t) u32, little-endian.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/bytes.h"
#include "tests/scene3d/s3d_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 + 3 * 12 + 3 * 8) return 0;
  constexpr int W = 48, H = 40;
  const int x0 = data[0] % W, y0 = data[1] % H;
  const int x1 = x0 + 1 + data[2] % (W - x0), y1 = y0 + 1 + data[3] % (H - y0);
  SceneProj p[3];
  uint32_t s[3], t[3];
  const uint8_t* q = data + 4;
  for (int i = 0; i < 3; ++i, q += 12)
    p[i] = {kv::getI32(q), kv::getI32(q + 4), kv::getI32(q + 8), 0};
  for (int i = 0; i < 3; ++i, q += 8) {
    s[i] = kv::getU32(q);
    t[i] = kv::getU32(q + 4);
  }
  const SceneProj* v[3] = {&p[0], &p[1], &p[2]};
  std::vector<uint8_t> texture(64 * 64);
  for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>(i * 7);
  for (int flat = 0; flat < 2; ++flat) {
    std::vector<uint8_t> c1(W * H, 0), c2(W * H, 0);
    std::vector<uint16_t> d1(W * H, 30000), d2(W * H, 30000);
    SceneRaster a{c1.data(), d1.data(), W, x0, y0, x1, y1, texture.data(), 64, 77};
    SceneRaster b{c2.data(), d2.data(), W, x0, y0, x1, y1, texture.data(), 64, 77};
    if (flat) {
      s3dDrawFlat(a, v);
      s3dtest::refFlat(b, v);
    } else {
      s3dDrawTextured(a, v, s, t);
      s3dtest::refTextured(b, v, s, t);
    }
    if (c1 != c2 || d1 != d2) {
      std::fprintf(stderr, "%s rasteriser differs from its reference\n", flat ? "flat" : "textured");
      std::abort();
    }
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if ((x < x0 || x >= x1 || y < y0 || y >= y1) && d1[y * W + x] != 30000) {
          std::fprintf(stderr, "pixel outside the viewport\n");
          std::abort();
        }
  }
  return 0;
}
