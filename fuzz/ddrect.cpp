// Dirty-rectangle lists in every add mode against a bitmap oracle: mode 0 and -1 and the
// disjoint list cover exactly what was added, mode 1 at least that; results name the first
// changed position. Input: a configuration byte (mode, capacity 1-8 or 100), then 4 bytes per rectangle.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/scene/rect_ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  using rectref::Mode;
  const Mode modes[] = {Mode::Area, Mode::Contain, Mode::Strict, Mode::Disjoint};
  Mode mode = modes[data[0] % 4];
  int capacity = (data[0] >> 2) < 48 ? 1 + (data[0] >> 2) % 8 : 100;
  rectref::Checker ck(mode, capacity, 96 + data[0] % 7 * 8, 64);
  for (size_t at = 1; at + 4 <= size; at += 4) {
    const uint8_t* p = data + at;
    // Coarse steps (multiples of 4) now and then, so that edges meet and spans match.
    int g = (p[0] & 0x80) != 0 ? 4 : 1;
    int32_t x = (p[0] & 0x7F) % 32 * g - 32 * (g == 1), y = p[1] % 32 * g - 32 * (g == 1);
    int32_t w = p[2] % 17 * g - g, h = p[3] % 17 * g - g;
    std::string err = ck.add(x, y, w, h);
    if (!err.empty()) {
      std::fprintf(stderr, "ddrect: %s (the rectangle at offset %zu)\n", err.c_str(), at);
      std::abort();
    }
  }
  return 0;
}
