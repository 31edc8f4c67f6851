/*
 * Manages SArr, a growable array of strings held in a table of char pointers, where a null slot is
 * an absent item. As in the fixed-size array, the capacity is a counted limit raised by the step,
 * while alloc is the table's real size, widened on demand by room; growUntil raises the capacity
 * before a write past it. Stored strings are strDup copies that the array frees itself on put,
 * delete, item free and free. The packed form is a head of six 32-bit fields, a bitmap of present
 * items, and then the present strings back to back with their NULs.
 */
#include "lib/tbl/sarr.h"

#include <algorithm>
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "platform/bytes.h"

namespace {

// Slot tables beyond this are not real arrays (128 MiB of pointers).
constexpr uint64_t kMaxSlots = 1ULL << 24;

SArr* createImpl(SArr* head, uint32_t initialCapacity, uint32_t step) {
  bool own = head == nullptr;
  // Rejected before anything is allocated, so a bad capacity leaves no head behind.
  if (static_cast<uint64_t>(initialCapacity) > kMaxSlots) EXC_THROW(ERR_NOMEM);
  if (own) {
    head = static_cast<SArr*>(memCalloc(sizeof(SArr)));
    if (head == nullptr) EXC_THROW(ERR_NOMEM);
    head->flags = SARR_OWN_HEAD;
  } else {
    *head = SArr{};
  }
  // Slots start null, which the rest of the code reads as absent items.
  void* slots = memCalloc(static_cast<size_t>(initialCapacity) * sizeof(char*));
  if (slots == nullptr) {
    if (own) memFree(head);
    EXC_THROW(ERR_NOMEM);
  }
  head->items = static_cast<char**>(slots);
  head->capacity = initialCapacity;
  head->alloc = initialCapacity;
  head->step = step;
  return head;
}

// Makes the slot table hold `needed` slots (at most the capacity), doubling as it goes.
void room(SArr* a, uint64_t needed) {
  if (needed <= a->alloc) return;
  // For example, alloc 0, needed 1 and capacity 5 give max(1, 0, 16) = 16, clamped to 5.
  uint64_t n = std::max<uint64_t>({needed, uint64_t{a->alloc} * 2, 16});
  n = std::min<uint64_t>(n, a->capacity);
  void* p = memTryRealloc(a->items, static_cast<size_t>(n) * sizeof(char*));
  if (p == nullptr) EXC_THROW(ERR_NOMEM);
  a->items = static_cast<char**>(p);
  // New slots are nulled, keeping every slot past the count null, as sarrFree and the packed
  // bitmap rely on.
  for (uint64_t i = a->alloc; i < n; ++i) a->items[i] = nullptr;
  a->alloc = static_cast<uint32_t>(n);
}

void growUntil(SArr* a, uint64_t neededCapacity) {
  if (neededCapacity > kMaxSlots) EXC_THROW(ERR_NOMEM);
  while (a->capacity < neededCapacity) {
    int r = sarrGrow(a);
    if (r != 0) EXC_THROW(r);
  }
  room(a, neededCapacity);
}

}  // namespace

SArr* sarrCreate(SArr* head, uint32_t initialCapacity, uint32_t step) {
  return excGuard(EXC_HERE, "sarrCreate", [&] { return createImpl(head, initialCapacity, step); });
}

int sarrGrow(SArr* a) {
  // A step of 0 still makes room for one slot. The sum is taken in 64 bits, so it cannot wrap
  // before the limit test.
  uint64_t step = a->step != 0 ? a->step : 1;
  uint64_t newCapacity = a->capacity + step;
  if (newCapacity > kMaxSlots) return ERR_NOMEM;
  // The slot table grows on demand, so a large step (stored data may carry one) costs nothing.
  a->capacity = static_cast<uint32_t>(newCapacity);
  return 0;
}

int sarrAppend(SArr* a, const char* text) {
  return excGuard(EXC_HERE, "sarrAppend", [&] {
    // Copied first: the text may be an item of this very array.
    MemPtr<char> copy(strDup(text));
    // The array grows by one step only when the count has reached the capacity.
    if (a->count >= a->capacity) {
      int r = sarrGrow(a);
      if (r != 0) EXC_THROW(r);
    }
    room(a, uint64_t{a->count} + 1);
    a->items[a->count] = copy.release();
    return static_cast<int>(a->count++);
  });
}

int sarrPut(SArr* a, uint32_t index, const char* text) {
  return excGuard(EXC_HERE, "sarrPut", [&] {
    // The copy comes first, so sarrPut(a, 2, a->items[2]) duplicates the string before its slot's
    // old string is freed.
    MemPtr<char> copy(strDup(text));
    growUntil(a, static_cast<uint64_t>(index) + 1);
    // Frees the old string at the slot before the copy replaces it.
    memFree(a->items[index]);
    a->items[index] = copy.release();
    // A put past the count leaves the skipped slots null. For example, count 2 and a put at 5 give
    // count 6, with slots 2 to 4 absent.
    if (index >= a->count) a->count = index + 1;
    return static_cast<int>(index);
  });
}

int sarrDelete(SArr* a, uint32_t index) {
  if (a == nullptr || index >= a->count) return ERR_NOTFOUND;
  memFree(a->items[index]);
  // Pointers after the index move down by one; the string itself is not copied.
  std::memmove(a->items + index, a->items + index + 1,
               static_cast<size_t>(a->count - index - 1) * sizeof(char*));
  // The slot vacated at the end becomes null.
  a->items[--a->count] = nullptr;
  if (index < a->cursor) --a->cursor;
  return 0;
}

