// Reads a decimal number from arbitrary text: the position, the flags and the value must agree
// with each other and, where no digit is dropped, with the C library's correctly rounded reader.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/exc/exc.h"
#include "lib/str/numscan.h"
#include "lib/str/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const size_t len = std::char_traits<char>::length(text.c_str());
  for (size_t start : {size_t{0}, len / 2}) {
    NumScan s;
    numScanDbl(text.c_str(), start, s);
    if (s.examined > len || s.end > len || s.end < start) std::abort();
    int pos = static_cast<int>(start), real = -1;
    double v = 0;
    int code = excRun([&] { v = strToDbl(text.c_str(), &pos, &real); });
    if (code != s.code) std::abort();
    if (code == ERR_NOTFOUND) {
      if (s.end != start || pos != static_cast<int>(start)) std::abort();
      continue;
    }
    if (static_cast<size_t>(pos) != s.end || s.end <= start) std::abort();
    if (code == ERR_RANGE) {
      if (std::fabs(s.value) != DBL_MAX) std::abort();
      continue;
    }
    if (code != 0 || v != s.value || !std::isfinite(v) || std::fabs(v) >= DBL_MAX) std::abort();
    if (!real) {
      // An integer always fits 32 bits exactly.
      if (std::fabs(v) > 2147483629.0 || v != std::trunc(v)) std::abort();
    }
    // With few significant digits nothing was dropped: the value is the correctly rounded one.
    std::string number = text.substr(start, s.end - start);
    int significant = 0;
    bool leading = true;
    for (char c : number) {
      if (c == 'e' || c == 'E') break;
      if (c < '0' || c > '9') continue;
      if (c != '0') leading = false;
      if (!leading) ++significant;
    }
    if (significant <= 18) {
      double ref = std::strtod(number.c_str(), nullptr);
      bool normal = ref == 0 || std::fabs(ref) >= DBL_MIN;
      if (normal && std::isfinite(ref) && ref != v) std::abort();
    }
  }
  return 0;
}
