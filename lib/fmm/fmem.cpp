#include "lib/fmm/fmem.h"

#include <cstring>
#include <string>

#include "lib/exc/exc.h"
#include "lib/fmm/fmfree.h"
#include "lib/fmm/fmjournal.h"
#include "platform/bytes.h"

namespace {

constexpr uint64_t kFirstFreeField = 12;
// Journal room one allocation or free can need: the few places it changes.
constexpr uint64_t kOpJournal = 4 * FMAP_JOURNAL_TOUCH_MAX;

FmFreeIndex* indexOf(FMap* fm) { return static_cast<FmFreeIndex*>(fm->ext); }

void freeIndex(void* p) { delete static_cast<FmFreeIndex*>(p); }

// A 32-bit word of the file; a word outside it means the structure pointing there is damaged.
uint32_t rd(FMap* fm, uint64_t offset) {
  if (!kv::rangeInside(offset, 4, fm->mappedSize)) EXC_THROW(ERR_INVDATA);
  if (const unsigned char* p = fmap_internal::pendingBytes(fm, offset, 4)) return kv::getU32(p);
  if (fm->view != nullptr) return kv::getU32(fm->view + offset);
  unsigned char b[4];
  int code = fmapReadRaw(fm, offset, b, 4);
  if (code != 0) EXC_THROW(code == ERR_EOF ? ERR_INVDATA : code);
  return kv::getU32(b);
}

void wr(FMap* fm, uint64_t offset, uint32_t value) {
  unsigned char b[4];
  kv::putU32(b, value);
  fmap_internal::write(fm, offset, b, 4);
  if (offset == kFirstFreeField) kv::putU32(fm->header + kFirstFreeField, value);
}


// The header fields every open checks.
void checkHeader(FMap* fm, uint64_t fileLength) {
  if (fm->mappedSize < 32) EXC_THROW(ERR_INVDATA);
  const unsigned char* h = fm->header;
  if (std::memcmp(h, "NVFM", 4) != 0 || kv::getU32(h + 4) != FMEM_VERSION)
    EXC_THROW(ERR_INVDATA);
  uint32_t used = kv::getU32(h + 8);
  if (used < FMEM_HEADER || used > FMEM_SPACE || used % 4 != 0) EXC_THROW(ERR_INVDATA);
  if (used > fileLength) EXC_THROW(ERR_INVDATA);
}

void checkFirstFree(FMap* fm) {
  uint32_t ff = kv::getU32(fm->header + kFirstFreeField);
  if (ff == 0) return;  // a heap with no free block left
  if (ff < FMEM_FIRST_BLOCK || ff % 4 != 0 || static_cast<uint64_t>(ff) + 8 > fm->used)
    EXC_THROW(ERR_INVDATA);
  if ((rd(fm, ff) & 3) != 0) EXC_THROW(ERR_INVDATA);
}

// Reads the whole free list into the index. Offsets must rise strictly, blocks must not overlap
// and stay inside the file, so a damaged list can neither loop nor send a write astray. The used
// end follows from the tail block when the stored one was left stale.
void buildIndex(FMap* fm, uint64_t fileLength) {
  auto idx = std::make_unique<FmFreeIndex>();
  uint64_t limit = std::min<uint64_t>(fileLength, FMEM_SPACE);
  uint64_t prevEnd = FMEM_FIRST_BLOCK;
  uint32_t cur = kv::getU32(fm->header + kFirstFreeField);
  uint32_t last = 0, lastSize = 0;
  while (cur != 0) {
    if (cur < prevEnd || cur % 4 != 0 || static_cast<uint64_t>(cur) + 8 > limit)
      EXC_THROW(ERR_INVDATA);
    uint32_t size = rd(fm, cur);
    if ((size & 3) != 0 || size < 8 || static_cast<uint64_t>(cur) + size > FMEM_SPACE)
      EXC_THROW(ERR_INVDATA);
    idx->append(cur, size);
    prevEnd = static_cast<uint64_t>(cur) + size;
    last = cur;
    lastSize = size;
    cur = rd(fm, static_cast<uint64_t>(cur) + 4);
  }
  if (last != 0 && static_cast<uint64_t>(last) + lastSize == FMEM_SPACE) {
    uint64_t derived = static_cast<uint64_t>(last) + 8;
    if (derived != fm->used) fmap_internal::setUsed(fm, derived);
  } else if (fm->used > fileLength) {
    EXC_THROW(ERR_INVDATA);
  }
  fm->ext = idx.release();
  fm->extFree = freeIndex;
}

// The free index of a writable heap, built by the first allocation or free that needs it.
void requireWritable(FMap* fm) {
  if ((fm->flags & FMAP_UNMAPPED) != 0 || (fm->flags & FMAP_WRITABLE) == 0)
    EXC_THROW(ERR_READONLY);
  if (fm->view == nullptr) EXC_THROW(ERR_NOTMAPPED);
  if (indexOf(fm) == nullptr) buildIndex(fm, fm->used);
}

int32_t allocImpl(FMap* fm, uint32_t length) {
  requireWritable(fm);
  if (length == 0) return -1;
  if (length > FMEM_MAX_DATA) EXC_THROW(ERR_NOMEM);
  uint64_t need = std::max<uint64_t>(8, (static_cast<uint64_t>(length) + 7) & ~3ULL);
  FmFreeIndex& idx = *indexOf(fm);
  FmFreeIndex::Pos pos = idx.firstFit(need);
  if (idx.isEnd(pos)) EXC_THROW(ERR_NOMEM);
  uint32_t block = idx.off(pos), size = idx.size(pos);
  FmFreeIndex::Pos after = idx.next(pos);
  uint32_t next = idx.isEnd(after) ? 0 : idx.off(after);
  // The file's link must agree with the index built from it.
  if (rd(fm, static_cast<uint64_t>(block) + 4) != next || rd(fm, block) != size)
    EXC_THROW(ERR_INVDATA);
  uint64_t prevLink = idx.isBegin(pos) ? kFirstFreeField : idx.off(idx.prev(pos)) + 4ULL;
  fmap_internal::journalEnsureFor(fm, kOpJournal);
  if (need + 8 < size) {
    // Split: the rest stays free in the same place of the list. Its header is written first;
    // the write grows the mapping and the used end as needed.
    uint32_t rest = block + static_cast<uint32_t>(need);
    unsigned char h[8];
    kv::putU32(h, size - static_cast<uint32_t>(need));
    kv::putU32(h + 4, next);
    fmap_internal::write(fm, rest, h, 8);
    wr(fm, prevLink, rest);
    wr(fm, block, static_cast<uint32_t>(need) | 1);
    idx.markStart(rest, true);
    idx.setOff(pos, rest);
    idx.setSize(pos, size - static_cast<uint32_t>(need));
  } else {
    wr(fm, prevLink, next);
    wr(fm, block, size | 1);
    idx.erase(pos);
  }
  return static_cast<int32_t>(block + 4);
}

// Walks every block once to learn where blocks start. Blocks that do not tile the heap up to
// its tail make it damaged: nothing can be freed in it.
void buildStarts(FMap* fm, FmFreeIndex& idx) {
  idx.beginStarts();
  uint64_t used = fm->used, at = FMEM_FIRST_BLOCK;
  bool ok = true;
  while (at < used) {
    if (at + 8 > used) {
      ok = false;
      break;
    }
    uint32_t word = rd(fm, at);
    uint32_t size = word & ~3U;
    if ((word & 2) != 0 || size < 8) {
      ok = false;
      break;
    }
    idx.markStart(static_cast<uint32_t>(at), true);
    if ((word & 1) == 0 && at + 8 == used) break;  // the tail block
    if (at + size > used) {
      ok = false;
      break;
    }
    at += size;
  }
  idx.endStarts(ok);
  if (!ok) EXC_THROW(ERR_INVDATA);
}

// Checks that a data offset is the start of a block in use and returns the block's size.
uint32_t inUseBlock(FMap* fm, uint32_t offset) {
  if (offset % 4 != 0 || offset < FMEM_FIRST_BLOCK + 4) EXC_THROW(ERR_INVDATA);
  uint32_t block = offset - 4;
  if (static_cast<uint64_t>(block) + 8 > fm->used) EXC_THROW(ERR_INVDATA);
  uint32_t word = rd(fm, block);
  uint32_t size = word & ~3U;
  if ((word & 1) == 0 || (word & 2) != 0 || size < 8 ||
      static_cast<uint64_t>(block) + size > fm->used)
    EXC_THROW(ERR_INVDATA);
  if ((fm->flags & FMAP_WRITABLE) != 0) requireWritable(fm);
  if (FmFreeIndex* idx = indexOf(fm)) {
    if (!idx->startsBuilt()) buildStarts(fm, *idx);
    if (!idx->isStart(block)) EXC_THROW(ERR_INVDATA);
    // Must not overlap a free block: a block freed twice lies inside the free block it was
    // merged into, or is itself the free block.
    FmFreeIndex::Pos succ = idx->lowerBound(block);
    if (!idx->isEnd(succ) && static_cast<uint64_t>(block) + size > idx->off(succ))
      EXC_THROW(ERR_INVDATA);
    if (!idx->isBegin(succ)) {
      FmFreeIndex::Pos pred = idx->prev(succ);
      if (static_cast<uint64_t>(idx->off(pred)) + idx->size(pred) > block)
        EXC_THROW(ERR_INVDATA);
    }
  }
  return size;
}

void freeImpl(FMap* fm, uint32_t offset) {
  requireWritable(fm);
  if (offset == 0 || offset >= fm->used) return;
  uint32_t block = offset - 4;
  uint32_t size = inUseBlock(fm, offset);
  FmFreeIndex& idx = *indexOf(fm);
  FmFreeIndex::Pos succ = idx.lowerBound(block);
  fmap_internal::journalEnsureFor(fm, kOpJournal);
  uint32_t start;
  uint64_t merged;
  FmFreeIndex::Pos at;
  bool hasPred = !idx.isBegin(succ);
  FmFreeIndex::Pos pred = hasPred ? idx.prev(succ) : succ;
  if (hasPred && static_cast<uint64_t>(idx.off(pred)) + idx.size(pred) == block) {
    start = idx.off(pred);
    merged = static_cast<uint64_t>(idx.size(pred)) + size;
    at = pred;
    // The old size word now lies inside a free block; clearing its in-use bit keeps a second
    // free of the same offset from looking valid even without the index.
    wr(fm, block, size);
    idx.markStart(block, false);
  } else {
    uint32_t next = idx.isEnd(succ) ? 0 : idx.off(succ);
    wr(fm, static_cast<uint64_t>(block) + 4, next);
    wr(fm, hasPred ? idx.off(pred) + 4ULL : kFirstFreeField, block);
    start = block;
    merged = size;
    idx.insert(succ, block, size);
    at = idx.lowerBound(block);
  }
  FmFreeIndex::Pos after = idx.next(at);
  if (!idx.isEnd(after) && static_cast<uint64_t>(start) + merged == idx.off(after)) {
    uint32_t nextOff = idx.off(after);
    merged += idx.size(after);
    wr(fm, static_cast<uint64_t>(start) + 4, rd(fm, static_cast<uint64_t>(nextOff) + 4));
    if (static_cast<uint64_t>(nextOff) + 8 == fm->used)
      fmap_internal::setUsed(fm, static_cast<uint64_t>(start) + 8);
    idx.erase(after);
    idx.markStart(nextOff, false);
    at = idx.lowerBound(start);
  }
  wr(fm, start, static_cast<uint32_t>(merged));
  idx.setSize(at, static_cast<uint32_t>(merged));
}

FMap* openImpl(FMap* fm, const char* path, uint32_t growStep, uint32_t flags, bool writable,
               int fd) {
  FMap* opened = writable ? fmapOpenRW(fm, path, growStep, flags | FMAP_NOCREATE, FMEM_SPACE, fd)
                          : fmapOpen(fm, path, flags & (FMAP_UNMAPPED | FMAP_LOCKED), fd);
  if (opened == nullptr) EXC_THROW(ERR_OPEN);
  // A file that is not a heap is closed as long as it was found.
  struct Closer {
    FMap* fm;
    ~Closer() {
      if (fm != nullptr) fmapClose(fm, fm->openedLength);
    }
  } closer{opened};
  uint64_t length = opened->openedLength;
  checkHeader(opened, length);
  if (writable) {
    opened->flags |= FMAP_HDR_LIVE;
    opened->writeAhead = true;
    opened->sentAhead = opened->used;
    // A used end kept current has the tail block's header right below it. Otherwise it was
    // left stale by a process that died: the walk of the free list finds the tail, checking
    // every free block against the file's length on the way.
    uint64_t used = opened->used;
    bool current = false;
    if (used >= FMEM_HEADER) {
      uint32_t size = rd(opened, used - 8), next = rd(opened, used - 4);
      current = (size & 3) == 0 && used - 8 + size == FMEM_SPACE && next == 0;
    }
    if (current) checkFirstFree(opened);
    else buildIndex(opened, length);
  } else {
    checkFirstFree(opened);
  }
  closer.fm = nullptr;
  return opened;
}

}  // namespace

