// GIF reader: netpbm's and ImageMagick's files against giftopnm, gifbuild's hand-described
// animations against the composition rules, and streams built here (with an LZW coder written
// from the format) for the decoder's edges: table growth without clear codes, bad codes, missing
// end codes, cut data and missing colour tables.
#include "media/img/gif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "media/img/img.h"
#include "platform/bytes.h"
#include "tests/media/support/fixtures.h"
#include "tests/media/support/pictures.h"

namespace {

using kvtest::codeOf;
using kvtest::mediaFixture;

DibPtr decodeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes = kvtest::readBytes(path);
  MediaSrc s = mediaSrcMem(bytes.data(), bytes.size());
  GifReaderPtr r(gifOpen(&s));
  return DibPtr(gifToDib(r.get(), nullptr, nullptr));
}

TEST(GifFixtures, SingleImagesMatchTheReferenceDecoder) {
  for (const char* name : {"pam.gif", "pam_interlace.gif", "pam_q2.gif", "pam_big.gif",
                           "pam_1x1.gif", "im.gif", "im_interlace.gif", "im_16.gif",
                           "interlaced_tall.gif"}) {
    SCOPED_TRACE(name);
    const std::string path = mediaFixture(name);
    std::vector<uint8_t> bytes;
    DibPtr d = decodeFile(path, bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ(dibBitCount(d.get()), 8);
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(d.get()), kvtest::readPnm(path + ".pnm")),
              "");
  }
}

// Index pictures of gifbuild's files: '.' 0, 'R' 1, 'G' 2, 'B' 3.
std::vector<uint8_t> indices(const std::vector<std::string>& rows) {
  std::vector<uint8_t> out;
  for (const auto& r : rows)
    for (char c : r) out.push_back(c == 'R' ? 1 : c == 'G' ? 2 : c == 'B' ? 3 : 0);
  return out;
}

