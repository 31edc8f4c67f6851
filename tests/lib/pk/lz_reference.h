// The LZ packer written the plain way: a ring of 8192 bytes with a 252-byte shadow of its start,
// a look-ahead of 253 bytes, 4096 hash-chain heads and doubly linked chains over the ring, and a
// walk of the whole chain at every item. Slow on some inputs, but obviously the algorithm; the
// library's packer must produce the very same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace lzref {

constexpr int N = 8192;  // ring
constexpr int F = 253;   // look-ahead and longest match
constexpr int NONE = 0x4000;

struct State {
  uint8_t ring[N + F - 1] = {};
  uint16_t head[4096];
  uint16_t next[N];  // towards older positions
  uint16_t prev[N];  // towards newer positions, NONE at the head
  bool linked[N] = {};
  State() {
    for (auto& h : head) h = NONE;
    for (auto& v : next) v = NONE;
    for (auto& v : prev) v = NONE;
  }
  int hash(int r) const { return ring[r] + 256 * (ring[r + 1] & 15); }
  void insert(int r) {
    int h = hash(r);
    next[r] = head[h];
    prev[r] = NONE;
    if (head[h] != NONE) prev[head[h]] = static_cast<uint16_t>(r);
    head[h] = static_cast<uint16_t>(r);
    linked[r] = true;
  }
  void remove(int s) {
    if (!linked[s]) return;
    if (prev[s] != NONE)
      next[prev[s]] = next[s];
    else
      head[hash(s)] = next[s];
    if (next[s] != NONE) prev[next[s]] = prev[s];
    next[s] = prev[s] = NONE;
    linked[s] = false;
  }
  void put(int s, uint8_t c) {
    ring[s] = c;
    if (s < F - 1) ring[N + s] = c;
  }
};

// Flag bits with their groups: a finished word is followed by the bytes of the items emitted
// since the word before, and the word after it is taken as soon as this one is full.
struct Bits {
  std::vector<uint8_t> out;
  std::vector<uint8_t> pending;
  uint32_t word = 0;
  int n = 0;
  void bit(int b) {
    word |= static_cast<uint32_t>(b) << n;
    if (++n == 16) flush();
  }
  void flush() {
    out.push_back(static_cast<uint8_t>(word));
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.insert(out.end(), pending.begin(), pending.end());
    pending.clear();
    word = 0;
    n = 0;
  }
};

inline std::vector<uint8_t> pack(const uint8_t* in, size_t len) {
  auto st = std::make_unique<State>();
  State& S = *st;
  Bits b;
  int r = N - F, s = 0;
  size_t got = 0;
  int ahead = 0;
  while (ahead < F && got < len) S.put(r + ahead++, in[got++]);
  while (ahead > 0) {
    int best = 0, bestPos = 0;
    for (int q = S.head[S.hash(r)]; q != NONE; q = S.next[q]) {
      int k = 1;
      while (k < F && S.ring[q + k] == S.ring[r + k]) ++k;
      if (k > best) {
        best = k;
        bestPos = q;
        if (k == F) break;
      }
    }
    if (best > ahead) best = ahead;
    int dist = (r - bestPos) & (N - 1);
    int step = best;
    if (best < 2 || (best == 2 && dist >= 256)) {
      step = 1;
      b.bit(1);
      b.pending.push_back(S.ring[r]);
    } else if (best <= 5 && dist < 256) {
      b.bit(0);
      b.bit(0);
      b.bit((best - 2) >> 1);
      b.bit((best - 2) & 1);
      b.pending.push_back(static_cast<uint8_t>(256 - dist));
    } else {
      b.bit(0);
      b.bit(1);
      int x = N - dist;
      int l = best <= 9 ? best - 2 : 0;
      int w = ((x >> 8) << 11) | (l << 8) | (x & 0xFF);
      b.pending.push_back(static_cast<uint8_t>(w));
      b.pending.push_back(static_cast<uint8_t>(w >> 8));
      if (l == 0) b.pending.push_back(static_cast<uint8_t>(best - 1));
    }
    for (int i = 0; i < step; ++i) {
      S.insert(r);
      S.remove(s);
      if (got < len)
        S.put(s, in[got++]);
      else
        --ahead;
      r = (r + 1) & (N - 1);
      s = (s + 1) & (N - 1);
    }
  }
  b.bit(0);
  b.bit(1);
  b.pending.push_back(0x00);
  b.pending.push_back(0xF0);
  b.pending.push_back(0x00);
  b.flush();
  return b.out;
}

}  // namespace lzref
