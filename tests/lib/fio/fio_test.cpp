#include "lib/fio/fio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "tests/support/testutil.h"

namespace {

using Lines = std::vector<std::string>;

Lines readFileLines(const std::string& path) {
  Lines out;
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  std::string line;
  long n;
  while ((n = fReadLine(f, line)) >= 0) {
    EXPECT_EQ(static_cast<size_t>(n), line.size());
    out.push_back(line);
  }
  EXPECT_EQ(fReadLine(f, line), -1);  // stays at the end
  EXPECT_EQ(fClose(f), 0);
  return out;
}

Lines readTextLines(std::string_view text) {
  Lines out;
  size_t pos = 0;
  std::string line;
  while (textReadLine(text, pos, line) >= 0) out.push_back(line);
  EXPECT_EQ(textReadLine(text, pos, line), -1);
  return out;
}

// The same rules from a file and from memory.
TEST(ReadLine, LineEndsCtrlZNulAndBom) {
  using namespace std::string_literals;
  struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"a\r\nb\nc", {"a", "b", "c"}},  // CRLF, LF, last line without newline
      {"a\n\nb\n", {"a", "", "b"}},
      {"\n", {""}},
      {"", {}},
      {"abc\x1A" "def\nmore\n", {"abc"}},  // Ctrl-Z ends the file
      {"abc\n\x1Arest\n", {"abc"}},
      {"\x1A", {}},
      {"x\0y\r\n"s, {"x\0y"s}},            // no byte is lost, NUL included
      {"\xEF\xBB\xBFhead\n\xEF\xBB\xBFkept\n", {"head", "\xEF\xBB\xBFkept"}},
      {"a\rb\nc\r", {"a\rb", "c\r"}},      // only a CR before the LF is a line end
  };
  kvtest::TempDir dir;
  for (const auto& c : cases) {
    std::string path = dir.file("t.txt");
    kvtest::writeFile(path, c.text);
    EXPECT_EQ(readFileLines(path), c.lines) << c.text;
    EXPECT_EQ(readTextLines(c.text), c.lines) << c.text;
  }
}

// Every length around the reader's buffer sizes comes back whole, and so does a long line.
TEST(ReadLine, LinesHaveNoLengthLimit) {
  Lines expected;
  std::string text;
  for (size_t n = 0; n <= 300; ++n) {
    expected.push_back(std::string(n, static_cast<char>('a' + n % 26)));
    text += expected.back() + (n % 2 ? "\r\n" : "\n");
  }
  for (size_t n : {1023u, 1024u, 1025u, 4095u, 4096u, 4097u, 3000000u}) {
    expected.push_back(std::string(n, 'q'));
    text += expected.back() + "\n";
  }
  kvtest::TempDir dir;
  kvtest::writeFile(dir.file("long.txt"), text);
  EXPECT_EQ(readFileLines(dir.file("long.txt")), expected);
  EXPECT_EQ(readTextLines(text), expected);
}

TEST(ReadLine, ErrorsRaise) {
  kvtest::TempDir dir;
  FILE* f = std::fopen(dir.file("w.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::string line;
  EXPECT_EQ(excRun([&] { fReadLine(f, line); }), ERR_READ);  // a stream that cannot be read
  EXPECT_EQ(fClose(f), 0);
  EXPECT_EQ(fClose(nullptr), 0);

  FILE* full = std::fopen("/dev/full", "w");
  if (full != nullptr) {
    std::fputs("lost", full);
    EXPECT_EQ(excRun([&] { fClose(full); }), ERR_IO);  // the flush at close fails
  }
}

}  // namespace
