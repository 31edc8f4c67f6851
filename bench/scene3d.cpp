// The 3D map renderer: the terrain rasterisers beside the per-pixel references on the same
// triangles, a full Render of a 128 x 128-cell map into 1920 x 1080 (frames per second and
// overdraw), and Clear beside memset of the same bytes. Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "bench/besttime.h"
#include "tests/scene3d/s3d_fixture.h"

namespace {

using namespace s3dtest;

// Viewport size; every colour, depth and stamp buffer below holds W * H entries, one per viewport
// pixel.
constexpr int W = 1920, H = 1080;

// Buffers are made once and reused across every timed pass, so later passes draw over what earlier
// passes left in colour and depth.
struct Buffers {
  std::vector<uint8_t> colour = std::vector<uint8_t>(size_t{W} * H, 0);
  // Every pixel starts at depth 30000, and the buffer is never reset between draws.
  std::vector<uint16_t> depth = std::vector<uint16_t>(size_t{W} * H, 30000);
  std::vector<uint8_t> texture = std::vector<uint8_t>(64 * 64, 0);
  Buffers() {
    // The cast keeps the low byte of i * 13, so the texel pattern wraps: texel 20 is 260, which
    // stores as 4.
    for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>(i * 13);
  }
  // The returned raster points into these vectors, so the Buffers must outlive it.
  SceneRaster raster() {
    return {colour.data(), depth.data(), W, 0, 0, W, H, texture.data(), 64, 9};
  }
};

// Terrain-sized triangles (a 20-unit square at zoom 100 is about 60 pixels), both windings
// drawn as the mesh lists them: half are front-facing.
struct Tri {
  SceneProj p[3];
  // Per-vertex texture coordinates, each holding 16 random bits.
  uint32_t s[3], t[3];
};
// Coordinates are 16.16 fixed point. Offsets of up to 64 pixels keep every vertex inside the view:
// the largest x is (1920 - 80) + 64 = 1904 and the largest y is (1080 - 80) + 64 = 1064. The fixed
// seed makes every call return the same triangles, so the benchmark and the summary in main time
// identical work.
std::vector<Tri> triangles(int n) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int32_t> cx(0, (W - 80) << 16), cy(0, (H - 80) << 16);
  std::uniform_int_distribution<int32_t> off(0, 64 << 16), dep(1000 << 16, 20000 << 16);
  std::vector<Tri> out(n);
  for (Tri& t : out) {
    const int32_t x = cx(rng), y = cy(rng);
    t.p[0] = {x + off(rng) / 2, y, dep(rng), 0};
    t.p[1] = {x + off(rng), y + off(rng), dep(rng), 0};
    t.p[2] = {x, y + off(rng), dep(rng), 0};
    for (int i = 0; i < 3; ++i) {
      t.s[i] = static_cast<uint32_t>(rng() & 0xFFFF);
      t.t[i] = static_cast<uint32_t>(rng() & 0xFFFF);
    }
  }
  return out;
}

// Draws every triangle through one raster. DoNotOptimize on the colour buffer keeps the pixel
// writes from being discarded.
template <class Draw>
void drawAll(const std::vector<Tri>& ts, Buffers& b, Draw&& draw) {
  const SceneRaster r = b.raster();
  for (const Tri& t : ts) {
    const SceneProj* v[3] = {&t.p[0], &t.p[1], &t.p[2]};
    draw(r, v, t);
  }
  benchmark::DoNotOptimize(b.colour.data());
}

const auto kOurs = [](const SceneRaster& r, const SceneProj* const* v, const Tri& t) {
  s3dDrawTextured(r, v, t.s, t.t);
};
const auto kRef = [](const SceneRaster& r, const SceneProj* const* v, const Tri& t) {
  refTextured(r, v, t.s, t.t);
};
// The flat variants take the same triangles but ignore their texture coordinates.
const auto kOursFlat = [](const SceneRaster& r, const SceneProj* const* v, const Tri&) {
  s3dDrawFlat(r, v);
};
const auto kRefFlat = [](const SceneRaster& r, const SceneProj* const* v, const Tri&) {
  refFlat(r, v);
};

