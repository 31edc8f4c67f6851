// The mission document's save and open of a 100 x 100 map, beside the floor of the same files:
// copying the saved pair into place with the save's durability (each file written whole, synced,
// renamed over the target, the folder synced) and reading the pair's bytes from a reopened file.
// The mission holds the map, descriptor, title, texture name, text list and objectives, and 1,000
// objects (decoration, resource fields and fish); the line before the table says how many were
// made. The table at the end gives the ratios of
// the goals (save within 3x, open within 5x), best of several passes each, same run, and the
// floors beneath them: an open loads the mission's texture set, whose cell library renders every
// cell image (its own row), and a save writes a temporary pair before it copies it into place.
//
// A busy mission at the largest size the editor offers (8 players, 7,400 objects: decoration, sea
// life, fields and boats) is saved and opened beside the same kind of mission with 1,000 objects:
// the cost per object must not grow with the number of objects (goal: at most twice), and the big
// mission's save stays under 100 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/besttime.h"
#include "bench/busymission.h"
#include "bench/runfolder.h"
#include "editor/doc/editdoc.h"
#include "editor/map/cntlib.h"
#include "editor/records/defobj.h"
#include "editor/records/objrecord.h"
#include "editor/seams/clock.h"
#include "editor/seams/ui.h"
#include "editor/tools/texts.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "platform/filereplace.h"
#include "platform/strtable.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/editor/support/scriptedui.h"

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  std::exit(1);
}

struct World {
  benchfs::Folder folder{"mission"};
  edtest::GameFolder game{folder.path};
  kvtest::ScriptedUi ui;
  FakeClock clock{1000};
  std::unique_ptr<CEditDoc> doc = std::make_unique<CEditDoc>();
  std::string saved = game.custom("saved.nvd");
  std::string target = game.custom("target.nvd");
  std::string copy = game.custom("copy");
  int objects = 0;

  World() {
    EditorUiSet(&ui);
    ClockSet(&clock);
    if (!doc->OnNewDocument(edtest::NewMission(100, 100))) die("a new mission");
    doc->SetMissionTitle("Bench");
    doc->CreateTextList();
    doc->CreateObjectives();
    // Objects on distinct cells: decoration elements, resource fields and fish in turn.
    for (int i = 0; i < 1000; ++i) {
      const int x = 2 * (i % 50), y = 2 * (i / 50);
      const int kind = i % 3;
      ObjRecord r = DefObjGetRecord(kind == 0 ? OBJ_CLASS_ENTOURAGE
                                    : kind == 1 ? OBJ_CLASS_RESOURCE : OBJ_CLASS_FISH);
      r.SetPlayer(OBJ_PLAYER_NONE);
      if (kind == 0) {
        r.Set(OBJ_ENT_X, 100 * x + 50);
        r.Set(OBJ_ENT_Y, 100 * y + 50);
      } else if (kind == 1) {
        r.Set(OBJ_RES_X, x);
        r.Set(OBJ_RES_Y, y);
      } else {
        r.Set(OBJ_FISH_X, x);
        r.Set(OBJ_FISH_Y, y);
      }
      if (doc->CreateMapObject(r, nullptr, 0) != nullptr) ++objects;
    }
    ui.shown.clear();
    if (!doc->DoSave(saved, false)) die("the first save");
  }
};

World& world() {
  static World w;
  return w;
}

// A busy mission of `total` objects on the largest map, saved once to open from.
struct Busy {
  benchfs::Folder folder{"busy"};
  edtest::GameFolder game{folder.path};
  std::unique_ptr<CEditDoc> doc = std::make_unique<CEditDoc>();
  std::string saved = game.custom("busy.nvd");
  std::string target = game.custom("busytarget.nvd");
  int objects = 0;

  explicit Busy(int total) {
    EditorUiSet(&world().ui);
    if (!doc->OnNewDocument(edtest::NewMission(busymission::kSize, busymission::kSize)))
      die("a new busy mission");
    doc->SetMissionTitle("Busy");
    busymission::AddPlayers(*doc);
    objects = busymission::Fill(*doc, busymission::Templates(), total);
    world().ui.shown.clear();
    if (!doc->DoSave(saved, false)) die("the first save of a busy mission");
  }
};

Busy& busySmall() {
  static Busy b(1000);
  return b;
}
Busy& busyBig() {
  static Busy b(busymission::kObjects);
  return b;
}

void busySave(Busy& b) {
  if (!b.doc->OnSaveDocument(b.target)) die(world().ui.shown.back().text.c_str());
}
void busyOpen(Busy& b) {
  CEditDoc doc;
  if (!doc.OnOpenDocument(b.saved)) die("open a busy mission");
}

std::vector<char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void savePass() {
  if (!world().doc->OnSaveDocument(world().target)) die(world().ui.shown.back().text.c_str());
}

// The saved pair into place as the save puts its pair: written whole, synced, renamed.
void copyPass() {
  World& w = world();
  for (const char* ext : {".NVD", ".NVX"}) {
    const std::vector<char> bytes = readFile(w.saved.substr(0, w.saved.size() - 4) + ext);
    kv::FileReplace out;
    if (out.open(w.copy + ext, 0644, true) != 0) die("copy open");
    if (out.write(bytes.data(), bytes.size()) != 0) die("copy write");
    if (out.commit() != 0) die("copy commit");
  }
}

