// Boats, mines, containers, artefacts, buildings, resource fields, sea life and decoration: their
// sprite tables, what a stored record makes of them, and the records a mission save writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/objects/buildobj.h"
#include "editor/objects/entourageobj.h"
#include "editor/objects/faunaobj.h"
#include "editor/objects/markobj.h"
#include "editor/objects/regionobj.h"
#include "editor/objects/resourceobj.h"
#include "editor/objects/toolobj.h"
#include "editor/map/map_cnt.h"
#include "editor/map/cellgrid.h"
#include "editor/records/objnames.h"
#include "editor/objects/unitobj.h"
#include "lib/rdb/rdbaobj.h"
#include "platform/bytes.h"
#include "tests/support/testutil.h"
#include "tests/editor/objects/objfixture.h"

namespace mapobjtest {
namespace {

// Each case compares the rows that a class table gives for a code with the expected entries: row
// number, sprite name and a first and last frame. An empty list means the code has no 3D picture
// at all, for example unit 41 or building 56.
TEST(ThingTables, SpriteRowsByCode) {
  struct Case {
    const char* what;
    ObjRows rows, want;
  } cases[] = {
      {"unit 11: the boat, its colour and the second hull",
       CShipObj::UnitRows(11, 3),
       {{14, "libe", 0, 0}, {12, "libe3", 0, 0}, {13, "libeb", 0, 18}}},
      {"unit 9 animates 0..13", CShipObj::UnitRows(9, 0), {{14, "wor", 0, 13}, {12, "wor0", 0, 13}}},
      {"unit 21 animates 0..18", CShipObj::UnitRows(21, 1), {{14, "dol", 0, 18}, {12, "dol1", 0, 18}}},
      {"unit 22's hull",
       CShipObj::UnitRows(22, 2),
       {{14, "phan", 0, 0}, {12, "phan2", 0, 0}, {13, "phanb", 0, 18}}},
      {"unit 41 is none", CShipObj::UnitRows(41, 2), {}},
      {"a mine and its colour", CMineObj::MineRows(166, 4), {{14, "mine"}, {12, "mine4"}}},
      {"a beacon has no second row", CMineObj::MineRows(175, 4), {{14, "beacon"}}},
      {"building 50 side 1 facing 1",
       CBuildObj::Rows(50, 1, 4, 1),
       {{15, "tlo_sha_ws", 8, 8}, {14, "dyaws_body", 20, 20}, {13, "dyaws_id4", 20, 20}}},
      {"building 51 side 2 with its animation",
       CBuildObj::Rows(51, 2, 0, 0),
       {{15, "tlo_sha_bo", 6, 6},
        {14, "repd_body", 2, 2},
        {13, "repd_id0", 2, 2},
        {12, "repd_ani", 10, 19}}},
      {"building 62 stands still",
       CBuildObj::Rows(62, 1, 1, 2),
       {{15, "tlo_sha_ws", 17, 17}, {14, "hfc_body", 0, 0}, {13, "hfc_id1", 0, 0}}},
      {"building 79 side 2 has no animation",
       CBuildObj::Rows(79, 2, 1, 0),
       {{15, "tlo_sha_bo", 21, 21}, {14, "mminebo_body", 0, 0}, {13, "mminebo_id1", 0, 0}}},
      {"building 56 has no 3D picture", CBuildObj::Rows(56, 1, 1, 0), {}},
      {"building 83 exists for side 3 only", CBuildObj::Rows(83, 1, 1, 0), {}},
      {"fish 1 whole", CFishObj::Rows(231, 3), {{14, "fish1", -1, -1}}},
      {"fish 232 facing 2", CFishObj::Rows(232, 2), {{14, "fish_b", 24, 35}}},
      {"fish 235 facing 1", CFishObj::Rows(235, 1), {{14, "zmej", 20, 39}}},
      {"another fish kind", CFishObj::Rows(236, 0), {}},
      {"a shark facing 3", CSharkObj::Rows(3), {{14, "shark1", 90, 119}}},
      {"crab 242", CCreatureObj::Rows(270, 242), {{14, "crab1l", 0, 5}, {15, "crab1l_m", 0, 5}}},
      {"crab 244", CCreatureObj::Rows(270, 244), {{14, "crab1b", 0, 5}, {15, "crab1b_m", 0, 5}}},
      {"code 246 as a crab", CCreatureObj::Rows(270, 246), {}},
      {"octopus 249", CCreatureObj::Rows(280, 249), {{14, "octopus2", 0, 7}}},
      {"medusa 250", CCreatureObj::Rows(290, 250), {{14, "medusa1", 0, 5}}},
      {"langusta 247", CCreatureObj::Rows(300, 247), {{14, "langus2", 0, 5}, {15, "langus2m", 0, 5}}},
  };
  // SCOPED_TRACE puts the case's text on any failure, since all the cases share one EXPECT_EQ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.rows, c.want);
  }
  // GetSpriteList indexes the same rows by row number, so row 15 of crab 244 is the mask sprite
  // that Rows also gives.
  EXPECT_EQ(CCreatureObj::GetSpriteList(270, 244, 2)[15].name, "crab1b_m");
  EXPECT_STREQ(BuildStem(50, 1), "dyaws");
  EXPECT_EQ(BuildBaseFrame(115), 30);
  EXPECT_EQ(BuildBaseFrame(116), -1);
  EXPECT_EQ(BuildAniFrames(57, 1, 1), (BuildFrames{20, 39}));
  EXPECT_EQ(BuildBodyFrames(82, 2, 3), (BuildFrames{11, 21}));
  EXPECT_EQ(BuildBodyFrames(50, 3, 0), (BuildFrames{0, 0}));
  EXPECT_STREQ(CResourceObj::Sprite3D(224), "term0");
  EXPECT_STREQ(CResourceObj::Stem2D(223), "");
}

class ThingTest : public ObjTest {
 protected:
  // A record of a class with the fields given as (field, value).
  static ObjRecord rec(int cls, int player, std::initializer_list<std::pair<ObjField, int>> f) {
    ObjRecord r = record(cls, player);
    for (const auto& [field, v] : f) r.Set(field, v);
    return r;
  }
  void broadcast(int code, MissionSaveContext* ctx) {
    // The save context travels as the message payload, and every object the manager holds gets the
    // message, newest first.
    doc.objects.Broadcast(ObjMsg{nullptr, nullptr, code, ctx});
  }
  // The saved record of a number.
  Bytes saved(const char* prefix, int number) {
    // A number with no stored record gives empty Bytes, so the size checks fail cleanly instead of
    // reading past the data.
    RdbData d = rdbAObjLoad(out.get(), ObjRecordName(prefix, number).c_str(), RDB_AOBJ_COPY, 0);
    if (!d) return {};
    return Bytes(d.data(), d.data() + d.size());
  }

