// The PCX reader on arbitrary bytes: into a new Dib, which must be whole and of the header's
// size, and into a small 16-bit destination, where the picture is centred and cut.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "media/img/pcx.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "pcx fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MediaSrc src = mediaSrcMem(data, size);
  PcxReaderPtr r;
  if (excRun([&] { r.reset(pcxOpen(&src, 0)); }) != 0) return 0;
  DibPtr d;
  if (excRun([&] { d.reset(pcxToDib(r.get(), nullptr, nullptr)); }) == 0) {
    if (!d) fail("no picture and no error");
    if (dibWidth(d.get()) != r->width || dibRows(d.get()) != r->height) fail("another size");
    if (excRun([&] { dibCheck(d.get(), dibSize(d.get())); }) != 0) fail("a picture the check refuses");
  }
  excRun([&] {
    PcxReaderPtr again(pcxOpen(&src, 0));
    DibPtr dst(dibCreate(23, 17, 16, 3, 1));
    if (pcxToDib(again.get(), dst.get(), nullptr) != dst.get()) fail("another destination");
    if (excRun([&] { dibCheck(dst.get(), dibSize(dst.get())); }) != 0) fail("a destination the check refuses");
  });
  return 0;
}
