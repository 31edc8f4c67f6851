/*
 * Checks lexCmpCase and lexCmpNoCase on string pairs. Bytes compare as unsigned, and only ASCII
 * letters fold, to upper case, since "_" then sorts after "a".
 */
#include "lib/str/lexcmp.h"

#include <gtest/gtest.h>

namespace {

// Reduces any difference to -1, 0 or 1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(LexCmp, ByteOrderAndAsciiFolding) {
  struct {
    const char *a, *b;
    int cased, folded;
  } cases[] = {
      {"abc", "abc", 0, 0},     {"ABC", "abc", -1, 0},   {"B", "AB", 1, 1},
      {"a", "ab", -1, -1},      {"\xE9", "a", 1, 1},     {"_", "a", -1, 1},
      {"while", "WHILE", 1, 0}, {"\xE9", "\xC9", 1, 1},  {"", "", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(lexCmpCase(c.a, c.b)), c.cased) << c.a << " " << c.b;
    EXPECT_EQ(sign(lexCmpNoCase(c.a, c.b)), c.folded) << c.a << " " << c.b;
  }
}

}  // namespace
