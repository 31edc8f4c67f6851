/*
 * Tests for the cRdb32 record database: storing with packing applied only when the result is
 * shorter, reading back as a view into the mapped file, an owned copy or the caller's buffer,
 * enumeration with filters while other calls change the index, renaming, failures from a file-size
 * limit and from damaged keys, error reports in the log, open modes and name resolution of the
 * pair, locking between openers, view pointers across file growth, RecStore matching RecPut byte
 * for byte, and compaction on close. Each test makes its own pair in a fresh temporary folder
 * through Db. codeOf runs a call inside an exception frame, where failures raise and give their
 * code. Outside a frame the same calls return the failure value, and several tests check both.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "lib/mem/mem.h"
#include "lib/rdb/rdb.h"
#include "tests/lib/db/dbtest.h"
#include "tests/lib/pk/pk_samples.h"
#include "tests/support/restrict_quiet.h"
#include "tests/support/testutil.h"

namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// Returns 0 when f raises nothing, otherwise the raised code. Calls made inside this frame raise
// on failure; the same calls made bare return a failure value instead.
template <class F>
int codeOf(F&& f) {
  return excRun(std::forward<F>(f));
}

// Copies the bytes, so the comparison works the same for a view into the mapped file and for an
// owned buffer.
Bytes bytesOf(const RdbData& d) { return Bytes(d.data(), d.data() + d.size()); }

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// dir is declared before base, so it is already built when base's initializer calls dir.file. The
// extensions .NVD and .NVX are added by the library. A compact value of 1 makes Close compact the
// index, as the compaction test shows.
struct Db {
  kvtest::TempDir dir;
  std::string base = dir.file("Media");
  RdbPtr open(int mode, int compact = 0) { return cRdb32::New(base.c_str(), mode, compact); }
};

// Returning the checker's reason instead of a bool lets a failing EXPECT_EQ print why the check
// failed.
std::string checked(cRdb32& db) {
  std::string why;
  return dbCheck(db.File(), &why) == 0 ? "ok" : why;
}

// --- storing and reading ---------------------------------------------------------------------

TEST(Rdb, RecordsArePackedOnlyWhenItPays) {
  // The table shows the rule that a record is packed only when the packed form is shorter than the
  // data. 31-byte records, random data and unknown methods end with method 0 in the header, and so
  // does method 0 itself.
  struct Case {
    const char* name;
    Bytes data;
    int method;
    int stored;  // the method the header records
  } cases[] = {
      {"SHORT31", Bytes(31, 'a'), 1, 0},  // 31 bytes are never packed
      {"ZEROS32", Bytes(32, 0), 1, 1},
      {"RANDOM32", pksamples::randomBytes(32, 1), 1, 0},  // packing does not fit
      {"RANDOM32F", pksamples::randomBytes(32, 2), 2, 0},
      {"ZEROS4K", Bytes(4096, 0), 1, 1},
      {"ZEROS4KF", Bytes(4096, 0), 2, 2},
      {"SPRITES", pksamples::sprites8(20000, 3), 2, 2},
      {"SCRIPT", pksamples::scriptText(9000, 4), 1, 1},
      {"RANDOM64K", pksamples::randomBytes(65536, 5), 1, 0},
      {"ODDMETHOD", Bytes(4096, 0), 7, 0},  // an unknown method stores as it is
      {"PLAIN", Bytes(4096, 0), 0, 0},
  };
  Db d;
  {
    RdbPtr db = d.open(RDB_CREATE);
    ASSERT_TRUE(db);
    // A negative value and the largest int32 check that the three parameters come back bit for
    // bit.
    const int32_t params[3] = {7, -2, 0x7FFFFFFF};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      uint32_t stored = 0;
      // RecPut returns a pointer to the record as stored in the mapped view, and writes the stored
      // (possibly packed) length into `stored`.
      auto* p = static_cast<const unsigned char*>(
          db->RecPut(M_BMP, c.name, c.data.data(), c.data.size(), params, c.method, &stored));
      ASSERT_NE(p, nullptr);
      // vmAddrChk tells whether a pointer lies inside the mapped view of the heap.
      EXPECT_TRUE(db->vmAddrChk(p));
      int method = -1;
      // The last argument 1 makes a missing record raise. The method the header recorded comes
      // back through the out parameter.
      EXPECT_EQ(db->RecGetOrigLen(M_BMP, c.name, &method, 1), static_cast<int64_t>(c.data.size()));
      EXPECT_EQ(method, c.stored);
      // The stored length in the key must agree with what RecPut reported.
      EXPECT_EQ(db->RecGetLen(M_BMP, c.name, 1), stored);
      // An unpacked record is stored as given, so the view holds exactly the input. A packed one
      // must be strictly shorter, or it would have been stored plain.
      if (c.stored == 0) {
        EXPECT_EQ(stored, c.data.size());
        EXPECT_EQ(Bytes(p, p + stored), c.data);
      } else {
        EXPECT_LT(stored, c.data.size());
      }
      const int32_t* got = db->RecGetParam(M_BMP, c.name, nullptr, 1);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got[0], 7);
      EXPECT_EQ(got[1], -2);
      EXPECT_EQ(got[2], 0x7FFFFFFF);
      // vmAddrRecGet gives an offset into the heap, and that offset plus the view's base vmAddr(0)
      // is the pointer RecPut returned.
      EXPECT_EQ(db->vmAddrRecGet(M_BMP, c.name, 1), p - static_cast<const unsigned char*>(
                                                             db->vmAddr(0)));
    }
    EXPECT_EQ(checked(*db), "ok");
  }
  // Mapped, unmapped and writable: the same bytes come back.
  for (int mode : {RDB_READ, RDB_READ_UNMAPPED, RDB_WRITE}) {
    // The mode values appear in the trace, so a failure shows which open path broke.
    SCOPED_TRACE(mode);
    RdbPtr db = d.open(mode);
    ASSERT_TRUE(db);
    for (const Case& c : cases) {
      RdbData got = db->RecGet(M_BMP, c.name, 1);
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(bytesOf(got), c.data) << c.name;
      // Unpacked records of a mapped database come straight from the view.
      bool view = c.stored == 0 && mode != RDB_READ_UNMAPPED;
      // A packed record has to be unpacked into a buffer the RdbData owns. An unmapped open has no
      // view, so every record is copied there too.
      EXPECT_EQ(got.owned(), !view) << c.name;
      EXPECT_EQ(db->vmAddrChk(got.data()), view) << c.name;
      // RDB_GET_COPY asks for an owned buffer even where a view could be handed out.
      RdbData copy = db->RecGet(M_BMP, c.name, 1, RDB_GET_COPY);
      EXPECT_TRUE(copy.owned());
      EXPECT_EQ(bytesOf(copy), c.data) << c.name;
    }
    // Only an unmapped open lacks a view; vmAddr(0) is its base.
    EXPECT_EQ(db->vmAddr(0) == nullptr, mode == RDB_READ_UNMAPPED);
  }
}

TEST(Rdb, RecGetIntoTheCallersBufferTakesItsSize) {
  Db d;
  RdbPtr db = d.open(RDB_CREATE);
  Bytes text = pksamples::scriptText(5000, 9);
  // 5000 bytes of script text under method 1 are stored packed, so this read goes through the
  // unpacker.
  db->RecPut(M_SAR, "TEXT", text.data(), text.size(), nullptr, 1, nullptr);
  db->RecPut(M_SAR, "RAW", "abc", 3, nullptr, 0, nullptr);
  Bytes buf(6000, 0xEE);
  // A buffer of exactly the unpacked size is enough. The return value is the unpacked length, and
  // byte 5000 keeps its 0xEE fill, so nothing is written past the record.
  EXPECT_EQ(db->RecGet(M_SAR, "TEXT", buf.data(), 5000, 1), 5000);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 5000), text);
  EXPECT_EQ(buf[5000], 0xEE);
  // A larger buffer is fine; only the record's 3 bytes are written and counted.
  EXPECT_EQ(db->RecGet(M_SAR, "RAW", buf.data(), buf.size(), 1), 3);
  EXPECT_EQ(std::memcmp(buf.data(), "abc", 3), 0);
  // A buffer one byte short is refused before anything is written into it.
  std::fill(buf.begin(), buf.end(), 0xEE);
  // 4999 bytes is one short of the 5000 needed, so the call raises ERR_LENGTH inside the frame.
  EXPECT_EQ(codeOf([&] { db->RecGet(M_SAR, "TEXT", buf.data(), 4999, 1); }), ERR_LENGTH);
  // Without a frame the same refusal returns ERR_LENGTH as a value.
  EXPECT_EQ(db->RecGet(M_SAR, "RAW", buf.data(), 2, 1), ERR_LENGTH);  // no frame: the code
  // The fill is still there, so the refusal came before any write into the buffer.
  EXPECT_EQ(buf[0], 0xEE);
  // With raise-if-missing 0 the buffer form answers ERR_NOTFOUND without raising; with 1 it raises
  // that code.
  EXPECT_EQ(db->RecGet(M_SAR, "NONE", buf.data(), buf.size(), 0), ERR_NOTFOUND);
  EXPECT_EQ(codeOf([&] { db->RecGet(M_SAR, "NONE", buf.data(), buf.size(), 1); }), ERR_NOTFOUND);
}

TEST(Rdb, SecondPutReplacesAndMissingRecordsAreQuiet) {
  Db d;
  RdbPtr db = d.open(RDB_CREATE);
  db->RecPut(M_WAV, "SND", "first", 5, nullptr, 0, nullptr);
  const int32_t p2[3] = {1, 2, 3};
  // The second put replaces the data and the parameters; p2[2] is read back below.
  db->RecPut(M_WAV, "SND", "the second", 10, p2, 0, nullptr);
  EXPECT_EQ(bytesOf(db->RecGet(M_WAV, "SND", 1)), textBytes("the second"));
  EXPECT_EQ(db->RecGetParam(M_WAV, "SND", nullptr, 1)[2], 3);
  db->ToBeg(nullptr, nullptr);
  int n = 0;
  while (db->RecNameGetNext() != nullptr) ++n;
  // A single enumerated name shows that the replacement reused the key instead of adding a second
  // one.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(checked(*db), "ok");

  // Inside a frame, a missing record with raise-if-missing 0 is an empty answer, not a raise.
  EXPECT_EQ(codeOf([&] {
              EXPECT_FALSE(db->RecGet(M_WAV, "NONE", 0));
              // The section is part of the key, so "SND" under another section is a different,
              // missing record.
              EXPECT_FALSE(db->RecGet(M_BMP, "SND", 0));  // another section
              EXPECT_EQ(db->RecGetLen(M_WAV, "NONE", 0), ERR_NOTFOUND);
              EXPECT_EQ(db->RecGetOrigLen(M_WAV, "NONE", nullptr, 0), ERR_NOTFOUND);
              EXPECT_EQ(db->RecGetParam(M_WAV, "NONE", nullptr, 0), nullptr);
              EXPECT_EQ(db->vmAddrRecGet(M_WAV, "NONE", 0), 0);
              EXPECT_EQ(db->KeyRecGet(M_WAV, "NONE", nullptr), nullptr);
              EXPECT_EQ(db->RecChk(M_WAV, "NONE"), ERR_NOTFOUND);
              // Deleting a missing record counts as success and returns 1.
              EXPECT_EQ(db->RecDel(M_WAV, "NONE"), 1);
              // Renaming a missing record with raise-if-missing 0 returns 0 instead of raising.
              EXPECT_EQ(db->RecRen(M_WAV, "NONE", "OTHER", 0), 0);
            }),
            0);
  // With raise-if-missing 1 the same calls raise -4.
  EXPECT_EQ(codeOf([&] { db->RecGet(M_WAV, "NONE", 1); }), ERR_NOTFOUND);
  EXPECT_EQ(codeOf([&] { db->RecGetLen(M_WAV, "NONE", 1); }), ERR_NOTFOUND);
  EXPECT_EQ(codeOf([&] { db->RecGetParam(M_WAV, "NONE", nullptr, 1); }), ERR_NOTFOUND);
  EXPECT_EQ(codeOf([&] { db->vmAddrRecGet(M_WAV, "NONE", 1); }), ERR_NOTFOUND);
  EXPECT_EQ(codeOf([&] { db->RecRen(M_WAV, "NONE", "OTHER", 1); }), ERR_NOTFOUND);
  // RecChk answers 0 for a record that is present and ERR_NOTFOUND once RecDel has removed it.
  EXPECT_EQ(db->RecChk(M_WAV, "SND"), 0);
  EXPECT_EQ(db->RecDel(M_WAV, "SND"), 1);
  EXPECT_EQ(db->RecChk(M_WAV, "SND"), ERR_NOTFOUND);
}

TEST(Rdb, NamesAndArgumentsOutsideTheRulesAreRefused) {
  Db d;
  RdbPtr db = d.open(RDB_CREATE);
  // A 512-byte name is accepted; 513 bytes is one past the limit and gives ERR_RECNAME.
  std::string n512(512, 'N'), n513(513, 'N');
  // The longest name is a name like any other, in every method.
  ASSERT_NE(db->RecPut(M_BMP, n512.c_str(), "x", 1, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(db->RecChk(M_BMP, n512.c_str()), 0);
  db->ToBeg(nullptr, nullptr);
  // The const char* result is compared with the std::string through std::string's operator==.
  EXPECT_EQ(db->RecNameGetNext(), n512);
  struct Case {
    const char* what;
    int section;
    const char* name;
    int want;
  } cases[] = {{"null name", M_BMP, nullptr, ERR_PARAM},
               {"empty name", M_BMP, "", ERR_PARAM},
               {"long name", M_BMP, n513.c_str(), ERR_RECNAME},
               {"section 256", 256, "A", ERR_PARAM},
               {"section -1", -1, "A", ERR_PARAM}};
  // Every by-name method must apply the same checks, so each bad case runs through all of them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(codeOf([&] { db->RecPut(c.section, c.name, "x", 1, nullptr, 0, nullptr); }), c.want);
    EXPECT_EQ(codeOf([&] { db->RecGet(c.section, c.name, 0); }), c.want);
    EXPECT_EQ(codeOf([&] { db->RecChk(c.section, c.name); }), c.want);
    EXPECT_EQ(codeOf([&] { db->RecDel(c.section, c.name); }), c.want);
    EXPECT_EQ(codeOf([&] { db->RecGetLen(c.section, c.name, 0); }), c.want);
    EXPECT_EQ(codeOf([&] { db->KeyRecGet(c.section, c.name, nullptr); }), c.want);
    EXPECT_EQ(codeOf([&] { db->RecRen(c.section, c.name, "B", 0); }), c.want);
    // Only the M_BMP cases try the bad name as a rename target, since the source name n512 exists
    // only there.
    if (c.section == M_BMP) {
      EXPECT_EQ(codeOf([&] { db->RecRen(M_BMP, n512.c_str(), c.name, 0); }), c.want);
    }
  }
  // Null data and zero length are refused just like bad names, and RecPutNoname follows the same
  // rule.
  EXPECT_EQ(codeOf([&] { db->RecPut(M_BMP, "A", nullptr, 1, nullptr, 0, nullptr); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { db->RecPut(M_BMP, "A", "x", 0, nullptr, 0, nullptr); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { db->RecPutNoname(nullptr, 4); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { db->RecPutNoname("x", 0); }), ERR_PARAM);
  // Without a frame the failure value comes back.
  EXPECT_EQ(db->RecPut(M_BMP, n513.c_str(), "x", 1, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(db->RecChk(M_BMP, n513.c_str()), ERR_RECNAME);
  EXPECT_EQ(checked(*db), "ok");
}

// --- enumeration -----------------------------------------------------------------------------

std::vector<std::string> names(cRdb32& db, bool forward) {
  // Walks from wherever ToBeg or ToEnd left the cursor until the step returns null. forward picks
  // the direction.
  std::vector<std::string> out;
  while (const char* n = forward ? db.RecNameGetNext() : db.RecNameGetPrev()) out.push_back(n);
  return out;
}

using Names = std::vector<std::string>;

TEST(Rdb, EnumerationByNameAndKeyBothWaysWithFilters) {
  Db d;
  RdbPtr db = d.open(RDB_CREATE);
  for (const char* n : {"AB", "B", "STRATEG10", "A", "STRATEG2", "STRAT"})
    db->RecPut(M_AOBJ, n, n, std::strlen(n), nullptr, 0, nullptr);
  db->RecPut(M_BMP, "STRATEG1", "x", 1, nullptr, 0, nullptr);
  db->RecPut(M_SAR, "A", "y", 1, nullptr, 0, nullptr);

  db->ToBeg(nullptr, nullptr);
  // The expected order shows keys sorted by section first, then by name length, then bytewise. For
  // example, "B" comes before "AB", and "STRATEG2" (8 bytes) before "STRATEG10" (9 bytes).
  EXPECT_EQ(names(*db, true),
            (Names{"STRATEG1", "A", "B", "AB", "STRAT", "STRATEG2", "STRATEG10", "A"}));
  db->ToEnd(nullptr, nullptr);
  EXPECT_EQ(names(*db, false),
            (Names{"A", "STRATEG10", "STRATEG2", "STRAT", "AB", "B", "A", "STRATEG1"}));

  unsigned char sect = M_AOBJ;
  // rdbSectFilter keeps only records whose section equals the byte it is given.
  db->ToBeg(rdbSectFilter, &sect);
  EXPECT_EQ(names(*db, true), (Names{"A", "B", "AB", "STRAT", "STRATEG2", "STRATEG10"}));
  // The pattern keeps M_AOBJ names that start with "STRATEG". "STRAT" is too short to match, and
  // "STRATEG1" is in another section.
  std::string pattern = rdbKeyPattern(M_AOBJ, "STRATEG");
  db->ToEnd(rdbKeyFilter, pattern.data());
  EXPECT_EQ(names(*db, false), (Names{"STRATEG10", "STRATEG2"}));
  // At the end the filter is dropped: a step forward from there sees every record.
  EXPECT_STREQ(db->RecNameGetNext(), "STRATEG1");

  // Whole keys, into the caller's buffer or the object's: header filled, name terminated.
  RdbRecKey buf;
  // Restarting with the filter puts the first key returned at STRATEG2.
  db->ToBeg(rdbKeyFilter, pattern.data());
  // Given a buffer, RecKeyGetNext fills it and returns that same pointer.
  RdbRecKey* k = db->RecKeyGetNext(&buf);
  ASSERT_EQ(k, &buf);
  EXPECT_EQ(k->section(), M_AOBJ);
  EXPECT_STREQ(k->name(), "STRATEG2");
  // The record's data is its own name, so the name length, stored length and unpacked length are
  // all 8, with method 0.
  EXPECT_EQ(k->nameLen(), 8);
  EXPECT_EQ(k->storedLen(), 8u);
  EXPECT_EQ(k->origLen(), 8u);
  EXPECT_EQ(k->method(), 0);
  // With no buffer the key is written into the object's own Key(), which the next step overwrites.
  k = db->RecKeyGetNext(nullptr);
  ASSERT_EQ(k, &db->Key());
  EXPECT_STREQ(k->name(), "STRATEG10");
  EXPECT_EQ(db->RecKeyGetNext(nullptr), nullptr);
  // A key looked up by name, with its header.
  k = db->KeyRecGet(M_AOBJ, "STRAT", &buf);
  ASSERT_EQ(k, &buf);
  EXPECT_STREQ(k->name(), "STRAT");
  EXPECT_EQ(k->origLen(), 5u);
}

// The next record of an enumeration is the first key beyond the last one it returned, as the
// database holds them at that moment: lookups, puts, deletes and renames between the steps
// neither lose nor repeat records.
TEST(Rdb, EnumerationGoesOnAcrossOtherCallsBetweenItsSteps) {
  Db d;
  RdbPtr db = d.open(RDB_CREATE);
  using Key = std::pair<size_t, std::string>;  // the database's order within one section
  std::set<Key> model;
  std::mt19937 rng(7);
  auto nameOf = [&] {
    KV_RESTRICT_QUIET_BEGIN
    std::string n = "R" + std::to_string(rng() % 3000);
    KV_RESTRICT_QUIET_END
    if (rng() % 4 == 0) n += std::string(40 + rng() % 200, 'x');  // long names deepen the tree
    return n;
  };
  // Putting an existing name replaces that record in the database and changes nothing in the set,
  // so the two stay in step.
  auto put = [&](const std::string& n) {
    db->RecPut(M_PIC, n.c_str(), n.data(), n.size(), nullptr, 0, nullptr);
    model.insert({n.size(), n});
  };
  for (int i = 0; i < 1500; ++i) put(nameOf());
  // A height of at least 2 makes the walk cross index pages, where resuming after changes is
  // hardest.
  ASSERT_GE(btHeight(db->File()->index), 2);
  db->RecPut(M_BMP, "OTHER", "o", 1, nullptr, 0, nullptr);  // outside the filter
  unsigned char sect = M_PIC;
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward);
    if (forward) db->ToBeg(rdbSectFilter, &sect);
    else db->ToEnd(rdbSectFilter, &sect);
    // last is the key most recently returned; until started is set, the walk begins at the first
    // or last key.
    Key last{0, ""};
    bool started = false;
    for (int stepNo = 0;; ++stepNo) {
      const char* got = forward ? db->RecNameGetNext() : db->RecNameGetPrev();
      std::set<Key>::iterator want;
      if (forward) {
        // Forward, the expected key is the smallest one greater than last, looked up in the model
        // as it stands after the changes in between.
        want = started ? model.upper_bound(last) : model.begin();
      } else {
        // Backward, the expected key is the largest one less than last. For example, with last
        // {3,"R12"} and keys {2,"R5"} and {3,"R12"} left, the next key expected is {2,"R5"}.
        auto it = started ? model.lower_bound(last) : model.end();
        want = it == model.begin() ? model.end() : std::prev(it);
      }
      // With no key left in the model, the database must end the walk with null.
      if (want == model.end()) {
        ASSERT_EQ(got, nullptr) << stepNo;
        break;
      }
      ASSERT_NE(got, nullptr) << stepNo;
      ASSERT_EQ(std::string(got), want->second) << stepNo;
      last = *want;
      started = true;
      // Something else between the steps.
      std::string other = nameOf();
      // Six outcomes, the last of which does nothing, so two steps sometimes follow each other
      // directly.
      switch (rng() % 6) {
        case 0:
          db->RecGet(M_PIC, other.c_str(), 0);  // found or not
          break;
        case 1:
          put(other);
          break;
        case 2:
          // The key the cursor rests on is gone, and the next step must still land on the key just
          // past it.
          db->RecDel(M_PIC, last.second.c_str());  // the record just returned
          model.erase(last);
          break;
        case 3:
          // Only names the model holds are deleted, so the model never needs to guess whether the
          // deletion happened.
          if (model.count({other.size(), other}) == 0) break;
          db->RecDel(M_PIC, other.c_str());
          model.erase({other.size(), other});
          break;
        case 4: {
          std::string to = nameOf();
          // A rename onto an existing name would fail with ERR_DUPKEY, and the record just
          // returned may already have been deleted. Either case skips the step.
          if (model.count({to.size(), to}) != 0 || model.count(last) == 0) break;
          // With raise-if-missing 1 a successful rename returns 1.
          ASSERT_EQ(db->RecRen(M_PIC, last.second.c_str(), to.c_str(), 1), 1);
          // The renamed record keeps its stored bytes: the old name.
          model.erase(last);
          model.insert({to.size(), to});
          break;
        }
        default:
          break;  // two steps in a row
      }
    }
  }
  // The checker runs after all the deletes and renames in between the steps.
  EXPECT_EQ(checked(*db), "ok");
}

// --- renaming --------------------------------------------------------------------------------

TEST(Rdb, RenameKeepsTheStoredBytesAndNeverLosesARecord) {
  Db d;
  RdbPtr db = d.open(RDB_CREATE);
  Bytes sprite = pksamples::sprites8(30000, 11);
  const int32_t params[3] = {4, 5, 6};
  uint32_t stored = 0;
  // Method 2 packs the sprite; stored receives the packed length.
  db->RecPut(M_SPR, "OLD", sprite.data(), sprite.size(), params, 2, &stored);
  db->RecPut(M_SPR, "KEEP", "keep", 4, nullptr, 0, nullptr);
  // The packed bytes are saved through the view, to compare with what the record holds after the
  // rename.
  auto* before = static_cast<const unsigned char*>(db->vmAddr(db->vmAddrRecGet(M_SPR, "OLD", 1)));
  Bytes packed(before, before + stored);

  // A successful rename returns 1, and the old name is then missing.
  EXPECT_EQ(db->RecRen(M_SPR, "OLD", "NEW", 1), 1);
  EXPECT_EQ(db->RecChk(M_SPR, "OLD"), ERR_NOTFOUND);
  int method = -1;
  EXPECT_EQ(db->RecGetOrigLen(M_SPR, "NEW", &method, 1), static_cast<int64_t>(sprite.size()));
  EXPECT_EQ(method, 2);
  EXPECT_EQ(db->RecGetLen(M_SPR, "NEW", 1), stored);
  auto* after = static_cast<const unsigned char*>(db->vmAddr(db->vmAddrRecGet(M_SPR, "NEW", 1)));
  // The stored bytes are identical after the rename: the key moves and the data is not packed
  // again.
  EXPECT_EQ(Bytes(after, after + stored), packed);
  EXPECT_EQ(db->RecGetParam(M_SPR, "NEW", nullptr, 1)[1], 5);
  EXPECT_EQ(bytesOf(db->RecGet(M_SPR, "NEW", 1)), sprite);

  // Onto an existing name: -61, and both records stay as they were.
  EXPECT_EQ(codeOf([&] { db->RecRen(M_SPR, "NEW", "KEEP", 1); }), ERR_DUPKEY);
  // Without a frame the duplicate-name refusal comes back as a value.
  EXPECT_EQ(db->RecRen(M_SPR, "NEW", "KEEP", 1), ERR_DUPKEY);  // no frame: the code
  EXPECT_EQ(bytesOf(db->RecGet(M_SPR, "NEW", 1)), sprite);
  EXPECT_EQ(bytesOf(db->RecGet(M_SPR, "KEEP", 1)), textBytes("keep"));
  // The same name changes nothing.
  uint64_t heapUsed = db->File()->heap->used;
  EXPECT_EQ(db->RecRen(M_SPR, "KEEP", "KEEP", 1), 1);
  EXPECT_EQ(db->File()->heap->used, heapUsed);
  EXPECT_EQ(bytesOf(db->RecGet(M_SPR, "KEEP", 1)), textBytes("keep"));
  EXPECT_EQ(checked(*db), "ok");
  db.reset();
  // After a read-only open a rename raises ERR_READONLY.
  db = d.open(RDB_READ);
  EXPECT_EQ(codeOf([&] { db->RecRen(M_SPR, "NEW", "NEWER", 1); }), ERR_READONLY);
}

// --- failures ------------------------------------------------------------------------------

// Growth of the files is refused by a file-size limit (as by a full disk): the put fails, and
// the record it was to replace is still there, whole.
TEST(Rdb, FailedPutKeepsTheOldRecord) {
  Db d;
  RdbPtr db = d.open(RDB_CREATE);
  Bytes old = pksamples::scriptText(3000, 1);
  const int32_t params[3] = {1, 1, 1};
  db->RecPut(M_TMAP, "MAP", old.data(), old.size(), params, 1, nullptr);
  // Flushing first puts the old record on disk before the writes start to fail.
  ASSERT_EQ(db->Flush(), 0);

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ would end the process when a write passes the limit. Ignoring it makes the write fail
  // with an error instead.
  sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // A 3 MiB record cannot fit under a 2 MiB limit.
  small.rlim_cur = 2u << 20;  // the files are 1 MiB now
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Bytes big(3u << 20, 0x5A);
  const int32_t params2[3] = {2, 2, 2};
  int code = codeOf([&] { db->RecPut(M_TMAP, "MAP", big.data(), big.size(), params2, 0, nullptr); });
  // The limit and the handler are restored before any check, so the rest of the test and the
  // process can grow files again.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_NE(code, 0);

  int method = -1;
  // The old record's length, method 1, parameters and bytes must all be unchanged by the failed
  // put.
  EXPECT_EQ(db->RecGetOrigLen(M_TMAP, "MAP", &method, 1), static_cast<int64_t>(old.size()));
  EXPECT_EQ(method, 1);
  EXPECT_EQ(db->RecGetParam(M_TMAP, "MAP", nullptr, 1)[0], 1);
  EXPECT_EQ(bytesOf(db->RecGet(M_TMAP, "MAP", 1)), old);
  EXPECT_EQ(checked(*db), "ok");
  // Once the files can grow the put goes through.
  ASSERT_NE(db->RecPut(M_TMAP, "MAP", big.data(), big.size(), params2, 0, nullptr), nullptr);
  EXPECT_EQ(bytesOf(db->RecGet(M_TMAP, "MAP", 1)), big);
  db.reset();
  db = d.open(RDB_READ);
  EXPECT_EQ(bytesOf(db->RecGet(M_TMAP, "MAP", 1)), big);
}

// Stored headers that do not describe what the heap holds are invalid data, never a read past
// a block or a buffer.
TEST(Rdb, DamagedHeadersAreInvalidData) {
  Bytes text = pksamples::scriptText(6000, 3);
  // The damage functions write the stored length at byte 1 of the key, the method at byte 5 and
  // the unpacked length at byte 6, the same fields that storedLen, method and origLen read. Length
  // mismatches of a packed stream give ERR_LENGTH; every other case gives ERR_INVDATA.
  struct Case {
    const char* what;
    int method;  // of the record as stored
    void (*damage)(RdbRecKey& k);
    int want;
  } cases[] = {
      {"unpacked, stored length above the unpacked one", 0,
       [](RdbRecKey& k) { kv::putU32(k.b + 1, k.storedLen() + 1); }, ERR_INVDATA},
      {"unpacked, both lengths past the block", 0,
       [](RdbRecKey& k) {
         kv::putU32(k.b + 1, k.storedLen() + 64);
         kv::putU32(k.b + 6, k.storedLen());
       },
       ERR_INVDATA},
      {"unknown method", 0, [](RdbRecKey& k) { k.b[5] = 3; }, ERR_INVDATA},
      {"packed, stream cut short", 1, [](RdbRecKey& k) { kv::putU32(k.b + 1, k.storedLen() - 1); },
       ERR_INVDATA},
      {"packed, stored length past the file", 1,
       [](RdbRecKey& k) { kv::putU32(k.b + 1, 0x3FFFFFF0); }, ERR_INVDATA},
      {"packed, unpacked length too small", 1,
       [](RdbRecKey& k) { kv::putU32(k.b + 6, k.origLen() - 1); }, ERR_LENGTH},
      {"packed, unpacked length too large", 1,
       [](RdbRecKey& k) { kv::putU32(k.b + 6, k.origLen() + 1); }, ERR_LENGTH},
      {"packed, more than the stream can give", 2,
       [](RdbRecKey& k) { kv::putU32(k.b + 6, 0x3FFFFFF0); }, ERR_INVDATA},
      {"packed as the other method", 1, [](RdbRecKey& k) { k.b[5] = 2; }, ERR_INVDATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh pair, so one damaged key does not affect the next case.
    Db d;
    RdbPtr db = d.open(RDB_CREATE);
    db->RecPut(M_BMP, "REC", text.data(), text.size(), nullptr, c.method, nullptr);
    RdbRecKey k;
    ASSERT_NE(db->KeyRecGet(M_BMP, "REC", &k), nullptr);
    // The 6000 bytes of text pack under methods 1 and 2, so the header holds the method the case
    // is written for.
    ASSERT_EQ(k.method(), c.method);
    c.damage(k);
    uint32_t at = static_cast<uint32_t>(db->vmAddrRecGet(M_BMP, "REC", 1));
    // btKeyReplace writes the damaged key back into the index, pointing at the record's unchanged
    // heap offset.
    ASSERT_EQ(btKeyReplace(db->File()->index, k.b, at, nullptr), 0);
    // Closing the pair puts the damage on disk, and every open mode then reads it fresh.
    db.reset();
    for (int mode : {RDB_READ, RDB_READ_UNMAPPED, RDB_WRITE}) {
      SCOPED_TRACE(mode);
      RdbPtr r = d.open(mode);
      ASSERT_TRUE(r);
      // The view read, the copying read and the buffer read must all refuse with the same code.
      // The buffer form returns the code because it is called outside a frame.
      EXPECT_EQ(codeOf([&] { r->RecGet(M_BMP, "REC", 1); }), c.want);
      EXPECT_EQ(codeOf([&] { r->RecGet(M_BMP, "REC", 1, RDB_GET_COPY); }), c.want);
      Bytes buf(text.size() + 100);
      EXPECT_EQ(r->RecGet(M_BMP, "REC", buf.data(), buf.size(), 1), c.want);
    }
  }
}

// A stored key whose name is longer than 512 bytes is damage: the index refuses it wherever it
// meets it.
TEST(Rdb, StoredNamesOverTheLimitAreInvalidData) {
  Db d;
  uint32_t at = 0;
  {
    RdbPtr db = d.open(RDB_CREATE);
    db->RecPut(M_BMP, "SHORT", "data", 4, nullptr, 0, nullptr);
    // Both hand-built index entries below point at this heap offset.
    at = static_cast<uint32_t>(db->vmAddrRecGet(M_BMP, "SHORT", 1));
  }
  dbtest::IndexImage img;
  img.keyType = 255;
  img.pages.resize(1);
  // 520 bytes is more than the 512-byte name limit.
  Bytes longKey = dbtest::recKey(M_BMP, std::string(520, 'L'));
  Bytes shortKey = dbtest::recKey(M_BMP, "SHORT");
  // The long key shares a page with the valid one, and the new image replaces the whole index
  // file.
  img.pages[0].entries.push_back({BT_NONE, at, shortKey});
  img.pages[0].entries.push_back({BT_NONE, at, longKey});
  kvtest::writeBytes(d.base + ".NVX", img.bytes());
  // The open succeeds; the long key is found only when a search or a walk reaches it.
  RdbPtr db = d.open(RDB_READ);
  ASSERT_TRUE(db);
  // Even a lookup of the valid name "SHORT" raises ERR_INVDATA, because the search meets the long
  // key on the same page.
  EXPECT_EQ(codeOf([&] { db->RecGet(M_BMP, "SHORT", 1); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] {
              db->ToBeg(nullptr, nullptr);
              db->RecNameGetNext();
            }),
            ERR_INVDATA);
}

// --- reports -------------------------------------------------------------------------------

std::string maskedLog(std::string log, const std::string& path) {
  // Dates, hexadecimal addresses in parentheses, source file and line, the raise site and the
  // pair's path all vary between runs. Each is replaced with a fixed token so the expected log
  // text stays the same.
  log = std::regex_replace(log, std::regex(R"(  \d\d\.\d\d\.\d{4}  \d{1,2}:\d\d:\d\d\.\d{3})"),
                           "  DATE");
  log = std::regex_replace(log, std::regex(R"(\([0-9A-F]{8}( [0-9A-F]{8})?\))"), "(ADDR)");
  log = std::regex_replace(log, std::regex(R"(File: \S+  Line: \d+)"), "File: SRC  Line: N");
  log = std::regex_replace(log, std::regex(R"(ExcRaise: \S+ \d+)"), "ExcRaise: SRC N");
  // Every occurrence of the path is replaced, not just the first.
  for (size_t at; (at = log.find(path)) != std::string::npos;) log.replace(at, path.size(), "PATH");
  return log;
}

class RdbReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reports are turned on only for these tests; TearDown turns them off again so other tests
    // write nothing to a log.
    ExcSetGuardReports(true);
    ExcClearFirstRaise();
    // The log goes to a file in the test's own folder, so each test reads back only its own
    // entries.
    ASSERT_EQ(ExcLogOpen(1, log.c_str(), 0), 0);
  }
  void TearDown() override {
    ExcLogClose();
    ExcSetGuardReports(false);
  }
  // d is declared before log, so log's initializer can already use d.dir.
  Db d;
  std::string log = d.dir.file("tool.log");
};

TEST_F(RdbReport, FailedRecGetNamesTheFileTheSectionAndTheRecord) {
  RdbPtr db = d.open(RDB_CREATE);
  db->RecPut(M_BMP, "THERE", "x", 1, nullptr, 0, nullptr);
  // Answers are not failures: a missing record asked for with 0, a put that stores unpacked.
  EXPECT_EQ(codeOf([&] { db->RecGet(M_BMP, "NOPE", 0); }), 0);
  Bytes random = pksamples::randomBytes(4096, 1);
  EXPECT_EQ(codeOf([&] { db->RecPut(M_BMP, "RND", random.data(), random.size(), nullptr, 1,
                                    nullptr); }),
            0);
  EXPECT_EQ(kvtest::readFile(log), "");
  EXPECT_EQ(codeOf([&] { db->RecGet(M_BMP, "NOPE", 1); }), ERR_NOTFOUND);
  // Closing the log before reading it makes sure the report has been written.
  ExcLogClose();
  // A by-name RecGet report names the method and then the file, the section by its symbolic name
  // and the record name.
  EXPECT_EQ(maskedLog(kvtest::readFile(log), db->Path()),
            "\n1 ========================================  DATE\n"
            "\nFile: SRC  Line: N (ADDR)\n"
            "ExcRaise: SRC N\n"
            "Error Code: 0xFFFFFFFC (-4)\n"
            "cRdb32::RecGet \n"
            "File=\"PATH\" \n"
            "Sect=M_BMP   Name=\"NOPE\" \n");
}

TEST_F(RdbReport, OtherMethodsReportTheirBareName) {
  RdbPtr db = d.open(RDB_CREATE);
  // Going by these expectations, ERR_PARAM shows as -52 in the log and ERR_NOTFOUND as -4.
  EXPECT_EQ(codeOf([&] { db->RecPutNoname(nullptr, 0); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { db->RecRen(M_SAR, "A", "B", 1); }), ERR_NOTFOUND);
  EXPECT_EQ(codeOf([&] { db->RecPut(M_SAR, "", "x", 1, nullptr, 0, nullptr); }), ERR_PARAM);
  ExcLogClose();
  std::string text = maskedLog(kvtest::readFile(log), db->Path());
  EXPECT_NE(text.find("Error Code: 0xFFFFFFCC (-52)\ncRdb32::RecPutNoname\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Error Code: 0xFFFFFFFC (-4)\ncRdb32::RecRen\n"), std::string::npos) << text;
  // The report still shows File, Sect and Name when the name is empty, printed as "".
  EXPECT_NE(text.find("cRdb32::RecPut \nFile=\"PATH\" \nSect=M_SAR   Name=\"\" \n"),
            std::string::npos)
      << text;
}

// --- opening ---------------------------------------------------------------------------------

TEST(Rdb, OpenModesAndTheNamesOfThePair) {
  Db d;
  fs::create_directories(d.dir.file("Data"));
  std::string base = d.dir.file("Data/Media");
  {
    RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->ReadOnly());
    db->RecPut(M_BMP, "PIC", "picture", 7, nullptr, 0, nullptr);
  }
  EXPECT_TRUE(kvtest::fileExists(base + ".NVD"));
  EXPECT_TRUE(kvtest::fileExists(base + ".NVX"));
  // The pair is just the two files; no journal file is left behind after the close.
  EXPECT_FALSE(kvtest::fileExists(base + ".NVJ"));  // the journal goes at close
  // "X", "X.NVX", "x.nvd", other cases of the folders and back-slashes: the same pair.
  std::string root = d.dir.path();
  // All four spellings resolve to the same pair, because the extension is optional and letter case
  // and separators are matched loosely.
  for (std::string name : {root + "/Data/Media", root + "/Data/Media.NVX", root + "/data/media.nvd",
                           root + "\\DATA\\MEDIA"}) {
    for (int mode : {RDB_READ, RDB_READ_UNMAPPED, RDB_WRITE}) {
      SCOPED_TRACE(name + " " + std::to_string(mode));
      RdbPtr db = cRdb32::New(name.c_str(), mode);
      ASSERT_TRUE(db);
      // Path reports the data file as it was found on disk.
      EXPECT_EQ(db->Path(), base + ".NVD");
      EXPECT_EQ(db->ReadOnly(), mode != RDB_WRITE);
      EXPECT_EQ(bytesOf(db->RecGet(M_BMP, "PIC", 1)), textBytes("picture"));
      if (mode != RDB_WRITE) {
        // Every kind of write on a read-only open raises ERR_READONLY.
        EXPECT_EQ(codeOf([&] { db->RecPut(M_BMP, "P2", "x", 1, nullptr, 0, nullptr); }),
                  ERR_READONLY);
        EXPECT_EQ(codeOf([&] { db->RecDel(M_BMP, "PIC"); }), ERR_READONLY);
        EXPECT_EQ(codeOf([&] { db->RecPutNoname("x", 1); }), ERR_READONLY);
      }
    }
  }
  // Files whose names are in lower case on disk are found and kept.
  fs::rename(base + ".NVD", root + "/Data/media.nvd");
  fs::rename(base + ".NVX", root + "/Data/media.nvx");
  {
    // The upper-case name finds the lower-case files.
    RdbPtr db = cRdb32::New(base.c_str(), RDB_WRITE);
    ASSERT_TRUE(db);
    // The lower-case names on disk are kept, and no upper-case copy is created.
    EXPECT_EQ(db->Path(), root + "/Data/media.nvd");
    db->RecPut(M_BMP, "PIC2", "two", 3, nullptr, 0, nullptr);
  }
  EXPECT_FALSE(kvtest::fileExists(base + ".NVD"));
  RdbPtr db = cRdb32::New((root + "/DATA/MEDIA.NVD").c_str(), RDB_READ);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->RecChk(M_BMP, "PIC2"), 0);
  db.reset();

  // Open-or-create creates a missing pair with upper-case extensions, refuses half a pair.
  std::string fresh = root + "/Data/fresh";
  // Opening a missing pair with RDB_WRITE creates it.
  db = cRdb32::New(fresh.c_str(), RDB_WRITE);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->Path(), fresh + ".NVD");
  db.reset();
  EXPECT_TRUE(kvtest::fileExists(fresh + ".NVX"));
  fs::remove(fresh + ".NVX");
  // With the index gone and the data file still there, the open raises ERR_INVDATA and leaves the
  // data file in place.
  EXPECT_EQ(codeOf([&] { cRdb32::New(fresh.c_str(), RDB_WRITE); }), ERR_INVDATA);
  EXPECT_TRUE(kvtest::fileExists(fresh + ".NVD"));
  // Read-only opens of a missing pair, a missing folder, bad arguments.
  EXPECT_EQ(codeOf([&] { cRdb32::New((root + "/Data/none").c_str(), RDB_READ); }),
            ERR_FILE_NOT_FOUND);
  // A missing folder gives ERR_PATH_NOT_FOUND even when creating.
  EXPECT_EQ(codeOf([&] { cRdb32::New((root + "/none/x").c_str(), RDB_CREATE); }),
            ERR_PATH_NOT_FOUND);
  EXPECT_EQ(codeOf([&] { cRdb32::New(base.c_str(), 4); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { cRdb32::New("", RDB_READ); }), ERR_PARAM);
  // Outside a frame the failed open returns nullptr.
  EXPECT_EQ(cRdb32::New((root + "/Data/none").c_str(), RDB_READ), nullptr);  // no frame
  // Creating over an existing pair empties it.
  db = cRdb32::New(base.c_str(), RDB_CREATE);
  ASSERT_TRUE(db);
  // Creating over the renamed lower-case pair reuses those files and empties them.
  EXPECT_EQ(db->Path(), root + "/Data/media.nvd");
  EXPECT_EQ(db->RecChk(M_BMP, "PIC"), ERR_NOTFOUND);
  // A closed database refuses every call.
  EXPECT_EQ(db->Close(), 0);
  // A second Close also returns 0; after that every call raises ERR_PARAM.
  EXPECT_EQ(db->Close(), 0);
  EXPECT_EQ(codeOf([&] { db->RecGet(M_BMP, "PIC", 0); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { db->ToBeg(nullptr, nullptr); }), ERR_PARAM);
}

TEST(Rdb, AWriterExcludesEveryOtherOpenerReadersShare) {
  Db d;
  d.open(RDB_CREATE).reset();
  {
    // The lock flag reaches the files: each takes its mutex around every operation.
    RdbPtr locked = cRdb32::New(d.base.c_str(), RDB_WRITE, 0, 1);
    ASSERT_TRUE(locked);
    // The fourth argument of New gives both the heap and the index a mutex.
    EXPECT_NE(locked->File()->heap->mutex, nullptr);
    EXPECT_NE(locked->File()->index->fm.mutex, nullptr);
    locked->RecPut(M_BMP, "L", "l", 1, nullptr, 0, nullptr);
    EXPECT_EQ(locked->RecChk(M_BMP, "L"), 0);
  }
  // A mapped reader and an unmapped reader can have the pair open at the same time.
  RdbPtr r1 = d.open(RDB_READ), r2 = d.open(RDB_READ_UNMAPPED);
  ASSERT_TRUE(r1);
  ASSERT_TRUE(r2);
  // While any reader is open, writing and creating opens raise ERR_SHARING.
  EXPECT_EQ(codeOf([&] { d.open(RDB_WRITE); }), ERR_SHARING);
  EXPECT_EQ(codeOf([&] { d.open(RDB_CREATE); }), ERR_SHARING);
  r1.reset();
  r2.reset();
  RdbPtr w = d.open(RDB_WRITE);
  ASSERT_TRUE(w);
  // A writer shuts out every other opener, readers included, until it closes.
  EXPECT_EQ(codeOf([&] { d.open(RDB_WRITE); }), ERR_SHARING);
  EXPECT_EQ(codeOf([&] { d.open(RDB_READ); }), ERR_SHARING);
  w.reset();
  EXPECT_TRUE(d.open(RDB_WRITE));
}

TEST(Rdb, ViewPointersOutliveGrowthAndRecMemFreeLeavesThemAlone) {
  Db d;
  RdbPtr db = d.open(RDB_CREATE);
  Bytes first = pksamples::image16(5000, 1);
  auto* put = static_cast<const unsigned char*>(
      db->RecPut(M_PIC, "FIRST", first.data(), first.size(), nullptr, 0, nullptr));
  // An unpacked record of a mapped database comes back as the same pointer RecPut returned.
  RdbData view = db->RecGet(M_PIC, "FIRST", 1);
  ASSERT_FALSE(view.owned());
  ASSERT_EQ(view.data(), put);
  // Several MiB more: the files grow, the views stay where they are.
  Bytes block = pksamples::randomBytes(1u << 20, 2);
  // Six records of 1 MiB make the heap grow well past its first size.
  for (int i = 0; i < 6; ++i)
    db->RecPut(M_PIC, ("BIG" + std::to_string(i)).c_str(), block.data(), block.size(), nullptr, 0,
               nullptr);
  EXPECT_GT(db->File()->heap->used, 6u << 20);
  // The earlier view and the RecPut pointer still hold the first record after the growth.
  EXPECT_EQ(bytesOf(view), first);
  EXPECT_EQ(Bytes(put, put + first.size()), first);
  // Handed-over pointers: RecMemFree frees copies and leaves view pointers alone.
  const unsigned char* v = view.release();
  const unsigned char* c = db->RecGet(M_PIC, "FIRST", 1, RDB_GET_COPY).release();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(db->vmAddrChk(c));
  // RecMemFree takes the pointer by reference and sets it to null. It frees the copy and leaves a
  // view pointer's memory alone, as the check after it shows.
  db->RecMemFree(v);
  db->RecMemFree(c);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(Bytes(put, put + first.size()), first);
  // An unindexed block.
  int32_t at = db->RecPutNoname("loose", 5);
  ASSERT_GT(at, 0);
  EXPECT_EQ(std::memcmp(db->vmAddr(at), "loose", 5), 0);
  // Offsets outside the heap give null instead of a pointer.
  EXPECT_EQ(db->vmAddr(-1), nullptr);
  EXPECT_EQ(db->vmAddr(0x3FFFFFFF), nullptr);
}

// RecStore may leave a run of records in memory: every way of reading them back sees them all
// the same, and the pair it leaves is byte for byte the pair RecPut leaves.
TEST(Rdb, StoredRunsReadBackAndLeaveThePairRecPutLeaves) {
  Db put, store;
  RdbPtr a = put.open(RDB_CREATE), b = store.open(RDB_CREATE);
  ASSERT_TRUE(a && b);
  std::vector<std::pair<std::string, Bytes>> recs;
  for (int i = 0; i < 120; ++i) {
    // Short, odd-length, packed and unpacked records, and one longer than a batch.
    size_t len = i == 60 ? 300001 : static_cast<size_t>(1 + i * 97 % 7000);
    // Every third record is random data, which stays unpacked; the others are image data.
    Bytes d = i % 3 == 0 ? pksamples::randomBytes(len, static_cast<unsigned>(i))
                         : pksamples::image16(len, static_cast<unsigned>(i));
    d.resize(len);
    KV_RESTRICT_QUIET_BEGIN
    std::string name = "R" + std::to_string(i);
    KV_RESTRICT_QUIET_END
    const int method = i % 3;
    uint32_t sa = 0, sb = 0;
    // RecPut and RecStore must report the same stored length for the same record.
    ASSERT_NE(a->RecPut(M_PIC, name.c_str(), d.data(), d.size(), nullptr, method, &sa), nullptr);
    ASSERT_EQ(b->RecStore(M_PIC, name.c_str(), d.data(), d.size(), nullptr, method, &sb), 1);
    ASSERT_EQ(sa, sb);
    recs.emplace_back(name, d);
    // Records just stored by RecStore are read back before the run ends: through the view for
    // unpacked ones, and through RecGet for all of them.
    if (i % 10 == 5 || i % 10 == 6) {
      // Mid-run: a record just stored, by each way of reading.
      if (method == 0) {
        int32_t at = b->vmAddrRecGet(M_PIC, name.c_str(), 1);
        auto* v = static_cast<const unsigned char*>(b->vmAddr(at));
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(Bytes(v, v + d.size()), d);
      }
      ASSERT_EQ(bytesOf(b->RecGet(M_PIC, name.c_str(), 1)), d);
    }
    // A flush in the middle of the sequence must not change what the files end up holding.
    if (i == 90) {
      ASSERT_EQ(b->Flush(), 0);
    }
  }
  // A RecPut after a run hands back its record in the view.
  Bytes last = pksamples::image16(5000, 9);
  // A RecPut after stored records still returns a pointer into the view that holds its data.
  auto* p = static_cast<const unsigned char*>(
      b->RecPut(M_PIC, "LAST", last.data(), last.size(), nullptr, 0, nullptr));
  ASSERT_NE(a->RecPut(M_PIC, "LAST", last.data(), last.size(), nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(Bytes(p, p + last.size()), last);
  EXPECT_EQ(checked(*b), "ok");
  ASSERT_EQ(a->Close(), 0);
  ASSERT_EQ(b->Close(), 0);
  // After both pairs close, the data and index files of the two pairs must be identical byte for
  // byte.
  for (const char* ext : {".NVD", ".NVX"})
    EXPECT_EQ(kvtest::readBytes(put.base + ext), kvtest::readBytes(store.base + ext)) << ext;
  RdbPtr again = store.open(RDB_READ);
  ASSERT_TRUE(again);
  for (const auto& [name, d] : recs) EXPECT_EQ(bytesOf(again->RecGet(M_PIC, name.c_str(), 1)), d);
}

TEST(Rdb, CompactOnCloseShrinksTheIndexAndKeepsTheRecords) {
  Db plain, compacted;
  for (Db* d : {&plain, &compacted}) {
    // Only the compacted pair passes compact 1, so it is compacted when the pointer goes out of
    // scope and closes it.
    RdbPtr db = d->open(RDB_CREATE, d == &compacted ? 1 : 0);
    for (int i = 0; i < 3000; ++i) {
      // Since 7 and 3000 share no factor, i * 7 % 3000 visits every number from 0 to 2999 once,
      // but out of order. For example, i = 429 gives 3003 % 3000 = 3.
      std::string n = "RECORD_" + std::to_string(i * 7 % 3000) + std::string(30, 'x');
      db->RecPut(M_DAR, n.c_str(), "v", 1, nullptr, 0, nullptr);
    }
    // Every third name is deleted, 1000 in all, which leaves 2000 records.
    for (int i = 0; i < 3000; i += 3) {
      std::string n = "RECORD_" + std::to_string(i) + std::string(30, 'x');
      db->RecDel(M_DAR, n.c_str());
    }
  }
  // Both pairs hold the same records; only the compacted index file is smaller.
  EXPECT_LT(fs::file_size(compacted.base + ".NVX"), fs::file_size(plain.base + ".NVX"));
  RdbPtr db = compacted.open(RDB_READ);
  ASSERT_TRUE(db);
  db->ToBeg(nullptr, nullptr);
  std::vector<std::string> all = names(*db, true);
  EXPECT_EQ(all.size(), 2000u);
  EXPECT_EQ(checked(*db), "ok");
}

}  // namespace
