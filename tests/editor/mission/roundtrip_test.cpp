// A mission holding every kind of object record, saved, opened and saved again.
#include <map>
#include <set>
#include <string>

#include "editor/records/defobj.h"
#include "platform/bytes.h"
#include "platform/strtable.h"
#include "tests/editor/mission/missionfixture.h"
#include "tests/support/restrict_quiet.h"

namespace mtest {
namespace {

class MissionRoundTrip : public MissionTest {
 protected:
  // The object of the record, made and placed; the test fails when the document refuses it.
  CMapObj* make(ObjRecord r) {
    // EXPECT rather than ASSERT lets the test go on; the caller gets nullptr when the document
    // refuses the record.
    CMapObj* o = doc->CreateMapObject(r, nullptr, 0);
    EXPECT_NE(o, nullptr) << "class " << r.ClassCode();
    return o;
  }
  CMapObj* startPoint(int slot, int side, int kind, int x, int y) {
    return make(kvtest::StartPointRecord(slot, side, kind, x, y));
  }
  // Starts from the class's default record for subKind, then sets owner and position through the
  // field IDs the caller names, because each class keeps its coordinates in its own fields.
  CMapObj* at(int classCode, int player, ObjField fx, ObjField fy, int x, int y, int subKind = 0) {
    ObjRecord r = DefObjGetRecord(classCode, subKind);
    r.SetPlayer(player);
    r.Set(fx, x);
    r.Set(fy, y);
    return make(r);
  }
  // Building code 108 owned by player 3; the first test finds both gates among the saved records
  // by this code.
  CMapObj* gate(int x, int y) {
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_BUILDING);
    r.SetPlayer(3);
    r.Set(OBJ_BLD_CODE, 108);
    r.Set(OBJ_BLD_X, x);
    r.Set(OBJ_BLD_Y, y);
    return make(r);
  }
  std::unique_ptr<CEditDoc> doc;
};

// Each object's class with the field that says what it is (unit, code, kind, type, group key).
std::multiset<std::string> kinds(CEditDoc& d) {
  // Classes missing from this map, such as the shark, the region and the start points, are written
  // with "-" in place of a field value.
  const std::map<int, ObjField> key = {
      {OBJ_CLASS_BOAT, OBJ_BOAT_UNIT},         {OBJ_CLASS_BUILDING, OBJ_BLD_CODE},
      {OBJ_CLASS_MINE, OBJ_MINE_CODE},         {OBJ_CLASS_ARTEFACT, OBJ_ART_TYPE},
      {OBJ_CLASS_CONTAINER, OBJ_CONT_TYPE},    {OBJ_CLASS_RESOURCE, OBJ_RES_KIND},
      {OBJ_CLASS_FISH, OBJ_FISH_KIND},         {OBJ_CLASS_CREATURE_A, OBJ_CREATURE_CODE},
      {OBJ_CLASS_ENTOURAGE, OBJ_ENT_GROUP_KEY},
  };
  std::multiset<std::string> out;
  d.ObjManager()->ForEach([&](CMapObj* o) {
    const ObjRecord* r = o->GetParams();
    if (r == nullptr || r->Empty()) return;
    const auto k = key.find(r->ClassCode());
    // A boat made with sub-kind 12 comes out as "20:12" in the list the first test expects, so the
    // sub-kind lands in the keyed field.
    out.insert(std::to_string(r->ClassCode()) + ":" +
               (k != key.end() ? std::to_string(r->Get(k->second)) : "-"));
  });
  return out;
}

TEST_F(MissionRoundTrip, EveryRecordKindSavesOpensAndSavesAgainToTheSameBytes) {
  doc = newMission(32, 32);
  startPoint(1, 1, 0, 2, 2);
  startPoint(3, 2, 1, 20, 20);
  // Every object of its own, non-zero kind: a save or load that dropped the field shows.
  at(OBJ_CLASS_BOAT, 1, OBJ_BOAT_X, OBJ_BOAT_Y, 4, 4, 12);
  at(OBJ_CLASS_BOAT, 1, OBJ_BOAT_X, OBJ_BOAT_Y, 6, 4, 3);
  at(OBJ_CLASS_BOAT, 3, OBJ_BOAT_X, OBJ_BOAT_Y, 22, 22, 21);
  at(OBJ_CLASS_BUILDING, 3, OBJ_BLD_X, OBJ_BLD_Y, 24, 20, 57);
  at(OBJ_CLASS_MINE, 1, OBJ_MINE_X, OBJ_MINE_Y, 8, 8, 175);
  at(OBJ_CLASS_ARTEFACT, OBJ_PLAYER_NONE, OBJ_ART_X, OBJ_ART_Y, 10, 10, 2);
  at(OBJ_CLASS_CONTAINER, OBJ_PLAYER_NONE, OBJ_CONT_X, OBJ_CONT_Y, 12, 10, 3);
  at(OBJ_CLASS_RESOURCE, OBJ_PLAYER_NONE, OBJ_RES_X, OBJ_RES_Y, 14, 14, 222);
  at(OBJ_CLASS_FISH, OBJ_PLAYER_NONE, OBJ_FISH_X, OBJ_FISH_Y, 16, 2, 233);
  at(OBJ_CLASS_SHARK, OBJ_PLAYER_NONE, OBJ_SHARK_X, OBJ_SHARK_Y, 18, 2, 0);
  at(OBJ_CLASS_CREATURE_A, OBJ_PLAYER_NONE, OBJ_CREATURE_X, OBJ_CREATURE_Y, 20, 2, 244);
  at(OBJ_CLASS_ENTOURAGE, OBJ_PLAYER_NONE, OBJ_ENT_X, OBJ_ENT_Y, 2, 28, 1003);
  at(OBJ_CLASS_ENTOURAGE, OBJ_PLAYER_NONE, OBJ_ENT_X, OBJ_ENT_Y, 4, 28, 1004);
  // The gates are linked only after both exist; the save must turn the link into the other gate's
  // record number.
  CMapObj* gateA = gate(26, 20);
  CMapObj* gateB = gate(28, 24);
  doc->AddLink(gateA, gateB, nullptr);
  ObjRecord region = DefObjGetRecord(OBJ_CLASS_REGION);
  region.Set(OBJ_REGION_X0, 2);
  region.Set(OBJ_REGION_Y0, 12);
  region.Set(OBJ_REGION_X1, 8);
  region.Set(OBJ_REGION_Y1, 16);
  region.SetText(OBJ_REGION_NAME, "Bay");
  make(region);
  doc->AiManager()->CreateArbitr("Boss");
  doc->AiManager()->CreateNewStrateg("Hunt", 3, 1, nullptr);
  doc->AiManager()->CreateNewStrateg("Hide", 3, 2, nullptr);
  doc->SetMissionTitle("Every kind");
  doc->CreateTextList();
  doc->CreateObjectives();
  const std::string first = customPath("every1"), second = customPath("every2");
  ASSERT_TRUE(doc->DoSave(first, true));
  EXPECT_TRUE(takeShown().empty());

  auto again = open(first);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ObjManager()->Count(), doc->ObjManager()->Count());
  const std::multiset<std::string> made = kinds(*doc);
  // Every object made above with its own non-zero kind must appear exactly once, so two boats or
  // two entourages of one class still differ by their key.
  for (const char* k : {"20:12", "20:3", "20:21", "1000:57", "430:175", "370:2", "420:3",
                        "90:222", "50:233", "270:244", "10:1003", "10:1004"})
    EXPECT_EQ(made.count(k), 1u) << k;
  EXPECT_EQ(kinds(*again), made);
  ASSERT_TRUE(again->DoSave(second, true));
  const auto a = records(first);
  // Saving the reopened mission must give the same bytes for each record and the same names, so
  // nothing is renumbered or rewritten on the way.
  EXPECT_EQ(a, records(second));
  EXPECT_EQ(names(first), names(second));

