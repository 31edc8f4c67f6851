// Byte permutes across 64-byte registers (x86-64 processors with AVX-512 VBMI), for the pixel
// loops that have a vector form beside their plain one. KV_VBMI_BUILD is defined where the
// compiler can build such code; kvHasVbmi() says whether the processor runs it, and
// kvVbmiAllowed() whether it may be used (tests switch it off to check the plain loops).
#pragma once

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KV_VBMI_BUILD 1
#define KV_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni,bmi2")))
#endif

bool kvHasVbmi();
bool kvVbmiAllowed();
// Allows (true, the default) or forbids the vector loops; returns the previous setting.
bool kvVbmiAllow(bool on);

// The first n bits (n from 0 to 64).
inline uint64_t kvFirstBits(int64_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

#ifdef KV_VBMI_BUILD
// A 256-byte table in four registers, and the entries of 64 indices through it: two permutes and
// a blend on the indices' top bit.
struct KvTable256 {
  __m512i a0, a1, b0, b1;
  KV_VBMI explicit KvTable256(const uint8_t* t)
      : a0(_mm512_loadu_si512(t)),
        a1(_mm512_loadu_si512(t + 64)),
        b0(_mm512_loadu_si512(t + 128)),
        b1(_mm512_loadu_si512(t + 192)) {}
  KV_VBMI __m512i look(__m512i idx) const {
    __m512i lo = _mm512_permutex2var_epi8(a0, idx, a1);
    __m512i hi = _mm512_permutex2var_epi8(b0, idx, b1);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi);
  }
};
#endif
