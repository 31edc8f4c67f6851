// The AI-script language: its token codes, its keyword table and the lexer set up to read it.
//
// Token codes are stored in compiled event code, so their values never change.
#pragma once

#include <cstdint>
#include <string>

#include "lib/lex/lex.h"

enum AiTok : int {
  // Operators and punctuation.
  AI_PLUS = 1,          // +
  AI_PLUS_SET = 2,      // +=
  AI_AND = 3,           // &&
  AI_ASSIGN = 4,        // =
  AI_RT_ASSIGN = 5,     // :=
  AI_LBRACE = 6,        // {
  AI_BITAND = 8,        // &
  AI_BITNOT = 9,        // ~
  AI_BITOR = 10,        // |
  AI_BITXOR = 11,       // ^
  AI_COLON = 15,        // :
  AI_COMMA = 16,        // ,
  AI_QUESTION = 19,     // ?
  AI_DIV = 22,          // /
  AI_DIV_SET = 23,      // /=
  AI_RBRACE = 26,       // }
  AI_EQ = 30,           // ==
  AI_BACKSLASH = 31,    // \ (a single backslash)
  AI_LBRACKET = 38,     // [
  AI_LT = 39,           // <
  AI_LE = 40,           // <=
  AI_LPAREN = 41,       // (
  AI_DOT = 43,          // .
  AI_MOD = 44,          // %
  AI_MOD_SET = 45,      // %=
  AI_GT = 46,           // >
  AI_GE = 47,           // >=
  AI_MUL = 48,          // *
  AI_MUL_SET = 49,      // *=
  AI_NOT = 50,          // !
  AI_NE = 51,           // !=
  AI_OR = 52,           // ||
  AI_RBRACKET = 54,     // ]
  AI_RPAREN = 57,       // )
  AI_SEMICOLON = 58,    // ;
  AI_MINUS = 61,        // -
  AI_MINUS_SET = 62,    // -=
  AI_NEG = 65,          // unary minus: never read, emitted by the expression parser
  AI_XOR = 67,          // ^^

  // What the lexer delivers for other things.
  AI_EOI = 28,          // end of input
  AI_EOL = 29,          // end of line
  AI_NAME = 34,
  AI_INT = 37,          // integer literal
  AI_REAL = 55,         // real literal
  AI_STRING = 60,       // string literal
  AI_NOTOKEN = 2126,    // a character that forms no token

