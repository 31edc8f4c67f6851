// Dib layout, size functions, creation and the stored-form check.
#include "media/dib/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/exc/exc.h"
#include "platform/bytes.h"
#include "tests/media/support/pictures.h"

namespace {

using kvtest::codeOf;

struct CreateCase {
  int w, h, bits, colours;
  int64_t stride;
  uint32_t palSize, numColors, clrUsed, compression, sizeImage;
  uint64_t total;
};

TEST(Dib, CreateAndSizeFunctions) {
  const CreateCase cases[] = {
      // w   h  bits col  stride pal   num  used comp image total
      {3, 2, 8, 256, 4, 1024, 256, 256, 0, 8, 40 + 1024 + 8},
      // No colour count (or one above 256): a full table anyway, colours-used left 0.
      {3, 2, 8, 0, 4, 1024, 256, 0, 0, 8, 40 + 1024 + 8},
      {3, 2, 8, 300, 4, 1024, 256, 0, 0, 8, 40 + 1024 + 8},
      {3, 2, 8, 16, 4, 64, 16, 16, 0, 8, 40 + 64 + 8},
      {5, 1, 4, 0, 4, 64, 16, 0, 0, 4, 40 + 64 + 4},
      {9, 3, 1, 2, 4, 8, 2, 2, 0, 12, 40 + 8 + 12},
      // 16 bits with three colours: 5-6-5 masks, 12 table bytes, pixels 52 bytes in.
      {3, 2, 16, 3, 8, 12, 0, 0, 3, 16, 52 + 16},
      {3, 2, 16, 0, 8, 0, 0, 0, 0, 16, 40 + 16},
      {5, 3, 24, 0, 16, 0, 0, 0, 0, 48, 40 + 48},
      {2, 2, 32, 3, 8, 12, 0, 0, 3, 16, 52 + 16},
      // Top-down: every size uses the absolute height.
      {3, -2, 8, 16, 4, 64, 16, 16, 0, 8, 40 + 64 + 8},
      {0, 0, 8, 0, 0, 1024, 256, 0, 0, 0, 40 + 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " bits " << c.bits << " colours "
                                    << c.colours);
    DibPtr d(dibCreate(c.w, c.h, c.bits, c.colours, 1));
    ASSERT_TRUE(d);
    DibHeader h = dibReadHeader(d.get());
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, c.w);
    EXPECT_EQ(h.height, c.h);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, c.bits);
    EXPECT_EQ(h.compression, c.compression);
    EXPECT_EQ(h.sizeImage, c.sizeImage);
    EXPECT_EQ(h.clrUsed, c.clrUsed);
    EXPECT_EQ(dibStrideOf(d.get()), c.stride);
    EXPECT_EQ(dibPalSize(d.get()), c.palSize);
    EXPECT_EQ(dibNumColors(d.get()), c.numColors);
    EXPECT_EQ(dibSize(d.get()), c.total);
    EXPECT_EQ(dibBits(d.get()) - dibBytes(d.get()), 40 + c.palSize);
    // The whole described block exists (the sanitizer build catches a short allocation) and the
    // pixels start cleared.
    for (uint64_t i = 40 + c.palSize; i < c.total; ++i) ASSERT_EQ(dibBytes(d.get())[i], 0);
    std::memset(dibColors(d.get()), 0x5A, c.total - 40);
    EXPECT_EQ(dibCheck(d.get(), c.total), 0);
  }
}

TEST(Dib, StoredHeaderIsByteExact) {
  DibPtr d(dibCreate(3, -2, 16, 3, 0));
  const uint8_t golden[52] = {
      40, 0, 0, 0,  3, 0, 0, 0,  0xFE, 0xFF, 0xFF, 0xFF,  // size, width 3, height -2
      1, 0, 16, 0,  3, 0, 0, 0,  16, 0, 0, 0,             // planes, bits, compression, image
      0, 0, 0, 0,   0, 0, 0, 0,  0, 0, 0, 0,   0, 0, 0, 0,  // pels, colours used, important
      0x00, 0xF8, 0, 0,  0xE0, 0x07, 0, 0,  0x1F, 0, 0, 0,  // masks 5-6-5
  };
  EXPECT_EQ(std::memcmp(dibBytes(d.get()), golden, sizeof golden), 0);
  uint32_t m[3];
  ASSERT_TRUE(dibMasks(d.get(), m));
  EXPECT_EQ(m[0], 0xF800u);
  EXPECT_EQ(m[2], 0x1Fu);
  // The header serialiser round-trips every field.
  DibHeader h = dibReadHeader(d.get());
  h.xPelsPerMeter = -7;
  h.clrImportant = 0x01020304;
  unsigned char buf[40];
  dibWriteHeader(buf, h);
  DibHeader back = dibReadHeader(buf);
  EXPECT_EQ(back.xPelsPerMeter, -7);
  EXPECT_EQ(back.clrImportant, 0x01020304u);
  EXPECT_EQ(back.height, -2);
}

TEST(Dib, SizeWithoutStoredImageSizeUsesAbsoluteHeight) {
  DibPtr d(dibCreate(5, -3, 24, 0, 1));
  kv::putU32(dibBytes(d.get()) + 20, 0);  // biSizeImage 0: the size is computed
  EXPECT_EQ(dibSize(d.get()), 40u + 16 * 3);
}

