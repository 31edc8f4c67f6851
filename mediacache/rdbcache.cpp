// The media cache: a loader and a free function per media type, the entries in load order and
// an exact index over them.
#include "mediacache/rdbcache.h"

#include <functional>
#include <string_view>

#include "lib/exc/exc.h"
#include "mediacache/rdbload.h"
#include "mediacache/rdbspr.h"

namespace {

// Each handler sets either raw, for types kept as record data that the entry's RdbData owns, or
// load plus free, for types built as heap objects that the cache deletes.
struct Handler {
  // Record data: the loader gives the record.
  RdbData (*raw)(cRdb32* db, int type, const char* name, int flags, int raise);
  // Objects: the loader gives the object, `free` frees it.
  void* (*load)(cRdb32* db, int type, const char* name, int32_t key, int flags, int raise,
                int extra1, const int* extra2);
  void (*free)(void* object);
};

// Turns a typed delete into the untyped free a Handler holds. T must be the type that the paired
// loader's smart pointer released.
template <class T>
void deleteObject(void* object) {
  delete static_cast<T*>(object);
}

RdbData rawAny(cRdb32* db, int, const char* name, int flags, int raise) {
  return rdbAnyLoad(db, name, flags, raise);
}
RdbData rawImage(cRdb32* db, int type, const char* name, int flags, int raise) {
  return rdbGet(db, type, name, flags, raise);
}
RdbData rawWav(cRdb32* db, int, const char* name, int flags, int raise) {
  return rdbWavLoad(db, name, flags, raise);
}

// Each object adapter takes ownership out of its loader's smart pointer with release(). From then
// on the object is freed only through the handler's free.
void* loadSSpr(cRdb32* db, int, const char* name, int32_t, int flags, int raise, int,
               const int*) {
  return rdbSSprLoad(db, name, flags, raise).release();
}
void* loadMSpr(cRdb32* db, int, const char* name, int32_t key, int flags, int raise, int,
               const int*) {
  return rdbMSprLoad(db, name, static_cast<uint32_t>(key), flags, raise).release();
}
void* loadImt(cRdb32* db, int, const char* name, int32_t, int flags, int raise, int n,
              const int* numbers) {
  return rdbImtLoad(db, name, flags, n, numbers, raise).release();
}
void* loadTSpr(cRdb32* db, int type, const char* name, int32_t, int flags, int raise, int,
               const int*) {
  return rdbTSprLoad(db, name, type, flags, raise).release();
}
void* loadUSpr(cRdb32* db, int, const char* name, int32_t, int flags, int raise, int,
               const int*) {
  return rdbUSprLoad(db, name, flags, raise).release();
}
void* loadQSpr(cRdb32* db, int, const char* name, int32_t, int flags, int raise, int,
               const int*) {
  return rdbQSprLoad(db, name, flags, raise).release();
}
void* loadQmt(cRdb32* db, int, const char* name, int32_t key, int flags, int raise, int,
              const int*) {
  return rdbQmtLoad(db, name, key, flags, raise).release();
}

// The dispatch table; null for a type without loader.
const Handler* handlerOf(int type) {
  static const Handler any{rawAny, nullptr, nullptr};
  static const Handler image{rawImage, nullptr, nullptr};
  static const Handler wav{rawWav, nullptr, nullptr};
  static const Handler sspr{nullptr, loadSSpr, deleteObject<RdbSSpr>};
  static const Handler mspr{nullptr, loadMSpr, deleteObject<RdbMSpr>};
  static const Handler imt{nullptr, loadImt, deleteObject<RdbImt>};
  static const Handler tspr{nullptr, loadTSpr, deleteObject<RdbTSpr>};
  static const Handler uspr{nullptr, loadUSpr, deleteObject<RdbUSpr>};
  static const Handler qspr{nullptr, loadQSpr, deleteObject<RdbQSpr>};
  static const Handler qmt{nullptr, loadQmt, deleteObject<RdbQmt>};
  // M_TSPR and M_RSPR share one loader, which receives the type and picks the record layout from
  // it.
  switch (type) {
    case M_ANY: return &any;
    case M_BMP: case M_PCX: case M_GIF: case M_SPR: case M_BMT: case M_MSK: case M_TMSK:
    case M_PIC: return &image;
    case M_WAV: return &wav;
    case M_SSPR: return &sspr;
    case M_MSPR: return &mspr;
    case M_IMT: return &imt;
    case M_TSPR: case M_RSPR: return &tspr;
    case M_USPR: return &uspr;
    case M_QSPR: return &qspr;
    case M_QMT: return &qmt;
    default: return nullptr;
  }
}

// Only M_MSPR and M_QMT tell objects apart by key. keyOf folds every other type's key to 0, so
// (M_SSPR, "a", 7) and (M_SSPR, "a", 3) hash and compare as the same entry.
bool keyCounts(int type) { return type == M_MSPR || type == M_QMT; }

int32_t keyOf(int type, int32_t key) { return keyCounts(type) ? key : 0; }

// Packs the type into bits 32..39 and the effective key into the low 32 bits, multiplies that word
// by a fixed constant and XORs it into the name hash. Entries differing only in type or key
// therefore land in different slots.
size_t hashOf(int type, int32_t key, std::string_view name) {
  const size_t h = std::hash<std::string_view>{}(name);
  return h ^ ((size_t{static_cast<uint8_t>(type)} << 32 | static_cast<uint32_t>(keyOf(type, key))) *
              0x9E3779B97F4A7C15ull);
}

// The type must fit both the uint8_t the entry stores and the 8 bits hashOf packs, hence 0..255.
bool validArgs(const RdbCache* cache, int type, const char* name) {
  return cache != nullptr && name != nullptr && type >= 0 && type <= 255;
}

// Linear probing from hash & mask. Entries are never removed, so an empty slot ends the search,
// and the half-full rule guarantees one exists. The stored hash is compared first to skip most
// string comparisons.
RdbCacheEntry* lookup(const RdbCache* cache, int type, const char* name, int32_t key) {
  if (cache->slots.empty()) return nullptr;
  const std::string_view n(name);
  const size_t h = hashOf(type, key, n), mask = cache->slots.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const RdbCache::Slot& s = cache->slots[i];
    if (s.entry == nullptr) return nullptr;
    if (s.hash == h && s.entry->type == type && keyOf(type, s.entry->key) == keyOf(type, key) &&
        s.entry->name == n)
      return s.entry;
  }
}

