// The random map generator with fuzzed parameters and a clock that allows one attempt. Input:
// u8 width and u8 height (even sizes 2..256; while the map has more than 32 x 32 cells its larger
// side is halved), u8 players (0..8), i32 zone tags, i32 target share, i32 kinds, u8 resource
// level, i32 seed.
//
// Each run does only the work its input asks for: the cell library of the texture set is loaded
// once, and the database syncs are skipped (a power cut is not what is tried here).
//
// The run gives 0, or 1 and a mission database whose records all read back: the descriptor with
// the players asked for on distinct slots, the title and texture names of 260 bytes, the terrain
// map of the size asked for, object records numbered from 50 without a gap (resource fields on
// free cells, one entourage group record) and the small map.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "editor/gen/generate.h"
#include "editor/map/smallmap.h"
#include "editor/seams/clock.h"
#include "fuzz/support/fuzzdb.h"
#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "mediacache/tmap.h"
#include "platform/filesync.h"
#include "scene3d/tmapmask.h"
#include "tests/editor/gen/genfixture.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "generator fuzz: %s\n", what);
  std::abort();
}

// A sync counts as done without being made.
int skipSyncs(const kv::FileEventInfo& e) {
  return e.kind == kv::FileEvent::SyncFile || e.kind == kv::FileEvent::SyncFolder ? -1 : 0;
}

// Past this many cells a larger map adds time, not paths.
constexpr int kMaxCells = 32 * 32;

struct Setup {
  fuzzdb::Folder folder;
  std::string textures = edtest::WriteTextureSet(folder.file(""), "TEXSET", gentest::GenCover);
  std::string target = folder.file("GENERATE");
  RdbPtr db = cRdb32::New(textures.c_str(), RDB_READ);
  CCntLib library;
  Setup() {
    if (!db) fail("texture set");
    ExcLogOpen(1, folder.file("KvEdit.log").c_str(), 0);
    if (excRun([&] { library.Load(db.get(), nullptr, 0); }) != 0) fail("cell library");
    kv::fileSetEventHook(skipSyncs);
  }
};

void check(const Setup& s, const GenParam& p, int objects) {
  RdbPtr db = cRdb32::New(s.target.c_str(), RDB_READ);
  if (!db) fail("target does not open");
  CDescriptor desc;
  if (desc.Load(db.get()) != 1) fail("descriptor");
  if (desc.PlayerCount() != p.players || desc.SaveStamp() != 0) fail("players");
  std::set<int> slots;
  for (int slot = 0; slot < DESC_PLAYER_SLOTS; ++slot)
    if (desc.GetPlayer(slot) != nullptr) slots.insert(slot);
  if (static_cast<int>(slots.size()) != p.players) fail("player slots");
  if (db->RecGetLen(M_AOBJ, "TITLE_MISSION", 0) != static_cast<int64_t>(GEN_NAME_RECORD_SIZE))
    fail("TITLE_MISSION");
  if (db->RecGetLen(M_ANY, "TEXTURE", 0) != static_cast<int64_t>(GEN_NAME_RECORD_SIZE))
    fail("TEXTURE");

  TMapPtr map = tmapLoad(db.get(), "3D_MAP", s.db.get(), s.db.get());
  if (!map || map->width != p.width || map->height != p.height) fail("terrain map");
  std::vector<uint16_t> cover(static_cast<size_t>(p.width) * p.height * GEN_COVER_LEVELS);
  tmapCoverGrid(map.get(), cover.data(), 1);

  int groups = 0;
  for (int n = GEN_FIRST_OBJECT; n < objects; ++n) {
    RdbData d = db->RecGet(M_AOBJ, rdbNumName("OBJ_", 8, n).c_str(), 0);
    if (!d) fail("object missing");
    if (d.size() >= 4 && kv::getI32(d.data()) == OBJ_CLASS_ENTOURAGE) {
      EntourageGroupRecord g;
      if (g.Read(d.data(), d.size()) != 0) fail("entourage record");
      ++groups;
      continue;
    }
    ObjRecord r;
    if (r.Read(d.data(), d.size()) != 0) fail("object record");
    if (r.ClassCode() != OBJ_CLASS_RESOURCE) continue;
    const int x = r.Get(OBJ_RES_X), y = r.Get(OBJ_RES_Y), level = r.Get(OBJ_RES_LEVEL);
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || level < 0 || level >= GEN_COVER_LEVELS)
      fail("resource outside");
    if (cover[static_cast<size_t>(x + p.width * (y + p.height * level))] != 0) fail("resource covered");
  }
  if (groups != 1) fail("entourage groups");
  RdbData small = db->RecGet(M_AOBJ, SMALL_MAP_RECORD, 0);
  if (!small || dibCheck(small.data(), small.size()) != 0) fail("small map");
  const Dib* d = reinterpret_cast<const Dib*>(small.data());
  if (dibWidth(d) != SMALL_MAP_SIDE || dibRows(d) != SMALL_MAP_SIDE) fail("small map size");
  if (db->RecChk(M_AOBJ, rdbNumName("OBJ_", 8, objects).c_str()) == 0) fail("object past the last");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  fuzzdb::Reader in{data, size};
  GenParam p;
  p.width = (in.u8() % 128 + 1) * 2;
  p.height = (in.u8() % 128 + 1) * 2;
  while (p.width * p.height > kMaxCells) (p.width >= p.height ? p.width : p.height) /= 2;
  p.width += p.width % 2;
  p.height += p.height % 2;
  p.players = in.u8() % 9;
  p.zoneTags = static_cast<int32_t>(in.u32());
  p.targetShare = static_cast<int32_t>(in.u32());
  p.kinds = static_cast<int32_t>(in.u32());
  p.resourceLevel = in.u8();
  p.seed = static_cast<int32_t>(in.u32());
  p.targetPath = setup.target;
  p.textureSet = "TEXSET";
  p.textureDb = p.meshDb = setup.db.get();
  p.cellLibrary = &setup.library;

  gentest::OneAttemptClock clock;
  IClock* old = ClockSet(&clock);
  int result = -1, objects = 0;
  const int code = excRun([&] {
    CGenerate g;
    result = g.Generate(p);
    objects = g.ObjectNumber();
  });
  ClockSet(old);
  if (code != 0) fail("the run raised");
  if (result == 1) check(setup, p, objects);
  else if (result != 0) fail("result");
  return 0;
}
