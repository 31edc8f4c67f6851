// JPEG decoding: cjpeg's baseline, grey, progressive, arithmetic, restart and sampling variants
// against djpeg with the same settings, at 24, 8 (quantised, or onto a given palette) and 16 bits;
// the options; the errors; and where the library's warnings go.
#include "media/jpg/jpg.h"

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

DibPtr decode(const char* name, int bits, uint32_t flags = 0, const void* palette = nullptr,
              int colours = 0) {
  return DibPtr(jpgFileToDib(mediaFixture(name).c_str(), flags, bits, palette, colours));
}

std::string vsReference(const Dib* d, const std::string& reference) {
  return kvtest::rgbDifference(kvtest::dibToRgb(d), kvtest::readPnm(mediaFixture(reference)));
}

TEST(JpgFixtures, TwentyFourBitsMatchDjpeg) {
  for (const char* name : {"base.jpg", "base64.jpg", "grey.jpg", "grey_pgm.jpg", "prog.jpg",
                           "arith.jpg", "restart_rows.jpg", "restart_blocks.jpg", "s444.jpg",
                           "s422.jpg", "opt.jpg", "px1.jpg"}) {
    SCOPED_TRACE(name);
    DibPtr d = decode(name, 24);
    ASSERT_TRUE(d);
    EXPECT_EQ(dibBitCount(d.get()), 24);
    EXPECT_GT(dibHeight(d.get()), 0);
    EXPECT_EQ(dibCheck(d.get(), dibSize(d.get())), 0);
    // Grey files come out as grey triples, not as one byte a pixel.
    EXPECT_EQ(vsReference(d.get(), std::string(name) + ".pnm"), "");
  }
}

