// The undo journal of a writable database pair.
//
// The heap and the index are changed in place inside their mapped views, so a process that dies
// half-way through an operation (killed, crashed, exited without closing) would leave a tree or a
// free list half rewritten. Before a byte that held committed data is changed for the first time
// since the last checkpoint, its 64-byte granule is copied into the journal, a file of its own
// beside the pair. A checkpoint (flush, close) empties the journal with one store; the next
// read-write or read-only open of the pair finds a non-empty journal and writes the saved bytes
// back, so the pair is exactly as it was at the last checkpoint. The journal guards against the
// process dying, not against the machine losing power.
//
// Journal file (little-endian): 0 magic "NVJL", 4 version 1, 8 u64 bytes of entries committed
// after the 64-byte head (0: nothing to undo), 16 granule size; entries follow at 64, each
// {u32 file id, u32 length, u64 offset, the saved bytes padded to 8}.
#pragma once

#include <cstdint>

struct FMap;
struct FMapJournal;

constexpr uint32_t FMAP_JOURNAL_GRANULE = 64;

// Creates (or empties) the journal at `path`, holding an exclusive lock on it. `flags` may hold
// FMAP_LOCKED.
FMapJournal* fmapJournalCreate(const char* path, uint32_t flags);
// Attaches a writable map as file `id` (an index into the paths given to recovery). What the map
// holds now counts as committed.
int fmapJournalAttach(FMapJournal* j, FMap* fm, uint32_t id);
// Checkpoint: what the attached maps hold now is committed and the journal is empty again.
int fmapJournalCommit(FMapJournal* j);
// Detaches every map and closes the journal; `remove` deletes its file. Never raises.
int fmapJournalClose(FMapJournal* j, bool remove);

// True when `path` holds entries left by a writer that is gone.
bool fmapJournalIsHot(const char* path);
// Writes the saved bytes back into the files named by `paths` (by id) when the journal is hot,
// holding exclusive locks on them meanwhile, and empties the journal. Returns 1 when it rolled
// something back, 0 when there was nothing to do. A journal that is not ours or is damaged raises
// -5; a file that is locked by a live process raises 32.
int fmapJournalRecover(const char* path, const char* const* paths, uint32_t count);

namespace fmap_internal {
void journalSave(FMapJournal* j, uint32_t id, uint64_t offset, const unsigned char* src,
                 uint64_t length);
void journalEnsure(FMapJournal* j, uint64_t bytes);
// Called by fmapClose for a map that is still attached.
void journalDetach(FMap* fm);
}  // namespace fmap_internal