// Assumes a power-of-two table with a free slot, which reserveSlot provides. Duplicates are not
// checked; callers place only keys that lookup missed.
void place(std::vector<RdbCache::Slot>& slots, size_t hash, RdbCacheEntry* e) {
  const size_t mask = slots.size() - 1;
  size_t i = hash & mask;
  while (slots[i].entry != nullptr) i = (i + 1) & mask;
  slots[i] = {hash, e};
}

// Room for one more entry in the index, the table doubled when it would pass half full.
void reserveSlot(RdbCache* cache) {
  // With 31 entries, want is 64, so a 64-slot table already has room. At 32 entries want becomes
  // 66, and 64 doubles to 128.
  const size_t want = 2 * (cache->entries.size() + 1);
  if (cache->slots.size() >= want) return;
  size_t size = cache->slots.empty() ? 64 : cache->slots.size();
  while (size < want) size *= 2;
  std::vector<RdbCache::Slot> bigger(size, RdbCache::Slot{0, nullptr});
  // Entries are rehashed by their stored hash, so names are not hashed again.
  for (const RdbCache::Slot& s : cache->slots)
    if (s.entry != nullptr) place(bigger, s.hash, s.entry);
  cache->slots.swap(bigger);
}

}  // namespace

// Record-data entries release their data through the RdbData member when the unique_ptr deletes
// them. Only object types need the handler's free.
RdbCache::~RdbCache() {
  for (auto& e : entries) {
    const Handler* h = handlerOf(e->type);
    if (e->object != nullptr && h != nullptr && h->free != nullptr) h->free(e->object);
  }
}

RdbCache* rdbCacheCreate(cRdb32* db) {
  return excGuard(EXC_HERE, "rdbCacheCreate", [&]() -> RdbCache* {
    if (db == nullptr) EXC_THROW(ERR_PARAM);
    auto cache = std::make_unique<RdbCache>();
    cache->db = db;
    cache->entries.reserve(20);
    return cache.release();
  });
}

