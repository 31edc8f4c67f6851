// Writes the busy mission that bench/kvedit_open.sh opens in the editor: the random map generator
// makes a 100 x 100 map for eight players over the sample game's texture set, and the mission
// document then fills it as a busy mission is filled (copies of the decoration, sea life and
// fields the generator placed, and boats for every player) up to 7,400 objects. A fixed seed and a
// clock moved only by the generator's own progress make the same mission every build.
//
//   kv_busy_mission <game folder> <texture set> <mission>   e.g. game REEF game/CUSTOM/busy
//   kv_busy_mission --time-open <game folder> <mission.nvd>
//       the document's own load of a mission (best of 5, in ms), for the timing script
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/busymission.h"
#include "editor/gen/generate.h"
#include "editor/objects/objmanager.h"
#include "editor/records/defobj.h"
#include "editor/seams/clock.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"

namespace {
FakeClock progressClock;
}  // namespace

namespace {

// The mission document's open of the file, as the editor's open begins, best of 5.
int timeOpen(std::string game, const std::string& mission) {
  if (game.back() != '/') game += '/';
  double best = 1e30;
  const int code = excRun([&] {
    RdbPtr editor = cRdb32::New((game + "DATA/Editor").c_str(), RDB_READ);
    EditorEnv env;
    env.mainPath = game;
    env.databases.push_back({"Editor", editor.get(), nullptr});
    EditorEnvSet(&env);
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      CEditDoc doc;
      if (!doc.OnOpenDocument(mission)) EXC_THROW(ERR_PARAM);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                                .count());
    }
    EditorEnvSet(nullptr);
  });
  if (code != 0) {
    std::fprintf(stderr, "kv_busy_mission: error %d opening %s\n", code, mission.c_str());
    return 1;
  }
  std::printf("%.0f\n", best * 1e3);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--time-open") return timeOpen(argv[2], argv[3]);
  if (argc < 4) {
    std::fprintf(stderr, "usage: kv_busy_mission <game folder> <texture set> <mission>\n");
    return 2;
  }
  std::string game = argv[1];
  if (game.back() != '/') game += '/';
  const std::string set = argv[2];
  const std::string mission = argv[3];
  ClockSet(&progressClock);
  int objects = 0;
  const int code = excRun([&] {
    {
      RdbPtr textures = cRdb32::New((game + "SYSTEM/" + set).c_str(), RDB_READ);
      GenParam p;
      p.seed = 7;
      p.targetPath = mission;
      p.textureSet = set;
      p.width = p.height = busymission::kSize;
      p.players = busymission::kPlayers;
      p.resourceLevel = 2;
      p.textureDb = p.meshDb = textures.get();
      p.progress = [](CGenerate*, int) { progressClock.Advance(5); };
      CGenerate generator;
      if (generator.Generate(p) != 1) EXC_THROW(ERR_PARAM);
    }
    RdbPtr editor = cRdb32::New((game + "DATA/Editor").c_str(), RDB_READ);
    EditorEnv env;
    env.mainPath = game;
    env.databases.push_back({"Editor", editor.get(), nullptr});
    EditorEnvSet(&env);
    {
      CEditDoc doc;
      if (!doc.OnOpenDocument(mission + ".nvd")) EXC_THROW(ERR_PARAM);
      // What the generator placed is what a busy mission holds more of; the boats come on top.
      std::vector<ObjRecord> templates;
      doc.ObjManager()->ForEach([&](CMapObj* o) {
        const ObjRecord* r = o->GetParams();
        ObjRecord copy = r != nullptr ? *r : ObjRecord();
        if (r != nullptr && busymission::Place(copy, 0, 0)) templates.push_back(*r);
      });
      const size_t placed = templates.size();
      for (size_t i = 0; i < placed / 8 + 1; ++i) templates.push_back(DefObjGetRecord(OBJ_CLASS_BOAT));
      busymission::AddPlayers(doc);
      objects = busymission::Fill(doc, templates, busymission::kObjects);
      if (!doc.DoSave(mission + ".nvd", false)) EXC_THROW(ERR_PARAM);
    }
    EditorEnvSet(nullptr);
  });
  if (code != 0 || objects < busymission::kObjects) {
    std::fprintf(stderr, "kv_busy_mission: error %d making %s (%d objects)\n", code,
                 mission.c_str(), objects);
    return 1;
  }
  std::printf("%s: %d objects\n", mission.c_str(), objects);
  return 0;
}
