// The undo journal of a writable database pair.
//
// The heap and the index are changed in place inside their mapped views, so a process that dies
// half-way through an operation (killed, crashed, exited without closing) would leave a tree or a
// free list half rewritten, and the system may write any changed page of a view to the disk at
// any moment. Before a page that held committed data is changed for the first time since the
// last checkpoint, the journal, a file of its own beside the pair, gets a copy of it: of it and
// of the other pages of its 64 KiB group not saved yet, in one write appended after the last,
// synced to the disk before the page changes. A checkpoint (flush, close) syncs the files, then
// empties the journal with one store and syncs it (a close removes it instead and syncs its
// folder). The next opener of the pair, holding the pair's locks, finds a journal that is not
// empty and writes the saved pages back, so the pair is exactly as it was at the last
// checkpoint, whether the process died or the machine lost power.
//
// The journal also marks a pair whose creation has not finished: until both files are whole,
// the pair counts as not existing, and the next opener that may create it creates it afresh.
//
// Journal file (little-endian): 0 magic "NVJL", 4 version 3, 8 u64 epoch, 16 u32 page size, 20 u32
// state (1: the pair's creation is unfinished), 24..63 zero. Entries follow at 64, one after the
// other: {u32 file id, u32 length, u64 offset}, the saved bytes padded to 8, then {u64 epoch,
// u64 offset, u64 checksum}. An entry counts only when its closing epoch is the head's and its
// checksum (of the whole entry) holds: a checkpoint raises the head's epoch, an entry cut short
// by the process dying never closes, and one that a power cut left in part never sums up.
// Versions 2 (entries closed without the checksum) and 1 (a count of committed bytes at 8,
// entries without the closing part) are read too.
#pragma once

#include <cstdint>

struct FMap;
struct FMapJournal;

enum : uint32_t {
  FMAP_JOURNAL_CREATING = 1,  // state: the pair's files are not whole yet
};

// Journal bytes that one touch of a small range can take: a group of pages and its entries.
constexpr uint64_t FMAP_JOURNAL_TOUCH_MAX = (64u << 10) + 1024;

// What fmapJournalProbe finds.
enum : int {
  FMAP_JOURNAL_HOT = 1,         // saved pages wait to be written back into the files
  FMAP_JOURNAL_UNFINISHED = 2,  // a creation of the pair never finished
};

// Creates (or takes over and empties) the journal at `path` with the given state, holding an
// exclusive lock on it. The caller holds the pair's locks. `flags` may hold FMAP_LOCKED.
// `isNew` tells whether the file was created. Nothing is synced yet.
FMapJournal* fmapJournalCreate(const char* path, uint32_t flags, uint32_t state = 0,
                               bool* isNew = nullptr);
// Attaches a writable map as file `id` (an index into the descriptors given to replay). What the
// map holds now counts as committed.
int fmapJournalAttach(FMapJournal* j, FMap* fm, uint32_t id);
// Checkpoint: the attached maps are synced to the disk, then the journal is emptied and synced;
// what they hold now is committed. With `last` (the pair is about to be closed and the journal
// removed) the journal is left as it is. A failed sync raises the system's error (-18 for a full
// disk) and leaves the journal holding the last checkpoint; every later checkpoint, and every
// change the journal does not cover yet, raises that error too, as the system may have dropped
// what it could not write.
int fmapJournalCommit(FMapJournal* j, bool last = false);
// The journal's bytes and, the first time for a journal file this call created, its name reach
// the disk.
int fmapJournalSync(FMapJournal* j);
// Writes the state into the head; the next sync or checkpoint puts it on the disk.
int fmapJournalSetState(FMapJournal* j, uint32_t state);
// Detaches every map and closes the journal; `remove` deletes its file and syncs its folder.
// Never raises: 0, or the code of the failed folder sync.
int fmapJournalClose(FMapJournal* j, bool remove);

// FMAP_JOURNAL_HOT and FMAP_JOURNAL_UNFINISHED bits for the journal at `path` (0 when there is
// none, or it was never written). Only meaningful while the caller holds the pair's locks. A
// file that is not a journal raises -5.
int fmapJournalProbe(const char* path);
// Writes the saved pages of the journal at `path` back into the files `fds` (by id, opened
// read-write; the caller holds their exclusive locks) and empties it. Returns 1 when it wrote
// something, 0 when there was nothing to do. A damaged journal raises -5 and changes nothing.
int fmapJournalReplay(const char* path, const int* fds, uint32_t count);

// For tests: a function that a replay calls once it holds the pair's locks and before it writes
// anything, so that a test can stop the process there. Null to remove.
void fmapJournalSetHook(void (*hook)());

namespace fmap_internal {
// Saves the group of page `page` of the map (its pages not saved yet) before a change, with a
// few more groups that are likely to change too. `sync`: the saved pages are on the disk when
// it returns; otherwise (a save ahead of the changes) the sync is owed until the next touch.
void journalSave(FMap* fm, uint64_t page, bool sync);
// Whether saved pages wait for a sync, and the sync.
bool journalSyncOwed(const FMapJournal* j);
void journalSyncNow(FMapJournal* j);
// Nothing was saved since the last checkpoint.
bool journalIdle(FMapJournal* j);
void journalEnsure(FMapJournal* j, uint64_t bytes);
// Called by fmapClose for a map that is still attached.
void journalDetach(FMap* fm);
}  // namespace fmap_internal
