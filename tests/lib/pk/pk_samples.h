// Generated data shaped like what the media database stores, for the packer tests, fuzz seeds
// and benchmarks. Deterministic for a given seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pksamples {

class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return static_cast<uint32_t>(s_ >> 11);
  }
  uint32_t below(uint32_t n) { return next() % n; }

 private:
  uint64_t s_;
};

using Bytes = std::vector<uint8_t>;

// Room that holds the packed form of n bytes by either method (incompressible data grows by a
// flag bit per byte and a few token bytes).
inline size_t packRoom(size_t n) { return n + n / 4 + 64; }

inline Bytes randomBytes(size_t size, uint64_t seed) {
  Rng r(seed);
  Bytes b(size);
  for (auto& c : b) c = static_cast<uint8_t>(r.next());
  return b;
}

// 8-bit paletted sprite frames: transparent (0) background around shaded blobs with outlines.
inline Bytes sprites8(size_t size, uint64_t seed) {
  Rng r(seed);
  Bytes b;
  b.reserve(size);
  while (b.size() < size) {
    int w = 32 + static_cast<int>(r.below(48)), h = 32 + static_cast<int>(r.below(48));
    double cx = w / 2.0, cy = h / 2.0, rx = w * 0.4, ry = h * 0.35;
    uint8_t base = static_cast<uint8_t>(16 + r.below(12) * 16);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double dx = (x - cx) / rx, dy = (y - cy) / ry, d = dx * dx + dy * dy;
        uint8_t c = 0;
        if (d < 0.85)
          c = static_cast<uint8_t>(base + 2 + static_cast<int>((1 - d) * 8) + r.below(3));
        else if (d < 1.0)
          c = static_cast<uint8_t>(base);
        b.push_back(c);
      }
  }
  b.resize(size);
  return b;
}

// 16-bit (5-6-5) pictures: gradients, flat panels and some noise, little-endian.
inline Bytes image16(size_t size, uint64_t seed) {
  Rng r(seed);
  Bytes b;
  b.reserve(size + 2);
  const int w = 320;
  int y = 0;
  while (b.size() < size) {
    for (int x = 0; x < w; ++x) {
      int red = (x * 31 / w + r.below(2)) & 31;
      int green = ((y % 240) * 63 / 240) & 63;
      int blue = ((x / 40 + y / 30) % 2 != 0) ? 20 : (x + y) % 32;
      if ((x / 64 + y / 48) % 3 == 0) red = 3, green = 50, blue = 9;  // flat panel
      uint16_t v = static_cast<uint16_t>((red << 11) | (green << 5) | blue);
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
    }
    ++y;
  }
  b.resize(size);
  return b;
}

// 16-bit mono sound: a few tones under an envelope with a little noise, little-endian.
inline Bytes sound16(size_t size, uint64_t seed) {
  Rng r(seed);
  Bytes b;
  b.reserve(size + 2);
  for (size_t i = 0; b.size() < size; ++i) {
    double t = static_cast<double>(i) / 22050.0;
    double env = 0.5 + 0.5 * std::sin(t * 3.0);
    double v = env * (6000 * std::sin(t * 2 * M_PI * 220) + 3000 * std::sin(t * 2 * M_PI * 330.5) +
                      1500 * std::sin(t * 2 * M_PI * 1210));
    int s = static_cast<int>(v) + static_cast<int>(r.below(64)) - 32;
    b.push_back(static_cast<uint8_t>(s));
    b.push_back(static_cast<uint8_t>(s >> 8));
  }
  b.resize(size);
  return b;
}

// Media-build and AI script text.
inline Bytes scriptText(size_t size, uint64_t seed) {
  Rng r(seed);
  static const char* kWords[] = {"Sprite", "Image",    "Sound",     "Palette", "Frames", "Position",
                                 "if",     "while",    "Attack",    "Defend",  "Build",  "Fleet",
                                 "Tactic", "Resource", "Objective", "Player",  "Level",  "Delay"};
  std::string s;
  char line[160];
  while (s.size() < size) {
    switch (r.below(4)) {
      case 0:
        std::snprintf(line, sizeof line, "Sprite BOAT_%03u \"media\\\\boats\\\\b%u.bmp\" %u,%u\r\n",
                      r.below(400), r.below(90), r.below(640), r.below(480));
        break;
      case 1:
        std::snprintf(line, sizeof line, "  %s(%u, %s_%u);  // %s %s\r\n", kWords[r.below(18)],
                      r.below(1000), kWords[r.below(18)], r.below(50), kWords[r.below(18)],
                      kWords[r.below(18)]);
        break;
      case 2:
        std::snprintf(line, sizeof line, "  if (%s > %u) { %s(%u); }\r\n", kWords[r.below(18)],
                      r.below(100), kWords[r.below(18)], r.below(20));
        break;
      default:
        std::snprintf(line, sizeof line, "Sound SND_%u \"sounds\\\\s%02u.wav\" Volume %u\r\n",
                      r.below(300), r.below(60), r.below(128));
        break;
    }
    s += line;
  }
  s.resize(size);
  return Bytes(s.begin(), s.end());
}

// Every other byte the same and the bytes between agreeing in their low four bits: all the even
// positions fall into one hash chain of the LZ coder, with matches of only a few bytes. A
// straight chain walk visits thousands of candidates at every item here.
inline Bytes hashDefeat(size_t size, uint64_t seed) {
  Rng r(seed);
  Bytes b(size);
  for (size_t i = 0; i < size; ++i)
    b[i] = (i & 1) == 0 ? 0x41 : static_cast<uint8_t>(r.below(16) << 4);
  return b;
}

}  // namespace pksamples
