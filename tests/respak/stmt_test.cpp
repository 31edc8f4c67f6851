// The vocabulary: keywords and their codes, every argument checker's counts, defaults and
// ranges, and the settings statements with the name generator and the source pattern.
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "lib/lex/lex.h"
#include "platform/bytes.h"
#include "tests/media/support/pictures.h"
#include "tests/respak/rptest.h"

namespace {

using rptest::q;
using Ints = std::vector<int32_t>;

// Searches the whole keyword table by exact, case-sensitive text, and returns nullptr when no
// entry matches.
const RpStmt* stmt(const std::string& text) {
  size_t n = 0;
  const RpStmt* all = rpStmtAll(&n);
  for (size_t i = 0; i < n; ++i)
    if (text == all[i].text) return &all[i];
  return nullptr;
}

class Statements : public rptest::RespakTest {};

TEST_F(Statements, TheKeywordTableIsTheLanguage) {
  size_t n = 0;
  const RpStmt* all = rpStmtAll(&n);
  // The table is expected to hold exactly 132 entries.
  ASSERT_EQ(n, 132u);
  std::set<int> codes;
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      // Each text must compare strictly greater than the one before it, so the table is sorted and
      // contains no duplicate text.
      EXPECT_LT(std::strcmp(all[i - 1].text, all[i].text), 0) << all[i].text;
    }
    // Codes must be unique. rpStmtFind must then map each code back to this same entry.
    EXPECT_TRUE(codes.insert(all[i].code).second) << all[i].text;
    EXPECT_EQ(rpStmtFind(all[i].code), &all[i]);
    // Entries of the conditional, inert, mesh, lexer and reserved kinds have no handler, and every
    // other kind must have one.
    bool runs = all[i].kind != RpKind::Conditional && all[i].kind != RpKind::Inert &&
                all[i].kind != RpKind::Mesh && all[i].kind != RpKind::Lexer &&
                all[i].kind != RpKind::Reserved;
    EXPECT_EQ(all[i].action != nullptr, runs) << all[i].text;
    // Lexer-kind entries are left out of the scanned text because they are not scanned as
    // keywords.
    if (all[i].kind != RpKind::Lexer) text += std::string(all[i].text) + "\n";
  }
  // Spot checks against the language's codes.
  EXPECT_EQ(stmt("#if")->code, 45);
  EXPECT_EQ(stmt("MeshTextureCoords")->code, 156);
  EXPECT_EQ(stmt("putribb")->code, 100);
  EXPECT_EQ(stmt("zoom")->code, 162);
  EXPECT_EQ(stmt("inittask")->tableText, std::string(" TASK"));
  EXPECT_EQ(stmt("initbriefing")->tableText, std::string(" BRIEFING"));

  // The lexer finds every keyword by its text, case-sensitively.
  text += "Zoom\n";
  // The keyword texts are scanned from an in-memory file, one per line, with the end-of-line
  // option turned off and case kept, so the newlines produce no tokens.
  LexMemFiles files{{{"k", text}}};
  Lexer lex(lexCodesMedia);
  ASSERT_EQ(lex.Push("k", lexMemSource(&files)), 0);
  lex.SetTable(rpLexTable());
  lex.SetCase(1);
  lex.SetOption(LEX_OPT_EOL, 0);
  lex.SetOption(LEX_OPT_KEEP_CASE, 1);
  for (size_t i = 0; i < n; ++i) {
    if (all[i].kind != RpKind::Lexer) {
      // Tokens come back in table order, and each must be the code of its entry.
      EXPECT_EQ(lex.Scan(), all[i].code) << all[i].text;
    }
  }
  // "Zoom" differs from the keyword "zoom" only in case. With case sensitivity on, it scans as
  // code 43 rather than zoom's 162.
  EXPECT_EQ(lex.Scan(), 43);  // "Zoom" is a name
}

// One checker case: the integers and the number of strings given; whether the checker accepts
// them; the integers it leaves (defaults filled in); the strings it fills with the default.
struct CheckCase {
  // The keyword whose checker is run directly.
  const char* keyword;
  Ints ints;
  int strs;
  bool accepted;
  // after lists the expected leading integers once defaults are filled in. When it is left empty,
  // only acceptance is checked.
  Ints after = {};
  // The number of strings after the given ones that the checker must set to "".
  int defaultStrs = 0;
};

