/*
 * Reads, writes, deletes, lists and names the M_AOBJ records that hold AI arbiters and strategies.
 * Each public function runs its work inside excGuard under its own name, so a raised code is
 * reported and raised again. Listing goes through rdbAObjEnum. It calls addStrategy or addArbiter
 * for each record under a name prefix, and passes the filter state and the output list through the
 * user pointer. Loads and saves share the load and save templates and differ only in the unpack or
 * pack function they pass. When CreateArbList must check opponents, it builds the opponent list
 * first, and the arbiter callback then reads it.
 */
#include "ai/ai_aiobj.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/rdb/rdbaobj.h"
#include "platform/bytes.h"

namespace {

constexpr const char* kGroup = "OBJECTIVES";
constexpr const char* kArbiterPrefix = "AIBOSS";
// Numbers tried for a free record name.
constexpr int kLastNumber = 2147483631;

void requireDb(const cRdb32* db) {
  if (db == nullptr) EXC_THROW(ERR_PARAM);
}

// Players are numbered 0 to 7. Any other number raises ERR_PARAM before a name prefix is built
// from it.
void requirePlayer(int player) {
  if (player < 0 || player > 7) EXC_THROW(ERR_PARAM);
}

// At most `max` bytes of the text, the rest of the field zeros.
void copyField(char* field, size_t size, const std::string& text, size_t max) {
  // Zeroing the whole field first leaves every byte past the copied text NUL, so with max below
  // size the field always ends in a zero. For example, a 70-byte name put into the 64-byte name
  // field keeps 63 bytes and a terminating zero.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), max));
}

// A stored side mask of 0 is read as 1, so such an object still matches any filter that includes
// bit 0.
int32_t maskOf(int32_t stored) { return stored != 0 ? stored : 1; }

// Filter and destination for addStrategy, handed to it through rdbAObjEnum's user pointer. A key
// of 0 accepts any key, and a record passes only when its mask shares a bit with sideMask.
struct StgWalk {
  int key;
  int sideMask;
  AiStgList* list;
};

int addStrategy(RdbData data, uint32_t length, cRdb32*, const char* name, void* user) {
  auto* w = static_cast<StgWalk*>(user);
  // A record shorter than the fixed header cannot hold the fields read below, so it raises
  // ERR_INVDATA.
  if (length < PlrData::kHead) EXC_THROW(ERR_INVDATA);
  const unsigned char* h = data.data();
  // The key is stored in 16 bits and widened here. For example, with w->key 2, a record of key 2
  // and mask 6 passes a sideMask of 4 (6 & 4 = 4) but fails a sideMask of 1.
  int32_t key = kv::getI16(h + PlrData::kKey);
  int32_t mask = maskOf(kv::getI32(h + PlrData::kSideMask));
  if ((w->key == 0 || w->key == key) && (w->sideMask & mask) != 0) {
    AiStgListItem e;
    copyField(e.name, sizeof e.name, aiGetName(h + PlrData::kName, AI_NAME_SIZE), 63);
    copyField(e.shortName, sizeof e.shortName,
              aiGetName(h + PlrData::kShortName, PlrData::kShortNameSize), 11);
    copyField(e.recordName, sizeof e.recordName, name, 31);
    copyField(e.group, sizeof e.group, kGroup, 31);
    e.sideMask = mask;
    e.key = key;
    w->list->push_back(e);
  }
  // The callback returns 0 for kept and skipped records alike; it reports a bad record only by
  // raising.
  return 0;
}

// Destination for addArbiter. The opponents pointer is set only when CreateArbList was asked to
// check them.
struct ArbWalk {
  const AiStgList* opponents;  // null: no check
  AiStgList* list;
};

// Whether opponents with the keys 1, 2 and 3 share a side with the mask.
bool hasOpponents(const AiStgList& opponents, int32_t mask) {
  // Bit k is set for each key k from 1 to 3 found among the opponents that share a side. 0xE is
  // bits 1, 2 and 3 (2 + 4 + 8), so all three keys must appear. Opponents with only keys 1 and 3
  // give 0xA and fail.
  unsigned keys = 0;
  for (const AiStgListItem& o : opponents)
    if ((o.sideMask & mask) != 0 && o.key >= 1 && o.key <= 3) keys |= 1u << o.key;
  return keys == 0xE;
}

// "OBJECTIVES" for an arbiter record named AIBOSS alone or with the number 0, else
// "OBJECTIVES" + its number in three digits.
std::string groupOf(const char* recordName) {
  // The name comes from enumerating under the AIBOSS prefix, so its digits start right after those
  // six characters. For example, AIBOSS12 gives 12 and rdbNumName("OBJECTIVES", 3, 12). AIBOSS and
  // AIBOSSX have no digits, so they get the plain group.
  const char* digits = recordName + std::strlen(kArbiterPrefix);
  char* end = nullptr;
  long n = std::strtol(digits, &end, 10);
  if (end == digits || n == 0) return kGroup;
  // strtol returns a long that can be wider than int, and clamping keeps the cast below in range.
  n = std::max<long>(INT_MIN, std::min<long>(INT_MAX, n));
  return rdbNumName(kGroup, 3, static_cast<int>(n));
}

int addArbiter(RdbData data, uint32_t length, cRdb32*, const char* name, void* user) {
  auto* w = static_cast<ArbWalk*>(user);
  if (length < BossData::kHead) EXC_THROW(ERR_INVDATA);
  const unsigned char* h = data.data();
  int32_t mask = maskOf(kv::getI32(h + BossData::kSideMask));
  // Without an opponent list every arbiter is kept. With one, an arbiter whose mask does not reach
  // opponents of all three keys is skipped.
  if (w->opponents != nullptr && !hasOpponents(*w->opponents, mask)) return 0;
  AiStgListItem e;
  copyField(e.name, sizeof e.name, aiGetName(h + BossData::kName, AI_NAME_SIZE), 63);
  // Arbiters have no short name, so this field is all zeros.
  copyField(e.shortName, sizeof e.shortName, "", 11);
  copyField(e.recordName, sizeof e.recordName, name, 31);
  copyField(e.group, sizeof e.group, groupOf(name), 31);
  e.sideMask = mask;
  e.key = 0;
  w->list->push_back(e);
  return 0;
}

std::string freeName(cRdb32* db, const std::string& prefix) {
  // Numbers are tried from 0 upward with three-digit formatting, and the first name for which
  // RecChk gives nonzero is returned. Each number tried costs one RecChk call.
  for (int n = 0; n <= kLastNumber; ++n) {
    std::string name = rdbNumName(prefix.c_str(), 3, n);
    if (db->RecChk(M_AOBJ, name.c_str()) != 0) return name;
  }
  return {};
}

// The player takes one digit, so player 3 gives the STRATEG3 prefix that names such as STRATEG3007
// extend.
std::string strategPrefix(int player) { return rdbNumName("STRATEG", 1, player); }

// An arbiter or a strategy from its record; null when there is none.
template <class Unpack>
auto load(cRdb32* db, const char* recordName, Unpack unpack) -> decltype(unpack(nullptr, 0)) {
  // The return type is whatever the unpack function returns: a BossData pointer for BossDataUnpack
  // and a PlrData pointer for PlrDataUnpack.
  if (db == nullptr || recordName == nullptr) EXC_THROW(ERR_PARAM);
  RdbData raw = rdbAObjLoad(db, recordName, 0, 0);
  // An empty load result means there is no such record, and the caller gets null rather than an
  // error.
  if (!raw) return nullptr;
  return unpack(raw.data(), raw.size());
}

// Packs the event list, then the object with it, and stores the block.
template <class T, class Pack>
int save(cRdb32* db, const char* recordName, const T* obj, int method, Pack pack) {
  // An object without an event list, or whose head state is not AI_STATE_LIVE, is refused with
  // ERR_PARAM before anything is packed or written.
  if (db == nullptr || recordName == nullptr || obj == nullptr || !obj->events ||
      obj->head[T::kState] != AI_STATE_LIVE)
    EXC_THROW(ERR_PARAM);
  AiBlock block = pack(*obj, EventDataPack(*obj->events));
  // rdbAObjSave's result is returned unchanged, so its code reaches the caller through excGuard.
  return rdbAObjSave(db, recordName, block.data(), block.size(), method);
}

}  // namespace