  mctest::TestDb out{"MISSION"};
};

TEST_F(ThingTest, AShortRecordIsInvalidDataAndMakesNoObject) {
  // Covers ten classes; each row pairs a class code with a factory, so every check runs on a fresh
  // object.
  const std::vector<std::pair<int, std::function<std::unique_ptr<CMapObj>()>>> classes = {
      {OBJ_CLASS_BOAT, [] { return std::make_unique<CShipObj>(); }},
      {OBJ_CLASS_MINE, [] { return std::make_unique<CMineObj>(); }},
      {OBJ_CLASS_CONTAINER, [] { return std::make_unique<CContainerObj>(); }},
      {OBJ_CLASS_ARTEFACT, [] { return std::make_unique<CArtifactObj>(); }},
      {OBJ_CLASS_BUILDING, [] { return std::make_unique<CBuildObj>(); }},
      {OBJ_CLASS_ENTOURAGE, [] { return std::make_unique<CEntourageObj>(); }},
      {OBJ_CLASS_RESOURCE, [] { return std::make_unique<CResourceObj>(); }},
      {OBJ_CLASS_FISH, [] { return std::make_unique<CFishObj>(); }},
      {OBJ_CLASS_SHARK, [] { return std::make_unique<CSharkObj>(); }},
      {OBJ_CLASS_CREATURE_C, [] { return std::make_unique<CCreatureObj>(); }},
  };
  for (const auto& [cls, make] : classes) {
    SCOPED_TRACE(cls);
    const ObjRecord r = record(cls, 1);
    std::unique_ptr<CMapObj> o = make();
    int result = 1;
    // A record one byte short makes Create raise ERR_INVDATA, which excRun catches and returns;
    // the object must then have no params, or empty ones.
    EXPECT_EQ(excRun([&] { result = o->Create(&doc, 1, r.Data(), r.Size() - 1); }), ERR_INVDATA);
    EXPECT_TRUE(o->GetParams() == nullptr || o->GetParams()->Empty());
    // The whole record makes the object.
    EXPECT_EQ(make()->Create(&doc, 1, r.Data(), r.Size()), 1);
  }
}

// A level outside 0..5 in a stored record is invalid data: it would overflow the drawing order.
TEST_F(ThingTest, AStoredLevelOutsideTheSixLevelsIsInvalidData) {
  const struct {
    int cls;
    ObjField level;
    std::function<std::unique_ptr<CMapObj>()> make;
  } classes[] = {
      {OBJ_CLASS_BOAT, OBJ_BOAT_LEVEL, [] { return std::make_unique<CShipObj>(); }},
      {OBJ_CLASS_MINE, OBJ_MINE_LEVEL, [] { return std::make_unique<CMineObj>(); }},
      {OBJ_CLASS_CONTAINER, OBJ_CONT_LEVEL, [] { return std::make_unique<CContainerObj>(); }},
      {OBJ_CLASS_ARTEFACT, OBJ_ART_LEVEL, [] { return std::make_unique<CArtifactObj>(); }},
      {OBJ_CLASS_BUILDING, OBJ_BLD_LEVEL, [] { return std::make_unique<CBuildObj>(); }},
      {OBJ_CLASS_RESOURCE, OBJ_RES_LEVEL, [] { return std::make_unique<CResourceObj>(); }},
      {OBJ_CLASS_FISH, OBJ_FISH_LEVEL, [] { return std::make_unique<CFishObj>(); }},
      {OBJ_CLASS_SHARK, OBJ_SHARK_LEVEL, [] { return std::make_unique<CSharkObj>(); }},
      {OBJ_CLASS_CREATURE_A, OBJ_CREATURE_LEVEL, [] { return std::make_unique<CCreatureObj>(); }},
      {OBJ_CLASS_START_POINT, OBJ_START_LEVEL, [] { return std::make_unique<CPlaceObj>(); }},
      {OBJ_CLASS_CRACK_SITE, OBJ_SITE_LEVEL, [] { return std::make_unique<CSiteObj>(); }},
      {OBJ_CLASS_REGION, OBJ_REGION_LEVEL0, [] { return std::make_unique<CRegionObj>(); }},
      {OBJ_CLASS_REGION, OBJ_REGION_LEVEL1, [] { return std::make_unique<CRegionObj>(); }},
  };
  for (const auto& c : classes) {
    // Includes values just outside 0..5 as well as the 16-bit and 32-bit extremes.
    for (int level : {-1, 6, -32767, 32767, -2147483647}) {
      SCOPED_TRACE(std::to_string(c.cls) + " level " + std::to_string(level));
      ObjRecord r = record(c.cls, OBJ_PLAYER_NONE);
      r.Set(c.level, level);
      // Set stores into the field's own width, so a value that reads back different, such as
      // -2147483647 in a 16-bit field, cannot be tested for that class and is skipped.
      if (r.Get(c.level) != level) continue;  // a 16-bit field cannot hold it
      EXPECT_EQ(excRun([&] { c.make()->Create(&doc, 1, r.Data(), r.Size()); }), ERR_INVDATA);
    }
    // Level 5, the highest valid one, loads without an exception; region records have two level
    // fields and each is checked on its own.
    ObjRecord top = record(c.cls, OBJ_PLAYER_NONE);
    top.Set(c.level, 5);
    EXPECT_EQ(excRun([&] { c.make()->Create(&doc, 1, top.Data(), top.Size()); }), 0) << c.cls;
  }
}

TEST_F(ThingTest, CreateTakesPlaceLayerAndIds) {
  CShipObj* boat = place<CShipObj>(rec(OBJ_CLASS_BOAT, 3, {{OBJ_BOAT_UNIT, 11}, {OBJ_BOAT_X, 7}, {OBJ_BOAT_Y, 9}, {OBJ_BOAT_LEVEL, 2}}));
  ObjRecord big = rec(OBJ_CLASS_BOAT, 3, {{OBJ_BOAT_X, 7}});
  big.SetSizeFlag(1);
  CShipObj* big2 = place<CShipObj>(big);
  // A boat at (7, 9) covers one cell, {7, 9, 8, 10}; with the size flag set it is two cells wide.
  EXPECT_EQ(boat->GetPosRect(), (DdRect{7, 9, 8, 10}));
  EXPECT_EQ(boat->Level(), 2);
  // The unit code goes in the high 16 bits. The low half is 20, the same type number the owner log
  // in the last test prints for a boat.
  EXPECT_EQ(boat->ObjectId(), (11u << 16) | 20u);
  EXPECT_EQ(big2->GetPosRect().right - big2->GetPosRect().left, 2);

  for (int code : {57, 79, 94, 97, 50}) {
    SCOPED_TRACE(code);
    CBuildObj* b = place<CBuildObj>(rec(OBJ_CLASS_BUILDING, 1, {{OBJ_BLD_CODE, code}, {OBJ_BLD_VALUE36, 5}}));
    // Of these codes only building 50 sits on layer 0. The field set to 5 reads -1 after Create,
    // so Create overwrites it.
    EXPECT_EQ(b->Layer(), code == 50 ? 0 : 1);
    EXPECT_EQ(b->GetParams()->Get(OBJ_BLD_VALUE36), -1);
    EXPECT_EQ(b->ObjectId(), (static_cast<uint32_t>(code) << 16) | 1000u);
  }

  ObjRecord field = rec(OBJ_CLASS_RESOURCE, OBJ_PLAYER_NONE, {{OBJ_RES_KIND, 222}, {OBJ_RES_X, 4}});
  field.SetSizeFlag(1);
  CResourceObj* f = place<CResourceObj>(field);
  // A resource field stays one cell even when its record asks for the large size, and Create
  // clears the flag to 0.
  EXPECT_EQ(f->GetPosRect(), (DdRect{4, 0, 5, 1}));
  EXPECT_EQ(f->GetParams()->SizeFlag(), 0);

  CEntourageObj* e = place<CEntourageObj>(rec(OBJ_CLASS_ENTOURAGE, OBJ_PLAYER_NONE, {{OBJ_ENT_X, 250}, {OBJ_ENT_Y, 99}, {OBJ_ENT_GROUP_KEY, 1004}}));
  // Decoration coordinates are 100 units to a cell: X 250 falls in cell 2 and Y 99 in cell 0.
  EXPECT_EQ(e->GetPosRect(), (DdRect{2, 0, 3, 1}));
  EXPECT_EQ(e->ObjectId(), (1004u << 16) | 10u);

  ObjRecord shark = rec(OBJ_CLASS_SHARK, OBJ_PLAYER_NONE, {{OBJ_SHARK_X1, 3}});
  CSharkObj* s = place<CSharkObj>(shark);
  // Create replaces the shark's given corner (3) with the map's last cell on both axes.
  EXPECT_EQ(s->GetParams()->Get(OBJ_SHARK_X1), kW - 1);
  EXPECT_EQ(s->GetParams()->Get(OBJ_SHARK_Y1), kH - 1);
  // The shark's code names it in the hint and the tree.
  EXPECT_EQ(s->ObjectId(), (230u << 16) | 140u);
  // The high half of the hint id is the shark's code, 230, which the name table maps to text
  // 11150.
  EXPECT_EQ(GetObjNameId(static_cast<int>(s->GetHintInfo().id >> 16), 0, 0), 11150);
  CCreatureObj* crab = place<CCreatureObj>(rec(OBJ_CLASS_CREATURE_A, OBJ_PLAYER_NONE, {{OBJ_CREATURE_CODE, 244}}));
  EXPECT_EQ(crab->ObjectId(), (244u << 16) | 270u);
  EXPECT_EQ(crab->Frame2D(), 13);
}

TEST_F(ThingTest, AMissionSaveWritesEachRecordOnItsCode) {
  // Two owners, slots 3 and 5, so the per-player walk below writes records for each of them.
  doc.descriptor.AddPlayer(3, 1, 0, 0, 0, 0, nullptr);
  doc.descriptor.AddPlayer(5, 2, 0, 0, 0, 0, nullptr);
  place<CShipObj>(rec(OBJ_CLASS_BOAT, 3, {{OBJ_BOAT_UNIT, 1}}));
  place<CShipObj>(rec(OBJ_CLASS_BOAT, 5, {{OBJ_BOAT_UNIT, 2}}));
  place<CShipObj>(rec(OBJ_CLASS_BOAT, 3, {{OBJ_BOAT_UNIT, 3}}));
  place<CShipObj>(rec(OBJ_CLASS_BOAT, OBJ_PLAYER_NONE, {{OBJ_BOAT_UNIT, 4}}));
  // Placed without finishing, the boat is still a tool and the save walk skips it.
  place<CShipObj>(rec(OBJ_CLASS_BOAT, 3, {{OBJ_BOAT_UNIT, 5}}), false);  // still a tool: not saved
  place<CMineObj>(rec(OBJ_CLASS_MINE, 5, {{OBJ_MINE_CODE, 166}}));
  place<CMineObj>(rec(OBJ_CLASS_MINE, OBJ_PLAYER_NONE, {{OBJ_MINE_CODE, 167}}));
  CBuildObj* gate = place<CBuildObj>(rec(OBJ_CLASS_BUILDING, 3, {{OBJ_BLD_CODE, BUILD_GATE}}));
  place<CBuildObj>(rec(OBJ_CLASS_BUILDING, 3, {{OBJ_BLD_CODE, BUILD_GATE}}));
  place<CBuildObj>(rec(OBJ_CLASS_BUILDING, OBJ_PLAYER_NONE, {{OBJ_BLD_CODE, 50}}));
  // Only the first gate is linked; the document is told through doc.linked.
  doc.linked.insert(gate);
  place<CArtifactObj>(rec(OBJ_CLASS_ARTEFACT, OBJ_PLAYER_NONE, {{OBJ_ART_TYPE, 2}}));
  place<CContainerObj>(rec(OBJ_CLASS_CONTAINER, OBJ_PLAYER_NONE, {{OBJ_CONT_TYPE, 1}}));
  for (int i = 0; i < 3; ++i)
    place<CEntourageObj>(rec(OBJ_CLASS_ENTOURAGE, OBJ_PLAYER_NONE, {{OBJ_ENT_X, 100 * i}, {OBJ_ENT_GROUP_KEY, 1001}}));
  ObjRecord field = rec(OBJ_CLASS_RESOURCE, OBJ_PLAYER_NONE, {{OBJ_RES_KIND, 221}, {OBJ_RES_AMOUNT, 900}});
  field.SetSizeFlag(1);
  place<CResourceObj>(field);
  place<CSiteObj>(rec(OBJ_CLASS_CRACK_SITE, OBJ_PLAYER_NONE, {{OBJ_SITE_SIZE, 2}}));
  place<CCreatureObj>(rec(OBJ_CLASS_CREATURE_D, OBJ_PLAYER_NONE, {{OBJ_CREATURE_CODE, 246}}));
  ObjRecord region = rec(OBJ_CLASS_REGION, OBJ_PLAYER_NONE, {{OBJ_REGION_X1, 3}, {OBJ_REGION_Y1, 3}});
  region.SetText(OBJ_REGION_NAME, "Bay");
  place<CRegionObj>(region);

  // Codes the classes do not save on write nothing.
  MissionSaveContext ctx{out.get(), 50, 0, 0, nullptr};
  for (int code : {OBJ_MSG_SAVE_BOATS, OBJ_MSG_SAVE_MINES, OBJ_MSG_SAVE_BUILDINGS}) broadcast(code, &ctx);
  EXPECT_EQ(ctx.next, 50);

  for (int slot : {3, 5}) {
    ctx.player = slot;
    // The counter goes back to 1 for each player, so each player's boats are numbered from 1 again
    // (the i16 fields read below).
    ctx.counter = 1;
    for (int code : {OBJ_MSG_SAVE_BOATS, OBJ_MSG_SAVE_COMPANIONS, OBJ_MSG_SAVE_BUILDINGS, OBJ_MSG_SAVE_MINES})
      broadcast(code, &ctx);
  }
  // Unowned boats and mines were not written by the per-player walk, so the records after this
  // point are the ownerless kinds.
  const int perPlayerEnd = ctx.next;
  broadcast(OBJ_MSG_SAVE_ARTEFACTS, &ctx);
  broadcast(OBJ_MSG_SAVE_CONTAINERS, &ctx);
  EntourageGroupRecord group;
  // Entourage elements are collected into one group record rather than saved one by one;
  // ObjSaveRecord then writes the group as a single record, number 61.
  ctx.group = &group;
  ctx.counter = 0;
  broadcast(OBJ_MSG_SAVE_ENTOURAGE, &ctx);
  ctx.group = nullptr;
  ObjSaveRecord(ctx, "OBJ_", group.Bytes().data(), group.Bytes().size(), 1);
  const int fieldsAt = ctx.next;
  broadcast(OBJ_MSG_SAVE_FIELDS, &ctx);
  const int regionsAt = ctx.next;
  broadcast(OBJ_MSG_SAVE_REGIONS, &ctx);

  // The manager visits the newest object first. Player 3: boats 1 and 2 (50, 51), their
  // companions (52, 53), the gates (54, 55); player 5: its boat 1 (56), companion (57) and mine
  // (58).
  EXPECT_EQ(perPlayerEnd, 59);
  struct Boat {
    int number, unit, player, boat;
  } boats[] = {{50, 3, 3, 1}, {51, 1, 3, 2}, {56, 2, 5, 1}};
  for (const Boat& b : boats) {
    SCOPED_TRACE(b.number);
    const Bytes r = saved("OBJ_", b.number);
    ASSERT_EQ(r.size(), OBJ_BOAT_SIZE);
    // Byte 4 holds the owner, offset 24 the unit and both 16-bit fields at 34 and 36 the boat's
    // number within its player.
    EXPECT_EQ(r[4], b.player);
    EXPECT_EQ(kv::getI32(r.data() + 24), b.unit);
    EXPECT_EQ(kv::getI16(r.data() + 34), b.boat);
    EXPECT_EQ(kv::getI16(r.data() + 36), b.boat);
  }
  // The companion of player 3's second boat, byte for byte.
  Bytes companion(40, 0);
  kv::putI32(companion.data(), 60);
  companion[4] = 3;
  companion[8] = 1;  // category: unit
  kv::putI32(companion.data() + 20, 2);
  kv::putI32(companion.data() + 24, 1);
  kv::putI32(companion.data() + 28, 1);
  kv::putI32(companion.data() + 36, 2);
  EXPECT_EQ(saved("OBJ_", 53), companion);
  // The companions of each player's first boat, 52 and 57, hold boat number 1 at offset 20.
  EXPECT_EQ(kv::getI32(saved("OBJ_", 52).data() + 20), 1);
  EXPECT_EQ(kv::getI32(saved("OBJ_", 57).data() + 20), 1);
  // The linked gate names its own number for the document to exchange; the other 0.
  EXPECT_EQ(kv::getI32(saved("OBJ_", 54).data() + 59), 0);
  EXPECT_EQ(kv::getI32(saved("OBJ_", 55).data() + 59), 55);
  // Player 5's mine 166 is 58; the unowned mine 167 was never written.
  EXPECT_EQ(saved("OBJ_", 58).size(), OBJ_MINE_SIZE);
  // Artefact and container without an owner.
  EXPECT_EQ(kv::getI32(saved("OBJ_", 59).data()), OBJ_CLASS_ARTEFACT);
  EXPECT_EQ(saved("OBJ_", 59).size(), OBJ_ARTEFACT_SIZE);
  EXPECT_EQ(kv::getI32(saved("OBJ_", 60).data()), OBJ_CLASS_CONTAINER);
  EXPECT_EQ(saved("OBJ_", 60).size(), OBJ_CONTAINER_SIZE);
  // The decoration: one group record of three elements, the tail zero.
  const Bytes g = saved("OBJ_", 61);
  // 608 bytes for three elements. The X values were 0, 100 and 200, so the middle one reads 100
  // whichever end the walk starts from, and the unused tail stays zero.
  ASSERT_EQ(g.size(), 608u);
  EXPECT_EQ(group.Count(), 3);
  EXPECT_EQ(kv::getI16(g.data() + 24 + 146), 100);
  EXPECT_EQ(Bytes(g.end() - 24, g.end()), Bytes(24, 0));
  // Code 18: the langusta, the site, the field (size flag 0); code 48: the region.
  EXPECT_EQ(fieldsAt, 62);
  // Newest first: the langusta, placed last of the three, is 62, then the site 63 and the field
  // 64.
  EXPECT_EQ(kv::getI32(saved("OBJ_", 62).data()), OBJ_CLASS_CREATURE_D);
  EXPECT_EQ(kv::getI32(saved("OBJ_", 63).data()), OBJ_CLASS_CRACK_SITE);
  const Bytes f = saved("OBJ_", 64);
  ASSERT_EQ(f.size(), OBJ_RESOURCE_SIZE);
  // The field was placed with the size flag set, but its saved record holds 0 there, and 900 at
  // offset 32.
  EXPECT_EQ(f[16], 0);
  EXPECT_EQ(kv::getI32(f.data() + 32), 900);
  EXPECT_EQ(regionsAt, 65);
  // The region is stored under its own prefix but takes the next number from the same counter,
  // leaving ctx.next at 66.
  EXPECT_EQ(saved("REGION_", 65).size(), OBJ_REGION_SIZE);
  EXPECT_EQ(ctx.next, 66);
}


TEST_F(ThingTest, PlacementStates) {
  // Resource fields in layer 0 of cells (20, 20) and (24, 20); another's start point at (10, 10)
  // and at (30, 30) of level 1; contour words on squares (2, 2), (3, 2) and (4, 2), of span 1 so
  // that the cell library reads them as pieces.
  CResourceObj* corrium = place<CResourceObj>(rec(OBJ_CLASS_RESOURCE, OBJ_PLAYER_NONE, {{OBJ_RES_KIND, 221}, {OBJ_RES_X, 20}, {OBJ_RES_Y, 20}}));
  CResourceObj* metal = place<CResourceObj>(rec(OBJ_CLASS_RESOURCE, OBJ_PLAYER_NONE, {{OBJ_RES_KIND, 222}, {OBJ_RES_X, 24}, {OBJ_RES_Y, 20}}));
  // Marks the single cell under each field on level 0, layer 0, as taken by that field.
  doc.cellGrid.SetRect(20, 20, 0, 0, corrium, 1);
  doc.cellGrid.SetRect(24, 20, 0, 0, metal, 1);
  CPlaceObj* start = place<CPlaceObj>(rec(OBJ_CLASS_START_POINT, 1, {}), false);
  doc.cellGrid.SetRect(10, 10, 0, 0, start, 1);
  // The start point marks two cells, (10, 10) on level 0 and (30, 30) on level 1.
  doc.cellGrid.SetRect(30, 30, 1, 0, start, 1);
  const uint16_t words[] = {0x21A1, 0x2191, 0x01A1};
  for (int i = 0; i < 3; ++i) {
    MapCell c;
    c.cont = words[i];
    // The contour words are written straight into the auxiliary grid, so the crack-site cases read
    // exactly these values.
    cntRawSet(map.Aux()->Grid(), 2 + i, 2, 0, c);
  }

  struct Case {
    const char* what;
    ObjRecord r;
    int level, state;
  } cases[] = {
      {"building 57 on corrium",
       rec(OBJ_CLASS_BUILDING, 1, {{OBJ_BLD_CODE, 57}, {OBJ_BLD_X, 20}, {OBJ_BLD_Y, 20}}), 0,
       OBJ_PLACE_FREE},
      {"building 57 on metal",
       rec(OBJ_CLASS_BUILDING, 1, {{OBJ_BLD_CODE, 57}, {OBJ_BLD_X, 24}, {OBJ_BLD_Y, 20}}), 0,
       OBJ_PLACE_BLOCKED},
      {"building 97 on metal",
       rec(OBJ_CLASS_BUILDING, 1, {{OBJ_BLD_CODE, 97}, {OBJ_BLD_X, 24}, {OBJ_BLD_Y, 20}}), 0,
       OBJ_PLACE_FREE},
      {"building 57 without a field",
       rec(OBJ_CLASS_BUILDING, 1, {{OBJ_BLD_CODE, 57}, {OBJ_BLD_X, 5}, {OBJ_BLD_Y, 5}}), 0,
       OBJ_PLACE_BLOCKED},
      {"a 2 x 2 boat past the right edge",
       rec(OBJ_CLASS_BOAT, 1, {{OBJ_BOAT_X, kW - 1}, {OBJ_BOAT_Y, 5}}), 0, OBJ_PLACE_OFFMAP},
      {"a 2 x 2 boat partly over another's start point",
       rec(OBJ_CLASS_BOAT, 1, {{OBJ_BOAT_X, 9}, {OBJ_BOAT_Y, 9}}), 0, OBJ_PLACE_BLOCKED},
      {"a mine at level 5", rec(OBJ_CLASS_MINE, 1, {{OBJ_MINE_X, 5}}), 5, OBJ_PLACE_LEVEL},
      {"a fish on free water", rec(OBJ_CLASS_FISH, OBJ_PLAYER_NONE, {{OBJ_FISH_X, 5}}), 0,
       OBJ_PLACE_FREE},
      {"a langusta at level 1 where nothing carries it",
       rec(OBJ_CLASS_CREATURE_D, OBJ_PLAYER_NONE, {{OBJ_CREATURE_X, 5}, {OBJ_CREATURE_LEVEL, 1}}), 1,
       OBJ_PLACE_BLOCKED},
      {"a medusa at level 1 floats",
       rec(OBJ_CLASS_CREATURE_C, OBJ_PLAYER_NONE, {{OBJ_CREATURE_X, 5}, {OBJ_CREATURE_LEVEL, 1}}), 1,
       OBJ_PLACE_FREE},
      {"a langusta at level 0", rec(OBJ_CLASS_CREATURE_D, OBJ_PLAYER_NONE, {{OBJ_CREATURE_X, 5}}), 0,
       OBJ_PLACE_FREE},
      {"a crab on another's start point",
       rec(OBJ_CLASS_CREATURE_A, OBJ_PLAYER_NONE, {{OBJ_CREATURE_X, 10}, {OBJ_CREATURE_Y, 10}}), 0,
       OBJ_PLACE_BLOCKED},
      {"a crab off the map", rec(OBJ_CLASS_CREATURE_A, OBJ_PLAYER_NONE, {{OBJ_CREATURE_X, kW}}), 0,
       OBJ_PLACE_OFFMAP},
      {"a site on 0x21A1", rec(OBJ_CLASS_CRACK_SITE, OBJ_PLAYER_NONE, {{OBJ_SITE_X, 4}, {OBJ_SITE_Y, 4}}), 0,
       OBJ_PLACE_FREE},
      {"a site on 0x2191", rec(OBJ_CLASS_CRACK_SITE, OBJ_PLAYER_NONE, {{OBJ_SITE_X, 6}, {OBJ_SITE_Y, 4}}), 0,
       OBJ_PLACE_BLOCKED},
      {"a site on 0x01A1", rec(OBJ_CLASS_CRACK_SITE, OBJ_PLAYER_NONE, {{OBJ_SITE_X, 8}, {OBJ_SITE_Y, 4}}), 0,
       OBJ_PLACE_BLOCKED},
      {"a 2 x 2 brush at square (5, 5)",
       rec(OBJ_CLASS_CONTOUR_TOOL_2X2, OBJ_PLAYER_NONE, {{OBJ_TOOL_X, 5}, {OBJ_TOOL_Y, 5}}), 0,
       OBJ_PLACE_FREE},
      {"a 2 x 2 brush at the last square",
       rec(OBJ_CLASS_CONTOUR_TOOL_2X2, OBJ_PLAYER_NONE, {{OBJ_TOOL_X, kW / 2 - 1}, {OBJ_TOOL_Y, 5}}), 0,
       OBJ_PLACE_OFFMAP},
  };
  // Cases 4 and 5 are the 2 x 2 boats. Their size flag is set here because rec takes only field
  // values: the boat at kW - 1 then runs one cell past the edge, and the one at (9, 9) covers the
  // start point's cell (10, 10).
  cases[4].r.SetSizeFlag(1);
  cases[5].r.SetSizeFlag(1);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CMapObj> o;
    // Every class not listed here, crabs, langustas and medusas alike, is made as a CCreatureObj.
    switch (c.r.ClassCode()) {
      case OBJ_CLASS_BUILDING: o = std::make_unique<CBuildObj>(); break;
      case OBJ_CLASS_BOAT: o = std::make_unique<CShipObj>(); break;
      case OBJ_CLASS_MINE: o = std::make_unique<CMineObj>(); break;
      case OBJ_CLASS_FISH: o = std::make_unique<CFishObj>(); break;
      case OBJ_CLASS_CRACK_SITE: o = std::make_unique<CSiteObj>(); break;
      case OBJ_CLASS_CONTOUR_TOOL_2X2: o = std::make_unique<CContourObj>(); break;
      default: o = std::make_unique<CCreatureObj>(); break;
    }
    CMapObj* raw = o.get();
    ASSERT_EQ(doc.objects.AddObject(std::move(o), c.r.Data(), c.r.Size(), 0), 1);
    raw->CheckPlacement({0, 0}, c.level, &view);
    EXPECT_EQ(raw->PlacementState(), c.state);
    if (c.r.ClassCode() == OBJ_CLASS_CONTOUR_TOOL_2X2) {
      const DdRect p = raw->GetPosRect();  // squares: map cells 2 x .. 2 x + 3
      EXPECT_EQ(p.right - p.left, 2);
    }
    // Deleted before the next case so that each case sees only the fields and the start point
    // placed above.
    doc.objects.DeleteObject(raw);
  }
}