int sarrFreeItem(SArr* a, uint32_t index) {
  if (a == nullptr || index >= a->count) return ERR_NOTFOUND;
  // Only the string is freed and its slot nulled; the count and positions stay, so the item then
  // reads as absent.
  memFreeNull(a->items[index]);
  return 0;
}

void sarrFree(SArr* a) {
  if (a == nullptr) return;
  if (a->items != nullptr) {
    // Slots at or past the count are null; the walk stops at the table's end, whatever the
    // capacity says.
    for (uint32_t i = 0; i < a->alloc; ++i) memFree(a->items[i]);
    memFreeNull(a->items);
  }
  a->count = 0;
  a->capacity = 0;
  a->alloc = 0;
  if ((a->flags & SARR_OWN_HEAD) != 0) memFree(a);
}

size_t sarrPackLen(const SArr* a) {
  // The length is the head, plus one bit per item rounded up to whole bytes, plus each present
  // string with its NUL. For example, "ab", null and "c" give head + 1 + 3 + 2.
  size_t len = SARR_PACKED_HEAD + (static_cast<size_t>(a->count) + 7) / 8;
  for (uint32_t i = 0; i < a->count; ++i)
    if (a->items[i] != nullptr) len += std::strlen(a->items[i]) + 1;
  return len;
}

void* sarrPackTo(const SArr* a, void* buffer, size_t* outLength) {
  auto* b = static_cast<unsigned char*>(buffer);
  // The ownership bit describes the live head and is never stored.
  kv::putU32(b + 0, a->flags & ~SARR_OWN_HEAD);
  kv::putU32(b + 4, a->cursor);
  kv::putU32(b + 8, a->count);
  kv::putU32(b + 12, a->capacity);
  kv::putU32(b + 16, a->step);
  kv::putU32(b + 20, 0);
  size_t bitmapLen = (static_cast<size_t>(a->count) + 7) / 8;
  unsigned char* bitmap = b + SARR_PACKED_HEAD;
  std::memset(bitmap, 0, bitmapLen);
  unsigned char* p = bitmap + bitmapLen;
  for (uint32_t i = 0; i < a->count; ++i) {
    const char* s = a->items[i];
    if (s == nullptr) continue;
    // Item i sets bit 7 - i % 8 of byte i / 8, so item 0 is the high bit of the first byte.
    bitmap[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
    size_t n = std::strlen(s) + 1;
    std::memcpy(p, s, n);
    p += n;
  }
  // Reports the bytes actually written, which equals sarrPackLen.
  if (outLength != nullptr) *outLength = static_cast<size_t>(p - b);
  return buffer;
}

void* sarrPack(const SArr* a, size_t* outLength) {
  // The length is cleared first, so a failed allocation reports 0 bytes.
  if (outLength != nullptr) *outLength = 0;
  return excGuard(EXC_HERE, "sarrPack", [&] {
    void* block = memAlloc(sarrPackLen(a));
    return sarrPackTo(a, block, outLength);
  });
}

SArr* sarrRestore(SArr* head, const void* packed, size_t length) {
  return excGuard(EXC_HERE, "sarrRestore", [&] {
    auto* b = static_cast<const unsigned char*>(packed);
    if (b == nullptr || length < SARR_PACKED_HEAD) EXC_THROW(ERR_INVDATA);
    uint32_t flags = kv::getU32(b + 0);
    uint32_t count = kv::getU32(b + 8);
    uint32_t capacity = kv::getU32(b + 12);
    uint32_t step = kv::getU32(b + 16);
    uint64_t bitmapLen = (static_cast<uint64_t>(count) + 7) / 8;
    // The count must be within the capacity, the capacity within the slot limit, and the bitmap
    // inside the length. For example, count 9 needs a 2-byte bitmap.
    if (count > capacity || capacity > kMaxSlots ||
        !kv::rangeInside(SARR_PACKED_HEAD, bitmapLen, length))
      EXC_THROW(ERR_INVDATA);
    // Every present string must end inside the form before anything is allocated.
    const unsigned char* bitmap = b + SARR_PACKED_HEAD;
    size_t pos = SARR_PACKED_HEAD + static_cast<size_t>(bitmapLen);
    for (uint32_t i = 0; i < count; ++i) {
      if ((bitmap[i / 8] & (0x80u >> (i % 8))) == 0) continue;
      // The search ends at the form's length, so a string without a NUL inside it is rejected.
      // When pos has reached the length, the empty search finds nothing.
      const void* nul = std::memchr(b + pos, 0, length - pos);
      if (nul == nullptr) EXC_THROW(ERR_INVDATA);
      pos = static_cast<size_t>(static_cast<const unsigned char*>(nul) - b) + 1;
    }
    // The stored capacity is kept, so that packing again gives the same bytes; the table holds
    // the stored items and grows when more arrive.
    SArr* a = createImpl(head, count, step);
    // The capacity is set after createImpl, which sized the table for the stored count only.
    a->capacity = capacity;
    a->flags |= flags & ~SARR_OWN_HEAD;
    // If a strDup fails partway, the strings copied so far are freed and the error passes on. The
    // count follows the last copied item while this runs.
    try {
      pos = SARR_PACKED_HEAD + static_cast<size_t>(bitmapLen);
      for (uint32_t i = 0; i < count; ++i) {
        if ((bitmap[i / 8] & (0x80u >> (i % 8))) == 0) continue;
        const char* s = reinterpret_cast<const char*>(b + pos);
        a->items[i] = strDup(s);
        a->count = i + 1;
        pos += std::strlen(s) + 1;
      }
    } catch (...) {
      sarrFree(a);
      throw;
    }
    // Absent trailing items still count, so a form whose last items are null restores the same
    // count.
    a->count = count;
    a->cursor = 0;
    return a;
  });
}
