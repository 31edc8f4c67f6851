// The AI objects of a media database as the mission editor uses them: loading an arbiter or a
// strategy record into a live object, saving one back packed, deleting, listing the strategies,
// assistants, opponents and arbiters a database holds, and making record names.
//
// Record names: strategies of player p (0-7) are "STRATEG" + p + a three-digit number
// (STRATEG3007), saved strategies of player p begin with "AIPLAYER" + two digits, assistants are
// "ASSISTANT" + three digits, opponents "OPPONENT" + three digits, arbiters begin with "AIBOSS",
// optionally followed by a number. All are M_AOBJ records.
//
// Every operation is guarded: a raised code frees what it holds, is reported when the program
// keeps reports, and is raised again. A null database or record name raises -52. A missing record
// is no error for the loads: they give null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_obj.h"
#include "lib/rdb/rdb.h"

// One entry of a list of strategies or arbiters.
struct AiStgListItem {
  char name[64];        // the object's name (at most 63 bytes)
  char shortName[12];   // the strategy's short name (at most 11 bytes); empty for arbiters
  char recordName[36];  // at most 31 bytes
  char group[32];       // the objectives group (at most 31 bytes)
  int32_t sideMask;     // the object's side mask, 0 read as 1
  int32_t key;          // the strategy's key; 0 for arbiters
};
static_assert(sizeof(AiStgListItem) == 152);
// In the database's key order (shorter names first).
using AiStgList = std::vector<AiStgListItem>;

std::unique_ptr<BossData> LoadBossEdit(cRdb32* db, const char* recordName);
// Packs the arbiter with its event list and stores it with the pack method. -52 for an arbiter
// that is missing or not live.
int SaveBossEdit(cRdb32* db, const char* recordName, const BossData* arbiter, int method);
std::unique_ptr<PlrData> LoadPlrEdit(cRdb32* db, const char* recordName);
int SavePlrEdit(cRdb32* db, const char* recordName, const PlrData* strategy, int method);
int DelPlrEdit(cRdb32* db, const char* recordName);

// The strategies whose record names begin with the prefix, whose key equals `key` (0: any) and
// whose side mask shares a bit with `sideMask`; their group is "OBJECTIVES".
AiStgList CreateStgListByRoot(cRdb32* db, int key, const char* prefix, int sideMask);
AiStgList CreateAssistantList(cRdb32* db, int key, int sideMask);
AiStgList CreateOpponentList(cRdb32* db, int key, int sideMask);
// Strategies of player 0-7 (else -52), any key.
AiStgList CreateStrategList(cRdb32* db, int player, int sideMask);
AiStgList CreateSaveStrategList(cRdb32* db, int player, int sideMask);
// The arbiters; with `checkOpponents`, only those that have opponents with the keys 1, 2 and 3
// among the opponents sharing a side with them.
AiStgList CreateArbList(cRdb32* db, int checkOpponents);

// The first record name of the kind, numbered from 0, that the database does not hold; empty
// when every number is taken. Player 0-7, else -52.
std::string GetStrategNameDB(cRdb32* db, int player);
std::string GetAssistantNameDB(cRdb32* db);
std::string GetOpponentNameDB(cRdb32* db);
// "STRATEG" + player + the three-digit number, unchecked.
std::string GetStrategName(int player, int number);
