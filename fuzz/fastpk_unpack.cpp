// Unpacks arbitrary bytes as a byte-run stream (see unpack_check.h).
#include "fuzz/support/unpack_check.h"
#include "lib/pk/pk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return unpackCheck(data, size, fastpkUnpack, fastpkPack);
}
