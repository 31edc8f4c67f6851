// The renderer's per-tick update against a full repaint: every input is a sequence of object,
// line, label, frame, mark, parent, view, zoom, tint, suspension and busy or lost surface
// operations, each step followed by an update and the display scene's render; after every step
// without an injected fault the work surface and the screen must equal Invalidate + Update of the
// same state. Input: a profile byte (size, screen depth, starting objects), then the choices.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/scene3d/obj_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t p = data[0];
  const int32_t w = 64 + 16 * (p & 3), h = 48 + 16 * ((p >> 2) & 1);
  const int screenBits = (p & 0x08) ? 32 : 8;
  try {
    objtest::ObjStage t(w, h, p, 8, screenBits);
    objtest::Bytes b{data + 1, size - 1};
    objtest::OracleRun run(t);
    for (int k = 0; k < ((p >> 4) & 7); ++k) run.addSprite(b);
    const std::string e = run.run(b, 60);
    if (!e.empty()) {
      std::fprintf(stderr, "scene3d_update: %s\n", e.c_str());
      std::abort();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scene3d_update: %s\n", e.what());
    std::abort();
  }
  return 0;
}
