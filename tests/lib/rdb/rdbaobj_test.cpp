/*
 * Tests the object-record helpers: a prefix walk with a callback, save, load, length and the first
 * parameter. Each test builds a Fixture, which creates a database in a temporary folder holding
 * six object records and two records of other types with similar names. The collect callback
 * records every visit and can answer a chosen code at a chosen visit to stop the walk. Each check
 * is run twice, inside excRun and without it, because a failure is raised when an outer frame
 * exists and returned as a code otherwise.
 */
#include "lib/rdb/rdbaobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "tests/support/testutil.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One callback call as the walk reported it, with the bytes copied out so they can be compared
// after the walk has moved on.
struct Visit {
  std::string name;
  Bytes data;
  uint32_t length;
  bool owned;
};

// With the default stopAt of -1 no visit index ever matches, so every callback answers 0 and the
// walk runs to its end.
struct Walk {
  std::vector<Visit> seen;
  int stopAt = -1;  // the visit whose callback answers `answer`
  int answer = 0;
};

int collect(RdbData data, uint32_t length, cRdb32* db, const char* name, void* user) {
  auto* w = static_cast<Walk*>(user);
  // The database may be used inside the callback.
  EXPECT_EQ(db->RecChk(M_SAR, name), db->RecChk(M_SAR, name));
  w->seen.push_back({name, Bytes(data.data(), data.data() + data.size()), length, data.owned()});
  // The index of this visit is the size after the push minus one, so stopAt 1 answers on the
  // second visit and 0 on every other.
  return static_cast<int>(w->seen.size()) - 1 == w->stopAt ? w->answer : 0;
}

struct Fixture {
  kvtest::TempDir dir;
  // dir is declared before db, so the folder exists when the database is created and outlives it
  // on destruction.
  RdbPtr db = cRdb32::New(dir.file("AI").c_str(), RDB_CREATE);
  Fixture() {
    // Each record's data is its own name, saved with method 0, so its length is the name's length.
    for (const char* n : {"STRATEG001", "STRATEG1", "STRATEG000", "OBJ_1", "STRATE", "STRATEGY12"})
      rdbAObjSave(db.get(), n, n, std::strlen(n), 0);
    // The same names under other types are not object records.
    db->RecPut(M_SAR, "STRATEG002", "s", 1, nullptr, 0, nullptr);
    // Records under M_SAR and M_PLA must stay out of any object walk, even when their names share
    // the prefix.
    db->RecPut(M_PLA, "STRATEG0", "p", 1, nullptr, 0, nullptr);
  }
  std::vector<std::string> names(const Walk& w) {
    std::vector<std::string> out;
    for (const Visit& v : w.seen) out.push_back(v.name);
    return out;
  }
};

TEST(RdbAObj, EnumerationTakesThePrefixInKeyOrderAndOnlyObjectRecords) {
  Fixture f;
  Walk w;
  // Four of the six names start with STRATEG; STRATE is too short and OBJ_1 differs.
  EXPECT_EQ(rdbAObjEnum(f.db.get(), "STRATEG", collect, 0, &w), 4);
  // Key order puts shorter names first, so STRATEG1 (8 bytes) leads, then the 10-byte names by
  // bytes: '0' before 'Y'.
  EXPECT_EQ(f.names(w),
            (std::vector<std::string>{"STRATEG1", "STRATEG000", "STRATEG001", "STRATEGY12"}));
  EXPECT_EQ(w.seen[2].data, Bytes({'S', 'T', 'R', 'A', 'T', 'E', 'G', '0', '0', '1'}));
  EXPECT_EQ(w.seen[2].length, 10u);
  EXPECT_FALSE(w.seen[2].owned);  // flag 0: straight from the view
  Walk all;
  // An empty prefix takes all six, and OBJ_1 comes first as the shortest name at 5 bytes.
  EXPECT_EQ(rdbAObjEnum(f.db.get(), "", collect, RDB_AOBJ_COPY, &all), 6);
  EXPECT_EQ(f.names(all).front(), "OBJ_1");
  for (const Visit& v : all.seen) EXPECT_TRUE(v.owned) << v.name;
  Walk none;
  EXPECT_EQ(rdbAObjEnum(f.db.get(), "NOTHING", collect, 0, &none), 0);
  // A null prefix walks like the empty one.
  EXPECT_EQ(rdbAObjEnum(f.db.get(), nullptr, collect, 0, &none), 6);
}

