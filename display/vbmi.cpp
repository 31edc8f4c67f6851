/*
 * Decides whether the AVX-512 VBMI loops may run: the processor check runs once, on the first
 * call, and is cached in a function-local static, while a process-wide switch can forbid the loops
 * regardless.
 */
#include "display/vbmi.h"

namespace {
bool g_allowed = true;
}

bool kvHasVbmi() {
#ifdef KV_VBMI_BUILD
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("gfni") && __builtin_cpu_supports("bmi2");
  return has;
#else
  return false;
#endif
}

bool kvVbmiAllowed() { return g_allowed && kvHasVbmi(); }

bool kvVbmiAllow(bool on) {
  bool was = g_allowed;
  g_allowed = on;
  return was;
}
