// The Dib check on arbitrary bytes, then every operation on what it accepts: cuts, conversions,
// keyed blits, scaling, row packing, sprites and masks must stay inside the block (the sanitizers
// watch) and raise codes instead of failing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "media/dib/dib.h"
#include "media/msk/msk.h"
#include "media/rle/rle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (excRun([&] { dibCheck(data, size); }) != 0) return 0;
  // The block as its own allocation of exactly its length.
  std::vector<unsigned char> block(data, data + size);
  const Dib* d = reinterpret_cast<const Dib*>(block.data());
  if (dibSize(d) > size) std::abort();
  const int bits = dibBitCount(d);
  const int w = dibWidth(d), h = static_cast<int>(dibRows(d));
  // A rectangle from the first pixel bytes, partly outside on purpose.
  const unsigned char* px = dibBits(d);
  size_t avail = size - (px - block.data());
  int rx = avail > 0 ? px[0] % 16 - 4 : -1, ry = avail > 1 ? px[1] % 16 - 4 : 0;
  int rw = avail > 2 ? px[2] % 24 : 5, rh = avail > 3 ? px[3] % 24 : 5;
  const int key = avail > 0 ? px[0] : 0;

  excRun([&] { DibPtr cut(dibCopyConvert(nullptr, nullptr, 0, 0, d, nullptr, rx, ry, rw, rh)); });
  excRun([&] { MemPtr<unsigned char> rows(dibPackPixels(d, nullptr)); });
  excRun([&] { DibPtr s(imgScale(nullptr, nullptr, d, nullptr, 1 + rw, 1 + rh)); });
  for (int to : {16, 24}) {
    excRun([&] {
      DibPtr c(dibConvert(nullptr, nullptr, 0, 0, to, d, nullptr, rx, ry, bits, rw, rh));
    });
  }
  if (bits == 8) {
    for (int depth : {8, 16, 24, 32}) {
      DibPtr dst(dibCreate(9, -7, depth, depth == 8 ? 0 : 3, 1));
      excRun([&] { dibBlit(dst.get(), nullptr, rx, ry, d, nullptr, 1, 1, rw, rh, key); });
      excRun([&] { dibCopyConvert(dst.get(), nullptr, ry, rx, d, nullptr, 0, 0, w, h); });
    }
    if (uint64_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) <= 1 << 16) {
      excRun([&] { RleSpritePtr s(imgDibToSpr(d, key, 3, rw % 4)); });
      size_t n = 0;
      excRun([&] { MemPtr<unsigned char> m(imgDibToMsk(d, &n, key, rh % 5 - 2)); });
    }
  }
  return 0;
}
