// The image API: kinds by extension, whole pictures and rectangles of every kind, depth
// conversion, stretching, whole-file reads with the kind guard, palettes, and the forms that
// return null instead of raising.
#include "media/img/img.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "media/src/mediasrc.h"
#include "platform/bytes.h"
#include "tests/media/support/fixtures.h"
#include "tests/media/support/pictures.h"

namespace {

using kvtest::codeOf;
using kvtest::mediaFixture;

// Each case pairs a path with the kind it should map to. Only the text after the last dot of the
// last path part counts, so "a.gif.txt" and "pics.bmp/readme" give -1. Backslashes also separate
// parts, so the dot in "art.v2" is ignored. ".jpeg" is not a known extension, unlike ".JPG".
TEST(ImgGetType, ByExtensionWithoutRegardToCase) {
  const struct {
    const char* path;
    int type;
  } cases[] = {
      {"a.bmp", IMG_BMP},          {"DIR/PIC.BMP", IMG_BMP},   {"x.Pcx", IMG_PCX},
      {"anim.gif", IMG_GIF},       {"photo.JPG", IMG_JPEG},    {"photo.jpeg", -1},
      {"a.gif.txt", -1},           {"pics.bmp/readme", -1},    {"noext", -1},
      {"C:\\art.v2\\sky.pcx", IMG_PCX}, {".bmp", IMG_BMP},     {"a.bm", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(imgGetType(c.path), c.type) << c.path;
  // A null path is treated like a name without a known extension rather than raising.
  EXPECT_EQ(imgGetType(nullptr), -1);
}

// Each picture fixture has a "<name>.pnm" next to it holding the expected RGB pixels, which every
// comparison below checks against.
kvtest::Rgb reference(const char* name) { return kvtest::readPnm(mediaFixture(std::string(name) + ".pnm")); }

TEST(ImgGetDibFromFile, EveryKindWholeAndCut) {
  const struct {
    const char* name;
    int bits;
  } cases[] = {{"bmp3_24.bmp", 24}, {"bmp3_8.bmp", 8}, {"ppm8.pcx", 8}, {"pam.gif", 8},
               {"base.jpg", 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = mediaFixture(c.name);
    const kvtest::Rgb want = reference(c.name);
    // Zero x, y, w and h with IMG_NO_STRETCH ask for the whole picture at the fixture's own depth.
    DibPtr d(imgGetDibFromFile(path.c_str(), 0, 0, 0, 0, IMG_NO_STRETCH, c.bits, nullptr, 0));
    ASSERT_TRUE(d);
    EXPECT_EQ(dibBitCount(d.get()), c.bits);
    // rgbDifference returns an empty string when the pictures match, and otherwise a description
    // that gtest prints.
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(d.get()), want), "");
    // w and h below 1 (as -1, -1 from the callers) mean the whole picture too.
    d.reset(imgGetDibFromFile(path.c_str(), 5, 5, -1, -1, 0, c.bits, nullptr, 0));
    // The -1 size case above uses stretch 0 rather than IMG_NO_STRETCH, and the Stretch test's
    // last case shows that 0 also leaves the size alone.
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(d.get()), want), "");
    // A rectangle; one reaching past the edge is cut there.
    d.reset(imgGetDibFromFile(path.c_str(), 3, 4, 10, 7, IMG_NO_STRETCH, c.bits, nullptr, 0));
    ASSERT_TRUE(d);
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(d.get()), kvtest::rgbCut(want, 3, 4, 10, 7)), "");
    d.reset(imgGetDibFromFile(path.c_str(), 55, 30, 10, 10, 0, c.bits, nullptr, 0));
    ASSERT_TRUE(d);
    // The fixtures are 61 x 37, so a 10 x 10 rectangle at (55, 30) is cut to 61 - 55 = 6 columns
    // and 37 - 30 = 7 rows. The next call starts at x = 70, beyond the width, so nothing is left
    // and ERR_PARAM is raised.
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(d.get()), kvtest::rgbCut(want, 55, 30, 6, 7)), "");
    // A rectangle that misses the picture.
    EXPECT_EQ(codeOf([&] { imgGetDibFromFile(path.c_str(), 70, 0, 5, 5, 0, c.bits, nullptr, 0); }),
              ERR_PARAM);
  }
}

