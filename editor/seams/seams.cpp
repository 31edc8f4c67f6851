/*
 * Holds the process-wide clock, random source and AI-progress sink as file-scope pointers: each
 * Set call swaps one and returns the one it replaced, so a test can put it back, and each Get call
 * reads it. The clock and the random source fall back to built-in objects when set to null, so
 * ClockGet and RandomGet always have an object to dereference. The progress sink has no such
 * fallback and may be null.
 */
#include "editor/seams/aiprogress.h"
#include "editor/seams/clock.h"
#include "editor/seams/random.h"

#include <chrono>

namespace {

class SteadyClock : public IClock {
 public:
  uint32_t Milliseconds() override {
    auto d = std::chrono::steady_clock::now().time_since_epoch();
    // The count is cut to 32 bits, so it wraps after 2^32 ms (about 49.7 days); a difference of
    // two readings taken as uint32_t still comes out right across one wrap.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
};

SteadyClock g_steadyClock;
IClock* g_clock = &g_steadyClock;

// Built with the default seed 1, so a run that never seeds gets the same sequence every time.
KvRandom g_builtinRandom;
IAiProgress* g_progress = nullptr;
IRandom* g_random = &g_builtinRandom;

}  // namespace

IClock& ClockGet() { return *g_clock; }

IClock* ClockSet(IClock* clock) {
  IClock* old = g_clock;
  g_clock = clock ? clock : &g_steadyClock;
  return old;
}

void KvRandom::Seed(uint32_t seed) {
  // Spread the seed so that nearby seeds start far apart; the state is never 0.
  uint64_t z = static_cast<uint64_t>(seed) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  state_ = z ? z : 0x2545F4914F6CDD1Dull;
}

uint32_t KvRandom::Next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  // Because the state is never 0, the xorshift steps never reach 0; the draw is the high 32 bits
  // of the multiplied state.
  return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

IRandom& RandomGet() { return *g_random; }

IRandom* RandomSet(IRandom* source) {
  IRandom* old = g_random;
  g_random = source ? source : &g_builtinRandom;
  return old;
}

int RandomBelow(int n) {
  if (n < 1) return 0;
  // For example, n 6 with a draw of 13 gives 1.
  return static_cast<int>(RandomGet().Next() % static_cast<uint32_t>(n));
}

IAiProgress* AiProgressGet() { return g_progress; }

IAiProgress* AiProgressSet(IAiProgress* progress) {
  IAiProgress* old = g_progress;
  g_progress = progress;
  return old;
}
