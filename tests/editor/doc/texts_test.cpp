// A mission's texts: the text list to and from files of numbered lines, briefing lists as script
// text, the text-list document's editing copy, and the objectives' two records.
#include <string>
#include <vector>

#include "editor/doc/missiontexts.h"
#include "editor/doc/namedlist.h"
#include "editor/doc/stringdoc.h"
#include "editor/doc/taskcmd.h"
#include "editor/doc/textlist.h"
#include "mediacache/rdbload.h"
#include "tests/editor/doc/docfixture.h"

namespace {

using doctest::DocTest;

SArrPtr list(std::vector<const char*> entries) {
  SArrPtr a(sarrCreate(nullptr, 20, 20));
  for (const char* e : entries) sarrAppend(a.get(), e);
  return a;
}

std::vector<std::string> entries(const SArr* a) {
  std::vector<std::string> out;
  for (uint32_t i = 0; a != nullptr && i < a->count; ++i)
    out.push_back(a->items[i] != nullptr ? a->items[i] : "<none>");
  return out;
}

using Texts = std::vector<std::string>;

class TextLists : public DocTest {
 protected:
  CMissionTexts texts;
};

TEST_F(TextLists, ExportAndImportKeepNumbersCommasAndBlanks) {
  SArrPtr mine = list({"Attack at dawn", "a, b ,c", nullptr, "  inner  blanks  "});
  const std::string file = dir.file("texts.txt");
  ASSERT_EQ(ExportTextList(mine.get(), file.c_str()), 0);
  EXPECT_EQ(kvtest::readFile(file), "00000,Attack at dawn\n00001,a, b ,c\n00003,  inner  blanks  \n");
  ASSERT_EQ(ImportTextList(texts, &mission, file.c_str(), false), 1);
  // Leading blanks of a text are where the import skips to it; the rest survives.
  EXPECT_EQ(entries(texts.TextList()),
            (Texts{"Attack at dawn", "a, b ,c", "<none>", "inner  blanks  "}));
  EXPECT_TRUE(mission.modified);
  EXPECT_TRUE(ui.asked.empty());
  // Without a list the export is an empty file.
  ASSERT_EQ(ExportTextList(nullptr, file.c_str()), 0);
  EXPECT_EQ(kvtest::readFile(file), "");
}

TEST_F(TextLists, ImportLines) {
  struct Case {
    std::string file;
    Texts list;
    bool bad;
  } cases[] = {
      {"5,Five\n", {"<none>", "<none>", "<none>", "<none>", "<none>", "Five"}, false},
      {"1,one\r\n0,zero\r\n1,ONE\r\n", {"zero", "ONE"}, false},  // CRLF; the later line wins
      {"007,x\n", {"<none>", "<none>", "<none>", "<none>", "<none>", "<none>", "<none>", "x"}, false},
      {"no number\n0,a\n", {"a"}, true},
      {"1 ,a\n", {}, true},           // the comma follows the digits at once
      {"2,\n2,   \n", {}, true},      // no text after the comma
      {"-1,x\n", {}, true},
      {"4000000000,x\n", {}, true},  // above 65535: a bad line, not four billion entries
      {"65536,x\n", {}, true},
      {std::string("0,\0x\n1,a\0b\n", 11), {"<none>", "a"}, true},  // a NUL ends the line
  };
  for (const Case& c : cases) {
    TextListImport in = TextListParse(c.file);
    EXPECT_EQ(entries(in.list.get()), c.list) << c.file;
    EXPECT_EQ(in.bad, c.bad) << c.file;
  }
  EXPECT_EQ(TextListParse("65535,last\n").list->count, 65536u);
}

TEST_F(TextLists, ABadLineAsksAndNoKeepsTheMission) {
  texts.SetTextList(list({"old"}));
  const std::string file = dir.file("bad.txt");
  kvtest::writeFile(file, "0,new\nrubbish\n2,two\n");
  ui.answers = {Ui::No};
  EXPECT_EQ(ImportTextList(texts, &mission, file.c_str(), false), 0);
  EXPECT_EQ(entries(texts.TextList()), (Texts{"old"}));
  EXPECT_FALSE(mission.modified);
  ASSERT_EQ(ui.asked.size(), 1u);
  ui.answers = {Ui::Yes};
  EXPECT_EQ(ImportTextList(texts, &mission, file.c_str(), false), 1);
  EXPECT_EQ(entries(texts.TextList()), (Texts{"new", "<none>", "two"}));
}

TEST_F(TextLists, AppendModeRenumbersByPositionAndAnOpenDocumentReloads) {
  texts.SetTextList(list({"a", nullptr}));
  CEditStringDoc doc;
  ASSERT_EQ(doc.Bind(&mission, &texts), 1);
  const std::string file = dir.file("more.txt");
  kvtest::writeFile(file, "1,x\n");
  ASSERT_EQ(ImportTextList(texts, &mission, file.c_str(), true), 1);
  EXPECT_EQ(entries(texts.TextList()), (Texts{"a", "<none>", "<none>", "x"}));
  EXPECT_EQ(doc.Rows(), 5u);  // the texts and the row for a new one
  EXPECT_EQ(doc.RowText(3), "x");
  EXPECT_FALSE(doc.IsModified());
  // A file that cannot be read changes nothing and says so.
  EXPECT_EQ(ImportTextList(texts, &mission, dir.file("missing.txt").c_str(), true), 0);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("missing.txt"), std::string::npos);
  EXPECT_EQ(texts.TextList()->count, 4u);
}

