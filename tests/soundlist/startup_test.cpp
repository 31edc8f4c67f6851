// The sound tool's start without its window: settings, the base folder, the database beside the
// program, and the lists read from it.
#include "soundlist/slstart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/exc/exc.h"
#include "platform/settings.h"
#include "tests/soundlist/sldb.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Items;

// Each test gets a game, a user and a bin folder in its own temporary folder, with a settings file
// in the user folder naming the game folder.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(game);
    fs::create_directories(user);
    fs::create_directories(bin);
    kvtest::writeGameSettings(user + "/settings.conf", game);
  }
  int start(const std::string& program) { return slStartup(tool, config, program); }
  void TearDown() override { slShutdown(tool); }

  kvtest::TempDir tmp;
  // Declaration order matters: tmp must exist before these paths are built from it, and store
  // before config, which keeps its address.
  std::string game = tmp.file("game"), user = tmp.file("user"), bin = tmp.file("bin");
  kv::SettingsStore store{user, tmp.file("machine")};
  cGameConfig config{&store};
  SlTool tool;
};

// Without a settings file, startup quits before making a database beside the program, even for an
// empty program path.
TEST_F(Startup, NoSettingsEndsSilently) {
  fs::remove(user + "/settings.conf");
  EXPECT_EQ(start(bin + "/kvsound"), SL_START_QUIT);
  EXPECT_FALSE(tool.db);
  EXPECT_FALSE(fs::exists(bin + "/SOUNDS.NVD"));
  // Before the folder is looked at.
  EXPECT_EQ(start(""), SL_START_QUIT);
}

// A program path with no folder part cannot give a base folder.
TEST_F(Startup, NoFolder) { EXPECT_EQ(start("kvsound"), SL_START_NO_FOLDER); }

// With no database beside the program, startup creates one there and uses the program's folder,
// with a trailing slash, as both base and wave folder; its lists start empty.
TEST_F(Startup, NoPairMakesAnEmptyOne) {
  ASSERT_EQ(start(bin + "/kvsound"), SL_START_RUN);
  EXPECT_EQ(tool.baseFolder, bin + "/");
  EXPECT_EQ(tool.wavFolder, bin + "/");
  ASSERT_TRUE(tool.db);
  EXPECT_TRUE(fs::exists(bin + "/SOUNDS.NVD"));
  EXPECT_TRUE(fs::exists(bin + "/SOUNDS.NVX"));
  EXPECT_EQ(tool.lists.db, tool.db.get());
  ASSERT_TRUE(tool.lists.names);
  EXPECT_EQ(tool.lists.names->count, 0u);
  for (const auto& s : tool.lists.slots) EXPECT_FALSE(s);
}

// An existing pair is found despite lower-case file names, and its lists are read: the stored name
// list gives only the wave "boom", and slot 1 holds SND_1's items.
TEST_F(Startup, AnExistingPairIsOpenedNotEmptied) {
  {
    RdbPtr db = cRdb32::New((bin + "/sounds").c_str(), RDB_CREATE);
    kvtest::putWave(db.get(), "boom");
    kvtest::putSArr(db.get(), "SOUNDLIST", {std::nullopt, "SND_1"});
    kvtest::putSArr(db.get(), "SND_1", {"boom"});
  }
  // Whatever the case of its names.
  fs::rename(bin + "/sounds.NVD", bin + "/sounds.nvd");
  fs::rename(bin + "/sounds.NVX", bin + "/sounds.nvx");
  ASSERT_EQ(start(bin + "/kvsound"), SL_START_RUN);
  EXPECT_EQ(kvtest::items(tool.lists.names.get()), (Items{"boom"}));
  EXPECT_EQ(kvtest::items(tool.lists.slots[1].get()), (Items{"boom"}));
  EXPECT_FALSE(tool.db->ReadOnly());
  slShutdown(tool);
  EXPECT_FALSE(tool.db);
  EXPECT_FALSE(tool.lists.slots[1]);
}

// While another handle holds the pair open for writing, startup gives up without a database.
TEST_F(Startup, APairLockedByAWriterOrDamagedListsEndIt) {
  RdbPtr other = cRdb32::New((bin + "/SOUNDS").c_str(), RDB_CREATE);
  kvtest::putSArr(other.get(), "SOUNDLIST", {"SND_0"});
  EXPECT_EQ(start(bin + "/kvsound"), SL_START_NO_DATABASE);
  EXPECT_FALSE(tool.db);
  // Overwriting SOUNDLIST with 7 bytes that are not a string array and then releasing the writer
  // makes startup fail with ERR_INVDATA.
  ASSERT_NE(other->RecPut(M_SAR, "SOUNDLIST", "damaged", 7, nullptr, 0), nullptr);
  other.reset();
  EXPECT_EQ(start(bin + "/kvsound"), ERR_INVDATA);
  EXPECT_FALSE(tool.db);
}

}  // namespace
