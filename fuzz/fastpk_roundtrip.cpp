// Packs arbitrary bytes: the stream must unpack to the input, and a destination one byte short
// must be refused without a write past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib/pk/pk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t room = size + size / 4 + 64;
  std::unique_ptr<uint8_t[]> packed(new uint8_t[room]);
  int64_t m = fastpkPack(data, size, packed.get(), room);
  if (m < 0) std::abort();
  std::unique_ptr<uint8_t[]> back(new uint8_t[size + 1]);
  if (fastpkUnpack(packed.get(), static_cast<size_t>(m), back.get(), size) !=
          static_cast<int64_t>(size) ||
      (size != 0 && std::memcmp(back.get(), data, size) != 0))
    std::abort();
  std::unique_ptr<uint8_t[]> shortBuf(new uint8_t[m - 1]);
  if (fastpkPack(data, size, shortBuf.get(), static_cast<size_t>(m - 1)) != -51) std::abort();
  return 0;
}
