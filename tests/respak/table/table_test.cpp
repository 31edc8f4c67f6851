// Table records: each statement's record byte for byte with its parameters, the layouts that
// setdar builds, the sound-slot lists with their own records, argument records, and the errors.
#include <string>
#include <vector>

#include "lib/tbl/darr.h"
#include "lib/tbl/sarr.h"
#include "mediacache/rdbload.h"
#include "tests/respak/rprecords.h"

namespace {

using namespace rprec;

// Builds the 182-byte head of a cell map: byte a at 0, 32-bit b at 1, 16-bit width and height at 9
// and 11, the name at 13 and byte c at 45. In the cases the cells follow straight after it, width
// times height bytes and one more zero byte. For example, 3 by 2 gives seven bytes, and 1 by 1000
// gives 1001.
Bytes ameHead(int a, int32_t b, int w, int h, const std::string& name, int c) {
  return RecBytes(182).u8(0, a).i32(1, b).u16(9, w).u16(11, h).text(13, name).u8(45, c);
}
// Builds one 36-byte anchor: the name at 0 and x and y as 16-bit values at 32 and 34. The name
// must fit in 32 bytes with its NUL, and a 32-character name fails setamap.
Bytes amapElem(const std::string& name, int x, int y) { return RecBytes(36).text(0, name).u16(32, x).u16(34, y); }
// Builds a 211-byte library element from nine numbers and two texts. v[0] to v[3] are single bytes
// at 0 to 3 and v[4] is 32-bit at 4. n1 sits at 8, v[5] and v[6] are bytes at 40 and 46, n2 sits
// at 47, v[7] is 32-bit at 79 and v[8] is 16-bit at 83.
Bytes alibElem(std::vector<int64_t> v, const std::string& n1, const std::string& n2) {
  return RecBytes(211).u8(0, v[0]).u8(1, v[1]).u8(2, v[2]).u8(3, v[3]).i32(4, v[4]).text(8, n1).u8(40, v[5])
      .u8(46, v[6]).text(47, n2).i32(79, v[7]).u16(83, v[8]);
}
// Builds a 100-byte page element: kind at 0, type at 1, the name at 2, four 16-bit values at 34 to
// 40 and three 32-bit values at 42 to 50. setspag gives its first value as the type and its second
// as the kind, so setspag(6, 2, "page") becomes spagElem(2, 6, ...).
Bytes spagElem(int kind, int type, const std::string& name, std::vector<int64_t> pqrs,
               std::vector<int64_t> tuv) {
  RecBytes e(100);
  e.u8(0, kind).u8(1, type).text(2, name);
  for (size_t k = 0; k < 4; ++k) e.u16(34 + 2 * k, static_cast<int>(pqrs[k]));
  for (size_t k = 0; k < 3; ++k) e.i32(42 + 4 * k, tuv[k]);
  return e;
}
// Builds a zone element in the page list's 100-byte form, marked M_ZONE at byte 1. The first two
// values are also kept as 16-bit at 34 and 36, and all five are 32-bit at 54 to 70.
Bytes zoneElem(std::vector<int64_t> z) {
  RecBytes e(100);
  e.u8(1, M_ZONE).u16(34, static_cast<int>(z[0])).u16(36, static_cast<int>(z[1]));
  for (size_t k = 0; k < 5; ++k) e.i32(54 + 4 * k, z[k]);
  return e;
}

using Case = RecordCase;

// Each RecordCase is compiled by checkCase into a fresh database. The case's one record, with its
// three parameters, must then match byte for byte.
class TableRecords : public RecordCases {};

TEST_P(TableRecords, StatementsWriteTheirRecord) { checkCase(); }

// build names the unnamed records R1, R2 and so on, so each case reads R1, or a slot's SND_n
// record. A value wider than its field keeps only its low bits. So 0x10F in a byte cell is 15,
// 70000 as a 16-bit anchor coordinate is 4464, and 0x12345 in a 16-bit array field is stored 0x45,
// 0x23. In "grown", three elements pass capacity 2, and one growth step of 3 leaves capacity 5.
INSTANTIATE_TEST_SUITE_P(
    Statements, TableRecords,
    ::testing::Values(
        Case{"cell map", "initame(1, 2, 3, 2, 4, \"map\") setame(10, 11, 12, 13, 14, 0x10F) putame()",
             M_AME, "R1", cat({ameHead(1, 2, 3, 2, "map", 4), Bytes{10, 11, 12, 13, 14, 15, 0}}),
             RecParams().u8(0, 1).u8(1, 2).u8(5, 3).u8(7, 2)},
        Case{"cell map without setame, surplus values ignored",
             "initame(0x1FF, -2, 1, 1000, 0x104, \"m\", \"x\") putame()", M_AME, "R1",
             cat({ameHead(255, -2, 1, 1000, "m", 4), Bytes(1001, 0)}),
             RecParams().u8(0, 255).i32(1, -2).u8(5, 1).u16(7, 1000)},
        Case{"cell map set twice", "initame(1, 2, 2, 1, 4, \"m\") setame(1, 2) setame(3, 4, 5) putame()",
             M_AME, "R1", cat({ameHead(1, 2, 2, 1, "m", 4), Bytes{3, 4, 0}}),
             RecParams().u8(0, 1).u8(1, 2).u8(5, 2).u8(7, 1)},
        Case{"anchors",
             "initamap(1, -2, 3, 4, 5) setamap(5, 6, \"a\") setamap(-1, 70000, 9, \"b\", \"c\") putamap()",
             M_AMAP, "R1", cat({amapElem("a", 5, 6), amapElem("b", -1, 70000)}),
             RecParams().word(0, 2).word(1, 1).word(2, -2).word(3, 3).word(4, 4)},
        Case{"point lists",
             "setpla(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)\n"
             "setpla(0x101, 1, 0, -1, -5, 1, 2, 0x203)\n"
             "putpla()",
             M_PLA, "R1",
             cat({RecBytes(28).u8(4, 1).u8(5, 3).u8(6, 4).i32(7, 5).u16(17, 2).bytes(19, {6, 7, 8, 9, 10, 11}),
                  RecBytes(25).u8(4, 1).u8(6, 255).i32(7, -5).u16(17, 1).bytes(19, {1, 2, 3})}),
             RecParams().word(0, 2)},
        Case{"point lists start again after initpla",
             "setpla(1, 1, 1, 1, 1, 1, 1, 1) initpla() setpla(2, 1, 2, 2, 2, 2, 2, 2) putpla()", M_PLA,
             "R1", RecBytes(25).u8(4, 2).u8(5, 2).u8(6, 2).i32(7, 2).u16(17, 1).bytes(19, {2, 2, 2}),
             RecParams().word(0, 1)},
        Case{"library",
             "initalib()\n"
             "setalib(1, 2, 3, 4, -5, 6, 7, -8, \"one\", \"two\")\n"
             "setalib(9, 8, 7, 6, 5, 4, 3, 2, 70000, \"x\", \"y\", \"z\")\n"
             "putalib()",
             M_ALIB, "R1",
             cat({alibElem({1, 2, 3, 4, -5, 6, 7, -8, 0}, "one", "two"),
                  alibElem({9, 8, 7, 6, 5, 4, 3, 2, 70000}, "x", "y")}),
             RecParams().word(0, 2)},
        Case{"pages and zones",
             "initspag()\n"
             "setspag(6, 2, \"page\")\n"
             "setspag(1, 3, 10, 11, 12, 13, 14, 15, 16, \"all\")\n"
             "setzone(1, 2, 3, 4, -5)\n"
             "putspag(7, 8)",
             M_SPAG, "R1",
             cat({spagElem(2, 6, "page", {0, 0, 0, 1}, {0, -1, 0}),
                  spagElem(3, 1, "all", {10, 11, 12, 13}, {14, 15, 16}), zoneElem({1, 2, 3, 4, -5})}),
             RecParams().word(0, 3).word(1, 7).word(2, 8)},
        Case{"pages without their two values", "initspag() setzone(0, 0, 0, 0, 0) putspag()", M_SPAG,
             "R1", zoneElem({0, 0, 0, 0, 0}), RecParams().word(0, 1)},
        Case{"array of an integer and a text field",
             "initdar(0, 0, 1, 3, 1, 8)\n"
             "setdar(5, \"abc\")\n"
             "setdar(\"abcdefghij\", 7)\n"  // too long for its field: skipped
             "setdar(\"abcdefghij\", \"1234567\", 1.5, -1, 9, \"more\")\n"
             "putdar()",
             M_DAR, "R1",
             packedArray(12, 3, 20, 10,
                         cat({RecBytes(12).i32(0, 5).text(4, "abc"), RecBytes(12).i32(0, 7),
                              RecBytes(12).text(0, "1234567").i32(8, -1)})),
             RecParams().i32(0, 3)},
        Case{"array of small integers, grown",
             "initdar(2, 3, 2, 1, 0, 0)\n"
             "setdar(0x1FF, 2, 3) setdar(4) setdar(5, \"x\", 6)\n"
             "putdar()",
             M_DAR, "R1", packedArray(2, 3, 5, 3, Bytes{0xFF, 2, 4, 0, 5, 6}), RecParams().i32(0, 3)},
        Case{"array of 16-bit integers after texts",
             "initdar(1, 1, 1, 2, 2, 3) setdar(\"ab\", \"cd\", 0x12345) putdar()", M_DAR, "R1",
             packedArray(8, 1, 1, 1, Bytes{'a', 'b', 0, 'c', 'd', 0, 0x45, 0x23}), RecParams().i32(0, 1)},
        Case{"string table",
             "initsar(2, 3) setsar(\"one\") setsar(\"two\", \"ignored\") setsar(\"\") putsar()", M_SAR,
             "R1", packedStrings(5, 3, {"one", "two", ""}), RecParams().i32(0, 3)},
        Case{"string table of the default size", "initsar() putsar()", M_SAR, "R1",
             packedStrings(20, 10, {}), RecParams()},
        Case{"sound-slot list",
             "inittsnd() settsnd(3) settsnd(12, \"a.wav\", \"b.wav\") settsnd(1, \"c\") settsnd(1)\n"
             "puttsnd()",
             M_SAR, "R1",
             packedStrings(20, 10, {nullptr, "NO SOUND", nullptr, "NO SOUND", nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, "SND_12"}),
             RecParams().i32(0, 13)},
        Case{"sounds of a slot", "inittsnd(1, 1) settsnd(12, \"a.wav\", \"b.wav\")", M_SAR, "SND_12",
             packedStrings(5, 5, {"a.wav", "b.wav"}), RecParams().i32(0, 2)},
        Case{"sounds of the highest slot", "inittsnd() settsnd(9999, \"x\") puttsnd()", M_SAR,
             "SND_9999", packedStrings(5, 5, {"x"}), RecParams().i32(0, 1)},
        Case{"argument record", "putaobj(5, \"str\", 7)", M_AOBJ, "R1",
             cat({RecBytes(4).i32(0, 5), RecBytes(64).text(0, "str"), RecBytes(4).i32(0, 7)}), RecParams().word(0, 2).word(1, 1)},
        Case{"argument record of texts and reals",
             "putaobj(\"a\", 2.5, \"" + nameOf(63) + "\", -1)", M_AOBJ, "R1",
             cat({RecBytes(64).text(0, "a"), RecBytes(64).text(0, nameOf(63)), RecBytes(4).i32(0, -1)}),
             RecParams().word(0, 1).word(1, 2)}));

// Holds the tests that need more than one statement list or a record read in some other way.
class Tables : public RecordTest {};

// The tables stay after writing: a second put writes the same elements again.
TEST_F(Tables, WritingLeavesTheTable) {
  // Each table is written twice from one init. Each put must add a second record with the same
  // elements, not an empty table.
  ASSERT_EQ(build("initame(1, 2, 1, 1, 4, \"m\") setame(9) putame() putame()\n"
                  "initamap(1, 1, 1, 1) setamap(1, 2, \"a\") putamap() putamap()\n"
                  "setpla(1, 1, 1, 1, 1, 1, 1, 1) putpla() putpla()\n"
                  "initalib() setalib(1, 2, 3, 4, 5, 6, 7, 8, \"a\", \"b\") putalib() putalib()\n"
                  "initspag() setzone(1, 2, 3, 4, 5) putspag() putspag()\n"
                  "initdar(0, 0, 1, 4, 0, 0) setdar(3) putdar() putdar()\n"
                  "initsar() setsar(\"s\") putsar() putsar()\n"
                  "inittsnd() settsnd(2) puttsnd() puttsnd()"),
            1)
      << reportText();
  // For the first six types both puts stored records of their own, R1 and R2 within the type.
  // Their bytes and parameters must be equal.
  for (int type : {M_AME, M_AMAP, M_PLA, M_ALIB, M_SPAG, M_DAR}) {
    ASSERT_EQ(names(type).size(), 2u) << type;
    Rec first = rec(type, names(type)[0]), second = rec(type, names(type)[1]);
    EXPECT_EQ(first.data, second.data) << type;
    EXPECT_EQ(first.params, second.params) << type;
  }
  // Four string arrays: two from putsar and two from puttsnd. settsnd(2) has no sounds, so it adds
  // no SND record.
  EXPECT_EQ(names(M_SAR).size(), 4u);
}

TEST_F(Tables, ErrorsOfTheStatements) {
  // 32 characters plus the NUL overflow the 32-byte name fields; 31 characters still fit.
  const std::string n32 = q(nameOf(32));
  // -148 is a put without its table, with the table's name as text. -147 is a set without its
  // init. -125 is a bad value, with the statement's name as text.
  const ErrorCase cases[] = {
      // Put statements without their table.
      {"putame()", -148, "AME"},
      {"putamap()", -148, "AMAP"},
      {"putpla()", -148, ""},
      {"setpla(1, 1, 1, 1, 1, 1, 1, 1) initpla() putpla()", -148, ""},
      {"putalib()", -148, "ALIB"},
      {"putspag()", -148, "SPAG"},
      {"putdar()", -148, "DAR"},
      {"putsar()", -148, "SAR"},
      {"puttsnd()", -148, " TSND"},
      // Set statements without their init.
      {"setamap(1, 2, \"a\")", -147, ""},
      {"setalib(1, 2, 3, 4, 5, 6, 7, 8, \"a\", \"b\")", -147, ""},
      {"setspag(1, 2, \"a\")", -147, ""},
      {"setzone(1, 2, 3, 4, 5)", -147, ""},
      {"setdar(1)", -147, ""},
      {"setsar(\"a\")", -147, ""},
      {"settsnd(1)", -147, ""},
      {"setame(1)", -125, "setame"},
      // Sizes that could never be a table.
      {"initame(1, 2, 0, 2, 4, \"m\")", -125, "initame"},
      {"initame(1, 2, 3, -1, 4, \"m\")", -125, "initame"},
      {"initame(1, 2, -3, -1, 4, \"m\")", -125, "initame"},
      {"initame(1, 2, 40, 26, 4, \"m\")", -125, "initame"},  // 1040 cells: no setame fills them
      {"initame(1, 2, 65536, 65536, 4, \"m\")", -125, "initame"},
      {"initame(1, 2, 2, 2, 4, \"m\") setame(1, 2, 3)", -125, "setame"},
      {"initdar(0, 0, -1, 4, 1, 8)", -125, "initdar"},
      {"initdar(0, 0, 1, 4, -1, 8)", -125, "initdar"},
      {"initdar(0, 0, 0, 4, 0, 8)", -125, "initdar"},
      {"initdar(0, 0, 2000000000, 4, 0, 8)", -146, ""},  // an element past what an array holds
      {"initamap(1, 0, 3, 4)", -125, "initamap"},
      {"setpla(1, 2, 3, 4, 5, 6, 7, 8)", -125, "setpla"},
      {"inittsnd() settsnd(10000, \"a\")", -125, "settsnd"},
      {"inittsnd() settsnd(0)", -125, "settsnd"},
      // Names and texts that do not fit their fields.
      {"initame(1, 2, 3, 2, 4, " + n32 + ")", -125, "initame"},
      {"initamap(1, 1, 1, 1) setamap(1, 2, " + n32 + ")", -125, "setamap"},
      {"initalib() setalib(1, 2, 3, 4, 5, 6, 7, 8, \"a\", " + n32 + ")", -125, "setalib"},
      {"initalib() setalib(1, 2, 3, 4, 5, 6, 7, 8, " + n32 + ", \"b\")", -125, "setalib"},
      {"initspag() setspag(1, 2, " + n32 + ")", -125, "setspag"},
      {"putaobj(1, " + q(nameOf(64)) + ")", -125, "putaobj"},
  };
  // A table left empty after its init cannot be stored, and neither can putaobj with nothing to
  // store. In that case the compile ends with -13 and the database's file name plus ".NVD".
  for (const ErrorCase& c : cases) fails(named(c.body), c.code, c.text);
  // The database holds no empty record: a table without elements cannot be stored.
  for (const char* body : {"initamap(1, 1, 1, 1) putamap()", "initalib() putalib()", "initspag() putspag()",
                           "putaobj()", "putaobj(1.5)"})
    fails(named(body), -13, db() + ".NVD");
  // Without a database the put statements stop at once, and so does a slot with sounds.
  expectNoDatabase({"initame(1, 2, 3, 2, 4, \"m\") putame()", "initamap(1, 1, 1, 1) putamap()",
                    "setpla(1, 1, 1, 1, 1, 1, 1, 1) putpla()", "initalib() putalib()",
                    "initspag() putspag()", "initdar(0, 0, 1, 4, 0, 0) putdar()",
                    "initsar() putsar()", "inittsnd() puttsnd()", "putaobj()",
                    "inittsnd() settsnd(1, \"a\")"});
  EXPECT_EQ(compile("inittsnd() settsnd(1)"), 1);  // a slot without sounds stores nothing
}

// The records read back through the editor's loaders of arrays and string tables.
TEST_F(Tables, CompiledArraysLoad) {
  // The records are named D and S, so the loaders can find them by name. The array gets two
  // elements and the slot list gets slot 2 with one sound.
  ASSERT_EQ(build("name(\"D\") initdar(4, 2, 1, 2, 1, 4) setdar(7, \"ab\") setdar(\"c\", -3) putdar()\n"
                  "name(\"S\") inittsnd() settsnd(2, \"w\") puttsnd()"),
            1)
      << reportText();
  RdbPtr d = cRdb32::New(db().c_str(), RDB_READ);
  ASSERT_TRUE(d);
  // The integer 1 given to both loaders is passed on as given, as rec does with RecGet.
  DArrPtr dar = rdbDArrLoad(d.get(), "D", 1);
  ASSERT_TRUE(dar);
  // initdar's first two values come back as capacity 4 and step 2. Each element takes 6 bytes.
  EXPECT_EQ(dar->elemSize, 6u);
  ASSERT_EQ(dar->count, 2u);
  EXPECT_EQ(dar->capacity, 4u);
  EXPECT_EQ(dar->step, 2u);
  // The -3 that setdar("c", -3) gave is read as a 16-bit value at offset 4 of the second element.
  EXPECT_EQ(kv::getI16(static_cast<const unsigned char*>(darrAt(dar.get(), 1)) + 4), -3);
  SArrPtr list = rdbSArrLoad(d.get(), "S", 1);
  ASSERT_TRUE(list);
  // Slot 2 is the highest, so the list has entries 0 to 2, and entry 0 holds no text.
  ASSERT_EQ(list->count, 3u);
  EXPECT_EQ(list->items[0], nullptr);
  EXPECT_STREQ(list->items[2], "SND_2");
  // A slot's entry is itself the name of a string-array record holding that slot's sounds.
  SArrPtr sounds = rdbSArrLoad(d.get(), list->items[2], 1);
  ASSERT_TRUE(sounds);
  ASSERT_EQ(sounds->count, 1u);
  EXPECT_STREQ(sounds->items[0], "w");
}

}  // namespace

