// Row stores of the picture readers into 8-bit Dibs, without the general copy's per-call set-up
// (tall pictures pass through here once a row).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "media/dib/dib.h"

// Stores `count` indices at (x, y) of an 8-bit Dib, cut at its edges; with `key` 0-255 the
// pixels equal to it are left alone. With `map`, each index is stored as map[index] (the key is
// compared before mapping).
inline void putRow8(Dib* dst, void* bits, int64_t x, int64_t y, const unsigned char* row,
                    int64_t count, int key = -1, const unsigned char* map = nullptr) {
  if (y < 0 || y >= dibRows(dst)) return;
  const int64_t x0 = std::max<int64_t>(x, 0);
  const int64_t x1 = std::min<int64_t>(x + count, dibWidth(dst));
  if (x1 <= x0) return;
  unsigned char* p = dibPixelPtr(dst, bits, x0, y);
  const unsigned char* s = row + (x0 - x);
  const size_t n = static_cast<size_t>(x1 - x0);
  if (map != nullptr) {
    for (size_t i = 0; i < n; ++i)
      if (static_cast<int>(s[i]) != key) p[i] = map[s[i]];
    return;
  }
  if (key < 0) {
    std::memcpy(p, s, n);
    return;
  }
  for (size_t i = 0; i < n; ++i)
    if (s[i] != key) p[i] = s[i];
}