FMap* fmemCreate(FMap* fm, const char* path, uint32_t initialSize, uint32_t growStep,
                 uint32_t flags, int fd) {
  return excGuard(EXC_HERE, "fmemCreate", [&] {
    FMap* created = fmapCreate(fm, path, std::max(initialSize, FMEM_HEADER), growStep,
                               flags & FMAP_LOCKED, FMEM_SPACE, fd);
    if (created == nullptr) EXC_THROW(ERR_CREATE);
    FMapPtr guard(created);
    unsigned char h[FMEM_HEADER] = {};
    std::memcpy(h, "NVFM", 4);
    kv::putU32(h + 4, FMEM_VERSION);
    kv::putU32(h + 8, FMEM_HEADER);
    kv::putU32(h + 12, FMEM_FIRST_BLOCK);
    kv::putU32(h + 32, FMEM_SPACE - FMEM_FIRST_BLOCK);
    fmap_internal::write(created, 0, h, sizeof h);
    std::memcpy(created->header, h, 32);
    created->flags |= FMAP_HDR_LIVE;
    created->writeAhead = true;
    auto idx = std::make_unique<FmFreeIndex>();
    idx->append(FMEM_FIRST_BLOCK, FMEM_SPACE - FMEM_FIRST_BLOCK);
    created->ext = idx.release();
    created->extFree = freeIndex;
    return guard.release();
  });
}

