// A mission's media: what is copied in from a mission and listed, imports and their refusals,
// the sprite walk, removal, and what a save copies out.
#include <string>
#include <vector>

#include "editor/doc/media.h"
#include "editor/doc/sprdoc.h"
#include "editor/doc/tempdb.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"
#include "tests/editor/doc/docfixture.h"
#include "tests/editor/support/mediafiles.h"

namespace {

using doctest::DocTest;

// Collects the entry names in the order List(type) gives them, so each expectation below also
// checks that order.
std::vector<std::string> names(const CMediaManager& m, int type) {
  std::vector<std::string> out;
  for (const auto& e : *m.List(type)) out.push_back(e->name);
  return out;
}

using Names = std::vector<std::string>;

class Media : public DocTest {
 protected:
  // Every case needs the working database open and these two files: a 2×2 8-bit picture and an
  // 8-bit WAV. The source mission and the imports read them from the test directory.
  void SetUp() override {
    DocTest::SetUp();
    openWorkingDb();
    kvtest::writeFile(dir.file("Pic.bmp"), kvtest::bmp8(2, 2));
    kvtest::writeFile(dir.file("Boom.wav"), kvtest::wav8(64));
  }
  // A mission database with media of every kind.
  RdbPtr sourceMission() {
    // Builds a mission that has one compiled sprite with its script, one sprite that only has a
    // script, and a script that belongs to no sprite. It also has a sound in each form and two
    // pictures, one of which has a name the manager refuses.
    RdbPtr db = newDb("source");
    const std::string sprite = "sprite bytes";
    // These three sprite parameters are read back after the copy-in and after the save, to show
    // that they travel with the record.
    const int32_t params[3] = {4, 5, 6};
    db->RecPut(M_SPR, "TANK", sprite.data(), sprite.size(), params, 0);
    SArrPtr script(sarrCreate(nullptr, 4, 4));
    sarrAppend(script.get(), "source(\"tank.bmp\")\r\n");
    rdbSArrSave(script.get(), db.get(), "SPR_TANK", 1);
    rdbSArrSave(script.get(), db.get(), "SPR_ROCK", 1);  // a sprite not compiled yet
    rdbSArrSave(script.get(), db.get(), "OTHER", 1);
    rdbWavImport(dir.file("Boom.wav").c_str(), 1, db.get(), "BOOM", 1);
    // A sound kept as its whole WAV file (form 0).
    rdbWavImport(dir.file("Boom.wav").c_str(), 0, db.get(), "RAW", 1);
    const std::string bmp = kvtest::bmp8(2, 2, false);
    db->RecPut(M_BMP, "PIC", bmp.data(), bmp.size(), nullptr, 0);
    db->RecPut(M_BMP, "1ST", bmp.data(), bmp.size(), nullptr, 0);
    return db;
  }

};

TEST_F(Media, ACopiedInMissionListsItsMediaAndScripts) {
  RdbPtr src = sourceMission();
  CMediaManager m;
  // Load copies the source mission into the working database and answers 1 when it succeeds. The
  // name lists below are compared in exact order, so RAW coming before BOOM is part of what is
  // checked.
  ASSERT_EQ(m.Load(&mission, src.get()), 1);
  EXPECT_EQ(names(m, M_SPR), (Names{"TANK", "ROCK"}));
  EXPECT_EQ(names(m, M_WAV), (Names{"RAW", "BOOM"}));
  EXPECT_EQ(names(m, M_BMP), (Names{"PIC"}));  // "1ST" begins with a digit
  // Only compiled sprites are walked.
  m.ResetSprites();
  EXPECT_STREQ(m.NextSprite(), "TANK");
  EXPECT_EQ(m.NextSprite(), nullptr);
  // The records are in the working database as they were, sounds in their own form.
  EXPECT_EQ(doctest::recordBytes(workDb.get(), M_SPR, "TANK"), "sprite bytes");
  EXPECT_EQ(rdbParamGet(workDb.get(), M_SPR, "TANK", 2, 1), 5);
  // The form passed at import is what rdbWavParam reports, so RAW stays form 0 and BOOM stays form
  // 1. RAW's bytes equal the whole WAV file.
  EXPECT_EQ(rdbWavParam(workDb.get(), "RAW", 1), 0);
  EXPECT_EQ(rdbWavParam(workDb.get(), "BOOM", 1), 1);
  EXPECT_EQ(doctest::recordBytes(workDb.get(), M_WAV, "RAW"), kvtest::readFile(dir.file("Boom.wav")));
  // These tests expect RecChk to answer -4 for a missing record. The script of a listed sprite is
  // copied in, while a script without the SPR_ prefix of a sprite is not.
  EXPECT_NE(workDb->RecChk(M_SAR, "SPR_ROCK"), -4);
  EXPECT_EQ(workDb->RecChk(M_SAR, "OTHER"), -4);
  EXPECT_EQ(CMediaManager::ScriptName("TANK"), "SPR_TANK");

  // One MEDIAADD message goes out per listed entry, grouped as sounds, then pictures, then
  // sprites. Within each group the order is the same as the List order checked above.
  m.AnnounceItems();
  EXPECT_EQ(sink.sent, (Names{"MEDIAADD 2 RAW", "MEDIAADD 2 BOOM", "MEDIAADD 1 PIC",
                               "MEDIAADD 6 TANK", "MEDIAADD 6 ROCK"}));
}

TEST_F(Media, ImportsAndTheirRefusals) {
  CMediaManager m;
  // Loading from a null source gives an empty manager, so every import below starts from nothing.
  m.Load(&mission, nullptr);
  // Without a name a picture or sound takes the file's title.
  SprMediaEntry* boom = m.Import(M_WAV, dir.file("Boom.wav").c_str(), nullptr);
  ASSERT_NE(boom, nullptr);
  EXPECT_EQ(boom->name, "Boom");
  EXPECT_EQ(rdbWavParam(workDb.get(), "Boom", 1), 1);
  // A name may repeat across types: a picture named Boom is accepted while the sound Boom exists.
  ASSERT_NE(m.Import(M_BMP, dir.file("Pic.bmp").c_str(), "Boom"), nullptr);  // another type
  EXPECT_TRUE(mission.modified);
  // A sprite import needs no file and only adds the entry. Its M_SPR record does not exist until
  // the sprite is compiled.
  ASSERT_NE(m.Import(M_SPR, nullptr, "Tank"), nullptr);
  EXPECT_EQ(workDb->RecChk(M_SPR, "Tank"), -4);  // compiled later
  EXPECT_TRUE(ui.shown.empty());

  kvtest::writeFile(dir.file("notes.xyz"), "x");
  kvtest::writeFile(dir.file("bad.wav"), "RIFF....");
  // Each refused import must return nullptr, leave the list size unchanged and show exactly one
  // message that begins with the given text. The cases cover a duplicate picture name, an
  // unreadable file, a broken WAV, a quote in the name, an empty name, a leading digit and a
  // 260-character name.
  struct Case {
    int type;
    std::string path, name, shown;
  } cases[] = {
      {M_BMP, dir.file("Pic.bmp"), "Boom", "Picture: this name exists already."},
      {M_BMP, dir.file("notes.xyz"), "Notes", "The picture file cannot be read."},
      {M_WAV, dir.file("bad.wav"), "", "The medium could not be imported.\nError code: -5"},
      {M_SPR, "", "a\"b", "Sprite: the name must not hold a double quote"},
      {M_SPR, "", "", "Sprite: the name must not be empty."},
      {M_WAV, dir.file("Boom.wav"), "2nd", "Sound: the name must not begin with a digit"},
      {M_SPR, "", std::string(260, 'n'), "The medium could not be imported.\nError code: -150"},
  };
  for (const Case& c : cases) {
    const size_t before = m.List(c.type)->size();
    EXPECT_EQ(m.Import(c.type, c.path.c_str(), c.name.c_str()), nullptr) << c.shown;
    EXPECT_EQ(m.List(c.type)->size(), before);
    const Names shown = takeShown();
    ASSERT_EQ(shown.size(), 1u) << c.shown;
    // rfind with position 0 is a prefix test, so a message may carry more text after the expected
    // start.
    EXPECT_EQ(shown[0].rfind(c.shown, 0), 0u) << shown[0];
  }
  // A 259-character name is still accepted, so 260 is the shortest length that is refused.
  EXPECT_EQ(m.Import(M_SPR, nullptr, std::string(259, 'n').c_str()) != nullptr, true);
  // Type 3 is none of the three media types handled here, and the import returns nullptr.
  EXPECT_EQ(m.Import(3, dir.file("Pic.bmp").c_str(), "X"), nullptr);
}

TEST_F(Media, ASaveCopiesTheListedMediaOutAndARemovedOneStaysOut) {
  RdbPtr src = sourceMission();
  CMediaManager m;
  ASSERT_EQ(m.Load(&mission, src.get()), 1);
  m.Remove(M_WAV, m.FindEntry(M_WAV, "BOOM"));
  // FindEntry gives nullptr for an unknown name, and Remove with it sends no MEDIADEL. The sink
  // therefore holds only BOOM's message.
  m.Remove(M_WAV, m.FindEntry(M_WAV, "NONE"));
  EXPECT_EQ(sink.sent, (Names{"MEDIADEL 2 BOOM"}));
  EXPECT_EQ(names(m, M_WAV), (Names{"RAW"}));
  EXPECT_EQ(m.FindEntry(M_WAV, "BOOM"), nullptr);

  RdbPtr out = newDb("saved");
  // Save copies out only the listed entries and answers 1. The removed BOOM must be absent from
  // the output.
  ASSERT_EQ(m.Save(out.get()), 1);
  EXPECT_EQ(out->RecChk(M_WAV, "BOOM"), -4);
  EXPECT_EQ(rdbWavParam(out.get(), "RAW", 1), 0);
  // The stored method of RAW is 0 in the saved copy, so the sound keeps the form it was loaded in.
  int method = -1;
  out->RecGetOrigLen(M_WAV, "RAW", &method, 1);
  EXPECT_EQ(method, 0);
  EXPECT_EQ(doctest::recordBytes(out.get(), M_SPR, "TANK"), "sprite bytes");
  EXPECT_EQ(rdbParamGet(out.get(), M_SPR, "TANK", 4, 1), 6);
  EXPECT_EQ(doctest::recordBytes(out.get(), M_BMP, "PIC"),
            doctest::recordBytes(src.get(), M_BMP, "PIC"));
  // The uncompiled sprite has its script and no sprite.
  EXPECT_EQ(out->RecChk(M_SPR, "ROCK"), -4);
  EXPECT_EQ(out->RecChk(M_SAR, "SPR_ROCK"), 0);
  EXPECT_EQ(out->RecChk(M_SAR, "OTHER"), -4);
  // A type whose records are gone fails, the others are still copied.
  workDb->RecDel(M_BMP, "PIC");
  RdbPtr out2 = newDb("saved2");
  EXPECT_EQ(m.Save(out2.get()), 0);
  EXPECT_EQ(out2->RecChk(M_SPR, "TANK"), 0);
  EXPECT_EQ(out2->RecChk(M_WAV, "RAW"), 0);
}

}  // namespace
