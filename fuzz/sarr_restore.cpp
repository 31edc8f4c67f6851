// Restores arbitrary bytes as a packed SArr; what restores must pack and restore again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/tbl/sarr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SArr* a = nullptr;
  if (excRun([&] { a = sarrRestore(nullptr, data, size); }) != 0) return 0;
  SArrPtr owned(a);
  size_t len = 0;
  MemPtr<uint8_t> packed(static_cast<uint8_t*>(sarrPack(a, &len)));
  SArrPtr again(sarrRestore(nullptr, packed.get(), len));
  if (!again || again->count != a->count) std::abort();
  for (uint32_t i = 0; i < a->count; ++i) {
    bool p = a->items[i] != nullptr, q = again->items[i] != nullptr;
    if (p != q || (p && std::strcmp(a->items[i], again->items[i]) != 0)) std::abort();
  }
  return 0;
}
