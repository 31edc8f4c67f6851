// Replacing a database pair whole, in one step.
//
// A pair is two files, so putting a new pair in the place of an old one takes two renames; a
// process killed or a power cut between them would leave a new heap beside an old index, which
// is neither version. The replacement therefore first copies both new files beside the target
// (`<file>.kv~tmp~NN`, synced), then writes a small intent file `<name>.NVR` beside the index
// that names both copies with their lengths and checksums and tells what each file of the pair
// is now, and syncs it and the folder; only then are the copies renamed over the pair, and the
// intent is removed once the renames are on the disk. From the moment the intent is on the disk
// the replacement counts as done: every open of the pair, holding the pair's locks, completes it
// (rolls it forward) before it reads anything, as it puts back an undo journal (.NVJ); the old
// pair's journal is removed before the intent is. Before that moment nothing of the old pair has
// changed, and the copies left beside it are removed by the next open of the pair.
//
// Intent file (little-endian):
//   0   magic "NVRP"
//   4   u32 version 3 (version 2, written by earlier builds, is read too)
//   8   u32 number of files, 2
//   12  u32 0
//   16  for the heap, then the index:
//         u64 length of the new file (1 up to what the file of its kind can hold)
//         u64 checksum of the new file (IntentSum)
//         u64 length of the file it replaces, 0 when there was none (absent or empty)
//         u64 checksum of the file it replaces (IntentSum; 0 when there was none)
//         u32 name length n (1..255), n bytes: the copy's name in the folder of the file it
//         replaces: that file's name followed by ".kv~tmp~" and two digits (version 2: ".kv"
//         and six letters or digits)
//   end u64 IntentSum of every byte before it
// An intent is acted on only where it tells the truth about the pair: each file must still be
// the one it replaces or already its new one. Then the copies still needed are renamed into place
// (roll forward). An intent whose files are neither (the pair was written since: a restored
// backup, a synced or copied folder brought it back), or whose copies were lost (missing) before
// anything was renamed, is stale: it is removed, the pair is left alone, and of the copies it
// names only what any open clears up as a leftover goes (see removeReplaceLeftovers): whatever
// names it lists, no user's file is removed. A pair with a file already renamed and a copy it
// needs lost cannot be finished: every open refuses it (-5) and the intent stays. An intent of
// another version is never acted on, and never removed: the pair's opens refuse it. An intent
// that exists but cannot be opened or read (another user's, too many open files, a read error),
// and a file of the pair or a copy that the decision needs and that is there but cannot be read,
// are never taken for no intent or a lost copy: the pair's opens refuse it with the system's
// reason and remove nothing. So does anything at the intent's name that is no file of its own (a
// link, a folder, a pipe), which is never followed. One that reads but not whole (torn, or not an
// intent) changes nothing and is removed once the pair has opened. Every refusal says, in the
// text DbLastRefusal() gives and in the log, which files to keep and which to remove.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/fmm/fmap.h"

// Puts the pair `fromIndex` + `fromHeap` (left as it is) in the place of the pair `toIndex` +
// `toHeap` (the paths as they are on the disk, or to create; the journal and intent go beside
// the index). The target pair is locked as a writer locks it: a pair that another program has
// open is refused (32). Returns 0 once the new pair is on the disk, or the code of the failure:
// a failure before the first rename leaves the target as it was and removes what the attempt
// made; after it, nothing is undone, and the next open of the pair finishes the replacement.
// `renamed`, when given, tells whether the first rename happened.
int dbReplacePair(const char* fromIndex, const char* fromHeap, const char* toIndex,
                  const char* toHeap, bool* renamed = nullptr);

// The path of an intent file beside the pair named by `path` (any of its names), or "" when none
// lies there: a pair whose open failed because of it names it in its message.
std::string dbPendingIntent(const char* path);

namespace db_internal {

// What a copy's name adds to the name of the file it replaces (then two digits); version 2
// intents named their copies with the legacy tag and six letters or digits.
inline constexpr const char* kCopyTag = fmap_internal::kTempTag;
inline constexpr char kLegacyCopyTag[] = ".kv";
inline constexpr uint32_t kIntentVersion = 3;

// The largest file of each kind: a heap beyond its address space or an index beyond its offsets
// is no pair file, and an intent naming one is not read.
inline constexpr uint64_t kMaxHeapFile = 0x40000000ULL, kMaxIndexFile = 0x80000000ULL;

// The intent, as read from its bytes.
struct ReplaceIntent {
  uint32_t version = kIntentVersion;  // 2 or 3: the form of the copies' names
  struct File {
    uint64_t length = 0, sum = 0;        // the new file
    uint64_t oldLength = 0, oldSum = 0;  // the file it replaces (length 0: none)
    std::string copy;  // the copy's name in the folder
  } file[2];  // heap, index
};

// The checksum of the intent's files and of the intent itself: over 64-bit words, the last one
// padded with zeros, and the length.
class IntentSum {
 public:
  void add(const unsigned char* p, size_t n);
  uint64_t value() const;

