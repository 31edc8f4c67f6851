// The textured and flat rasterisers against the per-pixel references, shared edges, winding,
// clipping and the texture edge.
#include <gtest/gtest.h>

#include <random>

#include "s3d_fixture.h"

namespace {

using s3dtest::refFlat;
using s3dtest::refTextured;

// The buffers are W x H pixels with pitch W; randomTri scales its y range by H / W, so 96 pixels
// across map to 80 down.
constexpr int W = 96, H = 80;

// One complete target per draw. Depth starts at 30000 everywhere, and the tests read any other
// value as a pixel the rasteriser wrote.
struct Buffers {
  std::vector<uint8_t> colour = std::vector<uint8_t>(W * H, 0);
  std::vector<uint16_t> depth = std::vector<uint16_t>(W * H, 30000);
  std::vector<uint8_t> texture;
  // The clip rectangle is [x0, x1) x [y0, y1). The texture is filled on first use only. With
  // textured false the texture pointer is null, and the rasteriser fills with the flat colour 77
  // instead.
  SceneRaster raster(int x0 = 0, int y0 = 0, int x1 = W, int y1 = H, bool textured = true) {
    if (texture.empty()) {
      texture.resize(64 * 64);
      // Texel i (row i / 64, column i % 64) holds row x 4 + column, cut to 8 bits: row 63, column
      // 63 gives 315, stored as 59.
      for (int i = 0; i < 64 * 64; ++i) texture[i] = static_cast<uint8_t>((i / 64) * 4 + i % 64);
    }
    SceneRaster r;
    r.colour = colour.data();
    r.depth = depth.data();
    r.pitch = W;
    r.x0 = x0;
    r.y0 = y0;
    r.x1 = x1;
    r.y1 = y1;
    r.texture = textured ? texture.data() : nullptr;
    r.side = 64;
    r.flat = 77;
    return r;
  }
};

struct Tri {
  SceneProj p[3];
  uint32_t s[3], t[3];
  const SceneProj* v[3] = {&p[0], &p[1], &p[2]};
};

// All values are 16.16. x spans spread pixels beyond each side, y is that range scaled by H / W,
// depth runs from -100 (before the near plane) to 32000, and s and t reach 0x10000, past the
// 0xFFF6 clamp.
Tri randomTri(std::mt19937& rng, int spread) {
  std::uniform_int_distribution<int32_t> xy(-spread * 65536, (W + spread) * 65536);
  std::uniform_int_distribution<int32_t> d(-100 << 16, 32000 << 16);
  std::uniform_int_distribution<uint32_t> st(0, 0x10000);
  Tri t;
  for (int i = 0; i < 3; ++i) {
    t.p[i] = {xy(rng), xy(rng) * H / W, d(rng), 0};
    t.s[i] = st(rng);
    t.t[i] = st(rng);
  }
  return t;
}

// Every third triangle (spread 60) lies largely off screen, and every fourth, starting at i = 1,
// is clipped to [7, 70) x [5, 61).
TEST(Scene3DRaster, BothMatchTheirReferences) {
  std::mt19937 rng(23);
  for (int i = 0; i < 600; ++i) {
    Tri t = randomTri(rng, i % 3 == 0 ? 60 : 10);
    const bool clip = i % 4 == 1;
    for (int flat = 0; flat < 2; ++flat) {
      Buffers a, b;
      const SceneRaster ra = clip ? a.raster(7, 5, 70, 61) : a.raster();
      const SceneRaster rb = clip ? b.raster(7, 5, 70, 61) : b.raster();
      if (flat) {
        s3dDrawFlat(ra, t.v);
        refFlat(rb, t.v);
      } else {
        s3dDrawTextured(ra, t.v, t.s, t.t);
        refTextured(rb, t.v, t.s, t.t);
      }
      ASSERT_EQ(a.colour, b.colour) << i << " flat " << flat;
      ASSERT_EQ(a.depth, b.depth) << i << " flat " << flat;
    }
  }
}

TEST(Scene3DRaster, SharedEdgesReversedWindingAndFlatRows) {
  // A fan around a centre: every pixel of the convex outline is drawn once, with no gap.
  std::mt19937 rng(7);
  // Each vertex coordinate is jittered by up to 40000 / 65536, about 0.6 pixel, so shared edges
  // fall at sub-pixel positions.
  for (int round = 0; round < 40; ++round) {
    std::uniform_int_distribution<int32_t> jitter(-40000, 40000);
    const int n = 7;
    SceneProj ring[n];
    const SceneProj centre{48 * 65536 + jitter(rng), 40 * 65536 + jitter(rng), 100 << 16, 0};
    for (int k = 0; k < n; ++k) {
      const double a = 2 * 3.14159265358979 * k / n;
      ring[k] = {static_cast<int32_t>((48 + 35 * std::cos(a)) * 65536) + jitter(rng),
                 static_cast<int32_t>((40 + 35 * std::sin(a)) * 65536) + jitter(rng), 200 << 16,
                 0};
    }
    for (int flat = 0; flat < 2; ++flat) {
      std::vector<int> count(W * H, 0);
      for (int k = 0; k < n; ++k) {
        Buffers b;
        const SceneProj* v[3] = {&centre, &ring[k], &ring[(k + 1) % n]};
        const uint32_t st[3] = {0, 0x8000, 0xFFFF};
        if (flat)
          s3dDrawFlat(b.raster(0, 0, W, H, false), v);
        else
          s3dDrawTextured(b.raster(), v, st, st);
        // Summed over the 7 triangles, a count of 2 means a shared edge was drawn twice.
        for (int i = 0; i < W * H; ++i) count[i] += b.depth[i] != 30000;
        // The other winding draws nothing.
        Buffers r;
        const SceneProj* back[3] = {&centre, &ring[(k + 1) % n], &ring[k]};
        if (flat)
          s3dDrawFlat(r.raster(0, 0, W, H, false), back);
        else
          s3dDrawTextured(r.raster(), back, st, st);
        EXPECT_EQ(std::count(r.depth.begin(), r.depth.end(), 30000), W * H);
      }
      // The fan's union is convex, so each row's written pixels must form one run with every pixel
      // written once.
      for (int y = 0; y < H; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < W; ++x) {
          ASSERT_LE(count[y * W + x], 1) << "double write at " << x << "," << y;
          if (count[y * W + x]) {
            if (first < 0) first = x;
            last = x;
          }
        }
        for (int x = first; first >= 0 && x <= last; ++x)
          ASSERT_EQ(count[y * W + x], 1) << "gap at " << x << "," << y << " flat " << flat;
      }
    }
  }
  // Three vertices on one row draw nothing.
  Buffers b;
  // c's y is 5.5, but all three vertices fall in row 5 after the 16-bit shift, so no row has
  // height.
  SceneProj a{1 << 16, 5 << 16, 0, 0}, c{50 << 16, 5 << 16 | 0x8000, 0, 0}, d{90 << 16, 5 << 16, 0, 0};
  const SceneProj* v[3] = {&a, &c, &d};
  const uint32_t st[3] = {0, 0, 0};
  s3dDrawTextured(b.raster(), v, st, st);
  s3dDrawFlat(b.raster(), v);
  EXPECT_EQ(std::count(b.depth.begin(), b.depth.end(), 30000), W * H);
}

