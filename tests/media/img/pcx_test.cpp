// PCX reader: netpbm's and ImageMagick's files against pcxtoppm, the refused kinds, and files built
// here for the run-length rules, the palette rules and decoding into a given destination.
#include "media/img/pcx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "media/img/img.h"
#include "platform/bytes.h"
#include "tests/media/support/fixtures.h"
#include "tests/media/support/pictures.h"

namespace {

using kvtest::codeOf;
using kvtest::mediaFixture;

DibPtr decodeFile(const std::string& path) {
  std::vector<uint8_t> bytes = kvtest::readBytes(path);
  MediaSrc s = mediaSrcMem(bytes.data(), bytes.size());
  PcxReaderPtr r(pcxOpen(&s, 0));
  return DibPtr(pcxToDib(r.get(), nullptr, nullptr));
}

TEST(PcxFixtures, AcceptedFilesMatchTheReferenceDecoder) {
  for (const char* name : {"ppm8.pcx", "ppm8_q2.pcx", "ppm8_1x1.pcx", "im_pal.pcx", "im_16.pcx"}) {
    SCOPED_TRACE(name);
    const std::string path = mediaFixture(name);
    DibPtr d(decodeFile(path));
    ASSERT_TRUE(d);
    EXPECT_EQ(dibBitCount(d.get()), 8);
    EXPECT_EQ(dibNumColors(d.get()), 256u);
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(d.get()), kvtest::readPnm(path + ".pnm")),
              "");
  }
}

TEST(PcxFixtures, PlanarAndPackedFilesAreRefused) {
  // Their headers read; their lines do not hold one index a byte.
  const struct {
    const char* name;
    int bits, planes;
  } cases[] = {{"ppm_planes.pcx", 1, 4}, {"ppm_packed4.pcx", 4, 1}, {"ppm_1bit.pcx", 1, 1},
               {"ppm_24.pcx", 8, 3},     {"im_24.pcx", 8, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = kvtest::readBytes(mediaFixture(c.name));
    MediaSrc s = mediaSrcMem(bytes.data(), bytes.size());
    PcxReaderPtr r(pcxOpen(&s, 0));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bitsPerPixel, c.bits);
    EXPECT_EQ(r->planes, c.planes);
    EXPECT_EQ(r->width, 61);
    EXPECT_EQ(codeOf([&] { pcxToDib(r.get(), nullptr, nullptr); }), ERR_INVDATA);
  }
}

// A PCX file of 8 bits, 1 plane: lines of `bytesPerLine` bytes encoded as one stream (so runs
// cross line ends), then the 256-colour palette when `palette256`.
struct PcxSpec {
  int width = 5, height = 3, bytesPerLine = 0;
  uint8_t version = 5, bits = 8, planes = 1;
  bool palette256 = true;
};

std::vector<uint8_t> pcxHeader(const PcxSpec& s) {
  std::vector<uint8_t> h(128, 0);
  h[0] = 10, h[1] = s.version, h[2] = 1, h[3] = s.bits;
  kv::putU16(&h[4], 3), kv::putU16(&h[6], 7);  // minimum x, y
  kv::putU16(&h[8], static_cast<uint16_t>(3 + s.width - 1));
  kv::putU16(&h[10], static_cast<uint16_t>(7 + s.height - 1));
  for (int i = 0; i < 48; ++i) h[16 + i] = static_cast<uint8_t>(200 - i);
  h[65] = s.planes;
  kv::putU16(&h[66], static_cast<uint16_t>(s.bytesPerLine != 0 ? s.bytesPerLine : s.width));
  kv::putU16(&h[68], 1);
  return h;
}

// Runs of equal bytes (at most 63), literals below 0xC0 as themselves.
std::vector<uint8_t> pcxEncode(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < stream.size();) {
    size_t n = 1;
    while (i + n < stream.size() && stream[i + n] == stream[i] && n < 63) ++n;
    if (n > 1 || stream[i] >= 0xC0) {
      out.push_back(static_cast<uint8_t>(0xC0 | n));
      out.push_back(stream[i]);
    } else {
      out.push_back(stream[i]);
    }
    i += n;
  }
  return out;
}

void appendPalette(std::vector<uint8_t>& f) {
  f.push_back(12);
  for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(i), uint8_t(i / 2), uint8_t(255 - i)});
}

