// JPEG decoding of arbitrary bytes at 24, 16 and 8 bits (quantised, and onto a given palette),
// with the library's memory and the output held small so that each run stays quick. Every
// picture a decode gives must pass the Dib check, and the decodes that succeed must agree on the
// picture's size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "media/jpg/jpg.h"
#include "media/jpg/jpg_internal.h"

namespace {

[[noreturn]] void fail(const char* what, int bits) {
  std::fprintf(stderr, "jpg fuzz: %s at %d bits\n", what, bits);
  std::abort();
}

struct Size {
  int32_t w = -1;
  int64_t h = -1;
};

// Checks a decoded picture and that its size is the one the other decodes gave.
void expectPicture(const DibPtr& d, int bits, Size* size) {
  if (!d) fail("no picture and no error", bits);
  if (excRun([&] { dibCheck(d.get(), dibSize(d.get())); }) != 0) fail("a picture the check refuses", bits);
  if (dibBitCount(d.get()) != bits) fail("another depth", bits);
  const Size got{dibWidth(d.get()), dibRows(d.get())};
  if (size->w < 0) *size = got;
  else if (got.w != size->w || got.h != size->h) fail("another size", bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jpg_internal::setMemoryLimit(1u << 20);
  unsigned char palette[64];
  for (int i = 0; i < 64; ++i) palette[i] = static_cast<unsigned char>(i * 37);
  const uint32_t flags = size > 0 ? (data[size - 1] & 0x1FE) : 0;
  Size picture;
  for (int bits : {24, 16, 8}) {
    DibPtr d;
    if (excRun([&] { d.reset(jpgToDib(data, size, flags, bits, nullptr, 0)); }) == 0)
      expectPicture(d, bits, &picture);
  }
  DibPtr d;
  if (excRun([&] { d.reset(jpgToDib(data, size, 0, 8, palette, 16)); }) == 0) {
    expectPicture(d, 8, &picture);
    if (dibNumColors(d.get()) != 16) fail("another colour count than the palette's", 8);
  }
  return 0;
}
