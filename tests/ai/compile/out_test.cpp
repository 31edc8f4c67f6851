// Output: records in a media database (names, types, parameters, packing), the name generator,
// and the two listings.
#include <gtest/gtest.h>

#include <unistd.h>

#include "ai/ai_out.h"
#include "lib/lgs/lgs.h"
#include "lib/rdb/rdb.h"
#include "lib/tbl/sarr.h"
#include "tests/ai/compile/compile_util.h"
#include "tests/support/testutil.h"

namespace {

// Each test gets its own temporary folder. SetUp loads the script strings and switches both
// listings off, and TearDown switches them off again, so a test that turns them on cannot leave
// them on for the next test.
class Out : public ::testing::Test {
 protected:
  void SetUp() override {
    aitest::loadStrings();
    lgsEnable(0);
    lgdEnable(0);
  }
  void TearDown() override {
    lgsEnable(0);
    lgdEnable(0);
  }

  // Compiles the text as a file in the temporary folder, from that folder.
  AiCompileError run(const std::string& text, int expectKind = AI_RESULT_END) {
    // The script is always s.ai, so each call overwrites the previous script while the databases
    // it made stay in the folder; DatabaseStatementErrors relies on this to create AI in one run
    // and open it in the next.
    std::string script = dir.file("s.ai");
    kvtest::writeFile(script, text);
    char old[4096];
    EXPECT_NE(::getcwd(old, sizeof old), nullptr);
    // Running from the temporary folder makes a bare database name such as AI land there, where
    // db() and the listing checks look for it; the old directory is restored before the result is
    // checked.
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
    AiCompileOptions o;
    AiCompileError e;
    AiCompileResult r = AiScriptCompile(script.c_str(), &o, &e);
    EXPECT_EQ(::chdir(old), 0);
    // Tests that expect a failure pass 0 as the kind and then read the code from the returned
    // error.
    EXPECT_EQ(r.kind, expectKind) << e.code << " " << e.name << " line " << e.line;
    return e;
  }
  // Opens, read-only, the database that a script named with create("AI"); the default matches the
  // scripts here.
  RdbPtr db(const char* name = "AI") {
    return cRdb32::New(dir.file(name).c_str(), RDB_READ);
  }
  // Builds a key pattern for the media type with an empty name part, then walks the filtered
  // records from the start until RecNameGetNext returns null; callers compare the result in order,
  // so they rely on the order the database yields.
  std::vector<std::string> names(cRdb32& d, int type) {
    std::vector<std::string> out;
    std::string pat = rdbKeyPattern(type, "");
    d.ToBeg(rdbKeyFilter, pat.data());
    while (const char* n = d.RecNameGetNext()) out.push_back(n);
    return out;
  }

