// Record output and the database statements: named and generated names, packing, totals, the dry
// run, deletions, unnamed blocks, and the two listings line for line.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "tests/media/support/pictures.h"
#include "tests/respak/rptest.h"

namespace {

using rptest::q;

// A statement's arguments built by hand, for calling handlers directly.
struct Args {
  // Owns the strings; the RpArgs keeps only their c_str() pointers, so those pointers stay usable
  // only while this object lives.
  std::vector<std::string> strs;
  // make_unique value-initializes the RpArgs, and the constructor relies on that for nStr and nInt
  // to start filling from the first slot.
  std::unique_ptr<RpArgs> a = std::make_unique<RpArgs>();
  Args(std::vector<std::string> s, std::vector<int32_t> ints) : strs(std::move(s)) {
    // Each string goes into the next str slot in the order given, with nStr counting them; the
    // integers fill in the same way.
    for (const std::string& t : strs) a->str[a->nStr++] = t.c_str();
    for (int32_t v : ints) a->in[a->nInt++] = v;
  }
  // Lets an Args be passed straight to handlers that take RpArgs&, as in rpStCreate(create).
  operator RpArgs&() { return *a; }
};

// Each test runs inside rpRunBegin and rpRunEnd, so the totals, names and listings from one test
// do not carry over to the next.
class Output : public rptest::RespakTest {
 protected:
  void SetUp() override {
    RespakTest::SetUp();
    rpRunBegin();
  }
  // The open database is closed before rpRunEnd, so a test that ends with a database still open
  // still closes its listings.
  void TearDown() override {
    rpDbClose();
    rpRunEnd();
    RespakTest::TearDown();
  }
  // Splits a file at each '\n' and drops the terminator, so "a\nb\n" gives {"a", "b"}; text after
  // the last newline is not returned, and the expectation below flags it.
  std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> out;
    std::string text = kvtest::readFile(path), line;
    for (char c : text) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    EXPECT_TRUE(line.empty()) << "the last line of " << path << " has no end";
    return out;
  }
  // A database with the given records of type M_ANY, made outside the compiler.
  void makeDb(const std::string& path, const std::vector<std::pair<std::string, std::string>>& recs,
              int method = 0) {
    RdbPtr db = cRdb32::New(path.c_str(), RDB_CREATE);
    ASSERT_TRUE(db);
    // Every record is put with the same method, so passing a nonzero method here makes each record
    // packed.
    for (const auto& [name, data] : recs) db->RecPut(M_ANY, name.c_str(), data.data(), data.size(), nullptr, method);
    // Close returning 0 means the database was written; the test's own statements then open it
    // again.
    ASSERT_EQ(db->Close(), 0);
  }
  std::vector<std::string> names(const std::string& path) {
    std::vector<std::string> out;
    RdbPtr db = cRdb32::New(path.c_str(), RDB_READ);
    EXPECT_TRUE(db);
    if (!db) return out;
    // Starts the walk at the first record; RecNameGetNext then yields names until it returns null.
    db->ToBeg(nullptr, nullptr);
    while (const char* n = db->RecNameGetNext()) out.push_back(n);
    return out;
  }
};

// Zero bytes, which the packed ZEROS and A records are expected to shrink below 4096.
const std::string kZeros(4096, '\0');
std::string bytes(size_t n) {
  std::string s;
  // Byte i is (i * 131 + 7) % 251, so i = 0 gives 7, i = 1 gives 138 and i = 2 gives 18; every
  // value is below 251.
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 131 + 7) % 251));
  return s;
}

