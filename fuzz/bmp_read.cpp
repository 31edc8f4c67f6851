// The BMP reader on arbitrary bytes: whatever it accepts must be a whole Dib that the rest of
// the library can use; rectangles are cut straight from the input's own header and rows.
#include <cstdint>
#include <cstdlib>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "media/img/bmp.h"
#include "media/img/img.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DibPtr d;
  if (excRun([&] { d.reset(bmpMemToDib(data, size)); }) != 0) return 0;
  if (!d || excRun([&] { dibCheck(d.get(), dibSize(d.get())); }) != 0) std::abort();
  const int w = dibWidth(d.get()), h = static_cast<int>(dibRows(d.get()));
  const int x = size > 0 ? data[size - 1] % 8 - 2 : 0;
  excRun([&] {
    DibPtr cut(bmpMemToDibRect(data, size, x, x + 1, w / 2 + 1, h / 2 + 1));
    if (cut && excRun([&] { dibCheck(cut.get(), dibSize(cut.get())); }) != 0) std::abort();
  });
  for (int bits : {8, 16, 24}) {
    Dib* c = imgConvertDepth(d.get(), bits, nullptr, 0);
    if (c != d.get()) memFree(c);
  }
  return 0;
}
