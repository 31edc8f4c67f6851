// Unpacks arbitrary bytes as an LZ stream. The first two bytes give the output capacity; the
// output buffer has exactly that size, so any write past it is caught. Whatever unpacks must
// pack and unpack back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib/pk/pk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t cap = data[0] | data[1] << 8;
  std::unique_ptr<uint8_t[]> out(new uint8_t[cap]);
  int64_t n = lzUnpack(data + 2, size - 2, out.get(), cap);
  if (n < 0) {
    if (n != -5 && n != -51) std::abort();
    return 0;
  }
  if (static_cast<size_t>(n) > cap) std::abort();
  size_t room = static_cast<size_t>(n) + static_cast<size_t>(n) / 4 + 64;
  std::unique_ptr<uint8_t[]> packed(new uint8_t[room]);
  int64_t m = lzPack(out.get(), static_cast<size_t>(n), packed.get(), room);
  if (m < 0) std::abort();
  std::unique_ptr<uint8_t[]> back(new uint8_t[n + 1]);
  if (lzUnpack(packed.get(), static_cast<size_t>(m), back.get(), static_cast<size_t>(n)) != n ||
      std::memcmp(back.get(), out.get(), static_cast<size_t>(n)) != 0)
    std::abort();
  return 0;
}
