// SArr: growable array of heap strings in which an item may be null (absent). Its packed form is
// stored inside string-table records, so it is a file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

enum : uint32_t { SARR_OWN_HEAD = 0x8 };

struct SArr {
  uint32_t flags;
  uint32_t cursor;
  uint32_t count;
  uint32_t capacity;
  uint32_t step;
  char** items;
  // Slots the slot table holds: at least the count, at most the capacity. The capacity is a
  // number (it grows by the step and is what the packed form stores); the table grows on demand
  // up to it, so a large capacity or step, as damaged stored data may carry, costs no memory.
  uint32_t alloc = 0;
};

constexpr size_t SARR_PACKED_HEAD = 24;

SArr* sarrCreate(SArr* head, uint32_t initialCapacity, uint32_t step);
int sarrGrow(SArr* a);
int sarrAppend(SArr* a, const char* text);
int sarrPut(SArr* a, uint32_t index, const char* text);
int sarrDelete(SArr* a, uint32_t index);
int sarrFreeItem(SArr* a, uint32_t index);
void sarrFree(SArr* a);

size_t sarrPackLen(const SArr* a);
void* sarrPackTo(const SArr* a, void* buffer, size_t* outLength);
void* sarrPack(const SArr* a, size_t* outLength);
// Rebuilds an array from a packed form of `length` bytes; a form whose bitmap or strings do not
// end inside the length raises -5 and leaves nothing allocated.
SArr* sarrRestore(SArr* head, const void* packed, size_t length);

struct SArrDeleter {
  void operator()(SArr* a) const { sarrFree(a); }
};
using SArrPtr = std::unique_ptr<SArr, SArrDeleter>;