  // Keywords.
  AI_break = 12,
  AI_case = 13,
  AI_continue = 20,
  AI_default = 21,
  AI_do = 24,
  AI_else = 25,
  AI_for = 32,
  AI_goto = 33,
  AI_if = 35,
  AI_include = 36,
  AI_macro = 42,
  AI_PutString = 53,
  AI_return = 56,
  AI_switch = 63,
  AI_while = 66,
  AI__LEFT_AND_ = 800,
  AI__LEFT_OR_ = 801,
  AI__IF_CLOSE_ = 802,
  AI__ELSE_CLOSE_ = 803,
  AI__averageint = 900,
  AI__averagedbl = 901,
  AI__strtoint = 902,
  AI__strtodbl = 903,
  AI__inttostr = 904,
  AI__dbltostr = 905,
  AI__inttodbl = 906,
  AI__floor = 907,
  AI__ceil = 908,
  AI__strf = 909,
  AI__isin3D = 910,
  AI__isin2D = 911,
  AI_PP_if = 950,
  AI_PP_else = 951,
  AI_PP_endif = 952,
  AI_PP_import = 953,
  AI_PP_endimport = 954,
  AI_open = 1000,
  AI_create = 1001,
  AI_append = 1002,
  AI_close = 1003,
  AI_pack = 1004,
  AI_name = 1005,
  AI_OpenStringTable = 1010,
  AI_CloseStringTable = 1011,
  AI_OpenArbiter = 1020,
  AI_CloseArbiter = 1021,
  AI_OpenStrateg = 1030,
  AI_CloseStrateg = 1031,
  AI_MainEnemy = 1032,
  AI_OffensiveStroke = 1033,
  AI_OpenTactic = 1050,
  AI_CloseTactic = 1051,
  AI_OpenFleet = 1060,
  AI_CloseFleet = 1061,
  AI_PutInStaff = 1062,
  AI_CanChangeStaff = 1063,
  AI_GatherRC = 1064,
  AI_HomePosition = 1065,
  AI_Patrol = 1066,
  AI_SetPatrolPoint = 1067,
  AI_Raid = 1068,
  AI_GuardZones = 1069,
  AI_SetZone = 1070,
  AI_Help = 1071,
  AI_RepairStaff = 1072,
  AI_Offensive = 1073,
  AI_Build = 1074,
  AI_OpenEvents = 1100,
  AI_CloseEvents = 1101,
  AI_Event = 1110,
  AI_EventInput = 1111,
  AI_EventBriefing = 1112,
  AI_EventPlObjCreated = 1113,
  AI_EventPlObjKilled = 1114,
  AI_EventPlObjLoaded = 1115,
  AI_EventPlObjUnLoaded = 1116,
  AI_EventPlObjCaptured = 1117,
  AI_EventRCContCreated = 1118,
  AI_EventRCContKilled = 1119,
  AI_EventRCContLoaded = 1120,
  AI_EventRCContUnLoaded = 1121,
  AI_EventRCContUsed = 1122,
  AI_EventArtCreated = 1123,
  AI_EventArtKilled = 1124,
  AI_EventArtLoaded = 1125,
  AI_EventArtUnLoaded = 1126,
  AI_EventRCFieldCreated = 1127,
  AI_EventRCFieldExhausted = 1128,
  AI_EventRCFieldEngaged = 1129,
  AI_EventRCFieldFree = 1130,
  AI_EventMineCreated = 1131,
  AI_EventMineKilled = 1132,
  AI_EventTechDevStart = 1133,
  AI_EventTechDevStop = 1134,
  AI_EventTechAvailable = 1135,
  AI_EventTechDisable = 1136,
  AI_EventFCmdDone = 1137,
  AI_EventInit = 1138,
  AI_EventDone = 1139,
  AI_EventPlObjAttacked = 1140,
  AI_OpenVideoSection = 1200,
  AI_CloseVideoSection = 1201,
  AI_PlayVideo = 1202,
  AI_OpenUpdateSection = 1203,
  AI_CloseUpdateSection = 1204,
  AI_SetUpdate = 1205,
  AI_ActNone = 1300,
  AI_ActLockEvent = 1301,
  AI_ActOnEvent = 1302,
  AI_ActOffEvent = 1303,
  AI_ActSetVar = 1304,
  AI_ActSetGlobVar = 1305,
  AI_ActSetParInt = 1306,
  AI_ActSetParStr = 1307,
  AI_ActOnTimer = 1320,
  AI_ActOffTimer = 1321,
  AI_ActTimerOnScreen = 1322,
  AI_ActStringMess = 1330,
  AI_ActStringInfo = 1331,
  AI_ActOutText = 1332,
  AI_ActOutString = 1333,
  AI_ActPlaySound = 1334,
  AI_ActPlayBriefing = 1335,
  AI_ActHoleFOW = 1350,
  AI_ActOnFOW = 1351,
  AI_ActOffFOW = 1352,
  AI_ActSetScreen = 1353,
  AI_ActSetCamera = 1354,
  AI_ActZoomIn = 1355,
  AI_ActZoomOut = 1356,
  AI_ActZoomSet = 1357,
  AI_ActShowMapAction = 1358,
  AI_ActEndMiss = 1370,
  AI_ActNextMiss = 1371,
  AI_ActTotalStatistics = 1372,
  AI_ActEpilogue = 1373,
  AI_ActVideo = 1374,
  AI_ActAddObjective = 1375,
  AI_ActDelObjective = 1376,
  AI_ActClearObjectives = 1377,
  AI_ActAddStrRes = 1378,
  AI_ActDelStrRes = 1379,
  AI_ActClearStrRes = 1380,
  AI_ActSetFriend = 1381,
  AI_ActSetEnemy = 1382,
  AI_ActSetTeam = 1383,
  AI_ActLockInterface = 1384,
  AI_ActUnLockInterface = 1385,
  AI_ActSetShareVis = 1386,
  AI_ActInitPlRC = 1400,
  AI_ActInitTech = 1401,
  AI_ActInitDisGold = 1402,
  AI_ActCreateStartSet = 1403,
  AI_ActSetPlRC = 1410,
  AI_ActSetDisGold = 1411,
  AI_ActSetSiliconPerCell = 1412,
  AI_ActSaveMission = 1413,
  AI_ActSetName = 1420,
  AI_ActCreatePlObj = 1421,
  AI_ActDelPlObjS = 1422,
  AI_ActDelPlObjEx = 1423,
  AI_ActCreateRCCont = 1424,
  AI_ActDelRCCont = 1425,
  AI_ActCreateArt = 1426,
  AI_ActDelArt = 1427,
  AI_ActSetArtText = 1428,
  AI_ActCreateRCField = 1429,
  AI_ActDelRCField = 1430,
  AI_ActSetRCFieldVol = 1431,
  AI_ActCreateDest = 1432,
  AI_ActDelDest = 1433,
  AI_ActSetDestText = 1434,
  AI_ActCreateMine = 1435,
  AI_ActDelMine = 1436,
  AI_ActSetParMine = 1437,
  AI_ActTechDevDisable = 1450,
  AI_ActTechDevEnable = 1451,
  AI_ActTechDevRun = 1452,
  AI_ActTechSet = 1453,
  AI_ActTechSetAll = 1454,
  AI_ActTScenDevRun = 1455,
  AI_ActTScenDevStop = 1456,
  AI_ActTechDevDisableAll = 1457,
  AI_ActTechDevEnableAll = 1458,
  AI_ActTechSetDepend = 1459,
  AI_ActExecTactic = 1460,
  AI_ActSParMainEnemy = 1461,
  AI_ActSParOffensiveStroke = 1462,
  AI_ActObjSelectT = 1463,
  AI_ActObjSelectM = 1464,
  AI_ActObjSelectN = 1465,
  AI_ActBldObj = 1480,
  AI_ActCreateFleet = 1500,
  AI_ActDelFleet = 1501,
  AI_ActSelectFleet = 1502,
  AI_ActAddFleet = 1503,
  AI_ActLockFleet = 1504,
  AI_ActUnLockFleet = 1505,
  AI_ActLinkFleet = 1506,
  AI_ActUnLinkFleet = 1507,
  AI_ActFParRaid = 1508,
  AI_ActFParOffensive = 1509,
  AI_ActFParHelp = 1510,
  AI_ActFParPutInStaff = 1511,
  AI_ActFParCleanStaff = 1512,
  AI_ActFParCanChangeStaff = 1513,
  AI_ActFParGuardZones = 1514,
  AI_ActFParSetZone = 1515,
  AI_ActFParCleanZones = 1516,
  AI_ActFCmdMove = 1517,
  AI_ActFCmdAttackT = 1518,
  AI_ActFCmdAttackZ = 1519,
  AI_ActFCmdGuardF = 1520,
  AI_ActFParRepairStaff = 1521,
  AI_ActFParHomePosition = 1522,
  AI_ActFParGatherRC = 1523,
  AI_ActFParPatrol = 1524,
  AI_ActFParSetPatrolPoint = 1525,
  AI_ActFParCleanPatrolPoints = 1526,
  AI_ActFParBuild = 1527,
  AI_ActFCmdGatherRC = 1528,
  AI_ActFCmdTeleport = 1529,
  AI_ActFCmdCapture = 1530,
  AI_ActFCmdLoad = 1531,
  AI_ActFCmdUnLoad = 1532,
  AI_ActFCmdProduction = 1533,
  AI_ActFCmdMassWeaponHit = 1534,
  AI_ActDebTechFast = 1900,
  AI_IsEventOn = 2000,
  AI_GetVar = 2001,
  AI_GetGlobVar = 2002,
  AI_GetRnd = 2003,
  AI_GetParInt = 2004,
  AI_GetParStr = 2005,
  AI_GetStrRes = 2006,
  AI_GetMyPlayer = 2007,
  AI_GetTime = 2010,
  AI_GetGameTime = 2012,
  AI_GetOwnTime = 2013,
  AI_GetTimerTime = 2014,
  AI_GetMissDifficulty = 2020,
  AI_GetTeam = 2021,
  AI_IsEnemy = 2022,
  AI_IsPlPresent = 2023,
  AI_IsTeamPresent = 2024,
  AI_IsTeamGame = 2025,
  AI_GetMissCond = 2026,
  AI_GetCurrPl = 2027,
  AI_GetPlCiv = 2028,
  AI_IsShareVis = 2029,
  AI_GetPlObjT = 2030,
  AI_GetPlObjM = 2031,
  AI_GetPlObjN = 2032,
  AI_GetPlObjLost = 2033,
  AI_GetPlObjKilled = 2034,
  AI_GetPlObjBuilt = 2035,
  AI_GetPlRes = 2036,
  AI_GetRes = 2037,
  AI_GetRCCont = 2038,
  AI_GetVolRCCont = 2039,
  AI_GetArt = 2040,
  AI_GetDest = 2041,
  AI_GetMine = 2042,
  AI_GetRCField = 2043,
  AI_GetPlObjCost = 2044,
  AI_IsPlObjExist = 2060,
  AI_IsRCContExist = 2061,
  AI_IsArtExist = 2062,
  AI_IsDestExist = 2063,
  AI_IsMineExist = 2064,
  AI_GetTechDevG = 2070,
  AI_GetTechDevN = 2071,
  AI_GetTechMaxLev = 2072,
  AI_IsTechDev = 2073,
  AI_IsTechProcessing = 2074,
  AI_IsTechCanDevG = 2075,
  AI_IsTechCanDevN = 2076,
  AI_GetTechCost = 2077,
  AI_GetFleetNum = 2090,
  AI_GetFleetObjT = 2091,
  AI_GetFleetObjM = 2092,
  AI_GetFleetBehavior = 2093,
  AI_GetFleetObjEx = 2094,
  AI_GetFleetVision = 2095,
  AI_IsFleetCanProduce = 2096,
  AI_GetFleetMassWeaponReady = 2097,
  AI_GetPlName = 2120,
  AI_GetRCLevel = 2121,
  AI_GetGoldLevel = 2122,
  AI_GetStartSetLevel = 2123,
  AI_GetTechStartLevel = 2124,
  AI_GetTechMaxLevel = 2125,
};

// The first and last query token, and the range of built-ins evaluated while compiling.
constexpr int kAiFirstQuery = AI_IsEventOn, kAiLastQuery = AI_GetTechMaxLevel;
constexpr int kAiFirstIntrinsic = AI__averageint, kAiLastIntrinsic = AI__isin2D;

// The keyword table: kAiKeywordCount pairs sorted by the bytes of their texts (the order of the
// case-sensitive compare), then a pair of nulls.
constexpr int kAiKeywordCount = 292;
extern const LexWord aiKeywords[kAiKeywordCount + 1];

// The language description handed to the lexer.
const LexTable& aiLexTable();

// Makes `lexer` read the AI language: its table, case-sensitive keywords, end-of-line tokens and
// token texts as written, comments skipped. A push resets the options, so this comes after the
// script was pushed.
void AiLexConfigure(Lexer& lexer);

// The text of a keyword or operator ("-" for the unary minus), or "".
const char* AiTokenText(int code);

// How a message names the token just read: its text, or the texts that stand for the end of a
// line and the end of the input.
std::string AiFoundText(const Lexer& lexer, int code);