  kvtest::TempDir dir;
};

// One closed section of each kind that makes a record: a fleet, a tactic holding a fleet, a
// strategy holding an event list, an arbiter, a standalone event list, and a string table whose
// two PutString calls give three strings.
const char* kSections =
    "OpenFleet(\"F\", 1, 2) PutInStaff(1) CloseFleet()\n"
    "OpenTactic(\"T\", 1) OpenFleet(\"G\", 2, 3) CloseFleet() CloseTactic()\n"
    "OpenStrateg(\"S\", 1) OpenEvents() Event(1) { ActNone(); } CloseEvents() CloseStrateg()\n"
    "OpenArbiter(\"A\") CloseArbiter()\n"
    "OpenEvents(\"E\") Event(GetTime() > 3) { ActSetVar(1, 2, 3, 4); } CloseEvents()\n"
    "OpenStringTable() PutString(\"one\", \"two\") PutString(\"three\") CloseStringTable()\n";

// name("R", 1, 2) starts at 1 with two digits, so the six sections become R01 to R06. The counter
// advances across media types, which is why the string table, sixth, is R06 under M_SAR. The
// tactic's fleet G is packed inside R02 and gets no name of its own.
TEST_F(Out, EveryClosedSectionIsARecordThatUnpacks) {
  run(std::string("create(\"AI\") name(\"R\", 1, 2)\n") + kSections);
  RdbPtr d = db();
  ASSERT_TRUE(d);
  EXPECT_EQ(names(*d, M_AOBJ), (std::vector<std::string>{"R01", "R02", "R03", "R04", "R05"}));
  EXPECT_EQ(names(*d, M_SAR), (std::vector<std::string>{"R06"}));

  // Each record is fetched and unpacked by the unpacker for its kind to show that what was stored
  // reads back.
  RdbData f = d->RecGet(M_AOBJ, "R01", 1);
  auto fleet = FltDataUnpack(f.data(), f.size());
  EXPECT_EQ(fleet->name(), "F");
  EXPECT_EQ(fleet->slots[FltData::kStaff]->count(), 1u);
  RdbData t = d->RecGet(M_AOBJ, "R02", 1);
  auto tactic = TactDataUnpack(t.data(), t.size());
  ASSERT_EQ(tactic->fleets->items.size(), 1u);
  EXPECT_EQ(tactic->fleets->items[0].fleet->name(), "G");
  RdbData s = d->RecGet(M_AOBJ, "R03", 1);
  auto strat = PlrDataUnpack(s.data(), s.size());
  EXPECT_EQ(strat->name(), "S");
  EXPECT_EQ(strat->events->events->items.size(), 1u);
  RdbData a = d->RecGet(M_AOBJ, "R04", 1);
  EXPECT_EQ(BossDataUnpack(a.data(), a.size())->name(), "A");
  RdbData e = d->RecGet(M_AOBJ, "R05", 1);
  auto list = EventDataUnpack(e.data(), e.size());
  EXPECT_EQ(list->name(), "E");
  ASSERT_EQ(list->events->items.size(), 1u);
  EXPECT_EQ(list->events->items[0].token(), AI_Event);

  // Object records carry parameters 0; the string table its string count.
  const int32_t* p = d->RecGetParam(M_AOBJ, "R03", nullptr, 1);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  p = d->RecGetParam(M_SAR, "R06", nullptr, 1);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  RdbData sar = d->RecGet(M_SAR, "R06", 1);
  SArrPtr strings(sarrRestore(nullptr, sar.data(), sar.size()));
  ASSERT_EQ(strings->count, 3u);
  EXPECT_STREQ(strings->items[1], "two");
}

// pack(1) and pack(0) switch packing for the records that follow. Both fleets have the same
// unpacked length, 692, which the listing test also shows; only P0 is stored packed, with method 1
// and a stored length below 608.
TEST_F(Out, PackOneStoresRecordsAbove31BytesPacked) {
  run("create(\"AI\") name(\"P\", 0, 1) pack(1)\nOpenFleet(\"F\", 1, 2) CloseFleet()\n"
      "pack(0) OpenFleet(\"G\", 1, 2) CloseFleet()\n"
      "pack(1) OpenStringTable() PutString(\"x\") CloseStringTable()");
  RdbPtr d = db();
  ASSERT_TRUE(d);
  int method = -1;
  EXPECT_EQ(d->RecGetOrigLen(M_AOBJ, "P0", &method, 1), 608 + 3 * 28);
  EXPECT_EQ(method, 1);
  EXPECT_LT(d->RecGetLen(M_AOBJ, "P0", 1), 608);
  EXPECT_EQ(d->RecGetOrigLen(M_AOBJ, "P1", &method, 1), 608 + 3 * 28);
  EXPECT_EQ(method, 0);
  // A record of up to 31 bytes is stored as it is.
  EXPECT_LE(d->RecGetOrigLen(M_SAR, "P2", &method, 1), 31);
  EXPECT_EQ(method, 0);
}

// NameSet takes a base, a start number, a width and a step; a start of -1 switches from counting
// to probing for the first number the store does not yet hold.
TEST_F(Out, RecordNames) {
  // Counter with width and step; the base alone; probing for free numbers.
  {
    AiMemStore store;
    AiOut out(store);
    out.Open("mem", AI_DB_CREATE, 0);
    // Start 1, width 3, step 2 gives PLR001, PLR003, PLR005.
    out.NameSet("PLR", 1, 3, 2);
    EXPECT_EQ(out.NameNext(M_AOBJ), "PLR001");
    EXPECT_EQ(out.NameNext(M_AOBJ), "PLR003");
    EXPECT_EQ(out.NameNext(M_AOBJ), "PLR005");
    // Width 0 adds no digits, so each call repeats the base.
    out.NameSet("X", 0, 0, 1);
    EXPECT_EQ(out.NameNext(M_AOBJ), "X");
    EXPECT_EQ(out.NameNext(M_AOBJ), "X");
    const unsigned char rec[4] = {1, 2, 3, 4};
    const int32_t params[3] = {};
    store.Put(M_AOBJ, "ARB00", rec, params, 0);
    store.Put(M_AOBJ, "ARB01", rec, params, 0);
    // ARB00 and ARB01 are taken, so the probe gives ARB02; asking again still gives ARB02 because
    // NameNext reserves nothing.
    out.NameSet("ARB", -1, 2, 1);
    EXPECT_EQ(out.NameNext(M_AOBJ), "ARB02");
    EXPECT_EQ(out.NameNext(M_AOBJ), "ARB02");  // not stored yet: still free
    // Storing through the writer takes ARB02, so the next probe moves on to ARB03.
    out.RecPut(M_AOBJ, rec, 0, 0, 0);
    EXPECT_EQ(out.NameNext(M_AOBJ), "ARB03");
    EXPECT_EQ(out.NameNext(M_SAR), "ARB00");   // numbers are per media type
    // Probing without digits tries the base once and keeps it.
    store.Put(M_AOBJ, "B", rec, params, 0);
    out.NameSet("B", -1, 0, 1);
    EXPECT_EQ(out.NameNext(M_AOBJ), "B");
    // Empty names and names the index cannot hold are refused.
    out.NameReset();
    EXPECT_EQ(excRun([&] { out.NameNext(M_AOBJ); }), -52);
    out.NameSet(std::string(600, 'n'), 0, 0, 1);
    EXPECT_EQ(excRun([&] { out.NameNext(M_AOBJ); }), -150);
    // A 510-character base is refused once five digits are added to it.
    out.NameSet(std::string(510, 'n'), 0, 5, 1);
    EXPECT_EQ(excRun([&] { out.NameNext(M_AOBJ); }), -150);
  }
  // When every number that fits beside the base is taken, no name is free: -52, after a bounded
  // probe.
  struct Full : AiMemStore {
    int probes = 0;
    bool Exists(int, const std::string&) override { return ++probes, true; }
  } full;
  AiOut crowded(full);
  crowded.Open("mem", AI_DB_CREATE, 0);
  crowded.NameSet(std::string(RDB_NAME_MAX - 2, 'n'), -1, 1, 1);
  EXPECT_EQ(excRun([&] { crowded.NameNext(M_AOBJ); }), -52);
  EXPECT_EQ(full.probes, 100);
  crowded.NameSet(std::string(RDB_NAME_MAX - 1, 'n'), -1, 2, 1);
  EXPECT_EQ(excRun([&] { crowded.NameNext(M_AOBJ); }), -150);
  // Without a database a probing name is the base alone.
  AiMemStore none;
  AiOut closed(none);
  closed.NameSet("Q", -1, 3, 1);
  EXPECT_EQ(closed.NameNext(M_AOBJ), "Q");
}

// append reopens the database made by create; the probing name finds ARB02 and ARB03 free, so C
// and D are added and A and B are kept.
TEST_F(Out, ProbingReplacesNothingInADatabase) {
  run("create(\"AI\") name(\"ARB\", 0, 2) OpenArbiter(\"A\") CloseArbiter() "
      "OpenArbiter(\"B\") CloseArbiter()\n"
      "append(\"AI\") name(\"ARB\", -1, 2) OpenArbiter(\"C\") CloseArbiter() "
      "OpenArbiter(\"D\") CloseArbiter()");
  RdbPtr d = db();
  ASSERT_TRUE(d);
  EXPECT_EQ(names(*d, M_AOBJ), (std::vector<std::string>{"ARB00", "ARB01", "ARB02", "ARB03"}));
  RdbData c = d->RecGet(M_AOBJ, "ARB02", 1);
  EXPECT_EQ(BossDataUnpack(c.data(), c.size())->name(), "C");
}

// With both listings on, AI.LGS holds only the header line, while AI.LGD lists each record's
// section, name, unpacked size, pack flag and stored size, then totals over the stored sizes. The
// string table is at most 31 bytes, so its Size and PackedSize are equal.
TEST_F(Out, ListingsLineByLine) {
  lgsEnable(1);
  lgdEnable(1);
  run("create(\"AI\") name(\"N\", 0, 1) pack(1)\n"
      "OpenFleet(\"F\", 1, 2) CloseFleet()\nOpenStringTable() PutString(\"abc\") CloseStringTable()");
  RdbPtr d = db();
  ASSERT_TRUE(d);
  int64_t stored = d->RecGetLen(M_AOBJ, "N0", 1);
  int64_t sar = d->RecGetLen(M_SAR, "N1", 1);
  std::string nvd = "AI.NVD";  // as the script names it
  EXPECT_EQ(kvtest::readFile(dir.file("AI.LGS")), "====== AI Data Base: " + nvd + " \n");
  EXPECT_EQ(kvtest::readFile(dir.file("AI.LGD")),
            "====== AI Data Base: " + nvd + " \n" +
                "Sect=M_AOBJ  Name=N0  Size=692  Pack=1  PackedSize=" + std::to_string(stored) + "\n" +
                "Sect=M_SAR   Name=N1  Size=" + std::to_string(sar) + "  Pack=1  PackedSize=" +
                std::to_string(sar) + "\n" + "====== Complete \n" +
                "Total records = 2   Total bytes = " + std::to_string(stored + sar) + "\n");
}

TEST_F(Out, NoListingWithoutTheOptions) {
  // Without lgsEnable and lgdEnable only the database file is written.
  run("create(\"AI\") name(\"N\") OpenFleet(\"F\", 1, 2) CloseFleet()");
  EXPECT_TRUE(kvtest::fileExists(dir.file("AI.NVD")));
  EXPECT_FALSE(kvtest::fileExists(dir.file("AI.LGS")));
  EXPECT_FALSE(kvtest::fileExists(dir.file("AI.LGD")));
}

TEST_F(Out, DatabaseStatementErrors) {
  // `open` is read-only: storing into it fails with the database's code.
  run("create(\"AI\") close()");
  // This run opens the AI database made by the run just before it.
  AiCompileError e = run("open(\"AI\") name(\"N\") OpenFleet(\"F\", 1, 2) CloseFleet()", 0);
  EXPECT_EQ(e.code, -48);
  e = run("create(\"AI\") OpenFleet(\"F\", 1, 2) CloseFleet()", 0);  // no name set
  EXPECT_EQ(e.code, -52);
  // Each statement has the wrong number or kind of arguments; all are refused with -125.
  for (const char* bad : {"create()", "create(\"a\", \"b\")", "pack()", "pack(\"x\")",
                          "name(1)", "name(\"a\", 1, 2, 3, 4)", "close(1)", "open(\"a\", 1)"}) {
    e = run(bad, 0);
    EXPECT_EQ(e.code, -125) << bad;
  }
  // Records stored before a failure stay, whole, in a database that is closed cleanly.
  e = run("create(\"AI\") name(\"K\") OpenFleet(\"F\", 1, 2) CloseFleet() OpenFleet(\"G\" 1)", 0);
  EXPECT_EQ(e.code, -113);
  RdbPtr d = db();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->RecChk(M_AOBJ, "K"), 0);
  EXPECT_FALSE(kvtest::fileExists(dir.file("AI.NVJ")));
}

}  // namespace
