// The scene render pass against a full repaint: every input is a sequence of item, layer and
// background operations (and now and then a busy screen), each followed by a pass; after every
// pass that had no injected failure the composition surface and the screen must equal a fresh
// scene in the same state painted in one pass. Input: a profile byte, then one byte per choice.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/scene/scene_oracle.h"

namespace {

scenetest::Config profile(uint8_t b) {
  scenetest::Config c;
  switch (b % 6) {
    case 1:
      c.caps = kv::DevCaps{};
      break;
    case 2:
      c.screenBits = 16;
      break;
    case 3:
      c.screenBits = 16;
      c.workDepth = 16;
      break;
    case 4:
      c.screenBits = 32;
      break;
    case 5:
      c.flags |= DD_MODE_SERIALIZE;
      break;
    default:
      break;
  }
  c.w = 64;
  c.h = 48;
  return c;
}

[[noreturn]] void fail(const std::string& what, int step) {
  std::fprintf(stderr, "scene_render: %s at step %d\n", what.c_str(), step);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  scenetest::Config c = profile(data[0]);
  size_t at = 1;
  int step = 0;
  try {
    scenetest::SceneRun run(c, data[0]);
    run.choose = [&](int lo, int hi) {
      int span = hi - lo + 1;
      if (at >= size) return lo;
      return lo + data[at++] % span;
    };
    scenetest::must(ddSceneRender(run.s()) == 0, "first pass");
    for (int i = 0; i < 3; ++i) run.create();
    for (; at < size && step < 80; ++step) {
      bool busy = data[at] == 0xFF;
      run.step();
      if (busy) {
        run.live.screen->plan().script(kv::DevOp::Blt, kv::DevTarget::primary(),
                                       {kv::DDERR_SURFACEBUSY, kv::DDERR_SURFACEBUSY});
        ddSceneRender(run.s());
        run.live.screen->plan().clear();
      }
      if (ddSceneRender(run.s()) != 0) fail("a pass failed", step);
      std::string e = scenetest::checkRepaint(c, run.live);
      if (!e.empty()) fail(e, step);
    }
  } catch (const std::exception& e) {
    fail(e.what(), step);
  }
  return 0;
}
