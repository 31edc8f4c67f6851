// Restores arbitrary bytes as a packed DArr; what restores must pack back to the same elements.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/tbl/darr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DArr* a = nullptr;
  if (excRun([&] { a = darrRestore(nullptr, data, size); }) != 0) return 0;
  DArrPtr owned(a);
  size_t len = 0;
  MemPtr<uint8_t> packed(static_cast<uint8_t*>(darrPack(a, &len)));
  size_t dataLen = static_cast<size_t>(a->count) * a->elemSize;
  if (len != DARR_PACKED_HEAD + dataLen ||
      std::memcmp(packed.get() + DARR_PACKED_HEAD, data + DARR_PACKED_HEAD, dataLen) != 0)
    std::abort();
  uint32_t v = 0;
  if (a->elemSize == 4 && a->count > 0) darrInsert(a, a->count / 2, &v);
  return 0;
}
