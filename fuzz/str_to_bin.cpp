// Reads digits of a radix (chosen by the first byte) from arbitrary text: position, overflow
// and value must agree with a plain recomputation.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/exc/exc.h"
#include "lib/str/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The radix runs from 2 to 16: a first byte of 20 gives 2 + 20 % 15 = 7.
  unsigned radix = 2 + data[0] % 15;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* s = text.c_str();
  int pos = 0;
  uint32_t v = 0;
  int code = excRun([&] { v = strToBin(s, &pos, radix); });

  size_t i = 0;
  while (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')) ++i;
  unsigned __int128 value = 0;
  size_t digits = 0;
  for (;; ++i, ++digits) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    if (d >= static_cast<int>(radix)) break;
    // Growth stops once the value passes 32 bits, so it stays below 2^32 * 16 + 16 and the 128-bit
    // sum cannot wrap.
    if (value <= 0xFFFFFFFFu) value = value * radix + static_cast<unsigned>(d);
  }
  if (digits == 0) {
    if (code != ERR_NOTFOUND || pos != 0) std::abort();
  } else if (value > 0xFFFFFFFFu) {
    // On overflow the position must still stand past every digit read.
    if (code != ERR_RANGE || static_cast<size_t>(pos) != i) std::abort();
  } else if (code != 0 || v != value || static_cast<size_t>(pos) != i) {
    std::abort();
  }
  return 0;
}
