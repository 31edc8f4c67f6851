// The number readers without raising, for the lexer's inner loop and for strToDbl/strToBin.
#pragma once

#include <cstddef>
#include <cstdint>

struct NumScan {
  double value = 0;     // strToDbl's result
  uint32_t bits = 0;    // strToBin's result
  int code = 0;         // 0, -4 (no number) or -60 (out of range)
  bool real = false;    // a point, an exponent or more digits than the integer accumulator keeps
  size_t end = 0;       // past the number (at the start when code is -4)
  size_t examined = 0;  // past every character looked at, also when code is -4
};

// Both read from `text + start`; `text` is NUL-terminated.
void numScanDbl(const char* text, size_t start, NumScan& out);
void numScanBin(const char* text, size_t start, unsigned radix, NumScan& out);