TEST(GifFixtures, FramesAreComposedUpToTheFirstDelay) {
  const struct {
    const char* name;
    std::vector<std::string> canvas;
  } cases[] = {
      // Frame 1 has no delay, frame 2 has one: both; frame 3 is the next picture.
      {"anim_delays.gif", {"RRR...", "RRGGG.", "..GGG.", "......"}},
      // The first frame has a delay: it alone.
      {"anim_first_delay.gif", {"......", ".RR...", ".RR...", "......"}},
      // No graphic control at all: every image.
      {"still_tiles.gif", {"RRGG", "BB.B"}},
      // Transparent pixels keep the background (index 3) filled in first.
      {"transparent.gif", {"RBRB", "BRRB", "BBBB"}},
      // Disposal 2: frame 1's area is background again when frame 2 is drawn.
      {"dispose_background.gif", {"...GG.", "...GG.", "......"}},
      // Disposal 3: frame 2's area gets back frame 1's pixels.
      {"dispose_previous.gif", {"RRRRRR", "RRRRBB", "RRRRBB"}},
      // A frame reaching past the canvas is cut.
      {"beyond_canvas.gif", {"....", "..RG", "..GR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes;
    DibPtr d = decodeFile(mediaFixture(c.name), bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ(dibWidth(d.get()), static_cast<int32_t>(c.canvas[0].size()));
    EXPECT_EQ(dibRows(d.get()), static_cast<int64_t>(c.canvas.size()));
    EXPECT_EQ(kvtest::pixels8(d.get()), indices(c.canvas));
    // The canvas colours are the global table's: entry 1 is red.
    const unsigned char* e = dibColors(d.get()) + 4;
    EXPECT_EQ((std::vector<int>{e[0], e[1], e[2]}), (std::vector<int>{0, 0, 255}));
  }
}

TEST(GifFixtures, AnimationFlagsAndTheLoopCount) {
  std::vector<uint8_t> bytes = kvtest::readBytes(mediaFixture("anim_delays.gif"));
  MediaSrc s = mediaSrcMem(bytes.data(), bytes.size());
  GifReaderPtr r(gifOpen(&s));
  EXPECT_EQ(r->flags, GIF_FIRST);
  DibPtr canvas(gifToDib(r.get(), nullptr, nullptr));
  EXPECT_EQ(r->flags & (GIF_ANIMATED | GIF_FIRST), GIF_ANIMATED);
  EXPECT_EQ(r->loopCount, 1);
  // The next call draws frame 3 onto the same canvas; the one after meets the trailer.
  EXPECT_EQ(gifToDib(r.get(), canvas.get(), nullptr), canvas.get());
  EXPECT_EQ(kvtest::pixels8(canvas.get()), std::vector<uint8_t>(24, 3));
  EXPECT_EQ(r->flags & GIF_RESTART, 0);
  EXPECT_EQ(gifToDib(r.get(), canvas.get(), nullptr), canvas.get());
  EXPECT_EQ(r->flags & (GIF_RESTART | GIF_LAST_LOOP), GIF_RESTART | GIF_LAST_LOOP);
  EXPECT_EQ(r->loopCount, 0);
  EXPECT_EQ(gifNextImage(r.get()), -1);

  // A still picture is not animated; its end sets nothing.
  bytes = kvtest::readBytes(mediaFixture("still_tiles.gif"));
  s = mediaSrcMem(bytes.data(), bytes.size());
  r.reset(gifOpen(&s));
  canvas.reset(gifToDib(r.get(), nullptr, nullptr));
  EXPECT_EQ(r->flags, 0);
}

TEST(GifFixtures, NextImageGivesTheFirstImageFrame) {
  std::vector<uint8_t> bytes = kvtest::readBytes(mediaFixture("anim_first_delay.gif"));
  MediaSrc s = mediaSrcMem(bytes.data(), bytes.size());
  GifReaderPtr r(gifOpen(&s));
  EXPECT_EQ(r->screenWidth, 6);
  EXPECT_EQ(r->screenHeight, 4);
  EXPECT_EQ(gifNextImage(r.get()), 0);
  EXPECT_EQ(gifNextImage(r.get()), 0);  // still pending
  EXPECT_EQ((std::vector<int>{r->frameLeft, r->frameTop, r->frameWidth, r->frameHeight}),
            (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(r->delay, 10);
  // Decoding after the descriptor was read gives the same picture.
  DibPtr d(gifToDib(r.get(), nullptr, nullptr));
  EXPECT_EQ(kvtest::pixels8(d.get()), indices({"......", ".RR...", ".RR...", "......"}));
}

// The picture with the rectangle {x, y} of `part` pasted over it.
kvtest::Rgb paste(kvtest::Rgb base, const kvtest::Rgb& part, int x, int y) {
  for (int j = 0; j < part.h; ++j)
    for (int i = 0; i < part.w; ++i)
      std::memcpy(&base.px[3 * (static_cast<size_t>(y + j) * base.w + x + i)], part.at(i, j), 3);
  return base;
}

TEST(GifFixtures, AStillImageWithItsOwnTableIsDrawnInItsColours) {
  // The image's table differs from the global one: the canvas takes the image's table and its
  // indices as they are, and every depth shows giftopnm's picture.
  const std::string path = mediaFixture("local_still.gif");
  const kvtest::Rgb want = kvtest::readPnm(path + ".pnm");
  std::vector<uint8_t> bytes;
  DibPtr d = decodeFile(path, bytes);
  ASSERT_TRUE(d);
  EXPECT_EQ(kvtest::pixels8(d.get()), (std::vector<uint8_t>{0, 1, 2, 3, 3, 2, 1, 0}));
  EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(d.get()), want), "");
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    DibPtr viaApi(imgGetDibFromFile(path.c_str(), 0, 0, 0, 0, 0x01010101, bits, nullptr, 0));
    ASSERT_TRUE(viaApi);
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(viaApi.get()), want), "");
  }
}

