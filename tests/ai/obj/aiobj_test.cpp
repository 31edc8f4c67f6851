// The editor's operations on the AI objects of a media database.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/ai_aiobj.h"
#include "lib/rdb/rdbaobj.h"
#include "tests/ai/obj/objtest.h"
#include "tests/support/testutil.h"

namespace {

using namespace objtest;

// Each test gets a fresh database file in its own temporary folder; the helpers build a record and
// fail the test if saving returns anything but 0.
struct Db {
  kvtest::TempDir dir;
  RdbPtr db = cRdb32::New(dir.file("MISSION").c_str(), RDB_CREATE);

  void saveStrategy(const std::string& record, const char* name, int key, int mask,
                    const char* shortName = nullptr) {
    // PlrDataCreate takes the short name before the mask, unlike the helper's own parameter order.
    auto p = PlrDataCreate(name, key, shortName, mask);
    ASSERT_EQ(SavePlrEdit(db.get(), record.c_str(), p.get(), 0), 0);
  }
  void saveArbiter(const std::string& record, const char* name, int mask) {
    auto a = BossDataCreate(name, mask);
    ASSERT_EQ(SaveBossEdit(db.get(), record.c_str(), a.get(), 0), 0);
  }
};

// Record names in list order, for comparing whole lists.
std::vector<std::string> recordNames(const AiStgList& list) {
  std::vector<std::string> out;
  for (const AiStgListItem& e : list) out.push_back(e.recordName);
  return out;
}

TEST(AiObjEdit, StrategiesAndArbitersAreSavedAndLoadedWhole) {
  Db d;
  auto p = makeStrategy();
  AiBlock packed = packStrategy(*p);
  // Every save method must store the same bytes as packStrategy, and loading them must pack back
  // to the same block.
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(SavePlrEdit(d.db.get(), "STRATEG1000", p.get(), method), 0);
    RdbData raw = rdbAObjLoad(d.db.get(), "STRATEG1000", RDB_AOBJ_COPY, 1);
    EXPECT_EQ(AiBlock(raw.data(), raw.data() + raw.size()), packed);
    auto back = LoadPlrEdit(d.db.get(), "STRATEG1000");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), "Northern push");
    EXPECT_EQ(packStrategy(*back), packed);
  }

  auto a = BossDataCreate("Judge", 6);
  // The arbiter also gets events, so the round trip covers more than its head.
  fillEvents(*a->events);
  ASSERT_EQ(SaveBossEdit(d.db.get(), "AIBOSS", a.get(), 1), 0);
  auto arb = LoadBossEdit(d.db.get(), "AIBOSS");
  ASSERT_TRUE(arb);
  EXPECT_EQ(arb->sideMask(), 6);
  // Comparing packed forms checks the whole arbiter, not only its name and mask.
  EXPECT_EQ(packArbiter(*arb), packArbiter(*a));

  // Missing records load as null, without an error.
  EXPECT_FALSE(LoadPlrEdit(d.db.get(), "STRATEG1001"));
  EXPECT_FALSE(LoadBossEdit(d.db.get(), "AIBOSS1"));

  ASSERT_EQ(DelPlrEdit(d.db.get(), "STRATEG1000"), 0);
  // After the delete the record is gone from the object records.
  EXPECT_EQ(d.db->RecChk(M_AOBJ, "STRATEG1000"), ERR_NOTFOUND);
  EXPECT_EQ(DelPlrEdit(d.db.get(), "STRATEG1000"), 0);  // deleting what is gone is no error

  // A record that is not a strategy is refused as invalid data.
  rdbAObjSave(d.db.get(), "STRATEG1002", "short", 5, 0);
  // A 5-byte record under a strategy name fails with ERR_INVDATA instead of loading.
  EXPECT_EQ(codeOf([&] { LoadPlrEdit(d.db.get(), "STRATEG1002"); }), ERR_INVDATA);
}

