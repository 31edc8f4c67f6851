// Texture sets and generation on an open mission.
#include <sstream>

#include "editor/doc/docview.h"
#include "editor/doc/objclasses.h"
#include "editor/map/auxmap.h"
#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "editor/records/defobj.h"
#include "editor/records/objrecord.h"
#include "editor/view/viewtools.h"
#include "tests/editor/mission/missionfixture.h"
#include "tests/editor/support/viewhost_fake.h"

namespace mtest {
namespace {

class MissionMap : public MissionTest {};

TEST_F(MissionMap, ASetThatDoesNotLoadKeepsTheOldOne) {
  auto doc = newMission();
  const cRdb32* oldSet = doc->TextureSetDb();
  const uint8_t* oldShade = doc->ShadeTable(SHADE_SHAD60);
  ASSERT_NE(oldShade, nullptr);

  struct Case {
    const char* set;
    int code;  // 0: switched
  } cases[] = {{"NODSCR", 3}, {"MISSING", 53}, {"../SYSTEM/TEXSET", 53}, {"TEXSET", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    doc->SetModifiedFlag(false);
    sink.sent.clear();
    shell.textureSet = [&](std::string& name) {
      name = c.set;
      return true;
    };
    doc->ChangeTextureSet(nullptr);
    const auto shown = takeShown();
    if (c.code != 0) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].rfind(EditorErrorString(c.code), 0), 0u) << shown[0];
      EXPECT_EQ(doc->TextureSetDb(), oldSet);
      EXPECT_EQ(doc->ShadeTable(SHADE_SHAD60), oldShade);
      EXPECT_EQ(doc->NewParams().textureSet, "TEXSET");
      EXPECT_FALSE(doc->IsModified());
      EXPECT_TRUE(sink.with("TREE_PALETTE").empty());
    } else {
      EXPECT_TRUE(shown.empty());
      EXPECT_NE(doc->TextureSetDb(), nullptr);
      EXPECT_NE(doc->ShadeTable(SHADE_SHAD60), nullptr);
      EXPECT_TRUE(doc->IsModified());
      EXPECT_EQ(sink.with("TREE_PALETTE").size(), 1u);
      EXPECT_EQ(sink.with("PALETTE").size(), 1u);
    }
    EXPECT_NE(doc->CellLibrary(), nullptr);
  }
  // The mission still saves and opens on its set.
  const std::string path = customPath("afterchange");
  ASSERT_TRUE(doc->DoSave(path, true));
  EXPECT_NE(open(path), nullptr);
}

TEST_F(MissionMap, AGenerationThatFailsLeavesTheMissionAsItWas) {
  auto doc = newMission(16, 16);
  ASSERT_NE(doc->Descriptor()->AddPlayer(3, 1, 4, 4, 0, 1, nullptr), nullptr);
  doc->AiManager()->CreateNewStrateg("Hunt", 3, 1, nullptr);
  const std::string before = customPath("before"), after = customPath("after");
  ASSERT_TRUE(doc->DoSave(before, false));

  // Cancel does nothing.
  EXPECT_FALSE(doc->GenerateMap(nullptr));
  EXPECT_EQ(shell.calls, std::vector<std::string>{"generate"});
  EXPECT_TRUE(sink.with("PROGRESS").empty());

  // Eight players find no room on 16 x 16 cells: the generator gives up when its time is over.
  sink.stepMs = 100;
  shell.generate = [](int& players, int& option) {
    players = 8;
    option = 1;
    return true;
  };
  EXPECT_FALSE(doc->GenerateMap(nullptr));
  const auto shown = takeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], EditorErrorString(10));
  EXPECT_GT(sink.steps, 10);
  EXPECT_EQ(doc->AnnounceAsLoaded(), 1);
  EXPECT_EQ(sink.with("ENDPROGRESS").size(), 1u);
  EXPECT_EQ(doc->AiManager()->StrategCount(3), 1);
  ASSERT_TRUE(doc->DoSave(after, false));
  auto a = records(before), b = records(after);
  // Only the descriptor's save stamp may differ.
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    if (name.find("DESCRIPTOR") != std::string::npos) continue;
    EXPECT_EQ(bytes, b[name]) << name;
  }
}