// Inside [11, 63) x [9, 55) the clipped draw must equal the whole one; outside, it keeps colour 0
// and depth 30000.
TEST(Scene3DRaster, ClippedViewportEqualsTheCroppedPicture) {
  std::mt19937 rng(99);
  for (int i = 0; i < 200; ++i) {
    Tri t = randomTri(rng, 30);
    for (int flat = 0; flat < 2; ++flat) {
      Buffers whole, part;
      const int x0 = 11, y0 = 9, x1 = 63, y1 = 55;
      if (flat) {
        s3dDrawFlat(whole.raster(), t.v);
        s3dDrawFlat(part.raster(x0, y0, x1, y1), t.v);
      } else {
        s3dDrawTextured(whole.raster(), t.v, t.s, t.t);
        s3dDrawTextured(part.raster(x0, y0, x1, y1), t.v, t.s, t.t);
      }
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
          ASSERT_EQ(part.colour[y * W + x], in ? whole.colour[y * W + x] : 0) << i;
          ASSERT_EQ(part.depth[y * W + x], in ? whole.depth[y * W + x] : 30000) << i;
        }
    }
  }
}

TEST(Scene3DRaster, TextureEdgesAndDepthLimits) {
  // Coordinates of 0xFFFF sample 0xFFF6 x side, inside the texture.
  Buffers b;
  SceneProj a{0, 0, 1 << 16, 0}, c{40 << 16, 0, 1 << 16, 0}, d{0, 40 << 16, 1 << 16, 0};
  const SceneProj* v[3] = {&a, &c, &d};
  // Clamped to 0xFFF6 and multiplied by side 64, the coordinate shifts down to 63, the last row
  // and column.
  const uint32_t s[3] = {0xFFFF, 0xFFFF, 0xFFFF}, t[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  // Winding: a down edge fills the right side, so go top, right-down, left-down.
  const SceneProj* cw[3] = {&a, &c, &d};
  s3dDrawTextured(b.raster(), cw, s, t);
  EXPECT_EQ(b.colour[0], b.texture[63 * 64 + 63]);
  (void)v;
  // Depths before the near plane are held at 0, never wrapped to "far".
  Buffers z;
  // Depths of -5 must clamp to 0 at pixel (1, 1), inside this 20-pixel triangle.
  SceneProj n1{0, 0, -(5 << 16), 0}, n2{20 << 16, 0, -(5 << 16), 0}, n3{0, 20 << 16, -(5 << 16), 0};
  const SceneProj* nv[3] = {&n1, &n2, &n3};
  s3dDrawFlat(z.raster(), nv);
  EXPECT_EQ(z.depth[W + 1], 0);
  SceneProj f1{0, 0, 0, 0};
  f1.depth = INT32_MAX;
  SceneProj f2 = f1, f3 = f1;
  f2.x = 20 << 16;
  f3.y = 20 << 16;
  // Equal depths give a zero step, so pixel (1, 1) gets INT32_MAX >> 16. It already holds 0 from
  // the flat draw, so the check also expects a write with no comparison against the stored depth.
  const SceneProj* fv[3] = {&f1, &f2, &f3};
  s3dDrawTextured(z.raster(), fv, s, t);
  EXPECT_EQ(z.depth[W + 1], 32767);  // the largest 16.16 depth
  // Extreme vertices stay inside the buffers.
  SceneProj e1{INT32_MIN, INT32_MIN, INT32_MIN, 0}, e2{INT32_MAX, INT32_MIN, INT32_MAX, 0},
      e3{INT32_MIN, INT32_MAX, 0, 0};
  // Real and reference draws go to separate buffers and must leave identical colours.
  const SceneProj* ev[3] = {&e1, &e2, &e3};
  Buffers x;
  s3dDrawTextured(x.raster(), ev, s, t);
  s3dDrawFlat(x.raster(), ev);
  Buffers y;
  refTextured(y.raster(), ev, s, t);
  refFlat(y.raster(), ev);
  EXPECT_EQ(x.colour, y.colour);
}

}  // namespace
