// Slot lists read from and written to a sound database, and edited in memory.
#include "soundlist/sllists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "lib/exc/exc.h"
#include "tests/soundlist/sldb.h"

namespace {

using kvtest::Items;
using kvtest::getSArr;
using kvtest::putSArr;
using kvtest::putWave;
using kvtest::SoundDb;

TEST(SlotLists, Load) {
  const struct {
    const char* what;
    Items directory;  // absent: no SOUNDLIST
    bool haveDirectory;
    std::vector<int> loaded;  // slots that have a list afterwards
  } cases[] = {
      {"no SOUNDLIST", {}, false, {}},
      {"null, NO SOUND, empty text, a name, any text",
       {std::nullopt, "NO SOUND", "", "SND_3", "whatever", "SND_5"}, true, {2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SoundDb s;
    if (c.haveDirectory) putSArr(s.db.get(), "SOUNDLIST", c.directory);
    for (int slot : {0, 1, 2, 3, 4}) putSArr(s.db.get(), slListName(slot), {"w" + std::to_string(slot)});
    // Slot 5 names a list that is damaged: it stays empty and the others load.
    ASSERT_NE(s.db->RecPut(M_SAR, "SND_5", "xx", 2, nullptr, 0), nullptr);
    slLoadLists(s.lists);
    for (int slot = 0; slot < SL_SLOTS; ++slot) {
      const bool want = std::find(c.loaded.begin(), c.loaded.end(), slot) != c.loaded.end();
      ASSERT_EQ(static_cast<bool>(s.lists.slots[slot]), want) << slot;
      if (want) {
        EXPECT_EQ(kvtest::items(s.lists.slots[slot].get()), (Items{"w" + std::to_string(slot)}));
      }
    }
  }
  // Items from 3000 on are ignored; a list record without a directory item is not read.
  SoundDb s;
  Items dir(3002);
  dir[2999] = "SND_2999";
  dir[3001] = "SND_3001";
  putSArr(s.db.get(), "SOUNDLIST", dir);
  putSArr(s.db.get(), "SND_2999", {"last"});
  putSArr(s.db.get(), "SND_3001", {"past"});
  putSArr(s.db.get(), "SND_7", {"unreferenced"});
  slLoadLists(s.lists);
  EXPECT_EQ(kvtest::items(s.lists.slots[2999].get()), (Items{"last"}));
  EXPECT_FALSE(s.lists.slots[7]);
  // An empty list record loads as the empty list it is, and saves as one again.
  putSArr(s.db.get(), "SND_4", {});
  dir[4] = "SND_4";
  putSArr(s.db.get(), "SOUNDLIST", dir);
  slLoadLists(s.lists);
  ASSERT_TRUE(s.lists.slots[4]);
  EXPECT_EQ(s.lists.slots[4]->count, 0u);
  ASSERT_EQ(slSaveLists(s.lists), 0);
  EXPECT_EQ(getSArr(s.db.get(), "SOUNDLIST")[4], "SND_4");
  EXPECT_EQ(getSArr(s.db.get(), "SND_4"), Items{});
  // A damaged directory is raised and leaves every slot empty.
  ASSERT_NE(s.db->RecPut(M_SAR, "SOUNDLIST", "damaged", 7, nullptr, 0), nullptr);
  EXPECT_EQ(excRun([&] { slLoadLists(s.lists); }), ERR_INVDATA);
  EXPECT_FALSE(s.lists.slots[2999]);
}

TEST(SlotLists, SoundNamesAreTheFormOneWaves) {
  SoundDb s;
  putWave(s.db.get(), "Zap");
  putWave(s.db.get(), "~#SOUND_MENU#~");
  putWave(s.db.get(), "Whole", 0);
  putWave(s.db.get(), "Ab");
  putWave(s.db.get(), "B");
  slLoadLists(s.lists);
  // Key order: shorter names first.
  EXPECT_EQ(kvtest::items(s.lists.names.get()), (Items{"B", "Ab", "Zap"}));
  // A wave record that is damaged makes the listing fail: the names stay empty, the lists load.
  putSArr(s.db.get(), "SOUNDLIST", {"SND_0"});
  putSArr(s.db.get(), "SND_0", {"B"});
  ASSERT_NE(s.db->RecPut(M_WAV, "Bad", "xx", 2, std::array<int32_t, 3>{1, 0, 0}.data(), 0), nullptr);
  slLoadLists(s.lists);
  ASSERT_TRUE(s.lists.names);
  EXPECT_EQ(s.lists.names->count, 0u);
  EXPECT_TRUE(s.lists.slots[0]);
}

TEST(SlotLists, SaveWritesEveryListAndThreeThousandItems) {
  SoundDb s;
  // An empty table: 3000 null items, no list record.
  ASSERT_EQ(slSaveLists(s.lists), 0);
  EXPECT_EQ(getSArr(s.db.get(), "SOUNDLIST"), Items(3000));
  EXPECT_EQ(kvtest::names(s.db.get(), M_SAR), (std::vector<std::string>{"SOUNDLIST"}));
  // Another writer's "NO SOUND" items load as empty slots and save as null items; lists of slots
  // that became empty stay unreferenced.
  putSArr(s.db.get(), "SOUNDLIST", {"NO SOUND", "SND_1", "NO SOUND", "SND_3"});
  putSArr(s.db.get(), "SND_1", {"a", "b", "a"});
  putSArr(s.db.get(), "SND_3", {"c"});
  slLoadLists(s.lists);
  ASSERT_EQ(slRemove(s.lists, 3, 0), 0);
  EXPECT_FALSE(s.lists.slots[3]);
  ASSERT_EQ(slAssign(s.lists, 2999, "z"), 0);
  ASSERT_EQ(slSaveLists(s.lists), 0);
  Items want(3000);
  want[1] = "SND_1";
  want[2999] = "SND_2999";
  EXPECT_EQ(getSArr(s.db.get(), "SOUNDLIST"), want);
  EXPECT_EQ(getSArr(s.db.get(), "SND_1"), (Items{"a", "b", "a"}));
  EXPECT_EQ(getSArr(s.db.get(), "SND_3"), (Items{"c"}));
  // Save, load, save: the same bytes.
  const auto dir = kvtest::recordBytes(s.db.get(), M_SAR, "SOUNDLIST");
  const auto one = kvtest::recordBytes(s.db.get(), M_SAR, "SND_1");
  slFreeLists(s.lists);
  slLoadLists(s.lists);
  ASSERT_EQ(slSaveLists(s.lists), 0);
  EXPECT_EQ(kvtest::recordBytes(s.db.get(), M_SAR, "SOUNDLIST"), dir);
  EXPECT_EQ(kvtest::recordBytes(s.db.get(), M_SAR, "SND_1"), one);
}

TEST(SlotLists, AFailedSaveKeepsTheListsForAnotherTry) {
  SoundDb s;
  ASSERT_EQ(slAssign(s.lists, 4, "a"), 0);
  s.db.reset();
  RdbPtr readOnly = cRdb32::New(s.dir.file("SOUNDS").c_str(), RDB_READ);
  s.lists.db = readOnly.get();
  EXPECT_EQ(slSaveLists(s.lists), ERR_READONLY);
  EXPECT_EQ(kvtest::items(s.lists.slots[4].get()), (Items{"a"}));
  readOnly.reset();
  s.db = cRdb32::New(s.dir.file("SOUNDS").c_str(), RDB_WRITE);
  s.lists.db = s.db.get();
  EXPECT_EQ(slSaveLists(s.lists), 0);
  EXPECT_EQ(getSArr(s.db.get(), "SND_4"), (Items{"a"}));
  // Without a database nothing happens.
  s.lists.db = nullptr;
  EXPECT_EQ(slSaveLists(s.lists), 0);
  slLoadLists(s.lists);
  EXPECT_TRUE(s.lists.slots[4]);
}

TEST(SlotLists, AssignAndRemove) {
  SoundDb s;
  // Assigning twice lists the name twice.
  EXPECT_EQ(slAssign(s.lists, 10, "boom"), 0);
  EXPECT_EQ(slAssign(s.lists, 10, "boom"), 1);
  EXPECT_EQ(slAssign(s.lists, 10, "hiss"), 2);
  EXPECT_EQ(s.lists.slots[10]->capacity, 10u);
  EXPECT_EQ(slAssign(s.lists, 3000, "x"), ERR_PARAM);
  EXPECT_EQ(slAssign(s.lists, -1, "x"), ERR_PARAM);
  EXPECT_EQ(slAssign(s.lists, 0, nullptr), ERR_PARAM);
  EXPECT_TRUE(slIsSoundUsed(s.lists, "hiss"));
  EXPECT_FALSE(slIsSoundUsed(s.lists, "Hiss"));
  // Removing the first of three leaves the other two in order.
  EXPECT_EQ(slRemove(s.lists, 10, 0), 0);
  EXPECT_EQ(kvtest::items(s.lists.slots[10].get()), (Items{"boom", "hiss"}));
  EXPECT_EQ(slRemove(s.lists, 10, 2), ERR_NOTFOUND);
  EXPECT_EQ(slRemove(s.lists, 11, 0), ERR_NOTFOUND);
  EXPECT_EQ(slRemove(s.lists, 10, 1), 0);
  // Removing the last frees the list.
  EXPECT_EQ(slRemove(s.lists, 10, 0), 0);
  EXPECT_FALSE(s.lists.slots[10]);
  ASSERT_EQ(slSaveLists(s.lists), 0);
  EXPECT_EQ(getSArr(s.db.get(), "SOUNDLIST"), Items(3000));
  EXPECT_EQ(slListName(0), "SND_0");
  EXPECT_EQ(slListName(2999), "SND_2999");
}

}  // namespace