 private:
  uint64_t h_ = 0x6A09E667F3BCC908ULL, length_ = 0;
  unsigned char tail_[8] = {};
  size_t tailSize_ = 0;
};

// The intent file's bytes for `intent`.
std::string intentBytes(const ReplaceIntent& intent);
enum class IntentRead {
  Whole,    // an intent of a version this program knows, read whole
  Torn,     // not a whole intent: wrong magic, size, checksum or field, or a foreign copy's name
  Unknown,  // an intent of another version
};
// Reads an intent file's bytes; the copies' names must be those of `heapName` and `indexName`,
// the files' names in their folder, compared ignoring ASCII case.
IntentRead intentRead(const unsigned char* data, size_t size, const std::string& heapName,
                      const std::string& indexName, ReplaceIntent* out);
inline bool intentParse(const unsigned char* data, size_t size, const std::string& heapName,
                        const std::string& indexName, ReplaceIntent* out) {
  return intentRead(data, size, heapName, indexName, out) == IntentRead::Whole;
}

// What settleReplace did.
enum class Settle {
  None,       // no intent beside the pair
  Done,       // the replacement was finished (the pair's files may be new ones) and the intent removed
  Stale,      // the intent did not describe the pair: it was removed (its copies as leftovers are),
              // the pair untouched
  Left,       // the intent does not read whole: nothing was changed
  KeptOld,    // (readers) nothing was renamed yet and a rename failed: the old pair stands, the
              // intent and its copies stay for a later open
};
// The pair's exclusive locks a caller of settleReplace holds, {heap, index} (null: none to hand
// over), and whether it made each file itself (null: not told).
struct HeldLocks {
  int* fd[2] = {nullptr, nullptr};
  bool* made[2] = {nullptr, nullptr};
};
// Finishes a replacement that an intent beside the pair describes. The caller holds the pair's
// exclusive locks, `locks`: each copy is locked before it is renamed into the pair, so that no
// other opener takes the pair until the replacement is finished, and its descriptor (opened with
// `copyFlags`, O_RDONLY or O_RDWR) then takes the place of the caller's lock of the old file,
// which is then no file the caller made. A pair that cannot be finished, an intent of another
// version, one that cannot be read or is no file of its own, and a file the decision needs that
// cannot be read raise (-5, or the system's code) with a report naming the intent and saying what
// to do (see DbLastRefusal). A failure to rename raises, except for a `reader` before any rename
// (KeptOld).
Settle settleReplace(const std::string& indexPath, const std::string& heapPath,
                     const HeldLocks& locks = {}, int copyFlags = 0, bool reader = false);
// What sits at the name of the intent beside the index, as a text that changes whenever it is
// replaced or changed (its kind, device, inode, length, times and bytes), or "" when nothing does.
std::string intentStamp(const std::string& indexPath);
// After the pair opened, unless `keepIntent`: removes an intent that does not read whole (see
// Settle::Left), and the pair's files' temporaries (fmap_internal::tempName, looked up by name)
// that begin with a heap's, an index's or an intent's header (or that a power cut left empty or
// with zeros there) and that nobody holds locked: what a replacement or a compaction that died
// left. An empty one only under its folder's exclusive lock (see fmap_internal::FolderLock): a
// temporary being made under its name is empty and unlocked for a moment. Links and any other
// file are left alone. Failures are ignored.
void removeReplaceLeftovers(const std::string& indexPath, const std::string& heapPath,
                            bool keepIntent = false);

// A new temporary of `of` (fmap_internal::createTemp) for `task` (a replacement, a compaction, as
// the refusal names it): the descriptor, or -1 with errno. When every name a temporary of `of` may
// have is taken (folders, links, other files), raises ERR_CREATE with a refusal that names them
// and says what to do.
int makeTemp(const std::string& of, mode_t mode, std::string* path, const char* task);
// Renames the temporary `temp` that `task` made, open as `fd`, to `to`; when its name no longer
// leads to that file (another program removed or replaced it), nothing is renamed and
// refuseTempTaken raises. Another failed rename raises its system error.
void renameOwnOrRefuse(int fd, const std::string& temp, const std::string& to, const char* task);
// Raises ERR_WRITE with a refusal that names the temporary `temp` of `task` that another program
// removed or replaced before it could take the place of `of`, and says what to do.
[[noreturn]] void refuseTempTaken(const std::string& temp, const std::string& of,
                                  const char* task);

// Test seam: the rename by which an open rolls a replacement forward (null: rename(2)).
using RenameFn = int (*)(const char* from, const char* to);
void setSettleRename(RenameFn fn);
// Test seam: an error that the open (`reading` false) or a read (true) of a file an open looks at
// to finish a replacement (the intent, a copy, a file of the pair) fails with, or 0 for none
// (null: no faults).
using SettleFaultFn = int (*)(const char* path, bool reading);
void setSettleFault(SettleFaultFn fn);
// Test seam: called as an open clearing up has found a leftover temporary at `path` (opened, its
// first bytes ours) and is about to lock it (null: none).
using LeftoverFn = void (*)(const char* path);
void setBeforeLeftoverLock(LeftoverFn fn);

// Remembers the text of a refusal of a pair for DbLastRefusal (and clears it with "").
void setRefusal(std::string text);

}  // namespace db_internal
