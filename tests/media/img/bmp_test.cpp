// BMP reader: files of ImageMagick and netpbm against bmptopnm, the refused kinds, and files
// built here to reach the checks of every header field and of the file's extent.
#include "media/img/bmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "platform/bytes.h"
#include "tests/media/support/fixtures.h"
#include "tests/media/support/pictures.h"

namespace {

using kvtest::codeOf;
using kvtest::mediaFixture;

TEST(BmpFixtures, AcceptedFilesMatchTheReferenceDecoder) {
  const struct {
    const char* name;
    int bits;
  } cases[] = {
      {"bmp3_24.bmp", 24},   {"bmp3_24_w64.bmp", 24}, {"bmp3_24_1x1.bmp", 24},
      {"bmp3_8.bmp", 8},     {"ppm_24.bmp", 24},      {"ppm_8.bmp", 8},
      {"ppm_8_q2.bmp", 8},   {"ppm_8_1x1.bmp", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = mediaFixture(c.name);
    // The PNM file stored beside each fixture holds the reference decoder's output.
    const kvtest::Rgb want = kvtest::readPnm(path + ".pnm");
    DibPtr d(bmpFileToDib(path.c_str()));
    ASSERT_TRUE(d);
    EXPECT_EQ(dibBitCount(d.get()), c.bits);
    EXPECT_EQ(dibCheck(d.get(), dibSize(d.get())), 0);
    // rgbDifference returns an empty string when the two pictures agree.
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(d.get()), want), "");

    // The same from memory, and a rectangle cut from the mapped file.
    std::vector<uint8_t> bytes = kvtest::readBytes(path);
    DibPtr m(bmpMemToDib(bytes.data(), bytes.size()));
    ASSERT_TRUE(m);
    // Decoding the same bytes from memory gives a block identical to the file result.
    EXPECT_EQ(std::memcmp(m.get(), d.get(), dibSize(d.get())), 0);
    // The rectangle starts at column 1 and row 2 and ends one column and one row before the right
    // and bottom edges. Pictures too small for that fall back to one pixel at the corner. A
    // 64-wide picture gives x = 1, w = 62.
    const int rw = want.w > 2 ? want.w - 2 : 1, rh = want.h > 3 ? want.h - 3 : 1;
    const int rx = want.w > 2 ? 1 : 0, ry = want.h > 3 ? 2 : 0;
    DibPtr r(bmpFileToDibRect(path.c_str(), rx, ry, rw, rh));
    ASSERT_TRUE(r);
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(r.get()), kvtest::rgbCut(want, rx, ry, rw, rh)),
              "");
  }
}

TEST(BmpFixtures, RefusedKinds) {
  const char* refused[] = {
      "bmp3_4.bmp",     "bmp3_1.bmp",  "bmp3_rle8.bmp", "bmp3_565_nomasks.bmp",
      "bmp_v5_24.bmp",  "bmp_v5_8.bmp", "bmp_v5_1.bmp", "bmp_v5_32.bmp",
      "bmp2_os2.bmp",   "ppm_os2.bmp", "ppm_4.bmp",     "ppm_1.bmp",
  };
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    const std::string path = mediaFixture(name);
    // Both the whole-file path and the rectangle path refuse each of these kinds with the same
    // code.
    EXPECT_EQ(codeOf([&] { bmpFileToDib(path.c_str()); }), ERR_INVDATA);
    EXPECT_EQ(codeOf([&] { bmpFileToDibRect(path.c_str(), 0, 0, 4, 4); }), ERR_INVDATA);
  }
}

// A BMP file: 8 bits with `colours` table entries (0: 256), or 16/24 bits; pixel byte i of the
// stored rows is i * 7 + 3, table entry k is {k, 255 - k, k * 3, 0}.
struct BmpSpec {
  // At 8 bits, a width of 5 gives an 8-byte stride.
  int32_t width = 5, height = 3;
  uint16_t bits = 8;
  uint32_t compression = 0;
  uint32_t colours = 0;
  // These masks are written only when this is set, whatever the compression says. This is how the
  // masks-cut-short case is built.
  bool masks = false;   // three u32 masks before the rows (16 bits)
  uint32_t gap = 0;     // bytes between the table and the rows
};

