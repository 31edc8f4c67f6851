/*
 * Manages DArr, a growable array of fixed-size elements held in one byte block, and its packed
 * form. Capacity is a counted limit that darrGrow raises by the step, while alloc is what the
 * block really holds; room widens the block on demand up to the capacity, and growUntil raises the
 * capacity before any write that needs it. With a grow callback, the block is reallocated at each
 * growth and always matches the capacity. Packing writes seven 32-bit head fields and then the
 * used elements; restoring checks that head against the length before anything is allocated.
 */
#include "lib/tbl/darr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "platform/bytes.h"

namespace {

// No array outgrows the 1 GiB that a record can hold, so no stored capacity claims more.
constexpr uint64_t kMaxBytes = 1ULL << 30;

// The test covers the whole allocated block (alloc elements), not only the used count, because any
// part of the block can move on realloc.
bool inside(const DArr* a, const void* p) {
  auto* b = static_cast<const unsigned char*>(p);
  return a->data != nullptr && b >= a->data &&
         b < a->data + static_cast<size_t>(a->alloc) * a->elemSize;
}

// An element that lives inside the array is copied out before the array moves or shifts.
struct ElemCopy {
  // Holds the element's bytes only when they had to be copied; otherwise it stays empty.
  std::vector<unsigned char> copy;
  // The pointer writes store from: either the caller's pointer or the private copy.
  const void* ptr;
  // Without the copy, the realloc in room or the memmove in darrInsert could leave elem pointing
  // at freed or shifted bytes, for example when darrAt(a, 0) is appended to its own array.
  ElemCopy(const DArr* a, const void* elem) : ptr(elem) {
    if (elem != nullptr && inside(a, elem)) {
      auto* b = static_cast<const unsigned char*>(elem);
      copy.assign(b, b + a->elemSize);
      ptr = copy.data();
    }
  }
};

// Makes the data block hold `needed` elements (at most the capacity), doubling as it goes.
void room(DArr* a, uint64_t needed) {
  // Otherwise the new size is the largest of needed, twice the block and 16, clamped to the
  // capacity. For example, alloc 20, needed 21 and capacity 100 give 40.
  if (needed <= a->alloc) return;
  uint64_t n = std::max<uint64_t>({needed, uint64_t{a->alloc} * 2, 16});
  n = std::min<uint64_t>(n, a->capacity);
  uint64_t oldBytes = static_cast<uint64_t>(a->alloc) * a->elemSize;
  uint64_t newBytes = n * a->elemSize;
  void* p = memTryRealloc(a->data, static_cast<size_t>(newBytes));
  if (p == nullptr) EXC_THROW(ERR_NOMEM);
  a->data = static_cast<unsigned char*>(p);
  // Fresh elements are zeroed, so slots between the count and alloc always read as zero.
  std::memset(a->data + oldBytes, 0, static_cast<size_t>(newBytes - oldBytes));
  a->alloc = static_cast<uint32_t>(n);
}

void growUntil(DArr* a, uint64_t neededCapacity) {
  // Checked before the loop, so a huge index cannot drive darrGrow step by step toward the limit.
  // With 4-byte elements, for example, at most 2^28 fit.
  if (neededCapacity * a->elemSize > kMaxBytes || neededCapacity > UINT32_MAX) EXC_THROW(ERR_NOMEM);
  while (a->capacity < neededCapacity) {
    // The capacity rises in whole steps and may end above what is needed. For example, capacity
    // 10, step 8 and need 20 give 26.
    int r = darrGrow(a);
    if (r != 0) EXC_THROW(r);
  }
  // Only now is the block widened, to the need or to the doubled size, but never past the
  // capacity.
  room(a, neededCapacity);
}

void store(DArr* a, uint32_t index, const void* elem) {
  // A null element stores zeros.
  if (elem != nullptr) std::memcpy(darrAt(a, index), elem, a->elemSize);
  else std::memset(darrAt(a, index), 0, a->elemSize);
}

void zeroRange(DArr* a, uint32_t from, uint32_t to) {
  // Fills the gap left when a write lands past the count.
  if (to > from) std::memset(darrAt(a, from), 0, static_cast<size_t>(to - from) * a->elemSize);
}

DArr* createImpl(DArr* head, uint32_t initialCapacity, uint32_t elemSize, uint32_t step,
                 DArrGrowCb callback) {
  // With no head given, one is allocated and marked DARR_OWN_HEAD so that darrFree releases it. A
  // given head is reset and never freed here.
  bool own = head == nullptr;
  if (own) {
    head = static_cast<DArr*>(memCalloc(sizeof(DArr)));
    if (head == nullptr) EXC_THROW(ERR_NOMEM);
    head->flags = DARR_OWN_HEAD;
  } else {
    *head = DArr{};
  }
  head->elemSize = elemSize;
  if (callback != nullptr) {
    head->flags |= DARR_CALLBACK;
    head->grow = callback;
  }
  uint64_t bytes = static_cast<uint64_t>(initialCapacity) * elemSize;
  // An initial size over 1 GiB fails as out of memory without an allocation being tried.
  void* data = bytes <= kMaxBytes ? memCalloc(static_cast<size_t>(bytes)) : nullptr;
  // The head allocated here is released again, so a failed create leaves nothing behind.
  if (data == nullptr) {
    if (own) memFree(head);
    EXC_THROW(ERR_NOMEM);
  }
  head->data = static_cast<unsigned char*>(data);
  // The callback sees the initial elements as growth from capacity 0.
  if (callback != nullptr) callback(data, 0, initialCapacity);
  head->capacity = initialCapacity;
  head->alloc = initialCapacity;
  head->step = step;
  return head;
}

}  // namespace

