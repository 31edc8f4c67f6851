// The polygon filler on arbitrary vertex lists: it ends, writes nothing outside the viewport, a
// clipped flat fill equals the unclipped one inside the viewport, and a simple polygon's flat
// fill equals the scan-line reference.
// Input: 1 byte of choices (bit 0: full 16-bit coordinates; bits 1-3: viewport), then 5 bytes a
// vertex (x, y as signed bytes or little-endian i16 with bit 0, depth).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/scene3d/s3dpoly_ref.h"

namespace {

[[noreturn]] void fail(const char* what, const std::vector<SceneVertex>& p) {
  std::fprintf(stderr, "scene3d_poly: %s: %s\n", what, s3dpolyref::show(p).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool wide = data[0] & 1;
  const int vp = (data[0] >> 1) & 7;
  std::vector<SceneVertex> p;
  for (size_t at = 1; at + 5 <= size && p.size() < 64; at += 5) {
    const uint8_t* b = data + at;
    SceneVertex v;
    if (wide) {
      v.x = static_cast<int16_t>(b[0] | b[1] << 8);
      v.y = static_cast<int16_t>(b[2] & 0x3F);  // rows stay few: the filler walks every row
    } else {
      v.x = static_cast<int8_t>(b[0]);
      v.y = static_cast<int8_t>(b[2]);
    }
    v.depth = static_cast<int16_t>(b[3] | b[4] << 8);
    p.push_back(v);
  }
  constexpr int W = 48, H = 36;
  const int x0 = vp, y0 = vp / 2, x1 = W - 2 * vp, y1 = H - vp;
  s3dpolyref::Canvas whole(W, H), part(W, H), deep(W, H);
  part.setViewport(x0, y0, x1 - x0, y1 - y0);
  deep.setViewport(x0, y0, x1 - x0, y1 - y0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      deep.depthAt(x, y) = static_cast<uint16_t>((x * 977 + y * 131) % 40000);
  if (whole.fill(p, 1) != 0 || part.fill(p, 1) != 0 || deep.fill(p, 0) != 0) fail("result", p);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      if (inside && part.pixel(x, y) != whole.pixel(x, y)) fail("clipped differs", p);
      if (!inside && (part.written(x, y) || deep.written(x, y))) fail("outside the viewport", p);
    }
  for (size_t i = W; i < whole.dst.size(); i += static_cast<size_t>(whole.pitch))
    for (size_t k = 0; k < 7; ++k)
      if (whole.dst[i + k] != 0) fail("padding written", p);
  if (!wide && s3dpolyref::simple(p) && whole.dst != whole.expectFlat(p)) fail("reference", p);
  return 0;
}
