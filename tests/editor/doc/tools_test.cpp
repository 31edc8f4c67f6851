// The editor's services: the error box's text, the walk over one media type's records, folders
// made along a path, the AI definition file, the category labels, the name rules, script pieces
// and the sound tree's content.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "editor/tools/aidfn.h"
#include "editor/tools/soundtree.h"
#include "lib/exc/exc.h"
#include "mediacache/rdbload.h"
#include "platform/path.h"
#include "platform/strtable.h"
#include "soundlist/slcatalog.h"
#include "tests/editor/doc/docfixture.h"

namespace {

using doctest::DocTest;

// Adds nothing to DocTest: each test works in its folder, reads the dialogs it recorded in ui and
// makes databases with newDb.
class Tools : public DocTest {};

// The second field becomes an "Error code" line, the third a system error turned into its text (5
// gives "Access denied" and 2 "File not found"), the fourth a detail put into the message, the
// last a further message line; an unknown message id gives an empty text.
TEST_F(Tools, TheErrorBoxComposesMessageDetailSystemTextAndCode) {
  struct Case {
    ErrorReport report;
    std::string text;
  } cases[] = {
      // Without a message the parts follow one another directly.
      {{0, 0, 5, nullptr, 0}, "Access denied"},
      {{0, -5, 2, nullptr, 0}, "File not found Error code: -5"},
      {{36, 0, 0, "/opt/kv/respak32", 0}, "The program was not found: /opt/kv/respak32"},
      {{60, 0, 5, "/m/reef.nvd", 24},
       "The mission /m/reef.nvd could not be saved.\nThe mission files could not be "
       "replaced.\nAccess denied"},
      {{44, -4, 0, nullptr, 0}, "The sound list could not be read.\nError code: -4"},
      {{14, 0, 0, nullptr, 0}, "No temporary file or database could be made."},
      {{99, 0, 0, nullptr, 0}, ""},
  };
  // The message id is printed on a failure so that a broken case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(ErrorReportText(c.report), c.text) << c.report.message;

  // Both calls show their text at once with the error icon; in the second, the text of the last
  // argument fills the message's detail.
  ReportError({31, 0, 0, "New folder", 0});
  ReportErrorId(61, -5, 0, 25013);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].text, "New folder: the name must not be empty.");
  EXPECT_EQ(ui.shown[0].icon, Ui::Error);
  EXPECT_EQ(ui.shown[1].text,
            "The mission could not be loaded: The operation could not be completed.\n"
            "Error code: -5");
}

// rdbEnum returns how many records it visited, 0 when none has the type; the expected order puts
// the shorter key BB after A and C.
TEST_F(Tools, RdbEnumVisitsOneTypeInKeyOrderAndPassesAbortsOn) {
  RdbPtr db = newDb("m");
  for (const char* n : {"BB", "A", "C"}) db->RecPut(M_DAR, n, "x", 1, nullptr, 0);
  db->RecPut(M_SAR, "Z", "x", 1, nullptr, 0);
  std::vector<std::string> seen;
  auto collect = [&](int type, cRdb32*, const char* name) {
    EXPECT_EQ(type, M_DAR);
    seen.push_back(name);
    return 0;
  };
  EXPECT_EQ(rdbEnum(db.get(), M_DAR, collect), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "C", "BB"}));
  EXPECT_EQ(rdbEnum(db.get(), M_BMP, [](int, cRdb32*, const char*) -> int {
              ADD_FAILURE() << "no record of the type";
              return 0;
            }),
            0);

  // A callback's non-zero answer ends the walk: a negative code comes back, others as -1; with a
  // frame of the caller's it is raised there.
  int calls = 0;
  // The counter is captured by reference and shared by every callback made here, so it must be set
  // back to 0 before each walk.
  auto abortSecond = [&](int code) {
    return [&calls, code](int, cRdb32*, const char*) { return ++calls == 2 ? code : 0; };
  };
  EXPECT_EQ(rdbEnum(db.get(), M_DAR, abortSecond(-77)), -77);
  EXPECT_EQ(calls, 2);
  calls = 0;
  // A positive code from the callback still ends the walk but comes back only as -1.
  EXPECT_EQ(rdbEnum(db.get(), M_DAR, abortSecond(7)), -1);
  calls = 0;
  // Inside excRun's frame the same positive code is raised instead, and excRun hands back 7.
  EXPECT_EQ(excRun([&] { rdbEnum(db.get(), M_DAR, abortSecond(7)); }), 7);
  // An empty callback is refused before any record is read.
  EXPECT_EQ(rdbEnum(db.get(), M_DAR, RdbEnumFn()), ERR_PARAM);
}