std::unique_ptr<BossData> LoadBossEdit(cRdb32* db, const char* recordName) {
  return excGuard(EXC_HERE, "LoadBossEdit", [&] { return load(db, recordName, BossDataUnpack); });
}

int SaveBossEdit(cRdb32* db, const char* recordName, const BossData* arbiter, int method) {
  return excGuard(EXC_HERE, "SaveBossEdit",
                  [&] { return save(db, recordName, arbiter, method, BossDataPack); });
}

std::unique_ptr<PlrData> LoadPlrEdit(cRdb32* db, const char* recordName) {
  return excGuard(EXC_HERE, "LoadPlrEdit", [&] { return load(db, recordName, PlrDataUnpack); });
}

int SavePlrEdit(cRdb32* db, const char* recordName, const PlrData* strategy, int method) {
  return excGuard(EXC_HERE, "SavePlrEdit",
                  [&] { return save(db, recordName, strategy, method, PlrDataPack); });
}

int DelPlrEdit(cRdb32* db, const char* recordName) {
  return excGuard(EXC_HERE, "DelPlrEdit", [&] {
    if (db == nullptr || recordName == nullptr) EXC_THROW(ERR_PARAM);
    // RecDel's result is not checked, so the function returns 0 whenever both arguments are
    // non-null.
    db->RecDel(M_AOBJ, recordName);
    return 0;
  });
}

