// Argument tables of the built-ins and queries.
#include "ai/ai_args.h"

#include "ai/ai_tok.h"

namespace {

// One row of kCounts: a token and the number of arguments it takes.
struct ArgCount {
  int token;
  int count;
};

// AiArgClass searches this table linearly, and a token missing from it counts as unknown and gets
// -1.
constexpr ArgCount kCounts[] = {
    {AI_GetMyPlayer, 0}, {AI_GetTime, 0}, {AI_GetGameTime, 0}, {AI_GetMissDifficulty, 0},
    {AI_IsTeamGame, 0}, {AI_GetCurrPl, 0}, {AI_IsShareVis, 0}, {AI_GetRCLevel, 0},
    {AI_GetGoldLevel, 0}, {AI_GetStartSetLevel, 0}, {AI_GetTechStartLevel, 0},
    {AI_GetTechMaxLevel, 0},

    {AI__LEFT_AND_, 1}, {AI__LEFT_OR_, 1}, {AI__averageint, 1}, {AI__averagedbl, 1},
    {AI__strtoint, 1}, {AI__strtodbl, 1}, {AI__inttodbl, 1}, {AI__floor, 1}, {AI__ceil, 1},
    {AI_GetGlobVar, 1}, {AI_GetParInt, 1}, {AI_GetParStr, 1}, {AI_GetStrRes, 1},
    {AI_GetOwnTime, 1}, {AI_GetTimerTime, 1}, {AI_GetTeam, 1}, {AI_IsPlPresent, 1},
    {AI_IsTeamPresent, 1}, {AI_GetMissCond, 1}, {AI_GetPlCiv, 1}, {AI_GetTechDevG, 1},
    {AI_GetTechDevN, 1}, {AI_GetTechMaxLev, 1}, {AI_GetPlName, 1},

    {AI__inttostr, 2}, {AI__dbltostr, 2}, {AI__strf, 2}, {AI_IsEventOn, 2}, {AI_GetVar, 2},
    {AI_GetRnd, 2}, {AI_IsEnemy, 2}, {AI_IsTechProcessing, 2}, {AI_GetTechCost, 2},
    {AI_GetFleetBehavior, 2},

    {AI_GetPlObjLost, 3}, {AI_GetPlObjKilled, 3}, {AI_GetPlObjBuilt, 3}, {AI_GetPlRes, 3},
    {AI_GetPlObjCost, 3}, {AI_IsTechDev, 3}, {AI_IsTechCanDevG, 3}, {AI_IsTechCanDevN, 3},
    {AI_GetFleetNum, 3}, {AI_IsFleetCanProduce, 3},

    {AI_GetFleetObjT, 4}, {AI_GetFleetObjM, 4},
    {AI_IsArtExist, 5}, {AI_IsDestExist, 5},
    {AI__isin2D, 6}, {AI_IsPlObjExist, 6}, {AI_IsRCContExist, 6}, {AI_IsMineExist, 6},
    {AI_GetFleetMassWeaponReady, 6},
    {AI_GetRes, 7}, {AI_GetRCField, 7},
    {AI_GetArt, 8}, {AI_GetDest, 8}, {AI_GetFleetVision, 8},
    {AI__isin3D, 9},
    {AI_GetPlObjT, 10}, {AI_GetPlObjM, 10}, {AI_GetPlObjN, 10}, {AI_GetRCCont, 10},
    {AI_GetVolRCCont, 10},
    {AI_GetMine, 11},
    {AI_GetFleetObjEx, 12},
};

// A default: an integer, or the empty string.
constexpr int kEmpty = 0x7FFFFFFF;  // stands for the empty-string item in the lists below
// AiArgDefault checks for kNone and kEmpty before it takes a value as an integer, so neither can
// serve as an integer default.
constexpr int kNone = 0x7FFFFFFE;   // no default
constexpr int kBig = 0x3FFFFFFF;

// Defaults of one token by argument position 0-11. Twelve entries match the largest argument count
// in kCounts.
struct Defaults {
  int token;
  int values[12];  // by argument index; kNone where there is none
};

// The short names keep the rows aligned, and both macros are undefined right after the table.
#define N kNone
#define T kEmpty
// For example, AI_GetRes gives the integer -1 at index 4 and has no default at index 0, and
// AI_GetRCCont gives the empty string at index 3.
constexpr Defaults kDefaults[] = {
    {AI__inttostr, {N, 10, N, N, N, N, N, N, N, N, N, N}},
    {AI__dbltostr, {N, 5, N, N, N, N, N, N, N, N, N, N}},
    {AI__isin3D, {N, N, N, N, N, N, 1, 1, 1, N, N, N}},
    {AI__isin2D, {N, N, N, N, 1, 1, N, N, N, N, N, N}},
    {AI_GetPlObjT, {N, N, N, -1, 0, 0, 0, -1, -1, -1, N, N}},
    {AI_GetPlObjM, {N, N, N, -1, 0, 0, 0, -1, -1, -1, N, N}},
    {AI_GetPlObjN, {N, N, N, -1, 0, 0, 0, -1, -1, -1, N, N}},
    {AI_GetRes, {N, 0, 0, 0, -1, -1, -1, N, N, N, N, N}},
    {AI_GetRCField, {N, 0, 0, 0, -1, -1, -1, N, N, N, N, N}},
    {AI_GetRCCont, {N, N, 0, T, 0, 0, 0, -1, -1, -1, N, N}},
    {AI_GetVolRCCont, {N, N, 0, T, 0, 0, 0, -1, -1, -1, N, N}},
    {AI_GetArt, {0, T, 0, 0, 0, -1, -1, -1, N, N, N, N}},
    {AI_GetDest, {-1, T, 0, 0, 0, -1, -1, -1, N, N, N, N}},
    {AI_GetMine, {N, -1, 0, -1, T, 0, 0, 0, -1, -1, -1, N}},
    {AI_IsPlObjExist, {N, N, 0, 0, 0, 0, N, N, N, N, N, N}},
    {AI_IsRCContExist, {N, N, 0, 0, 0, 0, N, N, N, N, N, N}},
    {AI_IsMineExist, {N, N, 0, 0, 0, 0, N, N, N, N, N, N}},
    {AI_IsArtExist, {N, 0, 0, 0, 0, N, N, N, N, N, N, N}},
    {AI_IsDestExist, {N, 0, 0, 0, 0, N, N, N, N, N, N, N}},
    {AI_IsTechDev, {N, N, 1, N, N, N, N, N, N, N, N, N}},
    {AI_IsTechCanDevG, {N, N, 1, N, N, N, N, N, N, N, N, N}},
    {AI_IsTechCanDevN, {N, N, 1, N, N, N, N, N, N, N, N, N}},
    {AI_GetTechCost, {N, 1, N, N, N, N, N, N, N, N, N, N}},
    {AI_GetFleetNum, {N, N, T, N, N, N, N, N, N, N, N, N}},
    {AI_GetFleetObjT, {N, N, N, -1, N, N, N, N, N, N, N, N}},
    {AI_GetFleetObjM, {N, N, kBig, -1, N, N, N, N, N, N, N, N}},
    {AI_GetFleetObjEx, {N, N, kBig, 0, -1, T, 0, 0, 0, -1, -1, -1}},
    {AI_GetFleetVision, {N, N, N, N, kBig, 0, -1, T, N, N, N, N}},
};
#undef N
#undef T

}  // namespace