TEST(GifFixtures, ALaterFrameWithItsOwnTable) {
  // Frame 1 (global colours) fills the screen; frame 2 covers {1, 1, 4, 2} with four colours of
  // its own, each near one global colour.
  const std::string path = mediaFixture("local_anim.gif");
  const kvtest::Rgb first = kvtest::readPnm(path + ".pnm");
  const kvtest::Rgb second = kvtest::readPnm(path + ".2.pnm");
  ASSERT_EQ(second.w, 4);
  std::vector<uint8_t> bytes = kvtest::readBytes(path);

  // At 24 bits each frame keeps its own colours.
  {
    MediaSrc s = mediaSrcMem(bytes.data(), bytes.size());
    GifReaderPtr r(gifOpen(&s));
    DibPtr canvas(dibCreate(6, 4, 24, 0, 1));
    ASSERT_EQ(gifToDib(r.get(), canvas.get(), nullptr), canvas.get());
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(canvas.get()), first), "");
    ASSERT_EQ(gifToDib(r.get(), canvas.get(), nullptr), canvas.get());
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(canvas.get()), paste(first, second, 1, 1)),
              "");
  }
  // At 8 bits the canvas keeps the global colours and frame 2 takes the nearest of them.
  kvtest::Rgb nearest = second;
  const struct {
    uint8_t from[3], to[3];
  } near[] = {{{250, 250, 240}, {255, 255, 255}},
              {{10, 190, 20}, {0, 200, 0}},
              {{120, 135, 125}, {128, 128, 128}},
              {{240, 240, 30}, {255, 255, 0}}};
  for (size_t i = 0; i < nearest.px.size(); i += 3) {
    bool found = false;
    for (const auto& n : near)
      if (std::memcmp(&nearest.px[i], n.from, 3) == 0) {
        std::memcpy(&nearest.px[i], n.to, 3);
        found = true;
      }
    ASSERT_TRUE(found) << "colour of frame 2 at byte " << i;
  }
  MediaSrc s = mediaSrcMem(bytes.data(), bytes.size());
  GifReaderPtr r(gifOpen(&s));
  DibPtr canvas(gifToDib(r.get(), nullptr, nullptr));
  ASSERT_TRUE(canvas);
  EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(canvas.get()), first), "");
  const std::vector<uint8_t> table(dibColors(canvas.get()), dibColors(canvas.get()) + 32);
  ASSERT_EQ(gifToDib(r.get(), canvas.get(), nullptr), canvas.get());
  EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(canvas.get()), paste(first, nearest, 1, 1)),
            "");
  EXPECT_EQ(std::vector<uint8_t>(dibColors(canvas.get()), dibColors(canvas.get()) + 32), table);
}

// Read through the image API at 16 and 24 bits, the images of a picture without delays are
// composed at that depth: the second image's own colours come out exactly, not as the nearest
// colours of the first.
TEST(GifFixtures, AComposedPictureKeepsEachImagesColoursAtDeeperDepths) {
  const std::string path = mediaFixture("local_composite.gif");
  const kvtest::Rgb want =
      paste(kvtest::readPnm(path + ".pnm"), kvtest::readPnm(path + ".2.pnm"), 1, 1);
  DibPtr deep(imgGetDibFromFile(path.c_str(), 0, 0, 0, 0, IMG_NO_STRETCH, 24, nullptr, 0));
  ASSERT_TRUE(deep);
  EXPECT_EQ(dibBitCount(deep.get()), 24);
  EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(deep.get()), want), "");
  DibPtr mid(imgGetDibFromFile(path.c_str(), 0, 0, 0, 0, IMG_NO_STRETCH, 16, nullptr, 0));
  ASSERT_TRUE(mid);
  DibPtr midWant(imgConvertDepth(deep.get(), 16, nullptr, 0));
  ASSERT_TRUE(midWant);
  ASSERT_EQ(dibBitCount(mid.get()), 16);
  MemPtr<unsigned char> got(dibPackPixels(mid.get(), nullptr)),
      wanted(dibPackPixels(midWant.get(), nullptr));
  EXPECT_EQ(std::memcmp(got.get(), wanted.get(), 6 * 4 * 2), 0);
  // A cut of the picture is cut from the composition.
  DibPtr cut(imgGetDibFromFile(path.c_str(), 1, 1, 4, 2, IMG_NO_STRETCH, 24, nullptr, 0));
  ASSERT_TRUE(cut);
  EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(cut.get()), kvtest::readPnm(path + ".2.pnm")),
            "");
}

// ---- streams built here -----------------------------------------------------------------------

