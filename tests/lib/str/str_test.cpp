/*
 * Tests the string helpers through tables of inputs. excRun runs each call and gives back 0 or the
 * raised code, so a failure and the position it leaves behind are checked together.
 */
#include "lib/str/str.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "lib/exc/exc.h"
#include "platform/strtable.h"

namespace {

TEST(StrToDbl, Table) {
  struct {
    const char* text;
    int start;
    int code;      // 0, -4 or -60
    double value;  // when code is 0
    // Per the table, this is 0 only for plain digit strings the integer path holds: 2147483629
    // gives 0, while 2147483630 gives 1.
    int real;
    int end;       // position afterwards
  } cases[] = {
      {"  -12.5e1x", 0, 0, -125.0, 1, 9},
      {"3000000000", 0, 0, 3.0e9, 1, 10},
      {"2147483629", 0, 0, 2147483629.0, 0, 10},
      {"2147483630", 0, 0, 2147483630.0, 1, 10},  // the tenth digit spills over
      {"0000000000000000000042", 0, 0, 42.0, 0, 22},  // zeros fill no accumulator
      {"12345678901234567890123", 0, 0, 1.234567890123456789e22, 1, 23},
      {"0.1234567890123456789012345", 0, 0, 0.1234567890123456789, 1, 27},
      {"0.3", 0, 0, 0.3, 1, 3},  // rounded correctly, not 3 × 0.1
      {"5.", 0, 0, 5.0, 1, 2},
      {"1.2.3", 0, 0, 1.2, 1, 3},
      {"+7;", 0, 0, 7.0, 0, 2},
      {"1e+5", 0, 0, 1e5, 1, 4},
      {"x=42;", 2, 0, 42.0, 0, 4},
      {"1e308", 0, 0, 1e308, 1, 5},
      {"1e-400", 0, 0, 0.0, 1, 6},        // below the smallest normal double: 0
      {"1234e-310", 0, 0, 1.234e-307, 1, 9},
      {"12e", 0, ERR_NOTFOUND, 0, 0, 0},
      {"1e-", 0, ERR_NOTFOUND, 0, 0, 0},
      {".", 0, ERR_NOTFOUND, 0, 0, 0},
      {"-", 0, ERR_NOTFOUND, 0, 0, 0},
      {"", 0, ERR_NOTFOUND, 0, 0, 0},
      {"ab1", 1, ERR_NOTFOUND, 0, 0, 1},
      {"1e309x", 0, ERR_RANGE, 0, 0, 5},
      {"10e308", 0, ERR_RANGE, 0, 0, 6},
      {"1.7976931348623157e308", 0, ERR_RANGE, 0, 0, 22},  // the largest double itself
      {"1e99999", 0, ERR_RANGE, 0, 0, 7},
  };
  for (const auto& c : cases) {
    // Presetting real to -1 makes a success that never writes it fail the compare.
    int pos = c.start, real = -1;
    double v = 0;
    int code = excRun([&] { v = strToDbl(c.text, &pos, &real); });
    EXPECT_EQ(code, c.code) << c.text;
    // The position is checked on errors too: "1e309x" stops at 5, before the x.
    EXPECT_EQ(pos, c.end) << c.text;
    // On a raise, v keeps 0 and real may be unwritten, so only successes compare them.
    if (c.code == 0) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(real, c.real) << c.text;
    }
  }
}

// Dropped digits still scale the value. 401 digits overflow and raise, leaving the position at
// their end; 301 digits give 1e300, with null position and flag pointers.
TEST(StrToDbl, ManyDroppedDigitsBeforeThePointOverflow) {
  std::string big = "1" + std::string(400, '0');
  int pos = 0;
  EXPECT_EQ(excRun([&] { strToDbl(big.c_str(), &pos, nullptr); }), ERR_RANGE);
  EXPECT_EQ(pos, 401);
  std::string fine = "1" + std::string(300, '0');
  double v = 0;
  EXPECT_EQ(excRun([&] { v = strToDbl(fine.c_str(), nullptr, nullptr); }), 0);
  EXPECT_DOUBLE_EQ(v, 1e300);
}

