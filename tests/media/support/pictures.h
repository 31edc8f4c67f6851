// Small pictures for the bitmap, sprite and mask tests, with pixel access written independently
// of the library's own addressing.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "platform/bytes.h"

namespace kvtest {

// Palette entry i of the test pictures: {blue, green, red, 0}, distinct per index.
inline void testPalette(unsigned char entries[1024]) {
  for (int i = 0; i < 256; ++i) {
    entries[4 * i] = static_cast<unsigned char>(i);                  // blue
    entries[4 * i + 1] = static_cast<unsigned char>(255 - i);        // green
    entries[4 * i + 2] = static_cast<unsigned char>((i * 7) & 255);  // red
    entries[4 * i + 3] = 0;
  }
}

namespace detail {

inline int64_t strideOf(const Dib* d) {
  const unsigned char* h = dibBytes(d);
  int64_t w = kv::getI32(h + 4);
  int bits = kv::getU16(h + 14);
  return (w * bits + 31) / 32 * 4;
}

inline int64_t tableBytes(const Dib* d) {
  const unsigned char* h = dibBytes(d);
  uint32_t used = kv::getU32(h + 32);
  int bits = kv::getU16(h + 14);
  if (used != 0) return 4 * int64_t{used};
  if (bits <= 8) return 4 << bits;
  return kv::getU32(h + 16) == 3 ? 12 : 0;
}

}  // namespace detail

// Byte address of pixel (x, y) in image coordinates, computed from the header alone.
inline unsigned char* pixelAt(Dib* d, int x, int y) {
  unsigned char* h = dibBytes(d);
  int32_t height = kv::getI32(h + 8);
  int bits = kv::getU16(h + 14);
  int64_t rows = height < 0 ? -int64_t{height} : height;
  int64_t row = height < 0 ? y : rows - 1 - y;
  return h + 40 + detail::tableBytes(d) + row * detail::strideOf(d) + int64_t{x} * (bits / 8);
}

inline const unsigned char* pixelAt(const Dib* d, int x, int y) {
  return pixelAt(const_cast<Dib*>(d), x, y);
}

// An 8-bit Dib of w x h with the test palette, filled from `pixels` (top row first, w a row).
inline DibPtr makeDib8(int w, int h, const std::vector<uint8_t>& pixels, bool topDown = false) {
  if (pixels.size() != static_cast<size_t>(w) * h) throw std::logic_error("makeDib8: size");
  unsigned char pal[1024];
  testPalette(pal);
  DibPtr d(dibCreatePal(w, topDown ? -h : h, 8, 256, pal, 1));
  for (int y = 0; y < h; ++y)
    if (w > 0) std::memcpy(pixelAt(d.get(), 0, y), &pixels[static_cast<size_t>(y) * w], w);
  return d;
}

// Any-depth Dib (8 bits: test palette; 16 and 32 with masks when `masks`), random pixels.
inline DibPtr makeRandomDib(int w, int h, int bits, bool topDown, bool masks, uint32_t seed) {
  std::mt19937 rng(seed);
  DibPtr d;
  if (bits == 8) {
    unsigned char pal[1024];
    testPalette(pal);
    d.reset(dibCreatePal(w, topDown ? -h : h, 8, 256, pal, 1));
  } else {
    d.reset(dibCreate(w, topDown ? -h : h, bits, masks ? 3 : 0, 1));
  }
  for (int y = 0; y < h; ++y) {
    unsigned char* p = pixelAt(d.get(), 0, y);
    for (int i = 0; i < w * bits / 8; ++i) p[i] = static_cast<unsigned char>(rng());
  }
  return d;
}

// A picture from text: '.' is 0, '#' is 1, '0'-'9' their value, 'a'-'z' 10 upwards.
inline DibPtr dibFromPicture(const std::vector<std::string>& lines, bool topDown = false) {
  int h = static_cast<int>(lines.size());
  int w = h > 0 ? static_cast<int>(lines[0].size()) : 0;
  std::vector<uint8_t> px;
  for (const auto& line : lines) {
    if (static_cast<int>(line.size()) != w) throw std::logic_error("dibFromPicture: ragged");
    for (char c : line) {
      if (c == '.') px.push_back(0);
      else if (c == '#') px.push_back(1);
      else if (c >= '0' && c <= '9') px.push_back(static_cast<uint8_t>(c - '0'));
      else px.push_back(static_cast<uint8_t>(c - 'a' + 10));
    }
  }
  return makeDib8(w, h, px, topDown);
}

// Every pixel of an 8-bit Dib, top row first.
inline std::vector<uint8_t> pixels8(const Dib* d) {
  int w = dibWidth(d);
  int h = static_cast<int>(dibRows(d));
  std::vector<uint8_t> out;
  for (int y = 0; y < h; ++y) {
    const unsigned char* p = pixelAt(d, 0, y);
    out.insert(out.end(), p, p + w);
  }
  return out;
}

// A mask as text: '#' for a set bit, '.' for a clear one.
inline std::vector<std::string> maskPicture(const unsigned char* mask, int w, int h) {
  std::vector<std::string> out;
  int rowBytes = (w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    std::string line;
    for (int x = 0; x < w; ++x)
      line += (mask[y * rowBytes + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
    out.push_back(line);
  }
  return out;
}

// The code raised by `body` (0 when nothing was raised).
template <class F>
int codeOf(F&& body) {
  return excRun(body);
}

}  // namespace kvtest