  // The two gates hold each other's record numbers, and are linked again when opened.
  std::vector<std::pair<int32_t, int32_t>> gates;  // {own number, link}
  for (const auto& [key, bytes] : a) {
    // Keys are the section number, a space and the record name; only object records contain "
    // OBJ_".
    if (key.find(" OBJ_") == std::string::npos) continue;
    ObjRecord r;
    r.Read(bytes.data(), bytes.size());
    // For a key ending in OBJ_00000052 the text after the first '_' is "00000052", which stoi
    // reads as 52.
    if (r.ClassCode() == OBJ_CLASS_BUILDING && r.Get(OBJ_BLD_CODE) == 108)
      gates.emplace_back(std::stoi(key.substr(key.find('_') + 1)), r.Get(OBJ_BLD_LINK));
  }
  ASSERT_EQ(gates.size(), 2u);
  // Each gate's link field must hold the other gate's record number, in both directions.
  EXPECT_EQ(gates[0].second, gates[1].first);
  EXPECT_EQ(gates[1].second, gates[0].first);
  ASSERT_EQ(again->Links().size(), 1u);
  EXPECT_NE(again->Links()[0].second, nullptr);
  EXPECT_NE(again->Links()[0].line, nullptr);
  EXPECT_EQ(again->RegionList()->Regions().size(), 1u);
  EXPECT_EQ(again->AiManager()->StrategCount(3), 2);
}

