// DbFile: a database as a pair of files, the data heap (.NVD) and its b-tree index (.NVX).
//
// While a pair is open for writing, a journal (.NVJ) beside it carries every flush into the files
// (see fmjournal.h): a process that dies at any moment, or a power cut, leaves the pair as it
// was at its last flush. A flush or close returns once what it wrote is on the disk; a sync
// that fails fails it (-18 for a full disk, the system's error otherwise) and leaves the
// journal. The journal is removed at close.
//
// Every open takes the pair's locks first (index, then heap: exclusive for a writer, shared for a
// reader) and decides only then what the files hold: a journal whose last flush did not reach
// the files is written into them under exclusive locks before anyone reads them, so no opener
// ever sees half a change; a refused lock is 32. A pair whose creation never finished (its
// journal says so, or both files are empty) counts as not existing: DB_CREATE and
// DB_OPEN_OR_CREATE create it afresh, the other modes raise 2. Before the journal, an open
// finishes a replacement of the whole pair that was interrupted (see dbreplace.h), and once the
// pair is open it removes what such a replacement left beside it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "lib/db/bt.h"
#include "lib/fmm/fmap.h"
#include "lib/fmm/fmjournal.h"

// DB_OPEN_OR_CREATE: DB_WRITE when the pair exists, else DB_CREATE; a pair of which one file
// is missing or empty while the other holds data is damaged (-5), never created over.
enum : int { DB_READ = 1, DB_CREATE = 2, DB_WRITE = 3, DB_OPEN_OR_CREATE = 4 };

struct DbFile {
  BtTree* index = nullptr;
  FMap* heap = nullptr;
  FMapJournal* journal = nullptr;
  uint32_t prefetched = 0;  // the leaf whose records' data was last asked for ahead
  int lockIndex = -1, lockHeap = -1;  // the pair's locks, held until it is closed
  // How many keys hold each data offset, so that a change never frees a block another key still
  // holds (a damaged pair may cross-link two keys). Built by the first change that would free a
  // block, kept by every change after it.
  std::unordered_map<uint32_t, uint32_t> owners;
  bool ownersBuilt = false;
};

// The path with the extension `ext` ("NVX", "NVD", ...): a path ending in .NVX or .NVD (any
// case) has that extension replaced, any other path gets it appended. A lower-case extension
// stays lower case.
std::string dbPath(const char* path, const char* ext);

// mode DB_READ opens both files read-only (the heap unmapped with FMAP_UNMAPPED in `flags`),
// DB_CREATE creates both (emptying an existing pair), DB_WRITE opens both read-write,
// DB_OPEN_OR_CREATE one or the other. `lock` asks for the mutexes that let
// several threads share the pair.
DbFile* dbFileInit(const char* path, const BtKeyType* keyType, int duplicates, int mode, int lock,
                   uint32_t flags);
// The same with both paths given (the journal goes beside the index): for callers that found the
// files on disk themselves, whose names may differ in case.
DbFile* dbFileInitPair(const char* indexPath, const char* heapPath, const BtKeyType* keyType,
                       int duplicates, int mode, int lock, uint32_t flags);
DbFile* dbCreate(const char* path, const BtKeyType* keyType, int lock);
// Creates the pair only when it does not exist; half a pair raises -5.
DbFile* dbOpenOrCreate(const char* path, const BtKeyType* keyType, int lock);
DbFile* dbOpen(const char* path, const BtKeyType* keyType, uint32_t flags);
bool dbExists(const char* path);
// Flushes, removes the journal and closes: 0, or the first code of a failed step (the files
// are closed all the same).
int dbClose(DbFile* db);
// A checkpoint: what the pair holds now survives the process dying and a power cut.
int dbFlush(DbFile* db);

// Stores `length` bytes in a new heap block and indexes it under `key` (null: unindexed block).
int32_t dbRecPut(DbFile* db, void* key, const void* data, uint32_t length);
// Stores `length` bytes under `key`, replacing a record of an equal key without ever losing it:
// the data goes into a new block first, then the index entry is pointed at it (its stored key
// rewritten in place, or inserted when there was none), and only then is the old block freed. A
// failure before that leaves the old record as it was; a key whose old block is damaged is
// refused (-5) before anything changes, as is one whose old block another key holds too (a
// cross-linked pair): freeing it would lose that key's record. Returns the new data offset. With `writeBehind`, the
// heap may keep the new bytes in memory for a while (see FMap::pending): until the next
// read of the heap, its flush or its close, its view need not show them.
int32_t dbRecReplace(DbFile* db, void* key, const void* data, uint32_t length,
                     bool writeBehind = false);
// Data offset of the record (-4 missing); with `dst`, its first `length` bytes are read (-1 when
// the block does not hold them).
int32_t dbRecGet(DbFile* db, void* key, void* dst, uint32_t length);
int32_t dbRecGetNext(DbFile* db, void* keyBuffer, void* dst, uint32_t length);
int32_t dbRecGetPrev(DbFile* db, void* keyBuffer, void* dst, uint32_t length);
// Deletes the key and frees its block: 0, or -4 when missing; -5 (nothing changes) when the
// block is damaged or another key holds it too.
int dbRecDel(DbFile* db, void* key);
int32_t dbDataRead(FMap* heap, int32_t offset, void* dst, uint32_t length);
// Checks the whole pair: the index (btCheck), the heap (fmemCheck), and that every key holds the
// data of a block in use that no other key holds. 0, or -5 with the first fault in `why`.
int dbCheck(DbFile* db, std::string* why = nullptr);
bool dbIsMapped(const DbFile* db, const void* address);

// The full text for the user of the last refusal of a pair on the calling thread: an unfinished
// replacement beside it that cannot be read, is of a version this program does not know, or can
// no longer be finished. It names the intent file, says what is wrong and which files to keep and
// which to remove. Empty when the last open of a pair on this thread (or replacement of one) was
// not refused; each open clears it first.
std::string DbLastRefusal();

namespace db_internal {
// The locks of a pair for reading, taken as every reader takes them: shared, after a journal
// left by a writer that died was written into the files. A pair whose creation never finished
// raises 2. With `heapOptional` a missing heap is no error (an index on its own).
struct ReadLock {
  int index = -1, heap = -1;
  bool keepIntent = false;  // an intent beside the pair waits for an open that can finish it
  ReadLock() = default;
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;
  ~ReadLock();
};
void lockForReading(ReadLock& lock, const std::string& indexPath, const std::string& heapPath,
                    bool heapOptional);
// Test seam: called each time a reader has let go of the exclusive locks it finished a
// replacement under, before it takes its shared ones again (null: nothing).
void setReaderRelock(void (*fn)());
// Test seam: called as a compaction begins, before it takes the pair's locks (null: nothing).
void setBeforeCompaction(void (*fn)());
}  // namespace db_internal
