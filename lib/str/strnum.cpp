// Numbers read from script text.
#include <cfloat>
#include <charconv>
#include <cstdio>

#include "lib/exc/exc.h"
#include "lib/str/numscan.h"
#include "lib/str/str.h"

namespace {

// Space and the control characters 9 to 13 (tab, line feed, vertical tab, form feed, carriage
// return), with no locale.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Far beyond any double, small enough that the sums below cannot overflow.
constexpr long kExponentCap = 100000;

// mantissa × 10^exponent, correctly rounded. Returns false on overflow; a result below the
// smallest normal double is 0.
bool scale(uint64_t mantissa, long exponent, double& out) {
  out = 0;
  // A zero mantissa gives 0 whatever the exponent. Below 10^-400 even the largest mantissa the
  // scanner builds (about 2.1e18) ends under the smallest normal double, and above 10^400 any
  // nonzero mantissa overflows.
  if (mantissa == 0 || exponent < -400) return true;
  if (exponent > 400) return false;
  // Exact operands give a correctly rounded result in one operation.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // For example, 12345 with exponent -2 takes this path as 12345 / 100 = 123.45.
  if (mantissa < (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    double m = static_cast<double>(mantissa);
    out = exponent >= 0 ? m * kPow10[exponent] : m / kPow10[-exponent];
    return true;
  }
  // Every other case is written as text for from_chars. Forty-eight bytes hold at most 20 mantissa
  // digits, the 'e' and a signed exponent, which lies within ±400 here.
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%llue%ld", static_cast<unsigned long long>(mantissa),
                        exponent);
  double v = 0;
  auto r = std::from_chars(buf, buf + n, v);
  // An out-of-range result with a negative exponent is an underflow and leaves out at 0. With a
  // positive exponent it is an overflow.
  if (r.ec == std::errc::result_out_of_range) return exponent < 0;
  if (v > DBL_MAX) return false;
  // Subnormal results are flushed to 0, as for the fast path's underflow.
  out = v < DBL_MIN ? 0.0 : v;
  return true;
}

}  // namespace

void numScanDbl(const char* text, size_t start, NumScan& out) {
  // Resetting first means every early return leaves code, value and bits in a known state, with
  // end still at start.
  out = NumScan{};
  out.end = start;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = start;
  while (isSpace(s[i])) ++i;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';

  // Two accumulators as the stored scripts were always read: the first keeps values up to
  // 2,147,483,629 (so an integer always fits 32 bits), the second the next nine digits; later
  // digits are dropped, each dropped one before the point scaling the value by ten.
  uint32_t acc1 = 0, acc2 = 0, pow2 = 1;
  bool used2 = false, point = false, real = false;
  long exponent = 0;
  size_t digits = 0;
  for (;; ++i) {
    unsigned char c = s[i];
    if (isDigit(c)) {
      ++digits;
      unsigned d = c - '0';
      // 214748362 * 10 + 9 = 2147483629 is the largest value acc1 can reach, so it always fits 32
      // bits.
      if (acc1 <= 214748362u) {
        acc1 = acc1 * 10 + d;
        if (point) --exponent;
      } else if (pow2 < 214748363u) {
        acc2 = acc2 * 10 + d;
        pow2 *= 10;
        used2 = true;
        if (point) --exponent;
      } else if (!point && exponent < kExponentCap) {
        ++exponent;
      }
    } else if (c == '.' && !point) {
      point = true;
      real = true;
    } else {
      break;
    }
  }
  // A lone sign or point is no number. examined still tells the caller how far the scan looked.
  if (digits == 0) {
    out.code = ERR_NOTFOUND;
    out.examined = i;
    return;
  }
  bool tooBig = false;
  if (s[i] == 'e' || s[i] == 'E') {
    size_t j = i + 1;
    bool expNegative = false;
    if (s[j] == '+' || s[j] == '-') expNegative = s[j++] == '-';
    // "1e" and "1e+" are rejected as a whole rather than read as 1.
    if (!isDigit(s[j])) {
      out.code = ERR_NOTFOUND;
      out.examined = j;
      return;
    }
    long e = 0;
    for (; isDigit(s[j]); ++j) {
      long next = e * 10 + (s[j] - '0');
      // A positive exponent over 308 marks the number too big whatever the mantissa. For example,
      // 0.001e309 is reported out of range although it equals 1e306. Negative exponents stop
      // growing at the cap, so adding them cannot overflow.
      if (!expNegative && next > 308) tooBig = true;
      else if (next <= kExponentCap) e = next;
    }
    exponent += expNegative ? -e : e;
    real = true;
    i = j;
  }
  if (used2) real = true;
  out.real = real;
  out.end = out.examined = i;

  // For example, 12345678901 leaves acc1 = 1234567890 and acc2 = 1 with pow2 = 10, giving
  // 1234567890 * 10 + 1 = 12345678901 again, marked real.
  uint64_t mantissa = used2 ? uint64_t{acc1} * pow2 + acc2 : acc1;
  double value = 0;
  // A value that reaches exactly DBL_MAX also counts as out of range. The result is then ±DBL_MAX
  // with code -60, and end still lies past the number.
  if (tooBig || !scale(mantissa, exponent, value) || value == DBL_MAX) {
    value = DBL_MAX;
    out.code = ERR_RANGE;
  }
  out.value = negative ? -value : value;
}