// Gives gtest a readable description of each parameter, so a failing case shows its keyword and
// the sizes of its argument lists.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.keyword << " with " << c.ints.size() << " integers, " << c.strs << " strings";
}

class Checkers : public rptest::RespakTest, public ::testing::WithParamInterface<CheckCase> {};

// Builds the argument block directly, with no script: the given integers, then strs strings each
// set to "given". The checker is then called on it.
TEST_P(Checkers, CountsDefaultsAndRanges) {
  const CheckCase& c = GetParam();
  const RpStmt* st = stmt(c.keyword);
  ASSERT_NE(st, nullptr);
  ASSERT_NE(st->check, nullptr) << c.keyword;
  RpArgs a;
  for (int32_t v : c.ints) a.in[a.nInt++] = v;
  for (int k = 0; k < c.strs; ++k) a.str[a.nStr++] = "given";
  EXPECT_EQ(st->check(a), c.accepted);
  if (!c.accepted) return;
  // nInt keeps the count that was given even when defaults are filled in, so defaulted values are
  // written into slots past that count.
  EXPECT_EQ(a.nInt, static_cast<int>(c.ints.size()));  // the counts stay as given
  for (size_t k = 0; k < c.after.size(); ++k) EXPECT_EQ(a.in[k], c.after[k]) << "integer " << k + 1;
  // Defaulted strings start right after the given ones.
  for (int k = c.strs; k < c.strs + c.defaultStrs; ++k) EXPECT_STREQ(a.str[k], "") << "string " << k + 1;
}

// Eight integers shared by the putpic case. The puttmsk case lists the same eight plus one more.
const Ints k8{2, 1, 1, 4, 4, 0, 0, 4};