// 128 x 128 cells: flat ground with a ramp every few squares and plateaus on levels 1 to 3.
struct BigMap : MapFixture {
  // Ground is placed on a 64 x 64 grid of squares. A square gets a ramp when (sx * 7 + sy * 3) %
  // 11 is 0: (0, 0) gets one and (1, 0) does not. Plateaus cover whole 4 x 4 blocks whose (sx / 4
  // + sy / 4) % 3 is 0, at level 1 + (sx + sy) % 3; square (1, 1) in block 0 sits on level 3.
  BigMap() : MapFixture(128, 128) {
    const Mesh& flat = keep(quad(0, 0, 0, 0, 0x3F));
    const Mesh& ramp = keep(quad(0, 9.966f, 9.966f, 0, 0x1F));
    const Mesh& high = keep(plateau(9.966f));
    std::vector<const unsigned char*> tex;
    // The eight textures are cycled by (sx + sy) % 8 for ground and by sx % 8 for plateaus.
    for (int i = 0; i < 8; ++i) tex.push_back(coordTexture(i * 17));
    for (int sy = 0; sy < 64; ++sy)
      for (int sx = 0; sx < 64; ++sx) {
        add(sx, sy, 0, (sx * 7 + sy * 3) % 11 == 0 ? ramp : flat, 1, tex[(sx + sy) % 8]);
        if ((sx / 4 + sy / 4) % 3 == 0) add(sx, sy, 1 + (sx + sy) % 3, high, 1, tex[sx % 8]);
      }
  }
};

// map is declared before s, so the map that s.map points at is built before the scene and
// destroyed after it.
struct MapScene {
  BigMap map;
  cScene3D s;
  MapScene() {
    s.Init();
    // Zoom 100 shows 640 x 360 units: about a third of the map's width.
    s.SetupEx(nullptr, 0, 0, W, H, -320, 320, -180, 180, 10.0, S3D_LEVEL_HEIGHT);
    s.SetView(0, 640, 640);
    s.map = &map.map;
  }
  // Each frame clears before rendering, so each timed frame starts from the same empty buffers.
  void frame() {
    s.Clear();
    s.Render();
    benchmark::DoNotOptimize(s.colour);
  }
  // Pixels written per viewport pixel: each drawn face is counted by the flat filler into a
  // stamp buffer.
  double overdraw() {
    // Rendering first refreshes s.drawn, the node list walked below.
    frame();
    std::vector<uint16_t> stamp(size_t{W} * H, 0);
    std::vector<uint8_t> col(size_t{W} * H, 0);
    // The flat filler writes into stamp in place of a depth buffer, with no texture. Whatever it
    // leaves inside a face's bounding box is added to the total and then zeroed, so each face is
    // counted from a clean stamp.
    SceneRaster r{col.data(), stamp.data(), W, 0, 0, W, H, nullptr, 0, 1};
    SceneProj cache[256];
    uint8_t faces[256];
    uint64_t written = 0;
    for (const SceneMeshNode* n : s.drawn) {
      int32_t count = 0;
      // Nodes whose faces do not project are skipped. faces holds byte indices, so there are at
      // most 256 faces per node, matching the cache size.
      if (!s.ProjectNodeFaces(n, cache, faces, &count)) continue;
      for (int i = 0; i < count; ++i) {
        // Face records are 28 bytes apart. Bytes 1 to 3 index the projected vertices in cache.
        const unsigned char* p = n->faces + 28 * faces[i];
        SceneProj v3[3] = {cache[p[1]], cache[p[2]], cache[p[3]]};
        // Every vertex is given the same depth before filling, so the projected depths play no
        // part in the count.
        for (SceneProj& q : v3) q.depth = 1 << 16;
        const SceneProj* v[3] = {&v3[0], &v3[1], &v3[2]};
        s3dDrawFlat(r, v);
        // The box uses the integer pixel part of each 16.16 coordinate (100.5 px >> 16 gives 100)
        // and is clamped to the viewport below.
        int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
        for (const SceneProj& q : v3) {
          x0 = std::min(x0, q.x >> 16);
          x1 = std::max(x1, q.x >> 16);
          y0 = std::min(y0, q.y >> 16);
          y1 = std::max(y1, q.y >> 16);
        }
        for (int y = std::max(y0, 0); y <= std::min(y1, H - 1); ++y)
          for (int x = std::max(x0, 0); x <= std::min(x1, W - 1); ++x) {
            written += stamp[size_t(y) * W + x];
            stamp[size_t(y) * W + x] = 0;
          }
      }
    }
    // Example: 4,147,200 counted pixels over the 2,073,600-pixel view gives an overdraw of 2.0.
    return static_cast<double>(written) / (double{W} * H);
  }
};

