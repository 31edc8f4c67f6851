// Writing Dibs to .BMP files: the layout, reading the files back through our reader and netpbm's,
// top-down Dibs, and failures that keep the old file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "display/dibdraw.h"
#include "media/img/bmp.h"
#include "platform/bytes.h"
#include "tests/media/support/fixtures.h"
#include "tests/support/testutil.h"

namespace {

// A Dib of the given depth with random pixels (and, up to 8 bits, a random colour table).
DibPtr randomDib(std::mt19937& rng, int32_t w, int32_t h, int bits, int colours) {
  DibPtr d(dibCreate(w, h, bits, colours, 1));
  if (bits <= 8)
    for (uint32_t i = 0; i < 4 * dibNumColors(d.get()); ++i)
      dibColors(d.get())[i] = (i % 4 == 3) ? 0 : static_cast<uint8_t>(rng());
  int64_t rows = dibRows(d.get()), stride = dibStrideOf(d.get());
  for (int64_t y = 0; y < rows; ++y)
    for (int64_t x = 0; x < int64_t{w} * bits / 8; ++x) {
      uint8_t v = static_cast<uint8_t>(rng());
      if (bits == 8 && colours > 0) v = static_cast<uint8_t>(v % colours);
      dibBits(d.get())[y * stride + x] = v;
    }
  return d;
}

// Pixel (x, y) from the top, as raw bytes of its depth.
uint32_t rawPixel(const Dib* d, int32_t x, int32_t y) {
  const unsigned char* p = dibPixelPtr(d, nullptr, x, y);
  return dibBitCount(d) == 8 ? p[0] : kv::getU16(p);
}

std::string netpbm(const std::string& bmp) {
  std::string pnm = bmp + ".pnm";
  std::string cmd = "bmptopnm '" + bmp + "' > '" + pnm + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0 ? pnm : "";
}

TEST(DibSaveBmp, LayoutAndReadBack) {
  kvtest::TempDir dir;
  std::mt19937 rng(40);
  struct Case {
    const char* name;
    int32_t w, h;
    int bits, colours;
    uint32_t bitsAt;
  } cases[] = {
      {"8-bit, 256 colours", 13, 9, 8, 0, 1078},
      {"8-bit, 16 colours", 6, 5, 8, 16, 54 + 64},
      {"8-bit top-down", 7, -6, 8, 0, 1078},
      {"16-bit bit fields", 9, 7, 16, 3, 66},
      {"16-bit top-down", 5, -4, 16, 3, 66},
      {"16-bit 5-5-5", 6, 3, 16, 0, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibPtr dib = randomDib(rng, c.w, c.h, c.bits, c.colours);
    std::string path = dir.file(std::string("out ") + std::to_string(c.bitsAt) + ".bmp");
    ASSERT_EQ(dibSaveBmp(path.c_str(), dib.get(), nullptr), 0);
    std::vector<uint8_t> file = kvtest::readBytes(path);
    int32_t rows = c.h < 0 ? -c.h : c.h;
    uint64_t image = static_cast<uint64_t>(dibStrideOf(dib.get())) * rows;
    ASSERT_EQ(file.size(), c.bitsAt + image);
    EXPECT_EQ(kv::getU16(file.data()), 0x4D42);
    EXPECT_EQ(kv::getU32(file.data() + 2), file.size());
    EXPECT_EQ(kv::getU32(file.data() + 6), 0u);
    EXPECT_EQ(kv::getU32(file.data() + 10), c.bitsAt);
    EXPECT_EQ(kv::getI32(file.data() + 14 + 8), rows);  // written bottom-up
    EXPECT_EQ(std::memcmp(file.data() + 54, dibColors(dib.get()), c.bitsAt - 54), 0);

    DibPtr back(bmpFileToDib(path.c_str()));
    ASSERT_TRUE(back);
    ASSERT_EQ(dibWidth(back.get()), c.w);
    ASSERT_EQ(dibRows(back.get()), rows);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < c.w; ++x)
        ASSERT_EQ(rawPixel(back.get(), x, y), rawPixel(dib.get(), x, y)) << x << "," << y;

    // netpbm reads 16-bit files with a 40-byte header as 5-5-5 whatever their masks say.
    if (c.bits == 16 && c.colours == 3) continue;
    std::string pnm = netpbm(path);
    ASSERT_FALSE(pnm.empty()) << "bmptopnm refused " << path;
    kvtest::Rgb seen = kvtest::readPnm(pnm);
    ASSERT_EQ(seen.w, c.w);
    ASSERT_EQ(seen.h, rows);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < c.w; ++x) {
        uint32_t v = rawPixel(dib.get(), x, y);
        uint8_t want[3];
        if (c.bits == 8) {
          const unsigned char* e = dibColors(dib.get()) + 4 * v;
          want[0] = e[2], want[1] = e[1], want[2] = e[0];
        } else {  // 5-5-5, each channel scaled as netpbm scales it: v * 255 / 31
          for (int k = 0; k < 3; ++k)
            want[k] = static_cast<uint8_t>(((v >> (10 - 5 * k)) & 31) * 255 / 31);
        }
        ASSERT_EQ(std::memcmp(seen.at(x, y), want, 3), 0) << x << "," << y;
      }
  }
}

TEST(DibSaveBmp, ImageSizeFallbackAndFailuresThatKeepTheOldFile) {
  kvtest::TempDir dir;
  std::mt19937 rng(41);
  // A header without an image size: the rows' size is written, for top-down Dibs too.
  for (int32_t h : {5, -5}) {
    DibPtr dib = randomDib(rng, 3, h, 8, 0);
    kv::putU32(dibBytes(dib.get()) + 20, 0);
    std::string path = dir.file("nosize.bmp");
    ASSERT_EQ(dibSaveBmp(path.c_str(), dib.get(), nullptr), 0);
    EXPECT_EQ(kvtest::readBytes(path).size(), 1078u + 4 * 5);
  }
  // Pixels kept elsewhere.
  DibPtr head(dibCreate(4, 2, 8, 0, 0));
  uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string apart = dir.file("apart.bmp");
  ASSERT_EQ(dibSaveBmp(apart.c_str(), head.get(), rows), 0);
  std::vector<uint8_t> file = kvtest::readBytes(apart);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.end()), std::vector<uint8_t>(rows, rows + 8));

  // A write that fails half way (the file size limit) leaves the old file and nothing else.
  std::string target = dir.file("keep.bmp");
  kvtest::writeFile(target, "the old picture");
  DibPtr big = randomDib(rng, 300, 300, 8, 0);
  auto old = std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 20000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  int code = dibSaveBmp(target.c_str(), big.get(), nullptr);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old);
  EXPECT_NE(code, 0);
  EXPECT_EQ(kvtest::readFile(target), "the old picture");
  // A folder that does not exist; a target that is a folder.
  EXPECT_EQ(dibSaveBmp(dir.file("none/x.bmp").c_str(), big.get(), nullptr), ERR_PATH_NOT_FOUND);
  std::filesystem::create_directory(dir.file("folder"));
  kvtest::writeFile(dir.file("folder/inside"), "x");
  EXPECT_NE(dibSaveBmp(dir.file("folder").c_str(), big.get(), nullptr), 0);
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) n += e.exists() ? 1 : 0;
  EXPECT_EQ(n, 4u);  // nosize.bmp, apart.bmp, keep.bmp, folder: no temporary left
}

}  // namespace
