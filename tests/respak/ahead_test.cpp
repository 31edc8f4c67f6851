// Records packed on a worker thread while the next source is read: the database, the listings
// and the errors are those of packing each record in place, also when a later record fails, a
// store fails after the next record was put, or the compile is cancelled part way.
#include <string>
#include <vector>

#include "lib/lgs/lgs.h"
#include "lib/pk/pk.h"
#include "lib/rdb/rdb.h"
#include "tests/respak/rptest.h"

namespace {

using rptest::q;

// Source files of every kind the packers meet: repetitive, noisy, incompressible, short.
std::string sourceBytes(int i) {
  std::string s;
  uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
  const size_t n = 900 + static_cast<size_t>(i) * 2731 % 30000;
  for (size_t k = 0; k < n; ++k) {
    x = x * 1664525u + 1013904223u;
    switch (i % 4) {
      case 0: s.push_back(static_cast<char>((k / 7) % 13)); break;
      case 1: s.push_back(static_cast<char>((k % 64) + ((x >> 28) & 3))); break;
      case 2: s.push_back(static_cast<char>(x >> 24)); break;
      default: s.push_back(static_cast<char>("put3dx(1) putdib(2) "[k % 20])); break;
    }
  }
  return s;
}

struct Result {
  int ok = 0;
  int code = 0, line = 0;
  std::string text;
  std::string nvd, nvx, lgm, lgs;
};

class PackAhead : public rptest::RespakTest {
 protected:
  void SetUp() override {
    RespakTest::SetUp();
    lgsEnable(1);
    lgdEnable(1);
    for (int i = 0; i < 24; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%02d.bin", i);
      kvtest::writeFile(file(name), sourceBytes(i));
    }
  }
  void TearDown() override {
    rpPackAheadSet(1);
    lgsEnable(0);
    lgdEnable(0);
    RespakTest::TearDown();
  }
  // Compiles the script into a fresh database, packing in place (mode 0) or on a worker (2).
  Result run(const std::string& script, int mode) {
    for (const char* ext : {".NVD", ".NVX", ".LGM", ".LGS"}) std::remove(file(std::string("D") + ext).c_str());
    rpPackAheadSet(mode);
    Result r;
    r.ok = compile("create(" + q(file("D")) + ")\n" + script);
    r.code = report().code;
    r.line = report().line;
    r.text = reportText();
    r.nvd = kvtest::readFile(file("D.NVD"));
    r.nvx = kvtest::readFile(file("D.NVX"));
    r.lgm = kvtest::readFile(file("D.LGM"));
    r.lgs = kvtest::readFile(file("D.LGS"));
    return r;
  }
  void expectSame(const Result& a, const Result& b) {
    EXPECT_EQ(a.ok, b.ok);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.text, b.text);
    EXPECT_TRUE(a.nvd == b.nvd) << "the data files differ";
    EXPECT_TRUE(a.nvx == b.nvx) << "the index files differ";
    EXPECT_EQ(a.lgm, b.lgm);
    EXPECT_EQ(a.lgs, b.lgs);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    RdbPtr db = cRdb32::New(file("D").c_str(), RDB_READ);
    EXPECT_TRUE(db);
    if (!db) return out;
    db->ToBeg(nullptr, nullptr);
    while (const char* n = db->RecNameGetNext()) out.push_back(n);
    return out;
  }
  std::string src() const { return q(file("f.bin")); }
};

TEST_F(PackAhead, TheDatabaseAndListingsAreThoseOfPackingInPlace) {
  // Both methods, a setting line between statements, and records too short to hand over.
  const std::string script = "pack(1) name(\"A\", 2, 0) source(" + src() + ", 2, 0) putbin(24)\n"
                             "transp(3) pack(2) name(\"B\", 2, 0) source(" + src() + ", 2, 0) putbin(24)\n"
                             "pack(0) name(\"C\", 2, 0) source(" + src() + ", 2, 0) putbin(3)\nclose()\n";
  rpListSettingsEnable(true);
  const Result inPlace = run(script, 0);
  ASSERT_EQ(inPlace.ok, 1) << inPlace.code << " " << inPlace.text;
  expectSame(run(script, 2), inPlace);
  EXPECT_EQ(names().size(), 51u);
  rpListSettingsEnable(false);
}