TEST_F(MissionMap, AGeneratedMapReplacesTheMissionAndSavesAndOpensToTheSameRecords) {
  struct Case {
    int size, players;
  } cases[] = {{32, 0}, {96, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.players);
    auto doc = newMission(c.size, c.size);
    ASSERT_NE(doc->Descriptor()->AddPlayer(3, 1, 4, 4, 0, 1, nullptr), nullptr);
    doc->AiManager()->CreateNewStrateg("Hunt", 3, 1, nullptr);
    doc->UndoBuffer()->BeginStep();
    doc->UndoBuffer()->AddObject("x", 1, UNDO_OBJ_CREATED);
    doc->UndoBuffer()->EndStep();
    sink.stepMs = 100;
    shell.generate = [&](int& players, int& option) {
      players = c.players;
      option = 1;
      return true;
    };
    ASSERT_TRUE(doc->GenerateMap(nullptr)) << (ui.shown.empty() ? "" : ui.shown[0].text);
    EXPECT_TRUE(takeShown().empty());
    EXPECT_EQ(doc->Descriptor()->PlayerCount(), c.players);
    int starts = 0;
    doc->ObjManager()->ForEach([&](CMapObj* o) { starts += o->ClassCode() == OBJ_CLASS_START_POINT; });
    EXPECT_EQ(starts, c.players);
    EXPECT_GT(doc->ObjManager()->Count(), static_cast<size_t>(starts));
    EXPECT_TRUE(doc->UndoBuffer()->Empty());
    EXPECT_TRUE(doc->RedoBuffer()->Empty());
    EXPECT_EQ(doc->AiManager()->StrategCount(3), 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->AnnounceAsLoaded(), 1);
    EXPECT_EQ(sink.with("TREE_REBUILD").size(), 1u);

    sink.stepMs = 0;
    const std::string first = customPath("gen1"), second = customPath("gen2");
    ASSERT_TRUE(doc->DoSave(first, true));
    auto again = open(first);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->DoSave(second, true));
    EXPECT_EQ(records(first), records(second));
  }
}

// A generation while a start point is carried ends its move without a question, and the carried
// point leaves nothing of itself in the generated mission: that saves as the generation of the
// same mission with nothing carried, and the cells name only objects of the mission.
TEST_F(MissionMap, AGenerationEndsAStartPointsMoveWithoutAQuestion) {
  shell.generate = [](int& players, int& option) {
    players = 2;
    option = 1;
    return true;
  };
  auto generated = [&](bool carried) {
    auto doc = newMission(32, 32);
    CMapObj* start = doc->CreateMapObject(kvtest::StartPointRecord(0, 1, 1, 21, 9), nullptr, 0);
    EXPECT_NE(start, nullptr);
    if (carried) {
      SelectionView view;
      view.selected = start;
      doc->OnObjectCommand(CMD_OBJ_MOVE, &view);
      start->MoveTo(3, 27, nullptr);
      EXPECT_EQ(doc->ToolObject(), start);
    }
    EXPECT_TRUE(doc->DoSave(customPath("before"), true));
    clock.Set(1000);
    sink.stepMs = 100;
    EXPECT_TRUE(doc->GenerateMap(nullptr)) << (ui.shown.empty() ? "" : ui.shown[0].text);
    sink.stepMs = 0;
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(doc->ToolObject(), nullptr);
    EXPECT_EQ(doc->Moving(), 0);
    const CCellGrid& grid = *doc->CellGrid();
    for (int x = 0; x < grid.Width(); ++x)
      for (int y = 0; y < grid.Height(); ++y)
        for (int level = 0; level < 6; ++level)
          for (int layer = 0; layer < CCellGrid::kLayers; ++layer) {
            const CMapObj* o = grid.Get(x, y, level, layer);
            EXPECT_TRUE(o == nullptr || doc->ObjManager()->Holds(o))
                << x << "," << y << "," << level;
          }
    const std::string path = customPath(carried ? "carried" : "still");
    EXPECT_TRUE(doc->DoSave(path, true));
    return records(path);
  };
  const auto still = generated(false);
  const auto carried = generated(true);
  EXPECT_FALSE(still.empty());
  EXPECT_EQ(carried, still);
}