TEST_F(TextLists, TheTextListDocumentWritesEveryChangeBackAndKeepsNumbers) {
  texts.SetTextList(list({"t0", "t1", "t2", "t3", "t4"}));
  CEditStringDoc doc;
  ASSERT_EQ(doc.Bind(&mission, &texts), 1);
  EXPECT_EQ(texts.StringDoc(), &doc);
  ASSERT_EQ(doc.Rows(), 6u);
  doc.DeleteItem(3);
  EXPECT_EQ(doc.RowText(3), "(no text)");
  EXPECT_EQ(entries(texts.TextList()), (Texts{"t0", "t1", "t2", "<none>", "t4"}));
  EXPECT_TRUE(mission.modified);
  doc.DeleteItem(5);  // the row for a new text: nothing
  EXPECT_EQ(texts.TextList()->count, 5u);
  doc.EditItem(5, "t5");  // a text on the new row adds the next new row
  EXPECT_EQ(doc.Rows(), 7u);
  EXPECT_EQ(entries(texts.TextList()), (Texts{"t0", "t1", "t2", "<none>", "t4", "t5"}));

  // An empty mission shows one empty row; a text there adds row 1.
  CMissionTexts none;
  CEditStringDoc empty;
  ASSERT_EQ(empty.Bind(&mission, &none), 1);
  ASSERT_EQ(empty.Rows(), 1u);
  EXPECT_EQ(empty.RowText(0), "");
  empty.EditItem(0, "first");
  EXPECT_EQ(empty.Rows(), 2u);
  EXPECT_EQ(entries(none.TextList()), (Texts{"first"}));
}

TEST_F(TextLists, BriefingScripts) {
  CManagerBrief briefs;
  briefs.Load(&mission, nullptr);
  NamedList* a = briefs.AddList("INTRO", nullptr);
  BriefCmd wave, text, ani, obj, stop, odd;
  wave.setU8(BC_KIND, BRIEF_WAVE).setU32(BC_TIME, 0).setU32(BC_WAVE_VALUE, 9);
  wave.setText(BC_WAVE_SOUND, "WS_INTRO");
  text.setU8(BC_KIND, BRIEF_TEXT).setU32(BC_TIME, 400).setU8(BC_TXT_CHECK1, 1);
  text.setU32(BC_TXT_FIRST, 12).setU32(BC_TXT_COUNT, 3);
  ani.setU8(BC_KIND, BRIEF_ANI).setU32(BC_TIME, 400).setText(BC_ANI_SPRITE, "SIFACE1");
  obj.setU8(BC_KIND, BRIEF_ANI).setU32(BC_TIME, 500).setU32(BC_ANI_CODE, 1021);
  obj.setU8(BC_ANI_SIDE, 2);
  stop.setU8(BC_KIND, BRIEF_STOP).setU32(BC_TIME, 900);
  odd.setU8(BC_KIND, 77).setU32(BC_TIME, 950);
  for (const BriefCmd* c : {&wave, &text, &ani, &obj, &stop, &odd})
    darrAppend(a->items.get(), c->b);
  briefs.AddList("EMPTY", nullptr);

  const std::string intro =
      "name(\"INTRO\");\ninitbriefing();\n"
      "Time( 0 );\nBriefingWave(0, \"WS_INTRO\");\n"
      "Time( 400 );\nBriefingText(12, 3, 1, 0);\n"
      "Time( 400 );\nBriefingAni( 0, 0, \"SIFACE1\");\n"
      "Time( 500 );\nBriefingAni(1021, 2);\n"
      "Time( 900 );\nBriefingStop();\n"
      "Time( 950 );\n"
      "putbriefing();\n";
  const std::string empty = "name(\"EMPTY\");\ninitbriefing();\nputbriefing();\n";
  const std::string one = dir.file("intro.rps"), all = dir.file("all.rps");
  ASSERT_EQ(WriteBriefingScript(*a, one.c_str()), 0);
  EXPECT_EQ(kvtest::readFile(one), intro);
  ASSERT_EQ(WriteAllBriefingScripts(briefs, all.c_str()), 0);
  EXPECT_EQ(kvtest::readFile(all), intro + "\n\n" + empty + "\n\n");
  // Through the user's choice of file; a cancelled choice writes nothing.
  ui.files = {dir.file("chosen.rps")};
  ASSERT_EQ(WriteBriefingScript(*a, dir.path()), 0);
  EXPECT_EQ(kvtest::readFile(dir.file("chosen.rps")), intro);
  EXPECT_EQ(WriteAllBriefingScripts(briefs, dir.path()), 0);
  EXPECT_TRUE(ui.shown.empty());
  // A folder that is not there is the system's error for the file.
  EXPECT_NE(WriteBriefingScript(*a, dir.file("no/such/x.rps").c_str()), 0);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("x.rps"), std::string::npos);
}

