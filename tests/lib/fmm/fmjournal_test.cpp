#include "lib/fmm/fmjournal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "lib/exc/exc.h"
#include "lib/fmm/fmap.h"
#include "platform/bytes.h"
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
  ASSERT_EQ(WEXITSTATUS(status), 0);
}

struct Files {
  kvtest::TempDir dir;
  std::string a = dir.file("a.bin"), b = dir.file("b.bin"), j = dir.file("a.jnl");
  int fds[2] = {-1, -1};
  ~Files() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  int replay() {
    fds[0] = open(a.c_str(), O_RDWR);
    fds[1] = open(b.c_str(), O_RDWR);
    return fmapJournalReplay(j.c_str(), fds, 2);
  }
};

// Two files with known contents, both attached to a journal: a's first 300 bytes 'a', b's first
// 8 bytes 'b'.
void attachBoth(Files& f, FMap*& fa, FMap*& fb, FMapJournal*& jr) {
  fa = fmapOpenRW(nullptr, f.a.c_str(), 4096);
  fb = fmapOpenRW(nullptr, f.b.c_str(), 4096);
  jr = fmapJournalCreate(f.j.c_str(), 0);
  if (!fa || !fb || !jr) _exit(1);
  std::string before(300, 'a');
  fmapWrite(fa, 0, before.data(), before.size());
  fmapWrite(fb, 0, "bbbbbbbb", 8);
  if (fmapJournalAttach(jr, fa, 0) != 0 || fmapJournalAttach(jr, fb, 1) != 0) _exit(2);
}

TEST(FMapJournal, RollsBackToTheLastCheckpointAfterTheWriterDied) {
  Files f;
  inDyingChild([&] {
    FMap *fa, *fb;
    FMapJournal* jr;
    attachBoth(f, fa, fb, jr);
    fmapWrite(fa, 10, "XXXX", 4);
    fmapWrite(fb, 5000, "new", 3);  // past the committed end: grows the file
    // A change made in place through the view, after its touch.
    if (fmapTouch(fa, 290, 4) != 0) _exit(3);
    std::memcpy(fa->view + 290, "WXYZ", 4);
    if (fmapJournalCommit(jr) != 0) _exit(4);  // checkpoint: these changes are committed
    fmapWrite(fa, 100, "ZZZ", 3);
    fmapWrite(fb, 0, "cc", 2);
    fmapWrite(fb, 4990, "gone", 4);
  });
  EXPECT_EQ(fmapJournalProbe(f.j.c_str()), FMAP_JOURNAL_HOT);
  EXPECT_EQ(excRun([&] { EXPECT_EQ(f.replay(), 1); }), 0);
  EXPECT_EQ(fmapJournalProbe(f.j.c_str()), 0);
  std::string da = kvtest::readFile(f.a), db = kvtest::readFile(f.b);
  std::string want(300, 'a');
  want.replace(10, 4, "XXXX");
  want.replace(290, 4, "WXYZ");
  EXPECT_EQ(da.substr(0, 300), want);
  EXPECT_EQ(db.substr(0, 8), "bbbbbbbb");
  EXPECT_EQ(db.substr(4990, 13), std::string(10, '\0') + "new");
  EXPECT_EQ(f.replay(), 0);  // a second replay has nothing to do
}

