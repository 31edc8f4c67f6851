// The sample game folder as the build makes it: a record of every kind the editor's windows read,
// each loading through the editor's own loaders, and a mission that opens with its title.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/doc/editdoc.h"
#include "editor/objects/buildobj.h"
#include "editor/objects/faunaobj.h"
#include "editor/objects/markobj.h"
#include "editor/objects/objview.h"
#include "editor/objects/resourceobj.h"
#include "editor/objects/unitobj.h"
#include "lib/rdb/rdb.h"
#include "lib/tbl/sarr.h"
#include "mediacache/rdbload.h"
#include "mediacache/rdbspr.h"
#include "tests/editor/support/editortest.h"
#include "tests/support/testutil.h"

namespace {

namespace fs = std::filesystem;

#ifdef KV_SAMPLE_GAME
const std::string kGame = KV_SAMPLE_GAME;
#else
const std::string kGame;
#endif

// A record and what the editor does with it: true when the editor's loader gets something whole.
struct Record {
  std::string db;  // relative to the game folder, without extension
  std::string name;
  std::function<bool(cRdb32*, const char*)> load;
  std::string what;
};

bool picture(cRdb32* db, const char* name) { return rdbGet(db, M_BMP, name, 0, 1).size() > 0; }
bool sprite(cRdb32* db, const char* name) { return rdbGetSpr(db, name, 0, 1).size() > 0; }
bool sequence(cRdb32* db, const char* name) {
  RdbSSprPtr s = rdbSSprLoad(db, name, 0, 1);
  return s && !s->frames.empty();
}
// An object's sprite: its ribbon's frames and their times.
bool objectSprite(cRdb32* db, const char* name) {
  RdbQSprPtr frames = rdbRSprSeqLoad(db, name, 0, 1);
  RdbTSprPtr timed = rdbTSprLoad(db, name, M_RSPR, 0, 1);
  return frames && !frames->frames.empty() && timed && timed->count > 0;
}
// A picture table with every item there.
std::function<bool(cRdb32*, const char*)> table(int count) {
  return [count](cRdb32* db, const char* name) {
    RdbImtPtr t = rdbImtLoad(db, name, 0, 0, nullptr, 1);
    if (!t || t->count != count || t->itemType != M_SPR) return false;
    for (int i = 0; i < count; ++i)
      if (rdbImtItem(t.get(), i) == nullptr) return false;
    return true;
  };
}
bool strings(cRdb32* db, const char* name) {
  SArrPtr s = rdbSArrLoad(db, name, 1);
  return s && s->count > 0;
}
bool wave(cRdb32* db, const char* name) { return rdbWavLoad(db, name, 0, 1).size() > 0; }

class SampleGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kGame.empty()) GTEST_SKIP() << "no sample game in this build";
  }
};

// Opens a database of the game and runs `fn` on each record, inside an error frame.
void check(const std::vector<Record>& records) {
  for (const Record& r : records) {
    SCOPED_TRACE(r.db + " " + r.name + " (" + r.what + ")");
    RdbPtr db = cRdb32::New((kGame + "/" + r.db).c_str(), RDB_READ);
    ASSERT_TRUE(db);
    bool whole = false;
    EXPECT_EQ(excRun([&] { whole = r.load(db.get(), r.name.c_str()); }), 0);
    EXPECT_TRUE(whole);
  }
}

std::string rowName(const ObjRows& rows, int row) {
  for (const ObjRow& r : rows)
    if (r.row == row) return r.name;
  return "";
}