TEST_F(TextLists, ObjectivesFindTheirLinesAgainAndSaveAbsentEntriesOutside) {
  RdbPtr db = newDb("mission");
  SArrPtr stored = list({"Win", "win", "Survive", nullptr});
  ASSERT_EQ(rdbSArrSave(stored.get(), db.get(), "OBJECTIVES", 1), 1);
  texts.SetTextList(list({"intro", "WIN"}));
  EXPECT_EQ(texts.LoadObjectives(db.get()), 1);
  const DArr* o = texts.Objectives();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->count, 3u);  // the absent entry is left
  auto at = [&](uint32_t i) { return kv::getI32(static_cast<const uint8_t*>(darrAt(o, i))); };
  EXPECT_EQ(at(0), 1);
  EXPECT_EQ(at(1), 1);
  EXPECT_EQ(at(2), 2);  // appended to the text list
  EXPECT_EQ(entries(texts.TextList()), (Texts{"intro", "WIN", "Survive"}));

  // Without a text list one is made for the texts.
  CMissionTexts bare;
  EXPECT_EQ(bare.LoadObjectives(db.get()), 1);
  EXPECT_EQ(entries(bare.TextList()), (Texts{"Win", "Survive"}));
  EXPECT_EQ(bare.Objectives()->count, 3u);

  // An index outside the text list is saved as an absent entry; its number stays.
  uint8_t nine[4];
  kv::putI32(nine, 9);
  darrAppend(texts.Objectives(), nine);
  RdbPtr out = newDb("saved");
  ASSERT_EQ(texts.SaveObjectives(out.get()), 1);
  DArrPtr numbers = rdbDArrLoad(out.get(), "1OBJECTIVES", 1);
  ASSERT_EQ(numbers->count, 4u);
  EXPECT_EQ(numbers->elemSize, 4u);
  EXPECT_EQ(kv::getI32(static_cast<const uint8_t*>(darrAt(numbers.get(), 3))), 9);
  EXPECT_EQ(entries(rdbSArrLoad(out.get(), "OBJECTIVES", 1).get()),
            (Texts{"WIN", "WIN", "Survive", "<none>"}));

  // No record: no objectives, and nothing saved.
  RdbPtr nothing = newDb("nothing");
  EXPECT_EQ(texts.LoadObjectives(nothing.get()), 1);
  EXPECT_EQ(texts.Objectives(), nullptr);
  RdbPtr out2 = newDb("saved2");
  EXPECT_EQ(texts.SaveObjectives(out2.get()), 1);
  EXPECT_NE(out2->RecChk(M_DAR, "1OBJECTIVES"), 0);
  EXPECT_EQ(texts.FindText("survive"), 2);
  EXPECT_EQ(texts.FindText("lose"), -1);
}

}  // namespace