void numScanBin(const char* text, size_t start, unsigned radix, NumScan& out) {
  out = NumScan{};
  out.end = start;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = start;
  while (isSpace(s[i])) ++i;
  uint64_t value = 0;
  bool over = false;
  size_t digits = 0;
  for (;; ++i) {
    int d = hexValue(s[i]);
    // hexValue accepts all 16 hex digits, so the radix test ends the number. In radix 8, for
    // example, '8' stops the scan.
    if (d < 0 || static_cast<unsigned>(d) >= radix) break;
    ++digits;
    if (!over) {
      value = value * radix + static_cast<unsigned>(d);
      // Past 32 bits the value stops accumulating, but later digits are still consumed, so end
      // lands past all of them. The largest value reached, 0xFFFFFFFF * 16 + 15, still fits 64
      // bits.
      over = value > 0xFFFFFFFFu;
    }
  }
  out.examined = i;
  if (digits == 0) {
    out.code = ERR_NOTFOUND;
    return;
  }
  out.end = i;
  if (over) {
    out.code = ERR_RANGE;
    out.bits = 0xFFFFFFFFu;
  } else {
    out.bits = static_cast<uint32_t>(value);
  }
}

double strToDbl(const char* text, int* position, int* real) {
  return excGuard(EXC_HERE, "strToDbl", [&]() -> double {
    int start = position ? *position : 0;
    if (text == nullptr || start < 0) EXC_THROW(ERR_PARAM);
    NumScan s;
    numScanDbl(text, static_cast<size_t>(start), s);
    // A missing number raises before the position is written, so the caller's position stays put.
    // A range error writes position and real first and raises afterwards.
    if (s.code == ERR_NOTFOUND) EXC_THROW(ERR_NOTFOUND);
    if (position) *position = static_cast<int>(s.end);
    if (real) *real = s.real ? 1 : 0;
    if (s.code != 0) EXC_THROW(s.code);
    return s.value;
  });
}

uint32_t strToBin(const char* text, int* position, unsigned radix) {
  uint32_t result = 0;
  int code = excGuard(EXC_HERE, "strToBin", [&]() -> int {
    int start = position ? *position : 0;
    if (text == nullptr || start < 0) EXC_THROW(ERR_PARAM);
    NumScan s;
    numScanBin(text, static_cast<size_t>(start), radix, s);
    if (s.code == ERR_NOTFOUND) EXC_THROW(ERR_NOTFOUND);
    if (position) *position = static_cast<int>(s.end);
    result = s.bits;
    if (s.code != 0) EXC_THROW(s.code);
    return 0;
  });
  // On -60 the caller gets the 0xFFFFFFFF stored in result before the raise. Any other nonzero
  // code gives 0.
  return code == 0 || code == ERR_RANGE ? result : 0;
}
