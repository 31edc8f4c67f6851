// JPEG decoding of arbitrary bytes at 24, 16 and 8 bits (quantised, and onto a given palette),
// with the library's memory and the output held small so that each run stays quick.
#include <cstdint>
#include <cstdlib>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "media/jpg/jpg.h"
#include "media/jpg/jpg_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jpg_internal::setMemoryLimit(1u << 20);
  unsigned char palette[64];
  for (int i = 0; i < 64; ++i) palette[i] = static_cast<unsigned char>(i * 37);
  const uint32_t flags = size > 0 ? (data[size - 1] & 0x1FE) : 0;
  for (int bits : {24, 16, 8}) {
    excRun([&] {
      DibPtr d(jpgToDib(data, size, flags, bits, nullptr, 0));
      dibCheck(d.get(), dibSize(d.get()));
    });
  }
  excRun([&] { DibPtr d(jpgToDib(data, size, 0, 8, palette, 16)); });
  return 0;
}