// A generation drops the map, the objects, the players and the undo history: a modified mission
// is asked about first. Cancel leaves all of it as it was; Yes saves it, then generates.
TEST_F(MissionMap, AGenerationAsksToSaveAModifiedMissionFirst) {
  auto doc = newMission(32, 32);
  const std::string path = customPath("asked");
  ASSERT_TRUE(doc->DoSave(path, true));
  ObjRecord shark = DefObjGetRecord(OBJ_CLASS_SHARK);
  shark.Set(OBJ_SHARK_X, 6);
  shark.Set(OBJ_SHARK_Y, 6);
  doc->UndoBuffer()->BeginStep();
  ASSERT_NE(doc->CreateMapObject(shark, nullptr, 0), nullptr);
  doc->UndoBuffer()->EndStep();
  auto sharks = [](CEditDoc& d) {
    int n = 0;
    d.ObjManager()->ForEach([&](CMapObj* o) { n += o->ClassCode() == OBJ_CLASS_SHARK; });
    return n;
  };
  ASSERT_TRUE(doc->IsModified());
  sink.stepMs = 100;
  shell.generate = [](int& players, int& option) {
    players = 0;
    option = 1;
    return true;
  };

  ui.answers.push_back(Ui::Cancel);
  EXPECT_FALSE(doc->GenerateMap(nullptr));
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_TRUE(sink.with("PROGRESS").empty());
  EXPECT_EQ(sharks(*doc), 1);
  EXPECT_EQ(doc->UndoBuffer()->Count(), 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->AnnounceAsLoaded(), 1);

  ui.answers.push_back(Ui::Yes);
  ASSERT_TRUE(doc->GenerateMap(nullptr));
  EXPECT_EQ(ui.asked.size(), 2u);
  EXPECT_TRUE(doc->UndoBuffer()->Empty());
  auto saved = open(path);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(sharks(*saved), 1);
}

TEST_F(MissionMap, NewDecorationJoinsTheMapAsOneUndoStepPerRun) {
  auto doc = newMission(32, 32);
  sink.stepMs = 100;
  shell.generate = [](int& players, int& option) {
    players = 0;
    option = 1;
    return true;
  };
  ASSERT_TRUE(doc->GenerateMap(nullptr));
  sink.stepMs = 0;
  const size_t generated = doc->ObjManager()->Count();
  ASSERT_TRUE(doc->RegenerateEntourage(nullptr));
  const size_t once = doc->ObjManager()->Count();
  ASSERT_TRUE(doc->RegenerateEntourage(nullptr));
  const size_t twice = doc->ObjManager()->Count();
  EXPECT_GT(once, generated);
  EXPECT_GT(twice, once);
  EXPECT_EQ(doc->UndoBuffer()->Count(), 2);
  doc->UndoRedo(nullptr, 1, 1);
  EXPECT_EQ(doc->ObjManager()->Count(), once);
  EXPECT_EQ(doc->RedoBuffer()->Count(), 1);
  EXPECT_TRUE(takeShown().empty());
}

}  // namespace
}  // namespace mtest

