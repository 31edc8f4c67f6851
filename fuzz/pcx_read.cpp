// The PCX reader on arbitrary bytes: into a new Dib and into a small 16-bit destination, where
// the picture is centred and cut.
#include <cstdint>
#include <cstdlib>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "media/img/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MediaSrc src = mediaSrcMem(data, size);
  PcxReaderPtr r;
  if (excRun([&] { r.reset(pcxOpen(&src, 0)); }) != 0) return 0;
  excRun([&] {
    DibPtr d(pcxToDib(r.get(), nullptr, nullptr));
    if (dibWidth(d.get()) != r->width || dibRows(d.get()) != r->height) std::abort();
    dibCheck(d.get(), dibSize(d.get()));
  });
  excRun([&] {
    PcxReaderPtr again(pcxOpen(&src, 0));
    DibPtr dst(dibCreate(23, 17, 16, 3, 1));
    if (pcxToDib(again.get(), dst.get(), nullptr) != dst.get()) std::abort();
  });
  return 0;
}