// Example: stretch() fills three 257s, and stretch(0, 0x0302) replaces the 0 with 257 as well.
// initdar(0, 0, 1, 3, 1, 8) comes back as 20, 10, 1, 4, 1, 8. sprclust accepts (200, 55) but
// refuses 56, 256 and -1. For initribb, the types 0 and 2 are refused.
INSTANTIATE_TEST_SUITE_P(
    Rules, Checkers,
    ::testing::Values(
        CheckCase{"open", {}, 1, true, {0}}, CheckCase{"create", {1}, 1, true, {1}},
        CheckCase{"append", {}, 0, false}, CheckCase{"open", {}, 2, false},
        CheckCase{"putdib", {}, 0, true, {1}}, CheckCase{"putspr", {3}, 0, true, {3}},
        CheckCase{"putbmt", {1, 2, 3, 4}, 0, true, {1, 2, 3, 4, 1}},
        CheckCase{"putmsk", {1, 2, 3, 4, 5}, 0, true, {1, 2, 3, 4, 5}},
        CheckCase{"putpic", k8, 0, true, {2, 1, 1, 4, 4, 0, 0, 4, 0}},
        CheckCase{"puttmsk", {2, 1, 1, 4, 4, 0, 0, 4, 1}, 0, true},
        CheckCase{"setribb", {1, 2}, 0, false}, CheckCase{"putdib", {1, 2, 3, 4, 5, 6}, 0, false},
        CheckCase{"putdib", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, false},
        CheckCase{"name", {}, 1, true, {0, 0, 1}}, CheckCase{"name", {3}, 0, false},
        CheckCase{"source", {}, 1, true, {0, 0, 0}}, CheckCase{"source", {}, 2, false},
        CheckCase{"imgver", {}, 0, true, {0}}, CheckCase{"SetLevel", {}, 0, true, {0}},
        CheckCase{"srclock", {}, 0, true, {0}}, CheckCase{"delrec", {}, 0, false},
        CheckCase{"delrec", {5}, 0, true, {5, 1}}, CheckCase{"delrec", {5, 2, 1}, 0, false},
        CheckCase{"putsspr", {1, 2}, 1, true, {1, 2, 0}}, CheckCase{"putsspr", {1}, 1, false},
        CheckCase{"putsspr", {1, 2}, 0, false}, CheckCase{"pack", {}, 0, false},
        CheckCase{"pack", {1}, 0, true}, CheckCase{"pack", {1, 2}, 0, false},
        CheckCase{"transp", {}, 0, false}, CheckCase{"initmspr", {4}, 0, true},
        CheckCase{"setmspr", {}, 0, true}, CheckCase{"setmspr", {1, 2, 3}, 1, false},
        CheckCase{"putmspr", {1, 2}, 0, true}, CheckCase{"putmspr", {1}, 0, false},
        CheckCase{"addch", {1, 2, 3, 4, 5}, 0, true}, CheckCase{"addch", {1, 2, 3, 4}, 0, false},
        CheckCase{"setch", {65, 70, 0, 0, 8, 10, 2, 0, 4}, 0, true, {65, 70, 0, 0, 8, 10, 2, 0, 4, 0}},
        CheckCase{"setch", {1, 2, 3, 4, 5, 6, 7, 8}, 0, false},
        CheckCase{"putfnt", {}, 0, true, {1}}, CheckCase{"putfnt", {0}, 0, false},
        CheckCase{"initame", {1, 2, 3, 2, 4}, 1, true}, CheckCase{"initame", {1, 2, 3, 2}, 1, false},
        CheckCase{"initame", {1, 2, 3, 2, 4}, 0, false}, CheckCase{"setame", {1}, 0, false},
        CheckCase{"initamap", {1, 2, 3, 4}, 0, true}, CheckCase{"initamap", {1, 0, 3, 4}, 0, false},
        CheckCase{"setamap", {1, 2}, 1, true}, CheckCase{"setamap", {1}, 1, false},
        CheckCase{"putimt", {1, 2, 3}, 1, true, {1, 2, 3, 0}}, CheckCase{"putimt", {1, 2}, 1, false},
        CheckCase{"setpla", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, true},
        CheckCase{"setpla", {1, 1, 3, 4, 5, 6, 7, 8}, 0, true},
        CheckCase{"setpla", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, false},
        CheckCase{"setpla", {1, -1, 3, 4, 5, 6, 7, 8}, 0, false},
        CheckCase{"putbin", {}, 0, true, {1}}, CheckCase{"putjpg", {}, 0, true, {1}},
        CheckCase{"putwav", {}, 0, true, {1, 0}}, CheckCase{"putwav", {1, 2}, 0, true, {1, 2}},
        CheckCase{"stretch", {}, 0, true, {257, 257, 257}},
        CheckCase{"stretch", {0, 0x0302}, 0, true, {257, 0x0302, 257}},
        CheckCase{"zoom", {}, 0, true, {0, 0}}, CheckCase{"putspag", {7}, 0, true, {7, 0}},
        CheckCase{"setalib", {1, 2, 3, 4, 5, 6, 7, 8}, 2, true, {1, 2, 3, 4, 5, 6, 7, 8, 0}},
        CheckCase{"setalib", {1, 2, 3, 4, 5, 6, 7}, 2, false},
        CheckCase{"setalib", {1, 2, 3, 4, 5, 6, 7, 8}, 1, false},
        CheckCase{"inittspr", {}, 0, true, {3, 0}, 2}, CheckCase{"inittspr", {2, 1}, 1, true, {2, 1}, 1},
        CheckCase{"settspr", {}, 0, true, {0, 0, 0}, 2},
        CheckCase{"initdar", {0, 0, 1, 3, 1, 8}, 0, true, {20, 10, 1, 4, 1, 8}},
        CheckCase{"initdar", {5, 5, 1, 1, 0, 1}, 0, true, {5, 5, 1, 1, 0, 2}},
        CheckCase{"initdar", {5, 5, 0, 1, 0, 4}, 0, false}, CheckCase{"initdar", {5, 5, 1, 1, 1}, 0, false},
        CheckCase{"inituspr", {6}, 0, true, {6, 3}, 1}, CheckCase{"inituspr", {}, 1, false},
        CheckCase{"setuspr", {}, 0, true, {0, 0}, 1}, CheckCase{"bitpixel", {}, 0, true, {0}, 1},
        CheckCase{"setspag", {4, 5}, 1, true, {4, 5, 0, 0, 0, 1, 0, -1, 0}},
        CheckCase{"setspag", {4}, 1, false}, CheckCase{"setspag", {4, 5}, 0, false},
        CheckCase{"setzone", {1, 2, 3, 4, 5}, 0, true}, CheckCase{"setzone", {1, 2, 3, 4}, 0, false},
        CheckCase{"setsar", {}, 1, true}, CheckCase{"StartWave", {}, 0, false},
        CheckCase{"sprclust", {}, 0, true, {0, 0}}, CheckCase{"sprclust", {200, 55}, 0, true},
        CheckCase{"sprclust", {200, 56}, 0, false}, CheckCase{"sprclust", {256}, 0, false},
        CheckCase{"sprclust", {-1}, 0, false},
        CheckCase{"put3dx", {}, 0, true, {1, 0, 0, 0, 0}},
        CheckCase{"initribb", {}, 0, false}, CheckCase{"initribb", {1}, 0, true},
        CheckCase{"initribb", {28}, 0, true},
        // A ribbon of a type that holds no images is refused where it starts.
        CheckCase{"initribb", {2}, 0, false}, CheckCase{"initribb", {0}, 0, false},
        CheckCase{"HideBut", {}, 0, false}, CheckCase{"Time", {50}, 0, true},
        CheckCase{"ScrollTask", {1}, 0, true}, CheckCase{"initrspr", {}, 2, true, {0}},
        CheckCase{"initrspr", {}, 1, false}, CheckCase{"setrspr", {3, 3}, 0, true, {3, 3, -1}},
        CheckCase{"setrspr", {3, 3, 7}, 0, true, {3, 3, 7}}, CheckCase{"setrspr", {3}, 0, false},
        CheckCase{"putrspr", {}, 0, true, {0, 90, 49}}, CheckCase{"puttspr", {5}, 0, true, {5, 90, 49}},
        CheckCase{"inittask", {}, 1, true, {}, 1}, CheckCase{"inittask", {}, 0, false},
        CheckCase{"ShowBut", {2, 0, 0, 100, 200}, 0, true},
        CheckCase{"ShowBut", {1, 0, 0, 800, 10}, 0, false},
        CheckCase{"ShowBut", {1, 0, 0, -1, 10}, 0, false}, CheckCase{"ShowBut", {1, 0, 0, 1}, 0, false},
        CheckCase{"ShowSwitch", {1, 2, 3, 4}, 0, true, {1, 2, 3, 4, -1, -1, -1, -1}},
        CheckCase{"ShowSwitch", {1, 2, 3}, 0, false},
        CheckCase{"ShowObjectives", {1, 2, 799, 0}, 0, true},
        CheckCase{"ShowObjectives", {1, 2, 800, 0}, 0, false},
        CheckCase{"ShowTask", {1, 2, 3, 4}, 0, true, {1, 2, 3, 4, 0, -1}},
        CheckCase{"ShowTask", {1, 2, 3, 800}, 0, false},
        CheckCase{"ShowATask", {1, 2, 3, 4, 5, 6, 7}, 0, true, {1, 2, 3, 4, 5, 6, 7, 1, 0, 0, 0}},
        CheckCase{"ShowATask", {1, 2, 3, 4, 5, 6, -1}, 0, false},
        CheckCase{"ShowATask", {1, 2, 3, 4, 5, 6, 7, 1, 800}, 0, false},
        CheckCase{"ShowATask", {1, 2, 3, 4, 5, 6}, 0, false},
        CheckCase{"ShowTTask", {1, 2, 3, 4, 5, 6, 7}, 0, true, {1, 2, 3, 4, 5, 6, 7, 1, 0, 0}},
        CheckCase{"ShowTTask", {1, 2, 3, 4, 5, 6, 7, 1, 0, 800}, 0, false},
        CheckCase{"ShowAni", {1, 2, 3, 4}, 1, true, {1, 2, 3, 4, 1}},
        CheckCase{"ShowAni", {1, 2, 3, -1}, 1, false}, CheckCase{"ShowAni", {1, 2, 3, 4}, 0, false},
        CheckCase{"MoveAni", {1, 2, 3, 4, 5, 6, 7}, 1, true, {1, 2, 3, 4, 5, 6, 7, 1}},
        CheckCase{"MoveAni", {1, 2, 3, 4, 5, -6, 7}, 1, false},
        CheckCase{"ShowAniFrame", {1, 2, 3}, 1, true, {1, 2, 3, 0}},
        CheckCase{"ShowAniFrame", {1, 2, 3, -1}, 1, false},
        CheckCase{"SetColor", {255}, 0, true, {255, 0, 0, 0}},
        CheckCase{"BriefingWave", {1}, 0, true, {1}, 1}, CheckCase{"BriefingWave", {}, 1, false},
        CheckCase{"BriefingText", {1, 2}, 0, true, {1, 2, 1, 0}},
        CheckCase{"BriefingAni", {1, 2}, 0, true, {1, 2}, 1}, CheckCase{"BriefingAni", {1}, 1, false},
        CheckCase{"initsar", {}, 0, true, {20, 10}}, CheckCase{"inittsnd", {0, -5}, 0, true, {20, 10}},
        CheckCase{"initsar", {5, 7}, 0, true, {5, 7}}, CheckCase{"settsnd", {9999}, 0, true},
        CheckCase{"settsnd", {10000}, 0, false}, CheckCase{"settsnd", {0}, 0, false},
        CheckCase{"settsnd", {}, 1, false}));

