// Replacing files whole: the old file stays until the new one is complete, whether the process
// dies or the power goes; links stay links, permission bits carry over, failed syncs are told.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "platform/filereplace.h"
#include "platform/filesync.h"
#include "tests/support/powercut.h"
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

// A file made fresh beside the user's files, and a log appended to: whatever link has the name
// is replaced and its target left as it was; a file of its own is appended to; a pipe is refused
// (never renamed over).
TEST(FileReplace, FreshFilesReplaceLinksAndLogsAppendOnlyToTheirOwn) {
  enum class Was { Nothing, Own, SymLink, HardLink, Pipe };
  struct Case {
    Was was;
    bool append;
    bool refused;
    const char* text;  // what the name holds after "new" was written
  } cases[] = {
      {Was::Nothing, false, false, "new"},  {Was::Own, false, false, "new"},
      {Was::SymLink, false, false, "new"},  {Was::HardLink, false, false, "new"},
      {Was::Nothing, true, false, "new"},   {Was::Own, true, false, "oldnew"},
      {Was::SymLink, true, false, "new"},   {Was::HardLink, true, false, "new"},
      {Was::Pipe, true, true, ""},      {Was::Pipe, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.was)) + (c.append ? " appended" : " fresh"));
    kvtest::TempDir dir;
    const std::string name = dir.file("out.log"), victim = dir.file("victim");
    kvtest::writeFile(victim, "old");
    if (c.was == Was::Own) kvtest::writeFile(name, "old");
    if (c.was == Was::SymLink) std::filesystem::create_symlink(victim, name);
    if (c.was == Was::HardLink) std::filesystem::create_hard_link(victim, name);
    if (c.was == Was::Pipe) {
      ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    }
    int fd = c.append ? kv::fileOpenAppendOwn(name) : kv::fileCreateFresh(name);
    if (c.refused) {
      EXPECT_EQ(fd, -1);
      struct stat st {};
      EXPECT_TRUE(::lstat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
      continue;
    }
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(kvtest::readFile(name), c.text);
    EXPECT_EQ(kvtest::readFile(victim), "old");
    struct stat st {};
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1);
    EXPECT_EQ(entries(dir.path()), 2u);  // no temporary left
  }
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

// Every disk a power cut during a replacement could leave holds the old file or the new one,
// whole (a new target: none or the new one); once the replacement is done, the new one.
TEST(FileReplace, EveryPowerCutLeavesTheOldFileOrTheNewOneWhole) {
  const std::string older(3000, 'o'), newer = std::string(6000, 'n') + "end";
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "over an old file" : "a new file");
    kvtest::TempDir dir, disks;
    if (existed) kvtest::writeFile(dir.file("a.cfg"), older);
    kvtest::PowerCut rec(dir.path());
    kv::FileReplace out;
    ASSERT_EQ(out.open(dir.file("a.cfg"), 0644, false), 0);
    ASSERT_EQ(out.write(newer.data(), 2000), 0);
    ASSERT_EQ(out.write(newer.data() + 2000, newer.size() - 2000), 0);
    ASSERT_EQ(out.commit(), 0);
    rec.stop();
    const size_t n = rec.events();
    std::mt19937 rng(5);
    for (size_t cut = 0; cut <= n; ++cut)
      for (int subset = 0; subset < 20; ++subset) {
        rec.disk(cut, rng, disks.path());
        std::string path = disks.file("a.cfg");
        bool there = kvtest::fileExists(path);
        std::string got = there ? kvtest::readFile(path) : "";
        bool ok = cut == n ? got == newer
                           : (there ? got == newer || (existed && got == older) : !existed);
        ASSERT_TRUE(ok) << "cut " << cut << " of " << n << ": " << (there ? got.size() : 0)
                        << " bytes\n" << rec.describe(0, cut);
      }
  }
}

int g_failWith = 0;
kv::FileEvent g_failing = kv::FileEvent::SyncFile;

int failSyncs(const kv::FileEventInfo& e) { return e.kind == g_failing ? g_failWith : 0; }

// A sync that fails fails the replacement with its error: before the rename the old file stays
// and the temporary goes; the folder's sync fails it after the rename (the new file is in place,
// but it may not outlast a power cut), and the caller is told that the rename happened.
TEST(FileReplace, FailedSyncsAreTold) {
  struct Case {
    kv::FileEvent failing;
    int err;
    const char* left;
    bool renamed;
  } cases[] = {{kv::FileEvent::SyncFile, EIO, "old", false},
               {kv::FileEvent::SyncFolder, ENOSPC, "new", true}};
  for (const Case& c : cases) {
    kvtest::TempDir dir;
    kvtest::writeFile(dir.file("a.bin"), "old");
    g_failing = c.failing;
    g_failWith = c.err;
    kv::fileSetEventHook(failSyncs);
    struct Unhook {
      ~Unhook() { kv::fileSetEventHook(nullptr); }
    } unhook;
    {
      kv::FileReplace out;
      ASSERT_EQ(out.open(dir.file("a.bin"), 0644, false), 0);
      ASSERT_EQ(out.write("new", 3), 0);
      bool renamed = !c.renamed;
      EXPECT_EQ(out.commit(&renamed), c.err);
      EXPECT_EQ(renamed, c.renamed);
    }
    kv::fileSetEventHook(nullptr);
    EXPECT_EQ(kvtest::readFile(dir.file("a.bin")), c.left);
    EXPECT_EQ(entries(dir.path()), 1u);
  }
}

}  // namespace