TEST_F(Output, RecordsAreNamedPackedCountedAndListed) {
  lgdEnable(1);
  Args create({file("OUT")}, {});
  ASSERT_EQ(rpStCreate(create), 1);
  const std::string data = bytes(100);
  const int32_t params[3] = {1, -2, 3};
  ASSERT_EQ(rpPutRecord(M_ANY, data.data(), 100, params, "FIRST"), 1);
  // Two digits starting from 1, so the next generated name is GEN01.
  rpNameSet("GEN", 2, 1, 1);
  ASSERT_EQ(rpPutRecord(M_BMP, data.data(), 50, nullptr, nullptr), 1);
  Args pack({}, {1});
  // Packing is on from here, so only ZEROS is stored packed and FIRST and GEN01 keep their sizes.
  rpStPack(pack);
  ASSERT_EQ(rpPutRecord(M_SPR, kZeros.data(), 4096, nullptr, "ZEROS"), 1);
  const int64_t packed = rpDb()->RecGetLen(M_SPR, "ZEROS", 1);
  ASSERT_LT(packed, 4096);
  EXPECT_EQ(rpRecordCount(), 3u);
  // The total adds the stored lengths: 100 for FIRST, 50 for GEN01 and the packed length of ZEROS,
  // not its 4096.
  EXPECT_EQ(rpByteTotal(), 150 + packed);
  ASSERT_EQ(rpDbClose(), 1);

  RdbPtr db = cRdb32::New(file("OUT").c_str(), RDB_READ);
  ASSERT_TRUE(db);
  RdbData first = db->RecGet(M_ANY, "FIRST", 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data()), first.size()), data);
  EXPECT_EQ(db->RecGetParam(M_ANY, "FIRST", nullptr, 1)[1], -2);
  EXPECT_EQ(db->RecGetLen(M_BMP, "GEN01", 1), 50);
  int method = -1;
  EXPECT_EQ(db->RecGetOrigLen(M_SPR, "ZEROS", &method, 1), 4096);
  // Method 1 is the packing that pack(1) switched on.
  EXPECT_EQ(method, 1);

  const std::string db0 = file("OUT.NVD");
  EXPECT_EQ(lines(file("OUT.LGM")),
            (std::vector<std::string>{
                "====== Data Base: " + db0 + " ",
                "Sect=M_ANY   Name=FIRST  Size=100  Pack=0  PackedSize=100",
                "Sect=M_BMP   Name=GEN01  Size=50  Pack=0  PackedSize=50",
                "Sect=M_SPR   Name=ZEROS  Size=4096  Pack=1  PackedSize=" + std::to_string(packed),
                "====== Complete ",
                "Total records = 3   Total bytes = " + std::to_string(150 + packed)}));
  // Only lgdEnable was called, so no source listing is written.
  EXPECT_FALSE(kvtest::fileExists(file("OUT.LGS")));
}

TEST_F(Output, ADryRunCountsWithoutWriting) {
  lgdEnable(1);
  rpWriteEnable(false);
  EXPECT_TRUE(rpDbCheck());
  Args create({file("DRY")}, {});
  ASSERT_EQ(rpStCreate(create), 1);
  // In a dry run create opens no database, yet the names, counts and listing below still advance.
  EXPECT_EQ(rpDb(), nullptr);
  rpNameSet("N", 1, 1, 1);
  ASSERT_EQ(rpPutRecord(M_ANY, "abc", 3, nullptr, nullptr), 1);
  ASSERT_EQ(rpPutRecord(M_ANY, "abc", 3, nullptr, nullptr), 1);
  // Deleting two records uses up the names N3 and N4 without touching any record, so the next name
  // is N5.
  ASSERT_EQ(rpDelrec(M_ANY, 2), 1);  // names advance, nothing is deleted
  EXPECT_EQ(rpNameNext(), std::string("N5"));
  DibPtr dib = kvtest::makeDib8(4, 2, std::vector<uint8_t>(8, 1));
  // With no database there is no offset to return, so an unnamed block gives 0.
  EXPECT_EQ(rpPutNoname(dib.get()), 0);
  // The two named records and the unnamed block make three.
  EXPECT_EQ(rpRecordCount(), 3u);
  EXPECT_EQ(rpByteTotal(), static_cast<int32_t>(dibSize(dib.get())));  // unnamed blocks count
  ASSERT_EQ(rpDbClose(), 1);
  EXPECT_FALSE(kvtest::fileExists(file("DRY.NVD")));
  const std::string unnamed = "Unnamed Size=" + std::to_string(dibSize(dib.get()));
  // The dry-run header shows the path as given, without the .NVD ending that a written database
  // shows.
  EXPECT_EQ(lines(file("DRY.LGM")),
            (std::vector<std::string>{"====== Data Base: " + file("DRY") + " ",
                                      "Sect=M_ANY   Name=N1  Size=3  Pack=0  PackedSize=0",
                                      "Sect=M_ANY   Name=N2  Size=3  Pack=0  PackedSize=0", unnamed,
                                      "====== Complete ",
                                      "Total records = 3   Total bytes = " + std::to_string(dibSize(dib.get()))}));
}

