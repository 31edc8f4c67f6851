// DArr: growable array of fixed-size elements. Records hold its packed form, so its layout must
// stay stable on disk, not only in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

using DArrGrowCb = void (*)(void* newData, uint32_t oldCapacity, uint32_t growthStep);

enum : uint32_t {
  DARR_OWN_HEAD = 0x8,    // create allocated the head; freeing the array frees it too
  DARR_CALLBACK = 0x100,  // a grow callback is present
};

struct DArr {
  uint32_t flags;
  uint32_t cursor;
  uint32_t elemSize;
  uint32_t count;
  uint32_t capacity;
  uint32_t step;
  DArrGrowCb grow;
  unsigned char* data;
  // Elements the data block has room for: at least the count, at most the capacity. The
  // capacity is a number (it grows by the step and is what the packed form stores); the block
  // grows on demand up to it, so a large capacity or step, as damaged stored data may carry,
  // costs no memory. With a grow callback the block always holds the whole capacity, as the
  // callback is told.
  uint32_t alloc = 0;
};

// Size of the packed head before the elements.
constexpr size_t DARR_PACKED_HEAD = 28;

DArr* darrCreate(DArr* head, uint32_t initialCapacity, uint32_t elemSize, uint32_t step);
DArr* darrCreateCb(DArr* head, uint32_t initialCapacity, uint32_t elemSize, uint32_t step,
                   DArrGrowCb callback);
int darrGrow(DArr* a);
int darrAppend(DArr* a, const void* elem);
int darrInsert(DArr* a, uint32_t index, const void* elem);
int darrPut(DArr* a, uint32_t index, const void* elem);
int darrGet(const DArr* a, uint32_t index, void* out);
int darrNext(DArr* a, void* out);
int darrDelete(DArr* a, uint32_t index);
int darrCopy(DArr** dst, const DArr* src);
int darrSwap(DArr* a, uint32_t i, uint32_t j);
void darrFree(DArr* a);

// Packed form: 28 + count x element size bytes.
size_t darrPackLen(const DArr* a);
void* darrPackTo(const DArr* a, void* buffer, size_t* outLength);
void* darrPack(const DArr* a, size_t* outLength);
// Rebuilds an array from a packed form of `length` bytes; a form that does not fit its length
// raises -5 and leaves nothing allocated.
DArr* darrRestore(DArr* head, const void* packed, size_t length);

// Element access without copying; valid until the next growth.
inline void* darrAt(const DArr* a, uint32_t index) {
  return a->data + static_cast<size_t>(index) * a->elemSize;
}

struct DArrDeleter {
  void operator()(DArr* a) const { darrFree(a); }
};
using DArrPtr = std::unique_ptr<DArr, DArrDeleter>;
