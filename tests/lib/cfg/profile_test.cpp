// The player profile in its media database: SAVEGAME/<player>/PL_LOG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "lib/cfg/gameconfig.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "lib/rdb/rdbaobj.h"
#include "platform/bytes.h"
#include "platform/settings.h"
#include "tests/support/testutil.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder holding the game folder and the user and machine
// settings files, and the shared options block is cleared before the test starts.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(game);
    // Options is static and shared by every cGameConfig in the process, so a value set by an
    // earlier test would otherwise still be there for the next one.
    std::memset(cGameConfig::Options, 0, CFG_OPTIONS);
  }

  // The config is bound to this test's settings store, and MainPath is the game folder with a
  // trailing slash. snprintf cuts the path and the name at CFG_PATH and CFG_NAME, so a longer name
  // is truncated instead of overflowing.
  cGameConfig config(const char* player = "Ann") {
    cGameConfig cfg(&store);
    std::snprintf(cfg.MainPath, CFG_PATH, "%s/", game.c_str());
    std::snprintf(cfg.PlayerName, CFG_NAME, "%s", player);
    std::strcpy(cfg.CdAudioDrive, "E:");
    return cfg;
  }
  // The path has no extension. The files on disk are PL_LOG.NVD and PL_LOG.NVX, as the first test
  // checks.
  RdbPtr open(int mode, const std::string& folder = "SAVEGAME/Ann") {
    return cRdb32::New((game + "/" + folder + "/PL_LOG").c_str(), mode);
  }
  // The M_AOBJ records of the profile, by name.
  std::map<std::string, std::vector<unsigned char>> records(const std::string& folder =
                                                                "SAVEGAME/Ann") {
    // Each record found is copied into this map under its name. The map's address reaches the
    // callback through the user argument, because the callback captures nothing.
    std::map<std::string, std::vector<unsigned char>> out;
    RdbPtr db = open(RDB_READ, folder);
    EXPECT_TRUE(db);
    // If the database does not open, the failed expectation is recorded and an empty map comes
    // back. Callers then see missing records instead of dereferencing a null database.
    if (!db) return out;
    rdbAObjEnum(
        db.get(), "",
        [](RdbData data, uint32_t length, cRdb32*, const char* name, void* user) {
          (*static_cast<std::map<std::string, std::vector<unsigned char>>*>(user))[name].assign(
              data.data(), data.data() + length);
          return 0;
        },
        0, &out);
    return out;
  }

  kvtest::TempDir tmp;
  std::string game = tmp.file("game");
  kv::SettingsStore store{tmp.file("user"), tmp.file("machine")};
};