TEST_F(SampleGame, HoldsARecordOfEveryKindTheEditorReads) {
  std::vector<Record> records = {
      {"DATA/Editor", "PAL_APP", picture, "the application palette"},
      {"DATA/Editor", "SPLASH", picture, "the start-up picture"},
      {"DATA/Editor", "LOGO", sequence, "the tree bar's logo"},
      {"DATA/Editor", "LIST_PLAYER", sprite, "an icon of the tree"},
      {"DATA/Editor", "SHIP000", sequence, "a map picture"},
      {"DATA/Editor", "CONTAINER_ART", table(3), "the container dialog's pictures"},
      {"DATA/CONTROLG", "ARTEFACT", table(20), "the artefact dialog's pictures"},
      {"SYSTEM/REEF", "ED_ALGA_IMG00", sequence, "decoration pictures of the texture set"},
      {"SOUND/SOUNDS", "SOUNDLIST", strings, "the sound slots"},
      {"SOUND/SOUNDS", "SND_1", strings, "a sound slot's list"},
      {"SOUND/SOUNDS", "PING", wave, "a sound"},
      // The sprites the previews, the property dialogs and the 3D map show, by class.
      {"DATA/BOAT", rowName(CShipObj::UnitRows(1, 3), 14), objectSprite, "a boat"},
      {"DATA/BOAT", rowName(CShipObj::UnitRows(1, 3), 12), objectSprite, "a boat's colour"},
      {"DATA/OBJECT", rowName(CBuildObj::Rows(51, 1, 2, 0), 14), objectSprite, "a building"},
      {"DATA/OBJECT", rowName(CBuildObj::Rows(51, 1, 2, 0), 13), objectSprite,
       "a building's colour"},
      {"DATA/OBJECT", rowName(CBuildObj::Rows(51, 1, 2, 0), 12), objectSprite,
       "a building's animation"},
      {"DATA/OTHER", rowName(CMineObj::MineRows(166, 0), 14), objectSprite, "a mine"},
      {"DATA/OTHER", "cont1", objectSprite, "a container"},
      {"DATA/OTHER", "contw", objectSprite, "an artefact"},
      {"DATA/OTHER", CResourceObj::Sprite3D(222), objectSprite, "a resource field"},
      {"DATA/NATURE", rowName(CSharkObj::Rows(0), 14), objectSprite, "a shark"},
      {"DATA/Editor", rowName(CPlaceObj::Rows(2, 5), 14), objectSprite, "a start point"},
      {"DATA/Editor", CShipObj().GetDisableName(MAP_MODE_3D), objectSprite,
       "the 3D mark of a refused placement"},
  };
  // The placement dialog's start picture of every side and slot.
  for (int side = 1; side <= 3; ++side)
    for (int slot = 0; slot < 8; ++slot)
      records.push_back({"DATA/Editor",
                         "PLACE_0" + std::to_string(side) + "00" + std::to_string(slot), sprite,
                         "a start picture"});
  check(records);
}

// Every object sprite of the sample names a ribbon that is there.
TEST_F(SampleGame, EveryObjectSpriteLoads) {
  for (const char* name :
       {"DATA/BOAT", "DATA/OBJECT", "DATA/OTHER", "DATA/NATURE", "DATA/Editor"}) {
    std::vector<std::string> sprites;
    {
      RdbPtr db = cRdb32::New((kGame + "/" + name).c_str(), RDB_READ);
      ASSERT_TRUE(db) << name;
      std::string pattern = rdbKeyPattern(M_RSPR, "");
      db->ToBeg(rdbKeyFilter, pattern.data());
      while (const char* n = db->RecNameGetNext()) sprites.push_back(n);
    }
    EXPECT_FALSE(sprites.empty()) << name;
    std::vector<Record> records;
    for (const std::string& s : sprites)
      records.push_back({name, s, objectSprite, "an object sprite"});
    check(records);
  }
}

// The sample mission opened as the editor opens it, on a copy of the game.
class SampleMission : public kvtest::EditorTest<NullFrameSink> {
 protected:
  void SetUp() override {
    if (kGame.empty()) GTEST_SKIP() << "no sample game in this build";
    kvtest::EditorTest<NullFrameSink>::SetUp();
    old_ = EditorEnvSet(&env);
  }
  void TearDown() override {
    EditorEnvSet(old_);
    kvtest::EditorTest<NullFrameSink>::TearDown();
  }

  EditorEnv env;

 private:
  const EditorEnv* old_ = nullptr;
};

TEST_F(SampleMission, OpensWithItsTitle) {
  kvtest::TempDir dir;
  const std::string game = dir.file("game");
  fs::copy(kGame, game, fs::copy_options::recursive);
  RdbPtr editor = cRdb32::New((game + "/DATA/Editor").c_str(), RDB_READ);
  ASSERT_TRUE(editor);
  env.mainPath = game + "/";
  env.databases.push_back({"Editor", editor.get(), nullptr});
  CEditDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(game + "/CUSTOM/reef.nvd"))
      << (ui.shown.empty() ? "" : ui.shown[0].text);
  EXPECT_FALSE(doc.MissionTitle().empty());
  EXPECT_EQ(doc.NewParams().textureSet, "REEF");
}

}  // namespace