// Writes the 14-byte file header, the 40-byte info header at 14, the masks, the table, the gap and
// then the rows. Every byte not written is 0xEE, so data read from the wrong place shows up.
std::vector<uint8_t> makeBmp(const BmpSpec& s) {
  // An 8-bit file with 0 colours gets a full 256-entry table. Other depths get exactly the given
  // count.
  const uint32_t entries = s.bits == 8 ? (s.colours != 0 ? s.colours : 256) : s.colours;
  const uint32_t table = 4 * entries + (s.masks ? 12 : 0);
  // Rows round up to whole 32-bit words: 5 x 8 = 40 bits gives 8 bytes, and 5 x 16 = 80 bits gives
  // 12.
  const int64_t stride = (int64_t{s.width} * s.bits + 31) / 32 * 4;
  const int64_t rows = s.height < 0 ? -int64_t{s.height} : s.height;
  const uint32_t image = static_cast<uint32_t>(stride * rows);
  // The base file's rows start at 54 + 1024 = 1078.
  const uint32_t offset = 54 + table + s.gap;
  std::vector<uint8_t> f(offset + image, 0xEE);
  f[0] = 'B', f[1] = 'M';
  kv::putU32(&f[2], static_cast<uint32_t>(f.size()));
  kv::putU32(&f[6], 0);
  kv::putU32(&f[10], offset);
  DibHeader h;
  h.width = s.width;
  h.height = s.height;
  h.bitCount = s.bits;
  h.compression = s.compression;
  h.sizeImage = image;
  h.clrUsed = s.colours;
  dibWriteHeader(&f[14], h);
  unsigned char* t = &f[54];
  if (s.masks) {
    kv::putU32(t, 0x7C00), kv::putU32(t + 4, 0x03E0), kv::putU32(t + 8, 0x001F);
    t += 12;
  }
  for (uint32_t k = 0; k < entries; ++k) {
    t[4 * k] = static_cast<uint8_t>(k), t[4 * k + 1] = static_cast<uint8_t>(255 - k);
    t[4 * k + 2] = static_cast<uint8_t>(k * 3), t[4 * k + 3] = 0;
  }
  for (uint32_t i = 0; i < image; ++i) f[offset + i] = static_cast<uint8_t>(i * 7 + 3);
  return f;
}

// DibPtr frees a successful result, so only the code is kept.
int memCode(const std::vector<uint8_t>& f) {
  return codeOf([&] { DibPtr d(bmpMemToDib(f.data(), f.size())); });
}

TEST(BmpBuilt, RowsComeFromTheOffsetTheFileGives) {
  // Junk between the table and the rows: the rows are read where the file says they are.
  BmpSpec s;
  // With 4 entries the table is 16 bytes, so the rows start at 54 + 16 + 10 = 80.
  s.gap = 10;
  s.colours = 4;
  std::vector<uint8_t> f = makeBmp(s);
  DibPtr d(bmpMemToDib(f.data(), f.size()));
  ASSERT_TRUE(d);
  EXPECT_EQ(dibNumColors(d.get()), 4u);
  EXPECT_EQ(std::memcmp(dibColors(d.get()), &f[54], 16), 0);
  const uint32_t offset = kv::getU32(&f[10]);
  EXPECT_EQ(std::memcmp(dibBits(d.get()), &f[offset], 24), 0);  // stride 8 x 3 rows
}

TEST(BmpBuilt, SixteenBitsPlainAndWithMasks) {
  for (bool masks : {false, true}) {
    SCOPED_TRACE(masks);
    BmpSpec s;
    s.bits = 16;
    s.masks = masks;
    s.compression = masks ? 3 : 0;
    std::vector<uint8_t> f = makeBmp(s);
    DibPtr d(bmpMemToDib(f.data(), f.size()));
    ASSERT_TRUE(d);
    EXPECT_EQ(dibBitCount(d.get()), 16);
    EXPECT_EQ(dibCompression(d.get()), masks ? 3u : 0u);
    uint32_t m[3];
    // dibMasks reports whether the Dib has masks, which matches the file's compression.
    EXPECT_EQ(dibMasks(d.get(), m), masks);
    if (masks) {
      EXPECT_EQ(m[0], 0x7C00u);
    }
    // Three 12-byte rows.
    EXPECT_EQ(std::memcmp(dibBits(d.get()), &f[kv::getU32(&f[10])], 12 * 3), 0);
    EXPECT_EQ(dibCheck(d.get(), dibSize(d.get())), 0);
  }
}