// The hook's lambda captures nothing, so the folder it maps to is read from here.
std::string g_drive;

TEST_F(Tools, CreatePathMakesEveryFolderThroughTheDriveMap) {
  g_drive = dir.path();
  // Only drive D is mapped, to the test folder; the old hook is kept and put back at the end,
  // which is reached because only EXPECT checks come between.
  kv::DriveMapHook old = kv::setDriveMapHook([](char drive, std::string& folder) {
    if (drive != 'D') return false;
    folder = g_drive;
    return true;
  });
  // The last part of a path without a trailing separator is taken as a file name and not made.
  EXPECT_TRUE(CreatePath("D:\\one\\two\\file.txt"));
  struct stat st {};
  EXPECT_EQ(::stat(dir.file("one/two").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(kvtest::fileExists(dir.file("one/two/file.txt")));
  // Folders found in another letter case are taken as they are.
  EXPECT_TRUE(CreatePath((dir.path() + "/ONE/Two/three/").c_str()));
  EXPECT_EQ(::stat(dir.file("one/two/three").c_str(), &st), 0);
  // An unmapped drive letter, or a plain file standing where a folder should be, makes CreatePath
  // fail.
  EXPECT_FALSE(CreatePath("Q:\\unmapped\\x"));
  kvtest::writeFile(dir.file("plain"), "x");
  EXPECT_FALSE(CreatePath((dir.file("plain") + "/sub/x").c_str()));
  kv::setDriveMapHook(old);
}

// A section runs from its "//@" marker line to "//@END"; number 1 reads the KEYS section here and
// 2 the SIDES section.
TEST_F(Tools, AiDefinitionsReadOneSectionsNamesAndValues) {
  ASSERT_TRUE(CreatePath((dir.path() + "/EDITOR/").c_str()));
  kvtest::writeFile(dir.file("EDITOR/AiScript.dfn"),
                    "// the sides\r\n"
                    "//@KEYS\r\nKEY_A = 1;\r\n//@END\r\n"
                    "//@SIDES\r\n"
                    "SIDE_BLUE = 0x10;\r\n"
                    " S I D E _ R E D\t= 1 2 ;\n"
                    "no equals sign here\n"
                    "EMPTY = ;\n"
                    "\n"
                    "// SIDE_X = 5;\n"
                    "SIDE_X = 0x1f;\n"
                    "//@END\n"
                    "AFTER_END = 3;\n");
  // Blanks are removed from names and values, so " S I D E _ R E D\t= 1 2" gives SIDE_RED and 12,
  // and 0x10 reads as 16; the line without "=", "EMPTY = ;", the blank line and AFTER_END past the
  // end marker give no entry, leaving 4.
  auto sides = LoadAiScriptDfn(2, dir.path());
  ASSERT_TRUE(sides.has_value());
  ASSERT_EQ(sides->size(), 4u);
  EXPECT_EQ((*sides)[0].name, "SIDE_BLUE");
  EXPECT_EQ((*sides)[0].value, 16);
  EXPECT_EQ((*sides)[1].name, "SIDE_RED");
  EXPECT_EQ((*sides)[1].value, 12);
  // A comment holding "=" is a line like any other: its value text reads as 5.
  EXPECT_EQ((*sides)[2].name, "//SIDE_X");
  EXPECT_EQ((*sides)[2].value, 5);
  EXPECT_EQ((*sides)[3].value, 31);
  // The search is by value, returning the entry's position or -1.
  EXPECT_EQ(FindDfnIndex(*sides, 12), 1);
  EXPECT_EQ(FindDfnIndex(*sides, 99), -1);

  EXPECT_EQ(LoadAiScriptDfn(1, dir.path())->size(), 1u);
  // A number whose marker is absent from the file gives an empty list; numbers without a marker
  // give no value and show nothing.
  EXPECT_TRUE(LoadAiScriptDfn(3, dir.path())->empty());  // marker not in the file
  EXPECT_FALSE(LoadAiScriptDfn(5, dir.path()).has_value());  // a section without a marker
  EXPECT_FALSE(LoadAiScriptDfn(14, dir.path()).has_value());
  EXPECT_TRUE(ui.shown.empty());
  // A missing file gives no value and shows an error naming the file.
  EXPECT_FALSE(LoadAiScriptDfn(2, dir.file("nowhere")).has_value());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("AiScript.dfn"), std::string::npos);
}

TEST_F(Tools, CategoryLabelsAndNames) {
  // Categories 7 and 29 have no label and give 0; category 3 has no name and gives an empty text.
  EXPECT_EQ(GetCategoryLabelId(5), 28183);
  EXPECT_EQ(GetCategoryLabelId(21), 28148);
  EXPECT_EQ(GetCategoryLabelId(28), 28134);
  EXPECT_EQ(GetCategoryLabelId(7), 0);
  EXPECT_EQ(GetCategoryLabelId(29), 0);
  EXPECT_EQ(GetCategoryName(1), kv::stringText(28427));
  EXPECT_EQ(GetCategoryName(2), kv::stringText(28426));
  EXPECT_EQ(GetCategoryName(6), kv::stringText(28122));
  EXPECT_EQ(GetCategoryName(3), "");
}

// The result is a message id, 0 when the name is accepted: 31 for an empty name, 32 for a leading
// digit or, for sprites only, a double quote, backslash or control character, DEL included; only
// the first character is checked for a digit, so " 1st" passes.
TEST_F(Tools, NameRulesOfNewItems) {
  struct Case {
    std::string name;
    bool sprite;
    int message;
  } cases[] = {
      {"", false, 31},         {"1st", false, 32},      {" 1st", false, 0},
      {"Tank", true, 0},       {"a\"b", false, 0},      {"a\"b", true, 32},
      {"a\\b", true, 32},      {"a\nb", true, 32},      {"a\x7f", true, 32},
      {"a b-c_d", true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemNameError(c.name, c.sprite), c.message) << c.name;
  // The refusal names the kind of item being named, and only a sprite hears of its characters.
  EXPECT_TRUE(ItemNameAccepted("Tank", true, "New sprite"));
  EXPECT_FALSE(ItemNameAccepted("9lives", false, "New task list"));
  EXPECT_FALSE(ItemNameAccepted("", false, "New briefing list"));
  EXPECT_FALSE(ItemNameAccepted("a\"b", true, "New sprite"));
  ASSERT_EQ(ui.shown.size(), 3u);
  EXPECT_EQ(ui.shown[0].text, "New task list: the name must not begin with a digit.");
  EXPECT_EQ(ui.shown[1].text, "New briefing list: the name must not be empty.");
  EXPECT_EQ(ui.shown[2].text,
            "New sprite: the name must not hold a double quote, a backslash or a control "
            "character.");
}

// Text of at least 10000 bytes needs three pieces of at most SCRIPT_PIECE_MAX bytes, the first
// filled to the limit; joining the pieces gives the text back unchanged, and an empty text makes
// no piece.
TEST_F(Tools, ScriptTextsAreKeptAsPiecesOfAtMost4096Bytes) {
  std::string text;
  for (int i = 0; text.size() < 10000; ++i) text += "line " + std::to_string(i) + "\r\n";
  SArrPtr pieces(sarrCreate(nullptr, 100, 20));
  StreamOutLines(pieces.get(), text);
  ASSERT_EQ(pieces->count, 3u);
  EXPECT_EQ(std::string(pieces->items[0]).size(), SCRIPT_PIECE_MAX);
  EXPECT_EQ(StreamInLines(pieces.get()), text);
  SArrPtr none(sarrCreate(nullptr, 100, 20));
  StreamOutLines(none.get(), "");
  EXPECT_EQ(none->count, 0u);
}

TEST_F(Tools, TheSoundTreeHoldsTheCatalogueWithEachSlotsSoundsSorted) {
  {
    // The block closes the database so that SoundTreeFill finds it written; slot 3 names SND_3,
    // slot 5 "NO SOUND" and the other slots nothing.
    RdbPtr db = newDb("SOUNDS");
    SArrPtr dir3(sarrCreate(nullptr, 10, 10));
    for (int i = 0; i < 6; ++i) sarrAppend(dir3.get(), i == 3 ? "SND_3" : i == 5 ? "NO SOUND" : nullptr);
    ASSERT_EQ(rdbSArrSave(dir3.get(), db.get(), "SOUNDLIST", 0), 1);
    SArrPtr list(sarrCreate(nullptr, 10, 10));
    for (const char* n : {"b_hit", "A_hit", "c_hit"}) sarrAppend(list.get(), n);
    ASSERT_EQ(rdbSArrSave(list.get(), db.get(), "SND_3", 0), 1);
  }
  SoundTree tree;
  ASSERT_TRUE(SoundTreeFill(dir.file("SOUNDS").c_str(), tree));
  // Only slot 3's list adds items, its three sounds, to the catalogue rows.
  EXPECT_EQ(tree.items.size(), static_cast<size_t>(SL_CATALOGUE_ROWS) + 3);
  int slot3 = -1;
  for (size_t i = 0; i < tree.items.size(); ++i)
    if (tree.items[i].slot == 3 && tree.items[i].index == -1) slot3 = static_cast<int>(i);
  ASSERT_GE(slot3, 0);
  const SoundTreeItem& s = tree.items[slot3];
  EXPECT_EQ(s.image, SOUND_TREE_IMG_SLOT);
  EXPECT_EQ(s.text, kv::stringText(70005));
  ASSERT_EQ(s.children.size(), 3u);
  std::vector<std::string> names;
  for (int c : s.children) {
    names.push_back(tree.items[c].text);
    EXPECT_EQ(tree.items[c].image, SOUND_TREE_IMG_SOUND_OTHER);
    EXPECT_EQ(tree.items[c].selectedImage, SOUND_TREE_IMG_SOUND);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A_hit", "b_hit", "c_hit"}));
  // The children are sorted without regard to case, while A_hit keeps its index 1 from the stored
  // list.
  EXPECT_EQ(tree.items[s.children[0]].index, 1);  // its place in the slot's list
  EXPECT_EQ(tree.items[s.parent].image, SOUND_TREE_IMG_GROUP);
  EXPECT_EQ(tree.items[s.parent].slot, -1);
  EXPECT_TRUE(ui.shown.empty());

  // Without a directory the tree is the bare catalogue, and the error is shown.
  RdbPtr empty = newDb("EMPTY");
  // A database with no records has no SOUNDLIST: the fill fails, shows error -4 and leaves only
  // the catalogue, dropping the earlier sound items.
  empty.reset();
  EXPECT_FALSE(SoundTreeFill(dir.file("EMPTY").c_str(), tree));
  EXPECT_EQ(tree.items.size(), static_cast<size_t>(SL_CATALOGUE_ROWS));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "The sound list could not be read.\nError code: -4");
}

}  // namespace
