// Packs arbitrary bytes: the stream must be the plain chain walk's, unpack to the input, fit a
// destination of exactly its length, and a destination one byte short must be refused without a
// write past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib/pk/pk.h"
#include "tests/lib/pk/lz_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t room = size + size / 4 + 64;
  std::unique_ptr<uint8_t[]> packed(new uint8_t[room]);
  int64_t m = lzPack(data, size, packed.get(), room);
  if (m < 0) std::abort();
  std::vector<uint8_t> ref = lzref::pack(data, size);
  if (ref.size() != static_cast<size_t>(m) ||
      std::memcmp(ref.data(), packed.get(), ref.size()) != 0)
    std::abort();
  std::unique_ptr<uint8_t[]> back(new uint8_t[size + 1]);
  if (lzUnpack(packed.get(), static_cast<size_t>(m), back.get(), size) !=
          static_cast<int64_t>(size) ||
      (size != 0 && std::memcmp(back.get(), data, size) != 0))
    std::abort();
  std::unique_ptr<uint8_t[]> exact(new uint8_t[m]);
  if (lzPack(data, size, exact.get(), static_cast<size_t>(m)) != m) std::abort();
  std::unique_ptr<uint8_t[]> shortBuf(new uint8_t[m - 1]);
  if (lzPack(data, size, shortBuf.get(), static_cast<size_t>(m - 1)) != -51) std::abort();
  return 0;
}