// A keyword without a checker accepts any argument list, so nothing is refused before its handler
// runs.
TEST_F(Statements, SomeStatementsAcceptEveryList) {
  for (const char* k : {"close", "clearch", "initalib", "initbriefing", "initpla", "initspag", "setdar",
                        "putalib", "putamap", "putame", "putaobj", "putbriefing", "putdar", "putpla",
                        "putplt", "putribb", "putsar", "puttask", "puttsnd", "putuspr", "HideSwitch",
                        "HideObjectives", "HideTask", "SetDefControl", "BriefingStop", "inittmap",
                        "puttmap", "settmap", "#if"})
    EXPECT_EQ(stmt(k)->check, nullptr) << k;
}

TEST_F(Statements, ARefusedListIsReportedWithTheKeyword) {
  EXPECT_EQ(compile("\n\nsprclust(200, 56)\n"), 0);
  EXPECT_EQ(report().code, -125);
  EXPECT_EQ(reportText(), "sprclust");
  EXPECT_EQ(report().line, 3);
  EXPECT_EQ(compile("initribb(2)"), 0);
  EXPECT_EQ(report().code, -125);
  EXPECT_EQ(reportText(), "initribb");
}

// rpStmtResult turns a handler's result into a flag that says whether compiling goes on, and may
// fill the report. For example, setch with -4 stops with -147. initame with 0 stops with -146, and
// inittask adds its table text " TASK". RP_REPORTED stops without changing the report.
TEST_F(Statements, HandlerResultsByKindOfStatement) {
  struct Case {
    const char* keyword;
    int result;
    int goesOn;
    int code;
    const char* text;
  };
  for (const Case& c : {Case{"putspr", 1, 1, 0, ""}, Case{"putspr", 0, 0, 0, ""},
                        Case{"delrec", 7, 1, 0, ""}, Case{"create", 0, 0, 0, ""},
                        Case{"setch", 0, 1, 0, ""}, Case{"setch", 3, 1, 0, ""},
                        Case{"setch", -4, 0, -147, ""}, Case{"initame", 1, 1, 0, ""},
                        Case{"initame", 0, 0, -146, ""}, Case{"inittask", 0, 0, -146, " TASK"},
                        Case{"initbriefing", 0, 0, -146, " BRIEFING"}, Case{"pack", 0, 1, 0, ""},
                        Case{"setch", RP_REPORTED, 0, 0, ""}, Case{"Time", RP_REPORTED, 0, 0, ""}}) {
    // The report is reset for each case so that a code from an earlier case is not checked again.
    rpOptionsReset();
    rpSetQuietReport(true);
    EXPECT_EQ(rpStmtResult(*stmt(c.keyword), c.result), c.goesOn) << c.keyword << " " << c.result;
    EXPECT_EQ(report().code, c.code) << c.keyword << " " << c.result;
    EXPECT_EQ(reportText(), c.text) << c.keyword;
  }
  // The extra number of -147 is the handler's result.
  rpOptionsReset();
  ASSERT_EQ(rpStmtResult(*stmt("addch"), -9), 0);
  ASSERT_EQ(rptest::messages().size(), 1u);
  EXPECT_NE(rptest::messages()[0].find("Error writing to information array (-9)"), std::string::npos);
}