// Argument 0 times our rasteriser and 1 the per-pixel reference, over the same 4096 triangles,
// with one item per triangle.
void BM_textured(benchmark::State& st) {
  const auto ts = triangles(4096);
  Buffers b;
  for (auto _ : st) {
    if (st.range(0))
      drawAll(ts, b, kRef);
    else
      drawAll(ts, b, kOurs);
  }
  st.SetLabel(st.range(0) ? "reference" : "ours");
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(ts.size()));
}

void BM_render(benchmark::State& st) {
  MapScene m;
  for (auto _ : st) m.frame();
  st.SetLabel("128x128 cells into 1920x1080, mode 0, zoom 100");
  st.SetItemsProcessed(st.iterations());
}

void BM_clear(benchmark::State& st) {
  MapScene m;
  // W * H * 3 = 6,220,800 bytes, the amount the label calls the same bytes as Clear.
  std::vector<uint8_t> bytes(size_t{W} * H * 3, 0);
  for (auto _ : st) {
    if (st.range(0))
      std::memset(bytes.data(), 0x75, bytes.size());
    else
      m.s.Clear();
    benchmark::ClobberMemory();
  }
  st.SetLabel(st.range(0) ? "memset of the same bytes" : "Clear 1920x1080");
}

}  // namespace

// The registered benchmarks run first; then main takes its own best-of timings for the ratio
// summary.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("scene3d_textured", BM_textured)->Arg(0)->Arg(1);
  benchmark::RegisterBenchmark("scene3d_render", BM_render)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scene3d_clear", BM_clear)->Arg(0)->Arg(1);
  benchmark::RunSpecifiedBenchmarks();

  const auto ts = triangles(4096);
  Buffers b;
  const double ours = benchtime::bestOf(15, [&] { drawAll(ts, b, kOurs); });
  // Times are seconds per pass, so ts.size() / time gives triangles per second, and ref / ours >=
  // 2 means ours is at least twice as fast.
  const double ref = benchtime::bestOf(15, [&] { drawAll(ts, b, kRef); });
  const double oursFlat = benchtime::bestOf(15, [&] { drawAll(ts, b, kOursFlat); });
  const double refFlat = benchtime::bestOf(15, [&] { drawAll(ts, b, kRefFlat); });
  MapScene m;
  const double frame = benchtime::bestOf(10, [&] { m.frame(); });
  // overdraw renders one more frame itself, after the timing above.
  const double overdraw = m.overdraw();
  std::vector<uint8_t> bytes(size_t{W} * H * 3, 0);
  const double clear = benchtime::bestOf(30, [&] { m.s.Clear(); });
  const double memsetT = benchtime::bestOf(30, [&] {
    std::memset(bytes.data(), 0x75, bytes.size());
    benchmark::DoNotOptimize(bytes.data());
  });
  std::printf("\ntextured triangles/s: ours %.0f, reference %.0f, ratio %.2f (goal >= 2)\n",
              ts.size() / ours, ts.size() / ref, ref / ours);
  std::printf("flat triangles/s:     ours %.0f, reference %.0f, ratio %.2f\n", ts.size() / oursFlat,
              ts.size() / refFlat, refFlat / oursFlat);
  // 1 / frame turns the best seconds per frame into frames per second.
  std::printf("Render 128x128 cells into 1920x1080: %.1f frames/s, overdraw %.2f, %zu nodes\n",
              1 / frame, overdraw, m.s.drawn.size());
  std::printf("Clear / memset of the same %zu bytes: %.2f (goal <= 1.2)\n", bytes.size(),
              clear / memsetT);
  benchmark::Shutdown();
  return 0;
}
