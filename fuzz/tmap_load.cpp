// A terrain map loaded from a fuzzed M_TMAP record with its textures and meshes. Input: u8 flags
// (bit 0: no border textures are written for the input; bits 1-2: their pack method), the
// record's 12 parameter bytes, u16 data length and the data, then texture and mesh records: u8
// kind (bit 0: mesh, else texture; bit 1: a border texture; bits 2-3: pack method), u16 number,
// u16 length, the data.
//
// The load raises, or gives a map whose every piece lies inside it with textures of the map's
// size and meshes whose faces name their vertices (all touched here); saving it and loading and
// saving that again gives the same record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/tmapinput.h"
#include "lib/exc/exc.h"
#include "mediacache/tmap.h"
#include "platform/bytes.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "tmap fuzz: %s\n", what);
  std::abort();
}

volatile unsigned sink;
void touch(const unsigned char* p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  sink = s;
}

void walk(const TMap& m) {
  const size_t side = 2 * size_t{m.cellSize};
  for (const unsigned char* b : m.border) touch(b, side * side);
  if (m.width < 2 || m.width > 256 || m.height < 2 || m.height > 256) fail("size");
  for (size_t i = 0; i < m.slots.size(); ++i) {
    const SceneMeshNode* n = m.slots[i];
    if (n == nullptr) continue;
    if (n->x < 0 || n->x >= m.width || n->y < 0 || n->y >= m.height || n->level < 0 ||
        n->level > 5)
      fail("piece outside");
    if (size_t(n->x / 2 + (n->y / 2 + n->level * (m.height / 2)) * (m.width / 2)) != i)
      fail("slot");
    if (n->textureA != nullptr) touch(n->textureA, side * side);
    if (n->textureB != nullptr) touch(n->textureB, side * side);
    touch(n->vertices, 12 * size_t(n->vertexCount));
    if (n->faceCount > 256) fail("faces");
    for (int f = 0; f < n->faceCount; ++f) {
      const unsigned char* face = n->faces + 28 * f;
      touch(face, 28);
      for (int k = 1; k <= 3; ++k)
        if (face[k] >= n->vertexCount) fail("vertex index");
    }
  }
}

std::vector<unsigned char> record(cRdb32* db, const char* name) {
  RdbData d = db->RecGet(M_TMAP, name, 1);
  return std::vector<unsigned char>(d.data(), d.data() + d.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RdbPtr db = tmapinput::database(data, size);
  if (!db) fail("no database");

  TMapPtr m;
  const int code = excRun([&] { m = tmapLoad(db.get(), "3D_MAP", nullptr, nullptr); });
  if (code != 0) {
    if (code != ERR_INVDATA && code != ERR_NOTFOUND) fail("unexpected code");
    return 0;
  }
  walk(*m);
  const int saved = excRun([&] { tmapSave(m.get(), db.get(), "OUT", 0); });
  if (saved == ERR_LENGTH && tmapCellCount(m.get()) == 0) return 0;
  if (saved == ERR_INVDATA) {  // only for a piece whose mesh word is 0 ("MAPMESH000")
    for (const SceneMeshNode* n : m->slots)
      if (n != nullptr && n->mesh == 0) return 0;
    fail("save refused");
  }
  if (saved != 0) fail("save");
  TMapPtr back;
  if (excRun([&] { back = tmapLoad(db.get(), "OUT", nullptr, nullptr); }) != 0) fail("reload");
  if (excRun([&] { tmapSave(back.get(), db.get(), "AGAIN", 0); }) != 0) fail("second save");
  if (record(db.get(), "OUT") != record(db.get(), "AGAIN")) fail("not byte-identical");
  TMapPtr copy;
  if (excRun([&] { copy = tmapCopy(m.get(), db.get(), nullptr); }) == 0) walk(*copy);
  return 0;
}