TEST(PcxBuilt, RunsCrossLineEndsAndLinePaddingIsDropped) {
  PcxSpec s;
  s.bytesPerLine = 7;  // two bytes of padding a line
  // Line y: pixels 9 9 9 9 0xD0+y, then two padding bytes that must not reach the picture.
  std::vector<uint8_t> stream;
  for (int y = 0; y < s.height; ++y) {
    stream.insert(stream.end(), {9, 9, 9, 9, static_cast<uint8_t>(0xD0 + y), 0xC5, 0xC5});
  }
  std::vector<uint8_t> f = pcxHeader(s);
  std::vector<uint8_t> enc = pcxEncode(stream);
  f.insert(f.end(), enc.begin(), enc.end());
  appendPalette(f);
  MediaSrc src = mediaSrcMem(f.data(), f.size());
  PcxReaderPtr r(pcxOpen(&src, 0));
  EXPECT_EQ(r->originX, 3);
  EXPECT_EQ(r->originY, 7);
  EXPECT_EQ(r->colours, 256);
  DibPtr d(pcxToDib(r.get(), nullptr, nullptr));
  ASSERT_TRUE(d);
  EXPECT_EQ(kvtest::pixels8(d.get()),
            (std::vector<uint8_t>{9, 9, 9, 9, 0xD0, 9, 9, 9, 9, 0xD1, 9, 9, 9, 9, 0xD2}));
  EXPECT_EQ(r->originX, 3);  // restored after decoding
  // Palette entry 200 = RGB (200, 100, 55), stored blue, green, red.
  const unsigned char* e = dibColors(d.get()) + 4 * 200;
  EXPECT_EQ((std::vector<int>{e[0], e[1], e[2], e[3]}), (std::vector<int>{55, 100, 200, 0}));

  // A run that crosses a line end, written by hand: 0xC8 0x04 fills 8 bytes over lines 0 and 1.
  PcxSpec t;
  t.width = 4, t.height = 2;
  std::vector<uint8_t> g = pcxHeader(t);
  g.insert(g.end(), {0xC8, 0x04});
  appendPalette(g);
  DibPtr e2(pcxToDib(PcxReaderPtr(pcxOpen(&(src = mediaSrcMem(g.data(), g.size())), 0)).get(),
                     nullptr, nullptr));
  ASSERT_TRUE(e2);
  EXPECT_EQ(kvtest::pixels8(e2.get()), std::vector<uint8_t>(8, 4));
}

TEST(PcxBuilt, PaletteRules) {
  // Exactly 896 bytes: too small for a header, a marker and a palette, so even a 12 in the
  // marker's place (the header's last byte) leaves the 16 colours of the header in force.
  PcxSpec s;
  s.width = 16, s.height = 48;  // 768 pixel bytes, stored as literals
  std::vector<uint8_t> f = pcxHeader(s);
  f[127] = 12;
  for (int i = 0; i < 768; ++i) f.push_back(static_cast<uint8_t>(i % 16));
  ASSERT_EQ(f.size(), 896u);
  MediaSrc src = mediaSrcMem(f.data(), f.size());
  PcxReaderPtr r(pcxOpen(&src, 0));
  EXPECT_EQ(r->colours, 16);
  EXPECT_EQ(r->palette[0], 200);
  DibPtr d(pcxToDib(r.get(), nullptr, nullptr));
  EXPECT_EQ(dibNumColors(d.get()), 16u);
  EXPECT_EQ(dibColors(d.get())[2], 200);  // red of entry 0

  // One byte more and the 12 at 769 bytes before the end marks a palette.
  f.push_back(0);
  f[128] = 12;
  src = mediaSrcMem(f.data(), f.size());
  r.reset(pcxOpen(&src, 0));
  EXPECT_EQ(r->colours, 256);

  // Version 3: black and white. Other versions and pictures of 4 bits or fewer: the header's 16.
  PcxSpec v3;
  v3.version = 3;
  std::vector<uint8_t> g = pcxHeader(v3);
  g.insert(g.end(), {0xCF, 1});
  appendPalette(g);
  src = mediaSrcMem(g.data(), g.size());
  r.reset(pcxOpen(&src, 0));
  EXPECT_EQ(r->colours, 2);
  d.reset(pcxToDib(r.get(), nullptr, nullptr));
  EXPECT_EQ(dibNumColors(d.get()), 2u);
  const std::vector<uint8_t> bw = {0, 0, 0, 0, 255, 255, 255, 0};
  EXPECT_EQ(std::vector<uint8_t>(dibColors(d.get()), dibColors(d.get()) + 8), bw);
  PcxSpec v2 = v3;
  v2.version = 2;
  g = pcxHeader(v2);
  appendPalette(g);
  src = mediaSrcMem(g.data(), g.size());
  EXPECT_EQ(PcxReaderPtr(pcxOpen(&src, 0))->colours, 16);

  // A picture inside a larger source: its own size says where its palette is.
  PcxSpec p;
  std::vector<uint8_t> pic = pcxHeader(p);
  pic.insert(pic.end(), {0xCF, 0x11});
  appendPalette(pic);
  std::vector<uint8_t> big(100, 0xAB);
  big.insert(big.end(), pic.begin(), pic.end());
  big.insert(big.end(), 50, 0xCD);
  src = mediaSrcMem(big.data(), big.size());
  src.pos = 100;
  r.reset(pcxOpen(&src, pic.size()));
  EXPECT_EQ(r->colours, 256);
  EXPECT_EQ(r->palette[3 * 0x11 + 2], 255 - 0x11);
  d.reset(pcxToDib(r.get(), nullptr, nullptr));
  EXPECT_EQ(kvtest::pixels8(d.get()), std::vector<uint8_t>(15, 0x11));
}

