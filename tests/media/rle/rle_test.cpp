// Run-length sprites: hand-checked token streams, the row index, cluster modes, recolouring, the
// stored-form check, and decode-back against a reference reader.
#include "media/rle/rle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "lib/exc/exc.h"
#include "platform/bytes.h"
#include "tests/media/support/pictures.h"
#include "tests/media/support/rle_ref.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::codeOf;

// Builds a run of n copies of v, used for repeats and, with v = 0, transparent skips.
Bytes rep(int n, uint8_t v) { return Bytes(static_cast<size_t>(n), v); }
// n pixels with no two equal neighbours and no transparent one: always a literal.
Bytes alt(int n, int period = 2) {
  Bytes b;
  // Values cycle through 1 to period, so with a period of at least 2 neighbours always differ and
  // 0 never appears; the tests use period 250 to get long literals of distinct-looking bytes.
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(1 + i % period));
  return b;
}
// Half-open range [from, to) of b; the caller keeps both ends within b.
Bytes slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Rows are laid end to end in the order given, and the width is taken from the first row, so rows
// must not be empty.
DibPtr dibOfRows(const std::vector<Bytes>& rows, bool topDown = false) {
  Bytes px;
  for (const auto& r : rows) px.insert(px.end(), r.begin(), r.end());
  return kvtest::makeDib8(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), px,
                          topDown);
}

Bytes bytesOf(const RleSprite* s) { return Bytes(rleBytes(s), rleBytes(s) + rleSize(s)); }

// A count above zero selects the cluster packer with first and count; otherwise the plain packer
// runs. The sprite is owned by the smart pointer, so its bytes are copied out before it is freed
// at return.
Bytes pack(const Dib* d, int transparent = 0, int first = 0, int count = 0) {
  RleSprite* s = nullptr;
  int rc = count > 0 ? rlePackClust(&s, d, nullptr, first, count, transparent)
                     : rlePack(&s, d, nullptr, transparent);
  EXPECT_EQ(rc, 0);
  RleSpritePtr owned(s);
  return bytesOf(s);
}

Bytes packRows(const std::vector<Bytes>& rows, int first = 0, int count = 0) {
  DibPtr d = dibOfRows(rows);
  return pack(d.get(), 0, first, count);
}

// Skips the 22-byte header and the row index, whose entry count sits in bits 2 to 4 of byte 13;
// each entry is 2 bytes, so with a count of 2 the tokens start at byte 26.
Bytes tokensOf(const Bytes& s) {
  return Bytes(s.begin() + 22 + 2 * ((s[13] >> 2) & 7), s.end());
}

TEST(RlePack, EmptySpriteIsTheHeaderAlone) {
  DibPtr d = kvtest::makeDib8(10, 10, rep(100, 0));
  // Header layout as these bytes show: u32 total size 22, u32 image width and height 10, mark
  // 0x80, layout byte 0, then i16 x, y, w, h. An empty sprite stores x as the image width and a
  // zero box, with no tokens.
  const Bytes golden = {22, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 0x80, 0x00,
                        10, 0, 0,  0, 0, 0, 0, 0};
  EXPECT_EQ(pack(d.get()), golden);
  EXPECT_EQ(codeOf([&] { rleCheck(golden.data(), golden.size(), nullptr); }), 0);
}

TEST(RlePack, HeaderOfABoxInsideTheImage) {
  // 7 x 3 image, the opaque pixels in row 1, columns 1-5: 1 2 2 2 1.
  Bytes s = packRows({rep(7, 0), cat({{0}, {1, 2, 2, 2, 1}, {0}}), rep(7, 0)});
  // Size 28 is the 22 header bytes plus six token bytes; the box is x 1, y 1, w 5, h 1, and the
  // tokens are a literal of 1, a repeat of three 2s and a literal of 1.
  const Bytes golden = {28, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 0x80, 0x00, 1, 0, 1, 0, 5, 0, 1, 0,
                        0x81, 1, 0xC3, 2, 0x81, 1};
  EXPECT_EQ(s, golden);
}