// Without players the first record written is the artefact's, and the decoration is one record.
TEST_F(MissionRoundTrip, NumberingStartsAt50AndTheDecorationIsOneRecord) {
  doc = newMission(32, 32);
  at(OBJ_CLASS_ARTEFACT, OBJ_PLAYER_NONE, OBJ_ART_X, OBJ_ART_Y, 10, 10);
  // Five entourage objects at x 2, 4, 6, 8 and 10 along row 28; they are saved as a single group
  // record.
  for (int x = 2; x < 12; x += 2) at(OBJ_CLASS_ENTOURAGE, OBJ_PLAYER_NONE, OBJ_ENT_X, OBJ_ENT_Y, x, 28);
  const std::string path = customPath("numbers");
  ASSERT_TRUE(doc->DoSave(path, true));
  const auto recs = records(path);
  std::vector<std::pair<std::string, int32_t>> objects;  // name, class
  for (const auto& [key, bytes] : recs)
    if (key.find(" OBJ_") != std::string::npos)
      objects.emplace_back(key.substr(key.find(' ') + 1), kv::getI32(bytes.data()));
  // With no start points the artefact takes the first number, 50, and the five entourage objects
  // share 51.
  const std::vector<std::pair<std::string, int32_t>> want = {
      {"OBJ_00000050", OBJ_CLASS_ARTEFACT}, {"OBJ_00000051", OBJ_CLASS_ENTOURAGE}};
  EXPECT_EQ(objects, want);
  EntourageGroupRecord group;
  const auto& g = recs.at(std::to_string(M_AOBJ) + " OBJ_00000051");
  ASSERT_EQ(group.Read(g.data(), g.size()), 0);
  EXPECT_EQ(group.Count(), 5);
  auto again = open(path);
  ASSERT_NE(again, nullptr);
  // Opening turns the group back into five objects, which with the artefact makes six.
  EXPECT_EQ(again->ObjManager()->Count(), 6u);
}

