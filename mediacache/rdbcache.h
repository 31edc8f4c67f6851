// RdbCache: the loaded media objects of one database, each loaded on its first request and
// handed out again on every later one, until the cache is destroyed.
//
// An object is known by its media type and its whole record name (compared byte for byte), and
// for two types also by a key: the direction mask for M_MSPR and the item type for M_QMT; the
// key of other types is not compared. Objects belong to the cache: callers use them until the
// cache is destroyed, which must happen before the database closes. The cache is used by one
// thread.
//
// Objects by media type:
//   M_ANY                        record data (rdbAnyLoad)
//   M_BMP, M_PCX, M_GIF, M_SPR,  record data (rdbGet)
//   M_BMT, M_MSK, M_TMSK, M_PIC
//   M_WAV                        sound data (rdbWavLoad)
//   M_SSPR                       RdbSSpr
//   M_MSPR                       RdbMSpr of the key's directions
//   M_IMT                        RdbImt (the two extra arguments are its n and number list)
//   M_TSPR, M_RSPR               RdbTSpr
//   M_USPR                       RdbUSpr
//   M_QSPR                       RdbQSpr of the M_SPR record of that name
//   M_QMT                        RdbQmt of the ribbon of the key's item type
// Any other type raises -52.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"

struct RdbCacheEntry {
  // What a hit touches (the name it compares, the count, the object) shares a cache line.
  std::string name;
  int32_t refs = 0;   // 1 when loaded, +1 for every later request
  void* object = nullptr;
  uint8_t type = 0;
  int32_t key = -1;   // as first requested; compared for M_MSPR and M_QMT only
  uint32_t size = 0;  // record data: its length in bytes; objects: 0
  int32_t index = 0;  // place in load order
  RdbData raw;        // record data: what holds it
};

struct RdbCache {
  RdbCache() = default;
  ~RdbCache();
  RdbCache(const RdbCache&) = delete;
  RdbCache& operator=(const RdbCache&) = delete;

  cRdb32* db = nullptr;
  // The entries in load order; they never move.
  std::vector<std::unique_ptr<RdbCacheEntry>> entries;
  // The exact index: open addressing over a power-of-two table at most half full, each slot the
  // hash of (type, the key where it counts, the name) and its entry (null: empty). A hit reads a
  // slot and the entry it names.
  struct Slot {
    size_t hash;
    RdbCacheEntry* entry;
  };
  std::vector<Slot> slots;
};

// A new cache on the database (not owned); a null database raises -52.
RdbCache* rdbCacheCreate(cRdb32* db);
// The object of (type, name, key): counted when the cache holds it, else loaded with the flags
// and raise and kept. A missing record with raise 0 gives null and keeps nothing, so the next
// request tries again. extra1 and extra2 are rdbImtLoad's n and number list, ignored by other
// types. A null cache or name raises -52, a type without loader -52.
void* rdbCacheGet(RdbCache* cache, int type, const char* name, int32_t key, int flags, int raise,
                  int extra1 = 0, const int* extra2 = nullptr);
// The object of (type, name, key) if the cache holds it, else null; its entry and index go to
// the out arguments when given (null and -1 when there is none).
void* rdbCacheFind(RdbCache* cache, int type, const char* name, int32_t key,
                   RdbCacheEntry** entry, int* index);
// Frees one object of that type as the cache would and nulls the variable; for objects that
// were never given to the cache (record data through the cache's database).
void rdbCacheFreeObj(RdbCache* cache, int type, void** object);
// Frees every object, then the cache, and nulls the variable.
void rdbCacheDestroy(RdbCache** cache);