TEST_F(Output, DeletingTakesOffWhatPuttingAdded) {
  lgdEnable(1);
  Args create({file("DEL")}, {});
  ASSERT_EQ(rpStCreate(create), 1);
  Args pack({}, {1});
  rpStPack(pack);
  const std::string data = bytes(100);
  ASSERT_EQ(rpPutRecord(M_ANY, kZeros.data(), 4096, nullptr, "A"), 1);
  ASSERT_EQ(rpPutRecord(M_ANY, data.data(), 100, nullptr, "B"), 1);
  const int64_t packed = rpDb()->RecGetLen(M_ANY, "A", 1);
  ASSERT_EQ(rpByteTotal(), packed + 100);
  // Zero digits, so the generated name is exactly "A", the packed record.
  rpNameSet("A", 0, 0, 1);
  ASSERT_EQ(rpDelrec(M_ANY, 1), 1);
  // The stored length comes off, not the unpacked one (which would leave 0 here).
  EXPECT_EQ(rpByteTotal(), 100);
  EXPECT_EQ(rpRecordCount(), 1u);
  // -4 is what RecChk returns here for the deleted name.
  EXPECT_EQ(rpDb()->RecChk(M_ANY, "A"), -4);
  ASSERT_EQ(rpDbClose(), 1);
  auto l = lines(file("DEL.LGM"));
  // Header, the two puts, the deletion line, "Complete" and the totals.
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[3], "Record deleted : Sect=M_ANY   Name=A  Size=4096  Pack=1  PackedSize=" +
                      std::to_string(packed));
  EXPECT_EQ(l[5], "Total records = 1   Total bytes = 100");
}

TEST_F(Output, DelrecStopsAtTheFirstMissingRecord) {
  makeDb(file("D3"), {{"R1", "one"}, {"R2", "two"}, {"S", "keep"}});
  // Deletes R1 and R2, then reports R3 as the missing name with -152; S has another name and
  // stays.
  EXPECT_EQ(compile("append(" + q(file("D3")) + ") name(\"R\", 1, 1) delrec(0, 3)"), 0);
  EXPECT_EQ(report().code, -152);
  EXPECT_EQ(reportText(), "R3");
  EXPECT_EQ(names(file("D3")), (std::vector<std::string>{"S"}));
  // The total never goes below 0.
  makeDb(file("D4"), {{"R1", "one"}});
  // The appended database starts with a total of 0, so deleting R1's three bytes would make it
  // negative, and the total stays at 0 instead.
  ASSERT_EQ(compile("append(" + q(file("D4")) + ") name(\"R\", 1, 1) delrec(0)"), 1);
  EXPECT_EQ(rpByteTotal(), 0);
}

TEST_F(Output, FailuresAreReported) {
  // No database while writing.
  EXPECT_EQ(rpPutRecord(M_ANY, "x", 1, nullptr, "X"), 0);
  EXPECT_EQ(report().code, -149);
  EXPECT_EQ(rpDelrec(M_ANY, 1), 0);
  EXPECT_EQ(report().code, -149);
  // A name statement alone does not open a database, so delrec still fails with -149.
  EXPECT_EQ(compile("name(\"R\") delrec(0)"), 0);
  EXPECT_EQ(report().code, -149);
  // Starts a fresh run and clears the name left by the compile above.
  rpRunBegin();
  rpNameReset();

  Args create({file("F")}, {});
  ASSERT_EQ(rpStCreate(create), 1);
  // No name statement: the generated name is empty.
  EXPECT_EQ(rpPutRecord(M_ANY, "x", 1, nullptr, nullptr), 0);
  EXPECT_EQ(report().code, -150);
  EXPECT_EQ(reportText(), "");
  // A generated name past 35 characters is refused rather than cut into a name of another record.
  rpNameSet("0123456789012345678901234567890", 5, 0, 1);
  EXPECT_EQ(rpPutRecord(M_ANY, "x", 1, nullptr, nullptr), 0);
  EXPECT_EQ(report().code, -150);
  EXPECT_EQ(reportText(), "012345678901234567890123456789000000");
  // Four digits make exactly 35 characters, which is accepted.
  rpNameSet("0123456789012345678901234567890", 4, 0, 1);
  EXPECT_EQ(rpPutRecord(M_ANY, "x", 1, nullptr, nullptr), 1);
  // A store that raises.
  EXPECT_EQ(rpPutRecord(300, "x", 1, nullptr, "X"), 0);
  EXPECT_EQ(report().code, -13);
  EXPECT_EQ(reportText(), file("F.NVD"));
  EXPECT_EQ(rpRecordCount(), 1u);
  // A source file that cannot be read.
  size_t size = 0;
  EXPECT_FALSE(rpLoadFile(file("none.bin").c_str(), &size));
  EXPECT_EQ(report().code, -12);
  EXPECT_EQ(reportText(), file("none.bin"));
  kvtest::writeFile(file("some.bin"), "12345");
  // On success the returned buffer holds the file's bytes and size holds how many were read.
  auto loaded = rpLoadFile(file("some.bin").c_str(), &size);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.get()), size), "12345");
}

