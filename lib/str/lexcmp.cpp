/*
 * Compares NUL-terminated texts byte by byte as unsigned values, one exactly and one with ASCII
 * letters folded to upper case. The first differing byte, or the NUL ending the first text,
 * decides the sign.
 */
#include "lib/str/lexcmp.h"

int lexCmpCase(const char* a, const char* b) {
  auto* p = reinterpret_cast<const unsigned char*>(a);
  auto* q = reinterpret_cast<const unsigned char*>(b);
  while (*p != 0 && *p == *q) {
    ++p;
    ++q;
  }
  return static_cast<int>(*p) - static_cast<int>(*q);
}

int lexCmpNoCase(const char* a, const char* b) {
  auto* p = reinterpret_cast<const unsigned char*>(a);
  auto* q = reinterpret_cast<const unsigned char*>(b);
  while (*p != 0 && lexUpper(*p) == lexUpper(*q)) {
    ++p;
    ++q;
  }
  // Folding before the subtraction makes 'a' against 'B' give 65 - 66 < 0, where the exact compare
  // gives 97 - 66 > 0.
  return static_cast<int>(lexUpper(*p)) - static_cast<int>(lexUpper(*q));
}