TEST(FMapJournal, DamagedOrForeignJournalsChangeNothing) {
  Files f;
  inDyingChild([&] {
    FMap *fa, *fb;
    FMapJournal* jr;
    attachBoth(f, fa, fb, jr);
    fmapWrite(fa, 10, "XXXX", 4);
  });
  const std::string good = kvtest::readFile(f.j), before = kvtest::readFile(f.a);
  ASSERT_GT(good.size(), 64u + 32u);
  // An entry naming a third file is damage.
  Files other;
  inDyingChild([&] {
    FMap* fa = fmapOpenRW(nullptr, other.a.c_str(), 4096);
    FMapJournal* jr = fmapJournalCreate(other.j.c_str(), 0);
    if (!fa || !jr) _exit(1);
    fmapWrite(fa, 0, "aaaa", 4);
    if (fmapJournalAttach(jr, fa, 7) != 0) _exit(2);
    fmapWrite(fa, 0, "XX", 2);
  });
  kvtest::writeFile(other.b, "");
  EXPECT_EQ(other.replay(), ERR_INVDATA);
  EXPECT_EQ(kvtest::readFile(other.a).substr(0, 4), "XXaa");
  // An entry cut short, one a power cut left in part (a sector of its bytes stale), or one of
  // an older epoch never counts.
  uint32_t first = kv::getU32(reinterpret_cast<const unsigned char*>(good.data()) + 64 + 4);
  kvtest::writeFile(f.j, good.substr(0, 64 + 16 + first + 8));
  EXPECT_EQ(fmapJournalProbe(f.j.c_str()), 0);
  std::string bad = good;
  bad.replace(64 + 16 + 64, 64, std::string(64, 'Q'));
  kvtest::writeFile(f.j, bad);
  EXPECT_EQ(fmapJournalProbe(f.j.c_str()), 0);
  EXPECT_EQ(f.replay(), 0);
  EXPECT_EQ(kvtest::readFile(f.a), before);
  bad = good;
  kv::putU64(reinterpret_cast<unsigned char*>(bad.data()) + 8,
             kv::getU64(reinterpret_cast<const unsigned char*>(good.data()) + 8) + 1);
  kvtest::writeFile(f.j, bad);
  EXPECT_EQ(f.replay(), 0);
  EXPECT_EQ(kvtest::readFile(f.a), before);
  kvtest::writeFile(f.j, "this is not a journal at all, and it is long enough to hold a head");
  EXPECT_EQ(fmapJournalProbe(f.j.c_str()), ERR_INVDATA);
  // An empty file or a head of zeros was never written: nothing to do.
  kvtest::writeFile(f.j, std::string(64, '\0'));
  EXPECT_EQ(fmapJournalProbe(f.j.c_str()), 0);
  kvtest::writeFile(f.j, "");
  EXPECT_EQ(fmapJournalProbe(f.j.c_str()), 0);
  EXPECT_EQ(fmapJournalProbe(f.dir.file("none").c_str()), 0);
}

TEST(FMapJournal, StateMarksAnUnfinishedCreation) {
  Files f;
  FMapJournal* jr = fmapJournalCreate(f.j.c_str(), 0, FMAP_JOURNAL_CREATING);
  ASSERT_NE(jr, nullptr);
  EXPECT_EQ(fmapJournalProbe(f.j.c_str()), FMAP_JOURNAL_UNFINISHED);
  EXPECT_EQ(fmapJournalSetState(jr, 0), 0);
  EXPECT_EQ(fmapJournalProbe(f.j.c_str()), 0);
  // A second journal on the same file is refused while the first holds it.
  EXPECT_EQ(excRun([&] { fmapJournalCreate(f.j.c_str(), 0); }), ERR_SHARING);
  fmapJournalClose(jr, true);
  EXPECT_FALSE(kvtest::fileExists(f.j));
}

TEST(FMapJournal, ClosingAnAttachedMapDetachesIt) {
  Files f;
  FMap* fa = fmapOpenRW(nullptr, f.a.c_str(), 4096);
  FMapJournal* jr = fmapJournalCreate(f.j.c_str(), FMAP_LOCKED);
  ASSERT_TRUE(fa && jr);
  fmapWrite(fa, 0, "abc", 3);
  ASSERT_EQ(fmapJournalAttach(jr, fa, 0), 0);
  fmapWrite(fa, 0, "x", 1);
  fmapClose(fa);
  EXPECT_EQ(fmapJournalCommit(jr), 0);  // no dangling map left
  fmapJournalClose(jr, false);
  EXPECT_TRUE(kvtest::fileExists(f.j));
  EXPECT_EQ(fmapJournalProbe(f.j.c_str()), 0);
}

}  // namespace