TEST_F(Output, NamesInFixedFieldsAreCutAndEndInANul) {
  unsigned char field[8];
  std::memset(field, 0xAA, sizeof field);
  // Ten characters into eight bytes keep the first seven and a NUL.
  rpCopyName(field, sizeof field, "0123456789");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), std::string("0123456\0", 8));
  std::memset(field, 0xAA, sizeof field);
  // A shorter name is padded with NULs to the end of the field, covering the 0xAA fill.
  rpCopyName(field, sizeof field, "ab");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), std::string("ab\0\0\0\0\0\0", 8));
  // A null name leaves the field all zeros.
  rpCopyName(field, sizeof field, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), std::string(8, '\0'));
}

TEST_F(Output, UnnamedBlocksAreStoredWhole) {
  Args create({file("U")}, {});
  ASSERT_EQ(rpStCreate(create), 1);
  DibPtr dib = kvtest::makeDib8(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The returned offset is where the block starts in the database; vmAddr below maps it back to
  // the stored bytes.
  int32_t offset = rpPutNoname(dib.get());
  ASSERT_GT(offset, 0);
  const auto* stored = static_cast<const unsigned char*>(rpDb()->vmAddr(offset));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored), dibSize(dib.get())),
            std::string(reinterpret_cast<const char*>(dibBytes(dib.get())), dibSize(dib.get())));
  // A null block returns -1 and reports -13.
  EXPECT_EQ(rpPutNoname(nullptr), -1);
  EXPECT_EQ(report().code, -13);
}

TEST_F(Output, TheDatabaseStatementsAndTheirModes) {
  makeDb(file("OLD"), {{"KEEP", "data"}});
  // open is read-only and takes an integer it does not use; records cannot be put into it.
  ASSERT_EQ(compile("open(" + q(file("OLD")) + ", 1)"), 1);
  Args open({file("OLD")}, {1});
  ASSERT_EQ(rpStOpen(open), 1);
  EXPECT_TRUE(rpDb()->ReadOnly());
  // A put into a read-only database fails in the store and reports -13.
  EXPECT_EQ(rpPutRecord(M_ANY, "x", 1, nullptr, "X"), 0);
  EXPECT_EQ(report().code, -13);
  Args close({}, {});
  ASSERT_EQ(rpStClose(close), 1);
  EXPECT_EQ(rpDb(), nullptr);
  // append keeps what is there, create starts empty.
  ASSERT_EQ(compile("append(" + q(file("OLD")) + ") close()"), 1);
  EXPECT_EQ(names(file("OLD")), (std::vector<std::string>{"KEEP"}));
  ASSERT_EQ(compile("create(" + q(file("OLD")) + ", 1)"), 1);
  EXPECT_EQ(names(file("OLD")), (std::vector<std::string>{}));
  // append makes a database that is not there; open does not.
  ASSERT_EQ(compile("append(" + q(file("NEW")) + ")"), 1);
  // append creates the database files when none exist, including the .NVX file.
  EXPECT_TRUE(kvtest::fileExists(file("NEW.NVX")));
  EXPECT_EQ(compile("open(" + q(file("NONE")) + ")"), 0);
  // A missing database fails open with -10 and names the path.
  EXPECT_EQ(report().code, -10);
  EXPECT_EQ(reportText(), file("NONE"));
  EXPECT_EQ(compile("create(" + q(file("no/dir/X")) + ")"), 0);
  // A folder that does not exist makes create fail with -11.
  EXPECT_EQ(report().code, -11);
  EXPECT_EQ(reportText(), file("no/dir/X"));
  EXPECT_EQ(compile("append()"), 0);
  EXPECT_EQ(report().code, -125);
}

