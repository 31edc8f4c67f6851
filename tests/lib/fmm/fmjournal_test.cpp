#include "lib/fmm/fmjournal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "lib/exc/exc.h"
#include "lib/fmm/fmap.h"
#include "tests/support/testutil.h"

namespace {

// Runs `body` in a child that ends with _exit, as a process that dies without closing anything.
template <class F>
void inDyingChild(F&& body) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
}

TEST(FMapJournal, RollsBackToTheLastCheckpointAfterTheWriterDied) {
  kvtest::TempDir dir;
  std::string a = dir.file("a.bin"), b = dir.file("b.bin"), j = dir.file("a.jnl");
  std::string before(300, 'a');
  inDyingChild([&] {
    FMap* fa = fmapOpenRW(nullptr, a.c_str(), 4096);
    FMap* fb = fmapOpenRW(nullptr, b.c_str(), 4096);
    FMapJournal* jr = fmapJournalCreate(j.c_str(), 0);
    if (!fa || !fb || !jr) _exit(1);
    fmapWrite(fa, 0, before.data(), before.size());
    fmapWrite(fb, 0, "bbbbbbbb", 8);
    fmapJournalAttach(jr, fa, 0);
    fmapJournalAttach(jr, fb, 1);
    // Committed state so far; now change both files and grow one.
    fmapWrite(fa, 10, "XXXX", 4);
    fmapWrite(fa, 290, "YYYYYYYYYYYYYYYYYYYY", 20);
    fmapWrite(fb, 0, "cc", 2);
    fmapWrite(fb, 5000, "new", 3);
    fmapJournalCommit(jr);  // checkpoint: these changes are committed
    fmapWrite(fb, 2, "dd", 2);
    fmapWrite(fa, 100, "ZZZ", 3);
  });
  EXPECT_TRUE(fmapJournalIsHot(j.c_str()));
  const char* paths[] = {a.c_str(), b.c_str()};
  EXPECT_EQ(excRun([&] { EXPECT_EQ(fmapJournalRecover(j.c_str(), paths, 2), 1); }), 0);
  EXPECT_FALSE(fmapJournalIsHot(j.c_str()));
  std::string da = kvtest::readFile(a), db = kvtest::readFile(b);
  std::string wantA = before;
  wantA.replace(10, 4, "XXXX");
  wantA += std::string(10, '\0');
  wantA.replace(290, 20, "YYYYYYYYYYYYYYYYYYYY");
  EXPECT_EQ(da.substr(0, 310), wantA);
  EXPECT_EQ(db.substr(0, 8), "ccbbbbbb");
  EXPECT_EQ(db.substr(5000, 3), "new");
  // A second recovery has nothing to do.
  EXPECT_EQ(fmapJournalRecover(j.c_str(), paths, 2), 0);
}

TEST(FMapJournal, LiveWritersAndForeignFilesAreLeftAlone) {
  kvtest::TempDir dir;
  std::string a = dir.file("a.bin"), j = dir.file("a.jnl");
  const char* paths[] = {a.c_str()};
  EXPECT_EQ(fmapJournalRecover(j.c_str(), paths, 1), 0);  // no journal at all
  FMapPtr fa(fmapOpenRW(nullptr, a.c_str(), 4096));
  fmapWrite(fa.get(), 0, "0123456789", 10);
  FMapJournal* jr = fmapJournalCreate(j.c_str(), 0);
  ASSERT_NE(jr, nullptr);
  fmapJournalAttach(jr, fa.get(), 0);
  fmapWrite(fa.get(), 0, "AB", 2);
  // The writer still holds the journal: not hot, and recovery is refused.
  EXPECT_FALSE(fmapJournalIsHot(j.c_str()));
  EXPECT_EQ(fmapJournalRecover(j.c_str(), paths, 1), ERR_SHARING);
  fmapJournalClose(jr, true);
  EXPECT_FALSE(kvtest::fileExists(j));
  EXPECT_EQ(fa->journal, nullptr);

  kvtest::writeFile(j, "this is not a journal at all");
  EXPECT_EQ(fmapJournalRecover(j.c_str(), paths, 1), ERR_INVDATA);
}

TEST(FMapJournal, TouchSavesBytesChangedThroughPointers) {
  kvtest::TempDir dir;
  std::string a = dir.file("a.bin"), j = dir.file("a.jnl");
  inDyingChild([&] {
    FMap* fa = fmapOpenRW(nullptr, a.c_str(), 4096);
    FMapJournal* jr = fmapJournalCreate(j.c_str(), 0);
    fmapWrite(fa, 0, "0123456789abcdef", 16);
    fmapJournalAttach(jr, fa, 0);
    if (fmapTouchReserve(fa, 1 << 20) != 0 || fmapTouch(fa, 4, 4) != 0) _exit(1);
    std::memcpy(fa->view + 4, "WXYZ", 4);  // a change made in place, after its touch
    fmapSetLong(fa, 12, 0x21212121);
    if (fmapSync(fa) != 0) _exit(2);
  });
  const char* paths[] = {a.c_str()};
  EXPECT_EQ(fmapJournalRecover(j.c_str(), paths, 1), 1);
  EXPECT_EQ(kvtest::readFile(a).substr(0, 16), "0123456789abcdef");
}

TEST(FMapJournal, ClosingAnAttachedMapDetachesIt) {
  kvtest::TempDir dir;
  std::string a = dir.file("a.bin"), j = dir.file("a.jnl");
  FMap* fa = fmapOpenRW(nullptr, a.c_str(), 4096);
  FMapJournal* jr = fmapJournalCreate(j.c_str(), FMAP_LOCKED);
  ASSERT_TRUE(fa && jr);
  fmapWrite(fa, 0, "abc", 3);
  ASSERT_EQ(fmapJournalAttach(jr, fa, 0), 0);
  fmapClose(fa);
  EXPECT_EQ(fmapJournalCommit(jr), 0);  // no dangling map left to reset
  fmapJournalClose(jr, false);
  EXPECT_TRUE(kvtest::fileExists(j));
  EXPECT_FALSE(fmapJournalIsHot(j.c_str()));
}

}  // namespace