TEST(PcxBuilt, Refused) {
  PcxSpec s;
  std::vector<uint8_t> good = pcxHeader(s);
  good.insert(good.end(), {0xCF, 1});
  appendPalette(good);
  auto opened = [](std::vector<uint8_t> f) {
    return codeOf([&] {
      MediaSrc src = mediaSrcMem(f.data(), f.size());
      PcxReaderPtr r(pcxOpen(&src, 0));
      DibPtr d(pcxToDib(r.get(), nullptr, nullptr));
    });
  };
  auto change = [&](auto edit) {
    std::vector<uint8_t> f = good;
    edit(f);
    return f;
  };
  EXPECT_EQ(opened(good), 0);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"manufacturer", change([](auto& f) { f[0] = 11; })},
      {"encoding", change([](auto& f) { f[2] = 0; })},
      {"header cut", change([](auto& f) { f.resize(100); })},
      {"max below min", change([](auto& f) { kv::putU16(&f[8], 1); })},
      {"lines shorter than the width", change([](auto& f) { kv::putU16(&f[66], 4); })},
      {"two planes", change([](auto& f) { f[65] = 2; })},
      {"4 bits", change([](auto& f) { f[3] = 4; })},
      // The data runs out before the last line (the palette is not data for this count).
      {"data runs out", change([](auto& f) { f.resize(128 + 3); f[128] = 1, f[129] = 2, f[130] = 3; })},
      {"run value missing", change([](auto& f) { f.resize(128 + 1); f[128] = 0xC3; })},
      // 30000 x 30000 from a few bytes: refused before 900 MB are allocated.
      {"huge claim", change([](auto& f) {
         kv::putU16(&f[8], 30002), kv::putU16(&f[10], 30006), kv::putU16(&f[66], 30000);
       })},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(opened(c.file), ERR_INVDATA);
  }
}

TEST(PcxBuilt, DecodingIntoADestination) {
  PcxSpec s;  // 5 x 3, line y all y + 1
  std::vector<uint8_t> f = pcxHeader(s);
  for (int y = 0; y < 3; ++y) f.insert(f.end(), {0xC5, static_cast<uint8_t>(y + 1)});
  appendPalette(f);
  MediaSrc src = mediaSrcMem(f.data(), f.size());
  PcxReaderPtr r(pcxOpen(&src, 0));

  // Centred in a 16-bit 9 x 6 destination, colours converted; the rest left alone.
  DibPtr dst(dibCreate(9, 6, 16, 3, 1));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) kv::putU16(kvtest::pixelAt(dst.get(), x, y), 0x1234);
  EXPECT_EQ(pcxToDib(r.get(), dst.get(), nullptr), dst.get());
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 9; ++x) {
      uint16_t px = kv::getU16(kvtest::pixelAt(dst.get(), x, y));
      bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
      if (!inside) {
        EXPECT_EQ(px, 0x1234) << x << "," << y;
        continue;
      }
      // Palette entry i is RGB (i, i / 2, 255 - i); 5-6-5 keeps the top bits.
      unsigned i = static_cast<unsigned>(y);  // row y - 1 holds index y
      uint16_t want = static_cast<uint16_t>(((i >> 3) << 11) | (((i / 2) >> 2) << 5) | ((255 - i) >> 3));
      EXPECT_EQ(px, want) << x << "," << y;
    }
  }
  EXPECT_EQ(r->originX, 3);

  // A destination lower than the picture: decoding stops below it, even where data is missing.
  std::vector<uint8_t> cut(f.begin(), f.begin() + 128 + 2);  // line 0 only
  appendPalette(cut);
  src = mediaSrcMem(cut.data(), cut.size());
  r.reset(pcxOpen(&src, 0));
  DibPtr low(dibCreate(3, 1, 8, 0, 1));
  EXPECT_EQ(pcxToDib(r.get(), low.get(), nullptr), low.get());
  EXPECT_EQ(kvtest::pixels8(low.get()), (std::vector<uint8_t>{1, 1, 1}));
}

}  // namespace
