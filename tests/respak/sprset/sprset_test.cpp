// Sprite-set records: each statement's record byte for byte with its parameters, the names it
// generates, the colour of the timed frame lists, the pending ribbon frame list, the errors, and
// the records read back through the editor's loaders.
#include <string>
#include <vector>

#include "mediacache/rdbload.h"
#include "mediacache/rdbspr.h"
#include "tests/mediacache/records.h"
#include "tests/respak/rprecords.h"
#include "tests/support/restrict_quiet.h"

namespace {

using namespace rprec;

// Builds the expected 44-byte entry for one direction: three 32-bit integers at offsets 0, 4 and
// 8, then the sprite name from byte 12, which leaves 32 bytes for the name.
Bytes msprEntry(int a, int b, int c, const std::string& sprite) {
  return RecBytes(44).i32(0, a).i32(4, b).i32(8, c).text(12, sprite);
}
// Builds the expected 37-byte list element: the type byte at 0, a 32-byte name field from 1 to 32,
// and the value as a 32-bit integer at 33.
Bytes usprElem(int type, const std::string& name, int32_t value) {
  return RecBytes(37).u8(0, type).text(1, name).i32(33, value);
}
// Builds the expected 68-byte frame element: a 32-byte frame name at 0, the value at 32, and a
// 32-byte mask name from 36 to 67.
Bytes tsprElem(const std::string& frame, int32_t value, const std::string& mask) {
  return RecBytes(68).text(0, frame).i32(32, value).text(36, mask);
}
// The terminator that puttspr appends has the same 68-byte size as an element; only its first four
// bytes are set, to puttspr's second and third integers as 16-bit values. With puttspr() these are
// the checker's defaults, 90 and 49.
Bytes tsprEnd(int a, int b) { return RecBytes(68).u16(0, a).u16(2, b); }
// Builds the 80-byte ribbon header: sprite and mask names in two 32-byte fields, then four
// integers. a and b are putrspr's second and third integers, def is initrspr's integer and n is
// the number of setrspr elements. For example, initrspr(7, ...) with two setrspr calls and
// putrspr(c, 5, 6) gives (5, 6, 7, 2).
Bytes rsprHead(const std::string& sprites, const std::string& masks, int a, int b, int def, int n) {
  return RecBytes(80).text(0, sprites).text(32, masks).i32(64, a).i32(68, b).i32(72, def).i32(76, n);
}
// Builds one 12-byte ribbon element. A setrspr without a third integer gets the list's default
// value, so setrspr(3, 3) after initrspr(7, ...) becomes (3, 3, 7). Every ribbon record ends with
// one zeroed element of this size.
Bytes rsprElem(int frame, int mask, int value) { return RecBytes(12).i32(0, frame).i32(4, mask).i32(8, value); }

// setmspr for n directions: direction i holds i, -i, 2i and the sprite d<i>.
std::string fullFrame(int n) {
  // setmspr's integers are written first and all names after them. For n = 2 this gives setmspr(0,
  // -0, 0, 1, -1, 2, "d0", "d1"), and the checker still pairs triples with names in order.
  std::string ints, names;
  for (int i = 0; i < n; ++i) {
    ints += std::to_string(i) + ", -" + std::to_string(i) + ", " + std::to_string(2 * i) + ", ";
    // Only the first name is written without a leading comma.
    names += (i > 0 ? ", \"d" : "\"d") + std::to_string(i) + "\"";
  }
  return "setmspr(" + ints + names + ")";
}
Bytes fullFrameRecord(int n) {
  // Entries are appended in direction order, so direction i starts at byte 44 * i of the expected
  // record.
  Bytes out;
  KV_RESTRICT_QUIET_BEGIN
  for (int i = 0; i < n; ++i) out = cat({out, msprEntry(i, -i, 2 * i, "d" + std::to_string(i))});
  KV_RESTRICT_QUIET_END
  return out;
}

using Case = RecordCase;

// Each Case gives a label, the script, the record type and the name it should be stored under, the
// expected data bytes, and the expected parameter block.
class SprsetRecords : public RecordCases {};

TEST_P(SprsetRecords, StatementsWriteTheirRecord) { checkCase(); }

// 0xFF8040 in 15 bits: 31, 16 and 8 from the tops of its three bytes.
constexpr int kColour15 = 31 << 10 | 16 << 5 | 8;

// Worked example for the first case: putsspr(12, 3, 1, "fish") puts the first integer at offset 35
// and in parameter word 0, the second in byte 32 and the third at offset 33. The "directions" case
// shows that names pair with triples in the order they appear, even when a name comes before its
// integers. In the parameters, word 0 is the direction count, word 1 the number of setmspr calls
// and words 2 and 3 are putmspr's integers. In "frame list with masks", settspr(1, 4, 5) gives the
// value 1, frame "f" plus 4 in three digits and mask "m" plus 5 in two digits.
INSTANTIATE_TEST_SUITE_P(
    Statements, SprsetRecords,
    ::testing::Values(
        Case{"frame sequence", "putsspr(12, 3, 1, \"fish\")", M_SSPR, "R1",
             RecBytes(49).text(0, "fish").u8(32, 3).u16(33, 1).u16(35, 12), RecParams().word(0, 12)},
        Case{"frame sequence from 0 with a full prefix", "putsspr(-2, 0, \"" + nameOf(31) + "\")",
             M_SSPR, "R1", RecBytes(49).text(0, nameOf(31)).u16(35, -2), RecParams().word(0, -2)},
        Case{"image table", "putimt(5, 14, 2, \"it\")", M_IMT, "R1",
             RecBytes(52).text(0, "it").u8(32, 2).u16(35, 5).u8(43, 14), RecParams().word(0, 5).u8(2, 14)},
        Case{"image table with its first number", "putimt(3, 1, 4, 9, \"pic\")", M_IMT, "R1",
             RecBytes(52).text(0, "pic").u8(32, 4).u16(33, 9).u16(35, 3).u8(43, 1),
             RecParams().word(0, 3).u8(2, 1)},
        Case{"directions",
             "initmspr(2)\n"
             "setmspr(1, 2, 3, 4, 5, 6, \"a\", \"b\")\n"
             "setmspr(\"c\", -7, 8, 9, \"d\", 10, 11, 12)\n"
             "putmspr(3, -4)",
             M_MSPR, "R1",
             cat({msprEntry(1, 2, 3, "a"), msprEntry(4, 5, 6, "b"), msprEntry(-7, 8, 9, "c"),
                  msprEntry(10, 11, 12, "d")}),
             RecParams().word(0, 2).word(1, 2).word(2, 3).word(3, -4)},
        Case{"fifty directions", "initmspr(50) " + fullFrame(50) + " putmspr(0, 0)", M_MSPR, "R1",
             fullFrameRecord(50), RecParams().word(0, 50).word(1, 1)},
        Case{"list of records with values",
             "inituspr(6, 2, \"sp\")\n"
             "setuspr(5, 7)\n"
             "setuspr(9, 1, \"named\")\n"
             "setuspr(-1, 3, \"\")\n"  // an empty name given stays empty
             "setuspr()\n"
             "putuspr()",
             M_USPR, "R1",
             cat({usprElem(6, "sp07", 5), usprElem(6, "named", 9), usprElem(6, "", -1),
                  usprElem(6, "sp00", 0)}),
             RecParams().word(0, 4).u8(6, 6)},
        Case{"list with the default digits", "inituspr(1) setuspr(0, 12) putuspr()", M_USPR, "R1",
             usprElem(1, "012", 0), RecParams().word(0, 1).u8(6, 1)},
        Case{"frame list",
             "inittspr(2, 0, \"run\")\n"
             "settspr(5, 7)\n"
             "settspr(5, 7, 0, \"special\")\n"
             "puttspr()",
             M_TSPR, "R1", cat({tsprElem("run07", 5, ""), tsprElem("special", 5, ""), tsprEnd(90, 49)}),
             RecParams().word(0, 2).word(3, 8)},
        Case{"frame list with masks",
             "inittspr(3, 2, \"f\", \"m\")\n"
             "settspr(1, 4, 5)\n"
             "settspr(2, 4, 6, \"\", \"own\")\n"  // an empty frame name takes the numbered one
             "puttspr(0x123456, -1, 70000)",
             M_TSPR, "R1", cat({tsprElem("f004", 1, "m05"), tsprElem("f004", 2, "own"), tsprEnd(-1, 70000)}),
             RecParams().word(0, 2).word(3, 8).i32(8, 0x123456)},
        Case{"frame list without a mask prefix", "inittspr(1, 2, \"f\") settspr(0, 1, 2) puttspr()",
             M_TSPR, "R1", cat({tsprElem("f1", 0, ""), tsprEnd(90, 49)}), RecParams().word(0, 1).word(3, 8)},
        Case{"frame list at depth 16", "bitpixel(16) inittspr() settspr(\"x\") puttspr(0xFF8040, 1, 2)",
             M_TSPR, "R1", cat({tsprElem("x", 0, ""), tsprEnd(1, 2)}),
             RecParams().word(0, 1).word(3, 16).i32(8, kColour15)},
        Case{"frame list at depth 24", "bitpixel(24) inittspr() puttspr(0xFF8040)", M_TSPR, "R1",
             tsprEnd(90, 49), RecParams().word(3, 24).i32(8, 0xFF8040)},
        Case{"ribbon frame list",
             "initrspr(7, \"spr\", \"msk\")\n"
             "setrspr(3, 3)\n"
             "setrspr(1, 2, -9)\n"
             "putrspr(0x123456, 5, 6)",
             M_RSPR, "R1",
             cat({rsprHead("spr", "msk", 5, 6, 7, 2), rsprElem(3, 3, 7), rsprElem(1, 2, -9), RecBytes(12)}),
             RecParams().word(2, 8).i32(6, 0x123456)},
        Case{"ribbon frame list at depth 16", "bitpixel(16) initrspr(\"s\", \"\") putrspr(0xFF8040)",
             M_RSPR, "R1", cat({rsprHead("s", "", 90, 49, 0, 0), RecBytes(12)}),
             RecParams().word(2, 16).i32(6, kColour15)}));

// build compiles a script and reports 1 on success. rec and names read back what the compile
// stored. The expected names R1, R2 and so on follow one counter that all record types share.
class Sprsets : public RecordTest {};

// A second puttspr writes the frames and one terminator again: the list is not changed by
// writing it.
TEST_F(Sprsets, WritingAListLeavesItAsItWas) {
  // The three puttspr calls store R1 to R3. After that, each of the other three types writes its
  // table twice, with nothing changed between the two writes.
  ASSERT_EQ(build("inittspr(1, 0, \"f\")\n"
                  "settspr(1, 1) settspr(2, 2)\n"
                  "puttspr(0, 10, 20) puttspr(0, 30, 40)\n"
                  "settspr(3, 3) puttspr()\n"
                  "initmspr(1) setmspr(1, 2, 3, \"s\") putmspr(1, 2) putmspr(1, 2)\n"
                  "inituspr(6, 1, \"u\") setuspr(1, 1) putuspr() putuspr()\n"
                  "initrspr(\"r\", \"\") setrspr(0, 0, 5) putrspr() putrspr()"),
            1)
      << reportText();
  // The frames from before the first write are still in the list after the list has been written
  // twice.
  const Bytes two = cat({tsprElem("f1", 1, ""), tsprElem("f2", 2, "")});
  EXPECT_EQ(rec(M_TSPR, "R1").data, cat({two, tsprEnd(10, 20)}));
  EXPECT_EQ(rec(M_TSPR, "R2").data, cat({two, tsprEnd(30, 40)}));
  // settspr(3, 3) after two writes appends to the same list, so the third record holds three
  // frames and a single default terminator.
  EXPECT_EQ(rec(M_TSPR, "R3").data, cat({two, tsprElem("f3", 3, ""), tsprEnd(90, 49)}));
  // Word 0 counts the three frames, and word 3 holds the depth, 8 when bitpixel is not given.
  EXPECT_EQ(rec(M_TSPR, "R3").params, RecParams().word(0, 3).word(3, 8).v());
  // Each type wrote two records, and their bytes are identical because writing does not consume
  // the table.
  for (int type : {M_MSPR, M_USPR, M_RSPR}) {
    ASSERT_EQ(names(type).size(), 2u) << type;
    EXPECT_EQ(rec(type, names(type)[0]).data, rec(type, names(type)[1]).data) << type;
  }
}

// A new init statement starts a new table; the old one is gone.
TEST_F(Sprsets, InitStartsAfresh) {
  // The names run in sequence across types: the mspr record is R1 and the tspr record is R2. The
  // first ribbon is R3, and its putrspr clears the pending state, so the second initrspr is
  // accepted and writes R4.
  ASSERT_EQ(build("initmspr(1) setmspr(1, 2, 3, \"old\")\n"
                  "initmspr(1) setmspr(4, 5, 6, \"new\") putmspr(0, 0)\n"
                  "inittspr(1, 0, \"a\") settspr(1, 1) inittspr(1, 0, \"b\") settspr(2, 2) puttspr()\n"
                  "initrspr(1, \"a\", \"\") setrspr(1, 1) putrspr()\n"
                  "initrspr(\"b\", \"\") setrspr(2, 2) putrspr()"),
            1)
      << reportText();
  // Only the entry set after the second initmspr remains.
  EXPECT_EQ(rec(M_MSPR, "R1").data, msprEntry(4, 5, 6, "new"));
  // The second inittspr drops frame "a1", so only "b2" is written.
  EXPECT_EQ(rec(M_TSPR, "R2").data, cat({tsprElem("b2", 2, ""), tsprEnd(90, 49)}));
  // The second initrspr has no integer, so its default is 0. That 0 appears as def in the header
  // and as the value of setrspr(2, 2), whose third integer was left out.
  EXPECT_EQ(rec(M_RSPR, "R4").data, cat({rsprHead("b", "", 90, 49, 0, 1), rsprElem(2, 2, 0), RecBytes(12)}));
}

TEST_F(Sprsets, ErrorsOfTheStatements) {
  // n32 is the name used in every case below that should overrun a 32-byte name field.
  const std::string n32 = q(nameOf(32));
  // Each case gives a script body, the expected report code and the expected report text. The
  // codes are -148 for a put without its table, -147 for a set without its init, -124 for a ribbon
  // list that is never written, and -125 for a refused argument list. In the uspr cases the
  // numbered name overflows: the prefix nameOf(29) with two digits is accepted for small values,
  // but the value 100 needs three digits.
  const ErrorCase cases[] = {
      // Put statements without their table.
      {"putmspr(1, 2)", -148, "MSPR"},
      {"putuspr()", -148, "USPR"},
      {"puttspr()", -148, "TSPR"},
      {"putrspr()", -148, " for RSPR"},
      // Set statements without their init.
      {"setmspr()", -147, ""},
      {"setuspr(1)", -147, ""},
      {"settspr()", -147, ""},
      {"setrspr(1, 2)", -147, ""},
      // Ribbon frame lists left unwritten.
      {"initrspr(\"a\", \"b\") initrspr(\"a\", \"b\")", -124, "PUTRSPR"},
      {"initrspr(\"a\", \"b\") setrspr(1, 1)", -124, " PUTRSPR"},
      {"initrspr(\"a\")", -125, "initrspr"},
      // Direction counts outside 1 to 50, and lists that do not match them.
      {"initmspr(0)", -125, "initmspr"},
      {"initmspr(-1)", -125, "initmspr"},
      {"initmspr(51)", -125, "initmspr"},
      {"initmspr(2) setmspr(1, 2, 3, 4, 5, 6, \"a\")", -125, "setmspr"},
      {"initmspr(2) setmspr(1, 2, 3, 4, 5, \"a\", \"b\")", -125, "setmspr"},
      {"initmspr(2) setmspr(1, 2, 3, 4, 5, 6, 7, \"a\", \"b\")", -125, "setmspr"},
      // Names that do not fit their 32-byte fields, given or numbered.
      {"putsspr(1, 1, " + n32 + ")", -125, "putsspr"},
      {"putimt(1, 1, 1, " + n32 + ")", -125, "putimt"},
      {"initmspr(1) setmspr(1, 2, 3, " + n32 + ")", -125, "setmspr"},
      {"inituspr(1) setuspr(1, 1, " + n32 + ")", -125, "setuspr"},
      {"inituspr(1, 2, " + q(nameOf(30)) + ") setuspr(1, 1)", -125, "setuspr"},
      {"inituspr(1, 2, " + q(nameOf(29)) + ") setuspr(1, 100)", -125, "setuspr"},
      {"inittspr(40) settspr()", -125, "settspr"},
      {"inittspr(1000000000) settspr()", -125, "settspr"},
      {"inittspr(1, 40, \"f\", \"m\") settspr()", -125, "settspr"},
      {"inittspr() settspr(1, 1, 1, " + n32 + ")", -125, "settspr"},
      {"inittspr() settspr(1, 1, 1, \"f\", " + n32 + ")", -125, "settspr"},
      {"initrspr(" + n32 + ", \"m\")", -125, "initrspr"},
      {"initrspr(\"s\", " + n32 + ")", -125, "initrspr"},
  };
  // Each body goes through named before it is compiled. fails then checks the report's code and
  // text against the case.
  for (const ErrorCase& c : cases) fails(named(c.body), c.code, c.text);
  // The database holds no empty record: a table without elements cannot be stored.
  for (const char* body : {"initmspr(1) putmspr(0, 0)", "inituspr(1) putuspr()"})
    fails(named(body), -13, db() + ".NVD");
  // Without a database the put statements stop at once.
  expectNoDatabase({"putsspr(1, 1, \"a\")", "putimt(1, 1, 1, \"a\")", "initmspr(1) putmspr(1, 1)",
                    "inituspr(1) putuspr()", "inittspr() puttspr()", "initrspr(\"a\", \"b\") putrspr()"});
}

// A written ribbon frame list is no longer pending; the end of the script accepts it.
TEST_F(Sprsets, RibbonFrameListPendingUntilWritten) {
  // Each ribbon list is written before the next initrspr starts, so neither the second init nor
  // the end of the script finds a pending list.
  ASSERT_EQ(build("initrspr(\"a\", \"b\") putrspr() initrspr(\"c\", \"d\") setrspr(0, 0) putrspr()"), 1);
  EXPECT_EQ(names(M_RSPR).size(), 2u);
  // A dry run counts the record and clears the flag the same way.
  rpWriteEnable(false);
  EXPECT_EQ(compile("name(\"R\") initrspr(\"a\", \"b\") putrspr() initrspr(\"a\", \"b\") putrspr()"), 1);
  EXPECT_EQ(report().code, 0);
}

// ---- The records read back through the editor's loaders ----

using mctest::sprite;

// Adds the sprites and masks that the compiled records point to, so the loaders can resolve the
// names.
class Loaders : public RecordTest {
 protected:
  // Sprites and masks that the compiled records name, added beside them.
  void addSprite(cRdb32* d, const std::string& name, int w, int h, int colour) {
    Bytes s = sprite(w, h, colour);
    // Parameter words 0 and 1 carry the sprite's width and height.
    d->RecPut(M_SPR, name.c_str(), s.data(), s.size(), RecParams().word(0, w).word(1, h).v().data(), 0);
  }
  void addMask(cRdb32* d, const std::string& name, const Bytes& m) {
    // A mask record is stored with its bytes only and no parameter block.
    d->RecPut(M_TMSK, name.c_str(), m.data(), m.size(), nullptr, 0);
  }
};

TEST_F(Loaders, CompiledSpriteSetsLoad) {
  // SEQ names three frames, "f" with two digits from 5: f05 to f07. TAB names two items from f06,
  // so item 1 is f07. LIST pairs value 40 with f06 and gives f07 by name. TIMED names f05 with m0
  // and f07 with m1. RIB has a default of -1, and its two elements point at frame 1 with mask 0
  // and at frame 2 with mask 2.
  ASSERT_EQ(build("name(\"SEQ\") putsspr(3, 2, 5, \"f\")\n"
                  "name(\"TAB\") putimt(2, 6, 2, 6, \"f\")\n"
                  "name(\"DIR\") initmspr(2)\n"
                  "setmspr(1, 2, 3, 4, 5, 6, \"f05\", \"f06\")\n"
                  "setmspr(7, 8, 9, 10, 11, 12, \"f07\", \"f05\")\n"
                  "putmspr(11, -12)\n"
                  "name(\"LIST\") inituspr(6, 2, \"f\") setuspr(40, 6) setuspr(41, 0, \"f07\") putuspr()\n"
                  "name(\"TIMED\") bitpixel(16) inittspr(2, 1, \"f\", \"m\")\n"
                  "settspr(100, 5) settspr(200, 7, 1) puttspr(0xFF8040, 3, 4)\n"
                  "name(\"RIB\") initrspr(-1, \"ribbon\", \"masks\")\n"
                  "setrspr(1, 0, 50) setrspr(2, 2) putrspr(0xFF8040, 7, 8)"),
            1)
      << reportText();
  // The database is reopened for writing so that the named sprites and masks can be added beside
  // the compiled records.
  RdbPtr d = cRdb32::New(db().c_str(), RDB_WRITE);
  ASSERT_TRUE(d);
  addSprite(d.get(), "f05", 12, 7, 1);
  addSprite(d.get(), "f06", 13, 7, 2);
  addSprite(d.get(), "f07", 14, 7, 3);
  const Bytes mask0 = {5, 6, 7, 8}, mask1 = {1, 2, 3, 4};
  addMask(d.get(), "m0", mask0);
  addMask(d.get(), "m1", mask1);
  // A ribbon of three sprites, and a ribbon of three size-prefixed masks.
  Bytes ribbon = cat({sprite(8, 4, 1), sprite(8, 4, 2), sprite(8, 4, 3)});
  // Word 5 gives the item count of the ribbon, here three sprites of 8 by 4.
  d->RecPut(M_SPR, "ribbon", ribbon.data(), ribbon.size(), RecParams().word(0, 8).word(1, 4).word(5, 3).v().data(), 0);
  // Each mask item has a 32-bit size of 2 followed by a first byte of 10, 11 or 12, so the tests
  // can tell which item a frame points at.
  Bytes masks = cat({RecBytes(6).i32(0, 2).u8(4, 10), RecBytes(6).i32(0, 2).u8(4, 11), RecBytes(6).i32(0, 2).u8(4, 12)});
  d->RecPut(M_TMSK, "masks", masks.data(), masks.size(), RecParams().word(5, 3).v().data(), 0);
  cRdb32* db = d.get();
  // The checks below compare addresses, so they pass only if each loader returns the same sprite
  // object that rdbGetSpr returns for that name.
  auto spr = [&](const char* name) {
    return reinterpret_cast<const RleSprite*>(rdbGetSpr(db, name, 0, 1).release());
  };

  RdbSSprPtr seq = rdbSSprLoad(db, "SEQ", 0, 1);
  ASSERT_TRUE(seq);
  ASSERT_EQ(seq->frames.size(), 3u);
  EXPECT_EQ(seq->frames[0], spr("f05"));
  EXPECT_EQ(seq->frames[2], spr("f07"));

  RdbImtPtr tab = rdbImtLoad(db, "TAB", 0, 0, nullptr, 1);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->itemType, M_SPR);
  ASSERT_EQ(tab->items.size(), 2u);
  EXPECT_EQ(tab->items[1], static_cast<const void*>(spr("f07")));

