// The check both unpacker targets share: the first two bytes give the output capacity and the
// output buffer has exactly that size, so any write past it is caught; whatever unpacks must pack
// and unpack back to the same bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using UnpackFn = int64_t (*)(const void*, size_t, void*, size_t);
using PackFn = int64_t (*)(const void*, size_t, void*, size_t);

inline int unpackCheck(const uint8_t* data, size_t size, UnpackFn unpack, PackFn pack) {
  if (size < 2) return 0;
  size_t cap = data[0] | data[1] << 8;
  std::unique_ptr<uint8_t[]> out(new uint8_t[cap]);
  int64_t n = unpack(data + 2, size - 2, out.get(), cap);
  if (n < 0) {
    if (n != -5 && n != -51) std::abort();
    return 0;
  }
  if (static_cast<size_t>(n) > cap) std::abort();
  size_t room = static_cast<size_t>(n) + static_cast<size_t>(n) / 4 + 64;
  std::unique_ptr<uint8_t[]> packed(new uint8_t[room]);
  int64_t m = pack(out.get(), static_cast<size_t>(n), packed.get(), room);
  if (m < 0) std::abort();
  std::unique_ptr<uint8_t[]> back(new uint8_t[n + 1]);
  if (unpack(packed.get(), static_cast<size_t>(m), back.get(), static_cast<size_t>(n)) != n ||
      std::memcmp(back.get(), out.get(), static_cast<size_t>(n)) != 0)
    std::abort();
  return 0;
}