TEST_F(ProfileTest, NewPlayerCreatesTheDatabaseWithItsSevenRecords) {
  // LastLogin, AccKeys[0] and Options[100] are set before NewPlayer. The checks below find
  // defaults in their place, so NewPlayer writes default records rather than these values.
  cGameConfig cfg = config();
  std::strcpy(cfg.LastLogin, "someone");
  std::strcpy(cfg.LastPassword, "secret");
  cfg.AccKeys[0] = 99;
  cGameConfig::Options[100] = 7;
  ASSERT_EQ(cfg.NewPlayer(), 1);
  EXPECT_TRUE(cfg.ProfileLoaded);
  EXPECT_TRUE(fs::is_regular_file(game + "/SAVEGAME/Ann/PL_LOG.NVD"));
  EXPECT_TRUE(fs::is_regular_file(game + "/SAVEGAME/Ann/PL_LOG.NVX"));

  auto recs = records();
  ASSERT_EQ(recs.size(), 7u);
  for (const CfgRecordSpec& r : cfgRecords) EXPECT_EQ(recs[r.name].size(), r.size) << r.name;
  RdbPtr db = open(RDB_READ);
  ASSERT_TRUE(db);
  // Nothing else is stored, and everything is stored unpacked.
  int all = 0;
  // The name walk counts records of every kind, not only M_AOBJ, so any stray extra record would
  // raise the count above seven.
  db->ToBeg(nullptr, nullptr);
  while (db->RecNameGetNext() != nullptr) ++all;
  EXPECT_EQ(all, 7);
  for (const CfgRecordSpec& r : cfgRecords) {
    int method = -1;
    // The last argument asks for the stored method. Method 0 means the record is kept unpacked,
    // and the length must equal the size in cfgRecords.
    EXPECT_EQ(db->RecGetOrigLen(M_AOBJ, r.name, &method, 1), static_cast<int64_t>(r.size));
    EXPECT_EQ(method, 0) << r.name;
  }

  unsigned char defaults[CFG_OPTIONS];
  cGameConfig::DefaultOptions(defaults);
  EXPECT_EQ(std::memcmp(recs["OPTIONS_PLAYER"].data(), defaults, CFG_OPTIONS), 0);
  EXPECT_EQ(kv::getU32(recs["ACCKEYS_PLAYER"].data()), 50u);
  // This reads the 32-bit word at byte 36 of the AI keys record, which is the tenth word.
  EXPECT_EQ(kv::getU32(recs["AIKEYS_PLAYER"].data() + 36), 0x49000044u);
  EXPECT_STREQ(reinterpret_cast<const char*>(recs["LASTLOG"].data()), "Ann");
  // A new profile stores nine zero bytes as its password, even though LastPassword was set to
  // "secret" beforehand.
  EXPECT_EQ(recs["LASTPSW"], std::vector<unsigned char>(9, 0));
  std::string last;
  // NewPlayer also records the player as LastPlayer in the settings store.
  EXPECT_EQ(store.getString(CFG_KEY_VERSION, "LastPlayer", CFG_NAME, &last), 0);
  EXPECT_EQ(last, "Ann");
}

TEST_F(ProfileTest, LoadPlayerReadsBackWhatWasSaved) {
  cGameConfig cfg = config();
  ASSERT_EQ(cfg.NewPlayer(), 1);
  cGameConfig::Options[100] = 42;
  cfg.SysKeys[79] = 0x1234;
  cfg.MouKeys[29] = 77;
  std::strcpy(cfg.LastLogin, "ann_online");
  std::strcpy(cfg.LastPassword, "12345678");
  ASSERT_EQ(cfg.SavePlayer(0), 1);
  ASSERT_EQ(cfg.SaveKeys(), 1);

  // The options block is zeroed before loading, so the 42 read back can only come from the
  // database.
  std::memset(cGameConfig::Options, 0, CFG_OPTIONS);
  cGameConfig back = config();
  ASSERT_EQ(back.LoadPlayer(), 1);
  EXPECT_TRUE(back.ProfileLoaded);
  EXPECT_EQ(cGameConfig::Options[100], 42);
  EXPECT_EQ(back.SysKeys[79], 0x1234u);
  EXPECT_EQ(back.SysKeyText[0], 41478u);  // texts are not stored: they stay the defaults
  EXPECT_EQ(back.MouKeys[29], 77u);
  EXPECT_STREQ(back.LastLogin, "ann_online");
  EXPECT_STREQ(back.LastPassword, "12345678");

  // No player, no folder of that name: nothing to load.
  for (const char* player : {"", "Bob"}) {
    cGameConfig none = config(player);
    // ProfileLoaded is set to true first, so the check below shows that a failed load clears it.
    none.ProfileLoaded = true;
    EXPECT_EQ(none.LoadPlayer(), 0) << player;
    EXPECT_FALSE(none.ProfileLoaded);
  }
  // A folder without a database.
  fs::create_directories(game + "/SAVEGAME/Bob");
  // A folder named Bob exists but holds no PL_LOG files, and the load still returns 0.
  EXPECT_EQ(config("Bob").LoadPlayer(), 0);
}