TEST(RdbAObj, ACallbackAnswerStopsTheWalk) {
  Fixture f;
  Walk w;
  w.stopAt = 1;
  w.answer = ERR_NOTFOUND;
  // Under a frame the answer is raised, and the walk ends after the second visit.
  EXPECT_EQ(excRun([&] { rdbAObjEnum(f.db.get(), "STRATEG", collect, 0, &w); }), ERR_NOTFOUND);
  EXPECT_EQ(w.seen.size(), 2u);
  // Without an outer frame the code comes back; a code that is not negative comes back as -1
  // (never to be taken for a count).
  w.seen.clear();
  EXPECT_EQ(rdbAObjEnum(f.db.get(), "STRATEG", collect, 0, &w), ERR_NOTFOUND);
  w.seen.clear();
  w.answer = 5;
  // The positive answer 5 comes back as -1, but under a frame the raise carries 5 itself.
  EXPECT_EQ(rdbAObjEnum(f.db.get(), "STRATEG", collect, 0, &w), -1);
  w.seen.clear();
  EXPECT_EQ(excRun([&] { rdbAObjEnum(f.db.get(), "STRATEG", collect, 0, &w); }), 5);
  // A null callback or database is refused with ERR_PARAM, returned without a raise.
  EXPECT_EQ(rdbAObjEnum(f.db.get(), "STRATEG", nullptr, 0, &w), ERR_PARAM);
  EXPECT_EQ(rdbAObjEnum(nullptr, "STRATEG", collect, 0, &w), ERR_PARAM);
}

TEST(RdbAObj, SaveLoadLengthAndParameters) {
  Fixture f;
  cRdb32* db = f.db.get();
  // A 20-byte object is stored unpacked whatever method is asked for; a larger one packed.
  Bytes small(20, 0), large(4096, 0);
  ASSERT_EQ(rdbAObjSave(db, "SMALL", small.data(), small.size(), 1), 0);
  ASSERT_EQ(rdbAObjSave(db, "LARGE", large.data(), large.size(), 2), 0);
  int method = -1;
  // RecGetOrigLen gives the unpacked length and writes the stored method, 0 for the small record
  // despite the 1 asked for.
  EXPECT_EQ(db->RecGetOrigLen(M_AOBJ, "SMALL", &method, 1), 20);
  EXPECT_EQ(method, 0);
  EXPECT_EQ(db->RecGetOrigLen(M_AOBJ, "LARGE", &method, 1), 4096);
  EXPECT_EQ(method, 2);
  EXPECT_EQ(rdbAObjLen(db, "LARGE", 1), 4096);
  EXPECT_EQ(rdbAObjLen(db, "NONE", 0), ERR_NOTFOUND);

  RdbData view = rdbAObjLoad(db, "SMALL", 0, 1);
  EXPECT_FALSE(view.owned());
  RdbData copy = rdbAObjLoad(db, "SMALL", RDB_AOBJ_COPY, 1);
  EXPECT_TRUE(copy.owned());
  EXPECT_EQ(Bytes(copy.data(), copy.data() + copy.size()), small);
  RdbData unpacked = rdbAObjLoad(db, "LARGE", 0, 1);
  EXPECT_EQ(Bytes(unpacked.data(), unpacked.data() + unpacked.size()), large);
  // A last argument of 0 makes a missing record an empty result with no raise, so excRun sees 0; 1
  // raises ERR_NOTFOUND.
  EXPECT_EQ(excRun([&] { EXPECT_FALSE(rdbAObjLoad(db, "NONE", 0, 0)); }), 0);
  EXPECT_EQ(excRun([&] { rdbAObjLoad(db, "NONE", 0, 1); }), ERR_NOTFOUND);
  EXPECT_FALSE(rdbAObjLoad(db, "NONE", 0, 1));  // no frame: empty

  // The first parameter's halves.
  const int32_t params[3] = {static_cast<int32_t>(0xFFFE0003u), 9, 9};
  db->RecPut(M_AOBJ, "PARAM", "p", 1, params, 0, nullptr);
  int low = -1, high = -1;
  EXPECT_EQ(rdbAObjParam(db, "PARAM", &low, &high), 0);
  EXPECT_EQ(low, 3);
  EXPECT_EQ(high, 0xFFFE);
  EXPECT_EQ(rdbAObjParam(db, "PARAM", nullptr, nullptr), 0);
  // A record saved without parameters reads 0 for both halves.
  EXPECT_EQ(rdbAObjParam(db, "SMALL", &low, &high), 0);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(rdbAObjParam(db, "NONE", &low, &high), ERR_NOTFOUND);
  EXPECT_EQ(excRun([&] { rdbAObjParam(db, "NONE", &low, &high); }), ERR_NOTFOUND);
  EXPECT_EQ(rdbAObjSave(db, nullptr, "x", 1, 0), ERR_PARAM);
  // A zero-length object is refused like a null name.
  EXPECT_EQ(rdbAObjSave(db, "EMPTY", "x", 0, 0), ERR_PARAM);

  // A database opened read-only refuses the save with its code.
  std::string path = db->Path();
  // The writable handle is released before the same file is reopened read-only.
  f.db.reset();
  RdbPtr ro = cRdb32::New(path.c_str(), RDB_READ);
  EXPECT_EQ(rdbAObjSave(ro.get(), "SMALL", "x", 1, 0), ERR_READONLY);
}

}  // namespace