AiStgList CreateStgListByRoot(cRdb32* db, int key, const char* prefix, int sideMask) {
  return excGuard(EXC_HERE, "_CreateStgListByRoot", [&] {
    requireDb(db);
    AiStgList list;
    StgWalk w{key, sideMask, &list};
    // rdbAObjEnum calls addStrategy for each record under the prefix, and addStrategy appends the
    // matching ones to list in the order they are visited.
    rdbAObjEnum(db, prefix, addStrategy, 0, &w);
    return list;
  });
}

AiStgList CreateAssistantList(cRdb32* db, int key, int sideMask) {
  return excGuard(EXC_HERE, "CreateAssistantList",
                  [&] { return CreateStgListByRoot(db, key, "ASSISTANT", sideMask); });
}

AiStgList CreateOpponentList(cRdb32* db, int key, int sideMask) {
  return excGuard(EXC_HERE, "CreateOpponentList",
                  [&] { return CreateStgListByRoot(db, key, "OPPONENT", sideMask); });
}

AiStgList CreateStrategList(cRdb32* db, int player, int sideMask) {
  return excGuard(EXC_HERE, "CreateStrategList", [&] {
    requirePlayer(player);
    // Key 0 lets every key through, so only the player prefix and the side mask filter the
    // records.
    return CreateStgListByRoot(db, 0, strategPrefix(player).c_str(), sideMask);
  });
}

AiStgList CreateSaveStrategList(cRdb32* db, int player, int sideMask) {
  return excGuard(EXC_HERE, "CreateSaveStrategList", [&] {
    requirePlayer(player);
    // Saved strategies put a two-digit player number after AIPLAYER, where STRATEG uses one digit.
    return CreateStgListByRoot(db, 0, rdbNumName("AIPLAYER", 2, player).c_str(), sideMask);
  });
}

AiStgList CreateArbList(cRdb32* db, int checkOpponents) {
  return excGuard(EXC_HERE, "CreateArbList", [&] {
    requireDb(db);
    AiStgList list, opponents;
    // Key 0 and a mask of -1 (every bit set) gather every opponent record. That leaves the side
    // filtering to each arbiter's own mask inside hasOpponents.
    if (checkOpponents != 0) opponents = CreateOpponentList(db, 0, -1);
    // The pointer refers to the local opponent list, which lives until after the enumeration
    // below.
    ArbWalk w{checkOpponents != 0 ? &opponents : nullptr, &list};
    rdbAObjEnum(db, kArbiterPrefix, addArbiter, 0, &w);
    return list;
  });
}

std::string GetStrategNameDB(cRdb32* db, int player) {
  return excGuard(EXC_HERE, "GetStrategNameDB", [&] {
    requireDb(db);
    requirePlayer(player);
    return freeName(db, strategPrefix(player));
  });
}

std::string GetStrategName(int player, int number) {
  // Unlike GetStrategNameDB, this neither range-checks the player nor consults the database.
  return excGuard(EXC_HERE, "GetStrategName",
                  [&] { return rdbNumName(strategPrefix(player).c_str(), 3, number); });
}

std::string GetAssistantNameDB(cRdb32* db) {
  return excGuard(EXC_HERE, "GetAssistantNameDB", [&] {
    requireDb(db);
    return freeName(db, "ASSISTANT");
  });
}

std::string GetOpponentNameDB(cRdb32* db) {
  return excGuard(EXC_HERE, "GetOpponentNameDB", [&] {
    requireDb(db);
    return freeName(db, "OPPONENT");
  });
}
