// Writes the media-build statements of the sample game's object sprites: every M_RSPR record
// that the editor's previews, property dialogs and 3D map ask the object databases for, each over
// one of the few ribbons that make_pictures.py draws (the names come from the editor's own object
// classes, so the sample follows them).
//
//   kv_sample_sprites <folder>      writes <folder>/rspr_<database>.rps for BOAT, OBJECT, OTHER,
//                                   NATURE and Editor
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editor/objects/buildobj.h"
#include "editor/objects/faunaobj.h"
#include "editor/objects/markobj.h"
#include "editor/objects/objview.h"
#include "editor/objects/resourceobj.h"
#include "editor/objects/unitobj.h"

namespace {

// Database -> record name -> ribbon. The first ribbon given for a name stays.
std::map<std::string, std::map<std::string, std::string>> g_records;

// The codes tried for each class: wider than any table of the editor.
constexpr int kCodes = 1000;
constexpr int kColours = 8;

void add(const char* db, const std::string& name, const std::string& ribbon) {
  if (!name.empty()) g_records[db].emplace(name, ribbon);
}

std::string flag(int colour) { return "R_FLAG" + std::to_string(colour); }

void boats() {
  for (int unit = 0; unit < kCodes; ++unit)
    for (int c = 0; c < kColours; ++c)
      for (const ObjRow& r : CShipObj::UnitRows(unit, c))
        add("BOAT", r.name, r.row == 12 ? flag(c) : "R_BOAT");
}

void others() {
  for (int code = 0; code < kCodes; ++code)
    for (int c = 0; c < kColours; ++c)
      for (const ObjRow& r : CMineObj::MineRows(code, c))
        add("OTHER", r.name, r.row == 12 ? flag(c) : "R_MINE");
  CContainerObj container;
  CArtifactObj artefact;
  for (int type = 1; type <= 3; ++type) {
    add("OTHER", container.GetUnitSpriteName(MAP_MODE_3D, type, 0, 0, 0, 0), "R_CRATE");
    add("OTHER", artefact.GetUnitSpriteName(MAP_MODE_3D, type, 0, 0, 0, 0), "R_GEM");
  }
  // Fields of the texture set's own kind are the set's records, not the sample's.
  for (int kind = 0; kind < kCodes; ++kind)
    if (!CResourceObj::FromTextureSet(kind)) add("OTHER", CResourceObj::Sprite3D(kind), "R_FIELD");
}

void buildings() {
  static const std::map<int, std::string> kRibbons = {
      {15, "R_BASE"}, {14, "R_BUILD"}, {12, "R_GLOW"}};
  for (int code = 0; code < kCodes; ++code)
    for (int side = 1; side <= 3; ++side)
      for (int c = 0; c < kColours; ++c)
        for (int d = 0; d < 4; ++d)
          for (const ObjRow& r : CBuildObj::Rows(code, side, c, d))
            add("OBJECT", r.name, r.row == 13 ? flag(c) : kRibbons.at(r.row));
}

void nature() {
  for (int d = 0; d < 4; ++d) {
    for (int kind = 0; kind < kCodes; ++kind)
      for (const ObjRow& r : CFishObj::Rows(kind, d)) add("NATURE", r.name, "R_FISH");
    for (const ObjRow& r : CSharkObj::Rows(d)) add("NATURE", r.name, "R_FISH");
  }
  for (int cls : {OBJ_CLASS_CREATURE_A, OBJ_CLASS_CREATURE_B, OBJ_CLASS_CREATURE_C,
                  OBJ_CLASS_CREATURE_D})
    for (int code = 0; code < kCodes; ++code)
      for (const ObjRow& r : CCreatureObj::Rows(cls, code))
        add("NATURE", r.name, r.row == 15 ? "R_SHADOW" : "R_CREATURE");
}

void editor() {
  for (int side = 1; side <= 3; ++side)
    for (int slot = 0; slot < 8; ++slot)
      for (const ObjRow& r : CPlaceObj::Rows(side, slot))
        add("Editor", r.name, r.row == 14 ? "R_START" : "R_STARTLOGO");
  // The 3D view's mark over an object that cannot be placed: "3D_DISABLE_" and the size flag.
  for (const char* name : {"3D_DISABLE_0", "3D_DISABLE_1"}) add("Editor", name, "R_DISABLE");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kv_sample_sprites <folder>\n");
    return 2;
  }
  boats();
  others();
  buildings();
  nature();
  editor();
  for (const auto& [db, names] : g_records) {
    const std::string path = std::string(argv[1]) + "/rspr_" + db + ".rps";
    std::ofstream out(path);
    out << "// Made by kv_sample_sprites: the object sprites of " << db << ".\n";
    std::map<std::string, std::vector<std::string>> byRibbon;
    for (const auto& [name, ribbon] : names) byRibbon[ribbon].push_back(name);
    for (const auto& [ribbon, list] : byRibbon) {
      // Every frame shows for 150 ms.
      out << "initrspr(150, \"" << ribbon << "\", \"\")\n";
      for (const std::string& name : list) out << "name(\"" << name << "\")\nputrspr()\n";
    }
    if (!out.flush()) {
      std::fprintf(stderr, "kv_sample_sprites: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
