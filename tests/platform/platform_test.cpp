/*
 * Covers three low-level helpers. The byte helpers read and write little-endian integers, and a
 * range check must not overflow. sysErrToCode and sysErrForPath turn errno values into
 * message-table numbers. StringTable loads numbered quoted texts, reports malformed lines with
 * their file name and line, and checks each text's printf conversions against the arguments a
 * caller passes.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/bytes.h"
#include "platform/strtable.h"
#include "platform/syserr.h"
#include "tests/support/testutil.h"

namespace {

TEST(Bytes, LittleEndianFields) {
  unsigned char b[8] = {};
  // The least significant byte goes first, so 0x11223344 is stored as 44 33 22 11.
  kv::putU32(b, 0x11223344);
  kv::putU16(b + 4, 0xA1B2);
  EXPECT_EQ(b[0], 0x44);
  EXPECT_EQ(b[3], 0x11);
  EXPECT_EQ(b[4], 0xB2);
  EXPECT_EQ(kv::getU32(b), 0x11223344u);
  // 0xA1B2 is 41394, and read as a signed 16-bit value it becomes 41394 − 65536 = −24142.
  EXPECT_EQ(kv::getI16(b + 4), static_cast<int16_t>(0xA1B2));
  kv::putI32(b, -5);
  EXPECT_EQ(kv::getI32(b), -5);
  // An offset of 4 with a length of 4 ends exactly at 8 and passes, while 5 + 4 = 9 overruns the
  // buffer.
  EXPECT_TRUE(kv::rangeInside(4, 4, 8));
  EXPECT_FALSE(kv::rangeInside(5, 4, 8));
  // Even with a length of 0, an offset past the end is rejected.
  EXPECT_FALSE(kv::rangeInside(9, 0, 8));
  // 4 + UINT64_MAX wraps around to 3, so the check must fail without relying on that sum.
  EXPECT_FALSE(kv::rangeInside(4, UINT64_MAX, 8));
}

// ENOENT gives 2 for a file but 3 when the folder flag is set, and ENOTDIR always gives 3; several
// errno values share one code, for example EACCES, EPERM and EROFS all give 5.
TEST(SysErr, MapsToTheMessageTableNumbers) {
  struct {
    int err;
    bool folder;
    int code;
  } cases[] = {{0, false, 0},        {ENOENT, false, 2}, {ENOENT, true, 3},  {ENOTDIR, false, 3},
               {EMFILE, false, 4},   {ENFILE, false, 4}, {EACCES, false, 5}, {EPERM, false, 5},
               {EROFS, false, 5},    {EWOULDBLOCK, false, 32}, {EBUSY, false, 32},
               {ENOSPC, false, -18}, {EIO, false, -253}};
  for (const auto& c : cases) EXPECT_EQ(kv::sysErrToCode(c.err, c.folder), c.code) << c.err;
  kvtest::TempDir dir;
  // sysErrForPath chooses between the two ENOENT codes by looking at the path: the file is missing
  // in an existing folder (2), or its folder is missing too (3).
  EXPECT_EQ(kv::sysErrForPath(ENOENT, dir.file("missing").c_str()), 2);
  EXPECT_EQ(kv::sysErrForPath(ENOENT, dir.file("nofolder/missing").c_str()), 3);
}

TEST(StringTable, ParsesQuotedTextsWithEscapes) {
  kv::StringTable t;
  std::string err;
  ASSERT_TRUE(t.loadText("# comment\n\n7505 \"Invalid data \"\n1 \"a\\\"b\\\\c\\nd\"\r\n-3\t\"neg\"\n",
                         "mem", &err))
      << err;
  EXPECT_EQ(*t.find(7505), "Invalid data ");
  EXPECT_EQ(*t.find(1), "a\"b\\c\nd");
  EXPECT_EQ(*t.find(-3), "neg");
  EXPECT_EQ(t.find(2), nullptr);
  EXPECT_EQ(t.size(), 3u);
}

// Each message has the form "name:line: text", where the name is the one passed to loadText.
TEST(StringTable, ReportsMalformedLinesWithTheirNumber) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"1 \"ok\"\nx \"bad\"\n", "f:2: expected a string number"},
      {"1 bad\n", "f:1: expected a quoted text"},
      {"1 \"open\n", "f:1: text not closed by a quote"},
      {"1 \"a\" junk\n", "f:1: unexpected characters after the text"},
      {"1 \"a\\q\"\n", "f:1: unknown escape \\q"},
      {"1 \"a\"\n1 \"b\"\n", "f:2: string 1 is defined twice"},
  };
  for (const auto& c : cases) {
    kv::StringTable t;
    // String 9 is loaded first so the test can show that a failed load leaves the earlier contents
    // in place.
    t.loadText("9 \"kept\"", "f", nullptr);
    std::string err;
    // The last case fails on a duplicate within the same text, at its second line.
    EXPECT_FALSE(t.loadText(c.text, "f", &err));
    EXPECT_EQ(err, c.error);
    EXPECT_NE(t.find(9), nullptr);  // a failed load changes nothing
  }
}

TEST(StringTable, FormatsAreCheckedAgainstTheirArguments) {
  kv::StringTable t;
  // "%%" is a literal percent sign and not a conversion, so string 1 uses only "ds".
  ASSERT_TRUE(t.loadText("1 \"%d of %s, 100%%\"\n2 \"%5.2f\"\n", "f", nullptr));
  std::string err;
  EXPECT_TRUE(t.checkFormat(1, "ds", &err));
  EXPECT_FALSE(t.checkFormat(1, "s", &err));
  EXPECT_EQ(err, "string 1 uses the conversions \"ds\" where \"s\" are expected");
  EXPECT_TRUE(t.checkFormat(2, "f", &err));
  // A missing string passes any check, because it is shown as empty text.
  EXPECT_TRUE(t.checkFormat(3, "d", &err));  // missing texts are shown empty
  // Flags, width and the 'l' modifier are dropped, leaving the letter 'x'; a '*' width takes an
  // argument of its own, so it adds '*' before 'd'.
  EXPECT_EQ(kv::formatConversions("%-08lx %*d %%"), "x*d");
  // Positional conversions are listed in argument order.
  EXPECT_EQ(kv::formatConversions("%3$s:%1$d: %2$-5s"), "dss");
  // Argument slot 1 is never used and slot 2 is used twice, so each of them is reported as '?'.
  EXPECT_EQ(kv::formatConversions("%2$s %2$s"), "??");  // 1 unused, 2 twice
  EXPECT_EQ(kv::formatConversions("%3$d"), "??d");
}

TEST(StringTable, LoadsFromTheEnvironmentPath) {
  std::string err;
  // Needs the test environment to provide a string table that contains string 7505.
  ASSERT_TRUE(kv::loadStringTable(&err)) << err;
  ASSERT_NE(kv::stringTable().find(7505), nullptr);
  EXPECT_EQ(*kv::stringTable().find(7505), "Invalid data ");
}

}  // namespace
