/*
 * Runs the generator end to end into a temporary database and reads the result back. readAll
 * collects every record by section and name, with its bytes and the value RecGetOrigLen reports.
 * The tests check the descriptor, the title and texture records, the numbering of the objects, the
 * small map and that no resource stands on a covered cell. Further tests check that a repeated run
 * with the same seed and a reset clock writes byte-equal records, that tiny maps with zero or one
 * player finish, and that refused targets and sizes return 0.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/math/kvmath.h"
#include "media/dib/dib.h"
#include "editor/map/smallmap.h"
#include "editor/tools/texts.h"
#include "platform/strtable.h"
#include "scene3d/tmapmask.h"
#include "tests/editor/gen/genfixture.h"

using gentest::GenRun;

namespace {

constexpr int kSeed = 1;  // a seed whose mission has resource fields

// One record's bytes and the value RecGetOrigLen stored for it; the test expects 1 for entourage
// groups and 0 for the other objects.
struct Stored {
  std::vector<uint8_t> bytes;
  int method = 0;
};
using Records = std::map<std::pair<int, std::string>, Stored>;

// Every record of a database, by section and name.
Records readAll(const std::string& path) {
  Records out;
  RdbPtr db = cRdb32::New(path.c_str(), RDB_READ);
  // A database that cannot be opened gives an empty map.
  if (!db) return out;
  std::vector<std::pair<int, std::string>> keys;
  db->ToBeg(nullptr, nullptr);
  while (const RdbRecKey* k = db->RecKeyGetNext(nullptr)) keys.emplace_back(k->section(), k->name());
  for (const auto& key : keys) {
    Stored s;
    RdbData d = db->RecGet(key.first, key.second.c_str(), 1);
    s.bytes.assign(d.data(), d.data() + d.size());
    // If the call writes nothing, `method` keeps its initial 0.
    db->RecGetOrigLen(key.first, key.second.c_str(), &s.method, 1);
    out[key] = std::move(s);
  }
  return out;
}

// Takes the text up to the first zero byte of a fixed-size name record.
std::string textOf(const std::vector<uint8_t>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()));
}

// Each call builds a new CGenerate and returns Generate's result, where 1 means a mission was
// written.
int generate(const GenParam& p) {
  CGenerate g;
  return g.Generate(p);
}

}  // namespace

// A mission of 40 x 40 cells for two players, read back.
TEST(GenOutput, TwoPlayerMission) {
  std::string error;
  // The texts are loaded first because the title record is compared with the text GEN_TITLE_STRING
  // resolves to.
  ASSERT_TRUE(EditorLoadTexts(&error)) << error;
  GenRun run;
  // With GenRun's default step of 100 ms, the run makes a single attempt.
  ASSERT_EQ(generate(run.param(40, 2, kSeed)), 1);
  const Records recs = readAll(run.target());

  CDescriptor desc;
  {
    // The block closes this handle once the descriptor is loaded.
    RdbPtr db = cRdb32::New(run.target().c_str(), RDB_READ);
    ASSERT_EQ(desc.Load(db.get()), 1);
  }
  EXPECT_EQ(desc.PlayerCount(), 2);
  EXPECT_EQ(desc.SaveStamp(), 0);
  EXPECT_EQ(desc.Width(), 40);
  std::vector<const PlayerDesc*> players;
  // Only filled slots return a descriptor, so the placed players are found by scanning all eight
  // slots.
  for (int slot = 0; slot < 8; ++slot)
    if (const PlayerDesc* p = desc.GetPlayer(slot)) players.push_back(p);
  ASSERT_EQ(players.size(), 2u);  // two slots
  EXPECT_GE(mathDistApprox(players[0]->StartX(), players[0]->StartY(), players[1]->StartX(),
                           players[1]->StartY()),
            15);
  for (const PlayerDesc* p : players) EXPECT_EQ(p->StartLevel(), 4);

  // The title is stored with the type the mission's load reads it by.
  ASSERT_TRUE(recs.count({M_AOBJ, "TITLE_MISSION"}));
  EXPECT_FALSE(recs.count({M_ANY, "TITLE_MISSION"}));
  const Stored& title = recs.at({M_AOBJ, "TITLE_MISSION"});
  // Title and texture are name records of GEN_NAME_RECORD_SIZE bytes, whatever the length of their
  // text.
  EXPECT_EQ(title.bytes.size(), GEN_NAME_RECORD_SIZE);
  EXPECT_EQ(textOf(title.bytes), kv::stringText(GEN_TITLE_STRING));
  // Guards against both sides being empty when the string comes back empty.
  EXPECT_NE(textOf(title.bytes), "");
  const Stored& texture = recs.at({M_ANY, "TEXTURE"});
  EXPECT_EQ(texture.bytes.size(), GEN_NAME_RECORD_SIZE);
  EXPECT_EQ(textOf(texture.bytes), "TEXSET");
  ASSERT_TRUE(recs.count({M_TMAP, "3D_MAP"}));

  // Objects, numbered from 50 without a gap.
  std::vector<ObjRecord> objects;
  for (const auto& [key, s] : recs) {
    // The title and the small map share the M_AOBJ section, so only names starting with OBJ_ count
    // as objects.
    if (key.first != M_AOBJ || key.second.rfind("OBJ_", 0) != 0) continue;
    // The map's keys sort by name, so the n-th OBJ_ record met must be number 50 + n; a gap or a
    // duplicate would shift every later name.
    EXPECT_EQ(key.second, rdbNumName("OBJ_", 8, 50 + static_cast<int>(objects.size())));
    ObjRecord r;
    // The first four bytes hold the class code. A group is read with its own record type, then
    // enters the list as a bare ObjRecord of that class so the counts below see it.
    if (kv::getI32(s.bytes.data()) == OBJ_CLASS_ENTOURAGE) {
      EXPECT_EQ(s.method, 1);
      EntourageGroupRecord group;
      ASSERT_EQ(group.Read(s.bytes.data(), s.bytes.size()), 0);
      // A group record is 170 bytes plus 146 per member; for example, three members make 608
      // bytes.
      EXPECT_EQ(s.bytes.size(), 170u + 146u * static_cast<size_t>(group.Count()));
      EXPECT_GT(group.Count(), 0);
      r = ObjRecord::OfClass(OBJ_CLASS_ENTOURAGE);
    } else {
      EXPECT_EQ(s.method, 0);
      ASSERT_EQ(r.Read(s.bytes.data(), s.bytes.size()), 0) << key.second;
    }
    objects.push_back(r);
  }
  int groups = 0, resources = 0, fauna = 0;
  for (const ObjRecord& r : objects) {
    groups += r.ClassCode() == OBJ_CLASS_ENTOURAGE;
    resources += r.ClassCode() == OBJ_CLASS_RESOURCE;
    fauna += r.ClassCode() != OBJ_CLASS_ENTOURAGE && r.ClassCode() != OBJ_CLASS_RESOURCE;
  }
  EXPECT_EQ(groups, 1);
  EXPECT_GT(resources, 0);
  EXPECT_GT(fauna, 0);
  // Fauna is capped at 4 per 100 cells: 40 x 40 x 4 / 100 = 64.
  EXPECT_LE(fauna, 40 * 40 * 4 / 100);

  RdbPtr db = cRdb32::New(run.target().c_str(), RDB_READ);
  // The small map: the terrain's diamond on the texture set's palette, 0 around it.
  RdbData small = db->RecGet(M_AOBJ, SMALL_MAP_RECORD, 1);
  ASSERT_EQ(dibCheck(small.data(), small.size()), 0);
  const Dib* d = reinterpret_cast<const Dib*>(small.data());
  EXPECT_EQ(small.size(), dibSize(d));
  EXPECT_EQ(dibWidth(d), SMALL_MAP_SIDE);
  EXPECT_EQ(dibRows(d), SMALL_MAP_SIDE);
  EXPECT_EQ(dibBitCount(d), 8);
  // Palette entry 200 is the four bytes at offset 800 of the colour table.
  EXPECT_EQ(kv::getU32(dibColors(d) + 4 * 200), edtest::PaletteColour(200));
  std::set<int> inside;
  int outsideSet = 0;
  // The diamond's apex is column 69 of row 0, and it widens by one column each way per row up to
  // row 69, then narrows. For example, row 100 has reach 138 - 100 = 38 and spans columns 31..107.
  for (int r = 0; r < SMALL_MAP_SIDE; ++r)
    for (int c = 0; c < SMALL_MAP_SIDE; ++c) {
      const int reach = r <= 69 ? r : 138 - r;
      if (c < 69 - reach || c > 69 + reach)
        outsideSet += imgGetPixel8(d, c, r) != 0;
      else
        inside.insert(imgGetPixel8(d, c, r));
    }
  EXPECT_EQ(outsideSet, 0);
  EXPECT_GT(inside.size(), 1u);  // the floor and raised ground
  for (int p : inside) EXPECT_TRUE(p >= 224 && p <= 234 && p % 2 == 0) << p;

  // No resource field stands where the terrain covers its cell.
  TMapPtr map = tmapLoad(db.get(), "3D_MAP", run.textures.get(), run.textures.get());
  ASSERT_TRUE(map);
  EXPECT_EQ(map->width, 40);
  EXPECT_EQ(map->cellSize, 32);
  // Five levels of 40 x 40 cells, indexed x + 40 * (y + 40 * level); for example, cell (3, 7) on
  // level 2 is 3 + 40 * 87 = 3483.
  std::vector<uint16_t> cover(40 * 40 * 5);
  tmapCoverGrid(map.get(), cover.data(), 1);
  for (const ObjRecord& r : objects) {
    if (r.ClassCode() != OBJ_CLASS_RESOURCE) continue;
    EXPECT_EQ(cover[static_cast<size_t>(r.Get(OBJ_RES_X) + 40 * (r.Get(OBJ_RES_Y) + 40 * r.Get(OBJ_RES_LEVEL)))], 0)
        << r.Get(OBJ_RES_X) << "," << r.Get(OBJ_RES_Y);
  }
}

// A step of 4 ms lets several attempts fit the budget. Setting the clock back to 1000, GenRun's
// start, replays the same timing, so both targets must hold byte-equal records.
TEST(GenOutput, SameSeedAndClockGiveTheSameRecords) {
  GenRun run;
  run.step = 4;  // more than one attempt
  ASSERT_EQ(generate(run.param(40, 2, 9, "FIRST")), 1);
  run.clock.Set(1000);
  ASSERT_EQ(generate(run.param(40, 2, 9, "SECOND")), 1);
  const Records first = readAll(run.target("FIRST")), second = readAll(run.target("SECOND"));
  // More than five records keeps two nearly empty databases from matching trivially.
  ASSERT_GT(first.size(), 5u);
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [key, s] : first) {
    ASSERT_TRUE(second.count(key)) << key.second;
    EXPECT_TRUE(s.bytes == second.at(key).bytes) << key.second;
  }
}

// Small maps with one and with no player run to the end (the sanitizers watch the reads); a map
// of one square has no room for a start window.
TEST(GenOutput, OneAndNoPlayer) {
  for (int players : {0, 1})
    for (int size : {2, 20}) {
      GenRun run;
      run.step = 10;
      // Of these cases, only size 2 with one player returns 0.
      const int placed = players == 0 || size == 20 ? 1 : 0;
      ASSERT_EQ(generate(run.param(size, players, 3)), placed) << size << " " << players;
      if (!placed) continue;
      CDescriptor desc;
      RdbPtr db = cRdb32::New(run.target().c_str(), RDB_READ);
      ASSERT_EQ(desc.Load(db.get()), 1);
      EXPECT_EQ(desc.PlayerCount(), players);
    }
}

// A target that cannot be made and a size the terrain map refuses end the run with 0 and the
// log entry.
TEST(GenOutput, RefusedTargetAndSize) {
  GenRun run;
  // The log is opened in the run's temporary folder so the entries below can be counted.
  const std::string log = run.dir.file("KvEdit.log");
  ASSERT_EQ(ExcLogOpen(1, log.c_str(), 0), 0);
  GenParam missingFolder = run.param(20, 1);
  missingFolder.targetPath = run.dir.file("missing/GENERATE");
  // 258 is too large and 21 is odd, two sizes the terrain map refuses.
  GenParam tooLarge = run.param(258, 1, 1, "LARGE");
  GenParam odd = run.param(21, 1, 1, "ODD");
  for (const GenParam* p : {&missingFolder, &tooLarge, &odd}) {
    CGenerate g;
    EXPECT_EQ(g.Generate(*p), 0) << p->targetPath;
  }
  CGenerate tooMany;
  // Nine players is refused too, but without a GEN_CREATE_MAP entry, since the count below is
  // three, one per run in the loop.
  EXPECT_EQ(tooMany.Generate(run.param(20, 9, 1, "NINE")), 0);
  ExcLogClose();
  const std::string text = kvtest::readFile(log);
  size_t n = 0;
  // The search restarts one past each match, so every occurrence is counted.
  for (size_t at = text.find(GEN_CREATE_MAP); at != std::string::npos; at = text.find(GEN_CREATE_MAP, at + 1)) ++n;
  EXPECT_EQ(n, 3u);
}
