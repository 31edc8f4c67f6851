// The only way library code allocates. The raising forms never return null; a size of 0 is
// taken as 1 byte.
#pragma once

#include <cstddef>
#include <memory>

void* memAlloc(size_t size);
void* memAllocClear(size_t size);
void* memRealloc(void* block, size_t size);
// Never raise: null on failure.
void* memCalloc(size_t size);
void* memTryAlloc(size_t size);
void* memTryRealloc(void* block, size_t size);
void memFree(void* block);
void memFreeNull(void** block);

template <class T>
void memFreeNull(T*& block) {
  memFree(const_cast<void*>(static_cast<const void*>(block)));
  block = nullptr;
}

// A heap copy of the text made with memAlloc; null stays null.
char* strDup(const char* text);

// Ownership of a block taken from memAlloc.
struct MemDeleter {
  void operator()(const void* block) const { memFree(const_cast<void*>(block)); }
};
template <class T>
using MemPtr = std::unique_ptr<T, MemDeleter>;