TEST_F(ProfileTest, FoldersAndFilesOfAnotherCaseAreFoundAndKept) {
  ASSERT_EQ(config().NewPlayer(), 1);
  // After these renames, no part of the path has the case that config() and NewPlayer used.
  fs::rename(game + "/SAVEGAME", game + "/savegame");
  fs::rename(game + "/savegame/Ann", game + "/savegame/ANN");
  fs::rename(game + "/savegame/ANN/PL_LOG.NVD", game + "/savegame/ANN/pl_log.nvd");
  fs::rename(game + "/savegame/ANN/PL_LOG.NVX", game + "/savegame/ANN/Pl_Log.Nvx");
  cGameConfig cfg = config();
  ASSERT_EQ(cfg.LoadPlayer(), 1);
  std::strcpy(cfg.LastLogin, "renamed");
  ASSERT_EQ(cfg.SavePlayer(0), 1);
  ASSERT_EQ(cfg.SaveKeys(), 1);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(game + "/savegame/ANN"))
    if (e.path().extension() != ".NVJ") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Pl_Log.Nvx", "pl_log.nvd"}));
  EXPECT_FALSE(fs::exists(game + "/SAVEGAME"));
  cGameConfig back = config();
  ASSERT_EQ(back.LoadPlayer(), 1);
  EXPECT_STREQ(back.LastLogin, "renamed");
}

TEST_F(ProfileTest, AChangedOptionsByteGivesDefaultOptionsButKeepsTheStoredKeys) {
  cGameConfig cfg = config();
  ASSERT_EQ(cfg.NewPlayer(), 1);
  cGameConfig::Options[20] = 5;
  cfg.AccKeys[3] = 99;
  ASSERT_EQ(cfg.SavePlayer(0), 1);
  ASSERT_EQ(cfg.SaveKeys(), 1);
  {
    std::vector<unsigned char> options = records()["OPTIONS_PLAYER"];
    RdbPtr db = open(RDB_WRITE);
    ASSERT_TRUE(db);
    // Byte 20 is changed in the stored options behind the config's back. On load the whole options
    // block falls back to the defaults, while AccKeys[3] still comes from its own record.
    options[20] = 6;
    ASSERT_EQ(rdbAObjSave(db.get(), "OPTIONS_PLAYER", options.data(), options.size(), 0), 0);
  }
  cGameConfig back = config();
  ASSERT_EQ(back.LoadPlayer(), 1);
  unsigned char defaults[CFG_OPTIONS];
  cGameConfig::DefaultOptions(defaults);
  EXPECT_EQ(std::memcmp(cGameConfig::Options, defaults, CFG_OPTIONS), 0);
  EXPECT_EQ(back.AccKeys[3], 99u);
}

