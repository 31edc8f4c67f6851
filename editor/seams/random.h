// The random source that the terrain-cell rules and the map generator share: one process-wide
// sequence, so a painted look and a generated map draw from the same numbers. Seedable, and
// replaceable by tests.
#pragma once

#include <cstdint>

class IRandom {
 public:
  virtual ~IRandom() = default;
  virtual uint32_t Next() = 0;            // the next raw draw
  virtual void Seed(uint32_t seed) = 0;
};

// A small generator of our own (xorshift64*): the same seed gives the same draws everywhere.
class KvRandom : public IRandom {
 public:
  explicit KvRandom(uint32_t seed = 1) { Seed(seed); }
  uint32_t Next() override;
  void Seed(uint32_t seed) override;

 private:
  uint64_t state_ = 0;
};

// The process's source. RandomSet replaces it (null puts the built-in one back) and returns the
// one it replaced; the caller keeps ownership.
IRandom& RandomGet();
IRandom* RandomSet(IRandom* source);

// r(n): a draw modulo n, 0..n-1. A range below 1 gives 0 and draws nothing.
int RandomBelow(int n);
