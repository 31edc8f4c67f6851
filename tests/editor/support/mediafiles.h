// Small picture and sound files made by hand for the editor's tests and benchmarks: an 8-bit
// BMP of a few pixels and a WAV file of 8-bit mono PCM.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/bytes.h"

namespace kvtest {

// An 8-bit bitmap of w x h pixels with a grey colour table; with `fileHeader` the 14 bytes of a
// BMP file come first, without it the block is the Dib a picture record holds.
inline std::string bmp8(int w, int h, bool fileHeader = true) {
  const size_t stride = (static_cast<size_t>(w) + 3) / 4 * 4;
  const size_t head = fileHeader ? 14 : 0;
  std::string b(head + 40 + 1024 + stride * static_cast<size_t>(h), '\0');
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  if (fileHeader) {
    p[0] = 'B';
    p[1] = 'M';
    kv::putU32(p + 2, static_cast<uint32_t>(b.size()));
    kv::putU32(p + 10, 14 + 40 + 1024);
  }
  uint8_t* d = p + head;
  kv::putU32(d, 40);
  kv::putI32(d + 4, w);
  kv::putI32(d + 8, h);
  kv::putU16(d + 12, 1);
  kv::putU16(d + 14, 8);
  kv::putU32(d + 32, 256);
  for (int i = 0; i < 256; ++i) d[40 + 4 * i] = d[41 + 4 * i] = d[42 + 4 * i] = static_cast<uint8_t>(i);
  for (size_t i = 40 + 1024; i < b.size() - head; ++i) d[i] = static_cast<uint8_t>(1 + i % 4);
  return b;
}

// A WAV file of `samples` 8-bit mono samples at `rate`.
inline std::string wav8(size_t samples, uint32_t rate = 8000) {
  std::string w(44 + samples, '\0');
  auto* p = reinterpret_cast<uint8_t*>(w.data());
  std::memcpy(p, "RIFF", 4);
  kv::putU32(p + 4, static_cast<uint32_t>(w.size() - 8));
  std::memcpy(p + 8, "WAVEfmt ", 8);
  kv::putU32(p + 16, 16);
  kv::putU16(p + 20, 1);
  kv::putU16(p + 22, 1);
  kv::putU32(p + 24, rate);
  kv::putU32(p + 28, rate);
  kv::putU16(p + 32, 1);
  kv::putU16(p + 34, 8);
  std::memcpy(p + 36, "data", 4);
  kv::putU32(p + 40, static_cast<uint32_t>(samples));
  for (size_t i = 44; i < w.size(); ++i) p[i] = static_cast<uint8_t>(128 + i % 50);
  return w;
}

}  // namespace kvtest
