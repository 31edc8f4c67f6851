#include "lib/tbl/qsort.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kSelectionBelow = 8;

inline void swapElems(unsigned char* a, unsigned char* b, size_t size) {
  if (a == b) return;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    uint32_t x, y;
    std::memcpy(&x, a + i, 4);
    std::memcpy(&y, b + i, 4);
    std::memcpy(a + i, &y, 4);
    std::memcpy(b + i, &x, 4);
  }
  for (; i < size; ++i) {
    unsigned char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

// Repeatedly moves the greatest element (the first of equal greatest ones) to the end.
void selectionSort(unsigned char* base, size_t lo, size_t hi, size_t size, QSortCompare cmp) {
  while (hi - lo > 1) {
    size_t max = lo;
    for (size_t j = lo + 1; j < hi; ++j)
      if (cmp(base + j * size, base + max * size) > 0) max = j;
    swapElems(base + max * size, base + (hi - 1) * size, size);
    --hi;
  }
}

}  // namespace

void qSort(void* basev, size_t count, size_t size, QSortCompare cmp) {
  if (count < 2 || size == 0) return;
  auto* base = static_cast<unsigned char*>(basev);
  struct Range {
    size_t lo, hi;
  };
  // The larger part is pushed and the smaller processed next, so the depth stays within log2(n).
  Range stack[sizeof(size_t) * 8];
  size_t depth = 0;
  size_t lo = 0, hi = count;
  for (;;) {
    while (hi - lo >= kSelectionBelow) {
      swapElems(base + (lo + (hi - lo) / 2) * size, base + lo * size, size);
      const unsigned char* pivot = base + lo * size;
      size_t left = lo + 1, right = hi - 1;
      for (;;) {
        while (left < hi && cmp(base + left * size, pivot) <= 0) ++left;
        while (right > lo && cmp(base + right * size, pivot) >= 0) --right;
        if (right < left) break;
        // Both indexes move past the swapped pair, so a comparator that is not a strict order
        // cannot stall the scan.
        swapElems(base + left * size, base + right * size, size);
        ++left;
        --right;
      }
      swapElems(base + lo * size, base + right * size, size);
      Range a{lo, right}, b{left, hi};
      bool keepA = a.hi - a.lo >= 2, keepB = b.hi - b.lo >= 2;
      if (keepA && keepB) {
        Range small = (a.hi - a.lo) <= (b.hi - b.lo) ? a : b;
        Range large = (a.hi - a.lo) <= (b.hi - b.lo) ? b : a;
        stack[depth++] = large;
        lo = small.lo;
        hi = small.hi;
      } else if (keepA) {
        lo = a.lo;
        hi = a.hi;
      } else if (keepB) {
        lo = b.lo;
        hi = b.hi;
      } else {
        hi = lo;
        break;
      }
    }
    if (hi - lo >= 2) selectionSort(base, lo, hi, size, cmp);
    if (depth == 0) return;
    Range r = stack[--depth];
    lo = r.lo;
    hi = r.hi;
  }
}
