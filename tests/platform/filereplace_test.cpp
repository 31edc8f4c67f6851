// Replacing files whole: the old file stays until the new one is complete, links stay links, and
// permission bits carry over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/filereplace.h"
#include "tests/support/testutil.h"

namespace {

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

size_t entries(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().empty() ? 0 : 1;
  return n;
}

TEST(FileReplace, TheOldFileStaysUntilTheNewOneIsCommitted) {
  kvtest::TempDir dir;
  std::string target = dir.file("a.bin");
  kvtest::writeFile(target, "old");
  ::chmod(target.c_str(), 0640);
  {
    kv::FileReplace out;
    ASSERT_EQ(out.open(target, 0666, true), 0);
    ASSERT_EQ(out.write("new contents", 12), 0);
    EXPECT_EQ(kvtest::readFile(target), "old");
    EXPECT_EQ(entries(dir.path()), 2u);
  }  // abandoned: the temporary goes, the old file stays
  EXPECT_EQ(kvtest::readFile(target), "old");
  EXPECT_EQ(entries(dir.path()), 1u);

  kv::FileReplace out;
  ASSERT_EQ(out.open(target, 0666, true), 0);
  ASSERT_EQ(out.write("new", 3), 0);
  ASSERT_EQ(out.commit(), 0);
  EXPECT_EQ(kvtest::readFile(target), "new");
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(FileReplace, NewFilesLinksAndFailures) {
  kvtest::TempDir dir;
  mode_t mask = ::umask(022);
  kv::FileReplace a;
  ASSERT_EQ(a.open(dir.file("new.bin"), 0666, true), 0);
  ASSERT_EQ(a.commit(), 0);
  EXPECT_EQ(modeOf(dir.file("new.bin")), 0644u);
  kv::FileReplace b;
  ASSERT_EQ(b.open(dir.file("private"), 0600, false), 0);
  ASSERT_EQ(b.commit(), 0);
  EXPECT_EQ(modeOf(dir.file("private")), 0600u);
  ::umask(mask);

  // A link keeps pointing at the file, which gets the new contents.
  kvtest::writeFile(dir.file("real"), "old");
  ASSERT_EQ(::symlink("real", dir.file("link").c_str()), 0);
  kv::FileReplace c;
  ASSERT_EQ(c.open(dir.file("link"), 0666, true), 0);
  ASSERT_EQ(c.write("new", 3), 0);
  ASSERT_EQ(c.commit(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(kvtest::readFile(dir.file("real")), "new");

  // A folder that does not exist; a rename that cannot happen (the target is a folder).
  kv::FileReplace d;
  EXPECT_EQ(d.open(dir.file("none/x.bin"), 0666, true), ENOENT);
  std::filesystem::create_directory(dir.file("folder"));
  kvtest::writeFile(dir.file("folder/inside"), "x");
  {
    kv::FileReplace e;
    ASSERT_EQ(e.open(dir.file("folder"), 0666, true), 0);
    EXPECT_NE(e.commit(), 0);
  }
  EXPECT_EQ(entries(dir.path()), 5u);  // new.bin, private, real, link, folder: nothing left over
}

}  // namespace