DArr* darrCreate(DArr* head, uint32_t initialCapacity, uint32_t elemSize, uint32_t step) {
  return excGuard(EXC_HERE, "darrCreate",
                  [&] { return createImpl(head, initialCapacity, elemSize, step, nullptr); });
}

DArr* darrCreateCb(DArr* head, uint32_t initialCapacity, uint32_t elemSize, uint32_t step,
                   DArrGrowCb callback) {
  return excGuard(EXC_HERE, "darrCreateCb",
                  [&] { return createImpl(head, initialCapacity, elemSize, step, callback); });
}

int darrGrow(DArr* a) {
  // A step of 0 (from a caller or stored data) still makes room for one element.
  uint64_t step = a->step != 0 ? a->step : 1;
  // Summed in 64 bits, so capacity + step cannot wrap. For example, capacity 4294967290 with step
  // 10 is rejected instead of becoming 4.
  uint64_t newCapacity = a->capacity + step;
  uint64_t oldBytes = static_cast<uint64_t>(a->capacity) * a->elemSize;
  uint64_t newBytes = newCapacity * a->elemSize;
  if (newCapacity > UINT32_MAX || newBytes > kMaxBytes) return ERR_NOMEM;
  const bool callback = (a->flags & DARR_CALLBACK) != 0 && a->grow != nullptr;
  if (!callback) {
    // The block grows on demand, so a large step (stored data may carry one) costs nothing.
    a->capacity = static_cast<uint32_t>(newCapacity);
    return 0;
  }
  // The callback is told of a block of the whole new capacity (such an array's block always
  // holds its capacity: it is made that way and never restored).
  void* p = memTryRealloc(a->data, static_cast<size_t>(newBytes));
  if (p == nullptr) return ERR_NOMEM;
  auto* bytes = static_cast<unsigned char*>(p);
  // New elements are zeroed before the callback sees them.
  std::memset(bytes + oldBytes, 0, static_cast<size_t>(newBytes - oldBytes));
  a->data = bytes;
  // The callback gets the capacity from before the growth and the step actually used (1 when the
  // stored step is 0).
  a->grow(p, a->capacity, static_cast<uint32_t>(step));
  a->capacity = static_cast<uint32_t>(newCapacity);
  // Keeps alloc equal to capacity for callback arrays, so room never reallocates them.
  a->alloc = a->capacity;
  return 0;
}

int darrAppend(DArr* a, const void* elem) {
  return excGuard(EXC_HERE, "darrAppend", [&] {
    ElemCopy e(a, elem);
    // The array grows by one step only when the count has reached the capacity. room then widens
    // the block just enough for this element.
    if (a->count >= a->capacity) {
      int r = darrGrow(a);
      if (r != 0) EXC_THROW(r);
    }
    room(a, uint64_t{a->count} + 1);
    store(a, a->count, e.ptr);
    // Returns the new element's index and then counts it.
    return static_cast<int>(a->count++);
  });
}

