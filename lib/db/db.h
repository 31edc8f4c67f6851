// DbFile: a database as a pair of files, the data heap (.NVD) and its b-tree index (.NVX).
//
// While a pair is open for writing, an undo journal (.NVJ) beside it keeps what the pair held at
// the last flush: a process that dies in the middle of a change leaves a pair that the next open
// puts back to that state. The journal is removed at close.
#pragma once

#include <cstdint>
#include <string>

#include "lib/db/bt.h"
#include "lib/fmm/fmap.h"
#include "lib/fmm/fmjournal.h"

enum : int { DB_READ = 1, DB_CREATE = 2, DB_WRITE = 3 };

struct DbFile {
  BtTree* index = nullptr;
  FMap* heap = nullptr;
  FMapJournal* journal = nullptr;
  uint32_t prefetched = 0;  // the leaf whose records' data was last asked for ahead
};

// The path with the extension `ext` ("NVX", "NVD", ...): a path ending in .NVX or .NVD (any
// case) has that extension replaced, any other path gets it appended. A lower-case extension
// stays lower case.
std::string dbPath(const char* path, const char* ext);

// mode DB_READ opens both files read-only (the heap unmapped with FMAP_UNMAPPED in `flags`),
// DB_CREATE creates both, DB_WRITE opens both read-write. `lock` asks for the mutexes that let
// several threads share the pair.
DbFile* dbFileInit(const char* path, const BtKeyType* keyType, int duplicates, int mode, int lock,
                   uint32_t flags);
// The same with both paths given (the journal goes beside the index): for callers that found the
// files on disk themselves, whose names may differ in case.
DbFile* dbFileInitPair(const char* indexPath, const char* heapPath, const BtKeyType* keyType,
                       int duplicates, int mode, int lock, uint32_t flags);
DbFile* dbCreate(const char* path, const BtKeyType* keyType, int lock);
// Creates the pair only when neither file exists; half a pair raises -5.
DbFile* dbOpenOrCreate(const char* path, const BtKeyType* keyType, int lock);
DbFile* dbOpen(const char* path, const BtKeyType* keyType, uint32_t flags);
bool dbExists(const char* path);
int dbClose(DbFile* db);
// A checkpoint: what the pair holds now survives the process dying.
int dbFlush(DbFile* db);

// Stores `length` bytes in a new heap block and indexes it under `key` (null: unindexed block).
int32_t dbRecPut(DbFile* db, void* key, const void* data, uint32_t length);
// Stores `length` bytes under `key`, replacing a record of an equal key without ever losing it:
// the data goes into a new block first, then the index entry is pointed at it (its stored key
// rewritten in place, or inserted when there was none), and only then is the old block freed. A
// failure before that leaves the old record as it was; a key whose old block is damaged is
// refused (-5) before anything changes. Returns the new data offset.
int32_t dbRecReplace(DbFile* db, void* key, const void* data, uint32_t length);
// Data offset of the record (-4 missing); with `dst`, its first `length` bytes are read (-1 when
// the block does not hold them).
int32_t dbRecGet(DbFile* db, void* key, void* dst, uint32_t length);
int32_t dbRecGetNext(DbFile* db, void* keyBuffer, void* dst, uint32_t length);
int32_t dbRecGetPrev(DbFile* db, void* keyBuffer, void* dst, uint32_t length);
int dbRecDel(DbFile* db, void* key);
int32_t dbDataRead(FMap* heap, int32_t offset, void* dst, uint32_t length);
bool dbIsMapped(const DbFile* db, const void* address);

namespace db_internal {
// Puts a pair back to its last checkpoint when a writer died with it open. Returns 1 when it did.
int recover(const std::string& indexPath, const std::string& heapPath);
}  // namespace db_internal