namespace mtest {
namespace {

// The places where the generator and the objects' own check disagree although each does what it
// is meant to: a start point is written at level 4 whatever the ground there, while a start point
// above level 0 needs ground under it; a crab may be drawn for any level, while a crab above
// level 0 needs ground under it; sea life is placed by the cover of its own cell, while the unit
// checks refuse a cell whose square holds terrain on the level above.
bool PlacedAgainstItsCheck(CEditDoc& doc, IObjView* view, const CMapObj& o) {
  const ObjPlacement pl = o.GetPlacement();
  const CAuxMap* aux = doc.EditMap()->Aux();
  const int cls = o.ClassCode();
  if (cls == OBJ_CLASS_START_POINT) return pl.level == 4;
  if (cls == OBJ_CLASS_CREATURE_A && pl.level > 0 && !aux->IsSupported(pl.x, pl.y, pl.level))
    return true;
  const bool seaLife = cls == OBJ_CLASS_FISH || cls == OBJ_CLASS_SHARK ||
                       (cls >= OBJ_CLASS_CREATURE_A && cls <= OBJ_CLASS_CREATURE_D);
  return seaLife && !aux->IsFree(pl.x, pl.y, pl.level + 1, MAP_UNIT_CELL) &&
         view->CoverAt(pl.x, pl.y, pl.level) == 0;
}

// Generated maps, with the mission's view standing by: every object the generator placed passes
// the check by which a terrain edit deletes what no longer fits (decoration its own), but for the
// disagreements above. Texture painted over them deletes none and asks nothing: clicks on the
// square of every object the check refuses and three squares from a resource field or a creature,
// and a drag along the row of the first refused object.
TEST_F(MissionMap, GeneratedObjectsFitWhereTheyStandAndTexturePaintLeavesEveryOne) {
  struct Case {
    int size, players, option;
  } cases[] = {{32, 2, 0}, {48, 3, 1}, {64, 4, 2}, {80, 6, 0}, {96, 8, 1}, {100, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " cells, " + std::to_string(c.players) + " players");
    auto doc = newMission(c.size, c.size);
    // The view without its display (the test's editor database has no pictures): what the check
    // reads of it is its cover grid, which the generation renews.
    edtest::FakeViewHost host;
    CDocMapView link(*doc, &host);
    IObjView* view = &link.Controller();
    shell.generate = [&](int& players, int& option) {
      players = c.players;
      option = c.option;
      return true;
    };
    clock.Set(1000);
    sink.stepMs = 100;
    ASSERT_TRUE(doc->GenerateMap(&link)) << (ui.shown.empty() ? "" : ui.shown[0].text);
    sink.stepMs = 0;

    std::ostringstream unfit;
    std::vector<CMapObj*> all;
    std::vector<DdPoint> refused;  // the squares of the objects the check refuses
    std::vector<DdPoint> marks;    // resource fields and creatures that fit
    doc->ObjManager()->ForEach([&](CMapObj* o) {
      all.push_back(o);
      const ObjPlacement pl = o->GetPlacement();
      const int cls = o->ClassCode();
      const bool fits = cls == OBJ_CLASS_ENTOURAGE
                            ? EntourageElementState(o, view) == OBJ_PLACE_FREE
                            : o->CheckPlacement({pl.x, pl.y}, pl.level, view) != 0;
      if (fits) {
        if (cls == OBJ_CLASS_RESOURCE || (cls >= OBJ_CLASS_CREATURE_A && cls <= OBJ_CLASS_CREATURE_D))
          marks.push_back({pl.x, pl.y});
        return;
      }
      const DdRect at = o->GetPosRect();
      refused.push_back({at.left / 2, at.top / 2});
      if (!PlacedAgainstItsCheck(*doc, view, *o))
        unfit << " class " << cls << " at " << pl.x << "," << pl.y << " level " << pl.level
              << " state " << o->PlacementState() << ";";
    });
    EXPECT_EQ(unfit.str(), "");
    ASSERT_FALSE(marks.empty());
    ASSERT_FALSE(refused.empty());  // the start points at least

    ui.asked.clear();
    int painted = 0;
    CEditMap& map = *doc->EditMap();
    // Only over bare floor: a texture on a hill's square flattens it, and what stood there goes.
    auto texture = [&](int sx, int sy) {
      if (map.Aux()->TopLevelAt({sx, sy}, MAP_UNIT_SQUARE) != 0) return;
      map.PutContour(sx, sy, 0, 1, 1, CNT_STONE, 1);
      ++painted;
    };
    for (const DdPoint s : refused) texture(s.x, s.y);
    EXPECT_GT(painted, 0);  // some refused objects stand on bare floor
    for (const DdPoint m : {marks.front(), marks.back()}) {
      const int sx = m.x / 2, sy = m.y / 2;
      map.PutContour(sx + 3 < c.size / 2 ? sx + 3 : sx - 3, sy, 0, 1, 1, CNT_STONE, 1);
    }
    CUndoFold drag;
    drag.Begin(doc->UndoBuffer());
    for (int sx = 0; sx < c.size / 2; ++sx) drag.Record([&] { texture(sx, refused.front().y); });
    drag.End();

    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(doc->ObjManager()->Count(), all.size());
    int gone = 0;
    for (CMapObj* o : all) gone += !doc->ObjManager()->Holds(o);
    EXPECT_EQ(gone, 0);
  }
}

}  // namespace
}  // namespace mtest