TEST(ImgGetDibFromFile, DepthConversion) {
  const std::string b24 = mediaFixture("bmp3_24.bmp"), b8 = mediaFixture("bmp3_8.bmp");
  const std::string pcx = mediaFixture("ppm8.pcx");
  // 8 -> 24: the same colours.
  for (const std::string& p : {b8, pcx}) {
    DibPtr d(imgGetDibFromFile(p.c_str(), 0, 0, 0, 0, 0, 24, nullptr, 0));
    ASSERT_TRUE(d);
    EXPECT_EQ(dibBitCount(d.get()), 24);
    EXPECT_EQ(kvtest::rgbDifference(kvtest::dibToRgb(d.get()), kvtest::readPnm(p + ".pnm")), "");
  }
  // 24 -> 16 and 8 -> 16: 5-6-5 pixels of the reference colours.
  for (const std::string& p : {b24, b8}) {
    DibPtr d(imgGetDibFromFile(p.c_str(), 0, 0, 0, 0, 0, 16, nullptr, 0));
    ASSERT_TRUE(d);
    EXPECT_EQ(dibBitCount(d.get()), 16);
    uint32_t m[3];
    ASSERT_TRUE(dibMasks(d.get(), m));
    EXPECT_EQ(m[0], 0xF800u);
    const kvtest::Rgb want = kvtest::readPnm(p + ".pnm");
    // Only every third column of every fifth row is checked, which keeps the loop short while
    // still covering the whole picture.
    for (int y = 0; y < want.h; y += 5)
      for (int x = 0; x < want.w; x += 3) {
        const uint8_t* c = want.at(x, y);
        // This builds the expected 5-6-5 value from the reference colour by keeping the top 5, 6
        // and 5 bits. For example, (255, 128, 0) gives (31 << 11) | (32 << 5) | 0 = 0xFC00.
        uint16_t px = static_cast<uint16_t>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
        ASSERT_EQ(kv::getU16(kvtest::pixelAt(d.get(), x, y)), px) << x << "," << y;
      }
  }
  // No such conversion: nothing, and no error.
  for (int bits : {8, 32}) {
    // The non-null sentinel proves that the call really returns null, rather than raising and
    // leaving d unassigned.
    Dib* d = reinterpret_cast<Dib*>(1);
    EXPECT_EQ(codeOf([&] { d = imgGetDibFromFile(b24.c_str(), 0, 0, 0, 0, 0, bits, nullptr, 0); }), 0);
    EXPECT_EQ(d, nullptr);
  }
}

TEST(ImgGetDibFromFile, Stretch) {
  const std::string path = mediaFixture("bmp3_8.bmp");  // 61 x 37
  DibPtr src(imgGetDibFromFile(path.c_str(), 0, 0, 0, 0, 0, 8, nullptr, 0));
  const struct {
    uint32_t stretch;
    int w, h;
  } cases[] = {
      {0x02010201, 122, 74},  // doubled
      {0x01020102, 30, 18},   // halved
      {0x03020000, 91, 37},   // 1.5 x the width; 0 bytes count as 1
      {0x02020303, 61, 37},   // 1:1 both ways
      {0, 61, 37},
  };
  for (const auto& c : cases) {
    // The stretch word is printed in hex so that a failing case can be told apart by its bytes.
    SCOPED_TRACE(testing::Message() << std::hex << c.stretch);
    DibPtr d(imgGetDibFromFile(path.c_str(), 0, 0, 0, 0, c.stretch, 8, nullptr, 0));
    ASSERT_TRUE(d);
    // Going by the cases, the top two bytes scale the width by numerator over denominator, and the
    // low two bytes scale the height the same way. For example, 0x03020000 gives 61 * 3 / 2 = 91
    // columns, while the zero height bytes act as 1 / 1 and keep 37 rows. Halving truncates: 61 /
    // 2 = 30 and 37 / 2 = 18.
    EXPECT_EQ(dibWidth(d.get()), c.w);
    EXPECT_EQ(dibRows(d.get()), c.h);
  }
  DibPtr twice(imgGetDibFromFile(path.c_str(), 0, 0, 0, 0, 0x02010201, 8, nullptr, 0));
  // When doubled, source pixel (x, y) covers the 2 x 2 block whose bottom-right pixel is (2x + 1,
  // 2y + 1). A sample of those pixels is compared.
  for (int y = 0; y < 37; y += 4)
    for (int x = 0; x < 61; x += 5)
      EXPECT_EQ(imgGetPixel8(twice.get(), 2 * x + 1, 2 * y + 1), imgGetPixel8(src.get(), x, y));
  // Cut first, then stretched.
  DibPtr cut(imgGetDibFromFile(path.c_str(), 10, 10, 4, 3, 0x02010201, 8, nullptr, 0));
  ASSERT_TRUE(cut);
  // The 4 x 3 rectangle is cut out first and then doubled, giving 8 columns.
  EXPECT_EQ(dibWidth(cut.get()), 8);
  // Pixel (7, 5) of the doubled cut comes from cut pixel (3, 2), which is source pixel (10 + 3, 10
  // + 2) = (13, 12).
  EXPECT_EQ(imgGetPixel8(cut.get(), 7, 5), imgGetPixel8(src.get(), 13, 12));
  // 24-bit pictures are not stretched.
  EXPECT_EQ(codeOf([&] {
              // Stretching is refused at 24 bits with DIB_ERR_DEPTH instead of being ignored.
              imgGetDibFromFile(mediaFixture("bmp3_24.bmp").c_str(), 0, 0, 0, 0, 0x02010201, 24,
                                nullptr, 0);
            }),
            DIB_ERR_DEPTH);
}