// GIF LZW codes packed as the format stores them: each code in the width the decoder reads it
// with (growing when the next free code reaches 2^width, at most 12 bits), least significant
// bit first, in sub-blocks of at most 255 bytes and a terminator.
std::vector<uint8_t> packCodes(const std::vector<int>& codes, int minCode, bool terminator = true) {
  const int clear = 1 << minCode, eoi = clear + 1;
  int width = minCode + 1, next = clear + 2;
  bool prev = false;
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : codes) {
    acc |= static_cast<uint32_t>(c) << bits;
    bits += width;
    while (bits >= 8) {
      bytes.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
    if (c == clear) {
      width = minCode + 1, next = clear + 2, prev = false;
    } else if (c != eoi) {
      if (prev && next < 4096) {
        ++next;
        if (next == (1 << width) && width < 12) ++width;
      }
      prev = true;
    }
  }
  if (bits > 0) bytes.push_back(static_cast<uint8_t>(acc));
  std::vector<uint8_t> out{static_cast<uint8_t>(minCode)};
  for (size_t i = 0; i < bytes.size(); i += 255) {
    size_t n = std::min<size_t>(255, bytes.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(i),
               bytes.begin() + static_cast<ptrdiff_t>(i + n));
  }
  if (terminator) out.push_back(0);
  return out;
}

// Every pixel as a literal code after one clear code: no clear follows, so long images fill
// the table and go on without adding strings.
std::vector<int> literalCodes(const std::vector<uint8_t>& pixels, int minCode, bool end = true) {
  std::vector<int> codes{1 << minCode};
  codes.insert(codes.end(), pixels.begin(), pixels.end());
  if (end) codes.push_back((1 << minCode) + 1);
  return codes;
}

// Pixels in the order an interlaced image stores its rows.
std::vector<uint8_t> interlaceRows(const std::vector<uint8_t>& px, int w, int h) {
  std::vector<uint8_t> out;
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p)
    for (int y = start[p]; y < h; y += step[p])
      out.insert(out.end(), px.begin() + y * w, px.begin() + (y + 1) * w);
  return out;
}

std::vector<uint8_t> rgbTable(int bits, int seed) {
  std::vector<uint8_t> t;
  for (int i = 0; i < (2 << bits); ++i) {
    t.push_back(static_cast<uint8_t>(i * seed));
    t.push_back(static_cast<uint8_t>(255 - i));
    t.push_back(static_cast<uint8_t>(i ^ seed));
  }
  return t;
}

struct Frame {
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<uint8_t> local;  // RGB triples of 2^(bits + 1) entries, or empty
  int localBits = 0;
  bool interlace = false;
  std::vector<uint8_t> data;   // minimum code size byte and sub-blocks
};

std::vector<uint8_t> gifFile(int sw, int sh, const std::vector<uint8_t>& global, int globalBits,
                             int background, const std::vector<Frame>& frames,
                             bool trailer = true) {
  std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0};
  kv::putU16(&f[6], static_cast<uint16_t>(sw));
  kv::putU16(&f[8], static_cast<uint16_t>(sh));
  f[10] = global.empty() ? 0 : static_cast<uint8_t>(0x80 | globalBits);
  f[11] = static_cast<uint8_t>(background);
  f.insert(f.end(), global.begin(), global.end());
  for (const Frame& fr : frames) {
    uint8_t d[10] = {','};
    kv::putU16(d + 1, static_cast<uint16_t>(fr.left));
    kv::putU16(d + 3, static_cast<uint16_t>(fr.top));
    kv::putU16(d + 5, static_cast<uint16_t>(fr.w));
    kv::putU16(d + 7, static_cast<uint16_t>(fr.h));
    d[9] = static_cast<uint8_t>((fr.local.empty() ? 0 : 0x80 | fr.localBits) |
                                (fr.interlace ? 0x40 : 0));
    f.insert(f.end(), d, d + 10);
    f.insert(f.end(), fr.local.begin(), fr.local.end());
    f.insert(f.end(), fr.data.begin(), fr.data.end());
  }
  if (trailer) f.push_back(';');
  return f;
}

struct Result {
  int code = 0;
  DibPtr dib;
};

Result decode(const std::vector<uint8_t>& f) {
  Result r;
  r.code = codeOf([&] {
    MediaSrc s = mediaSrcMem(f.data(), f.size());
    GifReaderPtr g(gifOpen(&s));
    r.dib.reset(gifToDib(g.get(), nullptr, nullptr));
  });
  return r;
}

std::vector<uint8_t> randomPixels(size_t n, int colours, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(n);
  for (auto& p : px) p = static_cast<uint8_t>(rng() % colours);
  return px;
}