int darrInsert(DArr* a, uint32_t index, const void* elem) {
  return excGuard(EXC_HERE, "darrInsert", [&] {
    ElemCopy e(a, elem);
    // The need is the larger of index + 1 and count + 1. For example, count 3 and index 6 give 7:
    // elements 3 to 5 are zeroed and the count becomes 7.
    uint64_t needed = static_cast<uint64_t>(index) + 1;
    if (needed < static_cast<uint64_t>(a->count) + 1) needed = static_cast<uint64_t>(a->count) + 1;
    growUntil(a, needed);
    if (index < a->count) {
      std::memmove(darrAt(a, index + 1), darrAt(a, index),
                   static_cast<size_t>(a->count - index) * a->elemSize);
      ++a->count;
      // After the shift the cursor still points at the element it pointed at before.
      if (index < a->cursor) ++a->cursor;
    } else {
      zeroRange(a, a->count, index);
      a->count = index + 1;
    }
    store(a, index, e.ptr);
    return 0;
  });
}

int darrPut(DArr* a, uint32_t index, const void* elem) {
  return excGuard(EXC_HERE, "darrPut", [&] {
    ElemCopy e(a, elem);
    growUntil(a, static_cast<uint64_t>(index) + 1);
    if (index >= a->count) {
      zeroRange(a, a->count, index);
      a->count = index + 1;
    }
    store(a, index, e.ptr);
    // Returns the index written; it may lie past the old count.
    return static_cast<int>(index);
  });
}

int darrGet(const DArr* a, uint32_t index, void* out) {
  if (a == nullptr || index >= a->count) return ERR_NOTFOUND;
  // A null out only checks that the index exists.
  if (out != nullptr) std::memcpy(out, darrAt(a, index), a->elemSize);
  return static_cast<int>(index);
}

int darrNext(DArr* a, void* out) {
  if (a == nullptr || a->cursor >= a->count) return ERR_NOTFOUND;
  // Each call returns the element at the cursor and moves past it; inserts and deletes before the
  // cursor shift it along.
  uint32_t i = a->cursor++;
  if (out != nullptr) std::memcpy(out, darrAt(a, i), a->elemSize);
  return static_cast<int>(i);
}

int darrDelete(DArr* a, uint32_t index) {
  if (a == nullptr || index >= a->count) return ERR_NOTFOUND;
  // Elements after the index move down by one. The byte count is 0 when the last element is
  // deleted.
  std::memmove(darrAt(a, index), darrAt(a, index + 1),
               static_cast<size_t>(a->count - index - 1) * a->elemSize);
  --a->count;
  // The freed last slot is zeroed, keeping every slot past the count zero.
  std::memset(darrAt(a, a->count), 0, a->elemSize);
  if (index < a->cursor) --a->cursor;
  return 0;
}

int darrCopy(DArr** dst, const DArr* src) {
  return excGuard(EXC_HERE, "darrCopy", [&] {
    if (dst == nullptr || src == nullptr) EXC_THROW(ERR_PARAM);
    // Copying an array onto itself changes nothing.
    if (*dst == src) return 0;
    if (*dst == nullptr) {
      *dst = (src->flags & DARR_CALLBACK) != 0
                 ? darrCreateCb(nullptr, src->count, src->elemSize, src->step, src->grow)
                 : darrCreate(nullptr, src->count, src->elemSize, src->step);
      if (*dst == nullptr) EXC_THROW(ERR_NOMEM);
    } else if ((*dst)->elemSize != src->elemSize) {
      EXC_THROW(ERR_ELEMSIZE);
    }
    DArr* d = *dst;
    growUntil(d, src->count);
    if (src->count > 0)
      std::memcpy(d->data, src->data, static_cast<size_t>(src->count) * src->elemSize);
    // Elements left past the new count are zeroed.
    if (d->count > src->count) zeroRange(d, src->count, d->count);
    d->count = src->count;
    return 0;
  });
}