TEST(ImgGetDibFromFile, FilesThatAreNotThereOrNotPictures) {
  kvtest::TempDir dir;
  const struct {
    const char* name;
    int code;
  } missing[] = {{"a.bmp", ERR_FILE_NOT_FOUND}, {"a.pcx", ERR_OPEN}, {"a.gif", ERR_OPEN},
                 {"a.jpg", ERR_FILE_NOT_FOUND}};
  // A missing file gives a different code by kind: BMP and JPEG report ERR_FILE_NOT_FOUND, while
  // PCX and GIF report ERR_OPEN.
  for (const auto& m : missing) {
    SCOPED_TRACE(m.name);
    const std::string p = dir.file(m.name);
    EXPECT_EQ(codeOf([&] { imgGetDibFromFile(p.c_str(), 0, 0, 0, 0, 0, 8, nullptr, 0); }), m.code);
    // imgGetDib is the non-raising form and gives null for each of the same failures.
    EXPECT_EQ(imgGetDib(p.c_str(), 0, 0, 0, 0, 0, 8, nullptr, 0), nullptr);
  }
  // Another kind's bytes under each extension.
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
  for (const char* name : {"t.bmp", "t.pcx", "t.gif", "t.jpg"}) {
    SCOPED_TRACE(name);
    kvtest::writeBytes(dir.file(name), text);
    int code = codeOf([&] { imgGetDibFromFile(dir.file(name).c_str(), 0, 0, 0, 0, 0, 8, nullptr, 0); });
    // One check covers all four extensions, so either ERR_INVDATA or any code whose top 16 bits
    // are 0x8FFF is accepted.
    EXPECT_TRUE(code == ERR_INVDATA || (static_cast<uint32_t>(code) & 0xFFFF0000u) == 0x8FFF0000u) << code;
    EXPECT_EQ(imgGetDib(dir.file(name).c_str(), 0, 0, 0, 0, 0, 8, nullptr, 0), nullptr);
  }
  // Unknown extensions give nothing, without an error.
  kvtest::writeBytes(dir.file("pic.jpeg"), kvtest::readBytes(mediaFixture("base.jpg")));
  Dib* d = reinterpret_cast<Dib*>(1);
  // ".jpeg" maps to no kind, so even valid JPEG bytes give null and code 0.
  EXPECT_EQ(codeOf([&] { d = imgGetDibFromFile(dir.file("pic.jpeg").c_str(), 0, 0, 0, 0, 0, 24, nullptr, 0); }), 0);
  EXPECT_EQ(d, nullptr);
  // The extension is what counts, not its case.
  kvtest::writeBytes(dir.file("PIC.JPG"), kvtest::readBytes(mediaFixture("base.jpg")));
  DibPtr j(imgGetDib(dir.file("PIC.JPG").c_str(), 0, 0, 0, 0, 0, 24, nullptr, 0));
  EXPECT_TRUE(j);
}