TEST(GifBuilt, FullTableWithoutClearCodesKeepsDecoding) {
  // 8 x 700 pixels of 256 colours as literals: the table is full after 3838 codes and no clear
  // code follows; the decoder goes on at 12 bits without adding strings.
  for (bool interlace : {false, true}) {
    SCOPED_TRACE(interlace);
    const int w = 8, h = 700;
    std::vector<uint8_t> px = randomPixels(size_t{w} * h, 256, 5);
    Frame fr{0, 0, w, h, {}, 0, interlace, {}};
    fr.data = packCodes(literalCodes(interlace ? interlaceRows(px, w, h) : px, 8), 8);
    Result r = decode(gifFile(w, h, rgbTable(7, 3), 7, 0, {fr}));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(kvtest::pixels8(r.dib.get()), px);
  }
}

TEST(GifBuilt, BadCodesAndCodeSizes) {
  const std::vector<uint8_t> pal = rgbTable(1, 7);
  auto frameOf = [](std::vector<uint8_t> data) { return Frame{0, 0, 4, 2, {}, 0, false, std::move(data)}; };
  const struct {
    const char* what;
    std::vector<uint8_t> data;
    int code;
  } cases[] = {
      // Min code 2: clear 4, end 5, first free 6. After "4 1 2" the next free code is 7.
      {"known codes", packCodes({4, 1, 2, 6, 1, 3, 1, 5}, 2), 0},
      {"code equal to the next free one", packCodes({4, 1, 2, 7, 3, 5}, 2), 0},
      // After "4 1 2 6" the codes are 4 bits wide and 8 is the next free code.
      {"code beyond the next free one", packCodes({4, 1, 2, 6, 9, 5}, 2), ERR_INVDATA},
      {"string code right after a clear", packCodes({4, 6, 5}, 2), ERR_INVDATA},
      {"minimum code size 1", packCodes({2, 1, 0, 1, 0, 1, 0, 1, 0, 3}, 1), ERR_INVDATA},
      {"minimum code size 10", packCodes({1024, 1, 1025}, 10), ERR_INVDATA},
      // Size 9 is taken, but its literal codes above 255 name no pixel value.
      {"size 9 with byte values", packCodes({512, 1, 2, 3, 4, 5, 6, 7, 8, 513}, 9), 0},
      {"size 9 with a value above 255", packCodes({512, 300, 513}, 9), ERR_INVDATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = decode(gifFile(4, 2, pal, 1, 0, {frameOf(c.data)}));
    EXPECT_EQ(r.code, c.code);
  }
  // "4 1 2 6 1 3 1": 1, 2, (1 2), 1, 3, 1 and the last pixel stays background.
  Result r = decode(gifFile(4, 2, pal, 1, 0, {frameOf(packCodes({4, 1, 2, 6, 1, 3, 1, 5}, 2))}));
  EXPECT_EQ(kvtest::pixels8(r.dib.get()), (std::vector<uint8_t>{1, 2, 1, 2, 1, 3, 1, 0}));
  // 7 after "4 1 2": the string of 2 plus its own first byte.
  r = decode(gifFile(4, 2, pal, 1, 0, {frameOf(packCodes({4, 1, 2, 7, 3, 5}, 2))}));
  EXPECT_EQ(kvtest::pixels8(r.dib.get()), (std::vector<uint8_t>{1, 2, 2, 2, 3, 0, 0, 0}));
}

TEST(GifBuilt, MissingEndCodesAndCutDataEndTheImage) {
  const int w = 5, h = 4;
  std::vector<uint8_t> px = randomPixels(w * h, 3, 9);
  for (auto& p : px) ++p;  // 1..3, so that background (0) shows
  const std::vector<uint8_t> pal = rgbTable(1, 5);
  auto expectPrefix = [&](const Result& r, size_t n) {
    ASSERT_EQ(r.code, 0);
    std::vector<uint8_t> want(px.begin(), px.begin() + static_cast<ptrdiff_t>(n));
    want.resize(px.size(), 0);
    EXPECT_EQ(kvtest::pixels8(r.dib.get()), want);
  };
  // The sub-blocks end after 12 pixels without an end code; the next image still follows.
  std::vector<int> part = literalCodes(std::vector<uint8_t>(px.begin(), px.begin() + 12), 2, false);
  Frame first{0, 0, w, h, {}, 0, false, packCodes(part, 2)};
  Frame second{4, 3, 1, 1, {}, 0, false, packCodes({4, 2, 5}, 2)};
  Result r = decode(gifFile(w, h, pal, 1, 0, {first, second}));
  std::vector<uint8_t> want(px.begin(), px.begin() + 12);
  want.resize(px.size(), 0);
  want.back() = 2;
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(kvtest::pixels8(r.dib.get()), want);

  // The file ends inside the image data (no terminator, no trailer): what was decoded stays.
  std::vector<uint8_t> whole = packCodes(literalCodes(px, 2), 2);
  for (size_t cut : {size_t{3}, size_t{6}, whole.size() - 3}) {
    SCOPED_TRACE(cut);
    Frame f{0, 0, w, h, {}, 0, false, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut))};
    Result c = decode(gifFile(w, h, pal, 1, 0, {f}, false));
    // A prefix of the pixels is there, the rest is background.
    ASSERT_EQ(c.code, 0);
    std::vector<uint8_t> got = kvtest::pixels8(c.dib.get());
    size_t n = 0;
    while (n < px.size() && got[n] == px[n]) ++n;
    for (size_t i = n; i < got.size(); ++i) EXPECT_EQ(got[i], 0) << i;
    EXPECT_GT(n, 0u);
  }
  // Only the image descriptor: nothing drawn, no error.
  Frame empty{0, 0, w, h, {}, 0, false, {}};
  expectPrefix(decode(gifFile(w, h, pal, 1, 0, {empty}, false)), 0);
}

