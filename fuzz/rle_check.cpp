// The sprite check on arbitrary bytes: whatever it accepts, the reference reader must be able to
// walk (rows through the index included) and recolouring must stay inside the sprite.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/exc/exc.h"
#include "media/rle/rle.h"
#include "tests/media/support/rle_ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t spriteSize = 0;
  if (excRun([&] { rleCheck(data, size, &spriteSize); }) == 0) {
    if (spriteSize < 22 || spriteSize > size) std::abort();
    std::vector<int> img;
    rleref::Header hd = rleref::header(data);
    if (uint64_t{hd.fullW} * hd.fullH <= (uint64_t{1} << 16)) {
      if (!rleref::decode(data, spriteSize, 0, img)) std::abort();
    }
    size_t pos = 22 + 2 * hd.n;
    for (int r = 0; r < hd.h; ++r) {
      if (rleref::rowStart(data, r) != pos) std::abort();
      pos = rleref::walkRow(data, pos, spriteSize, hd.w, [](const rleref::Token&) {});
      if (pos == rleref::kBad) std::abort();
    }
    // A copy of exactly the sprite's size, so that a read past it shows.
    std::vector<unsigned char> copy(data, data + spriteSize);
    rleReplaceColor(reinterpret_cast<RleSprite*>(copy.data()), 1, 2);
  }
  excRun([&] { rleCheckRibbon(data, size, 2); });
  return 0;
}
