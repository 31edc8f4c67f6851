// A display for the benchmarks: a 1920 x 1080 memory screen of the given depth with a window of
// w x h at its top-left, and a display on it with an 8-bit (or the screen's, depth 0) work
// surface and a fixed 256-colour palette. Exits when it cannot be made.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "display/dddisplay.h"

inline DdDisplayPtr benchDisplay(std::shared_ptr<kv::DevScreen>* screen, int screenBits, int depth,
                                 int32_t w, int32_t h, bool naiveSelfCopy = false) {
  kv::DevScreenSpec spec;
  spec.mode = {1920, 1080, screenBits};
  *screen = kv::DevScreen::create(spec);
  (*screen)->plan().naiveSelfCopy = naiveSelfCopy;
  kv::DevWindow* window = (*screen)->createWindow({0, 0, w, h});
  kv::devSetDefaultScreen(*screen);
  std::vector<std::array<uint8_t, 4>> pal(256);
  for (int i = 0; i < 256; ++i)
    pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3),
                                   static_cast<uint8_t>(255 - i), 0};
  DdDisplay* d = nullptr;
  if (ddInit(&d, window, DDSCL_NORMAL, 0, 0, depth, w, h,
             reinterpret_cast<const kv::PalEntry*>(pal.data()), 0, 256) != 0) {
    std::fprintf(stderr, "bench: ddInit failed\n");
    std::exit(1);
  }
  kv::devSetDefaultScreen(nullptr);
  return DdDisplayPtr(d);
}
