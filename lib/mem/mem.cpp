/*
 * Library allocation over malloc, calloc and realloc. The raising forms send a failure to
 * outOfMemory, while the try forms pass null back to the caller. Every size goes through
 * atLeastOne, so a null result can only mean failure. strDup copies through memAlloc.
 */
#include "lib/mem/mem.h"

#include <cstdlib>
#include <cstring>

#include "lib/exc/exc.h"

namespace {

// Allocation must not hand null to code that relies on the raise: when no frame catches the
// raise, the program ends with a fatal report.
void* outOfMemory(const char* file, int line) {
  // The report and abort run only if control comes back from ExcRaise.
  ExcRaise(ERR_NOMEM, 0, file, line);
  ExcReport(file, line, 1, ERR_NOMEM, "%s", "memAlloc");
  std::abort();
}

// A zero size becomes one byte, so that malloc(0) or realloc(p, 0) cannot return null without a
// failure.
size_t atLeastOne(size_t size) { return size == 0 ? 1 : size; }

}  // namespace

void* memAlloc(size_t size) {
  void* p = std::malloc(atLeastOne(size));
  return p != nullptr ? p : outOfMemory(__FILE__, __LINE__);
}

void* memAllocClear(size_t size) {
  void* p = std::calloc(1, atLeastOne(size));
  return p != nullptr ? p : outOfMemory(__FILE__, __LINE__);
}

void* memRealloc(void* block, size_t size) {
  // When realloc fails, the old block is left untouched, and outOfMemory takes over.
  void* p = std::realloc(block, atLeastOne(size));
  return p != nullptr ? p : outOfMemory(__FILE__, __LINE__);
}

void* memCalloc(size_t size) { return std::calloc(1, atLeastOne(size)); }
void* memTryAlloc(size_t size) { return std::malloc(atLeastOne(size)); }
void* memTryRealloc(void* block, size_t size) { return std::realloc(block, atLeastOne(size)); }

void memFree(void* block) {
  if (block != nullptr) std::free(block);
}

void memFreeNull(void** block) {
  // A null handle is ignored; a null *block is harmless to memFree and is still set to null.
  if (block == nullptr) return;
  memFree(*block);
  *block = nullptr;
}

char* strDup(const char* text) {
  if (text == nullptr) return nullptr;
  // The size includes the terminating NUL, which memcpy copies along with the text.
  size_t n = std::strlen(text) + 1;
  char* p = static_cast<char*>(memAlloc(n));
  std::memcpy(p, text, n);
  return p;
}