struct TokenCase {
  const char* what;
  std::vector<Bytes> rows;
  Bytes tokens;
};

TEST(RlePack, TokenStreams) {
  // Token kinds seen here: 0x80 + n is a literal of n pixels that follow, 0xC0 + n repeats the
  // next byte n times, and 0x01 to 0x7F skip that many transparent pixels; each n is at most 63 or
  // 127, so 200 becomes 63 + 63 + 63 + 11.
  const TokenCase cases[] = {
      {"three equal start a repeat at the previous pixel", {{1, 2, 2, 2, 1}},
       {0x81, 1, 0xC3, 2, 0x81, 1}},
      {"200 of one colour", {rep(200, 7)}, {0xFF, 7, 0xFF, 7, 0xFF, 7, 0xCB, 7}},
      {"300 transparent before one opaque",
       {cat({{1}, rep(300, 0)}), cat({rep(300, 0), {9}})},
       cat({{0x81, 1, 0x7F, 0x7F, 0x2E}, {0x7F, 0x7F, 0x2E, 0x81, 9}})},
      {"literal of 63", {alt(63)}, cat({{0xBF}, alt(63)})},
      {"literal of 64", {alt(64)}, cat({{0xBF}, alt(63), {0x81, 2}})},
      {"literal of 127", {alt(127)},
       cat({{0xBF}, slice(alt(127), 0, 63), {0xBF}, slice(alt(127), 63, 126), {0x81, 1}})},
      {"repeat of 63", {rep(63, 5)}, {0xFF, 5}},
      {"repeat of 64 leaves a rest of 1", {rep(64, 5)}, {0xFF, 5, 0xC1, 5}},
      {"repeat of 126", {rep(126, 5)}, {0xFF, 5, 0xFF, 5}},
      {"repeat of 3", {rep(3, 5)}, {0xC3, 5}},
      {"two equal stay literal", {{5, 5}}, {0x82, 5, 5}},
      {"two equal at the end stay literal", {{1, 2, 2}}, {0x83, 1, 2, 2}},
      {"equal pair inside a literal", {{3, 4, 4, 5}}, {0x84, 3, 4, 4, 5}},
      {"repeat first", {{2, 2, 2, 1}}, {0xC3, 2, 0x81, 1}},
      {"repeat after repeat", {{1, 1, 1, 1, 2, 2, 2}}, {0xC4, 1, 0xC3, 2}},
      {"literal then repeat", {{1, 2, 3, 3, 3, 3, 4}}, {0x82, 1, 2, 0xC4, 3, 0x81, 4}},
      {"skip between", {{1, 2, 2, 2, 2, 0, 0, 3}}, {0x81, 1, 0xC4, 2, 0x02, 0x81, 3}},
      {"trailing transparent run", {{1, 0, 0, 0}, {1, 1, 1, 1}}, {0x81, 1, 0x03, 0xC4, 1}},
      {"empty row inside the box", {{1}, {0}, {1}}, {0x81, 1, 0x01, 0x81, 1}},
      {"skip of 127", {cat({{1}, rep(127, 0), {2}})}, {0x81, 1, 0x7F, 0x81, 2}},
      {"skip of 128", {cat({{1}, rep(128, 0), {2}})}, {0x81, 1, 0x7F, 0x01, 0x81, 2}},
      {"skip of 254", {cat({{1}, rep(254, 0), {2}})}, {0x81, 1, 0x7F, 0x7F, 0x81, 2}},
      {"skip of 255", {cat({{1}, rep(255, 0), {2}})}, {0x81, 1, 0x7F, 0x7F, 0x01, 0x81, 2}},
      {"box trimmed on both sides", {{0, 0, 5, 0}, {0, 6, 0, 0}}, {0x01, 0x81, 5, 0x81, 6, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes s = packRows(c.rows);
    EXPECT_EQ(tokensOf(s), c.tokens);
    // The leading u32 of every packed sprite is its full length in bytes.
    EXPECT_EQ(kv::getU32(s.data()), s.size());
    EXPECT_EQ(codeOf([&] { rleCheck(s.data(), s.size(), nullptr); }), 0);
  }
}

TEST(RlePack, RowIndexEverySixteenRows) {
  // One opaque pixel a row: each row is 0x81 5 (2 bytes).
  auto column = [](int h) { return packRows(std::vector<Bytes>(static_cast<size_t>(h), Bytes{5})); };
  Bytes s32 = column(32);
  // 22 header bytes, 4 bytes for two index entries, and 32 rows of 2 token bytes: 22 + 4 + 64 =
  // 90.
  ASSERT_EQ(s32.size(), 90u);
  EXPECT_EQ(rleIndexCount(s32[13]), 2);
  EXPECT_EQ(kv::getU16(&s32[22]), 4 + 32);  // row 16, counted from byte 22
  EXPECT_EQ(kv::getU16(&s32[24]), 0);       // row 32 does not exist
  Bytes s40 = column(40);
  EXPECT_EQ(kv::getU16(&s40[22]), 36);
  EXPECT_EQ(kv::getU16(&s40[24]), 4 + 64);
  Bytes s15 = column(15);
  EXPECT_EQ(rleIndexCount(s15[13]), 0);
  Bytes s128 = column(128);
  // The count field has three bits, so 128 rows keep 7 entries, for rows 16 to 112; entry k holds
  // 14 index bytes plus 2 bytes for each of the 16 (k + 1) rows before it.
  ASSERT_EQ(rleIndexCount(s128[13]), 7);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(kv::getU16(&s128[22 + 2 * k]), 14 + 32 * (k + 1));

  // The count is limited for wide boxes: n x width x 3 / 2 must stay within 65535.
  auto wide = [](int w) {
    DibPtr d = kvtest::makeDib8(w, 64, rep(w * 64, 3));
    RleSprite* s = nullptr;
    rlePack(&s, d.get(), nullptr, 0);
    RleSpritePtr owned(s);
    EXPECT_EQ(codeOf([&] { rleCheck(s, rleSize(s), nullptr); }), 0);
    return rleIndexCount(rleBytes(s)[13]);
  };
  // With w = 10000, n x 10000 x 3 / 2 stays within 65535 only up to n = 4; with w = 20000 only up
  // to n = 2.
  EXPECT_EQ(wide(10000), 4);
  EXPECT_EQ(wide(20000), 2);
}

TEST(RlePack, IndexEntriesThatWouldOverflowAreDropped) {
  // Rows 0-14 hold 4096 bytes of tokens each, row 15 4092: row 16 starts 4 + 65532 = 65536 bytes
  // after byte 22, one beyond a u16. Dropping the trailing entry (that of the missing row 32)
  // moves it down to 65534, which fits.
  std::vector<Bytes> rows(15, alt(4032, 250));
  // 4027 = 63 x 63 + 58 gives 63 literals of 64 bytes plus one of 59, then a skip byte for the
  // trailing 5: 4092 bytes.
  rows.push_back(cat({alt(4027, 250), rep(5, 0)}));
  // These rows widen nothing but give the sprite 32 rows, so it asks for two index entries, the
  // second for the missing row 32.
  for (int r = 16; r < 32; ++r) rows.push_back(cat({{7}, rep(4031, 0)}));
  DibPtr d = dibOfRows(rows);
  Bytes s = pack(d.get());
  ASSERT_EQ(rleIndexCount(s[13]), 1);
  EXPECT_EQ(kv::getU16(&s[22]), 65534);
  // The reference reader's start of row 16 must agree with the one remaining entry.
  EXPECT_EQ(rleref::rowStart(s.data(), 16), 22u + 65534);
  EXPECT_EQ(codeOf([&] { rleCheck(s.data(), s.size(), nullptr); }), 0);
  std::vector<int> img;
  ASSERT_TRUE(rleref::decode(s.data(), s.size(), 0, img));
  Bytes px = kvtest::pixels8(d.get());
  EXPECT_TRUE(std::equal(img.begin(), img.end(), px.begin()));

  // 3000 wide, 64 rows of literals (3048 bytes a row): only the entry of row 16 fits, and it
  // moves down by the 6 bytes of the three dropped entries.
  DibPtr d2 = dibOfRows(std::vector<Bytes>(64, alt(3000, 250)));
  Bytes s2 = pack(d2.get());
  ASSERT_EQ(rleIndexCount(s2[13]), 1);
  // Each row is 47 literals of 63 (64 bytes each) plus one of 39 (40 bytes), 3048 bytes; row 16
  // starts after the one 2-byte entry and 16 rows. Row 32 would be past 65535, so it and the next
  // two entries are dropped.
  EXPECT_EQ(kv::getU16(&s2[22]), 2 + 16 * 3048);
  EXPECT_EQ(codeOf([&] { rleCheck(s2.data(), s2.size(), nullptr); }), 0);
  // 4200 wide: not even row 16 fits.
  DibPtr d3 = dibOfRows(std::vector<Bytes>(32, alt(4200, 250)));
  Bytes s3 = pack(d3.get());
  EXPECT_EQ(rleIndexCount(s3[13]), 0);
  // 4200 = 66 x 63 + 42, so a row is 66 x 64 + 43 = 4267 bytes, and 16 rows already pass 65535;
  // the sprite is then just header and rows.
  EXPECT_EQ(s3.size(), 22u + 32 * (4200 + 67));
  EXPECT_EQ(codeOf([&] { rleCheck(s3.data(), s3.size(), nullptr); }), 0);
}

TEST(RlePackClust, ClusterModes) {
  struct {
    const char* what;
    Bytes row;
    int first, count, mode;
    Bytes tokens;
  } cases[] = {
      {"single colour pixel is a repeat", {1, 16, 2}, 16, 1, 2, {0x81, 1, 0xC1, 16, 0x81, 2}},
      {"single colour run", rep(70, 16), 16, 1, 2, {0xFF, 16, 0xC7, 16}},
      {"range in one literal", {16, 17, 18}, 16, 8, 1, {0x83, 16, 17, 18}},
      {"equal range pixels never repeat", {16, 16, 16}, 16, 8, 1, {0x83, 16, 16, 16}},
      {"range pixels in literals of their own", {5, 5, 16, 5, 5, 5}, 16, 8, 1,
       {0x82, 5, 5, 0x81, 16, 0xC3, 5}},
      {"a cluster pixel ends a literal before the repeat test", {5, 6, 6, 16}, 16, 8, 1,
       {0x83, 5, 6, 6, 0x81, 16}},
      {"repeats among plain pixels", {1, 1, 1, 16, 16}, 16, 8, 1, {0xC3, 1, 0x82, 16, 16}},
      {"alternating, single", {16, 1, 16, 1}, 16, 1, 2, {0xC1, 16, 0x81, 1, 0xC1, 16, 0x81, 1}},
      {"alternating, range", {16, 1, 17, 1}, 16, 2, 1, {0x81, 16, 0x81, 1, 0x81, 17, 0x81, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes s = packRows({c.row}, c.first, c.count);
    // Mode 2 comes with a single cluster colour (count 1) and mode 1 with a range; in mode 2 a
    // lone cluster pixel is written as a repeat of 1, and in mode 1 cluster pixels sit in literals
    // of their own and are never repeated.
    EXPECT_EQ(rleClusterMode(s[13]), c.mode);
    EXPECT_EQ(tokensOf(s), c.tokens);
  }
}

TEST(RlePackClust, AlternatingClusterAndPlainPixelsNeedTwoBytesEach) {
  // Every pixel costs 2 bytes here, more than a working block sized for 1.5 holds.
  for (int count : {1, 2}) {
    SCOPED_TRACE(count);
    Bytes px;
    for (int i = 0; i < 512 * 512; ++i) px.push_back(i % 2 ? 1 : 16);
    DibPtr d = kvtest::makeDib8(512, 512, px);
    Bytes s = pack(d.get(), 0, 16, count);
    // Each cluster pixel alternates with a plain one, so every pixel costs a token byte and a
    // value byte; the size is exactly header, index and 2 bytes a pixel.
    EXPECT_EQ(s.size(), 22u + 2 * rleIndexCount(s[13]) + 2 * 512 * 512);
    EXPECT_EQ(codeOf([&] { rleCheck(s.data(), s.size(), nullptr); }), 0);
    std::vector<int> img;
    ASSERT_TRUE(rleref::decode(s.data(), s.size(), 0, img));
    EXPECT_TRUE(std::equal(img.begin(), img.end(), px.begin()));
  }
}

// The decode-back check over many sizes, densities and settings: the reference reader must give
// back the source pixels, every row must be reachable through the index, the box must be the
// opaque bounding box, and cluster pixels must stand where their mode puts them.
TEST(RlePack, DecodesBackToTheSource) {
  // A fixed seed makes every run draw the same pictures, so a failing case repeats.
  std::mt19937 rng(42);
  const int widths[] = {1, 2, 3, 5, 16, 17, 63, 64, 65, 127, 128, 129, 300};
  const int heights[] = {1, 2, 15, 16, 17, 32, 33, 47, 130};
  int iter = 0;
  auto run = [&](int w, int h, int style) {
    SCOPED_TRACE(testing::Message() << w << "x" << h << " style " << style << " #" << iter++);
    // Only style 3 picks a random transparent index; the others use 0. Styles 0, 2 and 3 draw from
    // small alphabets so runs form; style 1 draws any byte; style 2 is sparse at 15% opaque.
    int t = style == 3 ? static_cast<int>(rng() % 256) : 0;
    int alphabet = style == 0 ? 3 : style == 1 ? 256 : 6;
    int opaquePct = style == 2 ? 15 : 70;
    Bytes px(static_cast<size_t>(w) * h);
    for (auto& p : px) {
      p = rng() % 100 < static_cast<unsigned>(opaquePct) ? static_cast<uint8_t>(rng() % alphabet)
                                                         : static_cast<uint8_t>(t);
    }
    // The packer gets count 0 for no clusters, 1 for a single colour and 2 or 3 for a range
    // starting at first.
    int count = static_cast<int>(rng() % 4);  // 0: no clusters, 1: single, 2-3: range
    int first = static_cast<int>(rng() % 6);
    // The row order of the Dib is chosen at random as well, which must not change the result.
    DibPtr d = kvtest::makeDib8(w, h, px, rng() & 1);
    Bytes s = pack(d.get(), t, first, count);
    ASSERT_EQ(codeOf([&] { rleCheck(s.data(), s.size(), nullptr); }), 0);
    std::vector<int> img;
    ASSERT_TRUE(rleref::decode(s.data(), s.size(), t, img));
    ASSERT_TRUE(std::equal(img.begin(), img.end(), px.begin()));
    rleref::Header hd = rleref::header(s.data());
    int x0 = w, x1 = -1, y0 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (px[static_cast<size_t>(y) * w + x] != t) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          if (y0 < 0) y0 = y;
          y1 = y;
        }
    // With no opaque pixel the sprite is the bare header and x holds the image width.
    if (y0 < 0) {
      EXPECT_EQ(s.size(), 22u);
      EXPECT_EQ(hd.x, w);
      return;
    }
    EXPECT_EQ((std::vector<int>{hd.x, hd.y, hd.w, hd.h}),
              (std::vector<int>{x0, y0, x1 - x0 + 1, y1 - y0 + 1}));
    auto isCluster = [&](int v) { return count > 0 && v >= first && v < first + count; };
    // Tokens start after the header and the 2-byte index entries; each row must begin exactly
    // where the previous one ended.
    size_t pos = 22 + 2 * hd.n;
    for (int r = 0; r < hd.h; ++r) {
      ASSERT_EQ(rleref::rowStart(s.data(), r), pos) << "row " << r;
      pos = rleref::walkRow(s.data(), pos, s.size(), hd.w, [&](const rleref::Token& tk) {
        // With a range, no repeat may carry a cluster colour.
        if (tk.kind == 'r' && count > 1) {
          EXPECT_FALSE(isCluster(tk.data[0]));
        }
        if (tk.kind == 'l') {
          int cl = 0;
          for (int k = 0; k < tk.count; ++k) cl += isCluster(tk.data[k]) ? 1 : 0;
          // With a single colour, cluster pixels are written as repeats, so no literal may hold
          // one; with a range, a literal holds only cluster pixels or none.
          if (count == 1) {
            EXPECT_EQ(cl, 0);
          } else if (count > 1) {
            EXPECT_TRUE(cl == 0 || cl == tk.count);
          }
        }
      });
    }
  };
  for (int w : widths)
    for (int h : heights)
      for (int style = 0; style < 4; ++style) run(w, h, style);
  // Wide sprites, where the index entries reach past a u16.
  for (int w : {3000, 5000}) run(w, 40, 1);
}

TEST(RlePack, TransparentColourOutsideThePalette) {
  // No index equals it: every pixel is opaque, zeros included.
  DibPtr d = dibOfRows({{0, 0, 1}, {0, 0, 0}});
  // Neither 300 nor -1 matches any 8-bit index, so the whole 3 x 2 image is the box: the first row
  // is a literal of 0 0 1, the second a repeat of three 0s.
  EXPECT_EQ(tokensOf(pack(d.get(), 300)), (Bytes{0x83, 0, 0, 1, 0xC3, 0}));
  EXPECT_EQ(tokensOf(pack(d.get(), -1)), (Bytes{0x83, 0, 0, 1, 0xC3, 0}));
}

TEST(RlePack, RowOrderOfTheDibDoesNotMatter) {
  std::mt19937 rng(5);
  Bytes px(40 * 20);
  for (auto& p : px) p = static_cast<uint8_t>(rng() % 3);
  // The same pixels stored bottom-up and top-down must pack to identical bytes.
  DibPtr up = kvtest::makeDib8(40, 20, px), down = kvtest::makeDib8(40, 20, px, true);
  EXPECT_EQ(pack(up.get()), pack(down.get()));
}

TEST(RlePack, BoxesBeyondTheStoredFieldsAndOtherDepthsAreRefused) {
  // A full image wider than the i16 fields is fine while the box fits them.
  Bytes row = rep(40000, 0);
  row[0] = 3;
  DibPtr ok = kvtest::makeDib8(40000, 1, row);
  Bytes s = pack(ok.get());
  // The image width is kept as a u32, while the box width at byte 18 is an i16 and here only 1.
  EXPECT_EQ(kv::getU32(&s[4]), 40000u);
  EXPECT_EQ(kv::getI16(&s[18]), 1);
  row[0] = 0;
  // An opaque pixel at column 35000 puts the box x beyond the i16 range, so packing is refused and
  // the output stays null.
  row[35000] = 3;
  DibPtr far = kvtest::makeDib8(40000, 1, row);
  RleSprite* out = nullptr;
  EXPECT_EQ(codeOf([&] { rlePack(&out, far.get(), nullptr, 0); }), ERR_PARAM);
  EXPECT_EQ(out, nullptr);
  DibPtr empty = kvtest::makeDib8(40000, 1, rep(40000, 0));
  // An empty 40000-wide image would store x = 40000, which does not fit either.
  EXPECT_EQ(codeOf([&] { rlePack(&out, empty.get(), nullptr, 0); }), ERR_PARAM);
  DibPtr d16 = kvtest::makeRandomDib(4, 4, 16, false, true, 1);
  EXPECT_EQ(codeOf([&] { rlePack(&out, d16.get(), nullptr, 0); }), DIB_ERR_DEPTH);
  // Without a frame the code comes back and the output stays null.
  EXPECT_EQ(rlePack(&out, d16.get(), nullptr, 0), DIB_ERR_DEPTH);
  EXPECT_EQ(out, nullptr);
}

TEST(ImgDibToSpr, PicksThePackerAndSwallowsErrors) {
  DibPtr d = dibOfRows({{16, 16, 16, 17}});
  // The last argument picks the form: 0 packs plainly, 1 treats 16 as a single cluster colour and
  // 2 makes 16 and 17 a range.
  RleSpritePtr plain(imgDibToSpr(d.get(), 0, 16, 0));
  EXPECT_EQ(tokensOf(bytesOf(plain.get())), (Bytes{0xC3, 16, 0x81, 17}));
  RleSpritePtr single(imgDibToSpr(d.get(), 0, 16, 1));
  EXPECT_EQ(rleClusterMode(rleBytes(single.get())[13]), 2);
  RleSpritePtr range(imgDibToSpr(d.get(), 0, 16, 2));
  // In range mode both 16 and 17 are cluster pixels, so the three 16s are not repeated but join 17
  // in one literal.
  EXPECT_EQ(tokensOf(bytesOf(range.get())), (Bytes{0x84, 16, 16, 16, 17}));
  // Inside an outer frame too, an error becomes null rather than a raise.
  DibPtr d16 = kvtest::makeRandomDib(4, 4, 16, false, true, 1);
  // A non-null starting value shows that the call itself writes null on failure.
  RleSprite* s = reinterpret_cast<RleSprite*>(1);
  EXPECT_EQ(codeOf([&] { s = imgDibToSpr(d16.get(), 0, 0, 0); }), 0);
  EXPECT_EQ(s, nullptr);
}

TEST(RleReplaceColor, ChangesIndicesNotSkipCounts) {
  // Row 0: 5, then five transparent (a skip of 5), then 6 5 5 5: 0x81 5, 0x05, 0x81 6, 0xC3 5.
  DibPtr d = dibOfRows({{5, 0, 0, 0, 0, 0, 6, 5, 5, 5}, {5, 6, 5, 6, 5, 6, 5, 6, 5, 6}});
  RleSprite* raw = nullptr;
  rlePack(&raw, d.get(), nullptr, 0);
  RleSpritePtr s(raw);
  rleReplaceColor(s.get(), 5, 9);
  // The skip of 5 keeps its byte although it equals the replaced index; only pixel values change,
  // including the second row's literal of 10 (0x8A).
  EXPECT_EQ(tokensOf(bytesOf(s.get())),
            (Bytes{0x81, 9, 0x05, 0x81, 6, 0xC3, 9, 0x8A, 9, 6, 9, 6, 9, 6, 9, 6, 9, 6}));
}

// A sprite with every kind of token and an index entry for a missing row, for the check.
Bytes checkBase() {
  std::vector<Bytes> rows;
  // The sprite's width is 20, so row 0 ends in a skip of 17; rows 1 to 30 are each a repeat of
  // twenty 4s.
  rows.push_back(cat({{1, 2, 3}, rep(17, 0)}));  // 0x83 1 2 3, 0x11
  for (int r = 1; r < 31; ++r) rows.push_back(rep(20, 4));
  rows.push_back(cat({rep(19, 0), {9}}));  // 0x13, 0x81 9
  return packRows(rows);
}

TEST(RleCheck, RefusesEveryKindOfDamage) {
  const Bytes base = checkBase();
  // 32 rows give two index entries, the second zero for the missing row 32.
  ASSERT_EQ(rleIndexCount(base[13]), 2);
  ASSERT_EQ(kv::getU16(&base[24]), 0);
  // The first token follows the 22 header bytes and the two 2-byte index entries.
  const size_t tok = 26;  // first token
  ASSERT_EQ(base[tok], 0x83);
  ASSERT_EQ(base[tok + 4], 0x11);
  uint32_t size = 0;
  EXPECT_EQ(codeOf([&] { rleCheck(base.data(), base.size(), &size); }), 0);
  EXPECT_EQ(size, base.size());

  // Each damage changes one thing in a copy of the good sprite: header fields, the box against the
  // image, index entries, or a token that breaks a row. A skip of 18 after three pixels runs to 21
  // in a box 20 wide, and 0xBF near the end asks for 63 bytes that are not there.
  struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
  } damages[] = {
      {"size beyond the length", [](Bytes& b) { b.pop_back(); }},
      {"size below the header", [](Bytes& b) { kv::putU32(b.data(), 21); }},
      {"tokens beyond the size", [](Bytes& b) { kv::putU32(b.data(), kv::getU32(b.data()) - 1); }},
      {"bytes after the last row",
       [](Bytes& b) {
         b.push_back(0x01);
         kv::putU32(b.data(), static_cast<uint32_t>(b.size()));
       }},
      {"mark", [](Bytes& b) { b[12] = 0x81; }},
      {"layout high bits", [](Bytes& b) { b[13] |= 0x20; }},
      {"cluster mode 3", [](Bytes& b) { b[13] |= 3; }},
      {"negative x", [](Bytes& b) { kv::putI16(&b[14], -1); }},
      {"box right of the image", [](Bytes& b) { kv::putU32(&b[4], 19); }},
      {"box below the image", [](Bytes& b) { kv::putU32(&b[8], 31); }},
      {"zero width with rows", [](Bytes& b) { kv::putI16(&b[18], 0); }},
      {"index entry off by one", [](Bytes& b) { kv::putU16(&b[22], kv::getU16(&b[22]) + 1); }},
      {"index entry for a missing row", [](Bytes& b) { kv::putU16(&b[24], 5); }},
      {"literal of 0", [tok](Bytes& b) { b[tok] = 0x80; }},
      {"0x00 inside a row", [tok](Bytes& b) { b[tok + 4] = 0x00; }},
      {"run past the box width", [tok](Bytes& b) { b[tok + 4] = 0x12; }},
      {"literal past the size", [](Bytes& b) { b[b.size() - 2] = 0xBF; }},
  };
  for (const auto& dmg : damages) {
    SCOPED_TRACE(dmg.what);
    Bytes b = base;
    dmg.apply(b);
    EXPECT_EQ(codeOf([&] { rleCheck(b.data(), b.size(), nullptr); }), ERR_INVDATA);
  }
  // A length of 21 is below the 22-byte header, whatever the bytes say.
  EXPECT_EQ(codeOf([&] { rleCheck(base.data(), 21, nullptr); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] { rleCheck(nullptr, 0, nullptr); }), ERR_INVDATA);
}

TEST(RleCheck, AcceptsWholeTransparentRowsAndRibbons) {
  // Written by hand: 2 x 3 box with a middle row given as 0x00.
  const Bytes s = {29, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 2, 0, 3, 0,
                   0x81, 7, 0x01, 0x00, 0x82, 7, 8};
  EXPECT_EQ(codeOf([&] { rleCheck(s.data(), s.size(), nullptr); }), 0);
  std::vector<int> img;
  ASSERT_TRUE(rleref::decode(s.data(), s.size(), 0, img));
  // The 0x01 skip ends row 0 and 0x00 stands for the whole middle row, which decodes as
  // transparent 0s.
  EXPECT_EQ(img, (std::vector<int>{7, 0, 0, 0, 7, 8}));
  // Three sprites back to back; a fourth is not there.
  Bytes ribbon = cat({s, checkBase(), s});
  // A ribbon is sprites placed back to back, each found through its leading size; the count must
  // match what the bytes hold, and cutting one byte breaks the last sprite.
  EXPECT_EQ(codeOf([&] { rleCheckRibbon(ribbon.data(), ribbon.size(), 3); }), 0);
  EXPECT_EQ(codeOf([&] { rleCheckRibbon(ribbon.data(), ribbon.size(), 4); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] { rleCheckRibbon(ribbon.data(), ribbon.size() - 1, 3); }), ERR_INVDATA);
}

}  // namespace