FMap* fmemOpen(FMap* fm, const char* path, uint32_t flags, int fd) {
  return excGuard(EXC_HERE, "fmemOpen", [&] { return openImpl(fm, path, 0, flags, false, fd); });
}

FMap* fmemOpenRW(FMap* fm, const char* path, uint32_t growStep, uint32_t flags, int fd) {
  return excGuard(EXC_HERE, "fmemOpenRW",
                  [&] { return openImpl(fm, path, growStep, flags, true, fd); });
}

int fmemClose(FMap* fm) {
  if (fm == nullptr) return 0;
  return fmapClose(fm);
}

int32_t fmemAlloc(FMap* fm, uint32_t length) {
  return excGuard(EXC_HERE, "fmemAlloc", [&] {
    FMapLock lock(fm);
    return allocImpl(fm, length);
  });
}

int fmemFree(FMap* fm, int32_t offset) {
  return excGuard(EXC_HERE, "fmemFree", [&] {
    FMapLock lock(fm);
    freeImpl(fm, static_cast<uint32_t>(offset));
    return 0;
  });
}

int32_t fmemCapacity(FMap* fm, int32_t offset) {
  return excGuard(EXC_HERE, "fmemCapacity", [&] {
    FMapLock lock(fm);
    return static_cast<int32_t>(inUseBlock(fm, static_cast<uint32_t>(offset)) - 4);
  });
}

