// Conversions and formatting of the text built-ins.
#include "ai/ai_ercfmt.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The same code as the evaluator's argument-type error; ErcFormat returns it for every mismatch.
constexpr int kArgTypes = -120;

// A space, or any character from tab through carriage return, tested without depending on the
// current locale.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

locale_t cLocale() {
  // Created once and kept for the life of the process. If newlocale fails it is null, and
  // formatting then stays in the current locale.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Formatting in the C locale for as long as it lives.
class CLocaleScope {
 public:
  // uselocale changes only the calling thread's locale and returns the one it replaced, which the
  // destructor puts back.
  CLocaleScope() : previous_(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(nullptr)) {}
  ~CLocaleScope() {
    if (previous_) uselocale(previous_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

template <class T>
void appendFormatted(std::string& out, const std::string& spec, T value) {
  // A first call with no buffer measures the output. The string then grows by that length plus the
  // terminator, is written, and is shrunk to drop the NUL. A result of 0 or less appends nothing.
  int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, spec.c_str(), value);
  out.resize(at + static_cast<size_t>(n));
}

// A width or precision: digits up to kErcMaxField; false for a '*' or a larger number.
bool readField(const char*& p, std::string& spec) {
  if (*p == '*') return false;
  long v = 0;
  for (; isDigit(static_cast<unsigned char>(*p)); ++p) {
    v = v * 10 + (*p - '0');
    // Rejection comes at the first digit that pushes the value past kErcMaxField, so a huge width
    // never overflows v.
    if (v > kErcMaxField) return false;
    spec.push_back(*p);
  }
  return true;
}

}  // namespace

int32_t ErcStrToInt(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (isSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // The result saturates: the magnitude is capped at 2^31 for negatives and INT32_MAX otherwise.
  // So "-99999999999" gives INT32_MIN and "99999999999" gives INT32_MAX. Parsing stops at the
  // first non-digit, and no digits give 0.
  const int64_t limit = negative ? int64_t{1} << 31 : INT32_MAX;
  int64_t v = 0;
  for (; isDigit(*p); ++p) {
    v = v * 10 + (*p - '0');
    if (v > limit) v = limit;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

float ErcStrToFloat(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (isSpace(*p)) ++p;
  // Only the decimal form: no hexadecimal, infinity or NaN spellings.
  std::string num;
  // Only a sign, digits, one point and a complete exponent are copied. For example, " 1.5e" copies
  // 1.5, and "-." has no digits and gives 0.
  if (*p == '-' || *p == '+') num.push_back(static_cast<char>(*p++));
  size_t digits = 0;
  for (; isDigit(*p); ++p, ++digits) num.push_back(static_cast<char>(*p));
  if (*p == '.') {
    num.push_back('.');
    for (++p; isDigit(*p); ++p, ++digits) num.push_back(static_cast<char>(*p));
  }
  if (digits == 0) return 0;
  if (*p == 'e' || *p == 'E') {
    const unsigned char* q = p + 1;
    if (*q == '-' || *q == '+') ++q;
    // An exponent without digits is left off, so "2e+" reads as 2.
    if (isDigit(*q)) {
      num.append(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
      for (; isDigit(*q); ++q) num.push_back(static_cast<char>(*q));
    }
  }
  // Parsing in the C locale makes '.' the decimal point whatever the process locale is.
  return static_cast<float>(strtod_l(num.c_str(), nullptr, cLocale()));
}

std::string ErcIntToStr(int32_t value, int radix) {
  // The radix is clamped to 2-36, so a radix of 1 formats in binary.
  radix = radix < 2 ? 2 : (radix > 36 ? 36 : radix);
  // Unsigned negation gives INT32_MIN the magnitude 2147483648 without overflow. The 40-byte
  // buffer holds the 32 digits of the binary form.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char buf[40];
  auto result = std::to_chars(buf, buf + sizeof buf, magnitude, radix);
  std::string s = value < 0 ? "-" : "";
  s.append(buf, result.ptr);
  return s;
}

std::string ErcDblToStr(float value, int digits) {
  // The digit count is clamped to 2-64 and used as the general-format precision, so (0.1f, 3)
  // gives "0.1".
  digits = digits < 2 ? 2 : (digits > 64 ? 64 : digits);
  char buf[128];
  auto result = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                              std::chars_format::general, digits);
  // A conversion that does not fit the buffer gives the empty string.
  if (result.ec != std::errc()) return {};
  return std::string(buf, result.ptr);
}

int ErcFormat(const char* format, const ErcValue* args, int count, std::string& out) {
  // Formatting runs in the C locale, so %f and the other real conversions print '.' whatever the
  // thread's locale is.
  CLocaleScope scope;
  out.clear();
  int next = 0;
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    ++p;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    std::string spec = "%";
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) spec.push_back(*p++);
    if (!readField(p, spec)) return kArgTypes;
    if (*p == '.') {
      spec.push_back(*p++);
      if (!readField(p, spec)) return kArgTypes;
    }
    // Lengths that keep a 32-bit integer or a double as it is passed: h and hh narrow what is
    // printed, l is the size the value already has.
    std::string length;
    if (*p == 'h') {
      length.push_back(*p++);
      if (*p == 'h') length.push_back(*p++);
    } else if (*p == 'l') {
      length.push_back(*p++);
    }
    const char conv = *p;
    if (conv == '\0') return kArgTypes;
    ++p;
    // Each conversion takes the next argument. Running out raises kArgTypes, and so does any
    // argument left over at the end.
    if (next >= count) return kArgTypes;
    const ErcValue& arg = args[next++];
    if (std::strchr("diuxXo", conv) != nullptr) {
      if (arg.type != 1) return kArgTypes;
      // The l length is dropped because the value is passed as an int, while h and hh are kept and
      // narrow the printed value.
      spec += (length == "l" ? "" : length);
      spec.push_back(conv);
      if (conv == 'd' || conv == 'i') {
        appendFormatted(out, spec, static_cast<int>(arg.i));
      } else {
        // Unsigned conversions print the 32 bits as unsigned, so -1 with %x gives ffffffff.
        appendFormatted(out, spec, static_cast<unsigned>(static_cast<uint32_t>(arg.i)));
      }
    } else if (conv == 'c') {
      if (arg.type != 1 || !length.empty()) return kArgTypes;
      spec.push_back(conv);
      appendFormatted(out, spec, static_cast<int>(arg.i));
    } else if (std::strchr("eEfFgGaA", conv) != nullptr) {
      // Floats are passed as double, so only no length or l is accepted, and neither adds anything
      // to the spec.
      if (arg.type != 2 || (!length.empty() && length != "l")) return kArgTypes;
      spec.push_back(conv);
      appendFormatted(out, spec, static_cast<double>(arg.f));
    } else if (conv == 's') {
      if (arg.type != 3 || !length.empty()) return kArgTypes;
      spec.push_back(conv);
      appendFormatted(out, spec, arg.s.c_str());
    } else {
      return kArgTypes;  // %n, and conversions that take no value of ours
    }
  }
  if (next != count) return kArgTypes;
  // The text ends where a %c put a NUL, as a string of the tables does.
  out.resize(std::strlen(out.c_str()));
  return 0;
}
