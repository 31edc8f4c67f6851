// A game folder for mission documents, made by our own code: SYSTEM/ with the texture set
// "TEXSET" (the test texture set with its descriptor "TEXTURE_DSCR" and the six shade tables) and
// "NODSCR" (the same without the descriptor), the empty folders CUSTOM/ and MISSIONS/, and the
// document's environment pointing there, with the set standing in for the editor's database: it
// also holds the map view's pictures of the terrain brushes, the eraser and the start points.
// Header-only, so that benchmarks and fuzz targets can make one too.
#pragma once

#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "editor/doc/editdoc.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "tests/editor/support/mapspots.h"
#include "tests/editor/support/texset.h"

namespace edtest {

inline constexpr const char* kShadeRecords[6] = {"PLT_EXPLITE", "PLT_NVD",    "PLT_SHAD60",
                                                 "PLT_SHAD30",  "PLT_SHAD40", "PLT_EDIT"};

// Writes a mission texture set `name` into the folder: the test texture set, the six shade
// tables (table i maps b to (b + i) & 255) and, with `descriptor`, "TEXTURE_DSCR" of terrain kind
// `terrain`. Returns its path.
inline std::string WriteMissionTextureSet(const std::string& folder, const char* name,
                                          bool descriptor = true, int terrain = 0) {
  const std::string path = WriteTextureSet(folder, name);
  RdbPtr db = cRdb32::New(path.c_str(), RDB_WRITE);
  if (descriptor) {
    unsigned char kind[4];
    kv::putI32(kind, terrain);
    db->RecPut(M_AOBJ, "TEXTURE_DSCR", kind, sizeof kind, nullptr, 0);
  }
  for (int i = 0; i < 6; ++i) {
    std::array<unsigned char, 256> table;
    for (int b = 0; b < 256; ++b) table[static_cast<size_t>(b)] = static_cast<unsigned char>(b + i);
    const int32_t params[3] = {1, 0, 0};
    db->RecPut(M_PLT, kShadeRecords[i], table.data(), table.size(), params, 0);
  }
  db->Close();
  return path;
}

class GameFolder {
 public:
  // `root` must exist; the folders are made in it.
  explicit GameFolder(const std::string& root) : mainPath(root + "/") {
    for (const char* f : {"SYSTEM", "CUSTOM", "MISSIONS"}) ::mkdir((mainPath + f).c_str(), 0755);
    const std::string set = WriteMissionTextureSet(mainPath + "SYSTEM", "TEXSET");
    WriteMissionTextureSet(mainPath + "SYSTEM", "NODSCR", false);
    {
      RdbPtr db = cRdb32::New(set.c_str(), RDB_WRITE);
      std::vector<std::string> pictures;
      for (int zoom = 0; zoom < 4; ++zoom) {
        pictures.push_back("RECT" + std::to_string(zoom));
        pictures.push_back("ERASE" + std::to_string(zoom));
        for (int side = 0; side < 4; ++side)
          for (int size = 0; size < 2; ++size)
            pictures.push_back("PLACE" + std::to_string(zoom) + std::to_string(side) +
                               std::to_string(size));
      }
      PutMapPictures(db.get(), pictures);
      db->Close();
    }
    editor = cRdb32::New((mainPath + "SYSTEM/TEXSET").c_str(), RDB_READ);
    env.mainPath = mainPath;
    env.undoDepth = 20;
    env.databases.push_back({"Editor", editor.get(), nullptr});
    old_ = EditorEnvSet(&env);
  }
  ~GameFolder() { EditorEnvSet(old_); }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  // A path in the game's CUSTOM folder.
  std::string custom(const std::string& file) const { return mainPath + "CUSTOM/" + file; }

  std::string mainPath;  // ending with '/'
  RdbPtr editor;
  EditorEnv env;

 private:
  const EditorEnv* old_ = nullptr;
};

// The parameters of a new mission of w x h cells on the folder's texture set.
inline NewMapParams NewMission(int w, int h, const char* set = "TEXSET") {
  NewMapParams p;
  p.width = w;
  p.height = h;
  p.textureSet = set;
  return p;
}

}  // namespace edtest
