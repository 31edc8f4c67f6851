/*
 * Checks the default object records and the tables behind them against expected bytes and field
 * values. Goldens are built by hand with put32 and head, then compared with what DefObjGetRecord
 * returns. Other tests read fields through their ObjField descriptors, round-trip entourage group
 * records through Bytes and Read, and confirm that bad input leaves a record unchanged. The group
 * tables are checked under several terrain sets, and the log-backed fixture captures what is
 * written when a group key or a variant is out of range.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/records/defobj.h"
#include "editor/records/objnames.h"
#include "editor/records/objrecord.h"
#include "lib/exc/exc.h"
#include "tests/editor/support/logfile.h"
#include "tests/support/testutil.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reduces a record to its raw bytes so the goldens below compare byte for byte with plain vectors.
Bytes bytesOf(const ObjRecord& r) { return r.Bytes(); }

// Little-endian i32 into a golden.
void put32(Bytes& b, size_t at, int32_t v) {
  // Shifting the unsigned value by 0, 8, 16 and 24 bits and keeping the low byte writes the least
  // significant byte first: -1 becomes FF FF FF FF and 255 becomes FF 00 00 00. Indexing is
  // unchecked, so at + 4 must not exceed b.size().
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}

// A head written by hand: class, player 255, category, 0, size flag.
Bytes head(size_t size, int32_t cls, int32_t category, int32_t sizeFlag = 0) {
  // Every byte not set here or by the caller stays zero, so a golden lists only its nonzero
  // fields; offset 12 of the head is always left zero.
  Bytes b(size, 0);
  put32(b, 0, cls);
  put32(b, 4, 255);
  put32(b, 8, category);
  put32(b, 16, sizeFlag);
  return b;
}

// Records of four classes are compared byte for byte with hand-built goldens, so a changed default
// at any offset fails here.
TEST(DefaultRecords, HandWrittenGoldens) {
  // Building 108 at level 3: a 2 x 2 building.
  Bytes building = head(87, 1000, 1, 1);
  // The arguments given to DefObjGetRecord reappear in the golden: 108 at offset 20 and level 3 at
  // offset 32.
  put32(building, 20, 108);
  put32(building, 32, 3);
  put32(building, 36, -1);
  put32(building, 40, 255);
  put32(building, 63, 100);
  put32(building, 67, 100);
  EXPECT_EQ(bytesOf(DefObjGetRecord(1000, 108, 3)), building);

  // Boat of unit code 7 at level 2.
  Bytes boat = head(105, 20, 1);
  put32(boat, 24, 7);
  // Single bytes set little-endian i16 fields whose high byte is zero.
  boat[32] = 2;    // i16 level
  boat[38] = 100;  // i16
  boat[50] = 1;    // i16
  boat[69] = 1;
  EXPECT_EQ(bytesOf(DefObjGetRecord(20, 7, 2)), boat);

  // A container of side 2 holding 30000 of content 221 at (5, 6) on level 3, each field set
  // through its name.
  Bytes box = head(341, 420, 2);
  put32(box, 20, 254);
  put32(box, 24, 2);
  put32(box, 32, 221);
  put32(box, 36, 30000);
  box[40] = 5;  // i16 x
  box[42] = 6;  // i16 y
  box[44] = 3;  // i16 level
  // The default container holds only the code, side and level; content, amount and position must
  // land at offsets 32, 36, 40, 42 and 44 when written through their field names.
  ObjRecord container = DefObjGetRecord(420, 2, 3);
  container.Set(OBJ_CONT_CONTENT, 221);
  container.Set(OBJ_CONT_AMOUNT, 30000);
  container.Set(OBJ_CONT_X, 5);
  container.Set(OBJ_CONT_Y, 6);
  EXPECT_EQ(bytesOf(container), box);

  // Start point at level 4: kind 1, slot and number 0, its tail 0xFF.
  Bytes start = head(101, 3002, 2);
  start[20] = 1;
  put32(start, 64, 4);
  // Bytes 77 through 100, the last 24 of the 101-byte record, are all 0xFF in the default start
  // point.
  for (size_t i = 77; i <= 100; ++i) start[i] = 0xff;
  const ObjRecord sp = DefObjGetRecord(3002, 0, 4);
  EXPECT_EQ(bytesOf(sp), start);
  // StartPlayer reads the same record as a PlayerDesc, so its accessors must agree with the golden
  // just checked.
  const PlayerDesc p = sp.StartPlayer();
  EXPECT_EQ(p.Kind(), 1);
  EXPECT_EQ(p.Slot(), 0);
  EXPECT_EQ(p.StartLevel(), 4);
  EXPECT_EQ(p.AiBlock(), 255);
}

// Each case gives the DefObjGetRecord arguments (class, sub-kind, value, index), the expected
// size, category and size flag, and field values read back through Get.
TEST(DefaultRecords, SizesAndKeyFieldsByClass) {
  struct Case {
    int cls, subKind, value, index;
    size_t size;
    int category, sizeFlag;
    std::vector<std::pair<ObjField, int32_t>> fields;
  };
  // Class 90 with sub-kind 224 expects an amount of 0 while 221 and 222 expect 50000; the two
  // class 1000 cases differ only in the size flag.
  const Case cases[] = {
      {10, 1003, 0, 2, 166, 2, 0, {{OBJ_ENT_GROUP_KEY, 1003}, {OBJ_ENT_FRAME, -1},
                                   {OBJ_ENT_GROUP_SIZE, 1000}}},
      {20, 12, 3, 0, 105, 1, 0, {{OBJ_BOAT_UNIT, 12}, {OBJ_BOAT_LEVEL, 3}}},
      {50, 233, 2, 0, 40, 2, 0, {{OBJ_FISH_KIND, 233}, {OBJ_FISH_LEVEL, 2}}},
      {90, 221, 4, 0, 40, 2, 0, {{OBJ_RES_KIND, 221}, {OBJ_RES_LEVEL, 4}, {OBJ_RES_AMOUNT, 50000}}},
      {90, 222, 4, 0, 40, 2, 0, {{OBJ_RES_AMOUNT, 50000}}},
      {90, 224, 4, 0, 40, 2, 0, {{OBJ_RES_KIND, 224}, {OBJ_RES_AMOUNT, 0}}},
      {140, 0, 5, 0, 52, 2, 0, {{OBJ_SHARK_LEVEL, 5}, {OBJ_SHARK_X1, 0}}},
      {230, 9, 2, 0, 56, 2, 0, {{OBJ_SITE_SIZE, 2}, {OBJ_SITE_VALUE44, 2}, {OBJ_SITE_VALUE48, 5},
                                {OBJ_SITE_LEVEL, 0}}},
      {290, 1053, 1, 0, 40, 2, 0, {{OBJ_CREATURE_CODE, 1053}, {OBJ_CREATURE_LEVEL, 1}}},
      {370, 2, 3, 0, 337, 2, 0, {{OBJ_ART_CODE, 253}, {OBJ_ART_TYPE, 2}, {OBJ_ART_NUMBER, 1},
                                 {OBJ_ART_LEVEL, 3}}},
      {420, 1, 2, 0, 341, 2, 0, {{OBJ_CONT_CODE, 254}, {OBJ_CONT_TYPE, 1},
                                 {OBJ_CONT_AMOUNT, 20000}, {OBJ_CONT_LEVEL, 2}}},
      {430, 175, 1, 0, 79, 2, 0, {{OBJ_MINE_CODE, 175}, {OBJ_MINE_LEVEL, 1},
                                  {OBJ_MINE_VALUE67, -1}}},
      {1000, 57, 0, 0, 87, 1, 0, {{OBJ_BLD_CODE, 57}}},
      {1000, 115, 0, 0, 87, 1, 1, {{OBJ_BLD_CODE, 115}}},
      {3001, 1046, 2, 5, 40, 2, 0, {{OBJ_TOOL_KIND, 1046}, {OBJ_TOOL_LEVEL, 2},
                                    {OBJ_TOOL_VARIANT, 5}}},
      {3004, 1040, 1, 3, 40, 2, 0, {{OBJ_TOOL_KIND, 1040}, {OBJ_TOOL_VARIANT, 3}}},
      {3007, 1, 1, 6, 40, 2, 0, {{OBJ_TOOL_VARIANT, 6}}},
      {3008, 1049, 0, 1, 40, 2, 0, {{OBJ_TOOL_KIND, 1049}}},
      {3005, 0, 3, 0, 44, 2, 0, {{OBJ_FRAME_LEVEL, 0}}},
      {3006, 0, 2, 4, 36, 2, 0, {{OBJ_CRACK_VARIANT, 4}, {OBJ_CRACK_LEVEL, 0}}},
      {3009, 0, 0, 0, 44, 2, 0, {}},
      {3011, 0, 0, 0, 63, 2, 0, {{OBJ_REGION_VISIBLE, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << c.cls << " sub-kind " << c.subKind);
    const ObjRecord r = DefObjGetRecord(c.cls, c.subKind, c.value, c.index);
    // ASSERT returns from the whole test on a size mismatch, so no field is read from a record of
    // the wrong length.
    ASSERT_EQ(r.Size(), c.size);
    // The default's size must also match ObjRecordSize for its class, which ties the defaults to
    // the per-class size table.
    EXPECT_EQ(r.Size(), ObjRecordSize(c.cls));
    EXPECT_EQ(r.ClassCode(), c.cls);
    EXPECT_EQ(r.Player(), 255);
    EXPECT_EQ(r.Category(), c.category);
    EXPECT_EQ(r.SizeFlag(), c.sizeFlag);
    // The message carries the field's offset so a failure points at a byte position.
    for (const auto& [f, v] : c.fields) EXPECT_EQ(r.Get(f), v) << "offset " << f.offset;
  }
  // Classes without a default, including 0 and -1, give an empty record instead of failing.
  for (int cls : {3003, 3010, 60, 0, 3012, -1}) EXPECT_TRUE(DefObjGetRecord(cls, 1, 1).Empty()) << cls;
  // Each call gives its own copy.
  ObjRecord a = DefObjGetRecord(430, 166, 0);
  a.Set(OBJ_MINE_X, 9);
  EXPECT_EQ(DefObjGetRecord(430, 166, 0).Get(OBJ_MINE_X), 0);
}

using DefObjLog = edtest::LogFileTest;

// Key 1002 is unknown to DefObjFindGroup, so the lookup logs index -1 and falls back to the
// stone_c sprite; the key and the index 3 passed as the frame are still stored.
TEST_F(DefObjLog, AnUnknownGroupKeyIsLoggedAndGivesAStone) {
  const ObjRecord r = DefObjGetRecord(10, 1002, 0, 3);
  EXPECT_NE(logged().find("Out of Range Entourage Group Index -1"), std::string::npos);
  EXPECT_EQ(r.GetText(OBJ_ENT_SPRITE), "stone_c");
  EXPECT_EQ(r.GetText(OBJ_ENT_SPRITE2), "");
  EXPECT_EQ(r.Get(OBJ_ENT_FRAME), 3);
  EXPECT_EQ(r.Get(OBJ_ENT_GROUP_KEY), 1002);
  EXPECT_EQ(r.Get(OBJ_ENT_GROUP_SIZE), 2000);
  EXPECT_EQ(r.Category(), 2);
}

// Group 1004 has variants 0 and 1 only (bulb2 is not found below), so variant 2 is logged and
// variant 0 is used.
TEST_F(DefObjLog, AVariantOutOfRangeIsLoggedAndGivesTheFirst) {
  const ObjRecord r = DefObjGetRecord(10, 1004, 0, 2);
  EXPECT_NE(logged().find("Out of Range Entourage Index 2"), std::string::npos);
  EXPECT_EQ(r.GetText(OBJ_ENT_SPRITE), "bulb0");
}

TEST(Entourage, ElementsNameTheirSprites) {
  // Flag-named groups: one sprite per variant, and the second name too.
  ObjRecord bulb = DefObjGetRecord(10, 1004, 0, 1);
  EXPECT_EQ(bulb.GetText(OBJ_ENT_SPRITE), "bulb1");
  EXPECT_EQ(bulb.Get(OBJ_ENT_FRAME), -1);
  // DefObjFindVariant maps a sprite name back to its variant within a group, and gives -1 for a
  // name the group does not hold or for an unknown key.
  EXPECT_EQ(DefObjFindVariant(1004, "bulb1"), 1);
  EXPECT_EQ(DefObjFindVariant(1004, "bulb2"), -1);
  EXPECT_EQ(DefObjFindVariant(1003, "alga7"), 7);
  EXPECT_EQ(DefObjFindVariant(1002, "bulb1"), -1);
  // Frame-named groups keep both names and take the variant as the frame.
  ObjRecord star = DefObjGetRecord(10, 1009, 0, 6);
  EXPECT_EQ(star.GetText(OBJ_ENT_SPRITE), "star");
  EXPECT_EQ(star.GetText(OBJ_ENT_SPRITE2), "stars");
  EXPECT_EQ(star.Get(OBJ_ENT_FRAME), 6);
}

TEST(Entourage, GroupTablesAreTheSameForEveryTerrainSet) {
  // The test starts on terrain set 0 and selects 0 again at the end, so later tests see the same
  // selection.
  ASSERT_EQ(DefObjCurrentTerrain(), 0);
  struct Row {
    int index, key, nameId, labelId, icon;
    const char* name;
  } rows[] = {{0, 1001, 28267, 28268, 19, "stone_c"},
              {6, 1008, 28432, 28270, 25, "pl"},
              {8, 1010, 28279, 28280, 27, "coral"}};
  for (int set : {0, 3, 9, 2}) {
    DefObjSelectTerrain(set);
    // Selecting set 9 reports 3, yet the group tables read the same under every set.
    EXPECT_EQ(DefObjCurrentTerrain(), set == 9 ? 3 : set);
    ASSERT_EQ(DefObjGroupCount(), 9);
    for (const Row& r : rows) {
      EXPECT_EQ(DefObjFindGroup(r.key), r.index);
      EXPECT_STREQ(DefObjGetGroup(r.index)->name, r.name);
      EXPECT_EQ(DefObjGetGroupText(r.index)->nameId, r.nameId);
      EXPECT_EQ(DefObjGetGroupText(r.index)->labelId, r.labelId);
      EXPECT_EQ(DefObjGetGroupIcon(r.key), r.icon);
    }
  }
  DefObjSelectTerrain(0);
  // Outside the tables: an unknown key gives -1, and index 9 (one past the nine groups) or -1
  // gives nullptr.
  EXPECT_EQ(DefObjFindGroup(1002), -1);
  EXPECT_EQ(DefObjGetGroup(9), nullptr);
  EXPECT_EQ(DefObjGetGroupText(-1), nullptr);
}

// Gives each element a distinct position (y is the negated x) and a height of 250, so
// round-tripped elements can be told apart.
ObjRecord element(int16_t x, int key, int variant) {
  ObjRecord r = DefObjGetRecord(10, key, 0, variant);
  r.Set(OBJ_ENT_X, x);
  r.Set(OBJ_ENT_Y, -x);
  r.Set(OBJ_ENT_HEIGHT, 250);
  return r;
}

TEST(Entourage, GroupRecordRoundTrip) {
  // Counts 0, 1 and 3 cover an empty group, a single element, and elements alternating between
  // groups 1009 and 1004.
  for (int n : {0, 1, 3}) {
    SCOPED_TRACE(n);
    EntourageGroupRecord g;
    std::vector<ObjRecord> in;
    for (int i = 0; i < n; ++i) {
      in.push_back(element(static_cast<int16_t>(100 * i + 5), i % 2 ? 1004 : 1009, i % 2));
      ASSERT_EQ(g.Append(in.back()), 0);
    }
    const Bytes& b = g.Bytes();
    // A 24-byte head, 146 bytes per element and a 146-byte tail: with n = 3 that is 170 + 438 =
    // 608 bytes.
    ASSERT_EQ(b.size(), 170u + 146u * n);
    // The head holds class 10, player 255 and category 2, then the element count as a
    // little-endian i32 at offset 20.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 24),
              (Bytes{10, 0, 0, 0, 255, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     static_cast<unsigned char>(n), 0, 0, 0}));
    EXPECT_EQ(Bytes(b.end() - 146, b.end()), Bytes(146, 0));

    EntourageGroupRecord back;
    ASSERT_EQ(back.Read(b.data(), b.size()), 0);
    ASSERT_EQ(back.Count(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(back.Element(i), in[static_cast<size_t>(i)]) << i;
    // An index past the count gives an empty record rather than failing.
    EXPECT_TRUE(back.Element(n).Empty());
    EXPECT_EQ(back.Bytes(), b);
  }
}

// Each malformed input must return ERR_INVDATA and leave the group exactly as it was, bytes
// included.
TEST(Entourage, BadGroupRecordsChangeNothing) {
  EntourageGroupRecord g;
  ASSERT_EQ(g.Append(element(1, 1001, 0)), 0);
  ASSERT_EQ(g.Append(element(2, 1001, 1)), 0);
  const Bytes good = g.Bytes();

  Bytes negative = good;
  // Setting the high byte of the count at offset 20 makes it negative.
  negative[23] = 0x80;
  Bytes tooMany = good;
  // With a count of 3, the three elements would use every byte and leave no room for the tail.
  tooMany[20] = 3;
  // Short of the head, of the elements, of the tail; a negative count; a count one too high
  // (its last element would be the tail).
  const std::pair<Bytes, size_t> bad[] = {{good, 23},
                                          {good, 24 + 146 * 2 - 1},
                                          {good, good.size() - 1},
                                          {negative, negative.size()},
                                          {tooMany, tooMany.size()}};
  for (const auto& [bytes, length] : bad) {
    // Each read goes into a copy of g, so any partial change shows up as a byte difference from
    // good.
    EntourageGroupRecord r = g;
    EXPECT_EQ(r.Read(bytes.data(), length), ERR_INVDATA) << length;
    EXPECT_EQ(r.Bytes(), good);
  }
  // A tail that is not zero, and bytes past it, are not kept.
  Bytes dirty = good;
  dirty.back() = 7;
  dirty.push_back(9);
  EntourageGroupRecord r;
  ASSERT_EQ(r.Read(dirty.data(), dirty.size()), 0);
  EXPECT_EQ(r.Bytes(), good);
  // A boat record of class 20 is refused as an element, and the count stays at 2.
  EXPECT_EQ(r.Append(DefObjGetRecord(20, 1, 0)), ERR_INVDATA);
  EXPECT_EQ(r.Count(), 2);
}

// Read takes the record's size from the class code at offset 0, not from the buffer length.
TEST(ObjRecords, ReadTakesTheClassSizeAndRefusesShortRecords) {
  ObjRecord stored = DefObjGetRecord(430, 189, 2);
  stored.SetText(OBJ_MINE_NAME, "Mine");
  Bytes longer = stored.Bytes();
  // Ten trailing 0xAB bytes past the class size must be ignored.
  longer.resize(longer.size() + 10, 0xAB);

  ObjRecord r;
  ASSERT_EQ(r.Read(longer.data(), longer.size()), 0);
  EXPECT_EQ(r, stored);

  Bytes unknown = stored.Bytes();
  unknown[0] = 61;
  // 78 is one byte short of the 79-byte mine record and 19 is short of the 20-byte head; class 61
  // is unknown, and a null buffer is refused.
  const std::pair<const unsigned char*, size_t> bad[] = {
      {longer.data(), 78}, {longer.data(), 19}, {unknown.data(), unknown.size()}, {nullptr, 100}};
  for (const auto& [data, length] : bad) {
    EXPECT_EQ(r.Read(data, length), ERR_INVDATA) << length;
    EXPECT_EQ(r, stored);
  }
}

TEST(ObjRecords, TextAndNumberFields) {
  // OfClass does not fill in defaults: the region's visible field reads 0 below, where the default
  // record holds 1.
  ObjRecord r = ObjRecord::OfClass(OBJ_CLASS_REGION);
  // A stored name without a NUL ends at its field's end.
  for (int i = 0; i < 15; ++i) r.Data()[44 + i] = static_cast<unsigned char>('a' + i);
  EXPECT_EQ(r.GetText(OBJ_REGION_NAME), "abcdefghijklmno");
  // Written NUL-terminated, cut to the field, the rest zero.
  r.SetText(OBJ_REGION_NAME, "A region name that is long");
  // SetText keeps 14 characters and a NUL in the 15 bytes, and "A region name " is exactly 14
  // characters.
  EXPECT_EQ(r.GetText(OBJ_REGION_NAME), "A region name ");
  EXPECT_EQ(r.Data()[58], 0);
  r.SetText(OBJ_REGION_NAME, "Hi");
  EXPECT_EQ(Bytes(r.Data() + 44, r.Data() + 59), (Bytes{'H', 'i', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Reading 0 here shows the long name did not spill past its field.
  EXPECT_EQ(r.Get(OBJ_REGION_VISIBLE), 0);  // the name stayed in its field

  // i16 fields are sign-extended and keep their low bits.
  ObjRecord boat = ObjRecord::OfClass(OBJ_CLASS_BOAT);
  boat.Set(OBJ_BOAT_X, -3);
  EXPECT_EQ(boat.Get(OBJ_BOAT_X), -3);
  // Only the low 16 bits of 0x12345 are stored, so it reads back as 0x2345, and the neighbouring
  // level field stays 0.
  boat.Set(OBJ_BOAT_Y, 0x12345);
  EXPECT_EQ(boat.Get(OBJ_BOAT_Y), 0x2345);
  EXPECT_EQ(boat.Get(OBJ_BOAT_LEVEL), 0);
  // A field past the record's end reads 0 and writes nothing.
  ObjRecord eraser = ObjRecord::OfClass(OBJ_CLASS_ERASE_TOOL);
  // The erase tool record is only 20 bytes and OBJ_TOOL_X lies past its end, so Set neither writes
  // nor grows the record.
  eraser.Set(OBJ_TOOL_X, 5);
  EXPECT_EQ(eraser.Get(OBJ_TOOL_X), 0);
  EXPECT_EQ(eraser.Size(), 20u);
  EXPECT_EQ(ObjRecord().Get(OBJ_CLASS_CODE), 0);
}

// Several combinations, among them code 255 and the negative code -5, give 10000.
TEST(ObjectTables, NameIds) {
  struct Case {
    int code, side, kind, id;
  } cases[] = {
      {1, 0, 0, 11001},  {1, 3, 1, 22200},  {1, 2, 2, 22237},  {37, 1, 2, 22261},
      {43, 1, 1, 22275}, {43, 1, 2, 22274}, {41, 1, 0, 10000}, {40, 1, 7, 11135},
      {50, 1, 0, 11056}, {50, 2, 1, 22324}, {50, 3, 0, 10000}, {73, 2, 2, 22429},
      {56, 3, 2, 11028}, {108, 0, 1, 22373}, {115, 2, 2, 22479}, {116, 1, 0, 10000},
      {166, 1, 2, 11123}, {189, 0, 0, 11125}, {224, 2, 1, 11129}, {230, 0, 0, 11150},
      {230, 0, 1, 10000}, {230, 0, 2, 23550}, {233, 0, 0, 11153}, {233, 0, 1, 10000},
      {244, 1, 0, 11156}, {251, 1, 0, 11159}, {252, 1, 0, 10000}, {253, 2, 1, 22481},
      {253, 3, 2, 22483}, {253, 4, 1, 11131}, {253, 1, 0, 11131}, {254, 1, 1, 22480},
      {254, 2, 2, 22482}, {254, 3, 1, 11078}, {255, 1, 0, 10000}, {-5, 1, 0, 10000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetObjNameId(c.code, c.side, c.kind), c.id)
        << c.code << " side " << c.side << " kind " << c.kind;
  EXPECT_EQ(GetArtifactNameId(5), 14105);
  // A code with bits set above the low byte is accepted: 0x1203 gives 14103.
  EXPECT_EQ(GetArtifactNameId(0x1203), 14103);
}

TEST(ObjectTables, IconsAndAmounts) {
  struct Case {
    int cls, subKind, icon;
  } cases[] = {{10, 1007, 24},  {10, 1002, -1}, {270, 1050, 13}, {270, 1051, -1},
               {300, 1051, 14}, {1091, 5, 11},  {3001, 1047, 2}, {3001, 1045, -1},
               {3004, 1041, 5}, {3010, 0, 12},  {3008, 9, 8},    {20, 1, -1}};
  // -1 means the class and sub-kind have no icon; key 1002, which has no group, is one such case.
  for (const Case& c : cases) EXPECT_EQ(DefObjGetIconIndex(c.cls, c.subKind), c.icon) << c.cls;
  EXPECT_EQ(DefObjResourceAmount(222, 2), 150000);
  EXPECT_EQ(DefObjResourceAmount(221, 1), 80000);
  // The amount depends on the level: content 221 gives 80000 at level 1 and 0 at level 3, and 224
  // gives 0, which matches its zero default amount.
  EXPECT_EQ(DefObjResourceAmount(221, 3), 0);
  EXPECT_EQ(DefObjResourceAmount(224, 0), 0);
}

}  // namespace
