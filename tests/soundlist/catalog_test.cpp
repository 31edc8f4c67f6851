// The slot catalogue keeps the bounds the tree and the game's slot numbering rely on.
#include "soundlist/slcatalog.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "platform/strtable.h"

namespace {

TEST(SlotCatalogue, Bounds) {
  int groups = 0, slots = 0;
  std::set<int32_t> numbers, roots, t11, t126, t70;
  std::map<int32_t, int> depth;
  for (int i = 0; i < SL_CATALOGUE_ROWS; ++i) {
    const SlSlotRow& r = slSlotRows[i];
    SCOPED_TRACE(r.id);
    // Ids are consecutive from 1, which is what lets slSlotRows[id - 1] look up any row, parents
    // included.
    ASSERT_EQ(r.id, i + 1);
    ASSERT_EQ(r.item, 0);
    if (r.parent == 0) {
      roots.insert(r.id);
      depth[r.id] = 1;
    } else {
      // The parent comes earlier and is a group.
      ASSERT_LT(r.parent, r.id);
      ASSERT_GE(r.parent, 1);
      ASSERT_EQ(slSlotRows[r.parent - 1].level, SL_GROUP);
      // A parent always comes earlier, so its depth is already recorded; the tree has at most five
      // levels.
      depth[r.id] = depth[r.parent] + 1;
      ASSERT_LE(depth[r.id], 5);
    }
    if (r.level == SL_GROUP) {
      ++groups;
      // Groups carry slot -1, while slots are numbered 1..SL_SLOT_MAX.
      EXPECT_EQ(r.slot, -1);
      if (r.text >= 11001 && r.text <= 11135) t11.insert(r.text);
      if (r.text >= 12600 && r.text <= 12636) t126.insert(r.text);
    } else {
      ASSERT_EQ(r.level, SL_SLOT);
      ++slots;
      EXPECT_GE(r.slot, 1);
      EXPECT_LE(r.slot, SL_SLOT_MAX);
      numbers.insert(r.slot);
      EXPECT_TRUE(r.text >= 70001 && r.text <= 70149);
    }
    if (r.text >= 70001 && r.text <= 70149) t70.insert(r.text);
    EXPECT_TRUE((r.text >= 11001 && r.text <= 11135) || (r.text >= 12600 && r.text <= 12636) ||
                (r.text >= 70001 && r.text <= 70149));
  }
  EXPECT_EQ(groups, 330);
  EXPECT_EQ(slots, 1024);
  // 1024 distinct numbers across 1024 slot rows means no slot number repeats.
  EXPECT_EQ(numbers.size(), 1024u);
  EXPECT_EQ(roots, (std::set<int32_t>{1, 42, 227, 1352}));
  EXPECT_EQ(t11.size(), 112u);
  EXPECT_EQ(t126.size(), 33u);
  EXPECT_EQ(t70.size(), 149u);
  // The rows the game's numbering starts and ends with.
  using Row = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;
  auto row = [](int id) {
    const SlSlotRow& r = slSlotRows[id - 1];
    return Row{r.id, r.level, r.parent, r.slot, r.text};
  };
  const Row first[] = {{1, 1, 0, -1, 70001}, {2, 1, 1, -1, 70002}, {3, 2, 2, 1, 70003},
                       {4, 2, 2, 2, 70004},  {5, 2, 2, 3, 70005},  {6, 2, 2, 4, 70006},
                       {7, 1, 1, -1, 70007}, {8, 2, 7, 5, 70003}};
  for (const Row& r : first) EXPECT_EQ(row(std::get<0>(r)), r);
  EXPECT_EQ(row(1352), (Row{1352, 1, 0, -1, 70147}));
  EXPECT_EQ(row(1353), (Row{1353, 2, 1352, 1207, 70148}));
  EXPECT_EQ(row(1354), (Row{1354, 2, 1352, 1208, 70149}));
  // The tool's own texts are in the string table.
  std::string err;
  ASSERT_TRUE(kv::loadStringTable(&err)) << err;
  // Every distinct text in 70001..70149 must resolve in the loaded string table.
  for (int32_t id : t70) EXPECT_NE(kv::stringTable().find(id), nullptr) << id;
}

}  // namespace
