// Symbol tables, generated names, name kinds and include folders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_sym.h"
#include "tests/ai/lang/lang_util.h"

namespace {

using aitest::I;
using aitest::Lang;
using aitest::OP;

// A fresh table holds one entry at index 0; each new name then takes the next index in order of
// first definition, which is why "title", "copy" and "self" are checked at 1, 2 and 3.
TEST(AiSymbols, StringTableDefinesSetsRenamesAndKeepsAbsentValues) {
  AiSymbols s;
  EXPECT_EQ(s.StrCount(), 1);
  EXPECT_STREQ(s.StrName(0), "__EMPTY__");
  EXPECT_STREQ(s.StrValue(0), "");

  const char* value = nullptr;
  // StrDefine returns the new entry's index and writes its value through the pointer; a
  // just-defined entry reads as an empty string, not as null.
  EXPECT_EQ(s.StrDefine("title", &value), 1);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(s.StrSet("title", "Deep"), 1);  // the existing entry
  EXPECT_STREQ(s.StrValueOf("title"), "Deep");
  // The value may be read from the table itself: the new entry "copy" lands at index 2 and reads
  // the same text as entry 1.
  EXPECT_EQ(s.StrSet("copy", s.StrValue(1)), 2);
  EXPECT_STREQ(s.StrValue(2), "Deep");
  EXPECT_EQ(s.StrSet("self", nullptr), 3);  // the value of a missing entry
  EXPECT_EQ(s.StrValue(3), nullptr);
  EXPECT_EQ(s.StrFind("Title"), -1);  // names keep their case
  // An index past the end or below zero gives null instead of failing.
  EXPECT_EQ(s.StrValue(99), nullptr);
  EXPECT_EQ(s.StrValue(-1), nullptr);

  // A string constant takes the next generated name; renaming hands its text to a new name.
  int c = s.StrConst("x");
  // The first constant gets suffix 001 from a counter padded to three digits.
  EXPECT_STREQ(s.StrName(c), "__CONST__001");
  // StrRename returns 1 and keeps the entry at index c, so the count is unchanged and the
  // generated name no longer finds anything; an index outside the table returns 0.
  EXPECT_EQ(s.StrRename(c, "name"), 1);
  EXPECT_EQ(s.StrFind("name"), c);
  EXPECT_EQ(s.StrFind("__CONST__001"), -1);
  EXPECT_EQ(s.StrCount(), c + 1);
  EXPECT_EQ(s.StrRename(99, "x"), 0);
  // A rename does not rewind the constant counter, so the next constant is 002.
  EXPECT_STREQ(s.StrName(s.StrConst("y")), "__CONST__002");

  // With a name twice in the table the first entry wins, also after the first is renamed away.
  EXPECT_EQ(s.StrRename(2, "title"), 1);
  EXPECT_EQ(s.StrFind("title"), 1);
  EXPECT_EQ(s.StrRename(1, "other"), 1);
  // Once entry 1 is renamed away, the search reaches entry 2; "copy" finds nothing because entry 2
  // was renamed.
  EXPECT_EQ(s.StrFind("title"), 2);
  EXPECT_EQ(s.StrFind("copy"), -1);
}

// Ints and floats keep separate tables, each indexed from 0, so "f" is float 0 while "a" is int 0.
TEST(AiSymbols, ConstantTablesAndExpressionParameters) {
  AiSymbols s;
  EXPECT_EQ(s.IntAdd("a"), 0);
  EXPECT_EQ(s.IntValue(0), 0);
  EXPECT_EQ(s.IntSet("b", -7), 1);
  // Setting a name that already exists updates it and returns its old index; IntAdd("b") returns
  // index 1 and keeps -7.
  EXPECT_EQ(s.IntSet("a", 5), 0);
  EXPECT_EQ(s.IntAdd("b"), 1);
  EXPECT_EQ(s.IntValueOf("a"), 5);
  EXPECT_EQ(s.IntValueOf("b"), -7);
  // An unknown name or an index outside the table reads as 0.
  EXPECT_EQ(s.IntValueOf("zz"), 0);
  EXPECT_EQ(s.IntValue(2), 0);
  EXPECT_EQ(s.IntValue(-1), 0);

  EXPECT_EQ(s.FloatSet("f", 2.5f), 0);
  EXPECT_EQ(s.FloatAdd("g"), 1);
  EXPECT_EQ(s.FloatValueOf("f"), 2.5f);
  EXPECT_EQ(s.FloatValue(1), 0.0f);
  EXPECT_EQ(s.FloatValue(7), 0.0f);
  // The float table does not see "a", which lives only in the int table.
  EXPECT_EQ(s.FloatValueOf("a"), 0.0f);

  // Expression parameter names come from their own counter, starting at 001.
  EXPECT_EQ(s.NextExparName(), "__EXPAR__001");
  EXPECT_EQ(s.NextExparName(), "__EXPAR__002");
  auto one = std::make_unique<ErcArray>();
  one->Append(I(1));
  // ExparSet takes the array by unique_ptr and returns the entry index; setting "e" again keeps
  // index 0 and a count of 1.
  EXPECT_EQ(s.ExparSet("e", std::move(one)), 0);
  auto two = std::make_unique<ErcArray>();
  two->Append(I(2));
  two->Append(OP(2010, 0));
  EXPECT_EQ(s.ExparSet("e", std::move(two)), 0);  // replaces, and frees the old array
  EXPECT_EQ(s.ExparCount(), 1);
  ASSERT_NE(s.ExparOf("e"), nullptr);
  EXPECT_EQ(s.ExparOf("e")->Count(), 2);
  // Only index 0 exists, so index 1 gives null.
  EXPECT_EQ(s.Expar(1), nullptr);
  EXPECT_EQ(s.ExparFind("f"), -1);
}

TEST(AiSymbols, GeneratedNames) {
  // Numbers are padded to three digits, and wider numbers print all their digits, as 1234 shows.
  EXPECT_EQ(AiParamName(0), "__PARAM__000");
  EXPECT_EQ(AiParamName(12), "__PARAM__012");
  EXPECT_EQ(AiIncludeName(3), "__INCLUDE__003");
  EXPECT_EQ(AiIncludeName(1234), "__INCLUDE__1234");
  AiSymbols s;
  // The loop uses up 001 to 999, so the next call gives 1000 with four digits.
  for (int k = 1; k < 1000; ++k) s.NextConstName();
  EXPECT_EQ(s.NextConstName(), "__CONST__1000");
}

// Kind says which table or reserved form a name belongs to, and writes the reserved form's number
// through the pointer, or 0 otherwise.
TEST(AiSymbols, ClassifiesNames) {
  AiSymbols s;
  s.StrSet("str", "x");
  s.IntSet("int", 1);
  s.FloatSet("flt", 1.5f);
  s.ExparSet("exp", std::make_unique<ErcArray>());
  s.StrSet("both", "x");
  s.IntSet("both", 2);  // in two tables: the string table is asked first
  s.IntSet("num", 2);
  // "num" is in the int and the float table and is classed INT, so the int table is asked before
  // the float table.
  s.FloatSet("num", 2.0f);
  s.IntSet("_RT7", 3);  // a reserved form stays one

  struct Case {
    const char* name;
    int kind;
    int number;
  };
  // Reserved forms need the upper-case prefix and leading decimal digits: "_RT5x" is RT 5 and
  // "_RT007" is 7. RT and GL accept 0 to 255, PI goes up to 32 and PS up to 3; outside these, or
  // with no digits, lower case or a number too long, a name is unknown with number 0. "__EMPTY__"
  // is a string because of entry 0.
  const Case cases[] = {
      {"_RT0", AI_KIND_RT, 0},     {"_RT255", AI_KIND_RT, 255}, {"_RT256", AI_KIND_UNKNOWN, 0},
      {"_RT5x", AI_KIND_RT, 5},    {"_RT007", AI_KIND_RT, 7},   {"_RT7", AI_KIND_RT, 7},
      {"_GL0", AI_KIND_GL, 0},     {"_GL255", AI_KIND_GL, 255}, {"_GL256", AI_KIND_UNKNOWN, 0},
      {"_PI32", AI_KIND_PI, 32},   {"_PI33", AI_KIND_UNKNOWN, 0}, {"_PS3", AI_KIND_PS, 3},
      {"_PS4", AI_KIND_UNKNOWN, 0}, {"_RT", AI_KIND_UNKNOWN, 0}, {"_RTx", AI_KIND_UNKNOWN, 0},
      {"_rt5", AI_KIND_UNKNOWN, 0}, {"_RT99999999999999", AI_KIND_UNKNOWN, 0},
      {"str", AI_KIND_STRING, 0},  {"int", AI_KIND_INT, 0},     {"flt", AI_KIND_FLOAT, 0},
      {"exp", AI_KIND_EXPAR, 0},   {"both", AI_KIND_STRING, 0}, {"num", AI_KIND_INT, 0},
      {"none", AI_KIND_UNKNOWN, 0}, {"__EMPTY__", AI_KIND_STRING, 0},
  };
  for (const Case& c : cases) {
    // Seeded with -5 so each case proves that Kind writes the number on every path, including 0
    // for unknown names.
    int number = -5;
    EXPECT_EQ(s.Kind(c.name, &number), c.kind) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
  // Each parser takes only its own prefix and returns -1 for another prefix or when no digits
  // follow.
  EXPECT_EQ(AiParseRT("_GL5"), -1);
  EXPECT_EQ(AiParseGL("_GL5"), 5);
  EXPECT_EQ(AiParsePI("_PI0"), 0);
  EXPECT_EQ(AiParsePS("_PS"), -1);
}

TEST(AiSymbols, PredefinedNames) {
  AiSymbols s;
  // The three folders become string entries and the three ints become _env_var0 to _env_var2, in
  // that order.
  s.DefinePredefined("/game/", "/game/EDITOR/", "/game/CUSTOM/", 1, -2, 3);
  EXPECT_STREQ(s.StrValueOf("_main_path"), "/game/");
  EXPECT_STREQ(s.StrValueOf("_inc_path"), "/game/EDITOR/");
  EXPECT_STREQ(s.StrValueOf("_maps_path"), "/game/CUSTOM/");
  EXPECT_EQ(s.IntValueOf("_env_var0"), 1);
  EXPECT_EQ(s.IntValueOf("_env_var1"), -2);
  EXPECT_EQ(s.IntValueOf("_env_var2"), 3);
  // The number pointer can be left out when only the kind is needed.
  EXPECT_EQ(s.Kind("_env_var1"), AI_KIND_INT);
}

// Each file reads `_curr_path` at its markers: nested includes in other folders, named in any
// letter case and with backslashes, and the way back out.
TEST_F(Lang, IncludesFollowTheFolderOfEachFile) {
  // On disk the files are lower case with slashes, while the include lines use other letter case
  // and backslashes; the expected list shows they still resolve.
  write("a/one.dfn", "InA1\ninclude <[_curr_path]B\\Two.dfn>\nInA2\n");
  write("a/b/two.dfn", "InB\n");
  write("c/three.dfn", "InC\n");
  // The second include is a plain quoted path, not a bracket name, and it still moves _curr_path
  // to that file's folder.
  open("InMain1\ninclude <[_curr_path]A\\ONE.dfn>\nInMain2\n"
       "include \"" + dir.file("c/three.dfn") + "\"\nInMain3\n");
  std::vector<std::string> seen;
  // Each name token records _curr_path at the moment it is read, so every entry shows which folder
  // was current; a negative code stops the test and shows the name the symbols report.
  for (int c; (c = lx.Scan()) != AI_EOI;) {
    ASSERT_GE(c, 0) << sym.ErrorName();
    if (c == AI_NAME) seen.push_back(lx.Text() + " " + sym.StrValueOf("_curr_path"));
  }
  const std::string top = dir.path() + "/";
  // When an include ends, _curr_path returns to the including file's folder: InA2 after b/two is
  // back in a/, and InMain2 is back at the top.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "InMain1 " + top, "InA1 " + top + "a/", "InB " + top + "a/b/",
                      "InA2 " + top + "a/", "InMain2 " + top, "InC " + top + "c/",
                      "InMain3 " + top}));
  EXPECT_EQ(sym.IncludeLevel(), 0);
  // The top-level folder stays in the level-0 include name.
  EXPECT_STREQ(sym.StrValueOf("__INCLUDE__000"), top.c_str());
  // An end with no include open changes nothing.
  sym.IncludeNotify("x", 0);
  EXPECT_STREQ(sym.StrValueOf("_curr_path"), top.c_str());
}

TEST(AiSymbols, FolderOfAFileIsAbsolute) {
  kvtest::TempDir dir;
  std::string cwd = std::filesystem::current_path().string();
  // Relative paths resolve against the working folder and end in a slash; backslashes act as
  // separators and ".." is folded, so "sub\..\y\x.ai" gives cwd/y/.
  EXPECT_EQ(AiSymbols::FolderOf("x.ai"), cwd + "/");
  EXPECT_EQ(AiSymbols::FolderOf("sub\\..\\y\\x.ai"), cwd + "/y/");
  // An absolute path only loses its file name.
  EXPECT_EQ(AiSymbols::FolderOf((dir.path() + "/f.ai").c_str()), dir.path() + "/");
}

}  // namespace
