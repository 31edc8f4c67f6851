// The depth-tested sprite blitters on arbitrary sprites: whatever passes the sprite check is
// drawn by every member of the family, with clips, phases, depths, tables, masks and shapes
// chosen from the input, and must equal the dense reference (the whole destination, its margins
// included, and the hidden-pixel flag).
// Input: 8 bytes seeding the choices, then the sprite.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "lib/exc/exc.h"
#include "tests/scene3d/s3dblit_ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 + 22) return 0;
  uint32_t spriteSize = 0;
  if (excRun([&] { rleCheck(data + 8, size - 8, &spriteSize); }) != 0) return 0;
  s3dblitref::Sprite sp;
  // Exactly the sprite's bytes, so that a read past them shows.
  sp.bytes.assign(data + 8, data + 8 + spriteSize);
  const rleref::Header h = rleref::header(sp.bytes.data());
  if (h.w <= 0 || h.h <= 0 || int64_t{h.w} * h.h > (1 << 14)) return 0;
  if (!rledrawref::decodeBox(sp.bytes.data(), sp.bytes.size(), &sp.box)) {
    std::fprintf(stderr, "scene3d_blit: decode\n");
    std::abort();
  }
  std::seed_seq seed(data, data + 8);
  std::mt19937 rng(seed);
  for (const s3dblitref::Member& m : s3dblitref::members()) {
    const s3dblitref::Case k = s3dblitref::randomCase(m, sp, rng);
    const s3dblitref::Outcome want = s3dblitref::reference(k);
    const s3dblitref::Outcome got = s3dblitref::run(k);
    if (got.hidden != want.hidden || got.dst != want.dst) {
      std::fprintf(stderr, "scene3d_blit: %s\n", s3dblitref::describe(k).c_str());
      std::abort();
    }
  }
  return 0;
}
