// The AI language's token table and the lexer set up to read it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_tok.h"
#include "lib/str/lexcmp.h"
#include "tests/ai/lang/lang_util.h"

namespace {

using aitest::Lang;

// Every keyword of the language with its code, as the language defines them.
const std::pair<const char*, int> kKeywords[] = {
    {"break", 12}, {"case", 13}, {"continue", 20}, {"default", 21}, {"do", 24}, {"else", 25},
    {"for", 32}, {"goto", 33}, {"if", 35}, {"include", 36}, {"macro", 42}, {"PutString", 53},
    {"return", 56}, {"switch", 63}, {"while", 66}, {"_LEFT_AND_", 800}, {"_LEFT_OR_", 801},
    {"_IF_CLOSE_", 802}, {"_ELSE_CLOSE_", 803}, {"_averageint", 900}, {"_averagedbl", 901},
    {"_strtoint", 902}, {"_strtodbl", 903}, {"_inttostr", 904}, {"_dbltostr", 905},
    {"_inttodbl", 906}, {"_floor", 907}, {"_ceil", 908}, {"_strf", 909}, {"_isin3D", 910},
    {"_isin2D", 911}, {"#if", 950}, {"#else", 951}, {"#endif", 952}, {"#import", 953},
    {"#endimport", 954}, {"open", 1000}, {"create", 1001}, {"append", 1002}, {"close", 1003},
    {"pack", 1004}, {"name", 1005}, {"OpenStringTable", 1010}, {"CloseStringTable", 1011},
    {"OpenArbiter", 1020}, {"CloseArbiter", 1021}, {"OpenStrateg", 1030}, {"CloseStrateg", 1031},
    {"MainEnemy", 1032}, {"OffensiveStroke", 1033}, {"OpenTactic", 1050}, {"CloseTactic", 1051},
    {"OpenFleet", 1060}, {"CloseFleet", 1061}, {"PutInStaff", 1062}, {"CanChangeStaff", 1063},
    {"GatherRC", 1064}, {"HomePosition", 1065}, {"Patrol", 1066}, {"SetPatrolPoint", 1067},
    {"Raid", 1068}, {"GuardZones", 1069}, {"SetZone", 1070}, {"Help", 1071}, {"RepairStaff", 1072},
    {"Offensive", 1073}, {"Build", 1074}, {"OpenEvents", 1100}, {"CloseEvents", 1101},
    {"OpenVideoSection", 1200}, {"CloseVideoSection", 1201}, {"PlayVideo", 1202},
    {"OpenUpdateSection", 1203}, {"CloseUpdateSection", 1204}, {"SetUpdate", 1205}, {"Event", 1110},
    {"EventInput", 1111}, {"EventBriefing", 1112}, {"EventPlObjCreated", 1113},
    {"EventPlObjKilled", 1114}, {"EventPlObjLoaded", 1115}, {"EventPlObjUnLoaded", 1116},
    {"EventPlObjCaptured", 1117}, {"EventRCContCreated", 1118}, {"EventRCContKilled", 1119},
    {"EventRCContLoaded", 1120}, {"EventRCContUnLoaded", 1121}, {"EventRCContUsed", 1122},
    {"EventArtCreated", 1123}, {"EventArtKilled", 1124}, {"EventArtLoaded", 1125},
    {"EventArtUnLoaded", 1126}, {"EventRCFieldCreated", 1127}, {"EventRCFieldExhausted", 1128},
    {"EventRCFieldEngaged", 1129}, {"EventRCFieldFree", 1130}, {"EventMineCreated", 1131},
    {"EventMineKilled", 1132}, {"EventTechDevStart", 1133}, {"EventTechDevStop", 1134},
    {"EventTechAvailable", 1135}, {"EventTechDisable", 1136}, {"EventFCmdDone", 1137},
    {"EventInit", 1138}, {"EventDone", 1139}, {"EventPlObjAttacked", 1140}, {"ActNone", 1300},
    {"ActLockEvent", 1301}, {"ActOnEvent", 1302}, {"ActOffEvent", 1303}, {"ActSetVar", 1304},
    {"ActSetGlobVar", 1305}, {"ActSetParInt", 1306}, {"ActSetParStr", 1307}, {"ActOnTimer", 1320},
    {"ActOffTimer", 1321}, {"ActTimerOnScreen", 1322}, {"ActStringMess", 1330},
    {"ActStringInfo", 1331}, {"ActOutText", 1332}, {"ActOutString", 1333}, {"ActPlaySound", 1334},
    {"ActPlayBriefing", 1335}, {"ActHoleFOW", 1350}, {"ActOnFOW", 1351}, {"ActOffFOW", 1352},
    {"ActSetScreen", 1353}, {"ActSetCamera", 1354}, {"ActZoomIn", 1355}, {"ActZoomOut", 1356},
    {"ActZoomSet", 1357}, {"ActShowMapAction", 1358}, {"ActEndMiss", 1370}, {"ActNextMiss", 1371},
    {"ActTotalStatistics", 1372}, {"ActEpilogue", 1373}, {"ActVideo", 1374},
    {"ActAddObjective", 1375}, {"ActDelObjective", 1376}, {"ActClearObjectives", 1377},
    {"ActAddStrRes", 1378}, {"ActDelStrRes", 1379}, {"ActClearStrRes", 1380},
    {"ActSetFriend", 1381}, {"ActSetEnemy", 1382}, {"ActSetTeam", 1383}, {"ActLockInterface", 1384},
    {"ActUnLockInterface", 1385}, {"ActSetShareVis", 1386}, {"ActInitPlRC", 1400},
    {"ActInitTech", 1401}, {"ActInitDisGold", 1402}, {"ActCreateStartSet", 1403},
    {"ActSetPlRC", 1410}, {"ActSetDisGold", 1411}, {"ActSetSiliconPerCell", 1412},
    {"ActSaveMission", 1413}, {"ActSetName", 1420}, {"ActCreatePlObj", 1421},
    {"ActDelPlObjS", 1422}, {"ActDelPlObjEx", 1423}, {"ActCreateRCCont", 1424},
    {"ActDelRCCont", 1425}, {"ActCreateArt", 1426}, {"ActDelArt", 1427}, {"ActSetArtText", 1428},
    {"ActCreateRCField", 1429}, {"ActDelRCField", 1430}, {"ActSetRCFieldVol", 1431},
    {"ActCreateDest", 1432}, {"ActDelDest", 1433}, {"ActSetDestText", 1434},
    {"ActCreateMine", 1435}, {"ActDelMine", 1436}, {"ActSetParMine", 1437},
    {"ActTechDevDisable", 1450}, {"ActTechDevEnable", 1451}, {"ActTechDevRun", 1452},
    {"ActTechSet", 1453}, {"ActTechSetAll", 1454}, {"ActTScenDevRun", 1455},
    {"ActTScenDevStop", 1456}, {"ActTechDevDisableAll", 1457}, {"ActTechDevEnableAll", 1458},
    {"ActTechSetDepend", 1459}, {"ActExecTactic", 1460}, {"ActSParMainEnemy", 1461},
    {"ActSParOffensiveStroke", 1462}, {"ActObjSelectT", 1463}, {"ActObjSelectM", 1464},
    {"ActObjSelectN", 1465}, {"ActBldObj", 1480}, {"ActCreateFleet", 1500}, {"ActDelFleet", 1501},
    {"ActSelectFleet", 1502}, {"ActAddFleet", 1503}, {"ActLockFleet", 1504},
    {"ActUnLockFleet", 1505}, {"ActLinkFleet", 1506}, {"ActUnLinkFleet", 1507},
    {"ActFParRaid", 1508}, {"ActFParOffensive", 1509}, {"ActFParHelp", 1510},
    {"ActFParPutInStaff", 1511}, {"ActFParCleanStaff", 1512}, {"ActFParCanChangeStaff", 1513},
    {"ActFParGuardZones", 1514}, {"ActFParSetZone", 1515}, {"ActFParCleanZones", 1516},
    {"ActFCmdMove", 1517}, {"ActFCmdAttackT", 1518}, {"ActFCmdAttackZ", 1519},
    {"ActFCmdGuardF", 1520}, {"ActFParRepairStaff", 1521}, {"ActFParHomePosition", 1522},
    {"ActFParGatherRC", 1523}, {"ActFParPatrol", 1524}, {"ActFParSetPatrolPoint", 1525},
    {"ActFParCleanPatrolPoints", 1526}, {"ActFParBuild", 1527}, {"ActFCmdGatherRC", 1528},
    {"ActFCmdTeleport", 1529}, {"ActFCmdCapture", 1530}, {"ActFCmdLoad", 1531},
    {"ActFCmdUnLoad", 1532}, {"ActFCmdProduction", 1533}, {"ActFCmdMassWeaponHit", 1534},
    {"ActDebTechFast", 1900}, {"IsEventOn", 2000}, {"GetVar", 2001}, {"GetGlobVar", 2002},
    {"GetRnd", 2003}, {"GetParInt", 2004}, {"GetParStr", 2005}, {"GetStrRes", 2006},
    {"GetMyPlayer", 2007}, {"GetTime", 2010}, {"GetGameTime", 2012}, {"GetOwnTime", 2013},
    {"GetTimerTime", 2014}, {"GetMissDifficulty", 2020}, {"GetTeam", 2021}, {"IsEnemy", 2022},
    {"IsPlPresent", 2023}, {"IsTeamPresent", 2024}, {"IsTeamGame", 2025}, {"GetMissCond", 2026},
    {"GetCurrPl", 2027}, {"GetPlCiv", 2028}, {"IsShareVis", 2029}, {"GetPlObjT", 2030},
    {"GetPlObjM", 2031}, {"GetPlObjN", 2032}, {"GetPlObjLost", 2033}, {"GetPlObjKilled", 2034},
    {"GetPlObjBuilt", 2035}, {"GetPlRes", 2036}, {"GetRes", 2037}, {"GetRCCont", 2038},
    {"GetVolRCCont", 2039}, {"GetArt", 2040}, {"GetDest", 2041}, {"GetMine", 2042},
    {"GetRCField", 2043}, {"GetPlObjCost", 2044}, {"IsPlObjExist", 2060}, {"IsRCContExist", 2061},
    {"IsArtExist", 2062}, {"IsDestExist", 2063}, {"IsMineExist", 2064}, {"GetTechDevG", 2070},
    {"GetTechDevN", 2071}, {"GetTechMaxLev", 2072}, {"IsTechDev", 2073}, {"IsTechProcessing", 2074},
    {"IsTechCanDevG", 2075}, {"IsTechCanDevN", 2076}, {"GetTechCost", 2077}, {"GetFleetNum", 2090},
    {"GetFleetObjT", 2091}, {"GetFleetObjM", 2092}, {"GetFleetBehavior", 2093},
    {"GetFleetObjEx", 2094}, {"GetFleetVision", 2095}, {"IsFleetCanProduce", 2096},
    {"GetFleetMassWeaponReady", 2097}, {"GetPlName", 2120}, {"GetRCLevel", 2121},
    {"GetGoldLevel", 2122}, {"GetStartSetLevel", 2123}, {"GetTechStartLevel", 2124},
    {"GetTechMaxLevel", 2125},
};

// Codes are collected up to end of input, which is left out; a negative error code is kept as the
// last element so a test can see it, and the limit stops a lexer that never reaches the end.
std::vector<int> scanAll(Lexer& lx, size_t limit = 2000) {
  std::vector<int> out;
  for (size_t i = 0; i < limit; ++i) {
    int c = lx.Scan();
    if (c == AI_EOI || c < 0) {
      if (c < 0) out.push_back(c);
      break;
    }
    out.push_back(c);
  }
  return out;
}

TEST(AiTokenTable, HoldsEveryKeywordOnceInByteOrder) {
  // Both lists must be the same length before contents are compared, so a keyword missing from
  // either side fails here.
  ASSERT_EQ(std::size(kKeywords), size_t{kAiKeywordCount});
  // The table ends with one extra terminator entry that has null text and code 0.
  EXPECT_EQ(aiKeywords[kAiKeywordCount].text, nullptr);
  EXPECT_EQ(aiKeywords[kAiKeywordCount].code, 0);
  std::map<std::string, int> table;
  for (int k = 0; k < kAiKeywordCount; ++k) {
    ASSERT_NE(aiKeywords[k].text, nullptr) << k;
    // emplace keeps only the first of any repeated text, so a repeat would shrink the map and fail
    // the comparison below.
    table.emplace(aiKeywords[k].text, aiKeywords[k].code);
    // The lexer searches by halving with the case-sensitive compare.
    if (k > 0) {
      // Requiring strictly less also rules out equal neighbours; in byte order upper-case words
      // come before '_' words and both come before lower-case ones, so the order is not
      // alphabetical by letter.
      EXPECT_LT(lexCmpCase(aiKeywords[k - 1].text, aiKeywords[k].text), 0) << aiKeywords[k].text;
    }
  }
  std::map<std::string, int> expected(std::begin(kKeywords), std::end(kKeywords));
  EXPECT_EQ(table, expected);
  // The shared lex table must point at this keyword array and these operator tables, so the lexer
  // searches exactly the table checked above.
  const LexTable& t = aiLexTable();
  EXPECT_EQ(t.keywordCount, 292u);
  EXPECT_EQ(t.keywords, aiKeywords);
  EXPECT_EQ(t.ops1, lexAiOps1);
  EXPECT_EQ(t.ops2, lexAiOps2);
}

// Each keyword on its own line must scan to its code followed by an end-of-line token, and
// AiTokenText must give back its spelling.
TEST_F(Lang, EveryKeywordScansToItsCodeAndNamesIt) {
  std::vector<int> want;
  for (const auto& [word, code] : kKeywords) {
    // `include` and `macro` are directives the lexer acts on; they are checked below.
    if (code == 36 || code == 42) continue;
    want.push_back(code);
    want.push_back(AI_EOL);
    EXPECT_STREQ(AiTokenText(code), word);
  }
  std::string body;
  for (const auto& [word, code] : kKeywords)
    if (code != 36 && code != 42) body += std::string(word) + "\n";
  open(body);
  EXPECT_EQ(scanAll(lx), want);
  // Operators outside the keyword table also have texts, while AI_NAME has an empty text.
  EXPECT_STREQ(AiTokenText(AI_XOR), "^^");
  EXPECT_STREQ(AiTokenText(AI_NEG), "-");
  EXPECT_STREQ(AiTokenText(AI_NAME), "");
}

// Each snippet is compared with its full code list up to end of input; the last line gets an
// end-of-line token even without a newline.
TEST_F(Lang, SnippetsScanToTheirTokens) {
  struct Case {
    const char* text;
    std::vector<int> codes;
  };
  // "if" is a keyword only in lower case. ":=" is one token but ": =" is two. "^^" and "^" are
  // different codes. 1.5 and 3000000000 share one code and 0x1F and 0b101 share another. The
  // reserved-looking names in the last case all scan alike, whatever Kind would say of them. The
  // two-line block comment leaves a code between a and b, while a backslash before the newline
  // joins the two words.
  const Case cases[] = {
      {"if If", {AI_if, AI_NAME, AI_EOL}},
      {"a:=b", {AI_NAME, AI_RT_ASSIGN, AI_NAME, AI_EOL}},
      {"a: =b", {AI_NAME, AI_COLON, AI_ASSIGN, AI_NAME, AI_EOL}},
      {"x ^^ y ^ z", {AI_NAME, AI_XOR, AI_NAME, AI_BITXOR, AI_NAME, AI_EOL}},
      {"a&&b||c&d|e", {AI_NAME, AI_AND, AI_NAME, AI_OR, AI_NAME, AI_BITAND, AI_NAME, AI_BITOR, AI_NAME, AI_EOL}},
      {"a+=1;b-=2;c*=3;d/=4;e%=5", {34, 2, 37, 58, 34, 62, 37, 58, 34, 49, 37, 58, 34, 23, 37, 58, 34, 45, 37, 29}},
      {"== != <= >= < > ! ~ ? :", {30, 51, 40, 47, 39, 46, 50, 9, 19, 15, 29}},
      {"{ } [ ] ( ) , . ;", {6, 26, 38, 54, 41, 57, 16, 43, 58, 29}},
      {"#if (1)\n#else\n#endif", {950, 41, 37, 57, 29, 951, 29, 952, 29}},
      {"_strf(\"%d\", 3)", {909, 41, 60, 16, 37, 57, 29}},
      {"1.5 0x1F 0b101 3000000000", {55, 37, 37, 55, 29}},
      {"GetTime() OpenFleet ActNone _LEFT_AND_", {2010, 41, 57, 1060, 1300, 800, 29}},
      {"a // rest\nb /* in */ c", {34, 29, 34, 34, 29}},
      {"a /* two\nlines */ b", {34, 29, 34, 29}},
      {"a \\\nb", {34, 34, 29}},
      {"a\xB0" "b\xF5" "c", {34, 34, 34, 29}},
      {"_RT256 _PS4 _RT5", {34, 34, 34, 29}},
  };
  for (const Case& c : cases) {
    // Drops the previous snippet's source before the next one is opened.
    lx.Pop();
    open(c.text);
    EXPECT_EQ(scanAll(lx), c.codes) << c.text;
  }
}

TEST_F(Lang, TokenTextsKeepTheirCaseAndNameTheLineEnds) {
  open("Foo \"Bar\"\n");
  // End-of-line tokens and kept case on, comments skipped, includes and defines handled.
  EXPECT_EQ(lx.Options() & 0xFFF, uint32_t{LEX_OPT_EOL | LEX_OPT_KEEP_CASE | LEX_OPT_INCLUDE | LEX_OPT_DEFINE});
  EXPECT_EQ(lx.Scan(), AI_NAME);
  EXPECT_EQ(lx.Text(), "Foo");
  EXPECT_EQ(lx.Scan(), AI_STRING);
  // String gives the literal without its quotes.
  EXPECT_EQ(lx.String(), "Bar");
  EXPECT_EQ(lx.Scan(), AI_EOL);
  // AiFoundText names the line-end and end-of-input tokens in words instead of by their text.
  EXPECT_EQ(AiFoundText(lx, AI_EOL), "end of line");
  EXPECT_EQ(lx.Scan(), AI_EOI);
  EXPECT_EQ(AiFoundText(lx, AI_EOI), "end of file");
}

// A define line keeps its name as written: a name can be given a new value, removed, and a file
// of defines included twice.
TEST_F(Lang, MacrosCanBeRedefinedRemovedAndIncludedAgain) {
  write("defs.dfn", "macro LIMIT \"10\"\nmacro STEP LIMIT\n");
  // The defines file is included twice, around a redefinition of LIMIT, and the last define line
  // names LIMIT as its own value.
  open("include \"" + dir.file("defs.dfn") + "\"\nLIMIT STEP\n"
       "macro LIMIT \"20\"\nLIMIT\n"
       "include \"" + dir.file("defs.dfn") + "\"\nLIMIT STEP\n"
       "macro LIMIT LIMIT\nLIMIT\n");
  std::vector<std::string> texts;
  for (int c; (c = lx.Scan()) != AI_EOI;) {
    ASSERT_GE(c, 0);
    // Line ends are skipped, so only the texts after expansion are compared.
    if (c != AI_EOL) texts.push_back(lx.Text());
  }
  // The trace is 10 10 from the first include, 20 after the redefinition, 10 10 once the second
  // include sets LIMIT again, and the bare word LIMIT at the end, reached without an endless
  // expansion.
  EXPECT_EQ(texts, (std::vector<std::string>{"10", "10", "20", "10", "10", "LIMIT"}));
}

TEST_F(Lang, IncludeWithAnUnknownBracketNameNamesIt) {
  write("x.dfn", "Inside\n");
  open("include <[_typo]x.dfn>\nAfter\n");
  // An unknown bracket name makes Scan return a negative code, leaves the name in sym.ErrorName,
  // and opens no file, so the depth stays 0.
  EXPECT_EQ(lx.Scan(), -115);
  EXPECT_EQ(sym.ErrorName(), "_typo");
  EXPECT_EQ(lx.Depth(), 0u);

  // A known name reaches the file.
  lx.Pop();
  open("include <[_curr_path]x.dfn>\n");
  // Lexing continues inside the included file, so its first word is the first token.
  EXPECT_EQ(lx.Scan(), AI_NAME);
  EXPECT_EQ(lx.Text(), "Inside");
}

}  // namespace