void fmemPrepare(FMap* fm, uint32_t length, int32_t freeOffset) {
  if (fm == nullptr || fm->journal == nullptr) return;
  const ExcFirstRaise before = ExcGetFirstRaise();
  try {
    FMapLock lock(fm);
    requireWritable(fm);
    FmFreeIndex& idx = *indexOf(fm);
    fmap_internal::pretouch(fm, 0, 16);
    if (length != 0 && length <= FMEM_MAX_DATA) {
      uint64_t need = std::max<uint64_t>(8, (static_cast<uint64_t>(length) + 7) & ~3ULL);
      FmFreeIndex::Pos pos = idx.firstFit(need);
      if (!idx.isEnd(pos)) {
        fmap_internal::pretouch(fm, idx.off(pos), need + 8);
        if (!idx.isBegin(pos)) fmap_internal::pretouch(fm, idx.off(idx.prev(pos)) + 4ULL, 4);
      }
    }
    if (freeOffset > 4) {
      uint32_t block = static_cast<uint32_t>(freeOffset) - 4;
      fmap_internal::pretouch(fm, block, 8);
      FmFreeIndex::Pos succ = idx.lowerBound(block);
      if (!idx.isBegin(succ)) {
        uint32_t pred = idx.off(idx.prev(succ));
        fmap_internal::pretouch(fm, pred, 8);
      }
    }
  } catch (...) {
    // Only a hint: the operation itself meets whatever went wrong here.
    if (before.file == nullptr) ExcClearFirstRaise();
  }
}

