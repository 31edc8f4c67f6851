// Nearest-pixel scaling, unpadded row packing and overlapping row moves.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "platform/bytes.h"
#include "tests/media/support/pictures.h"

namespace {

using kvtest::codeOf;
using kvtest::pixelAt;

// The stepping rule in closed form: destination i of `to` takes source
// ceil((1 + from / 2 + i * from) / to) - 1.
int nearest(int i, int from, int to) {
  int64_t num = 1 + from / 2 + int64_t{i} * from;
  return static_cast<int>((num + to - 1) / to - 1);
}

std::vector<uint8_t> scaleRow(const std::vector<uint8_t>& row, int to) {
  DibPtr src = kvtest::makeDib8(static_cast<int>(row.size()), 1, row);
  DibPtr out(imgScale(nullptr, nullptr, src.get(), nullptr, to, 1));
  return kvtest::pixels8(out.get());
}

TEST(ImgScale, SteppingRuleCases) {
  EXPECT_EQ(scaleRow({10, 11, 12}, 2), (std::vector<uint8_t>{10, 12}));
  EXPECT_EQ(scaleRow({10, 11, 12}, 5), (std::vector<uint8_t>{10, 10, 11, 12, 12}));
  EXPECT_EQ(scaleRow({10, 11, 12, 13}, 2), (std::vector<uint8_t>{11, 13}));
  // 3 x 1 to 6 x 2: every pixel doubled both ways.
  DibPtr src = kvtest::makeDib8(3, 1, {10, 11, 12});
  DibPtr big(imgScale(nullptr, nullptr, src.get(), nullptr, 6, 2));
  EXPECT_EQ(kvtest::pixels8(big.get()),
            (std::vector<uint8_t>{10, 10, 11, 11, 12, 12, 10, 10, 11, 11, 12, 12}));
  // Rows step the same way from the top: 1 x 3 to 1 x 2 takes rows 0 and 2.
  DibPtr col = kvtest::makeDib8(1, 3, {1, 2, 3});
  DibPtr two(imgScale(nullptr, nullptr, col.get(), nullptr, 1, 2));
  EXPECT_EQ(kvtest::pixels8(two.get()), (std::vector<uint8_t>{1, 3}));
  // The new Dib carries the source's table.
  EXPECT_EQ(std::memcmp(dibColors(two.get()), dibColors(col.get()), 1024), 0);
}

TEST(ImgScale, RandomSizesMatchTheRuleInBothDepths) {
  std::mt19937 rng(21);
  for (int iter = 0; iter < 300; ++iter) {
    SCOPED_TRACE(iter);
    int bits = iter % 2 ? 16 : 8, bpp = bits / 8;
    int sw = 1 + rng() % 9, sh = 1 + rng() % 9;
    // Every third case is the exact 2x enlargement.
    int dw = iter % 3 == 0 ? 2 * sw : 1 + rng() % 20;
    int dh = iter % 3 == 0 ? 2 * sh : 1 + rng() % 20;
    DibPtr src = kvtest::makeRandomDib(sw, sh, bits, rng() & 1, true, rng());
    DibPtr dst;
    if (iter % 5 == 0) {  // a given destination fixes the size
      dst = kvtest::makeRandomDib(dw, dh, bits, rng() & 1, true, rng());
      ASSERT_EQ(imgScale(dst.get(), nullptr, src.get(), nullptr, 999, 999), dst.get());
    } else {
      dst.reset(imgScale(nullptr, nullptr, src.get(), nullptr, dw, dh));
    }
    ASSERT_EQ(dibWidth(dst.get()), dw);
    ASSERT_EQ(dibRows(dst.get()), dh);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        ASSERT_EQ(std::memcmp(pixelAt(dst.get(), x, y),
                              pixelAt(src.get(), nearest(x, sw, dw), nearest(y, sh, dh)), bpp),
                  0)
            << x << "," << y;
  }
}

TEST(ImgScale, RefusedDepthsAndEmptySizes) {
  DibPtr s24 = kvtest::makeRandomDib(3, 3, 24, false, false, 1);
  DibPtr s8 = kvtest::makeRandomDib(3, 3, 8, false, false, 2);
  DibPtr d16 = kvtest::makeRandomDib(3, 3, 16, false, true, 3);
  EXPECT_EQ(codeOf([&] { imgScale(nullptr, nullptr, s24.get(), nullptr, 6, 6); }), DIB_ERR_DEPTH);
  EXPECT_EQ(codeOf([&] { imgScale(d16.get(), nullptr, s8.get(), nullptr, 0, 0); }), DIB_ERR_DEPTH);
  // A scaled size of 0 has no pixels to hold: refused rather than made.
  EXPECT_EQ(codeOf([&] { imgScale(nullptr, nullptr, s8.get(), nullptr, 0, 5); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { imgScale(nullptr, nullptr, s8.get(), nullptr, 5, -1); }), ERR_PARAM);
  DibPtr empty(dibCreate(0, 3, 8, 0, 1));
  EXPECT_EQ(codeOf([&] { imgScale(nullptr, nullptr, empty.get(), nullptr, 5, 5); }), ERR_PARAM);
}

TEST(DibPackRows, RowsWithoutPaddingTopFirst) {
  std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6};
  for (bool topDown : {false, true}) {
    DibPtr d = kvtest::makeDib8(3, 2, px, topDown);
    MemPtr<unsigned char> rows(dibPackPixels(d.get(), nullptr));
    EXPECT_EQ(std::vector<uint8_t>(rows.get(), rows.get() + 6), px);
  }
  DibPtr d24 = kvtest::makeRandomDib(3, 2, 24, false, false, 4);
  MemPtr<unsigned char> rows(dibPackPixels(d24.get(), nullptr));
  EXPECT_EQ(std::memcmp(rows.get(), pixelAt(d24.get(), 0, 0), 9), 0);
  EXPECT_EQ(std::memcmp(rows.get() + 9, pixelAt(d24.get(), 0, 1), 9), 0);
  DibPtr d4(dibCreate(3, 2, 4, 0, 1));
  EXPECT_EQ(codeOf([&] { MemPtr<unsigned char> r(dibPackPixels(d4.get(), nullptr)); }),
            DIB_ERR_DEPTH);
}

TEST(MemRects, MovesWithinOneBufferInBothPitchDirections) {
  std::mt19937 rng(3);
  for (int iter = 0; iter < 200; ++iter) {
    std::vector<uint8_t> buf(400);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    ptrdiff_t pitch = (rng() & 1) ? 20 : -20;
    size_t w = 1 + rng() % 12;
    int h = 1 + static_cast<int>(rng() % 6);
    // Start points such that all rows of both rectangles stay inside the buffer.
    auto origin = [&] {
      int row = static_cast<int>(rng() % (20 - h + 1));
      int first = pitch > 0 ? row : row + h - 1;
      return static_cast<ptrdiff_t>(first * 20 + rng() % (20 - w + 1));
    };
    ptrdiff_t s = origin(), d = origin();
    auto want = buf;
    std::vector<uint8_t> rowsCopy;
    for (int y = 0; y < h; ++y)
      rowsCopy.insert(rowsCopy.end(), buf.begin() + s + y * pitch, buf.begin() + s + y * pitch + w);
    for (int y = 0; y < h; ++y)
      std::memcpy(&want[d + y * pitch], &rowsCopy[y * w], w);
    memMoveRect(buf.data() + d, buf.data() + s, pitch, w, h);
    ASSERT_EQ(buf, want) << iter;
  }
}

// Every count around the four-value stores, from unaligned starts: little-endian values exactly
// there, and the bytes either side untouched.
TEST(MemFill16, CountsAndAlignmentsLeaveTheNeighboursAlone) {
  for (size_t offset = 0; offset < 3; ++offset)
    for (size_t count = 0; count <= 21; ++count) {
      SCOPED_TRACE(std::to_string(offset) + " + " + std::to_string(count));
      std::vector<uint8_t> buf(64, 0xEE);
      memFill16(buf.data() + 1 + offset, 0xA15C, count);
      for (size_t i = 0; i < buf.size(); ++i) {
        size_t rel = i - (1 + offset);
        bool inside = i >= 1 + offset && rel < 2 * count;
        uint8_t want = inside ? (rel % 2 == 0 ? 0x5C : 0xA1) : 0xEE;
        ASSERT_EQ(buf[i], want) << i;
      }
    }
}

}  // namespace