TEST_F(Statements, InertStatementsAreAcceptedAndDoNothing) {
  // Inert statements have no handler, yet the whole script compiles with no error.
  EXPECT_EQ(compile("inittmap(1) puttmap() settmap(\"x\")"), 1);
  EXPECT_EQ(report().code, 0);
}

TEST_F(Statements, SettingsKeepWhatTheyWereGiven) {
  // Settings are read back through their getters after the compile.
  ASSERT_EQ(compile("pack(257) transp(5) stretch(0, 0x0302) zoom(3) sprclust(10, 20) imgver(4)"), 1);
  EXPECT_EQ(rpPackGet(), 1);  // the low byte
  EXPECT_EQ(rpTranspGet(), 5);
  uint16_t third = 0;
  // The first two stretch values are packed into one 32-bit value, 0x0101 in the high half and
  // 0x0302 in the low half. The third comes back through the pointer.
  EXPECT_EQ(rpStretchGet(&third), 0x01010302u);
  EXPECT_EQ(third, 0x0101);
  EXPECT_EQ(rpZoomGetA(), 3);
  EXPECT_EQ(rpZoomGetB(), 0);
  EXPECT_EQ(rpSprClustGetA(), 10);
  EXPECT_EQ(rpSprClustGetB(), 20);
  EXPECT_EQ(rpImgVerGet(), 4);

  // In a second compile, stretch gets three non-zero values, and each one is kept as it was given.
  ASSERT_EQ(compile("stretch(0x0201, 0x0101, 0x0102)"), 1);
  EXPECT_EQ(rpStretchGet(&third), 0x02010101u);
  EXPECT_EQ(third, 0x0102);
  // pack and transp are not in this script, so after the reset between compiles they read 0.
  EXPECT_EQ(rpPackGet(), 0);  // a new compile starts from the defaults
  EXPECT_EQ(rpTranspGet(), 0);
}