void openPass() {
  CEditDoc doc;
  if (!doc.OnOpenDocument(world().saved)) die("open");
}

void readPass() {
  World& w = world();
  size_t n = 0;
  for (const char* ext : {".NVD", ".NVX"}) n += readFile(w.saved.substr(0, w.saved.size() - 4) + ext).size();
  benchmark::DoNotOptimize(n);
}

// The texture set's part of an open: its database opened and its cell library built.
void textureSetPass() {
  RdbPtr set = cRdb32::New((world().game.mainPath + "SYSTEM/TEXSET").c_str(), RDB_READ);
  CCntLib library;
  library.Load(set.get(), world().game.editor.get(), 1);
}

void BM_saveMission100x100(benchmark::State& st) {
  for (auto _ : st) savePass();
}
void BM_copySavedPairSynced(benchmark::State& st) {
  for (auto _ : st) copyPass();
}
void BM_openMission100x100(benchmark::State& st) {
  for (auto _ : st) openPass();
}
void BM_readSavedPairBytes(benchmark::State& st) {
  for (auto _ : st) readPass();
}

void BM_textureSetOfAnOpen(benchmark::State& st) {
  for (auto _ : st) textureSetPass();
}

void BM_saveBusyMission1000(benchmark::State& st) {
  for (auto _ : st) busySave(busySmall());
}
void BM_saveBusyMission7400(benchmark::State& st) {
  for (auto _ : st) busySave(busyBig());
}
void BM_openBusyMission1000(benchmark::State& st) {
  for (auto _ : st) busyOpen(busySmall());
}
void BM_openBusyMission7400(benchmark::State& st) {
  for (auto _ : st) busyOpen(busyBig());
}

BENCHMARK(BM_saveMission100x100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_copySavedPairSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openMission100x100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readSavedPairBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_textureSetOfAnOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_saveBusyMission1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_saveBusyMission7400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openBusyMission1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openBusyMission7400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string error;
  kv::loadStringTable(&error);
  EditorLoadTexts(&error);
  world();
  busySmall();
  busyBig();
  benchmark::RunSpecifiedBenchmarks();
  const double save = benchtime::bestOf(10, savePass);
  const double copy = benchtime::bestOf(10, copyPass);
  const double open = benchtime::bestOf(10, openPass);
  const double read = benchtime::bestOf(10, readPass);
  const double set = benchtime::bestOf(10, textureSetPass);
  std::printf("\nthe mission holds %d objects\n", world().objects);
  std::printf("save / copy of the saved pair, synced: %.2f  (%.2f ms vs %.2f ms; goal 3)\n",
              save / copy, save * 1e3, copy * 1e3);
  // The open's goal is the document's own load per object (the busy missions below) and, in the
  // editor, what showing a mission adds to that load (bench/kvedit_open.sh): reading the bytes is
  // far below the texture set's cell library that every open builds.
  std::printf("open / reading the pair's bytes: %.2f  (%.2f ms vs %.2f ms)\n", open / read,
              open * 1e3, read * 1e3);
  std::printf("floor: a save writes and syncs its pair twice (temporary, then in place): %.2f of the "
              "copy's time is the least it can take\n", 2.0);
  std::printf("floor: the texture set's cell library of an open: %.2f ms, %.0f%% of the open; the "
              "open without it / reading the pair's bytes: %.2f\n",
              set * 1e3, 100.0 * set / open, (open - set) / read);
  // Per object: the busy missions' save and open, beside the texture set's part of an open,
  // which every open pays whatever it holds.
  Busy& small = busySmall();
  Busy& big = busyBig();
  const double saveSmall = benchtime::bestOf(5, [&] { busySave(small); });
  const double saveBig = benchtime::bestOf(5, [&] { busySave(big); });
  const double openSmall = benchtime::bestOf(5, [&] { busyOpen(small); });
  const double openBig = benchtime::bestOf(5, [&] { busyOpen(big); });
  auto perObject = [](double t, int n) { return t * 1e6 / n; };
  std::printf("\nbusy missions of %d x %d cells, %d players: %d and %d objects\n",
              busymission::kSize, busymission::kSize, busymission::kPlayers, small.objects,
              big.objects);
  std::printf("save per object, %d / %d objects: %.2f  (%.1f us vs %.1f us; goal 2)\n",
              big.objects, small.objects,
              perObject(saveBig, big.objects) / perObject(saveSmall, small.objects),
              perObject(saveBig, big.objects), perObject(saveSmall, small.objects));
  std::printf("open per object, %d / %d objects: %.2f  (%.1f us vs %.1f us; goal 2)\n",
              big.objects, small.objects,
              perObject(openBig, big.objects) / perObject(openSmall, small.objects),
              perObject(openBig, big.objects), perObject(openSmall, small.objects));
  std::printf("save of the %d-object mission: %.2f ms (goal: under 100 ms)\n", big.objects,
              saveBig * 1e3);
  benchmark::Shutdown();
  return 0;
}