int AiArgClass(int token) {
  // The first row with the token wins. For example, AI__isin3D gives 9, and an operator token
  // absent from the table gives -1.
  for (const ArgCount& a : kCounts)
    if (a.token == token) return a.count;
  return -1;
}

int AiArgIsVariadic(int token) {
  // For these three tokens, the count in kCounts is the fewest arguments they accept, which
  // matches the evaluator's atLeast checks of 1, 1 and 2.
  return token == AI__averageint || token == AI__averagedbl || token == AI__strf ? 1 : 0;
}

int AiIsIntrinsic(int token) {
  // The intrinsics form one contiguous token range, and both ends count.
  return token >= kAiFirstIntrinsic && token <= kAiLastIntrinsic ? 1 : 0;
}

int AiArgDefault(int token, int index, ErcItem* out) {
  // An index outside 0-11 cannot address a row, so it has no default.
  if (index < 0 || index >= 12) return 0;
  for (const Defaults& d : kDefaults) {
    if (d.token != token) continue;
    int v = d.values[index];
    if (v == kNone) return 0;
    // out may be null when the caller only asks whether a default exists. For example,
    // AI__inttostr at index 1 gives the integer item 10.
    if (out != nullptr) *out = v == kEmpty ? ErcItem::ofPair(ERC_STR, 0, 0) : ErcItem::ofInt(ERC_INT, v);
    return 1;
  }
  // A token without a row has no defaults at all.
  return 0;
}