// An 8-bit BMP file of the test palette.
std::string paletteBmp() {
  // A 2 by 2 picture of 8 bits per pixel. Its palette is written right after the 40-byte header.
  DibPtr d = kvtest::makeDib8(2, 2, {1, 2, 3, 4});
  unsigned char* h = dibBytes(d.get());
  kvtest::testPalette(h + 40);
  size_t size = static_cast<size_t>(dibSize(d.get()));
  std::string file(14, '\0');
  auto* f = reinterpret_cast<unsigned char*>(file.data());
  f[0] = 'B';
  f[1] = 'M';
  // The file size is the 14-byte file header plus the picture's bytes.
  kv::putU32(f + 2, static_cast<uint32_t>(14 + size));
  // The pixel data starts after the file header, the 40-byte info header and the 1024 palette
  // bytes, which are 256 entries of 4 bytes.
  kv::putU32(f + 10, 14 + 40 + 1024);
  file.append(reinterpret_cast<const char*>(h), size);
  return file;
}

// What the dispatch hook saw when inittmap ran: the depth, the colour count and the first 8
// palette bytes.
struct Seen {
  int depth = 0, colours = 0;
  std::vector<unsigned char> first;
};
// The hook is a lambda that captures nothing, so it passes its results out through this global.
Seen g_seen;

TEST_F(Statements, BitpixelSetsTheDepthAndThePalette) {
  kvtest::writeFile(file("pal.bmp"), paletteBmp());
  // The hook records state only at inittmap, so it sees what the bitpixel statement before it set.
  rpSetDispatchHook([](const RpArgs& a) {
    if (std::string(a.keyword) != "inittmap") return;
    g_seen.depth = rpBitPixelGet();
    const unsigned char* p = rpPaletteGet(&g_seen.colours);
    // Copies two four-byte palette entries when a palette exists, and nothing when rpPaletteGet
    // returns null.
    g_seen.first.assign(p, p + (p ? 8 : 0));
  });
  struct Case {
    std::string args;
    int depth, colours;
    std::vector<unsigned char> first;
  };
  // bitpixel(12) comes back as depth 8. The palette is loaded only when a file is given. The
  // depth-16 case shows the rounding: 254 becomes 255 and 7 becomes 8.
  for (const Case& c : {Case{"12", 8, 0, {}}, Case{"16", 16, 0, {}}, Case{"24", 24, 0, {}},
                        // An argument list is typed, not ordered: (path, 8) is (8, path).
                        Case{q(file("pal.bmp")) + ", 8", 8, 256, {0, 255, 0, 0, 1, 254, 7, 0}},
                        // At 16 bits the palette is rounded to 5 bits a component.
                        Case{"16, " + q(file("pal.bmp")), 16, 256, {0, 255, 0, 0, 1, 255, 8, 0}}}) {
    g_seen = Seen();
    ASSERT_EQ(compile("bitpixel(" + c.args + ") inittmap()"), 1) << c.args;
    EXPECT_EQ(g_seen.depth, c.depth) << c.args;
    EXPECT_EQ(g_seen.colours, c.colours) << c.args;
    EXPECT_EQ(g_seen.first, c.first) << c.args;
  }
  // A missing palette file fails the compile with -12, and the report text is the path.
  EXPECT_EQ(compile("bitpixel(8, " + q(file("none.bmp")) + ")"), 0);
  EXPECT_EQ(report().code, -12);
  EXPECT_EQ(reportText(), file("none.bmp"));
}

