// A sync that fails fails the flush or close that needed it (-18 for a full disk, the system's
// error otherwise), and the journal stays: the next open puts the pair back to its last flush.
// The system may have dropped what it could not write, so the pair's later flushes fail too.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "platform/filesync.h"
#include "tests/lib/db/dbtest.h"
#include "tests/support/childlimit.h"
#include "tests/support/testutil.h"

namespace {

using namespace dbtest;

// The next sync of this kind, of a file whose name ends so (any for a folder), fails.
struct Failing {
  kv::FileEvent kind = kv::FileEvent::SyncFile;
  std::string suffix;
  int err = 0;
} g_fail;

std::string pathOf(int fd) {
  char buf[512];
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

int failing(const kv::FileEventInfo& e) {
  if (g_fail.err == 0 || e.kind != g_fail.kind) return 0;
  if (e.kind == kv::FileEvent::SyncFile) {
    std::string p = pathOf(e.fd);
    if (p.size() < g_fail.suffix.size() ||
        p.compare(p.size() - g_fail.suffix.size(), g_fail.suffix.size(), g_fail.suffix) != 0)
      return 0;
  }
  int err = g_fail.err;
  g_fail.err = 0;
  return err;
}

struct Hook {
  Hook() { kv::fileSetEventHook(failing); }
  ~Hook() {
    kv::fileSetEventHook(nullptr);
    g_fail = {};
  }
};

void put(DbFile* db, const std::string& name, const std::string& data, int want = 0) {
  Bytes k = recKey(1, name);
  int code = excRun([&] {
    if (dbRecReplace(db, k.data(), data.data(), static_cast<uint32_t>(data.size())) < 0)
      EXC_THROW(ERR_WRITE);
  });
  EXPECT_EQ(code, want) << name;
}

std::map<std::string, std::string> records(const std::string& base) {
  std::map<std::string, std::string> s;
  DbFile* db = dbOpen(base.c_str(), &kRecKey, 0);
  EXPECT_NE(db, nullptr);
  if (db == nullptr) return s;
  Bytes kb(BT_MAX_KEY + 8);
  char buf[16] = {};
  btToBeg(db->index, nullptr, nullptr);
  int32_t at;
  while ((at = dbRecGetNext(db, kb.data(), buf, 3)) > 0) s[recName(kb.data())] = std::string(buf, 3);
  dbClose(db);
  return s;
}

TEST(SyncFailure, FailsTheFlushAndLeavesTheJournal) {
  struct Case {
    const char* what;
    kv::FileEvent kind;
    const char* suffix;
    int err, code;
    bool atPut;  // the journal's sync before the first change after a flush
  } cases[] = {
      {"journal before a change", kv::FileEvent::SyncFile, ".NVJ", EIO, ERR_OS, true},
      {"heap at the flush", kv::FileEvent::SyncFile, ".NVD", ENOSPC, ERR_DISKFULL, false},
      {"index at the flush", kv::FileEvent::SyncFile, ".NVX", EIO, ERR_OS, false},
      {"journal emptied at the flush", kv::FileEvent::SyncFile, ".NVJ", ENOSPC, ERR_DISKFULL,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::TempDir dir;
    std::string base = dir.file("F");
    Hook hook;
    DbFile* db = dbCreate(base.c_str(), &kRecKey, 0);
    ASSERT_NE(db, nullptr);
    put(db, "A", "aaa");
    ASSERT_EQ(dbFlush(db), 0);
    if (c.atPut) {
      g_fail = {c.kind, c.suffix, c.err};
      put(db, "B", "bbb", c.code);  // nothing changed
    } else {
      put(db, "B", "bbb");
      // The journal's saved pages are synced already: the next sync of this file is the flush's.
      g_fail = {c.kind, c.suffix, c.err};
      EXPECT_EQ(dbFlush(db), c.code);
    }
    // The syncs work again, but what the failed one should have written may be lost: no later
    // flush counts. A change the journal covers already is made, one it does not is refused.
    EXPECT_EQ(dbFlush(db), c.code);
    put(db, "C", "ccc", c.atPut ? c.code : 0);
    EXPECT_EQ(dbFlush(db), c.code);
    EXPECT_EQ(dbClose(db), c.code);
    EXPECT_TRUE(kvtest::fileExists(base + ".NVJ"));
    EXPECT_EQ(records(base), (std::map<std::string, std::string>{{"A", "aaa"}}));
  }
}

// The folder's sync after the journal's removal fails the close; the files were synced before,
// so the pair holds what the close wrote.
TEST(SyncFailure, FailedFolderSyncAtCloseIsTold) {
  kvtest::TempDir dir;
  std::string base = dir.file("F");
  Hook hook;
  DbFile* db = dbCreate(base.c_str(), &kRecKey, 0);
  ASSERT_NE(db, nullptr);
  put(db, "A", "aaa");
  ASSERT_EQ(dbFlush(db), 0);
  put(db, "B", "bbb");
  g_fail = {kv::FileEvent::SyncFolder, "", EIO};
  EXPECT_EQ(dbClose(db), ERR_OS);
  EXPECT_FALSE(kvtest::fileExists(base + ".NVJ"));
  EXPECT_EQ(records(base), (std::map<std::string, std::string>{{"A", "aaa"}, {"B", "bbb"}}));
}

// A create or an append that fails on a full disk (here: no file may grow past a few bytes; the
// journal's head is what a create cannot write) removes what it made (the journal, a new pair's
// files) and nothing else: a pair appended to keeps its records, a journal that was there before
// stays.
TEST(SyncFailure, AnOpenThatFailsOnAFullDiskLeavesNothingItMade) {
  struct Case {
    const char* what;
    int mode;
    bool pair;          // a pair with a record is there
    bool emptyJournal;  // an empty journal is there
    std::vector<std::string> left;
  } cases[] = {
      {"create", DB_CREATE, false, false, {}},
      {"append", DB_WRITE, true, false, {"F.NVD", "F.NVX"}},
      {"append beside an empty journal", DB_WRITE, true, true, {"F.NVD", "F.NVJ", "F.NVX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::TempDir dir;
    const std::string base = dir.file("F");
    if (c.pair) {
      DbFile* db = dbCreate(base.c_str(), &kRecKey, 0);
      ASSERT_NE(db, nullptr);
      put(db, "A", "aaa");
      ASSERT_EQ(dbClose(db), 0);
    }
    if (c.emptyJournal) kvtest::writeFile(base + ".NVJ", "");
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!kvtest::childLimit(false, 32)) ::_exit(2);
      DbFile* db = dbFileInit(base.c_str(), &kRecKey, 0, c.mode, 0, 0);
      ::_exit(db == nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
    if (c.pair) {
      EXPECT_EQ(records(base), (std::map<std::string, std::string>{{"A", "aaa"}}));
    }
  }
}

}  // namespace