TEST(ImgGetDibFromFile, NamesFromScriptsFindFilesWhateverTheirCaseAndSeparators) {
  kvtest::TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("Art").c_str(), 0700), 0);
  kvtest::writeBytes(dir.file("Art/Base.JPG"), kvtest::readBytes(mediaFixture("base.jpg")));
  // The name uses backslashes and a different case from the file on disk (Art/Base.JPG), and it is
  // still found.
  std::string asScriptWrites = dir.path() + "\\ART\\base.jpg";
  DibPtr d(imgGetDib(asScriptWrites.c_str(), 0, 0, 0, 0, 0, 24, nullptr, 0));
  EXPECT_TRUE(d);
  size_t size = 0;
  // ReadAllFile resolves the same case differences, and its reported size must equal the fixture's
  // byte count.
  MemPtr<void> whole(ReadAllFile((dir.path() + "/art/BASE.jpg").c_str(), &size));
  EXPECT_EQ(size, kvtest::readBytes(mediaFixture("base.jpg")).size());
}

TEST(ImgGetPcxGifJpg, WholeFilesWithTheirSizes) {
  const struct {
    const char* name;
    int want;
    uint16_t w, h;
  } cases[] = {
      {"ppm8.pcx", IMG_PCX, 61, 37},
      // The first image's size, not the screen's (6 x 4).
      {"anim_first_delay.gif", IMG_GIF, 2, 2},
      {"base.jpg", IMG_JPEG, 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = mediaFixture(c.name);
    // Each file is read once with IMG_ANY and once with its own kind, and both must return the
    // file's exact bytes together with the picture's width and height.
    for (int want : {static_cast<int>(IMG_ANY), c.want}) {
      uint16_t w = 0, h = 0;
      size_t size = 0;
      MemPtr<unsigned char> b(static_cast<unsigned char*>(imgGetPcxGifJpgFromFile(path.c_str(), &w, &h, &size, want)));
      ASSERT_TRUE(b);
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
      EXPECT_EQ(std::vector<uint8_t>(b.get(), b.get() + size), kvtest::readBytes(path));
    }
    // The width, height and size outputs may all be null.
    MemPtr<void> none(imgGetPcxGifJpgFromFile(path.c_str(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(none);
  }
  // A BMP is not among the kinds returned whole, so the call gives null without raising.
  EXPECT_EQ(imgGetPcxGifJpgFromFile(mediaFixture("bmp3_8.bmp").c_str(), nullptr, nullptr, nullptr), nullptr);
}

TEST(ImgGetPcxGifJpg, TheFileMustBeOfTheKindAskedFor) {
  kvtest::TempDir dir;
  const std::vector<uint8_t> pcx = kvtest::readBytes(mediaFixture("ppm8.pcx"));
  const std::vector<uint8_t> gif = kvtest::readBytes(mediaFixture("pam.gif"));
  const std::vector<uint8_t> jpg = kvtest::readBytes(mediaFixture("base.jpg"));
  kvtest::writeBytes(dir.file("a.pcx"), pcx);
  kvtest::writeBytes(dir.file("a.gif"), gif);
  kvtest::writeBytes(dir.file("a.jpg"), jpg);
  kvtest::writeBytes(dir.file("pcx_as.jpg"), pcx);
  kvtest::writeBytes(dir.file("gif_as.pcx"), gif);
  kvtest::writeBytes(dir.file("jpg_as.gif"), jpg);
  const struct {
    const char* name;
    int want, code;
  } cases[] = {
      {"a.pcx", IMG_PCX, 0},     {"a.gif", IMG_GIF, 0},      {"a.jpg", IMG_JPEG, 0},
      // Another kind by its extension.
      {"a.gif", IMG_PCX, ERR_INVDATA}, {"a.pcx", IMG_JPEG, ERR_INVDATA}, {"a.jpg", IMG_GIF, ERR_INVDATA},
      // The right extension over another kind's contents.
      {"pcx_as.jpg", IMG_JPEG, ERR_INVDATA}, {"gif_as.pcx", IMG_PCX, ERR_INVDATA},
      {"jpg_as.gif", IMG_GIF, ERR_INVDATA},
      // Not a kind that is stored whole.
      {"a.pcx", IMG_BMP, ERR_PARAM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " as " << c.want);
    // The result is passed to memFree inside the lambda so that successful cases do not leak.
    EXPECT_EQ(codeOf([&] { memFree(imgGetPcxGifJpgFromFile(dir.file(c.name).c_str(), nullptr, nullptr, nullptr, c.want)); }),
              c.code);
    MemPtr<void> b(imgGetPcxGifJpg(dir.file(c.name).c_str(), nullptr, nullptr, nullptr, c.want));
    // The non-raising imgGetPcxGifJpg succeeds exactly when the raising form gives code 0.
    EXPECT_EQ(b != nullptr, c.code == 0);
  }
  // Without a kind asked for, a JPEG file is not looked into.
  MemPtr<void> any(imgGetPcxGifJpg(dir.file("pcx_as.jpg").c_str(), nullptr, nullptr, nullptr));
  // With no kind given, a ".jpg" name holding PCX bytes is still returned, because its contents
  // are not checked.
  EXPECT_TRUE(any);
  // A missing file under a GIF name raises ERR_OPEN, matching the GIF case in the earlier
  // missing-file test.
  EXPECT_EQ(codeOf([&] { imgGetPcxGifJpgFromFile(dir.file("none.gif").c_str(), nullptr, nullptr, nullptr); }),
            ERR_OPEN);
}

TEST(ImgPalettes, FromFilesAndDibs) {
  const std::string b8 = mediaFixture("bmp3_8.bmp");
  DibPtr d(imgGetDibFromFile(b8.c_str(), 0, 0, 0, 0, 0, 8, nullptr, 0));
  const uint32_t n = dibNumColors(d.get());
  // Mode 0 copies the DIB's colour table, four bytes an entry: the first three bytes as stored and
  // a zero fourth byte.
  MemPtr<unsigned char> copy(imgGetPaletteFromFile(b8.c_str(), 0));
  ASSERT_TRUE(copy);
  for (uint32_t i = 0; i < n; ++i) {
    const unsigned char* e = dibColors(d.get()) + 4 * i;
    ASSERT_EQ((std::vector<int>{copy.get()[4 * i], copy.get()[4 * i + 1], copy.get()[4 * i + 2], copy.get()[4 * i + 3]}),
              (std::vector<int>{e[0], e[1], e[2], 0}));
  }
  // Mode 1 rounds each of the three colour bytes. If the low three bits are 4 or more, the value
  // goes up to the next multiple of 8, capped at 255; otherwise it is left as it is. The fourth
  // byte of each entry is not checked.
  MemPtr<unsigned char> r555(imgGetPaletteFromFile(b8.c_str(), 1));
  ASSERT_TRUE(r555);
  for (uint32_t i = 0; i < 3 * n; ++i) {
    unsigned c = dibColors(d.get())[4 * (i / 3) + i % 3];
    unsigned want = (c & 7) >= 4 ? ((c & ~7u) + 8 > 255 ? 255 : (c & ~7u) + 8) : c;
    ASSERT_EQ(r555.get()[4 * (i / 3) + i % 3], want);
  }
  // A GIF's and a JPEG's (quantised) palettes; none for a 24-bit BMP or a missing file.
  MemPtr<unsigned char> g(imgGetPaletteFromFile(mediaFixture("pam.gif").c_str(), 0));
  EXPECT_TRUE(g);
  MemPtr<unsigned char> j(imgGetPaletteFromFile(mediaFixture("base.jpg").c_str(), 0));
  EXPECT_TRUE(j);
  // A 24-bit BMP has no colour table, so no palette is returned.
  EXPECT_EQ(imgGetPaletteFromFile(mediaFixture("bmp3_24.bmp").c_str(), 0), nullptr);
  EXPECT_EQ(imgGetPaletteFromFile("/no/such/file.bmp", 0), nullptr);

  // The rounding rule on its own: 3, 4, 250, 252 -> 3, 8, 250, 255.
  unsigned char entries[8] = {3, 4, 250, 0, 252, 7, 8, 0};
  DibPtr small(dibCreatePal(1, 1, 8, 2, entries, 1));
  MemPtr<unsigned char> p(imgPalette555(small.get()));
  ASSERT_TRUE(p);
  // Traced through the rule: 3 & 7 = 3 stays 3; 4 becomes 8; 250 & 7 = 2 stays 250; 252 would
  // reach 256 and is capped at 255; 7 becomes 8; 8 is already a multiple of 8.
  EXPECT_EQ(std::vector<uint8_t>(p.get(), p.get() + 8), (std::vector<uint8_t>{3, 8, 250, 0, 255, 8, 8, 0}));
  p.reset(imgPaletteCopy(small.get()));
  EXPECT_EQ(std::vector<uint8_t>(p.get(), p.get() + 8), (std::vector<uint8_t>{3, 4, 250, 0, 252, 7, 8, 0}));
  DibPtr deep(dibCreate(1, 1, 16, 3, 1));
  // A 16-bit DIB has no palette to round, so the result is null.
  EXPECT_EQ(imgPalette555(deep.get()), nullptr);
  EXPECT_EQ(imgPaletteCopy(nullptr), nullptr);
}

TEST(ImgGetRect, CutsStretchesAndReportsAMiss) {
  DibPtr src(kvtest::makeRandomDib(20, 10, 8, false, false, 4));
  // A 5 x 4 rectangle at (2, 3), doubled, gives 10 x 8.
  DibPtr d(imgGetRect(src.get(), 2, 3, 5, 4, 0x02010201));
  ASSERT_TRUE(d);
  EXPECT_EQ(dibWidth(d.get()), 10);
  EXPECT_EQ(dibRows(d.get()), 8);
  // Pixel (9, 7) of the result comes from rectangle pixel (4, 3), which is source pixel (2 + 4, 3
  // + 3) = (6, 6).
  EXPECT_EQ(imgGetPixel8(d.get(), 9, 7), imgGetPixel8(src.get(), 6, 6));
  d.reset(imgGetRect(src.get(), 18, 8, 5, 4, 0));
  ASSERT_TRUE(d);
  // The 5-wide rectangle starting at x = 18 of a 20-wide source is cut to 2 columns.
  EXPECT_EQ(dibWidth(d.get()), 2);

  kvtest::TempDir dir;
  const std::string log = dir.file("rect.log");
  // The log is opened and guard reports are switched on so that the null-returning form writes
  // what it caught to the log. The last check reads that report back.
  ASSERT_EQ(ExcLogOpen(1, log.c_str(), 0), 0);
  ExcSetGuardReports(true);
  // x = 25 is past the 20-column source, so the rectangle misses it.
  EXPECT_EQ(imgGetRect(src.get(), 25, 0, 5, 4, 0x01020102), nullptr);
  EXPECT_EQ(imgGetRect(nullptr, 0, 0, 5, 4, 0), nullptr);
  // A stretch to nothing raises inside; the form gives null.
  EXPECT_EQ(imgGetRect(src.get(), 0, 0, 1, 1, 0x01020102), nullptr);
  ExcSetGuardReports(false);
  ExcLogClose();
  // The report lists the rectangle, the source size and the stretch word in hex without a prefix.
  EXPECT_NE(kvtest::readFile(log).find("img=[25,0,5,4], lx=20, ly=10, stretch = 1020102"),
            std::string::npos);
}

TEST(ImgConvertDepth, Pairs) {
  const struct {
    int from, to;
    bool same, made;
  } cases[] = {
      {8, 8, true, false},    {16, 16, true, false},  {24, 24, true, false},
      {8, 16, false, true},   {8, 24, false, true},   {24, 16, false, true},
      {16, 8, false, false},  {24, 8, false, false},  {16, 24, false, false},
      {32, 32, false, false}, {8, 32, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    DibPtr d(kvtest::makeRandomDib(7, 3, c.from, false, c.from == 16, 1));
    Dib* out = imgConvertDepth(d.get(), c.to, nullptr, 0);
    // When the depth already matches, the input pointer itself is returned, except at 32 bits,
    // where nothing is made.
    EXPECT_EQ(out == d.get(), c.same);
    if (c.made) {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(dibBitCount(out), c.to);
      // A newly made DIB is not owned by d and is freed here. When the input pointer comes back,
      // it is not freed again because d still owns it.
      memFree(out);
    } else if (!c.same) {
      EXPECT_EQ(out, nullptr);
    }
  }
  // A null input gives null.
  EXPECT_EQ(imgConvertDepth(nullptr, 8, nullptr, 0), nullptr);
}

}  // namespace