int32_t fmRecPut(FMap* fm, int32_t offset, const void* data, uint32_t length) {
  int32_t r = excGuard(EXC_HERE, "fmRecPut", [&] {
    FMapLock lock(fm);
    if (offset == 1) {
      int32_t at = allocImpl(fm, length);
      if (at < 0) return at;
      try {
        fmap_internal::journalEnsureFor(fm, length + kOpJournal);
        fmap_internal::write(fm, static_cast<uint32_t>(at), data, length);
      } catch (...) {
        // The block goes back; a second failure here must not hide the first.
        try {
          freeImpl(fm, static_cast<uint32_t>(at));
        } catch (...) {
        }
        throw;
      }
      return at;
    }
    requireWritable(fm);
    uint32_t size = inUseBlock(fm, static_cast<uint32_t>(offset));
    if (length > size - 4) EXC_THROW(ERR_PARAM);
    fmap_internal::journalEnsureFor(fm, length + kOpJournal);
    fmap_internal::write(fm, static_cast<uint32_t>(offset), data, length);
    return offset;
  });
  return r < -1 ? -1 : r;
}

int32_t fmListInsert(FMap* fm, uint32_t head, uint32_t element) {
  return excGuard(EXC_HERE, "fmListInsert", [&] {
    FMapLock lock(fm);
    unsigned char b[4];
    int code = fmapReadRaw(fm, head, b, 4);
    if (code != 0) EXC_THROW(code);
    fmap_internal::write(fm, element, b, 4);
    kv::putU32(b, element);
    fmap_internal::write(fm, head, b, 4);
    return static_cast<int32_t>(element);
  });
}

int32_t fmListDelete(FMap* fm, uint32_t head, uint32_t element) {
  return excGuard(EXC_HERE, "fmListDelete", [&] {
    FMapLock lock(fm);
    auto get = [fm](uint64_t at) {
      unsigned char b[4];
      int code = fmapReadRaw(fm, at, b, 4);
      if (code != 0) EXC_THROW(code);
      return kv::getU32(b);
    };
    uint64_t link = head;
    uint32_t cur = get(head);
    // A list longer than the file has words is a loop.
    for (uint64_t steps = 0; cur != 0 && cur != 0xFFFFFFFFu; ++steps) {
      if (steps > fm->mappedSize / 4) EXC_THROW(ERR_INVDATA);
      uint32_t next = get(cur);
      if (cur == element) {
        unsigned char b[4];
        kv::putU32(b, next);
        fmap_internal::write(fm, link, b, 4);
        break;
      }
      link = cur;
      cur = next;
    }
    return static_cast<int32_t>(get(head));
  });
}
