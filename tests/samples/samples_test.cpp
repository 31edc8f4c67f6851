// The sample media project: respak32 compiles it, uses every statement of the language in it,
// and two runs write the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample.h"
#include "tests/support/testutil.h"

namespace {

TEST(Sample, CompilesTwiceToTheSameBytes) {
  kvtest::TempDir a, b;
  ASSERT_EQ(kvtest::compileSample(a.path(), "/D"), 0) << kvtest::readFile(a.file("respak32.err"));
  ASSERT_EQ(kvtest::compileSample(b.path(), "/D"), 0) << kvtest::readFile(b.file("respak32.err"));
  for (const char* f : {"SAMPLE.NVD", "SAMPLE.NVX"}) {
    const auto first = kvtest::readBytes(a.file(f));
    EXPECT_FALSE(first.empty()) << f;
    EXPECT_TRUE(first == kvtest::readBytes(b.file(f))) << f << " differs between two runs";
  }
  const std::string listing = kvtest::readFile(a.file("SAMPLE.LGM"));
  EXPECT_NE(listing.find("Total records = "), std::string::npos);
  EXPECT_EQ(listing, kvtest::readFile(b.file("SAMPLE.LGM")));
}

}  // namespace