TEST_F(ProfileTest, MissingAndOversizedRecordsInTheDatabase) {
  cGameConfig cfg = config();
  ASSERT_EQ(cfg.NewPlayer(), 1);
  std::strcpy(cfg.LastLogin, "someone");
  std::strcpy(cfg.LastPassword, "pw");
  cfg.AccKeys[0] = 11;
  cGameConfig::Options[100] = 42;
  ASSERT_EQ(cfg.SavePlayer(0), 1);
  ASSERT_EQ(cfg.SaveKeys(), 1);
  const std::string folder = game + "/SAVEGAME/Ann/";
  fs::copy_file(folder + "PL_LOG.NVD", tmp.file("good.NVD"));
  fs::copy_file(folder + "PL_LOG.NVX", tmp.file("good.NVX"));

  // Remove deletes the record. Grow appends four 'x' bytes. Pack saves it again with the last
  // argument 1, which RecGetOrigLen then reports as method 1 with the full CFG_OPTIONS length.
  enum Change { Remove, Grow, Pack };
  struct {
    const char* record;
    Change change;
    int loaded;
    const char* lastLogin;
    const char* password;
    uint32_t accKey0;
    unsigned char option100;  // 0: default options
  } cases[] = {
      {"LASTLOG", Remove, 1, "Ann", "pw", 11, 42},
      {"LASTLOG", Grow, 1, "Ann", "pw", 11, 42},
      {"LASTPSW", Remove, 1, "someone", "", 11, 42},
      {"LASTPSW", Grow, 1, "someone", "", 11, 42},
      {"OPTIONS_PLAYER", Grow, 1, "someone", "pw", 11, 0},
      {"ACCKEYS_PLAYER", Grow, 1, "someone", "pw", 50, 42},
      {"OPTIONS_PLAYER", Pack, 1, "someone", "pw", 11, 42},  // another tool packed it
      {"OPTIONS_PLAYER", Remove, 0, nullptr, nullptr, 0, 0},
      {"SYSKEYS_PLAYER", Remove, 0, nullptr, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " change " + std::to_string(c.change));
    // Every case starts again from the good copy, so the change made by one case never carries
    // into the next.
    fs::copy_file(tmp.file("good.NVD"), folder + "PL_LOG.NVD",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(tmp.file("good.NVX"), folder + "PL_LOG.NVX",
                  fs::copy_options::overwrite_existing);
    {
      std::vector<unsigned char> rec = records()[c.record];
      RdbPtr db = open(RDB_WRITE);
      ASSERT_TRUE(db);
      if (c.change == Remove) {
        ASSERT_EQ(db->RecDel(M_AOBJ, c.record), 1);
      } else if (c.change == Grow) {
        rec.resize(rec.size() + 4, 'x');
        ASSERT_EQ(rdbAObjSave(db.get(), c.record, rec.data(), rec.size(), 0), 0);
      } else {
        ASSERT_EQ(rdbAObjSave(db.get(), c.record, rec.data(), rec.size(), 1), 0);
        int method = 0;
        ASSERT_EQ(db->RecGetOrigLen(M_AOBJ, c.record, &method, 1), CFG_OPTIONS);
        ASSERT_EQ(method, 1);
      }
    }
    cGameConfig back = config();
    // These sentinels ("before", 5, and 0xEE through the options) show that a failed load leaves
    // the config and the options block untouched.
    std::strcpy(back.LastLogin, "before");
    back.AccKeys[0] = 5;
    std::memset(cGameConfig::Options, 0xEE, CFG_OPTIONS);
    EXPECT_EQ(back.LoadPlayer(), c.loaded);
    EXPECT_EQ(back.ProfileLoaded, c.loaded == 1);
    if (!c.loaded) {
      // Nothing changed.
      EXPECT_STREQ(back.LastLogin, "before");
      EXPECT_EQ(back.AccKeys[0], 5u);
      EXPECT_EQ(cGameConfig::Options[100], 0xEE);
      continue;
    }
    EXPECT_STREQ(back.LastLogin, c.lastLogin);
    EXPECT_STREQ(back.LastPassword, c.password);
    EXPECT_EQ(back.AccKeys[0], c.accKey0);
    EXPECT_EQ(cGameConfig::Options[100], c.option100);
    // Byte 67 is 2 whether the options came from the record or from the defaults, so the 0xEE fill
    // was overwritten on both paths.
    EXPECT_EQ(cGameConfig::Options[67], 2);
  }
}

TEST_F(ProfileTest, SavingNeverEmptiesAnExistingProfile) {
  ASSERT_EQ(config().NewPlayer(), 1);
  const std::vector<unsigned char> notes(5000, 'n');
  {
    RdbPtr db = open(RDB_WRITE);
    ASSERT_TRUE(db);
    ASSERT_EQ(rdbAObjSave(db.get(), "NOTES", notes.data(), notes.size(), 0), 0);
    // The M_BMP record is not an M_AOBJ record, so records() will not list it. It is checked on
    // its own with RecChk below.
    ASSERT_NE(db->RecPut(M_BMP, "PORTRAIT", "picture", 7, nullptr, 0), nullptr);
  }
  cGameConfig cfg = config();
  ASSERT_EQ(cfg.SavePlayer(0), 1);
  ASSERT_EQ(cfg.SaveKeys(), 1);
  auto recs = records();
  // Eight records means the seven of the profile plus NOTES. The 5000-byte record must come back
  // byte for byte after both saves.
  EXPECT_EQ(recs.size(), 8u);
  EXPECT_EQ(recs["NOTES"], notes);
  {
    RdbPtr db = open(RDB_READ);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->RecChk(M_BMP, "PORTRAIT"), 0);
  }

  // Half a pair, or an index that is not one: the save fails and the heap stays as it was.
  const std::string heap = game + "/SAVEGAME/Ann/PL_LOG.NVD";
  const std::string index = game + "/SAVEGAME/Ann/PL_LOG.NVX";
  const std::vector<uint8_t> heapBytes = kvtest::readBytes(heap);
  // The first pass deletes the index. The second writes 300 bytes of 'j' as the index, so it is
  // present but not a valid index.
  for (const char* damage : {"missing", "junk"}) {
    if (std::strcmp(damage, "missing") == 0) fs::remove(index);
    else kvtest::writeFile(index, std::string(300, 'j'));
    EXPECT_EQ(cfg.SavePlayer(0), 0) << damage;
    EXPECT_EQ(cfg.SaveKeys(), 0) << damage;
    // NewPlayer also fails here instead of building a new pair over the damaged one, and the heap
    // file must match the bytes read before the loop.
    EXPECT_EQ(cfg.NewPlayer(), 0) << damage;
    EXPECT_FALSE(cfg.ProfileLoaded);
    EXPECT_EQ(kvtest::readBytes(heap), heapBytes) << damage;
  }
}