int darrSwap(DArr* a, uint32_t i, uint32_t j) {
  if (a == nullptr || i >= a->count || j >= a->count) return ERR_NOTFOUND;
  if (i == j) return 0;
  unsigned char* p = static_cast<unsigned char*>(darrAt(a, i));
  unsigned char* q = static_cast<unsigned char*>(darrAt(a, j));
  // Four-byte elements are swapped through a temporary; other sizes are swapped byte by byte.
  if (a->elemSize == 4) {
    uint32_t t;
    std::memcpy(&t, p, 4);
    std::memmove(p, q, 4);
    std::memcpy(q, &t, 4);
    return 0;
  }
  for (uint32_t k = 0; k < a->elemSize; ++k) {
    unsigned char t = p[k];
    p[k] = q[k];
    q[k] = t;
  }
  return 0;
}

void darrFree(DArr* a) {
  if (a == nullptr) return;
  // Only the data block is freed; a head given by the caller stays usable, for example for another
  // darrCreate.
  memFreeNull(a->data);
  a->capacity = 0;
  a->alloc = 0;
  a->count = 0;
  if ((a->flags & DARR_OWN_HEAD) != 0) memFree(a);
}

size_t darrPackLen(const DArr* a) {
  // For example, 10 elements of 8 bytes pack into 28 + 80 = 108 bytes.
  return DARR_PACKED_HEAD + static_cast<size_t>(a->count) * a->elemSize;
}

void* darrPackTo(const DArr* a, void* buffer, size_t* outLength) {
  auto* b = static_cast<unsigned char*>(buffer);
  // Live-only bits are masked out, so stored flags never claim ownership or a callback.
  kv::putU32(b + 0, a->flags & ~(DARR_OWN_HEAD | DARR_CALLBACK));
  kv::putU32(b + 4, a->cursor);
  kv::putU32(b + 8, a->elemSize);
  kv::putU32(b + 12, a->count);
  kv::putU32(b + 16, a->capacity);
  kv::putU32(b + 20, a->step);
  // The last head field is written as zero.
  kv::putU32(b + 24, 0);
  // The buffer must hold darrPackLen bytes. Only the used elements are stored, not the block up to
  // alloc.
  if (a->count > 0)
    std::memcpy(b + DARR_PACKED_HEAD, a->data, static_cast<size_t>(a->count) * a->elemSize);
  if (outLength != nullptr) *outLength = darrPackLen(a);
  return buffer;
}

void* darrPack(const DArr* a, size_t* outLength) {
  // The length is cleared first, so a failed allocation reports 0 bytes.
  if (outLength != nullptr) *outLength = 0;
  return excGuard(EXC_HERE, "darrPack", [&] {
    void* block = memAlloc(darrPackLen(a));
    return darrPackTo(a, block, outLength);
  });
}

DArr* darrRestore(DArr* head, const void* packed, size_t length) {
  return excGuard(EXC_HERE, "darrRestore", [&] {
    auto* b = static_cast<const unsigned char*>(packed);
    if (b == nullptr || length < DARR_PACKED_HEAD) EXC_THROW(ERR_INVDATA);
    uint32_t flags = kv::getU32(b + 0);
    uint32_t elemSize = kv::getU32(b + 8);
    uint32_t count = kv::getU32(b + 12);
    uint32_t capacity = kv::getU32(b + 16);
    uint32_t step = kv::getU32(b + 20);
    uint64_t dataBytes = static_cast<uint64_t>(count) * elemSize;
    // The element size must be nonzero, the count within the capacity, the elements inside the
    // length and the capacity within 1 GiB. For example, 3 elements of 8 bytes need a length of at
    // least 28 + 24 = 52.
    if (elemSize == 0 || count > capacity || !kv::rangeInside(DARR_PACKED_HEAD, dataBytes, length) ||
        static_cast<uint64_t>(capacity) * elemSize > kMaxBytes)
      EXC_THROW(ERR_INVDATA);
    // The stored capacity is kept, so that packing again gives the same bytes; the block holds
    // the stored elements and grows when more arrive.
    DArr* a = createImpl(head, count, elemSize, step, nullptr);
    a->capacity = capacity;
    // Ownership and callback bits describe the live array, never stored data.
    a->flags |= flags & ~(DARR_OWN_HEAD | DARR_CALLBACK);
    a->count = count;
    // The stored cursor is not read back; a restored array is walked from 0.
    a->cursor = 0;
    if (dataBytes > 0) std::memcpy(a->data, b + DARR_PACKED_HEAD, static_cast<size_t>(dataBytes));
    return a;
  });
}