TEST(JpgFixtures, QuantisedToEightBitsMatchDjpeg) {
  const struct {
    const char* name;
    uint32_t flags;
    int colours;
    const char* reference;
  } cases[] = {
      {"base.jpg", 0, 0, "base.jpg.q256.pnm"},
      // Grey files quantise to grey levels, as djpeg leaves them without -rgb.
      {"grey.jpg", 0, 0, "grey.jpg.q256.pnm"},
      {"grey_pgm.jpg", 0, 0, "grey_pgm.jpg.q256.pnm"},
      {"prog.jpg", 0, 0, "prog.jpg.q256.pnm"},
      {"arith.jpg", 0, 0, "arith.jpg.q256.pnm"},
      {"restart_rows.jpg", 0, 0, "restart_rows.jpg.q256.pnm"},
      {"s422.jpg", 0, 0, "s422.jpg.q256.pnm"},
      {"opt.jpg", 0, 256, "opt.jpg.q256.pnm"},
      {"px1.jpg", 0, 0, "px1.jpg.q256.pnm"},
      {"base.jpg", 0, 100, "base.jpg.q100.pnm"},
      {"base.jpg", JPG_DITHER_NONE, 0, "base.jpg.q256none.pnm"},
      {"base.jpg", JPG_DITHER_ORDERED, 0, "base.jpg.q256ordered.pnm"},
      // Floyd-Steinberg wins over none.
      {"base.jpg", JPG_DITHER_FS | JPG_DITHER_NONE, 0, "base.jpg.q256.pnm"},
      {"base.jpg", JPG_GREY, 0, "base.jpg.grey256.pnm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " flags " << c.flags << " colours " << c.colours);
    DibPtr d = decode(c.name, 8, c.flags, nullptr, c.colours);
    ASSERT_TRUE(d);
    EXPECT_EQ(dibBitCount(d.get()), 8);
    EXPECT_EQ(dibNumColors(d.get()), c.colours == 0 ? 256u : static_cast<uint32_t>(c.colours));
    EXPECT_EQ(vsReference(d.get(), c.reference), "");
    if (std::strncmp(c.name, "grey", 4) == 0 || c.flags == JPG_GREY) {
      const unsigned char* t = dibColors(d.get());
      for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(t[4 * i] == t[4 * i + 1] && t[4 * i + 1] == t[4 * i + 2]) << "entry " << i;
    }
  }
}

TEST(JpgFixtures, OntoAGivenPalette) {
  // 16 colours from a picture, as {blue, green, red, 0}.
  kvtest::Rgb p = kvtest::readPnm(mediaFixture("pal16.ppm"));
  ASSERT_EQ(p.w, 16);
  std::vector<uint8_t> pal;
  for (int i = 0; i < 16; ++i) pal.insert(pal.end(), {p.at(i, 0)[2], p.at(i, 0)[1], p.at(i, 0)[0], 0});
  for (const char* name : {"base.jpg", "grey.jpg", "prog.jpg", "arith.jpg", "restart_rows.jpg",
                           "s422.jpg", "opt.jpg", "px1.jpg"}) {
    SCOPED_TRACE(name);
    DibPtr d = decode(name, 8, 0, pal.data(), 16);
    ASSERT_TRUE(d);
    // The colour table is the given one, also for the grey file.
    EXPECT_EQ(dibNumColors(d.get()), 16u);
    EXPECT_EQ(std::vector<uint8_t>(dibColors(d.get()), dibColors(d.get()) + 64), pal);
    EXPECT_EQ(vsReference(d.get(), std::string(name) + ".map16.pnm"), "");
  }
}

uint16_t pack(const uint8_t* rgb, const uint32_t masks[3]) {
  // Each component's top bits at its mask's top bit, written out for the masks used here.
  auto put = [](unsigned c, uint32_t m) {
    int top = 31;
    while ((m & (1u << top)) == 0) --top;
    int width = 0;
    while (width <= top && (m & (1u << (top - width))) != 0) ++width;
    return (c >> (8 - width)) << (top - width + 1);
  };
  return static_cast<uint16_t>(put(rgb[0], masks[0]) | put(rgb[1], masks[1]) | put(rgb[2], masks[2]));
}

std::string vs16(const Dib* d, const std::string& reference, const uint32_t masks[3]) {
  kvtest::Rgb want = kvtest::readPnm(mediaFixture(reference));
  if (dibWidth(d) != want.w || dibRows(d) != want.h) return "size";
  for (int y = 0; y < want.h; ++y)
    for (int x = 0; x < want.w; ++x)
      if (kv::getU16(kvtest::pixelAt(d, x, y)) != pack(want.at(x, y), masks))
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
  return "";
}

TEST(JpgFixtures, SixteenBits) {
  const uint32_t m565[3] = {0xF800, 0x07E0, 0x001F}, m555[3] = {0x7C00, 0x03E0, 0x001F};
  uint32_t got[3];
  for (const char* name : {"base.jpg", "grey.jpg", "prog.jpg", "s422.jpg"}) {
    SCOPED_TRACE(name);
    // Without masks: 5-6-5, and the header says so.
    for (int colours : {0, 3}) {
      DibPtr d = decode(name, 16, 0, nullptr, colours);
      ASSERT_TRUE(d);
      EXPECT_EQ(dibCompression(d.get()), DIB_BITFIELDS);
      ASSERT_TRUE(dibMasks(d.get(), got));
      EXPECT_EQ(std::vector<uint32_t>(got, got + 3), std::vector<uint32_t>(m565, m565 + 3));
      EXPECT_EQ(vs16(d.get(), std::string(name) + ".pnm", m565), "");
    }
    // Masks given with colours 3.
    unsigned char masks[12];
    for (int i = 0; i < 3; ++i) kv::putU32(masks + 4 * i, m555[i]);
    DibPtr d = decode(name, 16, 0, masks, 3);
    ASSERT_TRUE(dibMasks(d.get(), got));
    EXPECT_EQ(got[0], 0x7C00u);
    EXPECT_EQ(vs16(d.get(), std::string(name) + ".pnm", m555), "");
  }
  // Grey output at 16 bits: the grey levels through the quantiser's map.
  DibPtr g = decode("base.jpg", 16, JPG_GREY);
  EXPECT_EQ(vs16(g.get(), "base.jpg.grey256.pnm", m565), "");
}

TEST(JpgFixtures, OptionFlags) {
  const struct {
    uint32_t flags;
    const char* reference;
  } cases[] = {
      {JPG_DCT_IFAST, "base.jpg.fast.pnm"},
      {JPG_DCT_FLOAT, "base.jpg.float.pnm"},
      {JPG_DCT_ISLOW | JPG_DCT_IFAST, "base.jpg.pnm"},  // the slow integer DCT wins
      {JPG_DCT_IFAST | JPG_DCT_FLOAT, "base.jpg.fast.pnm"},
      {JPG_NO_FANCY, "base.jpg.nosmooth.pnm"},
      {JPG_GREY, "base.jpg.grey.pnm"},  // at 24 bits: grey triples
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    DibPtr d = decode("base.jpg", 24, c.flags);
    ASSERT_TRUE(d);
    EXPECT_EQ(vsReference(d.get(), c.reference), "");
  }
}

bool libraryCode(int code) {
  uint32_t u = static_cast<uint32_t>(code);
  return (u & 0xFFFF0000u) == JPG_ERR_BASE && (u & 0xFFFFu) > 0;
}

TEST(JpgErrors, CodesOfEachKind) {
  std::vector<uint8_t> good = kvtest::readBytes(mediaFixture("base.jpg"));
  auto code = [](const std::vector<uint8_t>& data, int bits, int colours = 0) {
    return codeOf([&] { DibPtr d(jpgToDib(data.data(), data.size(), 0, bits, nullptr, colours)); });
  };
  EXPECT_EQ(code(good, 24), 0);
  // Data that ends early, anywhere: -5.
  for (size_t keep : {size_t{2}, size_t{100}, good.size() / 2, good.size() - 2}) {
    SCOPED_TRACE(keep);
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(keep));
    for (int bits : {8, 16, 24}) EXPECT_EQ(code(cut, bits), ERR_INVDATA);
  }
  EXPECT_EQ(code({}, 24), ERR_INVDATA);
  // The library's own errors: not a JPEG, no conversion from CMYK.
  const std::string text = "this is not a picture";
  EXPECT_TRUE(libraryCode(code(std::vector<uint8_t>(text.begin(), text.end()), 24)));
  std::vector<uint8_t> cmyk = kvtest::readBytes(mediaFixture("cmyk.jpg"));
  EXPECT_TRUE(libraryCode(code(cmyk, 24)));
  // Tables without an image.
  std::vector<uint8_t> tables = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_TRUE(libraryCode(code(tables, 24)));
  // Depths: masks at 24 bits, and anything but 8, 16, 24.
  EXPECT_EQ(code(good, 24, 3), DIB_ERR_DEPTH);
  EXPECT_EQ(code(good, 32), DIB_ERR_DEPTH);
  EXPECT_EQ(code(good, 4), DIB_ERR_DEPTH);

  kvtest::TempDir dir;
  EXPECT_EQ(codeOf([&] { jpgFileToDib(dir.file("none.jpg").c_str(), 0, 24, nullptr, 0); }),
            ERR_FILE_NOT_FOUND);
  std::vector<uint8_t> cut(good.begin(), good.end() - 10);
  kvtest::writeBytes(dir.file("cut.jpg"), cut);
  Dib* none = reinterpret_cast<Dib*>(1);
  EXPECT_EQ(codeOf([&] { none = jpgFileToDib(dir.file("cut.jpg").c_str(), 0, 24, nullptr, 0); }),
            ERR_INVDATA);
  EXPECT_EQ(none, reinterpret_cast<Dib*>(1));
}

TEST(JpgErrors, WarningsGoToTheLogNotToStderr) {
  // Stray bytes between the start marker and the next one: the library warns and decodes.
  std::vector<uint8_t> f = kvtest::readBytes(mediaFixture("base.jpg"));
  ASSERT_EQ(f[2], 0xFF);
  f.insert(f.begin() + 2, {0x12, 0x34, 0x56});
  kvtest::TempDir dir;
  const std::string log = dir.file("jpg.log");
  ASSERT_EQ(ExcLogOpen(1, log.c_str(), 0), 0);
  ExcSetGuardReports(true);
  testing::internal::CaptureStderr();
  DibPtr d;
  int code = codeOf([&] { d.reset(jpgToDib(f.data(), f.size(), 0, 24, nullptr, 0)); });
  std::string err = testing::internal::GetCapturedStderr();
  ExcSetGuardReports(false);
  ExcLogClose();
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(vsReference(d.get(), "base.jpg.pnm"), "");
  EXPECT_EQ(err, "");
  EXPECT_NE(kvtest::readFile(log).find("extraneous bytes"), std::string::npos);
}

}  // namespace