// Digits end at the first character outside the radix, so "1F" in base 10 reads 1. An overflow
// raises only after every digit is consumed.
TEST(StrToBin, Table) {
  struct {
    const char* text;
    unsigned radix;
    int code;
    uint32_t value;
    int end;
  } cases[] = {
      {"1F", 16, 0, 31, 2},
      {"1F", 10, 0, 1, 1},
      {"G", 16, ERR_NOTFOUND, 0, 0},
      {"  101x", 2, 0, 5, 5},
      {"1012", 2, 0, 5, 3},
      {"777", 8, 0, 511, 3},
      {"ffffffff", 16, 0, 0xFFFFFFFFu, 8},
      {"100000000", 16, ERR_RANGE, 0xFFFFFFFFu, 9},
      {"4294967296", 10, ERR_RANGE, 0xFFFFFFFFu, 10},
      {"4294967295", 10, 0, 0xFFFFFFFFu, 10},
  };
  for (const auto& c : cases) {
    int pos = 0;
    uint32_t v = 0;
    int code = excRun([&] { v = strToBin(c.text, &pos, c.radix); });
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
    if (c.code == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // Without a frame the overflow still gives the saturated value.
  EXPECT_EQ(strToBin("100000000", nullptr, 16), 0xFFFFFFFFu);
}

// bitChange sets the mask bits with mode 1, clears them with 0 and flips them with 2 or -7 (0xF0 ^
// 0x11 = 0xE1); it keeps 16 bits.
TEST(StrSmall, UpperCopyAndBitChange) {
  char out[16];
  EXPECT_STREQ(strUpperCopy(out, "abc\xE9z_1"), "ABC\xE9Z_1");
  EXPECT_EQ(bitChange(0x00F0, 0x0F, 1), 0xFF);
  EXPECT_EQ(bitChange(0x00FF, 0x0F, 0), 0xF0);
  EXPECT_EQ(bitChange(0x00F0, 0x11, 2), 0xE1);
  EXPECT_EQ(bitChange(0x00F0, 0x11, -7), 0xE1);
  EXPECT_EQ(bitChange(0x1FFFF, 0, 1), 0xFFFF);
}

TEST(StrLoad, RotatesThroughItsBuffer) {
  kv::StringTable table;
  std::string error;
  std::string big(2000, 'x'), huge(2048, 'y');
  ASSERT_TRUE(table.loadText("1 \"" + big + "\"\n2 \"" + huge + "\"\n3 \"short\"\n", "t", &error))
      << error;
  EXPECT_STREQ(strLoad(3, &table), "short");
  EXPECT_STREQ(strLoad(2, &table), "");  // 2048 bytes or more: empty
  EXPECT_STREQ(strLoad(99, &table), "");
  // Find the buffer start: the first text placed after a wrap.
  const char* prev = strLoad(1, &table);
  const char* start = strLoad(1, &table);
  if (start > prev) start = strLoad(1, &table);
  ASSERT_LT(start, prev);
  const char* second = strLoad(1, &table);
  const char* third = strLoad(1, &table);
  // Each copy takes 2000 bytes plus a NUL. A third does not fit after the second, so it lands on
  // the first.
  EXPECT_EQ(second, start + 2001);
  EXPECT_EQ(third, start);
  EXPECT_EQ(std::string(third), big);
}

// Only one trailing slash is removed, and a bare drive or an empty path is left as it is.
TEST(StrPath, SlashEndings) {
  struct {
    const char *in, *added, *removed;
  } cases[] = {
      {"D:", "D:", "D:"},           {"D:\\dir", "D:\\dir/", "D:\\dir"},
      {"dir/", "dir/", "dir"},      {"dir\\", "dir\\", "dir"},
      {"", "", ""},                 {"a//", "a//", "a/"},
      {"maps", "maps/", "maps"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathAddSlash(c.in), c.added) << c.in;
    EXPECT_EQ(pathNoSlash(c.in), c.removed) << c.in;
  }
}

}  // namespace