TEST(BmpBuilt, RefusedHeadersAndExtents) {
  // Builds a valid file and then patches header bytes: width at 18, height at 22, bit count at 28,
  // compression at 30, image size at 34, colour count at 46, row offset at 10, header size at 14.
  auto mutate = [](BmpSpec s, auto change) {
    std::vector<uint8_t> f = makeBmp(s);
    change(f);
    return f;
  };
  // A 5 x 3, 8-bit file with 256 colours. The image size is 24 and the rows start at 1078, so an
  // offset of 1054 falls inside the table and 25 disagrees with the size.
  BmpSpec base;
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"top-down rows", [&] { BmpSpec s = base; s.height = -3; return makeBmp(s); }()},
      {"zero width", [&] { BmpSpec s = base; s.width = 0; return makeBmp(s); }()},
      {"negative width", mutate(base, [](auto& f) { kv::putI32(&f[18], -5); })},
      {"zero height", mutate(base, [](auto& f) { kv::putI32(&f[22], 0); })},
      {"32 bits", [&] { BmpSpec s = base; s.bits = 32; return makeBmp(s); }()},
      {"4 bits", [&] { BmpSpec s = base; s.bits = 4; return makeBmp(s); }()},
      {"run-length 8", mutate(base, [](auto& f) { kv::putU32(&f[30], 1); })},
      {"run-length 4", mutate(base, [](auto& f) { kv::putU32(&f[30], 2); })},
      {"JPEG inside", mutate(base, [](auto& f) { kv::putU32(&f[30], 4); })},
      {"PNG inside", mutate(base, [](auto& f) { kv::putU32(&f[30], 5); })},
      {"masks at 24 bits",
       [&] { BmpSpec s = base; s.bits = 24; s.compression = 3; s.masks = true; return makeBmp(s); }()},
      {"masks cut short",
       [&] { BmpSpec s = base; s.bits = 16; s.compression = 3; s.colours = 2; return makeBmp(s); }()},
      {"300 colours", mutate(base, [](auto& f) { kv::putU32(&f[46], 300); })},
      {"image size differs", mutate(base, [](auto& f) { kv::putU32(&f[34], 25); })},
      {"rows before the table end", mutate(base, [](auto& f) { kv::putU32(&f[10], 54 + 1000); })},
      {"rows past the end", mutate(base, [](auto& f) { kv::putU32(&f[10], kv::getU32(&f[10]) + 1); })},
      {"offset far out", mutate(base, [](auto& f) { kv::putU32(&f[10], 0xFFFFFFF0u); })},
      {"last byte missing", mutate(base, [](auto& f) { f.pop_back(); })},
      {"table cut", mutate(base, [](auto& f) { f.resize(54 + 100); })},
      {"info header cut", mutate(base, [](auto& f) { f.resize(40); })},
      {"file header only", mutate(base, [](auto& f) { f.resize(14); })},
      {"no signature", mutate(base, [](auto& f) { f[1] = 'A'; })},
      {"12-byte header", mutate(base, [](auto& f) { kv::putU32(&f[14], 12); })},
      {"108-byte header", mutate(base, [](auto& f) { kv::putU32(&f[14], 108); })},
      // 16000 x 16000 x 24 bits claimed by a small file: refused before anything is allocated.
      {"huge claim", mutate(base, [](auto& f) {
         // 16000 x 3 bytes = 48000 per row, so 16000 rows claim 768000000 bytes. The image size is
         // set to 0 so no stored size disagrees with the claim.
         kv::putI32(&f[18], 16000), kv::putI32(&f[22], 16000), kv::putU16(&f[28], 24);
         kv::putU32(&f[34], 0);
       })},
      {"empty", {}},
  };
  kvtest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case must fail, because the unchanged base file is read without error below.
    EXPECT_EQ(memCode(c.file), ERR_INVDATA);
    // The rectangle path checks the same before it cuts anything out of the file.
    kvtest::writeBytes(dir.file("t.bmp"), c.file);
    EXPECT_EQ(codeOf([&] { DibPtr d(bmpFileToDibRect(dir.file("t.bmp").c_str(), 0, 0, 2, 2)); }),
              ERR_INVDATA);
  }
  // The unchanged file is read.
  EXPECT_EQ(memCode(makeBmp(base)), 0);
}

TEST(BmpBuilt, ReadInfoAfterTheFileHeader) {
  std::vector<uint8_t> f = makeBmp(BmpSpec{});
  MediaSrc s = mediaSrcMem(f.data(), f.size());
  // Starts right after the 14-byte file header. Reading the info header, table and rows of the
  // base file leaves the position at the end of the file.
  s.pos = 14;
  DibPtr d(bmpReadInfo(&s));
  ASSERT_TRUE(d);
  EXPECT_EQ(s.pos, f.size());
  MediaSrc start = mediaSrcMem(f.data(), f.size());
  // Started at 0, the reader meets the file header instead of the info header and refuses it.
  EXPECT_EQ(codeOf([&] { bmpReadInfo(&start); }), ERR_INVDATA);
}

TEST(BmpFiles, OpenFailuresRaiseTheSystemCode) {
  kvtest::TempDir dir;
  EXPECT_EQ(codeOf([&] { bmpFileToDib(dir.file("missing.bmp").c_str()); }), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(codeOf([&] { bmpFileToDib(dir.file("no/such.bmp").c_str()); }), ERR_PATH_NOT_FOUND);
  EXPECT_EQ(codeOf([&] { bmpFileToDibRect(dir.file("missing.bmp").c_str(), 0, 0, 1, 1); }),
            ERR_FILE_NOT_FOUND);
  // A rectangle that misses the picture gives nothing.
  kvtest::writeBytes(dir.file("a.bmp"), makeBmp(BmpSpec{}));
  // A non-null starting value shows that the call really set the result to null.
  Dib* none = reinterpret_cast<Dib*>(1);
  // A rectangle at (9, 9) lies outside the 5 x 3 picture. Code 0 means nothing was raised.
  EXPECT_EQ(codeOf([&] { none = bmpFileToDibRect(dir.file("a.bmp").c_str(), 9, 9, 2, 2); }), 0);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