TEST(GifBuilt, CanvasColoursWithoutAGlobalTable) {
  // No global table: the first image's local table colours the canvas.
  std::vector<uint8_t> local = rgbTable(1, 9);
  Frame fr{0, 0, 2, 2, local, 1, false, packCodes(literalCodes({0, 1, 2, 3}, 2), 2)};
  Result r = decode(gifFile(2, 2, {}, 0, 0, {fr}));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(kvtest::pixels8(r.dib.get()), (std::vector<uint8_t>{0, 1, 2, 3}));
  for (int i = 0; i < 4; ++i) {
    const unsigned char* e = dibColors(r.dib.get()) + 4 * i;
    EXPECT_EQ((std::vector<int>{e[2], e[1], e[0], e[3]}),
              (std::vector<int>{local[3 * i], local[3 * i + 1], local[3 * i + 2], 0}));
  }
  // No table at all: black.
  fr.local.clear();
  r = decode(gifFile(2, 2, {}, 0, 0, {fr}));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(kvtest::pixels8(r.dib.get()), (std::vector<uint8_t>{0, 1, 2, 3}));
  const unsigned char* t = dibColors(r.dib.get());
  EXPECT_EQ(std::vector<uint8_t>(t, t + 1024), std::vector<uint8_t>(1024, 0));
  // And no image either: a black canvas of the background index.
  r = decode(gifFile(2, 2, {}, 0, 0, {}));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(kvtest::pixels8(r.dib.get()), std::vector<uint8_t>(4, 0));
}

