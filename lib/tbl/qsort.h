// The library's quicksort (not stable). compare(a, b) > 0 when a belongs after b.
#pragma once

#include <cstddef>

using QSortCompare = int (*)(const void* a, const void* b);

void qSort(void* base, size_t count, size_t size, QSortCompare compare);
