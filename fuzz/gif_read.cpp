// The GIF reader on arbitrary bytes: every picture of the stream composed in turn onto the
// canvas, and the first also onto a 24-bit destination and a new 24-bit canvas. Screens above
// 256K pixels are left out to keep each run short (the size check itself is tested).
#include <cstdint>
#include <cstdlib>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "media/img/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 10 && int64_t{data[6] | data[7] << 8} * (data[8] | data[9] << 8) > (1 << 18))
    return 0;
  MediaSrc src = mediaSrcMem(data, size);
  GifReaderPtr r;
  if (excRun([&] { r.reset(gifOpen(&src)); }) != 0) return 0;
  DibPtr canvas;
  if (excRun([&] { canvas.reset(gifToDib(r.get(), nullptr, nullptr)); }) != 0) return 0;
  if (dibWidth(canvas.get()) != r->screenWidth || dibRows(canvas.get()) != r->screenHeight)
    std::abort();
  for (int i = 0; i < 16 && (r->flags & GIF_RESTART) == 0; ++i)
    if (excRun([&] { gifToDib(r.get(), canvas.get(), nullptr); }) != 0) break;
  excRun([&] {
    GifReaderPtr again(gifOpen(&src));
    DibPtr dst(dibCreate(31, 19, 24, 0, 1));
    gifToDib(again.get(), dst.get(), nullptr);
  });
  excRun([&] {
    GifReaderPtr again(gifOpen(&src));
    DibPtr deep(gifToDib24(again.get()));
    if (dibWidth(deep.get()) != r->screenWidth || dibBitCount(deep.get()) != 24) std::abort();
  });
  return 0;
}
