// Temporary databases and the replacement of a mission's pair: new names every time, the pair's
// files gone after use, and a target replaced whole or left as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "editor/doc/tempdb.h"
#include "platform/filesync.h"
#include "platform/tempdir.h"
#include "tests/editor/doc/docfixture.h"

namespace {

using doctest::DocTest;

class TempDb : public DocTest {
 protected:
  // A temporary pair holding one record with `text`.
  std::string tempPair(const std::string& text) {
    std::string name;
    RdbPtr db = CreateTempDB(name);
    EXPECT_TRUE(db);
    db->RecPut(M_ANY, "TEXT", text.data(), text.size(), nullptr, 0);
    EXPECT_EQ(CloseTempDB(db), 1);
    EXPECT_FALSE(db);
    return name;
  }
  std::string textOf(const std::string& pair) {
    RdbPtr db = cRdb32::New(pair.c_str(), RDB_READ);
    return db ? doctest::recordBytes(db.get(), M_ANY, "TEXT") : "<unreadable>";
  }
};

TEST_F(TempDb, NamesAreNewAndDeletingTakesEveryFile) {
  const std::string folder = kv::privateTempDir();
  std::set<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    std::string n = MakeTempDBName();
    EXPECT_EQ(n.rfind(folder + "_kv", 0), 0u) << n;
    EXPECT_TRUE(seen.insert(n).second);
  }
  const std::string pair = tempPair("x");
  EXPECT_TRUE(kvtest::fileExists(pair + ".NVD"));
  kvtest::writeFile(pair + ".NVJ", "left by a writer that died");
  DeleteTempDB(pair);
  for (const char* ext : {".NVD", ".NVX", ".NVJ"}) EXPECT_FALSE(kvtest::fileExists(pair + ext));
  DeleteTempDB("");
  RdbPtr none;
  EXPECT_EQ(CloseTempDB(none), 1);
}

TEST_F(TempDb, APairReplacesTheTargetWholeOrNotAtAll) {
  const std::string target = dir.file("reef.map");
  // A new target; any extension names the pair.
  ASSERT_EQ(ReplaceDbPair(tempPair("first"), target), 0);
  EXPECT_EQ(textOf(dir.file("reef")), "first");
  // An existing one, with a journal of its old contents left beside it.
  kvtest::writeFile(dir.file("reef.NVJ"), "stale");
  ASSERT_EQ(ReplaceDbPair(tempPair("second"), dir.file("REEF.nvd")), 0);
  EXPECT_EQ(textOf(dir.file("reef")), "second");
  EXPECT_FALSE(kvtest::fileExists(dir.file("reef.NVJ")));

  // A pair another program has open is not replaced.
  {
    RdbPtr open = cRdb32::New(dir.file("reef").c_str(), RDB_READ);
    ASSERT_TRUE(open);
    EXPECT_EQ(ReplaceDbPair(tempPair("third"), target), ERR_SHARING);
  }
  EXPECT_EQ(textOf(dir.file("reef")), "second");

  // When the second file cannot take its place, the target is left as it was.
  const std::string other = dir.file("other");
  ASSERT_EQ(ReplaceDbPair(tempPair("old"), other), 0);
  std::filesystem::remove(other + ".NVX");
  std::filesystem::create_directory(other + ".NVX");
  const std::string before = kvtest::readFile(other + ".NVD");
  EXPECT_NE(ReplaceDbPair(tempPair("new"), other), 0);
  EXPECT_EQ(kvtest::readFile(other + ".NVD"), before);
  // And nothing of the attempt is left beside the target.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    files += e.path().filename().string().rfind("other", 0) == 0;
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(ReplaceDbPair(dir.file("nothing"), dir.file("x")), ERR_FILE_NOT_FOUND);
}

int g_syncsLeft = 0;  // syncs to let through before one fails
bool g_failed = false;

int failOneSync(const kv::FileEventInfo& e) {
  if (e.kind != kv::FileEvent::SyncFile && e.kind != kv::FileEvent::SyncFolder) return 0;
  if (g_failed || g_syncsLeft-- > 0) return 0;
  g_failed = true;
  return EIO;
}

// A sync that fails at any point of a replacement, the folder's after a rename included, fails
// the replacement and leaves a pair that opens whole, old or new; once it has opened, nothing of
// the attempt is left beside it.
TEST_F(TempDb, AFailedSyncNeverLeavesHalfAPair) {
  const std::string target = dir.file("reef.nvd");
  // Records of different lengths, so that a heap read through the other version's index shows.
  const std::string old(3000, 'o');
  int failures = 0;
  for (int failAt = 0; failures == 0; ++failAt) {
    ASSERT_EQ(ReplaceDbPair(tempPair(old), target), 0);
    const std::string fresh = tempPair("new");
    g_syncsLeft = failAt;
    g_failed = false;
    kv::fileSetEventHook(failOneSync);
    const int code = ReplaceDbPair(fresh, target);
    kv::fileSetEventHook(nullptr);
    DeleteTempDB(fresh);
    if (!g_failed) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(textOf(target), "new");
      break;
    }
    EXPECT_EQ(code, ERR_OS) << "sync " << failAt;
    const std::string text = textOf(target);
    if (text != old && text != "new") ++failures;
    EXPECT_TRUE(text == old || text == "new") << "sync " << failAt << ": " << text.substr(0, 40);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"reef.NVD", "reef.NVX"})) << "sync " << failAt;
  }
}

}  // namespace
