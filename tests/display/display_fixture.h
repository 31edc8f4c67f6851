// What the display tests share: a memory screen made the default for new displays, a window on
// it, palettes, and reading pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "display/ddblit.h"
#include "display/dddisplay.h"
#include "lib/ddx/ddx.h"
#include "platform/memdev.h"

namespace ddtest {

using namespace kv;

// A screen of the given mode and driver, the default one while the rig lives.
struct Rig {
  std::shared_ptr<DevScreen> screen;
  DevWindow* window;

  explicit Rig(int bits, int32_t w = 64, int32_t h = 48, DevCaps caps = devCapsFull(),
               bool rgb555 = false, DevRect client = {8, 6, 48, 36}) {
    DevScreenSpec spec;
    spec.mode = {w, h, bits};
    spec.rgb555 = rgb555;
    spec.driver = caps;
    screen = DevScreen::create(spec);
    window = screen->createWindow(client);
    devSetDefaultScreen(screen);
  }
  ~Rig() { devSetDefaultScreen(nullptr); }

  // ddInit on this screen (a full-screen request gives the screen size as width and height);
  // fails the test when it raises.
  DdDisplayPtr init(uint32_t flags, int32_t workW, int32_t workH, int32_t depth = 8,
                    const PalEntry* pal = nullptr, int first = 0, int count = 0, int32_t w = 0,
                    int32_t h = 0) {
    DdDisplay* d = nullptr;
    EXPECT_EQ(ddInit(&d, window, flags, w, h, depth, workW, workH, pal,
                     static_cast<uint8_t>(first), count),
              0);
    return DdDisplayPtr(d);
  }
};

// A palette whose entry i is (i, 255 - i, i / 2).
inline std::vector<std::array<uint8_t, 4>> rampEntries() {
  std::vector<std::array<uint8_t, 4>> e(256);
  for (int i = 0; i < 256; ++i)
    e[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                 static_cast<uint8_t>(i / 2), 0};
  return e;
}
inline const PalEntry* entriesOf(const std::vector<std::array<uint8_t, 4>>& e) {
  return reinterpret_cast<const PalEntry*>(e.data());
}

using Pixels = std::vector<uint32_t>;
inline Pixels snapshot(const DevBuffer& b) {
  Pixels p;
  for (int32_t y = 0; y < b.height(); ++y)
    for (int32_t x = 0; x < b.width(); ++x) p.push_back(b.pixel(x, y));
  return p;
}

inline void scramble(DevBuffer& b, unsigned seed, uint32_t mask = 0xFF) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < b.height(); ++y)
    for (int32_t x = 0; x < b.width(); ++x) b.setPixel(x, y, rng() & mask);
}

// Whether another thread can take the display's lock now.
inline bool lockIsFree(DdDisplay* d) {
  bool free = false;
  std::thread t([&] {
    free = d->lock.try_lock();
    if (free) d->lock.unlock();
  });
  t.join();
  return free;
}

// How often ddRestore ran: each run restores every surface the display has.
inline uint64_t restoreRuns(const DdDisplay* d) {
  uint64_t per = (d->primary ? 1 : 0) + (d->work ? 1 : 0) + (d->spare ? 1 : 0) + (d->back ? 1 : 0);
  return per == 0 ? 0 : d->draw->screen().calls(DevOp::Restore) / per;
}

}  // namespace ddtest
