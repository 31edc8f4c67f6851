// A terrain change that the map cannot show, because the texture set lacks a texture or mesh
// record the new terrain needs, is not made: each terrain tool through the map view, and a redo
// after a change of texture set, leave the grid, the terrain map, the objects and the undo
// history as they were, and the user is told which record is missing. Undoing everything then
// still gives back the map the mission began with.
#include <functional>
#include <set>
#include <string>

#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "editor/records/defobj.h"
#include "editor/tools/tools.h"
#include "tests/editor/mission/missionfixture.h"
#include "tests/editor/support/cells.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/editor/support/seeded_random.h"

namespace mtest {
namespace {

enum : int { kUndo = 57643, kRedo = 57644 };

// Writes the test set as `name` with, of its texture and mesh records, only those named in `keep`:
// no other terrain can be shown on it.
const char* writeSetKeeping(const char* name, const std::set<std::string>& keep) {
  const std::string path = edtest::WriteMissionTextureSet(Game().mainPath + "SYSTEM", name);
  RdbPtr db = cRdb32::New(path.c_str(), RDB_WRITE);
  for (int section : {M_PIC, M_3DX}) {
    std::vector<std::string> names;
    rdbEnum(db.get(), section, [&](int, cRdb32*, const char* n) {
      const std::string s(n);
      if ((s.rfind("MAPTXTR", 0) == 0 || s.rfind("MAPMESH", 0) == 0) && keep.count(s) == 0)
        names.push_back(s);
      return 0;
    });
    for (const std::string& n : names) db->RecDel(section, n.c_str());
  }
  db->Close();
  return name;
}

// The set that shows the plain floor and nothing else.
const char* floorSet() {
  static const char* name =
      writeSetKeeping("FLOORSET", {edtest::numbered("MAPTXTR", CNT_FLOOR_TEXTURE),
                                   edtest::numbered("MAPMESH", CNT_FLOOR)});
  return name;
}

// The texture and mesh records the terrain map has loaded.
std::set<std::string> loadedRecords(const TMap& map) {
  std::set<std::string> out;
  for (const auto& [name, record] : map.textures) out.insert(name);
  for (const auto& [name, record] : map.meshes) out.insert(name);
  return out;
}

class RefusedTerrain;

struct Case {
  const char* name;
  // The set of the mission; null: a set with only the records of the terrain the setup makes.
  const char* set;
  // What is done before, and the change that cannot be shown.
  std::function<void(RefusedTerrain&, MissionView&)> setup;
  std::function<void(RefusedTerrain&, MissionView&)> act;
};

class RefusedTerrain : public MissionTest {
 public:
  using MissionTest::shell;
  using MissionTest::sink;

