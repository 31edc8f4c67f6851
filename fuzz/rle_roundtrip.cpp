// Packs pictures built from the input with settings taken from it, then reads the sprite back with
// the reference reader: the sprite must pass the check, decode to the source pixels, reach every
// row through its index and keep cluster pixels where their mode puts them. Recolouring and the
// masks of the same picture are checked against the pixels too.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "media/dib/dib.h"
#include "media/msk/msk.h"
#include "media/rle/rle.h"
#include "tests/media/support/rle_ref.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool maskBit(const unsigned char* m, int w, int x, int y) {
  return (m[y * ((w + 7) / 8) + x / 8] & (0x80 >> (x % 8))) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int flags = data[6];
  // Now and then a wide picture, whose row index reaches past 16 bits.
  const int w = 1 + (data[0] | (data[1] << 8)) % ((flags & 8) ? 6000 : 320);
  const int h = 1 + data[2] % 48;
  const int t = data[3];
  const int first = data[4];
  const int count = data[5] % 5;  // 0 none, 1 single colour, 2-4 a range
  const int g = data[7] % 4;
  const uint8_t* rest = data + 8;
  const size_t restLen = size - 8;

  // Pixels: the remaining bytes over and over, mapped so that runs, transparency and cluster
  // colours all turn up.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h, static_cast<uint8_t>(t));
  for (size_t i = 0; i < px.size() && restLen > 0; ++i) {
    uint8_t b = rest[(i / (1 + (flags >> 4))) % restLen];
    switch (flags & 3) {
      case 0: px[i] = b; break;
      case 1: px[i] = static_cast<uint8_t>(first + b % 6); break;
      case 2: px[i] = b < 96 ? static_cast<uint8_t>(t) : static_cast<uint8_t>(b % 4); break;
      default: px[i] = static_cast<uint8_t>(b & 0x81); break;
    }
  }
  const bool topDown = (flags & 4) != 0;
  DibPtr dib(dibCreate(w, topDown ? -h : h, 8, 0, 1));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *dibPixelPtr(dib.get(), nullptr, x, y) = px[y * w + x];

  RleSprite* raw = nullptr;
  int rc = excRun([&] {
    if (count == 0)
      rlePack(&raw, dib.get(), nullptr, t);
    else
      rlePackClust(&raw, dib.get(), nullptr, first, count, t);
  });
  require(rc == 0 && raw != nullptr);
  RleSpritePtr sprite(raw);
  const unsigned char* s = rleBytes(raw);
  const uint32_t len = rleSize(raw);
  require(excRun([&] { rleCheck(s, len, nullptr); }) == 0);

  std::vector<int> img;
  require(rleref::decode(s, len, t, img));
  for (size_t i = 0; i < px.size(); ++i) require(img[i] == px[i]);

  rleref::Header hd = rleref::header(s);
  auto isCluster = [&](int v) { return count > 0 && v >= first && v < first + count; };
  size_t pos = 22 + 2 * hd.n;
  for (int r = 0; r < hd.h; ++r) {
    require(rleref::rowStart(s, r) == pos);
    pos = rleref::walkRow(s, pos, len, hd.w, [&](const rleref::Token& tk) {
      if (tk.kind == 'r' && count > 1) require(!isCluster(tk.data[0]));
      if (tk.kind == 'l' && count > 0) {
        int cl = 0;
        for (int k = 0; k < tk.count; ++k) cl += isCluster(tk.data[k]);
        require(count == 1 ? cl == 0 : (cl == 0 || cl == tk.count));
      }
    });
  }

  // Recolouring touches pixel indices only.
  const int from = restLen > 0 ? rest[0] % 8 : 0, to = 200;
  rleReplaceColor(raw, from, to);
  require(rleref::decode(s, len, t, img));
  for (size_t i = 0; i < px.size(); ++i)
    require(img[i] == (px[i] != t && px[i] == from ? to : px[i]));

  // Masks: the plain one marks exactly the opaque pixels; both outlines cover them.
  size_t n = 0;
  MemPtr<unsigned char> plain(imgDibToBitMask(dib.get(), t, &n));
  MemPtr<unsigned char> filled(mskPack(dib.get(), nullptr, g, t, &n));
  MemPtr<unsigned char> bridged(mskPackInv(dib.get(), nullptr, g, t, &n));
  require(n == static_cast<size_t>((w + 7) / 8 * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool opaque = px[y * w + x] != t;
      require(maskBit(plain.get(), w, x, y) == opaque);
      if (opaque) require(maskBit(filled.get(), w, x, y) && maskBit(bridged.get(), w, x, y));
    }
  }
  return 0;
}