TEST_F(Output, ListingsLineForLine) {
  makeDb(file("L"), {{"R1", "first"}});
  const std::string db = file("L.NVD");
  // /L alone: only the source listing, and no settings lines.
  lgsEnable(1);
  // Without rpListSettingsEnable, transp(5) adds no line, so the source listing holds only its
  // header.
  ASSERT_EQ(compile("append(" + q(file("L")) + ") transp(5)"), 1);
  EXPECT_EQ(lines(file("L.LGS")), (std::vector<std::string>{"====== Data Base: " + db + " "}));
  EXPECT_FALSE(kvtest::fileExists(file("L.LGM")));

  // /D alone, and a failed compile still gets its totals.
  lgsEnable(0);
  lgdEnable(1);
  // A stale source listing is written first, to show that a compile with the source listing off
  // leaves it alone.
  kvtest::writeFile(file("L.LGS"), "old");
  EXPECT_EQ(compile("append(" + q(file("L")) + ") name(\"R\", 1, 1) delrec(0) pack(1, 2)"), 0);
  EXPECT_EQ(kvtest::readFile(file("L.LGS")), "old");
  EXPECT_EQ(lines(file("L.LGM")),
            (std::vector<std::string>{"====== Data Base: " + db + " ",
                                      "Record deleted : Sect=M_ANY   Name=R1  Size=5  Pack=0  PackedSize=5",
                                      "====== Complete ", "Total records = 0   Total bytes = 0"}));

  // /D /LT with two databases in turn: two pairs, each with its header and totals; the source
  // paths that statements read and the settings lines go to the source listing.
  lgsEnable(1);
  rpListSettingsEnable(true);
  // Each inittmap advances the numbered source, so source("t.bmp", 2) lists t00.bmp in A and
  // t01.bmp in B.
  rpSetDispatchHook([](const RpArgs& a) {
    if (std::string(a.keyword) == "inittmap") rpSourceNext();
  });
  ASSERT_EQ(compile("create(" + q(file("A")) + ") transp(5) source(\"t.bmp\", 2) inittmap()\n"
                    "create(" + q(file("B")) + ") inittmap() transp(6) close()\n"),
            1);
  // Lines follow statement order: A has its setting before its path, and B has its path before its
  // setting.
  EXPECT_EQ(lines(file("A.LGS")), (std::vector<std::string>{"====== Data Base: " + file("A.NVD") + " ",
                                                             "TranspColor = 5", "t00.bmp"}));
  EXPECT_EQ(lines(file("A.LGM")), (std::vector<std::string>{"====== Data Base: " + file("A.NVD") + " ",
                                                             "====== Complete ",
                                                             "Total records = 0   Total bytes = 0"}));
  EXPECT_EQ(lines(file("B.LGS")), (std::vector<std::string>{"====== Data Base: " + file("B.NVD") + " ",
                                                             "t01.bmp", "TranspColor = 6"}));
  // B has no records: header, "Complete" and totals.
  EXPECT_EQ(lines(file("B.LGM")).size(), 3u);
}

TEST_F(Output, ADryRunKeepsOneListingForItsDatabases) {
  lgdEnable(1);
  rpWriteEnable(false);
  ASSERT_EQ(compile("create(" + q(file("X")) + ") close() create(" + q(file("Y")) + ")"), 1);
  // In a dry run the listing named after the first database gets a header for each database and
  // one set of totals, and no file is made for Y.
  EXPECT_EQ(lines(file("X.LGM")),
            (std::vector<std::string>{"====== Data Base: " + file("X") + " ", "====== Data Base: " + file("Y") + " ",
                                      "====== Complete ", "Total records = 0   Total bytes = 0"}));
  EXPECT_FALSE(kvtest::fileExists(file("Y.LGM")));
  EXPECT_FALSE(kvtest::fileExists(file("X.NVD")));
}

}  // namespace