TEST_F(PackAhead, AFailingLaterRecordLeavesTheRecordsBeforeIt) {
  std::remove(file("f09.bin").c_str());
  const std::string script = "pack(1)\nname(\"A\", 2, 0) source(" + src() + ", 2, 0)\nputbin(20)\nclose()\n";
  const Result inPlace = run(script, 0);
  EXPECT_EQ(inPlace.ok, 0);
  EXPECT_EQ(inPlace.code, ERR_READ);
  EXPECT_EQ(inPlace.line, 4);
  EXPECT_EQ(inPlace.text, file("f09.bin"));
  expectSame(run(script, 2), inPlace);
  EXPECT_EQ(names().size(), 9u);
}

TEST_F(PackAhead, AStoreThatFailsAfterTheNextPutIsReportedAndEndsTheCount) {
  rpRunBegin();
  rpPackAheadSet(2);
  ASSERT_TRUE(rpDbCreate(file("D").c_str(), 0));
  const std::string big = sourceBytes(4), other = sourceBytes(5);
  {
    RpPutsAhead ahead;
    rpPackSet(PK_LZ);
    ASSERT_EQ(rpPutRecord(M_ANY, big.data(), static_cast<int32_t>(big.size()), nullptr, "FIRST"), 1);
    // Section 300 cannot be stored: found when the record is stored, at a later put or at the
    // end of the count, whichever comes first; nothing put after it is stored.
    ASSERT_EQ(rpPutRecord(300, big.data(), static_cast<int32_t>(big.size()), nullptr, "BAD"), 1);
    const int next = rpPutRecord(M_ANY, other.data(), static_cast<int32_t>(other.size()), nullptr, "NEXT");
    const int flushed = rpPutFlush();
    EXPECT_EQ(next + flushed, 1);
    EXPECT_EQ(report().code, ERR_WRITE);
    EXPECT_EQ(reportText(), file("D.NVD"));
  }
  EXPECT_EQ(rpRecordCount(), 1u);
  ASSERT_EQ(rpDbClose(), 1);
  rpRunEnd();
  EXPECT_EQ(names(), std::vector<std::string>{"FIRST"});
  const std::string lgm = kvtest::readFile(file("D.LGM"));
  EXPECT_NE(lgm.find("Name=FIRST"), std::string::npos);
  EXPECT_EQ(lgm.find("Name=BAD"), std::string::npos);
  EXPECT_EQ(lgm.find("Name=NEXT"), std::string::npos);
}

// Cancels (as Ctrl-C does) once five records are stored.
void cancelLater(void*) {
  if (rpRecordCount() >= 5) rpBreakSet(true);
}

TEST_F(PackAhead, ACancelStoresWhatWasPutAndNothingAfter) {
  const std::string script = "pack(1)\nname(\"A\", 2, 0) source(" + src() + ", 2, 0)\nputbin(24)\nclose()\n";
  const Result whole = run(script, 0);
  ASSERT_EQ(whole.ok, 1);
  RdbPtr full = cRdb32::New(file("D").c_str(), RDB_READ);
  ASSERT_TRUE(full);
  std::vector<std::string> fullNames;
  full->ToBeg(nullptr, nullptr);
  while (const char* n = full->RecNameGetNext()) fullNames.push_back(n);

  for (int mode : {0, 2}) {
    PumpSetHook(cancelLater);
    const Result r = run(script, mode);
    PumpSetHook(nullptr);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.code, ERR_UNKNOWN);
    EXPECT_EQ(r.line, 4);
    // A whole database of the records before the cancel, each as the full run stored it.
    RdbPtr db = cRdb32::New(file("D").c_str(), RDB_READ);
    ASSERT_TRUE(db) << mode;
    std::vector<std::string> got;
    db->ToBeg(nullptr, nullptr);
    while (const char* n = db->RecNameGetNext()) got.push_back(n);
    ASSERT_GE(got.size(), 5u) << mode;
    ASSERT_LT(got.size(), fullNames.size()) << mode;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], fullNames[i]);
      EXPECT_EQ(db->RecGetLen(M_ANY, got[i].c_str(), 1), full->RecGetLen(M_ANY, got[i].c_str(), 1));
      RdbData a = db->RecGet(M_ANY, got[i].c_str(), 1), b = full->RecGet(M_ANY, got[i].c_str(), 1);
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(a.data()), a.size()) ==
                  std::string(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    EXPECT_NE(r.lgm.find("Total records = " + std::to_string(got.size()) + " "), std::string::npos) << r.lgm;
  }
}

}  // namespace
