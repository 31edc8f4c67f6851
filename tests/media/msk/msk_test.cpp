// Outline masks (filled and bridged forms, with growth) and the plain bit mask, on hand-made
// pictures.
#include "media/msk/msk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "tests/media/support/pictures.h"

namespace {

using Picture = std::vector<std::string>;
using kvtest::codeOf;

// Runs a mask maker and returns the mask as a picture, checking the size it reports.
template <class Make>
Picture maskOf(const Dib* d, Make&& make) {
  size_t size = 0;
  MemPtr<unsigned char> m(make(d, &size));
  EXPECT_TRUE(m);
  if (!m) return {};
  int w = dibWidth(d), h = static_cast<int>(dibRows(d));
  EXPECT_EQ(size, static_cast<size_t>((w + 7) / 8 * h));
  return kvtest::maskPicture(m.get(), w, h);
}

Picture packed(const Picture& pic, int g) {
  DibPtr d = kvtest::dibFromPicture(pic);
  return maskOf(d.get(), [g](const Dib* dib, size_t* n) { return mskPack(dib, nullptr, g, 0, n); });
}

Picture bridged(const Picture& pic, int g) {
  DibPtr d = kvtest::dibFromPicture(pic);
  return maskOf(d.get(),
                [g](const Dib* dib, size_t* n) { return mskPackInv(dib, nullptr, g, 0, n); });
}

Picture plain(const Picture& pic, bool topDown = false) {
  DibPtr d = kvtest::dibFromPicture(pic, topDown);
  return maskOf(d.get(), [](const Dib* dib, size_t* n) { return imgDibToBitMask(dib, 0, n); });
}

const Picture kRing = {
    ".......",
    ".#####.",
    ".#...#.",
    ".#...#.",
    ".#...#.",
    ".#####.",
    ".......",
};

TEST(MskPack, FilledOutlineCoversTheHole) {
  EXPECT_EQ(packed(kRing, 0), (Picture{
                                  ".......",
                                  ".#####.",
                                  ".#####.",
                                  ".#####.",
                                  ".#####.",
                                  ".#####.",
                                  ".......",
                              }));
  // Grown by 2: one pixel of room on each side before the edges clamp it.
  EXPECT_EQ(packed(kRing, 2), Picture(7, "#######"));
}

TEST(MskPack, GrowthIsClampedAtTheEdges) {
  EXPECT_EQ(packed({
                       ".......",
                       ".......",
                       ".......",
                       ".#.....",
                       ".......",
                       ".......",
                       ".......",
                   },
                   2),
            (Picture{
                ".......",
                "####...",
                "####...",
                "####...",
                "####...",
                "####...",
                ".......",
            }));
  EXPECT_EQ(packed({
                       "........",
                       "........",
                       "........",
                       "........",
                       "........",
                       ".....#..",
                   },
                   2),
            (Picture{
                "........",
                "........",
                "........",
                "...#####",
                "...#####",
                "...#####",
            }));
  // Columns are filled from their first to their last covered pixel: an L fills its corner
  // column only.
  EXPECT_EQ(packed({
                       "#...#",
                       ".....",
                       "#....",
                   },
                   0),
            (Picture{
                "#####",
                "#....",
                "#....",
            }));
}

TEST(MskPackRows, RunsBridgeSmallGapsAndGrowEveryWay) {
  // Gap of 2 (at most 2g for g = 1) is bridged; gap of 4 is not.
  EXPECT_EQ(bridged({
                        ".........",
                        "#..#....#",
                        ".........",
                        ".........",
                    },
                    1),
            (Picture{
                "#####..##",
                "#####..##",
                "#####..##",
                ".........",
            }));
  // g = 0 (and below) is the plain bit mask: no bridging, no growth.
  const Picture pic = {"#.#..", "..#.#"};
  EXPECT_EQ(bridged(pic, 0), pic);
  EXPECT_EQ(bridged(pic, -3), pic);
  // A gap at the row end is not bridged; growth stops at the row end.
  EXPECT_EQ(bridged({"..#..", "....."}, 2), (Picture{"#####", "#####"}));
  // The raw-row form over caller memory, rows given top-down with a pitch.
  const unsigned char rows[2][6] = {{0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}};
  size_t n = 0;
  MemPtr<unsigned char> m(mskPackRows(rows, 6, 6, 2, 1, 0, &n));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(kvtest::maskPicture(m.get(), 6, 2), (Picture{"###.##", "###.##"}));
  EXPECT_EQ(codeOf([&] { MemPtr<unsigned char> x(mskPackRows(rows, 6, -1, 2, 1, 0, &n)); }),
            ERR_PARAM);
}

TEST(BitMask, PlainMaskBytes) {
  const Picture pic = {
      "#.......#",
      "########.",
      ".........",
  };
  DibPtr d = kvtest::dibFromPicture(pic);
  size_t n = 0;
  MemPtr<unsigned char> m(imgDibToBitMask(d.get(), 0, &n));
  ASSERT_EQ(n, 6u);  // 9 pixels wide: 2 bytes a row
  EXPECT_EQ(std::vector<unsigned char>(m.get(), m.get() + 6),
            (std::vector<unsigned char>{0x80, 0x80, 0xFF, 0x00, 0x00, 0x00}));
  EXPECT_EQ(plain(pic, true), pic);
  // The transparent colour is any index.
  DibPtr d2 = kvtest::dibFromPicture({"1212", "2222"});
  MemPtr<unsigned char> m2(imgDibToBitMask(d2.get(), 2, &n));
  EXPECT_EQ(kvtest::maskPicture(m2.get(), 4, 2), (Picture{"#.#.", "...."}));
}

TEST(ImgDibToMsk, GrowSelectsTheForm) {
  const Picture pic = {
      "..........",
      ".##...#...",
      "..........",
      ".....#....",
      "..........",
  };
  DibPtr d = kvtest::dibFromPicture(pic);
  auto via = [&](int grow) {
    return maskOf(d.get(), [grow](const Dib* dib, size_t* n) { return imgDibToMsk(dib, n, 0, grow); });
  };
  EXPECT_EQ(via(-1), plain(pic));
  EXPECT_EQ(via(-2), bridged(pic, 1));
  EXPECT_EQ(via(0), packed(pic, 0));
  EXPECT_EQ(via(3), packed(pic, 3));
  // Top-down pictures give the same masks.
  DibPtr td = kvtest::dibFromPicture(pic, true);
  EXPECT_EQ(maskOf(td.get(), [](const Dib* dib, size_t* n) { return imgDibToMsk(dib, n, 0, 2); }),
            packed(pic, 2));
  EXPECT_EQ(maskOf(td.get(), [](const Dib* dib, size_t* n) { return imgDibToMsk(dib, n, 0, -3); }),
            bridged(pic, 2));
}

TEST(ImgDibToMsk, ErrorsBecomeNull) {
  DibPtr d16 = kvtest::makeRandomDib(4, 4, 16, false, true, 1);
  size_t n = 12345;
  unsigned char* m = reinterpret_cast<unsigned char*>(1);
  EXPECT_EQ(codeOf([&] { m = imgDibToMsk(d16.get(), &n, 0, 0); }), 0);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(codeOf([&] { m = imgDibToTMsk(d16.get(), &n, 0); }), 0);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(n, 12345u);  // no mask, no size
  EXPECT_EQ(codeOf([&] { MemPtr<unsigned char> x(mskPack(d16.get(), nullptr, 0, 0, &n)); }),
            DIB_ERR_DEPTH);
  DibPtr d = kvtest::dibFromPicture({"#.", ".#"});
  MemPtr<unsigned char> t(imgDibToTMsk(d.get(), &n, 0));
  ASSERT_TRUE(t);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(kvtest::maskPicture(t.get(), 2, 2), (Picture{"#.", ".#"}));
}

}  // namespace