// Each call is wrapped in std::function so that one loop can check every call for ERR_PARAM.
TEST(AiObjEdit, BadArgumentsAreRefused) {
  Db d;
  cRdb32* db = d.db.get();
  auto p = PlrDataCreate("P", 1, nullptr, 1);
  auto a = BossDataCreate("A", 1);
  auto packedPlr = PlrDataCreate("P", 1, nullptr, 1);
  // A head in the packed state counts as not live, and the saves below refuse it.
  packedPlr->head[PlrData::kState] = AI_STATE_PACKED;
  auto packedBoss = BossDataCreate("A", 1);
  packedBoss->head[BossData::kState] = AI_STATE_PACKED;
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"load arbiter, no database", [&] { LoadBossEdit(nullptr, "AIBOSS"); }},
      {"load arbiter, no name", [&] { LoadBossEdit(db, nullptr); }},
      {"save arbiter, no database", [&] { SaveBossEdit(nullptr, "AIBOSS", a.get(), 0); }},
      {"save arbiter, no name", [&] { SaveBossEdit(db, nullptr, a.get(), 0); }},
      {"save arbiter, none given", [&] { SaveBossEdit(db, "AIBOSS", nullptr, 0); }},
      {"save arbiter, not live", [&] { SaveBossEdit(db, "AIBOSS", packedBoss.get(), 0); }},
      {"load strategy, no database", [&] { LoadPlrEdit(nullptr, "STRATEG0000"); }},
      {"load strategy, no name", [&] { LoadPlrEdit(db, nullptr); }},
      {"save strategy, no database", [&] { SavePlrEdit(nullptr, "STRATEG0000", p.get(), 0); }},
      {"save strategy, no name", [&] { SavePlrEdit(db, nullptr, p.get(), 0); }},
      {"save strategy, none given", [&] { SavePlrEdit(db, "STRATEG0000", nullptr, 0); }},
      {"save strategy, not live", [&] { SavePlrEdit(db, "STRATEG0000", packedPlr.get(), 0); }},
      {"delete, no database", [&] { DelPlrEdit(nullptr, "STRATEG0000"); }},
      {"delete, no name", [&] { DelPlrEdit(db, nullptr); }},
      {"list, no database", [&] { CreateStgListByRoot(nullptr, 0, "OPPONENT", 1); }},
      {"assistants, no database", [&] { CreateAssistantList(nullptr, 0, 1); }},
      {"opponents, no database", [&] { CreateOpponentList(nullptr, 0, 1); }},
      {"arbiters, no database", [&] { CreateArbList(nullptr, 0); }},
      {"strategies of player 8", [&] { CreateStrategList(db, 8, 1); }},
      {"strategies of player -1", [&] { CreateStrategList(db, -1, 1); }},
      {"saved strategies of player 8", [&] { CreateSaveStrategList(db, 8, 1); }},
      {"strategies, no database", [&] { CreateStrategList(nullptr, 0, 1); }},
      {"strategy name, no database", [&] { GetStrategNameDB(nullptr, 0); }},
      {"strategy name of player 8", [&] { GetStrategNameDB(db, 8); }},
      {"assistant name, no database", [&] { GetAssistantNameDB(nullptr); }},
      {"opponent name, no database", [&] { GetOpponentNameDB(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(codeOf(c.call), ERR_PARAM);
  }
  // Nothing was stored by the refused saves.
  EXPECT_EQ(db->RecChk(M_AOBJ, "AIBOSS"), ERR_NOTFOUND);
  EXPECT_EQ(db->RecChk(M_AOBJ, "STRATEG0000"), ERR_NOTFOUND);
}

TEST(AiObjEdit, NamesAreNumberedFromTheFirstFreeOne) {
  Db d;
  // The name joins the prefix, the player and the index padded to three digits, so 12 and 1234
  // give STRATEG121234.
  EXPECT_EQ(GetStrategName(3, 7), "STRATEG3007");
  EXPECT_EQ(GetStrategName(12, 1234), "STRATEG121234");  // no range test
  EXPECT_EQ(GetStrategNameDB(d.db.get(), 3), "STRATEG3000");
  d.saveStrategy("STRATEG3000", "a", 1, 1);
  d.saveStrategy("STRATEG3001", "b", 1, 1);
  d.saveStrategy("STRATEG3003", "c", 1, 1);
  d.saveStrategy("STRATEG2002", "d", 1, 1);
  // GetStrategNameDB picks the lowest free index for that player: with 3000, 3001 and 3003 taken
  // it gives 3002, and player 2 gets 2000 because only 2002 is in use.
  EXPECT_EQ(GetStrategNameDB(d.db.get(), 3), "STRATEG3002");
  EXPECT_EQ(GetStrategNameDB(d.db.get(), 2), "STRATEG2000");
  d.saveStrategy("ASSISTANT000", "e", 1, 1);
  EXPECT_EQ(GetAssistantNameDB(d.db.get()), "ASSISTANT001");
  EXPECT_EQ(GetOpponentNameDB(d.db.get()), "OPPONENT000");
  // Only object records take a name.
  d.db->RecPut(M_SAR, "OPPONENT000", "x", 1, nullptr, 0, nullptr);
  // The M_SAR record with the same name does not use up OPPONENT000.
  EXPECT_EQ(GetOpponentNameDB(d.db.get()), "OPPONENT000");
}

TEST(AiObjEdit, ListsFilterByKeyAndSide) {
  Db d;
  d.saveStrategy("OPPONENT000", "Raider", 1, 0b0011, "Rd");
  d.saveStrategy("OPPONENT001", "Builder", 2, 0, nullptr);  // side mask 0 counts as 1
  d.saveStrategy("OPPONENT002", std::string(70, 'L').c_str(), 3, 0b0100, "");
  d.saveStrategy("ASSISTANT000", "Helper", 1, 0b1000);
  d.saveStrategy("STRATEG1000", "Player one", 2, -1);
  d.saveStrategy("STRATEG1001", "Player one B", 1, 2);
  d.saveStrategy("STRATEG2000", "Player two", 1, 1);
  d.saveStrategy("AIPLAYER01X", "Saved", 3, 1);
  d.db->RecPut(M_SAR, "OPPONENT003", "x", 1, nullptr, 0, nullptr);  // not an object record

  // Key 0 takes every key and mask -1 every side; the M_SAR record and the other prefixes are left
  // out.
  AiStgList all = CreateOpponentList(d.db.get(), 0, -1);
  ASSERT_EQ(recordNames(all),
            (std::vector<std::string>{"OPPONENT000", "OPPONENT001", "OPPONENT002"}));
  EXPECT_STREQ(all[0].name, "Raider");
  EXPECT_STREQ(all[0].shortName, "Rd");
  EXPECT_STREQ(all[0].group, "OBJECTIVES");
  EXPECT_EQ(all[0].key, 1);
  EXPECT_EQ(all[0].sideMask, 0b0011);
  EXPECT_EQ(all[1].sideMask, 1);
  // The 70-letter name comes back cut to 63 letters, and the empty short name is filled from the
  // name and cut to 11.
  EXPECT_EQ(std::string(all[2].name), std::string(63, 'L'));
  EXPECT_EQ(std::string(all[2].shortName), std::string(11, 'L'));

  // Key 2 leaves only the record saved with key 2.
  EXPECT_EQ(recordNames(CreateOpponentList(d.db.get(), 2, -1)),
            (std::vector<std::string>{"OPPONENT001"}));
  // Bit 0 finds the record stored with side mask 0.
  EXPECT_EQ(recordNames(CreateOpponentList(d.db.get(), 0, 0b0001)),
            (std::vector<std::string>{"OPPONENT000", "OPPONENT001"}));
  // No opponent has bit 3; the assistant with that bit shows only in the assistant list.
  EXPECT_EQ(recordNames(CreateOpponentList(d.db.get(), 0, 0b1000)), (std::vector<std::string>{}));
  EXPECT_EQ(recordNames(CreateAssistantList(d.db.get(), 0, 0b1000)),
            (std::vector<std::string>{"ASSISTANT000"}));
  // Player lists take every key.
  EXPECT_EQ(recordNames(CreateStrategList(d.db.get(), 1, 2)),
            (std::vector<std::string>{"STRATEG1000", "STRATEG1001"}));
  EXPECT_EQ(recordNames(CreateStrategList(d.db.get(), 7, -1)), (std::vector<std::string>{}));
  // Saved strategies are listed from their own records, apart from the STRATEG ones.
  EXPECT_EQ(recordNames(CreateSaveStrategList(d.db.get(), 1, 1)),
            (std::vector<std::string>{"AIPLAYER01X"}));

  // A record too short to be a strategy spoils the list.
  rdbAObjSave(d.db.get(), "OPPONENT9", "tiny", 4, 0);
  // The 4-byte record makes the whole list fail with ERR_INVDATA, not just that entry.
  EXPECT_EQ(codeOf([&] { CreateOpponentList(d.db.get(), 0, -1); }), ERR_INVDATA);
}

// Arbiters are listed as AIBOSS, AIBOSS0, AIBOSSX and then AIBOSS12, which is not plain name
// order.
TEST(AiObjEdit, ArbitersAreListedWithTheirObjectivesGroup) {
  Db d;
  d.saveArbiter("AIBOSS", "Plain", 0);
  d.saveArbiter("AIBOSS12", "Twelve", 0b0110);
  d.saveArbiter("AIBOSS0", "Zero", 0b1000);
  d.saveArbiter("AIBOSSX", "Lettered", 0b0001);
  AiStgList list = CreateArbList(d.db.get(), 0);
  ASSERT_EQ(recordNames(list),
            (std::vector<std::string>{"AIBOSS", "AIBOSS0", "AIBOSSX", "AIBOSS12"}));
  EXPECT_STREQ(list[0].group, "OBJECTIVES");
  // Side mask 0 is listed as 1, as it is for strategies.
  EXPECT_EQ(list[0].sideMask, 1);
  EXPECT_STREQ(list[1].group, "OBJECTIVES");
  EXPECT_STREQ(list[2].group, "OBJECTIVES");
  // AIBOSS12's group carries 12 padded to three digits; the other three get the bare group.
  EXPECT_STREQ(list[3].group, "OBJECTIVES012");
  EXPECT_STREQ(list[3].name, "Twelve");
  EXPECT_STREQ(list[3].shortName, "");
  EXPECT_EQ(list[3].key, 0);

  // With the check, an arbiter needs opponents of keys 1, 2 and 3 sharing a side with it.
  d.saveStrategy("OPPONENT000", "k1", 1, 0b0010);
  d.saveStrategy("OPPONENT001", "k2", 2, 0b0100);
  d.saveStrategy("OPPONENT002", "k3 far", 3, 0b1000);
  // AIBOSS12 (0110) shares a bit with k1 (0010) and k2 (0100) but not with k3 far (1000), so there
  // is no key-3 match and nothing is listed.
  EXPECT_EQ(recordNames(CreateArbList(d.db.get(), 1)), (std::vector<std::string>{}));
  d.saveStrategy("OPPONENT003", "k3", 3, 0b0110);
  d.saveStrategy("ASSISTANT000", "not an opponent", 1, 0b1000);
  // OPPONENT003 (0110) gives AIBOSS12 its key-3 match; the assistant with bit 3 does not count for
  // AIBOSS0.
  EXPECT_EQ(recordNames(CreateArbList(d.db.get(), 1)), (std::vector<std::string>{"AIBOSS12"}));
  d.saveStrategy("OPPONENT004", "k1 far", 1, 0b1000);
  d.saveStrategy("OPPONENT005", "k2 far", 2, 0b1000);
  // The two far opponents add keys 1 and 2 on bit 3, which together with k3 far lets AIBOSS0
  // qualify; AIBOSS (read as 1) and AIBOSSX (0001) never match.
  EXPECT_EQ(recordNames(CreateArbList(d.db.get(), 1)),
            (std::vector<std::string>{"AIBOSS0", "AIBOSS12"}));
}

TEST(AiObjEdit, FailuresAreReportedByTheOperationsTheyPassThrough) {
  Db d;
  // A 14-byte record that is not a strategy makes the unpack fail inside LoadPlrEdit.
  rdbAObjSave(d.db.get(), "STRATEG0000", "not a strategy", 14, 0);
  const std::string log = d.dir.file("ai.log");
  ASSERT_EQ(ExcLogOpen(1, log.c_str(), 0), 0);
  ExcSetGuardReports(true);
  // With guard reports on and the log open, each function the failure passes through writes its
  // name to the log.
  EXPECT_EQ(codeOf([&] { LoadPlrEdit(d.db.get(), "STRATEG0000"); }), ERR_INVDATA);
  // Player 9 is out of range, so this failure is raised directly by the list call.
  EXPECT_EQ(codeOf([&] { CreateStrategList(d.db.get(), 9, 1); }), ERR_PARAM);
  ExcSetGuardReports(false);
  ExcLogClose();
  std::string text = kvtest::readFile(log);
  // The log must name the inner unpack as well as both outer calls.
  for (const char* name : {"PlrDataUnpack", "LoadPlrEdit", "CreateStrategList"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
}

}  // namespace
