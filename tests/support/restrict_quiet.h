// GCC 12 at -O3 (a Release build with the tests) warns wrongly (-Wrestrict) inside std::string
// when a literal is put before a temporary string, as in "R" + std::to_string(n): it sees a copy of
// overlapping bytes that cannot happen, the literal and the new string being apart. The statements
// between KV_RESTRICT_QUIET_BEGIN and KV_RESTRICT_QUIET_END are kept from that one warning, only
// under GCC 12.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define KV_RESTRICT_QUIET_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define KV_RESTRICT_QUIET_END _Pragma("GCC diagnostic pop")
#else
#define KV_RESTRICT_QUIET_BEGIN
#define KV_RESTRICT_QUIET_END
#endif