TEST(GifBuilt, TheBackgroundOnACanvasOfTheFirstImagesColours) {
  // Background index 1 names green in the global table; the first image has a table of its own
  // (so the canvas has its colours), in which index 1 is red and index 3 is near green.
  const std::vector<uint8_t> global = {0, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const std::vector<uint8_t> local = {0, 0, 0, 255, 0, 0, 255, 255, 255, 10, 240, 10};
  Frame fr{0, 0, 1, 1, local, 1, false, packCodes(literalCodes({2}, 2), 2)};
  Result r = decode(gifFile(3, 1, global, 1, 1, {fr}));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(kvtest::pixels8(r.dib.get()), (std::vector<uint8_t>{2, 3, 3}));
}

TEST(GifBuilt, BlocksTheReaderSkipsOrEndsAt) {
  const std::vector<uint8_t> pal = rgbTable(1, 3);
  Frame fr{0, 0, 2, 1, {}, 0, false, packCodes(literalCodes({1, 2}, 2), 2)};
  std::vector<uint8_t> f = gifFile(2, 1, pal, 1, 0, {fr}, false);
  // A comment, a plain-text block, an unknown application and stray bytes before the image.
  std::vector<uint8_t> blocks = {'!', 0xFE, 3, 'a', 'b', 'c', 0,
                                 '!', 0x01, 2, 9, 9, 1, 7, 0,
                                 '!', 0xFF, 11, 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 3, 1, 5, 0, 0,
                                 0x17, 0x00};
  std::vector<uint8_t> g(f.begin(), f.begin() + 13 + 12);
  g.insert(g.end(), blocks.begin(), blocks.end());
  g.insert(g.end(), f.begin() + 13 + 12, f.end());
  // After the image: an extension cut off by the end of the file.
  g.insert(g.end(), {'!', 0xF9, 4, 0});
  Result r = decode(g);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(kvtest::pixels8(r.dib.get()), (std::vector<uint8_t>{1, 2}));
}

TEST(GifBuilt, RefusedHeaders) {
  const std::vector<uint8_t> pal = rgbTable(1, 3);
  Frame fr{0, 0, 2, 1, {}, 0, false, packCodes(literalCodes({1, 2}, 2), 2)};
  const std::vector<uint8_t> good = gifFile(2, 1, pal, 1, 0, {fr});
  EXPECT_EQ(decode(good).code, 0);
  auto edit = [&](auto change) {
    std::vector<uint8_t> f = good;
    change(f);
    return f;
  };
  Frame withLocal = fr;
  withLocal.local = rgbTable(2, 1);
  withLocal.localBits = 2;
  std::vector<uint8_t> localCut = gifFile(2, 1, pal, 1, 0, {withLocal});
  localCut.resize(13 + 12 + 10 + 20);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"signature", edit([](auto& f) { f[4] = '8'; })},
      {"screen cut", edit([](auto& f) { f.resize(10); })},
      {"global table cut", edit([](auto& f) { f.resize(13 + 5); })},
      {"descriptor cut", edit([](auto& f) { f.resize(13 + 12 + 6); })},
      {"local table cut", localCut},
      {"zero screen", edit([](auto& f) { kv::putU16(&f[6], 0); })},
      {"screen beyond a Dib", edit([](auto& f) { kv::putU16(&f[6], 65535), kv::putU16(&f[8], 65535); })},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.file).code, ERR_INVDATA);
  }
}

TEST(GifBuilt, ComposingIntoADestination) {
  // The canvas is centred in a 16-bit destination; outside it nothing changes, inside the
  // background fill and the frame's colours arrive converted; a transparent pixel keeps the fill.
  std::vector<uint8_t> pal = rgbTable(1, 40);
  std::vector<uint8_t> gce = {'!', 0xF9, 4, 0x01, 0, 0, 3, 0};  // transparent index 3
  Frame fr{1, 0, 2, 1, {}, 0, false, packCodes(literalCodes({1, 3}, 2), 2)};
  std::vector<uint8_t> f = gifFile(3, 2, pal, 1, 2, {fr});
  f.insert(f.begin() + 13 + 12, gce.begin(), gce.end());
  MediaSrc s = mediaSrcMem(f.data(), f.size());
  GifReaderPtr r(gifOpen(&s));
  DibPtr dst(dibCreate(7, 4, 16, 3, 1));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) kv::putU16(kvtest::pixelAt(dst.get(), x, y), 0xABCD);
  EXPECT_EQ(gifToDib(r.get(), dst.get(), nullptr), dst.get());
  auto c565 = [&](int i) {
    return static_cast<uint16_t>(((pal[3 * i] >> 3) << 11) | ((pal[3 * i + 1] >> 2) << 5) |
                                 (pal[3 * i + 2] >> 3));
  };
  // Canvas at (2, 1), 3 x 2: background index 2, frame pixel (1, 0) index 1, (2, 0) transparent.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 7; ++x) {
      uint16_t want = 0xABCD;
      if (x >= 2 && x < 5 && y >= 1 && y < 3) want = c565(2);
      if (x == 3 && y == 1) want = c565(1);
      EXPECT_EQ(kv::getU16(kvtest::pixelAt(dst.get(), x, y)), want) << x << "," << y;
    }
  }
  EXPECT_EQ(r->originX, 0);
}

}  // namespace