TEST_F(ThingTest, DecorationLevelsAreHeightsOverOneHundred) {
  // A stone on level 1 over square (8, 8); an element's point where the ground stands high.
  map.PutContour(8, 8, 1, 0, 1, CNT_STONE, 2);
  int px = -1, py = 320, g = 0;
  // Scans a 40 x 40 pixel window for the first point of height 60 or more. The inner break and the
  // px test in the outer condition stop both loops at the first find.
  for (int y = 320; y < 360 && px < 0; ++y)
    for (int x = 320; x < 360; ++x)
      if (map.Aux()->HeightAt(x, y) >= 60) {
        px = x, py = y, g = map.Aux()->HeightAt(x, y);
        break;
      }
  ASSERT_GE(px, 0);
  // The level of that height must be at least 1, so the start point cell marked below lies above
  // the ground level.
  const int level = CEntourageObj::LevelOfHeight(g);
  ASSERT_GE(level, 1);
  CPlaceObj* start = place<CPlaceObj>(rec(OBJ_CLASS_START_POINT, 1, {}), false);
  struct Case {
    const char* what;
    int height;
    bool onStart;
    int state;
  } cases[] = {
      {"on the ground", g, false, OBJ_PLACE_FREE},
      {"five above it", g + 5, false, OBJ_PLACE_FREE},
      {"seven above it", g + 7, false, OBJ_PLACE_LEVEL},
      {"on another's start point at the ground's level", g, true, OBJ_PLACE_BLOCKED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pixels are 20 to a cell. The cell gets the start point on the ground's level or, for the
    // other cases, is cleared to nullptr.
    doc.cellGrid.SetRect(px / 20, py / 20, level, 0, c.onStart ? start : nullptr, 1);
    // Element coordinates are 5 units to a pixel, 100 to a cell, so 5 * px lands on the pixel
    // found above.
    CEntourageObj* e = place<CEntourageObj>(rec(OBJ_CLASS_ENTOURAGE, OBJ_PLAYER_NONE, {{OBJ_ENT_X, 5 * px}, {OBJ_ENT_Y, 5 * py}, {OBJ_ENT_HEIGHT, c.height}}));
    // The expected states show the limit: 5 above the ground still places, 7 above it gives
    // OBJ_PLACE_LEVEL.
    EXPECT_EQ(e->CheckElement(&view), c.state);
    doc.objects.DeleteObject(e);
  }
  // X 100 * kW is the first cell past the map's width.
  CEntourageObj* off = place<CEntourageObj>(rec(OBJ_CLASS_ENTOURAGE, OBJ_PLAYER_NONE, {{OBJ_ENT_X, 100 * kW}}));
  EXPECT_EQ(off->CheckElement(&view), OBJ_PLACE_OFFMAP);
  // The boundaries of the height-to-level mapping: 149 is level 1, 150 level 2, 720 stays at level
  // 5 and a negative height gives 0.
  EXPECT_EQ(CEntourageObj::LevelOfHeight(149), 1);
  EXPECT_EQ(CEntourageObj::LevelOfHeight(150), 2);
  EXPECT_EQ(CEntourageObj::LevelOfHeight(720), 5);
  EXPECT_EQ(CEntourageObj::LevelOfHeight(-30), 0);
}


TEST_F(ThingTest, ThreeDRowsComeFromTheirClassesMedia) {
  // Each source holds only its own names, so a row that loads came from the right one.
  struct Source {
    const char* db;
    std::vector<const char*> names;
  } sources[] = {
      {"BOAT", {"libe", "libe2", "libeb"}},
      {"OTHER", {"rc276_c0", "beacon"}},
      {"OBJECT", {"tlo_sha_ws", "repd_body", "repd_id1", "repd_ani"}},
      {"NATURE", {"crab1b", "crab1b_m"}},
      {"TEXTURES", {"term0"}},
  };
  std::vector<std::unique_ptr<mctest::TestDb>> dbs;
  std::vector<RdbCache*> caches;
  for (const Source& src : sources) {
    dbs.push_back(std::make_unique<mctest::TestDb>(src.db));
    // Each database holds the same sprite "RIB" plus records under the source's names that all
    // point to it, so a row loads only when its name sits in the database its class reads.
    mctest::putSprite(*dbs.back(), "RIB", 12, 10, 32);
    for (const char* n : src.names)
      dbs.back()->put(M_RSPR, n, mctest::rsprRecord("RIB", "", 0, 0, 40, {}));
    caches.push_back(rdbCacheCreate(dbs.back()->get()));
    // Caches are found by database name; the last source, TEXTURES, also becomes the texture cache
    // that resource fields use.
    doc.caches[src.db] = caches.back();
  }
  doc.textureCache = caches.back();
  doc.descriptor.AddPlayer(1, 1, 0, 0, 0, 0, nullptr);
  enter3D();

  ObjRecord boat = rec(OBJ_CLASS_BOAT, 1, {{OBJ_BOAT_UNIT, 11}, {OBJ_BOAT_COLOUR_PLAYER, 2}, {OBJ_BOAT_X, 4}, {OBJ_BOAT_Y, 6}, {OBJ_BOAT_LEVEL, 2}});
  boat.SetSizeFlag(1);
  struct Case {
    const char* what;
    CMapObj* o;
    std::vector<int> rows;  // the rows that loaded
  } cases[] = {
      {"boat 11", place<CShipObj>(boat), {12, 13, 14}},
      {"a beacon", place<CMineObj>(rec(OBJ_CLASS_MINE, 1, {{OBJ_MINE_CODE, 175}})), {14}},
      {"building 51 of side 1", place<CBuildObj>(rec(OBJ_CLASS_BUILDING, 1, {{OBJ_BLD_CODE, 51}, {OBJ_BLD_COLOUR_PLAYER, 1}})), {12, 13, 14, 15}},
      {"building 56", place<CBuildObj>(rec(OBJ_CLASS_BUILDING, 1, {{OBJ_BLD_CODE, 56}})), {}},
      {"a corrium field", place<CResourceObj>(rec(OBJ_CLASS_RESOURCE, OBJ_PLAYER_NONE, {{OBJ_RES_KIND, 221}})), {14}},
      {"a field of kind 224", place<CResourceObj>(rec(OBJ_CLASS_RESOURCE, OBJ_PLAYER_NONE, {{OBJ_RES_KIND, 224}})), {14}},
      {"crab 244", place<CCreatureObj>(rec(OBJ_CLASS_CREATURE_A, OBJ_PLAYER_NONE, {{OBJ_CREATURE_CODE, 244}})), {14, 15}},
      {"code 246 as a crab", place<CCreatureObj>(rec(OBJ_CLASS_CREATURE_A, OBJ_PLAYER_NONE, {{OBJ_CREATURE_CODE, 246}})), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.o->Show(&view);
    std::vector<int> loaded;
    // Rows 0 to 16 are scanned, and a row counts only when it exists and its sprite loaded.
    for (int r = 0; r < 17; ++r)
      if (const SceneSpriteRow* row = c.o->Sprite3D().Row(r); row != nullptr && row->sprite != nullptr)
        loaded.push_back(r);
    EXPECT_EQ(loaded, c.rows);
  }
  // A 2 x 2 boat stands in the middle of its four cells, above its level.
  EXPECT_FLOAT_EQ(cases[0].o->Sprite3D().posX, 50);
  EXPECT_FLOAT_EQ(cases[0].o->Sprite3D().posY, 70);
  EXPECT_FLOAT_EQ(cases[0].o->Sprite3D().posZ, 2 * 9.966f + 7.983f);
  for (const Case& c : cases) c.o->Hide(&view);
  // The objects go before the caches, the reverse of the order they were made in.
  doc.objects.Destroy();
  for (RdbCache*& c : caches) rdbCacheDestroy(&c);
}


TEST_F(ThingTest, AGateUnderTheLinkToolTakesTheMouseAndSetsTheLinkCursor) {
  doc.descriptor.AddPlayer(1, 1, 0, 0, 0, 0, nullptr);
  editor.put(M_SSPR, "CONST010", mctest::ssprRecord("BOATF", 1, 0, 2));
  auto gateAt = [&](int x) {
    // Gates stand on row 3 (pixels 60 to 79 at 20 a cell). Gate x = 3 covers pixels 60 to 79, 5
    // covers 100 to 119 and 1 covers 20 to 39.
    CBuildObj* g = place<CBuildObj>(rec(OBJ_CLASS_BUILDING, 1, {{OBJ_BLD_CODE, BUILD_GATE}, {OBJ_BLD_X, x}, {OBJ_BLD_Y, 3}}));
    g->Show(&view);
    return g;
  };
  CBuildObj* gate = gateAt(3);
  CBuildObj* linked = gateAt(5);
  doc.linked.insert(linked);
  CBuildObj* source = gateAt(1);
  doc.tool = source;
  auto move = [&](CBuildObj* g, int px) {
    // The message goes straight to the gate, not through the manager, at y = 70, inside row 3.
    g->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_MOUSEMOVE, MouseRec{0, 0, px, 70, -1}});
  };
  auto cursors = [&] {
    // Collects the cursor changes posted to the host and then clears the list, so each check sees
    // only new posts.
    std::vector<int> out;
    for (const ViewEvent& e : view.host.posted)
      if (const auto* c = std::get_if<ViewSetCursor>(&e)) out.push_back(c->cursor);
    view.host.posted.clear();
    return out;
  };

  // Hovering takes the manager's capture too; only a gate that may end a link sets the cursor.
  move(gate, 70);  // no link is being drawn
  move(gate, 150);
  EXPECT_EQ(cursors(), std::vector<int>{});
  // Once the link tool is drawing, neither the linked gate nor the source gate may end a link, so
  // hovering them sets no cursor.
  doc.toolMode = 2;
  move(linked, 110);
  move(source, 30);
  EXPECT_EQ(cursors(), std::vector<int>{});
  move(gate, 70);
  EXPECT_EQ(doc.objects.Capture(), gate);
  // Only the second move over the free gate posts a cursor: the first one only took the capture.
  move(gate, 75);
  EXPECT_EQ(cursors(), std::vector<int>{VIEW_CURSOR_LINK});
  // At pixel 150 the pointer has left the gate, so it gives back the capture and sets the arrow
  // again.
  move(gate, 150);
  EXPECT_EQ(doc.objects.Capture(), nullptr);
  EXPECT_EQ(cursors(), std::vector<int>{VIEW_CURSOR_ARROW});
}