namespace {

// The sample project's sprite sets, tables and lists compile, each into its record.
TEST_F(Tables, SampleProjectCompiles) {
  // The sample script is included between create and close, so its statements write into the
  // test's database.
  ASSERT_EQ(compile("create(" + q(db()) + ")\ninclude \"" + kvtest::sourcePath("samples/media/sets.rps") +
                    "\"\nclose()\n"),
            1)
      << report().code << " " << reportText();
  // Each type's record names, in index order. SND_1 and SND_4 are the sound records that the
  // sample's slot list makes.
  const std::vector<std::pair<int, std::vector<std::string>>> expected = {
      {M_SSPR, {"FISH"}},   {M_IMT, {"ICONS"}},      {M_MSPR, {"BOAT"}},    {M_USPR, {"BUBBLES"}},
      {M_TSPR, {"JELLY"}},  {M_RSPR, {"RAY"}},       {M_AME, {"REEF"}},     {M_AMAP, {"HARBOUR"}},
      {M_PLA, {"PATROL"}},  {M_ALIB, {"LIBRARY"}},   {M_SPAG, {"HELP"}},    {M_AOBJ, {"SETUP"}},
      {M_DAR, {"PRICES", "BRIEFING", "TASKPLAY"}},   {M_SAR, {"SND_1", "SND_4", "SOUNDS", "HELPTEXT"}}};
  // Whole vectors are compared, so a missing, extra or reordered record fails the type.
  for (const auto& [type, list] : expected) EXPECT_EQ(names(type), list) << type;
}

}  // namespace