TEST_F(ProfileTest, SavesWithoutAGameFolderOrAValidNameFail) {
  // Names that climb out of SAVEGAME, contain a separator, or are empty are all refused by every
  // save. The checks after the loop show nothing was created outside the game folder.
  for (const char* player : {"../x", "a/b", ""}) {
    cGameConfig cfg = config(player);
    EXPECT_EQ(cfg.NewPlayer(), 0) << player;
    EXPECT_EQ(cfg.SavePlayer(0), 0) << player;
    EXPECT_EQ(cfg.SaveKeys(), 0) << player;
    EXPECT_FALSE(cfg.ProfileLoaded);
  }
  EXPECT_FALSE(fs::exists(tmp.file("x")));
  EXPECT_FALSE(fs::exists(game + "/SAVEGAME/a"));
  cGameConfig cfg = config();
  // A MainPath that does not exist makes NewPlayer fail without creating that folder.
  std::snprintf(cfg.MainPath, CFG_PATH, "%s/", tmp.file("missing").c_str());
  EXPECT_EQ(cfg.NewPlayer(), 0);
  EXPECT_FALSE(fs::exists(tmp.file("missing")));
  // With an empty MainPath, NewPlayer fails and does not create SAVEGAME relative to the current
  // directory.
  cfg.MainPath[0] = '\0';
  EXPECT_EQ(cfg.NewPlayer(), 0);
  EXPECT_FALSE(fs::exists("SAVEGAME"));
}

TEST_F(ProfileTest, ProgramsSavingAndLoadingAtOnceWaitForEachOther) {
  // Several savers create a new profile at once: one creates it, the others open it.
  std::vector<int> results(12, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      cGameConfig cfg = config("Bob");
      for (int i = 0; i < 3; ++i) {
        cfg.AccKeys[1] = static_cast<uint32_t>(t);
        results[t * 3 + i] = cfg.SaveKeys();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(results, std::vector<int>(12, 1));
  // Only SaveKeys ran for Bob. The database still ends with exactly four named M_AOBJ records
  // after the racing first saves.
  EXPECT_EQ(records("SAVEGAME/Bob").size(), 4u);

  // Savers of the keys beside a loader (the options block is the process's: one loader).
  ASSERT_EQ(config().NewPlayer(), 1);
  threads.clear();
  results.assign(12, -1);
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      cGameConfig cfg = config();
      for (int i = 0; i < 3; ++i) results[t * 3 + i] = cfg.SaveKeys();
    });
  // The single loader uses slots 9 to 11. Its loads must succeed while the three savers rewrite
  // the keys.
  threads.emplace_back([&] {
    cGameConfig cfg = config();
    for (int i = 0; i < 3; ++i) results[9 + i] = cfg.LoadPlayer();
  });
  for (auto& th : threads) th.join();
  EXPECT_EQ(results, std::vector<int>(12, 1));
}

}  // namespace