TEST_F(Statements, TheNameGenerator) {
  struct Case {
    const char* script;
    std::vector<std::string> names;
  };
  // name(prefix, digits, start, step): ("TILE", 3, 7, 2) counts 007, 009, 011, and a negative step
  // goes down to D-1. Without digits the bare prefix repeats. A 40-character prefix is cut to 31
  // characters so that "5" still fits in 32.
  for (const Case& c : {Case{"name(\"TILE\", 3, 7, 2)", {"TILE007", "TILE009", "TILE011"}},
                        Case{"name(\"SPR\", 3, 1)", {"SPR001", "SPR002", "SPR003"}},
                        Case{"name(\"BASE\")", {"BASE", "BASE"}},
                        Case{"name(\"D\", 2, 3, -2)", {"D03", "D01", "D-1"}},
                        Case{"", {"", ""}},
                        Case{"name(\"0123456789012345678901234567890123456789\", 1, 5)",
                             {"01234567890123456789012345678905"}}}) {
    ASSERT_EQ(compile(c.script), 1);
    // Each call to rpNameNext returns the next generated name.
    for (const std::string& n : c.names) EXPECT_EQ(rpNameNext(), n) << c.script;
  }
}

TEST_F(Statements, TheSourcePattern) {
  struct Case {
    const char* script;
    std::vector<std::string> paths;
  };
  // The number goes before the last dot of the file part. In "a/b.c/f" the dot sits in a folder,
  // so the digits are appended at the end. A number that needs more digits widens the name, as 9
  // to 10. srclock(1) keeps returning t1, and srclock(2) advances.
  for (const Case& c :
       {Case{"source(\"GFX\\\\TILE.BMP\", 2, 5, 1)",
             {"GFX\\TILE05.BMP", "GFX\\TILE05.BMP", "GFX\\TILE06.BMP", "GFX\\TILE06.BMP", "GFX\\TILE07.BMP"}},
        Case{"source(\"a/b.c/f\", 3)", {"a/b.c/f000", "a/b.c/f001"}},
        Case{"source(\"D:x.y.bmp\", 1, 9)", {"D:x.y9.bmp", "D:x.y10.bmp"}},
        Case{"source(\"A.BMP\")", {"A.BMP", "A.BMP"}},
        Case{"source(\"t.bmp\", 1, 1) srclock(1)", {"t1.bmp", "t1.bmp", "t1.bmp"}},
        Case{"source(\"t.bmp\", 1, 1) srclock(2)", {"t1.bmp", "t2.bmp"}},
        Case{"", {"", ""}}}) {
    ASSERT_EQ(compile(c.script), 1);
    for (const std::string& p : c.paths) EXPECT_EQ(rpSourceNext(), p) << c.script;
  }
}

TEST_F(Statements, LongNamesAndPatternsAreCutOrRefused) {
  const std::string long300(300, 'p');
  // A pattern without numbering is cut to 259 characters.
  ASSERT_EQ(compile("source(\"" + long300 + "\")"), 1);
  EXPECT_EQ(std::string(rpSourceNext()), long300.substr(0, 259));
  // A numbered path that no longer fits is no file name.
  ASSERT_EQ(compile("source(\"" + long300 + "\", 2)"), 1);
  EXPECT_EQ(rpSourceFile(), nullptr);
  EXPECT_EQ(report().code, -151);
  // With 100000 digits the source pattern produces only an empty path.
  ASSERT_EQ(compile("source(\"x\", 100000)"), 1);
  EXPECT_STREQ(rpSourceNext(), "");
}

}  // namespace