// A miss loads through the type's handler and keeps the key of this first request. A load giving
// null caches nothing, so the same name is loaded again next time.
void* rdbCacheGet(RdbCache* cache, int type, const char* name, int32_t key, int flags, int raise,
                  int extra1, const int* extra2) {
  // A hit raises nothing: it is answered before the guard is set up.
  if (validArgs(cache, type, name)) {
    if (RdbCacheEntry* e = lookup(cache, type, name, key)) {
      ++e->refs;
      return e->object;
    }
  }
  return excGuard(EXC_HERE, "rdbCacheGet", [&]() -> void* {
    if (!validArgs(cache, type, name)) EXC_THROW(ERR_PARAM);
    const Handler* h = handlerOf(type);
    if (h == nullptr) EXC_THROW(ERR_PARAM);
    auto entry = std::make_unique<RdbCacheEntry>();
    // Until the entry is in the cache, a raise frees what was loaded.
    std::unique_ptr<void, void (*)(void*)> object(nullptr, h->free);
    if (h->raw != nullptr) {
      entry->raw = h->raw(cache->db, type, name, flags, raise);
      if (!entry->raw) return nullptr;
      // For record data, the handed-out pointer is the RdbData's own bytes. The entry's raw member
      // keeps them alive for as long as callers use the object.
      entry->object = const_cast<unsigned char*>(entry->raw.data());
      entry->size = entry->raw.size();
    } else {
      object.reset(h->load(cache->db, type, name, key, flags, raise, extra1, extra2));
      if (!object) return nullptr;
      entry->object = object.get();
    }
    entry->type = static_cast<uint8_t>(type);
    entry->name = name;
    entry->key = key;
    entry->refs = 1;
    entry->index = static_cast<int32_t>(cache->entries.size());
    // Room first, so that nothing can fail once the entry is in.
    cache->entries.reserve(cache->entries.size() + 1);
    reserveSlot(cache);
    RdbCacheEntry* e = entry.get();
    // The hash is taken over e->name, the entry's own copy, which lookup later compares against.
    place(cache->slots, hashOf(type, key, e->name), e);
    cache->entries.push_back(std::move(entry));
    // Ownership passes to the entry only now, after the last step that could raise. Released any
    // earlier, a raise during insertion would lose the object without freeing it.
    object.release();
    return e->object;
  });
}

void* rdbCacheFind(RdbCache* cache, int type, const char* name, int32_t key,
                   RdbCacheEntry** entry, int* index) {
  // The out arguments are reset before validation, so even a raising call leaves them null and -1.
  // Unlike rdbCacheGet, a hit here does not add to refs.
  return excGuard(EXC_HERE, "rdbCacheFind", [&]() -> void* {
    if (entry != nullptr) *entry = nullptr;
    if (index != nullptr) *index = -1;
    if (!validArgs(cache, type, name)) EXC_THROW(ERR_PARAM);
    RdbCacheEntry* e = lookup(cache, type, name, key);
    if (e == nullptr) return nullptr;
    if (entry != nullptr) *entry = e;
    if (index != nullptr) *index = e->index;
    return e->object;
  });
}

void rdbCacheFreeObj(RdbCache* cache, int type, void** object) {
  excGuard(EXC_HERE, "rdbCacheFreeObj", [&] {
    if (cache == nullptr || object == nullptr) EXC_THROW(ERR_PARAM);
    if (*object == nullptr) return;
    // Unknown types are ignored. Record-data types, which have no free, give the pointer to the
    // database's RecMemFree.
    const Handler* h = handlerOf(type);
    if (h == nullptr) return;
    if (h->free != nullptr) {
      h->free(*object);
      *object = nullptr;
    } else {
      cache->db->RecMemFree(*object);
    }
  });
}

void rdbCacheDestroy(RdbCache** cache) {
  // A null pointer-to-pointer is ignored. Deleting runs ~RdbCache, which frees the object types
  // before the entries themselves go.
  if (cache == nullptr) return;
  delete *cache;
  *cache = nullptr;
}
