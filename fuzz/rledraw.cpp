// The run-length drawers on arbitrary bytes: whatever passes the sprite check is drawn by every
// drawer at rectangles chosen by the input into guarded canvases; the guards must stay whole and,
// for boxes small enough to decode, the pixels must equal the reference's. Row lookups and hit
// tests must agree with the reference reader.
// Input: 16 bytes of choices (rectangle, mask position, strength, cluster range), then the sprite.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/rledraw.h"
#include "lib/exc/exc.h"
#include "tests/display/rle_draw_ref.h"

namespace {

using rledrawref::Box;
using rledrawref::Canvas;
using rledrawref::Mask;

constexpr int kPad = 3;  // canvas pixels around the drawn rectangle

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "rledraw: %s\n", what);
  std::abort();
}

void same(const Canvas& got, const Canvas& want, const char* what) {
  if (got.mem != want.mem) fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Needs the 16 choice bytes plus the 22-byte sprite header that rleref::header reads and that
  // the row index follows.
  if (size < 16 + 22) return 0;
  const uint8_t* choice = data;
  const uint8_t* sprite = data + 16;
  size_t length = size - 16;
  uint32_t spriteSize = 0;
  // rleCheck raises on a sprite it rejects; on success spriteSize is the sprite's own length,
  // which can be shorter than the input, and any trailing bytes are dropped.
  if (excRun([&] { rleCheck(sprite, length, &spriteSize); }) != 0) return 0;
  // Exactly the sprite's bytes, so that a read past them shows.
  std::vector<uint8_t> copy(sprite, sprite + spriteSize);
  const auto* s = reinterpret_cast<const RleSprite*>(copy.data());
  rleref::Header h = rleref::header(copy.data());

  Box box;
  // The reference box is decoded only up to 65536 pixels to bound time and memory; the product is
  // taken in 64 bits so large headers cannot overflow it.
  bool small = int64_t{h.w} * h.h <= (1 << 16);
  if (small && !rledrawref::decodeBox(copy.data(), copy.size(), &box)) fail("decode");
  // At most 600 rows are compared, each against the offset the reference reader finds for that
  // row.
  for (int r = 0; r < h.h && r < 600; ++r)
    if (rleRowPtr(s, r) != copy.data() + rleref::rowStart(copy.data(), r)) fail("rleRowPtr");
  // The row one past the last must point at the sprite's end, which is copy.size() because the
  // copy holds exactly spriteSize bytes.
  if (rleRowPtr(s, h.h) != copy.data() + copy.size()) fail("rleRowPtr at the end");
  // Probes reach one pixel beyond each edge, up to 64 in each direction; a negative box value
  // counts as no hit.
  if (small)
    for (int y = -1; y <= h.h && y < 64; ++y)
      for (int x = -1; x <= h.w && x < 64; ++x) {
        bool inside = x >= 0 && y >= 0 && x < h.w && y < h.h;
        if (rleHitTest(s, x, y) != (inside && box.at(x, y) >= 0 ? 1 : 0)) fail("rleHitTest");
      }

  auto signedByte = [](uint8_t b) { return static_cast<int>(static_cast<int8_t>(b)); };
  // Signed offsets let the rectangle start before the sprite, and an odd choice byte shifts it by
  // half the sprite; for example, 0xF0 with w = 40 gives -16 + 20 = 4.
  int col = signedByte(choice[0]) + (choice[1] % 2 ? h.w / 2 : 0);
  int row = signedByte(choice[2]) + (choice[3] % 2 ? h.h / 2 : 0);
  // Both dimensions are 0 to 79, so empty rectangles are drawn too.
  int width = choice[4] % 80, rows = choice[5] % 80;
  int maskX = choice[6] % 16, maskY = choice[7] % 4;
  int strength = signedByte(choice[8]);
  int first = choice[9], count = 1 + choice[10] % 4;
  // Bytes per mask row: enough for maskX + width bits plus one spare; maskX = 5 and width = 20
  // give (25 + 7) / 8 + 1 = 5.
  ptrdiff_t stride = (maskX + width + 7) / 8 + 1;
  std::vector<uint8_t> maskBits(static_cast<size_t>(stride) * (maskY + rows + 1));
  for (size_t i = 0; i < maskBits.size(); ++i)
    maskBits[i] = static_cast<uint8_t>(choice[11 + i % 5] ^ (i * 37));
  Mask mask{maskBits.data(), stride};
  std::vector<uint8_t> xlat(256), cluster(256 * static_cast<size_t>(count));
  for (size_t i = 0; i < xlat.size(); ++i) xlat[i] = static_cast<uint8_t>(i * 7 + choice[12]);
  for (size_t i = 0; i < cluster.size(); ++i) cluster[i] = static_cast<uint8_t>(i * 13 + choice[13]);
  std::vector<uint16_t> table16(256);
  for (size_t i = 0; i < table16.size(); ++i) table16[i] = static_cast<uint16_t>(i * 257 + choice[14]);

  const int cw = width + 2 * kPad, ch = rows + 2 * kPad;
  // Each drawer writes at (kPad, kPad) into a canvas with a kPad border, so a stray write lands
  // where it can be seen; the value callback then fills the expected canvas the same way.
  auto run8 = [&](const char* what, auto&& draw, auto&& value) {
    Canvas got(cw, ch, 1, 1), want(cw, ch, 1, 1);
    draw(got.at(kPad, kPad), got.pitch);
    // Without a reference box, only the border and the leading Canvas::kGuard bytes are compared
    // with a freshly built canvas.
    if (!small) {
      Canvas before(cw, ch, 1, 1);
      // Without the reference only the surroundings can be checked.
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
          if ((x < kPad || y < kPad || x >= kPad + width || y >= kPad + rows) &&
              *got.at(x, y) != *before.at(x, y))
            fail(what);
      if (std::memcmp(got.mem.data(), before.mem.data(), Canvas::kGuard) != 0) fail(what);
      return;
    }
    value(want);
    same(got, want, what);
  };
  auto ref = [&](const Mask& m, auto pixel) {
    // The pixel map and mask are copied into the returned drawer because ref(Mask{}, plain) passes
    // a temporary that no longer exists once run8 calls it.
    return [&, m, pixel](Canvas& c) {
      // The reference calls back with rectangle-relative coordinates and a value; pixel turns that
      // value and the pixel already there into the byte written.
      rledrawref::draw(box, col, row, width, rows, m, maskX, maskY, [&](int x, int y, int v) {
        uint8_t* p = c.at(kPad + x, kPad + y);
        *p = pixel(v, *p);
      });
    };
  };
  auto plain = [](int v, uint8_t) { return static_cast<uint8_t>(v); };
  auto mapped = [&](int v, uint8_t) { return xlat[static_cast<size_t>(v)]; };

  run8("rleDrawEx8", [&](uint8_t* d, ptrdiff_t p) {
    rleDrawEx8(d, p, s, col, row, width, rows, nullptr, nullptr, 0, 0, 0);
  }, ref(Mask{}, plain));
  run8("rleDrawEx8 table mask", [&](uint8_t* d, ptrdiff_t p) {
    rleDrawEx8(d, p, s, col, row, width, rows, xlat.data(), maskBits.data(), stride, maskX, maskY);
  }, ref(mask, mapped));
  run8("rleDrawEx8 mask", [&](uint8_t* d, ptrdiff_t p) {
    rleDrawEx8(d, p, s, col, row, width, rows, nullptr, maskBits.data(), stride, maskX, maskY);
  }, ref(mask, plain));
  // In range mode each value from first to first + count - 1 has its own 256-entry table indexed
  // by the pixel underneath; first = 10, v = 11, under = 7 reads cluster[263]. Otherwise only v ==
  // first uses the cluster table.
  bool range = (h.cluster & 3) == 1;
  run8("rleDrawCluster", [&](uint8_t* d, ptrdiff_t p) {
    rleDrawCluster(d, p, s, col, row, width, rows, cluster.data(), first, count, xlat.data(),
                   maskBits.data(), stride, maskX, maskY);
  }, ref(mask, [&](int v, uint8_t under) -> uint8_t {
    if (range && v >= first && v < first + count)
      return cluster[static_cast<size_t>((v - first) * 256 + under)];
    if (!range && v == first) return cluster[under];
    return xlat[static_cast<size_t>(v)];
  }));
  // Noise writes scratch pixels only inside the rectangle.
  {
    Canvas got(cw, ch, 1, 2), before(cw, ch, 1, 2), scratch(cw, ch, 1, 3);
    // The seed comes from the input, so the same input draws the same noise.
    rleNoiseSeed(choice[15]);
    rleDrawNoise(got.at(kPad, kPad), got.pitch, scratch.at(kPad, kPad), scratch.pitch, s, col, row,
                 width, rows, strength);
    // Noise has no reference, so only the border and the guard bytes are checked.
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        if ((x < kPad || y < kPad || x >= kPad + width || y >= kPad + rows) &&
            *got.at(x, y) != *before.at(x, y))
          fail("rleDrawNoise outside");
    if (std::memcmp(got.mem.data(), before.mem.data(), Canvas::kGuard) != 0) fail("noise guard");
  }
  // 16 bits.
  {
    Canvas got(cw, ch, 2, 4), want(cw, ch, 2, 4);
    rleDrawEx16(got.at(kPad, kPad), got.pitch, s, col, row, width, rows, table16.data(),
                maskBits.data(), stride, maskX, maskY);
    // The 16-bit result is compared only when the reference box exists.
    if (small) {
      rledrawref::draw(box, col, row, width, rows, mask, maskX, maskY, [&](int x, int y, int v) {
        want.set16(kPad + x, kPad + y, table16[static_cast<size_t>(v)]);
      });
      same(got, want, "rleDrawEx16");
    }
  }
  // The raw-token drawers over whole rows of the box.
  if (h.h > 0 && h.w <= 4096) {
    // Clamps the start row into the sprite: row = -5 gives 0, and row = 100 with 40 rows gives 39.
    int r0 = row < 0 ? 0 : row >= h.h ? h.h - 1 : row;
    // Limits the row count to the rows left; rows = 10 with r0 = 35 of 40 gives 5.
    int n = rows < h.h - r0 ? rows : h.h - r0;
    Canvas got(h.w + 2 * kPad, n + 2 * kPad, 1, 5);
    // The mask stride covers maskX (at most 15) plus the sprite width, with two spare bytes, and
    // the mask has one row more than maskY + n.
    std::vector<uint8_t> wide(static_cast<size_t>((h.w + 15) / 8 + 2) * (maskY + n + 1), 0xA5);
    rleDrawMasked8(got.at(kPad, kPad), got.pitch, rleRowPtr(s, r0), h.w, n, wide.data(),
                   (h.w + 15) / 8 + 2, maskX, maskY);
    // The raw-token drawers are checked against rleDrawEx8 drawing the same rows from column 0, so
    // this works without the reference box.
    Canvas general(h.w + 2 * kPad, n + 2 * kPad, 1, 5);
    std::vector<uint8_t> identity(256);
    for (int i = 0; i < 256; ++i) identity[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    rleDrawEx8(general.at(kPad, kPad), general.pitch, s, 0, r0, h.w, n, identity.data(), wide.data(),
               (h.w + 15) / 8 + 2, maskX, maskY);
    same(got, general, "rleDrawMasked8");
    Canvas full(h.w + 2 * kPad, n + 2 * kPad, 1, 6), ex(h.w + 2 * kPad, n + 2 * kPad, 1, 6);
    rleDraw8(full.at(kPad, kPad), full.pitch, rleRowPtr(s, r0), h.w, n);
    rleDrawEx8(ex.at(kPad, kPad), ex.pitch, s, 0, r0, h.w, n, nullptr, nullptr, 0, 0, 0);
    same(full, ex, "rleDraw8");
    Canvas clip(cw, n + 2 * kPad, 1, 7), clipEx(cw, n + 2 * kPad, 1, 7);
    rleDraw8Clip(clip.at(kPad, kPad), clip.pitch, rleRowPtr(s, r0), h.w, col, width, n);
    rleDrawEx8(clipEx.at(kPad, kPad), clipEx.pitch, s, col, r0, width, n, nullptr, nullptr, 0, 0, 0);
    same(clip, clipEx, "rleDraw8Clip");
  }
  return 0;
}
