// What the object tests, the update fuzz target and the update benchmark share: a display with a
// 2D scene, a renderer attached to it over a synthetic terrain (colour and depth written straight
// into the buffers), random sprites, and the repaint oracle: the work surface and the device
// screen after an update must equal an Invalidate + Update of the same state.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "scene3d/s3dint.h"
#include "scene3d/scene3d.h"
#include "tests/scene/scene_oracle.h"

namespace objtest {

using scenetest::Art;
using scenetest::Config;
using scenetest::Stage;

// A pixel snapshot of a device buffer.
inline std::vector<uint32_t> snap(const kv::DevBuffer& b) {
  std::vector<uint32_t> v(static_cast<size_t>(b.width()) * b.height());
  for (int32_t y = 0; y < b.height(); ++y)
    for (int32_t x = 0; x < b.width(); ++x) v[static_cast<size_t>(y) * b.width() + x] = b.pixel(x, y);
  return v;
}

inline std::string firstDiff(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                             int32_t w, const char* what) {
  if (a.size() != b.size()) return std::string(what) + ": sizes";
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return std::string(what) + " differs at " + std::to_string(i % w) + "," +
             std::to_string(i / w) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
  return {};
}

struct ObjStage {
  Config cfg;
  std::unique_ptr<Stage> stage;
  cScene3D s;  // after the stage: freed first, while the display scene still exists
  Art art;
  std::mt19937 rng;
  int32_t terrainSeed = 1;
  std::vector<uint8_t> shadeRow, xlat, tintTable;

  explicit ObjStage(int32_t w = 128, int32_t h = 96, uint32_t seed = 1, int depth = 8,
                    int screenBits = 8)
      : rng(seed) {
    cfg.w = w;
    cfg.h = h;
    cfg.workDepth = depth;
    cfg.screenBits = screenBits;
    stage = std::make_unique<Stage>(cfg);
    s.Init();
    // One world unit per pixel across; the view centre at the origin.
    s.SetupEx(stage->d(), 0, 0, w, h, -w / 2.0, w / 2.0, -h / 2.0, h / 2.0, 10.0,
              S3D_LEVEL_HEIGHT);
    s.Attach(stage->s());
    shadeRow.resize(256);
    xlat.resize(256);
    tintTable.resize(256);
    for (int i = 0; i < 256; ++i) {
      shadeRow[i] = static_cast<uint8_t>(i / 2);
      xlat[i] = static_cast<uint8_t>(255 - i);
      tintTable[i] = static_cast<uint8_t>((i + 17) & 0xFF);
    }
    s.shade = shadeRow.data();
    s.shadeRows = 1;
    terrain();
  }

  // The terrain: colours by position, depths in bands around the ground depth of the view
  // (bumps nearer and farther), so objects are partly hidden.
  void terrain() {
    const uint32_t k = static_cast<uint32_t>(terrainSeed);
    for (int32_t y = s.vpY0; y < s.vpY1; ++y)
      for (int32_t x = s.vpX0; x < s.vpX1; ++x) {
        const size_t at = static_cast<size_t>(y) * s.width + x;
        s.colour[at] = static_cast<uint8_t>(1 + ((x * 3 + y * 5 + k) % 200));
        const uint32_t h = (static_cast<uint32_t>(x / 6) * 73856093u) ^
                           (static_cast<uint32_t>(y / 5) * 19349663u) ^ (k * 83492791u);
        s.depth[at] = static_cast<uint16_t>(15000 + (h % 7000));
      }
    s.Invalidate();
  }

  // A sprite of w x h with transparent pixels here and there.
  const RleSprite* sprite(int32_t w, int32_t h) { return art.sprite(rng, w, h); }
  const RleSprite* const* frames(int n) { return art.frames(rng, n); }

  // Update and the display scene's render; 0 or the first error.
  int update() {
    int r = excRun([&] { s.Update(); });
    int q = excRun([&] { ddSceneRender(stage->s()); });
    return r != 0 ? r : q;
  }

  // The oracle: the current work surface and screen against Invalidate + Update.
  std::string checkRepaint() {
    const auto work = snap(stage->d()->work->buffer());
    const auto screen = snap(*stage->screen->frameBuffer());
    s.Invalidate();
    const int r = update();
    if (r != 0) return "repaint failed: " + std::to_string(r);
    std::string e = firstDiff(work, snap(stage->d()->work->buffer()), cfg.w, "work surface");
    if (!e.empty()) {
      const size_t p = e.find(" at ");
      int x = 0, y = 0;
      if (p != std::string::npos && std::sscanf(e.c_str() + p + 4, "%d,%d", &x, &y) == 2)
        e += describe(x, y);
    }
    if (e.empty())
      e = firstDiff(screen, snap(*stage->screen->frameBuffer()),
                    stage->screen->frameBuffer()->width(), "screen");
    return e;
  }

  // The objects over a pixel, for failure messages.
  std::string describe(int32_t x, int32_t y) {
    std::string out;
    for (int32_t i = 0; i < s.objMark; ++i) {
      const SceneObj& o = s.objs[i];
      const DibRect& r = o.drawn;
      if (x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h) continue;
      char buf[200];
      std::snprintf(buf, sizeof buf, " [#%d f%x f2%x hide%d marked%d depth%d sort%d seq%d par%d]", i,
                    o.flags, o.flags2, o.hide, o.marked, o.depth, o.sortDepth, o.seq, o.parent);
      out += buf;
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, " terrain %d/%d", s.colour[y * s.width + x], s.depth[y * s.width + x]);
    return out + buf;
  }

  // A work-surface pixel of the scene.
  uint8_t at(int32_t x, int32_t y) {
    return static_cast<uint8_t>(stage->d()->work->buffer().pixel(x, y));
  }
};

}  // namespace objtest