  // The test expects two frames, one direction, and putmspr's two integers as p and q when the
  // loader is called with 0b10. rdbMSprDirections still reports the two directions that were set.
  RdbMSprPtr dir = rdbMSprLoad(db, "DIR", 0b10, 0, 1);
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->frames, 2);
  EXPECT_EQ(dir->directions, 1);
  EXPECT_EQ(dir->p, 11);
  EXPECT_EQ(dir->q, -12);
  EXPECT_EQ(rdbMSprDirections(db, "DIR", 1), 2);

  RdbUSprPtr list = rdbUSprLoad(db, "LIST", 0, 1);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->type, M_SPR);
  EXPECT_EQ(list->values, (std::vector<int32_t>{40, 41}));
  ASSERT_EQ(list->items.size(), 2u);
  EXPECT_EQ(list->items[1], static_cast<const void*>(spr("f07")));

  RdbTSprPtr timed = rdbTSprLoad(db, "TIMED", M_TSPR, 0, 1);
  ASSERT_TRUE(timed);
  EXPECT_EQ(timed->count, 2);
  // The values are taken from the first integer of each settspr call. Frame f07 is item 1, and its
  // mask is m1.
  EXPECT_EQ(timed->values, (std::vector<int32_t>{100, 200}));
  EXPECT_EQ(timed->a, 3);
  EXPECT_EQ(timed->b, 4);
  EXPECT_EQ(timed->depth, 16);
  // At depth 16 the colour is loaded back in its 15-bit form, not as the 24-bit value the script
  // gave.
  EXPECT_EQ(timed->colour, kColour15);
  ASSERT_EQ(timed->frames.size(), 2u);
  EXPECT_EQ(timed->frames[1], spr("f07"));
  ASSERT_EQ(timed->masks.size(), 2u);
  EXPECT_EQ(Bytes(timed->masks[0], timed->masks[0] + 4), mask0);
  EXPECT_EQ(Bytes(timed->masks[1], timed->masks[1] + 4), mask1);

  RdbTSprPtr rib = rdbTSprLoad(db, "RIB", M_RSPR, 0, 1);
  ASSERT_TRUE(rib);
  // The count comes from the three-sprite ribbon, not from the two setrspr elements. Frame 0 has
  // no element, so it gets the default -1; frame 1 gets 50; frame 2 gets the default, since its
  // setrspr gave no value.
  EXPECT_EQ(rib->count, 3);
  EXPECT_EQ(rib->a, 7);
  EXPECT_EQ(rib->b, 8);
  EXPECT_EQ(rib->depth, 16);
  EXPECT_EQ(rib->colour, kColour15);
  EXPECT_EQ(rib->values, (std::vector<int32_t>{-1, 50, -1}));
  ASSERT_EQ(rib->masks.size(), 3u);
  EXPECT_EQ(rib->masks[1][0], 10);  // frame 1 points at mask item 0
  // Frame 2 points at mask item 2, whose first byte is 12.
  EXPECT_EQ(rib->masks[2][0], 12);
}

}  // namespace
