// Writes the sample game's mission with the random map generator over the sample texture set:
// a 64 x 64 map for two players, titled as the generator titles its missions (a text of the
// string table, which is loaded first). A fixed seed and a clock moved only by the generator's
// own progress make the same mission every build.
//
//   kv_sample_mission <texture set> <mission>     e.g. SYSTEM/REEF CUSTOM/reef
#include <cstdio>
#include <string>

#include "editor/gen/generate.h"
#include "editor/seams/clock.h"
#include "editor/tools/texts.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"

namespace {
FakeClock progressClock;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kv_sample_mission <texture set> <mission>\n");
    return 2;
  }
  const std::string setPath = argv[1];
  if (std::string error; !EditorLoadTexts(&error)) {
    std::fprintf(stderr, "kv_sample_mission: %s\n", error.c_str());
    return 1;
  }
  ClockSet(&progressClock);
  int result = 0;
  const int code = excRun([&] {
    RdbPtr textures = cRdb32::New(setPath.c_str(), RDB_READ);
    GenParam p;
    p.seed = 1;
    p.targetPath = argv[2];
    p.textureSet = setPath.substr(setPath.find_last_of('/') + 1);
    p.width = p.height = 64;
    p.players = 2;
    p.textureDb = p.meshDb = textures.get();
    // A few attempts within the time budget, whatever the machine's speed.
    p.progress = [](CGenerate*, int) { progressClock.Advance(5); };
    CGenerate generator;
    result = generator.Generate(p);
  });
  if (code != 0 || result != 1) {
    std::fprintf(stderr, "kv_sample_mission: error %d making %s\n", code, argv[2]);
    return 1;
  }
  return 0;
}
