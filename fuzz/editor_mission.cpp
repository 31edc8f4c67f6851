// A mission database built from the input, opened by the mission document, saved, and opened
// again. The database starts as a saved new mission (title, texture name, descriptor, map, text
// list, objectives); the input then changes it with a list of operations:
//   u8 op % 5:
//     0  replace a record of the start: u8 index, u16 length, the bytes
//     1  delete a record of the start: u8 index
//     2  an object record "OBJ_" + u16 number: u8 class pick, u16 length (at least the head),
//        the bytes after the class code; class 1000 gets building code 108 and a link number
//     3  a region record "REGION_" + u16 number, as 2 with class 3011
//     4  an entourage group record: u8 element count, the bytes
//
// Whatever opens must save, what was saved must open, and its second save must give the same
// records.
//
// Each run does only the work its input asks for: the mission's texture set holds only the floor's
// mesh (an open would otherwise make the whole cell library from every mesh, twice a run; maps
// with contours are the map targets' work), and the database syncs are skipped (a power cut is
// not what is tried here).
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "editor/doc/editdoc.h"
#include "editor/map/map_cnt.h"
#include "editor/records/objrecord.h"
#include "editor/seams/clock.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "fuzz/support/fuzzdb.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"
#include "platform/filesync.h"
#include "tests/editor/support/dbrecords.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/editor/support/scriptedui.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "mission fuzz: %s\n", what);
  std::abort();
}

struct Record {
  int type;
  std::string name;
  std::vector<uint8_t> bytes;
};

// A sync counts as done without being made.
int skipSyncs(const kv::FileEventInfo& e) {
  return e.kind == kv::FileEvent::SyncFile || e.kind == kv::FileEvent::SyncFolder ? -1 : 0;
}

// The test texture set with only the mesh of the flat floor (what a new mission's map uses).
void writeLightTextureSet(const std::string& folder, const char* name) {
  const std::string path = edtest::WriteMissionTextureSet(folder, name);
  RdbPtr db = cRdb32::New(path.c_str(), RDB_WRITE);
  if (!db) fail("light texture set");
  std::vector<std::string> meshes;
  db->ToBeg(nullptr, nullptr);
  while (RdbRecKey* k = db->RecKeyGetNext(nullptr))
    if (k->section() == M_3DX) meshes.push_back(k->name());
  const std::string floor = edtest::texset_detail::numbered("MAPMESH", CNT_FLOOR & 0x7FFF);
  for (const std::string& m : meshes)
    if (m != floor) db->RecDel(M_3DX, m.c_str());
  db->Close();
}

struct Setup {
  fuzzdb::Folder folder;
  std::unique_ptr<edtest::GameFolder> game;
  kvtest::ScriptedUi ui;
  FakeClock clock{5000};
  std::vector<Record> start;
  std::string input, first, second;

  Setup() {
    ExcLogOpen(1, folder.file("KvEdit.log").c_str(), 0);
    game = std::make_unique<edtest::GameFolder>(folder.file("").substr(0, folder.file("").size() - 1));
    EditorUiSet(&ui);
    ClockSet(&clock);
    kv::fileSetEventHook(skipSyncs);
    writeLightTextureSet(game->mainPath + "SYSTEM", "LIGHT");
    input = game->custom("input");
    first = game->custom("first.nvd");
    second = game->custom("second.nvd");
    CEditDoc doc;
    if (!doc.OnNewDocument(edtest::NewMission(16, 16, "LIGHT"))) fail("a new mission");
    doc.SetMissionTitle("Fuzz");
    doc.CreateTextList();
    doc.CreateObjectives();
    if (!doc.DoSave(input + ".nvd", true)) fail("saving the start");
    for (const auto& [key, bytes] : edtest::ReadDbRecords(input + ".nvd")) {
      const size_t space = key.find(' ');
      start.push_back({std::stoi(key.substr(0, space)), key.substr(space + 1), bytes});
    }
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

const int32_t kClasses[] = {10,   20,   50,   60,   90,   140,  230,  270,  370,  420,
                            430,  1000, 3001, 3002, 3003, 3005, 3009, 3011, 3013, 12345};

std::string numbered(const char* prefix, unsigned n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%08u", prefix, n);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& s = setup();
  std::vector<Record> recs = s.start;
  fuzzdb::Reader r{data, size};
  while (r.more() && recs.size() < 200) {
    int op = r.u8() % 5;
    if (recs.empty() && op < 2) op = 2;
    switch (op) {
      case 0: {
        Record& rec = recs[r.u8() % recs.size()];
        const std::string b = r.bytes(r.u16());
        rec.bytes.assign(b.begin(), b.end());
        break;
      }
      case 1:
        recs.erase(recs.begin() + r.u8() % recs.size());
        break;
      case 2:
      case 3: {
        const bool region = op == 3;
        const unsigned number = r.u16();
        const int32_t cls = region ? 3011 : kClasses[r.u8() % std::size(kClasses)];
        const std::string b = r.bytes(r.u16());
        std::vector<uint8_t> rec(std::max<size_t>(OBJ_HEAD_SIZE, 4 + b.size()));
        kv::putI32(rec.data(), cls);
        std::copy(b.begin(), b.end(), rec.begin() + 4);
        if (cls == 1000 && rec.size() >= 63) {
          rec[20] = 108;
          kv::putI32(rec.data() + 59, static_cast<int32_t>(number ^ 7));
        }
        recs.push_back({M_AOBJ, numbered(region ? "REGION_" : "OBJ_", number), rec});
        break;
      }
      case 4: {
        const uint8_t count = r.u8();
        const std::string b = r.bytes(r.u16());
        std::vector<uint8_t> rec(std::max<size_t>(24, 24 + b.size()));
        kv::putI32(rec.data(), 10);
        kv::putI32(rec.data() + 20, count);
        std::copy(b.begin(), b.end(), rec.begin() + 24);
        recs.push_back({M_AOBJ, numbered("OBJ_", 50 + r.u8()), rec});
        break;
      }
    }
  }

  for (const char* ext : {".NVD", ".NVX", ".nvd", ".nvx"}) std::remove((s.input + ext).c_str());
  {
    RdbPtr db = cRdb32::New((s.input + ".nvd").c_str(), RDB_CREATE);
    if (!db) fail("making the input");
    for (const Record& rec : recs)
      excRun([&] { db->RecPut(rec.type, rec.name.c_str(), rec.bytes.data(), rec.bytes.size(), nullptr, 0); });
    db->Close();
  }

  s.ui.shown.clear();
  {
    CEditDoc doc;
    if (!doc.OnOpenDocument(s.input + ".nvd")) return 0;
    if (!doc.DoSave(s.first, false)) fail("what opened does not save");
  }
  CEditDoc again;
  if (!again.OnOpenDocument(s.first)) fail("what was saved does not open");
  if (!again.DoSave(s.second, false)) fail("the second save");
  if (edtest::ReadDbRecords(s.first) != edtest::ReadDbRecords(s.second))
    fail("the second save differs");
  s.ui.shown.clear();
  return 0;
}