TEST(Dib, RefusedSizesRaiseAndAllocateNothing) {
  struct {
    int64_t w, h;
    int bits;
  } bad[] = {
      {-1, 1, 8},           {1, 1, 7},        {1, 1, 0},         {1, 1, 33},
      {(1 << 20) + 1, 1, 8}, {1, -(1 << 20) - 1, 8}, {1, INT32_MIN, 8},
      {1 << 20, 1 << 20, 8},  // far above the pixel cap
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(testing::Message() << b.w << "x" << b.h << "x" << b.bits);
    EXPECT_EQ(dibImageBytes(b.w, b.h, b.bits), -1);
    Dib* d = reinterpret_cast<Dib*>(1);
    EXPECT_EQ(codeOf([&] {
                d = dibCreate(static_cast<int32_t>(b.w), static_cast<int32_t>(b.h), b.bits, 0, 1);
              }),
              ERR_PARAM);
    EXPECT_EQ(d, reinterpret_cast<Dib*>(1));
  }
  // Without an outer frame the guard hands back null.
  EXPECT_EQ(dibCreate(-5, 5, 8, 0, 1), nullptr);
}

TEST(Dib, CreatePalCopiesEntries) {
  unsigned char pal[1024];
  kvtest::testPalette(pal);
  DibPtr d(dibCreatePal(2, 2, 8, 20, pal, 0));
  EXPECT_EQ(dibReadHeader(d.get()).clrUsed, 20u);
  EXPECT_EQ(std::memcmp(dibColors(d.get()), pal, 80), 0);
  // Above 256 the count is 0: a full zeroed table, nothing copied.
  DibPtr e(dibCreatePal(2, 2, 8, 999, pal, 0));
  EXPECT_EQ(dibReadHeader(e.get()).clrUsed, 0u);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(dibColors(e.get())[i], 0);
}

TEST(Dib, CheckRefusesMalformedStoredDibs) {
  DibPtr d(dibCreate(5, 3, 8, 16, 1));
  const size_t len = dibSize(d.get());
  std::vector<uint8_t> good(dibBytes(d.get()), dibBytes(d.get()) + len);
  EXPECT_EQ(codeOf([&] { dibCheck(good.data(), good.size()); }), 0);
  // Outside data may carry biSizeImage 0 or a larger one.
  {
    auto v = good;
    kv::putU32(v.data() + 20, 0);
    EXPECT_EQ(codeOf([&] { dibCheck(v.data(), v.size()); }), 0);
  }
  struct Mutation {
    const char* what;
    size_t at;
    uint32_t value;
    int width;  // 2 or 4 bytes
  } muts[] = {
      {"header size", 0, 41, 4},          {"bit count", 14, 7, 2},
      {"compression", 16, 1, 4},          {"colours used", 32, 257, 4},
      {"image size too small", 20, 14, 4}, {"negative width", 4, 0xFFFFFFFF, 4},
      {"huge width", 4, 1u << 21, 4},      {"lowest height", 8, 0x80000000u, 4},
      {"image size past the end", 20, 25, 4}, {"more colours than stored", 32, 17, 4},
  };
  for (const auto& m : muts) {
    SCOPED_TRACE(m.what);
    auto v = good;
    if (m.width == 2)
      kv::putU16(v.data() + m.at, static_cast<uint16_t>(m.value));
    else
      kv::putU32(v.data() + m.at, m.value);
    EXPECT_EQ(codeOf([&] { dibCheck(v.data(), v.size()); }), ERR_INVDATA);
  }
  // Masks only at 16 and 32 bits, and never cut short by a small colour count.
  {
    auto v = good;
    kv::putU32(v.data() + 16, DIB_BITFIELDS);
    EXPECT_EQ(codeOf([&] { dibCheck(v.data(), v.size()); }), ERR_INVDATA);
    DibPtr m(dibCreate(2, 2, 16, 3, 1));
    std::vector<uint8_t> w(dibBytes(m.get()), dibBytes(m.get()) + dibSize(m.get()));
    EXPECT_EQ(codeOf([&] { dibCheck(w.data(), w.size()); }), 0);
    kv::putU32(w.data() + 32, 1);
    EXPECT_EQ(codeOf([&] { dibCheck(w.data(), w.size()); }), ERR_INVDATA);
  }
  EXPECT_EQ(codeOf([&] { dibCheck(good.data(), good.size() - 1); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] { dibCheck(good.data(), 39); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] { dibCheck(nullptr, 100); }), ERR_INVDATA);
}

TEST(Dib, PixelAddressingFollowsRowOrder) {
  std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6};  // 3 x 2, top row first
  for (bool topDown : {false, true}) {
    DibPtr d = kvtest::makeDib8(3, 2, px, topDown);
    EXPECT_EQ(imgGetPixel8(d.get(), 0, 0), 1);
    EXPECT_EQ(imgGetPixel8(d.get(), 2, 1), 6);
    EXPECT_EQ(imgGetPixel8(d.get(), 3, 0), -1);
    EXPECT_EQ(imgGetPixel8(d.get(), 0, 2), -1);
    EXPECT_EQ(imgGetPixel8(d.get(), -1, 0), -1);
    EXPECT_EQ(*dibPixelPtr(d.get(), nullptr, 1, 1), 5);
  }
  // Bottom-up: the first stored row is the bottom image row.
  DibPtr b = kvtest::makeDib8(3, 2, px);
  EXPECT_EQ(dibBits(b.get())[0], 4);
  DibPtr t = kvtest::makeDib8(3, 2, px, true);
  EXPECT_EQ(dibBits(t.get())[0], 1);
}

}  // namespace