  void bar(int level, int layer) {
    sink.level = level;
    sink.layer = layer;
  }
  // The objects on the map, the pending tool left out.
  size_t placed() {
    size_t n = 0;
    doc->ObjManager()->ForEach([&](CMapObj* o) { n += o != doc->ToolObject() ? 1 : 0; });
    return n;
  }
  void setup(const Case& c, MissionView& window);
  std::unique_ptr<CEditDoc> doc;
};

// The tool of the record on square (3, 3) with the level bar at 0 and the layer at 1: a click, or
// a drag on to (5, 3).
void paint(RefusedTerrain& t, MissionView& w, const ObjRecord& tool, bool drag = false) {
  t.bar(0, 1);
  w.tool(tool);
  w.drag(w.square(3, 3), w.square(drag ? 5 : 3, 3));
}

const Case kCases[] = {
    {"contour", nullptr, nullptr,
     [](RefusedTerrain& t, MissionView& w) {
       paint(t, w, BrushRecord(OBJ_CLASS_CONTOUR_TOOL, 1046, 1));
     }},
    {"stone, with a step to redo", nullptr,
     [](RefusedTerrain& t, MissionView& w) {
       paint(t, w, BrushRecord(OBJ_CLASS_CONTOUR_TOOL, 1046, 1));
       w.view().Execute(kUndo);
     },
     [](RefusedTerrain& t, MissionView& w) { paint(t, w, BrushRecord(OBJ_CLASS_STONE_TOOL, 1041, 2)); }},
    {"texture", nullptr, nullptr,
     [](RefusedTerrain& t, MissionView& w) { paint(t, w, BrushRecord(OBJ_CLASS_TEXTURE_TOOL, 0, 1)); }},
    {"crack", nullptr, nullptr,
     [](RefusedTerrain& t, MissionView& w) {
       paint(t, w, DefObjGetRecord(OBJ_CLASS_CRACK_TOOL), true);
     }},
    {"2 x 2 block with its site", nullptr, nullptr,
     [](RefusedTerrain& t, MissionView& w) {
       paint(t, w, BrushRecord(OBJ_CLASS_CONTOUR_TOOL_2X2, 1048, 16));
     }},
    {"eraser", nullptr,
     [](RefusedTerrain& t, MissionView& w) { paint(t, w, BrushRecord(OBJ_CLASS_CONTOUR_TOOL, 1045, 0)); },
     [](RefusedTerrain& t, MissionView& w) {
       t.bar(1, 0);
       w.eraser();
       w.click(w.square(3, 3));
     }},
    {"redo after a change of texture set", "TEXSET",
     [](RefusedTerrain& t, MissionView& w) {
       paint(t, w, BrushRecord(OBJ_CLASS_TEXTURE_TOOL, 0, 1));
       w.view().Execute(kUndo);
       t.shell.textureSet = [](std::string& name) {
         name = floorSet();
         return true;
       };
       w.view().OnChangeTextureSet();
       ASSERT_EQ(t.doc->NewParams().textureSet, floorSet());
     },
     [](RefusedTerrain&, MissionView& w) { w.view().Execute(kRedo); }},
};

// The terrain rules draw the looks of edges: the setup draws the same ones each time.
void RefusedTerrain::setup(const Case& c, MissionView& window) {
  const edtest::SeededRandom looks(7);
  if (c.setup) c.setup(*this, window);
}

TEST_F(RefusedTerrain, AChangeTheMapCannotShowIsNotMadeAndTheUserLearnsWhatIsMissing) {
  int row = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string set = c.set != nullptr ? c.set : c.setup ? "" : floorSet();
    if (set.empty()) {
      doc = newMission(32, 32);
      {
        MissionView window(*doc);
        setup(c, window);
      }
      set = "SHOWN" + std::to_string(row);
      writeSetKeeping(set.c_str(), loadedRecords(*doc->EditMap()->Map()));
    }
    ++row;
    doc = newMission(32, 32, set.c_str());
    ASSERT_NE(doc, nullptr);
    MissionView window(*doc);
    const std::vector<MapCell> start = doc->EditMap()->Aux()->Grid()->cells;
    setup(c, window);
    const std::vector<MapCell> before = doc->EditMap()->Aux()->Grid()->cells;
    const int undoSteps = doc->UndoBuffer()->Count(), redoSteps = doc->RedoBuffer()->Count();
    const size_t objects = placed();
    const bool modified = doc->IsModified();
    ASSERT_TRUE(takeShown().empty());

    c.act(*this, window);
    EXPECT_TRUE(edtest::SameCells(doc->EditMap()->Aux()->Grid()->cells, before));
    EXPECT_TRUE(edtest::MapShowsGrid(*doc->EditMap()->Map(), *doc->EditMap()->Aux()->Grid()));
    EXPECT_EQ(doc->UndoBuffer()->Count(), undoSteps);
    EXPECT_EQ(doc->RedoBuffer()->Count(), redoSteps);
    EXPECT_EQ(placed(), objects);
    EXPECT_EQ(doc->IsModified(), modified);
    // One box, naming a record the set lacks.
    const std::vector<std::string> shown = takeShown();
    EXPECT_EQ(shown.size(), 1u);
    const size_t at = shown.empty() ? std::string::npos : shown[0].find("MAP");
    if (at != std::string::npos) {
      const std::string record = shown[0].substr(at, shown[0].find(' ', at) - at);
      const std::string setPath = Game().mainPath + "SYSTEM/" + doc->NewParams().textureSet;
      RdbPtr db = cRdb32::New(setPath.c_str(), RDB_READ);
      EXPECT_NE(db->RecChk(record.rfind("MAPMESH", 0) == 0 ? M_3DX : M_PIC, record.c_str()), 0)
          << record;
    } else {
      ADD_FAILURE() << "no record named";
    }

    while (!doc->UndoBuffer()->Empty()) window.view().Execute(kUndo);
    EXPECT_TRUE(edtest::SameCells(doc->EditMap()->Aux()->Grid()->cells, start));
  }
}

}  // namespace
}  // namespace mtest