TEST_F(ThingTest, AnOwnerMissingFromTheDescriptorIsLoggedAndShownAsSideZero) {
  kvtest::TempDir dir;
  const std::string logPath = dir.file("KvEdit.log");
  ASSERT_EQ(ExcLogOpen(1, logPath.c_str(), 0), 0);
  // Slot 2 is the only player known, on side 3; slots 5, 6 and 7 are missing.
  doc.descriptor.AddPlayer(2, 3, 0, 0, 0, 0, nullptr);
  struct Case {
    CMapObj* o;
    // The owner that exists gives its side as the colour; a missing one gives side 0 and a log
    // line with the class name, the slot and the type.
    int colour, player;  // the owner's side, the colour player (or field 20)
  } cases[] = {
      {place<CShipObj>(rec(OBJ_CLASS_BOAT, 2, {{OBJ_BOAT_COLOUR_PLAYER, 4}})), 3, 4},
      {place<CShipObj>(rec(OBJ_CLASS_BOAT, 6, {{OBJ_BOAT_COLOUR_PLAYER, 6}})), 0, 6},
      {place<CMineObj>(rec(OBJ_CLASS_MINE, 7, {{OBJ_MINE_COLOUR_PLAYER, 1}})), 0, 1},
      {place<CBuildObj>(rec(OBJ_CLASS_BUILDING, 5, {{OBJ_BLD_COLOUR_PLAYER, 5}})), 0, 5},
      {place<CContainerObj>(rec(OBJ_CLASS_CONTAINER, OBJ_PLAYER_NONE, {{OBJ_CONT_CODE, 254}})), 0, 254},
  };
  for (const Case& c : cases) {
    const ObjShowParam p = c.o->GetShowParam();
    EXPECT_EQ(p.colour, c.colour);
    EXPECT_EQ(p.player, c.player);
  }
  ExcLogClose();
  const std::string log = kvtest::readFile(logPath);
  EXPECT_NE(log.find("CShipObj::GetShowParam() - player doesn't exist"), std::string::npos);
  EXPECT_NE(log.find("player=6, type=20"), std::string::npos);
  EXPECT_NE(log.find("CMineObj::GetShowParam() - player doesn't exist"), std::string::npos);
  EXPECT_NE(log.find("player=7, type=430"), std::string::npos);
  EXPECT_NE(log.find("CBuildObj::GetShowParam() - player doesn't exist"), std::string::npos);
  // Neither the existing owner nor the unowned container may appear in the log.
  EXPECT_EQ(log.find("player=2,"), std::string::npos);
  EXPECT_EQ(log.find("player=255"), std::string::npos);
}

}  // namespace
}  // namespace mapobjtest