// One save message reaches the objects oldest first, so records are numbered in the order the
// objects were made (a loaded mission's: the order of its records), whatever was deleted between.
TEST_F(MissionRoundTrip, ObjectsAreNumberedInTheOrderTheyWereMade) {
  doc = newMission(32, 32);
  std::vector<CMapObj*> made;
  // Odd x makes a fish at x 1, 3 and 5, and even x a resource at x 2, 4 and 6, all on row 3.
  for (int x = 1; x <= 6; ++x)
    made.push_back(x % 2 == 1 ? at(OBJ_CLASS_FISH, OBJ_PLAYER_NONE, OBJ_FISH_X, OBJ_FISH_Y, x, 3)
                              : at(OBJ_CLASS_RESOURCE, OBJ_PLAYER_NONE, OBJ_RES_X, OBJ_RES_Y, x, 3));
  for (int x : {9, 5, 7}) at(OBJ_CLASS_ENTOURAGE, OBJ_PLAYER_NONE, OBJ_ENT_X, OBJ_ENT_Y, 100 * x, 600);
  // Deletes made[3], the resource at x 4; the expected list shows the numbers close up behind it,
  // with 54 following 53.
  ASSERT_TRUE(doc->DeleteMapObject(&made[3], nullptr));
  const std::string path = customPath("order");
  ASSERT_TRUE(doc->DoSave(path, true));
  const auto recs = records(path);
  std::vector<std::string> saved;  // name, class and x of each object record in name order
  for (const auto& [key, bytes] : recs) {
    if (key.find(" OBJ_") == std::string::npos) continue;
    const int32_t cls = kv::getI32(bytes.data());
    std::string what = key.substr(key.find(' ') + 1) + " " + std::to_string(cls);
    KV_RESTRICT_QUIET_BEGIN
    if (cls == OBJ_CLASS_ENTOURAGE) {
      EntourageGroupRecord group;
      EXPECT_EQ(group.Read(bytes.data(), bytes.size()), 0);
      for (int i = 0; i < group.Count(); ++i)
        what += " " + std::to_string(group.Element(i).Get(OBJ_ENT_X));
    } else {
      // For fish and resources the expected list shows that the 32-bit value at byte 20 is the x
      // position.
      what += " " + std::to_string(kv::getI32(bytes.data() + 20));
    }
    KV_RESTRICT_QUIET_END
    saved.push_back(what);
  }
  // The entourage group is numbered first, its elements in the order made (900, 500, 700), then
  // the fish and resources in the order they were made.
  EXPECT_EQ(saved, (std::vector<std::string>{"OBJ_00000050 10 900 500 700", "OBJ_00000051 50 1",
                                             "OBJ_00000052 90 2", "OBJ_00000053 50 3",
                                             "OBJ_00000054 50 5", "OBJ_00000055 90 6"}));
}

// Opening stops at the first boat beyond the descriptor's unit limit.
TEST_F(MissionRoundTrip, TheUnitLimitStopsTheLoad) {
  doc = newMission(32, 32);
  startPoint(1, 1, 0, 30, 30);
  // 120 boats for player 1 on a 12 by 10 grid, x from 0 to 22 and y from 0 to 18, two squares
  // apart.
  for (int i = 0; i < 120; ++i) at(OBJ_CLASS_BOAT, 1, OBJ_BOAT_X, OBJ_BOAT_Y, 2 * (i % 12), 2 * (i / 12));
  ASSERT_EQ(doc->CountUnits(), 120);
  // The limit is lowered after the boats exist; the save that follows still succeeds, and only
  // opening enforces it.
  doc->Descriptor()->SetUnitLimit(100);
  const std::string path = customPath("limit");
  ASSERT_TRUE(doc->DoSave(path, true));
  // Drops any boxes from the save so that only the load's boxes are counted.
  takeShown();
  EXPECT_EQ(open(path), nullptr);
  const auto shown = takeShown();
  // A refused load shows two boxes: the limit message formatted with 100, then one containing the
  // text of editor error 9.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], kv::stringFormat(28475, 100));
  EXPECT_NE(shown[1].find(EditorErrorString(9)), std::string::npos) << shown[1];
}

}  // namespace
}  // namespace mtest
