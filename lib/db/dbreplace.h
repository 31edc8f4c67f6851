// Replacing a database pair whole, in one step.
//
// A pair is two files, so putting a new pair in the place of an old one takes two renames; a
// process killed or a power cut between them would leave a new heap beside an old index, which
// is neither version. The replacement therefore first copies both new files beside the target
// (`<file>.kvXXXXXX`, synced), then writes a small intent file `<name>.NVR` beside the index
// that names both copies with their lengths and checksums, and syncs it and the folder; only
// then are the copies renamed over the pair, and the intent is removed once the renames are on
// the disk. From the moment the intent is on the disk the replacement counts as done: every open
// of the pair, holding the pair's locks, completes it (rolls it forward) before it reads
// anything, as it puts back an undo journal (.NVJ); the old pair's journal is removed before the
// intent is. Before that moment nothing of the old pair has changed, and the copies left beside
// it are removed by the next open of the pair.
//
// Intent file (little-endian):
//   0   magic "NVRP"
//   4   u32 version 1
//   8   u32 number of files, 2
//   12  u32 0
//   16  for the heap, then the index: u64 length (not 0), u64 checksum (IntentSum of the file),
//       u32 name length n (1..255), n bytes: the copy's name in the folder of the file it
//       replaces, which is that file's name followed by ".kv" and six letters or digits
//   end u64 IntentSum of every byte before it
// An intent that does not read whole is never acted on: a pair is only rolled forward when the
// intent holds and each of its files either already has the named length and checksum or has a
// copy beside it that does; otherwise nothing is renamed or removed until the pair beside it
// has opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Puts the pair `fromIndex` + `fromHeap` (left as it is) in the place of the pair `toIndex` +
// `toHeap` (the paths as they are on the disk, or to create; the journal and intent go beside
// the index). The target pair is locked as a writer locks it: a pair that another program has
// open is refused (32). Returns 0 once the new pair is on the disk, or the code of the failure:
// a failure before the first rename leaves the target as it was and removes what the attempt
// made; after it, nothing is undone, and the next open of the pair finishes the replacement.
// `renamed`, when given, tells whether the first rename happened.
int dbReplacePair(const char* fromIndex, const char* fromHeap, const char* toIndex,
                  const char* toHeap, bool* renamed = nullptr);

namespace db_internal {

// The intent, as read from its bytes.
struct ReplaceIntent {
  struct File {
    uint64_t length = 0, sum = 0;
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
// Reads an intent file's bytes: false when they are not a whole intent (wrong magic, version,
// size or checksum, or a name that is not a copy's name of `heapName` or `indexName`, the
// files' names in their folder, compared ignoring ASCII case).
bool intentParse(const unsigned char* data, size_t size, const std::string& heapName,
                 const std::string& indexName, ReplaceIntent* out);

// What settleReplace did.
enum class Settle {
  None,     // no intent beside the pair
  Done,     // the replacement was finished (the pair's files may be new ones) and the intent removed
  Left,     // the intent does not read whole, or does not describe the files: nothing was changed
};
// Finishes a replacement that an intent beside the pair describes. The caller holds the pair's
// exclusive locks (of the files as they were named); `moved`, when given, tells whether a file
// was renamed into the pair (the locks then hold the old files). A failure to rename or sync
// raises.
Settle settleReplace(const std::string& indexPath, const std::string& heapPath,
                     bool* moved = nullptr);
// Whether an intent file sits beside the index.
bool intentPresent(const std::string& indexPath);
// After the pair opened: removes an intent that was left (see Settle::Left) and copies left by
// replacements that never reached their intent. Failures are ignored.
void removeReplaceLeftovers(const std::string& indexPath, const std::string& heapPath);

}  // namespace db_internal
