// The heap's invariant checker: walks every block once.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "lib/fmm/fmfree.h"
#include "platform/bytes.h"

namespace {

// Builds a fault: formats up to two numbers into `why` (cut to fit 200 bytes) when a string was
// given, and always returns ERR_INVDATA, so each check ends in `return fault(...)`.
struct Fault {
  std::string* why;
  int operator()(const char* format, uint64_t a = 0, uint64_t b = 0) const {
    if (why != nullptr) {
      char text[200];
      std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(a),
                    static_cast<unsigned long long>(b));
      *why = text;
    }
    return ERR_INVDATA;
  }
};

// Reads the 4-byte word at `at` through fmapReadRaw; false on any read error, so a damaged offset
// ends the check instead of reading astray.
bool word(FMap* fm, uint64_t at, uint32_t* out) {
  unsigned char b[4];
  if (fmapReadRaw(fm, at, b, 4) != 0) return false;
  *out = kv::getU32(b);
  return true;
}

}  // namespace

int fmemCheck(FMap* fm, std::string* why, const std::vector<uint32_t>* owned) {
  Fault fault{why};
  if (fm == nullptr) return fault("no heap");
  // The lock is held for the whole walk, so blocks, list and index are compared in one unchanging
  // state.
  FMapLock lock(fm);
  unsigned char h[32];
  if (fmapReadRaw(fm, 0, h, 32) != 0) return fault("header cannot be read");
  if (std::memcmp(h, "NVFM", 4) != 0 || kv::getU32(h + 4) != FMEM_VERSION)
    return fault("bad magic or version");
  uint64_t used = kv::getU32(h + 8);
  if (used != fm->used) return fault("used end %llu in the file, %llu in memory", used, fm->used);
  // The used end must also lie inside the mapping, since every block read below stays under it.
  if (used < FMEM_HEADER || used > FMEM_SPACE || used % 4 != 0 || used > fm->mappedSize)
    return fault("used end %llu out of range", used);
  for (int i = 16; i < 32; ++i)
    if (h[i] != 0) return fault("reserved header byte %llu is not 0", static_cast<uint64_t>(i));

  // The free list, as the file has it.
  uint64_t listAt = kv::getU32(h + 12);
  uint64_t prev = 0;
  size_t listed = 0;
  const FmFreeIndex* idx = static_cast<const FmFreeIndex*>(fm->ext);
  FmFreeIndex::Pos ip = idx != nullptr ? idx->begin() : FmFreeIndex::Pos{};

  // The offsets that keys hold, met in step with the blocks: each must be the data of a block in
  // use, and no block may be held twice.
  size_t own = 0;
  // `owned` is sorted, so one cursor `own` advances with the walk instead of searching per block.
  const size_t owners = owned != nullptr ? owned->size() : 0;
  auto ownedAt = [&](size_t i) -> uint64_t { return (*owned)[i]; };

  // Walk the blocks from the first; every free one must be the next element of the list.
  uint64_t at = FMEM_FIRST_BLOCK;
  bool prevFree = false;
  size_t blocks = 0;
  while (at < used) {
    uint32_t w;
    if (at + 8 > used || !word(fm, at, &w)) return fault("block at %llu runs past the used end", at);
    // The low two bits are flags: bit 1 must be clear and bit 0 marks a block in use. For example,
    // 0x31 gives a 48-byte block in use.
    uint64_t size = w & ~3U;
    if ((w & 2) != 0 || size < 8) return fault("block at %llu has a bad size word", at);
    bool isFree = (w & 1) == 0;
    ++blocks;
    // An unconsumed offset below this block's data lies inside an earlier block. For example, with
    // blocks at 32 (16 bytes) and 48, a held 40 passes at 32 and fails here at 48, since 40 < 52.
    if (own < owners && ownedAt(own) < at + 4)
      return fault("a key holds %llu, which is not the data of a block", ownedAt(own));
    if (own < owners && ownedAt(own) == at + 4) {
      if (isFree) return fault("a key holds the free block at %llu", at);
      // Duplicates sit next to each other in the sorted vector, so comparing the next entry finds
      // them.
      if (own + 1 < owners && ownedAt(own + 1) == at + 4)
        return fault("the block at %llu is held by two keys", at);
      ++own;
    }
    if (idx != nullptr && idx->startsBuilt() && !idx->isStart(static_cast<uint32_t>(at)))
      return fault("block at %llu is missing from the block starts", at);
    if (isFree) {
      if (prevFree) return fault("free blocks before %llu are not coalesced", at);
      if (listAt != at) return fault("free block at %llu is not the next list element", at);
      if (prev != 0 && listAt <= prev) return fault("free list does not rise at %llu", at);
      if (idx != nullptr) {
        // The index is walked in step with the free blocks: each one must be the index's next
        // entry, with the same offset and size.
        if (idx->isEnd(ip) || idx->off(ip) != at || idx->size(ip) != size)
          return fault("free index disagrees with the file at %llu", at);
        ip = idx->next(ip);
      }
      uint32_t next;
      if (!word(fm, at + 4, &next)) return fault("free block at %llu has no link", at);
      prev = listAt;
      listAt = next;
      ++listed;
      // The tail is the free block whose 8-byte header ends at the used end. For example, with
      // used 1000, it starts at 992 and has size 0x40000000 - 992.
      if (at + 8 == used) {
        if (at + size != FMEM_SPACE) return fault("tail block at %llu does not reach 1 GiB", at);
        if (next != 0) return fault("tail block at %llu is not the end of the list", at);
        at = used;
        break;
      }
    } else if (at + size > used) {
      return fault("block in use at %llu runs past the used end", at);
    }
    // Other blocks must end by used - 8 to leave the tail header room; only a block in use may end
    // exactly at the used end.
    if (at + size > used - 8 && !(at + size == used && !isFree))
      return fault("block at %llu overlaps the tail header", at);
    prevFree = isFree;
    at += size;
  }
  if (at != used) return fault("blocks end at %llu, not at the used end %llu", at, used);
  if (own < owners) return fault("a key holds %llu, past the blocks in use", ownedAt(own));
  if (listAt != 0) return fault("free list goes on past the last block to %llu", listAt);
  // The index must have no entries left after the walk and hold as many as the file's list.
  if (idx != nullptr && (!idx->isEnd(ip) || idx->count() != listed))
    return fault("free index holds blocks the file does not");
  // The popcount of the start bits must equal the blocks walked, so a stale start bit is found
  // too.
  if (idx != nullptr && idx->startsBuilt() && idx->startCount() != blocks)
    return fault("block starts hold %llu entries for %llu blocks", idx->startCount(), blocks);
  return 0;
}
